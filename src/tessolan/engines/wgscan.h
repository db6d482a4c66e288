// The mode-list scans of the engine bases.  The real scan walks the trial
// eigenvalue down from the top of the range, follows every singular value
// of every symmetry class as a signed smooth function, adapts its step to
// how well three samples predict the fourth, and isolates each sign change
// into a mode that it hands to the per-mode sink once, in descending order.
// The complex scan runs the real scan on a lossless straight copy of the
// guide and continues each real mode into the complex guide.
#ifndef TESSOLAN_ENGINES_WGSCAN_H
#define TESSOLAN_ENGINES_WGSCAN_H

#include <complex>

#include "tessolan/engines/wgcalcengine.h"

// Tolerance of the relative step error of the real scan.
constexpr double wgScanStepTolerance = 0.02;
// Upper bound of trial values of one real scan (rejected steps included);
// reaching it ends the scan with an error.
constexpr long wgScanMaxTrials = 2000000;

// The real scan (the body of wgRCalcEngine::FindModes).
void wgZidodScanReal(wgRCalcEngine& e, const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                     wgBasisSetContext* ctx);

// The value at t of the straight line through (x1, y1), (x2, y2), and of
// the parabola through three points.
std::complex<double> ExtrapolateLinear(double t, double x1, std::complex<double> y1, double x2,
                                       std::complex<double> y2);
std::complex<double> ExtrapolateQuadratic(double t, double x1, std::complex<double> y1, double x2,
                                          std::complex<double> y2, double x3, std::complex<double> y3);

#endif
