#include "zrcore/numerics/zrpeaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Result {
    int count;
    std::vector<float> px, py;
};

Result run(std::vector<float> y, int maxPeaks, int window, bool byHeight, std::vector<float> x = {})
{
    if (x.empty())
        for (size_t i = 0; i < y.size(); ++i) x.push_back(static_cast<float>(i));
    float* px = nullptr;
    float* py = nullptr;
    Result r;
    r.count = getLargestPeaks(x.data(), y.data(), static_cast<int>(y.size()), px, py, maxPeaks, window, byHeight);
    if (px) r.px.assign(px, px + maxPeaks);
    if (py) r.py.assign(py, py + maxPeaks);
    delete[] px;
    delete[] py;
    return r;
}

const std::vector<float> kTwoPeaks = {0, 1, 3, 1, 0, 2, 5, 2, 0};

}  // namespace

TEST(PeakSearch, TwoPeaksByPositionAndHeight)
{
    for (bool byHeight : {false, true}) {
        const Result r = run(kTwoPeaks, 2, 3, byHeight);
        EXPECT_EQ(r.count, 2);
        EXPECT_EQ(r.px, (std::vector<float>{2, 6}));
        EXPECT_EQ(r.py, (std::vector<float>{3, 5}));
    }
    // Spare slots stay zero and sort ahead.
    const Result r3 = run(kTwoPeaks, 3, 3, false);
    EXPECT_EQ(r3.count, 2);
    EXPECT_EQ(r3.px, (std::vector<float>{0, 2, 6}));
    EXPECT_EQ(r3.py, (std::vector<float>{0, 3, 5}));
}

TEST(PeakSearch, KeepsTheHighestWhenSlotsRunOut)
{
    const Result r = run(kTwoPeaks, 1, 3, false);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.px, (std::vector<float>{6}));
    EXPECT_EQ(r.py, (std::vector<float>{5}));
    // Three peaks, two slots, the lowest in the middle: it never displaces.
    const Result h = run({0, 4, 0, 0, 1, 0, 0, 3, 0, 0}, 2, 3, true);
    EXPECT_EQ(h.count, 3);
    EXPECT_EQ(h.px, (std::vector<float>{7, 1}));
    EXPECT_EQ(h.py, (std::vector<float>{3, 4}));
}

TEST(PeakSearch, ParabolaRefinementFindsTheVertex)
{
    // Samples of an off-grid parabola: the 3-point vertex is exact; the
    // wider windows use more points and stay on it too.
    std::vector<float> x, y;
    for (int i = 0; i < 12; ++i) {
        x.push_back(0.5f * i);
        y.push_back(static_cast<float>(10.0 - 2.0 * std::pow(0.5 * i - 2.3, 2)));
    }
    for (int window : {3, 4, 6}) {
        const Result r = run(y, 1, window, false, x);
        ASSERT_GE(r.count, 1) << window;
        EXPECT_NEAR(r.px[0], 2.3, 1e-5) << window;
        EXPECT_NEAR(r.py[0], 10.0, 1e-5) << window;
    }
}

TEST(PeakSearch, EdgesAndArguments)
{
    // A window maximum at the last sample ends the scan.
    EXPECT_EQ(run({0, 5, 0, 1, 2, 9}, 3, 3, false).count, 1);
    // A plateau's first sample is a peak; a sample equal to its left one is not.
    EXPECT_EQ(run({0, 4, 4, 0, 0, 0}, 3, 3, false).count, 1);
    EXPECT_EQ(run({0, 0, 4, 4, 0, 0, 0}, 3, 2, false).count, 1);
    // Two samples at one x make the parabola degenerate: the search fails.
    EXPECT_EQ(run({0, 3, 2, 0, 0, 0}, 3, 3, false, {0, 1, 1, 2, 3, 4}).count, -1);
    // window 1 behaves as 2; bad arguments give -1.
    EXPECT_EQ(run(kTwoPeaks, 2, 1, false).px, run(kTwoPeaks, 2, 2, false).px);
    EXPECT_EQ(run({0, 1}, 2, 3, false).count, -1);
    EXPECT_EQ(run(kTwoPeaks, 0, 3, false).count, -1);
    float* px = nullptr;
    float* py = nullptr;
    EXPECT_EQ(getLargestPeaks(nullptr, nullptr, 9, px, py, 2, 3, false), -1);
    // Caller-provided arrays are filled in place.
    std::vector<float> x(9), y = kTwoPeaks, ox(2, 7.f), oy(2, 7.f);
    for (int i = 0; i < 9; ++i) x[i] = static_cast<float>(i);
    float* bx = ox.data();
    float* by = oy.data();
    EXPECT_EQ(getLargestPeaks(x.data(), y.data(), 9, bx, by, 2, 3, false), 2);
    EXPECT_EQ(bx, ox.data());
    EXPECT_EQ(ox, (std::vector<float>{2, 6}));
}

TEST(PeakSearch, NearbyPeaksMerge)
{
    // Window 2: the merge distance is |x[1] - x[0]|/2 = 0.5, maxima 2 apart
    // stay separate.
    const Result sep = run({0, 2, 1, 3, 0, 0, 0, 0}, 4, 2, false);
    EXPECT_EQ(sep.count, 2);
    EXPECT_EQ(sep.px[1], 0.0f);
    EXPECT_NEAR(sep.px[2], 1.0, 0.5);
    EXPECT_NEAR(sep.px[3], 3.0, 0.5);
    // Window 6: merge distance 2.5.  The first window's maximum at 5 sees
    // the second maximum at 7 and is refined towards it (heights 3 and 4
    // weigh the two vertices: x = 43/7); the second window's peak at 7 is
    // near and higher, so it replaces the first.
    const Result m = run({0, 0, 0, 0, 1, 3, 1, 4, 1, 0, 0, 0, 0, 0}, 3, 6, false);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.px, (std::vector<float>{0, 0, 7}));
    EXPECT_EQ(m.py, (std::vector<float>{0, 0, 4}));
    // One wide window shows the five-point refinement with a second maximum
    // two samples on: vertices (2, 4) and (4, 3), weighted x = 20/7, height
    // interpolated between them.
    const Result w = run({0, 1, 4, 1, 3, 1, 0, 0, 0, 0}, 1, 9, false);
    EXPECT_EQ(w.count, 1);
    EXPECT_NEAR(w.px[0], 20.0 / 7.0, 1e-6);
    EXPECT_NEAR(w.py[0], 4.0 - 3.0 / 7.0, 1e-6);
}
