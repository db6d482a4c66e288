// The parameter text in all its forms, its limits, its checksum and
// equality, and numbers that read back the same in any locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgeval.h"

using namespace fmmtest;

// Each text is parsed into variables preset to values no row expects, so every compared result
// must have been written by the parser, on failure as well as on success.
TEST(FMMParms, ReadsEveryForm)
{
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        // These hold for rejected texts too: nmode and mmatch come back as 0 and the options as
        // defaults. inverseMM is 0 as well, except for the empty text, which gives 1.
        int nmode;
        double mmatch;
        int inverseMM;
        FMMGenOptions opt;
    };
    const FMMGenOptions def;
    FMMGenOptions full;
    full.sampleXRES = 100;
    full.sampleYRES = 200;
    full.profileXRES = 10;
    full.profileYRES = 20;
    full.genMode = 3;
    full.nxHint = 7;
    full.nyHint = 8;
    // A first word of 152 characters that begins like a valid version; it must not be taken for
    // V2. The string has to outlive rows, which keeps only its c_str() pointer.
    const std::string longWord = "V2" + std::string(150, 'x') + " 4 1 1";
    const Row rows[] = {
        {"bare form", "40 1.5 ", true, 40, 1.5, 1, def},
        {"first version", "V1 30 2.5 2", true, 30, 2.5, 2, def},
        {"first version without inverseMM", "V1 30 2.5", false, 0, 0, 0, def},
        {"unknown version", "V3 30 2.5 1", false, 0, 0, 0, def},
        {"empty", "", false, 0, 0, 1, def},
        {"written form, options left out", "V2 20 1.25 1", true, 20, 1.25, 1, def},
        {"written form in full", "V2 20 1.25 2 100 200 10 20 3 7 8", true, 20, 1.25, 2, full},
        {"a first word longer than its buffer", longWord.c_str(), false, 0, 0, 0, def},
        {"nmode beyond int", "V2 99999999999 1 1", false, 0, 0, 0, def},
        {"garbage in a number", "V2 20 1.2x5 1", false, 0, 0, 0, def},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        int n = -5, inv = -5;
        double mm = -5;
        FMMGenOptions o;
        // A leftover 99 would show that the options were not set back to their defaults before
        // parsing.
        o.genMode = 99;
        EXPECT_EQ(SolverParms2FMM(Parms(row.text), n, mm, inv, o), row.ok);
        EXPECT_EQ(n, row.nmode);
        EXPECT_EQ(mm, row.mmatch);
        EXPECT_EQ(inv, row.inverseMM);
        EXPECT_EQ(o.sampleXRES, row.opt.sampleXRES);
        EXPECT_EQ(o.profileYRES, row.opt.profileYRES);
        EXPECT_EQ(o.genMode, row.opt.genMode);
        EXPECT_EQ(o.nxHint, row.opt.nxHint);
        EXPECT_EQ(o.nyHint, row.opt.nyHint);
        // The validity check must agree with the parser on every form, and a malformed text is
        // reported by the return value alone, without raising an error.
        EXPECT_EQ(FMMParmsValid(Parms(row.text)), row.ok);
        EXPECT_EQ(zrerr(), 0);
    }
    // Another solver's parameters are not parsed.
    wgSolverParms other = Parms("V2 20 1 1");
    other.solvid = 7;
    int n = 3, inv = 3;
    double mm = 3;
    FMMGenOptions o;
    // A foreign solver id, by contrast, does raise an error. That n is still 3 shows the refusal
    // comes before nmode is written, whereas an unreadable text sets it to 0.
    EXPECT_FALSE(SolverParms2FMM(other, n, mm, inv, o));
    EXPECT_EQ(zrerr(), 507);
    EXPECT_EQ(n, 3);
    zrerr().reset();
}

// FMMParmsLimit rewrites the parameters in place, always to the full V2 form with ten numbers
// here. An nmode of 0 falls back to 30, while 200000 is cut to the bound of 10000.
TEST(FMMParms, LimitsAndPolarisation)
{
    struct Row {
        const char* name;
        const char* text;
        // Polarisation bits combined with the solver id. 0x10, 0x20 and 0x40 are kept; 0x30 and
        // 0x00 both turn into 0x40.
        int pol;
        const char* want;
        int wantPol;
    };
    const Row rows[] = {
        {"values out of range", "V2 0 -1 7 300 300 15 25 0 5 5", 0x40, "V2 30 0 1 300 300 15 25 0 5 5", 0x40},
        {"bare form rewritten", "40 1.5 ", 0x10, "V2 40 1.5 1 300 300 15 25 0 5 5", 0x10},
        {"no text", "", 0x20, "V2 30 0 1 300 300 15 25 0 5 5", 0x20},
        {"polarisation TEM becomes vectorial", "V2 12 2.5 2", 0x30, "V2 12 2.5 2 300 300 15 25 0 5 5", 0x40},
        {"no polarisation becomes vectorial", "V2 12 2.5 2", 0x00, "V2 12 2.5 2 300 300 15 25 0 5 5", 0x40},
        {"nmode beyond the bound", "V2 200000 2 1", 0x40, "V2 10000 2 1 300 300 15 25 0 5 5", 0x40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        wgSolverParms p = Parms(row.text, row.pol);
        FMMParmsLimit(p, false);
        EXPECT_STREQ(p.buff.Chars(), row.want);
        // Compares the whole id, so the limiting may change the polarisation bits but not the
        // solver they belong to.
        EXPECT_EQ(p.solvid, kFMMSolverIdReal | row.wantPol);
        EXPECT_TRUE(FMMParmsValid(p));
    }
}

// Equality is stricter than the checksum: inverseMM counts for equality but never enters the sum,
// and mmatch enters it only on request. Equal sums therefore do not prove equal parameters. The
// hints affect neither.
TEST(FMMParms, ChecksumAndEquality)
{
    struct Row {
        const char* name;
        const char* a;
        const char* b;
        bool equal, sameSum, sameSumWithMmatch;
    };
    const Row rows[] = {
        {"identical", "V2 20 1.5 1", "V2 20 1.5 1", true, true, true},
        {"inverseMM only", "V2 20 1.5 1", "V2 20 1.5 2", false, true, true},
        {"hints only", "V2 20 1.5 1 300 300 15 25 0 5 5", "V2 20 1.5 1 300 300 15 25 0 9 9", true, true, true},
        {"mmatch only", "V2 20 1.5 1", "V2 20 2.5 1", false, true, false},
        {"nmode", "V2 20 1.5 1", "V2 21 1.5 1", false, false, false},
        {"generator mode", "V2 20 1.5 1 300 300 15 25 0 5 5", "V2 20 1.5 1 300 300 15 25 1 5 5", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const wgSolverParms a = Parms(row.a), b = Parms(row.b);
        EXPECT_EQ(FMMParmsEqual(a, b), row.equal);
        // Only whether the two sums agree is tested, not their values. For mmatch 1.5 against 2.5
        // they agree with false and differ with true.
        EXPECT_EQ(FMMParmsCheckSum(a, false) == FMMParmsCheckSum(b, false), row.sameSum);
        EXPECT_EQ(FMMParmsCheckSum(a, true) == FMMParmsCheckSum(b, true), row.sameSumWithMmatch);
    }
}

namespace {
// A locale whose decimal separator is a comma: the installed one, or one
// compiled from the system's locale sources into a private folder.
bool CommaLocale()
{
    // Success leaves the new locale in force for the whole process, so the caller has to save the
    // old one first and restore it.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return true;
    const std::string dir = std::string(ZR_BINARY_DIR) + "/test-locales";
    // The folder test skips the compilation when an earlier run has already left the locale there.
    const std::string cmd = "test -d '" + dir + "/de_DE.UTF-8' || { mkdir -p '" + dir +
                            "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1; }";
    if (std::system(cmd.c_str()) != 0) return false;
    // LOCPATH tells the C library where to look for compiled locales, so it must be set before the
    // second attempt.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}
}  // namespace

TEST(FMMParms, NumbersIgnoreTheLocale)
{
    // Copied into a string because later setlocale calls may overwrite the storage behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!CommaLocale()) GTEST_SKIP() << "no locale with a decimal comma can be had";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.25);
    // Only noted here and checked after the locale is restored. Without a decimal comma in force
    // the test would prove nothing.
    const bool comma = std::string(probe) == "1,25";
    // Up to 14 significant digits read back exactly.
    const double values[] = {1.25, 2.5, 2.4901, 1.2345678901234};
    for (double v : values) {
        SCOPED_TRACE(v);
        wgSolverParms p = Parms("");
        FMM2SolverParms(p, 40, v, 2, FMMGenOptions());
        EXPECT_EQ(std::string(p.buff.Chars()).find(','), std::string::npos) << p.buff.Chars();
        int n = 0, inv = 0;
        double mm = 0;
        FMMGenOptions o;
        EXPECT_TRUE(SolverParms2FMM(p, n, mm, inv, o));
        EXPECT_EQ(mm, v);
        EXPECT_EQ(n, 40);
        EXPECT_EQ(inv, 2);
    }
    int n = 0, inv = 0;
    double mm = 0;
    FMMGenOptions o;
    // Reading must ignore the locale as well: a conversion that expects a comma would stop at the
    // point and give 1 instead of 1.5.
    EXPECT_TRUE(SolverParms2FMM(Parms("40 1.5 "), n, mm, inv, o));
    EXPECT_EQ(mm, 1.5);
    // The checks above are EXPECTs, so a failing one still reaches this restore.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(comma) << "the locale in force did not use a comma: " << probe;
}

// Each mode keeps the settings it was found with, and its status text
// reads them from the mode alone.
TEST(FMMParms, ModesKeepTheirOwnSettings)
{
    zrerr().reset();
    auto g = MakeGuide(GuideC(), WGBC_METAL, WGBC_MAGWALL);
    rFMMEngine e(g.get());
    e.SetCalcParms(Parms("V2 4 2.5 1"), nullptr);
    e.UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    wgEval a(true), b(true);
    e.StoreInEval(a);
    // Only the engine's settings change between the two stores. Mode a must keep its 4 and 2.5
    // although the engine now holds 6 and 2.25.
    e.SetCalcParms(Parms("V2 6 2.25 2"), nullptr);
    e.StoreInEval(b);
    a.solverParms = Parms("V2 4 2.5 1");
    b.solverParms = Parms("V2 6 2.25 2");
    // Slot 1 holds nmode and slot 2 inverseMM as they were when the mode was stored.
    EXPECT_EQ(a.engineIntsB[1], 4);
    EXPECT_EQ(b.engineIntsB[1], 6);
    EXPECT_EQ(a.engineIntsB[2], 1);
    EXPECT_EQ(b.engineIntsB[2], 2);
    const std::string da = FMMParmsDescribe(a).Chars(), db = FMMParmsDescribe(b).Chars();
    // The texts are matched with their padding and line breaks, so a change of the status layout
    // breaks these checks. An inverseMM of 2 reads as YES and 1 as NO.
    EXPECT_NE(da.find("       nmode: 4\n      mmatch: 2.5\n"), std::string::npos) << da;
    EXPECT_NE(db.find("       nmode: 6\n      mmatch: 2.25\n"), std::string::npos) << db;
    EXPECT_NE(db.find("   inverseMM: YES\n"), std::string::npos) << db;
    EXPECT_NE(da.find("   inverseMM: NO\n"), std::string::npos) << da;
    // The right wall is the guide's own.
    wgBCpars mag;
    // The expected wall text comes from the boundary type's own description, so its wording is not
    // repeated here.
    mag.type = WGBC_MAGWALL;
    EXPECT_NE(da.find(std::string("       rhsBC: ") + mag.GetDescription().Chars()), std::string::npos) << da;
}
