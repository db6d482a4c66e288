// Quick plots scaled from their data: limits, the evenly spaced x values,
// the second and third plots' axes, the series styles they borrow, and the
// limits of 50 random arrays against an independent python implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

// Only widgets are made here, no windows, so there are no events to pump afterwards.
class AutoScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
};

// The y limits series 0 was given: the values at the bottom and top of the box.
void AutoYLimits(const zvZentavisW& w, double& lo, double& hi)
{
    // Undoes device = value * scale + offset. With a scale of -1000 and an offset of 6000, a
    // bottom at 5000 gives 1 and a top at 1000 gives 5.
    lo = (w.plotBottom - w.yOffset[0]) / w.yScale[0];
    hi = (w.plotTop - w.yOffset[0]) / w.yScale[0];
}

// Keeps the moves ('P') and lines ('Q') recorded from list position from onwards. Axis ticks are
// moves and lines too, so callers must pick out the curve themselves.
std::vector<zvtest::Record> AutoLines(const zvZentavisW& w, unsigned from)
{
    std::vector<zvtest::Record> out;
    for (auto& r : zvtest::Records(*const_cast<zvZentavisW&>(w).GetList(), from))
        if (r.kind == 'P' || r.kind == 'Q') out.push_back(r);
    return out;
}

TEST_F(AutoScale, FiveValuesWithoutXAreSpreadOverTheResetXLimits)
{
    zvZentavisW w;
    w.OpenGraph(0);
    const float y[5] = {1, 3, 2, 5, 4};
    w.AutoY(y, 5);
    double lo, hi;
    AutoYLimits(w, lo, hi);
    EXPECT_NEAR(lo, 1, 1e-9);
    EXPECT_NEAR(hi, 5, 1e-9);
    // the curve is the last five points recorded
    const auto recs = AutoLines(w, 0);
    ASSERT_GE(recs.size(), 5u);
    // Without x values, point i of n lies at i / (n - 1), here 0, 0.25, 0.5, 0.75 and 1. The first
    // point is a move and the others are lines.
    for (int i = 0; i < 5; ++i) {
        const auto& r = recs[recs.size() - 5 + size_t(i)];
        EXPECT_EQ(r.kind, i == 0 ? 'P' : 'Q');
        EXPECT_EQ(r.args[0], w.CalcIX(0.25 * i, 0)) << i;
        EXPECT_EQ(r.args[1], w.CalcIY(y[i], 0)) << i;
    }
    EXPECT_EQ(w.CalcIX(0, 0), w.plotLeft);
    EXPECT_EQ(w.CalcIX(1, 0), w.plotRight);
    // y numbers every 0.5 from 1 to 5
    int numbers = 0;
    for (const auto& r : zvtest::Records(*w.GetList())) numbers += r.kind == '[';
    // (5 - 1) / 0.5 + 1 = 9. The x axis adds no numbers, or the count would be higher.
    EXPECT_EQ(numbers, 9);
}

TEST_F(AutoScale, ConstantValuesWidenBeforeTheStepIsChosen)
{
    struct Case {
        float v;
        double lo, hi;
    };
    // Negative limits: the rounding factors 1.000001 and 0.999999 move them a
    // step outwards (-5 .. -4.5 becomes -5.1 .. -4.4).
    const Case cases[] = {{2.0f, 2.0, 2.2}, {0.0f, 0.0, 0.01}, {-5.0f, -5.1, -4.4}};
    for (const Case& c : cases) {
        // A new widget per case makes each one a first plot, whose limits are those of series 0.
        zvZentavisW w;
        const float y[3] = {c.v, c.v, c.v};
        w.AutoY(y, 3);
        double lo, hi;
        AutoYLimits(w, lo, hi);
        EXPECT_NEAR(lo, c.lo, 1e-9) << c.v;
        EXPECT_NEAR(hi, c.hi, 1e-9) << c.v;
    }
}

TEST_F(AutoScale, TheSecondPlotHasItsYAxisOnTheRightAndTheThirdNone)
{
    zvZentavisW w;
    w.OpenGraph(0);
    const double x[3] = {0, 1, 2}, y1[3] = {0, 10, 5}, y2[3] = {100, 300, 200};
    w.AutoXY(x, y1, 3);
    EXPECT_EQ(w.yAxisX, w.plotLeft);
    // Marks the end of the list, so that only the texts of the next plot are counted.
    unsigned from = w.GetList()->end;
    w.AutoXY(x, y2, 3);
    EXPECT_EQ(w.yAxisX, w.plotRight);
    int texts = 0;
    for (const auto& r : zvtest::Records(*w.GetList(), from)) texts += r.kind == '[';
    EXPECT_GT(texts, 2);  // the right axis' numbers
    from = w.GetList()->end;
    w.AutoXY(x, y1, 3);
    texts = 0;
    for (const auto& r : zvtest::Records(*w.GetList(), from)) texts += r.kind == '[';
    // The third plot records no numbers at all, neither for y nor for x.
    EXPECT_EQ(texts, 0);
}

TEST_F(AutoScale, PlotsAfterTheNinthBorrowSeriesNinesStyle)
{
    zvZentavisW w;
    for (int i = 0; i < ZV_SERIES; ++i) w.linestyle[i] = 0;
    w.linestyle[9] = -1;  // markers only
    w.cursoripen[9] = 7;
    w.OpenGraph(0);
    const float x[4] = {0, 1, 2, 3}, y[4] = {1, 2, 1, 2};
    // Plots 1 to 8 draw lines; from plot 9 on the style of series 9 applies, so the loop runs past
    // the boundary to see that it stays.
    for (int plot = 1; plot <= 11; ++plot) {
        const unsigned from = w.GetList()->end;
        w.AutoXY(x, y, 4);
        int lines = 0;
        const auto recs = zvtest::Records(*w.GetList(), from);
        // the curve's own records follow the last pen selection
        size_t start = 0;
        // Finds the last pen selection, which skips the lines of axes and ticks recorded before
        // the curve.
        for (size_t i = 0; i < recs.size(); ++i)
            if (recs[i].kind == 'W') start = i;
        for (size_t i = start; i < recs.size(); ++i) lines += recs[i].kind == 'Q';
        // Four points joined by lines give three 'Q' records; markers alone give none.
        EXPECT_EQ(lines, plot >= 9 ? 0 : 3) << plot;
        if (plot >= 9) {
            // The borrowed style shows up in slot 0, the series these plots are drawn with.
            EXPECT_EQ(w.cursoripen[0], 7);
        }
    }
}

TEST_F(AutoScale, ASingleValueRecordsOneMoveAndNoneRecordsNothing)
{
    zvZentavisW w;
    w.OpenGraph(0);
    // With both axes set beforehand, AutoY adds no axes of its own and the one move is all that is
    // recorded.
    w.SetXAxis(0, 1, 0, "", 0, 0);
    w.SetYAxis(0, 1, 0, "", 0, 0);
    unsigned from = w.GetList()->end;
    const float v = 0.5f;
    w.AutoY(&v, 1);
    const auto recs = AutoLines(w, from);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, 'P');
    EXPECT_EQ(recs[0].args[1], w.CalcIY(0.5, 0));
    from = w.GetList()->end;
    w.AutoY(&v, 0);
    // AutoXY takes float and double arrays; the cast tells the compiler which one a bare null
    // pointer means.
    w.AutoXY(static_cast<const float*>(nullptr), &v, 0);
    EXPECT_EQ(w.GetList()->end, from);
}

TEST_F(AutoScale, RandomArraysGetTheLimitsOfAnIndependentImplementation)
{
    std::string script;
    {
        FILE* f = std::fopen(ZR_TEST_DATA_DIR "/zentavis/autoscale_limits.py", "r");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) script.append(buf, n);
        std::fclose(f);
    }
    std::istringstream out(zvtest::Python(script, ""));
    std::string line;
    int cases = 0;
    // A line reads "n v1 .. vn ; low high".
    while (std::getline(out, line)) {
        std::istringstream in(line);
        int n = 0;
        in >> n;
        std::vector<float> y(static_cast<size_t>(n));
        for (float& v : y) {
            std::string t;
            in >> t;
            v = float(std::strtod(t.c_str(), nullptr));
        }
        std::string sep;
        double wantLo = 0, wantHi = 0;
        in >> sep >> wantLo >> wantHi;
        // A wrong number of values would put something else in this place, so it is caught before
        // the limits are compared.
        ASSERT_EQ(sep, ";");
        zvZentavisW w;
        w.AutoY(y.data(), n);
        double lo, hi;
        AutoYLimits(w, lo, hi);
        // Relative to the size of the limits: for -3 and 5 it is 8e-9.
        const double tol = 1e-9 * (std::fabs(wantLo) + std::fabs(wantHi));
        EXPECT_NEAR(lo, wantLo, tol) << line;
        EXPECT_NEAR(hi, wantHi, tol) << line;
        ++cases;
    }
    // Without this count a script that printed nothing would let the test pass with no comparison
    // made.
    EXPECT_EQ(cases, 50);
}

}  // namespace
