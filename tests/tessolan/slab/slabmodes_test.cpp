// One-dimensional slab modes checked against analytic modes and an
// independent transfer-matrix root scan.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/slab_stack.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/slab/wgslaboverlap.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

const double kLambda = 1.55;
const double kK02 = 16.4322237687232;

using L = slabstack::Layer;

void Build(wgSlabWG& s, const std::vector<L>& layers, int bot = WGBC_METAL, int top = WGBC_METAL)
{
    for (const L& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(std::sqrt(l.eps));
        s.AppendLayer(w);
    }
    s.botBC.type = bot;
    s.topBC.type = top;
    s.Prepare(kLambda);
    // Exact permittivities, not the square of a rounded index.
    for (size_t i = 0; i < layers.size(); ++i)
        s.layer(int(i) + 1).eps = CStensor(std::complex<double>(layers[i].eps, 0));
}

const std::vector<L> kS1 = {{2.25, 1.0}};
const std::vector<L> kS2 = {{2.1025, 2.0}, {12.25, 0.4}, {2.1025, 2.0}};

std::vector<L> Bragg()
{
    std::vector<L> v;
    for (int p = 0; p < 20; ++p) {
        v.push_back({12.25, 0.11});
        v.push_back({2.1025, 0.27});
    }
    return v;
}

wgSwgModeR ModeOf(const wgSlabWG& s, const wgEvswg& ev, int pol)
{
    wgSwgModeR m;
    m.isTM = pol == 2;
    m.SetLambda(kLambda);
    m.slabEval = ev;
    swg::BuildAA(m, s);
    swg::Normalise(m, s);
    return m;
}

// Simpson's rule of phi^2 / w layer by layer, npts points in each layer
// (w = eps22 for TM, 1 for TE).
double SimpsonNorm(const wgSlabWG& s, const wgSwgModeR& m, int npts, bool tm)
{
    return slabstack::SimpsonOverlap(s, m, m, tm, npts);
}

class SlabModes : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

// ---- the finder against known spectra ------------------------------------

struct SpectrumRow {
    const char* name;
    std::vector<L> layers;
    int pol, nmodes;
    double bsqMax, bsqMin;
    std::vector<double> expect;
    double relTol;
};

TEST_F(SlabModes, SpectraOfMetalWalledStacks)
{
    const std::vector<SpectrumRow> rows = {
        {"S2 TE two", kS2, 1, 2, 1e50, -1e50, {169.847199597962, 85.226005707802}, 1e-10},
        {"S2 TM two", kS2, 2, 2, 1e50, -1e50, {148.415418362812, 43.366554787278}, 1e-10},
        {"S1 TE two", kS1, 1, 2, 1e50, -1e50, {27.102899078538, -2.505914124730}, 1e-11},
        {"S1 TM two", kS1, 2, 2, 1e50, -1e50, {36.972503479627, 27.102899078538}, 1e-11},
        {"S1 TE five unbounded",
         kS1,
         1,
         5,
         1e50,
         -1e50,
         {27.102899079, -2.505914125, -51.853936130, -120.941166938, -209.767606548},
         3e-10},  // the values are rounded to nine decimals
        // A bounded window with no count returns everything inside it.
        {"S1 TE window", kS1, 1, 0, 0.0, -130.0, {-2.505914124730, -51.853936130, -120.941166938}, 1e-9},
    };
    for (const SpectrumRow& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgSlabWG s;
        Build(s, row.layers);
        Array1d<wgEvswg> out;
        swg::FindSlabModes(s, out, row.pol, row.nmodes, row.bsqMax, row.bsqMin);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(out.get_dim(), int(row.expect.size()));
        for (size_t k = 0; k < row.expect.size(); ++k) {
            const double got = out[int(k) + 1].bsq.real();
            EXPECT_NEAR(got, row.expect[k], row.relTol * std::max(1.0, std::fabs(row.expect[k]))) << "mode " << k;
        }
    }
}

// The analytic TE analytic value follows from k0^2 eps - (m pi / d)^2.
TEST_F(SlabModes, SingleLayerTEIsTheAnalyticSineSeries)
{
    wgSlabWG s;
    Build(s, kS1);
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, 1, 8, 1e50, -1e50);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(out.get_dim(), 8);
    for (int m = 1; m <= 8; ++m) EXPECT_NEAR(out[m].bsq.real(), kK02 * 2.25 - m * m * M_PI * M_PI, 1e-10 * m * m * 10);
}

// The symmetric fundamental mode of S2: kappa tan(kappa a/2) = gamma, with
// metal walls 2 um away (their effect is below e^-46), solved here by
// bisection.
TEST_F(SlabModes, FundamentalMatchesTheDispersionRelation)
{
    auto f = [](double b2) {
        const double k = std::sqrt(kK02 * 12.25 - b2), g = std::sqrt(b2 - kK02 * 2.1025);
        return k * std::tan(k * 0.2) - g;
    };
    // kappa*0.2 < pi/2 on [lo, hi], where f falls monotonically.
    double lo = kK02 * 12.25 - std::pow(M_PI / 2 / 0.2, 2) + 1e-9, hi = kK02 * 12.25 - 1e-9;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) > 0 ? lo : hi) = mid;
    }
    wgSlabWG s;
    Build(s, kS2);
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, 1, 1, 1e50, -1e50);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(out.get_dim(), 1);
    EXPECT_NEAR(out[1].bsq.real(), 0.5 * (lo + hi), 1e-12 * 170);
}

// ---- field, normalisation -------------------------------------------------

TEST_F(SlabModes, FieldsAreNormalisedAndShapedAsTheAnalyticModes)
{
    wgSlabWG s;
    Build(s, kS1);
    Array1d<wgEvswg> te, tm;
    swg::FindSlabModes(s, te, 1, 2, 1e50, -1e50);
    swg::FindSlabModes(s, tm, 2, 2, 1e50, -1e50);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(te.get_dim(), 2);
    ASSERT_EQ(tm.get_dim(), 2);

    const wgSwgModeR m1 = ModeOf(s, te[1], 1);
    EXPECT_EQ(m1.normalised, 1);
    EXPECT_NEAR(SimpsonNorm(s, m1, 2001, false), 1.0, 1e-9);
    double a = 0, b = 0, d = 0;
    swg::GetField(m1, s, 0.5, a, d);
    swg::GetField(m1, s, 0.25, b, d);
    EXPECT_NEAR(a / b, 1.41421356, 1e-8);

    const wgSwgModeR t0 = ModeOf(s, tm[1], 2);
    double v0 = 0;
    for (double x : {0.0, 0.1, 0.37, 0.5, 0.93, 1.0}) {
        SCOPED_TRACE(x);
        double v = 0, dv = 0;
        ASSERT_TRUE(swg::GetField(t0, s, x, v, dv));
        if (x == 0.0) v0 = v;
        EXPECT_NEAR(v, v0, 1e-9);
        EXPECT_NEAR(dv, 0.0, 1e-7);
    }
    EXPECT_NEAR(SimpsonNorm(s, t0, 2001, true), 1.0, 1e-9);

    // The guided modes of S2 too (evanescent cladding, two-ended form).
    wgSlabWG s2;
    Build(s2, kS2);
    for (int pol : {1, 2}) {
        SCOPED_TRACE(pol);
        Array1d<wgEvswg> out;
        swg::FindSlabModes(s2, out, pol, 2, 1e50, -1e50);
        ASSERT_EQ(out.get_dim(), 2);
        for (int k = 1; k <= 2; ++k) EXPECT_NEAR(SimpsonNorm(s2, ModeOf(s2, out[k], pol), 2001, pol == 2), 1.0, 1e-9);
    }
}

TEST_F(SlabModes, ThickEvanescentLayersStayFinite)
{
    wgSlabWG s;
    Build(s, {{2.1025, 40.0}, {12.25, 0.4}, {2.1025, 40.0}});
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, 1, 1, 1e50, -1e50);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(out.get_dim(), 1);
    EXPECT_NEAR(out[1].bsq.real(), 169.847199597962, 1e-9 * 170);
    const wgSwgModeR m = ModeOf(s, out[1], 1);
    for (int k = 0; k <= 4000; ++k) {
        double v = 0, d = 0;
        swg::GetField(m, s, k * 80.4 / 4000, v, d);
        ASSERT_TRUE(std::isfinite(v) && std::isfinite(d)) << k;
    }
    double v = 0, d = 0;
    swg::GetField(m, s, 40.2, v, d);
    EXPECT_GT(std::fabs(v), 0.1);
}

TEST_F(SlabModes, BuildAARefusesAVectorOfTheWrongLength)
{
    wgSlabWG s;
    Build(s, kS2);
    wgSwgModeR m;
    m.SetLambda(kLambda);
    m.boundaryField.alloc(4);
    m.boundaryDeriv.alloc(4);
    for (int i = 1; i <= 4; ++i) m.boundaryField[i] = m.boundaryDeriv[i] = 7.0 + i;
    m.slabEval.ifaceVal.alloc(3);
    swg::BuildAA(m, s);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("SWGMODE::BuildAA"), std::string::npos);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(m.boundaryField[i], 7.0 + i);
    zrerr().reset();
    wgSwgModeR never;
    double v, d;
    EXPECT_FALSE(swg::GetField(never, s, 0.3, v, d));
    EXPECT_NE(int(zrerr()), 0);
}

// TM with a zero-thickness leading layer of another permittivity: the
// (1/eps) phi' continuity must survive the pass through it.
TEST_F(SlabModes, ZeroThicknessLeadingLayerKeepsTheTMRatio)
{
    wgSlabWG plain, lead;
    Build(plain, {{2.25, 1.0}}, WGBC_MAGWALL, WGBC_METAL);
    Build(lead, {{9.0, 0.0}, {2.25, 1.0}}, WGBC_MAGWALL, WGBC_METAL);
    Array1d<wgEvswg> a, b;
    swg::FindSlabModes(plain, a, 2, 3, 1e50, -1e50);
    swg::FindSlabModes(lead, b, 2, 3, 1e50, -1e50);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(a.get_dim(), 3);
    ASSERT_EQ(b.get_dim(), 3);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // TM, phi = 0 at the magnetic wall, phi' = 0 at the metal:
        // kappa d = (k - 1/2) pi.
        const double expect = kK02 * 2.25 - std::pow((k - 0.5) * M_PI, 2);
        EXPECT_NEAR(a[k].bsq.real(), expect, 1e-9 * 40);
        EXPECT_NEAR(b[k].bsq.real(), expect, 1e-9 * 40);
        const wgSwgModeR ma = ModeOf(plain, a[k], 2), mb = ModeOf(lead, b[k], 2);
        for (double x : {0.0, 0.3, 0.8}) {
            double va, da, vb, db;
            swg::GetField(ma, plain, x, va, da);
            swg::GetField(mb, lead, x, vb, db);
            EXPECT_NEAR(vb, va, 1e-8);
            if (x > 0) {
                EXPECT_NEAR(db, da, 1e-7);
            }
        }
    }
}

// ---- boundary start values and extraction at a root ------------------------

TEST_F(SlabModes, BoundaryStartValues)
{
    struct Row {
        const char* name;
        int type;
        double g;
        int pol;
        bool ok;
        double v, d;
    };
    const double k0 = std::sqrt(kK02);
    const std::vector<Row> rows = {
        {"metal TE", WGBC_METAL, 0, 1, true, 0, 1},
        {"metal TM", WGBC_METAL, 0, 2, true, 1, 0},
        {"magnetic TE", WGBC_MAGWALL, 0, 1, true, 1, 0},
        {"magnetic TM", WGBC_MAGWALL, 0, 2, true, 0, 1},
        {"impedance 0.6 TE", WGBC_IMPEDANCE, 0.6, 1, true, 0.6, 0.8 * k0},
        {"impedance -0.6 TE negated", WGBC_IMPEDANCE, -0.6, 1, true, -0.6, 0.8 * k0},
        {"impedance 0.6 TM", WGBC_IMPEDANCE, 0.6, 2, true, 0.8, 0.6 * k0 * 2.25},
        {"impedance 1.5", WGBC_IMPEDANCE, 1.5, 1, false, 0, 0},
        {"periodic", WGBC_PERIODIC, 0, 1, false, 0, 0},
        {"transparent", WGBC_TRANSPARENT, 0, 1, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgSlabWG s;
        Build(s, kS1, row.type, row.type);
        s.botBC.impedance = row.g;
        wgSwgModeR m;
        m.isTM = row.pol == 2;
        m.SetLambda(kLambda);
        double v = 42, d = 43;
        EXPECT_EQ(swg::BoundaryStart(v, d, true, false, 1, m, s), row.ok);
        if (row.ok) {
            EXPECT_NEAR(v, row.v, 1e-14);
            EXPECT_NEAR(d, row.d, 1e-12);
        } else {
            EXPECT_EQ(v, 42);
            EXPECT_EQ(d, 43);
        }
        if (row.g > 1) {
            EXPECT_STREQ(zrerr().chars(), "impedance parameter not in range [-1,1]\n");
        }
    }
}

// A boundary that gives no start values must not leave a row undefined.
TEST_F(SlabModes, MatricesReportMissingStartValues)
{
    wgSlabWG s;
    Build(s, kS2, WGBC_TRANSPARENT, WGBC_METAL);
    wgSwgModeR m;
    m.SetLambda(kLambda);
    Matrix<double> M, N;
    EXPECT_FALSE(swg::BuildSlabMatrices(M, N, m, s, 1, 3, false, 100.0));
    EXPECT_NE(int(zrerr()), 0);
    zrerr().reset();
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, 1, 2, 1e50, -1e50);
    EXPECT_NE(int(zrerr()), 0);
    EXPECT_EQ(out.get_dim(), 0);
}

// A one-layer period at the root of its first pair: cos and sin of 2 pi x
// (the period is 1).  The interface values (the seam, twice) hold the cos
// mode; the sin mode has a node there and is carried by the record's
// coefficient.  Both come out as fields of unit integral, orthogonal, once
// each; asking for more than the seam's two unknowns takes none.
TEST_F(SlabModes, PeriodicRootGivesTwoOrthonormalVectorsOnce)
{
    wgSlabWG s;
    Build(s, kS1, WGBC_PERIODIC, WGBC_PERIODIC);
    wgSwgModeR m;
    m.SetLambda(kLambda);
    m.slabEval.bsq = -2.505914124730;
    std::vector<wgEvswg> found;
    EXPECT_EQ(swg::AddModesAtRoot(found, s, m, 2, true), 2);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_GT(found[0].ifaceVal[1].real(), 0.0);
    EXPECT_DOUBLE_EQ(found[0].ifaceVal[1].real(), found[0].ifaceVal[2].real());
    const wgSwgModeR c = ModeOf(s, found[0], 1), sn = ModeOf(s, found[1], 1);
    for (double x : {0.1, 0.3, 0.55, 0.8}) {
        double vc = 0, dc = 0, vs = 0, ds = 0;
        ASSERT_TRUE(swg::GetField(c, s, x, vc, dc));
        ASSERT_TRUE(swg::GetField(sn, s, x, vs, ds));
        EXPECT_NEAR(vc, std::sqrt(2.0) * std::cos(2 * M_PI * x), 1e-9) << x;
        EXPECT_NEAR(std::fabs(vs), std::sqrt(2.0) * std::fabs(std::sin(2 * M_PI * x)), 1e-9) << x;
    }
    EXPECT_NEAR(slabstack::SimpsonOverlap(s, c, sn, false, 2001), 0.0, 1e-10);
    EXPECT_NEAR(SimpsonNorm(s, sn, 2001, false), 1.0, 1e-9);
    // The coefficient alone, unnormalised, builds the same unit field.
    wgSwgModeR raw;
    raw.SetLambda(kLambda);
    raw.slabEval = found[1];
    swg::BuildAA(raw, s);
    EXPECT_NEAR(SimpsonNorm(s, raw, 2001, false), 1.0, 1e-9);
    const size_t before = found.size();
    EXPECT_EQ(swg::AddModesAtRoot(found, s, m, 2, true), 2);
    EXPECT_EQ(found.size(), before);
    // Asking for more vectors than unknowns takes none.
    EXPECT_EQ(swg::AddModesAtRoot(found, s, m, 3, true), 0);
}

// At a root of S2 the null vectors are N-orthonormal: v^T N v = 1 equals the
// field's normalisation integral.
TEST_F(SlabModes, ExtractedVectorIsNormalisedInTheNormMetric)
{
    wgSlabWG s;
    Build(s, kS2);
    for (int pol : {1, 2}) {
        SCOPED_TRACE(pol);
        wgSwgModeR m;
        m.isTM = pol == 2;
        m.SetLambda(kLambda);
        m.slabEval.bsq = pol == 1 ? 169.847199597962 : 148.415418362812;
        std::vector<wgEvswg> found;
        ASSERT_EQ(swg::AddModesAtRoot(found, s, m, 1, true), 1);
        ASSERT_EQ(found.size(), 1u);
        Matrix<double> M, N;
        ASSERT_TRUE(swg::BuildSlabMatrices(M, N, m, s, 1, 3, false, m.slabEval.bsq.real()));
        double q = 0;
        for (int a = 1; a <= 4; ++a)
            for (int b = 1; b <= 4; ++b) q += found[0].ifaceVal[a].real() * N(a, b) * found[0].ifaceVal[b].real();
        EXPECT_NEAR(q, 1.0, 1e-9);
        wgSwgModeR f;
        f.isTM = m.isTM;
        f.SetLambda(kLambda);
        f.slabEval = found[0];
        swg::BuildAA(f, s);
        EXPECT_NEAR(SimpsonNorm(s, f, 2001, pol == 2), 1.0, 1e-9);
    }
}

// ---- coupled guides -------------------------------------------------------

TEST_F(SlabModes, CoupledCoresSplitAsTheBarrierTunnelling)
{
    auto split = [](double gap, int pair) {
        wgSlabWG s;
        Build(s, {{2.1025, 2.0}, {12.25, 0.4}, {2.1025, gap}, {12.25, 0.4}, {2.1025, 2.0}});
        Array1d<wgEvswg> out;
        swg::FindSlabModes(s, out, 1, 4, 1e50, -1e50);
        EXPECT_EQ(out.get_dim(), 4);
        if (out.get_dim() != 4) return 0.0;
        return out[2 * pair - 1].bsq.real() - out[2 * pair].bsq.real();
    };
    const double single[2] = {169.847199597962, 85.226005707802};
    for (int pair : {1, 2}) {
        SCOPED_TRACE(pair);
        const double g = std::sqrt(single[pair - 1] - kK02 * 2.1025);
        const double d1 = split(1.0, pair), d2 = split(2.0, pair);
        ASSERT_GT(d2, 0.0);
        EXPECT_NEAR((d1 / d2) / std::exp(g * 1.0), 1.0, 0.05);
    }
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
}

// ---- decoupled regions ----------------------------------------------------

// Two S2 cores (2 um claddings at the walls) with a gap between them.
std::vector<L> TwoCores(double gap)
{
    return {{2.1025, 2.0}, {12.25, 0.4}, {2.1025, gap}, {12.25, 0.4}, {2.1025, 2.0}};
}

TEST_F(SlabModes, RegionsAreSplitAtBarriersTooStrongToCouple)
{
    struct Row {
        const char* name;
        std::vector<L> layers;
        double bsq;
        std::vector<swg::SlabRegion> expect;
    };
    // At the fundamental of one core (gamma = 11.63 in the claddings): a
    // 1 um gap couples, a 10 um gap does not; 2 um claddings stay with
    // their core, 10 um ones are cut off; below every cladding line the
    // whole stack oscillates.
    const std::vector<Row> rows = {
        {"thin gap", TwoCores(1.0), 169.8, {{0, 0}}},
        {"thick gap", TwoCores(10.0), 169.8, {{4, 5}, {1, 2}}},
        {"thick gap, all oscillating", TwoCores(10.0), 20.0, {{0, 0}}},
        {"thick claddings", {{2.1025, 10.0}, {12.25, 0.4}, {2.1025, 10.0}}, 169.8, {{2, 2}}},
        {"above every layer", kS2, 250.0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wgSlabWG s;
        Build(s, row.layers);
        wgSwgModeR m;
        m.SetLambda(kLambda);
        std::vector<swg::SlabRegion> got;
        swg::findRegions(got, s, m, 0, 0, row.bsq, swg::kDecoupledStrength);
        ASSERT_EQ(got.size(), row.expect.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].first, row.expect[k].first) << k;
            EXPECT_EQ(got[k].last, row.expect[k].last) << k;
        }
    }
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
}

// Cores whose coupling rounding cannot resolve: each core's mode is found
// once in each core, equal to the single core's, and the two members of a
// pair are orthogonal (not one mode twice).  At 3 um the fundamental's
// barrier (gamma gap = 35) is still searched as one range, the pair
// passing two orders at one root; at 10 um each core is solved alone.
// Only pairs whose barrier and claddings leave less than 1e-10 of coupling
// and wall effect are compared (the second TM mode still feels the walls).
TEST_F(SlabModes, FarApartCoresNeitherLoseNorDoubleModes)
{
    const double single[2][2] = {{169.847199597962, 85.226005707802}, {148.415418362812, 43.366554787278}};
    struct Row {
        const char* name;
        double gap;
        int pol, pairs;
    };
    const std::vector<Row> rows = {
        {"3 um TE", 3.0, 1, 1}, {"10 um TE", 10.0, 1, 2}, {"10 um TM", 10.0, 2, 1}, {"40 um TE", 40.0, 1, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgSlabWG s;
        Build(s, TwoCores(row.gap));
        Array1d<wgEvswg> out;
        swg::FindSlabModes(s, out, row.pol, 4, 1e50, -1e50);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(out.get_dim(), 4);
        for (int pair = 0; pair < row.pairs; ++pair) {
            SCOPED_TRACE(pair);
            const double ref = single[row.pol - 1][pair];
            const wgEvswg &a = out[2 * pair + 1], &b = out[2 * pair + 2];
            EXPECT_NEAR(a.bsq.real() / ref, 1.0, 1e-10);
            EXPECT_NEAR(b.bsq.real() / ref, 1.0, 1e-10);
            const wgSwgModeR ma = ModeOf(s, a, row.pol), mb = ModeOf(s, b, row.pol);
            double ab = 0, aa = 0, bb = 0;
            swg::Calc1DModePairOverlap(ab, s, s, ma, mb, 1, 1);
            swg::Calc1DModePairOverlap(aa, s, s, ma, ma, 1, 1);
            swg::Calc1DModePairOverlap(bb, s, s, mb, mb, 1, 1);
            EXPECT_NEAR(aa, 1.0, 1e-8);
            EXPECT_NEAR(bb, 1.0, 1e-8);
            EXPECT_NEAR(ab, 0.0, 1e-6);
        }
    }
}

// A range that lies wholly above the stack's spectrum, or between two
// modes, holds nothing: an empty result, not an error.
TEST_F(SlabModes, RangeWithoutModesIsEmpty)
{
    struct Row {
        const char* name;
        double bsqMax, bsqMin;
    };
    const std::vector<Row> rows = {{"above every layer", 1e50, 250.0}, {"between two modes", 160.0, 100.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgSlabWG s;
        Build(s, kS2);
        Array1d<wgEvswg> out;
        swg::FindSlabModes(s, out, 1, 0, row.bsqMax, row.bsqMin);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(out.get_dim(), 0);
    }
}

// ---- range errors ---------------------------------------------------------

TEST_F(SlabModes, SillyRanges)
{
    struct Row {
        const char* name;
        int nmodes;
        double max, min;
    };
    const std::vector<Row> rows = {
        {"no count unbounded", 0, 1e50, -1e50},
        {"empty range", 2, 10.0, 10.0},
        {"inverted range", 2, 10.0, 20.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgSlabWG s;
        Build(s, kS1);
        Array1d<wgEvswg> out(1, 1);
        swg::FindSlabModes(s, out, 1, row.nmodes, row.max, row.min);
        EXPECT_STREQ(zrerr().chars(), "silly range in 1d mode finder!\n");
        EXPECT_EQ(out.get_dim(), 1);
    }
}

// ---- the Bragg stack against a transfer-matrix scan ---------------------------

// Characteristic function of a metal-walled stack: (phi, phi'/w) carried by
// 2x2 layer matrices from the bottom wall; TE needs phi = 0 at the top, TM
// phi' = 0.  w = eps for TM (eps11 = eps22 here), 1 for TE.
double TransferChar(const std::vector<L>& st, double b2, bool tm)
{
    double u = tm ? 1 : 0, v = tm ? 0 : 1;  // phi, phi'/w
    for (const L& l : st) {
        const double w = tm ? l.eps : 1.0;
        const double k2 = kK02 * l.eps - b2;
        double c, s1, s2;  // phi_new = c u + s1 w v ; (phi'/w)_new = s2 u / w + c v
        slabstack::LayerParts(k2, l.d, c, s1, s2);
        const double un = c * u + s1 * w * v, vn = s2 * u / w + c * v;
        u = un;
        v = vn;
    }
    return tm ? v : u;
}

TEST_F(SlabModes, BraggStackMatchesATransferMatrixScan)
{
    const std::vector<L> st = Bragg();
    wgSlabWG s;
    Build(s, st);
    for (int pol : {1, 2}) {
        SCOPED_TRACE(pol);
        const bool tm = pol == 2;
        const double lo = kK02 * 2.1025, hi = kK02 * 12.25 * (1 - 1e-12);
        std::vector<double> ref;
        const int n = 200000;
        double xp = hi, fp = TransferChar(st, hi, tm);
        for (int k = 1; k <= n; ++k) {
            const double x = hi - (hi - lo) * k / n, f = TransferChar(st, x, tm);
            if ((f > 0) != (fp > 0)) {
                double a = x, b = xp;
                for (int it = 0; it < 200 && b - a > 1e-13 * b; ++it) {
                    const double m = 0.5 * (a + b);
                    ((TransferChar(st, m, tm) > 0) == (f > 0) ? a : b) = m;
                }
                ref.push_back(0.5 * (a + b));
            }
            xp = x;
            fp = f;
        }
        ASSERT_GT(ref.size(), 10u);
        Array1d<wgEvswg> out;
        swg::FindSlabModes(s, out, pol, 0, 1e50, lo);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(out.get_dim(), int(ref.size()));
        for (size_t k = 0; k < ref.size(); ++k) {
            EXPECT_NEAR(out[int(k) + 1].bsq.real(), ref[k], 1e-9 * ref[k]) << "order " << k;
            if (k) {
                EXPECT_LT(out[int(k) + 1].bsq.real(), out[int(k)].bsq.real());
            }
        }
    }
}

}  // namespace

// ---- periodic stacks ------------------------------------------------------------

TEST_F(SlabModes, UniformPeriodicSlabGivesDegeneratePairs)
{
    // Three layers of one material: a pair is held by its interface
    // values only when some interface lies off the nodes of both modes.
    wgSlabWG s;
    Build(s, {{2.25, 0.3}, {2.25, 0.3}, {2.25, 0.4}}, WGBC_PERIODIC, WGBC_PERIODIC);
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, 1, 5, 1e50, -1e50);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(out.get_dim(), 5);
    // k0^2 eps - (2 pi m / d)^2: m = 0 once, every higher order twice.
    const double want[5] = {0, 1, 1, 2, 2};
    for (int i = 1; i <= 5; ++i) {
        const double m = want[i - 1], b2 = kK02 * 2.25 - std::pow(2 * M_PI * m, 2);
        EXPECT_NEAR(out[i].bsq.real(), b2, 1e-9 * std::max(1.0, std::fabs(b2))) << i;
    }
    // Each mode is periodic in value and derivative, and the two modes of
    // a pair are independent fields.
    for (int i = 1; i <= 5; ++i) {
        const wgSwgModeR a = ModeOf(s, out[i], 1);
        double v0, d0, v1, d1;
        swg::GetField(a, s, 0.0, v0, d0);
        swg::GetField(a, s, 1.0, v1, d1);
        EXPECT_NEAR(v0, v1, 1e-8) << i;
        EXPECT_NEAR(d0, d1, 1e-7) << i;
    }
    for (int i : {2, 4}) {
        const wgSwgModeR a = ModeOf(s, out[i], 1), b = ModeOf(s, out[i + 1], 1);
        double o = 0, na = 0, nb = 0;
        const int N = 2000;
        for (int k = 0; k <= N; ++k) {
            const double x = double(k) / N, wgt = (k == 0 || k == N) ? 1 : (k % 2 ? 4 : 2);
            double va, da, vb, db;
            swg::GetField(a, s, x, va, da);
            swg::GetField(b, s, x, vb, db);
            o += wgt * va * vb;
            na += wgt * va * va;
            nb += wgt * vb * vb;
        }
        EXPECT_LT(std::fabs(o) / std::sqrt(na * nb), 0.9) << i;
    }
}

TEST_F(SlabModes, PeriodicStackMatchesTheTraceOfItsTransferMatrix)
{
    const std::vector<L> period = {{12.25, 0.3}, {2.1025, 0.5}, {6.0, 0.2}};
    wgSlabWG s;
    Build(s, period, WGBC_PERIODIC, WGBC_PERIODIC);
    for (int pol : {1, 2}) {
        SCOPED_TRACE(pol == 1 ? "TE" : "TM");
        const bool tm = pol == 2;
        const double lo = -150.0, hi = kK02 * 12.25;
        // Reference: sign changes of tr T - 2 on a dense grid, bisected.
        const std::vector<double> ref = slabstack::Roots(
            [&](double x) { return slabstack::PeriodTrace(period, x, tm) - 2; }, hi, lo, 400000);
        ASSERT_GE(ref.size(), 4u);
        ASSERT_NO_FATAL_FAILURE(slabstack::ExpectModes(s, tm, lo, ref));
    }
}
