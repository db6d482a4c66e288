// The fibre waveguide: radial profiles of the three subtypes, point
// queries across ring boundaries, the checksum of everything that shapes
// the modes, its text blocks and the ring commands.
#include "tessolan/waveguides/fwguide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "wgtest_support.h"

namespace {

// A ring of explicit index and loss.
inline wgLayer Ring(double size, double n, double loss = 0) { return wgtest::Layer(size, n, loss); }

// The error state and the syntax flag are global and outlive a test, so both are cleared before
// each one; a leftover error would fail the first check that none is set.
class Fibres : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
    }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(Fibres, StepIndexProfiles)
{
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> rings;  // size, index
        std::vector<double> radii;
        std::vector<double> index;
    };
    // Radii are running sums of the ring sizes: sizes 1, 1 and 2 end at 1, 2 and 4. The zero ring
    // carries the index 9, which would stand out in the profile if it were given a segment.
    const Row rows[] = {
        {"one ring of radius R", {{2.0, 1.5}}, {1.0, 2.0}, {1.5, 1.5}},
        {"core and cladding", {{1.0, 1.5}, {4.0, 1.45}}, {1.0, 5.0}, {1.5, 1.45}},
        {"a zero ring takes no segment", {{1.0, 1.5}, {0.0, 9.0}, {4.0, 1.45}}, {1.0, 5.0}, {1.5, 1.45}},
        {"three rings", {{1, 1.5}, {1, 1.47}, {2, 1.45}}, {1, 2, 4}, {1.5, 1.47, 1.45}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrRefPtr<FWGuide> f(new FWGuide);
        for (const auto& r : row.rings) f->AppendLayer(Ring(r.first, r.second));
        f->Prepare(1.55, nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const FWGuideRadialProfile& p = f->getProfile();
        ASSERT_EQ(p.n, int(row.radii.size()));
        // The profile arrays count from 1. Entry 0 of radius is the inner edge of the first
        // segment, so the width check below holds for k = 1 too.
        for (int k = 1; k <= p.n; ++k) {
            EXPECT_DOUBLE_EQ(p.radius[size_t(k)], row.radii[size_t(k - 1)]) << k;
            EXPECT_DOUBLE_EQ(p.eps[size_t(k)].real(), std::pow(row.index[size_t(k - 1)], 2)) << k;
            EXPECT_DOUBLE_EQ(p.width[size_t(k)], p.radius[size_t(k)] - p.radius[size_t(k - 1)]) << k;
        }
    }
}

TEST_F(Fibres, SplineProfileFollowsTheSampledIndex)
{
    // A smooth graded index, flat at the axis: eps(r) = 2.1 + 0.1 exp(-r^2).
    auto eps = [](double r) { return 2.1 + 0.1 * std::exp(-r * r); };
    zrRefPtr<FWGuide> f(new FWGuide);
    f->subtype = FWGuide::SPLINE;
    f->spline_nseg = 100;
    const int m = 31;
    const double step = 0.1;
    // Sample j lies at radius (j - 1) * 0.1, since each size is the distance from the sample
    // before. The first has none before it; it gets the size 7 to show that Prepare sets it to 0
    // instead of shifting the whole profile outwards.
    for (int j = 1; j <= m; ++j) f->AppendLayer(Ring(j == 1 ? 7.0 : step, std::sqrt(eps((j - 1) * step))));
    f->Prepare(1.3, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_DOUBLE_EQ(f->layer(1).size.GetValue(), 0.0) << "the first sample lies on the axis";
    const FWGuideRadialProfile& p = f->getProfile();
    ASSERT_EQ(p.n, 100);
    // 31 samples span 30 steps, so R = 3 and each of the 100 segments is 0.03 wide.
    const double R = (m - 1) * step;
    for (int k = 1; k <= 100; ++k) {
        // A segment holds one constant value, that of the index curve at its middle: the first
        // covers 0 to 0.03 and is compared at 0.015. The tolerance leaves room for the spline's
        // own error between samples.
        const double mid = (k - 0.5) * R / 100;
        EXPECT_NEAR(p.eps[size_t(k)].real(), eps(mid), 2e-5) << k;
        EXPECT_NEAR(p.radius[size_t(k)], k * R / 100, 1e-12);
    }
    // A corner flag on the axis sample starts no piece of its own: the same
    // graded index, not a profile of zeros.
    f->layer(1).cornerp = 1;
    // The profile must be built again by Prepare after a change to a ring.
    f->Prepare(1.3, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (int k = 1; k <= 100; ++k)
        EXPECT_NEAR(f->getProfile().eps[size_t(k)].real(), eps((k - 0.5) * R / 100), 2e-5) << k;

    // A corner splits the spline: a flat core meeting a falling cladding
    // keeps both sides exact, where one smooth spline would overshoot.
    zrRefPtr<FWGuide> c(new FWGuide);
    c->subtype = FWGuide::SPLINE;
    c->spline_nseg = 40;
    const double n[] = {1.5, 1.5, 1.5, 1.45, 1.4};
    for (int j = 0; j < 5; ++j) c->AppendLayer(Ring(j == 0 ? 0 : 1.0, n[j]));
    // The samples lie at radii 0 to 4, so this corner is at radius 2. With 40 segments of 0.1, the
    // first 20 lie inside it and must be 1.5 squared = 2.25 to rounding.
    c->layer(3).cornerp = 1;
    c->Prepare(1.3, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    for (int k = 1; k <= 20; ++k) EXPECT_NEAR(c->getProfile().eps[size_t(k)].real(), 2.25, 1e-12) << k;
    // One segment above the limit makes Prepare set the error; the limit itself is not tried here.
    c->spline_nseg = FWGuide::MAX_SPLINE_NSEG + 1;
    c->Prepare(1.3, nullptr);
    EXPECT_TRUE(zrerr());
}

TEST_F(Fibres, GaussianAndPointQueries)
{
    zrRefPtr<FWGuide> g(new FWGuide);
    g->subtype = FWGuide::GAUSS;
    g->AppendLayer(Ring(4.5, 1.0));
    // The Gaussian form takes its index from here: Prepare writes 1.46 over the 1.0 the ring was
    // made with, and the profile follows.
    g->gaus_neff = 1.46;
    g->Prepare(1.55, nullptr);
    ASSERT_FALSE(zrerr());
    EXPECT_NEAR(g->getProfile().eps[1].real(), 1.46 * 1.46, 1e-15);
    EXPECT_DOUBLE_EQ(g->layer(1).nr.xx.GetValue(), 1.46);
    EXPECT_TRUE(g->IsLossless());

    zrRefPtr<FWGuide> f(new FWGuide);
    f->AppendLayer(Ring(1.0, 1.5));
    // The cladding alone has a loss, which serves below as a mark telling which ring's material a
    // region got.
    f->AppendLayer(Ring(1.0, 1.45, 1.0));
    f->Prepare(1.55, nullptr);
    double W, H;
    f->GetSize(W, H);
    // The box is twice the outer radius, 2 * (1 + 1) = 4, so the fibre's axis lies at (2, 2) and
    // not at the origin.
    EXPECT_DOUBLE_EQ(W, 4.0);
    struct Row {
        const char* name;
        double x, y;
        double nSegment;     // index of the profile segment
        bool outerMaterial;  // the region's own ring is the cladding
    };
    // At (3, 2) the distance from the axis is exactly 1. The profile segment includes its outer
    // edge and still gives the core's 1.5, while the ring lookup already gives the cladding. At
    // (0, 0) the distance is about 2.83, beyond the radius 2, and the outermost ring answers.
    const Row rows[] = {
        {"axis", 2, 2, 1.5, false},
        {"on the core boundary", 3, 2, 1.5, true},
        {"cladding", 2, 3.5, 1.45, true},
        {"outside the fibre", 0, 0, 1.45, true},
    };
    wgGetRixWorkSp ws;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wgRegion r;
        f->GetRegionAt(r, row.x, row.y, ws);
        EXPECT_NEAR(std::sqrt(r.eps.xx).real(), row.nSegment, 1e-9);
        EXPECT_EQ(r.alphaCM.xx.GetValue() > 0, row.outerMaterial);
    }
    EXPECT_FALSE(f->IsLossless());
    // The width scales with the ellipticity, and a negative one is replaced by 1e-10: a tiny
    // positive width, never zero or negative.
    f->ellipticity = -1.0;
    f->GetSize(W, H);
    EXPECT_DOUBLE_EQ(W, 2 * 2 * 1e-10);
}

TEST_F(Fibres, ChecksumSeesEverythingThatShapesTheModes)
{
    auto sum = [](FWGuide& f) { return f.GetCheckSum(2, nullptr); };
    zrRefPtr<FWGuide> g(new FWGuide);
    g->subtype = FWGuide::GAUSS;
    g->AppendLayer(Ring(4.5, 1.0));
    const CheckSum base = sum(*g);
    struct Row {
        const char* name;
        void (*change)(FWGuide&);
    };
    const Row rows[] = {
        {"gaussian radius", [](FWGuide& f) { f.layer(1).size = 5.0; }},
        {"gaussian shape", [](FWGuide& f) { f.gaus_sigma = 2.0; }},
        {"ellipticity", [](FWGuide& f) { f.ellipticity = 1.2; }},
        {"temperature", [](FWGuide& f) { f.temp = 80.0; }},
        {"spline segments",
         [](FWGuide& f) {
             f.subtype = FWGuide::SPLINE;
             f.spline_nseg = 50;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrRefPtr<FWGuide> c(new FWGuide);
        c->CopyFrom(*g, nullptr, nullptr, 0);
        // The copy has to match first; otherwise a difference after the change could come from the
        // copying.
        EXPECT_EQ(sum(*c), base);
        row.change(*c);
        // Turning the guide into a spline may change the sum by itself, so comparing with the base
        // would prove nothing about the segment count. Two spline copies that differ only in 50
        // against 100 segments do.
        if (c->subtype == FWGuide::SPLINE) {
            zrRefPtr<FWGuide> d(new FWGuide);
            d->CopyFrom(*c, nullptr, nullptr, 0);
            d->spline_nseg = 100;
            EXPECT_NE(sum(*c), sum(*d));
        } else {
            EXPECT_NE(sum(*c), base);
        }
    }
    // The guide temperature reaches the rings.
    zrRefPtr<FWGuide> t(new FWGuide);
    t->AppendLayer(Ring(1, 1.5));
    t->temp = 60.0;
    t->Prepare(1.55, nullptr);
    EXPECT_DOUBLE_EQ(t->layer(1).T.GetValue(), 60.0);
    // Only -1000 leaves each ring its own temperature; any other value,
    // 0 included, is given to all of them.
    for (const double given : {0.0, -1500.0, -1000.0}) {
        // With its own 25 degrees, the ring ends at 0 for a guide value of 0, at -1500 for -1500,
        // and stays at 25 only for -1000. A test for negative values in place of the exact one
        // would fail the second case.
        zrRefPtr<FWGuide> u(new FWGuide);
        u->AppendLayer(Ring(1, 1.5));
        u->layer(1).T = 25.0;
        u->temp = given;
        u->Prepare(1.55, nullptr);
        EXPECT_DOUBLE_EQ(u->layer(1).T.GetValue(), given == -1000.0 ? 25.0 : given) << given;
    }
}

std::string Write(FWGuide& f)
{
    TextBlock b;
    f.WriteTB(b, "fibre.mat");
    // getText may give null, from which a std::string must not be built.
    return b.getText() ? b.getText() : "";
}

TEST_F(Fibres, BlocksReadBackTheSameFibre)
{
    struct Row {
        const char* name;
        const char* block;
        int subtype, rings;
        const char* check;  // which ring property to look at
        double value;
    };
    // Each row reads one form of block and looks at one property. METALWALL closes the ring list
    // and sets the boundary, so it doesn't count as a ring. In the 1.1 ring block the loss is
    // scaled by 1e4 on reading: 0.5 becomes 5000. The line holding only a size is dropped without
    // failing the read, so the ring after it becomes ring 1.
    const Row rows[] = {
        {"step index with a material ring",
         "begin <fwg_wguide(3.0)>\n  \"f.mat\" -1000\n  0\n  1\n  begin <fwg_layers(1.2)>\n"
         "    1.5 1.45 0 1 0\n    10 silica(0) 0 0\n    METALWALL 0\n  end\nend\n",
         0, 2, "material", 0},
        {"anisotropic ring",
         "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  0\n  1\n  begin <fwg_layers(1.2)>\n"
         "    2 [1.45 0;1.46 0.5] 0 0\n  end\nend\n",
         0, 1, "nr22", 1.46},
        {"losses of a 1.1 ring block",
         "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  0\n  1\n  begin <fwg_layers(1.1)>\n"
         "    2 1.45 0.5 0 0\n  end\nend\n",
         0, 1, "loss", 5000},
        {"gaussian", "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  1\n  4.5\n  2\n  1.46\nend\n", 1, 1, "nr11", 1.46},
        {"spline keeps its ellipticity",
         "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  2\n  1.25 20\n  begin <fwg_layers(1.2)>\n"
         "    0 1.5 0 0 0\n    1 1.45 0 0 1\n    1 1.44 0 0 0\n  end\nend\n",
         2, 3, "ellipticity", 1.25},
        {"a ring line of its size only is skipped",
         "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  0\n  1\n  begin <fwg_layers(1.2)>\n"
         "    2\n    1 1.45 0 0 0\n  end\nend\n",
         0, 1, "size", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrRefPtr<FWGuide> f(new FWGuide);
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(row.block));
        ZRString mat;
        ASSERT_TRUE(f->ReadTB(b, mat)) << zrerr().chars();
        EXPECT_EQ(f->subtype, row.subtype);
        ASSERT_EQ(f->nLayers(), row.rings);
        const std::string what = row.check;
        if (what == "material") {
            EXPECT_STREQ(f->layer(2).getMaterialName().Chars(), "silica");
            EXPECT_EQ(f->layer(1).cfseg, 1);
            EXPECT_EQ(f->bc.type.GetValue(), WGBC_METAL);
        } else if (what == "nr22") {
            EXPECT_DOUBLE_EQ(f->layer(1).nr.yy.GetValue(), row.value);
            // The bracket's first pair reaches zz and its second yy, here with the loss 0.5.
            EXPECT_DOUBLE_EQ(f->layer(1).nr.zz.GetValue(), 1.45);
            EXPECT_DOUBLE_EQ(f->layer(1).alphaCM.yy.GetValue(), 0.5);
        } else if (what == "loss") {
            EXPECT_DOUBLE_EQ(f->layer(1).alphaCM.xx.GetValue(), row.value);
        } else if (what == "nr11") {
            EXPECT_DOUBLE_EQ(f->layer(1).nr.xx.GetValue(), row.value);
            EXPECT_EQ(f->spline_nseg, 1);
        } else if (what == "ellipticity") {
            EXPECT_DOUBLE_EQ(f->ellipticity.GetValue(), row.value);
            EXPECT_EQ(f->spline_nseg, 20);
            EXPECT_EQ(f->layer(2).cornerp, 1);
        } else if (what == "size") {
            EXPECT_DOUBLE_EQ(f->layer(1).size.GetValue(), row.value);
        }
        // The written text is compared with a second writing, not with the row's block, which may
        // be laid out otherwise or hold a skipped line. Equal checksums show that nothing shaping
        // the modes was lost, and equal texts that writing has settled after one pass.
        const std::string again = Write(*f);
        zrRefPtr<FWGuide> back(new FWGuide);
        TextBlock b2;
        ASSERT_TRUE(b2.LoadBlock(again.c_str()));
        ASSERT_TRUE(back->ReadTB(b2, mat)) << again;
        EXPECT_EQ(back->GetCheckSum(5, nullptr), f->GetCheckSum(5, nullptr)) << again;
        EXPECT_EQ(Write(*back), again);
    }
    zrRefPtr<FWGuide> f(new FWGuide);
    TextBlock old;
    ASSERT_TRUE(old.LoadBlock("begin <fwg_wguide(2.0)>\nend\n"));
    ZRString mat;
    // A block marked 2.0 is refused by the return value, unlike a skipped ring line.
    EXPECT_FALSE(f->ReadTB(old, mat));
}

// Each form's parameter lines hold their fields and nothing more: a value
// split in two is refused, never read as its first part, and the message
// quotes the line.
TEST_F(Fibres, ParameterLinesWithAFieldMoreAreRefused)
{
    // This tail also closes the outer block with its last end. The Gaussian rows have no ring list
    // and so write that end themselves.
    const std::string rings = "  begin <fwg_layers(1.2)>\n    1 1.45 0 0 0\n    1 1.44 0 0 0\n  end\nend\n";
    const struct {
        const char* name;
        std::string block;
        const char* quoted;  // what the message quotes
    } rows[] = {
        {"subtype", "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  0 2\n  1\n" + rings, "0 2"},
        {"step ellipticity", "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  0\n  1 3\n" + rings, "1 3"},
        {"spline segments", "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  2\n  1.25 20 4\n" + rings, "1.25 20 4"},
        {"spline segments missing", "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  2\n  1.25 // 20\n" + rings,
         "1.25 // 20"},
        {"gaussian width", "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  1\n  4.5 5\n  2\n  1.46\nend\n", ""},
        {"gaussian index", "begin <fwg_wguide(3.0)>\n  \"\" -1000\n  1\n  4.5\n  2\n  1.46 1\nend\n", ""},
        {"temperature missing", "begin <fwg_wguide(3.0)>\n  \"\"\n  0\n  1\n" + rings, "\"\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both marks must be cleared for each row, or a refusal in one row would count as a
        // refusal in the next.
        zrerr().reset();
        ResetSyntaxErrFlag();
        zrRefPtr<FWGuide> f(new FWGuide);
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(row.block.c_str()));
        ZRString mat;
        // The message may be printed or kept in the error state, so standard output is caught and
        // both are searched. The capture has to be ended before the next row starts another.
        testing::internal::CaptureStdout();
        const bool ok = f->ReadTB(b, mat);
        const std::string printed = testing::internal::GetCapturedStdout();
        // A refusal shows in either of two ways: ReadTB returns false, or it returns true with the
        // syntax flag raised. A caller that looks at the return value alone would miss the second.
        EXPECT_TRUE(!ok || GetSyntaxErrFlag()) << printed;
        EXPECT_NE((printed + zrerr().chars()).find(row.quoted), std::string::npos) << printed << zrerr().chars();
    }
    zrerr().reset();
    // TearDown clears only the error state, so the syntax flag raised here is put back by hand.
    ResetSyntaxErrFlag();
}

TEST_F(Fibres, DefaultNodeAndRingCommands)
{
    FWGuideNode node;
    // The node owns the guide; this pointer is valid only while node lives.
    FWGuide* f = static_cast<FWGuide*>(node.getGuide());
    ASSERT_EQ(f->nLayers(), 2);
    EXPECT_DOUBLE_EQ(f->layer(1).nr.xx.GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(f->layer(2).nr.xx.GetValue(), 1.0);
    wgtest::NamedInterp cmd("fwg", *f);
    // A new ring may go one place past the end: with two rings, position 3 appends. With three
    // rings the last valid position is then 4, so 5 is refused and the count stays at 3.
    cmd.Execute("fwg.insertlayer(3)");
    EXPECT_FALSE(zrerr());
    EXPECT_EQ(f->nLayers(), 3);
    cmd.Execute("fwg.insertlayer(5)");
    EXPECT_STREQ(zrerr().chars(), "out of range");
    zrerr().reset();
    // Two deletions bring three rings down to one. The third is refused, since a fibre keeps at
    // least one ring, and the count checked at the end is still 1.
    cmd.Execute("fwg.deletelayer(1)");
    cmd.Execute("fwg.deletelayer(1)");
    EXPECT_FALSE(zrerr());
    cmd.Execute("fwg.deletelayer(1)");
    EXPECT_STREQ(zrerr().chars(), "must have at least one layer");
    zrerr().reset();
    EXPECT_EQ(f->nLayers(), 1);
}

}  // namespace
