// The highest local maxima of a sampled curve y(x).
#ifndef ZRCORE_NUMERICS_ZRPEAKS_H
#define ZRCORE_NUMERICS_ZRPEAKS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

// Scans x[0..n-1], y[0..n-1] (x ascending) in consecutive windows of
// `window` samples (at least 2), takes each window maximum that is a true
// local maximum, refines it by parabolas through neighbouring samples,
// merges peaks closer than half a window's x extent and keeps the maxPeaks
// highest.  peakX/peakY: maxPeaks entries each, allocated with new[] when
// null (the caller frees them either way); unused entries are 0.  They come
// back sorted ascending by position, or by height when byHeight.  Returns the
// number of peaks found, or -1 for bad arguments (n < window, null data,
// maxPeaks <= 0) or a refinement that fails.
int getLargestPeaks(float* x, float* y, int n, float*& peakX, float*& peakY, int maxPeaks, int window, bool byHeight);

ZRCORE_API_END
#endif  // ZRCORE_NUMERICS_ZRPEAKS_H
