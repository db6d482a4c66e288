// Polishing of one mode of an engine from a start value: a secant search on
// the determinant W (Find2DMode), a secant search on one tracked singular
// value (Find2DMode2), the engine bases' FindRoot that combines them with
// eigenvector tracking, and the boxed complex root finder of the interactive
// root scanner (wgVfindroot2).
#ifndef TESSOLAN_ENGINES_WGMODEFIND2D_H
#define TESSOLAN_ENGINES_WGMODEFIND2D_H

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgsvtrack.h"

// What the last secant search on W (wgFind2DMode) of the calling thread did:
// the secant steps it took and the relative size |dx|/|x| of its last step.
// A converged search ends on a step below "errlim" (wgErrLim).
struct wgPolishReport {
    int steps = 0;
    double lastRelStep = 0;
    bool converged = false;
};
wgPolishReport wgLastPolishReport();

// Secant search on W from x0 (user units).  A mode of solver id 0 on
// failure; a W that does not change between two points, or a step that does
// not lower |W|, is a failure, never a root.
template <class T>
wgEval wgFind2DMode(wgCalcEngineT<T>& e, T x0);

// Secant search on s(j) of R projected on W(x); x is left at the last
// iterate.  true when converged to errlim (relative).
template <class T>
bool wgFind2DMode2(T& x, const wgSVDstateT<T>& R, wgCalcEngineT<T>& e, int j, int limit);

// The bases' FindRoot (flags: wgFR_TRACK_ONLY).
template <class T>
wgEval wgFindRootT(wgCalcEngineT<T>& e, const wgEval& start, int innerLimit, int flags);

// Secant steps inside a box of half-widths |re r|, |im r| that moves with
// the iterate, with a steepest-descent step on |W|^2 when the secant stalls
// or leaves the box.  x is updated; a mode of solver id 0 on failure.
wgEval wgVfindroot2(wgCCalcEngine& e, cx& x, cx r, double h);

#endif
