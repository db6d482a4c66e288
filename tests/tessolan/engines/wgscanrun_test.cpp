// What the mode-list scans show of themselves while they run: the real
// scan is one run level, each complex continuation a level of its own whose
// gauge shows the weight reached, and a real scan of a guide with PMLs says
// in the calculation diagnostics that it ignores them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mockmatrixengine.h"
#include "tessolan/engines/wgcxscan.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgscan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/project/zrprojnode.h"

namespace wgscanrun {

using cx_t = std::complex<double>;

struct RunLog {
    int opened = 0, closed = 0, depth = 0;
    std::vector<double> progress;
    std::vector<int> depthAtMode;
};
RunLog* runLog = nullptr;

void* OpenLevel()
{
    ++runLog->opened;
    ++runLog->depth;
    return runLog;
}
void LevelProgress(void*, double f) { runLog->progress.push_back(f); }
void CloseLevel(void*)
{
    ++runLog->closed;
    --runLog->depth;
}

bool Sink(const wgEval&, int, wgBasisSetContext*)
{
    runLog->depthAtMode.push_back(runLog->depth);
    return true;
}

class ScanRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        calcDiagnostics.reset();
        saved = zrProjectRunHooks;
        zrProjectRunHooks.open = OpenLevel;
        zrProjectRunHooks.progress = LevelProgress;
        zrProjectRunHooks.close = CloseLevel;
        runLog = &log;
        savedMsgLevel = wgMsgLevel;
        savedDebugLevel = wgDebugLevel;
        wgMsgLevel = 1;
        wgDebugLevel = 0;
    }
    void TearDown() override
    {
        zrProjectRunHooks = saved;
        wgMsgLevel = savedMsgLevel;
        wgDebugLevel = savedDebugLevel;
        runLog = nullptr;
        calcDiagnostics.reset();
        zrerr().reset();
    }
    zrRunIndicatorHooks saved;
    int savedMsgLevel = 1, savedDebugLevel = 0;
    RunLog log;
};

// Two roots, 4 and 2, whose vectors turn a little with x.
void TwoRoots(Matrix<double>& W, double x)
{
    W[1][1] = 4 - x;
    W[2][2] = 2 - x;
    W[1][2] = W[2][1] = 0.1;
}

bool HasPmlLine()
{
    const List<ZRString>& l = calcDiagnostics.getLines();
    for (int i = 1; i <= l.size(); ++i)
        if (std::string(l[i].Chars()) == "pml's ignored by real solver\n\n") return true;
    return false;
}

TEST_F(ScanRun, RealScanIsOneRunLevelAndNamesIgnoredPmls)
{
    struct Row {
        const char* name;
        double pml;  // of the bottom wall; 0 none
    };
    for (const Row& row : {Row{"no PML", 0.0}, Row{"a PML below", 0.5}}) {
        SCOPED_TRACE(row.name);
        log = RunLog();
        calcDiagnostics.reset();
        MockMatrixEngine<double> e(2, TwoRoots);
        e.betaSqMax = 6;
        RWGuide* g = new RWGuide();
        zrRefPtr<wgSlabWG> slab(new wgSlabWG);
        wgLayer layer;
        layer.size = 1.0;
        slab->AppendLayer(layer);
        g->InsertSlice(1, slab.get());
        g->botbc.pmlpar = row.pml;
        e.guideCopy = g;
        wgZidodParms zp;
        zp.SetEvRange(6, 0);
        e.FindModes(zp, nullptr, Sink, nullptr);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(log.depthAtMode.size(), 2u);
        for (int d : log.depthAtMode) EXPECT_EQ(d, 1);  // the modes arrive inside the scan's level
        EXPECT_EQ(log.opened, 1);
        EXPECT_EQ(log.closed, 1);
        EXPECT_EQ(HasPmlLine(), row.pml != 0);
    }
}

// Each followed mode opens its level, shows 0 and then every trial
// weight up to 1, and closes it; the levels nest in the real scan's.
TEST_F(ScanRun, ComplexContinuationShowsItsWeight)
{
    MockMatrixEngine<double> real(2, TwoRoots);
    real.betaSqMax = 6;
    std::vector<double> weights;
    MockMatrixEngine<cx_t> cxe(2, [&](Matrix<cx_t>& W, cx_t x) {
        const double w = weights.empty() ? 1.0 : weights.back();
        W[1][1] = cx_t(4, 0.3 * w) - x;
        W[2][2] = cx_t(2, 0.3 * w) - x;
        W[1][2] = W[2][1] = 0.1;
    });
    wgCxScanEngines engines;
    engines.realEngine = [&](const wgSolverParms&) -> wgRCalcEngine* { return &real; };
    engines.engineAt = [&](double w, const wgEval&) -> wgCCalcEngine* {
        weights.push_back(w);
        return &cxe;
    };
    wgZidodParms zp;
    zp.SetEvRange(6, 0);
    wgBasisSetContext ctx;
    wgZidodScanComplex(cxe, zp, nullptr, Sink, &ctx, engines);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(log.depthAtMode.size(), 2u);
    EXPECT_EQ(log.opened, 3);  // the real scan and one continuation per mode
    EXPECT_EQ(log.closed, 3);
    EXPECT_EQ(log.depth, 0);
    // 0 when a continuation starts, then the weight of each trial (trial
    // weights are above 0), ending at 1.
    std::vector<double> trials;
    int starts = 0;
    for (double f : log.progress) {
        if (f == 0.0)
            ++starts;
        else
            trials.push_back(f);
    }
    EXPECT_EQ(starts, 2);
    ASSERT_FALSE(log.progress.empty());
    EXPECT_EQ(log.progress.front(), 0.0);
    EXPECT_EQ(trials, weights);
    EXPECT_EQ(log.progress.back(), 1.0);
}

}  // namespace wgscanrun
