// zrml against direct OpenBLAS / LAPACKE / FFTW calls on the same data.
// The wrapper's overhead should stay within a few percent for n >= 64.
#include <benchmark/benchmark.h>

#include <complex>
#include <random>
#include <vector>

// LAPACKE's header falls back to C's own complex types unless these two macros exist already, so
// they must stand before the include. With them the std::complex buffers below pass to the LAPACKE
// z routines without a cast.
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <cblas.h>
#include <fftw3.h>
#include <lapacke.h>

#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/numerics/zrmatroutines.h"

#include "gbenchcase.h"

namespace {

using cd = std::complex<double>;

// Declared without a body on purpose of the specialisations below: an element type other than
// double or cd compiles here but fails at link time.
template <class T>
T rnd(std::mt19937& g);
template <>
double rnd<double>(std::mt19937& g)
{
    return std::uniform_real_distribution<double>(-1, 1)(g);
}
template <>
cd rnd<cd>(std::mt19937& g)
{
    // One complex entry takes two values from the generator, so a real and a complex matrix built
    // from the same seed do not share their entries.
    return cd(rnd<double>(g), rnd<double>(g));
}

// A well-conditioned random n x n matrix.
template <class T>
std::vector<T> matrix(int n, unsigned seed)
{
    // The generator starts afresh from the seed, so equal n and seed give equal data. That is how
    // a wrapper benchmark and its direct partner work on the same matrices without sharing any
    // state.
    std::mt19937 g(seed);
    std::vector<T> m(static_cast<size_t>(n) * n);
    for (auto& v : m) v = rnd<T>(g);
    // Real entries lie in [-1, 1), so for n = 8 each diagonal entry ends up between 7 and 9 while
    // the other seven in its row add up to at most 7 in magnitude. This keeps the inverses away
    // from singular input.
    for (int i = 0; i < n; ++i) m[static_cast<size_t>(i) * n + i] += T(n);
    return m;
}

// ---- products ----------------------------------------------------------------
void BM_zrml_multd(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    // Operands are built before the timing loop, so the cost of the random numbers stays out of
    // the result. The seeds differ to give two distinct factors.
    auto a = matrix<double>(n, 1), b = matrix<double>(n, 2);
    std::vector<double> c(a.size());
    for (auto _ : st) {
        zrml_multd(c.data(), n, a.data(), n, 'N', b.data(), n, 'N', n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
}
void BM_direct_dgemm(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto a = matrix<double>(n, 1), b = matrix<double>(n, 2);
    std::vector<double> c(a.size());
    for (auto _ : st) {
        // Alpha is 1 and beta is 0, so BLAS overwrites c instead of adding to it, and each pass
        // computes the same product however often the loop runs.
        cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(),
                    n);
        benchmark::DoNotOptimize(c.data());
    }
}
void BM_zrml_multz(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto a = matrix<cd>(n, 1), b = matrix<cd>(n, 2);
    std::vector<cd> c(a.size());
    for (auto _ : st) {
        zrml_multz(c.data(), n, a.data(), n, 'N', b.data(), n, 'N', n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
}
void BM_direct_zgemm(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto a = matrix<cd>(n, 1), b = matrix<cd>(n, 2);
    std::vector<cd> c(a.size());
    // CBLAS takes complex scalars by address, unlike the real routine, so alpha and beta need
    // named objects.
    const cd one(1), zero(0);
    for (auto _ : st) {
        cblas_zgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, &one, a.data(), n, b.data(), n, &zero, c.data(),
                    n);
        benchmark::DoNotOptimize(c.data());
    }
}

// ---- inverse -----------------------------------------------------------------
// The direct form inverts the column-major image; (A^T)^-1 = (A^-1)^T, so it
// does the same numerical work without the wrapper's transpositions.
void BM_zrml_invd(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto a = matrix<double>(n, 3);
    // The workspace is sized in doubles but passed to the call in bytes. For n = 8 it is 4 + 1024
    // = 1028 doubles, or 8224 bytes.
    std::vector<double> inv(a.size()), work(static_cast<size_t>((n + 1) / 2 + 128 * n));
    for (auto _ : st) {
        zrml_invd(inv.data(), n, a.data(), n, work.data(), work.size() * sizeof(double), n);
        benchmark::DoNotOptimize(inv.data());
    }
}
void BM_direct_dgetri(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto a = matrix<double>(n, 3);
    std::vector<double> inv(a.size()), work(static_cast<size_t>(128 * n));
    std::vector<lapack_int> piv(n);
    for (auto _ : st) {
        // Both LAPACK calls work in place, so inv must be refilled from a; otherwise every second
        // pass would invert the previous result. The sizes match, so the assignment copies without
        // allocating, and its cost is part of the timing.
        inv = a;
        // The factorisation must come first: dgetri reads the LU factors from inv and the row
        // swaps from piv. The _work variants use the caller's buffer, so nothing is allocated for
        // workspace inside the loop.
        LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, n, n, inv.data(), n, piv.data());
        LAPACKE_dgetri_work(LAPACK_COL_MAJOR, n, inv.data(), n, piv.data(), work.data(), 128 * n);
        benchmark::DoNotOptimize(inv.data());
    }
}
void BM_zrml_invz(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto a = matrix<cd>(n, 3);
    std::vector<cd> inv(a.size());
    // The complex inverse also takes its workspace as doubles, here 257 n + 1 of them: 2057 for n
    // = 8.
    std::vector<double> work(static_cast<size_t>(257 * n + 1));
    for (auto _ : st) {
        zrml_invz(inv.data(), n, a.data(), n, work.data(), work.size() * sizeof(double), n);
        benchmark::DoNotOptimize(inv.data());
    }
}
void BM_direct_zgetri(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto a = matrix<cd>(n, 3);
    std::vector<cd> inv(a.size()), work(static_cast<size_t>(128 * n));
    std::vector<lapack_int> piv(n);
    for (auto _ : st) {
        inv = a;
        LAPACKE_zgetrf_work(LAPACK_COL_MAJOR, n, n, inv.data(), n, piv.data());
        // The workspace length counts complex elements here, neither doubles nor bytes, and must
        // not exceed the 128 n elements allocated above.
        LAPACKE_zgetri_work(LAPACK_COL_MAJOR, n, inv.data(), n, piv.data(), work.data(), 128 * n);
        benchmark::DoNotOptimize(inv.data());
    }
}

// ---- singular-value decomposition -------------------------------------------
// The whole MatrixTSVDB call (U, s and V) as the mode scans use it: the copy
// into a fresh matrix is part of each step there too.
template <class T>
void svdBench(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    const auto m = matrix<T>(n, 3);
    Matrix<T> a(n, n), v(n, n);
    Vector<double> s(n);
    for (auto _ : st) {
        // Matrix indices start at 1 and the source vector's at 0: with n = 40, a[2][1] takes
        // m[40]. The refill is needed because a is both the input and one of the three arguments
        // that bring back U, s and V.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) a[i][j] = m[static_cast<size_t>(i - 1) * n + (j - 1)];
        MatrixTSVDB(a, s, v);
        benchmark::DoNotOptimize(v.get_block());
    }
}
void BM_MatrixTSVDB_real(benchmark::State& st) { svdBench<double>(st); }
void BM_MatrixTSVDB_complex(benchmark::State& st) { svdBench<cd>(st); }

// ---- FFT ---------------------------------------------------------------------
void BM_zrml_four1c(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    std::vector<cd> x(n, cd(1, 0.5));
    for (auto _ : st) {
        zrml_four1c(x.data(), n, 1);
        benchmark::DoNotOptimize(x.data());
    }
}
void BM_direct_fftw(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    std::vector<cd> x(n, cd(1, 0.5));
    // The standard lays std::complex<double> out as two adjacent doubles, which is what
    // fftw_complex is, so the cast needs no copy.
    fftw_complex* d = reinterpret_cast<fftw_complex*>(x.data());
    fftw_plan p;
    {
        // FFTW's planner works on global state and is not thread-safe, so planning goes through
        // the library's shared lock. The inner scope releases it before the timed loop.
        std::lock_guard<std::mutex> lock(zrml_fftwPlannerLock());
        // FFTW_ESTIMATE plans without touching the array, so x keeps the values set above. The
        // plan remembers the pointer, hence x must not be resized while the plan lives.
        p = fftw_plan_dft_1d(n, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    for (auto _ : st) {
        fftw_execute(p);
        benchmark::DoNotOptimize(x.data());
    }
    // Destroying a plan is a planner operation too and needs the same lock; fftw_execute in the
    // loop does not.
    std::lock_guard<std::mutex> lock(zrml_fftwPlannerLock());
    fftw_destroy_plan(p);
}

}  // namespace

// Each wrapper is registered with the same sizes as its direct partner, so the rows compare one to
// one. Size 8 lies below the range of the overhead goal and shows the fixed cost per call.
BENCHMARK(BM_zrml_multd)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_direct_dgemm)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_zrml_multz)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_direct_zgemm)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_zrml_invd)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_direct_dgetri)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_zrml_invz)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_direct_zgetri)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_MatrixTSVDB_real)->Arg(40)->Arg(80)->Arg(160)->Arg(320)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixTSVDB_complex)->Arg(40)->Arg(80)->Arg(160)->Arg(320)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zrml_four1c)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_direct_fftw)->Arg(64)->Arg(1024)->Arg(65536);

// The pattern matches names by their final size: BM_zrml_multd/8 and /64 fit, /512 and /1024 do
// not. Every benchmark above has at least one size that matches; keep that true when changing the
// argument lists.
ZR_BENCHMARK_MAIN("/(8|40|64)$")
