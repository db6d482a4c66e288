#include "zrcore/zentavis/zvpeak.h"

#include <algorithm>
#include <cmath>

void zvParabolaVertex(const float xs[3], const float ys[3], double& xv, double& yv)
{
    xv = yv = 0;
    const double x0 = xs[0], y0 = ys[0];
    const double d1 = double(xs[1]) - x0, d2 = double(xs[2]) - x0;
    const double c1 = double(ys[1]) - y0, c2 = double(ys[2]) - y0;
    if (d1 == 0) return;
    const double den = d1 * d1 * d2 - d2 * d2 * d1;
    if (den == 0) return;  // x2 equal to x0 or x1: no parabola through the points
    const double a = (c1 * d2 - c2 * d1) / den;
    // a straight line (or nearly): no vertex to speak of
    if ((std::fabs(double(ys[2])) + std::fabs(double(ys[1]))) * 1e-14 > std::fabs(a) * d2 * d2) return;
    const double b = (c1 - a * d1 * d1) / d1;
    const double e = -0.5 * b / a;
    xv = x0 + e;
    yv = a * e * e + b * e + y0;
}

void zvFindPeak(const float* x, const float* y, int lo, int hi, int start, float level, double& xPeak, double& yPeak,
                double& xLeft, double& xRight)
{
    xLeft = xRight = 0;
    xPeak = yPeak = 0;
    if (!x || !y || lo > hi) return;
    int p;
    if (start < lo) {
        p = lo + (hi - lo) / 2;
        for (int i = lo; i <= hi; ++i)
            if (y[i] > y[p]) p = i;
    } else {
        p = std::min(start, hi);
        // climb to the nearest local maximum; each step rises, so this ends
        for (;;) {
            if (y[p] < y[std::max(p - 1, lo)])
                --p;
            else if (y[p] < y[std::min(p + 1, hi)])
                ++p;
            else
                break;
        }
    }
    yPeak = y[p];
    if (p == lo) {
        xPeak = x[lo];
        yPeak = y[lo];
    } else if (p == hi) {
        xPeak = x[hi];
        yPeak = y[hi];
    } else {
        zvParabolaVertex(x + p - 1, y + p - 1, xPeak, yPeak);
    }
    const double t = double(level) * yPeak;

    if (p == hi) {
        xRight = xPeak;
    } else {
        int k = p;
        while (k < hi && !(y[k] < t)) ++k;
        if (k == lo) {
            // the peak sample itself is below the threshold (a level above 1
            // or a negative peak): no crossing to its left to interpolate
            xRight = xPeak;
        } else if (y[k] < t) {
            if (y[k] == y[k - 1]) {
                yPeak = 0;
                return;
            }
            xRight = x[k - 1] + (t - y[k - 1]) * (double(x[k]) - x[k - 1]) / (double(y[k]) - y[k - 1]);
        } else {
            xRight = x[hi];
        }
    }

    if (p == lo) {
        xLeft = xPeak;
        return;
    }
    int k = p;
    while (k > lo && !(y[k] < t)) --k;
    if (k == hi) {
        xLeft = xPeak;  // as on the right: the peak sample is below the threshold
    } else if (y[k] < t) {
        if (y[k] == y[k + 1]) {
            yPeak = 0;
            return;
        }
        xLeft = x[k + 1] + (t - y[k + 1]) * (double(x[k]) - x[k + 1]) / (double(y[k]) - y[k + 1]);
    } else {
        xLeft = x[lo];
    }
}
