/*
 * Checks the helpers around the finite-difference solver: its error texts, the per-thread step
 * callback, polygon geometry, the parameter text and the wall data kept with a mode. Most tests
 * run a table of named rows, with SCOPED_TRACE naming the row that fails. Errors collect in the
 * shared zrerr state, so a test that provokes one reads or clears it before going on. Where
 * invalid arithmetic matters, the floating-point flags are cleared first and inspected after the
 * call, since they stay raised once set.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <thread>

#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/fdm/fdmpolygon.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrerror.h"

namespace {

// Copies the text out before the reset, which leaves the error state clear for the next row.
std::string TakeError()
{
    std::string s = zrerr().chars();
    zrerr().reset();
    return s;
}

TEST(FdmMessages, RealDriverTable)
{
    struct Row {
        const char* name;
        int code, detail;
        const char* want;
    };
    // The detail picks the text within a code: 2 with -1 explains the memory limit, 2 with another
    // detail gives the general message. For code 5 the detail 3 is printed in brackets, while -14
    // has a text of its own.
    const Row rows[] = {
        {"no modes", 1, 0, "FDM Solver error 1 - no modes found\n"},
        {"out of memory", 2, -1,
         "FDM Solver error 2. Out of Memory\n"
         "the eigensolver's work did not fit in the memory this process may use: "
         "use a coarser grid, a smaller window or fewer modes\n"},
        {"code 2 other", 2, 0, "FDM Solver error 2. Contact Veltrane\n"},
        {"too big", 3, -1,
         "FDM Solver error 3. Problem is too big\n"
         "the sparse factorisation did not fit in the memory this process may use: "
         "use a coarser grid or a smaller window\n"},
        {"code 5 detail", 5, 3,
         "FDM Solver error 5 (3): Try to vary (or leave blank)\n 'neff/beta scan range'or Contact Veltrane\n"},
        {"code 5 accuracy", 5, -14,
         "FDM Solver did not find any eigenvalues to sufficient accuracy.\n Please try to decrease the tolerance "
         "('errlim' in TESSOLAN application options) or vary resolution/number of modes\n"},
        {"code 8 unknown", 8, 4, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        int c = r.code, d = r.detail;
        // The return is 1 even for a pair without a text, such as 8 with 4, so the caller cannot
        // tell from it whether a message was set.
        EXPECT_EQ(ReportFDMSolverError(c, d), 1);
        EXPECT_EQ(TakeError(), r.want);
    }
}

TEST(FdmMessages, ComplexDriverTable)
{
    struct Row {
        const char* name;
        int code, detail;
        const char* want;
    };
    // The texts are not shared with the real driver: code 3 is followed by a colon here, and code
    // 8, silent there, reports its detail as the number of converged modes.
    const Row rows[] = {
        {"too big has a colon", 3, -1,
         "FDM Solver error 3: Problem is too big\n"
         "the sparse factorisation did not fit in the memory this process may use: "
         "use a coarser grid or a smaller window\n"},
        {"only some converged", 8, 4,
         "Eigensolver: only 4 modes converged in solver to prescribed accuracy. Try to vary the tolerance in "
         "eigenmode finders or the grid resolution. \n"},
        {"code 2 other", 2, 0, "Eigensolver: error 2. Contact Veltrane\n"},
        {"unknown", 9, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        int c = r.code, d = r.detail;
        EXPECT_EQ(ReportEigensolverError(c, d), 1);
        EXPECT_EQ(TakeError(), r.want);
    }
}

// The context is the counter to raise, so each scope can count its own steps.
void CountStep(void* ctx) { ++*static_cast<int*>(ctx); }
// Stands for a user's stop: the step raises an error, and CheckAbort must hand its number back.
void KillStep(void*) { zrerr().set(503, "Kill pressed"); }

TEST(FdmMessages, RunScopeIsPerThreadAndRestored)
{
    zrerr().reset();
    // Without a scope there is no step to run, and CheckAbort returns 0.
    EXPECT_EQ(CheckAbort(), 0);
    EXPECT_EQ(fdmRunScope::Active(), nullptr);
    // CheckAbort runs the innermost scope only: outer is raised once before and once after the
    // inner block, giving 2, and inner once.
    int outer = 0, inner = 0;
    {
        fdmRunScope a(CountStep, &outer);
        EXPECT_EQ(CheckAbort(), 0);
        {
            fdmRunScope b(CountStep, &inner);
            CheckAbort();
            // Another thread sees no scope of this one.
            const fdmRunScope* seen = &b;
            // The pointer starts at b, so a null afterwards proves that the thread ran and found
            // no scope. The join must come before the value is read.
            std::thread t([&] { seen = fdmRunScope::Active(); });
            t.join();
            EXPECT_EQ(seen, nullptr);
        }
        // Ending the inner scope must bring back this very object, not merely some scope.
        EXPECT_EQ(fdmRunScope::Active(), &a);
        CheckAbort();
    }
    EXPECT_EQ(fdmRunScope::Active(), nullptr);
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(inner, 1);
    {
        fdmRunScope k(KillStep, nullptr);
        EXPECT_EQ(CheckAbort(), 503);
    }
    zrerr().reset();
}

TEST(FdmPolygon, AreaChordAndHelpers)
{
    const fdmPolygon square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const fdmPolygon reversed{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // The sign gives the direction of the points: negative for counter-clockwise, positive for
    // clockwise.
    EXPECT_DOUBLE_EQ(PolygonArea(square), -1);
    EXPECT_DOUBLE_EQ(PolygonArea(reversed), 1);
    const fdmPolygon tri{{0, 0}, {4, 0}, {2, 4}};
    // At height 4/3 the slanted sides are at x = 2/3 and x = 10/3, so the horizontal chord is 8/3
    // long.
    EXPECT_NEAR(PolygonChord(tri, fdmPoint(2, 4.0 / 3), 0), 8.0 / 3, 1e-12);
    // Through a point on the y axis every chord is 0: the search ends near pi.
    EXPECT_EQ(PolygonChord(tri, fdmPoint(0, 1), 0.3), 0);
    EXPECT_NEAR(PolygonMainDirection(tri, fdmPoint(0, 1)), M_PI, 1e-4);
    // Started at 1 so that the zeros below must have been written: two points enclose no area and
    // have no extent.
    double w = 1, h = 1;
    PolygonExtent(fdmPolygon{{0, 0}, {2, 3}}, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    fdmPolygon other{{5, 5}, {1, 1}, {1, 1}, {7, 7}};
    // The second polygon loses the points it shares with the first. Both copies of (1, 1) must go,
    // though they are neighbours and a removal that steps past the next point would leave one.
    RemoveCoincidentPoints(square, other);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[1].x, 7);
    double cx, cy;
    PolygonVertexMean(tri, cx, cy);
    EXPECT_DOUBLE_EQ(cx, 2);
    EXPECT_DOUBLE_EQ(cy, 4.0 / 3);
}

// Line crossings of every orientation, vertical ones included, without a
// floating-point exception; parallel lines give no point.
TEST(FdmPolygon, LineCrossingsOfEveryOrientation)
{
    // The first line runs through p and q, the second through r and s; x and y count only where
    // finite is true.
    struct Row {
        const char* name;
        fdmPoint p, q, r, s;
        bool finite;
        double x, y;
    } rows[] = {
        {"vertical across horizontal", {1, -1}, {1, 2}, {-3, 0.5}, {4, 0.5}, true, 1, 0.5},
        {"horizontal across vertical", {-3, 0.5}, {4, 0.5}, {1, -1}, {1, 2}, true, 1, 0.5},
        {"two diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 1, 1},
        {"parallel verticals", {0, 0}, {0, 1}, {1, 0}, {1, 1}, false, 0, 0},
        {"parallel slopes", {0, 0}, {1, 1}, {0, 1}, {1, 2}, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The flags are sticky, so one raised by an earlier row or test would be blamed on this
        // call.
        std::feclearexcept(FE_ALL_EXCEPT);
        const fdmPoint x = LineCrossing(row.p, row.q, row.r, row.s);
        EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID));
        // A parallel pair is reported by a point that is not finite, which callers have to test
        // before using it.
        EXPECT_EQ(std::isfinite(x.x) && std::isfinite(x.y), row.finite);
        if (row.finite) {
            EXPECT_NEAR(x.x, row.x, 1e-15);
            EXPECT_NEAR(x.y, row.y, 1e-15);
        }
    }
    // A unit square cut by a horizontal line: both vertical sides crossed.
    const fdmPolygon square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both points start off the square, so one that is not written shows.
    fdmPoint a(9, 9), b(9, 9);
    PolygonLineCrossings(square, {-1, 0.25}, {2, 0.25}, a, b);
    // Which crossing comes first is left open, hence the smaller and the larger x are compared.
    EXPECT_NEAR(std::min(a.x, b.x), 0.0, 1e-15);
    EXPECT_NEAR(std::max(a.x, b.x), 1.0, 1e-15);
    EXPECT_NEAR(a.y, 0.25, 1e-15);
    EXPECT_NEAR(b.y, 0.25, 1e-15);
}

TEST(FdmPolygon, NonFiniteInputIsRefused)
{
    zrerr().reset();
    const fdmPolygon bad{{0, 0}, {NAN, 0}, {1, 1}};
    // The refusal has two parts, a result of 0 and an error. As 0 is also a valid chord, the error
    // is what tells them apart.
    EXPECT_EQ(PolygonArea(bad), 0);
    EXPECT_NE(int(zrerr()), 0);
    zrerr().reset();
    EXPECT_EQ(PolygonMainDirection(fdmPolygon{{0, 0}, {1, 0}, {1, INFINITY}}, fdmPoint(0.5, 0.5)), 0);
    EXPECT_NE(int(zrerr()), 0);
    zrerr().reset();
    // Here the polygon is sound and the angle is not a number.
    EXPECT_EQ(PolygonChord(fdmPolygon{{0, 0}, {1, 0}, {1, 1}}, fdmPoint(0.5, 0.5), NAN), 0);
    EXPECT_NE(int(zrerr()), 0);
    zrerr().reset();
}

// A solver record holding the given parameter text. The family 7 is one that SolverParms2FDM
// accepts; tests pass another id to see it refused or compared.
wgSolverParms FdmParms(const char* text, int id = 7)
{
    wgSolverParms p;
    p.solvid = id;
    p.buff = text;
    p.lambda = 1.55;
    return p;
}

TEST(FdmParms, ReadWriteAndBounds)
{
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        fdmParms want;
    };
    // Fields left out at the end take their defaults, so a grid alone is enough. Once the tag or
    // the grid cannot be read, the whole set falls back: \"V1 50\" gives 120 x 90, not 50 x 90.
    const Row rows[] = {
        {"full text", "V1 200 100 1 2 0.000010 8", true, {200, 100, 1, 2, 1e-5, 8}},
        {"grid only", "V1 50 40", true, {50, 40, 0, 3, 1e-4, 16}},
        {"tag and one size", "V1 50", false, {120, 90, 0, 3, 1e-4, 16}},
        {"other tag", "V2 50 40", false, {120, 90, 0, 3, 1e-4, 16}},
        {"long first word", "V1111111111111111111111111111111111111111 5 5", false, {120, 90, 0, 3, 1e-4, 16}},
        {"empty", "", false, {120, 90, 0, 3, 1e-4, 16}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgSolverParms p = FdmParms(r.text);
        fdmParms got;
        // A value no row expects, so that a failed read must still be seen to write the defaults.
        got.nxres = -7;
        EXPECT_EQ(SolverParms2FDM(p, got), r.ok);
        EXPECT_EQ(got.nxres, r.want.nxres);
        EXPECT_EQ(got.nyres, r.want.nyres);
        EXPECT_EQ(got.dimension, r.want.dimension);
        EXPECT_EQ(got.pol, r.want.pol);
        EXPECT_DOUBLE_EQ(got.rixTol, r.want.rixTol);
        EXPECT_EQ(got.overSample, r.want.overSample);
    }
    // A record of another family is an internal error.
    zrerr().reset();
    fdmParms got;
    EXPECT_FALSE(SolverParms2FDM(FdmParms("V1 5 5", 1), got));
    // The text itself is readable; it is the family 1 that raises the error.
    EXPECT_EQ(int(zrerr()), 507);
    zrerr().reset();

    wgSolverParms p = FdmParms("");
    p.hsymmetry = 3;
    p.vsymmetry = 1;
    // A grid size below the minimum is raised as the text is written: 2 becomes 4. The symmetry
    // set before the call is kept.
    FDM2SolverParms(p, 3, 2, 0, 1, 1e-4, 16);
    EXPECT_STREQ(p.buff, "V1 3 4 0 1 0.0001 16");
    EXPECT_EQ(p.hsymmetry, 3);
    // With dimension 2 both symmetries are cleared, where the call with dimension 0 kept them.
    FDM2SolverParms(p, 30, 20, 2, 1, 1e-4, 16);
    EXPECT_EQ(p.hsymmetry, 0);
    EXPECT_EQ(p.vsymmetry, 0);

    // Sizes out of range are moved to the nearest limit: 9000 down to 4000 and 1 up to 4. The
    // tolerance 5.0 comes down to 0.1 and the oversampling 1 goes up to 2.
    wgSolverParms lim = FdmParms("V1 9000 1 0 1 5.0 1");
    FDMParmsLimit(lim, true);
    EXPECT_STREQ(lim.buff, "V1 4000 4 1 100 0.1 2");
}

TEST(FdmParms, EqualityChecksumAndSpecialComplete)
{
    // The two differ in oversampling alone, 16 against 32. Equality overlooks that, but the
    // checksum taken with true does not.
    wgSolverParms a = FdmParms("V1 100 50 0 3 0.000100 16"), b = FdmParms("V1 100 50 0 3 0.000100 32");
    EXPECT_TRUE(FDMParmsEqual(a, b));  // oversampling takes no part
    EXPECT_FALSE(FDMParmsEqual(a, FdmParms("V1 100 51 0 3 0.000100 16")));
    EXPECT_NE(FDMParmsCheckSum(a, true), FDMParmsCheckSum(b, true));
    // Text that cannot be read adds nothing, so the sum is that of a fresh CheckSum.
    EXPECT_EQ(FDMParmsCheckSum(FdmParms("junk"), true), CheckSum());
    EXPECT_TRUE(FDMSpecialCompleteOK(a, b, 0, 0, 0, 0));
    // A difference of 2e-6 is already too large.
    EXPECT_FALSE(FDMSpecialCompleteOK(a, b, 0, 0, 2e-6, 0));
    // An ordered comparison with a NaN raises the invalid flag, so the NaN has to be recognised
    // before it is compared.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_FALSE(FDMSpecialCompleteOK(a, b, 0, NAN, 0, 0));
    EXPECT_EQ(std::fetestexcept(FE_INVALID), 0);  // refused without an invalid comparison
    // The text is the same as a's; the family 15 against 7 is enough to refuse.
    EXPECT_FALSE(FDMSpecialCompleteOK(a, FdmParms("V1 100 50 0 3 0.000100 16", 15), 0, 0, 0, 0));
    // A run varying along y ignores the horizontal grid.
    EXPECT_TRUE(FDMSpecialCompleteOK(FdmParms("V1 10 50 2 1"), FdmParms("V1 20 50 2 1"), 0, 0, 0, 0));
    // With dimension 1 the horizontal grid does count, so 10 against 20 is refused.
    EXPECT_FALSE(FDMSpecialCompleteOK(FdmParms("V1 10 50 1 1"), FdmParms("V1 20 50 1 1"), 0, 0, 0, 0));
    EXPECT_TRUE(FDMParmsValid(a));
    EXPECT_FALSE(FDMParmsValid(FdmParms("V1 0 5")));
}

TEST(FdmParms, GeneratorOptionsAreTheDefaults)
{
    // The dimension comes from the text for families 7 and 15. Unreadable text, or the family 1,
    // gives 0.
    const struct {
        const char* text;
        int solvid, dimension;
    } rows[] = {{"V1 4 300 2 1", 7, 2}, {"V1 300 4 1 1", 15, 1}, {"V1 50 40", 15, 0}, {"junk", 7, 0}, {"V1 4 300 2 1", 1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        NEPOptions o;
        // The options are changed and their block cached first, so that the test sees both undone.
        // A block left behind would still describe the old options.
        o.sampleXRES = 7;
        o.genMode = NEPOptions::GEN_ADAPTIVE;
        o.WriteTB();
        ASSERT_NE(o.getCachedBlock(), nullptr);
        // Not a dimension, so the call must write one even for text it cannot read.
        int d = -1;
        FDMParmsGetGenOptions(FdmParms(row.text, row.solvid), d, o);
        EXPECT_EQ(d, row.dimension);
        EXPECT_TRUE(o == NEPOptions());
        EXPECT_EQ(o.getCachedBlock(), nullptr);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
    }
}

// ---------------------------------------------------------------- a mode's walls

wgBCpars Wall(int type, double pml, double impedance = 0)
{
    wgBCpars w;
    w.type = type;
    w.pmlpar = pml;
    w.impedance = impedance;
    return w;
}

// Exact comparison is sound here, since values such as 0.5, 1.25 and 377.25 are held exactly in
// binary.
bool SameWall(const wgBCpars& a, const wgBCpars& b)
{
    return a.type.GetValue() == b.type.GetValue() && a.pmlpar.GetValue() == b.pmlpar.GetValue() &&
           a.impedance.GetValue() == b.impedance.GetValue();
}

TEST(FdmParms, ModeRecordKeepsEachSidesWall)
{
    // Four different walls, so that a side read from another's block shows.
    const wgBCpars lhs = Wall(1, 0.5), rhs = Wall(5, 0, 377.25), bot = Wall(2, 1.25), top = Wall(1, 2);
    wgEval mode(true);
    // The arguments run left, right, top, bottom, but the record runs left, bottom, right, top.
    // Blocks of 5 entries follow the two plane entries, so they start at 3, 8, 13 and 18 and end
    // at 22.
    PutEvalBCs(mode, &lhs, &rhs, &top, &bot, 2, 1);
    ASSERT_EQ(mode.engineIntsA.get_dim(), fdmModeInts);
    EXPECT_EQ(mode.engineIntsA[1], 2);
    EXPECT_EQ(mode.engineIntsA[2], 1);
    // The type leads each block: left, bottom, right, top.
    EXPECT_EQ(mode.engineIntsA[3], 1);
    EXPECT_EQ(mode.engineIntsA[8], 2);
    EXPECT_EQ(mode.engineIntsA[13], 5);
    EXPECT_EQ(mode.engineIntsA[18], 1);

    // The first matches none of the four walls, so a kept record can be told from a taken one. The
    // second has type 0, which counts as unset.
    const wgBCpars set = Wall(3, 7), fresh = Wall(0, 0);
    const struct {
        const char* name;
        int hWall, vWall;
        bool lhsTakes, rhsTakes, botTakes, topTakes;  // with records already set
    } rows[] = {
        {"no symmetry plane: set records keep theirs", 0, 0, false, false, false, false},
        {"x plane: the right side takes its block", 2, 0, false, true, false, false},
        {"y plane: the top takes its block", 0, 1, false, false, false, true},
        {"both planes", 1, 2, false, true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PutEvalBCs(mode, &lhs, &rhs, &top, &bot, row.hWall, row.vWall);
        // Copied anew for each row, because GetEvalBCs writes into the records it is given.
        wgBCpars l = set, r = set, b = set, t = set;
        int h = -1, v = -1;
        ASSERT_TRUE(GetEvalBCs(&l, &r, &t, &b, h, v, mode, 2));
        EXPECT_EQ(h, row.hWall);
        EXPECT_EQ(v, row.vWall);
        // The left and bottom records keep their own walls in each row; a symmetry plane hands
        // over only the right or the top.
        EXPECT_TRUE(SameWall(l, row.lhsTakes ? lhs : set));
        EXPECT_TRUE(SameWall(r, row.rhsTakes ? rhs : set));
        EXPECT_TRUE(SameWall(b, row.botTakes ? bot : set));
        EXPECT_TRUE(SameWall(t, row.topTakes ? top : set));
        // Unset records take every block, each from its own side.
        wgBCpars fl = fresh, fr = fresh, fb = fresh, ft = fresh;
        // The same planes as above, yet the unset records are filled whether or not a plane is
        // present.
        ASSERT_TRUE(GetEvalBCs(&fl, &fr, &ft, &fb, h, v, mode, 2));
        EXPECT_TRUE(SameWall(fl, lhs));
        EXPECT_TRUE(SameWall(fr, rhs));
        EXPECT_TRUE(SameWall(fb, bot));
        EXPECT_TRUE(SameWall(ft, top));
    }
    // A record shorter than 22 entries gives nothing.
    wgEval old(true);
    // Six entries hold the two plane values but not the four whole blocks.
    old.engineIntsA.alloc(1, 6);
    for (int k = 1; k <= 6; ++k) old.engineIntsA[k] = 1;
    wgBCpars l = fresh;
    int h = -1, v = -1;
    // Nothing is taken in part: the plane value that is present is not handed out either, and the
    // wall stays as it was.
    EXPECT_FALSE(GetEvalBCs(&l, nullptr, nullptr, nullptr, h, v, old, 2));
    EXPECT_EQ(h, -1);
    EXPECT_TRUE(SameWall(l, fresh));
}

}  // namespace
