// The program's own pieces that need no window: its material keywords, the
// quoted strings of its text blocks, its version check and its project
// block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsmater.h"
#include "tessolan/shell/tsproject.h"
#include "zrcore/base/zrerror.h"

namespace {

// Feeds text to ReadDef as the database reader does: the file stands just
// behind the keyword.
bool ReadKeyword(Mater& m, const char* keyword, const char* text)
{
    // The stream covers strlen(text) bytes, so ReadDef meets end of file right after the last
    // character and never sees the terminating null. Casting away const is harmless, because mode
    // "r" only reads the buffer.
    FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
    const bool r = m.ReadDef(keyword, f);
    std::fclose(f);
    return r;
}

TEST(Mater, GainKeywords)
{
    // One keyword line and the outcome it must have. When lambdaRefSet is true, a LAMBDA_REF of
    // 1.55 is read into the material first, which GAIN_POLYL depends on.
    struct Row {
        const char* name;
        const char* keyword;
        const char* text;
        bool lambdaRefSet;
        const char* error;  // "" none
    };
    // clang-format off
    const Row rows[] = {
        {"DOSCB is stored divided by 1e12", "DOSCB", "1e18", false, ""},
        {"keywords ignore case", "doscb", "1e18", false, ""},
        {"DOSCB without a value", "DOSCB", "", false, "Expected 1 parameters reading param DOSCB in material \"m\""},
        {"GAIN_LAMFUNC takes six values", "GAIN_LAMFUNC", "1 2 3 4 5 6", false, ""},
        {"GAIN_LAMFUNC with five", "GAIN_LAMFUNC", "1 2 3 4 5", false,
         "Expected 6 parameters reading param GAIN_LAMFUNC in material \"m\""},
        {"GAIN_POLYL before LAMBDA_REF", "GAIN_POLYL", "3 1 2 3", false,
         "Must define LAMBDA_REF before GAIN_POLYL in material \"m\""},
        {"GAIN_POLYL with three coefficients", "GAIN_POLYL", "3 1 2 3", true, ""},
        {"GAIN_POLYL with two of three", "GAIN_POLYL", "3 1 2", true,
         "Expected 3 parameters reading param GAIN_POLYL in material \"m\""},
        {"GAIN_POLYL with more coefficients than fit is refused", "GAIN_POLYL", "11 1 2 3 4 5 6 7 8 9 10 11", true,
         "GAIN_POLYL in material \"m\" has 11 coefficients: 1 to 10 are allowed"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // zrerr() is shared by the whole process, so a message left by an earlier row would
        // otherwise be compared with this row's text.
        zrerr().reset();
        // A new material for each row keeps a LAMBDA_REF or a polynomial from one row out of the
        // next. Its name "m" is the one quoted in the expected messages.
        Mater m("m");
        EXPECT_EQ(m.classKind, 1);
        if (row.lambdaRefSet) {
            ASSERT_TRUE(ReadKeyword(m, "LAMBDA_REF", "1.55"));
        }
        // Clears whatever reading LAMBDA_REF may have left, so that the message checked below
        // comes from the row's own keyword.
        zrerr().reset();
        // True is expected for the failing rows too: the return value does not report bad
        // parameters, and only the text in zrerr() does.
        EXPECT_TRUE(ReadKeyword(m, row.keyword, row.text));
        EXPECT_STREQ(zrerr().chars(), row.error);
        // The first number of GAIN_POLYL is the count and the coefficients follow. "3 1 2 3"
        // therefore gives three terms with the values 1, 2 and 3, and index 2 holds the last one.
        if (!*row.error && std::strcmp(row.keyword, "GAIN_POLYL") == 0) {
            EXPECT_EQ(m.gainPolyTerms, 3);
            EXPECT_EQ(m.gainPoly[2], 3.0);
        }
        // The comparison ignores case so that the "doscb" row is checked as well: 1e18 / 1e12 =
        // 1e6.
        if (!*row.error && strcasecmp(row.keyword, "DOSCB") == 0) {
            EXPECT_DOUBLE_EQ(m.dosCB, 1e6);
        }
        // A refused polynomial must leave no terms behind, whether LAMBDA_REF is missing, a
        // coefficient is missing (two of three) or there are too many (eleven).
        if (*row.error && std::strcmp(row.keyword, "GAIN_POLYL") == 0) {
            EXPECT_EQ(m.gainPolyTerms, 0);
        }
    }
    // The last row ends with an error set, which would otherwise leak into later tests.
    zrerr().reset();
}

TEST(Mater, CopyTakesTheDensitiesButNotTheGainFunction)
{
    Mater a("a"), b("b");
    a.dosCB = 1;
    a.dosVB = 2;
    a.gainLamFunc[0] = 7;
    // Differs from the 7 in the source, so a copy that took the gain function along would show up
    // as 7.
    b.gainLamFunc[0] = 9;
    b.Copy(a);
    EXPECT_EQ(b.dosCB, 1);
    EXPECT_EQ(b.dosVB, 2);
    EXPECT_EQ(b.gainLamFunc[0], 9);
}

TEST(QuotedStrings, WriteAndRead)
{
    struct Row {
        const char* name;
        const char* in;
        const char* quoted;  // null: not checked
        const char* readBack;
    };
    // clang-format off
    const Row rows[] = {
        {"empty", "", "\"\"", ""},
        {"plain", "abc", "\"abc\"", "abc"},
        {"an inner quote is escaped", "a\"b", "\"a\\\"b\"", "a\"b"},
        {"two quotes", "\"x\"", "\"\\\"x\\\"\"", "\"x\""},
        {"blanks stay", " a b ", "\" a b \"", " a b "},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ZRString q = QuoteString(row.in);
        EXPECT_STREQ(q.Chars(), row.quoted);
        // Reading back drops the outer quotes and the escaping backslashes, so the result is never
        // longer than the quoted text. For a"b the quoted form has 6 characters, the buffer 7
        // bytes, and the result needs 4 with its null.
        std::vector<char> out(std::strlen(q.Chars()) + 1);
        ReadQuotedString(out.data(), q.Chars());
        EXPECT_STREQ(out.data(), row.readBack);
    }
    struct ReadRow {
        const char* name;
        const char* in;
        const char* out;
    };
    // Inputs of the kind QuoteString does not produce. A missing opening or closing quote gives an
    // empty result, but when the last quote is escaped the text read so far is kept, with that
    // quote as an ordinary character.
    const ReadRow reads[] = {
        {"text after the closing quote is not read", "  \"a\\\"b\" x", "a\"b"},
        {"no opening quote", "abc", ""},
        {"no closing quote", "\"abc", ""},
        {"a trailing backslash escapes the closing quote: the part before it stays", "\"ab\\\"", "ab\""},
    };
    for (const ReadRow& r : reads) {
        SCOPED_TRACE(r.name);
        std::vector<char> out(std::strlen(r.in) + 1);
        ReadQuotedString(out.data(), r.in);
        EXPECT_STREQ(out.data(), r.out);
    }
}

TEST(VersionCheck, MainProgramVersion)
{
    struct Row {
        const char* name;
        const char* required;
        bool fails;
    };
    const Row rows[] = {
        {"the program's own version", "tessolan(1.0)", false},
        {"a higher minor fails", "tessolan(1.5)", true},
        {"another major fails", "tessolan(2.0)", true},
        {"another name passes the first step", "zrcore(39.1)", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The check returns null when the requirement is met and a non-null result when it is not,
        // so a required 1.5 fails against the program's 1.0.
        EXPECT_EQ(CheckTessolanDll(r.required) != nullptr, r.fails);
    }
    EXPECT_EQ(tsCheckToolkitRuntime(), nullptr) << "built and run against wxWidgets 3.2";
}

TEST(Project, EmptyProjectBlockAndExactVersion)
{
    FMMProject p;
    p.setName("p");
    TextBlock b;
    // Asserted, because the text examined below means nothing if the block was not written.
    ASSERT_TRUE(p.WriteTB(b));
    const std::string text = b.getText();
    // Position 0 means that nothing precedes the block's opening line, which carries the block
    // keyword, its version and the quoted project name.
    EXPECT_EQ(text.find("begin <tessolan_prj(1.0)> \"p\""), 0u) << text;
    EXPECT_NE(text.find("end"), std::string::npos);
    EXPECT_TRUE(p.CanEnShow());
    // The signature's type is the class name, which differs from the keyword "tessolan_prj" that
    // opens the block.
    EXPECT_STREQ(MakeTBlockSig(p, 2, 3).type, "FMMProject");
}

}  // namespace
