// A layout of one slice logs its record's transmission matrix under
// "tr.Tl" when the debug setting asks for matrix traces (bit 128), and
// logs nothing otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "layout_fixture.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svlayout.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

namespace fs = std::filesystem;

class LayoutTrace : public laytest::LayoutProject {
protected:
    void TearDown() override
    {
        wgDebugLevel = savedDebug;
        LayoutProject::TearDown();
    }
    // One stripe of core along the whole layout between metal walls.
    std::string Stripe() { return StripeLayout("stripe", 12, 1.55, 1.45, 1.6, {{0, 20, 1}}); }
    // The log file a run writes in a folder of its own.
    std::string RunAndReadLog(const std::string& line)
    {
        fs::path dir;
        EXPECT_TRUE(ribtest::MakeTempDir("svlaytrace", dir));
        char old[4096];
        EXPECT_NE(getcwd(old, sizeof old), nullptr);
        EXPECT_EQ(chdir(dir.c_str()), 0);
        Do(line);
        const std::string text = ribtest::ReadFile("logfile.txt");
        EXPECT_EQ(chdir(old), 0);
        ribtest::RemoveDir(dir);
        return text;
    }

    int savedDebug = wgDebugLevel;
};

TEST_F(LayoutTrace, OneSliceLogsItsTransmission)
{
    const std::string l = Stripe();
    wgDebugLevel = savedDebug & ~0x80;
    EXPECT_EQ(RunAndReadLog(l + ".update()"), "");
    SVlayout* lay = dynamic_cast<SVLayoutNode*>(manager.getNodes()[1]->getNodes()[1])->Layout();
    ASSERT_EQ(lay->nSubElts(), 1);
    wgDebugLevel = savedDebug | 0x80;
    lay->GetEvaluator()->ResetTop();
    const std::string log = RunAndReadLog(l + ".update()");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(lay->smat.lr.get_rows(), 1);
    EXPECT_EQ(log.rfind("matrix tr.Tl = [ ", 0), 0u) << log;
    char first[128];
    std::snprintf(first, sizeof first, "matrix tr.Tl = [ {%.14g,%.14g} ", lay->smat.lr[1][1].real(),
                  lay->smat.lr[1][1].imag());
    EXPECT_EQ(log.rfind(first, 0), 0u) << log << "\n" << first;
}

}  // namespace
