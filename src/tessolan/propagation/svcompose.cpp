#include "tessolan/propagation/svcompose.h"

#include <cblas.h>

#include <algorithm>
#include <complex>
#include <cstring>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/project/zrprojnode.h"

namespace {

using Cx = std::complex<double>;
using CMatrix = Matrix<Cx>;

// The cascades' work on this thread, kept from one call to the next (a
// composition makes many cascades of one size); work above the bound is
// given back after the call.
struct CascadeWork {
    std::vector<Cx> buf;
    std::vector<int> piv1, piv2;
};
thread_local CascadeWork cascadeWork;
constexpr size_t kKeptCascadeWork = size_t(1) << 19;  // elements, 8 MiB

void Gemm(int m, int n, int k, Cx alpha, const Cx* a, int lda, const Cx* b, int ldb, Cx beta, Cx* c, int ldc)
{
    cblas_zgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, &alpha, a, lda, b, ldb, &beta, c, ldc);
}

// m sized rows x cols for a writer of every element: the storage is kept
// when the shape fits (no zero fill).
Cx* Writable(CMatrix& m, int rows, int cols)
{
    if (!m.alloced() || m.get_rows() != rows || m.get_cols() != cols) m.alloc(rows, cols);
    m.set_type(ZRMAT_GENERAL);
    return m.get_block();
}

// Rows of src into the packed block dst (leading dimension src's columns).
void Pack(Cx* dst, const CMatrix& src)
{
    const int r = src.get_rows(), c = src.get_cols(), ld = src.get_stride();
    const Cx* s = src.get_block();
    for (int i = 0; i < r; ++i)
        std::memcpy(dst + size_t(i) * size_t(c), s + size_t(i) * size_t(ld), sizeof(Cx) * size_t(c));
}

void CopyInto(CMatrix& dst, const CMatrix& src)
{
    const int r = src.get_rows(), c = src.get_cols();
    Cx* d = Writable(dst, r, c);
    const int ldd = dst.get_stride(), lds = src.get_stride();
    const Cx* s = src.get_block();
    for (int i = 0; i < r; ++i)
        std::memcpy(d + size_t(i) * size_t(ldd), s + size_t(i) * size_t(lds), sizeof(Cx) * size_t(c));
}

bool Full(const CMatrix& m, int rows, int cols, bool reflection)
{
    if (!m.alloced() || m.get_rows() != rows || m.get_cols() != cols) return false;
    return !reflection || m.get_type() != ZRMAT_ZERO;
}

// M := I - X Y (n x n, packed), then its LU factors as LAPACK leaves them.
// The row-major block read column-major is M^T: the factors solve
// Z M = C for the rows of a row-major Z.  False when M is singular.
bool Resolvent(Cx* M, int* piv, const CMatrix& X, const CMatrix& Y, int n)
{
    Gemm(n, n, n, -1.0, X.get_block(), X.get_stride(), Y.get_block(), Y.get_stride(), 0.0, M, n);
    for (int i = 0; i < n; ++i) M[size_t(i) * size_t(n) + size_t(i)] += 1.0;
    int info = 0;
    zrml_zgetrf(n, n, M, n, piv, &info);
    zrFPReset();  // the library's complex divisions raise spurious flags
    return info == 0;
}

// Z := C M^-1 for the rows of Z (r x n, packed, holding C on entry).
void SolveRight(Cx* Z, int r, const Cx* M, const int* piv, int n)
{
    int info = 0;
    zrml_zgetrs('N', n, r, M, n, piv, Z, n, &info);
    zrFPReset();
}

thread_local int64_t combinations = 0;

void Combine(wgTRmatrix& R, const wgTRmatrix& A, const wgTRmatrix& B)
{
    ++combinations;
    CascadeTR(R, A, B);
}

// Long compositions keep the user interface live; only the main thread
// may let it run (a kill shows as error 503).
void Breathe()
{
    if (zrProjectBreatheHook && zrIsMainThread()) zrProjectBreatheHook();
}

}  // namespace

int64_t ComposePeriodicTRCombinations() { return combinations; }

void CascadeTR(wgTRmatrix& R, const wgTRmatrix& A, const wgTRmatrix& B)
{
    if (zrerr()) return;
    if (&R == &A || &R == &B) {
        CodeError("CascadeTR", "svutils", __LINE__);
        return;
    }
    const int n = A.nRight(), nL = A.nLeft(), nR = B.nRight();
    if (n == 0 || nL == 0 || nR == 0 || B.nLeft() != n || !Full(A.lr, n, nL, false) || !Full(A.ll, nL, nL, true) ||
        !Full(A.rl, nL, n, false) || !Full(A.rr, n, n, true) || !Full(B.lr, nR, n, false) || !Full(B.ll, n, n, true) ||
        !Full(B.rl, n, nR, false) || !Full(B.rr, nR, nR, true)) {
        CombineTR(R, A, B);  // also reports the mismatches
        return;
    }
    // D1 = (I - B.ll A.rr)^-1, D2 = (I - A.rr B.ll)^-1, P = A.rl D1, Q = B.lr D2:
    //   R.ll = A.ll + P (B.ll A.lr)   R.rl = P B.rl
    //   R.rr = B.rr + Q (A.rr B.rl)   R.lr = Q A.lr
    // Everything that can fail comes before R is written.
    CascadeWork& w = cascadeWork;
    const size_t nn = size_t(n) * size_t(n);
    const size_t need = 2 * nn + 2 * size_t(n) * size_t(nL + nR);
    if (w.buf.size() < need) w.buf.resize(need);
    if (w.piv1.size() < size_t(n)) {
        w.piv1.resize(size_t(n));
        w.piv2.resize(size_t(n));
    }
    Cx* M1 = w.buf.data();
    Cx* M2 = M1 + nn;
    Cx* P = M2 + nn;                     // nL x n
    Cx* Q = P + size_t(nL) * size_t(n);  // nR x n
    Cx* V = Q + size_t(nR) * size_t(n);  // n x nL: B.ll A.lr
    Cx* W = V + size_t(n) * size_t(nL);  // n x nR: A.rr B.rl
    const bool ok = Resolvent(M1, w.piv1.data(), B.ll, A.rr, n) && Resolvent(M2, w.piv2.data(), A.rr, B.ll, n);
    if (!ok) {
        zrerr().set("tried inverting singular matrix!\n");
    } else {
        Pack(P, A.rl);
        SolveRight(P, nL, M1, w.piv1.data(), n);
        Pack(Q, B.lr);
        SolveRight(Q, nR, M2, w.piv2.data(), n);
        Gemm(n, nL, n, 1.0, B.ll.get_block(), B.ll.get_stride(), A.lr.get_block(), A.lr.get_stride(), 0.0, V, nL);
        Gemm(n, nR, n, 1.0, A.rr.get_block(), A.rr.get_stride(), B.rl.get_block(), B.rl.get_stride(), 0.0, W, nR);
        CopyInto(R.ll, A.ll);
        Gemm(nL, nL, n, 1.0, P, n, V, nL, 1.0, R.ll.get_block(), R.ll.get_stride());
        CopyInto(R.rr, B.rr);
        Gemm(nR, nR, n, 1.0, Q, n, W, nR, 1.0, R.rr.get_block(), R.rr.get_stride());
        Cx* rl = Writable(R.rl, nL, nR);
        Gemm(nL, nR, n, 1.0, P, n, B.rl.get_block(), B.rl.get_stride(), 0.0, rl, R.rl.get_stride());
        Cx* lr = Writable(R.lr, nR, nL);
        Gemm(nR, nL, n, 1.0, Q, n, A.lr.get_block(), A.lr.get_stride(), 0.0, lr, R.lr.get_stride());
    }
    if (w.buf.size() > kKeptCascadeWork) {
        w.buf.clear();
        w.buf.shrink_to_fit();
    }
}

const TRmatrixCpt* FindTRmatrixCpt(int n, const std::vector<TRmatrixCpt>& cache)
{
    for (const TRmatrixCpt& c : cache)
        if (c.n == n) return &c;
    return nullptr;
}

namespace {

// The records are large (four matrices of the mode count squared): the
// composition works on the cache's entries in place, never on copies, and
// the cache grows ahead of a composition, so that its entries stay where
// they are while it runs.
void ReserveFor(int n, std::vector<TRmatrixCpt>& cache)
{
    // Entries one composition can add: the unit, the powers of two below n
    // and one per remainder, each at most log2(n) + 1.
    size_t bits = 1;
    for (int64_t h = 1; h < n; h *= 2) ++bits;
    const size_t need = cache.size() + 2 * bits + 1;
    if (cache.capacity() >= need) return;
    cache.reserve(std::max(need, 2 * cache.capacity()));
}

// A new entry of count k computed from a and b in place; false (and no
// entry) when the cascade fails.  The capacity is reserved: a and b stay.
bool Append(std::vector<TRmatrixCpt>& cache, int k, const wgTRmatrix& a, const wgTRmatrix& b)
{
    cache.emplace_back();
    cache.back().n = int32_t(k);
    Combine(cache.back().tr, a, b);
    if (!zrerr()) return true;
    cache.pop_back();
    return false;
}

int IndexOf(int n, const std::vector<TRmatrixCpt>& cache)
{
    for (size_t k = 0; k < cache.size(); ++k)
        if (cache[k].n == n) return int(k);
    return -1;
}

// The entry of count n (composed and appended when missing), or -1 on an
// error.  The capacity for everything it appends is reserved.
int ComposeInCache(const wgTRmatrix& cell, const wgTRmatrix& joint, int n, std::vector<TRmatrixCpt>& cache)
{
    int at = IndexOf(n, cache);
    if (at >= 0) return at;
    // The walk through U, U^2, U^4, ... up to the largest power g below n.
    int cur = IndexOf(1, cache);
    if (cur < 0) {
        if (!Append(cache, 1, cell, joint)) return -1;
        cur = int(cache.size()) - 1;
    }
    int g = 1;
    for (int64_t h = 2; h < n; h *= 2) {
        const int hit = IndexOf(int(h), cache);
        if (hit >= 0) {
            cur = hit;
        } else {
            if (!Append(cache, int(h), cache[size_t(cur)].tr, cache[size_t(cur)].tr)) return -1;
            cur = int(cache.size()) - 1;
            Breathe();
            if (zrerr()) return -1;
        }
        g = int(h);
    }
    if (n == g) return cur;
    if (n < g) {
        CodeError("ComposePeriodicTR 2", "svutils", __LINE__);
        return -1;
    }
    // The remainder n - g is below g, so the recursion ends after at most
    // log2(n) steps and finds its powers in the cache.
    const int rest = ComposeInCache(cell, joint, n - g, cache);
    if (rest < 0) return -1;
    if (!Append(cache, n, cache[size_t(cur)].tr, cache[size_t(rest)].tr)) return -1;
    return int(cache.size()) - 1;
}

}  // namespace

const wgTRmatrix* ComposePeriodicTRCached(const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                                          std::vector<TRmatrixCpt>& cache)
{
    if (zrerr()) return nullptr;
    if (const TRmatrixCpt* hit = FindTRmatrixCpt(n, cache)) return &hit->tr;
    ReserveFor(n, cache);
    const int at = ComposeInCache(cell, joint, n, cache);
    return at < 0 ? nullptr : &cache[size_t(at)].tr;
}

void ComposePeriodicTR(wgTRmatrix& result, const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                       std::vector<TRmatrixCpt>& cache)
{
    if (const wgTRmatrix* r = ComposePeriodicTRCached(cell, joint, n, cache)) result = *r;
}

const wgTRmatrix* ComposePeriodicTRInto(const wgTRmatrix& cell, const wgTRmatrix& joint, int n, wgTRmatrix& unit,
                                        wgTRmatrix& workA, wgTRmatrix& workB)
{
    if (zrerr()) return nullptr;
    if (n < 1) {
        CodeError("ComposePeriodicTRInto", "svutils", __LINE__);
        return nullptr;
    }
    Combine(unit, cell, joint);
    if (zrerr()) return nullptr;
    int top = 0;
    while (top < 30 && (int64_t(1) << (top + 1)) <= n) ++top;
    const wgTRmatrix* acc = &unit;
    wgTRmatrix* work[2] = {&workA, &workB};
    int w = 0;
    for (int bit = top - 1; bit >= 0; --bit) {
        Combine(*work[w], *acc, *acc);
        if (zrerr()) return nullptr;
        acc = work[w];
        w ^= 1;
        if (n & (1 << bit)) {
            Combine(*work[w], *acc, unit);
            if (zrerr()) return nullptr;
            acc = work[w];
            w ^= 1;
        }
        Breathe();
        if (zrerr()) return nullptr;
    }
    return acc;
}

namespace {

// The cached entry of the digit power m = 4^k, 2 4^k or 3 4^k, composed
// (with the entries it needs) when missing; -1 on an error.  The capacity
// for everything it appends is reserved.
int DigitPower(const wgTRmatrix& cell, const wgTRmatrix& joint, int m, std::vector<TRmatrixCpt>& cache)
{
    const int at = IndexOf(m, cache);
    if (at >= 0) return at;
    if (m == 1) return Append(cache, 1, cell, joint) ? int(cache.size()) - 1 : -1;
    int a, b;
    if ((m & (m - 1)) == 0) {  // 2 h = h + h
        a = b = DigitPower(cell, joint, m / 2, cache);
    } else {  // 3 q = 2 q + q
        const int q = m / 3;
        a = DigitPower(cell, joint, 2 * q, cache);
        b = a < 0 ? -1 : DigitPower(cell, joint, q, cache);
    }
    if (a < 0 || b < 0) return -1;
    if (!Append(cache, m, cache[size_t(a)].tr, cache[size_t(b)].tr)) return -1;
    Breathe();
    return zrerr() ? -1 : int(cache.size()) - 1;
}

}  // namespace

const wgTRmatrix* ComposePeriodicTRFromDigits(const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                                              std::vector<TRmatrixCpt>& cache, wgTRmatrix& workA, wgTRmatrix& workB)
{
    if (zrerr()) return nullptr;
    if (n < 1) {
        CodeError("ComposePeriodicTRFromDigits", "svutils", __LINE__);
        return nullptr;
    }
    // The digit powers, highest first; all are cached before any record is
    // taken (the cache may grow).  At most 3 entries per digit are added.
    int digits[16];
    int count = 0;
    for (int64_t q = 1, rest = n; rest > 0; q *= 4, rest /= 4)
        if (rest % 4) digits[count++] = int((rest % 4) * q);
    const size_t need = cache.size() + 3 * 16 + 1;
    if (cache.capacity() < need) cache.reserve(std::max(need, 2 * cache.capacity()));
    for (int k = count; k-- > 0;)
        if (DigitPower(cell, joint, digits[k], cache) < 0) return nullptr;
    const wgTRmatrix* acc = &FindTRmatrixCpt(digits[count - 1], cache)->tr;
    wgTRmatrix* work[2] = {&workA, &workB};
    for (int k = count - 1, w = 0; k-- > 0; w ^= 1) {
        Combine(*work[w], *acc, FindTRmatrixCpt(digits[k], cache)->tr);
        if (zrerr()) return nullptr;
        acc = work[w];
    }
    return acc;
}

const wgTRmatrix* ComposePeriodicTRFromPowers(const wgTRmatrix& cell, const wgTRmatrix& joint, int n,
                                              std::vector<TRmatrixCpt>& cache, wgTRmatrix& workA, wgTRmatrix& workB)
{
    if (zrerr()) return nullptr;
    if (n < 1) {
        CodeError("ComposePeriodicTRFromPowers", "svutils", __LINE__);
        return nullptr;
    }
    if (const TRmatrixCpt* hit = FindTRmatrixCpt(n, cache)) return &hit->tr;
    // n = g1 + r1, r1 = g2 + r2, ... with g the largest power of two below
    // each remainder, down to the first remainder the cache holds (a
    // power at the latest; the section's own composition leaves others).
    // The powers are cached first (the cache may grow), and only then are
    // records taken.
    std::vector<int> powers;
    int rest = n;
    while (rest > 0 && !FindTRmatrixCpt(rest, cache)) {
        int g = 1;
        while (int64_t(g) * 2 < rest) g *= 2;
        if (g == rest) break;  // the unit, not cached yet
        powers.push_back(g);
        rest -= g;
    }
    for (int p : powers)
        if (!ComposePeriodicTRCached(cell, joint, p, cache)) return nullptr;
    const wgTRmatrix* acc = ComposePeriodicTRCached(cell, joint, rest, cache);
    if (!acc) return nullptr;
    // The association of ComposePeriodicTR: U^g1 (U^g2 (... U^rest)), the
    // innermost first.
    wgTRmatrix* work[2] = {&workA, &workB};
    for (size_t k = powers.size(), w = 0; k-- > 0; w ^= 1) {
        Combine(*work[w], FindTRmatrixCpt(powers[k], cache)->tr, *acc);
        if (zrerr()) return nullptr;
        acc = work[w];
    }
    return acc;
}
