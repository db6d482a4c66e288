// The linear-algebra interface over CBLAS/LAPACK (OpenBLAS) and FFTW3.
#include "zrcore/linalg/zrml.h"

#include "zrcore/base/zrfpu.h"
#include "zrcore/platform/zrplatform.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <cblas.h>
#include <fftw3.h>
#include <lapack.h>

extern "C" int openblas_get_num_procs(void);

void zrmlStartBlasSingleThreaded(char** argv)
{
    // Without the variable the library made a thread for every processor
    // (the count the library reports now is the one set at start-up).
    if (!argv || !argv[0] || std::getenv("OPENBLAS_NUM_THREADS") || openblas_get_num_procs() <= 1) return;
    if (setenv("OPENBLAS_NUM_THREADS", "1", 0) != 0) return;
    execv("/proc/self/exe", argv);
}

double zrmlAddressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return double(pages) * double(sysconf(_SC_PAGESIZE));
}

namespace {

// The application runs the BLAS single-threaded: parallelism comes from the
// system's own worker pool, which may call into the library from any thread.
// The heap keeps freed memory for the numerical temporaries that follow.
struct ZrmlStartup {
    ZrmlStartup()
    {
        openblas_set_num_threads(1);
        zrPlatformKeepFreedHeap();
    }
};
ZrmlStartup zrmlStartup;

// FFTW's planner is not thread-safe; execution is.
std::mutex fftwPlannerMutex;

// In-place transform plans by length, direction and data alignment, made
// once under the planner lock and kept: planning costs far more than a short
// transform.  A plan applies to any in-place array of the same alignment.
class FftPlanCache {
public:
    ~FftPlanCache()
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex);
        for (auto& e : plans_) fftw_destroy_plan(e.second);
        plans_.clear();
    }
    // owned: the caller must release the plan (the cache is full).
    fftw_plan find(int n, int dir, int alignment, fftw_complex* d, bool& owned)
    {
        const Key key{n, dir, alignment};
        owned = false;
        std::lock_guard<std::mutex> lock(fftwPlannerMutex);
        auto it = plans_.find(key);
        if (it != plans_.end()) return it->second;
        // FFTW_ESTIMATE never touches the array while planning.
        fftw_plan p = fftw_plan_dft_1d(n, d, d, dir, FFTW_ESTIMATE);
        if (p && plans_.size() < kMaxPlans)
            plans_.emplace(key, p);
        else
            owned = p != nullptr;
        return p;
    }
    void release(fftw_plan p)
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex);
        fftw_destroy_plan(p);
    }

private:
    struct Key {
        int n, dir, alignment;
        bool operator<(const Key& o) const
        {
            return n != o.n ? n < o.n : dir != o.dir ? dir < o.dir : alignment < o.alignment;
        }
    };
    static constexpr size_t kMaxPlans = 512;
    std::map<Key, fftw_plan> plans_;
};
FftPlanCache fftPlans;

// The option letters handed to the library all live in one constant text.
const char kOptionLetters[] = "NTQPULO";
[[maybe_unused]] const char* const kN = kOptionLetters + 0;
[[maybe_unused]] const char* const kT = kOptionLetters + 1;
const char* const kQ = kOptionLetters + 2;
const char* const kP = kOptionLetters + 3;
const char* const kU = kOptionLetters + 4;
const char* const kL = kOptionLetters + 5;
const char* const kO = kOptionLetters + 6;

struct TimingEntry {
    double calls;
    double seconds;
};
TimingEntry timingTable[64];

inline double realPart(double v) { return v; }
inline double realPart(const zrml_complex& v) { return v.real(); }

template <class T>
void transposeT(T* dst, int dstStride, const T* src, int srcStride, int rows, int cols)
{
    if (dst == src) {
        // In place: the block is square (rows == cols).
        for (int i = 0; i < rows; ++i)
            for (int j = i + 1; j < rows; ++j) std::swap(dst[i * dstStride + j], dst[j * dstStride + i]);
        return;
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) dst[i * dstStride + j] = src[j * srcStride + i];
}

// ---- small product kernel --------------------------------------------------
constexpr int kPanel = 32;

template <class T>
inline T dotFull(const T* a, const T* b)
{
    T s0 = T(), s1 = T(), s2 = T(), s3 = T();
#pragma GCC unroll 8
    for (int l = 0; l < kPanel; l += 4) {
        s0 += a[l] * b[l];
        s1 += a[l + 1] * b[l + 1];
        s2 += a[l + 2] * b[l + 2];
        s3 += a[l + 3] * b[l + 3];
    }
    return (s0 + s1) + (s2 + s3);
}

template <class T>
inline T dotShort(const T* a, const T* b, int len)
{
    T s = T();
    int l = 0;
    for (; l + 8 <= len; l += 8)
        s += a[l] * b[l] + a[l + 1] * b[l + 1] + a[l + 2] * b[l + 2] + a[l + 3] * b[l + 3] + a[l + 4] * b[l + 4] +
             a[l + 5] * b[l + 5] + a[l + 6] * b[l + 6] + a[l + 7] * b[l + 7];
    for (; l + 4 <= len; l += 4) s += a[l] * b[l] + a[l + 1] * b[l + 1] + a[l + 2] * b[l + 2] + a[l + 3] * b[l + 3];
    for (; l < len; ++l) s += a[l] * b[l];
    return s;
}

// C = op(A) op(B) for small m*n, without the library and without the heap.
template <class T>
void smallProduct(T* C, int ldc, const T* A, int lda, bool tA, const T* B, int ldb, bool tB, int m, int n, int k)
{
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) C[i * ldc + j] = T();
    T panel[kPanel][kPanel];  // panel[j][l]: column j of the op(B) block
    T arow[kPanel];
    for (int kb = 0; kb < k; kb += kPanel) {
        const int kl = std::min(kPanel, k - kb);
        for (int nb = 0; nb < n; nb += kPanel) {
            const int nl = std::min(kPanel, n - nb);
            for (int l = 0; l < kl; ++l)
                for (int j = 0; j < nl; ++j)
                    panel[j][l] = tB ? B[(nb + j) * ldb + (kb + l)] : B[(kb + l) * ldb + (nb + j)];
            for (int i = 0; i < m; ++i) {
                const T* a;
                if (tA) {
                    for (int l = 0; l < kl; ++l) arow[l] = A[(kb + l) * lda + i];
                    a = arow;
                } else {
                    a = A + i * lda + kb;
                }
                T* c = C + i * ldc + nb;
                if (kl == kPanel)
                    for (int j = 0; j < nl; ++j) c[j] += dotFull(a, panel[j]);
                else
                    for (int j = 0; j < nl; ++j) c[j] += dotShort(a, panel[j], kl);
            }
        }
    }
}

inline bool isTrans(char c) { return c == 'T' || c == 't'; }

// ---- LAPACK bindings per element type ---------------------------------------
inline void getrf(int n, double* a, int lda, int* ipiv, int* info) { LAPACK_dgetrf(&n, &n, a, &lda, ipiv, info); }
inline void getrf(int n, zrml_complex* a, int lda, int* ipiv, int* info) { LAPACK_zgetrf(&n, &n, a, &lda, ipiv, info); }
inline void getri(int n, double* a, int lda, const int* ipiv, double* w, int lw, int* info)
{
    LAPACK_dgetri(&n, a, &lda, ipiv, w, &lw, info);
}
inline void getri(int n, zrml_complex* a, int lda, const int* ipiv, zrml_complex* w, int lw, int* info)
{
    LAPACK_zgetri(&n, a, &lda, ipiv, w, &lw, info);
}

template <class T>
int invT(T* Ainv, int ldAinv, const T* A, int lda, void* work, size_t workBytes, int n, bool complexForm)
{
    const size_t pivDoubles = static_cast<size_t>((4 * static_cast<long long>(n) + 8) / 8);
    const size_t totalDoubles = workBytes / sizeof(double);
    if (n < 0 || totalDoubles < pivDoubles + 10) return ZRML_WORK_TOO_SMALL;
    const size_t w = totalDoubles - pivDoubles;
    int* ipiv = static_cast<int*>(work);
    T* lw = reinterpret_cast<T*>(static_cast<double*>(work) + pivDoubles);
    const int lwork = static_cast<int>(std::min<size_t>(complexForm ? w / 2 : w, 0x7fffffff));
    if (n == 0) return ZRML_OK;

    // A row-major matrix read column-major is its transpose, and the inverse
    // of the transpose is the transpose of the inverse: inverting the image
    // as it lies gives A^-1 in row-major order with no transposition at all.
    if (Ainv != A)
        for (int i = 0; i < n; ++i)
            std::memcpy(Ainv + static_cast<size_t>(i) * ldAinv, A + static_cast<size_t>(i) * lda, sizeof(T) * n);
    int info = 0;
    getrf(n, Ainv, ldAinv, ipiv, &info);
    if (complexForm) zrFPReset();
    if (info > 0) return ZRML_SINGULAR;
    if (info < 0) return ZRML_ILLEGAL_ARG;
    getri(n, Ainv, ldAinv, ipiv, lw, lwork, &info);
    if (complexForm) zrFPReset();
    if (info > 0) return ZRML_SINGULAR;
    if (info < 0) return ZRML_ILLEGAL_ARG;
    if (realPart(lw[0]) > lwork) return ZRML_WORK_TOO_SMALL;
    return ZRML_OK;
}

// ---- singular-value decomposition ------------------------------------------
inline void gebrd(int n, double* a, int lda, double* d, double* e, double* tq, double* tp, double* w, int lw, int* info)
{
    _zrml_dgebrd(n, n, a, lda, d, e, tq, tp, w, lw, info);
}
inline void gebrd(int n, zrml_complex* a, int lda, double* d, double* e, zrml_complex* tq, zrml_complex* tp,
                  zrml_complex* w, int lw, int* info)
{
    _zrml_zgebrd(n, n, a, lda, d, e, tq, tp, w, lw, info);
}
inline void orgbr(char v, int n, double* a, int lda, const double* tau, double* w, int lw, int* info)
{
    zrml_dorgbr(v, n, n, n, a, lda, tau, w, lw, info);
}
inline void orgbr(char v, int n, zrml_complex* a, int lda, const zrml_complex* tau, zrml_complex* w, int lw, int* info)
{
    zrml_zungbr(v, n, n, n, a, lda, tau, w, lw, info);
}
inline void bdsqr(int n, int ncvt, int nru, double* d, double* e, double* vt, int ldvt, double* u, int ldu, double* rw,
                  int* info)
{
    _zrml_dbdsqr('U', n, ncvt, nru, 0, d, e, vt, ldvt, u, ldu, nullptr, 1, rw, info);
}
inline void bdsqr(int n, int ncvt, int nru, double* d, double* e, zrml_complex* vt, int ldvt, zrml_complex* u, int ldu,
                  double* rw, int* info)
{
    _zrml_zbdsqr('U', n, ncvt, nru, 0, d, e, vt, ldvt, u, ldu, nullptr, 1, rw, info);
}
inline void conjugateInPlace(double*, int, int) {}
inline void conjugateInPlace(zrml_complex* v, int ldv, int n) { zrml_conjugate(v, ldv, v, ldv, n, n); }

// The bidiagonal QR path: reduction, explicit factors, QR iteration.  It
// needs only 515 n elements of work; A has already been transposed into
// column order (see svdT).
template <class T>
int svdQR(T* A, int lda, int wantU, T* V, int ldv, double* s, void* work, int n)
{
    const int lwork = 512 * n;
    T* base = static_cast<T*>(work);
    double* e = reinterpret_cast<double*>(base);  // n reals in a slot of n elements
    T* tauq = base + n;
    T* taup = tauq + n;
    T* w = taup + n;

    int info = 0;
    gebrd(n, A, lda, s, e, tauq, taup, w, lwork, &info);
    zrFPReset();  // the library may leave the floating-point state changed
    if (info != 0) return ZRML_FAILED;
    if (realPart(w[0]) > lwork) return ZRML_WORK_TOO_SMALL;

    int ncvt = 0;
    if (V) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) V[j * ldv + i] = A[j * lda + i];
        orgbr('P', n, V, ldv, taup, w, lwork, &info);
        if (info != 0) return ZRML_FAILED;
        if (realPart(w[0]) > lwork) return ZRML_WORK_TOO_SMALL;
        ncvt = n;
    }
    int nru = 0;
    if (wantU) {
        orgbr('Q', n, A, lda, tauq, w, lwork, &info);
        if (info != 0) return ZRML_FAILED;
        if (realPart(w[0]) > lwork) return ZRML_WORK_TOO_SMALL;
        nru = n;
    }
    bdsqr(n, ncvt, nru, s, e, V ? V : A, V ? ldv : 1, A, lda, reinterpret_cast<double*>(w), &info);
    if (info < 0) return ZRML_FAILED;
    if (info > 0) return ZRML_NO_CONVERGENCE;
    if (wantU) transposeT(A, lda, A, lda, n, n);
    if (V) conjugateInPlace(V, ldv, n);
    return ZRML_OK;
}

inline void gesdd(const char* jobz, int n, double* a, int lda, double* s, double* vt, int ldvt, double* w, int lw,
                  double*, int* iw, int* info)
{
    double* u = nullptr;  // with jobz 'O' U overwrites a
    int ldu = 1;
    LAPACK_dgesdd(jobz, &n, &n, a, &lda, s, u, &ldu, vt, &ldvt, w, &lw, iw, info);
}
inline void gesdd(const char* jobz, int n, zrml_complex* a, int lda, double* s, zrml_complex* vt, int ldvt,
                  zrml_complex* w, int lw, double* rw, int* iw, int* info)
{
    zrml_complex* u = nullptr;
    int ldu = 1;
    LAPACK_zgesdd(jobz, &n, &n, a, &lda, s, u, &ldu, vt, &ldvt, w, &lw, rw, iw, info);
}

// Where the divide-and-conquer path keeps its pieces in the caller's block,
// in elements of T: integer work, real work (complex only), V^T when the
// caller passes no V, a copy of A for the fallback, then the library's work.
struct SvdLayout {
    size_t iwork = 0, rwork = 0, vt = 0, copy = 0;
    size_t head() const { return iwork + rwork + vt + copy; }
};

template <class T>
constexpr bool isComplexT()
{
    return sizeof(T) == sizeof(zrml_complex);
}

template <class T>
SvdLayout svdLayout(int n, bool vectors, bool needVt)
{
    const size_t nn = static_cast<size_t>(n);
    auto elements = [](size_t bytes) { return (bytes + sizeof(T) - 1) / sizeof(T); };
    SvdLayout l;
    l.iwork = elements(8 * nn * sizeof(int));
    if (isComplexT<T>()) l.rwork = elements((vectors ? 5 * nn * nn + 7 * nn : 7 * nn) * sizeof(double));
    l.vt = needVt ? nn * nn : 0;
    l.copy = nn * nn;
    return l;
}

// The smallest work the library accepts for a square matrix (its documented
// minimum; jobz 'O' when vectors are wanted, 'N' otherwise).
template <class T>
size_t gesddMinWork(int n, bool vectors)
{
    const size_t nn = static_cast<size_t>(n);
    if (isComplexT<T>()) return vectors ? 2 * nn * nn + 3 * nn : 3 * nn;
    return vectors ? 5 * nn * nn + 7 * nn : 10 * nn;
}

// The library's preferred work for the divide-and-conquer path, asked of it.
template <class T>
size_t gesddOptimalWork(int n, bool vectors)
{
    if (n <= 0) return 1;
    T query{};
    double s0 = 0.0, rw0 = 0.0;
    int iw0 = 0, info = 0;
    T a0{}, vt0{};
    gesdd(vectors ? kO : kN, n, &a0, n, &s0, &vt0, n, &query, -1, &rw0, &iw0, &info);
    zrFPReset();
    const size_t minimum = gesddMinWork<T>(n, vectors);
    if (info != 0) return minimum;
    return std::max(minimum, static_cast<size_t>(realPart(query)));
}

// A = U diag(s) V^T (V^H) of a square row-major matrix; U replaces A and V is
// returned untransposed.  A row-major matrix read column-major is its
// transpose, so the library's factors are transposed back on the way out.
//
// The divide-and-conquer driver is several times faster than the bidiagonal
// QR iteration when vectors are wanted, but its work grows as n^2.  When the
// caller's block holds the 515 n elements of the contract but not what the
// faster driver needs, or the driver fails, the QR path does the
// decomposition: the result is the same decomposition either way.
template <class T>
int svdT(T* A, int lda, int wantU, T* V, int ldv, double* s, void* work, size_t* workBytes, int n)
{
    if (!workBytes || n < 0) return ZRML_FAILED;
    const size_t need = 515 * static_cast<size_t>(n) * sizeof(T);
    if (*workBytes < need) return ZRML_WORK_TOO_SMALL;
    if (n == 0) return ZRML_OK;

    transposeT(A, lda, A, lda, n, n);
    const bool vectors = wantU || V;
    const SvdLayout lay = svdLayout<T>(n, vectors, vectors && !V);
    const size_t total = *workBytes / sizeof(T);
    const size_t minWork = gesddMinWork<T>(n, vectors);
    if (total < lay.head() || total - lay.head() < minWork)
        return svdQR(A, lda, wantU, V, ldv, s, work, n);

    T* base = static_cast<T*>(work);
    int* iwork = reinterpret_cast<int*>(base);
    double* rwork = reinterpret_cast<double*>(base + lay.iwork);
    T* vt = V ? V : base + lay.iwork + lay.rwork;
    const int ldvt = V ? ldv : n;
    T* copy = base + lay.iwork + lay.rwork + lay.vt;
    T* w = copy + lay.copy;
    const int lwork = static_cast<int>(std::min<size_t>(total - lay.head(), 0x7fffffff));
    for (int j = 0; j < n; ++j) std::memcpy(copy + static_cast<size_t>(j) * n, A + static_cast<size_t>(j) * lda, sizeof(T) * n);

    int info = 0;
    gesdd(vectors ? kO : kN, n, A, lda, s, vt, ldvt, w, lwork, rwork, iwork, &info);
    zrFPReset();  // the library may leave the floating-point state changed
    if (info != 0) {
        // Not converged, or a matrix the driver refuses (it rejects NaN
        // entries as an argument error): the QR path decides as it always has.
        for (int j = 0; j < n; ++j)
            std::memcpy(A + static_cast<size_t>(j) * lda, copy + static_cast<size_t>(j) * n, sizeof(T) * n);
        return svdQR(A, lda, wantU, V, ldv, s, work, n);
    }
    if (wantU) transposeT(A, lda, A, lda, n, n);
    if (V) conjugateInPlace(V, ldv, n);
    return ZRML_OK;
}

// The complex matrix-vector kernel of the system's linear-algebra library
// reads beyond the arrays the bidiagonal reductions hand it, by up to a
// column: harmless inside the heap, a crash when an array ends at the edge
// of its own mapping (as large blocks do, and under the address sanitizer
// small ones too: joints of a few tens of modes crashed there).  Complex
// decompositions therefore run on private copies with a column and more
// of margin on both sides, whatever their size; the copies cost O(n^2)
// beside the O(n^3) work.
int svdComplexGuarded(zrml_complex* A, int lda, int wantU, zrml_complex* V, int ldv, double* s, void* work,
                      size_t* workBytes, int n)
{
    if (!workBytes || n <= 0) return svdT(A, lda, wantU, V, ldv, s, work, workBytes, n);
    const size_t margin = static_cast<size_t>(std::max(lda, std::max(ldv, n))) + 64;
    const size_t na = static_cast<size_t>(n) * lda, nv = V ? static_cast<size_t>(n) * ldv : 0;
    const size_t nw = *workBytes / sizeof(zrml_complex) + 1;
    std::vector<zrml_complex> pa(na + 2 * margin), pv(V ? nv + 2 * margin : 0), pw(nw + 2 * margin);
    std::memcpy(static_cast<void*>(pa.data() + margin), A, na * sizeof(zrml_complex));
    size_t bytes = *workBytes;
    const int rc = svdT(pa.data() + margin, lda, wantU, V ? pv.data() + margin : nullptr, ldv, s, pw.data() + margin,
                        &bytes, n);
    *workBytes = bytes;
    std::memcpy(static_cast<void*>(A), pa.data() + margin, na * sizeof(zrml_complex));
    if (V) std::memcpy(static_cast<void*>(V), pv.data() + margin, nv * sizeof(zrml_complex));
    return rc;
}

}  // namespace

std::mutex& zrml_fftwPlannerLock() { return fftwPlannerMutex; }

extern "C" {

int zrml_version() { return 9; }

void* zrml_timingTable() { return timingTable; }

double zrml_test1(const double* a, const double* b, double* out)
{
    *out = *a * *b;
    return *out;
}

void zrml_transpose(double* dst, int dstStride, const double* src, int srcStride, int rows, int cols)
{
    transposeT(dst, dstStride, src, srcStride, rows, cols);
}

void zrml_transposez(zrml_complex* dst, int dstStride, const zrml_complex* src, int srcStride, int rows, int cols)
{
    transposeT(dst, dstStride, src, srcStride, rows, cols);
}

void zrml_conjugate(zrml_complex* dst, int dstStride, const zrml_complex* src, int srcStride, int cols, int rows)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) dst[r * dstStride + c] = std::conj(src[r * srcStride + c]);
}

double zrml_ddot(int n, const double* x, int incx, const double* y, int incy)
{
    return cblas_ddot(n, x, incx, y, incy);
}

void zrml_zdotu(zrml_complex* result, int n, const zrml_complex* x, int incx, const zrml_complex* y, int incy)
{
    cblas_zdotu_sub(n, x, incx, y, incy, result);
}

void zrml_dgemv(int trans, int rows, int cols, double alpha, const double* A, int lda, const double* x, int incx,
                double beta, double* y, int incy)
{
    cblas_dgemv(CblasRowMajor, trans ? CblasTrans : CblasNoTrans, rows, cols, alpha, A, lda, x, incx, beta, y, incy);
}

void zrml_zgemv(int trans, int rows, int cols, const zrml_complex* alpha, const zrml_complex* A, int lda,
                const zrml_complex* x, int incx, const zrml_complex* beta, zrml_complex* y, int incy)
{
    cblas_zgemv(CblasRowMajor, trans ? CblasTrans : CblasNoTrans, rows, cols, alpha, A, lda, x, incx, beta, y, incy);
}

void zrml_dgemm(int transA, int transB, int m, int n, int k, double alpha, const double* A, int lda, const double* B,
                int ldb, double beta, double* C, int ldc)
{
    cblas_dgemm(CblasRowMajor, transA ? CblasTrans : CblasNoTrans, transB ? CblasTrans : CblasNoTrans, m, n, k, alpha,
                A, lda, B, ldb, beta, C, ldc);
}

void zrml_zgemm(int transA, int transB, int m, int n, int k, const zrml_complex* alpha, const zrml_complex* A, int lda,
                const zrml_complex* B, int ldb, const zrml_complex* beta, zrml_complex* C, int ldc)
{
    cblas_zgemm(CblasRowMajor, transA ? CblasTrans : CblasNoTrans, transB ? CblasTrans : CblasNoTrans, m, n, k, alpha,
                A, lda, B, ldb, beta, C, ldc);
}

void _zrml_dgebrd(int m, int n, double* A, int lda, double* d, double* e, double* tauq, double* taup, double* work,
                  int lwork, int* info)
{
    LAPACK_dgebrd(&m, &n, A, &lda, d, e, tauq, taup, work, &lwork, info);
}

void _zrml_zgebrd(int m, int n, zrml_complex* A, int lda, double* d, double* e, zrml_complex* tauq, zrml_complex* taup,
                  zrml_complex* work, int lwork, int* info)
{
    LAPACK_zgebrd(&m, &n, A, &lda, d, e, tauq, taup, work, &lwork, info);
}

void _zrml_dbdsqr(char uplo, int n, int ncvt, int nru, int ncc, double* d, double* e, double* vt, int ldvt, double* u,
                  int ldu, double* c, int ldc, double* work, int* info)
{
    const char* ul = (uplo == 'U' || uplo == 'u') ? kU : kL;
    LAPACK_dbdsqr(ul, &n, &ncvt, &nru, &ncc, d, e, vt, &ldvt, u, &ldu, c, &ldc, work, info);
}

void _zrml_zbdsqr(char uplo, int n, int ncvt, int nru, int ncc, double* d, double* e, zrml_complex* vt, int ldvt,
                  zrml_complex* u, int ldu, zrml_complex* c, int ldc, double* work, int* info)
{
    const char* ul = (uplo == 'U' || uplo == 'u') ? kU : kL;
    LAPACK_zbdsqr(ul, &n, &ncvt, &nru, &ncc, d, e, vt, &ldvt, u, &ldu, c, &ldc, work, info);
}

void zrml_dorgbr(char vect, int m, int n, int k, double* A, int lda, const double* tau, double* work, int lwork,
                 int* info)
{
    const char* v = (vect == 'Q' || vect == 'q') ? kQ : kP;
    LAPACK_dorgbr(v, &m, &n, &k, A, &lda, tau, work, &lwork, info);
}

void zrml_zungbr(char vect, int m, int n, int k, zrml_complex* A, int lda, const zrml_complex* tau, zrml_complex* work,
                 int lwork, int* info)
{
    const char* v = (vect == 'Q' || vect == 'q') ? kQ : kP;
    LAPACK_zungbr(v, &m, &n, &k, A, &lda, tau, work, &lwork, info);
}

void zrml_multd(double* C, int ldc, const double* A, int lda, char transA, const double* B, int ldb, char transB, int m,
                int n, int k)
{
    const bool tA = isTrans(transA), tB = isTrans(transB);
    if (static_cast<long long>(m) * n > 30) {
        zrml_dgemm(tA, tB, m, n, k, 1.0, A, lda, B, ldb, 0.0, C, ldc);
        return;
    }
    smallProduct(C, ldc, A, lda, tA, B, ldb, tB, m, n, k);
}

void zrml_multz(zrml_complex* C, int ldc, const zrml_complex* A, int lda, char transA, const zrml_complex* B, int ldb,
                char transB, int m, int n, int k)
{
    const bool tA = isTrans(transA), tB = isTrans(transB);
    if (static_cast<long long>(m) * n > 30) {
        const zrml_complex one(1.0, 0.0), zero(0.0, 0.0);
        zrml_zgemm(tA, tB, m, n, k, &one, A, lda, B, ldb, &zero, C, ldc);
        return;
    }
    smallProduct(C, ldc, A, lda, tA, B, ldb, tB, m, n, k);
}

int zrml_invd(double* Ainv, int ldAinv, const double* A, int lda, void* work, size_t workBytes, int n)
{
    return invT(Ainv, ldAinv, A, lda, work, workBytes, n, false);
}

int zrml_invz(zrml_complex* Ainv, int ldAinv, const zrml_complex* A, int lda, void* work, size_t workBytes, int n)
{
    return invT(Ainv, ldAinv, A, lda, work, workBytes, n, true);
}

int zrml_svdd(double* A, int lda, int wantU, double* V, int ldv, double* s, void* work, size_t* workBytes, int n)
{
    return svdT(A, lda, wantU, V, ldv, s, work, workBytes, n);
}

int zrml_svdz(zrml_complex* A, int lda, int wantU, zrml_complex* V, int ldv, double* s, void* work, size_t* workBytes,
              int n)
{
    return svdComplexGuarded(A, lda, wantU, V, ldv, s, work, workBytes, n);
}

size_t zrml_svdWorkBytes(int n, int complexForm)
{
    if (n <= 0) return 0;
    const size_t contract = 515 * static_cast<size_t>(n);
    if (complexForm) {
        const size_t fast = svdLayout<zrml_complex>(n, true, false).head() + gesddOptimalWork<zrml_complex>(n, true);
        return std::max(contract, fast) * sizeof(zrml_complex);
    }
    const size_t fast = svdLayout<double>(n, true, false).head() + gesddOptimalWork<double>(n, true);
    return std::max(contract, fast) * sizeof(double);
}

int zrml_four1c(zrml_complex* data, int n, int sign)
{
    if (n <= 0 || !data) return ZRML_FAILED;
    fftw_complex* d = reinterpret_cast<fftw_complex*>(data);
    const int dir = sign >= 0 ? FFTW_FORWARD : FFTW_BACKWARD;
    bool owned = false;
    fftw_plan plan = fftPlans.find(n, dir, fftw_alignment_of(reinterpret_cast<double*>(d)), d, owned);
    if (!plan) return ZRML_FAILED;
    fftw_execute_dft(plan, d, d);  // execution is thread-safe, planning is not
    if (owned) fftPlans.release(plan);
    return ZRML_OK;
}

}  // extern "C"
