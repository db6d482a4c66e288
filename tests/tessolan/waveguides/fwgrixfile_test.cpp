// The rix profile file as the fibre editor loads it: files written here,
// read and turned into the rings of step-index and spline fibres.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tessolan/waveguides/fwgrixfile.h"
#include "tessolan/waveguides/fwguide.h"
#include "zrcore/base/zrerror.h"

namespace {

// Puts the text in a directory newly made for this call, so files of the same name from other
// tests or runs can't collide. An empty path means the directory could not be made.
std::string RixPath(const char* name, const std::string& text)
{
    // mkdtemp writes the final name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tessolan_rix_XXXXXX";
    if (!mkdtemp(dir)) return "";
    const std::string path = std::string(dir) + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // caller can open the path.
    std::ofstream(path) << text;
    return path;
}

// The comment lines and the blank line stand before the signature and between it and the header on
// purpose: the reader has to skip them in both places. The header then announces three rows of
// radius and real index.
const char kGood[] =
    "// a three-point profile\n\n<tsln-rix-profile(1,1)>\n// rows and flag\n3 0\n"
    "0 1.45\n2 1.46\n5 1.44\n";

struct RixFixture : ::testing::Test {
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(RixFixture, RealProfileIntoStepIndexAndSplineFibres)
{
    std::vector<FWGRixRow> rows;
    ASSERT_TRUE(fwgReadRixFile(RixPath("good.txt", kGood).c_str(), rows)) << zrerr().chars();
    ASSERT_EQ(rows.size(), 3u);

    struct Case {
        int subtype;
        std::vector<double> widths, indices;
        bool centreText;
    };
    // The rows lie at radii 0, 2 and 5. A step fibre makes rings between them, of widths 2 - 0 = 2
    // and 5 - 2 = 3, each with the index of its outer row; the index 1.45 at the axis is left over
    // and goes to the centre text. A spline fibre keeps each row as a sample, the first of width
    // 0, and leaves the centre text empty.
    const Case cases[] = {{FWGuide::STEP, {2, 3}, {1.46, 1.44}, true},
                          {FWGuide::SPLINE, {0, 2, 3}, {1.45, 1.46, 1.44}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        FWGuide fibre;
        fibre.subtype = c.subtype;
        ZRString centre;
        fwgApplyRixRows(fibre, rows, 0, centre);
        ASSERT_EQ(fibre.nLayers(), int(c.widths.size()));
        for (int j = 1; j <= fibre.nLayers(); ++j) {
            EXPECT_DOUBLE_EQ(fibre.layer(j).size.GetValue(), c.widths[size_t(j - 1)]) << j;
            EXPECT_DOUBLE_EQ(fibre.layer(j).nr.xx.GetValue(), c.indices[size_t(j - 1)]) << j;
            EXPECT_DOUBLE_EQ(fibre.layer(j).alphaCM.zz.GetValue(), 0) << j;
            // A lossless ring's permittivity is the index squared.
            EXPECT_NEAR(fibre.layer(j).eps.yy.real(), c.indices[size_t(j - 1)] * c.indices[size_t(j - 1)], 1e-12);
        }
        char expected[80];
        std::snprintf(expected, sizeof expected, "%19.12f %19.12f", 1.45, 0.0);
        EXPECT_EQ(std::string(centre.Chars()), c.centreText ? std::string(expected) : std::string(""));
        EXPECT_NEAR(fibre.GetRadius(), 5, 1e-12);
    }
}

TEST_F(RixFixture, ComplexRowsAddTheBaseAndTurnLossIntoExtinction)
{
    std::vector<FWGRixRow> rows;
    ASSERT_TRUE(fwgReadRixFile(
        RixPath("cx.txt", "<tsln-rix-profile(1,1)>\n2 1\n1 {0.01 2}\n3 {0.02 0}\n").c_str(), rows));
    FWGuide fibre;
    ZRString centre;
    // The base 1.44 is added to the index part of each row: 1.44 + 0.01 = 1.45 and 1.44 + 0.02 =
    // 1.46. The first radius is 1, not 0, so no row is used up as the centre and two rows give two
    // rings.
    fwgApplyRixRows(fibre, rows, 1.44, centre);
    ASSERT_EQ(fibre.nLayers(), 2);
    EXPECT_DOUBLE_EQ(fibre.layer(1).nr.xx.GetValue(), 1.45);
    EXPECT_DOUBLE_EQ(fibre.layer(2).nr.xx.GetValue(), 1.46);
    // 2 /cm at the stand-in wavelength 1 um: kappa = 2e-4 * 0.5 / (2 pi).
    const double kappa = 2e-4 * 0.5 / 6.283185307179586;
    // The permittivity is (n + i kappa) squared, whose imaginary part is 2 n kappa: with kappa
    // about 1.59e-5 that is about 4.6e-5.
    EXPECT_NEAR(fibre.layer(1).eps.xx.imag(), 2 * 1.45 * kappa, 1e-15);
}

TEST_F(RixFixture, FaultyFilesAreRefusedWithTheListUnchanged)
{
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // The counts -1, 0 and 100001 are refused by the header check, while a count of 1 passes it
    // and fails only at its row, where flag 1 asks for a pair in braces. A row number in a message
    // counts from 1.
    const Case cases[] = {
        {"nosig.txt", "3 0\n0 1\n", "Signature not found in rix file"},
        {"nohead.txt", "<tsln-rix-profile(1,1)>\n3\n", "Data missing in line one of rix file"},
        {"row2.txt", "<tsln-rix-profile(1,1)>\n3 0\n0 1.45\n2\n5 1.44\n", "Missing data in row 2 of rix file"},
        {"short.txt", "<tsln-rix-profile(1,1)>\n3 0\n0 1.45\n2 1.46\n", "Missing data in row 3 of rix file"},
        {"cxrow.txt", "<tsln-rix-profile(1,1)>\n1 1\n1 1.45\n", "Missing data in row 1 of rix file"},
        {"negative.txt", "<tsln-rix-profile(1,1)>\n-1 0\n0 1.45\n", "out of range"},
        {"zero.txt", "<tsln-rix-profile(1,1)>\n0 0\n", "out of range"},
        {"huge.txt", "<tsln-rix-profile(1,1)>\n100001 0\n0 1.45\n", "out of range"},
        {"order.txt", "<tsln-rix-profile(1,1)>\n3 0\n0 1.45\n2 1.46\n1 1.44\n", "radii must increase in rix file: row 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrerr().reset();
        // Two rows, one with the marker radius 7, stand for a list already in use: a failed read
        // must neither resize nor overwrite it, even when it fails after reading good rows, as in
        // short.txt.
        std::vector<FWGRixRow> rows(2);
        rows[1].radius = 7;
        EXPECT_FALSE(fwgReadRixFile(RixPath(c.name, c.text).c_str(), rows));
        ASSERT_TRUE(zrerr());
        EXPECT_NE(std::string(zrerr().chars()).find(c.message), std::string::npos) << zrerr().chars();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].radius, 7);
    }
    zrerr().reset();
    std::vector<FWGRixRow> rows;
    EXPECT_FALSE(fwgReadRixFile("/nonexistent/dir/profile.txt", rows));
    EXPECT_EQ(int(zrerr()), 500);
}

TEST_F(RixFixture, EqualRadiiAreDroppedWithTheirDiagnostics)
{
    std::vector<FWGRixRow> rows;
    // The reader accepts equal radii and refuses only falling ones. Radii 1, 1 and 4 give widths
    // 1, 0 and 3, and the ring of width 0 is left out, so the second ring is the one of width 3.
    ASSERT_TRUE(fwgReadRixFile(RixPath("eq.txt", "<tsln-rix-profile(1,1)>\n3 0\n1 1.45\n1 1.46\n4 1.44\n").c_str(),
                               rows));
    FWGuide fibre;
    ZRString centre;
    fwgApplyRixRows(fibre, rows, 0, centre);
    ASSERT_EQ(fibre.nLayers(), 2);
    EXPECT_DOUBLE_EQ(fibre.layer(1).size.GetValue(), 1);
    EXPECT_DOUBLE_EQ(fibre.layer(2).size.GetValue(), 3);
}

}  // namespace
