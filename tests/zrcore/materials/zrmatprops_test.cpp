#include "zrcore/materials/zrmatprops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "zrcore/base/zrerror.h"

namespace {

class MatProps : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(MatProps, PockelsShiftOfLithiumNiobate)
{
    // z-cut crystal, field along the c-axis (z): r13 = 9.6 pm/V on x,
    // r23 = r13 on y; 1 V/um.
    double r[7][4] = {};
    r[1][3] = 9.6e-6;
    r[2][3] = 9.6e-6;
    r[2][2] = 6.8e-6;
    const double no = 2.21;
    double dnx = 0, dny = 0;
    zrEODeltaN(r, no, no, 0.0, 0.0, 1.0, dnx, dny);
    EXPECT_NEAR(-0.5 * no * no * no * 9.6e-6, dnx, 1e-18);
    EXPECT_NEAR(dnx, dny, 1e-18);
    zrEODeltaN(r, no, 2.0, 0.0, 2.0, 0.0, dnx, dny);
    EXPECT_EQ(0.0, dnx);
    EXPECT_NEAR(-0.5 * 8.0 * 6.8e-6 * 2.0, dny, 1e-18);
}

TEST_F(MatProps, StressOpticShiftOfSilica)
{
    // Fused silica: p11 = 0.121, p12 = 0.270, nu = 0.17, E = 73 GPa.  A
    // uniaxial stress along x changes nx by -n^3/2 (p11 - 2 nu p12) sx / E.
    double p[7][4] = {};
    p[1][1] = 0.121;
    p[1][2] = 0.270;
    const double n = 1.444, nu = 0.17, E = 73e9, s = 1e7;
    double dnx = 0, dny = 0;
    zrStressDeltaN("silica", p, n, nu, E, s, 0.0, 0.0, dnx, dny);
    EXPECT_NEAR(-0.5 * n * n * n * (0.121 - 2 * nu * 0.270) * s / E, dnx, 1e-15);
    EXPECT_NEAR(-0.5 * n * n * n * ((1 - nu) * 0.270 - nu * 0.121) * s / E, dny, 1e-15);
    EXPECT_EQ(0, static_cast<int>(zrerr()));
    // Hydrostatic pressure gives equal changes on both axes.
    zrStressDeltaN("silica", p, n, nu, E, s, s, s, dnx, dny);
    EXPECT_NEAR(dnx, dny, 1e-18);
    // Without coefficients: no change and no check of the constants.
    double none[7][4] = {};
    dnx = dny = 5.0;
    zrStressDeltaN("m", none, n, kZrUnsetConstant, kZrUnsetConstant, s, s, s, dnx, dny);
    EXPECT_EQ(0.0, dnx);
    EXPECT_EQ(0.0, dny);
    EXPECT_EQ(0, static_cast<int>(zrerr()));
    // With coefficients but no constants: both reported, values computed.
    zrStressDeltaN("m", p, n, kZrUnsetConstant, kZrUnsetConstant, s, 0, 0, dnx, dny);
    EXPECT_NE(nullptr, std::strstr(zrerr().chars(), "No Poisson Ratio set in material \"m\""));
    EXPECT_NE(nullptr, std::strstr(zrerr().chars(), "No Youngs Modulus set in material \"m\""));
}

TEST_F(MatProps, MechanicalConstants)
{
    struct Case {
        int which;
        const char* message;
    } cases[] = {{0, "No Termal Expantion Coeff. set in material \"m\""},
                 {1, "No Poisson Ratio set in material \"m\""},
                 {2, "No Youngs Modulus set in material \"m\""}};
    for (const Case& c : cases) {
        EXPECT_EQ(kZrUnsetConstant, zrMechanicalConstant(c.which, kZrUnsetConstant, "m"));
        EXPECT_STREQ(c.message, zrerr().chars());
        zrerr().reset();
        EXPECT_EQ(0.17, zrMechanicalConstant(c.which, 0.17, "m"));
        EXPECT_EQ(0, static_cast<int>(zrerr()));
    }
}

TEST_F(MatProps, GainLaws)
{
    const double N0 = 1e6, g0 = 2e-10;  // 1e18 cm^-3 in um^-3
    // Logarithmic law: 0 at transparency, linear below, logarithmic above.
    EXPECT_EQ(0.0, zrGain(N0, 1.55, 1.55, g0, N0, 0, nullptr, 0, nullptr));
    EXPECT_NEAR(g0 * (-0.5 * N0), zrGain(0.5 * N0, 1.55, 1.55, g0, N0, 0, nullptr, 0, nullptr), 1e-18);
    EXPECT_NEAR(g0 * N0 * std::log(3.0), zrGain(3 * N0, 1.55, 1.55, g0, N0, 0, nullptr, 0, nullptr), 1e-15);
    // Polynomial as prepared by the reader, c = {-g0 N0, g0, a g0 / N0},
    // with the term count as its degree.
    const double a = 0.3;
    const double c[3] = {-g0 * N0, g0, a * g0 / N0};
    const double N = 2 * N0;
    EXPECT_NEAR(-g0 * N0 + g0 * N + a * g0 / N0 * N * N, zrGain(N, 1.55, 1.55, g0, N0, 2, c, 0, nullptr), 1e-15);
    // Wavelength correction: u = lambda / lambdaRef - 1.
    const double lc[2] = {1.0, 4.0};
    const double u = 1.6 / 1.5 - 1.0;
    EXPECT_NEAR(g0 * N0 * std::log(2.0) - (1.0 + 4.0 * u) * u * g0, zrGain(N, 1.6, 1.5, g0, N0, 0, nullptr, 2, lc),
                1e-15);
}

TEST_F(MatProps, GainFormAndPolarisation)
{
    struct Case {
        bool perLength;
        int pol, linear;
        bool ok;
        const char* message;
    } cases[] = {
        {true, 1, 1, true, ""},
        {false, 2, 0, true, ""},
        {true, 1, 0, false, "GAINL_xxx expected in material\n"},
        {false, 2, 1, false, "GAINT_xxx expected in material\n"},
        {true, 3, 1, false, "GAINL_xxx expected in material\n"},
        {false, 0, 0, false, "GAINT_xxx expected in material\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok ? 7.5 : 0.0, zrGainInForm(c.perLength, c.pol, c.linear, 7.5));
        EXPECT_STREQ(c.message, zrerr().chars());
        zrerr().reset();
    }
}

TEST_F(MatProps, RecombinationSusceptibilityDiffusion)
{
    EXPECT_DOUBLE_EQ(1e9 + 1e-4 * 1e6 + 1e-16 * 1e12, zrRecombRate(1e9, 1e-4, 1e-16, 1e6));
    EXPECT_EQ(0.0, zrUndefinedChi(2, "LN"));
    EXPECT_STREQ("Chi2 undefined in material \"LN\"\n", zrerr().chars());
    zrerr().reset();
    EXPECT_EQ(0.0, zrUndefinedChi(3, "LN"));
    EXPECT_STREQ("Chi3 undefined in material \"LN\"\n", zrerr().chars());
    EXPECT_DOUBLE_EQ(1e-3 + 2.0 * 5.0, zrLinearDiffusion(1e-3, 2.0, 5.0));
}

}  // namespace
