// Peak finding in sampled curves, shared by the interactive chart tools: the
// peak is found among the samples, refined by the vertex of the parabola
// through it and its two neighbours, and the curve's crossings of a fraction
// of the peak value on either side are interpolated linearly (the width at
// half maximum, 1/e or 1/e^2).
#ifndef ZRCORE_ZENTAVIS_ZVPEAK_H
#define ZRCORE_ZENTAVIS_ZVPEAK_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

// The vertex of the parabola through three points; (0, 0) when the points
// are degenerate (equal abscissae, or too little curvature to tell).
void zvParabolaVertex(const float xs[3], const float ys[3], double& xv, double& yv);

// The peak of y[lo..hi] over x[lo..hi].  With start < lo the highest sample
// is taken (the middle one on ties); otherwise the search climbs from start
// to the nearest local maximum.  xLeft and xRight are where the curve falls
// below level * yPeak on either side: x[lo] or x[hi] when it never does,
// xPeak when the peak is the end sample.  yPeak is 0 when a crossing cannot
// be placed (a flat step through the threshold).
void zvFindPeak(const float* x, const float* y, int lo, int hi, int start, float level, double& xPeak, double& yPeak,
                double& xLeft, double& xRight);

// The names the line chart tools know them by.
inline void zvParabolaPeak(const float xs[3], const float ys[3], double& xv, double& yv)
{
    zvParabolaVertex(xs, ys, xv, yv);
}
inline void zvPeakSearch(const float* x, const float* y, int lo, int hi, int start, float level, double& xPeak,
                         double& yPeak, double& xLeft, double& xRight)
{
    zvFindPeak(x, y, lo, hi, start, level, xPeak, yPeak, xLeft, xRight);
}

ZRCORE_API_END
#endif
