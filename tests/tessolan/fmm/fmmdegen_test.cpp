// Intermediate and degenerate modes: the grouping of modes by tag and
// distance, the searches on real guides (a missed mode between two found
// ones, the partner of a nearly degenerate pair of coupled cores, each
// found once), the refusals, and the engine's matching position and form
// given back however a search ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/engines/wgsvtrack.h"
#include "tessolan/fmm/fmmdegen.h"

using namespace fmmtest;

namespace {

wgEval Mode(double b2, int t1, int t2)
{
    wgEval m(true);
    wgSolverParms p = Parms("V2 8 0 1");
    m.SetRawEval(b2, p);
    m.engineIntsA.alloc(1, 2);
    m.engineIntsA[1] = t1;
    m.engineIntsA[2] = t2;
    return m;
}

class UnitsAsBeta2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        saved = wgEvalType;
        wgEvalType = 0;
    }
    void TearDown() override
    {
        wgEvalType = saved;
        zrerr().reset();
    }
    int saved = 1;
};

// An estimate of mode m: its value nudged, its own matching position.
wgEval Estimate(const wgEval& m, double rel, double mm)
{
    wgEval e = m;
    e.SetRawEval(m.rawReal() * (1 + rel), m.solverParms);
    FMMSetSuggestedMatch(e, mm);
    return e;
}

bool Holds(const std::vector<wgEval>& list, double b2)
{
    for (const wgEval& m : list)
        if (std::fabs(m.rawReal() - b2) < 1e-9 * std::fabs(b2)) return true;
    return false;
}

}  // namespace

TEST_F(UnitsAsBeta2, DegenerateGroupsByTagAndDistance)
{
    const std::vector<wgEval> modes = {Mode(10.0, 1, 1), Mode(9.9995, 1, 1), Mode(9.999, 2, 1), Mode(9.9985, 1, 1),
                                       Mode(9.0, 1, 1)};
    struct Row {
        const char* name;
        int a;
        double tol;
        std::vector<int> group;
        double spread, gap;
    };
    const Row rows[] = {
        {"a cluster on both sides, other tags skipped", 2, 0.0015, {1, 4}, 0.001, 0.9995},
        {"no neighbour within tol", 5, 0.1, {}, -1, 0.9985},
        {"the only mode of its tags", 3, 1.0, {}, -1, -1},
        {"the top mode with a tight tol", 1, 1e-9, {}, -1, 0.0005},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double spread = 7, gap = 7;
        std::vector<int> group = {99};
        FindDegenerateGroup(spread, gap, group, r.a, modes, r.tol);
        EXPECT_EQ(group, r.group);
        EXPECT_NEAR(spread, r.spread, 1e-12);
        EXPECT_NEAR(gap, r.gap, 1e-12);
    }
    // The mode nearest to a value, the first on a tie.
    double spread, gap;
    std::vector<int> group;
    int pos = 0;
    getDegeneracyCoeff(spread, gap, group, pos, modes, 9.99975, 1e-9);
    EXPECT_EQ(pos, 1);
    getDegeneracyCoeff(spread, gap, group, pos, modes, 9.2, 1e-9);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(zrerr(), 0);
    getDegeneracyCoeff(spread, gap, group, pos, {}, 9.2, 1e-9);
    EXPECT_EQ(zrerr(), 507);
}

// Guide C's second mode left out of a step is found from its estimate; an
// estimate below the step's lowest mode is not polished in.
TEST_F(UnitsAsBeta2, IntermediateModeIsFoundAndTheEngineGivenBack)
{
    Solved s(MakeGuide(GuideC()), Parms("V2 8 0 1"), 4);
    ASSERT_EQ(s.modes.size(), 4u);
    rFMMEngine& e = *s.engine;
    std::vector<wgEval> step = {s.modes[0], s.modes[2]};
    std::vector<wgEval> est;
    // Each estimate suggests a line in the core, where its field is largest.
    for (int i = 0; i < 4; ++i) est.push_back(Estimate(s.modes[size_t(i)], 1e-7, 2.3001));
    e.mmatch = 1.7;
    e.inverseMM = true;
    wgZidodParms zp;
    FindIntermediateModes(step, {}, est, e, zp);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(step.size(), 3u);
    EXPECT_TRUE(Holds(step, s.modes[1].rawReal()));
    EXPECT_FALSE(Holds(step, s.modes[3].rawReal()));
    for (size_t i = 1; i < step.size(); ++i) EXPECT_GT(step[i - 1].rawReal(), step[i].rawReal());
    EXPECT_EQ(e.mmatch, 1.7);
    EXPECT_TRUE(e.inverseMM);
    // Again: nothing new.
    FindIntermediateModes(step, {}, est, e, zp);
    EXPECT_EQ(step.size(), 3u);
    // A matching line on the left wall fails the polish: the error stays,
    // the engine's settings come back all the same.
    std::vector<wgEval> bad = {Estimate(s.modes[1], 1e-7, 1.0 + 1e-12)};
    step = {s.modes[0], s.modes[2]};
    FindIntermediateModes(step, {}, bad, e, zp);
    EXPECT_NE(zrerr(), 0);
    EXPECT_EQ(e.mmatch, 1.7);
    EXPECT_TRUE(e.inverseMM);
}

// Two identical cores 1 um apart: their even and odd modes lie closer
// than any other pair.  A step that found only the lower one gets the
// upper one from the estimates, once.
TEST_F(UnitsAsBeta2, PartnerOfANearlyDegeneratePairIsFoundOnce)
{
    const std::vector<Slice> pair = {{1.5, {{2.1025, 1.0}}},
                                     {0.4, {{12.25, 1.0}}},
                                     {1.0, {{2.1025, 1.0}}},
                                     {0.4, {{12.25, 1.0}}},
                                     {1.5, {{2.1025, 1.0}}}};
    Solved s(MakeGuide(pair), Parms("V2 6 0 1"), 3);
    ASSERT_EQ(s.modes.size(), 3u);
    const double split = s.modes[0].rawReal() - s.modes[1].rawReal();
    ASSERT_GT(split, 0);
    ASSERT_LT(split, 0.01 * (s.modes[1].rawReal() - s.modes[2].rawReal()));
    rFMMEngine& e = *s.engine;
    e.mmatch = 2.5;
    e.inverseMM = false;
    auto recorded = [&](const wgEval& m) {
        wgEval r = m;
        r.engineIntsA.alloc(1, 2);
        r.engineIntsA[1] = 1;
        r.engineIntsA[2] = 0;
        return r;
    };
    std::vector<wgEval> rec = {recorded(s.modes[1]), recorded(s.modes[2])};
    wgSVDstateR st;
    st.x = s.modes[1].reval();
    st.rootIndex = 1;
    std::vector<wgEval> est = {Estimate(s.modes[0], 0, 2.3001), Estimate(s.modes[1], 0, 4.3001)};
    std::vector<wgEval> step = {s.modes[1]};
    wgZidodParms zp;
    CheckForDegModes(step, {}, st, rec, est, e, zp);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(step.size(), 2u);
    EXPECT_TRUE(Holds(step, s.modes[0].rawReal()));
    EXPECT_EQ(e.mmatch, 2.5);
    EXPECT_FALSE(e.inverseMM);
    CheckForDegModes(step, {}, st, rec, est, e, zp);
    EXPECT_EQ(step.size(), 2u);
}

// Members of a group that suggest one matching position search one window
// with one W: after a search that found nothing, the next would be the
// same search and is left out; a member with its own matching position
// still searches.  Counted in builds of W: nothing new is found either way.
TEST_F(UnitsAsBeta2, MembersSharingAMatchingPositionSearchOnce)
{
    const std::vector<Slice> pair = {{1.5, {{2.1025, 1.0}}},
                                     {0.4, {{12.25, 1.0}}},
                                     {1.0, {{2.1025, 1.0}}},
                                     {0.4, {{12.25, 1.0}}},
                                     {1.5, {{2.1025, 1.0}}}};
    Solved s(MakeGuide(pair), Parms("V2 6 0 1"), 3);
    ASSERT_EQ(s.modes.size(), 3u);
    rFMMEngine& e = *s.engine;
    wgEval r1 = s.modes[1], r2 = s.modes[2];
    for (wgEval* r : {&r1, &r2}) {
        r->engineIntsA.alloc(1, 2);
        r->engineIntsA[1] = 1;
        r->engineIntsA[2] = 0;
    }
    std::vector<wgEval> rec = {r1, r2};
    wgSVDstateR st;
    st.x = s.modes[1].reval();
    st.rootIndex = 1;
    const wgEval top = Estimate(s.modes[0], 0, 2.3001);
    struct Case {
        const char* what;
        std::vector<wgEval> est;
    };
    const Case cases[] = {
        {"one member", {top, Estimate(s.modes[1], 0, 2.3001)}},
        {"two members, one position", {top, Estimate(s.modes[1], 1e-7, 2.3001), Estimate(s.modes[1], 0, 2.3001)}},
        {"two members, two positions", {top, Estimate(s.modes[1], 1e-7, 4.3001), Estimate(s.modes[1], 0, 2.3001)}},
    };
    long builds[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        std::vector<wgEval> step = {s.modes[0], s.modes[1]};
        wgZidodParms zp;
        const long before = e.wBuilds;
        CheckForDegModes(step, {}, st, rec, cases[c].est, e, zp);
        builds[c] = e.wBuilds - before;
        ASSERT_EQ(zrerr(), 0) << cases[c].what << ": " << zrerr().chars(true);
        EXPECT_EQ(step.size(), 2u) << cases[c].what;
        EXPECT_GT(builds[c], 100) << cases[c].what << ": the window was searched";
    }
    EXPECT_EQ(builds[1], builds[0]);
    EXPECT_GT(builds[2], builds[0] + builds[0] / 2);
}

TEST_F(UnitsAsBeta2, DegenerateCheckRefusesListsWithoutTheRoot)
{
    Solved s(MakeGuide(GuideD()), Parms("V2 8 0 1"), 1);
    ASSERT_EQ(s.modes.size(), 1u);
    wgZidodParms zp;
    std::vector<wgEval> step, est = {s.modes[0]};
    wgSVDstateR st;
    st.x = 42.0;
    st.rootIndex = 1;
    struct Row {
        const char* name;
        std::vector<wgEval> recorded;
        double x;
    };
    const Row rows[] = {
        {"the state's root is not recorded", {Mode(50.0, 1, 0), Mode(40.0, 1, 0)}, 42.0},
        {"a single recorded root", {Mode(42.0, 1, 0)}, 42.0},
        {"the root of another singular value", {Mode(42.0, 2, 0), Mode(40.0, 1, 0)}, 42.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        std::vector<wgEval> rec = r.recorded;
        st.x = r.x;
        CheckForDegModes(step, {}, st, rec, est, *s.engine, zp);
        EXPECT_EQ(zrerr(), 507);
        EXPECT_TRUE(step.empty());
    }
}
