#include "tessolan/engines/wgsvtrack.h"

#include <algorithm>
#include <cmath>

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
template <class T>
void MultH(Matrix<T>& out, const Matrix<T>& A, const Matrix<T>& B, Matrix<T>& tmp)
{
    tmp = A;
    const int r = A.get_rows(), c = A.get_cols();
    for (int i = 1; i <= r; ++i) {
        T* row = tmp[i];
        for (int j = 1; j <= c; ++j) row[j] = Conj(row[j]);
    }
    MatrixTMult(out, tmp, 'T', B, 'N');
}

// Gives every fresh pair the phase that makes the largest component of v
// real and positive (the largest |v| first met when several tie).
template <class T>
void NormalisePhases(Matrix<T>& U, Matrix<T>& V)
{
    const int n = V.get_rows();
    for (int k = 1; k <= n; ++k) {
        int best = 1;
        double big = -1;
        for (int i = 1; i <= n; ++i) {
            const double a = Mag(V[i][k]);
            if (a > big * (1 + 1e-12)) {
                big = a;
                best = i;
            }
        }
        const T f = Conj(UnitOf(V[best][k]));
        for (int i = 1; i <= n; ++i) {
            V[i][k] *= f;
            U[i][k] *= f;
        }
    }
}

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

}  // namespace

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
        MatrixTSVDB(st.U, sv, st.V);
        if (DecompositionFailed()) return;
        NormalisePhases(st.U, st.V);
        st.s.alloc(n);
        for (int i = 1; i <= n; ++i) {
            st.s[i] = T(sv[i]);
            change[i] = -1.0;
        }
        st.tracked = true;
        return;
    }
    sc.A = W;
    sc.B.alloc(n, n);
    MatrixTSVDB(sc.A, sv, sc.B);
    st.s.alloc(n);
    for (int i = 1; i <= n; ++i) st.s[i] = T(sv[i]);
    if (DecompositionFailed()) return;
    NormalisePhases(sc.A, sc.B);
    Matrix<T> Unew = sc.A, Vnew = sc.B;
    wgSVDMatch(st, Unew, Vnew, change, sc);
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
    Matrix<T> P, Q, tmp;
    MultH(P, st.U, Unew, tmp);
    MultH(Q, st.V, Vnew, tmp);
    Matrix<T> U(n, n), V(n, n);
    Vector<T> s(n);
    for (int i = 1; i <= n; ++i) {
        int j = 0;
        double f = -1;
        for (int k = 1; k <= n; ++k) {
            if (sc.used[k]) continue;
            const double fk = std::min(Mag(P[i][k]), Mag(Q[i][k]));
            if (fk > f) {
                f = fk;
                j = k;
            }
        }
        sc.used[j] = 1;
        // Aligned with the stored pair: u = unew conj(pP), v = vnew conj(pQ),
        // so that u^H W v = pP conj(pQ) s_new.
        const T pP = UnitOf(P[i][j]), pQ = UnitOf(Q[i][j]);
        const double g = 1 - f * f;
        if (g >= 0 && a > 0) change[i] = std::sqrt(g) / a;
        for (int r = 1; r <= n; ++r) {
            U[r][i] = Unew[r][j] * Conj(pP);
            V[r][i] = Vnew[r][j] * Conj(pQ);
        }
        s[i] = pP * Conj(pQ) * sc.values[j];
    }
    st.U = U;
    st.V = V;
    st.s = s;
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
    MatrixTMult(sc.A, W, 'N', st.V, 'N');
    if (st.s.size() != n) st.s.alloc(n);
    if (!full) {
        for (int i = 1; i <= n; ++i) {
            T sum = T(0.0);
            for (int k = 1; k <= n; ++k) sum += Conj(st.U[k][i]) * sc.A[k][i];
            st.s[i] = sum;
        }
        return 0;
    }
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
    t.U.alloc(n, n);
    t.V.alloc(n, n);
    for (int k = 1; k <= n; ++k) {
        double nu = 0, nv = 0;
        for (int i = 1; i <= n; ++i) {
            t.U[i][k] = d * a.U[i][k] + e * b.U[i][k];
            t.V[i][k] = d * a.V[i][k] + e * b.V[i][k];
            nu += std::norm(t.U[i][k]);
            nv += std::norm(t.V[i][k]);
        }
        nu = std::sqrt(nu);
        nv = std::sqrt(nv);
        for (int i = 1; i <= n; ++i) {
            if (nu > 0) t.U[i][k] /= nu;
            if (nv > 0) t.V[i][k] /= nv;
        }
    }
    if (t.s.size() != n) {
        t.s = a.s;
    }
    t.tracked = true;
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

#define WG_SVD_INSTANTIATE(T)                                                                           \
    template void wgSVDUpdate<T>(wgSVDstateT<T>&, Vector<double>&, const Matrix<T>&, wgSVDscratch<T>&); \
    template void wgSVDMatch<T>(wgSVDstateT<T>&, const Matrix<T>&, const Matrix<T>&, Vector<double>&,   \
                                wgSVDscratch<T>&);                                                      \
    template double wgSVDProject<T>(wgSVDstateT<T>&, const Matrix<T>&, wgSVDscratch<T>&, bool);         \
    template void wgSVDExtrapolate<T>(wgSVDstateT<T>&, const wgSVDstateT<T>&, const wgSVDstateT<T>&);   \
    template void wgSVDRebuildW<T>(Matrix<T>&, const wgSVDstateT<T>&);

WG_SVD_INSTANTIATE(double)
WG_SVD_INSTANTIATE(cx)
