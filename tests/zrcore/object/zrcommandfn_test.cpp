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

std::vector<std::string> Args(const char* text)
{
    ZRCommandArgList l{ZRString(text)};
    std::vector<std::string> v;
    for (int k = 1; k <= l.nargs(); ++k) v.push_back(static_cast<const char*>(l[k]));
    return v;
}

class CommandText : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(CommandText, ArgumentSplittingHonoursQuotesOnly)
{
    using V = std::vector<std::string>;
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
    EXPECT_EQ(int(l[3]), 0);
    EXPECT_EQ(std::string(zrerr().chars()), "parse error: argument 3 = x is not a number\n");
    zrerr().reset();

    EXPECT_EQ(std::string(static_cast<const char*>(l[5])), "0");
    EXPECT_EQ(std::string(zrerr().chars()), "insufficient arguments\n");
    EXPECT_EQ(std::string(static_cast<const char*>(l[6])), "0");
    EXPECT_EQ(std::string(zrerr().chars()), "insufficient arguments\n");  // not twice
    zrerr().reset();
    EXPECT_EQ(std::string(static_cast<const char*>(l[0])), "0");
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

TEST_F(CommandText, ParseFuncFindsTheOuterCall)
{
    using V = std::vector<std::string>;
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
        l.append("stale");
        ParseFunc(path, l, ZRString(c.text));
        V got;
        for (int k = 1; k <= l.size(); ++k) got.push_back(Str(l[k]));
        EXPECT_EQ(got, c.list);
        EXPECT_FALSE(zrerr());
    }
    ZRString path("old"), args;
    ParseFunc(path, args, ZRString("f)"));
    EXPECT_EQ(std::string(zrerr().chars()), "parse error: missing '(' ?\n");
    EXPECT_EQ(Str(path), "");
}

TEST_F(CommandText, PathComponents)
{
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
    for (int c = 1; c <= 255; ++c) {
        const std::string one(1, static_cast<char>(c));
        SCOPED_TRACE(c);
        EXPECT_EQ(Str(UnquoteText(InsertCtlChars(ZRString(one.c_str())))), one);
        all += one;
    }
    const std::string tricky[] = {all, "", "\\", "\\\\\"", "\"", "a,b", "end\\"};
    for (const std::string& t : tricky) {
        const ZRString q = InsertCtlChars(ZRString(t.c_str()));
        EXPECT_EQ(Str(UnquoteText(q)), t);
        // and as arguments among others
        const std::string list = Str(q) + " , " + Str(q) + ",x";
        EXPECT_EQ(Args(list.c_str()), (std::vector<std::string>{t, t, "x"}));
    }
}

TEST_F(CommandText, CheckRangeAndTypedReads)
{
    EXPECT_TRUE(CheckRange(1, 3, 3));
    EXPECT_FALSE(zrerr());
    EXPECT_FALSE(CheckRange(1, 3, 0));
    EXPECT_EQ(std::string(zrerr().chars()), "index 0 out of bounds\n");
    zrerr().reset();

    double d = 2.5;
    float f = 9;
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
    EXPECT_FALSE(SafeCast(b, &i, ZRCMD_INT));
    zrerr().reset();

    zrParameter<int> pi(4);
    zrParameter<std::complex<double>> pc(std::complex<double>(1, 2));
    EXPECT_TRUE(SafeCast(i, &pi, ZRCMD_PARAM_INT));
    EXPECT_EQ(i, 4);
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
    EXPECT_FALSE(SafeCast(t, &i, ZRCMD_INT));
    EXPECT_EQ(Str(t), "buffer");
}

}  // namespace
