/*
 * Checks the two-dimensional complex array: indexing from one, row-by-row storage, shapes that
 * cannot be allocated, access out of range and deep copies. Each test builds its own arrays and
 * shares nothing with the others.
 */
#include "zrcore/project/zrcarray2d.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <string>

TEST(Carray, AllocZeroesAndIndexesRowByRow)
{
    Carray a(2, 3);
    EXPECT_TRUE(a.alloced());
    EXPECT_EQ(a.dim1(), 2);
    EXPECT_EQ(a.dim2(), 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(a(i, j).re, 0.0);
            EXPECT_EQ(a(i, j).im, 0.0);
            // Gives each cell its own nonzero value, for example 23 and -3 at (2, 3), so the zeros
            // read after the second alloc show that it cleared the kept storage.
            a(i, j).re = 10 * i + j;
            a(i, j).im = -j;
        }
    // Row-major: (2, 1) follows (1, 3).
    EXPECT_EQ(&a(2, 1), &a(1, 3) + 1);
    pcomplex* before = &a(1, 1);
    a.alloc(2, 3);
    EXPECT_EQ(&a(1, 1), before);  // same shape keeps the storage
    EXPECT_EQ(a(2, 3).re, 0.0);
    EXPECT_EQ(a(2, 3).im, 0.0);

    // The first shape empties an allocated array, the second is refused on one already empty.
    for (auto dims : {std::pair<int, int>{0, 5}, {3, -1}}) {
        a.alloc(dims.first, dims.second);
        EXPECT_FALSE(a.alloced());
        EXPECT_EQ(a.dim1(), 0);
        EXPECT_EQ(a.dim2(), 0);
    }
    Carray huge;
    // Three times INT_MAX does not fit in an int, so a wrapped product could pass for a small
    // size.
    EXPECT_THROW(huge.alloc(INT_MAX, 3), std::bad_alloc);
    EXPECT_FALSE(huge.alloced());
}

TEST(Carray, OutOfRangeGivesTheDummy)
{
    Carray a(2, 2);
    a(1, 1).re = 5;
    struct Case {
        int i, j;
        const char* text;
    };
    for (const Case& c : {Case{0, 1, "(0,1) out of range!\n"}, Case{3, 1, "(3,1) out of range!\n"},
                          Case{1, 3, "(1,3) out of range!\n"}}) {
        testing::internal::CaptureStderr();
        pcomplex& d = a(c.i, c.j);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
        d.re = 99;  // lands in the dummy, not in the array
    }
    EXPECT_EQ(a(1, 1).re, 5.0);
    EXPECT_EQ(a(1, 2).re, 0.0);
    EXPECT_EQ(a(2, 2).re, 0.0);
    const Carray& ca = a;
    testing::internal::CaptureStderr();
    // The 99 written through the non-const dummy must not show up here.
    EXPECT_EQ(ca(9, 9).re, 0.0);  // the const dummy stays zero
    testing::internal::GetCapturedStderr();
}

TEST(Carray, CopiesAreDeep)
{
    Carray a(2, 2);
    a(2, 1) = pcomplex{1.5, -2.5};
    Carray b(a);
    Carray c;
    c = a;
    // Changed after both copies were made, so shared storage would show in b or c.
    a(2, 1).re = 0;
    EXPECT_EQ(b(2, 1).re, 1.5);
    EXPECT_EQ(c(2, 1).im, -2.5);
    EXPECT_NE(&b(1, 1), &a(1, 1));
    c = Carray();
    EXPECT_FALSE(c.alloced());
}
