// Effective-index modes as fields: their overlaps (orthonormal within one
// guide, the joint identities of the special-complete matrices, the
// symmetry of a lateral offset), their 2-D profile against the plane-wave
// relations and unit power, mode equality through the overlap, and the
// method's known bias on a silicon rib against film mode matching.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tessolan/eim/eimengine.h"
#include "tessolan/eim/eimparms.h"
#include "tessolan/eim/eimtest_guides.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/shell/tsengines.h"
#include "zrcore/base/zrerror.h"

namespace {

// kK0 is the free-space wave number, so sqrt(beta^2) / kK0 is an effective index. kZ0 is the
// impedance of free space, which turns the ratio hy / ex into an index.
const double kLambda = 1.55, kK0 = 2 * M_PI / kLambda, kZ0 = 376.7303134629946;

using eimtest::Guide;
using eimtest::Lay;
using eimtest::Slice;
const std::vector<Lay>& kSOI = eimtest::kSoiCore;
zrRefPtr<RWGuide> OneSlice(double W) { return Guide({{W, kSOI}}); }
// A symmetric rib: thin-slab sides, the full core in the middle.
zrRefPtr<RWGuide> Rib()
{
    // The widths add up to 4.5, which puts the mirror plane at x = 2.0 + 0.25 = 2.25; the symmetry
    // test below relies on it.
    return Guide({{2.0, eimtest::kSoiSide}, {0.5, kSOI}, {2.0, eimtest::kSoiSide}});
}

wgSolverParms Parms(const char* text = "")
{
    wgSolverParms p;
    p.solvid = 6;
    p.lambda = kLambda;
    p.buff = text;
    return p;
}

// Shared by the effective-index and the film mode matching searches. Whoever starts a search has
// to clear it first, or the modes of the previous one stay at the front.
std::vector<wgEval>& Found()
{
    static std::vector<wgEval> m;
    return m;
}
bool Sink(const wgEval& m, int, wgBasisSetContext*)
{
    Found().push_back(m);
    return true;
}

// Modes down to beta^2 = lowB2 (or the top maxN), families by TE fraction.
std::vector<wgEval> Solve(wgEffIdxEngineR& e, int maxN, double lowB2, int minTE = 0, int maxTE = 100)
{
    // The result is returned by value, so callers keep their modes when the next search clears the
    // list.
    Found().clear();
    wgZidodParms z;
    z.maxnmodes = maxN;
    z.mintefrac = minTE;
    z.maxtefrac = maxTE;
    // -1e50 stands for no lower limit and leaves the range untouched. The search then needs maxN >
    // 0, since the engine refuses one with neither a count nor a limit; maxN = 0 goes with a real
    // lowB2, such as 20.0.
    if (lowB2 > -1e49) z.SetEvRange(1e50, wgEvalFromBeta2(lowB2, kLambda));
    e.SetCalcParms(Parms(), nullptr);
    e.FindModes(z, nullptr, Sink, nullptr);
    return Found();
}

// Picks are 0-based and may repeat, while the returned list is 1-based; an empty pick takes every
// mode. The entries point into the caller's vector, which must outlive the list and must not be
// resized while it is in use.
Array1d<wgEval*> List(std::vector<wgEval>& modes, std::vector<int> pick = {})
{
    if (pick.empty())
        for (size_t i = 0; i < modes.size(); ++i) pick.push_back(int(i));
    Array1d<wgEval*> l(1, int(pick.size()));
    for (size_t i = 0; i < pick.size(); ++i) l[int(i) + 1] = &modes[size_t(pick[i])];
    return l;
}

class EimOverlap : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        tsRegisterCalcEngines(nullptr);
    }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(EimOverlap, ModesOfOneGuideAreOrthonormal)
{
    zrRefPtr<RWGuide> g = OneSlice(0.5);
    wgEffIdxEngineR e(g.get());
    // No mode count, only the floor beta^2 = 20, so that the list reaches deep enough to hold a
    // second vertical order.
    std::vector<wgEval> modes = Solve(e, 0, 20.0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(modes.size(), 4u);
    Array1d<wgEval*> l = List(modes);
    Matrix<cx> A, B;
    Calc1DOverlapsEIX(l, l, e, e, A, B, 0, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    bool twoOrders = false;
    for (size_t j = 0; j < modes.size(); ++j) {
        SCOPED_TRACE(j);
        const int fj = modes[j].engineIntsA[2];
        EXPECT_NEAR(std::abs(A(int(j) + 1, int(j) + 1)), 1, 1e-6);
        EXPECT_NEAR(std::abs(B(int(j) + 1, int(j) + 1)), 1, 1e-6);
        // The magnitudes above would also pass for A = B = 1; a negative product, as from 1 and
        // -1, pins the relative sign.
        EXPECT_LT((A(int(j) + 1, int(j) + 1) * B(int(j) + 1, int(j) + 1)).real(), 0);  // opposite signs
        for (size_t k = 0; k < modes.size(); ++k) {
            // Orthogonality is asked only within a family (entry 2 of the record); overlaps
            // between quasi-TE and quasi-TM modes are left unchecked.
            if (k == j || modes[k].engineIntsA[2] != fj) continue;
            if (modes[k].engineIntsA[1] != modes[j].engineIntsA[1]) twoOrders = true;
            EXPECT_LT(std::abs(A(int(j) + 1, int(k) + 1)), 1e-9) << k;
            EXPECT_LT(std::abs(B(int(j) + 1, int(k) + 1)), 1e-9) << k;
        }
    }
    // Without two vertical orders in one family, the loops above would test lateral orthogonality
    // alone and still pass.
    EXPECT_TRUE(twoOrders) << "the list must hold two vertical orders of one family";
}

TEST_F(EimOverlap, SpecialCompleteMatricesAndTheirRefusals)
{
    zrRefPtr<RWGuide> g = OneSlice(0.5);
    wgEffIdxEngineR e(g.get());
    std::vector<wgEval> modes = Solve(e, 0, 20.0);
    ASSERT_GE(modes.size(), 4u);
    // Lists of different length, 3 and 5, make a swapped row and column index show up. The fourth
    // mode stands twice in l2, so repeated entries are covered too.
    Array1d<wgEval*> l1 = List(modes, {0, 1, 2}), l2 = List(modes, {0, 1, 2, 3, 3});
    Matrix<cx> A, B;
    Calc1DOverlapsEIX(l1, l2, e, e, A, B, 0, 0);
    Matrix<cx> M[6];
    // The tilts sit exactly on the limit: 1e-6 and -1e-6 are accepted here, while 1.1e-6 either
    // way is refused further down.
    ASSERT_TRUE(e.CalcOverlaps(nullptr, l1, l2, M[0], M[1], M[2], M[3], M[4], M[5], 1e-6, -1e-6, 0, 0))
        << zrerr().chars();
    ASSERT_EQ(M[0].get_rows(), 5);
    ASSERT_EQ(M[0].get_cols(), 3);
    ASSERT_EQ(M[4].get_rows(), 3);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 3; ++j) {
            // All relations are exact because the matrices come from one pair of overlaps. A and B
            // are 3 x 5, M[0] to M[3] are 5 x 3 and thus use transposed indices, without
            // conjugation, and M[4] and M[5] keep the shape of A and B.
            EXPECT_EQ(M[2](i, j), M[0](i, j));
            EXPECT_EQ(M[3](i, j), -M[1](i, j));
            EXPECT_EQ(M[4](j, i), -A(j, i));
            EXPECT_EQ(M[5](j, i), -B(j, i));
            EXPECT_EQ(M[0](i, j), -B(j, i));
        }
    // n1 = 3, n2 = 5 is five 3 x 1 calls.
    for (int k = 1; k <= 5; ++k) {
        // Column k of the joint result must not depend on which other modes are in the list, so
        // each one is computed again alone.
        Array1d<wgEval*> one(1, 1);
        one[1] = l2[k];
        Matrix<cx> a, b;
        Calc1DOverlapsEIX(l1, one, e, e, a, b, 0, 0);
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(std::abs(a(j, 1) - A(j, k)), 0, 1e-14) << j << "," << k;
            EXPECT_NEAR(std::abs(b(j, 1) - B(j, k)), 0, 1e-14) << j << "," << k;
        }
    }
    const struct {
        const char* name;
        double h, v;
        const char* message;
    } rows[] = {
        {"tilt 1.1e-6 across", 1.1e-6, 0, "Eff-Index Solver: Special-Complete overlaps cant do tilted joints\n"},
        {"tilt -1.1e-6 up", 0, -1.1e-6, "Eff-Index Solver: Special-Complete overlaps cant do tilted joints\n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        EXPECT_FALSE(e.CalcOverlaps(nullptr, l1, l2, M[0], M[1], M[2], M[3], M[4], M[5], row.h, row.v, 0, 0));
        EXPECT_STREQ(zrerr().chars(), row.message);
    }
    zrerr().reset();
    // An engine of the base class in place of the second guide's engine. The tilts are zero here,
    // so the engine's type is the only ground for refusal.
    wgCalcEngine plain(nullptr);
    EXPECT_FALSE(e.CalcOverlaps(&plain, l1, l2, M[0], M[1], M[2], M[3], M[4], M[5], 0, 0, 0, 0));
    EXPECT_EQ(int(zrerr()), 507);
}

TEST_F(EimOverlap, LateralOffsetLowersTheOverlapAlikeEitherWay)
{
    zrRefPtr<RWGuide> g1 = Rib(), g2 = Rib();
    // Two separate guides of equal geometry, each with its own engine: at zero offset the overlap
    // must be 1 as if the mode met itself.
    wgEffIdxEngineR e1(g1.get()), e2(g2.get());
    std::vector<wgEval> m1 = Solve(e1, 1, -1e50, 50, 100), m2 = Solve(e2, 1, -1e50, 50, 100);
    ASSERT_EQ(m1.size(), 1u);
    ASSERT_EQ(m2.size(), 1u);
    Array1d<wgEval*> l1 = List(m1), l2 = List(m2);
    // Above any overlap of normalised modes, so the first offset passes the falling check and sets
    // the real starting value.
    double prev = 2;
    for (double d : {0.0, 0.1, 0.3}) {
        Matrix<cx> A, B, A2, B2;
        Calc1DOverlapsEIX(l1, l2, e1, e2, A, B, d, 0);
        Calc1DOverlapsEIX(l1, l2, e1, e2, A2, B2, -d, 0);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // Magnitudes are compared, which leaves the sign of the overlap open.
        EXPECT_NEAR(std::abs(A(1, 1)), std::abs(A2(1, 1)), 1e-12) << d;
        EXPECT_LT(std::abs(A(1, 1)), prev) << d;
        if (d == 0) {
            EXPECT_NEAR(std::abs(A(1, 1)), 1, 1e-6);
        }
        prev = std::abs(A(1, 1));
    }
}

TEST_F(EimOverlap, ProfileFollowsThePlaneWaveRelationsAndCarriesUnitPower)
{
    // The full width and height of the guide; the power integral below is complete only if the
    // line runs from floor to ceiling.
    const double W = 4.0, H = 4.22;
    zrRefPtr<RWGuide> g = OneSlice(W);
    wgEffIdxEngineR e(g.get());
    std::vector<wgEval> modes = Solve(e, 1, -1e50, 50, 100);
    ASSERT_EQ(modes.size(), 1u);
    const wgEval& m = modes[0];
    // Fields need this order: the mode's own solver parameters, then the mode itself, then
    // UpdateEngine, and only then AmplitudeLine or getNormFact.
    e.SetCalcParms(m.solverParms, nullptr);
    e.SetFromEval(m, 2);
    e.UpdateEngine();
    const double neff = std::sqrt(m.rawReal()) / kK0;
    // Must be even, because the power is summed by Simpson's rule over the n + 1 points 0 to n.
    const int n = 4000;
    std::vector<double> ex0;
    for (double x : {0.5, 2.0, 3.5}) {
        wgFieldLineDataR line;
        line.Alloc(n);
        e.AmplitudeLine(x, 0, H, n, line, wgFC_ALL);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // Components 2 and 5 lie along the guide and are a quarter period out of phase with the
        // transverse ones, hence the imaginary flag; component 0, Ex, is real.
        EXPECT_TRUE(line.imag[2]);
        EXPECT_TRUE(line.imag[5]);
        EXPECT_FALSE(line.imag[0]);
        double P = 0;
        for (int k = 0; k <= n; ++k) {
            const double ex = line.comp[0][k], hy = line.comp[4][k];
            // Near a zero of the field the ratio would be rounding noise, so those points are
            // skipped.
            if (std::fabs(ex) > 1e-6) {
                EXPECT_NEAR(hy / ex * kZ0, neff, 1e-10 * neff) << k;
            }
            // The line at x = 0.5 is the reference for the others, so 0.5 has to stay first in the
            // list; otherwise ex0 would be read while empty.
            if (x == 0.5) {
                ex0.push_back(ex);
            } else {
                EXPECT_NEAR(ex, ex0[size_t(k)], 1e-12);  // p = 0: uniform across
            }
            // Simpson weights 1, 4, 2, 4, ..., 4, 1; the step H / n and the factor 1/3 follow
            // after the loop.
            P += (k == 0 || k == n ? 1 : (k % 2 ? 4 : 2)) * ex * hy;
        }
        // The lateral order is 0, so the field does not vary with x and the area integral is the
        // line integral times W.
        P *= H / n / 3 * W;
        cx f;
        ASSERT_TRUE(e.getNormFact(f));
        // std::norm is the squared magnitude, so the raw profile carries the power |f|^2 and
        // dividing by it leaves 1.
        EXPECT_NEAR(P / std::norm(f), 1, 1e-6) << x;
    }
    const struct {
        const char* name;
        double x;
        int nseg;
        const char* message;
    } rows[] = {{"no segments", 1.0, 0, "nyseg not set while building 2d mode profile\n"},
                {"beyond the right wall", W + 0.01, 10, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgFieldLineDataR line;
        line.Alloc(10);
        // A planted value: the zeros expected beyond the wall then prove that the line was
        // cleared, not merely left as allocated. Such a position is no error, so the message stays
        // empty.
        line.comp[0][3] = 5;
        e.AmplitudeLine(row.x, 0, H, row.nseg, line, wgFC_ALL);
        EXPECT_STREQ(zrerr().chars(), row.message);
        if (row.nseg > 0) {
            for (int c = 0; c < 6; ++c)
                for (int k = 0; k <= 10; ++k) EXPECT_EQ(line.comp[c][k], 0);
        }
    }
}

TEST_F(EimOverlap, SymmetricRibHasASymmetricFundamental)
{
    zrRefPtr<RWGuide> g = Rib();
    wgEffIdxEngineR e(g.get());
    std::vector<wgEval> modes = Solve(e, 1, -1e50, 50, 100);
    ASSERT_EQ(modes.size(), 1u);
    e.SetCalcParms(modes[0].solverParms, nullptr);
    e.SetFromEval(modes[0], 2);
    e.UpdateEngine();
    const double c = 2.25;
    // 0.1 falls inside the ridge, whose half width is 0.25; 0.6 and 1.5 fall in the side slices,
    // for example x = 2.85 against 1.65.
    for (double d : {0.1, 0.6, 1.5}) {
        wgFieldLineDataR a, b;
        a.Alloc(20);
        b.Alloc(20);
        e.AmplitudeLine(c + d, 0, 4.22, 20, a, wgFC_EX);
        e.AmplitudeLine(c - d, 0, 4.22, 20, b, wgFC_EX);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // Signed values are compared, so an odd mode would fail. The tolerance scales with the
        // field halfway up the line, point 10 of 20.
        for (int k = 0; k <= 20; ++k) EXPECT_NEAR(a.comp[0][k], b.comp[0][k], 1e-9 * std::fabs(b.comp[0][10])) << d;
    }
}

TEST_F(EimOverlap, EqualityRestsOnTheOverlap)
{
    zrRefPtr<RWGuide> g = OneSlice(4.0);
    wgEffIdxEngineR e(g.get());
    std::vector<wgEval> modes = Solve(e, 2, -1e50, 50, 100);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(e.AreEqual(modes[0], modes[0]), 1);
    EXPECT_EQ(e.AreEqual(modes[0], modes[1]), 0);
    // The second lateral order moved onto the first one's eigenvalue: the
    // eigenvalues agree, the fields are orthogonal.
    wgEval twin = modes[1];
    // Shifted by 1e-7 so that the eigenvalues are close without being identical, the case in which
    // only the fields can decide.
    twin.SetRawEval(modes[0].rawReal() + 1e-7, twin.solverParms);
    EXPECT_EQ(e.AreEqual(modes[0], twin), 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
}

// The silicon rib of the examples (0.5 um ridge, 0.22 um silicon on a 0.09
// um slab, oxide below and above, metal box): the method overestimates the
// quasi-TE index of such a rib by a few tenths of a percent to a few
// percent, never underestimates it; where the vertical field is uniform
// both methods are exact and agree.
TEST_F(EimOverlap, SiliconRibAgainstFilmModeMatching)
{
    const double l2 = kLambda * kLambda;
    // The oxide index follows from the wavelength in micrometres: l2 = 2.4025 gives 1 + 1.0996 *
    // 1.00384 = 2.1038, so ox is about 1.4505.
    const double si = 3.4757, ox = std::sqrt(1 + 1.0996 * l2 / (l2 - 0.0092));
    // Both stacks are 3.22 high; the 0.13 of silicon missing at the sides is made up by oxide,
    // 1.13 instead of 1.0.
    const std::vector<Lay> side = {{2.0, ox}, {0.09, si}, {1.13, ox}}, ridge = {{2.0, ox}, {0.22, si}, {1.0, ox}};
    zrRefPtr<RWGuide> rib = Guide({{2.0, side}, {0.5, ridge}, {2.0, side}});
    wgEffIdxEngineR eim(rib.get());
    std::vector<wgEval> te = Solve(eim, 1, -1e50, 50, 100);
    ASSERT_EQ(te.size(), 1u);
    const double nEim = std::sqrt(te[0].rawReal()) / kK0;

    rFMMEngine fmm(rib.get());
    wgSolverParms p;
    p.lambda = kLambda;
    p.solvid = kFMMSolverIdReal | 0x40;
    p.buff = "V2 30 0 1";
    fmm.SetCalcParms(p, nullptr);
    // No TE fraction limits here, unlike in the effective-index search: the comparison takes the
    // topmost mode the vectorial solver finds.
    wgZidodParms z;
    z.maxnmodes = 1;
    // This search bypasses Solve, so the list has to be cleared by hand; te is a copy and stays
    // valid.
    Found().clear();
    fmm.FindModes(z, nullptr, Sink, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(Found().size(), 1u);
    const double nFmm = std::sqrt(Found()[0].rawReal()) / kK0;
    std::printf("silicon rib quasi-TE n_eff: effective index %.8f, film mode matching %.8f\n", nEim, nFmm);
    EXPECT_GT(nEim, nFmm);
    // A relative bound: for an index of 2.5 it would allow an excess of 0.075.
    EXPECT_LT(nEim - nFmm, 0.03 * nFmm);

    // Three homogeneous slices: the quasi-TM fundamental is exact in both.
    zrRefPtr<RWGuide> c = Guide({{2.0, {{1.0, 1.45}}}, {0.4, {{1.0, 3.5}}}, {2.0, {{1.0, 1.45}}}});
    wgEffIdxEngineR eimC(c.get());
    std::vector<wgEval> tm = Solve(eimC, 1, -1e50, 0, 50);
    ASSERT_EQ(tm.size(), 1u);
    rFMMEngine fmmC(c.get());
    // With one homogeneous layer per slice the vertical field is uniform, so 4 slab modes are
    // enough where the rib was given 30.
    p.buff = "V2 4 0 1";
    fmmC.SetCalcParms(p, nullptr);
    Found().clear();
    fmmC.FindModes(z, nullptr, Sink, nullptr);
    ASSERT_GE(Found().size(), 1u);
    // The wave number kK0 would cancel in the ratio, so the roots of beta^2 are compared directly.
    EXPECT_NEAR(std::sqrt(tm[0].rawReal()) / std::sqrt(Found()[0].rawReal()), 1, 1e-8);
}

}  // namespace
