// Layer-weighted overlaps of the modes of one slab: orthonormality with
// unit weights (TE plainly, TM with 1/eps, unconjugated with PML), each
// pairing against quadrature of the fields layer by layer, linearity in the
// weights, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/slab/cswgmode.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/slab/wgslaboverlap.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/base/zrerror.h"

namespace {

using cd = std::complex<double>;
// Build prepares the slab at this wavelength and Modes gives the same one to each mode, so the two
// stay in step.
const double kLambda = 1.55;

struct Lay {
    double n, d;
};

// Layers are appended in vector order and are numbered from 1 afterwards, so layers[1] becomes
// s.layer(2). The same pml goes to both outer walls; the default 0 leaves the real problem.
// Prepare comes last, once layers and walls are set.
void Build(wgSlabWG& s, const std::vector<Lay>& layers, double pml = 0)
{
    for (const Lay& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(l.n);
        s.AppendLayer(w);
    }
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.botBC.pmlpar = pml;
    s.topBC.pmlpar = pml;
    s.Prepare(kLambda);
}

// The outer layers differ in thickness (1.2 and 1.1) and the inner ones in index, so no mirror
// symmetry can make a weighted overlap vanish by parity. The weight vectors of four entries below
// rely on this stack having four layers.
const std::vector<Lay> kStack = {{1.45, 1.2}, {3.5, 0.4}, {2.0, 0.3}, {1.45, 1.1}};

// Turns the eigenvalues of a search into normalised modes; M selects the real or the complex mode
// class. tm must match the polarisation of the search that filled the list. The list counts from
// 1, the result from 0, so list[1] ends up in out[0].
template <class M>
std::vector<M> Modes(const wgSlabWG& s, const Array1d<wgEvswg>& list, bool tm)
{
    std::vector<M> out;
    for (int j = 1; j <= list.get_dim(); ++j) {
        M m;
        m.isTM = tm ? 1 : 0;
        m.SetLambda(kLambda);
        m.slabEval = list[j];
        // Polarisation, wavelength and eigenvalue have to be in the mode before its fields are
        // built, and the fields have to exist before they are scaled.
        swg::BuildAA(m, s);
        swg::Normalise(m, s);
        out.push_back(m);
    }
    return out;
}

// Gauss-Legendre on [0, 1], 12 points, on many panels per layer: the
// weighted overlap summed from the fields themselves.
const double kGx[6] = {0.1252334085114689, 0.3678314989981802, 0.5873179542866175,
                       0.7699026741943047, 0.9041172563704749, 0.9815606342467192};
// Nodes and weights are the positive half of the rule on [-1, 1]. These six weights add up to 1,
// hence 2 for all twelve points, which the factor 0.5 * h in Quadrature turns into the panel width
// h.
const double kGw[6] = {0.2491470458134028, 0.2334925365383548, 0.2031674267230659,
                       0.1600783285433462, 0.1069393259953184, 0.0471753363865118};

// kind 0: int a b; 1: int a b'; 2: int a' b; 3: int a' b'.
double Quadrature(const wgSlabWG& s, const wgSwgModeR& a, const wgSwgModeR& b, const std::vector<double>& w, int kind,
                  bool byEps)
{
    double sum = 0;
    for (int i = 1; i <= s.nLayers(); ++i) {
        const double d = swg::LayerThickness(s, i);
        const int panels = 200;
        const double h = d / panels;
        double layer = 0;
        for (int p = 0; p < panels; ++p)
            for (int q = 0; q < 12; ++q) {
                // Maps the symmetric node pairs to [0, 1]: q = 0 gives 0.5 - 0.0626 = 0.4374 and
                // its mirror q = 6 gives 0.5626. Both use weight 0, through q % 6.
                const double u = q < 6 ? 0.5 - 0.5 * kGx[q] : 0.5 + 0.5 * kGx[q - 6];
                const double x = (p + u) * h;
                double va, da, vb, db;
                // x runs from 0 to d within the layer. The field is rebuilt from value and slope
                // at face i and the value at face i + 1, so a mode needs one face more than the
                // slab has layers.
                swg::fieldInLayer(a, s, i, a.boundaryField[i], a.boundaryDeriv[i], a.boundaryField[i + 1], x, va, da);
                swg::fieldInLayer(b, s, i, b.boundaryField[i], b.boundaryDeriv[i], b.boundaryField[i + 1], x, vb, db);
                // Bit 1 of kind differentiates a and bit 0 differentiates b: kind 2 is a' b, kind
                // 3 is a' b'.
                const double fa = (kind & 2) ? da : va, fb = (kind & 1) ? db : vb;
                layer += 0.5 * h * kGw[q % 6] * fa * fb;
            }
        // Weight and eps are constant within a layer, so they are applied once to the layer's
        // integral. Weights count from 0 here, layers from 1.
        sum += w[size_t(i - 1)] * layer / (byEps ? swg::LayerEps(s, i, false) : 1.0);
    }
    return sum;
}

Vector<double> Weights(const std::vector<double>& w)
{
    Vector<double> v(int(w.size()));
    for (size_t i = 0; i < w.size(); ++i) v[int(i) + 1] = w[i];
    return v;
}

// Solves kStack anew for each test and keeps the TE modes in E and the TM modes in H, both counted
// from 0. Tests index them up to 3, the four modes asked of each search.
class DiffOverlaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The error state is global: one left by an earlier test would fail the checks below and
        // also end an overlap sum early.
        zrerr().reset();
        Build(slab, kStack);
        Array1d<wgEvswg> te, tm;
        swg::FindSlabModes(slab, te, 1, 4, 1e50, -1e50);
        swg::FindSlabModes(slab, tm, 2, 4, 1e50, -1e50);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        E = Modes<wgSwgModeR>(slab, te, false);
        H = Modes<wgSwgModeR>(slab, tm, true);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    }
    void TearDown() override { zrerr().reset(); }
    wgSlabWG slab;
    std::vector<wgSwgModeR> E, H;
};

}  // namespace

// Unit weights: TE modes orthonormal plainly, TM modes with 1/eps; the
// second sum is zero for TE pairs and mixed pairs.
TEST_F(DiffOverlaps, UnitWeightsGiveKroneckerDelta)
{
    const Vector<double> one = Weights(std::vector<double>(4, 1.0));
    for (int fam = 0; fam < 2; ++fam)
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
                SCOPED_TRACE(::testing::Message() << (fam ? "TM " : "TE ") << a << "," << b);
                const std::vector<wgSwgModeR>& L = fam ? H : E;
                // 7 is neither 0 nor 1, so a result that was never written shows up.
                double o1 = 7, o2 = 7;
                swg::calcDiffOverlaps(o1, o2, slab, L[size_t(a)], L[size_t(b)], one);
                EXPECT_NEAR(o1, a == b ? 1.0 : 0.0, 1e-10);
                if (!fam) {
                    EXPECT_EQ(o2, 0.0);
                }
                double m1 = 7, m2 = 7;
                // Only the second sum is checked for mixed pairs; the first pairs a field with a
                // derivative and need not vanish, even with unit weights.
                swg::calcDiffOverlaps(m1, m2, slab, E[size_t(a)], H[size_t(b)], one);
                EXPECT_EQ(m2, 0.0);
            }
    EXPECT_EQ(zrerr(), 0);
}

// Every pairing against quadrature of the fields, with uneven weights.
TEST_F(DiffOverlaps, WeightedPairsMatchQuadrature)
{
    // Uneven weights, one of them negative, break the orthogonality, so pairs of different modes
    // also have something to compare and a weight applied to the wrong layer shows.
    const std::vector<double> w = {0.3, -1.2, 2.0, 0.7};
    const Vector<double> wv = Weights(w);
    struct Row {
        const char* name;
        bool tmA, tmB;
        int kind1, kind2;  // -1: the sum is zero
    };
    const Row rows[] = {
        {"TE TE", false, false, 0, -1},
        {"TM TM", true, true, 0, 3},
        {"TE TM: A against B'", false, true, 1, -1},
        {"TM TE: A' against B", true, false, 2, -1},
    };
    for (const Row& row : rows)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                SCOPED_TRACE(::testing::Message() << row.name << " " << a << "," << b);
                const wgSwgModeR& A = (row.tmA ? H : E)[size_t(a)];
                const wgSwgModeR& B = (row.tmB ? H : E)[size_t(b)];
                double o1 = 0, o2 = 0;
                swg::calcDiffOverlaps(o1, o2, slab, A, B, wv);
                ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
                const bool byEps = row.tmA || row.tmB;
                const double r1 = Quadrature(slab, A, B, w, row.kind1, byEps);
                const double r2 = row.kind2 < 0 ? 0.0 : Quadrature(slab, A, B, w, row.kind2, byEps);
                // The tolerance is absolute for small overlaps and relative for large ones: 1e-9
                // when both references are 0, 1.1e-8 when r1 is 10 and r2 is 0.
                const double scale = 1.0 + std::fabs(r1) + std::fabs(r2);
                EXPECT_NEAR(o1, r1, 1e-9 * scale);
                EXPECT_NEAR(o2, r2, 1e-9 * scale);
            }
}

TEST_F(DiffOverlaps, LinearInTheWeights)
{
    // sum is w1 + 2.5 w2 layer by layer, that is {1.0, 7.5, 0.5, -2.0}. TM pairs are used because
    // both of their sums carry values; for TE pairs the second is zero.
    const Vector<double> w1 = Weights({1.0, 0.0, -2.0, 0.5}), w2 = Weights({0.0, 3.0, 1.0, -1.0}),
                         sum = Weights({1.0 - 2.5 * 0.0, 2.5 * 3.0, -2.0 + 2.5, 0.5 - 2.5});
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(::testing::Message() << a << "," << b);
            double p1, p2, q1, q2, s1, s2;
            swg::calcDiffOverlaps(p1, p2, slab, H[size_t(a)], H[size_t(b)], w1);
            swg::calcDiffOverlaps(q1, q2, slab, H[size_t(a)], H[size_t(b)], w2);
            swg::calcDiffOverlaps(s1, s2, slab, H[size_t(a)], H[size_t(b)], sum);
            EXPECT_NEAR(s1, p1 + 2.5 * q1, 1e-10 * (1 + std::fabs(s1)));
            EXPECT_NEAR(s2, p2 + 2.5 * q2, 1e-10 * (1 + std::fabs(s2)));
        }
}

TEST_F(DiffOverlaps, RefusalsAndEmptySlab)
{
    double o1 = 5, o2 = 5;
    swg::calcDiffOverlaps(o1, o2, slab, E[0], E[1], Weights({1.0, 1.0}));  // one weight per layer needed
    EXPECT_EQ(zrerr(), 507);
    zrerr().reset();
    wgSlabWG other;
    Build(other, {{1.45, 1.0}, {3.5, 0.5}});
    // Two weights do fit this two-layer slab, so the refusal has to come from the modes, whose
    // faces belong to four layers.
    swg::calcDiffOverlaps(o1, o2, other, E[0], E[1], Weights({1.0, 1.0}));  // modes of another stack
    EXPECT_EQ(zrerr(), 507);
    zrerr().reset();
    wgSlabWG empty;
    o1 = o2 = 5;
    // An empty slab yields zeros without an error, even though one weight is passed for no layers.
    swg::calcDiffOverlaps(o1, o2, empty, E[0], E[1], Weights({1.0}));
    EXPECT_EQ(o1, 0.0);
    EXPECT_EQ(o2, 0.0);
    EXPECT_EQ(zrerr(), 0);
    // A pending error (a kill) ends the sum before the first layer.
    zrerr().set(503, "%s", "killed");
    // With unit weights this mode against itself would give 1 if the sum ran; 0 shows that no
    // layer was added, and the pending 503 must survive.
    swg::calcDiffOverlaps(o1, o2, slab, E[0], E[0], Weights({1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(o1, 0.0);
    EXPECT_EQ(zrerr(), 503);
    zrerr().reset();
}

// The run indicator is given its step at the first layer, and a kill
// pressed there ends the sum.
namespace {
int gSteps = 0;
bool gKillAtStep = false;
// The hooks are plain function pointers without arguments, so the count and the kill switch have
// to be globals.
void CountStep()
{
    ++gSteps;
    if (gKillAtStep) zrerr().set(503, "%s", "Kill pressed");
}
}  // namespace

TEST_F(DiffOverlaps, RunIndicatorStepsAndItsKillEndsTheSum)
{
    const Vector<double> one = Weights(std::vector<double>(4, 1.0));
    // Both hooks are global to the process and are put back after the loop. The loop uses EXPECT
    // only, since a failing ASSERT would return before that and leave CountStep installed.
    void (*was)() = wgRunStepHook;
    void (*breathWas)() = zrProjectBreatheHook;
    struct Row {
        bool ownHook;  // else the project's breath, as in the program
        bool kill;
        int steps;
        double o1;  // of the first TE mode with itself
        int err;
    } const rows[] = {{true, false, 1, 1.0, 0}, {true, true, 1, 0.0, 503}, {false, false, 1, 1.0, 0},
                      {false, true, 1, 0.0, 503}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << (r.ownHook ? "own hook, " : "breath, ") << (r.kill ? "killed" : "not killed"));
        // One hook is set and the other cleared in each row, so a step can be counted by just one
        // route.
        wgRunStepHook = r.ownHook ? CountStep : nullptr;
        zrProjectBreatheHook = r.ownHook ? nullptr : CountStep;
        gSteps = 0;
        gKillAtStep = r.kill;
        double o1 = 7, o2 = 7;
        swg::calcDiffOverlaps(o1, o2, slab, E[0], E[0], one);
        EXPECT_EQ(gSteps, r.steps);
        // A kill during the first layer's step leaves 0, because nothing has been added yet;
        // otherwise the normalised mode gives 1.
        EXPECT_NEAR(o1, r.o1, 1e-10);
        EXPECT_EQ(int(zrerr()), r.err);
        // Without this reset the 503 of a killed row would end the next row's sum as well.
        zrerr().reset();
    }
    wgRunStepHook = was;
    zrProjectBreatheHook = breathWas;
}

// Stretched outer layers: the lossy modes are orthonormal in the
// unconjugated product.
TEST(DiffOverlapsComplex, UnitWeightsWithPMLGiveUnconjugatedDelta)
{
    zrerr().reset();
    wgSlabWG s;
    Build(s, kStack, 0.4);
    // Build takes real indices only, so the loss is put in afterwards: 12.25 is 3.5 squared, the
    // core's own eps, and 0.3 its new imaginary part.
    s.layer(2).eps = CStensor(cd(12.25, 0.3));
    for (int pol = 1; pol <= 2; ++pol) {
        SCOPED_TRACE(pol == 1 ? "TE" : "TM");
        Array1d<wgEvswg> list;
        swg::FindSlabModesC(s, list, pol, 3, 1e50, -1e50);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        // The loops below index three modes, so a shorter list has to stop the test here.
        ASSERT_EQ(list.get_dim(), 3);
        const std::vector<wgSwgModeC> M = Modes<wgSwgModeC>(s, list, pol == 2);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        Vector<cd> one(4);
        for (int i = 1; i <= 4; ++i) one[i] = 1.0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                SCOPED_TRACE(::testing::Message() << a << "," << b);
                cd o1, o2;
                swg::calcDiffOverlaps(o1, o2, s, M[size_t(a)], M[size_t(b)], one);
                // The modulus of the difference checks real and imaginary part together.
                EXPECT_NEAR(std::abs(o1 - cd(a == b ? 1.0 : 0.0)), 0.0, 1e-10);
                // The conjugated product of a lossy mode with itself is not 1.
                if (a == b) {
                    // A clearly complex bsq proves the mode is lossy, so the delta above is not
                    // just the real case repeated.
                    EXPECT_GT(std::abs(std::imag(M[size_t(a)].slabEval.bsq)), 1e-6);
                }
            }
    }
    zrerr().reset();
}
