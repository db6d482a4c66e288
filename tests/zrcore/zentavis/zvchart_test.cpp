// The line chart: default curve colours by dataset index, scales shared or
// widened by hidden datasets, the complex chart's magnitude and phase strip
// against z = exp(i pi x), selection by a click near a curve (directly and by
// a mouse event on a chart window), and the previous/next dataset commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include <wx/event.h>

#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

class LineChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

// x = 0, 1, ..., n-1 and y = slope * x + offset.
void LineChartRamp(zvChartW& c, int n, float slope, float offset, const char* title = "y")
{
    std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = float(i);
        y[size_t(i)] = slope * float(i) + offset;
    }
    if (c.nXColumns == 0) c.SetXData(x.data(), "x", 0);
    c.SetYData(y.data(), title, 0);
}

TEST_F(LineChart, DatasetColoursFollowTheColourTableByIndexModuloTen)
{
    zvChartW c(0, 4);
    for (int d = 1; d <= 12; ++d) LineChartRamp(c, 5, float(d), 0);
    // Black, Blue, Green, Red, Magenta, Cyan, Yellow, Light Gray, Dark Gray, Black
    const int want[13] = {0, 2, 3, 4, 6, 5, 7, 8, 9, 1, 1, 2, 3};
    for (int d = 1; d <= 12; ++d) EXPECT_EQ(c.Axis(d, false)->lineColour, want[d]) << d;
    EXPECT_EQ(c.Axis(10, false)->lineColour, 1);  // Black
    EXPECT_EQ(c.Axis(11, false)->lineColour, 2);  // Blue
    EXPECT_EQ(c.Axis(1, true)->lineColour, 2);     // an x column's record is made with index 1
}

TEST_F(LineChart, ColumnsOverTheLimitsAreIgnored)
{
    zvChartW c(0, 2);
    const float v[3] = {1, 2, 3};
    const std::complex<double> z[3] = {1.0, 2.0, 3.0};
    for (int k = 0; k < 3; ++k) c.SetXData(v, "x", 0);
    EXPECT_EQ(c.nXColumns, 2);
    for (int k = 0; k < 3; ++k) c.SetYData(z, "z", 0);
    EXPECT_EQ(c.nDatasets, 2);
    for (int k = 0; k < 1100; ++k) c.SetYData(v, "y", 0);
    EXPECT_EQ(c.nDatasets, 1024);
}

TEST_F(LineChart, ScalesAreWidenedByHiddenDatasetsAndSharedWithOneYScale)
{
    struct Case {
        bool hideSecond, oneScale, shareScale;
        float want1Max;  // the largest value of dataset 1's scale
    };
    // The limits taken from the values stand 4 % of their span beyond them.
    // dataset 1 runs 0..4, dataset 2 0..40
    const Case cases[] = {{false, false, false, 4}, {true, false, true, 40}, {false, true, false, 40},
                          {true, false, false, 4}};
    for (const Case& k : cases) {
        zvChartW c(0, 4);
        LineChartRamp(c, 5, 1, 0);
        LineChartRamp(c, 5, 10, 0);
        if (k.shareScale) c.Axis(2, false)->matchScale = 1;
        if (k.hideSecond) c.Axis(2, false)->include = 0;
        c.oneYScale = k.oneScale;
        c.Plot();
        EXPECT_FLOAT_EQ(c.Axis(1, false)->plotMax, 1.04f * k.want1Max) << k.hideSecond << k.oneScale << k.shareScale;
        EXPECT_FLOAT_EQ(c.Axis(1, false)->plotMin, -0.04f * k.want1Max);
        if (k.oneScale) {
            EXPECT_FLOAT_EQ(c.Axis(2, false)->plotMax, 41.6f);
        }
        EXPECT_TRUE(zvtest::Boxes().empty());
    }
}

TEST_F(LineChart, LogarithmicScaleOverZeroIsReportedAndDrawnLinear)
{
    zvChartW c(0, 4);
    LineChartRamp(c, 5, 1, -2);  // -2 .. 2
    c.Axis(1, false)->logScale = 1;
    std::strcpy(c.Axis(1, false)->minText, "-1");
    c.Plot();
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "logarithmic y axis scale <= zero");
    EXPECT_FLOAT_EQ(c.Axis(1, false)->plotMin, -1);  // the fixed limit, on a linear axis
    EXPECT_FLOAT_EQ(c.Axis(1, false)->plotMax, 2.12f);  // the values' 2, 4 % of the span beyond
}

// z = exp(i pi x) sampled at x = 0.05, 0.15, ..., 3.95.
struct LineChartWave {
    std::vector<float> x;
    std::vector<std::complex<double>> z;
    LineChartWave()
    {
        for (int i = 0; i < 40; ++i) {
            x.push_back(0.05f + 0.1f * float(i));
            z.push_back(std::polar(1.0, 3.14159265358979 * double(x.back())));
        }
    }
};

TEST_F(LineChart, PhaseWrapsAtTheInterpolatedCrossingsOfPlusOne)
{
    LineChartWave w;
    // where the unwrapped phase x reaches 1 (mod 2) between two samples
    std::vector<double> want;
    for (size_t i = 1; i < w.x.size(); ++i) {
        const double a = std::arg(w.z[i - 1]) / 3.14159265358979, b = std::arg(w.z[i]) / 3.14159265358979;
        if (a > 0.5 && b < -0.5) {
            const double t = (1 - a) / (b + 2 - a);
            want.push_back(w.x[i - 1] + t * (w.x[i] - w.x[i - 1]));
        }
    }
    ASSERT_EQ(want.size(), 2u);
    const std::vector<zvPhaseStep> path = zvPhasePath(w.x.data(), w.z.data(), 0, 39);
    std::vector<double> got;
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i - 1].draw && path[i - 1].y == 1 && !path[i].draw && path[i].y == -1) {
            EXPECT_EQ(path[i].x, path[i - 1].x);
            got.push_back(path[i].x);
        }
    ASSERT_EQ(got.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1e-5);
        EXPECT_NEAR(got[size_t(k)], 2 * k + 1.0, 1e-5);
    }
    // every drawn point lies on the strip's axis -1 .. 1
    for (const zvPhaseStep& s : path) EXPECT_LE(std::fabs(s.y), 1.0);
    // a zero value has phase 0
    const std::complex<double> zero[2] = {0.0, 0.0};
    const float x2[2] = {0, 1};
    for (const zvPhaseStep& s : zvPhasePath(x2, zero, 0, 1)) EXPECT_EQ(s.y, 0);
}

TEST_F(LineChart, ComplexChartDrawsTheMagnitudeOnOneRowAndThePhaseInTheStripBelow)
{
    LineChartWave w;
    zvChartW c(0, 39);
    c.SetXData(w.x.data(), "x", 0);
    c.SetYData(w.z.data(), "z", 0);
    c.Plot();
    // the magnitude takes the upper two thirds of the plot box
    const int fullTop = c.plotTop, fullBottom = c.plotBottom;
    EXPECT_EQ(c.CurvesBottom(), fullTop + 4 * (fullBottom - fullTop) / 6);
    // |z| = 1 everywhere: one device row, that of 1 on the magnitude scale
    const PointT<int> one = c.ToChartWicPt(PointT<double>(1.0, 1.0), 1);
    EXPECT_GT(one.y, fullTop);
    EXPECT_LT(one.y, c.CurvesBottom());
    const auto records = zvtest::Records(*c.GetList());
    // |z| = 1 on an axis widened symmetrically about it: the middle row
    const double row = (fullTop + c.CurvesBottom()) / 2.0;
    EXPECT_NEAR(one.y, row, 1);
    int onRow = 0, wraps = 0;
    const double span = c.plotRight - c.plotLeft;
    auto devX = [&](double x) { return c.plotLeft + (x - 0.05) / (3.95 - 0.05) * span; };
    for (size_t i = 0; i < records.size(); ++i) {
        const zvtest::Record& r = records[i];
        if (r.kind != 'Q' || r.args.size() < 2) continue;
        if (std::fabs(r.args[1] - row) <= 1) ++onRow;
        // a wrap of the phase: drawn up to +1 at the strip's top (the
        // magnitude's bottom), continued from -1 at the frame's bottom
        if (i + 1 < records.size() && records[i + 1].kind == 'P' && r.args[1] == c.CurvesBottom() &&
            records[i + 1].args[1] == fullBottom && records[i + 1].args[0] == r.args[0]) {
            ++wraps;
            EXPECT_TRUE(std::fabs(r.args[0] - devX(1.0)) <= 1 || std::fabs(r.args[0] - devX(3.0)) <= 1) << r.args[0];
        }
    }
    EXPECT_GE(onRow, 39);  // every segment of the magnitude curve
    EXPECT_EQ(wraps, 2);
    EXPECT_TRUE(zvtest::Boxes().empty());
    // the magnitude is what selection reads
    EXPECT_FLOAT_EQ(c.YValue(1, 7), 1.0f);
}

TEST_F(LineChart, AChartWithoutDatasetsDrawsOnlyItsTitle)
{
    zvChartW c(0, 4);
    const float x[5] = {0, 1, 2, 3, 4};
    c.SetXData(x, "x", 0);
    c.SetGraphTitle("only a title");
    c.Plot();
    int texts = 0, lines = 0;
    for (const auto& r : zvtest::Records(*c.GetList())) {
        texts += r.kind == '[' && r.text == "only a title";
        lines += r.kind == 'Q';
    }
    EXPECT_EQ(texts, 1);
    EXPECT_LE(lines, 4);  // at most the frame
}

TEST_F(LineChart, AClickOnACurveSelectsItWithThirtyHandlesAndAClickAwaySelectsNothing)
{
    zvChartW c(0, 10);
    LineChartRamp(c, 11, 1, 0);   // y = x
    LineChartRamp(c, 11, -1, 10);  // y = 10 - x
    c.Axis(2, false)->matchScale = 1;
    c.Plot();
    struct Case {
        double x, y;  // user point clicked
        int dy;       // device units above it
        int want;
    };
    const Case cases[] = {{2.5, 2.5, 0, 1}, {2.5, 7.5, 0, 2}, {2.5, 2.5, 60, 1}, {2.5, 2.5, 200, 0},
                          {7.5, 2.5, 0, 2}};
    for (const Case& k : cases) {
        c.SelectDataset(0);
        PointT<int> p = c.ToChartWicPt(PointT<double>(k.x, k.y), 1);
        p.y -= k.dy;
        c.OnLeftDown(p);
        EXPECT_EQ(c.selected, k.want) << k.x << " " << k.y << " " << k.dy;
        int set = 0;
        for (int i = 0; i < ZV_CHART_HANDLES; ++i) {
            const PointT<int>& h = c.Handles()[i];
            if (h.x == 0 && h.y == 0) continue;
            ++set;
            EXPECT_GE(h.x, c.plotLeft);
            EXPECT_LE(h.x, c.plotRight);
            if (k.want) {
                // on the selected curve: y = x or y = 10 - x at the handle's x
                const PointT<double> u = c.ToChartUserPt(h, k.want);
                const double curve = k.want == 1 ? u.x : 10 - u.x;
                EXPECT_NEAR(u.y, curve, 0.02) << i;
            }
        }
        EXPECT_EQ(set, k.want ? ZV_CHART_HANDLES : 0);
    }
    c.SelectDataset(1);
    c.SelectDataset(0);
    for (int i = 0; i < ZV_CHART_HANDLES; ++i) EXPECT_EQ(c.Handles()[i].x + c.Handles()[i].y, 0);
}

TEST_F(LineChart, PreviousAndNextStopAtTheEnds)
{
    zvChartW c(0, 3);
    for (int d = 0; d < 3; ++d) LineChartRamp(c, 4, float(d + 1), 0);
    c.Plot();
    struct Step {
        int command, want;
    };
    const Step steps[] = {{11043, 0}, {11044, 1}, {11044, 2}, {11044, 3}, {11044, 3}, {11043, 2}, {11043, 1},
                          {11043, 0}, {11043, 0}};
    for (const Step& s : steps) {
        EXPECT_TRUE(c.DoCommand(s.command));
        EXPECT_EQ(c.selected, s.want) << s.command;
    }
    EXPECT_FALSE(c.DoCommand(11006));  // left to the canvas
}

TEST_F(LineChart, HideDatasetCommandHidesTheOneDatasetAndRedraws)
{
    zvChartW c(0, 3);
    LineChartRamp(c, 4, 1, 0);
    c.Plot();
    const unsigned before = c.GetList()->end;
    EXPECT_TRUE(c.DoCommand(11018));
    EXPECT_EQ(c.Axis(1, false)->include, 0);
    EXPECT_LT(c.GetList()->end, before);  // replotted without the curve
}

TEST_F(LineChart, ChartWindowClickSelectsTheCurveUnderThePointer)
{
    auto* frame = new zvFrame(nullptr, "line chart", 500, 400, false);
    zvtest::Pump();
    zvCanvas* canvas = frame->GetCanvas();
    auto* c = new zvChartW(0, 10);
    LineChartRamp(*c, 11, 1, 0);
    LineChartRamp(*c, 11, -1, 10);
    c->Axis(2, false)->matchScale = 1;
    frame->Insert(c, true, 0);
    c->Plot();
    zvtest::Pump();
    const RectT<int> a = canvas->GetArea();
    auto post = [&](double ux, double uy) {
        const PointT<int> wpt = c->ToChartWicPt(PointT<double>(ux, uy), 1);
        wxMouseEvent e(wxEVT_LEFT_DOWN);
        e.SetPosition(wxPoint(int(std::lround(wpt.x * double(a.x2 - a.x1) / c->worldWidth)),
                              int(std::lround(wpt.y * double(a.y2 - a.y1) / c->worldHeight))));
        e.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(e);
    };
    post(3, 7);
    EXPECT_EQ(c->selected, 2);
    post(3, 3);
    EXPECT_EQ(c->selected, 1);
    post(5, 9);  // far from both curves
    EXPECT_EQ(c->selected, 0);
    frame->Destroy();
    zvtest::Pump();
}

}  // namespace
