// The plane-wave layer stack of a free-space joint: every plane wave of the
// joint's transform grid crosses the homogeneous layers between the two
// guide facets on its own, so the stack acts on a plane-wave vector as four
// diagonal matrices (one complex factor per entry).  The record of those
// diagonals, the factors of one interface and of one layer, their
// combination, the cascades of a whole stack from the left and from the
// right (partial cascades kept at every inner interface), and the forward
// and backward amplitudes at a depth inside one layer.
//
// A plane-wave vector (1-based) is made of blocks of NN = Nx·Ny entries in
// the order Ex, Hy, Ey, Hx, of which only the selected pair's blocks are
// present: routinetype 0 gives [Ex, Hy], 1 gives [Ey, Hx], 2 all four.
// Inside a block, entry Ny·px + py + 1 holds frequency bins (px, py) of the
// 2-D transform.  E blocks take the electric-field Fresnel factors, H
// blocks the magnetic-field ones.
#ifndef TESSOLAN_PROPAGATION_SVLAYERSTACK_H
#define TESSOLAN_PROPAGATION_SVLAYERSTACK_H

#include <complex>

#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/linalg/zrmatrix.h"

// The transform grid: Nx = nx + 1 by Ny = ny + 1 points, x from x0 to x1
// and y from y0 to y1 (the layout of a profile's grid).  The Fourier period
// is Nx (Ny) times the spacing.
struct FSgrid {
    int nx = 0, ny = 0;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// Entries of a plane-wave vector on grid: 2·NN for routinetype 0 or 1,
// 4·NN for 2.
int PlaneWaveCount(const FSgrid& grid, int routinetype);
// Storage position (1-based, within a block) of the plane wave with
// frequency numbers i - Nx/2 and j - Ny/2, for i in 1..Nx and j in 1..Ny.
int SpectrumIndex(int i, int j, int Nx, int Ny);

// Four diagonals, one factor per plane-wave vector entry.
struct TRstructV {
    using cx = std::complex<double>;
    Vector<cx> lr;  // transmission left to right
    Vector<cx> rl;  // transmission right to left
    Vector<cx> ll;  // reflection of a wave arriving from the left
    Vector<cx> rr;  // reflection of a wave arriving from the right

    // The Fresnel factors of a plane interface from index na (left) to nb
    // (right); they do not depend on a plane wave's direction.
    void SetInterface(const FSgrid& grid, double na, double nb, int routinetype);
    // The phase factors of a layer of index n and thickness d (um) at
    // wavelength lambda (um): exp(i kz d) with kz = sqrt(k² - kx² - ky²)
    // on the branch that propagates forward or decays; a wave that would
    // decay by more than e^80 gets 0.
    void SetPropagation(const FSgrid& grid, double n, int routinetype, double d, double lambda);
    // this := A followed by B (A on the left).  The result has A's length.
    void Combine(const TRstructV& A, const TRstructV& B);
};

// Index (real part of the first diagonal component) and thickness of a
// layer of a stack.
double StackLayerIndex(const wgLayer& l);
double StackLayerThickness(const wgLayer& l);

// The whole stack of layers (at least one) from a uniform medium of index
// nLeft to one of index nRight.  partial gets bounds 0..L-1: partial[k] is
// everything to the left of layer k + 1 (from the left medium through
// layer k and the interface on its right).
void CascadeLayers(TRstructV& result, const FSgrid& grid, double nLeft, double nRight, int routinetype, double lambda,
                   const List<wgLayer>& layers, Array1d<TRstructV>& partial);
// partial gets bounds 1..L: partial[k] is everything to the right of layer
// k (from the interface on its right through the following layers to the
// right medium of index nRight).
void CascadeLayersFromRight(const FSgrid& grid, double nRight, int routinetype, double lambda,
                            const List<wgLayer>& layers, Array1d<TRstructV>& partial);
// Plane-wave amplitudes at depth z inside a layer of index n and thickness
// t, with leftPart the left cascade's partial record before the layer and
// rightPart the right cascade's after it, for incoming vectors aL (from the
// left medium) and aR (from the right medium).  forward and backward keep
// the length the caller gave them.  An entry whose round-trip denominator
// is exactly zero (a lossless resonance of an ideal cavity) gets 0.
void LayerFieldAmplitudes(Vector<std::complex<double>>& forward, Vector<std::complex<double>>& backward,
                          const FSgrid& grid, double n, int routinetype, double t, double z, double lambda,
                          const TRstructV& leftPart, const TRstructV& rightPart, const Vector<std::complex<double>>& aL,
                          const Vector<std::complex<double>>& aR);

#endif
