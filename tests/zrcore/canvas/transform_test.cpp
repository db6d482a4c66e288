// The user-to-device transform: orientation, clamping and rounding, corner
// ordering, the order of setting the rectangles, on-screen angles and the
// hit tests' tolerance regions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "zrcore/canvas/uitransform.h"

namespace {

RectTransform TransformOf(const wxRect& dev, const RectT<double>& usr)
{
    RectTransform t;
    t.SetDevRect(dev);
    t.SetUsrRect(usr);
    return t;
}

TEST(RectTransformTest, MapsCornersWithYUpward)
{
    const RectTransform t = TransformOf(wxRect(0, 0, 1, 1), RectT<double>(0, 1, 1, 0));
    EXPECT_EQ(t.ToDev(0.0, 0.0), wxPoint(0, 1));
    EXPECT_EQ(t.ToDev(1.0, 1.0), wxPoint(1, 0));
    // Round trip of a grid of device points on a larger, offset view.
    const RectTransform u = TransformOf(wxRect(7, 5, 200, 100), RectT<double>(-3, 4, 5, -2));
    for (int x = 7; x <= 207; x += 40)
        for (int y = 5; y <= 105; y += 20) EXPECT_EQ(u.ToDev(u.ToUsr(x, y)), wxPoint(x, y)) << x << "," << y;
    // User y grows upward: a higher user point is a smaller device row.
    EXPECT_LT(u.ToDev(0.0, 3.0).y, u.ToDev(0.0, 1.0).y);
}

TEST(RectTransformTest, ClampsAndRoundsHalvesAwayFromZero)
{
    // One pixel per unit, device y = 100 - user y.
    const RectTransform t = TransformOf(wxRect(0, 0, 100, 100), RectT<double>(0, 100, 100, 0));
    struct Case {
        double x, y;
        int dx, dy;
    } cases[] = {
        {5e9, 50, 1073741824, 50},   {-5e9, 50, -1073741824, 50}, {50, -5e9, 50, 1073741824},
        {50, 5e9, 50, -1073741824},  {2.5, 97.5, 3, 3},           {-2.5, 102.5, -3, -3},
        {2.4999, 97.6, 2, 2},        {-2.4999, 102.4, -2, -2},    {1e300, -1e300, 1073741824, 1073741824},
    };
    for (const Case& c : cases) EXPECT_EQ(t.ToDev(c.x, c.y), wxPoint(c.dx, c.dy)) << c.x << "," << c.y;
    // The accurate form neither clamps nor rounds.
    EXPECT_DOUBLE_EQ(t.ToDevAccurate(5e9, 0).x, 5e9);
    EXPECT_DOUBLE_EQ(t.ToDevAccurate(2.5, 0).x, 2.5);
}

TEST(RectTransformTest, RectanglesKeepOrOrderTheirCorners)
{
    const RectTransform t = TransformOf(wxRect(0, 0, 100, 100), RectT<double>(0, 100, 100, 0));
    const RectT<double> reversed(10, 20, 30, 40);  // y1 < y2
    const wxRect raw = t.ToDev(reversed);
    EXPECT_EQ(raw, wxRect(10, 80, 20, -20));
    EXPECT_EQ(t.ToDevValidated(reversed), wxRect(10, 60, 20, 20));
    const wxRect devs[] = {wxRect(10, 10, 30, 20), wxRect(40, 30, -30, -20), wxRect(40, 10, -30, 20),
                           wxRect(10, 30, 30, -20)};
    for (const wxRect& d : devs) {
        const RectT<double> u = t.ToUsrValidated(d);
        EXPECT_LE(u.x1, u.x2);
        EXPECT_GE(u.y1, u.y2);
        EXPECT_DOUBLE_EQ(u.x1, 10);
        EXPECT_DOUBLE_EQ(u.x2, 40);
        EXPECT_DOUBLE_EQ(u.y1, 90);
        EXPECT_DOUBLE_EQ(u.y2, 70);
    }
}

TEST(RectTransformTest, SettingOrderAndZeroDeviceSizes)
{
    RectTransform a, b;
    a.SetDevRect(wxRect(3, 4, 50, 60));
    a.SetUsrRect(RectT<double>(-1, 2, 3, -4));
    b.SetUsrRect(RectT<double>(-1, 2, 3, -4));
    b.SetDevRect(wxRect(3, 4, 50, 60));
    EXPECT_EQ(a.devOriginX, b.devOriginX);
    EXPECT_EQ(a.devOriginY, b.devOriginY);
    EXPECT_EQ(a.devSpanX, b.devSpanX);
    EXPECT_EQ(a.devSpanY, b.devSpanY);
    EXPECT_EQ(a.usrOriginX, b.usrOriginX);
    EXPECT_EQ(a.usrOriginY, b.usrOriginY);
    EXPECT_EQ(a.usrSpanX, b.usrSpanX);
    EXPECT_EQ(a.usrSpanY, b.usrSpanY);
    EXPECT_EQ(a.devOriginY, 64);
    EXPECT_EQ(a.devSpanY, -60);

    RectTransform z;
    z.SetDevRect(wxRect(0, 0, 0, 0));
    EXPECT_EQ(z.GetDevRect().width, 0);  // not yet derived
    z.SetUsrRect(RectT<double>(0, 1, 1, 0));
    EXPECT_EQ(z.GetDevRect().width, 1);
    EXPECT_EQ(z.GetDevRect().height, 1);
}

TEST(RectTransformTest, DevAngleFollowsTheDirectionOnScreen)
{
    // Unequal scales (4 px per unit across, 1 px per unit up): the angle of
    // a user direction on the screen is that of the mapped vector.
    const RectTransform t = TransformOf(wxRect(0, 0, 400, 100), RectT<double>(0, 100, 100, 0));
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> deg(-180, 180);
    for (int i = 0; i < 50; ++i) {
        const double a = deg(gen), r = a * M_PI / 180;
        const PointT<double> p = t.ToDevAccurate(50, 50), q = t.ToDevAccurate(50 + std::cos(r), 50 + std::sin(r));
        const double seen = std::atan2(-(q.y - p.y), q.x - p.x) * 180 / M_PI;
        EXPECT_NEAR(t.ToDevAngle(a), seen, 1e-9) << a;
    }
    // Equal scales leave it unchanged.
    const RectTransform e = TransformOf(wxRect(0, 0, 100, 100), RectT<double>(0, 100, 100, 0));
    EXPECT_NEAR(e.ToDevAngle(30), 30, 1e-12);
    EXPECT_NEAR(e.ToDevAngle(-135), -135, 1e-12);
}

TEST(RectTransformTest, DevAngleOfFlippedViewsFollowsTheirFormula)
{
    const RectT<double> views[] = {RectT<double>(100, 100, 0, 0), RectT<double>(0, 0, 100, 100),
                                   RectT<double>(100, 0, 0, 100)};
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> deg(-360, 360);
    for (const RectT<double>& v : views) {
        const RectTransform t = TransformOf(wxRect(0, 0, 300, 100), v);
        for (int i = 0; i < 20; ++i) {
            const double a = deg(gen);
            double r = a * M_PI / 180;
            if (v.x1 > v.x2) r = M_PI - r;
            if (v.y1 > v.y2) r = -r;
            const double expected =
                std::atan2(std::sin(r) * -100.0 / (v.y1 - v.y2), 300.0 * std::cos(r) / (v.x2 - v.x1)) * 180 / M_PI;
            EXPECT_NEAR(t.ToDevAngle(a), expected, 1e-9) << a;
        }
    }
}

TEST(RectTransformTest, HitRegionsArePixelExact)
{
    // Two pixels per user unit; a tolerance of 10 px is 5 units.
    const RectTransform t = TransformOf(wxRect(0, 0, 200, 200), RectT<double>(0, 100, 100, 0));
    const PointT<double> p(10, 10);
    EXPECT_TRUE(zrIsPointHit(p, PointT<double>(13, 14), t, 10));  // exactly 10 px apart
    EXPECT_FALSE(zrIsPointHit(p, PointT<double>(13, 14.01), t, 10));

    const PointT<double> a(10, 50), b(60, 50);
    struct Case {
        PointT<double> p;
        bool hit;
    } cases[] = {
        {{30, 55}, false},     // exactly the tolerance across: strict
        {{30, 54.9}, true},    {{30, 45.1}, true},  {{65, 50}, false},  // exactly the tolerance past the end
        {{64.9, 50}, true},    {{5.1, 50}, true},   {{64.5, 54.5}, true},  // 0.9 tol past the end and across
        {{5.5, 45.5}, true},   {{65.5, 50}, false}, {{30, 56}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(zrIsLineHit(c.p, a, b, t, 10), c.hit) << c.p.x << "," << c.p.y;
    // The corner case lies outside the capsule of the same tolerance.
    EXPECT_GT(std::hypot(64.5 - 60, 54.5 - 50) * 2, 10);
}

TEST(RectTransformTest, LengthConversions)
{
    RectTransform t = TransformOf(wxRect(0, 0, 200, 100), RectT<double>(0, 10, 10, 0));
    EXPECT_DOUBLE_EQ(pixels_to_units_x(2.9, t), 0.1);
    EXPECT_DOUBLE_EQ(pixels_to_units_y(2.9, t), 0.2);
    EXPECT_DOUBLE_EQ(pixels_to_units_x(-2.9, t), 0.1);
    EXPECT_DOUBLE_EQ(t.ToDevDistanceX(1), 20);
    EXPECT_DOUBLE_EQ(t.ToDevDistanceY(1), 10);
    EXPECT_DOUBLE_EQ(t.ToUsrDistanceX(20), 1);
    // Along the diagonal direction both scales combine.
    EXPECT_NEAR(t.ToDevDistanceDegrees(1, 45), std::sqrt(0.5 * 400 + 0.5 * 100), 1e-12);
    EXPECT_NEAR(t.ToUsrDistanceRadians(t.ToDevDistanceRadians(3, 0.3), 0.3), 3, 1e-12);
}

}  // namespace
