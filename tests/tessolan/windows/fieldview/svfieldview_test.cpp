// Field and index maps of the device window, as a user reaches them: the
// view dialogs answered on screen, the frame commands read back from the
// command record, the plots checked against the slab mode of guide U
// (examples/waveguides/u_slab3.prj: a symmetric slab, core 0.22 um of
// index 3.476 in 1.444, effective index 2.847782243446 at 1.55 um), the
// movie, the field data file, the cross-section canvas and the output
// coefficient vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsmovie.h"
#include "tessolan/windows/devicewindow/svcrosssection.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/fieldview/svfieldplot.h"
#include "tessolan/windows/fieldview/svfieldviewdlg.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "../../window_env.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/uiczvobject.h"

namespace {

namespace fs = std::filesystem;

// Texts of the message boxes raised since SetUp last emptied the list, oldest first.
std::vector<std::string> gFvBoxes;

// Stands in for the message box: the text is kept and echoed to stderr, and wxOK comes back at
// once, so a box cannot hold up a test that has nobody to press its button.
int FvRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gFvBoxes.push_back(std::string(text.utf8_str()));
    std::fprintf(stderr, "message box: %s\n", gFvBoxes.back().c_str());
    return wxOK;
}

::testing::Environment* const gFvEnvBase = ::testing::AddGlobalTestEnvironment(new winenv::AppEnvironment(
    "fieldview", FvRecordBox, nullptr,
    [] {
        svRegisterDeviceFrames();
        SVDeviceCanvas::ShowMenus() = false;
    },
    [] { zrTask::StopWorkerThreads(); }));
// The cast back to the derived type holds because the object registered above was created as an
// AppEnvironment; googletest returns the pointer it was given and deletes the object itself.
// Within one source file globals are initialised from top to bottom, so this line must stay below
// gFvEnvBase.
winenv::AppEnvironment* const gFvEnv = static_cast<winenv::AppEnvironment*>(gFvEnvBase);

using winenv::Commands;
using winenv::PostMenu;
void FvPump() { winenv::Pump(); }
std::vector<std::string> TakeLog() { return winenv::TakeLog(gFvEnv->log); }

bool Logged(const std::vector<std::string>& log, const std::string& line)
{
    for (const std::string& l : log)
        if (l == line) return true;
    return false;
}

void FvRun(const std::string& text) { winenv::Run(text); }

// The error a command leaves (and resets).
std::string FvFails(const std::string& text)
{
    // Cleared first so that an error left by an earlier command is not taken for this one's. The
    // text is copied before the second reset, and an empty string means that the command left no
    // error.
    zrerr().reset();
    Commands().Execute(text.c_str());
    std::string e = zrerr() ? zrerr().chars() : "";
    zrerr().reset();
    return e;
}

// ---- modal dialogs answered while they are on screen

wxDialog* ModalDialog()
{
    // Walks the toolkit's list of top-level windows and takes the first dialog found in a modal
    // loop. Null is the normal answer between dialogs, and Answerer::Notify relies on it.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog))
            if (d->IsModal()) return d;
    return nullptr;
}

void Click(wxWindow* button)
{
    // A missing button is passed over without a failure: the dialog then stays open until the
    // Answerer ends it. ProcessEvent runs the handler at once, so its effects are there when Click
    // returns.
    if (!button) return;
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

// The first window below w (or w) named name that is of type T.
template <class T>
T* Find(wxWindow* w, const char* name)
{
    // Depth first, a window before its children. A window with the right name but another type
    // does not end the search, and this matters: in the output vectors dialog "IDC_DATALIST" names
    // both a list box and the radio box for the direction, and T decides which one is found. Null
    // when nothing fits.
    if (!w) return nullptr;
    if (w->GetName() == name)
        if (T* t = dynamic_cast<T*>(w)) return t;
    for (wxWindow* c : w->GetChildren())
        if (T* t = Find<T>(c, name)) return t;
    return nullptr;
}

void ChooseRadio(wxWindow* d, const char* name, int n)
{
    // SetSelection changes the button without sending an event, so the event a user's click would
    // cause is built and processed by hand. Without it the dialog would not react to the new
    // choice. A failed ASSERT leaves just this helper; the calling answer function goes on.
    auto* r = Find<wxRadioBox>(d, name);
    ASSERT_NE(r, nullptr) << name;
    r->SetSelection(n);
    wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
    e.SetEventObject(r);
    e.SetInt(n);
    r->GetEventHandler()->ProcessEvent(e);
}

void ChooseChoice(wxWindow* d, const char* name, int n)
{
    // Unlike ChooseRadio this sends no event, so it suits choices that the dialog reads when OK is
    // pressed. The cast gives null both for a missing window and for one of another type.
    auto* c = dynamic_cast<zrChoice*>(d->FindWindow(name));
    ASSERT_NE(c, nullptr) << name;
    c->SetSelection(n);
}

std::vector<std::string> ListLines(wxWindow* w)
{
    // An empty result stands for a missing list box as well as for an empty one, so the callers
    // check the number of lines before they index them.
    std::vector<std::string> out;
    auto* lb = Find<wxListBox>(w, "IDC_DATALIST");
    if (!lb) return out;
    for (unsigned i = 0; i < lb->GetCount(); ++i) out.push_back(std::string(lb->GetString(i).utf8_str()));
    return out;
}

// Answers the modal dialogs opened from now on, one function each, in
// order; a dialog nothing answers is ended after 10 s.
class Answerer : public wxTimer {
public:
    // Has to be called before the command or menu item that opens the dialog, because the modal
    // loop does not return until the dialog is answered. Timer events still arrive inside that
    // loop, and this is what lets Notify act there. The timer runs every 20 ms, and queuing an
    // answer restarts the count towards the time limit.
    void Queue(std::function<void(wxDialog*)> f)
    {
        answers.push_back(std::move(f));
        ticks = 0;
        if (!IsRunning()) Start(20);
    }
    void Notify() override
    {
        wxDialog* d = ModalDialog();
        // Answered dialogs are marked: the next may reuse the address.
        if (d && d->GetClientData() != this && !answers.empty()) {
            // The dialog is marked and its answer taken off the queue before the answer runs. If f
            // lets events through, for instance while a screenshot is taken, a nested Notify then
            // finds the mark and does not use up the next answer on the same dialog. f is a copy,
            // because erase destroys the stored function.
            d->SetClientData(this);
            auto f = answers.front();
            answers.erase(answers.begin());
            ticks = 0;
            f(d);
            return;
        }
        // Counts ticks while a dialog is up that gets no new answer, either because the queue is
        // empty or because its answer did not close it. At 20 ms a tick, passing 500 takes about
        // 10 s. Ending the dialog lets the test run on to its checks and fail there instead of
        // hanging.
        if (d && ++ticks > 500) {
            d->EndModal(-77);
            ticks = 0;
        }
        // With answers still queued the timer keeps running, since their dialogs may be yet to
        // come. An answer whose dialog never opens would therefore go to the next dialog of
        // whatever kind, so tests call Reset where one may be left over.
        if (!d && answers.empty()) Stop();
    }
    void Reset()
    {
        Stop();
        answers.clear();
    }
    std::vector<std::function<void(wxDialog*)>> answers;
    int ticks = 0;
};
// Made once the toolkit runs (a timer needs it) and kept to the end.
Answerer& Answers()
{
    // Held by a pointer that is never deleted, so no timer destructor runs at program exit, when
    // the toolkit may already be gone.
    static Answerer* a = new Answerer;
    return *a;
}

// Takes the position in the canvas's own coordinates (z along the device, lat across it) and
// converts it to pixels. QueueEvent takes ownership of the events, hence new without delete. The
// pump at the end means that the canvas has handled them when the function returns.
void PostMouse(uiCanvas* canvas, wxEventType type, double z, double lat)
{
    const wxPoint p = canvas->ToDev(z, lat);
    auto* e = new wxMouseEvent(type);
    e->m_x = p.x;
    e->m_y = p.y;
    e->m_leftDown = type == wxEVT_LEFT_DOWN;
    e->SetEventObject(canvas);
    canvas->GetEventHandler()->QueueEvent(e);
    // A press is followed by its release at the same pixel, so the canvas sees a finished click
    // and not the start of a drag.
    if (type == wxEVT_LEFT_DOWN) {
        auto* up = new wxMouseEvent(wxEVT_LEFT_UP);
        up->m_x = p.x;
        up->m_y = p.y;
        up->SetEventObject(canvas);
        canvas->GetEventHandler()->QueueEvent(up);
    }
    FvPump();
}

// The canvas drawn into memory and saved under the build folder; its
// number of distinct colours.
int CanvasShot(uiCanvas* canvas, const std::string& file) { return winenv::PaintCanvas(canvas, file, 200); }

// A window on screen grabbed until painted; the share of non-black pixels.
double WindowShot(wxWindow* w, const std::string& file)
{
    // What gets grabbed is the screen, so the window is moved to a fixed place and brought to the
    // front first; another window lying over it would end up in the picture.
    w->Move(140, 110);
    w->Raise();
    w->Refresh();
    return winenv::GrabFrame(w, file, 15, 0.9, 300);
}

// ---- the slab mode of guide U

constexpr double kLambda = 1.55, kNeff = 2.847782243446, kCore = 3.476, kClad = 1.444, kD = 0.22;

// Kappa is the wavenumber across the core and Gamma the decay rate in the cladding, both per um.
// Both roots are real because the effective index lies between the two material indices. With the
// constants above they are about 8.08 and 9.95.
double Kappa() { return 2 * M_PI / kLambda * std::sqrt(kCore * kCore - kNeff * kNeff); }
double Gamma() { return 2 * M_PI / kLambda * std::sqrt(kNeff * kNeff - kClad * kClad); }

// |E|^2 of the TE0 slab mode relative to the centre, t from the centre.
double SlabIntensity(double t)
{
    // The field is a cosine in the core and an exponential outside, and the mode is even, so the
    // distance from the centre is enough. The branches meet at the edge: at a = 0.11, Kappa * a is
    // about 0.889 and its squared cosine 0.3974, while the exponential there is 1.
    const double a = std::fabs(t);
    if (a <= kD / 2) return std::pow(std::cos(Kappa() * a), 2);
    return std::pow(std::cos(Kappa() * kD / 2), 2) * std::exp(-2 * Gamma() * (a - kD / 2));
}

// Zero crossings (linearly placed) of v over z.
std::vector<double> Crossings(const std::vector<double>& z, const std::vector<double>& v)
{
    // Zero counts as positive, so a sample that is exactly zero between a negative and a positive
    // one gives one crossing, not two. The values on either side differ in sign, so the divisor
    // cannot be zero. Going from -1 at z = 0 to 3 at z = 0.4 places the crossing at 0.4 * (-1) /
    // (-4) = 0.1.
    std::vector<double> out;
    for (size_t k = 1; k < v.size(); ++k)
        if ((v[k - 1] < 0) != (v[k] < 0)) out.push_back(z[k - 1] + (z[k] - z[k - 1]) * v[k - 1] / (v[k - 1] - v[k]));
    return out;
}

double MeanSpacing(const std::vector<double>& c)
{
    // Dividing the whole span by the number of gaps leaves just the placing errors of the first
    // and last crossing, spread over all gaps. Fewer than two crossings have no spacing and give
    // 0.
    return c.size() < 2 ? 0 : (c.back() - c.front()) / double(c.size() - 1);
}

const std::string kPrj = "app.subnodes[1]";
// Command paths count from 1. The device node that SetUp adds becomes subnode 2 of the project, so
// this path, and the same indices in Node(), depend on u_slab3.prj bringing exactly one node of
// its own.
const std::string kDev = "app.subnodes[1].subnodes[2]";

class FieldView : public ::testing::Test {
protected:
    // Builds the same start for each test: view settings at their defaults, the command record
    // switched on, the example project open and an empty device node at 1.55 um. The view settings
    // outlive a frame, so without the two assignments a test would inherit the component or
    // contour count of the one before.
    void SetUp() override
    {
        ASSERT_TRUE(gFvEnv->initOk);
        zrerr().reset();
        svFieldView() = SVFieldViewSettings();
        svRixView() = SVRixViewSettings();
        manager = gFvEnv->app->getProjectManager();
        ASSERT_NE(manager, nullptr);
        // The setting is a fixed character array, so the path is copied with a bound. TearDown
        // puts a zero in its first character, which empties the name again.
        std::snprintf(Commands().Settings().commandLogFile, sizeof Commands().Settings().commandLogFile, "%s",
                      gFvEnv->log.c_str());
        gFvBoxes.clear();
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "u_slab3.prj").string();
        FvRun("app.openproject(\"" + prj + "\")");
        // The paths above address project 1. A project left open by an earlier test would shift
        // the numbering, so the test stops here in that case.
        ASSERT_EQ(manager->getNodes().size(), 1);
        FvRun(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        FvRun(kDev + ".lambda = 1.55");
    }
    // Googletest runs this even when SetUp stopped at a failed ASSERT, which is why manager is
    // tested before use. Frames are taken down before the project whose nodes they show, and
    // events are pumped after each of the two steps so that deferred window deletions are carried
    // out.
    void TearDown() override
    {
        Answers().Reset();
        Commands().Settings().commandLogFile[0] = 0;
        // The views are collected first and closed in a second loop, because closing one can take
        // its frame out of the window list that is being walked.
        std::vector<zrNodeView*> views;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<wgObjectFrame*>(w))
                if (f->getNodeView()) views.push_back(f->getNodeView());
        for (zrNodeView* v : views) v->Undisplay();
        FvPump();
        zrTask::StopWorkerThreads();
        if (manager) manager->ProjectCloseAll();
        FvPump();
        zrerr().reset();
    }
    std::string Elt(int i) { return kDev + ".cdev.eltlist[" + std::to_string(i) + "]"; }
    // D1: one straight section of guide U, 10 um, the left input mode 1.
    void BuildD1()
    {
        FvRun(kDev + ".cdev.newwgsect(1,\"U\",1)");
        FvRun(Elt(1) + ".length = 10");
    }
    // Two sections of U, 5 um each, with a simple joint between them.
    void BuildD2()
    {
        FvRun(kDev + ".cdev.newwgsect(1,\"U\",1)");
        FvRun(Elt(1) + ".length = 5");
        FvRun(kDev + ".cdev.newsjoint(2)");
        FvRun(kDev + ".cdev.newwgsect(3,\"U\",1)");
        FvRun(Elt(3) + ".length = 5");
    }
    // Needs the project open and the node added, as SetUp leaves them. These lists count from 1
    // too, so the indices match those in kDev.
    SVDeviceNode* Node() { return dynamic_cast<SVDeviceNode*>(manager->getNodes()[1]->getNodes()[2]); }
    // Opens the device window and fills frameName and nodeName, from which the tests build their
    // commands. It therefore has to come before ViewField or any other use of those names. Null
    // means that there is no view or that its frame is of another class. Build the device first,
    // as the tests do, so that the window opens on a finished device.
    SVDeviceFrame* Open()
    {
        FvRun(kDev + ".findorcreateview()");
        FvPump();
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(Node());
        if (!view) return nullptr;
        auto* f = dynamic_cast<SVDeviceFrame*>(view->getFrame());
        if (f) {
            frameName = std::string(GetCmdName(f).Chars());
            // Two toggles cancel out, so the frame is back in the plane it started with, the plan
            // view. Tests that want the side view toggle once more.
            FvRun(frameName + ".toggleplanside");
            FvRun(frameName + ".toggleplanside");
            frameName = std::string(GetCmdName(f).Chars());
            nodeName = std::string(GetCmdName(Node()).Chars());
            f->SetSize(900, 420);
            FvPump();
        }
        // The commands recorded while opening are thrown away, so that a test finds in the log
        // what its own actions caused.
        TakeLog();
        return f;
    }
    // "viewzfield" with the start values but for the given ones.
    std::string ViewField(int nz, int cpt, int frames = 0, int plotType = 1, int part = 0)
    {
        // After the three leading values come the contour count (20), 255, the steps along z, the
        // component, the field part, the map scheme (2) and the number of movie frames.
        // ViewField(200, 6) gives ".viewzfield(1,0,1,20,255,200,6,0,2,0)". Component 0 is the real
        // part of Ex and 6 the intensity; plot type 1 is a colour map and 0 draws contours.
        return frameName + ".viewzfield(1,0," + std::to_string(plotType) + ",20,255," + std::to_string(nz) + "," +
               std::to_string(cpt) + "," + std::to_string(part) + ",2," + std::to_string(frames) + ")";
    }

    zrProjectManager* manager = nullptr;
    std::string frameName, nodeName;
};

// ---------------------------------------------------------------- dialogs

TEST_F(FieldView, DialogsSendTheirStartValues)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // Both flags start as the opposite of what is expected, so the test also fails if the dialog
    // never opened and the lambda never ran.
    bool framesEnabled = true, depthEnabled = false;
    Answers().Queue([&](wxDialog* d) {
        framesEnabled = d->FindWindow("IDC_NFRAMES")->IsEnabled();
        depthEnabled = d->FindWindow("IDC_DEPTHPOS")->IsEnabled();
        Click(d->FindWindow("IDOK"));
    });
    PostMenu(frame, SVID_FIELDVIEW);
    std::vector<std::string> log = TakeLog();
    // The values a user gets by pressing OK at once: component 6 (the intensity), zero steps along
    // z and no movie frames.
    EXPECT_TRUE(Logged(log, frameName + ".viewzfield(1,0,1,20,255,0,6,0,2,0)")) << (log.empty() ? "" : log[0]);
    EXPECT_FALSE(framesEnabled) << "the intensity has no movie";
    EXPECT_TRUE(depthEnabled) << "\"at pos:\" is the start value";
    EXPECT_EQ(frame->viewState, 1);
    EXPECT_FALSE(frame->GetFieldGraph()->IsOutOfDate());

    Answers().Queue([&](wxDialog* d) { Click(d->FindWindow("IDOK")); });
    PostMenu(frame, SVID_RIXVIEW);
    log = TakeLog();
    // Here the values after 255 are nx, ny, the steps along z, the index component and the map
    // scheme.
    EXPECT_TRUE(Logged(log, frameName + ".viewzrix(0,0,1,20,255,100,100,0,1,2)")) << (log.empty() ? "" : log[0]);
    EXPECT_EQ(frame->viewState, 3);

    // The layout's form: no ny field, ny 1 sent.
    bool nyShown = true;
    std::string args;
    {
        // Although 100 is passed for both nx and ny, this form has to send 1 for ny. The arguments
        // are copied out inside the block because the dialog is gone after it.
        ViewRIXDlg dlg(frame, 100, 100, 2, true);
        Answers().Queue([&](wxDialog* d) {
            nyShown = d->FindWindow("IDC_NY")->IsShown() || d->FindWindow("IDC_NYLABEL")->IsShown();
            Click(d->FindWindow("IDOK"));
        });
        EXPECT_EQ(dlg.DoExecute(), 1);
        args = dlg.Arguments();
    }
    EXPECT_FALSE(nyShown);
    EXPECT_EQ(args, "0,0,1,20,255,100,1,0,1,2");
}

// Each row breaks one argument, many by a single step past the limit: component 7 after 6, 201
// frames after 200, 2001 points after 2000. After every refusal the settings, the plotted profiles
// and the view state must be what they were.
TEST_F(FieldView, RefusalsLeaveSettingsAndPlotsAsTheyWere)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    FvRun(ViewField(200, 6));
    SVfieldGraph* fg = frame->GetFieldGraph();
    const int profiles = fg->Profiles().size();
    // Without a real plot to start from, the comparisons below would hold for an empty one and
    // prove nothing.
    ASSERT_GT(profiles, 0);
    const CheckSum sum = fg->Evaluator().GetCheckSum();
    const std::string file = (fs::path(ZR_BINARY_DIR) / "fieldview_refused.txt").string();
    // A file left by an earlier run would make the last check fail for the wrong reason.
    fs::remove(file);
    struct Row {
        std::string command, error;
    } rows[] = {
        {frameName + ".viewzfield(1,0,1,20,255,200,7,0,2,0)", "wrong field cpt\n"},
        {frameName + ".viewzfield(1,0,1,20,255,200,-1,0,2,0)", "wrong field cpt\n"},
        {frameName + ".viewzfield(1,0,1,20,255,200,0,3,2,0)", "wrong field part\n"},
        {frameName + ".viewzfield(1,0,1,20,255,200,0,-1,2,0)", "wrong field part\n"},
        {frameName + ".viewzfield(1,0,1,20,255,200,0,0,14,0)", "wrong mapscheme\n"},
        {frameName + ".viewzfield(1,0,1,0,255,200,0,0,2,0)", "wrong ncontours\n"},
        {frameName + ".viewzfield(1,0,1,20,255,100001,0,0,2,0)", "wrong nzsteps: at most 100000\n"},
        {frameName + ".viewzfield(1,0,1,20,255,200,0,0,2,201)", "wrong nframes: at most 200\n"},
        {frameName + ".viewzrix(0,0,1,20,255,100,100,0,7,2)", "wrong rix cpt\n"},
        {frameName + ".viewzrix(0,0,1,20,255,100,100,0,0,2)", "wrong rix cpt\n"},
        {frameName + ".viewzrix(0,0,1,20,255,100,100,0,1,14)", "wrong mapscheme\n"},
        {frameName + ".viewzrix(0,0,1,20,255,2001,100,0,1,2)", "wrong nx: 1 to 2000\n"},
        {frameName + ".viewzrix(0,0,1,20,255,100,0,0,1,2)", "wrong ny: 1 to 2000\n"},
        {frameName + ".viewzrix(0,0,1,-3,255,100,100,0,1,2)", "wrong ncontours\n"},
        {frameName + ".viewzrix(0,0,1,20,255,100,100,100001,1,2)", "wrong nzsteps: at most 100000\n"},
        {frameName + ".exportdata(\"" + file + "\",\"%s\")", "export format must hold one number conversion\n"},
        {frameName + ".exportdata(\"" + file + "\",\"%g %g\")", "export format must hold one number conversion\n"},
        {frameName + ".exportdata(\"" + file + "\",\"%n\")", "export format must hold one number conversion\n"},
        {frameName + ".exportdata(\"" + file + "\",\"%999999f\")", "export format must hold one number conversion\n"},
    };
    for (const Row& r : rows) {
        // The settings are copied before the command and read through references after it, so the
        // comparison sees any change the refused command made.
        const SVFieldViewSettings f0 = svFieldView();
        const SVRixViewSettings r0 = svRixView();
        EXPECT_EQ(FvFails(r.command), r.error) << r.command;
        const SVFieldViewSettings& f1 = svFieldView();
        const SVRixViewSettings& r1 = svRixView();
        EXPECT_TRUE(f1.fieldComponent == f0.fieldComponent && f1.fieldPart == f0.fieldPart &&
                    f1.mapScheme == f0.mapScheme && f1.nContours == f0.nContours && f1.nFrames == f0.nFrames)
            << r.command;
        EXPECT_TRUE(r1.rixComponent == r0.rixComponent && r1.nContours == r0.nContours && r1.nz == r0.nz) << r.command;
        EXPECT_EQ(fg->Profiles().size(), profiles) << r.command;
        EXPECT_TRUE(fg->Evaluator().GetCheckSum() == sum) << r.command;
        // State 1 is the field view. A refused index command that had already switched the window
        // would show 3 here.
        EXPECT_EQ(frame->viewState, 1) << r.command;
    }
    EXPECT_FALSE(fs::exists(file)) << "a refused format writes no file";
}

// ---------------------------------------------------------------- physics

TEST_F(FieldView, FieldMapsFollowTheSlabMode)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // Re Ex along z at the guide's centre, plan view.
    FvRun(ViewField(2000, 0));
    SVfieldGraph* fg = frame->GetFieldGraph();
    ASSERT_EQ(fg->Profiles().size(), 1);
    const PlotDataElt& p = fg->Profiles()[1];
    ASSERT_TRUE(p.field2.alloced()) << "a component keeps its imaginary part for the phases";
    // The arrays start at 0, so the upper bound equals the number of steps: 2000 steps over 10 um
    // make 2001 samples 0.005 um apart. Half the upper bound of the cross axis is the middle of
    // the guide.
    const int n = p.zaxis.get_ubd(), mid = p.xaxis.get_ubd() / 2;
    EXPECT_EQ(n, 2000);
    EXPECT_NEAR(p.zaxis[n], 10.0, 1e-5);
    std::vector<double> z, re, shifted;
    for (int k = 0; k <= n; ++k) {
        z.push_back(p.zaxis[k]);
        re.push_back(p.field1[k][mid]);
        shifted.push_back(svProfileValue(p, k, mid, 1.0 / 3));
    }
    const std::vector<double> c = Crossings(z, re);
    // The real part changes sign twice per guide wavelength, about every 0.272 um, which gives 36
    // or 37 crossings over 10 um. The lower bound makes sure that the mean rests on many of them.
    ASSERT_GE(c.size(), 30u);
    EXPECT_NEAR(MeanSpacing(c), kLambda / (2 * kNeff), 1e-4);
    EXPECT_NEAR(kLambda / (2 * kNeff), 0.27214159, 1e-8);
    // At a third of the period the pattern has moved on by a third of the
    // guide wavelength.
    const std::vector<double> cs = Crossings(z, shifted);
    ASSERT_GE(cs.size(), 30u);
    // The remainder is taken over half a guide wavelength (0.2721), so it does not matter which
    // crossing of one row is paired with which of the other. Ten whole guide wavelengths are added
    // because fmod keeps the sign of its argument. A third of a wavelength is 0.1814; a pattern
    // moving the other way would leave 0.0907, so the direction is tested as well.
    double shift = std::fmod(cs[2] - c[2] + 10 * kLambda / kNeff, kLambda / (2 * kNeff));
    EXPECT_NEAR(shift, std::fmod(kLambda / (3 * kNeff), kLambda / (2 * kNeff)), 2e-4);

    // The intensity is constant along z.
    FvRun(ViewField(2000, 6));
    ASSERT_EQ(fg->Profiles().size(), 1);
    const PlotDataElt& q = fg->Profiles()[1];
    EXPECT_FALSE(q.field2.alloced());
    double worst = 0;
    for (int t = 0; t <= q.xaxis.get_ubd(); ++t) {
        // Each lateral sample is compared with its own value at z = 0, so the shape across the
        // guide does not enter. Samples that start at zero are skipped, as no relative change can
        // be formed for them.
        const double v0 = q.field1[0][t];
        for (int k = 1; k <= q.zaxis.get_ubd(); ++k)
            if (v0 != 0) worst = std::max(worst, std::fabs(q.field1[k][t] - v0) / std::fabs(v0));
    }
    // Profiles are kept as floats: equal to their last bit or two.
    EXPECT_LT(worst, 2.5e-7);

    // Side view: the cross profile of Ex near z = 5 is the slab mode.
    FvRun(frameName + ".toggleplanside");
    FvRun(ViewField(2000, 0));
    fg = frame->GetFieldGraph();
    ASSERT_EQ(fg->plane, 2);
    ASSERT_EQ(fg->Profiles().size(), 1);
    const PlotDataElt& s = fg->Profiles()[1];
    // Finds the lateral sample nearest to x = 0. It has to lie practically on the axis, because
    // its value is used below as the peak that normalises the whole profile.
    int centre = 0;
    for (int t = 0; t <= s.xaxis.get_ubd(); ++t)
        if (std::fabs(s.xaxis[t]) < std::fabs(s.xaxis[centre])) centre = t;
    ASSERT_LT(std::fabs(s.xaxis[centre]), 1e-5);
    // The row near z = 5 where the real part is largest.
    int k5 = s.zaxis.get_ubd() / 2;
    // The real part oscillates along z, and dividing by a value near one of its zeros would
    // magnify rounding. Sixty rows are 0.3 um, more than the 0.272 um between neighbouring crests
    // of its magnitude, so a strong row is within reach of the middle.
    for (int k = k5 - 60; k <= k5 + 60; ++k)
        if (std::fabs(s.field1[k][centre]) > std::fabs(s.field1[k5][centre])) k5 = k;
    EXPECT_NEAR(s.zaxis[k5], 5.0, 0.3);
    const double e0 = s.field1[k5][centre];
    ASSERT_NE(e0, 0);
    double err = 0;
    for (int t = 0; t <= s.xaxis.get_ubd(); ++t) {
        // The ratio is one of amplitudes, so it is squared before it is compared with the
        // intensity. This also removes the sign, and a row at a negative crest serves as well as
        // one at a positive crest.
        const double r = s.field1[k5][t] / e0;
        err = std::max(err, std::fabs(r * r - SlabIntensity(s.xaxis[t])));
    }
    EXPECT_LT(err, 1e-3);
    EXPECT_NEAR(SlabIntensity(kD / 2), 0.397373, 1e-6);
    // From the sample next to the core edge, inside, to the edge itself.
    int e = centre;
    while (e < s.xaxis.get_ubd() && s.xaxis[e + 1] < kD / 2) ++e;
    // The last sample inside the core seldom falls on the edge itself. Its measured intensity is
    // scaled by the ratio of the mode's values at the edge and at t0, so the grid spacing does not
    // use up the tolerance. With t0 exactly on the edge that ratio is 1.
    const double t0 = s.xaxis[e], r0 = s.field1[k5][e] / e0;
    ASSERT_LE(t0, kD / 2);
    const double edge = r0 * r0 * SlabIntensity(kD / 2) / SlabIntensity(t0);
    EXPECT_NEAR(edge, 0.397373, 1e-3);
}

// The colour range of a map: an intensity or amplitude map starts at zero
// (the slab's plan view is even across x and along z, so its own minimum
// is its maximum); a signed component is centred on zero with the largest
// magnitude as its limit.
TEST_F(FieldView, ColourRangeOfAKnownField)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    struct Case {
        int cpt, part;
        bool signedMap;
    } cases[] = {{6, 0, false}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("component " + std::to_string(c.cpt));
        FvRun(ViewField(400, c.cpt, 0, 1, c.part));
        SVfieldGraph* fg = frame->GetFieldGraph();
        ASSERT_GT(fg->Profiles().size(), 0);
        double largest = 0, smallest = 1e300;
        for (int i = 1; i <= fg->Profiles().size(); ++i) {
            const PlotDataElt& p = fg->Profiles()[i];
            for (int k = 0; k <= p.zaxis.get_ubd(); ++k)
                for (int t = 0; t <= p.xaxis.get_ubd(); ++t) {
                    // The magnitude combines real and imaginary part, which is the largest value
                    // the sample reaches over a full period. A limit taken from the real part
                    // alone would depend on the phase shown. An intensity has no second array, so
                    // its imaginary part counts as 0.
                    const double re = p.field1[k][t], im = p.field2.alloced() ? p.field2[k][t] : 0;
                    largest = std::max(largest, std::hypot(re, im));
                    smallest = std::min(smallest, std::hypot(re, im));
                }
        }
        ASSERT_GT(largest, 0);
        EXPECT_NEAR(fg->vmax, largest, 1e-5 * largest);
        EXPECT_NEAR(fg->vmin, c.signedMap ? -largest : 0.0, 1e-5 * largest);
        if (!c.signedMap) {
            EXPECT_GT(smallest, 0.99 * largest) << "the plan view of the slab is even";
        }
    }
}

TEST_F(FieldView, IndexMapShowsCoreAndCladding)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // The side view cuts across the slab and so passes through cladding as well as core; both
    // indices have to turn up as the limits of the map.
    FvRun(frameName + ".toggleplanside");
    FvRun(frameName + ".viewzrix(1,0,1,20,255,20,200,0,1,2)");
    SVrixGraph* rg = frame->GetRixGraph();
    ASSERT_GT(rg->Profiles().size(), 0);
    EXPECT_NEAR(rg->vmax, kCore, 1e-5);
    EXPECT_NEAR(rg->vmin, kClad, 1e-5);
    // The list counts from 1, so its size is the index of the last profile.
    const PlotDataElt& last = rg->Profiles()[rg->Profiles().size()];
    EXPECT_NEAR(last.zaxis[last.zaxis.get_ubd()], 10.0, 1e-5) << "the map reaches the device's end";
}

// ---------------------------------------------------------------- movie

TEST_F(FieldView, MovieOfOnePeriod)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    FvRun(ViewField(200, 0, 3));
    SVfieldGraph* fg = frame->GetFieldGraph();
    MovieContainer& main = frame->getMainMovie();
    MovieContainer& cross = frame->getCrossSectionMovie();
    EXPECT_EQ(main.FrameCount(), 3);
    EXPECT_EQ(cross.FrameCount(), 3);
    // Three frames divide the period at phases 0, 1/3 and 2/3. A frame at phase 1 would repeat the
    // first one and make the loop stutter.
    EXPECT_NEAR(fg->phase, 2.0 / 3, 1e-12) << "the last frame shows phase 2/3";
    EXPECT_TRUE(main.IsRunning());
    EXPECT_TRUE(cross.IsRunning());
    EXPECT_EQ(main.GetInterval(), 50);
    EXPECT_EQ(cross.GetInterval(), 50);
    EXPECT_EQ(svFieldView().fieldComponent, SV_CPT_EX | SV_CPT_REAL);
    // The frames differ: the field moves.
    const wxImage a = main.getFrame(1)->ConvertToImage(), b = main.getFrame(2)->ConvertToImage();
    long differ = 0;
    // Three bytes, red, green and blue, for each pixel. Both frames come from the same canvas at
    // the same size, so one index serves for both.
    for (long i = 0; i < long(a.GetWidth()) * a.GetHeight() * 3; ++i)
        if (a.GetData()[i] != b.GetData()[i]) ++differ;
    EXPECT_GT(differ, 100);

    const fs::path dir = fs::path(ZR_BINARY_DIR) / "fieldview_movie";
    // Starting from an empty folder, the files found below must come from this export, and a
    // fourth frame from an older run cannot be mistaken for a new one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    FvRun(frameName + ".exportmovie(\"" + (dir / "movieframe").string() + "\",0)");
    for (int k = 1; k <= 3; ++k) {
        const fs::path f = dir / ("movieframe" + std::to_string(k) + ".bmp");
        ASSERT_TRUE(fs::exists(f)) << f;
        // Checks the first two bytes for "BM", the mark of a BMP file, so that a file which merely
        // has the right extension does not pass. This needs python3 on the path.
        const std::string cmd =
            "python3 -c \"import sys; sys.exit(0 if open(sys.argv[1],'rb').read(2)==b'BM' else 1)\" \"" + f.string() +
            "\"";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << f;
    }
    EXPECT_FALSE(fs::exists(dir / "movieframe4.bmp"));
    // A new view stops both movies.
    FvRun(frameName + ".viewzrix(0,0,1,20,255,100,100,0,1,2)");
    EXPECT_FALSE(main.IsRunning());
    EXPECT_FALSE(cross.IsRunning());
    // A movie of frames that would need more than 512 MB is refused.
    frame->SetSize(1200, 900);
    FvPump();
    const wxSize m = frame->getMainCanvas()->GetClientSize(), x = frame->getCrossSectionCanvas()->GetClientSize();
    // Four bytes a pixel, 200 frames, both canvases. The limit of 536870912 bytes is passed once
    // the two canvases together have more than 671088 pixels. The ASSERT makes sure that the
    // window really grew that large, since a small screen could prevent it.
    const double bytes = 4.0 * 200 * (double(m.x) * m.y + double(x.x) * x.y);
    ASSERT_GT(bytes, 512.0 * 1048576) << m.x << " x " << m.y;
    EXPECT_EQ(FvFails(ViewField(200, 0, 200)), "the movie's frames would need more than 512 MB\n");
    // The three frames are those of the earlier movie: the size is checked before the old frames
    // are given up.
    EXPECT_EQ(main.FrameCount(), 3) << "nothing was allocated";
}

// ---------------------------------------------------------------- file

std::vector<std::string> FileLines(const std::string& f)
{
    // A file that is missing gives an empty vector. A blank line at the end of the file is
    // returned as an empty string, which the line count in the next test includes.
    std::vector<std::string> out;
    std::ifstream in(f);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST_F(FieldView, FieldFileSections)
{
    BuildD2();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    const std::string file = (fs::path(ZR_BINARY_DIR) / "fieldview_data.txt").string();
    fs::remove(file);
    EXPECT_EQ(FvFails(frameName + ".exportdata(\"" + file + "\",\"%g\")"), "no field profile available!\n");
    EXPECT_FALSE(fs::exists(file));

    FvRun(ViewField(200, 6));
    SVfieldGraph* fg = frame->GetFieldGraph();
    ASSERT_EQ(fg->Profiles().size(), 2) << "one profile per section";
    // Upper bounds, so each profile has one row more than these numbers say. The file's header
    // gives the sum n1 + n2, while the matrix has n1 + 1 plus n2 + 1 rows. If both were 100, the
    // header would say 200 and the file have 7 + 101 + 101 + 1 = 210 lines.
    const int n1 = fg->Profiles()[1].zaxis.get_ubd(), n2 = fg->Profiles()[2].zaxis.get_ubd();
    const int V = fg->Profiles()[1].xaxis.get_ubd();
    FvRun(frameName + ".exportdata(\"" + file + "\",\"%g\")");
    std::vector<std::string> l = FileLines(file);
    ASSERT_GT(l.size(), 8u);
    EXPECT_EQ(l[0], "SECTION 1:");
    EXPECT_EQ(l[1], "//horizontal, vertical array dimensions");
    EXPECT_EQ(l[2], std::to_string(n1 + n2) + " " + std::to_string(V));
    EXPECT_EQ(l[3], "//field matrix (horizontal X vertical):");
    EXPECT_EQ(l[4], "//first row is vertical coord:");
    EXPECT_EQ(l[5], "//first columm is horizontal coord:");
    // The corner of the table, above the column of horizontal coordinates, is filled with a 0 so
    // that the row of vertical coordinates has as many numbers as the rows below it.
    EXPECT_EQ(l[6].substr(0, 2), "0 ");
    // The rows of both profiles, then an empty line, and nothing else.
    ASSERT_EQ(l.size(), size_t(7 + (n1 + 1) + (n2 + 1) + 1));
    EXPECT_EQ(l[size_t(7 + n1 + n2 + 2)], "");
    std::istringstream row(l[7]);
    int numbers = 0;
    for (double v; row >> v;) ++numbers;
    // One horizontal coordinate followed by V + 1 field values, as the vertical index runs from 0
    // to V.
    EXPECT_EQ(numbers, V + 2);
    for (const std::string& s : l) EXPECT_EQ(s.find("SECTION 2"), std::string::npos);

    // A component writes the real and the imaginary block.
    FvRun(ViewField(200, 0));
    FvRun(frameName + ".exportdata(\"" + file + "\",\"%10.6f\")");
    l = FileLines(file);
    int real = 0, imag = 0;
    for (const std::string& s : l) {
        real += s == "//real field matrix (horizontal X vertical):";
        imag += s == "//imag field matrix (horizontal X vertical):";
    }
    EXPECT_EQ(real, 1);
    EXPECT_EQ(imag, 1);
}

// An accepted format holds exactly one conversion for a double, with "%%" allowed as plain text.
// By the rules of printf, %s, %d and %n expect another type of argument and * takes an additional
// one. "%lf" is refused although printf knows it, and so are a width of 101 and a precision of
// 200.
TEST(FieldFormat, OneNumberConversion)
{
    struct Row {
        const char* format;
        bool ok;
    } rows[] = {{"%g", true},   {"%10.6f", true}, {"%-+12.4e", true}, {"x=%a%%", true},  {"%G", true},
                {"%s", false},  {"%d", false},    {"%g%g", false},    {"text", false},   {"%n", false},
                {"%*g", false}, {"%lf", false},   {"%101g", false},   {"%.200f", false}, {"%", false},
                {"%%", false},  {"", false}};
    for (const Row& r : rows) EXPECT_EQ(svIsNumberFormat(r.format), r.ok) << r.format;
}

// ---------------------------------------------------------------- cross-section

TEST_F(FieldView, CrossSectionCanvas)
{
    BuildD2();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    auto* xc = dynamic_cast<SVXCanvas*>(frame->getCrossSectionCanvas());
    ASSERT_NE(xc, nullptr);
    SVDeviceCanvas* canvas = frame->getCanvas();
    // A pick inside section 1.
    const double zSection = (frame->GetZStart(1) + frame->GetZStart(2)) / 2;
    PostMouse(canvas, wxEVT_LEFT_DOWN, zSection, 0);
    const RectT<double> r = frame->jointCharts[0]->getRect();
    EXPECT_NEAR(r.x1, -0.3, 1e-12);
    EXPECT_NEAR(r.y1, 2.11, 1e-12);
    EXPECT_NEAR(r.x2, 0.3, 1e-12);
    EXPECT_NEAR(r.y2, -2.11, 1e-12);
    EXPECT_FALSE(xc->jointViewAvailable);
    // A pick on the joint: four charts, then the simple view shows chart 3.
    const double zJoint = (frame->GetZStart(2) + frame->GetZStart(3)) / 2;
    PostMouse(canvas, wxEVT_LEFT_DOWN, zJoint, 0);
    ASSERT_TRUE(xc->jointViewAvailable);
    int objects = 0;
    // Layers count from 1. The sum over all of them is the number of charts on the canvas,
    // whichever layer holds them.
    for (int l = 1; l <= xc->getNumLayers(); ++l) objects += xc->getLayer(l).getNumObjects();
    EXPECT_EQ(objects, 4);
    for (int i = 0; i < 4; ++i) EXPECT_GT(frame->jointCharts[i]->widget.GetList()->end, 0u) << "chart " << i + 1;
    EXPECT_GT(CanvasShot(xc, "fieldview_jointview.png"), 3);
    wxCommandEvent toggle(wxEVT_MENU, 1);
    xc->GetEventHandler()->ProcessEvent(toggle);
    EXPECT_TRUE(xc->simpleJointView);
    objects = 0;
    for (int l = 1; l <= xc->getNumLayers(); ++l) objects += xc->getLayer(l).getNumObjects();
    EXPECT_EQ(objects, 1);
    const RectT<double> r3 = frame->jointCharts[2]->getRect();
    EXPECT_TRUE(r3.x1 == 0 && r3.y1 == 1 && r3.x2 == 1 && r3.y2 == 0);
    // A pick while a calculation runs changes nothing.
    ++running;
    PostMouse(canvas, wxEVT_LEFT_DOWN, zSection, 0);
    --running;
    EXPECT_TRUE(xc->jointViewAvailable);
    // Beyond the device's end the point just before it is used.
    FvRun(ViewField(200, 6));
    {
        SVelement* at = nullptr;
        int index = 0, kind = 0;
        // This device has three elements, so the start of a fourth is the device's end, and 3 um
        // more lies outside. LocateZ reports such a place as kind 3 with the node's own element.
        frame->LocateZ(frame->GetZStart(4) + 3, at, index, kind);
        EXPECT_EQ(kind, 3);
        EXPECT_EQ(at, frame->NodeElement());
    }
    xc->BuildCrossSectionData(frame->GetZStart(4) + 3);
    EXPECT_TRUE(frame->xSectionData.alloced());
}

TEST_F(FieldView, PlotCrossSectionForms)
{
    BuildD1();
    SVDeviceNode* n = Node();
    ASSERT_NE(n, nullptr);
    // The reference-counted pointer keeps the guide alive for the whole test. The cast relies on
    // BuildD1 having made element 1 a section.
    zrRefPtr<WGuide> wg = static_cast<SVsection*>(n->Component()->Elt(1))->GetWG(0);
    ASSERT_TRUE(bool(wg));
    double w = 0, h = 0;
    wg->GetSize(w, h);
    // Two identical guides without offsets: the frame is twice their size.
    zvZentavisW joint;
    // The frame runs from -w/2 to 3w/2 and likewise in height, so the guide from 0 to w sits in
    // its middle with half a width to spare on either side. For w = 0.6 that would be -0.3 to 0.9.
    PlotCrossSection(joint, nullptr, 1, 20, 0, 1, wg.get(), false, wg.get(), 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_NEAR(joint.axis[0].min, -w / 2, 1e-12);
    EXPECT_NEAR(joint.axis[0].max, 3 * w / 2, 1e-12);
    EXPECT_NEAR(joint.axis[1].min, -h / 2, 1e-12);
    EXPECT_NEAR(joint.axis[1].max, 3 * h / 2, 1e-12);
    // Tilts of 90 degrees or more draw nothing.
    zvZentavisW tilted;
    PlotCrossSection(tilted, nullptr, 1, 20, 0, 1, wg.get(), false, wg.get(), 0, 0, 90, 0, 0, 0, 0, 0);
    EXPECT_EQ(tilted.GetList()->end, 0u);
    // A lateral profile of upper row 0 draws no line; more rows do.
    Array2d<float> one(0, 0, 0, 1), many(0, 5, 0, 1);
    for (int i = 0; i <= 5; ++i) many[i][0] = many[i][1] = float(i);
    one[0][0] = one[0][1] = 1;
    zvZentavisW a, b;
    // The data pointer, the plot type, the number of steps and the value range come after the
    // widget. A single row gives no two points to join, yet the list is not empty because the
    // guide's outline is still drawn; comparing b with a shows what the profile line adds.
    PlotCrossSection(a, &one, 1, 20, 0, 5, wg.get(), true, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    PlotCrossSection(b, &many, 1, 20, 0, 5, wg.get(), true, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_GT(a.GetList()->end, 0u);
    EXPECT_GT(b.GetList()->end, a.GetList()->end);
    // Contours with fewer than one step draw the outline alone.
    Array2d<float> map(0, 4, 0, 4);
    // The products run from 0 to 4 * 4 = 16, the range given to both calls, so the eight steps
    // have levels to find in the map.
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) map[i][j] = float(i * j);
    zvZentavisW none, some;
    PlotCrossSection(none, &map, 0, 0, 0, 16, wg.get(), false, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    PlotCrossSection(some, &map, 0, 8, 0, 16, wg.get(), false, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_GT(some.GetList()->end, none.GetList()->end);
}

// ---------------------------------------------------------------- output vectors

TEST(OutputVectors, LinesOfACoefficient)
{
    const std::complex<double> c(0.5, 0.5);
    char expect[3][80];
    // The three display modes for 0.5 + 0.5i: power 0.25 + 0.25 = 0.5 with the phase pi/4,
    // amplitude 0.7071 with the same phase, then real and imaginary part. The mode number is
    // left-aligned in two places and followed by a space, hence the "1  " checked below.
    std::snprintf(expect[0], sizeof expect[0], "%-2d %12.7g %12.7g", 1, 0.5, 0.7853982);
    std::snprintf(expect[1], sizeof expect[1], "%-2d %12.7g %12.7g", 1, std::sqrt(0.5), 0.7853982);
    std::snprintf(expect[2], sizeof expect[2], "%-2d %12.7g %12.7g", 1, 0.5, 0.5);
    for (int mode = 0; mode < 3; ++mode) {
        const std::string line = svOutputVectorLine(1, c, mode);
        EXPECT_EQ(line, expect[mode]) << mode;
        EXPECT_EQ(line.substr(0, 3), "1  ");
    }
}

TEST_F(FieldView, OutputVectorsDialog)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    Vector<std::complex<double>> f(2), b(2);
    f[1] = {0.5, 0.5};
    f[2] = {0, 1};
    b[1] = {1, 0};
    b[2] = {0.5, 0.5};
    std::vector<std::string> fwd0, bwd2, fwd2;
    double shot = 0;
    {
        OutputVecDlg dlg(frame, f, b);
        Answers().Queue([&](wxDialog* d) {
            wxWindow* fp = dlg.forwardPanel;
            fwd0 = ListLines(fp);
            shot = WindowShot(d, "fieldview_outputvectors.png");
            // The order matters. The display is switched to real and imaginary part while the
            // backward vector is chosen, and the forward list is read after switching back, so
            // fwd2 shows whether the mode holds for both directions.
            ChooseRadio(d, "IDC_DATALIST", 1);
            ChooseRadio(d, "IDC_DISPLAYCTRL", 2);
            bwd2 = ListLines(dlg.backwardPanel);
            ChooseRadio(d, "IDC_DATALIST", 0);
            fwd2 = ListLines(fp);
            Click(d->FindWindow("IDOK"));
        });
        EXPECT_EQ(dlg.DoExecute(), 1);
    }
    ASSERT_EQ(fwd0.size(), 2u);
    EXPECT_EQ(fwd0[0], svOutputVectorLine(1, f[1], 0));
    ASSERT_EQ(bwd2.size(), 2u);
    EXPECT_EQ(bwd2[1], svOutputVectorLine(2, b[2], 2));
    ASSERT_EQ(fwd2.size(), 2u);
    EXPECT_EQ(fwd2[1], svOutputVectorLine(2, f[2], 2)) << "the display mode carries over";
    EXPECT_GT(shot, 0.5);
    // The one-vector form hides the direction box.
    bool directionShown = true;
    {
        OutputVecDlg dlg(frame, f);
        Answers().Queue([&](wxDialog* d) {
            directionShown = Find<wxRadioBox>(d, "IDC_DATALIST")->IsShown();
            Click(d->FindWindow("IDOK"));
        });
        dlg.DoExecute();
    }
    EXPECT_FALSE(directionShown);
}

TEST_F(FieldView, ViewOutputFieldSendsTheLeavingField)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // The field plot at the left end: the backward field.
    Answers().Queue([&](wxDialog* d) {
        ChooseChoice(d, "IDC_FIELDPART", 0);
        ChooseRadio(d, "IDC_FROMPOS", 0);
        Click(d->FindWindow("IDOK"));
    });
    // Closes the dialog that may follow the first one, since this part looks at nothing but the
    // recorded command.
    Answers().Queue([&](wxDialog* d) { d->EndModal(wxID_CANCEL); });
    PostMenu(frame, SVID_OUTFIELD);
    std::vector<std::string> log = TakeLog();
    EXPECT_TRUE(Logged(log, nodeName + ".calcoutputfield(2,0)")) << (log.empty() ? "" : log.back());
    // If no second dialog came up, its answer is still queued and would cancel the first dialog of
    // the next part.
    Answers().Reset();
    // The vectors at the right end.
    std::vector<std::string> lines;
    Answers().Queue([&](wxDialog* d) {
        ChooseChoice(d, "IDC_FIELDPART", 1);
        ChooseRadio(d, "IDC_FROMPOS", 1);
        Click(d->FindWindow("IDOK"));
    });
    Answers().Queue([&](wxDialog* d) {
        lines = ListLines(d);
        Click(d->FindWindow("IDOK"));
    });
    PostMenu(frame, SVID_OUTFIELD);
    log = TakeLog();
    EXPECT_TRUE(Logged(log, nodeName + ".calcoutputfield(1,1)")) << (log.empty() ? "" : log.back());
    // A lossless section: all power stays in mode 1.
    SVDeviceNode* n = Node();
    ASSERT_GE(n->fwdCoeffs.size(), 2);
    EXPECT_NEAR(std::abs(n->fwdCoeffs[1]), 1, 1e-10);
    // Coefficients count from 1, so the loop begins with the second mode. Any power found there
    // would have been scattered out of the input mode, which a straight section cannot do.
    for (int i = 2; i <= n->fwdCoeffs.size(); ++i) EXPECT_LT(std::abs(n->fwdCoeffs[i]), 1e-10) << i;
    ASSERT_EQ(int(lines.size()), n->fwdCoeffs.size());
    EXPECT_EQ(lines[0], svOutputVectorLine(1, n->fwdCoeffs[1], 0));
}

// The XY field's "field vectors..." form: the dialog of menu item 37 asks
// for the forward and backward mode coefficients at a position along the
// device and lists them.  Down a lossless straight section fed with its
// first mode, that mode keeps unit power and its phase turns at the rate
// beta = 2 pi n_eff / lambda of the slab's TE0 mode; no other mode appears.
TEST_F(FieldView, XYFieldVectorsFollowThePhaseOfTheMode)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    const double beta = 2 * M_PI * 2.847782243446 / 1.55;
    const double zs[] = {2.5, 5.0, 7.25};
    double sign = 0;
    for (double z : zs) {
        std::vector<std::string> fwd, bwd;
        char offset[32];
        // The same text is typed into the dialog and expected in the recorded command, so both
        // agree on the form of the number: 5.0 becomes "5".
        std::snprintf(offset, sizeof offset, "%g", z);
        Answers().Queue([&](wxDialog* d) {
            ChooseChoice(d, "IDC_FIELDPART", 3);
            auto* t = Find<wxTextCtrl>(d, "IDC_OFFSETPOS");
            ASSERT_NE(t, nullptr);
            t->SetValue(offset);
            // SetValue leaves the control marked as unmodified. MarkDirty makes it look as if the
            // user had typed the number.
            t->MarkDirty();
            Click(d->FindWindow("IDOK"));
        });
        Answers().Queue([&](wxDialog* d) {
            auto* dlg = dynamic_cast<OutputVecDlg*>(d);
            ASSERT_NE(dlg, nullptr) << "the field vectors dialog";
            fwd = ListLines(dlg->forwardPanel);
            ChooseRadio(d, "IDC_DATALIST", 1);
            bwd = ListLines(dlg->backwardPanel);
            Click(d->FindWindow("IDOK"));
        });
        PostMenu(frame, SVID_FIELDXY);
        // An answer left over from this position must not be given to the dialogs of the next.
        Answers().Reset();
        const std::vector<std::string> log = TakeLog();
        EXPECT_TRUE(Logged(log, nodeName + ".calcfieldprofile(" + offset + ",3,0,0)"))
            << (log.empty() ? "" : log.back());
        ASSERT_GE(fwd.size(), 2u) << z;
        ASSERT_EQ(bwd.size(), fwd.size()) << z;
        int mode = 0;
        double power = 0, phase = 0;
        ASSERT_EQ(std::sscanf(fwd[0].c_str(), "%d %lf %lf", &mode, &power, &phase), 3) << fwd[0];
        EXPECT_EQ(mode, 1);
        EXPECT_NEAR(power, 1.0, 1e-6) << z;
        // The phase convention (e^{-i beta z} or e^{+i beta z}) is fixed by
        // the first position and must hold at the others.
        const std::complex<double> got = std::polar(1.0, phase);
        if (sign == 0) sign = std::abs(got - std::polar(1.0, -beta * z)) < 1e-5 ? -1 : 1;
        EXPECT_LT(std::abs(got - std::polar(1.0, sign * beta * z)), 1e-5) << "z = " << z << ": " << fwd[0];
        for (size_t i = 1; i < fwd.size(); ++i) {
            ASSERT_EQ(std::sscanf(fwd[i].c_str(), "%d %lf %lf", &mode, &power, &phase), 3) << fwd[i];
            EXPECT_LT(power, 1e-12) << fwd[i];
        }
        // Nothing comes back from the matched right end.
        for (const std::string& line : bwd) {
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %lf %lf", &mode, &power, &phase), 3) << line;
            EXPECT_LT(power, 1e-12) << line;
        }
    }
}

// ---------------------------------------------------------------- pictures

TEST_F(FieldView, ScreenshotsOfTheMaps)
{
    BuildD1();
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    FvRun(ViewField(200, 0));
    // Counting distinct colours tells a filled map from a bare canvas without comparing pictures.
    // The contour plot below uses few colours, so its limit is much lower.
    EXPECT_GT(CanvasShot(frame->getCanvas(), "fieldview_colourmap.png"), 20) << "a colour map of many levels";
    FvRun(ViewField(200, 0, 0, 0));
    EXPECT_GT(CanvasShot(frame->getCanvas(), "fieldview_contours.png"), 2);
    // The graph layer holds the plot.
    SVDeviceCanvas* c = frame->getCanvas();
    // Layers count from 1, so a positive number is needed before it can serve as an index.
    ASSERT_GT(c->graphLayer, 0);
    EXPECT_EQ(c->getLayer(c->graphLayer).getNumObjects(), 1);
}

// The side view through a taper between two U guides: over its pieces the
// slab mode of the straight guide, as in the section before it, unchanged
// along z (one forward mode), and drawn.
TEST_F(FieldView, SideViewOverATaperIsTheGuidesField)
{
    // The taper's cross-sections are joined by full overlaps.
    FvRun(kDev + ".joint_method = 0");
    FvRun(kDev + ".cdev.newwgsect(1,\"U\")");
    FvRun(Elt(1) + ".length = 5");
    FvRun(kDev + ".cdev.newsjoint(2)");
    FvRun(kDev + ".cdev.newtaper(3,\"U\",\"U\")");
    FvRun(Elt(3) + ".length = 5");
    FvRun(Elt(3) + ".tolerance = 0.01");
    SVDeviceFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    FvRun(frameName + ".toggleplanside");
    FvRun(ViewField(200, 6));
    SVfieldGraph* fg = frame->GetFieldGraph();
    ASSERT_EQ(fg->plane, 2);
    const List<PlotDataElt>& p = fg->Profiles();
    ASSERT_GE(p.size(), 2);
    // The section's own record first, then the slices of the pieces.
    const PlotDataElt& section = p[1];
    // A reference into the plot's own data, valid as long as no other view is calculated; the loop
    // below reads it for each slice.
    const Array1d<float>& row = section.field1[0];
    double peak = 0;
    for (int t = 0; t <= row.get_ubd(); ++t) peak = std::max(peak, double(row[t]));
    ASSERT_GT(peak, 0);
    int slices = 0;
    for (int i = 2; i <= p.size(); ++i) {
        const PlotDataElt& s = p[i];
        ASSERT_TRUE(s.zaxis.alloced());
        // Skips records that start before the taper at z = 5. The small margin allows for
        // coordinates kept as floats, which may fall just short of 5.
        if (s.zaxis[0] < 5.0 - 1e-4) continue;
        ++slices;
        ASSERT_EQ(s.field1[0].get_ubd(), row.get_ubd()) << i;
        double worst = 0;
        // The difference is taken sample by sample and later divided by the peak, not by the local
        // value, so the weak tails in the cladding do not dominate. The equal bounds checked above
        // make the shared index valid.
        for (int t = 0; t <= row.get_ubd(); ++t) worst = std::max(worst, std::fabs(double(s.field1[0][t]) - row[t]));
        EXPECT_LT(worst / peak, 1e-4) << "slice at z = " << s.zaxis[0];
        EXPECT_NEAR(s.xaxis[0], section.xaxis[0], 1e-5);
    }
    // Makes sure that the loop really compared a good number of slices; without it a taper with no
    // records would pass unnoticed.
    EXPECT_GT(slices, 10);
    EXPECT_NEAR(p[p.size()].zaxis[p[p.size()].zaxis.get_ubd()], 10.0, 1e-4);
    EXPECT_GT(CanvasShot(frame->getCanvas(), "fieldview_taper_side.png"), 20) << "the taper drawn in many levels";
}

}  // namespace
