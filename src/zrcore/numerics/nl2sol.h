// Adaptive non-linear least squares (NL2SOL of Dennis, Gay and Welsch,
// ACM TOMS Algorithm 573), with its work arrays, reports and kernels.
//
// Minimises F(x) = 1/2 * sum r_i(x)^2 over P unknowns from N >= P residuals.
//
// Array convention: every array argument is a pointer through which elements
// 1, 2, ... are used; element 0 is never touched.  A caller owning k values
// passes the address of the slot before the first one (or allocates k + 1).
// The Jacobian is a row-pointer matrix J[i][k] (rows 1..N, columns 1..P);
// between calls it lives column by column in V.
//
// Sizes: IV needs 60 + P elements after element 0; V needs
// 93 + N*P + 3*N + P*(3*P + 33)/2 elements after element 0.
//
// Start a problem with IV[1] = 0 (all defaults) or call DFAULT, change
// settings and pass IV[1] = 12.  The drivers return with IV[1] >= 3; calling
// again with a code of 3..11 continues.  All reports go through lprintf and
// are on only while IV[21] is 1, 2 or 3.
#ifndef ZRCORE_NUMERICS_NL2SOL_H
#define ZRCORE_NUMERICS_NL2SOL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

typedef void (*NL2UserFn)(void*);
// Residual routine: R(1..N) at X; setting NF <= 0 means "cannot compute".
typedef void (*NL2ResidualFn)(int N, int P, double* X, int& NF, double* R, int* UI, double* UR, NL2UserFn UF);
// Jacobian routine: J[i][k] = d r_i / d x_k at X; setting NF = 0 means failure.
typedef void (*NL2JacobianFn)(int N, int P, double* X, int& NF, double** J, int* UI, double* UR, NL2UserFn UF);

// Drivers.
void NL2SOL(int N, int P, double* X, NL2ResidualFn CALCR, NL2JacobianFn CALCJ, int* IV, double* V, int* UI, double* UR,
            NL2UserFn UF);
void NL2SNO(int N, int P, double* X, NL2ResidualFn CALCR, int* IV, double* V, int* UI, double* UR, NL2UserFn UF);

// Defaults, parameter checks, reports, machine constants.
void DFAULT(int* IV, double* V);
void PARCHK(int* IV, int N, int NN, int P, double* V);
void ITSMRY(double* D, int* IV, int P, double* V, double* X);
int IMDCON(int k);
double RMDCON(int k);
void IVVSET(int* IV, double* V);

// Iteration (reverse communication), step assessment, covariance.
void NL2ITR(double* D, int* IV, double** J, int N, int NN, int P, double* R, double* V, double* X);
void ASSESS(double* D, int* IV, int P, double* STEP, double* STLSTG, double* V, double* X, double* X0);
void COVCLC(int& IRC, double* D, int* IV, double** J, int N, int NN, int P, double* R, double* V, double* X);

// Step computations and updates.
void LMSTEP(double* D, double* G, int& IERR, int* IPIVOT, int& KA, int P, double* QTR, double* R, double* STEP,
            double* V, double* W);
void GQTSTP(double* D, double* DIG, double* DIHDI, int& KA, double* L, int P, double* STEP, double* V, double* W);
void QRFACT(int NM, int M, int N, double** QR, double* ALPHA, int* IPIVOT, int& IERR, int NOPIVK, double* SUM);
void QAPPLY(int NM, int N, int P, double** J, double* R, int& IERR);
void RPTMUL(int FUNC, int* IPIVOT, double** J, int NN, int P, double* RD, double* X, double* Y, double* Z);
void SLUPDT(double* A, double COSMIN, int P, double SIZE, double* STEP, double* U, double* W, double* WCHMTD,
            double& WSCALE, double* Y);
void DUPDAT(double* D, int* IV, double** J, int N, int NN, int P, double* V);

// Kernels on one-based vectors, packed lower triangles (element (i,k), k <= i,
// at i(i-1)/2 + k) and row-pointer matrix columns.
double DOTPRD(int P, const double* X, const double* Y);
double DOTPRD(int P, const double* X, double** M, int K);
double DOTPRD(int P, double** M, int K, const double* Y);
double DOTPRD(int P, double** M, int K, double** M2, int K2);
double V2NORM(int P, const double* X);
double V2NORM(int P, double** M, int K);
void VCOPY(int P, double* Y, const double* X);
void VCOPY(int P, double* Y, double** M, int K);
void VSCOPY(int P, double* Y, double S);
void VAXPY(int P, double* W, double A, const double* X, const double* Y);
double RELDST(int P, const double* D, const double* X, const double* X0);
void SLVMUL(int P, double* Y, const double* S, const double* X);
void LIVMUL(int N, double* X, const double* L, const double* Y);
void LITVMU(int N, double* X, const double* L, const double* Y);
void LINVRT(int N, double* LIN, const double* L);
void LTSQAR(int N, double* A, const double* L);
void LSQRT(int N1, int N, double* L, const double* A, int& IRC);
double LSVMIN(int P, const double* L, double* X, double* Y);

ZRCORE_API_END
#endif
