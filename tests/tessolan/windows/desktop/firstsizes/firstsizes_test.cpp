// The first start on a desktop (a window manager, no settings file yet):
// the main window and a node window open at a size that shows their content,
// a good share of the screen, and lie fully on it; the same on a
// 1280 x 1024 and (the suites ending in "FullHD") a 1920 x 1080 screen.  A
// screenshot of each is kept in the working folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "../../../fmm/fmmtest_guides.h"
#include "../../../window_env.h"
#include "../desktop_input.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/zentavis/zvquadsash.h"

// The windows of the node kinds the program's entry registers.
void svRegisterDeviceFrames();

namespace {

namespace fs = std::filesystem;

int FsRecordBox(const wxString&, const wxString&, long, wxWindow*) { return wxOK; }

winenv::AppEnvironment* const gFsEnv = static_cast<winenv::AppEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new winenv::AppEnvironment("firstsizes", FsRecordBox)));

// Lets the window manager map, place and size what was shown, and the
// windows paint, before the picture is taken.
void FsSettle()
{
    for (int i = 0; i < 100; ++i) {
        wxTheApp->Yield(true);
        winenv::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void FsShot(const std::string& name)
{
    FsSettle();
    const std::string cmd = "import -window root '" + name + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The window lies on the display's client area and takes at least the given
// shares of it.
void FsExpectPlaced(wxWindow* w, double shareOfWidth, double shareOfHeight, const char* what)
{
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxRect r = w->GetScreenRect();
    EXPECT_TRUE(area.Contains(r)) << what << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height
                                  << " off " << area.x << "," << area.y << " " << area.width << "x" << area.height;
    EXPECT_GE(r.width, int(area.width * shareOfWidth) - 2) << what;
    EXPECT_GE(r.height, int(area.height * shareOfHeight) - 2) << what;
}

void FsFirstWindows(const std::string& screen)
{
    ASSERT_TRUE(gFsEnv->initOk);
    auto* main = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    ASSERT_NE(main, nullptr);
    main->Show();
    FsSettle();
    FsExpectPlaced(main, 0.6, 0.75, "the main window");
    FsShot("firstsizes_" + screen + "_main.png");

    zrProjectManager* manager = gFsEnv->app->getProjectManager();
    ASSERT_NE(manager, nullptr);
    // The node windows of the examples: the rib's, with its menus and
    // drawings, and the device's, whose tool bar must fit in it.
    struct NodeWindow {
        const char* project;
        int node;
        const char* what;
        const char* shot;
    };
    const NodeWindow windows[] = {
        {"waveguides/si_rib.prj", 1, "the rib's window", "rib"},
        {"devices/u_device.prj", 3, "the device's window", "device"},
    };
    svRegisterDeviceFrames();
    for (const NodeWindow& w : windows) {
        SCOPED_TRACE(w.what);
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / w.project).string();
        winenv::Run("app.openproject(\"" + prj + "\")");
        winenv::Run("app.subnodes[1].subnodes[" + std::to_string(w.node) + "].findorcreateview()");
        winenv::Pump();
        zrProjectNode* node = manager->getNodes()[1]->getNodes()[w.node];
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
        ASSERT_NE(view, nullptr);
        wxFrame* frame = view->getFrame();
        ASSERT_NE(frame, nullptr);
        if (w.node == 1) {
            EXPECT_NE(dynamic_cast<RWGuideFrame*>(frame), nullptr);
        }
        FsSettle();
        FsExpectPlaced(frame, 0.45, 0.55, w.what);
        if (wxToolBar* bar = frame->GetToolBar()) {
            bar->Realize();
            FsSettle();
            // Every tool shows: the bar's own width fits in the window.
            EXPECT_LE(bar->GetBestSize().x, frame->GetClientSize().x) << w.what << ": the tool bar is wider";
        }
        FsShot("firstsizes_" + screen + "_" + w.shot + ".png");
        view->Undisplay();
        manager->ProjectCloseAll();
        winenv::Pump();
        zrerr().reset();
    }
}

// A button of a dialog pressed (its click event, as the toolkit sends it).
void FsPress(wxWindow* dialog, const char* name)
{
    auto* b = wxDynamicCast(desk::Control(dialog, name), wxButton);
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

// Looks at each modal dialog from inside its own loop, then ends it by its
// OK (which must be there and show).
class FsLookAtDialogs : public wxModalDialogHook {
public:
    std::string screen;
    std::vector<std::string> seen;

protected:
    int Enter(wxDialog* d) override
    {
        wxTheApp->CallAfter([this, d] {
            const std::string title(d->GetTitle().utf8_str());
            seen.push_back(title);
            FsSettle();
            desk::ExpectReadable(d, title);
            FsShot("firstsizes_" + screen + "_" + std::to_string(seen.size()) + "dialog.png");
            wxWindow* ok = desk::Control(d, "IDOK");
            EXPECT_TRUE(ok && ok->IsShownOnScreen()) << title << " shows no OK";
            if (ok) {
                EXPECT_TRUE(d->GetScreenRect().Contains(ok->GetScreenRect())) << title << ": its OK lies outside it";
            }
            if (ok && ok->IsShownOnScreen())
                FsPress(d, "IDOK");
            else
                d->EndModal(wxID_CANCEL);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// The plot windows of Inspect Mode on a slab's solved mode: the 2-D
// options (with the OK that keeps them) and the sections window (its title
// and its map), each on the screen with its labels whole.
void FsInspectPlotWindows(const std::string& screen)
{
    ASSERT_TRUE(gFsEnv->initOk);
    std::unique_ptr<RWGuide> g = fmmtest::MakeGuide(fmmtest::GuideC());
    fmmtest::Solved u(std::move(g), fmmtest::Parms("V2 10 0 1"), 1);
    ASSERT_FALSE(u.modes.empty());
    ModeFinderSettings settings;
    auto* main = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    ASSERT_NE(main, nullptr);
    main->Show();
    auto* d = new RInspectDlg(main, &settings, u.modes[0], u.engine.get());
    static_cast<DDialogB*>(d)->SetupWindow();
    d->Show();
    FsSettle();
    desk::ExpectReadable(d, "Inspect Mode");

    FsLookAtDialogs look;
    look.screen = screen;
    look.Register();
    FsPress(d, "IDC_CONFIG2D");
    FsSettle();
    look.Unregister();
    ASSERT_EQ(look.seen.size(), 1u) << "2D options opened no dialog";

    const std::set<wxWindow*> before(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    FsPress(d, "IDC_PLOTSEC");
    FsSettle();
    wxFrame* sections = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (!before.count(w) && wxDynamicCast(w, wxFrame) && w->IsShown()) sections = wxDynamicCast(w, wxFrame);
    ASSERT_NE(sections, nullptr) << "Sections opened no window";
    EXPECT_FALSE(sections->GetTitle().empty()) << "the sections window has no title";
    desk::ExpectReadable(sections, "the sections window");
    zvQuadSashCanvas* canvas = nullptr;
    for (wxWindow* c : sections->GetChildren())
        if (!canvas) canvas = dynamic_cast<zvQuadSashCanvas*>(c);
    ASSERT_NE(canvas, nullptr) << "the sections window holds no map";
    EXPECT_TRUE(canvas->IsCreated());
    // The sections through the field's peak show from the start: its
    // amplitude is read out.
    auto* amplitude = wxDynamicCast(desk::Control(canvas->Panel(), "IDC_AMPLITUDE"), wxTextCtrl);
    ASSERT_NE(amplitude, nullptr);
    EXPECT_GT(std::atof(amplitude->GetValue().utf8_str()), 0) << "the sections stay empty until a pick";
    const wxSize c = sections->GetClientSize(), m = canvas->GetSize();
    EXPECT_TRUE(m.x >= c.x - 2 && m.y >= c.y - 2) << "the map takes " << m.x << "x" << m.y << " of " << c.x << "x" << c.y;
    FsShot("firstsizes_" + screen + "_sections.png");
    sections->Destroy();
    d->Destroy();
    FsSettle();
    zrerr().reset();
}

TEST(FirstSizes, MainAndNodeWindowsShowTheirContentOnTheScreen) { FsFirstWindows("1280x1024"); }

TEST(FirstSizesFullHD, MainAndNodeWindowsShowTheirContentOnTheScreen) { FsFirstWindows("1920x1080"); }

TEST(FirstSizes, InspectModesPlotWindowsLieOnTheScreenWithTheirControls) { FsInspectPlotWindows("1280x1024"); }

TEST(FirstSizesFullHD, InspectModesPlotWindowsLieOnTheScreenWithTheirControls) { FsInspectPlotWindows("1920x1080"); }

}  // namespace
