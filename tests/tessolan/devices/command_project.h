// A project of the application with the device project's node types (and
// those a test adds), driven by commands as a user drives it.
#ifndef TESTS_TESSOLAN_DEVICES_COMMAND_PROJECT_H
#define TESTS_TESSOLAN_DEVICES_COMMAND_PROJECT_H

#include <gtest/gtest.h>

#include <string>

#include "tessolan/deviceproject_support.h"
#include "tessolan/ribproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace devtest {

const std::string kPrj = "app.subnodes[1]";

class CommandProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        RegisterNodeTypes();
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    // The node types the test adds to the device project's own, before the
    // project is made.
    virtual void RegisterNodeTypes() {}
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    // The error a command leaves, cleared.
    std::string Refusal(const std::string& line) { return ribtest::Refusal(cmd, line); }
    zrProjectNode* Project() { return manager.getNodes()[1]; }
    // The path of the project's last node.
    std::string Path() { return kPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]"; }
    // A new node of the given type in the project; its path.
    std::string AddNode(const std::string& type, const std::string& name)
    {
        Do(kPrj + ".addsubnode(\"" + type + "\",\"" + name + "\")");
        return Path();
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

}  // namespace devtest

#endif
