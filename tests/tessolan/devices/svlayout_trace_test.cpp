// A layout of one slice logs its record's transmission matrix under
// "tr.Tl" when the debug setting asks for matrix traces (bit 128), and
// logs nothing otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../deviceproject_support.h"
#include "../ribproject_support.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svlayout.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

namespace fs = std::filesystem;

const std::string kTracePrj = "app.subnodes[1]";

class LayoutTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        svRegisterLayoutNodeType(manager.getMetaDataTable());
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
    }
    void TearDown() override
    {
        wgDebugLevel = savedDebug;
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    // One stripe of core along the whole layout between metal walls.
    std::string Stripe()
    {
        Do(kTracePrj + ".addsubnode(\"SVLayoutNode\",\"stripe\")");
        const std::string l = kTracePrj + ".subnodes[1]";
        Do(l + ".cdev.width = 20");
        Do(l + ".cdev.height = 12");
        Do(l + ".cdev.lhsbc.type = 1");
        Do(l + ".cdev.rhsbc.type = 1");
        Do(l + ".svp.lambda = 1.55");
        Do(l + ".mlp.mintefrac = 0");
        Do(l + ".mlp.maxtefrac = 0");
        // The cladding, then the core over it (shapes first in the list
        // lie on top).
        const struct {
            const char* height;
            const char* n;
        } rects[] = {{"12", "1.45"}, {"1", "1.6"}};
        for (const auto& r : rects) {
            const std::string s = l + ".cdev.shapes[1]";
            Do(l + ".cdev.insertshape(1,\"rectangle\",10,0)");
            Do(s + ".width = 20");
            Do(s + ".height = " + r.height);
            for (const char* c : {"11", "22", "33"}) Do(s + ".nr" + c + " = " + r.n);
        }
        return l;
    }
    // The log file a run writes in a folder of its own.
    std::string RunAndReadLog(const std::string& line)
    {
        fs::path dir;
        EXPECT_TRUE(ribtest::MakeTempDir("svlaytrace", dir));
        char old[4096];
        EXPECT_NE(getcwd(old, sizeof old), nullptr);
        EXPECT_EQ(chdir(dir.c_str()), 0);
        Do(line);
        std::string text;
        if (FILE* f = std::fopen("logfile.txt", "r")) {
            char buf[4096];
            size_t k;
            while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
            std::fclose(f);
        }
        EXPECT_EQ(chdir(old), 0);
        ribtest::RemoveDir(dir);
        return text;
    }

    int savedDebug = wgDebugLevel;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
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
