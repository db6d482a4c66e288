// The characteristic function of an engine by symmetry class, and the
// cooperative step that every evaluation of W and every long search makes:
// it gives the run indicator a chance to keep the interface live and to
// turn a press of the kill button into error 503.
#ifndef TESSOLAN_ENGINES_WGCHARFN_H
#define TESSOLAN_ENGINES_WGCHARFN_H

#include "tessolan/engines/wgcalcengine.h"

// A step of its own (tests; null in the program, whose step is the
// project's breath, zrProjectBreatheHook): called once per step, may set
// error 503 on the calling thread.
extern void (*wgRunStepHook)();
// One step: the hook (or else the project's breath, which in the program
// pumps the windows at most every 0.2 s on the main thread), then whether
// the calling thread's record holds an error (true: stop).
bool wgRunStep();

// "errlim": relative tolerance of the root finders (default 1e-12).
extern double wgErrLim;

// Determinant of the LU factors in lu (order n, parity d) as an extended
// number; lu is factorised in place.  A row of zeros gives 0.
template <class T>
typename wgBig<T>::type wgLUDeterminant(Matrix<T>& lu, int n, Array1d<int>& pivots);

// W of class cls of ncls at x (user units).  ncls 0: the whole matrix
// (EvalW).  An error, a kill or a matrix the engine does not build gives 1.
template <class T>
void EvalWClass(typename wgBig<T>::type& W, wgCalcEngineT<T>& e, T x, int cls, int ncls, const wgZidodParms& zp,
                Array1d<Matrix<T>>& ws);

#endif
