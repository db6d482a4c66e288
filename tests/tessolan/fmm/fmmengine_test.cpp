// The engine's refusals and settings: walls it cannot match, a guide of one
// slice, a matching line on a wall, the mode count, the symmetry classes and
// the symmetry reduction of the working guide.
#include <gtest/gtest.h>

#include <string>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgsolverparms.h"

using namespace fmmtest;

namespace {

// One run's error state, copied out because zrerr is shared by the whole program and the next
// row's reset clears it. A sound build gives code 0 and an empty text.
struct Outcome {
    int code;
    std::string text;
};

// Takes a fresh engine through settings, update and one matrix build, and returns the error state
// that leaves. The code may come from any of the three steps.
Outcome BuildOnce(RWGuide& g, const std::string& parms)
{
    zrerr().reset();
    rFMMEngine e(&g);
    e.SetCalcParms(Parms(parms), nullptr);
    e.UpdateEngine();
    // Built only when the settings and the update raised nothing, so an earlier refusal reaches
    // the caller without a second message behind it.
    if (zrerr() == 0) e.BuildW(150.0);
    Outcome r{zrerr(), zrerr().chars(true)};
    // Together with the next check this ties wReady to the error code both ways: a build without
    // an error must be ready, and a refused one must not offer a stale or half-built matrix.
    EXPECT_FALSE(r.code == 0 && !e.wReady);
    if (r.code != 0) {
        EXPECT_FALSE(e.wReady);
    }
    return r;
}

}  // namespace

TEST(FMMEngine, RefusesWhatItCannotMatch)
{
    struct Row {
        const char* name;
        std::vector<Slice> slices;
        int lhs, rhs;
        const char* parms;
        int code;
        const char* text;
    };
    const std::vector<Slice> one = {{4.0, StackD()}};
    // In the parameter string the second field is the mode count and the third the matching
    // position, written as slice number plus place within the slice. So 1.0000000001 lies just
    // inside the first slice, at the left wall, and 3.9999999999 at the far end of the third, at
    // the right wall. The last row shows that the plain settings build, so the refusals come from
    // what each row changes.
    const Row rows[] = {
        {"impedance wall", GuideC(), WGBC_IMPEDANCE, WGBC_METAL, "V2 4 0 1", 1,
         "FMM engine cannot deal with lhs/rhs impedance bd's yet...\n"},
        {"transparent wall", GuideC(), WGBC_METAL, WGBC_TRANSPARENT, "V2 4 0 1", 1,
         "real FMM engine cannot deal with lhs/rhs trasparent boundaries.\nUse complex engine instead\n"},
        {"one slice", one, WGBC_METAL, WGBC_METAL, "V2 4 0 1", 1, "FMM Solver cannot solve rwg with only one slice\n"},
        {"matching line on the left wall", GuideC(), WGBC_METAL, WGBC_METAL, "V2 4 1.0000000001 1", 600,
         "FMM engine failed.\nslice is too narrow or matching\ninterface too close to side boundary\n"},
        {"matching line on the right wall", GuideC(), WGBC_METAL, WGBC_METAL, "V2 4 3.9999999999 1", 600,
         "FMM engine failed.\nslice is too narrow or matching\ninterface too close to side boundary\n"},
        {"sound guide", GuideC(), WGBC_METAL, WGBC_MAGWALL, "V2 4 0 1", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto g = MakeGuide(row.slices, row.lhs, row.rhs);
        const Outcome r = BuildOnce(*g, row.parms);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.text, row.text);
    }
}

TEST(FMMEngine, ModeCount)
{
    struct Row {
        const char* name;
        int bot, top;
        int ask, want;
        const char* error;
    };
    // The engine starts with 7 modes, a count no row asks for, so a want of 7 means the request
    // was refused and the old count kept. Periodic walls need an odd count: 4 is raised to 5,
    // while 5 stays.
    const Row rows[] = {
        {"metal box", WGBC_METAL, WGBC_METAL, 4, 4, ""},
        {"periodic top and bottom, even", WGBC_PERIODIC, WGBC_PERIODIC, 4, 5, ""},
        {"periodic top and bottom, odd", WGBC_PERIODIC, WGBC_PERIODIC, 5, 5, ""},
        {"zero", WGBC_METAL, WGBC_METAL, 0, 7, "nmode was <=0\n"},
        {"negative", WGBC_METAL, WGBC_METAL, -1, 7, "nmode was <=0\n"},
        {"beyond the bound", WGBC_METAL, WGBC_METAL, 10001, 7, "nmode was >10000\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        auto g = MakeGuide(GuideC(), WGBC_METAL, WGBC_METAL, row.bot, row.top);
        rFMMEngine e(g.get());
        e.SetCalcParms(Parms("V2 7 0 1"), nullptr);
        ASSERT_EQ(zrerr(), 0);
        e.setnmode(row.ask);
        EXPECT_EQ(e.nmode, row.want);
        EXPECT_EQ(std::string(zrerr().chars(true)), row.error);
    }
}

TEST(FMMEngine, SymmetryClassCount)
{
    struct Row {
        const char* name;
        int h, v, speed, lhs;
        int want;
        const char* error;
    };
    // The count is a product: speed 0 doubles it, and so does asking for both classes (3) in
    // either direction, hence 2 * 2 * 2 = 8. The two error rows differ in what they return: 0 for
    // a periodic wall with symmetry, 1 for an unknown speed.
    const Row rows[] = {
        {"none, fast", 0, 0, 1, WGBC_METAL, 1, ""},
        {"none, best", 0, 0, 0, WGBC_METAL, 2, ""},
        {"both classes both ways, best", 3, 3, 0, WGBC_METAL, 8, ""},
        {"one horizontal class, fast", 1, 0, 1, WGBC_METAL, 1, ""},
        {"symmetry with a periodic wall", 1, 0, 0, WGBC_PERIODIC, 0,
         "cannot use periodic boundarues with symmetry planes (yet)"},
        {"unknown speed", 0, 0, 2, WGBC_METAL, 1, "undefined ZIDOD optimisation parameter\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        // The row's wall goes on both sides, so the periodic row has a matching pair.
        auto g = MakeGuide(GuideC(), row.lhs, row.lhs);
        rFMMEngine e(g.get());
        e.SetCalcParms(Parms("V2 4 0 1", 0x40, row.h, row.v), nullptr);
        wgZidodParms zp;
        zp.speed = row.speed;
        EXPECT_EQ(e.SymmetryFactor(zp), row.want);
        EXPECT_EQ(std::string(zrerr().chars(true)), row.error);
    }
}

TEST(FMMEngine, HorizontalSymmetryHalvesTheGuide)
{
    struct Row {
        const char* name;
        std::vector<double> widths;
        std::vector<double> kept;
        const char* error;
    };
    // The kept widths add up to half the total: five slices of 1 are cut at 2.5, leaving 1, 1 and
    // half of the middle one. With the empty slices gone, 2, 0.4, 2 becomes 2, 0.2. A refused
    // guide keeps its slices as they were.
    const Row rows[] = {
        {"five equal slices", {1, 1, 1, 1, 1}, {1, 1, 0.5}, ""},
        {"four equal slices", {1, 1, 1, 1}, {1, 1}, ""},
        {"zero-width slices dropped first", {2, 0, 0, 0.4, 2}, {2, 0.2}, ""},
        {"unequal widths", {1, 2, 3}, {1, 2, 3}, "The waveguide was not h-symmetric\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        std::vector<Slice> s;
        for (double w : row.widths) s.push_back({w, StackD()});
        auto g = MakeGuide(s);
        rFMMEngine::ApplySymmetry(*g, true, false);
        EXPECT_EQ(std::string(zrerr().chars(true)), row.error);
        ASSERT_EQ(g->nSlices(), int(row.kept.size()));
        for (int i = 1; i <= g->nSlices(); ++i) EXPECT_DOUBLE_EQ(g->slice(i).width.GetValue(), row.kept[size_t(i - 1)]);
    }
    // The last row leaves its error set, which would otherwise mix with the message expected here.
    zrerr().reset();
    auto g = MakeGuide(GuideC(), WGBC_METAL, WGBC_MAGWALL);
    rFMMEngine::ApplySymmetry(*g, true, false);
    EXPECT_EQ(std::string(zrerr().chars(true)),
              "left and right boundaries must be identical for horizontal symmetry to work");
}

// A build over several symmetry classes leaves the classes it found on
// entry; a build of one requested matrix keeps the class of that matrix.
TEST(FMMEngine, ClassBuildsRestoreTheClasses)
{
    zrerr().reset();
    auto g = MakeGuide(GuideC());
    rFMMEngine e(g.get());
    e.SetCalcParms(Parms("V2 4 0 1", 0x40, 3, 0), nullptr);
    e.UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(e.hsymUsed, 1);
    wgZidodParms zp;
    zp.speed = 0;
    Array1d<Matrix<double>> list;
    // Four matrices: two horizontal classes, each doubled by speed 0.
    Array1d<int> all(1, 4);
    for (int i = 1; i <= 4; ++i) all[i] = 1;
    e.BuildWSym(list, 150.0, all, zp);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_EQ(e.hsymUsed, 1);
    EXPECT_EQ(e.vsymUsed, 0);
    Array1d<int> second(1, 4);
    for (int i = 1; i <= 4; ++i) second[i] = 0;
    // The third matrix is the first of class 2. The engine enters this build in class 1, so
    // finding hsymUsed at 2 afterwards shows that the build itself moved it.
    second[3] = 1;
    e.BuildWSym(list, 150.0, second, zp);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_EQ(e.hsymUsed, 2);
    EXPECT_FALSE(e.inverseMM);
}

// Horizontal symmetry on guide D cut into four slices: a metal plane at the centre keeps the TE
// slab modes' even lateral orders (Ex symmetric, class 1), a magnetic plane
// their odd ones (class 2).
TEST(FMMEngine, HalfGuideKeepsItsSymmetryClass)
{
    const std::vector<double> te = SlabBeta2(StackD(), 1, 1);
    struct Row {
        const char* name;
        int hsym;
        int p;  // lateral order of the top mode
    };
    const Row rows[] = {{"metal centre plane", 1, 0}, {"magnetic centre plane", 2, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        // Four slices, because the symmetry plane leaves half of them and the engine refuses a
        // guide of one slice.
        auto g = MakeGuide({{1.0, StackD()}, {1.0, StackD()}, {1.0, StackD()}, {1.0, StackD()}});
        rFMMEngine e(g.get());
        e.SetCalcParms(Parms("V2 4 0 1", 0x40, row.hsym, 0), nullptr);
        e.UpdateEngine();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_EQ(e.workGuide->nSlices(), 2);
        Array1d<double> r;
        // The scan runs down from betaSqMax and asks for one root, so r[1] is the highest mode of
        // the class.
        e.ScanRoots(e.betaSqMax, 140, 1, r);
        ASSERT_EQ(r.get_dim(), 1);
        // A laterally uniform guide separates: the slab's beta^2 less (p pi / 4)^2 for the full
        // width of 4. Order 1 lies about 0.617 below order 0, far more than the tolerance, so a
        // root of the wrong class cannot pass.
        const double want = te[0] - std::pow(row.p * M_PI / 4, 2);
        EXPECT_NEAR(r[1], want, 1e-9 * want);
    }
}
