// The film mode matching engine on a silicon rib at 1.55 um (0.5 um wide,
// 0.22 um high, on a 0.09 um slab, oxide below and above, 4.5 um between
// metal side walls): the four highest modes for 20, 40 and 80 slab modes
// per slice and polarisation.  Prints the time of the evaluation (slab
// modes and overlaps), of the mode search and of the whole solve, and how
// the solve grows with the slab mode count.  Then the complex engine on the
// rib made lossy and open at the sides by PML.
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrerror.h"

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

// Accepted steps and trial values of the mode-list scan.
int g_steps = 0;
bool CountSteps(const ZidodProgress& p)
{
    if (p.phase == 1) ++g_steps;
    return true;
}

std::vector<wgEval> g_cmodes;
bool KeepC(const wgEval& m, int, wgBasisSetContext*)
{
    g_cmodes.push_back(m);
    return true;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main()
{
    const double k02 = std::pow(2 * M_PI / 1.55, 2);
    const int counts[3] = {20, 40, 80};
    double solve[3] = {0, 0, 0};
    std::printf("nmode  evaluate[s]  search[s]  solve[s]  steps  n_eff of the four highest modes\n");
    for (int c = 0; c < 3; ++c) {
        const int reps = counts[c] <= 40 ? 3 : 1;
        double tEval = 0, tSearch = 0;
        for (int r = 0; r < reps; ++r) {
            zrerr().reset();
            std::unique_ptr<RWGuide> g = Rib();
            rFMMEngine e(g.get());
            wgSolverParms p;
            p.lambda = 1.55;
            p.solvid = kFMMSolverIdReal | 0x40;
            p.buff = ZRString(("V2 " + std::to_string(counts[c]) + " 0 1").c_str());
            const auto t0 = std::chrono::steady_clock::now();
            e.SetCalcParms(p, nullptr);
            e.UpdateEngine();
            const auto t1 = std::chrono::steady_clock::now();
            wgZidodParms zp;
            zp.maxnmodes = 4;
            g_modes.clear();
            g_steps = 0;
            e.FindModes(zp, CountSteps, Keep, nullptr);
            const auto t2 = std::chrono::steady_clock::now();
            if (zrerr()) {
                std::printf("nmode %d: error %s\n", counts[c], zrerr().chars(true));
                return 1;
            }
            tEval += Seconds(t0, t1);
            tSearch += Seconds(t1, t2);
        }
        tEval /= reps;
        tSearch /= reps;
        solve[c] = tEval + tSearch;
        std::printf("%5d  %11.4f  %9.4f  %8.4f  %5d ", counts[c], tEval, tSearch, solve[c], g_steps);
        for (double b2 : g_modes) std::printf(" %.8f", std::sqrt(b2 / k02));
        std::printf("\n");
    }
    std::printf("growth of the solve: 20->40 x%.2f (exponent %.2f), 40->80 x%.2f (exponent %.2f)\n",
                solve[1] / solve[0], std::log2(solve[1] / solve[0]), solve[2] / solve[1],
                std::log2(solve[2] / solve[1]));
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
        p.buff = ZRString("V2 40 0 1");
        std::vector<std::complex<double>> found;
        const auto t0 = std::chrono::steady_clock::now();
        e.SetCalcParms(p, nullptr);
        e.UpdateEngine();
        wgZidodParms zp;
        zp.maxnmodes = 4;
        wgBasisSetContext ctx;
        g_cmodes.clear();
        e.FindModes(zp, nullptr, KeepC, &ctx);
        const auto t1 = std::chrono::steady_clock::now();
        if (zrerr()) {
            std::printf("complex: error %s\n", zrerr().chars(true));
            return 1;
        }
        // The engine's check of each new mode, as the mode list makes it:
        // a root that is the side PMLs' error is shown as bad.
        for (wgEval& m : g_cmodes) e.CheckEval(m);
        std::printf("complex engine, lossy rib with PML, nmode 40: solve %.4f s, n_eff", Seconds(t0, t1));
        for (const wgEval& m : g_cmodes) {
            const std::complex<double> n = std::sqrt(m.rawEval() / k02);
            std::printf(" %.8f%+.2ei%s", n.real(), n.imag(), m.imprecise ? " (bad)" : "");
        }
        std::printf("\n");
    }
    return 0;
}
