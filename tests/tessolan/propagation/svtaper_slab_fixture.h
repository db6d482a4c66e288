// The slab taper of the taper tests: a lateral slab of core 1.60 in
// cladding 1.45 between metal walls 12 um apart, core 1 um at the narrow
// and 4 um at the wide guide, film mode matching (TE modes, E along the
// walls), and a device node whose device is driven by commands.  The
// modes' reference is the slab's own dispersion relation, solved here.
#ifndef TESTS_TESSOLAN_PROPAGATION_SVTAPER_SLAB_FIXTURE_H
#define TESTS_TESSOLAN_PROPAGATION_SVTAPER_SLAB_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "tessolan/propagation/proptestelements.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/slab_family.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"

namespace tapertest {

namespace fs = std::filesystem;


using TsCx = std::complex<double>;

// The slab family's constants and the effective index of its TE mode of the
// given order for a core of width w.
constexpr double kTsLambda = slabfamily::kLambda, kTsK0 = slabfamily::kK0, kTsBox = slabfamily::kBox;
constexpr double kTsClad = slabfamily::kClad, kTsCore = slabfamily::kCore;
inline double TsSlabTE(double w, int order) { return slabfamily::SlabTE(w, order); }

// The phase of the fundamental mode along the linear taper, by Simpson's
// rule on the propagation constant of the local slab.
inline double TsAdiabaticPhase(double L)
{
    const int n = 400;
    double s = 0;
    for (int i = 0; i <= n; ++i) {
        const double w = 1.0 + 3.0 * i / n;
        const double c = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        s += c * kTsK0 * TsSlabTE(w, 0);
    }
    return s * (L / n) / 3;
}

const char* const kTsProject = R"(begin <tessolan_prj(1.0)> "taper"
  begin <rwguideNode(1.0)> "narrow"
    begin <rwg_wguide(2.0)>
      "" -1000
      METALWALL 0
      METALWALL 0
      METALWALL 0
      METALWALL 0
      5.5 0 1
      1 0 2
      5.5 0 1
      ENDSLICELIST
      begin <slabwg(3.3)>
        0.3 1.45 0 0
      end
      begin <slabwg(3.3)>
        0.3 1.60 0 0
      end
    end
    begin <zidod_parms(1.3)>
      1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac
      N(1e+50) N(0.5)  // evstart evend
      24 0 120 4  // maxNmodes zidodOpt nx ny
      1.55 0 R 0 0 V2 20 0 1   // lambda hCurv solverID Hsymmetries Vsymmetries solverParms
    end
  end
  begin <rwguideNode(1.0)> "wide"
    begin <rwg_wguide(2.0)>
      "" -1000
      METALWALL 0
      METALWALL 0
      METALWALL 0
      METALWALL 0
      4 0 1
      4 0 2
      4 0 1
      ENDSLICELIST
      begin <slabwg(3.3)>
        0.3 1.45 0 0
      end
      begin <slabwg(3.3)>
        0.3 1.60 0 0
      end
    end
    begin <zidod_parms(1.3)>
      1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac
      N(1e+50) N(0.5)  // evstart evend
      24 0 120 4  // maxNmodes zidodOpt nx ny
      1.55 0 R 0 0 V2 20 0 1   // lambda hCurv solverID Hsymmetries Vsymmetries solverParms
    end
  end
  begin <rwguideNode(1.0)> "near"
    begin <rwg_wguide(2.0)>
      "" -1000
      METALWALL 0
      METALWALL 0
      METALWALL 0
      METALWALL 0
      5.4 0 1
      1.2 0 2
      5.4 0 1
      ENDSLICELIST
      begin <slabwg(3.3)>
        0.3 1.45 0 0
      end
      begin <slabwg(3.3)>
        0.3 1.60 0 0
      end
    end
    begin <zidod_parms(1.3)>
      1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac
      N(1e+50) N(0.5)  // evstart evend
      24 0 120 4  // maxNmodes zidodOpt nx ny
      1.55 0 R 0 0 V2 20 0 1   // lambda hCurv solverID Hsymmetries Vsymmetries solverParms
    end
  end
  begin <zrVariablesNode(1.0)> "vars"
    Z = 0
  end
  begin <rwguideNode(1.0)> "zguide"
    begin <rwg_wguide(2.0)>
      "" -1000
      METALWALL 0
      METALWALL 0
      METALWALL 0
      METALWALL 0
      "(12-(1+3*Z))/2" 0 1
      "1+3*Z" 0 2
      "(12-(1+3*Z))/2" 0 1
      ENDSLICELIST
      begin <slabwg(3.3)>
        0.3 1.45 0 0
      end
      begin <slabwg(3.3)>
        0.3 1.60 0 0
      end
    end
    begin <zidod_parms(1.3)>
      1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac
      N(1e+50) N(0.5)  // evstart evend
      24 0 120 4  // maxNmodes zidodOpt nx ny
      1.55 0 R 0 0 V2 20 0 1   // lambda hCurv solverID Hsymmetries Vsymmetries solverParms
    end
  end
end
)";

class TaperSlab : public ::testing::Test {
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
        ASSERT_TRUE(ribtest::MakeTempDir("svtaper", root));
        const fs::path prj = root / "taper.prj";
        std::ofstream(prj) << kTsProject;
        ASSERT_TRUE(manager.ProjectOpen(prj.c_str(), "")) << zrerr().chars();
        node = new proptest::TestDeviceNode;
        node->Rename("dev");
        ASSERT_TRUE(manager.getNodes()[1]->AddNode(node));
        WGuideNode* narrow = static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1]);
        wgEVlistImpl* gl = dynamic_cast<wgEVlistImpl*>(narrow->getGuide()->getEVlist());
        ASSERT_TRUE(gl);
        node->zidod.svp = gl->GetSettings().svp;
        node->zidod.mlp = gl->GetSettings().mlp;
        node->propMethod = 1;
        node->propTolerance = 0.001;
        node->propMinStepFrac = 0.001;
        node->enableEVScan = 0;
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
    SVtaper* Taper(int i = 1) { return dynamic_cast<SVtaper*>(dev->Elt(i)); }
    // A device of one taper of length L between the two guides.
    void MakeTaper(const char* a, const char* b, double L, double tol, int modes = 0)
    {
        DevOk(std::string(".newtaper(1,\"") + a + "\",\"" + b + "\")");
        DevOk(".eltlist[1].length = " + ribtest::Fmt(L));
        DevOk(".eltlist[1].tolerance = " + ribtest::Fmt(tol));
        // The box modes below the cladding index complete the basis.
        DevOk(".eltlist[1].mlp.evend = 0.5");
        if (modes > 0) DevOk(".eltlist[1].mlp.maxnmodes = " + std::to_string(modes));
    }
    void Update()
    {
        zrerr().reset();
        dev->GetEvaluator()->Update(nullptr);
    }
    // The narrow-to-near taper 10 um long with four modes, a tolerance it
    // cannot meet and a shortest step of half its length, updated: however
    // tight the tolerance, it stands in three pieces.  Null, with the
    // failure, when the update fails or the pieces are others.
    SVtaper* ShortestStepTaper()
    {
        MakeTaper("narrow", "near", 10.0, 1e-6, 4);
        DevOk(".eltlist[1].minSTPfrac = 0.5");
        Update();
        if (zrerr()) {
            ADD_FAILURE() << zrerr().chars();
            return nullptr;
        }
        SVtaper* t = Taper();
        const int pieces = t ? t->nElts() : 0;
        if (pieces != 3) {
            ADD_FAILURE() << "the taper stands in " << pieces << " pieces, not 3";
            return nullptr;
        }
        return t;
    }
    // Power leaving the device for a unit input in mode 1 on the left, over
    // the modes that propagate.
    double PowerOut()
    {
        const wgTRmatrix& S = dev->smat;
        double p = 0;
        for (int j = 1; j <= S.lr.get_rows(); ++j) p += std::norm(S.lr(j, 1));
        for (int j = 1; j <= S.ll.get_rows(); ++j) p += std::norm(S.ll(j, 1));
        return p;
    }

    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
    proptest::TestDeviceNode* node = nullptr;  // owned by the project
    zrRefPtr<SVcomponent> dev;
    std::unique_ptr<wgtest::NamedInterp> devCmd;
};


}  // namespace tapertest

#endif
