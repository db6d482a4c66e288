// A mode file's header only claims a grid: a text file whose grid needs more
// numbers than the file holds, or more memory than the mode cache may use,
// is refused before any storage is taken (the pool's peak does not move),
// and the profile stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"

namespace {

class ModeFileBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        char tmpl[] = "/tmp/modebounds_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        limit = wgGetVMPMemoryLimit();
        // A lower limit may send profiles other tests left alive to disk.
        wgSetVMPSwapDir(dir.c_str());
    }
    void TearDown() override
    {
        wgSetVMPMemoryLimit(limit);
        wgSetVMPSwapDir("");
        zrerr().reset();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir;
    double limit = 0;
};

// An AMF text of an nx x ny grid with the Ex component, each row holding
// `values` numbers.
std::string Amf(int nx, int ny, int rows, int values)
{
    std::string t = "begin <amf(1.0)>\n  " + std::to_string(nx) + " " + std::to_string(ny) +
                    "\n  -1 1 -1 1\n  1 0 0 0 0 0\n  1 0\n  1.55\n  0\n  1\n";
    for (int i = 0; i < rows; ++i) {
        t += " ";
        for (int j = 0; j < values; ++j) t += " 1";
        t += "\n";
    }
    return t + "end\n";
}

TEST_F(ModeFileBounds, GridsTheFileOrTheCacheCannotHoldAreRefusedBeforeAllocation)
{
    struct Row {
        const char* name;
        std::string text;
        double limitMB;  // 0: none
        const char* message;
    };
    const Row rows[] = {
        {"a 70-byte file declaring 8191 x 8191", Amf(8191, 8191, 0, 0), 0, "cannot hold the 1 components of its 8191"},
        {"one row short of the claim", Amf(40, 40, 40, 41), 0, "error in reading components"},
        {"a grid over the mode cache limit", Amf(40, 40, 41, 41), 0.01, "more than the mode cache limit of 0.01 MB"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir + "/m.amf";
        std::ofstream(path) << r.text;
        wgVMProfile p;
        wgProfileGrid g;
        g.nx = g.ny = 1;
        g.xmin = g.ymin = -1;
        g.xmax = g.ymax = 1;
        p.SetGrid(g, false);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        wgSetVMPMemoryLimit(r.limitMB);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        wgResetVMPoolPeak();
        const double peak = wgGetVMPoolCounts().peakMB;
        p.readAMF(path.c_str());
        ASSERT_TRUE(zrerr());
        EXPECT_NE(std::strstr(zrerr().chars(), r.message), nullptr) << zrerr().chars();
        zrerr().reset();
        if (std::strstr(r.message, "error in reading") == nullptr) {
            EXPECT_EQ(wgGetVMPoolCounts().peakMB, peak) << "nothing was allocated for the claim";
            EXPECT_TRUE(p.HasGrid(g, 0)) << "the profile is left as it was";
        }
    }
    // The same grid in full, without a limit, reads.
    wgSetVMPMemoryLimit(0);
    const std::string path = dir + "/ok.amf";
    std::ofstream(path) << Amf(40, 40, 41, 41);
    wgVMProfile p;
    p.readAMF(path.c_str());
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(p.components, static_cast<uint32_t>(WG_CPT_EX));
}

}  // namespace
