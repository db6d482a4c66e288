// Dense LU decomposition and solve (Mludcmp + Mlubksb on a Matrix's rows)
// against the library's own getrf + getrs on a column-major copy, real and
// complex, for orders 32 to 512, measured side by side in one run.  The
// linear-algebra library runs single-threaded here as in the application.
//
// Each line: the time of one factorisation and solve, the peer's time and
// the ratio (ours / peer; below 1 is faster), medians of interleaved rounds.
#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/numerics/zrmatroutines.h"

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>
#include "benchcase.h"

namespace {

using Clock = std::chrono::steady_clock;
using cd = std::complex<double>;

std::mt19937 rng(3);
double rnd() { return std::uniform_real_distribution<double>(-1, 1)(rng); }
void entry(double& v) { v = rnd(); }
void entry(cd& v) { v = cd(rnd(), rnd()); }

lapack_int getrf(int n, double* a, lapack_int* ipiv) { return LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, n, n, a, n, ipiv); }
lapack_int getrf(int n, cd* a, lapack_int* ipiv) { return LAPACKE_zgetrf_work(LAPACK_COL_MAJOR, n, n, a, n, ipiv); }
lapack_int getrs(int n, const double* a, const lapack_int* ipiv, double* b)
{
    return LAPACKE_dgetrs_work(LAPACK_COL_MAJOR, 'N', n, 1, a, n, ipiv, b, n);
}
lapack_int getrs(int n, const cd* a, const lapack_int* ipiv, cd* b)
{
    return LAPACKE_zgetrs_work(LAPACK_COL_MAJOR, 'N', n, 1, a, n, ipiv, b, n);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// False when the two solutions differ or our solver failed.
template <class T>
bool compare(const char* kind, int n)
{
    Matrix<T> a(n, n);
    std::vector<T> colMajor(static_cast<size_t>(n) * n), rhs(n + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            entry(a(i, j));
            colMajor[static_cast<size_t>(j - 1) * n + (i - 1)] = a(i, j);
        }
    for (int i = 1; i <= n; ++i) entry(rhs[i]);

    Matrix<T> work(n, n);
    std::vector<T> lib(colMajor.size()), b(n + 1), lb(n);
    std::vector<int> indx(n + 1);
    std::vector<lapack_int> ipiv(n);
    T d;
    // Enough repetitions for about 20 ms per round; the copies that restore
    // the inputs are outside the timed part.
    const int reps = benchcase::Pick(std::max(3, static_cast<int>(2e7 / (static_cast<double>(n) * n * n))), 1);
    std::vector<double> ours, peer;
    double worst = 0.0;
    for (int round = 0; round < benchcase::Reps(7); ++round) {
        double t = 0, p = 0;
        for (int r = 0; r < reps; ++r) {
            work = a;
            b = rhs;
            const auto t0 = Clock::now();
            Mludcmp(work, n, indx.data(), &d, 1e-20, 0);
            Mlubksb(work, n, indx.data(), b.data());
            t += std::chrono::duration<double>(Clock::now() - t0).count();

            lib = colMajor;
            std::copy(rhs.begin() + 1, rhs.end(), lb.begin());
            const auto p0 = Clock::now();
            getrf(n, lib.data(), ipiv.data());
            getrs(n, lib.data(), ipiv.data(), lb.data());
            p += std::chrono::duration<double>(Clock::now() - p0).count();
        }
        ours.push_back(t / reps);
        peer.push_back(p / reps);
        for (int i = 1; i <= n; ++i) worst = std::max(worst, std::abs(b[i] - lb[i - 1]) / (1 + std::abs(lb[i - 1])));
    }
    const double o = median(ours) * 1e6, q = median(peer) * 1e6;
    std::printf("Mludcmp+Mlubksb %-7s n = %-4d %12.2f us   %sgetrf+%sgetrs %.2f us ratio %.2f\n", kind, n, o,
                kind[0] == 'r' ? "d" : "z", kind[0] == 'r' ? "d" : "z", q, o / q);
    if (worst > 1e-6) std::printf("  solutions differ by %.3g\n", worst);
    if (int(zrerr())) std::printf("  error: %s\n", zrerr().chars());
    return worst <= 1e-6 && !int(zrerr());
}

}  // namespace

// Arguments (optional): "real" or "complex" to time one kind, then orders
// to time instead of the default ones (for profiling a single case).
int main(int argc, char** argv)
{
    bool real = true, complex = true;
    std::vector<int> orders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "real") == 0) {
            complex = false;
        } else if (std::strcmp(argv[i], "complex") == 0) {
            real = false;
        } else {
            const int n = std::atoi(argv[i]);
            if (n < 1 || n > 4096) {
                std::fprintf(stderr, "usage: %s [real|complex] [order 1..4096 ...]\n", argv[0]);
                return 2;
            }
            orders.push_back(n);
        }
    }
    if (orders.empty()) orders = benchcase::Sizes({32, 64, 128, 256, 512});
    std::printf("dense LU (median of interleaved rounds)\n");
    bool ok = true;
    if (real)
        for (int n : orders) ok = compare<double>("real", n) && ok;
    if (complex)
        for (int n : orders) ok = compare<cd>("complex", n) && ok;
    return ok ? 0 : 1;
}
