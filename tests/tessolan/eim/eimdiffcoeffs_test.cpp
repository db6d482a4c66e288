// Derivative coupling coefficients of effective-index modes: symmetry,
// no coupling across vertical orders, linearity in the slice weights, and
// the refusals (vertical wave numbers that differ, short weights, records
// of another engine).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "tessolan/eim/eimdiffcoeffs.h"
#include "tessolan/eim/eimengine.h"
#include "tessolan/eim/eimparms.h"
#include "tessolan/eim/eimtest_guides.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/shell/tsengines.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;
// Micrometres, like the layer and slice sizes below, so wave numbers come out per micrometre.
const double kLambda = 1.55;

using eimtest::Guide;
using eimtest::Lay;

// A rib with a thick core: two vertical orders guide, each with several
// lateral orders.
zrRefPtr<RWGuide> ThickRib()
{
    // Both stacks add up to the same height, 1.5 + 0.5 + 1.8 = 1.5 + 1.2 + 1.1 = 3.8, so the three
    // slices share one floor and one ceiling. Keep the sums equal when changing a thickness.
    const std::vector<Lay> side = {{1.5, 1.444}, {0.5, 3.476}, {1.8, 1.444}};
    const std::vector<Lay> core = {{1.5, 1.444}, {1.2, 3.476}, {1.1, 1.444}};
    return Guide({{2.0, side}, {0.8, core}, {2.0, side}});
}

// The sink handed to FindModes is a plain function, so the modes it receives gather in this one
// static list.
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

// Returns the modes in a 1-based array of its own, so a second Solve, which empties the shared
// list, leaves earlier results alone. Errors stay in zrerr for the caller to check.
Array1d<wgEval> Solve(wgEffIdxEngineR& e, int maxN, int minTE, int maxTE)
{
    Found().clear();
    wgZidodParms z;
    z.maxnmodes = maxN;
    z.mintefrac = minTE;
    z.maxtefrac = maxTE;
    wgSolverParms p;
    p.solvid = 6;
    p.lambda = kLambda;
    e.SetCalcParms(p, nullptr);
    e.FindModes(z, nullptr, Sink, nullptr);
    Array1d<wgEval> out(1, int(Found().size()));
    for (size_t i = 0; i < Found().size(); ++i) out[int(i) + 1] = Found()[i];
    return out;
}

// One weight per slice, moved to 1-based indices: {0.4, -1.0, 0.7} puts -1.0 on slice 2, the core.
// The length is kept as given, which lets a test pass too few.
Vector<double> Weights(std::vector<double> w)
{
    Vector<double> v(int(w.size()));
    for (size_t i = 0; i < w.size(); ++i) v[int(i) + 1] = w[i];
    return v;
}

class EimDiffCoeffs : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        tsRegisterCalcEngines(nullptr);
        guide = ThickRib();
        engine.reset(new wgEffIdxEngineR(guide.get()));
        // The TE fraction range 50 to 100 keeps a single family, so any two modes of equal
        // vertical order also share their vertical wave number.
        te = Solve(*engine, 12, 50, 100);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_GE(te.get_dim(), 4);
    }
    void TearDown() override { zrerr().reset(); }
    // The span of vertical orders, not a count of distinct ones: orders 1, 1, 2 give 2 - 1 + 1 =
    // 2. It needs a non-empty list, which SetUp asserts.
    int Orders() const
    {
        int lo = 1 << 30, hi = 0;
        for (int i = 1; i <= te.get_dim(); ++i) {
            lo = std::min(lo, te[i].engineIntsA[1]);
            hi = std::max(hi, te[i].engineIntsA[1]);
        }
        return hi - lo + 1;
    }
    // Declared ahead of the engine because members are destroyed in reverse order, so the engine
    // goes before the guide it was built on.
    zrRefPtr<RWGuide> guide;
    std::unique_ptr<wgEffIdxEngineR> engine;
    Array1d<wgEval> te;
};

}  // namespace

TEST_F(EimDiffCoeffs, SymmetricAndZeroAcrossVerticalOrders)
{
    ASSERT_GE(Orders(), 2) << "the guide must hold two vertical orders";
    Array2d<cx> A, B;
    // The outer weights differ, 0.4 against 0.7, which breaks the guide's mirror symmetry; equal
    // ones would let even and odd lateral orders cancel.
    Calc1DDiffCoeffs(A, B, te, *engine, Weights({0.4, -1.0, 0.7}));
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const int n = te.get_dim();
    ASSERT_EQ(A.get_ubd1(), n);
    for (int i = 1; i <= n; ++i) {
        EXPECT_GT(std::abs(A[i][i]), 0.0) << i;
        for (int j = 1; j <= n; ++j) {
            SCOPED_TRACE(::testing::Message() << i << "," << j);
            // Compared without tolerance: both triangles must hold the very same number.
            EXPECT_EQ(A[i][j], A[j][i]);
            EXPECT_EQ(B[i][j], B[j][i]);
            if (te[i].engineIntsA[1] != te[j].engineIntsA[1]) {
                EXPECT_EQ(A[i][j], cx(0));
                EXPECT_EQ(B[i][j], cx(0));
            }
        }
    }
    // The same pairs in the opposite order give the same coefficients.
    Array1d<wgEval> rev(1, n);
    // With n = 4, rev[1] is te[4] and rev[2] is te[3], so Ar[1][2] must match A[4][3].
    for (int i = 1; i <= n; ++i) rev[i] = te[n + 1 - i];
    Array2d<cx> Ar, Br;
    Calc1DDiffCoeffs(Ar, Br, rev, *engine, Weights({0.4, -1.0, 0.7}));
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            EXPECT_NEAR(std::abs(Ar[i][j] - A[n + 1 - i][n + 1 - j]), 0.0, 1e-12 * (1 + std::abs(A[i][j])));
            EXPECT_NEAR(std::abs(Br[i][j] - B[n + 1 - i][n + 1 - j]), 0.0, 1e-12 * (1 + std::abs(B[i][j])));
        }
}

TEST_F(EimDiffCoeffs, LinearInTheWeights)
{
    Array2d<cx> A1, B1, A2, B2, As, Bs;
    Calc1DDiffCoeffs(A1, B1, te, *engine, Weights({1.0, 0.0, -2.0}));
    Calc1DDiffCoeffs(A2, B2, te, *engine, Weights({0.5, 3.0, 1.0}));
    // The first weights minus half the second: 0.75, -1.5, -2.5. The matrices must combine with
    // the same factors.
    Calc1DDiffCoeffs(As, Bs, te, *engine, Weights({1.0 - 0.5 * 0.5, -0.5 * 3.0, -2.0 - 0.5 * 1.0}));
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const int n = te.get_dim();
    // The largest entry sets the scale for the tolerances, so entries that cancel to nearly zero
    // are not held to their own tiny size. It must be positive, or matrices of zeros would pass.
    double sizeA = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) sizeA = std::max(sizeA, std::abs(A1[i][j]) + std::abs(A2[i][j]));
    ASSERT_GT(sizeA, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            SCOPED_TRACE(::testing::Message() << i << "," << j);
            EXPECT_NEAR(std::abs(As[i][j] - (A1[i][j] - 0.5 * A2[i][j])), 0.0, 1e-10 * sizeA);
            EXPECT_NEAR(std::abs(Bs[i][j] - (B1[i][j] - 0.5 * B2[i][j])), 0.0, 1e-10 * sizeA);
        }
    // Zero weights: nothing changes, nothing couples.
    Array2d<cx> A0, B0;
    Calc1DDiffCoeffs(A0, B0, te, *engine, Weights({0.0, 0.0, 0.0}));
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) EXPECT_EQ(std::abs(A0[i][j]) + std::abs(B0[i][j]), 0.0);
}

TEST_F(EimDiffCoeffs, Refusals)
{
    struct Row {
        const char* name;
        int weights;
        bool spoilRecord;
    };
    const Row rows[] = {{"too few weights", 2, false}, {"a mode without the engine's records", 3, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        Array1d<wgEval> list = te;
        // Leaves the second mode's record with index 1 alone, so the family in entry 2 is gone.
        if (row.spoilRecord) list[2].engineIntsA.alloc(1, 1);
        Array2d<cx> A, B;
        Calc1DDiffCoeffs(A, B, list, *engine, Weights(std::vector<double>(size_t(row.weights), 1.0)));
        EXPECT_EQ(zrerr(), 507);
        // A refusal at the entry checks still sizes the result to the mode count, and the zero
        // diagonal shows that no pair was worked out.
        ASSERT_EQ(A.get_ubd1(), te.get_dim());
        for (int i = 1; i <= te.get_dim(); ++i) EXPECT_EQ(A[i][i], cx(0));
    }
    zrerr().reset();
    Array2d<cx> A, B;
    Calc1DDiffCoeffs(A, B, Array1d<wgEval>(), *engine, Weights({1.0, 1.0, 1.0}));
    EXPECT_EQ(zrerr(), 0);
    // An empty list is no error; an unallocated result and one without rows both pass.
    EXPECT_FALSE(A.alloced() && A.get_ubd1() > 0);
}

// Two modes of one vertical order but of different families have different
// vertical wave numbers: the pair is written, then refused.
TEST_F(EimDiffCoeffs, DifferentVerticalWaveNumbersAreRefusedAfterThePair)
{
    Array1d<wgEval> tm = Solve(*engine, 8, 0, 50);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    // Indices start at 1, so 0 means no match yet; setting a ends both loops at the first pair of
    // equal vertical order.
    int a = 0, b = 0;
    for (int i = 1; i <= te.get_dim() && !a; ++i)
        for (int j = 1; j <= tm.get_dim() && !a; ++j)
            if (te[i].engineIntsA[1] == tm[j].engineIntsA[1]) {
                a = i;
                b = j;
            }
    ASSERT_GT(a, 0);
    Array1d<wgEval> pair(1, 2);
    pair[1] = te[a];
    pair[2] = tm[b];
    Array2d<cx> A, B;
    Calc1DDiffCoeffs(A, B, pair, *engine, Weights({1.0, 1.0, 1.0}));
    // The error does not wipe what was already written, so non-zero entries are no sign of
    // success: a caller has to look at zrerr.
    EXPECT_EQ(zrerr(), 507);
    EXPECT_NE(A[1][1], cx(0));  // the diagonal pair came first and stands
    EXPECT_EQ(A[1][2], A[2][1]);
    EXPECT_NE(A[1][2], cx(0));
}
