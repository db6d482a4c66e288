// The difference matrices of a mode list: for a change of the cross-section
// given as a difference map (permittivity changes inside layer rectangles,
// moved slice edges, moved layer interfaces), the first-order overlaps of
// every pair of the list's active modes with the change.  mDiffCo takes the
// longitudinal field components with equal signs (pairs of modes running
// the same way), mDiffContra with opposite signs.  Both are symmetric,
// indexed over the active modes in list order (1-based).
//
// Normalisation: with the modes normalised as their profiles are
// (∫(E×H)·z dA = 1), the first-order change of mode i's propagation
// constant is δβ_i = ½·(2π c0/λ)·ε0·mDiffContra[i][i] per micrometre, λ in
// micrometres and c0 in m/s (the reciprocity product of a mode with itself
// pairs the forward wave with the backward one).
#ifndef TESSOLAN_DEVICES_SVDIFFMATRIX_H
#define TESSOLAN_DEVICES_SVDIFFMATRIX_H

#include "tessolan/devices/rwgmap.h"
#include "zrcore/linalg/zrmatrix.h"

class wgEVlistImpl;

// Fills list.mDiffCo and list.mDiffContra from D.  A one-dimensional
// effective-index cross-section leaves the rectangle part to the solver
// (each slice must then hold one layer: else "not a 2d geometry" and zero
// matrices); every other solver integrates the modes' profile grids and
// sampled lines.  Errors stay pending; the matrices then hold the sums so
// far.
void wgGenerateDiffMatrices(wgEVlistImpl& list, const RwgMap& D);

// How many times mode fields were fetched for difference matrices (grids,
// lines, points and the solver's own rectangle integrals), since start-up.
long wgDiffMatrixFieldLoads();

#endif
