// A value the project file keeps, changed by an assignment of the command
// language (typed, from a script, from a dialog's OK or from a client: all
// of them execute the same statements), marks the project changed, so that
// closing it asks first; a read, a failed assignment and a calculation do
// not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/deviceproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/project/zrproject.h"
#include "derivslab_project.h"

namespace {

namespace fs = std::filesystem;

class ProjectDirty : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ASSERT_TRUE(ribtest::MakeTempDir("pdirty", root));
        ribtest::InstallDeviceProjectTypes(manager);
        path = root / "pd.prj";
        std::ofstream(path) << DerivSlabProject("pd", "    w = 1\n    n1 = 1.6\n    wb = 2\n", 2);
        Reopen();
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        Do(kPrj + ".subnodes[4].lambda = 1.55");
        ribtest::JoinSections([this](const std::string& l) { return Do(l); }, kPrj + ".subnodes[4]",
                              {{"guide", 2.0}, {"guideB", 3.0}});
        Do(kPrj + ".savetofile()");
        Reopen();
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    void Reopen()
    {
        manager.ProjectCloseAll();
        ASSERT_TRUE(manager.ProjectOpen(path.c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    // The printed answer without its line end.
    std::string Line(const std::string& command)
    {
        std::string s = Do(command);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }
    std::string Dirty() { return Line(kPrj + ".getdirty()"); }

    const std::string kPrj = "app.subnodes[1]";
    fs::path root, path;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

}  // namespace

TEST_F(ProjectDirty, EveryAssignedSavedValueMarksTheProject)
{
    const std::string g = kPrj + ".subnodes[2]", d = kPrj + ".subnodes[4]";
    const char* const kClean = "0";
    const std::string cases[] = {
        g + ".evlist.mlp.nx = 100",
        g + ".evlist.mlp.maxnmodes = 3",
        g + ".evlist.svp.lambda = 1.3",
        g + ".slices[2].width = 1.2",
        d + ".lambda = 1.5",
        d + ".cdev.eltlist[3].length = 2.5",
        d + ".cdev.eltlist[2].method = 1",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        Reopen();
        ASSERT_EQ(Dirty(), kClean);
        Do(c);
        EXPECT_NE(Dirty(), kClean);
        // A calculation afterwards does not clean it.
        if (c.rfind(g, 0) == 0) {
            Do(g + ".evlist.update()");
            EXPECT_NE(Dirty(), kClean);
        }
        // Saved, the file holds the new value and the project is clean.
        Do(kPrj + ".savetofile()");
        EXPECT_EQ(Dirty(), kClean);
    }
    // The assigned values came back from the file.
    Reopen();
    EXPECT_EQ(Line(g + ".evlist.mlp.nx"), "100");
    EXPECT_EQ(Line(d + ".cdev.eltlist[3].length"), "2.5");
}

TEST_F(ProjectDirty, ReadsAndRefusedAssignmentsLeaveItClean)
{
    const std::string g = kPrj + ".subnodes[2]";
    Do(g + ".evlist.mlp.nx");
    Do(g + ".evlist.update()");
    EXPECT_EQ(Dirty(), "0");
    cmd.Run(g + ".evlist.evlisterr = 1");  // read only
    EXPECT_TRUE(zrerr());
    zrerr().reset();
    cmd.Run(kPrj + ".subnodes[4].lambda = -1");  // refused
    EXPECT_TRUE(zrerr());
    zrerr().reset();
    EXPECT_EQ(Dirty(), "0");
    // A value stored as it was (a dialog's OK sends every value) changes
    // nothing.
    const std::string nx = Line(g + ".evlist.mlp.nx");
    Do(g + ".evlist.mlp.nx = " + nx);
    Do(kPrj + ".subnodes[4].cdev.eltlist[3].length = 3");
    EXPECT_EQ(Dirty(), "0");
}
