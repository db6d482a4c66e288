/*
 * Exercises the tensor types three ways: component names and indices, rotation, and diagonal
 * tensors whose components are expressions. Rotation results are compared with a plain array
 * calculation, for which toM3 copies a tensor and rotation() builds the matrix, so the library
 * code is not checked against itself. Each test builds its own tensors and depends on no other,
 * but within a test later expectations build on earlier assignments.
 */
#include "zrcore/object/zrtensor.h"

#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrnamedvar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using cd = std::complex<double>;

namespace {

// Independent 3 x 3 helpers over (row, column) arrays.
struct M3 {
    cd a[3][3];
};
// Tensor subscripts run from 1 and array subscripts from 0, hence the shift by one.
M3 toM3(const CFtensor& t)
{
    M3 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.a[i][j] = t(i + 1, j + 1);
    return m;
}
cd det(const M3& m)
{
    const auto& a = m.a;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}
// R for a rotation about axis 1, 2 or 3 as the tensors define it.
void rotation(int axis, double th, double R[3][3])
{
    // The sign of s fixes the sense of rotation: it is positive above the diagonal for axes 1 and
    // 3 but below it for axis 2. Flipping one sign would turn the comparison matrix the other way.
    const double c = std::cos(th), s = std::sin(th);
    const double r1[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    const double r2[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    const double r3[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    const double(*r)[3] = axis == 1 ? r1 : axis == 2 ? r2 : r3;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R[i][j] = r[i][j];
}

}  // namespace

TEST(Tensor, ComponentNames)
{
    struct Case {
        const char* name;
        const char* prefix;
        int s, f;
    };
    // The prefix matches in either case, but the component letters must be lower case, and text
    // after them is ignored. Index 0 means no match. The symmetric index has no yx or zy, so
    // "epsyx" gives 0 there and 7 in the full one.
    const Case cases[] = {
        {"EPSzy", "eps", 0, 9},       {"epsZY", "eps", 0, 0}, {"epsyx", "eps", 0, 7}, {"epsxx", "eps", 1, 1},
        {"Epsyz_extra", "eps", 6, 6}, {"epsxz", "eps", 5, 5}, {"abcxx", "eps", 0, 0}, {"eps", "eps", 0, 0},
        {"epsx", "eps", 0, 0},        {"zz", "", 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getSTensorIdx(c.name, c.prefix), c.s) << c.name;
        EXPECT_EQ(getFTensorIdx(c.name, c.prefix), c.f) << c.name;
    }
}

TEST(Tensor, ComponentAccess)
{
    CFtensor t;
    // Distinct values, k - ki, make any swapped component show up.
    for (int k = 1; k <= 9; ++k) t[k] = cd(k, -k);
    EXPECT_EQ(&t(2, 1), &t.yx);
    EXPECT_EQ(&t(1, 3), &t.xz);
    EXPECT_EQ(&t(3, 2), &t.zy);
    EXPECT_EQ(&t(2, 2), &t.yy);
    // Addresses are compared because a component that merely holds zero would pass a comparison by
    // value.
    EXPECT_EQ(&t(0, 1), &CFtensor::_zero);
    EXPECT_EQ(&t[10], &CFtensor::_zero);
    CStensor s(t);
    EXPECT_EQ(s[3], cd(3, -3));
    EXPECT_EQ(&s[4], &CStensor::_zero);
    EXPECT_EQ(Transp(t).xy, t.yx);
    EXPECT_EQ(Transp(t).zz, t.zz);
    EXPECT_TRUE(IsIsotropic(CStensor(cd(2, 1))));
    s += cd(1, 0);
    EXPECT_EQ(s.xx, cd(2, -1));
    CFtensor iden;
    iden.SetIden();
    EXPECT_TRUE(IsIsotropic(iden));
    EXPECT_TRUE(IsDiagonal(iden));
    EXPECT_FALSE(IsNonZero(CFtensor()));
    const CFtensor prod = Mult(t, iden);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(prod[k], t[k]);
}

TEST(Tensor, RotationAboutTheZAxis)
{
    CFtensor d;
    d.xx = 1, d.yy = 2, d.zz = 3;
    CFtensor r;
    // A quarter turn swaps the first two diagonal values: xx becomes c*c*1 + s*s*2 = 2. The
    // computed cosine is about 6e-17 rather than 0, hence the tolerances.
    ASSERT_TRUE(Rotate(r, d, 3, M_PI / 2));
    EXPECT_NEAR(r.xx.real(), 2, 1e-15);
    EXPECT_NEAR(r.yy.real(), 1, 1e-15);
    EXPECT_EQ(r.zz, cd(3));
    EXPECT_TRUE(IsDiagonal(r));
    CFtensor untouched(cd(7));
    EXPECT_FALSE(Rotate(untouched, d, 5, 0.3));
    EXPECT_EQ(untouched.xx, cd(7));
    EXPECT_EQ(Rotate(d, 0, 0.3).yy, cd(2));  // the copy comes back for a bad axis
    const CFtensor iso(cd(2.5, 0.1));
    const CFtensor ri = Rotate(iso, 1, 1.234);
    // Exact equality is intended: an isotropic tensor must come back without even rounding error.
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(ri[k], iso[k]);
}

TEST(Tensor, RotationIsASimilarityTransform)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int axis = 1; axis <= 3; ++axis) {
        for (int trial = 0; trial < 10; ++trial) {
            CFtensor t;
            for (int k = 1; k <= 9; ++k) t[k] = cd(u(rng), u(rng));
            const double th = 3 * u(rng);
            const CFtensor r = Rotate(t, axis, th);
            double R[3][3];
            rotation(axis, th, R);
            // R t R^T written out in full.
            const M3 m = toM3(t);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    // Indexing the second factor as R[j][l] supplies the transpose.
                    cd e = 0;
                    for (int k = 0; k < 3; ++k)
                        for (int l = 0; l < 3; ++l) e += R[i][k] * m.a[k][l] * R[j][l];
                    EXPECT_NEAR(std::abs(r(i + 1, j + 1) - e), 0, 1e-14);
                }
            // Trace and determinant survive any rotation, so these two checks hold whatever sign
            // convention rotation() uses.
            EXPECT_NEAR(std::abs((r.xx + r.yy + r.zz) - (t.xx + t.yy + t.zz)), 0, 1e-14);
            EXPECT_NEAR(std::abs(det(toM3(r)) - det(m)), 0, 1e-14);
        }
    }
}

TEST(Tensor, DiagonalParameterTensor)
{
    zrNameSpace ns;
    zrParameter<double> expr;
    expr.SetExpression(&ns, ZRString("2*3"));
    ASSERT_DOUBLE_EQ(expr.GetValue(), 6.0);

    DStensor t(expr);
    EXPECT_FALSE(t.xx.IsValue());  // each component keeps the expression
    EXPECT_STREQ(t.zz.GetExpression().Chars(), "2*3");
    EXPECT_EQ(&t[4], &DStensor::_zero);
    EXPECT_EQ(t[6].GetValue(), 0.0);
    EXPECT_TRUE(IsIsotropic(t));

    DStensor copy;
    // Assignment carries the expression over, while the values-only copy below stores its result,
    // 6.
    copy = t;
    EXPECT_STREQ(copy.yy.GetExpression().Chars(), "2*3");
    DStensor flat;
    flat.CopyFrom(ZRNS_VALUES_ONLY, t);
    EXPECT_TRUE(flat.xx.IsValue());
    EXPECT_EQ(flat.xx.GetValue(), 6.0);

    t += 1.5;  // expressions become plain values above their evaluation
    EXPECT_TRUE(t.xx.IsValue());
    EXPECT_EQ(t.xx.GetValue(), 7.5);
    EXPECT_EQ(t.zz.GetValue(), 7.5);
    t.yy = 1.0;
    EXPECT_FALSE(IsIsotropic(t));
    // copy was taken before the first addition and still evaluates to 6, so yy becomes 1 + 6 = 7
    // and zz 7.5 + 6 = 13.5.
    t += copy;
    EXPECT_EQ(t.yy.GetValue(), 7.0);
    EXPECT_EQ(t.zz.GetValue(), 13.5);
}
