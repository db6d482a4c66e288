// The real slab mode finder on a 20-period Bragg stack (40 layers between
// metal walls): every guided TE and TM mode, timed per mode, with the
// evaluations of the order function that the search counts (its work, as
// W builds are the film mode matching solver's), beside their targets.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <algorithm>

#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"
#include "solverbench.h"

int main(int argc, char** argv)
{
    // An argument asks for a short run (for instruction-counting tools).
    const bool quick = argc > 1 && argv[1][0] != 0;
    const double lambda = 1.55, hi = 12.25, lo = 2.1025;
    wgSlabWG s;
    for (int p = 0; p < 20; ++p) {
        for (int k = 0; k < 2; ++k) {
            wgLayer l;
            l.size = k ? 0.27 : 0.11;
            l.nr = zrParameter<double>(std::sqrt(k ? lo : hi));
            s.AppendLayer(l);
        }
    }
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.Prepare(lambda);
    const double k02 = std::pow(2 * M_PI / lambda, 2);
    const char* names[2] = {"TE", "TM"};
    // The order evaluations of one search of each polarisation as the
    // search first counted them.
    // Met exactly, 370 and 209, on the Zen, Haswell and Prescott kernels
    // alike (no margin: the count is the same on each).
    const long evaluationTargets[2] = {370, 209};
    // Thread CPU time, the best of several rounds: on a shared machine the
    // wall clock mostly measures the other processes.
    auto cpuNow = []() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
    };
    bool failed = false;
    for (int pol = 1; pol <= 2; ++pol) {
        const int reps = benchcase::Smallest() ? 1 : quick ? 5 : 40, rounds = quick ? 1 : benchcase::Reps(7);
        int modes = 0;
        long evaluations = 0;
        double best = 1e300, bestWall = 1e300;
        for (int round = 0; round < rounds; ++round) {
            const auto w0 = std::chrono::steady_clock::now();
            const double c0 = cpuNow();
            for (int r = 0; r < reps; ++r) {
                Array1d<wgEvswg> out;
                const long e0 = swg::ThreadCounters().orderEvaluations;
                swg::FindSlabModes(s, out, pol, 0, 1e50, k02 * lo);
                evaluations = swg::ThreadCounters().orderEvaluations - e0;
                if (zrerr()) {
                    std::printf("%s: error %s\n", names[pol - 1], zrerr().chars());
                    return 1;
                }
                modes = out.get_dim();
            }
            best = std::min(best, (cpuNow() - c0) / reps);
            bestWall = std::min(
                bestWall,
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - w0).count() / reps);
        }
        std::printf(
            "%s: %d guided modes, %.1f us CPU per search, %.2f us CPU per mode (wall %.2f us per mode), %ld "
            "order evaluations per search\n",
            names[pol - 1], modes, best, modes ? best / modes : 0.0, modes ? bestWall / modes : 0.0, evaluations);
        if (!benchcase::Smallest() && !quick) {
            char what[64];
            std::snprintf(what, sizeof what, "slab_bench %s: order evaluations per search", names[pol - 1]);
            if (!solverbench::Figure(what, double(evaluations), "", double(evaluationTargets[pol - 1]))) failed = true;
        }
    }
    return failed ? 1 : 0;
}
