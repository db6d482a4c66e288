// A mode solver run as the program runs it, and its figures beside their
// targets.  StartAsProgram does what the program does at its start before
// any solve: the BLAS on one thread (the process started again with the
// library told so), the material factory, the mode lists and every engine
// registered by the program's own registration (state files off); a
// benchmark then solves a guide through its mode list.  Work reads the counters the solvers keep
// per thread where the work is made (builds of the film mode matching
// matrix W, singular value decompositions of tracked states, slab mode
// searches and their order evaluations, LU factorisations and back-solves
// of the finite-difference eigen solves): the work of a solve is the
// difference of two readings.  Figure prints one figure beside its target
// on a line of its own that scripts/bench gathers into its summary:
//   figure: <what>: <value> <unit> (target <= <target>) met
#pragma once

#include <ctime>

#include <chrono>
#include <cstdio>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsvtrack.h"
#include "tessolan/fdm/fdmeigs.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/slab/swgmode.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"

namespace solverbench {

inline void StartAsProgram(char** argv)
{
    zrmlStartBlasSingleThreaded(argv);
    Materbase::setNewMaterFn([](const char* name) { return new MaterB(name); });
    wgInstallEVlistFactory();
    tsRegisterCalcEngines(nullptr);
    // No state files: a run neither reads the user's cache nor leaves
    // files in it, and its figures do not depend on what an earlier run left.
    SFHandler::InitialiseCacheDir("");
}

// The counted work of this thread, with wall and processor time (seconds).
struct Work {
    long wBuilds = 0, svds = 0, slabSearches = 0, orderEvaluations = 0, factorisations = 0, backSolves = 0;
    // The finite-difference eigen solves' split: the whole solves, the
    // ordering and symbolic analysis, the factorisation (with the analysis),
    // the back-solves, the Arnoldi iteration (with the back-solves).
    double eigsSeconds = 0, symbolicSeconds = 0, factorSeconds = 0, backSolveSeconds = 0, iterationSeconds = 0;
    double wall = 0, cpu = 0;
};

inline Work Reading()
{
    Work w;
    w.wBuilds = FMMThreadWBuilds();
    w.svds = wgSVDThreadCounters().decompositions;
    w.slabSearches = swg::ThreadCounters().searches;
    w.orderEvaluations = swg::ThreadCounters().orderEvaluations;
    const fdmEigenStats& f = fdmThreadStats();
    w.factorisations = f.factorisations;
    w.backSolves = f.backSolves;
    w.eigsSeconds = f.solveSeconds;
    w.symbolicSeconds = f.symbolicSeconds;
    w.factorSeconds = f.factorSeconds;
    w.backSolveSeconds = f.backSolveSeconds;
    w.iterationSeconds = f.iterationSeconds;
    w.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    w.cpu = double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
    return w;
}

inline Work operator-(const Work& b, const Work& a)
{
    static constexpr long Work::*counts[] = {&Work::wBuilds,          &Work::svds,           &Work::slabSearches,
                                             &Work::orderEvaluations, &Work::factorisations, &Work::backSolves};
    static constexpr double Work::*times[] = {&Work::eigsSeconds,
                                              &Work::symbolicSeconds,
                                              &Work::factorSeconds,
                                              &Work::backSolveSeconds,
                                              &Work::iterationSeconds,
                                              &Work::wall,
                                              &Work::cpu};
    Work d;
    for (long Work::*m : counts) d.*m = b.*m - a.*m;
    for (double Work::*m : times) d.*m = b.*m - a.*m;
    return d;
}

// The work of f() on this thread.
template <class F>
Work Measure(F f)
{
    const Work a = Reading();
    f();
    return Reading() - a;
}

// One update of a mode list, as a user's "update" makes it.
inline Work Update(wgEVlistImpl& list)
{
    return Measure([&] { list.UpdateModes(); });
}

// Prints the figure beside its target (an upper bound); true when it is met.
inline bool Figure(const char* what, double value, const char* unit, double target)
{
    const bool met = value <= target;
    std::printf("figure: %s: %.6g%s%s (target <= %.6g) %s\n", what, value, *unit ? " " : "", unit, target,
                met ? "met" : "MISSED");
    return met;
}

}  // namespace solverbench
