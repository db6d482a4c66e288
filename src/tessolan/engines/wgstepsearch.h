// The step search: the modes of one engine inside an interval of trial
// values when no start values are known.  1/W^2 is sampled on a grid that
// every pass refines by halving each interval; a zero of W is a peak there
// and a pole a dip, so the two cannot be confused.  Each peak is refined by
// minimising W^2, checked, polished by FindRoot and filed; its abscissa is
// then marked so that it is not reported again.
#ifndef TESSOLAN_ENGINES_WGSTEPSEARCH_H
#define TESSOLAN_ENGINES_WGSTEPSEARCH_H

#include <vector>

#include "tessolan/engines/wgcalcengine.h"

template <class T>
using wgWClassFunc = void (*)(typename wgBig<T>::type& W, wgCalcEngineT<T>& e, T x, int cls, int ncls,
                              const wgZidodParms& zp, Array1d<Matrix<T>>& ws);

// Searches class cls of ncls (0, 0: the whole matrix) between x1 and x2
// (either order; x0 the first split point when inside).  pointLimit 0: no
// limit on samples.  New modes go into found in descending order; modes
// equal to one of known are only marked.  remaining -1: no limit; else the
// search ends when that many modes were filed.
template <class T>
void StepSearchRoot(std::vector<wgEval>& found, const std::vector<wgEval>& known, T x0, T x1, T x2, int pointLimit,
                    wgCalcEngineT<T>& e, wgWClassFunc<T> W, int cls, int ncls, const wgZidodParms& zp, int remaining);

// StepSearchRoot for every class of the engine; modeLimit -1: no limit.
template <class T>
void StepSearchModes(std::vector<wgEval>& found, const std::vector<wgEval>& known, T x0, T x1, T x2, int pointLimit,
                     wgCalcEngineT<T>& e, const wgZidodParms& zp, int modeLimit);

#endif
