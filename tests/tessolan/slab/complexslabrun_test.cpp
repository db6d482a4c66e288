// The complex slab search on the run indicator: one level for the search,
// its gauge at 0 first and then at the share of the modes asked for that
// has been found, ending full when all were found.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tessolan/slab/cswgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"

namespace complexslabrun {

struct RunLog {
    int opened = 0, closed = 0;
    std::vector<double> progress;
};
RunLog* runLog = nullptr;

void* OpenLevel()
{
    ++runLog->opened;
    return runLog;
}
void LevelProgress(void*, double f) { runLog->progress.push_back(f); }
void CloseLevel(void*) { ++runLog->closed; }

TEST(ComplexSlabRun, ProgressIsTheShareOfTheModesFound)
{
    const zrRunIndicatorHooks saved = zrProjectRunHooks;
    zrProjectRunHooks.open = OpenLevel;
    zrProjectRunHooks.progress = LevelProgress;
    zrProjectRunHooks.close = CloseLevel;
    RunLog log;
    runLog = &log;
    zrerr().reset();
    wgSlabWG s;
    wgLayer w;
    w.size = 1.0;
    w.nr = zrParameter<double>(1.5);
    s.AppendLayer(w);
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.Prepare(1.55);
    s.layer(1).eps = CStensor(std::complex<double>(2.25, 0.01));
    Array1d<wgEvswg> out;
    swg::FindSlabModesC(s, out, 1, 4, 1e50, -1e50);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(out.get_dim(), 4);
    zrProjectRunHooks = saved;
    runLog = nullptr;
    EXPECT_EQ(log.opened, 1);
    EXPECT_EQ(log.closed, 1);
    ASSERT_GE(log.progress.size(), 2u);
    EXPECT_EQ(log.progress.front(), 0.0);
    EXPECT_EQ(log.progress.back(), 1.0);
    // Every value is a count of found modes over the four asked for, and
    // the count never falls.
    for (size_t k = 0; k < log.progress.size(); ++k) {
        const double n = log.progress[k] * 4;
        EXPECT_EQ(n, std::round(n)) << k;
        if (k > 0) {
            EXPECT_GE(log.progress[k], log.progress[k - 1]) << k;
        }
    }
    zrerr().reset();
}

}  // namespace complexslabrun
