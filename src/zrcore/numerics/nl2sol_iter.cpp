// The reverse-communication iteration of the least-squares solver, its step
// assessment and the covariance computation.  One-based arrays throughout.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "zrcore/numerics/nl2sol.h"
#include "zrcore/numerics/nl2sol_subscripts.h"

namespace {

// IV subscripts
enum {
    IV1 = 1,
    TOOBIG = 2,
    IRC = 3,
    MLSTGD = 4,
    MODEL = 5,
    NFCALL = 6,
    NFGCAL = 7,
    RADINC = 8,
    RESTOR = 9,
    STAGE = 10,
    STGLIM = 11,
    SWITCH = 12,
    XIRC = 13,
    COVPRT = 14,
    COVREQ = 15,
    DTYPE = 16,
    MXFCAL = 17,
    MXITER = 18,
    INITS = 25,
    COVMAT = 26,
    DLOC = 27,
    GLOC = 28,
    NGCALL = 30,
    NITER = 31,
    IERR = 32,
    CNVCOD = 34,
    KAGQT = 35,
    // A value of -1 means J is still unfactored. -2 means J already holds its QR factors but the
    // residual copy at QTRLOC has not been multiplied by Q^T yet.
    KALM = 36,
    YLOC = 37,
    // This is -1 until the first J has been processed, 0 while iterating, and 1..P while COVCLC
    // perturbs a single component. From P + 1 on its meaning depends on the sign of COVREQ.
    MODE = 38,
    NFCOV = 40,
    NGCOV = 41,
    DIGLOC = 43,
    // The magnitude locates a packed area that holds R for model 1 and the scaled Hessian for
    // model 2. A negative sign says the contents are stale and must be rebuilt before the next
    // step.
    HLOC = 44,
    QTRLOC = 49,
    RDLOC = 51,
    RSAVE = 52,
    SLOC = 53,
    // This has two uses in COVCLC: a flag that a single perturbation has already been retried, and
    // later the column b of the pair (a, b) for function differences.
    COVPAIR = 54,
    STEPLOC = 55,
    STLSTG = 56,
    SUSED = 57,
    LMAT = 58,
    WLOC = 59,
    X0LOC = 60,
    IPIVOT = 61
};

// V subscripts
using namespace nl2solV;

// Position of a symmetric element in the packed lower triangle, whichever way round the indices
// come: (3,2) and (2,3) both give 3*2/2 + 2 = 5.
inline int ppos(int i, int k) { return i >= k ? i * (i - 1) / 2 + k : k * (k - 1) / 2 + i; }

}  // namespace

// Judges the step just tried and answers through IV[IRC], with the radius multiplier in V[RADFAC].
// On entry IRC still holds the previous answer, which selects the resume point, so callers must
// leave it and XIRC alone between calls. Codes 1 to 5 steer the iteration, 6 asks for a trial
// prediction at length LMAX0, and 7 to 12 report convergence.
void ASSESS(double* D, int* IV, int P, double* STEP, double* STLSTG, double* V, double* X, double* X0)
{
    int nfc = IV[NFCALL];
    IV[SWITCH] = 0;
    IV[RESTOR] = 0;
    double rfac1 = 1.0;
    bool goodx = true;
    int i = IV[IRC];
    double reldx1, emax, emaxs;
    switch (i) {
        case 1:
            goto L20;
        case 2:
            goto L30;
        case 3:
        case 4:
            goto L10;
        case 5:
            goto L40;
        case 6:
            goto L280;
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
            goto L220;
        case 12:
            goto L170;
        default:
            IV[IRC] = 13;
            return;
    }

L10:  // new iteration
    IV[STAGE] = 1;
    IV[RADINC] = 0;
    V[FLSTGD] = V[F0];
    if (IV[TOOBIG] == 0) goto L90;
    // A negative stage records that the residual could not be computed at this step. L40 flips the
    // sign back once a shorter step works and resumes from the code kept in XIRC.
    IV[STAGE] = -1;
    IV[XIRC] = i;
    goto L60;

L20:  // step recomputed with a new model or a smaller radius
    if (IV[MODEL] != IV[MLSTGD]) goto L30;
    // old model kept, smaller radius: no more model changes this iteration
    IV[STAGE] = IV[STGLIM];
    IV[RADINC] = -1;
    goto L90;

L30:  // a new model is being tried
    IV[STAGE] = IV[STAGE] + 1;

L40:
    if (IV[STAGE] > 0) goto L50;
    // step was recomputed because it was too big
    if (IV[TOOBIG] != 0) goto L60;
    IV[STAGE] = -IV[STAGE];
    i = IV[XIRC];
    switch (i) {
        case 1:
            goto L20;
        case 2:
            goto L30;
        case 3:
        case 4:
            goto L90;
        case 5:
            goto L70;
        default:
            goto L90;
    }

L50:
    if (IV[TOOBIG] == 0) goto L70;
    // oversize step (residual could not be computed)
    if (IV[RADINC] > 0) goto L80;
    IV[STAGE] = -IV[STAGE];
    IV[XIRC] = IV[IRC];

L60:
    // Code 5 makes NL2ITR set the radius to RADFAC * DSTNRM and compute another step without any
    // decrease test here.
    V[RADFAC] = V[DECFAC];
    IV[RADINC] = IV[RADINC] - 1;
    IV[IRC] = 5;
    return;

L70:
    if (V[F] < V[FLSTGD]) goto L90;
    // the new step is a loser: restore the old model
    if (IV[MODEL] != IV[MLSTGD]) {
        IV[MODEL] = IV[MLSTGD];
        IV[SWITCH] = 1;
    }

L80:  // restore the last good step only if it decreased F
    // FLSTGD can also hold the value of a failed trial, in which case it is at least F0 and there
    // is no better step to go back to.
    if (V[FLSTGD] >= V[F0]) goto L90;
    IV[RESTOR] = 1;
    V[F] = V[FLSTGD];
    V[PREDUC] = V[PLSTGD];
    V[GTSTEP] = V[GTSLST];
    // NL2ITR multiplies RADFAC by DSTNRM, which is about to become the saved length, so this ratio
    // refers the factor to the failed step instead. With a failed length of 4 and a saved length
    // of 2, rfac1 is 2, and halving gives a radius of 0.5 * 2 * 2 = 2.
    if (IV[SWITCH] == 0) rfac1 = V[DSTNRM] / V[DSTSAV];
    V[DSTNRM] = V[DSTSAV];
    // The gradient must belong to the evaluation that produced the restored step, not to the
    // latest one.
    nfc = IV[NFGCAL];
    goodx = false;

L90:
    // Measured before X is put back, so that the false-convergence test after a poor result sees
    // the change made by the failed trial.
    reldx1 = RELDST(P, D, X, X0);
    if (!goodx) {
        for (int k = 1; k <= P; ++k) {
            STEP[k] = STLSTG[k];
            X[k] = X0[k] + STLSTG[k];
        }
    }
    V[FDIF] = V[F0] - V[F];
    if (V[FDIF] > V[TUNER2] * V[PREDUC]) goto L120;
    // no (or only a trivial) decrease: try a new model or a smaller radius
    V[RELDX] = reldx1;
    if (V[F] < V[F0]) {
        IV[NFGCAL] = nfc;
    } else {
        // The failing value and its model are remembered, so on the next call L20 can tell whether
        // the model changed and L70 whether the new trial beats this one. RESTOR makes the caller
        // bring back the residuals that match X0.
        IV[MLSTGD] = IV[MODEL];
        V[FLSTGD] = V[F];
        V[F] = V[F0];
        VCOPY(P, X, X0);
        IV[RESTOR] = 1;
    }
    IV[IRC] = 1;
    if (IV[STAGE] < IV[STGLIM]) goto L160;
    IV[IRC] = 5;
    IV[RADINC] = IV[RADINC] - 1;
    goto L160;

L120:  // non-trivial decrease
    // From here the current point counts as real progress, so a correction for a failed longer
    // step no longer applies to the radius.
    IV[NFGCAL] = nfc;
    rfac1 = 1.0;
    if (goodx) V[RELDX] = reldx1;
    V[DSTSAV] = V[DSTNRM];
    if (V[FDIF] > V[PREDUC] * V[TUNER1]) goto L190;
    // decrease much less than predicted: change models or shrink the radius
    if (IV[STAGE] < IV[STGLIM]) {
        IV[IRC] = 2;
        goto L160;
    }
    IV[IRC] = 4;

L160:  // radius factor after a poor step
    IV[XIRC] = IV[IRC];
    // GTSTEP is the slope along the step and is negative for descent. If F rose, the factor is the
    // minimiser of the parabola through F0, that slope and the new F, bounded below by RDFCMN. For
    // GTSTEP = -2 and FDIF = -3, emax is -5 and the factor is 0.5 * 2 / 5 = 0.2. Otherwise the
    // radius is halved.
    emax = V[GTSTEP] + V[FDIF];
    V[RADFAC] = 0.5 * rfac1;
    if (emax < V[GTSTEP]) V[RADFAC] = rfac1 * std::fmax(V[RDFCMN], 0.5 * V[GTSTEP] / emax);

L170:  // false-convergence test
    if (V[RELDX] <= V[XFTOL]) goto L180;
    IV[IRC] = IV[XIRC];
    if (V[F] < V[F0]) goto L200;
    goto L230;

L180:
    // Jumping past L230 keeps the pending code in XIRC, so a restart from code 12 can pick it up
    // at L170.
    IV[IRC] = 12;
    goto L240;

L190:  // good decrease
    if (V[FDIF] < -V[TUNER3] * V[GTSTEP]) goto L210;
    // A radius already reduced in this iteration is not enlarged again, which prevents cycling
    // between two lengths.
    if (IV[RADINC] < 0) goto L210;
    if (IV[RESTOR] == 1) goto L210;
    {
        V[RADFAC] = V[RDFCMX];
        double gts = V[GTSTEP];
        // The same parabola now extrapolates. With RDFCMX = 4 and gts = -1 the threshold is 0.875.
        // A decrease of 0.8 gives 0.5 / 0.2 = 2.5, while 0.875 or more keeps the cap of 4, which
        // also avoids dividing by zero when FDIF equals -gts.
        if (V[FDIF] < (0.5 / V[RADFAC] - 1.0) * gts) V[RADFAC] = std::fmax(V[INCFAC], 0.5 * gts / (gts + V[FDIF]));
        IV[IRC] = 4;
        // With STPPAR zero the radius did not limit the step, so a larger radius would only
        // reproduce it. The step is accepted and the factor carries over to the next iteration.
        if (V[STPPAR] == 0.0) goto L230;
        // not a Newton step: recompute it with a larger radius
        IV[IRC] = 5;
        IV[RADINC] = IV[RADINC] + 1;
    }

L200:  // save values of the good step
    // The longer trial that follows may fail, and L80 then rebuilds this step from the values
    // saved here.
    V[FLSTGD] = V[F];
    IV[MLSTGD] = IV[MODEL];
    VCOPY(P, STLSTG, STEP);
    V[DSTSAV] = V[DSTNRM];
    IV[NFGCAL] = nfc;
    V[PLSTGD] = V[PREDUC];
    V[GTSLST] = V[GTSTEP];
    goto L230;

L210:  // accept the step, radius unchanged
    V[RADFAC] = 1.0;
    IV[IRC] = 3;
    goto L230;

L220:  // restart after convergence
    IV[IRC] = IV[XIRC];
    if (V[DSTSAV] >= 0.0) goto L240;
    IV[IRC] = 12;
    goto L240;

L230:
    // The tests below may overwrite IRC. Keeping the iteration's own decision in XIRC lets a run
    // that stopped on convergence be continued.
    IV[XIRC] = IV[IRC];

L240:  // convergence tests
    if (std::fabs(V[F]) < V[AFCTOL]) IV[IRC] = 10;
    // An actual decrease of more than twice the prediction shows that the model is poor here, so
    // tests based on its prediction are skipped.
    if (0.5 * V[FDIF] > V[PREDUC]) return;
    emax = V[RFCTOL] * std::fabs(V[F0]);
    emaxs = emax;
    if (V[DSTNRM] > V[LMAX0] && V[PREDUC] <= emaxs) IV[IRC] = 11;
    if (V[DST0] >= 0.0) {
        // The two tests add up: 1 for X-convergence and 2 for relative function convergence. IRC
        // becomes 7, 8 or 9 accordingly, and 9 means both held.
        int k = 0;
        if ((V[NREDUC] > 0.0 && V[NREDUC] <= emax) || (V[NREDUC] == 0.0 && V[PREDUC] == 0.0)) k = 2;
        if (V[STPPAR] == 0.0 && V[RELDX] <= V[XCTOL] && goodx) k += 1;
        if (k > 0) IV[IRC] = k + 6;
    }
    // consider a step of length LMAX0 for the singular-convergence test
    if (std::abs(IV[IRC] - 3) > 2 && IV[IRC] != 12) return;
    if (V[DSTNRM] > V[LMAX0]) {
        if (0.5 * V[DSTNRM] <= V[LMAX0]) return;
        // Estimates the predicted decrease if the step were shortened to LMAX0, using a parabola
        // whose minimum is at the full step. For a step four times too long, xmax is 0.25 and the
        // share is 0.25 * 1.75 = 0.4375 of PREDUC.
        double xmax = V[LMAX0] / V[DSTNRM];
        if (xmax * (2.0 - xmax) * V[PREDUC] >= emaxs) return;
    } else {
        if (V[PREDUC] >= emaxs) return;
        if (V[DST0] > 0.0 && 0.5 * V[DST0] <= V[LMAX0]) return;
    }
    // A negative NREDUC is the mark left by L280 that the prediction for length LMAX0 is already
    // known, so it need not be requested again.
    if (V[NREDUC] < 0.0) goto L290;
    // The step routine is about to overwrite these values, so they are parked until L280. The sign
    // of DSTSAV also carries whether code 12 was pending.
    V[GTSLST] = V[GTSTEP];
    V[DSTSAV] = V[DSTNRM];
    if (IV[IRC] == 12) V[DSTSAV] = -V[DSTSAV];
    V[PLSTGD] = V[PREDUC];
    IV[IRC] = 6;
    VCOPY(P, STLSTG, STEP);
    return;

L280:  // singular-convergence test with the recomputed prediction
    // Puts back the real step after the trial computation at radius LMAX0. That trial contributes
    // just its predicted decrease, stored negated in NREDUC as the mark tested above.
    V[GTSTEP] = V[GTSLST];
    V[DSTNRM] = std::fabs(V[DSTSAV]);
    VCOPY(P, STEP, STLSTG);
    IV[IRC] = IV[XIRC];
    if (V[DSTSAV] <= 0.0) IV[IRC] = 12;
    V[NREDUC] = -V[PREDUC];
    V[PREDUC] = V[PLSTGD];

L290:
    if (-V[NREDUC] <= V[RFCTOL] * std::fabs(V[F0])) IV[IRC] = 11;
}

// Covariance work: H (and the result) in the work matrix at IV(58), the
// factor in the packed area at IV(44), per-component data in the work
// vector at IV(59): steps h (P), F values or the base gradient (P), the
// unperturbed X (P).
namespace {

// Turns the difference Hessian H into the covariance matrix. H is factored as L L^T, L is inverted
// in place and squared to give H^-1. COVREQ of magnitude 2 or more yields scale * H^-1, smaller
// magnitudes yield scale * H^-1 (J^T J) H^-1. IV[COVMAT] ends as the location of the result, or as
// -1 if the factorisation fails.
void cov_finish(int& irc, int* IV, double** J, int N, int P, double* V)
{
    const int T = P * (P + 1) / 2;
    double* H = V + IV[LMAT] - 1;
    // the augmented model's packed area is borrowed; mark it for rebuilding
    IV[HLOC] = -std::abs(IV[HLOC]);
    double* L = V + std::abs(IV[HLOC]) - 1;
    irc = 4;
    int ok = 0;
    LSQRT(1, P, L, H, ok);
    if (ok != 0) {
        IV[COVMAT] = -1;
        return;
    }
    LINVRT(P, L, L);
    LTSQAR(P, L, L);  // L now holds H^-1
    // F is half the sum of squares, so 2F / (N - P) is the residual variance. With F = 5, N = 12
    // and P = 2 the scale is 1. The max avoids dividing by zero when N equals P.
    const double scale = 2.0 * V[F] / double(std::max(1, N - P));
    if (std::abs(IV[COVREQ]) >= 2) {
        for (int k = 1; k <= T; ++k) H[k] = scale * L[k];
    } else {
        // These scratch matrices are full, row by row and zero-based, unlike the one-based packed
        // arrays around them.
        std::vector<double> hi(size_t(P) * P), jtj(size_t(P) * P), tmp(size_t(P) * P);
        for (int a = 1; a <= P; ++a)
            for (int b = 1; b <= P; ++b) {
                hi[(a - 1) * P + b - 1] = L[ppos(a, b)];
                jtj[(a - 1) * P + b - 1] = DOTPRD(N, J, a, J, b);
            }
        for (int a = 0; a < P; ++a)
            for (int b = 0; b < P; ++b) {
                double t = 0.0;
                for (int c = 0; c < P; ++c) t += jtj[a * P + c] * hi[c * P + b];
                tmp[a * P + b] = t;
            }
        for (int a = 1; a <= P; ++a)
            for (int b = 1; b <= a; ++b) {
                double t = 0.0;
                for (int c = 0; c < P; ++c) t += hi[(a - 1) * P + c] * tmp[c * P + b - 1];
                H[a * (a - 1) / 2 + b] = scale * t;
            }
    }
    IV[COVMAT] = IV[LMAT];
}

}  // namespace

// Each call does one piece of work and returns a request: 1 for F at the changed X, 2 for the
// gradient there, 3 for J at the restored X, 4 when finished. Progress lives in IV[MODE],
// IV[COVPAIR], V[XSAVE], V[HSAVE] and the work vector, so those must survive between calls. A
// positive COVREQ uses gradient differences, a negative one function values, and magnitude 3 or
// more needs no evaluations at all.
void COVCLC(int& IRC_, double* D, int* IV, double** J, int N, int NN, int P, double* R, double* V, double* X)
{
    const int T = P * (P + 1) / 2;
    double* H = V + IV[LMAT] - 1;
    double* wv = V + IV[WLOC] - 1;
    double* hstep = wv;
    double* fval = wv + P;  // F values, or the base gradient
    double* xorig = wv + 2 * P;
    double* G = V + IV[GLOC] - 1;
    const int kind = IV[COVREQ];
    int stage = IV[MODE];

    if (stage == 0) {
        IV[COVMAT] = 0;
        if (std::abs(kind) >= 3) {
            double* RD = V + IV[RDLOC] - 1;
            int* ipiv = IV + IPIVOT - 1;
            // An existing factorisation is reused. Factoring twice would treat the stored factors
            // as if they were J.
            if (IV[KALM] == -1) {
                QRFACT(NN, N, P, J, RD, ipiv, IV[IERR], 0, wv);
                IV[KALM] = -2;
            }
            IRC_ = 4;
            if (IV[IERR] != 0) {
                IV[COVMAT] = -1;
                return;
            }
            IV[HLOC] = -std::abs(IV[HLOC]);
            double* L = V + std::abs(IV[HLOC]) - 1;
            // R^T as a packed lower triangle, inverted and squared: R^-1 R^-T
            for (int j = 1; j <= P; ++j)
                for (int i = 1; i <= j; ++i) L[j * (j - 1) / 2 + i] = i == j ? RD[i] : J[i][j];
            LINVRT(P, L, L);
            LTSQAR(P, L, L);
            const double scale = 2.0 * V[F] / double(std::max(1, N - P));
            // R belongs to the pivoted columns, so the result is moved back to the caller's order.
            // If ipiv[1] is 3, element (1,1) lands at (3,3); ppos handles pairs whose order is
            // reversed by the pivoting.
            for (int a = 1; a <= P; ++a)
                for (int b = 1; b <= a; ++b) H[ppos(ipiv[a], ipiv[b])] = scale * L[ppos(a, b)];
            IV[COVMAT] = IV[LMAT];
            return;
        }
        // The base point is saved because X, F and G are all overwritten during the perturbations.
        V[FXCOV] = V[F];
        VCOPY(P, xorig, X);
        // Gradient differences are accumulated into H with +=, so it has to start at zero.
        for (int k = 1; k <= T; ++k) H[k] = 0.0;
        if (kind > 0) VCOPY(P, fval, G);
        IV[COVPAIR] = 0;
        stage = 1;
        goto perturb_one;
    }

    if (kind > 0) {
        // ---- gradient differences ----
        if (stage == P + 1) {
            // J at X has been restored and G recomputed there
            if (IV[COVMAT] == -2) {
                IRC_ = 4;
                return;
            }
            cov_finish(IRC_, IV, J, N, P, V);
            return;
        }
        int i = stage;
        if (IV[TOOBIG] != 0) {
            // The first failure is retried on the other side at half the distance, for example
            // 0.02 becomes -0.01. A second failure for the same component ends the computation
            // with COVMAT = -2.
            if (IV[COVPAIR] == 0) {
                IV[COVPAIR] = 1;
                double h = -0.5 * V[HSAVE];
                V[HSAVE] = h;
                X[i] = V[XSAVE] + h;
                IV[TOOBIG] = 0;
                IRC_ = 2;
                return;
            }
            IV[COVMAT] = -2;
            goto restore_j;
        }
        {
            double h = V[HSAVE];
            // An off-diagonal element is reached twice, once from each of its two components, and
            // takes half from each. H is therefore the symmetric average of the two difference
            // quotients.
            for (int j = 1; j <= P; ++j) {
                double dj = (G[j] - fval[j]) / h;
                if (j == i)
                    H[ppos(i, i)] += dj;
                else
                    H[ppos(i, j)] += 0.5 * dj;
            }
            X[i] = V[XSAVE];
        }
        if (i < P) {
            stage = i + 1;
            IV[COVPAIR] = 0;
            goto perturb_one;
        }
    restore_j:
        // The perturbed evaluations replaced R and J. R comes back from its saved copy, but J has
        // to be evaluated again at X, and the stage P + 1 picks up from there. This path is also
        // taken after a failure.
        VCOPY(P, X, xorig);
        VCOPY(N, R, V + IV[RSAVE] - 1);
        V[F] = V[FXCOV];
        IV[MODE] = P + 1;
        IV[TOOBIG] = 0;
        IRC_ = 3;
        return;
    }

    // ---- second differences of F ----
    if (stage <= P) {
        int i = stage;
        if (IV[TOOBIG] != 0) {
            if (IV[COVPAIR] == 0) {
                IV[COVPAIR] = 1;
                double h = -0.5 * V[HSAVE];
                V[HSAVE] = h;
                // The pair stage divides by these steps, so the changed one has to be recorded
                // here as well as in HSAVE.
                hstep[i] = h;
                X[i] = V[XSAVE] + h;
                IV[TOOBIG] = 0;
                IRC_ = 1;
                return;
            }
            IV[COVMAT] = -2;
            goto restore_f;
        }
        fval[i] = V[F];
        X[i] = V[XSAVE];
        if (i < P) {
            stage = i + 1;
            IV[COVPAIR] = 0;
            goto perturb_one;
        }
        // the pairs (a, b), b <= a
        IV[MODE] = P + 1;
        IV[COVPAIR] = 1;
        goto perturb_pair;
    } else {
        int a = stage - P, b = IV[COVPAIR];
        // Pairs reuse the steps of the single perturbations, so there is no retry here and one
        // failure ends the computation.
        if (IV[TOOBIG] != 0) {
            IV[COVMAT] = -2;
            goto restore_f;
        }
        // Mixed second difference, valid for a = b too because perturb_pair then moves X twice.
        // For F = x*x at x = 1 with step 1 the values are 1, 4 and 9, giving (9 - 4) - (4 - 1) =
        // 2.
        H[ppos(a, b)] = ((V[F] - fval[a]) - (fval[b] - V[FXCOV])) / (hstep[a] * hstep[b]);
        X[a] = xorig[a];
        X[b] = xorig[b];
        if (b < a) {
            IV[COVPAIR] = b + 1;
        } else if (a < P) {
            IV[MODE] = P + a + 1;
            IV[COVPAIR] = 1;
        } else {
            VCOPY(P, X, xorig);
            VCOPY(N, R, V + IV[RSAVE] - 1);
            V[F] = V[FXCOV];
            cov_finish(IRC_, IV, J, N, P, V);
            return;
        }
        goto perturb_pair;
    }

restore_f:
    VCOPY(P, X, xorig);
    VCOPY(N, R, V + IV[RSAVE] - 1);
    V[F] = V[FXCOV];
    IRC_ = 4;
    return;

perturb_one : {
    int i = stage;
    IV[MODE] = i;
    double del = kind > 0 ? V[DELTA0] : V[DLTFDC];
    // The step is relative to |X[i]|, but at least del / D[i], so a component at or near zero
    // still moves. D[i] must be nonzero. The sign follows X[i], which moves the point away from
    // zero.
    double h = del * std::fmax(std::fabs(X[i]), 1.0 / D[i]);
    if (X[i] < 0.0) h = -h;
    V[XSAVE] = X[i];
    V[HSAVE] = h;
    hstep[i] = h;
    X[i] = V[XSAVE] + h;
    IV[TOOBIG] = 0;
    IRC_ = kind > 0 ? 2 : 1;
    return;
}

perturb_pair : {
    int a = IV[MODE] - P, b = IV[COVPAIR];
    X[a] = xorig[a] + hstep[a];
    // Adds to X[b] rather than to xorig[b], so that for a = b the component moves by two steps.
    X[b] = X[b] + hstep[b];
    IV[TOOBIG] = 0;
    IRC_ = 1;
    return;
}
}

// Runs until it needs something from the caller, then returns with IV[1] = 1 for R at X or 2 for J
// at X, and expects to be called again with IV[1] unchanged. A caller that cannot compute R sets
// IV[TOOBIG], and one that cannot compute J sets IV[NFGCAL] to 0. Locals are lost between calls,
// so lasting state is in IV and V.
void NL2ITR(double* D, int* IV, double** J, int N, int NN, int P, double* R, double* V, double* X)
{
    const int T = P * (P + 1) / 2;
    int stepmodel = 0;
    int irc = 0;
    double *step, *lstgst, *x0, *g, *dig, *y, *wv, *wm, *qtr, *rd, *s;
    int* ipiv = IV + IPIVOT - 1;

    // The pointers are rebuilt from the stored locations on each call, so V may move between
    // calls. The -1 makes element 1 of each block fall on its location.
    auto bind = [&]() {
        step = V + IV[STEPLOC] - 1;
        lstgst = V + IV[STLSTG] - 1;
        x0 = V + IV[X0LOC] - 1;
        g = V + IV[GLOC] - 1;
        dig = V + IV[DIGLOC] - 1;
        y = V + IV[YLOC] - 1;
        wv = V + IV[WLOC] - 1;
        wm = V + IV[LMAT] - 1;
        qtr = V + IV[QTRLOC] - 1;
        rd = V + IV[RDLOC] - 1;
        s = V + IV[SLOC] - 1;
    };

    {
        int i = IV[IV1];
        if (i == 1) {
            bind();
            goto L5;
        }
        if (i == 2) {
            bind();
            if (IV[NFGCAL] == 0) {
                IV[IV1] = 15;
                goto L14;
            }
            goto L6;
        }
        PARCHK(IV, N, NN, P, V);
        i = IV[IV1];
        if (i > 12) return;
        if (i != 12) {
            bind();
            switch (i) {
                case 3:
                case 4:
                case 5:
                case 6:
                case 7:
                case 8:
                    goto L9;
                case 9:
                case 11:
                    // Without progress in the current iteration it is resumed with another step.
                    // Otherwise the point is taken as the start of a new iteration with the radius
                    // unchanged.
                    if (V[F] >= V[F0]) goto L8;
                    V[RADFAC] = 1.0;
                    goto L7;
                case 10:
                    goto L12;
                default:
                    return;
            }
        }
    }

    // ---- new problem: place the work vectors ----
    IV[SLOC] = 2 * P + 87;
    IV[X0LOC] = IV[SLOC] + T;
    IV[STEPLOC] = IV[X0LOC] + P;
    IV[STLSTG] = T + 4 * P + 87;
    IV[DIGLOC] = IV[STLSTG] + P;
    IV[GLOC] = T + 6 * P + 87;
    IV[YLOC] = IV[GLOC] + P;
    IV[RDLOC] = T + 8 * P + 87;
    IV[RSAVE] = IV[RDLOC] + P;
    IV[QTRLOC] = N + T + 9 * P + 87;
    IV[HLOC] = IV[QTRLOC] + N;
    IV[WLOC] = IV[HLOC] + T;
    IV[LMAT] = 2 * N + 2 * T + 13 * P + 94;
    bind();
    IV[NFCALL] = 1;
    IV[NITER] = 0;
    IV[NGCALL] = 1;
    IV[NFGCAL] = 1;
    IV[MODE] = -1;
    IV[STGLIM] = 2;
    IV[TOOBIG] = 0;
    IV[CNVCOD] = 0;
    IV[COVMAT] = 0;
    IV[NFCOV] = 0;
    IV[NGCOV] = 0;
    IV[KALM] = -1;
    IV[RADINC] = 0;
    // A negative DINIT leaves the caller's own scale vector D in place.
    if (V[DINIT] >= 0.0) VSCOPY(P, D, V[DINIT]);
    if (V[JTINIT] > 0.0) VSCOPY(P, V + JTOL0, V[JTINIT]);
    if (V[D0INIT] > 0.0) VSCOPY(P, V + JTOL0 + P, V[D0INIT]);
    V[RAD0] = 0.0;
    V[STPPAR] = 0.0;
    V[RADIUS] = V[LMAX0] / (1.0 + V[PHMXFC]);
    IV[MODEL] = IV[INITS] == 2 ? 2 : 1;
    // Any other INITS value keeps the S already stored in V.
    if (IV[INITS] == 0) VSCOPY(T, s, 0.0);

L5 : {  // a new R has arrived
    double rho = V2NORM(N, R);
    // The norm is checked before it is squared. An excessive one is treated like a residual that
    // could not be computed, and F keeps its previous value.
    if (rho > V[RLIMIT]) IV[TOOBIG] = 1;
    if (IV[TOOBIG] == 0) V[F] = 0.5 * rho * rho;
    if (IV[MODE] < 0) {
        if (IV[TOOBIG] == 0) goto L6;
        IV[IV1] = 13;
        goto L14;
    }
    if (IV[MODE] == 0) goto L9;
    // During the covariance pass RESTOR holds the request from COVCLC. For 1 the value F is
    // enough; for 2 the Jacobian at the same X is requested as well.
    if (IV[RESTOR] == 1 || IV[TOOBIG] != 0) goto L13;
    IV[NFGCAL] = IV[NFCALL];
    IV[NGCOV] += 1;
    IV[NGCALL] += 1;
    IV[IV1] = 2;
    return;
}

L6:  // a new J has arrived
    // A new J replaces any stored factors. A covariance evaluation leaves at MODE >= 1, before D,
    // the saved residuals and the Q^T R copy are touched.
    IV[KALM] = -1;
    for (int k = 1; k <= P; ++k) g[k] = DOTPRD(N, R, J, k);
    if (IV[MODE] >= 1) goto L13;
    if (IV[DTYPE] > 0) DUPDAT(D, IV, J, N, NN, P, V);
    VCOPY(N, V + IV[RSAVE] - 1, R);
    VCOPY(N, qtr, R);
    for (int k = 1; k <= P; ++k) dig[k] = g[k] / D[k];
    V[DGNORM] = V2NORM(P, dig);
    // After convergence the gradient was fetched just to leave consistent values at the final X,
    // so no further update is made.
    if (IV[CNVCOD] != 0) goto L11;
    if (IV[MODE] == 0) goto L10;
    IV[MODE] = 0;
    ITSMRY(D, IV, P, V, X);
    goto L12;

L7 : {  // new iteration
    int k = IV[NITER];
    IV[NITER] = k + 1;
    // The length is measured again because D may have changed since the step was computed. The
    // first iteration keeps the initial radius.
    if (k != 0) {
        for (int i = 1; i <= P; ++i) step[i] *= D[i];
        V[RADIUS] = V[RADFAC] * V2NORM(P, step);
    }
    VCOPY(P, x0, X);
    V[F0] = V[F];
    IV[KAGQT] = -1;
    IV[IRC] = 4;
    IV[HLOC] = -std::abs(IV[HLOC]);
    IV[SUSED] = IV[MODEL];
}

L8:  // limit test, then the step
    // Evaluations spent on covariance do not count against the limit. If this iteration already
    // lowered F, the gradient at the better point is fetched before stopping with code 9.
    if (IV[NFCALL] >= IV[NFCOV] + IV[MXFCAL]) {
        IV[IV1] = 9;
        if (V[F] >= V[F0]) goto L14;
        IV[CNVCOD] = 9;
        goto Lfetch;
    }
L8step:
    stepmodel = IV[MODEL];
    if (IV[MODEL] == 2) {
        double* h = V + std::abs(IV[HLOC]) - 1;
        if (IV[HLOC] < 1) {
            IV[HLOC] = std::abs(IV[HLOC]);
            // Both branches form D^-1 (J^T J + S) D^-1. After a factorisation J no longer holds
            // the Jacobian, so J^T J is recovered as R^T R, with the diagonal of R taken from rd.
            if (IV[KALM] == -1) {
                for (int j = 1; j <= P; ++j)
                    for (int m = 1; m <= j; ++m)
                        h[j * (j - 1) / 2 + m] = (DOTPRD(N, J, j, J, m) + s[j * (j - 1) / 2 + m]) / (D[j] * D[m]);
            } else {
                // J^T J from the R factor: (R^T R)(a,b) at the pivoted places
                for (int a = 1; a <= P; ++a)
                    for (int b = 1; b <= a; ++b) {
                        double t = 0.0;
                        for (int k = 1; k <= b; ++k) {
                            double rka = k == a ? rd[k] : J[k][a];
                            double rkb = k == b ? rd[k] : J[k][b];
                            t += rka * rkb;
                        }
                        int ja = ipiv[a], jb = ipiv[b];
                        h[ppos(ja, jb)] = (t + s[ppos(ja, jb)]) / (D[ja] * D[jb]);
                    }
            }
        }
        GQTSTP(D, dig, h, IV[KAGQT], wm, P, step, V, wv);
    } else {
        double* rp = V + std::abs(IV[HLOC]) - 1;
        // At -1 both the factorisation and Q^T R are due. At -2 COVCLC has already factored J and
        // just Q^T R is missing.
        if (IV[KALM] < 0) {
            if (IV[KALM] == -1) QRFACT(NN, N, P, J, rd, ipiv, IV[IERR], 0, wv);
            QAPPLY(NN, N, P, J, qtr, IV[IERR]);
        }
        if (IV[HLOC] < 1) {
            IV[HLOC] = std::abs(IV[HLOC]);
            for (int j = 1; j <= P; ++j)
                for (int i = 1; i <= j; ++i) rp[j * (j - 1) / 2 + i] = i == j ? rd[j] : J[i][j];
        }
        LMSTEP(D, g, IV[IERR], ipiv, IV[KALM], P, qtr, rp, step, V, wv);
    }
    // For code 6 the predicted decrease is all that is needed, so the step goes straight back to
    // ASSESS without an evaluation.
    if (IV[IRC] != 6) {
        VAXPY(P, X, 1.0, step, x0);
        IV[NFCALL] += 1;
        IV[IV1] = 1;
        IV[TOOBIG] = 0;
        return;
    }

L9:  // assess the step
    ASSESS(D, IV, P, step, lstgst, V, X, x0);
    // Returning to the previous model also needs the step values of that model, which were set
    // aside when the models were switched. SUSED grows by 2 per switch, so its parity still shows
    // the starting model: 1, 3, 5.
    if (IV[SWITCH] != 0) {
        IV[HLOC] = -std::abs(IV[HLOC]);
        IV[SUSED] += 2;
        VCOPY(9, V, V + VSAVE - 1);
    }
    if (IV[RESTOR] != 0) VCOPY(N, R, V + IV[RSAVE] - 1);
    switch (IV[IRC]) {
        case 5:
            V[RADIUS] = V[RADFAC] * V[DSTNRM];
            // If the next, longer trial fails, these residuals are needed to return to this point.
            if (V[F] < V[F0]) VCOPY(N, V + IV[RSAVE] - 1, R);
            goto L8;
        case 6:
            V[RADIUS] = V[LMAX0];
            goto L8step;
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            // Codes 7..12 become return codes 3..8. The gradient is fetched first if X has moved;
            // XIRC = 14 records this so that a later restart does not fetch it again.
            IV[CNVCOD] = IV[IRC] - 4;
            if (V[F] >= V[F0] || IV[XIRC] == 14) goto L11;
            IV[XIRC] = 14;
            goto Lfetch;
        case 1:
        case 2:
        case 3:
        case 4: {
            // delta is the prediction error of the current model and deltap the error the other
            // would have made, since the two differ by half of step^T S step. For model 1 with
            // PREDUC = 1, FDIF = 0.4 and t = 1 these are 0.6 and 0.1, and the switch happens if
            // 0.6 exceeds FUZZ * 0.1.
            double delta = V[PREDUC] - V[FDIF];
            SLVMUL(P, y, s, step);
            double t = DOTPRD(P, step, y);
            double deltap = IV[MODEL] == 1 ? delta - 0.5 * t : delta + 0.5 * t;
            if (std::fabs(delta) <= V[FUZZ] * std::fabs(deltap)) {
                if (IV[IRC] <= 1) {
                    V[RADIUS] = V[RADFAC] * V[DSTNRM];
                    goto L8;
                }
                goto Lfetch;
            }
            // MODEL is about to name the model for the next step, while the gradient test at
            // Lfetch needs the one that produced this step.
            stepmodel = IV[MODEL];
            IV[MODEL] = 3 - IV[MODEL];
            // Resets the iteration state of the step routine being left, so it does not resume
            // from old values if its model comes back.
            if (IV[MODEL] == 1)
                IV[KAGQT] = -1;
            else if (IV[KALM] > 0)
                IV[KALM] = 0;
            if (IV[IRC] <= 2) {
                IV[HLOC] = -std::abs(IV[HLOC]);
                IV[SUSED] += 2;
                // Kept in case the new model does worse and the switch is undone after ASSESS.
                VCOPY(9, V + VSAVE - 1, V);
                if (V[F] < V[F0]) VCOPY(N, V + IV[RSAVE] - 1, R);
                goto L8;
            }
            goto Lfetch;
        }
        case 13:
            IV[IV1] = 14;
            goto L14;
        case 14:
            // restarted after convergence with the gradient already at X
            goto L12;
        default:
            IV[IV1] = 14;
            goto L14;
    }

Lfetch:  // the gradient at the accepted point is needed
    IV[COVMAT] = 0;
    // Forms J^T R with the old J and the new R. L10 subtracts it from the new gradient, so it must
    // be done before the caller overwrites J.
    if (IV[KALM] == -1) {
        for (int k = 1; k <= P; ++k) y[k] = DOTPRD(N, J, k, R);
    } else {
        VCOPY(N, qtr, R);
        QAPPLY(NN, N, P, J, qtr, IV[IERR]);
        RPTMUL(3, ipiv, J, NN, P, rd, qtr, y, wv);
    }
    // For an accepted step with unchanged radius, the model Hessian times the step is kept in
    // lstgst, so L10 can compare the predicted gradient change with the real one.
    if (IV[IRC] == 3) {
        if (stepmodel == 0) stepmodel = IV[MODEL];
        if (stepmodel == 2) {
            double* h = V + std::abs(IV[HLOC]) - 1;
            // The stored h is scaled by D^-1 on both sides, so scaling before and after the
            // product gives the unscaled result.
            for (int k = 1; k <= P; ++k) wv[k] = D[k] * step[k];
            SLVMUL(P, lstgst, h, wv);
            for (int k = 1; k <= P; ++k) lstgst[k] *= D[k];
        } else if (IV[KALM] != -1) {
            RPTMUL(2, ipiv, J, NN, P, rd, step, lstgst, wv);
        } else {
            // J still unfactored: J^T (J step) by columns
            for (int k = 1; k <= P; ++k) lstgst[k] = 0.0;
            for (int i = 1; i <= N; ++i) {
                double t = 0.0;
                for (int k = 1; k <= P; ++k) t += J[i][k] * step[k];
                for (int k = 1; k <= P; ++k) lstgst[k] += J[i][k] * t;
            }
        }
    }
    IV[NGCALL] += 1;
    // The old gradient has to wait until the work vector is no longer scratch for RPTMUL, and it
    // must stay there until L10 reads it.
    VCOPY(P, wv, g);
    IV[IV1] = 2;
    return;

L10 : {  // secant update of S after the new J of an accepted step
    double* g0 = wv;
    for (int k = 1; k <= P; ++k) g0[k] = g[k] - g0[k];
    if (IV[IRC] == 3) {
        // The radius is enlarged if the model predicted the new gradient well, or if F still falls
        // steeply along the step.
        for (int k = 1; k <= P; ++k) lstgst[k] = (lstgst[k] - g0[k]) / D[k];
        if (V2NORM(P, lstgst) <= V[TUNER4] * V[DGNORM] || DOTPRD(P, g, step) < V[TUNER5] * V[GTSTEP])
            V[RADFAC] = V[INCFAC];
    }
    // y becomes (new J - old J)^T R, the part of the gradient change that S is meant to reproduce
    // for this step.
    for (int k = 1; k <= P; ++k) y[k] = g[k] - y[k];
    SLVMUL(P, lstgst, s, step);
    double t1 = std::fabs(DOTPRD(P, step, y));
    double t2 = std::fabs(DOTPRD(P, step, lstgst));
    // S is shrunk before the update if it overstates the curvature along the step, for example 0.3
    // / 1.2 = 0.25, but it is not enlarged. The test t1 < t2 also rules out a zero divisor.
    V[SIZE] = 1.0;
    if (t1 < t2) V[SIZE] = t1 / t2;
    // x0 serves as scratch here, which is allowed because L7 refills it from X before the next
    // step.
    SLUPDT(s, V[COSMIN], P, V[SIZE], step, lstgst, x0, g0, V[WSCALE], y);
    IV[IV1] = 2;
    ITSMRY(D, IV, P, V, X);
    goto L12;
}

L11:  // finished: covariance when asked for after codes 3 to 6
    if ((IV[COVREQ] == 0 && IV[COVPRT] == 0) || IV[COVMAT] != 0 || IV[CNVCOD] > 6) {
        IV[IV1] = IV[CNVCOD];
        IV[CNVCOD] = 0;
        goto L14;
    }
    // MODE 0 makes COVCLC start from its first stage.
    IV[MODE] = 0;
    goto L13;

L12:  // iteration limit
    if (IV[NITER] < IV[MXITER]) goto L7;
    IV[IV1] = 10;
    goto L14;

L13:  // covariance pass
    COVCLC(irc, D, IV, J, N, NN, P, R, V, X);
    if (irc == 3) {
        IV[NGCOV] += 1;
        IV[NGCALL] += 1;
        IV[IV1] = 2;
        return;
    }
    if (irc == 4) {
        // Leaves the covariance stages, so that a continued run does not take its next residual
        // for a covariance value.
        IV[MODE] = IV[NITER] == 0 ? -1 : 0;
        IV[IV1] = IV[CNVCOD];
        IV[CNVCOD] = 0;
        goto L14;
    }
    IV[NFCOV] += 1;
    IV[NFCALL] += 1;
    // Passes the request on to L5, which decides from it whether a Jacobian must follow the
    // residual.
    IV[RESTOR] = irc;
    IV[IV1] = 1;
    return;

L14:
    ITSMRY(D, IV, P, V, X);
}
