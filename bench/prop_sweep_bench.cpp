// A wavelength sweep of a butt-joint device: section | simple joint |
// section on two slab guides in a metal box (cores 0.30 and 0.50 um,
// effective-index engine in its XZ form, 40 modes per side), over 100
// wavelengths from 1.50 to 1.60 um.  Prints per point the time of the mode
// solves (both lists with their profiles), of the joint (the lists' overlap
// factors, then the cross overlaps and the S matrix) and of the cascade,
// then the time of an update at an unchanged wavelength, and 4 joints on 4
// pairs of lists evaluated on 1 and on 4 threads.
// Targets: at most 0.1 s per point on one core; an unchanged update below
// 1 ms; 4 threads at least 2.5 times faster than 1.
//
// On a loaded machine the wall clock says little: the phases are timed in
// the main thread's processor time (the wall total beside it), and the
// threaded joints are run five times, each the best of its runs.
#include <time.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svoverlap.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrmessage.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Processor time of the calling thread, seconds.
double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

const double kSi = 3.476, kOx = 1.444, kBox = 4.0;

wgLayer Layer(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

zrRefPtr<RWGuide> Guide(double core, int nmodes, double lambda)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[3] = {(kBox - core) / 2, core, (kBox - core) / 2}, n[3] = {kOx, kSi, kOx};
    for (int i = 1; i <= 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        s->AppendLayer(Layer(1.0, n[i - 1]));
        g->InsertSlice(i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(g->getEVlist());
    l->svp.solvid = 6;
    l->svp.lambda = lambda;
    NEPOptions gen;
    EffIdx2SolverParms(l->svp, 1, gen);
    l->mlp.maxnmodes = nmodes;
    l->mlp.mintefrac = 0;
    l->mlp.maxtefrac = 0;
    l->mlp.SetEvRange(1e50, -300);
    l->mlp.nx = 800;
    l->mlp.ny = 2;
    l->mlp.autorun = true;
    return g;
}

wgEVlistImpl* ModeList(RWGuide& g) { return static_cast<wgEVlistImpl*>(g.getEVlist()); }

void Solve(RWGuide& g)
{
    ModeList(g)->UpdateModes();
    ModeList(g)->profiles.Update(nullptr);
}

// A waveguide section of the device on the guide, with the guide's own
// solver and mode-list settings.
SVWGsection* NewSection(RWGuide& g, double L)
{
    SVWGsection* s = new SVWGsection;
    s->settings = ModeList(g)->GetSettings();
    s->SetWG(&g);
    s->length = L;
    return s;
}

bool Failed(const char* what)
{
    if (!zrerr()) return false;
    std::printf("%s failed: %s\n", what, zrerr().chars());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    solverbench::StartAsProgram(argv);
    wgEvalType = 1;
    wgMsgLevel = 0;
    const int kModes = benchcase::Pick(40, 6);
    zrRefPtr<RWGuide> a = Guide(0.30, kModes, 1.50), b = Guide(0.50, kModes, 1.50);
    zrRefPtr<SVcomponent> dev(new SVcomponent);
    SVWGsection* sa = NewSection(*a, 5);
    SVWGsection* sb = NewSection(*b, 5);
    dev->insertSubElt(sa, 1);
    dev->insertSubElt(sb, 2);
    dev->NewElement("SVsimpleJoint", 2);
    if (Failed("device")) return 1;
    SVsimpleJoint* joint = static_cast<SVsimpleJoint*>(dev->Elt(2));
    joint->method = 0;

    std::printf("processor time of the main thread per phase; wall total beside it\n");
    std::printf("point  lambda   modes[s]  factors[s]  joint[s]  cascade[s]  cpu[s]    wall[s]  |lr11|^2\n");
    double worst = 0, sum = 0, worstWall = 0, sumWall = 0;
    // An argument shortens the sweep (for profiling the other parts).
    const int kPoints = argc > 1 ? std::max(2, std::atoi(argv[1])) : benchcase::Pick(100, 2);
    for (int p = 0; p < kPoints; ++p) {
        const double lambda = 1.50 + 0.10 * p / (kPoints - 1);
        // The wavelength as the device node hands it to its sections.
        ZRMessage m("RECEIVERS:SVelement;", SVMSG_LAMBDA, const_cast<double*>(&lambda), nullptr);
        dev->sendMessage(m);
        const Clock::time_point w0 = Clock::now();
        const double t0 = ThreadCpu();
        for (SVWGsection* s : {sa, sb}) {
            s->GetEvaluator()->Update(nullptr);
            s->getLhsEVlist()->profiles.Update(nullptr);
        }
        const double t1 = ThreadCpu();
        EnsureOverlapFactors(sa->getLhsEVlist());
        EnsureOverlapFactors(sb->getLhsEVlist());
        const double t2 = ThreadCpu();
        joint->GetEvaluator()->Update(nullptr);
        const double t3 = ThreadCpu();
        dev->GetEvaluator()->Update(nullptr);
        const double t4 = ThreadCpu();
        const Clock::time_point w1 = Clock::now();
        if (Failed("sweep")) return 1;
        const double total = t4 - t0, wall = Seconds(w0, w1);
        // The first point builds everything from nothing: shown, not counted.
        if (p > 0) {
            worst = std::max(worst, total);
            sum += total;
            worstWall = std::max(worstWall, wall);
            sumWall += wall;
        }
        std::printf("%5d  %.5f  %8.4f  %10.4f  %8.4f  %10.6f  %8.4f  %8.4f  %.6f\n", p + 1, lambda, t1 - t0, t2 - t1,
                    t3 - t2, t4 - t3, total, wall, std::norm(dev->smat.lr(1, 1)));
    }
    std::printf(
        "per point after the first: processor mean %.4f s, worst %.4f s; wall mean %.4f s, worst %.4f s "
        "(target <= 0.1 s)\n",
        sum / (kPoints - 1), worst, sumWall / (kPoints - 1), worstWall);

    const Clock::time_point u0 = Clock::now();
    dev->GetEvaluator()->Update(nullptr);
    const Clock::time_point u1 = Clock::now();
    std::printf("unchanged wavelength: %.3f ms (target < 1 ms)\n", 1e3 * Seconds(u0, u1));

    // Four joints on four pairs of lists, factors included.
    std::vector<zrRefPtr<RWGuide>> left, right;
    for (int k = 0; k < 4; ++k) {
        left.push_back(Guide(0.30 + 0.02 * k, kModes, 1.55));
        right.push_back(Guide(0.50 + 0.02 * k, kModes, 1.55));
        Solve(*left.back());
        Solve(*right.back());
    }
    if (Failed("pairs")) return 1;
    auto one = [&](int k) {
        ModeList(*left[size_t(k)])->overlapData.unalloc();
        ModeList(*right[size_t(k)])->overlapData.unalloc();
        wgTRmatrix S;
        wgJointAlignment align;
        EvalJointTR(S, 0, align, 0, 0, 0, 0, 0, 0, ModeList(*left[size_t(k)]), ModeList(*right[size_t(k)]), nullptr,
                    nullptr, left[size_t(k)].get(), right[size_t(k)].get());
    };
    double serial = 1e30, parallel = 1e30, serialCpu = 1e30;
    for (int run = 0; run < benchcase::Reps(5); ++run) {
        const double c0 = ThreadCpu();
        const Clock::time_point s0 = Clock::now();
        for (int k = 0; k < 4; ++k) one(k);
        const Clock::time_point s1 = Clock::now();
        const double c1 = ThreadCpu();
        std::vector<std::thread> pool;
        double threadCpu[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k)
            pool.emplace_back([&one, &threadCpu, k] {
                const double c = ThreadCpu();
                one(k);
                threadCpu[k] = ThreadCpu() - c;
            });
        for (std::thread& t : pool) t.join();
        const Clock::time_point s2 = Clock::now();
        if (Failed("pairs")) return 1;
        serial = std::min(serial, Seconds(s0, s1));
        parallel = std::min(parallel, Seconds(s1, s2));
        serialCpu = std::min(serialCpu, c1 - c0);
        if (getenv("SWEEP_THREADS"))
            std::printf("  run %d: serial %.4f, parallel %.4f, thread cpu %.4f %.4f %.4f %.4f\n", run, Seconds(s0, s1),
                        Seconds(s1, s2), threadCpu[0], threadCpu[1], threadCpu[2], threadCpu[3]);
    }
    std::printf(
        "4 joints (best of 5): 1 thread %.4f s (processor %.4f s), 4 threads %.4f s, speed-up %.2f "
        "(target >= 2.5)\n",
        serial, serialCpu, parallel, serial / parallel);

    // What the machine gives 4 threads right now: the same runs of pure
    // arithmetic (no memory, no locks), as long as one joint.
    auto arithmetic = [serialCpu] {
        const double until = ThreadCpu() + serialCpu / 4;
        volatile double x = 1;
        while (ThreadCpu() < until)
            for (int i = 0; i < 10000; ++i) x = x * 1.0000001 + 1e-9;
    };
    double aSerial = 1e30, aParallel = 1e30;
    for (int run = 0; run < benchcase::Reps(5); ++run) {
        const Clock::time_point a0 = Clock::now();
        for (int k = 0; k < 4; ++k) arithmetic();
        const Clock::time_point a1 = Clock::now();
        std::vector<std::thread> pool;
        for (int k = 0; k < 4; ++k) pool.emplace_back(arithmetic);
        for (std::thread& t : pool) t.join();
        const Clock::time_point a2 = Clock::now();
        aSerial = std::min(aSerial, Seconds(a0, a1));
        aParallel = std::min(aParallel, Seconds(a1, a2));
    }
    std::printf(
        "control, 4 runs of pure arithmetic: 1 thread %.4f s, 4 threads %.4f s, speed-up %.2f (what the "
        "machine allows now)\n",
        aSerial, aParallel, aSerial / aParallel);
    return 0;
}
