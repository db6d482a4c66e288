// Matching the interfaces of two displaced slabs, so that overlaps can be
// taken layer by layer: the cases of the displacement walk and the
// pairwise splits.
#include <gtest/gtest.h>

#include <vector>

#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

// Checks wgMatchslabs as a member of one slab that is given a second slab and a displacement. Fill
// builds each slab from a list of thicknesses with layer 1 first, and Sizes reads the thicknesses
// back once the call has cut the layers. The tests compare the cuts on both sides and the two
// returned layer positions, and they check that a second match on the same pair is refused.
void Fill(wgSlabWG& s, const std::vector<double>& sizes)
{
    for (size_t i = 0; i < sizes.size(); ++i) {
        wgLayer l;
        l.size = sizes[i];
        l.nr = zrParameter<double>(1.0 + 0.5 * double(i));
        s.AppendLayer(l);
    }
}

std::vector<double> Sizes(const wgSlabWG& s)
{
    std::vector<double> v;
    for (int i = 1; i <= s.nLayers(); ++i) v.push_back(s.layer(i).size.GetValue());
    return v;
}

TEST(SlabMatch, DisplacedSlabsShareTheirInterfacesInTheCommonExtent)
{
    const struct {
        const char* name;
        std::vector<double> a, b;
        double x;
        int pA, pB;
        std::vector<double> aAfter, bAfter;
    } rows[] = {
        {"identical slabs", {1, 2}, {1, 2}, 0, 1, 1, {1, 2}, {1, 2}},
        {"(1,2,1) against (2): a zero-thickness cut", {1, 2, 1}, {2}, 0, 3, 1, {1, 0, 2, 1}, {2}},
        {"(3) against (1)", {3}, {1}, 0, 2, 1, {1, 1, 1}, {1}},
        {"B displaced up by 0.5", {2}, {1, 1}, 0.5, 2, 1, {0.5, 1, 0.5}, {1, 0.5, 0.5}},
        {"B displaced down: B is cut", {2}, {2}, -0.5, 1, 2, {1.5, 0.5}, {0.5, 1.5}},
        {"no overlap: the walk runs off the end", {1}, {1}, 5, 2, 1, {1}, {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wgSlabWG a, b;
        Fill(a, row.a);
        Fill(b, row.b);
        int pA = 0, pB = 0;
        // The slabs are compared centre to centre, with B shifted by x. For {2} against {1, 1} at
        // 0.5, A spans -1 to 1 and B spans -0.5 to 1.5 with an interface at 0.5. A is cut at -0.5
        // and 0.5, B at 1, and the overlap starts in layer 2 of A and layer 1 of B.
        a.wgMatchslabs(b, pA, pB, row.x);
        EXPECT_FALSE(zrerr());
        EXPECT_EQ(pA, row.pA);
        EXPECT_EQ(pB, row.pB);
        const std::vector<double> sa = Sizes(a), sb = Sizes(b);
        ASSERT_EQ(sa.size(), row.aAfter.size());
        ASSERT_EQ(sb.size(), row.bAfter.size());
        for (size_t i = 0; i < sa.size(); ++i) EXPECT_NEAR(sa[i], row.aAfter[i], 1e-15) << i;
        for (size_t i = 0; i < sb.size(); ++i) EXPECT_NEAR(sb[i], row.bAfter[i], 1e-15) << i;
        // The total heights are what they were.
        double ha = 0, hb = 0;
        for (double t : row.a) ha += t;
        for (double t : row.b) hb += t;
        EXPECT_NEAR(a.GetHeight(), ha, 1e-14);
        EXPECT_NEAR(b.GetHeight(), hb, 1e-14);
    }
}

TEST(SlabMatch, MatchingAMatchedSlabIsACodeError)
{
    wgSlabWG a, b;
    Fill(a, {3});
    Fill(b, {1});
    int pA = 0, pB = 0;
    a.wgMatchslabs(b, pA, pB, 0);
    ASSERT_EQ(a.nLayers(), 3);
    // Neither position can come out as -7, so finding it again shows that the refused call left
    // its outputs alone.
    pA = pB = -7;
    a.wgMatchslabs(b, pA, pB, 0);
    EXPECT_EQ(int(zrerr()), 507);
    EXPECT_EQ(a.nLayers(), 3);
    EXPECT_EQ(pA, -7);
    zrerr().reset();
}

}  // namespace
