// The film mode matching engine through the generic mode-list scan: the
// uniform guide D lists its eight modes, each once, in descending order, at
// the values of the closed form (slab modes times lateral standing waves).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgscan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmdegen.h"
#include "zrcore/numerics/zrmatroutines.h"

using namespace fmmtest;

namespace {

// A mode list's sink: a mode equal to one already listed is refused (the
// scan may meet one mode in both forms of W, in neighbouring steps).
std::vector<wgEval> g_list;
std::vector<double> g_found;
int g_wanted = 0;
int g_repeats = 0;
wgCalcEngine* g_engine = nullptr;
bool Collect(const wgEval& m, int, wgBasisSetContext*)
{
    for (const wgEval& o : g_list)
        if (wgIsSameMode(g_engine, o, m, true)) {
            ++g_repeats;
            return true;
        }
    g_list.push_back(m);
    g_found.push_back(m.rawReal());
    return int(g_found.size()) < g_wanted;
}

class FMMGenericScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        saved = wgEvalType;
        wgEvalType = 0;
        // As the engine registry does: the estimates and the searches for
        // modes a sign-change scan can miss.
        wgRegisterFMMScanChecks();
    }
    void TearDown() override
    {
        wgEvalType = saved;
        zrerr().reset();
    }
    int saved = 1;
};

}  // namespace

// Guide D (one stack across W = 4 between metal walls): TE slab modes with
// cos(p pi x / W), p >= 0, TM slab modes with sin, p >= 1.  The range runs
// below the eighth mode, so the scan itself must not stop early or report a
// mode twice; the sink stops it only after the eighth.
TEST_F(FMMGenericScan, GuideDListsItsEightModesThroughTheRealScan)
{
    const std::vector<double> te = SlabBeta2(StackD(), 1, 2), tm = SlabBeta2(StackD(), 2, 2);
    std::vector<double> want;
    for (int p = 0; p < 8; ++p)
        for (double t : {te[0], te[1]}) want.push_back(t - std::pow(p * M_PI / 4.0, 2));
    for (int p = 1; p < 9; ++p)
        for (double t : {tm[0], tm[1]}) want.push_back(t - std::pow(p * M_PI / 4.0, 2));
    std::sort(want.begin(), want.end(), std::greater<double>());
    want.resize(8);
    // The published values of this guide, as a check of the closed form.
    const double published[8] = {169.847199597962, 169.230349322894, 167.379798497690, 164.295547122349,
                                 159.977595196873, 154.425942721260, 147.798568087744, 147.640589695511};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(want[size_t(i)], published[i], 1e-9) << i;

    struct Row {
        const char* name;
        int speed;  // 0: both classes of every symmetry, 1: one
    };
    const Row rows[] = {{"best", 0}, {"fast", 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        auto g = MakeGuide(GuideD());
        rFMMEngine e(g.get());
        e.SetCalcParms(Parms("V2 4 0 1"), nullptr);
        e.UpdateEngine();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        wgZidodParms zp;
        zp.SetEvRange(1e50, 140.0);
        zp.speed = r.speed;
        g_found.clear();
        g_list.clear();
        g_repeats = 0;
        g_engine = &e;
        g_wanted = 8;
        wgZidodScanReal(e, zp, nullptr, Collect, nullptr);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_EQ(g_found.size(), 8u);
        EXPECT_EQ(g_repeats, 0);
        for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(g_found[i], want[i], 1e-9 * want[i]) << i;
    }
}

// The root refinement of guide D: a start beside a mode (a tenth of the way
// to its neighbour) polishes to that mode, and a start on the polished
// mode stays on it; both at the closed-form value.
TEST_F(FMMGenericScan, RootRefinementReturnsTheModeNearestItsStart)
{
    const std::vector<double> te = SlabBeta2(StackD(), 1, 2), tm = SlabBeta2(StackD(), 2, 2);
    std::vector<double> want;
    for (int p = 0; p < 8; ++p)
        for (double t : {te[0], te[1]}) want.push_back(t - std::pow(p * M_PI / 4.0, 2));
    for (int p = 1; p < 9; ++p)
        for (double t : {tm[0], tm[1]}) want.push_back(t - std::pow(p * M_PI / 4.0, 2));
    std::sort(want.begin(), want.end(), std::greater<double>());
    auto g = MakeGuide(GuideD());
    rFMMEngine e(g.get());
    const wgSolverParms p = Parms("V2 4 0 1");
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    auto polish = [&](double x) {
        wgEval start(true);
        start.SetRawEval(x, p);
        const wgEval m = e.FindRoot(start, 100, 0);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_NE(m.solverParms.solvid, 0) << "no mode from " << x;
        return m.rawReal();
    };
    for (size_t k = 1; k + 1 < 7; ++k) {
        SCOPED_TRACE(k);
        const double above = want[k] + 0.1 * (want[k - 1] - want[k]);
        const double below = want[k] - 0.1 * (want[k] - want[k + 1]);
        for (double x : {above, below}) {
            const double r = polish(x);
            EXPECT_NEAR(r, want[k], 1e-9 * want[k]) << "from " << x;
            EXPECT_NEAR(polish(r), r, 1e-12 * r) << "from the mode itself";
        }
    }
}

// The determinant scan refines every sign change to rounding: W is singular
// at each root it reports, its smallest singular value there far below its
// value a relative 1e-9 away, and the root is the closed form's.
TEST_F(FMMGenericScan, DeterminantScanRootsAreSingularToRounding)
{
    const std::vector<double> te = SlabBeta2(StackD(), 1, 2), tm = SlabBeta2(StackD(), 2, 2);
    std::vector<double> want;
    for (int p = 0; p < 8; ++p)
        for (double t : {te[0], te[1]}) want.push_back(t - std::pow(p * M_PI / 4.0, 2));
    for (int p = 1; p < 9; ++p)
        for (double t : {tm[0], tm[1]}) want.push_back(t - std::pow(p * M_PI / 4.0, 2));
    std::sort(want.begin(), want.end(), std::greater<double>());
    auto g = MakeGuide(GuideD());
    rFMMEngine e(g.get());
    e.SetCalcParms(Parms("V2 4 0 1"), nullptr);
    e.UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    Array1d<double> roots;
    e.ScanRoots(e.betaSqMax, want[7] - 0.5 * (want[7] - want[8]), 0, roots);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(roots.get_dim(), 8);
    auto sigmaMin = [&](double x) {
        e.BuildW(x);
        if (!e.wReady || zrerr() != 0) return -1.0;
        Matrix<double> a = e.work, v(e.n, e.n);
        Vector<double> s(e.n);
        MatrixTSVDB(a, s, v);
        return s[e.n];
    };
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const double r = roots[k], h = 1e-9 * r;
        EXPECT_NEAR(r, want[size_t(k - 1)], 1e-9 * r);
        const double s0 = sigmaMin(r), sa = sigmaMin(r + h), sb = sigmaMin(r - h);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_GT(std::min(sa, sb), 0);
        EXPECT_LT(s0, 1e-3 * std::min(sa, sb)) << s0 << " " << sa << " " << sb;
    }
}

// The parity the mode scan asks before bisecting a sign change: over an
// interval that holds one root the pole-free determinant changes its sign
// (never "even", which would take the root for a pole); over one without
// a root it keeps it (never "odd").  In the wire no segment term has a
// pole near the root, so both are told; in a laterally uniform guide the
// roots lie among the segment terms' poles, and an interval with one of
// those inside may only be "cannot tell".
TEST_F(FMMGenericScan, RootParityOfAnIntervalIsItsCountOfRoots)
{
    const std::vector<Lay> clad = {{2.090916, 1.0}, {2.090916, 0.22}, {2.090916, 1.0}};
    const std::vector<Lay> core = {{2.090916, 1.0}, {12.08049, 0.22}, {2.090916, 1.0}};
    struct Case {
        const char* name;
        std::vector<Slice> slices;
        bool judged;
    };
    const Case cases[] = {
        {"wire", {{1.0, clad}, {0.48, core}, {1.0, clad}}, true},
        {"uniform", GuideD(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = MakeGuide(c.slices);
        rFMMEngine e(g.get());
        e.SetCalcParms(Parms("V2 12 0 1"), nullptr);
        e.UpdateEngine();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        Array1d<double> roots;
        e.ScanRoots(e.betaSqMax, 0.5 * e.betaSqMax, 2, roots);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_GE(roots.get_dim(), 1);
        const double r = roots[1], d = 1e-4 * r;
        const int one = e.RootParityBetween(r + d, r - d), none = e.RootParityBetween(r + 3 * d, r + 2 * d);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_NE(one, 0) << "the root " << r << " taken for none";
        EXPECT_NE(none, 1) << "a root above " << r;
        if (c.judged) {
            EXPECT_EQ(one, 1) << "the root " << r;
            EXPECT_EQ(none, 0) << "above the root " << r;
        }
    }
}
