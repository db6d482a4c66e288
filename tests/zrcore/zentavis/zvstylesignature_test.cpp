// The dataset style file's signature line: a foreign or other-version file
// is recorded with the codes and texts of the library's signature check,
// and the records start right after the signature line, whatever bytes
// the first record starts with.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/zvchartaxis.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

// The record the library reports to: the program's own when it hands the
// library one, else the library's.
Error& Record() { return zvGetErrorRecord() ? *zvGetErrorRecord() : zrerr(); }

TEST(ChartStyleSignature, MismatchesAreRecordedAsTheSignatureCheckRecordsThem)
{
    struct Case {
        const char* name;
        std::string first;
        int code;
        std::string text;  // with PATH for the file's path
    } cases[] = {
        {"foreign", "<other.pfg(1.02)>\n", 1,
         "Invalid signature in file \"PATH\" - wrong file?\nExpected signature \"<chart32.pfg(1.02)>\" "},
        {"other version", "<chart32.pfg(2.00)>\n", 2, "Invalid version number in file PATH\r\nExpected version 1.02"},
        {"empty", "", 1, "Invalid signature in file \"PATH\" - wrong file?\nExpected signature \"<chart32.pfg(1.02)>\" "},
    };
    for (const Case& c : cases) {
        const std::string path = zvtest::TempPath("signature_case.pfg");
        {
            std::ofstream f(path, std::ios::binary);
            f << c.first << std::string(c.first.empty() ? 0 : 216, '\0');
        }
        Record().reset();
        zvChartAxis recs[1];
        ASSERT_TRUE(zvReadChartStyles(path.c_str(), recs, 1)) << c.name;
        EXPECT_EQ(int(Record()), c.code) << c.name;
        std::string want = c.text;
        want.replace(want.find("PATH"), 4, path);
        EXPECT_NE(std::string(Record().chars()).find(want), std::string::npos) << c.name << ": " << Record().chars();
        EXPECT_EQ(recs[0].styleOrigin, 1) << c.name;
        std::remove(path.c_str());
    }
    Record().reset();
}

TEST(ChartStyleSignature, AFirstRecordStartingWithBlanksOrSlashesReadsBackWhole)
{
    for (const char* name : {" set", "//set", "/set", "\tset"}) {
        zvChartAxis recs[2];
        recs[0].Init(1);
        recs[1].Init(2);
        std::strcpy(recs[0].name, name);
        std::strcpy(recs[1].name, "second");
        const std::string path = zvtest::TempPath("signature_names.pfg");
        ASSERT_TRUE(zvWriteChartStyles(path.c_str(), recs, 2));
        Record().reset();
        zvChartAxis back[2];
        ASSERT_TRUE(zvReadChartStyles(path.c_str(), back, 2));
        EXPECT_EQ(int(Record()), 0) << Record().chars();
        EXPECT_STREQ(back[0].name, name);
        EXPECT_STREQ(back[1].name, "second");
        EXPECT_EQ(back[1].styleOrigin, 2);
        std::remove(path.c_str());
    }
    Record().reset();
}

}  // namespace
