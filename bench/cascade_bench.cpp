// Cascading transmission/reflection sets (the star product that the mode
// matching solver and the propagation tool run for every section): 100
// sets of 50 and of 200 modes cascaded left to right.  A star product is
// ten matrix products and two inverses; the line prints the time per
// product, its rate counted as twelve n x n complex products, and that rate
// as a fraction of the library's own zgemm measured in the same run.
#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include <cblas.h>

#include "tessolan/engines/wgtrmatrix.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace {

using Clock = std::chrono::steady_clock;
using Cx = std::complex<double>;

wgTRmatrix RandomSet(int n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1, 1);
    wgTRmatrix s;
    s.SetIdentity(n, n);
    const double scale = 0.3 / n;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            s.lr(i, j) += scale * Cx(u(rng), u(rng));
            s.rl(i, j) += scale * Cx(u(rng), u(rng));
            s.ll(i, j) = scale * Cx(u(rng), u(rng));
            s.rr(i, j) = scale * Cx(u(rng), u(rng));
        }
    return s;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Complex multiply-adds per second of one zgemm of order n (best of rounds).
double GemmRate(int n)
{
    std::vector<Cx> a(size_t(n) * n, Cx(0.5, 0.1)), b(a), c(a.size());
    const Cx one = 1, zero = 0;
    double best = 1e30;
    for (int round = 0; round < benchcase::Reps(5); ++round) {
        const int reps = benchcase::Pick(std::max(1, 2000000 / (n * n)), 1);
        const auto t0 = Clock::now();
        for (int r = 0; r < reps; ++r)
            cblas_zgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, &one, a.data(), n, b.data(), n, &zero,
                        c.data(), n);
        best = std::min(best, Seconds(t0, Clock::now()) / reps);
    }
    return double(n) * n * n / best;
}

}  // namespace

int main()
{
    std::mt19937 rng(1);
    for (int n : benchcase::Sizes({50, 200})) {
        std::vector<wgTRmatrix> sets;
        for (int k = 0; k < benchcase::Pick(100, 2); ++k) sets.push_back(RandomSet(n, rng));
        double best = 1e30;
        for (int round = 0; round < benchcase::Reps(3); ++round) {
            wgTRmatrix acc = sets[0], next;
            const auto t0 = Clock::now();
            for (size_t k = 1; k < sets.size(); ++k) {
                CombineTR(next, acc, sets[k]);
                std::swap(acc, next);
            }
            best = std::min(best, Seconds(t0, Clock::now()) / double(sets.size() - 1));
            if (zrerr()) {
                std::printf("cascade failed: %s", zrerr().chars());
                return 1;
            }
        }
        const double rate = 12.0 * n * n * n / best;
        const double gemm = GemmRate(n);
        std::printf(
            "cascade of 100 sets, %3d modes: %.3f ms per star product, %.2f Gmac/s, zgemm %.2f Gmac/s, %.0f %%\n", n,
            best * 1e3, rate * 1e-9, gemm * 1e-9, 100 * rate / gemm);
    }
    return 0;
}
