#include "tessolan/engines/wgsvtrack.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrmatroutines.h"

namespace {

using cx = std::complex<double>;

double Conj(double v) { return v; }
cx Conj(cx v) { return std::conj(v); }
double Mag(double v) { return std::fabs(v); }
double Mag(cx v) { return std::abs(v); }
// Unit factor of v (its sign or phase); +1 for 0.
double UnitOf(double v) { return v < 0 ? -1.0 : 1.0; }
cx UnitOf(cx v)
{
    const double a = std::abs(v);
    return a > 0 ? v / a : cx(1.0, 0.0);
}

// out = A^H B (A^T B for real matrices).
void MultH(Matrix<double>& out, const Matrix<double>& A, const Matrix<double>& B, Matrix<double>&)
{
    MatrixTMult(out, A, 'T', B, 'N');
}
void MultH(Matrix<cx>& out, const Matrix<cx>& A, const Matrix<cx>& B, Matrix<cx>& tmp)
{
    tmp = A;
    const int r = A.get_rows(), c = A.get_cols();
    for (int i = 1; i <= r; ++i) {
        cx* row = tmp[i];
        for (int j = 1; j <= c; ++j) row[j] = Conj(row[j]);
    }
    MatrixTMult(out, tmp, 'T', B, 'N');
}

// Gives every fresh pair the phase that makes the largest component of v
// real and positive (the largest |v| first met when several tie).  The
// matrices are stored by rows: every sweep runs along the rows.
template <class T>
void NormalisePhases(Matrix<T>& U, Matrix<T>& V)
{
    const int n = V.get_rows();
    std::vector<int> best(size_t(n) + 1, 1);
    std::vector<double> big(size_t(n) + 1, -1.0);
    for (int i = 1; i <= n; ++i) {
        const T* v = V[i];
        for (int k = 1; k <= n; ++k) {
            const double a = Mag(v[k]);
            if (a > big[size_t(k)] * (1 + 1e-12)) {
                big[size_t(k)] = a;
                best[size_t(k)] = i;
            }
        }
    }
    std::vector<T> f(size_t(n) + 1);
    for (int k = 1; k <= n; ++k) f[size_t(k)] = Conj(UnitOf(V[best[size_t(k)]][k]));
    for (int i = 1; i <= n; ++i) {
        T* v = V[i];
        T* u = U[i];
        for (int k = 1; k <= n; ++k) {
            v[k] *= f[size_t(k)];
            u[k] *= f[size_t(k)];
        }
    }
}

// Counts one decomposition and its time on the calling thread.
class TimedDecomposition {
public:
    TimedDecomposition() : t0_(std::chrono::steady_clock::now()) {}
    ~TimedDecomposition()
    {
        wgSVDCounters& c = wgSVDThreadCounters();
        ++c.decompositions;
        c.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    }
    TimedDecomposition(const TimedDecomposition&) = delete;
    TimedDecomposition& operator=(const TimedDecomposition&) = delete;

private:
    std::chrono::steady_clock::time_point t0_;
};

// 503 and 507 stop at once (true); other decomposition errors are shown
// and cleared under the debug bit, else left standing.
bool DecompositionFailed()
{
    Error& err = zrerr();
    const int code = int(err);
    if (code == ZRERR_CANCEL || code == ZRERR_CODE) return true;
    if (code != 0 && (wgDebugLevel & 0x80)) {
        lprintf("%s\n", err.chars());
        err.reset();
    }
    return false;
}

// A prediction stands for a fresh decomposition when it already
// diagonalises W: with U and V orthonormal to within d and the
// off-diagonal part E of U^H W V, every singular value of W lies within
// about ||E|| + d |s| <= n (max |E_ij| + d max |s|) of a diagonal entry
// (Weyl), so that bound, kept below kPredictionTolerance of the smallest
// diagonal entry, leaves each tracked value, its sign and its identity
// as a decomposition would give them.  Where W hardly moves between trial
// values (the scan's first steps) this saves the decomposition; near a
// root the smallest value fails the test and a decomposition is made.
// The tolerance lies far below the scan's step tolerance on the values'
// extrapolation error (2e-2), so the steps it takes stay the same.
constexpr double kPredictionTolerance = 1e-6;

template <class T>
double MaxFromIdentity(const Matrix<T>& G)
{
    const int n = G.get_rows();
    double d = 0;
    for (int i = 1; i <= n; ++i) {
        const T* g = G[i];
        for (int j = 1; j <= n; ++j) d = std::max(d, Mag(i == j ? g[j] - T(1.0) : g[j]));
    }
    return d;
}

// A line of states whose prediction missed by more than this many times
// the tolerance stops trying: its vectors turn too fast for the next.
constexpr double kPredictionGiveUp = 1e3;

// True, with st.s the diagonal of U^H W V, when the stored vectors
// diagonalise W as above; otherwise st.predictionMiss is the bound (or a
// lower bound of it) over the tolerance, and the rest of the state is
// untouched.
template <class T>
bool PredictionHolds(wgSVDstateT<T>& st, const Matrix<T>& W, wgSVDscratch<T>& sc)
{
    st.predictionMiss = HUGE_VAL;
    const int n = W.get_rows();
    if (st.U.get_rows() != n || st.U.get_cols() != n || st.V.get_rows() != n || st.V.get_cols() != n) return false;
    Matrix<T> tmp;
    MatrixTMult(sc.A, W, 'N', st.V, 'N');
    MultH(sc.B, st.U, sc.A, tmp);
    double smallest = -1, largest = 0, off = 0;
    for (int i = 1; i <= n; ++i) {
        const T* b = sc.B[i];
        for (int j = 1; j <= n; ++j) {
            const double a = Mag(b[j]);
            if (i != j) {
                off = std::max(off, a);
            } else {
                largest = std::max(largest, a);
                if (smallest < 0 || a < smallest) smallest = a;
            }
        }
    }
    if (!(smallest > 0)) return false;
    st.predictionMiss = n * off / (kPredictionTolerance * smallest);
    if (!(st.predictionMiss <= 1)) return false;
    // The vectors' departure from orthonormality, asked only when the
    // off-diagonal part passes.
    MultH(sc.P, st.U, st.U, tmp);
    MultH(sc.Q, st.V, st.V, tmp);
    const double d = std::max(MaxFromIdentity(sc.P), MaxFromIdentity(sc.Q));
    st.predictionMiss = n * (off + d * largest) / (kPredictionTolerance * smallest);
    if (!(st.predictionMiss <= 1)) return false;
    st.predictionMiss = 0;
    if (st.s.size() != n) st.s.alloc(n);
    for (int i = 1; i <= n; ++i) st.s[i] = sc.B[i][i];
    return true;
}

}  // namespace

wgSVDCounters& wgSVDThreadCounters()
{
    thread_local wgSVDCounters counters;
    return counters;
}

template <class T>
void wgSVDUpdate(wgSVDstateT<T>& st, Vector<double>& change, const Matrix<T>& W, wgSVDscratch<T>& sc)
{
    const int n = W.get_rows();
    if (n <= 0 || W.get_cols() != n) {
        CodeError("wgSVDUpdate", __FILE__, __LINE__);
        return;
    }
    change.alloc(n);
    Vector<double> sv(n);
    if (!st.tracked) {
        st.U = W;
        st.V.alloc(n, n);
        {
            const TimedDecomposition timed;
            MatrixTSVDB(st.U, sv, st.V);
        }
        if (DecompositionFailed()) return;
        NormalisePhases(st.U, st.V);
        st.s.alloc(n);
        for (int i = 1; i <= n; ++i) {
            st.s[i] = T(sv[i]);
            change[i] = -1.0;
        }
        st.tracked = true;
        st.predictionMiss = 0;
        return;
    }
    if (st.predictionMiss <= kPredictionGiveUp && PredictionHolds(st, W, sc)) {
        for (int i = 1; i <= n; ++i) change[i] = 0.0;
        return;
    }
    sc.A = W;
    sc.B.alloc(n, n);
    {
        const TimedDecomposition timed;
        MatrixTSVDB(sc.A, sv, sc.B);
    }
    st.s.alloc(n);
    for (int i = 1; i <= n; ++i) st.s[i] = T(sv[i]);
    if (DecompositionFailed()) return;
    NormalisePhases(sc.A, sc.B);
    // The match reads the new pairs and writes only the state and the
    // scratch's values and marks.
    wgSVDMatch(st, sc.A, sc.B, change, sc);
}

template <class T>
void wgSVDMatch(wgSVDstateT<T>& st, const Matrix<T>& Unew, const Matrix<T>& Vnew, Vector<double>& change,
                wgSVDscratch<T>& sc)
{
    const int n = Unew.get_rows();
    if (n <= 0 || st.U.get_rows() != n || st.V.get_rows() != n || Vnew.get_rows() != n || st.s.size() != n) {
        CodeError("wgSVDMatch", __FILE__, __LINE__);
        return;
    }
    sc.values = st.s;
    sc.used.alloc(1, n);
    for (int j = 1; j <= n; ++j) sc.used[j] = 0;
    if (change.size() != n) change.alloc(n);
    for (int i = 1; i <= n; ++i) change[i] = 0.0;
    const double a = std::sqrt(1.0 - 1.0 / n);
    // The overlaps live in the scratch: a scan matches at every trial value.
    Matrix<T>& P = sc.P;
    Matrix<T>& Q = sc.Q;
    Matrix<T> tmp;
    MultH(P, st.U, Unew, tmp);
    MultH(Q, st.V, Vnew, tmp);
    // Stored pair i takes new pair perm[i], turned by cu[i] and cv[i].
    std::vector<int> perm(size_t(n) + 1, 0);
    std::vector<T> cu(size_t(n) + 1), cv(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        int j = 0;
        double f = -1;
        const T* p = P[i];
        const T* q = Q[i];
        for (int k = 1; k <= n; ++k) {
            if (sc.used[k]) continue;
            const double fk = std::min(Mag(p[k]), Mag(q[k]));
            if (fk > f) {
                f = fk;
                j = k;
            }
        }
        sc.used[j] = 1;
        // Aligned with the stored pair: u = unew conj(pP), v = vnew conj(pQ),
        // so that u^H W v = pP conj(pQ) s_new.
        const T pP = UnitOf(p[j]), pQ = UnitOf(q[j]);
        const double g = 1 - f * f;
        if (g >= 0 && a > 0) change[i] = std::sqrt(g) / a;
        perm[size_t(i)] = j;
        cu[size_t(i)] = Conj(pP);
        cv[size_t(i)] = Conj(pQ);
        st.s[i] = pP * Conj(pQ) * sc.values[j];
    }
    // The old vectors are no longer read: the new ones overwrite them.
    for (int r = 1; r <= n; ++r) {
        const T* un = Unew[r];
        const T* vn = Vnew[r];
        T* u = st.U[r];
        T* v = st.V[r];
        for (int i = 1; i <= n; ++i) {
            const int j = perm[size_t(i)];
            u[i] = un[j] * cu[size_t(i)];
            v[i] = vn[j] * cv[size_t(i)];
        }
    }
    st.tracked = true;
}

template <class T>
double wgSVDProject(wgSVDstateT<T>& st, const Matrix<T>& W, wgSVDscratch<T>& sc, bool full)
{
    const int n = W.get_rows();
    if (n <= 0 || st.V.get_rows() != n || st.U.get_rows() != n) {
        CodeError("wgSVDProject", __FILE__, __LINE__);
        return 0;
    }
    if (!full) {
        if (st.s.size() != n) st.s.alloc(n);
        wgSVDProjectValues(st, W, sc, st.s);
        return 0;
    }
    MatrixTMult(sc.A, W, 'N', st.V, 'N');
    if (st.s.size() != n) st.s.alloc(n);
    Matrix<T> tmp;
    MultH(sc.B, st.U, sc.A, tmp);
    double off = 0, mean = 0;
    for (int i = 1; i <= n; ++i) {
        st.s[i] = sc.B[i][i];
        sc.B[i][i] = T(0.0);
        mean += Mag(st.s[i]);
    }
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) off = std::max(off, Mag(sc.B[i][j]));
    mean /= n;
    return mean > 0 ? off / mean : off;
}

template <class T>
void wgSVDProjectValues(const wgSVDstateT<T>& st, const Matrix<T>& W, wgSVDscratch<T>& sc, Vector<T>& out)
{
    const int n = W.get_rows();
    if (n <= 0 || st.V.get_rows() != n || st.U.get_rows() != n) {
        CodeError("wgSVDProjectValues", __FILE__, __LINE__);
        return;
    }
    MatrixTMult(sc.A, W, 'N', st.V, 'N');
    if (out.size() != n) out.alloc(n);
    // out(i) = sum over k of conj(U(k, i)) (W V)(k, i), summed in the order
    // of k along the rows.
    T* o = out.get_data();
    for (int i = 1; i <= n; ++i) o[i] = T(0.0);
    for (int k = 1; k <= n; ++k) {
        const T* u = st.U[k];
        const T* wv = sc.A[k];
        for (int i = 1; i <= n; ++i) o[i] += Conj(u[i]) * wv[i];
    }
}

template <class T>
void wgSVDProjectSome(const wgSVDstateT<T>& st, const Matrix<T>& W, const std::vector<int>& which, wgSVDscratch<T>& sc,
                      Vector<T>& out)
{
    const int n = W.get_rows();
    if (n <= 0 || st.V.get_rows() != n || st.U.get_rows() != n) {
        CodeError("wgSVDProjectSome", __FILE__, __LINE__);
        return;
    }
    if (out.size() != n) out.alloc(n);
    const int k = int(which.size());
    if (k == 0) return;
    for (int c : which)
        if (c < 1 || c > n) {
            CodeError("wgSVDProjectSome: index", __FILE__, __LINE__);
            return;
        }
    // The chosen columns of V side by side, W times them in one product.
    Matrix<T>& Vk = sc.C;
    if (Vk.get_rows() != n || Vk.get_cols() != k) Vk.alloc(n, k);
    for (int r = 1; r <= n; ++r) {
        const T* v = st.V[r];
        T* o = Vk[r];
        for (int c = 0; c < k; ++c) o[c + 1] = v[which[size_t(c)]];
    }
    MatrixTMult(sc.A, W, 'N', Vk, 'N');
    // Summed in the order of the rows, as the full projection sums.
    T* o = out.get_data();
    for (int c : which) o[c] = T(0.0);
    for (int r = 1; r <= n; ++r) {
        const T* u = st.U[r];
        const T* wv = sc.A[r];
        for (int c = 0; c < k; ++c) {
            const int i = which[size_t(c)];
            o[i] += Conj(u[i]) * wv[c + 1];
        }
    }
}

template <class T>
void wgSVDExtrapolate(wgSVDstateT<T>& t, const wgSVDstateT<T>& a, const wgSVDstateT<T>& b)
{
    const int n = a.U.get_rows();
    if (n <= 0 || b.U.get_rows() != n || a.V.get_rows() != n || b.V.get_rows() != n) {
        CodeError("wgSVDExtrapolate", __FILE__, __LINE__);
        return;
    }
    const T span = a.x - b.x;
    const T d = span == T(0.0) ? T(1.0) : (t.x - b.x) / span;
    const T e = span == T(0.0) ? T(0.0) : (a.x - t.x) / span;
    if (t.U.get_rows() != n || t.U.get_cols() != n) t.U.alloc(n, n);
    if (t.V.get_rows() != n || t.V.get_cols() != n) t.V.alloc(n, n);
    // Column norms summed in the order of the rows, the matrices swept
    // along their rows.
    std::vector<double> nu(size_t(n) + 1, 0.0), nv(size_t(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        const T* au = a.U[i];
        const T* bu = b.U[i];
        const T* av = a.V[i];
        const T* bv = b.V[i];
        T* u = t.U[i];
        T* v = t.V[i];
        for (int k = 1; k <= n; ++k) {
            u[k] = d * au[k] + e * bu[k];
            v[k] = d * av[k] + e * bv[k];
            nu[size_t(k)] += std::norm(u[k]);
            nv[size_t(k)] += std::norm(v[k]);
        }
    }
    for (int k = 1; k <= n; ++k) {
        nu[size_t(k)] = std::sqrt(nu[size_t(k)]);
        nv[size_t(k)] = std::sqrt(nv[size_t(k)]);
    }
    for (int i = 1; i <= n; ++i) {
        T* u = t.U[i];
        T* v = t.V[i];
        for (int k = 1; k <= n; ++k) {
            if (nu[size_t(k)] > 0) u[k] /= nu[size_t(k)];
            if (nv[size_t(k)] > 0) v[k] /= nv[size_t(k)];
        }
    }
    if (t.s.size() != n) {
        t.s = a.s;
    }
    t.tracked = true;
    t.predictionMiss = std::max(a.predictionMiss, b.predictionMiss);
}

template <class T>
void wgSVDRebuildW(Matrix<T>& W, const wgSVDstateT<T>& st)
{
    const int n = st.U.get_rows();
    if (n <= 0) {
        W.alloc(n, n);
        return;
    }
    // W = (U diag(s)) conj(V)^T as one library product: the root refinement
    // rebuilds W at every iterate.
    Matrix<T> us(n, n), vc(n, n);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= n; ++k) {
            us[i][k] = st.U[i][k] * st.s[k];
            vc[i][k] = Conj(st.V[i][k]);
        }
    MatrixTMult(W, us, 'N', vc, 'T');
}

double wgExtrapError(double x1, double x2, double x3, double x4, double y1, double y2, double y3, double y4)
{
    const double s12 = (y2 - y1) / (x2 - x1), s23 = (y3 - y2) / (x3 - x2);
    const double k = (s23 - s12) / ((x3 - x1) / 2);
    const double eq = std::fabs(y3 + (s23 - k * (x2 + x3) / 2) * (x4 - x3) + (k / 2) * (x4 * x4 - x3 * x3) - y4);
    const double el = std::fabs(y3 + s23 * (x4 - x3) - y4);
    const double e = std::min(eq, el);
    const double o = std::max({std::fabs(y4 - y1), std::fabs(y4 - y2), std::fabs(y4 - y3)});
    double t = (std::fabs(y1) + std::fabs(y2) + std::fabs(y3)) / 3;
    if (t < 1e-10) t = 1e-10;
    return t > o ? e / t : e / o;
}

#define WG_SVD_INSTANTIATE(T)                                                                                   \
    template void wgSVDUpdate<T>(wgSVDstateT<T>&, Vector<double>&, const Matrix<T>&, wgSVDscratch<T>&);         \
    template void wgSVDMatch<T>(wgSVDstateT<T>&, const Matrix<T>&, const Matrix<T>&, Vector<double>&,           \
                                wgSVDscratch<T>&);                                                              \
    template double wgSVDProject<T>(wgSVDstateT<T>&, const Matrix<T>&, wgSVDscratch<T>&, bool);                 \
    template void wgSVDProjectValues<T>(const wgSVDstateT<T>&, const Matrix<T>&, wgSVDscratch<T>&, Vector<T>&); \
    template void wgSVDProjectSome<T>(const wgSVDstateT<T>&, const Matrix<T>&, const std::vector<int>&,         \
                                      wgSVDscratch<T>&, Vector<T>&);                                            \
    template void wgSVDExtrapolate<T>(wgSVDstateT<T>&, const wgSVDstateT<T>&, const wgSVDstateT<T>&);           \
    template void wgSVDRebuildW<T>(Matrix<T>&, const wgSVDstateT<T>&);

WG_SVD_INSTANTIATE(double)
WG_SVD_INSTANTIATE(cx)
