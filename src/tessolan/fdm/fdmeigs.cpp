#include "tessolan/fdm/fdmeigs.h"

#include <SuiteSparse_config.h>
#include <cblas.h>
#include <sys/mman.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <umfpack.h>

#include <algorithm>
#include <arpack/arpack.hpp>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <new>
#include <functional>
#include <numeric>
#include <type_traits>

#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmorder.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"

using cplx = std::complex<double>;

fdmEigenStats& fdmThreadStats()
{
    thread_local fdmEigenStats sums;
    return sums;
}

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

// Under an address-space cap (ulimit -v, as batch systems set it) the LU
// library would take all that is left: its first request is an upper bound
// many times what it uses, and when that fails it asks for a little less
// until a request succeeds.  The BLAS it calls then finds no room for its
// work buffer and retries that allocation for ever.  So under a cap a large
// request of the LU library is refused (the library then works in less, or
// reports that it is out of memory) when it would leave less than a reserve
// for the BLAS buffer and the iteration's vectors, and the BLAS buffer of the
// factorising thread is taken before the factorisation.
constexpr size_t kMB = size_t(1) << 20;
// More than the BLAS library's work buffer of one thread (128 MB and a page).
constexpr size_t kBlasBuffer = 160 * kMB;

// The cap in bytes, 0 when there is none.
size_t AddressCap()
{
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
    return size_t(r.rlim_cur);
}

// Whether the LU library may have a block of n bytes, in place of one of
// old bytes (a block it grows).
bool LuFits(size_t n, size_t old = 0)
{
    const size_t cap = AddressCap();
    if (cap == 0 || n < kMB) return true;
    const size_t reserve = std::max(cap / 8, 2 * kBlasBuffer);
    const size_t used = size_t(zrmlAddressSpaceInUse());
    const size_t more = n > old ? n - old : 0;
    if (more < kMB) return true;
    return used < cap && more + reserve <= cap - used;
}

// The share of its bound on the factors' memory the LU library asks for
// first: under a cap a tenth, the block then grown as the factorisation
// needs it (the bound is many times the need: 2.8 GB for the 250 x 224 PML
// operator whose factorisation holds under 0.5 GB, and all it takes of the
// cap is lost to the rest of the solve); its default without one.
double LuInitialShare()
{
    double d[UMFPACK_CONTROL];
    umfpack_dl_defaults(d);
    return AddressCap() == 0 ? d[UMFPACK_ALLOC_INIT] : 0.1;
}

// Takes the BLAS work buffer of this thread now, when there is room for it
// (it is kept and reused by every later call of the thread); false when the
// cap leaves no room.  Nothing to do without a cap.
bool BlasBufferReady()
{
    thread_local bool ready = false;
    const size_t cap = AddressCap();
    if (ready || cap == 0) return true;
    const size_t used = size_t(zrmlAddressSpaceInUse());
    if (used >= cap || cap - used < kBlasBuffer + 16 * kMB) return false;
    double a[4] = {1, 0, 0, 1}, b[4] = {1, 2, 3, 4};
    cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, CblasNoTrans, CblasNonUnit, 2, 2, 1.0, a, 2, b, 2);
    ready = true;
    return true;
}

// The allocation functions of the LU library: the C library's, with the
// advice above.  Blocks stay the C library's, freed by its free.
void* LuMalloc(size_t n)
{
    if (!LuFits(n)) return nullptr;
    void* p = std::malloc(n);
    AdviseHugePages(p, n);
    return p;
}
void* LuCalloc(size_t n, size_t size)
{
    if (size != 0 && n > std::numeric_limits<size_t>::max() / size) return nullptr;
    if (!LuFits(n * size)) return nullptr;
    void* p = std::calloc(n, size);
    if (p) AdviseHugePages(p, n * size);  // calloc checked the product
    return p;
}
void* LuRealloc(void* q, size_t n)
{
    // A grown block of the C library's own mapping is remapped, not copied:
    // only the growth is new address space.
    if (!LuFits(n, q ? malloc_usable_size(q) : 0)) return nullptr;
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

// Orders the factorisation by nested dissection: from the grid places of
// the unknowns from 5e4 unknowns on, by the LU library's from 2e5 on where
// the operator gives no places.  On the grids of these operators the order
// from the places cuts the fill of the LU factors by a sixth and the
// factorisation's operations by two fifths at 1.1e5 unknowns (the back-
// solves of a search 15-20 % faster), by a fifth and a third at 4.4e5;
// at 2.7e4 it gains nothing.  The library's dissection costs ten times
// as much to make, which outweighs what it saves below 2e5.  The
// minimum-degree ordering stands below that, and wherever nested
// dissection is not available.  A floor set for tests moves both.
std::atomic<int64_t> gDissectionFloor{0};
bool PlaceDissection(int64_t n)
{
    const int64_t floor = gDissectionFloor.load();
    return n >= (floor > 0 ? floor : 50000);
}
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
        control[UMFPACK_ALLOC_INIT] = LuInitialShare();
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
        if (PlaceDissection(n)) {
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
    long Numeric()
    {
        ++fdmThreadStats().factorisations;
        return umfpack_dl_numeric(ap.data(), ai.data(), ax.data(), sym, &num, control, info);
    }
    long Solve(double* x, const double* b)
    {
        ++fdmThreadStats().backSolves;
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
        control[UMFPACK_ALLOC_INIT] = LuInitialShare();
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
        if (PlaceDissection(n)) {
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
    long Numeric()
    {
        ++fdmThreadStats().factorisations;
        return umfpack_zl_numeric(ap.data(), ai.data(), X(), nullptr, sym, &num, control, info);
    }
    long Solve(cplx* x, const cplx* b)
    {
        ++fdmThreadStats().backSolves;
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
// The same start vector at every call: entries uniform in (-1, 1) from a
// fixed seed, as unlikely as a random one to miss an eigenvector.
void FixedStart(std::vector<double>& r)
{
    std::mt19937_64 g(0x5eed5eedULL);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& x : r) x = u(g);
}
void FixedStart(std::vector<cplx>& r)
{
    std::mt19937_64 g(0x5eed5eedULL);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (cplx& x : r) {
        const double re = u(g);
        x = cplx(re, u(g));
    }
}

// A start vector given by the caller (the sum of approximations of the
// wanted modes) plus the fixed start, both of unit length: every
// eigenvector, one the approximations lack included, keeps the share of
// the start it has in a start from nothing, so that the iteration finds it
// as surely (a mode missing from the approximations, or one that crossed
// into the wanted range, is not lost).  The wanted modes then start about
// a hundred times stronger than the rest; a smaller share of the fixed
// start saves only a few more back-solves (84 against 89 for a search
// started from its own grid's modes at 1.1e5 unknowns).
template <class T>
std::vector<T> MixedStart(const std::vector<T>& given)
{
    std::vector<T> r(given.size());
    FixedStart(r);
    double g = 0, f = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        g += std::norm(given[i]);
        f += std::norm(r[i]);
    }
    if (!(g > 0) || !std::isfinite(g) || !(f > 0)) return r;
    const double a = 1 / std::sqrt(g), b = 1 / std::sqrt(f);
    for (size_t i = 0; i < r.size(); ++i) r[i] = a * given[i] + b * r[i];
    return r;
}

bool IterateReal(int n, int nevA, int ncv, double tol, const std::vector<double>& start,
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
    // Always a given start: the solver's own random one changes from call
    // to call, and so would the modes in their last digits.
    int ido = 0, info = 1;
    if (!start.empty())
        std::copy(start.begin(), start.begin() + n, resid.begin());
    else
        FixedStart(resid);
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

bool IterateComplex(int n, int nevA, int ncv, double tol, const std::vector<cplx>& start,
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
    // Always a given start: the solver's own random one changes from call
    // to call, and so would the modes in their last digits.
    int ido = 0, info = 1;
    if (!start.empty())
        std::copy(start.begin(), start.begin() + n, resid.begin());
    else
        FixedStart(resid);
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
                     fdmEigenErrorFn report, fdmEigenStats* stats, bool& solved, double spectrumFloor,
                     const std::vector<cplx>* start)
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
    // A complex start (a lossy guide's modes) says little about a real pencil's.
    std::vector<double> sr;
    if (start && real(*start, start->size())) {
        sr.resize(start->size());
        for (size_t i = 0; i < sr.size(); ++i) sr[i] = (*start)[i].real();
    }
    std::vector<cplx> w;
    int got = 0;
    fdmEigenStats st;
    solved = true;
    if (!fdmSparseEigs<double>(Ar, Br, nev, sigma, tol, polish, w, v, got, report, &st, spectrumFloor,
                               sr.empty() ? nullptr : &sr))
        return false;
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

template <class T>
bool EigsAtUnguarded(const SparseMatrix<T>& A, const SparseMatrix<T>& B, int nev, std::complex<double> sigma,
                     double tol, bool polish, std::vector<std::complex<double>>& values, std::vector<T>& vectors,
                     int& count, fdmEigenErrorFn report, fdmEigenStats* stats, const double* cut, Reach* reach,
                     SymbolicKeep<T>& analysis, const std::vector<T>* given);

// One shift-invert solve at sigma; eigenvalues above cut + 1e-5 are
// discarded (cut is sigma, or the nudged sigma, unless the caller gives one).
// Working memory refused on the way (the iteration's vectors under an
// address-space limit) is told as the factorisation's is: error 3 for
// memory, never an exception out of the solver.
template <class T>
bool EigsAt(const SparseMatrix<T>& A, const SparseMatrix<T>& B, int nev, std::complex<double> sigma, double tol,
            bool polish, std::vector<std::complex<double>>& values, std::vector<T>& vectors, int& count,
            fdmEigenErrorFn report, fdmEigenStats* stats, const double* cut, Reach* reach, SymbolicKeep<T>& analysis,
            const std::vector<T>* given = nullptr)
{
    try {
        return EigsAtUnguarded<T>(A, B, nev, sigma, tol, polish, values, vectors, count, report, stats, cut, reach,
                                  analysis, given);
    } catch (const std::bad_alloc&) {
        values.clear();
        vectors.clear();
        count = 0;
        int code = 3, detail = int(UMFPACK_ERROR_out_of_memory);
        if (report) report(code, detail);
        return false;
    }
}

template <class T>
bool EigsAtUnguarded(const SparseMatrix<T>& A, const SparseMatrix<T>& B, int nev, std::complex<double> sigma,
                     double tol, bool polish, std::vector<std::complex<double>>& values, std::vector<T>& vectors,
                     int& count, fdmEigenErrorFn report, fdmEigenStats* stats, const double* cut, Reach* reach,
                     SymbolicKeep<T>& analysis, const std::vector<T>* given)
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
    // A polish starts from the mode's own vector with the shift at its
    // value (or the value extrapolated to a new wavelength): the wanted
    // eigenvalue dominates the inverted operator from the first step, and
    // a subspace of six converges within its first pass.  The iteration
    // checks convergence only once its subspace is full, so the 19 of the
    // cold solve cost 20 back-solves where 7 do (the tracks of a mode-data
    // update: the same effective indices to 12 digits at 124 x 111 and
    // 248 x 222).  A start far from the mode only restarts more often.
    if (polish) ncv = nevA + 5;
    ncv = std::min(ncv, n);
    // Sizes the Arnoldi iteration itself refuses (no mode asked for; a
    // subspace that cannot exceed the wanted values by two because the
    // grid has too few unknowns) are reported as its refusal, with the
    // info it gives for them: the user can ask for fewer modes or a finer
    // grid.
    if (nev < 1) return fail(4, -2);
    if (nevA + 2 > ncv) return fail(4, -3);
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
    if (!BlasBufferReady()) return fail(3, UMFPACK_ERROR_out_of_memory);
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

    int64_t backSolves = 0;
    double solveTime = 0;
    std::vector<T> rhs(static_cast<size_t>(n)), sol(static_cast<size_t>(n));
    bool solveFailed = false;
    long solveStatus = UMFPACK_OK;  // the failed solve's status: out of memory is told as such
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
        const long ss = f.Solve(sol.data(), rhs.data());
        solveTime += Now() - ts;
        ++backSolves;
        if (ss != UMFPACK_OK) {
            solveFailed = true;
            solveStatus = ss;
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
    std::vector<T> start;
    if (polish)
        start.assign(vectors.begin(), vectors.begin() + n);
    else if (given && given->size() == size_t(n))
        start = MixedStart(*given);
    const double ti = Now();
    const bool ok =
        Iterate<T>::Run(n, nevA, ncv, tol, start, std::function<bool(T*, T*)>(op), mu, z, cols, nconv, code,
                        detail);
    const double iterationSeconds = Now() - ti;
    f.Free();
    // Each solve takes working memory of its own: under an address-space
    // limit it is refused like the factorisation itself.
    if (solveFailed) return fail(3, solveStatus == UMFPACK_ERROR_out_of_memory ? int(UMFPACK_ERROR_out_of_memory) : 1);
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
    if constexpr (std::is_same<T, double>::value) {
        // A degenerate real pair may come out of the real iteration as a
        // conjugate pair whose imaginary parts are rounding (1e-13 of the
        // distances), and whether it does is itself rounding: the pair's
        // vector is then a complex combination of two real eigenvectors,
        // whose real and imaginary parts (its two columns) both lie in the
        // eigenspace.  Each of the two values is real with a column of its
        // own; the real part given to both was one mode twice, and the
        // other mode of the pair was lost.
        double radius = 0;
        for (int j = 0; j < nconv; ++j) radius = std::max(radius, std::abs(lam[size_t(j)] - sig));
        for (int j = 1; j < nconv; ++j) {
            cplx& a = lam[size_t(j - 1)];
            cplx& b = lam[size_t(j)];
            if (cols[size_t(j)] == cols[size_t(j - 1)] && a.imag() != 0 && std::fabs(a.imag()) <= 1e-9 * radius &&
                std::fabs(b.imag()) <= 1e-9 * radius && cols[size_t(j)] + 1 < ncv) {
                a.imag(0);
                b.imag(0);
                cols[size_t(j)] = cols[size_t(j - 1)] + 1;
            }
        }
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
    fdmEigenStats made;
    made.factorisations = factorisations;
    made.analyses = analyses;
    made.ordering = analyses ? f.ordering : 0;
    made.factorSeconds = factorSeconds;
    made.symbolicSeconds = symbolicSeconds;
    made.iterationSeconds = iterationSeconds;
    made.backSolves = backSolves;
    made.backSolveSeconds = solveTime;
    made.solveSeconds = Now() - t0;
    if (stats) *stats = made;
    // The counts were taken at the LU library's calls.
    fdmEigenStats& sums = fdmThreadStats();
    sums.factorSeconds += made.factorSeconds;
    sums.symbolicSeconds += made.symbolicSeconds;
    sums.iterationSeconds += made.iterationSeconds;
    sums.backSolveSeconds += made.backSolveSeconds;
    sums.solveSeconds += made.solveSeconds;
    sums.analyses += made.analyses;
    return true;
}

}  // namespace

void fdmSetNestedDissectionFloor(int64_t n) { gDissectionFloor.store(n > 0 ? n : 0); }

template <class T>
bool fdmSparseEigs(const SparseMatrix<T>& A, const SparseMatrix<T>& B, int nev, std::complex<double> sigma, double tol,
                   bool polish, std::vector<std::complex<double>>& values, std::vector<T>& vectors, int& count,
                   fdmEigenErrorFn report, fdmEigenStats* stats, double spectrumFloor, const std::vector<T>* start)
{
    if (start && start->size() != size_t(A.nrows)) start = nullptr;
    if constexpr (std::is_same<T, cplx>::value) {
        bool solved = false;
        if (SolveRealPencil(A, B, nev, sigma, tol, polish, values, vectors, count, report, stats, solved,
                            spectrumFloor, start))
            return true;
        if (solved) return false;  // the real solve failed and said why
        SymbolicKeep<T> keep;
        return EigsAt<T>(A, B, nev, sigma, tol, polish, values, vectors, count, report, stats, nullptr, nullptr, keep,
                         start);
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
            if (EigsAt<T>(A, B, nev, cplx(s1, 0), tol, false, w, v, got, nullptr, &first, &cut, &reach, keep, start) &&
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
                       keep, start))
            return false;
        second.Add(first);
        if (stats) *stats = second;
        return true;
    }
}

template bool fdmSparseEigs<double>(const SparseMatrix<double>&, const SparseMatrix<double>&, int, std::complex<double>,
                                    double, bool, std::vector<std::complex<double>>&, std::vector<double>&, int&,
                                    fdmEigenErrorFn, fdmEigenStats*, double, const std::vector<double>*);
template bool fdmSparseEigs<cplx>(const SparseMatrix<cplx>&, const SparseMatrix<cplx>&, int, std::complex<double>,
                                  double, bool, std::vector<std::complex<double>>&, std::vector<cplx>&, int&,
                                  fdmEigenErrorFn, fdmEigenStats*, double, const std::vector<cplx>*);
