// The slab finder's traces, each behind its own switch: bit 0 of "debug"
// the order function at every trial step, message level 4 every filed
// mode, bit 64 the count of a search, bit 128 a vanishing diagonal of the
// norm matrix (which also goes to the mode finders' trace file).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessolan/engines/wgrootiso.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/slab_stack.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace slabtraces {

using slabstack::kLambda;
using slabstack::MakeStack;

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SlabTraces : public slabstack::ErrorsCleared {
protected:
    void SetUp() override
    {
        slabstack::ErrorsCleared::SetUp();
        savedDebugLevel = wgDebugLevel;
        savedMsgLevel = wgMsgLevel;
        wgDebugLevel = 0;
        wgMsgLevel = 1;
    }
    void TearDown() override
    {
        wgDebugLevel = savedDebugLevel;
        wgMsgLevel = savedMsgLevel;
        slabstack::ErrorsCleared::TearDown();
    }
    int savedDebugLevel = 0, savedMsgLevel = 1;
    // The printed text of a TE or TM search of the three lowest-order modes.
    std::string Search(const wgSlabWG& s, int pol, Array1d<wgEvswg>& out)
    {
        testing::internal::CaptureStdout();
        swg::FindSlabModes(s, out, pol, 3, 1e50, -1e50);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(SlabTraces, SearchTracesFollowTheirSwitches)
{
    wgSlabWG s;
    MakeStack(s, {{2.25, 1.0}});
    Array1d<wgEvswg> out;
    EXPECT_EQ(Search(s, 1, out), "");  // all switches off: silent
    wgDebugLevel = 64;
    EXPECT_EQ(Search(s, 1, out), "3 TE 1D modes found\n");
    EXPECT_EQ(Search(s, 2, out), "3 TM 1D modes found\n");
    wgDebugLevel = 0;
    wgMsgLevel = 4;
    // Each filed mode: the count before it, the state, its order, bsq.
    const std::string filed = Search(s, 1, out);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(out.get_dim(), 3);
    std::string want;
    for (int i = 0; i < 3; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "%2d m[1]=%2d bsq={%.5f 0.00000}\n", i, i, out[i + 1].bsq.real());
        want += line;
    }
    EXPECT_EQ(filed, want);
    wgMsgLevel = 1;
    wgDebugLevel = 1;
    const std::string steps = Search(s, 1, out);
    EXPECT_GT(Count(steps, "kz[1]={"), 3);
    EXPECT_EQ(Count(steps, "kz[1]={"), Count(steps, "\n"));
    EXPECT_EQ(Count(steps, " error="), Count(steps, "\n"));
}

// A layer much thinner than 1e-5 um at the bottom carries almost no norm:
// its row is traced as "argh" while bit 128 is set, and only then.
TEST_F(SlabTraces, VanishingNormDiagonalIsTraced)
{
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::string saved = old ? old : "";
    char tmpl[] = "/tmp/slabtraces-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("XDG_CACHE_HOME", tmpl, 1);
    wgSlabWG s;
    MakeStack(s, {{2.25, 1e-7}, {2.25, 1.0}});
    wgSwgModeR m;
    m.SetLambda(kLambda);
    Matrix<double> M, N;
    for (int level : {0, 128}) {
        wgDebugLevel = level;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(swg::BuildSlabMatrices(M, N, m, s, 1, 2, false, 20.0));
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_LT(std::fabs(N(1, 1)), 1e-5);
        EXPECT_EQ(text, level ? "argh\n" : "") << level;
    }
    wgDebugLevel = 0;
    const std::string path = wgModeFinderTracePath();
    wgCloseModeFinderTrace();
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
    rmdir((std::string(tmpl) + "/tessolan").c_str());
    rmdir(tmpl);
    if (old)
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

}  // namespace slabtraces
