// The analytic derivative against central differences of full runs on a
// device of mode-matching joints: A | B1 | B2 | B3 | B4 | B5 | A on slab
// guides (cores between metal walls, 24 modes each, the one-dimensional
// effective-index form), B5 a taper from B4's guide to its own; ten
// declared variables (the core width and index of each B guide).  Prints the time of one analderivs_setinput with ten
// analderivs_calcdiff beside the twenty full runs of the central
// differences, the element records built (one per B section and taper
// piece) and the
// largest relative gap between the two gradients.
// Target: analytic <= 0.3 x the central differences.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/tessolan/waveguides/wgtest_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"
#include "benchcase.h"
#include "projectbench.h"
#include "solverbench.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One slab guide of the device; core width and index are the texts given.
std::string GuideBlock(const std::string& name, const std::string& w, const std::string& n)
{
    std::string g = "  begin <rwguideNode(1.0)> \"guide\"\n"
"    begin <rwg_wguide(2.0)>\n"
"      \"\" -1000\n"
"      METALWALL 0\n"
"      METALWALL 0\n"
"      METALWALL 0\n"
"      METALWALL 0\n"
"      \"(12-w)/2\" 0 1\n"
"      \"w\" 0 2\n"
"      \"(12-w)/2\" 0 1\n"
"      ENDSLICELIST\n"
"      begin <slabwg(3.3)>\n"
"        1.0 1.45 0 0\n"
"      end\n"
"      begin <slabwg(3.3)>\n"
"        1.0 \"n1\" 0 0\n"
"      end\n"
"    end\n"
"    begin <zidod_parms(1.3)>\n"
"      1 0 0 0 // autoRun <unused> minTEfrac maxTEfrac\n"
"      N(1e+50) N(-1e+50)  // evstart evend\n"
"      24 0 120 20  // maxNmodes zidodOpt nx ny\n"
"      1.55 0 REFFIDX 0 0 V3 1 300 300 15 25 0 5 5   // lambda hCurv solverID Hsymmetries Vsymmetries solverParms\n"
"    end\n"
"  end\n"
"";
    auto replace = [&](const std::string& a, const std::string& b) {
        for (size_t p = g.find(a); p != std::string::npos; p = g.find(a, p + b.size())) g.replace(p, a.size(), b);
    };
    replace("\"guide\"", "\"" + name + "\"");
    replace("(12-w)/2", "(12-" + w + ")/2");
    replace("\"w\" 0 2", "\"" + w + "\" 0 2");
    replace("\"n1\"", "\"" + n + "\"");
    if (benchcase::Smallest()) replace("      24 0 120 20", "      6 0 120 20");
    return g;
}

wgtest::AppInterp* gCmd = nullptr;

bool Do(const std::string& line)
{
    zrerr().reset();
    gCmd->Run(line);
    if (zrerr()) {
        std::printf("error in %s: %s\n", line.c_str(), zrerr().chars());
        return false;
    }
    return true;
}

double Value(const std::string& line)
{
    zrerr().reset();
    const std::string out = gCmd->Run(line);
    const char* s = out.c_str();
    while (*s == ' ' || *s == '\n' || *s == '(') ++s;
    return std::atof(s);
}

}  // namespace

int main(int, char** argv)
{
    solverbench::StartAsProgram(argv);
    SFHandler::InitialiseCacheDir("");
    zrProjectManager manager;
    projectbench::InstallDeviceProjectTypes(manager);
    wgtest::AppInterp cmd;
    gCmd = &cmd;

    const int nB = benchcase::Pick(5, 2);  // a taper needs a B guide before it
    std::string text = "begin <tessolan_prj(1.0)> \"bench\"\n  begin <zrVariablesNode(1.0)> \"vars\"\n    w = 1\n    n1 = 1.6\n";
    for (int i = 1; i <= nB; ++i) {
        char b[96];
        std::snprintf(b, sizeof b, "    wb%d = %.2f\n    nb%d = 1.6\n", i, 1.6 + 0.2 * i, i);
        text += b;
    }
    text += "  end\n" + GuideBlock("guide", "w", "n1");
    for (int i = 1; i <= nB; ++i)
        text += GuideBlock("guideB" + std::to_string(i), "wb" + std::to_string(i), "nb" + std::to_string(i));
    text += "end\n";
    // A folder of this run's own: runs of other builds may run beside it.
    const fs::path dir = fs::temp_directory_path() / ("analderivs_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "bench.prj";
    std::ofstream(path) << text;
    if (!manager.ProjectOpen(path.c_str(), "")) {
        std::printf("project not opened: %s\n", zrerr().chars());
        return 1;
    }
    const std::string p = "app.subnodes[1]";
    const std::string d = p + ".subnodes[" + std::to_string(nB + 3) + "]";
    if (!Do(p + ".addsubnode(\"SVdeviceNode\",\"dev\")") || !Do(d + ".lambda = 1.55")) return 1;
    SVDeviceNode* node = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[nB + 3]);
    WGuideNode* first = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2]);
    wgEVlistImpl* solved = first ? dynamic_cast<wgEVlistImpl*>(first->getGuide()->getEVlist()) : nullptr;
    if (!node || !solved) return 1;
    // The taper's cross-sections are solved as the guides are.
    node->zidodSettings.svp = solved->GetSettings().svp;
    node->zidodSettings.mlp = solved->GetSettings().mlp;
    int pos = 1;
    for (int i = 0; i <= nB + 1; ++i) {
        if (i) {
            if (!Do(d + ".cdev.newsjoint(" + std::to_string(pos) + ")") ||
                !Do(d + ".cdev.eltlist[" + std::to_string(pos) + "].method = 0"))
                return 1;
            ++pos;
        }
        const std::string g = i == 0 || i == nB + 1 ? "guide" : "guideB" + std::to_string(i);
        const std::string e = d + ".cdev.eltlist[" + std::to_string(pos) + "]";
        if (i == nB) {
            // The last B is a taper from the guide before it to its own.
            if (!Do(d + ".cdev.newtaper(" + std::to_string(pos) + ",\"guideB" + std::to_string(nB - 1) + "\",\"" + g +
                    "\")") ||
                !Do(e + ".length = 3") || !Do(e + ".tolerance = " + std::string(benchcase::Pick("0.0001", "0.01"))))
                return 1;
        } else if (!Do(d + ".cdev.newwgsect(" + std::to_string(pos) + ",\"" + g + "\",1)") ||
                   !Do(e + ".length = " + (i == 0 || i == nB + 1 ? "2" : "3"))) {
            return 1;
        }
        ++pos;
    }
    // F = |a1|^2 at the right end for mode 1 in at the left.
    const auto F = [&]() {
        Do(d + ".update()");
        Do(d + ".calcoutputfield(3,1)");
        return std::norm(node->fwdCoeffs[1]);
    };
    const auto t0 = Clock::now();
    F();
    const double firstRun = Seconds(t0, Clock::now());
    if (zrerr()) return 1;
    std::vector<std::string> vars;
    for (int i = 1; i <= nB; ++i) {
        vars.push_back("wb" + std::to_string(i));
        vars.push_back("nb" + std::to_string(i));
    }
    std::string names;
    for (const std::string& v : vars) names += (names.empty() ? "" : ",") + v;
    if (!Do(d + ".analderivs_declarevars(" + names + ")")) return 1;

    // The analytic gradient: the optimiser's sequence.
    const auto a0 = Clock::now();
    Do(d + ".calcoutputfield(3,1)");
    const std::complex<double> a1 = node->fwdCoeffs[1];
    const int nR = node->fwdCoeffs.size();
    Do(d + ".calcoutputfield(3,0)");
    const int nL = node->bwdCoeffs.size();
    std::string in;
    char b[96];
    for (int k = 1; k <= nL; ++k) in += std::string(in.empty() ? "" : ",") + "0,0";
    for (int k = 1; k <= nR; ++k) {
        std::snprintf(b, sizeof b, ",%.17g,%.17g", k == 1 ? a1.imag() : 0.0, k == 1 ? a1.real() : 0.0);
        in += b;
    }
    if (!Do(d + ".analderivs_setinput(" + in + ")")) return 1;
    const long builds0 = node->calcDiffElts.Builds();
    std::vector<double> analytic;
    for (size_t i = 0; i < vars.size(); ++i) {
        std::string dp;
        for (size_t j = 0; j < vars.size(); ++j) dp += std::string(j ? "," : "") + (i == j ? "0.0001" : "0");
        if (!Do(d + ".analderivs_calcdiff(" + dp + ")")) return 1;
        analytic.push_back(Value(d + ".analderivs_difference") / 1e-4);
    }
    const double tAnalytic = Seconds(a0, Clock::now());
    const long builds = node->calcDiffElts.Builds() - builds0;

    // Central differences of full runs.
    const double h = 1e-4;
    std::vector<double> central;
    const auto c0 = Clock::now();
    for (const std::string& v : vars) {
        zrNameSpace* ns = node->GetNameSpace();
        zrNamedVariable* var = ns->GetVariable(ns->FindVariable(ZRString(v.c_str()), true));
        const std::complex<double> v0 = var->GetValue();
        var->SetValue(v0 + h);
        const double Fp = F();
        var->SetValue(v0 - h);
        const double Fm = F();
        var->SetValue(v0);
        central.push_back((Fp - Fm) / (2 * h));
    }
    const double tCentral = Seconds(c0, Clock::now());
    F();
    double gap = 0;
    for (size_t i = 0; i < vars.size(); ++i) {
        const double r = std::fabs(analytic[i] - central[i]) / std::max(std::fabs(central[i]), 1e-12);
        gap = std::max(gap, r);
        std::printf("%-4s analytic %+.6e central %+.6e\n", vars[i].c_str(), analytic[i], central[i]);
    }
    std::printf("device: %d sections, %d modes at each end; first run %.3f s\n", nB + 2, nR, firstRun);
    std::printf("setinput + %zu calcdiff: %.3f s; %zu full runs: %.3f s; ratio %.3f (target <= 0.3)\n", vars.size(),
                tAnalytic, 2 * vars.size(), tCentral, tAnalytic / tCentral);
    SVcomponent* dev = node->Component();
    SVelement* taper = dev ? dev->Elt(2 * nB + 1) : nullptr;
    const int pieces = taper ? (taper->CountElts() + 1) / 2 : 0;
    std::printf("element records built: %ld (one per B section, %d, and per taper piece, %d); largest relative gap "
                "%.2e\n",
                builds, nB - 1, pieces, gap);
    zrTask::StopWorkerThreads();
    manager.ProjectCloseAll();
    fs::remove_all(dir);
    return 0;
}
