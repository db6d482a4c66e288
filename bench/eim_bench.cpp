// The effective-index solver on a silicon rib (0.5 um wide, 0.22 um high,
// 0.09 um slab, silica below and above, lambda 1.55): time per solve of
// 8 modes from a fresh engine, and the modes found (the side slices are
// etched through the 2 um upper cladding and 0.13 um into the silicon).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tessolan/eim/eimengine.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/shell/tsengines.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace {

wgLayer Layer(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

std::vector<wgEval> g_modes;
bool Sink(const wgEval& m, int, wgBasisSetContext*)
{
    g_modes.push_back(m);
    return true;
}

}  // namespace

int main()
{
    tsRegisterCalcEngines(nullptr);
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
    wgSolverParms p;
    p.solvid = 6;
    p.lambda = 1.55;
    wgZidodParms z;
    z.maxnmodes = benchcase::Pick(8, 2);
    z.mintefrac = 0;
    z.maxtefrac = 100;
    const int reps = benchcase::Pick(200, 1);
    double best = 1e30;
    for (int round = 0; round < benchcase::Reps(5); ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < reps; ++r) {
            g_modes.clear();
            wgEffIdxEngineR e(g.get());
            e.SetCalcParms(p, nullptr);
            e.FindModes(z, nullptr, Sink, nullptr);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps);
    }
    if (zrerr()) {
        std::printf("solve failed: %s", zrerr().chars());
        return 1;
    }
    std::printf("effective index, Si rib, 8 modes: %.3f ms per solve\n", best * 1e3);
    const double k0 = 2 * M_PI / 1.55;
    for (const wgEval& m : g_modes)
        if (m.engineIntsA[1] == 1)
            std::printf("  %s: n_eff %.8f\n", m.engineIntsA[2] == 1 ? "quasi-TE" : "quasi-TM",
                        std::sqrt(m.rawReal()) / k0);
    // The same guide with film mode matching (30 slab modes per slice), in
    // the same run: the time ratio, and the quasi-TE fundamental of both
    // (the effective index lies a little above).
    wgSolverParms f;
    f.lambda = 1.55;
    f.solvid = kFMMSolverIdReal | 0x40;
    f.buff = benchcase::Pick("V2 30 0 1", "V2 10 0 1");
    double bestF = 1e30;
    std::vector<wgEval> eimModes = g_modes;
    for (int round = 0; round < benchcase::Reps(3); ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        g_modes.clear();
        rFMMEngine e(g.get());
        e.SetCalcParms(f, nullptr);
        e.FindModes(z, nullptr, Sink, nullptr);
        bestF = std::min(bestF, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    if (zrerr() || g_modes.empty()) {
        std::printf("film mode matching solve failed: %s", zrerr().chars());
        return 1;
    }
    double teEim = 0;
    for (const wgEval& m : eimModes)
        if (m.engineIntsA[2] == 1) {
            teEim = std::sqrt(m.rawReal()) / k0;
            break;
        }
    std::printf("film mode matching, same guide, 8 modes: %.3f ms per solve (%.1f x the effective index)\n",
                bestF * 1e3, bestF / best);
    std::printf("quasi-TE fundamental: effective index %.8f, film mode matching %.8f (%+.2f %%)\n", teEim,
                std::sqrt(g_modes[0].rawReal()) / k0, 100 * (teEim / (std::sqrt(g_modes[0].rawReal()) / k0) - 1));
    return 0;
}
