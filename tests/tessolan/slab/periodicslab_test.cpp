// Periodic slabs against their analytic modes: a uniform period, whose
// modes are cos and sin of 2 pi m x / D, and a two-layer TM period at the
// Brewster value bsq = k0^2 e1 e2 / (e1 + e2), where the interfaces do not
// reflect and a period of total phase 2 pi holds a degenerate pair.  The
// two modes of a pair must be orthonormal in the field's own integral.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/slab_stack.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace periodicslab {

using slabstack::ExpectModes;
using slabstack::kK02;
using slabstack::kLambda;
using slabstack::Layer;
using slabstack::LayerParts;
using slabstack::Roots;

void Make(wgSlabWG& s, const std::vector<Layer>& layers) { slabstack::MakeStack(s, layers, WGBC_PERIODIC); }

wgSwgModeR Built(const wgSlabWG& s, const wgEvswg& ev, bool tm)
{
    wgSwgModeR m;
    m.isTM = tm ? 1 : 0;
    m.SetLambda(kLambda);
    m.slabEval = ev;
    swg::BuildAA(m, s);
    return m;
}

// The field integral of a b / w over the period (w = eps22 for TM, 1 for
// TE), of the fields as built, not normalised again.
double Overlap(const wgSlabWG& s, const wgSwgModeR& a, const wgSwgModeR& b, bool tm)
{
    return slabstack::SimpsonOverlap(s, a, b, tm, 1601);
}

struct PairCase {
    const char* name;
    std::vector<Layer> layers;
    bool tm;
    double bsq;  // analytic value of a degenerate pair
};

// Brewster TM pair: kappa_i = k0 e_i / sqrt(e1 + e2), thicknesses chosen
// so that kappa_1 d_1 + kappa_2 d_2 = 2 pi.
PairCase Brewster()
{
    const double e1 = 12.25, e2 = 2.1025, k0 = std::sqrt(kK02);
    const double k1 = k0 * e1 / std::sqrt(e1 + e2), k2 = k0 * e2 / std::sqrt(e1 + e2);
    const double d1 = 0.1, d2 = (2 * M_PI - k1 * d1) / k2;
    return {"two-layer TM at Brewster", {{e1, d1}, {e2, d2}}, true, kK02 * e1 * e2 / (e1 + e2)};
}

std::vector<PairCase> Cases()
{
    // Three layers of one material, period 1: cos and sin of 2 pi x.
    const std::vector<Layer> uniform = {{2.25, 0.3}, {2.25, 0.3}, {2.25, 0.4}};
    const double b1 = kK02 * 2.25 - std::pow(2 * M_PI, 2);
    return {{"uniform TE", uniform, false, b1}, {"uniform TM", uniform, true, b1}, Brewster()};
}

class PeriodicSlab : public slabstack::ErrorsCleared {};

// The two null vectors at the root, orthonormalised in the norm matrix,
// are fields of unit integral and orthogonal to each other.
TEST_F(PeriodicSlab, DegeneratePairIsOrthonormalInTheFieldIntegral)
{
    for (const PairCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        zrerr().reset();
        wgSlabWG s;
        Make(s, c.layers);
        wgSwgModeR m;
        m.isTM = c.tm ? 1 : 0;
        m.SetLambda(kLambda);
        m.slabEval.bsq = c.bsq;
        std::vector<wgEvswg> found;
        ASSERT_EQ(swg::AddModesAtRoot(found, s, m, 2, false), 2) << "the root holds two modes";
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(found.size(), 2u);
        const wgSwgModeR a = Built(s, found[0], c.tm), b = Built(s, found[1], c.tm);
        EXPECT_NEAR(Overlap(s, a, a, c.tm), 1.0, 1e-9);
        EXPECT_NEAR(Overlap(s, b, b, c.tm), 1.0, 1e-9);
        EXPECT_NEAR(Overlap(s, a, b, c.tm), 0.0, 1e-9);
    }
}

// The search files both modes of the pair at the analytic value, once,
// and they are independent fields.
TEST_F(PeriodicSlab, SearchFindsTheDegeneratePairAtTheAnalyticValue)
{
    for (const PairCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        zrerr().reset();
        wgSlabWG s;
        Make(s, c.layers);
        Array1d<wgEvswg> out;
        swg::FindSlabModes(s, out, c.tm ? 2 : 1, 0, c.bsq + 0.5, c.bsq - 0.5);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(out.get_dim(), 2);
        for (int i = 1; i <= 2; ++i) EXPECT_NEAR(out[i].bsq.real(), c.bsq, 1e-9 * std::fabs(c.bsq)) << i;
        const wgSwgModeR a = Built(s, out[1], c.tm), b = Built(s, out[2], c.tm);
        const double o = Overlap(s, a, b, c.tm);
        EXPECT_LT(std::fabs(o) / std::sqrt(Overlap(s, a, a, c.tm) * Overlap(s, b, b, c.tm)), 1e-8);
    }
}

// A record is a duplicate when the fields near its bsq hold most of its
// own field: the same mode of either sign, or a mixture dominated by one of
// a pair, but not the orthogonal partner of a degenerate pair.
TEST_F(PeriodicSlab, DuplicatesAreJudgedByTheirFields)
{
    const PairCase c = Brewster();
    wgSlabWG s;
    Make(s, c.layers);
    wgSwgModeR m;
    m.isTM = 1;
    m.SetLambda(kLambda);
    m.slabEval.bsq = c.bsq;
    std::vector<wgEvswg> pair;
    ASSERT_EQ(swg::AddModesAtRoot(pair, s, m, 2, false), 2);
    ASSERT_EQ(pair.size(), 2u);
    auto mix = [&](double ca, double cb) {
        wgSwgModeR p;
        p.isTM = 1;
        p.SetLambda(kLambda);
        p.slabEval = pair[0];
        for (int k = 1; k <= p.slabEval.ifaceVal.size(); ++k)
            p.slabEval.ifaceVal[k] = ca * pair[0].ifaceVal[k] + cb * pair[1].ifaceVal[k];
        return p;
    };
    const std::vector<wgEvswg> first = {pair[0]};
    EXPECT_EQ(swg::FindDuplicateMode(first, mix(-1, 0), s), 1);
    EXPECT_EQ(swg::FindDuplicateMode(first, mix(0, 1), s), 0);
    EXPECT_EQ(swg::FindDuplicateMode(first, mix(0.5, std::sqrt(0.75)), s), 0);
    EXPECT_EQ(swg::FindDuplicateMode(pair, mix(std::sqrt(0.75), 0.5), s), 1);
    EXPECT_EQ(swg::FindDuplicateMode(pair, mix(0.5, std::sqrt(0.75)), s), 2);
    // Far in bsq nothing is a candidate.
    wgSwgModeR far = mix(1, 0);
    far.slabEval.bsq += 0.02;
    EXPECT_EQ(swg::FindDuplicateMode(first, far, s), 0);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
}

// A mode of a region of a periodic slab that holds layer 1 lives on both
// sides of the seam: interfaces 1 and count+1 are one point, so the field
// is continuous across it.  The region is a core with one cladding layer;
// the tails into the cladding outside make it the symmetric slab of a
// 0.4 um core in an unbounded cladding, whose fundamental TE mode solves
// kappa tan(kappa a / 2) = gamma.
TEST_F(PeriodicSlab, RegionHoldingTheFirstLayerIsContinuousAcrossTheSeam)
{
    const double ec = 12.25, el = 2.1025, a = 0.4;
    wgSlabWG s;
    Make(s, {{ec, a}, {el, 3.0}, {el, 3.0}});
    auto f = [&](double b2) {
        const double k = std::sqrt(kK02 * ec - b2), g = std::sqrt(b2 - kK02 * el);
        return k * std::tan(k * a / 2) - g;
    };
    // The fundamental has kappa a / 2 in (0, pi / 2).
    double lo = kK02 * ec - std::pow(M_PI / a * (1 - 1e-9), 2), hi = kK02 * ec - 1e-9;
    ASSERT_LT(f(lo) * f(hi), 0.0);
    for (int it = 0; it < 200; ++it) {
        const double c = 0.5 * (lo + hi);
        ((f(c) > 0) == (f(hi) > 0) ? hi : lo) = c;
    }
    wgSwgModeR m;
    m.SetLambda(kLambda);
    m.slabEval.bsq = 0.5 * (lo + hi);
    m.slabEval.first = 1;
    m.slabEval.last = 2;
    std::vector<wgEvswg> found;
    ASSERT_EQ(swg::AddModesAtRoot(found, s, m, 1, true), 1);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].ifaceVal.size(), 4);
    EXPECT_NE(found[0].ifaceVal[1].real(), 0.0);
    EXPECT_EQ(found[0].ifaceVal[4], found[0].ifaceVal[1]);
    const wgSwgModeR b = Built(s, found[0], false);
    double v0 = 0, d0 = 0, v1 = 0, d1 = 0;
    swg::GetField(b, s, 1e-12, v0, d0);
    swg::GetField(b, s, a + 6.0 - 1e-12, v1, d1);
    EXPECT_NEAR(v1, v0, 1e-9 * std::fabs(v0));
}

// Half the trace of a two-layer period's transfer matrix in closed form:
// cos t1 cos t2 - (r + 1/r)/2 sin t1 sin t2 with r = (k1/w1)/(k2/w2), and its
// continuation to evanescent layers (w = eps for TM, 1 for TE).  A mode of
// the periodic slab (Bloch phase 0) lies where it equals 1.
double HalfTrace(const std::vector<Layer>& st, double b2, bool tm)
{
    const double w1 = tm ? st[0].eps : 1.0, w2 = tm ? st[1].eps : 1.0;
    const double q1 = kK02 * st[0].eps - b2, q2 = kK02 * st[1].eps - b2;
    double c1, s1, k1, c2, s2, k2;
    LayerParts(q1, st[0].d, c1, s1, k1);
    LayerParts(q2, st[1].d, c2, s2, k2);
    // tr/2 of [[c2, s2 w2], [k2 / w2, c2]] [[c1, s1 w1], [k1 / w1, c1]].
    return c1 * c2 + 0.5 * (s2 * w2 * k1 / w1 + k2 / w2 * s1 * w1);
}

// The search over a window holding several bands of a two-layer period
// finds every mode of the closed-form dispersion relation, once each.
TEST_F(PeriodicSlab, TwoLayerPeriodMatchesItsDispersionRelation)
{
    const std::vector<Layer> period = {{12.25, 0.3}, {2.1025, 0.5}};
    wgSlabWG s;
    Make(s, period);
    for (bool tm : {false, true}) {
        SCOPED_TRACE(tm ? "TM" : "TE");
        zrerr().reset();
        const double lo = -400.0, hi = kK02 * 12.25;
        const std::vector<double> ref =
            Roots([&](double x) { return HalfTrace(period, x, tm) - 1; }, hi, lo, 400000);
        ASSERT_GE(ref.size(), 4u);
        ASSERT_NO_FATAL_FAILURE(ExpectModes(s, tm, lo, ref));
    }
}

// tr T - 2 of the period's transfer matrix of (phi, phi'/w), multiplied out
// layer by layer: a periodic mode lies where it vanishes.
double TraceLessTwo(const std::vector<Layer>& st, double b2, bool tm)
{
    return slabstack::PeriodTrace(st, b2, tm) - 2;
}

// Two cores in a period, 1 um of cladding on either side of each: every
// core mode splits into a close pair (the cores couple through both
// claddings), and both members are found at their values.  Where the
// claddings are so thick that the period's trace cannot resolve the pairs,
// the search says so instead of reporting values.
TEST_F(PeriodicSlab, TwoCoresInAPeriodGiveTheirPairs)
{
    for (bool tm : {false, true}) {
        SCOPED_TRACE(tm ? "TM" : "TE");
        zrerr().reset();
        const std::vector<Layer> period = {{2.1025, 1.0}, {12.25, 0.4}, {2.1025, 1.0}, {12.25, 0.4}};
        wgSlabWG s;
        Make(s, period);
        const double lo = 30.0, hi = kK02 * 12.25;
        const std::vector<double> ref =
            Roots([&](double x) { return TraceLessTwo(period, x, tm); }, hi, lo, 400000);
        ASSERT_GE(ref.size(), 4u);
        ASSERT_LT(ref[0] - ref[1], 1e-3);  // a close pair
        // Every value lies above lo = 30, so the tolerance is 1e-9 of it.
        ASSERT_NO_FATAL_FAILURE(ExpectModes(s, tm, lo, ref, 1e-9));
    }
    // Cores too far apart to couple: each mode of the core alone (between
    // its claddings, walled) comes twice, one field in each core.  Where a
    // mode asked for lies below the bsq at which the claddings stop
    // decoupling (or, at 3 um, nowhere) and the trace cannot resolve the
    // pairs, the search reports an error and no values.
    struct Row {
        double gap;
        int pol;
        bool found;
    };
    for (const Row& row :
         {Row{3.0, 1, false}, Row{10.0, 1, true}, Row{10.0, 2, false}, Row{40.0, 1, true}, Row{40.0, 2, true}}) {
        SCOPED_TRACE(std::to_string(row.gap) + (row.pol == 1 ? " TE" : " TM"));
        zrerr().reset();
        const bool tm = row.pol == 2;
        wgSlabWG s, alone;
        Make(s, {{2.1025, row.gap}, {12.25, 0.4}, {2.1025, row.gap}, {12.25, 0.4}});
        Make(alone, {{2.1025, row.gap}, {12.25, 0.4}, {2.1025, row.gap}});
        alone.botBC.type = WGBC_METAL;
        alone.topBC.type = WGBC_METAL;
        Array1d<wgEvswg> out, ref;
        swg::FindSlabModes(s, out, row.pol, 4, 1e50, -1e50);
        if (!row.found) {
            EXPECT_NE(int(zrerr()), 0);
            EXPECT_FALSE(out.alloced() && out.get_dim() > 0);
            continue;
        }
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        swg::FindSlabModes(alone, ref, row.pol, 2, 1e50, -1e50);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(out.get_dim(), 4);
        for (int i = 1; i <= 4; ++i)
            EXPECT_NEAR(out[i].bsq.real(), ref[(i + 1) / 2].bsq.real(), 1e-12 * ref[(i + 1) / 2].bsq.real()) << i;
        for (int i : {1, 3}) {
            const wgSwgModeR a = Built(s, out[i], tm), b = Built(s, out[i + 1], tm);
            EXPECT_LT(std::fabs(Overlap(s, a, b, tm)) / std::sqrt(Overlap(s, a, a, tm) * Overlap(s, b, b, tm)), 1e-8)
                << i;
        }
    }
}

// Five identical two-layer cells under one period: its modes are the
// cell's Bloch modes of phase 2 pi j / 5, where half the cell's trace is
// cos(2 pi j / 5); j = 1, 2 come twice (phases +-), j = 0 once.
TEST_F(PeriodicSlab, SupercellHoldsTheBlochModesOfItsCell)
{
    const std::vector<Layer> cell = {{12.25, 0.11}, {2.1025, 0.27}};
    std::vector<Layer> five;
    for (int c = 0; c < 5; ++c) five.insert(five.end(), cell.begin(), cell.end());
    wgSlabWG s;
    Make(s, five);
    for (bool tm : {false, true}) {
        SCOPED_TRACE(tm ? "TM" : "TE");
        zrerr().reset();
        const double lo = -150.0, hi = kK02 * 12.25;
        std::vector<double> ref;
        for (int j = 0; j <= 2; ++j) {
            const double c = std::cos(2 * M_PI * j / 5);
            for (double r : Roots([&](double x) { return HalfTrace(cell, x, tm) - c; }, hi, lo, 200000))
                for (int copy = 0; copy < (j == 0 ? 1 : 2); ++copy) ref.push_back(r);
        }
        std::sort(ref.begin(), ref.end(), [](double a, double b) { return a > b; });
        ASSERT_GE(ref.size(), 8u);
        ASSERT_NO_FATAL_FAILURE(ExpectModes(s, tm, lo, ref));
    }
}

// One core in a symmetric period: half the modes of the period walled at
// its ends would sit on the edges of their gaps; the search must still find
// every mode of the trace once (no pair made of one mode twice).
TEST_F(PeriodicSlab, SymmetricSingleCorePeriodMatchesItsTrace)
{
    for (double clad : {0.5, 2.0}) {
        for (bool tm : {false, true}) {
            SCOPED_TRACE(std::to_string(clad) + (tm ? " TM" : " TE"));
            zrerr().reset();
            const std::vector<Layer> period = {{2.1025, clad}, {12.25, 0.4}, {2.1025, clad}};
            wgSlabWG s;
            Make(s, period);
            const double lo = -100.0, hi = kK02 * 12.25;
            const std::vector<double> ref =
                Roots([&](double x) { return TraceLessTwo(period, x, tm); }, hi, lo, 400000);
            ASSERT_GE(ref.size(), 4u);
            ASSERT_NO_FATAL_FAILURE(ExpectModes(s, tm, lo, ref));
        }
    }
}

}  // namespace periodicslab

namespace periodicslab {

// A period and the values of its modes listed in descending order.
struct ListedCase {
    const char* name;
    std::vector<Layer> period;
    bool tm;
    std::vector<double> bsq;
};

// The search for count modes above lo (count 0: all of them) finds the
// listed values, each within 1e-9, and no others.
void ExpectListedModes(const ListedCase& c, int count, double lo)
{
    zrerr().reset();
    wgSlabWG s;
    Make(s, c.period);
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, c.tm ? 2 : 1, count, 1e50, lo);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(out.get_dim(), int(c.bsq.size()));
    for (int i = 1; i <= out.get_dim(); ++i) EXPECT_NEAR(out[i].bsq.real(), c.bsq[size_t(i - 1)], 1e-9) << i;
}

// One core in a period whose barrier is several layers, none strong alone:
// the trace cannot resolve the period, and no single layer decouples it,
// but the barrier as a whole does.  The values are the roots of the
// period's trace, 2, taken at sixty digits.
TEST_F(PeriodicSlab, LayeredBarrierIsCutWhereHalfItsStrengthLies)
{
    const std::vector<ListedCase> cases = {
        {"cladding, air, cladding TE",
         {{12.25, 0.4}, {2.1025, 1.5}, {1.0, 1.0}, {2.1025, 1.5}},
         false,
         {169.8471995979617}},
        {"cladding, film, air TE", {{12.25, 0.4}, {2.1025, 1.2}, {4.0, 0.3}, {1.0, 2.0}}, false, {169.3686524251435}},
        {"air, cladding TE", {{12.25, 0.6}, {1.0, 1.5}, {2.1025, 3.0}}, false, {183.9163148143142, 133.4789667912332}},
        {"air, cladding TM", {{12.25, 0.6}, {1.0, 1.5}, {2.1025, 3.0}}, true, {175.6927267808608, 101.661091308891}},
    };
    for (const ListedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ExpectListedModes(c, int(c.bsq.size()), -1e50));
    }
}

}  // namespace periodicslab

namespace periodicslab {

// Every mode down to bsq 0 of periods whose barrier is too strong for the
// trace at the top of the spectrum and too weak to be cut low down: the
// cut stack gives the upper modes, the trace the lower ones, and they meet
// without a mode lost or found twice.  The last period's barrier holds a
// film that turns into a core of its own below k0^2 4.  The values are the
// roots of the period's trace, 2, at sixty digits.
TEST_F(PeriodicSlab, CutAndTraceMeetWithoutLosingAMode)
{
    const std::vector<ListedCase> cases = {
        {"cladding, air, cladding TE",
         {{12.25, 0.4}, {2.1025, 1.5}, {1.0, 1.0}, {2.1025, 1.5}},
         false,
         {169.8471995979617, 85.22600570546238, 31.74781347103101, 31.0891754119134, 23.87024836212894,
          21.16599181946969, 13.80009250362491, 6.264903644830249, 4.049905785705689}},
        {"thick core, cladding, air, thin cladding TM",
         {{12.25, 1.0484}, {2.1025, 1.1312}, {1.0, 1.142}, {2.1025, 0.1448}},
         true,
         {192.7607358201064, 167.3050228896323, 125.5941779079132, 70.74296421198667, 33.00021881781589,
          23.55357618998936, 18.10925009636635, 7.752396821536277, 2.964330338086598}},
        {"air, film, air TE",
         {{12.25, 0.4}, {1.0, 3.0}, {4.0, 0.3}, {1.0, 3.0}},
         false,
         {168.8776697280792, 80.35690670976084, 39.92540974796859, 15.47816819974701, 15.39652683267564,
          12.61124454008002, 12.3217490757793, 7.820132478986304, 7.286014464338298, 1.093300619315717,
          0.376028758059985}},
    };
    for (const ListedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ExpectListedModes(c, 0, 0.0));
    }
}

// A uniform period of length L has the modes cos and sin of 2 pi m x / L:
// bsq = k0^2 eps - (2 pi m / L)^2, the constant mode (m = 0) once and each
// m >= 1 twice.  One layer and two equal layers make the same period; the
// search below the fourth order finds exactly m = 0..3, each degenerate
// pair two independent fields.
TEST_F(PeriodicSlab, UniformPeriodGivesEachOrderOnceOrTwice)
{
    const double e = 2.25;
    const struct {
        const char* name;
        std::vector<Layer> layers;
    } stacks[] = {
        {"one layer of 2 um", {{e, 2.0}}},
        {"two equal layers of 1 um", {{e, 1.0}, {e, 1.0}}},
        {"one layer of 1.5 um", {{e, 1.5}}},
    };
    for (const auto& st : stacks) {
        double L = 0;
        for (const Layer& l : st.layers) L += l.d;
        for (bool tm : {false, true}) {
            SCOPED_TRACE(std::string(st.name) + (tm ? " TM" : " TE"));
            zrerr().reset();
            wgSlabWG s;
            Make(s, st.layers);
            auto level = [&](int m) { return kK02 * e - std::pow(2 * M_PI * m / L, 2); };
            std::vector<double> want;
            for (int m = 0; m <= 3; ++m)
                for (int k = 0; k < (m == 0 ? 1 : 2); ++k) want.push_back(level(m));
            // Every mode above the window's floor, between orders 3 and 4.
            Array1d<wgEvswg> out;
            swg::FindSlabModes(s, out, tm ? 2 : 1, 0, 1e50, 0.5 * (level(3) + level(4)));
            ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
            ASSERT_EQ(out.get_dim(), int(want.size()));
            for (int i = 1; i <= out.get_dim(); ++i)
                EXPECT_NEAR(out[i].bsq.real(), want[size_t(i - 1)], 1e-9 * kK02 * e) << i;
            // Counted: the first five are m = 0, 1, 1, 2, 2.
            Array1d<wgEvswg> counted;
            swg::FindSlabModes(s, counted, tm ? 2 : 1, 5, 1e50, -1e50);
            ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
            ASSERT_EQ(counted.get_dim(), 5);
            for (int i = 1; i <= 5; ++i)
                EXPECT_NEAR(counted[i].bsq.real(), want[size_t(i - 1)], 1e-9 * kK02 * e) << i;
            // The two of a pair are independent fields.
            for (int i = 2; i <= out.get_dim(); i += 2) {
                const wgSwgModeR a = Built(s, out[i], tm), b = Built(s, out[i + 1], tm);
                const double o = Overlap(s, a, b, tm);
                EXPECT_LT(std::fabs(o) / std::sqrt(Overlap(s, a, a, tm) * Overlap(s, b, b, tm)), 1e-8) << i;
            }
        }
    }
}

}  // namespace periodicslab
