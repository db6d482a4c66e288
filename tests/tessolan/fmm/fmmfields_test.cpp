// Fields of found modes: the edge amplitudes against the wall conditions
// and the lateral closed form, and the six components on a grid against
// Maxwell's relations and the analytic field of a separable guide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgevprofile.h"
#include "zrcore/numerics/zrmatroutines.h"

using namespace fmmtest;

namespace {

constexpr double kZ0 = 376.7303134629946;
const double kK0 = 2 * M_PI / kLambda;

// A grid of field samples: comp[c][ix][iy].
struct Grid {
    int nx, ny;
    std::vector<std::vector<double>> comp[6];
};

Grid Sample(rFMMEngine& e, double x0, double x1, int nx, double y0, double y1, int ny)
{
    Grid g{nx, ny, {}};
    wgFieldLineDataR line;
    for (auto& c : g.comp) c.assign(size_t(nx) + 1, std::vector<double>(size_t(ny) + 1, 0.0));
    for (int i = 0; i <= nx; ++i) {
        const double x = x0 + (x1 - x0) * i / nx;
        e.AmplitudeLine(x, y0, y1, ny, line, 0xFC);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        for (int c = 0; c < 6; ++c)
            for (int k = 0; k <= ny; ++k) g.comp[c][size_t(i)][size_t(k)] = line.comp[c][k];
    }
    return g;
}

double MaxAbs(const std::vector<std::vector<double>>& a)
{
    double m = 0;
    for (const auto& r : a)
        for (double v : r) m = std::max(m, std::fabs(v));
    return m;
}

}  // namespace

TEST(FMMFields, LateralInterpolationTable)
{
    struct Row {
        const char* name;
        double P, Q, gamma2, beta2, x, xL, xR, phi, dphi;
    };
    const double a = 2.0;  // lateral wave number of the oscillating rows
    // clang-format off
    const Row rows[] = {
        {"no lateral wave number: straight line", 1.0, 3.0, 5.0, 5.0, 0.25, 0.0, 1.0, 1.5, 2.0},
        {"no lateral wave number, other slice", -2.0, 2.0, 7.0, 7.0, 3.0, 2.0, 4.0, 0.0, 2.0},
        {"zero width: the mean", 1.0, 3.0, 5.0, 4.0, 1.0, 1.0, 1.0, 2.0, 0.0},
        {"oscillating, left end", 1.5, -0.5, 9.0, 9.0 - a * a, 0.0, 0.0, 1.0, 1.5, 2.0 * (-0.5 - 1.5 * std::cos(2.0)) / std::sin(2.0)},
        {"oscillating, right end", 1.5, -0.5, 9.0, 9.0 - a * a, 1.0, 0.0, 1.0, -0.5, 2.0 * (-0.5 * std::cos(2.0) - 1.5) / std::sin(2.0)},
        {"evanescent, middle", 1.0, 1.0, 1.0, 1.0 + a * a, 0.5, 0.0, 1.0, 2 * std::sinh(1.0) / std::sinh(2.0), 0.0},
        {"evanescent, wide: decays from the left", 2.0, 0.0, 1.0, 1.0 + a * a, 3.0, 0.0, 100.0, 2.0 * std::exp(-6.0), -4.0 * std::exp(-6.0)},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double phi = 0, dphi = 0;
        FMMSegmentInterpolate(phi, dphi, r.P, r.Q, r.gamma2, r.beta2, r.x, r.xL, r.xR);
        EXPECT_NEAR(phi, r.phi, 1e-12 * (1 + std::fabs(r.phi)));
        EXPECT_NEAR(dphi, r.dphi, 1e-12 * (1 + std::fabs(r.dphi)));
    }
}

// Guide C's fundamental is Ey-polarised, uniform in y, with the lateral
// profile of the TE mode of the slab 2 / 0.4 / 2 between metal walls.
TEST(FMMFields, SeparableFundamentalObeysMaxwellAndTheLateralClosedForm)
{
    Solved s(MakeGuide(GuideC()), Parms("V2 6 0 1"), 1);
    ASSERT_EQ(s.modes.size(), 1u);
    s.Select(0);
    const double beta2 = s.modes[0].rawReal(), b = std::sqrt(beta2), neff = b / kK0;
    const double W = 4.4, H = 1.0;
    const int N = 60;
    Grid g = Sample(*s.engine, 0, W, N, 0, H, N);
    ASSERT_EQ(zrerr(), 0);
    const auto &Ex = g.comp[0], &Ey = g.comp[1], &Ez = g.comp[2], &Hx = g.comp[3];
    const double eyMax = MaxAbs(Ey);
    ASSERT_GT(eyMax, 0);
    EXPECT_LT(MaxAbs(Ex), 1e-8 * eyMax);
    EXPECT_LT(MaxAbs(Ez), 1e-8 * eyMax);
    // The analytic lateral profile: cos in the core, sinh towards the walls.
    const double kc = std::sqrt(kK02 * 12.25 - beta2), gc = std::sqrt(beta2 - kK02 * 2.1025);
    auto profile = [&](double x) {
        const double u = std::fabs(x - 2.2);
        if (u <= 0.2) return std::cos(kc * u);
        return std::cos(kc * 0.2) * std::sinh(gc * (2.2 - u)) / std::sinh(gc * 2.0);
    };
    const double centre = Ey[size_t(N / 2)][0];
    for (int i = 0; i <= N; ++i) {
        SCOPED_TRACE(i);
        const double x = W * i / N;
        EXPECT_NEAR(Ey[size_t(i)][0] / centre, profile(x), 1e-7);
        for (int k = 0; k <= N; ++k) EXPECT_NEAR(Ey[size_t(i)][size_t(k)], Ey[size_t(i)][0], 1e-9 * eyMax);
        if (std::fabs(Ey[size_t(i)][0]) > 1e-3 * eyMax) {
            EXPECT_NEAR(std::fabs(Hx[size_t(i)][N / 2]) / std::fabs(Ey[size_t(i)][N / 2]), neff / kZ0,
                        1e-8 * neff / kZ0);
        }
    }
    // Faraday's law for Hz: |Hz| = |dEy/dx| / (k0 Z0), by central differences
    // on a fine pair of lines.
    wgFieldLineDataR a, c, mid;
    const double h = 1e-5;
    for (double x : {0.7, 1.9, 2.1, 2.35, 3.3}) {
        SCOPED_TRACE(x);
        s.engine->AmplitudeLine(x - h, 0, H, 4, a, 0x10);
        s.engine->AmplitudeLine(x + h, 0, H, 4, c, 0x10);
        s.engine->AmplitudeLine(x, 0, H, 4, mid, 0x80);
        const double d = (c.comp[1][2] - a.comp[1][2]) / (2 * h);
        EXPECT_NEAR(std::fabs(mid.comp[5][2]), std::fabs(d) / (kK0 * kZ0), 1e-4 * std::fabs(d) / (kK0 * kZ0));
    }
    // Ez and Hz are the imaginary parts of their fields.
    EXPECT_TRUE(mid.imag[2]);
    EXPECT_TRUE(mid.imag[5]);
    EXPECT_FALSE(mid.imag[1]);
}

// Tangential fields are continuous across a slice interface, and the
// profile of a half guide is that of the whole guide at mirrored points.
TEST(FMMFields, ContinuityAndSymmetryPlanes)
{
    Solved full(MakeGuide(GuideC()), Parms("V2 6 0 1"), 1);
    ASSERT_EQ(full.modes.size(), 1u);
    full.Select(0);
    wgFieldLineDataR l, r;
    for (double xi : {2.0, 2.4}) {
        SCOPED_TRACE(xi);
        full.engine->AmplitudeLine(xi - 1e-9, 0, 1, 8, l, 0xFC);
        full.engine->AmplitudeLine(xi + 1e-9, 0, 1, 8, r, 0xFC);
        for (int k = 0; k <= 8; ++k) {
            EXPECT_NEAR(l.comp[1][k], r.comp[1][k], 1e-7 * std::fabs(r.comp[1][k]));  // Ey
            EXPECT_NEAR(l.comp[5][k], r.comp[5][k], 1e-6 * std::fabs(r.comp[5][k]));  // Hz
        }
    }
    // The fundamental is even in Ey about the centre: the magnetic-wall
    // half guide (hsymmetry 2) holds it.
    Solved half(MakeGuide(GuideC()), Parms("V2 6 0 1", 0x40, 2), 1);
    ASSERT_EQ(half.modes.size(), 1u);
    EXPECT_NEAR(half.modes[0].rawReal(), full.modes[0].rawReal(), 1e-9 * full.modes[0].rawReal());
    half.Select(0);
    const int N = 20;
    Grid gf = Sample(*full.engine, 0, 4.4, N, 0, 1, 4);
    Grid gh = Sample(*half.engine, 0, 4.4, N, 0, 1, 4);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const double sF = gf.comp[1][size_t(N / 2)][2], sH = gh.comp[1][size_t(N / 2)][2];
    ASSERT_NE(sH, 0);
    for (int c : {1, 3, 5}) {
        const double scale = MaxAbs(gf.comp[c]);
        for (int i = 0; i <= N; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(gh.comp[c][size_t(i)][2] / sH * sF, gf.comp[c][size_t(i)][2], 1e-7 * scale);
        }
    }
}

// Guide D's fundamental is even in y about the core's middle: the magnetic
// class (vsymmetry 2) holds it, and its fields above the plane are the
// mirror image of those below.
TEST(FMMFields, VerticalSymmetryClassMirrorsTheStack)
{
    Solved full(MakeGuide(GuideD()), Parms("V2 8 0 1"), 1);
    Solved half(MakeGuide(GuideD()), Parms("V2 8 0 1", 0x40, 0, 2), 1);
    ASSERT_EQ(full.modes.size(), 1u);
    ASSERT_EQ(half.modes.size(), 1u);
    EXPECT_NEAR(half.modes[0].rawReal(), full.modes[0].rawReal(), 1e-9 * full.modes[0].rawReal());
    full.Select(0);
    half.Select(0);
    const int N = 22;
    Grid gf = Sample(*full.engine, 0.3, 3.7, 6, 0, 4.4, N);
    Grid gh = Sample(*half.engine, 0.3, 3.7, 6, 0, 4.4, N);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const double sF = gf.comp[0][3][size_t(N / 2)], sH = gh.comp[0][3][size_t(N / 2)];
    ASSERT_NE(sH, 0);
    for (int c : {0, 4}) {  // Ex and Hy carry this mode
        const double scale = MaxAbs(gf.comp[c]);
        ASSERT_GT(scale, 0);
        for (int i = 0; i <= 6; ++i)
            for (int k = 0; k <= N; ++k) {
                SCOPED_TRACE(testing::Message() << c << " " << i << " " << k);
                EXPECT_NEAR(gh.comp[c][size_t(i)][size_t(k)] / sH * sF, gf.comp[c][size_t(i)][size_t(k)], 1e-7 * scale);
            }
    }
}

// The wall blocks of the long vector: a family whose field is free at the
// wall carries v_j / cos(theta_j) of its value a slice further in, the
// other family is zero.
TEST(FMMFields, WallBlocksFollowTheWallType)
{
    struct Row {
        const char* name;
        int wall;
        bool teFree;
    };
    const Row rows[] = {{"metal walls", WGBC_METAL, true}, {"magnetic walls", WGBC_MAGWALL, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<Slice> three = {{1.0, StackD()}, {1.5, StackD()}, {1.5, StackD()}};
        Solved s(MakeGuide(three, r.wall, r.wall), Parms("V2 6 2.5 1"), 1);
        ASSERT_EQ(s.modes.size(), 1u);
        s.Select(0);
        rFMMEngine& e = *s.engine;
        e.BuildLongEV();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_TRUE(e.longEvecValid);
        const int nm = e.nmode, m = 2 * nm;
        ASSERT_EQ(e.longEvec.size(), 4 * m);
        const double beta2 = s.modes[0].rawReal();
        // Identical slices: the interface overlaps are the identity, so the
        // value just inside slice 1's right edge is block 2 itself.
        double big = 0;
        for (int i = 1; i <= m; ++i) big = std::max(big, std::fabs(e.longEvec[m + i]));
        ASSERT_GT(big, 0);
        for (int j = 1; j <= nm; ++j) {
            SCOPED_TRACE(j);
            for (int fam = 0; fam < 2; ++fam) {
                const double t = (fam == 0 ? e.teModes : e.tmModes)[1][1][j].bsq.real();
                const double kap2 = t - beta2, th = std::sqrt(std::fabs(kap2)) * 1.0;
                const double c = kap2 >= 0 ? std::cos(th) : std::cosh(th);
                const double v = e.longEvec[m + fam * nm + j], wall = e.longEvec[fam * nm + j];
                const bool free = (fam == 0) == r.teFree;
                if (free)
                    EXPECT_NEAR(wall, v / c, 1e-9 * big);
                else
                    EXPECT_EQ(wall, 0.0);
            }
        }
    }
}

TEST(FMMFields, Errors)
{
    Solved s(MakeGuide(GuideC()), Parms("V2 4 0 1"), 1);
    ASSERT_EQ(s.modes.size(), 1u);
    s.Select(0);
    wgFieldLineDataR line;
    s.engine->AmplitudeLine(1.0, 0, 1, 0, line, 0xFC);
    EXPECT_STREQ(zrerr().chars(true), "nyseg not set while building 2d mode profile\n");
    zrerr().reset();
    // Beyond the walls the line stays zero without an error.
    s.engine->AmplitudeLine(5.0, 0, 1, 4, line, 0xFC);
    EXPECT_EQ(zrerr(), 0);
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k <= 4; ++k) EXPECT_EQ(line.comp[c][k], 0.0);
}

// One mode, two forms of W: the null vector of the direct form is the field
// vector on the matching line, that of the inverse form the current vector,
// which Y_R^-1 maps back to the field.  Both must give one and the same
// field.  Guide D between metal walls is separable: its fifth mode is the
// TE0 slab mode with lateral order 4, Ex = cos(pi x) g(y), Ez = sin(pi x) h(y)
// with max|Ez| / max|Ex| = kx / beta.  Each 2 um slice holds two whole
// lateral periods, so the edge values alone leave the field inside a slice
// open (cos and cos + c sin agree there): the derivative must decide.
TEST(FMMFields, DirectAndInverseFormsGiveOneField)
{
    const double beta2 = 159.977595196873;
    const int NX = 16, NY = 10;
    const double W = 4.0, H = 4.4;
    Solved s(MakeGuide(GuideD()), Parms("V2 4 0 1"), 5);
    ASSERT_EQ(s.modes.size(), 5u);
    const wgEval direct = s.modes[4];
    ASSERT_NEAR(direct.rawReal(), beta2, 1e-9 * beta2);
    ASSERT_GE(direct.engineIntsB.get_dim(), 3);
    ASSERT_EQ(direct.engineIntsB[2], 1);
    rFMMEngine& e = *s.engine;

    // The same mode with the null vector of the inverse form.
    wgEval inverse = direct;
    {
        e.SetCalcParms(direct.solverParms, nullptr);
        e.SetFromEval(direct, 2);
        e.UpdateEngine();
        e.inverseMM = true;
        e.BuildW(direct.rawReal());
        e.inverseMM = false;
        ASSERT_TRUE(e.wReady);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        const int n = e.n;
        Matrix<double> a = e.work, v(n, n);
        Vector<double> sv(n);
        MatrixTSVDB(a, sv, v);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_LT(sv[n], 1e-10 * sv[1]);  // a genuine null vector of that form
        Vector<double> u(n);
        for (int i = 1; i <= n; ++i) u[i] = v[i][n];
        inverse.setEvec(u);
        inverse.engineIntsB[2] = 2;
    }

    std::vector<Grid> grids;
    for (const wgEval* m : std::vector<const wgEval*>{&direct, &inverse}) {
        SCOPED_TRACE(m == &direct ? "direct form" : "inverse form");
        e.SetCalcParms(m->solverParms, nullptr);
        e.SetFromEval(*m, 2);
        e.UpdateEngine();
        grids.push_back(Sample(e, 0, W, NX, 0, H, NY));
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);

        // The field against the separable closed form on the core's middle
        // line (y = 2.2, sample NY / 2).
        const Grid& g = grids.back();
        const size_t mid = size_t(NY / 2);
        const double ex0 = g.comp[0][0][mid];
        ASSERT_GT(std::fabs(ex0), 0);
        const double kx = M_PI, ratio = kx / std::sqrt(beta2);
        for (int i = 0; i <= NX; ++i) {
            SCOPED_TRACE(i);
            const double x = W * i / NX;
            EXPECT_NEAR(g.comp[0][size_t(i)][mid] / ex0, std::cos(kx * x), 1e-8);
            EXPECT_NEAR(std::fabs(g.comp[2][size_t(i)][mid]), ratio * std::fabs(ex0 * std::sin(kx * x)),
                        1e-8 * std::fabs(ex0));
        }

        // Tangential components (Ey, Ez, Hy, Hz) are continuous across the
        // slice interface at x = 2.
        wgFieldLineDataR l, r;
        e.AmplitudeLine(2.0 - 1e-9, 0, H, NY, l, 0xFC);
        e.AmplitudeLine(2.0 + 1e-9, 0, H, NY, r, 0xFC);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        for (int c : {1, 2, 4, 5}) {
            const double scale = MaxAbs(g.comp[c]) + 1e-12 * std::fabs(ex0);
            for (int k = 0; k <= NY; ++k) EXPECT_NEAR(l.comp[c][k], r.comp[c][k], 1e-7 * scale) << c << " " << k;
        }
    }
    ASSERT_EQ(grids.size(), 2u);
    // A common scale and sign from the largest Ex sample, then all six
    // components of the two forms agree.
    const Grid &a = grids[0], &b = grids[1];
    size_t pi = 0, pk = 0;
    double big = 0;
    for (size_t i = 0; i <= size_t(NX); ++i)
        for (size_t k = 0; k <= size_t(NY); ++k)
            if (std::fabs(a.comp[0][i][k]) > big) {
                big = std::fabs(a.comp[0][i][k]);
                pi = i;
                pk = k;
            }
    ASSERT_GT(big, 0);
    ASSERT_NE(b.comp[0][pi][pk], 0);
    const double scale = a.comp[0][pi][pk] / b.comp[0][pi][pk];
    double all = 0;
    for (int c = 0; c < 6; ++c) all = std::max(all, MaxAbs(a.comp[c]));
    for (int c = 0; c < 6; ++c) {
        const double tol = 1e-8 * std::max(MaxAbs(a.comp[c]), 1e-6 * all);
        for (size_t i = 0; i <= size_t(NX); ++i)
            for (size_t k = 0; k <= size_t(NY); ++k)
                EXPECT_NEAR(b.comp[c][i][k] * scale, a.comp[c][i][k], tol) << c << " " << i << " " << k;
    }
    // The mode list tells modes apart by the overlap of their profiles: the
    // two forms' profiles are one mode's.
    wgEval pa(direct), pb(inverse);
    wgSetCalcEngine(pa.profile, &e);
    pa.profile.Update();
    wgSetCalcEngine(pb.profile, &e);
    pb.profile.Update();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_TRUE(pa.profile.Profile() && pb.profile.Profile());
    ASSERT_NE(pa.profile.Profile(), pb.profile.Profile());
    const std::complex<double> o = wgProfileOverlap(*pa.profile.Profile(), *pb.profile.Profile());
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_NEAR(std::abs(o), 1.0, 1e-6);  // the list takes 1 +- 0.01
}

// Guide D's mode at 159.977595 has lateral order 4 across the 4 um guide,
// so each 2 um slice holds two whole lateral periods and the edge values
// leave the field inside a slice open.  Between metal walls Ex runs as
// cos(pi x) and Ez as sin(pi x); between magnetic walls Ex as sin(pi x), Ez
// as cos(pi x), so the value of the lateral function is zero at every slice
// edge and the walls hold it there: only the derivative carried across the
// slices fixes amplitude and sign, slice by slice.  The field must be that
// one function across the whole guide, with either matching slice.
TEST(FMMFields, WholeLateralPeriodsInEverySliceForEitherWallType)
{
    struct Row {
        const char* name;
        int wall;
        const char* parms;  // auto matching position (slice 1), or slice 2
        bool cosEx;
    };
    const Row rows[] = {{"metal, matching in slice 1", WGBC_METAL, "V2 4 0 1", true},
                        {"metal, matching in slice 2", WGBC_METAL, "V2 4 2.3 0", true},
                        {"magnetic, matching in slice 1", WGBC_MAGWALL, "V2 4 0 1", false},
                        {"magnetic, matching in slice 2", WGBC_MAGWALL, "V2 4 2.3 0", false}};
    const double beta2 = 159.977595196873, kx = M_PI, W = 4.0;
    const int NX = 32, NY = 10;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Solved s(MakeGuide(GuideD(), r.wall, r.wall), Parms(r.parms), 6);
        int which = -1;
        for (size_t i = 0; i < s.modes.size(); ++i)
            if (std::fabs(s.modes[i].rawReal() - beta2) < 1e-8 * beta2) which = int(i);
        ASSERT_GE(which, 0);
        s.Select(which);
        const Grid g = Sample(*s.engine, 0, W, NX, 0, 4.4, NY);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        auto f = [&](double x) { return r.cosEx ? std::cos(kx * x) : std::sin(kx * x); };
        auto fz = [&](double x) { return r.cosEx ? std::sin(kx * x) : std::cos(kx * x); };
        // Amplitudes from one point of slice 1, signs included.
        const size_t mid = size_t(NY / 2), ref = r.cosEx ? 0 : 4;  // x = 0 or x = 0.5
        const double xr = W * double(ref) / NX;
        const double A = g.comp[0][ref][mid] / f(xr);
        const size_t refz = r.cosEx ? 4 : 0;
        const double B = g.comp[2][refz][mid] / fz(W * double(refz) / NX);
        ASSERT_GT(std::fabs(A), 0);
        EXPECT_NEAR(std::fabs(B / A), kx / std::sqrt(beta2), 1e-8);
        for (int i = 0; i <= NX; ++i) {
            SCOPED_TRACE(i);
            const double x = W * i / NX;
            EXPECT_NEAR(g.comp[0][size_t(i)][mid], A * f(x), 1e-8 * std::fabs(A));
            EXPECT_NEAR(g.comp[2][size_t(i)][mid], B * fz(x), 1e-8 * std::fabs(A));
        }
    }
}

// The W build of the long vector clears the engine's work storage, the
// mode's eigenvector with it: a second build for the same mode (after a
// change of settings marked the vector stale) must give the same vector,
// not one built from a cleared eigenvector.
TEST(FMMFields, RebuildingTheLongVectorGivesTheSameVector)
{
    Solved s(MakeGuide(GuideC()), Parms("V2 8 0 1"), 2);
    ASSERT_EQ(s.modes.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        s.Select(i);
        rFMMEngine& e = *s.engine;
        e.BuildLongEV();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        const Vector<double> first = e.longEvec;
        double big = 0;
        for (int k = 1; k <= first.size(); ++k) big = std::max(big, std::fabs(first[k]));
        ASSERT_GT(big, 0);
        e.longEvecValid = false;
        e.BuildLongEV();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_EQ(e.longEvec.size(), first.size());
        for (int k = 1; k <= first.size(); ++k) EXPECT_NEAR(e.longEvec[k], first[k], 1e-12 * big) << k;
    }
}
