// Trust-region step computations of the least-squares solver: the
// Levenberg-Marquardt step on the QR factors of J (Gauss-Newton model) and
// the locally constrained step on a packed symmetric Hessian (augmented
// model).  Both search the parameter alpha until the scaled step length
// lies in the acceptance window [V(20), V(21)] * radius around the radius.
#include <cmath>

#include "zrcore/numerics/nl2sol.h"
#include "zrcore/numerics/nl2sol_subscripts.h"

namespace {

// V subscripts shared with the iteration.
using namespace nl2solV;

inline int cpos(int i, int j) { return j * (j - 1) / 2 + i; }  // (i,j), i <= j, by columns

}  // namespace

// W layout (P(P+5)/2 + 4P + 4 elements at most, within the work vector and
// the work matrix that follows it):
//   W(1) alpha of the last call, W(2) scaled Gauss-Newton length or -1,
//   W(3) 1/||z0||^2 for the lower bound of alpha, W(4) Gauss-Newton
//   predicted reduction, then the Gauss-Newton step (P), the rotated
//   triangle (T), the rotated right-hand side (P), the rotated extra row (P)
//   and the Newton-correction vector (P).
void LMSTEP(double* D, double* G, int& IERR, int* IPIVOT, int& KA, int P, double* QTR, double* R, double* STEP,
            double* V, double* W)
{
    const int T = P * (P + 1) / 2;
    double* ygn = W + 4;
    double* S = ygn + P;
    double* b = S + T;
    double* row = b + P;
    double* z = row + P;

    double dgnorm = 0.0;
    {
        // ||D^-1 G|| via the scaled norm
        for (int k = 1; k <= P; ++k) z[k] = G[k] / D[k];
        dgnorm = V2NORM(P, z);
    }
    V[DGNORM] = dgnorm;
    const double rad = V[RADIUS];
    int rank = P;
    if (IERR != 0) rank = std::abs(IERR) - 1;

    // The Gauss-Newton data are recomputed at every call (cheap next to the
    // factorisation): the other model's step routine shares this work space.
    {
        double nred = 0.0;
        for (int k = 1; k <= rank; ++k) nred += QTR[k] * QTR[k];
        W[4] = 0.5 * nred;
        if (KA <= 0) W[1] = 0.0;
        if (IERR == 0) {
            LITVMU(P, ygn, R, QTR);  // R y = qtr, R upper by columns == L^T
            for (int k = 1; k <= P; ++k) ygn[k] = -ygn[k];
            for (int k = 1; k <= P; ++k) row[k] = D[IPIVOT[k]] * ygn[k];
            double dst0 = V2NORM(P, row);
            W[2] = dst0;
            if (dst0 > 0.0) {
                for (int k = 1; k <= P; ++k) row[k] = D[IPIVOT[k]] * row[k] / dst0;
                LIVMUL(P, z, R, row);  // R^T z = row
                double zn = V2NORM(P, z);
                W[3] = zn > 0.0 ? 1.0 / (zn * zn) : 0.0;
            } else {
                W[3] = 0.0;
            }
        } else {
            W[2] = -1.0;
            W[3] = 0.0;
        }
        if (KA < 0) KA = 0;
    }
    V[DST0] = W[2];
    V[NREDUC] = W[4];
    V[RAD0] = rad;

    auto finish = [&](const double* y, double alpha, double dst) {
        for (int k = 1; k <= P; ++k) STEP[IPIVOT[k]] = y[k];
        V[DSTNRM] = dst;
        V[STPPAR] = alpha;
        V[GTSTEP] = DOTPRD(P, G, STEP);
        // predicted reduction 1/2||R y||^2 + alpha ||D s||^2
        double ry = 0.0;
        for (int i = 1; i <= P; ++i) {
            double t = 0.0;
            for (int j = i; j <= P; ++j) t += R[cpos(i, j)] * y[j];
            ry += t * t;
        }
        V[PREDUC] = 0.5 * ry + alpha * dst * dst;
        W[1] = alpha;
    };

    if (dgnorm == 0.0) {
        for (int k = 1; k <= P; ++k) z[k] = 0.0;
        finish(z, 0.0, 0.0);
        return;
    }
    if (W[2] >= 0.0 && W[2] <= (1.0 + V[PHMXFC]) * rad) {
        finish(ygn, 0.0, W[2]);
        return;
    }

    const double phimin = V[PHMNFC] * rad, phimax = V[PHMXFC] * rad;
    double lk = 0.0;
    if (W[2] > 0.0) lk = std::fmax(0.0, (W[2] - rad) / rad * W[3]);
    double uk = dgnorm / rad;
    double alpha = KA > 0 ? W[1] : 0.0;
    if (!(alpha > lk && alpha < uk)) alpha = std::fmax(0.001 * uk, std::sqrt(lk * uk));
    const double epsfac = V[EPSLON];
    int iters = 0;
    double* y = STEP;  // pivoted solution, copied out at the end
    double dst = 0.0;
    for (;;) {
        ++iters;
        // Rotate [R; sqrt(alpha) D_pi] into upper triangular form, carrying qtr.
        for (int i = 1; i <= T; ++i) S[i] = R[i];
        for (int k = 1; k <= P; ++k) b[k] = QTR[k];
        const double sa = std::sqrt(alpha);
        for (int j = 1; j <= P; ++j) {
            for (int k = j; k <= P; ++k) row[k] = 0.0;
            row[j] = sa * D[IPIVOT[j]];
            double qb = 0.0;
            for (int k = j; k <= P; ++k) {
                if (row[k] == 0.0) continue;
                double& skk = S[cpos(k, k)];
                double c, s;
                if (std::fabs(skk) < std::fabs(row[k])) {
                    double ct = skk / row[k];
                    s = 0.5 / std::sqrt(0.25 + 0.25 * ct * ct);
                    c = s * ct;
                } else {
                    double tn = row[k] / skk;
                    c = 0.5 / std::sqrt(0.25 + 0.25 * tn * tn);
                    s = c * tn;
                }
                skk = c * skk + s * row[k];
                double t = c * b[k] + s * qb;
                qb = -s * b[k] + c * qb;
                b[k] = t;
                for (int i = k + 1; i <= P; ++i) {
                    double& ski = S[cpos(k, i)];
                    double u = c * ski + s * row[i];
                    row[i] = -s * ski + c * row[i];
                    ski = u;
                }
            }
        }
        // back substitution S y = -b
        for (int i = P; i >= 1; --i) {
            double t = -b[i];
            for (int j = i + 1; j <= P; ++j) t -= S[cpos(i, j)] * y[j];
            double sii = S[cpos(i, i)];
            y[i] = sii != 0.0 ? t / sii : 0.0;
        }
        for (int k = 1; k <= P; ++k) row[k] = D[IPIVOT[k]] * y[k];
        dst = V2NORM(P, row);
        double phi = dst - rad;
        if (phi >= phimin && phi <= phimax) break;
        if (iters >= 12) break;
        if (phi < 0.0 && W[2] < 0.0) {
            // Singular J: the step cannot reach the radius once the model's
            // reduction is within the relative accuracy of its best value.
            double red = 0.0;
            for (int i = 1; i <= P; ++i) {
                double t = 0.0;
                for (int j = i; j <= P; ++j) t += R[cpos(i, j)] * y[j];
                red += t * t;
            }
            red = 0.5 * red + alpha * dst * dst;
            double bound = (1.0 + V[PHMXFC]) * rad;
            if (0.5 * alpha * bound * bound <= epsfac * red) break;
        }
        if (dst <= 0.0) break;
        // Newton correction: S^T z = D_pi (D_pi y) / ||D y||
        for (int k = 1; k <= P; ++k) row[k] = D[IPIVOT[k]] * row[k] / dst;
        for (int k = 1; k <= P; ++k) {
            double t = row[k];
            for (int i = 1; i < k; ++i) t -= S[cpos(i, k)] * z[i];
            double skk = S[cpos(k, k)];
            z[k] = skk != 0.0 ? t / skk : 0.0;
        }
        double zn = V2NORM(P, z);
        double dalpha = zn > 0.0 ? (phi / rad) / (zn * zn) : 0.0;
        if (phi > 0.0)
            lk = std::fmax(lk, alpha);
        else
            uk = std::fmin(uk, alpha);
        double an = alpha + dalpha;
        if (an <= lk || an >= uk) an = std::fmax(0.001 * uk, std::sqrt(lk * uk));
        if (an <= lk) an = lk + 0.5 * (uk - lk);
        if (an == alpha) break;
        alpha = an;
    }
    KA += iters;
    // y lives in STEP in pivoted order; reorder through the row buffer
    for (int k = 1; k <= P; ++k) b[k] = y[k];
    finish(b, alpha, dst);
}

// W layout (4P + 7): W(1) alpha of the last call, W(2) Newton length or -1,
// W(3) Newton predicted reduction, then u (P), z (P), x (P), y (P).
void GQTSTP(double* D, double* DIG, double* DIHDI, int& KA, double* L, int P, double* STEP, double* V, double* W)
{
    static const double macheps50 = 50.0 * RMDCON(3);
    double* u = W + 7;
    double* z = u + P;
    double* xs = z + P;
    double* ys = xs + P;
    const double* A = DIHDI;
    const int T = P * (P + 1) / 2;
    const double rad = V[RADIUS];
    const double bnorm = V2NORM(P, DIG);
    V[DGNORM] = bnorm;
    V[RAD0] = rad;

    auto cholesky = [&](double alpha) {
        for (int i = 1; i <= T; ++i) L[i] = A[i];
        for (int i = 1; i <= P; ++i) L[i * (i + 1) / 2] += alpha;
        int irc = 0;
        LSQRT(1, P, L, L, irc);
        return irc;
    };
    auto solve = [&]() {  // u = -(L L^T)^-1 DIG, z = L^-1 DIG
        LIVMUL(P, z, L, DIG);
        LITVMU(P, u, L, z);
        for (int i = 1; i <= P; ++i) u[i] = -u[i];
    };
    auto finish = [&](double alpha, double unorm) {
        for (int i = 1; i <= P; ++i) STEP[i] = u[i] / D[i];
        V[DSTNRM] = unorm;
        V[STPPAR] = alpha;
        V[GTSTEP] = DOTPRD(P, DIG, u);
        SLVMUL(P, ys, A, u);
        double pr = -(V[GTSTEP] + 0.5 * DOTPRD(P, u, ys));
        V[PREDUC] = pr > 0.0 ? pr : 0.0;
        W[1] = alpha;
    };

    if (KA < 0) {
        KA = 0;
        W[1] = 0.0;
        if (cholesky(0.0) == 0) {
            solve();
            W[2] = V2NORM(P, u);
            W[3] = 0.5 * DOTPRD(P, z, z);
        } else {
            W[2] = -1.0;
            W[3] = 0.0;
        }
    }
    V[DST0] = W[2];
    V[NREDUC] = W[3];

    if (bnorm == 0.0) {
        for (int i = 1; i <= P; ++i) u[i] = 0.0;
        finish(0.0, 0.0);
        return;
    }
    if (W[2] >= 0.0 && W[2] <= (1.0 + V[PHMXFC]) * rad) {
        cholesky(0.0);
        solve();
        finish(0.0, W[2]);
        return;
    }

    // Bounds on alpha from Gershgorin discs.
    double dmin = 0.0, anorm = 0.0;
    for (int i = 1; i <= P; ++i) {
        double aii = A[i * (i + 1) / 2];
        double rs = 0.0;
        for (int j = 1; j <= P; ++j) {
            if (j == i) continue;
            rs += std::fabs(i > j ? A[i * (i - 1) / 2 + j] : A[j * (j - 1) / 2 + i]);
        }
        anorm = std::fmax(anorm, std::fmax(std::fabs(aii + rs), std::fabs(aii - rs)));
        dmin = i == 1 ? aii : std::fmin(dmin, aii);
    }
    double alo = std::fmax(0.0, std::fmax(-dmin, bnorm / rad - anorm));
    double ahi = bnorm / rad + anorm;
    if (ahi <= alo) ahi = alo + bnorm / rad + 1.0;
    const double phimin = V[PHMNFC] * rad, phimax = V[PHMXFC] * rad;
    const double hardtol = V[EPSLON] / 6.0;

    double alpha = KA > 0 ? W[1] : 0.0;
    if (!(alpha > alo && alpha < ahi)) alpha = std::fmax(0.001 * ahi, std::sqrt(alo * ahi));
    if (alpha <= alo) alpha = alo + 0.5 * (ahi - alo);
    bool have = false;
    double best_alpha = 0.0;
    int it = 0;
    for (; it < 50; ++it) {
        int irc = cholesky(alpha);
        double anew;
        if (irc == 0) {
            solve();
            double unorm = V2NORM(P, u);
            double phi = unorm - rad;
            have = true;
            best_alpha = alpha;
            if (phi >= phimin && phi <= phimax) {
                finish(alpha, unorm);
                KA += it + 1;
                return;
            }
            if (phi > 0.0)
                alo = std::fmax(alo, alpha);
            else
                ahi = std::fmin(ahi, alpha);
            if (phi < 0.0) {
                // Hard case: move along the approximate eigenvector of the smallest
                // eigenvalue of A + alpha I to the boundary when that costs little.
                double diagmin = L[1];
                for (int i = 2; i <= P; ++i) diagmin = std::fmin(diagmin, L[i * (i + 1) / 2]);
                double diagmax = L[1];
                for (int i = 2; i <= P; ++i) diagmax = std::fmax(diagmax, L[i * (i + 1) / 2]);
                if (diagmin <= macheps50 * diagmax || alpha > 0.0) {
                    double sig = LSVMIN(P, L, xs, ys);
                    double lam = sig * sig;
                    alo = std::fmax(alo, alpha - lam);
                    double ux = DOTPRD(P, u, xs);
                    double gap = rad * rad - unorm * unorm;
                    double root = std::sqrt(ux * ux + gap);
                    double tau = gap / (ux >= 0.0 ? ux + root : ux - root);
                    // u^T (A + alpha I) u = ||L^T u||^2
                    double q = 0.0;
                    for (int i = 1; i <= P; ++i) {
                        double t = 0.0;
                        for (int k = i; k <= P; ++k) t += L[k * (k - 1) / 2 + i] * u[k];
                        q += t * t;
                    }
                    if (tau * tau * lam <= hardtol * (q + alpha * rad * rad)) {
                        for (int i = 1; i <= P; ++i) u[i] += tau * xs[i];
                        finish(alpha, V2NORM(P, u));
                        KA += it + 1;
                        return;
                    }
                }
            }
            LIVMUL(P, z, L, u);
            double zn = V2NORM(P, z);
            anew = alpha + (zn > 0.0 ? (unorm / zn) * (unorm / zn) * (phi / rad) : 0.0);
            if (anew <= alo || anew >= ahi) anew = std::fmax(0.001 * ahi, std::sqrt(alo * ahi));
        } else {
            // Not positive definite: w = (-L11^-T l, 1) gives w^T (A + alpha I) w
            // = delta <= 0, hence a better lower bound.
            int j = irc;
            int j0 = j * (j - 1) / 2;
            double delta = L[j0 + j];
            for (int k = 1; k < j; ++k) z[k] = L[j0 + k];
            if (j > 1) LITVMU(j - 1, z, L, z);
            double wn2 = 1.0;
            for (int k = 1; k < j; ++k) wn2 += z[k] * z[k];
            alo = std::fmax(alo, alpha - delta / wn2);
            if (ahi <= alo) ahi = 2.0 * alo + bnorm / rad;
            anew = std::fmax(std::sqrt(alo * ahi), 0.001 * ahi);
            if (anew <= alo) anew = alo + 0.01 * (ahi - alo);
        }
        if (anew <= alo) anew = alo + 0.5 * (ahi - alo);
        if (anew == alpha) break;
        alpha = anew;
    }
    KA += it;
    if (have && cholesky(best_alpha) == 0) {
        solve();
        double unorm = V2NORM(P, u);
        if (unorm > (1.0 + V[PHMXFC]) * rad) {
            for (int i = 1; i <= P; ++i) u[i] *= rad / unorm;
            unorm = rad;
        }
        finish(best_alpha, unorm);
        return;
    }
    // No usable factor: steepest descent to the boundary.
    for (int i = 1; i <= P; ++i) u[i] = -rad * DIG[i] / bnorm;
    finish(ahi, rad);
}
