// The six field components of a finite-difference mode, rebuilt from its
// eigenvector (the transverse electric field on the staggered grid) with one
// ring of ghost nodes that carries the boundary conditions.
//
// What the engine calls, in order, for one mode:
//   fdmBuildFields(mesh, vector, beta2, lambda, pol, fields)  once per mode;
//   fdmInterpolateField(mesh, fields, beta, x, y, code)       anywhere;
//   fdmAmplitudeLine / fdmCalcModeData (fdmmodedata.h)         profiles, data;
//   fdmTransferVector (fdminterp.h)                            a start vector
//     for another mesh, built from the mesh the vector was solved on.
// `mesh` is always the mesh the vector is laid out on; nothing here keeps a
// pointer to it.
//
// Layout of the vector (as the operator numbers its unknowns, 0-based here):
// the Ex unknowns (set 1, node (i, j) at ((i + 1/2) dx, j dy)) column by
// column, y fastest, then for the vectorial form the Ey unknowns (set 2, at
// (i dx, (j + 1/2) dy)) in the same order.  Polarisation 1 holds Ex only, 2
// Ey only, 3 both.  One-dimensional solves are stored expanded to the
// two-dimensional numbering (fdmMesh::ExpandEigenvectors).
//
// Stored convention (time factor exp(-i w t), fields exp(i beta z)): Ex, Ey
// as they are; Hx and Hy times u = beta/|beta|; i Ez times u; i Hz.  For a
// real positive beta^2 and a real vector every stored value is real.
// fdmInterpolateField restores the phases.
//
// The permittivity samples of the ghost ring are read from the mesh's
// margin: the engine fills the margin (as it does for the operator).
#ifndef TESSOLAN_FDM_FDMFIELDS_H
#define TESSOLAN_FDM_FDMFIELDS_H

#include <complex>
#include <cstdint>
#include <vector>

#include "tessolan/fdm/fdmmesh.h"
#include "tessolan/fdm/fdmvector.h"
#include "zrcore/base/zrarray.h"

// Wave impedance of free space (ohm) and its reciprocal.
constexpr double fdmZ0 = 376.73031341175846;
constexpr double fdmInvZ0 = 1.0 / fdmZ0;

// fdmField6R / fdmField6C (fdmvector.h) hold the stored values of one node,
// c[code - 1]: the real build of the real engine, the complex build of the
// engine of lossy and leaky guides.  The complex build keeps the complex
// permittivities and, inside PMLs, the complex stretch factors.
using fdmFieldArrays = Array2d<fdmField6R>;
using fdmFieldArraysC = Array2d<fdmField6C>;

// Component codes.
enum { fdmEX = 1, fdmEY = 2, fdmEZ = 3, fdmHX = 4, fdmHY = 5, fdmHZ = 6 };

// A stored vector as the readers see it: n values from data, 0-based (a
// std::vector converts; the engine's 1-based arrays pass their block).
template <class T>
class fdmVectorViewT {
public:
    fdmVectorViewT(const T* data, int64_t n) : p(data), n_(data && n > 0 ? n : 0) {}
    fdmVectorViewT(const std::vector<T>& v) : p(v.data()), n_(int64_t(v.size())) {}  // NOLINT: implicit on purpose
    int64_t size() const { return n_; }
    T operator[](int64_t k) const { return p[k]; }

private:
    const T* p;
    int64_t n_;
};
using fdmVectorView = fdmVectorViewT<double>;
using fdmVectorViewC = fdmVectorViewT<std::complex<double>>;

// The propagation constant of a mode of eigenvalue beta2: the principal
// root, negated when its imaginary part dominates and is negative.
std::complex<double> fdmModeBeta(std::complex<double> beta2);

// Ex (Ey) at node (i, j) read from vector.  Beyond the node range the
// side's kind decides: the component's vanishing kind gives 0, periodic
// sides wrap, other walls clamp to the nearest end; an index still outside
// the range, or an entry past the vector's end, reads 0.
double fdmFieldEx(const fdmMesh& mesh, fdmVectorView vector, int i, int j, int pol);
double fdmFieldEy(const fdmMesh& mesh, fdmVectorView vector, int i, int j, int pol);
std::complex<double> fdmFieldEx(const fdmMesh& mesh, fdmVectorViewC vector, int i, int j, int pol);
std::complex<double> fdmFieldEy(const fdmMesh& mesh, fdmVectorViewC vector, int i, int j, int pol);

// The index box of the field arrays of a mesh: the nodes of both sets plus
// the ghost ring.
struct fdmFieldBox {
    int u, last, v, top;  // columns u..last, rows v..top
};
fdmFieldBox fdmFieldBounds(const fdmMesh& mesh);

// Builds fields over fdmFieldBounds(mesh) from the stored vector of the mode
// of eigenvalue beta2 at wavelength lambda.  A short vector reads as zeros.
// False, with the reason on the thread's error record (bad input, memory, a
// kill), and fields emptied, when it cannot.
bool fdmBuildFields(const fdmMesh& mesh, fdmVectorView vector, std::complex<double> beta2, double lambda, int pol,
                    fdmFieldArrays& fields);
bool fdmBuildFields(const fdmMesh& mesh, fdmVectorViewC vector, std::complex<double> beta2, double lambda, int pol,
                    fdmFieldArraysC& fields);

#endif  // TESSOLAN_FDM_FDMFIELDS_H
