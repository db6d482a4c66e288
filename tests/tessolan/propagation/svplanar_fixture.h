// Planar sections built by commands on a device: a project with two slab
// nodes ("core", one layer 0.3 um of index 1.45; "stack", three layers),
// project variables, and a device node whose device takes the commands.
// The device's solver is film mode matching of the lateral slab between
// metal walls, as in the taper tests, so that a grown ridge of 1.60 over
// the whole core layer gives the slab whose modes those tests solve.
#ifndef TESTS_TESSOLAN_PROPAGATION_SVPLANAR_FIXTURE_H
#define TESTS_TESSOLAN_PROPAGATION_SVPLANAR_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tessolan/propagation/proptestelements.h"
#include "tessolan/propagation/svtaper_slab_fixture.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"

namespace planartest {

namespace fs = std::filesystem;

const char* const kPlProject = R"(begin <tessolan_prj(1.0)> "planar"
  begin <slabwgNode(1.0)> "core"
    begin <slabwg(3.3)> ""
      0.3 1.45 0 0
    end
  end
  begin <slabwgNode(1.0)> "stack"
    begin <slabwg(3.3)> ""
      0.5 1.45 0 0
      0.2 3.2 0 0
      0.3 1.0 0 0
    end
  end
  begin <zrVariablesNode(1.0)> "vars"
    pw = 3
  end
end
)";

class PlanarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        if (reg.Find(kFMMSolverIdReal).id != kFMMSolverIdReal) wgRegisterFMMEngines(reg);
        zrClassInfo* projects[] = {&wgProject::cinfo_wgProject, nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(&zrVariablesNode::cinfo_zrVariablesNode, projects, nullptr,
                                                          nullptr, zrVariablesNode::getTextBlockSignature(),
                                                          "Variables", 0, ""));
        wgEvalType = 1;
        ASSERT_TRUE(ribtest::MakeTempDir("svplanar", root));
        const fs::path prj = root / "planar.prj";
        std::ofstream(prj) << kPlProject;
        ASSERT_TRUE(manager.ProjectOpen(prj.c_str(), "")) << zrerr().chars();
        node = new proptest::TestDeviceNode;
        node->Rename("dev");
        ASSERT_TRUE(manager.getNodes()[1]->AddNode(node));
        wgSolverParms& svp = node->zidod.svp;
        svp.solvid = kFMMSolverIdReal;
        svp.lambda = 1.55;
        svp.buff = "V2 20 0 1";
        node->zidod.mlp.maxnmodes = 4;
        node->zidod.mlp.evend = 0.5;
        node->propMethod = 1;
        node->propTolerance = 0.001;
        node->propMinStepFrac = 0.001;
        node->enableEVScan = 0;
        node->psWidth = 12.0;
        node->psEtchDepth = 0.0;
        for (wgBCpars& bc : node->bc) bc.type = WGBC_METAL;
        dev = new SVcomponent;
        dev->setOwner(node);
        node->element = dev.get();
        devCmd.reset(new wgtest::NamedInterp("dev", *dev));
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        devCmd.reset();
        node->element = nullptr;
        dev = nullptr;
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    std::string Dev(const std::string& rest)
    {
        zrerr().reset();
        devCmd->Run("dev" + rest);
        return devCmd->last;
    }
    void DevOk(const std::string& rest)
    {
        Dev(rest);
        ASSERT_FALSE(zrerr()) << rest << ": " << zrerr().chars();
    }
    // A command's printed result without its line end.
    std::string DevOut(const std::string& rest)
    {
        std::string r = Dev(rest);
        while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
        return r;
    }
    // The error text a command leaves (empty when it succeeds).
    std::string DevErr(const std::string& rest)
    {
        Dev(rest);
        const std::string e = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return e;
    }
    SVPlanarSection* Planar(int i = 1) { return dynamic_cast<SVPlanarSection*>(dev->Elt(i)); }
    wgSlabWG* SlabNode(const char* name)
    {
        zrProjectNode* n = manager.getNodes()[1]->FindNode(ZRString(name), nullptr, wgSlabWGNode::getStaticClassInfo());
        return n ? &static_cast<wgSlabWGNode*>(n)->getSlab() : nullptr;
    }
    void Update()
    {
        zrerr().reset();
        dev->GetEvaluator()->Update(nullptr);
    }
    // The cross-section the section builds at fraction z.
    zrRefPtr<RWGuide> Build(SVPlanarSection* s, double z)
    {
        zrRefPtr<RWGuide> g(new RWGuide);
        s->BuildRWG(*g, z);
        return g;
    }

    fs::path root;
    zrProjectManager manager;
    proptest::TestDeviceNode* node = nullptr;  // owned by the project
    zrRefPtr<SVcomponent> dev;
    std::unique_ptr<wgtest::NamedInterp> devCmd;
};

}  // namespace planartest

#endif
