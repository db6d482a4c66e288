// The material and index-profile page of the shape dialog, as the user
// reaches it: "&Properties" on the wire of examples/waveguides/
// si_wire_mwg.prj, the page's controls worked inside the modal dialog, the
// result read from the command log and from the guide.  The profile text
// editor is checked for what it leaves behind when its text does not read
// and for closing with the shape or the dialog it belongs to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rixprofile.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/windows/mwgframe/mwgcanvas.h"
#include "tessolan/windows/mwgframe/mwgeditdlg.h"
#include "tessolan/windows/mwgframe/mwgframe.h"
#include "tessolan/windows/mwgframe/mwgshapepanel.h"
#include "tessolan/windows/rixprofile/rixprofileeditor.h"
#include "tessolan/windows/rixprofile/rixprofilepanels.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "tessolan/windows/rwgframe/wgframe.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "../../window_env.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/dialogs/zrtextedframe.h"
#include "zrcore/project/zrproject.h"

namespace {

namespace fs = std::filesystem;

// Holds the text of message boxes in the order they came up. SetUp empties it, and a test that
// counts the boxes of one step clears it again just before that step.
std::vector<std::string> gRpBoxes;
// Takes the place of the message box: it is handed to the environment below, keeps the text, drops
// caption and style, and answers OK at once, so a box raised inside a modal dialog does not wait
// for a user.
int RpRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gRpBoxes.push_back(std::string(text.utf8_str()));
    return wxOK;
}

// The program's modal dialogs are answered from a queue (see winenv).
winenv::AnswerQueue gRpHook;
// These two are references into gRpHook and must stay below it, since objects at namespace scope
// in one source file are initialised from top to bottom.
std::deque<std::function<void(wxDialog*)>>& gRpAnswers = gRpHook.answers;
int& gRpUnanswered = gRpHook.unanswered;

// Registered while the program's globals are initialised, so it is in place before the tests run.
// Googletest takes ownership of the environment, so this pointer is only for looking at initOk,
// app and log and must not be deleted. It takes the address of gRpHook and the recorder fills
// gRpBoxes, so both are declared above it.
winenv::AppEnvironment* const gRpEnv = static_cast<winenv::AppEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new winenv::AppEnvironment("rixprofile", RpRecordBox, &gRpHook)));

// The path of the guide's node in the command language, whose indices start at 1. Open() reaches
// the same node in C++ by getNodes()[1]->getNodes()[1]; the two have to be changed together.
const char* const kNode = "app.subnodes[1].subnodes[1]";
const std::string kWire = std::string(kNode) + ".shapes[1]";

void RpPump() { winenv::Pump(); }
// Returns the statements logged so far. Tests also call it without using the result, to drop what
// their own preparation logged before the step they want to look at.
std::vector<std::string> RpLog() { return winenv::TakeLog(gRpEnv->log); }

// The button's handler runs inside ProcessEvent, so it has finished when this returns. If the
// button opens a modal dialog, that dialog has also ended by then, which is why its answer must be
// queued before the press. A missing button fails the test, but the ASSERT leaves only this helper
// and the caller goes on.
void RpPress(wxWindow* w, const char* name)
{
    wxWindow* b = w->FindWindow(name);
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

// ChangeValue sends no text event and leaves the control unmodified, so MarkDirty sets the flag
// that real typing would have set. Nothing is parsed here: a text that does not read is accepted
// by the field and comes to light at the press of OK.
void RpType(wxWindow* w, const char* name, const std::string& text)
{
    auto* t = wxDynamicCast(w->FindWindow(name), wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    t->ChangeValue(wxString::FromUTF8(text.c_str()));
    t->MarkDirty();
}

std::string RpText(wxWindow* w, const char* name)
{
    wxWindow* c = w->FindWindow(name);
    if (auto* t = wxDynamicCast(c, wxTextCtrl)) return std::string(t->GetValue().utf8_str());
    return c ? std::string(c->GetLabel().utf8_str()) : "<none>";
}

// A choice (or radio box) set as the user sets it.
void RpChoose(wxWindow* w, const char* name, int k)
{
    // A radio box is tried first because wxRadioBox is not a wxItemContainer, so the cast in the
    // other branch would not find it. Choices and similar lists go through that second branch.
    wxWindow* c = w->FindWindow(name);
    ASSERT_NE(c, nullptr) << name;
    auto* radio = wxDynamicCast(c, wxRadioBox);
    if (radio) {
        radio->SetSelection(k);
    } else {
        auto* items = dynamic_cast<wxItemContainer*>(c);
        ASSERT_NE(items, nullptr) << name;
        items->SetSelection(k);
    }
    // SetSelection sends no event by itself, so the page would not notice the new choice. The
    // event a user's click would cause is built here, with the index in its int, and handled
    // before this returns.
    wxCommandEvent e(radio ? wxEVT_RADIOBOX : wxEVT_CHOICE, c->GetId());
    e.SetInt(k);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

// IsShown tells a window's own flag and does not ask its parents, so a control counts as shown
// even while the page around it is hidden. Tests therefore check the panel and the control
// separately. Null counts as not shown.
bool RpShown(wxWindow* w) { return w && w->IsShown(); }
bool RpShown(wxWindow* w, const char* name) { return RpShown(w->FindWindow(name)); }
// Unlike IsShown, IsEnabled also takes the parents into account: a control in a disabled panel is
// reported as disabled. A missing control counts as disabled too.
bool RpEnabled(wxWindow* w, const char* name)
{
    wxWindow* c = w->FindWindow(name);
    return c && c->IsEnabled();
}

// The logged statements that name the wire.
std::vector<std::string> WireCommands(const std::vector<std::string>& log)
{
    // Keeps the order of the log, which the replay of commands and the check of two statements by
    // position depend on. The closing bracket is part of the searched text, so shapes[1] does not
    // pick up shapes[10].
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.find(kWire) != std::string::npos) out.push_back(l);
    return out;
}

// Looks for the text anywhere in a statement. A caller can give a whole assignment to check its
// value, or only a start such as ".nr22=" to ask whether that component was sent at all, whatever
// the value.
bool Logged(const std::vector<std::string>& log, const std::string& text)
{
    for (const std::string& l : log)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// One statement to a line, used in failure messages so that a failed check shows what was really
// sent.
std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& l : v) s += l + "\n";
    return s;
}

// The real part of the index at (x, y) of the guide prepared at 1.55 um.
double IndexAt(MWGuide& g, double x, double y)
{
    // The guide is prepared again at each call, so edits made since the last sample count. The
    // coordinates are those of the guide, not of the wire: the centre of the wire is (1, 1).
    g.Prepare(1.55, nullptr);
    wgGetRixWorkSp ws;
    g.GetRegionAt(ws.region, x, y, ws);
    // Only the xx component is read, and it is copied out before the work space is given back.
    const double n = ws.region.nr.xx.GetValue();
    g.FreeWorkSpace(ws);
    return n;
}

// The profile in its text form, used to compare a whole profile before and after an edit with one
// string comparison. A profile that cannot be written gives a marker text instead of a profile
// block.
std::string ProfileText(const RixProfile& p)
{
    TextBlock b;
    if (!p.WriteTB(b)) return "<not written>";
    return b.getText() ? b.getText() : "";
}

// A 2 x 2 grid profile 0.4 wide and 0.2 high, its second row as given.
std::string GridText(const char* secondRow)
{
    // The first row given is the lower one and the second the upper one: with "1.7 1.8" the cells
    // read 1.5 and 1.6 at the bottom, 1.7 and 1.8 at the top. Passing "1.7" alone makes a row that
    // is one value short, which the editor test uses as a text that must be refused.
    return std::string("begin <tsln-rix-profile(2.0)> \"t\"\n"
                       "  0 1 // isRadial isUniform\n"
                       "  2 2 0.4 0.2 0 0 1\n"
                       "  1.5 1.6\n  ") +
           secondRow + "\nend\n";
}

// The "material" item of the shape panel's parameter sets chosen, as the
// user chooses it: its page is then the one shown.
void ChooseMaterialSet(MWGShapePanel* panel)
{
    // RpChoose selects an item without asking whether it is enabled, so this is checked here
    // first; otherwise the helper would do what a user could not. As a failed ASSERT only leaves
    // this function, callers still run on after it.
    ASSERT_NE(panel, nullptr);
    auto* r = wxDynamicCast(panel->FindWindow("IDC_PARAMETERSET"), wxRadioBox);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsItemEnabled(MWGShapePanel::SET_MATERIAL)) << "the material set can be chosen";
    RpChoose(panel, "IDC_PARAMETERSET", MWGShapePanel::SET_MATERIAL);
    EXPECT_EQ(panel->GetShownSet(), MWGShapePanel::SET_MATERIAL);
    EXPECT_TRUE(RpShown(panel->GetSetPanel(MWGShapePanel::SET_MATERIAL)));
}

// The frame that the tests share: SetUp prepares the log and the recorders, Open() loads the
// project and returns its window, EditWire() works the modal dialog, and Close() puts the program
// back to having no project. Open() expects to find none open, so a test that opens the project
// more than once calls Close() between.
class ProfilePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If an ASSERT fails here, googletest skips the test's body but still runs TearDown,
        // possibly with manager still null. Close() checks for that.
        ASSERT_TRUE(gRpEnv->initOk);
        // The error state is global and outlives a test, so one left by an earlier test is cleared
        // before this one starts.
        zrerr().reset();
        manager = gRpEnv->app->getProjectManager();
        ASSERT_NE(manager, nullptr);
        std::snprintf(winenv::Commands().Settings().commandLogFile,
                      sizeof winenv::Commands().Settings().commandLogFile, "%s", gRpEnv->log.c_str());
        gRpUnanswered = 0;
        gRpBoxes.clear();
        folder = fs::path(ZR_BINARY_DIR) / "rixprofile_test";
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // Answers left over by a test that failed early hold references to local variables of its
        // finished body. They are dropped before Close() pumps events, so that no dialog coming up
        // then can call them.
        gRpAnswers.clear();
        // This one is static as well, and the function set by the browsing test refers to its loop
        // variable, so it must not outlive the test.
        RixImportPanel::browseSeam = nullptr;
        winenv::Commands().Settings().commandLogFile[0] = 0;
        Close();
    }
public:
    // Public because a case in the shape-deletion test calls it through a ProfilePage reference,
    // and the test's own derived class may not reach a protected member that way.
    void Close()
    {
        // The views are collected before any is undisplayed, because taking a frame down can
        // change wxTopLevelWindows while it is being walked. The pumps afterwards let queued
        // events and postponed deletions run before the project is closed and again before the
        // errors are cleared.
        std::vector<zrNodeView*> views;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<MWGuideFrame*>(w))
                if (f->getNodeView()) views.push_back(f->getNodeView());
        for (zrNodeView* v : views) v->Undisplay();
        RpPump();
        if (manager) manager->ProjectCloseAll();
        RpPump();
        zrerr().reset();
    }

protected:
    // Returns null when there is not exactly one project open afterwards, or when the view or its
    // frame is not found. The log is emptied at the end, so the statements of opening do not
    // appear among those a test checks.
    MWGuideFrame* Open()
    {
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "si_wire_mwg.prj").string();
        winenv::Run("app.openproject(\"" + prj + "\")");
        if (manager->getNodes().size() != 1) return nullptr;
        winenv::Run(std::string(kNode) + ".findorcreateview()");
        RpPump();
        zrProjectNode* node = manager->getNodes()[1]->getNodes()[1];
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
        RpLog();
        return view ? dynamic_cast<MWGuideFrame*>(view->getFrame()) : nullptr;
    }
    // "&Properties" on the wire; answer works the dialog's profile page
    // (the "material" parameter set, chosen as the user chooses it) and ends
    // the dialog itself (Cancel when it does not).
    void EditWire(MWGuideFrame* frame, std::function<void(MWGShapeDlg&, RixProfilePanel&)> answer)
    {
        // The steps are: queue the answer, post the menu command, pump. The dialog runs modally
        // inside RpPump, where the hook calls the answer, so everything has ended when the pump
        // returns. That is why the answers may capture local variables by reference, and why ran
        // is valid to test right after.
        MwgCanvas* canvas = frame->getCanvas();
        bool ran = false;
        gRpAnswers.push_back([&, answer](wxDialog* d) {
            ran = true;
            auto* e = dynamic_cast<MWGShapeDlg*>(d);
            // A dialog of another kind is ended here as well. Without that its modal loop would go
            // on waiting and the test run would hang instead of failing.
            if (!e || !e->getProfilePanel()) {
                ADD_FAILURE() << "not the shape dialog with its profile page";
                d->EndModal(wxID_CANCEL);
                return;
            }
            ChooseMaterialSet(e->getPanel());
            answer(*e, *e->getProfilePanel());
            // Reached also when an ASSERT inside the answer failed, since that only leaves the
            // answer; the dialog is then cancelled rather than left open. If the answer has
            // already ended the dialog, it is no longer modal and must not be ended twice.
            if (e->IsModal()) RpPress(e, "IDCANCEL");
        });
        // The point is the centre of the wire, so the properties command finds the wire and not
        // the cladding around it. The event is queued, not processed directly, so that the dialog
        // opens from the event loop as it does for a user.
        canvas->setMenuPoint(PointT<double>(1, 1));
        canvas->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, MWGID_PROPERTIES));
        RpPump();
        EXPECT_TRUE(ran) << "the shape dialog opened";
        EXPECT_EQ(gRpUnanswered, 0);
    }
    // Replaces a file of the same name. The stream is a temporary that is destroyed at the end of
    // its statement, so the text is written out and the file closed before the path is returned to
    // a reader.
    std::string WriteFile(const char* name, const std::string& text)
    {
        const fs::path p = folder / name;
        std::ofstream(p) << text;
        return p.string();
    }

    zrProjectManager* manager = nullptr;
    fs::path folder;
};

// ---- modes and their sub-panels; the commands of an OK

TEST_F(ProfilePage, EachModeShowsItsPanelsAndOkLogsOnlyWhatChanged)
{
    MWGuideFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    struct Case {
        int mode;
        bool region, increments, grading, import;
    };
    // Mode 0 has the region panel alone, modes 1 and 2 share the increment and grading panels, and
    // the modes from 3 up use the import panel. The walk through all of them ends at mode 0 again,
    // so OK has to compare values: a page that merely noted it had been touched would send
    // statements here.
    const Case cases[] = {{0, true, false, false, false}, {1, false, true, true, false},
                          {2, false, true, true, false},  {3, false, false, false, true},
                          {4, false, false, false, true}, {6, false, false, false, true}};
    EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
        EXPECT_EQ(p.getMode(), 0) << "the wire is opaque";
        EXPECT_EQ(RpText(p.getRegionPanel(), "IDC_RIX"), "3.476");
        for (const Case& c : cases) {
            RpChoose(&p, "IDC_TRANSPARENCYMODE", c.mode);
            EXPECT_EQ(p.getMode(), c.mode);
            EXPECT_EQ(RpShown(p.getRegionPanel()), c.region) << c.mode;
            EXPECT_EQ(RpShown(p.getTranspPanel()), c.increments) << c.mode;
            EXPECT_EQ(RpShown(p.getProfilePanel()), c.grading) << c.mode;
            EXPECT_EQ(RpShown(p.getImportPanel()), c.import) << c.mode;
            if (c.mode == 1 || c.mode == 2) {
                // Modes 1 and 2 use the same panel, so which field counts is told by which is
                // enabled: the index increment in mode 1, the material parameter in mode 2.
                EXPECT_EQ(RpEnabled(p.getTranspPanel(), "IDC_DNR"), c.mode == 1);
                EXPECT_EQ(RpEnabled(p.getTranspPanel(), "IDC_DMX"), c.mode == 2);
            }
        }
        // Back where it started: nothing changed, nothing is sent.
        RpChoose(&p, "IDC_TRANSPARENCYMODE", 0);
        // Each picture at a place of its own: the bare screen keeps what an
        // earlier window showed.
        d.Move(160, 110);
        d.Refresh();
        EXPECT_GT(winenv::GrabFrame(&d, "rixprofile_shapedlg.png", 15, 0.5), 0.2) << "the dialog is painted";
        RpPress(&d, "IDOK");
    });
    EXPECT_TRUE(WireCommands(RpLog()).empty()) << "an OK without a change sends nothing";
    EXPECT_EQ(g->GetShape(1)->transparencymode, 0);
    EXPECT_NEAR(g->GetShape(1)->nr.xx.GetValue(), 3.476, 1e-15);
}

// The grading functions: the lengths each one needs, and only those.
TEST_F(ProfilePage, FunctionsShowTheLengthsTheyNeed)
{
    MWGuideFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    struct Case {
        int kind, function;
        bool sigma, separation;
    };
    // The kind is the number of the function panel: 0 across, 1 upwards, 2 circular. The function
    // numbers are positions in that panel's own list, so they mean different things per kind: 1 is
    // "Lin (LHS)" for kind 0 but "Gauss" for kind 2.
    const Case cases[] = {
        {0, 0, false, false},  // "Flat"
        {0, 1, false, false},  // "Lin (LHS)"
        {0, 4, true, false},   // "Gauss (CTR)"
        {0, 7, true, true},    // "Double Erf. (CTR)"
        {0, 10, false, false}, // "Parbolic (Up)"
        {1, 8, true, true},    // "Double Erf. (TOP)"
        {1, 3, true, false},   // "Gauss (BOT)"
        {2, 0, false, false},  // "Lin"
        {2, 1, true, false},   // "Gauss": the circular kind never has a second length
        {2, 2, false, false},  // "Parabolic"
    };
    EditWire(frame, [&](MWGShapeDlg&, RixProfilePanel& p) {
        RpChoose(&p, "IDC_TRANSPARENCYMODE", 1);
        ProfileshapePanel* grading = p.getProfilePanel();
        for (const Case& c : cases) {
            // The profile type is numbered differently from the kind. Type 0 shows the two panels
            // of kinds 0 and 1 together, type 1 shows the circular panel of kind 2, and type 2 is
            // the diffusion panel, which has no function panel. So kind 2 maps to type 1 here.
            RpChoose(grading, "IDC_PROFILETYPE", c.kind == 2 ? 1 : 0);
            FuncPanel* f = grading->getFuncPanel(c.kind);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(RpShown(f)) << c.kind;
            RpChoose(f, "IDC_PROFILEFUNC", c.function);
            EXPECT_EQ(RpShown(f, "IDC_DFSL"), c.sigma) << c.kind << " " << c.function;
            EXPECT_EQ(RpShown(f, "IDC_DFSLMSG"), c.sigma) << c.kind << " " << c.function;
            EXPECT_EQ(RpShown(f, "IDC_DFSW"), c.separation) << c.kind << " " << c.function;
        }
        EXPECT_EQ(RpText(grading->getFuncPanel(2), "IDC_DIRN"), "R");
        EXPECT_EQ(RpText(grading->getFuncPanel(1), "IDC_DIRN"), "y");
        RpChoose(grading, "IDC_PROFILETYPE", 2);
        EXPECT_TRUE(RpShown(grading->getDiffusionPanel()));
        EXPECT_FALSE(RpShown(grading->getFuncPanel(0)));
        EXPECT_EQ(RpText(grading->getDiffusionPanel(), "IDC_XDIFFUSELABEL"), "x");
    });
    // The answer changes many choices but does not end the dialog, so EditWire cancels it. None of
    // those choices may reach the wire.
    EXPECT_TRUE(WireCommands(RpLog()).empty()) << "Cancel sends nothing";
}

// Graded increments: the index the guide gives at sampled points of the
// wire against each grading's formula (the cladding's index plus the
// increment times the weight), the commands logged, and the same wire again
// when the logged commands are replayed on the project as saved.
TEST_F(ProfilePage, GradedIncrementsGiveTheirFormulasAndTheirCommandsReplay)
{
    // Size of the wire, the increment typed into the page and the index of the cladding. The
    // expected index is nClad + dn * weight: 1.464 where the weight is 1, and 1.444 where it is 0.
    const double W = 0.48, H = 0.22, dn = 0.02, nClad = 1.444;
    // Points in the wire's own coordinates (its centre is at (1, 1)).
    const double xs[] = {-0.23, -0.12, -0.04, 0.0, 0.05, 0.11, 0.2};
    // With the half width 0.24 and the half height 0.11, all sampled points lie inside the wire.
    // They are not placed symmetrically and lie on both sides of the centre, so a grading that
    // runs the wrong way does not pass.
    const double ys[] = {-0.1, -0.02, 0.0, 0.07};
    auto choose = [](wxWindow* w, const char* name, int k) { RpChoose(w, name, k); };
    // One grading: set works the page, weight is the expected factor at a point in the wire's
    // coordinates, and logged lists the endings of the statements it must cause in addition to
    // those common to all cases.
    struct Case {
        const char* what;
        std::function<void(ProfileshapePanel&)> set;
        std::function<double(double, double)> weight;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"Gauss (CTR) across, flat upwards",
         [&](ProfileshapePanel& g) {
             // Weight exp(-(x / 0.1)^2) with nothing depending on y, as the upward function is
             // flat. At x = -0.12 this is exp(-1.44), about 0.237, so the index there is about
             // 1.4487.
             choose(&g, "IDC_PROFILETYPE", 0);
             choose(g.getFuncPanel(0), "IDC_PROFILEFUNC", 4);
             RpType(g.getFuncPanel(0), "IDC_DFSL", "0.1");
             choose(g.getFuncPanel(1), "IDC_PROFILEFUNC", 0);
         },
         [](double x, double) { return std::exp(-std::pow(x / 0.1, 2)); },
         {".hfunctype=4", ".hsigma=0.1", ".vfunctype=0"}},
        {"Double Erf. (CTR) across, Lin (BOT) upwards",
         [&](ProfileshapePanel& g) {
             choose(&g, "IDC_PROFILETYPE", 0);
             choose(g.getFuncPanel(0), "IDC_PROFILEFUNC", 7);
             RpType(g.getFuncPanel(0), "IDC_DFSL", "0.05");
             RpType(g.getFuncPanel(0), "IDC_DFSW", "0.3");
             choose(g.getFuncPanel(1), "IDC_PROFILEFUNC", 1);
         },
         [&](double x, double y) {
             // s is half of the separation typed above, 0.3 / 2 = 0.15, as the two edges lie at
             // equal distances from the centre. The last factor is the upward function: 0.5 - y /
             // H is 1 at the bottom edge, y = -0.11, and 0 at the top edge, y = 0.11.
             const double s = 0.15, sg = 0.05;
             return 0.5 / std::erf(s) * (std::erf((s - x) / sg) + std::erf((s + x) / sg)) * (0.5 - y / H);
         },
         {".hsigma=0.05", ".hseparation=0.3", ".vfunctype=1"}},
        {"circular, linear to the ellipse",
         [&](ProfileshapePanel& g) {
             choose(&g, "IDC_PROFILETYPE", 1);
             choose(g.getFuncPanel(2), "IDC_PROFILEFUNC", 0);
         },
         [&](double x, double y) {
             const double r = std::hypot(x, y);
             // The centre is among the sampled points, and the direction y / r, x / r below would
             // be 0 / 0 there.
             if (r == 0) return 1.0;
             const double a = W / 2, b = H / 2;
             // R is the distance from the centre to the inscribed ellipse in the direction of the
             // point. On the x axis it is a = 0.24, so x = 0.2 gives 1 - 0.2 / 0.24, about 0.17.
             // Towards the corners a point can lie outside the ellipse and the weight is then
             // negative, not cut at 0: at (-0.23, -0.1), r is about 0.251 and R about 0.190, which
             // gives about -0.32 and an expected index below the cladding's.
             const double R = a * b / std::sqrt(a * a * (y / r) * (y / r) + b * b * (x / r) * (x / r));
             return 1 - r / R;
         },
         {".profiletype=1", ".cfunctype=0"}},
        {"diffused from a source at the top",
         [&](ProfileshapePanel& g) {
             choose(&g, "IDC_PROFILETYPE", 2);
             RpType(g.getDiffusionPanel(), "IDC_DFSLH", "0.1");
             RpType(g.getDiffusionPanel(), "IDC_DFSLV", "0.05");
             RpType(g.getDiffusionPanel(), "IDC_DFSW", "0.2");
         },
         [&](double x, double y) {
             // The sideways part: a source of width s centred on the wire, smeared out over the
             // length d at both of its ends.
             const double s = 0.2, d = 0.1, l = 0.05;
             const double u = 0.5 / std::erf(s / 2) * (std::erf((s / 2 - x) / d) + std::erf((s / 2 + x) / d));
             // The depth is counted from the top edge, where the source lies. At y = 0.07 it is
             // 0.11 - 0.07 = 0.04, and the factor exp(-(0.04 / 0.05)^2) is about 0.53.
             return u * std::exp(-std::pow((H / 2 - y) / l, 2));
         },
         {".profiletype=2", ".hdiffuseLen=0.1", ".vdiffuseLen=0.05", ".sourcew=0.2"}},
    };
    for (const Case& c : cases) {
        MWGuideFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        MWGuide* g = frame->getGuide();
        EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
            RpChoose(&p, "IDC_TRANSPARENCYMODE", 1);
            // On changing to increments the field holds the full index of the region, 3.476, so it
            // must be overwritten; left alone, the increment would be that large.
            EXPECT_EQ(RpText(p.getTranspPanel(), "IDC_DNR"), "3.476") << "the increment starts from the region";
            RpType(p.getTranspPanel(), "IDC_DNR", "0.02");
            RpType(p.getTranspPanel(), "IDC_DALPHA", "0");
            c.set(*p.getProfilePanel());
            EXPECT_TRUE(RpEnabled(p.getTranspPanel(), "IDC_DNR"));
            EXPECT_FALSE(RpEnabled(p.getTranspPanel(), "IDC_DMX"));
            if (&c == &cases[0]) {
                // The dialog's own pixels: the screen behind may still show
                // the previous dialog.
                d.Move(330, 170);
                d.Raise();
                EXPECT_GT(winenv::GrabClient(&d, "rixprofile_graded.png", 15, 500, false), 4) << "the dialog is painted";
            }
            RpPress(&d, "IDOK");
            EXPECT_FALSE(d.IsModal());
        });
        const std::vector<std::string> sent = WireCommands(RpLog());
        // The single increment field stands for an isotropic tensor, so one typed value goes out
        // as three statements, one for each diagonal component.
        std::vector<std::string> wanted = {".transparencymode=1", ".nr11=0.02", ".nr22=0.02", ".nr33=0.02"};
        wanted.insert(wanted.end(), c.logged.begin(), c.logged.end());
        for (const std::string& w : wanted) EXPECT_TRUE(Logged(sent, kWire + w)) << c.what << ": " << w << " in\n" << Joined(sent);
        EXPECT_FALSE(Logged(sent, ".alphaCM11=")) << "the loss did not change";
        for (double x : xs)
            for (double y : ys)
                EXPECT_NEAR(IndexAt(*g, 1 + x, 1 + y), nClad + dn * c.weight(x, y), 1e-12)
                    << c.what << " at (" << x << ", " << y << ")";
        // The point is 0.3 from the centre and the half width is 0.24; the next one is 0.2 above
        // it and the half height is 0.11. The increment must end at the wire's edge.
        EXPECT_NEAR(IndexAt(*g, 1.3, 1.0), nClad, 1e-15) << "outside the wire";
        EXPECT_NEAR(IndexAt(*g, 1.0, 1.2), nClad, 1e-15) << "above the wire";

        // The same commands on the project as saved give the same wire.
        std::unique_ptr<MWGShape> edited(g->GetShape(1)->newCopy(nullptr));
        // The edited shape was copied first because the guide goes away with the project. From
        // here until both are assigned again, frame and g point to objects that no longer exist.
        // The project was not saved, so Open() brings back the wire without the edit.
        Close();
        ASSERT_NE(frame = Open(), nullptr);
        g = frame->getGuide();
        EXPECT_EQ(g->GetShape(1)->transparencymode, 0);
        // Run in the order in which they were logged, since whether a member can be set may depend
        // on the mode set before it.
        for (const std::string& cmd : sent) winenv::Run(cmd);
        // mwgProfileCommands gives the statements that are still needed to turn the second shape's
        // profile into the first's, so an empty list means the replay missed nothing.
        EXPECT_TRUE(mwgProfileCommands(*edited, *g->GetShape(1), kWire).empty())
            << c.what << ": differences left:\n"
            << Joined(mwgProfileCommands(*edited, *g->GetShape(1), kWire));
        for (double x : xs)
            EXPECT_NEAR(IndexAt(*g, 1 + x, 1.0), nClad + dn * c.weight(x, 0), 1e-12) << c.what << " replayed";
        Close();
    }
}

// A wire whose increment is anisotropic shows the tensor button in place of
// the two increment fields; the tensor dialog's edit goes out as commands.
TEST_F(ProfilePage, AnisotropicIncrementIsEditedInItsDialog)
{
    MWGuideFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    // nr22 differs from the other two components, so the increment is not isotropic and the page
    // has to open with the tensor button in place of the fields.
    winenv::Run(kWire + ".transparencymode=1");
    winenv::Run(kWire + ".nr11=0.01");
    winenv::Run(kWire + ".nr22=0.02");
    winenv::Run(kWire + ".nr33=0.01");
    // The statements just run name the wire too. Left in the log, the .nr22 among them would break
    // the later check that unchanged components are not sent.
    RpLog();
    bool tensors = false;
    EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
        TranspModePanel* t = p.getTranspPanel();
        EXPECT_EQ(t->getIndexType(), 1);
        EXPECT_TRUE(RpShown(t, "IDC_ANISOTROPIC"));
        EXPECT_EQ(RpText(t, "IDC_ANISOTROPIC"), "anisotropic parms");
        EXPECT_FALSE(RpShown(t, "IDC_DNR"));
        EXPECT_FALSE(RpShown(t, "IDC_DALPHA"));
        // Isotropic and back: the fields and the button trade places.
        RpChoose(t, "IDC_RIXTYPE", 0);
        EXPECT_TRUE(RpShown(t, "IDC_DNR"));
        EXPECT_FALSE(RpShown(t, "IDC_ANISOTROPIC"));
        RpChoose(t, "IDC_RIXTYPE", 1);
        EXPECT_TRUE(RpShown(t, "IDC_ANISOTROPIC"));
        // This answer is for the tensor dialog, which opens on top of the shape dialog. It is
        // queued before the button is pressed because the press returns only when that inner
        // dialog has ended.
        gRpAnswers.push_back([&](wxDialog* a) {
            tensors = true;
            EXPECT_EQ(RpText(a, "IDC_RIX22"), "0.02");
            RpType(a, "IDC_RIX33", "0.03");
            RpType(a, "IDC_ALPHA11", "2");
            RpPress(a, "IDOK");
        });
        RpPress(t, "IDC_ANISOTROPIC");
        RpPress(&d, "IDOK");
    });
    EXPECT_TRUE(tensors) << "the tensor dialog opened";
    const std::vector<std::string> sent = WireCommands(RpLog());
    EXPECT_TRUE(Logged(sent, kWire + ".nr33=0.03")) << Joined(sent);
    EXPECT_TRUE(Logged(sent, kWire + ".alphaCM11=2")) << Joined(sent);
    EXPECT_FALSE(Logged(sent, ".nr22=")) << "unchanged components are not sent";
    EXPECT_EQ(g->GetShape(1)->nr.zz.GetValue(), 0.03);
    EXPECT_EQ(g->GetShape(1)->nr.yy.GetValue(), 0.02);
    EXPECT_EQ(g->GetShape(1)->alphaCM.xx.GetValue(), 2.0);
}

// An increment of the x material parameter goes out as the shape's mx.
TEST_F(ProfilePage, XParameterIncrementIsSentAsTheShapesMx)
{
    MWGuideFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
        // In this mode the increment belongs to the material parameter, so the index components
        // must not appear among the statements, even though the same panel also holds the index
        // field.
        RpChoose(&p, "IDC_TRANSPARENCYMODE", 2);
        EXPECT_EQ(RpText(p.getTranspPanel(), "IDC_DMX"), "0");
        RpType(p.getTranspPanel(), "IDC_DMX", "0.3");
        RpPress(&d, "IDOK");
    });
    const std::vector<std::string> sent = WireCommands(RpLog());
    EXPECT_TRUE(Logged(sent, kWire + ".transparencymode=2")) << Joined(sent);
    EXPECT_TRUE(Logged(sent, kWire + ".mx=0.3")) << Joined(sent);
    EXPECT_FALSE(Logged(sent, ".nr11=")) << "the index is left alone";
    EXPECT_EQ(g->GetShape(1)->mx.GetValue(), 0.3);
    EXPECT_EQ(g->GetShape(1)->transparencymode, 2);
}

// A field of the page that does not read keeps the dialog open, and
// nothing reaches the wire until it reads.
TEST_F(ProfilePage, UnreadableFieldKeepsTheDialogOpenAndSendsNothing)
{
    MWGuideFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
        RpChoose(&p, "IDC_TRANSPARENCYMODE", 1);
        ProfileshapePanel* grading = p.getProfilePanel();
        // Function 4 is the centred Gauss, which needs a length; this brings up the IDC_DFSL field
        // that the loop then fills with an unreadable text.
        RpChoose(grading->getFuncPanel(0), "IDC_PROFILEFUNC", 4);
        struct Field {
            wxWindow* panel;
            const char* name;
        };
        // Each field is put right at the end of its pass, so just one field is unreadable at a
        // time and the single box can be put down to it. The text "0.0x2" begins like a number: it
        // must be refused as a whole and not read as 0.0 up to the x.
        for (const Field f : {Field{p.getTranspPanel(), "IDC_DNR"}, Field{grading->getFuncPanel(0), "IDC_DFSL"}}) {
            gRpBoxes.clear();
            RpType(f.panel, f.name, "0.0x2");
            RpPress(&d, "IDOK");
            EXPECT_TRUE(d.IsModal()) << f.name << ": the dialog stays open";
            EXPECT_EQ(gRpBoxes.size(), 1u) << f.name;
            EXPECT_TRUE(WireCommands(RpLog()).empty()) << f.name;
            RpType(f.panel, f.name, "0.02");
        }
        RpPress(&d, "IDOK");
        EXPECT_FALSE(d.IsModal());
    });
    const std::vector<std::string> sent = WireCommands(RpLog());
    EXPECT_TRUE(Logged(sent, kWire + ".nr11=0.02")) << Joined(sent);
    EXPECT_TRUE(Logged(sent, kWire + ".hsigma=0.02")) << Joined(sent);
    EXPECT_EQ(g->GetShape(1)->transparencymode, 1);
}

// ---- the import source

TEST_F(ProfilePage, ImportModeBackToOpaqueEmptiesTheFileName)
{
    MWGuideFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    const std::string file = WriteFile("grid.txt", GridText("1.7 1.8"));
    // The mode goes first because the file name is published only while the wire is in an import
    // mode. The way back, checked below, needs the opposite order: the name is emptied before the
    // mode leaves.
    winenv::Run(kWire + ".transparencymode=3");
    winenv::Run(kWire + ".importFile=\"" + file + "\"");
    RpPump();
    RpLog();
    EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
        EXPECT_EQ(p.getMode(), 3);
        RixImportPanel* imp = p.getImportPanel();
        EXPECT_EQ(RpText(imp, "IDC_FILENAME"), file);
        EXPECT_EQ(RpText(imp, "IDC_PROFILESOURCE"), "File");
        for (const char* c : {"IDC_FILENAME", "IDC_BROWSE", "IDC_CREATEINPROJECT"}) EXPECT_TRUE(RpEnabled(imp, c)) << c;
        RpChoose(&p, "IDC_TRANSPARENCYMODE", 0);
        RpPress(&d, "IDOK");
    });
    const std::vector<std::string> sent = WireCommands(RpLog());
    ASSERT_EQ(sent.size(), 2u) << Joined(sent);
    EXPECT_EQ(sent[0], kWire + ".importFile=\"\"") << "set while the name is still published";
    EXPECT_EQ(sent[1], kWire + ".transparencymode=0");
    EXPECT_EQ(g->GetShape(1)->transparencymode, 0);
    EXPECT_TRUE(g->GetShape(1)->importFile.Empty());
    // fileimport is 1 for a profile read from a file and 0 for one kept in the project. Emptying
    // the name does not change which of the two is meant.
    EXPECT_EQ(g->GetShape(1)->fileimport, 1);
    EXPECT_TRUE(gRpBoxes.empty()) << gRpBoxes.front();
}

// A file named on the page is read, within the reader's bounds, when the
// guide is next positioned (after OK): a refused file leaves no profile.
TEST_F(ProfilePage, ImportedFileIsReadWithinItsBounds)
{
    struct Case {
        const char* what;
        int mode;
        std::string text;
        const char* message;  // in the error box; null when it loads
        double width;
    };
    // Modes 3 and 4 want a grid, modes 5 and 6 a radial table. The grid over the bound gives only
    // its head, 10000 x 10000, which would mean 100 million values. The radial table runs from
    // radius 0 to 0.3, so its width is twice the last radius, 0.6.
    const Case cases[] = {
        {"a 2 x 2 grid", 3, GridText("1.7 1.8"), nullptr, 0.4},
        {"a grid over the bound", 4, "begin <tsln-rix-profile(2.0)> \"t\"\n  0 1\n  10000 10000 1 1 0 0 1\nend\n",
         "Failed to load file", 0},
        {"a radial table", 5, "begin <tsln-rix-profile(2.0)> \"r\"\n  1 0\n  2 1 0\n  0 1.5\n  0.3 1.45\nend\n", nullptr,
         0.6},
        {"a grid where a radial table is wanted", 6, GridText("1.7 1.8"), "Expected radial profile", 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        MWGuideFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        MWGuide* g = frame->getGuide();
        // Each case has a file name of its own, import1.txt, import2.txt and so on, so that none
        // can pass on what an earlier case left behind.
        const std::string file = WriteFile(("import" + std::to_string(++k) + ".txt").c_str(), c.text);
        gRpBoxes.clear();
        EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
            RpChoose(&p, "IDC_TRANSPARENCYMODE", c.mode);
            RpType(p.getImportPanel(), "IDC_FILENAME", file);
            RpPress(&d, "IDOK");
        });
        RpPump();
        const std::vector<std::string> sent = WireCommands(RpLog());
        EXPECT_TRUE(Logged(sent, kWire + ".importFile=\"" + file + "\"")) << c.what << "\n" << Joined(sent);
        RixProfile* prof = g->GetShape(1)->GetRixProfile();
        if (c.message) {
            ASSERT_FALSE(gRpBoxes.empty()) << c.what;
            EXPECT_NE(gRpBoxes[0].find(c.message), std::string::npos) << c.what << ": " << gRpBoxes[0];
            // Only a file that failed to load must leave the profile unloaded. A grid given where
            // a radial table is wanted is refused for its kind, and nothing is claimed about its
            // loaded flag.
            if (prof && std::string(c.message) == "Failed to load file") {
                EXPECT_FALSE(prof->loaded) << c.what;
            }
        } else {
            EXPECT_TRUE(gRpBoxes.empty()) << c.what << ": " << gRpBoxes.front();
            ASSERT_NE(prof, nullptr) << c.what;
            EXPECT_TRUE(prof->loaded) << c.what;
            EXPECT_DOUBLE_EQ(prof->width, c.width) << c.what;
            double w = 0, h = 0;
            g->GetShape(1)->getSize(w, h);
            EXPECT_DOUBLE_EQ(w, c.width) << c.what << ": the wire takes the profile's size";
        }
        zrerr().reset();
        Close();
    }
}

// Runs once for a grid and once for a radial table: a profile is first read from a file, then
// turned into one kept in the guide, which must keep its kind and receive a name not yet in use.
TEST_F(ProfilePage, ProfileCreatedInTheProjectTakesTheFirstFreeNumber)
{
    struct Case {
        int mode;
        bool radial;
    };
    for (const Case c : {Case{3, false}, Case{5, true}}) {
        MWGuideFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        MWGuide* g = frame->getGuide();
        // Takes the name with number 1, so the new profile has to become number 2. The guide's
        // list holds the object afterwards; the pointer is kept only to check that the same object
        // still bears that name.
        auto* taken = new RixProfile;
        taken->name = "::RixProfile:1";
        taken->SetDefault(false);
        g->getAuxObjects().append(taken);
        // A file profile first, radial where the mode wants one.
        const std::string file =
            c.radial ? WriteFile("radial.txt", "begin <tsln-rix-profile(2.0)> \"r\"\n  1 0\n  2 1 0\n  0 1.5\n  0.3 1.45\nend\n")
                     : WriteFile("grid.txt", GridText("1.7 1.8"));
        winenv::Run(kWire + ".transparencymode=" + std::to_string(c.mode));
        winenv::Run(kWire + ".importFile=\"" + file + "\"");
        RpPump();
        RpLog();
        EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
            RixImportPanel* imp = p.getImportPanel();
            RpPress(imp, "IDC_CREATEINPROJECT");
            EXPECT_EQ(RpText(imp, "IDC_FILENAME"), "::RixProfile:2");
            EXPECT_EQ(RpText(imp, "IDC_PROFILESOURCE"), "Project");
            for (const char* n : {"IDC_FILENAME", "IDC_BROWSE", "IDC_CREATEINPROJECT"})
                EXPECT_FALSE(RpEnabled(imp, n)) << n;
            RpPress(&d, "IDOK");
        });
        const std::vector<std::string> sent = WireCommands(RpLog());
        EXPECT_TRUE(Logged(sent, kWire + ".importFile=\"::RixProfile:2\"")) << Joined(sent);
        EXPECT_TRUE(Logged(sent, kWire + ".fileimport=0")) << Joined(sent);
        RixProfile* made = g->FindRixProfile("::RixProfile:2");
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->loaded);
        EXPECT_EQ(made->isRadial, c.radial) << c.mode;
        EXPECT_EQ(g->FindRixProfile("::RixProfile:1"), taken);
        // The new profile can be found by name before this, but the wire's own pointer to it is
        // checked only after the guide has been prepared, which is when names are resolved to
        // profiles.
        g->Prepare(true, 0);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(g->GetShape(1)->GetRixProfile(), made) << "the wire is linked to the new profile";
        Close();
    }
}

TEST_F(ProfilePage, FileBrowsedInTheProjectFolderIsStoredByItsBareName)
{
    MWGuideFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    const std::string file = WriteFile("grid.txt", GridText("1.7 1.8"));
    winenv::Run(kWire + ".transparencymode=4");
    winenv::Run(kWire + ".importFile=\"" + file + "\"");
    RpPump();
    RpLog();
    // Files below this folder are stored relative to it, with forward slashes also in a subfolder:
    // profiles/g2.txt. The test's own file lies elsewhere and keeps its full path.
    const fs::path projectDir = fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides";
    struct Case {
        std::string chosen, stored;
    };
    const Case cases[] = {{(projectDir / "graded.txt").string(), "graded.txt"},
                          {(projectDir / "profiles" / "g2.txt").string(), "profiles/g2.txt"},
                          {"", file}};  // the selector cancelled: the name stays
    for (const Case& c : cases) {
        // Replaces the file selector, which would otherwise wait for a user. It refers to the
        // loop's case, which is still there when the browse button is pressed, since EditWire
        // returns only after the dialog has ended. Each dialog is cancelled, so each case starts
        // from the same stored name.
        RixImportPanel::browseSeam = [&] { return wxString::FromUTF8(c.chosen.c_str()); };
        EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
            RpPress(p.getImportPanel(), "IDC_BROWSE");
            EXPECT_EQ(RpText(p.getImportPanel(), "IDC_FILENAME"), c.stored) << c.chosen;
            RpPress(&d, "IDCANCEL");
        });
    }
    EXPECT_TRUE(WireCommands(RpLog()).empty()) << "Cancel sends nothing";
    EXPECT_EQ(std::string(g->GetShape(1)->importFile.Chars()), file);
}

// ---- the profile text editor

std::vector<RixProfileEditor*> EditorFrames()
{
    // Looks at the windows themselves, as a second check beside RixProfileEditor::OpenEditors(). A
    // closed frame stays in wxTopLevelWindows until idle time deletes it, so frames already
    // scheduled for destruction are left out.
    std::vector<RixProfileEditor*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* e = dynamic_cast<RixProfileEditor*>(w))
            if (!wxTheApp->IsScheduledForDestruction(e)) out.push_back(e);
    return out;
}

// Replaces the whole text and sends the Apply command as the menu would. Apply is handled before
// this returns, so the caller can look at the profile and at the message boxes right away.
void ApplyText(RixProfileEditor& e, const std::string& text)
{
    TextEdCtrl* ctl = e.GetTextCtrl();
    ASSERT_NE(ctl, nullptr);
    ctl->ChangeValue(wxString::FromUTF8(text.c_str()));
    ctl->MarkDirty();
    e.GetEventHandler()->ProcessEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, wxID_APPLY));
}

TEST_F(ProfilePage, EditorGoesWithTheDialogThatOpenedIt)
{
    MWGuideFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    const std::string file = WriteFile("grid.txt", GridText("1.7 1.8"));
    struct Case {
        const char* button;  // the page's button that opens the editor
        int mode;
        bool ok;
    };
    // All cases run in one open project, and those that end with OK change the wire. The next case
    // then starts in the mode left behind, which does not matter because each chooses its own mode
    // first. Modes 1 and 2 open the editor from the grading panel, modes 3 and 4 from the import
    // panel.
    for (const Case c : {Case{"IDC_EDITARRAY", 1, true}, Case{"IDC_EDITARRAY", 2, false}, Case{"IDC_EDIT", 3, true},
                         Case{"IDC_EDIT", 4, false}}) {
        EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
            RpChoose(&p, "IDC_TRANSPARENCYMODE", c.mode);
            wxWindow* holder = c.mode <= 2 ? static_cast<wxWindow*>(p.getProfilePanel()) : p.getImportPanel();
            if (c.mode > 2) RpType(holder, "IDC_FILENAME", file);
            RpPress(holder, c.button);
            ASSERT_EQ(RixProfileEditor::OpenEditors().size(), 1u) << c.button;
            RixProfileEditor* e = RixProfileEditor::OpenEditors()[0];
            EXPECT_EQ(std::string(e->GetTitle().utf8_str()), "Edit Rix shape profile");
            // The dialog edits a copy of the shape, and the editor points to that copy. The copy
            // goes with the dialog on OK as well as on Cancel, so the editor must not stay open
            // after either.
            EXPECT_NE(e->getShape(), g->GetShape(1)) << "bound to the dialog's copy";
            RpPump();
            // Unapplied text when the dialog goes: it has nowhere to go.
            e->GetTextCtrl()->ChangeValue("begin <tsln-rix-profile(2.0)> \"x\"\nend\n");
            e->GetTextCtrl()->MarkDirty();
            RpPress(&d, c.ok ? "IDOK" : "IDCANCEL");
        });
        RpPump();
        RpPump();
        EXPECT_TRUE(RixProfileEditor::OpenEditors().empty()) << c.button << " " << c.mode;
        EXPECT_TRUE(EditorFrames().empty()) << "the frame is closed";
        // The editor held text that was not applied. Closing with its dialog, it must not stop to
        // ask about that.
        EXPECT_TRUE(gRpBoxes.empty()) << gRpBoxes.front();
        RpLog();
    }
}

TEST_F(ProfilePage, EditorOfAGuideShapeLetsGoWhenTheShapeGoes)
{
    // closes tells whether the editor must end. It has to follow the shape it was opened for and
    // not the position in the list: inserting an ellipse in front moves the wire from place 1 to
    // place 2, and the editor must still be on the wire.
    struct Case {
        const char* what;
        std::function<void(ProfilePage&)> act;
        bool closes;
    };
    const Case cases[] = {
        {"the wire deleted", [](ProfilePage&) { winenv::Run(std::string(kNode) + ".deleteshape(1)"); }, true},
        {"the cladding deleted", [](ProfilePage&) { winenv::Run(std::string(kNode) + ".deleteshape(2)"); }, false},
        {"a shape inserted in front", [](ProfilePage&) { winenv::Run(std::string(kNode) + ".insertshape(1,ellipse,0.3,0.3)"); },
         false},
        {"the project closed", [](ProfilePage& t) { t.Close(); }, true},
    };
    for (const Case& c : cases) {
        MWGuideFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        MWGuide* g = frame->getGuide();
        MWGShape* wire = g->GetShape(1);
        RixProfile* p = g->NewRixProfile(*wire);
        p->SetDefault(false);
        // Set directly on the shape, as no logged command is wanted here; the editor is also
        // created by hand, without a dialog around it.
        wire->transparencymode = 3;
        auto* e = new RixProfileEditor(frame, "Edit Rix shape profile", g, wire, nullptr);
        RpPump();
        EXPECT_FALSE(std::string(e->GetTextCtrl()->GetValue().utf8_str()).empty()) << "the profile's text is shown";
        // Marked as edited, so that the cases also show that pending text does not keep the editor
        // open when its shape goes.
        e->GetTextCtrl()->MarkDirty();
        c.act(*this);
        RpPump();
        EXPECT_EQ(RixProfileEditor::OpenEditors().empty(), c.closes) << c.what;
        EXPECT_EQ(EditorFrames().empty(), c.closes) << c.what;
        // e may be used only in this branch: where the editor was to close, its frame can already
        // have been deleted. An editor that stayed is detached here so that it is gone before the
        // next case.
        if (!c.closes) {
            EXPECT_EQ(e->getShape(), wire) << c.what;
            e->Detach();
            RpPump();
        }
        EXPECT_TRUE(EditorFrames().empty());
        Close();
    }
}

TEST_F(ProfilePage, ATextThatDoesNotReadLeavesTheProfileAsItWas)
{
    MWGuideFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    MWGuide* g = frame->getGuide();
    auto* profile = new RixProfile;
    profile->name = "::RixProfile:1";
    profile->SetDefault(false);
    g->getAuxObjects().append(profile);
    winenv::Run(kWire + ".transparencymode=3");
    winenv::Run(kWire + ".importFile=\"::RixProfile:1\"");
    winenv::Run(kWire + ".fileimport=0");
    // Links the wire to the profile named by the commands above. The editor must show and change
    // this very object, so the link is checked before the dialog is opened.
    g->Prepare(true, 0);
    ASSERT_EQ(g->GetShape(1)->GetRixProfile(), profile);
    RpLog();
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // in the error box; null when the text reads
    };
    // The text that reads must stay last, since it changes the profile. The refused ones before it
    // are each compared with the text taken at the start.
    const Case cases[] = {
        {"a short second row", GridText("1.7"), "Missing data in row"},
        {"no block at all", "1 2 3\n", ""},
        {"a grid over the bound", "begin <tsln-rix-profile(2.0)> \"t\"\n  0 1\n  9000 2 0.4 0.2 0 0 1\nend\n", "did not read"},
        {"a radial table with no point", "begin <tsln-rix-profile(2.0)> \"t\"\n  1 0\n  0 1 0\nend\n", "did not read"},
        {"a whole grid", GridText("1.7 1.8"), nullptr},
    };
    EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel& p) {
        EXPECT_EQ(RpText(p.getImportPanel(), "IDC_PROFILESOURCE"), "Project");
        RpPress(p.getImportPanel(), "IDC_EDIT");
        ASSERT_EQ(RixProfileEditor::OpenEditors().size(), 1u);
        RixProfileEditor* e = RixProfileEditor::OpenEditors()[0];
        RpPump();
        const std::string original = ProfileText(*profile);
        EXPECT_EQ(std::string(e->GetTextCtrl()->GetValue().utf8_str()), original) << "the project profile is shown";
        for (const Case& c : cases) {
            gRpBoxes.clear();
            ApplyText(*e, c.text);
            // The error of a refused text is cleared here so that it cannot spoil the next Apply.
            zrerr().reset();
            if (c.message) {
                EXPECT_EQ(ProfileText(*profile), original) << c.what;
                EXPECT_TRUE(profile->loaded) << c.what;
                ASSERT_EQ(gRpBoxes.size(), 1u) << c.what;
                EXPECT_NE(gRpBoxes[0].find(c.message), std::string::npos) << c.what << ": " << gRpBoxes[0];
                EXPECT_EQ(std::string(e->GetTextCtrl()->GetValue().utf8_str()), c.text) << "the editor keeps its text";
            } else {
                EXPECT_TRUE(gRpBoxes.empty()) << gRpBoxes.front();
                // The dialog is still open at this point: Apply writes to the project's own
                // profile at once and does not wait for the dialog's OK.
                EXPECT_EQ(profile->width, 0.4);
                EXPECT_EQ(profile->height, 0.2);
                EXPECT_EQ(std::string(profile->name.Chars()), "::RixProfile:1") << "named as the shape names it";
                // The grid's origin is its lower left corner and each cell is 0.4 / 2 = 0.2 wide
                // and 0.2 / 2 = 0.1 high. So (0.3, 0.15) lies in the second column of the second
                // row, 1.8, and (0.1, 0.05) in the first column of the first row, 1.5.
                EXPECT_EQ(profile->GetRixAt(0.3, 0.15)[0], 1.8) << "the upper right cell";
                EXPECT_EQ(profile->GetRixAt(0.1, 0.05)[0], 1.5) << "the lower left cell";
                double w = 0, h = 0;
                e->getShape()->getSize(w, h);
                EXPECT_EQ(w, 0.4) << "the shape takes the profile's size";
                EXPECT_EQ(h, 0.2);
            }
        }
        RpPress(&d, "IDCANCEL");
    });
    RpPump();
    EXPECT_TRUE(EditorFrames().empty());
    // An OK that changes nothing leaves the wire on the project's profile
    // (the dialog's copy of the wire holds no project profile of its own).
    EditWire(frame, [&](MWGShapeDlg& d, RixProfilePanel&) { RpPress(&d, "IDOK"); });
    EXPECT_TRUE(WireCommands(RpLog()).empty());
    EXPECT_EQ(g->GetShape(1)->GetRixProfile(), profile);
}

// The shape waveguide editor edits the shape shown in a buffer of its own:
// a profile editor opened on that buffer closes when the waveguide editor
// replaces it (another shape shown, also with the material page hidden, so
// that no page of the material set is loaded) or destroys it (OK, Cancel),
// and stays while the buffer stands.
void RpSelectLine(wxWindow* w, int line)
{
    auto* l = wxDynamicCast(w->FindWindow("IDC_DATALIST"), wxListBox);
    ASSERT_NE(l, nullptr);
    l->SetSelection(line);
    wxCommandEvent e(wxEVT_LISTBOX, l->GetId());
    e.SetInt(line);
    e.SetEventObject(l);
    l->GetEventHandler()->ProcessEvent(e);
}

TEST_F(ProfilePage, EditorOfTheWaveguideEditorsBufferGoesWithTheBuffer)
{
    // ends tells whether the act itself closes the dialog; if not, the answer has to cancel it.
    // The mode is 1 only after OK, because that is the choice made on the page.
    struct Case {
        const char* what;
        std::function<void(MWGEditDlg&)> act;
        bool ends;  // the act ends the dialog
        int mode;   // the wire's transparency mode afterwards
    };
    const Case cases[] = {
        {"the cladding shown", [](MWGEditDlg& d) { RpSelectLine(&d, 1); }, false, 0},
        {"the cladding shown from the hints set",
         [](MWGEditDlg& d) {
             RpChoose(d.getShapePanel(), "IDC_PARAMETERSET", MWGShapePanel::SET_HINTS);
             EXPECT_EQ(RixProfileEditor::OpenEditors().size(), 1u) << "another set shown: the buffer stands";
             RpSelectLine(&d, 1);
         },
         false, 0},
        {"OK", [](MWGEditDlg& d) { RpPress(&d, "IDOK"); }, true, 1},
        {"Cancel", [](MWGEditDlg& d) { RpPress(&d, "IDCANCEL"); }, true, 0},
    };
    for (const Case& c : cases) {
        MWGuideFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        MWGuide* g = frame->getGuide();
        bool ran = false;
        gRpAnswers.push_back([&](wxDialog* dlg) {
            ran = true;
            auto* d = dynamic_cast<MWGEditDlg*>(dlg);
            if (!d) {
                ADD_FAILURE() << "not the shape waveguide editor";
                dlg->EndModal(wxID_CANCEL);
                return;
            }
            RpSelectLine(d, 0);
            ChooseMaterialSet(d->getShapePanel());
            auto* p = dynamic_cast<RixProfilePanel*>(d->getShapePanel()->GetSetPanel(MWGShapePanel::SET_MATERIAL));
            ASSERT_NE(p, nullptr) << "the material page of the editor";
            EXPECT_EQ(RpText(p->getRegionPanel(), "IDC_RIX"), "3.476") << "the wire is shown";
            RpChoose(p, "IDC_TRANSPARENCYMODE", 1);
            RpPress(p->getProfilePanel(), "IDC_EDITARRAY");
            ASSERT_EQ(RixProfileEditor::OpenEditors().size(), 1u) << c.what;
            RixProfileEditor* e = RixProfileEditor::OpenEditors()[0];
            // Three shapes stand for the wire here: the one in the guide, the one in the dialog's
            // own guide, and the buffer behind the page. The editor belongs to the buffer, the
            // shortest lived of them.
            EXPECT_NE(e->getShape(), d->getEditGuide().GetShape(1)) << "bound to the buffer, not the list";
            EXPECT_NE(e->getShape(), g->GetShape(1)) << "nor the guide";
            RpPump();
            c.act(*d);
            if (!c.ends) {
                // The list of open editors must be empty as soon as the buffer is replaced, before
                // any event is handled, since the old shape is gone by then. The frame itself may
                // take until the pump to disappear.
                EXPECT_TRUE(RixProfileEditor::OpenEditors().empty()) << c.what;
                RpPump();
                EXPECT_TRUE(EditorFrames().empty()) << c.what << ": the frame is closed";
                RpPress(d, "IDCANCEL");
            }
        });
        winenv::PostMenu(frame, WGID_EDITWG);
        RpPump();
        EXPECT_TRUE(ran) << c.what << ": the editor opened";
        EXPECT_EQ(gRpUnanswered, 0);
        RpPump();
        EXPECT_TRUE(RixProfileEditor::OpenEditors().empty()) << c.what;
        EXPECT_TRUE(EditorFrames().empty()) << c.what << ": the frame is closed";
        EXPECT_TRUE(gRpBoxes.empty()) << gRpBoxes.front();
        EXPECT_EQ(g->GetShape(1)->transparencymode, c.mode) << c.what << ": the page's edit reaches the guide by OK only";
        Close();
    }
}

}  // namespace
