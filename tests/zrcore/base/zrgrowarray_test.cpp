/*
 * Exercises the block-wise growing arrays: Add returns the index of the new element, elements keep
 * their addresses as blocks are added, and a bad index ends the program. Clear empties the array
 * for reuse with the same block size.
 */
#include "zrcore/base/zrgrowarray.h"

#include <gtest/gtest.h>
#include <unistd.h>

// The death test matches its pattern against standard error only, so the child first points
// descriptor 1 at descriptor 2; text written to standard output would otherwise be missed.
#define EXPECT_FATAL(stmt, regex) \
    EXPECT_EXIT(                  \
        {                         \
            dup2(2, 1);           \
            stmt;                 \
        },                        \
        ::testing::ExitedWithCode(1), regex)

TEST(GrowArray, BlockSizeAndIndices)
{
    // Requests below 1 are raised to 1, so the second Add already needs a second block.
    for (int requested : {0, -5, 1}) {
        zrIntArray a(requested);
        EXPECT_EQ(a.BlockSize(), 1);
        EXPECT_EQ(a.Add(10), 0);
        EXPECT_EQ(a.Add(11), 1);
        EXPECT_EQ(a[1], 11);
    }
    zrDoubleArray d;
    EXPECT_EQ(d.BlockSize(), 256);
    EXPECT_EQ(d.Size(), 0);
}

TEST(GrowArray, ElementsNeverMove)
{
    // Block size 2: the block table itself needs its own table beyond
    // three blocks, so this covers nested tables as well.
    zrIntArray a(2);
    EXPECT_EQ(a.Add(0), 0);
    const int* firstAddr = &a[0];
    std::vector<const int*> addr;
    for (int k = 1; k < 200; ++k) {
        EXPECT_EQ(a.Add(k), k);
        addr.push_back(&a[k]);
    }
    EXPECT_EQ(&a[0], firstAddr);
    for (int k = 1; k < 200; ++k) {
        EXPECT_EQ(a[k], k);
        EXPECT_EQ(&a[k], addr[k - 1]);
    }
    // 200 elements in blocks of 2 fill exactly 100 blocks, with no spare one.
    EXPECT_EQ(a.BlockCount(), 100);
}

TEST(GrowArray, BlocksAndBounds)
{
    zrIntArray a(4);
    EXPECT_FATAL((zrIntArray()[0]), "Dynamic array index 0 out of bounds 0 <= index < 0");
    for (int k = 0; k < 9; ++k) a.Add(100 + k);
    EXPECT_EQ(a.BlockCount(), 3);  // 0-3, 4-7 and 8
    EXPECT_EQ(a[8], 108);
    EXPECT_EQ(&a[5] - &a[4], 1);  // one block holds 4..7
    // The array is built inside the statement, so the nine Adds and the fatal read all happen in
    // the child process.
    EXPECT_FATAL(
        {
            zrIntArray b(4);
            for (int k = 0; k < 9; ++k) b.Add(k);
            b[9];
        },
        "Dynamic array index 9 out of bounds 0 <= index < 9");
    EXPECT_FATAL(
        {
            zrIntArray b(4);
            b.Add(1);
            b[-1];
        },
        "Dynamic array index -1 out of bounds 0 <= index < 1");
}

TEST(GrowArray, ClearAndRefill)
{
    zrVoidPointerArray empty;
    empty.Clear();  // nothing to do
    EXPECT_EQ(empty.Size(), 0);

    int objects[3] = {1, 2, 3};
    zrVoidPointerArray a(2);
    for (int& o : objects) a.Add(&o);
    a.Clear();
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.BlockSize(), 2);
    EXPECT_EQ(objects[2], 3);  // pointed-to objects are not touched
    // After Clear the numbering starts again at 0.
    EXPECT_EQ(a.Add(&objects[1]), 0);
    EXPECT_EQ(a[0], &objects[1]);
}
