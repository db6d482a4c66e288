// Complex slab modes: lossy and PML-terminated stacks against their
// analytic modes, the lossless limit against the real finder, and a lossy
// Bragg stack against first-order perturbation theory.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/slab/cswgmode.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

using cd = std::complex<double>;
const double kLambda = 1.55;
const double kK02 = 16.4322237687232;

struct CL {
    cd eps;
    double d;
};

void Build(wgSlabWG& s, const std::vector<CL>& layers, double pmlBot = 0, double pmlTop = 0)
{
    for (const CL& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(std::sqrt(l.eps.real()));
        s.AppendLayer(w);
    }
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.botBC.pmlpar = pmlBot;
    s.topBC.pmlpar = pmlTop;
    s.Prepare(kLambda);
    for (size_t i = 0; i < layers.size(); ++i) s.layer(int(i) + 1).eps = CStensor(layers[i].eps);
}

class ComplexSlab : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

struct ComplexRow {
    const char* name;
    std::vector<CL> layers;
    double pmlBot, pmlTop;
    int pol, nmodes;
    std::vector<cd> expect;
};

// kappa^2 = k0^2 eps - bsq with kappa d_c = m pi across the PML-extended
// thickness d_c of the single layer.
cd MetalSlabTE(cd eps, cd dc, int m) { return kK02 * eps - std::pow(m * M_PI / dc, 2); }

TEST_F(ComplexSlab, SingleLayerModesAreTheAnalyticSeries)
{
    const cd lossy(2.25, 0.01);
    const cd dc(2, 1);  // 1 + 2 * 0.5 (1 + i)
    const std::vector<ComplexRow> rows = {
        {"lossy TE", {{lossy, 1.0}}, 0, 0, 1, 1, {cd(27.102899078538, 0.164322237687)}},
        {"lossy TM", {{lossy, 1.0}}, 0, 0, 2, 1, {cd(36.972503479627, 0.164322237687)}},
        {"lossy TE three",
         {{lossy, 1.0}},
         0,
         0,
         1,
         3,
         {MetalSlabTE(lossy, 1.0, 1), MetalSlabTE(lossy, 1.0, 2), MetalSlabTE(lossy, 1.0, 3)}},
        {"PML TE two", {{2.25, 1.0}}, 0.5, 0.5, 1, 2, {MetalSlabTE(2.25, dc, 1), MetalSlabTE(2.25, dc, 2)}},
    };
    // The published values of the PML row, as the formula gives them.
    EXPECT_NEAR(std::abs(MetalSlabTE(2.25, dc, 1) - cd(35.788150951496, 1.579136704174)), 0, 1e-10);
    EXPECT_NEAR(std::abs(MetalSlabTE(2.25, dc, 2) - cd(32.235093367104, 6.316546816697)), 0, 1e-10);
    for (const ComplexRow& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgSlabWG s;
        Build(s, row.layers, row.pmlBot, row.pmlTop);
        Array1d<wgEvswg> out;
        swg::FindSlabModesC(s, out, row.pol, row.nmodes, 1e50, -1e50);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(out.get_dim(), int(row.expect.size()));
        for (size_t k = 0; k < row.expect.size(); ++k) {
            const cd got = out[int(k) + 1].bsq;
            EXPECT_NEAR(got.real(), row.expect[k].real(), 1e-10) << "mode " << k;
            EXPECT_NEAR(got.imag(), row.expect[k].imag(), 1e-10) << "mode " << k;
        }
    }
}

// ---- the lossless limit ----------------------------------------------------

const std::vector<CL> kS2 = {{2.1025, 2.0}, {12.25, 0.4}, {2.1025, 2.0}};

TEST_F(ComplexSlab, LosslessStackEqualsTheRealFinder)
{
    wgSlabWG s;
    Build(s, kS2);
    for (int pol : {1, 2}) {
        SCOPED_TRACE(pol);
        Array1d<wgEvswg> re, cx;
        swg::FindSlabModes(s, re, pol, 2, 1e50, -1e50);
        swg::FindSlabModesC(s, cx, pol, 2, 1e50, -1e50);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(re.get_dim(), 2);
        ASSERT_EQ(cx.get_dim(), 2);
        for (int k = 1; k <= 2; ++k) {
            EXPECT_NEAR(cx[k].bsq.real(), re[k].bsq.real(), 1e-10 * re[k].bsq.real());
            EXPECT_NEAR(cx[k].bsq.imag(), 0.0, 1e-10 * re[k].bsq.real());
        }
    }
    // The values the real finder is held to.
    Array1d<wgEvswg> te;
    swg::FindSlabModesC(s, te, 1, 2, 1e50, -1e50);
    ASSERT_EQ(te.get_dim(), 2);
    EXPECT_NEAR(te[1].bsq.real(), 169.847199597962, 1e-10 * 170);
    EXPECT_NEAR(te[2].bsq.real(), 85.226005707802, 1e-10 * 85);
}

// A kill during the search ends it with error 503 and the output as it was.
TEST_F(ComplexSlab, KillEndsTheSearchWithTheOutputUnchanged)
{
    wgSlabWG s;
    Build(s, kS2);
    static int steps;
    struct Hook {
        Hook(int after)
        {
            steps = after;
            wgRunStepHook = [] {
                if (--steps == 0) zrerr().set(ZRERR_CANCEL, "killed");
            };
        }
        ~Hook() { wgRunStepHook = nullptr; }
    };
    swg::ComplexSearchStats full;
    Array1d<wgEvswg> ref;
    swg::FindSlabModesC(s, ref, 1, 2, 1e50, -1e50, &full);
    ASSERT_EQ(int(zrerr()), 0);
    // Kills early (while the lower limit is sought), in the crossing
    // curves and inside the box search.
    for (int after : {1, 5, 40, int(full.wEvals / 2)}) {
        SCOPED_TRACE(after);
        zrerr().reset();
        Array1d<wgEvswg> out;
        out.alloc(1, 1);
        out[1].bsq = cd(-7, 3);
        {
            Hook h(after);
            swg::FindSlabModesC(s, out, 1, 2, 1e50, -1e50);
        }
        EXPECT_EQ(int(zrerr()), ZRERR_CANCEL);
        ASSERT_EQ(out.get_dim(), 1);
        EXPECT_EQ(out[1].bsq, cd(-7, 3));
    }
}

// ---- the box search --------------------------------------------------------

// Two identical cores far apart: their even and odd modes lie ~1e-6 apart.
TEST_F(ComplexSlab, TwoCloseRootsAreFoundOnceEach)
{
    const double gap = 1.48;
    wgSlabWG s;
    Build(s, {{2.1025, 2.0}, {12.25, 0.4}, {2.1025, gap}, {12.25, 0.4}, {2.1025, 2.0}});
    Array1d<wgEvswg> re, cx;
    swg::FindSlabModes(s, re, 1, 2, 1e50, -1e50);
    ASSERT_EQ(re.get_dim(), 2);
    const double split = re[1].bsq.real() - re[2].bsq.real();
    ASSERT_GT(split, 1e-7);
    ASSERT_LT(split, 1e-5);
    swg::FindSlabModesC(s, cx, 1, 4, 1e50, -1e50);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(cx.get_dim(), 4);
    EXPECT_NEAR(cx[1].bsq.real(), re[1].bsq.real(), 1e-9);
    EXPECT_NEAR(cx[2].bsq.real(), re[2].bsq.real(), 1e-9);
    // The pair: one even and one odd mode, not one mode twice.
    wgSwgModeC a, b;
    for (wgSwgModeC* m : {&a, &b}) m->SetLambda(kLambda);
    a.slabEval = cx[1];
    b.slabEval = cx[2];
    swg::BuildAA(a, s);
    swg::BuildAA(b, s);
    // Interfaces 3 and 4 bound the barrier: equal values for the even
    // mode, opposite for the odd one.
    EXPECT_NEAR(std::abs(a.boundaryField[3] / a.boundaryField[4] - 1.0), 0, 1e-6);
    EXPECT_NEAR(std::abs(b.boundaryField[3] / b.boundaryField[4] + 1.0), 0, 1e-6);
}

// Silicon over absorbing walls on both sides of 3 um of oxide: the two
// sides are coupled through the oxide only to rounding, so each mode of one
// side (a silicon layer on its PML, closed by oxide) is a mode of the whole
// stack twice, once on each side.  Both copies must be filed, whatever the
// rounding of the decomposition that gives the null vector at the root: a
// finder that filed one copy here and two there gave a list (and a film
// mode matching basis) that changed with the processor's BLAS kernels.
TEST_F(ComplexSlab, ModesOfTwoUncoupledSidesAreFiledTwiceEach)
{
    const double si = 3.476 * 3.476, ox = 1.444 * 1.444;
    wgSlabWG whole, half;
    Build(whole, {{si, 0.1}, {ox, 3.0}, {si, 0.1}}, 1.0, 1.0);
    Build(half, {{si, 0.1}, {ox, 1.5}}, 1.0, 0);
    for (int pol : {1, 2}) {
        SCOPED_TRACE(pol);
        Array1d<wgEvswg> w, h;
        swg::FindSlabModesC(whole, w, pol, 16, 1e50, -1e50);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        swg::FindSlabModesC(half, h, pol, 8, 1e50, -1e50);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(w.get_dim(), 16);
        ASSERT_EQ(h.get_dim(), 8);
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(k);
            const cd want = h[k].bsq;
            ASSERT_GT(want.imag(), 0.5) << "a mode of the silicon on its PML";
            EXPECT_NEAR(std::abs(w[2 * k - 1].bsq - want), 0, 1e-6 * std::abs(want));
            EXPECT_NEAR(std::abs(w[2 * k].bsq - want), 0, 1e-6 * std::abs(want));
        }
    }
}

// A root on a box's edge cannot be counted: the box is undecided and
// subdivided until the root is polished in a small box, found once.
TEST_F(ComplexSlab, EdgeThroughARootIsUndecidedAndSubdivided)
{
    wgSlabWG s;
    Build(s, {{cd(2.25, 0.01), 1.0}});
    const cd root = MetalSlabTE(cd(2.25, 0.01), 1.0, 1);
    wgSwgModeC m;
    m.SetLambda(kLambda);
    m.slabEval.first = 1;
    m.slabEval.last = 1;
    struct Row {
        const char* name;
        cd lo, hi;
        int count;
    };
    // The root a third of the way up the left edge, on the bottom edge, and
    // well inside.  The bottom edges at Im bsq = Im root lie on the line
    // where kappa^2 and so W are real: the rounding noise of Im W there
    // must not make the boxes along it undecided.
    const std::vector<Row> rows = {
        {"left edge", cd(root.real(), root.imag() - 1.0 / 3), cd(root.real() + 2, root.imag() + 2.0 / 3), -1},
        {"bottom edge", cd(root.real() - 1.0 / 3, root.imag()), cd(root.real() + 2.0 / 3, root.imag() + 1), -1},
        {"inside", root - cd(0.7, 0.4), root + cd(1.1, 0.9), 1},
        {"outside", root + cd(1, 1), root + cd(3, 2), 0},
        {"on the real line, beside", cd(root.real() + 1.0 / 3, root.imag()), cd(root.real() + 4.0 / 3, root.imag() + 1),
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        swg::ComplexSearchStats st;
        EXPECT_EQ(swg::countZerosInBox(s, m, row.lo, row.hi, &st), row.count);
        if (row.count == -1) {
            EXPECT_GE(st.wEvals, 4 * 100);  // refined to 100 samples first
        }
        std::vector<wgEvswg> found;
        swg::ComplexSearchStats bs;
        ASSERT_TRUE(swg::boxSearchModes(found, s, m, row.lo, row.hi, 1, &bs)) << zrerr().chars();
        // One undecided box per level down to the smallest size, not a
        // doubling of them.
        EXPECT_LT(bs.wEvals, 30000);
        ASSERT_EQ(found.size(), row.count == 0 ? 0u : 1u);
        if (row.count != 0) {
            EXPECT_NEAR(std::abs(found[0].bsq - root), 0, 1e-10);
            if (row.count == -1) {
                EXPECT_GE(bs.maxDepth, 2);  // subdivided
            }
        }
    }
}

// A wide box splits in two halves; the right one holds the first mode.
TEST_F(ComplexSlab, SecondHalfIsNotSearchedOnceEnoughModesAreFound)
{
    wgSlabWG s;
    Build(s, {{cd(2.25, 0.01), 1.0}});
    wgSwgModeC m;
    m.SetLambda(kLambda);
    m.slabEval.first = 1;
    m.slabEval.last = 1;
    const cd lo(-10, -1), hi(40, 1);  // roots near 27.1 and -2.5; split at 15
    struct Row {
        const char* name;
        int nmodes;
        size_t found;
        bool leftSearched;
    };
    const std::vector<Row> rows = {{"one wanted", 1, 1, false}, {"two wanted", 2, 2, true}};
    long evals[2] = {0, 0};
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.name);
        std::vector<wgEvswg> found;
        swg::ComplexSearchStats st;
        st.keepPoints = true;
        ASSERT_TRUE(swg::boxSearchModes(found, s, m, lo, hi, row.nmodes, &st)) << zrerr().chars();
        ASSERT_EQ(found.size(), row.found);
        EXPECT_NEAR(found[0].bsq.real(), 27.102899078538, 1e-10);
        // Points strictly inside the left half: evaluated only when it is
        // searched (its outer edges were sampled for the whole box).
        long inLeft = 0;
        for (const cd& z : st.points)
            if (z.real() > lo.real() && z.real() < 15 && z.imag() > lo.imag() && z.imag() < hi.imag()) ++inLeft;
        EXPECT_EQ(inLeft > 0, row.leftSearched);
        evals[r] = st.wEvals;
    }
    EXPECT_LT(evals[0], evals[1]);
}

// ---- the Prufer phase --------------------------------------------------------

TEST_F(ComplexSlab, PhaseTransformAcrossAnInterface)
{
    struct Row {
        const char* name;
        cd z, w;
    };
    const std::vector<Row> rows = {
        {"real", 2.0, 0.3},
        {"complex", cd(1.5, -0.4), cd(0.7, 0.2)},
        {"upper branch", 0.5, cd(2.9, 0.1)},
        {"deep evanescent", cd(0.3, 2), cd(0.2, 60)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int br = 99;
        const cd wp = swg::transformPhase(row.z, row.w, false, br);
        EXPECT_EQ(br, 0);
        // Beyond Im w = 50, tan w is i to rounding.
        const cd t = std::fabs(row.w.imag()) < 50 ? std::tan(row.w) : cd(0, 1);
        EXPECT_NEAR(std::abs(std::tan(wp) - row.z * t), 0, 1e-12 * (1 + std::abs(std::tan(wp))));
        EXPECT_GT(wp.real(), -M_PI / 2 - 1e-15);
        EXPECT_LE(wp.real(), M_PI / 2 + 1e-15);
        swg::transformPhase(row.z, row.w, true, br);
        const double shifted = wp.real() + br * M_PI;
        EXPECT_LE(std::fabs(shifted - row.w.real()), M_PI / 2 + 1e-12);
    }
    int br = 0;
    EXPECT_EQ(swg::transformPhase(1.0, cd(4.2, 0.3), true, br), cd(4.2, 0.3));
    EXPECT_EQ(br, 0);
    EXPECT_EQ(swg::transformPhase(-1.0, cd(4.2, 0.3), true, br), cd(-4.2, -0.3));
}

// The phase of a single layer between metal walls: TE starts at 0, TM
// (zero derivative) at pi/2; the order function is m - 1 at the m-th mode.
TEST_F(ComplexSlab, PhaseOfASingleLayer)
{
    wgSlabWG s;
    Build(s, {{cd(2.25, 0.01), 1.0}});
    wgSwgModeC m;
    m.SetLambda(kLambda);
    const cd z(20.0, 0.5);
    const cd kappa = std::sqrt(kK02 * cd(2.25, 0.01) - z);
    m.isTM = 0;
    EXPECT_NEAR(std::abs(swg::phaseToMatch(m, s, true, 1, z, true) - kappa * 0.5), 0, 1e-13);
    m.isTM = 1;
    EXPECT_NEAR(std::abs(swg::phaseToMatch(m, s, true, 1, z, true) - (M_PI / 2 + kappa * 0.5)), 0, 1e-13);
    // An imaginary part below 1e-12 is dropped.
    swg::phaseToMatch(m, s, true, 1, cd(20, 1e-13), false);
    EXPECT_EQ(m.slabEval.bsq, cd(20, 0));
    m.isTM = 0;
    for (int order : {1, 2, 3}) {
        const cd root = MetalSlabTE(cd(2.25, 0.01), 1.0, order);
        const cd F = swg::orderFunctionC(s, m, root, 1, true);
        EXPECT_NEAR(F.real(), order - 1, 1e-10);
        EXPECT_NEAR(F.imag(), 0, 1e-10);
    }
}

// Identical neighbours (z = 1) and a layer of kappa exactly 0 inside the
// stack leave the phase of one uniform layer.
TEST_F(ComplexSlab, PhaseThroughIdenticalAndZeroKappaLayers)
{
    const cd eps(2.25, 0.01);
    const cd z(15.0, 0.2);
    wgSlabWG one, three;
    Build(one, {{eps, 1.0}});
    Build(three, {{eps, 0.3}, {eps, 0.3}, {eps, 0.4}});
    wgSwgModeC m;
    m.SetLambda(kLambda);
    const cd kappa = std::sqrt(kK02 * eps - z);
    for (bool lower : {true, false}) {
        SCOPED_TRACE(lower);
        const cd p3 = swg::phaseToMatch(m, three, lower, 3, z, true);
        const double mid3 = lower ? 0.8 : 0.2;  // middle of layer 3 from the start side
        EXPECT_NEAR(std::abs(p3 - kappa * mid3), 0, 1e-12);
    }
    // A middle layer with kappa^2 = k0^2 eps - bsq = 0 exactly.
    wgSlabWG zk;
    const cd zeps = z / kK02;
    Build(zk, {{eps, 0.3}, {zeps, 0.2}, {eps, 0.3}});
    const cd p = swg::phaseToMatch(m, zk, true, 3, z, true);
    // Through a kappa = 0 layer phi' is constant and phi grows linearly.
    const cd k1 = kappa;
    const cd phi = std::sin(k1 * 0.3) / k1 + 0.2 * std::cos(k1 * 0.3), dphi = std::cos(k1 * 0.3);
    const cd expect = std::atan(k1 * phi / dphi) + k1 * 0.15;
    EXPECT_NEAR(std::abs(std::tan(p) - std::tan(expect)), 0, 1e-9);
}

// ---- the lossy Bragg stack ---------------------------------------------------

TEST_F(ComplexSlab, LossyBraggStackFollowsPerturbationTheory)
{
    const double dHi = 0.11, dLo = 0.27;
    const cd dEpsHi(0, 2e-4), dEpsLo(0, 1e-4);
    std::vector<CL> lossless, lossy;
    for (int p = 0; p < 20; ++p) {
        lossless.push_back({12.25, dHi});
        lossless.push_back({2.1025, dLo});
        lossy.push_back({12.25 + dEpsHi, dHi});
        lossy.push_back({2.1025 + dEpsLo, dLo});
    }
    wgSlabWG s0, s1;
    Build(s0, lossless);
    Build(s1, lossy);
    Array1d<wgEvswg> re, cx;
    swg::FindSlabModes(s0, re, 1, 0, 1e50, kK02 * 2.1025);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const int n = re.get_dim();
    ASSERT_GT(n, 10);
    swg::FindSlabModesC(s1, cx, 1, n, 1e50, -1e50);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(cx.get_dim(), n);
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        // Delta bsq = k0^2 int dEps phi^2 / int phi^2 (TE), by Simpson's
        // rule over the lossless field.
        wgSwgModeR f;
        f.SetLambda(kLambda);
        f.slabEval = re[k];
        swg::BuildAA(f, s0);
        cd num = 0;
        double den = 0, bottom = 0;
        for (int layer = 1; layer <= s0.nLayers(); ++layer) {
            const double d = s0.layer(layer).size.GetValue();
            const cd de = (layer % 2) ? dEpsHi : dEpsLo;
            const int np = 41;
            double sum = 0;
            for (int q = 0; q < np; ++q) {
                double v = 0, dv = 0;
                swg::GetField(f, s0, bottom + std::min(std::max(q * d / (np - 1), 1e-13), d - 1e-13), v, dv);
                sum += (q == 0 || q == np - 1 ? 1 : (q % 2 ? 4 : 2)) * v * v;
            }
            sum *= d / (np - 1) / 3;
            num += de * sum;
            den += sum;
            bottom += d;
        }
        const cd predicted = re[k].bsq + kK02 * num / den;
        const cd got = cx[k].bsq;
        EXPECT_NEAR(got.real(), predicted.real(), 1e-6 * std::fabs(predicted.real()));
        EXPECT_NEAR(got.imag(), predicted.imag(), 1e-3 * std::fabs(predicted.imag()));
        EXPECT_GT(got.imag(), 0);
    }
}

}  // namespace
