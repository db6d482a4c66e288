// Linear-algebra kernels of the least-squares solver: vectors, packed lower
// triangles (element (i,k), k <= i, at i(i-1)/2 + k) and row-pointer matrix
// columns.  All arrays are one-based; element 0 is never touched.
#include <atomic>
#include <cmath>

#include "zrcore/numerics/nl2sol.h"

namespace {

// sqrt(1.001*ETA): below it products of two numbers may underflow.
double sqteta()
{
    // The local static asks RMDCON once and keeps the answer for all later vector kernels.
    static const double v = RMDCON(2);
    return v;
}

// Product x*y, or exactly 0 when it is below th squared, so that tiny terms drop out of the DOTPRD
// sums. If the larger factor exceeds 1, the product is no smaller than the other factor and is
// returned without further tests.
inline double term_ok(double x, double y, double th)
{
    double t = std::fmax(std::fabs(x), std::fabs(y));
    if (t > 1.0) return x * y;
    if (t < th) return 0.0;
    // u is the product divided by th, so |u| < th tests |x*y| < th*th without forming x*y first.
    double u = (x / th) * y;
    if (std::fabs(u) < th) return 0.0;
    return x * y;
}

// Scaled 2-norm over a strided access, shared by both V2NORM forms.
template <class Get>
double scaled_norm(int p, Get get)
{
    if (p <= 0) return 0.0;
    int i = 1;
    for (; i <= p; ++i)
        if (get(i) != 0.0) break;
    if (i > p) return 0.0;
    double scale = std::fabs(get(i));
    if (i == p) return scale;
    const double th = sqteta();
    // Invariant: the squared norm so far is scale*scale*t, with scale the largest magnitude met.
    // For (3, 4), scale 3 and t 1 become scale 4 and t = 1 + 0.75*0.75 = 1.5625, and 4*1.25
    // returns 5. Raw entries are never squared, so large ones do not overflow on the way.
    double t = 1.0;
    for (int k = i + 1; k <= p; ++k) {
        double xi = std::fabs(get(k));
        if (xi > scale) {
            double r = scale / xi;
            if (r <= th) r = 0.0;
            t = 1.0 + t * r * r;
            scale = xi;
        } else {
            double r = xi / scale;
            if (r > th) t += r * r;
        }
    }
    return scale * std::sqrt(t);
}

// Generator state for LSVMIN. It persists between calls, so two estimates for the same matrix may
// differ slightly.
std::atomic<int> g_lsvminSeed{2};

}  // namespace

double DOTPRD(int P, const double* X, const double* Y)
{
    double s = 0.0;
    const double th = sqteta();
    for (int i = 1; i <= P; ++i) s += term_ok(X[i], Y[i], th);
    return s;
}

double DOTPRD(int P, const double* X, double** M, int K)
{
    double s = 0.0;
    const double th = sqteta();
    for (int i = 1; i <= P; ++i) s += term_ok(X[i], M[i][K], th);
    return s;
}

double DOTPRD(int P, double** M, int K, const double* Y)
{
    double s = 0.0;
    const double th = sqteta();
    for (int i = 1; i <= P; ++i) s += term_ok(M[i][K], Y[i], th);
    return s;
}

double DOTPRD(int P, double** M, int K, double** M2, int K2)
{
    double s = 0.0;
    const double th = sqteta();
    for (int i = 1; i <= P; ++i) s += term_ok(M[i][K], M2[i][K2], th);
    return s;
}

double V2NORM(int P, const double* X)
{
    return scaled_norm(P, [X](int i) { return X[i]; });
}

double V2NORM(int P, double** M, int K)
{
    return scaled_norm(P, [M, K](int i) { return M[i][K]; });
}

void VCOPY(int P, double* Y, const double* X)
{
    for (int i = 1; i <= P; ++i) Y[i] = X[i];
}

void VCOPY(int P, double* Y, double** M, int K)
{
    for (int i = 1; i <= P; ++i) Y[i] = M[i][K];
}

void VSCOPY(int P, double* Y, double S)
{
    for (int i = 1; i <= P; ++i) Y[i] = S;
}

// W[i] depends on X[i] and Y[i] alone, so W may be the same array as X or Y.
void VAXPY(int P, double* W, double A, const double* X, const double* Y)
{
    for (int i = 1; i <= P; ++i) W[i] = A * X[i] + Y[i];
}

// Largest scaled difference over largest scaled sum of magnitudes. D must be nonnegative, as the
// sum takes no absolute value of it; the result then lies in 0..1. For D = 1, X = 3, X0 = 1 it is
// 2/4 = 0.5. Two zero vectors give 0.
double RELDST(int P, const double* D, const double* X, const double* X0)
{
    double emax = 0.0, xmax = 0.0;
    for (int i = 1; i <= P; ++i) {
        double t = std::fabs(D[i] * (X[i] - X0[i]));
        if (emax < t) emax = t;
        t = D[i] * (std::fabs(X[i]) + std::fabs(X0[i]));
        if (xmax < t) xmax = t;
    }
    return xmax > 0.0 ? emax / xmax : 0.0;
}

// Y = S*X for a symmetric S of which only the lower triangle is stored. X is read in full for
// every row, so Y must be a separate array.
void SLVMUL(int P, double* Y, const double* S, const double* X)
{
    int j = 1;
    for (int i = 1; i <= P; ++i) {
        // row i of the lower triangle, then column i below the diagonal
        double t = 0.0;
        for (int k = 1; k <= i; ++k) t += S[j + k - 1] * X[k];
        int pos = j + i - 1 + i;  // element (i+1, i)
        for (int k = i + 1; k <= P; ++k) {
            t += S[pos] * X[k];
            // Element (k+1, i) lies k places after (k, i), because row k holds k elements.
            pos += k;
        }
        Y[i] = t;
        j += i;
    }
}

// Solves L*X = Y by forward substitution. Leading zeros of Y give leading zeros of X without
// touching L. Y[i] is read before X[i] is written, so the solve also works in place.
void LIVMUL(int N, double* X, const double* L, const double* Y)
{
    int k = 1;
    for (; k <= N; ++k) {
        if (Y[k] != 0.0) break;
        X[k] = 0.0;
    }
    if (k > N) return;
    int j = k * (k - 1) / 2;
    X[k] = Y[k] / L[j + k];
    for (int i = k + 1; i <= N; ++i) {
        j = i * (i - 1) / 2;
        double t = 0.0;
        for (int m = 1; m < i; ++m) t += L[j + m] * X[m];
        X[i] = (Y[i] - t) / L[j + i];
    }
}

// Solves L^T*X = Y from the last unknown upwards. Once X[i] is fixed, its share is subtracted from
// all earlier entries, so L is read along its packed rows instead of down its columns.
void LITVMU(int N, double* X, const double* L, const double* Y)
{
    if (X != Y)
        for (int i = 1; i <= N; ++i) X[i] = Y[i];
    for (int i = N; i >= 1; --i) {
        int i0 = i * (i - 1) / 2;
        double xi = X[i] / L[i0 + i];
        X[i] = xi;
        if (xi == 0.0) continue;
        for (int j = 1; j < i; ++j) X[j] -= L[i0 + j] * xi;
    }
}

void LINVRT(int N, double* LIN, const double* L)
{
    // Rows from the last upwards: row i of the inverse needs only rows <= i
    // of L, so the result may overwrite L.
    for (int i = N; i >= 1; --i) {
        int i0 = i * (i - 1) / 2;
        LIN[i0 + i] = 1.0 / L[i0 + i];
        for (int j = i - 1; j >= 1; --j) {
            double t = 0.0;
            // Column j of LIN*L must vanish in row i, which gives LIN(i,j) from the entries to its
            // right; hence j runs downwards. For L = (2; 1, 4) the second row becomes -0.125,
            // 0.25.
            for (int k = j + 1; k <= i; ++k) t += LIN[i0 + k] * L[k * (k - 1) / 2 + j];
            LIN[i0 + j] = -t / L[j * (j + 1) / 2];
        }
    }
}

void LTSQAR(int N, double* A, const double* L)
{
    // Row i of L^T L needs rows i..N of L only, so rows may be overwritten in
    // increasing order (and within a row, the diagonal last).
    for (int i = 1; i <= N; ++i) {
        int i0 = i * (i - 1) / 2;
        for (int j = 1; j <= i; ++j) {
            double t = 0.0;
            for (int k = i; k <= N; ++k) {
                int k0 = k * (k - 1) / 2;
                t += L[k0 + i] * L[k0 + j];
            }
            A[i0 + j] = t;
        }
    }
}

// Cholesky factor of A, rows N1 to N only; rows before N1 must already be in L. IRC is 0 on
// success. L may share storage with A, since each element is read before it is replaced.
void LSQRT(int N1, int N, double* L, const double* A, int& IRC)
{
    int i0 = N1 * (N1 - 1) / 2;
    for (int i = N1; i <= N; ++i) {
        double td = 0.0;
        int j0 = 0;
        for (int j = 1; j < i; ++j) {
            double t = 0.0;
            for (int k = 1; k < j; ++k) t += L[i0 + k] * L[j0 + k];
            // j0 moves from the offset of row j to the index of its diagonal, which is also the
            // offset of row j + 1.
            j0 += j;
            t = (A[i0 + j] - t) / L[j0];
            L[i0 + j] = t;
            td += t * t;
        }
        i0 += i;
        double t = A[i0] - td;
        // The negated test also catches NaN. On failure IRC names the row and L keeps the
        // nonpositive pivot in its diagonal place.
        if (!(t > 0.0)) {
            L[i0] = t;
            IRC = i;
            return;
        }
        L[i0] = std::sqrt(t);
    }
    IRC = 0;
}

// Estimates the smallest singular value of L: solve L^T x = b, normalise x, solve L y = x, return
// 1/|y|. As |L y|/|y| equals that quotient, exact arithmetic never gives less than the true value.
// A zero diagonal returns 0 with X and Y untouched; P must be at least 1.
double LSVMIN(int P, const double* L, double* X, double* Y)
{
    for (int i = 1; i <= P; ++i)
        if (L[i * (i + 1) / 2] == 0.0) return 0.0;
    auto next_b = []() {
        int ix = g_lsvminSeed.load(std::memory_order_relaxed);
        // Zero would repeat forever under the multiplication, so it restarts at 2. From 2 the next
        // state is 6864 and b is about 0.844; b always lies in [0.5, 1).
        if (ix % 9973 == 0) ix = 2;
        ix = (3432 * ix) % 9973;
        g_lsvminSeed.store(ix, std::memory_order_relaxed);
        return 0.5 * (1.0 + double(ix) / 9973.0);
    };
    // Solve L^T x = b from the last row upwards; X(i) holds the partial sums
    // sum_{k>i} L(k,i) x(k) until x(i) itself is fixed.
    int pp = P * (P + 1) / 2;
    double b = next_b();
    X[P] = b / L[pp];
    int p0 = P * (P - 1) / 2;
    for (int i = 1; i < P; ++i) X[i] = X[P] * L[p0 + i];
    for (int j = P - 1; j >= 1; --j) {
        b = next_b();
        int j0 = j * (j - 1) / 2;
        // Try both signs of b and keep the one that makes the remaining partial sums larger, as a
        // large x exposes a small singular value.
        double xp = (b - X[j]) / L[j0 + j];
        double xm = (-b - X[j]) / L[j0 + j];
        double sp = std::fabs(xp * L[j0 + j]);
        double sm = std::fabs(xm * L[j0 + j]);
        for (int i = 1; i < j; ++i) {
            sp += std::fabs(X[i] + L[j0 + i] * xp);
            sm += std::fabs(X[i] + L[j0 + i] * xm);
        }
        if (sm > sp) xp = xm;
        X[j] = xp;
        for (int i = 1; i < j; ++i) X[i] += L[j0 + i] * xp;
    }
    double t = V2NORM(P, X);
    for (int i = 1; i <= P; ++i) X[i] /= t;
    LIVMUL(P, Y, L, X);
    return 1.0 / V2NORM(P, Y);
}

// ---------------------------------------------------------------------------
// Householder QR with column pivoting, applied transformations, R products.

void QRFACT(int NM, int M, int N, double** QR, double* ALPHA, int* IPIVOT, int& IERR, int NOPIVK, double* SUM)
{
    (void)NM;
    // On return the reflection vectors fill QR on and below the diagonal, R lies above it, and
    // ALPHA holds the diagonal of R. IPIVOT[k] is the original number of the column now in place
    // k. The first NOPIVK steps take their columns as they come.
    static const double ufeta = RMDCON(1);
    static const double rktol = RMDCON(4);
    const double rktol1 = 0.01 * rktol;
    for (int j = 1; j <= N; ++j) {
        SUM[j] = V2NORM(M, QR, j);
        IPIVOT[j] = j;
    }
    IERR = 0;
    const int minum = M < N ? M : N;
    int k = 1;
    for (; k <= minum; ++k) {
        if (k > NOPIVK) {
            int jbig = k;
            double big = SUM[k];
            for (int j = k + 1; j <= N; ++j)
                if (SUM[j] > big) {
                    big = SUM[j];
                    jbig = j;
                }
            if (!(big > 0.0)) {
                IERR = k;
                break;
            }
            if (jbig != k) {
                for (int i = 1; i <= M; ++i) {
                    double t = QR[i][k];
                    QR[i][k] = QR[i][jbig];
                    QR[i][jbig] = t;
                }
                double t = SUM[k];
                SUM[k] = SUM[jbig];
                SUM[jbig] = t;
                int it = IPIVOT[k];
                IPIVOT[k] = IPIVOT[jbig];
                IPIVOT[jbig] = it;
            }
        }
        double ak = 0.0;
        for (int i = k; i <= M; ++i) ak = std::fmax(ak, std::fabs(QR[i][k]));
        if (ak < ufeta) {
            IERR = -k;
            break;
        }
        double nrm = scaled_norm(M - k + 1, [QR, k](int i) { return QR[i + k - 1][k]; });
        // Giving nrm the sign of the diagonal makes the scaled diagonal nonnegative, so adding 1
        // cannot cancel. Column (3, 4) gives nrm 5, vector (1.6, 0.8) and ALPHA -5.
        if (QR[k][k] < 0.0) nrm = -nrm;
        for (int i = k; i <= M; ++i) QR[i][k] /= nrm;
        QR[k][k] += 1.0;
        ALPHA[k] = -nrm;
        for (int j = k + 1; j <= N; ++j) {
            double t = 0.0;
            for (int i = k; i <= M; ++i) t += QR[i][k] * QR[i][j];
            t = -t / QR[k][k];
            for (int i = k; i <= M; ++i) QR[i][j] += t * QR[i][k];
            if (SUM[j] < ufeta) continue;
            // tt is the share of column j's norm that row k has just taken. A tiny share is
            // ignored, one of 0.6 leaves 0.8 of the norm, and from 0.99 on the norm is recomputed
            // because 1 - tt*tt would lose its digits.
            double tt = std::fabs(QR[k][j]) / SUM[j];
            if (tt < rktol1) continue;
            if (tt >= 0.99) {
                SUM[j] = scaled_norm(M - k, [QR, k, j](int i) { return QR[i + k][j]; });
            } else {
                SUM[j] *= std::sqrt(1.0 - tt * tt);
            }
        }
    }
    if (IERR != 0) {
        // The remaining block is (numerically) zero: make it exactly zero so
        // that products with the R factor see a clean rank-deficient triangle.
        for (int j = k; j <= N; ++j) {
            ALPHA[j] = 0.0;
            for (int i = k; i <= M; ++i) QR[i][j] = 0.0;
        }
    }
}

void QAPPLY(int NM, int N, int P, double** J, double* R, int& IERR)
{
    (void)NM;
    int l = P;
    // A nonzero IERR from QRFACT, of either sign, names the step that failed, so only the
    // reflections before it exist. Applying them in order multiplies R by Q^T.
    if (IERR != 0) l = std::abs(IERR) - 1;
    for (int k = 1; k <= l; ++k) {
        double t = 0.0;
        for (int i = k; i <= N; ++i) t += J[i][k] * R[i];
        t = -t / J[k][k];
        for (int i = k; i <= N; ++i) R[i] += t * J[i][k];
    }
}

void RPTMUL(int FUNC, int* IPIVOT, double** J, int NN, int P, double* RD, double* X, double* Y, double* Z)
{
    (void)NN;
    // FUNC 1 stops after Y = R*Z, FUNC 3 does only the transposed product, and other values chain
    // both. Z must be separate, but X may be Y because X is consumed before Y is written.
    if (FUNC != 3) {
        // Z = Pi x, Y = R Z
        for (int k = 1; k <= P; ++k) Z[k] = X[IPIVOT[k]];
        for (int i = 1; i <= P; ++i) {
            double t = RD[i] * Z[i];
            for (int k = i + 1; k <= P; ++k) t += J[i][k] * Z[k];
            Y[i] = t;
        }
        if (FUNC == 1) return;
    } else {
        for (int i = 1; i <= P; ++i) Y[i] = X[i];
    }
    // Z = R^T Y, then unpermute into Y
    for (int k = 1; k <= P; ++k) {
        double t = RD[k] * Y[k];
        for (int i = 1; i < k; ++i) t += J[i][k] * Y[i];
        Z[k] = t;
    }
    for (int k = 1; k <= P; ++k) Y[IPIVOT[k]] = Z[k];
}

// ---------------------------------------------------------------------------
// Secant update of S and scale update.

void SLUPDT(double* A, double COSMIN, int P, double SIZE, double* STEP, double* U, double* W, double* WCHMTD,
            double& WSCALE, double* Y)
{
    // A becomes SIZE*A + U*W^T + W*U^T. When WSCALE is 1 the new A maps STEP exactly to Y; a small
    // cosine between STEP and WCHMTD shrinks W instead. If their product is 0, W is 0 and A is
    // only rescaled.
    double sdotwm = DOTPRD(P, STEP, WCHMTD);
    double denmin = COSMIN * V2NORM(P, STEP) * V2NORM(P, WCHMTD);
    WSCALE = 1.0;
    if (denmin != 0.0) WSCALE = std::fmin(1.0, std::fabs(sdotwm / denmin));
    double t = 0.0;
    if (sdotwm != 0.0) t = WSCALE / sdotwm;
    for (int i = 1; i <= P; ++i) W[i] = t * WCHMTD[i];
    // U first holds the old A times STEP, so this must come before A is changed.
    SLVMUL(P, U, A, STEP);
    t = 0.5 * (SIZE * DOTPRD(P, STEP, U) - DOTPRD(P, STEP, Y));
    for (int i = 1; i <= P; ++i) U[i] = t * W[i] + Y[i] - SIZE * U[i];
    int k = 1;
    for (int i = 1; i <= P; ++i) {
        double ui = U[i], wi = W[i];
        for (int j = 1; j <= i; ++j) {
            A[k] = SIZE * A[k] + ui * W[j] + wi * U[j];
            ++k;
        }
    }
}

void DUPDAT(double* D, int* IV, double** J, int N, int NN, int P, double* V)
{
    (void)NN;
    // Unless IV[16] is 1, D is set only while IV[31] is not positive and stays frozen afterwards.
    if (IV[16] != 1 && IV[31] > 0) return;
    const int jtol0 = 86;
    const int d0 = jtol0 + P;
    const int s1 = IV[53];
    const double vdfac = V[41];
    for (int k = 1; k <= P; ++k) {
        double t = V2NORM(N, J, k);
        // V[s1] is the first element of packed S, so this is its k-th diagonal. Only a positive
        // one is added to the squared column norm.
        int sii = s1 + k * (k + 1) / 2 - 1;
        if (V[sii] > 0.0) t = std::sqrt(t * t + V[sii]);
        int jtolk = jtol0 + k;
        // For P = 3 the tolerances are V[87..89] and the floors V[90..92]. A norm below its
        // tolerance is replaced by the larger of the two.
        if (t < V[jtolk]) t = std::fmax(V[jtolk], V[d0 + k]);
        // The old scale may shrink by no more than the factor vdfac in one update.
        D[k] = std::fmax(vdfac * D[k], t);
    }
}
