// The element menus' items, new elements and the element edit dialogs as
// the device window reaches them: a device node added to the project of
// examples/waveguides/u_slab3.prj and built by commands, menu ids posted to
// its canvas, dialogs answered from their own modal loops, and every edit
// checked by the command text it logs or by the element it leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "tessolan/windows/elementedit/svelementmenu.h"
#include "tessolan/windows/elementedit/sveltdialogs.h"
#include "tessolan/windows/devicewindow/svnewelement.h"
#include "tessolan/windows/elementedit/svplanaredit.h"
#include "tessolan/windows/elementedit/svtffedit.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "../../window_env.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

namespace {

namespace fs = std::filesystem;

// Texts of message boxes and of displayed errors share this list, in the order they appeared, so a
// test can look for either without knowing which way a message came. SetUp empties it. Script does
// not, so a test that checks one step clears it before that step.
std::vector<std::string> gEeBoxes;
// The return value given for a message box. A test that needs another answer sets it before the
// step and puts wxOK back afterwards; SetUp resets it too.
int gEeAnswer = wxOK;

// The modal dialogs shown, by title, in order.
std::vector<std::string> gEeTitles;
// Answers for the next modal dialogs, in order; a dialog beyond them is
// cancelled before it shows.
std::deque<std::function<void(wxDialog*)>> gEeScript;

// Takes the place of a message box: nothing is shown and nothing blocks, the caption, style and
// parent are dropped, and the caller gets gEeAnswer at once. The copy on stderr keeps an
// unexpected message readable in the test output.
int EeRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gEeBoxes.push_back(std::string(text.utf8_str()));
    std::fprintf(stderr, "message box: %s\n", gEeBoxes.back().c_str());
    return gEeAnswer;
}

// Errors displayed are recorded with the message boxes.
void EeRecordError(const char* text)
{
    gEeBoxes.push_back(text ? text : "");
    std::fprintf(stderr, "error shown: %s\n", gEeBoxes.back().c_str());
}

// wxWidgets calls Enter before a modal dialog is shown. Returning wxID_NONE lets the dialog run;
// any other value becomes the result of ShowModal without the dialog appearing. This is how an
// unscripted dialog is cancelled, while a scripted one runs for real and is answered by a function
// from gEeScript.
class EeModalHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* d) override
    {
        // The title is recorded before the script is looked at, so a dialog that is cancelled at
        // once is listed too. Tests that run Script with no answers rely on this to see which
        // dialogs an action would have opened.
        gEeTitles.push_back(d ? std::string(d->GetTitle().utf8_str()) : "");
        if (gEeScript.empty()) return wxID_CANCEL;
        // The answer is copied and removed from the queue before it runs. If it opens another
        // dialog, Enter is entered again and must find the following answer at the front, not this
        // one.
        auto answer = gEeScript.front();
        gEeScript.pop_front();
        // Answered from inside its own loop.
        wxTheApp->CallAfter([d, answer] { answer(d); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};
EeModalHook gEeHook;

::testing::Environment* const gEeEnvBase = ::testing::AddGlobalTestEnvironment(new winenv::AppEnvironment(
    "eltedit", EeRecordBox, &gEeHook,
    [] {
        svRegisterDeviceFrames();
        SVDeviceCanvas::ShowMenus() = false;
    },
    [] { zrTask::StopWorkerThreads(); }));
// AddGlobalTestEnvironment hands back the pointer it was given, typed as the base class, and
// googletest then owns the object. The cast regains the members used below: initOk, app and log.
winenv::AppEnvironment* const gEeEnv = static_cast<winenv::AppEnvironment*>(gEeEnvBase);

using winenv::Commands;
void EePump() { winenv::Pump(); }
// Hands over the commands logged since the previous call. A test therefore calls it once to drop
// what its own preparation logged, then again after the action it checks.
std::vector<std::string> TakeLog() { return winenv::TakeLog(gEeEnv->log); }
void Do(const std::string& text) { winenv::Run(text); }

// Searches the whole tree below the parent by window name. The result is null when nothing has
// that name and also when the control found is of another class than W.
template <class W>
W* Child(wxWindow* parent, const char* name)
{
    return wxDynamicCast(wxWindow::FindWindowByName(name, parent), W);
}

// Sends the button event straight to the button's handler, without the mouse. ProcessEvent is
// synchronous: when Click returns, the handler has finished, including a further modal dialog it
// may have opened and closed.
void Click(wxWindow* dialog, const char* name)
{
    wxWindow* b = wxWindow::FindWindowByName(name, dialog);
    // An ASSERT in a helper leaves just the helper. The caller goes on, with the failure recorded
    // against the test.
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

void Type(wxWindow* dialog, const char* name, const char* text)
{
    auto* t = Child<wxTextCtrl>(dialog, name);
    ASSERT_NE(t, nullptr) << name;
    // After SetValue the control reports itself as unmodified, as it would after a value set by
    // the program. MarkDirty makes it look typed in by a user, which matters to code that reads
    // back the fields that were modified.
    t->SetValue(text);
    t->MarkDirty();
}

void Choose(wxWindow* dialog, const char* name, int n)
{
    auto* c = Child<zrChoice>(dialog, name);
    ASSERT_NE(c, nullptr) << name;
    // Setting a selection from code sends no event, so the combo box event is built and sent by
    // hand. Without it the dialog would not hear of the new choice and the controls depending on
    // it would keep their state.
    c->SetSelection(n);
    wxCommandEvent e(wxEVT_COMBOBOX, c->GetId());
    e.SetEventObject(c);
    e.SetInt(n);
    c->GetEventHandler()->ProcessEvent(e);
}

bool Enabled(wxWindow* dialog, const char* name)
{
    // A name that is not found gives the same false as a disabled control. Tests that expect false
    // therefore pair the check with one where the same control is expected to be enabled.
    wxWindow* w = wxWindow::FindWindowByName(name, dialog);
    return w && w->IsEnabled();
}

// The node selector answered with a node name, or cancelled.
std::function<void(wxDialog*)> PickNode(const char* name)
{
    // The name is captured as a pointer and read later, when the dialog runs, so it has to outlive
    // the Script call; the callers pass string literals. A null name stands for the user
    // cancelling.
    return [name](wxDialog* d) {
        auto* nd = dynamic_cast<zrNodeDialog*>(d);
        // When some dialog other than the selector takes this answer, it is cancelled so that its
        // modal loop ends. The titles recorded by the hook then show which dialog it was.
        if (!nd) {
            d->EndModal(wxID_CANCEL);
            return;
        }
        if (!name) {
            nd->EndModal(wxID_CANCEL);
            return;
        }
        nd->getNameField()->SetValue(name);
        nd->EndModal(wxID_OK);
    };
}

std::function<void(wxDialog*)> Press(const char* button)
{
    return [button](wxDialog* d) { Click(d, button); };
}

// Runs start with the scripted answers; a guard ends what nothing answered.
void Script(std::deque<std::function<void(wxDialog*)>> answers, const std::function<void()>& start)
{
    // The titles are cleared here, so after the call gEeTitles lists just the dialogs of this run.
    // gEeBoxes and the command log are left alone and have to be emptied by the test where that
    // matters.
    gEeScript = std::move(answers);
    gEeTitles.clear();
    // Timer events are also delivered inside nested modal loops, so the guard can fire while a
    // dialog waits. This happens, for example, when an ASSERT inside an answer returns before the
    // line that closes the dialog: after 20 seconds each dialog still modal is ended with -77, and
    // the test goes on instead of hanging.
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* m = wxDynamicCast(top, wxDialog))
                if (m->IsModal()) m->EndModal(-77);
    });
    guard.StartOnce(20000);
    start();
    guard.Stop();
    // Answers left over, because fewer dialogs appeared than expected, are dropped. Otherwise they
    // would be given to the dialogs of a later step.
    gEeScript.clear();
    EePump();
}

// A window's own pixels grabbed until painted, saved under the build
// folder; the number of its distinct colours.
int Grab(wxWindow* w, const std::string& file)
{
    w->Move(200, 150);
    w->Raise();
    return winenv::GrabClient(w, file, 10, 300, false);
}

bool AnyBoxHas(const std::string& text)
{
    for (const std::string& b : gEeBoxes)
        if (b.find(text) != std::string::npos) return true;
    return false;
}

// Command paths count from 1: the opened project is the first node of the application and the
// added device node is the second node of the project. Node() walks the same two indices through
// the project manager, so both have to change together.
const std::string kPrj = "app.subnodes[1]";
const std::string kDev = "app.subnodes[1].subnodes[2]";
// Positions of the fixture's elements.
constexpr int kTaper = 4, kLens = 5, kPlanar = 6, kFsJoint = 7, kSimple = 8, kIO = 9;

// Shared ground for the tests that need a device. The usual order is BuildDevice, then Open, then
// Act. Open empties the command log, so what BuildDevice logged does not disturb later checks; a
// command run by the test itself after Open has to be dropped with TakeLog first. Act alone suits
// actions that open no dialog; others are wrapped in Script.
class ElementEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, but TearDown still runs. That is why
        // TearDown asks whether manager is set before using it.
        ASSERT_TRUE(gEeEnv->initOk);
        zrerr().reset();
        manager = gEeEnv->app->getProjectManager();
        ASSERT_NE(manager, nullptr);
        // The name is copied into a fixed-size buffer of the settings; snprintf cuts a longer one
        // and keeps the terminating zero. TakeLog reads the same path through gEeEnv->log, so the
        // two have to agree.
        std::snprintf(Commands().Settings().commandLogFile, sizeof Commands().Settings().commandLogFile, "%s",
                      gEeEnv->log.c_str());
        gEeBoxes.clear();
        gEeTitles.clear();
        gEeAnswer = wxOK;
        // The application's start-up sets its own outlet: errors shown are
        // recorded with the message boxes.
        _errorDisplayHook = EeRecordError;
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "u_slab3.prj").string();
        Do("app.openproject(\"" + prj + "\")");
        // The paths used in all later commands start at the first project. A project left open by
        // an earlier test would make them point at the wrong one, hence the check before anything
        // is added.
        ASSERT_EQ(manager->getNodes().size(), 1);
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        wgObjClipboard().Clear();
    }
    void TearDown() override
    {
        Commands().Settings().commandLogFile[0] = 0;
        // The views are collected first and closed in a second loop. Undisplay can take a frame
        // out of wxTopLevelWindows, which must not change while it is being walked.
        std::vector<zrNodeView*> views;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<wgObjectFrame*>(w))
                if (f->getNodeView()) views.push_back(f->getNodeView());
        for (zrNodeView* v : views) v->Undisplay();
        EePump();
        // The worker threads are stopped after the views are gone and before the project is
        // closed, so that no task is still running on nodes that are being destroyed.
        zrTask::StopWorkerThreads();
        wgObjClipboard().Clear();
        if (manager) manager->ProjectCloseAll();
        EePump();
        zrerr().reset();
    }
    // Positions count from 1 and are those at the moment of the call. Inserting an element shifts
    // the ones behind it, so after an insertion kTaper and the other constants no longer name the
    // same elements.
    std::string Elt(int i) { return kDev + ".cdev.eltlist[" + std::to_string(i) + "]"; }
    SVDeviceNode* Node() { return dynamic_cast<SVDeviceNode*>(manager->getNodes()[1]->getNodes()[2]); }
    // Looks the element up by its path on each call. A pointer kept from before an insertion stays
    // with its element, while the same index may by then give another one.
    SVelement* Element(int i) { return SVFindElement(Elt(i)); }
    // Section A (U, 1 um), a simple joint shifting by 2 um, section B
    // (U, 1 um), a taper of length 0 from U to U, a lens, a planar
    // section, a free-space joint, a simple periodic with a cell and, at
    // the end, an I/O section.
    void BuildDevice()
    {
        // The commands insert at rising positions, so each element lands at the number given and
        // the constants above hold. A new element for the fixture belongs at the end, or the
        // constants and the literal indices 1 to 3 in the tests have to follow.
        Do(kDev + ".cdev.newwgsect(1,\"U\",1)");
        Do(Elt(1) + ".length = 1");
        Do(kDev + ".cdev.newsjoint(2)");
        // The offset moves all that lies behind the joint. The port test depends on this value: a
        // click at x = 5 becomes 5 - 2 = 3 in the frame of the I/O section.
        Do(Elt(2) + ".jalign.xoff = 2");
        Do(kDev + ".cdev.newwgsect(3,\"U\",1)");
        Do(Elt(3) + ".length = 1");
        Do(kDev + ".cdev.newtaper(4,\"U\",\"U\")");
        // With length 0 the position offered for this taper can only be 0, which lets a test
        // accept the position dialog unchanged and expect getwg(0).
        Do(Elt(kTaper) + ".length = 0");
        Do(kDev + ".cdev.newwglens(5,\"U\")");
        Do(kDev + ".cdev.newstraightridge(6)");
        Do(kDev + ".cdev.newfsjoint(7)");
        Do(kDev + ".cdev.newspsect(8)");
        // Gives the simple periodic a cell, so its menu gets a submenu for that cell. The menu id
        // test needs it, and so does the question asked before a cell is replaced.
        Do(Elt(kSimple) + ".newwgsect(\"U\",1)");
        Do(kDev + ".cdev.newiosection(9)");
    }
    SVDeviceFrame* Open()
    {
        Do(kDev + ".findorcreateview()");
        EePump();
        // The command creates the view and this lookup finds it by its node. Without a view Open
        // returns null, which the tests check before going on.
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(Node());
        if (!view) return nullptr;
        auto* f = dynamic_cast<SVDeviceFrame*>(view->getFrame());
        if (f) {
            // The frame's command name is defined once, by its first use.
            frameName = std::string(GetCmdName(f).Chars());
            // Toggled twice, the setting ends as it began; what remains is that the name has been
            // used in a command. The name is read again afterwards, because it is the defined one
            // that later appears in the log.
            Do(frameName + ".toggleplanside");
            Do(frameName + ".toggleplanside");
            frameName = std::string(GetCmdName(f).Chars());
        }
        // Drops everything logged so far, from the device commands to the two toggles, so the
        // first TakeLog of a test shows just its own actions.
        TakeLog();
        return f;
    }
    // The menu of top-level element i, built as a right click builds it at
    // the lateral position x; then id block + code posted to the canvas.
    void Act(SVDeviceFrame* f, int i, int code, double x = 0)
    {
        // Works on the canvas directly: no mouse position is needed and no menu pops up. The code
        // is the item's number within the element's own block, so 4 becomes id 8104. Items of a
        // nested cell lie in the next block and are posted by the tests themselves.
        SVDeviceCanvas* c = f->getCanvas();
        SVDeviceGeometry& g = c->Geometry();
        // Elements i and i + 1 start at these two coordinates, so z is the middle of element i.
        // For the taper of length 0 the two are equal and z is the boundary itself.
        const double z = (g.getCoord(i) + g.getCoord(i + 1)) / 2;
        // Building the menu is what ties the id blocks to element paths. The menu object is not
        // needed after that and is deleted at once, because the caller owns it; the posted id
        // still reaches its element.
        delete c->BuildElementMenu(ZRString(Elt(i).c_str()), true, PointT<double>(z, x));
        // QueueEvent takes ownership of the event, which therefore has to come from new. It is
        // handled during the pump that follows, so a dialog opened by the action runs and closes
        // before Act returns.
        c->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 8100 + code));
        EePump();
    }

    zrProjectManager* manager = nullptr;
    std::string frameName;
};

// ---------------------------------------------------------------- identifiers and actions

TEST_F(ElementEdit, MenuIdsReachTheirElementsAndTheCommonItemsPassThrough)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    SVDeviceCanvas* c = f->getCanvas();
    // The cell of a simple periodic has the next block.
    wxMenu* m = c->BuildElementMenu(ZRString(Elt(kSimple).c_str()), true, PointT<double>(0, 0));
    ASSERT_NE(m->FindItem(8105), nullptr);
    ASSERT_NE(m->FindItem(8105)->GetSubMenu(), nullptr);
    // The submenu belongs to item 5 of the element's block. Its first entry has id 8201, which is
    // code 1 of the second block, since blocks are 100 apart: 8100 for the element, 8200 for its
    // cell.
    EXPECT_EQ(m->FindItem(8105)->GetSubMenu()->GetMenuItems()[0]->GetId(), 8201);
    delete m;
    // Posted after the menu has been deleted. Code 1 is Copy, and because it comes from the second
    // block the command carries the cell's path, with .subsect added to the element's.
    c->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 8201));
    EePump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{Elt(kSimple) + ".subsect.copy"});
    // The canvas's common items are not element actions.
    for (int id : {7899, 7950, 7999}) SVElementMenuCommand(f, id);
    EXPECT_TRUE(TakeLog().empty());
    // The bounds are tested from both sides: 7999 is still ignored, while 8000 is handled. This id
    // acts on the frame, so the logged command starts with the frame's name and not with an
    // element path.
    SVElementMenuCommand(f, 8000);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{frameName + ".stopmovie()"});
    // Out of the open menu's paths: nothing.
    SVElementMenuCommand(f, 8701);
    // Counted in blocks of 100 from 8100, 8701 is code 1 of the seventh block, and the menu built
    // above did not get that far.
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ElementEdit, ActionsSendTheirCommandsOnTheElementPath)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);

    // Paste Sub Element: one element on the clipboard only.
    Do(Elt(1) + ".copy");
    // The copy command was itself logged and has to go before the paste is checked.
    TakeLog();
    Act(f, kSimple, 2);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{Elt(kSimple) + ".pastesubelt"});
    // A second entry beside the copied element. The clipboard takes over the guide through the
    // unique_ptr. The condition is exactly one entry, so the action does nothing even though the
    // first entry could be pasted.
    wgObjClipboard().Insert(2, std::unique_ptr<ZRObject>(new RWGuide), nullptr);
    gEeBoxes.clear();
    Act(f, kSimple, 2);
    EXPECT_TRUE(TakeLog().empty()) << "two entries: nothing";
    wgObjClipboard().Clear();
    wgObjClipboard().Insert(1, std::unique_ptr<ZRObject>(new RWGuide), nullptr);
    Act(f, kSimple, 2);
    EXPECT_TRUE(TakeLog().empty()) << "a guide is no element";
    // Both refusals are silent: the action neither sends a command nor shows a message.
    EXPECT_TRUE(gEeBoxes.empty());

    // Paste WG with a guide on the clipboard; on a planar section that is
    // an inconsistency, reported and nothing sent.
    Act(f, 1, 28);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{Elt(1) + ".pastewg()"});
    // A pending error left from one step could be taken for the result of the next, so it is
    // cleared between them here and throughout these tests.
    zrerr().reset();
    gEeBoxes.clear();
    Act(f, kPlanar, 28);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(AnyBoxHas("PopupMenuCallback 4")) << (gEeBoxes.empty() ? "" : gEeBoxes[0]);
    zrerr().reset();

    // New WG: the picker, then the setting command of the kind.
    struct Pick {
        int element, code;
        const char* call;
    };
    // Code 10 picks the only guide of a section or lens, but the left one of a taper, which has
    // two; code 21 picks the taper's right one. That is why the same code leads to setwg for two
    // elements and to setwg1 for the taper.
    const Pick picks[] = {{1, 10, ".setwg("}, {kTaper, 10, ".setwg1("}, {kTaper, 21, ".setwg2("}, {kLens, 10, ".setwg("}};
    for (const Pick& p : picks) {
        Script({PickNode("U")}, [&] { Act(f, p.element, p.code); });
        ASSERT_FALSE(gEeTitles.empty()) << p.call;
        EXPECT_EQ(gEeTitles[0], p.code == 21 ? "select the RHS waveguide" : "select a waveguide");
        const std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 1u) << p.call;
        // rfind with start 0 can match only at the beginning, so this is a starts-with test. The
        // argument holds the guide's full path, of which just the end, U), is checked.
        EXPECT_EQ(log[0].rfind(Elt(p.element) + p.call, 0), 0u) << log[0];
        EXPECT_NE(log[0].find("U)"), std::string::npos) << log[0];
        zrerr().reset();
    }
    // A cancelled picker sends nothing.
    Script({PickNode(nullptr)}, [&] { Act(f, 1, 10); });
    EXPECT_TRUE(TakeLog().empty());

    // At ... on a taper of length 0: the guide at relative position 0.
    Script({Press("IDOK")}, [&] { Act(f, kTaper, 22); });
    ASSERT_FALSE(gEeTitles.empty());
    {
        const std::vector<std::string> log = TakeLog();
        ASSERT_GE(log.size(), 1u);
        // The result is given a name by a logged line that begins with Set and has the getwg call
        // on its right-hand side. Just these two parts are pinned, and further lines may follow.
        EXPECT_EQ(log[0].rfind("Set ", 0), 0u) << log[0];
        EXPECT_NE(log[0].find("=" + Elt(kTaper) + ".getwg(0)"), std::string::npos) << log[0];
    }
    zrerr().reset();

    // Add port on the I/O section behind the joint that shifts the guide
    // by 2 um, clicked at x = 5: the port goes to 3 in the section's frame.
    Act(f, kIO, 41, 5.0);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{Elt(kIO) + ".addport(3)"});
    ASSERT_EQ(static_cast<SVioSection*>(Element(kIO))->NPorts(), 1);
    // Delete port while a calculation runs: nothing.
    {
        // The global flag running is true as long as this object lives. The braces end it before
        // the port is deleted again below, where the same action must work.
        RunSignal signal;
        ASSERT_TRUE(running);
        Act(f, kIO, 42, 5.0);
        // Code 1, Copy, is tried as well: the refusal during a calculation is not special to
        // ports.
        Act(f, 1, 1);
    }
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(static_cast<SVioSection*>(Element(kIO))->NPorts(), 1);
    Act(f, kIO, 42, 5.0);
    // The click at x = 5 is converted in the same way as when adding, so 3 is the position at
    // which the port was put.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{Elt(kIO) + ".delport(3)"});
    EXPECT_EQ(static_cast<SVioSection*>(Element(kIO))->NPorts(), 0);
}

TEST_F(ElementEdit, ModesAndTheSMatrixWaitForWhatTheyNeed)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    // An unevaluated straight planar section: no position is asked.
    auto* ps = static_cast<SVPlanarSection*>(Element(kPlanar));
    // A straight section has the same cross-section along its length, so the action goes directly
    // to the modes, and without an evaluation it ends with the message. The taper below changes
    // along z and therefore asks first.
    ps->isStraight = 1;
    gEeBoxes.clear();
    Script({}, [&] { Act(f, kPlanar, 16); });
    EXPECT_TRUE(gEeTitles.empty());
    EXPECT_TRUE(AnyBoxHas("device not evaluated"));
    zrerr().reset();
    // A taper asks for the position first, then finds no pieces.
    gEeBoxes.clear();
    Script({Press("IDOK")}, [&] { Act(f, kTaper, 16); });
    EXPECT_EQ(gEeTitles.size(), 1u);
    EXPECT_TRUE(AnyBoxHas("device is not evaluated"));
    zrerr().reset();
    // A cancelled position ends the action.
    gEeBoxes.clear();
    Script({Press("IDCANCEL")}, [&] { Act(f, kTaper, 17); });
    EXPECT_TRUE(gEeBoxes.empty());

    // The S matrix without a wavelength: the two messages and the options.
    Node()->lambda = 0.0;
    // The wavelength was set on the node directly and not by a command, so nothing was logged for
    // it. The list of messages is emptied because earlier steps left theirs in it.
    gEeBoxes.clear();
    Script({}, [&] { Act(f, 1, 25); });
    EXPECT_TRUE(AnyBoxHas("invalid lambda 0 value in project item"));
    EXPECT_TRUE(AnyBoxHas("please set a valid lambda first"));
    // The options dialog is opened for the user to enter a wavelength. With no answers scripted,
    // the hook records its title and cancels it.
    EXPECT_EQ(gEeTitles, std::vector<std::string>{"SORVANTE Device Options"});
    zrerr().reset();
}

// "&Mode list ... / &Edit" of a waveguide section opens the finder on the
// section's list with a scan range of its own: the last run's range
// belonged to another guide, so the finder starts down from the highest
// eigenvalue, as on a first run.
TEST_F(ElementEdit, TheModeFinderOfASectionStartsItsOwnScanRange)
{
    Do(kDev + ".cdev.newwgsect(1,\"U\",1)");
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    // These defaults are shared by the finder dialogs and stand here for the range left by a run
    // on another guide. The values differ clearly from what the test expects, so a finder that
    // took them over would be noticed.
    tsModeFinderDefaults().startRe = 2.9;
    tsModeFinderDefaults().endRe = 2.1;
    bool found = false;
    double start = -1, end = -1, highest = 0;
    int steps = 0;
    Script({[&](wxDialog* d) {
               if (auto* finder = dynamic_cast<wgRootScannerDlg*>(d)) {
                   found = true;
                   // The values are copied while the dialog is open, since it may be gone once Act
                   // has returned. The start values of the variables are ones the expectations
                   // below would reject.
                   start = finder->settings->startRe;
                   end = finder->settings->endRe;
                   highest = finder->maxEV;
                   steps = finder->settings->nSteps;
               }
               d->EndModal(wxID_CANCEL);
           }},
           [&] { Act(f, 1, 16); });
    ASSERT_TRUE(found) << "no mode finder";
    EXPECT_GT(highest, 1.0);
    // The scan starts one step above the highest eigenvalue, a step being that value divided by
    // the number of steps. With a highest value of 3 and 100 steps the start would be 3 + 0.03 =
    // 3.03. It then runs down to 0.
    EXPECT_NEAR(start, highest + highest / steps, 1e-12) << "the finder kept another guide's scan range";
    EXPECT_EQ(end, 0.0);
}

// ---------------------------------------------------------------- new elements

TEST_F(ElementEdit, RunNewSectionSetupCodes)
{
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    struct Case {
        int choice;
        const char* button;
        int want;
    };
    // The code is the choice, 0 or 1, plus 2 for OK or plus 4 for Customise. Choice 1 with
    // Customise gives 1 + 4 = 5. Cancel gives 0 whatever the choice.
    const Case cases[] = {{0, "IDOK", 2}, {1, "IDOK", 3}, {0, "IDC_CUSTOMISE", 4},
                          {1, "IDC_CUSTOMISE", 5}, {1, "IDCANCEL", 0}};
    for (const Case& k : cases) {
        // A value that is no setup code, so a call that never came back with a result cannot pass
        // for Cancel.
        int got = -1;
        Script({[&](wxDialog* d) {
                   Child<wxRadioBox>(d, "IDC_CHOICE")->SetSelection(k.choice);
                   Click(d, k.button);
               }},
               [&] { got = RunNewSectionSetup(f, "New Waveguide Section"); });
        EXPECT_EQ(got, k.want) << k.choice << " " << k.button;
        EXPECT_EQ(gEeTitles, std::vector<std::string>{"New Waveguide Section"});
    }
}

TEST_F(ElementEdit, NewElementsAskWhatTheirKindNeeds)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    SVDeviceCanvas* c = f->getCanvas();
    const std::string d = kDev + ".cdev";
    // Choice 1 with OK is setup code 3 of the test above. In the command it shows as the last
    // argument, 1.
    auto copyAndAccept = [](wxDialog* dlg) {
        Child<wxRadioBox>(dlg, "IDC_CHOICE")->SetSelection(1);
        Click(dlg, "IDOK");
    };
    // A WG section at position 3, copying the node's parameters: only the
    // section's own dialog follows.
    c->getLayer(c->elementLayer).SetObjListCursors(2, 2);
    // Two answers for three dialogs: the section's own dialog finds the script empty and is
    // cancelled. The section exists by then, so cancelling that dialog does not take it back.
    Script({PickNode("U"), copyAndAccept}, [&] { f->OnFrameCommand(51); });
    {
        const std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind(d + ".newwgsect(3,", 0), 0u) << log[0];
        // The last four characters cover the end of the guide's path and the parameter choice,
        // without fixing the path before them.
        EXPECT_EQ(log[0].substr(log[0].size() - 4), "U,1)") << log[0];
    }
    EXPECT_EQ(gEeTitles, (std::vector<std::string>{"select a waveguide", "New Waveguide Section",
                                                   "Edit Waveguide Section"}));
    // Customise: the solver options first.
    c->getLayer(c->elementLayer).SetObjListCursors(2, 2);
    Script({PickNode("U"), Press("IDC_CUSTOMISE")}, [&] { f->OnFrameCommand(51); });
    // Customise adds one dialog between the setup and the section's own. Its title is left open;
    // the test fixes just its place in the order.
    ASSERT_EQ(gEeTitles.size(), 4u);
    EXPECT_EQ(gEeTitles[3], "Edit Waveguide Section");
    EXPECT_NE(gEeTitles[2], "Edit Waveguide Section");
    TakeLog();
    // An I/O section (at the start, where one may go) opens no dialog.
    c->getLayer(c->elementLayer).SetObjListCursors(0, 0);
    // No answers and no titles expected: the command is sent without a question.
    Script({}, [&] { f->OnFrameCommand(65); });
    EXPECT_TRUE(gEeTitles.empty());
    EXPECT_EQ(TakeLog().size(), 1u);
    // Cancelling the taper's second guide creates nothing.
    const int n = f->getComponent()->nElts();
    // The first guide is picked and the second one cancelled. The command needs both, so it is not
    // sent at all, and the element count shows that no half-made taper remains.
    Script({PickNode("U"), PickNode(nullptr)}, [&] { f->OnFrameCommand(53); });
    EXPECT_EQ(gEeTitles, (std::vector<std::string>{"set the LHS waveguide...", "set the RHS waveguide..."}));
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(f->getComponent()->nElts(), n);

    // A simple joint as the cell joint of a periodic: no argument, then
    // the joint's dialog.
    Do(d + ".newpsect(2)");
    // The new periodic took position 2, and the elements from there on moved up by one. The
    // command that made it is dropped from the log.
    TakeLog();
    Script({}, [&] { Act(f, 2, 61); });
    EXPECT_EQ(TakeLog(), std::vector<std::string>{Elt(2) + ".newsjoint()"});
    EXPECT_EQ(gEeTitles, std::vector<std::string>{"Edit Simple Joint"});
    // Replacing the simple periodic's cell asks first; Cancel keeps it.
    int cellIndex = 0;
    // After the insertions above kSimple is out of date, so the simple periodic is searched for by
    // its class. The loop stops at the first match.
    for (int i = 1; i <= f->getComponent()->nElts() && !cellIndex; ++i)
        if (Element(i)->IsKindOf(&SVsimplePeriodic::cinfo_SVsimplePeriodic)) cellIndex = i;
    ASSERT_TRUE(Element(cellIndex)->IsKindOf(&SVsimplePeriodic::cinfo_SVsimplePeriodic));
    gEeBoxes.clear();
    // The question about replacing the cell is a message box, not a dialog of the hook, so it is
    // answered through gEeAnswer. No title and no command show that the action stopped right
    // there.
    gEeAnswer = wxCANCEL;
    Script({}, [&] { Act(f, cellIndex, 51); });
    EXPECT_EQ(gEeBoxes, std::vector<std::string>{"are you sure you want to replace sub section?"});
    EXPECT_TRUE(gEeTitles.empty());
    EXPECT_TRUE(TakeLog().empty());
    gEeAnswer = wxOK;
}

// ---------------------------------------------------------------- dialogs

TEST_F(ElementEdit, DialogsByExactKind)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    struct Case {
        int element;
        const char* title;
    };
    const Case cases[] = {{1, "Edit Waveguide Section"},     {2, "Edit Simple Joint"},
                          {kIO, "Port List"},                {kTaper, "Edit Taper Section"},
                          {kLens, "Edit WGLens Section"},    {kPlanar, "Planar Section Editor"},
                          {kFsJoint, "Edit Free Space Joint"}, {kSimple, "Edit Simple Periodic Section"}};
    for (const Case& k : cases) {
        // No answers are needed: the title recorded before the dialog is cancelled tells which one
        // was chosen.
        Script({}, [&] { Act(f, k.element, 4); });
        EXPECT_EQ(gEeTitles, std::vector<std::string>{k.title}) << k.element;
    }
    // The resource name is compared as well, because a simple periodic and a periodic must each
    // get a layout of their own. The periodic is inserted at position 1, which is why Element(1)
    // is the one asked for next.
    EXPECT_STREQ(ElementDialogInfo(Element(kSimple)).resource, "IDD_EDSVSIMPLEPERIODIC");
    Do(kDev + ".cdev.newpsect(1)");
    EXPECT_STREQ(ElementDialogInfo(Element(1)).resource, "IDD_EDSVPERIODIC");
    // A taper piece and a dummy joint have no dialog.
    SVTPsection piece;
    SVdummyJoint dummy;
    // Both objects live on the stack and belong to no device, so the path given is just filler.
    // The editor has to refuse them by their kind, with a message and without opening a dialog.
    for (SVelement* e : std::initializer_list<SVelement*>{&piece, &dummy}) {
        gEeBoxes.clear();
        Script({}, [&] { EditElementProperties(e, "x", f, nullptr, f->getComponent()); });
        EXPECT_EQ(gEeBoxes, std::vector<std::string>{"cannot edit this type ..."});
        EXPECT_TRUE(gEeTitles.empty());
    }
    TakeLog();
}

TEST_F(ElementEdit, OkSendsOnlyTheChangedValues)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    int raised = 0;
    // Counts the events raised by the element, to show that OK tells the views about the change.
    // Having at least one is enough; how many are sent is not fixed.
    struct Counter : zrEventListener {
        int* n;
        explicit Counter(int* c) : n(c) {}
        void OnEvent(zrEvent&, int) override { ++*n; }
    } counter(&raised);
    counter.ListenTo(Element(1)->getEventNode(), 0, 1);
    Script({[](wxDialog* d) {
               Type(d, "IDC_LENGTH", "12");
               Click(d, "IDOK");
           }},
           [&] { Act(f, 1, 4); });
    // The dialog has more fields than the length, yet one command is logged: fields left as they
    // were send nothing.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{Elt(1) + ".length=12"});
    EXPECT_DOUBLE_EQ(Element(1)->GetLength(), 12);
    EXPECT_GE(raised, 1);
    // The listener is a local object, while the element lives until the project is closed. It is
    // detached as soon as it has served, so no later event reaches it.
    counter.RemoveAllSources();
    Script({[](wxDialog* d) {
               Type(d, "IDC_LENGTH", "30");
               Click(d, "IDCANCEL");
           }},
           [&] { Act(f, 1, 4); });
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_DOUBLE_EQ(Element(1)->GetLength(), 12);

    // The bend's overlap choice has the four methods.
    Do(kDev + ".cdev.newbend(1,\"U\",1)");
    TakeLog();
    std::vector<std::string> items;
    Script({[&](wxDialog* d) {
               auto* c = Child<zrChoice>(d, "IDC_JOINTMETHOD");
               // An ASSERT here leaves just the answer function, with the dialog still open; the
               // guard in Script would then end it.
               ASSERT_NE(c, nullptr);
               for (unsigned i = 0; i < c->GetCount(); ++i) items.push_back(std::string(c->GetString(i).utf8_str()));
               Click(d, "IDCANCEL");
           }},
           [&] { Act(f, 1, 4); });
    // (A value inherited from the device is offered after them.)
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 4),
              (std::vector<std::string>{"complete", "normal Fresnel", "oblique Fresnel", "special complete"}));
}

TEST_F(ElementEdit, JointAlignmentAndReflectiveLayerButtons)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    // The joint's Edit: the alignment by its command path, the texts
    // rebuilt in the joint's dialog.
    std::string shown;
    // The first answer serves the joint's dialog, the second the alignment dialog that its button
    // opens. The second one runs completely inside Click, so the text read on the following line
    // is already the rebuilt one.
    Script({[&](wxDialog* d) {
                EXPECT_FALSE(Enabled(d, "IDC_HALIGN"));
                EXPECT_TRUE(Enabled(d, "IDC_ALIGN"));
                Click(d, "IDC_ALIGN");
                shown = std::string(Child<wxTextCtrl>(d, "IDC_HALIGN")->GetValue().utf8_str());
                Click(d, "IDCANCEL");
            },
            [](wxDialog* a) {
                Type(a, "IDC_XOFF", "3");
                Click(a, "IDOK");
            }},
           [&] { Act(f, 2, 4); });
    EXPECT_EQ(gEeTitles, (std::vector<std::string>{"Edit Simple Joint", "Alignment"}));
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    // The alignment's own OK sent this command. Cancelling the joint's dialog afterwards does not
    // withdraw it.
    EXPECT_EQ(log[0], Elt(2) + ".jalign.xoff=3");
    EXPECT_NE(shown.find("3"), std::string::npos) << shown;
    // A section's reflective layers open their list editor.
    Script({[&](wxDialog* d) {
                EXPECT_TRUE(Enabled(d, "IDC_EDITLHSRTREGLIST"));
                // The list editor finds no answer left and is cancelled at once, which returns
                // control to this function so that it can close the section's dialog. Both titles
                // are recorded.
                Click(d, "IDC_EDITLHSRTREGLIST");
                Click(d, "IDCANCEL");
            }},
           [&] { Act(f, 1, 4); });
    ASSERT_EQ(gEeTitles.size(), 2u);
    EXPECT_EQ(gEeTitles[0], "Edit Waveguide Section");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ElementEdit, LensAndTaperControlsFollowTheirChoices)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    struct State {
        bool d, d1, d2, etch, fill;
    };
    // Reads all five controls at one moment, so the state on opening and the state after the
    // choice can be compared as a whole.
    auto lens = [](wxDialog* d) {
        return State{Enabled(d, "IDC_D"), Enabled(d, "IDC_D1"), Enabled(d, "IDC_D2"), Enabled(d, "IDC_ETCHDEPTH"),
                     Enabled(d, "IDC_FILLRIX")};
    };
    // U is a slice guide: convex polish/etch enables the etch depth only.
    State opened{}, convex{};
    Script({[&](wxDialog* d) {
               opened = lens(d);
               Choose(d, "IDC_LENSTYPE", 1);
               convex = lens(d);
               Click(d, "IDCANCEL");
           }},
           [&] { Act(f, kLens, 4); });
    EXPECT_TRUE(opened.d && opened.d1 && opened.d2 && !opened.etch && !opened.fill);
    EXPECT_TRUE(!convex.d && !convex.d1 && !convex.d2 && convex.etch && !convex.fill);
    // On a guide of another kind the fill index instead.
    DDialog probe(f, "IDD_EDSVWGLENS", 1);
    // The handler is called directly, on a dialog that is never shown, with false for the guide
    // being a slice guide. No device with another kind of guide has to be built for this case.
    OnLensTypeChanged(&probe, 1, false);
    EXPECT_FALSE(Enabled(&probe, "IDC_ETCHDEPTH"));
    EXPECT_TRUE(Enabled(&probe, "IDC_FILLRIX"));
    EXPECT_FALSE(Enabled(&probe, "IDC_D"));
    // The taper's function buttons only for the interpolation shape.
    bool at0 = false, at1 = true;
    // The two flags start with the values the test rejects, so it fails if this answer never runs.
    // The first joins the three controls with "and", the second with "or": all have to be enabled
    // at first, and none may be enabled after the change.
    Script({[&](wxDialog* d) {
               at0 = Enabled(d, "IDC_ITPFUNCTION") && Enabled(d, "IDC_ITPFUNCPARS") && Enabled(d, "IDC_ITPPLOT");
               Choose(d, "IDC_SHAPETYPE", 1);
               at1 = Enabled(d, "IDC_ITPFUNCTION") || Enabled(d, "IDC_ITPFUNCPARS") || Enabled(d, "IDC_ITPPLOT");
               Click(d, "IDCANCEL");
           }},
           [&] { Act(f, kTaper, 4); });
    EXPECT_TRUE(at0);
    EXPECT_FALSE(at1);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ElementEdit, PortListAndPortEditor)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    auto* io = static_cast<SVioSection*>(Element(kIO));
    std::vector<std::string> lines;
    Script({[&](wxDialog* d) {
               auto* list = Child<wxListBox>(d, "IDC_PORTLIST");
               EXPECT_EQ(list->GetCount(), 0u);
               // Delete without a selection changes nothing.
               Click(d, "IDC_DELETE");
               Click(d, "IDC_ADD");
               for (unsigned i = 0; i < list->GetCount(); ++i) lines.push_back(std::string(list->GetString(i).utf8_str()));
               Click(d, "IDOK");
           }},
           [&] { Act(f, kIO, 4); });
    // The number is right-aligned in two places, the offset takes 8 characters up to "w:" and the
    // width is padded to 7. A port made by Add starts at offset 0 with width 1.
    EXPECT_EQ(lines, std::vector<std::string>{" 1 x:0       w:1      "});
    EXPECT_EQ(io->NPorts(), 1);
    // "Delete port" removes the port of the selected line, also when that
    // port was moved into another one's span.
    io->AddPort(5.0, 1.0);
    ASSERT_EQ(io->NPorts(), 2);
    // Port 1 lies at 0 and becomes 4 wide, which covers port 2 once that is moved to 1. Looking a
    // port up by position 1 could find either of them, so the list must delete by line.
    io->Port(1)->portwidth = 4.0;
    io->Port(2)->portoffset = 1.0;
    Script({[&](wxDialog* d) {
               auto* list = Child<wxListBox>(d, "IDC_PORTLIST");
               list->SetSelection(1);
               Click(d, "IDC_DELETE");
               Click(d, "IDOK");
           }},
           [&] { Act(f, kIO, 4); });
    ASSERT_EQ(io->NPorts(), 1);
    // The list counts from 0, so selection 1 was port 2. The width of 4 proves that the port left
    // is port 1.
    EXPECT_EQ(io->Port(1)->portwidth.GetValue(), 4.0) << "the other port was deleted";
    EXPECT_EQ(PortListEditor::PortLine(12, -2.5, 0.75), "12 x:-2.5    w:0.75   ");
    // The port's editor: the measured values shown only.
    bool tiltRo = false, curvRo = false, posnRo = true;
    std::string title;
    Script({[&](wxDialog* d) {
               title = std::string(d->GetTitle().utf8_str());
               auto* ed = dynamic_cast<zrPropertyEditor*>(d);
               ASSERT_NE(ed, nullptr);
               PropertyEditorPnl* p = ed->GetPanel();
               // The name gives the index of a property in the panel, and GetRow turns that into
               // the grid row whose read-only state is asked for.
               int n = 0;
               ASSERT_TRUE(p->GetPropListIdx("vaxisTilt", n));
               tiltRo = p->GetGrid()->IsReadOnly(p->GetRow(n));
               ASSERT_TRUE(p->GetPropListIdx("hCurv", n));
               curvRo = p->GetGrid()->IsReadOnly(p->GetRow(n));
               ASSERT_TRUE(p->GetPropListIdx("portPosn", n));
               posnRo = p->GetGrid()->IsReadOnly(p->GetRow(n));
               d->EndModal(wxID_CANCEL);
           }},
           [&] { EditIOPortProperties(f, io->Port(1), io); });
    EXPECT_EQ(title, "I/O Port");
    EXPECT_TRUE(tiltRo);
    EXPECT_TRUE(curvRo);
    EXPECT_FALSE(posnRo);
}

// ---------------------------------------------------------------- planar sections

TEST(PlanarPathText, FormsAndLines)
{
    // Declared before the parameters, so it is destroyed after those whose expressions refer to
    // it.
    zrNameSpace ns;
    zrParameter<double> l(2.0), r(1.5), fn, none;
    fn.SetExpression(&ns, ZRString("1+3+5+7+9+11+13+15"));
    // Makes sure the text is long enough to be cut. An expression is cut after 15 characters and
    // "..." is added: "1+3+5+7+9+11+13" is 15 long and is what the result shows. The second
    // expression, of 20 characters, is cut at the same length and ends in a "+".
    ASSERT_EQ(std::string(fn.GetExpression().Chars()).size(), 18u);
    struct Case {
        int form;
        const char* want;
    };
    const Case cases[] = {{0, "CONST(2)"}, {1, "LIN(2,1.5)"}, {2, "FUNC(1+3+5+7+9+11+13...)"},
                          {3, "SFUNC(2,1.5)"}, {4, "ARC(2,1.5)"}, {5, ""}, {-1, ""}};
    // Form numbers outside 0 to 4, on either side, give an empty text and no error.
    for (const Case& k : cases) EXPECT_STREQ(PathFormText(k.form, l, r, fn).Chars(), k.want) << k.form;
    zrParameter<double> twenty;
    twenty.SetExpression(&ns, ZRString("10+20+30+40+50+60+70"));
    ASSERT_EQ(std::string(twenty.GetExpression().Chars()).size(), 20u);
    EXPECT_STREQ(PathFormText(0, twenty, none, none).Chars(), "CONST(10+20+30+40+50+...)");

    SVPath p;
    p.widthtype = 0;
    p.widthL = 2.0;
    p.offsettype = 1;
    p.offsetL = 0.0;
    p.offsetR = 1.5;
    p.etchgrowtype = 0;
    p.ismirrored = false;
    // The width is constant and so shows its left value alone, while the linear offset shows both
    // ends, 0 and 1.5. An etchgrowtype of 0 reads as Etch, 1 as Grow.
    EXPECT_STREQ(SVPlanarSecPanel::DescribePath(p).Chars(),
                 "width: CONST(2) , offset: LIN(0,1.5) , mirrored: no, Etch");
    p.ismirrored = true;
    p.etchgrowtype = 1;
    EXPECT_NE(std::string(SVPlanarSecPanel::DescribePath(p).Chars()).find("mirrored: yes, Grow"), std::string::npos);
}

TEST_F(ElementEdit, PlanarPathListAndVariableGrid)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    auto* ps = static_cast<SVPlanarSection*>(Element(kPlanar));
    const int paths = ps->paths.count();
    ASSERT_GE(paths, 1);
    zrNameSpace* own = ps->LocalNameSpace();
    // Counts the slots that hold a variable, because the size of the name space may include empty
    // ones.
    auto countVars = [own] {
        int n = 0;
        for (int i = 0; i < own->getSize(); ++i) n += own->GetVariable(i) ? 1 : 0;
        return n;
    };
    const int before = countVars();
    std::vector<std::string> first, afterUp, afterPaste;
    int rows = -1;
    bool etchRo[4] = {false, false, false, false};
    Script({[&](wxDialog* d) {
               auto* list = Child<wxListBox>(d, "IDC_DATALIST");
               ASSERT_NE(list, nullptr);
               for (unsigned i = 0; i < list->GetCount(); ++i) first.push_back(std::string(list->GetString(i).utf8_str()));
               // Paste before any Cut or Copy, Up on the first line: nothing.
               Click(d, "IDC_PASTE");
               list->SetSelection(0);
               Click(d, "IDC_UP");
               list->SetSelection(int(list->GetCount()) - 1);
               Click(d, "IDC_DOWN");
               for (unsigned i = 0; i < list->GetCount(); ++i)
                   afterUp.push_back(std::string(list->GetString(i).utf8_str()));
               // Copy then Paste: one more line.
               list->SetSelection(0);
               // The copied line stays and the pasted one is added to it, so the count grows by
               // one, and by one path in the section after Apply.
               Click(d, "IDC_COPY");
               Click(d, "IDC_PASTE");
               for (unsigned i = 0; i < list->GetCount(); ++i)
                   afterPaste.push_back(std::string(list->GetString(i).utf8_str()));
               // No row selected: the table error.
               auto* grid = Child<wxGrid>(d, "ID_BASERIDGEVARGRID");
               ASSERT_NE(grid, nullptr);
               // Taken before any row is added. The new rows start at this index, and the value is
               // later compared with the number of variables, one row for each.
               rows = grid->GetNumberRows();
               grid->ClearSelection();
               Click(d, "IDC_DELVAR");
               // Three more rows become three variables.
               for (int i = 0; i < 3; ++i) Click(d, "IDC_ADDVAR");
               for (int i = 0; i < 3; ++i) {
                   grid->SetCellValue(rows + i, 0, wxString::Format("v%d", i + 1));
                   grid->SetCellValue(rows + i, 1, wxString::Format("%d", i + 1));
               }
               // Apply writes to the section while the dialog stays open. The Cancel at the end of
               // this answer therefore undoes nothing, and the new variables and path are expected
               // to be there afterwards.
               Click(d, "IDC_APPLY");
               // The path editor of an etched path.
               auto* panel = dynamic_cast<SVPlanarSecPanel*>(wxWindow::FindWindowByName("IDC_DATALIST", d)->GetParent());
               ASSERT_NE(panel, nullptr);
               // The editor is created on the first path but not run; it is only asked which rows
               // can be edited. An etched path takes material away, so the rows describing grown
               // material are locked.
               PathPropEditor ed(d, panel->getPaths().path(1), nullptr, own);
               etchRo[0] = !ed.IsRowEditable("Spec");
               etchRo[1] = !ed.IsRowEditable("growThickness");
               etchRo[2] = !ed.IsRowEditable("RIX") && !ed.IsRowEditable("Alpha") && !ed.IsRowEditable("AnisoRIX");
               etchRo[3] = !ed.IsRowEditable("Material") && !ed.IsRowEditable("mx") && !ed.IsRowEditable("my");
               Click(d, "IDCANCEL");
           }},
           [&] { Act(f, kPlanar, 4); });
    ASSERT_EQ(int(first.size()), paths);
    EXPECT_EQ(afterUp, first);
    EXPECT_EQ(afterPaste.size(), first.size() + 1);
    EXPECT_TRUE(AnyBoxHas("You have not selected any rows!"));
    EXPECT_EQ(countVars(), before + 3) << "Apply creates the variables";
    EXPECT_EQ(ps->paths.count(), paths + 1) << "Apply hands over the paths";
    EXPECT_EQ(rows, before);
    for (bool ro : etchRo) EXPECT_TRUE(ro);
    ASSERT_NE(own->FindVariable(ZRString("v1"), false), -1);
    // Fewer rows delete the last variables; swapped names go through.
    Script({[&](wxDialog* d) {
               auto* grid = Child<wxGrid>(d, "ID_BASERIDGEVARGRID");
               // The last three rows are v1, v2 and v3, with the values 1, 2 and 3. Deleting the
               // last removes v3; the row holding 1 is then named v2 and the row holding 2 is
               // named v1. Renaming one after the other would meet a name still in use halfway, so
               // the swap has to be treated as one change.
               const int n = grid->GetNumberRows();
               grid->DeleteRows(n - 1, 1);
               grid->SetCellValue(n - 3, 0, "v2");
               grid->SetCellValue(n - 2, 0, "v1");
               Click(d, "IDOK");
           }},
           [&] { Act(f, kPlanar, 4); });
    EXPECT_EQ(countVars(), before + 2);
    const int v1 = own->FindVariable(ZRString("v1"), false), v2 = own->FindVariable(ZRString("v2"), false);
    ASSERT_NE(v1, -1);
    ASSERT_NE(v2, -1);
    // The values stayed with their rows and the names changed places: v1 now has 2 and v2 has 1.
    EXPECT_STREQ(own->GetVariable(v1)->GetExpression().Chars(), "2");
    EXPECT_STREQ(own->GetVariable(v2)->GetExpression().Chars(), "1");
    EXPECT_EQ(own->FindVariable(ZRString("v3"), false), -1);
    // A name given twice is refused whole: nothing renamed.
    gEeBoxes.clear();
    Script({[&](wxDialog* d) {
               auto* grid = Child<wxGrid>(d, "ID_BASERIDGEVARGRID");
               // The last two rows are now the swapped pair. Giving both the name w must leave
               // both old names in place, since renaming just the first would already be a partial
               // change.
               const int n = grid->GetNumberRows();
               grid->SetCellValue(n - 2, 0, "w");
               grid->SetCellValue(n - 1, 0, "w");
               Click(d, "IDC_APPLY");
               Click(d, "IDCANCEL");
           }},
           [&] { Act(f, kPlanar, 4); });
    EXPECT_NE(own->FindVariable(ZRString("v1"), false), -1);
    EXPECT_NE(own->FindVariable(ZRString("v2"), false), -1);
    EXPECT_EQ(own->FindVariable(ZRString("w"), false), -1);
    EXPECT_FALSE(gEeBoxes.empty());
}

TEST_F(ElementEdit, AnisotropicTensorEditor)
{
    zrNameSpace ns;
    DStensor t;
    t.xx = 3.2;
    t.yy = 3.2;
    auto* nclad = new zrNamedVariable(&ns);
    ASSERT_TRUE(nclad->SetName(ZRString("nclad")));
    nclad->SetExpression(ZRString("1.444"));
    // The third component holds an expression, not a number. The text of the control therefore
    // shows the name nclad and not its value 1.444.
    t.zz.SetExpression(&ns, ZRString("nclad"));
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    zrAnisotropicPopUp pop(f, "RIX", "-", "refractive index", nullptr);
    pop.setProp(&t);
    EXPECT_EQ(std::string(pop.GetValueString().utf8_str()), "3.2, 3.2, nclad");
    std::string title;
    std::vector<std::string> rowNames;
    Script({[&](wxDialog* d) {
               title = std::string(d->GetTitle().utf8_str());
               auto* ed = dynamic_cast<zrPropertyEditor*>(d);
               if (ed)
                   for (int i = 1; i <= ed->GetPanel()->GetNoOfProperties(); ++i)
                       rowNames.push_back(ed->GetPanel()->GetProperty(i)->getName());
               d->EndModal(wxID_OK);
           }},
           [&] { pop.Edit(true); });
    // Title and row names are both built from the name given to the control, RIX, which is joined
    // on without a space.
    EXPECT_EQ(title, "RIXAnisotropic Properties");
    EXPECT_EQ(rowNames, (std::vector<std::string>{"RIXxx", "RIXyy", "RIXzz"}));
}

// ---------------------------------------------------------------- thin films

TEST_F(ElementEdit, ThinFilmStackListsTopFirstAndChangesOnlyOnOk)
{
    BuildDevice();
    auto* j = static_cast<SVfspaceJoint*>(Element(kFsJoint));
    List<wgLayer>& stack = j->Filters(0);
    // The layers are appended straight to the joint's list, so layer 1 has size 1 and layer 3 has
    // size 3. The distinct sizes make the order visible in the list.
    for (int s = 1; s <= 3; ++s) {
        wgLayer l;
        l.size = double(s);
        stack.append(l);
    }
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    TFFEditArgs args{f, j, &stack, ZRString(Elt(kFsJoint).c_str())};
    std::vector<std::string> lines;
    int selected = -2;
    double total0 = 0, total1 = 0;
    Script({[&](wxDialog* d) {
               auto* dlg = dynamic_cast<TFFEditDlg*>(d);
               ASSERT_NE(dlg, nullptr);
               auto* list = Child<wxListBox>(d, "IDC_DATALIST");
               for (unsigned i = 0; i < list->GetCount(); ++i) lines.push_back(std::string(list->GetString(i).utf8_str()));
               selected = list->GetSelection();
               total0 = dlg->getTotal();
               // New on the empty last line: a size-1 layer at the bottom.
               dlg->SetListSelection(unsigned(dlg->OnGetNoOfElts() + 1));
               // New acts on the dialog's own copy, which is why the total is read from the
               // dialog: 1 + 2 + 3 = 6 before and 7 with the new layer of size 1. The joint's
               // stack receives the change through OK.
               Click(d, "IDC_NEW");
               total1 = dlg->getTotal();
               Click(d, "IDOK");
           }},
           [&] { EditTFFLayers("IDC_EDIT_LTFFLAYERS", nullptr, args); });
    // At least three, because the list has an empty line after the layers.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 2), "3 ");
    EXPECT_EQ(lines[1].substr(0, 2), "2 ");
    EXPECT_EQ(lines[2].substr(0, 2), "1 ");
    EXPECT_EQ(selected, 2) << "the bottom line (layer 1) is selected";
    EXPECT_DOUBLE_EQ(total0, 6);
    EXPECT_DOUBLE_EQ(total1, 7);
    ASSERT_EQ(stack.size(), 4);
    // The stack counts from the bottom while the list starts at the top, so a layer added at the
    // end of the list goes to the start of the stack. The sizes are now 1, 1, 2 and 3.
    EXPECT_DOUBLE_EQ(stack[1].size.GetValue(), 1);
    EXPECT_DOUBLE_EQ(stack[2].size.GetValue(), 1);
    EXPECT_DOUBLE_EQ(stack[4].size.GetValue(), 3);
    // A new layer's line: size, index, loss and cfseg in 9-wide fields.
    std::string fresh;
    Script({[&](wxDialog* d) {
               auto* dlg = dynamic_cast<TFFEditDlg*>(d);
               dlg->SetListSelection(1);
               // The dialog numbers its elements from the top, as the list does. The last number
               // is thus the bottom layer, which was made by New in the run before and still has
               // its default values.
               dlg->OnLoadElt(int(dlg->OnGetNoOfElts()));
               ZRString t;
               dlg->OnGetSelectionString(t);
               fresh = t.Chars();
               Click(d, "IDCANCEL");
           }},
           [&] { EditTFFLayers("IDC_EDIT_LTFFLAYERS", nullptr, args); });
    EXPECT_EQ(fresh, "1         1         0         0");
    // A refused OK, then Cancel: the caller's stack as it was.
    Script({[&](wxDialog* d) {
               auto* dlg = dynamic_cast<TFFEditDlg*>(d);
               dlg->SetListSelection(1);
               Click(d, "IDC_NEW");
               // An error pending when OK reads the controls back: the
               // dialog stays open.
               zrerr().set("refused by the layer\n");
               Click(d, "IDOK");
               // Had the dialog closed in spite of the error, the Cancel below would act on one
               // that is no longer modal. The check ends this answer first.
               ASSERT_TRUE(dlg->IsModal()) << "the refused OK keeps the dialog open";
               Click(d, "IDCANCEL");
           }},
           [&] { EXPECT_FALSE(EditTFFLayers("IDC_EDIT_LTFFLAYERS", nullptr, args)); });
    // New had added a fifth layer to the dialog's copy. It goes away with Cancel, and the stack
    // keeps its four.
    EXPECT_EQ(stack.size(), 4);
}

// ---------------------------------------------------------------- screenshots

TEST_F(ElementEdit, ElementDialogsShowTheirControls)
{
    BuildDevice();
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    struct Shot {
        int element;
        const char* file;
    };
    const Shot shots[] = {{kTaper, "dialog_taper.png"}, {kLens, "dialog_lens.png"}, {kPlanar, "dialog_planar.png"},
                          {kFsJoint, "dialog_fsjoint.png"}};
    for (const Shot& s : shots) {
        int colours = 0;
        Script({[&](wxDialog* d) {
                   colours = Grab(d, s.file);
                   Click(d, "IDCANCEL");
               }},
               [&] { Act(f, s.element, 4); });
        // An unpainted or empty window has hardly more than one colour. More than three distinct
        // ones are taken as the sign that the controls were drawn; the saved images are for
        // looking at.
        EXPECT_GT(colours, 3) << s.file;
    }
    EXPECT_TRUE(TakeLog().empty());
}

}  // namespace
