// Command arguments and the text splitters: quotes, nested brackets, paths,
// assignments, quoting round trips and typed reads.
#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrparameter.h"

namespace {

std::string Str(const ZRString& s) { return s.Chars(); }

// Splits a text and copies the pieces out, because the argument list dies with this function. The
// list counts from 1.
std::vector<std::string> Args(const char* text)
{
    // With round brackets this line would declare a function instead of a variable.
    ZRCommandArgList l{ZRString(text)};
    std::vector<std::string> v;
    for (int k = 1; k <= l.nargs(); ++k) v.push_back(static_cast<const char*>(l[k]));
    return v;
}

// The error state is shared and collects messages, so it is emptied on both sides of each test: a
// leftover would spoil the exact comparisons here or in the next test.
class CommandText : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(CommandText, ArgumentSplittingHonoursQuotesOnly)
{
    using V = std::vector<std::string>;
    // An empty text has no argument, but a single blank has one empty argument and a lone comma
    // has two. Backslashes count in pairs: in "a\\",2 the pair stands for one backslash and the
    // quote closes, while in "x\",y" the quote is escaped and the comma stays inside.
    const struct {
        const char* text;
        V args;
    } cases[] = {
        {"1, \"a,b\" , 3", {"1", "a,b", "3"}},
        {"1,(2,3)", {"1", "(2", "3)"}},  // parentheses do not protect a comma
        {"", {}},
        {" ", {""}},
        {",", {"", ""}},
        {"\"a\\\\\",2", {"a\\", "2"}},  // a quoted text ending in a backslash closes
        {"\"x\\\",y\"", {"x\",y"}},
        {"\t a b \r\n", {"a b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Args(c.text), c.args);
    }
}

TEST_F(CommandText, ArgumentConversionsAndMissingArguments)
{
    ZRCommandArgList l{ZRString("2.5, 7, x, 0")};
    EXPECT_EQ(double(l[1]), 2.5);
    EXPECT_EQ(float(l[1]), 2.5f);
    EXPECT_EQ(int(l[2]), 7);
    EXPECT_TRUE(bool(l[2]));
    EXPECT_FALSE(bool(l[4]));
    EXPECT_FALSE(zrerr());
    // An argument that is not a number reads as 0. The message, with position and text, is the
    // only sign that this 0 was not given.
    EXPECT_EQ(int(l[3]), 0);
    EXPECT_EQ(std::string(zrerr().chars()), "parse error: argument 3 = x is not a number\n");
    zrerr().reset();

    // There are 4 arguments, so 5 and 6 are past the end. Both read as the text 0, and the second
    // miss adds no second message while the first still stands.
    EXPECT_EQ(std::string(static_cast<const char*>(l[5])), "0");
    EXPECT_EQ(std::string(zrerr().chars()), "insufficient arguments\n");
    EXPECT_EQ(std::string(static_cast<const char*>(l[6])), "0");
    EXPECT_EQ(std::string(zrerr().chars()), "insufficient arguments\n");  // not twice
    zrerr().reset();
    // Counting starts at 1, so position 0 is an error too.
    EXPECT_EQ(std::string(static_cast<const char*>(l[0])), "0");
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

TEST_F(CommandText, ParseFuncFindsTheOuterCall)
{
    using V = std::vector<std::string>;
    // The outer call is the one whose bracket closes the text: g(1).h(2) splits into the path
    // g(1).h and the argument 2. Brackets inside quotes do not count. Unlike ZRCommandArgList, the
    // list form keeps (2,3) in one piece and leaves the quotes on.
    const struct {
        const char* text;
        const char* path;
        const char* args;
        V list;
    } cases[] = {
        {"f(1,(2,3))", "f", "1,(2,3)", {"1", "(2,3)"}},
        {" a.b ( x , y ) ", "a.b", "x , y", {"x", "y"}},
        {"f()", "f", "", {}},
        {"f( )", "f", "", {""}},
        {"f(a,)", "f", "a,", {"a", ""}},
        {"f(\")\",\"(\")", "f", "\")\",\"(\"", {"\")\"", "\"(\""}},
        {"a.b", "a.b", "", {}},
        {"g(1).h(2)", "g(1).h", "2", {"2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ZRString path, args;
        ParseFunc(path, args, ZRString(c.text));
        EXPECT_EQ(Str(path), c.path);
        EXPECT_EQ(Str(args), c.args);
        List<ZRString> l;
        // The list has to be replaced, not added to, so this entry must be gone afterwards.
        l.append("stale");
        ParseFunc(path, l, ZRString(c.text));
        V got;
        for (int k = 1; k <= l.size(); ++k) got.push_back(Str(l[k]));
        EXPECT_EQ(got, c.list);
        EXPECT_FALSE(zrerr());
    }
    // On a failure the path is emptied, so the old text cannot pass for a result.
    ZRString path("old"), args;
    ParseFunc(path, args, ZRString("f)"));
    EXPECT_EQ(std::string(zrerr().chars()), "parse error: missing '(' ?\n");
    EXPECT_EQ(Str(path), "");
}

TEST_F(CommandText, PathComponents)
{
    // One call takes the first component off a path and leaves the remainder in rest. In
    // f(g(1),")")[3].x.y the name is f, there is one index, 3, and rest is x.y. Indices that are
    // not given read as 1, and x[] counts as one index of value 1. A third index is an error that
    // keeps the first two.
    const struct {
        const char* text;
        const char* name;
        const char* args;
        int count, i, j;
        const char* rest;
        const char* error;
    } cases[] = {
        {"subnodes[2].name", "subnodes", "", 1, 2, 1, "name", ""},
        {"m[1][2]", "m", "", 2, 1, 2, "", ""},
        {"f(a.b).c", "f", "a.b", 0, 1, 1, "c", ""},
        {"f(g(1),\")\")[3].x.y", "f", "g(1),\")\"", 1, 3, 1, "x.y", ""},
        {"x[]", "x", "", 1, 1, 1, "", ""},
        {"x[ 4 ]", "x", "", 1, 4, 1, "", ""},
        {"plain", "plain", "", 0, 1, 1, "", ""},
        {"m[1][2][3]", "m", "", 2, 1, 2, "", "parse error: too many indices!\n"},
        {"x[a]", "x", "", 0, 1, 1, "", "parse error: index not a number?\n"},
        {"x[1", "x", "", 0, 1, 1, "", "parse error: ']' missing?\n"},
        {"f(1", "f", "", 0, 1, 1, "", "parse error: ')' missing?\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ZRString name, args, rest;
        // No row expects -1, so an output left unwritten would show.
        int count = -1, i = -1, j = -1;
        ParsePathComponent(ZRString(c.text), name, args, count, i, j, rest);
        EXPECT_EQ(Str(name), c.name);
        EXPECT_EQ(Str(args), c.args);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(j, c.j);
        EXPECT_EQ(Str(rest), c.rest);
        EXPECT_EQ(std::string(zrerr().chars()), c.error);
        zrerr().reset();
    }
}

TEST_F(CommandText, AssignmentSplitsAtTheFirstEqualsOutsideQuotes)
{
    // The left side is trimmed; the right side keeps its blanks and quotes for whoever reads the
    // value. "=5" still returns true because an equals sign was found, so a caller must look at
    // the error state as well as the result.
    const struct {
        const char* text;
        bool found;
        const char* left;
        const char* right;
        const char* error;
    } cases[] = {
        {"a.b=\"x=y\"", true, "a.b", "\"x=y\"", ""},
        {"a.f(\"=\") = 5", true, "a.f(\"=\")", " 5", ""},
        {" a.b = 5", true, "a.b", " 5", ""},
        {"\"a=b\"", true, "\"a", "b\"", ""},  // a quote at 0 does not count
        {"x.s=\"a\\\"=b\"", true, "x.s", "\"a\\\"=b\"", ""},
        {"abc", false, "", "", ""},
        {"=5", true, "", "", "parse error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ZRString left, right;
        EXPECT_EQ(ParseAssignment(left, right, ZRString(c.text)), c.found);
        EXPECT_EQ(Str(left), c.left);
        EXPECT_EQ(Str(right), c.right);
        EXPECT_EQ(std::string(zrerr().chars()), c.error);
        zrerr().reset();
    }
}

TEST_F(CommandText, QuotingRoundTripsEveryByte)
{
    EXPECT_EQ(Str(InsertCtlChars(ZRString("a\"b\n"))), "\"a\\\"b\\n\"");
    EXPECT_EQ(Str(InsertCtlChars(ZRString("\\\t\r"))), "\"\\\\\\t\\r\"");
    std::string all;
    // Byte 0 is left out because it ends a C string.
    for (int c = 1; c <= 255; ++c) {
        const std::string one(1, static_cast<char>(c));
        SCOPED_TRACE(c);
        EXPECT_EQ(Str(UnquoteText(InsertCtlChars(ZRString(one.c_str())))), one);
        all += one;
    }
    // A text ending in a backslash is the hard case: left unescaped, the backslash would take the
    // closing quote with it.
    const std::string tricky[] = {all, "", "\\", "\\\\\"", "\"", "a,b", "end\\"};
    for (const std::string& t : tricky) {
        const ZRString q = InsertCtlChars(ZRString(t.c_str()));
        EXPECT_EQ(Str(UnquoteText(q)), t);
        // and as arguments among others
        const std::string list = Str(q) + " , " + Str(q) + ",x";
        // Two quoted copies and a plain x must come back as exactly three arguments, although some
        // of the texts hold commas and quotes of their own.
        EXPECT_EQ(Args(list.c_str()), (std::vector<std::string>{t, t, "x"}));
    }
}

TEST_F(CommandText, CheckRangeAndTypedReads)
{
    // The bounds come first and both belong to the range; the last argument is the index tested.
    EXPECT_TRUE(CheckRange(1, 3, 3));
    EXPECT_FALSE(zrerr());
    EXPECT_FALSE(CheckRange(1, 3, 0));
    EXPECT_EQ(std::string(zrerr().chars()), "index 0 out of bounds\n");
    zrerr().reset();

    double d = 2.5;
    float f = 9;
    // Reads convert only where nothing can be lost. A refused read reports a code error and leaves
    // the target as it was, here 9.
    EXPECT_FALSE(SafeCast(f, &d, ZRCMD_DOUBLE));  // a double does not narrow
    EXPECT_EQ(f, 9);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    zrerr().reset();
    std::complex<double> z;
    EXPECT_TRUE(SafeCast(z, &d, ZRCMD_DOUBLE));
    EXPECT_EQ(z, std::complex<double>(2.5, 0));

    char c = static_cast<char>(-5);
    short s = 0;
    EXPECT_TRUE(SafeCast(s, &c, ZRCMD_CHAR));
    EXPECT_EQ(s, -5);
    bool b = true;
    int i = 0;
    EXPECT_TRUE(SafeCast(i, &b, ZRCMD_BOOL));
    EXPECT_EQ(i, 1);
    // An int can hold more than a bool, so only the way from bool to int is open.
    EXPECT_FALSE(SafeCast(b, &i, ZRCMD_INT));
    zrerr().reset();

    zrParameter<int> pi(4);
    zrParameter<std::complex<double>> pc(std::complex<double>(1, 2));
    EXPECT_TRUE(SafeCast(i, &pi, ZRCMD_PARAM_INT));
    EXPECT_EQ(i, 4);
    // A parameter is read through its value and then widened like a plain number, int 4 to double
    // 4. A complex parameter does not fit a double.
    EXPECT_TRUE(SafeCast(d, &pi, ZRCMD_PARAM_INT));
    EXPECT_EQ(d, 4);
    EXPECT_TRUE(SafeCast(z, &pc, ZRCMD_PARAM_COMPLEX));
    EXPECT_EQ(z, std::complex<double>(1, 2));
    EXPECT_FALSE(SafeCast(d, &pc, ZRCMD_PARAM_COMPLEX));
    zrerr().reset();

    char buf[] = "buffer";
    ZRString t;
    EXPECT_TRUE(SafeCast(t, buf, ZRCMD_CHARBUF));
    EXPECT_EQ(Str(t), "buffer");
    // A number is not turned into text here; t keeps what it had.
    EXPECT_FALSE(SafeCast(t, &i, ZRCMD_INT));
    EXPECT_EQ(Str(t), "buffer");
}


// A command that declares its arguments: a position among its object's
// items, a value that must exceed the one before it, and an optional,
// repeated number.
struct Declared : public ZRCommandFNClass {
    explicit Declared(std::vector<ZRArgRule> rules) : ZRCommandFNClass(std::move(rules)) {}
    ZRCommandElt Invoke(ZRCommandArgList&) override
    {
        // Counts real runs, so the test can prove that checking alone never invokes the command.
        ++runs;
        return ZRCommandElt();
    }
    int runs = 0;
};
// Receives the object as void*, so the pointer given to the check must be an int*. It reads the
// count at the time of the call, which is why changing items later changes the allowed positions.
double Items(void* object) { return *static_cast<int*>(object); }

TEST_F(CommandText, DeclaredArgumentsAreCheckedBeforeTheCommandRuns)
{
    int items = 3;
    // Above(2) names the second argument, lo, counting from 1, and is strict: 5 after 5 is
    // refused. The last rule covers the fourth argument and any that follow, or none.
    Declared cmd({zrarg::Position(Items, "item"), zrarg::Number(0, 10), zrarg::Number(0, 10).Above(2),
                  zrarg::Number().Optional().Repeats()});
    // The messages take the argument names from this bracketed list.
    const char* desc = "(pos, lo, hi, extra, ...): a command";
    const std::string longText(300, '7');
    const struct {
        std::string args;
        std::string refusal;  // "" when taken
    } cases[] = {
        {"1, 0, 10", ""},
        {"3, 2.5, 2.75, 1, -1e300", ""},
        {"", "cut takes at least 3 arguments (pos, lo, hi, extra, ...); 0 given\n"},
        {"1, 0", "cut takes at least 3 arguments (pos, lo, hi, extra, ...); 2 given\n"},
        {"0, 0, 1", "cut: pos = 0 is outside its allowed range: 1 to 3\n"},
        {"4, 0, 1", "cut: pos = 4 is outside its allowed range: 1 to 3\n"},
        {"1.5, 0, 1", "cut: pos = 1.5 is not a whole number\n"},
        {"1, 5, 5", "cut: hi = 5 is not greater than lo = 5\n"},
        {"1, 5, 4", "cut: hi = 4 is not greater than lo = 5\n"},
        {"1, 0, 11", "cut: hi = 11 is outside its allowed range: 0 to 10\n"},
        {"1, 0/0, 1", "cut: lo = 0/0 cannot be evaluated"},
        {"1, 1e999, 1", "cut: lo = 1e999 is not a finite number"},
        {"1, nosuchvar, 1", "cut: lo = nosuchvar "},
        {"1, 0, 1, abc", "cut: extra = abc "},
        {"1, 0, 1, 2, 1e999", "cut: cut argument 5 = 1e999 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        zrerr().reset();
        const bool taken = zrCheckCommandCall("cut", desc, &cmd, &items, ZRCommandArgList(ZRString(c.args.c_str())));
        const std::string err = zrerr() ? zrerr().chars() : "";
        EXPECT_EQ(taken, c.refusal.empty()) << err;
        // Only the beginning is compared, so a row may leave out the tail of its message. For a
        // taken row this compares nothing and the check above decides.
        EXPECT_EQ(err.substr(0, c.refusal.size()), c.refusal);
    }
    // A fifth argument beyond the four names is named by its place.
    zrerr().reset();
    // Here x is the sixth argument while the list names four, so the message has to give the place
    // instead.
    EXPECT_FALSE(zrCheckCommandCall("cut", desc, &cmd, &items, ZRCommandArgList(ZRString("1,0,1,2,3,x"))));
    EXPECT_EQ(std::string(zrerr().chars()).rfind("cut: cut argument 6 = x ", 0), 0u) << zrerr().chars();
    // An object with no items: any position names none; a long text is cut.
    items = 0;
    zrerr().reset();
    // Quotes the first 120 of the 300 characters and gives the full length.
    EXPECT_FALSE(zrCheckCommandCall("cut", desc, &cmd, &items,
                                    ZRCommandArgList(ZRString((longText + ",0,1").c_str()))));
    EXPECT_EQ(std::string(zrerr().chars()),
              "cut: pos = " + longText.substr(0, 120) + "... (300 characters in all) names no item: there is none\n");
    zrerr().reset();
    EXPECT_EQ(cmd.runs, 0);
    // Without a declaration the description bounds the count alone, and a
    // description without a list takes no argument.
    EXPECT_TRUE(zrCheckArgCount("f", "(a, b): f", 1));
    EXPECT_FALSE(zrCheckArgCount("f", "(a, b): f", 3));
    EXPECT_EQ(std::string(zrerr().chars()), "f takes at most 2 arguments (a, b); 3 given\n");
    zrerr().reset();
    EXPECT_FALSE(zrCheckArgCount("nslice", "number of slices", 1));
    EXPECT_EQ(std::string(zrerr().chars()), "nslice takes no argument; 1 given\n");
    zrerr().reset();
    EXPECT_TRUE(zrCheckArgCount("nslice", "number of slices", 0));
}

}  // namespace
