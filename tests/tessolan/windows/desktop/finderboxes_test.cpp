// The boxes of the mode finder, answered through the real ones.  The
// question that keeps the modes on closing has Yes and No only: closed
// without an answer (Escape) it returns to the finder with the modes it
// collected, and the next close asks again.  A box the finder's own
// command opens (an error shown) lies above the finder, over it, where the
// user is, never behind it over the main window: checked in the window
// manager's stacking order and from the windows' places on the screen.  A
// picture of the screen with each box open is kept in the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/listbox.h>

#include <gtk/gtk.h>

#include "desktop_fixture.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"

// The server's window properties (Xlib), declared here for the reason
// file_chooser.h gives.
extern "C" {
unsigned long XInternAtom(_XDisplay* display, const char* name, int onlyIfExists);
int XGetWindowProperty(_XDisplay* display, unsigned long w, unsigned long property, long offset, long length,
                       int remove, unsigned long type, unsigned long* actualType, int* actualFormat,
                       unsigned long* items, unsigned long* bytesAfter, unsigned char** value);
int XFree(void* data);
unsigned long XDefaultRootWindow(_XDisplay* display);
unsigned long gdk_x11_window_get_xid(GdkWindow* window);
}

namespace finderboxes_test {

// The slab's TE0 effective index (the example's own figure).
const double kSlabTE0 = 2.847782243446;

_XDisplay* Server() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The server's window of a top-level window (a wx one or a native box).
unsigned long XidOf(wxWindow* w)
{
    GtkWidget* g = w ? static_cast<GtkWidget*>(w->GetHandle()) : nullptr;
    GdkWindow* gw = g ? gtk_widget_get_window(g) : nullptr;
    return gw ? gdk_x11_window_get_xid(gw) : 0;
}

// The windows the window manager stacks, bottom first.
std::vector<unsigned long> Stacking()
{
    std::vector<unsigned long> out;
    unsigned long type = 0, n = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const unsigned long prop = XInternAtom(Server(), "_NET_CLIENT_LIST_STACKING", 0);
    if (XGetWindowProperty(Server(), XDefaultRootWindow(Server()), prop, 0, 4096, 0, 33 /* XA_WINDOW */, &type,
                           &format, &n, &after, &data) == 0 &&
        data && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        out.assign(ids, ids + n);
    }
    if (data) XFree(data);
    return out;
}

// A window's place on the screen with the window manager's frame.
wxRect Outer(wxWindow* w)
{
    GtkWidget* g = static_cast<GtkWidget*>(w->GetHandle());
    GdkRectangle r{0, 0, 0, 0};
    if (g && gtk_widget_get_window(g)) gdk_window_get_frame_extents(gtk_widget_get_window(g), &r);
    return wxRect(r.x, r.y, r.width, r.height);
}

class FinderBoxes : public desk::Fixture {
protected:
    wgEVlistImpl* List()
    {
        auto* g = dynamic_cast<WGuideNode*>(Guide());
        return g && g->getGuide() ? dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()) : nullptr;
    }
    int NModes() { return List() ? List()->NModes() : -1; }
    wxListBox* ModeList(wxDialog* d) { return wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox); }

    void Picture(const std::string& name)
    {
        const std::string file = folder + "/" + name + ".png";
        if (std::system("command -v import >/dev/null 2>&1") == 0) {
            EXPECT_EQ(std::system(("import -window root '" + file + "'").c_str()), 0) << file;
        }
    }

    // Inside the finder: a scan over its default range, the slab's mode
    // homed from a guess and taken into the list.
    void ScanAndCollect(wxDialog* d)
    {
        desk::Press(d, "IDC_SCAN");
        ASSERT_TRUE(desk::Until([] { return running == 0; }));
        desk::Type(d, "IDC_RGUESS", "2.8477");
        desk::Press(d, "IDC_HOME");
        ASSERT_TRUE(desk::Until([] { return running == 0; }));
        desk::Press(d, "IDC_TO_ROOTLIST");
        ASSERT_TRUE(ModeList(d));
        ASSERT_EQ(ModeList(d)->GetCount(), 1u) << "To list did not take the homed mode\n" << Boxes();
    }

    // The answer to a box opened from inside the finder: the box lies above
    // the finder in the stacking order and over it on the screen, then OK.
    std::function<void(wxDialog*)> AboveTheFinder(wxDialog* finder, const std::string& picture)
    {
        auto ok = dialogs.Reply(wxID_OK);
        return [this, finder, ok, picture](wxDialog* box) {
            wxPoint at;
            ASSERT_TRUE(desk::Until([&] { return desk::BoxButton(box, {wxID_OK}, at); }));
            desk::Settle(10);
            Picture(picture);
            const std::vector<unsigned long> stack = Stacking();
            const auto boxAt = std::find(stack.begin(), stack.end(), XidOf(box));
            const auto finderAt = std::find(stack.begin(), stack.end(), XidOf(finder));
            EXPECT_NE(boxAt, stack.end()) << "the window manager does not stack the box";
            EXPECT_NE(finderAt, stack.end()) << "the window manager does not stack the finder";
            EXPECT_TRUE(boxAt > finderAt) << "the box lies behind the finder";
            const wxRect b = Outer(box), f = Outer(finder);
            const wxPoint centre(b.x + b.width / 2, b.y + b.height / 2);
            EXPECT_TRUE(f.Contains(centre)) << "the box at " << b.x << "," << b.y << " " << b.width << "x" << b.height
                                            << " is not over the finder at " << f.x << "," << f.y << " " << f.width
                                            << "x" << f.height;
            ok(box);
        };
    }
};

// Escape on the keep question takes the user back to the finder with its
// list; the next close asks again and Yes keeps the mode.  On the way, an
// error of the finder's own scan (no scan points) is shown above it.
TEST_F(FinderBoxes, EscapeOnTheKeepQuestionReturnsToTheFinderWithItsList)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_EQ(NModes(), 0);
    std::string shownAgain;
    dialogs.answers.push_back([&](wxDialog* d) {
        ASSERT_NO_FATAL_FAILURE(ScanAndCollect(d));
        // The finder's own error, shown in a box while it is open.
        dialogs.boxes.clear();
        dialogs.answers.push_back(AboveTheFinder(d, "error_over_finder"));
        desk::Type(d, "IDC_NSTEP", "0");
        desk::Press(d, "IDC_SCAN");
        // The box runs its loop inside the click's handling: once the
        // finder hears again, the box has ended.
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.boxes.empty(); })) << Boxes();
        EXPECT_EQ(dialogs.BoxCount("number of scan points must lie between"), 1) << Boxes();
        desk::Type(d, "IDC_NSTEP", "100");
        dialogs.boxes.clear();
        // Closed, the keep question dismissed with Escape; the finder comes
        // back with the mode in its list.
        dialogs.answers.push_back(dialogs.Dismiss());
        dialogs.answers.push_back([&, d](wxDialog* again) {
            EXPECT_EQ(again, d) << "another finder came back";
            desk::Settle(10);
            Picture("finder_back");
            ASSERT_TRUE(ModeList(again));
            ASSERT_EQ(ModeList(again)->GetCount(), 1u) << "the finder came back without its list";
            shownAgain = std::string(ModeList(again)->GetString(0).utf8_str());
            dialogs.answers.push_back(dialogs.Reply(wxID_YES));
            desk::Press(again, "IDOK");
        });
        desk::Press(d, "IDOK");
    });
    desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); })) << Boxes();
    EXPECT_EQ(dialogs.BoxCount("Save Mode List changes?"), 2) << Boxes();
    EXPECT_NE(shownAgain.find("2.84778"), std::string::npos) << shownAgain;
    ASSERT_EQ(NModes(), 1) << "the mode collected was lost";
    EXPECT_NEAR(List()->Mode(1).eval.eval().real(), kSlabTE0, 1e-6);
}

}  // namespace finderboxes_test
