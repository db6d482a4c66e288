// The sparse operator pair of the finite-difference eigenproblem
// A x = beta^2 B x for every dimension, polarisation, boundary kind, PML and
// bend, written once for double and std::complex<double>.
//
// A holds one row per unknown (row u is the equation of unknown u); B is the
// identity placed on A's exact pattern, with 1e-52 off the diagonal.  Every
// row keeps its diagonal entry in A (even when it sums to 0) and in B, so no
// equation loses its beta^2 term.  Unknowns: set 1 (Ex, x-staggered points)
// first, then set 2 (Ey), each set column by column (x outer, y inner).
//
// The real build takes real parts of the permittivities and of the stretch
// factors, so PMLs do not absorb in it; the complex build keeps them.
#ifndef TESSOLAN_FDM_FDMOPERATOR_H
#define TESSOLAN_FDM_FDMOPERATOR_H

#include <complex>
#include <cstdint>

#include "tessolan/fdm/fdmmesh.h"
#include "tessolan/fdm/fdmsparse.h"

// Bytes that may be reserved for one operator build (a fraction of the
// machine's memory unless set); a larger estimate is refused with
// "Out of memory\n" before anything is allocated.
int64_t fdmOperatorMemoryBudget();
void fdmSetOperatorMemoryBudget(int64_t bytes);  // 0: back to the default

// Bytes a search of nev modes on a grid of cellsX x cellsY cells (PML cells
// included) needs at its peak: the grid's arrays, the operator, the LU
// factors of the shifted operator, the Arnoldi basis and the mode vectors.
// An estimate made before anything is allocated; 0 for an empty grid.
double fdmSearchMemoryEstimate(double cellsX, double cellsY, int dimension, int pol, bool complexValues, int nev);

// Entries reserved per row by the builders (the stencil's count plus room
// for periodic wrap-around couplings).
int fdmEntriesPerRow(int dimension, int pol);

// Builds A and B (compressed) for dimension 0 (2-D), 1 (profile along x) or
// 2 (profile along y) and pol 1 (TE, Ex), 2 (TM, Ey) or 3+ (vectorial, 2-D
// only).  The four kinds are written into the mesh.  Failures go to the
// calling thread's error record and leave A and B empty:
//   "vectorial case is for 2d+Z structures only\n", "no FDM operator for this
//   polarisation/dimension\n", "Out of memory\n", code 507 for a mesh that is
//   not valid, and "FDM operator: non-finite coefficient ...\n".
template <class T>
void fdmBuildOperator(SparseMatrix<T>& A, SparseMatrix<T>& B, double lambda, fdmMesh& mesh, int dimension, int pol,
                      int bcLeft, int bcRight, int bcBottom, int bcTop, std::complex<double> shift);

extern template void fdmBuildOperator<double>(SparseMatrix<double>&, SparseMatrix<double>&, double, fdmMesh&, int, int,
                                              int, int, int, int, std::complex<double>);
extern template void fdmBuildOperator<std::complex<double>>(SparseMatrix<std::complex<double>>&,
                                                            SparseMatrix<std::complex<double>>&, double, fdmMesh&, int,
                                                            int, int, int, int, int, std::complex<double>);

#endif  // TESSOLAN_FDM_FDMOPERATOR_H
