// Overlaps of one-dimensional slab modes, built from the layer integrals of
// wglayeroverlap: the TE, TM and TE/TM coupling matrices between the modes
// of two slabs with coinciding layer boundaries (mode matching needs
// exactly these), the overlap of one mode of a slab with one of another
// over the run of layers the two share after alignment, and the helpers
// that make a stored mode record field-ready on a slab.
#ifndef TESSOLAN_SLAB_WGSLABOVERLAP_H
#define TESSOLAN_SLAB_WGSLABOVERLAP_H

#include "tessolan/engines/wgslabmode.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

class wgSlabWG;

namespace swg {

// The mode of record m on slab (fresh: never split) at lambda, polarisation
// pol 1 TE, else TM; uniform: the field 1 across the slab.  Normalised over
// all layers.  Errors of the field build stay pending.  Both builds: the
// complex one (wgSwgModeC) for lossy and PML-terminated stacks.
template <class T>
void SetMode(wgSwgMode<T>& mode, int pol, const wgSlabWG& slab, const wgEvswg& m, double lambda, bool uniform);

// A mode built on `fresh` carried onto `split`, a copy of fresh whose layers
// were split by matching (same stack, more interfaces, possibly zero-width
// pieces): its boundary values at every interface of split.  False (code
// error) when the two stacks are not the same.
template <class T>
bool CarryToSplitSlab(wgSwgMode<T>& mode, const wgSlabWG& fresh, const wgSlabWG& split);

// The integral of modeA times modeB over the layers A and B share from
// startA and startB on (both 1-based, as matching returns them).  TM modes
// carry 1/eps11 of their layer; of a TE/TM pair the derivative of the
// second mode enters.  A pending error ends the walk early.
template <class T>
void Calc1DModePairOverlap(T& result, const wgSlabWG& A, const wgSlabWG& B, const wgSwgMode<T>& modeA,
                           const wgSwgMode<T>& modeB, int startA, int startB);

// i + 0.3001 for the layer i with the largest boundary values (a later
// layer wins a tie), 0 for a mode of no layer.
template <class T>
double DominantLayerValue(const wgSwgMode<T>& mode);

// Layer-weighted overlaps of two modes A and B of one slab (the change of
// their coupling when the slab's layers change): with w_i the weight of
// layer i (w indexed 1..nLayers) and e_i its eps11,
//   TE, TE: out1 = sum w_i int A B,             out2 = 0
//   TM, TM: out1 = sum w_i / e_i int A B,       out2 = sum w_i / e_i int A' B'
//   TE, TM: out1 = sum w_i / e_i int A B',      out2 = 0
//   TM, TE: out1 = sum w_i / e_i int A' B,      out2 = 0
// The complex build stretches the outermost layers by their PML and takes
// unconjugated products.  Modes built for another slab or a short weight
// vector are a code error; a pending error (a kill) ends the sum early
// with what was summed so far.
template <class T>
void calcDiffOverlaps(T& out1, T& out2, const wgSlabWG& slab, const wgSwgMode<T>& A, const wgSwgMode<T>& B,
                      const Vector<T>& w);

}  // namespace swg

// Up to five matrices between the modes of slab 1 (n1 TE and TM modes, te1
// and tm1) and slab 2 (te2, tm2), whose layers must coincide:
//   teOverlap    [i][j] = sum_k int E1 E2
//   tmOverlap2   [i][j] = sum_k (1/eps22 of slab 2) int H1 H2
//   tmOverlap1T  [j][i] = sum_k (1/eps22 of slab 1) int H1 H2   (transposed)
//   teTmCoupling [i][j] = k0 [ (1/b_TM2) sum (1/eps11,2) int E1 H2'
//                            + (1/b_TE1) sum (1/eps22,2) int E1' H2 ]
//   tmTeCoupling [i][j] = k0 [ (1/b_TM1) sum (1/eps11,1) int H1' E2
//                            + (1/b_TE2) sum (1/eps22,1) int H1 E2' ]
// A null output is not computed; each output needs the arrays it reads.
// Outputs must be sized by the caller.  A mode of |beta^2/k0^2| < 1e-10 in
// a wanted coupling fails the call with the zero-beta message.
void Calc1DOverlapMatrix(Matrix<double>* teOverlap, Matrix<double>* tmOverlap2, Matrix<double>* tmOverlap1T,
                         Matrix<double>* teTmCoupling, Matrix<double>* tmTeCoupling, const wgSlabWG& slab1,
                         const wgSlabWG& slab2, const Array1d<wgSwgModeR>* te1, const Array1d<wgSwgModeR>* tm1,
                         const Array1d<wgSwgModeR>* te2, const Array1d<wgSwgModeR>* tm2, int n1, int n2, double k0);

#endif
