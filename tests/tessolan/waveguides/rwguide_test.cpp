// The slice (rib) waveguide: the effective slab of each slice, point
// queries, shared slabs in checksums and copies, its text block over the
// versions, and the slice commands as a script sends them.
#include "tessolan/waveguides/rwguide.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrsfhandler.h"
#include "wgtest_support.h"

namespace {

using wgtest::Layer;
using wgtest::Slab;

// Lists a slab's layers from the bottom up as (thickness, xx index) pairs. Layers are numbered
// from 1, hence the loop bounds. The plain pairs let a test compare a whole slab with a table row.
std::vector<std::pair<double, double>> Layers(const wgSlabWG& s)
{
    std::vector<std::pair<double, double>> v;
    for (int i = 1; i <= s.nLayers(); ++i) v.push_back({s.layer(i).size.GetValue(), s.layer(i).nr.xx.GetValue()});
    return v;
}

// Fixture for the tests that work on a bare guide. The error object, the syntax error flag and the
// waveguide clipboard outlive a single test, so they are cleared here; otherwise an error or
// copied slices from one test would show up in the next.
class Ribs : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        wgObjClipboard().Clear();
    }
    void TearDown() override
    {
        wgObjClipboard().Clear();
        zrerr().reset();
    }
    // A rib: 2 um oxide, 0.25 um silicon and 1 um air; the side slices are
    // etched through the air and 0.125 um into the silicon.  (Binary
    // fractions, so that written values read back bit for bit.)
    zrRefPtr<RWGuide> Rib()
    {
        // All three slices are given the same slab object, not three equal ones. The sharing,
        // checksum and event tests depend on this. The local reference ends with this function, so
        // from then on the guide's slices keep the slab alive.
        zrRefPtr<RWGuide> g(new RWGuide);
        zrRefPtr<wgSlabWG> soi = Slab({{2.0, 1.4375}, {0.25, 3.5}, {1.0, 1.0}});
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(g->InsertSlice(i, soi.get()));
            // Widths are 1, 0.5 and 1, so the guide is 2.5 wide and the ridge spans x = 1 to 1.5.
            // The side etch of 1.125 is measured from the top at 3.25, which leaves silicon from 2
            // to 2.125 there.
            g->SetSliceWidth(i, zrParameter<double>(i == 2 ? 0.5 : 1.0));
            g->SetSliceEtch(i, zrParameter<double>(i == 2 ? 0.0 : 1.125));
        }
        return g;
    }
};

TEST_F(Ribs, EffectiveSlabOfEachSliceIsFullHeight)
{
    struct Row {
        const char* name;
        double etch;
        std::vector<std::pair<double, double>> want;
    };
    // The tallest slab (height 3) sets H; the slice's own slab is 2.5 high.
    const Row rows[] = {
        {"no etch: the top layer stretched to H", 0, {{1, 1.5}, {1, 3.5}, {1.0, 1.0}}},
        {"etch into the cover", 0.25, {{1, 1.5}, {1, 3.5}, {0.5, 1.0}, {0.5, 1.0}}},
        {"cut exactly at a layer boundary", 1.0, {{1, 1.5}, {1, 3.5}, {1, 1.0}}},
        {"etch into the core", 1.5, {{1, 1.5}, {0.5, 3.5}, {1.5, 1.0}}},
        {"etch the full height: top material only", 3.0, {{3, 1.0}}},
        {"etch deeper than the guide", 7.0, {{3, 1.0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrRefPtr<RWGuide> g(new RWGuide);
        zrRefPtr<wgSlabWG> tall = Slab({{3.0, 1.45}});
        zrRefPtr<wgSlabWG> s = Slab({{1.0, 1.5}, {1.0, 3.5}, {0.5, 1.0}});
        // This slice is here just for its height: without it H would be 2.5 and the expected
        // fillers would come out 0.5 thinner.
        ASSERT_TRUE(g->InsertSlice(1, tall.get()));
        ASSERT_TRUE(g->InsertSlice(2, s.get()));
        g->SetSliceEtch(2, zrParameter<double>(row.etch));
        wgSlabWG out;
        g->GetSliceSlab(2, out);
        const auto got = Layers(out);
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(got.size(), row.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Thicknesses come out of sums and differences, so they get a small tolerance; the
            // indices are carried over from the source layers and are compared as doubles without
            // one.
            EXPECT_NEAR(got[i].first, row.want[i].first, 1e-14) << i;
            EXPECT_DOUBLE_EQ(got[i].second, row.want[i].second) << i;
        }
        EXPECT_NEAR(out.GetHeight(), 3.0, 1e-14);
    }
}

TEST_F(Ribs, PointQueriesFollowSlicesAndLayers)
{
    zrRefPtr<RWGuide> g = Rib();
    g->Prepare(1.55, nullptr);
    ASSERT_FALSE(zrerr());
    double w, h;
    g->GetSize(w, h);
    // 1 + 0.5 + 1 wide, and 2 + 0.25 + 1 high.
    EXPECT_DOUBLE_EQ(w, 2.5);
    EXPECT_DOUBLE_EQ(h, 3.25);
    struct Row {
        const char* name;
        double x, y, n;
    };
    // Beside the ridge the silicon ends at 2.125, so y = 2.1 and y = 2.15 fall on either side of
    // the etched surface, while y = 2.2 is still core inside the ridge. Points outside the box
    // take the nearest slice and layer: x = 9 reads the right slice, and (-1, -1) reads the oxide
    // of the left one.
    const Row rows[] = {
        {"ridge core", 1.25, 2.2, 3.5},
        {"slab beside the ridge", 0.5, 2.1, 3.5},
        {"etched above the slab", 0.5, 2.15, 1.0},
        {"oxide", 2.4, 1.0, 1.4375},
        {"beyond the right edge", 9, 2.1, 3.5},
        {"below and left of the box", -1, -1, 1.4375},
        {"back to the ridge", 1.25, 2.2, 3.5},
        {"air above the ridge", 1.25, 2.3, 1.0},
    };
    // One work space serves all rows on purpose. The points jump between slices and come back to
    // the ridge, so a result held over from the previous query would give a wrong index.
    wgGetRixWorkSp ws;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(g->GetNTensorAt(row.x, row.y, ws).yy.real(), row.n, 1e-12);
    }
    EXPECT_TRUE(g->IsLossless());
    EXPECT_TRUE(g->IsIsotropic());
    double l, r, b, t;
    zrRefPtr<RWGuide> empty(new RWGuide);
    // w and h still hold 2.5 and 3.25 from above, so the zero sum shows that GetSize writes both
    // outputs even when there are no slices. The four PML values below start uninitialised and are
    // checked the same way.
    empty->GetSize(w, h);
    EXPECT_EQ(w + h, 0.0);
    empty->GetPMLPars(l, r, b, t);
    EXPECT_EQ(l + r + b + t, 0.0);
}

TEST_F(Ribs, SharedSlabCountsOnceAndStaysSharedInCopies)
{
    zrRefPtr<RWGuide> shared = Rib();
    zrRefPtr<RWGuide> separate = Rib();
    // Same structure, but slice 3 gets a private copy of the slab.
    zrRefPtr<wgSlabWG> own(new wgSlabWG);
    // The copy has the same layers as the original, so the two guides differ only in which slices
    // share a slab object.
    own->CopyFrom(*separate->slice(3).slab, nullptr, nullptr, 0);
    ASSERT_TRUE(separate->SetSliceSlab(3, own.get()));
    // The checksum covers the sharing pattern as well as the layer values: three slices on one
    // slab do not equal two on one slab and the third on an equal copy.
    EXPECT_NE(shared->GetCheckSum(1, nullptr), separate->GetCheckSum(1, nullptr));

    zrRefPtr<RWGuide> copy(new RWGuide);
    copy->CopyFrom(*shared, nullptr, nullptr, 0);
    ASSERT_EQ(copy->nSlices(), 3);
    // Copying duplicates the slab once and points the copied slices at that duplicate. The sharing
    // pattern survives, yet a later edit of the copy's slab cannot reach the source guide.
    EXPECT_EQ(copy->slice(1).slab.get(), copy->slice(3).slab.get());
    EXPECT_NE(copy->slice(1).slab.get(), shared->slice(1).slab.get());
    EXPECT_EQ(copy->GetCheckSum(1, nullptr), shared->GetCheckSum(1, nullptr));
    // The kinds combine as bits: 5 is kind 1 together with kind 4.
    EXPECT_EQ(copy->GetCheckSum(5, nullptr), shared->GetCheckSum(5, nullptr));
    // Kind 4 adds the boundaries.
    copy->lhsbc.type = WGBC_MAGWALL;
    EXPECT_EQ(copy->GetCheckSum(1, nullptr), shared->GetCheckSum(1, nullptr));
    EXPECT_NE(copy->GetCheckSum(5, nullptr), shared->GetCheckSum(5, nullptr));
}

// Returns the guide's block as text, with a block that has no text turned into an empty string,
// since a std::string must not be built from a null pointer.
std::string Write(RWGuide& g, const char* mat = "m.mat")
{
    TextBlock b;
    EXPECT_TRUE(g.WriteBlock(b, mat));
    return b.getText() ? b.getText() : "";
}

TEST_F(Ribs, BlockRoundTripsOverTheVersions)
{
    zrRefPtr<RWGuide> g = Rib();
    // Values away from the defaults, so that a field dropped by the writer or the reader shows up
    // at the end of this test.
    g->topbc.type = WGBC_IMPEDANCE;
    g->topbc.impedance = 0.25;
    g->temp = 40.0;
    const std::string text = Write(*g);
    // The first and the last match are at the same place, so the block is not repeated for each of
    // the three slices; they refer to it by number.
    EXPECT_EQ(text.find("begin <slabwg"), text.rfind("begin <slabwg")) << "one shared slab block";
    EXPECT_NE(text.find("ENDSLICELIST"), std::string::npos);

    struct Row {
        const char* name;
        std::string block;
        int slices;
        const char* mat;
        int lhs, rhs;
    };
    // Version 1.0 has side walls only and no ENDSLICELIST line. A wall line ahead of the slices is
    // the left boundary and one after them the right; with no line ahead of the slices the left
    // type reads as 0. The last number in a slice line picks the nested slab block, counted from
    // 1. The material file name may be quoted or bare.
    const Row rows[] = {
        {"2.0 as written", text, 3, "m.mat", 1, 1},
        {"1.0 with both side walls",
         "begin <rwg_wguide(1.0)>\n  \"old.mat\" -1000\n  MAGWALL 0\n  1 0 1\n  2 0.5 1\n"
         "  METALWALL 0\n  begin <slabwg(3.3)> \"\"\n    1 1 0 0\n    1 3.5 0 0\n  end\nend\n",
         2, "old.mat", 2, 1},
        {"1.0 with a right wall only",
         "begin <rwg_wguide(1.0)>\n  x.mat -1000\n  1 0 1\n  PERIODIC 0\n"
         "  begin <slabwg(3.3)> \"\"\n    1 1 0 0\n  end\nend\n",
         1, "x.mat", 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The flag is global, so it is cleared for each row; otherwise one row's syntax error
        // would fail the rows after it.
        ResetSyntaxErrFlag();
        zrRefPtr<RWGuide> r(new RWGuide);
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(row.block.c_str()));
        ZRString mat;
        ASSERT_TRUE(r->ReadTB(b, mat)) << zrerr().chars();
        EXPECT_FALSE(GetSyntaxErrFlag());
        EXPECT_STREQ(mat.Chars(), row.mat);
        ASSERT_EQ(r->nSlices(), row.slices);
        EXPECT_EQ(r->lhsbc.type.GetValue(), row.lhs);
        EXPECT_EQ(r->rhsbc.type.GetValue(), row.rhs);
        for (int i = 2; i <= r->nSlices(); ++i)
            EXPECT_EQ(r->slice(i).slab.get(), r->slice(1).slab.get()) << "sharing kept";
        // Whatever version was read, the guide is written again and reread. Both the checksum and
        // the second text must match, so writing settles after one pass and old blocks lose
        // nothing when they are saved anew.
        const std::string again = Write(*r, mat.Chars());
        zrRefPtr<RWGuide> back(new RWGuide);
        TextBlock b2;
        ASSERT_TRUE(b2.LoadBlock(again.c_str()));
        ASSERT_TRUE(back->ReadTB(b2, mat)) << again;
        EXPECT_EQ(back->GetCheckSum(5, nullptr), r->GetCheckSum(5, nullptr)) << again;
        EXPECT_EQ(Write(*back, mat.Chars()), again);
    }
    // The loop compares guides that were both read from text, so a value lost in the very first
    // write would go unnoticed there. This part compares with the guide built in memory.
    zrRefPtr<RWGuide> back(new RWGuide);
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock(text.c_str()));
    ZRString mat;
    ASSERT_TRUE(back->ReadTB(b, mat));
    EXPECT_EQ(back->GetCheckSum(5, nullptr), g->GetCheckSum(5, nullptr));
    EXPECT_DOUBLE_EQ(back->topbc.impedance.GetValue(), 0.25);
    EXPECT_DOUBLE_EQ(back->temp.GetValue(), 40.0);
}

TEST_F(Ribs, BadBlocksAreRefusedOrTrimmed)
{
    struct Row {
        const char* name;
        const char* block;
        bool ok;
        int slices;
        const char* says;  // in the error (failures) or nothing
    };
    // The first two rows fail outright and must leave no slices behind. In the third, a slice line
    // asks for slab 2 though one block is nested: the read succeeds and two of the three slices
    // remain. In the last, the slab is named by a path and no project is around to look it up, yet
    // the slice is kept.
    const Row rows[] = {
        {"version 2.1", "begin <rwg_wguide(2.1)>\nend\n", false, 0, "rwg version (2,1) not supported"},
        {"unreadable boundary",
         "begin <rwg_wguide(2.0)>\n  \"\" -1000\n  METALWALL 0\n  WALL 0\n  MAGWALL 0\n"
         "  MAGWALL 0\nENDSLICELIST\nend\n",
         false, 0, "Unexpected boundary condition in line: \"WALL 0\""},
        {"slab number beyond the nested blocks",
         "begin <rwg_wguide(2.0)>\n  \"\" -1000\n  METALWALL 0\n  METALWALL 0\n  MAGWALL 0\n"
         "  MAGWALL 0\n  1 0 1\n  1 0 2\n  0.5 0 1\n  ENDSLICELIST\n"
         "  begin <slabwg(3.3)> \"\"\n    1 1 0 0\n  end\nend\n",
         true, 2, ""},
        {"project slab named",
         "begin <rwg_wguide(2.0)>\n  \"\" -1000\n  METALWALL 0\n  METALWALL 0\n  MAGWALL 0\n"
         "  MAGWALL 0\n  1 0 \"../a very long slab node name that no buffer limits\"\n"
         "  ENDSLICELIST\nend\n",
         true, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        zrRefPtr<RWGuide> r(new RWGuide);
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(row.block));
        ZRString mat;
        EXPECT_EQ(r->ReadTB(b, mat), row.ok) << zrerr().chars();
        // The message is checked for refused blocks only; the rows that succeed are judged by
        // their slice count.
        if (!row.ok) {
            EXPECT_NE(std::string(zrerr().chars()).find(row.says), std::string::npos) << zrerr().chars();
        }
        EXPECT_EQ(r->nSlices(), row.slices);
    }
}

TEST_F(Ribs, SliceCommandsAsAScriptSendsThem)
{
    zrRefPtr<RWGuide> g = Rib();
    // Tell the slices apart by width.
    for (int i = 1; i <= 3; ++i) g->SetSliceWidth(i, zrParameter<double>(i));
    wgtest::NamedInterp cmd("rwg", *g);
    auto widths = [&g] {
        std::vector<double> v;
        for (int i = 1; i <= g->nSlices(); ++i) v.push_back(g->slice(i).width.GetValue());
        return v;
    };
    struct Step {
        const char* command;
        std::vector<double> widths;  // afterwards
        const char* error;           // expected error, "" for none
    };
    // The steps build on each other, so their order matters. Arguments are single positions, not a
    // range: cutting (2,4) from {1,2,3,1} takes out widths 2 and 1 and leaves {1,3}. Pasting at 1
    // puts those two in front, giving {2,1,1,3}. Deleting (3,1,3) shows that order and repeats do
    // not matter: positions 1 and 3 go, once each, leaving {1,3}. Pasting at count + 1 appends.
    const Step steps[] = {
        {"rwg.insertslice(4)", {1, 2, 3, 1}, ""},
        {"rwg.insertslice(0)", {1, 2, 3, 1}, "slice index out of range"},
        {"rwg.cutslices(2,4)", {1, 3}, ""},
        {"rwg.pasteslices(1)", {2, 1, 1, 3}, ""},
        {"rwg.deleteslices(3,1,3)", {1, 3}, ""},
        {"rwg.copyslices(1,2)", {1, 3}, ""},
        {"rwg.pasteslices(3)", {1, 3, 1, 3}, ""},
        {"rwg.deleteslices(9)", {1, 3, 1, 3}, "deleteslices: pos1 = 9 is outside its allowed range: 1 to 4"},
        {"rwg.copyslices(1,5)", {1, 3, 1, 3}, "copyslices: pos2 = 5 is outside its allowed range: 1 to 4"},
        {"rwg.setslabfromslice(4,9)", {1, 3, 1, 3}, "localIdx out of range"},
        {"rwg.setslabfromnode(1,\"soi\")", {1, 3, 1, 3}, "operation not allowed"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        zrerr().reset();
        cmd.Run(s.command);
        if (*s.error)
            EXPECT_NE(std::string(zrerr().chars()).find(s.error), std::string::npos) << zrerr().chars();
        else
            EXPECT_FALSE(zrerr()) << zrerr().chars();
        // Compared after failing commands as well: a refused command must leave the slices as they
        // were.
        EXPECT_EQ(widths(), s.widths);
    }
    zrerr().reset();
    // Pasted slices share the local slab they were copied from.
    EXPECT_EQ(g->slice(3).slab.get(), g->slice(1).slab.get());
    // Gives slice 2 a fresh one-layer slab of its own, which ends any sharing with slice 1 until
    // the next command restores it.
    cmd.Run("rwg.setnewslab(2)");
    EXPECT_NE(g->slice(2).slab.get(), g->slice(1).slab.get());
    EXPECT_EQ(g->slice(2).slab->nLayers(), 1);
    cmd.Run("rwg.setslabfromslice(2,1)");
    EXPECT_EQ(g->slice(2).slab.get(), g->slice(1).slab.get());
    // Source and target are the same slice here. The slab must survive being replaced by itself,
    // and the sharing with slice 1 must stay.
    cmd.Run("rwg.setslabfromslice(2,2)");
    EXPECT_EQ(g->slice(2).slab.get(), g->slice(1).slab.get());
    EXPECT_NE(cmd.Run("rwg.nslice()").find('4'), std::string::npos);
    cmd.Run("rwg.slices[2].width = 0.75");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_DOUBLE_EQ(g->slice(2).width.GetValue(), 0.75);
    // Slice 1 is the slice inserted first, with its one-layer slab.
    cmd.Run("rwg.slices[2].layers[1].nr11 = 3.48");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_DOUBLE_EQ(g->slice(1).slab->layer(1).nr.xx.GetValue(), 3.48) << "through the shared slab";

    // Slices copied into another guide take private copies of local slabs.
    zrRefPtr<RWGuide> other(new RWGuide);
    wgtest::NamedInterp cmd2("rwg", *other);
    // The clipboard is common to both interpreters, so what one guide copies the other can paste.
    cmd.Run("rwg.copyslices(1,2)");
    cmd2.Run("rwg.pasteslices(1)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(other->nSlices(), 2);
    EXPECT_NE(other->slice(1).slab.get(), g->slice(1).slab.get());
    // A slab copied for pasting by reference stays tied to the guide that owns it. Another guide
    // refuses it, since a local slab must not be shared between guides, while the owner accepts
    // it.
    cmd.Run("rwg.copyslab(1)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    cmd2.Run("rwg.pasteslabref(1)");
    EXPECT_STREQ(zrerr().chars(), "cannot insert local slab into a different waveguide");
    zrerr().reset();
    cmd.Run("rwg.pasteslabref(2)");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(g->slice(2).slab.get(), g->slice(1).slab.get());
}

TEST_F(Ribs, DeletingTheLastUserStopsListening)
{
    zrRefPtr<RWGuide> g = Rib();
    // A plain pointer that holds no reference; it stays valid because the guide's slices hold the
    // slab.
    wgSlabWG* s = g->slice(1).slab.get();
    int changes = 0;
    // Counts change events only and ignores other event ids, so the checks below depend on nothing
    // else the guide may send.
    struct Counter : public ZRObject {
        int* n;
        void OnEvent(zrEvent& e, int) override
        {
            if (e.id == ZREVT_CHANGED) ++*n;
        }
    } counter;
    counter.n = &changes;
    zrEventListener l;
    l.setEventHandler(counter);
    // Listens to the guide, not to the slab. An event raised on the slab is therefore counted only
    // if the guide passes it on.
    l.ListenTo(g->getEventNode());
    RaisePropChanged(s->getEventNode());
    EXPECT_GT(changes, 0) << "a slab change reaches the guide";
    // Slices move down after a deletion, so deleting position 1 twice removes two different slices
    // and leaves one.
    ASSERT_TRUE(g->DeleteSlice(1));
    ASSERT_TRUE(g->DeleteSlice(1));
    // The deletions may themselves have raised change events, so counting starts afresh before the
    // slab is touched.
    changes = 0;
    RaisePropChanged(s->getEventNode());
    EXPECT_GT(changes, 0) << "one slice still uses the slab";
    // Taken before the last slice goes. Without it the slab could be destroyed along with its last
    // user, and raising the event below would use a dangling pointer.
    zrRefPtr<wgSlabWG> keep(s);
    ASSERT_TRUE(g->DeleteSlice(1));
    changes = 0;
    RaisePropChanged(s->getEventNode());
    EXPECT_EQ(changes, 0);
}

// A rib over a slab node of the same project, built by commands alone,
// saved, closed and reopened: the slices point at the node's slab again.
TEST(RibProject, BuiltByCommandsSavedAndReopenedEqual)
{
    zrerr().reset();
    SFHandler::InitialiseCacheDir("");
    wgtest::InstallFakeList();
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/wgrib_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, file = dir + "/rib.prj";
    {
        zrProjectManager manager;
        zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        // The node types are registered before any node is added, because the addsubnode commands
        // below refer to them by name.
        manager.getMetaDataTable().AddNode(new zrMetaData(&wgtest::TestPrj::cinfo, top, nullptr, nullptr,
                                                          wgtest::TestPrj::Sig(), "Project", 0, "prj"));
        wgRegisterWaveguideNodeTypes(manager.getMetaDataTable());
        wgtest::TestPrj* p = new wgtest::TestPrj;
        p->setName("P");
        ASSERT_TRUE(manager.AddNode(p));
        wgtest::AppInterp cmd;
        // The order fixes the numbering: the slab node becomes subnode 1 and the rib subnode 2.
        // The slab has to exist before the rib can refer to it as "../soi", and layers and slices
        // have to be inserted before they are addressed by index. Slice 2 is given no etch and
        // forms the ridge.
        const char* script[] = {
            "app.subnodes[1].addsubnode(\"slabwgNode\",\"soi\")",
            "app.subnodes[1].subnodes[1].insertlayer(1)",
            "app.subnodes[1].subnodes[1].insertlayer(2)",
            "app.subnodes[1].subnodes[1].insertlayer(3)",
            "app.subnodes[1].subnodes[1].layers[1].size = 2",
            "app.subnodes[1].subnodes[1].layers[1].nr11 = 1.444",
            "app.subnodes[1].subnodes[1].layers[2].size = 0.22",
            "app.subnodes[1].subnodes[1].layers[2].nr11 = 3.476",
            "app.subnodes[1].subnodes[1].layers[3].size = 1",
            "app.subnodes[1].addsubnode(\"rwguideNode\",\"rib\")",
            "app.subnodes[1].subnodes[2].insertslice(1)",
            "app.subnodes[1].subnodes[2].insertslice(2)",
            "app.subnodes[1].subnodes[2].insertslice(3)",
            "app.subnodes[1].subnodes[2].setslabfromnode(1,\"../soi\")",
            "app.subnodes[1].subnodes[2].setslabfromnode(2,\"../soi\")",
            "app.subnodes[1].subnodes[2].setslabfromnode(3,\"../soi\")",
            "app.subnodes[1].subnodes[2].slices[1].width = 1.5",
            "app.subnodes[1].subnodes[2].slices[1].etch = 1.13",
            "app.subnodes[1].subnodes[2].slices[2].width = 0.5",
            "app.subnodes[1].subnodes[2].slices[3].width = 1.5",
            "app.subnodes[1].subnodes[2].slices[3].etch = 1.13",
        };
        for (const char* line : script) {
            SCOPED_TRACE(line);
            cmd.Run(line);
            // Stops at the first failing command, as the later ones would then address nodes,
            // layers or slices that do not exist.
            ASSERT_FALSE(zrerr()) << zrerr().chars();
        }
        ASSERT_EQ(p->getNodes().size(), 2);
        // Node lists count from 1. The casts are unchecked and rely on the order in which the
        // script added the two nodes.
        RWGuide* rib = static_cast<RWGuide*>(static_cast<WGuideNode*>(p->getNodes()[2])->getGuide());
        wgSlabWGNode* soi = static_cast<wgSlabWGNode*>(p->getNodes()[1]);
        ASSERT_EQ(rib->nSlices(), 3);
        // Compares addresses: the slice uses the node's own slab, not a copy of it.
        EXPECT_EQ(rib->slice(1).slab.get(), &soi->getSlab());
        // The etched slices keep a 0.09 um silicon slab under air.
        wgSlabWG side;
        // H is 2 + 0.22 + 1 = 3.22, and an etch of 1.13 cuts at 2.09. That leaves 0.09 of the
        // silicon, which starts at 2, with 1.13 of the top material above it.
        rib->GetSliceSlab(1, side);
        ASSERT_EQ(side.nLayers(), 3);
        EXPECT_NEAR(side.layer(2).size.GetValue(), 0.09, 1e-12);
        EXPECT_NEAR(side.layer(3).size.GetValue(), 1.13, 1e-12);
        // Kept by value, since the rib belongs to the project and its pointer must not be used
        // once the project is closed.
        const CheckSum before = rib->GetCheckSum(5, nullptr);
        ASSERT_TRUE(p->SaveToFile(file.c_str())) << zrerr().chars();
        ASSERT_TRUE(manager.ProjectClose(p));

        ASSERT_TRUE(manager.ProjectOpen(file.c_str(), "")) << zrerr().chars();
        // The first project was closed, so the reopened one is again node 1 of the manager. Its
        // nodes are new objects and are fetched anew.
        zrProjectNode* q = manager.getNodes()[1];
        ASSERT_EQ(q->getNodes().size(), 2);
        RWGuide* back = static_cast<RWGuide*>(static_cast<WGuideNode*>(q->getNodes()[2])->getGuide());
        wgSlabWGNode* soi2 = static_cast<wgSlabWGNode*>(q->getNodes()[1]);
        ASSERT_EQ(back->nSlices(), 3);
        // Equal layers would not be enough here: each slice must point at the reopened node's
        // slab, so that later edits of the node still reach the rib.
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(back->slice(i).slab.get(), &soi2->getSlab()) << i;
        EXPECT_EQ(back->GetCheckSum(5, nullptr), before);
    }
    wgSetEVlistFactory(nullptr);
    std::system(("rm -rf " + dir).c_str());
    zrerr().reset();
}

}  // namespace
