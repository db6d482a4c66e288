/*
 * Checks regular-expression matching on two levels: calls on a character buffer with an explicit
 * length, and string methods that take a compiled pattern. The direct tests settle the result
 * codes: a position or length on success, -1 for no match, -2 for a pattern that did not compile,
 * with the match length handed back through a reference. The string tests then show what those
 * codes turn into when a string is searched, cut into views or edited.
 */
#include "zrcore/base/zrregex.h"

#include <gtest/gtest.h>

#include <string>

#include "zrcore/base/zrstring.h"

namespace {

std::string str(const ZRString& s) { return std::string(s.Chars(), s.Length()); }
std::string str(const ZRSubString& v) { return std::string(v.Chars(), v.Length()); }

TEST(ZRRegexMatch, AnchoredMatchAndBoundedSearch)
{
    ZRRegex num("-?[0-9]+");
    ASSERT_TRUE(num.OK());
    const char* t = "x-12 34";
    int len = 7, ml = -5;
    // Match is anchored: at 1 it takes "-12", three characters, at 0 the 'x' stops it, and 8 lies
    // beyond the length of 7.
    EXPECT_EQ(num.Match(t, len, 1), 3);
    EXPECT_EQ(num.Match(t, len, 0), -1);
    EXPECT_EQ(num.Match(t, len, 8), -1);
    EXPECT_EQ(num.Match(t, len, -4), -1);  // only "x-1" is looked at, from 0
    EXPECT_EQ(num.Search(t, len, ml, 0), 1);
    EXPECT_EQ(ml, 3);
    // The '-' at 1 is before the start, so the match is "12" with length 2.
    EXPECT_EQ(num.Search(t, len, ml, 2), 2);
    EXPECT_EQ(ml, 2);
    // Backward search tries start 7 - 1 = 6 first and accepts "4" there, although a longer match
    // "34" begins at 5.
    EXPECT_EQ(num.Search(t, len, ml, -1), 6);  // backward: nearest start to the end
    EXPECT_EQ(ml, 1);
    EXPECT_EQ(num.Search("abc", 3, ml, 0), -1);
    EXPECT_EQ(ml, 0);
}

TEST(ZRRegexMatch, DefaultSyntaxGroupsAlternationAndClasses)
{
    // A row that must fail has pos -1 and mlen 0: "a.c" searched from 1 sees just "bc".
    struct Case {
        const char *pattern, *text;
        int start;
        int pos, mlen;
    } cases[] = {
        {"\\(ab\\)+", "xxababy", 0, 2, 4},
        {"cat\\|dog", "hotdog", 0, 3, 3},
        {"colou?r", "a color", 0, 2, 5},
        {"[0-9][a-z]", "1 2b", 0, 2, 2},
        {"(a)", "x(a)", 0, 1, 3},  // plain parentheses are literal here
        {"a.c", "abc", 1, -1, 0},
        {"[[:digit:]]+", "ab123c", 0, 2, 3},
        {"[[:alpha:]_][[:alnum:]_]*", "12 x_1=", 0, 3, 3},
        {"[[:space:]]", "ab\tc", 0, 2, 1},
    };
    for (const Case& c : cases) {
        ZRRegex r(c.pattern);
        ASSERT_TRUE(r.OK()) << c.pattern;
        // Starts at a value no row expects, so a failed search has to write the 0 itself.
        int ml = -1;
        EXPECT_EQ(r.Search(c.text, (int)std::char_traits<char>::length(c.text), ml, c.start), c.pos) << c.pattern;
        EXPECT_EQ(ml, c.mlen) << c.pattern;
    }
}

TEST(ZRRegexMatch, CompileErrorIsReportedAndMatchesNothing)
{
    testing::internal::CaptureStderr();
    // The group opened by \( has no end. The constructor compiles and reports at once, so
    // capturing has to begin before it.
    ZRRegex bad("a\\(b");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("ZRRegex: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_FALSE(bad.OK());
    int ml = 7;
    EXPECT_EQ(bad.Search("ab", 2, ml, 0), -2);
    EXPECT_EQ(ml, 0);
    ZRString s("a(b");
    // Index passes the -2 on, while Contains and GSub turn it into 0, the same answer as for no
    // match.
    EXPECT_EQ(s.Index(bad), -2);
    EXPECT_EQ(s.Contains(bad), 0);
    EXPECT_EQ(s.GSub(bad, ZRString("x")), 0);
    EXPECT_EQ(str(s), "a(b");
}

TEST(ZRStringPattern, TestsViewsAndDeletion)
{
    ZRRegex num("-?[0-9]+");
    ZRString s("x-12");
    EXPECT_EQ(s.Contains(num, 1), 1);
    EXPECT_EQ(s.Matches(num, 1), 1);
    EXPECT_EQ(s.Matches(num, 0), 0);
    EXPECT_EQ(s.Matches(num, -1), 0);
    EXPECT_EQ(s.Contains(num), 1);
    EXPECT_EQ(ZRString("abc").Contains(num), 0);

    ZRRegex ident("[A-Za-z_][A-Za-z0-9_]*");
    ZRString t("12 ab");
    // Length 5 and start -1 give position 4, where "b" already matches, so the identifier's first
    // letter is not reached.
    EXPECT_EQ(t.Index(ident, -1), 4);
    EXPECT_EQ(str(t.At(ident, -1)), "b");
    EXPECT_EQ(str(t.At(ident)), "ab");

    ZRRegex eq(" *= *");
    ZRString kv("key  =  value");
    EXPECT_EQ(str(kv.Before(eq)), "key");
    EXPECT_EQ(str(kv.Through(eq)), "key  =  ");
    EXPECT_EQ(str(kv.After(eq)), "value");
    EXPECT_EQ(str(kv.From(eq)), "  =  value");
    // Comparing addresses tells the shared nil string from a piece that is merely empty.
    EXPECT_EQ(&ZRString("novalue").After(eq).Str(), &ZR_nilString);
    kv.Del(eq);
    EXPECT_EQ(str(kv), "keyvalue");

    ZRRegex maybe("z*");
    ZRString m("abc");
    m.Del(maybe);  // an empty match deletes nothing
    EXPECT_EQ(str(m), "abc");
}

TEST(ZRStringPattern, GSubReplacesLiterallyAndStopsAtEmptyMatches)
{
    // Searching resumes behind the inserted text, so "aaa" with "a" to "aa" ends after 3
    // replacements. "x*" matches nothing at 0 of "abc", which ends the work with count 0.
    struct Case {
        const char *text, *pattern, *repl, *expect;
        int count;
    } cases[] = {
        {"a  \tb", "[ \t]+", " ", "a b", 1},
        {"abc", "x*", "-", "abc", 0},
        {"a1b22c333", "[0-9]+", "<\\1&>", "a<\\1&>b<\\1&>c<\\1&>", 3},
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"", "a", "b", "", 0},
    };
    for (const Case& c : cases) {
        ZRString s(c.text);
        ZRRegex r(c.pattern);
        EXPECT_EQ(s.GSub(r, ZRString(c.repl)), c.count) << c.text << " / " << c.pattern;
        EXPECT_EQ(str(s), c.expect);
    }
}

}  // namespace
