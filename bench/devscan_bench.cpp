// The device scanner on the three-section device of the straight-section
// tests: a lateral silicon slab (0.30 um of 3.476 in 1.444, 4 um between
// metal walls, the one-dimensional effective-index form, 20 modes), sections
// of 3, 5 and 7 um on that one guide joined by simple joints.  Two scans of
// 100 points: (a) the middle section's length 5 -> 6 um (the modes are
// solved once, at the first step), (b) the core width 0.25 -> 0.35 um (one
// solve per step).  Prints the time per step, the solves counted, the time
// of one device run after a width change, and a scan killed after ten
// steps (steps stored, the results read back from the state file).
// Targets: (a) <= 5 ms per step; (b) <= 1.2 x one device run per step; a
// kill ends the scan within one step with the partial results saved.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/tessolan/waveguides/wgtest_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"
#include "benchcase.h"
#include "projectbench.h"
#include "solverbench.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

const char* const kProject =
    "begin <tessolan_prj(1.0)> \"bench\"\n"
    "  begin <zrVariablesNode(1.0)> \"vars\"\n"
    "    len = 5\n"
    "    w = 0.3\n"
    "  end\n"
    "  begin <rwguideNode(1.0)> \"slab\"\n"
    "    begin <rwg_wguide(2.0)>\n"
    "      \"\" -1000\n"
    "      METALWALL 0\n"
    "      METALWALL 0\n"
    "      METALWALL 0\n"
    "      METALWALL 0\n"
    "      \"(4-w)/2\" 0 1\n"
    "      \"w\" 0 2\n"
    "      \"(4-w)/2\" 0 1\n"
    "      ENDSLICELIST\n"
    "      begin <slabwg(3.3)>\n"
    "        1.0 1.444 0 0\n"
    "      end\n"
    "      begin <slabwg(3.3)>\n"
    "        1.0 3.476 0 0\n"
    "      end\n"
    "    end\n"
    "    begin <zidod_parms(1.3)>\n"
    "      1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac\n"
    "      N(1e+50) N(-1e+50)  // evstart evend\n"
    "      20 0 120 1  // maxNmodes zidodOpt nx ny\n"
    "      1.55 0 REFFIDX 0 0 V3 1 300 300 15 25 0 5 5   // lambda hCurv solverID Hsymmetries Vsymmetries "
    "solverParms\n"
    "    end\n"
    "  end\n"
    "end\n";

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

int gSolves = 0;
void CountSolve(ZRMessage& m, Updatable*)
{
    if (m.kind == ZRMSG_EVALUATED) ++gSolves;
}

// The kill button pressed once the scanner holds ten steps.
SVScanNode* gScanner = nullptr;
int gKillAt = 0;
bool gKilled = false;
void KillHook()
{
    if (gScanner && !gKilled && gKillAt > 0 && gScanner->ydata.size() >= gKillAt) {
        gKilled = true;
        zrerr().set(ZRERR_CANCEL, "killed\n");
    }
}

// A scan of the variable from a to b in 100 points; seconds per step.
double TimedScan(const std::string& scan, const char* var, double a, double b)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s.xlabel = \"%s\"", scan.c_str(), var);
    Do(line);
    std::snprintf(line, sizeof line, "%s.xstart = %.17g", scan.c_str(), a);
    Do(line);
    std::snprintf(line, sizeof line, "%s.xend = %.17g", scan.c_str(), b);
    Do(line);
    const int steps = benchcase::Pick(100, 12);  // the kill comes after ten
    Do(scan + ".nsteps = " + std::to_string(steps));
    gSolves = 0;
    const auto t0 = Clock::now();
    Do(scan + ".scan(1,0,0)");
    return Seconds(t0, Clock::now()) / steps;
}

}  // namespace

int main(int, char** argv)
{
    solverbench::StartAsProgram(argv);
    zrProjectManager manager;
    projectbench::InstallDeviceProjectTypes(manager, svRegisterScanNodeType);
    wgtest::AppInterp cmd;
    gCmd = &cmd;

    // Folders of this run's own: runs of other builds may run beside it.
    const std::string own = "devscan_bench_" + std::to_string(getpid());
    const fs::path dir = fs::temp_directory_path() / own;
    fs::create_directories(dir);
    // The scanner's results and the mode lists go to state files in the
    // cache; in memory when the machine has a memory file system, so that
    // the disk's flush times (each file is synced) do not stand for the
    // scan's own.
    const fs::path cache = fs::exists("/dev/shm") ? fs::path("/dev/shm") / (own + "_cache") : dir / "cache";
    fs::create_directories(cache);
    SFHandler::InitialiseCacheDir(cache.c_str());
    const fs::path path = dir / "bench.prj";
    std::ofstream(path) << kProject;
    if (!manager.ProjectOpen(path.c_str(), "")) {
        std::printf("project not opened: %s\n", zrerr().chars());
        return 1;
    }
    const std::string p = "app.subnodes[1]", d = p + ".subnodes[3]", scan = p + ".subnodes[4]";
    if (!Do(p + ".addsubnode(\"SVdeviceNode\",\"dev\")") || !Do(d + ".lambda = 1.55")) return 1;
    const char* lengths[3] = {"3", "len", "7"};
    for (int i = 0; i < 3; ++i) {
        const std::string at = std::to_string(2 * i + 1);
        if (i > 0 && !Do(d + ".cdev.newsjoint(" + std::to_string(2 * i) + ")")) return 1;
        if (!Do(d + ".cdev.newwgsect(" + at + ",\"slab\",1)") ||
            !Do(d + ".cdev.eltlist[" + at + "].length = " + lengths[i]))
            return 1;
    }
    if (!Do(p + ".addsubnode(\"SVScanNode\",\"scan\")") || !Do(scan + ".cdname1 = \"dev\"") ||
        !Do(scan + ".scannermode = 1"))
        return 1;
    auto* node = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[3]);
    gScanner = dynamic_cast<SVScanNode*>(manager.getNodes()[1]->getNodes()[4]);
    if (!node || !gScanner) return 1;
    if (!Do(d + ".update()")) return 1;
    for (int i = 1; i <= node->Component()->nElts(); ++i)
        if (auto* s = dynamic_cast<SVWGsection*>(node->Component()->Elt(i)))
            if (s->OwnEVlist())
                s->OwnEVlist()->generator.sendMessage("", ZRMSG_PROGRESS, reinterpret_cast<void*>(&CountSolve),
                                                      nullptr);
    const int modes = node->Component()->smat.lr.get_rows();

    // One device run after a width change, the mean of twenty.
    gSolves = 0;
    const auto r0 = Clock::now();
    const int runs = benchcase::Pick(20, 2);
    for (int i = 1; i <= runs; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "app.subnodes[1].subnodes[1].setvariable(\"w\",\"%.4f\")", 0.3 + 0.001 * i);
        if (!Do(line) || !Do(d + ".update()")) return 1;
    }
    const double oneRun = Seconds(r0, Clock::now()) / runs;
    const int runSolves = gSolves;
    Do("app.subnodes[1].subnodes[1].setvariable(\"w\",\"0.3\")");
    Do(d + ".update()");

    const double perLength = TimedScan(scan, "len", 5, 6);
    const int lengthSolves = gSolves;
    const int lengthSteps = gScanner->ydata.size();
    const double perWidth = TimedScan(scan, "w", 0.25, 0.35);
    const int widthSolves = gSolves;
    const int widthSteps = gScanner->ydata.size();

    // A kill after ten steps.
    void (*saved)() = zrProjectBreatheHook;
    zrProjectBreatheHook = KillHook;
    gKillAt = 10;
    zrerr().reset();
    gCmd->Run(scan + ".scan(1,0,0)");
    const int killCode = zrerr();
    zrerr().reset();
    zrProjectBreatheHook = saved;
    const int killSteps = gScanner->ydata.size();
    gScanner->ClearResults();
    const bool reread = gScanner->LoadState();
    const int savedSteps = gScanner->ydata.size();

    std::printf("device: 3 sections on one guide, %d modes; one run after a width change %.2f ms (%d solves in %d)\n",
                modes, oneRun * 1e3, runSolves, runs);
    std::printf("(a) length scan: %d steps, %.3f ms per step (target <= 5), %d solves\n", lengthSteps,
                perLength * 1e3, lengthSolves);
    std::printf("(b) width scan: %d steps, %.3f ms per step, %d solves; %.3f x one run (target <= 1.2)\n",
                widthSteps, perWidth * 1e3, widthSolves, perWidth / oneRun);
    std::printf("kill after %d steps: error %d, %d steps stored, %d read back from the state file (%s)\n", gKillAt,
                killCode, killSteps, savedSteps, reread ? "read" : "not read");
    zrTask::StopWorkerThreads();
    manager.ProjectCloseAll();
    fs::remove_all(dir);
    fs::remove_all(cache);
    return 0;
}
