// The S matrix of a joint between two waveguides from the overlaps of their
// mode lists: complete mode matching (0), normal and oblique Fresnel
// weighting (1, 2) and the engine's own overlaps (3, special complete).
//
// A mode list's overlap factors (the inverted Doolittle factors of its
// self-overlap matrix, kept in the list's overlapData) make its modes
// biorthonormal; they are computed once per set of modes under the list's
// lock and shared by every joint on the list.  Engines of a list's cache
// are used only when their spin lock was taken without waiting; otherwise a
// private engine of the same solver serves and is deleted afterwards.
#ifndef TESSOLAN_PROPAGATION_SVOVERLAP_H
#define TESSOLAN_PROPAGATION_SVOVERLAP_H

#include <complex>
#include <vector>

#include "tessolan/engines/wgjointalign.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgtrmatrix.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

class RTregionList;
class WGuide;
class wgEVlistImpl;
class wgEval;

using svcx = std::complex<double>;

// Fills out (lr nR x nL, ll nL x nL, rl nL x nR, rr nR x nR) for the active
// modes of the two lists.  Angles in degrees: both horizontal tilts, both
// vertical tilts, both rotations.  Failures on the thread's error record.
void EvalJointTR(wgTRmatrix& out, int method, wgJointAlignment& align, double h_tilt1, double h_tilt2,
                 double v_tilt1, double v_tilt2, double rotation1, double rotation2, wgEVlistImpl* leftList,
                 wgEVlistImpl* rightList, RTregionList* leftRegions, RTregionList* rightRegions, WGuide* leftGuide,
                 WGuide* rightGuide);

// Methods 0 and 3 (offsets of the right guide's centre in micrometres).
void SpecialCompleteTR(wgTRmatrix& out, int method, double xoffset, double yoffset, double h_tilt1, double h_tilt2,
                       double v_tilt1, double v_tilt2, double rotation1, double rotation2, wgEVlistImpl* leftList,
                       wgEVlistImpl* rightList, WGuide* leftGuide, WGuide* rightGuide);

// The joint the method's overlaps give between a mode list and itself,
// untilted and centred (not the identity that EvalJointTR takes for it):
// the identity only as far as the list's modes are orthonormal in those
// overlaps.
void EvalSelfJointTR(wgTRmatrix& out, int method, wgEVlistImpl* list, WGuide* guide);

// One port of a joint between one waveguide face and several side-by-side
// port guides: its mode list, the offsets of its centre from the face's
// centre (micrometres) and the vertical tilt on both sides (degrees).
struct svJointPort {
    wgEVlistImpl* list = nullptr;
    double xoffset = 0, yoffset = 0, v_tilt = 0;
};
// The joint of the face's active modes (left, nL) with the active modes of
// all ports in order (right, port 1's first).  Methods 0 and 3 match the
// face against the union of the ports' modes at once; methods 1 and 2 take
// each port's Fresnel overlaps.
void EvalPortsJointTR(wgTRmatrix& out, int method, wgEVlistImpl* leftList, const std::vector<svJointPort>& ports);

// Methods 1, 2: Fresnel-weighted overlaps; rl is lr transposed.
void Calc2dOverlaps(wgTRmatrix& out, int method, double xoffset, double yoffset, double h_tilt1, double h_tilt2,
                    double v_tilt1, double v_tilt2, double rotation1, double rotation2, wgEVlistImpl* leftList,
                    wgEVlistImpl* rightList, RTregionList* leftRegions, RTregionList* rightRegions);

// The list's overlap factors into factors (n x n): L^-1 strictly below the
// diagonal, U^-1 on and above it, S = L U the self-overlap matrix of the
// active modes.  Left empty on any error (a kill included).
void CalcOverlapFactors(Matrix<svcx>& factors, wgEVlistImpl* list);
// The list's factors, computed under its lock when empty; false when they
// could not be computed (error pending).
bool EnsureOverlapFactors(wgEVlistImpl* list);

// In-place Doolittle factorisation (no pivoting) of the n x n matrix F;
// "singular matrix?" and false on an exactly zero pivot.
bool LUDecompose(Matrix<svcx>& F, int n);
// D = L^-1 (unit lower), C = (U^-1)^T (lower) from the factors.
void SplitOverlapFactors(Matrix<svcx>& D, Matrix<svcx>& C, const Matrix<svcx>& factors);
// nx, ny of grid: the largest among the modes' profiles.
void SetGridFromModes(wgProfileGrid& grid, const Array1d<wgEval*>& modes);

// Work counters, for the tests and benchmarks that check what is shared:
// mode pairs overlapped by joints, and factor matrices computed.
// S made reciprocal (averaged with its transpose) and, among the modes
// flagged as carrying power on each side, passive: singular values above
// one brought back to one, the nearest passive S matrix.
void svKeepReciprocalAndPassive(wgTRmatrix& S, const std::vector<bool>& propL, const std::vector<bool>& propR);

long long svJointPairOverlaps();
long long svOverlapFactorRuns();

#endif
