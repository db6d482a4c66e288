// The real one-dimensional mode finder: the TE or TM modes of a lossless
// layer stack, counted by the Prufer phase of the transverse field, each
// bracketed between trial values of bsq and polished to machine precision.
#ifndef TESSOLAN_SLAB_RSWGMODE_H
#define TESSOLAN_SLAB_RSWGMODE_H

#include <vector>

#include "tessolan/engines/wgslabmode.h"
#include "zrcore/base/zrarray.h"

class wgSlabWG;

namespace swg {

// Brent's method on f(x, ctx) between x1 and x2.  Sets "Root must be
// bracketed in zbrent" (and carries on) when the ends have one sign, and
// "Maximum number of iterations exceeded in zbrent" after 100 steps.
double zbrent(double (*f)(double, void*), void* ctx, double x1, double x2, double tol);

// The layer of greatest polarisation permittivity in first..last (circular).
int get_mmatch(const wgSlabWG& slab, int first, int last, bool tm);
// Largest and smallest k0^2 eps_p over first..last.
void kSqRange(int first, int last, const wgSwgModeR& mode, const wgSlabWG& slab, double& max, double& min);

// The order function at bsq: passes m at the m-th mode counted from 0;
// -4 where the matching layer is evanescent, -5 without start values.
double OrderFunction(wgSwgModeR& mode, const wgSlabWG& slab, double bsq);

// A run of layers first..last of a stack; (0, 0) is the whole stack.
struct SlabRegion {
    int first = 0, last = 0;
    bool operator==(const SlabRegion& o) const { return first == o.first && last == o.last; }
    bool operator!=(const SlabRegion& o) const { return !(*this == o); }
};

// The strength (sum of kappa d over an evanescent barrier) beyond which two
// parts of a stack are solved apart.  Their coupling, e^-strength relative,
// is then below what double precision resolves in bsq, so nothing is lost;
// weaker barriers leave a splitting the search resolves and keeps.
constexpr double kDecoupledStrength = 36.0;

// The regions of the non-periodic layer range first..last (0, 0: whole)
// that are decoupled at bsq: oscillating cores joined by barriers weaker
// than threshold, each widened by evanescent layers while their summed
// strength stays below it; from the top of the stack down.  One region
// spanning the stack is (0, 0); a periodic stack is one region (0, 0).
void findRegions(std::vector<SlabRegion>& regions, const wgSlabWG& slab, const wgSwgModeR& mode, int first, int last,
                 double bsq, double threshold);

// Modes of polarisation pol (1 TE, 2 TM) with real bsq in [bsqMin, bsqMax],
// descending; at most nmodes when nmodes > 0, all in the range otherwise
// (then bsqMin must be finite).  +-1e50 stand for unbounded ends.  On any
// failure the error record is set and out is left as it was.
void FindSlabModes(const wgSlabWG& slab, Array1d<wgEvswg>& out, int pol, int nmodes, double bsqMax, double bsqMin);

}  // namespace swg

#endif
