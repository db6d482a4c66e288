// The project tree: items follow the project through the node events, every
// tree action goes through the command object as one command text, node
// windows open once per node and close children first, and nothing acts
// while a calculation runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>

#include "panels_env.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrblockeditor.h"
#include "zrcore/app/zrcmdinput.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrtreectrl.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"

namespace {

// The signature names a type both in the commands, as in addsubnode(tvnode,...), and in the text
// of a block, where {"tvnode", 1, 0} reads "begin <tvnode(1.0)>".
const TBlockSig kProjectSig{"tvprj", 1, 0};
const TBlockSig kNodeSig{"tvnode", 1, 0};

// Order in which node windows closed, by node name.
std::vector<std::string> closedWindows;

// A node that can have a window and can hold further nodes of its own kind. SetUp ties it to
// TvView for the window and to TvTreeView for its tree item.
class TvNode : public zrProjectNode {
public:
    static ZRObject* Make() { return new TvNode; }
    // Make is handed over so that an object can be created from the class info alone, without the
    // caller knowing the C++ type.
    static inline zrClassInfo cinfo{"TvNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool CanEnShow() const override { return true; }
    // A block that StartRead refuses is reported before any child is created. Otherwise the
    // children are read between StartRead and EndRead, mirroring the order in which WriteTB writes
    // them.
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(kNodeSig, false)) return false;
        CreateChildNodes(b);
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        // The children are written before EndWrite, so their blocks lie inside this node's block.
        // That is why a page of the block editor that shows a can rename c as well.
        b.StartWrite(kNodeSig, getName().Chars(), nullptr);
        WriteChildNodes(b);
        b.EndWrite();
        return true;
    }
};

// Reads and writes like TvNode, under the project's signature. SetUp gives it no window class,
// which makes it the case of a node without a window in the tests.
class TvProject : public zrProject {
public:
    static ZRObject* Make() { return new TvProject; }
    static inline zrClassInfo cinfo{"TvProject", &zrProject::cinfo_zrProject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(kProjectSig, false)) return false;
        CreateChildNodes(b);
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(kProjectSig, getName().Chars(), nullptr);
        WriteChildNodes(b);
        b.EndWrite();
        return true;
    }
};

// A node's item in the project tree, counted so that a test sees who frees it.
class TvTreeView : public zrTNView {
public:
    static ZRObject* Make() { return new TvTreeView; }
    static inline zrClassInfo cinfo{"TvTreeView", &zrTNView::cinfo_zrTNView, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    // Counts views in existence; it is not reset between tests, so a test that leaves views behind
    // would spoil the exact count of another.
    static inline int live = 0;
    TvTreeView() { ++live; }
    ~TvTreeView() override { --live; }
};

// A node window: a plain node frame, titled like the real ones.
class TvView : public zrNodeView {
public:
    static ZRObject* Make() { return new TvView; }
    static inline zrClassInfo cinfo{"TvView", &zrNodeView::cinfo_zrNodeView, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    // Counts frames and not views: closing a window and showing it again counts twice, showing an
    // open one again does not count.
    static inline int created = 0;
    bool IsDisplayed() override { return getFrame() && getFrame()->IsShown(); }
    // Makes a frame if there is none, be it the first time or after Undisplay, and otherwise just
    // brings up the one it has.
    bool Display() override
    {
        if (!getFrame()) {
            ++created;
            setFrame(new zrNodeFrame(this, panels::Parent(), wxID_ANY, "", wxDefaultPosition, wxSize(220, 120),
                                     wxDEFAULT_FRAME_STYLE));
            setTitle();
        }
        getFrame()->Show();
        return zrNodeView::Display();
    }
    // Succeeds without a trace when no frame is open, so closedWindows names just the windows that
    // were really closed, in that order.
    bool Undisplay() override
    {
        wxFrame* f = getFrame();
        if (!f) return true;
        closedWindows.push_back(getProjectNode() ? std::string(getProjectNode()->getName().Chars()) : "?");
        // The frame is deleted later, when the event loop gets to it. Cutting its link to the view
        // first keeps it from reaching back to a view that may be gone by then.
        if (zrNodeFrame* nf = wxDynamicCast(f, zrNodeFrame)) nf->setNodeView(nullptr);
        setFrame(nullptr);
        f->Hide();
        f->Destroy();
        return true;
    }
};

wxIcon Square(const wxColour& c)
{
    wxBitmap bmp(16, 16);
    {
        // The DC lives in a block of its own, so the bitmap is released from it before
        // CopyFromBitmap reads the drawing.
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(c));
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(bmp);
    return icon;
}

// Scripted answers for the prompts, in order; an exhausted script cancels.
std::deque<std::string> answers;
// Text and file prompts share this list in the order they came up; a file prompt is marked by
// "file:" in front of the name it proposed.
std::vector<std::string> promptMessages;
std::string chosenFile;

// Notes the message before it looks for an answer, so a cancelled prompt can be checked too. On
// cancel the value is left as it was.
bool AnswerText(const wxString& message, const wxString&, wxString& value, wxWindow*)
{
    promptMessages.push_back(std::string(message.utf8_str()));
    if (answers.empty()) return false;
    value = wxString::FromUTF8(answers.front().c_str());
    answers.pop_front();
    return true;
}
// Stands for the open as well as the save dialog: the flag that comes first is ignored. With no
// chosen file the dialog counts as cancelled.
bool AnswerFile(bool, const wxString&, const wxString&, const wxString& file, const wxString&, wxString& path)
{
    promptMessages.push_back("file:" + std::string(file.utf8_str()));
    if (chosenFile.empty()) return false;
    path = wxString::FromUTF8(chosenFile.c_str());
    return true;
}
int AnswerChoice(const wxString&, const wxString&, const wxArrayString&) { return 0; }
int popups = 0;
// A real popup menu would wait for a person; counting is enough, as the menu itself is examined
// through the manager.
void NoPopup(wxWindow*, wxMenu*, const wxPoint&) { ++popups; }

// Builds the chain a tree action passes through: the tree control, the tree view manager, the
// recording command object, and the project manager whose node events then update the tree.
// Scripts and counters are globals, since the prompt hooks are plain functions, and SetUp puts
// them back to a known state.
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        running = 0;
        zrClearClipboard();
        panels::Reset();
        answers.clear();
        promptMessages.clear();
        closedWindows.clear();
        chosenFile.clear();
        TvView::created = 0;
        popups = 0;
        manager = new zrProjectManager;
        // Where a type may stand, as lists ending in null: a project directly under the manager, a
        // node under a project or under another node. The block editor and the "add a child" row
        // need the second case.
        zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        zrClassInfo* nodeParents[] = {zrProject::getStaticClassInfo(), &TvNode::cinfo, nullptr};
        zrMetaDataTable& t = manager->getMetaDataTable();
        t.AddNode(new zrMetaData(&TvProject::cinfo, projectParents, nullptr, &zrTNProjectView::cinfo_zrTNProjectView,
                                 kProjectSig, "TV project", 0, "tvp"));
        t.AddNode(new zrMetaData(&TvNode::cinfo, nodeParents, &TvView::cinfo, &TvTreeView::cinfo, kNodeSig,
                                 "TV node", 0, ""));
        t.setRootName("Workspace");
        command = new panels::RecordingCommand(manager);
        command->Settings().pauseOnError = false;
        zrGetAppServices().commandObject = command;
        nodeViews = new zrNodeViewManager;
        treeViews = new zrTreeViewManager;
        // Icons are filed under the label of the type, so these names must match the labels given
        // to zrMetaData above.
        treeViews->AddIcon("TV project", Square(*wxRED));
        treeViews->AddIcon("TV node", Square(*wxGREEN));
        tree = new zrTreeCtrl(panels::Parent(), 1051, wxDefaultPosition, wxSize(300, 300),
                              wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
        treeViews->setProjectTreeCtrl(tree);
        // The item images are indexes into this list, so it is attached before Init() sets up the
        // first item, with the control already known to the manager.
        tree->SetImageList(treeViews->getImageList());
        treeViews->Init();
        panels::Reset();  // the missing "folder" icon box of the test program
        zrTreePrompts p;
        p.askText = AnswerText;
        p.askFile = AnswerFile;
        p.askChoice = AnswerChoice;
        p.popupMenu = NoPopup;
        // Installing returns the prompts used before; TearDown puts them back, so the scripted
        // ones do not outlive the test.
        oldPrompts = zrSetTreePrompts(p);
    }
    // Takes things down against the order of their building: window and tree views first, then the
    // control, and once the queued deletions have run, the managers, the command object and last
    // the project tree they refer to. A test may have removed the control and its manager already,
    // hence the null checks.
    void TearDown() override
    {
        running = 0;
        zrSetTreePrompts(oldPrompts);
        nodeViews->ClearAllViews();
        if (treeViews) treeViews->ClearAllViews();
        if (tree) tree->Destroy();
        panels::Pump();
        delete treeViews;
        delete nodeViews;
        // Cleared before the object is deleted, so the services do not keep a pointer to freed
        // memory.
        zrGetAppServices().commandObject = nullptr;
        delete command;
        delete manager;
        panels::Pump();
        zrClearClipboard();
        zrerr().reset();
        for (const std::string& f : files) std::remove(f.c_str());
    }

    // Runs a command text as a typed command would.
    void Run(const std::string& text)
    {
        command->Execute(text.c_str());
        // A failed ASSERT ends Run and not the test that called it; that test goes on and is
        // marked as failed.
        ASSERT_EQ(static_cast<int>(zrerr()), 0) << text << ": " << zrerr().chars();
    }
    // Project P with children a (with child c) and b, made by commands.
    void MakeProject()
    {
        // subnodes[] counts from 1 in the order of adding. The first project is app.subnodes[1],
        // its a is subnodes[1] and its b is subnodes[2]; c sits under a.
        Run("app.addsubnode(tvprj,\"P\")");
        Run("app.subnodes[1].addsubnode(tvnode,\"a\")");
        Run("app.subnodes[1].addsubnode(tvnode,\"b\")");
        Run("app.subnodes[1].subnodes[1].addsubnode(tvnode,\"c\")");
        // Forgets the building commands, so a test sees what its own actions ran.
        command->statements.clear();
    }
    // Takes a path without a leading slash, such as "P/a/c", and gives null when a part of it does
    // not exist; the tests use that to show that a node is gone.
    zrProjectNode* Node(const char* path) { return manager->FindNode(path, nullptr, nullptr); }
    std::string Label(zrProjectNode* n)
    {
        zrTNView* v = treeViews->FindTNViewForObject(n);
        if (!v || !v->getTreeItem().IsOk()) return "<none>";
        return std::string(tree->GetItemText(v->getTreeItem()).utf8_str());
    }
    // The labels of the children of a node's item, in display order.
    std::vector<std::string> ChildLabels(zrProjectNode* n)
    {
        std::vector<std::string> out;
        zrTNView* v = treeViews->FindTNViewForObject(n);
        if (!v) return {"<none>"};
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(v->getTreeItem(), cookie); c.IsOk();
             c = tree->GetNextChild(v->getTreeItem(), cookie))
            out.push_back(std::string(tree->GetItemText(c).utf8_str()));
        return out;
    }
    void Select(zrProjectNode* n) { ASSERT_TRUE(treeViews->SelectNode(n)); }
    // Sends what a menu or its shortcut would send. The event names no node: the action applies to
    // the item selected at that moment, so Select comes first.
    void Command(int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(tree);
        tree->ProcessWindowEvent(e);
    }
    // Only makes up a path and notes it for removal in TearDown. The file may still be there from
    // a run that broke off, so a test that needs it absent removes it itself.
    std::string TempFile(const char* name)
    {
        std::string f = std::string(ZR_BINARY_DIR) + "/tree_test_" + name;
        files.push_back(f);
        return f;
    }

    zrProjectManager* manager = nullptr;
    panels::RecordingCommand* command = nullptr;
    zrNodeViewManager* nodeViews = nullptr;
    zrTreeViewManager* treeViews = nullptr;
    zrTreeCtrl* tree = nullptr;
    zrTreePrompts oldPrompts;
    std::vector<std::string> files;
};

// These cases go through the display's clipboard, one for every test
// program on the display: a "...Clipboard" suite runs under its lock.
class TreeClipboard : public Tree {};

TEST_F(TreeClipboard, ItemsFollowTheProjectWithLabelsAndIcons)
{
    EXPECT_EQ(Label(manager), "Workspace");
    MakeProject();
    zrProjectNode* p = Node("P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Label(p), "P [.tvp]");  // no file yet: the type's suffix
    EXPECT_EQ(ChildLabels(p), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ChildLabels(Node("P/a")), (std::vector<std::string>{"c"}));
    EXPECT_EQ(tree->GetItemImage(treeViews->FindTNViewForObject(p)->getTreeItem()),
              treeViews->FindIconIndex(ZRString("TV project")));
    EXPECT_EQ(tree->GetItemImage(treeViews->FindTNViewForObject(Node("P/b"))->getTreeItem()),
              treeViews->FindIconIndex(ZRString("TV node")));
    // The newest node is selected.
    EXPECT_EQ(treeViews->FindSelectedProjectNode(), Node("P/a/c"));

    // A pasted node goes right after its previous sibling.
    Run("app.subnodes[1].subnodes[2].copy()");
    // The copied b is the second child. Its copy lands behind it and takes the name from the
    // command, since "b" is taken in this project.
    Run("app.subnodes[1].paste(\"b2\")");
    EXPECT_EQ(ChildLabels(p), (std::vector<std::string>{"a", "b", "b2"}));

    // A rename renews the label; a deletion removes the items.
    Run("app.subnodes[1].subnodes[1].rename(\"alpha\")");
    EXPECT_EQ(ChildLabels(p), (std::vector<std::string>{"alpha", "b", "b2"}));
    Run("app.subnodes[1].subnodes[1].delete()");
    EXPECT_EQ(ChildLabels(p), (std::vector<std::string>{"b", "b2"}));
    EXPECT_EQ(treeViews->FindTNViewForObject(Node("P/alpha/c")), nullptr);
    EXPECT_EQ(treeViews->getTNViewCount(), 4u);  // manager, P, b, b2
}

TEST_F(Tree, IconLookupFallsBackAndTreeRebuildsFromTheProjectManager)
{
    EXPECT_EQ(treeViews->FindIconIndex(&TvNode::cinfo, true), treeViews->FindIconIndex(ZRString("TV node")));
    EXPECT_EQ(treeViews->FindIconIndex(ZRString("nothing")), -1);
    treeViews->AddIcon("TV node", Square(*wxBLUE));  // a second icon of that name is ignored
    // The two test icons, and the core's type-header folder when the core has one.
    const int folder = zrGetIcon("folder", zrCoreModule()).IsOk() ? 1 : 0;
    // The count would be one higher if the blue icon had been entered under the name that is
    // already there.
    EXPECT_EQ(treeViews->getImageList()->GetImageCount(), 2 + folder);
    MakeProject();
    // Drops the views and builds them anew from the project manager; the five counted below are
    // the manager, P, a, b and c.
    treeViews->SwitchView(0);
    EXPECT_EQ(Label(manager), "Workspace");
    EXPECT_EQ(ChildLabels(Node("P")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(treeViews->getTNViewCount(), 5u);
    EXPECT_TRUE(treeViews->ClearAllViews());
    // The second call has nothing left to clear and says so with false.
    EXPECT_FALSE(treeViews->ClearAllViews());
    EXPECT_EQ(treeViews->getRootView(), nullptr);
}

// The application ends with its tree of views standing: its tree control
// goes first, then the manager, which owns the views.
TEST_F(Tree, TheManagerFreesTheViewsItStillHoldsWhenItGoes)
{
    MakeProject();
    treeViews->SwitchView(0);
    EXPECT_EQ(TvTreeView::live, 3);  // a, b and c
    // The manager is parted from the control before that is destroyed, so freeing the views does
    // not reach for items of a control that is gone.
    treeViews->setProjectTreeCtrl(nullptr);
    tree->Destroy();
    tree = nullptr;
    panels::Pump();
    delete treeViews;
    // Tells TearDown that the manager is deleted already; a second delete would free it twice.
    treeViews = nullptr;
    EXPECT_EQ(TvTreeView::live, 0);
}

TEST_F(TreeClipboard, EveryCommandRunsExactlyItsCommandText)
{
    // One action on one selected node, with the prompts and boxes scripted. The comparison covers
    // the whole list of statements, so an action that is refused must run nothing at all, and one
    // that is carried out must run its single command and no other.
    struct Row {
        const char* name;
        const char* select;  // node path; "" the project manager
        int id;
        std::vector<std::string> answers;
        // Its meaning depends on the action. To delete, wxYES is needed, while wxNO and wxCANCEL
        // both refuse. To close, wxNO declines the saving and still closes; there wxCANCEL is what
        // stops it.
        int box;  // answer of the message boxes
        std::vector<std::string> expect;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"rename",             "P/b",   ZRID_RENAME,   {"b (new)"}, wxYES, {"app.subnodes[1].subnodes[2].rename(\"b (new)\")"}},
        {"rename cancelled",   "P/b",   ZRID_RENAME,   {},          wxYES, {}},
        {"copy",               "P/a",   wxID_COPY,     {},          wxYES, {"app.subnodes[1].subnodes[1].copy()"}},
        {"cut",                "P/a/c", wxID_CUT,      {},          wxYES, {"app.subnodes[1].subnodes[1].subnodes[1].cut()"}},
        {"delete confirmed",   "P/b",   wxID_CLEAR,    {},          wxYES, {"app.subnodes[1].subnodes[2].delete()"}},
        {"delete refused",     "P/b",   wxID_CLEAR,    {},          wxNO,  {}},
        {"delete dismissed",   "P/b",   wxID_CLEAR,    {},          wxCANCEL, {}},
        {"add a child",        "P/a",   ZRID_ADDNODE_FIRST, {"d"},  wxYES, {"app.subnodes[1].subnodes[1].addsubnode(tvnode,\"d\")"}},
        {"new project",        "",      ZRID_NEWPROJECT, {"Q"},     wxYES, {"app.addsubnode(tvprj,\"Q\")"}},
        {"close project",      "P",     ZRID_CLOSEPROJECT, {},      wxNO, {"app.subnodes[1].close()"}},
        {"close all",          "",      ZRID_CLOSEALL, {},          wxNO, {"app.closeall()"}},
        {"close, save cancelled", "P",  ZRID_CLOSEPROJECT, {},      wxCANCEL, {}},
        {"close all, cancelled",  "",   ZRID_CLOSEALL, {},          wxCANCEL, {}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh project, since the one before may have renamed, cut or
        // deleted part of it. The closeall at the end of the row keeps P at app.subnodes[1] for
        // the next.
        MakeProject();
        Select(*row.select ? Node(row.select) : manager);
        answers.assign(row.answers.begin(), row.answers.end());
        panels::SetAnswer(row.box);
        Command(row.id);
        EXPECT_EQ(command->statements, row.expect);
        EXPECT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
        // Also clears away the extra project Q of the "new project" row. Its own statement is then
        // dropped from the record.
        Run("app.closeall()");
        command->statements.clear();
        panels::Reset();
    }
}

TEST_F(TreeClipboard, PasteAsksForAUniqueNameAndQuotesIt)
{
    MakeProject();
    Run("app.subnodes[1].subnodes[2].copy()");  // block named "b"
    command->statements.clear();
    Select(Node("P"));
    // Traced: the block's own name "b" is taken, which brings the first prompt; the answer "a" is
    // taken as well and brings the second; the quoted name is free and ends the asking.
    answers = {"a", "x \"quoted\" y"};  // "a" is taken too; then a name holding quotes
    Command(wxID_PASTE);
    EXPECT_EQ(promptMessages, (std::vector<std::string>{"This name already exists. Please enter a unique name.",
                                                        "This name already exists. Please enter a unique name."}));
    // Quotes inside the name are escaped with a backslash, or the string in the command would end
    // at the first of them.
    ASSERT_EQ(command->statements, (std::vector<std::string>{"app.subnodes[1].paste(\"x \\\"quoted\\\" y\")"}));
    // The node layer refuses a quote in a node name; the text arrived whole.
    EXPECT_EQ(Node("P/x \"quoted\" y"), nullptr);
}

TEST_F(Tree, RenameAsksAgainForATakenOrInvalidName)
{
    MakeProject();
    Select(Node("P/b"));
    panels::SetAnswer(wxYES);
    // Two of the three answers are turned down, each with a box that wxYES answers with another
    // try. The node's own name does not count as taken, so "b" goes through and still runs a
    // rename.
    answers = {"a", "bad/name", "b"};  // taken, invalid, then its own name
    Command(ZRID_RENAME);
    ASSERT_EQ(panels::Boxes().size(), 2u);
    EXPECT_EQ(panels::Boxes()[0].text, "Sorry, this name is already in use. Try again?");
    EXPECT_EQ(panels::Boxes()[1].text, "Sorry, this name is invalid. Try again?");
    EXPECT_EQ(command->statements, (std::vector<std::string>{"app.subnodes[1].subnodes[2].rename(\"b\")"}));
}

TEST_F(Tree, ANameWithParenthesesSurvivesRenameSaveAndReopen)
{
    MakeProject();
    Select(Node("P/a"));
    answers = {"a (1), x)"};
    Command(ZRID_RENAME);
    // A comma is not a valid node name character: asked again, then plain.
    EXPECT_EQ(panels::Boxes().size(), 1u);
    command->statements.clear();
    answers = {"a (1) x)"};
    Command(ZRID_RENAME);
    ASSERT_NE(Node("P/a (1) x)"), nullptr);
    // The parentheses in the name have to pass through three texts: the rename command, the saved
    // block and the commands of the reopened project. Each would break if a bracket were taken for
    // its end.
    const std::string file = TempFile("paren.tvp");
    chosenFile = file;
    Select(Node("P"));
    Command(ZRID_SAVEPROJECT);  // no file yet: save as
    // The proposed file name is made of the project's name and the suffix its type was registered
    // with, "tvp".
    EXPECT_EQ(promptMessages.back(), "file:P.tvp");
    ASSERT_EQ(command->statements.back(),
              "app.subnodes[1].savetofile(" + std::string(InsertCtlChars(ZRString(file.c_str())).Chars()) + ")");
    // With a file the label shows its path where the type's suffix stood before.
    EXPECT_EQ(Label(Node("P")), "P [" + file + "]");
    Run("app.closeall()");
    // Just the manager's item is left, so what is found after reopening came from the file.
    EXPECT_EQ(treeViews->getTNViewCount(), 1u);
    Command(ZRID_OPENPROJECT);
    ASSERT_NE(Node("P"), nullptr);
    ASSERT_NE(Node("P/a (1) x)/c"), nullptr);
    EXPECT_EQ(ChildLabels(Node("P")), (std::vector<std::string>{"a (1) x)", "b"}));
}

TEST_F(Tree, OpeningUnderATakenNameAsksForAnother)
{
    MakeProject();
    const std::string file = TempFile("taken.tvp");
    // The project stays open after it is saved, so opening its file again brings a second P beside
    // the first.
    Run("app.subnodes[1].savetofile(" + std::string(InsertCtlChars(ZRString(file.c_str())).Chars()) + ")");
    command->statements.clear();
    chosenFile = file;
    answers = {};  // cancel the new-name prompt
    Command(ZRID_OPENPROJECT);
    // The first message is the file prompt and the second the one about the name. With no answer
    // to the second, nothing is opened and the count stays at 1.
    ASSERT_EQ(promptMessages.size(), 2u);
    EXPECT_NE(promptMessages[1].find("already exists"), std::string::npos);
    EXPECT_NE(promptMessages[1].find("Enter new name"), std::string::npos);
    EXPECT_EQ(manager->ProjectCount(), 1);
    answers = {"P2"};
    Command(ZRID_OPENPROJECT);
    EXPECT_EQ(manager->ProjectCount(), 2);
    // The new name applies to the project in memory; the file it belongs to is still the one it
    // was read from.
    EXPECT_EQ(Label(Node("P2")), "P2 [" + file + "]");
}

TEST_F(Tree, NodeWindowsOpenOnceAndCloseChildrenFirst)
{
    MakeProject();
    Select(Node("P/a"));
    Command(ZRID_SHOW);
    Command(ZRID_SHOW);
    // Two statements ran but one frame was made: the command finds the view of the first call and
    // shows it again.
    EXPECT_EQ(TvView::created, 1);
    EXPECT_EQ(command->statements, (std::vector<std::string>{"app.subnodes[1].subnodes[1].findorcreateview()",
                                                             "app.subnodes[1].subnodes[1].findorcreateview()"}));
    zrNodeView* va = nodeViews->FindNodeViewForObject(Node("P/a"));
    ASSERT_NE(va, nullptr);
    ASSERT_NE(va->getFrame(), nullptr);
    EXPECT_EQ(std::string(va->getFrame()->GetTitle().utf8_str()), "TV node: a");
    Run("app.subnodes[1].subnodes[1].rename(\"a2\")");
    // The view follows the rename without being closed: va is the same object as before.
    EXPECT_EQ(std::string(va->getFrame()->GetTitle().utf8_str()), "TV node: a2");

    Run("app.subnodes[1].subnodes[1].subnodes[1].findorcreateview()");
    Run("app.subnodes[1].subnodes[2].findorcreateview()");
    EXPECT_EQ(TvView::created, 3);
    Select(Node("P"));
    // P has no window of its own, yet hiding is offered while windows of nodes below it are open.
    wxUpdateUIEvent u(ZRID_HIDE);
    treeViews->ProcessEvent(u);
    EXPECT_TRUE(u.GetEnabled());
    Run("app.subnodes[1].close()");
    // c is below a2 and goes before it; b follows as the next child of P. The name a2 shows that
    // the windows close while their nodes still exist and can be asked.
    EXPECT_EQ(closedWindows, (std::vector<std::string>{"c", "a2", "b"}));
    EXPECT_TRUE(nodeViews->getViewMapping().empty());
}

TEST_F(Tree, AClosedFrameReopensWhereItWas)
{
    MakeProject();
    zrProjectNode* b = Node("P/b");
    ASSERT_TRUE(nodeViews->ShowView(b, true));
    zrNodeView* v = nodeViews->FindNodeViewForObject(b);
    // A size different from the 220 by 120 that Display asks for, so the size after reopening can
    // come from nowhere but the view's memory.
    v->getFrame()->SetSize(40, 50, 260, 170);
    v->getFrame()->Close();
    panels::Pump();
    // The frame is gone but the view stays with its node, and with it the size kept for the next
    // time.
    EXPECT_EQ(v->getFrame(), nullptr);
    EXPECT_EQ(v->getFrameSize(), wxSize(260, 170));
    ASSERT_TRUE(nodeViews->ShowView(b, true));
    EXPECT_EQ(v->getFrame()->GetSize(), wxSize(260, 170));
    EXPECT_TRUE(nodeViews->ShowView(Node("P/a/c"), false));  // nothing to hide: creates nothing
    EXPECT_EQ(nodeViews->FindNodeViewForObject(Node("P/a/c")), nullptr);
}

TEST_F(Tree, DoubleClickShowsANodeOrTogglesItsItem)
{
    MakeProject();
    // An item inside a collapsed parent is not visible and has no bounding rectangle, so
    // everything is expanded and laid out before a position is asked for.
    tree->ExpandAll();
    panels::Pump();
    struct Row {
        const char* name;
        const char* path;
        bool opens;
    };
    const Row rows[] = {{"a node with a window", "P/b", true}, {"a project without one", "P", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TvView::created = 0;
        command->statements.clear();
        wxRect r;
        ASSERT_TRUE(tree->GetBoundingRect(treeViews->FindTNViewForObject(Node(row.path))->getTreeItem(), r, true));
        const wxTreeItemId item = treeViews->FindTNViewForObject(Node(row.path))->getTreeItem();
        const bool expanded = tree->IsExpanded(item);
        wxMouseEvent dbl(wxEVT_LEFT_DCLICK);
        // The middle of the label's rectangle, so that the control's hit test finds this very
        // item.
        dbl.SetPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        dbl.SetEventObject(tree);
        tree->ProcessWindowEvent(dbl);
        EXPECT_EQ(TvView::created, row.opens ? 1 : 0);
        // Passed on, the control toggles the item; shown, it leaves it.
        if (!row.opens) {
            EXPECT_NE(tree->IsExpanded(item), expanded);
        }
        // Opening a window goes through the command object and is recorded. Expanding or
        // collapsing changes nothing but the display and runs no command.
        EXPECT_EQ(command->statements.size(), row.opens ? 1u : 0u);
    }
    // Selecting an item hands its node to the tool bar once.
    zrProjectNode* pending = nullptr;
    zrTakePendingToolBarNode(pending);
    Select(Node("P/a"));
    // Taking the pending node also clears it, so the second call below gets false. The take before
    // Select removed what building and earlier clicks had left.
    ASSERT_TRUE(zrTakePendingToolBarNode(pending));
    EXPECT_EQ(pending, Node("P/a"));
    EXPECT_FALSE(zrTakePendingToolBarNode(pending));
}

TEST_F(Tree, NothingActsWhileACalculationRuns)
{
    MakeProject();
    Select(Node("P/b"));
    // A non-zero run level means a calculation is under way. The prompts are given answers all the
    // same, so that an action which got as far as asking would also run its command and be
    // noticed.
    running = 1;
    answers = {"z"};
    panels::SetAnswer(wxYES);
    const int ids[] = {ZRID_SHOW,          ZRID_RENAME,       wxID_CUT,      wxID_COPY,       wxID_CLEAR,
                       ZRID_ADDNODE_FIRST, ZRID_CLOSEPROJECT, ZRID_CLOSEALL, ZRID_NEWPROJECT, ZRID_SAVEPROJECT};
    for (int id : ids) {
        SCOPED_TRACE(id);
        Command(id);
        wxUpdateUIEvent u(id);
        treeViews->ProcessEvent(u);
        EXPECT_FALSE(u.GetEnabled());
    }
    EXPECT_TRUE(command->statements.empty());
    // False means the key was not passed on: even moving the selection is held back from the
    // native control. The same key goes through again once the level is back at 0.
    EXPECT_FALSE(panels::KeyDown(tree, WXK_DOWN));
    wxMouseEvent dbl(wxEVT_LEFT_DCLICK);
    tree->ProcessWindowEvent(dbl);
    EXPECT_FALSE(dbl.GetSkipped());
    EXPECT_EQ(TvView::created, 0);
    running = 0;
    EXPECT_TRUE(panels::KeyDown(tree, WXK_DOWN));
}

TEST_F(Tree, ContextMenusHoldTheCommandsOfTheNode)
{
    MakeProject();
    // Lists the top level by command, without separators. A submenu appears under its own id, and
    // its entries are not followed.
    auto ids = [](wxMenu* m) {
        std::vector<int> out;
        for (wxMenuItem* it : m->GetMenuItems())
            if (!it->IsSeparator()) out.push_back(it->GetId());
        return out;
    };
    // The menu is handed to the caller, so the test owns and frees it, unlike the one a right
    // click leaves with the manager.
    std::unique_ptr<wxMenu> pm(treeViews->CreateRightClickMenu(Node("P")));
    EXPECT_EQ(ids(pm.get()),
              (std::vector<int>{ZRID_SHOWMENU, ZRID_HIDE, ZRID_ADDMENU, ZRID_CLOSEPROJECT, ZRID_SAVEPROJECT,
                                ZRID_SAVEPROJECTAS, ZRID_RENAME, wxID_CUT, wxID_COPY, wxID_PASTE, wxID_CLEAR}));
    std::unique_ptr<wxMenu> root(treeViews->CreateRightClickMenu(manager));
    // The manager's menu has "close all" where a project has closing and saving; the rest of the
    // commands are the same.
    EXPECT_EQ(ids(root.get()), (std::vector<int>{ZRID_SHOWMENU, ZRID_HIDE, ZRID_ADDMENU, ZRID_CLOSEALL, ZRID_RENAME,
                                                 wxID_CUT, wxID_COPY, wxID_PASTE, wxID_CLEAR}));
    // A right click selects the item and pops its menu up; the manager keeps it.
    zrTNView* vb = treeViews->FindTNViewForObject(Node("P/b"));
    vb->OnRightClick(wxPoint(1, 1));
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(treeViews->FindSelectedProjectNode(), Node("P/b"));
    ASSERT_NE(treeViews->getRightClickMenu(), nullptr);
}

// ---------------------------------------------------------------- block editor

std::string FileText(const std::string& path)
{
    // A file that cannot be opened gives an empty text and no error, so comparing two files proves
    // something only when one is known not to be empty.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Commands typed into the command window run, are echoed into it and are
// written to the command log; run back from that log into an empty tree
// they build the same project, byte for byte in its saved file.
TEST_F(Tree, TypedCommandsAreLoggedAndTheLogReplaysToTheSameProject)
{
    const std::string log = TempFile("macro.sct");
    const std::string first = TempFile("first.tvp"), second = TempFile("second.tvp");
    // The log is compared as a whole, so lines left by an earlier run must not stand in front of
    // the new ones.
    std::remove(log.c_str());
    // The setting is a fixed array: the copy is limited to its size and ends in a zero. A longer
    // path would arrive cut off.
    std::snprintf(command->Settings().commandLogFile, sizeof command->Settings().commandLogFile, "%s", log.c_str());
    auto* line = new ZrCommandInputCtrl(panels::Parent(), wxID_ANY, "", wxDefaultPosition, wxSize(500, 300));
    line->setPromptText(">>>");
    line->setInputProcessor(new ZrCommandInputProcessor(command));
    command->sink = line;
    // Echo is a setting of the class and not of this object, so the old value is kept and put back
    // further down.
    const bool echo = zrCommandObject::EnableEcho(true);
    const std::vector<std::string> typed = {
        "app.addsubnode(tvprj,\"M\")",
        "app.subnodes[1].addsubnode(tvnode,\"a\")",
        "app.subnodes[1].subnodes[1].addsubnode(tvnode,\"deep\")",
        "app.subnodes[1].addsubnode(tvnode,\"b\")",
        "app.subnodes[1].addsubnode(tvnode,\"gone\")",
        "app.subnodes[1].subnodes[2].rename(\"b (2)\")",
        "app.subnodes[1].subnodes[3].delete()",
    };
    std::string expectLog;
    for (const std::string& t : typed) {
        SCOPED_TRACE(t);
        // Output may have moved the caret; typing has to go on behind the prompt, as that is the
        // line Return sends off.
        line->SetInsertionPointEnd();
        line->WriteText(wxString::FromUTF8(t.c_str()));
        panels::KeyDown(line, WXK_RETURN);
        EXPECT_EQ(static_cast<int>(zrerr()), 0);
        expectLog += t + "\n";
    }
    EXPECT_EQ(command->statements, typed);  // ran
    const std::string window = std::string(line->GetValue().utf8_str());
    for (const std::string& t : typed) EXPECT_NE(window.find(t), std::string::npos) << t;  // echoed
    EXPECT_EQ(FileText(log), expectLog);                                                   // logged
    ASSERT_NE(Node("M/b (2)"), nullptr);
    ASSERT_NE(Node("M/a/deep"), nullptr);
    EXPECT_EQ(Node("M/gone"), nullptr);

    // Recording off while the result is saved and the log replayed.
    command->Settings().commandLogFile[0] = 0;
    // The window no longer gets output; from here on it is just waiting to be destroyed at the end
    // of the test.
    command->sink = nullptr;
    zrCommandObject::EnableEcho(echo);
    // Saved after the recording was switched off. Otherwise the savetofile and closeall commands
    // would be in the log and be replayed with the rest.
    Run("app.subnodes[1].savetofile(" + std::string(InsertCtlChars(ZRString(first.c_str())).Chars()) + ")");
    Run("app.closeall()");
    // The logged commands speak of app.subnodes[1]. With another project still in first place they
    // would change that one and not the new M.
    ASSERT_EQ(manager->ProjectCount(), 0);
    command->Runfromfile(log.c_str());
    ASSERT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(manager->ProjectCount(), 1);
    Run("app.subnodes[1].savetofile(" + std::string(InsertCtlChars(ZRString(second.c_str())).Chars()) + ")");
    // The same project, but for the time each was saved at (its header's
    // save-time line, which a second between the saves changes).
    const auto withoutSaveTime = [](std::string text) {
        const size_t at = text.find("// savedate");
        if (at != std::string::npos) {
            const size_t from = text.rfind('\n', at), to = text.find('\n', at);
            // For "x\n// savedate 1\ny" the cut runs from the first line end up to the second and
            // leaves "x\ny". If the line came first in the text, from is npos and to - from wraps
            // round to to + 1, so the line goes with its own line end.
            text.erase(from == std::string::npos ? 0 : from, to == std::string::npos ? std::string::npos : to - from);
        }
        return text;
    };
    const std::string a = FileText(first), b = FileText(second);
    // Two files that could not be read would compare equal, so the first is shown to have content.
    EXPECT_FALSE(a.empty());
    EXPECT_NE(a.find("\"b (2)\""), std::string::npos) << a;
    EXPECT_NE(a.find("// savedate"), std::string::npos) << a;
    EXPECT_EQ(withoutSaveTime(a), withoutSaveTime(b));
    EXPECT_EQ(FileText(log), expectLog) << "replaying with recording off adds nothing to the log";
    line->Destroy();
}

class BlockEditor : public Tree {
protected:
    void TearDown() override
    {
        // Answers the question about unapplied edits with "no", so a page a test left edited does
        // not hold the frame open. The frame must go before Tree::TearDown deletes the nodes its
        // pages stand for.
        panels::SetAnswer(wxNO);
        zrGlobalBlockEditorFrame::CloseFrame();
        panels::Pump();
        Tree::TearDown();
    }
    // Null when no shared frame is open. It is asked for anew each time, as closing and reopening
    // the frame makes another window.
    zrBlockEditorWindow* Window()
    {
        return zrGlobalBlockEditorFrame::sm_blockEditorFrame
                   ? zrGlobalBlockEditorFrame::sm_blockEditorFrame->getEditorWindow()
                   : nullptr;
    }
    std::string PageText(int k) { return std::string(Window()->getTextCtrl(k)->GetValue().utf8_str()); }
    void Edit(int k, const std::string& text)
    {
        Window()->getTextCtrl(k)->SetValue(wxString::FromUTF8(text.c_str()));
        // SetValue does not count as an edit by the user. Without this mark the page would look
        // unchanged, and the tests of unapplied text would test nothing.
        Window()->getTextCtrl(k)->MarkDirty();
    }
    // Replaces the first place found. If there is none the test fails and the text comes back
    // unchanged, so an edit that did not take hold cannot pass unnoticed.
    static std::string Replace(std::string s, const std::string& from, const std::string& to)
    {
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    }
    void Apply()
    {
        wxCommandEvent e(wxEVT_MENU, wxID_APPLY);
        Window()->ProcessWindowEvent(e);
    }
};

TEST_F(BlockEditor, ShowAsTextOpensOnePagePerNode)
{
    EXPECT_FALSE(zrGlobalBlockEditorFrame::RemoveBlock(manager));  // no frame yet: none made
    EXPECT_EQ(zrGlobalBlockEditorFrame::sm_blockEditorFrame, nullptr);
    MakeProject();
    Select(Node("P/a"));
    Command(ZRID_SHOWASTEXT);
    // The second request finds the page of the same node and adds no other.
    Command(ZRID_SHOWASTEXT);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->getEditorCount(), 1);
    EXPECT_EQ(Window()->getTextCtrl(0)->GetId(), 2100);
    EXPECT_NE(PageText(0).find("begin <tvnode(1.0)>"), std::string::npos);
    zrGlobalBlockEditorFrame::EditBlock(Node("P/b"));
    EXPECT_EQ(Window()->getEditorCount(), 2);
    // Page controls are numbered from 2100 by their place, so the second page has 2101.
    EXPECT_EQ(Window()->getTextCtrl(1)->GetId(), 2101);
    // Deleting a node closes its page before the node goes.
    Run("app.subnodes[1].subnodes[1].delete()");
    EXPECT_EQ(Window()->getEditorCount(), 1);
    // The remaining page has moved up from place 1 to place 0; an index kept from before a removal
    // is no longer good.
    EXPECT_EQ(Window()->getNode(0), Node("P/b"));
}

TEST_F(BlockEditor, CommitRevertAndABrokenCommitThatKeepsTheSubtree)
{
    MakeProject();
    zrProjectNode* a = Node("P/a");
    zrGlobalBlockEditorFrame::EditBlock(a);
    const std::string original = PageText(0);

    // A text with Windows line ends and a renamed child is applied whole.
    std::string edited = Replace(original, "> \"c\"", "> \"c2\"");
    std::string crlf;
    for (char ch : edited) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    Edit(0, crlf);
    Apply();
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    EXPECT_FALSE(Window()->getTextCtrl(0)->IsModified());
    ASSERT_NE(Node("P/a/c2"), nullptr);
    EXPECT_EQ(Node("P/a/c"), nullptr);
    // The pointer a is still good: applying a text replaces the children and keeps the node the
    // page belongs to.
    EXPECT_EQ(ChildLabels(a), (std::vector<std::string>{"c2"}));  // the tree follows
    EXPECT_EQ(std::string(Window()->getBlock(0)->getText()).find('\r'), std::string::npos);

    // So is one whose lines end in a lone CR: the page shows each as a line.
    std::string cr;
    for (char ch : Replace(PageText(0), "> \"c2\"", "> \"c3\"")) cr += ch == '\n' ? '\r' : ch;
    Edit(0, cr);
    Apply();
    EXPECT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
    ASSERT_NE(Node("P/a/c3"), nullptr);
    EXPECT_EQ(Node("P/a/c2"), nullptr);
    EXPECT_EQ(std::string(Window()->getBlock(0)->getText()).find('\r'), std::string::npos);

    // A broken text leaves the node and its children as they were.
    const std::string good = PageText(0);
    Edit(0, "this is not a block");
    Apply();
    EXPECT_NE(Node("P/a/c3"), nullptr);
    // The page stays marked as edited, so the text can still be corrected and applied, or reverted
    // as below.
    EXPECT_TRUE(Window()->getTextCtrl(0)->IsModified());
    EXPECT_EQ(static_cast<int>(zrerr()), 0);  // shown and cleared
    // Revert brings the last applied text back.
    wxCommandEvent r(wxEVT_MENU, wxID_REVERT);
    Window()->ProcessWindowEvent(r);
    EXPECT_EQ(PageText(0), std::string(Window()->getBlock(0)->getText()));
    EXPECT_FALSE(Window()->getTextCtrl(0)->IsModified());
}

TEST_F(BlockEditor, PagesFollowChangesMadeElsewhere)
{
    MakeProject();
    zrGlobalBlockEditorFrame::EditBlock(Node("P/a"));
    Edit(0, "unapplied");
    Run("app.subnodes[1].subnodes[1].addsubnode(tvnode,\"d\")");
    Window()->RefreshChanged();
    // The change made by the command wins: the page takes the node's new text and the unapplied
    // edit is given up without a question.
    EXPECT_NE(PageText(0).find("> \"d\""), std::string::npos);
    EXPECT_FALSE(Window()->getTextCtrl(0)->IsModified());
}

TEST_F(BlockEditor, ACancelledCloseKeepsTheFrameAndItsProjects)
{
    MakeProject();
    zrGlobalBlockEditorFrame::EditBlock(Node("P/a"));
    Edit(0, "unapplied");
    panels::SetAnswer(wxCANCEL);
    Select(manager);
    Command(ZRID_CLOSEALL);
    // The project's own save question came first; the editor's prompt
    // was cancelled: nothing closed, the frame is still the shared one.
    EXPECT_EQ(manager->ProjectCount(), 1);
    EXPECT_TRUE(command->statements.empty());
    panels::Reset();
    // Reset has put the answer back to wxOK; the edit on the page needs an explicit "no" to be
    // thrown away.
    panels::SetAnswer(wxNO);
    // CloseFrame must have returned true, which is its answer when the frame was not held back.
    EXPECT_FALSE(zrGlobalBlockEditorFrame::CloseFrame() == false);
    EXPECT_EQ(zrGlobalBlockEditorFrame::sm_blockEditorFrame, nullptr);
    Command(ZRID_CLOSEALL);
    EXPECT_EQ(manager->ProjectCount(), 0);
}

// Close all with open, edited pages: the user discards the edits, the
// pages close before their nodes are deleted (a page left pointing at a
// deleted node is a use after free that the sanitizer build catches), and
// nothing of the old project is reachable afterwards.
TEST_F(BlockEditor, CloseAllWithOpenPagesClosesThePagesBeforeTheNodes)
{
    MakeProject();
    zrGlobalBlockEditorFrame::EditBlock(Node("P/a"));
    zrGlobalBlockEditorFrame::EditBlock(Node("P/a/c"));
    zrGlobalBlockEditorFrame::EditBlock(Node("P/b"));
    ASSERT_EQ(Window()->getEditorCount(), 3);
    // Page 1 is c, below a. Its parent's page and its own both have to be gone before P is
    // deleted.
    Edit(1, "unapplied");
    panels::SetAnswer(wxNO);
    Select(manager);
    Command(ZRID_CLOSEALL);
    panels::Pump();
    EXPECT_EQ(manager->ProjectCount(), 0);
    // Either outcome is accepted: the frame may have gone with its last page or may stand empty.
    if (Window()) {
        EXPECT_EQ(Window()->getEditorCount(), 0);
    }
    // A new project of the same names must not meet stale pages.
    MakeProject();
    zrGlobalBlockEditorFrame::EditBlock(Node("P/b"));
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->getEditorCount(), 1);
    // The new b is another object under the old name. Comparing pointers shows that the page
    // belongs to it and not to the deleted one.
    EXPECT_EQ(Window()->getNode(0), Node("P/b"));
    EXPECT_NE(PageText(0).find("\"b\""), std::string::npos);
}

}  // namespace

namespace {

// The enabled state a window's update handler gives a command.
bool Enabled(wxWindow* w, int id)
{
    wxUpdateUIEvent u(id);
    u.SetEventObject(w);
    w->ProcessWindowEvent(u);
    // A command nobody answered for counts as disabled, since GetSetEnabled is true only after a
    // handler has called Enable.
    return u.GetSetEnabled() && u.GetEnabled();
}

// wxEVT_TOOL is the same event type as wxEVT_MENU, so a button and a menu entry of one id end in
// the same handler.
void Tool(wxWindow* w, int id)
{
    wxCommandEvent e(wxEVT_TOOL, id);
    e.SetEventObject(w);
    w->ProcessWindowEvent(e);
}

// Empty when the clipboard cannot be opened or holds no text. It is closed again at once, because
// nobody else can use it while it is open.
std::string ClipboardText()
{
    std::string out;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) out = std::string(data.GetText().utf8_str());
        wxTheClipboard->Close();
    }
    return out;
}

// The system clipboard is one per display, shared with every other test
// program: tests that copy, cut or paste through it are in a "...Clipboard"
// suite, which ctest runs one at a time.
class BlockEditorClipboard : public BlockEditor {};

}  // namespace

// The tool bar of the shared frame (Commit, Revert, Close panel and the
// editing tools, with their bitmaps) and each tool's action on a text with a
// known selection, each disabled where it could do nothing.
TEST_F(BlockEditorClipboard, EveryToolActsOnTheSelectionAndIsDisabledWhereItCannot)
{
    // The bitmaps of the tools come from these resources, so they are registered before the first
    // editor window builds its tool bar.
    zrRegisterCoreResources();
    MakeProject();
    zrGlobalBlockEditorFrame::EditBlock(Node("P/a"));
    zrBlockEditorWindow* w = Window();
    ASSERT_NE(w, nullptr);
    wxToolBar* bar = w->getToolBar();
    ASSERT_NE(bar, nullptr);
    std::vector<int> ids;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* t = bar->GetToolByPos(int(i));
        // A separator is noted as 0, which lets one comparison cover the order and the grouping of
        // the tools.
        ids.push_back(t->IsSeparator() ? 0 : t->GetId());
        if (!t->IsSeparator()) {
            EXPECT_TRUE(t->GetNormalBitmap().IsOk()) << t->GetId();
        }
    }
    EXPECT_EQ(ids, (std::vector<int>{2004, wxID_APPLY, wxID_REVERT, 0, wxID_COPY, wxID_CUT, wxID_PASTE, 0, wxID_UNDO,
                                     wxID_REDO}));
    for (int id : {2004, 5003, 5005, 5007, 5008, 5031, 5032, 5033, 5102}) EXPECT_FALSE(w->GetToolBarBitmap(id).empty());
    EXPECT_TRUE(w->GetToolBarBitmap(5001).empty());

    wxTextCtrl* c = w->getTextCtrl(0);
    const std::string original = PageText(0);
    // Makes sure that the cut after five characters leaves something on both sides; with an empty
    // half, cutting and pasting could not be told from doing nothing.
    ASSERT_GT(original.size(), 10u);
    const std::string head = original.substr(0, 5), rest = original.substr(5);
    // The rows form one sequence and cannot be reordered: each starts from the text and the undo
    // history the one before left.
    struct Row {
        const char* name;
        std::function<void()> before;
        int tool;
        bool enabled;
        std::string text;       // the page's text after the action
        std::string clipboard;  // "" when not looked at
    };
    // Traced with the text split into head and rest: cut leaves rest, undo brings head + rest
    // back, redo leaves rest again, and paste at position 0 puts the head back from the clipboard,
    // which gives the original once more.
    const std::vector<Row> rows = {
        {"copy without a selection", [&] { c->SetSelection(0, 0); }, wxID_COPY, false, original, ""},
        {"cut without a selection", [&] { c->SetSelection(0, 0); }, wxID_CUT, false, original, ""},
        {"undo with nothing done", [] {}, wxID_UNDO, false, original, ""},
        {"copy", [&] { c->SetSelection(0, 5); }, wxID_COPY, true, original, head},
        {"cut", [&] { c->SetSelection(0, 5); }, wxID_CUT, true, rest, head},
        {"undo after cut restores", [] {}, wxID_UNDO, true, original, ""},
        {"redo cuts again", [] {}, wxID_REDO, true, rest, ""},
        {"redo with nothing undone", [] {}, wxID_REDO, false, rest, ""},
        {"paste at the start", [&] { c->SetInsertionPoint(0); }, wxID_PASTE, true, original, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.before();
        EXPECT_EQ(Enabled(w, r.tool), r.enabled);
        // A disabled tool is not pressed, as the tool bar would not let it be; the text must then
        // be unchanged.
        if (r.enabled) Tool(w, r.tool);
        EXPECT_EQ(PageText(0), r.text);
        if (!r.clipboard.empty()) {
            EXPECT_EQ(ClipboardText(), r.clipboard);
        }
    }
    EXPECT_TRUE(c->IsModified());
    EXPECT_TRUE(Enabled(w, wxID_APPLY));
    // During a calculation every command is off.
    c->SetSelection(0, 5);
    // The five characters selected before would allow copying, so the refusals come from the run
    // level alone. Copy is allowed again as soon as that is 0.
    running = 1;
    for (int id : {2004, 5102, 5005, 5031, 5032, 5033, 5007}) EXPECT_FALSE(Enabled(w, id)) << id;
    running = 0;
    EXPECT_TRUE(Enabled(w, wxID_COPY));
}

// The frame's menus reach the window; its menu bar has the entries of its
// flags.
TEST_F(BlockEditor, TheFrameForwardsItsMenusAndBuildsItsMenuBar)
{
    MakeProject();
    zrGlobalBlockEditorFrame::EditBlock(Node("P/a"));
    zrGlobalBlockEditorFrame* f = zrGlobalBlockEditorFrame::sm_blockEditorFrame;
    ASSERT_NE(f, nullptr);
    wxMenuBar* bar = f->CreateMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    std::vector<int> file;
    for (wxMenuItem* i : bar->GetMenu(0)->GetMenuItems()) file.push_back(i->IsSeparator() ? 0 : i->GetId());
    EXPECT_EQ(file, (std::vector<int>{wxID_SAVE, wxID_APPLY, wxID_REVERT, 0, wxID_CLOSE}));
    std::vector<int> edit;
    for (wxMenuItem* i : bar->GetMenu(1)->GetMenuItems()) edit.push_back(i->IsSeparator() ? 0 : i->GetId());
    EXPECT_EQ(edit, (std::vector<int>{wxID_UNDO, wxID_REDO, 0, wxID_CUT, wxID_COPY, wxID_PASTE}));
    EXPECT_EQ(bar->FindItem(wxID_APPLY)->GetItemLabel(), "&Update\tCtrl+U");
    // The bar was built for inspection and not attached to the frame, so nobody else frees it.
    delete bar;

    wxTextCtrl* c = Window()->getTextCtrl(0);
    const std::string original = PageText(0);
    c->SetSelection(0, 5);
    EXPECT_FALSE(Enabled(f, wxID_SAVE));
    EXPECT_TRUE(Enabled(f, wxID_CUT));
    wxCommandEvent cut(wxEVT_MENU, wxID_CUT);
    // Sent to the frame and not to the window inside it; the changed text shows that it was passed
    // on.
    f->ProcessWindowEvent(cut);
    EXPECT_EQ(PageText(0), original.substr(5));
    EXPECT_FALSE(Enabled(f, wxID_SAVE)) << "a node's page is committed, not saved";
    EXPECT_TRUE(Enabled(f, wxID_APPLY));
    wxCommandEvent revert(wxEVT_MENU, wxID_REVERT);
    f->ProcessWindowEvent(revert);
    EXPECT_EQ(PageText(0), original);
    // The window fills the frame.
    f->SetSize(420, 330);
    panels::Pump();
    EXPECT_EQ(Window()->GetSize(), f->GetClientSize());
    // The pages begin right below the tool bar, without gap or overlap.
    EXPECT_EQ(Window()->getNotebook()->GetPosition().y, Window()->getToolBar()->GetSize().GetHeight());
}

// Save writes the page's text to its block's file; the file reads back as
// the same block.
TEST_F(BlockEditor, SaveWritesTheBlockFileThatReadsBack)
{
    zrRegisterCoreResources();
    wxFrame* frame = new wxFrame(panels::Parent(), wxID_ANY, "editor");
    // A window outside the shared frame, with other flags, for blocks that stand for files and not
    // for nodes; here the bar has a Save tool, at position 1.
    zrBlockEditorWindow* w = new zrBlockEditorWindow(frame, 1, 15, wxDefaultPosition, wxSize(400, 300), 0);
    ASSERT_TRUE(w->CreateWindows());
    EXPECT_EQ(w->getToolBar()->GetToolPos(wxID_SAVE), 1);
    const std::string file = TempFile("saved.blk");
    std::remove(file.c_str());
    TextBlock block;
    ASSERT_TRUE(block.LoadBlock("begin <notes(1.0)> \"n\"\n  first\nend\n"));
    // The block's name serves as the path it is saved to.
    block.setName(file.c_str());
    ASSERT_TRUE(w->AddEditor(&block));
    w->LoadFromBlock(0);
    EXPECT_FALSE(Enabled(w, wxID_SAVE)) << "nothing to save";
    // The page gets Windows line ends on purpose; the file is expected with plain line feeds.
    const std::string edited = "begin <notes(1.0)> \"n\"\r\n  second line\r\nend\r\n";
    w->getTextCtrl(0)->SetValue(edited);
    w->getTextCtrl(0)->MarkDirty();
    ASSERT_TRUE(Enabled(w, wxID_SAVE));
    Tool(w, wxID_SAVE);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    const std::string want = "begin <notes(1.0)> \"n\"\n  second line\nend\n";
    EXPECT_EQ(FileText(file), want);
    TextBlock back;
    ASSERT_TRUE(back.LoadBlock(FileText(file).c_str()));
    // Compared with the block and not with the page's text: saving has also brought the block up
    // to date.
    EXPECT_EQ(std::string(back.getText()), std::string(w->getBlock(0)->getText()));
    EXPECT_FALSE(w->getTextCtrl(0)->IsModified());
    EXPECT_FALSE(Enabled(w, wxID_SAVE));
    // A page whose block names no file cannot be saved: the reason shows.
    TextBlock unnamed;
    ASSERT_TRUE(unnamed.LoadBlock("begin <notes(1.0)> \"m\"\nend\n"));
    unnamed.setName("");
    w->AddEditor(&unnamed);
    w->LoadFromBlock(1);
    w->getTextCtrl(1)->SetValue("begin <notes(1.0)> \"m\"\n x\nend\n");
    w->getTextCtrl(1)->MarkDirty();
    EXPECT_FALSE(Enabled(w, wxID_SAVE));
    // Called directly, the save returns false and leaves its error standing for the caller.
    // Through the tool, further down, the error is shown and cleared.
    EXPECT_FALSE(w->SaveToFile(1));
    EXPECT_NE(std::string(zrerr().chars()).find("no file to save to"), std::string::npos) << zrerr().chars();
    // Removed here so that the 0 checked after the tool's run says something about the tool.
    zrerr().reset();
    Tool(w, wxID_SAVE);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);  // shown and cleared
    // A save that failed must not mark the page as saved, or the edit could be lost without a
    // question.
    EXPECT_TRUE(w->getTextCtrl(1)->IsModified());
    // The pages go while block and unnamed, which belong to this function, are still alive, and
    // before the window is destroyed.
    w->RemoveAllEditors();
    frame->Destroy();
}
