/*
 * Checks the scalar permittivity models, the conversion from permittivity and permeability to
 * index and absorption, and the building and rotation of full anisotropic tensors, mostly against
 * values worked out by hand. Wavelengths are in micrometres, and loss is a positive imaginary
 * part. The passivity test feeds the model results on into the index conversion, so it covers both
 * steps together. For general rotations the expected tensor is built here from explicit matrices,
 * so the library's rotation is compared with a separate calculation.
 */
#include "zrcore/materials/zrpermittivity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
typedef std::complex<double> C;
const double kPi = 3.14159265358979323846;

// w = 2 pi c / lambda, written out.
double Omega(double lambdaUm) { return 2 * kPi * 299792458.0 / (lambdaUm * 1e-6); }

TEST(Permittivity, AngularFrequency) { EXPECT_NEAR(Omega(1.55), zrAngularFrequency(1.55), 1e-14 * Omega(1.55)); }

TEST(Permittivity, PolynomialDefaultsToOne)
{
    EXPECT_EQ(C(1.0, 0.0), zrEpsPoly(0.3, 1.55, 25.0, 0.0, 25.0, nullptr, 0, nullptr, 0, nullptr, 0));
    // The sum is 2 + 0.5 + 0.25 + 0.1 = 2.85. pl holds a constant term only, so wavelength
    // dependence is not exercised here.
    const double px[2] = {2.0, 1.0}, pl[1] = {0.25}, pt[2] = {0.0, 0.01};
    // 2 + mx + 0.25 + 0.01 (T - 20)
    EXPECT_NEAR(2.0 + 0.5 + 0.25 + 0.01 * 10.0, zrEpsPoly(0.5, 1.3, 30.0, 1.0, 20.0, px, 2, pl, 1, pt, 2).real(),
                1e-14);
    // Terms that cancel exactly are read as "no permittivity given".
    const double neg[1] = {-0.25};
    // 0.25 and -0.25 are exact in binary, so the sum is exactly zero with no rounding residue, and
    // the fallback to 1 can be compared for equality.
    EXPECT_EQ(C(1.0, 0.0), zrEpsPoly(0.0, 1.3, 25.0, 0.0, 25.0, nullptr, 0, pl, 1, neg, 1));
}

TEST(Permittivity, DrudeDebyeLorentzValues)
{
    const double l = 1.55, w = Omega(l);
    // Lossless Drude plasma: 1 - wp^2 / w^2.
    const double wp = 2.0 * w;
    // wp = 2 w gives 1 - 4 = -3. With no damping the imaginary part must be exactly zero, not just
    // small. A count of 0 lets the oscillator arrays be null.
    const C drude = zrEpsDrudeLorentz(1.0, 0, wp, 0.0, nullptr, nullptr, nullptr, l);
    EXPECT_NEAR(-3.0, drude.real(), 1e-12);
    EXPECT_EQ(0.0, drude.imag());
    // Debye with tau = 0 adds its strength; with w tau = 1 half of it, and
    // the same amount as loss.
    const double A[2] = {1.0, 2.0}, tau0[2] = {0.0, 0.0}, tau1[1] = {1.0 / w};
    EXPECT_NEAR(5.0, zrEpsDebye(2.0, 2, A, tau0, l).real(), 1e-14);
    // A count of 1 uses A[0] alone, as tau1 has no second element. The term is 1 / (1 - i) = 0.5 +
    // 0.5i, added to 2.
    const C d1 = zrEpsDebye(2.0, 1, A, tau1, l);
    EXPECT_NEAR(2.5, d1.real(), 1e-12);
    EXPECT_NEAR(0.5, d1.imag(), 1e-12);
    // Lorentz at resonance: purely imaginary term A / (2 G w).
    const double S[1] = {1e30}, G[1] = {1e13}, W0[1] = {w};
    // The real part vanishes only if W0 matches the frequency the model derives from l. The loss
    // is then 1e30 / (2e13 * 1.215e15), about 41.
    const C lr = zrEpsDrudeLorentz(2.25, 1, 0.0, 0.0, S, G, W0, l);
    EXPECT_NEAR(2.25, lr.real(), 1e-9);
    EXPECT_NEAR(1e30 / (2 * 1e13 * w), lr.imag(), 1e-12 * lr.imag());
    // Far below resonance the static shift A / w0^2.
    const double W1[1] = {100.0 * w}, S1[1] = {(100.0 * w) * (100.0 * w)};
    // w / w0 is 0.01, so the term is 1 / (1 - 0.0001), about 1.0001, which the 1e-3 tolerance
    // allows for.
    EXPECT_NEAR(2.25 + 1.0, zrEpsDrudeLorentz(2.25, 1, 0.0, 0.0, S1, G, W1, l).real(), 1e-3);
    // A negative count leaves the value at infinity.
    EXPECT_EQ(C(3.5, 0.0), zrEpsDrudeLorentz(3.5, -1, wp, 1e14, S, G, W0, l));
}

TEST(Permittivity, ModelsArePassiveFromUvToMidInfrared)
{
    const double dA[2] = {2.0, 0.5}, dT[2] = {1e-15, 3e-13};
    const double lS[2] = {4e31, 1e31}, lG[2] = {5e13, 1e14}, lW[2] = {3e15, 8e14};
    // Steps of 5 percent give 72 wavelengths, the last near 9.6.
    for (double l = 0.3; l <= 10.0; l *= 1.05) {
        const C eps[3] = {zrEpsDebye(1.7, 2, dA, dT, l),
                          zrEpsDrudeLorentz(1.0, 0, 1.37e16, 1e14, nullptr, nullptr, nullptr, l),
                          zrEpsDrudeLorentz(2.0, 2, 0.0, 0.0, lS, lG, lW, l)};
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(eps[k].imag(), 0.0) << "model " << k << " at " << l;
            double n[3], a[3];
            // With mu = 1 and no gain in eps, the root must have both parts non-negative. The
            // opposite root would show up as a negative index or as gain.
            zrIndexFromEpsMu(CStensor(eps[k]), CStensor(C(1.0)), l, n, a);
            EXPECT_GE(a[0], 0.0) << "model " << k << " at " << l;
            EXPECT_GE(n[0], 0.0) << "model " << k << " at " << l;
        }
    }
}

TEST(Permittivity, IndexFromEpsMu)
{
    const double l = 1.3;
    // alpha is 4 pi k / l. For eps = -4, mu = 1 the root is 2i, so n = 0 and alpha is about 19.3.
    // For eps = -4, mu = -1 the product is +4 yet n must be -2, so the product alone cannot decide
    // the sign.
    struct Case {
        C eps, mu;
        double n, alpha;
    } cases[] = {
        {2.25, 1.0, 1.5, 0.0},
        {-4.0, -1.0, -2.0, 0.0},              // negative-index medium
        {-4.0, 1.0, 0.0, 4 * kPi * 2.0 / l},  // lossless plasma: evanescent
        {C(2.25, 0.3), 1.0, std::sqrt(C(2.25, 0.3)).real(), 4 * kPi * std::sqrt(C(2.25, 0.3)).imag() / l},
        {2.0, 2.0, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        double n[3], a[3];
        zrIndexFromEpsMu(CStensor(c.eps), CStensor(c.mu), l, n, a);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.n, n[i], 1e-14) << c.eps << c.mu;
            EXPECT_NEAR(c.alpha, a[i], 1e-12) << c.eps << c.mu;
        }
    }
    // Components are independent.
    CStensor E;
    E.xx = 4.0;
    E.yy = -4.0;
    E.zz = 1.0;
    double n[3];
    // A null last argument leaves out the absorption. The products are -4, 4 and -1, so only yy
    // propagates.
    zrIndexFromEpsMu(E, CStensor(C(-1.0)), l, n, nullptr);
    EXPECT_NEAR(0.0, n[0], 1e-15);  // eps > 0, mu < 0: evanescent
    EXPECT_NEAR(-2.0, n[1], 1e-15);
    EXPECT_NEAR(0.0, n[2], 1e-15);
}

// R t R^T from the axis rotation matrices written out.
CFtensor Conj(const double R[3][3], const CFtensor& t)
{
    CFtensor out;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            C s = 0.0;
            for (int k = 1; k <= 3; ++k)
                for (int m = 1; m <= 3; ++m) s += R[i - 1][k - 1] * t(k, m) * R[j - 1][m - 1];
            out(i, j) = s;
        }
    return out;
}

// Axis 1 is x, 2 is y, and other values mean z. At 90 degrees about z the vector (1, 0, 0) becomes
// (0, -1, 0); callers negate the angle for the other sense.
void AxisMatrix(int axis, double th, double R[3][3])
{
    const double c = std::cos(th), s = std::sin(th);
    const double z[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    const double x[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    const double y[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    // m points into the local tables, so the chosen matrix has to be copied out before returning.
    const double(*m)[3] = axis == 1 ? x : axis == 2 ? y : z;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R[i][j] = m[i][j];
}

TEST(AnisotropicTensor, BuildAndRotate)
{
    const double l = 1.55;
    const double N[3] = {2.2, 2.1, 2.3}, A[3] = {0.0, 1e-3, 0.0}, g[3] = {0.01, 0.0, -0.02};
    const CFtensor e = zrBuildAniEps(N, A, l, g);
    EXPECT_EQ(C(2.2 * 2.2, 0.0), e.xx);
    const C nk(2.1, 1e-3 * l / (4 * kPi));
    EXPECT_NEAR(0.0, std::abs(nk * nk - e.yy), 1e-15);
    // The off-diagonal part is i g above the diagonal with the opposite sign below: g[0] goes to
    // xy and yx, g[2] to yz and zy.
    EXPECT_EQ(C(0.0, 0.01), e.xy);
    EXPECT_EQ(C(0.0, -0.01), e.yx);
    EXPECT_EQ(C(0.0, -0.02), e.yz);
    EXPECT_EQ(C(0.0, 0.02), e.zy);

    // 90 degrees about z exchanges xx and yy.
    const double z90[3] = {0.0, 0.0, 90.0 * kPi / 180};
    const double none[3] = {0.0, 0.0, 0.0};
    const CFtensor d = zrBuildAniEps(N, none, l, none);
    const CFtensor r = zrRotateAniEps(d, z90);
    EXPECT_NEAR(0.0, std::abs(r.xx - d.yy), 1e-14);
    EXPECT_NEAR(0.0, std::abs(r.yy - d.xx), 1e-14);
    EXPECT_NEAR(0.0, std::abs(r.zz - d.zz), 1e-14);
    EXPECT_NEAR(0.0, std::abs(r.xy), 1e-14);

    // Three rotations: about z by +tz, then x by -tx, then y by -ty.
    const double ang[3] = {0.3, -0.7, 1.1};
    double Rz[3][3], Rx[3][3], Ry[3][3];
    AxisMatrix(3, ang[2], Rz);
    AxisMatrix(1, -ang[0], Rx);
    AxisMatrix(2, -ang[1], Ry);
    // The innermost call acts first. Rotations about different axes do not commute, so the nesting
    // order is part of the check. e has loss and off-diagonal terms, which exercises more than a
    // real diagonal tensor would.
    const CFtensor want = Conj(Ry, Conj(Rx, Conj(Rz, e)));
    const CFtensor got = zrRotateAniEps(e, ang);
    for (int k = 1; k <= 9; ++k) EXPECT_NEAR(0.0, std::abs(want[k] - got[k]), 1e-13) << k;

    // An isotropic tensor is unchanged by any rotation.
    const double iso[3] = {1.5, 1.5, 1.5};
    const CFtensor ie = zrBuildAniEps(iso, none, l, none);
    const CFtensor ir = zrRotateAniEps(ie, ang);
    for (int k = 1; k <= 9; ++k) EXPECT_NEAR(0.0, std::abs(ie[k] - ir[k]), 1e-14) << k;
}

TEST(AnisotropicTensor, RotationAngleSources)
{
    const double stored[3] = {10.0, 20.0, 30.0};
    struct Case {
        int src[3];
        double want[3];
        double mx, my;
    } cases[] = {
        {{0, 0, 0}, {10, 20, 30}, 45.0, 60.0},
        {{1, 0, 0}, {45, 20, 30}, 0.0, 60.0},
        {{0, 2, 1}, {10, 60, 45}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        double a[3], mx, my;
        // Source 0 keeps the stored angle, 1 takes the 45 and 2 takes the 60. Input is in degrees,
        // output in radians. A value that was used as an angle comes back as zero in mx or my, and
        // an unused one comes back unchanged: {1, 0, 0} yields 0 and 60.
        zrRotationAngles(stored, c.src, 45.0, 60.0, a, mx, my);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.want[i] * kPi / 180, a[i], 1e-15);
        EXPECT_EQ(c.mx, mx);
        EXPECT_EQ(c.my, my);
    }
}

TEST(AnisotropicTensor, IndexFromFullTensor)
{
    const double l = 1.55, N[3] = {2.2, 2.1, 2.3}, A[3] = {0.1, 0.0, 0.2}, none[3] = {0, 0, 0};
    const double g[3] = {0.05, 0.05, 0.05};
    const CFtensor e = zrBuildAniEps(N, A, l, g);
    double n[3], a[3];
    // Off-diagonal terms do not enter; the diagonal gives back N and A.
    zrIndexFromFullTensor(e, nullptr, l, n, a);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(N[i], n[i], 1e-13);
        EXPECT_NEAR(A[i], a[i], 1e-13);
    }
    CFtensor id;
    id.SetIden();
    double n1[3];
    // An explicit identity must give the same index as the null mu above.
    zrIndexFromFullTensor(e, &id, l, n1, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], n1[i], 1e-15);
    // mu = 2 scales n^2 by two (lossless tensor).
    CFtensor mu2;
    mu2.SetIden();
    mu2.xx = mu2.yy = mu2.zz = 2.0;
    const CFtensor d = zrBuildAniEps(N, none, l, none);
    // For example n becomes sqrt(2.2 * 2.2 * 2), about 3.111. With real inputs the absorption must
    // be exactly zero.
    zrIndexFromFullTensor(d, &mu2, l, n1, a);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(N[i] * std::sqrt(2.0), n1[i], 1e-14);
        EXPECT_EQ(0.0, a[i]);
    }
}

}  // namespace
