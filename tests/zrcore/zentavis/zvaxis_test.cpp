// Chart axes: round steps and sub-ticks, degenerate and logarithmic
// limits, where ticks and numbers land in the display list, number
// formats, and the ticks and grid as pixels of a played widget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

// The error flag is global and is cleared on both sides of a test, so neither an earlier test nor
// a later one sees it set.
class ChartAxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

// The ticks of an x axis in the list: a move to (pos, y) followed by a line
// to (pos, axisY) with y above the axis.  Returns (pos, length) pairs.
std::vector<std::pair<int, int>> AxisXTicks(const std::vector<zvtest::Record>& r, int axisY)
{
    std::vector<std::pair<int, int>> out;
    // Written as i + 1 < size because size() is unsigned: size() - 1 on an empty list would wrap
    // round to a huge number.
    for (size_t i = 0; i + 1 < r.size(); ++i)
        if (r[i].kind == 'P' && r[i + 1].kind == 'Q' && r[i + 1].args[1] == axisY && r[i].args[0] == r[i + 1].args[0] &&
            r[i].args[1] != axisY)
            out.emplace_back(r[i].args[0], axisY - r[i].args[1]);
    return out;
}

std::vector<std::string> AxisTexts(const std::vector<zvtest::Record>& r)
{
    std::vector<std::string> out;
    for (const auto& x : r)
        if (x.kind == '[') out.push_back(x.text);
    return out;
}

// Value to device position for a linear axis of series 0. The cast cuts off the fraction, so
// adding 0.5 rounds to the nearest unit for positions that are not negative.
int AxisXPos(const zvZentavisW& w, double v) { return int(v * w.xScale[0] + w.xOffset[0] + 0.5); }

TEST_F(ChartAxes, IncrementsAreOneTwoFiveStepsGivingAboutTheWantedIntervals)
{
    struct Case {
        double range, n, step;
    };
    // With n = 7 the allowed number of intervals runs from 0.62 * 7 = 4.34 to 1.56 * 7 = 10.92. A
    // range of 10 in steps of 1 gives 10 intervals, and a range of 1 in steps of 0.2 gives 5.
    const Case cases[] = {{10, 7, 1}, {1, 7, 0.2}, {3, 7, 0.5}, {100, 7, 10}, {200000, 7, 20000}, {2, 7, 0.2}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(zvIncrement(c.range, c.n), c.step) << c.range;
    // Over many ranges: a mantissa of 1, 2 or 5 and 0.62 n .. 1.56 n intervals.
    for (double range = 1e-6; range < 1e7; range *= 1.37)
        for (double n : {3.0, 7.0, 12.0}) {
            const double r = zvIncrement(range, n);
            // The 1e-9 covers a log10 that lands just under a whole number. For a step of 0.001 a
            // result of -3.0000000000001 would otherwise round down to -4 and make the mantissa 10
            // instead of 1.
            const double e = std::pow(10, std::floor(std::log10(r) + 1e-9));
            const double m = r / e;
            EXPECT_TRUE(std::fabs(m - 1) < 1e-9 || std::fabs(m - 2) < 1e-9 || std::fabs(m - 5) < 1e-9) << r;
            // The factors 0.999 and 1.001 leave room for rounding when a range falls right on a
            // bound.
            EXPECT_GE(range / r, 0.62 * n * 0.999) << range << " " << n;
            EXPECT_LE(range / r, 1.56 * n * 1.001) << range << " " << n;
        }
}

TEST_F(ChartAxes, IncrementsAtABoundStopAsTheStepRuleSays)
{
    // A range of exactly h x r or l x r (h = 1.56 n, l = 0.62 n): inside a
    // decade the step goes on, the step closing a decade stops there.
    const double n = 7, h = 1.56 * n, l = 0.62 * n;
    struct Case {
        const char* what;
        double range, step;
    };
    // Here h is 10.92 and l is 4.34. A range of 21.84 is exactly 10.92 steps of 2, and the step
    // still grows to 5. A range of 109.2 is exactly 10.92 steps of 10, and the step stays at 10.
    // On the way down, 2.17 goes past 0.5 to 0.2, while 0.434 stays at 0.1.
    const Case cases[] = {
        {"h x 2, after a x2 step", h * 2, 5},
        {"h x 5, after a x2.5 step", h * 5, 10},
        {"h x 10, after the closing x2", h * 10, 10},
        {"l x 0.5, after a x0.5 step", l * 0.5, 0.2},
        {"l x 0.2, after a x0.4 step", l * 0.2, 0.1},
        {"l x 0.1, after the closing x0.5", l * 0.1, 0.1},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(zvIncrement(c.range, n), c.step) << c.what;
}

TEST_F(ChartAxes, SubIncrementsFollowTheLeadingDigitsOfTheStep)
{
    // The result is the number of parts a step is cut into: 0.2 / 4 = 0.05, 1.3 / 13 = 0.1, 1.5 /
    // 3 = 0.5. The power of ten plays no part, as 0.0003 gives 3 and 2500 gives 5 like 25.
    const std::pair<double, int> cases[] = {{0.2, 4}, {5, 5},  {25, 5},   {1, 5},   {1.3, 13}, {9.9, 5},
                                            {0.1, 5}, {1.1, 11}, {1.5, 3}, {0.07, 7}, {2500, 5}, {0.0003, 3}};
    for (const auto& c : cases) EXPECT_EQ(zvSubIncrement(c.first), c.second) << c.first;
}

TEST_F(ChartAxes, DegenerateLimitsAreWidenedAndTheScaleStaysFinite)
{
    struct Case {
        double lo, hi, wantLo, wantHi;
    };
    // Equal limits would make the scale a division by zero. 5 and -3 widen by a fifth of their
    // size on each side (1 and 0.6), while 0.001 and 0 widen by 0.1.
    const Case cases[] = {{5, 5, 4, 6}, {0.001, 0.001, -0.099, 0.101}, {0, 0, -0.1, 0.1}, {-3, -3, -3.6, -2.4}};
    for (const Case& c : cases) {
        zvZentavisW w;
        w.OpenGraph(0);
        w.SetXAxis(c.lo, c.hi, 0, "", 0, 0);
        EXPECT_NEAR(w.axis[0].min, c.wantLo, 1e-12) << c.lo;
        EXPECT_NEAR(w.axis[0].max, c.wantHi, 1e-12) << c.lo;
        EXPECT_TRUE(std::isfinite(w.xScale[0]));
        // The widened limits, not the ones passed in, must meet the edges of the plot box.
        EXPECT_EQ(AxisXPos(w, c.wantLo), w.plotLeft);
        EXPECT_EQ(AxisXPos(w, c.wantHi), w.plotRight);
    }
}

TEST_F(ChartAxes, LinearTicksFallOnSubStepsWithNumbersOnTheMajors)
{
    zvZentavisW w;
    w.OpenGraph(0);
    const unsigned from = w.GetList()->end;
    w.SetXAxis(0.3, 0.95, 0.1, "", 0, 0);
    const auto recs = zvtest::Records(*w.GetList(), from);
    const auto ticks = AxisXTicks(recs, w.plotBottom);
    // A step of 0.1 has five sub-steps of 0.02. 0.65 / 0.02 = 32.5, so ticks 0 to 32 fit, from 0.3
    // up to 0.94; every fifth one is a major, from 0.3 to 0.9.
    ASSERT_EQ(ticks.size(), 33u);
    const double scale = (w.plotRight - w.plotLeft) / 0.65;
    int majors = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const double v = 0.3 + 0.02 * double(i);
        EXPECT_NEAR(ticks[i].first, (v - 0.3) * scale + w.plotLeft, 1.0) << v;
        const bool major = i % 5 == 0;
        if (major) ++majors;
        // The first tick is a major and serves as the measure: a tick longer than about half of it
        // counts as a major.
        EXPECT_EQ(ticks[i].second > ticks[0].second / 2 + 1, major) << v;
    }
    EXPECT_EQ(majors, 7);
    const std::vector<std::string> want = {"0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"};
    EXPECT_EQ(AxisTexts(recs), want);
}

TEST_F(ChartAxes, LogDecadesGetMajorsAndMinorsByTheStep)
{
    struct Case {
        double step;
        std::vector<double> majors;
        std::vector<std::string> numbers;
        std::vector<int> minorDigits;
    };
    // For a log axis the step chooses a pattern within the decades. 0 puts majors at 1 and 3; 2
    // puts them at each decade, numbers every second one and has even minor digits; 15 puts them
    // at 1, 2, 3, 5 and 7. An empty list of numbers means that they are not compared.
    const Case cases[] = {
        {0, {1, 3, 10, 30, 100, 300, 1000}, {"1", "3", "10", "30", "100", "300", "1000"}, {2, 3, 4, 5, 6, 7, 8, 9}},
        {2, {1, 10, 100, 1000}, {"1", "100"}, {2, 4, 6, 8}},
        {15, {1, 2, 3, 5, 7, 10, 20, 30, 50, 70, 100, 200, 300, 500, 700, 1000}, {}, {2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        zvZentavisW w;
        w.OpenGraph(0);
        const unsigned from = w.GetList()->end;
        w.SetXAxis(1, 1000, c.step, "", 0x80, 0);
        const auto recs = zvtest::Records(*w.GetList(), from);
        const auto ticks = AxisXTicks(recs, w.plotBottom);
        const int majorLen = int(w.charWidth * w.aspect);
        // Sorts the ticks by length. The sets also drop a position that was recorded twice.
        std::set<int> majors, minors;
        for (const auto& t : ticks) (t.second >= majorLen ? majors : minors).insert(t.first);
        // On a log axis scale and offset apply to log10 of the value, so each decade from 1 to
        // 1000 takes a third of the width.
        auto pos = [&](double v) { return int(std::log10(v) * w.xScale[0] + w.xOffset[0] + 0.5); };
        std::set<int> wantMajors;
        for (double v : c.majors) wantMajors.insert(pos(v));
        EXPECT_EQ(majors, wantMajors) << c.step;
        // A minor digit may fall on a major, as 3 does for step 0, so either set will do.
        for (double d : {1.0, 10.0, 100.0})
            for (int k : c.minorDigits) EXPECT_TRUE(minors.count(pos(k * d)) || majors.count(pos(k * d))) << k * d;
        if (!c.numbers.empty()) {
            EXPECT_EQ(AxisTexts(recs), c.numbers) << c.step;
        }
    }
}

TEST_F(ChartAxes, NumbersUseFixedOrExponentFormByTheirSize)
{
    struct Case {
        double lo, hi, step;
        std::vector<std::string> first3;
        std::string last;
    };
    const Case cases[] = {
        {0, 1, 0.5, {"0.0", "0.5", "1.0"}, "1.0"},
        // the step of the axis's choosing (2e4) left no room between the long
        // numbers: it grows until they fit
        {0, 200000, 0, {"0.0e+00", "1.0e+05", "2.0e+05"}, "2.0e+05"},
        {-10, 10, 5, {"-10", "-5", "0"}, "10"},
        {0, 3, 1, {"0", "1", "2"}, "3"},
    };
    for (const Case& c : cases) {
        zvZentavisW w;
        // The spacing of the numbers decides how far the step grows, so the expected texts hold
        // only for this default.
        ASSERT_EQ(w.numspace, 5);
        w.OpenGraph(0);
        const unsigned from = w.GetList()->end;
        w.SetXAxis(c.lo, c.hi, c.step, "", 0, 0);
        const auto texts = AxisTexts(zvtest::Records(*w.GetList(), from));
        ASSERT_GE(texts.size(), 3u) << c.hi;
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3), c.first3) << c.hi;
        EXPECT_EQ(texts.back(), c.last) << c.hi;
    }
}

TEST_F(ChartAxes, ALogLimitAtOrBelowZeroIsReportedAndPlottingGoesOn)
{
    zvZentavisW w;
    w.OpenGraph(0);
    w.SetXAxis(0, 100, 0, "", 0x80, 0);
    w.SetYAxis(0, 1, 0, "", 0, 0);
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    // Only part of the text is compared. The report is a message box alone: zvErrorRaised stays 0,
    // and the plot can be used further.
    EXPECT_NE(zvtest::Boxes()[0].text.find("log axis scale limit <= 0"), std::string::npos);
    EXPECT_EQ(zvErrorRaised, 0);
    const unsigned from = w.GetList()->end;
    w.Move(1, 0.5, 0);
    w.Draw(100, 0.5, 0);
    const auto recs = zvtest::Records(*w.GetList(), from);
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().kind, 'Q');
    EXPECT_EQ(recs.back().args[0], w.plotRight);  // 100 is the top of 1e-10 .. 100
}

// Blue is ignored, so a dark or pure blue pixel counts as ink as well.
bool ChartAxesDark(const wxImage& img, int x, int y) { return img.GetRed(x, y) < 100 && img.GetGreen(x, y) < 100; }

TEST_F(ChartAxes, TickPixelsSitAtTheirComputedColumnsAndTheGridIsDotted)
{
    // The widget's own area is 8000 x 6000 units, so a pixel covers 10 units each way.
    const int W = 800, H = 600;
    zvZentavisW w;
    w.OpenGraph(0);
    w.SetXAxis(0, 10, 0, "", 0, 0);
    w.SetYAxis(-1, 1, 0, "", 0x100, 0);
    w.CloseGraph();
    const wxImage img = zvtest::Play(w, W, H);
    const double scale = (w.plotRight - w.plotLeft) / 10.0, offset = w.plotLeft;
    const int axisRow = w.plotBottom * H / 6000;
    const int tickPx = int(w.charWidth * w.aspect) * H / 6000;  // the major tick's length in pixels
    // The ticks are probed at about half their height, which needs a tick of at least a few
    // pixels.
    ASSERT_GE(tickPx, 4);
    // Allows one column either side, since units are rounded first and then cut down to pixels.
    auto darkNear = [&](int px, int row) {
        for (int dx = -1; dx <= 1; ++dx)
            if (ChartAxesDark(img, px + dx, row)) return true;
        return false;
    };
    for (int v = 1; v < 10; ++v) {
        const int x = int(v * scale + offset + 0.5), px = x * W / 8000;
        const int row = axisRow - tickPx / 2 - 1;
        EXPECT_TRUE(darkNear(px, row)) << v;
        // Half-way between two majors nothing may reach this height, so the row really tells
        // majors apart.
        const int half = int((v + 0.5) * scale + offset + 0.5) * W / 8000;
        EXPECT_FALSE(ChartAxesDark(img, half, row)) << v + 0.5;
    }
    // Grid lines at the inner y majors (-0.8 .. 0.8, step 0.2): dotted rows.
    const double ys = (w.plotTop - w.plotBottom) / 2.0, yo = w.plotBottom + ys;  // device y of value 0 is yo
    // Stays 12 pixels clear of the box sides, where the edge and the ticks of the y axis would
    // count as ink.
    const int pxL = w.plotLeft * W / 8000 + 12, pxR = w.plotRight * W / 8000 - 12;
    for (int k = -4; k <= 4; ++k) {
        const int row = int(k * 0.2 * ys + yo + 0.5) * H / 6000;
        int dark = 0, any = 0;
        // any counts every column and dark those with ink within a row of the line. Between a
        // fifth and nine tenths of the columns must be dark: a missing line falls below that, a
        // solid one above.
        for (int x = pxL; x < pxR; ++x, ++any)
            if (ChartAxesDark(img, x, row) || ChartAxesDark(img, x, row + 1) || ChartAxesDark(img, x, row - 1)) ++dark;
        EXPECT_GT(dark, any / 5) << k;
        EXPECT_LT(dark, any * 9 / 10) << k;
        // half-way between two grid lines: no ink inside the box
        const int mid = int((k * 0.2 + 0.1) * ys + yo + 0.5) * H / 6000;
        if (k < 4) {
            int ink = 0;
            for (int x = pxL; x < pxR; ++x) ink += ChartAxesDark(img, x, mid);
            EXPECT_EQ(ink, 0) << k;
        }
    }
}

}  // namespace

namespace {

TEST_F(ChartAxes, StripAxesPutTicksAndNumbersInABevelledStripWithoutAnAxisLine)
{
    zvZentavisW w;
    // Kept from before OpenGraph, which switches to the strips' font; CloseGraph must bring both
    // values back.
    const short font0 = w.fontnum;
    const float size0 = w.fontsize;
    w.OpenGraph(0x1000);
    ASSERT_EQ(w.axisStripLayout, 1);
    EXPECT_EQ(w.fontsize, 10);  // the strips' font while the plot is open
    const unsigned from = w.GetList()->end;
    w.SetXAxis(0, 10, 0, "ignored title", 0, 0);
    const auto recs = zvtest::Records(*w.GetList(), from);
    const zvAxisStrips& st = w.axisStrips;
    // The anchor is found from the bottom edge upwards, taking off the margins, half a character
    // height and the tick length m4.
    EXPECT_EQ(st.anchorY, w.devBottom - st.m5 - w.charHeight / 2 - st.m4 - st.m2 - st.m1);
    EXPECT_EQ(w.xAxisY, st.anchorY);
    // the strip: filled, then nine inset outlines and a frame outside it
    bool filled = false;
    int outlines = 0;
    for (const auto& r : recs) {
        if (r.kind == 'R' && r.args == std::vector<int>{w.devLeft, st.anchorY, w.devRight, w.devBottom - st.m2})
            filled = true;
        if (r.kind == 'S') ++outlines;
    }
    EXPECT_TRUE(filled);
    // Nine inset outlines and the one outside make ten.
    EXPECT_EQ(outlines, 10);
    // ticks of length m4 below the anchor line, at the scale's positions; no axis line
    std::vector<int> majors;
    // The exact length m4 picks the majors. The second check rejects a horizontal stroke of more
    // than 1000 units, which is what an axis line would look like among these records.
    for (size_t i = 0; i + 1 < recs.size(); ++i) {
        const auto &a = recs[i], &b = recs[i + 1];
        if (a.kind == 'P' && b.kind == 'Q' && b.args[1] == st.anchorY && a.args[0] == b.args[0] &&
            a.args[1] == st.anchorY + st.m4)
            majors.push_back(a.args[0]);
        EXPECT_FALSE(a.kind == 'P' && b.kind == 'Q' && a.args[1] == b.args[1] && b.args[0] - a.args[0] > 1000)
            << "an axis line";
    }
    // The range 0 to 10 in steps of 1 has 11 majors, both ends included.
    ASSERT_EQ(majors.size(), 11u);
    for (int v = 0; v <= 10; ++v) EXPECT_EQ(majors[size_t(v)], int(v * w.xScale[0] + w.xOffset[0] + 0.5)) << v;
    // numbers centred on their ticks below the strip's anchor; no title
    std::vector<std::string> texts;
    for (const auto& r : recs)
        if (r.kind == '[') {
            texts.push_back(r.text);
            // Device y grows downwards, so a larger value lies below the anchor line.
            EXPECT_GT(r.args[1], st.anchorY);
        }
    ASSERT_EQ(texts.size(), 11u);
    EXPECT_EQ(texts.front(), "0");
    EXPECT_EQ(texts.back(), "10");
    w.CloseGraph();
    EXPECT_EQ(w.fontnum, font0);
    EXPECT_EQ(w.fontsize, size0);
    EXPECT_EQ(w.axisStripLayout, 0);
}

}  // namespace
