// The estimates a mode-list scan of the film mode matching engine starts
// its searches for missed modes from: the effective-index modes of the
// guide, each suggesting the slice of its own largest field as matching
// position, and tagged with its vertical order and family.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/eim/eimengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/fmm/fmmdegen.h"

using namespace fmmtest;

namespace {

void RegisterEffIdx()
{
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (reg.Find(6).id != 6) wgRegisterEffIdxEngines(reg);
}

// Two cores 0.4 um wide, gap um apart: permittivity 12.25 in slice 2 and
// eB in slice 4.
std::vector<Slice> TwoCores(double gap, double eB)
{
    return {{1.5, {{2.1025, 1.0}}}, {0.4, {{12.25, 1.0}}}, {gap, {{2.1025, 1.0}}}, {0.4, {{eB, 1.0}}},
            {1.5, {{2.1025, 1.0}}}};
}

}  // namespace

// Cores of permittivity 12.25 and 9, 2 um apart: the two highest TE
// estimates are the fundamentals of the two cores (no other lateral order
// of either lies above the cladding), each suggesting its own core, where
// the engine polishes it into a mode of the guide.
TEST(FMMEffIdxEstimates, EachEstimateMatchesInItsOwnCore)
{
    zrerr().reset();
    RegisterEffIdx();
    Solved s(MakeGuide(TwoCores(2.0, 9.0)), Parms("V2 8 0 1"), 1);
    ASSERT_EQ(s.modes.size(), 1u);
    rFMMEngine& e = *s.engine;
    e.mmatch = 3.5;
    wgZidodParms zp;
    std::vector<wgEval> est;
    FMMScanEstimates(e, zp, 1e50, -1e50, 6, est);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_GE(est.size(), 2u);
    // Between the cladding and the cores' own slice modes.
    const double clad = kK02 * 2.1025;
    const double tops[2] = {kK02 * 12.25, kK02 * 9.0};
    const double at[2] = {2.3001, 4.3001};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(at[c]);
        const wgEval& m = est[size_t(c)];
        EXPECT_GT(m.rawReal(), clad);
        EXPECT_LT(m.rawReal(), tops[c]);
        EXPECT_DOUBLE_EQ(FMMSuggestedMatch(m), at[c]);
        EXPECT_EQ(m.engineIntsA[1], 1);  // vertical order
        EXPECT_EQ(m.engineIntsA[2], 1);  // quasi-TE family
        // Polished at that position it is a mode of the guide within the
        // method's error.
        e.mmatch = at[c];
        const wgEval pol = e.FindRoot(m, 100, 0);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_NE(pol.solverParms.solvid, 0);
        EXPECT_NEAR(pol.rawReal(), m.rawReal(), 0.05 * m.rawReal());
    }
    for (const wgEval& m : est) EXPECT_NE(FMMSuggestedMatch(m), 3.5);
}

// Two identical cores: the even and the odd mode lie far closer to each
// other than to any other mode; a search of three modes finds both.
TEST(FMMEffIdxEstimates, TheScanStillFindsBothModesOfANearlyDegeneratePair)
{
    zrerr().reset();
    RegisterEffIdx();
    Solved s(MakeGuide(TwoCores(1.0, 12.25)), Parms("V2 6 0 1"), 3);
    ASSERT_EQ(s.modes.size(), 3u);
    const double split = s.modes[0].rawReal() - s.modes[1].rawReal();
    EXPECT_GT(split, 0);
    EXPECT_LT(split, 0.01 * (s.modes[1].rawReal() - s.modes[2].rawReal()));
}
