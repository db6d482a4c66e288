// Two projects for the paste tests: devices A and B in the first, C in the
// second, each S J S (test sections of lengths l and 3 l around a test
// joint), with a runner of device commands.
#ifndef TESTS_TESSOLAN_PROPAGATION_PASTE_DEVICES_FIXTURE_H
#define TESTS_TESSOLAN_PROPAGATION_PASTE_DEVICES_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proptestelements.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace proptest {

// What a paste prints when it refuses a reference into another device.
const char* const kNoReferenceIntoAnotherNode =
    "unable to insert elt 1: only references to SVcomponents or SVlayouts can be copied into another project node\n";

class PasteDevicesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallProjectTypes(manager);
        ribtest::Do(cmd, "app.addsubnode(\"tessolan_prj\",\"p\")");
        ribtest::Do(cmd, "app.addsubnode(\"tessolan_prj\",\"q\")");
        ASSERT_EQ(manager.getNodes().size(), 2);
        a = AddDevice(1, "devA", 1.0);
        b = AddDevice(1, "devB", 10.0);
        c = AddDevice(2, "devC", 100.0);
    }
    void TearDown() override
    {
        wgObjClipboard().Clear();
        for (auto* n : nodes) n->element = nullptr;
        for (auto& d : held) d = nullptr;
        ribtest::CloseProjects(manager);
        // Tests after these build mode lists without a project.
        wgInstallEVlistFactory();
        zrTask::StopWorkerThreads();
        zrerr().reset();
    }
    // A device node of project k holding S J S with lengths l and 3 l.
    SVcomponent* AddDevice(int k, const char* name, double l)
    {
        TestDeviceNode* node = new TestDeviceNode;
        node->Rename(name);
        EXPECT_TRUE(manager.getNodes()[k]->AddNode(node));
        SVcomponent* d = new SVcomponent;
        held.emplace_back(d);
        d->setOwner(node);
        node->element = d;
        d->insertSubElt(new TestSection(l), 1);
        d->insertSubElt(new TestJoint, 2);
        d->insertSubElt(new TestSection(3 * l), 3);
        nodes.push_back(node);
        return d;
    }
    // Runs a command on device d; the error text or "".
    std::string Run(SVcomponent* d, const std::string& rest)
    {
        zrerr().reset();
        wgtest::NamedInterp interp("d", *d);
        interp.Run("d" + rest);
        return zrerr() ? std::string(zrerr().chars()) : std::string();
    }
    // The same, with what the command prints caught in printed.
    std::string RunCatching(SVcomponent* d, const std::string& rest)
    {
        testing::internal::CaptureStdout();
        const std::string e = Run(d, rest);
        printed = testing::internal::GetCapturedStdout();
        return e;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::vector<TestDeviceNode*> nodes;  // owned by the projects
    std::vector<zrRefPtr<SVcomponent>> held;
    SVcomponent* a = nullptr;
    SVcomponent* b = nullptr;
    SVcomponent* c = nullptr;
    std::string printed;  // by the last RunCatching
};

}  // namespace proptest

#endif
