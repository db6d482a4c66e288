#include "tessolan/fdm/fdmeigs.h"

#include <SuiteSparse_config.h>
#include <malloc.h>
#include <sys/mman.h>
#include <umfpack.h>

#include <algorithm>
#include <arpack/arpack.hpp>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <functional>
#include <numeric>
#include <type_traits>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <cblas.h>
#include <lapacke.h>

#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmorder.h"
#include "zrcore/base/zrerror.h"

using cplx = std::complex<double>;

namespace {

std::mutex gArnoldiLock;

// The factorisation's and the iteration's large work areas are filled page
// by page, and each first touch of a 4 KB page is a fault: a quarter of a
// million of them in a search at 4e5 unknowns.  Areas of a
// few megabytes and more are therefore offered to the system for huge
// pages (a hint where it gives them on request; nothing changes where it
// does not), which cuts the faults by the ratio of the page sizes.
void AdviseHugePages(void* p, size_t bytes)
{
    constexpr size_t kPage = 4096, kLarge = size_t(4) << 20;
    if (!p || bytes < kLarge) return;
    const uintptr_t b = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~uintptr_t(kPage - 1);
    const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~uintptr_t(kPage - 1);
    if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
}

// The allocation functions of the LU library: the C library's, with the
// advice above.  Blocks stay the C library's, freed by its free.
void* LuMalloc(size_t n)
{
    void* p = std::malloc(n);
    AdviseHugePages(p, n);
    return p;
}
void* LuCalloc(size_t n, size_t size)
{
    void* p = std::calloc(n, size);
    if (p) AdviseHugePages(p, n * size);  // calloc checked the product
    return p;
}
void* LuRealloc(void* q, size_t n)
{
    void* p = std::realloc(q, n);
    AdviseHugePages(p, n);
    return p;
}
// Installed once, before the first factorisation; the LU library is used
// nowhere else in the process.
void UseHugePagesForFactors()
{
    static std::once_flag once;
    std::call_once(once, [] {
#if SUITESPARSE_MAIN_VERSION >= 7
        SuiteSparse_config_malloc_func_set(LuMalloc);
        SuiteSparse_config_calloc_func_set(LuCalloc);
        SuiteSparse_config_realloc_func_set(LuRealloc);
#else
        SuiteSparse_config.malloc_func = LuMalloc;
        SuiteSparse_config.calloc_func = LuCalloc;
        SuiteSparse_config.realloc_func = LuRealloc;
#endif
    });
}

// The allocator of the Arnoldi basis and the iteration's work vectors.
template <class T>
struct HugeAllocator {
    using value_type = T;
    HugeAllocator() = default;
    template <class U>
    HugeAllocator(const HugeAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* p = std::malloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        AdviseHugePages(p, n * sizeof(T));
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const HugeAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const HugeAllocator<U>&) const
    {
        return false;
    }
};
template <class T>
using WorkVector = std::vector<T, HugeAllocator<T>>;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool FiniteC(const cplx& c) { return std::isfinite(c.real()) && std::isfinite(c.imag()); }
bool FiniteT(double v) { return std::isfinite(v); }
bool FiniteT(const cplx& v) { return FiniteC(v); }

// Orders the factorisation by nested dissection from this many unknowns on:
// on the grids of these operators it cuts the fill of the LU factors by a
// fifth and the factorisation's operations by a third at 4e5 unknowns (the
// back-solves get faster by as much), while below 2e5 the time of the
// library's ordering outweighs what it saves.  The minimum-degree ordering
// stands below that, and wherever nested dissection is not available.
std::atomic<int64_t> gDissectionFloor{0};
bool NestedDissection(int64_t n)
{
    const int64_t floor = gDissectionFloor.load();
    return n >= (floor > 0 ? floor : 200000);
}

// The column order from the grid places when the operator gives them: the
// library's nested dissection spends 3.5 s on the graph of 4.4e5 unknowns,
// the dissection along the places 0.3 s for the same fill (or a few per
// cent less) and a quarter fewer operations.  Empty when not available.
std::vector<int64_t> PlaceOrder(int64_t n, const std::vector<int64_t>& ap, const std::vector<int64_t>& ai,
                                const std::vector<int32_t>* px, const std::vector<int32_t>* py)
{
    std::vector<int64_t> q;
    if (!px || !py || px->size() != size_t(n) || py->size() != size_t(n)) return q;
    if (!fdmPlaceOrder(n, ap.data(), ai.data(), px->data(), py->data(), q)) q.clear();
    return q;
}

// The LU factors of the shifted matrix.  The matrix comes in compressed
// rows and is turned into compressed columns first: factors of the matrix
// itself give back-solves a tenth faster than solving with the factors of
// its transpose (which the rows, read as columns, would be), for a copy of
// the entries that lives as long as the factors.  Freed on every path.
template <class T>
struct Factor;

template <>
struct Factor<double> {
    void* sym = nullptr;
    void* num = nullptr;
    bool sharedSym = false;  // sym belongs to a SymbolicKeep
    int ordering = 0;        // of the analysis made here (fdmOrder...)
    double control[UMFPACK_CONTROL];
    double info[UMFPACK_INFO];
    std::vector<int64_t> ap, ai;
    std::vector<double> ax;
    Factor()
    {
        umfpack_dl_defaults(control);
        control[UMFPACK_IRSTEP] = 0;
    }
    ~Factor() { Free(); }
    void Free()
    {
        if (num) umfpack_dl_free_numeric(&num);
        if (sym && !sharedSym) umfpack_dl_free_symbolic(&sym);
        num = sym = nullptr;
    }
    void FreeNumeric()
    {
        if (num) umfpack_dl_free_numeric(&num);
        num = nullptr;
    }
    static void FreeSymbolic(void*& s)
    {
        if (s) umfpack_dl_free_symbolic(&s);
        s = nullptr;
    }
    // The columns of the n x n matrix given by compressed rows.
    long Columns(int64_t n, const int64_t* rowStart, const int64_t* colIndex, const double* values)
    {
        const int64_t nz = rowStart[n];
        ap.resize(size_t(n) + 1);
        ai.resize(size_t(nz));
        ax.resize(size_t(nz));
        return umfpack_dl_transpose(n, n, rowStart, colIndex, values, nullptr, nullptr, ap.data(), ai.data(),
                                    ax.data());
    }
    long Symbolic(int64_t n, const std::vector<int32_t>* px = nullptr, const std::vector<int32_t>* py = nullptr)
    {
        if (NestedDissection(n)) {
            const std::vector<int64_t> q = PlaceOrder(n, ap, ai, px, py);
            if (!q.empty()) {
                // The order is made for the pattern of A + A': pivots are
                // sought on the diagonal, as for the library's own dissection.
                double c[UMFPACK_CONTROL];
                std::copy(control, control + UMFPACK_CONTROL, c);
                c[UMFPACK_STRATEGY] = UMFPACK_STRATEGY_SYMMETRIC;
                const long st = umfpack_dl_qsymbolic(n, n, ap.data(), ai.data(), ax.data(), q.data(), &sym, c, info);
                ordering = fdmOrderPlaceDissection;
                if (st >= 0) return st;
                sym = nullptr;
            }
        }
        control[UMFPACK_ORDERING] = NestedDissection(n) ? UMFPACK_ORDERING_METIS : UMFPACK_ORDERING_AMD;
        ordering = NestedDissection(n) ? fdmOrderLibraryDissection : fdmOrderMinimumDegree;
        long st = umfpack_dl_symbolic(n, n, ap.data(), ai.data(), ax.data(), &sym, control, info);
        if (st < 0 && control[UMFPACK_ORDERING] != UMFPACK_ORDERING_AMD) {
            control[UMFPACK_ORDERING] = UMFPACK_ORDERING_AMD;
            ordering = fdmOrderMinimumDegree;
            st = umfpack_dl_symbolic(n, n, ap.data(), ai.data(), ax.data(), &sym, control, info);
        }
        return st;
    }
    long Numeric() { return umfpack_dl_numeric(ap.data(), ai.data(), ax.data(), sym, &num, control, info); }
    long Solve(double* x, const double* b)
    {
        return umfpack_dl_solve(UMFPACK_A, ap.data(), ai.data(), ax.data(), x, b, num, control, info);
    }
};

template <>
struct Factor<cplx> {
    void* sym = nullptr;
    void* num = nullptr;
    bool sharedSym = false;  // sym belongs to a SymbolicKeep
    int ordering = 0;        // of the analysis made here (fdmOrder...)
    double control[UMFPACK_CONTROL];
    double info[UMFPACK_INFO];
    std::vector<int64_t> ap, ai;
    std::vector<cplx> ax;
    Factor()
    {
        umfpack_zl_defaults(control);
        control[UMFPACK_IRSTEP] = 0;
    }
    ~Factor() { Free(); }
    void Free()
    {
        if (num) umfpack_zl_free_numeric(&num);
        if (sym && !sharedSym) umfpack_zl_free_symbolic(&sym);
        num = sym = nullptr;
    }
    void FreeNumeric()
    {
        if (num) umfpack_zl_free_numeric(&num);
        num = nullptr;
    }
    static void FreeSymbolic(void*& s)
    {
        if (s) umfpack_zl_free_symbolic(&s);
        s = nullptr;
    }
    const double* X() const { return reinterpret_cast<const double*>(ax.data()); }
    // The columns of the n x n matrix given by compressed rows: the array
    // transpose of the rows read as columns, not the conjugate one.
    long Columns(int64_t n, const int64_t* rowStart, const int64_t* colIndex, const cplx* values)
    {
        const int64_t nz = rowStart[n];
        ap.resize(size_t(n) + 1);
        ai.resize(size_t(nz));
        ax.resize(size_t(nz));
        return umfpack_zl_transpose(n, n, rowStart, colIndex, reinterpret_cast<const double*>(values), nullptr,
                                    nullptr, nullptr, ap.data(), ai.data(), reinterpret_cast<double*>(ax.data()),
                                    nullptr, 0);
    }
    long Symbolic(int64_t n, const std::vector<int32_t>* px = nullptr, const std::vector<int32_t>* py = nullptr)
    {
        if (NestedDissection(n)) {
            const std::vector<int64_t> q = PlaceOrder(n, ap, ai, px, py);
            if (!q.empty()) {
                double c[UMFPACK_CONTROL];
                std::copy(control, control + UMFPACK_CONTROL, c);
                c[UMFPACK_STRATEGY] = UMFPACK_STRATEGY_SYMMETRIC;
                const long st =
                    umfpack_zl_qsymbolic(n, n, ap.data(), ai.data(), X(), nullptr, q.data(), &sym, c, info);
                ordering = fdmOrderPlaceDissection;
                if (st >= 0) return st;
                sym = nullptr;
            }
        }
        control[UMFPACK_ORDERING] = NestedDissection(n) ? UMFPACK_ORDERING_METIS : UMFPACK_ORDERING_AMD;
        ordering = NestedDissection(n) ? fdmOrderLibraryDissection : fdmOrderMinimumDegree;
        long st = umfpack_zl_symbolic(n, n, ap.data(), ai.data(), X(), nullptr, &sym, control, info);
        if (st < 0 && control[UMFPACK_ORDERING] != UMFPACK_ORDERING_AMD) {
            control[UMFPACK_ORDERING] = UMFPACK_ORDERING_AMD;
            ordering = fdmOrderMinimumDegree;
            st = umfpack_zl_symbolic(n, n, ap.data(), ai.data(), X(), nullptr, &sym, control, info);
        }
        return st;
    }
    long Numeric() { return umfpack_zl_numeric(ap.data(), ai.data(), X(), nullptr, sym, &num, control, info); }
    long Solve(cplx* x, const cplx* b)
    {
        // Packed complex values.
        return umfpack_zl_solve(UMFPACK_A, ap.data(), ai.data(), X(), nullptr, reinterpret_cast<double*>(x), nullptr,
                                reinterpret_cast<const double*>(b), nullptr, num, control, info);
    }
};

// The symbolic analysis of one pattern, kept across the factorisations of
// one call: the trial shift's, the one at sigma when the trial's answer
// does not stand, and a nudged shift's all factor the same pattern, and
// the ordering and analysis cost as much as the numeric factorisation.
// Shared with the process's last analysis (below) and with other calls
// that factor the same pattern at the same time; freed by the last holder.
template <class T>
struct SymbolicKeep {
    std::shared_ptr<void> sym;
};

// The process keeps the analysis of the last pattern it factored, one per
// value type.  The pattern of these operators depends on the grid, the
// walls and where the permittivity varies, not on the wavelength or the
// shift, so the searches of a sweep over wavelength, the re-solves of the
// mode data, a repeated search of an unchanged guide and the closed-wall
// pass before a search with absorbing walls all factor one pattern: the
// ordering (a quarter of a search at 4e5 unknowns) is then made once.  The
// key is the whole pattern, compared entry by entry; an analysis is valid
// for any values on its pattern (the numeric factorisation pivots within
// it), as the shared analysis of one call already relies on.
template <class T>
struct LastAnalysis {
    std::mutex lock;
    std::vector<int64_t> ap;
    std::vector<int32_t> ai;  // row indices are below 2^31 (see the size check)
    std::shared_ptr<void> sym;
    static LastAnalysis& Get()
    {
        static LastAnalysis last;
        return last;
    }
    bool Same(const std::vector<int64_t>& p, const std::vector<int64_t>& i) const
    {
        return p == ap && i.size() == ai.size() && std::equal(i.begin(), i.end(), ai.begin());
    }
    // The kept analysis when it is p and i's; otherwise it is let go at
    // once, so that it does not add to the memory of the new analysis.
    std::shared_ptr<void> Find(const std::vector<int64_t>& p, const std::vector<int64_t>& i)
    {
        std::shared_ptr<void> old;
        std::vector<int64_t> oldP;
        std::vector<int32_t> oldI;
        std::lock_guard<std::mutex> g(lock);
        if (sym && Same(p, i)) return sym;
        old.swap(sym);
        oldP.swap(ap);
        oldI.swap(ai);
        return nullptr;
    }
    // Makes s the last analysis; a copy of the pattern that cannot be
    // allocated leaves nothing kept (the solve itself is not affected).
    void Keep(const std::vector<int64_t>& p, const std::vector<int64_t>& i, const std::shared_ptr<void>& s)
    {
        std::vector<int64_t> np;
        std::vector<int32_t> ni;
        try {
            np = p;
            ni.assign(i.begin(), i.end());
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> g(lock);
            sym.reset();
            ap.clear();
            ai.clear();
            return;
        }
        std::shared_ptr<void> old;
        {
            std::lock_guard<std::mutex> g(lock);
            ap.swap(np);
            ai.swap(ni);
            old.swap(sym);
            sym = s;
        }
        // The previous analysis (and the old pattern) go outside the lock.
    }
};

template <class T>
std::shared_ptr<void> HoldSymbolic(void* s)
{
    return std::shared_ptr<void>(s, [](void* p) { Factor<T>::FreeSymbolic(p); });
}

template <class T>
T Shift(const cplx& s);
template <>
double Shift<double>(const cplx& s)
{
    return s.real();
}
template <>
cplx Shift<cplx>(const cplx& s)
{
    return s;
}


// B's diagonal when every entry off it is below 1e-40 of the diagonal of
// its row: such an entry changes no product in double precision unless the
// vector spans forty decades.
template <class T>
bool DiagonalOnly(const SparseMatrix<T>& B, std::vector<T>& diag)
{
    diag.assign(size_t(B.nrows), T(0));
    for (int64_t r = 0; r < B.nrows; ++r) {
        double offMax = 0;
        for (int64_t k = B.rowStart[size_t(r)]; k < B.rowStart[size_t(r + 1)]; ++k) {
            if (B.colIndex[size_t(k)] == r)
                diag[size_t(r)] += B.values[size_t(k)];
            else
                offMax = std::max(offMax, std::abs(B.values[size_t(k)]));
        }
        if (offMax > 1e-40 * std::abs(diag[size_t(r)])) return false;
    }
    return true;
}

int Period(int64_t n)
{
    if (n <= 5000) return 20;
    if (n <= 10000) return 14;
    if (n <= 15000) return 10;
    if (n <= 20000) return 6;
    return 2;
}

// Runs the iteration for the real build.  Ritz values of OP in mu, vectors
// in z (n rows; value j's vector is column cols[j]: a complex pair shares
// its real part).  The Ritz vectors are formed in the Arnoldi basis itself,
// which z then is: no second array of that size.
bool IterateReal(int n, int nevA, int ncv, double tol, bool polish, const std::vector<double>& start,
                 const std::function<bool(double*, double*)>& op, std::vector<cplx>& mu, WorkVector<double>& z,
                 std::vector<int>& cols, int& nconv, int& code, int& detail)
{
    std::lock_guard<std::mutex> lock(gArnoldiLock);
    const int ldv = n;
    std::vector<double> resid(size_t(n), 0.0);
    WorkVector<double> v(size_t(n) * size_t(ncv), 0.0), workd(3 * size_t(n), 0.0);
    const int lworkl = 3 * ncv * ncv + 6 * ncv;
    std::vector<double> workl(size_t(lworkl), 0.0);
    int iparam[11] = {0}, ipntr[14] = {0};
    iparam[0] = 1;
    iparam[2] = 300;
    iparam[6] = 1;
    int ido = 0, info = polish ? 1 : 0;
    if (polish) std::copy(start.begin(), start.begin() + n, resid.begin());
    const int period = Period(n);
    for (int k = 1;; ++k) {
        if (k % period == 0 && CheckAbort() != 0) return false;
        arpack::naupd(ido, arpack::bmat::identity, n, arpack::which::largest_magnitude, nevA, tol, resid.data(), ncv,
                      v.data(), ldv, iparam, ipntr, workd.data(), workl.data(), lworkl, info);
        if (ido != 1 && ido != -1) break;
        if (!op(workd.data() + ipntr[0] - 1, workd.data() + ipntr[1] - 1)) return false;
    }
    if (info < 0) {
        code = 4, detail = info;
        return false;
    }
    if (CheckAbort() != 0) return false;
    std::vector<int> select(size_t(ncv), 1);
    std::vector<double> dr(size_t(nevA) + 1, 0.0), di(size_t(nevA) + 1, 0.0), workev(3 * size_t(ncv), 0.0);
    int einfo = 0;
    // The extraction may write the Ritz vectors over the first nev + 1
    // columns of the basis (ncv >= nev + 2 of them).
    arpack::neupd(1, arpack::howmny::ritz_vectors, select.data(), dr.data(), di.data(), v.data(), ldv, 0.0, 0.0,
                  workev.data(), arpack::bmat::identity, n, arpack::which::largest_magnitude, nevA, tol, resid.data(),
                  ncv, v.data(), ldv, iparam, ipntr, workd.data(), workl.data(), lworkl, einfo);
    if (einfo != 0) {
        code = 5, detail = einfo;
        return false;
    }
    nconv = iparam[4];
    mu.assign(size_t(std::max(nconv, 0)), cplx(0));
    for (int j = 0; j < nconv && j <= nevA; ++j) mu[size_t(j)] = cplx(dr[size_t(j)], di[size_t(j)]);
    // The second of a complex pair uses its partner's columns.
    cols.assign(size_t(std::max(nconv, 0)), 0);
    for (int j = 0; j < nconv && j <= nevA; ++j) {
        int col = j;
        if (di[size_t(j)] != 0 && j > 0 && di[size_t(j - 1)] == -di[size_t(j)] && dr[size_t(j - 1)] == dr[size_t(j)])
            col = j - 1;
        cols[size_t(j)] = col;
    }
    z.swap(v);
    return true;
}

bool IterateComplex(int n, int nevA, int ncv, double tol, bool polish, const std::vector<cplx>& start,
                    const std::function<bool(cplx*, cplx*)>& op, std::vector<cplx>& mu, WorkVector<cplx>& z,
                    std::vector<int>& cols, int& nconv, int& code, int& detail)
{
    std::lock_guard<std::mutex> lock(gArnoldiLock);
    const int ldv = n;
    std::vector<cplx> resid(size_t(n), 0.0);
    WorkVector<cplx> v(size_t(n) * size_t(ncv), 0.0), workd(3 * size_t(n), 0.0);
    const int lworkl = 3 * ncv * ncv + 5 * ncv;
    std::vector<cplx> workl(size_t(lworkl), 0.0);
    std::vector<double> rwork(size_t(ncv), 0.0);
    int iparam[11] = {0}, ipntr[14] = {0};
    iparam[0] = 1;
    iparam[2] = 300;
    iparam[6] = 1;
    int ido = 0, info = polish ? 1 : 0;
    if (polish) std::copy(start.begin(), start.begin() + n, resid.begin());
    const int period = Period(n);
    for (int k = 1;; ++k) {
        if (k % period == 0 && CheckAbort() != 0) return false;
        arpack::naupd(ido, arpack::bmat::identity, n, arpack::which::largest_magnitude, nevA, tol, resid.data(), ncv,
                      v.data(), ldv, iparam, ipntr, workd.data(), workl.data(), lworkl, rwork.data(), info);
        if (ido != 1 && ido != -1) break;
        if (!op(workd.data() + ipntr[0] - 1, workd.data() + ipntr[1] - 1)) return false;
        if (CheckAbort() != 0) return false;
    }
    if (info < 0) {
        code = 4, detail = info;
        return false;
    }
    if (CheckAbort() != 0) return false;
    std::vector<int> select(size_t(ncv), 1);
    std::vector<cplx> d(size_t(nevA) + 1, 0.0), workev(2 * size_t(ncv), 0.0);
    int einfo = 0;
    // The Ritz vectors over the first columns of the basis, as in the real build.
    arpack::neupd(1, arpack::howmny::ritz_vectors, select.data(), d.data(), v.data(), ldv, cplx(0), workev.data(),
                  arpack::bmat::identity, n, arpack::which::largest_magnitude, nevA, tol, resid.data(), ncv, v.data(),
                  ldv, iparam, ipntr, workd.data(), workl.data(), lworkl, rwork.data(), einfo);
    if (einfo != 0) {
        code = 5, detail = einfo;
        return false;
    }
    nconv = std::min(iparam[4], nevA);
    mu.assign(size_t(std::max(nconv, 0)), cplx(0));
    for (int j = 0; j < nconv; ++j) mu[size_t(j)] = d[size_t(j)];
    cols.resize(size_t(std::max(nconv, 0)));
    std::iota(cols.begin(), cols.end(), 0);
    z.swap(v);
    return true;
}

template <class T>
struct Iterate;
template <>
struct Iterate<double> {
    template <class... A>
    static bool Run(A&&... a)
    {
        return IterateReal(std::forward<A>(a)...);
    }
};
template <>
struct Iterate<cplx> {
    template <class... A>
    static bool Run(A&&... a)
    {
        return IterateComplex(std::forward<A>(a)...);
    }
};

// The LU factors P R A Q = L U of the real build read back from the LU
// library as two triangles, for sweeps that apply the inverse to several
// vectors at once.  The library's solve takes one vector at a time and
// reads all of L and U for it; the solves of a search are bound by that
// reading (27 million entries at 4.4e5 unknowns), so a sweep that carries
// four vectors through each entry it reads costs little more than one.
// L is kept by rows, U by columns, each with 32-bit indices; the entries
// on their diagonals are kept too (the last of each row or column) but not
// used: L's are ones, U's reciprocals are kept apart.
struct Triangles {
    int64_t n = 0;
    std::vector<int64_t> lp, up, p, q;
    int32_t* lj = nullptr;
    int32_t* ui = nullptr;
    double* lx = nullptr;
    double* ux = nullptr;
    std::vector<double> invDiag, rowScale;  // the row scaling as factors
    Triangles() = default;
    Triangles(const Triangles&) = delete;
    Triangles& operator=(const Triangles&) = delete;
    ~Triangles()
    {
        std::free(lj);
        std::free(ui);
        std::free(lx);
        std::free(ux);
    }
    size_t Bytes() const
    {
        return size_t(lp.empty() ? 0 : lp.back() + up.back()) * 12 + size_t(n) * 56;
    }

    // Narrows the library's 64-bit indices to 32 bits in their own block,
    // front to back (entry k's new place ends before entry k + 1's old one
    // begins), and gives the upper half back.
    static int32_t* Narrow(int64_t* wide, int64_t count)
    {
        auto* bytes = reinterpret_cast<unsigned char*>(wide);
        for (int64_t k = 0; k < count; ++k) {
            int64_t v = 0;
            std::memcpy(&v, bytes + 8 * k, sizeof v);
            const int32_t s = int32_t(v);
            std::memcpy(bytes + 4 * k, &s, sizeof s);
        }
        void* shrunk = std::realloc(wide, size_t(std::max<int64_t>(count, 1)) * sizeof(int32_t));
        return static_cast<int32_t*>(shrunk ? shrunk : wide);
    }

    // From the numeric object of an n x n factorisation; false (nothing
    // kept) when a block cannot be allocated or the factors are not laid
    // out as expected.  L and U are fetched one after the other, so that
    // only one of them is held twice at a time.
    bool Read(void* numeric, int64_t order)
    {
        int64_t lnz = 0, unz = 0, nr = 0, nc = 0, nzud = 0;
        if (umfpack_dl_get_lunz(&lnz, &unz, &nr, &nc, &nzud, numeric) != UMFPACK_OK || nr != order || nc != order ||
            lnz < order || unz < order || lnz > std::numeric_limits<int32_t>::max() ||
            unz > std::numeric_limits<int32_t>::max())
            return false;
        n = order;
        try {
            lp.resize(size_t(n) + 1);
            up.resize(size_t(n) + 1);
            p.resize(size_t(n));
            q.resize(size_t(n));
            invDiag.resize(size_t(n));
            rowScale.resize(size_t(n));
        } catch (const std::bad_alloc&) {
            return false;
        }
        int64_t recip = 0;
        auto* wide = static_cast<int64_t*>(std::malloc(size_t(lnz) * sizeof(int64_t)));
        lx = static_cast<double*>(std::malloc(size_t(lnz) * sizeof(double)));
        AdviseHugePages(lx, size_t(lnz) * sizeof(double));
        if (!wide || !lx ||
            umfpack_dl_get_numeric(lp.data(), wide, lx, nullptr, nullptr, nullptr, p.data(), q.data(), nullptr,
                                   &recip, rowScale.data(), numeric) != UMFPACK_OK) {
            std::free(wide);
            return false;
        }
        for (int64_t i = 0; i < n; ++i)
            if (lp[size_t(i + 1)] <= lp[size_t(i)] || wide[lp[size_t(i + 1)] - 1] != i) {
                std::free(wide);
                return false;
            }
        lj = Narrow(wide, lnz);
        wide = static_cast<int64_t*>(std::malloc(size_t(unz) * sizeof(int64_t)));
        ux = static_cast<double*>(std::malloc(size_t(unz) * sizeof(double)));
        AdviseHugePages(ux, size_t(unz) * sizeof(double));
        if (!wide || !ux ||
            umfpack_dl_get_numeric(nullptr, nullptr, nullptr, up.data(), wide, ux, nullptr, nullptr, invDiag.data(),
                                   nullptr, nullptr, numeric) != UMFPACK_OK) {
            std::free(wide);
            return false;
        }
        for (int64_t j = 0; j < n; ++j)
            if (up[size_t(j + 1)] <= up[size_t(j)] || wide[up[size_t(j + 1)] - 1] != j) {
                std::free(wide);
                return false;
            }
        ui = Narrow(wide, unz);
        for (int64_t i = 0; i < n; ++i) {
            const double d = invDiag[size_t(i)];
            if (!(d != 0) || !std::isfinite(d)) return false;
            invDiag[size_t(i)] = 1.0 / d;
            const double r = rowScale[size_t(i)];
            if (!recip) {
                if (!(r != 0)) return false;
                rowScale[size_t(i)] = 1.0 / r;
            }
        }
        return true;
    }

    // y = A^-1 (d .* x) for NB vectors (columns of x and y, leading
    // dimension ld; d is B's diagonal, or null when the vectors are B x
    // already).  w holds NB n values, the vectors side by side, so that one
    // entry of a factor meets all of them.
    template <int NB>
    void Solve(const double* x, int64_t ldx, double* y, int64_t ldy, const double* d, double* w) const
    {
        for (int64_t k = 0; k < n; ++k) {
            const int64_t i = p[size_t(k)];
            const double s = rowScale[size_t(i)] * (d ? d[i] : 1.0);
            for (int r = 0; r < NB; ++r) w[k * NB + r] = s * x[r * ldx + i];
        }
        for (int64_t i = 0; i < n; ++i) {
            double s[NB];
            for (int r = 0; r < NB; ++r) s[r] = w[i * NB + r];
            const int64_t e = lp[size_t(i + 1)] - 1;
            for (int64_t k = lp[size_t(i)]; k < e; ++k) {
                const double l = lx[k];
                const double* v = w + int64_t(lj[k]) * NB;
                for (int r = 0; r < NB; ++r) s[r] -= l * v[r];
            }
            for (int r = 0; r < NB; ++r) w[i * NB + r] = s[r];
        }
        for (int64_t j = n - 1; j >= 0; --j) {
            double s[NB];
            const double dj = invDiag[size_t(j)];
            for (int r = 0; r < NB; ++r) s[r] = w[j * NB + r] * dj;
            for (int r = 0; r < NB; ++r) w[j * NB + r] = s[r];
            const int64_t e = up[size_t(j + 1)] - 1;
            for (int64_t k = up[size_t(j)]; k < e; ++k) {
                const double u = ux[k];
                double* v = w + int64_t(ui[k]) * NB;
                for (int r = 0; r < NB; ++r) v[r] -= u * s[r];
            }
        }
        for (int64_t k = 0; k < n; ++k) {
            const int64_t i = q[size_t(k)];
            for (int r = 0; r < NB; ++r) y[r * ldy + i] = w[k * NB + r];
        }
    }
};

// The number of unknowns from which a real search applies the inverse to
// blocks of vectors (below it the library's solves and the single-vector
// iteration stand).  0 restores the default.
std::atomic<int64_t> gBlockFloor{0};
int64_t BlockFloor()
{
    const int64_t f = gBlockFloor.load();
    return f > 0 ? f : 20000;
}

constexpr int kBlock = 4;  // vectors per block: the sweep's best rate per vector

// A deterministic start: the same block, hence the same iteration, on
// every run.
void StartBlock(double* v, int64_t n, int64_t ld, int cols, uint64_t seed)
{
    uint64_t s = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    for (int c = 0; c < cols; ++c)
        for (int64_t i = 0; i < n; ++i) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            v[c * ld + i] = double(int64_t(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
        }
}

// Makes the p columns of w (leading dimension n) orthonormal and
// orthogonal to the k columns of v: two passes of block Gram-Schmidt
// against v (c += v' w), then column by column within the block (r).  A
// column that vanishes (the space is exhausted, or the start met an
// invariant subspace) is replaced by a fresh one orthogonal to all the
// others, with a zero on r's diagonal.  c is (k x p, leading dimension
// ldc), r is p x p (leading dimension p); both are added to.
void Orthonormalise(int n, const double* v, int k, double* w, int p, double* c, int ldc, double* r, uint64_t& seed)
{
    // The products with v run over slabs of rows that stay in the cache
    // between the two products of a pass: v is read from memory two or
    // three times per block, not four (with the copies of a whole-matrix
    // product on top).
    constexpr int kSlab = 2048;
    std::vector<double> t1(size_t(std::max(k, 1)) * size_t(p)), t2(t1.size());
    auto against = [&](double* x, int cols, double* acc, int ldacc) {
        if (k == 0) return;
        std::vector<double> before(static_cast<size_t>(cols));
        for (int j = 0; j < cols; ++j) before[size_t(j)] = cblas_dnrm2(n, x + size_t(j) * size_t(n), 1);
        std::fill(t1.begin(), t1.end(), 0.0);
        std::fill(t2.begin(), t2.end(), 0.0);
        for (int i0 = 0; i0 < n; i0 += kSlab) {
            const int nr = std::min(kSlab, n - i0);
            cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, k, cols, nr, 1.0, v + i0, n, x + i0, n, 1.0,
                        t1.data(), k);
        }
        // The first pass's subtraction and the second pass's products, slab
        // by slab.
        for (int i0 = 0; i0 < n; i0 += kSlab) {
            const int nr = std::min(kSlab, n - i0);
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nr, cols, k, -1.0, v + i0, n, t1.data(), k, 1.0,
                        x + i0, n);
            cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, k, cols, nr, 1.0, v + i0, n, x + i0, n, 1.0,
                        t2.data(), k);
        }
        // The second subtraction only where the first removed most of a
        // column (then rounding may have left a part along v).
        bool again = false;
        for (int j = 0; j < cols; ++j)
            if (!(cblas_dnrm2(n, x + size_t(j) * size_t(n), 1) > 0.7071 * before[size_t(j)])) again = true;
        if (again)
            for (int i0 = 0; i0 < n; i0 += kSlab) {
                const int nr = std::min(kSlab, n - i0);
                cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nr, cols, k, -1.0, v + i0, n, t2.data(), k,
                            1.0, x + i0, n);
            }
        if (acc)
            for (int j = 0; j < cols; ++j)
                for (int i = 0; i < k; ++i)
                    acc[size_t(j) * size_t(ldacc) + size_t(i)] +=
                        t1[size_t(j * k + i)] + (again ? t2[size_t(j * k + i)] : 0.0);
    };
    against(w, p, c, ldc);
    for (int j = 0; j < p; ++j) {
        double* x = w + size_t(j) * size_t(n);
        const double before = cblas_dnrm2(n, x, 1);
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < j; ++i) {
                const double* y = w + size_t(i) * size_t(n);
                const double d = cblas_ddot(n, y, 1, x, 1);
                cblas_daxpy(n, -d, y, 1, x, 1);
                r[size_t(j) * size_t(p) + size_t(i)] += d;
            }
        double norm = cblas_dnrm2(n, x, 1);
        if (!(norm > 1e-12 * before) || !(norm > 0)) {
            // A fresh direction: not part of the Krylov relation (zero in r).
            for (int tries = 0; tries < 3 && !(norm > 0.5); ++tries) {
                StartBlock(x, n, n, 1, ++seed);
                cblas_dscal(n, 1.0 / cblas_dnrm2(n, x, 1), x, 1);
                against(x, 1, nullptr, 0);
                for (int pass = 0; pass < 2; ++pass)
                    for (int i = 0; i < j; ++i) {
                        const double* y = w + size_t(i) * size_t(n);
                        cblas_daxpy(n, -cblas_ddot(n, y, 1, x, 1), y, 1, x, 1);
                    }
                norm = cblas_dnrm2(n, x, 1);
            }
            cblas_dscal(n, 1.0 / norm, x, 1);
            continue;
        }
        r[size_t(j) * size_t(p) + size_t(j)] += norm;
        cblas_dscal(n, 1.0 / norm, x, 1);
    }
}

// Moves the selected values of the real Schur form t (with its vectors q)
// to its top; count is how many there are (a pair counts two).  With the
// work areas given here: the interface's own allocation leaves out the
// integer area that the routine writes to even when it computes no
// condition numbers.
lapack_int Reorder(const std::vector<int>& sel, int m, std::vector<double>& t, std::vector<double>& q,
                   std::vector<double>& wr, std::vector<double>& wi, lapack_int& count)
{
    std::vector<lapack_logical> s(sel.begin(), sel.end());
    std::vector<double> work(size_t(std::max(m, 1)));
    lapack_int iwork[1] = {0};
    double cs = 0, sep = 0;
    return LAPACKE_dtrsen_work(LAPACK_COL_MAJOR, 'N', 'V', s.data(), m, t.data(), m, q.data(), m, wr.data(), wi.data(),
                               &count, &cs, &sep, work.data(), lapack_int(work.size()), iwork, 1);
}

// The nevA eigenvalues of largest magnitude of OP and their vectors by a
// block Krylov-Schur iteration: the basis grows by blocks of kBlock vectors
// (OP applied to the newest block at once), the Rayleigh quotient of the
// basis is reduced to real Schur form, and until the wanted Ritz pairs have
// converged (residual at most tol times their magnitude, as the single-
// vector iteration asks) the basis is cut back to the Schur vectors of the
// largest Ritz values and grown again.  Output as IterateReal's: Ritz values
// in mu, vector j in column cols[j] of z (real part for a complex pair).
// False with code 0 when the iteration did not converge or the small dense
// problems failed: the caller then runs the single-vector iteration.
bool IterateBlock(int n, int nevA, double tol, const std::function<bool(const double*, double*)>& op,
                  std::vector<cplx>& mu, WorkVector<double>& z, std::vector<int>& cols, int& nconv, int& code,
                  int& detail, bool& failedOp)
{
    constexpr int p = kBlock;
    failedOp = false;
    // The basis: about twice the wanted values and ten more, as the
    // single-vector iteration keeps, in whole blocks, and the block
    // beyond them.
    // (48 and 24 kept for the eight values of the bench's search: fewer
    // vectors than 32 and 18 kept, or than 64 and 32.)
    const int mMax = std::max(((2 * nevA + 10 + p - 1) / p) * p + p, 6 * nevA);
    if (mMax + p > n) return false;
    const int keepMin = std::max(nevA + 2, mMax / 2);
    const int ldh = mMax + p;
    WorkVector<double> v(size_t(n) * size_t(mMax + p), 0.0);
    std::vector<double> H(size_t(ldh) * size_t(mMax), 0.0);
    uint64_t seed = 1;
    StartBlock(v.data(), n, n, p, seed);
    {
        std::vector<double> c0(static_cast<size_t>(p)), r0(static_cast<size_t>(p * p), 0.0);
        Orthonormalise(n, v.data(), 0, v.data(), p, c0.data(), 1, r0.data(), seed);
    }
    tol = tol > 0 ? tol : std::numeric_limits<double>::epsilon();
    const double eps23 = std::pow(std::numeric_limits<double>::epsilon(), 2.0 / 3.0);
    int k = 0;  // columns whose images are in H
    std::vector<double> T, Q, wr, wi, Y, resid, Bq;
    std::vector<int> sel;
    const int maxRestarts = 300;
    const int period = std::max(1, Period(n) / 2);
    for (int restart = 0, steps = 0; restart <= maxRestarts; ++restart) {
        while (k + p <= mMax) {
            if (++steps % period == 0 && CheckAbort() != 0) return false;
            double* w = v.data() + size_t(k + p) * size_t(n);
            if (!op(v.data() + size_t(k) * size_t(n), w)) {
                failedOp = true;
                return false;
            }
            std::vector<double> r(size_t(p * p), 0.0);
            Orthonormalise(n, v.data(), k + p, w, p, H.data() + size_t(k) * size_t(ldh), ldh, r.data(), seed);
            for (int j = 0; j < p; ++j)
                for (int i = 0; i < p; ++i)
                    H[size_t(k + j) * size_t(ldh) + size_t(k + p + i)] = r[size_t(j * p + i)];
            k += p;
        }
        if (CheckAbort() != 0) return false;
        // The Rayleigh quotient of the k columns and its real Schur form.
        const int m = k;
        T.assign(size_t(m) * size_t(m), 0.0);
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) T[size_t(j * m + i)] = H[size_t(j) * size_t(ldh) + size_t(i)];
        Q.assign(size_t(m) * size_t(m), 0.0);
        wr.assign(size_t(m), 0.0);
        wi.assign(size_t(m), 0.0);
        lapack_int sdim = 0;
        if (LAPACKE_dgees(LAPACK_COL_MAJOR, 'V', 'N', nullptr, m, T.data(), m, &sdim, wr.data(), wi.data(), Q.data(),
                          m) != 0)
            return false;
        // Positions by descending magnitude; a conjugate pair stays together.
        std::vector<int> byMag(static_cast<size_t>(m));
        std::iota(byMag.begin(), byMag.end(), 0);
        std::stable_sort(byMag.begin(), byMag.end(), [&](int a, int b) {
            return std::hypot(wr[size_t(a)], wi[size_t(a)]) > std::hypot(wr[size_t(b)], wi[size_t(b)]);
        });
        auto firstOf = [&](int count) {
            // The leading count positions, widened to whole pairs.
            std::vector<int> s(size_t(m), 0);
            for (int t = 0; t < count && t < m; ++t) s[size_t(byMag[size_t(t)])] = 1;
            for (int i = 0; i + 1 < m; ++i)
                if (wi[size_t(i)] != 0 && (s[size_t(i)] || s[size_t(i + 1)])) {
                    s[size_t(i)] = s[size_t(i + 1)] = 1;
                    ++i;
                }
            return s;
        };
        // The wanted values moved to the top of the Schur form; their
        // eigenvectors in the reordered form and their residuals, which are
        // the norms of the residual block's coefficients.
        sel = firstOf(nevA);
        std::vector<double> Tw = T, Qw = Q, wr2(static_cast<size_t>(m)), wi2(static_cast<size_t>(m));
        lapack_int mw = 0;
        if (Reorder(sel, m, Tw, Qw, wr2, wi2, mw) != 0)
            return false;
        Y.assign(size_t(m) * size_t(mw), 0.0);
        {
            std::vector<lapack_int> sl(size_t(m), 0);
            for (int i = 0; i < mw; ++i) sl[size_t(i)] = 1;
            lapack_int used = 0;
            std::vector<double> vl(1), yr(size_t(m) * size_t(mw), 0.0);
            if (LAPACKE_dtrevc(LAPACK_COL_MAJOR, 'R', 'S', sl.data(), m, Tw.data(), m, vl.data(), 1, yr.data(), m, mw,
                               &used) != 0 ||
                used != mw)
                return false;
            // Eigenvectors of the Rayleigh quotient: Qw times those of Tw.
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, m, mw, m, 1.0, Qw.data(), m, yr.data(), m, 0.0,
                        Y.data(), m);
        }
        // Residual block coefficients: rows k..k+p of H.
        bool all = true;
        std::vector<double> res(size_t(mw), 0.0), nrm(size_t(mw), 0.0);
        for (int j = 0; j < mw; ++j) {
            double acc = 0, yn = 0;
            for (int i = 0; i < m; ++i) yn += Y[size_t(j * m + i)] * Y[size_t(j * m + i)];
            for (int r = 0; r < p; ++r) {
                double d = 0;
                for (int i = 0; i < m; ++i) d += H[size_t(i) * size_t(ldh) + size_t(m + r)] * Y[size_t(j * m + i)];
                acc += d * d;
            }
            res[size_t(j)] = acc;
            nrm[size_t(j)] = yn;
        }
        for (int j = 0; j < mw; ++j) {
            const bool pair = wi2[size_t(j)] != 0;
            const double rr = pair ? res[size_t(j)] + res[size_t(j + 1)] : res[size_t(j)];
            const double yy = pair ? nrm[size_t(j)] + nrm[size_t(j + 1)] : nrm[size_t(j)];
            const double mag = std::hypot(wr2[size_t(j)], wi2[size_t(j)]);
            if (!(std::sqrt(rr / yy) <= tol * std::max(eps23, mag))) all = false;
            if (pair) ++j;
        }
        if (all) {
            // The Ritz vectors: the basis times the eigenvectors, over the
            // basis's first columns (mw <= m of them), in row slabs.
            const int rows = 4096;
            std::vector<double> slab(size_t(rows) * size_t(mw));
            for (int i0 = 0; i0 < n; i0 += rows) {
                const int nr = std::min(rows, n - i0);
                cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nr, mw, m, 1.0, v.data() + i0, n, Y.data(), m,
                            0.0, slab.data(), nr);
                for (int j = 0; j < mw; ++j)
                    std::copy(slab.begin() + size_t(j) * size_t(nr), slab.begin() + size_t(j) * size_t(nr) + size_t(nr),
                              v.begin() + size_t(j) * size_t(n) + size_t(i0));
            }
            nconv = mw;
            mu.assign(size_t(mw), cplx(0));
            cols.assign(size_t(mw), 0);
            for (int j = 0; j < mw; ++j) {
                mu[size_t(j)] = cplx(wr2[size_t(j)], wi2[size_t(j)]);
                cols[size_t(j)] = (wi2[size_t(j)] < 0 && j > 0) ? j - 1 : j;
                const double nn = cblas_dnrm2(n, v.data() + size_t(cols[size_t(j)]) * size_t(n), 1);
                if (cols[size_t(j)] == j && nn > 0) cblas_dscal(n, 1.0 / nn, v.data() + size_t(j) * size_t(n), 1);
            }
            v.resize(size_t(n) * size_t(mw));
            z.swap(v);
            code = detail = 0;
            return true;
        }
        if (restart == maxRestarts) break;
        // Restart: keep the Schur vectors of the largest keepMin values.
        sel = firstOf(keepMin);
        lapack_int kk = 0;
        if (Reorder(sel, m, T, Q, wr, wi, kk) != 0 ||
            kk < 1 || kk > m - p)
            return false;
        // Residual coefficients in the kept basis: H[m..m+p, :m] Q[:, :kk].
        Bq.assign(size_t(p) * size_t(kk), 0.0);
        for (int j = 0; j < kk; ++j)
            for (int r = 0; r < p; ++r) {
                double d = 0;
                for (int i = 0; i < m; ++i) d += H[size_t(i) * size_t(ldh) + size_t(m + r)] * Q[size_t(j * m + i)];
                Bq[size_t(j * p + r)] = d;
            }
        const int rows = 4096;
        std::vector<double> slab(size_t(rows) * size_t(kk));
        for (int i0 = 0; i0 < n; i0 += rows) {
            const int nr = std::min(rows, n - i0);
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nr, kk, m, 1.0, v.data() + i0, n, Q.data(), m, 0.0,
                        slab.data(), nr);
            for (int j = 0; j < kk; ++j)
                std::copy(slab.begin() + size_t(j) * size_t(nr), slab.begin() + size_t(j) * size_t(nr) + size_t(nr),
                          v.begin() + size_t(j) * size_t(n) + size_t(i0));
        }
        std::copy(v.begin() + size_t(m) * size_t(n), v.begin() + size_t(m + p) * size_t(n),
                  v.begin() + size_t(kk) * size_t(n));
        std::fill(H.begin(), H.end(), 0.0);
        for (int j = 0; j < kk; ++j) {
            for (int i = 0; i <= std::min(j + 1, kk - 1); ++i)
                H[size_t(j) * size_t(ldh) + size_t(i)] = T[size_t(j * m + i)];
            for (int r = 0; r < p; ++r) H[size_t(j) * size_t(ldh) + size_t(kk + r)] = Bq[size_t(j * p + r)];
        }
        k = kk;
    }
    return false;
}

}  // namespace

// A lossless guide without absorbing walls gives the complex build a real
// pencil: it is solved in real arithmetic (a quarter of the factorisation's
// work, half its memory) when the shift and the start vector are real too.
// False with `solved` false when the pencil is not real, or when the real
// solve met a complex pair of eigenvalues (whose vectors are not real):
// the caller then solves in complex arithmetic.  `solved` true: the real
// solve ran and its result is the answer (true) or its error (false).
bool SolveRealPencil(const SparseMatrix<cplx>& A, const SparseMatrix<cplx>& B, int nev, cplx sigma, double tol,
                     bool polish, std::vector<cplx>& values, std::vector<cplx>& vectors, int& count,
                     fdmEigenErrorFn report, fdmEigenStats* stats, bool& solved, double spectrumFloor)
{
    solved = false;
    if (sigma.imag() != 0 || !A.compressed || !B.compressed) return false;
    auto real = [](const std::vector<cplx>& v, size_t upTo) {
        for (size_t i = 0; i < upTo && i < v.size(); ++i)
            if (v[i].imag() != 0) return false;
        return true;
    };
    if (!real(A.values, size_t(A.count)) || !real(B.values, size_t(B.count))) return false;
    if (polish && !real(vectors, size_t(A.nrows))) return false;
    auto copy = [](const SparseMatrix<cplx>& m, SparseMatrix<double>& r) {
        r.rowStart = m.rowStart;
        r.colIndex = m.colIndex;
        r.values.resize(size_t(m.count));
        for (size_t i = 0; i < size_t(m.count); ++i) r.values[i] = m.values[i].real();
        r.ncols = m.ncols;
        r.nrows = m.nrows;
        r.capacity = r.count = m.count;
        r.compressed = true;
        r.placeX = m.placeX;
        r.placeY = m.placeY;
    };
    SparseMatrix<double> Ar, Br;
    copy(A, Ar);
    copy(B, Br);
    std::vector<double> v;
    if (polish) {
        v.resize(size_t(A.nrows));
        for (size_t i = 0; i < v.size(); ++i) v[i] = vectors[i].real();
    }
    std::vector<cplx> w;
    int got = 0;
    fdmEigenStats st;
    solved = true;
    if (!fdmSparseEigs<double>(Ar, Br, nev, sigma, tol, polish, w, v, got, report, &st, spectrumFloor)) return false;
    for (const cplx& x : w)
        if (x.imag() != 0) {
            solved = false;
            return false;
        }
    values = w;
    vectors.assign(v.begin(), v.end());
    count = got;
    if (stats) *stats = st;
    return true;
}

namespace {

// What one solve saw of the spectrum: the distance from its shift to the
// farthest converged eigenvalue, whether all of them were real (to
// rounding), and how many lay above the cut (the caller's shift plus 1e-5).
struct Reach {
    double radius = 0;
    bool allReal = true;
    int above = 0;
    int converged = 0;
};

// One shift-invert solve at sigma; eigenvalues above cut + 1e-5 are
// discarded (cut is sigma, or the nudged sigma, unless the caller gives one).
template <class T>
bool EigsAt(const SparseMatrix<T>& A, const SparseMatrix<T>& B, int nev, std::complex<double> sigma, double tol,
            bool polish, std::vector<std::complex<double>>& values, std::vector<T>& vectors, int& count,
            fdmEigenErrorFn report, fdmEigenStats* stats, const double* cut, Reach* reach, SymbolicKeep<T>& analysis)
{
    const double t0 = Now();
    int code = 0, detail = 0;
    auto fail = [&](int c, int d) {
        code = c, detail = d;
        if (report) report(code, detail);
        return false;
    };
    const int64_t n64 = A.nrows;
    if (!A.compressed || !B.compressed || B.nrows != n64 || n64 < 1 || n64 > std::numeric_limits<int>::max() / 4)
        return fail(7, 0);
    const int n = int(n64);
    if (polish) nev = 1;
    const int nevA = polish ? 1 : (nev == 1 ? 2 : nev);
    int ncv = nevA < 3 ? nevA + 18 : nevA + 8;
    // A search of several modes keeps a wider subspace (at least twice the
    // modes and ten more): each implicit restart then keeps more of what it
    // has learnt, and fewer restarts, each costing ncv - nev back-solves,
    // are needed before all the modes converge.
    if (!polish) ncv = std::max(ncv, 2 * nevA + 10);
    ncv = std::min(ncv, n);
    if (nev < 1 || nevA + 2 > ncv) return fail(7, nev);
    if (polish && vectors.size() < size_t(n)) return fail(7, 1);
    if (CheckAbort() != 0) return false;

    // The factors' compressed columns of A - shift B on A's pattern; false
    // when an entry of B lies outside it.  The compressed rows are a
    // temporary, gone before the factorisation.
    UseHugePagesForFactors();
    Factor<T> f;
    auto shifted = [&](const T& shift, long& status) {
        std::vector<T> m(A.values.begin(), A.values.begin() + A.count);
        for (int64_t r = 0; r < n64; ++r) {
            const int64_t* ab = A.colIndex.data() + A.rowStart[size_t(r)];
            const int64_t* ae = A.colIndex.data() + A.rowStart[size_t(r + 1)];
            for (int64_t k = B.rowStart[size_t(r)]; k < B.rowStart[size_t(r + 1)]; ++k) {
                const int64_t* p = std::lower_bound(ab, ae, B.colIndex[size_t(k)]);
                if (p == ae || *p != B.colIndex[size_t(k)]) return false;
                if (!(shift == T(0))) m[size_t(p - A.colIndex.data())] -= shift * B.values[size_t(k)];
            }
        }
        status = f.Columns(n64, A.rowStart.data(), A.colIndex.data(), m.data());
        return true;
    };
    const T s = Shift<T>(sigma);
    const double tf = Now();
    long st = 0;
    if (!shifted(s, st)) return fail(6, 0);
    if (st != UMFPACK_OK) return fail(2, int(st));
    if (CheckAbort() != 0) return false;
    int analyses = 0;
    if (!analysis.sym) analysis.sym = LastAnalysis<T>::Get().Find(f.ap, f.ai);
    if (analysis.sym) {
        f.sym = analysis.sym.get();
        f.sharedSym = true;
    } else {
        st = f.Symbolic(n64, &A.placeX, &A.placeY);
        if (st >= 0) {
            analysis.sym = HoldSymbolic<T>(f.sym);
            f.sharedSym = true;
            analyses = 1;
            LastAnalysis<T>::Get().Keep(f.ap, f.ai, analysis.sym);
        }
    }
    double symbolicSeconds = Now() - tf;
    if (CheckAbort() != 0) return false;
    if (st < 0) return fail(2, int(st));
    st = f.Numeric();
    if (CheckAbort() != 0) return false;
    if (st < 0) return fail(3, int(st));
    cplx sig = sigma;
    int factorisations = 1;
    if (st == UMFPACK_WARNING_singular_matrix) {
        ++factorisations;
        // The shift sits on an eigenvalue: move it once, slightly.
        const T ds = Shift<T>(cplx(1e-9 * (1 + std::abs(sigma)), 0));
        sig += cplx(std::real(std::complex<double>(ds)), 0);
        f.FreeNumeric();
        shifted(s + ds, st);
        if (st == UMFPACK_OK) st = f.Numeric();
        if (st != UMFPACK_OK) return fail(3, int(st));
    }
    const double factorSeconds = Now() - tf;

    // A real search of several modes on a large grid applies the inverse to
    // blocks of vectors: the factors are read back as triangles and the
    // library's copy is let go (the two are not held beyond the read).
    Triangles tri;
    bool blockSweeps = false;
    double readSeconds = 0;
    if constexpr (std::is_same<T, double>::value) {
        if (!polish && n64 >= BlockFloor()) {
            const double tr = Now();
            // The matrix's columns are not needed by the sweeps: they go
            // first, so that they do not add to the memory of the read.
            std::vector<int64_t>().swap(f.ap);
            std::vector<int64_t>().swap(f.ai);
            std::vector<T>().swap(f.ax);
            malloc_trim(0);
            blockSweeps = tri.Read(f.num, n64);
            if (blockSweeps) {
                f.FreeNumeric();
            } else {
                // The library's solves serve the iteration: they want the
                // columns back.
                long cs = 0;
                shifted(Shift<T>(sig), cs);
                if (cs != UMFPACK_OK) return fail(2, int(cs));
            }
            readSeconds = Now() - tr;
            if (CheckAbort() != 0) return false;
        }
    }

    int64_t backSolves = 0;
    double solveTime = 0;
    std::vector<T> rhs(static_cast<size_t>(n)), sol(static_cast<size_t>(n));
    std::vector<double> work(blockSweeps ? size_t(n) * kBlock : 0);
    bool solveFailed = false;
    // B is the identity placed on A's pattern with vanishing entries off
    // the diagonal: its product is then taken from the diagonal alone.
    std::vector<T> bDiag;
    if (!DiagonalOnly(B, bDiag)) bDiag.clear();
    auto op = [&](T* x, T* y) {
        if (!bDiag.empty())
            for (int i = 0; i < n; ++i) rhs[size_t(i)] = bDiag[size_t(i)] * x[i];
        else
            B.Multiply(x, rhs.data());
        const double ts = Now();
        long ss = UMFPACK_OK;
        if constexpr (std::is_same<T, double>::value) {
            if (blockSweeps)
                tri.Solve<1>(rhs.data(), n, sol.data(), n, nullptr, work.data());
            else
                ss = f.Solve(sol.data(), rhs.data());
        } else {
            ss = f.Solve(sol.data(), rhs.data());
        }
        solveTime += Now() - ts;
        ++backSolves;
        if (ss != UMFPACK_OK) {
            solveFailed = true;
            return false;
        }
        for (int i = 0; i < n; ++i)
            if (!FiniteT(sol[size_t(i)])) {
                solveFailed = true;
                return false;
            }
        std::copy(sol.begin(), sol.end(), y);
        return true;
    };
    std::vector<cplx> mu;
    WorkVector<T> z;
    std::vector<int> cols;
    int nconv = 0;
    const std::vector<T> start = polish ? std::vector<T>(vectors.begin(), vectors.begin() + n) : std::vector<T>();
    const double ti = Now();
    bool ok = false, blockDone = false;
    if constexpr (std::is_same<T, double>::value) {
        if (blockSweeps) {
            // OP on a block: B's product (its diagonal goes into the sweep),
            // the sweeps, a check that the images are finite.
            std::vector<double> bx(bDiag.empty() ? size_t(n) * kBlock : 0);
            auto opBlock = [&](const double* x, double* y) {
                const double* in = x;
                const double* d = bDiag.empty() ? nullptr : bDiag.data();
                if (!d) {
                    for (int r = 0; r < kBlock; ++r) B.Multiply(x + size_t(r) * size_t(n), bx.data() + size_t(r) * size_t(n));
                    in = bx.data();
                }
                const double ts = Now();
                tri.Solve<kBlock>(in, n, y, n, d, work.data());
                solveTime += Now() - ts;
                backSolves += kBlock;
                for (size_t i = 0; i < size_t(n) * kBlock; ++i)
                    if (!std::isfinite(y[i])) {
                        solveFailed = true;
                        return false;
                    }
                return true;
            };
            bool failedOp = false;
            ok = IterateBlock(n, nevA, tol, std::function<bool(const double*, double*)>(opBlock), mu, z, cols, nconv,
                              code, detail, failedOp);
            blockDone = ok || failedOp || CheckAbort() != 0;
        }
    }
    if (!blockDone)
        ok = Iterate<T>::Run(n, nevA, ncv, tol, polish, start, std::function<bool(T*, T*)>(op), mu, z, cols, nconv,
                             code, detail);
    const double iterationSeconds = Now() - ti;
    f.Free();
    if (solveFailed) return fail(3, 1);
    if (!ok) {
        if (code != 0) return fail(code, detail);
        return false;
    }
    if (CheckAbort() != 0) return false;
    if (nconv <= 0 || nconv > nevA + 1) return fail(1, 0);
    // Back to eigenvalues of the pencil: sigma + 1/mu, a complex reciprocal.
    std::vector<cplx> lam(static_cast<size_t>(nconv));
    for (int j = 0; j < nconv; ++j) {
        lam[size_t(j)] = sig + 1.0 / mu[size_t(j)];
        if (!FiniteC(lam[size_t(j)])) return fail(5, -1);
    }
    const double top = (cut ? *cut : sig.real()) + 9.999999747378752e-6;
    std::vector<int> keep;
    for (int j = 0; j < nconv; ++j)
        if (polish || nevA <= 2 || !(lam[size_t(j)].real() > top)) keep.push_back(j);
    if (reach) {
        *reach = Reach();
        reach->converged = nconv;
        for (int j = 0; j < nconv; ++j) {
            reach->radius = std::max(reach->radius, std::abs(lam[size_t(j)] - sig));
            if (lam[size_t(j)].real() > top) ++reach->above;
        }
        // A degenerate real pair may come out of the real iteration as a
        // conjugate pair whose imaginary parts are rounding (1e-13 of the
        // distances): such values are real for the reach of the solve.
        for (int j = 0; j < nconv; ++j)
            if (!(std::fabs(lam[size_t(j)].imag()) <= 1e-9 * reach->radius)) reach->allReal = false;
    }
    std::stable_sort(keep.begin(), keep.end(),
                     [&](int a, int b) { return lam[size_t(a)].real() > lam[size_t(b)].real(); });
    const size_t out = std::min(keep.size(), size_t(nev));
    if (out == 0) return fail(1, 0);
    values.assign(out, cplx(0));
    vectors.assign(out * size_t(n), T(0));
    for (size_t j = 0; j < out; ++j) {
        values[j] = lam[size_t(keep[j])];
        const long c = cols[size_t(keep[size_t(j)])];
        std::copy(z.begin() + c * n, z.begin() + (c + 1) * n, vectors.begin() + long(j) * n);
    }
    count = int(keep.size());
    if (stats) {
        *stats = fdmEigenStats();
        stats->factorisations = factorisations;
        stats->analyses = analyses;
        stats->ordering = analyses ? f.ordering : 0;
        stats->factorSeconds = factorSeconds + readSeconds;
        stats->symbolicSeconds = symbolicSeconds;
        stats->iterationSeconds = iterationSeconds;
        stats->backSolves = backSolves;
        stats->backSolveSeconds = solveTime;
        stats->readBackSeconds = readSeconds;
        stats->blockSweeps = blockSweeps;
        stats->solveSeconds = Now() - t0;
    }
    return true;
}

}  // namespace

void fdmSetNestedDissectionFloor(int64_t n) { gDissectionFloor.store(n > 0 ? n : 0); }
void fdmSetBlockSolveFloor(int64_t n) { gBlockFloor.store(n > 0 ? n : 0); }

template <class T>
bool fdmSparseEigs(const SparseMatrix<T>& A, const SparseMatrix<T>& B, int nev, std::complex<double> sigma, double tol,
                   bool polish, std::vector<std::complex<double>>& values, std::vector<T>& vectors, int& count,
                   fdmEigenErrorFn report, fdmEigenStats* stats, double spectrumFloor)
{
    if constexpr (std::is_same<T, cplx>::value) {
        bool solved = false;
        if (SolveRealPencil(A, B, nev, sigma, tol, polish, values, vectors, count, report, stats, solved,
                            spectrumFloor))
            return true;
        if (solved) return false;  // the real solve failed and said why
        SymbolicKeep<T> keep;
        return EigsAt<T>(A, B, nev, sigma, tol, polish, values, vectors, count, report, stats, nullptr, nullptr, keep);
    } else {
        // The wanted eigenvalues are the nev largest below sigma.  Shift-invert
        // separates them far better from a shift that sits among them than
        // from sigma above them all: a solve at the midpoint s1 of sigma and
        // the floor finds the nev eigenvalues nearest s1, which are every
        // eigenvalue within their farthest distance r of s1.  When s1 + r
        // reaches sigma and none of them lies above it, these are exactly
        // the nev largest below sigma, the answer of the solve at sigma;
        // otherwise (or when the solve fails) the solve at sigma is made.
        fdmEigenStats first;
        SymbolicKeep<T> keep;
        if (!polish && nev >= 3 && std::isfinite(spectrumFloor) && spectrumFloor > 0 &&
            spectrumFloor < sigma.real() && sigma.imag() == 0) {
            const double s1 = 0.5 * (sigma.real() + spectrumFloor);
            const double cut = sigma.real();
            std::vector<cplx> w;
            std::vector<T> v;
            int got = 0;
            Reach reach;
            if (EigsAt<T>(A, B, nev, cplx(s1, 0), tol, false, w, v, got, nullptr, &first, &cut, &reach, keep) &&
                reach.allReal && reach.above == 0 && reach.converged >= nev && s1 + reach.radius >= cut) {
                values.swap(w);
                vectors.swap(v);
                count = got;
                if (stats) *stats = first;
                return true;
            }
            if (CheckAbort() != 0) return false;
        }
        fdmEigenStats second;
        if (!EigsAt<T>(A, B, nev, sigma, tol, polish, values, vectors, count, report, &second, nullptr, nullptr,
                       keep))
            return false;
        second.Add(first);
        if (stats) *stats = second;
        return true;
    }
}

template bool fdmSparseEigs<double>(const SparseMatrix<double>&, const SparseMatrix<double>&, int, std::complex<double>,
                                    double, bool, std::vector<std::complex<double>>&, std::vector<double>&, int&,
                                    fdmEigenErrorFn, fdmEigenStats*, double);
template bool fdmSparseEigs<cplx>(const SparseMatrix<cplx>&, const SparseMatrix<cplx>&, int, std::complex<double>,
                                  double, bool, std::vector<std::complex<double>>&, std::vector<cplx>&, int&,
                                  fdmEigenErrorFn, fdmEigenStats*, double);
