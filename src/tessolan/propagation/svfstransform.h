// The free-space joint transform: the S matrix of a gap between the end
// facet of one guide and the start facet of another, filled with a stack
// of homogeneous layers and crossed as a spectrum of plane waves.  Every
// mode of each side is launched through its facet into a uniform medium
// (the index of that side's first mode), sampled on a common transform
// grid and Fourier transformed; the plane waves cross the layer stack with
// its diagonal factors (svlayerstack.h), are transformed back and
// projected onto the other side's launched fields.  The direct reflection
// at each facet is always included; at order 1 the plane waves are
// re-reflected once at both facets (the local Fresnel factor of each
// facet, applied in real space).
#ifndef TESSOLAN_PROPAGATION_SVFSTRANSFORM_H
#define TESSOLAN_PROPAGATION_SVFSTRANSFORM_H

#include <complex>
#include <vector>

#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgtrmatrix.h"
#include "tessolan/propagation/svlayerstack.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

class wgEval;

// Transform size of one axis for a requested size: 16 below 32, else the
// largest power of two not above it.
int FSTransformSize(int requested);

// How far a mode's power on the transform grid may lie from its power on
// its own grid before the joint refuses the grid as too coarse for it.
constexpr double kFSResolveTolerance = 0.05;
// How much of the field diffracted across the gap may reach a window half
// a transform box away before the joint refuses the box as too small: the
// periodic transform puts images of the windows one box apart, and what
// reaches them returns as an error of the S matrix of about half as much.
constexpr double kFSBoxTolerance = 1e-3;

// The joint's S matrix into TR (lr mR x mL, ll mL x mL, rl mL x mR,
// rr mR x mR).  Offsets of the right window's centre from the left one's
// in um, angles in degrees; left and right are the active modes of each
// side; nL and nR the real effective indices of each side's first mode;
// layers the stack between the facets (at least one).  Leaves the modes'
// plane-wave vectors in the rows of U (mL x P) and V (mR x P), each
// vector contiguous, scaled for unit-normalised modes; the left-to-right
// partial cascades in partial and the transform grid (relative to the left
// window's lower-left corner) in grid.  Failures on the thread's error
// record; TR then keeps the identity sizes.
void EvalTRSpaceJoin(wgTRmatrix& TR, double xoff, double yoff, double h_tilt1, double h_tilt2, double v_tilt1,
                     double v_tilt2, double rotation1, double rotation2, const Array1d<wgEval*>& left,
                     const Array1d<wgEval*>& right, double xscale, double yscale, int nxsize, int nysize,
                     int routinetype, double nL, double nR, const List<wgLayer>& layers, int order,
                     Matrix<std::complex<double>>& U, Matrix<std::complex<double>>& V,
                     Array1d<TRstructV>& partial, FSgrid& grid);

// The field of plane-wave vector v on the transform grid: the selected
// components transformed back (exp(-2πi…), divided by NN) into a complex
// profile with Ez, Hz zero, the index n everywhere, propagation constant
// beta and all six components marked present.
void PlaneWaveField(wgVMProfile& out, const Vector<std::complex<double>>& v, const FSgrid& grid, int routinetype,
                    double n, double beta);

// profile copied, tilted by h_tilt (along y) and v_tilt (along x) with its
// grid stretched by 1/cos of the tilts.
void TiltedProfileCopy(wgVMProfile& out, wgVMProfile& profile, double h_tilt, double v_tilt);
// The plane-wave vector of a near field on its own (full) grid: the
// selected components transformed with exp(+2πi…), unscaled.
void ProfileSpectrum(Vector<std::complex<double>>& out, wgVMProfile& profile, int routinetype);
// The local reflection factor r = (nm - n)/(nm + n) of a facet of local
// index n (from the reference profile's permittivity) seen from a uniform
// medium of index nm, at every grid point (row-major, x outer); 0 where
// the permittivity is undefined.
void FacetReflectionArray(std::vector<std::complex<double>>& r, wgVMProfile& reference, double nm);
// Every column of M (plane-wave vectors on an Nx x Ny grid) becomes the
// spectrum of its field multiplied by r in real space (E blocks by r, H
// blocks by -r): the 2-D circular convolution of each block with r's
// spectrum, in O(NN log NN) per block.
void ApplyFacetReflection(const std::vector<std::complex<double>>& r, Matrix<std::complex<double>>& M, int Nx,
                          int Ny, int routinetype);

#endif
