// The effective-index search on the run indicator: each polarisation pass
// is one run level whose gauge starts at 0 and shows the share i/nVert of
// the vertical orders begun, ending full at the last order.  The slab
// solves inside a pass may open levels of their own; they are told apart
// by their depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessolan/eim/eimengine.h"
#include "tessolan/eim/eimtest_guides.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/shell/tsengines.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"

namespace eimprogress {

const double kLambda = 1.55;

struct Level {
    int depth = 0;
    bool closed = false;
    std::vector<double> progress;
};
struct RunLog {
    std::vector<Level> levels;
    int depth = 0;
};
RunLog* runLog = nullptr;

// A level's handle is its index + 1 in the log (null means no level).
void* OpenLevel()
{
    Level l;
    l.depth = runLog->depth++;
    runLog->levels.push_back(l);
    return reinterpret_cast<void*>(runLog->levels.size());
}
Level& LevelOf(void* h) { return runLog->levels[reinterpret_cast<size_t>(h) - 1]; }
// Kill is pressed when an outermost level's gauge reaches killAt (0:
// never).
double killAt = 0;
void LevelProgress(void* h, double f)
{
    Level& l = LevelOf(h);
    l.progress.push_back(f);
    if (killAt > 0 && l.depth == 0 && f == killAt) zrerr().set(503, "Kill pressed\n");
}
void CloseLevel(void* h)
{
    LevelOf(h).closed = true;
    --runLog->depth;
}

int found = 0;
bool Count(const wgEval&, int, wgBasisSetContext*)
{
    ++found;
    return true;
}

class EimProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        tsRegisterCalcEngines(nullptr);
        saved = zrProjectRunHooks;
        zrProjectRunHooks.open = OpenLevel;
        zrProjectRunHooks.progress = LevelProgress;
        zrProjectRunHooks.close = CloseLevel;
        runLog = &log;
    }
    void TearDown() override
    {
        zrProjectRunHooks = saved;
        runLog = nullptr;
        killAt = 0;
        zrerr().reset();
    }
    zrRunIndicatorHooks saved;
    RunLog log;
};

// Every mode above n_eff 1 of a silicon rib in oxide: no mode count, so
// every vertical order is searched (the oxide's box modes give several
// above 1), in both passes, by the real and the complex
// build.
template <class Engine>
int SearchAbove1(Engine& e, int solvid)
{
    wgSolverParms p;
    p.solvid = solvid;
    p.lambda = kLambda;
    p.buff = "";
    const double k0 = 2 * M_PI / kLambda;
    wgZidodParms z;
    z.maxnmodes = 0;
    z.evstart = 1e50;
    z.evend = wgEvalFromBeta2(k0 * k0 * 1.0, kLambda);
    z.mintefrac = 0;
    z.maxtefrac = 100;
    e.SetCalcParms(p, nullptr);
    found = 0;
    e.FindModes(z, nullptr, Count, nullptr);
    return found;
}

TEST_F(EimProgress, EachPassShowsTheShareOfTheVerticalOrders)
{
    for (bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex" : "real");
        log = RunLog();
        zrerr().reset();
        zrRefPtr<RWGuide> g =
            eimtest::Guide({{2.0, eimtest::kSoiSide}, {0.5, eimtest::kSoiCore}, {2.0, eimtest::kSoiSide}});
        int modes = 0, nVert = 0;
        if (complex) {
            wgEffIdxEngineC e(g.get());
            modes = SearchAbove1(e, 14);
            nVert = e.nVert;
        } else {
            wgEffIdxEngineR e(g.get());
            modes = SearchAbove1(e, 6);
            nVert = e.nVert;
        }
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_GT(modes, 0);
        ASSERT_GE(nVert, 4);
        EXPECT_EQ(log.depth, 0);
        // The passes are the last two outermost levels (the complex
        // build's slice solves before them are levels too).
        std::vector<const Level*> outer;
        for (const Level& l : log.levels) {
            EXPECT_TRUE(l.closed);
            if (l.depth == 0) outer.push_back(&l);
        }
        ASSERT_GE(outer.size(), 2u);
        if (!complex) {
            EXPECT_EQ(outer.size(), 2u);
        }
        const std::vector<const Level*> passes(outer.end() - 2, outer.end());
        // Each pass (TE slice modes, then TM) has its gauge at 0 and then
        // at every order's share, in order.
        std::vector<double> want{0.0};
        for (int i = 1; i <= nVert; ++i) want.push_back(double(i) / nVert);
        for (const Level* p : passes) EXPECT_EQ(p->progress, want);
    }
}


// Kill pressed while the first pass shows its second order: that pass ends
// at the order's step and the search with it (no level for the second
// pass), the kill left for the caller.
TEST_F(EimProgress, AKillInTheFirstPassEndsTheSearch)
{
    zrRefPtr<RWGuide> g =
        eimtest::Guide({{2.0, eimtest::kSoiSide}, {0.5, eimtest::kSoiCore}, {2.0, eimtest::kSoiSide}});
    int nVert = 0;
    {
        wgEffIdxEngineR e(g.get());
        SearchAbove1(e, 6);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        nVert = e.nVert;
    }
    ASSERT_GE(nVert, 4);
    log = RunLog();
    killAt = 2.0 / nVert;
    wgEffIdxEngineR e(g.get());
    SearchAbove1(e, 6);
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_EQ(log.depth, 0);
    ASSERT_EQ(log.levels.size(), 1u);
    EXPECT_TRUE(log.levels[0].closed);
    EXPECT_EQ(log.levels[0].progress, (std::vector<double>{0.0, 1.0 / nVert, 2.0 / nVert}));
}

// The mode finder's window refreshes its list of modes on every notice of a
// delivered mode: each notice must follow the delivery it tells of, also the
// last one, after which the caller asked to stop.  Both builds, with the
// caller stopping at the first, the second mode, or never.
int delivered = 0, stopAfter = 0;
std::vector<int> seenAtNotice;
std::vector<int> profileGrid;
bool Deliver(const wgEval& m, int, wgBasisSetContext*)
{
    ++delivered;
    profileGrid = {int(m.profile.nx), int(m.profile.ny)};
    return stopAfter == 0 || delivered < stopAfter;
}
bool Notice(const ZidodProgress& p)
{
    if (p.phase == 2) seenAtNotice.push_back(delivered);
    return true;
}

TEST_F(EimProgress, EachNoticeOfAModeFollowsItsDelivery)
{
    zrRefPtr<RWGuide> g =
        eimtest::Guide({{2.0, eimtest::kSoiSide}, {0.5, eimtest::kSoiCore}, {2.0, eimtest::kSoiSide}});
    for (bool complex : {false, true})
        for (int stop : {1, 2, 0}) {
            SCOPED_TRACE(std::string(complex ? "complex" : "real") + ", stop after " + std::to_string(stop));
            zrerr().reset();
            log = RunLog();
            wgSolverParms p;
            p.solvid = complex ? 14 : 6;
            p.lambda = kLambda;
            p.buff = "";
            wgZidodParms z;
            z.maxnmodes = 4;
            z.mintefrac = 0;
            z.maxtefrac = 100;
            z.nx = 37;
            z.ny = 23;
            delivered = 0;
            stopAfter = stop;
            seenAtNotice.clear();
            profileGrid.clear();
            if (complex) {
                wgEffIdxEngineC e(g.get());
                e.SetCalcParms(p, nullptr);
                e.FindModes(z, Notice, Deliver, nullptr);
            } else {
                wgEffIdxEngineR e(g.get());
                e.SetCalcParms(p, nullptr);
                e.FindModes(z, Notice, Deliver, nullptr);
            }
            ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
            EXPECT_EQ(delivered, stop ? stop : 4);
            std::vector<int> want;
            for (int i = 1; i <= delivered; ++i) want.push_back(i);
            EXPECT_EQ(seenAtNotice, want);
            // The modes carry the list's profile grid.
            EXPECT_EQ(profileGrid, (std::vector<int>{37, 23}));
        }
}

}  // namespace eimprogress
