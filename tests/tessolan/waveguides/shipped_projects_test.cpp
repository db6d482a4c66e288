// Every project this program ships or keeps as test data opens unchanged
// under the number rule of the fields, and the nodes that hold results
// compute: no value of a saved file is refused, no expression of one names
// a variable that does not exist (that would be a fault of the file, shown
// here, never a value computed with 0), and the files stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tessolan/deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"

namespace shipped {

namespace fs = std::filesystem;

std::string Contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ShippedProjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Cmd(const std::string& text)
    {
        zrerr().reset();
        cmd.Run(text);
        std::string e = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return e;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

TEST_F(ShippedProjects, OpenUnchangedAndComputeWhereTheyHoldResults)
{
    std::vector<fs::path> files;
    for (const fs::path& root : {ribtest::Examples(), fs::path(ZR_SOURCE_DIR) / "tests" / "data"})
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().extension() == ".prj") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 6u);
    int opened = 0;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        const std::string before = Contents(f);
        // The store's own test types are opened by the project-store tests.
        if (before.find("begin <tessolan_prj") == std::string::npos) {
            EXPECT_NE(before.find("begin <tstprj"), std::string::npos) << "a project of a kind this test does not open";
            continue;
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(Cmd("app.openproject(\"" + f.string() + "\")"), "");
        const std::string prj = "app.subnodes[" + std::to_string(manager.getNodes().size()) + "]";
        zrProjectNode* project = manager.getNodes()[manager.getNodes().size()];
        std::vector<std::string> errors;
        int updated = 0;
        for (int k = 1; k <= project->getNodes().size(); ++k) {
            zrProjectNode* n = project->getNodes()[k];
            const std::string path = prj + ".subnodes[" + std::to_string(k) + "]";
            std::string e;
            if (dynamic_cast<SVDeviceNode*>(n))
                e = Cmd(path + ".update()");
            else if (dynamic_cast<WGuideNode*>(n))
                e = Cmd(path + ".evlist.update()");
            else
                continue;
            ++updated;
            if (!e.empty()) errors.push_back(path + ": " + e);
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        for (const std::string& e : errors) ADD_FAILURE() << e;
        std::printf("%s: %d nodes computed\n", f.filename().string().c_str(), updated);
        EXPECT_EQ(printed.find("refers to undefined variable"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("could not be evaluated"), std::string::npos) << printed;
        EXPECT_EQ(Cmd(prj + ".close()"), "");
        EXPECT_EQ(Contents(f), before) << "the shipped file must stay as it was";
        ++opened;
    }
    EXPECT_GE(opened, 6);
}

}  // namespace shipped
