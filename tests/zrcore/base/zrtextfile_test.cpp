#include "zrcore/base/zrtextfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlineends.h"

namespace {

// Exposes the storage sizes that the growth rules are about.
struct Probe : FBuff {
    size_t cap() const { return m_text.size; }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& path, const std::string& s)
{
    std::ofstream out(path, std::ios::binary);
    out << s;
}

class TextFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        char tmpl[] = "/tmp/zrtextfile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        zrerr().reset();
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    std::string dir;
};

FBuff FromText(const char* s)
{
    FBuff b;
    b.Append(s);
    b.setPosn(0);
    return b;
}

TEST(CBuffSizing, ReplacesStorageOnlyWhenTheRuleSaysSo)
{
    struct Step {
        size_t n;
        size_t size;
        size_t average;
    };
    // average = (n + 7 * average) / 8 first; storage replaced when n grows
    // beyond the size, falls below a quarter of the average, or is 0.
    const Step steps[] = {
        {100, 100, 12}, {50, 100, 16}, {101, 101, 26}, {7, 101, 23}, {5, 101, 20}, {4, 101, 18}, {3, 3, 16}, {0, 0, 14},
    };
    CBuff b;
    for (const Step& s : steps) {
        b.setlen(s.n);
        EXPECT_EQ(b.size, s.size) << "request " << s.n;
        EXPECT_EQ(b.average, s.average) << "request " << s.n;
        EXPECT_EQ(b.data == nullptr, s.size == 0);
    }
    CBuff src;
    src.setlen(5);
    std::memcpy(src.data, "abcd", 5);
    CBuff dst(src);  // copy construction copies nothing
    EXPECT_EQ(dst.data, nullptr);
    dst.copyfrom(src);
    EXPECT_STREQ(dst.data, "abcd");
}

TEST_F(TextFile, GrowsInSteps)
{
    Probe p;
    EXPECT_FALSE(p.alloced());
    EXPECT_EQ(p.gets(), nullptr);
    p.Append(std::string(5000, 'x').c_str());
    EXPECT_EQ(p.cap(), 8192u);
    EXPECT_EQ(p.getLen(), 5000u);
    EXPECT_EQ(p.getPosn(), 5000u);  // appending advances the position too

    Probe ind;
    ind.setBlockIndent(3);
    ind.Append("a");
    ind.Append("b\n");
    EXPECT_STREQ(ind.getText(), "   a   b\n");
}

TEST_F(TextFile, LoadSaveRoundTrip)
{
    const std::string path = dir + "/ten.txt";
    std::string content;
    for (int i = 0; content.size() < 10000; ++i) content += "line " + std::to_string(i) + " // note\n";
    content.resize(10000);
    WriteAll(path, content);

    Probe p;
    p.Append("old text");
    p.LoadFile(path.c_str());
    ASSERT_EQ((int)zrerr(), 0);
    EXPECT_EQ(p.getLen(), 10000u);
    EXPECT_EQ(p.getPosn(), 0u);
    EXPECT_EQ(std::string(p.getText()), content);

    const std::string out = dir + "/out.txt";
    p.SaveFile(out.c_str());
    ASSERT_EQ((int)zrerr(), 0);
    EXPECT_EQ(ReadAll(out), content);

    // A buffer that never held text writes an empty file.
    FBuff none;
    WriteAll(out, "previous");
    none.SaveFile(out.c_str());
    EXPECT_EQ(ReadAll(out), "");
}

TEST_F(TextFile, CrLfAndALoneCrReadLikeLf)
{
    // CR LF pairs everywhere, one of them split across the 4096-byte pieces,
    // a lone CR (a line end as every editor shows it), one at a piece's end
    // and one ending the file.
    const std::string lf = std::string(4095, 'a') + "\nb\rc\nlast\r";
    const std::string crlf = std::string(4095, 'a') + "\r\nb\rc\r\nlast\r";
    const std::string cr = std::string(4095, 'a') + "\rb\r\r\nc";
    ASSERT_EQ(crlf[4095], '\r');
    ASSERT_EQ(crlf[4096], '\n');
    WriteAll(dir + "/lf.txt", lf);
    WriteAll(dir + "/crlf.txt", crlf);
    WriteAll(dir + "/cr.txt", cr);
    FBuff a, b, c;
    a.LoadFile((dir + "/lf.txt").c_str());
    b.LoadFile((dir + "/crlf.txt").c_str());
    c.LoadFile((dir + "/cr.txt").c_str());
    ASSERT_EQ((int)zrerr(), 0);
    const std::string read = std::string(4095, 'a') + "\nb\nc\nlast\n";
    EXPECT_EQ(std::string(a.getText()), read);
    EXPECT_EQ(std::string(b.getText()), read);
    EXPECT_EQ(std::string(c.getText()), std::string(4095, 'a') + "\nb\n\nc");
    EXPECT_EQ(zrNormaliseLineEnds(crlf.data(), crlf.size()), read);
    EXPECT_EQ(zrNormaliseLineEnds(cr.data(), cr.size()), std::string(c.getText()));
}

TEST_F(TextFile, FailuresSetCode500AndLeaveBufferAlone)
{
    FBuff b = FromText("keep");
    b.LoadFile((dir + "/missing.txt").c_str());
    EXPECT_EQ((int)zrerr(), 500);
    EXPECT_EQ(std::string(zrerr().chars()), "Failed to open file \"" + dir + "/missing.txt\"\n");
    EXPECT_STREQ(b.getText(), "keep");

    // While an error is held nothing is read or written.
    const std::string f = dir + "/x.txt";
    WriteAll(f, "new");
    b.LoadFile(f.c_str());
    EXPECT_STREQ(b.getText(), "keep");
    b.SaveFile(f.c_str());
    EXPECT_EQ(ReadAll(f), "new");
    zrerr().reset();

    // A directory opens for reading but not for writing: the hint is added.
    b.SaveFile(dir.c_str());
    EXPECT_EQ((int)zrerr(), 500);
    EXPECT_EQ(std::string(zrerr().chars()), "Failed to open file \"" + dir + "\"\nFile was read only?\n");
    zrerr().reset();

    // Reading a directory fails after it opened: not an empty success.
    b.LoadFile(dir.c_str());
    EXPECT_EQ((int)zrerr(), 500);
    EXPECT_STREQ(b.getText(), "keep");
}

TEST_F(TextFile, GetsWithAndWithoutSkipping)
{
    FBuff b = FromText("a\n  // x\n\n  b\nlast");
    b.SkipComments(true);
    EXPECT_STREQ(b.gets(), "a\n");
    EXPECT_STREQ(b.gets(), "b\n");
    EXPECT_STREQ(b.gets(), "last");
    EXPECT_STREQ(b.gets(), "");  // end of text: an empty line

    FBuff c = FromText("  a\n\tb\n// c\n");
    EXPECT_STREQ(c.gets(), "  a\n");
    c.SkipWhitespace(true);
    EXPECT_STREQ(c.gets(), "b\n");
    EXPECT_STREQ(c.gets(), "// c\n");

    FBuff s = FromText("  3 4.5 word\n");
    int i = 0;
    double d = 0;
    char w[16] = {0};
    EXPECT_EQ(s.scanline("%d %lf %15s", &i, &d, w), 3);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(d, 4.5);
    EXPECT_STREQ(w, "word");
    EXPECT_STREQ(s.getLastLine(), "  3 4.5 word\n");

    FBuff none;
    EXPECT_EQ(none.scanline("%d", &i), -1);
    EXPECT_STREQ(none.getcl(), "");
    EXPECT_STREQ(none.getclB(true), "\n");
    EXPECT_STREQ(none.getclB(false), "");
    EXPECT_STREQ(none.getnlc(0), "\n");
}

TEST_F(TextFile, CommentPassing)
{
    FBuff b = FromText("// x\nc\n");
    EXPECT_STREQ(b.getcl(), "// x\n");
    EXPECT_EQ(b.getPosn(), 5u);
    EXPECT_STREQ(b.gets(), "c\n");

    // Trailing blanks before the content line are dropped; at the end of the
    // text the passed text is returned as it stands.
    FBuff t = FromText("\n  // y  \n   z\n// tail  ");
    EXPECT_STREQ(t.getcl(), "\n  // y  \n");
    EXPECT_STREQ(t.gets(), "z\n");  // the blanks before it were passed too
    EXPECT_STREQ(t.getcl(), "// tail  ");
    EXPECT_EQ(t.getPosn(), t.getLen());
    EXPECT_STREQ(t.getcl(), "");

    FBuff tb = FromText("1 2 // first // second\n3\nx /// doc\n");
    EXPECT_STREQ(tb.getclB(true), "// second\n");
    EXPECT_STREQ(tb.getclB(true), "\n");
    EXPECT_STREQ(tb.getclB(true), "/// doc\n");

    FBuff lb = FromText("  // lead\nx\n");
    EXPECT_STREQ(lb.getclB(false), "// lead\n");
    const unsigned at = lb.getPosn();
    EXPECT_STREQ(lb.getclB(false), "");
    EXPECT_EQ(lb.getPosn(), at);  // put back before the content line

    FBuff nl = FromText("7 8 // w\n  // more\n\n9\n");
    EXPECT_STREQ(nl.getnlc(0), "// w\n  // more\n\n");
    EXPECT_STREQ(nl.gets(), "9\n");
    FBuff nc = FromText("7 8\n\t\n9\n");
    EXPECT_STREQ(nc.getnlc(2), "\n\t\n");
    EXPECT_STREQ(nc.gets(), "9\n");
    FBuff ends = FromText("7 // w\n");
    EXPECT_STREQ(ends.getnlc(0), "");

    FBuff p = FromText("abc");
    p.setPosn(2);
    p.setPosn(4);  // beyond the length: ignored
    EXPECT_EQ(p.getPosn(), 2u);
    p.setPosn(3);
    EXPECT_EQ(p.getPosn(), 3u);
}

TEST_F(TextFile, CommentCarryOver)
{
    FBuff src = FromText("7 8 // width\n// more\n9\n");
    src.SkipWhitespace(true);
    FBuff out;
    out.setBlockIndent(2);
    out.setCommentSrc(&src);
    EXPECT_EQ(out.writeline("%d %d", 1, 2), 3);
    EXPECT_STREQ(out.getText(), "  1 2// width\n  // more\n");
    EXPECT_STREQ(src.gets(), "9\n");  // the source stays at the next line

    // Exhausted source: plain line ends.
    out.WriteLine("x");
    out.WriteLine("y");
    EXPECT_STREQ(out.getText(), "  1 2// width\n  // more\n  x\n  y\n");

    // Without a source the piece goes in unchanged.
    FBuff plain;
    plain.WriteLine("a");
    plain.writeline("%s\n", "b");
    EXPECT_STREQ(plain.getText(), "ab\n");
}

TEST_F(TextFile, LongFormattedLinesAreNeitherCutNorOverflowing)
{
    std::string big;
    for (int i = 0; big.size() < 29990; ++i) big += std::to_string(i % 10);
    big.resize(29990);
    FBuff b;
    EXPECT_EQ(b.writeline("%s %d\n", big.c_str(), 12345678), int(big.size() + 10));
    EXPECT_EQ(std::string(b.getText()), big + " 12345678\n");

    FBuff src = FromText("old // c\n");
    FBuff w;
    w.setCommentSrc(&src);
    w.writeline("%s", big.c_str());
    EXPECT_EQ(std::string(w.getText()), big + "// c\n");
}

TEST_F(TextFile, CopyAndAppendBuffers)
{
    FBuff a = FromText("x\n  y\n");
    a.setBlockIndent(4);
    a.SkipWhitespace(true);
    a.setPosn(2);
    FBuff copy(a);
    EXPECT_STREQ(copy.getText(), "x\n  y\n");
    EXPECT_EQ(copy.getPosn(), 2u);
    EXPECT_EQ(copy.getBlockIndent(), 4);
    EXPECT_STREQ(copy.gets(), "y\n");  // skip white space came along

    FBuff target;
    target.setBlockIndent(1);
    target = a;  // text and position, not indent and flags
    EXPECT_EQ(target.getBlockIndent(), 1);
    EXPECT_EQ(target.getPosn(), 2u);
    EXPECT_STREQ(target.gets(), "  y\n");

    FBuff outer;
    outer.Append("begin\n");
    outer.setBlockIndent(2);
    outer.Append(FromText("one\n  two\n// three\nfour"));
    EXPECT_STREQ(outer.getText(), "begin\n  one\n    two\n  // three\n  four");

    FBuff twice = FromText("p\nq\n");
    twice.setBlockIndent(1);
    twice.Append(twice);  // appending a buffer to itself doubles it once
    EXPECT_STREQ(twice.getText(), "p\nq\n p\n q\n");

    a.unalloc();
    EXPECT_FALSE(a.alloced());
    EXPECT_EQ(a.getLen(), 0u);
    EXPECT_EQ(a.getPosn(), 0u);
}

TEST_F(TextFile, SignatureLines)
{
    struct Case {
        const char* line;
        int result;
        int code;
    };
    const Case cases[] = {
        {"<materbase(2.21)>\n", 0, 0},
        {"<MATERBASE(2.21)>\n", 0, 0},
        {"  \t<materbase(2.21)> trailing words\n", 0, 0},
        {"<materbase(2.20)>\n", 1, 2},
        {"<materbase(2.210)>\n", 1, 2},
        {"<materbase>\n", 1, 1},  // the name runs to the "("
        {"<modelist(2.21)>\n", 1, 1},
        {"", 1, 1},
    };
    for (const Case& c : cases) {
        zrerr().reset();
        EXPECT_EQ(checksig(c.line, "<materbase(2.21)>", "db.mat"), c.result) << c.line;
        EXPECT_EQ((int)zrerr(), c.code) << c.line;
    }
    zrerr().reset();
    checksig("<modelist(1.0)>", "<materbase(2.21)>", "db.mat");
    EXPECT_STREQ(zrerr().chars(),
                 "Invalid signature in file \"db.mat\" - wrong file?\nExpected signature "
                 "\"<materbase(2.21)>\" ");
    zrerr().reset();
    checksig("<materbase(2.20)>", "<materbase(2.21)>", "db.mat");
    EXPECT_STREQ(zrerr().chars(), "Invalid version number in file db.mat\r\nExpected version 2.21");

    // From a stream: it is left at the first content character after the
    // signature, past blank and comment lines.
    zrerr().reset();
    const std::string path = dir + "/db.mat";
    WriteAll(path, "<materbase(2.21)>\r\n\n  // about\n// more\n\t Si 3.45\n");
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(checksig(f, "<materbase(2.21)>", path.c_str()), 0);
    char rest[32] = {0};
    ASSERT_NE(std::fgets(rest, sizeof rest, f), nullptr);
    EXPECT_STREQ(rest, "Si 3.45\n");
    std::fclose(f);

    WriteAll(path, "<materbase(2.21)>\n/x\n");
    f = std::fopen(path.c_str(), "r");
    EXPECT_EQ(checksig(f, "<materbase(2.21)>", path.c_str()), 0);
    ASSERT_NE(std::fgets(rest, sizeof rest, f), nullptr);
    EXPECT_STREQ(rest, "/x\n");  // a single slash is content
    std::fclose(f);
}

}  // namespace
