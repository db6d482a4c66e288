#include "zrcore/numerics/zrgamma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

using cd = std::complex<double>;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEuler = 0.57721566490153286061;

double rel(const cd& a, const cd& b) { return std::abs(a - b) / std::max(1.0, std::abs(b)); }

// The grid: both half planes, Re z < 0 on both sides of the poles, small and
// large moduli.
std::vector<cd> grid()
{
    std::vector<cd> g;
    for (double x : {-7.3, -2.5, -1.2, -0.5, 0.25, 0.5, 1.0, 3.7, 6.5, 12.0, 31.0})
        for (double y : {-9.0, -1.0, 0.0, 0.3, 2.0, 15.0}) g.emplace_back(x, y);
    return g;
}

}  // namespace

TEST(ComplexGamma, HighPrecisionValues)
{
    struct Case {
        cd z, lnGamma, psi;
    };
    const Case cases[] = {
        {cd(0.5), cd(0.5723649429247001), cd(-1.9635100260214235)},
        {cd(1.0), cd(0.0), cd(-kEuler)},
        {cd(2.0), cd(0.0), cd(1.0 - kEuler)},
        {cd(-0.5), cd(std::log(2.0 * std::sqrt(kPi)), -kPi), cd(0.03648997397857652)},
        {cd(1.0, 1.0), cd(-0.65092319930185634, -0.30164032046753320), cd(0.09465032062247697, 1.07667404746858118)},
    };
    for (const Case& c : cases) {
        EXPECT_LT(rel(ComplexLogGamma(c.z), c.lnGamma), 2e-15) << c.z;
        EXPECT_LT(rel(ComplexDigamma(c.z), c.psi), 2e-15) << c.z;
    }
    // The pointer forms give the same.
    const cd z(0.5, 0.0);
    cd r;
    complexLogGamma(&r, &z);
    EXPECT_EQ(r, ComplexLogGamma(z));
    complexDigamma(&r, &z);
    EXPECT_EQ(r, ComplexDigamma(z));
}

TEST(ComplexGamma, RealAxisAgainstLibm)
{
    for (double x : {-6.7, -3.5, -1.25, -0.1, 0.01, 0.7, 2.3, 6.9, 7.0, 20.5, 150.0}) {
        const cd g = ComplexLogGamma(cd(x));
        EXPECT_NEAR(g.real(), std::lgamma(x), 2e-14 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
        // Im ln Gamma is a multiple of pi, odd where Gamma is negative.
        const double k = g.imag() / kPi;
        EXPECT_NEAR(k, std::round(k), 1e-14) << x;
        EXPECT_EQ(std::tgamma(x) < 0, std::abs(std::fmod(std::round(k), 2.0)) == 1.0) << x;
    }
}

TEST(ComplexGamma, IdentitiesOnAGrid)
{
    for (const cd& z : grid()) {
        // Recurrences; the log-gamma one up to a multiple of 2 pi i.
        cd d = ComplexLogGamma(z + 1.0) - ComplexLogGamma(z) - std::log(z);
        const double turns = d.imag() / (2 * kPi);
        EXPECT_NEAR(turns, std::round(turns), 1e-12) << z;
        EXPECT_NEAR(d.real(), 0.0, 1e-12 * std::max(1.0, std::abs(ComplexLogGamma(z)))) << z;
        EXPECT_LT(rel(ComplexDigamma(z + 1.0) - ComplexDigamma(z), 1.0 / z), 1e-12) << z;
        // Reflection of psi: psi(1 - z) - psi(z) = pi cot(pi z).
        const bool integer = z.imag() == 0.0 && z.real() == std::floor(z.real());
        if (std::fabs(z.imag()) < 5 && !integer) {
            EXPECT_LT(rel(ComplexDigamma(1.0 - z) - ComplexDigamma(z), kPi / std::tan(kPi * z)), 1e-12) << z;
        }
        // Conjugate symmetry off the real axis, exact for log-gamma.
        if (z.imag() != 0.0) {
            EXPECT_EQ(ComplexLogGamma(std::conj(z)), std::conj(ComplexLogGamma(z))) << z;
        }
        EXPECT_LT(rel(ComplexDigamma(std::conj(z)), std::conj(ComplexDigamma(z))), 1e-14) << z;
    }
    // Moduli from the reflection formula: |Gamma(iy)|^2 = pi/(y sinh pi y),
    // |Gamma(1/2 + iy)|^2 = pi/cosh pi y; and Im psi(1/2 + iy) = pi/2 tanh pi y.
    for (double y : {0.1, 1.0, 4.0, 30.0}) {
        EXPECT_NEAR(ComplexLogGamma(cd(0, y)).real(), 0.5 * std::log(kPi / (y * std::sinh(kPi * y))), 1e-13) << y;
        EXPECT_NEAR(ComplexLogGamma(cd(0.5, y)).real(), 0.5 * std::log(kPi / std::cosh(kPi * y)), 1e-13) << y;
        EXPECT_NEAR(ComplexDigamma(cd(0.5, y)).imag(), 0.5 * kPi * std::tanh(kPi * y), 1e-13) << y;
        EXPECT_NEAR(ComplexDigamma(cd(-0.5, y)).imag(), 0.5 * kPi * std::tanh(kPi * y) + y / (0.25 + y * y), 1e-13)
            << y;
    }
}

TEST(ComplexGamma, ImaginaryPartIsContinuousAboveTheNegativeAxis)
{
    double prev = ComplexLogGamma(cd(1.0, 0.01)).imag();
    for (double x = 0.99; x > -6.0; x -= 0.01) {
        const double cur = ComplexLogGamma(cd(x, 0.01)).imag();
        // Near a pole the argument turns by up to pi/4 per step; a branch
        // jump would be 2 pi.
        EXPECT_LT(std::fabs(cur - prev), 1.0) << x;
        prev = cur;
    }
}

TEST(ComplexGamma, PolesAreTheNonPositiveIntegers)
{
    for (double x : {0.0, -1.0, -2.0, -17.0}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ComplexLogGamma(cd(x)), cd(0.0));
        EXPECT_EQ(ComplexDigamma(cd(x)), cd(0.0));
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find(" ARGUMENT EQUALS NON-POSITIVE INTEGER = "), std::string::npos) << x;
    }
    testing::internal::CaptureStderr();
    const std::string two = (ComplexLogGamma(cd(-2.0)), testing::internal::GetCapturedStderr());
    EXPECT_EQ(two, " ARGUMENT EQUALS NON-POSITIVE INTEGER =        -2.0E+00\n");
    // Positive integers and points just off the axis are ordinary.
    testing::internal::CaptureStderr();
    EXPECT_NEAR(ComplexLogGamma(cd(3.0)).real(), std::log(2.0), 1e-15);
    const cd near = ComplexLogGamma(cd(-2.0, 1e-300));
    EXPECT_TRUE(std::isfinite(near.real()));
    EXPECT_NEAR(near.real(), std::log(0.5e300), 1e-12);  // Gamma ~ 1/(2 (z + 2))
    const cd nearPsi = ComplexDigamma(cd(-2.0, 1e-300));
    EXPECT_NEAR(nearPsi.imag(), 1e300, 1e286);  // psi ~ -1/(z + 2)
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
}
