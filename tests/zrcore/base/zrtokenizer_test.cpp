/*
 * Checks the tokenizer through its cursor and by position: splitting with and without delimiters
 * as tokens, behaviour once exhausted, copying, and text holding a NUL byte. The cursor belongs to
 * each tokenizer, and handing out tokens does not remove them.
 */
#include "zrcore/base/zrtokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> drain(ZRStringTokenizer& t)
{
    std::vector<std::string> out;
    while (t.HasMoreTokens()) out.emplace_back(t.GetNextToken().Chars());
    return out;
}

TEST(StringTokenizer, SplitsAsDocumented)
{
    using V = std::vector<std::string>;
    // Every character of delims separates by itself, and neighbouring delimiters produce no empty
    // token. With withDelims each delimiter is a token of its own, so ";;" adds two.
    struct {
        const char* text;
        const char* delims;
        bool withDelims;
        V tokens;
    } cases[] = {
        {"a,b;;c", ",;", false, V{"a", "b", "c"}},
        {"a,b;;c", ",;", true, V{"a", ",", "b", ";", ";", "c"}},
        {",a,", ",", false, V{"a"}},
        {",a,", ",", true, V{",", "a", ","}},
        {"", ",", false, V{}},
        {"", ",", true, V{}},
        {"plain text", ",", false, V{"plain text"}},
        {"a,b", "", false, V{"a,b"}},
        {",,,", ",", false, V{}},
    };
    for (const auto& c : cases) {
        ZRStringTokenizer t(c.text, c.delims, c.withDelims);
        // Compared before drain moves the cursor to the end.
        EXPECT_EQ(t.size(), static_cast<int>(c.tokens.size())) << c.text;
        EXPECT_EQ(drain(t), c.tokens) << "'" << c.text << "' with '" << c.delims << "'";
    }
}

TEST(StringTokenizer, ExhaustedStaysEmpty)
{
    ZRStringTokenizer t("x;y", ";", false);
    EXPECT_STREQ(t.GetNextToken().Chars(), "x");
    EXPECT_STREQ(t.GetNextToken().Chars(), "y");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(t.HasMoreTokens());
        EXPECT_STREQ(t.GetNextToken().Chars(), "");
    }
    // The tokens are still readable by position after being handed out.
    EXPECT_STREQ(t[2].Chars(), "y");

    ZRStringTokenizer e("", ",", false);
    EXPECT_FALSE(e.HasMoreTokens());
    EXPECT_STREQ(e.GetNextToken().Chars(), "");
}

TEST(StringTokenizer, CopyKeepsTokensAndCursor)
{
    ZRStringTokenizer t("1 2 3", " ", false);
    t.GetNextToken();
    ZRStringTokenizer c(t);
    EXPECT_STREQ(c.GetNextToken().Chars(), "2");
    EXPECT_STREQ(t.GetNextToken().Chars(), "2");  // the original's cursor is its own
    ZRStringTokenizer a("q", " ", false);
    // c has already handed out "2", so a loses its "q" and goes on with "3".
    a = c;
    EXPECT_STREQ(a.GetNextToken().Chars(), "3");
    EXPECT_FALSE(a.HasMoreTokens());
}

TEST(StringTokenizer, NulByteIsNotADelimiter)
{
    // The explicit length keeps the text from ending at the NUL byte.
    ZRString s("a\0b,c", 5);
    ZRStringTokenizer t(s, ",", false);
    ASSERT_EQ(t.size(), 2);
    // Positions start at 1. The length is compared because a C string comparison would stop after
    // "a".
    EXPECT_EQ(t[1].Length(), 3u);
}

}  // namespace
