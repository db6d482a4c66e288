// Two-variable polynomial and grid-spline functions and their wrapper.
#include "zrcore/numerics/zrfunc2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/materials/zrmatfunc.h"

namespace {

// zrerr() is state shared by all tests here, so it is cleared on both sides of each one. A test
// that provokes several errors must also reset it in between, or a later check could read the
// earlier code.
class Func2DTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

PolyFunction2D* Poly22()
{
    // c[i][j] multiplies x1^i * x2^j, giving 1 + 2 x2 + 3 x1 + 4 x1 x2. The caller prepares the
    // result where needed and deletes it.
    auto* p = new PolyFunction2D();
    p->name = "p";
    p->alloc(2, 2);
    double** c = p->getCoefs();
    c[0][0] = 1;
    c[0][1] = 2;
    c[1][0] = 3;
    c[1][1] = 4;
    return p;
}

// A spline over f(x1, x2) = x1^2 + sin(x2) sampled on a uniform grid.
CSplineFunction2D* SampledSpline(int m, int n, int type)
{
    auto* s = new CSplineFunction2D();
    s->name = "s";
    s->setType(type);
    s->SetLimits(0, 2, 10, 20);
    s->alloc(m, n);
    double** v = s->getCoefs();
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            // Samples are 0-based and must sit where the spline places its knots, evenly from
            // limit to limit. m and n must be at least 2, or the division is 0/0.
            const double x1 = 2.0 * i / (m - 1), x2 = 10 + 10.0 * j / (n - 1);
            v[i][j] = x1 * x1 + std::sin(x2);
        }
    s->Prepare();
    return s;
}

TEST_F(Func2DTest, PolynomialValueAndRangeChecks)
{
    PolyFunction2D* p = Poly22();
    p->Prepare();
    EXPECT_DOUBLE_EQ(p->Value(1, 1), 10);
    EXPECT_DOUBLE_EQ(p->Value(2, -1), 1 - 2 + 6 - 8);
    p->enLims = true;
    p->x1min = p->x2min = 0;
    p->x1max = p->x2max = 1;
    p->Prepare();
    // The argument is a few rounding steps above x1max = 1, and the range check must tolerate
    // that: 1 + 3 = 4.
    EXPECT_DOUBLE_EQ(p->Value(1 + 1e-15, 0), 4);
    EXPECT_EQ(zrerr().getErrNoRef(), 0);
    // A real overshoot returns 0 and raises 4101, with detail giving the offending argument: 1 for
    // x1, 2 for x2.
    EXPECT_EQ(p->Value(1.1, 0), 0);
    EXPECT_EQ(zrerr().getErrNoRef(), 4101);
    EXPECT_EQ(zrerr().detail, 1);
    zrerr().reset();
    EXPECT_EQ(p->Value(0, -0.5), 0);
    EXPECT_EQ(zrerr().detail, 2);
    zrerr().reset();
    p->x1max = -1;
    p->Prepare();
    EXPECT_FALSE(p->IsPrepared());
    EXPECT_NE(std::string(zrerr().chars(true)).find("param limits were silly"), std::string::npos);
    delete p;

    PolyFunction2D big;
    // alloc takes the oversized table and Prepare is what rejects it. The same object becomes
    // usable once reallocated at the limit.
    big.alloc(501, 1);
    big.Prepare();
    EXPECT_NE(std::string(zrerr().chars(true)).find("too many x1 coefficients (max 500"), std::string::npos);
    big.alloc(500, 1);
    big.Prepare();
    EXPECT_TRUE(big.IsPrepared());
}

TEST_F(Func2DTest, SplineGridsInterpolationAndAgreementOfTypes)
{
    CSplineFunction2D* s = SampledSpline(3, 2, 1);
    ASSERT_TRUE(s->IsPrepared());
    // The grid arrays are read from index 1, unlike the coefficient table.
    EXPECT_EQ(s->getX1Grid()[1], 0);
    EXPECT_EQ(s->getX1Grid()[2], 1);
    EXPECT_EQ(s->getX1Grid()[3], 2);
    EXPECT_EQ(s->getX2Grid()[1], 10);
    EXPECT_EQ(s->getX2Grid()[2], 20);
    delete s;

    // Both steps are 0.25 (2/8 and 10/40), so the points in the loop below are all knots.
    CSplineFunction2D* lin = SampledSpline(9, 41, 1);
    CSplineFunction2D* bic = SampledSpline(9, 41, 0);
    // On a grid line type 1 is that row's spline; both types agree at knots.
    for (double x1 : {0.0, 0.25, 1.0, 2.0})
        for (double x2 : {10.0, 12.5, 20.0}) {
            EXPECT_NEAR(lin->Value(x1, x2), x1 * x1 + std::sin(x2), 1e-12);
            EXPECT_NEAR(bic->Value(x1, x2), x1 * x1 + std::sin(x2), 1e-12);
        }
    // Between grid lines: type 1 is linear in x1, the bicubic follows x1^2.
    const double x2 = 13.3;
    const double row = std::sin(x2);
    // Halfway between rows 0 and 0.25 the linear blend gives 0.03125, while x1^2 is 0.015625, so
    // the tolerance tells them apart.
    EXPECT_NEAR(lin->Value(0.125, x2), 0.5 * (0.0 + 0.0625) + row, 2e-4);
    // A linear blend of rows 0.75 and 1 would give 0.825 here, outside the tolerance around 0.81.
    EXPECT_NEAR(bic->Value(0.9, x2), 0.81 + row, 2e-3);
    EXPECT_EQ(zrerr().getErrNoRef(), 0);
    // Outside the limits.
    EXPECT_EQ(lin->Value(2.5, 12), 0);
    EXPECT_EQ(zrerr().getErrNoRef(), 4101);
    zrerr().reset();
    delete lin;
    delete bic;
}

TEST_F(Func2DTest, TextBlocksRoundTripBothKinds)
{
    CSplineFunction2D* s = SampledSpline(4, 5, 0);
    TextBlock tb;
    ASSERT_TRUE(s->WriteTB(tb));
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(tb.getText()));
    CSplineFunction2D r;
    ASSERT_TRUE(r.ReadTB(in)) << zrerr().chars();
    EXPECT_EQ(r.getType(), 0);
    EXPECT_TRUE(r.enLims);
    EXPECT_EQ(r.x2max, 20);
    // No Prepare is called on r, so ReadTB itself must leave the function ready to evaluate.
    EXPECT_NEAR(r.Value(1.3, 17.1), s->Value(1.3, 17.1), 1e-6);
    delete s;

    PolyFunction2D* p = Poly22();
    TextBlock pb;
    ASSERT_TRUE(p->WriteTB(pb));
    TextBlock pin;
    ASSERT_TRUE(pin.LoadBlock(pb.getText()));
    PolyFunction2D q;
    ASSERT_TRUE(q.ReadTB(pin));
    EXPECT_FALSE(q.enLims);
    EXPECT_DOUBLE_EQ(q.Value(1, 1), 10);
    delete p;

    TextBlock tooBig;
    ASSERT_TRUE(tooBig.LoadBlock("begin <Poly2DFunc(1.0)> \"p\"\n  500 1 0 0 0 0 0\n  1\nend\n"));
    PolyFunction2D t;
    EXPECT_FALSE(t.ReadTB(tooBig));
}

TEST_F(Func2DTest, WrapperOwnsAndDuplicatesItsFunction)
{
    ZRFunction2D empty;
    EXPECT_EQ(empty.Value(1, 1), 0);
    TextBlock tb;
    EXPECT_FALSE(empty.ReadTB(tb));

    MatFunction2D a;
    a.name = "w";
    a.setFunction(SampledSpline(5, 6, 0));
    a.loaded = true;
    a.Prepare();
    ASSERT_TRUE(a.IsPrepared());
    auto* b = new MatFunction2D();
    *b = a;
    EXPECT_TRUE(b->loaded);
    ASSERT_NE(b->getFunction(), nullptr);
    // Assignment must clone the function. With a shared pointer, clearing a's function further
    // down would pull it from under b.
    EXPECT_NE(b->getFunction(), a.getFunction());
    auto* bs = dynamic_cast<CSplineFunction2D*>(b->getFunction());
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->getType(), 0);
    b->Prepare();
    const double v = a.Value(1.1, 15.5);
    a.setFunction(nullptr);  // the copy keeps its own
    EXPECT_DOUBLE_EQ(b->Value(1.1, 15.5), v);
    // The copy is evaluated only after its source is deleted, which shows that copy construction
    // clones too.
    MatFunction2D c(*b);
    delete b;
    EXPECT_DOUBLE_EQ(c.Value(1.1, 15.5), v);

    // Leading blanks and following words are accepted, but the keyword must match in case and as a
    // whole word; otherwise the result is -1.
    EXPECT_EQ(MatFunction2D::DecideFuncType(" POLY2D"), 3);
    EXPECT_EQ(MatFunction2D::DecideFuncType("SPLINE2D x"), 4);
    EXPECT_EQ(MatFunction2D::DecideFuncType("poly2d"), -1);
    EXPECT_EQ(MatFunction2D::DecideFuncType("POLY2DX"), -1);
}

TEST_F(Func2DTest, RescaleScalesValuesAndPreparesAgain)
{
    CSplineFunction2D* s = SampledSpline(3, 4, 1);
    const double v = s->Value(0.7, 14);
    s->Rescale(1e-4);
    EXPECT_TRUE(s->IsPrepared());
    // The spline is linear in its samples, so scaling them scales each value by the same factor.
    // Stale spline data would still return v.
    EXPECT_NEAR(s->Value(0.7, 14), 1e-4 * v, 1e-16);
    delete s;
}

}  // namespace
