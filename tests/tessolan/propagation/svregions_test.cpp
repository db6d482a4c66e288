// Reflective regions and mask windows as scripts use them: the list
// commands, "setcoeffs", the text blocks of both lists and their older
// versions, weighted mixing, copying and the sampling onto a grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tessolan/propagation/svregions.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace {

// The tests drive one region list two ways, through script commands addressed to "reg" and through
// direct calls, and then compare its fields, its error text or its text block. Run clears the
// global error before each command, so the string it returns belongs to that command alone and is
// empty on success. Read and Text move the list through a text block, which lets whole lists be
// compared as strings. The error state outlives a test, hence the reset on both sides of each one.
class Regions : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
    std::string Run(const std::string& text)
    {
        zrerr().reset();
        cmd.Run(text);
        return zrerr() ? std::string(zrerr().chars()) : std::string();
    }
    static std::string Text(RTregionList& l)
    {
        TextBlock b;
        l.WriteTB(b);
        // getText may give null, and a std::string must not be built from a null pointer.
        return b.getText() ? std::string(b.getText()) : std::string();
    }
    static bool Read(RTregionList& l, const std::string& text)
    {
        TextBlock b;
        if (!b.LoadBlock(text.c_str())) return false;
        // True does not mean that every line was accepted: refused versions and bad shapes still
        // return true and show only in the syntax error count.
        return l.ReadTB(b);
    }

    RTregionList list;
    // Declared after the list it is bound to, so that it is built later and destroyed earlier than
    // the list.
    wgtest::NamedInterp cmd{"reg", list};
};

TEST_F(Regions, InsertAndDeleteByCommand)
{
    // The steps share one list and depend on their order. Positions count from 1, and an insert
    // may go at most one past the end: with two regions, 3 would append but 4 is refused. A
    // refused step leaves the count as it was.
    struct Step {
        const char* command;
        const char* error;
        int count;
    } steps[] = {
        {"reg.insertregion(1,0)", "", 1},
        {"reg.insertregion(2,1)", "", 2},  // count + 1 appends
        {"reg.insertregion(4,0)", "position out of range\n", 2},
        {"reg.insertregion(0,0)", "position out of range\n", 2},
        {"reg.insertregion(1,2)", "undefined type\n", 2},
        {"reg.deleteregion(3)", "position out of range\n", 2},
        {"reg.deleteregion(1)", "", 1},
        {"reg.unalloc()", "", 0},
        {"reg.deleteregion(1)", "position out of range\n", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        EXPECT_EQ(Run(s.command), s.error);
        EXPECT_EQ(list.count(), s.count);
    }
    // The steps above end with an empty list, so positions 1 and 2 are valid again. Type 0 makes a
    // rectangle, type 1 an ellipse.
    Run("reg.insertregion(1,0)");
    Run("reg.insertregion(2,1)");
    EXPECT_EQ(list[1].GetShape().getTypeInt(), int(ZRSHAPE_RECTANGLE));
    EXPECT_EQ(list[2].GetShape().getTypeInt(), int(ZRSHAPE_ELLIPSE));
    EXPECT_EQ(Run("reg.nregions"), "");
    // Run returns only error text; the printed value has to be taken from the interpreter's last
    // output.
    EXPECT_NE(cmd.last.find("2"), std::string::npos) << cmd.last;
}

TEST_F(Regions, SetCoeffsSplitsPowerAQuarterPeriodApart)
{
    Run("reg.insertregion(1,0)");
    const RTregion& r = list[1];
    // The first argument is a power and the second a phase in degrees: r = sqrt(|R|) at that
    // phase, t = sqrt(1 - |R|) 90 degrees further on. For (0.36,30) that is 0.6 at 30 degrees and
    // 0.8 at 120. The sign of R is dropped, so -0.25 gives the same as 0.25.
    struct Row {
        const char* command;
        const char* error;
        double rre, rim, tre, tim;
    } rows[] = {
        {"reg.list[1].setcoeffs(0.25,0)", "", 0.5, 0, 0, std::sqrt(0.75)},
        {"reg.list[1].setcoeffs(-0.25,0)", "", 0.5, 0, 0, std::sqrt(0.75)},
        {"reg.list[1].setcoeffs(0.36,30)", "", 0.6 * std::cos(M_PI / 6), 0.6 * std::sin(M_PI / 6),
         0.8 * std::cos(2 * M_PI / 3), 0.8 * std::sin(2 * M_PI / 3)},
        // Beyond 1 there is no real transmission: refused, nothing changed.
        {"reg.list[1].setcoeffs(1.5,0)", "reflection factor must lie in 0..1\n", 0.6 * std::cos(M_PI / 6),
         0.6 * std::sin(M_PI / 6), 0.8 * std::cos(2 * M_PI / 3), 0.8 * std::sin(2 * M_PI / 3)},
    };
    // All rows act on the same region, so the refused last row must still find the values set by
    // the row before it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(Run(row.command), row.error);
        EXPECT_NEAR(r.rCoeff_re.GetValue(), row.rre, 1e-15);
        EXPECT_NEAR(r.rCoeff_im.GetValue(), row.rim, 1e-15);
        EXPECT_NEAR(r.tCoeff_re.GetValue(), row.tre, 1e-15);
        EXPECT_NEAR(r.tCoeff_im.GetValue(), row.tim, 1e-15);
        EXPECT_NEAR(std::norm(r.T()) + std::norm(r.R()), 1, 1e-15);
    }
    // The coefficients are read-only to scripts.
    EXPECT_NE(Run("reg.list[1].rcoeffre = 0.3"), "");
}

TEST_F(Regions, TextRoundTripAndOlderVersions)
{
    Run("reg.insertregion(1,0)");
    const std::string text = Text(list);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    ASSERT_EQ(text.rfind("begin <RTregionList(1.0)>", 0), 0u) << text;
    const std::string rect = list[1].GetShape().getDefString().Chars();
    EXPECT_NE(text.find("0 0 1 0 0 0 0 0 " + rect), std::string::npos) << text;

    Run("reg.list[1].setcoeffs(0.25,45)");
    Run("reg.insertregion(2,1)");
    list[2].alignment.xalign = 2;
    list[2].alignment.yoff = 1.5;
    const std::string two = Text(list);
    RTregionList back;
    ASSERT_TRUE(Read(back, two));
    EXPECT_EQ(back.count(), 2);
    // Comparing the texts covers each written field at once, including the alignment set on the
    // second region.
    EXPECT_EQ(Text(back), two) << "reads back as the same thing";

    struct Row {
        const char* name;
        const char* block;
        int count;
        int syntaxErrors;
    } rows[] = {
        {"version 0.0 has no alignment codes",
         "begin <RTregionList(0.0)>\n0.5 0 0 0.8 1 2 RECTANGLE(2,3)\nend\n", 1, 0},
        {"version 1.1 is not known", "begin <RTregionList(1.1)>\n0 0 1 0 0 0 0 0 RECTANGLE(2,3)\nend\n", 0, 1},
        {"a bad shape is skipped, the next line read",
         "begin <RTregionList(1.0)>\n0 0 1 0 0 0 0 0 NOSHAPE(1)\n0 0 1 0 0 0 1 2 ELLIPSE(1,1)\nend\n", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        // The count keeps running across reads, so only the difference belongs to this row.
        const int before = GetSyntaxErrCount();
        RTregionList l;
        EXPECT_TRUE(Read(l, row.block));
        EXPECT_EQ(l.count(), row.count);
        EXPECT_EQ(GetSyntaxErrCount() - before, row.syntaxErrors);
    }
    RTregionList old;
    // The line holds six numbers where version 1.0 has eight: real and imaginary r (0.5, 0), real
    // and imaginary t (0, 0.8), then the offsets 1 and 2. The missing alignment codes come out as
    // 0.
    ASSERT_TRUE(Read(old, "begin <RTregionList(0.0)>\n0.5 0 0 0.8 1 2 RECTANGLE(2,3)\nend\n"));
    EXPECT_EQ(old[1].alignment.xalign, 0);
    EXPECT_EQ(old[1].alignment.xoff.GetValue(), 1);
    EXPECT_EQ(old[1].alignment.yoff.GetValue(), 2);
    EXPECT_EQ(old[1].rCoeff_re.GetValue(), 0.5);
    EXPECT_EQ(old[1].tCoeff_im.GetValue(), 0.8);
}

TEST_F(Regions, MaskWindowsReadBackAndRefuseOtherVersions)
{
    IntensityWindowList w;
    wgtest::NamedInterp c("win", w);
    c.Run("win.insertwindow(1,1)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    c.Run("win.list[1].tcoeff = 0.25");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    TextBlock b;
    w.WriteTB(b);
    const std::string text = b.getText();
    EXPECT_EQ(text.rfind("begin <IntensityWindowList(1.0)>", 0), 0u) << text;
    IntensityWindowList back;
    TextBlock r;
    ASSERT_TRUE(r.LoadBlock(text.c_str()));
    ASSERT_TRUE(back.ReadTB(r));
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back[1].tCoeff.GetValue(), 0.25);
    TextBlock o;
    ASSERT_TRUE(o.LoadBlock("begin <IntensityWindowList(0.0)>\n1 0 0 0 0 ELLIPSE(1,1)\nend\n"));
    const int before = GetSyntaxErrCount();
    // The list still holds the window read above. A refused version empties it and counts one
    // syntax error, yet the call returns true.
    EXPECT_TRUE(back.ReadTB(o));
    EXPECT_EQ(back.count(), 0);
    EXPECT_EQ(GetSyntaxErrCount() - before, 1);
}

TEST_F(Regions, WeightedMixNeedsEqualCounts)
{
    RTregionList a, b, c3;
    // The target gets two regions as well, matching both sources.
    for (RTregionList* l : {&a, &b, &list}) {
        l->InsertRegion(1, 0);
        l->InsertRegion(2, 0);
    }
    for (int i = 1; i <= 3; ++i) c3.InsertRegion(i, 0);
    a[1].SetCoeffs(0.0, 0);
    b[1].SetCoeffs(1.0, 0);
    b[2].alignment.xoff = 4;
    // A weight is the share of the second list: the x offsets 0 and 4 at 0.25 give 1, and the
    // reflections 0 and 1 at 0.5 give 0.5.
    list.SetToWeighted(a, b, WeightType(0.25, 0.5, 0.5));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NEAR(list[1].rCoeff_re.GetValue(), 0.5, 1e-15) << "coefficients by the main weight";
    EXPECT_NEAR(list[2].alignment.xoff.GetValue(), 1, 1e-15) << "x offsets by the x weight";
    list[1].SetCoeffs(0.0, 0);
    list.SetToWeighted(a, c3, WeightType(0.5, 0.5, 0.5));
    EXPECT_EQ(std::string(zrerr().chars()), "incompatible reflective region lists\n");
    EXPECT_EQ(list[1].rCoeff_re.GetValue(), 0) << "nothing changed";
    EXPECT_EQ(list.count(), 2);
}

TEST_F(Regions, CopyShortensAndCopiesEveryEntry)
{
    RTregionList five, three;
    // The target starts longer and with ellipses, so a leftover entry or shape would show in the
    // text comparison.
    for (int i = 1; i <= 5; ++i) five.InsertRegion(i, 1);
    for (int i = 1; i <= 3; ++i) three.InsertRegion(i, 0);
    three[2].SetCoeffs(0.5, 10);
    five.CopyFrom(nullptr, three);
    ASSERT_EQ(five.count(), 3);
    EXPECT_EQ(Text(five), Text(three));
}

TEST_F(Regions, SamplingKeepsListOrderAndFlagsImaginaryParts)
{
    // Two rectangles, the second inside the first, on a 10 x 10 grid of
    // 10 um: the centre node holds both, in list order.
    list.InsertRegion(1, 0);
    list.InsertRegion(2, 0);
    ZRRectangle big, small;
    big.setSize(8, 8);
    small.setSize(2, 2);
    // Centred on the grid, the large square spans 1 to 9 um and the small one 4 to 6, so node
    // (2,5) lies in the large one only and the corner in neither.
    list[1].SetShape(big, nullptr);
    list[2].SetShape(small, nullptr);
    list[1].SetCoeffs(0.36, 0);  // r real, t imaginary
    wgProfileGrid g;
    g.nx = g.ny = 10;
    g.xmax = g.ymax = 10;
    wgLayerStackArray map;
    // True reports that some coefficient has an imaginary part; here it is t = 0.8i, while r = 0.6
    // is real.
    EXPECT_TRUE(BuildRegionMap(map, 10, 10, &list, g));
    ASSERT_EQ(map.at(5, 5)->size(), 2u);
    EXPECT_NEAR((*map.at(5, 5))[0].second.real(), 0.6, 1e-15) << "the first region first";
    EXPECT_EQ((*map.at(5, 5))[1].second, std::complex<double>(0)) << "the default region reflects nothing";
    EXPECT_EQ(map.at(2, 5)->size(), 1u);
    EXPECT_EQ(map.at(0, 0)->size(), 0u);
    // At 180 degrees r is -0.6 and t is -0.8i. Both imaginary parts are then cleared by hand,
    // since the sine of a rounded pi need not be exactly zero.
    list[1].SetCoeffs(0.36, 180);
    list[1].tCoeff_im = 0.0;
    list[1].rCoeff_im = 0.0;
    EXPECT_FALSE(BuildRegionMap(map, 10, 10, &list, g)) << "real coefficients";
    // A null list is accepted and reports no imaginary part.
    EXPECT_FALSE(BuildRegionMap(map, 10, 10, nullptr, g));
}

}  // namespace
