// The field of a found mode: the amplitudes of the slice modes at every
// slice edge (the long vector), carried out from the matching line through
// the edge admittances of the W build, and the six field components along a
// vertical line from those amplitudes and the slice modes' vertical
// profiles.
//
// Amplitude convention (that of the W build): in slice s the lateral
// function phi_j(x) of slice mode j obeys phi'' = -(t_j - beta^2) phi, the
// vector entry is V_j = phi_j t_j / k0^2 and the "current" is phi_j'.
// Both builds share the code; the complex one runs the first and the last
// slice on into their side PMLs along the stretched coordinate.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "tessolan/fmm/cfmmterms.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/numerics/zrmatroutines.h"

namespace {

constexpr double kZ0 = 376.7303134629946;

// x := A^-1 b; false (error set) when A is singular.
template <class T>
bool Solve(Matrix<T> A, const Vector<T>& b, Vector<T>& x)
{
    const int m = A.get_rows();
    Array1d<int> indx(1, m);
    T parity = 1;
    int* ix = indx;
    if (!Mludcmp(A.get_rowtable(), m, ix, &parity, 0.0, 1)) {
        zrerr().set("tried inverting singular matrix!\n");
        return false;
    }
    x = b;
    Mlubksb(A.get_rowtable(), m, ix, x);
    return zrerr() == 0;
}

// y := M v (n x n times n entries), v and y at offsets in longer vectors.
template <class T>
void MulAt(const Matrix<T>& M, const T* v, T* y, int n)
{
    for (int i = 1; i <= n; ++i) {
        T s = 0;
        const T* r = M[i];
        for (int j = 1; j <= n; ++j) s += r[j] * v[j - 1];
        y[i - 1] = s;
    }
}

// C := A^T B (A k x m, B k x n, C m x n, row-major, dense).
void ProductTN(int m, int n, int k, const double* A, const double* B, double* C)
{
    zrml_dgemm(1, 0, m, n, k, 1.0, A, m, B, n, 0.0, C, n);
}
void ProductTN(int m, int n, int k, const cx* A, const cx* B, cx* C)
{
    const cx one(1.0), zero(0.0);
    zrml_zgemm(1, 0, m, n, k, &one, A, m, B, n, &zero, C, n);
}

// Per-line state: the slice modes of the slice last evaluated, sampled at
// the line's points, and that slice's edge amplitudes.
template <class T>
class FMMLineSpace : public wgFieldLineWS {
public:
    int nseg = -1, slice = 0;
    std::vector<T> psi[4];  // TE psi, TE psi', TM psi, TM psi' : [mode-1][sample]
    std::vector<T> exx, eyy;
    std::vector<T> left, right;  // edge amplitudes, m entries each
    std::vector<T> dleft;        // d(phi)/dx at the left edge, NaN where unknown
    std::vector<T> dright;       // and at the right edge
    std::vector<T> coef[2];      // per profile (psi, psi'): [mode-1][component], 3 components
    std::vector<T> prod;         // the components a profile feeds: [sample][component]
};

template <class T>
constexpr bool kIsReal = std::is_same<T, double>::value;

double ModeValue(const wgEval& m, double) { return m.rawReal(); }
cx ModeValue(const wgEval& m, cx) { return m.rawEval(); }

// The propagation constant of beta^2: the principal root, except that a
// mostly evanescent mode takes the root whose imaginary part is positive.
cx Beta(cx x)
{
    cx b = std::sqrt(x);
    if (std::fabs(b.imag()) > std::fabs(b.real()) && b.imag() < 0) b = -b;
    return b;
}

}  // namespace

bool FMMSegmentResonant(double gamma2, double beta2, double len)
{
    // Edge-value errors grow by 1 / |sin w|: below 1e-4 the two values no
    // longer fix the lateral function to the accuracy of the mode.
    const double d2 = gamma2 - beta2;
    if (!(d2 > 0) || !(len > 0)) return false;
    return std::fabs(std::sin(len * std::sqrt(d2))) < 1e-4;
}

void FMMSegmentFromEdge(double& phi, double& dphi, double P, double D, double gamma2, double beta2, double x,
                        double xL)
{
    const double a = std::sqrt(std::fabs(gamma2 - beta2)), v = (x - xL) * a;
    if (a == 0) {
        phi = P + D * (x - xL);
        dphi = D;
        return;
    }
    phi = P * std::cos(v) + D / a * std::sin(v);
    dphi = D * std::cos(v) - P * a * std::sin(v);
}

bool FMMSegmentResonantC(cx gamma2, cx beta2, cx len)
{
    const cx w = std::sqrt(gamma2 - beta2) * len;
    if (!(std::abs(w) > 0) || std::fabs(w.imag()) > 1) return false;
    return std::abs(std::sin(w)) < 1e-4;
}

void FMMSegmentFromEdgeC(cx& phi, cx& dphi, cx P, cx D, cx gamma2, cx beta2, cx z, cx z0)
{
    const cx a = std::sqrt(gamma2 - beta2), v = a * (z - z0);
    if (a == cx(0)) {
        phi = P + D * (z - z0);
        dphi = D;
        return;
    }
    phi = P * std::cos(v) + D / a * std::sin(v);
    dphi = D * std::cos(v) - P * a * std::sin(v);
}

void FMMSegmentInterpolate(double& phi, double& dphi, double P, double Q, double gamma2, double beta2, double x,
                           double xL, double xR)
{
    const double d2 = gamma2 - beta2;
    const double a = std::sqrt(std::fabs(d2));
    const double len = xR - xL;
    if (len == 0) {
        phi = 0.5 * (P + Q);
        dphi = 0;
        return;
    }
    const double w = len * a;
    if (w == 0) {
        // No lateral wave number: the lateral function is a straight line.
        phi = P + (Q - P) * (x - xL) / len;
        dphi = (Q - P) / len;
        return;
    }
    const double u = (xR - x) * a, v = (x - xL) * a;
    if (d2 >= 0) {
        const double sw = std::sin(w);
        phi = (P * std::sin(u) + Q * std::sin(v)) / sw;
        dphi = a * (Q * std::cos(v) - P * std::cos(u)) / sw;
        return;
    }
    if (w < 100) {
        const double sw = std::sinh(w);
        phi = (P * std::sinh(u) + Q * std::sinh(v)) / sw;
        dphi = a * (Q * std::cosh(v) - P * std::cosh(u)) / sw;
        return;
    }
    auto ex = [](double t) { return t <= -100 ? 0.0 : std::exp(t); };
    if (v < 50) {
        phi = P * ex(-v);
        dphi = -a * P * ex(-v);
    } else {
        phi = Q * ex(-u);
        dphi = a * Q * ex(-u);
    }
}

// ---------------------------------------------------------------- long vector

template <class T, class EB>
void FMMEngineT<T, EB>::Interface(const T* in, T* out, int iface) const
{
    const int cls = ClassIndex(), nm = nmode;
    if (VectorialBlocks() == 2) {
        MulAt(ovTETE[cls][iface], in, out, nm);
        MulAt(ovTMTM1[cls][iface], in + nm, out + nm, nm);
    } else {
        MulAt(SingleTE() ? ovTETE[cls][iface] : ovTMTM1[cls][iface], in, out, nm);
    }
}

template <class T, class EB>
bool FMMEngineT<T, EB>::EdgeTerms(int s, double a, double b, T x, std::vector<T>& cL, std::vector<T>& dL,
                                  std::vector<T>& cR, std::vector<T>& dR)
{
    const int m = n;
    cL.assign(size_t(m), T(0));
    dL.assign(size_t(m), T(0));
    cR.assign(size_t(m), T(0));
    dR.assign(size_t(m), T(0));
    if (VectorialBlocks() == 2)
        return SegmentTerms(cL.data(), dL.data(), cR.data(), dR.data(), s, a, b, x, 1, 1, nmode) &&
               SegmentTerms(cL.data() + nmode, dL.data() + nmode, cR.data() + nmode, dR.data() + nmode, s, a, b, x, 2,
                            1, nmode);
    return SegmentTerms(cL.data(), dL.data(), cR.data(), dR.data(), s, a, b, x, 8 | (SingleTE() ? 1 : 2), 1, nmode);
}

template <class T, class EB>
bool FMMEngineT<T, EB>::VPropagate(const Vector<T>& in, Vector<T>& out, int direction, int s, double c, T x)
{
    const int m = n, nm = nmode;
    std::vector<T> cL, dL, cR, dR;
    out.alloc(m);
    if (direction == 4) {
        // From position c of slice s (or the left edge of slice s+1 when c is
        // 1) to the left edge of slice s.
        Vector<T> v(m);
        if (c == 1.0)
            Interface(&in[1], &v[1], s);
        else
            v = in;
        if (!EdgeTerms(s, 0.0, c, x, cL, dL, cR, dR)) {
            out = v;
            return true;
        }
        Matrix<T> A = propMats[s];
        for (int i = 1; i <= m; ++i) {
            A[i][i] += dL[size_t(i - 1)];
            v[i] *= cL[size_t(i - 1)];
        }
        return Solve(A, v, out);
    }
    // From position c of slice s across the rest of it and interface s: the
    // currents of the segment's right end equal those the admittance of
    // slice s+1 carries back across the interface.
    const int cls = ClassIndex();
    const Matrix<T>& Y = propMats[s + 1];
    if (!EdgeTerms(s, c, 1.0, x, cL, dL, cR, dR)) {
        // No segment left: V(s) = T V(s+1).
        Matrix<T> Tm(m, m);
        if (VectorialBlocks() == 2) {
            const Matrix<T>& A = ovTETE[cls][s];
            const Matrix<T>& B = ovTMTM1[cls][s];
            for (int i = 1; i <= nm; ++i)
                for (int j = 1; j <= nm; ++j) {
                    Tm[i][j] = A[i][j];
                    Tm[nm + i][nm + j] = B[i][j];
                }
        } else {
            Tm = SingleTE() ? ovTETE[cls][s] : ovTMTM1[cls][s];
        }
        return Solve(Tm, in, out);
    }
    Matrix<T> Q(m, m);
    if (VectorialBlocks() == 2) {
        const Matrix<T>& A = ovTETE[cls][s];
        const Matrix<T>& B = ovTMTM1[cls][s];
        const Matrix<T>& B2 = ovTMTM2[cls][s];
        const Matrix<T>& C = ovTETM[cls][s];
        const Matrix<T>& D = ovTMTE[cls][s];
        for (int i = 1; i <= nm; ++i)
            for (int j = 1; j <= nm; ++j) {
                T q11 = dR[size_t(i - 1)] * A[i][j], q12 = x * C[i][j], q21 = -D[i][j],
                  q22 = dR[size_t(nm + i - 1)] * B[i][j];
                for (int k = 1; k <= nm; ++k) {
                    q11 -= A[i][k] * Y[k][j];
                    q12 -= A[i][k] * Y[k][nm + j];
                    q21 -= B2[k][i] * Y[nm + k][j];
                    q22 -= B2[k][i] * Y[nm + k][nm + j];
                }
                Q[i][j] = q11;
                Q[i][nm + j] = q12;
                Q[nm + i][j] = q21;
                Q[nm + i][nm + j] = q22;
            }
    } else {
        const bool te = SingleTE();
        const Matrix<T>& S = te ? ovTETE[cls][s] : ovTMTM1[cls][s];
        const Matrix<T>& O = te ? ovTETE[cls][s] : ovTMTM2[cls][s];
        for (int i = 1; i <= nm; ++i)
            for (int j = 1; j <= nm; ++j) {
                T q = dR[size_t(i - 1)] * S[i][j];
                for (int k = 1; k <= nm; ++k) q -= (te ? O[i][k] : O[k][i]) * Y[k][j];
                Q[i][j] = q;
            }
    }
    Vector<T> v(m);
    for (int i = 1; i <= m; ++i) v[i] = cR[size_t(i - 1)] * in[i];
    return Solve(Q, v, out);
}

namespace {

// The pair (a, b) of a metal or magnetic side wall for one slice mode: a
// family with (1, 0) is free at the wall, one with (0, 1) held at zero.
template <class T>
void WallPair(int type, bool te, T& a, T& b)
{
    const bool free = (type == WGBC_MAGWALL) ? !te : te;
    a = free ? T(1) : T(0);
    b = free ? T(0) : T(1);
}

}  // namespace

template <class T, class EB>
FMMEngineT<T, EB>::ModeMatchingScope::ModeMatchingScope(FMMEngineT& engine)
    : e_(engine), mm_(engine.mmatch), inv_(engine.inverseMM), ev_(engine.evec)
{
    const Array1d<int32_t>& ib = e_.startMode.engineIntsB;
    if (ib.get_dim() >= 4 && ib.get_lbd() == 1) {
        double mm;
        std::memcpy(&mm, &ib[3], sizeof mm);
        e_.mmatch = mm;
        e_.inverseMM = ib[2] == 2;
    }
}

template <class T, class EB>
FMMEngineT<T, EB>::ModeMatchingScope::~ModeMatchingScope()
{
    e_.mmatch = mm_;
    e_.inverseMM = inv_;
    e_.propMats.alloc(1, 0);
    e_.evec = ev_;
    e_.evecValid = true;
}

template <class T, class EB>
void FMMEngineT<T, EB>::BuildLongEV()
{
    if (zrerr() != 0) return;
    if (longEvecValid) return;
    // Only a mode this engine's own family made holds coefficients that
    // mean anything here: another solver's vector (or the other build's)
    // would be expanded into a field that belongs to no mode.
    constexpr bool complexBuild = !std::is_same<T, double>::value;
    if ((startMode.solverParms.solvid & wgSOLVER_ENTRY_MASK) !=
        (complexBuild ? kFMMSolverIdComplex : kFMMSolverIdReal)) {
        zrerr().set(complexBuild ? "Not a valid complex FMM eigenvalue\n" : "Not a valid real FMM eigenvalue\n");
        return;
    }
    if (Periodic()) {
        BuildLongEV_PW();
        return;
    }
    if (!evecValid) {
        CodeError("BuildLongEV_HW", "fmmcecomm", 803);
        return;
    }
    const ModeMatchingScope scope(*this);
    const Vector<T>& u = scope.Evec();
    const T x = ModeValue(startMode, T(0));
    UpdateEngine();
    if (zrerr() != 0) return;
    const int K = workGuide ? workGuide->nSlices() : 0;
    if (K < 2) {
        zrerr().set("FMM Solver cannot solve rwg with only one slice\n");
        return;
    }
    propMats.alloc(1, K);
    if (inverseMM) invRight.alloc(n, n);
    BuildW(x);
    if (!wReady || zrerr() != 0) return;
    const int m = n;
    if (u.size() != m) {
        CodeError("BuildLongEV_HW", "fmmcecomm", 812);
        return;
    }
    // The matching slice, clamped to the guide before anything indexes by it.
    int M = int(std::floor(mmatch));
    M = std::max(1, std::min(K, M));
    const double f = std::max(0.0, std::min(1.0, mmatch - M));
    Vector<T> e0(m);
    if (inverseMM) {
        for (int i = 1; i <= m; ++i) {
            T s = 0;
            for (int j = 1; j <= m; ++j) s += invRight[i][j] * u[j];
            e0[i] = s;
        }
    } else {
        e0 = u;
    }
    longEvec.alloc((K + 1) * m);
    auto put = [&](int block, const Vector<T>& v) {
        for (int i = 1; i <= m; ++i) longEvec[(block - 1) * m + i] = v[i];
    };
    auto get = [&](int block) {
        Vector<T> v(m);
        for (int i = 1; i <= m; ++i) v[i] = longEvec[(block - 1) * m + i];
        return v;
    };
    Vector<T> v;
    if (M > 1) {
        if (!VPropagate(e0, v, 4, M, f, x)) return;
        put(M, v);
        for (int s = M - 1; s >= 2; --s) {
            Vector<T> w;
            if (!VPropagate(get(s + 1), w, 4, s, 1.0, x)) return;
            put(s, w);
        }
    }
    if (M < K) {
        if (!VPropagate(e0, v, 3, M, f, x)) return;
        put(M + 1, v);
        for (int s = M + 1; s <= K - 1; ++s) {
            Vector<T> w;
            if (!VPropagate(get(s), w, 3, s, 0.0, x)) return;
            put(s + 1, w);
        }
    }
    // The wall blocks: with the wall's pair (a, b) for a slice mode, the
    // value at the left wall is a cL / (a dL + b) times the field vector at
    // the segment's other end, at the right wall a cR / (a dR - b) times it.
    const int blocks = VectorialBlocks(), cls = ClassIndex();
    const double W = GuideWidth(), h = origsvp.hcurv.GetValue();
    std::vector<T> cL, dL, cR, dR;
    for (int side = 1; side <= 2; ++side) {
        const int s = side == 1 ? 1 : K;
        Vector<T> w(m);
        double a, b;
        if (side == 1) {
            if (M > 1) {
                Vector<T> b2 = get(2);
                Interface(&b2[1], &w[1], 1);
            } else {
                w = e0;
            }
            a = 0.0;
            b = M > 1 ? 1.0 : f;
        } else {
            w = M < K ? get(K) : e0;
            a = M < K ? 0.0 : f;
            b = 1.0;
        }
        int type =
            side == 1 ? (lhsBC ? lhsBC->type.GetValue() : WGBC_METAL) : (rhsBC ? rhsBC->type.GetValue() : WGBC_METAL);
        if (side == 2 && (hsymUsed == 1 || hsymUsed == 2)) type = hsymUsed;
        const bool ok = EdgeTerms(s, a, b, x, cL, dL, cR, dR);
        Vector<T> out(m);
        for (int i = 1; i <= m; ++i) {
            const bool te = blocks == 2 ? i <= nmode : SingleTE();
            if (!ok) {
                out[i] = w[i];
                continue;
            }
            T pa, pb;
            if constexpr (kIsReal<T>) {
                WallPair(type, te, pa, pb);
            } else {
                if (type == WGBC_TRANSPARENT) {
                    const int j = blocks == 2 && i > nmode ? i - nmode : i;
                    const cx g2 = (te ? teModes : tmModes)[cls][s][j].bsq;
                    const cx nu = h != 0 ? Beta(x) / h : cx(0);
                    const cx r = h != 0 ? cx(1 / h + (side == 1 ? -0.5 : 0.5) * W) : cx(0);
                    FMMTransparentEdgeTerms(pa, pb, x, g2, h, r, nu, k0, side == 2);
                } else {
                    WallPair(type, te, pa, pb);
                }
            }
            const T c = side == 1 ? cL[size_t(i - 1)] : cR[size_t(i - 1)];
            const T d = side == 1 ? pa * dL[size_t(i - 1)] + pb : pa * dR[size_t(i - 1)] - pb;
            out[i] = d != T(0) ? pa * c / d * w[i] : T(0);
        }
        put(side == 1 ? 1 : K + 1, out);
    }
    // The lateral derivative at each slice's left edge: the edge admittance
    // the W build left behind maps the block to d(phi)/dx there (it is the
    // W build's current, k0^2 / gamma^2 times the derivative of the slab-mode
    // amplitude).  At the left wall a family that is free there has none.
    const T unknown = T(std::numeric_limits<double>::quiet_NaN());
    longDvec.alloc((K + 1) * m);
    for (int i = 1; i <= (K + 1) * m; ++i) longDvec[i] = unknown;
    for (int p = 2; p <= K; ++p) {
        const Matrix<T>& Y = propMats[p];
        if (!Y.alloced() || Y.get_rows() != m || Y.get_cols() != m) continue;
        for (int i = 1; i <= m; ++i) {
            T sum = 0;
            for (int j = 1; j <= m; ++j) sum += Y[i][j] * longEvec[(p - 1) * m + j];
            longDvec[(p - 1) * m + i] = sum;
        }
    }
    const int leftType = lhsBC ? lhsBC->type.GetValue() : WGBC_METAL;
    if (leftType == WGBC_METAL || leftType == WGBC_MAGWALL)
        for (int i = 1; i <= m; ++i) {
            T pa, pb;
            WallPair(leftType, blocks == 2 ? i <= nmode : SingleTE(), pa, pb);
            if (pb == T(0)) longDvec[i] = T(0);
        }
    // The derivative at each slice's right edge, in its own modes: the
    // currents of slice s+1's left edge carried back across interface s
    // (I_s = A I' - x C V'_TM for TE, B2^T I' + D V'_TE for TM, V' and I'
    // in slice s+1's modes).  A wall that holds a family at zero leaves
    // the derivative at that wall open; this is where its slice finds it.
    const int nm = nmode;
    longDRvec.alloc(K * m);
    for (int i = 1; i <= K * m; ++i) longDRvec[i] = unknown;
    for (int s = 1; s < K; ++s) {
        const T* Vp = &longEvec[s * m + 1];
        const T* Ip = &longDvec[s * m + 1];
        T* out = &longDRvec[(s - 1) * m + 1];
        const Matrix<T>& A = ovTETE[cls][s];
        const Matrix<T>& B2 = ovTMTM2[cls][s];
        if (blocks == 2) {
            const Matrix<T>& C = ovTETM[cls][s];
            const Matrix<T>& D = ovTMTE[cls][s];
            for (int i = 1; i <= nm; ++i) {
                T te = 0, tm = 0;
                for (int k = 1; k <= nm; ++k) {
                    te += A[i][k] * Ip[k - 1] - x * C[i][k] * Vp[nm + k - 1];
                    tm += B2[k][i] * Ip[nm + k - 1] + D[i][k] * Vp[k - 1];
                }
                out[i - 1] = te;
                out[nm + i - 1] = tm;
            }
        } else {
            const bool te = SingleTE();
            for (int i = 1; i <= nm; ++i) {
                T sum = 0;
                for (int k = 1; k <= nm; ++k) sum += (te ? A[i][k] : B2[k][i]) * Ip[k - 1];
                out[i - 1] = sum;
            }
        }
    }
    int rightType = rhsBC ? rhsBC->type.GetValue() : WGBC_METAL;
    if (hsymUsed == 1 || hsymUsed == 2) rightType = hsymUsed;
    if (rightType == WGBC_METAL || rightType == WGBC_MAGWALL)
        for (int i = 1; i <= m; ++i) {
            T pa, pb;
            WallPair(rightType, blocks == 2 ? i <= nmode : SingleTE(), pa, pb);
            if (pb == T(0)) longDRvec[(K - 1) * m + i] = T(0);
        }
    longEvecValid = zrerr() == 0;
}

// ---------------------------------------------------------------- fields

template <class T, class EB>
void FMMEngineT<T, EB>::AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineData<T>& line,
                                      unsigned flags)
{
    using Mode = typename std::conditional<std::is_same<T, double>::value, wgSwgModeR, wgSwgModeC>::type;
    using Space = FMMLineSpace<T>;
    if (nseg < 1) {
        zrerr().set("nyseg not set while building 2d mode profile\n");
        return;
    }
    // Sizing the record releases its work space: size it first.
    if (line.points != nseg + 1) line.Alloc(nseg);
    Space* ws = dynamic_cast<Space*>(line.ws);
    if (!ws) {
        Space* fresh = new Space;  // first: a failed allocation leaves the old one
        delete line.ws;
        line.ws = ws = fresh;
        BuildLongEV();
        if (zrerr() != 0) return;
    }
    if (!longEvecValid) {
        BuildLongEV();
        if (zrerr() != 0) return;
    }
    if (ws->nseg != nseg) {
        ws->nseg = nseg;
        ws->slice = 0;
    }
    for (int c = 0; c < 6; ++c) std::fill(line.comp[c], line.comp[c] + nseg + 1, T(0));
    const T beta2 = ModeValue(startMode, T(0));
    for (int c = 0; c < 6; ++c)
        line.imag[c] = kIsReal<T> ? (std::real(beta2) >= 0 ? (c == 2 || c == 5) : c <= 2) : false;
    const int K = workGuide->nSlices();
    const double W = GuideWidth();
    const double lambda = origsvp.lambda.GetValue();
    const double h = kIsReal<T> ? 0.0 : origsvp.hcurv.GetValue();
    // A half guide holds the left half; points beyond its symmetry plane
    // are mirrored into it and take the field's mirror signs.
    double xs = x;
    const bool mirrored = hsymUsed != 0 && x > W;
    if (mirrored) xs = 2 * W - x;
    // The side PMLs of the complex build: the first and the last slice run
    // on into them along the diagonal 1 + i.
    double pL = 0, pR = 0;
    const int leftType = lhsBC ? lhsBC->type.GetValue() : WGBC_METAL;
    int rightType = rhsBC ? rhsBC->type.GetValue() : WGBC_METAL;
    if (!kIsReal<T>) {
        pL = lhsBC && leftType != WGBC_TRANSPARENT ? lhsBC->pmlpar.GetValue() : 0.0;
        pR = rhsBC && rightType != WGBC_TRANSPARENT ? rhsBC->pmlpar.GetValue() : 0.0;
        if (hsymUsed == 1 || hsymUsed == 2) {
            rightType = hsymUsed;
            pR = 0;
        }
    }
    const double tol = 1e-10 * W;
    if (xs < -pL - tol || xs > W + pR + tol) return;
    int R = 1;
    double xL = 0, xR = workGuide->slice(1).width.GetValue();
    while (xs > xR && R < K) {
        ++R;
        xL = xR;
        xR += workGuide->slice(R).width.GetValue();
    }
    if (kIsReal<T>) xs = std::min(std::max(xs, 0.0), W);
    const int nm = nmode, m = n, blocks = VectorialBlocks();
    const bool useTE = blocks == 2 || SingleTE(), useTM = blocks == 2 || !SingleTE();
    const int cls = ClassIndex();
    if (ws->slice != R) {
        ws->slice = 0;
        wgSlabWG slab;
        workGuide->GetSliceSlab(R, slab);
        slab.Prepare(lambda, materbase);
        if (Classes() == 2) {
            slab.topBC.type = cls == 1 ? WGBC_METAL : WGBC_MAGWALL;
            slab.topBC.pmlpar = 0.0;
            slab.topBC.impedance = 0.0;
        }
        if (zrerr() != 0) return;
        const double H = slab.GetHeight();
        for (auto& p : ws->psi) p.assign(size_t(nm) * size_t(nseg + 1), T(0));
        ws->exx.assign(size_t(nseg + 1), T(1));
        ws->eyy.assign(size_t(nseg + 1), T(1));
        const double dy = (y1 - y0) / nseg;
        for (int fam = 0; fam < 2; ++fam) {
            if ((fam == 0 && !useTE) || (fam == 1 && !useTM)) continue;
            const Array1d<wgEvswg>& list = fam == 0 ? teModes[cls][R] : tmModes[cls][R];
            for (int j = 1; j <= nm; ++j) {
                Mode md;
                md.isTM = fam;
                md.SetLambda(lambda);
                md.slabEval = list[j];
                swg::BuildAA(md, slab);
                if (zrerr() != 0) return;
                swg::Normalise(md, slab);
                if (zrerr() != 0) return;
                for (int k = 0; k <= nseg; ++k) {
                    const double y = y0 + k * dy;
                    T v = 0, d = 0;
                    if (y >= 0 && y <= H) {
                        if (!swg::GetField(md, slab, y, v, d)) return;
                    } else if (Classes() == 2 && y > H && y <= 2 * H) {
                        if (!swg::GetField(md, slab, 2 * H - y, v, d)) return;
                        d = -d;
                        // An electric wall at the top: TE odd and TM even about it.
                        const bool odd = (cls == 1) == (fam == 0);
                        if (odd) {
                            v = -v;
                            d = -d;
                        }
                    }
                    ws->psi[2 * fam][size_t(j - 1) * size_t(nseg + 1) + size_t(k)] = v;
                    ws->psi[2 * fam + 1][size_t(j - 1) * size_t(nseg + 1) + size_t(k)] = d;
                }
            }
        }
        // Permittivities of the layer holding each sample.
        for (int k = 0; k <= nseg; ++k) {
            double y = y0 + k * dy;
            if (Classes() == 2 && y > H) y = 2 * H - y;
            double top = 0;
            int l = 1;
            for (; l <= slab.nLayers(); ++l) {
                top += swg::LayerThickness(slab, l);
                if (y <= top) break;
            }
            l = std::min(std::max(l, 1), slab.nLayers());
            if constexpr (kIsReal<T>) {
                ws->exx[size_t(k)] = swg::LayerEps(slab, l, false);
                ws->eyy[size_t(k)] = swg::LayerEps(slab, l, true);
            } else {
                ws->exx[size_t(k)] = swg::LayerEpsC(slab, l, false);
                ws->eyy[size_t(k)] = swg::LayerEpsC(slab, l, true);
            }
        }
        ws->left.assign(size_t(m), T(0));
        ws->right.assign(size_t(m), T(0));
        for (int i = 1; i <= m; ++i) ws->left[size_t(i - 1)] = longEvec[(R - 1) * m + i];
        ws->dleft.assign(size_t(m), T(std::numeric_limits<double>::quiet_NaN()));
        if (longDvec.size() == longEvec.size())
            for (int i = 1; i <= m; ++i) ws->dleft[size_t(i - 1)] = longDvec[(R - 1) * m + i];
        ws->dright.assign(size_t(m), T(std::numeric_limits<double>::quiet_NaN()));
        if (longDRvec.size() == K * m)
            for (int i = 1; i <= m; ++i) ws->dright[size_t(i - 1)] = longDRvec[(R - 1) * m + i];
        if (R < K)
            Interface(&longEvec[R * m + 1], ws->right.data(), R);
        else
            for (int i = 1; i <= m; ++i) ws->right[size_t(i - 1)] = longEvec[K * m + i];
        ws->slice = R;
    }
    const double k02 = k0 * k0;
    T* Ex = line.comp[0];
    T* Ey = line.comp[1];
    T* Ez = line.comp[2];
    T* Hx = line.comp[3];
    T* Hy = line.comp[4];
    T* Hz = line.comp[5];
    // The real build stores the real factor of each component (the flagged
    // ones are i times it); the complex build the component itself.  The
    // complex materials lose where Im eps > 0 and a mode decays where
    // Im beta > 0, i.e. fields run as exp(i (beta z - omega t)): in that
    // convention Ez and Hz lead Ex and Hy by +i (the other sign would make
    // the power of a decaying mode flow inwards through the side walls).
    T beta, iu, sgnHz;
    // The bend: the fields of a cylindrical shell scale with the radius.
    const double X = (xs - 0.5 * W) * h + 1;
    if constexpr (kIsReal<T>) {
        beta = std::sqrt(std::fabs(beta2));
        iu = 1;
        sgnHz = beta2 <= 0 ? 1.0 : -1.0;
    } else {
        beta = Beta(beta2);
        iu = cx(0, -1);
        sgnHz = cx(0, 1);
    }
    // Positions along the slice, complex in the side PMLs.
    T zL = xL, zR = xR, zp = xs;
    if constexpr (!kIsReal<T>) {
        const double eL = (leftType == WGBC_TRANSPARENT && h < 0) ? 1e8 * lambda : pL;
        const double eR = (rightType == WGBC_TRANSPARENT && h > 0) ? 1e8 * lambda : pR;
        if (R == 1) {
            zL = cx(-eL, -eL);
            if (xs <= 0) zp = cx(xs, xs);
        }
        if (R == K) {
            zR = cx(W + eR, eR);
            if (xs > W) zp = cx(xs, xs - W);
        }
    }
    // Each component is a sum over the slice modes of a coefficient times
    // a sampled profile (psi or psi'): per family and profile, one product
    // of the samples with the coefficients of the (up to three) components
    // that profile feeds.  TE: psi feeds Ex, Ez, Hy and psi' Hx, Hz; TM:
    // psi' feeds Ex, Ez (over eps_xx) and psi Ey (over eps_yy), Hx, Hz.
    const int pts = nseg + 1;
    ws->prod.resize(size_t(pts) * 3);
    for (int fam = 0; fam < 2; ++fam) {
        if ((fam == 0 && !useTE) || (fam == 1 && !useTM)) continue;
        const Array1d<wgEvswg>& list = fam == 0 ? teModes[cls][R] : tmModes[cls][R];
        const int off = (blocks == 2 && fam == 1) ? nm : 0;
        T* cF = (ws->coef[0].assign(size_t(nm) * 3, T(0)), ws->coef[0].data());
        T* cD = (ws->coef[1].assign(size_t(nm) * 3, T(0)), ws->coef[1].data());
        for (int j = 1; j <= nm; ++j) {
            T g2, phi, dphi;
            if constexpr (kIsReal<T>)
                g2 = list[j].bsq.real();
            else
                g2 = list[j].bsq;
            const T sc = k02 / g2;
            const T P = sc * ws->left[size_t(off + j - 1)], Q = sc * ws->right[size_t(off + j - 1)];
            // A slice holding whole half waves of the slice mode has the same
            // edge values for two lateral functions: start from the value
            // and the derivative at an edge where the build knows both.
            const T DL = ws->dleft[size_t(off + j - 1)], DR = ws->dright[size_t(off + j - 1)];
            bool resonant;
            if constexpr (kIsReal<T>) {
                FMMSegmentInterpolate(phi, dphi, P, Q, g2, beta2, xs, xL, xR);
                resonant = FMMSegmentResonant(g2, beta2, xR - xL);
                if (resonant && !std::isnan(DL))
                    FMMSegmentFromEdge(phi, dphi, P, DL, g2, beta2, xs, xL);
                else if (resonant && !std::isnan(DR))
                    FMMSegmentFromEdge(phi, dphi, Q, DR, g2, beta2, xs, xR);
            } else {
                FMMSegmentInterpolateC(phi, dphi, P, Q, g2, beta2, zp, zL, zR, h, W);
                resonant = h == 0 ? FMMSegmentResonantC(g2, beta2, zR - zL)
                                  : FMMSegmentResonantBend(g2, beta2, zL, zR, h, W);
                if (resonant && !std::isnan(DL.real())) {
                    if (h == 0)
                        FMMSegmentFromEdgeC(phi, dphi, P, DL, g2, beta2, zp, zL);
                    else
                        FMMSegmentFromEdgeBend(phi, dphi, P, DL, g2, beta2, zp, zL, h, W, true);
                } else if (resonant && !std::isnan(DR.real())) {
                    if (h == 0)
                        FMMSegmentFromEdgeC(phi, dphi, Q, DR, g2, beta2, zp, zR);
                    else
                        FMMSegmentFromEdgeBend(phi, dphi, Q, DR, g2, beta2, zp, zR, h, W, false);
                }
            }
            if (resonant && std::isnan(std::real(DL)) && std::isnan(std::real(DR))) {
                zrerr().set("FMM mode field undetermined in slice %d (whole half waves across it)\n", R);
                return;
            }
            T* f = cF + size_t(j - 1) * 3;
            T* d = cD + size_t(j - 1) * 3;
            if (fam == 0) {
                f[0] = phi * beta / (k0 * X);  // Ex
                f[1] = -iu * dphi / k0;  // Ez
                f[2] = phi * g2 / (k02 * kZ0);  // Hy
                d[0] = dphi / (k02 * kZ0);  // Hx
                d[1] = sgnHz * phi * beta / (k02 * kZ0 * X);  // Hz
            } else {
                d[0] = -dphi * beta / k02;  // Ex eps_xx
                d[1] = iu * beta2 * phi / (k02 * X);  // Ez eps_xx
                f[0] = -phi * g2 * beta / k02;  // Ey eps_yy
                f[1] = beta2 * phi / (k0 * kZ0 * X);  // Hx
                f[2] = sgnHz * dphi * beta / (k0 * kZ0);  // Hz
            }
        }
        T* P = ws->prod.data();
        // psi: TE Ex, Ez, Hy; TM Ey, Hx, Hz.
        ProductTN(pts, 3, nm, ws->psi[2 * fam].data(), cF, P);
        for (int k = 0; k < pts; ++k) {
            const T* p = P + size_t(k) * 3;
            if (fam == 0) {
                if (flags & 0x04) Ex[k] += p[0];
                if (flags & 0x40) Ez[k] += p[1];
                if (flags & 0x20) Hy[k] += p[2];
            } else {
                if (flags & 0x10) Ey[k] += p[0] / ws->eyy[size_t(k)];
                if (flags & 0x08) Hx[k] += p[1];
                if (flags & 0x80) Hz[k] += p[2];
            }
        }
        // psi': TE Hx, Hz; TM Ex, Ez.
        ProductTN(pts, 3, nm, ws->psi[2 * fam + 1].data(), cD, P);
        for (int k = 0; k < pts; ++k) {
            const T* p = P + size_t(k) * 3;
            if (fam == 0) {
                if (flags & 0x08) Hx[k] += p[0];
                if (flags & 0x80) Hz[k] += p[1];
            } else {
                const T ex = ws->exx[size_t(k)];
                if (flags & 0x04) Ex[k] += p[0] / ex;
                if (flags & 0x40) Ez[k] += p[1] / ex;
            }
        }
    }
    if (mirrored) {
        // Electric wall: Ey, Ez, Hx odd; magnetic wall: Ex, Hy, Hz odd.
        const int odd[2][3] = {{1, 2, 3}, {0, 4, 5}};
        if (hsymUsed != 1 && hsymUsed != 2) {
            CodeError("FMMCE::AmplitudeLine", "fmmcecomm", 4227);
            return;
        }
        for (int c : odd[hsymUsed - 1])
            for (int k = 0; k <= nseg; ++k) line.comp[c][k] = -line.comp[c][k];
    }
}

#define FMM_FIELD_MEMBERS(T, B)                                                                                     \
    template void FMMEngineT<T, B>::Interface(const T*, T*, int) const;                                             \
    template bool FMMEngineT<T, B>::EdgeTerms(int, double, double, T, std::vector<T>&, std::vector<T>&,             \
                                              std::vector<T>&, std::vector<T>&);                                    \
    template bool FMMEngineT<T, B>::VPropagate(const Vector<T>&, Vector<T>&, int, int, double, T);                  \
    template void FMMEngineT<T, B>::BuildLongEV();                                                                  \
    template FMMEngineT<T, B>::ModeMatchingScope::ModeMatchingScope(FMMEngineT<T, B>&);                            \
    template FMMEngineT<T, B>::ModeMatchingScope::~ModeMatchingScope();                                            \
    template void FMMEngineT<T, B>::AmplitudeLine(double, double, double, int, wgFieldLineData<T>&, unsigned);
FMM_FIELD_MEMBERS(double, wgRCalcEngine)
FMM_FIELD_MEMBERS(cx, wgCCalcEngine)
#undef FMM_FIELD_MEMBERS
