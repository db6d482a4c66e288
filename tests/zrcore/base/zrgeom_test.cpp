/*
 * Checks the rectangle, point and size templates on worked values: signed extents, centres, edges
 * that count as inside and zeroed defaults, then the degree and radian conversions, partly down to
 * the exact double.
 */
#include "zrcore/base/zrgeom.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Geometry, IntRectangles)
{
    struct Case {
        RectT<int> r;
        int width, height, cx, cy;
    };
    // Extents are second corner minus first, so 10 to 0 gives -10 and is not put in order; the
    // integer centre of 0 and 5 is 5 / 2 = 2.
    const Case cases[] = {
        {RectT<int>(10, 0, 0, 5), -10, 5, 5, 2},
        {RectT<int>(0, 0, -3, -3), -3, 3, -1, -1},  // truncation toward zero
        {RectT<int>(1, 2, 4, 8), 3, 6, 2, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r.Width(), c.width);
        EXPECT_EQ(c.r.Height(), c.height);
        EXPECT_EQ(c.r.getCentre().x, c.cx);
        EXPECT_EQ(c.r.getCentre().y, c.cy);
    }
    // The x corners run backwards, yet points from 0 to 10 must still count as inside, both edges
    // included.
    const RectT<int> r(10, 0, 0, 5);
    EXPECT_TRUE(r.Contains(PointT<int>(0, 5)));
    EXPECT_TRUE(r.Contains(PointT<int>(10, 0)));
    EXPECT_FALSE(r.Contains(PointT<int>(11, 0)));
    EXPECT_FALSE(r.Contains(PointT<int>(5, -1)));
}

TEST(Geometry, DoubleRectanglesAndDefaults)
{
    const RectT<double> r(0, 0, 1, 1);
    EXPECT_TRUE(r.Contains(PointT<double>(1, 1)));
    EXPECT_FALSE(r.Contains(PointT<double>(1.0000001, 1)));
    EXPECT_DOUBLE_EQ(RectT<double>(1, 3, 2, 6).getCentre().y, 4.5);
    const PointT<std::complex<double>> z;
    EXPECT_EQ(z.x, std::complex<double>(0.0));
    const SizeT<float> s;
    EXPECT_EQ(s.width, 0.0f);
    const RectT<float> e;
    EXPECT_EQ(e.x2, 0.0f);
}

TEST(Geometry, AngleConversion)
{
    EXPECT_EQ(zrDegreesToRadians(180), M_PI);  // exactly the double nearest pi
    EXPECT_EQ(zrRadiansToDegrees(zrDegreesToRadians(180)), 180.0);
    EXPECT_NEAR(zrDegreesToRadians(90), M_PI / 2, 1e-16);
}
