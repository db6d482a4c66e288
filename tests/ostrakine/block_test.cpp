// The settings block "SVOptimiser": the exact text of fixture T, texts that
// read back as themselves, and what the reader makes of old and damaged
// blocks.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "ostrakine_fixture.h"

namespace {

using ostest::kFixtureTBlock;
using ostest::Optimiser;

// Runs f and returns what it printed (warnings included).
template <class F>
std::string Printed(F f)
{
    // GoogleTest allows one stdout capture at a time, so f must not start a capture of its own.
    // Expectations on the result belong after the return, because failure text printed inside f
    // would be swallowed into the string.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST_F(Optimiser, FixtureTWritesItsBlockExactly)
{
    MakeFixtureT();
    // The comparison is of the whole text, so a change of key order, indentation or number format
    // fails here even when the block would still read back.
    EXPECT_EQ(Block(opt), kFixtureTBlock);
    // What "writeblock" gives a script is the same text.
    EXPECT_EQ(Run("opt.writeblock()"), kFixtureTBlock);
}

TEST_F(Optimiser, BlocksReadBackAsThemselves)
{
    // The fixture is made once and the rows below add to it in turn. A setting of an earlier row
    // is still in force in the later ones, and the checks after the loop count on that.
    MakeFixtureT();
    struct Row {
        const char* name;
        std::vector<const char*> commands;
        // Shows that the commands took effect. Without it a command that changed nothing would
        // still pass the round trip.
        const char* mustContain;
    };
    // The raw strings use the delimiter ~ because a command such as "updateviews()" holds a
    // closing bracket followed by a quote, which would end a plain raw string early.
    const std::vector<Row> rows = {
        {"fixture T", {}, "OBJECTIVE : (x-1)**2+(y-2)**2"},
        {"a command holding a quoted text and a comment marker",
         {R"~(opt.params.getuserobjfunc("f").addinstruction("evlist.svp.buff=\"V2 30 0 1\" // x","a"))~",
          R"~(opt.params.getuserobjfunc("f").addinstruction("updateviews()"))~"},
         "CALC_COMMAND : \"evlist.svp.buff=\"V2 30 0 1\" // x\" a\n"},
        {"a small box size", {"opt.params.minboxsize=4e-7"}, "BOXSIZE : 4e-07\n"},
        {"all settings changed",
         {"opt.params.optmethod=3", "opt.params.maximise=1", "opt.params.precision=1.5e-6", "opt.params.maxfnevals=250",
          "opt.params.analyticderivs=1", "opt.params.indepvarlist[1].minval=0.1",
          "opt.params.setobjfunc(\"Mode Power(1,-2->-3)\")", "opt.params.createuserobjfunc(\"g(a,b)\")",
          R"~(opt.params.getuserobjfunc("g").setobjfunc("abs(v) * 2"))~"},
         "OBJFUNCTYPE : Mode Power(1,-2->-3)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* c : row.commands) {
            Run(c);
            ASSERT_EQ(int(zrerr()), 0) << c << ": " << zrerr().chars();
        }
        const std::string first = Block(opt);
        EXPECT_NE(first.find(row.mustContain), std::string::npos) << first;
        OptimiserNode back;
        // The header line of a block carries the node's name, so back is named like opt before the
        // two texts are compared.
        back.setName("opt");
        ASSERT_TRUE(ReadInto(back, first)) << first;
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(Block(&back), first);
    }
    // The values themselves came back, not only their text.
    OptimiserNode back;
    // One read of the final settings covers what all rows set: minboxsize from the third row, the
    // instructions from the second and the rest from the fourth.
    ASSERT_TRUE(ReadInto(back, Block(opt)));
    const OptimiserParms& p = back.getParms();
    // Exact equality is meant here and in the next two checks: the written digits must lead back
    // to the same double, not to a near one.
    EXPECT_EQ(p.minboxsize, 4e-7);
    EXPECT_EQ(p.precision, 1.5e-6);
    EXPECT_EQ(p.indepvarlist[1].minval, 0.1);
    // These lists count from 1: with a size of 2 the entries are [1], the fixture's own objective
    // f, and [2], the g that the last row created.
    ASSERT_EQ(p.userobjfunclist.size(), 2);
    ASSERT_EQ(p.userobjfunclist[1].instructionlist.size(), 2);
    // The inner quotes are written without escapes, so the line holds four quotes. The command
    // must run to the last of them, with "// x" kept as part of it, and only the a behind that
    // quote is the output variable.
    EXPECT_STREQ(p.userobjfunclist[1].instructionlist[1].command.Chars(), "evlist.svp.buff=\"V2 30 0 1\" // x");
    EXPECT_STREQ(p.userobjfunclist[1].instructionlist[1].outvar.Chars(), "a");
    // The second instruction was added with one argument, so its output variable stays empty
    // through the round trip.
    EXPECT_STREQ(p.userobjfunclist[1].instructionlist[2].outvar.Chars(), "");
    EXPECT_STREQ(p.userobjfunclist[2].objexpr.getExpression().Chars(), "abs(v) * 2");
    ASSERT_EQ(p.userobjfunclist[2].argnames.size(), 2);
    EXPECT_STREQ(p.userobjfunclist[2].argnames[2].Chars(), "b");
}

// The evaluation count of a block is read whole and within what a command
// may set: a count that does not fit is refused on open with a message
// naming it, never wrapped (10^12 once came back as -727379968).
TEST_F(Optimiser, EvaluationCountsOutsideTheirRangeAreRefusedOnOpen)
{
    MakeFixtureT();
    const std::string block = Block(opt);
    const size_t at = block.find("MAXFUNCEVALS : ");
    ASSERT_NE(at, std::string::npos) << block;
    // The key with its separator "MAXFUNCEVALS : " is 15 characters long, so from is the first
    // digit of the count and to is the end of its line.
    const size_t from = at + 15, to = block.find('\n', from);
    const struct {
        const char* count;
        bool ok;
    } rows[] = {{"1000000000000", false}, {"2147483648", false}, {"-1", false}, {"10000001", false},
                {"10000000", true},       {"0", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        std::string t = block;
        t.replace(from, to - from, r.count);
        OptimiserNode back;
        back.setName("opt");
        zrerr().reset();
        testing::internal::CaptureStdout();
        const bool ok = ReadInto(back, t);
        // The capture ends before the first expectation, so that a failure message reaches the
        // test log and not the captured text.
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, r.ok) << said;
        if (r.ok) {
            // atoi is enough here, since the counts that are taken fit an int.
            EXPECT_EQ(back.getParms().maxfnevals, std::atoi(r.count));
            EXPECT_EQ(Block(&back), t) << "what is taken writes back the same";
        } else {
            EXPECT_NE(said.find(std::string("MAXFUNCEVALS = ") + r.count + " is outside its allowed range: 0 to 10000000"),
                      std::string::npos)
                << said;
        }
        // A refused count must not colour the next row, so the error state and the syntax flag are
        // both cleared.
        zrerr().reset();
        ResetSyntaxErrFlag();
    }
}

// Every double of the block reads back bit for bit, whatever its digits.
TEST_F(Optimiser, EveryDoubleOfTheBlockReadsBackBitExact)
{
    MakeFixtureT();
    struct Row {
        const char* command;
        // A plain function pointer suffices, as the lambdas below capture nothing.
        double (*get)(const OptimiserParms&);
    };
    // The values need 15 to 17 significant digits. With 15 digits -0.30000000000000004 would be
    // written as -0.3, which is a different double.
    const Row rows[] = {
        {"opt.params.precision=1.2345678901234567e-6", [](const OptimiserParms& p) { return p.precision; }},
        {"opt.params.minboxsize=0.000123456789012345", [](const OptimiserParms& p) { return p.minboxsize; }},
        {"opt.params.indepvarlist[1].minval=-0.30000000000000004",
         [](const OptimiserParms& p) { return p.indepvarlist[1].minval; }},
        {"opt.params.indepvarlist[1].maxval=1.2345678901234568",
         [](const OptimiserParms& p) { return p.indepvarlist[1].maxval; }},
        {"opt.params.indepvarlist[1].initval=0.12345678901234568",
         [](const OptimiserParms& p) { return p.indepvarlist[1].initval; }},
    };
    for (const Row& row : rows) {
        Run(row.command);
        ASSERT_EQ(int(zrerr()), 0) << row.command << ": " << zrerr().chars();
    }
    OptimiserNode back;
    ASSERT_TRUE(ReadInto(back, Block(opt)));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // The value is compared with the one opt holds, not with the literal of the command, so
        // only the writing and reading of the block is tested.
        EXPECT_EQ(row.get(back.getParms()), row.get(opt->getParms())) << Block(opt);
    }
}

TEST_F(Optimiser, NumbersAreWrittenAndReadInTheCLocale)
{
    MakeFixtureT();
    Run("opt.params.precision=0.25");
    // The second locale is tried only when the first is not installed. A failed setlocale changes
    // nothing, so a skipped test leaves the locale as it was.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const std::string text = Block(opt);
    OptimiserNode back;
    // The result is kept and checked later: an ASSERT here would return with the decimal comma
    // still set for the tests that follow.
    const bool read = ReadInto(back, text);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_NE(text.find("PRECISION : 0.25\n"), std::string::npos) << text;
    EXPECT_TRUE(read);
    EXPECT_EQ(back.getParms().precision, 0.25);
}

// What the reader makes of blocks of other versions and of damaged lines:
// each row is one block body (after the header) and what must follow.
TEST_F(Optimiser, OldAndDamagedBlocks)
{
    struct Row {
        const char* name;
        const char* version;
        std::vector<std::string> body;
        bool ok;
        std::string objfunc;            // the objective call text afterwards
        std::vector<std::string> warn;  // printed lines (without their line ends), each must occur
        int vars;
        int method;
        std::string source;
    };
    // Versions 1.0 and 1.1 have their short objective names turned into the present ones, while
    // 1.2 keeps the text as it stands, so "totpower" stays "totpower". A bad line costs only
    // itself: after "x 0 1" the variable y and OPTMETHOD 2 are still read, although the result is
    // false. Method 9 is no error but leaves the method at 0.
    const std::vector<Row> rows = {
        {"1.0 total power", "1.0", {"OBJFUNCTYPE : totpower"}, true, "Total Power", {}, 0, 0, ""},
        {"1.0 forward power", "1.0", {"OBJFUNCTYPE : fwdpower"}, true, "Tot. Forward Power", {}, 0, 0, ""},
        {"1.1 backward power", "1.1", {"OBJFUNCTYPE : bwdpower"}, true, "Tot. Backward Power", {}, 0, 0, ""},
        {"1.0 mode power keeps its arguments",
         "1.0",
         {"OBJFUNCTYPE : modepower(1,2)"},
         true,
         "Mode Power(1,2)",
         {},
         0,
         0,
         ""},
        {"1.0 user objective", "1.0", {"OBJFUNCTYPE : user \"myfn(3)\""}, true, "myfn(3)", {}, 0, 0, ""},
        {"1.2 kept as written", "1.2", {"OBJFUNCTYPE : totpower"}, true, "totpower", {}, 0, 0, ""},
        {"a method number out of range", "1.2", {"OPTMETHOD : 9"}, true, "", {}, 0, 0, ""},
        {"a method number", "1.2", {"OPTMETHOD : 3"}, true, "", {}, 0, 3, ""},
        {"a variable with three items",
         "1.2",
         {"INDEPENDENTVAR : x 0 1", "INDEPENDENTVAR : y 0 1 0.5", "OPTMETHOD : 2"},
         false,
         "",
         {"parse error in line \"x 0 1\""},
         1,
         2,
         ""},
        {"a variable with brackets",
         "1.2",
         {"INDEPENDENTVAR : a(1) 0 1 0.5"},
         false,
         "",
         {"parse error in line \"a(1) 0 1 0.5\"", "variable cannot contain square or round brackets!"},
         0,
         0,
         ""},
        {"a source name without quotes keeps the old one", "1.2", {"PRJITEMNAME : src"}, true, "", {}, 0, 0, "old"},
        {"a source name with a comment", "1.2", {"PRJITEMNAME : \"src\" // the notes"}, true, "", {}, 0, 0, "src"},
        {"a bad number", "1.2", {"PRECISION : abc"}, false, "", {"parse error in line \"abc\""}, 0, 0, ""},
        {"two bad lines, two warnings",
         "1.2",
         {"PRECISION : abc", "MAXIMISE : q", "INDEPENDENTVAR : b[2] 0 1 0.5"},
         false,
         "",
         {"parse error in line \"abc\"", "parse error in line \"q\"", "parse error in line \"b[2] 0 1 0.5\"",
          "variable cannot contain square or round brackets!"},
         0,
         0,
         ""},
        {"an objective block of another version is skipped",
         "1.2",
         {"begin <SVOptimiserObjFuncData(1.1)> \"g\"", "OBJECTIVE : 1", "end", "MAXIMISE : 1"},
         false,
         "",
         {"Expected version (1.0) in block beginning"},
         0,
         0,
         ""},
        {"unknown keys are ignored", "1.2", {"COLOUR : red", "OPTMETHOD : 1"}, true, "", {}, 0, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = std::string("begin <SVOptimiser(") + row.version + ")> \"opt\"\n";
        for (const std::string& l : row.body) text += "  " + l + "\n";
        text += "end\n";
        OptimiserNode n;
        // Set beforehand, so that a row can tell a source name that was kept from one that was
        // read.
        n.getParms().sourcenode = "old";
        bool ok = false;
        const std::string out = Printed([&] { ok = ReadInto(n, text); });
        EXPECT_EQ(ok, row.ok) << out;
        // Damaged lines are reported by the printed warnings and the false result alone; the error
        // state stays clear even then.
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        zrerr().reset();
        const OptimiserParms& p = n.getParms();
        EXPECT_EQ(std::string(p.ObjFuncText().Chars()), row.objfunc);
        // Each warning is a line of its own: it starts a line, and every
        // line printed is ended.
        for (const std::string& w : row.warn) {
            const size_t at = out.find(w);
            EXPECT_NE(at, std::string::npos) << out;
            // A warning that is absent was already reported by the check before, so npos passes
            // here and also keeps out[at - 1] from being evaluated.
            EXPECT_TRUE(at == 0 || at == std::string::npos || out[at - 1] == '\n') << w << " within a line:\n" << out;
        }
        if (row.warn.empty()) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(out.empty() ? '\n' : out.back(), '\n') << out;
        }
        EXPECT_EQ(p.indepvarlist.size(), row.vars);
        EXPECT_EQ(p.optmethod, row.method);
        if (!row.source.empty()) {
            EXPECT_EQ(std::string(p.sourcenode.Chars()), row.source);
        }
        // No row may leave a user objective behind, not even the one whose nested objective block
        // has the wrong version.
        EXPECT_EQ(p.userobjfunclist.size(), 0);
    }
}

// Nested blocks that are not objective blocks become child nodes; the
// variable list is emptied first.
TEST_F(Optimiser, OtherNestedBlocksBecomeChildNodes)
{
    // The fixture brings variables and an objective f of its own, so the counts below show that
    // reading replaces both lists and does not add to them.
    MakeFixtureT();
    const std::string text =
        "begin <SVOptimiser(1.2)> \"opt\"\n"
        "  PRJITEMNAME : \"src\"\n"
        "  begin <notesTB(1.0)> \"memo\"\n"
        "  >a note\n"
        "  end\n"
        "  begin <SVOptimiserObjFuncData(1.0)> \"f\"\n"
        "    OBJECTIVE : x\n"
        "  end\n"
        "end\n";
    TextBlock b;
    ASSERT_TRUE(opt->CanContainItem(zrNotesNode::getTextBlockSignature()));
    ASSERT_TRUE(b.LoadBlock(text.c_str()));
    ASSERT_TRUE(opt->ReadTB(b)) << zrerr().chars();
    ASSERT_EQ(opt->getNodes().size(), 1);
    EXPECT_STREQ(opt->getNodes()[1]->getName().Chars(), "memo");
    // The child must be a real notes node, not just some node that carries the right name.
    EXPECT_NE(dynamic_cast<zrNotesNode*>(opt->getNodes()[1]), nullptr);
    // The text has no INDEPENDENTVAR line, so nothing refills the list once it is emptied.
    EXPECT_EQ(opt->getParms().indepvarlist.size(), 0);
    ASSERT_EQ(opt->getParms().userobjfunclist.size(), 1);
    // The child is written after the objective blocks and reads back.
    const std::string again = Block(opt);
    EXPECT_LT(again.find("SVOptimiserObjFuncData"), again.find("notesTB"));
    OptimiserNode back;
    back.setName("opt");
    EXPECT_TRUE(ReadInto(back, again));
    EXPECT_EQ(back.getNodes().size(), 1);
    EXPECT_EQ(Block(&back), again);
}

}  // namespace
