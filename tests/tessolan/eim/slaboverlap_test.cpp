// Overlaps of one-dimensional slab modes against the analytic fields of
// a symmetric slab between metal walls (solved and integrated here), the
// orthonormality of one slab's modes, and the weighting and failure rules
// of the matrix builder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/slab/wglayeroverlap.h"
#include "tessolan/slab/wgslaboverlap.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

// kK0 is about 4.054 per um. The overlap builder gets this same value as its last argument, and
// the zero-beta limit tested below scales with its square.
const double kLambda = 1.55, kK0 = 2 * M_PI / kLambda;
const double kCore = 3.476, kClad = 1.444, kC = 2.0;

wgLayer Layer(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

// Cladding c, core d, cladding c between metal walls, prepared.
void Slab(wgSlabWG& s, double d, double c = kC)
{
    s.AppendLayer(Layer(c, kClad));
    s.AppendLayer(Layer(d, kCore));
    s.AppendLayer(Layer(c, kClad));
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.Prepare(kLambda);
}

// The normalised TE0 field of that slab, y from its centre:
// cos(kappa y) in the core, cos(kappa h) sinh(gamma (h + c - |y|)) /
// sinh(gamma c) in the cladding, kappa tan(kappa h) = gamma coth(gamma c).
struct AnalyticTE0 {
    // norm has to start at 1: the constructor integrates the square of operator(), which already
    // divides by norm, so any other start would remain as a factor in the result.
    double h, c, kappa, gamma, norm = 1;
    AnalyticTE0(double d, double cl) : h(d / 2), c(cl)
    {
        const double top = kK0 * kK0 * (kCore * kCore - kClad * kClad);
        const auto f = [&](double k) {
            const double g = std::sqrt(top - k * k);
            return k * std::tan(k * h) - g / std::tanh(g * c);
        };
        // f rises throughout the bracket, as k tan(k h) grows while g coth(g c) falls, so
        // bisection meets a single root. The upper end is the smaller of the k where g reaches 0
        // and the first pole of the tangent: 12.82 against 14.28 for d = 0.22, but 12.82 against
        // 10.47 for d = 0.30. The factor just under 1 keeps mid off both points.
        double lo = 1e-9, hi = std::min(std::sqrt(top), M_PI / (2 * h)) * (1 - 1e-12);
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (f(mid) < 0 ? lo : hi) = mid;
        }
        kappa = 0.5 * (lo + hi);
        gamma = std::sqrt(top - kappa * kappa);
        // The field's curvature jumps at the core edges, so they are break points; Simpson's rule
        // keeps its order only on smooth pieces.
        norm = std::sqrt(Integrate([this](double y) { return (*this)(y) * (*this)(y); }, {-h - c, -h, h, h + c}));
    }
    double beta2() const { return kK0 * kK0 * kCore * kCore - kappa * kappa; }
    double operator()(double y) const
    {
        // The two forms agree at a = h, where the quotient of the sinh terms is 1, and the second
        // falls to 0 at the wall, a = h + c.
        const double a = std::fabs(y);
        const double v =
            a < h ? std::cos(kappa * y) : std::cos(kappa * h) * std::sinh(gamma * (h + c - a)) / std::sinh(gamma * c);
        return v / norm;
    }
    // Composite Simpson on each piece between the break points.
    static double Integrate(const std::function<double(double)>& f, const std::vector<double>& breaks)
    {
        double sum = 0;
        for (size_t p = 0; p + 1 < breaks.size(); ++p) {
            // n must stay even for the weights 1, 4, 2, ..., 4, 1 to close. A piece whose breaks
            // descend gets a negative step and so counts negatively.
            const int n = 4000;
            const double a = breaks[p], step = (breaks[p + 1] - a) / n;
            double s = f(a) + f(breaks[p + 1]);
            for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * f(a + i * step);
            sum += s * step / 3;
        }
        return sum;
    }
};

// The top n modes of polarisation pol of a prepared slab, field-ready.
Array1d<wgSwgModeR> Modes(const wgSlabWG& s, int pol, int n)
{
    Array1d<wgEvswg> out;
    // The bounds 1e50 and -1e50 leave beta^2 unrestricted, so the count n alone limits the list.
    swg::FindSlabModes(s, out, pol, n, 1e50, -1e50);
    EXPECT_EQ(out.get_dim(), n);
    Array1d<wgSwgModeR> m(1, n);
    // out is read from its own lower bound, while m is numbered from 1 as the tests expect.
    for (int i = 1; i <= n; ++i) swg::SetMode(m[i], pol, s, out[out.get_lbd() + i - 1], kLambda, false);
    return m;
}

// zrerr() is shared by the tests, so it is cleared on both sides: an error raised on purpose in
// one must not fail the checks of the next.
class SlabOverlap : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(SlabOverlap, AlignedPairEqualsTheQuadratureOfTheAnalyticFields)
{
    // A and B stay as built and serve to find the modes; A2 and B2 are the pair that wgMatchslabs
    // splits. A mode's boundary values belong to the layers of its slab, so it must be carried
    // onto the split copy before the overlap is taken.
    wgSlabWG A, B, A2, B2;
    Slab(A, 0.22);
    Slab(B, 0.30);
    Slab(A2, 0.22);
    Slab(B2, 0.30);
    Array1d<wgSwgModeR> ma = Modes(A, 1, 1), mb = Modes(B, 1, 1);
    const AnalyticTE0 fa(0.22, kC), fb(0.30, kC);
    EXPECT_NEAR(ma[1].slabEval.bsq.real() / fa.beta2(), 1, 1e-10);
    EXPECT_NEAR(mb[1].slabEval.bsq.real() / fb.beta2(), 1, 1e-10);
    int pA = 0, pB = 0;
    A2.wgMatchslabs(B2, pA, pB, 0.0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_TRUE(swg::CarryToSplitSlab(ma[1], A, A2));
    ASSERT_TRUE(swg::CarryToSplitSlab(mb[1], B, B2));
    double got = 0;
    swg::Calc1DModePairOverlap(got, A2, B2, ma[1], mb[1], pA, pB);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Over the common extent, the thinner stack's.
    const double H = 0.11 + kC;
    const double want =
        AnalyticTE0::Integrate([&](double y) { return fa(y) * fb(y); }, {-H, -0.15, -0.11, 0.11, 0.15, H});
    // Magnitudes are compared because the sign of a normalised mode is arbitrary.
    EXPECT_NEAR(std::fabs(got), std::fabs(want), 1e-9);
    EXPECT_GT(std::fabs(want), 0.95);  // nearly the same mode
    // Displaced guides overlap less, by the same amount either way.
    double up = 0, down = 0;
    for (double x : {0.05, -0.05}) {
        wgSlabWG a3, b3;
        Slab(a3, 0.22);
        Slab(b3, 0.30);
        a3.wgMatchslabs(b3, pA, pB, x);
        // The modes are found afresh on each pass, since CarryToSplitSlab changes the mode it is
        // given and ma and mb already belong to the layers of A2 and B2.
        Array1d<wgSwgModeR> m1 = Modes(A, 1, 1), m2 = Modes(B, 1, 1);
        swg::CarryToSplitSlab(m1[1], A, a3);
        swg::CarryToSplitSlab(m2[1], B, b3);
        swg::Calc1DModePairOverlap(x > 0 ? up : down, a3, b3, m1[1], m2[1], pA, pB);
        // At x = 0.05 the breaks begin -2.11, -0.10, -0.11. The piece from -0.10 to -0.11 runs
        // backwards and takes off what the first piece counted beyond -0.11, so the sum is still
        // the integral from -H to H.
        const double ref = AnalyticTE0::Integrate([&](double y) { return fa(y) * fb(y - x); },
                                                  {-H, -0.15 + x, -0.11, 0.11, 0.15 + x, H});
        EXPECT_NEAR(std::fabs(x > 0 ? up : down), std::fabs(ref), 1e-9) << x;
    }
    EXPECT_NEAR(std::fabs(up), std::fabs(down), 1e-9);
    EXPECT_LT(std::fabs(up), std::fabs(got));
}

TEST_F(SlabOverlap, ModesOfOneSlabAreOrthonormal)
{
    wgSlabWG A;
    Slab(A, 0.22);
    // The 0.22 core guides one TE mode only, as 2 * 0.22 * sqrt(3.476^2 - 1.444^2) / 1.55 = 0.90
    // is below 1. The higher TE modes spread through the claddings, so their orthogonality depends
    // on the metal walls too.
    const int n = 3;
    Array1d<wgSwgModeR> te = Modes(A, 1, n), tm = Modes(A, 2, n);
    Matrix<double> T(n, n), M2(n, n), M1T(n, n);
    Calc1DOverlapMatrix(&T, &M2, &M1T, nullptr, nullptr, A, A, &te, &tm, &te, &tm, n, n, kK0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const struct {
        const char* name;
        const Matrix<double>& m;
    } rows[] = {{"TE", T}, {"TM, 1/eps weighted", M2}, {"TM, transposed", M1T}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) EXPECT_NEAR(row.m[i][j], i == j ? 1.0 : 0.0, 1e-10) << i << "," << j;
    }
}

TEST_F(SlabOverlap, SlabOneWeightingIsTheTransposeOfTheSwappedCall)
{
    // Two stacks of one height: 2 / 0.22 / 2 and 1.96 / 0.30 / 1.96.
    wgSlabWG A, C, A2, C2;
    Slab(A, 0.22);
    Slab(C, 0.30, 1.96);
    Slab(A2, 0.22);
    Slab(C2, 0.30, 1.96);
    int pA = 0, pC = 0;
    A2.wgMatchslabs(C2, pA, pC, 0.0);
    // Calc1DOverlapMatrix takes no layer offsets, unlike the pair overlap, so both stacks need the
    // same layers counted from 1. Before matching, the interfaces lie at 2 and 2.22 in one and at
    // 1.96 and 2.26 in the other.
    ASSERT_EQ(A2.nLayers(), C2.nLayers());
    ASSERT_EQ(pA, 1);
    const int n = 2;
    Array1d<wgSwgModeR> ta = Modes(A, 2, n), tc = Modes(C, 2, n), ea = Modes(A, 1, n), ec = Modes(C, 1, n);
    for (int i = 1; i <= n; ++i) {
        swg::CarryToSplitSlab(ta[i], A, A2);
        swg::CarryToSplitSlab(ea[i], A, A2);
        swg::CarryToSplitSlab(tc[i], C, C2);
        swg::CarryToSplitSlab(ec[i], C, C2);
    }
    Matrix<double> ac1T(n, n), ca2(n, n), ac2(n, n), te(n, n);
    Calc1DOverlapMatrix(&te, &ac2, &ac1T, nullptr, nullptr, A2, C2, &ea, &ta, &ec, &tc, n, n, kK0);
    // With the slabs swapped, A2 is the second one and gives the weighting, and rows count the
    // modes of C. That is the layout of ac1T, so the two compare without transposing. The TE lists
    // may be null because no TE matrix is asked for.
    Calc1DOverlapMatrix(nullptr, &ca2, nullptr, nullptr, nullptr, C2, A2, nullptr, &tc, nullptr, &ta, n, n, kK0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            // The second check binds only for i == j; the 1.0 added elsewhere lets off-diagonal
            // pairs pass, whose overlaps may be small under either weighting.
            EXPECT_NEAR(ca2[j][i], ac1T[j][i], 1e-14);
            // The weightings differ where the two stacks' layers differ.
            EXPECT_GT(std::fabs(ac2[i][j] - ac1T[j][i]) + (i == j ? 0.0 : 1.0), 1e-6);
        }
    // Different guides, nearly the same fundamental.
    EXPECT_GT(std::fabs(te[1][1]), 0.95);
    EXPECT_LT(std::fabs(te[1][1]), 1.0);
}

TEST_F(SlabOverlap, ZeroBetaInACouplingFailsBeforeAnythingIsWritten)
{
    wgSlabWG A;
    Slab(A, 0.22);
    Array1d<wgSwgModeR> te = Modes(A, 1, 1), tm = Modes(A, 2, 1);
    // The limit lies at beta^2 = 1e-10 k0^2: 0.9e-10 must fail and 1.1e-10 must pass.
    te[1].slabEval.bsq = 0.9e-10 * kK0 * kK0;
    Matrix<double> T(1, 1), C(1, 1);
    // 7.0 marks the elements as untouched. T is marked again after the first call, which is
    // allowed to write it.
    T(1, 1) = C(1, 1) = 7.0;
    // Overlaps alone never fail on beta.
    Calc1DOverlapMatrix(&T, nullptr, nullptr, nullptr, nullptr, A, A, &te, &tm, &te, &tm, 1, 1, kK0);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    T(1, 1) = 7.0;
    Calc1DOverlapMatrix(&T, nullptr, nullptr, &C, nullptr, A, A, &te, &tm, &te, &tm, 1, 1, kK0);
    const std::string got = zrerr().chars(true);
    ReportZeroBetaOverlap();
    EXPECT_EQ(got, std::string(zrerr().chars(true)));
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(got.rfind("Overlap matrix calculation failed - beta of a 1d mode was zero", 0), 0u);
    EXPECT_EQ(T(1, 1), 7.0);
    EXPECT_EQ(C(1, 1), 7.0);
    // A beta^2 just above the limit passes.
    te[1].slabEval.bsq = 1.1e-10 * kK0 * kK0;
    Calc1DOverlapMatrix(nullptr, nullptr, nullptr, &C, nullptr, A, A, &te, &tm, &te, &tm, 1, 1, kK0);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
}

TEST_F(SlabOverlap, DominantLayerAndSplitPieces)
{
    wgSlabWG A;
    Slab(A, 0.22);
    Array1d<wgSwgModeR> te = Modes(A, 1, 1);
    EXPECT_DOUBLE_EQ(swg::DominantLayerValue(te[1]), 2.3001);  // the core
    // Two boundaries make one layer. The whole part of the value follows the layer, 2 for the core
    // above and 1 here, and a mode without boundaries gives 0.
    wgSwgModeR one;
    one.boundaryField.alloc(2);
    one.boundaryDeriv.alloc(2);
    EXPECT_DOUBLE_EQ(swg::DominantLayerValue(one), 1.3001);
    EXPECT_DOUBLE_EQ(swg::DominantLayerValue(wgSwgModeR()), 0.0);
    // The field carried onto a split copy is the same field.
    wgSlabWG A2, B2;
    Slab(A2, 0.22);
    Slab(B2, 0.30);
    int pA = 0, pB = 0;
    A2.wgMatchslabs(B2, pA, pB, 0.37);
    // A copy is carried, so te[1] stays on the layers of A for comparison.
    wgSwgModeR m = te[1];
    ASSERT_TRUE(swg::CarryToSplitSlab(m, A, A2));
    // Here y counts from the bottom wall, not the centre: the core runs from 2.0 to 2.22, so the
    // points cover both claddings, the lower interface and the core.
    for (double y : {0.3, 2.0, 2.05, 2.2, 3.9}) {
        double v0 = 0, d0 = 0, v1 = 0, d1 = 0;
        swg::GetField(te[1], A, y, v0, d0);
        swg::GetField(m, A2, y, v1, d1);
        EXPECT_NEAR(v1, v0, 1e-12) << y;
        EXPECT_NEAR(d1, d0, 1e-10 * std::max(1.0, std::fabs(d0))) << y;
    }
}

}  // namespace
