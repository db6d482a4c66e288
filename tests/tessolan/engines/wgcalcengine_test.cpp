/*
 * Drives calculation engines through their calling protocol: parameters go in, the engine scans
 * for modes, and a callback collects them for comparison with analytic slab results. Modes found
 * this way are then polished, vetted and compared with each other. Small local engines that fill
 * only a diagonal matrix, or none at all, cover determinants and refinement, and the plain base
 * engine covers the default answers. The global wgEvalType and the zrerr state are shared by these
 * tests, so the fixture restores the one and clears the other around each of them.
 */
#include "tessolan/engines/wgcalcengine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "slabteengine.h"

namespace {

// Passed to FindModes as its base class and cast back in Collect, so it must accompany that
// callback.
struct Collector : wgBasisSetContext {
    std::vector<wgEval> modes;
    int limit = 1000;
};

// Returning false ends the scan. The mode is stored before the test, so with limit 3 the third
// mode is kept and 3 < 3 then stops the search.
bool Collect(const wgEval& m, int flag, wgBasisSetContext* ctx)
{
    Collector& c = *static_cast<Collector*>(ctx);
    EXPECT_EQ(flag, 0);
    c.modes.push_back(m);
    ++c.nFound;
    return int(c.modes.size()) < c.limit;
}

// Global because the progress callback receives no context pointer; it has to be zeroed before
// each counted scan.
int progressCalls = 0;
bool CountProgress(const ZidodProgress& p)
{
    EXPECT_EQ(p.phase, 2);
    ++progressCalls;
    return true;
}

class EngineProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        wgRegisterStandardEngines(nullptr);
        zrerr().reset();
        saved = wgEvalType;
        svp.solvid = 4;  // a registered id; the fake engine ignores it
        svp.lambda = 1.55;
    }
    void TearDown() override
    {
        wgEvalType = saved;
        zrerr().reset();
    }
    int saved = 1;
    wgSolverParms svp;
};

TEST_F(EngineProtocol, SearchFindsTheAnalyticSlabModes)
{
    const double lambda = 1.55, k0 = 2 * M_PI / lambda;
    // V = 1 exactly: the textbook fundamental mode has b = 1 − u² with
    // u tan u = sqrt(1 − u²), u = 0.7390851332.
    const double nV1 = 1.45, dV1 = 2.0 / (k0 * std::sqrt(1.5 * 1.5 - nV1 * nV1));
    struct Case {
        const char* name;
        Slab slab;
        int evaltype;
        size_t modes;
    };
    // A symmetric slab guides 1 + floor(2V/π) TE modes: V = 1 gives 1, and V = 3.2 gives 1 +
    // floor(2.04) = 3. A count of 0 means that no fixed number is checked and the analytic list
    // alone decides.
    const Case cases[] = {
        {"V = 1, effective index", {1.5, nV1, dV1}, 1, 1},
        {"V = 1, propagation constant", {1.5, nV1, dV1}, 0, 1},
        {"silicon slab 0.5 um (V = 3.2)", {3.476, 1.444, 0.5}, 1, 3},
        {"thick multimode slab", {3.5, 1.45, 2.0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wgEvalType = c.evaltype;
        SlabTEEngine e(c.slab);
        // Search: parameters, update, parameters again, then the scan.
        e.SetCalcParms(svp, nullptr);
        e.UpdateEngine();
        e.SetCalcParms(svp, nullptr);
        Collector ctx;
        ctx.engine = &e;
        progressCalls = 0;
        e.FindModes(ctx.zidod, CountProgress, Collect, &ctx);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        const std::vector<double> want = AnalyticTE(c.slab, lambda);
        if (c.modes) {
            ASSERT_EQ(want.size(), c.modes);
        }
        ASSERT_EQ(ctx.modes.size(), want.size());
        EXPECT_EQ(progressCalls, int(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            const wgEval& m = ctx.modes[i];
            // The raw value is the squared propagation constant; dividing by k0² gives the squared
            // effective index, which is what AnalyticTE lists.
            EXPECT_NEAR(m.rawReal() / (k0 * k0), want[i], 1e-9);
            EXPECT_EQ(m.engineIntsA[1], int(i));
            EXPECT_EQ(m.solverParms.solvid, 4);
            EXPECT_EQ(m.imprecise, 0);
            // The scan value is in the user units of the setting.
            const double user = m.reval();
            // With setting 1 the user value is the squared effective index, with 0 the squared
            // propagation constant. The tolerance is relative because the two differ by k0², about
            // 16.4 here.
            EXPECT_NEAR(user, c.evaltype ? want[i] : want[i] * k0 * k0, 1e-8 * std::fabs(user));
        }
        // Exact comparison works because dV1 was copied unchanged into the slab; it picks both V =
        // 1 rows. There the mode equation reduces to cos u = u, hence u = 0.739 and b = 1 - 0.5462
        // = 0.4538.
        if (c.slab.d == dV1) {
            const double b = (want[0] - nV1 * nV1) / (1.5 * 1.5 - nV1 * nV1);
            EXPECT_NEAR(b, 1 - 0.7390851332 * 0.7390851332, 1e-9);
            EXPECT_NEAR((ctx.modes[0].rawReal() / (k0 * k0) - nV1 * nV1) / (1.5 * 1.5 - nV1 * nV1), 0.45375317, 1e-8);
        }
    }
}

TEST_F(EngineProtocol, SinkStopsTheSearchAndPolishReturnsToTheMode)
{
    const Slab s{3.5, 1.45, 2.0};
    SlabTEEngine e(s);
    e.SetCalcParms(svp, nullptr);
    e.UpdateEngine();
    Collector ctx;
    // This slab has V of about 12.9 and so guides nine modes; stopping at three shows that the
    // sink's answer is obeyed.
    ctx.limit = 3;
    e.FindModes(ctx.zidod, nullptr, Collect, &ctx);
    ASSERT_EQ(ctx.modes.size(), 3u);

    // Polish: a mode moved off its root comes back to it.
    const double k0 = 2 * M_PI / 1.55;
    for (const wgEval& found : ctx.modes) {
        SCOPED_TRACE(found.engineIntsA[1]);
        wgEval c = found;
        // The relative shift of 2e-4 is far larger than the 1e-9 allowed below, so handing back
        // the starting guess would fail. The original stays untouched in found for the comparison.
        c.SetEval(found.reval() * (1 + 2e-4), found.solverParms);
        e.SetCalcParms(c.solverParms, nullptr);
        e.SetFromEval(c, 0);
        const wgEval p = e.FindRoot(c, wgRootIterLimit, 0);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        // A solvid of 0 marks a result that holds no mode.
        ASSERT_NE(p.solverParms.solvid, 0);
        EXPECT_NEAR(p.rawReal() / (k0 * k0), found.rawReal() / (k0 * k0), 1e-9);
        EXPECT_EQ(e.AreEqual(p, found), 1);
    }
    // Insert: the engine vets every mode the same way twice, and tells modes apart.
    wgEval m = ctx.modes[1];
    // A nonzero start value makes the reset by CheckEval visible; the second call shows that
    // vetting a vetted mode changes nothing.
    m.imprecise = 5;
    e.CheckEval(m);
    EXPECT_EQ(m.imprecise, 0);
    e.CheckEval(m);
    EXPECT_EQ(m.imprecise, 0);
    EXPECT_EQ(e.AreEqual(ctx.modes[0], ctx.modes[1]), 0);
    EXPECT_EQ(e.AreEqual(ctx.modes[2], ctx.modes[2]), 1);
    // The parameters the modes carry are the ones the engine was given.
    wgSolverParms back;
    e.GetCalcParms(back);
    EXPECT_EQ(back.solvid, 4);
    EXPECT_DOUBLE_EQ(back.lambda.GetValue(), 1.55);
}

TEST_F(EngineProtocol, KillStopsTheSearch)
{
    SlabTEEngine e({3.5, 1.45, 2.0});
    e.SetCalcParms(svp, nullptr);
    Collector ctx;
    // The cancel is pending before the scan starts, so not even the first mode may reach the sink,
    // and the error must survive for the caller to see.
    zrerr().set(ZRERR_CANCEL, "Kill pressed");
    e.FindModes(ctx.zidod, nullptr, Collect, &ctx);
    EXPECT_TRUE(ctx.modes.empty());
    EXPECT_EQ(int(zrerr()), ZRERR_CANCEL);
}

TEST_F(EngineProtocol, DeterminantOfLargeOrderKeepsItsExponent)
{
    // W = diag(10, ..., 10) of order 400: |W| = 1e400, far beyond a double.
    struct Diag : wgRCalcEngine {
        Diag() : wgRCalcEngine(nullptr) {}
        // The argument goes straight onto the diagonal, so the determinant is b2 to the power n.
        // Rows and columns count from 1, and wReady reports that the matrix is filled.
        void BuildW(double b2) override
        {
            n = 400;
            AllocWork();
            for (int i = 1; i <= n; ++i) work[i][i] = b2;
            wReady = true;
        }
    } e;
    wgEvalType = 0;
    const bigdouble w = e.EvalW(10.0);
    EXPECT_STREQ(w.ToString(), "1e400");
    const bigdouble neg = e.EvalW(-10.0);  // 400 sign changes: positive
    EXPECT_NEAR(neg.log10(), 400.0, 1e-9);
    // The mantissa carries the sign, which the logarithm check alone would not establish.
    EXPECT_GT(neg.m, 0);
    // Complex engines form the same product with a complex mantissa.
    struct DiagC : wgCCalcEngine {
        DiagC() : wgCCalcEngine(nullptr) {}
        void BuildW(cx b2) override
        {
            // Order 300 keeps the result within double range, since ToComplex returns ordinary
            // doubles and 1e400 would overflow. As 300 is a multiple of 4, i^300 is exactly 1.
            n = 300;
            AllocWork();
            for (int i = 1; i <= n; ++i) work[i][i] = b2;
            wReady = true;
        }
    } c;
    const bigcomplex z = c.EvalW(cx(0, 10));  // (10i)^300 = 1e300 * i^300 = 1e300
    EXPECT_NEAR(z.ToComplex().real() / 1e300, 1.0, 1e-9);
    EXPECT_NEAR(z.ToComplex().imag() / 1e300, 0.0, 1e-9);
}

TEST_F(EngineProtocol, NullEngineFindsNothingAndRefusesOverlaps)
{
    wgCalcEngine e(nullptr);
    e.UpdateEngine();
    EXPECT_EQ(int(zrerr()), 0);
    EXPECT_EQ(e.FindRoot(wgEval(), wgRootIterLimit, 0).solverParms.solvid, 0);
    wgEval a;
    // -1 means the engine cannot judge, as distinct from 0 for different and 1 for equal, even
    // when a mode is compared with itself.
    EXPECT_EQ(e.AreEqual(a, a), -1);
    a.imprecise = 1;
    e.CheckEval(a);
    EXPECT_EQ(a.imprecise, 0);
    cx f;
    EXPECT_FALSE(e.getNormFact(f));
    EXPECT_EQ(e.GetSolvedGuide(), nullptr);
    Array1d<wgEval*> none;
    Matrix<cx> o[6];
    EXPECT_FALSE(e.CalcOverlaps(nullptr, none, none, o[0], o[1], o[2], o[3], o[4], o[5], 0, 0, 0, 0));
    EXPECT_STREQ(zrerr().chars(), "wgCalcEngine does not support Special Complete joint method\n");
    zrerr().reset();

    // Parameters: none yet is an internal error; a chain resolves to the
    // record in force.
    wgSolverParms out;
    // A recognisable value, to show that the failed GetCalcParms leaves its output untouched.
    out.lambda = 0.9;
    e.GetCalcParms(out);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_DOUBLE_EQ(out.lambda.GetValue(), 0.9);
    zrerr().reset();
    // The child sets nothing itself, so 7 and 1.3 can only come through the parent link. Declared
    // second, it is also destroyed before the parent it points to.
    wgSolverParms parent, child;
    parent.solvid = 7;
    parent.lambda = 1.3;
    child.SetParent(&parent);
    e.SetCalcParms(child, nullptr);
    e.GetCalcParms(out);
    EXPECT_EQ(out.solvid, 7);
    EXPECT_DOUBLE_EQ(out.lambda.GetValue(), 1.3);
    // Loading state: nothing to prepare, success.
    EXPECT_TRUE(e.OnLoadState(nullptr, 20));
}

TEST_F(EngineProtocol, RefinementWithoutWStillFillsTheMode)
{
    // Supplies no BuildW, only the hook that fills a mode; 42 and the counter prove that it ran,
    // and ran once.
    struct NoW : wgRCalcEngine {
        NoW() : wgRCalcEngine(nullptr) {}
        void StoreInEval(wgEval& m) override
        {
            m.imprecise = 42;
            ++stored;
        }
        int stored = 0;
    } e;
    e.SetCalcParms(svp, nullptr);
    // Set by hand so that the test can see the refinement drop the stale eigenvector flag.
    e.evecValid = true;
    const wgEval m = wgRefineModeBrent(1.0, 2.0, 3.0, e);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(m.solverParms.solvid, 4);
    EXPECT_EQ(e.stored, 1);
    EXPECT_EQ(m.imprecise, 42);
    EXPECT_FALSE(e.evecValid);
    // Without parameters the refinement reports and gives no mode.
    NoW bare;
    const wgEval none = wgRefineModeBrent(1.0, 2.0, 3.0, bare);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_EQ(none.solverParms.solvid, 0);
}

// Alloc takes the number of intervals, so 10 gives 11 points. The six components lie end to end in
// one block: component 5 starts at 5 * 11 = 55, and its point 10 is element 65, the last of 66.
TEST(FieldLine, OneBlockSixViews)
{
    wgFieldLineDataC line;
    line.Alloc(10);
    ASSERT_NE(line.comp[0], nullptr);
    EXPECT_EQ(line.points, 11);
    EXPECT_EQ(line.comp[5] - line.comp[0], 55);
    line.comp[5][10] = cx(1, 2);
    // The test never deletes this object itself; Free has to clear the pointer along with the
    // component views.
    line.ws = new wgFieldLineWS;
    line.Free();
    EXPECT_EQ(line.comp[0], nullptr);
    EXPECT_EQ(line.ws, nullptr);
}

}  // namespace
