// Parallel device evaluation: 16 waveguide sections on 16 distinct rib-like
// guides (three slices, the ridge a little wider from guide to guide),
// identity joints between them, evaluated from scratch with 1 and with 8
// workers.  The sections' solves are independent, so the speed-up shows
// what serialises them.  Film mode matching at 40 slab modes first
// (target >= 5x on 8 cores), then the same with the finite-difference
// solver, whose eigen loop runs under a process-wide lock.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

using Clock = std::chrono::steady_clock;

const double kOx = 1.444, kSi = 3.476;

zrRefPtr<wgSlabWG> Slab(std::initializer_list<std::pair<double, double>> layers)
{
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    for (const auto& l : layers) {
        wgLayer w;
        w.size = l.first;
        w.nr = zrParameter<double>(l.second);
        s->AppendLayer(w);
    }
    return s;
}

// Oxide below and above; a 0.22 um silicon ridge of width w over a
// 0.09 um slab; metal walls.
zrRefPtr<RWGuide> RibGuide(double w)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    zrRefPtr<wgSlabWG> side = Slab({{1.0, kOx}, {0.09, kSi}, {1.13, kOx}});
    zrRefPtr<wgSlabWG> ridge = Slab({{1.0, kOx}, {0.22, kSi}, {1.0, kOx}});
    const double widths[3] = {1.5, w, 1.5};
    for (int i = 1; i <= 3; ++i) {
        g->InsertSlice(i, i == 2 ? ridge.get() : side.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    return g;
}

struct Solver {
    const char* name;
    int solvid;
    const char* text;
};

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Processor seconds per wall second of the last evaluation: how many cores
// the machine actually gave it.
double gCores = 0;

// Seconds for one evaluation from scratch of a new device; 0 on failure.
double Evaluate(const Solver& solver, int workers, std::vector<zrRefPtr<RWGuide>>& guides)
{
    zrTask::StopWorkerThreads();
    if (workers > 1 && !zrTask::StartWorkerThreads(workers)) {
        std::printf("could not start %d workers\n", workers);
        return 0;
    }
    guides.clear();
    zrRefPtr<SVcomponent> dev(new SVcomponent);
    for (int k = 0; k < benchcase::Pick(16, 2); ++k) {
        guides.push_back(RibGuide(0.45 + 0.01 * k));
        if (k > 0) dev->insertSubElt(new SVdummyJoint, dev->nElts() + 1);
        SVWGsection* s = new SVWGsection;
        s->settings.svp.lambda = 1.55;
        s->settings.svp.solvid = solver.solvid;
        s->settings.svp.buff = solver.text;
        s->settings.mlp.maxnmodes = 4;
        s->settings.mlp.nx = benchcase::Pick(60, 30);
        s->settings.mlp.ny = benchcase::Pick(60, 30);
        s->settings.mlp.mintefrac = 0;
        s->settings.mlp.maxtefrac = 100;
        s->settings.mlp.speed = 0;
        s->SetWG(guides.back().get());
        s->length = 10.0;
        dev->insertSubElt(s, dev->nElts() + 1);
    }
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    dev->GetEvaluator()->Update(nullptr);
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    gCores = t > 0 ? (CpuSeconds() - c0) / t : 0;
    if (zrerr()) {
        std::printf("%s with %d workers failed: %s\n", solver.name, workers, zrerr().chars());
        zrerr().reset();
        return 0;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    solverbench::StartAsProgram(argv);
    const Solver solvers[] = {
        {"FMM, 40 slab modes", 1 | 0x40, benchcase::Pick("V2 40 0 1", "V2 8 0 1")},
        {"FDM 60 x 60", 7 | 0x40, benchcase::Pick("V1 60 60 0 3", "V1 30 30 0 3")},
    };
    std::vector<zrRefPtr<RWGuide>> guides;
    if (argc == 3) {
        // One run of one solver (0 FMM, 1 FDM) with a given number of
        // workers, for profiling.
        const Solver& s = solvers[std::atoi(argv[1]) == 1 ? 1 : 0];
        const double t = Evaluate(s, std::max(1, std::atoi(argv[2])), guides);
        std::printf("%s, %s workers: %.3f s, %.2f cores busy\n", s.name, argv[2], t, gCores);
        zrTask::StopWorkerThreads();
        return t > 0 ? 0 : 1;
    }
    std::printf("16 sections on 16 distinct rib guides, 4 modes each, evaluated from scratch\n");
    std::printf("%-22s %12s %12s %10s %12s\n", "solver", "1 worker s", "8 workers s", "speed-up", "cores busy");
    for (const Solver& s : solvers) {
        // The best of two runs of each, so that a busy moment of the
        // machine does not decide the figure alone.
        double one = 1e30, eight = 1e30, cores = 0;
        for (int rep = 0; rep < benchcase::Reps(2); ++rep) {
            const double a = Evaluate(s, 1, guides);
            const double b = Evaluate(s, 8, guides);
            if (a <= 0 || b <= 0) return 1;
            one = std::min(one, a);
            if (b < eight) {
                eight = b;
                cores = gCores;
            }
        }
        // With fewer free cores than workers the speed-up is the machine's,
        // not the code's: the busy cores of the 8-worker run say which.
        std::printf("%-22s %12.3f %12.3f %10.2f %12.2f%s\n", s.name, one, eight, one / eight, cores,
                    s.solvid == (1 | 0x40) ? "  (target >= 5)" : "  (eigen loop under a process-wide lock)");
    }
    zrTask::StopWorkerThreads();
    return 0;
}
