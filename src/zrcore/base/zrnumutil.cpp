/*
 * Numeric helpers: tolerant comparison, rounding, small mathematical functions, C arrays with any
 * lower bound, and timers. The comparisons of points, complex numbers and rectangles all come down
 * to the scalar ones, which take their default tolerance from defTolF and defTolD or from a fixed
 * absolute limit near zero. The array functions are thin typed wrappers over allocBlock and
 * freeBlock, which shift the pointer by the lower bound and back, so an array must be released
 * with the lower bounds it was made with.
 */
#include "zrcore/base/zrnumutil.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/platform/zrplatform.h"

// ---- tolerant comparison ---------------------------------------------------
namespace {

// The tolerance grows with the larger magnitude but never falls below the absolute one, which
// takes over near zero where a relative tolerance would vanish.
inline float defTolF(float a, float b)
{
    const float m = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    const float t = m * zrFloatRelTol;
    return t > zrFloatAbsTol ? t : zrFloatAbsTol;
}

inline double defTolD(double a, double b)
{
    const double m = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    const double t = m * zrDoubleRelTol;
    return t > zrDoubleAbsTol ? t : zrDoubleAbsTol;
}

// A negative tol is the request for the default tolerance, which is why the short overloads pass
// -1.
inline float tolF(float a, float b, float tol) { return tol < 0 ? defTolF(a, b) : tol; }
inline double tolD(double a, double b, double tol) { return tol < 0 ? defTolD(a, b) : tol; }

}  // namespace

bool FloatsAreEqual(float a, float b) { return FloatsAreEqual(a, b, -1.0f); }
// The comparison is strict, so a given tol must be above 0 for even identical values to count as
// equal. A NaN operand makes this and the other scalar comparisons false.
bool FloatsAreEqual(float a, float b, float tol) { return std::fabs(a - b) < tolF(a, b, tol); }
bool FloatIsLess(float a, float b) { return FloatIsLess(a, b, -1.0f); }
// Less means smaller by at least the tolerance. For finite operands and one positive tolerance,
// exactly one of less, equal and more holds.
bool FloatIsLess(float a, float b, float tol) { return a < b && !(std::fabs(a - b) < tolF(a, b, tol)); }
bool FloatIsMore(float a, float b) { return FloatIsMore(a, b, -1.0f); }
bool FloatIsMore(float a, float b, float tol) { return a > b && !(std::fabs(a - b) < tolF(a, b, tol)); }
bool FloatIsLessOrEqual(float a, float b) { return FloatIsLessOrEqual(a, b, -1.0f); }
// For operands that are not NaN this is the exact opposite of FloatIsMore with the same tolerance.
bool FloatIsLessOrEqual(float a, float b, float tol) { return a <= b || std::fabs(a - b) < tolF(a, b, tol); }
bool FloatIsMoreOrEqual(float a, float b) { return FloatIsMoreOrEqual(a, b, -1.0f); }
bool FloatIsMoreOrEqual(float a, float b, float tol) { return a >= b || std::fabs(a - b) < tolF(a, b, tol); }
// Uses the absolute tolerance alone, since zero offers no magnitude to scale by.
bool FloatIsZero(float x) { return std::fabs(x) < zrFloatAbsTol; }
bool FloatIsZero(float x, float tol) { return std::fabs(x) < (tol < 0 ? zrFloatAbsTol : tol); }

bool DoublesAreEqual(double a, double b) { return std::fabs(a - b) < defTolD(a, b); }
bool DoublesAreEqual(double a, double b, double tol) { return std::fabs(a - b) < tolD(a, b, tol); }
bool DoubleIsLess(double a, double b) { return DoubleIsLess(a, b, -1.0); }
bool DoubleIsLess(double a, double b, double tol) { return a < b && !(std::fabs(a - b) < tolD(a, b, tol)); }
bool DoubleIsMore(double a, double b) { return DoubleIsMore(a, b, -1.0); }
bool DoubleIsMore(double a, double b, double tol) { return a > b && !(std::fabs(a - b) < tolD(a, b, tol)); }
bool DoubleIsLessOrEqual(double a, double b) { return DoubleIsLessOrEqual(a, b, -1.0); }
bool DoubleIsLessOrEqual(double a, double b, double tol) { return a <= b || std::fabs(a - b) < tolD(a, b, tol); }
bool DoubleIsMoreOrEqual(double a, double b) { return DoubleIsMoreOrEqual(a, b, -1.0); }
bool DoubleIsMoreOrEqual(double a, double b, double tol) { return a >= b || std::fabs(a - b) < tolD(a, b, tol); }
bool DoubleIsZero(double x) { return std::fabs(x) < zrDoubleAbsTol; }
bool DoubleIsZero(double x, double tol) { return std::fabs(x) < (tol < 0 ? zrDoubleAbsTol : tol); }

bool DPointsAreEqual_(const PointT<double>& p, const PointT<double>& q)
{
    // Each coordinate is judged by itself with a tolerance of its own size, so this is not a test
    // of the distance between the points.
    return DoublesAreEqual(p.x, q.x) && DoublesAreEqual(p.y, q.y);
}
bool DPointsAreEqual(const PointT<double>& p, const PointT<double>& q, double tol)
{
    return DoublesAreEqual(p.x, q.x, tol) && DoublesAreEqual(p.y, q.y, tol);
}
bool ComplexesAreEqual(const std::complex<double>& z, const std::complex<double>& w)
{
    return DoublesAreEqual(z.real(), w.real()) && DoublesAreEqual(z.imag(), w.imag());
}
bool ComplexesAreEqual(const std::complex<double>& z, const std::complex<double>& w, double tol)
{
    return DoublesAreEqual(z.real(), w.real(), tol) && DoublesAreEqual(z.imag(), w.imag(), tol);
}
bool DPointIsZero_(const PointT<double>& p) { return DoubleIsZero(p.x) && DoubleIsZero(p.y); }
bool DPointIsZero(const PointT<double>& p, double tol) { return DoubleIsZero(p.x, tol) && DoubleIsZero(p.y, tol); }
bool ComplexIsZero(const std::complex<double>& z) { return DoubleIsZero(z.real()) && DoubleIsZero(z.imag()); }
bool ComplexIsZero(const std::complex<double>& z, double tol)
{
    return DoubleIsZero(z.real(), tol) && DoubleIsZero(z.imag(), tol);
}
bool DRectsAreEqual_(const RectT<double>& r, const RectT<double>& s)
{
    return DoublesAreEqual(r.x1, s.x1) && DoublesAreEqual(r.y1, s.y1) && DoublesAreEqual(r.x2, s.x2) &&
           DoublesAreEqual(r.y2, s.y2);
}
bool DRectsAreEqual(const RectT<double>& r, const RectT<double>& s, double tol)
{
    return DoublesAreEqual(r.x1, s.x1, tol) && DoublesAreEqual(r.y1, s.y1, tol) && DoublesAreEqual(r.x2, s.x2, tol) &&
           DoublesAreEqual(r.y2, s.y2, tol);
}
// One vanishing side is enough. The default tolerance scales with the coordinates, so a thin
// rectangle far from the origin can count as empty while the same one near it does not.
bool DRectIsZeroSize(const RectT<double>& r) { return DoublesAreEqual(r.x1, r.x2) || DoublesAreEqual(r.y1, r.y2); }
bool DRectIsZeroSize(const RectT<double>& r, double tol)
{
    return DoublesAreEqual(r.x1, r.x2, tol) || DoublesAreEqual(r.y1, r.y2, tol);
}

// ---- rounding ----------------------------------------------------------------
int zrRoundDoubleToNearestInt(double x) { return static_cast<int>(x < 0 ? x - 0.5 : x + 0.5); }
// The cast cuts toward zero, so adding a half away from zero rounds halves outward: 2.5 gives 3
// and -2.5 gives -3. The result must fit an int, as for all the rounding functions here.
int zrRoundFloatToNearestInt(float x) { return static_cast<int>(x < 0 ? x - 0.5f : x + 0.5f); }
int zrRoundDoubleDownToInt(double x, double eps) { return static_cast<int>((x < 0 ? x - 1.0 : x) + eps); }
int zrRoundFloatDownToInt(float x, float eps) { return static_cast<int>((x < 0 ? x - 1.0f : x) + eps); }
// Mirror image of rounding down: 2.3 becomes 3.3 and gives 3, while 2 becomes 3 - eps and gives 2,
// which again needs a positive eps.
int zrRoundDoubleUpToInt(double x, double eps) { return static_cast<int>((x < 0 ? x : x + 1.0) - eps); }
int zrRoundFloatUpToInt(float x, float eps) { return static_cast<int>((x < 0 ? x : x + 1.0f) - eps); }

// ---- small functions -------------------------------------------------------------
double zrExp(double x) { return x < -709.0 ? 0.0 : std::exp(x); }
double zrLog10(double x) { return std::log10(x <= 0 ? 3.4e-308 : x); }
// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 is 4. The first test excludes 0 and
// keeps n - 1 from overflowing for the smallest int.
bool zrIsPowerOfTwo(int n) { return n >= 1 && (n & (n - 1)) == 0; }

// fmod keeps the sign of the angle, hence the added period. With period 360, 370 gives 10 and -30
// gives 330. For a positive period, non-negative angles end in [0, period) and negative ones in
// (0, period].
double zrLimitAngle(double angle, double period)
{
    double r = std::fmod(angle, period);
    if (angle < 0) r += period;
    return r;
}

// Splits |x| into m * 10^c, replaces m by a nearby simple value and puts the sign back. 270 has m
// 2.7 and c 2 and gives 250; 0.037 has m 3.7 and c -2 and gives 0.04.
double zrRoundToSimpleNumber(double x)
{
    const double ax = std::fabs(x);
    // Also keeps zero away from log10.
    if (ax < zrDoubleAbsTol) return 0.0;
    const double l = std::log10(ax);
    // The small push keeps exact powers of ten in their own decade despite
    // log10 landing a hair below the integer.
    int c = l < 0 ? static_cast<int>(l + l * 1e-12 - 1.0) : static_cast<int>(l + l * 1e-12);
    // Normally from 1 up to 10. An exact negative power such as 0.01 gets c = -3 and so m = 10,
    // which the step after the table turns back into 1 with c = -2.
    const double m = std::pow(10.0, l - c);
    // Each bound lies midway between its value and the next, and the last midway between 8 and 10.
    // The rows must stay in ascending order because the first bound above m wins.
    static const struct {
        double bound, value;
    } steps[] = {
        {1.1, 1.0}, {1.35, 1.2}, {1.75, 1.5}, {2.25, 2.0}, {2.75, 2.5},
        {3.5, 3.0}, {4.5, 4.0},  {5.5, 5.0},  {7.0, 6.0},  {9.0, 8.0},
    };
    double simple = 0.0;
    for (const auto& s : steps)
        if (m < s.bound) {
            simple = s.value;
            break;
        }
    // Still 0 means that m is 9 or more and rounds up to the next decade: 95 has m 9.5 and c 1 and
    // becomes 1 * 10^2.
    if (simple == 0.0) {
        simple = 1.0;
        ++c;
    }
    // 10^|c| by repeated squaring.
    double p = 1.0, base = 10.0;
    // For |c| = 5, binary 101, p takes the factors 10 and 10^4. The last squaring of base may
    // overflow to infinity, but that value is never used.
    for (unsigned e = static_cast<unsigned>(c < 0 ? -c : c); e; e >>= 1) {
        if (e & 1u) p *= base;
        base *= base;
    }
    const double r = simple * (c < 0 ? 1.0 / p : p);
    return x < 0 ? -r : r;
}

// Fills the list in ascending order, with repeated factors repeated: 60 gives 2, 2, 3, 5. Earlier
// contents are discarded, and n = 1 leaves the list empty.
void zrFindPrimeFactors(int n, List<int>& factors)
{
    factors.unalloc();
    // Taken from the original n and not lowered as n shrinks. For n below 1 it is 0, which skips
    // the loop; with n = 0 the inner division would never end.
    const int top = n > 0 ? static_cast<int>(std::sqrt(static_cast<double>(n))) : 0;
    // Composite i need no test, because their prime factors have already been divided out.
    for (int i = 2; i <= top; ++i)
        while (n % i == 0) {
            factors.append(i);
            n /= i;
        }
    // What remains of a positive n is one prime above the root: 28 has top 5, yields 2, 2 and
    // leaves 7. Zero or a negative n is entered unchanged.
    if (n != 1) factors.append(n);
}

// ---- C arrays ---------------------------------------------------------------------
namespace {

// Number of elements of lb..ub, 0 for an empty (or reversed) range.
long long rangeCount(int lb, int ub)
{
    // Computed in long long because the size of a range of ints can exceed an int.
    const long long n = static_cast<long long>(ub) - lb + 1;
    return n > 0 ? n : 0;
}

// One displaced block of n elements of the given size.  An empty range
// still gets a (one-element) block so the result can be told from a failure.
void* allocBlock(long long n, std::size_t elem, int lb, bool zero)
{
    const std::size_t count = static_cast<std::size_t>(n > 0 ? n : 1);
    if (count > static_cast<std::size_t>(-1) / elem) {
        if (n > 0) zrOutOfMemory(nullptr, "Out of memory");
        return nullptr;
    }
    void* p = zero ? std::calloc(count, elem) : std::malloc(count * elem);
    if (!p) {
        if (n > 0) zrOutOfMemory(nullptr, "Out of memory");
        return nullptr;
    }
    // Displace by -lb so that indices lb..ub address the block.
    return static_cast<char*>(p) - static_cast<std::ptrdiff_t>(lb) * static_cast<std::ptrdiff_t>(elem);
}

inline void freeBlock(void* p, std::size_t elem, int lb)
{
    // Undoes the shift made by allocBlock. For lb = 1 and 8-byte elements the caller's pointer
    // lies 8 bytes before the block, so it must not go to std::free directly, and lb and elem must
    // match the allocation.
    if (p) std::free(static_cast<char*>(p) + static_cast<std::ptrdiff_t>(lb) * static_cast<std::ptrdiff_t>(elem));
}

template <class T>
T* array1D(int lb, int ub)
{
    // Nothing is allocated while zrerr() signals an error, so callers must expect null for that
    // reason too.
    if (zrerr()) return nullptr;
    return static_cast<T*>(allocBlock(rangeCount(lb, ub), sizeof(T), lb, false));
}

template <class T>
void freeArray1D(T* p, int lb)
{
    freeBlock(p, sizeof(T), lb);
}

// Frees the rows from the last to the first and then the pointer block, in which the rows are
// found. Null rows are skipped, which lets array2D use this on a partly built array.
template <class T>
void freeArray2D(T** p, int rlb, int rub, int clb)
{
    if (!p) return;
    for (int r = rub; r >= rlb; --r)
        if (p[r]) freeBlock(p[r], sizeof(T), clb);
    freeBlock(p, sizeof(T*), rlb);
}

// Builds a block of row pointers and a separate block for each row, so p[r][c] works for the given
// bounds but consecutive rows need not adjoin in memory. The elements are not initialized.
template <class T>
T** array2D(int rlb, int rub, int clb, int cub)
{
    if (zrerr()) return nullptr;
    const long long rows = rangeCount(rlb, rub);
    T** p = static_cast<T**>(allocBlock(rows, sizeof(T*), rlb, true));
    if (!p) return nullptr;
    const long long cols = rangeCount(clb, cub);
    for (int r = rlb; r <= rub; ++r) {
        p[r] = static_cast<T*>(allocBlock(cols, sizeof(T), clb, false));
        if (!p[r] || zrerr()) {
            // Rows made so far (and the pointer block) go back to the heap.
            freeArray2D(p, rlb, r, clb);
            // allocBlock may have raised the error already, so it is raised here only if none
            // stands and the array has elements.
            if (!zrerr() && (rows > 0 && cols > 0)) zrOutOfMemory(nullptr, "Out of memory");
            return nullptr;
        }
    }
    return p;
}

// float and int share one implementation: both are 4-byte elements.
static_assert(sizeof(float) == sizeof(std::int32_t) && sizeof(int) == sizeof(std::int32_t),
              "4-byte float and int expected");

}  // namespace

// The 4-byte element type only sets the block size. freeArray1D<float> later computes the same
// shift, as the size assertion guarantees.
float* farray1D(int lb, int ub) { return reinterpret_cast<float*>(array1D<std::int32_t>(lb, ub)); }
int* iarray1D(int lb, int ub) { return reinterpret_cast<int*>(array1D<std::int32_t>(lb, ub)); }
double* darray1D(int lb, int ub) { return array1D<double>(lb, ub); }
std::complex<double>* cxarray1D(int lb, int ub) { return array1D<std::complex<double>>(lb, ub); }
// The upper bound is accepted but not used, since freeing needs only the lower one.
void free_farray1D(float* p, int lb, int) { freeArray1D(p, lb); }
void free_iarray1D(int* p, int lb, int) { freeArray1D(p, lb); }
void free_darray1D(double* p, int lb, int) { freeArray1D(p, lb); }
void free_cxarray1D(std::complex<double>* p, int lb, int) { freeArray1D(p, lb); }

float** farray2D(int rlb, int rub, int clb, int cub) { return array2D<float>(rlb, rub, clb, cub); }
int** iarray2D(int rlb, int rub, int clb, int cub) { return array2D<int>(rlb, rub, clb, cub); }
double** darray2D(int rlb, int rub, int clb, int cub) { return array2D<double>(rlb, rub, clb, cub); }
std::complex<double>** cxarray2D(int rlb, int rub, int clb, int cub)
{
    return array2D<std::complex<double>>(rlb, rub, clb, cub);
}
void free_farray2D(float** p, int rlb, int rub, int clb, int) { freeArray2D(p, rlb, rub, clb); }
void free_iarray2D(int** p, int rlb, int rub, int clb, int) { freeArray2D(p, rlb, rub, clb); }
void free_darray2D(double** p, int rlb, int rub, int clb, int) { freeArray2D(p, rlb, rub, clb); }
void free_cxarray2D(std::complex<double>** p, int rlb, int rub, int clb, int) { freeArray2D(p, rlb, rub, clb); }

// ---- timers -------------------------------------------------------------------------
std::uint32_t zrTimer() { return static_cast<std::uint32_t>(zrPlatformMonotonicMicros()); }

// Returns the time since the previous call from any thread, as all share one start value. The
// first call measures from the clock's own zero.
int myTimer()
{
    static std::atomic<std::uint64_t> previous{0};
    const std::uint64_t now = zrPlatformMonotonicMicros();
    // Reading the old value and storing the new one is a single atomic step, so two threads never
    // measure from the same start.
    const std::uint64_t before = previous.exchange(now);
    // The division drops the remainder, and it is not carried over: a difference of 2900 gives 2.
    return static_cast<int>((now - before) / 1000u);
}
