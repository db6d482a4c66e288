// The complex mode-list scan.  Complex eigenvalues cannot be bracketed on a
// real axis, so the scan runs the real scan on a lossless straight copy of
// the guide and follows every real mode it finds, by continuation in a
// weight from the lossless copy (0) to the complex guide (1), into a mode of
// the complex guide.  Only modes that survive the continuation reach the
// caller's sink.  Also: making regions and slabs lossless.
#ifndef TESSOLAN_ENGINES_WGCXSCAN_H
#define TESSOLAN_ENGINES_WGCXSCAN_H

#include <complex>
#include <functional>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"

class wgRegion;
class wgSlabWG;

// The engines the continuation works with.  The engine that owns the scan
// supplies them from its guide: the real engine of the lossless straight
// copy (given the real solver parameters), and the complex engine of the
// guide weighted w between that copy (0) and the complex guide (1).  Either
// may return null with the error record set.
struct wgCxScanEngines {
    std::function<wgRCalcEngine*(const wgSolverParms& realParms)> realEngine;
    std::function<wgCCalcEngine*(double weight, const wgEval& trial)> engineAt;
};

// The scan: modes reach perMode through ctx (which must be the mode-list
// builder's record: its cxScan slot holds the scan's context while the
// real scan runs and is cleared on every return).
void wgZidodScanComplex(wgCCalcEngine& e, const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                        wgBasisSetContext* ctx, const wgCxScanEngines& engines);

// One real mode (complex solver id, complex eigenvector) followed to weight
// 1; a mode of solver id 0 when the continuation gives up.  A step whose
// root lies maxMove or more (user units) from its prediction, or whose
// final root is one of taken, is rejected like a step whose refinement
// failed: the root belongs to a neighbouring mode.
wgEval ScanCxPlane(const wgEval& M0, const wgSolverParms& complexParms, const wgCxScanEngines& engines,
                   double maxMove = 1e300, const std::vector<std::complex<double>>* taken = nullptr);

// sqrt|1 - p^2| of the normalised eigenvectors' overlap p: 0 when parallel.
double wgEvecSine(const wgEval& a, const wgEval& b);

// Explicit tensors from the region's database material at lambda (material
// name cleared); with lossless, index n and extinction k become
// sqrt(n^2 - k^2) (1 where that is not positive) and the loss 0.
void wgRegionSetToReal(wgRegion& r, double lambda, bool lossless);
// Every layer of the slab; with lossless also the PML of both boundaries.
void wgSlabSetToReal(wgSlabWG& s, double lambda, bool lossless);

#endif
