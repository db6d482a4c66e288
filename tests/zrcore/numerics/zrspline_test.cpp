#include "zrcore/numerics/zrspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"

namespace {

class SplineTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

// f(x) = x^3 - 2x^2 + 3x - 1 and g(x) = -0.5x^3 + x + 4, with derivatives.
double F(double x) { return ((x - 2) * x + 3) * x - 1; }
double dF(double x) { return (3 * x - 4) * x + 3; }
double d2F(double x) { return 6 * x - 4; }
double G(double x) { return -0.5 * x * x * x + x + 4; }
double dG(double x) { return -1.5 * x * x + 1; }
double d2G(double x) { return -3 * x; }

TEST_F(SplineTest, NaturalSplineThroughThreePointsMatchesHandSolution)
{
    // Equal spacing h = 1: the natural end conditions leave
    // 4*M1 = 6*(y0 - 2*y1 + y2), so M1 = -3, and between the points the
    // cubic is A*y0 + B*y1 + ((A^3-A)*M0 + (B^3-B)*M1)/6.
    const CSplineData pts[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    CSpline s(pts, 3, "tri", false);
    ASSERT_TRUE(s.IsLoaded());
    EXPECT_DOUBLE_EQ(s.CalcY1(1.0), 1.0);
    EXPECT_NEAR(s.Calcd2Y1dx2(0.0), 0.0, 1e-14);
    EXPECT_NEAR(s.Calcd2Y1dx2(2.0), 0.0, 1e-14);
    EXPECT_NEAR(s.Calcd2Y1dx2(1.0), -3.0, 1e-14);
    EXPECT_NEAR(s.CalcY1(0.5), 0.5 + 1.125 / 6.0, 1e-14);
    EXPECT_NEAR(s.CalcY1(1.5), 0.5 + 1.125 / 6.0, 1e-14);
    EXPECT_NEAR(s.CalcdY1dx(1.0), 0.0, 1e-14);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST_F(SplineTest, ClampedSplineReproducesCubicsExactlyOnUnevenPoints)
{
    // Clustered and spread points exercise the interval lookup table; a
    // spline clamped with the true end slopes reproduces a cubic everywhere,
    // including beyond the ends where the end pieces are extended.
    const std::vector<double> xs = {-1.0, -0.99, -0.98, 0.0, 0.5, 3.0, 3.1, 3.15, 7.0, 10.0};
    std::vector<CSplineData> pts;
    for (double x : xs) pts.push_back({x, F(x), G(x)});
    CSpline s;
    s.SetGradients(dF(xs.front()), dF(xs.back()), dG(xs.front()), dG(xs.back()));
    s.Load(pts.data(), static_cast<int>(pts.size()), "cubic", true);
    ASSERT_TRUE(s.IsLoaded());
    for (double x = -2.0; x <= 11.0; x += 0.0137) {
        const double scale = 1.0 + std::fabs(F(x)) + std::fabs(G(x));
        EXPECT_NEAR(s.CalcY1(x), F(x), 1e-9 * scale) << x;
        EXPECT_NEAR(s.CalcdY1dx(x), dF(x), 1e-8 * scale) << x;
        EXPECT_NEAR(s.Calcd2Y1dx2(x), d2F(x), 1e-7 * scale) << x;
        EXPECT_NEAR(s.CalcY2(x), G(x), 1e-9 * scale) << x;
        EXPECT_NEAR(s.CalcdY2dx(x), dG(x), 1e-8 * scale) << x;
        EXPECT_NEAR(s.Calcd2Y2dx2(x), d2G(x), 1e-7 * scale) << x;
    }
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST_F(SplineTest, ZeroEndGradientsAndReloadKeepSettings)
{
    const CSplineData pts[] = {{0, 1, 0}, {1, 3, 0}, {2, 2, 0}, {4, 5, 0}};
    CSpline s;
    s.SetGradients(0, 0, 1e100, 1e100);
    s.Load(pts, 4, nullptr, false);
    EXPECT_NEAR(s.CalcdY1dx(0.0), 0.0, 1e-13);
    EXPECT_NEAR(s.CalcdY1dx(4.0), 0.0, 1e-13);
    EXPECT_STREQ(s.GetName(), "unspecified");
    // A natural end instead: the second derivative vanishes there.
    s.SetGradients(1e100, 0, 1e100, 1e100);
    s.Load(pts, 4, "n", false);
    EXPECT_NEAR(s.Calcd2Y1dx2(0.0), 0.0, 1e-13);
    EXPECT_NEAR(s.CalcdY1dx(4.0), 0.0, 1e-13);
}

TEST_F(SplineTest, FailuresGoToTheErrorRecordAndGiveZero)
{
    // Left of the table the first interval is used: here it has zero width.
    const CSplineData gap[] = {{0, 0, 0}, {0, 1, 0}, {1, 2, 0}};
    CSpline g(gap, 3, "Gap", false);
    zrerr().reset();
    EXPECT_EQ(g.CalcY1(-0.5), 0.0);
    EXPECT_EQ(static_cast<int>(zrerr()), 1);
    EXPECT_STREQ(zrerr().chars(), "Bad data calculating splineGap");
    zrerr().reset();

    const CSplineData ok[] = {{0, 0, 0}, {1, 1, 0}};
    CSpline o(ok, 2, "Ok", false);
    EXPECT_EQ(o.CalcY1(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_STREQ(zrerr().chars(), "out of data range calculating spline Ok");
    zrerr().reset();

    CSpline one(ok, 1, "One", false);  // no interval at all
    EXPECT_FALSE(one.IsLoaded());
    EXPECT_NE(static_cast<int>(zrerr()), 0);
    zrerr().reset();
    EXPECT_EQ(one.CalcY1(0.5), 0.0);
    CSpline empty;
    EXPECT_EQ(empty.CalcY1(0.5), 0.0);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

class MultiSplineTest : public SplineTest {
protected:
    // y = x on [0, 1] and y = 3 - 2x... joined at 1 with a kink; each segment
    // is linear so any spline through it is exact.
    const CSplineData seg1[3] = {{0, 0, 10}, {0.5, 0.5, 10}, {1, 1, 10}};
    const CSplineData seg2[3] = {{1, 1, 20}, {1.5, 0, 20}, {2, -1, 20}};
    void Build(MultiCSpline& m)
    {
        m.Initialise(2, "two", true);
        m.LoadSegment(seg1, 3, 1e100, 1e100, 1e100, 1e100);
        m.LoadSegment(seg2, 3, 1e100, 1e100, 1e100, 1e100);
    }
};

TEST_F(MultiSplineTest, SegmentsJoinAndEndsAreNudgedIn)
{
    MultiCSpline m;
    EXPECT_EQ(m.CalcY1(0.5), 0.0);  // not ready yet
    Build(m);
    ASSERT_TRUE(m.IsReady());
    EXPECT_NEAR(m.CalcdY1dx(1.0), 1.0, 1e-12);  // x = 1 belongs to the first segment
    EXPECT_NEAR(m.CalcdY1dx(1.0 + 1e-9), -2.0, 1e-12);
    EXPECT_NEAR(m.CalcY1(0.25), 0.25, 1e-12);
    EXPECT_NEAR(m.CalcY1(1.75), -0.5, 1e-12);
    EXPECT_NEAR(m.CalcY1(2.0 + 1e-9), -1.0 - 2e-9, 1e-12);  // the second segment, at the caller's x
    EXPECT_NEAR(m.CalcY1(-1e-9), -1e-9, 1e-12);
    EXPECT_NEAR(m.CalcY2(0.3), 10.0, 1e-12);
    EXPECT_NEAR(m.CalcY2(1.3), 20.0, 1e-12);
    EXPECT_NEAR(m.CalcdY2dx(1.3), 0.0, 1e-12);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    EXPECT_EQ(m.CalcY1(5.0), 0.0);  // more than a bin outside
    EXPECT_STREQ(zrerr().chars(), "out of data range calculating spline two");
}

TEST_F(MultiSplineTest, LoadingErrors)
{
    MultiCSpline m;
    m.Initialise(2, "gappy", false);
    m.LoadSegment(seg1, 3, 1e100, 1e100, 1e100, 1e100);
    const CSplineData off[2] = {{1.0001, 0, 0}, {2, 1, 0}};
    m.LoadSegment(off, 2, 1e100, 1e100, 1e100, 1e100);
    EXPECT_STREQ(zrerr().chars(), "MultiCSpline data not contiguous in gappy\n");
    EXPECT_EQ(m.GetLoadedSegments(), 1);
    EXPECT_FALSE(m.IsReady());
    zrerr().reset();
    m.LoadSegment(seg2, 3, 1e100, 1e100, 1e100, 1e100);
    EXPECT_TRUE(m.IsReady());
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    m.LoadSegment(seg2, 3, 1e100, 1e100, 1e100, 1e100);  // a third of two
    EXPECT_EQ(static_cast<int>(zrerr()), 507);
    EXPECT_NE(std::string(zrerr().chars()).find("Too many segments in MultiCSpline"), std::string::npos);
}

TEST_F(MultiSplineTest, CopiesAreIndependent)
{
    MultiCSpline a;
    Build(a);
    MultiCSpline b;
    b = a;
    MultiCSpline c(a);
    a.Initialise(1, "other", false);  // releases a's segments
    EXPECT_FALSE(a.IsReady());
    EXPECT_NEAR(b.CalcY1(1.75), -0.5, 1e-12);
    EXPECT_NEAR(c.CalcY1(0.25), 0.25, 1e-12);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST(WriteSplineDataCode, WritesRowsAndRefusesBadFormats)
{
    const std::string path = std::string(ZR_BINARY_DIR) + "/h6_spline_code.txt";
    const double x[] = {0.4, 0.5};
    const double y1[] = {0.49, 0.62};
    const double y2[] = {4.86, 5.5};
    std::remove(path.c_str());
    WriteSplineDataCode(x, y1, y2, 2, path.c_str(), "%g");
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "CSplineData data[]={\n  {0.4,0.49,4.86},\n  {0.5,0.62,5.5},\n};\n");
    in.close();

    WriteSplineDataCode(x, nullptr, y2, 1, path.c_str(), "%.3f");
    std::ifstream in2(path);
    std::stringstream all2;
    all2 << in2.rdbuf();
    EXPECT_EQ(all2.str(), "CSplineData data[]={\n  {0.400,0.000,4.860},\n};\n");
    in2.close();

    // Formats that are not one conversion of a double write nothing.
    for (const char* bad : {"%s", "%g%g", "%d", "%n"}) {
        std::remove(path.c_str());
        WriteSplineDataCode(x, y1, y2, 2, path.c_str(), bad);
        std::ifstream none(path);
        EXPECT_FALSE(none.good()) << bad;
    }
    WriteSplineDataCode(x, y1, y2, 2, "/nonexistent-dir/x.txt", "%g");  // silently nothing
    std::remove(path.c_str());
}

}  // namespace
