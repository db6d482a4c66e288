// The complex finite-difference engine's settings and refusals: its
// registry row, the parameter texts, the PML checks of the evaluation, the
// memory budget's chunks, polishing, the special overlaps of one-dimensional
// runs whose walls differ, and the answers it gives when there is nothing
// to measure.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fdm/cfdm_test.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmparms.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrstreambuf.h"

using namespace cfdmtest;
using fdmtest::Sink;

namespace {

// Loss is a positive imaginary part here: the modes of this material come out with a positive
// imaginary eigenvalue, which the polish test checks.
const cd kLossy(2.25, 0.01);
constexpr double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444, kL = 1.55;

// The error stream, the diagnostics, the mode sink and the memory budget are global, so each test
// has to start from a reset state and leave nothing behind for the next one.
class CFdmParms : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        calcDiagnostics.reset();
        Sink::Reset();
    }
    void TearDown() override
    {
        zrerr().reset();
        // The budget is put back here and not at the end of the test that lowers it, because a
        // failed ASSERT returns early and the small budget would then chunk the searches of later
        // tests.
        fdmSetSearchMemoryBudget(-1);
    }
};

// One slice 2 wide holding one layer 1 high. The four PML widths are given in the order lhs, rhs,
// bottom, top.
zrRefPtr<RWGuide> LossyBox(Pmls p = Pmls()) { return MakeLossyGuide({{2.0, {{kLossy, 1.0}}}}, 1.0, p); }

TEST(CFdmRegistry, ComplexEngineIsRegisteredBesideTheRealOne)
{
    wgCalcEngineRegistry reg;
    wgRegisterFDMEngines(reg);
    // The lookup takes an id with polarisation bits still set and returns the row of the bare
    // engine: 15 | 0x40 finds the row whose id is 15.
    const wgCalcEngineInfo& e = reg.Find(15 | 0x40);
    EXPECT_EQ(e.id, 15);
    EXPECT_EQ(e.defaultOptions, 64);
    EXPECT_EQ(std::string(e.shortName.Chars()), "CFDM");
    EXPECT_EQ(std::string(e.displayName.Chars()), "FDM Solver (complex)");
    EXPECT_TRUE(e.SupportsKind(1));
    EXPECT_TRUE(e.SupportsKind(4));
    EXPECT_FALSE(e.SupportsKind(2));
    EXPECT_EQ(e.ops.publishParms, &FDMParmsPublish);
    EXPECT_EQ(e.ops.describe, &FDMParmsDescribe);
    EXPECT_EQ(e.ops.getGenOptions, &FDMParmsGetGenOptions);
    EXPECT_EQ(reg.Find(7 | 0x40).ops.getGenOptions, &FDMParmsGetGenOptions);
    EXPECT_EQ(std::string(reg.Find(7 | 0x40).shortName.Chars()), "RFDM");
    const struct {
        const char* text;
        // The name's suffix becomes the option bit: TE adds 0x10, TM 0x20 and VEC 0x40, while the
        // plain name gives the id with no polarisation bit.
        int id;
    } names[] = {{"CFDM", 15}, {"CFDMTE", 15 | 0x10}, {"CFDMTM", 15 | 0x20}, {"CFDMVEC", 15 | 0x40}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(reg.ParseSolverName(n.text), n.id);
    }
    zrRefPtr<RWGuide> g = fdmtest::Box();
    // The factory returns a raw pointer owned by the caller, hence the delete once the type checks
    // are done.
    wgCalcEngine* made = e.create(g.get());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<wgFDMEngineC*>(made), nullptr);
    EXPECT_TRUE(made->IsKindOf(&wgCCalcEngine::cinfo_wgCCalcEngine));
    EXPECT_STREQ(made->getClassName(), "wgFDMEngineC");
    delete made;
    // Each build keeps its own state files.
    const char* const want[2][3] = {{"rfdmte", "rfdmtm", "rfdmvec"}, {"cfdmte", "cfdmtm", "cfdmvec"}};
    // Polarisations count from 1 (TE, TM, vectorial) while the table of names counts from 0.
    for (int p = 1; p <= 3; ++p) {
        EXPECT_STREQ(wgFDMEngineR::StateFileName(p), want[0][p - 1]);
        EXPECT_STREQ(wgFDMEngineC::StateFileName(p), want[1][p - 1]);
    }
}

// ---------------------------------------------------------------- texts

TEST_F(CFdmParms, LimitClampsAndRewritesTheText)
{
    // The fields after V1 are the x steps, the y steps, the dimension, the polarisation, the index
    // tolerance and the oversampling. The expected texts pin the ends: 5000 steps become 4000, a
    // single step becomes 2 along x but 4 along y, the tolerance stays within 1e-06 to 0.1 and the
    // oversampling within 2 to 64. The fourth field comes back as 100 whether 3, 1 or nothing was
    // given.
    const struct {
        const char* name;
        const char* text;
        bool force1D;
        const char* want;
    } rows[] = {
        {"everything out of range", "V1 5000 1 0 3 1 100", false, "V1 4000 4 0 100 0.1 64"},
        {"forced to one dimension", "V1 5000 1 0 3 1 100", true, "V1 4000 4 1 100 0.1 64"},
        {"the lower ends", "V1 1 3000 0 1 0.000000001 1", false, "V1 2 3000 0 100 1e-06 2"},
        {"absent fields take their defaults", "V1 200 100", false, "V1 200 100 0 100 0.0001 16"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wgSolverParms p = fdmtest::Parms(kComplexBit, row.text, 1.55);
        // The text is rewritten in place, so the clamped settings are read back from the same
        // buffer. With force1D a dimension of 0 turns into 1.
        FDMParmsLimit(p, row.force1D);
        EXPECT_STREQ(p.buff.Chars(), row.want);
    }
}

TEST_F(CFdmParms, DescribeEndsWithTheGridAndBend)
{
    // Dimension 0 reads as 3D and 2 as 2D-YZ. An out-of-range 7 is described like 2, and its grid
    // figures are still shown as given.
    const struct {
        const char* name;
        const char* text;
        double hcurv;
        const char* tail;
    } rows[] = {
        {"profile along y", "V1 4 300 2 1", 0,
         "   dimension: 2D-YZ\n       nxres: 4\n       nyres: 300\n       hCurv: 0\n"},
        {"cross-section, bent", "V1 120 90 0 3", 0.05,
         "   dimension: 3D\n       nxres: 120\n       nyres: 90\n       hCurv: 0.05\n"},
        {"dimension out of range", "V1 8 9 7 1", 0,
         "   dimension: 2D-YZ\n       nxres: 8\n       nyres: 9\n       hCurv: 0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wgEval m(true);
        m.solverParms = fdmtest::Parms(kComplexBit, row.text, 1.55);
        // The bend is not part of the parameter text; it travels in its own field and has to be
        // set after Parms has built the settings.
        m.solverParms.hcurv = row.hcurv;
        const std::string text = FDMParmsDescribe(m).Chars();
        const std::string tail = row.tail;
        // Were the text shorter than the tail, the unsigned difference below would wrap to a huge
        // offset and substr would throw, so the length has to be settled first.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a "starts with" test.
        EXPECT_EQ(text.rfind("       lhsBC: ", 0), 0u);
    }
}

TEST_F(CFdmParms, SetUpReadsTheSettingsAsTheRealEngineDoes)
{
    zrRefPtr<RWGuide> g = fdmtest::Box();
    wgFDMEngineC e(g.get());
    // The option bit 0x20 decides the polarisation, giving pol 2 although the text's fourth field
    // says 1. The oversampling of 8 is held doubled, as 16 subsamples.
    e.SetCalcParms(fdmtest::Parms(kComplexBit | 0x20, "V1 200 100 0 1 0.000010 8", 1.0), nullptr);
    EXPECT_EQ(e.nxres, 200);
    EXPECT_EQ(e.nyres, 100);
    EXPECT_EQ(e.pol, 2);
    EXPECT_EQ(e.subSamples, 16);
    EXPECT_DOUBLE_EQ(e.rixTol, 1e-5);
}

// ---------------------------------------------------------------- PML checks

TEST_F(CFdmParms, EvaluationChecksEachPmlWidth)
{
    const char* const narrowX =
        "lhs/rhs pml's is less than the node size and will be ignored! \n Suggested size is at least 8 mesh points\n\n";
    const char* const narrowY =
        "top/bottom pml's is less than the node size and will be ignored! \n Suggested size is at least 8 mesh "
        "points\n\n";
    const char* const largeX = "lhs/rhs pml's are rather large! \n Suggested size is between 0 and guide width\n\n";
    const char* const largeY = "top/bottom pml's are rather large! \n Suggested size is between 0 and guide height\n\n";
    const char* const ignored = "pml's ignored by real solver\n\n";
    // The box is 2 x 1 on 20 x 10 steps of 0.1.
    const struct {
        // A layer that is too narrow is reported and dropped, while one that is too large is
        // reported but still used: 25 and 21 exceed ten widths (20) and 11 exceeds ten heights
        // (10), yet the grid is stretched. The bottom layer of 0.1, just one step, is expected to
        // be reported as narrow too, and the stretch in that row comes from the lhs alone.
        const char* name;
        Pmls pml;
        bool complexBuild;
        std::vector<const char*> said;
        bool stretched;
    } rows[] = {
        {"no PML", {}, true, {}, false},
        {"rhs narrower than a step", {0, 0.05, 0, 0}, true, {narrowX}, false},
        {"lhs beyond ten widths", {25, 0, 0, 0}, true, {largeX}, true},
        {"top beyond ten heights", {0, 0, 0, 11}, true, {largeY}, true},
        {"bottom narrower than a step, lhs large", {21, 0, 0.1, 0}, true, {largeX, narrowY}, true},
        {"one micron below", {0, 0, 1, 0}, true, {}, true},
        {"the real build ignores them", {0, 0, 1, 0}, false, {ignored}, false},
    };
    const char* const all[] = {narrowX, narrowY, largeX, largeY, ignored};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Messages pile up in the global diagnostics, so without this a row could pass or fail on
        // what an earlier row said.
        calcDiagnostics.reset();
        zrerr().reset();
        zrRefPtr<RWGuide> g = MakeLossyGuide({{2.0, {{2.25, 1.0}}}}, 1.0, row.pml);
        wgFDMEngineR er(g.get());
        wgFDMEngineC ec(g.get());
        const int options = row.complexBuild ? kComplexBit | 0x10 : 0x10;
        wgCalcEngine& e = row.complexBuild ? static_cast<wgCalcEngine&>(ec) : er;
        e.SetCalcParms(fdmtest::Parms(options, "V1 20 10 0 3", 1.0), nullptr);
        e.UpdateEngine();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // All five messages are looked for in each row, so a message that should not have appeared
        // fails the row just as a missing one does. The texts are compared by content, not by
        // pointer.
        for (const char* t : all) {
            bool want = false;
            for (const char* s : row.said) want |= std::strcmp(s, t) == 0;
            EXPECT_EQ(Said(t), want) << t;
        }
        // Both builds use the same mesh type with a complex stretch, so the real build can be held
        // to the same test: its stretch must have no positive imaginary part.
        const fdmMesh& M = row.complexBuild ? ec.CurrentGrid() : er.CurrentGrid();
        if (row.stretched) {
            EXPECT_TRUE(M.pmlAny);
        }
        // Inside an absorbing PML the stretch has a positive imaginary part.
        double most = 0;
        // The stretch is sampled twice per mesh step, hence the doubled index limits; the + 1
        // takes in the second sample of the last step.
        for (int h = 2 * M.yMin; h <= 2 * M.yMax + 1; ++h) most = std::max(most, M.stretchY[h].imag());
        for (int h = 2 * M.xMin; h <= 2 * M.xMax + 1; ++h) most = std::max(most, M.stretchX[h].imag());
        EXPECT_EQ(most > 0, row.stretched);
    }
}

// ---------------------------------------------------------------- saved state

std::string SavedState(wgFDMEngineC& e)
{
    FILE* f = tmpfile();
    // The engine writes its state to a stream, so a temporary file stands between it and the
    // string. The rewind is needed before switching from writing to reading, and the file vanishes
    // when it is closed.
    e.OnSaveState(f);
    std::string s;
    rewind(f);
    // The character is kept as an int because the state may hold any byte: in a char, the byte
    // 0xFF could not be told from EOF.
    for (int c; (c = fgetc(f)) != EOF;) s.push_back(char(c));
    fclose(f);
    return s;
}

TEST_F(CFdmParms, ReloadedStateKeepsTheAbsorbingLayers)
{
    zrRefPtr<RWGuide> g = LossyBox({0, 0, 0.3, 0.3});
    wgFDMEngineC e(g.get());
    e.SetCalcParms(fdmtest::Parms(kComplexBit | 0x40, "V1 30 20 0 3", 1.0), nullptr);
    e.UpdateEngine();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::string first = SavedState(e);
    FILE* f = tmpfile();
    fwrite(first.data(), 1, first.size(), f);
    rewind(f);
    wgFDMEngineC back(g.get());
    // The second engine gets the same settings but no UpdateEngine, so the grid it holds
    // afterwards comes from the load. Saving it again must reproduce the first state byte for
    // byte.
    back.SetCalcParms(fdmtest::Parms(kComplexBit | 0x40, "V1 30 20 0 3", 1.0), nullptr);
    ASSERT_TRUE(back.OnLoadState(f, wgFDMEngineC::kStateVersion));
    fclose(f);
    EXPECT_EQ(SavedState(back), first);
    // The stretch is rebuilt, not lost: the same operator, the same modes.
    const fdmMesh &a = e.CurrentGrid(), &b = back.CurrentGrid();
    ASSERT_TRUE(b.pmlAny);
    // The layers lie at the bottom and the top, so the y stretch is the one to compare. Equality
    // is exact, since a rebuild from the same figures must give the same bits.
    for (int k = a.stretchY.get_lbd(); k <= a.stretchY.get_ubd(); ++k) EXPECT_EQ(b.stretchY[k], a.stretchY[k]) << k;
}

// ---------------------------------------------------------------- chunks

TEST_F(CFdmParms, MemoryBudgetGivesTheComplexBuildHalfTheChunk)
{
    zrRefPtr<RWGuide> g = LossyBox();
    // Budget for 8 real modes per chunk of a 60 x 30 grid.
    fdmSetSearchMemoryBudget(8 * 250.0 * 60 * 30);
    const char* const complexText =
        "FDMSolver: not enough memory to calculate all modes in one go.\n The program will calculate them in chunks - "
        "may be slow\n";
    const char* const realText =
        "There is not enough memory to calculate all the modes in one go. \n The program will calculate them in "
        "chunks\n";
    const struct {
        const char* name;
        bool complexBuild;
        size_t chunk;
        const char* text;
        const char* notText;
    } rows[] = {{"real", false, 8, realText, complexText}, {"complex", true, 4, complexText, realText}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        calcDiagnostics.reset();
        wgFDMEngineR er(g.get());
        wgFDMEngineC ec(g.get());
        std::vector<wgEval> found;
        if (row.complexBuild) {
            ec.SetCalcParms(fdmtest::Parms(kComplexBit | 0x10, "V1 60 30 0 3", 1.0), nullptr);
            ec.UpdateEngine();
            // Twenty modes are asked for, more than either chunk holds, and the limits 1e50 and
            // -1e50 leave the eigenvalue range open. The number found is then set by the budget
            // and equals one chunk.
            ASSERT_TRUE(ec.SolveGridModes(20, 1e50, -1e50, found, true, 1)) << zrerr().chars();
        } else {
            er.SetCalcParms(fdmtest::Parms(0x10, "V1 60 30 0 3", 1.0), nullptr);
            er.UpdateEngine();
            ASSERT_TRUE(er.SolveGridModes(20, 1e50, -1e50, found, true, 1)) << zrerr().chars();
        }
        EXPECT_EQ(found.size(), row.chunk);
        EXPECT_TRUE(Said(row.text));
        EXPECT_FALSE(Said(row.notText));
    }
}

// ---------------------------------------------------------------- polish

TEST_F(CFdmParms, PolishCarriesALossyModeToAFinerGrid)
{
    // The left layer of 0.02 is narrower than a coarse step, 2 / 60 = 0.033, and wider than a fine
    // one, 2 / 120 = 0.017.
    zrRefPtr<RWGuide> g = LossyBox({0.02, 0, 0, 0});
    wgFDMEngineC coarse(g.get()), fine(g.get());
    const std::vector<wgEval> a = Search(coarse, kComplexBit | 0x10, "V1 60 30 0 3", 1.0, 2, 60, 30);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::vector<wgEval> b = Search(fine, kComplexBit | 0x10, "V1 120 60 0 3", 1.0, 2, 120, 60);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(a.size(), 2u);
    ASSERT_GE(b.size(), 2u);
    // Whatever the two searches reported is dropped here, so that the count after the loop speaks
    // for the polish alone.
    calcDiagnostics.reset();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // The fine engine still has its 120 x 60 settings from its own search. It is handed a mode
        // found on 60 x 30 and must arrive at the eigenvalue which that search found directly.
        const wgEval p = fine.FindRoot(a[size_t(k)], 0, 0);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(std::abs(p.rawEval() - b[size_t(k)].rawEval()), 0, 1e-8 * std::abs(b[size_t(k)].rawEval()));
        EXPECT_GT(p.rawEval().imag(), 0);
        // The run scope must end with the call; one left active would outlast the polish it
        // belongs to.
        EXPECT_EQ(fdmRunScope::Active(), nullptr);
    }
    // A thin left PML is no reason for the complex build to say anything.
    EXPECT_EQ(calcDiagnostics.getLines().size(), 0);
}

TEST_F(CFdmParms, ModesOfTheOtherNumberKindAreRefused)
{
    zrRefPtr<RWGuide> g = fdmtest::Box();
    wgFDMEngineR er(g.get());
    wgFDMEngineC ec(g.get());
    const std::vector<wgEval> r = Search(er, 0x10, "V1 30 16 0 3", 1.0, 1, 30, 16);
    const std::vector<wgEval> c = Search(ec, kComplexBit | 0x10, "V1 30 16 0 3", 1.0, 1, 30, 16);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(r.size(), 1u);
    ASSERT_GE(c.size(), 1u);
    const char* const text =
        "Complex FDM solver can not be used to polish modes obtained by Real FDM solver and visa versa.";
    const struct {
        const char* name;
        wgCalcEngine* engine;
        const wgEval* mode;
    } rows[] = {{"real mode, complex engine", &ec, &r[0]}, {"complex mode, real engine", &er, &c[0]}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The whole error text is compared, so the refusal left by the first row has to go before
        // the second one runs.
        zrerr().reset();
        const wgEval p = row.engine->FindRoot(*row.mode, 0, 0);
        EXPECT_STREQ(zrerr().chars(), text);
        // A refused polish returns a mode with solver id 0, which is how a caller can tell it from
        // a result.
        EXPECT_EQ(p.solverParms.solvid, 0);
    }
}

// ---------------------------------------------------------------- overlaps

zrRefPtr<RWGuide> LayerStack(double lhsPml)
{
    // The loss in the upper oxide makes the modes truly complex. The lhs PML lies across x, a
    // direction the runs along y do not resolve, yet the overlaps still require it to match.
    return MakeLossyGuide({{1.0, {{kOx, 1.0}, {kSi, 0.22}, {cd(kOx, 1e-3), 1.0}}}}, kL, {lhsPml, 0, 0, 0});
}

TEST_F(CFdmParms, OneDimensionalOverlapsNeedTheSameWalls)
{
    zrRefPtr<RWGuide> ga = LayerStack(0), gb = LayerStack(0), gc = LayerStack(0.5);
    wgFDMEngineC ea(ga.get()), eb(gb.get()), ec(gc.get());
    std::vector<wgEval> ma = Search(ea, kComplexBit, "V1 4 200 2 1", kL, 2, 4, 200, 60);
    std::vector<wgEval> mb = Search(eb, kComplexBit, "V1 4 200 2 1", kL, 2, 4, 200, 60);
    std::vector<wgEval> mc = Search(ec, kComplexBit, "V1 4 200 2 1", kL, 2, 4, 200, 60);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(ma.size(), 2u);
    ASSERT_GE(mb.size(), 2u);
    ASSERT_GE(mc.size(), 2u);
    Array1d<wgEval*> la(1, 2), lb(1, 2), lc(1, 2);
    // The lists count from 1 and hold pointers into the vectors, so the vectors must not be
    // resized while the lists are in use.
    for (int i = 1; i <= 2; ++i) la[i] = &ma[size_t(i - 1)], lb[i] = &mb[size_t(i - 1)], lc[i] = &mc[size_t(i - 1)];
    Matrix<cd> P[6];
    // Two identical lossy stacks: their normalised modes overlap as the identity.
    ASSERT_TRUE(ea.CalcOverlaps(&eb, la, lb, P[0], P[1], P[2], P[3], P[4], P[5], 0, 0, 0, 0)) << zrerr().chars();
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_NEAR(std::abs(P[0](i, j)), i == j ? 1.0 : 0.0, 1e-6) << i << " " << j;
    // A different lhs PML: refused in words, the matrices zero.
    ASSERT_FALSE(ea.CalcOverlaps(&ec, la, lc, P[0], P[1], P[2], P[3], P[4], P[5], 0, 0, 0, 0));
    EXPECT_STREQ(zrerr().chars(), "FDM 1D+z special overlaps failed - non matching boundaries or pmls\n");
    zrerr().reset();
    Matrix<cd> M1, M2;
    // The one-dimensional routine is also called directly: it has to refuse by itself, with the
    // same words, and still size both matrices 2 x 2 so that a caller can index them.
    EXPECT_FALSE(ea.Overlap1D(la, lc, &ec, M1, M2, false));
    EXPECT_STREQ(zrerr().chars(), "FDM 1D+z special overlaps failed - non matching boundaries or pmls\n");
    ASSERT_EQ(M1.get_rows(), 2);
    ASSERT_EQ(M2.get_cols(), 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            EXPECT_EQ(M1(i, j), cd(0, 0));
            EXPECT_EQ(M2(i, j), cd(0, 0));
        }
}

// ---------------------------------------------------------------- nothing to measure

TEST_F(CFdmParms, NoFieldGivesNoFiguresAndNoVerdict)
{
    zrRefPtr<RWGuide> g = LossyBox();
    wgFDMEngineC e(g.get());
    const std::vector<wgEval> m = Search(e, kComplexBit | 0x40, "V1 30 16 0 3", 1.0, 2, 30, 16);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(fdmRunScope::Active(), nullptr);
    // A mode whose field is all zero: no TE fraction, no loss, no bits.
    wgEval zero = m[0];
    Vector<cd> z;
    m[0].getEvec(z);
    for (int i = 1; i <= z.size(); ++i) z[i] = 0;
    zero.setEvec(z);
    e.SetFromEval(zero, 2);
    wgModeData d;
    // The stale figure shows that CalcModeData overwrites the field: -99 stands for "no TE
    // fraction", and no bit is set in done.
    d.tefrac = 55;  // an earlier mode's figure
    d.alpha = 0;
    int done = 0;
    e.CalcModeData(d, done);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(d.tefrac, -99);
    // Anything the zero field left in the error stream is dropped, so that the checks in the loop
    // below see the comparisons only.
    zrerr().reset();
    // Comparisons: a verdict only where the vectors allow one.
    wgEval negated = m[0], shorter = m[0], empty(true), empty2(true);
    Vector<cd> v;
    m[0].getEvec(v);
    for (int i = 1; i <= v.size(); ++i) v[i] = -v[i];
    negated.setEvec(v);
    Vector<cd> s(v.size() - 1);
    for (int i = 1; i <= s.size(); ++i) s[i] = v[i];
    shorter.setEvec(s);
    // The two empty modes hold no vector but share real settings, so it is the missing vectors and
    // not differing settings that leave the comparison open.
    empty.solverParms = empty2.solverParms = m[0].solverParms;
    // The answer is 1 for equal, 0 for different and -1 for undecided. A sign flip alone gives -1,
    // not 0.
    const struct {
        const char* name;
        const wgEval *a, *b;
        int want;
    } rows[] = {
        {"same", &m[0], &m[0], 1},
        {"negated", &m[0], &negated, -1},
        {"different lengths", &m[0], &shorter, -1},
        {"both zero", &zero, &zero, -1},
        {"both empty", &empty, &empty2, -1},
        {"another mode", &m[0], &m[1], 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(e.AreEqual(*row.a, *row.b), row.want);
        // No internal error and no invalid operation left behind.
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        // Normalising an all-zero vector by its own length would be 0 / 0 and raise the invalid
        // flag, which this check would catch.
        EXPECT_FALSE(zrFPCheck());
    }
}

TEST_F(CFdmParms, EachModeKeepsItsOwnPublishedSettings)
{
    zrRefPtr<RWGuide> g = LossyBox();
    wgFDMEngineC a(g.get()), b(g.get());
    wgFDMEngineR r(g.get());
    const std::vector<wgEval> ma = Search(a, kComplexBit | 0x10, "V1 30 16 0 3 0.001 8", 1.0, 1, 30, 16);
    const std::vector<wgEval> mb = Search(b, kComplexBit | 0x10, "V1 40 20 0 3 0.002 4", 1.0, 1, 40, 20);
    const std::vector<wgEval> mr = Search(r, 0x10, "V1 30 16 0 3", 1.0, 1, 30, 16);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(ma.size(), 1u);
    ASSERT_GE(mb.size(), 1u);
    ASSERT_GE(mr.size(), 1u);
    const struct {
        const char* name;
        const wgEval* mode;
        int nx, ny, over;
        double tol;
    } rows[] = {{"first", &ma[0], 30, 16, 8, 0.001}, {"second", &mb[0], 40, 20, 4, 0.002}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The record counts from 1: x steps, y steps, the tolerance's eight bytes spread over
        // entries 3 and 4, the oversampling, and a zero.
        const Array1d<int32_t>& rec = row.mode->engineIntsB;
        ASSERT_EQ(rec.get_dim(), 6);
        EXPECT_EQ(rec[1], row.nx);
        EXPECT_EQ(rec[2], row.ny);
        double tol = 0;
        // The double is copied out bytewise, since reading it through a cast pointer to 32-bit
        // integers would break the aliasing and alignment rules.
        std::memcpy(&tol, &rec[3], sizeof tol);
        EXPECT_EQ(tol, row.tol);
        // This is the text's own figure, 8 or 4, not the doubled subsample count that the engine
        // works with.
        EXPECT_EQ(rec[5], row.over);
        EXPECT_EQ(rec[6], 0);
        wgEval copy = *row.mode;
        FDMParmsPublish(copy);  // publishes from the copy's own record
    }
    // The real engine's modes carry the same record, for the same publishing.
    ASSERT_EQ(mr[0].engineIntsB.get_dim(), 6);
    EXPECT_EQ(mr[0].engineIntsB[1], 30);
    EXPECT_EQ(mr[0].engineIntsB[2], 16);
}

// ---------------------------------------------------------------- modes in and out

TEST_F(CFdmParms, SymmetryGridIndexFollowsTheModesPlanes)
{
    zrRefPtr<RWGuide> g = fdmtest::Box();
    wgFDMEngineC e(g.get());
    wgFDMEngineR r(g.get());
    const char* const bad = "FDM mesh\n";
    // A symmetry of 3 means one grid for each wall value, 1 and 2. With both at 3 the index is 2 *
    // (vw - 1) + hw, so walls 2,1 give 3. With one at 3, only that direction's wall counts, and
    // with none the index is 1. Where a wall that counts is neither 1 nor 2, the answer falls back
    // to 1 and the error is raised.
    const struct {
        int H, V, vw, hw, want;
        bool error;
    } rows[] = {
        {3, 3, 1, 1, 1, false}, {3, 3, 1, 2, 2, false}, {3, 3, 2, 1, 3, false}, {3, 3, 2, 2, 4, false},
        {3, 0, 0, 1, 1, false}, {3, 1, 1, 2, 2, false}, {3, 2, 2, 2, 2, false}, {0, 3, 1, 0, 1, false},
        {1, 3, 2, 1, 2, false}, {2, 3, 2, 2, 2, false}, {1, 2, 2, 1, 1, false}, {0, 0, 0, 0, 1, false},
        {3, 3, 0, 1, 1, true},  {3, 3, 2, 5, 1, true},  {3, 0, 0, 0, 1, true},  {0, 3, 3, 0, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "H " << row.H << " V " << row.V << " walls " << row.vw << "," << row.hw);
        wgEval m(true);
        m.solverParms.hsymmetry = row.H;
        m.solverParms.vsymmetry = row.V;
        zrerr().reset();
        EXPECT_EQ(r.SymmetryGridIndex(m, row.vw, row.hw), row.want);
        EXPECT_STREQ(zrerr().chars(), row.error ? bad : "");
        zrerr().reset();
        EXPECT_EQ(e.SymmetryGridIndex(m, row.vw, row.hw), row.want);
        EXPECT_STREQ(zrerr().chars(), row.error ? bad : "");
    }
    zrerr().reset();
    // Each mode of a four-grid search is taken back onto the grid it was
    // found on: the grid's walls are the mode's symmetry walls.
    const std::vector<wgEval> modes = [&] {
        // Both symmetries are set to 3, which makes the search run over 2 x 2 = 4 grids.
        e.SetCalcParms(fdmtest::Parms(kComplexBit | 0x40, "V1 40 20 0 3", 1.0, 3, 3), nullptr);
        wgZidodParms z = fdmtest::Zidod(8, 40, 20);
        e.FindModes(z, nullptr, fdmtest::Sink::Take, nullptr);
        return fdmtest::Sink::modes();
    }();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(e.GridCount(), 4);
    ASSERT_GE(modes.size(), 4u);
    for (const wgEval& m : modes) {
        e.SetFromEval(m, 2);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(e.CurrentGrid().bcRight, m.engineIntsA[1]);
        EXPECT_EQ(e.CurrentGrid().bcTop, m.engineIntsA[2]);
        EXPECT_TRUE(e.vectorValid);
    }
}

TEST_F(CFdmParms, NormalisationFactorUndoesThePhaseAndSpreadsProfiles)
{
    // The guide is 2 wide and 4 high.
    zrRefPtr<RWGuide> g = MakeLossyGuide({{2.0, {{kLossy, 4.0}}}}, 1.0);
    wgFDMEngineC e(g.get());
    wgFDMEngineR r(g.get());
    // The factor is the inverse of the unit phase times the root of the extent the profile is
    // spread over. For the first row that is 1 / i = -i times sqrt(4) = 2, giving -2i. A
    // cross-section has no extent to add, and a phase of zero counts as 1 instead of being divided
    // by.
    const struct {
        const char* name;
        cd phase;
        int dimension;
        cd want;
    } rows[] = {
        {"profile along x: the height's root", {0, 1}, 1, {0, -2}},
        {"profile along y: the width's root", {1, 0}, 2, {std::sqrt(2.0), 0}},
        {"cross-section, negative pivot", {0, -1}, 0, {0, 1}},
        {"cross-section, a lossy mode's phase", std::polar(1.0, 0.3), 0, std::polar(1.0, -0.3)},
        {"no phase recorded", {0, 0}, 0, {1, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (wgCalcEngine* b : {static_cast<wgCalcEngine*>(&e), static_cast<wgCalcEngine*>(&r)}) {
            if (b == &e) {
                // The members are set by hand, so no solve is needed to reach phases and
                // dimensions of any kind.
                e.phaseFactor = row.phase;
                e.dimension = row.dimension;
            } else {
                r.phaseFactor = row.phase;
                r.dimension = row.dimension;
            }
            // The odd starting value exposes a call that returns true without writing the factor.
            cd f(7, 7);
            EXPECT_TRUE(b->getNormFact(f));
            EXPECT_NEAR(std::abs(f - row.want), 0, 1e-15);
        }
    }
}

TEST_F(CFdmParms, StoredModesCarryAUnitVectorAndTheirWalls)
{
    zrRefPtr<RWGuide> g = LossyBox();
    g->lhsbc.pmlpar = 0.5;
    g->botbc.type = WGBC_MAGWALL;
    g->botbc.pmlpar = 0.25;
    g->rhsbc.type = WGBC_IMPEDANCE;
    g->rhsbc.impedance = 2.5;
    wgFDMEngineC e(g.get());
    e.SetCalcParms(fdmtest::Parms(kComplexBit | 0x10, "V1 20 10 0 3", 1.0), nullptr);
    const struct {
        const char* name;
        std::vector<cd> in, out;
    } rows[] = {
        {"first entry zero", {0, cd(0, -2), 2}, {0, 1 / std::sqrt(2.0), cd(0, 1 / std::sqrt(2.0))}},
        {"already unit", {cd(0, 1)}, {1}},
        {"no field", {0, 0}, {0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        e.eigVectors.alloc(int(row.in.size()));
        for (size_t k = 0; k < row.in.size(); ++k) e.eigVectors[int(k) + 1] = row.in[k];
        // No solve has run, so the hand-made vector has to be declared valid before it is stored.
        e.vectorValid = true;
        wgEval m(true);
        m.solverParms = fdmtest::Parms(kComplexBit | 0x10, "V1 20 10 0 3", 1.0);
        e.StoreInEval(m);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        // The row without a field is the critical one: its length is zero, and scaling by it would
        // leave an invalid operation behind.
        EXPECT_FALSE(zrFPCheck());
        Vector<cd> v;
        m.getEvec(v);
        ASSERT_EQ(v.size(), int(row.out.size()));
        for (size_t k = 0; k < row.out.size(); ++k) EXPECT_NEAR(std::abs(v[int(k) + 1] - row.out[k]), 0, 1e-15) << k;
    }
    // The status text shows each side's own wall and PML.
    wgEval m(true);
    m.solverParms = fdmtest::Parms(kComplexBit | 0x10, "V1 20 10 0 3", 1.0);
    e.StoreInEval(m);
    const std::string text = FDMParmsDescribe(m).Chars();
    // The top wall was left untouched and shows the defaults, METAL with no PML. An impedance wall
    // shows its impedance as par in place of a PML width.
    EXPECT_EQ(text.rfind("       lhsBC: METAL; pml=0.5\n       rhsBC: IMPEDANCE; par=2.5\n       topBC: METAL; "
                         "pml=0\n       botBC: MAGNETIC; pml=0.25\n   dimension: 3D\n",
                         0),
              0u)
        << text;
}

}  // namespace
