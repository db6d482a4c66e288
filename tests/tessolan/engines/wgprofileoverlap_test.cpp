// Overlap integrals of mode profiles against closed forms: Gaussian beams
// with offsets, waists and tilts, orthogonal modes, Fresnel coefficients
// that conserve power.
#include "tessolan/engines/wgprofileoverlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "spare_profiles_fixture.h"
#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;

class ProfileOverlap : public SpareProfilesTest {};

wgProfileGrid Square(int n, double half)
{
    wgProfileGrid g;
    g.nx = g.ny = n;
    g.xmin = g.ymin = -half;
    g.xmax = g.ymax = half;
    return g;
}

// A profile with Ex = f(x, y), Hy = f(x, y) (other components 0), ε = 1.
void Fill(wgVMProfile& p, const wgProfileGrid& g, bool complex, const std::function<cx(double, double)>& f,
          double beta = 10)
{
    p.SetGrid(g, complex);
    p.Zero(false);
    wgVMPLine l;
    const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
    for (int i = 0; i <= g.nx; ++i) {
        p.GetStoredLine(l, i);
        for (int j = 0; j <= g.ny; ++j) {
            const cx v = f(g.xmin + i * dx, g.ymin + j * dy);
            l.re[0][j] = l.re[4][j] = float(v.real());
            if (complex) l.im[0][j] = l.im[4][j] = float(v.imag());
        }
    }
    p.components = WG_CPT_ALL;
    p.setBeta(beta);
    p.lambda = 1;
}

std::function<cx(double, double)> Gaussian(double w, double x0 = 0, double y0 = 0)
{
    return [=](double x, double y) { return cx(std::exp(-((x - x0) * (x - x0) + (y - y0) * (y - y0)) / (w * w))); };
}

TEST_F(ProfileOverlap, WeightsAreEndCorrectedAndSumToTheIntervals)
{
    struct Row {
        const char* name;
        int n;
        std::vector<double> expect;  // in 48ths
    };
    const Row rows[] = {
        {"seven intervals: trapezoidal", 7, {24, 48, 48, 48, 48, 48, 48, 24}},
        {"eight intervals: fourth-order ends", 8, {17, 59, 43, 49, 48, 49, 43, 59, 17}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IntegWeight w(r.n);
        double sum = 0;
        for (int i = 0; i <= r.n; ++i) {
            EXPECT_DOUBLE_EQ(w.weight(i) * 48, r.expect[size_t(i)]);
            sum += w.weight(i);
        }
        EXPECT_DOUBLE_EQ(sum, r.n);
    }
    IntegWeight none(0);
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(int(zrerr()), 507);
}

TEST_F(ProfileOverlap, GaussianOverlapsFollowTheirClosedForms)
{
    // Power-normalised coupling of two Gaussian fields exp(-r²/w²):
    // 2 w1 w2 / (w1² + w2²) · exp(-d² / (w1² + w2²)) for an offset d.
    struct Row {
        const char* name;
        double w1, w2, dx, dy;
    };
    const Row rows[] = {
        {"a mode with itself", 2, 2, 0, 0},
        {"offset along x", 2, 2, 1.5, 0},
        {"offset along both axes", 2, 2, 1, -0.7},
        {"different waists", 1.5, 2.5, 0, 0},
        {"different waists and offset", 1.5, 2.5, 0.8, 0.4},
    };
    const wgProfileGrid g = Square(120, 12);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile a, b;
        Fill(a, g, false, Gaussian(r.w1));
        Fill(b, g, false, Gaussian(r.w2, r.dx, r.dy));
        // Normalised by their own analytic powers ∫exp(-2r²/w²) = π w²/2.
        a.normSq = M_PI * r.w1 * r.w1 / 2;
        b.normSq = M_PI * r.w2 * r.w2 / 2;
        const double s = r.w1 * r.w1 + r.w2 * r.w2;
        const double expect = 2 * r.w1 * r.w2 / s * std::exp(-(r.dx * r.dx + r.dy * r.dy) / s);
        const cx o = wgVMProfile::wgCalcVMPOverlap(a, b, 0);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_NEAR(o.real(), expect, 1e-6);
        EXPECT_EQ(o.imag(), 0);
        // The conjugated form agrees for real fields; H_A x E_B is the
        // reversed cross product, -Hy_A Ex_B.
        EXPECT_NEAR(wgVMProfile::wgCalcVMPOverlap(a, b, 1).real(), expect, 1e-6);
        EXPECT_NEAR(-wgVMProfile::wgCalcVMPOverlap(a, b, 2).real(), expect, 1e-6);
    }
}

TEST_F(ProfileOverlap, NormalisedModeWithItselfIsOneAndOrthogonalModesZero)
{
    // The two lowest modes of a square box, sin(πx) and sin(2πx) sin(πy).
    wgProfileGrid g;
    g.nx = g.ny = 40;
    g.xmax = g.ymax = 1;
    wgVMProfile m1, m2;
    Fill(m1, g, true, [](double x, double y) { return cx(0, 3) * std::sin(M_PI * x) * std::sin(M_PI * y); });
    Fill(m2, g, true, [](double x, double y) { return cx(2, 0) * std::sin(2 * M_PI * x) * std::sin(M_PI * y); });
    for (wgVMProfile* p : {&m1, &m2}) {
        const cx n = p->normalise(false);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        p->MultiplyBy(1.0 / n);
    }
    EXPECT_NEAR(std::abs(wgVMProfile::wgCalcVMPOverlap(m1, m1, 0) - 1.0), 0, 1e-6);
    EXPECT_NEAR(std::abs(wgVMProfile::wgCalcVMPOverlap(m2, m2, 0) - 1.0), 0, 1e-6);
    EXPECT_NEAR(std::abs(wgVMProfile::wgCalcVMPOverlap(m1, m2, 0)), 0, 1e-7);
    // The conjugated self-overlap of a profile times i is its power, 1.
    EXPECT_NEAR(std::abs(m1.normalise(true)), 1, 1e-6);
}

TEST_F(ProfileOverlap, TiltedOverlapOfGaussiansFollowsTheClosedForm)
{
    // A phase ramp exp(i β tanθ x) on one side reduces the normalised
    // overlap of equal Gaussians to exp(-(β tanθ w)² / 8).
    const wgProfileGrid g = Square(160, 12);
    const double w = 2, beta = 30;
    struct Row {
        const char* name;
        double tilts[4];
        unsigned flags;
        double k;  // phase slope of the product
    };
    const double t = std::tan(2 * M_PI / 180);
    const Row rows[] = {
        {"no tilt", {0, 0, 0, 0}, WG_OV_SEPARATE, 0},
        {"A tilted vertically: a ramp along x", {0, 0, 2, 0}, WG_OV_SEPARATE, beta * t},
        {"A tilted horizontally: a ramp along y", {2, 0, 0, 0}, WG_OV_SEPARATE, beta * t},
        {"B shares A's tilt: twice the slope", {0, 0, 2, 0}, WG_OV_SEPARATE | WG_OV_SHARED_TILT, 2 * beta * t},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile a, b;
        Fill(a, g, true, Gaussian(w), beta);
        Fill(b, g, false, Gaussian(w), beta);
        a.normSq = b.normSq = M_PI * w * w / 2;
        cx o1 = 7, o2 = 7;
        wgCalcVMPOverlap(a, b, b, r.tilts, o1, o2, r.flags, nullptr, nullptr, false);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        const double expect = std::exp(-r.k * r.k * w * w / 8);
        EXPECT_NEAR(std::abs(o1), expect, 1e-6);
        EXPECT_NEAR(std::abs(o2), expect, 1e-6);
    }
}

TEST_F(ProfileOverlap, OverlapChecksAndFactors)
{
    const wgProfileGrid g = Square(16, 4);
    wgVMProfile a, b;
    Fill(a, g, false, Gaussian(1));
    struct Row {
        const char* name;
        std::function<void(wgVMProfile&)> change;
        const char* message;
    };
    const Row rows[] = {
        {"a grid that differs in one bound", [](wgVMProfile& p) { p.grid.xmax += 1e-9; },
         "wgVMProfile::wgCalcVMPOverlap 1"},
        {"a profile without Hy", [](wgVMProfile& p) { p.components &= ~WG_CPT_HY; }, "wgVMProfile::wgCalcVMPOverlap 1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        Fill(b, g, false, Gaussian(1));
        r.change(b);
        EXPECT_EQ(wgVMProfile::wgCalcVMPOverlap(a, b, 0), cx(0));
        EXPECT_EQ(int(zrerr()), 507);
        EXPECT_NE(std::string(zrerr().chars()).find(r.message), std::string::npos) << zrerr().chars();
    }
    zrerr().reset();
    // Absorbing layers weigh (1 + i) per direction, except for the finite
    // difference solvers.
    struct Pml {
        const char* name;
        int32_t solverId;
        bool weighted;
    };
    const Pml pmls[] = {{"film mode matching, complex", 8 | 1, true},
                        {"finite differences", 7, false},
                        {"finite differences, fibre", 0x80, false}};
    for (const Pml& r : pmls) {
        SCOPED_TRACE(r.name);
        wgVMProfile c, d;
        Fill(c, g, true, [](double, double) { return cx(1); });
        Fill(d, g, true, [](double, double) { return cx(1); });
        const cx plain = wgVMProfile::wgCalcVMPOverlap(c, d, 0);
        c.solverId = r.solverId;
        c.pmlXlo = 0;  // column 0 only
        const cx o = wgVMProfile::wgCalcVMPOverlap(c, d, 0);
        // Column 0 weighs 17/48 of a cell of 0.5 over a height of 8.
        const double col0 = (17.0 / 48) * 0.5 * 8;
        EXPECT_NEAR(o.real(), plain.real(), 1e-9);
        EXPECT_NEAR(o.imag(), r.weighted ? col0 : 0, 1e-9);
    }
}

TEST_F(ProfileOverlap, EvanescentRealProfileIntegratesItsImaginaryComponents)
{
    const wgProfileGrid g = Square(32, 6);
    wgVMProfile a, b;
    Fill(a, g, false, Gaussian(1.5));
    Fill(b, g, false, Gaussian(1.5));
    a.setBeta(cx(0, 2));    // β² < 0
    a.imagFlags[4] = true;  // Hy stored as its imaginary part
    const cx o = wgVMProfile::wgCalcVMPOverlap(b, a, 0);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_NEAR(o.real(), 0, 1e-9);
    EXPECT_NEAR(o.imag(), M_PI * 1.5 * 1.5 / 2, 1e-5) << "Ex_b times i Hy_a";
    EXPECT_FALSE(a.isComplex) << "only a temporary copy goes complex";
}

TEST_F(ProfileOverlap, FresnelCoefficientsConservePower)
{
    // Normal incidence from n1 into n2: R + (n2/n1) T = 1.
    const double pairs[][2] = {{1.0, 1.5}, {3.5, 1.0}, {1.45, 1.45}, {2.0, 3.2}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::to_string(p[0]) + " -> " + std::to_string(p[1]));
        double t12, t21, r12, r21;
        oo_prefac1_real(t12, t21, r12, r21, p[0], p[1], nullptr, nullptr);
        EXPECT_NEAR(r12 * r12 + p[1] / p[0] * t12 * t12, 1, 1e-14);
        EXPECT_NEAR(r21, -r12, 1e-15);
        EXPECT_NEAR(t12 * t21 - r12 * r21, 1, 1e-14) << "reciprocity of the interface";
    }
    // Oblique incidence from the propagation constant: TE amplitudes, with
    // total reflection above the critical angle (asin(1/1.5) = 41.8°).
    const double lambda = 1, k0 = 2 * M_PI / lambda, n1 = 1.5, n2 = 1.0;
    for (double deg : {0.0, 20.0, 40.0, 41.0, 45.0, 70.0}) {
        SCOPED_TRACE(deg);
        const double th = deg * M_PI / 180;
        const double kz1 = n1 * k0 * std::cos(th);
        cx t12, t21, r12, r21;
        oo_prefac2_complex(t12, t21, r12, r21, kz1, lambda, n1, n2);
        const cx kz2 = std::sqrt(cx(n2 * n2 * k0 * k0 - std::pow(n1 * k0 * std::sin(th), 2)));
        const double T = kz2.real() / kz1 * std::norm(t12);
        EXPECT_NEAR(std::norm(r12) + T, 1, 1e-12);
        if (deg > 41.81) {
            EXPECT_NEAR(std::abs(r12), 1, 1e-12) << "total internal reflection";
        }
    }
    // Layer stacks: the identity layer changes nothing.
    std::vector<wgLayerTR> clear{{cx(1), cx(0)}};
    cx a, b, c, d, a0, b0, c0, d0;
    oo_prefac1(a, b, c, d, 1.0, 2.0, &clear, &clear);
    oo_prefac1(a0, b0, c0, d0, 1.0, 2.0, nullptr, nullptr);
    EXPECT_NEAR(std::abs(a - a0) + std::abs(b - b0) + std::abs(c - c0) + std::abs(d - d0), 0, 1e-15);
}

TEST_F(ProfileOverlap, TransformsScaleTiltAndResample)
{
    const wgProfileGrid g = Square(8, 2);
    wgVMProfile p;
    Fill(p, g, false, [](double x, double y) { return cx(1 + x + 2 * y); });
    p.MultiplyBy(2.0);
    EXPECT_FALSE(p.isComplex) << "a real factor keeps real storage";
    p.tiltVMP(3, 0);
    EXPECT_EQ(int(zrerr()), 507) << "a real profile cannot be tilted";
    zrerr().reset();
    p.MultiplyBy(cx(0, 1));
    EXPECT_TRUE(p.isComplex);
    // Onto a finer grid: bilinear interpolation of a linear field is exact,
    // points more than a cell outside the source stay undefined.
    wgProfileGrid fine = Square(24, 3);
    wgVMProfile r;
    r.SetGrid(fine, true);
    r.ResampleFrom(p, 0);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    wgVMPLine l;
    r.GetLine(l, 12);  // x = 0
    const double dy = 6.0 / 24;
    for (int j = 4; j <= 20; ++j) {
        const double y = -3 + j * dy;
        EXPECT_NEAR(l.im[0][j], 2 * (1 + 2 * y), 1e-5) << "row " << j;
    }
    EXPECT_EQ(l.re[6][0], -99999.0f);
    EXPECT_EQ(l.re[0][0], 0.0f);
    // A quarter turn maps Ex into Ey.
    wgVMProfile q, rot;
    Fill(q, g, true, [](double, double) { return cx(1); });
    RotateVMProfile(rot, q, 90);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    l.release();  // a line view must not outlive its profile
    wgVMPLine lr;
    rot.GetLine(lr, 4);
    EXPECT_NEAR(lr.re[0][4], 0, 1e-6);
    EXPECT_NEAR(lr.re[1][4], 1, 1e-6);
}

}  // namespace

// ---------------------------------------------------------------- tilted vectorial overlaps

namespace {

// A Gaussian mode on [0, 2L]² centred at (L + dx0, L), with Ex = Hy = f and
// optional longitudinal fields Ez = Hz = ez·∂f/∂x (in quadrature in real
// storage), normalised to a self-overlap of 1.
void TiltMode(wgVMProfile& p, bool complex, double w, double dx0 = 0, double ez = 0, double beta = 10)
{
    const double L = 8;
    wgProfileGrid g;
    g.nx = g.ny = 160;
    g.xmax = g.ymax = 2 * L;
    Fill(p, g, complex, Gaussian(w, L + dx0, L), beta);
    if (ez != 0) {
        wgVMPLine l;
        const double d = 2 * L / g.nx;
        for (int i = 0; i <= g.nx; ++i) {
            p.GetStoredLine(l, i);
            for (int j = 0; j <= g.ny; ++j) {
                const double x = i * d - L - dx0, y = j * d - L;
                const float v = float(ez * -2 * x / (w * w) * std::exp(-(x * x + y * y) / (w * w)));
                l.re[2][j] = l.re[5][j] = v;
            }
        }
    }
    const cx n = p.normalise(false);
    p.MultiplyBy(1.0 / n);
    p.normSq = 1;
}

struct Six {
    cx o[6];
};
Six Tilted(wgVMProfile& a, wgVMProfile& b, const double t[4])
{
    const double rect[4] = {0, 16, 0, 16};
    Six r;
    a.CalcTiltedOverlaps(b, t, 0, 0, rect, r.o[0], r.o[1], r.o[2], r.o[3], r.o[4], r.o[5]);
    return r;
}

}  // namespace

// A mode with itself, untilted: forward with forward 1, every pairing with
// a reversed field -1.
TEST_F(ProfileOverlap, TiltedOverlapsOfAModeWithItselfUntilted)
{
    for (bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex" : "real");
        wgVMProfile a, b;
        TiltMode(a, complex, 2, 0, 0.3);
        TiltMode(b, complex, 2, 0, 0.3);
        const double none[4] = {0, 0, 0, 0};
        const Six s = Tilted(a, b, none);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        const double want[6] = {-1, 1, -1, -1, 1, -1};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(std::abs(s.o[k] - want[k]), 0, 1e-6) << "o" << k + 1;
    }
}

// Two guides of the same Gaussian mode meeting at 2θ (each tilted by θ):
// the phase ramp across the joint, q = 2β tan θ, couples forward into
// forward with -exp(-q²w²/8) (the Gaussian's Fourier transform), while the
// pairings without a ramp keep magnitude 1.
TEST_F(ProfileOverlap, KinkedJointCouplesLikeTheGaussianClosedForm)
{
    struct Row {
        const char* name;
        double t[4];
        double theta;
    };
    const Row rows[] = {
        {"horizontal 2 degrees", {0, 0, 2, 2}, 2},
        {"horizontal 5 degrees", {0, 0, 5, 5}, 5},
        {"vertical 3 degrees", {3, 3, 0, 0}, 3},
    };
    const double w = 2, beta = 10;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile a, b;
        TiltMode(a, false, w);
        TiltMode(b, false, w);
        const Six s = Tilted(a, b, r.t);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        const double q = 2 * beta * std::tan(r.theta * M_PI / 180);
        const double coupled = -std::exp(-q * q * w * w / 8);
        EXPECT_NEAR(std::abs(s.o[2] - coupled), 0, 1e-6) << "o3";
        EXPECT_NEAR(std::abs(s.o[3] - coupled), 0, 1e-6) << "o4";
        EXPECT_NEAR(std::abs(s.o[4] - 1.0), 0, 1e-6) << "o5: no ramp";
        EXPECT_LT(std::norm(s.o[2]), 1.0) << "a kink cannot couple all the power";
    }
}

// Swapping the two sides (and their tilts) exchanges o1 with -o2 and o5
// with -o6; with longitudinal fields in real storage a tilt makes the
// overlaps complex.
TEST_F(ProfileOverlap, TiltedOverlapsAreSymmetricUnderSwappingTheSides)
{
    struct Row {
        const char* name;
        bool complex;
        double t[4];
    };
    const Row rows[] = {
        {"real, horizontal", false, {0, 0, 4, 4}},
        {"real, both axes", false, {2, -2, 3, 3}},
        {"complex, both axes", true, {1.5, 1.5, -2, -2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile a, b;
        TiltMode(a, r.complex, 2, 0, 0.4, 10);
        TiltMode(b, r.complex, 1.5, 0.5, 0.2, 9);
        const Six ab = Tilted(a, b, r.t);
        const double swapped[4] = {-r.t[1], -r.t[0], -r.t[3], -r.t[2]};
        const Six ba = Tilted(b, a, swapped);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_NEAR(std::abs(ab.o[1] + ba.o[0]), 0, 1e-6);
        EXPECT_NEAR(std::abs(ab.o[4] + ba.o[5]), 0, 1e-6);
        EXPECT_GT(std::abs(ab.o[4]), 0.1);
        if (!r.complex) {
            EXPECT_GT(std::fabs(ab.o[2].imag()), 1e-4) << "quadrature z fields mixed in";
        }
    }
}

TEST_F(ProfileOverlap, TiltedOverlapsRefuseMismatchedModes)
{
    struct Row {
        const char* name;
        int dimA, dimB;
        double widthB, heightB;
        bool otherGrid, noBeta;
        const char* message;
        int code;
    };
    const Row rows[] = {
        {"3D against YZ", 0, 2, 16, 16, false, false, "different dimension", ZRERR_GENERAL},
        {"YZ of other widths", 2, 2, 15, 16, false, false, "matching widths", ZRERR_GENERAL},
        {"XZ of other heights", 1, 1, 16, 15, false, false, "matching heights", ZRERR_GENERAL},
        {"other grid counts", 0, 0, 16, 16, true, false, "array size mismatch", ZRERR_CODE},
        {"no beta", 0, 0, 16, 16, false, true, "getBeta", ZRERR_CODE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        wgVMProfile a, b;
        TiltMode(a, false, 2);
        if (r.otherGrid) {
            Fill(b, Square(40, 1), false, Gaussian(0.5));
        } else {
            TiltMode(b, false, 2);
        }
        a.dimension = r.dimA;
        b.dimension = r.dimB;
        a.guideWidth = a.guideHeight = 16;
        b.guideWidth = r.widthB;
        b.guideHeight = r.heightB;
        if (r.noBeta) b.Zero(false);  // forgets beta
        const double t[4] = {0, 0, 1, 1};
        const Six s = Tilted(a, b, t);
        EXPECT_EQ(int(zrerr()), r.code);
        EXPECT_NE(std::strstr(zrerr().chars(), r.message), nullptr) << zrerr().chars();
        for (int k = 0; k < 6; ++k) EXPECT_EQ(s.o[k], cx(0)) << "o" << k + 1;
    }
    zrerr().reset();
}
