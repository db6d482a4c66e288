// Joint alignment: the offsets between two cross-sections for every
// alignment code, labels, checksums and interpolation.
#include <gtest/gtest.h>

#include <string>

#include "tessolan/engines/wgjointalign.h"
#include "zrcore/base/zrerror.h"

namespace {

class AlignTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(AlignTest, OffsetsForEveryCode)
{
    // Sizes are 10 x 2 and 4 x 1, so the free space is 6 along x and 1 along y. Centring uses half
    // of it (3 and 0.5), right / top all of it.
    const RectT<double> a(0, 0, 10, 2), b(0, 0, 4, 1);
    const struct {
        const char* name;
        int xalign, yalign;
        double xoff, yoff;
        // With 0 the result is the shift between the lower left corners, with 1 the shift between
        // the centres. Right / top gives 6 - 3 = 3 and 1 - 0.5 = 0.5 in the second form.
        int ref;
        double dx, dy;
    } rows[] = {
        {"centres", 0, 0, 0, 0, 0, 3, 0.5},
        {"left / bottom with offsets", 1, 1, 0.25, -1, 0, 0.25, -1},
        {"right / top", 2, 2, 0, 0, 0, 6, 1},
        {"centres, centre reference: just the offsets", 0, 0, 0.3, 0.7, 1, 0.3, 0.7},
        {"right / top, centre reference", 2, 2, 0, 0, 1, 3, 0.5},
        {"codes out of range clamp (5 -> right, -1 -> centre)", 5, -1, 0, 0, 0, 6, 0.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wgJointAlignment al;
        al.xalign = row.xalign;
        al.yalign = row.yalign;
        al.xoff = row.xoff;
        al.yoff = row.yoff;
        double dx = 0, dy = 0;
        al.CalcOffsets(dx, dy, a, b, row.ref);
        EXPECT_DOUBLE_EQ(dx, row.dx);
        EXPECT_DOUBLE_EQ(dy, row.dy);
    }
}

TEST_F(AlignTest, TextsChecksumsAndInterpolation)
{
    wgJointAlignment a;
    a.xoff = 0.5;
    std::string x, y;
    a.GetText(x, y);
    EXPECT_EQ(x, "Cntr + 0.5");
    EXPECT_EQ(y, "Cntr + 0");
    // The longest label does not fit the old fixed buffers: it is whole here.
    a.xalign = 2;
    a.xoff = -1.2345678901234e-05;
    a.GetText(x, y);
    EXPECT_EQ(x, "Right + -1.2345678901234e-05");

    wgJointAlignment b = a;
    EXPECT_TRUE(a.GetCheckSum() == b.GetCheckSum());
    b.yalign = 1;
    // The checksum has to cover the alignment codes too, not just the offsets, which are equal
    // here.
    EXPECT_FALSE(a.GetCheckSum() == b.GetCheckSum());

    wgJointAlignment left, right, out;
    left.xalign = 1;
    right.xalign = 1;
    left.xoff = 1.0;
    right.xoff = 3.0;
    right.yoff = 2.0;
    // The first weight applies to x and the second to y: 1 + 0.25 * (3 - 1) = 1.5 and 0 + 0.5 * 2
    // = 1.
    out.SetToWeighted(left, right, WeightType(0.25, 0.5, 0));
    EXPECT_DOUBLE_EQ(out.xoff.GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(out.yoff.GetValue(), 1.0);
    right.xalign = 2;
    // Different codes cannot be blended. The refusal leaves out untouched; with weight 1 a blend
    // would have given 3.
    out.SetToWeighted(left, right, WeightType(1, 1, 0));
    EXPECT_STREQ(zrerr().chars(), "inconsistent alignments\n");
    EXPECT_DOUBLE_EQ(out.xoff.GetValue(), 1.5);
}

}  // namespace
