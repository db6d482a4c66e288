// Minimisation along a line of real functions whose values are
// extended-exponent numbers (such as |W|² of a characteristic function near
// a mode).  Abscissae are doubles; values and everything built from them
// (differences, the parabola through three points) are bigdouble, so values
// far outside the range of a double compare and interpolate correctly.
#ifndef TESSOLAN_ENGINES_WGLINEMIN_H
#define TESSOLAN_ENGINES_WGLINEMIN_H

#include <vector>

#include "tessolan/engines/bigdouble.h"
#include "zrcore/linalg/zrmatrix.h"

// f(x) into result; data is the caller's.
using wgBigFunc1 = void (*)(bigdouble& result, double x, void* data);

// f(x[1..n]) into result; x is 1-based.
using wgBigFuncN = void (*)(bigdouble& result, const double* x, void* data);

// Brackets a minimum starting from ax, bx (downhill from the better of the
// two): on return fb <= fa and fb <= fc.  A function that keeps falling
// along the search ends it after 1000 steps (or when the abscissae stop
// being finite) with "No minimum bracketed in BRACKET" on the error record
// and the last triple.
void BRACKET(double& ax, double& bx, double& cx, bigdouble& fa, bigdouble& fb, bigdouble& fc, wgBigFunc1 f, void* data);

// Brent's minimisation over the bracket (ax, bx, cx) with bx the best guess:
// returns the smallest value found and its abscissa in xmin.  After itmax
// iterations (or itmax < 1) "Too many iterations in BRENT" is set on the
// calling thread's error record.  A kill (error 503) pending on the thread
// ends the search at the best point so far.
bigdouble BRENT(double ax, double bx, double cx, wgBigFunc1 f, void* data, double tol, double& xmin, int itmax);

// What LINEMIN hands to LINEFUNC: the n-variable function along
// start + x * direction.
struct LineMinContext {
    int n = 0;
    std::vector<double> start;         // 1-based, n + 1 entries
    std::vector<bigdouble> direction;  // 1-based, n + 1 entries
    wgBigFuncN func = nullptr;
    void* data = nullptr;
};
bigdouble LINEFUNC(double x, LineMinContext& context);

// Moves p[1..n] to the minimum along xi[1..n] (bracketed from steps 0, 1,
// 2); xi becomes the step taken and fret the value there.
void LINEMIN(double* p, bigdouble* xi, int n, bigdouble& fret, wgBigFuncN func, void* data, int itmax, double tol);

// Forward-difference gradient with the absolute step 1e-6: g[1..n] from
// the value f0 at x (n evaluations; x is not changed).
void NUMGRAD(const Vector<double>& x, const bigdouble& f0, bigdouble* g, wgBigFuncN func, void* data);

// One steepest-descent step for a function of two variables: x moves to
// the minimum along the negative gradient.  A zero gradient leaves x where
// it is with its value in fret.
void DESCENTSTEP(Vector<double>& x, double tol, bigdouble& fret, wgBigFuncN func, void* data, int itmax);

#endif
