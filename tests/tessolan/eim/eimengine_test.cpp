// The effective-index engine against the physics it must reproduce: the
// slice modes of a silicon slab against the slab's own dispersion
// relations solved here, and, for a guide that is uniform across its width
// between metal walls (separable, where the method is exact), the 2-D
// modes beta_slab^2 - (p pi / W)^2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "tessolan/eim/eimengine.h"
#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/shell/tsengines.h"
#include "zrcore/base/zrerror.h"

namespace {

const double kLambda = 1.55, kK0 = 2 * M_PI / kLambda;
const double kCore = 3.476, kClad = 1.444, kD = 0.22;

// Bisection on one branch of a slab dispersion relation f(u) = 0.
double Bisect(const std::function<double(double)>& f, double lo, double hi)
{
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The fundamental even mode of the symmetric slab: TE u tan u = w, TM
// u tan u = (n1/n2)^2 w, with u^2 + w^2 = V^2; returns beta^2.
double SlabFundamental(bool tm)
{
    const double V = kK0 * kD / 2 * std::sqrt(kCore * kCore - kClad * kClad);
    const double r = tm ? std::pow(kCore / kClad, 2) : 1.0;
    const double u = Bisect([&](double x) { return x * std::tan(x) - r * std::sqrt(std::max(V * V - x * x, 0.0)); },
                            1e-12, std::min(V, M_PI / 2 - 1e-12));
    const double kappa = 2 * u / kD;
    return kK0 * kK0 * kCore * kCore - kappa * kappa;
}

wgLayer Layer(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

struct Found {
    static std::vector<wgEval>& modes()
    {
        static std::vector<wgEval> m;
        return m;
    }
    static bool Sink(const wgEval& mode, int, wgBasisSetContext*)
    {
        modes().push_back(mode);
        return true;
    }
};

class EimEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        tsRegisterCalcEngines(nullptr);
        Found::modes().clear();
    }
    void TearDown() override { zrerr().reset(); }

    // One slice of width W: 2 um cladding, the 0.22 um core, 2 um cladding,
    // metal on all four walls.
    zrRefPtr<RWGuide> Guide(double W)
    {
        zrRefPtr<RWGuide> g(new RWGuide);
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        s->AppendLayer(Layer(2.0, kClad));
        s->AppendLayer(Layer(kD, kCore));
        s->AppendLayer(Layer(2.0, kClad));
        EXPECT_TRUE(g->InsertSlice(1, s.get()));
        g->SetSliceWidth(1, zrParameter<double>(W));
        for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
        return g;
    }
    static wgSolverParms Parms(const char* text = "")
    {
        wgSolverParms p;
        p.solvid = 6;
        p.lambda = kLambda;
        p.buff = text;
        return p;
    }
    static wgZidodParms Zidod(int maxModes, int minTE, int maxTE)
    {
        wgZidodParms z;
        z.maxnmodes = maxModes;
        z.mintefrac = minTE;
        z.maxtefrac = maxTE;
        return z;
    }
    void Run(RWGuide& g, const wgZidodParms& z, const char* text = "")
    {
        wgEffIdxEngineR e(&g);
        e.SetCalcParms(Parms(text), nullptr);
        e.FindModes(z, nullptr, Found::Sink, nullptr);
        lastBetaSqMax = e.betaSqMax;
        sliceTE = e.teSliceModes.alloced() ? e.teSliceModes[1][1].bsq.real() : 0;
        sliceTM = e.tmSliceModes.alloced() ? e.tmSliceModes[1][1].bsq.real() : 0;
    }
    double lastBetaSqMax = 0, sliceTE = 0, sliceTM = 0;
};

TEST_F(EimEngine, SliceModesMatchTheSlabDispersionRelations)
{
    zrRefPtr<RWGuide> g = Guide(4.0);
    Run(*g, Zidod(3, 0, 100));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const double te = SlabFundamental(false), tm = SlabFundamental(true);
    EXPECT_NEAR(sliceTE / te, 1, 1e-9);
    EXPECT_NEAR(sliceTM / tm, 1, 1e-9);
    // The published figures of this slab.
    EXPECT_NEAR(sliceTE, 133.26309515, 1e-8 * 133.26);
    EXPECT_NEAR(sliceTM, 69.28025527, 1e-8 * 69.28);
    EXPECT_NEAR(lastBetaSqMax, sliceTE + 1e-5 * kK0 * kK0, 1e-9);
}

// The mode finder prepares the engine before any search and shows its upper
// bound as the largest effective index: that bound is the slices' TE
// fundamental (above every mode of the guide, below the core's index), not
// the "none" value -1e50, which it showed as n_eff -2.466902e+24.
TEST_F(EimEngine, APreparedEngineBoundsTheEffectiveIndexByTheSliceFundamental)
{
    zrRefPtr<RWGuide> g = Guide(4.0);
    wgEffIdxEngineR e(g.get());
    e.SetCalcParms(Parms(), nullptr);
    e.UpdateEngine();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const double te = SlabFundamental(false);
    EXPECT_NEAR(e.betaSqMax, te + 1e-5 * kK0 * kK0, 1e-9);
    const double nMax = std::sqrt(e.betaSqMax) / kK0;
    EXPECT_GT(nMax, kClad);
    EXPECT_LT(nMax, kCore);
}

TEST_F(EimEngine, SeparableGuideGivesTheLateralOrdersExactly)
{
    const double W = 4.0, te = SlabFundamental(false), tm = SlabFundamental(true);
    zrRefPtr<RWGuide> g = Guide(W);
    Run(*g, Zidod(0, 0, 100), "");
    // No lower limit and no mode count: the search must refuse, not run away.
    EXPECT_TRUE(zrerr());
    zrerr().reset();
    Found::modes().clear();

    const struct {
        const char* name;
        int minTE, maxTE;
        bool wantTE, wantTM;
    } rows[] = {{"both families", 0, 100, true, true},
                {"quasi-TE only", 50, 100, true, false},
                {"quasi-TM only", 0, 50, false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Found::modes().clear();
        wgZidodParms z = Zidod(40, row.minTE, row.maxTE);
        // Everything down to a little below the TM slab mode (the range is
        // given in the user's units).
        z.SetEvRange(1e50, wgEvalFromBeta2(tm - 5.0, kLambda));
        Run(*g, z);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // Expected: TE slice mode with lateral cos orders p >= 0, TM slice
        // mode with lateral sin orders p >= 1 (metal walls), all above the limit.
        std::vector<double> want;
        for (int p = 0; p < 40; ++p) {
            const double q = std::pow(p * M_PI / W, 2);
            if (row.wantTE && te - q >= tm - 5.0) want.push_back(te - q);
            if (row.wantTM && p >= 1 && tm - q >= tm - 5.0) want.push_back(tm - q);
        }
        std::sort(want.rbegin(), want.rend());
        std::vector<double> got;
        for (const wgEval& m : Found::modes()) got.push_back(m.rawReal());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i] / want[i], 1, 1e-9) << i;
        for (size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i - 1], got[i]);  // descending
        for (const wgEval& m : Found::modes()) EXPECT_EQ(m.modedata.tefrac, m.engineIntsA[2] == 1 ? 100 : 0);
    }
    // The quasi-TE ladder in effective indices (p = 0, 1, 2).
    const double neff[3] = {2.8477822434, 2.8411836695, 2.8212953507};
    for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(std::sqrt((te - std::pow(p * M_PI / W, 2)) / (kK0 * kK0)), neff[p], 1e-9) << p;
}

TEST_F(EimEngine, ModeCountKeepsTheLargestAndRangeErrorsAreReported)
{
    zrRefPtr<RWGuide> g = Guide(4.0);
    Run(*g, Zidod(3, 0, 100));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(Found::modes().size(), 3u);
    const double te = SlabFundamental(false);
    EXPECT_NEAR(Found::modes()[0].rawReal() / te, 1, 1e-9);
    for (const wgEval& m : Found::modes()) EXPECT_EQ(m.solverParms.solvid, 6);

    const struct {
        const char* name;
        int minTE, maxTE;
        double upper, lower;
        const char* message;
    } rows[] = {
        {"TE fraction 20..80", 20, 80, 1e50, -1e50, "no modes in specified TE frac range\n"},
        {"TE fraction -10..100", -10, 100, 1e50, -1e50, "no modes in specified TE frac range\n"},
        {"empty range", 0, 100, 100.0, 100.0, "bad eff-index range in ZIDOD options\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Found::modes().clear();
        wgZidodParms z = Zidod(3, row.minTE, row.maxTE);
        z.SetEvRange(row.upper, row.lower);
        Run(*g, z);
        EXPECT_STREQ(zrerr().chars(), row.message);
        EXPECT_TRUE(Found::modes().empty());
        zrerr().reset();
    }
}

TEST_F(EimEngine, TransparentWallsAreRefusedSideBySide)
{
    zrRefPtr<RWGuide> g = Guide(4.0);
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_TRANSPARENT;
    Run(*g, Zidod(3, 0, 100));
    EXPECT_STREQ(zrerr().chars(),
                 "transparent BCs are not implemented in Effective Index Solver, choose other BCs\n"
                 "transparent BCs are not implemented in Effective Index Solver,  choose other BCs\n"
                 "transparent BCs are not implemented in Effective Index Solver, choose other BCs\n"
                 "transparent BCsare not implemented in Effective Index Solver, choose other BCs\n");
    EXPECT_EQ(g->lhsbc.type.GetValue(), WGBC_TRANSPARENT);  // the user's guide is not changed
    EXPECT_TRUE(Found::modes().empty());
}

// Three slices of one homogeneous layer each between metal walls: the
// vertical field of the TM slice mode is uniform, so the method is exact
// and the quasi-TM fundamental is the lateral three-layer slab's TE mode
// between metal walls: kappa tan(kappa a) = gamma coth(gamma b).
TEST_F(EimEngine, ExactWhereTheVerticalFieldIsUniform)
{
    const double epsClad = 2.1025, epsCore = 12.25, a = 0.2, b = 2.0;
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[3] = {2.0, 0.4, 2.0}, eps[3] = {epsClad, epsCore, epsClad};
    for (int i = 1; i <= 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        s->AppendLayer(Layer(1.0, std::sqrt(eps[i - 1])));
        ASSERT_TRUE(g->InsertSlice(i, s.get()));
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    Run(*g, Zidod(1, 0, 50));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(Found::modes().size(), 1u);
    const double kk = kK0 * kK0;
    // gamma^2 between the core's first cut-off (kappa a = pi/2) and the top.
    const double top = kk * (epsCore - epsClad), cut = top - std::pow(M_PI / (2 * a), 2);
    const double g2 = Bisect(
        [&](double x) {
            const double kap = std::sqrt(top - x), gam = std::sqrt(x);
            return kap * std::tan(kap * a) - gam / std::tanh(gam * b);
        },
        cut + 1e-9, top - 1e-9);
    const double beta2 = kk * epsClad + g2;
    EXPECT_NEAR(Found::modes()[0].rawReal() / beta2, 1, 1e-9);
    EXPECT_NEAR(beta2, 169.847199597962, 1e-9 * 169.85);  // the film-mode-matching figure of this guide
}

TEST_F(EimEngine, RegisteredUnderItsName)
{
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().FindByName("REFFIDX");
    EXPECT_EQ(e.id, 6);
    EXPECT_TRUE(e.available);
    EXPECT_EQ(wgCalcEngineRegistry::Instance().ParseSolverName("REFFIDX"), 6);
}

}  // namespace
