// Overlap integrals between the one-dimensional TE and TM modes of two
// slabs of equal height (the slices either side of a slice interface).
#ifndef TESSOLAN_FMM_FMMOVERLAP_H
#define TESSOLAN_FMM_FMMOVERLAP_H

#include "tessolan/engines/wgslabmode.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

class wgSlabWG;

// The five n x n matrices between the modes of slab 1 (rows) and slab 2
// (columns), modes 1..n of each list:
//   teOverlap    sum of int E1 E2
//   tmOverlap2   sum of int H1 H2 / eps22 of slab 2
//   tmOverlap1T  sum of int H1 H2 / eps22 of slab 1, stored transposed
//   teTmCoupling k0 [int E1 H2' / eps11,2 / b(TM2) + int E1' H2 / eps22,2 / b(TE1)]
//   tmTeCoupling k0 [int H1' E2 / eps11,1 / b(TM1) + int H1 E2' / eps22,1 / b(TE2)]
// Every mode is normalised on its own slab first.  false with the error
// record set on failure (a mode that does not fit its slab, a zero beta^2
// in a coupling, a kill); the matrices are then incomplete.
bool FMMSlabOverlaps(const wgSlabWG& slab1, const wgSlabWG& slab2, const Array1d<wgEvswg>& te1,
                     const Array1d<wgEvswg>& tm1, const Array1d<wgEvswg>& te2, const Array1d<wgEvswg>& tm2, int n,
                     double lambda, Matrix<double>& teOverlap, Matrix<double>& tmOverlap2, Matrix<double>& tmOverlap1T,
                     Matrix<double>& teTmCoupling, Matrix<double>& tmTeCoupling);

#endif
