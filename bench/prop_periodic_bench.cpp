// Periodic composition: n units of a dense 50-mode cell and joint composed
// by squaring, against the same n units chained one cascade at a time.
// Prints, for n = 10, 100, 1000 and 10^4, the cascades made and the time;
// for n up to 1000 also the chain's time and the speed-up.  Targets: at most
// 2 ceil(log2 n) cascades, and n = 1000 at least 40 times faster than the
// chain.
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "tessolan/propagation/svcompose.h"
#include "zrcore/base/zrerror.h"

namespace {

using Clock = std::chrono::steady_clock;
using Cx = std::complex<double>;

wgTRmatrix RandomRecord(int n, std::mt19937& rng)
{
    // Near-unitary transmissions and weak reflections keep a long chain
    // finite, as in a real grating.
    std::uniform_real_distribution<double> u(-1, 1);
    wgTRmatrix s;
    s.SetIdentity(n, n);
    const double scale = 0.2 / n;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            s.lr(i, j) = (i == j ? Cx(std::cos(0.1 * i), std::sin(0.1 * i)) * 0.98 : Cx(0)) + scale * Cx(u(rng), u(rng));
            s.rl(i, j) = s.lr(i, j);
            s.ll(i, j) = scale * Cx(u(rng), u(rng));
            s.rr(i, j) = scale * Cx(u(rng), u(rng));
        }
    return s;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main()
{
    const int modes = 50;
    std::mt19937 rng(1);
    const wgTRmatrix cell = RandomRecord(modes, rng), joint = RandomRecord(modes, rng);
    {
        // Warm up the library's threads and buffers before anything is timed.
        std::vector<TRmatrixCpt> warm;
        wgTRmatrix out;
        ComposePeriodicTR(out, cell, joint, 64, warm);
    }
    std::printf("periodic composition, %d modes\n", modes);
    std::printf("%8s %12s %8s %12s %12s %10s\n", "n", "cascades", "bound", "compose s", "chain s", "speed-up");
    for (int n : {10, 100, 1000, 10000}) {
        std::vector<TRmatrixCpt> cache;
        wgTRmatrix out;
        const int64_t before = ComposePeriodicTRCombinations();
        const auto t0 = Clock::now();
        ComposePeriodicTR(out, cell, joint, n, cache);
        const auto t1 = Clock::now();
        if (zrerr()) {
            std::printf("error: %s\n", zrerr().chars());
            return 1;
        }
        const int64_t used = ComposePeriodicTRCombinations() - before;
        const int bound = 2 * int(std::ceil(std::log2(double(n))));
        double chain = 0;
        if (n <= 1000) {
            wgTRmatrix acc, next;
            const auto c0 = Clock::now();
            CombineTR(acc, cell, joint);
            for (int k = 2; k <= n; ++k) {
                CombineTR(next, acc, cell);
                CombineTR(acc, next, joint);
            }
            chain = Seconds(c0, Clock::now());
        }
        const double t = Seconds(t0, t1);
        if (chain > 0)
            std::printf("%8d %12lld %8d %12.4f %12.4f %10.1f\n", n, (long long)used, bound, t, chain, chain / t);
        else
            std::printf("%8d %12lld %8d %12.4f %12s %10s\n", n, (long long)used, bound, t, "-", "-");
    }
    return 0;
}
