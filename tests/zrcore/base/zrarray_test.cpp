#include "zrcore/base/zrarray.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

// The fatal paths print through exitfn on standard output; the death tests
// route it to standard error, where the matcher looks.
#define EXPECT_FATAL(stmt, regex) \
    EXPECT_EXIT(                  \
        {                         \
            dup2(2, 1);           \
            stmt;                 \
        },                        \
        ::testing::ExitedWithCode(1), regex)

namespace {

std::vector<unsigned char> fileBytes(FILE* f)
{
    fflush(f);
    rewind(f);
    std::vector<unsigned char> out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Little-endian IEEE-754 bytes of a double, assembled from its bit pattern.
void appendLE(std::vector<unsigned char>& v, std::uint64_t bits)
{
    for (int k = 0; k < 8; ++k) v.push_back(static_cast<unsigned char>(bits >> (8 * k)));
}

}  // namespace

TEST(Array1d, EmptyAndZeroDimension)
{
    Array1d<double> a(1, 0);
    EXPECT_FALSE(a.alloced());
    EXPECT_EQ(a.get_dim(), 0);
    EXPECT_EQ(a.get_lbd(), 0);
    EXPECT_EQ(a.get_ubd(), -1);
    EXPECT_EQ(static_cast<double*>(a), nullptr);

    Array1d<double> b(-2, 2);
    for (int i = -2; i <= 2; ++i) b[i] = i * 1.5;
    const double* p = b;  // offset pointer indexed by the declared bounds
    EXPECT_EQ(p[-2], -3.0);
    EXPECT_EQ(p[2], 3.0);
    b.alloc(3, 2);  // zero dimension empties
    EXPECT_FALSE(b.alloced());
    EXPECT_EQ(b.get_lbd(), 0);
    EXPECT_EQ(b.get_ubd(), -1);
}

TEST(Array1d, FatalErrors)
{
    EXPECT_FATAL((Array1d<double>(1, 0)[1]), "error in Array1d<T>::operator\\[\\]\\. Index 1 out of bounds \\(0,-1\\)");
    EXPECT_FATAL((Array1d<int>().alloc(5, 3)), "error in Array1d<T>::alloc\\.dimension -1 not allowed");
    int store[2];
    EXPECT_FATAL((Array1d<int>().alloc(5, 2, store)), "dimension -2 not allowed");
    EXPECT_FATAL(
        {
            Array1d<int> a(1, 3);
            a[4] = 0;
        },
        "Index 4 out of bounds \\(1,3\\)");
    EXPECT_FATAL(
        {
            Array1d<int> a(1, 3);
            a[0] = 0;
        },
        "Index 0 out of bounds \\(1,3\\)");
}

TEST(Array1d, IndicesOfOtherIntegerTypes)
{
    Array1d<int> a(0, 2);
    const size_t k = 2;
    a[k] = 5;
    EXPECT_EQ(a[2L], 5);
    // A huge unsigned index must not wrap into the bounds.
    EXPECT_FATAL((Array1d<int>(0, 2)[static_cast<size_t>(1) << 32]), "Index 2147483647 out of bounds \\(0,2\\)");
    EXPECT_FATAL((Array1d<int>(-2, 2)[-(1LL << 40)]), "Index -2147483648 out of bounds \\(-2,2\\)");
    Array2d<double> m(0, 1, 0, 1);
    m[size_t(1)][size_t(1)] = 3;
    EXPECT_EQ(m[1][1], 3);
}

TEST(Array1d, ReallocationKeepsBlockOnlyForUnchangedDimension)
{
    Array1d<int> a(1, 3);
    a[1] = 7, a[2] = 8, a[3] = 9;
    const int* before = &a[1];
    a.alloc(0, 2);
    EXPECT_EQ(&a[0], before);  // same block, values in place
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[1], 8);
    EXPECT_EQ(a[2], 9);
    a.alloc(0, 3);
    EXPECT_EQ(a.get_dim(), 4);
    EXPECT_EQ(a.get_lbd(), 0);
    a[3] = 1;  // the new block is usable over the new bounds
}

TEST(Array1d, AssignmentFollowsTheSourceKind)
{
    Array1d<int> src(1, 3);
    src[1] = 1, src[2] = 2, src[3] = 3;

    Array1d<int> same(0, 2);
    const int* block = &same[0];
    same = src;  // equal dimension: values copied, own bounds kept
    EXPECT_EQ(same.get_lbd(), 0);
    EXPECT_EQ(&same[0], block);
    EXPECT_EQ(same[0], 1);
    EXPECT_EQ(same[2], 3);
    same[0] = 99;
    EXPECT_EQ(src[1], 1);  // a deep copy

    Array1d<int> other(0, 4);
    other = src;  // different dimension: re-allocated with the source bounds
    EXPECT_EQ(other.get_lbd(), 1);
    EXPECT_EQ(other.get_ubd(), 3);
    EXPECT_EQ(other[3], 3);

    Array1d<int> none;
    other = none;
    EXPECT_FALSE(other.alloced());

    // A view target takes the values into the viewed storage.
    int store[3] = {0, 0, 0};
    Array1d<int> view;
    view.alloc(5, 7, store);
    view = src;
    EXPECT_EQ(view.get_lbd(), 5);
    EXPECT_EQ(store[0], 1);
    EXPECT_EQ(store[2], 3);
}

TEST(Array1d, ViewsShareStorageAndNeverFreeIt)
{
    double store[3] = {1, 2, 3};
    {
        Array1d<double> v;
        v.alloc(1, 3, store);
        EXPECT_TRUE(v.is_view());
        Array1d<double> copy(v);  // a copy of a view is another view
        Array1d<double> assigned(0, 9);
        assigned = v;
        copy[2] = 20;
        EXPECT_EQ(v[2], 20);
        EXPECT_EQ(assigned[2], 20);
        EXPECT_EQ(assigned.get_lbd(), 1);
        assigned[3] = 30;
        EXPECT_EQ(store[2], 30);
        v.unalloc();
        EXPECT_FALSE(v.alloced());
    }  // destroying the views frees nothing (ASan would report the stack block)
    EXPECT_EQ(store[0], 1);
    EXPECT_EQ(store[1], 20);
}

TEST(Array1d, RawFileIsLittleEndianDoublesAndComplexPairs)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    Array1d<double> d(1, 2);
    d[1] = 1.5, d[2] = -2.0;
    d.write(f);
    Array1d<std::complex<double>> z(0, 0);
    z[0] = {0.25, 1.0};
    z.write(f);
    Array1d<double> empty;
    empty.write(f);  // writes nothing

    std::vector<unsigned char> expect;
    appendLE(expect, 0x3FF8000000000000ull);  // 1.5
    appendLE(expect, 0xC000000000000000ull);  // -2
    appendLE(expect, 0x3FD0000000000000ull);  // 0.25 (real part first)
    appendLE(expect, 0x3FF0000000000000ull);  // 1
    EXPECT_EQ(fileBytes(f), expect);

    rewind(f);
    EXPECT_EQ(empty.read(f), 0);
    EXPECT_EQ(ftell(f), 0);  // nothing consumed
    Array1d<double> back(7, 8);
    EXPECT_EQ(back.read(f), 2);
    EXPECT_EQ(back[7], 1.5);
    EXPECT_EQ(back[8], -2.0);
    Array1d<std::complex<double>> zb(1, 2);
    EXPECT_EQ(zb.read(f), 1);  // only one whole element is left
    EXPECT_EQ(zb[1], std::complex<double>(0.25, 1.0));
    fclose(f);
}

TEST(Array2d, LayoutRowViewsAndChecks)
{
    Array2d<int> a(1, 2, 1, 3);
    EXPECT_EQ(a.get_dim1(), 2);
    EXPECT_EQ(a.get_dim2(), 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) a[i][j] = 10 * i + j;
    EXPECT_EQ(a.get_block()[5], 23);  // a[2][3] is block element 5
    int** m = a;
    EXPECT_EQ(&m[2][3], &a[2][3]);
    EXPECT_EQ(&m[1][1], a.get_block());

    // Row views write the block itself.
    Array1d<int>& row = a[2];
    EXPECT_TRUE(row.is_view());
    EXPECT_EQ(row.get_lbd(), 1);
    row[1] = -1;
    EXPECT_EQ(a.get_block()[3], -1);

    EXPECT_FATAL((Array2d<int>(1, 2, 1, 3)[3]),
                 "error in Array2d<T>::operator\\[\\]\\. Index 3 out of bounds \\(1,2\\)");
    EXPECT_FATAL((Array2d<int>(1, 2, 1, 3)[1][4]),
                 "error in Array1d<T>::operator\\[\\]\\. Index 4 out of bounds \\(1,3\\)");
    EXPECT_FATAL((Array2d<int>().alloc(3, 1, 0, 0)), "error in Array2d<T>::alloc dimension -1 not allowed");
}

TEST(Array2d, DegenerateShapes)
{
    Array2d<double> a;
    a.alloc(1, 0, 5, 2);  // no rows: empty, columns not looked at
    EXPECT_FALSE(a.alloced());
    EXPECT_EQ(a.get_lbd1(), 0);
    EXPECT_EQ(a.get_ubd1(), -1);
    a.alloc(1, 2, 1, 0);  // rows without columns
    EXPECT_TRUE(a.alloced());
    EXPECT_FALSE(a[1].alloced());
    EXPECT_FALSE(a[2].alloced());
    a.unalloc();
    EXPECT_FALSE(a.alloced());
}

TEST(Array2d, ReallocationAndCopies)
{
    Array2d<double> a(1, 2, 1, 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) a[i][j] = 10 * i + j;
    const double* block = a.get_block();
    a.alloc(0, 1, 0, 2);  // same shape, new bounds: the values keep their places
    EXPECT_EQ(a.get_block(), block);
    EXPECT_EQ(a[0][0], 11);
    EXPECT_EQ(a[1][2], 23);
    EXPECT_EQ(((double**)a)[1][0], 21);

    Array2d<double> copy(a);  // deep
    copy[0][0] = -5;
    EXPECT_EQ(a[0][0], 11);
    EXPECT_EQ(copy.get_lbd2(), 0);

    Array2d<double> target(1, 2, 1, 3);  // same size, other bounds: takes the source bounds
    target = a;
    EXPECT_EQ(target.get_lbd1(), 0);
    EXPECT_EQ(target.get_ubd2(), 2);
    EXPECT_EQ(target[1][1], 22);
    Array2d<double> none;
    target = none;
    EXPECT_FALSE(target.alloced());

    FILE* f = tmpfile();
    a.write(f);
    rewind(f);
    Array2d<double> back(1, 3, 1, 2);  // the caller knows the shape; rows of 2 now
    EXPECT_EQ(back.read(f), 6);
    EXPECT_EQ(back[1][1], 11);
    EXPECT_EQ(back[1][2], 12);
    EXPECT_EQ(back[2][1], 13);
    EXPECT_EQ(back[3][2], 23);
    fclose(f);
}
