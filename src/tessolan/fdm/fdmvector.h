// The layout of a finite-difference eigenvector and the six-component field
// record built from it.  Shared by the engines, the field builders and the
// overlap routines.
//
// An eigenvector holds the transverse electric field at the unknowns of one
// mesh: the Ex values at the x-staggered points (set 1: x from x1First to
// x1Last, within it y from y1First to y1Last), then, for the vectorial form,
// the Ey values at the y-staggered points (set 2, x2First..x2Last outer,
// y2First..y2Last inner).  The TE form (polarisation 1) holds set 1 only, the
// TM form (2) set 2 only.  One-dimensional runs are stored expanded into the
// same two-dimensional layout (the profile repeated along the uniform
// direction), so every stored vector of a mesh has FdmUnknownCount entries.
#ifndef TESSOLAN_FDM_FDMVECTOR_H
#define TESSOLAN_FDM_FDMVECTOR_H

#include <complex>
#include <cstdint>

#include "tessolan/fdm/fdmmesh.h"

// Polarisation codes of the finite-difference forms.
enum { fdmPOL_TE = 1, fdmPOL_TM = 2, fdmPOL_VEC = 3 };

// Ex, Ey, Ez, Hx, Hy, Hz at one node (component codes 1..6 in this order).
// The real build stores i*Ez and i*Hz for a guided mode so that a real
// eigenvector gives real arrays.
template <class T>
struct fdmField6 {
    T c[6] = {T(0), T(0), T(0), T(0), T(0), T(0)};
    T& ex() { return c[0]; }
    T& ey() { return c[1]; }
    T& ez() { return c[2]; }
    T& hx() { return c[3]; }
    T& hy() { return c[4]; }
    T& hz() { return c[5]; }
    const T& ex() const { return c[0]; }
    const T& ey() const { return c[1]; }
    const T& ez() const { return c[2]; }
    const T& hx() const { return c[3]; }
    const T& hy() const { return c[4]; }
    const T& hz() const { return c[5]; }
};
using fdmField6R = fdmField6<double>;
using fdmField6C = fdmField6<std::complex<double>>;

// Point counts of the two sets of a mesh.
inline int64_t fdmSet1Count(const fdmMesh& m)
{
    return int64_t(m.x1Last - m.x1First + 1) * int64_t(m.y1Last - m.y1First + 1);
}
inline int64_t fdmSet2Count(const fdmMesh& m)
{
    return int64_t(m.x2Last - m.x2First + 1) * int64_t(m.y2Last - m.y2First + 1);
}

// Entries of a stored eigenvector on mesh m (the expanded layout above):
// set 1 for TE, set 2 for TM, both for the vectorial form (2-D only).  0 for
// a combination that does not occur.
inline int64_t FdmUnknownCount(const fdmMesh& m, int dimension, int pol)
{
    if (pol == fdmPOL_TE) return fdmSet1Count(m);
    if (pol == fdmPOL_TM) return fdmSet2Count(m);
    if (pol >= fdmPOL_VEC && dimension == 0) return fdmSet1Count(m) + fdmSet2Count(m);
    return 0;
}

// 0-based position of Ex at set-1 point (i, j) and of Ey at set-2 point
// (i, j) in a stored vector (Ey: of the vectorial form; a TM vector starts
// at set 2 itself, pass withSet1 false).
inline int64_t fdmExIndex(const fdmMesh& m, int i, int j)
{
    return int64_t(i - m.x1First) * int64_t(m.y1Last - m.y1First + 1) + int64_t(j - m.y1First);
}
inline int64_t fdmEyIndex(const fdmMesh& m, int i, int j, bool withSet1)
{
    return (withSet1 ? fdmSet1Count(m) : 0) + int64_t(i - m.x2First) * int64_t(m.y2Last - m.y2First + 1) +
           int64_t(j - m.y2First);
}

#endif  // TESSOLAN_FDM_FDMVECTOR_H
