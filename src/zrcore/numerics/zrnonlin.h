// Non-linear systems F(x) = 0 of n equations in n unknowns by a globally
// convergent Newton iteration: Newton steps from the Jacobian, shortened by a
// backtracking line search on f = 1/2 F.F whose descent direction is the
// gradient of f, J^T F.  The Jacobian comes from a user callback or from
// forward differences; NLJacobiSolverDens stores and solves it as a full
// matrix, NLJacobiSolverBand as a band of ml sub- and mu super-diagonals.
//
// Vectors are double arrays indexed 1..n (element 0 unused); matrices are
// row-pointer arrays [1..rows][1..columns].  Band storage: row i holds the
// elements (i, i-ml) .. (i, i+mu) in columns 1 .. ml+mu+1, the diagonal in
// column ml+1.
#ifndef ZRCORE_NUMERICS_ZRNONLIN_H
#define ZRCORE_NUMERICS_ZRNONLIN_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <vector>

#include "zrcore/base/zrarray.h"

// Residual: fills f[1..n] with F(x).
typedef void (*NLResidualFn)(double* x, int n, double* f, void** data);
// Jacobian: fills jac (dense [i][j] = dF_i/dx_j, or band storage).
typedef void (*NLJacobianFn)(double* x, int n, double** jac, void** data);

class NLJacobiSolver {
public:
    double tolX;    // largest relative change of x taken as converged
    double tolF;    // largest |F_i| taken as converged
    double maxIts;  // iteration limit

    NLJacobiSolver();
    virtual ~NLJacobiSolver();

    // Sets n and the work vectors, then the Jacobian storage; nothing for
    // n <= 0.  bandwidths: {ml, mu} for the band variant.
    void Alloc(int n, int* bandwidths);
    int GetSize() const { return n; }

    virtual void AllocJac(int n, int* bandwidths) = 0;
    virtual void CalcResidVec(double* x, double* f) = 0;
    virtual void CalcJacobMtx(double* x) = 0;
    // out = J v.
    virtual void MultJacByVec(double* v, double* out) = 0;
    // out = J^T v (the gradient of 1/2 |F|^2 for v = F).
    virtual void MultJacTransByVec(double* v, double* out) = 0;
    // Solves J z = b in place of b; false when J is singular.  Overwrites
    // the Jacobian with its factors.
    virtual bool SolvJacLinSys(double* b) = 0;

    // Solves from x[1..n], leaving the solution in x.  1: finished (check
    // true: stopped at a local minimum of f, not a root); -2 iteration
    // limit; -3 not allocated or no residual function; -4 singular
    // Jacobian; -5 cancelled (error code 503).
    int NewtGlob(double* x, bool& check);

protected:
    virtual bool HasResidual() const = 0;

    int n;
    std::vector<double> fvec, xold, g, p;  // 1-based, n + 1 elements
    void** resData;
    void** jacData;

private:
    bool LinSrch(double fold, double* x, double& f, double stpmax, int& check);
};

class NLJacobiSolverDens : public NLJacobiSolver {
public:
    NLJacobiSolverDens();

    void AllocJac(int n, int* bandwidths) override;
    // Stores the callback and its data as given.
    void SetUserDefinedRes(NLResidualFn fn, void** data);
    // Stores them when fn is not null.
    void SetUserDefinedJac(NLJacobianFn fn, void** data);
    // Forward differences from now on.
    void SetFinDiffJac() { jacFn = nullptr; }

    void CalcResidVec(double* x, double* f) override;
    void CalcJacobMtx(double* x) override;
    // Forward differences; fvec must hold F(x).
    void CalcFinDiffJac(double* x);
    void MultJacByVec(double* v, double* out) override;
    void MultJacTransByVec(double* v, double* out) override;
    bool SolvJacLinSys(double* b) override;

    double** GetJac() { return jac; }

protected:
    bool HasResidual() const override { return resFn != nullptr; }

private:
    Array2d<double> jac;
    Array1d<int> indx;
    NLResidualFn resFn;
    NLJacobianFn jacFn;
};

class NLJacobiSolverBand : public NLJacobiSolver {
public:
    NLJacobiSolverBand();

    void AllocJac(int n, int* bandwidths) override;
    // Both store only a non-null callback.
    void SetUserDefinedRes(NLResidualFn fn, void** data);
    void SetUserDefinedJac(NLJacobianFn fn, void** data);
    void SetFinDiffJac() { jacFn = nullptr; }

    void CalcResidVec(double* x, double* f) override;
    void CalcJacobMtx(double* x) override;
    void CalcFinDiffJac(double* x);
    void MultJacByVec(double* v, double* out) override;
    void MultJacTransByVec(double* v, double* out) override;
    bool SolvJacLinSys(double* b) override;

    double** GetJac() { return jac; }

protected:
    bool HasResidual() const override { return resFn != nullptr; }

private:
    int ml, mu;
    Array2d<double> jac;
    Array1d<int> indx;
    NLResidualFn resFn;
    NLJacobianFn jacFn;
};

// Band LU with partial pivoting (mm = ml + mu + 1 columns): a becomes the
// upper factor, al[1..n][1..ml] the multipliers, indx the pivot rows, d the
// parity.  A zero pivot returns false at once with failOnZeroPivot, else it
// is replaced by 1e-20 and the result is false.
bool Mbandec(double** a, int n, int ml, int mu, double** al, int* indx, double* d, bool failOnZeroPivot);
// Solves with the factors of Mbandec; b[1..n] becomes x.
void Mbanbks(double** a, int n, int ml, int mu, double** al, int* indx, double* b);
// out = A x for band storage.
void Mbanmul(double** a, int n, int ml, int mu, double* x, double* out);
// out = A^T x for band storage.
void MbanmulTrans(double** a, int n, int ml, int mu, double* x, double* out);

ZRCORE_API_END
#endif  // ZRCORE_NUMERICS_ZRNONLIN_H
