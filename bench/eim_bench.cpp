// The effective-index solver on a silicon rib (0.5 um wide, 0.22 um high,
// 0.09 um slab, silica below and above, lambda 1.55; the side slices are
// etched through the 2 um upper cladding and 0.13 um into the silicon),
// run as the program runs it: its engines registered as the program
// registers them, each solve an update of a fresh guide's mode list asking
// for 8 modes.  Prints the time per solve and the slab mode searches it
// made (and their order evaluations), the modes found; then the same guide
// through film mode matching (30 slab modes per slice), whose scan starts
// from the effective-index estimates as it does in the program: its time,
// its builds of W and singular value decompositions, beside their targets,
// and the quasi-TE fundamental of both (the effective index lies a little
// above).
#include <cmath>
#include <cstdio>
#include <vector>

#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

wgLayer Layer(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

// The rib with its mode list set to solver solvid (text buff), 8 modes of
// either family.
zrRefPtr<RWGuide> Rib(int solvid, const char* buff)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    s->AppendLayer(Layer(2.0, 1.444));
    s->AppendLayer(Layer(0.22, 3.476));
    s->AppendLayer(Layer(2.0, 1.444));
    const double widths[3] = {2.0, 0.5, 2.0}, etch[3] = {2.13, 0.0, 2.13};
    for (int i = 1; i <= 3; ++i) {
        g->InsertSlice(i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
        g->SetSliceEtch(i, zrParameter<double>(etch[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    wgEVlistImpl* l = static_cast<wgEVlistImpl*>(g->getEVlist());
    l->svp.solvid = solvid;
    l->svp.lambda = 1.55;
    if (buff) l->svp.buff = buff;
    l->mlp.maxnmodes = benchcase::Pick(8, 2);
    l->mlp.mintefrac = 0;
    l->mlp.maxtefrac = 100;
    return g;
}

wgEVlistImpl& List(RWGuide& g) { return *static_cast<wgEVlistImpl*>(g.getEVlist()); }

// The best of `rounds` rounds of `reps` updates of fresh mode lists: the
// work of one update (its processor time the round's mean), and the modes
// of the last.
solverbench::Work Solves(int solvid, const char* buff, int rounds, int reps, std::vector<wgEval>& modes)
{
    solverbench::Work best;
    best.cpu = 1e30;
    for (int round = 0; round < rounds; ++round) {
        solverbench::Work sum;
        for (int r = 0; r < reps; ++r) {
            zrRefPtr<RWGuide> g = Rib(solvid, buff);
            const solverbench::Work w = solverbench::Update(List(*g));
            if (zrerr() || List(*g).nActiveEVs() < 1) {
                std::printf("solver %d: %s\n", solvid, zrerr() ? zrerr().chars(true) : "no mode");
                modes.clear();
                return w;
            }
            sum.cpu += w.cpu;
            sum.wBuilds = w.wBuilds;
            sum.svds = w.svds;
            sum.slabSearches = w.slabSearches;
            sum.orderEvaluations = w.orderEvaluations;
            if (r == reps - 1) {
                modes.clear();
                for (int i = 1; i <= List(*g).nActiveEVs(); ++i) modes.push_back(*List(*g).getActiveEV(i));
            }
        }
        sum.cpu /= reps;
        if (sum.cpu < best.cpu) best = sum;
    }
    return best;
}

double Neff(const wgEval& m) { return m.eval().real(); }

}  // namespace

int main(int, char** argv)
{
    solverbench::StartAsProgram(argv);
    std::vector<wgEval> eim, fmm;
    const solverbench::Work e = Solves(6, nullptr, benchcase::Reps(5), benchcase::Pick(200, 1), eim);
    if (eim.empty()) return 1;
    std::printf(
        "effective index, Si rib, %zu modes through the mode list: %.3f ms per solve (processor), "
        "%ld slab mode searches, %ld order evaluations\n",
        eim.size(), e.cpu * 1e3, e.slabSearches, e.orderEvaluations);
    for (const wgEval& m : eim)
        std::printf("  %s order %d: n_eff %.8f\n", m.engineIntsA[2] == 1 ? "quasi-TE" : "quasi-TM", m.engineIntsA[1],
                    Neff(m));
    const solverbench::Work f =
        Solves(kFMMSolverIdReal | 0x40, benchcase::Pick("V2 30 0 1", "V2 10 0 1"), benchcase::Reps(3), 1, fmm);
    if (fmm.empty()) return 1;
    double teEim = 0;
    for (const wgEval& m : eim)
        if (m.engineIntsA[2] == 1) {
            teEim = Neff(m);
            break;
        }
    std::printf(
        "film mode matching, same guide, %zu modes through the mode list (started from the effective-index "
        "estimates): %.1f ms per solve (%.0f x the effective index), %ld W builds, %ld SVDs, %ld slab mode "
        "searches\n",
        fmm.size(), f.cpu * 1e3, f.cpu / e.cpu, f.wBuilds, f.svds, f.slabSearches);
    std::printf("quasi-TE fundamental: effective index %.8f, film mode matching %.8f (%+.2f %%)\n", teEim, Neff(fmm[0]),
                100 * (teEim / Neff(fmm[0]) - 1));
    if (benchcase::Smallest()) return 0;
    // The targets of the work: the slab mode searches of the effective index
    // as first counted, and for film mode matching the W builds of its own
    // scan without the estimates (1336: the estimates may not cost builds of
    // their own).  Measured: 14 slab mode searches on the Zen, Haswell and
    // Prescott kernels alike (no margin: the count is the same on each), and
    // 792 W builds on the Zen and Haswell kernels, 793 on Prescott (a root's
    // polish may end a step sooner or later), 543 below the target.  The
    // times: as measured when the solves first went through the mode list,
    // with a quarter to spare.
    bool met =
        solverbench::Figure("eim_bench effective index, 8 modes: slab mode searches", double(e.slabSearches), "", 14);
    met &= solverbench::Figure("eim_bench FMM 30 slab modes, 8 modes: W builds", double(f.wBuilds), "", 1336);
    solverbench::Figure("eim_bench effective index, 8 modes: time", e.cpu * 1e3, "ms", 1.0);
    solverbench::Figure("eim_bench FMM 30 slab modes, 8 modes: time", f.cpu * 1e3, "ms", 1600);
    return met ? 0 : 1;
}
