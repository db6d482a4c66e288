// Minimisation along a line of real functions whose values are
// extended-exponent numbers (such as |W|² of a characteristic function near
// a mode).  Abscissae are doubles; values and everything built from them
// (differences, the parabola through three points) are bigdouble, so values
// far outside the range of a double compare and interpolate correctly.
#ifndef TESSOLAN_ENGINES_WGLINEMIN_H
#define TESSOLAN_ENGINES_WGLINEMIN_H

#include "tessolan/engines/bigdouble.h"

// f(x) into result; data is the caller's.
using wgBigFunc1 = void (*)(bigdouble& result, double x, void* data);

// Brent's minimisation over the bracket (ax, bx, cx) with bx the best guess:
// returns the smallest value found and its abscissa in xmin.  After itmax
// iterations (or itmax < 1) "Too many iterations in BRENT" is set on the
// calling thread's error record.  A kill (error 503) pending on the thread
// ends the search at the best point so far.
bigdouble BRENT(double ax, double bx, double cx, wgBigFunc1 f, void* data, double tol, double& xmin, int itmax);

#endif
