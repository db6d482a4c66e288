/*
 * Checks decimal floating-point numbers held as a mantissa m and a separate exponent e, real and
 * complex, far beyond the range of double. Tables fix the exact parts and the comparisons, long
 * products are held against closed forms, and random operands against long double. Equal values
 * may have different parts, since small mantissas are not raised, so some tests look at m and e
 * and others only at the value. Tests that overflow or divide by zero on purpose clear the
 * floating-point flags, which are state of the thread.
 */
#include "tessolan/engines/bigdouble.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cfenv>
#include <cmath>
#include <random>
#include <string>

namespace {

// This needs a long double with a wider exponent than double: the random test forms products
// beyond 1e1200.
long double AsLong(const bigdouble& x) { return (long double)x.m * std::pow(10.0L, (long double)x.e); }

// The exponent must match exactly, so 0.001e0 does not pass for 1e-3 although the values are
// equal.
void ExpectParts(const bigdouble& x, double m, int e, double tol = 1e-13)
{
    EXPECT_NEAR(x.m, m, tol * std::fabs(m) + 1e-300);
    EXPECT_EQ(x.e, e);
}

TEST(BigDouble, ConstructionKeepsMantissaBelowTen)
{
    struct Row {
        const char* name;
        double m;
        int e;
        double wantM;
        int wantE;
    };
    // Only the upper side is normalised: 12345 is divided by ten four times to give 1.2345e4, and
    // 10e5 becomes 1e6, but 0.001 stays as it is.
    const Row rows[] = {
        {"large mantissa divided down", 12345, 0, 1.2345, 4},
        {"small mantissa not raised", 0.001, 0, 0.001, 0},
        {"negative, negative exponent", -250, -3, -2.5, -1},
        {"zero keeps its exponent", 0, 7, 0, 7},
        {"exactly ten", 10, 5, 1, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ExpectParts(bigdouble(r.m, r.e), r.wantM, r.wantE);
    }
}

TEST(BigDouble, ComparisonsSettleZeroAndExponents)
{
    struct Row {
        const char* name;
        bigdouble a, b;
        bool eq, gt, lt;
    };
    const Row rows[] = {
        {"0.001 equals 1e-3", bigdouble(0.001, 0), bigdouble(1, -3), true, false, false},
        {"zeros of any exponent equal", bigdouble(0, 5), bigdouble(0, -7), true, false, false},
        {"zero against tiny", bigdouble(0, 0), bigdouble(1, -300), false, false, true},
        {"higher exponent wins", bigdouble(2, 300), bigdouble(9, 299), false, true, false},
        {"negative: higher exponent loses", bigdouble(-2, 300), bigdouble(-9, 299), false, false, true},
        {"minus one below zero", bigdouble(-1, 0), bigdouble(0, 0), false, false, true},
        {"same exponent by mantissa", bigdouble(3, 600), bigdouble(2, 600), false, true, false},
        {"across 1200 decades", bigdouble(1, -600), bigdouble(1, 600), false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.a == r.b, r.eq);
        EXPECT_EQ(r.a != r.b, !r.eq);
        EXPECT_EQ(r.a > r.b, r.gt);
        EXPECT_EQ(r.a < r.b, r.lt);
        EXPECT_EQ(r.a >= r.b, r.gt || r.eq);
        // Less-or-equal may be stated as not greater because no row holds a NaN.
        EXPECT_EQ(r.a <= r.b, !r.gt);
    }
}

TEST(BigDouble, SumFormedAtRightExponentAndSqrt)
{
    ExpectParts(bigdouble(3, 0) + bigdouble(4, -2), 3.04, 0);
    ExpectParts(bigdouble(3, 0) - bigdouble(4, -2), 2.96, 0);
    bigdouble acc(1, 0);
    acc += bigdouble(5, -1);
    ExpectParts(acc, 1.5, 0);

    struct Row {
        const char* name;
        bigdouble x;
        double m;
        int e;
    };
    // An odd exponent is made even first: 4e-3 = 40e-4, whose root is sqrt(40)e-2. Integer
    // division would turn -3 / 2 into -1, so the negative row catches a halving that does not
    // round down.
    const Row rows[] = {
        {"odd negative exponent", bigdouble(4, -3), std::sqrt(40.0), -2},
        {"odd positive exponent", bigdouble(4, 3), std::sqrt(40.0), 1},
        {"even exponent", bigdouble(9, -2), 3, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const bigdouble s = sqrt(r.x);
        ExpectParts(s, r.m, r.e);
        EXPECT_NEAR(double(AsLong(sqr(s)) / AsLong(r.x)), 1.0, 1e-14);
    }
    EXPECT_EQ(fabs(bigdouble(-3, 2)), bigdouble(3, 2));
}

TEST(BigDouble, LongProductsDoNotOverflow)
{
    // A determinant of diag(10, ..., 10) of order 400.
    bigdouble det(1, 0);
    // Each factor is stored as 1e1, so the mantissa stays exactly 1 and only the exponent grows,
    // which lets the text be compared literally.
    for (int i = 0; i < 400; ++i) det *= bigdouble(10, 0);
    EXPECT_STREQ(det.ToString(), "1e400");
    EXPECT_TRUE(std::isinf(det.ToDouble()));
    EXPECT_DOUBLE_EQ(det.log10(), 400.0);

    bigdouble p(1, 0);
    for (int i = 0; i < 400; ++i) p = p * bigdouble(1e5, 0);
    ExpectParts(p, 1, 2000, 1e-10);
    EXPECT_NEAR(p.log10(), 2000.0, 1e-9);

    // And back down: dividing restores the unit exactly in exponent.
    for (int i = 0; i < 400; ++i) p /= bigdouble(1e5, 0);
    EXPECT_NEAR(p.ToDouble(), 1.0, 1e-10);

    // A pathological sum of operands 1200 decades apart gives the larger.
    EXPECT_EQ(bigdouble(2, 600) + bigdouble(3, -600), bigdouble(2, 600));
    // The smaller operand vanishes, yet the result must still take the sign of the subtracted one.
    EXPECT_EQ(bigdouble(3, -600) - bigdouble(2, 600), bigdouble(-2, 600));
    // The conversion to inf raised the overflow flag on purpose; the next
    // calculation on this thread would report it as its own.
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(BigDouble, ArithmeticAgreesWithLongDoubleAcrossSixHundredDecades)
{
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> mant(-9.9, 9.9);
    std::uniform_int_distribution<int> ex(-600, 600);
    for (int i = 0; i < 2000; ++i) {
        const bigdouble a(mant(gen), ex(gen));
        // ex(gen) / 8 lies between -75 and 75, so b stays within 75 decades of a and some sums
        // really mix digits of both.
        const bigdouble b(mant(gen), ex(gen) / 8 + a.e);  // mostly comparable scales
        const long double la = AsLong(a), lb = AsLong(b);
        SCOPED_TRACE(std::string(a.ToString()) + " op " + b.ToString());
        // The floor of 1e-4000 guards against dividing by zero and is far below any product or
        // quotient formed here.
        auto rel = [](long double got, long double want) {
            return double(std::fabs(got - want) / std::fmax(std::fabs(want), 1e-4000L));
        };
        EXPECT_LT(rel(AsLong(a * b), la * lb), 1e-13);
        EXPECT_LT(rel(AsLong(a / b), la / lb), 1e-13);
        const long double sum = la + lb;
        // Cancellation loses digits relative to the operands, not the sum.
        const long double scale = std::fmax(std::fabs(la), std::fabs(lb));
        EXPECT_LT(double(std::fabs(AsLong(a + b) - sum) / scale), 1e-13);
        EXPECT_LT(double(std::fabs(AsLong(a - b) - (la - lb)) / scale), 1e-13);
        EXPECT_EQ(a > b, la > lb);
        EXPECT_EQ(a < b, la < lb);
    }
}

TEST(BigComplex, PartsNormAbsAndDifference)
{
    const bigcomplex z(std::complex<double>(3, 4), 0);
    const bigdouble n = norm(z);
    ExpectParts(n, 2.5, 1);
    ExpectParts(abs(z), 5, 0);
    EXPECT_STREQ(bigcomplex(std::complex<double>(1, -2), 3).ToString(), "{1E3,-2E3}");
    EXPECT_STREQ(bigdouble(1.5, 7).ToString(), "1.5e7");

    // Product of 300 factors (2+i)*10^3 against the closed form.
    bigcomplex p(std::complex<double>(1, 0), 0);
    for (int i = 0; i < 300; ++i) p *= bigcomplex(std::complex<double>(2, 1), 3);
    EXPECT_NEAR(abs(p).log10(), 300 * (std::log10(std::sqrt(5.0)) + 3), 1e-9);
    EXPECT_NEAR(std::arg(p.m), std::remainder(300 * std::atan2(1.0, 2.0), 2 * M_PI), 1e-9);

    const bigcomplex q = p / p;
    EXPECT_NEAR(std::abs(q.ToComplex() - std::complex<double>(1, 0)), 0, 1e-12);

    // 500+100i less 2+i gives 498+99i, so the exponents must be aligned before the parts are
    // subtracted.
    const bigcomplex d = bigcomplex(std::complex<double>(5, 1), 2) - bigcomplex(std::complex<double>(2, 1), 0);
    EXPECT_NEAR(std::abs(d.ToComplex() - std::complex<double>(498, 99)), 0, 1e-10);

    const bigcomplex fromParts(bigdouble(3, 2), bigdouble(4, 0));
    EXPECT_NEAR(std::abs(fromParts.ToComplex() - std::complex<double>(300, 4)), 0, 1e-11);
    EXPECT_TRUE(bigcomplex(std::complex<double>(0.5, 0), 1) == bigcomplex(std::complex<double>(5, 0), 0));
    EXPECT_TRUE(bigcomplex(std::complex<double>(0, 0), 4) == bigcomplex(std::complex<double>(0, 0), -9));
}

TEST(BigDouble, TextIsLocaleIndependentAndPerThread)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because later setlocale calls may overwrite the string that old points
    // to.
    std::string saved = old ? old : "C";
    // A decimal comma would show as 2,25e-3. Where neither locale is installed, this check is
    // skipped.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_STREQ(bigdouble(2.25, -3).ToString(), "2.25e-3");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    const char* a = bigdouble(1, 1).ToString();
    std::string keep = a;
    const char* b = bigdouble(7, 2).ToString();
    // EXPECT_EQ on two char pointers compares addresses, not text, which is what shows that the
    // buffer is shared; keep had to be copied before the second call.
    EXPECT_EQ(a, b);  // one buffer per thread, overwritten
    EXPECT_EQ(keep, "1e1");
}

TEST(BigDouble, NonFiniteMantissasStopTheScaling)
{
    // Dividing infinity by ten leaves it infinite, so scaling that waits for a mantissa below ten
    // would never end; getting past this line is part of the test.
    const bigdouble inf(INFINITY, 3);
    EXPECT_TRUE(std::isinf(inf.m));
    const bigdouble q = bigdouble(1, 0) / bigdouble(0, 0);
    EXPECT_FALSE(std::isfinite(q.m));
    const bigdouble nan(NAN, 0);
    EXPECT_FALSE(nan == bigdouble(1, 0));
    std::feclearexcept(FE_ALL_EXCEPT);  // the division by zero was on purpose
}

}  // namespace
