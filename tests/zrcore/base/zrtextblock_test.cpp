/*
 * Builds block texts in memory, from a fixture or in a temporary directory, loads them into
 * TextBlock objects and compares what is read, rewritten or reported with literal strings. Control
 * usually runs LoadBlock, then StartRead with gets up to EOB and EndRead, or StartWrite with
 * WriteLine and EndWrite. Two kinds of global state are involved: the record behind zrerr() and a
 * separate syntax error count, whose messages go to stdout. The Blocks fixture clears both around
 * its tests, while the two plain tests at the end run without it. Those cover quoting of line
 * texts and blocks that outlive the text they came from.
 */
#include "zrcore/base/zrtextblock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "zrcore/base/zrerror.h"

namespace {

// Binary mode keeps carriage returns, which the CR LF comparison depends on. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Binary mode again, so that the bytes on disk are exactly those of the string. A failed write is
// not reported here; it would show up when the file is loaded.
void WriteAll(const std::string& path, const std::string& s)
{
    std::ofstream out(path, std::ios::binary);
    out << s;
}

// The rewind to 0 makes the first gets or LoadBlock start at the first byte of the text. Append
// receives a plain C string, so a text with a zero byte inside would be cut there.
FBuff FromText(const std::string& s)
{
    FBuff b;
    b.Append(s.c_str());
    b.setPosn(0);
    return b;
}

// Three tests load this file and hard-code its names, comments and line counts, so an edit to it
// has to be matched in their expected strings.
const std::string kFixture = std::string(ZR_TEST_DATA_DIR) + "/textblock/nested.txt";

class Blocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Many checks compare the error code with 0 or the syntax error count with an exact
        // number, so a leftover from an earlier test would make them fail.
        zrerr().reset();
        ResetSyntaxErrFlag();
    }
    void TearDown() override
    {
        // Clearing afterwards too keeps errors provoked on purpose from reaching tests that do not
        // use this fixture.
        zrerr().reset();
        ResetSyntaxErrFlag();
    }
};

TEST_F(Blocks, NestedMixedCaseBlockEndsAtItsOwnEnd)
{
    // The keywords are recognized in any case and nesting is counted: "end" closes B, "End" closes
    // A, and only "y" stays in the source.
    FBuff src = FromText("begin <A(1.0)> \"n\"\nx\nBEGIN <B(2.1)>\nend\nEnd\ny\n");
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock(src));
    EXPECT_STREQ(b.getText(), "begin <A(1.0)> \"n\"\nx\nBEGIN <B(2.1)>\nend\nEnd\n");
    EXPECT_STREQ(b.getType(), "A");
    EXPECT_EQ(b.getMajorVer(), 1);
    EXPECT_EQ(b.getMinorVer(), 0);
    EXPECT_STREQ(b.getName(), "n");
    EXPECT_TRUE(b.Loaded());
    EXPECT_STREQ(src.gets(), "y\n");
    EXPECT_EQ((int)zrerr(), 0);
}

// Reads the fixture the way the system's readers do and returns what each
// reader saw, so that two copies of a file can be compared.
std::string ReadProject(FBuff& file)
{
    std::string seen;
    // The lower case type still matches the fixture's wgProject, because types compare without
    // regard to case. In the layer's signature a minor version of -1 accepts any minor, even for
    // an exact check.
    const TBlockSig project = {"wgproject", 2, 3};
    const TBlockSig layer = {"wgLayer", 1, -1};
    // LoadBlock judges just the next line it gets, so comment lines standing ahead of a block have
    // to be skipped by the source.
    file.SkipComments(true);
    TextBlock b;
    if (!b.LoadBlock(file)) return "no block";
    if (!b.StartRead(project, true)) return "refused";
    seen += std::string("[") + b.getName() + "]";
    while (!b.EOB()) {
        // The position is taken before the line is read, because a child has to load its own
        // header line. Once a line turns out to be a header, the parent goes back to this position
        // and hands over.
        const unsigned at = b.getPosn();
        const char* l = b.gets();
        std::string line = l;
        // The " <" in the pattern keeps a content line such as "begin2 is content too" from being
        // taken for a child. Only these two spellings are looked for; a header in capitals would
        // be recorded as a plain line.
        if (line.find("Begin <") != std::string::npos || line.find("begin <") != std::string::npos) {
            b.setPosn(at);
            TextBlock child;
            if (!child.LoadBlock(b) || !child.StartRead(layer, true)) return seen + " child failed";
            seen += std::string(" {") + child.getName();
            while (!child.EOB()) seen += std::string("|") + child.gets();
            child.EndRead();
            seen += "}";
            // Loading the child moved the parent past the child's end, so the loop goes on with
            // the line after it and the header in "line" is not recorded.
            continue;
        }
        seen += "|" + line;
    }
    b.EndRead();
    // The project block was taken out of the file whole, so the file now stands behind it and the
    // next load finds the following block.
    TextBlock notes;
    if (!notes.LoadBlock(file) || !notes.IsType("NOTES")) return seen + " no notes";
    seen += " notes:" + std::to_string(notes.getNBodyLines());
    return seen;
}

TEST_F(Blocks, FixtureReadsThroughNestedReaders)
{
    FBuff file;
    file.LoadFile(kFixture.c_str());
    ASSERT_EQ((int)zrerr(), 0) << zrerr().chars();
    // Indentation, blank lines and whole-line comments are gone, but a trailing comment such as
    // "// um" stays part of its line. Words that merely begin with a keyword, "ending" and
    // "begin2", neither close nor open a block.
    EXPECT_EQ(ReadProject(file),
              "[demo]|width 1.5 // um\n {core|index 3.45 // silicon\n"
              "|ending is content\n|begin2 is content too\n}|height 0.22\n notes:0");
    EXPECT_EQ((int)zrerr(), 0);

    // The block keeps its comments and blank lines verbatim.
    file.setPosn(0);
    file.SkipComments(true);
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock(file));
    const std::string text = b.getText();
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(text.rfind("begin <wgProject(2.3)> \"demo\"\n  // global settings\n", 0), 0u);
    EXPECT_NE(text.find("\n\n  Begin <wgLayer"), std::string::npos);
    // 18 is the length of "end // of project" plus its line feed: the comment behind the closing
    // word belongs to the block.
    EXPECT_EQ(text.substr(text.size() - 18), "end // of project\n");
    EXPECT_STREQ(b.getHeader(), "begin <wgProject(2.3)> \"demo\"\n");
    b.StartRead({"wgProject", 2, 3}, false);
    // The child counts with its own begin and end lines: 1 + 5 + 1 = 7. Comments and blank lines
    // do not count once reading has started.
    EXPECT_EQ(b.getNBodyLines(), 7);  // width, the layer's 5 lines, height
}

TEST_F(Blocks, CrLfCopyReadsIdentically)
{
    const std::string lf = ReadAll(kFixture);
    // An empty result means the fixture was not read. Going on would make the substr calls below
    // throw, since find would return npos.
    ASSERT_FALSE(lf.empty());
    std::string crlf;
    // Puts a carriage return before each line feed, so "a\n" becomes "a\r\n". This relies on the
    // fixture itself having bare line feeds.
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // mkdtemp replaces the six X characters in place, so the template must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zrtextblock_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/crlf.txt";
    WriteAll(path, crlf);

    FBuff a, b;
    a.LoadFile(kFixture.c_str());
    b.LoadFile(path.c_str());
    ASSERT_EQ((int)zrerr(), 0);
    // Equal texts show that the line ends are already converted while loading, before a block is
    // taken out.
    EXPECT_STREQ(a.getText(), b.getText());
    EXPECT_EQ(ReadProject(a), ReadProject(b));

    // A block taken from a CR LF text in memory reads the same too.
    TextBlock m1, m2;
    ASSERT_TRUE(m1.LoadBlock(lf.substr(lf.find("begin")).c_str()));
    ASSERT_TRUE(m2.LoadBlock(crlf.substr(crlf.find("begin")).c_str()));
    EXPECT_STREQ(m1.getText(), m2.getText());
    EXPECT_STREQ(m2.getName(), "demo");
    // The file goes first because rmdir only removes an empty directory.
    std::remove(path.c_str());
    rmdir(tmpl);
}

TEST_F(Blocks, HeaderParsing)
{
    struct Case {
        std::string text;
        std::string type;
        int major, minor;
        std::string name;
    };
    // Longer than the 255 characters kept of a name, so that the cut shows in the table below.
    const std::string longName(300, 'n');
    // Rows with type "" and version -1.-1 are refused headers. Some rows sit on both sides of a
    // limit: a type of 31 characters passes and one of 40 does not; "B(1.2)" has 6 characters, so
    // 249 blanks fill the brackets to exactly 255 and 250 go one too far. A name that is too long
    // is cut to 255 characters instead of refused.
    const Case cases[] = {
        {"begin <A(1.0)> \"n\"\nend\n", "A", 1, 0, "n"},
        {"begin <A(1.0)>\nend\n", "A", 1, 0, ""},
        // A header is type(major.minor) and nothing else: any other text
        // between the brackets gives a block of no type.
        {"begin <A>\nend\n", "", -1, -1, ""},
        {"begin <A(1)>\nend\n", "", -1, -1, ""},
        {"begin <A(x.0)>\nend\n", "", -1, -1, ""},
        {"begin <A(1.:)>\nend\n", "", -1, -1, ""},
        {"begin <A(1.0]>\nend\n", "", -1, -1, ""},
        {"begin <A[1.0)>\nend\n", "", -1, -1, ""},
        {"begin <A(1.0)x>\nend\n", "", -1, -1, ""},
        {"begin ?A(1.0)>\nend\n", "", -1, -1, ""},
        {"begin <tsln-rix-profile(2.0)>\nend\n", "tsln-rix-profile", 2, 0, ""},
        {"bEgIn   <Typ(12.34)>   \"a b c\" free text\nend\n", "Typ", 12, 34, "a b c"},
        // A body line starting with a double quote is not the block's name.
        {"begin <A(1.0)>\n\"quoted\" 1\nend\n", "A", 1, 0, ""},
        {"begin <" + std::string(40, 'T') + "(1.0)>\nend\n", "", -1, -1, ""},
        {"begin <" + std::string(31, 'T') + "(1.0)>\nend\n", std::string(31, 'T'), 1, 0, ""},
        {"begin <A(1.0)> \"" + longName + "\"\nend\n", "A", 1, 0, std::string(255, 'n')},
        // 255 characters between the brackets are allowed, 300 are not a header.
        {"begin <B(1.2)" + std::string(249, ' ') + ">\nend\n", "B", 1, 2, ""},
        {"begin <B(1.2)" + std::string(250, ' ') + ">\nend\n", "", -1, -1, ""},
        {"begin <" + std::string(300, 'h') + ">\nend\n", "", -1, -1, ""},
        {"begin <A(1.0)\nend\n", "", -1, -1, ""},
        {"begin\nend\n", "", -1, -1, ""},
    };
    for (const Case& c : cases) {
        // The count is expected to be 0 or 1 for each row alone, so it must not add up over the
        // loop.
        ResetSyntaxErrFlag();
        TextBlock b;
        testing::internal::CaptureStdout();
        // LoadBlock succeeds for refused headers as well, since begin and end still pair up.
        // Whether the header itself was understood is told by Loaded.
        ASSERT_TRUE(b.LoadBlock(c.text.c_str())) << c.text;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(b.getType(), c.type) << c.text;
        EXPECT_EQ(b.getMajorVer(), c.major) << c.text;
        EXPECT_EQ(b.getMinorVer(), c.minor) << c.text;
        EXPECT_EQ(b.getName(), c.name) << c.text;
        EXPECT_EQ(b.Loaded(), c.major != -1) << c.text;
        EXPECT_EQ((int)zrerr(), 0) << c.text;
        // A "begin" line that is no header is a syntax error of the text,
        // said naming the line.
        const std::string line = c.text.substr(0, c.text.find('\n') + 1);
        // The syntax error count and the printed message are the only reports of a refused header;
        // the error record stays at 0, as checked above.
        EXPECT_EQ(GetSyntaxErrCount(), b.Loaded() ? 0 : 1) << c.text;
        EXPECT_EQ(out, b.Loaded() ? "" : "syntax error in line:\n" + line + "\n") << c.text;
    }

    // A refused header is a block of no type: its reader refuses it naming
    // the line, and the source has moved past the block.
    const std::string header = "begin <" + std::string(300, 'h') + ">\n";
    // The header has 300 characters between its brackets, so it is refused, while "x" and "end"
    // still delimit a block that can be skipped as a whole.
    FBuff src = FromText(header + "x\nend\nnext\n");
    TextBlock b;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(b.LoadBlock(src));
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(src.gets(), "next\n");
    EXPECT_FALSE(b.StartRead({"h", 1, 0}, false));
    EXPECT_EQ((int)zrerr(), 1);
    // The message shows (?.?) because the type alone decided; no version was compared.
    EXPECT_EQ(zrerr().chars(), "Expected \"begin <h(?.?)>\" in block beginning\r\n" + header + "\r\n");
    // Loading the bad header already counted one syntax error, and StartRead filled the error
    // record. Both are cleared so that what follows is the result of CheckStartRead alone.
    zrerr().reset();
    ResetSyntaxErrFlag();
    testing::internal::CaptureStdout();
    // CheckStartRead refuses the same block by printing and counting a syntax error, where
    // StartRead sets the error record.
    EXPECT_FALSE(b.CheckStartRead({"h", 1, 0}, false));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ((int)zrerr(), 0);
    EXPECT_EQ(GetSyntaxErrCount(), 1);
    EXPECT_EQ(out, "Unexpected type in block beginning: " + header + "   required type: h\n");
}

TEST_F(Blocks, NotABlockAndMissingEnd)
{
    FBuff notBegin = FromText("x\nbegin <A(1.0)>\nend\n");
    TextBlock b;
    EXPECT_FALSE(b.LoadBlock(notBegin));
    // "x" and its line feed are 2 bytes. Because the line is consumed, the next call finds the
    // real header, and the same TextBlock can be used again after the failed load.
    EXPECT_EQ(notBegin.getPosn(), 2u);  // the line stays consumed
    EXPECT_TRUE(b.LoadBlock(notBegin));

    // The keyword must be a whole word. A line that is no block start is an ordinary "no" and sets
    // no error.
    FBuff word = FromText("beginning <A(1.0)>\nend\n");
    EXPECT_FALSE(b.LoadBlock(word));
    EXPECT_EQ((int)zrerr(), 0);

    // The only "end" closes B, so A has none.
    FBuff missing = FromText("begin <A(1.0)>\n// c\n// d\nx\nbegin <B(1.0)>\nend\n");
    missing.SkipComments(true);
    TextBlock m;
    EXPECT_FALSE(m.LoadBlock(missing));
    EXPECT_EQ((int)zrerr(), 1);
    EXPECT_STREQ(zrerr().chars(), "Missing \"end\" in block beginning\r\nbegin <A(1.0)>\n\r\n");
    // "begin <A(1.0)>" has 14 characters, plus the line feed makes 15. Going back here lets a
    // caller read on inside the broken block.
    EXPECT_EQ(missing.getPosn(), 15u);  // just after the header line
    EXPECT_FALSE(m.Loaded());
    // the source's comment skipping is restored
    EXPECT_STREQ(missing.gets(), "// c\n");
    // The line at the restored position came back as it is, although it is a comment. Skipping
    // shows on this call, which passes over "// d".
    EXPECT_STREQ(missing.gets(), "x\n");
}

TEST_F(Blocks, StartReadChecks)
{
    const char* text = "begin <A(1.3)> \"n\"\n// c\n\n  first\nend\n";
    const std::string header = "begin <A(1.3)> \"n\"\n";
    struct Case {
        TBlockSig sig;
        bool exact;
        std::string error;
    };
    // An empty error string marks a signature that must be accepted. Versions matter only with
    // "exact" set, so 7.7 passes against 1.3 without it, while 1.2 fails with it. A wrong type is
    // refused either way.
    const Case cases[] = {
        {{"a", 1, 3}, true, ""},
        {{"A", 1, -1}, true, ""},
        {{"A", 1, 2}, false, ""},
        {{"A", 7, 7}, false, ""},
        {{"A", 1, 2}, true, "Expected version (1.2) in block beginning\r\n" + header + "\r\n"},
        {{"A", 2, 3}, true, "Expected version (2.3) in block beginning\r\n" + header + "\r\n"},
        {{"B", 1, 3}, false, "Expected \"begin <B(?.?)>\" in block beginning\r\n" + header + "\r\n"},
    };
    for (const Case& c : cases) {
        zrerr().reset();
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(text));
        const bool ok = b.StartRead(c.sig, c.exact);
        EXPECT_EQ(ok, c.error.empty()) << c.sig.type << c.sig.major << c.sig.minor;
        EXPECT_EQ(zrerr().chars(), c.error);
        if (ok) {
            // The comment and the blank line ahead of the content are skipped and the indentation
            // is removed. With "end" next, EOB is already true, so a reader never has to look at
            // the closing line.
            EXPECT_STREQ(b.gets(), "first\n");
            EXPECT_TRUE(b.EOB());
        }

        ResetSyntaxErrFlag();
        zrerr().reset();
        // A second block is loaded from the same text, because the first one has been read to its
        // end. It runs the same signatures through the variant that prints its refusals.
        TextBlock s;
        ASSERT_TRUE(s.LoadBlock(text));
        testing::internal::CaptureStdout();
        EXPECT_EQ(s.CheckStartRead(c.sig, c.exact), c.error.empty());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(GetSyntaxErrCount(), c.error.empty() ? 0 : 1);
        EXPECT_EQ((int)zrerr(), 0);
        // The first letter of the signature picks the expected message: B stands for a wrong type,
        // capital A for a wrong version. The lower case "a" row is accepted and reaches neither
        // branch.
        if (!c.error.empty() && c.sig.type[0] == 'B') {
            EXPECT_EQ(out, "Unexpected type in block beginning: " + header + "   required type: B\n");
        }
        if (!c.error.empty() && c.sig.type[0] == 'A') {
            EXPECT_EQ(out, "Unexpected version in block beginning: " + header + "   required version: " +
                               std::to_string(c.sig.major) + "." + std::to_string(c.sig.minor) + "\n");
        }
    }

    TextBlock never;
    EXPECT_FALSE(never.StartRead({"A", 1, 0}, false));
    // A block that was never loaded gives its own code, 507, instead of the 1 of a mismatch. EOB
    // is true for it, so a loop running until EOB ends at once.
    EXPECT_EQ((int)zrerr(), 507);
    EXPECT_TRUE(never.EOB());
}

TEST_F(Blocks, VeryLongHeaderLineInSyntaxMessage)
{
    // The free text after the header may be long; quoting it in a syntax
    // message must not end the program.
    const std::string tail(6000, 'z');
    const std::string text = "begin <A(1.0)> \"n\" " + tail + "\nend\n";
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock(text.c_str()));
    EXPECT_STREQ(b.getName(), "n");
    testing::internal::CaptureStdout();
    // The type mismatch is there to force a message that quotes the header line, 6000 character
    // tail included. The text must come out whole, with the required type still behind it.
    EXPECT_FALSE(b.CheckStartRead({"B", 1, 0}, false));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetSyntaxErrCount(), 1);
    EXPECT_NE(out.find(tail), std::string::npos);
    EXPECT_NE(out.find("required type: B"), std::string::npos);
}

TEST_F(Blocks, VersionPredicates)
{
    struct Case {
        int major, minor;
        bool atLeast12, after12, isVersion1_2to4;
    };
    // Major decides before minor: 2.0 is later than 1.2 although its minor is smaller, and 0.9 is
    // earlier although its minor is larger.
    const Case cases[] = {
        {1, 2, true, false, true}, {1, 3, true, true, true},    {1, 5, true, true, false},
        {2, 0, true, true, false}, {1, 1, false, false, false}, {0, 9, false, false, false},
    };
    for (const Case& c : cases) {
        TextBlock b;
        const std::string text = "begin <V(" + std::to_string(c.major) + "." + std::to_string(c.minor) + ")>\nend\n";
        ASSERT_TRUE(b.LoadBlock(text.c_str()));
        const TBlockSig v12 = {"V", 1, 2};
        EXPECT_EQ(b.VersionAtLeast(1, 2), c.atLeast12) << text;
        EXPECT_EQ(b.VersionAtLeast(v12), c.atLeast12) << text;
        EXPECT_EQ(b.IsBeforeVersion(1, 2), !c.atLeast12) << text;
        // "After" is strict and "at least" is not: for 1.2 itself the first is false and the
        // second true.
        EXPECT_EQ(b.IsAfterVersion(1, 2), c.after12) << text;
        EXPECT_EQ(b.IsAfterVersion(v12), c.after12) << text;
        // The three-number form takes one major and a range of minors: 1.2 and 1.3 are inside, 1.5
        // and 2.0 are outside. With -1 for both bounds any minor of that major will do.
        EXPECT_EQ(b.IsVersion(1, 2, 4), c.isVersion1_2to4) << text;
        EXPECT_EQ(b.IsVersion(1, -1, -1), c.major == 1) << text;
        EXPECT_EQ(b.IsVersion(v12), c.major == 1 && c.minor == 2) << text;
        EXPECT_TRUE(b.IsType("v"));
    }
}

TEST_F(Blocks, SeparateChecksReportMismatches)
{
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock("begin <A(1.3)>\nend\n"));
    const std::string h = "begin <A(1.3)>\n";
    // These checks answer the other way round from StartRead: true means a mismatch was found and
    // reported, false means the block fits.
    EXPECT_FALSE(b.eCheckType("a"));
    EXPECT_FALSE(b.eCheckVersion(1, 2, 4));
    EXPECT_FALSE(b.eCheckVersion(1, -1, -1));
    EXPECT_FALSE(b.eCheckSig({"A", 1, -1}));
    EXPECT_EQ((int)zrerr(), 0);

    struct Case {
        int which;
        std::string msg;
    };
    // The block is 1.3. For the range 4 to 5 the message names the upper bound, 1.5; without an
    // upper bound it names the single wanted version, 1.2. A signature with the wrong type is
    // quoted with its full version instead of (?.?).
    const Case cases[] = {
        {0, "Expected \"begin <B(?.?)>\" in block beginning\r\n" + h + "\r\n"},
        {1, "Expected version (1.2) in block beginning\r\n" + h + "\r\n"},
        {2, "Expected version (1.5) in block beginning\r\n" + h + "\r\n"},
        {3, "Expected \"begin <B(1.3)>\" in block beginning\r\n" + h + "\r\n"},
        {4, "Expected block version (1.2) in block beginning\r\n" + h + "\r\n"},
    };
    for (const Case& c : cases) {
        zrerr().reset();
        // Starting from false makes a row without a matching case fail the check below instead of
        // passing unnoticed.
        bool r = false;
        switch (c.which) {
            case 0:
                r = b.eCheckType("B");
                break;
            case 1:
                r = b.eCheckVersion(1, 2, -1);
                break;
            case 2:
                r = b.eCheckVersion(1, 4, 5);
                break;
            case 3:
                r = b.eCheckSig({"B", 1, 3});
                break;
            case 4:
                r = b.eCheckSig({"A", 1, 2});
                break;
        }
        EXPECT_TRUE(r) << c.which;
        EXPECT_EQ(zrerr().chars(), c.msg);
        EXPECT_EQ((int)zrerr(), 1);
    }
}

TEST_F(Blocks, RewriteKeepsComments)
{
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock("begin <A(1.0)> \"n\"\n// keep\n3 // three\n4\nend\n"));
    ASSERT_TRUE(b.StartRead({"A", 1, 0}, true));
    EXPECT_STREQ(b.gets(), "3 // three\n");
    b.EndRead();
    // The block's own name and type are passed back in.
    b.StartWrite({b.getType(), 1, 0}, b.getName(), nullptr);
    b.WriteLine("5");
    b.EndWrite();
    // The new line took the place of "3" and inherited its trailing comment; the blank in front of
    // the comment is not kept. The old "4" had no new line to replace it and disappeared. The kept
    // comment line is now indented like the content.
    EXPECT_STREQ(b.getText(), "begin <A(1.0)> \"n\"\n  // keep\n  5// three\nend\n");

    // More lines than before, trailing and following comments in order.
    TextBlock l;
    ASSERT_TRUE(
        l.LoadBlock("begin <L(1.0)> \"p\"\n  // head\n  1 2 // a\n  // after a\n"
                    "  3 4\n  5 6 // c\nend\n"));
    l.StartWrite({"L", 1, 1}, "q", nullptr);
    // Old and new lines are paired by order, not by their text: the third, "30 31", gets "// c"
    // from the old third line. The fourth has no old partner and goes in before the end.
    for (int i = 1; i <= 4; ++i) l.writeline("%d %d", 10 * i, 10 * i + 1);
    l.EndWrite();
    EXPECT_STREQ(l.getText(),
                 "begin <L(1.1)> \"q\"\n  // head\n  10 11// a\n  // after a\n"
                 "  20 21\n  30 31// c\n  40 41\nend\n");
    EXPECT_STREQ(l.getName(), "q");
    EXPECT_EQ(l.getMinorVer(), 1);

    // Blank lines are not content lines: comments stay beside their lines
    // and the layout of the old text survives.
    TextBlock gaps;
    ASSERT_TRUE(
        gaps.LoadBlock("begin <G(1.0)>\n\n  // top\n  a 1 // x\n\n  // section\n"
                       "  b 2 // y\n\nend\n"));
    // A null name writes a header without a quoted name; an empty one does the same further down.
    gaps.StartWrite({"G", 1, 0}, nullptr, nullptr);
    gaps.WriteLine("a 10");
    gaps.WriteLine("b 20");
    gaps.EndWrite();
    EXPECT_STREQ(gaps.getText(),
                 "begin <G(1.0)>\n\n  // top\n  a 10// x\n\n  // section\n"
                 "  b 20// y\n\nend\n");

    // First write: no old content, plain lines; a template supplies comments.
    TextBlock fresh;
    fresh.StartWrite({"F", 1, 0}, "", nullptr);
    fresh.WriteLine("a");
    fresh.EndWrite();
    EXPECT_EQ(std::string(fresh.getText()), "begin <F(1.0)>\n  a\nend\n");

    TextBlock templ;
    // The template plays the part of old content for a block that has none: its comments are kept,
    // its line "x" is replaced by the first new line, and the second is added behind. The name
    // comes from the argument, not from the template's header.
    templ.StartWrite({"F", 1, 0}, "t", "begin <F(1.0)>\n// from template\nx // tx\nend\n");
    templ.WriteLine("first");
    templ.WriteLine("second");
    templ.EndWrite();
    EXPECT_STREQ(templ.getText(), "begin <F(1.0)> \"t\"\n  // from template\n  first// tx\n  second\nend\n");
}

// A reader that keeps the rest of its line as text (a layer's flags) gives
// the trailing comment back to its writer: the rewrite must then not add the
// comment a second time, or it grows on every save.
TEST_F(Blocks, CommentKeptByTheReaderIsNotAddedAgain)
{
    // The comments start in different ways ("/// b", "//x // y"), so recognizing a comment that is
    // already there must not depend on a blank after the slashes or on a single mark.
    const std::string first =
        "begin <S(1.0)>\n  // top\n  1.5 si 0 /// b\n  2 air 3 // auend\n  4 air 1 //x // y\n  5 air 2\nend\n";
    std::string text = first;
    // Each round reads what the round before wrote, so a comment that is doubled or reformatted
    // just a little would build up and be seen.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(text.c_str()));
        ASSERT_TRUE(b.StartRead({"S", 1, 0}, true));
        std::vector<std::string> lines;
        while (const char* l = b.gets()) {
            // Ends at the closing line without using EOB. The prefix test would also stop at
            // content that begins with "end", which this text does not have.
            if (!*l || std::strncmp(l, "end", 3) == 0) break;
            std::string line = l;
            while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
            lines.push_back(line);
        }
        b.EndRead();
        // The four content lines; "// top" is skipped by the reader and has to come back from the
        // old text during the rewrite.
        ASSERT_EQ(lines.size(), 4u);
        b.StartWrite({"S", 1, 0}, nullptr, nullptr);
        // Passing the line through "%s" keeps a percent sign in it from being read as a format.
        for (const std::string& l : lines) b.writeline("%s", l.c_str());
        b.EndWrite();
        EXPECT_EQ(std::string(b.getText()), first);
        text = b.getText();
    }
}

TEST_F(Blocks, RewriteOfNestedFixtureKeepsCommentsAroundChildren)
{
    FBuff file;
    file.LoadFile(kFixture.c_str());
    file.SkipComments(true);
    TextBlock project, layer;
    ASSERT_TRUE(project.LoadBlock(file));
    ASSERT_TRUE(project.StartRead({"wgProject", 2, 3}, true));
    // The three steps must follow the order of the file: gets takes the line before the child,
    // LoadBlock moves the parent past the whole child, and gets then finds the line behind it.
    project.gets();                         // width
    ASSERT_TRUE(layer.LoadBlock(project));  // the nested reader takes over
    project.gets();                         // height
    project.EndRead();

    // Each object rewrites its own block; the child is appended whole.
    project.StartWrite({"wgProject", 2, 3}, project.getName(), nullptr);
    project.writeline("width %g", 1.5);
    // The layer was loaded but never read. StartWrite needs just its old text, which supplies the
    // "// silicon" comment.
    layer.StartWrite({"wgLayer", 1, 0}, "core", nullptr);
    layer.WriteLine("index 3.45");
    layer.WriteLine("ending is content");
    layer.WriteLine("begin2 is content too");
    layer.EndWrite();
    // The child has to be finished with EndWrite before this, as its text is taken over as a
    // whole. It counts as one piece when old comments are placed, so "// between the layers" still
    // follows it, and its lines are indented one level deeper.
    project.Append(layer);
    project.writeline("height %g", 0.22);
    project.EndWrite();
    EXPECT_STREQ(project.getText(),
                 "begin <wgProject(2.3)> \"demo\"\n"
                 "  // global settings\n"
                 "  width 1.5// um\n"
                 "\n"
                 "  begin <wgLayer(1.0)> \"core\"\n"
                 "    index 3.45// silicon\n"
                 "    ending is content\n"
                 "    begin2 is content too\n"
                 "  end\n"
                 "  // between the layers\n"
                 "  height 0.22\n"
                 "end\n");
}

TEST_F(Blocks, WriteNestedSaveAndReadBack)
{
    TextBlock parent, child, grandchild;
    parent.StartWrite({"P", 1, 0}, "p", nullptr);
    parent.writeline("a %d", 1);
    child.StartWrite({"C", 2, 1}, "c", nullptr);
    child.WriteLine("x");
    grandchild.StartWrite({"G", 3, 0}, nullptr, nullptr);
    grandchild.WriteLine("deep");
    // Blocks are closed from the inside out, each one before it is appended. Every Append adds two
    // blanks, so "deep" ends up with six: two from its own block and two for each enclosing one.
    grandchild.EndWrite();
    child.Append(grandchild);
    child.EndWrite();
    parent.Append(child);
    parent.writeline("b %s", "two");
    parent.EndWrite();
    const char* expected =
        "begin <P(1.0)> \"p\"\n  a 1\n  begin <C(2.1)> \"c\"\n    x\n    begin <G(3.0)>\n"
        "      deep\n    end\n  end\n  b two\nend\n";
    EXPECT_STREQ(parent.getText(), expected);

    char tmpl[] = "/tmp/zrtextblock_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/p.txt";
    FBuff file;
    file.Append(parent);
    file.SaveFile(path.c_str());
    ASSERT_EQ((int)zrerr(), 0);
    EXPECT_EQ(ReadAll(path), expected);

    FBuff in;
    // No rewind is needed after LoadFile: the block is found at once, whereas texts built with
    // Append are set back to 0 first.
    in.LoadFile(path.c_str());
    TextBlock p;
    ASSERT_TRUE(p.LoadBlock(in));
    ASSERT_TRUE(p.StartRead({"P", 1, 0}, true));
    EXPECT_STREQ(p.gets(), "a 1\n");
    TextBlock c;
    ASSERT_TRUE(c.LoadBlock(p));
    EXPECT_STREQ(c.getType(), "C");
    EXPECT_STREQ(c.getName(), "c");
    // The four lines are "x", the begin line of G, "deep" and the end of G.
    EXPECT_EQ(c.getNBodyLines(), 4);  // with comment skipping off: x and G's three lines
    EXPECT_STREQ(p.gets(), "b two\n");
    EXPECT_TRUE(p.EOB());
    std::remove(path.c_str());
    rmdir(tmpl);
}

TEST_F(Blocks, HeadersAndCopies)
{
    EXPECT_STREQ(TextBlock::MakeTBlockHeader({"A", 1, 0}, ""), "begin <A(1.0)>\n");
    EXPECT_STREQ(TextBlock::MakeTBlockHeader({"A", 1, 0}, nullptr), "begin <A(1.0)>\n");
    // The header is put together from the numbers as given; -1 is written out and not treated as
    // "any".
    EXPECT_STREQ(TextBlock::MakeTBlockHeader({"A", -1, 12}, "x y"), "begin <A(-1.12)> \"x y\"\n");
    const std::string type(100, 't'), name(1000, 'm');
    // Nothing is cut here, although a loaded or set type is limited to 31 characters and a loaded
    // name to 255.
    EXPECT_EQ(std::string(TextBlock::MakeTBlockHeader({type.c_str(), 123456789, -123456789}, name.c_str())),
              "begin <" + type + "(123456789.-123456789)> \"" + name + "\"\n");

    TextBlock h;
    h.setHeader({"T", 3, 4}, "nm");
    // Building a block by hand, without StartWrite, gives no indentation. A line that already ends
    // in a line feed does not get a second one.
    h.WriteLine("q\n");
    h.AppendEnd();
    EXPECT_STREQ(h.getText(), "begin <T(3.4)> \"nm\"\nq\nend\n");
    EXPECT_STREQ(h.getHeader(), "begin <T(3.4)> \"nm\"\n");
    // Setting a type cuts it to 31 characters, whereas a header read from text with a type that
    // long is refused.
    h.setType(std::string(40, 'k').c_str());
    EXPECT_EQ(std::string(h.getType()), std::string(31, 'k'));

    TextBlock a;
    ASSERT_TRUE(a.LoadBlock("begin <A(1.2)> \"orig\"\n  v\nend\n"));
    TextBlock copy(a);
    // Changing the original after the copy was made shows that the copy holds a name of its own.
    a.setName("changed");
    EXPECT_STREQ(copy.getName(), "orig");
    EXPECT_EQ(copy.getMinorVer(), 2);
    ASSERT_TRUE(copy.StartRead({"A", 1, 2}, true));
    EXPECT_STREQ(copy.gets(), "v\n");
    TextBlock assigned;
    assigned = a;
    EXPECT_STREQ(assigned.getName(), "changed");
    EXPECT_STREQ(assigned.getType(), "A");
    EXPECT_TRUE(assigned.StartRead({"A", 1, 2}, true));
    // The copy is still at its end after another block with the same text was started, so the read
    // position belongs to each object.
    EXPECT_TRUE(copy.EOB());
}

}  // namespace

// Line texts: what stays as it is, what is quoted, and that the quoted form
// gives every text back (and refuses broken ones).
TEST(LineTexts, PlainOrQuotedAndBackAgain)
{
    // Control characters, a comment mark, blanks at either end and a leading quote force quoting.
    // The words begin and end do so in any case, but only at the start of a line and as whole
    // words. In quotes every slash that follows a slash is escaped, so "a//b" becomes "a/\/b".
    // Backslashes in plain text stay single, since only a leading quote marks the escaped form.
    struct Row {
        const char* name;
        std::string text;
        bool atLineStart;
        const char* written;
    } rows[] = {
        {"plain", "2*x+1", false, "2*x+1"},
        {"empty", "", false, ""},
        {"inner blanks", "a + b", false, "a + b"},
        {"line feed", "1\nend", false, "\"1\\nend\""},
        {"carriage return", "a\rb", false, "\"a\\rb\""},
        {"tab", "a\tb", false, "\"a\\tb\""},
        {"control", std::string("a\x01z"), false, "\"a\\x01z\""},
        {"delete", "a\x7f", false, "\"a\\x7f\""},
        {"comment mark", "a//b///", false, "\"a/\\/b/\\/\\/\""},
        {"single slash", "a/b", false, "a/b"},
        {"leading blank", " a", false, "\" a\""},
        {"trailing tab", "a\t", false, "\"a\\t\""},
        {"leading quote", "\"s\"", false, "\"\\\"s\\\"\""},
        {"inner quote", "a\"b", false, "a\"b"},
        {"backslash", "a\\n", false, "a\\n"},
        {"quoted backslash", " \\", false, "\" \\\\\""},
        {"end word at start", "END x", true, "\"END x\""},
        {"begin word at start", "begin", true, "\"begin\""},
        {"end word inside", "END x", false, "END x"},
        {"longer word", "ending", true, "ending"},
        {"high bytes", "\xc3\xa9\xff", false, "\xc3\xa9\xff"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string w = zrEncodeLineText(row.text, row.atLineStart);
        EXPECT_EQ(w, row.written);
        // Quotes every row, even those that are written plain above, so the way back is tested for
        // all of them. The comment behind checks that reading stops right after the closing quote.
        const std::string line = zrQuoteLineText(row.text.data(), row.text.size()) + " // comment";
        std::string back;
        const char* end = nullptr;
        ASSERT_TRUE(zrUnquoteLineText(line.c_str(), back, &end));
        EXPECT_EQ(back, row.text);
        EXPECT_STREQ(end, " // comment");
    }
    // Puts each byte next to both quotes. Zero is left out because the quoted form refuses it, as
    // the "zero byte" row below shows.
    for (int c = 1; c < 256; ++c) {
        SCOPED_TRACE("byte " + std::to_string(c));
        const std::string t = std::string(1, char(c)) + "x" + std::string(1, char(c));
        const std::string q = zrQuoteLineText(t.data(), t.size());
        EXPECT_EQ(q.find('\n'), std::string::npos);
        EXPECT_EQ(q.find("//"), std::string::npos);
        std::string back;
        ASSERT_TRUE(zrUnquoteLineText(q.c_str(), back, nullptr));
        EXPECT_EQ(back, t);
    }
    struct Broken {
        const char* name;
        const char* text;
    } broken[] = {
        {"no quote", "abc"},      {"unclosed", "\"abc"},      {"escape at end", "\"ab\\"},
        {"bad hex", "\"\\x4g\""}, {"zero byte", "\"\\x00\""}, {"line end inside", "\"a\nb\""},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        std::string out;
        EXPECT_FALSE(zrUnquoteLineText(b.text, out, nullptr));
    }
}

// Blocks read out of an enclosing text view it without copying: what they
// read stays right when the enclosing text changes, is reloaded or dies,
// and a broken block is still reported.
TEST(BlockViews, NestedBlocksSurviveTheirSource)
{
    // b and d are siblings inside a, and c lies inside b, so both a view of a view and two views
    // of the same source are covered.
    const std::string text =
        "begin <a(1.0)> \"A\"\n"
        "  one\n"
        "  begin <b(1.0)> \"B\"\n"
        "    two\n"
        "    begin <c(1.0)> \"C\"\n"
        "      three\n"
        "    end\n"
        "  end\n"
        "  begin <d(1.0)> \"D\"\n"
        "    four\n"
        "  end\n"
        "end\n";
    struct Row {
        const char* name;
        void (*change)(FBuff& file, TextBlock& a);
    } rows[] = {
        {"source unchanged", [](FBuff&, TextBlock&) {}},
        {"file cleared and refilled",
         [](FBuff& f, TextBlock&) {
             // Empties the file and fills it with another text while the blocks taken from it are
             // still in use.
             f.unalloc();
             f.Append("begin <x(1.0)>\nend\n");
         }},
        {"outer block rewritten",
         [](FBuff&, TextBlock& a) {
             a.StartWrite(TBlockSig{"z", 9, 9}, "Z", nullptr);
             a.WriteLine("other\n");
             a.EndWrite();
         }},
        {"file appended to", [](FBuff& f, TextBlock&) { f.Append(std::string(100000, 'q').c_str()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // File and outer block live on the heap so that they can be destroyed in the middle of the
        // test while b, c and d go on.
        auto file = std::make_unique<FBuff>();
        file->Append(text.c_str());
        file->setPosn(0);
        auto a = std::make_unique<TextBlock>();
        ASSERT_TRUE(a->LoadBlock(*file));
        ASSERT_TRUE(a->StartRead(TBlockSig{"a", 1, 0}, true));
        EXPECT_STREQ(a->gets(), "one\n");
        TextBlock b, d;
        // Each load moves a past one child, so the second call finds d, and a is then at its end.
        ASSERT_TRUE(b.LoadBlock(*a));
        ASSERT_TRUE(d.LoadBlock(*a));
        EXPECT_TRUE(a->EOB());
        ASSERT_TRUE(b.StartRead(TBlockSig{"b", 1, 0}, true));
        EXPECT_STREQ(b.gets(), "two\n");
        TextBlock c;
        ASSERT_TRUE(c.LoadBlock(b));
        // The change comes after all loads but before the texts of b, c and d are compared, so a
        // view that depended on its source would now show wrong text.
        row.change(*file, *a);
        a.reset();
        file.reset();
        EXPECT_STREQ(c.getName(), "C");
        // The header line has lost its indentation because the enclosing block was being read,
        // while the lines below keep theirs.
        EXPECT_STREQ(c.getText(), "begin <c(1.0)> \"C\"\n      three\n    end\n");
        EXPECT_STREQ(d.getText(), "begin <d(1.0)> \"D\"\n    four\n  end\n");
        EXPECT_STREQ(b.getHeader(), "begin <b(1.0)> \"B\"\n");
        ASSERT_TRUE(c.StartRead(TBlockSig{"c", 1, 0}, true));
        EXPECT_STREQ(c.gets(), "three\n");
        EXPECT_TRUE(c.EOB());
        TextBlock copy(d);
        EXPECT_STREQ(copy.getText(), d.getText());
    }

    // A block without its end is still refused, the source then standing
    // after its header line.
    FBuff broken;
    broken.Append("  begin <a(1.0)>\n  begin <b(1.0)>\n  x\n  end\n");
    broken.setPosn(0);
    TextBlock outer;
    zrerr().reset();
    EXPECT_FALSE(outer.LoadBlock(broken));
    EXPECT_NE(std::string(zrerr().chars(true)).find("Missing \"end\""), std::string::npos);
    TextBlock inner;
    // Works because the failed load left the source right behind the header of a. Nobody started
    // reading that source, so here the header of b keeps its two blanks.
    ASSERT_TRUE(inner.LoadBlock(broken));
    EXPECT_STREQ(inner.getText(), "  begin <b(1.0)>\n  x\n  end\n");
}
