// Periodic composition by squaring, checked against the plain chain of
// cascades it replaces, with the cache contents and the number of
// cascades it saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tessolan/propagation/svcompose.h"
#include "zrcore/base/zrerror.h"

namespace {

using Cx = std::complex<double>;
using CMatrix = Matrix<Cx>;

// The error state is shared by the whole program and the composition functions do nothing while an
// error is pending. It is therefore cleared on both sides of every test: some tests end with an
// error still set, which would stop the next one from composing anything.
class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

// Real and imaginary parts lie within plus or minus scale. The compiler may choose the order of
// the two draws, so one seed need not give the same matrix everywhere; compare with a reference
// built from the same records, not with stored numbers.
CMatrix Random(int rows, int cols, std::mt19937& rng, double scale)
{
    std::uniform_real_distribution<double> u(-1, 1);
    CMatrix m(rows, cols);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) m(i, j) = scale * Cx(u(rng), u(rng));
    return m;
}

// A square record close to plain transmission. The two directions get different factors (moduli
// about 0.85 and 0.81) and separate random coupling, so mixing up lr and rl changes the result.
// SetIdentity has to come first, since its unit diagonals are what the factors scale.
wgTRmatrix RandomRecord(int n, std::mt19937& rng)
{
    wgTRmatrix s;
    s.SetIdentity(n, n);
    s.lr = s.lr * Cx(0.8, 0.3) + Random(n, n, rng, 0.15);
    s.rl = s.rl * Cx(0.7, -0.4) + Random(n, n, rng, 0.15);
    s.ll = Random(n, n, rng, 0.2);
    s.rr = Random(n, n, rng, 0.2);
    return s;
}

// Largest entry difference divided by the largest entry of b, so b is the reference: a difference
// of 0.001 against a largest entry of 2 gives 0.0005.
double RelDiff(const CMatrix& a, const CMatrix& b)
{
    EXPECT_EQ(a.get_rows(), b.get_rows());
    EXPECT_EQ(a.get_cols(), b.get_cols());
    double d = 0, s = 0;
    for (int i = 1; i <= a.get_rows(); ++i)
        for (int j = 1; j <= a.get_cols(); ++j) {
            d = std::max(d, std::abs(a(i, j) - b(i, j)));
            s = std::max(s, std::abs(b(i, j)));
        }
    // An all-zero reference has no scale, so the absolute difference is returned instead of
    // dividing by zero.
    return s > 0 ? d / s : d;
}

// Each block is measured against its own size before the worst is taken, so an error in small
// reflections is not hidden behind large transmissions.
double RelDiff(const wgTRmatrix& a, const wgTRmatrix& b)
{
    return std::max(std::max(RelDiff(a.lr, b.lr), RelDiff(a.ll, b.ll)),
                    std::max(RelDiff(a.rl, b.rl), RelDiff(a.rr, b.rr)));
}

// n units chained one after the other: cell, joint, cell, joint, ...
wgTRmatrix Chain(const wgTRmatrix& cell, const wgTRmatrix& joint, int n)
{
    // CombineTR writes to a record that is not one of its operands, hence the two that take turns.
    // The chain ends on a joint, so n units hold n joints and cost 2n - 1 cascades: 1 for n = 1,
    // where the loop does not run, and 5 for n = 3.
    wgTRmatrix acc, next;
    CombineTR(acc, cell, joint);
    for (int k = 2; k <= n; ++k) {
        CombineTR(next, acc, cell);
        CombineTR(acc, next, joint);
    }
    return acc;
}

// The counts stay in cache order, so a test can check the order of filling as well as the content.
std::vector<int> Counts(const std::vector<TRmatrixCpt>& cache)
{
    std::vector<int> c;
    for (const auto& e : cache) c.push_back(e.n);
    return c;
}

TEST_F(ComposeTest, SquaringEqualsTheChainAndFillsTheCacheInOrder)
{
    std::mt19937 rng(3);
    const wgTRmatrix cell = RandomRecord(3, rng), joint = RandomRecord(3, rng);
    const struct {
        // For n = 7 one cascade makes the unit, two squarings give 2 and 4, then 3 = 2 + 1 and 7 =
        // 4 + 3 are joined from the low bits up: five cascades, cached as 1, 2, 4, 3, 7. A pure
        // power such as 8 needs the unit and three squarings only.
        int n;
        std::vector<int> cache;
        int64_t combinations;
    } cases[] = {
        {1, {1}, 1}, {2, {1, 2}, 2}, {5, {1, 2, 4, 5}, 4}, {7, {1, 2, 4, 3, 7}, 5}, {8, {1, 2, 4, 8}, 4},
    };
    for (const auto& c : cases) {
        std::vector<TRmatrixCpt> cache;
        wgTRmatrix out;
        // The counter is a running total over all calls, so only differences of it mean anything.
        const int64_t before = ComposePeriodicTRCombinations();
        ComposePeriodicTR(out, cell, joint, c.n, cache);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(ComposePeriodicTRCombinations() - before, c.combinations) << c.n;
        EXPECT_EQ(Counts(cache), c.cache) << c.n;
        // Squaring groups the cascades differently from the chain. The two agree in exact
        // arithmetic but not in the last bits, hence a tolerance here and exact equality for the
        // repeated request below.
        EXPECT_LT(RelDiff(out, Chain(cell, joint, c.n)), 1e-12) << c.n;
        // Every cached count is that many units.
        for (const auto& e : cache) EXPECT_LT(RelDiff(e.tr, Chain(cell, joint, e.n)), 1e-12) << e.n;

        // Asked again: served from the cache, no cascade, same record.
        wgTRmatrix again;
        const int64_t mark = ComposePeriodicTRCombinations();
        ComposePeriodicTR(again, cell, joint, c.n, cache);
        EXPECT_EQ(ComposePeriodicTRCombinations(), mark);
        EXPECT_EQ(RelDiff(again, out), 0.0);
        EXPECT_EQ(Counts(cache), c.cache);
    }
}

TEST_F(ComposeTest, PartialCountsReuseThePowersOfALargerOne)
{
    std::mt19937 rng(11);
    const wgTRmatrix cell = RandomRecord(3, rng), joint = RandomRecord(3, rng);
    std::vector<TRmatrixCpt> cache;
    wgTRmatrix out;
    ComposePeriodicTR(out, cell, joint, 13, cache);  // 1, 2, 4, 8, then 5 = 4 + 1, 13 = 8 + 5
    ASSERT_FALSE(zrerr());
    const int64_t mark = ComposePeriodicTRCombinations();
    ComposePeriodicTR(out, cell, joint, 6, cache);  // 4 + 2: one cascade
    EXPECT_EQ(ComposePeriodicTRCombinations() - mark, 1);
    EXPECT_LT(RelDiff(out, Chain(cell, joint, 6)), 1e-12);
    std::vector<int> counts = Counts(cache);
    // adjacent_find compares neighbours only, so equal counts have to be sorted together first.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(std::adjacent_find(counts.begin(), counts.end()), counts.end());  // counts stay unique
}

// Partial records compose from the cached powers: the same values as the
// composition that caches every count (bit for bit: the same cascades in
// the same order), the chain's to rounding, and only powers of two join
// the cache.
TEST_F(ComposeTest, PartialRecordsFromThePowersAddOnlyPowers)
{
    std::mt19937 rng(12);
    const wgTRmatrix cell = RandomRecord(3, rng), joint = RandomRecord(3, rng);
    std::vector<TRmatrixCpt> powers;
    wgTRmatrix whole, wa, wb;
    // 40 = 32 + 8, so this leaves the powers up to 32 and also 40 itself, which is not a power of
    // two.
    ComposePeriodicTR(whole, cell, joint, 40, powers);  // as a section's evaluation fills it
    ASSERT_FALSE(zrerr());
    for (int n : {1, 2, 3, 5, 7, 13, 22, 37, 39, 40, 64, 100}) {
        SCOPED_TRACE(n);
        // A new cache for each n makes the reference start from the unit and owe nothing to the
        // shared powers.
        std::vector<TRmatrixCpt> every;
        wgTRmatrix reference;
        ComposePeriodicTR(reference, cell, joint, n, every);
        // Only entries added by the call below are checked, because the 40 from the first fill
        // would fail the power test.
        const size_t before = powers.size();
        const wgTRmatrix* got = ComposePeriodicTRFromPowers(cell, joint, n, powers, wa, wb);
        ASSERT_NE(got, nullptr);
        ASSERT_FALSE(zrerr());
        EXPECT_EQ(RelDiff(*got, reference), 0.0);
        EXPECT_LT(RelDiff(*got, Chain(cell, joint, n)), 1e-12);
        for (size_t k = before; k < powers.size(); ++k) {
            const int c = powers[k].n;
            // c & (c - 1) clears the lowest set bit and leaves zero only for a power of two: 64 &
            // 63 = 0, but 40 & 39 = 32.
            EXPECT_EQ(c & (c - 1), 0) << "count " << c << " is not a power of two";
        }
    }
    EXPECT_EQ(ComposePeriodicTRFromPowers(cell, joint, 0, powers, wa, wb), nullptr);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

TEST_F(ComposeTest, LargeCountsCostLogarithmically)
{
    std::mt19937 rng(4);
    const wgTRmatrix cell = RandomRecord(2, rng), joint = RandomRecord(2, rng);
    for (int n : {1000, 1023, 1024, 1025, 1 << 20}) {
        std::vector<TRmatrixCpt> cache;
        wgTRmatrix out;
        const int64_t before = ComposePeriodicTRCombinations();
        ComposePeriodicTR(out, cell, joint, n, cache);
        ASSERT_FALSE(zrerr());
        const int64_t used = ComposePeriodicTRCombinations() - before;
        // The unit, the squarings and the joins for further set bits stay under this bound. For
        // 1023 that is 1 + 9 + 9 = 19 against 20, where the plain chain would take 2045.
        EXPECT_LE(used, 2 * int64_t(std::ceil(std::log2(double(n))))) << n;
    }
}

TEST_F(ComposeTest, CountBelowOneIsACodeError)
{
    std::mt19937 rng(5);
    const wgTRmatrix cell = RandomRecord(3, rng), joint = RandomRecord(3, rng);
    std::vector<TRmatrixCpt> cache;
    wgTRmatrix out;
    // One mode, unlike the three of the operands, so any write to the result would show in
    // nLeft().
    out.SetIdentity(1, 1);
    ComposePeriodicTR(out, cell, joint, 0, cache);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("ComposePeriodicTR 2"), std::string::npos);
    EXPECT_EQ(out.nLeft(), 1);  // unchanged
    // The unit is composed and cached before the count is refused, so it is there even after the
    // error.
    EXPECT_EQ(Counts(cache), std::vector<int>{1});

    // A pending error: nothing is composed.
    std::vector<TRmatrixCpt> other;
    // Relies on the error of the call above still being set; resetting it in between would let
    // this call compose.
    ComposePeriodicTR(out, cell, joint, 4, other);
    EXPECT_TRUE(other.empty());
}

TEST_F(ComposeTest, MismatchedUnitFailsWithoutCaching)
{
    std::mt19937 rng(6);
    // Three modes meet two, so the very first cascade, the unit, fails. Nothing may be cached
    // then, or a later request would be served from a failed unit.
    const wgTRmatrix cell = RandomRecord(3, rng), joint = RandomRecord(2, rng);
    std::vector<TRmatrixCpt> cache;
    wgTRmatrix out;
    ComposePeriodicTR(out, cell, joint, 4, cache);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_TRUE(cache.empty());
}

// ---------------------------------------------------------------- cascades

CMatrix RandomShape(int rows, int cols, std::mt19937& rng, double scale) { return Random(rows, cols, rng, scale); }

// A record of nL modes on the left and nR on the right.
wgTRmatrix RandomRectRecord(int nL, int nR, std::mt19937& rng)
{
    wgTRmatrix s;
    s.SetIdentity(nL, nR);
    // Columns are the modes going in and rows those coming out, so lr is nR by nL and rl is nL by
    // nR. With 2 modes left and 4 right, lr is 4 by 2.
    s.lr = RandomShape(nR, nL, rng, 0.4);
    s.rl = RandomShape(nL, nR, rng, 0.4);
    s.ll = RandomShape(nL, nL, rng, 0.3);
    s.rr = RandomShape(nR, nR, rng, 0.3);
    return s;
}

TEST_F(ComposeTest, CascadeEqualsCombineTRForEveryShape)
{
    std::mt19937 rng(21);
    const struct {
        int nL, n, nR;
    } shapes[] = {{1, 1, 1}, {3, 3, 3}, {2, 4, 3}, {5, 1, 2}, {4, 7, 1}, {6, 5, 5}};
    wgTRmatrix R;  // reused: the storage is kept when the shape fits, replaced when not
    for (const auto& c : shapes) {
        SCOPED_TRACE(testing::Message() << c.nL << " " << c.n << " " << c.nR);
        const wgTRmatrix A = RandomRectRecord(c.nL, c.n, rng), B = RandomRectRecord(c.n, c.nR, rng);
        wgTRmatrix ref;
        CombineTR(ref, A, B);
        // The first round usually has to change the shape of R; the second finds it fitting but
        // full of old values, so anything left over from them would show.
        for (int round = 0; round < 2; ++round) {
            CascadeTR(R, A, B);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            EXPECT_EQ(R.nLeft(), c.nL);
            EXPECT_EQ(R.nRight(), c.nR);
            EXPECT_LT(RelDiff(R, ref), 1e-13);
        }
    }
}

// Modes that do not couple: mode m meets a slab of index n_m with the
// round-trip phase 2 phi_m between two interfaces to vacuum, each its own
// Fabry-Perot cavity.  A is the entrance interface with the slab, B the
// exit interface; the reflectance is Airy's F sin^2 phi / (1 + F sin^2 phi).
TEST_F(ComposeTest, CascadeOfTwoInterfacesIsTheAiryCavity)
{
    // Index 2 with phase 1.1 gives R1 = 1/9, F = 0.5625 and a reflectance of about 0.309. The last
    // mode has phase 0, where the two interfaces cancel and everything is transmitted.
    const double index[] = {1.5, 2.0, 3.5, 1.2};
    const double phase[] = {0.3, 1.1, 2.0, 0.0};
    const int n = 4;
    wgTRmatrix A, B;
    A.SetIdentity(n, n);
    B.SetIdentity(n, n);
    for (int m = 1; m <= n; ++m) {
        const double nm = index[m - 1];
        const Cx e = std::exp(Cx(0, phase[m - 1]));
        // With this t, r * r + t * t = 1: for index 1.5, r = -0.2 and t * t = 0.96. The energy
        // check below depends on it.
        const double r = (1 - nm) / (1 + nm), t = 2 * std::sqrt(nm) / (1 + nm);  // power-normalised
        // The slab belongs to A alone, so each transmission carries one pass e, and the reflection
        // seen from inside carries two passes and the opposite sign. B has no phase; giving it one
        // would count the slab twice.
        A.lr(m, m) = t * e;
        A.rl(m, m) = t * e;
        A.ll(m, m) = r;
        A.rr(m, m) = -r * e * e;
        B.lr(m, m) = t;
        B.rl(m, m) = t;
        B.ll(m, m) = -r;
        B.rr(m, m) = r;
    }
    wgTRmatrix R;
    CascadeTR(R, A, B);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (int m = 1; m <= n; ++m) {
        SCOPED_TRACE(m);
        const double nm = index[m - 1], s = std::sin(phase[m - 1]);
        const double R1 = std::pow((nm - 1) / (nm + 1), 2), F = 4 * R1 / std::pow(1 - R1, 2);
        const double airy = F * s * s / (1 + F * s * s);
        EXPECT_NEAR(std::norm(R.ll(m, m)), airy, 1e-13);
        EXPECT_NEAR(std::norm(R.rr(m, m)), airy, 1e-13);
        EXPECT_NEAR(std::norm(R.lr(m, m)) + std::norm(R.ll(m, m)), 1.0, 1e-13);
        EXPECT_NEAR(std::abs(R.lr(m, m) - R.rl(m, m)), 0.0, 1e-14);  // reciprocal
        for (int k = 1; k <= n; ++k) {
            if (k == m) continue;
            // Exact zero is expected: all blocks are diagonal, so no product can carry one mode
            // into another.
            EXPECT_EQ(std::abs(R.lr(m, k)) + std::abs(R.ll(m, k)), 0.0);
        }
    }
}

TEST_F(ComposeTest, CascadeRefusals)
{
    std::mt19937 rng(22);
    const wgTRmatrix A = RandomRectRecord(3, 3, rng), B = RandomRectRecord(3, 3, rng);
    const wgTRmatrix before = RandomRectRecord(2, 2, rng);
    // A resolvent I - B.ll A.rr that is singular: the record is kept.
    wgTRmatrix mirrorA = A, mirrorB = B;
    // With both facing reflections equal to the identity, I - B.ll A.rr is exactly zero. Marking
    // them as general matrices keeps the structure flag from describing them as anything special.
    mirrorA.rr.SetDiagonal(Cx(1));
    mirrorA.rr.set_type(ZRMAT_GENERAL);
    mirrorB.ll.SetDiagonal(Cx(1));
    mirrorB.ll.set_type(ZRMAT_GENERAL);
    wgTRmatrix R = before;
    CascadeTR(R, mirrorA, mirrorB);
    EXPECT_EQ(std::string(zrerr().chars()), "tried inverting singular matrix!\n");
    EXPECT_EQ(RelDiff(R, before), 0.0);
    zrerr().reset();
    // The result may not be an operand.
    wgTRmatrix a = A;
    CascadeTR(a, a, B);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_EQ(RelDiff(a, A), 0.0);
    zrerr().reset();
    // Sizes that do not meet, as CombineTR reports them.
    const wgTRmatrix C = RandomRectRecord(2, 2, rng);
    // The 3 modes on the right of A meet the 2 on the left of C. The error is left set on purpose,
    // as the pending one for the last check.
    CascadeTR(R, A, C);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    // A pending error: nothing is done.
    wgTRmatrix untouched = before;
    CascadeTR(untouched, A, B);
    EXPECT_EQ(RelDiff(untouched, before), 0.0);
}

// Reflections marked zero go through CombineTR's shortcuts with the same
// values.
TEST_F(ComposeTest, CascadeOfRecordsWithoutReflections)
{
    std::mt19937 rng(23);
    wgTRmatrix guide;
    Vector<Cx> betas(3);
    for (int m = 1; m <= 3; ++m) betas[m] = Cx(2.0 + 0.1 * m, 1e-3 * m);
    guide.SetPropagation(betas, 1.5, 3);
    // Without the zero mark the shortcut would not be taken and the comparison would prove nothing
    // about it.
    ASSERT_EQ(guide.ll.get_type(), ZRMAT_ZERO);
    const wgTRmatrix J = RandomRectRecord(3, 3, rng);
    // A pointer to const, so that both pairs in the loop have one type; the list could not be
    // deduced from mixed ones. The guide stands once on the left and once on the right.
    const wgTRmatrix* g = &guide;
    for (const auto& [a, b] : {std::make_pair(g, &J), std::make_pair(&J, g)}) {
        wgTRmatrix R, ref;
        CascadeTR(R, *a, *b);
        CombineTR(ref, *a, *b);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(RelDiff(R, ref), 0.0);
    }
}

// Each step clears the lowest set bit: 13 goes to 12, 8 and 0, which makes three.
int SetBits(int n)
{
    int c = 0;
    for (; n; n &= n - 1) ++c;
    return c;
}

TEST_F(ComposeTest, EvaluationCompositionNeedsThreeRecords)
{
    std::mt19937 rng(24);
    const wgTRmatrix cell = RandomRecord(3, rng), joint = RandomRecord(3, rng);
    for (int n : {1, 2, 3, 6, 7, 8, 13, 100, 999}) {
        SCOPED_TRACE(n);
        wgTRmatrix unit, wa, wb;
        const int64_t before = ComposePeriodicTRCombinations();
        const wgTRmatrix* got = ComposePeriodicTRInto(cell, joint, n, unit, wa, wb);
        ASSERT_NE(got, nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // The result lives in one of the caller's three records, so it must be used before they
        // are passed to another call.
        EXPECT_TRUE(got == &unit || got == &wa || got == &wb);
        int floorLog = 0;
        while ((2 << floorLog) <= n) ++floorLog;
        // One cascade for the unit, one per squaring, one per set bit after the first: 13 takes 1
        // + 3 + 2 = 6.
        EXPECT_EQ(ComposePeriodicTRCombinations() - before, 1 + floorLog + SetBits(n) - 1);
        EXPECT_LT(RelDiff(*got, Chain(cell, joint, n)), 1e-12);
    }
    wgTRmatrix unit, wa, wb;
    EXPECT_EQ(ComposePeriodicTRInto(cell, joint, 0, unit, wa, wb), nullptr);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

// 39 is 213 in base 4 and gives 3; 64 is 1000 and gives 1.
int NonZeroBase4Digits(int n)
{
    int c = 0;
    for (; n; n /= 4) c += n % 4 != 0;
    return c;
}

// True for 1, 2 or 3 times a power of four: 48 reduces to 3 and passes, 5 fails. c must be at
// least 1, since 0 would be divided without end.
bool IsDigitPower(int c)
{
    while (c % 4 == 0) c /= 4;
    return c >= 1 && c <= 3;
}

TEST_F(ComposeTest, PartialRecordsFromCachedDigitPowers)
{
    std::mt19937 rng(25);
    const wgTRmatrix cell = RandomRecord(3, rng), joint = RandomRecord(3, rng);
    std::vector<TRmatrixCpt> digits;
    wgTRmatrix wa, wb;
    // No count here has the digit 2 in the place of 64, so 128 enters the cache only on the way to
    // the 192 that 255 needs. The total checked at the end depends on that.
    for (int n : {1, 2, 3, 5, 7, 13, 22, 37, 39, 40, 63, 64, 100, 255}) {
        SCOPED_TRACE(n);
        const wgTRmatrix* got = ComposePeriodicTRFromDigits(cell, joint, n, digits, wa, wb);
        ASSERT_NE(got, nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_LT(RelDiff(*got, Chain(cell, joint, n)), 1e-12);
        // Asked again: the digit powers are there, one cascade per further digit.
        const int64_t mark = ComposePeriodicTRCombinations();
        const size_t held = digits.size();
        got = ComposePeriodicTRFromDigits(cell, joint, n, digits, wa, wb);
        ASSERT_NE(got, nullptr);
        // With the digit powers held, 39 = 32 + 4 + 3 takes two cascades and 64 takes none.
        EXPECT_EQ(ComposePeriodicTRCombinations() - mark, NonZeroBase4Digits(n) - 1);
        EXPECT_EQ(digits.size(), held);
        EXPECT_LT(RelDiff(*got, Chain(cell, joint, n)), 1e-12);
    }
    std::vector<int> counts = Counts(digits);
    for (int c : counts) EXPECT_TRUE(IsDigitPower(c)) << c;
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(std::adjacent_find(counts.begin(), counts.end()), counts.end());
    // Up to 255 = 3 (64 + 16 + 4 + 1): every digit power below 256, no others.
    EXPECT_EQ(counts.size(), 12u);
    EXPECT_EQ(ComposePeriodicTRFromDigits(cell, joint, 0, digits, wa, wb), nullptr);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

}  // namespace
