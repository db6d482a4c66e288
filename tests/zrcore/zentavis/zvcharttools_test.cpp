// The line chart's tools, driven by mouse events posted to a chart window's
// canvas: zooms and the Shift+click back to the limits before the first,
// the distance lines' grab and their order, the cross-hair and peak
// read-outs (the peak widths of a Gaussian against their closed forms), the
// read-out format, and a removed mark leaving the picture as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/event.h>

#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zvcharttools.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

class ChartTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        frame = new zvFrame(nullptr, "chart tools", 500, 400, false);
        zvtest::Pump();
        canvas = frame->GetCanvas();
    }
    void TearDown() override
    {
        if (zvIsLiveFrame(frame)) frame->Destroy();
        zvtest::Pump();
        zvErrorRaised = 0;
    }
    // A chart of n samples x = x0 + i dx with y = f(x), one dataset per f.
    // n points, indexed from `first`.
    zvChartW* Chart(int n, double x0, double dx, std::vector<double (*)(double)> fs, int first = 0)
    {
        auto* c = new zvChartW(first, first + n - 1);
        std::vector<float> x(static_cast<size_t>(first + n)), y(static_cast<size_t>(first + n));
        for (int i = 0; i < n; ++i) x[size_t(first + i)] = float(x0 + i * dx);
        c->SetXData(x.data(), "x", 0);
        for (auto f : fs) {
            for (int i = 0; i < n; ++i) y[size_t(first + i)] = float(f(x[size_t(first + i)]));
            c->SetYData(y.data(), "y", 0);
        }
        frame->Insert(c, true, 0);
        c->Plot();
        zvtest::Pump();
        chart = c;
        return c;
    }
    wxPoint Pixel(int wx, int wy) const
    {
        const RectT<int> a = canvas->GetArea();
        return wxPoint(int(std::lround(wx * double(a.x2 - a.x1) / chart->worldWidth)),
                       int(std::lround(wy * double(a.y2 - a.y1) / chart->worldHeight)));
    }
    wxPoint UserPixel(double x, double y, int d = 1) const
    {
        const PointT<int> w = chart->ToChartWicPt(PointT<double>(x, y), d);
        return Pixel(w.x, w.y);
    }
    void Mouse(wxEventType type, const wxPoint& p, bool left = false, bool shift = false)
    {
        wxMouseEvent e(type);
        e.SetPosition(p);
        e.m_leftDown = left;
        e.SetShiftDown(shift);
        e.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(e);
    }
    void Drag(const wxPoint& from, const wxPoint& to)
    {
        Mouse(wxEVT_LEFT_DOWN, from, true);
        Mouse(wxEVT_MOTION, to, true);
        Mouse(wxEVT_LEFT_UP, to);
    }
    wxImage Shot()
    {
        const wxSize s = canvas->GetClientSize();
        wxBitmap bmp(s.x, s.y, 24);
        {
            wxMemoryDC dc(bmp);
            canvas->PaintAll(dc);
        }
        return bmp.ConvertToImage();
    }
    zvFrame* frame = nullptr;
    zvCanvas* canvas = nullptr;
    zvChartW* chart = nullptr;
};

double ToolsIdentity(double x) { return x; }
double ToolsMirror(double x) { return 10 - x; }
double ToolsGauss(double x) { return std::exp(-x * x / 2); }

TEST_F(ChartTools, TwoZoomsThenShiftClickRestoreTheLimitsBeforeTheFirst)
{
    Chart(11, 0, 1, {ToolsIdentity});
    std::strcpy(chart->Axis(1, true)->minText, "-1");  // a fixed limit in force before zooming
    chart->Redraw();
    ASSERT_TRUE(chart->DoCommand(11039));
    ASSERT_NE(canvas->getUiTool(), nullptr);
    Drag(UserPixel(2, 2), UserPixel(6, 7));
    // the band's corners in user units, to a pixel's precision
    const double px = 12.0 / (canvas->GetArea().x2 * 0.6);
    EXPECT_NEAR(std::atof(chart->Axis(1, true)->minText), 2, 3 * px);
    EXPECT_NEAR(std::atof(chart->Axis(1, true)->maxText), 6, 3 * px);
    EXPECT_NEAR(std::atof(chart->Axis(1, false)->minText), 2, 0.1);
    EXPECT_NEAR(std::atof(chart->Axis(1, false)->maxText), 7, 0.1);
    Drag(UserPixel(3, 3), UserPixel(4, 4));
    EXPECT_NEAR(std::atof(chart->Axis(1, true)->minText), 3, 0.05);
    EXPECT_NEAR(std::atof(chart->Axis(1, true)->maxText), 4, 0.05);
    Mouse(wxEVT_LEFT_DOWN, UserPixel(3.5, 3.5), true, true);
    EXPECT_STREQ(chart->Axis(1, true)->minText, "-1");
    EXPECT_STREQ(chart->Axis(1, true)->maxText, "");
    EXPECT_STREQ(chart->Axis(1, false)->minText, "");
    EXPECT_STREQ(chart->Axis(1, false)->maxText, "");
    // and the chart is drawn over the whole data again
    EXPECT_FLOAT_EQ(chart->Axis(1, true)->plotMin, -1);
    EXPECT_FLOAT_EQ(chart->Axis(1, true)->plotMax, 10);
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(ChartTools, WithTwoDatasetsAndNoneSelectedTheZoomDoesNothing)
{
    Chart(11, 0, 1, {ToolsIdentity, ToolsMirror});
    ASSERT_TRUE(chart->DoCommand(11039));
    Drag(UserPixel(2, 2), UserPixel(6, 6));
    EXPECT_STREQ(chart->Axis(1, true)->minText, "");
    EXPECT_FALSE(chart->zoomed);
    // with a selection it zooms that dataset's scale, and the other scale
    // to the band's corners on it (here 0 .. 10 both, so the same values)
    chart->SelectDataset(2);
    Drag(UserPixel(2, 2, 2), UserPixel(6, 6, 2));
    EXPECT_NEAR(std::atof(chart->Axis(2, false)->minText), 2, 0.1);
    EXPECT_NEAR(std::atof(chart->Axis(2, false)->maxText), 6, 0.1);
    EXPECT_NEAR(std::atof(chart->Axis(1, false)->minText), 2, 0.1);
    EXPECT_NEAR(std::atof(chart->Axis(1, false)->maxText), 6, 0.1);
}

TEST_F(ChartTools, DistanceLinesKeepTheirOrderAndAFarPressGrabsNothing)
{
    Chart(11, 0, 1, {ToolsIdentity});
    ASSERT_TRUE(chart->DoCommand(11041));
    auto* t = dynamic_cast<DistanceUITool*>(canvas->getUiTool());
    ASSERT_NE(t, nullptr);
    struct Case {
        PointT<int> press, to;  // widget units
        int grabbed;
        int x1, x2, y1, y2;  // afterwards
    };
    // from x1 2000, x2 6000, y1 1500, y2 4500, each line dragged past its neighbour
    const Case cases[] = {
        {{2000, 3000}, {7000, 3000}, 1, 5992, 6000, 1500, 4500},  // x1 stops 8 left of x2
        {{6000, 3000}, {100, 3000}, 2, 2000, 2008, 1500, 4500},   // x2 stops 8 right of x1
        {{4000, 1500}, {4000, 5900}, 3, 2000, 6000, 4494, 4500},  // y1 stops 6 above y2
        {{3000, 4500}, {3000, 100}, 4, 2000, 6000, 1500, 1506},   // y2 stops 6 below y1
    };
    for (const Case& k : cases) {
        t->x1 = 2000;
        t->x2 = 6000;
        t->y1 = 1500;
        t->y2 = 4500;
        Mouse(wxEVT_LEFT_DOWN, Pixel(k.press.x, k.press.y), true);
        EXPECT_EQ(t->grabbed, k.grabbed);
        Mouse(wxEVT_MOTION, Pixel(k.to.x, k.to.y), true);
        Mouse(wxEVT_LEFT_UP, Pixel(k.to.x, k.to.y));
        EXPECT_EQ(t->grabbed, 0);
        EXPECT_EQ(t->x1, k.x1) << k.grabbed;
        EXPECT_EQ(t->x2, k.x2) << k.grabbed;
        EXPECT_EQ(t->y1, k.y1) << k.grabbed;
        EXPECT_EQ(t->y2, k.y2) << k.grabbed;
    }
    // a press more than 100 units from every line grabs none
    t->x1 = 2000;
    t->x2 = 6000;
    t->y1 = 1500;
    t->y2 = 4500;
    wxMouseEvent far(wxEVT_LEFT_DOWN);
    const wxPoint p = Pixel(2000 + 101 + 8000 / canvas->GetArea().x2, 1500 + 101 + 6000 / canvas->GetArea().y2);
    far.SetPosition(p);
    t->OnMouse(far);
    EXPECT_EQ(t->grabbed, 0);
    // the read-outs are the user distances between the lines
    t->UpdateReadout();
    const double dx = chart->ToChartUserPt(PointT<int>(6000, 0), 1).x - chart->ToChartUserPt(PointT<int>(2000, 0), 1).x;
    EXPECT_EQ(chart->Readout(0), zvReadoutText(dx));
    EXPECT_NEAR(std::atof(chart->Readout(0).c_str()), 4000.0 / (chart->plotRight - chart->plotLeft) * 10, 1e-4);
}

TEST_F(ChartTools, PeakWidthsOfAGaussianAtHalfMaximumOneOverEAndOneOverESquared)
{
    // exp(-x^2/2) sampled every 0.01 over -5 .. 5
    Chart(1001, -5, 0.01, {ToolsGauss});
    struct Case {
        int choice;
        double width;  // 2 sqrt(2 ln 2), 2 sqrt(2), 4
    };
    const Case cases[] = {{0, 2 * std::sqrt(2 * std::log(2.0))}, {1, 2 * std::sqrt(2.0)}, {2, 4.0}};
    for (const Case& k : cases) {
        chart->peakWidthChoice = k.choice;
        ASSERT_TRUE(chart->DoCommand(11040));
        Mouse(wxEVT_LEFT_DOWN, UserPixel(-0.3, 0.5), true);
        EXPECT_NEAR(std::atof(chart->Readout(2).c_str()), k.width, 1e-4) << k.choice;
        EXPECT_NEAR(std::atof(chart->Readout(0).c_str()), 0, 1e-4);
        EXPECT_NEAR(std::atof(chart->Readout(1).c_str()), 1, 1e-4);
    }
    // the marks sit on the peak: the arrow's tip at the device point of (0, 1)
    auto* t = dynamic_cast<PeakUITool*>(canvas->getUiTool());
    ASSERT_NE(t, nullptr);
    const PointT<int> top = chart->ToChartWicPt(PointT<double>(0, 1), 1);
    EXPECT_NEAR(t->x, top.x, 2);
    EXPECT_NEAR(t->y1, top.y, 2);
}

TEST_F(ChartTools, APeakOfOneSampleIsThatSampleWithNoWidth)
{
    Chart(1, 2, 1, {ToolsGauss}, 1);  // the one point (2, exp(-2)), index 1
    chart->peakWidthChoice = 0;
    ASSERT_TRUE(chart->DoCommand(11040));
    Mouse(wxEVT_LEFT_DOWN, UserPixel(2, 0.1), true);
    EXPECT_NEAR(std::atof(chart->Readout(0).c_str()), 2, 1e-6) << chart->Readout(0);
    EXPECT_NEAR(std::atof(chart->Readout(1).c_str()), std::exp(-2.0), 1e-6) << chart->Readout(1);
    EXPECT_EQ(chart->Readout(2), zvReadoutText(0));
}

TEST_F(ChartTools, CrosshairReadsTheUserPointWithTwoDigitExponents)
{
    const std::pair<double, const char*> texts[] = {
        {1e-5, "1e-05"}, {123456789, "1.234568e+08"}, {0.5, "0.5"}, {-2.5e-12, "-2.5e-12"}, {1e100, "1e+100"}};
    for (const auto& k : texts) EXPECT_EQ(zvReadoutText(k.first), k.second);
    Chart(11, 0, 1e-6, {ToolsIdentity});  // x and y run 0 .. 1e-5
    ASSERT_TRUE(chart->DoCommand(11042));
    Mouse(wxEVT_LEFT_DOWN, UserPixel(5e-6, 5e-6), true);
    Mouse(wxEVT_LEFT_UP, UserPixel(5e-6, 5e-6));
    const std::string rx = chart->Readout(0), ry = chart->Readout(1);
    EXPECT_NEAR(std::atof(rx.c_str()), 5e-6, 1e-7) << rx;
    EXPECT_NEAR(std::atof(ry.c_str()), 5e-6, 1e-7) << ry;
    EXPECT_NE(rx.find("e-06"), std::string::npos) << rx;
}

TEST_F(ChartTools, ARemovedMarkLeavesThePictureAsItWas)
{
    Chart(11, 0, 1, {ToolsIdentity});
    const wxImage before = Shot();
    for (int command : {11042, 11041}) {
        ASSERT_TRUE(chart->DoCommand(command));
        zvtest::Pump();
        const wxImage marked = Shot();
        EXPECT_NE(std::string(reinterpret_cast<const char*>(before.GetData()), before.GetWidth() * before.GetHeight() * 3),
                  std::string(reinterpret_cast<const char*>(marked.GetData()), marked.GetWidth() * marked.GetHeight() * 3))
            << command;
        ASSERT_TRUE(chart->DoCommand(11038));  // the pointer: no tool
        EXPECT_EQ(canvas->getUiTool(), nullptr);
        zvtest::Pump();
        const wxImage after = Shot();
        ASSERT_EQ(after.GetWidth(), before.GetWidth());
        EXPECT_EQ(0, std::memcmp(before.GetData(), after.GetData(), size_t(before.GetWidth() * before.GetHeight() * 3)))
            << command;
    }
}

}  // namespace
