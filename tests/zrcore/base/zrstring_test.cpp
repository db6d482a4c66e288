/*
 * Pins down the behaviour of a string class and its views: how storage grows and is kept, how
 * null, empty and filled strings differ, and what editing, searching, comparing and the free
 * functions return. Views refer to characters inside a string, so several tests pass a string or a
 * piece of it back to its own editing methods. Two outcomes recur for bad input: a range that does
 * not fit gives the nil view or changes nothing, while a bad index or length is reported on stderr
 * and the program carries on. Many tests are tables of input and expected result, with a fresh
 * string for each row.
 */
#include "zrcore/base/zrstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

std::string str(const ZRString& s) { return std::string(s.Chars(), s.Length()); }
// Uses the length because a view need not end at a terminator: the text of the string goes on
// behind it.
std::string str(const ZRSubString& v) { return std::string(v.Chars(), v.Length()); }

TEST(ZRStringStorage, CapacityFollowsPowerOfTwoBlocks)
{
    // Capacity plus 16 is a power of two: 17 characters do not fit 32 - 16 = 16 and get 64 - 16 =
    // 48, and 1000 get 1024 - 16 = 1008.
    struct Case {
        int len;
        unsigned cap;
    } cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 48}, {48, 48}, {49, 112}, {112, 112}, {113, 240}, {1000, 1008}};
    for (const Case& c : cases) {
        ZRString s(std::string(c.len, 'x').c_str());
        EXPECT_EQ(s.Length(), (unsigned)c.len);
        EXPECT_EQ(s.Allocation(), c.cap) << "length " << c.len;
        // The terminator is not counted in the capacity: 16 characters fill a capacity of 16 and
        // still have one behind them.
        EXPECT_EQ(s.Chars()[c.len], '\0');
    }
    ZRString a;
    a += 'q';
    EXPECT_EQ(a.Allocation(), 16u);
}

TEST(ZRStringStorage, RecordIsReusedWhileItHasRoomAndNeverShrinks)
{
    ZRString s("abc");
    const char* p = s.Chars();
    // 3 + 13 = 16 characters fill the capacity exactly, and the unchanged pointer shows that
    // nothing was moved.
    s += "defghijklmnop";  // 16 characters: still the first block
    EXPECT_EQ(s.Chars(), p);
    s += "q";  // 17: a new block of capacity 48
    EXPECT_EQ(s.Allocation(), 48u);
    s = "x";
    EXPECT_EQ(s.Allocation(), 48u);
    s.Del(0, 1);
    EXPECT_EQ(s.Allocation(), 48u);
    EXPECT_TRUE(s.Empty());
}

TEST(ZRStringStorage, NullEmptyAndNonEmptyStatesStayApart)
{
    // A null string has no record, yet Chars() still gives a readable "" and Empty() is true, so
    // IsNull() is what tells it from an empty one.
    ZRString n;
    EXPECT_TRUE(n.IsNull());
    EXPECT_FALSE(n.IsDefined());
    EXPECT_TRUE(n.Empty());
    EXPECT_STREQ(n.Chars(), "");

    // Copying and assigning keep the null state as long as the target has no record of its own.
    ZRString copyOfNull(n);
    EXPECT_TRUE(copyOfNull.IsNull());
    ZRString assignedNull;
    assignedNull = n;
    EXPECT_TRUE(assignedNull.IsNull());

    ZRString e;
    e = "";
    EXPECT_FALSE(e.IsNull());
    EXPECT_TRUE(e.Empty());
    EXPECT_FALSE(ZRString("").IsNull());
    // A null character pointer makes an empty string with a record, not a null string.
    EXPECT_FALSE(ZRString((const char*)nullptr).IsNull());

    // A string with a record that is given a null string keeps its record.
    ZRString r("hello");
    r = n;
    EXPECT_FALSE(r.IsNull());
    EXPECT_TRUE(r.Empty());
    EXPECT_EQ(r.Allocation(), 16u);

    ZRString del("ab");
    del.Del(0, 2);
    EXPECT_FALSE(del.IsNull());
    EXPECT_TRUE(del.Empty());

    ZRString self("same");
    self = self;
    EXPECT_EQ(str(self), "same");
}

TEST(ZRStringStorage, OutOfRangeLengthIsReportedAndChangesNothing)
{
    ZRString s("abc");
    testing::internal::CaptureStderr();
    // One above the limit is refused before anything is touched.
    s.Alloc(ZR_MaxStrLength + 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ZRString: Requested length out of range\n");
    EXPECT_EQ(str(s), "abc");
    // Alloc sets the length and the terminator and keeps the old text. Characters 3 and 4 are left
    // out of the comparison because nothing here gives them a value.
    s.Alloc(5);
    EXPECT_EQ(s.Length(), 5u);
    EXPECT_EQ(s.Chars()[5], '\0');
    EXPECT_EQ(std::string(s.Chars(), 3), "abc");
}

TEST(ZRStringAccess, BadIndexIsReportedAndTheProgramGoesOn)
{
    ZRString s("abc");
    EXPECT_EQ(s[2], 'c');
    EXPECT_EQ(s.Firstchar(), 'a');
    EXPECT_EQ(s.Lastchar(), 'c');
    // Three reports follow: index 3, which equals the length, index -1, and the last character of
    // an empty string.
    testing::internal::CaptureStderr();
    (void)s[3];
    (void)s.Elem(-1);
    ZRString e("");
    (void)e.Lastchar();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ZRString: invalid index\nZRString: invalid index\nZRString: invalid index\n");
    EXPECT_EQ(str(s), "abc");
    EXPECT_EQ(s.OK(), 1);
}

TEST(ZRStringEdit, DeleteAndRemoveKeepToTheirBounds)
{
    // A range must fit completely or nothing is deleted: {3, 10} would end at 13 in a string of 6
    // and is not shortened, while {4, 2} ends exactly at 6 and works.
    struct Case {
        int pos, len;
        const char* expect;
    } cases[] = {
        {3, 10, "abcdef"}, {-1, 2, "abcdef"}, {1, 0, "abcdef"}, {2, -1, "abcdef"},
        {1, 2, "adef"},    {4, 2, "abcd"},    {0, 6, ""},       {6, 1, "abcdef"},
    };
    for (const Case& c : cases) {
        ZRString s("abcdef");
        s.Del(c.pos, c.len);
        EXPECT_EQ(str(s), c.expect) << "Del(" << c.pos << ", " << c.len << ")";
        ZRString r("abcdef");
        r.Remove(c.pos, c.len);
        EXPECT_EQ(str(r), c.expect);
    }
    ZRString s("abcdef");
    // With one argument the text from that position to the end goes.
    s.Remove(3);
    EXPECT_EQ(str(s), "abc");
    s.RemoveLast();
    EXPECT_EQ(str(s), "ab");
    // Removing from a null string does not create a record.
    ZRString e;
    e.RemoveLast();
    EXPECT_TRUE(e.IsNull());

    ZRString d("a-b-c");
    // A pattern deletes its first match, and with start -1 the last one. An empty pattern deletes
    // nothing.
    d.Del("-");
    EXPECT_EQ(str(d), "ab-c");
    d.Del('-', -1);
    EXPECT_EQ(str(d), "abc");
    d.Del("");
    EXPECT_EQ(str(d), "abc");
}

TEST(ZRStringEdit, AppendPrependInsertAlsoFromThemselves)
{
    ZRString s("ab");
    // The source lies in the record being enlarged, so its characters must still be readable when
    // they are copied, even if the target moves to a new block.
    s += s;
    EXPECT_EQ(str(s), "abab");
    s.Prepend(s);
    EXPECT_EQ(str(s), "abababab");
    ZRString v("xyz");
    v += v.At(1, 2);
    EXPECT_EQ(str(v), "xyzyz");
    // From(3) is "yz" inside v itself. It has to be copied before shifting the old text overwrites
    // it, which gives "yz" + "xyzyz".
    v.Prepend(v.From(3));
    EXPECT_EQ(str(v), "yzxyzyz");

    // Prepending to a null string has to create the record and its terminator.
    ZRString n;
    n.Prepend("ab");
    EXPECT_EQ(str(n), "ab");
    EXPECT_EQ(n.Chars()[2], '\0');

    ZRString c("x");
    c.Append('-', 3).Prepend('+', 2);
    EXPECT_EQ(str(c), "++x---");

    ZRString tail("0123456789");
    // Source and target overlap: six characters move down by four places within the same block.
    tail = tail.From(4);  // copied from inside its own record
    EXPECT_EQ(str(tail), "456789");
    EXPECT_EQ(tail.Allocation(), 16u);

    ZRString i("abc");
    i.Insert(1, "XY");
    EXPECT_EQ(str(i), "aXYbc");
    i.Insert(0, i);
    EXPECT_EQ(str(i), "aXYbcaXYbc");
}

TEST(ZRStringEdit, ReplaceOverwritesInPlaceWithoutChangingTheLength)
{
    // Unlike Del, an overlong range is cut at the end: {4, 5} writes 6 - 4 = 2 characters. The
    // length argument also limits the source, so the 'Z' of "XYZ" is not used in these rows.
    struct Case {
        int pos, len;
        const char* expect;
    } cases[] = {{1, 2, "aXYdef"}, {4, 5, "abcdXY"}, {6, 1, "abcdef"}, {-1, 2, "abcdef"}, {0, 0, "abcdef"}};
    for (const Case& c : cases) {
        ZRString s("abcdef");
        s.Replace(c.pos, c.len, "XYZ");
        EXPECT_EQ(str(s), c.expect) << c.pos << "," << c.len;
    }
}

TEST(ZRStringEdit, CaseConversionCapitalizeAndReverse)
{
    // The apostrophe in "o'neil" and the digit in "x2y" do not start a new word, but '-' does. In
    // "9abc" the first letter after the digit is raised. The byte 0xE9 is not treated as a letter,
    // so the 't' between two of them becomes 'T'.
    ZRString s("hello WORLD o'neil 9abc x2y-z \xe9t\xe9");
    s.Capitalize();
    EXPECT_EQ(str(s), "Hello World O'neil 9Abc X2y-Z \xe9T\xe9");
    ZRString u("aZ\xe9!");
    EXPECT_EQ(str(Upcase(u)), "AZ\xe9!");
    EXPECT_EQ(str(Downcase(u)), "az\xe9!");
    EXPECT_EQ(str(Reverse(ZRString("abc"))), "cba");
    // A null argument gives a null result, not an empty one.
    EXPECT_TRUE(Upcase(ZRString()).IsNull());
    EXPECT_EQ(str(Capitalize(ZRString("ab cd"))), "Ab Cd");
    EXPECT_EQ(str(u), "aZ\xe9!");  // the free functions leave their argument alone
}

TEST(ZRStringEdit, SprintfGrowsBeyondTheStackBuffer)
{
    ZRString s;
    std::string big(3000, 'k');
    s.sprintf("<%s>%d", big.c_str(), 7);
    // 3000 characters plus '<', '>' and '7'.
    EXPECT_EQ(s.Length(), 3003u);
    EXPECT_EQ(str(s), "<" + big + ">7");
    // An empty result leaves the string empty but with its record, so it is not null.
    s.sprintf("%s", "");
    EXPECT_TRUE(s.Empty());
    EXPECT_FALSE(s.IsNull());
}

TEST(ZRStringEdit, GSubReplacesLeftToRightWithoutOverlap)
{
    // After a replacement the search goes on behind the matched text: "aaa" with "aa" gives "b"
    // and a leftover "a". Here the pattern is plain text, so "." matches just a dot. An empty
    // pattern replaces nothing.
    struct Case {
        const char *text, *pat, *repl, *expect;
        int count;
    } cases[] = {
        {"aaaa", "aa", "b", "bb", 2},
        {"aaa", "aa", "b", "ba", 1},
        {"xyx", "x", "xx", "xxyxx", 2},  // replacement text is never searched
        {"abc", "", "z", "abc", 0},
        {"ab", "abc", "z", "ab", 0},
        {"", "a", "z", "", 0},
        {"a.b.c", ".", "", "abc", 2},
        {"long", "o", "0123456789012345678901234567890123456789", "l0123456789012345678901234567890123456789ng", 1},
    };
    for (const Case& c : cases) {
        ZRString s(c.text);
        EXPECT_EQ(s.GSub(c.pat, c.repl), c.count) << c.text << " / " << c.pat;
        EXPECT_EQ(str(s), c.expect);
    }
    // 40 characters need capacity 48, and the shorter result of 10 keeps it.
    ZRString shrink(std::string(40, 'a').c_str());
    EXPECT_EQ(shrink.GSub("aaaa", "b"), 10);
    EXPECT_EQ(str(shrink), "bbbbbbbbbb");
    EXPECT_EQ(shrink.Allocation(), 48u);  // the result went back into the own record
    ZRString grow("x.x");
    EXPECT_EQ(grow.GSub(".", std::string(100, '-').c_str()), 1);
    // 3 - 1 + 100 = 102 characters, which the 112 block holds.
    EXPECT_EQ(grow.Length(), 102u);
    EXPECT_EQ(grow.Allocation(), 112u);

    // Pattern and replacement both lie in the string being changed, so it must not be overwritten
    // while they are still needed: two matches of "ab", each replaced by "abab".
    ZRString self("abab");
    EXPECT_EQ(self.GSub(self.At(0, 2), self), 2);
    EXPECT_EQ(str(self), "abababab");
}

TEST(ZRStringSearch, IndexContainsMatchesFreq)
{
    ZRString s("abcabc");
    // A negative start searches backward, and the match must end at or before index 6 + start. For
    // "bc", -1 allows an end at 5 and finds 4; -2 allows 4, so the match at 1 is found. A regex
    // counts the start of the match instead.
    struct Case {
        const char* pat;
        int start, expect;
    } idx[] = {{"c", -1, 5},  {"bc", -3, 1}, {"bc", -2, 1},      {"bc", -1, 4},   {"bc", 2, 4}, {"bc", 0, 1},
               {"zz", 0, -1}, {"", 0, -1},   {"abcabcd", 0, -1}, {"abc", -6, -1}, {"a", 6, -1}};
    for (const Case& c : idx) EXPECT_EQ(s.Index(c.pat, c.start), c.expect) << c.pat << " from " << c.start;
    EXPECT_EQ(s.Index('c', -1), 5);
    EXPECT_EQ(s.Index('a', 1), 3);
    EXPECT_EQ(s.Index("BC", 2, ZRString::ignoreCase), 4);
    EXPECT_EQ(s.Index("BC", 2, ZRString::exact), -1);
    // An empty pattern is found at the start position when case is ignored, but not found in the
    // plain search; Contains differs in the same way below.
    EXPECT_EQ(s.Index("", 2, ZRString::ignoreCase), 2);
    EXPECT_EQ(s.Index("abc", 4, ZRString::ignoreCase), -1);

    EXPECT_EQ(s.Contains("ca"), 1);
    EXPECT_EQ(s.Contains(""), 0);
    EXPECT_EQ(ZRString("").Contains("a"), 0);
    EXPECT_EQ(s.Contains("", ZRString::ignoreCase), 1);
    EXPECT_EQ(s.Contains("CAB", ZRString::ignoreCase), 1);

    ZRString t("abc");
    // Matches wants the pattern to fill the text from the position to the end: "b" at 1 leaves 'c'
    // over and fails. For -2 the text runs from 0 through index 3 - 2 = 1, which is "ab".
    EXPECT_EQ(t.Matches("bc", 1), 1);
    EXPECT_EQ(t.Matches("b", 1), 0);
    EXPECT_EQ(t.Matches("ab", -2), 1);
    EXPECT_EQ(t.Matches("abc", -1), 1);
    // Contains with a position tests that one place but may leave text over, so "b" at 1 succeeds.
    // A negative position names where the match ends.
    EXPECT_EQ(t.Contains("bc", -1), 1);
    EXPECT_EQ(t.Contains("b", 1), 1);
    EXPECT_EQ(t.Contains("c", 1), 0);
    EXPECT_EQ(t.Contains('a', -3), 1);

    ZRString a("aaaa");
    // Freq counts overlapping matches, at 0, 1 and 2, where GSub would replace two.
    EXPECT_EQ(a.Freq("aa"), 3);
    EXPECT_EQ(a.Freq('a'), 4);
    EXPECT_EQ(a.Freq(""), 0);
    EXPECT_EQ(ZRString("aaa").Last("aa"), 1);
    EXPECT_EQ(s.First("ca"), 2);
    EXPECT_EQ(s.First(""), -1);
    EXPECT_EQ(s.Last('b'), 4);
    EXPECT_EQ(s.First('z'), -1);
}

TEST(ZRStringSearch, CharacterClassTests)
{
    // An empty string passes because no character breaks the rule. The sign in "-1" is not a
    // digit, so that is no number.
    EXPECT_EQ(ZRString("").IsWord(), 1);
    EXPECT_EQ(ZRString("abcXYZ").IsWord(), 1);
    EXPECT_EQ(ZRString("ab1").IsWord(), 0);
    EXPECT_EQ(ZRString("").IsNumber(), 1);
    EXPECT_EQ(ZRString("0123").IsNumber(), 1);
    EXPECT_EQ(ZRString("-1").IsNumber(), 0);
    EXPECT_EQ(ZRString("plain").IsAscii(), 1);
    EXPECT_EQ(ZRString("caf\xe9").IsAscii(), 0);
}

TEST(ZRStringViews, PiecesAroundPositionsAndPatterns)
{
    ZRString s("abc");
    // A pattern that is not found gives a view of the shared nil string, which callers can
    // recognise by its address.
    ZRSubString nilView = s.Before("x");
    EXPECT_EQ(nilView.Length(), 0u);
    EXPECT_EQ(&nilView.Str(), &ZR_nilString);
    // After and Before leave the named position out, Through and From include it.
    EXPECT_EQ(str(s.After(1)), "c");
    EXPECT_EQ(str(s.Before(1)), "a");
    EXPECT_EQ(str(s.Through(1)), "ab");
    EXPECT_EQ(str(s.From(1)), "bc");
    // A range beyond the end is not shortened but gives the nil view.
    EXPECT_EQ(&s.At(1, 5).Str(), &ZR_nilString);
    EXPECT_EQ(&s.At(-1, 1).Str(), &ZR_nilString);
    EXPECT_EQ(str(s(0, 2)), "ab");

    ZRString kv("key=value=x");
    EXPECT_EQ(str(kv.Before('=')), "key");
    EXPECT_EQ(str(kv.Through("=")), "key=");
    EXPECT_EQ(str(kv.After("=")), "value=x");
    // Start -1 finds the last '=', so the earlier "value=" is skipped.
    EXPECT_EQ(str(kv.After('=', -1)), "x");
    EXPECT_EQ(str(kv.From(ZRString("val"))), "value=x");
    EXPECT_EQ(str(kv.At("lu")), "lu");
    EXPECT_EQ(&kv.After("#").Str(), &ZR_nilString);

    EXPECT_EQ(str(ZRString("  a b  ").Strip(ZRString::both, ' ')), "a b");
    EXPECT_EQ(str(ZRString("  a b  ").Strip(ZRString::leading, ' ')), "a b  ");
    EXPECT_EQ(str(ZRString("  a b  ").Strip(ZRString::trailing, ' ')), "  a b");
    ZRString blanks("    ");
    ZRSubString stripped = blanks.Strip(ZRString::both, ' ');
    EXPECT_EQ(stripped.Length(), 0u);

    EXPECT_EQ(str(s.SubString(1, 2)), "bc");
    // 2 + 5 exceeds the length of 3, and the result is empty rather than "c".
    ZRString outside = s.SubString(2, 5);
    EXPECT_TRUE(outside.Empty());

    ZRString fromView(kv.At(4, 5));
    EXPECT_EQ(str(fromView), "value");
    // The new string has its own terminator; in kv the character behind "value" is '='.
    EXPECT_EQ(fromView.Chars()[5], '\0');
}

// Positions and lengths near the ends of the int range give the nil view
// (or the empty piece the arithmetic asks for), never a wrapped sum.
TEST(ZRStringViews, ExtremePositionsDoNotWrap)
{
    // The views in the table refer to this string, so it has to outlive them.
    const ZRString s("abc");
    struct Row {
        const char* name;
        ZRSubString view;
        const char* expect;  // nullptr: the nil view
    };
    // After(n) begins at n + 1: -1 gives index 0 and the whole text, 2 gives index 3, an empty
    // piece at the end. For INT_MAX that sum does not fit an int, so the limits have to be checked
    // without forming it.
    const Row rows[] = {
        {"At(1, INT_MAX)", s.At(1, INT_MAX), nullptr},
        {"At(INT_MAX, INT_MAX)", s.At(INT_MAX, INT_MAX), nullptr},
        {"At(INT_MAX, 1)", s.At(INT_MAX, 1), nullptr},
        {"At(INT_MIN, INT_MAX)", s.At(INT_MIN, INT_MAX), nullptr},
        {"operator()(2, INT_MAX)", s(2, INT_MAX), nullptr},
        {"After(INT_MAX)", s.After(INT_MAX), nullptr},
        {"After(INT_MIN)", s.After(INT_MIN), nullptr},
        {"After(-1)", s.After(-1), "abc"},
        {"After(2)", s.After(2), ""},
        {"Through(INT_MAX)", s.Through(INT_MAX), nullptr},
        {"Through(INT_MIN)", s.Through(INT_MIN), nullptr},
        {"From(INT_MIN)", s.From(INT_MIN), nullptr},
        {"From(INT_MAX)", s.From(INT_MAX), nullptr},
        {"Before(INT_MAX)", s.Before(INT_MAX), nullptr},
        {"Contains at INT_MIN", s.At(INT_MIN, 0), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.expect) {
            EXPECT_EQ(str(row.view), row.expect);
        } else {
            // A length of 0 alone would also fit After(2), so the address is checked as well.
            EXPECT_EQ(&row.view.Str(), &ZR_nilString);
            EXPECT_EQ(row.view.Length(), 0u);
        }
    }
    EXPECT_TRUE(s.SubString(INT_MIN, INT_MAX).Empty());
    EXPECT_TRUE(s.SubString(1, INT_MIN).Empty());
    EXPECT_FALSE(s.Contains("c", INT_MIN));
    EXPECT_FALSE(s.Contains("abc", -INT_MAX));
}

TEST(ZRStringCompare, ByteOrderIsTheEightBitDifference)
{
    ZRString b("b");
    // 0x62 - 0xE9 is 0x79 as an 8-bit value: "b" orders after the byte 0xE9.
    EXPECT_TRUE(b > "\xe9");
    EXPECT_TRUE(ZRString("abc") < "abd");
    // A string that is a prefix of another orders before it.
    EXPECT_TRUE(ZRString("abc") < ZRString("abcd"));
    EXPECT_TRUE(ZRString("abc") == "abc");
    EXPECT_TRUE("abc" == ZRString("abc"));
    // Comparison treats null and empty as equal, for character pointers and for strings.
    EXPECT_TRUE(ZRString("") == (const char*)nullptr);
    EXPECT_TRUE(ZRString() == ZRString(""));
    EXPECT_TRUE(ZRString("b") >= ZRString("a"));

    ZRString t("abcdef");
    EXPECT_TRUE(t.At(0, 2) == "ab");
    EXPECT_TRUE(t.At(0, 2) < "abc");  // the text goes on after the view
    EXPECT_TRUE(t.At(0, 3) > "ab");
    EXPECT_TRUE(t.At(1, 2) == ZRString("bc"));
    EXPECT_TRUE(t.At(0, 2) < t.At(0, 3));
    EXPECT_TRUE(t.At(3, 3) > t.At(0, 3));

    EXPECT_EQ(ZRString("ABC").CompareTo("abc", ZRString::ignoreCase), 0);
    EXPECT_LT(ZRString("abc").CompareTo("ABCD", ZRString::ignoreCase), 0);
    EXPECT_GT(ZRString("abd").CompareTo(ZRString("ABC"), ZRString::ignoreCase), 0);
    // With case respected, 'a' (0x61) minus 'A' (0x41) is positive.
    EXPECT_GT(ZRString("abc").CompareTo("ABC"), 0);
    EXPECT_EQ(FCompare(ZRString("Name"), ZRString("nAME")), 0);
}

TEST(ZRStringFree, ConcatenationReplicationAndComments)
{
    ZRString a("ab"), c("cd");
    EXPECT_EQ(str(a + c), "abcd");
    EXPECT_EQ(str(a + "x"), "abx");
    EXPECT_EQ(str("x" + a), "xab");
    EXPECT_EQ(str(a + 'z'), "abz");
    // Views can stand on either side of +, combined with strings, character pointers or other
    // views.
    EXPECT_EQ(str(c.At(0, 1) + a), "cab");
    EXPECT_EQ(str(c.At(0, 1) + c.At(1, 1)), "cd");
    EXPECT_EQ(str(c.At(1, 1) + "!"), "d!");
    EXPECT_EQ(str("!" + c.At(1, 1)), "!d");

    EXPECT_EQ(str(ZR_Replicate('-', 3)), "---");
    EXPECT_TRUE(ZR_Replicate('-', 0).Empty());
    EXPECT_EQ(str(ZR_Replicate(ZRString("ab"), 3)), "ababab");
    // A count of zero or less gives an empty string.
    EXPECT_TRUE(ZR_Replicate(ZRString("ab"), -2).Empty());

    // Text from "//" to the end of the line goes, and so does the line break, which joins the
    // lines with nothing between: the space in "a b" stood before the comment. The "//" in a web
    // address counts too, while a single slash stays.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a // x\nb\n", "a b"},  {"no comment", "no comment"},
        {"x\ny\n//all\n", "xy"}, {"url http://host\nz", "url http:z"},
        {"a/b\n", "a/b"},
    };
    for (const Case& k : cases) {
        ZRString s(k.in);
        RemoveComments(s);
        EXPECT_EQ(str(s), k.out) << k.in;
    }
}

}  // namespace
