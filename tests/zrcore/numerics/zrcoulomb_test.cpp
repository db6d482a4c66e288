// Coulomb and cylinder functions of complex order, and the continued
// fractions and series behind them, checked against closed forms, published
// values, Wronskians and a high-precision table (tests/data/bessel).
#include "zrcore/numerics/zrcoulomb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../data/bessel/bessel_reference.h"

namespace {

using C = std::complex<double>;
using namespace zrcoulomb;
constexpr double kPi = 3.14159265358979323846;

double rel(const C& a, const C& b) { return std::abs(a - b) / std::abs(b); }

// One call with arrays of lastOrder + 2 elements.
struct Call {
    std::vector<C> f, g, fp, gp, sig;
    int status = 99;
    Call(C z, C eta, C lam, int last, int kind, int mode)
        : f(last + 2, C(-7.0)),
          g(last + 2, C(-7.0)),
          fp(last + 2, C(-7.0)),
          gp(last + 2, C(-7.0)),
          sig(last + 2, C(-7.0))
    {
        WCLBES(&z, &eta, &lam, &last, f.data(), g.data(), fp.data(), gp.data(), sig.data(), &kind, &mode, &status);
    }
};

TEST(Coulomb, CylinderFunctionsOfOrderZeroAtOne)
{
    Call c(C(1.0), C(0.0), C(0.0), 0, 2, 1);
    ASSERT_EQ(c.status, 0);
    EXPECT_NEAR(c.f[0].real(), 0.76519768655796655, 2e-14);
    EXPECT_NEAR(c.g[0].real(), 0.088256964215676958, 2e-14);
    EXPECT_NEAR(c.fp[0].real(), -0.44005058574493352, 2e-14);
    EXPECT_NEAR(c.gp[0].real(), 0.78121282130028872, 2e-14);
    for (const C& v : {c.f[0], c.g[0], c.fp[0], c.gp[0]}) EXPECT_EQ(v.imag(), 0.0);
    // the working element is the copy of element 0 after the shift
    EXPECT_EQ(c.f[1], c.f[0]);
    EXPECT_EQ(c.g[1], c.g[0]);
}

TEST(Coulomb, SeveralOrdersInOnePass)
{
    Call c(C(1.0), C(0.0), C(0.0), 3, 2, 1);
    ASSERT_EQ(c.status, 0);
    const double J[4] = {0.76519768655796655, 0.44005058574493352, 0.1149034849319005, 0.01956335398266841};
    const double Y[4] = {0.088256964215676958, -0.78121282130028872, -1.650682606816254, -5.821517605964729};
    for (int n = 0; n < 4; ++n) {
        EXPECT_NEAR(c.f[n].real() / J[n], 1.0, 1e-13) << n;
        EXPECT_NEAR(c.g[n].real() / Y[n], 1.0, 3e-13) << n;  // Y0(1) is small beside J0(1)
        // Wronskian J Y' - J' Y = 2/(pi x)
        EXPECT_NEAR((c.f[n] * c.gp[n] - c.fp[n] * c.g[n]).real(), 2.0 / kPi, 1e-13) << n;
    }
}

TEST(Coulomb, ScaledModifiedFunctionsAtLargeArgument)
{
    Call c(C(50.0), C(0.0), C(0.0), 0, 3, -2);
    ASSERT_EQ(c.status, 0);
    EXPECT_NEAR(c.f[0].real(), 0.056561626647454193, 1e-15);
    EXPECT_NEAR(c.g[0].real(), 0.17680715585742934, 1e-15);
}

TEST(Coulomb, HankelCombinationsByTensDigit)
{
    const C z(3.0, 0.7), nu(1.2, -0.4);
    Call jy(z, C(0.0), nu, 0, 2, 2), h1(z, C(0.0), nu, 0, 2, 12), h2(z, C(0.0), nu, 0, 2, 22);
    ASSERT_EQ(jy.status, 0);
    ASSERT_EQ(h1.status, 0);
    ASSERT_EQ(h2.status, 0);
    const C I(0.0, 1.0);
    EXPECT_LT(rel(h1.g[0], jy.f[0] + I * jy.g[0]), 1e-13);
    EXPECT_LT(rel(h2.g[0], jy.f[0] - I * jy.g[0]), 1e-13);
    // scaled: H1 by e^{Im z}, H2 by e^{-Im z}
    Call s1(z, C(0.0), nu, 0, 2, -12), s2(z, C(0.0), nu, 0, 2, -22);
    EXPECT_LT(rel(s1.g[0] * std::exp(-z.imag()), h1.g[0]), 1e-13);
    EXPECT_LT(rel(s2.g[0] * std::exp(z.imag()), h2.g[0]), 1e-13);
}

TEST(Coulomb, ArgumentTooSmallForIrregularSolution)
{
    for (int mode : {1, 2, -1, 12}) {
        Call c(C(1e-293), C(0.0), C(0.0), 0, 2, mode);
        EXPECT_EQ(c.status, -2) << mode;
    }
    // regular values only: no early exit
    Call r(C(1e-5), C(0.0), C(0.0), 0, 2, 4);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.f[0].real(), 1.0 - 0.25e-10, 1e-14);
}

// Small arguments: integer orders take the logarithmic expansion, half-integer
// orders the reflection; both checked against closed forms.
TEST(Coulomb, SmallArgumentIntegerAndHalfIntegerOrders)
{
    const double x = 0.3;
    for (int n = 0; n <= 4; ++n) {
        Call c(C(x), C(0.0), C(double(n)), 0, 2, 1);
        ASSERT_EQ(c.status, 0) << n;
        // J_n by its power series
        double term = std::pow(x / 2, n) / std::tgamma(n + 1.0), sum = 0.0;
        for (int k = 0; k < 30; ++k) {
            sum += term;
            term *= -(x * x / 4) / ((k + 1.0) * (n + k + 1.0));
        }
        EXPECT_LT(std::fabs(c.f[0].real() / sum - 1), 1e-13) << n;
        EXPECT_LT(rel(c.f[0] * c.gp[0] - c.fp[0] * c.g[0], C(2.0 / (kPi * x))), 1e-13) << n;
    }
    const double a = std::sqrt(2 / (kPi * x));
    Call h(C(x), C(0.0), C(0.5), 0, 2, 1);
    ASSERT_EQ(h.status, 0);
    EXPECT_LT(std::fabs(h.f[0].real() / (a * std::sin(x)) - 1), 1e-13);
    EXPECT_LT(std::fabs(h.g[0].real() / (-a * std::cos(x)) - 1), 1e-13);
    Call h3(C(x), C(0.0), C(1.5), 0, 2, 2);
    ASSERT_EQ(h3.status, 0);
    EXPECT_LT(std::fabs(h3.f[0].real() / (a * (std::sin(x) / x - std::cos(x))) - 1), 1e-12);
    EXPECT_LT(std::fabs(h3.g[0].real() / (-a * (std::cos(x) / x + std::sin(x))) - 1), 1e-12);
}

TEST(Coulomb, SphericalBesselKind)
{
    const double x = 2.5;
    Call c(C(x), C(0.0), C(1.0), 0, 1, 1);
    ASSERT_EQ(c.status, 0);
    EXPECT_NEAR(c.f[0].real(), std::sin(x) / (x * x) - std::cos(x) / x, 1e-14);
    EXPECT_NEAR(c.g[0].real(), -std::cos(x) / (x * x) - std::sin(x) / x, 1e-14);
}

TEST(Coulomb, CoulombFunctionsAgainstReference)
{
    const auto rows = besselref::load(std::string(ZR_TEST_DATA_DIR) + "/bessel/reference_values.txt");
    int checked = 0;
    for (const auto& r : rows) {
        if (r.tag != "coul") continue;
        const C eta = r.v[0].mant * std::pow(10.0, r.v[0].exp10);
        Call c(r.z, eta, r.nu, 0, 0, 1);
        ASSERT_EQ(c.status, 0) << r.nu << " " << eta << " " << r.z;
        for (int k = 0; k < 4; ++k) {
            const C v = k == 0 ? c.f[0] : k == 1 ? c.g[0] : k == 2 ? c.fp[0] : c.gp[0];
            EXPECT_LT(besselref::relErr(v, 0.0, r.v[k + 1]), 1e-11)
                << "k=" << k << " lambda=" << r.nu << " eta=" << eta << " rho=" << r.z;
        }
        // Wronskian F'G - FG' = 1
        EXPECT_LT(std::abs(c.fp[0] * c.g[0] - c.f[0] * c.gp[0] - 1.0), 1e-12);
        ++checked;
    }
    EXPECT_EQ(checked, 6);
}

TEST(Coulomb, PhaseShifts)
{
    Call c(C(1.0), C(1.0), C(0.0), 2, 0, 1);
    ASSERT_EQ(c.status, 0);
    // sigma_L = arg Gamma(1 + L + i eta)
    EXPECT_NEAR(c.sig[0].real(), -0.3016403204675331, 1e-13);
    EXPECT_NEAR(c.sig[1].real(), -0.3016403204675331 + std::atan(1.0), 1e-13);
    EXPECT_NEAR(c.sig[2].real(), -0.3016403204675331 + std::atan(1.0) + std::atan(0.5), 1e-13);
}

// ---- building blocks -------------------------------------------------------------

TEST(CoulombBlocks, TidyComplexClearsNegligibleParts)
{
    EXPECT_EQ(TidyComplex(C(1.0, 1e-13), 1e-14), C(1.0, 1e-13));
    EXPECT_EQ(TidyComplex(C(1.0, 4e-14), 1e-14), C(1.0, 0.0));
    EXPECT_EQ(TidyComplex(C(-3e-15, 0.1), 1e-14), C(0.0, 0.1));
}

TEST(CoulombBlocks, FirstContinuedFraction)
{
    // eta = 0, lambda = nu - 1/2: f = J'/J + 1/(2x); at x = 1, nu = 0: -J1/J0 + 1/2
    double phi, t, err;
    int n;
    const double f = CF1(1.0, 0.0, -0.5, kMachEps, kIterLimit, false, kFMin, kFMax, phi, t, err, n);
    EXPECT_NEAR(f, -0.44005058574493352 / 0.76519768655796655 + 0.5, 1e-14);
    EXPECT_LT(err, 1.0);
    EXPECT_GT(n, 0);
    // far beyond the order the fraction needs about |x| terms: past the limit it fails
    CF1(1e5, 0.0, -0.5, kMachEps, kIterLimit, false, kFMin, kFMax, phi, t, err, n);
    EXPECT_EQ(err, 2.0);
    // complex form agrees with the real one on the axis
    C phic, tc;
    const C fc = CF1(C(1.0), C(0.0), C(-0.5), kMachEps, kIterLimit, false, kFMin, kFMax, phic, tc, err, n);
    EXPECT_NEAR(fc.real(), f, 1e-15);
}

TEST(CoulombBlocks, AsymptoticFirstFraction)
{
    // eta = 0, lambda = 0: F = sin(rho), so F'/F = cot(rho)
    C work[4 * (kSeriesLen + 1)];
    C phi;
    double err;
    int count;
    for (double rho : {30.0, 12.0}) {
        const C f = CF1A(C(rho), C(0.0), C(0.0), C(rho), kAccHalf, kSeriesLen, kFMax, work, phi, err, count);
        EXPECT_GT(count, 0);
        EXPECT_NEAR(f.real(), std::cos(rho) / std::sin(rho), 1e-12) << rho;
    }
    // lambda = 2 at rho = 8: the terms grow before they fall; f = F'/F of the
    // Riccati-Bessel function rho j_2(rho)
    const double r = 8.0;
    const double F = (3 / (r * r) - 1) * std::sin(r) - 3 * std::cos(r) / r;
    const double Fd = (-6 / (r * r * r)) * std::sin(r) + (3 / (r * r) - 1) * std::cos(r) + 3 * std::cos(r) / (r * r) +
                      3 * std::sin(r) / r;
    const C theta = C(r - kPi);  // rho - lambda pi / 2
    const C f = CF1A(C(r), C(0.0), C(2.0), theta, kAccHalf, kSeriesLen, kFMax, work, phi, err, count);
    EXPECT_GT(count, 0);
    EXPECT_NEAR(f.real(), Fd / F, 1e-10);
}

TEST(CoulombBlocks, Series)
{
    double err;
    int count;
    // b = 2(lambda + 1) = -2: the series does not exist
    Series1F1(C(0.5), C(0.0), C(-2.0), C(0.0, 1.0), kAccHalf, 100, 0, kFMax, kMachEps, kMachEps, err, count);
    EXPECT_EQ(count, -1);
    // M(a, b; z) with lambda = 0, eta = 0, P = 1: M(1, 2; 2x) = (e^{2x} - 1)/(2x)
    const double x = 0.7;
    const C m = Series1F1(C(x), C(0.0), C(0.0), C(1.0), kAccHalf, 200, 0, kFMax, kMachEps, kMachEps, err, count);
    EXPECT_NEAR(m.real(), (std::exp(2 * x) - 1) / (2 * x), 1e-14);

    C work[4 * (kSeriesLen + 1)];
    // a = 0: finite series, sum 1, error 0
    C v = Series2F0(C(0.0), C(3.0), C(0.1), kAccHalf, kSeriesLen, kFMax, work, err, count);
    EXPECT_EQ(v, C(1.0));
    EXPECT_EQ(err, 0.0);
    // a = -2: 1 + ab z + a(a+1) b(b+1) z^2 / 2
    const double b = 1.5, z = 0.3;
    v = Series2F0(C(-2.0), C(b), C(z), kAccHalf, kSeriesLen, kFMax, work, err, count);
    EXPECT_NEAR(v.real(), 1 - 2 * b * z + (-2.0) * (-1.0) * b * (b + 1) * z * z / 2, 1e-15);
    EXPECT_EQ(err, 0.0);
}

TEST(CoulombBlocks, SeriesToContinuedFraction)
{
    // sum 1/k!, k = 1.., equals e - 1; its continued fraction evaluated
    // progressively at z = 1 must give the same.
    C a[kSeriesLen + 1], b[kSeriesLen + 1], p1[kSeriesLen + 1], p2[kSeriesLen + 1];
    double fact = 1.0;
    for (int k = 1; k <= 14; ++k) {
        fact *= k;
        a[k] = 1.0 / fact;
    }
    CFConversion st;
    int n = 6;
    SeriesToContinuedFraction(a, b, 1, n, 1e-15, p1, p2, st);
    ASSERT_EQ(n, 6);
    // extend the same fraction one coefficient at a time
    for (int m = 7; m <= 14; ++m) {
        int nn = m;
        SeriesToContinuedFraction(a, b, m, nn, 1e-15, p1, p2, st);
        ASSERT_EQ(nn, m);
    }
    C value = 0.0;
    for (int k = 14; k >= 2; --k) value = b[k] / (1.0 + value);
    value = b[1] / (1.0 + value);
    EXPECT_NEAR(value.real(), std::exp(1.0) - 1.0, 1e-13);
    EXPECT_EQ(b[2], -a[2] / a[1]);
}

TEST(CoulombBlocks, LogGammaAndDigamma)
{
    EXPECT_NEAR(CoulombLogGamma(C(5.0)).real(), std::log(24.0), 1e-14);
    EXPECT_NEAR(CoulombLogGamma(C(0.5)).real(), 0.5 * std::log(kPi), 1e-14);
    EXPECT_NEAR(CoulombLogGamma(C(-0.5)).real(), std::log(2 * std::sqrt(kPi)), 1e-14);
    EXPECT_EQ(CoulombLogGamma(C(-3.0)), C(0.0));
    const C z(2.0, 3.0);
    EXPECT_EQ(CoulombLogGamma(std::conj(z)), std::conj(CoulombLogGamma(z)));
    // ln Gamma(z + 1) - ln Gamma(z) = ln z (mod 2 pi i)
    const C d = CoulombLogGamma(z + 1.0) - CoulombLogGamma(z) - std::log(z);
    EXPECT_NEAR(d.real(), 0.0, 1e-14);
    EXPECT_NEAR(std::remainder(d.imag(), 2 * kPi), 0.0, 1e-13);
    EXPECT_NEAR(CoulombDigamma(C(1.0)).real(), -0.57721566490153286, 1e-14);
    EXPECT_NEAR(CoulombDigamma(C(-0.5)).real(), 0.03648997397857652, 1e-13);
    EXPECT_LT(rel(CoulombDigamma(z + 1.0) - CoulombDigamma(z), 1.0 / z), 1e-13);
}

}  // namespace
