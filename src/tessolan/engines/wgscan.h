// The mode-list scans of the engine bases.  The real scan walks the trial
// eigenvalue down from the top of the range, follows every singular value
// of every symmetry class as a signed smooth function, adapts its step to
// how well three samples predict the fourth (for the values not far above
// the smallest of their class), and isolates each sign change
// into a mode that it hands to the per-mode sink once, in descending order.
// The complex scan runs the real scan on a lossless straight copy of the
// guide and continues each real mode into the complex guide.
#ifndef TESSOLAN_ENGINES_WGSCAN_H
#define TESSOLAN_ENGINES_WGSCAN_H

#include <complex>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"

class wgSVDstateR;

// Tolerance of the relative step error of the real scan.
constexpr double wgScanStepTolerance = 0.02;
// Upper bound of trial values of one real scan (rejected steps included);
// reaching it ends the scan with an error.
constexpr long wgScanMaxTrials = 2000000;

// Checks an engine kind adds to the real scan (the film mode matching
// engine: effective-index estimates of the modes, and its searches for
// intermediate and degenerate modes near the modes of a step).  Any member
// may be null.  An error they set ends the scan.
struct wgScanChecks {
    // Estimates of up to `count` modes in [lower, upper], descending.
    void (*estimate)(wgRCalcEngine& e, const wgZidodParms& zp, double upper, double lower, int count,
                     std::vector<wgEval>& out) = nullptr;
    void (*intermediate)(std::vector<wgEval>& stepModes, const std::vector<wgEval>& prevModes,
                         const std::vector<wgEval>& estimates, wgRCalcEngine& e, const wgZidodParms& zp) = nullptr;
    void (*degenerate)(std::vector<wgEval>& stepModes, const std::vector<wgEval>& prevModes,
                       const wgSVDstateR& prevState, std::vector<wgEval>& recordedModes,
                       const std::vector<wgEval>& estimates, wgRCalcEngine& e, const wgZidodParms& zp) = nullptr;
    // The parity of the number of roots between beta^2 a and b (1 odd, 0
    // even, -1 unknown): a class's one sign change of a step over an even
    // number of roots is a pole, which needs no bisection to tell.
    int (*rootParity)(wgRCalcEngine& e, double a, double b) = nullptr;
};
// The checks of engines of class `engineClass` (exact class, not derived
// ones); registering again replaces them.
void wgRegisterScanChecks(const zrClassInfo* engineClass, const wgScanChecks& checks);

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
