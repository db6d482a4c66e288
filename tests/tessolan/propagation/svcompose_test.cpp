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

class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

CMatrix Random(int rows, int cols, std::mt19937& rng, double scale)
{
    std::uniform_real_distribution<double> u(-1, 1);
    CMatrix m(rows, cols);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) m(i, j) = scale * Cx(u(rng), u(rng));
    return m;
}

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
    return s > 0 ? d / s : d;
}

double RelDiff(const wgTRmatrix& a, const wgTRmatrix& b)
{
    return std::max(std::max(RelDiff(a.lr, b.lr), RelDiff(a.ll, b.ll)),
                    std::max(RelDiff(a.rl, b.rl), RelDiff(a.rr, b.rr)));
}

// n units chained one after the other: cell, joint, cell, joint, ...
wgTRmatrix Chain(const wgTRmatrix& cell, const wgTRmatrix& joint, int n)
{
    wgTRmatrix acc, next;
    CombineTR(acc, cell, joint);
    for (int k = 2; k <= n; ++k) {
        CombineTR(next, acc, cell);
        CombineTR(acc, next, joint);
    }
    return acc;
}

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
        int n;
        std::vector<int> cache;
        int64_t combinations;
    } cases[] = {
        {1, {1}, 1},
        {2, {1, 2}, 2},
        {5, {1, 2, 4, 5}, 4},
        {7, {1, 2, 4, 3, 7}, 5},
        {8, {1, 2, 4, 8}, 4},
    };
    for (const auto& c : cases) {
        std::vector<TRmatrixCpt> cache;
        wgTRmatrix out;
        const int64_t before = ComposePeriodicTRCombinations();
        ComposePeriodicTR(out, cell, joint, c.n, cache);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(ComposePeriodicTRCombinations() - before, c.combinations) << c.n;
        EXPECT_EQ(Counts(cache), c.cache) << c.n;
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
    ComposePeriodicTR(whole, cell, joint, 40, powers);  // as a section's evaluation fills it
    ASSERT_FALSE(zrerr());
    for (int n : {1, 2, 3, 5, 7, 13, 22, 37, 39, 40, 64, 100}) {
        SCOPED_TRACE(n);
        std::vector<TRmatrixCpt> every;
        wgTRmatrix reference;
        ComposePeriodicTR(reference, cell, joint, n, every);
        const size_t before = powers.size();
        const wgTRmatrix* got = ComposePeriodicTRFromPowers(cell, joint, n, powers, wa, wb);
        ASSERT_NE(got, nullptr);
        ASSERT_FALSE(zrerr());
        EXPECT_EQ(RelDiff(*got, reference), 0.0);
        EXPECT_LT(RelDiff(*got, Chain(cell, joint, n)), 1e-12);
        for (size_t k = before; k < powers.size(); ++k) {
            const int c = powers[k].n;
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
        EXPECT_LE(used, 2 * int64_t(std::ceil(std::log2(double(n))))) << n;
    }
}

TEST_F(ComposeTest, CountBelowOneIsACodeError)
{
    std::mt19937 rng(5);
    const wgTRmatrix cell = RandomRecord(3, rng), joint = RandomRecord(3, rng);
    std::vector<TRmatrixCpt> cache;
    wgTRmatrix out;
    out.SetIdentity(1, 1);
    ComposePeriodicTR(out, cell, joint, 0, cache);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("ComposePeriodicTR 2"), std::string::npos);
    EXPECT_EQ(out.nLeft(), 1);  // unchanged
    EXPECT_EQ(Counts(cache), std::vector<int>{1});

    // A pending error: nothing is composed.
    std::vector<TRmatrixCpt> other;
    ComposePeriodicTR(out, cell, joint, 4, other);
    EXPECT_TRUE(other.empty());
}

TEST_F(ComposeTest, MismatchedUnitFailsWithoutCaching)
{
    std::mt19937 rng(6);
    const wgTRmatrix cell = RandomRecord(3, rng), joint = RandomRecord(2, rng);
    std::vector<TRmatrixCpt> cache;
    wgTRmatrix out;
    ComposePeriodicTR(out, cell, joint, 4, cache);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_TRUE(cache.empty());
}

}  // namespace
