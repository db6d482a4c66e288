// Coupling coefficients between the modes of an effective-index section
// when a parameter of the structure changes: from each pair of modes'
// lateral fields on the guide's lateral slab and one weight per slice
// (what the parameter change does to that slice), two symmetric matrices.
#ifndef TESSOLAN_EIM_EIMDIFFCOEFFS_H
#define TESSOLAN_EIM_EIMDIFFCOEFFS_H

#include <complex>

#include "tessolan/engines/wgeval.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

class wgEffIdxEngineR;
class wgEffIdxEngineC;

// A and B become n x n (n modes, 1-based) and zero, then [i][j] = [j][i] for
// every pair of the same vertical order.  Modes of one vertical order must
// share their vertical wave number (else code error 507 after the pair is
// written).  weights: one per slice of the engine's guide.  Errors stay in
// the thread's record; the entries written so far stay.
void Calc1DDiffCoeffs(Array2d<std::complex<double>>& A, Array2d<std::complex<double>>& B, const Array1d<wgEval>& modes,
                      wgEffIdxEngineR& engine, const Vector<double>& weights);
// The complex engine's form: complex weights, unconjugated products.
void Calc1DDiffCoeffs(Array2d<std::complex<double>>& A, Array2d<std::complex<double>>& B, const Array1d<wgEval>& modes,
                      wgEffIdxEngineC& engine, const Vector<std::complex<double>>& weights);

#endif
