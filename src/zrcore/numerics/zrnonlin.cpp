/*
 * Drives a damped Newton iteration from a base class, while a dense and a band subclass supply the
 * Jacobian storage, its products and the linear solve; the band kernels stand at the end. Alloc
 * has to run before NewtGlob. Each pass fills the Jacobian, takes the gradient from it, then lets
 * the solve overwrite it with LU factors to get the step, which the line search shortens as
 * needed. The vector fvec links the parts: the line search leaves the residual of its last trial
 * point there, and the convergence tests and the forward differences read it.
 */
#include "zrcore/numerics/zrnonlin.h"

#include <algorithm>
#include <cmath>

#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrmatroutines.h"

namespace {

double maxAbs(const double* v, int n)
{
    double m = 0.0;
    for (int i = 1; i <= n; ++i) m = std::max(m, std::fabs(v[i]));
    return m;
}

// The factor 1/2 makes the gradient of this value exactly J^T F, which is what NewtGlob computes
// with MultJacTransByVec.
double halfSumSquares(const double* v, int n)
{
    double s = 0.0;
    for (int i = 1; i <= n; ++i) s += v[i] * v[i];
    return 0.5 * s;
}

// Forward-difference step for x_j, exactly representable as (x_j + h) - x_j.
double diffStep(double* x, int j, double& saved)
{
    saved = x[j];
    // The step scales with the size of x_j, so 2 gives 2e-8 and -3 gives 3e-8; an x_j of 0 would
    // give no step at all and takes 1e-8 instead.
    double h = 1e-8 * std::fabs(saved);
    if (h == 0.0) h = 1e-8;
    // x itself is changed so that the residual can be evaluated on it; the caller must put saved
    // back before it moves to the next column.
    x[j] = saved + h;
    return x[j] - saved;
}

}  // namespace

// ---- base ---------------------------------------------------------------------
NLJacobiSolver::NLJacobiSolver() : tolX(1e-10), tolF(1e-8), maxIts(200.0), n(0), resData(nullptr), jacData(nullptr) {}

NLJacobiSolver::~NLJacobiSolver() {}

void NLJacobiSolver::Alloc(int nn, int* bandwidths)
{
    // A non-positive size leaves an earlier allocation, and its n, as they were.
    if (nn <= 0) return;
    n = nn;
    // One element more than nn, because indices run from 1 to nn and element 0 stays unused.
    const size_t len = static_cast<size_t>(nn) + 1;
    fvec.assign(len, 0.0);
    xold.assign(len, 0.0);
    g.assign(len, 0.0);
    p.assign(len, 0.0);
    AllocJac(nn, bandwidths);
}

int NLJacobiSolver::NewtGlob(double* x, bool& check)
{
    if (n < 1) return -3;
    if (!HasResidual()) {
        ZRCODEERROR("NLJacobiSolver::NewtGlob: no residual function");
        return -3;
    }
    double* F = fvec.data();
    CalcResidVec(x, F);
    double f = halfSumSquares(F, n);
    // The starting point has to pass a test 100 times stricter than the one inside the loop: with
    // the default tolF of 1e-8 every |F_i| must be below 1e-10 to return without a step.
    if (maxAbs(F, n) < 0.01 * tolF) {
        check = false;
        return 1;
    }
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += x[i] * x[i];
    // Upper bound for the length of a step, relative to the start but never below 100 n. For n =
    // 2, x = (3, 4) gives 500 and x = (0, 0) gives 200.
    const double stpmax = 100.0 * std::max(std::sqrt(sum), static_cast<double>(n));
    if (maxIts < 1.0) return -2;
    for (int its = 1;; ++its) {
        // On entry to each pass fvec and f belong to the current x; forward differences rely on
        // this, as they use fvec as their base value.
        CalcJacobMtx(x);
        // Gradient of f = 1/2 |F|^2, taken before the solve overwrites J.
        MultJacTransByVec(F, g.data());
        for (int i = 1; i <= n; ++i) {
            xold[i] = x[i];
            p[i] = -F[i];
        }
        // p goes in as -F and comes out as the Newton step, the solution of J p = -F.
        if (!SolvJacLinSys(p.data())) return -4;
        const double fold = f;
        int flag = 0;
        LinSrch(fold, x, f, stpmax, flag);
        check = flag == 1;
        if (maxAbs(F, n) < tolF) {
            check = false;
            return 1;
        }
        // The line search found no acceptable point. A scaled gradient near zero means a local
        // minimum of f and sets check; otherwise check is false, and the result is 1 in both
        // cases. The floor 0.5 n in the divisor keeps a tiny f from inflating the test.
        if (flag == 1) {
            const double den = std::max(f, 0.5 * n);
            double test = 0.0;
            for (int i = 1; i <= n; ++i) test = std::max(test, std::fabs(g[i]) * std::max(std::fabs(x[i]), 1.0) / den);
            check = test < 0.01 * tolF;
            return 1;
        }
        double test = 0.0;
        // Change relative to |x_i|, but absolute once |x_i| is below 1, so components near zero do
        // not block convergence.
        for (int i = 1; i <= n; ++i) test = std::max(test, std::fabs(x[i] - xold[i]) / std::max(std::fabs(x[i]), 1.0));
        if (test < tolX) {
            check = false;
            return 1;
        }
        if (int(zrerr()) == ZRERR_CANCEL) return -5;
        // maxIts is a double: 200 allows 200 passes, and 2.5 allows two, since 3 > 2.5 ends the
        // loop after the second.
        if (its + 1 > maxIts) return -2;
    }
}

bool NLJacobiSolver::LinSrch(double fold, double* x, double& f, double stpmax, int& check)
{
    check = 0;
    double len = 0.0;
    for (int i = 1; i <= n; ++i) len += p[i] * p[i];
    len = std::sqrt(len);
    // Scaling all components by the same factor shortens the step but keeps its direction.
    if (len > stpmax)
        for (int i = 1; i <= n; ++i) p[i] *= stpmax / len;
    // Rate of change of f along p. For an exact, unscaled Newton step it equals -F.F, that is -2
    // fold, and so is negative.
    double slope = 0.0;
    for (int i = 1; i <= n; ++i) slope += g[i] * p[i];
    // The value 2 only marks a direction that does not descend; the search still runs, and
    // NewtGlob acts on 1 alone.
    if (slope >= 0.0) check = 2;
    double test = 0.0;
    for (int i = 1; i <= n; ++i) test = std::max(test, std::fabs(p[i]) / std::max(std::fabs(xold[i]), 1.0));
    // Below this fraction of the step no component would move by more than 1e-10 relative to
    // max(|xold_i|, 1), so the search gives up and restores x.
    const double alamin = 1e-10 / test;
    double alam = 1.0, alam2 = 0.0, f2 = 0.0;
    double* F = fvec.data();
    for (;;) {
        for (int i = 1; i <= n; ++i) x[i] = xold[i] + alam * p[i];
        CalcResidVec(x, F);
        f = halfSumSquares(F, n);
        if (alam < alamin) {
            for (int i = 1; i <= n; ++i) x[i] = xold[i];
            check = 1;
            return true;
        }
        // Requires a small part of the decrease the slope promises, not just any decrease. With
        // fold = 1 and slope = -2 the full step must reach f <= 0.9998.
        if (f <= fold + 1e-4 * alam * slope) return true;
        double tmplam;
        if (alam == 1.0) {
            // Minimum of the parabola through fold, slope and the f of the full step. With fold =
            // 1, slope = -2 and f = 3 this is 2 / (2 * 4) = 0.25.
            tmplam = -slope / (2.0 * (f - fold - slope));
        } else {
            // From the second cut on, a cubic a t^3 + b t^2 + slope t + fold is fitted to the last
            // two trials; r1 and r2 are what remains of f at each once the linear part is removed.
            const double r1 = f - fold - alam * slope;
            const double r2 = f2 - fold - alam2 * slope;
            const double a = (r1 / (alam * alam) - r2 / (alam2 * alam2)) / (alam - alam2);
            const double b = (-alam2 * r1 / (alam * alam) + alam * r2 / (alam2 * alam2)) / (alam - alam2);
            if (a == 0.0) {
                tmplam = -slope / (2.0 * b);
            } else {
                const double disc = b * b - 3.0 * a * slope;
                if (disc < 0.0)
                    tmplam = 0.5 * alam;
                else if (b <= 0.0)
                    tmplam = (-b + std::sqrt(disc)) / (3.0 * a);
                else
                    tmplam = -slope / (b + std::sqrt(disc));
            }
            tmplam = std::min(tmplam, 0.5 * alam);
        }
        alam2 = alam;
        f2 = f;
        // Together with the cap above, a later cut keeps the new fraction between 0.1 and 0.5 of
        // the last: after 0.25 it lies in 0.025 to 0.125.
        alam = std::max(tmplam, 0.1 * alam);
    }
}

// ---- dense ---------------------------------------------------------------------
NLJacobiSolverDens::NLJacobiSolverDens() : resFn(nullptr), jacFn(nullptr) {}

void NLJacobiSolverDens::AllocJac(int nn, int*)
{
    jac.alloc(1, nn, 1, nn);
    indx.alloc(1, nn);
    double** J = jac;
    for (int i = 1; i <= nn; ++i) {
        indx[i] = 0;
        for (int j = 1; j <= nn; ++j) J[i][j] = 0.0;
    }
}

// A null fn is stored too and clears the residual; HasResidual then reports false and NewtGlob
// returns -3.
void NLJacobiSolverDens::SetUserDefinedRes(NLResidualFn fn, void** data)
{
    resFn = fn;
    resData = data;
}

void NLJacobiSolverDens::SetUserDefinedJac(NLJacobianFn fn, void** data)
{
    // Null is ignored here, so going back to forward differences takes SetFinDiffJac.
    if (!fn) return;
    jacFn = fn;
    jacData = data;
}

void NLJacobiSolverDens::CalcResidVec(double* x, double* f) { resFn(x, n, f, resData); }

void NLJacobiSolverDens::CalcJacobMtx(double* x)
{
    // The solve of the previous iteration left its LU factors here: a
    // callback that writes only the non-zero entries must find zeros.
    double** J = jac;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) J[i][j] = 0.0;
    if (jacFn)
        jacFn(x, n, jac, jacData);
    else
        CalcFinDiffJac(x);
}

void NLJacobiSolverDens::CalcFinDiffJac(double* x)
{
    // A separate vector, because fvec must keep F(x) for all columns. Building the matrix costs n
    // residual evaluations.
    std::vector<double> fh(static_cast<size_t>(n) + 1);
    double** J = jac;
    for (int j = 1; j <= n; ++j) {
        double saved;
        const double h = diffStep(x, j, saved);
        CalcResidVec(x, fh.data());
        x[j] = saved;
        for (int i = 1; i <= n; ++i) J[i][j] = (fh[i] - fvec[i]) / h;
    }
}

void NLJacobiSolverDens::MultJacByVec(double* v, double* out)
{
    double** J = jac;
    for (int i = 1; i <= n; ++i) {
        double s = 0.0;
        for (int j = 1; j <= n; ++j) s += J[i][j] * v[j];
        out[i] = s;
    }
}

void NLJacobiSolverDens::MultJacTransByVec(double* v, double* out)
{
    double** J = jac;
    for (int j = 1; j <= n; ++j) out[j] = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) out[j] += J[i][j] * v[i];
}

bool NLJacobiSolverDens::SolvJacLinSys(double* b)
{
    double d;
    // Mode 1 makes a zero pivot fail instead of being replaced by 1e-20; NewtGlob turns the false
    // into -4.
    if (!Mludcmp(static_cast<double**>(jac), n, static_cast<int*>(indx), &d, 1e-20, 1)) return false;
    Mlubksb(static_cast<double**>(jac), n, static_cast<int*>(indx), b);
    return true;
}

// ---- band ----------------------------------------------------------------------
NLJacobiSolverBand::NLJacobiSolverBand() : ml(0), mu(0), resFn(nullptr), jacFn(nullptr) {}

void NLJacobiSolverBand::AllocJac(int nn, int* bandwidths)
{
    n = nn;
    // Without bandwidths the matrix is purely diagonal, with a single stored column; negative
    // widths count as 0.
    ml = bandwidths ? std::max(bandwidths[0], 0) : 0;
    mu = bandwidths ? std::max(bandwidths[1], 0) : 0;
    const int mm = ml + mu + 1;
    jac.alloc(1, nn, 1, mm);
    indx.alloc(1, nn);
    double** J = jac;
    for (int i = 1; i <= nn; ++i) {
        indx[i] = 0;
        for (int k = 1; k <= mm; ++k) J[i][k] = 0.0;
    }
}

void NLJacobiSolverBand::SetUserDefinedRes(NLResidualFn fn, void** data)
{
    if (!fn) return;
    resFn = fn;
    resData = data;
}

void NLJacobiSolverBand::SetUserDefinedJac(NLJacobianFn fn, void** data)
{
    if (!fn) return;
    jacFn = fn;
    jacData = data;
}

void NLJacobiSolverBand::CalcResidVec(double* x, double* f) { resFn(x, n, f, resData); }

void NLJacobiSolverBand::CalcJacobMtx(double* x)
{
    // As for the dense variant: the previous factors, and values in places
    // outside the matrix, which neither a callback nor the differences write.
    double** J = jac;
    const int mm = ml + mu + 1;
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= mm; ++k) J[i][k] = 0.0;
    if (jacFn)
        jacFn(x, n, jac, jacData);
    else
        CalcFinDiffJac(x);
}

void NLJacobiSolverBand::CalcFinDiffJac(double* x)
{
    std::vector<double> fh(static_cast<size_t>(n) + 1);
    double** J = jac;
    const int mm = ml + mu + 1;
    for (int j = 1; j <= n; ++j) {
        double saved;
        const double h = diffStep(x, j, saved);
        CalcResidVec(x, fh.data());
        x[j] = saved;
        for (int k = 1; k <= mm; ++k) {
            // Inverse of the storage rule k = j - i + ml + 1. With n = 3 and ml = mu = 1, column j
            // = 1 gives i = 2, 1, 0 for k = 1, 2, 3, and the range test drops the 0. Derivatives
            // outside the band are not stored.
            const int i = j + ml - k + 1;
            if (i >= 1 && i <= n) J[i][k] = (fh[i] - fvec[i]) / h;
        }
    }
}

void NLJacobiSolverBand::MultJacByVec(double* v, double* out) { Mbanmul(jac, n, ml, mu, v, out); }
void NLJacobiSolverBand::MultJacTransByVec(double* v, double* out) { MbanmulTrans(jac, n, ml, mu, v, out); }

bool NLJacobiSolverBand::SolvJacLinSys(double* b)
{
    // The multipliers serve just this one solve, so they live here and not in the object.
    Array2d<double> al(1, n, 1, ml + mu + 1);
    double d;
    if (!Mbandec(jac, n, ml, mu, al, static_cast<int*>(indx), &d, true)) return false;
    Mbanbks(jac, n, ml, mu, al, static_cast<int*>(indx), b);
    return true;
}

// ---- band kernels ----------------------------------------------------------------
bool Mbandec(double** a, int n, int ml, int mu, double** al, int* indx, double* d, bool failOnZeroPivot)
{
    const int mm = ml + mu + 1;
    // Rows near the top hold fewer elements: start each at its first one.
    int l = ml;
    for (int i = 1; i <= std::min(ml, n); ++i) {
        // With ml = mu = 1 the first row (unused, d, u) becomes (d, u, 0). Afterwards column 1
        // holds the first element of every one of these rows, as the pivot search expects.
        for (int j = ml + 2 - i; j <= mm; ++j) a[i][j - l] = a[i][j];
        --l;
        for (int j = mm - l; j <= mm; ++j) a[i][j] = 0.0;
    }
    *d = 1.0;
    bool ok = true;
    l = std::min(ml, n);
    for (int k = 1; k <= n; ++k) {
        double piv = a[k][1];
        int ip = k;
        // l is the last row that can have an element in column k, at most k + ml and never beyond
        // n.
        if (l < n) ++l;
        for (int j = k + 1; j <= l; ++j)
            if (std::fabs(a[j][1]) > std::fabs(piv)) {
                piv = a[j][1];
                ip = j;
            }
        indx[k] = ip;
        if (piv == 0.0) {
            if (failOnZeroPivot) return false;
            ok = false;
            a[ip][1] = 1e-20;
        }
        if (ip != k) {
            *d = -*d;
            for (int j = 1; j <= mm; ++j) std::swap(a[k][j], a[ip][j]);
        }
        for (int i = k + 1; i <= l; ++i) {
            const double m = a[i][1] / a[k][1];
            al[k][i - k] = m;
            // Storing the result one column to the left drops the eliminated element and puts the
            // next pivot candidate in column 1. Row exchanges can widen the upper factor, which is
            // why all mm columns are used.
            for (int j = 2; j <= mm; ++j) a[i][j - 1] = a[i][j] - m * a[k][j];
            a[i][mm] = 0.0;
        }
    }
    return ok;
}

void Mbanbks(double** a, int n, int ml, int mu, double** al, int* indx, double* b)
{
    const int mm = ml + mu + 1;
    int l = std::min(ml, n);
    for (int k = 1; k <= n; ++k) {
        const int i = indx[k];
        // Exchanges must alternate with the elimination, as Mbandec does not reorder multipliers
        // already stored when it swaps later rows.
        if (i != k) std::swap(b[k], b[i]);
        if (l < n) ++l;
        for (int r = k + 1; r <= l; ++r) b[r] -= al[k][r - k] * b[k];
    }
    l = 1;
    for (int i = n; i >= 1; --i) {
        double s = b[i];
        // The last row has only its pivot, the one above it up to two elements, and so on up to
        // mm; l grows accordingly and keeps k + i - 1 within n.
        for (int k = 2; k <= l; ++k) s -= a[i][k] * b[k + i - 1];
        b[i] = s / a[i][1];
        if (l < mm) ++l;
    }
}

// Needs the unfactorised band layout, so it cannot follow Mbandec on the same array. out must not
// be x, since later rows still read x.
void Mbanmul(double** a, int n, int ml, int mu, double* x, double* out)
{
    const int mm = ml + mu + 1;
    for (int i = 1; i <= n; ++i) {
        double s = 0.0;
        for (int j = 1; j <= mm; ++j) {
            const int c = j + i - ml - 1;
            if (c >= 1 && c <= n) s += a[i][j] * x[c];
        }
        out[i] = s;
    }
}

void MbanmulTrans(double** a, int n, int ml, int mu, double* x, double* out)
{
    const int mm = ml + mu + 1;
    for (int c = 1; c <= n; ++c) out[c] = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= mm; ++j) {
            // Matrix column of stored element j in row i; the corner cells of the band fall
            // outside 1..n and are skipped. Each row is spread over out, which therefore starts at
            // zero and must not be x.
            const int c = j + i - ml - 1;
            if (c >= 1 && c <= n) out[c] += a[i][j] * x[i];
        }
}
