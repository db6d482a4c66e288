// The adaptive taper on a lateral slab of core 1.60 in cladding 1.45
// between metal walls 12 um apart: core width 1 -> 4 um over 10 um, the
// cross-sections solved with film mode matching (24 modes asked for, the
// box modes below the cladding index included).  Prints the pieces, the
// refinement passes, the cross-sections built, the wall time per pass and
// in all, on 1 and 4 worker threads, and TE0's transmission, with the
// share of the time that the cross-sections' own mode solves take.
// A cross-section half way between two solved ones starts its search from
// their modes; the counts of such searches, and of those that fell back to
// the full search, are printed.
// TAPER_BENCH_SCAN takes the modes from the element's mode scanner.
// TAPER_BENCH_MEMORY instead scans one taper over five lengths (3 to 60
// um) with profiles of 300 x 300 points at tolerance 1e-3 on two threads,
// and prints the peak resident memory and the profile pool's figures after
// each length.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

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
    return g;
}

// Film mode matching, or with TAPER_BENCH_EIM the one-dimensional
// effective-index form, which solves this laterally varying slab exactly.
void SetSolver(wgSolverParms& p)
{
    // The smallest case takes the fast one.
    const bool eim = std::getenv("TAPER_BENCH_EIM") != nullptr || benchcase::Smallest();
    // Film mode matching in its vectorial form, the form a bare "R" is
    // completed to for a slice waveguide.
    p.solvid = eim ? 6 : kFMMSolverIdReal | 0x40;
    p.lambda = 1.55;
    p.buff = eim ? "V3 1 300 300 15 25 0 5 5" : benchcase::Pick("V2 20 0 1", "V2 8 0 1");
}

struct Run {
    int pieces = 0, passes = 0;
    long long slices = 0, started = 0, fellBack = 0;
    double seconds = 0;
    double te0 = 0;
    solverbench::Work work;  // this thread's: all of it on one thread
};

Run Once(int threads, double tolerance)
{
    zrTask::StopWorkerThreads();
    if (threads > 1) zrTask::StartWorkerThreads(threads);
    zrRefPtr<RWGuide> a = Guide(1.0), b = Guide(4.0);
    zrRefPtr<SVtaper> t(new SVtaper);
    t->setWG1(a.get());
    t->setWG2(b.get());
    t->length = 10.0;
    t->tolerance = tolerance;
    t->minSTPfrac = benchcase::Pick(0.001, 0.1);
    t->int_method = 1;
    t->joint_method = 0;
    // TAPER_BENCH_SCAN: the cross-sections take their modes from the
    // element's mode scanner instead of searching each one.
    t->enableevscan = std::getenv("TAPER_BENCH_SCAN") ? 1 : 0;
    SetSolver(t->settings.svp);
    // An element's mode-list settings follow its device's; this taper has
    // no device, so every value the search reads is set here, the upper
    // bound of the index range too (left undefined it reads 0, below the
    // lower bound, and the search is refused).
    t->settings.mlp.evstart = 1e50;
    t->settings.mlp.maxnmodes =
        std::getenv("TAPER_BENCH_MODES") ? std::atoi(std::getenv("TAPER_BENCH_MODES")) : benchcase::Pick(24, 4);
    t->settings.mlp.evend = 0.5;
    t->settings.mlp.nx = 120;
    t->settings.mlp.ny = 4;
    t->settings.mlp.mintefrac = 0;
    t->settings.mlp.maxtefrac = 100;
    const wgStartedSearchCounts c0 = wgGetStartedSearchCounts();
    const auto t0 = std::chrono::steady_clock::now();
    const solverbench::Work w = solverbench::Measure([&] { t->GetEvaluator()->Update(nullptr); });
    const auto t1 = std::chrono::steady_clock::now();
    const wgStartedSearchCounts c1 = wgGetStartedSearchCounts();
    Run r;
    r.work = w;
    r.started = c1.started - c0.started;
    r.fellBack = c1.fellBack - c0.fellBack;
    if (zrerr()) {
        std::printf("failed: %s\n", zrerr().chars());
        zrerr().reset();
        return r;
    }
    r.pieces = (t->nElts() + 1) / 2;
    r.passes = t->PassesRun();
    r.slices = t->SlicesBuilt();
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.te0 = std::norm(t->smat.lr(1, 1));
    return r;
}

// Wall time of one cross-section's modes and profiles, the unit of work of
// the refinement.
double OneSolve()
{
    zrRefPtr<RWGuide> a = Guide(2.5);
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(a->getEVlist());
    SetSolver(l->svp);
    l->mlp.maxnmodes =
        std::getenv("TAPER_BENCH_MODES") ? std::atoi(std::getenv("TAPER_BENCH_MODES")) : benchcase::Pick(24, 4);
    l->mlp.evend = 0.5;
    l->mlp.nx = 120;
    l->mlp.ny = 4;
    const auto t0 = std::chrono::steady_clock::now();
    const solverbench::Work w = solverbench::Measure([&] { l->profiles.Update(nullptr); });
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("one cross-section: %d modes, %.3f s, %ld W builds, %ld slab mode searches\n", l->nActiveEVs(),
                std::chrono::duration<double>(t1 - t0).count(), w.wBuilds, w.slabSearches);
    zrerr().reset();
    return std::chrono::duration<double>(t1 - t0).count();
}

// Peak resident memory of this process so far, megabytes.
double PeakResidentMB()
{
    struct rusage u;
    return getrusage(RUSAGE_SELF, &u) == 0 ? double(u.ru_maxrss) / 1024 : 0;
}

// One taper evaluated at five lengths in turn, as a scan of lengths does.
void ScanOfFiveLengths()
{
    zrTask::StopWorkerThreads();
    zrTask::StartWorkerThreads(2);
    zrRefPtr<RWGuide> a = Guide(1.0), b = Guide(4.0);
    zrRefPtr<SVtaper> t(new SVtaper);
    t->setWG1(a.get());
    t->setWG2(b.get());
    t->tolerance = 1e-3;
    t->minSTPfrac = 0.001;
    t->int_method = 1;
    t->joint_method = 0;
    SetSolver(t->settings.svp);
    t->settings.mlp.evstart = 1e50;
    t->settings.mlp.maxnmodes = 24;
    t->settings.mlp.evend = 0.5;
    t->settings.mlp.nx = 300;
    t->settings.mlp.ny = 300;
    t->settings.mlp.mintefrac = 0;
    t->settings.mlp.maxtefrac = 100;
    std::printf("scan of five lengths: profile pool limit %.0f MB (moderamcache 0)\n", wgEffectiveVMPMemoryLimitMB());
    for (double L : {3.0, 8.0, 15.0, 30.0, 60.0}) {
        t->length = L;
        const auto t0 = std::chrono::steady_clock::now();
        t->GetEvaluator()->Update(nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        const wgVMPoolCounts c = wgGetVMPoolCounts();
        if (zrerr()) {
            std::printf("L %4.0f um: failed: %s\n", L, zrerr().chars());
            zrerr().reset();
        } else {
            std::printf("L %4.0f um: pieces %d, |lr11|^2 %.6f, %.1f s\n", L, (t->nElts() + 1) / 2,
                        std::norm(t->smat.lr(1, 1)), std::chrono::duration<double>(t1 - t0).count());
        }
        std::printf("  peak resident %.0f MB; profiles: %.0f MB in memory (peak %.0f MB), %ld of %ld in cache files; "
                    "%lld sent to their files so far (%.0f MB written, %lld more sent back unchanged to the files they "
                    "were read from)\n",
                    PeakResidentMB(), c.inMemoryMB, c.peakMB, c.swapped, c.live, c.swapWrites, c.swapWriteMB,
                    c.swapKept);
    }
    zrTask::StopWorkerThreads();
}

}  // namespace

int main(int argc, char** argv)
{
    solverbench::StartAsProgram(argv);
    wgEvalType = 1;
    wgMsgLevel = std::getenv("TAPER_BENCH_MSG") ? 3 : 0;
    if (std::getenv("TAPER_BENCH_MEMORY")) {
        ScanOfFiveLengths();
        return 0;
    }
    const double tol = argc > 1 ? std::atof(argv[1]) : benchcase::Pick(0.002, 0.2);
    double one = 0;
    const double solve = OneSolve();
    const bool onlyFour = std::getenv("TAPER_BENCH_FOUR") != nullptr;
    bool failed = false;
    for (int threads : benchcase::Sizes({1, 4})) {
        if (onlyFour && threads == 1) continue;
        const Run r = Once(threads, tol);
        failed = failed || r.seconds <= 0;
        if (threads == 1) one = r.seconds;
        std::printf("threads %d: pieces %d, passes %d, cross-sections %lld, %.3f s per pass, %.3f s total, "
                    "|lr11|^2 %.9f%s\n",
                    threads, r.pieces, r.passes, r.slices, r.passes ? r.seconds / r.passes : 0.0, r.seconds, r.te0,
                    threads > 1 && r.seconds > 0 ? "" : "");
        std::printf("  cross-sections started from their neighbours' modes: %lld, full searches after a failed "
                    "count: %lld\n",
                    r.started, r.fellBack);
        // On one thread every solve is this thread's: its counted work.
        if (threads == 1) {
            std::printf("  W builds %ld, SVDs %ld, slab mode searches %ld\n", r.work.wBuilds, r.work.svds,
                        r.work.slabSearches);
            // The film mode matching taper at its default tolerance: 53462
            // W builds on the Zen, Haswell and Prescott kernels alike (52361
            // when its work was first counted, on one family; 53545 on the
            // Zen and Haswell kernels before the real scan's steps lay on a
            // grid).  The target leaves 538 (1 %).
            const bool plain = argc == 1 && !std::getenv("TAPER_BENCH_SCAN") && !std::getenv("TAPER_BENCH_EIM") &&
                               !std::getenv("TAPER_BENCH_MODES") && !benchcase::Smallest();
            if (plain && !solverbench::Figure("taper_bench FMM taper on one thread: W builds", double(r.work.wBuilds),
                                              "", 54000))
                failed = true;
        }
        // The refinement's own work beside the solver's: each cross-section
        // is one solve of about the time measured above.
        if (r.seconds > 0 && !std::getenv("TAPER_BENCH_SCAN"))
            std::printf("  cross-sections x one solve = %.1f s of %.1f s (%.0f %%, %d thread%s)\n",
                        double(r.slices) * solve, r.seconds * threads, 100.0 * double(r.slices) * solve /
                        (r.seconds * threads), threads, threads > 1 ? "s" : "");
        if (threads > 1 && r.seconds > 0 && one > 0)
            std::printf("speed-up on %d threads: %.2f\n", threads, one / r.seconds);
    }
    zrTask::StopWorkerThreads();
    return failed ? 1 : 0;
}
