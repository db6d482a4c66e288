// Numeric helpers of every subsystem: tolerant comparison of floating-point
// numbers, points and rectangles; small min/max/mean/swap functions; rounding
// with tolerances and to simple values; prime factors; C arrays with
// arbitrary index bounds; microsecond and millisecond timers.
#ifndef ZRCORE_BASE_ZRNUMUTIL_H
#define ZRCORE_BASE_ZRNUMUTIL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstdint>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

// ---- tolerant comparison ---------------------------------------------------
// The default tolerance of a pair is max(max(|a|, |b|) * factor, floor); of a
// single number (the zero tests) it is the floor.  A negative explicit
// tolerance selects the default; a zero tolerance is never met.
constexpr float zrFloatRelTol = 1e-5f;
constexpr float zrFloatAbsTol = 3.4e-36f;
constexpr double zrDoubleRelTol = 2e-14;
constexpr double zrDoubleAbsTol = 1.7e-306;

// The one pi and imaginary unit of every subsystem (a file-local copy would
// clash with its neighbours' in a unity build).
constexpr double zrPi = 3.14159265358979323846;
constexpr std::complex<double> zrI(0.0, 1.0);

bool FloatsAreEqual(float a, float b);
bool FloatsAreEqual(float a, float b, float tol);
bool FloatIsLess(float a, float b);
bool FloatIsLess(float a, float b, float tol);
bool FloatIsMore(float a, float b);
bool FloatIsMore(float a, float b, float tol);
bool FloatIsLessOrEqual(float a, float b);
bool FloatIsLessOrEqual(float a, float b, float tol);
bool FloatIsMoreOrEqual(float a, float b);
bool FloatIsMoreOrEqual(float a, float b, float tol);
bool FloatIsZero(float x);
bool FloatIsZero(float x, float tol);

bool DoublesAreEqual(double a, double b);
bool DoublesAreEqual(double a, double b, double tol);
bool DoubleIsLess(double a, double b);
bool DoubleIsLess(double a, double b, double tol);
bool DoubleIsMore(double a, double b);
bool DoubleIsMore(double a, double b, double tol);
bool DoubleIsLessOrEqual(double a, double b);
bool DoubleIsLessOrEqual(double a, double b, double tol);
bool DoubleIsMoreOrEqual(double a, double b);
bool DoubleIsMoreOrEqual(double a, double b, double tol);
bool DoubleIsZero(double x);
bool DoubleIsZero(double x, double tol);

bool DPointsAreEqual_(const PointT<double>& p, const PointT<double>& q);
bool DPointsAreEqual(const PointT<double>& p, const PointT<double>& q, double tol);
bool ComplexesAreEqual(const std::complex<double>& z, const std::complex<double>& w);
bool ComplexesAreEqual(const std::complex<double>& z, const std::complex<double>& w, double tol);
bool DPointIsZero_(const PointT<double>& p);
bool DPointIsZero(const PointT<double>& p, double tol);
bool ComplexIsZero(const std::complex<double>& z);
bool ComplexIsZero(const std::complex<double>& z, double tol);
bool DRectsAreEqual_(const RectT<double>& r, const RectT<double>& s);
bool DRectsAreEqual(const RectT<double>& r, const RectT<double>& s, double tol);
bool DRectIsZeroSize(const RectT<double>& r);
bool DRectIsZeroSize(const RectT<double>& r, double tol);

// ---- rounding to int ---------------------------------------------------------
int zrRoundDoubleToNearestInt(double x);  // halves away from zero
int zrRoundFloatToNearestInt(float x);
int zrRoundDoubleDownToInt(double x, double eps);  // floor, unless within eps below an integer
int zrRoundFloatDownToInt(float x, float eps);
int zrRoundDoubleUpToInt(double x, double eps);  // ceiling, unless within eps above an integer
int zrRoundFloatUpToInt(float x, float eps);

// ---- small functions -----------------------------------------------------------
inline int zrMin(int a, int b) { return a < b ? a : b; }
inline int zrMin(int a, int b, int c) { return zrMin(zrMin(a, b), c); }
inline int zrMin(int a, int b, int c, int d) { return zrMin(zrMin(a, b), zrMin(c, d)); }
inline float zrMin(float a, float b) { return a < b ? a : b; }
inline float zrMin(float a, float b, float c) { return zrMin(zrMin(a, b), c); }
inline float zrMin(float a, float b, float c, float d) { return zrMin(zrMin(a, b), zrMin(c, d)); }
inline double zrMin(double a, double b) { return a < b ? a : b; }
inline double zrMin(double a, double b, double c) { return zrMin(zrMin(a, b), c); }
inline double zrMin(double a, double b, double c, double d) { return zrMin(zrMin(a, b), zrMin(c, d)); }
inline int zrMax(int a, int b) { return a > b ? a : b; }
inline int zrMax(int a, int b, int c) { return zrMax(zrMax(a, b), c); }
inline int zrMax(int a, int b, int c, int d) { return zrMax(zrMax(a, b), zrMax(c, d)); }
inline float zrMax(float a, float b) { return a > b ? a : b; }
inline float zrMax(float a, float b, float c) { return zrMax(zrMax(a, b), c); }
inline float zrMax(float a, float b, float c, float d) { return zrMax(zrMax(a, b), zrMax(c, d)); }
inline double zrMax(double a, double b) { return a > b ? a : b; }
inline double zrMax(double a, double b, double c) { return zrMax(zrMax(a, b), c); }
inline double zrMax(double a, double b, double c, double d) { return zrMax(zrMax(a, b), zrMax(c, d)); }

inline float zrMean(float a, float b) { return (a + b) * 0.5f; }
inline float zrMean(float a, float b, float c) { return (a + b + c) / 3.0f; }
inline float zrMean(float a, float b, float c, float d) { return (a + b + c + d) * 0.25f; }
inline double zrMean(double a, double b) { return (a + b) * 0.5; }
inline double zrMean(double a, double b, double c) { return (a + b + c) / 3.0; }
inline double zrMean(double a, double b, double c, double d) { return (a + b + c + d) * 0.25; }
inline std::complex<double> zrMean(const std::complex<double>& a, const std::complex<double>& b)
{
    return (a + b) / 2.0;
}
inline std::complex<double> zrMean(const std::complex<double>& a, const std::complex<double>& b,
                                   const std::complex<double>& c)
{
    return (a + b + c) / 3.0;
}
inline std::complex<double> zrMean(const std::complex<double>& a, const std::complex<double>& b,
                                   const std::complex<double>& c, const std::complex<double>& d)
{
    return (a + b + c + d) / 4.0;
}

inline void zrSwap(float& a, float& b)
{
    float t = a;
    a = b;
    b = t;
}
inline void zrSwap(double& a, double& b)
{
    double t = a;
    a = b;
    b = t;
}
inline void zrSwap(void*& a, void*& b)
{
    void* t = a;
    a = b;
    b = t;
}
inline void zrSwap(bool& a, bool& b)
{
    bool t = a;
    a = b;
    b = t;
}
inline void zrSwap(PointT<double>& a, PointT<double>& b)
{
    PointT<double> t = a;
    a = b;
    b = t;
}
inline void dswap(double& a, double& b) { zrSwap(a, b); }

// Clamps v in place: raised to lo when below, then lowered to hi when above.
inline void Limit(int& v, int lo, int hi)
{
    if (v < lo) v = lo;
    if (v > hi) v = hi;
}
inline void Limit(float& v, float lo, float hi)
{
    if (v < lo) v = lo;
    if (v > hi) v = hi;
}
inline void Limit(double& v, double lo, double hi)
{
    if (v < lo) v = lo;
    if (v > hi) v = hi;
}

inline double weightedVal(double a, double b, double w) { return a + (b - a) * w; }
inline float weightedVal(float a, float b, double w) { return static_cast<float>(a + (b - a) * w); }
inline std::complex<double> weightedVal(const std::complex<double>& a, const std::complex<double>& b, double w)
{
    return a + (b - a) * w;
}

double zrExp(double x);    // 0 below -709, where exp underflows anyway
double zrLog10(double x);  // x <= 0 is taken as 3.4e-308
inline bool zrIntIsEven(int n) { return n % 2 == 0; }
inline bool zrIntIsOdd(int n) { return n % 2 != 0; }
bool zrIsPowerOfTwo(int n);
double zrLimitAngle(double angle, double period);
double zrRoundToSimpleNumber(double x);
void zrFindPrimeFactors(int n, List<int>& factors);

// ---- C arrays with index bounds ------------------------------------------------
// A 1-D array lb..ub is one malloc block displaced by -lb; a 2-D array is a
// displaced block of row pointers and one displaced block per row.  Nothing
// is allocated while the calling thread's record holds an error; a failure
// for a non-empty range sets "Out of memory" with code 1 and returns null.
// The free functions accept null.
float* farray1D(int lb, int ub);
int* iarray1D(int lb, int ub);
double* darray1D(int lb, int ub);
std::complex<double>* cxarray1D(int lb, int ub);
void free_farray1D(float* p, int lb, int ub);
void free_iarray1D(int* p, int lb, int ub);
void free_darray1D(double* p, int lb, int ub);
void free_cxarray1D(std::complex<double>* p, int lb, int ub);

float** farray2D(int rlb, int rub, int clb, int cub);
int** iarray2D(int rlb, int rub, int clb, int cub);
double** darray2D(int rlb, int rub, int clb, int cub);
std::complex<double>** cxarray2D(int rlb, int rub, int clb, int cub);
void free_farray2D(float** p, int rlb, int rub, int clb, int cub);
void free_iarray2D(int** p, int rlb, int rub, int clb, int cub);
void free_darray2D(double** p, int rlb, int rub, int clb, int cub);
void free_cxarray2D(std::complex<double>** p, int rlb, int rub, int clb, int cub);

// ---- timers ----------------------------------------------------------------------
// Microseconds of the monotonic clock, wrapping after about 71.6 minutes;
// only differences mean anything.
std::uint32_t zrTimer();
// Milliseconds since the previous call (the first call's value means nothing).
int myTimer();

ZRCORE_API_END
#endif
