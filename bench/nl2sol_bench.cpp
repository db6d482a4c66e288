// Least-squares solver: time per complete solve of two of the larger test
// problems (Osborne 2, 65 x 11; Watson, 31 x 20) with analytic and with
// differenced Jacobians, reports switched off.
#include <benchmark/benchmark.h>

#include <vector>

#include "zrcore/numerics/nl2sol.h"
#include "zrcore/numerics/nl2sol_problems.h"

#include "gbenchcase.h"

namespace {

void solve(benchmark::State& state, int nex, int n0, int p0, bool analytic)
{
    std::vector<int> iv(81);
    std::vector<double> v(1737);
    double x[22];
    int ui[2] = {0, nex};
    for (auto _ : state) {
        int n = n0, p = p0;
        XINIT(n, p, x, nex);
        DFAULT(iv.data(), v.data());
        iv[21] = 0;
        iv[14] = iv[15] = 0;
        if (analytic)
            NL2SOL(n, p, x, TESTR, TESTJ, iv.data(), v.data(), ui, nullptr, nullptr);
        else
            NL2SNO(n, p, x, TESTR, iv.data(), v.data(), ui, nullptr, nullptr);
        benchmark::DoNotOptimize(v[10]);
    }
}

void BM_Osborne2Analytic(benchmark::State& s) { solve(s, 23, 65, 11, true); }
void BM_Osborne2Differenced(benchmark::State& s) { solve(s, 23, 65, 11, false); }
void BM_Watson20Analytic(benchmark::State& s) { solve(s, 16, 31, 20, true); }
void BM_Watson20Differenced(benchmark::State& s) { solve(s, 16, 31, 20, false); }

BENCHMARK(BM_Osborne2Analytic);
BENCHMARK(BM_Osborne2Differenced);
BENCHMARK(BM_Watson20Analytic);
BENCHMARK(BM_Watson20Differenced);

}  // namespace

ZR_BENCHMARK_MAIN("")
