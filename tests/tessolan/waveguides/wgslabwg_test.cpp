// The slab waveguide: its block written cover first and read back with the
// substrate as layer 1 for every block version, layer commands through the
// command language, layer matching of neighbouring slices.
#include "tessolan/waveguides/wgslabwg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "wgtest_support.h"

namespace {

// Exercises the slab through its text block, through commands and through direct calls. ReadSlab
// and WriteSlab carry a slab from text to object and back, so the block tests can compare layers,
// checksums and the rewritten text. Layers are numbered from 1 at the bottom, while the block
// lists the top one first, so reading and writing each reverse the order. Errors, the syntax flag
// and the clipboard are shared by the whole process, which is why the fixture clears them and
// several tests reset the pending error between steps.
bool ReadSlab(wgSlabWG& s, const std::string& text)
{
    TextBlock b;
    if (!b.LoadBlock(text.c_str())) return false;
    return s.ReadTB(b);
}

// The text pointer is tested first because a std::string must not be built from null; a block
// without text gives an empty string.
std::string WriteSlab(wgSlabWG& s)
{
    TextBlock b;
    s.WriteTB(b);
    return b.getText() ? b.getText() : "";
}

using wgtest::Layer;

class Slabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        wgObjClipboard().Clear();
    }
    void TearDown() override
    {
        // Clipboard entries keep their slab referenced, so they are dropped here and do not live
        // on into the next test.
        wgObjClipboard().Clear();
        zrerr().reset();
    }
};

TEST_F(Slabs, WrittenCoverFirstAndReadBackWithTheSubstrateAsLayerOne)
{
    wgSlabWG s;
    s.AppendLayer(Layer(2.0, 1.4375));  // substrate
    wgLayer core;
    // Binary fractions read back exactly whatever the number reader rounds.
    core.size = 0.25;
    // A result that tests false means the material call was accepted.
    ASSERT_FALSE(core.ReadMaterialCall(nullptr, "si_1550(0)"));
    core.cfseg = 1;
    core.setFlags("  core layer  ");
    s.AppendLayer(core);
    s.AppendLayer(Layer(1.0, 1.0));  // cover
    const std::string text = WriteSlab(s);
    // Each marker occurs in the line of one layer: thickness 1, index 1 and loss 0 for the cover,
    // the material call for the core, the index for the substrate. Their order in the text is the
    // reverse of the order in which the layers were appended.
    const size_t cover = text.find("1 1 0"), si = text.find("si_1550"), sub = text.find("1.4375");
    ASSERT_NE(cover, std::string::npos) << text;
    EXPECT_LT(cover, si);
    EXPECT_LT(si, sub);
    EXPECT_NE(text.find("core layer"), std::string::npos);
    // With start position 0, rfind can match only at the very beginning, so nothing may precede
    // the header.
    EXPECT_EQ(text.rfind("begin <slabwg(3.3)>", 0), 0u) << text;

    wgSlabWG back;
    ASSERT_TRUE(ReadSlab(back, text)) << zrerr().chars();
    ASSERT_EQ(back.nLayers(), 3);
    EXPECT_DOUBLE_EQ(back.layer(1).nr.xx.GetValue(), 1.4375);
    EXPECT_STREQ(back.layer(2).getMaterialName().Chars(), "si_1550");
    EXPECT_EQ(back.layer(2).cfseg, 1);
    EXPECT_STREQ(back.layer(2).getFlags().Chars(), "core layer");
    EXPECT_DOUBLE_EQ(back.layer(3).nr.xx.GetValue(), 1.0);
    // The checksums cover more of a layer than the single values compared above.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(back.layer(i).GetCheckSum(1), s.layer(i).GetCheckSum(1)) << i;
    EXPECT_EQ(back.GetCheckSum(1), s.GetCheckSum(1));
    EXPECT_DOUBLE_EQ(back.GetHeight(), 3.25);
}

// A layer's flags, as the layer dialog's field gives them, are the rest of
// its line in the file: a line end typed or pasted into them becomes a
// blank, so that the flags read back as they were kept and no line of the
// file is added (a lone CR or LF used to start a line of its own).
TEST_F(Slabs, LayerFlagsWithLineEndsReadBackAsKept)
{
    const struct Row {
        const char* given;
        const char* kept;
    } rows[] = {
        {"silicon\rcore", "silicon core"},
        {"silicon\ncore", "silicon core"},
        {"silicon\r\ncore", "silicon  core"},
        {"\r\n core // a comment\r", "core // a comment"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kept);
        wgSlabWG s;
        s.AppendLayer(Layer(2.0, 1.4375));
        s.AppendLayer(Layer(0.25, 3.5));
        s.AppendLayer(Layer(1.0, 1.0));
        // Each line end character becomes one blank, so CR LF in the middle leaves two, and blanks
        // at either end are trimmed. The slashes in the last row must survive as part of the flags
        // and not be dropped as a comment.
        s.layer(2).setFlags(row.given);
        EXPECT_STREQ(s.layer(2).getFlags().Chars(), row.kept);
        std::string text = WriteSlab(s);
        // One round trip could hide a slow drift, such as a blank gained at each write, so the
        // text goes round three times and must stay identical.
        for (int round = 0; round < 3; ++round) {
            wgSlabWG back;
            ASSERT_TRUE(ReadSlab(back, text)) << zrerr().chars() << text;
            ASSERT_EQ(back.nLayers(), 3) << text;
            EXPECT_STREQ(back.layer(2).getFlags().Chars(), row.kept);
            const std::string again = WriteSlab(back);
            EXPECT_EQ(again, text);
            text = again;
        }
    }
}

TEST_F(Slabs, EveryBlockVersionReadsAndRewritesTheSameStack)
{
    struct Row {
        const char* name;
        const char* block;
        int layers;
        // A six-value tensor gives all three diagonal entries. With four values only xx and yy are
        // given and zz takes the value of xx, so 3.5 and 3.4 read as 3.5, 3.4, 3.5.
        double n1[3];  // bottom layer index xx, yy, zz
        // Version 3.1 gives the loss per micrometre: 0.5 becomes 0.5 * 10000 = 5000 per cm. The
        // 3.0 row has the same 0.5 in its block and keeps it as it is.
        double loss1;  // bottom layer loss xx (1/cm)
        // METALWALL reads as type 1 and MAGWALL as type 2. Blocks without boundary lines leave
        // both types at 0.
        int topType, botType;
    };
    const Row rows[] = {
        {"3.3 with six-value tensor",
         "begin <slabwg(3.3)> \"s\"\n  1 1 0 0\n  0.5 [3.5 0;3.4 2;3.3 0] 0\nend\n",
         2,
         {3.5, 3.4, 3.3},
         0,
         0,
         0},
        {"3.2 with four-value tensor",
         "begin <slabwg(3.2)> \"s\"\n  1 1 0 0\n  0.5 [3.5 0;3.4 0] 0\nend\n",
         2,
         {3.5, 3.4, 3.5},
         0,
         0,
         0},
        {"3.1 losses per micrometre",
         "begin <slabwg(3.1)> \"s\"\n  1 1 0 0\n  0.5 3.2 0.5 0\nend\n",
         2,
         {3.2, 3.2, 3.2},
         5000,
         0,
         0},
        {"3.0 plain", "begin <slabwg(3.0)> \"s\"\n  0.5 3.2 0.5 1 flags here\nend\n", 1, {3.2, 3.2, 3.2}, 0.5, 0, 0},
        {"2.0 with boundary lines",
         "begin <slabwg(2.0)> \"s\"\n  METALWALL 0\n  MAGWALL 0\n  1 1 0 0\n  0.5 3.2 0 0\nend\n",
         2,
         {3.2, 3.2, 3.2},
         0,
         1,
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The flag is cleared for each row, so that one row's syntax error cannot fail the rows
        // after it.
        ResetSyntaxErrFlag();
        wgSlabWG s;
        ASSERT_TRUE(ReadSlab(s, row.block)) << zrerr().chars();
        EXPECT_FALSE(GetSyntaxErrFlag());
        ASSERT_EQ(s.nLayers(), row.layers);
        for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(s.layer(1).nr[i].GetValue(), row.n1[i - 1]);
        EXPECT_DOUBLE_EQ(s.layer(1).alphaCM.xx.GetValue(), row.loss1);
        // The first boundary line read is the top one after the flip.
        EXPECT_EQ(s.topBC.type.GetValue(), row.topType);
        EXPECT_EQ(s.botBC.type.GetValue(), row.botType);
        const std::string again = WriteSlab(s);
        wgSlabWG back;
        ASSERT_TRUE(ReadSlab(back, again)) << again;
        // Old blocks are rewritten in the current format, so the text may differ from the row's
        // block. The stack is compared by checksum, and writing it a second time must give the
        // same text.
        EXPECT_EQ(back.GetCheckSum(1), s.GetCheckSum(1)) << again;
        EXPECT_EQ(WriteSlab(back), again);
    }
}

TEST_F(Slabs, RefusedAndDamagedBlocksSayWhy)
{
    struct Row {
        const char* name;
        const char* block;
        const char* message;  // part of the pending error
    };
    const Row rows[] = {
        {"newer version", "begin <slabwg(3.4)> \"s\"\n  1 1 0 0\nend\n", "slabwg version (3,4) not supported"},
        {"missing boundary of an old block", "begin <slabwg(2.0)> \"s\"\n  METALWALL 0\n  1 1 0 0\nend\n",
         "(boundary conditions)"},
        {"letter line in a new block", "begin <slabwg(3.3)> \"s\"\n  METALWALL 0\nend\n", "METALWALL 0"},
        {"thickness not a number", "begin <slabwg(3.3)> \"s\"\n  thick 1 0 0\nend\n", "thick 1 0 0"},
        {"loss missing", "begin <slabwg(3.3)> \"s\"\n  1 1\nend\n", "1 1"},
        {"four values in a 3.3 block", "begin <slabwg(3.3)> \"s\"\n  1 [3.5 0;3.4 0] 0\nend\n", "[3.5 0;3.4 0]"},
        {"unclosed material call", "begin <slabwg(3.3)> \"s\"\n  1 Si(0.3 0\nend\n", "Si(0.3 0"},
        {"cfseg not a number", "begin <slabwg(3.3)> \"s\"\n  1 1 0 x\nend\n", "1 1 0 x"},
        {"cfseg missing after the loss", "begin <slabwg(3.3)> \"s\"\n  1 1.5 0\nend\n", "1 1.5 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the message of the row before could satisfy the search below.
        zrerr().reset();
        wgSlabWG s;
        EXPECT_FALSE(ReadSlab(s, row.block));
        // Only a part of the message is compared. For a damaged layer line that part is the text
        // of the line itself, so the user can find it in the file.
        EXPECT_NE(std::string(zrerr().chars()).find(row.message), std::string::npos) << zrerr().chars();
    }
}

TEST_F(Slabs, LayerCommandsKeepTheOrder)
{
    // Clipboard entries hold a counted reference to the slab they came from.
    zrRefPtr<wgSlabWG> held(new wgSlabWG);
    wgSlabWG& s = *held;
    for (int i = 1; i <= 4; ++i) s.AppendLayer(Layer(i, 1.0 + i / 10.0));  // sizes 1..4 tell the layers apart
    wgtest::NamedInterp cmd("slab", s);
    auto sizes = [&s] {
        std::vector<double> v;
        for (int i = 1; i <= s.nLayers(); ++i) v.push_back(s.layer(i).size.GetValue());
        return v;
    };
    cmd.Run("slab.copylayers(2,3)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(wgObjClipboard().size(), 2);
    // Position 5 is one past the last of four layers, so the paste appends.
    cmd.Run("slab.pastelayers(5)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(sizes(), (std::vector<double>{1, 2, 3, 4, 2, 3}));
    // The arguments are single positions, each applied to what the one before has left. Position 1
    // takes the layer of size 1 and leaves {2, 3, 4, 2, 3}; position 2 then takes the 3.
    cmd.Run("slab.deletelayers(1,2)");
    EXPECT_EQ(sizes(), (std::vector<double>{2, 4, 2, 3}));
    // Position 1 twice cuts two layers, first the 2 and then the 4 that has moved down into its
    // place.
    cmd.Run("slab.cutlayers(1,1)");
    EXPECT_EQ(sizes(), (std::vector<double>{2, 3}));
    // Only the 2 and the 4 come back, in the order they were cut: the cut replaced the layers
    // copied earlier.
    cmd.Run("slab.pastelayers(1)");
    EXPECT_EQ(sizes(), (std::vector<double>{2, 4, 2, 3}));
    // With four layers position 5 is again the top, and the new layer starts with a thickness of
    // 1.
    cmd.Run("slab.insertlayer(5)");
    ASSERT_FALSE(zrerr());
    EXPECT_EQ(s.nLayers(), 5);
    EXPECT_DOUBLE_EQ(s.layer(5).size.GetValue(), 1.0);
    cmd.Run("slab.insertlayer(0)");
    EXPECT_NE(std::string(zrerr().chars()).find("out of range"), std::string::npos);
    zrerr().reset();
    cmd.Run("slab.deletelayers(9)");
    // The upper limit in the message is the present number of layers, and the refused command
    // removes nothing.
    EXPECT_EQ(std::string(zrerr().chars()), "deletelayers: pos1 = 9 is outside its allowed range: 1 to 5\n");
    EXPECT_EQ(s.nLayers(), 5);
    zrerr().reset();
    EXPECT_NE(cmd.Run("slab.nlayers()").find('5'), std::string::npos);
}

TEST_F(Slabs, MatchingGivesNeighboursTheSameBoundaries)
{
    wgSlabWG a, b;
    a.AppendLayer(Layer(1, 1.4));
    a.AppendLayer(Layer(2, 1.5));
    b.AppendLayer(Layer(1.5, 1.4));
    b.AppendLayer(Layer(1.5, 3.5));
    // The free function measures both slabs from a common bottom. The interfaces of a lie at 1 and
    // 3, those of b at 1.5 and 3; together they are 1, 1.5 and 3, which gives the thicknesses 1,
    // 0.5 and 1.5.
    ASSERT_TRUE(wgMatchslabs(a, b)) << zrerr().chars();
    ASSERT_EQ(a.nLayers(), 3);
    ASSERT_EQ(b.nLayers(), 3);
    const double want[] = {1, 0.5, 1.5};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(a.layer(i).size.GetValue(), want[i - 1], 1e-15);
        EXPECT_NEAR(b.layer(i).size.GetValue(), want[i - 1], 1e-15);
    }
    EXPECT_EQ(a.getSplits().size(), 1);
    EXPECT_EQ(b.getSplits().size(), 1);
    // The split layer keeps its material on both sides of the new boundary.
    EXPECT_DOUBLE_EQ(a.layer(2).nr.xx.GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(b.layer(2).nr.xx.GetValue(), 1.4);
    EXPECT_DOUBLE_EQ(b.layer(3).nr.xx.GetValue(), 3.5);
    int first = 0, last = 0;
    // The range is given in layer numbers from before the split. Layer 1 of b now fills layers 1
    // and 2, so the old layer 2 is found at 3.
    EXPECT_TRUE(b.GetLayerRange(wgLayerRange{2, 2}, first, last));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 3);
    a.flip();
    EXPECT_EQ(zrerr(), ZRERR_CODE);  // a split slab keeps its order
    zrerr().reset();
    // Slabs that already carry splits are refused, just as the flip was.
    EXPECT_FALSE(wgMatchslabs(a, b));
    EXPECT_EQ(zrerr(), ZRERR_CODE);
    zrerr().reset();

    wgSlabWG c, d;
    c.AppendLayer(Layer(3, 1.4));
    d.AppendLayer(Layer(3.5, 1.4));
    // Where only the total heights differ no interface is added: the single layer of the lower
    // slab grows from 3 to 3.5.
    EXPECT_TRUE(wgMatchslabs(c, d));
    EXPECT_DOUBLE_EQ(c.layer(1).size.GetValue(), 3.5);
    EXPECT_EQ(c.nLayers(), 1);
}

TEST_F(Slabs, PreparationAndThinLayers)
{
    wgSlabWG s;
    s.AppendLayer(Layer(1, 1.5));
    s.AppendLayer(Layer(1e-16, 2.0));
    s.AppendLayer(Layer(1, 1.0));
    s.Prepare(1.55);
    ASSERT_FALSE(zrerr());
    const double k0 = s.getK0();
    EXPECT_DOUBLE_EQ(k0, 2 * 3.14159265358979323846 / 1.55);
    EXPECT_DOUBLE_EQ(s.layer(1).eps.xx.real(), 2.25);
    // A wavelength of zero is reported and k0 keeps the value of the last good call, so the slab
    // stays prepared for 1.55.
    s.Prepare(0);
    EXPECT_STREQ(zrerr().chars(), "wavelength was <=0");
    EXPECT_DOUBLE_EQ(s.getK0(), k0);
    zrerr().reset();
    // The layer of 1e-16 goes and the one above it moves down, so layer(2) below is the former
    // layer 3.
    s.RemoveThinLayers();
    EXPECT_EQ(s.nLayers(), 2);
    // The slab's temperature is set before Prepare, after which the layer must show it.
    s.temp = 80.0;
    s.Prepare(1.3);
    EXPECT_DOUBLE_EQ(s.layer(2).T.GetValue(), 80.0);
}

}  // namespace
