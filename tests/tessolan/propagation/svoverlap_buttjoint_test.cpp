// A butt joint between two silicon slab guides in a metal box, solved by
// the effective-index engine in its one-dimensional (XZ) form: the mode
// indices against the slab equation solved here, the one-mode joint
// against the closed form of the complete method built from fields
// integrated here, and the convergence towards the closed-box limit as the
// lists grow, which needs their evanescent modes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>

#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svoverlap.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

const double kLambda = 1.55, kK0 = 2 * M_PI / kLambda;
const double kSi = 3.476, kOx = 1.444, kBox = 4.0;

double Bisect(const std::function<double(double)>& f, double lo, double hi)
{
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// TE0 of the core of width a centred in the box, E = 0 at the walls:
// kappa tan(kappa a/2) = gamma coth(gamma (W - a)/2).
struct SlabTE0 {
    double a, neff, kappa, gamma;
    explicit SlabTE0(double core) : a(core)
    {
        const double top = kK0 * kK0 * (kSi * kSi - kOx * kOx);
        const double b = (kBox - a) / 2;
        const double g2 = Bisect(
            [&](double x) {
                const double k = std::sqrt(top - x), g = std::sqrt(x);
                return k * std::tan(k * a / 2) - g / std::tanh(g * b);
            },
            std::max(1e-9, top - std::pow(M_PI / a, 2) + 1e-9), top - 1e-9);
        gamma = std::sqrt(g2);
        kappa = std::sqrt(top - g2);
        neff = std::sqrt(kOx * kOx + g2 / (kK0 * kK0));
    }
    double E(double x) const  // x from the box centre
    {
        const double u = std::fabs(x), b = (kBox - a) / 2;
        if (u <= a / 2) return std::cos(kappa * x);
        return std::cos(kappa * a / 2) * std::sinh(gamma * (kBox / 2 - u)) / std::sinh(gamma * b);
    }
};

wgLayer Layer(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

class ButtJoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        tsRegisterCalcEngines(nullptr);
        wgInstallEVlistFactory();
        wgEvalType = 1;
    }
    void TearDown() override { zrerr().reset(); }

    // SiO2 | Si (core) | SiO2, 4 um wide, metal walls, its list solved for
    // the modes whose E lies along y (TE fraction 0) down to n_eff^2 = -300.
    zrRefPtr<RWGuide> Guide(double core, int nmodes)
    {
        zrRefPtr<RWGuide> g(new RWGuide);
        const double widths[3] = {(kBox - core) / 2, core, (kBox - core) / 2}, n[3] = {kOx, kSi, kOx};
        for (int i = 1; i <= 3; ++i) {
            zrRefPtr<wgSlabWG> s(new wgSlabWG);
            s->AppendLayer(Layer(1.0, n[i - 1]));
            EXPECT_TRUE(g->InsertSlice(i, s.get()));
            g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
        }
        for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
        wgEVlistImpl* l = static_cast<wgEVlistImpl*>(g->getEVlist());
        l->svp.solvid = 6;
        l->svp.lambda = kLambda;
        NEPOptions gen;
        EffIdx2SolverParms(l->svp, 1, gen);
        l->mlp.maxnmodes = nmodes;
        l->mlp.mintefrac = 0;
        l->mlp.maxtefrac = 0;
        l->mlp.SetEvRange(1e50, -300);
        l->mlp.nx = 800;
        l->mlp.ny = 2;
        l->mlp.autorun = true;
        l->UpdateModes();
        l->profiles.Update(nullptr);
        return g;
    }
    static wgEVlistImpl* List(RWGuide& g) { return static_cast<wgEVlistImpl*>(g.getEVlist()); }

    wgTRmatrix Joint(RWGuide& a, RWGuide& b, int method)
    {
        wgTRmatrix S;
        wgJointAlignment align;
        EvalJointTR(S, method, align, 0, 0, 0, 0, 0, 0, List(a), List(b), nullptr, nullptr, &a, &b);
        return S;
    }
};

TEST_F(ButtJoint, OneModeMatchesTheSlabFields)
{
    const SlabTE0 s1(0.30), s2(0.50);
    EXPECT_NEAR(s1.neff, 3.049161339, 1e-9);
    EXPECT_NEAR(s2.neff, 3.271573748, 1e-9);
    zrRefPtr<RWGuide> a = Guide(0.30, 1), b = Guide(0.50, 1);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(List(*a)->nActiveEVs(), 1);
    ASSERT_EQ(List(*b)->nActiveEVs(), 1);
    EXPECT_NEAR(List(*a)->getActiveEV(1)->beta().real() / kK0, s1.neff, 1e-9);
    EXPECT_NEAR(List(*b)->getActiveEV(1)->beta().real() / kK0, s2.neff, 1e-9);
    // The one-mode case of the complete method: A = sqrt(b2/b1) ov,
    // B = sqrt(b1/b2) ov, lr = (A + B)/2 / (1 + (A - B)^2/4),
    // ll = (B - A)/2 (A + B)/2 / (1 + (A - B)^2/4).
    const int n = 40000;
    double e12 = 0, e11 = 0, e22 = 0;
    for (int i = 0; i <= n; ++i) {
        const double x = -kBox / 2 + kBox * i / n, w = (i == 0 || i == n) ? 0.5 : 1.0;
        e12 += w * s1.E(x) * s2.E(x);
        e11 += w * s1.E(x) * s1.E(x);
        e22 += w * s2.E(x) * s2.E(x);
    }
    const double ov = e12 / std::sqrt(e11 * e22);
    EXPECT_NEAR(ov * ov, 0.959136, 1e-6);
    const double A = std::sqrt(s2.neff / s1.neff) * ov, B = std::sqrt(s1.neff / s2.neff) * ov;
    const double D = 1 + (A - B) * (A - B) / 4;
    const double lr = (A + B) / 2 / D, ll = (B - A) / 2 * (A + B) / 2 / D;
    EXPECT_NEAR(lr * lr, 0.958046, 1e-6);
    EXPECT_NEAR(ll * ll, 0.001139, 1e-6);
    const wgTRmatrix S = Joint(*a, *b, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NEAR(std::norm(S.lr(1, 1)), lr * lr, 2e-4);
    EXPECT_NEAR(std::norm(S.ll(1, 1)), ll * ll, 2e-4);
}

TEST_F(ButtJoint, ConvergesWithTheEvanescentModes)
{
    struct Row {
        int modes;
        double lr2, tol, ll2, lltol, lowestEps;
    } rows[] = {
        {40, 0.97171, 1e-3, -1, 0, -57},
        {80, 0.97205, 5e-4, 6.05e-4, 5e-5, -237},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.modes);
        zrRefPtr<RWGuide> a = Guide(0.30, row.modes), b = Guide(0.50, row.modes);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(List(*a)->nActiveEVs(), row.modes);
        ASSERT_EQ(List(*b)->nActiveEVs(), row.modes);
        const double last = List(*a)->getActiveEV(row.modes)->reval();
        EXPECT_LT(last, 0) << "evanescent modes in the list";
        EXPECT_NEAR(last, row.lowestEps, std::fabs(row.lowestEps) * 0.05);
        auto propagating = [](wgEVlistImpl* l) {
            int n = 0;
            for (int i = 1; i <= l->nActiveEVs(); ++i) n += l->getActiveEV(i)->reval() > 0;
            return n;
        };
        EXPECT_EQ(propagating(List(*a)), 8);
        EXPECT_EQ(propagating(List(*b)), 9);
        const wgTRmatrix S = Joint(*a, *b, 0);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(std::norm(S.lr(1, 1)), row.lr2, row.tol);
        // Power: the propagating modes of both sides carry all of it.
        double power = 0;
        for (int i = 1; i <= propagating(List(*b)); ++i) power += std::norm(S.lr(i, 1));
        for (int i = 1; i <= propagating(List(*a)); ++i) power += std::norm(S.ll(i, 1));
        EXPECT_NEAR(power, 1, 1e-3);
        // The engine's own overlaps, where it offers them, agree.
        const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(6);
        const wgSolverParms& p = List(*a)->GetSolverParms();
        if (info.ops.specialCompleteOK && info.ops.specialCompleteOK(p, List(*b)->GetSolverParms(), 0, 0, 0, 0)) {
            const wgTRmatrix S3 = Joint(*a, *b, 3);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            EXPECT_NEAR(std::abs(S3.lr(1, 1) - S.lr(1, 1)), 0, 1e-4);
        }
        if (row.ll2 > 0) {
            EXPECT_NEAR(std::norm(S.ll(1, 1)), row.ll2, row.lltol);
        }
    }
}

}  // namespace
