// Operations on one TE or TM mode of a layer stack: the per-layer
// transverse wave numbers, the field held as value and derivative at every
// interface, its evaluation anywhere across the stack, its normalisation,
// the start values at the stack's boundaries, and the interface and norm
// matrices whose null space holds the modes at a root.  Each operation
// exists for the lossless stack (wgSwgModeR: real permittivities, layers
// oscillating or evanescent) and for the lossy one (wgSwgModeC: complex
// permittivities and bsq, the outermost layers stretched by their PML).
#ifndef TESSOLAN_SLAB_SWGMODE_H
#define TESSOLAN_SLAB_SWGMODE_H

#include <complex>
#include <vector>

#include "tessolan/engines/wgslabmode.h"
#include "zrcore/linalg/zrmatrix.h"

class wgSlabWG;

namespace swg {

// sqrt|k2|; evanescent set when k2 < 0.
double sqrtAbs(double k2, bool& evanescent);
// Ratios that stay finite for evanescent layers of any thickness.
double rsinratio(double a, double b, bool evanescent);
double rcosratio(double a, double b, bool evanescent);
double rcot(double theta, bool evanescent);
double rcsc(double theta, bool evanescent);
// The complex forms: finite for phases of any imaginary part.
std::complex<double> ccot(std::complex<double> z);
std::complex<double> ccsc(std::complex<double> z);
std::complex<double> csinratio(std::complex<double> a, std::complex<double> b);
std::complex<double> ccosratio(std::complex<double> a, std::complex<double> b);

// eps11 (second false) or eps22 (second true), real part.
double LayerEps(const wgSlabWG& slab, int layer, bool second);
std::complex<double> LayerEpsC(const wgSlabWG& slab, int layer, bool second);
double LayerThickness(const wgSlabWG& slab, int layer);
// The thickness plus pml (1+i) of the lower boundary for layer 1 and of the
// upper boundary for the last layer.
std::complex<double> LayerThicknessC(const wgSlabWG& slab, int layer);
// kappa^2 at the mode's bsq, k0 and polarisation.
double LayerKappaSq(const wgSwgModeR& mode, const wgSlabWG& slab, int layer);
std::complex<double> LayerKappaSq(const wgSwgModeC& mode, const wgSlabWG& slab, int layer);

// Value and derivative inside layer `layer` at offset s from its bottom
// (complex build: the complex offset from the layer's PML-extended bottom).
void fieldInLayer(const wgSwgModeR& mode, const wgSlabWG& slab, int layer, double vb, double db, double vt, double s,
                  double& value, double& deriv);
void fieldInLayer(const wgSwgModeC& mode, const wgSlabWG& slab, int layer, std::complex<double> vb,
                  std::complex<double> db, std::complex<double> vt, std::complex<double> t, std::complex<double>& value,
                  std::complex<double>& deriv);

// boundaryField / boundaryDeriv from slabEval.ifaceVal.  A vector of the
// wrong length is a code error; the field vectors are then left unchanged.
void BuildAA(wgSwgModeR& mode, const wgSlabWG& slab);
void BuildAA(wgSwgModeC& mode, const wgSlabWG& slab);
// phi and dphi/dx at x; false (error set) when the mode was not built for
// this slab.  The complex build reaches into the PMLs outside the stack
// (x = -pml of the lower boundary is the outer end of the lower PML).
bool GetField(const wgSwgModeR& mode, const wgSlabWG& slab, double x, double& value, double& deriv);
bool GetField(const wgSwgModeC& mode, const wgSlabWG& slab, double x, std::complex<double>& value,
              std::complex<double>& deriv);
// Scales the field to unit integral of phi^2 (TE) or phi^2/eps22 (TM); the
// complex build integrates phi^2, not |phi|^2, PMLs included.
void Normalise(wgSwgModeR& mode, const wgSlabWG& slab);
void Normalise(wgSwgModeC& mode, const wgSlabWG& slab);

// Start pair at a boundary (upper side: derivative taken into the slab).
// false, nothing written, where the boundary gives none.
bool BoundaryStart(double& value, double& deriv, bool lowerSide, bool viaNeighbour, int layer, const wgSwgModeR& mode,
                   const wgSlabWG& slab);
bool BoundaryStart(std::complex<double>& value, std::complex<double>& deriv, bool lowerSide, bool viaNeighbour,
                   int layer, const wgSwgModeC& mode, const wgSlabWG& slab);

// Interface matrix M and norm matrix N of the region first..last at bsq
// (written into the mode).  false with the error record set when a row
// could not be formed.
bool BuildSlabMatrices(Matrix<double>& M, Matrix<double>& N, wgSwgModeR& mode, const wgSlabWG& slab, int first,
                       int last, bool limited, double bsq);
bool BuildSlabMatrices(Matrix<std::complex<double>>& M, Matrix<std::complex<double>>& N, wgSwgModeC& mode,
                       const wgSlabWG& slab, int first, int last, bool limited, std::complex<double> bsq);

// Independent modes at the mode's bsq appended to found unless already
// held; returns the number of null vectors taken.
int AddModesAtRoot(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgModeR& mode, int wanted, bool force);
int AddModesAtRoot(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgModeC& mode, int wanted, bool force);
// The which-th smallest singular value of the interface matrix of the
// mode's region at its bsq relative to the largest: at rounding level where
// the bsq holds which modes; -1 (the error record may be set) when the
// matrix cannot be formed.
double InterfaceSingularity(const wgSlabWG& slab, wgSwgModeR& mode, int which = 1);
// 0-based index + 1 of a mode in found that the mode duplicates, or 0.
int FindDuplicateMode(const std::vector<wgEvswg>& found, const wgSwgModeR& mode, const wgSlabWG& slab);
int FindDuplicateMode(const std::vector<wgEvswg>& found, const wgSwgModeC& mode, const wgSlabWG& slab);
// The first entry above 1e-8 (complex: its real part) made positive.
void FixSign(Vector<double>& v);
void FixSign(Vector<std::complex<double>>& v);

// The slab mode searches made on this thread (real and complex) and the
// evaluations of their order functions, counted where each is made: a
// solver's work is the difference of two readings.
struct Counters {
    long searches = 0;
    long orderEvaluations = 0;
};
Counters& ThreadCounters();

}  // namespace swg

#endif
