// The canvas's aspect ratio dialog reached as a user reaches it: a right
// click near the screen's bottom right corner on the guide editor's
// canvas, Zoom > Aspect ratio... chosen by its keys in the pop-up menu.
// The dialog lies whole on the screen; 2 : 1 typed and OK clicked make one
// pixel span twice as many units across as up.  A picture of the whole
// screen with the dialog is kept in the test's folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "../../../inprocess_app.h"
#include "../desktop_fixture.h"
#include "zrcore/canvas/uicanvas.h"

namespace {

// Keys sent from a timer: the pop-up menu runs a loop of its own until it
// closes, so the keys that choose its entry come from inside that loop.
void CzKeysLater(std::vector<int> keys)
{
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [timer, keys](wxTimerEvent&) {
        for (int k : keys) {
            desk::Sim().Char(k);
            wxMilliSleep(50);
        }
        timer->Stop();
        wxTheApp->CallAfter([timer] { delete timer; });
    });
    timer->StartOnce(500);
}

// The whole screen as it shows now.
void CzScreen(const std::string& file)
{
    const wxRect s = wxDisplay(0u).GetGeometry();
    wxBitmap bmp(s.width, s.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC mem(bmp);
        mem.Blit(0, 0, s.width, s.height, &screen, s.x, s.y);
    }
    bmp.ConvertToImage().SaveFile(wxString::FromUTF8(file.c_str()), wxBITMAP_TYPE_PNG);
}

class CanvasAspect : public desk::Fixture {};

TEST_F(CanvasAspect, TheDialogAtARightClickNearTheCornerLiesOnTheScreen)
{
    OpenExample("waveguides/si_wire_mwg.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    wxFrame* frame = WindowOf(Guide());
    ASSERT_TRUE(frame);
    uiCanvas* canvas = nullptr;
    for (wxWindow* w : frame->GetChildren())
        if (auto* c = dynamic_cast<uiCanvas*>(w)) canvas = c;
    ASSERT_TRUE(canvas);
    // The window in the screen's bottom right corner.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    frame->SetSize(screen.GetRight() - 560, screen.GetBottom() - 460, 560, 460);
    desk::Settle();
    ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
    const wxRect area = canvas->getDrawingArea();
    const wxPoint at = canvas->ClientToScreen(wxPoint(area.GetRight() - 6, area.GetBottom() - 6));
    ASSERT_TRUE(screen.Contains(at)) << "the canvas's corner is off the screen";
    ASSERT_GT(at.x, screen.GetRight() - 120);
    ASSERT_GT(at.y, screen.GetBottom() - 120);

    wxRect shown;
    std::string title;
    dialogs.answers.push_back([&](wxDialog* d) {
        title = std::string(d->GetTitle().utf8_str());
        ASSERT_TRUE(desk::Until([&] { return desk::OnScreen(d); }));
        desk::Settle(10);
        shown = d->GetScreenRect();
        CzScreen(folder + "/aspect_dialog_screen.png");
        std::vector<wxTextCtrl*> fields;
        for (wxWindow* w : d->GetChildren())
            if (auto* t = dynamic_cast<wxTextCtrl*>(w)) fields.push_back(t);
        ASSERT_EQ(fields.size(), 2u);
        ASSERT_NO_FATAL_FAILURE(desk::Click(fields[0]));
        desk::Sim().Char('a', wxMOD_CONTROL);
        desk::Settle(2);
        desk::Sim().Text("2");
        desk::Settle(5);
        ASSERT_EQ(fields[0]->GetValue(), "2");
        ASSERT_NO_FATAL_FAILURE(desk::Click(d->FindWindow(wxID_OK)));
    });
    ASSERT_TRUE(desk::PointerTo(at));
    CzKeysLater({'z', 'a'});
    desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "the right-click menu opened no dialog";
    desk::Settle(20);
    EXPECT_EQ(title, "Zoom to Aspect Ratio");
    // At the click, moved in only as far as the screen's edges need: its
    // far corner lies at the screen's corner, not about the screen's middle.
    EXPECT_NEAR(shown.GetRight(), screen.GetRight(), 40) << "not opened at the right click";
    EXPECT_NEAR(shown.GetBottom(), screen.GetBottom(), 40) << "not opened at the right click";
    ASSERT_GT(shown.width, 0);
    EXPECT_TRUE(screen.Contains(shown)) << "the dialog at " << shown.x << "," << shown.y << " (" << shown.width
                                        << " x " << shown.height << ") leaves the screen " << screen.width << " x "
                                        << screen.height;
    // Two user units across per unit up in every pixel.
    const RectT<double> z = canvas->getZoomRect();
    const double xc = (z.x1 + z.x2) / 2, yc = (z.y1 + z.y2) / 2;
    const double across = std::fabs(z.x2 - z.x1) / std::abs(canvas->ToDev(z.x2, yc).x - canvas->ToDev(z.x1, yc).x);
    const double up = std::fabs(z.y1 - z.y2) / std::abs(canvas->ToDev(xc, z.y1).y - canvas->ToDev(xc, z.y2).y);
    EXPECT_NEAR(across / up, 2.0, 0.02);
    frame->Close(true);
    desk::Settle();
}

}  // namespace
