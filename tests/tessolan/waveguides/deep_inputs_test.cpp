// Inputs that nest: every reader that recurses bounds its depth, names
// the bound when it refuses, and costs work that grows with the file, not
// with the number of paths through its levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tessolan/deviceproject_support.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;

namespace {

class DeepInputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("deepinputs", root));
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    std::string Open(const fs::path& file)
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        cmd.Run("app.closeall()");
        testing::internal::CaptureStdout();
        cmd.Run("app.openproject(\"" + file.string() + "\")");
        const std::string out = testing::internal::GetCapturedStdout();
        zrerr().reset();
        return out;
    }
    // A command whose printout is not wanted.
    std::string Quiet(const std::string& what)
    {
        testing::internal::CaptureStdout();
        const std::string reply = cmd.Run(what);
        testing::internal::GetCapturedStdout();
        return reply;
    }
    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// u_device.prj with its periodic section nested k deep: each outer level
// holds one period of the level inside (and, for the general section, a
// plain joint).
std::string NestedPeriodic(int k, const std::string& open, const std::string& joint)
{
    std::string text = ReadAll(ribtest::Examples() / "devices" / "u_device.prj");
    const size_t at = text.find("      begin <SVperiodic(1.0)>");
    const size_t endAt = text.find("    //lhs input field");
    EXPECT_NE(at, std::string::npos);
    EXPECT_NE(endAt, std::string::npos);
    std::string cell = text.substr(at, endAt - at);
    const size_t cellEnd = cell.rfind("      end\n") + 10;  // the device's own "end" follows
    const std::string rest = cell.substr(cellEnd);
    cell = cell.substr(0, cellEnd);
    for (int i = 1; i < k; ++i) cell = open + cell + joint + "end\n";
    return text.substr(0, at) + cell + rest + text.substr(endAt);
}

// The innermost cell of the device's periodic element.
SVWGsection* InnermostCell(zrProjectManager& m, int& depth)
{
    depth = 0;
    auto* node = dynamic_cast<SVDeviceNode*>(m.getNodes()[1]->getNodes()[3]);
    if (!node || !node->Component() || node->Component()->nElts() < 5) return nullptr;
    SVelement* e = node->Component()->elts[4].get();
    while (e && e->IsKindOf(SVperiodic::getStaticClassInfo())) {
        ++depth;
        e = static_cast<SVperiodic*>(e)->subsect.get();
    }
    return e && e->IsKindOf(SVWGsection::getStaticClassInfo()) ? static_cast<SVWGsection*>(e) : nullptr;
}

// A cell of cells 64 deep (a 22 KB file) is bound to its project once per
// open, not once per path through the levels (2^64), and evaluates to the
// unnested device's record; so does it after a save and a reopen.  One
// level more than the reader's bound is refused with the bound.
TEST_F(DeepInputs, NestedPeriodicCellsCostWhatTheFileHolds)
{
    const std::string dev = "app.subnodes[1].subnodes[3]";
    const fs::path file = root / "u_device.prj";
    std::ofstream(file, std::ios::trunc) << NestedPeriodic(1, "", "");
    Open(file);
    ASSERT_EQ(manager.ProjectCount(), 1);
    ASSERT_EQ(Quiet(dev + ".update()"), "") << zrerr().chars(true);
    const std::string unnested = cmd.Run(dev + ".cdev.smat.lr[1][1]");
    ASSERT_NE(unnested, "");
    struct Case {
        const char* name;
        std::string open, joint;
    } cases[] = {
        {"periodic", "begin <SVperiodic(1.0)>\n1 1 1\n",
         "begin <SVsimpleJoint(1.2)>\n0 0 0 0 0 0 0 0 0 0 \"\" 0\nend\n"},
        {"simple periodic", "begin <SVsimplePeriodic(1.1)>\n1 1 0\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::trunc) << NestedPeriodic(64, c.open, c.joint);
        for (const char* pass : {"open", "reopen after a save"}) {
            SCOPED_TRACE(pass);
            const std::string out = Open(file);
            ASSERT_EQ(manager.ProjectCount(), 1) << out;
            EXPECT_FALSE(GetSyntaxErrFlag()) << out;
            int depth = 0;
            SVWGsection* cell = InnermostCell(manager, depth);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(depth, 64);
            EXPECT_LE(cell->Bindings(), 2);
            EXPECT_EQ(Quiet(dev + ".update()"), "") << zrerr().chars(true);
            EXPECT_EQ(cmd.Run(dev + ".cdev.smat.lr[1][1]"), unnested);
            EXPECT_LE(cell->Bindings(), 2);
            Quiet("app.subnodes[1].savetofile(\"" + file.string() + "\")");
            ASSERT_FALSE(zrerr()) << zrerr().chars(true);
        }
    }
    std::ofstream(file, std::ios::trunc) << NestedPeriodic(65, cases[0].open, cases[0].joint);
    const std::string out = Open(file);
    EXPECT_NE(out.find("SVperiodic blocks nested deeper than 64"), std::string::npos) << out.substr(0, 600);
}

}  // namespace
