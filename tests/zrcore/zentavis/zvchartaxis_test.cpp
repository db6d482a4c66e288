// The line chart's column settings record and the dataset style file: the
// record's defaults, the file's bytes read by an independent reader
// (python3 struct), pointers stored as zeros, write -> read -> write
// identical, and files that are not style files or end early.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/zvchartaxis.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

// Checks the chart's style record from both sides: the values Init sets for a column index, files
// written by zvWriteChartStyles and taken apart byte by byte, and hand-made files given to
// zvReadChartStyles. ChartAxisFile reads a file in binary mode, so line ends and zero bytes are
// compared unchanged. The format under test is a 20-byte signature line followed by 216 bytes for
// each record. The error record outlives a single read, so it is reset around each case.
std::string ChartAxisFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(ChartStyleRecord, DefaultsFollowTheColumnIndex)
{
    // In this table the colours agree for indices ten apart: 0 and 10 give 1, 1 and 11 give 2, 4
    // and 1024 give 6. Position is nonzero only for indices 0 to 2.
    struct Case {
        int index, position, colour;
    } cases[] = {{0, 1, 1}, {1, 1, 2}, {2, 2, 3},  {3, 0, 4},  {4, 0, 6},
                 {5, 0, 5}, {9, 0, 1}, {10, 0, 1}, {11, 0, 2}, {1024, 0, 6}};
    for (const Case& c : cases) {
        zvChartAxis r;
        r.Init(c.index);
        EXPECT_EQ(r.position, c.position) << c.index;
        EXPECT_EQ(r.lineColour, c.colour) << c.index;
        EXPECT_EQ(r.matchScale, c.index);
        EXPECT_EQ(r.nAnnotations, 6);
        EXPECT_EQ(r.plotStyle, 1);
        EXPECT_EQ(r.include, 1);
        EXPECT_EQ(r.name[0], 0);
        EXPECT_EQ(r.next, nullptr);
    }
}

TEST(ChartStyleFile, BytesRoundTripAndPointersAreZero)
{
    zvChartAxis recs[3];
    float values[4] = {};
    int colours[4] = {};
    for (int i = 0; i < 3; ++i) {
        recs[i].Init(i + 1);
        std::snprintf(recs[i].name, sizeof recs[i].name, "set %d", i + 1);
        std::strcpy(recs[i].minText, "-1.5");
        recs[i].lineStyle = i;
        recs[i].xValues = recs[i].yValues = values;  // live pointers of this run
        recs[i].colours = colours;
        // The first two records hold a real next pointer, so a zero in the file shows that the
        // writer cleared it.
        recs[i].next = i < 2 ? &recs[i + 1] : nullptr;
    }
    const std::string path = zvtest::TempPath("styles.pfg");
    ASSERT_TRUE(zvWriteChartStyles(path.c_str(), recs, 3));
    const std::string bytes = ChartAxisFile(path);
    EXPECT_EQ(bytes.substr(0, 20), "<chart32.pfg(1.02)>\n");
    EXPECT_EQ(bytes.size(), 20u + 3 * 216);
    // Unpacks fixed little-endian offsets, so a moved field fails here even if the writer and
    // reader still agree with each other.
    const std::string out = zvtest::Python(
        "import struct, sys\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "body = d[d.index(b'\\n') + 1:]\n"
        "for k in range(len(body) // 216):\n"
        "    rec = body[216 * k:216 * (k + 1)]\n"
        "    name = rec[0:35].split(b'\\0')[0].decode()\n"
        "    ptrs = [struct.unpack_from('<q', rec, o)[0] for o in (152, 160, 184, 208)]\n"
        "    print(name, struct.unpack_from('<i', rec, 120)[0], struct.unpack_from('<i', rec, 124)[0],\n"
        "          struct.unpack_from('<i', rec, 128)[0], rec[70:88].split(b'\\0')[0].decode(), ptrs)\n",
        path);
    // The number after the constant 6 is lineStyle (0, 1, 2); then comes lineColour (2, 3, 4),
    // which Init derived from indices 1 to 3.
    EXPECT_EQ(out,
              "set 1 6 0 2 -1.5 [0, 0, 0, 0]\n"
              "set 2 6 1 3 -1.5 [0, 0, 0, 0]\n"
              "set 3 6 2 4 -1.5 [0, 0, 0, 0]\n");

    zvChartAxis back[3];
    ASSERT_TRUE(zvReadChartStyles(path.c_str(), back, 3));
    for (const zvChartAxis& r : back) EXPECT_EQ(r.styleOrigin, 2);
    EXPECT_STREQ(back[1].name, "set 2");
    EXPECT_EQ(back[2].lineColour, 4);
    const std::string again = zvtest::TempPath("styles2.pfg");
    for (zvChartAxis& r : back) r.styleOrigin = 0;  // as written: the origin is the reader's
    ASSERT_TRUE(zvWriteChartStyles(again.c_str(), back, 3));
    EXPECT_EQ(ChartAxisFile(again), bytes);
    std::remove(path.c_str());
    std::remove(again.c_str());
}

TEST(ChartStyleFile, ForeignAndShortFilesGiveDefaults)
{
    // A wrong signature gives no records and an error. Letter case and a CR before the line feed
    // are accepted, and half a record at the end is dropped without an error: 316 bytes give one
    // record.
    struct Case {
        const char* name;
        std::string content;
        int read;  // records taken from the file
        bool error;
    } cases[] = {
        {"foreign", "<other.pfg(1.02)>\n" + std::string(216, 'x'), 0, true},
        {"other version", "<chart32.pfg(2.00)>\n" + std::string(216, '\0'), 0, true},
        {"case", "<CHART32.PFG(1.02)>\r\n" + std::string(216, '\0'), 1, false},
        // The signature is the first line, not the first line after comments.
        {"comment first", "// styles\n<chart32.pfg(1.02)>\n" + std::string(216, '\0'), 0, true},
        {"one and a half records", "<chart32.pfg(1.02)>\n" + std::string(216 + 100, '\0'), 1, false},
    };
    for (const Case& c : cases) {
        const std::string path = zvtest::TempPath("styles_case.pfg");
        {
            // The inner block closes the stream, so the content is on disk before the reader opens
            // the file.
            std::ofstream f(path, std::ios::binary);
            f << c.content;
        }
        // Mismatches go to the library's error record (the program's own
        // record when it hands the library one).
        Error& record = zvGetErrorRecord() ? *zvGetErrorRecord() : zrerr();
        record.reset();
        zvChartAxis recs[2];
        // A file that opens but does not match still returns true; the mismatch shows only in the
        // error record and in styleOrigin.
        ASSERT_TRUE(zvReadChartStyles(path.c_str(), recs, 2)) << c.name;
        EXPECT_EQ(int(record) != 0, c.error) << c.name;
        record.reset();
        for (int i = 0; i < 2; ++i) {
            // Origin 2 marks a record taken from the file, 1 one filled with defaults.
            EXPECT_EQ(recs[i].styleOrigin, i < c.read ? 2 : 1) << c.name << " " << i;
            EXPECT_EQ(recs[i].next, nullptr);
            EXPECT_EQ(recs[i].colours, nullptr);
            if (i >= c.read) {
                EXPECT_EQ(recs[i].nAnnotations, 6) << c.name;
                // Both records get colour 1 and position 1, the values for index 0; index 1 would
                // give colour 2.
                EXPECT_EQ(recs[i].lineColour, 1) << c.name;
                EXPECT_EQ(recs[i].position, 1) << c.name;
            }
        }
        if (c.read > 0) {
            // The default is 6, so 0 proves that the file's bytes were used.
            EXPECT_EQ(recs[0].nAnnotations, 0) << c.name;  // the zeros of the file
        }
        std::remove(path.c_str());
    }
    zrerr().reset();
    zvChartAxis untouched;
    // Index 3 gives colour 4, which must survive a read that cannot open its file.
    untouched.Init(3);
    EXPECT_FALSE(zvReadChartStyles("/nonexistent/dir/x.pfg", &untouched, 1));
    EXPECT_EQ(untouched.lineColour, 4);
    EXPECT_FALSE(zvWriteChartStyles("/nonexistent/dir/x.pfg", &untouched, 1));
}

}  // namespace
