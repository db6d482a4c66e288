// The complex one-dimensional mode finder: the TE or TM modes of a lossy,
// gainy or PML-terminated layer stack as complex values of bsq.  Modes are
// counted in the complex plane by the argument principle applied to the
// stack's characteristic function (the Wronskian of the fields shot in from
// the two boundaries), located in boxes of the bsq plane that follow the
// curves on which the complex Prufer phase of each layer is real, and
// polished by a secant iteration.
#ifndef TESSOLAN_SLAB_CSWGMODE_H
#define TESSOLAN_SLAB_CSWGMODE_H

#include <complex>
#include <vector>

#include "tessolan/engines/wgslabmode.h"
#include "zrcore/base/zrarray.h"

class wgSlabWG;

namespace swg {

// The phase w' with tan w' = z tan w on the principal branch.  With count
// set, branches receives the multiples of pi that bring Re w' within pi/2
// of Re w (w' itself is returned unchanged).
std::complex<double> transformPhase(std::complex<double> z, std::complex<double> w, bool count, int& branches);

// The complex Prufer phase (tan theta = kappa phi / phi') of the field
// started at the lower (lowerSide) or upper boundary, at the middle of
// matchLayer.  Writes bsq into the mode (an imaginary part below 1e-12 is
// taken as 0).  With countBranches the phase is continued across the
// principal-branch cuts once the walk has left the evanescent layers next
// to its boundary.  A boundary without start values sets the error record.
std::complex<double> phaseToMatch(wgSwgModeC& mode, const wgSlabWG& slab, bool lowerSide, int matchLayer,
                                  std::complex<double> bsq, bool countBranches);

// sin(theta) = s e^e, cos(theta) = c e^e with e = |Im theta|.
void scaledSinCos(std::complex<double> theta, std::complex<double>& s, std::complex<double>& c, double& e);

// The characteristic function at bsq = z with the given matching layer: the
// Wronskian of the fields shot in from both boundaries; the true value is
// W e^E.
void slabWronskian(const wgSlabWG& slab, wgSwgModeC& mode, std::complex<double> z, int layer, std::complex<double>& W,
                   double& E);

// The order function with matching layer a: (phase up + phase down)/pi - 1,
// a real integer at a mode.
std::complex<double> orderFunctionC(const wgSlabWG& slab, wgSwgModeC& mode, std::complex<double> z, int a,
                                    bool countBranches);

// One layer's order function at a point, and whether Re bsq lies above
// k0^2 Re eps_p of that layer.
struct OrdfnData {
    std::complex<double> F{0, 0};
    bool cut = false;
};
// out[j] for layers 1..count (index 0 unused).
void evalOrdfnData(std::vector<OrdfnData>& out, const wgSlabWG& slab, wgSwgModeC& mode, std::complex<double> z,
                   bool countBranches);

// Work done by a complex search, for callers that watch its cost.
struct ComplexSearchStats {
    long wEvals = 0;          // evaluations of the characteristic function
    long orderEvals = 0;      // evaluations of per-layer order functions
    int maxDepth = 0;         // deepest box subdivision
    bool keepPoints = false;  // record every point W was evaluated at
    std::vector<std::complex<double>> points;
};

// Zero count of W in the box [lo, hi] (corners: lower left, upper right)
// by the argument principle: n >= 0, -1 undecided (a zero on or near the
// boundary), -2 an edge too rough to sample.
int countZerosInBox(const wgSlabWG& slab, wgSwgModeC& mode, std::complex<double> lo, std::complex<double> hi,
                    ComplexSearchStats* stats = nullptr);

// Appends the modes in the box [lo, hi] to found: all of them (nmodes <= 0),
// or at least the nmodes of largest real part (a part of the box is passed
// over only once nmodes modes at or above its real parts are held).
// Returns false when an error ended the search.
bool boxSearchModes(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgModeC& mode, std::complex<double> lo,
                    std::complex<double> hi, int nmodes, ComplexSearchStats* stats = nullptr);

// The nmodes modes of polarisation pol (1 TE, 2 TM) of largest real bsq
// that lie below bsqMax, descending; the complex counterpart of
// FindSlabModes for stacks with complex permittivities and PMLs.  Stacks
// with PERIODIC or TRANSPARENT boundaries are refused.  On any failure,
// or a kill (error 503), the error record is set and out is left as it
// was.
void FindSlabModesC(const wgSlabWG& slab, Array1d<wgEvswg>& out, int pol, int nmodes, double bsqMax, double bsqMin,
                    ComplexSearchStats* stats = nullptr);

}  // namespace swg

#endif
