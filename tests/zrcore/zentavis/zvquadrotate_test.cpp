// Rotation drags over a 3-D array chart by posted mouse events (tilt, spin
// with Shift, none for the flat displays) and the four-pane canvas: the
// widths of a Gaussian's sections against their analytic values, the pick
// by a click, the sashes held inside the window, the section chart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/zentavis/zvarraywindow.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvquadsash.h"
#include "zv_env.h"

namespace {

// Delivers one mouse event straight to the handlers of c. ProcessEvent runs them before it
// returns, so a test can check the result on its next line without pumping the event loop. x and y
// are client pixels of c; left tells whether the button is down at that moment, so a release
// passes false.
void Post(wxWindow* c, wxEventType type, int x, int y, bool left, bool shift)
{
    wxMouseEvent e(type);
    e.m_x = x;
    e.m_y = y;
    e.m_leftDown = left;
    e.m_shiftDown = shift;
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

// exp(-2 x^2 / wx^2 - 2 y^2 / wy^2) on a 0.02 grid, x -5 .. 5, y -3 .. 3.
void FillGaussian(zvArrayW& a, double wx, double wy)
{
    // Both ends are included: 10 / 0.02 + 1 = 501 columns and 6 / 0.02 + 1 = 301 rows. The peak
    // falls on a sample, i = 250 and j = 150, where x and y are 0 up to rounding.
    const int nx = 501, ny = 301;
    float** d = farray2D(0, nx - 1, 0, ny - 1);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const double x = -5 + 0.02 * i, y = -3 + 0.02 * j;
            d[i][j] = float(std::exp(-2 * x * x / (wx * wx) - 2 * y * y / (wy * wy)));
        }
    a.SetData(d, 0, nx - 1, 0, ny - 1);
    // The caller frees d with the same bounds it was allocated with, so nothing may go on reading
    // d after SetData.
    free_farray2D(d, 0, nx - 1, 0, ny - 1);
    // The ranges must agree with the formula above: i = 500 gives x = 5 and j = 300 gives y = 3.
    // CreateQuadSash refuses a map whose x data was not set.
    a.SetXData(-5.f, 5.f, "x");
    a.SetYData(-3.f, 3.f, "y");
    a.SetZTitle("I");
}

// Gives each test a fresh array window holding a 21 x 21 bump: 1 at the middle sample (10, 10),
// falling to exp(-4), about 0.018, at the corners. The tests choose the display mode and plot it
// themselves before they drag.
class Rotation : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        // The error flag is global, so a failure in an earlier test would otherwise carry over.
        zvErrorRaised = 0;
        win = new zvArray(nullptr, "rotation", nullptr, 600, 450);
        float** d = farray2D(0, 20, 0, 20);
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 20; ++j) d[i][j] = float(std::exp(-0.02 * ((i - 10) * (i - 10) + (j - 10) * (j - 10))));
        win->SetData(d, 0, 20, 0, 20);
        free_farray2D(d, 0, 20, 0, 20);
        win->SetXData(0.f, 1.f, "x");
        win->SetYData(0.f, 1.f, "y");
        zvtest::Pump();
    }
    void TearDown() override
    {
        win->Destroy();
        zvtest::Pump();
    }
    // Plays a whole drag: press, a motion half-way, a motion to the end, release at that same end
    // point. Drag(80, 0, false) moves through 40 and 80 pixels to the right. Shift is held or not
    // for the whole gesture.
    void Drag(int dx, int dy, bool shift)
    {
        zvCanvas* c = win->GetCanvas();
        const wxSize s = c->GetClientSize();
        // The press is 40 pixels right of the canvas centre. A Shift drag spins by the angle swept
        // about the box centre, and a start exactly on that centre would have no direction to
        // measure from.
        const int x0 = s.x / 2 + 40, y0 = s.y / 2;
        Post(c, wxEVT_LEFT_DOWN, x0, y0, true, shift);
        Post(c, wxEVT_MOTION, x0 + dx / 2, y0 + dy / 2, true, shift);
        Post(c, wxEVT_MOTION, x0 + dx, y0 + dy, true, shift);
        Post(c, wxEVT_LEFT_UP, x0 + dx, y0 + dy, false, shift);
    }
    zvArray* win = nullptr;
};

wxImage CanvasPicture(zvCanvas* c)
{
    const wxSize s = c->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    {
        // The inner block ends the memory DC before the bitmap is converted; wxWidgets wants a
        // bitmap deselected before it is used elsewhere.
        wxMemoryDC dc(bmp);
        c->PaintAll(dc);
    }
    return bmp.ConvertToImage();
}

// Counts each differing pixel once, however many channels differ: the comparisons join into one
// bool that adds 0 or 1. Images of unequal size are compared over their common area.
int DifferentPixels(const wxImage& a, const wxImage& b)
{
    int n = 0;
    for (int y = 0; y < a.GetHeight() && y < b.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth() && x < b.GetWidth(); ++x)
            n += a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                 a.GetBlue(x, y) != b.GetBlue(x, y);
    return n;
}

TEST_F(Rotation, ThePreviewIsAnOverlayWhileTheDragLasts)
{
    win->GetCfg()->type3d = ZV_MESH;
    win->CmPlot(1, -1, true);
    zvCanvas* c = win->GetCanvas();
    const wxImage before = CanvasPicture(c);
    // Taken after the plot has been recorded and before the press, so any growth during the drag
    // would come from the preview.
    const unsigned listEnd = win->GetList()->end;
    const wxSize s = c->GetClientSize();
    Post(c, wxEVT_LEFT_DOWN, s.x / 2, s.y / 2, true, false);
    Post(c, wxEVT_MOTION, s.x / 2 + 70, s.y / 2 + 20, true, false);
    // These checks must come before the release, which ends the rotation.
    EXPECT_TRUE(c->Rotating());
    EXPECT_EQ(win->GetList()->end, listEnd) << "the preview is not recorded";
    EXPECT_GT(DifferentPixels(before, CanvasPicture(c)), 100) << "the turned box outline shows";
    Post(c, wxEVT_LEFT_UP, s.x / 2 + 70, s.y / 2 + 20, false, false);
    EXPECT_FALSE(c->Rotating());
}

TEST_F(Rotation, ADragTiltsTheBoxShiftSpinsItAndTheFlatDisplaysDoNotTurn)
{
    win->GetCfg()->type3d = ZV_MESH;
    win->CmPlot(1, -1, true);
    const float x0 = win->GetCfg()->thetax, y0 = win->GetCfg()->thetay, z0 = win->GetCfg()->thetaz;
    Drag(80, 0, false);
    EXPECT_FALSE(win->GetCanvas()->Rotating());
    // A copy, because the next drag changes the live configuration.
    const zvArrayCfg after = *win->GetCfg();
    // The changes of two angles are added, since the turn may show up in either one.
    EXPECT_GT(std::fabs(after.thetay - y0) + std::fabs(after.thetaz - z0), 0.05) << "a sideways drag turns the box";
    EXPECT_FLOAT_EQ(after.thetay, win->thetay) << "the configuration holds the plotted angles";
    EXPECT_GT(win->GetList()->end, 0u) << "replotted";

    const float sy = after.thetay, sz = after.thetaz, sx = after.thetax;
    Drag(0, 120, true);  // with Shift: a spin about the viewing direction
    const zvArrayCfg spun = *win->GetCfg();
    EXPECT_GT(std::fabs(spun.thetaz - sz) + std::fabs(spun.thetay - sy) + std::fabs(spun.thetax - sx), 0.05);

    for (int mode : {ZV_2D, ZV_SLICE}) {
        win->GetCfg()->type3d = mode;
        // The new mode is plotted before the drag, and the angles are saved after that plot, so
        // only the drag itself could alter them. They are compared exactly, without a tolerance.
        win->CmPlot(1, -1, true);
        const zvArrayCfg before = *win->GetCfg();
        Drag(80, 40, false);
        EXPECT_EQ(win->GetCfg()->thetax, before.thetax) << mode;
        EXPECT_EQ(win->GetCfg()->thetay, before.thetay) << mode;
        EXPECT_EQ(win->GetCfg()->thetaz, before.thetaz) << mode;
        EXPECT_FALSE(win->GetCanvas()->Rotating());
    }
    (void)x0;
}

// ------------------------------------------------------------ four panes

wxFrame* QuadParent()
{
    // One frame serves all the four-pane tests; it is made on first use and kept.
    static wxFrame* f = nullptr;
    if (!f) {
        f = new wxFrame(nullptr, wxID_ANY, "four panes", wxDefaultPosition, wxSize(900, 700));
        f->Show();
    }
    return f;
}

// Finds the control by its resource name. A missing control, or one that is not a text field,
// gives "(none)", which keeps it apart from a field that is there but empty.
std::string ReadoutText(zvQuadSashCanvas* q, const char* name)
{
    auto* t = wxDynamicCast(q->Panel()->FindWindow(wxXmlResource::GetXRCID(name)), wxTextCtrl);
    return t ? std::string(t->GetValue().utf8_str()) : std::string("(none)");
}

// atof skips the padding in front of a number and returns 0 for text without one.
double Readout(zvQuadSashCanvas* q, const char* name) { return std::atof(ReadoutText(q, name).c_str()); }

class FourPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        q = new zvQuadSashCanvas(QuadParent(), wxID_ANY, wxPoint(0, 0), wxSize(880, 660), 0);
        q->SetSize(0, 0, 880, 660);
        map = new zvArrayW;
        // The two widths differ, so a mix-up of the horizontal and vertical sections would show in
        // the read-outs. The data and coordinates must be in place before CreateQuadSash.
        FillGaussian(*map, 2, 1);
        ASSERT_TRUE(q->CreateQuadSash(map, true));
        zvtest::Pump();
    }
    void TearDown() override
    {
        // Closes the section charts a test has opened. wxWidgets deletes top-level windows later,
        // from the event loop, hence the pump at the end.
        for (wxWindow* t : wxTopLevelWindows)
            if (auto* c = dynamic_cast<zvChart*>(t)) c->Destroy();
        q->Destroy();
        zvtest::Pump();
    }
    zvQuadSashCanvas* q = nullptr;
    zvArrayW* map = nullptr;
};

TEST_F(FourPanes, TheWidthsOfAGaussianPickedAtItsPeakAreTheAnalyticOnes)
{
    EXPECT_EQ(ReadoutText(q, "IDC_FWHMH"), "") << "empty before a pick";
    q->BuildCrossSections(0, 0);
    // exp(-2 x^2 / w^2) falls to 1/2 at x = w sqrt(ln 2 / 2), so the full width is w sqrt(2 ln 2):
    // 2.3548 for w = 2. In the same way the full width at 1/e is sqrt(2) w, and at 1/e^2 it is 2
    // w.
    const double wx = 2, wy = 1, half = std::sqrt(2 * std::log(2.0));
    struct Row {
        const char* name;
        double want;
    };
    const Row rows[] = {{"IDC_FWHMH", wx * half},          {"IDC_FWHMV", wy * half},
                        {"IDC_EWIDTHH", std::sqrt(2.0) * wx}, {"IDC_EWIDTHV", std::sqrt(2.0) * wy},
                        {"IDC_E2WIDTHH", 2 * wx},          {"IDC_E2WIDTHV", 2 * wy},
                        {"IDC_AMPLITUDE", 1.0},            {"IDC_HPOS", 0.0}};
    // The tolerance is far below the grid step of 0.02. The half-height point 1.1774 lies between
    // the samples 1.16 and 1.18, so taking the nearest sample would not pass.
    for (const Row& r : rows) EXPECT_NEAR(Readout(q, r.name), r.want, 1e-3) << r.name << " " << ReadoutText(q, r.name);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%7.5g", 2 * wx);
    EXPECT_EQ(ReadoutText(q, "IDC_E2WIDTHH"), buf) << "the read-out format";
    EXPECT_EQ(q->HorizontalChart()->nDatasets, 1);
    EXPECT_EQ(q->VerticalChart()->nDatasets, 1);
    const wxSize s = q->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    {
        wxMemoryDC dc(bmp);
        q->PaintAll(dc);
    }
    const wxImage img = bmp.ConvertToImage();
    img.SaveFile(ZR_BINARY_DIR "/zentavis_four_pane.png", wxBITMAP_TYPE_PNG);
    int dark = 0;
    // The sum of the three channels runs from 0 to 765; a pixel below 300 counts as one dark
    // pixel.
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) dark += img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y) < 300;
    EXPECT_GT(dark, 1000);
}

TEST_F(FourPanes, AClickOnTheMapPicksThatPointAndPlotHsecOpensTheSectionChart)
{
    const wxPoint p = q->MapPixel(1.0, 0.5);
    Post(q, wxEVT_LEFT_DOWN, p.x, p.y, true, false);
    Post(q, wxEVT_LEFT_UP, p.x, p.y, false, false);
    EXPECT_NEAR(q->PickX(), 1.0, 0.05);
    EXPECT_NEAR(q->PickY(), 0.5, 0.05);
    // The expected height is computed from the point actually picked, so rounding to a pixel does
    // not count against it. At exactly (1, 0.5) it would be exp(-1), about 0.368.
    EXPECT_NEAR(Readout(q, "IDC_AMPLITUDE"), std::exp(-2 * q->PickX() * q->PickX() / 4 - 2 * q->PickY() * q->PickY()),
                0.02);
    size_t before = 0, after = 0;
    // Charts already open are counted first, so the test asks for exactly one more.
    for (wxWindow* t : wxTopLevelWindows) before += dynamic_cast<zvChart*>(t) != nullptr;
    wxWindow* button = q->Panel()->FindWindow(6213);
    ASSERT_NE(button, nullptr);
    testgui::ClickButton(button);
    for (wxWindow* t : wxTopLevelWindows)
        if (auto* c = dynamic_cast<zvChart*>(t)) {
            ++after;
            if (c->GetTitle().StartsWith("horizontal cross-section plot")) {
                EXPECT_GT(c->GetList()->end, 0u);
            }
        }
    EXPECT_EQ(after, before + 1);
}

TEST_F(FourPanes, PassingOverThePanelKeepsANegativePick)
{
    q->BuildCrossSections(-1.03, -0.51);
    // The read-out shows the position without its sign, so a pick taken back from this text would
    // turn into +1.03.
    EXPECT_EQ(ReadoutText(q, "IDC_HPOS"), "   1.03");
    Post(q->Panel(), wxEVT_MOTION, 10, 10, false, false);
    Post(q->Panel(), wxEVT_ENTER_WINDOW, 12, 12, false, false);
    EXPECT_DOUBLE_EQ(q->PickX(), -1.03);
    EXPECT_DOUBLE_EQ(q->PickY(), -0.51);
}

TEST_F(FourPanes, ASashDraggedPastTheEdgeStopsAtIt)
{
    const wxSize s = q->GetClientSize();
    const int sx = int(s.x * q->SplitX());
    Post(q, wxEVT_LEFT_DOWN, sx, 20, true, false);
    // The pointer goes 150 pixels past the right edge, yet the split must stop at 1. The map's
    // right edge and the vertical chart's left edge have to follow it.
    Post(q, wxEVT_MOTION, s.x + 150, 20, true, false);
    Post(q, wxEVT_LEFT_UP, s.x + 150, 20, false, false);
    EXPECT_EQ(q->SplitX(), 1.0f);
    EXPECT_EQ(map->GetCanvasLink().fractions.x2, 1.0);
    EXPECT_EQ(q->VerticalChart()->GetCanvasLink().fractions.x1, 1.0);
    const int sy = int(s.y * q->SplitY());
    Post(q, wxEVT_LEFT_DOWN, 20, sy, true, false);
    // No motion is posted this time: the release alone must move the sash, and a position above
    // the window must give 0.
    Post(q, wxEVT_LEFT_UP, 20, -80, false, false);
    EXPECT_EQ(q->SplitY(), 0.0f);
    // the canvas still paints with a pane closed
    wxBitmap bmp(s.x, s.y, 24);
    wxMemoryDC dc(bmp);
    q->PaintAll(dc);
}

TEST_F(FourPanes, AMapWithoutCoordinatesIsRefused)
{
    auto* other = new zvQuadSashCanvas(QuadParent(), wxID_ANY, wxPoint(0, 0), wxSize(300, 200), 0);
    auto* bare = new zvArrayW;
    float** d = farray2D(0, 3, 0, 3);
    bare->SetData(d, 0, 3, 0, 3);
    free_farray2D(d, 0, 3, 0, 3);
    // Clears the recorded message boxes just before the call, so the single box expected below is
    // the refusal.
    zvtest::Reset();
    EXPECT_FALSE(other->CreateQuadSash(bare, true));
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text,
              "Code Error in zvQuadSashCanvas::CreateQuadSash. zvArrayW::SetXData MUST be called before calling this "
              "function");
    EXPECT_EQ(zvtest::Boxes()[0].caption, "Zentavis Error");
    EXPECT_FALSE(other->IsCreated());
    other->Destroy();
    zvErrorRaised = 0;
}

}  // namespace
