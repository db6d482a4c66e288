// Peak finding: the peak and its crossings of a fraction of the peak value
// on sampled curves whose answers are known in closed form (a parabola's
// vertex, a Gaussian's widths at half maximum, 1/e and 1/e^2).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zrcore/zentavis/zvpeak.h"

namespace {

struct ChartPeakCase {
    const char* name;
    std::vector<float> y;  // at x = 0, 1, 2, ...
    int start;
    float level;
    double xPeak, yPeak, xLeft, xRight;
};

TEST(ChartPeak, PeaksAndCrossingsOfSmallSampleSets)
{
    const ChartPeakCase cases[] = {
        // parabola through (1, 1), (2, 4), (3, 1): vertex (2, 4); half of 4
        // is crossed a third of the way down each side
        {"symmetric", {0, 1, 4, 1, 0}, -1, 0.5f, 2, 4, 4.0 / 3, 8.0 / 3},
        // the last sample is the peak: no parabola, the right edge is the peak
        {"peak at the end", {0, 1, 2, 3}, -1, 0.5f, 3, 3, 1.5, 3},
        // parabola through (0, 0), (1, 4), (2, 3): vertex (1.3, 4.225); it
        // never falls below 2.1125 on the right
        {"never below on the right", {0, 4, 3, 3}, -1, 0.5f, 1.3, 4.225, 1 - (4 - 2.1125) / 4, 3},
        // climbing from a start sample finds the nearest local maximum
        {"climb left", {0, 1, 4, 1, 0, 2, 5, 2}, 4, 0.5f, 2, 4, 4.0 / 3, 8.0 / 3},
        {"climb right", {0, 1, 4, 1, 0, 2, 5, 2}, 5, 0.5f, 6, 5, 6 - 2.5 / 3, 6 + 2.5 / 3},
        // a negative peak at the end: the peak sample is below its own
        // threshold, and nothing outside the samples is read
        {"negative peak at the end", {-3, -2, -1}, -1, 0.5f, 2, -1, 2, 2},
    };
    for (const ChartPeakCase& c : cases) {
        std::vector<float> x(c.y.size());
        for (size_t i = 0; i < x.size(); ++i) x[i] = float(i);
        double xp = -9, yp = -9, xl = -9, xr = -9;
        zvFindPeak(x.data(), c.y.data(), 0, int(x.size()) - 1, c.start, c.level, xp, yp, xl, xr);
        EXPECT_NEAR(xp, c.xPeak, 1e-6) << c.name;
        EXPECT_NEAR(yp, c.yPeak, 1e-6) << c.name;
        EXPECT_NEAR(xl, c.xLeft, 1e-6) << c.name;
        EXPECT_NEAR(xr, c.xRight, 1e-6) << c.name;
    }
}

TEST(ChartPeak, GaussianWidthsAtHalfMaximumOneOverEAndOneOverESquared)
{
    // exp(-x^2/2) falls to f at x = +-sqrt(-2 ln f)
    std::vector<float> x, y;
    for (int i = -500; i <= 500; ++i) {
        const double v = i * 0.01;
        x.push_back(float(v));
        y.push_back(float(std::exp(-v * v / 2)));
    }
    struct Width {
        float level;
        double width;
    } widths[] = {{0.5f, 2 * std::sqrt(2 * std::log(2.0))},
                  {float(std::exp(-1.0)), 2 * std::sqrt(2.0)},
                  {float(std::exp(-2.0)), 4.0}};
    for (const Width& w : widths) {
        double xp, yp, xl, xr;
        zvPeakSearch(x.data(), y.data(), 0, int(x.size()) - 1, -1, w.level, xp, yp, xl, xr);
        EXPECT_NEAR(xp, 0, 1e-6);
        EXPECT_NEAR(yp, 1, 1e-6);
        EXPECT_NEAR(xr - xl, w.width, 1e-4) << w.level;
        EXPECT_NEAR(xr + xl, 0, 1e-4) << w.level;
    }
    // a sub-range whose highest sample is its right end, x = -1: the
    // threshold is half of exp(-1/2), crossed at x = -sqrt(1 + 2 ln 2)
    double xp, yp, xl, xr;
    zvFindPeak(x.data(), y.data(), 100, 400, -1, 0.5f, xp, yp, xl, xr);
    EXPECT_FLOAT_EQ(float(xp), x[400]);
    EXPECT_EQ(xr, xp);
    EXPECT_NEAR(xl, -std::sqrt(1 + 2 * std::log(2.0)), 1e-4);
}

TEST(ChartPeak, ParabolaVertexAndItsDegenerateCases)
{
    struct Case {
        float xs[3], ys[3];
        double xv, yv;
    } cases[] = {
        {{0, 1, 3}, {-1, 2, 2}, 2, 3},        // y = 3 - (x - 2)^2
        {{1, 1, 2}, {0, 1, 2}, 0, 0},         // two equal abscissae
        {{0, 1, 2}, {1, 2, 3}, 0, 0},         // a straight line
        {{0, 0.5f, 1}, {0, 0.25f, 1}, 0, 0},  // y = x^2: vertex at the origin
    };
    for (const Case& c : cases) {
        double xv = -9, yv = -9;
        zvParabolaVertex(c.xs, c.ys, xv, yv);
        EXPECT_NEAR(xv, c.xv, 1e-9);
        EXPECT_NEAR(yv, c.yv, 1e-9);
        double ax, ay;
        zvParabolaPeak(c.xs, c.ys, ax, ay);
        EXPECT_EQ(ax, xv);
        EXPECT_EQ(ay, yv);
    }
}

}  // namespace
