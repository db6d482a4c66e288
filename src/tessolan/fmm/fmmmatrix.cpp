// The characteristic matrix: admittances carried from the side walls to the
// matching line, and the search for the values of beta^2 where W is
// singular.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

#include <cblas.h>

#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgscan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmdegen.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/fmmperiodic.h"
#include "tessolan/slab/swgmode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/numerics/zrmatroutines.h"

void wgStampFromEngineGuide(wgEval& mode, wgCalcEngine& e);

namespace {


// Row-major n x n views for BLAS: element (1, 1) of block (bi, bj) of Y.
template <class T>
T* BlockOf(Matrix<T>& Y, int bi, int bj, int n)
{
    return Y.get_block() + size_t(bi - 1) * size_t(n) * size_t(Y.get_stride()) + size_t(bj - 1) * size_t(n);
}

template <class T>
struct View {
    const T* p;
    int ld;
};
template <class T>
View<T> V(const Matrix<T>& M)
{
    return {M.get_block(), M.get_stride()};
}

// c = alpha op(a) op(b) + beta c, all n x n.
void Gemm(int n, bool ta, const View<double>& a, bool tb, const View<double>& b, double alpha, double beta, double* c,
          int ldc)
{
    cblas_dgemm(CblasRowMajor, ta ? CblasTrans : CblasNoTrans, tb ? CblasTrans : CblasNoTrans, n, n, n, alpha, a.p,
                a.ld, b.p, b.ld, beta, c, ldc);
}
void Gemm(int n, bool ta, const View<cx>& a, bool tb, const View<cx>& b, double alpha, double beta, cx* c, int ldc)
{
    const cx al(alpha), be(beta);
    cblas_zgemm(CblasRowMajor, ta ? CblasTrans : CblasNoTrans, tb ? CblasTrans : CblasNoTrans, n, n, n, &al, a.p, a.ld,
                b.p, b.ld, &be, c, ldc);
}

// t := s M (n x n, t dense with leading dimension n).
template <class T, class S>
void CopyScaled(T* t, const Matrix<T>& M, S s, int n)
{
    for (int i = 1; i <= n; ++i) {
        const T* r = M[i];
        T* o = t + size_t(i - 1) * size_t(n);
        for (int j = 1; j <= n; ++j) o[j - 1] = s * r[j];
    }
}

// True when every entry of Y off its diagonal is zero (a wall's admittance
// before its first transform).
template <class T>
bool IsDiagonal(const Matrix<T>& Y)
{
    const int m = Y.get_rows();
    for (int i = 1; i <= m; ++i) {
        const T* r = Y[i];
        for (int j = 1; j <= m; ++j)
            if (j != i && r[j] != T(0.0)) return false;
    }
    return true;
}

// t := diag(d) op(S) (rows scaled) or op(S) diag(d) (columns scaled), op(S)
// S or S^T; d is the diagonal of block (b, b) of Y.  In real arithmetic
// these are the products the library forms with the diagonal block to the
// last bit: each entry is one rounded product plus exact zeros.
template <class T>
void ScaleBy(T* t, const Matrix<T>& Y, int b, int nm, const View<T>& S, bool transS, bool rows)
{
    const int o = (b - 1) * nm;
    for (int i = 0; i < nm; ++i)
        for (int j = 0; j < nm; ++j) {
            const T sij =
                transS ? S.p[size_t(j) * size_t(S.ld) + size_t(i)] : S.p[size_t(i) * size_t(S.ld) + size_t(j)];
            const T d = rows ? Y[o + i + 1][o + i + 1] : Y[o + j + 1][o + j + 1];
            t[size_t(i) * size_t(nm) + size_t(j)] = d * sij;
        }
}

// Adds log10 |det| and the sign of a column-major LU factorisation.
void AddLogDet(const double* lu, int n, const int* piv, double& lg, int& sign)
{
    for (int i = 0; i < n; ++i) {
        const double u = lu[size_t(i) * size_t(n) + size_t(i)];
        if (u < 0) sign = -sign;
        if (piv[i] != i + 1) sign = -sign;
        lg += std::log10(std::fabs(u));
    }
}
// The complex build does not track the determinant's sign.
void AddLogDet(const cx*, int, const int*, double&, int&) {}

// The library's LU routines, through the guarded layer.
int Getrf(int m, double* a, int* piv)
{
    int info = 0;
    zrml_dgetrf(m, m, a, m, piv, &info);
    return info;
}
int Getrf(int m, cx* a, int* piv)
{
    int info = 0;
    zrml_zgetrf(m, m, a, m, piv, &info);
    return info;
}
int Getri(int m, double* a, const int* piv, double* w, int lw)
{
    int info = 0;
    zrml_dgetri(m, a, m, piv, w, lw, &info);
    return info;
}
int Getri(int m, cx* a, const int* piv, cx* w, int lw)
{
    int info = 0;
    zrml_zgetri(m, a, m, piv, w, lw, &info);
    return info;
}
int Getrs(int m, const double* a, const int* piv, double* b)
{
    int info = 0;
    zrml_dgetrs('T', m, m, a, m, piv, b, m, &info);
    return info;
}
int Getrs(int m, const cx* a, const int* piv, cx* b)
{
    int info = 0;
    zrml_zgetrs('T', m, m, a, m, piv, b, m, &info);
    return info;
}

// inv := Y^-1 with log10 |det Y| and its sign added; false when singular.
// A scan inverts two admittances at every trial value: the work arrays and
// the library's work size are kept per thread between calls.
template <class T>
bool InvertLogDet(const Matrix<T>& Y, Matrix<T>& inv, double& lg, int& sign)
{
    const int m = Y.get_rows();
    thread_local std::vector<T> a, w;
    thread_local std::vector<int> piv;
    thread_local int queried = -1;
    // Row-major Y read as column-major is Y^T; the inverse of Y^T read back
    // row-major is Y^-1, and det Y^T = det Y.
    a.resize(size_t(m) * size_t(m));
    for (int i = 1; i <= m; ++i) std::copy(Y[i] + 1, Y[i] + 1 + m, a.begin() + ptrdiff_t(i - 1) * m);
    piv.resize(size_t(m));
    if (Getrf(m, a.data(), piv.data()) != 0) {
        zrerr().set("tried inverting singular matrix!\n");
        return false;
    }
    AddLogDet(a.data(), m, piv.data(), lg, sign);
    if (queried != m) {
        T q = T(0.0);
        Getri(m, a.data(), piv.data(), &q, -1);
        w.resize(size_t(std::max(1.0, std::real(q))));
        queried = m;
    }
    if (Getri(m, a.data(), piv.data(), w.data(), int(w.size())) != 0) {
        zrerr().set("tried inverting singular matrix!\n");
        return false;
    }
    if (inv.get_rows() != m || inv.get_cols() != m) inv.alloc(m, m);
    for (int i = 1; i <= m; ++i) std::copy(a.begin() + ptrdiff_t(i - 1) * m, a.begin() + ptrdiff_t(i) * m, inv[i] + 1);
    return true;
}

// out := a - b (same shape), into out's storage when it has that shape.
template <class T>
void Difference(Matrix<T>& out, const Matrix<T>& a, const Matrix<T>& b)
{
    const int r = a.get_rows(), c = a.get_cols();
    if (out.get_rows() != r || out.get_cols() != c) out.alloc(r, c);
    for (int i = 1; i <= r; ++i) {
        T* o = out[i];
        const T* p = a[i];
        const T* q = b[i];
        for (int j = 1; j <= c; ++j) o[j] = p[j] - q[j];
    }
}

// The singular values of W, decreasing, without the vectors (a third of
// the work of the full decomposition); false with the error record set when
// the library fails.
bool SingularValues(const Matrix<double>& W, Vector<double>& s)
{
    const int n = W.get_rows();
    Matrix<double> a = W;
    s.alloc(n);
    if (n <= 0) return true;
    std::vector<double> work((zrml_svdWorkBytes(n, 0) + sizeof(double) - 1) / sizeof(double) + 515 * size_t(n));
    size_t bytes = work.size() * sizeof(double);
    const int rc = zrml_svdd(a.get_block(), a.get_stride(), 0, nullptr, 0, s.get_block(), work.data(), &bytes, n);
    if (rc == ZRML_OK) return true;
    zrerr().set("%s", "mat math failed to converge");
    return false;
}

template <class T>
const char* PeriodicRefusal()
{
    return std::is_same<T, double>::value ? "periodic FMM matrix not available in this build\n"
                                          : "complex periodic solver not available (yet...)\n";
}

}  // namespace

template <>
bool FMMEngineT<double, wgRCalcEngine>::SegmentTerms(double* cL, double* dL, double* cR, double* dR, int s, double a,
                                                     double b, double x, int flags, int first, int last)
{
    const double w = workGuide->slice(s).width.GetValue();
    const double l = w * (b - a);
    if (l * k0 < 1e-8) return false;
    const int K = workGuide->nSlices();
    const int cls = ClassIndex();
    const Array1d<wgEvswg>& modes = (flags & 2) ? tmModes[cls][s] : teModes[cls][s];
    int rightType = rhsBC ? rhsBC->type.GetValue() : WGBC_METAL;
    if (hsymUsed == 1 || hsymUsed == 2) rightType = hsymUsed;
    const int leftType = lhsBC ? lhsBC->type.GetValue() : WGBC_METAL;
    for (int j = first, e = 0; j <= last; ++j, ++e) {
        const double t = modes[j].bsq.real();
        const double kap2 = t - x;
        const double v = std::sqrt(std::fabs(kap2));
        // The weight k0^2 / t turns the slab-mode amplitudes into the field
        // that is continuous across a slice interface; the single
        // polarisation forms keep it too (unit weights there would make
        // eps * dphi/dx continuous and move the modes of a TM-only build far
        // above every mode of the guide).
        const double g = k0 * k0 / t;
        const double y = v * g;
        const double th = v * l;
        double S, T;
        if (kap2 >= 0) {
            S = std::sin(th);
            T = std::tan(th);
        } else if (std::fabs(th) > 100) {
            S = th > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
            T = th > 0 ? 1.0 : -1.0;
        } else {
            S = std::sinh(th);
            T = std::tanh(th);
        }
        double dd, cc;
        if (th == 0) {
            dd = cc = g / l;
        } else {
            dd = y / T;
            cc = y / S;
        }
        bool cosine = false;  // the term's poles are the zeros of cos(theta)
        if ((flags & 4) && (s == 1 || s == K)) {
            int sign = 1;
            if ((s == 1 && leftType == WGBC_MAGWALL) || (s == K && rightType == WGBC_MAGWALL)) sign = -1;
            if (flags & 2) sign = -sign;
            if (sign > 0) {
                dd = kap2 >= 0 ? -y * T : y * T;
                cosine = true;
            }
        }
        if (flags & 16) {
            // The W build's determinant is kept free of the terms' poles:
            // times cos(theta) for a wall term -y tan(theta), times
            // sin(theta) / kappa for the others (l where theta is 0); the
            // evanescent forms are positive and enter by their logarithm.
            double lg, f = 1;
            if (kap2 >= 0) {
                f = cosine ? std::cos(th) : (th == 0 ? l : std::sin(th) / v);
                lg = std::log10(std::fabs(f));
            } else if (th > 100) {
                lg = th / M_LN10 - M_LN2 / M_LN10 - (cosine ? 0.0 : std::log10(v));
            } else {
                lg = std::log10(cosine ? std::cosh(th) : std::sinh(th) / v);
            }
            if (f == 0)
                wDetSign = 0;
            else if (f < 0)
                wDetSign = -wDetSign;
            wLogDet += lg;
        }
        dL[e] = dR[e] = dd;
        cL[e] = cR[e] = cc;
    }
    return true;
}

// Y in slice iface's modes carried into slice iface+1's (forward), or back.
template <class T, class EB>
void FMMEngineT<T, EB>::Transform(Matrix<T>& Y, int iface, bool forward, T x)
{
    const int cls = ClassIndex();
    const View<T> A = V(ovTETE[cls][iface]), B = V(ovTMTM1[cls][iface]), B2 = V(ovTMTM2[cls][iface]);
    const int nm = nmode, m = Y.get_rows();
    if (transOut.get_rows() != m || transOut.get_cols() != m) transOut.alloc(m, m);
    transScratch.resize(size_t(nm) * size_t(nm));
    T* t = transScratch.data();
    const View<T> Tv{t, nm};
    Matrix<T>& out = transOut;
    const int ldo = out.get_stride();
    auto y = [&](int bi, int bj) { return View<T>{BlockOf(Y, bi, bj, nm), Y.get_stride()}; };
    // A wall's admittance is diagonal: its blocks scale the overlaps, and
    // its zero blocks add nothing, so half the products are left out.
    const bool diag = IsDiagonal(Y);
    if (VectorialBlocks() == 1) {
        const bool te = SingleTE();
        const View<T>& S = forward ? (te ? A : B) : (te ? A : B2);
        const bool tFirst = forward || !te;  // S^T Y S, else S Y S^T
        // t = Y op(S); out = op'(S) t
        if (diag)
            ScaleBy(t, Y, 1, nm, S, !tFirst, true);
        else
            Gemm(nm, false, y(1, 1), !tFirst, S, 1.0, 0.0, t, nm);
        Gemm(nm, tFirst, S, false, Tv, 1.0, 0.0, BlockOf(out, 1, 1, nm), ldo);
    } else if (forward) {
        // Y11' = A^T Y11 A, Y12' = A^T (Y12 B + x C), Y21' = B^T (Y21 A - D), Y22' = B^T Y22 B
        if (diag)
            ScaleBy(t, Y, 1, nm, A, false, true);
        else
            Gemm(nm, false, y(1, 1), false, A, 1.0, 0.0, t, nm);
        Gemm(nm, true, A, false, Tv, 1.0, 0.0, BlockOf(out, 1, 1, nm), ldo);
        CopyScaled(t, ovTETM[cls][iface], x, nm);
        if (!diag) Gemm(nm, false, y(1, 2), false, B, 1.0, 1.0, t, nm);
        Gemm(nm, true, A, false, Tv, 1.0, 0.0, BlockOf(out, 1, 2, nm), ldo);
        CopyScaled(t, ovTMTE[cls][iface], -1.0, nm);
        if (!diag) Gemm(nm, false, y(2, 1), false, A, 1.0, 1.0, t, nm);
        Gemm(nm, true, B, false, Tv, 1.0, 0.0, BlockOf(out, 2, 1, nm), ldo);
        if (diag)
            ScaleBy(t, Y, 2, nm, B, false, true);
        else
            Gemm(nm, false, y(2, 2), false, B, 1.0, 0.0, t, nm);
        Gemm(nm, true, B, false, Tv, 1.0, 0.0, BlockOf(out, 2, 2, nm), ldo);
    } else {
        // Y11' = A Y11 A^T, Y12' = (A Y12 - x C) B2, Y21' = (B2^T Y21 + D) A^T, Y22' = B2^T Y22 B2
        if (diag)
            ScaleBy(t, Y, 1, nm, A, false, false);
        else
            Gemm(nm, false, A, false, y(1, 1), 1.0, 0.0, t, nm);
        Gemm(nm, false, Tv, true, A, 1.0, 0.0, BlockOf(out, 1, 1, nm), ldo);
        CopyScaled(t, ovTETM[cls][iface], -x, nm);
        if (!diag) Gemm(nm, false, A, false, y(1, 2), 1.0, 1.0, t, nm);
        Gemm(nm, false, Tv, false, B2, 1.0, 0.0, BlockOf(out, 1, 2, nm), ldo);
        CopyScaled(t, ovTMTE[cls][iface], 1.0, nm);
        if (!diag) Gemm(nm, true, B2, false, y(2, 1), 1.0, 1.0, t, nm);
        Gemm(nm, false, Tv, true, A, 1.0, 0.0, BlockOf(out, 2, 1, nm), ldo);
        if (diag)
            ScaleBy(t, Y, 2, nm, B2, true, false);
        else
            Gemm(nm, true, B2, false, y(2, 2), 1.0, 0.0, t, nm);
        Gemm(nm, false, Tv, false, B2, 1.0, 0.0, BlockOf(out, 2, 2, nm), ldo);
    }
    for (int i = 1; i <= m; ++i) std::copy(out[i] + 1, out[i] + 1 + m, Y[i] + 1);
}

namespace {
template <class T>
struct Terms {
    std::vector<T> cL, dL, cR, dR;
    explicit Terms(int m) : cL(size_t(m)), dL(size_t(m)), cR(size_t(m)), dR(size_t(m)) {}
};
}  // namespace

template <class T, class EB>
void FMMEngineT<T, EB>::WallAdmittance(Matrix<T>& Y, int side, double p, T x)
{
    const int m = n, K = workGuide->nSlices();
    const int blocks = VectorialBlocks();
    const int s = side == 1 ? 1 : K;
    const double a = side == 1 ? 0.0 : p, b = side == 1 ? p : 1.0;
    Terms<T> tm(m);
    bool ok = true;
    if (blocks == 2) {
        ok = SegmentTerms(tm.cL.data(), tm.dL.data(), tm.cR.data(), tm.dR.data(), s, a, b, x, 1 | 4 | 16, 1, nmode) &&
             SegmentTerms(tm.cL.data() + nmode, tm.dL.data() + nmode, tm.cR.data() + nmode, tm.dR.data() + nmode, s, a,
                          b, x, 2 | 4 | 16, 1, nmode);
    } else {
        ok = SegmentTerms(tm.cL.data(), tm.dL.data(), tm.cR.data(), tm.dR.data(), s, a, b, x,
                          8 | 4 | 16 | (SingleTE() ? 1 : 2), 1, nmode);
    }
    if (!ok) {
        zrerr().set(600, "%s", "");
        return;
    }
    Y.zero();
    for (int i = 1; i <= m; ++i) Y[i][i] = side == 1 ? tm.dR[size_t(i - 1)] : -tm.dL[size_t(i - 1)];
    if (side == 1 && p == 1.0) Transform(Y, 1, true, x);
}

template <class T, class EB>
void FMMEngineT<T, EB>::StepAdmittance(Matrix<T>& Yout, Matrix<T>& Yin, int direction, int s, double p, T x)
{
    const int m = n;
    const int blocks = VectorialBlocks();
    Terms<T> tm(m);
    const double a = direction == 3 ? 0.0 : p, b = direction == 3 ? p : 1.0;
    if (direction == 4) Transform(Yin, s, false, x);
    bool ok;
    if (blocks == 2)
        ok = SegmentTerms(tm.cL.data(), tm.dL.data(), tm.cR.data(), tm.dR.data(), s, a, b, x, 1 | 16, 1, nmode) &&
             SegmentTerms(tm.cL.data() + nmode, tm.dL.data() + nmode, tm.cR.data() + nmode, tm.dR.data() + nmode, s, a,
                          b, x, 2 | 16, 1, nmode);
    else
        ok = SegmentTerms(tm.cL.data(), tm.dL.data(), tm.cR.data(), tm.dR.data(), s, a, b, x,
                          8 | 16 | (SingleTE() ? 1 : 2), 1, nmode);
    const char* hint = (direction == 3 || blocks == 1)
                           ? "If relevant: please use complex solver for devices with absorption. \n"
                           : "If relevant: please use complex solver for devices with absorption.\n";
    if (!ok) {
        Yout = Yin;
    } else {
        // A = Yin + D_L (rightwards) or D_R - Yin (leftwards), factorised
        // and inverted: Yout = D_R - diag(cR) A^-1 diag(cL) (rightwards) or
        // diag(cL) A^-1 diag(cR) - D_L (leftwards).  The inverse from the
        // factors exploits their triangles (4/3 m^3) where a solve against
        // the m columns of diag(c) would not (2 m^3).  Its determinant is
        // kept: det W times the determinants of every A of the build has no
        // poles where an A is singular, so a root of W next to such a pole
        // still changes sign.  Row-major storage read column-major is A^T,
        // whose inverse read back row-major is A^-1.
        std::vector<T>& lu = luScratch;
        lu.resize(size_t(m) * size_t(m));
        for (int i = 1; i <= m; ++i) {
            const T* r = Yin[i];
            T* o = lu.data() + size_t(i - 1) * size_t(m);
            if (direction == 3)
                for (int j = 1; j <= m; ++j) o[j - 1] = r[j];
            else
                for (int j = 1; j <= m; ++j) o[j - 1] = -r[j];
            o[i - 1] += direction == 3 ? tm.dL[size_t(i - 1)] : tm.dR[size_t(i - 1)];
        }
        std::vector<int> piv{std::vector<int>(size_t(m))};
        const int before = zrerr();
        bool good = Getrf(m, lu.data(), piv.data()) == 0;
        // The complex build solves against the m columns of diag(c) instead
        // (X = A^-1 diag(c), column-major): its lossless modes between side
        // PMLs have Im beta at the level of rounding, and that order of the
        // arithmetic keeps it on the passive side.
        constexpr bool inverse = std::is_same<T, double>::value;
        std::vector<T>& w = solveScratch;
        if (good) {
            AddLogDet(lu.data(), m, piv.data(), wLogDet, wDetSign);
            if (inverse) {
                if (getriQueried != m) {
                    T q = T(0.0);
                    Getri(m, lu.data(), piv.data(), &q, -1);
                    w.resize(size_t(std::max(double(m), std::real(q))));
                    getriQueried = m;
                }
                good = Getri(m, lu.data(), piv.data(), w.data(), int(w.size())) == 0;
            } else {
                const std::vector<T>& c = direction == 3 ? tm.cL : tm.cR;
                w.assign(size_t(m) * size_t(m), T(0.0));
                for (int i = 0; i < m; ++i) w[size_t(i) * size_t(m) + size_t(i)] = c[size_t(i)];
                good = Getrs(m, lu.data(), piv.data(), w.data()) == 0;
                getriQueried = -1;
            }
        }
        if (!good) zrerr().set("tried inverting singular matrix!\n");
        if (zrerr() != 0 && before == 0) zrerr().set("%s", hint);
        if (Yout.get_rows() != m || Yout.get_cols() != m) Yout.alloc(m, m);
        const std::vector<T>& cl = direction == 3 ? tm.cL : tm.cR;
        const std::vector<T>& cr = direction == 3 ? tm.cR : tm.cL;
        for (int i = 1; i <= m; ++i) {
            T* o = Yout[i];
            if (!good) {
                std::fill(o + 1, o + 1 + m, T(0.0));
                continue;
            }
            const T ci = direction == 3 ? -cr[size_t(i - 1)] : cr[size_t(i - 1)];
            if (inverse) {
                const T* q = lu.data() + size_t(i - 1) * size_t(m);  // row i of A^-1
                for (int j = 1; j <= m; ++j) o[j] = ci * q[j - 1] * cl[size_t(j - 1)];
            } else {
                const T* q = w.data() + size_t(i - 1);  // row i of X, stride m
                for (int j = 1; j <= m; ++j) o[j] = ci * q[size_t(j - 1) * size_t(m)];
            }
            o[i] += direction == 3 ? tm.dR[size_t(i - 1)] : -tm.dL[size_t(i - 1)];
        }
    }
    if (direction == 3 && p == 1.0) Transform(Yout, s, true, x);
}

template <class T, class EB>
double FMMEngineT<T, EB>::SliceMeanPermittivity(int s)
{
    wgSlabWG slab;
    workGuide->GetSliceSlab(s, slab);
    const double H = slab.GetHeight();
    if (!(H > 0)) return 0;
    double sum = 0;
    for (int l = 1; l <= slab.nLayers(); ++l) sum += slab.layer(l).size.GetValue() * slab.layer(l).eps.xx.real();
    return sum / H;
}

template <class T, class EB>
double FMMEngineT<T, EB>::MatchingPosition(double mm)
{
    const int K = workGuide ? workGuide->nSlices() : 0;
    if (K <= 0) return 0;
    if (mm > 1 && mm < K + 1) return mm;
    std::vector<double> e(size_t(K) + 1), w(size_t(K) + 1);
    double emin = 1e300;
    for (int s = 1; s <= K; ++s) {
        e[size_t(s)] = SliceMeanPermittivity(s);
        w[size_t(s)] = workGuide->slice(s).width.GetValue();
        emin = std::min(emin, e[size_t(s)]);
    }
    const double a = 0.99999999 * emin;
    double half = 0;
    for (int s = 1; s <= K; ++s) half += w[size_t(s)] * (e[size_t(s)] - a);
    half *= hsymUsed != 0 ? 0.9901 : 0.4901;
    double F = 0;
    for (int s = 1; s <= K; ++s) {
        const double Fs = F + w[size_t(s)] * (e[size_t(s)] - a);
        if (Fs > half) return s + (half - F) / (Fs - F);
        F = Fs;
    }
    return 1.4901;
}

long& FMMThreadWBuilds()
{
    thread_local long builds = 0;
    return builds;
}

template <class T, class EB>
void FMMEngineT<T, EB>::BuildFMMMatrix_HW(Matrix<T>& W1, Matrix<T>& W2, T x, int flags)
{
    const int lt = lhsBC ? lhsBC->type.GetValue() : 0, rt = rhsBC ? rhsBC->type.GetValue() : 0;
    if (lt == WGBC_IMPEDANCE || rt == WGBC_IMPEDANCE) {
        zrerr().set("FMM engine cannot deal with lhs/rhs impedance bd's yet...\n");
        return;
    }
    if constexpr (std::is_same<T, double>::value) {
        if (lt == WGBC_TRANSPARENT || rt == WGBC_TRANSPARENT) {
            zrerr().set(
                "real FMM engine cannot deal with lhs/rhs trasparent boundaries.\nUse complex engine instead\n");
            return;
        }
    } else {
        // A bend is a set of cylindrical shells around its centre, which
        // must lie outside the guide.
        const double h = origsvp.hcurv.GetValue();
        const double half = 0.5 * GuideWidth();
        if (h != 0 && std::fabs(h) * half >= 1) {
            zrerr().set("hCurv is too large - Bend origin is within computational region.\n");
            zrerr().set("maximum value allowed for |hCurv| is %g .\n", 1 / half);
            return;
        }
    }
    if (std::fabs(std::real(x)) + std::fabs(std::imag(x)) < 1e-8) {
        x = T(1e-8);
        if (wgDebugLevel & 128) lprintf("WARNING evaluating at beta=+1e-8!\n");
    }
    // A scan brings the engine up to date once, before its first build.
    if (!scanning) UpdateEngine();
    if (zrerr() != 0) return;
    RecomputeSizes(true);
    AllocWork();
    const int m = n;
    ++wBuilds;
    ++FMMThreadWBuilds();
    struct Timed {
        double& total;
        std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
        ~Timed() { total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }
    } timed{wBuildSeconds};
    wReady = false;
    wLogDet = 0;
    wDetSign = 1;
    const int K = workGuide ? workGuide->nSlices() : 0;
    if (K < 2) {
        zrerr().set("FMM Solver cannot solve rwg with only one slice\n");
        return;
    }
    const double P = MatchingPosition(mmatch);
    mmatch = P;
    if (zrerr() != 0) return;
    const int M = int(P);
    const double f = P - M;
    const bool keep = propMats.get_dim() >= K && propMats.get_lbd() == 1;
    // The admittances live in the engine: a scan builds W at every trial
    // value, and every entry is written before it is read.
    Matrix<T>& YL = buildYL;
    Matrix<T>& YR = buildYR;
    Matrix<T>& Y = buildY;
    for (Matrix<T>* q : {&YL, &YR, &Y})
        if (q->get_rows() != m || q->get_cols() != m) q->alloc(m, m);
    if (M == 1) {
        WallAdmittance(YL, 1, f, x);
    } else {
        WallAdmittance(Y, 1, 1.0, x);
        if (keep) propMats[2] = Y;
        for (int s = 2; s <= M - 1; ++s) {
            StepAdmittance(YL, Y, 3, s, 1.0, x);
            Y = YL;
            if (keep) propMats[s + 1] = Y;
        }
        StepAdmittance(YL, Y, 3, M, f, x);
    }
    if (M == K) {
        WallAdmittance(YR, 2, f, x);
    } else {
        WallAdmittance(Y, 2, 0.0, x);
        if (keep) propMats[K] = Y;
        for (int s = K - 1; s >= M + 1; --s) {
            StepAdmittance(YR, Y, 4, s, 0.0, x);
            Y = YR;
            if (keep) propMats[s] = Y;
        }
        StepAdmittance(YR, Y, 4, M, f, x);
    }
    if (zrerr() == 600)
        zrerr().set("FMM engine failed.\nslice is too narrow or matching\ninterface too close to side boundary\n");
    if (zrerr() != 0) return;
    if (flags & 1) Difference(W1, YL, YR);
    if (flags & 2) {
        Matrix<T>& iL = buildInvL;
        Matrix<T>& iR = buildInvR;
        // det W2 det YL det YR = +-det W1: the inverse form scans the same
        // pole-free function.
        if (!InvertLogDet(YL, iL, wLogDet, wDetSign) || !InvertLogDet(YR, iR, wLogDet, wDetSign)) {
            wReady = false;
            return;
        }
        if (invRight.alloced()) invRight = iR;
        Difference(W2, iL, iR);
    }
    wReady = zrerr() == 0;
}

template <class T, class EB>
double FMMEngineT<T, EB>::GuideWidth() const
{
    double w = 0;
    if (workGuide)
        for (int s = 1; s <= workGuide->nSlices(); ++s) w += workGuide->slice(s).width.GetValue();
    return w;
}

template <class T, class EB>
bool FMMEngineT<T, EB>::Periodic() const
{
    return lhsBC && lhsBC->type.GetValue() == WGBC_PERIODIC;
}

template <class T, class EB>
void FMMEngineT<T, EB>::BuildPeriodicW(Matrix<T>&, Matrix<T>&, T, int)
{
    zrerr().set("%s", PeriodicRefusal<T>());
    wReady = false;
}

template <class T, class EB>
void FMMEngineT<T, EB>::BuildW(T beta2)
{
    Matrix<T> scratch;
    if (Periodic()) {
        if (inverseMM)
            BuildPeriodicW(scratch, work, beta2, 2);
        else
            BuildPeriodicW(work, scratch, beta2, 1);
        return;
    }
    if (inverseMM)
        BuildFMMMatrix_HW(scratch, work, beta2, 2);
    else
        BuildFMMMatrix_HW(work, scratch, beta2, 1);
}

template <class T, class EB>
void FMMEngineT<T, EB>::BuildWSym(Array1d<Matrix<T>>& list, T x, const Array1d<int>& req, const wgZidodParms& zp)
{
    // The classes in force on entry are restored however the build ends,
    // so that a scan over several classes leaves no class at -1 behind.
    const int32_t h0 = hsymUsed, v0 = vsymUsed;
    struct Restore {
        FMMEngineT* e;
        int32_t h, v;
        bool on = true;
        ~Restore()
        {
            if (on) {
                e->hsymUsed = h;
                e->vsymUsed = v;
            }
        }
    } restore{this, h0, v0};
    const int R = req.get_dim();
    const int m = VectorialBlocks() * nmode;
    list.alloc(1, R);
    for (int i = 1; i <= R; ++i) list[i].alloc(m, m);
    int Q = 0;
    for (int i = 1; i <= R; ++i) Q += req[i] != 0;
    const int H = origsvp.hsymmetry, V = origsvp.vsymmetry;
    if (H == 0 && V == 0) {
        hsymUsed = vsymUsed = 0;
        int flags = req[1] != 0 ? 1 : 0;
        if (R == 2 && req[2] != 0) flags |= 2;
        Matrix<T>& W1 = list[1];
        Matrix<T>& W2 = R == 2 ? list[2] : list[1];
        if (Periodic()) {
            if (flags & 1) BuildPeriodicW(W1, W2, x, 1);
            if ((flags & 2) && zrerr() == 0) BuildPeriodicW(W1, W2, x, 2);
        } else {
            BuildFMMMatrix_HW(W1, W2, x, flags);
        }
        if (Q == 1 && flags) {
            if (flags & 1) {
                work = list[1];
                inverseMM = false;
            } else {
                work = W2;
                inverseMM = true;
            }
        }
        restore.on = false;  // no symmetry: the classes stay 0
        return;
    }
    auto hOf = [&](int t) {
        return H == 0 ? 0 : (t <= 2 ? ((H == 1 || H == 3) ? 1 : -1) : ((H == 2 || H == 3) ? 2 : -1));
    };
    auto vOf = [&](int t) {
        return V == 0 ? 0 : ((t % 2 == 1) ? ((V == 1 || V == 3) ? 1 : -1) : ((V == 2 || V == 3) ? 2 : -1));
    };
    int k = 1;
    const int speed = zp.speed.GetValue();
    for (int t = 1; t <= 4; ++t) {
        const int h = hOf(t), v = vOf(t);
        bool seen = false;
        for (int u = 1; u < t; ++u) seen = seen || (hOf(u) == h && vOf(u) == v);
        if (seen || (h == 0 && v == 0) || h < 0 || v < 0) continue;
        hsymUsed = h;
        vsymUsed = v;
        if (speed == 0) {
            if (k + 1 > R) break;
            if (req[k] || req[k + 1]) {
                const int flags = (req[k] ? 1 : 0) + (req[k + 1] ? 2 : 0);
                BuildFMMMatrix_HW(list[k], list[k + 1], x, flags);
                if (Q == 1 && req[k]) {
                    inverseMM = false;
                    work = list[k];
                    restore.on = false;  // work belongs to this class
                    return;
                }
                if (Q == 1 && req[k + 1]) {
                    inverseMM = true;
                    work = list[k + 1];
                    restore.on = false;
                    return;
                }
            }
            k += 2;
        } else if (speed == 1) {
            if (k > R) break;
            if (req[k]) {
                BuildFMMMatrix_HW(list[k], list[1], x, 1);
                if (Q == 1) {
                    inverseMM = false;
                    work = list[k];
                    restore.on = false;
                    return;
                }
            }
            k += 1;
        } else {
            k += 1;
        }
    }
}

// ---------------------------------------------------------------- root search

namespace {

// Uniform intervals of the determinant scan of a range.
constexpr int kRootScanIntervals = 240;

struct DetValue {
    int sign = 0;         // 0: W could not be built or is exactly singular
    double log10abs = 0;  // log10 |det W|
    bool ok = false;
};

// The determinants one search from an estimate has sampled: its bracket
// around the estimate and the scan that follows share their samples at
// the same trial values, each kept with the matching position and the
// form of W it was built with.
struct DetMemo {
    struct Sample {
        double x, mmatch;
        bool inverse;
        DetValue d;
    };
    const rFMMEngine* engine = nullptr;
    std::vector<Sample> samples;
};
thread_local DetMemo* detMemo = nullptr;

DetValue DetOfBuilt(rFMMEngine& e, double x);

DetValue DetOf(rFMMEngine& e, double x)
{
    DetMemo* memo = detMemo && detMemo->engine == &e ? detMemo : nullptr;
    if (memo)
        for (const DetMemo::Sample& s : memo->samples)
            if (s.x == x && s.mmatch == e.mmatch && s.inverse == e.inverseMM) return s.d;
    const DetValue d = DetOfBuilt(e, x);
    if (memo && d.ok && zrerr() == 0 && memo->samples.size() < 4096)
        memo->samples.push_back({x, e.mmatch, e.inverseMM, d});
    return d;
}

DetValue DetOfBuilt(rFMMEngine& e, double x)
{
    DetValue d;
    // Between side walls both forms of W give one pole-free determinant
    // (det W2 det YL det YR = (-1)^n det W1), so the direct form is built
    // whichever is in force: it needs no inverses of the admittances, and
    // its value is one factorisation of W away.
    if (e.Periodic()) {
        e.BuildW(x);
    } else {
        Matrix<double> unused;
        e.BuildFMMMatrix_HW(e.work, unused, x, 1);
    }
    if (!e.wReady || zrerr() != 0) return d;
    const int m = e.n;
    // The rows of W read as a column-major matrix are W^T, whose
    // determinant is W's.  A scan factorises W at every sample: the work
    // arrays are kept per thread.
    thread_local std::vector<double> lu;
    thread_local std::vector<int> piv;
    lu.resize(size_t(m) * size_t(m));
    piv.resize(size_t(m));
    for (int i = 1; i <= m; ++i) std::copy(e.work[i] + 1, e.work[i] + 1 + m, lu.begin() + ptrdiff_t(i - 1) * m);
    d.ok = true;
    if (Getrf(m, lu.data(), piv.data()) != 0) {
        d.sign = 0;
        d.log10abs = -1e300;
        return d;
    }
    int sign = 1;
    double lg = 0;
    AddLogDet(lu.data(), m, piv.data(), lg, sign);
    d.sign = sign * e.wDetSign;
    d.log10abs = lg + e.wLogDet;
    return d;
}

}  // namespace

double rFMMEngine::SigmaMin(double x, double* second)
{
    BuildW(x);
    if (!wReady || zrerr() != 0) return -1;
    Vector<double> s;
    if (!SingularValues(work, s)) return -1;
    if (second) *second = n >= 2 ? s[n - 1] : s[n];
    return s[n];
}

bool rFMMEngine::SingularAt(double r, double d)
{
    // At a root the smallest singular value of W vanishes against its
    // value a little away.
    const double sr = SigmaMin(r, nullptr);
    const double sa = SigmaMin(r + d, nullptr), sb = SigmaMin(r - d, nullptr);
    if (sr < 0 || sa < 0 || sb < 0) return false;
    return sr <= 1e-6 * std::max(std::min(sa, sb), 1e-300);
}

bool rFMMEngine::SingularInEitherForm(double r, double d)
{
    // A sign change of the pole-free determinant is a root of the matched
    // fields; where the mode's field vanishes on the matching line both
    // admittances have a pole there and only the other form of W is
    // singular, so both forms are asked.
    const bool form = inverseMM;
    bool ok = SingularAt(r, d);
    if (!ok && zrerr() == 0) {
        inverseMM = !form;
        ok = SingularAt(r, d);
        inverseMM = form;
    }
    return ok;
}

// The point between a and b (det W of opposite signs there) where the sign
// changes, to full precision (a bracket of 4 units of rounding): Brent's
// method on det W scaled to the larger end of the first bracket, which
// keeps the bracket, interpolates where det W is smooth and bisects where
// it is not.  Returns the end of the last bracket with the smaller |det W|.
static double RefineSignChange(rFMMEngine& e, double a, DetValue fa, double b, DetValue fb)
{
    const double ref = std::max(fa.log10abs, fb.log10abs);
    auto value = [ref](const DetValue& d) {
        const double ex = d.log10abs - ref;
        if (d.sign == 0 || ex < -300) return 0.0;
        return d.sign * std::pow(10.0, std::min(ex, 300.0));
    };
    const double eps = std::numeric_limits<double>::epsilon();
    // b: the best end so far, c: the other end of the bracket, a: the
    // previous b.
    double va = value(fa), vb = value(fb);
    if (vb == 0) return b;
    if (va == 0) return a;
    double c = a, vc = va, d = b - a, step = d;
    for (int it = 0; it < 200 && zrerr() == 0; ++it) {
        if ((vb > 0) == (vc > 0)) {
            c = a;
            vc = va;
            d = step = b - a;
        }
        if (std::fabs(vc) < std::fabs(vb)) {
            a = b;
            b = c;
            c = a;
            va = vb;
            vb = vc;
            vc = va;
        }
        const double tol = 2 * eps * std::fabs(b);
        const double half = 0.5 * (c - b);
        if (std::fabs(half) <= tol) break;
        if (std::fabs(step) >= tol && std::fabs(va) > std::fabs(vb)) {
            // Secant (a == c) or inverse quadratic interpolation.
            const double s = vb / va;
            double p, q;
            if (a == c) {
                p = 2 * half * s;
                q = 1 - s;
            } else {
                const double qa = va / vc, r = vb / vc;
                p = s * (2 * half * qa * (qa - r) - (b - a) * (r - 1));
                q = (qa - 1) * (r - 1) * (s - 1);
            }
            if (p > 0)
                q = -q;
            else
                p = -p;
            if (2 * p < std::min(3 * half * q - std::fabs(tol * q), std::fabs(step * q))) {
                step = d;
                d = p / q;
            } else {
                d = half;
                step = d;
            }
        } else {
            d = half;
            step = d;
        }
        a = b;
        va = vb;
        b += std::fabs(d) > tol ? d : (half > 0 ? tol : -tol);
        const DetValue fx = DetOf(e, b);
        if (!fx.ok) return std::fabs(va) <= std::fabs(vc) ? a : c;
        vb = value(fx);
        if (vb == 0) return b;
    }
    return b;
}

namespace {

// The smallest singular value of a double root, relative to the largest, is
// rounding there; a pair of simple roots closer than about 1e-8 of beta^2
// is taken for a double root.
constexpr double kTouchTolerance = 1e-13;

bool SigmaEnds(rFMMEngine& e, double x, double& smin, double& smax)
{
    e.BuildW(x);
    if (!e.wReady || zrerr() != 0) return false;
    Matrix<double> a = e.work, v(e.n, e.n);
    Vector<double> s(e.n);
    MatrixTSVDB(a, s, v);
    if (zrerr() != 0) return false;
    smin = s[e.n];
    smax = s[1];
    return true;
}

}  // namespace

double FMMRefineTouchingRoot(rFMMEngine& e, double x, double& smin, double& smax)
{
    // Near a double root the smallest singular value is a smooth parabola
    // a (x - x0)^2 whose values are rounding within sqrt(eps / a) of x0, so
    // x0 is taken as the vertex of the parabola through three samples: the
    // zero of a central difference, which rounding moves only by
    // eps / (a h), while the cubic term of the expansion moves it by
    // O(h^2).  The spacing shrinks to 2e-7 of x; each spacing is repeated
    // once around the moved centre.
    smin = smax = -1;
    const double scale = std::max(1.0, std::fabs(x));
    for (double rel : {1e-5, 1e-5, 1e-6, 1e-6, 2e-7, 2e-7}) {
        const double h = rel * scale;
        double fm, f0, fp, dummy;
        if (!SigmaEnds(e, x - h, fm, dummy) || !SigmaEnds(e, x, f0, dummy) || !SigmaEnds(e, x + h, fp, dummy)) return x;
        const double curv = fp - 2 * f0 + fm;
        if (!(curv > 0)) break;  // not convex here: no vertex to move to
        double step = -h * (fp - fm) / (2 * curv);
        step = std::max(-2 * h, std::min(2 * h, step));
        x += step;
    }
    if (!SigmaEnds(e, x, smin, smax)) smin = smax = -1;
    return x;
}

template <class F>
void rFMMEngine::ForEachSegmentPole(double hi, double lo, double eps, size_t limit, F f)
{
    const int K = workGuide->nSlices(), M = int(mmatch);
    const double frac = mmatch - M;
    const int cls = ClassIndex();
    size_t given = 0;
    for (int s = 1; s <= K; ++s) {
        const double w = workGuide->slice(s).width.GetValue();
        const double ls[2] = {s == M ? frac * w : w, s == M ? (1 - frac) * w : 0.0};
        for (double l : ls) {
            if (!(l * k0 >= 1e-8)) continue;
            for (const Array2d<Array1d<wgEvswg>>* list : {&teModes, &tmModes})
                for (int j = 1; j <= nmode; ++j) {
                    const double t = (*list)[cls][s][j].bsq.real();
                    // The poles t - (q pi / 2l)^2 above hi - eps are passed
                    // over at once, not one q at a time: in a wide segment
                    // they are more than a loop can count.  From there each
                    // step gives a pole or ends the list, at most limit.
                    const double over = t - (hi - eps);
                    const double first = over > 0 ? std::floor(2 * l / M_PI * std::sqrt(over)) : 0;
                    if (!(first < 1e15)) continue;  // past the doubles' whole numbers: no q to step by
                    for (double q = std::max(first - 1, 0.0) + 1; given < limit; q += 1) {
                        const double kx = q * M_PI / (2 * l);
                        const double x = t - kx * kx;
                        if (x <= lo) break;
                        if (x < hi - eps) {
                            ++given;
                            if (!f(x)) return;
                        }
                    }
                }
        }
    }
}

int rFMMEngine::RootParityBetween(double a, double b)
{
    if (Periodic() || hsymUsed != 0 || vsymUsed != 0 || origsvp.hsymmetry != 0 || origsvp.vsymmetry != 0) return -1;
    const double hi = std::max(a, b), lo = std::min(a, b);
    if (!(hi > lo) || !workGuide) return -1;
    // The determinant changes its sign at a pole of a segment term as at a
    // root: with one between the ends the signs tell nothing.
    bool pole = false;
    ForEachSegmentPole(hi, lo, 0.0, 1, [&](double) {
        pole = true;
        return false;
    });
    if (pole) return -1;
    const DetValue dh = DetOf(*this, hi);
    if (zrerr() != 0 || !dh.ok || dh.sign == 0) return -1;
    const DetValue dl = DetOf(*this, lo);
    if (zrerr() != 0 || !dl.ok || dl.sign == 0) return -1;
    return dh.sign == dl.sign ? 0 : 1;
}

void rFMMEngine::ScanRoots(double hi, double lo, int maxRoots, Array1d<double>& roots, Array1d<int>* multiplicity)
{
    std::vector<double> xs;
    const int N0 = kRootScanIntervals;
    const double h = (hi - lo) / N0;
    for (int i = 0; i <= N0; ++i) xs.push_back(hi - i * h);
    ScanRootsOn(std::move(xs), hi, lo, maxRoots, roots, multiplicity);
}

void rFMMEngine::ScanRootsOn(std::vector<double> xs, double hi, double lo, int maxRoots, Array1d<double>& roots,
                             Array1d<int>* multiplicity)
{
    roots.alloc(1, 0);
    if (multiplicity) multiplicity->alloc(1, 0);
    UpdateEngine();
    if (zrerr() != 0) return;
    struct Scanning {
        bool& flag;
        explicit Scanning(bool& f) : flag(f) { flag = true; }
        ~Scanning() { flag = false; }
    } scan(scanning);
    std::vector<double> found, doubles;
    // The tolerance of the singularity checks: a hundredth of the uniform
    // scan's spacing over this range.
    const double h = (hi - lo) / kRootScanIntervals;
    auto singularAt = [&](double r) { return SingularAt(r, 0.01 * h); };
    auto accept = [&](double r) {
        if (SingularInEitherForm(r, 0.01 * h)) found.push_back(r);
    };
    // The sample points: a uniform grid, and both sides of every value of
    // beta^2 at which a segment term of the build passes a pole (the lateral
    // phase of a slice mode over a segment at a multiple of pi/2), so that
    // no interval between samples holds one of these poles and a root.
    // The first sample fixes the matching position the break points below
    // depend on; the walk takes its value.
    const DetValue atHi = DetOf(*this, hi);
    if (zrerr() != 0) return;
    const int K = workGuide->nSlices(), cls = ClassIndex();
    const double eps = std::max(1e-13 * std::fabs(hi), 1e-10 * (hi - lo));
    const size_t kMaxBreaks = 20000;
    ForEachSegmentPole(hi, lo, eps, kMaxBreaks / 2, [&](double x) {
        xs.push_back(x + eps);
        xs.push_back(x - eps);
        return true;
    });
    if (Periodic()) {
        // Between periodic walls a slab mode with no lateral wave number is
        // a mode of a laterally uniform stretch; W only touches zero there
        // (from one side), so no sign change shows it: each such value is
        // asked directly, just on its propagating side.
        for (int s = 1; s <= K && found.size() < kMaxBreaks; ++s)
            for (const Array2d<Array1d<wgEvswg>>* list : {&teModes, &tmModes})
                for (int j = 1; j <= nmode; ++j) {
                    const double t = (*list)[cls][s][j].bsq.real();
                    const double r = t - 1e-13 * std::max(1.0, std::fabs(t));
                    if (r < hi && r > lo && singularAt(r)) found.push_back(r);
                    if (zrerr() != 0) return;
                }
    }
    std::sort(xs.begin(), xs.end(), [](double p, double q) { return p > q; });
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    const int N = int(xs.size()) - 1;
    // Samples are taken as the walk down reaches them, so that a search for
    // the few highest modes stops early.
    std::vector<DetValue> ds(xs.size());
    std::vector<char> have(xs.size(), 0);
    if (!xs.empty() && xs[0] == hi) {
        ds[0] = atHi;
        have[0] = 1;
    }
    auto sample = [&](int i) -> const DetValue& {
        if (!have[size_t(i)]) {
            ds[size_t(i)] = DetOf(*this, xs[size_t(i)]);
            have[size_t(i)] = 1;
        }
        return ds[size_t(i)];
    };
    for (int i = 0; i < N && zrerr() == 0; ++i) {
        // Enough roots above the walk: the rest lie below them.  (Roots
        // asked for directly, between periodic walls, may lie further down.)
        if (maxRoots > 0 &&
            std::count_if(found.begin(), found.end(), [&](double r) { return r >= xs[size_t(i)]; }) >= maxRoots)
            break;
        const DetValue da = sample(i), db = sample(i + 1);
        if (zrerr() != 0) break;
        const double a = xs[size_t(i)], b = xs[size_t(i) + 1];
        if (!da.ok || !db.ok) continue;
        if (da.sign == 0) {
            accept(a);
            continue;
        }
        if (da.sign != db.sign && db.sign != 0) {
            const double r = RefineSignChange(*this, a, da, b, db);
            accept(r);
            continue;
        }
        // The same sign at both ends: two roots close together show as a
        // dip of |det W| at the middle sample of three.
        if (i + 2 <= N) {
            const DetValue dc = sample(i + 2);
            if (dc.ok && db.log10abs < da.log10abs && db.log10abs < dc.log10abs && db.sign == da.sign &&
                dc.sign == da.sign) {
                // Golden section on log|det| over [x(i+2), x(i)].
                double l = xs[size_t(i) + 2], r = a;
                const double g = 0.3819660112501051;
                double x1 = l + g * (r - l), x2 = r - g * (r - l);
                DetValue f1 = DetOf(*this, x1), f2 = DetOf(*this, x2);
                for (int it = 0; it < 40 && zrerr() == 0; ++it) {
                    if (f1.sign != da.sign || f2.sign != da.sign) break;
                    if (f1.log10abs < f2.log10abs) {
                        r = x2;
                        x2 = x1;
                        f2 = f1;
                        x1 = l + g * (r - l);
                        f1 = DetOf(*this, x1);
                    } else {
                        l = x1;
                        x1 = x2;
                        f1 = f2;
                        x2 = r - g * (r - l);
                        f2 = DetOf(*this, x2);
                    }
                }
                const bool flip1 = f1.ok && f1.sign != da.sign, flip2 = f2.ok && f2.sign != da.sign;
                // Between periodic walls a laterally degenerate pair (the
                // standing waves cos and sin of one lateral order) is a
                // double root: W only touches singular there, and a sign
                // flip at its bottom is rounding.  It is placed where the
                // smooth smallest singular value has its minimum.
                bool touch = false;
                if (Periodic() && zrerr() == 0) {
                    const double start = flip1 ? x1 : flip2 ? x2 : 0.5 * (l + r);
                    double smin = -1, smax = -1;
                    const double xv = FMMRefineTouchingRoot(*this, start, smin, smax);
                    if (zrerr() != 0) break;
                    if (smin >= 0 && smin <= kTouchTolerance * smax && xv <= xs[size_t(i)] && xv >= xs[size_t(i) + 2]) {
                        found.push_back(xv);
                        doubles.push_back(xv);
                        touch = true;
                        ++i;
                    }
                }
                if (!touch && (flip1 || flip2)) {
                    const double xm = flip1 ? x1 : x2;
                    const DetValue fm = flip1 ? f1 : f2;
                    const double top = xs[size_t(i)], bottom = xs[size_t(i) + 2];
                    if (fm.sign == 0) {
                        accept(xm);
                    } else {
                        accept(RefineSignChange(*this, top, da, xm, fm));
                        accept(RefineSignChange(*this, xm, fm, bottom, dc));
                    }
                    ++i;  // the next interval was searched with this one
                }
            }
        }
    }
    std::sort(found.begin(), found.end(), [](double p, double q) { return p > q; });
    // Two refinements of one double root from different starts agree to
    // about 1e-10 of beta^2, not to the last bit.
    auto isDouble = [&](double r) {
        for (double d : doubles)
            if (std::fabs(d - r) <= 1e-11 * std::fabs(r)) return true;
        return false;
    };
    std::vector<double> uniq;
    std::vector<int> mult;
    for (double r : found) {
        if (uniq.empty() || std::fabs(uniq.back() - r) > 1e-11 * std::fabs(r)) {
            uniq.push_back(r);
            mult.push_back(1);
        }
        if (isDouble(r)) mult.back() = 2;
    }
    if (maxRoots > 0 && int(uniq.size()) > maxRoots) {
        uniq.resize(size_t(maxRoots));
        mult.resize(size_t(maxRoots));
    }
    roots.alloc(1, int(uniq.size()));
    if (multiplicity) multiplicity->alloc(1, int(uniq.size()));
    for (size_t k = 0; k < uniq.size(); ++k) {
        roots[int(k) + 1] = uniq[k];
        if (multiplicity) (*multiplicity)[int(k) + 1] = mult[k];
    }
}

bool rFMMEngine::MakeMode(double beta2, wgEval& out, int only, double* relSigma)
{
    // The null vector comes from the form of W that is singular at the
    // root: the one in force, or the other one where the mode's field
    // vanishes on the matching line.  The mode records the form it used.
    const bool form = inverseMM;
    double best = -1;
    bool bestForm = form;
    Vector<double> bestVec;
    for (int k = 0; k < (only ? 1 : 2); ++k) {
        inverseMM = only ? only == 2 : k == 0 ? form : !form;
        BuildW(beta2);
        if (!wReady || zrerr() != 0) {
            inverseMM = form;
            return false;
        }
        Matrix<double> a = work, v(n, n);
        Vector<double> s(n);
        MatrixTSVDB(a, s, v);
        if (zrerr() != 0) {
            inverseMM = form;
            return false;
        }
        const double rel = s[n] / std::max(s[1], 1e-300);
        if (best < 0 || rel < best) {
            best = rel;
            bestForm = inverseMM;
            bestVec.alloc(n);
            for (int i = 1; i <= n; ++i) bestVec[i] = v[i][n];
        }
        if (rel < 1e-8) break;
    }
    inverseMM = form;
    if (relSigma) *relSigma = best;
    if (only && !(best < 1e-8)) return false;
    evec = bestVec;
    evecValid = true;
    out = wgEval(true);
    wgSolverParms p;
    GetCalcParms(p);
    if (zrerr() != 0) return false;
    wgStampFromEngineGuide(out, *this);
    out.SetRawEval(beta2, p);
    inverseMM = bestForm;
    StoreInEval(out);
    inverseMM = form;
    return true;
}

namespace {

// The per-mode sink of a scan handed to the generic scan, with the count of
// modes the caller asked for: the engine's scans stop after maxnmodes.
struct CountedSink {
    wgModeSink inner = nullptr;
    wgBasisSetContext* ctx = nullptr;
    int left = 0;  // <= 0 after the start: no limit
    bool limited = false;
};
thread_local CountedSink* countedSink = nullptr;

bool ForwardCounted(const wgEval& m, int flag, wgBasisSetContext*)
{
    CountedSink& c = *countedSink;
    const bool go = c.inner ? c.inner(m, flag, c.ctx) : true;
    if (c.limited && --c.left <= 0) return false;
    return go;
}

// Guided modes lie above the smallest permittivity of the guide: k0^2 times
// it, the square of beta below which a scan with no lower limit stops (0
// where the guide has no positive permittivity).
double GuidedFloorBeta2(RWGuide& guide, double k0)
{
    double emin = 1e300;
    for (int s = 1; s <= guide.nSlices(); ++s) {
        wgSlabWG slab;
        guide.GetSliceSlab(s, slab);
        for (int l = 1; l <= slab.nLayers(); ++l) emin = std::min(emin, slab.layer(l).eps.xx.real());
    }
    return emin > 0 && emin < 1e300 ? k0 * k0 * emin : 0;
}

}  // namespace

void rFMMEngine::FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode, wgBasisSetContext* ctx)
{
    UpdateEngine();
    if (zrerr() != 0) return;
    double upper = 1e50, lower = -1e50;
    zp.GetEvRange(upper, lower);
    // An unset lower limit stops the scan at the guided modes' floor.
    const double floor = GuidedFloorBeta2(*workGuide, k0);
    // A mode list's search counts the modes its window accepts and stops
    // the search itself: counted here as well, every mode the window turns
    // away (the other polarisation, an imprecise one) would end the search
    // short of the modes asked for.  Only a search for no mode list is bounded
    // by the count here.
    const int maxN = ctx && ctx->list ? 0 : zp.maxnmodes.GetValue();

    if (!Periodic()) {
        // Closed and open side walls: the mode-list scan of the real engines,
        // with this engine's estimates and searches for the modes a scan for
        // sign changes can miss (close pairs, modes between two of a step).
        static std::once_flag checks;
        std::call_once(checks, wgRegisterFMMScanChecks);
        wgZidodParms bounded(zp);
        if (wgIsNoLowerBound(lower)) {
            if (!(upper > wgEvalFromBeta2(floor, origsvp.lambda.GetValue()))) return;
            bounded.SetEvRange(upper, wgEvalFromBeta2(floor, origsvp.lambda.GetValue()));
        }
        CountedSink c;
        c.inner = perMode;
        c.ctx = ctx;
        c.left = maxN;
        c.limited = maxN > 0;
        CountedSink* outer = countedSink;
        countedSink = &c;
        wgZidodScanReal(*this, bounded, progress, ForwardCounted, ctx);
        countedSink = outer;
        return;
    }

    // Periodic side walls: every lateral order but the uniform one is a
    // degenerate pair, a double root of W, which a scan for sign changes
    // cannot see; the root scan of this engine finds those too and tells
    // them apart.
    double hi = betaSqMax, lo = wgIsNoLowerBound(lower) ? floor : Beta2FromEval(lower);
    if (!wgIsNoUpperBound(upper)) hi = std::min(hi, Beta2FromEval(upper));
    if (!(hi > lo)) return;
    Array1d<double> roots;
    Array1d<int> mult;
    ScanRoots(hi, lo, maxN, roots, &mult);
    int handed = 0;
    for (int i = 1; i <= roots.get_dim() && zrerr() == 0; ++i) {
        // A pair: the standing wave of each form of W is one member (the
        // even one with its field on the reference plane, the odd one with
        // its derivative there); the form is part of the mode's identity.
        const int members = mult[i] == 2 ? 2 : 1;
        for (int k = 1; k <= members; ++k) {
            if (maxN > 0 && handed >= maxN) return;
            wgEval mode;
            if (members == 2) {
                if (!MakeMode(roots[i], mode, k)) {
                    if (zrerr() != 0) return;
                    continue;
                }
                Array1d<int32_t> a(1, 23);
                for (int q = 1; q <= 22; ++q) a[q] = mode.engineIntsA[q];
                a[23] = k;
                mode.engineIntsA = a;
            } else if (!MakeMode(roots[i], mode)) {
                return;
            }
            ++handed;
            // The notice follows the delivery, so that a listener refreshing
            // its view of the list already sees the mode it is told about.
            const bool more = !perMode || perMode(mode, 0, ctx);
            if (progress) {
                ZidodProgress pr;
                pr.phase = 2;
                progress(pr);
            }
            if (!more) return;
        }
    }
}

namespace {

// Samples of the determinant inside each gap between neighbouring roots
// of a started search: all of one sign, the opposite of the gap above.
constexpr int kGapSamples = 3;
// Samples between the lowest root and the floor of a list that is not
// full: a mode that rises above the floor shows there.
constexpr int kFloorSamples = 8;

}  // namespace

bool rFMMEngine::FindModesNear(const std::vector<double>& predicted, const wgZidodParms& zp, wgModeSink perMode,
                               wgBasisSetContext* ctx)
{
    if (zrerr() != 0 || predicted.empty()) return false;
    // Whatever goes wrong below only means the full scan runs instead; a
    // kill or a fault of the code stays.
    auto giveUp = [] {
        const int code = zrerr();
        if (code != 0 && code != ZRERR_CANCEL && code != ZRERR_CODE) zrerr().reset();
        return false;
    };
    UpdateEngine();
    if (zrerr() != 0) return giveUp();
    // The scan goes class by class with symmetry planes and finds double
    // roots between periodic walls: a sign count cannot stand for those.
    if (Periodic() || origsvp.hsymmetry != 0 || origsvp.vsymmetry != 0) return false;

    // The range of FindModes and of its scan.
    const double lambda = origsvp.lambda.GetValue();
    double upper = 1e50, lower = -1e50;
    zp.GetEvRange(upper, lower);
    if (wgIsNoLowerBound(lower)) lower = wgEvalFromBeta2(GuidedFloorBeta2(*workGuide, k0), lambda);
    double top = wgEvalFromBeta2(betaSqMax, lambda);
    top += (origsvp.solvid & 0x387) == 4 ? -1e-9 : 1e-6;
    upper = std::min(upper, top);
    if (!(upper > lower)) return false;
    const double hi = Beta2FromEval(upper), lo = Beta2FromEval(lower);
    if (!(hi > lo)) return false;
    const int maxN = zp.maxnmodes.GetValue();
    const double scale = std::max(1.0, std::fabs(hi));

    struct Scanning {
        bool& flag;
        explicit Scanning(bool& f) : flag(f) { flag = true; }
        ~Scanning() { flag = false; }
    } scan(scanning);
    BuildW(hi);  // fixes the matching position, as the scan's first build does
    if (zrerr() != 0) return giveUp();

    // Each prediction's root: a bracket around it that grows until the
    // determinant changes sign across it, no wider than half the way to the
    // neighbouring predictions, then refined to full precision.  A
    // prediction that finds none there (a mode that moved further than
    // that, as near a close pair) is left to a determinant scan of the
    // stretch between the roots found around it.
    std::vector<double> starts(predicted);
    std::sort(starts.begin(), starts.end(), [](double p, double q) { return p > q; });
    std::vector<double> roots;
    std::vector<char> lost(starts.size(), 0);
    for (size_t k = 0; k < starts.size(); ++k) {
        const double x0 = starts[k];
        double room = std::min(hi - x0, x0 - lo);
        if (k > 0) room = std::min(room, starts[k - 1] - x0);
        if (k + 1 < starts.size()) room = std::min(room, x0 - starts[k + 1]);
        const double window = 0.45 * room;
        if (!(window > 0)) {
            // A prediction outside the range: its mode has left it (a
            // mode cut off), which the count below confirms.
            if (x0 <= lo) continue;
            return false;
        }
        bool have = false;
        // Tenfold steps from a ten-thousandth of the window to the window.
        for (double f = 1e-4; f <= 1 + 1e-9; f *= 10) {
            const double half = std::max(1e-13 * scale, f * window);
            const double a = x0 + half, b = x0 - half;
            const DetValue da = DetOf(*this, a), db = DetOf(*this, b);
            if (zrerr() != 0 || !da.ok || !db.ok || da.sign == 0 || db.sign == 0) return giveUp();
            if (da.sign == db.sign) continue;
            roots.push_back(RefineSignChange(*this, a, da, b, db));
            if (zrerr() != 0) return giveUp();
            have = true;
            break;
        }
        if (!have) lost[k] = 1;
    }
    std::sort(roots.begin(), roots.end(), [](double p, double q) { return p > q; });
    for (size_t k = 0; k < starts.size(); ++k) {
        if (!lost[k]) continue;
        // The stretch between the nearest roots above and below, those
        // roots left out; lost predictions in one stretch share its scan.
        double above = hi, below = lo;
        for (double r : roots) {
            if (r > starts[k]) above = std::min(above, r);
            if (r < starts[k]) below = std::max(below, r);
        }
        const double margin = 1e-9 * scale;
        for (size_t q = k; q < starts.size() && starts[q] > below; ++q) lost[q] = 0;
        if (!(above - margin > below + margin)) return false;
        Array1d<double> more;
        ScanRoots(above - margin, below + margin, 0, more);
        scanning = true;  // the scan's own guard has ended
        if (zrerr() != 0) return giveUp();
        for (int i = 1; i <= more.get_dim(); ++i) roots.push_back(more[i]);
        std::sort(roots.begin(), roots.end(), [](double p, double q) { return p > q; });
    }
    for (size_t k = 1; k < roots.size(); ++k)
        if (!(roots[k - 1] - roots[k] > 1e-10 * scale)) return false;  // two predictions, one root
    if (roots.empty()) return false;
    // Neighbours that held maxN modes held only the highest: so must this
    // list, and nothing below its last mode is asked about.
    const bool full = maxN > 0 && int(starts.size()) >= maxN;
    if (full) {
        if (int(roots.size()) < maxN) return false;
        roots.resize(size_t(maxN));
    } else if (maxN > 0 && int(roots.size()) > maxN) {
        return false;
    }

    // The count: one sign change of det W between the top of the range and
    // each root, none inside the gaps, none below the last root down to the
    // floor unless the list is full.
    int expected = 0;
    auto sampleIs = [&](double x) {
        const DetValue d = DetOf(*this, x);
        if (zrerr() != 0 || !d.ok || d.sign == 0) return false;
        if (expected == 0) expected = d.sign;
        return d.sign == expected;
    };
    auto gap = [&](double from, double to, int samples) {
        for (int j = 1; j <= samples; ++j)
            if (!sampleIs(from + (to - from) * double(j) / double(samples + 1))) return false;
        return true;
    };
    if (!sampleIs(hi) || !gap(hi, roots[0], kGapSamples)) return giveUp();
    for (size_t k = 1; k < roots.size(); ++k) {
        expected = -expected;
        if (!gap(roots[k - 1], roots[k], kGapSamples)) return giveUp();
    }
    if (!full) {
        expected = -expected;
        if (!gap(roots.back(), lo, kFloorSamples) || !sampleIs(lo)) return giveUp();
    }

    // The modes, each from the form of W more singular at its root (the
    // other one's null vector is poorly fixed where the mode's field or
    // current vanishes on the matching line), and confirmed singular there.
    std::vector<wgEval> modes(roots.size());
    for (size_t k = 0; k < roots.size(); ++k) {
        double rel[2] = {1, 1};
        wgEval other;
        const bool direct = MakeMode(roots[k], modes[k], 1, &rel[0]);
        if (zrerr() != 0) return giveUp();
        const bool inverse = MakeMode(roots[k], other, 2, &rel[1]);
        if (zrerr() != 0) return giveUp();
        if (inverse && (!direct || rel[1] < rel[0])) modes[k] = other;
        if (!direct && !inverse) return giveUp();
    }
    CountedSink c;
    c.inner = perMode;
    c.ctx = ctx;
    c.left = maxN;
    c.limited = maxN > 0;
    CountedSink* outer = countedSink;
    countedSink = &c;
    for (wgEval& m : modes) {
        m.profile.engine = this;
        CheckEval(m);
        if (zrerr() != 0 || !ForwardCounted(m, 0, ctx)) break;
    }
    countedSink = outer;
    return true;
}

int rFMMEngine::AreEqual(const wgEval& a, const wgEval& b)
{
    const int undecided = FMMEngineT::AreEqual(a, b);
    if (zrerr() != 0 || Periodic()) return undecided;
    const double x = 0.5 * (a.rawReal() + b.rawReal());
    if (std::fabs(a.rawReal() - b.rawReal()) > 1e-9 * std::max(1.0, std::fabs(x))) return undecided;
    struct Keep {
        rFMMEngine& e;
        double mm;
        bool inv;
        ~Keep()
        {
            e.mmatch = mm;
            e.inverseMM = inv;
        }
    } keep{*this, mmatch, inverseMM};
    int single = 0;
    for (int form = 0; form < 2; ++form) {
        inverseMM = form == 1;
        // A form that cannot be built at x (an admittance singular there)
        // says nothing; the question must not leave an error behind.
        auto unbuilt = [&]() {
            if (int(zrerr()) != ZRERR_CANCEL) zrerr().reset();
            return undecided;
        };
        BuildW(x);
        if (!wReady || zrerr() != 0) return unbuilt();
        Vector<double> s;
        SingularValues(work, s);
        // Null against the middle singular value: where the mode's field
        // (or current) vanishes on the matching line this form has a pole
        // at x, whose one huge singular value must not make others look
        // small.
        const double mid = s[(n + 1) / 2];
        if (zrerr() != 0 || !(mid > 0)) return unbuilt();
        int nullity = 0;
        for (int i = 1; i <= n; ++i) nullity += s[i] <= 1e-7 * mid;
        if (nullity > 1) return undecided;
        single += nullity;
    }
    return single > 0 ? 1 : undecided;
}

bool rFMMEngine::RootAtStart(double x0, double window, double& root, double first)
{
    // The determinant is pole-free: a sign change across a bracket around
    // the start is a root inside it.  A refined root brackets one within a
    // few units of rounding; a start predicted by a continuation lies a
    // little way off its root, so the bracket grows tenfold up to the first
    // window of the full scan before that scan is left to find it.  A root
    // found in a bracket lies nearer the start than any outside it and
    // within ten times the distance of any inside; an even number inside
    // shows no change and the bracket grows on.
    struct Scanning {
        bool& flag;
        explicit Scanning(bool& f) : flag(f) { flag = true; }
        ~Scanning() { flag = false; }
    } scan(scanning);
    const double scale = std::max(1.0, std::fabs(x0));
    for (double half = first > 0 ? first : 1e-13 * scale; half <= window * (1 + 1e-9); half *= 10) {
        const double a = x0 + half, b = x0 - half;
        const DetValue da = DetOf(*this, a);
        if (zrerr() != 0 || !da.ok) return false;
        const DetValue db = DetOf(*this, b);
        if (zrerr() != 0 || !db.ok) return false;
        double r;
        if (da.sign == 0)
            r = a;
        else if (db.sign == 0)
            r = b;
        else if (da.sign != db.sign)
            r = RefineSignChange(*this, a, da, b, db);
        else
            continue;
        if (zrerr() != 0 || !SingularInEitherForm(r, 0.01 * (2 * window) / kRootScanIntervals)) return false;
        root = r;
        return true;
    }
    return false;
}

wgEval rFMMEngine::FindRoot(const wgEval& start, int, int)
{
    UpdateEngine();
    if (zrerr() != 0) return wgEval(true);
    const double x0 = start.rawReal();
    double best = 0;
    const double w0 = 1e-4 * std::max(1.0, std::fabs(x0));
    bool have = RootAtStart(x0, w0, best);
    if (zrerr() != 0) return wgEval(true);
    for (double w = w0; w < 0.2 * std::max(1.0, std::fabs(x0)) && !have; w *= 10) {
        Array1d<double> roots;
        ScanRoots(x0 + w, x0 - w, 0, roots);
        if (zrerr() != 0) return wgEval(true);
        for (int i = 1; i <= roots.get_dim(); ++i)
            if (!have || std::fabs(roots[i] - x0) < std::fabs(best - x0)) {
                best = roots[i];
                have = true;
            }
    }
    wgEval mode(true);
    if (!have || !MakeMode(best, mode)) return wgEval(true);
    return mode;
}

int rFMMEngine::RootFromEstimate(double x0, const std::vector<double>& known, wgEval& mode, double& knownRoot)
{
    UpdateEngine();
    if (zrerr() != 0) return kFromEstimateNone;
    const double scale = std::max(1.0, std::fabs(x0));
    const double w0 = 1e-4 * scale;
    // The bracket and the scan below share their samples.
    DetMemo memo;
    memo.engine = this;
    struct Sharing {
        DetMemo* outer;
        explicit Sharing(DetMemo& m) : outer(detMemo) { detMemo = &m; }
        ~Sharing() { detMemo = outer; }
    } sharing(memo);
    // An effective-index estimate lies well off its root (by 1e-3 of beta^2
    // and more): its one bracket is the first window, whose ends are the
    // scan's samples nearest the estimate (brackets growing from less would
    // only repeat what the scan's intervals at the estimate ask).  Roots
    // closer to the estimate than that are one degenerate root to the
    // search; the bracket's root is refined to full precision all the same.
    double r = 0;
    const bool atStart = RootAtStart(x0, w0, r, w0);
    if (zrerr() != 0) return kFromEstimateNone;
    if (atStart) return MakeMode(r, mode) ? kFromEstimateNew : kFromEstimateNone;
    // FindRoot's widest window, cut at the nearest known roots on either
    // side (less a margin that keeps their sign changes out).
    const double reach = 0.1 * scale, margin = 1e-9 * scale;
    double above = x0 + reach, below = x0 - reach;
    double nearest = 0;
    bool haveNearest = false;
    for (double k : known) {
        if (k > x0 && k - margin < above) above = k - margin;
        if (k < x0 && k + margin > below) below = k + margin;
        if (std::fabs(k - x0) <= reach && (!haveNearest || std::fabs(k - x0) < std::fabs(nearest - x0))) {
            nearest = k;
            haveNearest = true;
        }
    }
    // FindRoot gives the root nearest the estimate: a root further from it
    // than the nearest known one, on either side, is never that root, so
    // the far side is cut at the same distance.
    if (haveNearest) {
        const double d = std::fabs(nearest - x0);
        above = std::min(above, x0 + d - margin);
        below = std::max(below, x0 - d + margin);
    }
    if (!(above > below)) return kFromEstimateNone;
    // Samples at distances from x0 growing fourfold from FindRoot's first
    // window: the spacing follows the distance, as the widening windows'
    // did.  A lone root between two samples changes the sign of the
    // pole-free determinant however far apart they lie; the spacing only
    // decides how close two unknown roots may lie and still show, as a dip
    // of |det W| at a sample between them.  The estimate lies inside the
    // span the scan has tracked (its step's), and such pairs there are what
    // the scan's own tracking and the degenerate-mode check look for: the
    // samples only need to be fine near the estimate.  (Distances growing
    // by a quarter sampled the span to a known root three times over;
    // doubling distances still spent a third of the wire's builds on it.)
    std::vector<double> xs = {above, below};
    for (double d = w0; d < reach; d *= 4.0) {
        if (x0 + d < above) xs.push_back(x0 + d);
        if (x0 - d > below) xs.push_back(x0 - d);
    }
    if (x0 < above && x0 > below) xs.push_back(x0);
    std::sort(xs.begin(), xs.end(), [](double p, double q) { return p > q; });
    Array1d<double> roots;
    ScanRootsOn(std::move(xs), above, below, 0, roots, nullptr);
    if (zrerr() != 0) return kFromEstimateNone;
    bool have = false;
    double best = 0;
    for (int i = 1; i <= roots.get_dim(); ++i)
        if (!have || std::fabs(roots[i] - x0) < std::fabs(best - x0)) {
            best = roots[i];
            have = true;
        }
    if (have) return MakeMode(best, mode) ? kFromEstimateNew : kFromEstimateNone;
    if (!haveNearest) return kFromEstimateNone;
    knownRoot = nearest;
    return kFromEstimateKnown;
}

template class FMMEngineT<double, wgRCalcEngine>;
template class FMMEngineT<cx, wgCCalcEngine>;
