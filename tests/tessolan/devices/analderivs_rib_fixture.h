// The rib project of the derivative tests: two silicon ribs (a ridge over
// a thin slab, solved by film mode matching), A with its ridge "wa" and B
// with "wr" wide, the silicon's index "nsi", and the device
// A | joint | B | joint | A with F = |fwd[1]|² and its adjoint inputs.
#ifndef TESTS_TESSOLAN_DEVICES_ANALDERIVS_RIB_FIXTURE_H
#define TESTS_TESSOLAN_DEVICES_ANALDERIVS_RIB_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessolan/deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrvarnode.h"

namespace adrtest {

// The rib of the examples with its indices written out (silicon "nsi",
// 3.476, oxide 1.444): 2 µm of oxide, 0.22 µm of silicon etched to 0.09 µm beside
// the ridge, 1 µm of oxide above, 4.5 µm between metal side walls.
inline std::string RibGuideText(const std::string& node, const std::string& ridge, int nx, int ny, const std::string& fmm,
                                int modes)
{
    return "  begin <rwguideNode(1.0)> \"" + node +
           "\"\n"
           "    begin <rwg_wguide(2.0)>\n"
           "      \"\" -1000\n"
           "      METALWALL 0\n"
           "      METALWALL 0\n"
           "      MAGWALL 0\n"
           "      MAGWALL 0\n"
           "      \"(4.5-" +
           ridge + ")/2\" 1.13 1\n      \"" + ridge + "\" 0 1\n      \"(4.5-" + ridge +
           ")/2\" 1.13 1\n"
           "      ENDSLICELIST\n"
           "      begin <slabwg(3.3)>\n"
           "        1 1.444 0 0\n"
           "        0.22 \"nsi\" 0 0\n"
           "        2 1.444 0 0\n"
           "      end\n"
           "    end\n"
           "    begin <zidod_parms(1.3)>\n"
           "      1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac\n"
           "      N(1e+50) N(-1e+50)  // evstart evend\n"
           "      " +
           std::to_string(modes) + " 0 " +
           std::to_string(nx) + " " + std::to_string(ny) +
           "  // maxNmodes zidodOpt nx ny\n"
           "      1.55 0 RVEC 0 0 " +
           fmm +
           "  // lambda hCurv solverID Hsymmetries Vsymmetries solverParms\n"
           "    end\n"
           "  end\n";
}

inline std::string RibProject(int nx, int ny, const std::string& fmm, int modes)
{
    return "begin <tessolan_prj(1.0)> \"ribs\"\n"
           "  begin <zrVariablesNode(1.0)> \"vars\"\n"
           "    wr = 0.61\n"
           "    wa = 0.5\n"
           "    nsi = 3.476\n"
           "  end\n" +
           RibGuideText("ribA", "wa", nx, ny, fmm, modes) + RibGuideText("ribB", "wr", nx, ny, fmm, modes) + "end\n";
}

class AnalDerivsRib : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("analderivs_rib", root));
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    // The project on a profile grid of nx x ny, the solver's parameters
    // fmm and modes modes per guide, and the device A (1 µm) | B (2 µm) |
    // A (1 µm) in it.
    void Open(int nx, int ny, const std::string& fmm = "V2 30 0 1", int modes = 4)
    {
        const std::filesystem::path path = root / "ribs.prj";
        std::ofstream(path) << RibProject(nx, ny, fmm, modes);
        ASSERT_TRUE(manager.ProjectOpen(path.c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        ASSERT_NE(Node(), nullptr);
        Do(dev + ".lambda = 1.55");
        ribtest::JoinSections([this](const std::string& l) { return Do(l); }, dev,
                              {{"ribA", 1.0}, {"ribB", 2.0}, {"ribA", 1.0}});
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    double Number(const std::string& line) { return ribtest::ParseValue(Do(line)).real(); }
    SVDeviceNode* Node() { return dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[4]); }
    void SetVar(const char* name, const std::string& text)
    {
        Do(kPrj + ".subnodes[1].setvariable(\"" + name + "\",\"" + text + "\")");
    }
    zrNamedVariable* Var(const char* name)
    {
        zrNameSpace* ns = Node()->GetNameSpace();
        const int i = ns ? ns->FindVariable(name, true) : -1;
        return i >= 0 ? ns->GetVariable(i) : nullptr;
    }
    // |fwd[1]|² after a full run.
    double F()
    {
        Do(dev + ".update()");
        Do(dev + ".calcoutputfield(3,1)");
        return std::norm(ribtest::ParseValue(Do(dev + ".fwdcoeffs[1]")));
    }
    double FAt(const char* name, double v)
    {
        SetVar(name, ribtest::Fmt(v));
        return F();
    }
    // ribB, whose ridge is "wr" wide.
    WGuide& GuideB() { return *static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[3])->getGuide(); }
    wgEVlistImpl& ListB() { return *static_cast<wgEVlistImpl*>(GuideB().getEVlist()); }
    // β of ribB's active modes with name at v.
    std::vector<double> BetasB(const char* name, double v)
    {
        SetVar(name, ribtest::Fmt(v));
        Do(kPrj + ".subnodes[3].evlist.update()");
        std::vector<double> b;
        for (int k = 1; k <= ListB().nActiveEVs(); ++k) b.push_back(ListB().getActiveEV(k)->beta().real());
        return b;
    }
    // The optimiser's adjoint inputs of F = |fwd[1]|²: p₁ = i·conj(a₁).
    void SetInput()
    {
        F();
        const int nR = Node()->fwdCoeffs.size();
        ASSERT_GE(nR, 1);
        const std::complex<double> a1 = Node()->fwdCoeffs[1];
        Do(dev + ".calcoutputfield(3,0)");
        const int nL = Node()->bwdCoeffs.size();
        std::string args;
        for (int k = 1; k <= nL; ++k) args += std::string(args.empty() ? "" : ",") + "0,0";
        for (int k = 1; k <= nR; ++k)
            args += "," + (k == 1 ? ribtest::Fmt(a1.imag()) + "," + ribtest::Fmt(a1.real()) : std::string("0,0"));
        Do(dev + ".analderivs_setinput(" + args + ")");
    }

    const std::string kPrj = "app.subnodes[1]";
    const std::string dev = "app.subnodes[1].subnodes[4]";
    std::filesystem::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

}  // namespace adrtest

#endif
