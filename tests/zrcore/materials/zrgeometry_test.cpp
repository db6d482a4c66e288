/*
 * Exercises plane geometry helpers: angles, line, circle and ellipse crossings, rectangle
 * arithmetic, polygon checks, and a few colour, text and dump routines. Expected values are mostly
 * small cases that can be worked by hand, while the ellipse results are compared with brute-force
 * sums and scans made in the test. Many helpers return a count or a bool and write points or
 * distances to reference arguments, so the return value decides which outputs are meaningful. The
 * tests are independent of each other, and the one that provokes an error clears the shared error
 * object itself.
 */
#include "zrcore/materials/zrgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrcolour.h"

namespace {

typedef PointT<double> P2;
// Arguments run left, top, right, bottom with y pointing up, so a normal rectangle has y1 above
// y2, as in R2(0, 10, 10, 0).
typedef RectT<double> R2;


// Vertices keep the order given, which matters to the orientation and crossing checks. The
// resulting list is indexed from 1.
List<P2> Make(std::initializer_list<std::pair<double, double>> pts)
{
    List<P2> p;
    for (const auto& q : pts) p.append(P2(q.first, q.second));
    return p;
}

// Corners are compared one by one, so a rectangle covering the same area with its corners swapped
// fails.
void ExpectRect(const R2& want, const R2& got)
{
    EXPECT_DOUBLE_EQ(want.x1, got.x1);
    EXPECT_DOUBLE_EQ(want.y1, got.y1);
    EXPECT_DOUBLE_EQ(want.x2, got.x2);
    EXPECT_DOUBLE_EQ(want.y2, got.y2);
}

TEST(Geometry, RangesAnglesAndRandom)
{
    int v = 5;
    // Stepping past the top of the range wraps to the bottom, 5 to 1, and the decrement wraps 1 to
    // 5.
    zrIncrementInRange(v, 1, 5);
    EXPECT_EQ(1, v);
    EXPECT_EQ(5, zrGetDecrementInRange(1, 1, 5));
    // The mean is taken across the 0/360 seam. A plain average of 350 and 10 would give 180, the
    // opposite direction.
    EXPECT_NEAR(0.0, zrGetMeanDegrees(350, 10), 1e-12);
    EXPECT_NEAR(20.0, zrGetAngleDifferenceDegrees(350, 10), 1e-12);
    EXPECT_NEAR(M_PI / 2, zrGetAngleDifferenceRadians(-M_PI / 4, M_PI / 4), 1e-12);
    P2 p(2, 1);
    // p is turned in place. It starts one unit to the right of the centre (1, 1), and a positive
    // quarter turn is anticlockwise, so it ends one unit above at (1, 2).
    zrRotateAroundPoint(P2(1, 1), p, M_PI / 2);
    EXPECT_NEAR(1, p.x, 1e-12);
    EXPECT_NEAR(2, p.y, 1e-12);

    // The generator's own range: with a fixed 32767 the loop practically
    // never ends on this C library.  Mean 0, variance 1 within 5 sigma.
    std::srand(12345);
    // n counts single values, and each call delivers two, so the loop makes n / 2 calls.
    const int n = 100000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n / 2; ++i) {
        double g1, g2;
        zrGaussianRandom(g1, g2);
        sum += g1 + g2;
        sum2 += g1 * g1 + g2 * g2;
    }
    const double mean = sum / n, var = sum2 / n - mean * mean;
    // The standard error of the mean is 1 / sqrt(n), so five of them allow about 0.0158. For the
    // variance it is sqrt(2 / n), which allows about 0.0224.
    EXPECT_NEAR(0.0, mean, 5 / std::sqrt(double(n)));
    EXPECT_NEAR(1.0, var, 5 * std::sqrt(2.0 / n));
}

TEST(Geometry, SegmentsAndLines)
{
    P2 x1, x2;
    // These receive the distances of the crossings from the start of the first segment. With one
    // crossing only s1 and x1 are checked.
    double s1 = -1, s2 = -1;
    // Collinear overlap: from 1 to 2 along the first segment.
    EXPECT_EQ(2, zrIntersectLines(P2(0, 0), P2(2, 0), P2(1, 0), P2(3, 0), x1, x2, s1, s2, 1e-9));
    EXPECT_NEAR(1, s1, 1e-12);
    EXPECT_NEAR(2, s2, 1e-12);
    // End to end: one point, the shared end.
    EXPECT_EQ(1, zrIntersectLines(P2(0, 0), P2(1, 1), P2(1, 1), P2(2, 0), x1, x2, s1, s2, 1e-9));
    EXPECT_NEAR(1, x1.x, 1e-12);
    // The distance is a true length, not a fraction of the segment: the far end of (0, 0)-(1, 1)
    // is at sqrt(2), not 1.
    EXPECT_NEAR(std::sqrt(2.0), s1, 1e-12);
    // Crossing and missing.
    EXPECT_EQ(1, zrIntersectLines(P2(0, 0), P2(2, 2), P2(0, 2), P2(2, 0), x1, x2, s1, s2, 1e-9));
    EXPECT_NEAR(1, x1.y, 1e-12);
    // The two carrier lines do meet, at (3, 3), but that is beyond the end of the first segment.
    EXPECT_EQ(0, zrIntersectLines(P2(0, 0), P2(1, 1), P2(3, 0), P2(3, 5), x1, x2, s1, s2, 1e-9));
    // Segment and line (the line x = 0.5).
    EXPECT_EQ(1, zrIntersectLines(P2(0, 0), P2(1, 0), P2(0.5, 7), M_PI / 2, x1, x2, s1, s2, 1e-9));
    EXPECT_NEAR(0.5, s1, 1e-12);
    // Angle form: anti-parallel lines do not meet; a vertical and a slope do.
    EXPECT_FALSE(zrIntersectLines(P2(0, 0), 0.0, P2(0, 1), M_PI, x1));
    ASSERT_TRUE(zrIntersectLines(P2(2, 0), M_PI / 2, P2(0, 0), M_PI / 4, x1));
    EXPECT_NEAR(2, x1.y, 1e-12);

    double along, across;
    // The distance along is counted from the nearer end when the point lies past it: x = 3 is 1
    // beyond the end at 2. The distance across is the height, 4.
    zrGetDistanceFromLine(P2(3, 4), P2(0, 0), P2(2, 0), along, across);
    EXPECT_NEAR(1, along, 1e-12);
    EXPECT_NEAR(4, across, 1e-12);
    EXPECT_NEAR(1, zrGetDistanceFromLine(P2(0, 1), P2(0, 0), 0.0), 1e-12);
    EXPECT_TRUE(zrIsPointOnLine(P2(0.5, 1e-10), P2(0, 0), P2(1, 0), 1e-9));
    // The point is exactly on the carrier line but 0.5 past the end, so the test concerns the
    // segment, not the infinite line.
    EXPECT_FALSE(zrIsPointOnLine(P2(1.5, 0), P2(0, 0), P2(1, 0), 1e-9));
    EXPECT_FALSE(zrIsPointOnLine(P2(0.5, 0), P2(0, 0), P2(1, 0), -1));  // strict test, no tolerance
}

double Parabola(double x) { return x * x; }

TEST(Geometry, CirclesEllipsesCurves)
{
    P2 x1(9, 9), x2(9, 9);
    // Tangent: one crossing, X2 untouched.
    EXPECT_EQ(1, zrIntersectLineCircle(P2(-2, 1), 0.0, P2(0, 0), 1, x1, x2));
    EXPECT_NEAR(0, x1.x, 1e-12);
    EXPECT_EQ(9, x2.x);
    // Segment from inside: only the second (forward) crossing lies on it.
    EXPECT_EQ(1, zrIntersectLineCircle(P2(0, 0), P2(2, 0), P2(0, 0), 1, x1, x2));
    EXPECT_NEAR(1, x1.x, 1e-12);
    EXPECT_EQ(2, zrIntersectLineEllipse(P2(-5, 0), 0.0, P2(0, 0), 2, 1, x1, x2));
    // The crossing farther along the direction comes first: a line from x = -5 heading right
    // reports 2 before -2.
    EXPECT_NEAR(2, x1.x, 1e-12);
    EXPECT_NEAR(-2, x2.x, 1e-12);

    // The true circumference of (2, 1) is 9.688448 (checked here by
    // integrating the arc length); the closed form is good to 3e-6 of it.
    double arc = 0;
    // Midpoint rule over the full turn, where each step adds the speed hypot(2 sin t, cos t) times
    // the step in t.
    for (int i = 0; i < 100000; ++i) {
        const double t = 2 * M_PI * (i + 0.5) / 100000;
        arc += std::hypot(2 * std::sin(t), std::cos(t)) * 2 * M_PI / 100000;
    }
    EXPECT_NEAR(9.688448, arc, 1e-6);
    EXPECT_NEAR(arc, zrGetEllipseCircumference(2, 1), 3e-6 * arc);
    EXPECT_NEAR(2 * M_PI, zrGetEllipseCircumference(1, 1), 1e-12);
    // A negative radius yields zero instead of a length.
    EXPECT_EQ(0, zrGetEllipseCircumference(-1, 1));

    // The sign tells the side: positive inside the ellipse, negative outside. Half-way out in a
    // unit circle gives 0.5, and a point at distance 2 gives -1.
    EXPECT_NEAR(0.5, zrGetDistanceFromEllipsePerimeter(P2(0.5, 0), 1, 1, 1e-9), 1e-12);
    EXPECT_NEAR(-1, zrGetDistanceFromEllipsePerimeter(P2(2, 0), 1, 1, 1e-9), 1e-12);
    // With one radius zero the ellipse collapses to the segment from -1 to 1 on the x axis, and
    // (0, 1) is one unit from it.
    EXPECT_NEAR(-1, zrGetDistanceFromEllipsePerimeter(P2(0, 1), 1, 0, 1e-9), 1e-12);
    // General ellipse against a dense independent scan of the perimeter.
    const P2 q(2.5, 1.2);
    // The nearest perimeter point lies in the same quadrant as q, so scanning a quarter turn is
    // enough. The start value only has to exceed any real distance.
    double best = 1e300;
    for (int i = 0; i <= 200000; ++i) {
        const double t = M_PI / 2 * i / 200000;
        best = std::fmin(best, std::hypot(2 * std::cos(t) - q.x, std::sin(t) - q.y));
    }
    EXPECT_NEAR(-best, zrGetDistanceFromEllipsePerimeter(q, 2, 1, 1e-8), 1e-6);
    // Straight up is the shortest way out, since the top at (0, 1) is 0.3 away.
    EXPECT_NEAR(0.3, zrGetDistanceFromEllipsePerimeter(P2(0, 0.7), 2, 1, 1e-8), 1e-6);
    // A negative tolerance cannot meet the minimiser's stopping test.
    zrerr().reset();
    // Failure is reported through zrerr() and a result of 0, which alone could be mistaken for a
    // point on the perimeter. The object is cleared before and after because these tests have no
    // fixture to do it.
    EXPECT_EQ(0, zrGetDistanceFromEllipsePerimeter(q, 2, 1, -1));
    EXPECT_NE(std::string(zrerr().chars()).find("Too many iterations in brent"), std::string::npos);
    zrerr().reset();

    // y = x^2 against the line y = 0.5x + 0.5: crossing at x = 1.
    P2 x(0.8, 0);
    // x goes in as the starting guess and comes out as the crossing. The equation x^2 = 0.5x + 0.5
    // also has the root -0.5, and starting at 0.8 leads to the root at 1.
    ASSERT_TRUE(zrIntersectLineCurve(x, P2(0, 0.5), std::atan(0.5), Parabola, 1e-10));
    EXPECT_NEAR(1, x.x, 1e-6);
    EXPECT_NEAR(1, x.y, 1e-6);
}

TEST(Geometry, Rectangles)
{
    const R2 r(0, 10, 10, 0);
    // Rectangles are half open: the left and bottom edges belong to them, the right and top edges
    // do not. Neighbours sharing an edge therefore never both claim a point.
    EXPECT_TRUE(zrIsPointInRect(r, 0, 0));
    EXPECT_FALSE(zrIsPointInRect(r, 10, 5));
    EXPECT_FALSE(zrIsPointInRect(r, 5, 10));
    // The last argument widens the rectangle on its sides, so the right limit moves from 10 to 11
    // and takes in 10.5.
    EXPECT_TRUE(zrIsPointInRect(r, 10.5, 5, 1));
    const R2 s(10, 10, 20, 0);
    R2 out;
    // r and s share only the edge x = 10. That counts as a collision, but the common area has no
    // width, so there is no intersection.
    EXPECT_TRUE(zrRectsCollide(r, s));
    EXPECT_FALSE(zrIntersectRects(out, r, s));
    ASSERT_TRUE(zrIntersectRects(out, r, R2(5, 20, 15, 5)));
    ExpectRect(R2(5, 10, 10, 5), out);

    // Passing outside a corner; fully inside; clipped across.
    EXPECT_FALSE(zrIsLineInRect(r, P2(9, 12), P2(12, 9)));
    P2 a(1, 1), b(2, 3);
    // The end points are clipped in place. A segment that is already inside returns true with its
    // ends unchanged.
    EXPECT_TRUE(zrLimitLineToRect(r, a, b));
    EXPECT_EQ(1, a.x);
    a = P2(-5, 5);
    b = P2(15, 5);
    EXPECT_TRUE(zrLimitLineToRect(r, a, b));
    EXPECT_EQ(0, a.x);
    EXPECT_EQ(10, b.x);
    a = P2(-10, -10);
    b = P2(20, 20);
    EXPECT_TRUE(zrLimitLineToRect(r, a, b));
    EXPECT_NEAR(0, a.x, 1e-12);
    EXPECT_NEAR(10, b.y, 1e-12);

    R2 acc(1, 2, 3, 0);
    zrAccumulateRect(acc, R2(5, 5, 5, 1));  // zero size: ignored
    ExpectRect(R2(1, 2, 3, 0), acc);
    // An all-zero rectangle works as the empty start value: accumulating into it just takes over
    // the other rectangle.
    R2 zero(0, 0, 0, 0);
    zrAccumulateRect(zero, acc);
    ExpectRect(acc, zero);
    // The union takes the smaller x1 and y2 and the larger y1 and x2, giving -1, 2, 3, -4.
    zrAccumulateRect(acc, R2(-1, 1, 2, -4));
    ExpectRect(R2(-1, 2, 3, -4), acc);
    R2 g(0, 1, 1, 0);
    // x grows by 1 and y by 2 on both sides, so the unit square becomes 3 wide and 5 high.
    zrGrowRect(g, 1, 2);
    ExpectRect(R2(-1, 3, 2, -2), g);
}

TEST(Geometry, ColourTextAndDumps)
{
    // Red sits in the lowest byte, so 0x99 is red and 0x33 is blue. The integer built here has no
    // alpha part, and the conversion yields 255 for it.
    const int c = (0x33 << 16) + (0x66 << 8) + 0x99;
    const ZRColour col = int_to_colour(c);
    EXPECT_EQ(0x99, col.Red());
    EXPECT_EQ(0x66, col.Green());
    EXPECT_EQ(0x33, col.Blue());
    EXPECT_EQ(255, col.Alpha());
    EXPECT_EQ(c, colour_to_int(col));
    EXPECT_STREQ("1.500000", dtoa(1.5).Chars());

    testing::internal::CaptureStdout();
    zrDumpRect(R2(1, 2, 3, 4), "box %s");  // a label is never a format
    zrDumpPoint(PointT<int>(3, -4), "p");
    zrDumpAngle(M_PI, "a");
    // Fetching the text also ends the capture, so this has to come before the checks for their own
    // output to reach the console.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DBG:: box %s top-left(2.000000,1.000000) bottom-right(4.000000,3.000000)"), std::string::npos);
    EXPECT_NE(out.find("DBG:: p xy(3,-4)"), std::string::npos);
    EXPECT_NE(out.find("DBG:: a 3.14159 - 180.0000deg."), std::string::npos);
}

TEST(Geometry, SubtractRect)
{
    // The flag picks how the L-shaped rest is divided. Taking the lower left unit from a 2 by 2
    // square leaves a full-width strip on top when true, and a full-height strip on the right when
    // false.
    struct Case {
        bool horizontal;
        R2 first, second;
    } cases[] = {
        {true, R2(1, 1, 2, 0), R2(0, 2, 2, 1)},
        {false, R2(0, 2, 1, 1), R2(1, 2, 2, 0)},
    };
    for (const Case& c : cases) {
        List<R2> l;
        l.append(R2(0, 2, 2, 0));
        zrSubtractRect(l, R2(0, 1, 1, 0), c.horizontal);
        ASSERT_EQ(2, l.size());
        ExpectRect(c.first, l[1]);
        ExpectRect(c.second, l[2]);
    }
    // A hole in the middle leaves four pieces whose areas add up.
    List<R2> l;
    l.append(R2(0, 3, 3, 0));
    l.append(R2(10, 1, 11, 0));
    zrSubtractRect(l, R2(1, 2, 2, 1), true);
    ASSERT_EQ(5, l.size());
    double area = 0;
    // The pieces take the place of the rectangle they came from, at positions 1 to 4, and must
    // cover 9 - 1 = 8. The rectangle the cut does not touch moves to position 5.
    for (int i = 1; i <= 4; ++i) area += l[i].Width() * l[i].Height();
    EXPECT_NEAR(8, area, 1e-12);
    ExpectRect(R2(10, 1, 11, 0), l[5]);
    zrSubtractRect(l, R2(-1, 5, 20, -1), true);  // covers everything
    EXPECT_EQ(0, l.size());
}

TEST(Geometry, LineRectAndLinePolygon)
{
    const R2 r(0, 1, 1, 0);
    P2 x1, x2;
    EXPECT_EQ(2, zrIntersectLineRect(x1, x2, P2(0, 0), M_PI / 4, r));
    EXPECT_EQ(1, zrIntersectLineRect(x1, x2, P2(0, 2), -M_PI / 4, r));  // touches (1, 1)
    EXPECT_EQ(0, zrIntersectLineRect(x1, x2, P2(0, 3), 0.0, r));
    EXPECT_EQ(2, zrIntersectLineRect(x1, x2, P2(0, 0.5), 0.0, r));

    const List<P2> sq = Make({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    List<P2> pts;
    ASSERT_EQ(2, zrIntersectLinePolygon(pts, P2(-1, 0.5), P2(2, 0.5), sq, 1e-9));
    EXPECT_NEAR(0, pts[1].x, 1e-12);
    EXPECT_NEAR(1, pts[2].x, 1e-12);
    EXPECT_EQ(0, zrIntersectLinePolygon(pts, P2(-1, 1), P2(1, -1), sq, 1e-9));  // touches a vertex
    EXPECT_EQ(0, zrIntersectLinePolygon(pts, P2(0.5, 0.5), P2(0.5, 0.5), sq, 1e-9));
    List<double> d;
    // This overload returns distances from the start of the segment instead of points. The top
    // edge is 0.5 above the start.
    ASSERT_EQ(1, zrIntersectLinePolygon(d, P2(0.5, 0.5), P2(0.5, 3), sq, 1e-9));
    EXPECT_NEAR(0.5, d[1], 1e-12);
    // Through a vertex from inside to outside counts once.
    EXPECT_EQ(1, zrIntersectLinePolygon(d, P2(0.5, 0.5), P2(2, 2), sq, 1e-9));
}

TEST(Geometry, PolygonChecks)
{
    const List<P2> sq = Make({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Reversing a copy gives the same outline with the opposite orientation, so only the vertex
    // order can account for the different answers.
    List<P2> rev = sq;
    rev.reverse();
    EXPECT_TRUE(zrCheckPolygonVerticesAntiClockwise(sq));
    EXPECT_FALSE(zrCheckPolygonVerticesAntiClockwise(rev));
    EXPECT_FALSE(zrCheckPolygonVerticesAntiClockwise(List<P2>()));
    EXPECT_FALSE(zrCheckPolygonEdgesIntersect(sq));
    // Bow-ties of every size are self-crossing (the tolerance follows the size).
    for (double scale : {1.0, 0.1, 1e-6, 1e4}) {
        SCOPED_TRACE(scale);
        // The second and fourth edges are the plain sides here, while the first and third are
        // diagonals crossing at the centre. The other outline has a dent at (0.5, 0.2) but no
        // crossing, so being concave must not be enough to fail.
        const List<P2> bow = Make({{0, 0}, {scale, scale}, {scale, 0}, {0, scale}});
        EXPECT_TRUE(zrCheckPolygonEdgesIntersect(bow));
        const List<P2> ok = Make({{0, 0}, {scale, 0}, {scale, scale}, {0.5 * scale, 0.2 * scale}, {0, scale}});
        EXPECT_FALSE(zrCheckPolygonEdgesIntersect(ok));
    }
    ExpectRect(R2(-2, 5, 4, -1), zrGetPolygonBoundingRect(Make({{1, 5}, {-2, 3}, {4, -1}})));
    // An empty polygon gives the all-zero rectangle, the same value that zrAccumulateRect treats
    // as empty.
    ExpectRect(R2(0, 0, 0, 0), zrGetPolygonBoundingRect(List<P2>()));
}

}  // namespace
