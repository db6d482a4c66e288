// The mode tracker on a core-width family: a lateral slab of core 1.60 in
// cladding 1.45 between metal walls 12 um apart, core width 2 -> 4 um, the
// two guided TE modes followed with film mode matching, adaptively and in
// 100 fixed target steps.  Prints accepted and trial points, root polishes,
// time per accepted point and of one polish alone, and the mode-list
// scanner's interpolation at 1000 fractions.  Times are thread CPU time.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodescan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

double CpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

zrRefPtr<RWGuide> Guide(double w)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[3] = {(12 - w) / 2, w, (12 - w) / 2}, n[3] = {1.45, 1.60, 1.45};
    for (int i = 1; i <= 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        wgLayer l;
        l.size = 0.3;
        l.nr = zrParameter<double>(n[i - 1]);
        s->AppendLayer(l);
        g->InsertSlice(i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(g->getEVlist());
    l->svp.solvid = kFMMSolverIdReal;
    l->svp.lambda = 1.55;
    l->svp.buff = benchcase::Pick("V2 20 0 1", "V2 6 0 1");
    l->mlp.maxnmodes = 2;
    return g;
}

struct Counts {
    int trials = 0, modes = 0, accepted = 0;
    static int Handle(wgScanStepEvent& e)
    {
        Counts* c = static_cast<Counts*>(e.context);
        if (e.kind == wgSCAN_TRIAL) ++c->trials;
        if (e.kind == wgSCAN_MODE) ++c->modes;
        if (e.kind == wgSCAN_ACCEPT) ++c->accepted;
        return 1;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // "track": the tracker runs only.
    const bool trackOnly = argc > 1 && std::string(argv[1]) == "track";
    solverbench::StartAsProgram(argv);
    wgEvalType = 1;
    wgMsgLevel = 0;
    zrRefPtr<RWGuide> a = Guide(2.0), b = Guide(4.0);
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(a->getEVlist());
    l->UpdateModes();
    if (zrerr() || l->NModes() != 2) {
        std::printf("start guide: %s (%d modes)\n", zrerr().chars(), l->NModes());
        return 1;
    }
    // One polish alone as the tracker does it: the start mode polished for a
    // guide one small step on (w 2.02), its engine made for that guide.
    double polish = 0;
    {
        const int reps = benchcase::Reps(20);
        const double t0 = CpuNow();
        for (int r = 0; r < reps; ++r) {
            zrRefPtr<RWGuide> g = Guide(2.02);
            wgEVlistImpl* gl = static_cast<wgEVlistImpl*>(g->getEVlist());
            wgCalcEngineHandle h(gl);
            wgEval start(l->Mode(1).eval);
            wgCalcEngine* e = h.GetEngine(start.solverParms.solvid);
            e->SetCalcParms(start.solverParms, gl->GetMaterbase());
            e->SetFromEval(start, 1);
            wgEval m = e->FindRoot(start, 10, 0);
            if (m.solverParms.solvid == 0 || zrerr()) {
                std::printf("polish failed: %s\n", zrerr().chars());
                return 1;
            }
        }
        polish = (CpuNow() - t0) / reps;
    }
    std::printf("one FindRoot alone (new guide, from the last mode): %.3f ms\n", polish * 1e3);
    bool failed = false;
    for (int nsteps : benchcase::Sizes({0, 100})) {
        Counts c;
        WeightFunc linear;
        wgScanTolerances tol;
        const double t0 = CpuNow();
        const solverbench::Work w = solverbench::Measure([&] {
            PHmodeFinder(a.get(), b.get(), &l->GetSolverParms(), &l->GetSolverParms(), true, &linear, nullptr, nullptr,
                         false, 0, l, 1, 2, nsteps, &tol, Counts::Handle, &c);
        });
        const double t = CpuNow() - t0;
        if (zrerr()) {
            std::printf("nsteps %d: %s\n", nsteps, zrerr().chars());
            zrerr().reset();
            failed = true;
            continue;
        }
        std::printf(
            "nsteps %3d: %d accepted, %d trial points, %d polishes, %ld W builds, %.3f s, %.2f ms per accepted "
            "point, trial point %.2f x its polishes\n",
            nsteps, c.accepted, c.trials, c.modes, w.wBuilds, t, 1e3 * t / c.accepted,
            (t / c.trials) / (polish * double(c.modes) / c.trials));
        if (!benchcase::Smallest()) {
            // The W builds of each run as the tracker first counted them, met
            // exactly (14331 and 5523) on the Zen, Haswell and Prescott
            // kernels alike (no margin: the count is the same on each).
            char what[64];
            std::snprintf(what, sizeof what, "wgscan_bench tracker, %d steps: W builds", nsteps);
            if (!solverbench::Figure(what, double(w.wBuilds), "", nsteps == 0 ? 14331 : 5523)) failed = true;
        }
    }
    if (trackOnly) return failed ? 1 : 0;
    // The mode-list scanner: one scan, then 1000 interpolated fractions.
    wgEVlistScanner s;
    s.wg1 = a.get();
    s.wg2 = b.get();
    s.settings = l->GetSettings();
    double t0 = CpuNow();
    const solverbench::Work w = solverbench::Measure([&] { s.Update(nullptr); });
    std::printf("mode-list scan: %d points, %ld W builds, %.3f s\n", s.NPoints(), w.wBuilds, CpuNow() - t0);
    // 14492 on the Zen, Haswell and Prescott kernels alike: no margin.
    if (!benchcase::Smallest() &&
        !solverbench::Figure("wgscan_bench mode-list scan: W builds", double(w.wBuilds), "", 14492))
        failed = true;
    if (zrerr()) {
        std::printf("scan: %s\n", zrerr().chars());
        return 1;
    }
    // Each fraction's modes for its own guide, as a taper's slices ask.
    int found = 0;
    const int nf = argc > 1 && std::string(argv[1]) == "few" ? 100 : benchcase::Pick(1000, 2);
    double tf = 0;
    long fevBuilds = 0;
    for (int i = 0; i < nf; ++i) {
        const double x = (i + 0.5) / nf;
        zrRefPtr<RWGuide> t = Guide(2.0 + 2.0 * x);
        wgEVlistImpl* tl = static_cast<wgEVlistImpl*>(t->getEVlist());
        struct C {
            static bool Count(wgEval&, int, void* n)
            {
                ++*static_cast<int*>(n);
                return true;
            }
        };
        t0 = CpuNow();
        fevBuilds += solverbench::Measure([&] { s.FindEVs(C::Count, &found, x, *tl); }).wBuilds;
        tf += CpuNow() - t0;
    }
    std::printf("FindEVs at %d fractions: %d modes, %ld W builds, %.3f s, %.3f ms per mode (%.2f x one polish)\n", nf,
                found, fevBuilds, tf, 1e3 * tf / found, (tf / found) / polish);
    // 54718 on the Zen, Haswell and Prescott kernels alike: no margin.
    if (nf == 1000 &&
        !solverbench::Figure("wgscan_bench FindEVs at 1000 fractions: W builds", double(fevBuilds), "", 54718))
        failed = true;
    return failed ? 1 : 0;
}
