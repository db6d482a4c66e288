/*
 * Checks plane transformations, stacks of nested placements and 4-component 3D matrices against
 * results worked out by hand or by formula. Exact comparisons mark values that must carry no
 * rounding; the others allow a small tolerance.
 */
#include "zrcore/base/zrtransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(TransformMatrix, RightAngleIsSnappedOnlyInSet)
{
    zrTransformMatrix t;
    t.Set(90, 0, 0);
    // Listed row by row: cosine, minus sine and x shift come first, then sine, cosine and y shift.
    const double expect[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(t.m[k], expect[k]) << k;
    zrTransformMatrix inv;
    inv.SetInverse(90, 0, 0);
    EXPECT_NE(inv.m[0], 0.0);  // cos 90 degrees kept unrounded
    // In double arithmetic the cosine of pi / 2 is about 6.1e-17 and not 0.
    EXPECT_NEAR(inv.m[0], 6.1e-17, 1e-18);
    EXPECT_EQ(inv.m[1], 1.0);
    EXPECT_TRUE(zrTransformMatrix().IsTranslation());
    EXPECT_TRUE(zrTransformMatrix(0, 3, 4).IsTranslation());
    EXPECT_FALSE(t.IsTranslation());
}

TEST(TransformMatrix, AffineMapAndItsInverse)
{
    // The fixed seed repeats the same trials on each run. Angles up to 400 degrees either way also
    // cover more than a full turn.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-400, 400);
    for (int trial = 0; trial < 50; ++trial) {
        const double ang = u(rng), tx = u(rng) / 10, ty = u(rng) / 10;
        const zrTransformMatrix f(ang, tx, ty);
        zrTransformMatrix b;
        b.SetInverse(ang, tx, ty);
        const PointT<double> p(u(rng) / 40, u(rng) / 40);
        // Rotation counter-clockwise about the origin, then translation.
        const double a = ang * M_PI / 180;
        const PointT<double> q = f.Multiply(p);
        EXPECT_NEAR(q.x, p.x * std::cos(a) - p.y * std::sin(a) + tx, 1e-12);
        EXPECT_NEAR(q.y, p.x * std::sin(a) + p.y * std::cos(a) + ty, 1e-12);
        const PointT<double> back = b.Multiply(q);
        EXPECT_NEAR(back.x, p.x, 1e-12);
        EXPECT_NEAR(back.y, p.y, 1e-12);
        const zrTransformMatrix id = f.Multiply(b);
        // k % 4 == 0 picks elements 0, 4 and 8, the diagonal.
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(id.m[k], (k % 4 == 0) ? 1.0 : 0.0, 1e-12);
        // Angles turn with the rotation, translation ignored.
        const double d = f.TransformAngleDegrees(10);
        // remainder folds away full turns, so 370 and 10 degrees count as equal.
        EXPECT_NEAR(std::remainder(d - (10 + ang), 360.0), 0.0, 1e-9);
    }
    EXPECT_NEAR(zrTransformMatrix(0, 5, -2).TransformAngleDegrees(45), 45, 1e-12);
}

TEST(MatrixStack, NestedPlacements)
{
    zrMatrixStack s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.IsTranslation());
    // The placement pushed last applies first: (0, 0) shifts to (1, 0), turns to (0, 1) and shifts
    // to (1, 1).
    s.PushMatrix(90, 1, 0);
    s.PushMatrix(0, 1, 0);
    const PointT<double> a = s.ToAbs(PointT<double>(0, 0));
    EXPECT_NEAR(a.x, 1, 1e-15);
    EXPECT_NEAR(a.y, 1, 1e-15);
    const PointT<double> o = s.ToObj(PointT<double>(1, 1));
    EXPECT_NEAR(o.x, 0, 1e-15);
    EXPECT_NEAR(o.y, 0, 1e-15);
    // Given a single number, ToAbs and ToObj convert an angle in degrees instead of a point.
    EXPECT_NEAR(s.ToAbs(0.0), 90, 1e-12);
    EXPECT_NEAR(s.ToObj(90.0), 0, 1e-12);
    EXPECT_FALSE(s.IsTranslation());

    zrMatrixStack copy(s);  // copies both lists and both combined matrices
    s.PopMatrix();
    const PointT<double> one = s.ToAbs(PointT<double>(1, 0));  // only the 90 degree placement left
    EXPECT_NEAR(one.x, 1, 1e-15);
    EXPECT_NEAR(one.y, 1, 1e-15);
    s.PopMatrix();
    const PointT<double> same = s.ToAbs(PointT<double>(3, 4));
    // Exact equality: an empty stack must hand points back without rounding.
    EXPECT_EQ(same.x, 3);
    EXPECT_EQ(same.y, 4);
    EXPECT_TRUE(s.IsTranslation());
    EXPECT_EQ(s.ToAbs(33.0), 33.0);
    // The copy still holds both placements after the original was emptied.
    EXPECT_NEAR(copy.ToAbs(PointT<double>(0, 0)).y, 1, 1e-15);
}

TEST(Transform3d, ElementaryMatricesAndProducts)
{
    zrTransform3dMatrix rz, t, sc;
    rz.loadRotationOZ(M_PI / 2);
    t.loadTranslation(1, 2, 3);
    sc.loadScaling(2, 3, 4);
    // Traced by hand: scaling gives (2, 3, 4), rotation (-3, 2, 4), translation (-2, 4, 7).
    const Point3dT<double> p(1, 1, 1, 1);
    const Point3dT<double> q = t * (rz * (sc * p));  // scale, rotate, translate
    EXPECT_NEAR(q.x, -3 + 1, 1e-12);
    EXPECT_NEAR(q.y, 2 + 2, 1e-12);
    EXPECT_NEAR(q.z, 4 + 3, 1e-12);
    EXPECT_EQ(q.w, 1);
    // In a product the rightmost matrix applies first, so the order matches the nested form.
    const Point3dT<double> q2 = (t * rz * sc) * p;  // the same through matrix products
    EXPECT_NEAR(q2.x, q.x, 1e-12);
    EXPECT_NEAR(q2.y, q.y, 1e-12);
    EXPECT_NEAR(q2.z, q.z, 1e-12);

    zrTransform3dMatrix rx, ry;
    rx.loadRotationOX(M_PI / 2);
    ry.loadRotationOY(M_PI / 2);
    const Point3dT<double> y = rx * Point3dT<double>(0, 1, 0, 0);  // y turns to z about x
    EXPECT_NEAR(y.z, 1, 1e-15);
    EXPECT_NEAR(y.y, 0, 1e-15);
    const Point3dT<double> z = ry * Point3dT<double>(0, 0, 1, 0);  // z turns to x about y
    EXPECT_NEAR(z.x, 1, 1e-15);
    EXPECT_NEAR(z.z, 0, 1e-15);
    // w = 0 cancels the translation column, so x stays 1 instead of becoming 2.
    const Point3dT<double> w = t * Point3dT<double>(1, 1, 1, 0);  // directions are not translated
    EXPECT_EQ(w.x, 1);
}
