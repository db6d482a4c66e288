// Field values of a finite-difference mode anywhere in the window, and the
// resampling of a mode onto the unknowns of another mesh (a start vector for
// the eigen solve there).
#ifndef TESSOLAN_FDM_FDMINTERP_H
#define TESSOLAN_FDM_FDMINTERP_H

#include <complex>
#include <cstdint>
#include <vector>

#include "tessolan/fdm/fdmfields.h"

// Component code (1 Ex .. 6 Hz) of the mode at (x, y), the field arrays
// built on `mesh`: bilinear between the four surrounding nodes of that
// component, beyond the outermost nodes the edge cell's plane extended
// (linear extrapolation).  The stored phases are undone, so for a real
// positive beta Ex, Ey, Hx, Hy come back real and Ez, Hz imaginary.  0 for
// an unknown code or empty arrays; NaN for a non-finite position.
std::complex<double> fdmInterpolateField(const fdmMesh& mesh, const fdmFieldArrays& fields, std::complex<double> beta,
                                         double x, double y, int code);
std::complex<double> fdmInterpolateField(const fdmMesh& mesh, const fdmFieldArraysC& fields, std::complex<double> beta,
                                         double x, double y, int code);

// Samples the transverse field held in `fields` (built on `from`) at the
// unknowns of `onto`, in the operator's order for the dimension (0 2-D, 1
// along x at mid-height, 2 along y at mid-width) and polarisation: start
// gets count entries, the samples first and zeros after them.  False (error
// set, start untouched) for a combination without unknowns or a count below
// the number of samples.
bool fdmTransferMode(const fdmMesh& from, const fdmFieldArrays& fields, std::complex<double> beta, const fdmMesh& onto,
                     int dimension, int pol, int64_t count, std::vector<double>& start);
bool fdmTransferMode(const fdmMesh& from, const fdmFieldArraysC& fields, std::complex<double> beta, const fdmMesh& onto,
                     int dimension, int pol, int64_t count, std::vector<std::complex<double>>& start);

// The whole transfer of a stored vector: the fields are built on `from`, the
// mesh the vector was solved on (its length must be FdmUnknownCount of that
// mesh), and sampled on `onto`.  False (error set, start untouched) when
// the vector does not belong to `from` or a step fails.
bool fdmTransferVector(const fdmMesh& from, fdmVectorView vector, std::complex<double> beta2, double lambda, int pol,
                       const fdmMesh& onto, int dimension, int64_t count, std::vector<double>& start);
bool fdmTransferVector(const fdmMesh& from, fdmVectorViewC vector, std::complex<double> beta2, double lambda, int pol,
                       const fdmMesh& onto, int dimension, int64_t count, std::vector<std::complex<double>>& start);

#endif  // TESSOLAN_FDM_FDMINTERP_H
