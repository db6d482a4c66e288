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
#include <thread>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrprojnode.h"

namespace {

namespace fs = std::filesystem;

// The program is the one this test program starts once (desktop_env.cpp),
// with a settings file of its own: a first start.  A second application
// in the same process would put a second main window over the first.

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
    ASSERT_TRUE(inproc::Started());
    auto* main = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    ASSERT_NE(main, nullptr);
    main->Show();
    FsSettle();
    FsExpectPlaced(main, 0.6, 0.75, "the main window");
    FsShot("firstsizes_" + screen + "_main.png");

    zrProjectManager* manager = inproc::App()->getProjectManager();
    ASSERT_NE(manager, nullptr);
    const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "si_rib.prj").string();
    winenv::Run("app.openproject(\"" + prj + "\")");
    winenv::Run("app.subnodes[1].subnodes[1].findorcreateview()");
    winenv::Pump();
    zrProjectNode* node = manager->getNodes()[1]->getNodes()[1];
    zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
    ASSERT_NE(view, nullptr);
    // the rib's own window, with its menus and drawings
    ASSERT_NE(dynamic_cast<RWGuideFrame*>(view->getFrame()), nullptr);
    FsSettle();
    FsExpectPlaced(view->getFrame(), 0.45, 0.55, "the rib's window");
    FsShot("firstsizes_" + screen + "_rib.png");
    view->Undisplay();
    manager->ProjectCloseAll();
    winenv::Pump();
    zrerr().reset();
}

TEST(FirstSizes, MainAndNodeWindowsShowTheirContentOnTheScreen) { FsFirstWindows("1280x1024"); }

TEST(FirstSizesFullHD, MainAndNodeWindowsShowTheirContentOnTheScreen) { FsFirstWindows("1920x1080"); }

}  // namespace
