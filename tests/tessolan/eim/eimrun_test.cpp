// The effective-index engine as a run: every slab solve, vertical order and
// overlap pair takes a step, so a kill ends the run where it lands and the
// failure stays reported; the slice of each mode's largest lateral field;
// the PML lines of the diagnostics; the overlap trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tessolan/eim/eimengine.h"
#include "tessolan/eim/eimparms.h"
#include "tessolan/eim/eimtest_guides.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/wgslaboverlap.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"

namespace eimrun {

const double kLambda = 1.55;

using eimtest::Guide;
using eimtest::Lay;
using eimtest::Slice;
const std::vector<Lay>& kCore = eimtest::kSoiCore;
const std::vector<Lay>& kSide = eimtest::kSoiSide;

wgSolverParms Parms(int solvid = 6)
{
    wgSolverParms p;
    p.solvid = solvid;
    p.lambda = kLambda;
    p.buff = "";
    return p;
}

std::vector<wgEval>& Found()
{
    static std::vector<wgEval> m;
    return m;
}
bool Keep(const wgEval& m, int, wgBasisSetContext*)
{
    Found().push_back(m);
    return true;
}

template <class Engine>
std::vector<wgEval> Search(Engine& e, int maxN, int solvid = 6)
{
    Found().clear();
    wgZidodParms z;
    z.maxnmodes = maxN;
    z.mintefrac = 0;
    z.maxtefrac = 100;
    e.SetCalcParms(Parms(solvid), nullptr);
    e.FindModes(z, nullptr, Keep, nullptr);
    return Found();
}

// The run step of the tests: counts the steps and presses kill at step
// killAt (0: never).
int steps = 0, killAt = 0;
void CountingStep()
{
    ++steps;
    if (killAt > 0 && steps == killAt) zrerr().set(503, "Kill pressed\n");
}
struct StepScope {
    explicit StepScope(int at)
    {
        steps = 0;
        killAt = at;
        wgRunStepHook = CountingStep;
    }
    ~StepScope() { wgRunStepHook = nullptr; }
};

double DominantOf(const wgEval& m)
{
    double v = 0;
    std::memcpy(&v, &m.engineIntsB[26], sizeof v);
    return v;
}

bool Diagnosed(const char* line)
{
    const List<ZRString>& l = calcDiagnostics.getLines();
    for (int i = 1; i <= l.size(); ++i)
        if (std::string(l[i].Chars()).find(line) != std::string::npos) return true;
    return false;
}

class EimRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        calcDiagnostics.reset();
        tsRegisterCalcEngines(nullptr);
    }
    void TearDown() override
    {
        wgRunStepHook = nullptr;
        zrerr().reset();
        calcDiagnostics.reset();
    }
};

}  // namespace eimrun

using namespace eimrun;

// A rib of many lateral and vertical orders: the kill lands at the step it
// was pressed in (the first, the middle one, the last), the run takes no
// step after it and leaves the kill for the caller.
TEST_F(EimRun, AKillEndsTheSearchAtItsStep)
{
    zrRefPtr<RWGuide> g = Guide({{2.0, kSide}, {0.5, kCore}, {2.0, kSide}});
    int total = 0;
    size_t all = 0;
    {
        wgEffIdxEngineR e(g.get());
        StepScope count(0);
        all = Search(e, 30).size();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        total = steps;
    }
    ASSERT_EQ(all, 30u);
    // Slab solves of every slice and every vertical order of both passes.
    ASSERT_GT(total, 20);
    for (int at : {1, total / 2, total}) {
        SCOPED_TRACE(at);
        zrerr().reset();
        wgEffIdxEngineR e(g.get());
        StepScope kill(at);
        const size_t got = Search(e, 30).size();
        EXPECT_EQ(int(zrerr()), 503);
        EXPECT_EQ(steps, at);
        if (at < total) {
            EXPECT_LT(got, all);
        }
    }
}

// Each overlap pair steps once: a kill ends the overlaps at its pair.
TEST_F(EimRun, AKillEndsTheOverlapsAtItsPair)
{
    zrRefPtr<RWGuide> g = Guide({{2.0, kSide}, {0.5, kCore}, {2.0, kSide}});
    wgEffIdxEngineR e(g.get());
    std::vector<wgEval> modes = Search(e, 4);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(modes.size(), 4u);
    Array1d<wgEval*> l(1, 4);
    for (int i = 1; i <= 4; ++i) l[i] = &modes[size_t(i - 1)];
    for (int at : {1, 7, 16}) {
        SCOPED_TRACE(at);
        zrerr().reset();
        Matrix<cx> A, B;
        StepScope kill(at);
        Calc1DOverlapsEIX(l, l, e, e, A, B, 0, 0);
        EXPECT_EQ(int(zrerr()), 503);
        EXPECT_EQ(steps, at);
    }
}

// The slice of the largest lateral field of the fundamental: the slice of
// the full core, wherever it lies.
TEST_F(EimRun, ModesNameTheSliceOfTheirLargestField)
{
    const struct {
        const char* name;
        std::vector<Slice> slices;
        double dominant;
    } rows[] = {
        {"core in the middle", {{2.0, kSide}, {0.5, kCore}, {2.0, kSide}}, 2.3001},
        {"core on the right", {{2.0, kSide}, {2.0, kSide}, {0.5, kCore}}, 3.3001},
        {"core on the left", {{0.5, kCore}, {2.0, kSide}, {2.0, kSide}}, 1.3001},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zrRefPtr<RWGuide> g = Guide(r.slices);
        wgEffIdxEngineR e(g.get());
        const std::vector<wgEval> modes = Search(e, 1);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_DOUBLE_EQ(DominantOf(modes[0]), r.dominant);
    }
}

// The real build ignores PMLs and says so; the complex build warns of PMLs
// above ten guide widths (sides) or heights (top and bottom) only.
TEST_F(EimRun, PmlsAreDiagnosedAtTheStartOfTheSearch)
{
    const char* ignored = "pml's ignored by real solver";
    const char* wide = "lhs/rhs pml's are rather large! Suggested size is between 0 and guide width";
    const char* tall = "top/bottom pml's are rather large! Suggested size is between 0 and guide height";
    // One slice 0.5 um wide and 0.62 um high: the limits are 5 and 6.2 um.
    const struct {
        const char* name;
        bool complex;
        double side, top;
        bool saysIgnored, saysWide, saysTall;
    } rows[] = {
        {"real, no pml", false, 0, 0, false, false, false},
        {"real, a side pml", false, 0.5, 0, true, false, false},
        {"real, a top pml", false, 0, 0.5, true, false, false},
        {"complex, pmls just below ten times", true, 4.9, 6.1, false, false, false},
        {"complex, side pml above ten widths", true, 5.1, 0, false, true, false},
        {"complex, top pml above ten heights", true, 0, 6.3, false, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        calcDiagnostics.reset();
        zrRefPtr<RWGuide> g = Guide({{0.5, {{0.2, 1.444}, {0.22, 3.476}, {0.2, 1.444}}}});
        g->rhsbc.pmlpar = r.side;
        g->topbc.pmlpar = r.top;
        if (r.complex) {
            wgEffIdxEngineC e(g.get());
            Search(e, 1, 14);
        } else {
            wgEffIdxEngineR e(g.get());
            Search(e, 1);
        }
        EXPECT_EQ(Diagnosed(ignored), r.saysIgnored);
        EXPECT_EQ(Diagnosed(wide), r.saysWide);
        EXPECT_EQ(Diagnosed(tall), r.saysTall);
    }
}

// With bit 0x80 of "debug" every pair is traced, skipped pairs included.
TEST_F(EimRun, OverlapPairsAreTracedInDebugMode)
{
    zrRefPtr<RWGuide> g = Guide({{2.0, kSide}, {0.5, kCore}, {2.0, kSide}});
    wgEffIdxEngineR e(g.get());
    std::vector<wgEval> modes = Search(e, 2);
    ASSERT_EQ(modes.size(), 2u);
    Array1d<wgEval*> l(1, 2);
    for (int i = 1; i <= 2; ++i) l[i] = &modes[size_t(i - 1)];
    const int saved = wgDebugLevel;
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        wgDebugLevel = on ? (saved | 0x80) : (saved & ~0x80);
        Matrix<cx> A, B;
        testing::internal::CaptureStdout();
        Calc1DOverlapsEIX(l, l, e, e, A, B, 0, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        const std::string want = "ovelaps[1,1] :\novelaps[1,2] :\novelaps[2,1] :\novelaps[2,2] :\n";
        EXPECT_EQ(out.find(want) != std::string::npos, on) << out;
    }
    wgDebugLevel = saved;
}

// The slab-mode overlaps step on their first layer (and every 4096th after
// it): a kill there ends them before any layer is summed.  Unkilled, the
// slab's own TE modes come out orthonormal.
TEST_F(EimRun, SlabOverlapsStepOnTheirFirstLayer)
{
    wgSlabWG s;
    eimtest::AppendLayers(s, kCore);
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.Prepare(eimrun::kLambda);
    Array1d<wgEvswg> out;
    swg::FindSlabModes(s, out, 1, 2, 1e50, -1e50);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(out.get_dim(), 2);
    Array1d<wgSwgModeR> te(1, 2);
    for (int i = 1; i <= 2; ++i) swg::SetMode(te[i], 1, s, out[out.get_lbd() + i - 1], eimrun::kLambda, false);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const double k0 = 2 * M_PI / eimrun::kLambda;
    for (int at : {1, 0}) {
        SCOPED_TRACE(at);
        zrerr().reset();
        double pair = 7;
        {
            StepScope step(at);
            swg::Calc1DModePairOverlap(pair, s, s, te[1], te[1], 1, 1);
            EXPECT_EQ(steps, 1);
        }
        Matrix<double> O(2, 2);
        O.set_type(ZRMAT_GENERAL);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) O[i][j] = 9;
        {
            StepScope step(at);
            zrerr().reset();
            Calc1DOverlapMatrix(&O, nullptr, nullptr, nullptr, nullptr, s, s, &te, nullptr, &te, nullptr, 2, 2, k0);
            EXPECT_EQ(steps, 1);
        }
        if (at) {
            EXPECT_EQ(int(zrerr()), 503);
            EXPECT_EQ(pair, 0.0);
            continue;
        }
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(pair, 1.0, 1e-9);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) EXPECT_NEAR(O[i][j], i == j ? 1.0 : 0.0, 1e-9) << i << j;
    }
}
