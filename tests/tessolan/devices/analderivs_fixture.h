// The device node and project of the analytic-derivative command tests:
// two lateral slab guides (cores "w" and "wb" wide between metal walls,
// the one-dimensional effective-index solver), the slab's own solution for
// the reference derivatives, and the helpers that build devices of
// sections, joints and tapers by commands and take central differences of
// full runs.
#ifndef TESTS_TESSOLAN_DEVICES_ANALDERIVS_FIXTURE_H
#define TESTS_TESSOLAN_DEVICES_ANALDERIVS_FIXTURE_H

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "tessolan/deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/slab_family.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrvarnode.h"
#include "tessolan/devices/derivslab_project.h"

namespace adctest {

using AdcCx = std::complex<double>;

constexpr double kAdcLambda = 1.55, kAdcK0 = 2 * M_PI / kAdcLambda, kAdcBox = 12.0, kAdcClad = 1.45;

// The fundamental mode with E along y of a core of width w and index n1
// centred between metal walls kAdcBox apart: β, ∂β/∂w = k0²(n1² − n2²)u(w/2)²/(2β)
// and ∂β/∂n1 = k0² n1 ∫core u²/β for the normalised field u.
struct AdcSlab {
    double beta, dbdw, dbdn1;
};
inline AdcSlab AdcSolve(double w, double n1)
{
    const double b = (kAdcBox - w) / 2, top = kAdcK0 * kAdcK0 * (n1 * n1 - kAdcClad * kAdcClad);
    const auto f = [&](double kappa) {
        const double g = std::sqrt(std::max(top - kappa * kappa, 1e-30));
        return kappa * std::sin(kappa * w / 2) - g / std::tanh(g * b) * std::cos(kappa * w / 2);
    };
    const double k = slabfamily::Bisect(f, 1e-12, std::min(M_PI / w, std::sqrt(top)) - 1e-12);
    const double g = std::sqrt(top - k * k), beta = std::sqrt(kAdcK0 * kAdcK0 * n1 * n1 - k * k);
    const double c = std::cos(k * w / 2), s = std::sinh(g * b);
    const double core = w / 2 + std::sin(k * w) / (2 * k);
    const double clad = 2 * c * c / (s * s) * (std::sinh(2 * g * b) / (4 * g) - b / 2);
    return {beta, kAdcK0 * kAdcK0 * (n1 * n1 - kAdcClad * kAdcClad) * c * c / (core + clad) / (2 * beta),
            kAdcK0 * kAdcK0 * n1 * core / (core + clad) / beta};
}

// w is an expression (restored as one), wd an expression nothing uses, zc
// a complex constant, Ls the section's length; wb the core width of a
// second guide.
inline const std::string kAdcProject = DerivSlabProject("adj",
                                                        "    h = 0.5\n"
                                                        "    w = 2*h\n"
                                                        "    n1 = 1.6\n"
                                                        "    Ls = 10\n"
                                                        "    wd = 2*w\n"
                                                        "    zc = (2, 0.5)\n"
                                                        "    wb = 2\n"
                                                        "    pw = 1\n"
                                                        "    p = 3\n",
                                                        3);

class AnalDerivsCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("analderivs", root));
        const std::filesystem::path path = root / "adj.prj";
        std::ofstream(path) << kAdcProject;
        ASSERT_TRUE(manager.ProjectOpen(path.c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        dev = kPrj + ".subnodes[4]";
        ASSERT_NE(Node(), nullptr);
        Do(dev + ".lambda = 1.55");
        Do(dev + ".cdev.newwgsect(1,\"guide\",1)");
        Do(dev + ".cdev.eltlist[1].length = Ls");
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string Try(const std::string& line)
    {
        zrerr().reset();
        return cmd.Run(line);
    }
    double Number(const std::string& line) { return ribtest::ParseValue(Do(line)).real(); }
    AdcCx Complex(const std::string& line) { return ribtest::ParseValue(Do(line)); }
    SVDeviceNode* Node() { return dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[4]); }
    zrNamedVariable* Var(const char* name)
    {
        zrNameSpace* ns = Node()->GetNameSpace();
        const int i = ns ? ns->FindVariable(name, true) : -1;
        return i >= 0 ? ns->GetVariable(i) : nullptr;
    }
    void SetVar(const char* name, const std::string& text)
    {
        Do(kPrj + ".subnodes[1].setvariable(\"" + name + "\",\"" + text + "\")");
    }
    // The optimiser's sequence up to the adjoint inputs for F = Re(fwd[1]):
    // p₁ = ½·∂F/∂Im a₁ + i·½·∂F/∂Re a₁ = 0.5i, all else 0.
    void SetInputForReFwd1()
    {
        Do(dev + ".calcoutputfield(3,1)");
        const int nR = Node()->fwdCoeffs.size();
        Do(dev + ".calcoutputfield(3,0)");
        const int nL = Node()->bwdCoeffs.size();
        ASSERT_GE(nR, 1);
        std::string args;
        for (int k = 1; k <= nL; ++k) args += std::string(args.empty() ? "" : ",") + "0,0";
        for (int k = 1; k <= nR; ++k) args += std::string(args.empty() ? "" : ",") + (k == 1 ? "0,0.5" : "0,0");
        Do(dev + ".analderivs_setinput(" + args + ")");
    }
    double Difference(const std::string& dp)
    {
        Do(dev + ".analderivs_calcdiff(" + dp + ")");
        return Number(dev + ".analderivs_difference");
    }
    double ReFwd1()
    {
        Do(dev + ".update()");
        Do(dev + ".calcoutputfield(3,1)");
        return Complex(dev + ".fwdcoeffs[1]").real();
    }

    // Another device node (the next subnode) whose elements are added by
    // `build` with the device's command prefix; both guides keep `modes`
    // modes.
    std::string NewDevice(int modes, const std::function<void(const std::string&)>& build)
    {
        const size_t before = manager.getNodes()[1]->getNodes().size();
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"more" + std::to_string(before) + "\")");
        EXPECT_EQ(manager.getNodes()[1]->getNodes().size(), before + 1);
        const std::string d = kPrj + ".subnodes[" + std::to_string(manager.getNodes()[1]->getNodes().size()) + "]";
        Do(d + ".lambda = 1.55");
        for (int g : {2, 3})
            Do(kPrj + ".subnodes[" + std::to_string(g) + "].evlist.mlp.maxnmodes = " + std::to_string(modes));
        build(d);
        return d;
    }
    // The device node last added.
    SVDeviceNode* Joints()
    {
        auto& nodes = manager.getNodes()[1]->getNodes();
        return dynamic_cast<SVDeviceNode*>(nodes[nodes.size()]);
    }
    // |fwd[mode]|² of device d after a full run.
    double PowerOut(const std::string& d, int mode)
    {
        Do(d + ".update()");
        Do(d + ".calcoutputfield(3,1)");
        return std::norm(ribtest::ParseValue(Do(d + ".fwdcoeffs[" + std::to_string(mode) + "]")));
    }
    // The adjoint inputs of F = |fwd[mode]|²: p = i·conj(a) in that mode.
    void SetInputForPower(const std::string& d, int mode)
    {
        PowerOut(d, mode);
        SVDeviceNode* n = Joints();
        const int nR = n->fwdCoeffs.size();
        ASSERT_GE(nR, mode);
        const AdcCx a = n->fwdCoeffs[mode];
        Do(d + ".calcoutputfield(3,0)");
        const int nL = n->bwdCoeffs.size();
        std::string args;
        for (int k = 1; k <= nL; ++k) args += std::string(args.empty() ? "" : ",") + "0,0";
        for (int k = 1; k <= nR; ++k)
            args += "," + (k == mode ? ribtest::Fmt(a.imag()) + "," + ribtest::Fmt(a.real()) : std::string("0,0"));
        Do(d + ".analderivs_setinput(" + args + ")");
    }
    // Central difference of |fwd[mode]|² of device d in variable name
    // (value v0, text restored afterwards), step h.
    double CentralPower(const std::string& d, int mode, const char* name, double v0, const std::string& text, double h)
    {
        SetVar(name, ribtest::Fmt(v0 + h));
        const double Fp = PowerOut(d, mode);
        SetVar(name, ribtest::Fmt(v0 - h));
        const double Fm = PowerOut(d, mode);
        SetVar(name, text);
        PowerOut(d, mode);
        return (Fp - Fm) / (2 * h);
    }

    const std::string kPrj = "app.subnodes[1]";
    std::filesystem::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string dev;
};


// Sections of "guide" (A) and "guideB" (B) with the given lengths, joined
// by mode-matching joints.
inline void AdcChain(const std::function<std::string(const std::string&)>& run, const std::string& d,
                     const std::vector<std::pair<const char*, double>>& sections)
{
    ribtest::JoinSections(run, d, sections);
}


// A (2 µm) | taper from `from` to `to` (5 µm, tolerance tol) | A (2 µm),
// joined by mode-matching joints; the taper's cross-sections solved as the
// guides are.
inline void AdcTaperDevice(const std::function<std::string(const std::string&)>& run, SVDeviceNode* n,
                           wgEVlistImpl* solved, const std::string& d, const char* from, const char* to, double tol)
{
    n->zidodSettings.svp = solved->GetSettings().svp;
    n->zidodSettings.mlp = solved->GetSettings().mlp;
    AdcChain(run, d, {{"guide", 2.0}, {"guide", 2.0}});
    run(d + ".cdev.newtaper(3,\"" + std::string(from) + "\",\"" + to + "\")");
    run(d + ".cdev.newsjoint(4)");
    run(d + ".cdev.eltlist[4].method = 0");
    run(d + ".cdev.eltlist[3].length = 5");
    run(d + ".cdev.eltlist[3].tolerance = " + ribtest::Fmt(tol));
}

// A (2 µm) | B (Ls/5 long) | lens on B (deformed, chord 2, radius p) | A
// (2 µm), joined by mode-matching joints; the lens's cross-sections solved
// as the guides are.  The lens is element 5.
inline void AdcLensDevice(const std::function<std::string(const std::string&)>& run, SVDeviceNode* n,
                          wgEVlistImpl* solved, const std::string& d)
{
    n->zidodSettings.svp = solved->GetSettings().svp;
    n->zidodSettings.mlp = solved->GetSettings().mlp;
    AdcChain(run, d, {{"guide", 2.0}, {"guideB", 2.0}, {"guide", 2.0}});
    run(d + ".cdev.eltlist[3].length = Ls/5");
    run(d + ".cdev.newwglens(4,\"guideB\")");
    run(d + ".cdev.newsjoint(4)");
    run(d + ".cdev.eltlist[4].method = 0");
    run(d + ".cdev.eltlist[5].D = 2");
    run(d + ".cdev.eltlist[5].R = p");
}

}  // namespace adctest

#endif
