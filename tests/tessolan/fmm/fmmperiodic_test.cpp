// Periodic side walls: the characteristic matrix of one period against the
// slab modes with lateral Bloch orders (single roots for the uniform
// order, double roots for the +-1 orders), the cascade's identities, the
// amplitudes of a periodic mode across its period, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/fmmperiodic.h"
#include "zrcore/numerics/zrmatroutines.h"

using namespace fmmtest;

namespace {

using cd = std::complex<double>;

struct Engine {
    std::unique_ptr<RWGuide> guide;
    std::unique_ptr<rFMMEngine> e;
    Engine(const std::vector<Slice>& slices, const wgSolverParms& p)
        : guide(MakeGuide(slices, WGBC_PERIODIC, WGBC_PERIODIC))
    {
        zrerr().reset();
        e.reset(new rFMMEngine(guide.get()));
        e->SetCalcParms(p, nullptr);
        e->UpdateEngine();
    }
    // Smallest and largest singular value of W at x.
    void Sigma(double x, double& smin, double& smax)
    {
        e->BuildW(x);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_TRUE(e->wReady);
        Matrix<double> a = e->work, v(e->n, e->n);
        Vector<double> s(e->n);
        MatrixTSVDB(a, s, v);
        smin = s[e->n];
        smax = s[1];
    }
};

// The minimum of the smallest singular value of W in [l, r] by golden
// section: the root of the test's own, independent of the engine's scan.
double GoldenRoot(Engine& en, double l, double r)
{
    auto f = [&](double x) {
        double a = -1, b = -1;
        en.Sigma(x, a, b);
        return a;
    };
    const double g = 0.3819660112501051;
    double x1 = l + g * (r - l), x2 = r - g * (r - l), f1 = f(x1), f2 = f(x2);
    for (int it = 0; it < 200 && r - l > 1e-15 * r; ++it) {
        if (f1 < f2) {
            r = x2;
            x2 = x1;
            f2 = f1;
            x1 = l + g * (r - l);
            f1 = f(x1);
        } else {
            l = x1;
            x1 = x2;
            f1 = f2;
            x2 = r - g * (r - l);
            f2 = f(x2);
        }
    }
    return 0.5 * (l + r);
}

double MaxAbs(const Vector<cd>& v)
{
    double m = 0;
    for (int i = 1; i <= v.size(); ++i) m = std::max(m, std::abs(v[i]));
    return m;
}

const std::vector<Lay> kOther = {{2.1025, 2.0}, {11.0, 0.4}, {2.1025, 2.0}};

std::vector<wgEval> g_modes;
bool Keep(const wgEval& m, int, wgBasisSetContext*)
{
    g_modes.push_back(m);
    return true;
}

// The mode finder's window refreshes its list on every notice of a
// delivered mode: the modes delivered when each notice comes, and a caller
// that stops the search after g_stopAfter modes (0: never).
std::vector<int> g_seenAtNotice;
size_t g_stopAfter = 0;
bool KeepUntil(const wgEval& m, int, wgBasisSetContext*)
{
    g_modes.push_back(m);
    return g_stopAfter == 0 || g_modes.size() < g_stopAfter;
}
bool Notice(const ZidodProgress& p)
{
    if (p.phase == 2) g_seenAtNotice.push_back(int(g_modes.size()));
    return true;
}

}  // namespace


// One 2 um slice of the three-layer stack between periodic walls: the
// modes are its slab modes with lateral orders 2 pi m / 2; m = 0 is a
// single mode, m = +-1 a degenerate pair.
TEST(FMMPeriodic, UniformSliceGivesTheSlabModesWithTheirBlochOrders)
{
    Engine en({{2.0, StackD()}}, Parms("V2 8 0 1"));
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const double te0 = SlabBeta2(StackD(), 1, 1)[0], tm0 = SlabBeta2(StackD(), 2, 1)[0];
    struct Row {
        const char* name;
        double x0, published;
        bool pair;
    };
    const Row rows[] = {
        {"TE0, uniform", te0, 169.847199597962, false},
        {"TE0, first order", te0 - M_PI * M_PI, 159.977595196873, true},
        {"TM0, uniform", tm0, 148.415418362812, false},
        {"TM0, first order", tm0 - M_PI * M_PI, 138.545813961723, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(r.x0, r.published, 1e-9);
        double s0 = -1, smax = -1, s1 = -1, s2 = -1, b = -1;
        if (r.pair) {
            // A double root: W singular at x0, its smallest singular value
            // growing quadratically away from it (no sign change).
            en.Sigma(r.x0, s0, smax);
            en.Sigma(r.x0 + 1e-4, s1, b);
            en.Sigma(r.x0 + 2e-4, s2, b);
            EXPECT_LT(s0 / smax, 1e-12);
            EXPECT_NEAR(s2 / s1, 4.0, 0.01);
            en.Sigma(r.x0 - 2e-4, s2, b);
            EXPECT_NEAR(s2 / s1, 4.0, 0.01);
        } else {
            // k = 0 of the slab mode: W tends to singular at x0, linearly
            // from the side where the mode propagates sideways.
            en.Sigma(r.x0 - 1e-9, s0, smax);
            en.Sigma(r.x0 - 1e-5, s1, b);
            en.Sigma(r.x0 - 2e-5, s2, b);
            EXPECT_LT(s0 / smax, 1e-8);
            EXPECT_NEAR(s2 / s1, 2.0, 0.01);
        }
    }
    // The scan lists each uniform mode once and each pair as two modes, all
    // at the published values: the members of a pair are told apart (the
    // even and the odd standing wave), so a mode list keeps both.
    wgZidodParms zp;
    zp.maxnmodes = 12;
    g_modes.clear();
    en.e->FindModes(zp, nullptr, Keep, nullptr);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    for (size_t i = 1; i < g_modes.size(); ++i) EXPECT_GE(g_modes[i - 1].rawReal(), g_modes[i].rawReal());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<const wgEval*> near;
        for (const wgEval& m : g_modes)
            if (std::fabs(m.rawReal() - r.published) < 1e-9) near.push_back(&m);
        ASSERT_EQ(near.size(), r.pair ? 2u : 1u);
        if (r.pair) {
            EXPECT_FALSE(wgIsSameMode(en.e.get(), *near[0], *near[1], false));
            EXPECT_FALSE(wgIsSameMode(en.e.get(), *near[0], *near[1], true));
        }
    }
    // The count asked for is kept, also when it splits a pair; so is a
    // caller's stop.  Each notice of a mode follows its delivery, the last
    // one too.
    for (int count : {1, 2, 3}) {
        for (size_t stop : {size_t(0), size_t(count)}) {
            SCOPED_TRACE(std::to_string(count) + " modes asked, the caller stopping after " + std::to_string(stop));
            zp.maxnmodes = stop ? 12 : count;
            g_stopAfter = stop;
            g_modes.clear();
            g_seenAtNotice.clear();
            en.e->FindModes(zp, Notice, KeepUntil, nullptr);
            ASSERT_EQ(g_modes.size(), size_t(count));
            EXPECT_NEAR(g_modes.back().rawReal(), count == 1 ? 169.847199597962 : 159.977595196873, 1e-9);
            std::vector<int> want;
            for (int i = 1; i <= count; ++i) want.push_back(i);
            EXPECT_EQ(g_seenAtNotice, want);
        }
    }
    g_stopAfter = 0;
    // Between the orders W is far from singular.
    double s = -1, smax = -1;
    en.Sigma(te0 - 0.5 * M_PI * M_PI, s, smax);
    EXPECT_GT(s / smax, 1e-3);
}

// An asymmetric cell of two different slices: simple roots, found by the
// scan where the test's own minimisation of the singular value puts them.
TEST(FMMPeriodic, AsymmetricCellRootsAreFoundByTheScan)
{
    Engine en({{1.0, StackD()}, {1.3, kOther}}, Parms("V2 8 0 1"));
    wgZidodParms zp;
    zp.maxnmodes = 3;
    g_modes.clear();
    en.e->FindModes(zp, nullptr, Keep, nullptr);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(g_modes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const double x = g_modes[size_t(i)].rawReal();
        if (i > 0) {
            EXPECT_LT(x, g_modes[size_t(i - 1)].rawReal() - 1.0);
        }
        const double g = GoldenRoot(en, x - 0.01, x + 0.01);
        EXPECT_NEAR(x, g, 1e-9 * x);
        double s = -1, smax = -1, s1 = -1, s2 = -1, b = -1;
        en.Sigma(x, s, smax);
        en.Sigma(x + 1e-4, s1, b);
        en.Sigma(x + 2e-4, s2, b);
        EXPECT_LT(s / smax, 1e-10);
        EXPECT_NEAR(s2 / s1, 2.0, 0.05);  // a simple root
    }
}

// At a mode, the amplitudes swept through the period come back: what
// leaves on the right is what entered on the left, and what leaves on the
// left is what entered on the right.  The real closure keeps the standing
// wave real only as far as the interface steps are exactly reciprocal,
// which the truncated expansion is not: the mismatch falls with the number
// of slab modes (5e-8 with 4, 3e-8 with 8, 9e-9 with 12, 2e-9 with 16).
TEST(FMMPeriodic, OutputCoefficientsCloseThePeriod)
{
    struct Row {
        const char* parms;
        double tol;
    };
    const Row rows[] = {{"V2 8 0 1", 5e-8}, {"V2 16 0 1", 1e-8}};
    for (const Row& row : rows)
        for (int form = 1; form <= 2; ++form) {
            SCOPED_TRACE(form);
            SCOPED_TRACE(row.parms);
            Engine en({{1.0, StackD()}, {1.3, kOther}}, Parms(row.parms));
            rFMMEngine& e = *en.e;
            wgZidodParms zp;
            zp.maxnmodes = 1;
            g_modes.clear();
            e.FindModes(zp, nullptr, Keep, nullptr);
            ASSERT_EQ(g_modes.size(), 1u);
            const double x = g_modes[0].rawReal();

            Matrix<double> W1, W2;
            e.BuildPeriodicMatrix(W1, W2, x, form, true);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
            Matrix<double> a = form == 1 ? W1 : W2;
            const int m = e.n;
            Matrix<double> v(m, m);
            Vector<double> sv(m);
            MatrixTSVDB(a, sv, v);
            ASSERT_LT(sv[m] / sv[1], 1e-10);
            // The null vector is u (form 1) or v' (form 2); the relation gives
            // the other, and a = (u + Phi v') / 2, b = (u - Phi v') / 2.
            Vector<double> u(m), vp(m);
            for (int i = 1; i <= m; ++i) (form == 1 ? u : vp)[i] = v[i][m];
            const Matrix<double>& R = e.periodicWork->relation;
            for (int i = 1; i <= m; ++i) {
                double sum = 0;
                for (int j = 1; j <= m; ++j) sum += R[i][j] * (form == 1 ? u : vp)[j];
                (form == 1 ? vp : u)[i] = sum;
            }
            Vector<cd> phi;
            FMMCalcPeriodicPhase(phi, int(e.mmatch), e, x);
            Vector<cd> fa(m), bb(m);
            for (int i = 1; i <= m; ++i) {
                fa[i] = 0.5 * (u[i] + phi[i] * vp[i]);
                bb[i] = 0.5 * (u[i] - phi[i] * vp[i]);
            }
            std::vector<Vector<cd>> F = {fa}, B = {bb};
            Vector<cd> left, right;
            FMMCalcOutputCoeffs(left, right, F, B, e);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
            ASSERT_EQ(F.size(), 3u);
            ASSERT_EQ(B.size(), 3u);
            const double scale = std::max(MaxAbs(fa), MaxAbs(bb));
            ASSERT_GT(scale, 0);
            for (int i = 1; i <= m; ++i) {
                EXPECT_NEAR(std::abs(right[i] - F[0][i]), 0.0, row.tol * scale);
                EXPECT_NEAR(std::abs(left[i] - B[2][i]), 0.0, row.tol * scale);
                EXPECT_EQ(F[0][i], fa[i]);
                EXPECT_EQ(B[2][i], bb[i]);
            }
        }
}

// The steps of a one-slice period: the interface to the copy of the slice
// is the identity, the propagation is diagonal with the lateral phases, a
// strongly evanescent mode is cut to 0.  With every step the identity the
// sweep hands back copies of its inputs.
TEST(FMMPeriodic, StepsOfOneSliceAndAnIdentityCascade)
{
    Engine en({{2.0, StackD()}}, Parms("V2 8 0 1"));
    rFMMEngine& e = *en.e;
    const double x = 150.0;
    e.BuildW(x);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    FMMPeriodicCascade& c = *e.periodicWork;
    ASSERT_EQ(c.steps.size(), 3u);
    const int n = e.nmode, m = 2 * n;
    const wgTRmatrix& iface = c.Step(2);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) {
            SCOPED_TRACE(testing::Message() << i << "," << j);
            EXPECT_NEAR(std::abs(iface.lr[i][j] - cd(i == j ? 1 : 0)), 0.0, 1e-9);
            EXPECT_NEAR(std::abs(iface.rl[i][j] - cd(i == j ? 1 : 0)), 0.0, 1e-9);
            EXPECT_NEAR(std::abs(iface.ll[i][j]), 0.0, 1e-9);
            EXPECT_NEAR(std::abs(iface.rr[i][j]), 0.0, 1e-9);
        }
    const wgTRmatrix& prop = c.Step(1);
    for (int j = 1; j <= m; ++j) {
        const Array1d<wgEvswg>& list = j <= n ? e.teModes[1][1] : e.tmModes[1][1];
        const double d = list[j <= n ? j : j - n].bsq.real() - x;
        const cd k = d >= 0 ? cd(std::sqrt(d), 0) : cd(0, std::sqrt(-d));
        const cd want = (cd(0, 1) * k * 2.0).real() < -100 ? cd(0) : std::exp(cd(0, 1) * k * 2.0);
        EXPECT_NEAR(std::abs(prop.lr[j][j] - want), 0.0, 1e-12) << j;
        if (want == cd(0)) {
            EXPECT_EQ(prop.lr[j][j], cd(0));
        }
    }
    // Far above every slab mode all are strongly evanescent: cut to 0.
    e.BuildW(3000.0);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    for (int j = 1; j <= m; ++j) {
        EXPECT_EQ(c.Step(1).lr[j][j], cd(0));
        EXPECT_EQ(c.Step(1).rl[j][j], cd(0));
    }
    for (auto& st : c.steps) st->SetIdentity(m, m);
    for (auto& p : c.partials) p->SetIdentity(m, m);
    Vector<cd> a0(m), bE(m);
    for (int i = 1; i <= m; ++i) {
        a0[i] = cd(i, -0.5 * i);
        bE[i] = cd(0.25, i);
    }
    std::vector<Vector<cd>> F = {a0}, B = {bE};
    Vector<cd> left, right;
    FMMCalcOutputCoeffs(left, right, F, B, e);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(F.size(), 2u);
    ASSERT_EQ(B.size(), 2u);
    for (int i = 1; i <= m; ++i) {
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(F[size_t(k)][i], a0[i]);
            EXPECT_EQ(B[size_t(k)][i], bE[i]);
        }
        EXPECT_EQ(left[i], bE[i]);
        EXPECT_EQ(right[i], a0[i]);
    }
}

TEST(FMMPeriodic, Refusals)
{
    {
        Engine en({{2.0, StackD()}}, Parms("V2 8 0 1", 0x10));
        en.e->BuildW(150.0);
        EXPECT_STREQ(zrerr().chars(true), "periodic semi-vectorial solution not implemented\n");
        EXPECT_FALSE(en.e->wReady);
        zrerr().reset();
        FMMPeriodicCascade c;
        FMMCascadeSmats(c, 150.0, *en.e);
        EXPECT_STREQ(zrerr().chars(true), "semivec not implemented yet ....\n");
        EXPECT_TRUE(c.steps.empty());
    }
    zrerr().reset();
    Engine en({{2.0, StackD()}}, Parms("V2 8 0 1"));
    std::vector<Vector<cd>> F, B;
    Vector<cd> l, r;
    FMMCalcOutputCoeffs(l, r, F, B, *en.e);  // no W built, empty lists
    EXPECT_EQ(zrerr(), 507);
    zrerr().reset();
}
