// A long generation runs under the run indicator and breathes in every
// loop: each sampled column, each column merge, each shape.  A kill request
// (error 503, which the program's kill button sets during a breath) ends it
// at the next step, and the failure is what the caller sees.  Steps are
// counted, never timed.
#include <gtest/gtest.h>

#include <string>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/shape_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"
#include "wgtest_support.h"

namespace {

// The interface's side, as the program's hooks stand for it.
struct KillBoard {
    static int& steps()
    {
        static int n = 0;
        return n;
    }
    static int& killAt()
    {
        static int n = 0;
        return n;
    }
    static int& opened()
    {
        static int n = 0;
        return n;
    }
    static int& closed()
    {
        static int n = 0;
        return n;
    }
    static void Breathe()
    {
        if (++steps() == killAt()) zrerr().set(ZRERR_CANCEL, "Kill pressed\n");
    }
    static void* Open()
    {
        ++opened();
        static int level = 1;
        return &level;
    }
    static void Close(void*) { ++closed(); }
    static void Reset(int at)
    {
        steps() = opened() = closed() = 0;
        killAt() = at;
    }
};

class GenerationKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        savedBreathe = zrProjectBreatheHook;
        savedRun = zrProjectRunHooks;
        zrProjectBreatheHook = KillBoard::Breathe;
        zrProjectRunHooks = zrRunIndicatorHooks();
        zrProjectRunHooks.open = KillBoard::Open;
        zrProjectRunHooks.close = KillBoard::Close;
    }
    void TearDown() override
    {
        zrProjectBreatheHook = savedBreathe;
        zrProjectRunHooks = savedRun;
        zrerr().reset();
    }
    void (*savedBreathe)() = nullptr;
    zrRunIndicatorHooks savedRun;
};

// A shape guide of `count` small rectangles in a row in a cladding.
void KillShapes(MWGuide& g, int count)
{
    g.width = double(count + 1);
    g.height = 2.0;
    for (int i = 1; i <= count; ++i) {
        wgtest::AddShape(g, "RECTANGLE(0.5,1)", double(i), 1.0, 2.0 + 0.01 * i);
    }
    g.Prepare(true, 0);
}

TEST_F(GenerationKill, EveryLoopStepsAndAKillEndsTheGeneration)
{
    // A fibre is sampled column by column; a slice guide of distinct slices
    // merged down to two columns; a shape guide laid out shape by shape.
    FWGuide fibre;
    fibre.AppendLayer(wgtest::Layer(2.0, 1.5));
    fibre.AppendLayer(wgtest::Layer(3.0, 1.45));
    zrRefPtr<RWGuide> slices(new RWGuide);
    for (int i = 1; i <= 20; ++i) {
        zrRefPtr<wgSlabWG> s = wgtest::Slab({{1.0, 1.45 + 0.01 * i}});
        ASSERT_TRUE(slices->InsertSlice(i, s.get()));
    }
    MWGuide shapes;
    KillShapes(shapes, 30);
    struct Row {
        const char* name;
        WGuide* guide;
        int mode, sx, sy, px, py;
        int killAt;  // within the loop the row names
    };
    const Row rows[] = {
        {"sampled columns", &fibre, NEPOptions::GEN_UNIFORM_BOX, 200, 20, 6, 6, 50},
        {"column merges", slices.get(), NEPOptions::GEN_ADAPTIVE, 20, 4, 2, 4, 25},
        {"shapes", &shapes, NEPOptions::GEN_PERELEMENT, 300, 300, 15, 25, 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NEPOptions o;
        o.genMode = r.mode;
        o.sampleXRES = r.sx;
        o.sampleYRES = r.sy;
        o.profileXRES = r.px;
        o.profileYRES = r.py;
        // Undisturbed: the generation succeeds, breathing all the way, under
        // one run indicator that it closes again.
        KillBoard::Reset(0);
        RWGuide whole;
        ASSERT_TRUE(whole.BuildFromGuide(*r.guide, 1.55, o)) << zrerr().chars();
        EXPECT_GT(KillBoard::steps(), r.killAt) << "the loop breathes at every step";
        EXPECT_EQ(KillBoard::opened(), 1);
        EXPECT_EQ(KillBoard::closed(), 1);
        // A kill at a step inside the loop: no further step, the kill is
        // the failure reported, the run indicator is closed.
        KillBoard::Reset(r.killAt);
        RWGuide cut;
        EXPECT_FALSE(cut.BuildFromGuide(*r.guide, 1.55, o));
        EXPECT_EQ(int(zrerr()), int(ZRERR_CANCEL)) << zrerr().chars();
        EXPECT_EQ(KillBoard::steps(), r.killAt);
        EXPECT_EQ(KillBoard::opened(), 1);
        EXPECT_EQ(KillBoard::closed(), 1);
        zrerr().reset();
    }
}

TEST_F(GenerationKill, GenerateCommandReportsTheKill)
{
    wgtest::InstallFakeList();
    {
        MWGuideNode node;
        MWGuide& g = static_cast<MWGuide&>(*node.getGuide());
        KillShapes(g, 30);
        wgtest::NamedInterp cmd("wg", node);
        KillBoard::Reset(0);
        cmd.Run("wg.generaterwg(1.55,0,300,300,15,25,5,5).nslice()");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(KillBoard::opened(), 1) << "the generation shows under the run indicator";
        EXPECT_EQ(KillBoard::closed(), 1);
        const int steps = KillBoard::steps();
        ASSERT_GT(steps, 10);
        KillBoard::Reset(10);
        cmd.Run("Set gen = wg.generaterwg(1.55,0,300,300,15,25,5,5)");
        EXPECT_EQ(int(zrerr()), int(ZRERR_CANCEL)) << zrerr().chars();
        EXPECT_EQ(KillBoard::steps(), 10);
        EXPECT_EQ(KillBoard::closed(), KillBoard::opened());
        zrerr().reset();
    }
    wgSetEVlistFactory(nullptr);
}

}  // namespace
