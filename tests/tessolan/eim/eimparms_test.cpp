// The effective-index engines' parameter text, mode records and registry
// operations: every form of the text, its normalisation, what enters the
// checksum, and the records a mode carries.
#include <gtest/gtest.h>

#include <string>

#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/shell/tsengines.h"
#include "zrcore/base/zrerror.h"

namespace {

// Tests here build parameter sets with the Parms helper, pass them to the engine family's free
// functions and compare the results with fixed expectations, mostly tables of rows. The error
// state behind zrerr() outlives a single test, so the fixture clears it on both sides and an error
// raised on purpose cannot leak into the next case. Parsing and normalising share one set per row,
// and the order matters because normalising rewrites its text. The last test writes boundary
// records into a mode and reads them back.
class EimParms : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
    static wgSolverParms Parms(const std::string& text, int solvid = 6)
    {
        wgSolverParms p;
        p.solvid = solvid;
        p.lambda = 1.55;
        p.buff = text.c_str();
        return p;
    }
};

TEST_F(EimParms, TextFormsReadAndNormalise)
{
    // The first word is 4098 characters long and merely begins with V3. Its row expects the
    // defaults, so neither that prefix nor the eight numbers after it may count.
    const std::string longWord = "V3" + std::string(4096, 'x') + " 2 1 1 1 1 1 1 1";
    // The numeric columns hold what parsing yields, limited the text after normalising, and the
    // two can differ: dimension 3 is parsed as 3 and becomes 0 only in the rewritten text.
    const struct {
        const char* name;
        std::string text;
        bool ok;
        int dimension, sx, sy, px, py, genMode, nxHint;
        const char* limited;
    } rows[] = {
        {"empty", "", true, 0, 300, 300, 15, 25, 0, 5, "V3 0 300 300 15 25 0 5 5"},
        {"V2: dimension fifth", "V2 100 120 20 30 1 2", true, 1, 100, 120, 20, 30, 2, 5, "V3 1 100 120 20 30 2 5 5"},
        {"V3 complete", "V3 2 10 11 12 13 1 7 8", true, 2, 10, 11, 12, 13, 1, 7, "V3 2 10 11 12 13 1 7 8"},
        {"V3 too short", "V3 2", false, 2, 300, 300, 15, 25, 0, 5, "V3 2 300 300 15 25 0 5 5"},
        {"V1", "V1 50 60 7 8", true, 0, 50, 60, 7, 8, 0, 5, "V3 0 50 60 7 8 0 5 5"},
        {"V4: defaults", "V4 1 2", true, 0, 300, 300, 15, 25, 0, 5, "V3 0 300 300 15 25 0 5 5"},
        {"not a V word", "40 1.5", true, 0, 300, 300, 15, 25, 0, 5, "V3 0 300 300 15 25 0 5 5"},
        {"4 KB first word", longWord, true, 0, 300, 300, 15, 25, 0, 5, "V3 0 300 300 15 25 0 5 5"},
        {"dimension 3 heals to 0", "V3 3 1 2 3 4 0 5 5", true, 3, 1, 2, 3, 4, 0, 5, "V3 0 1 2 3 4 0 5 5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wgSolverParms p = Parms(row.text);
        // No row expects -9, so a parse that leaves the dimension unwritten fails.
        int dimension = -9;
        NEPOptions gen;
        EXPECT_EQ(SolverParms2EFFIDX(p, dimension, gen), row.ok);
        EXPECT_EQ(dimension, row.dimension);
        EXPECT_EQ(gen.sampleXRES, row.sx);
        EXPECT_EQ(gen.sampleYRES, row.sy);
        EXPECT_EQ(gen.profileXRES, row.px);
        EXPECT_EQ(gen.profileYRES, row.py);
        EXPECT_EQ(gen.genMode, row.genMode);
        EXPECT_EQ(gen.nxHint, row.nxHint);
        // Must follow the parse: normalised first, "V3 2" would become a complete text and no
        // longer be refused.
        EffIdxParmsLimit(p, false);
        EXPECT_STREQ(p.buff.Chars(), row.limited);
    }
    wgSolverParms p = Parms("V3 2 1 2 3 4 0 5 5");
    // With true, dimension 2 turns into 1 and the other numbers stay; with false, the "V3
    // complete" row keeps its 2.
    EffIdxParmsLimit(p, true);
    EXPECT_STREQ(p.buff.Chars(), "V3 1 1 2 3 4 0 5 5");

    // A parameter set of another family: a code error, outputs untouched.
    int dimension = 42;
    NEPOptions gen;
    // 7 differs from the default 300, so resetting to defaults would be noticed too.
    gen.sampleXRES = 7;
    EXPECT_FALSE(SolverParms2EFFIDX(Parms("V3 1", 7), dimension, gen));
    EXPECT_EQ(int(zrerr()), 507);
    EXPECT_EQ(dimension, 42);
    EXPECT_EQ(gen.sampleXRES, 7);
}

TEST_F(EimParms, ChecksumsAndEquality)
{
    const wgSolverParms base = Parms("V3 0 100 100 10 10 0 5 5");
    const struct {
        const char* name;
        const char* text;
        bool sameSum;
    } rows[] = {
        {"hints only", "V3 0 100 100 10 10 0 9 9", true},
        {"dimension", "V3 1 100 100 10 10 0 5 5", false},
        {"generator mode", "V3 0 100 100 10 10 2 5 5", false},
        {"a resolution", "V3 0 100 101 10 10 0 5 5", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const wgSolverParms other = Parms(row.text);
        // Comparing two truth values lets one line demand equal sums in the first row and
        // different sums in the others.
        EXPECT_EQ(EffIdxParmsCheckSum(base, true) == EffIdxParmsCheckSum(other, true), row.sameSum);
        EXPECT_TRUE(EffIdxParmsEqual(base, other));  // the text is not compared
    }
}

// Whether a stored mode is consistent with its list: the two reductions of
// the method (its dimension) give different modes of one guide, the other
// numbers of the text only other discretisations of the same ones.
TEST_F(EimParms, AModeOfTheOtherDimensionIsInconsistentWithTheList)
{
    tsRegisterCalcEngines(nullptr);
    // Both keys get this same checksum, so only the parameter text can make them differ.
    const CheckSum guide;
    const wgSolverParms base = Parms("V3 1 100 100 10 10 0 5 5");
    const struct {
        const char* text;
        bool consistent;
    } rows[] = {
        {"V3 1 100 100 10 10 0 9 9", true},
        {"V3 1 120 100 10 10 0 5 5", true},
        {"V3 2 100 100 10 10 0 5 5", false},
        {"V3 0 100 100 10 10 0 5 5", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const wgSolverParms other = Parms(row.text);
        EXPECT_EQ(wgEvalStateKey(base, guide) == wgEvalStateKey(other, guide), row.consistent);
    }
    // Two failed keys could also compare equal, hence the check that no error was left.
    EXPECT_FALSE(zrerr()) << zrerr().chars();
}

TEST_F(EimParms, SpecialCompleteOverlapsNeedOneDimensionAndNoTilt)
{
    // horiz and vert differ only in their first number, so the mixed pair below is refused for its
    // dimension alone.
    const wgSolverParms twoD = Parms("V3 0"), horiz = Parms("V3 1 1 1 1 1 0 5 5"), vert = Parms("V3 2 1 1 1 1 0 5 5");
    EXPECT_FALSE(EffIdxSpecialCompleteOK(twoD, twoD, 0, 0, 0, 0));
    EXPECT_TRUE(EffIdxSpecialCompleteOK(horiz, horiz, 0, 0, 0, 0));
    EXPECT_FALSE(EffIdxSpecialCompleteOK(horiz, horiz, 2e-6, 0, 0, 0));
    EXPECT_FALSE(EffIdxSpecialCompleteOK(horiz, Parms("V3 1 1 1 1 1 0 5 5", 14), 0, 0, 0, 0));
    // The refusals above are silent; this check has to precede the mixed pair, which sets a
    // message.
    EXPECT_FALSE(zrerr());
    EXPECT_FALSE(EffIdxSpecialCompleteOK(horiz, vert, 0, 0, 0, 0));
    EXPECT_STREQ(zrerr().chars(), "Trying to use EIX modes with mixed dimension\n");
}

TEST_F(EimParms, ModeRecordsCarryTheBoundariesAndOrder)
{
    wgBCpars l, r, b, t;
    l.type = WGBC_MAGWALL;
    r.type = WGBC_IMPEDANCE;
    r.impedance = 0.75;
    b.type = WGBC_METAL;
    b.pmlpar = 0.3;
    t.type = WGBC_PERIODIC;
    wgEval mode;
    // Bottom comes before top here, while EffIdxGetModeData returns top before bottom. All four
    // share one type, so the compiler accepts a swap; the distinct boundary types reveal it.
    EffIdxSetModeData(mode, 1, l, r, b, t, std::complex<double>(2.5, -1), 0.125);
    mode.engineIntsA.alloc(1, 4);
    // Slot 1 carries the vertical order that the read returns as vord.
    mode.engineIntsA[1] = 3;
    wgBCpars L, R, T, B;
    int vord = 0;
    ASSERT_TRUE(EffIdxGetModeData(L, R, T, B, vord, mode, 2));
    EXPECT_EQ(vord, 3);
    EXPECT_EQ(L.type.GetValue(), WGBC_MAGWALL);
    EXPECT_EQ(R.type.GetValue(), WGBC_IMPEDANCE);
    EXPECT_DOUBLE_EQ(R.impedance.GetValue(), 0.75);
    EXPECT_DOUBLE_EQ(B.pmlpar.GetValue(), 0.3);
    EXPECT_EQ(T.type.GetValue(), WGBC_PERIODIC);
    EXPECT_EQ(mode.engineIntsB[1], 1);

    wgEval plain;
    EXPECT_FALSE(EffIdxGetModeData(L, R, T, B, vord, plain, 2));
    mode.solverParms = Parms("V3 2 1 1 1 1 0 5 5");
    const std::string text = EffIdxParmsDescribe(mode).Chars();
    EXPECT_NE(text.find("   dimension: 2D-YZ\n"), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the very start, making this a prefix
    // test.
    EXPECT_EQ(text.rfind("       lhsBC: ", 0), 0u);
}

}  // namespace
