// Free-space joint: a gap between two guides of 10 Gaussian modes each
// (waists 1.5 to 3.75 um, both polarisations, 20 um windows, mode grids of
// 100 x 100), evaluated with transforms of 64², 128² and 256² points, at
// order 0 and at order 1 with reflecting facets (the guides' index 1.6
// inside r < 3 um, 1.5 outside).  Prints the time of each evaluation (one
// thread; the best of three) and the 256²/128² ratio at order 1.
// Targets: 128², order 1 <= 2 s; ratio 256²/128² at order 1 <= 5.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../tests/tessolan/propagation/planegaussengine.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

extern "C" void openblas_set_num_threads(int);

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<pgtest::PGGuide> Guide(bool reflecting)
{
    std::vector<pgtest::PGMode> modes;
    for (int k = 0; k < 10; ++k) modes.push_back({k % 2 ? pgtest::PG_GAUSS_Y : pgtest::PG_GAUSS_X, 1.5 + 0.25 * k});
    auto g = pgtest::MakeGuide(1.5, modes, 100);
    if (!reflecting || zrerr()) return g;
    wgEVlistImpl* l = g->List();
    for (int m = 1; m <= l->nActiveEVs(); ++m) {
        wgVMProfile* p = l->getActiveEV(m)->profile.Profile();
        const wgProfileGrid& pg = p->grid;
        wgVMPLine line;
        for (int i = 0; i <= pg.nx; ++i) {
            p->GetStoredLine(line, i);
            for (int j = 0; j <= pg.ny; ++j) {
                const double x = pg.xmin + (pg.xmax - pg.xmin) * i / pg.nx - 10;
                const double y = pg.ymin + (pg.ymax - pg.ymin) * j / pg.ny - 10;
                line.re[6][j] = float(x * x + y * y < 9 ? 1.6 * 1.6 : 1.5 * 1.5);
            }
        }
    }
    return g;
}

}  // namespace

int main(int argc, char** argv)
{
    // Optional: one size and one order only (for profiling).
    const int onlyN = argc > 1 ? std::atoi(argv[1]) : 0, onlyOrder = argc > 2 ? std::atoi(argv[2]) : -1;
    openblas_set_num_threads(1);
    double t128 = 0, t256 = 0;
    for (int order : {0, 1}) {
        if (onlyOrder >= 0 && order != onlyOrder) continue;
        auto a = Guide(order == 1), b = Guide(order == 1);
        if (zrerr()) {
            std::printf("setup failed: %s\n", zrerr().chars());
            return 1;
        }
        for (int N : benchcase::Sizes({64, 128, 256})) {
            if (onlyN && N != onlyN) continue;
            SVfspaceJoint j;
            j.fsOptions.length = 20.0;
            j.fsOptions.refindex = 1.0;
            j.fsOptions.xscale = 4.0;
            j.fsOptions.yscale = 4.0;
            j.fsOptions.nxfft = N;
            j.fsOptions.nyfft = N;
            j.order = order;
            double best = 1e30;
            for (int rep = 0; rep < benchcase::Reps(3); ++rep) {
                wgTRmatrix S;
                const Clock::time_point t0 = Clock::now();
                j.EvaluateJoint(S, a->List(), b->List(), nullptr, nullptr);
                const double t = std::chrono::duration<double>(Clock::now() - t0).count();
                if (zrerr()) {
                    std::printf("evaluation failed: %s\n", zrerr().chars());
                    return 1;
                }
                if (t < best) best = t;
            }
            std::printf("order %d  %3d x %-3d  %8.3f s\n", order, N, N, best);
            if (order == 1 && N == 128) t128 = best;
            if (order == 1 && N == 256) t256 = best;
        }
    }
    if (t128 > 0 && t256 > 0)
        std::printf("order 1: 128^2 %.3f s (target <= 2 s), 256^2/128^2 = %.2f (target <= 5)\n", t128, t256 / t128);
    return 0;
}
