// User-defined one-variable functions: polynomial lines, tables and their
// data files, clamping, text blocks.
#include "zrcore/numerics/zrudf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace fs = std::filesystem;

namespace {

// Collects the paths of the data files a test writes and deletes them afterwards; the error_code
// overload keeps a failed removal from throwing during teardown.
class UdfTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override
    {
        zrerr().reset();
        std::error_code ec;
        for (const auto& p : files) fs::remove(p, ec);
    }
    ZRString DataFile(const std::string& text)
    {
        // The process id keeps test processes running side by side apart, and the number of files
        // so far keeps names distinct within one test, so the path has to be recorded before the
        // next call.
        const fs::path p = fs::temp_directory_path() /
                           ("zrudf_" + std::to_string(::getpid()) + "_" + std::to_string(files.size()) + ".txt");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is handed out.
        std::ofstream(p) << text;
        files.push_back(p.string());
        return ZRString(p.string().c_str());
    }
    std::vector<std::string> files;
};

TEST_F(UdfTest, PolynomialLineWithRangeAndTolerance)
{
    UserDefFunction f;
    f.name = "n";
    f.xName = "x";
    f.xUnit = "um";
    // The first number is the count of coefficients, followed by the coefficients from the
    // constant term upwards: 1 + 0.5 * 4 = 3.
    ASSERT_TRUE(f.ReadDefLine("2 1 0.5"));
    EXPECT_FALSE(f.enX);
    EXPECT_DOUBLE_EQ(f.Value(4.0), 3.0);
    // Two further numbers after the coefficients are the x range, and their presence switches enX
    // on.
    ASSERT_TRUE(f.ReadDefLine("2 1 0.5 0.4 1.6"));
    EXPECT_TRUE(f.enX);
    EXPECT_DOUBLE_EQ(f.Value(1.6 + 1e-15), 1.8 + 0.5e-15);  // inside the tolerance
    EXPECT_EQ(zrerr().getErrNoRef(), 0);
    // Out of range the function returns 0 and records an error, so a caller can't tell from the
    // value alone.
    EXPECT_EQ(f.Value(1.7), 0.0);
    EXPECT_EQ(zrerr().getErrNoRef(), 4101);
    EXPECT_NE(std::string(zrerr().chars(true)).find("polynomial \"n\": x:x was 1.7 um - out of range"),
              std::string::npos);

    // Written back and read again: the same coefficients and range.
    UserDefFunction g;
    // The written line carries a trailing // remark, which the reader has to skip for this round
    // trip to work.
    ASSERT_TRUE(g.ReadDefLine(f.WriteDefLine()));
    EXPECT_TRUE(g.EqualsTo(f));
    EXPECT_NE(std::string(f.WriteDefLine()).find("2 1 0.5 0.4 1.6 // nc c0 c1 c2... [xMin xMax] :n"),
              std::string::npos);
}

TEST_F(UdfTest, BadPolynomialLinesAreSyntaxErrors)
{
    // In order: a count above the limit although all 11 coefficients are there, a count of zero, a
    // count that is no number, one coefficient too few, and an empty line.
    const char* lines[] = {"11 1 2 3 4 5 6 7 8 9 10 11", "0", "a 1 2", "3 1 2", ""};
    for (const char* l : lines) {
        SCOPED_TRACE(l);
        UserDefFunction f;
        f.name = "p";
        EXPECT_FALSE(f.ReadDefLine(l));
        EXPECT_EQ(zrerr().getErrNoRef(), 504);
        zrerr().reset();
    }
}

TEST_F(UdfTest, ClampingFollowsTheValueRange)
{
    UserDefFunction f;
    ASSERT_TRUE(f.ReadDefLine("2 1 1"));
    f.yMax = 2;
    f.Prepare();
    // The polynomial gives 1 + 5 = 6, cut to yMax = 2. With limits of ±1e99 below, the same call
    // returns the full 6.
    EXPECT_EQ(f.Value(5), 2.0);
    f.yMax = 1e99;
    f.yMin = -1e99;
    f.Prepare();
    EXPECT_EQ(f.Value(5), 6.0);
}

TEST_F(UdfTest, TablesInterpolateSortedPointsAndRejectBadOnes)
{
    UserDefFunction f;
    f.type = 1;
    // AddData returns the 1-based place where the point landed in the order of x: (1, 1) goes in
    // front of (2, 4) and also gets 1, and (2, 5) gets 2, pushing (2, 4) to 3.
    EXPECT_EQ(f.AddData(2, 4), 1);
    EXPECT_EQ(f.AddData(1, 1), 1);
    EXPECT_EQ(f.AddData(3, 9), 3);
    EXPECT_EQ(f.AddData(2, 5), 2);
    double x, y;
    f.GetData(2, x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 5);  // the last added of equal x stands first
    f.Prepare();      // two points at x = 2: no spline
    EXPECT_FALSE(f.IsPrepared());
    EXPECT_NE(std::string(zrerr().chars(true)).find("occurs twice"), std::string::npos);
    // Removes (2, 5) and leaves (1, 1), (2, 4), (3, 9). The earlier error is still on record here,
    // and Prepare has to succeed regardless.
    f.DeleteData(2);
    f.Prepare();
    ASSERT_TRUE(f.IsPrepared());
    EXPECT_DOUBLE_EQ(f.Value(2), 4);
    // Natural spline through (1,1) (2,4) (3,9): the middle second derivative
    // solves 4 M = 6 (9 - 2*4 + 1), so M = 3 and f(1.5) = 2.5 - 3/16.
    EXPECT_NEAR(f.Value(1.5), 2.5 - 3.0 / 16.0, 1e-12);

    UserDefFunction one;
    one.type = 1;
    one.AddData(2, 7);
    one.Prepare();
    ASSERT_TRUE(one.IsPrepared());
    // A single point makes a constant function, valid on both sides of its x.
    EXPECT_EQ(one.Value(-5), 7.0);
    EXPECT_EQ(one.Value(50), 7.0);
    // Deleting the last point also sets the range back to zero, so no limits of the old table
    // remain.
    one.DeleteData(1);
    EXPECT_EQ(one.xMin, 0.0);
    EXPECT_EQ(one.xMax, 0.0);
    one.Prepare();
    EXPECT_FALSE(one.IsPrepared());
    EXPECT_NE(std::string(zrerr().chars(true)).find("holds no points"), std::string::npos);
    EXPECT_EQ(one.Value(1), 0.0);
}

TEST_F(UdfTest, DataFilesAreReadInPairsAndSorted)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // Line breaks do not matter for pairing, and commas work as separators. An odd count of
    // numbers or a repeated x is refused. A blank line ends the data, so 5 6 is not read and that
    // table still has two points.
    const Case cases[] = {{"1 2\n3 4\n", true}, {"1\n2\n3\n4\n", true},      {"3,4\n1,2\n", true},
                          {"1 2 3\n", false},   {"1 2\n3 4\n\n5 6\n", true}, {"1 2\n1 3\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UserDefFunction f;
        f.type = 1;
        // This point tells replacing from appending: after a good file the count is 2 rather than
        // 3, after a bad one it is still 1.
        f.AddData(9, 9);
        ZRString p = DataFile(c.text);
        EXPECT_EQ(f.ReadData(p), c.ok);
        if (c.ok) {
            ASSERT_EQ(f.GetCount(), 2);
            double x, y;
            f.GetData(1, x, y);
            EXPECT_EQ(x, 1);
            EXPECT_EQ(y, 2);
            f.GetData(2, x, y);
            EXPECT_EQ(x, 3);
            EXPECT_EQ(y, 4);
            EXPECT_EQ(f.xMin, 1);
            EXPECT_EQ(f.xMax, 3);
        } else {
            EXPECT_EQ(f.GetCount(), 1);  // the table is left as it was
            EXPECT_NE(zrerr().getErrNoRef(), 0);
            zrerr().reset();
        }
    }
    UserDefFunction f;
    ZRString none("");
    EXPECT_FALSE(f.ReadData(none));
    EXPECT_NE(std::string(zrerr().chars(true)).find("data file not provided"), std::string::npos);
    ZRString missing("/nonexistent/zrudf.txt");
    EXPECT_FALSE(f.ReadData(missing));
    EXPECT_NE(std::string(zrerr().chars(true)).find("Can't open file"), std::string::npos);
}

TEST_F(UdfTest, RescaleTouchesValuesNotTheRange)
{
    UserDefFunction t;
    t.type = 1;
    t.AddData(0, 10);
    t.AddData(1, 20);
    t.yMax = 5e98;
    t.Rescale(1e-4);
    t.Prepare();
    // Two points give a straight line, so the middle is 15 before scaling. The limit yMax keeps
    // its value, as it is not multiplied along with the data.
    EXPECT_NEAR(t.Value(0.5), 15e-4, 1e-15);
    EXPECT_EQ(t.yMax, 5e98);
    UserDefFunction p;
    ASSERT_TRUE(p.ReadDefLine("2 10 20"));
    p.Rescale(0.5);
    EXPECT_DOUBLE_EQ(p.Value(1), 15);
}

TEST_F(UdfTest, TextBlockRoundTrip)
{
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        UserDefFunction f;
        if (type == 0) {
            ASSERT_TRUE(f.ReadDefLine("3 1 -0.5 0.25 0 2"));
        } else {
            f.type = 1;
            f.AddData(0, 1);
            f.AddData(1, 3);
            f.AddData(2, 2);
            f.yMin = 0;
            f.Prepare();
        }
        TextBlock tb;
        ASSERT_TRUE(f.WriteTB(tb));
        TextBlock in;
        ASSERT_TRUE(in.LoadBlock(tb.getText()));
        UserDefFunction g;
        ASSERT_TRUE(g.ReadTB(in)) << zrerr().chars();
        // Equality covers the stored definition; the value at 1.5 then shows that the function
        // read back can be evaluated without a Prepare call in this test. Both types give a
        // nonzero value there, so the 0 of an unprepared function would not match.
        EXPECT_TRUE(g.EqualsTo(f));
        EXPECT_DOUBLE_EQ(g.Value(1.5), f.Value(1.5));
    }
    TextBlock shortBlock;
    // The block ends after a single coefficient. The message is expected on standard output rather
    // than in the error record, hence the capture around ReadTB.
    ASSERT_TRUE(shortBlock.LoadBlock("begin <UserDefFunc(1.0)>\n  0 3 0 0\n  0 0 0 0\n  1\nend\n"));
    UserDefFunction g;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(g.ReadTB(shortBlock));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("UserDefFunc: missing coefficients"), std::string::npos);
}

}  // namespace
