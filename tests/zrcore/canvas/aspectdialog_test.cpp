// Where the aspect ratio dialog opens: at the default position centred on
// the screen (not on the canvas), at a right click's position kept whole
// on the screen.
#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/frame.h>

#include "../dialogs/dialog_run.h"
#include "zrcore/canvas/uicanvas.h"

namespace {

// A canvas whose dialog opens as from its right-click menu at a given
// point of the canvas.
class AspectCanvas : public uiCanvas {
public:
    explicit AspectCanvas(wxWindow* parent) : uiCanvas(parent, wxPoint(0, 0), wxSize(200, 150), 0, false) {}
    void FromMenuAt(const wxPoint& p)
    {
        lastRightClickPosition = p;
        msInRightClickMenu = true;
        ZoomToAspectRatio();
        msInRightClickMenu = false;
    }
};

// The dialog's screen rectangle, the dialog cancelled.
wxRect DialogRect(const std::function<void()>& open)
{
    wxRect r;
    testgui::RunAnswered(
        [&] {
            open();
            return 0;
        },
        [&](wxDialog* d) {
            r = d->GetScreenRect();
            d->EndModal(wxID_CANCEL);
        });
    return r;
}

TEST(CanvasAspectDialog, OpensCentredOnTheScreenOrWholeOnItAtTheClick)
{
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // A canvas in the screen's top left corner, far from its centre.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "aspect", wxPoint(screen.x, screen.y), wxSize(240, 180));
    auto* c = new AspectCanvas(frame);
    c->setUsrRect(RectT<double>(0, 10, 10, 0));
    frame->Show();
    wxYield();

    const wxRect centred = DialogRect([&] { c->ZoomToAspectRatio(); });
    ASSERT_GT(centred.width, 0);
    const wxPoint mid(centred.x + centred.width / 2, centred.y + centred.height / 2);
    const wxPoint screenMid(screen.x + screen.width / 2, screen.y + screen.height / 2);
    EXPECT_NEAR(mid.x, screenMid.x, 2) << "not centred on the screen";
    EXPECT_NEAR(mid.y, screenMid.y, 2) << "not centred on the screen";

    // A click 10 pixels from the screen's bottom right corner.
    const wxPoint corner = c->ScreenToClient(wxPoint(screen.GetRight() - 10, screen.GetBottom() - 10));
    const wxRect atCorner = DialogRect([&] { c->FromMenuAt(corner); });
    EXPECT_TRUE(screen.Contains(atCorner)) << atCorner.x << "," << atCorner.y << " " << atCorner.width << "x"
                                          << atCorner.height << " leaves the screen";
    // A click well inside the screen keeps its place (give or take the
    // frame the server draws round the dialog).
    const wxPoint at = c->ClientToScreen(wxPoint(20, 30));
    const wxRect atInside = DialogRect([&] { c->FromMenuAt(wxPoint(20, 30)); });
    EXPECT_NEAR(atInside.x, at.x, 20);
    EXPECT_NEAR(atInside.y, at.y, 20);
    frame->Destroy();
    wxYield();
}

}  // namespace
