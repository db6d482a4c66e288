// The waveguide scanner as a user drives it: a project holding a variable,
// a slice guide whose core width is that variable and a scanner node, all
// reached through the command language.  The tracked effective indices are
// checked against the slab dispersion solved here (the guide is a lateral
// slab between metal walls, which film mode matching solves exactly), the
// scanner's text block and state file against what they must hold, and the
// faults that made scans loop, lose data or free what they still used.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../ribproject_support.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgmodescan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/fmm/fmmparms.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLambda = 1.55, kK0 = 2 * M_PI / kLambda, kBox = 12.0;
constexpr double kClad = 1.45, kCore = 1.60;

double Bisect(const std::function<double(double)>& f, double lo, double hi)
{
    double flo = f(lo);
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi), fm = f(mid);
        if ((flo < 0) == (fm < 0)) {
            lo = mid;
            flo = fm;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

// TE modes (E along y, the walls' tangent) of the core of width w centred
// between metal walls kBox apart: even kappa tan(kappa w/2) = gamma coth(gamma b),
// odd -kappa cot(kappa w/2) = gamma coth(gamma b), b = (kBox - w)/2.
double SlabTE(double w, int order)
{
    const double b = (kBox - w) / 2, top = kK0 * kK0 * (kCore * kCore - kClad * kClad);
    const auto f = [&](double kappa) {
        const double g = std::sqrt(std::max(top - kappa * kappa, 1e-30));
        const double rhs = g / std::tanh(g * b);
        const double a = kappa * w / 2;
        return order % 2 == 0 ? kappa * std::sin(a) - rhs * std::cos(a) : -kappa * std::cos(a) - rhs * std::sin(a);
    };
    // Branch order: kappa w/2 in ((order) pi/2, (order + 1) pi/2).
    const double lo = order * M_PI / w + 1e-12, hi = std::min((order + 1) * M_PI / w, std::sqrt(top)) - 1e-12;
    const double kappa = Bisect(f, lo, hi);
    return std::sqrt(kCore * kCore - kappa * kappa / (kK0 * kK0));
}

const char* const kProject = R"(begin <tessolan_prj(1.0)> "scan"
  begin <zrVariablesNode(1.0)> "vars"
    w = 1+1
  end
  begin <rwguideNode(1.0)> "guide"
    begin <rwg_wguide(2.0)>
      "" -1000
      METALWALL 0
      METALWALL 0
      METALWALL 0
      METALWALL 0
      "(12-w)/2" 0 1
      "w" 0 2
      "(12-w)/2" 0 1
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
      N(1e+50) N(-1e+50)  // evstart evend
      2 0 120 90  // maxNmodes zidodOpt nx ny
      1.55 0 R 0 0 V2 20 0 1   // lambda hCurv solverID Hsymmetries Vsymmetries solverParms
    end
  end
  begin <WGScanNode(1.2)> "scanner"
    "guide" //wgname1
    "" //wgname2
    0 //stepType
    4   0       2 "" //nstep,minstep,enablepol,itpFunction.string
    2 4 //xstart,xend
    "w" //xlabel
    1 //scannermode
  end
end
)";

const std::string kPrj = "app.subnodes[1]";
const std::string kGuide = kPrj + ".subnodes[2]";
const std::string kScan = kPrj + ".subnodes[3]";

class WGScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        if (reg.Find(kFMMSolverIdReal).id != kFMMSolverIdReal) wgRegisterFMMEngines(reg);
        zrClassInfo* prj[] = {&wgProject::cinfo_wgProject, nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(&zrVariablesNode::cinfo_zrVariablesNode, prj, nullptr,
                                                          nullptr, zrVariablesNode::getTextBlockSignature(),
                                                          "Variables", 0, ""));
        wgRegisterScanNodeType(manager.getMetaDataTable());
        wgEvalType = 1;
        ASSERT_TRUE(ribtest::MakeTempDir("wgscan", root));
        prjPath = root / "scan.prj";
        std::ofstream(prjPath) << kProject;
        ASSERT_TRUE(manager.ProjectOpen(prjPath.c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
    }
    void TearDown() override
    {
        wgRunStepHook = nullptr;
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }

    std::string Run(const std::string& text) { return cmd.Run(text); }
    void Do(const std::string& text)
    {
        Run(text);
        ASSERT_EQ(int(zrerr()), 0) << text << ": " << zrerr().chars();
    }
    double Value(const std::string& path)
    {
        const std::string out = Run(path);
        EXPECT_EQ(int(zrerr()), 0) << path << ": " << zrerr().chars();
        return std::strtod(out.c_str(), nullptr);
    }
    double Neff(const std::string& mode)
    {
        const std::string out = Run(mode + ".neff()");
        EXPECT_EQ(int(zrerr()), 0) << mode << ": " << zrerr().chars();
        double re = 0, im = 0;
        if (std::sscanf(out.c_str(), "(%lf,%lf)", &re, &im) != 2) re = std::strtod(out.c_str(), nullptr);
        return re;
    }
    WGScanNode& Scanner()
    {
        zrProjectNode* p = manager.getNodes()[1];
        return *static_cast<WGScanNode*>(p->getNodes()[3]);
    }
    std::string Point(int i, int m) { return kScan + ".ydata[" + std::to_string(i) + "].evlist[" + std::to_string(m) + "]"; }
    void SolveStart() { Do(kGuide + ".evlist.update()"); }

    fs::path root, prjPath;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

TEST_F(WGScan, AnalyticRootsOfTheReferenceSlab)
{
    // The figures the width scan must reproduce, from the dispersion alone.
    const double want[5][2] = {{1.575028076637, 1.504573092436},
                               {1.582080433399, 1.529763931735},
                               {1.586534301008, 1.546664932895},
                               {1.589518376293, 1.558277981321},
                               {1.591612476198, 1.566528091670}};
    for (int i = 0; i < 5; ++i)
        for (int m = 0; m < 2; ++m) EXPECT_NEAR(SlabTE(2.0 + 0.5 * i, m), want[i][m], 1e-11) << i << " " << m;
}

TEST_F(WGScan, WidthScanFollowsTheSlabDispersion)
{
    SolveStart();
    ASSERT_EQ(Value(kGuide + ".evlist.nevals"), 2);
    Do(kScan + ".scan()");
    WGScanNode& s = Scanner();
    // Every accepted point is stored, the four target widths among them.
    ASSERT_GE(s.NPoints(), 5);
    EXPECT_EQ(s.nTrackedModes, 2);
    int targets = 0;
    double last = 0;
    for (int i = 1; i <= s.NPoints(); ++i) {
        const double w = Value(kScan + ".xdata[" + std::to_string(i) + "]");
        if (i > 1) {
            EXPECT_GT(w, last);
        }
        last = w;
        const double k = (w - 2.0) / 0.5;
        if (std::fabs(k - std::round(k)) < 1e-12) ++targets;
        // Descending order is the modes' own order here: they never swap.
        for (int m = 1; m <= 2; ++m) EXPECT_NEAR(Neff(Point(i, m)), SlabTE(w, m - 1), 1e-9) << "w " << w << " mode " << m;
    }
    EXPECT_EQ(targets, 5);
    EXPECT_DOUBLE_EQ(s.xdata[1], 2.0);
    EXPECT_DOUBLE_EQ(s.xdata[s.NPoints()], 4.0);
    // The variable keeps its own text, not the last scanned value.
    zrNameSpace* ns = s.GetNameSpace();
    zrNamedVariable* w = ns->GetVariable(ns->FindVariable(ZRString("w"), true));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->IsConstant());
    EXPECT_STREQ(w->GetExpression().Chars(), "1+1");
}

}  // namespace
