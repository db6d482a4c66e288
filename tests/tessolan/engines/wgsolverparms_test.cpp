/*
 * Checks how solver records and search settings pick a solver, fit it to a waveguide, form
 * checksums and pass through the text block format. The tests share process-wide state (engine
 * registry, zrerr(), the syntax error flag, wgEvalType), which the fixture prepares before a test
 * and tidies up after it. Record tests set solvid and call the methods directly; block tests write
 * settings with WriteTB and hand the text to ReadSettings, which loads a TextBlock and calls
 * ReadTB. wgEvalType must be set before writing or reading, because it selects N(...) or B(...)
 * bounds and decides whether a bound read is converted.
 */
#include "tessolan/engines/wgsolverparms.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"

namespace {

class SolverParms : public ::testing::Test {
protected:
    void SetUp() override
    {
        wgRegisterStandardEngines(nullptr);
        zrerr().reset();
        ResetSyntaxErrFlag();
        // Block tests overwrite this global. Saving it here and restoring it in TearDown, which
        // GoogleTest runs even after a failed ASSERT, keeps one test's choice out of the next.
        savedEvalType = wgEvalType;
    }
    void TearDown() override
    {
        wgEvalType = savedEvalType;
        zrerr().reset();
    }
    int savedEvalType = 1;
};

TEST_F(SolverParms, ActiveRecordFollowsTheChain)
{
    wgSolverParms grand, parent, child;
    grand.solvid = 7;
    grand.lambda = 1.3;
    parent.SetParent(&grand);
    child.SetParent(&parent);
    // Records with solvid 0 pass the question on to their parent, so the search goes through child
    // and parent and stops at grand, the first one that names a solver.
    EXPECT_EQ(&child.FindActive(), &grand);
    EXPECT_DOUBLE_EQ(child.lambda.GetValue(), 1.55);  // the child's own default value
    wgSolverParms lone;
    // With no parent to ask, the search ends at the record itself, so the result is a usable
    // reference even when no solver is chosen.
    EXPECT_EQ(&lone.FindActive(), &lone);
    EXPECT_DOUBLE_EQ(lone.lambda.GetValue(), wgDefaultLambda);
}

TEST_F(SolverParms, FamilyChangeClearsTheText)
{
    struct Case {
        const char* name;
        int from, to;
        bool keeps;
    };
    // The text survives as long as bits 0..2 and bit 0x80 stay the same. 71 to 79 only adds bit 8
    // and 71 to 23 only swaps option bits, so both keep it; 71 to 65 changes the low bits from 7
    // to 1, and 7 to 135 differs in 0x80 alone, so both lose it.
    const Case cases[] = {
        {"real to complex FDM", 7 | 64, 15 | 64, true},
        {"option only", 7 | 64, 7 | 16, true},
        {"FDM to FMM", 7 | 64, 1 | 64, false},
        {"FDM to fibre FDM", 7, 7 | 0x80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wgSolverParms p;
        p.solvid = c.from;
        p.buff = "nx=100";
        p.SetSolverId(c.to);
        EXPECT_EQ(p.solvid, c.to);
        EXPECT_EQ(p.buff.Empty() != 0, !c.keeps);
    }
}

TEST_F(SolverParms, MakeCompatibleFitsTheWaveguideKind)
{
    struct Case {
        const char* name;
        int kind, subtype, id, want;
    };
    // Ids combine a family in the low bits, 8 for complex and an option in the bits from 16 up: 50
    // is 2 | 48, 71 is 7 | 64 and 53 is 5 | 48. The Gaussian row thus loses the 8 of 15, moves
    // from family 7 to 5 and gains option 48.
    const Case cases[] = {
        {"slice: SMF fibre becomes FDM VEC", 1, 0, 50, 71},
        {"slice: FMM TEM becomes FMM VEC", 1, 0, 1 | 48, 65},
        {"slice: FMM TE stays", 1, 0, 1 | 16, 17},
        {"shape: effective index keeps options", 4, 0, 6 | 16, 6 | 16},
        {"slice: FEM gets VEC", 1, 0, 11, 11 | 64},
        {"Gaussian fibre drops the complex bit", 2, 1, 15, 53},
        {"fibre: SMF without option gets TEM", 2, 0, 2, 50},
        {"fibre: GFS TE becomes plain GFS", 2, 0, 4 | 16, 4},
        {"fibre: GFS VEC stays", 2, 0, 4 | 64, 4 | 64},
        {"fibre: FDM fibre keeps options", 2, 0, 128 | 16, 128 | 16},
        {"fibre: other family, GFS unavailable", 2, 0, 7 | 64, 2 | 48},
        {"unknown kind changes nothing", 3, 0, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wgSolverParms p;
        p.solvid = c.id;
        p.buff = "text";
        p.MakeCompatibleKind(c.kind, c.subtype, false);
        EXPECT_EQ(p.solvid, c.want);
    }
    // A record that inherits a suitable solver keeps inheriting.
    wgSolverParms parent, child;
    parent.solvid = 7 | 64;
    child.SetParent(&parent);
    // The check looks at the solver in effect, here the parent's 71. It suits kind 1, so the child
    // stays at 0; it does not suit kind 2, so the child gets an id of its own, the same 50 that
    // the table expects for 7 | 64.
    child.MakeCompatibleKind(1, 0, false);
    EXPECT_EQ(child.solvid, 0);
    child.MakeCompatibleKind(2, 0, false);
    EXPECT_EQ(child.solvid, 2 | 48);
    // Symmetry codes: out of range reset, in range kept; also without a guide.
    wgSolverParms s;
    s.solvid = 7;
    s.hsymmetry = 7;
    s.vsymmetry = 3;
    s.MakeCompatibleKind(0, 0, false);
    EXPECT_EQ(s.hsymmetry, 0);
    EXPECT_EQ(s.vsymmetry, 3);
    EXPECT_EQ(s.solvid, 7);
}

TEST_F(SolverParms, SymmetryTextsAndChecksum)
{
    EXPECT_STREQ(wgSymmetryText(1, true), "ExHsymm");
    EXPECT_STREQ(wgSymmetryText(2, true), "EyHsymm");
    EXPECT_STREQ(wgSymmetryText(1, false), "EyVsymm");
    EXPECT_STREQ(wgSymmetryText(2, false), "ExVsymm");
    // Code 3 is kept as a valid symmetry by MakeCompatibleKind, yet it has no text, just like 0
    // and the out-of-range -1.
    for (int c : {0, 3, -1})
        for (bool h : {true, false}) EXPECT_STREQ(wgSymmetryText(c, h), "");

    wgSolverParms p;
    p.solvid = 0x300;  // names no solver
    const CheckSum c = wgSolverParmsCheckSum(p, true);
    // Failure shows twice: the result is a default CheckSum and zrerr() holds the message. A
    // caller comparing checksums alone would find two bad records equal.
    EXPECT_EQ(c, CheckSum());
    EXPECT_NE(int(zrerr()), 0);
    EXPECT_STREQ(zrerr().chars(), "Unexpected solver id\n");
    zrerr().reset();

    wgSolverParms a, b;
    a.solvid = b.solvid = 11;
    EXPECT_EQ(a.GetCheckSum(), b.GetCheckSum());
    EXPECT_NE(a.GetCheckSum(), CheckSum());
    b.lambda = 1.3;
    EXPECT_NE(a.GetCheckSum(), b.GetCheckSum());
    EXPECT_TRUE(a.BasicEquals(a));
    EXPECT_FALSE(a.BasicEquals(b));
    EXPECT_FALSE(a.IsValid());  // the engine-less FEM accepts nothing
}

TEST_F(SolverParms, EigenvalueRangeIsSignedSquare)
{
    wgZidodParms z;
    double up = 0, lo = 0;
    // The "no bound" values come back as they are; squaring them would give 1e100.
    z.GetEvRange(up, lo);
    EXPECT_EQ(up, 1e50);
    EXPECT_EQ(lo, -1e50);
    // The range is given as squares and stored as signed roots: 10.24 becomes 3.2, and -1 becomes
    // -sqrt(1) = -1. GetEvRange squares again and keeps the sign, so a negative eigenvalue
    // survives the trip.
    z.SetEvRange(10.24, -1);
    EXPECT_DOUBLE_EQ(z.evstart.GetValue(), 3.2);
    EXPECT_DOUBLE_EQ(z.evend.GetValue(), -1.0);
    z.GetEvRange(up, lo);
    EXPECT_NEAR(up, 10.24, 1e-12);
    EXPECT_DOUBLE_EQ(lo, -1.0);
    EXPECT_EQ(z.maxnmodes.GetValue(), 10);
    EXPECT_EQ(z.nx.GetValue(), 60);
    EXPECT_TRUE(z.autorun);

    // The builder checksum takes the resolution only for solvers with a
    // family in bits 0..2.
    wgSolverParms fem, fdmfs;
    fem.solvid = 11;
    fdmfs.solvid = 128;
    wgZidodParms z2 = z;
    // 11 has low bits 3, so nx enters its checksum; 128 has low bits 0, so the same change goes
    // unnoticed there.
    z2.nx = 80;
    EXPECT_NE(wgGetZidodCheckSum(fem, z), wgGetZidodCheckSum(fem, z2));
    EXPECT_EQ(wgGetZidodCheckSum(fdmfs, z), wgGetZidodCheckSum(fdmfs, z2));
    wgZidodParms z3 = z;
    // speed affects how the search runs and is left out of the checksum, but Differs and == still
    // see it. The two comparisons are therefore not interchangeable.
    z3.speed = 1;
    EXPECT_EQ(wgGetZidodCheckSum(fem, z), wgGetZidodCheckSum(fem, z3));
    EXPECT_TRUE(z.Differs(z3));
    EXPECT_FALSE(z == z3);
}

// Reads text as a block and the settings from it.
bool ReadSettings(const std::string& text, wgZidodSettings& s)
{
    TextBlock b;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. A failed load is recorded and reading goes on.
    EXPECT_TRUE(b.LoadBlock(text.c_str()));
    return s.ReadTB(nullptr, b);
}

TEST_F(SolverParms, BlockRoundTripKeepsBoundsAndCommentLines)
{
    for (int evaltype : {0, 1}) {
        SCOPED_TRACE(evaltype);
        wgEvalType = evaltype;
        wgZidodSettings s;
        s.svp.solvid = 4 | 64;
        s.svp.lambda = 1.31;
        s.svp.hcurv = 0.001;
        s.svp.hsymmetry = 1;
        s.svp.vsymmetry = 2;
        s.svp.buff = "opt a=1 b=2";
        // Stored as the roots 3.2 and 1.45. The writer puts these same numbers into the text for
        // both values of wgEvalType; only the letter changes, N for 1 and B for 0.
        s.mlp.SetEvRange(10.24, 2.1025);
        s.mlp.maxnmodes = 7;
        s.mlp.nx = 80;
        s.mlp.mintefrac = 5;
        s.mlp.autorun = false;
        TextBlock* b = s.WriteTB();
        ASSERT_NE(b, nullptr);
        const std::string text = b->getText();
        EXPECT_NE(text.find("begin <zidod_parms(1.3)>\n"), std::string::npos) << text;
        EXPECT_NE(text.find("RGFSVEC 1 2 opt a=1 b=2  // lambda"), std::string::npos) << text;
        EXPECT_NE(text.find(evaltype ? "N(3.2) N(1.45)  // evstart evend" : "B(3.2) B(1.45)"), std::string::npos)
            << text;

        wgZidodSettings r;
        ASSERT_TRUE(ReadSettings(text, r)) << text;
        EXPECT_EQ(r.svp.solvid, 4 | 64);
        EXPECT_DOUBLE_EQ(r.svp.lambda.GetValue(), 1.31);
        EXPECT_DOUBLE_EQ(r.svp.hcurv.GetValue(), 0.001);
        EXPECT_EQ(r.svp.hsymmetry, 1);
        EXPECT_EQ(r.svp.vsymmetry, 2);
        EXPECT_STREQ(r.svp.buff.Chars(), "opt a=1 b=2");
        EXPECT_DOUBLE_EQ(r.mlp.evstart.GetValue(), 3.2);
        EXPECT_DOUBLE_EQ(r.mlp.evend.GetValue(), 1.45);
        EXPECT_EQ(r.mlp.maxnmodes.GetValue(), 7);
        EXPECT_EQ(r.mlp.nx.GetValue(), 80);
        EXPECT_EQ(r.mlp.mintefrac.GetValue(), 5);
        // Comparing whole texts also covers fields that have no check of their own above, such as
        // ny and speed.
        EXPECT_FALSE(r.mlp.autorun);
        // Written again, the settings read give the same text.
        EXPECT_EQ(std::string(r.WriteTB()->getText()), text);
    }
    // Leading comments of the block read survive the next write.
    wgZidodSettings c;
    c.block.reset(new TextBlock);
    // The block is loaded but not read into the settings, so its values play no part: the output
    // must say FEM from solvid 11 where this text says NULL, while the note is carried over.
    c.block->LoadBlock(
        "begin <zidod_parms(1.3)>\n  // kept note\n  1 0 0 100 // x\n  N(1e+50) N(-1e+50)  // e\n"
        "  10 0 60 60  // m\n  1.55 0 NULL 0 0   // l\nend\n");
    c.svp.solvid = 11;
    const std::string out = c.WriteTB()->getText();
    EXPECT_NE(out.find("// kept note"), std::string::npos) << out;
    EXPECT_NE(out.find("FEM 0 0"), std::string::npos) << out;
}

// The eigenvalue bounds and the solver's numbers come back from the block
// bit for bit, and a second save writes the same text.  (The reader keeps
// its rules: bounds are taken only with a positive wavelength.)
TEST_F(SolverParms, BlockNumbersReadBackBitExact)
{
    // Values that a short decimal form would spoil: 0.1 + 0.2 needs 17 significant digits, 5e-324
    // is the smallest subnormal double, and -0.0 must keep its sign.
    const double table[] = {1.23456789012, 9.9999999999999e-51, 1e50, 5e-324, 0.1 + 0.2, -0.0};
    // Compares bytes because == treats 0.0 and -0.0 as equal.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int evaltype : {0, 1}) {
        wgEvalType = evaltype;
        for (double d : table) {
            SCOPED_TRACE(d);
            wgZidodSettings s;
            s.svp.solvid = 4;
            // -0.0 is the one entry that fails d > 0. It gets 1.31 instead, because the reader
            // would not take the bounds with a wavelength of zero.
            s.svp.lambda = d > 0 ? d : 1.31;
            s.svp.hcurv = -d;
            s.mlp.evstart = d;
            // Negating d keeps the lower bound from exceeding the upper one, which would make the
            // reader drop the upper. For -0.0 the two compare equal.
            s.mlp.evend = -d;
            const std::string text = s.WriteTB()->getText();
            wgZidodSettings r;
            ASSERT_TRUE(ReadSettings(text, r)) << text;
            EXPECT_TRUE(same(r.svp.lambda.GetValue(), s.svp.lambda.GetValue())) << text;
            EXPECT_TRUE(same(r.svp.hcurv.GetValue(), -d)) << text;
            EXPECT_TRUE(same(r.mlp.evstart.GetValue(), d)) << text;
            EXPECT_TRUE(same(r.mlp.evend.GetValue(), -d)) << text;
            EXPECT_EQ(std::string(r.WriteTB()->getText()), text);
        }
    }
}

TEST_F(SolverParms, BlockReadingEdgeCases)
{
    const std::string head = "begin <zidod_parms(1.3)>\n  1 0 0 100 // a\n";
    // The second number is the speed. Its -2 means that rows built with this line also exercise
    // the change of a negative speed to 0, which is why they expect speed 0.
    const std::string mid = "  10 -2 60 60  // m\n";
    struct Case {
        const char* name;
        std::string text;
        int evaltype;
        bool ok;
        int id;
        double evstart, evend, hcurv;
        int hs, speed;
        const char* buff;
        const char* message;  // expected in the syntax message, or null
    };
    // Converts between the two kinds of bound at the 1.55 wavelength used in the rows; k0 is about
    // 4.054. N(3.2) read as beta gives about 12.97, and B(9) read as an index about 2.22. The
    // -1e50 "no bound" value is not scaled in either direction.
    const double k0 = 2 * M_PI / 1.55;
    // Where a row expects failure because of its flag, the bounds and trailing text are still
    // filled in, but solvid and hsymmetry stay 0 although the line says 1 1. In the row without
    // curvature, the word after the wavelength is no number, so it is taken as the flag and the
    // rest of the line as text.
    const Case cases[] = {
        {"effective index read as beta", head + "  N(3.2) N(-1e+50)\n" + mid + "  1.55 0 FEM 0 0\nend\n", 0, true, 11,
         3.2 * k0, -1e50, 0, 0, 0, "", nullptr},
        {"beta read as effective index", head + "  B(9) N(-1e+50)\n" + mid + "  1.55 0 FEM 0 0\nend\n", 1, true, 11,
         9 / k0, -1e50, 0, 0, 0, "", nullptr},
        {"upper bound beyond 99999 is none", head + "  N(123456) N(1)\n" + mid + "  1.55 0 FEM 0 0\nend\n", 1, true, 11,
         1e50, 1, 0, 0, 0, "", nullptr},
        {"lower above upper drops the upper", head + "  N(2) N(3)\n" + mid + "  1.55 0 FEM 0 0\nend\n", 1, true, 11,
         1e50, 3, 0, 0, 0, "", nullptr},
        {"no curvature: fallback", head + "  N(3) N(1)\n" + mid + "  1.55 RGFSVEC some text\nend\n", 1, true, 0x44, 3,
         1, 0, 0, 0, "some text", nullptr},
        {"version 1.0 has no symmetries",
         "begin <zidod_parms(1.0)>\n  1 0 0 100\n  N(3) N(1)\n" + mid + "  1.55 0.002 FEM txt\nend\n", 1, true, 11, 3,
         1, 0.002, 0, 0, "txt", nullptr},
        {"version 1.4 refused", "begin <zidod_parms(1.4)>\n  1 0 0 100\nend\n", 1, false, 0, 1e50, -1e50, 0, 0, 0, "",
         "syntax error in line:\nbegin <zidod_parms(1.4)>\nblock zidod_parms version (1,4) not supported\n"},
        // A block refused for its flag is kept and saved: its old negative
        // speed is made best there too, so that no two saves differ.
        {"unknown flag still makes a negative speed best", head + "  N(3) N(1)\n" + mid + "  1.55 0 NOPE 1 1\nend\n", 1,
         false, 0, 3, 1, 0, 0, 0, "", "zidodOpt -2 read as 0 (best)\nSolver flag \"NOPE\" unrecognised\n"},
        {"overlong flag is one unknown word",
         head + "  N(3) N(1)\n" + mid + "  1.55 0 FEMFEMFEMFEMFEMFEMFEMFEM 1 1 x\nend\n", 1, false, 0, 3, 1, 0, 0, 0,
         "x", "Solver flag \"FEMFEMFEMFEMFEMFEMFEMFEM\" unrecognised\n"},
        {"old negative speed becomes best and says so",
         head + "  N(3) N(1)\n  10 -1000 60 60  // m\n  1.55 0 FEM 0 0\nend\n", 1, true, 11, 3, 1, 0, 0, 0, "",
         "zidodOpt -1000 read as 0 (best)\n"},
        {"symmetries and text", head + "  N(3) N(1)\n" + mid + "  1.55 0.01 NULL 3 2 a b c\nend\n", 1, true, 0, 3, 1,
         0.01, 3, 0, "a b c", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wgEvalType = c.evaltype;
        // Both error states are global and a refused row sets them, so they are cleared for the
        // next row.
        ResetSyntaxErrFlag();
        zrerr().reset();
        wgZidodSettings s;
        // The reader's messages go to standard output, so the capture has to enclose the read and
        // end before the checks.
        testing::internal::CaptureStdout();
        const bool ok = ReadSettings(c.text, s);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok);
        if (c.message) {
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
            // Picks out the refused version by the word "refused" in the row's name, as that
            // block's fields are not compared. Renaming a row can therefore switch its field
            // checks on or off.
            if (!c.ok && std::string(c.name).find("refused") != std::string::npos) continue;
        }
        EXPECT_EQ(s.svp.solvid, c.id);
        // The tolerance is relative because the expected bounds run from 1 to 1e50, where an
        // absolute 1e-12 would demand exact equality.
        EXPECT_NEAR(s.mlp.evstart.GetValue(), c.evstart, 1e-12 * std::fabs(c.evstart));
        EXPECT_NEAR(s.mlp.evend.GetValue(), c.evend, 1e-12 * std::fabs(c.evend));
        EXPECT_DOUBLE_EQ(s.svp.hcurv.GetValue(), c.hcurv);
        EXPECT_EQ(s.svp.hsymmetry, c.hs);
        EXPECT_EQ(s.mlp.speed.GetValue(), c.speed);
        EXPECT_STREQ(s.svp.buff.Chars(), c.buff);
    }
}

TEST_F(SolverParms, BlockNumbersIgnoreTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = old ? old : "C";
    // The second locale is tried only if the first is not available. A failed setlocale changes
    // nothing, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    wgZidodSettings s;
    s.svp.solvid = 11;
    s.svp.lambda = 1.31;
    // The root of 10.5625 is exactly 3.25, so a decimal comma would show up as N(3,25).
    s.mlp.SetEvRange(10.5625, 1);
    const std::string text = s.WriteTB()->getText();
    wgZidodSettings r;
    const bool ok = ReadSettings(text, r);
    // Restored before the checks, so that neither their output nor later tests run under the comma
    // locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(ok) << text;
    EXPECT_NE(text.find("N(3.25)"), std::string::npos) << text;
    EXPECT_DOUBLE_EQ(r.svp.lambda.GetValue(), 1.31);
    EXPECT_DOUBLE_EQ(r.mlp.evstart.GetValue(), 3.25);
}

}  // namespace

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"

namespace {

TEST_F(SolverParms, MakeCompatibleReadsTheWaveguide)
{
    FWGuide fibre;
    RWGuide rib;
    struct Case {
        const char* name;
        WGuide* guide;
        int subtype, id, want;
    };
    // The guide's own type and subtype must lead to the same ids as the explicit kinds above: 15
    // to 53 for a Gaussian fibre, 2 to 50 for a step-index one, 50 to 71 for the rib. Without a
    // guide, 50 stays as it is.
    const Case cases[] = {
        {"Gaussian fibre", &fibre, FWGuide::GAUSS, 15, 53},
        {"step-index fibre", &fibre, FWGuide::STEP, 2, 50},
        {"rib", &rib, 0, 50, 71},
        {"no waveguide", nullptr, 0, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for the rib and null rows as well, where the fibre is not the guide passed and the
        // value has no effect.
        fibre.subtype = c.subtype;
        wgSolverParms p;
        p.solvid = c.id;
        p.MakeCompatible(c.guide, false);
        EXPECT_EQ(p.solvid, c.want);
    }
}

}  // namespace
