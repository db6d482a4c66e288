/*
 * Pins down how a sparse matrix is filled, compressed and multiplied, and how a three-dimensional
 * array handles its bounds. Entries go in one at a time as column, row and value, counted from 1;
 * Compress then orders them by row into arrays counted from 0, which the product reads. The matrix
 * tests run for real and complex values alike.
 */
#include "tessolan/fdm/fdmsparse.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <vector>

#include "tessolan/fdm/fdmarray3d.h"

namespace {

template <class T>
class SparseMatrixTest : public ::testing::Test {};
using ValueTypes = ::testing::Types<double, std::complex<double>>;
TYPED_TEST_SUITE(SparseMatrixTest, ValueTypes);

TYPED_TEST(SparseMatrixTest, CompressSortsRowsAndSumsRepeatedEntries)
{
    SparseMatrix<TypeParam> m;
    m.alloc(3, 3, 10);
    m.Add(2, 1, TypeParam(5));
    m.Add(1, 1, TypeParam(3));
    m.Add(2, 1, TypeParam(1));
    m.Add(1, 3, TypeParam(7));
    m.Compress();
    // Row 1 holds columns 1 and 2, row 2 nothing and row 3 column 1, so the starts are 0, 2, 2, 3.
    // The two adds at column 2 of row 1 merge into 5 + 1 = 6.
    EXPECT_EQ(m.rowStart, (std::vector<int64_t>{0, 2, 2, 3}));
    EXPECT_EQ(m.colIndex, (std::vector<int64_t>{0, 1, 0}));
    ASSERT_EQ(m.values.size(), 3u);
    EXPECT_EQ(m.values[0], TypeParam(3));
    EXPECT_EQ(m.values[1], TypeParam(6));
    EXPECT_EQ(m.values[2], TypeParam(7));
    // Compress cuts the capacity from 10 to the entries in use, which is why a new position throws
    // below.
    EXPECT_EQ(m.capacity, 3);
    // Existing entries stay writable after compression; new ones do not fit.
    m.Set(1, 3, TypeParam(9));
    EXPECT_EQ(m.At(1, 3), TypeParam(9));
    EXPECT_THROW(m.Add(3, 3, TypeParam(1)), fdmSparseFull);
}

TYPED_TEST(SparseMatrixTest, FullMatrixRefusesTheEntryAndKeepsTheOthers)
{
    SparseMatrix<TypeParam> m;
    m.alloc(4, 4, 3);
    m.Add(1, 1, TypeParam(1));
    m.Add(2, 2, TypeParam(2));
    m.Add(3, 3, TypeParam(3));
    try {
        m.Add(4, 4, TypeParam(4));
        FAIL() << "no exception";
    } catch (const fdmSparseFull& e) {
        EXPECT_STREQ(e.GetMessage(), "SparseMatrix too small");
    }
    EXPECT_EQ(m.count, 3);
    m.Add(2, 2, TypeParam(5));  // an existing entry still takes a sum
    m.Compress();
    EXPECT_EQ(m.At(1, 1), TypeParam(1));
    EXPECT_EQ(m.At(2, 2), TypeParam(7));
    EXPECT_EQ(m.At(3, 3), TypeParam(3));
    EXPECT_EQ(m.At(4, 4), TypeParam(0));
}

TYPED_TEST(SparseMatrixTest, SkipZeroAndEmptyRows)
{
    SparseMatrix<TypeParam> m;
    m.alloc(5, 5, 10);
    m.Add(1, 2, TypeParam(0), true);  // skipped
    m.Set(2, 4, TypeParam(0));        // explicit zero entry
    m.Add(5, 4, TypeParam(2));
    m.Add(1, 4, TypeParam(1));
    m.Compress();
    EXPECT_EQ(m.count, 3);
    // All three entries, the explicit zero included, belong to row 4, so only the last two starts
    // are 3.
    EXPECT_EQ(m.rowStart, (std::vector<int64_t>{0, 0, 0, 0, 3, 3}));
    EXPECT_EQ(m.colIndex, (std::vector<int64_t>{0, 1, 4}));
    // An empty row yields 0 in the product, never a stale value.
    std::vector<TypeParam> x{TypeParam(1), TypeParam(1), TypeParam(1), TypeParam(1), TypeParam(1)};
    std::vector<TypeParam> y(5, TypeParam(42));
    m.Multiply(x.data(), y.data());
    EXPECT_EQ(y[0], TypeParam(0));
    EXPECT_EQ(y[3], TypeParam(3));
    EXPECT_EQ(y[4], TypeParam(0));

    SparseMatrix<TypeParam> e;
    e.alloc(3, 3, 0);
    e.Compress();
    EXPECT_EQ(e.rowStart, (std::vector<int64_t>{0, 0, 0, 0}));
}

TEST(SparseMatrixSizes, EntryBoundsOfLargeWindowsDoNotWrap)
{
    // Two unknowns per cell of a 5000 x 5000 window, ten entries a row.
    const int64_t unknowns = int64_t(2) * 5000 * 5000;
    EXPECT_EQ(fdmEntryBound(unknowns, 10), int64_t(500000000));
    EXPECT_GT(fdmEntryBound(unknowns, 10), int64_t(INT32_MAX) / 5);
    // 2^62 times 4 is 2^64, beyond 64 bits, and is reported as -1 instead of wrapping to 0.
    EXPECT_EQ(fdmEntryBound(int64_t(1) << 62, 4), -1);
    EXPECT_EQ(fdmEntryBound(-1, 4), -1);
}

TEST(Array3d, AllocKeepsPlanesAndRebases)
{
    Array3d<double> a;
    // An upper bound below the lower one means no planes, and the bounds then read 0 and -1.
    a.alloc(2, 1, 0, 3, 0, 3);
    EXPECT_FALSE(a.alloced());
    EXPECT_EQ(a.get_lbd(), 0);
    EXPECT_EQ(a.get_ubd(), -1);
    a.alloc(-1, 1, 0, 2, 5, 6);
    a[-1][0][5] = 1.5;
    a[1][2][6] = 2.5;
    const Array2d<double>* plane = &a[-1];
    a.alloc(10, 12, 1, 3, 1, 4);  // same number of planes: plane objects kept
    EXPECT_EQ(&a[10], plane);
    EXPECT_EQ(a[12].get_lbd1(), 1);
    EXPECT_EQ(a[12].get_ubd2(), 4);
    // Releasing twice is allowed and leaves the bounds of an empty array.
    a.unalloc();
    a.unalloc();
    EXPECT_EQ(a.get_ubd(), -1);
}

}  // namespace
