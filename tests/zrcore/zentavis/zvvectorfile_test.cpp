// The vector chart file and the chart-file utilities: the layout as written
// (read by an independent parser), round trips, the error table, the
// signature check and the blank-and-comment skipper.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/zentavis/zvchartutil.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvvector.h"
#include "zv_env.h"

namespace {

// Builds small vector charts, writes them to temporary files with ExportData, and checks the
// result both as raw text and by reading it back with ImportFile. FillSmall supplies the chart
// most tests start from; Slurp, Write and Lines move whole files in and out as unchanged bytes.
// Failures show up in two shared places, the list of message boxes and the error record, so the
// fixture resets the record around each test and the boxes before it. The later tests call the
// chart-file helpers directly, without a chart.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a test opens it again.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// getline drops the newline, and a newline at the very end adds no empty element, so ten
// terminated lines give exactly ten entries.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
}

// A chart over columns 1..3 and rows 1..2 with u = 10 i + j, v = -(i + 0.5 j).
void FillSmall(zvVectorW& w)
{
    // Both bounds are inclusive, so valid indices are u[1][1] to u[3][2], and the matching free
    // calls must be given the same four bounds.
    float** u = farray2D(1, 3, 1, 2);
    float** v = farray2D(1, 3, 1, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) {
            // Each value names its own cell: column 2, row 1 gives u = 21 and v = -2.5. A swapped
            // row and column is therefore visible at once.
            u[i][j] = float(10 * i + j);
            v[i][j] = float(-(i + 0.5 * j));
        }
    w.SetData(u, v, 1, 3, 1, 2);
    // The arrays are released right after SetData, yet the tests still read w.u and export the
    // chart, so this relies on the chart keeping its own copy.
    free_farray2D(u, 1, 3, 1, 2);
    free_farray2D(v, 1, 3, 1, 2);
    // The range is spread evenly over the three columns, giving 0.5, 1.0 and 1.5, the x line
    // expected in the written file.
    w.SetXData(0.5f, 1.5f, "x um");
    w.SetYData(-2.f, 2.f, "y um");
    w.SetGraphTitle("E field");
}

class VectorFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        if (Error* e = zvGetErrorRecord()) e->reset();
    }
    // This also runs when an ASSERT has left a test early. An error left in the shared record
    // would make the array allocators return null in the next test.
    void TearDown() override
    {
        zvErrorRaised = 0;
        if (Error* e = zvGetErrorRecord()) e->reset();
    }
};

TEST_F(VectorFile, TheLayoutAsWrittenIsReadByAnIndependentParser)
{
    zvVectorW w;
    FillSmall(w);
    const std::string path = zvtest::TempPath("small.cht");
    ASSERT_TRUE(w.ExportData(path.c_str()));
    const std::vector<std::string> l = Lines(Slurp(path));
    // Five header lines, the counts, the x line, the y line and two rows of pairs make ten. The
    // ASSERT also guards the fixed indices below.
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0], "ZVVECTORCHART(1.0)\t//signature");
    EXPECT_EQ(l[1], "\"E field\"\t//title");
    EXPECT_EQ(l[2], "\"x um\"\t//x-title");
    EXPECT_EQ(l[3], "\"y um\"\t//y-title");
    EXPECT_EQ(l[4], "\"{%-12.5g,%-12.5g}\"\t//format-string");
    // The counts line holds the last zero-based index, not the number of points: columns 1..3 are
    // written as 2 and rows 1..2 as 1.
    EXPECT_EQ(l[5], "2\t1\t//nx and ny");
    EXPECT_EQ(l[6], "0.500000\t1.000000\t1.500000\t");
    EXPECT_EQ(l[7], "-2.000000\t2.000000\t");
    // rows of pairs, read with python: row j, column i
    const std::string script = R"(
import re, sys
rows = open(sys.argv[1]).read().split('\n')[8:10]
for j, row in enumerate(rows):
    pairs = re.findall(r'\{([^,]+),([^}]+)\}', row)
    print(len(pairs), ' '.join('%g:%g' % (float(a), float(b)) for a, b in pairs))
)";
    // The script takes the two lines after the y line. float() ignores the padding that the
    // left-justified format leaves, so only the values and their order are compared.
    const std::string out = zvtest::Python(script, "'" + path + "'");
    EXPECT_EQ(out, "3 11:-1.5 21:-2.5 31:-3.5\n3 12:-2 22:-3 32:-4\n");
}

TEST_F(VectorFile, ReadingBackStartsAtZeroWithTheSameValuesAndAWriteIsByteIdentical)
{
    zvVectorW w;
    FillSmall(w);
    const std::string a = zvtest::TempPath("a.cht"), b = zvtest::TempPath("b.cht");
    ASSERT_TRUE(w.ExportData(a.c_str()));
    zvVectorW r;
    ASSERT_TRUE(r.ImportFile(a.c_str()));
    EXPECT_TRUE(zvtest::Boxes().empty());
    // The file does not store where the indices started, so columns 1..3 come back as 0..2 and
    // rows 1..2 as 0..1. Comparisons with the source chart add one to each index.
    EXPECT_EQ(r.ix1, 0);
    EXPECT_EQ(r.ix2, 2);
    EXPECT_EQ(r.iy1, 0);
    EXPECT_EQ(r.iy2, 1);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j) {
            EXPECT_FLOAT_EQ(r.u[i][j], w.u[i + 1][j + 1]);
            EXPECT_FLOAT_EQ(r.v[i][j], w.v[i + 1][j + 1]);
        }
    for (int i = 0; i <= 2; ++i) EXPECT_FLOAT_EQ(r.xs[i], w.xs[i + 1]);
    EXPECT_FLOAT_EQ(r.xMin, 0.5f);
    EXPECT_FLOAT_EQ(r.yMax, 2.f);
    EXPECT_EQ(r.title, "E field");
    EXPECT_EQ(r.xTitle, "x um");
    EXPECT_EQ(r.pairFormat, "{%-12.5g,%-12.5g}");
    ASSERT_TRUE(r.ExportData(b.c_str()));
    // Identity is possible despite the shifted indices because only the difference of the bounds
    // is written, 3 - 1 and 2 - 0 alike.
    EXPECT_EQ(Slurp(a), Slurp(b));
}

TEST_F(VectorFile, RefusedAndCorruptFilesAreReported)
{
    // A valid beginning up to the format line, so that each case appended to it fails at the
    // counts or later.
    const std::string head = "ZVVECTORCHART(1.0)\t//signature\n\"t\"\t//title\n\"x\"\t//x-title\n\"y\"\t//y-title\n"
                             "\"(%-11.5g,%-11.5g)\"\t//format-string\n";
    struct Case {
        const char* name;
        std::string text;
        const char* box;
        // Whether the chart still has its u array after the failed import: true when the old chart
        // is kept or a partial one was read, false when none is left.
        bool hasData;
    };
    const std::vector<Case> cases = {
        {"version", "ZVVECTORCHART(1.1)\t//signature\n", "Invalid Vector Chart file", true},
        {"negative", head + "-1\t1\t//nx and ny\n0\t\n0\t1\t\n", "corrupt chart file?", false},
        {"zero", head + "0\t1\t//nx and ny\n0\t\n0\t1\t\n", "corrupt chart file?", false},
        {"huge", head + "100000\t100000\t//nx and ny\n", "corrupt chart file?", false},
        {"words", head + "two\tone\t//nx and ny\n", "corrupt chart file?", false},
        {"short row", head + "1\t1\t//nx and ny\n0\t1\t\n0\t1\t\n(1,2)\t(3,4)\t\n(5,6)\t\n", "corrupt chart file?",
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        zvtest::Reset();
        const std::string path = zvtest::TempPath("bad.cht");
        Write(path, k.text);
        zvVectorW w;
        // The chart starts filled so that an import that leaves it alone can be told from one that
        // drops its data.
        FillSmall(w);
        EXPECT_FALSE(w.ImportFile(path.c_str()));
        ASSERT_EQ(zvtest::Boxes().size(), 1u);
        EXPECT_EQ(zvtest::Boxes()[0].text, k.box);
        EXPECT_EQ(w.u != nullptr, k.hasData);
        if (std::string(k.name) == "version") {
            EXPECT_EQ(w.ix2, 3) << "the chart is unchanged";
        }
        if (std::string(k.name) == "short row") {
            // what was read stays, the rest is zero, never garbage
            EXPECT_FLOAT_EQ(w.u[0][0], 1);
            // Pairs are stored row by row. With counts 1 and 1 the arrays are 2 by 2: (3,4) is
            // column 1 of row 0, (5,6) opens row 1, and the fourth pair is absent.
            EXPECT_FLOAT_EQ(w.v[1][0], 4);
            EXPECT_FLOAT_EQ(w.u[0][1], 5);
            EXPECT_FLOAT_EQ(w.u[1][1], 0);
        }
    }
    zvtest::Reset();
    zvVectorW w;
    EXPECT_FALSE(w.ImportFile(zvtest::TempPath("none.cht").c_str()));
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "failed to open file " + zvtest::TempPath("none.cht"));
}

TEST_F(VectorFile, AForeignPairFormatIsNotUsedToWrite)
{
    zvVectorW w;
    FillSmall(w);
    // Two doubles are passed for each pair, so a format must have exactly two floating-point
    // conversions. These have the wrong type, too few, too many, or a %n in place of a number.
    for (const char* f : {"%s,%s", "%g", "%g %g %g", "%n%g"}) {
        w.pairFormat = f;
        const std::string path = zvtest::TempPath("fmt.cht");
        ASSERT_TRUE(w.ExportData(path.c_str()));
        const std::vector<std::string> l = Lines(Slurp(path));
        ASSERT_GE(l.size(), 9u);
        // The default format is used instead: a brace, 11 padded to twelve characters, and a comma
        // make the 14 characters compared.
        EXPECT_EQ(l[8].substr(0, 14), "{11          ,") << f;
    }
    EXPECT_TRUE(zvIsTwoDoubleFormat("(%-11.5g,%-11.5g)"));
    // "%%" prints a percent sign and takes no argument, so two conversions remain.
    EXPECT_TRUE(zvIsTwoDoubleFormat("%e %% %+8.3f"));
    EXPECT_FALSE(zvIsTwoDoubleFormat("%d %d"));
    // The star takes an extra int argument for the width, so the arguments would no longer be just
    // two doubles.
    EXPECT_FALSE(zvIsTwoDoubleFormat("%*g %g"));
}

// A format whose text around the numbers holds what the reader takes for a
// number (a digit, a minus, a point, an exponent letter) or would end the
// format line is not used to write: the file written reads back with the
// values, and a second write gives the same file.
TEST_F(VectorFile, AFormatWithANumberInItsTextIsNotUsedToWrite)
{
    zvVectorW w;
    FillSmall(w);
    // With the first format, the pair 11 and -1.5 would be written as (11,-1.5)7, and the 7 would
    // be taken for the next number.
    for (const char* f : {"(%g,%g)7", "%g;%g.", "%g e %g", "-%g,%g", "%g\"%g"}) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(zvIsTwoDoubleFormat(f));
        w.pairFormat = f;
        const std::string a = zvtest::TempPath("tail_a.cht"), b = zvtest::TempPath("tail_b.cht");
        ASSERT_TRUE(w.ExportData(a.c_str()));
        zvVectorW r;
        ASSERT_TRUE(r.ImportFile(a.c_str())) << Slurp(a);
        for (int i = 0; i <= 2; ++i)
            for (int j = 0; j <= 1; ++j) {
                EXPECT_FLOAT_EQ(r.u[i][j], w.u[i + 1][j + 1]);
                EXPECT_FLOAT_EQ(r.v[i][j], w.v[i + 1][j + 1]);
            }
        ASSERT_TRUE(r.ExportData(b.c_str()));
        const std::vector<std::string> la = Lines(Slurp(a)), lb = Lines(Slurp(b));
        ASSERT_EQ(la.size(), lb.size());
        // Entries 0 to 4 are the signature, titles and format string; the comparison starts at the
        // counts and covers all the numeric lines.
        for (size_t k = 5; k < la.size(); ++k) EXPECT_EQ(la[k], lb[k]) << k;
    }
    EXPECT_TRUE(zvIsTwoDoubleFormat("(%g, %g)"));
}

TEST_F(VectorFile, SignaturesMatchByNameAndVersionIgnoringCase)
{
    struct Case {
        const char* found;
        // result is the return value and code is what the error record holds afterwards: 1 for
        // another name, 2 for the right name with a different or absent version.
        int result, code;
    };
    const Case cases[] = {{" zvchart2d(1.0) //x", 0, 0},
                          {"\tZVCHART2D(1.0)", 0, 0},
                          {"ZVCHART2D(2.0) // signature", 1, 2},
                          {"ZVCHART(1.0)", 1, 1},
                          {"ZVCHART2D", 1, 2}};
    for (const Case& k : cases) {
        Error* e = zvGetErrorRecord();
        ASSERT_NE(e, nullptr);
        // Reset for each case, so that the code read below comes from this call alone.
        e->reset();
        EXPECT_EQ(zvCheckSignature(k.found, "ZVCHART2D(1.0)", "f.cht"), k.result) << k.found;
        EXPECT_EQ(int(*e), k.code) << k.found;
    }
    Error* e = zvGetErrorRecord();
    e->reset();
    zvCheckSignature("ZVCHART2D(2.0)", "ZVCHART2D(1.0)", "f.cht");
    EXPECT_STREQ(e->chars(), "Invalid version number in file f.cht\r\nExpected version 1.0");
    e->reset();
    // read from a file: the first line, then blanks and comments skipped
    const std::string path = zvtest::TempPath("sig.cht");
    Write(path, "  zvchart2d(1.0) // signature\n// a comment\n\n  7 8\n");
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zvReadSignature(f, "ZVCHART2D(1.0)", path.c_str()), 0);
    // The digit is still unread after the comment and the empty line, so the caller can go
    // straight on to reading numbers.
    EXPECT_EQ(std::getc(f), '7');
    std::fclose(f);
    EXPECT_EQ(int(*e), 0);
}

TEST_F(VectorFile, ATitleWithADoubleQuoteIsReadBackCutThere)
{
    zvVectorW w;
    FillSmall(w);
    w.SetGraphTitle("the \"best\" field");
    const std::string path = zvtest::TempPath("quote.cht");
    ASSERT_TRUE(w.ExportData(path.c_str()));
    zvVectorW r;
    ASSERT_TRUE(r.ImportFile(path.c_str()));
    // The title is written with its inner quotes as they are, and the reader stops at the second
    // quote, which here comes just before best.
    EXPECT_EQ(r.title, "the ");
    EXPECT_FLOAT_EQ(r.u[2][1], w.u[3][2]) << "the rest of the file reads as before";
}

TEST_F(VectorFile, TheSkipperPassesBlanksAndCommentsAndLeavesTheDigit)
{
    const std::string path = zvtest::TempPath("skip.txt");
    Write(path, "  // a comment\n  7 rest");
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getcl(f), '7');
    // getcl returned the digit without consuming it, so the next read gets the same character.
    EXPECT_EQ(std::getc(f), '7');
    std::fclose(f);
    // The text runs from the first quote to the next one, with its trailing blank kept. Without an
    // opening quote it is empty, and without a closing one it goes to the end.
    EXPECT_STREQ(zvQuotedText("  \"a \"b\" c"), "a ");
    EXPECT_STREQ(zvQuotedText("no quote"), "");
    EXPECT_STREQ(zvQuotedText("\"open to the end"), "open to the end");
}

TEST_F(VectorFile, ArraysAreZeroFilledAndAnErrorRecordStopsThem)
{
    float** m = zvFloatMatrix(-2, 3, 5, 9);
    ASSERT_NE(m, nullptr);
    for (int i = -2; i <= 3; ++i)
        for (int j = 5; j <= 9; ++j) EXPECT_EQ(m[i][j], 0.f);
    free_farray2D(m, -2, 3, 5, 9);
    // An upper bound one below the lower means no elements. The result is still a non-null
    // pointer, so null can stand for failure.
    float* v = zvFloatVector(1, 0);
    EXPECT_NE(v, nullptr);
    free_farray1D(v, 1, 0);
    Error* e = zvGetErrorRecord();
    e->set(1, "earlier");
    // While an earlier error is pending, both allocators return null instead of an array, so a
    // chain of calls stops at the first failure.
    EXPECT_EQ(zvFloatVector(0, 10), nullptr);
    EXPECT_EQ(zvFloatMatrix(0, 1, 0, 1), nullptr);
    e->reset();
}

}  // namespace
