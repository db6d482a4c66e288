// The notes and script windows: text edited in the window reaches the node
// with LF line ends and survives the node's block; the script tools act
// through commands on the node; the parameter editor renumbers its rows and
// reports every change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/grid.h>

#include "win_env.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrproperty.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/windows/zrnotesframe.h"
#include "zrcore/project/windows/zrparamlisteditor.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrscriptnode.h"

namespace {

using wintest::Pump;

// Gives an empty string for a buffer without text, because building a std::string from a null
// pointer is undefined. A comparison through this helper therefore can't tell a null text from an
// empty one.
std::string Text(const FBuff& b) { return b.getText() ? b.getText() : ""; }

// Only a CR directly before an LF is dropped, and the result is not scanned a second time. In
// "a\r\r\nb" the second CR goes with the LF and the first one stays, so "a\r\nb" comes out, which
// still holds a CR LF pair.
TEST(LineEnds, CrLfBecomesLfAndALoneCrStays)
{
    struct Row {
        const char* name;
        const char* in;
        const char* out;
    };
    // clang-format off
    const Row rows[] = {
        {"empty", "", ""},
        {"crlf lines", "a\r\nb\r\n", "a\nb\n"},
        {"lone cr kept", "a\rb", "a\rb"},
        {"cr cr lf", "a\r\r\nb", "a\r\nb"},
        {"lf only untouched", "a\nb", "a\nb"},
        {"trailing cr", "a\r", "a\r"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::string(zrTextWithLFLineEnds(ZRString(row.in)).Chars()), row.out);
    }
}

// Holds one notes node in project P and a view on it. The tests open the window themselves through
// Open(), so each can set the node up first. The node is handed to P and only the view is deleted
// here.
class NotesWindow : public wintest::ProjectFixture {
protected:
    void SetUp() override
    {
        wintest::ProjectFixture::SetUp();
        notes = new zrNotesNode;
        notes->setName("N");
        ASSERT_TRUE(P->AddNode(notes));
        // Set before the view is made, so that the first window opened has a text to load from the
        // node.
        notes->setText("first line\nsecond line\n");
        view = new zrNotesNodeView(notes);
    }
    void TearDown() override
    {
        // The window has to go before its view. Undisplay closes it, Pump runs the events this
        // leaves pending, and only then is the view deleted. The base class comes last because the
        // node the view refers to sits in its project.
        view->Undisplay();
        Pump();
        delete view;
        wintest::ProjectFixture::TearDown();
    }
    zrNotesFrame* Open()
    {
        // EXPECT and not ASSERT, since the ASSERT macros can be used only in functions that return
        // void. A failed Display therefore still reaches the return, and callers check the frame
        // for null.
        EXPECT_TRUE(view->Display());
        Pump();  // the text arrives at the first idle time
        return view->getNotesFrame();
    }
    zrNotesNode* notes = nullptr;
    zrNotesNodeView* view = nullptr;
};

// Follows the text along three ways: handed straight to the save handler, typed into the control
// and saved by closing, and carried through a TextBlock into a second node. Each step builds on
// the text the step before has left in the node.
TEST_F(NotesWindow, EditedTextIsStoredWithLfEndsAndReadsBack)
{
    zrNotesFrame* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(view->IsDisplayed());
    EXPECT_EQ(std::string(f->GetTextCtrl()->GetValue().utf8_str()), "first line\nsecond line\n");
    ZRString typed("edited\r\nwith a lone \r in it\r\nend");
    // The text goes to the handler directly, so whatever the control does to line ends has no part
    // in the result. Both CR LF pairs become LF, while the CR between the blanks is kept.
    ASSERT_TRUE(f->OnSaveTextToSrc(typed));
    EXPECT_EQ(Text(notes->getText()), "edited\nwith a lone \r in it\nend");

    // Typed in the control and the window closed: the edit is kept.
    f->GetTextCtrl()->SetValue("typed line\nlast");
    // SetValue leaves a wxTextCtrl unmodified, whereas typing marks it as changed. MarkDirty makes
    // the control look edited by the user, so that closing has something to save.
    f->GetTextCtrl()->MarkDirty();
    // The forced close can't be vetoed. The frame itself is destroyed later from the event loop,
    // hence the Pump; after it f must not be used again, and the test opens a new window further
    // down.
    f->Close(true);
    Pump();
    EXPECT_FALSE(view->IsDisplayed());
    EXPECT_EQ(Text(notes->getText()), "typed line\nlast");

    // Through the node's block into a fresh node, and shown again.
    TextBlock block;
    ASSERT_TRUE(notes->WriteTB(block));
    zrNotesNode copy;
    // Writing has moved the block's position past the data. Without going back to 0 the read would
    // start behind the text just written.
    block.setPosn(0);
    ASSERT_TRUE(copy.ReadTB(block));
    EXPECT_EQ(Text(copy.getText()), Text(notes->getText()));
    zrNotesFrame* again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->GetTextCtrl()->GetValue().utf8_str()), "typed line\nlast");
}

// Opened from the main window, the notes window is a window of its own:
// not held above the main one (where it covered the project tree) and on
// the task bar, so that it can be found once it is behind.
TEST_F(NotesWindow, OpensBesideTheMainWindowNotAboveIt)
{
    zrNotesFrame* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->GetWindowStyleFlag() & wxFRAME_FLOAT_ON_PARENT) << "the notes window floats above the main one";
    EXPECT_FALSE(f->GetWindowStyleFlag() & wxFRAME_NO_TASKBAR) << "the notes window is missing from the task bar";
}

// Here the view closes the window, where the test above lets the frame close itself. The text must
// be saved on this path too, with its final CR LF stored as LF, and the view must drop its frame
// pointer.
TEST_F(NotesWindow, UndisplayKeepsTypedTextForgetsTheFrameAndDisplayReusesIt)
{
    zrNotesFrame* f = Open();
    ASSERT_NE(f, nullptr);
    f->GetTextCtrl()->SetValue("typed before the view closed\r\n");
    f->GetTextCtrl()->MarkDirty();
    EXPECT_EQ(view->getFrame(), f);
    EXPECT_TRUE(view->Display());
    EXPECT_EQ(view->getNotesFrame(), f);  // shown again, not a second window
    EXPECT_TRUE(view->Undisplay());
    Pump();
    EXPECT_EQ(Text(notes->getText()), "typed before the view closed\n");
    EXPECT_FALSE(view->IsDisplayed());
    EXPECT_EQ(view->getFrame(), nullptr);
    // Created by the class registry, as the node-view manager does.
    ZRObject* o = zrNotesNodeView::getStaticClassInfo()->CreateObject();
    // The registry returns a plain ZRObject pointer, so the cast is what proves that the view
    // class was built. This view was created without a node and never displayed, so deleting it is
    // all the cleanup it needs.
    ASSERT_NE(dynamic_cast<zrNotesNodeView*>(o), nullptr);
    delete o;
}

// A bare view for the script frame (the program's generic view opens it).
class ScriptView : public zrNodeView {
public:
    explicit ScriptView(zrProjectNode* n) : zrNodeView(n) {}
    // The frame pointer is the only state: the view counts as displayed from setFrame(frame) until
    // Undisplay sets the pointer back to null.
    bool IsDisplayed() override { return getFrame() != nullptr; }
    bool Undisplay() override
    {
        // A second call finds no frame and does nothing, so TearDown may call this whatever the
        // test did before.
        if (wxFrame* f = getFrame()) {
            // Destroy only schedules the deletion, so the frame outlives this call. Its pointer to
            // the view is cleared first, otherwise it could still reach a view that has been
            // deleted meanwhile. The cast holds because the fixture sets nothing but a
            // zrScriptFrame.
            static_cast<zrScriptFrame*>(f)->setNodeView(nullptr);
            setFrame(nullptr);
            f->Destroy();
        }
        return true;
    }
};

// Shows a script frame on a script node and lets the tests press its tools. What the tools do is
// read from two sides: the statements recorded by the command object, and the state of the node
// afterwards.
class ScriptWindow : public wintest::ProjectFixture {
protected:
    void SetUp() override
    {
        wintest::ProjectFixture::SetUp();
        // The command object is set on the class, not on one node, so it outlasts the script node.
        // TearDown sets it back to null to keep later tests from reaching this fixture's object.
        zrScriptNode::SetCommandObject(command);
        script = new zrScriptNode;
        script->setName("S");
        ASSERT_TRUE(P->AddNode(script));
        view = new ScriptView(script);
        frame = new zrScriptFrame(view, wintest::Top());
        // The link has to be made in both directions: the frame gets the view in its constructor,
        // and the view learns of the frame only here. Without this call Undisplay would find no
        // frame to destroy.
        view->setFrame(frame);
        frame->Show();
        Pump();
        // Drops whatever was recorded during the set-up, so that the tests can compare exact
        // counts and positions.
        command->statements.clear();
    }
    void TearDown() override
    {
        view->Undisplay();
        Pump();
        delete view;
        zrScriptNode::SetCommandObject(nullptr);
        wintest::ProjectFixture::TearDown();
    }
    void Tool(int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        // The handler runs inside this call, including any modal dialog it opens. An answer
        // function set by a test has therefore done its work by the time Tool returns, and may
        // refer to the test's local variables.
        frame->GetEventHandler()->ProcessEvent(e);
        Pump();
    }
    std::vector<std::string> Params()
    {
        std::vector<std::string> out;
        const List<ZRString>& l = script->getParameters();
        // The project's List counts from 1, so the last valid index is size() itself.
        for (int i = 1; i <= l.size(); ++i) out.push_back(l[i].Chars());
        return out;
    }
    zrScriptNode* script = nullptr;
    ScriptView* view = nullptr;
    zrScriptFrame* frame = nullptr;
};

TEST_F(ScriptWindow, RunToolRunsTheNodesScriptThroughACommand)
{
    // The script acts on another node, V. Finding the variable there proves that the text was
    // really run and not merely that a command was sent.
    script->setText((Path(V) + ".addvariable(fromNode);\n").c_str());
    Tool(ZRID_SCRIPT_RUN);
    ASSERT_FALSE(command->statements.empty());
    EXPECT_EQ(command->statements.front(), Path(script) + ".runscript()");
    EXPECT_NE(V->GetVariable(ZRString("fromNode")), nullptr);
    EXPECT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
}

// The rows run in order on one node and depend on each other. The first changes the language to 1
// and records one statement, the second chooses 1 again and records none, the third goes back to 0
// and records one.
TEST_F(ScriptWindow, LanguageToolAssignsTheChosenIndex)
{
    // The property editor has no Cancel: closing it keeps the choice, and
    // an unchanged choice sends nothing.
    struct Row {
        const char* name;
        int choose;
        int language;
        size_t statements;
    };
    // clang-format off
    const Row rows[] = {
        {"python", 1, 1, 1},
        {"left as it was", 1, 1, 0},
        {"commands", 0, 0, 1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        command->statements.clear();
        std::string title;
        std::vector<std::string> props, helps;
        wintest::SetDialogAnswer([&](wxDialog* d) {
            title = std::string(d->GetTitle().utf8_str());
            auto* ed = dynamic_cast<zrPropertyEditor*>(d);
            // A dialog of another kind is closed at once. The test then fails on the empty
            // property list instead of working on the wrong dialog.
            if (!ed) return int(wxID_CANCEL);
            PropertyEditorPnl* pnl = ed->GetPanel();
            // Properties are numbered from 1. The loop visits all of them, so the comparison with
            // a single "language" below also shows that the editor offers nothing else.
            for (int n = 1; n <= pnl->GetNoOfProperties(); ++n) {
                ZRProperty* prop = pnl->GetProperty(n);
                if (!prop) continue;
                props.push_back(prop->getName());
                helps.push_back(prop->getHelpString() ? prop->getHelpString() : "");
                wxPropCellValue v = prop->PropertyToCell();
                v.SetIndex(row.choose);
                prop->CellToProperty(v);
            }
            pnl->SetData();
            return int(wxID_CANCEL);  // the close box
        });
        Tool(ZRID_SCRIPT_EDITLANG);
        EXPECT_EQ(title, "script language");
        EXPECT_EQ(props, std::vector<std::string>{"language"});
        EXPECT_EQ(helps, std::vector<std::string>{""});
        // ASSERT, because the next check reads element 0 and must not run on an empty list.
        ASSERT_EQ(command->statements.size(), row.statements);
        if (row.statements) {
            EXPECT_EQ(command->statements[0], Path(script) + ".language=" + std::to_string(row.choose));
        }
        EXPECT_EQ(script->getLanguage(), row.language);
    }
}

// The comma and the quotes are the hard cases: unquoted in a command, "a,b" would read as two
// arguments. The list is compared as well as the command text, so both the quoting and its undoing
// are covered.
TEST_F(ScriptWindow, ParameterToolRewritesTheListKeepingEachParameterWhole)
{
    script->AppendParameter("old");
    wintest::SetDialogAnswer([](wxDialog* d) {
        auto* e = dynamic_cast<zrParamListEditor<ZRString>*>(d);
        if (!e) return int(wxID_CANCEL);
        // Row 0 holds "old" and is overwritten; the New button then adds row 1 for the second
        // value. Grid rows count from 0 although the list counts from 1.
        e->getGrid()->SetCellValue(0, 0, "a,b");
        wxCommandEvent add(wxEVT_BUTTON, ZRID_PARAM_NEW);
        e->GetEventHandler()->ProcessEvent(add);
        e->getGrid()->SetCellValue(1, 0, "with \"quotes\"");
        return int(wxID_CANCEL);  // the close box
    });
    Tool(ZRID_SCRIPT_EDITPARS);
    EXPECT_EQ(Params(), (std::vector<std::string>{"a,b", "with \"quotes\""}));
    // One statement clears the list and one is added for each of the two parameters. The whole
    // list is rewritten, even where only one entry differs.
    ASSERT_EQ(command->statements.size(), 3u);
    EXPECT_EQ(command->statements[0], Path(script) + ".clearparlist()");
    EXPECT_EQ(command->statements[1], Path(script) + ".appendpar(" + InsertCtlChars("a,b").Chars() + ")");

    // Closed without a change: no command.
    command->statements.clear();
    wintest::SetDialogAnswer([](wxDialog*) { return int(wxID_CANCEL); });
    Tool(ZRID_SCRIPT_EDITPARS);
    EXPECT_TRUE(command->statements.empty());
}

TEST_F(ScriptWindow, ParameterEditorRenumbersAfterDeleteAndReportsEdits)
{
    struct Row {
        const char* name;
        std::function<void(zrParamListEditor<ZRString>&)> act;
        bool changed;
        std::vector<std::string> list;
    };
    // Selects a row and presses the Delete button through the dialog's event handler, since the
    // button works on the grid's selection and takes no row number.
    auto deleteRow = [](zrParamListEditor<ZRString>& e, int row) {
        e.getGrid()->SelectRow(row);
        wxCommandEvent del(wxEVT_BUTTON, ZRID_PARAM_DELETE);
        e.GetEventHandler()->ProcessEvent(del);
    };
    const std::vector<Row> rows = {
        {"nothing done", [](zrParamListEditor<ZRString>&) {}, false, {"x", "y", "z"}},
        {"value edited only",
         [](zrParamListEditor<ZRString>& e) { e.getGrid()->SetCellValue(2, 0, "zz"); },
         true,
         {"x", "y", "zz"}},
        {"second of three deleted",
         [&](zrParamListEditor<ZRString>& e) {
             deleteRow(e, 1);
             // Leaves only this lambda when it fails, which is enough to keep the two reads of row
             // 1 below within the grid. Of x, y, z the middle one is gone, so z moves from
             // "Parameter 3" to "Parameter 2".
             ASSERT_EQ(e.getGrid()->GetNumberRows(), 2);
             EXPECT_EQ(std::string(e.getGrid()->GetRowLabelValue(1).utf8_str()), "Parameter 2");
             EXPECT_EQ(std::string(e.getGrid()->GetCellValue(1, 0).utf8_str()), "z");
         },
         true,
         {"x", "z"}},
        {"delete without selection",
         [](zrParamListEditor<ZRString>& e) {
             // Makes sure that no row is selected, so the button has nothing to delete. The list
             // must stay whole and Edit must report no change.
             e.getGrid()->ClearSelection();
             wxCommandEvent del(wxEVT_BUTTON, ZRID_PARAM_DELETE);
             e.GetEventHandler()->ProcessEvent(del);
         },
         false,
         {"x", "y", "z"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        List<ZRString> list;
        for (const char* s : {"x", "y", "z"}) list.append(ZRString(s));
        wintest::SetDialogAnswer([&row](wxDialog* d) {
            auto* e = dynamic_cast<zrParamListEditor<ZRString>*>(d);
            if (e) row.act(*e);
            return int(wxID_CANCEL);
        });
        auto* editor =
            new zrParamListEditor<ZRString>(nullptr, "edit paramter list", wxDefaultPosition, &list, ZRString(""),
                                            ZRString("Parameter"), ZRString("parameter"), ZRString(""));
        // Edit runs the dialog to its end and changes the list through the pointer given to the
        // constructor. The answer is wxID_CANCEL in each row, so the return value tells of edits
        // and not of the button used.
        EXPECT_EQ(editor->Edit(), row.changed);
        std::vector<std::string> got;
        for (int i = 1; i <= list.size(); ++i) got.push_back(list[i].Chars());
        EXPECT_EQ(got, row.list);
        Pump();
    }
}

// The pointer over a row shows its help text, "parameter" and the row's
// number, as the property panels' rows show theirs; renumbered with the
// rows after a delete.
TEST_F(ScriptWindow, ParameterRowsShowTheirHelpUnderThePointer)
{
    List<ZRString> list;
    for (const char* s : {"x", "y", "z"}) list.append(ZRString(s));
    std::vector<std::string> tips;
    wintest::SetDialogAnswer([&tips](wxDialog* d) {
        auto* e = dynamic_cast<zrParamListEditor<ZRString>*>(d);
        if (!e) return int(wxID_CANCEL);
        wxGrid* g = e->getGrid();
        // Sends a pointer movement to the middle of a row and reads the tip that this leaves on
        // the window. The row label window has its own x axis, so a fixed 5 is used there, while
        // the height comes from the row's first cell in both cases.
        auto hover = [&](wxWindow* w, int row) {
            const wxRect r = g->CellToRect(row, 0);
            wxMouseEvent m(wxEVT_MOTION);
            m.SetPosition(wxPoint(w == g->GetGridRowLabelWindow() ? 5 : r.x + 5, r.y + r.height / 2));
            m.SetEventObject(w);
            w->GetEventHandler()->ProcessEvent(m);
            tips.push_back(std::string(w->GetToolTipText().utf8_str()));
        };
        hover(g->GetGridWindow(), 0);
        hover(g->GetGridWindow(), 2);
        hover(g->GetGridRowLabelWindow(), 1);
        g->SelectRow(0);
        wxCommandEvent del(wxEVT_BUTTON, ZRID_PARAM_DELETE);
        e->GetEventHandler()->ProcessEvent(del);
        // Row 1 now holds z, which was "parameter 3" when row 2 was hovered above. With x deleted
        // its help has to read "parameter 2", the last entry of the expected tips.
        hover(g->GetGridWindow(), 1);
        return int(wxID_CANCEL);
    });
    auto* editor = new zrParamListEditor<ZRString>(nullptr, "edit paramter list", wxDefaultPosition, &list,
                                                   ZRString(""), ZRString("Parameter"), ZRString("parameter"),
                                                   ZRString(""));
    editor->Edit();
    Pump();
    EXPECT_EQ(tips, (std::vector<std::string>{"parameter 1", "parameter 3", "parameter 2", "parameter 2"}));
}

}  // namespace
