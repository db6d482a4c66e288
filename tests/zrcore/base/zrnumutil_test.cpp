/*
 * Tests the numeric helpers: tolerant comparisons, rounding, angle folding, small arithmetic,
 * prime factors, C arrays with chosen index bounds, and timers. Comparisons use a relative
 * tolerance with an absolute floor unless the caller passes a tolerance of zero or more. The array
 * functions report failure through the shared error object and refuse to allocate while it holds
 * an error, so the fixture clears it around each test.
 */
#include "zrcore/base/zrnumutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "zrcore/base/zrerror.h"

namespace {

// The error object is shared by the whole program; an error left by one test would make the array
// allocations of the next return null.
class NumUtil : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

struct PairCase {
    double a, b;
    bool equal, less, lessOrEqual, more, moreOrEqual;
};

TEST_F(NumUtil, DoubleComparisonsUseRelativeToleranceAndAbsoluteFloor)
{
    // The five results hang together: values within tolerance are equal, which makes both strict
    // orders false and both inclusive ones true. For 1e10 the relative tolerance 2e-14 allows
    // about 2e-4, so a gap of 1.5e-4 is equal and one of 3e-4 is not. Near zero the relative part
    // vanishes and only the floor decides.
    const PairCase cases[] = {
        // inside the relative tolerance 2e-14
        {1.0, 1.0 + 1e-15, true, false, true, false, true},
        {1.0 + 1e-15, 1.0, true, false, true, false, true},
        {1e10, 1e10 * (1 + 1.5e-14), true, false, true, false, true},
        {-5.0, -5.0 * (1 + 1e-14), true, false, true, false, true},
        // just outside it
        {1.0, 1.0 + 3e-14, false, true, true, false, false},
        {1e10 * (1 + 3e-14), 1e10, false, false, false, true, true},
        // the absolute floor 1.7e-306 near zero
        {0.0, 1e-307, true, false, true, false, true},
        {0.0, -1.6e-306, true, false, true, false, true},
        {0.0, 2e-306, false, true, true, false, false},
        {3e-306, 0.0, false, false, false, true, true},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(DoublesAreEqual(c.a, c.b), c.equal);
        EXPECT_EQ(DoubleIsLess(c.a, c.b), c.less);
        EXPECT_EQ(DoubleIsLessOrEqual(c.a, c.b), c.lessOrEqual);
        EXPECT_EQ(DoubleIsMore(c.a, c.b), c.more);
        EXPECT_EQ(DoubleIsMoreOrEqual(c.a, c.b), c.moreOrEqual);
        // A negative explicit tolerance selects the same default.
        EXPECT_EQ(DoublesAreEqual(c.a, c.b, -1.0), c.equal);
        EXPECT_EQ(DoubleIsLess(c.a, c.b, -1.0), c.less);
    }
}

TEST_F(NumUtil, ExplicitToleranceIsAbsoluteAndZeroIsNeverMet)
{
    // The difference must be strictly smaller than the tolerance, so with 0 even identical values
    // do not match.
    EXPECT_FALSE(DoublesAreEqual(2.0, 2.0, 0.0));
    EXPECT_FALSE(DoubleIsZero(0.0, 0.0));
    EXPECT_TRUE(DoublesAreEqual(100.0, 100.4, 0.5));
    // The gap is exactly 0.5 and not below it, so the values differ and the first counts as less;
    // a gap of 0.4 would make them equal.
    EXPECT_FALSE(DoublesAreEqual(100.0, 100.5, 0.5));
    EXPECT_TRUE(DoubleIsLess(100.0, 100.5, 0.5));
    EXPECT_FALSE(DoubleIsLess(100.0, 100.4, 0.5));
    EXPECT_TRUE(DoubleIsMoreOrEqual(100.0, 100.4, 0.5));

    EXPECT_TRUE(DoubleIsZero(1.6e-306));
    EXPECT_FALSE(DoubleIsZero(1.8e-306));
    EXPECT_FALSE(DoubleIsZero(1e-300));
    EXPECT_TRUE(DoubleIsZero(1e-300, 1e-299));
    // A negative tolerance selects the default floor here too.
    EXPECT_TRUE(DoubleIsZero(-1.6e-306, -1.0));
}

TEST_F(NumUtil, FloatComparisonsWorkInSinglePrecision)
{
    const float one = 1.0f;
    // The float tolerance is far wider than the double one, since neighbouring floats near 1 are
    // already about 1.2e-7 apart.
    const float near = one + 4e-6f;  // within 1e-5 relative
    const float far = one + 3e-5f;
    EXPECT_TRUE(FloatsAreEqual(one, near));
    EXPECT_FALSE(FloatIsLess(one, near));
    EXPECT_FALSE(FloatsAreEqual(one, far));
    EXPECT_TRUE(FloatIsLess(one, far));
    EXPECT_TRUE(FloatIsMore(far, one));
    EXPECT_TRUE(FloatIsLessOrEqual(near, one));
    EXPECT_TRUE(FloatIsMoreOrEqual(one, near));
    // The single-precision floor lies between 3e-36 and 4e-36, as this line and the next show.
    EXPECT_TRUE(FloatsAreEqual(0.0f, 3e-36f));
    EXPECT_FALSE(FloatsAreEqual(0.0f, 4e-36f));
    EXPECT_TRUE(FloatIsZero(3e-36f));
    EXPECT_FALSE(FloatIsZero(1e-30f));
    EXPECT_TRUE(FloatIsZero(1e-30f, 1e-29f));
    EXPECT_FALSE(FloatsAreEqual(1.0f, 1.0f, 0.0f));
}

TEST_F(NumUtil, PointsComplexesAndRectsCompareComponentWise)
{
    const PointT<double> p(1.0, 1e6), q(1.0 + 1e-15, 1e6 * (1 + 1e-15));
    EXPECT_TRUE(DPointsAreEqual_(p, q));
    // Each component has its own default tolerance: 1e-9 is far beyond the
    // x tolerance (2e-14) although tiny against y.
    EXPECT_FALSE(DPointsAreEqual_(p, PointT<double>(1.0 + 1e-9, 1e6)));
    EXPECT_TRUE(DPointsAreEqual(p, PointT<double>(1.0 + 1e-9, 1e6), 1e-8));
    // With -1.0 the default tolerance applies again, so the x gap of 1e-9 that passed under 1e-8
    // is now too large.
    EXPECT_FALSE(DPointsAreEqual(p, PointT<double>(1.0 + 1e-9, 1e6), -1.0));
    EXPECT_TRUE(DPointIsZero_(PointT<double>(1e-307, -1e-307)));
    EXPECT_FALSE(DPointIsZero_(PointT<double>(1e-307, 1e-300)));
    EXPECT_TRUE(DPointIsZero(PointT<double>(0.01, -0.01), 0.1));

    const std::complex<double> z(3.0, -4.0);
    EXPECT_TRUE(ComplexesAreEqual(z, z * (1 + 1e-15)));
    // For a component of size 4 the relative tolerance is about 8e-14, so a shift of 1e-12 in the
    // imaginary part alone is enough to make the numbers differ.
    EXPECT_FALSE(ComplexesAreEqual(z, z + std::complex<double>(0, 1e-12)));
    EXPECT_TRUE(ComplexesAreEqual(z, z + std::complex<double>(0, 1e-12), 1e-11));
    EXPECT_TRUE(ComplexIsZero(std::complex<double>(1e-307, 0)));
    EXPECT_FALSE(ComplexIsZero(std::complex<double>(0, 1e-300)));
    EXPECT_TRUE(ComplexIsZero(std::complex<double>(0, 1e-3), 1e-2));

    const RectT<double> r(0, 0, 2, 1);
    EXPECT_TRUE(DRectsAreEqual_(r, RectT<double>(1e-307, 0, 2 + 1e-15, 1)));
    EXPECT_FALSE(DRectsAreEqual_(r, RectT<double>(0, 0, 2, 1 + 1e-9)));
    EXPECT_TRUE(DRectsAreEqual(r, RectT<double>(0, 0, 2, 1 + 1e-9), 1e-8));
    EXPECT_FALSE(DRectIsZeroSize(r));
    // One vanishing side is enough: this rectangle is 3 wide but has almost no height. The next
    // has no width, and the last has a width of 0.05, under its tolerance of 0.1.
    EXPECT_TRUE(DRectIsZeroSize(RectT<double>(0, 5, 3, 5 + 1e-15)));
    EXPECT_TRUE(DRectIsZeroSize(RectT<double>(7, 0, 7, 3)));
    EXPECT_TRUE(DRectIsZeroSize(RectT<double>(7, 0, 7.05, 3), 0.1));
}

TEST_F(NumUtil, RoundingToInt)
{
    // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Adding 0.5 and
    // rounding down would give -2 for the latter.
    struct {
        double x;
        int nearest;
    } nearest[] = {
        {2.5, 3}, {-2.5, -3}, {2.49, 2}, {-2.49, -2}, {0.0, 0}, {-0.5, -1}, {1e6 + 0.5, 1000001},
    };
    for (const auto& c : nearest) {
        EXPECT_EQ(zrRoundDoubleToNearestInt(c.x), c.nearest) << c.x;
        EXPECT_EQ(zrRoundFloatToNearestInt(static_cast<float>(c.x)), c.nearest) << c.x;
    }

    // The tolerance lets a value that misses an integer by a hair count as that integer. Down acts
    // like floor(x + eps): 2.9999999 + 0.000001 passes 3 and gives 3. Up acts like ceil(x - eps):
    // 2.0000001 - 0.000001 falls below 2 and gives 2.
    struct {
        double x, eps;
        int down, up;
    } tol[] = {
        {2.9999999, 1e-6, 3, 3},  // within eps below 3: down gives 3
        {2.0000001, 1e-6, 2, 2},  // within eps above 2: up gives 2
        {2.5, 1e-6, 2, 3},          {2.0, 1e-6, 2, 2},          {-2.5, 1e-6, -3, -2}, {-2.0, 1e-6, -2, -2},
        {-2.0000001, 1e-6, -2, -2}, {-1.9999999, 1e-6, -2, -2},  // within eps above -2: up gives -2
        {-1.5, 1e-6, -2, -1},
    };
    for (const auto& c : tol) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(zrRoundDoubleDownToInt(c.x, c.eps), c.down);
        EXPECT_EQ(zrRoundDoubleUpToInt(c.x, c.eps), c.up);
    }
    // The float cases need a larger eps, because single precision cannot resolve 1e-6 reliably at
    // this size.
    EXPECT_EQ(zrRoundFloatDownToInt(2.99999f, 1e-4f), 3);
    EXPECT_EQ(zrRoundFloatUpToInt(2.00001f, 1e-4f), 2);
    EXPECT_EQ(zrRoundFloatDownToInt(-0.5f, 1e-4f), -1);
}

TEST_F(NumUtil, RoundToSimpleNumber)
{
    // The leading factor of the power of ten is replaced by a simple one and the sign is kept:
    // 0.0123 is 1.23e-2 and becomes 1.2e-2, 96 is 9.6e1 and becomes 10e1 = 100. The choice is not
    // always the nearest whole number, as 6.9 gives 6 and 8.9 gives 8. A magnitude as small as
    // 1e-307 gives 0.
    struct {
        double x, simple;
    } cases[] = {
        {0.0123, 0.012}, {96, 100},        {-3.2, -3},    {1000, 1000}, {0.1, 0.1}, {0.001, 0.001},
        {1.0, 1.0},      {1.09, 1.0},      {1.3, 1.2},    {1.6, 1.5},   {2.2, 2.0}, {2.6, 2.5},
        {3.4, 3.0},      {4.4, 4.0},       {5.4, 5.0},    {6.9, 6.0},   {8.9, 8.0}, {9.5, 10.0},
        {4.6e-7, 5e-7},  {-7.2e12, -8e12}, {1e-307, 0.0}, {0.0, 0.0},
    };
    for (const auto& c : cases) {
        const double r = zrRoundToSimpleNumber(c.x);
        // The allowed error scales with the expected value, so where 0 is expected the result must
        // be exactly 0.
        EXPECT_NEAR(r, c.simple, std::fabs(c.simple) * 1e-12) << c.x;
    }
}

TEST_F(NumUtil, LimitAngleFoldsIntoOnePeriod)
{
    // Whole periods are added or removed until the angle lies within one period from 0: -450 + 2 *
    // 360 = 270, and -0.25 + 1 = 0.75.
    struct {
        double angle, period, folded;
    } cases[] = {
        {-90, 360, 270}, {450, 360, 90}, {30, 360, 30}, {-450, 360, 270}, {3 * M_PI, 2 * M_PI, M_PI}, {-0.25, 1, 0.75},
    };
    for (const auto& c : cases) EXPECT_NEAR(zrLimitAngle(c.angle, c.period), c.folded, 1e-12) << c.angle;
}

TEST_F(NumUtil, SmallFunctions)
{
    EXPECT_EQ(zrMin(3, -1, 2, 7), -1);
    EXPECT_EQ(zrMax(3, -1, 2), 3);
    EXPECT_DOUBLE_EQ(zrMin(2.5, 1.5), 1.5);
    EXPECT_FLOAT_EQ(zrMax(1.f, 4.f, 2.f, 3.f), 4.f);
    EXPECT_DOUBLE_EQ(zrMean(1.0, 2.0, 6.0), 3.0);
    EXPECT_DOUBLE_EQ(zrMean(1.0, 2.0, 3.0, 6.0), 3.0);
    EXPECT_EQ(zrMean(std::complex<double>(1, 2), std::complex<double>(3, -4)), std::complex<double>(2, -1));

    double a = 1, b = 2;
    zrSwap(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    PointT<double> p(1, 2), q(3, 4);
    zrSwap(p, q);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(q.y, 2);

    double v = -3;
    // Limit changes its argument in place, so the result is read from the variable.
    Limit(v, 0.0, 1.0);
    EXPECT_EQ(v, 0.0);
    int n = 9;
    Limit(n, 0, 5);
    EXPECT_EQ(n, 5);
    // Raised to lo first, then lowered to hi: a reversed range gives hi.
    double w = 0.5;
    Limit(w, 2.0, 1.0);
    EXPECT_EQ(w, 1.0);

    // The weight belongs to the second value: 0.75 * 2 + 0.25 * 4 = 2.5.
    EXPECT_DOUBLE_EQ(weightedVal(2.0, 4.0, 0.25), 2.5);
    EXPECT_EQ(weightedVal(std::complex<double>(0, 0), std::complex<double>(2, 4), 0.5), std::complex<double>(1, 2));

    // The true value, about 4.5e-309, would still be a subnormal double, so the exact 0 shows that
    // small results are cut off.
    EXPECT_EQ(zrExp(-710), 0.0);
    EXPECT_DOUBLE_EQ(zrExp(1.0), std::exp(1.0));
    EXPECT_DOUBLE_EQ(zrLog10(1000.0), 3.0);
    // Arguments of zero or less are replaced by 3.4e-308, which gives a finite result of about
    // -307.5 and not minus infinity or a NaN.
    EXPECT_NEAR(zrLog10(0.0), std::log10(3.4e-308), 1e-12);
    EXPECT_NEAR(zrLog10(-5.0), std::log10(3.4e-308), 1e-12);

    // In C++ -3 % 2 is -1, so a test for a remainder of exactly 1 would miss negative odd numbers.
    EXPECT_TRUE(zrIntIsOdd(-3));
    EXPECT_FALSE(zrIntIsEven(-3));
    EXPECT_TRUE(zrIntIsEven(0));
    for (int k : {1, 2, 4, 1024, 1 << 30}) EXPECT_TRUE(zrIsPowerOfTwo(k)) << k;
    // INT_MIN has a single bit set and 0 has none, so a bit test alone is not enough; the number
    // must also be positive.
    for (int k : {0, -4, 3, 6, 1023, INT_MIN}) EXPECT_FALSE(zrIsPowerOfTwo(k)) << k;
}

TEST_F(NumUtil, PrimeFactorsAscendWithRepetitions)
{
    struct {
        int n;
        std::vector<int> factors;
    } cases[] = {
        {1, {}},
        {2, {2}},
        {12, {2, 2, 3}},
        {97, {97}},
        {49, {7, 7}},
        {360, {2, 2, 2, 3, 3, 5}},
        {2 * 3 * 1009, {2, 3, 1009}},
    };
    // One list serves all the cases. The first case has no factors, so the 42 must disappear even
    // when nothing is added.
    List<int> f;
    f.append(42);  // the list is emptied first
    for (const auto& c : cases) {
        zrFindPrimeFactors(c.n, f);
        std::vector<int> got;
        for (int i = 1; i <= f.size(); ++i) got.push_back(f[i]);
        EXPECT_EQ(got, c.factors) << c.n;
    }
}

TEST_F(NumUtil, CArraysAddressTheirIndexBounds)
{
    // Both bounds are inclusive, so -3 to 4 is eight elements. In the sum -3 to 3 cancel out and
    // leave 4.
    double* d = darray1D(-3, 4);
    ASSERT_NE(d, nullptr);
    for (int i = -3; i <= 4; ++i) d[i] = i;
    double sum = 0;
    for (int i = -3; i <= 4; ++i) sum += d[i];
    EXPECT_EQ(sum, 4.0);
    // The pointer is shifted by the lower bound, so the matching free function gets the same
    // bounds as the allocation.
    free_darray1D(d, -3, 4);

    int* ia = iarray1D(10, 12);
    float* fa = farray1D(1, 3);
    ASSERT_TRUE(ia && fa);
    ia[10] = 1;
    ia[12] = 3;
    fa[1] = 1.5f;
    fa[3] = 2.5f;
    EXPECT_EQ(ia[10] + ia[12], 4);
    EXPECT_EQ(fa[1] + fa[3], 4.0f);
    free_iarray1D(ia, 10, 12);
    free_farray1D(fa, 1, 3);

    // Row bounds come first, then column bounds: rows -1 to 1 and columns 5 to 7, each cell
    // holding its own indices so that a misplaced one is seen.
    std::complex<double>** m = cxarray2D(-1, 1, 5, 7);
    ASSERT_NE(m, nullptr);
    for (int r = -1; r <= 1; ++r)
        for (int c = 5; c <= 7; ++c) m[r][c] = std::complex<double>(r, c);
    EXPECT_EQ(m[-1][7], std::complex<double>(-1, 7));
    EXPECT_EQ(m[1][5], std::complex<double>(1, 5));
    EXPECT_NE(m[-1], m[0]);
    free_cxarray2D(m, -1, 1, 5, 7);

    double** dm = darray2D(0, 2, 1, 2);
    int** im = iarray2D(1, 2, 0, 0);
    float** fm = farray2D(3, 3, -2, -1);
    ASSERT_TRUE(dm && im && fm);
    dm[2][2] = 8;
    im[2][0] = 9;
    fm[3][-2] = 7;
    // The three cells sit at corners of their arrays, one of them in a single-column array: 8 + 9
    // + 7 = 24.
    EXPECT_EQ(dm[2][2] + im[2][0] + fm[3][-2], 24.0);
    free_darray2D(dm, 0, 2, 1, 2);
    free_iarray2D(im, 1, 2, 0, 0);
    free_farray2D(fm, 3, 3, -2, -1);

    // The free functions accept null.
    free_darray1D(nullptr, 0, 3);
    free_cxarray2D(nullptr, 0, 3, 0, 3);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST_F(NumUtil, CArraysReportOnlyRealFailures)
{
    // An empty range is not a failure.
    double* e = darray1D(5, 4);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    free_darray1D(e, 5, 4);
    double** e2 = darray2D(0, -1, 0, 3);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    free_darray2D(e2, 0, -1, 0, 3);

    // Nothing is allocated while an error is pending, and the error stays.
    zrerr().set(7, "pending");
    EXPECT_EQ(darray1D(0, 3), nullptr);
    EXPECT_EQ(iarray2D(0, 3, 0, 3), nullptr);
    EXPECT_EQ(static_cast<int>(zrerr()), 7);
    EXPECT_STREQ(zrerr().chars(), "pending");
    zrerr().reset();

    // 2^31 complex values (32 GiB) per row cannot be had here.
    std::complex<double>** big = cxarray2D(0, 3, -(1 << 30), (1 << 30) - 1);
    // A machine that can grant the memory has no failure to report, so the blocks are returned and
    // the test is skipped.
    if (big) {
        free_cxarray2D(big, 0, 3, -(1 << 30), (1 << 30) - 1);
        GTEST_SKIP() << "this machine grants 32 GiB blocks";
    }
    EXPECT_EQ(static_cast<int>(zrerr()), 1);
    EXPECT_STREQ(zrerr().chars(), "Out of memory");
    // Cleared before the next request, because a pending error would by itself return null and the
    // failed allocation would not be tested.
    zrerr().reset();
    EXPECT_EQ(cxarray1D(-(1 << 30), (1 << 30) - 1), nullptr);
    EXPECT_EQ(static_cast<int>(zrerr()), 1);
}

TEST_F(NumUtil, TimersCountElapsedTime)
{
    // This first call sets the starting point from which the later call counts its milliseconds.
    myTimer();
    const std::uint32_t t0 = zrTimer();
    // 30 * 1000 * 1000 nanoseconds are 30 ms, which zrTimer counts as 30000 microseconds.
    struct timespec pause = {0, 30 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    const std::uint32_t dt = zrTimer() - t0;  // unsigned difference survives a wrap
    const int ms = myTimer();
    // At least the pause; the upper bounds only catch a timer that runs
    // wild (a loaded machine may hold the sleeper back for long).
    EXPECT_GE(dt, 30000u);
    EXPECT_LT(dt, 600000000u);
    // One millisecond below the pause, to leave room for rounding to whole milliseconds.
    EXPECT_GE(ms, 29);
    EXPECT_LT(ms, 600000);
}

}  // namespace
