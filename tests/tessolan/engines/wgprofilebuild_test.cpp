// Profiles sampled from the engine that solved a mode, and the arrays of
// one quantity read off a profile.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fakemodesengine.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgprofilepool.h"
#include "testguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/base/zrfpu.h"

namespace {

// A guide whose permittivity is known everywhere: ε = 2 + x + 0.1 i y on a
// w x h window with absorbing layers of the given widths.
class GradedGuide : public TestGuide {
public:
    static zrClassInfo cinfo_GradedGuide;
    // Builds a 1 x 1 guide without layers; the sizes are placeholders that OnCopy overwrites when
    // the object becomes a copy.
    static ZRObject* Create() { return new GradedGuide(1, 1); }
    zrClassInfo* getClassInfo() const override { return &cinfo_GradedGuide; }
    GradedGuide(double wIn, double hIn, double pmlIn = 0) : TestGuide(1), w(wIn), h(hIn), pml(pmlIn) {}
    void GetSize(double& wo, double& ho) override
    {
        wo = w;
        ho = h;
    }
    // One width serves all four sides, and the default of 0 gives a guide without absorbing
    // layers.
    void GetPMLPars(double& l, double& r, double& b, double& t) override { l = r = b = t = pml; }
    CStensor& GetEpsAt(CStensor& e, double x, double y, wgGetRixWorkSp&) override
    {
        // The formula has no bounds check, so points in the layers outside the window get a value
        // too. At (0.2, 1) it gives 2.2 + 0.1i.
        e = CStensor(cx(2 + x, 0.1 * y));
        return e;
    }
    double w, h, pml;

protected:
    // Engines solve a copy of the guide.
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override
    {
        // The base part is copied first, then the fields of this class. Without the three
        // assignments a copy would keep the extents it was created with, and the engine would
        // solve a different window.
        TestGuide::OnCopy(source, list);
        const auto& g = static_cast<const GradedGuide&>(source);
        w = g.w;
        h = g.h;
        pml = g.pml;
    }
};
zrClassInfo GradedGuide::cinfo_GradedGuide("GradedGuide", &TestGuide::cinfo_TestGuide, nullptr, GradedGuide::Create);

// A complex engine with the analytic field Ex = (1 + i) x y, Hy = 2 Ex and
// the other components 0; optionally it raises a kill on one row.
class ComplexFieldEngine : public wgCCalcEngine {
public:
    using wgCCalcEngine::wgCCalcEngine;
    void AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineDataC& line, unsigned) override
    {
        // The count rises before the comparison, so it includes the killed line: killAt = 3 leaves
        // lines at 3 but only two entries in xs. The count starts from 1 here, so a killAt of -1
        // never matches.
        if (++lines == killAt) {
            zrerr().set(503, "Kill pressed");
            return;
        }
        // nseg counts intervals, so nseg + 1 points are written, with both ends included.
        for (int j = 0; j <= nseg; ++j) {
            const double y = y0 + (y1 - y0) * j / nseg;
            line.comp[0][j] = cx(1, 1) * x * y;
            line.comp[4][j] = 2.0 * line.comp[0][j];
        }
        xs.push_back(x);
    }
    int lines = 0, killAt = -1;
    // The x of each completed line, in call order, so a test can compare a stored row with the
    // position that was really sampled.
    std::vector<double> xs;
};

constexpr int kFakeSolver = 0x380;

// The error state is shared by all tests, so it is cleared before and after each one; an error
// provoked on purpose in one test must not fail the next.
class ProfileBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
    }
    void TearDown() override
    {
        wgFreeSpareVMPs();
        zrerr().reset();
    }
    wgSolverParms Parms(double lambda, int solvid = kFakeSolver)
    {
        wgSolverParms p;
        p.solvid = solvid;
        p.lambda = lambda;
        return p;
    }
    // Solves for a mode near neff. The engine has to receive its parameters and be updated before
    // the root search, and the start value carries the same parameters.
    wgEval ModeOf(FakeModesEngine& e, double lambda, double neff)
    {
        e.SetCalcParms(Parms(lambda), nullptr);
        e.UpdateEngine();
        wgEval start;
        // The evaluation variable is the square of the effective index, so a neff of 1.5 starts
        // the search at 2.25.
        start.SetEval(neff * neff, Parms(lambda));
        return e.FindRoot(start, wgRootIterLimit, 0);
    }
};

// nx and ny count cells, so a full profile on this grid has nx + 1 rows of ny + 1 points.
wgProfileGrid Grid(int nx, int ny, double x0, double x1, double y0, double y1)
{
    wgProfileGrid g;
    g.nx = nx;
    g.ny = ny;
    g.xmin = x0;
    g.xmax = x1;
    g.ymin = y0;
    g.ymax = y1;
    return g;
}

// The sample position i of n' along an axis, as the builder places them.
double SampleAt(int i, int n, double lo, double hi, double size, bool half)
{
    // The end samples are pulled inwards by 1e-5 of a cell, which keeps them off the exact border:
    // 10 cells over 0..1 give an inset of 1e-6.
    const double d = (hi - lo) / n * 1e-5;
    // In the half case the last sample lies just below the middle of the window, taken from size
    // and not from hi, so the result fits only a grid centred on the window.
    const double s = lo + d, e = half ? size * 0.5 - 1e-12 : hi - d;
    // Half storage of 10 cells has 5 intervals, hence samples 0 to 5 with the last at about 0.5.
    const int ns = half ? n / 2 : n;
    return s + i * (e - s) / ns;
}

TEST_F(ProfileBuild, RealBuildSamplesTheEngineFieldAndTheStructure)
{
    GradedGuide guide(1, 1);
    const FakeMode shape{1.5, 0.8, 0.6};
    // The mode list ignores its argument, so the engine offers the same single mode at whatever
    // value it is asked for.
    FakeModesEngine engine(&guide, [shape](double) { return std::vector<FakeMode>{shape}; });
    wgEval mode = ModeOf(engine, 1.55, 1.5);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    struct Row {
        const char* name;
        int32_t hsym;
        wgProfileGrid grid;
        int storedRows, engineLines;
        int32_t xSym;
    };
    // Ten cells need 10 + 1 = 11 rows in full and 10 / 2 + 1 = 6 when halved. The third grid is
    // centred on 0.55 while the window is centred on 0.5, so its rows have no mirror partners.
    const Row rows[] = {
        {"no symmetry: every row", 0, Grid(10, 8, 0, 1, 0, 1), 11, 11, 0},
        {"centred grid, symmetric solve: the low half", 1, Grid(10, 8, 0, 1, 0, 1), 6, 6, 1},
        {"off-centre grid: full storage despite the symmetry", 1, Grid(10, 8, 0.1, 1, 0, 1), 11, 11, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The symmetry is set on the engine after the solve, so one mode serves all three cases.
        // The line count is cleared so that it covers this build alone.
        engine.hsymUsed = r.hsym;
        engine.lines = 0;
        wgVMProfile p;
        p.Build(r.grid, mode, engine, WG_CPT_ALL);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(p.xSym, r.xSym);
        EXPECT_EQ(engine.lines, r.engineLines);
        int nxs, nys;
        p.GetStoredSize(nxs, nys);
        EXPECT_EQ(nxs + 1, r.storedRows);
        EXPECT_EQ(p.components, WG_CPT_ALL);
        EXPECT_TRUE(p.imagFlags[2]) << "Ez is delivered as its imaginary part";
        EXPECT_FALSE(p.imagFlags[0]);
        EXPECT_NEAR(p.getBeta().real(), 1.5 * 2 * M_PI / 1.55, 1e-9);
        EXPECT_EQ(p.lambda, 1.55);
        EXPECT_EQ(p.normState, 0);
        const FakeMode held = engine.held;
        wgVMPLine line;
        double worst = 0, worstEps = 0;
        for (int i = 0; i <= nxs; ++i) {
            p.GetStoredLine(line, i);
            // The position follows the expected symmetry: with xSym set, the rows run over the low
            // half of the window, while y is always sampled in full.
            const double x = SampleAt(i, r.grid.nx, r.grid.xmin, r.grid.xmax, 1, r.xSym != 0);
            for (int j = 0; j <= nys; ++j) {
                const double y = SampleAt(j, r.grid.ny, r.grid.ymin, r.grid.ymax, 1, false);
                for (int c = 0; c < 6; ++c)
                    worst = std::max(worst, std::fabs(line.re[c][j] - FakeField(held, c, x, y)));
                // Slot 6 holds the permittivity. Its real part 2 + x is compared here; the part
                // 0.1 y is checked in the complex build.
                worstEps = std::max(worstEps, std::fabs(line.re[6][j] - (2 + x)));
            }
        }
        EXPECT_LT(worst, 1e-6);
        EXPECT_LT(worstEps, 1e-6);
    }
}

TEST_F(ProfileBuild, ComplexBuildMarksTheAbsorbingLayers)
{
    // A guide of width 1 with layers of 0.3 on each side; the grid covers
    // the layers, so 3 cells of 0.1 lie beyond each side of the window.
    GradedGuide guide(1, 1, 0.3);
    ComplexFieldEngine engine(&guide);
    wgEval mode(true);
    // The propagation constant is given directly, so no root search is needed before the build.
    mode.SetBeta(cx(5, 0.01), Parms(1.0, 8 | 3));
    wgVMProfile p;
    p.Build(Grid(16, 4, -0.3, 1.3, 0, 1), mode, engine, WG_CPT_EX | WG_CPT_HY);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_TRUE(p.isComplex);
    // pmlXlo is the last row in the low layer and pmlXhi the first in the high one. With cells of
    // 0.1, row 2 lies at x = -0.1 and row 14 at 1.1; rows 3 and 13 fall on the window's edges and,
    // thanks to the inset, just inside it.
    EXPECT_EQ(p.pmlXlo, 2);
    EXPECT_EQ(p.pmlXhi, 14);
    // The guide has layers along y as well, but the grid covers just 0..1 there, so no column
    // reaches them and both marks stay at -1.
    EXPECT_EQ(p.pmlYlo, -1);
    EXPECT_EQ(p.pmlYhi, -1);
    EXPECT_EQ(p.pmlWidth[0], 0.3);
    EXPECT_EQ(p.components, WG_CPT_EX | WG_CPT_HY);
    wgVMPLine line;
    p.GetStoredLine(line, 5);
    // Each row takes one engine line, so entry 5 of xs belongs to stored row 5, at x of about 0.2.
    // With y near 1, Ex is about 0.2 + 0.2i and the real part of Hy about 0.4.
    const double x = engine.xs[5];
    const double y = SampleAt(4, 4, 0, 1, 1, false);
    EXPECT_NEAR(line.re[0][4], x * y, 1e-6);
    EXPECT_NEAR(line.im[0][4], x * y, 1e-6);
    EXPECT_NEAR(line.re[4][4], 2 * x * y, 1e-6);
    EXPECT_NEAR(line.im[6][4], 0.1 * y, 1e-6) << "the lossy part of ε is kept";
}

TEST_F(ProfileBuild, KillDuringTheBuildLeavesNoComponentMarked)
{
    GradedGuide guide(1, 1);
    ComplexFieldEngine engine(&guide);
    engine.killAt = 3;
    wgEval mode(true);
    mode.SetBeta(cx(5, 0), Parms(1.0, 8 | 3));
    wgVMProfile p;
    p.Build(Grid(10, 4, 0, 1, 0, 1), mode, engine, WG_CPT_ALL);
    EXPECT_EQ(int(zrerr()), 503);
    // Two rows were delivered before the kill, yet no component may be marked, or a partly filled
    // profile would pass for a complete one.
    EXPECT_EQ(p.components, 0u);
    EXPECT_EQ(engine.lines, 3) << "the build stops at the kill";
    EXPECT_TRUE(p.hasBeta()) << "the mode's constant is kept even after an error";
    zrerr().reset();
}

// The build shows its progress on the run indicator and gives it a step
// every tenth of the rows; a kill pressed at a step ends the build there.
namespace {
// The step hook is a plain function pointer, so its lambda cannot capture locals; the hooks record
// into this global instead.
struct IndicatorLog {
    int opened = 0, closed = 0, steps = 0, killAtStep = -1;
    std::vector<double> fractions;
} gIndicator;
}  // namespace

TEST_F(ProfileBuild, ShowsItsProgressAndStopsAtAKillBetweenRows)
{
    const zrRunIndicatorHooks saved = zrProjectRunHooks;
    void (*savedStep)() = wgRunStepHook;
    zrProjectRunHooks.open = [] {
        ++gIndicator.opened;
        return static_cast<void*>(&gIndicator);
    };
    zrProjectRunHooks.progress = [](void*, double f) { gIndicator.fractions.push_back(f); };
    zrProjectRunHooks.close = [](void*) { ++gIndicator.closed; };
    wgRunStepHook = [] {
        if (++gIndicator.steps == gIndicator.killAtStep) zrerr().set(503, "Kill pressed");
    };
    for (const int killAt : {-1, 2}) {
        SCOPED_TRACE(killAt < 0 ? "not killed" : "killed at the second step");
        // The whole log is replaced for each run, so killAtStep must be set after this line or it
        // would be lost.
        gIndicator = IndicatorLog();
        gIndicator.killAtStep = killAt;
        GradedGuide guide(1, 1);
        ComplexFieldEngine engine(&guide);
        wgEval mode(true);
        mode.SetBeta(cx(5, 0), Parms(1.0, 8 | 3));
        wgVMProfile p;
        // 40 cells give 41 rows, so a tenth is about 4 rows and a full run makes about 10 steps;
        // the limits of 8 and 12 leave room for rounding.
        p.Build(Grid(40, 4, 0, 1, 0, 1), mode, engine, WG_CPT_ALL);
        EXPECT_EQ(gIndicator.opened, 1);
        EXPECT_EQ(gIndicator.closed, 1) << "the indicator's level is closed after the build";
        if (killAt < 0) {
            EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
            EXPECT_EQ(p.components, WG_CPT_ALL);
            EXPECT_GE(gIndicator.steps, 8);
            EXPECT_LE(gIndicator.steps, 12) << "a step every tenth of the rows, not every row";
        } else {
            EXPECT_EQ(int(zrerr()), 503);
            EXPECT_EQ(p.components, 0u);
            EXPECT_EQ(gIndicator.steps, 2);
            EXPECT_LT(engine.lines, 10) << "the build stops at the kill";
        }
        // Every step comes with one progress report, also the step at which the kill is raised.
        ASSERT_EQ(gIndicator.fractions.size(), size_t(gIndicator.steps));
        EXPECT_EQ(gIndicator.fractions.front(), 0.0);
        for (size_t k = 1; k < gIndicator.fractions.size(); ++k) {
            EXPECT_GT(gIndicator.fractions[k], gIndicator.fractions[k - 1]);
            EXPECT_LT(gIndicator.fractions[k], 1.0);
        }
        zrerr().reset();
    }
    zrProjectRunHooks = saved;
    wgRunStepHook = savedStep;
}

// ---------------------------------------------------------------- arrays

// A real 4 x 1 profile, every component c at (i, j) = (c + 1) * (i + 1) * v.
void FillReal(wgVMProfile& p, float v)
{
    wgVMPLine line;
    for (int i = 0; i <= p.grid.nx; ++i) {
        p.GetStoredLine(line, i);
        // Seven slots are filled, the six field components and the permittivity. The value does
        // not depend on j; Hx (c = 3) in row 2 with v = 1 is 4 * 3 = 12.
        for (int c = 0; c < 7; ++c)
            for (int j = 0; j <= p.grid.ny; ++j) line.re[c][j] = float((c + 1) * (i + 1)) * v;
    }
    // MakeArray refuses components that are not marked, so the mask has to follow the data.
    p.components = WG_CPT_ALL;
}

TEST_F(ProfileBuild, FloatArraysApplyScalesSelectorsAndClamps)
{
    struct Row {
        const char* name;
        uint32_t code;
        float value;  // scale of the stored pattern
        bool hxImag, scaleH;
        // Only the sign matters: a positive value sets a real propagation constant of 1, a
        // negative one sets i, whose square is -1.
        double beta2;
        double expect00;  // at (0, 0)
        // The expected range includes 0 even where no value is 0: Hx runs from 4000 to 20000, but
        // the minimum is 0. For the Poynting case the last row gives 5 * 25 - 10 * 20 = -75 and
        // the maximum is 0.
        double expectMin, expectMax;
    };
    // At (0,0) the stored values are (c+1)·v: Ex v, Ey 2v, Ez 3v, Hx 4v,
    // Hy 5v, Hz 6v, eps 7v; at the last row 5 times that.
    const Row rows[] = {
        {"Hx scaled by 1000, selector 0 is the value", WG_CPT_HX, 1, false, true, 1, 4000, 0, 20000},
        {"phase of an imaginary Hx is 90 degrees", WG_CPT_HX | WG_PART_PHASE, 1, true, true, 1, 90, 0, 90},
        {"phase of a negative imaginary Hx is -90", WG_CPT_HX | WG_PART_PHASE, -1, true, false, 1, -90, -90, 0},
        {"real part of an imaginary component is 0", WG_CPT_HX | WG_PART_REAL, 1, true, false, 1, 0, 0, 0},
        {"Poynting of an evanescent mode is 0", WG_QTY_POYNTING, 1, false, false, -1, 0, 0, 0},
        {"Poynting of a propagating mode: Ex Hy - Ey Hx", WG_QTY_POYNTING, 1, false, false, 1, 1 * 5 - 2 * 4, -75, 0},
        {"index is the root of eps", WG_QTY_INDEX, 1, false, false, 1, std::sqrt(7.0), 0, std::sqrt(35.0)},
        {"values above 1e20 are shown as 1e20", WG_CPT_EX, 1e20f, false, false, 1, 1e20, 0, 1e20},
        {"values below 1e-20 are shown as 0", WG_CPT_EX, 1e-22f, false, false, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile p;
        // The grid must be set before FillReal, which takes its loop limits from it.
        p.SetGrid(Grid(4, 1, 0, 1, 0, 1), false);
        FillReal(p, r.value);
        p.imagFlags[3] = r.hxImag;
        p.setBeta(r.beta2 > 0 ? cx(1, 0) : cx(0, 1));
        Array2d<float> out;
        // No case expects 7 or -7, so a range that MakeArray left untouched would be noticed.
        double lo = 7, hi = -7;
        p.MakeArray(out, r.code, true, &lo, &hi, r.scaleH);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(out.get_ubd1(), 4);
        EXPECT_EQ(out.get_ubd2(), 1) << "a one-cell-high grid keeps both columns";
        // The tolerance is relative, so an expected 0 has to be met exactly.
        EXPECT_NEAR(out[0][0], r.expect00, 1e-5 * std::fabs(r.expect00));
        EXPECT_NEAR(lo, r.expectMin, 1e-5 * std::fabs(r.expectMin));
        EXPECT_NEAR(hi, r.expectMax, 1e-5 * std::fabs(r.expectMax));
    }
}

TEST_F(ProfileBuild, ArraysRefuseWhatTheProfileCannotShow)
{
    struct Row {
        const char* name;
        uint32_t components;
        bool bidirectional;
        uint32_t code;
        const char* message;
    };
    const Row rows[] = {
        {"power of a bidirectional mode", WG_CPT_ALL, true, WG_QTY_POYNTING,
         "cannot view power for a bidirectional mode!\n"},
        {"a component the profile does not hold", WG_CPT_EX, false, WG_CPT_HY, "MakeArray"},
        {"energy density needs all six", WG_CPT_EX | WG_CPT_HY, false, WG_QTY_ENERGY, "MakeArray"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // An error left by the previous row would satisfy the check for a non-zero code, so each
        // row starts clear.
        zrerr().reset();
        wgVMProfile p;
        p.SetGrid(Grid(4, 4, 0, 1, 0, 1), false);
        FillReal(p, 1);
        // FillReal marks all components, so the row's own mask has to be set after it.
        p.components = r.components;
        p.bidirectional = r.bidirectional;
        Array2d<float> out;
        p.MakeArray(out, r.code, true, nullptr, nullptr, false);
        EXPECT_NE(int(zrerr()), 0);
        EXPECT_NE(std::string(zrerr().chars()).find(r.message), std::string::npos) << zrerr().chars();
        EXPECT_EQ(out.get_dim1(), 0) << "nothing is filled";
    }
    zrerr().reset();
}

TEST_F(ProfileBuild, ComplexArraysOfTheWindowWithoutAbsorbingLayers)
{
    wgVMProfile p;
    p.SetGrid(Grid(6, 6, -0.2, 1.2, -0.2, 1.2), false);
    FillReal(p, 1);
    p.imagFlags[2] = true;  // Ez in quadrature
    // The layer marks are set by hand, as no guide is sampled here. They are the last index of the
    // low layer and the first of the high one.
    p.pmlXlo = 0;
    p.pmlXhi = 6;
    p.pmlYlo = 1;
    p.pmlYhi = 5;
    Array2d<cx> out;
    p.MakeArray(out, WG_CPT_EZ, false, nullptr, nullptr, true);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    // Rows 1..5 and columns 2..4 lie inside the window.
    EXPECT_EQ(out.get_ubd1(), 4);
    EXPECT_EQ(out.get_ubd2(), 2);
    // Element (0, 0) is stored row 1, column 2, where Ez is (2 + 1) * (1 + 1) = 6. The H scaling
    // is requested but leaves Ez alone.
    EXPECT_EQ(out[0][0], cx(0, 3 * 2)) << "row 1 of Ez, as the imaginary value";
    // With true the layers are included, and the same array grows from 5 x 3 to the full 7 x 7
    // points.
    p.MakeArray(out, WG_CPT_HX, true, nullptr, nullptr, true);
    EXPECT_EQ(out.get_ubd1(), 6);
    EXPECT_EQ(out[6][6], cx(4 * 7 * 1000, 0)) << "H scaled by 1000";
}

}  // namespace
