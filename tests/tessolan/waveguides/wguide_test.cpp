// The waveguide base: point queries clamp into the guide box, sampling
// grids include both edges and average across material boundaries, a
// change discards the modes, copies carry settings but not the cached
// block, and the 2-D node reads and writes its guide with the mode-list
// settings through the list interface.
#include "tessolan/waveguides/wguide.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tessolan/waveguides/wguidenode.h"
#include "wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/object/zrcommand.h"

namespace {

using wgtest::AppInterp;
using wgtest::FakeList;

// A 2 x 1 box: left half index 1.5, right half 3 + 0.01j.
class FakeGuide : public WGuide {
public:
    // Counts the FreeWorkSpace calls of all guides and is not reset between tests, so a test
    // compares it with a value taken beforehand.
    static inline int frees = 0;
    FakeGuide()
    {
        kind = WGKIND_MWG;
        left.nr = zrParameter<double>(1.5);
        right.nr = zrParameter<double>(3.0);
        // The loss follows from the extinction coefficient k as 4 pi k / wavelength. With k = 0.01
        // and a wavelength of 1 micrometre that is about 0.1257 per micrometre, or 1257 per cm.
        // The index is therefore 3 + 0.01j only after Prepare(1.0).
        right.alphaCM = zrParameter<double>(4 * 3.14159265358979323846 * 0.01 / 1.0 * 1e4);
        // A guide has a mode list only if a factory is installed when it is built, so the fixture
        // installs FakeList first. Without a factory getEVlist() stays null.
        BindEVlist(nullptr);
    }
    bool ReadTB(TextBlock& b, ZRString& mat) override
    {
        if (!b.StartRead(TBlockSig{"fake_wguide", 1, 0}, true)) return false;
        // The width of 63 in the scan leaves room for the terminating zero.
        char name[64] = {0};
        if (b.scanline("%63s", name) != 1) return false;
        mat = name;
        SetCachedBlock(b);
        b.EndRead();
        return true;
    }
    void WriteTB(TextBlock& b, const char* mat) override
    {
        b.StartWrite(TBlockSig{"fake_wguide", 1, 0}, "", nullptr);
        // The reader needs one word on this line, so an empty material name is written as "none"
        // and also reads back as "none".
        b.writeline("%s", *mat ? mat : "none");
        b.EndWrite();
    }
    void SetToWeighted(const WGuide&, const WGuide&, const WeightType&, bool) override {}
    // The first query allocates the work space and enters this guide as its owner. Later queries
    // with the same work space reuse it. The point x = 1 belongs to the right half, which the
    // averaging test counts on.
    void GetRegionAt(wgRegion& r, double x, double, wgGetRixWorkSp& ws) override
    {
        if (!ws.kindData) {
            ws.kindData = new int(0);
            ws.guide = this;
        }
        r = x < 1 ? left : right;
    }
    bool IsLossless() override { return false; }
    bool IsIsotropic() override { return true; }
    void GetSize(double& w, double& h) override
    {
        w = 2;
        h = 1;
    }
    void Prepare(double l, Materbase* db) override
    {
        lambda = l;
        left.Prepare(l, db);
        right.Prepare(l, db);
    }
    CheckSum GetCheckSum(int mode, Materbase*) override
    {
        CheckSum s;
        s.Append(left.GetCheckSum(mode));
        s.Append(right.GetCheckSum(mode));
        return s;
    }
    // Only the guide knows what type lies behind kindData, so the delete has to happen here. The
    // pointer is nulled so that a second call cannot delete the data again.
    void FreeWorkSpace(wgGetRixWorkSp& ws) override
    {
        delete static_cast<int*>(ws.kindData);
        ws.kindData = nullptr;
        ++frees;
    }
    using WGuide::OnCopy;
    wgRegion left, right;
};

class FakeNode : public WGuideNode {
public:
    static ZRObject* Make() { return new FakeNode; }
    static inline zrClassInfo cinfo{"FakeNode", &WGuideNode::cinfo_WGuideNode, nullptr, Make};
    FakeNode() { SetObject(new FakeGuide); }
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    TBlockSig GetBlockSig() const override { return TBlockSig{"fakeNode", 1, 0}; }
};

class Guides : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        // The record is static and shared by all lists, so calls from an earlier test would
        // otherwise show up in this one.
        FakeList::calls.clear();
        wgtest::InstallFakeList();
    }
    void TearDown() override
    {
        // The factory is global too, and guides built by later tests must not be given a FakeList.
        wgSetEVlistFactory(nullptr);
        zrerr().reset();
    }
};

TEST_F(Guides, PointsOnOrOutsideTheBoxReadJustInside)
{
    zrRefPtr<FakeGuide> g(new FakeGuide);
    g->Prepare(1.0, nullptr);
    struct Row {
        const char* name;
        double x, y, n;
    };
    const Row rows[] = {{"origin", 0, 0, 1.5},
                        {"far corner", 2, 1, 3.0},
                        {"left of the box", -5, 0.5, 1.5},
                        {"beyond the corner", 7, 9, 3.0},
                        {"inside right", 1.5, 0.5, 3.0}};
    // One work space serves all the points. It is declared after the guide and so is destroyed
    // before the guide's reference is released.
    wgGetRixWorkSp ws;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CStensor eps;
        g->GetEpsAt(eps, row.x, row.y, ws);
        // The tensor holds the square of the complex index, so its root has the index as real
        // part, 3 for 3 + 0.01j.
        EXPECT_NEAR(std::sqrt(eps.xx).real(), row.n, 1e-12);
        EXPECT_NEAR(g->GetNTensorAt(row.x, row.y, ws).zz.real(), row.n, 1e-12);
    }
    double l, r, b, t;
    g->GetPMLPars(l, r, b, t);
    EXPECT_EQ(l + r + b + t, 0.0);
}

TEST_F(Guides, SamplingGridIncludesBothEdgesAndAveragesAcrossBoundaries)
{
    zrRefPtr<FakeGuide> g(new FakeGuide);
    g->Prepare(1.0, nullptr);
    Array2d<float> out;
    const int freesBefore = FakeGuide::frees;
    // The grid is given in intervals: 2 in x over 0 to 2 and 1 in y over 0 to 1 make 3 by 2
    // points, with indices from 0. The arguments after it choose the imaginary part, the tensor
    // component from 1 and the averaging.
    ASSERT_TRUE(wgSampleRixArray(*g, out, wgSampleGrid{2, 1, 0, 2, 0, 1}, false, 1, false));
    EXPECT_EQ(FakeGuide::frees, freesBefore + 1) << "the sampling work space is freed";
    ASSERT_EQ(out.get_lbd1(), 0);
    ASSERT_EQ(out.get_ubd1(), 2);
    ASSERT_EQ(out.get_ubd2(), 1);
    EXPECT_FLOAT_EQ(out[0][0], 1.5f);
    EXPECT_FLOAT_EQ(out[2][1], 3.0f);  // on x1, read just inside
    ASSERT_TRUE(wgSampleRixArray(*g, out, wgSampleGrid{2, 1, 0, 2, 0, 1}, true, 2, false));
    EXPECT_FLOAT_EQ(out[2][0], 0.01f);  // extinction coefficient of the right half
    EXPECT_FLOAT_EQ(out[0][0], 0.0f);
    // On the boundary x = 1 a third of the nine sub-samples lie left of it.
    ASSERT_TRUE(wgSampleRixArray(*g, out, wgSampleGrid{2, 1, 0, 2, 0, 1}, false, 3, true));
    // The sub-sample column left of x = 1 reads 1.5, while the column on it and the one to its
    // right read 3, so the mean is (4.5 + 18) / 9 = 2.5.
    EXPECT_NEAR(out[1][0], (3 * 1.5 + 6 * 3.0) / 9, 1e-6);
    ASSERT_TRUE(wgSampleRixArray(*g, out, wgSampleGrid{2, 1, 0, 2, 0, 1}, false, 4, false));
    EXPECT_FLOAT_EQ(out[1][1], 0.0f);  // no such component
    // A grid without intervals in one direction is refused with an error.
    EXPECT_FALSE(wgSampleRixArray(*g, out, wgSampleGrid{0, 1, 0, 2, 0, 1}, false, 1, false));
    EXPECT_TRUE(zrerr());
    zrerr().reset();
    // This grid would need 100001 * 100001 points, about ten thousand million, and is refused too.
    EXPECT_FALSE(wgSampleRixArray(*g, out, wgSampleGrid{100000, 100000, 0, 2, 0, 1}, false, 1, false));
    zrerr().reset();
    // In double precision the same points, without the float's rounding.
    Array2d<double> exact;
    ASSERT_TRUE(wgSampleRixArray(*g, exact, wgSampleGrid{2, 1, 0, 2, 0, 1}, true, 2, false));
    ASSERT_EQ(exact.get_ubd1(), 2);
    EXPECT_DOUBLE_EQ(exact[2][0], 0.01);
    EXPECT_EQ(exact[0][0], 0.0);
    ASSERT_TRUE(wgSampleRixArray(*g, exact, wgSampleGrid{2, 1, 0, 2, 0, 1}, false, 1, false));
    EXPECT_DOUBLE_EQ(exact[0][0], 1.5);
    EXPECT_FALSE(wgSampleRixArray(*g, exact, wgSampleGrid{1, 0, 0, 2, 0, 1}, false, 1, false));
    EXPECT_TRUE(zrerr());
    zrerr().reset();
}

TEST_F(Guides, WorkSpaceWithoutItsGuideIsReportedNotFreed)
{
    int* data = new int(0);
    {
        wgGetRixWorkSp ws;
        // Data without a guide has no one who knows its type. The destructor at the end of this
        // block reports that and leaves the data alone, so the test still owns it and deletes it
        // below.
        ws.kindData = data;
    }
    EXPECT_EQ(zrerr(), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("wgGetRixWorkSp::~wgGetRixWorkSp"), std::string::npos);
    delete data;
}

TEST_F(Guides, ChangeDiscardsModesAndCopiesCarrySettingsOnly)
{
    zrRefPtr<FakeGuide> g(new FakeGuide);
    ASSERT_NE(g->getEVlist(), nullptr);
    zrEvent changed(ZREVT_CHANGED);
    // Calls recorded while the guide was being built are dropped, so that only the effect of the
    // event is compared.
    FakeList::calls.clear();
    g->OnEvent(changed, 0);
    EXPECT_EQ(FakeList::calls, std::vector<std::string>{"clear"});

    static_cast<FakeList*>(g->getEVlist())->setting = 42;
    g->temp = 55.0;
    g->getAuxObjects().append(new wgRegion);
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock("begin <fake_wguide(1.0)> \"\"\n  x.mat\nend\n"));
    ZRString mat;
    ASSERT_TRUE(g->ReadTB(b, mat));
    // The source must hold a cached block here, or the null expected of the copy would prove
    // nothing.
    ASSERT_NE(g->getCachedBlock(), nullptr);

    zrRefPtr<FakeGuide> c(new FakeGuide);
    c->CopyFrom(*g, nullptr, nullptr, 0);
    EXPECT_EQ(c->getKind(), WGKIND_MWG);
    EXPECT_DOUBLE_EQ(c->temp.GetValue(), 55.0);
    EXPECT_EQ(static_cast<FakeList*>(c->getEVlist())->setting, 42);
    EXPECT_EQ(c->getCachedBlock(), nullptr);
    ASSERT_EQ(c->getAuxObjects().size(), 1);
    // Auxiliary objects are duplicated, not shared: the copy has an object of its own at position
    // 1, the first in the list.
    EXPECT_NE(c->getAuxObjects()[1], g->getAuxObjects()[1]);
}

TEST_F(Guides, NodeBlockCarriesGuideAndListSettings)
{
    FakeNode n;
    n.setName("g");
    struct Row {
        const char* name;
        const char* block;
        bool ok;
    };
    const Row rows[] = {
        {"guide then settings",
         "begin <fakeNode(1.0)> \"g\"\n  begin <fake_wguide(1.0)> \"\"\n    a.mat\n  end\n"
         "  begin <zidod_parms(1.0)> \"\"\n    setting 7\n  end\nend\n",
         true},
        {"settings block missing",
         "begin <fakeNode(1.0)> \"g\"\n  begin <fake_wguide(1.0)> \"\"\n    a.mat\n  end\nend\n", false},
        {"second block of another kind",
         "begin <fakeNode(1.0)> \"g\"\n  begin <fake_wguide(1.0)> \"\"\n    a.mat\n  end\n"
         "  begin <other(1.0)> \"\"\n  end\nend\n",
         false},
        {"wrong node version", "begin <fakeNode(1.1)> \"g\"\nend\n", false},
    };
    // The same node reads every block, so a refused read is followed by another read into the same
    // node.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        FakeList::calls.clear();
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(row.block));
        EXPECT_EQ(n.ReadTB(b), row.ok);
        if (!row.ok) {
            EXPECT_TRUE(zrerr());
            // A refused block only has to leave an error; what the node holds after it is not
            // checked.
            continue;
        }
        EXPECT_STREQ(n.getMaterialFileName().Chars(), "a.mat");
        // The solver is reset before the settings are read over it.
        EXPECT_EQ(FakeList::calls, (std::vector<std::string>{"reset", "read"}));
        TextBlock out;
        ASSERT_TRUE(n.WriteTB(out));
        const std::string text = out.getText();
        EXPECT_NE(text.find("setting 7"), std::string::npos) << text;
        // The settings must follow the guide, because that is the order in which the node reads
        // the blocks back.
        EXPECT_LT(text.find("fake_wguide"), text.find("zidod_parms"));
    }
}

TEST_F(Guides, PolishModeReachesEveryWaveguideNode)
{
    zrProjectManager manager;
    zrProject* p = new wgProject;
    p->setName("P");
    ASSERT_TRUE(manager.AddNode(p));
    // The test does not delete the project or the node, which are handed over to the tree through
    // AddNode.
    FakeNode* n = new FakeNode;
    n->setName("g");
    ASSERT_TRUE(p->AddNode(n));
    FakeList* l = static_cast<FakeList*>(n->getGuide()->getEVlist());
    AppInterp cmd;
    // With no result ready to refine, the request is passed over without an error and the mode
    // stays off.
    l->ready = false;
    cmd.Run("app.subnodes[1].analderivs_setpolishmode(1)");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_FALSE(l->polish) << "nothing to refine";
    l->ready = true;
    cmd.Run("app.subnodes[1].analderivs_setpolishmode(1)");
    EXPECT_TRUE(l->polish);
    // Switching the mode off also clears the ready mark, so asking for it again at once would find
    // nothing to refine.
    cmd.Run("app.subnodes[1].analderivs_setpolishmode(0)");
    EXPECT_FALSE(l->polish);
    EXPECT_FALSE(l->ready);
}

TEST(GuidesWithoutEngines, NodeSaysWhyItCannotReadAList)
{
    zrerr().reset();
    // The factory has to be removed before the node is built, since the node's guide gets its list
    // at construction.
    wgSetEVlistFactory(nullptr);
    FakeNode n;
    EXPECT_EQ(n.getGuide()->getEVlist(), nullptr);
    TextBlock b;
    // The header has the right name and version. The block holds no guide either, yet the error
    // must name the missing list.
    ASSERT_TRUE(b.LoadBlock("begin <fakeNode(1.0)> \"g\"\nend\n"));
    EXPECT_FALSE(n.ReadTB(b));
    EXPECT_NE(std::string(zrerr().chars()).find("no mode list"), std::string::npos);
    zrerr().reset();
}

}  // namespace
