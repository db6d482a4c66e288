// The film mode matching solver as the program runs it, then its engine
// alone.  First through the program: its engines registered as it
// registers them (the effective-index engine among them, whose modes start
// the scan's searches for missed modes), each guide solved through its
// mode list: the silicon wire 0.48 x 0.22 um (n 3.4757 in 1.446, metal box
// 2.48 x 2.22 um, lambda 1.55 um, its quasi-TE0, converged n_eff
// 2.4119908) at 20, 40 and 60 slab modes, and examples/waveguides/si_rib.prj
// as shipped (four modes); builds of W and singular value decompositions
// beside their targets, processor time, the modes; then the wire's time to
// an error of 1e-4 against MPB with two-grid Richardson extrapolation, run
// side by side (when the Debian package mpb is installed).
// Then the film mode matching engine on a silicon rib at 1.55 um (0.5 um wide,
// 0.22 um high, on a 0.09 um slab, oxide below and above, 4.5 um between
// metal side walls): the four highest modes for 20, 40 and 80 slab modes
// per slice and polarisation.  Prints the time of the evaluation (slab
// modes and overlaps), of the mode search and of the whole solve, as wall
// time and as the processor time of this process (the two part on a loaded
// machine), the accepted steps of the scan and the builds of W per step,
// the part of the search spent building W and the part spent in the
// singular value decompositions of the tracked states (with their count
// per accepted step; the rest is the engine's estimates and checks and
// bookkeeping), the part of the singular values that the step control
// heeds, and how the solve grows with the slab mode count.  Then
// the complex engine on the rib made lossy and open at the sides by PML.
//   bench_fmm_bench            all of it
//   bench_fmm_bench program    the program's path only
//   bench_fmm_bench wire 40    the wire through its mode list alone, at this
//                              slab mode count (for a profiler)
//   bench_fmm_bench 40 80      the engine's rib at these slab mode counts only
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "../tests/tessolan/waveguides/wgtest_support.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsvtrack.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"
#include "benchcase.h"
#include "mpbpeer.h"

namespace {

std::unique_ptr<RWGuide> Rib()
{
    const double nSi = 3.4757, nOx = 1.444;
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    const double sizes[3] = {2.0, 0.22, 1.0}, idx[3] = {nOx, nSi, nOx};
    for (int k = 0; k < 3; ++k) {
        wgLayer l;
        l.size = sizes[k];
        l.nr = zrParameter<double>(idx[k]);
        s->AppendLayer(l);
    }
    std::unique_ptr<RWGuide> g(new RWGuide);
    const double widths[3] = {2.0, 0.5, 2.0}, etch[3] = {1.13, 0, 1.13};
    for (int i = 1; i <= 3; ++i) {
        g->InsertSlice(i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
        g->SetSliceEtch(i, zrParameter<double>(etch[i - 1]));
    }
    g->lhsbc.type = WGBC_METAL;
    g->rhsbc.type = WGBC_METAL;
    g->botbc.type = WGBC_MAGWALL;
    g->topbc.type = WGBC_MAGWALL;
    return g;
}

std::vector<double> g_modes;
bool Keep(const wgEval& m, int, wgBasisSetContext*)
{
    g_modes.push_back(m.rawReal());
    return true;
}

// Accepted steps of the mode-list scan, and the part of the singular values
// that the step control heeds: those within ten times the third smallest
// of their class (the scan's step relevance).  A decomposition of only the
// smallest few values would have to cover all of them.
int g_steps = 0;
long g_heeded = 0, g_values = 0;
bool CountSteps(const ZidodProgress& p)
{
    if (p.phase != 1) return true;
    ++g_steps;
    if (!p.states) return true;
    for (int j = 1; j <= p.states->get_dim(); ++j) {
        const Vector<double>& s = (*p.states)[j].s;
        std::vector<double> mags;
        for (int i = 1; i <= s.size(); ++i) mags.push_back(std::fabs(s[i]));
        if (mags.size() < 3) continue;
        std::nth_element(mags.begin(), mags.begin() + 2, mags.end());
        const double far = 10 * mags[2];
        for (double m : mags) g_heeded += m <= far ? 1 : 0;
        g_values += long(mags.size());
    }
    return true;
}

std::vector<wgEval> g_cmodes;
bool KeepC(const wgEval& m, int, wgBasisSetContext*)
{
    g_cmodes.push_back(m);
    return true;
}

// Wall time and the processor time of the process, in seconds.
struct Clock {
    std::chrono::steady_clock::time_point wall;
    double cpu;
};
Clock Now()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return {std::chrono::steady_clock::now(), double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec)};
}
// The four highest n_eff of the rib as this search first gave them; a
// faster search must give the same modes (to 1e-10).
struct Reference {
    int nmode;
    double neff[4];
};
const Reference kReference[] = {
    {20, {2.5743211450694656, 2.1205735076079546, 2.094878991441635, 2.0847417550995879}},
    {40, {2.5681384345826705, 2.1159544488511233, 2.0948689920317616, 2.0831830917701724}},
    {80, {2.56734323574574, 2.1152503937454736, 2.0948673806554803, 2.0828852601414627}},
};

double Wall(const Clock& a, const Clock& b) { return std::chrono::duration<double>(b.wall - a.wall).count(); }
double Cpu(const Clock& a, const Clock& b) { return b.cpu - a.cpu; }


// ------------------------------------------------------------ the program's path

constexpr double kWireRef = 2.4119908;

// The wire's mode list at nmode slab modes, one mode asked.
zrRefPtr<RWGuide> Wire(int nmode)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[3] = {1.0, 0.48, 1.0};
    for (int i = 1; i <= 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        const double sizes[3] = {1.0, 0.22, 1.0}, idx[3] = {1.446, i == 2 ? 3.4757 : 1.446, 1.446};
        for (int k = 0; k < 3; ++k) {
            wgLayer l;
            l.size = sizes[k];
            l.nr = zrParameter<double>(idx[k]);
            s->AppendLayer(l);
        }
        g->InsertSlice(i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(g->getEVlist());
    l->svp.solvid = kFMMSolverIdReal | 0x40;
    l->svp.lambda = 1.55;
    l->svp.buff = ZRString(("V2 " + std::to_string(nmode) + " 0 1").c_str());
    l->mlp.maxnmodes = 1;
    return g;
}

// The work of one update of a mode list on this thread.
struct Work {
    long builds = 0, svds = 0;
    double cpu = 0;
};
template <class F>
Work Measure(F update)
{
    const long b0 = FMMThreadWBuilds();
    const long s0 = wgSVDThreadCounters().decompositions;
    const Clock t0 = Now();
    update();
    Work w;
    w.cpu = Cpu(t0, Now());
    w.builds = FMMThreadWBuilds() - b0;
    w.svds = wgSVDThreadCounters().decompositions - s0;
    return w;
}

double NeffOf(wgEVlistImpl& l, int i) { return l.getActiveEV(i)->eval().real(); }

// The best processor time of `reps` updates of the wire at nmode slab modes
// (a fresh mode list each), its work and its index.
Work WireRuns(int nmode, int reps, double& neff)
{
    Work best;
    best.cpu = 1e30;
    neff = 0;
    for (int r = 0; r < reps; ++r) {
        zrerr().reset();
        zrRefPtr<RWGuide> g = Wire(nmode);
        wgEVlistImpl* l = static_cast<wgEVlistImpl*>(g->getEVlist());
        const Work w = Measure([&] { l->UpdateModes(); });
        if (zrerr() || l->nActiveEVs() < 1) {
            std::printf("wire nmode %d: %s\n", nmode, zrerr() ? zrerr().chars(true) : "no mode");
            neff = 0;
            return w;
        }
        neff = NeffOf(*l, 1);
        if (w.cpu < best.cpu) best = w;
    }
    return best;
}

int ProgramRuns()
{
    wgInstallEVlistFactory();
    SFHandler::InitialiseCacheDir("");
    int rc = 0;
    const int reps = benchcase::Reps(3);
    std::printf("through the program (engines registered, solved through the mode list; processor seconds, best of %d)\n",
                reps);
    std::printf("%-28s %8s %8s %6s %8s  %s\n", "case", "W builds", "target", "SVDs", "cpu s", "n_eff");
    for (int nmode : benchcase::Sizes({20, 40, 60})) {
        double n = 0;
        const Work w = WireRuns(nmode, reps, n);
        if (n == 0) return 1;
        char name[48], target[16] = "-";
        std::snprintf(name, sizeof name, "wire, 1 mode, %d slab modes", nmode);
        if (nmode == 40) {
            std::snprintf(target, sizeof target, "%d", 400);
            if (w.builds > 400) rc = 1;
        }
        std::printf("%-28s %8ld %8s %6ld %8.3f  %.10f (error %+.1e)\n", name, w.builds, target, w.svds, w.cpu, n,
                    n - kWireRef);
    }
    // The rib example as shipped, opened and updated as a user does it.
    {
        zrProjectManager manager;
        zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(&wgtest::TestPrj::cinfo, top, nullptr, nullptr,
                                                          wgtest::TestPrj::Sig(), "Project", 0, "prj"));
        wgRegisterWaveguideNodeTypes(manager.getMetaDataTable());
        wgtest::AppInterp cmd;
        const std::string prj = std::string(ZR_SOURCE_DIR) + "/examples/waveguides/si_rib.prj";
        Work best;
        best.cpu = 1e30;
        std::vector<double> neff;
        for (int r = 0; r < reps; ++r) {
            zrerr().reset();
            cmd.Run("app.openproject(\"" + prj + "\")");
            if (zrerr()) {
                std::printf("si_rib.prj: %s\n", zrerr().chars(true));
                return 1;
            }
            const Work w = Measure([&] { cmd.Run("app.subnodes[1].subnodes[1].evlist.update()"); });
            auto* node = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1]);
            wgEVlistImpl* l = node ? static_cast<wgEVlistImpl*>(node->getGuide()->getEVlist()) : nullptr;
            if (zrerr() || !l) {
                std::printf("si_rib.prj: %s\n", zrerr().chars(true));
                return 1;
            }
            neff.clear();
            for (int i = 1; i <= l->nActiveEVs(); ++i) neff.push_back(NeffOf(*l, i));
            if (w.cpu < best.cpu) best = w;
            manager.ProjectCloseAll();
        }
        std::printf("%-28s %8ld %8d %6ld %8.3f ", "si_rib.prj as shipped", best.builds, 655, best.svds, best.cpu);
        for (double n : neff) std::printf(" %.10f", n);
        std::printf("\n");
        if (best.builds > 655) rc = 1;
        wgSetEVlistFactory(nullptr);
        wgInstallEVlistFactory();
    }
    // Time to an error of 1e-4 on the wire, each solver at its cheapest
    // setting from which on it stays within 1e-4 (the error of either
    // changes sign on the way: a setting that crosses zero by chance does
    // not count): the film mode matching solve at slab mode counts from 20
    // to 60 in steps of 2, MPB's two-grid Richardson pair (r and 2r points
    // per um) at r from 30 to 50 in steps of 10, side by side in this run,
    // on one core each.
    if (benchcase::Smallest()) return rc;
    struct Setting {
        int at;
        double n, cpu;
    };
    auto cheapest = [](const std::vector<Setting>& runs) {
        size_t k = runs.size();
        while (k > 0 && std::fabs(runs[k - 1].n - kWireRef) <= 1e-4) --k;
        return k;
    };
    std::vector<Setting> fmm;
    for (int nmode = 20; nmode <= 60; nmode += 2) {
        double n = 0;
        const Work w = WireRuns(nmode, reps, n);
        if (n == 0) return 1;
        fmm.push_back({nmode, n, w.cpu});
    }
    const size_t f = cheapest(fmm);
    if (f == fmm.size()) {
        std::printf("FMM: not within 1e-4 at 60 slab modes\n");
        return 1;
    }
    std::printf("FMM to 1e-4: %d slab modes on, n_eff %.10f (error %+.1e), cpu %.3f s\n", fmm[f].at, fmm[f].n,
                fmm[f].n - kWireRef, fmm[f].cpu);
    if (!mpbpeer::Installed()) {
        std::printf("MPB: not installed (the Debian package mpb; scripts/bench installs it); no peer figures\n");
        return rc;
    }
    const mpbpeer::Wire w{2.48, 2.22, 0.48, 0.22, 3.4757, 1.446, 1.55};
    std::vector<Setting> mpb;
    for (int res = 30; res <= 50; res += 10) {
        double m1 = 0, m2 = 0, c1 = 0, c2 = 0, w1 = 0, w2 = 0, pair = 1e30, r = 0;
        for (int k = 0; k < reps; ++k) {
            if (!mpbpeer::Run(w, res, 2.4, m1, c1, w1) || !mpbpeer::Run(w, 2 * res, m1, m2, c2, w2)) {
                std::printf("MPB: a run failed\n");
                return rc;
            }
            pair = std::min(pair, c1 + c2);
            r = (4 * m2 - m1) / 3;
        }
        std::printf("MPB %d+%d two-grid Richardson: n_eff %.10f (error %+.1e), cpu %.3f s\n", res, 2 * res, r,
                    r - kWireRef, pair);
        mpb.push_back({res, r, pair});
    }
    const size_t m = cheapest(mpb);
    if (m == mpb.size()) {
        std::printf("MPB: not within 1e-4 at 50+100\n");
        return rc;
    }
    // The two settings timed again in turns, each round's FMM solve (the
    // best of three) set against the MPB pair run right after it: a spell
    // of load on the shared machine then weighs on both sides of a ratio
    // alike.  The median of the rounds' ratios counts.
    std::vector<double> ratios;
    for (int round = 0; round < benchcase::Reps(5); ++round) {
        double n = 0, m1 = 0, m2 = 0, c1 = 0, c2 = 0, w1 = 0, w2 = 0;
        const double fmmCpu = WireRuns(fmm[f].at, reps, n).cpu;
        if (n == 0) return 1;
        if (!mpbpeer::Run(w, mpb[m].at, 2.4, m1, c1, w1) || !mpbpeer::Run(w, 2 * mpb[m].at, m1, m2, c2, w2)) {
            std::printf("MPB: a run failed\n");
            return rc;
        }
        ratios.push_back(fmmCpu / (c1 + c2));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio FMM (%d slab modes) / MPB + Richardson (%d+%d), time to 1e-4: %.3f (target <= 0.1;"
                " median of %zu rounds, %.3f to %.3f)\n",
                fmm[f].at, mpb[m].at, 2 * mpb[m].at, ratios[ratios.size() / 2], ratios.size(), ratios.front(),
                ratios.back());
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    // The BLAS on one thread from the start, as the program starts it.
    zrmlStartBlasSingleThreaded(argv);
    // The engines and materials as the program registers them: the engine
    // alone below starts its scan from the effective-index estimates too.
    Materbase::setNewMaterFn([](const char* name) { return new MaterB(name); });
    tsRegisterCalcEngines(nullptr);
    if (argc > 1 && std::strcmp(argv[1], "program") == 0) return ProgramRuns();
    if (argc == 3 && std::strcmp(argv[1], "wire") == 0) {
        const int nmode = std::atoi(argv[2]);
        if (nmode < 1 || nmode > 400) {
            std::fprintf(stderr, "slab mode counts from 1 to 400, not %s\n", argv[2]);
            return 2;
        }
        wgInstallEVlistFactory();
        SFHandler::InitialiseCacheDir("");
        double n = 0;
        const Work w = WireRuns(nmode, benchcase::Reps(3), n);
        std::printf("wire, 1 mode, %d slab modes: %ld W builds, %ld SVDs, cpu %.3f s, n_eff %.12f\n", nmode, w.builds,
                    w.svds, w.cpu, n);
        return n == 0 ? 1 : 0;
    }
    const int programRc = argc > 1 ? 0 : ProgramRuns();
    std::printf("\nthe engine's own search (FindModes, the program's engines registered) on the bench's rib\n");
    const double k02 = std::pow(2 * M_PI / 1.55, 2);
    std::vector<int> counts = benchcase::Sizes({20, 40, 80});
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i) {
            const int c = std::atoi(argv[i]);
            if (c < 1 || c > 400) {
                std::fprintf(stderr, "slab mode counts from 1 to 400, not %s\n", argv[i]);
                return 2;
            }
            counts.push_back(c);
        }
    }
    std::vector<double> solve(counts.size(), 0.0), solveCpu(counts.size(), 0.0);
    bool failed = false;
    std::printf(
        "nmode  evaluate[s]  search[s] (cpu)     builds[s]  decomp[s]  solve[s] (cpu)      steps  W/step  W builds  "
        "SVD/step  n_eff of the four highest modes\n");
    for (size_t c = 0; c < counts.size(); ++c) {
        const int reps = counts[c] <= 40 ? benchcase::Reps(3) : 1;
        double tEval = 0, tSearch = 0, cSearch = 0, cEval = 0, tBuild = 0, tDecomp = 0;
        long builds = 0, decomps = 0;
        for (int r = 0; r < reps; ++r) {
            zrerr().reset();
            std::unique_ptr<RWGuide> g = Rib();
            rFMMEngine e(g.get());
            wgSolverParms p;
            p.lambda = 1.55;
            p.solvid = kFMMSolverIdReal | 0x40;
            p.buff = ZRString(("V2 " + std::to_string(counts[c]) + " 0 1").c_str());
            const Clock t0 = Now();
            e.SetCalcParms(p, nullptr);
            e.UpdateEngine();
            const Clock t1 = Now();
            wgZidodParms zp;
            zp.maxnmodes = 4;
            g_modes.clear();
            g_steps = 0;
            g_heeded = g_values = 0;
            const long before = e.wBuilds;
            const double buildBefore = e.wBuildSeconds;
            const wgSVDCounters svdBefore = wgSVDThreadCounters();
            e.FindModes(zp, CountSteps, Keep, nullptr);
            const Clock t2 = Now();
            builds = e.wBuilds - before;
            tBuild += e.wBuildSeconds - buildBefore;
            decomps = wgSVDThreadCounters().decompositions - svdBefore.decompositions;
            tDecomp += wgSVDThreadCounters().seconds - svdBefore.seconds;
            if (zrerr()) {
                std::printf("nmode %d: error %s\n", counts[c], zrerr().chars(true));
                return 1;
            }
            tEval += Wall(t0, t1);
            cEval += Cpu(t0, t1);
            tSearch += Wall(t1, t2);
            cSearch += Cpu(t1, t2);
        }
        tEval /= reps;
        cEval /= reps;
        tSearch /= reps;
        tBuild /= reps;
        tDecomp /= reps;
        cSearch /= reps;
        solve[c] = tEval + tSearch;
        solveCpu[c] = cEval + cSearch;
        std::printf("%5d  %11.4f  %9.4f (%7.4f)  %9.4f  %9.4f  %8.4f (%7.4f)  %5d  %6.1f  %8ld  %8.1f ", counts[c],
                    tEval, tSearch, cSearch, tBuild, tDecomp, solve[c], solveCpu[c], g_steps,
                    g_steps > 0 ? double(builds) / g_steps : 0.0, builds,
                    g_steps > 0 ? double(decomps) / g_steps : 0.0);
        for (double b2 : g_modes) std::printf(" %.12f", std::sqrt(b2 / k02));
        std::printf("\n");
        std::printf("       singular values heeded by the step control: %.0f %% of the values at the accepted steps\n",
                    g_values > 0 ? 100.0 * double(g_heeded) / double(g_values) : 0.0);
        for (const Reference& ref : kReference) {
            if (ref.nmode != counts[c]) continue;
            double worst = g_modes.size() == 4 ? 0.0 : 1.0;
            for (size_t k = 0; k < g_modes.size() && k < 4; ++k)
                worst = std::max(worst, std::fabs(std::sqrt(g_modes[k] / k02) - ref.neff[k]));
            std::printf("       largest change of n_eff from the reference: %.1e\n", worst);
            if (!(worst <= 1e-10)) {
                std::printf("nmode %d: the modes moved from the reference\n", counts[c]);
                failed = true;
            }
        }
    }
    for (size_t c = 1; c < counts.size(); ++c) {
        const double r = solveCpu[c] / solveCpu[c - 1], q = double(counts[c]) / counts[c - 1];
        std::printf("growth of the solve (cpu): %d->%d x%.2f (exponent %.2f; a cubic growth has 3)\n", counts[c - 1],
                    counts[c], r, std::log(r) / std::log(q));
    }
    if (argc > 1 || failed) return failed ? 1 : programRc;
    // The complex engine on the same rib with a lossy silicon layer (10 dB/cm)
    // and 1 um of PML in front of both side walls, 40 slab modes: the real
    // scan of the lossless copy and the continuation of each mode.
    {
        zrerr().reset();
        std::unique_ptr<RWGuide> g = Rib();
        for (int i = 1; i <= g->nSlices(); ++i)
            for (int k = 1; k <= 3; ++k) g->slice(i).slab->layer(2).alphaCM[k] = 10.0 / 4.343;
        g->lhsbc.pmlpar = 1.0;
        g->rhsbc.pmlpar = 1.0;
        cFMMEngine e(g.get());
        wgSolverParms p;
        p.lambda = 1.55;
        p.solvid = kFMMSolverIdComplex | 0x40;
        p.buff = ZRString(benchcase::Pick("V2 40 0 1", "V2 10 0 1"));
        std::vector<std::complex<double>> found;
        const Clock t0 = Now();
        e.SetCalcParms(p, nullptr);
        e.UpdateEngine();
        wgZidodParms zp;
        zp.maxnmodes = benchcase::Pick(4, 2);
        wgBasisSetContext ctx;
        g_cmodes.clear();
        e.FindModes(zp, nullptr, KeepC, &ctx);
        const Clock t1 = Now();
        if (zrerr()) {
            std::printf("complex: error %s\n", zrerr().chars(true));
            return 1;
        }
        // The engine's check of each new mode, as the mode list makes it:
        // a root that is the side PMLs' error is shown as bad.
        for (wgEval& m : g_cmodes) e.CheckEval(m);
        std::printf("complex engine, lossy rib with PML, nmode 40: solve %.4f s (cpu %.4f s), n_eff", Wall(t0, t1),
                    Cpu(t0, t1));
        for (const wgEval& m : g_cmodes) {
            const std::complex<double> n = std::sqrt(m.rawEval() / k02);
            std::printf(" %.8f%+.2ei%s", n.real(), n.imag(), m.imprecise ? " (bad)" : "");
        }
        std::printf("\n");
    }
    return programRc;
}
