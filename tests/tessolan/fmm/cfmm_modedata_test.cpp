// The complex film mode matching engine's mode data: without a mode to
// build fields from it leaves the side power unclaimed.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodedata.h"

using namespace fmmtest;

// An engine that holds no mode has no field to take a flux of: the bit
// stays clear (a zero flagged as computed would read as a lossless wall).
TEST(FMMScan, ComplexEngineWithoutAModeLeavesTheSidePowerUnclaimed)
{
    zrerr().reset();
    std::unique_ptr<RWGuide> g = MakeGuide(GuideC());
    wgSolverParms p = Parms("V2 8 0 1");
    p.solvid = kFMMSolverIdComplex | 0x40;
    cFMMEngine e(g.get());
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    wgModeData data;
    int done = 0;
    e.CalcModeData(data, done);
    EXPECT_EQ(done & wgMD_SIDEPLOSS, 0);
    zrerr().reset();
}
