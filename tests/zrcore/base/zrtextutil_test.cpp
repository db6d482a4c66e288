/*
 * Runs the text helpers over tables of input and expected output, mostly with literals copied into
 * writable buffers because many helpers change the text they are given. Trimming, padding,
 * copying, splitting, stream skipping and number or option parsing need no set-up. The debug log
 * slots are addressed by number alone, so their tests use a fixture that makes a fresh directory
 * and resets the slots before removing it. Small helpers turn token lists and literal text into
 * forms the tables can compare.
 */
#include "zrcore/base/zrtextutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(TextUtil, TrimmingAndPadding)
{
    struct {
        const char* in;
        const char* out;
    } lead[] = {
        {"  \t\r\nabc ", "abc "},
        {"\x01\xA0"
         "x",
         "x"},           // bytes 128..255 count as space too
        {"   ", "   "},  // only blanks: left as it is
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& c : lead) {
        // Both helpers edit in place, so each literal goes into a writable array; 32 bytes hold
        // the longest row with its terminator.
        char buf[32];
        std::strcpy(buf, c.in);
        RemoveLeadSpace(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }

    // The form with a character works on the end only: "  x  " keeps its leading blanks, and
    // "value  \n" loses the blanks before the line feed as well. Text made only of the character,
    // such as "000", ends up empty.
    struct {
        const char* in;
        char c;
        const char* out;
    } trail[] = {
        {"1.2500", '0', "1.25"},       {"value  \n", '\n', "value"},
        {"value \r\n", '\n', "value"},  // a CRLF line trims like an LF line
        {"  x  ", ' ', "  x"},         {"000", '0', ""},
    };
    for (const auto& c : trail) {
        char buf[32];
        std::strcpy(buf, c.in);
        minimisestring(buf, c.c);
        EXPECT_STREQ(buf, c.out) << c.in;
    }

    // The ZRString form trims both ends and keeps the blanks between words.
    ZRString s(" \t\r\n in the middle \r\n\t ");
    minimisestring(s);
    EXPECT_STREQ(s.Chars(), "in the middle");
    ZRString blank("  \n");
    minimisestring(blank);
    EXPECT_STREQ(blank.Chars(), "");

    // The width counts characters without the terminator, so the array must hold at least width +
    // 1 bytes.
    char field[16] = "ab";
    maximisestring(field, '_', 6);
    EXPECT_STREQ(field, "ab____");
    char padded[16] = "ab  ";  // blanks before the padding become c too
    maximisestring(padded, '.', 6);
    EXPECT_STREQ(padded, "ab....");
    char inner[16] = "a b";
    maximisestring(inner, '-', 5);
    EXPECT_STREQ(inner, "a b--");
    // Text longer than the width is cut rather than kept: 8 characters become 4.
    char longer[16] = "abcdefgh";
    maximisestring(longer, '-', 4);
    EXPECT_STREQ(longer, "abcd");
}

TEST(TextUtil, Copies)
{
    EXPECT_EQ(strdupnew(nullptr), nullptr);
    char* a = strdupnew("abc");
    EXPECT_STREQ(a, "abc");
    // The two-argument form takes the pointer by reference and replaces it, so the old value of a
    // must not be used afterwards.
    strdupnew(a, "longer text");
    EXPECT_STREQ(a, "longer text");
    // Index 7 of "longer text" is the start of "text", so the copy has to be made before the old
    // storage is given up.
    strdupnew(a, a + 7);  // the source may lie inside the target
    EXPECT_STREQ(a, "text");
    // A null source leaves a null pointer, which is why no delete[] follows for a.
    strdupnew(a, nullptr);
    EXPECT_EQ(a, nullptr);
    // Null still yields an allocated empty string, which the caller releases with delete[].
    char* e = CopyTextOrEmpty(nullptr);
    EXPECT_STREQ(e, "");
    delete[] e;
}

TEST(TextUtil, Parsefunc)
{
    // The result is the position just behind the closing bracket, or behind a bare name, and 0 on
    // failure. For "addvar(x, (1+2))" the inner pair is skipped and the outer bracket is character
    // 16. An unclosed "f(a" returns 0 yet still delivers the name.
    struct Case {
        const char* text;
        int result;
        const char* name;
        const char* args;
    } cases[] = {
        {"addvar(x, (1+2))", 16, "addvar", "x, (1+2)"},
        {"  f(a)rest", 6, "f", "a"},  // position counted in the given text
        {"name", 4, "name", ""},
        {"a b(c)", 0, "", ""},      // a blank outside brackets
        {"f(a b)", 6, "f", "a b"},  // a blank inside is fine
        {"f(a", 0, "f", ""},        // unclosed: no argument text
        {"f()", 3, "f", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old contents show that a failing row such as "a b(c)" clears both outputs instead of
        // leaving them.
        char name[32] = "old", args[32] = "old";
        EXPECT_EQ(parsefunc(c.text, name, args, sizeof name), c.result);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(args, c.args);
    }

    char name[32] = "keep", args[32] = "keep";
    EXPECT_EQ(parsefunc("", name, args, 32), 0);
    EXPECT_STREQ(name, "keep");  // an empty text touches nothing
    // The small size shortens only the outputs; the result still counts the whole text, 8 + 1 + 9
    // + 1 = 19.
    EXPECT_EQ(parsefunc("function(arguments)", name, args, 5), 19);
    EXPECT_STREQ(name, "func");  // each cut to size - 1
    EXPECT_STREQ(args, "argu");
    // Null outputs are accepted when only the position is wanted.
    EXPECT_EQ(parsefunc("g(1)", nullptr, nullptr, 8), 4);
}

std::vector<std::string> fields(StringTok* head)
{
    std::vector<std::string> out;
    for (StringTok* t = head; t; t = t->next) out.push_back(t->text);
    return out;
}

TEST(TextUtil, Sliceup)
{
    // Each % takes a field up to the pattern character behind it. Separators inside brackets or
    // quotes do not split, so "f(1,2)" stays whole. A blank in the pattern swallows a run of
    // blanks, but a tab does not end the field: "cd\tef" is one node.
    struct Case {
        const char* text;
        const char* pattern;
        std::vector<std::string> nodes;  // the leading blanks first
    } cases[] = {
        {"  a,f(1,2),\"x,y\"", "%,%,%", {"  ", "a", "f(1,2)", "\"x,y\""}},
        {"ab    cd\tef", "% % ", {"", "ab", "cd\tef"}},
        {"k [a,(b,c)] {d,e},z", "% %,%", {"", "k", "[a,(b,c)] {d,e}", "z"}},
        {"a,b", "%,%,%,%", {"", "a", "b"}},  // the text runs out first
        {"", "%,%", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The + 1 copies the terminator too, giving sliceup a writable, complete C string.
        std::vector<char> buf(c.text, c.text + std::strlen(c.text) + 1);
        // No row expects -1, so a count that was never set is noticed.
        int count = -1;
        StringTok* head = sliceup(buf.data(), c.pattern, count);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(fields(head), c.nodes);
        // The node with the leading blanks is not counted, so an empty text gives one node and a
        // count of 0.
        EXPECT_EQ(count, static_cast<int>(c.nodes.size()) - 1);
        delete head;
    }
}

// tmpfile opens in binary update mode, so CR bytes stay as written. The rewind is required between
// writing and reading, and the file disappears once the caller closes it.
std::FILE* streamOf(const std::string& text)
{
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

TEST(TextUtil, StreamsSkipBlankAndCommentLines)
{
    struct {
        const char* text;
        // An int, so that EOF stays distinct from every character.
        int next;
    } cases[] = {
        {"rest of line\n\n   \n// comment\n  x data\n", 'x'},
        {"rest\r\n\r\n\t\r\n// comment\r\n7 8\r\n", '7'},  // CRLF file
        {"rest\n/ 5\n", '5'},                              // a lone "/" is dropped
        {"rest\n  \n// only a comment", EOF},
        {"no line feed", EOF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::FILE* f = streamOf(c.text);
        // getnlc drops the rest of the current line, then blank lines, comment lines and leading
        // blanks. It returns the first character of real data, or EOF if there is none.
        EXPECT_EQ(getnlc(f), c.next);
        if (c.next != EOF) {
            EXPECT_EQ(std::getc(f), c.next);  // pushed back
        }
        std::fclose(f);
    }

    // getnl stops directly behind the line feed, so 't' comes next; the remaining "wo" has no line
    // feed and gives EOF.
    std::FILE* f = streamOf("one\ntwo");
    EXPECT_EQ(getnl(f), '\n');
    EXPECT_EQ(std::getc(f), 't');
    EXPECT_EQ(getnl(f), EOF);
    std::fclose(f);
}

TEST(TextUtil, ComplexText)
{
    // The plain form prints the real and imaginary parts, the polar form the magnitude and the
    // angle in degrees: -2 becomes 2 at 180.0.
    EXPECT_STREQ(Str(std::complex<double>(1.5, -2), false), "{         1.5           -2}");
    EXPECT_STREQ(Str(std::complex<double>(0, 1), true), "P{           1   90.0}");
    EXPECT_STREQ(Str(std::complex<double>(-2, 0), true), "P{           2  180.0}");
    // Each result stays valid for 16 further calls.
    const char* first = Str(std::complex<double>(42, 0), false);
    // The set stores copies, so later calls cannot change them. With one shared buffer, first
    // would show 14 instead of 42 after the loop.
    std::set<std::string> seen;
    for (int i = 0; i < 15; ++i) seen.insert(Str(std::complex<double>(i, 0), false));
    EXPECT_EQ(seen.size(), 15u);
    EXPECT_STREQ(first, "{          42            0}");
}

TEST(TextUtil, ScanIntInLine)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
        int rest;  // characters left behind the number on success
    };
    // The limits of plus and minus 1000000 are themselves accepted; one step beyond fails.
    // Scanning stops at the first character that is no digit, so "1000000x" succeeds with one
    // character left.
    const Case cases[] = {
        {"  \t42 7", true, 42, 2}, {"-1000000", true, -1000000, 0}, {"1000000x", true, 1000000, 1},
        {"1000001", false, 0, 0},  {"-1000001", false, 0, 0},       {"  abc", false, 0, 0},
        {"", false, 0, 0},         {"+12;", true, 12, 1},
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        int v = -7;
        EXPECT_EQ(zrScanInt(p, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            // p is advanced past the number, so the length of what remains shows where the scan
            // stopped.
            EXPECT_EQ(std::strlen(p), static_cast<size_t>(c.rest)) << c.text;
        } else {
            EXPECT_EQ(v, -7) << c.text;  // left alone on failure
        }
    }
}

TEST(TextUtil, CommandLineOption)
{
    // An absent option gives null, a present one without a value gives "". Values are joined with
    // a blank up to the next option, and a null entry in between is skipped.
    struct Case {
        std::vector<const char*> argv;
        const char* option;
        const char* value;  // null: absent
    } cases[] = {
        {{"tessolan", "-pt", "8080", "-nosplash"}, "-pt", "8080"},
        {{"tessolan", "-pt", "-5", "-x"}, "-pt", "-5"},  // dash and digit is a value
        {{"tessolan", "-pt"}, "-pt", ""},
        {{"tessolan", "-x", "-pt", "a", nullptr, "b", "-y"}, "-pt", "a b"},
        {{"tessolan", "-ptx", "1"}, "-pt", nullptr},  // exact match only
        {{"-pt", "1"}, "-pt", nullptr},               // the program name is no option
        {{"tessolan", "-PT", "1"}, "-pt", nullptr},   // case-sensitive
        {{"tessolan", "-pt", " 99 "}, "-pt", "99"},   // trimmed
    };
    for (const Case& c : cases) {
        // The array has no closing null entry, so the count passed along is its only limit.
        std::vector<char*> argv;
        for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
        const char* v = zrGetOSCmdLineOpt(c.option, static_cast<int>(argv.size()), argv.data());
        if (c.value)
            EXPECT_STREQ(v, c.value);
        else
            EXPECT_EQ(v, nullptr);
    }
}

class DebugLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be an array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zrdbglogXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // Slots 0 to 9 keep their state beyond a test, so they are reset before the directory
        // holding their files goes.
        for (int s = 0; s < 10; ++s) DbgLogInit(s, nullptr);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!std::system(cmd.c_str());
    }
    // Opens the file anew on each call, so it sees only text that has already reached the file. A
    // missing file reads as "".
    std::string read(const std::string& p)
    {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir;
};

TEST_F(DebugLog, SlotsAppendFormattedText)
{
    const std::string log = dir + "/three.log";
    {
        // The temporary stream closes at the end of this statement, so the old text is on disk
        // before the slot is initialised.
        std::ofstream(log) << "stale";
    }
    DbgLogInit(3, log.c_str());
    EXPECT_EQ(read(log), "");  // created or emptied
    // No line break is added between writes: "n=7 " and "done\n" end up on one line.
    DbgLogWrite(3, "n=%d ", 7);
    DbgLogWrite(3, "%s\n", "done");
    EXPECT_EQ(read(log), "n=7 done\n");

    // Invalid or never initialised slots write nothing.
    DbgLogInit(10, (dir + "/ten.log").c_str());
    DbgLogWrite(10, "x");
    EXPECT_EQ(access((dir + "/ten.log").c_str(), F_OK), -1);
    DbgLogWrite(4, "x");
    DbgLogWrite(-1, "x");

    // A path that cannot be created leaves the slot disabled.
    DbgLogInit(3, (dir + "/no/such/dir.log").c_str());
    // Slot 3 wrote to three.log before; after the failed initialisation it must not go on using
    // that file.
    DbgLogWrite(3, "lost");
    EXPECT_EQ(read(log), "n=7 done\n");

    // Overlong texts are cut at 5007 characters.
    DbgLogInit(5, log.c_str());
    // Slot 5 now opens the same file, which empties it, so the result is exactly the 5007 kept
    // characters.
    const std::string big(6000, 'q');
    DbgLogWrite(5, "%s", big.c_str());
    EXPECT_EQ(read(log), std::string(5007, 'q'));
}

}  // namespace
