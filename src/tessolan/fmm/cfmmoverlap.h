// Overlaps between the complex one-dimensional modes of two slabs of equal
// height: lossy layers and PML top and bottom walls.
#ifndef TESSOLAN_FMM_CFMMOVERLAP_H
#define TESSOLAN_FMM_CFMMOVERLAP_H

#include <complex>

#include "tessolan/engines/wgslabmode.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

class wgSlabWG;

// The five matrices of FMMSlabOverlaps between complex slab modes:
// unconjugated integrals (the modes of a lossy slab are orthogonal in that
// product), each mode normalised to unit integral of phi^2 (TE) or
// phi^2 / eps22 (TM) over its slab, PMLs included.  false with the error
// record set on failure.
bool FMMSlabOverlapsC(const wgSlabWG& slab1, const wgSlabWG& slab2, const Array1d<wgEvswg>& te1,
                      const Array1d<wgEvswg>& tm1, const Array1d<wgEvswg>& te2, const Array1d<wgEvswg>& tm2, int n,
                      double lambda, Matrix<std::complex<double>>& teOverlap, Matrix<std::complex<double>>& tmOverlap2,
                      Matrix<std::complex<double>>& tmOverlap1T, Matrix<std::complex<double>>& teTmCoupling,
                      Matrix<std::complex<double>>& tmTeCoupling);

#endif
