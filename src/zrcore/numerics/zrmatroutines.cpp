#include "zrcore/numerics/zrmatroutines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"

#include <cblas.h>

using zcomplex = std::complex<double>;

namespace {

double modulus(double v) { return std::fabs(v); }
double modulus(const zcomplex& v) { return std::abs(v); }

// ---- adapters to the two element types of the interface ------------------
int invLib(double* r, int ldr, const double* a, int lda, void* w, size_t bytes, int n)
{
    return zrml_invd(r, ldr, a, lda, w, bytes, n);
}
int invLib(zcomplex* r, int ldr, const zcomplex* a, int lda, void* w, size_t bytes, int n)
{
    return zrml_invz(r, ldr, a, lda, w, bytes, n);
}
size_t invWorkDoubles(const double*, int n) { return static_cast<size_t>((n + 1) / 2 + 128 * n); }
size_t invWorkDoubles(const zcomplex*, int n) { return static_cast<size_t>(257 * n + 1); }

int svdLib(double* a, int lda, double* v, int ldv, double* s, void* w, size_t* bytes, int n)
{
    return zrml_svdd(a, lda, 1, v, ldv, s, w, bytes, n);
}
int svdLib(zcomplex* a, int lda, zcomplex* v, int ldv, double* s, void* w, size_t* bytes, int n)
{
    return zrml_svdz(a, lda, 1, v, ldv, s, w, bytes, n);
}
// The library's contract is 515 n elements; the block it asks for beyond
// that lets it use its faster driver.
size_t svdWorkDoubles(const double*, int n)
{
    return std::max(515 * static_cast<size_t>(n), (zrml_svdWorkBytes(n, 0) + 7) / 8);
}
size_t svdWorkDoubles(const zcomplex*, int n)
{
    return std::max(1030 * static_cast<size_t>(n), (zrml_svdWorkBytes(n, 1) + 7) / 8);
}

void multLib(double* c, int ldc, const double* a, int lda, char ta, const double* b, int ldb, char tb, int m, int n,
             int k)
{
    zrml_multd(c, ldc, a, lda, ta, b, ldb, tb, m, n, k);
}
void multLib(zcomplex* c, int ldc, const zcomplex* a, int lda, char ta, const zcomplex* b, int ldb, char tb, int m,
             int n, int k)
{
    zrml_multz(c, ldc, a, lda, ta, b, ldb, tb, m, n, k);
}

double dotLib(int n, const double* x, const double* y) { return zrml_ddot(n, x, 1, y, 1); }
zcomplex dotLib(int n, const zcomplex* x, const zcomplex* y)
{
    zcomplex r;
    zrml_zdotu(&r, n, x, 1, y, 1);
    return r;
}

// ---- implementations --------------------------------------------------------
template <class T>
void invertB(Matrix<T>& result, Matrix<T>& m)
{
    const int n = m.get_rows();
    if (m.get_cols() != n) {
        ZRCODEERROR("MatrixTInvertB: matrix is not square");
        return;
    }
    // The result is not resized: a smaller one would be written past its end.
    if (result.get_rows() < n || result.get_cols() < n) {
        ZRCODEERROR("MatrixTInvertB: result matrix too small");
        return;
    }
    if (n == 0) return;
    const size_t w = invWorkDoubles(static_cast<const T*>(nullptr), n);
    double stackBuf[1000];
    std::vector<double> heapBuf;
    double* work = stackBuf;
    if (w > 1000) {
        heapBuf.resize(w);
        work = heapBuf.data();
    }
    result.set_type(ZRMAT_GENERAL);
    const int rc =
        invLib(result.get_block(), result.get_stride(), m.get_block(), m.get_stride(), work, w * sizeof(double), n);
    if (rc == ZRML_OK) return;
    if (rc == ZRML_SINGULAR)
        zrerr().set("%s", "tried inverting singular matrix!\n");
    else if (rc == ZRML_ILLEGAL_ARG)
        zrerr().set("%s", "math overflow while inverting matrix!\n");
    else
        ZRCODEERROR("MatrixTInvertB");
}

template <class T>
void svdB(Matrix<T>& a, double* s, int sCount, Matrix<T>& v)
{
    const int n = a.get_cols();
    if (a.get_rows() != n) {
        ZRCODEERROR("MatrixTSVDB: matrix is not square");
        return;
    }
    if (sCount < n || v.get_rows() < n || v.get_cols() < n) {
        ZRCODEERROR("MatrixTSVDB: s or v too small");
        return;
    }
    if (n == 0) return;
    const size_t w = svdWorkDoubles(static_cast<const T*>(nullptr), n);
    alignas(16) double stackBuf[10000];
    std::unique_ptr<double[]> heapBuf;
    double* work = stackBuf;
    if (w >= 10000) {
        heapBuf.reset(new double[w + 2]);  // operator new aligns to 16 bytes
        work = heapBuf.get();
    }
    a.set_type(ZRMAT_GENERAL);
    v.set_type(ZRMAT_GENERAL);
    size_t bytes = w * sizeof(double);
    const int rc = svdLib(a.get_block(), a.get_stride(), v.get_block(), v.get_stride(), s, work, &bytes, n);
    if (rc == ZRML_OK) return;
    if (rc == ZRML_WORK_TOO_SMALL)
        ZRCODEERROR("sqmem");
    else if (rc == ZRML_FAILED)
        ZRCODEERROR("sqparm");
    else
        zrerr().set("%s", "mat math failed to converge");
}

template <class T>
void multB(Matrix<T>& c, const Matrix<T>& a, int transA, const Matrix<T>& b, int transB)
{
    const bool ta = transA != 'N', tb = transB != 'N';
    const int m = ta ? a.get_cols() : a.get_rows();
    const int ka = ta ? a.get_rows() : a.get_cols();
    const int kb = tb ? b.get_cols() : b.get_rows();
    const int n = tb ? b.get_rows() : b.get_cols();
    if (ka != kb) {
        ZRCODEERROR("MatrixTMult: inner dimensions differ");
        return;
    }
    // The product is written while a and b are read, and reallocating c
    // would free an operand.
    if (&c == &a || &c == &b) {
        ZRCODEERROR("MatrixTMult: result is an operand");
        return;
    }
    if (c.get_rows() != m || c.get_cols() != n) c.alloc(m, n, 0);
    if (m == 0 || n == 0) return;
    c.set_type(ZRMAT_GENERAL);
    if (ka == 0) {
        c.zero();
        c.set_type(ZRMAT_GENERAL);
        return;
    }
    multLib(c.get_block(), c.get_stride(), a.get_block(), a.get_stride(), ta ? 'T' : 'N', b.get_block(), b.get_stride(),
            tb ? 'T' : 'N', m, n, ka);
}

template <class T>
T dotB(const Vector<T>& a, const Vector<T>& b)
{
    if (a.size() != b.size()) {
        ZRCODEERROR("VectorTDotProd: vector sizes differ");
        return T(0);
    }
    if (a.size() == 0) return T(0);
    return dotLib(a.size(), a.get_block(), b.get_block());
}

// Below this order the factorisation runs here: the library call, the work
// copy and its two transpositions cost more than the elimination itself.
constexpr int kLuLibraryOrder = 16;

// The hand-written Crout elimination for small orders (and the reference of
// the pivoting rule the library path reproduces).
template <class T>
bool ludcmpSmall(T** a, int n, int* indx, T* d, double tiny, int mode, double* scale)
{
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            T sum = a[i][j];
            for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i <= n; ++i) {
            T sum = a[i][j];
            for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double v = scale[i] * modulus(sum);
            if (v >= big) {
                big = v;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 1; k <= n; ++k) std::swap(a[imax][k], a[j][k]);
            *d = -*d;
            scale[imax] = scale[j];
        }
        indx[j] = imax;
        if (a[j][j] == T(0)) {
            if (mode == 1) return false;
            a[j][j] = T(tiny);
        }
        if (j < n) {
            const T f = T(1) / a[j][j];
            for (int i = j + 1; i <= n; ++i) a[i][j] *= f;
        }
    }
    return true;
}

// Largest modulus of a row.  Squared moduli are compared (one square root per
// row); a row whose squares leave the normal range is measured exactly.
// Four running maxima: the comparisons of one chain wait on each other.
double rowMax(const double* r, int n)
{
    double m[4] = {0.0, 0.0, 0.0, 0.0};
    int j = 0;
    for (; j + 4 <= n; j += 4)
        for (int k = 0; k < 4; ++k) {
            const double v = std::fabs(r[j + k]);
            m[k] = v > m[k] ? v : m[k];
        }
    for (; j < n; ++j) m[0] = std::max(m[0], std::fabs(r[j]));
    return std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
}
double rowMax(const zcomplex* r, int n)
{
    double m[2] = {0.0, 0.0};
    int j = 0;
    for (; j + 2 <= n; j += 2)
        for (int k = 0; k < 2; ++k) {
            const double v = r[j + k].real() * r[j + k].real() + r[j + k].imag() * r[j + k].imag();
            m[k] = v > m[k] ? v : m[k];
        }
    if (j < n) m[0] = std::max(m[0], std::norm(r[j]));
    const double big2 = std::max(m[0], m[1]);
    if (big2 < 1e-300 || big2 > 1e300) {
        double big = 0.0;
        for (int k = 0; k < n; ++k) big = std::max(big, std::abs(r[k]));
        return big;
    }
    return std::sqrt(big2);
}

// The library's LU, through the guarded layer.
int getrf(int n, double* a, int* ipiv)
{
    int info = 0;
    zrml_dgetrf(n, n, a, n, ipiv, &info);
    return info;
}
int getrf(int n, zcomplex* a, int* ipiv)
{
    int info = 0;
    zrml_zgetrf(n, n, a, n, ipiv, &info);
    return info;
}

// Work block of n x n elements, column-major, not initialised.  Each thread
// keeps its block between calls: a fresh block of a large order would be
// mapped anew, and its page faults cost as much as the transpositions.
// Blocks above kKeptWorkDoubles are released after the call.
constexpr size_t kKeptWorkDoubles = size_t(1) << 21;  // 16 MB

class LuWork {
public:
    template <class T>
    T* get(int n)
    {
        const size_t doubles = static_cast<size_t>(n) * static_cast<size_t>(n) * (sizeof(T) / sizeof(double));
        std::vector<double>& kept = keptBlock();
        if (doubles > kKeptWorkDoubles) {
            mLarge.reset(new double[doubles]);
            return reinterpret_cast<T*>(mLarge.get());
        }
        if (kept.size() < doubles) kept.resize(doubles);
        return reinterpret_cast<T*>(kept.data());
    }

private:
    static std::vector<double>& keptBlock()
    {
        thread_local std::vector<double> block;
        return block;
    }
    std::unique_ptr<double[]> mLarge;
};

// Implicit pivoting, as the hand elimination does it, is partial pivoting of
// the row-scaled matrix B = S A (S = diag(scale)): row operations commute
// with the scaling, so every candidate of B is scale_i times the candidate of
// A.  The library factorises P^T B = L' U'; with the permuted scales s_p the
// factors of A are L = S_p^-1 L' S_p and U = S_p^-1 U'.  Among equal
// candidates the library takes the first row, and it compares complex
// candidates by |re| + |im|.
template <class T>
bool ludcmpLibrary(T** a, int n, int* indx, T* d, double tiny, int mode, double* scale)
{
    LuWork work;
    T* const w = work.get<T>(n);
    // Both transpositions go by tiles of one cache line by one cache line:
    // each row of a tile is read whole and its elements go to as many lines
    // as the associativity holds, even at power-of-two orders, whose column
    // stride maps every column onto the same cache set.
    constexpr int tile = 64 / static_cast<int>(sizeof(T));
    for (int i0 = 1; i0 <= n; i0 += tile) {
        const int i1 = std::min(n, i0 + tile - 1);
        for (int j0 = 1; j0 <= n; j0 += tile) {
            const int j1 = std::min(n, j0 + tile - 1);
            for (int i = i0; i <= i1; ++i) {
                const T* row = a[i];
                const double s = scale[i];
                T* dst = w + (i - 1);  // dst[(j - 1) * n] is w(i, j)
                for (int j = j0; j <= j1; ++j) dst[static_cast<size_t>(j - 1) * n] = row[j] * s;
            }
        }
    }
    const int info = getrf(n, w, indx + 1);
    if (info < 0) {
        ZRCODEERROR("Mludcmp: argument refused by the factorisation");
        return false;
    }
    for (int j = 1; j <= n; ++j) {
        const int p = indx[j];
        if (p != j) {
            *d = -*d;
            std::swap(scale[p], scale[j]);
        }
    }
    std::vector<double> inv(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) inv[i] = 1.0 / scale[i];
    for (int i0 = 1; i0 <= n; i0 += tile) {
        const int i1 = std::min(n, i0 + tile - 1);
        for (int j0 = 1; j0 <= n; j0 += tile) {
            const int j1 = std::min(n, j0 + tile - 1);
            for (int i = i0; i <= i1; ++i) {
                T* row = a[i];
                const T* src = w + (i - 1);  // src[(j - 1) * n] is w(i, j)
                const double r = inv[i];
                const int jl = std::min(j1, i - 1);  // below the diagonal: L
                for (int j = j0; j <= jl; ++j) row[j] = src[static_cast<size_t>(j - 1) * n] * (scale[j] * r);
                for (int j = std::max(j0, i); j <= j1; ++j) row[j] = src[static_cast<size_t>(j - 1) * n] * r;
            }
        }
    }
    if (info > 0) {
        // A zero pivot leaves a zero column below it, so the elimination
        // went on as if the pivot had been replaced by tiny.
        if (mode == 1) return false;
        for (int j = info; j <= n; ++j)
            if (a[j][j] == T(0)) a[j][j] = T(tiny);
    }
    return true;
}

// ---- row-major factorisation in place ------------------------------------
// When the rows lie at one stride the factorisation runs on them where they
// are: a recursive split by columns (left half, triangular solve of the top
// right block, product update of the bottom right block, right half) puts
// almost all the work into the library's level-3 kernels, and whole-row
// exchanges are contiguous in this layout.  No copy, no transposition.  The
// pivot of each column is the hand elimination's: the largest scale_i |a_ij|,
// the last of equal candidates, the scales moving with their rows.
void trsmRowMajor(int m, int nc, const double* l, long ld, double* b)
{
    cblas_dtrsm(CblasRowMajor, CblasLeft, CblasLower, CblasNoTrans, CblasUnit, m, nc, 1.0, l, static_cast<int>(ld), b,
                static_cast<int>(ld));
}
void trsmRowMajor(int m, int nc, const zcomplex* l, long ld, zcomplex* b)
{
    const zcomplex one(1.0);
    cblas_ztrsm(CblasRowMajor, CblasLeft, CblasLower, CblasNoTrans, CblasUnit, m, nc, &one, l, static_cast<int>(ld), b,
                static_cast<int>(ld));
}
// c -= a b, a of m x k, b of k x nc, all at stride ld.
void gemmSubRowMajor(int m, int nc, int k, const double* a, const double* b, double* c, long ld)
{
    const int l = static_cast<int>(ld);
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, nc, k, -1.0, a, l, b, l, 1.0, c, l);
}
void gemmSubRowMajor(int m, int nc, int k, const zcomplex* a, const zcomplex* b, zcomplex* c, long ld)
{
    const int l = static_cast<int>(ld);
    const zcomplex minus(-1.0), one(1.0);
    cblas_zgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, nc, k, &minus, a, l, b, l, &one, c, l);
}
// Modulus for the pivot search: |v| without the overflow-safe hypot where
// the square cannot over- or underflow.
inline double pivotModulus(double v) { return std::fabs(v); }
inline double pivotModulus(const zcomplex& v)
{
    const double m = v.real() * v.real() + v.imag() * v.imag();
    return (m > 1e-300 && m < 1e300) ? std::sqrt(m) : std::abs(v);
}

// Panel width of the unblocked elimination.  Wider panels move work from the
// level-3 kernels to the matrix-vector products; narrower ones add calls.
constexpr int kLeafWidth = 8;
template <class T>
struct RowMajorLu {
    T* base;    // element (0, 0)
    long ld;    // row stride
    int n;      // order
    int* piv;   // piv[j] (0-based) receives the 1-based pivot row of column j
    double* s;  // row scales, moving with their rows
    int sign = 1;
    int firstZero = -1;  // first column whose pivot was exactly zero
    bool moderateScales = false;

    T* at(int i, int j) const { return base + static_cast<long>(i) * ld + j; }

    // Unblocked elimination of columns [c0, c0 + w) over rows [c0, n),
    // column by column as the Crout order has it: each column first takes
    // the eliminations of the panel's earlier columns, then is searched for
    // its pivot and scaled.  The panel is eliminated in a packed column-major
    // copy: its columns are long and contiguous, so the pivot search and the
    // scaling run down one array and each column's update is one
    // matrix-vector product of the library (rather than short hand loops,
    // one per row).  At a power-of-two stride the rows themselves would also
    // fall into the same cache sets.  The exchanges reach the rest of the
    // rows afterwards.
    void leaf(int c0, int w)
    {
        const int c1 = c0 + w, rows = n - c0;
        std::vector<T>& pk = packBuffer();
        if (pk.size() < static_cast<size_t>(rows) * w) pk.resize(static_cast<size_t>(rows) * w);
        T* const panel = pk.data();
        // col(k)[i] is element (c0 + i, c0 + k).
        auto col = [&](int k) -> T* { return panel + static_cast<size_t>(k) * rows; };
        // Element copies through memcpy: one 16-byte move per complex
        // element where the assignment moves its two parts one by one.
        for (int i = 0; i < rows; ++i) {
            const T* src = at(c0 + i, c0);
            for (int k = 0; k < w; ++k) std::memcpy(col(k) + i, src + k, sizeof(T));
        }
        for (int jj = 0; jj < w; ++jj) {
            const int j = c0 + jj;
            T* const cj = col(jj);
            if (jj > 0) {
                // Column jj receives the eliminations of the columns before
                // it: above the diagonal a forward substitution with the unit
                // lower triangle, from the diagonal down one product with
                // the multipliers already found.
                for (int i = 1; i < jj; ++i) {
                    T sum = cj[i];
                    for (int k = 0; k < i; ++k) sum = minusProduct(sum, col(k)[i], cj[k]);
                    cj[i] = sum;
                }
                gemvSub(rows - jj, jj, col(0) + jj, rows, cj, cj + jj);
            }
            const int imax = pivotRow(j, cj + jj);
            piv[j] = imax + 1;
            if (imax != j) {
                const int ii = imax - c0;
                for (int k = 0; k < w; ++k) std::swap(col(k)[jj], col(k)[ii]);
                std::swap(s[imax], s[j]);
                sign = -sign;
            }
            const T p = cj[jj];
            if (p == T(0)) {
                // The whole column below is zero: nothing to eliminate.
                if (firstZero < 0) firstZero = j;
                continue;
            }
            const T f = reciprocal(p);
            for (int i = jj + 1; i < rows; ++i) cj[i] = timesFinite(cj[i], f);
        }
        for (int i = 0; i < rows; ++i) {
            T* dst = at(c0 + i, c0);
            for (int k = 0; k < w; ++k) std::memcpy(dst + k, col(k) + i, sizeof(T));
        }
        for (int j = c0; j < c1; ++j) {
            const int k = piv[j] - 1;
            if (k == j) continue;
            std::swap_ranges(at(j, 0), at(j, c0), at(k, 0));
            std::swap_ranges(at(j, c1), at(j, n), at(k, c1));
        }
    }

    // The row of the largest scaled modulus in column j (rows j..n-1, the
    // column's entries contiguous from col), the last of equal ones.
    int pivotRow(int j, const T* col) const
    {
        // Selects rather than branches: a new maximum is found at no
        // predictable place.
        double big = 0.0;
        int imax = j;
        if constexpr (std::is_same<T, zcomplex>::value) {
            // Squares compare as the moduli do and need no root; safe when
            // every row's scale is moderate (the entries then are too).
            if (moderateScales) {
                for (int i = j; i < n; ++i, ++col) {
                    const double re = s[i] * col->real(), im = s[i] * col->imag();
                    const double v = re * re + im * im;
                    const bool take = v >= big;
                    big = take ? v : big;
                    imax = take ? i : imax;
                }
                return imax;
            }
        }
        for (int i = j; i < n; ++i, ++col) {
            const double v = s[i] * pivotModulus(*col);
            const bool take = v >= big;
            big = take ? v : big;
            imax = take ? i : imax;
        }
        return imax;
    }

    // y -= a x, a column-major (m x nc, leading dimension ld).
    static void gemvSub(int m, int nc, const double* a, int ld, const double* x, double* y)
    {
        zrml_dgemv(1, nc, m, -1.0, a, ld, x, 1, 1.0, y, 1);  // column-major a read row-major: a^T
    }
    static void gemvSub(int m, int nc, const zcomplex* a, int ld, const zcomplex* x, zcomplex* y)
    {
        const zcomplex minus(-1.0), one(1.0);
        zrml_zgemv(1, nc, m, &minus, a, ld, x, 1, &one, y, 1);
    }
    static double minusProduct(double sum, double a, double b) { return sum - a * b; }
    static zcomplex minusProduct(const zcomplex& sum, const zcomplex& a, const zcomplex& b)
    {
        return {sum.real() - (a.real() * b.real() - a.imag() * b.imag()),
                sum.imag() - (a.real() * b.imag() + a.imag() * b.real())};
    }

    static std::vector<T>& packBuffer()
    {
        thread_local std::vector<T> buffer;
        return buffer;
    }

    // 1 / p; for a complex p whose squared modulus stays in the normal range
    // the conjugate over that square, without the general division's
    // rescaling (a call per pivot).
    static double reciprocal(double p) { return 1.0 / p; }
    static zcomplex reciprocal(const zcomplex& p)
    {
        const double m = p.real() * p.real() + p.imag() * p.imag();
        if (m > 1e-300 && m < 1e300) return {p.real() / m, -p.imag() / m};
        return 1.0 / p;
    }

    // a f without the library's recovery path for infinite parts: the
    // multiplier of a finite pivot row; the plain product where it is not.
    static double timesFinite(double a, double f) { return a * f; }
    static zcomplex timesFinite(const zcomplex& a, const zcomplex& f)
    {
        const double re = a.real() * f.real() - a.imag() * f.imag();
        const double im = a.real() * f.imag() + a.imag() * f.real();
        if (std::isnan(re) && std::isnan(im)) return a * f;
        return {re, im};
    }
    void factor(int c0, int w)
    {
        if (w <= kLeafWidth) {
            leaf(c0, w);
            return;
        }
        const int w1 = w / 2, w2 = w - w1, c1 = c0 + w1;
        factor(c0, w1);
        trsmRowMajor(w1, w2, at(c0, c0), ld, at(c0, c1));
        if (n - c1 > 0) gemmSubRowMajor(n - c1, w2, w1, at(c1, c0), at(c0, c1), at(c1, c1), ld);
        factor(c1, w2);
    }
};

template <class T>
bool ludcmpRowMajor(T** a, int n, long ld, int* indx, T* d, double tiny, int mode, double* scale)
{
    RowMajorLu<T> lu{a[1] + 1, ld, n, indx + 1, scale + 1};
    lu.moderateScales = std::all_of(scale + 1, scale + n + 1, [](double v) { return v > 1e-100 && v < 1e100; });
    lu.factor(0, n);
    *d = T(lu.sign);
    if (lu.firstZero >= 0) {
        if (mode == 1) return false;
        for (int j = lu.firstZero + 1; j <= n; ++j)
            if (a[j][j] == T(0)) a[j][j] = T(tiny);
    }
    return true;
}

template <class T>
long uniformStride(T** a, int n);

constexpr int kStackScales = 513;

template <class T>
bool ludcmp(T** a, int n, int* indx, T* d, double tiny, int mode)
{
    *d = T(1);
    if (n <= 0) return true;
    // The row scales (1-based); the usual orders keep them on the stack.
    double stackScale[kStackScales];
    std::unique_ptr<double[]> heapScale;
    double* scale = stackScale;
    if (n >= kStackScales) {
        heapScale.reset(new double[static_cast<size_t>(n) + 1]);
        scale = heapScale.get();
    }
    for (int i = 1; i <= n; ++i) {
        const double big = rowMax(a[i] + 1, n);
        if (big == 0.0) return false;
        scale[i] = 1.0 / big;
    }
    if (n < kLuLibraryOrder) return ludcmpSmall(a, n, indx, d, tiny, mode, scale);
    const long ld = uniformStride(a, n);
    if (ld > 0 && ld <= 0x7fffffffL) return ludcmpRowMajor(a, n, ld, indx, d, tiny, mode, scale);
    return ludcmpLibrary(a, n, indx, d, tiny, mode, scale);
}

// Rows laid out at one stride (as a Matrix's row table is) form a row-major
// block that the triangular solvers take directly; the stride, or 0.
template <class T>
long uniformStride(T** a, int n)
{
    if (n < 2) return n;
    const long stride = a[2] - a[1];
    if (stride < n) return 0;
    for (int i = 2; i < n; ++i)
        if (a[i + 1] - a[i] != stride) return 0;
    return stride;
}

void trsvRowMajor(CBLAS_UPLO uplo, CBLAS_DIAG diag, int n, const double* a, long ld, double* x)
{
    cblas_dtrsv(CblasRowMajor, uplo, CblasNoTrans, diag, n, a, static_cast<int>(ld), x, 1);
}
void trsvRowMajor(CBLAS_UPLO uplo, CBLAS_DIAG diag, int n, const zcomplex* a, long ld, zcomplex* x)
{
    cblas_ztrsv(CblasRowMajor, uplo, CblasNoTrans, diag, n, a, static_cast<int>(ld), x, 1);
}

template <class T>
void lubksb(T** a, int n, int* indx, T* b)
{
    if (int(zrerr()) != 0) return;
    if (n <= 0) return;
    const long ld = n >= kLuLibraryOrder ? uniformStride(a, n) : 0;
    if (ld > 0 && ld <= 0x7fffffffL) {
        for (int i = 1; i <= n; ++i) std::swap(b[i], b[indx[i]]);
        trsvRowMajor(CblasLower, CblasUnit, n, a[1] + 1, ld, b + 1);
        trsvRowMajor(CblasUpper, CblasNonUnit, n, a[1] + 1, ld, b + 1);
        return;
    }
    int first = 0;
    for (int i = 1; i <= n; ++i) {
        const int ip = indx[i];
        T sum = b[ip];
        b[ip] = b[i];
        if (first) {
            for (int k = first; k < i; ++k) sum -= a[i][k] * b[k];
        } else if (sum != T(0)) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n; i >= 1; --i) {
        T sum = b[i];
        for (int k = i + 1; k <= n; ++k) sum -= a[i][k] * b[k];
        b[i] = sum / a[i][i];
    }
}

template <class T>
void transposeInPlace(T** a, int n)
{
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) std::swap(a[i][j], a[j][i]);
}

template <class T>
void transposeInto(T** dst, T** src, int n)
{
    if (dst == src) {
        transposeInPlace(dst, n);
        return;
    }
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) dst[i][j] = src[j][i];
}

template <class T>
T determinant(T** a, int n)
{
    if (n <= 0) return T(1);
    Matrix<T> copy(n, n, 0);
    T** c = copy.get_rowtable();
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) c[i][j] = a[i][j];
    copy.set_type(ZRMAT_GENERAL);
    std::vector<int> indx(static_cast<size_t>(n) + 1);
    T d;
    // A zero pivot ends the factorisation: the determinant is 0 then, and
    // going on would divide by it.
    if (!ludcmp<T>(c, n, indx.data(), &d, 0.0, 1)) return T(0);
    T r = d;
    for (int i = 1; i <= n; ++i) r *= c[i][i];
    return r;
}

}  // namespace

void check_zrml_version()
{
    const int v = zrml_version();
    if (v < kRequiredZrmlVersion)
        zrerr().set("Wrong version of zrml.dll\nzrml.dll version is %d\nrequired version is %d\n", v,
                    kRequiredZrmlVersion);
}

void MatrixTInvertB(Matrix<double>& result, Matrix<double>& m) { invertB(result, m); }
void MatrixTInvertB(Matrix<zcomplex>& result, Matrix<zcomplex>& m) { invertB(result, m); }

void MatrixTSVDB(Matrix<double>& a, Vector<double>& s, Matrix<double>& v) { svdB(a, s.get_block(), s.size(), v); }
void MatrixTSVDB(Matrix<zcomplex>& a, Vector<double>& s, Matrix<zcomplex>& v) { svdB(a, s.get_block(), s.size(), v); }
void MatrixTSVDB(Matrix<zcomplex>& a, Vector<zcomplex>& s, Matrix<zcomplex>& v)
{
    Vector<double> rs(s.size());
    svdB(a, rs.get_block(), rs.size(), v);
    for (int i = 1; i <= s.size(); ++i) s[i] = zcomplex(rs[i], 0.0);
}

void MatrixTMult(Matrix<double>& c, const Matrix<double>& a, const Matrix<double>& b) { multB(c, a, 'N', b, 'N'); }
void MatrixTMult(Matrix<zcomplex>& c, const Matrix<zcomplex>& a, const Matrix<zcomplex>& b)
{
    multB(c, a, 'N', b, 'N');
}
void MatrixTMult(Matrix<double>& c, const Matrix<double>& a, int transA, const Matrix<double>& b, int transB)
{
    multB(c, a, transA, b, transB);
}
void MatrixTMult(Matrix<zcomplex>& c, const Matrix<zcomplex>& a, int transA, const Matrix<zcomplex>& b, int transB)
{
    multB(c, a, transA, b, transB);
}

double VectorTDotProd(const Vector<double>& a, const Vector<double>& b) { return dotB(a, b); }
zcomplex VectorTDotProd(const Vector<zcomplex>& a, const Vector<zcomplex>& b) { return dotB(a, b); }

bool Mludcmp(double** a, int n, int* indx, double* d, double tiny, int mode)
{
    return ludcmp(a, n, indx, d, tiny, mode);
}
bool Mludcmp(zcomplex** a, int n, int* indx, zcomplex* d, double tiny, int mode)
{
    return ludcmp(a, n, indx, d, tiny, mode);
}
void Mlubksb(double** a, int n, int* indx, double* b) { lubksb(a, n, indx, b); }
void Mlubksb(zcomplex** a, int n, int* indx, zcomplex* b) { lubksb(a, n, indx, b); }
void Mtranspose(double** a, int n) { transposeInPlace(a, n); }
void Mtranspose(zcomplex** a, int n) { transposeInPlace(a, n); }
void Mtranspose2(double** dst, double** src, int n) { transposeInto(dst, src, n); }
void Mtranspose2(zcomplex** dst, zcomplex** src, int n) { transposeInto(dst, src, n); }
double ZRdeterminant(double** a, int n) { return determinant(a, n); }
zcomplex ZRdeterminant(zcomplex** a, int n) { return determinant(a, n); }
