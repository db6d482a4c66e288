/*
 * Compares index, band-gap, loss and crystal-orientation functions for optical materials with
 * reference values, with formulas written out in the tests, and with each other. Band-gap
 * functions supply an energy that the index functions take as an argument, so the two calls must
 * use the same composition and the same flag. Functions that can fail return false, leave their
 * output argument alone and record a message in the object behind zrerr(). That object is shared
 * between tests, so the fixture clears it around each one.
 */
#include "zrcore/materials/zralloy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "zrcore/base/zrerror.h"

namespace {

class Alloy : public ::testing::Test {
protected:
    // Clearing on both sides means a test neither sees an error left by earlier code nor passes on
    // the ones it provokes on purpose.
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
    // The error state is tested first, so the text is searched only when an error is set. A
    // partial match is enough here, unlike the EXPECT_STREQ checks, which pin the whole message.
    static bool HasError(const char* text) { return zrerr() && std::strstr(zrerr().chars(), text) != nullptr; }
};

TEST_F(Alloy, PublishedIndicesOfGlassesCrystalsAndSilicon)
{
    // Filled while the table below is being built: the comma expression in a "no" row makes the
    // call and yields no, and the "ne" row after it reads the value that call left. Braced
    // initialisers run left to right, so each "ne" row must stay directly behind its "no" row.
    double no, ne;
    struct Case {
        const char* what;
        double got, want, tol;
    } cases[] = {
        {"fused silica 1.55 um", zrSilica1Index(1.55), 1.444024, 5e-7},
        {"fused silica 0.6328 um", zrSilica1Index(0.6328), 1.457018, 5e-6},
        {"silicon 1.55 um 20 C", zrSilicon1Index(1.55, 20.0), 3.4757, 5e-5},
        {"LiNbO3 no 1.55 um", (zrLiNbO3Indices(1.55, 24.5, no, ne), no), 2.21124, 5e-6},
        {"LiNbO3 ne 1.55 um", ne, 2.13807, 5e-6},
        {"LiNbO3 no 0.6328 um", (zrLiNbO3Indices(0.6328, 24.5, no, ne), no), 2.28639, 5e-6},
        {"LiNbO3 ne 0.6328 um", ne, 2.20271, 5e-6},
        {"AlGaAs Eg x=0 (GaAs)", zrAlGaAsEg(0.0, false), 1.424, 1e-12},
        {"AlGaAs Eg x=1 (AlAs)", zrAlGaAsEg(1.0, false), 3.018, 1e-12},
        {"InGaAsP Eg y=0 300 K (InP)", zrInGaAsP1Eg(0.0, 300.0 - 273.15, false), 1.35, 1e-12},
        {"InGaAsP Eg y=1 300 K (InGaAs)", zrInGaAsP1Eg(1.0, 300.0 - 273.15, false), 0.75, 1e-12},
        {"InGaAlAs Eg x=0", zrInGaAlAs1Eg(0.0), 0.76, 1e-12},
        {"photon energy 1 um", zrPhotonEnergy(1.0), 1.2398520662732015, 1e-15},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.want, c.got, c.tol) << c.what;
    // Silicon's thermo-optic coefficient near room temperature, about
    // 1.8e-4 per K at 1.55 um.
    const double dndT = (zrSilicon1Index(1.55, 30.0) - zrSilicon1Index(1.55, 10.0)) / 20.0;
    // The slope is a central difference, 10 K either side of 20 C, and the bounds bracket it
    // loosely instead of pinning a digit.
    EXPECT_GT(dndT, 1.6e-4);
    EXPECT_LT(dndT, 2.0e-4);
    EXPECT_EQ(0, static_cast<int>(zrerr()));
}

TEST_F(Alloy, GermaniaGlassBlendsBetweenItsEndMembers)
{
    for (double l : {0.6328, 1.3, 1.55}) {
        // With no germania the blend must reduce to plain silica, up to a few units in the last
        // place.
        EXPECT_DOUBLE_EQ(zrSilica1Index(l), zrSiGeO2Index(0.0, l)) << l;
        // 25 C is the reference temperature, where the thermal correction factor is 1.
        EXPECT_DOUBLE_EQ(zrSiGeO2Index(0.2, l), zrSiGeO2TIndex(0.2, l, 25.0)) << l;
        // Pure germania glass, Sellmeier form written out.
        const double l2 = l * l;
        const double g = std::sqrt(1 + l2 * (0.80686642 / (l2 - 0.068972606 * 0.068972606) +
                                             0.71815848 / (l2 - 0.15396605 * 0.15396605) +
                                             0.85416831 / (l2 - 11.841931 * 11.841931)));
        EXPECT_NEAR(g, zrSiGeO2Index(1.0, l), 1e-12) << l;
        EXPECT_GT(zrSiGeO2Index(0.1, l), zrSilica1Index(l));
    }
    // 100 C lies 75 K above the reference, so the factor is 1 + 8.3e-6 * 75 = 1.0006225.
    EXPECT_NEAR(zrSiGeO2Index(0.1, 1.55) * (1 + 8.3e-6 * 75.0), zrSiGeO2TIndex(0.1, 1.55, 100.0), 1e-14);
    EXPECT_NEAR(1e-5 * 0.3, zrSiGeO2Loss(0.3, 1.55), 1e-18);
    // Worked out, this is (0.03 - 0.00625) / 1e4 = 2.375e-6, against 3e-6 for the same glass at
    // 1.55 um. The tolerance has to be tiny because the values themselves are.
    EXPECT_NEAR((0.1 * 0.3 - 0.1 * 0.25 * 0.25) / 1e4, zrSiGeO2Loss(0.3, 1.3), 1e-18);
}

TEST_F(Alloy, AlGaAsIndexFromFractionOrBandgapWavelength)
{
    double n0 = 0.0, n1 = 0.0;
    // The flag says how to read the first argument: false for an aluminium fraction, true for a
    // band-gap wavelength in um.
    ASSERT_TRUE(zrAlGaAsIndex(0.3, zrAlGaAsEg(0.3, false), false, 1.55, n0));
    // The band-gap wavelength of x = 0.3 gives back the same composition.
    const double lg = kZrHcOverE / (zrAlGaAsEg(0.3, false) * 1e-6);
    ASSERT_TRUE(zrAlGaAsIndex(lg, zrAlGaAsEg(lg, true), true, 1.55, n1));
    EXPECT_NEAR(n0, n1, 1e-10);
    // Aluminium lowers the index; GaAs lies near 3.4 in the near infrared.
    double ngaas = 0.0;
    ASSERT_TRUE(zrAlGaAsIndex(0.0, 1.424, false, 1.55, ngaas));
    EXPECT_GT(ngaas, n0);
    EXPECT_GT(ngaas, 3.3);
    EXPECT_LT(ngaas, 3.5);
    EXPECT_EQ(0, static_cast<int>(zrerr()));
}

TEST_F(Alloy, AlGaAsAtAndAboveTheBandEdge)
{
    // Photon energy equal to the gap (chi = 1 exactly) still has an index.
    double n = 0.0;
    // One wavelength serves as both band gap and photon, which is what makes the energy ratio
    // exactly 1.
    const double lg = 0.8;
    EXPECT_TRUE(zrAlGaAsIndex(lg, zrAlGaAsEg(lg, true), true, lg, n));
    EXPECT_TRUE(std::isfinite(n) && n > 3.0);
    EXPECT_EQ(0, static_cast<int>(zrerr()));
    // GaAs at 0.8 um: 1.55 eV photons are above its 1.424 eV gap.
    n = -7.0;
    // The -7 set just before is a marker: finding it afterwards shows that a refused call does not
    // write n.
    EXPECT_FALSE(zrAlGaAsIndex(0.0, 1.424, false, 0.8, n));
    EXPECT_EQ(-7.0, n);
    EXPECT_STREQ("Photon energy was above bandgap of AlGaAs(0)", zrerr().chars());
    zrerr().reset();
    // Shortening the wavelength by one part in 1e9 lifts the photon energy just over the gap, so
    // the limit has no slack of that size. The message then quotes the wavelength 0.8, the first
    // argument as passed.
    EXPECT_FALSE(zrAlGaAsIndex(lg, zrAlGaAsEg(lg, true), true, lg * (1 - 1e-9), n));
    EXPECT_TRUE(HasError("Photon energy was above bandgap of AlGaAs(0.8)"));
}

TEST_F(Alloy, InGaAsPBandgapInversionAndErrors)
{
    // tau is the offset from 300 K divided by 1e4, here -1.85e-4. It must come from the same T as
    // the band gap, or the inversion would return a shifted fraction.
    const double T = 25.0, tau = (T + 273.15 - 300.0) / 1e4;
    // The fraction found from a band gap reproduces that gap.
    for (double y : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        const double Eg = zrInGaAsP1Eg(y, T, false);
        EXPECT_NEAR(y, zrInGaAsPFractionFromEg(Eg, tau), 1e-12) << y;
    }
    for (double lg : {1.1, 1.3, 1.55}) {
        const double Eg = zrInGaAsP1Eg(lg, T, true);
        const double y = zrInGaAsPFractionFromEg(Eg, tau);
        EXPECT_NEAR(Eg, zrInGaAsP1Eg(y, T, false), 1e-12) << lg;
        double n1 = 0.0, n2 = 0.0, m1 = 0.0, m2 = 0.0;
        // The same alloy is described once by wavelength and once by the fraction recovered from
        // its gap, and both must give the same index. At 1.6 um the photon energy is below all
        // three gaps, so no call should fail.
        EXPECT_TRUE(zrInGaAsP1Index("Q", lg, Eg, true, 1.6, T, n1));
        EXPECT_TRUE(zrInGaAsP1Index("Q", y, Eg, false, 1.6, T, m1));
        EXPECT_NEAR(n1, m1, 1e-12);
        EXPECT_TRUE(zrInGaAsP2Index("Q", lg, Eg, true, 1.6, T, n2));
        EXPECT_TRUE(zrInGaAsP2Index("Q", y, Eg, false, 1.6, T, m2));
        EXPECT_NEAR(n2, m2, 1e-12);
        // Between InP (3.17) and InGaAs (3.6) at 1.6 um; both models agree
        // to a few per cent.
        EXPECT_GT(n1, 3.1);
        EXPECT_LT(n1, 3.65);
        EXPECT_NEAR(n1, n2, 0.1) << lg;
    }
    // InP at 1.55 um.
    double ninp = 0.0;
    ASSERT_TRUE(zrInGaAsP2Index("InP", 0.0, zrInGaAsP1Eg(0.0, T, false), false, 1.55, T, ninp));
    EXPECT_NEAR(3.17, ninp, 0.03);
    EXPECT_EQ(0, static_cast<int>(zrerr()));

    // A common pointer type lets one loop hold both models to the same failure rules and the same
    // message texts.
    typedef bool (*Model)(const char*, double, double, bool, double, double, double&);
    for (Model m : {static_cast<Model>(zrInGaAsP1Index), static_cast<Model>(zrInGaAsP2Index)}) {
        double n = -7.0;
        // The gap passed here is a plausible 1.0 eV, so the refusal comes from the zero wavelength
        // alone. The expected text ends in a space, which the exact comparison needs.
        EXPECT_FALSE(m("Q13", 0.0, 1.0, true, 1.55, T, n));
        EXPECT_EQ(-7.0, n);
        EXPECT_STREQ("Request of bandgap wavelength <= zero in Q13(0) ", zrerr().chars());
        zrerr().reset();
        // Just beyond the band-gap wavelength an index, just inside an error.
        const double lg = 1.3, Eg = zrInGaAsP1Eg(lg, T, true);
        EXPECT_TRUE(m("Q13", lg, Eg, true, lg * (1 + 1e-6), T, n));
        EXPECT_TRUE(std::isfinite(n));
        EXPECT_EQ(0, static_cast<int>(zrerr()));
        EXPECT_FALSE(m("Q13", lg, Eg, true, lg * (1 - 1e-6), T, n));
        EXPECT_STREQ("Photon energy was above bandgap in Q13(1.3)", zrerr().chars());
        zrerr().reset();
    }
}

TEST_F(Alloy, InGaAlAsIndex)
{
    const double l = 1.55, l2 = l * l;
    // For l = 1.55 the root is taken of 9.689 + 3.2176, which gives about 3.593.
    EXPECT_NEAR(std::sqrt(9.689 + 1.59 * l2 / (l2 - 1.1024 * 1.1024)), zrInGaAlAs1Index(0.0, l), 1e-14);
    // More aluminium, lower index.
    EXPECT_GT(zrInGaAlAs1Index(0.2, l), zrInGaAlAs1Index(0.8, l));
}

TEST_F(Alloy, LiNbO3CutsPutTheExtraordinaryIndexOnTheCAxis)
{
    // The two values differ so that an index placed on the wrong axis shows up.
    const double no = 2.2, ne = 2.1;
    struct Case {
        int cut;
        double want[3];
    } cases[] = {
        {0, {ne, no, no}},  // XCUT: c along x
        {1, {no, no, ne}},  // YCUT: c along the propagation axis z
        {2, {no, ne, no}},  // ZCUT: c along y
    };
    for (const Case& c : cases) {
        double M[3][3], d[3];
        ASSERT_TRUE(zrCrystalCutRows(c.cut, M));
        zrLiNbO3Diagonal(no, ne, M, d);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(c.want[j], d[j]) << "cut " << c.cut << " axis " << j;
    }
    // An explicit orientation with the c-axis at 45 degrees in the x-z
    // plane: x and z see the mean of the dielectric constants.
    const double s = std::sqrt(0.5);
    // The third row is the c-axis, with equal x and z parts whose squares are 0.5 each. That gives
    // sqrt((4.84 + 4.41) / 2), about 2.1506, on both axes, while y has no c part and keeps no
    // exactly.
    const double M[3][3] = {{s, 0, -s}, {0, 1, 0}, {s, 0, s}};
    double d[3];
    zrLiNbO3Diagonal(no, ne, M, d);
    const double mid = std::sqrt((no * no + ne * ne) / 2);
    EXPECT_NEAR(mid, d[0], 1e-15);
    EXPECT_EQ(no, d[1]);
    EXPECT_NEAR(mid, d[2], 1e-15);
    double Z[3][3];
    // Z has no initial values and is used after the refused cut, so the result of no on each axis
    // relies on the call filling Z even when it returns false.
    EXPECT_FALSE(zrCrystalCutRows(5, Z));
    zrLiNbO3Diagonal(no, ne, Z, d);
    for (double v : d) EXPECT_EQ(no, v);
}

}  // namespace
