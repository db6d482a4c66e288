// The z scale of a series: its device index ("calciz") and a 3-D move or
// draw on a series whose z scale was never set.
#include <gtest/gtest.h>

#include <string>

#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwindows.h"
#include "zv_env.h"

namespace {

class ChartZScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
    static int Reports(const char* text)
    {
        int n = 0;
        for (const Box& b : zvtest::Boxes()) n += b.text.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(ChartZScale, CalcizMapsTheZAxisLimitsOntoTheBoxDepth)
{
    ZentavisW w;
    w.OpenGraph(0x73);
    w.ViewPoint3D(0.5f, 0.5f, 0);
    w.XAxis3D(-1, 1, 0, "x", 0, 2);
    w.YAxis3D(-2, 2, 0, "y", 0, 2);
    w.ZAxis3D(-3, 5, 0, "z", 0, 2);
    ASSERT_NE(w.z1, w.z2);
    EXPECT_NEAR(w.calciz(-3, 2), w.z1, 1);
    EXPECT_NEAR(w.calciz(5, 2), w.z2, 1);
    EXPECT_NEAR(w.calciz(1, 2), (w.z1 + w.z2) / 2.0, 1);
    EXPECT_EQ(w.calcix(1, 2), w.CalcIX(1, 2));
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(ChartZScale, AnUndefinedZScaleIsReportedOnceAndDrawsNothing)
{
    ZentavisW w;
    w.OpenGraph(0x73);
    w.ViewPoint3D(0.5f, 0.5f, 0);
    // Series 1 gets x and y scales only.
    w.XAxis3D(-1, 1, 0, "x", 0x20, 1);
    w.YAxis3D(-2, 2, 0, "y", 0x20, 1);
    const unsigned from = w.GetList()->end;
    w.movedraw3d(0, 0, 0, 1, 1);
    w.movedraw3d(0.5f, 0.5f, 0.5f, 1, 2);
    EXPECT_EQ(Reports("Code Error: undefined z-axis scale"), 1);
    EXPECT_EQ(Reports("Code Error: undefined x-axis scale"), 0);
    EXPECT_EQ(zvErrorRaised, 0);
    EXPECT_EQ(w.GetList()->end, from);  // nothing recorded
    // Series 4 has no scale at all: each of its three is reported once.
    w.movedraw3d(0, 0, 0, 4, 2);
    w.movedraw3d(0, 0, 0, 4, 2);
    EXPECT_EQ(Reports("Code Error: undefined z-axis scale"), 2);
    EXPECT_EQ(Reports("Code Error: undefined x-axis scale"), 1);
    EXPECT_EQ(Reports("Code Error: undefined y-axis scale"), 1);
    EXPECT_EQ(w.GetList()->end, from);
    // With its z scale, series 1 draws.
    w.ZAxis3D(-3, 3, 0, "z", 0x20, 1);
    const unsigned before = w.GetList()->end;
    w.movedraw3d(0, 0, 0, 1, 1);
    w.movedraw3d(0.5f, 0.5f, 0.5f, 1, 2);
    EXPECT_GT(w.GetList()->end, before);
    EXPECT_EQ(Reports("Code Error: undefined z-axis scale"), 2);
}

}  // namespace
