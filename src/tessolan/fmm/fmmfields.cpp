// The field of a found mode: the amplitudes of the slice modes at every
// slice edge (the long vector), carried out from the matching line through
// the edge admittances of the W build, and the six field components along a
// vertical line from those amplitudes and the slice modes' vertical
// profiles.
//
// Amplitude convention (that of the W build): in slice s the lateral
// function phi_j(x) of slice mode j obeys phi'' = -(t_j - beta^2) phi, the
// vector entry is V_j = phi_j t_j / k0^2 and the "current" is phi_j'.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tessolan/fmm/fmmengine.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrmatroutines.h"

namespace {

constexpr double kZ0 = 376.7303134629946;

// x := A^-1 b; false (error set) when A is singular.
bool Solve(Matrix<double> A, const Vector<double>& b, Vector<double>& x)
{
    const int m = A.get_rows();
    Array1d<int> indx(1, m);
    double parity = 1;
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
void MulAt(const Matrix<double>& M, bool trans, const double* v, double* y, int n)
{
    for (int i = 1; i <= n; ++i) {
        double s = 0;
        if (trans)
            for (int j = 1; j <= n; ++j) s += M[j][i] * v[j - 1];
        else {
            const double* r = M[i];
            for (int j = 1; j <= n; ++j) s += r[j] * v[j - 1];
        }
        y[i - 1] = s;
    }
}

// Per-line state: the slice modes of the slice last evaluated, sampled at
// the line's points, and that slice's edge amplitudes.
class FMMLineSpace : public wgFieldLineWS {
public:
    int nseg = -1, slice = 0;
    std::vector<double> psi[4];  // TE psi, TE psi', TM psi, TM psi' : [mode-1][sample]
    std::vector<double> exx, eyy;
    std::vector<double> left, right;  // edge amplitudes, m entries each
};

}  // namespace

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

void rFMMEngine::Interface(const double* in, double* out, int iface) const
{
    const int cls = ClassIndex(), nm = nmode;
    if (VectorialBlocks() == 2) {
        MulAt(ovTETE[cls][iface], false, in, out, nm);
        MulAt(ovTMTM1[cls][iface], false, in + nm, out + nm, nm);
    } else {
        MulAt(SingleTE() ? ovTETE[cls][iface] : ovTMTM1[cls][iface], false, in, out, nm);
    }
}

bool rFMMEngine::EdgeTerms(int s, double a, double b, double x, std::vector<double>& cL, std::vector<double>& dL,
                           std::vector<double>& cR, std::vector<double>& dR)
{
    const int m = n;
    cL.assign(size_t(m), 0);
    dL.assign(size_t(m), 0);
    cR.assign(size_t(m), 0);
    dR.assign(size_t(m), 0);
    if (VectorialBlocks() == 2)
        return SegmentTerms(cL.data(), dL.data(), cR.data(), dR.data(), s, a, b, x, 1, 1, nmode) &&
               SegmentTerms(cL.data() + nmode, dL.data() + nmode, cR.data() + nmode, dR.data() + nmode, s, a, b, x, 2,
                            1, nmode);
    return SegmentTerms(cL.data(), dL.data(), cR.data(), dR.data(), s, a, b, x, 8 | (SingleTE() ? 1 : 2), 1, nmode);
}

bool rFMMEngine::VPropagate(const Vector<double>& in, Vector<double>& out, int direction, int s, double c, double x)
{
    const int m = n, nm = nmode;
    std::vector<double> cL, dL, cR, dR;
    out.alloc(m);
    if (direction == 4) {
        // From position c of slice s (or the left edge of slice s+1 when c is
        // 1) to the left edge of slice s.
        Vector<double> v(m);
        if (c == 1.0)
            Interface(&in[1], &v[1], s);
        else
            v = in;
        if (!EdgeTerms(s, 0.0, c, x, cL, dL, cR, dR)) {
            out = v;
            return true;
        }
        Matrix<double> A = propMats[s];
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
    const Matrix<double>& Y = propMats[s + 1];
    if (!EdgeTerms(s, c, 1.0, x, cL, dL, cR, dR)) {
        // No segment left: V(s) = T V(s+1).
        Matrix<double> T(m, m);
        if (VectorialBlocks() == 2) {
            const Matrix<double>& A = ovTETE[cls][s];
            const Matrix<double>& B = ovTMTM1[cls][s];
            for (int i = 1; i <= nm; ++i)
                for (int j = 1; j <= nm; ++j) {
                    T[i][j] = A[i][j];
                    T[nm + i][nm + j] = B[i][j];
                }
        } else {
            T = SingleTE() ? ovTETE[cls][s] : ovTMTM1[cls][s];
        }
        return Solve(T, in, out);
    }
    Matrix<double> Q(m, m);
    if (VectorialBlocks() == 2) {
        const Matrix<double>& A = ovTETE[cls][s];
        const Matrix<double>& B = ovTMTM1[cls][s];
        const Matrix<double>& B2 = ovTMTM2[cls][s];
        const Matrix<double>& C = ovTETM[cls][s];
        const Matrix<double>& D = ovTMTE[cls][s];
        for (int i = 1; i <= nm; ++i)
            for (int j = 1; j <= nm; ++j) {
                double q11 = dR[size_t(i - 1)] * A[i][j], q12 = x * C[i][j], q21 = -D[i][j],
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
        const Matrix<double>& S = te ? ovTETE[cls][s] : ovTMTM1[cls][s];
        const Matrix<double>& O = te ? ovTETE[cls][s] : ovTMTM2[cls][s];
        for (int i = 1; i <= nm; ++i)
            for (int j = 1; j <= nm; ++j) {
                double q = dR[size_t(i - 1)] * S[i][j];
                for (int k = 1; k <= nm; ++k) q -= (te ? O[i][k] : O[k][i]) * Y[k][j];
                Q[i][j] = q;
            }
    }
    Vector<double> v(m);
    for (int i = 1; i <= m; ++i) v[i] = cR[size_t(i - 1)] * in[i];
    return Solve(Q, v, out);
}

namespace {
// Which families a wall holds at zero: (TE value free, TM value free).
void WallPairs(int type, bool& teFree, bool& tmFree)
{
    const bool mag = type == WGBC_MAGWALL;
    teFree = !mag;
    tmFree = mag;
}
}  // namespace

void rFMMEngine::BuildLongEV()
{
    if (zrerr() != 0) return;
    if (longEvecValid) return;
    if (lhsBC && lhsBC->type.GetValue() == WGBC_PERIODIC) {
        zrerr().set("periodic FMM mode vectors not available in this build\n");
        return;
    }
    if (!evecValid) {
        CodeError("BuildLongEV_HW", "fmmcecomm", 803);
        return;
    }
    const Vector<double> u = evec;
    const double x = startMode.rawReal();
    // The vector belongs to the matching position and form it was found
    // with: use the mode's own, and give the engine's back afterwards.
    struct Keep {
        rFMMEngine* e;
        double mm;
        bool inv;
        ~Keep()
        {
            e->mmatch = mm;
            e->inverseMM = inv;
            e->propMats.alloc(1, 0);
        }
    } keep{this, mmatch, inverseMM};
    const Array1d<int32_t>& ib = startMode.engineIntsB;
    if (ib.get_dim() >= 4 && ib.get_lbd() == 1) {
        double mm;
        std::memcpy(&mm, &ib[3], sizeof mm);
        mmatch = mm;
        inverseMM = ib[2] == 2;
    }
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
    Vector<double> e0(m);
    if (inverseMM) {
        for (int i = 1; i <= m; ++i) {
            double s = 0;
            for (int j = 1; j <= m; ++j) s += invRight[i][j] * u[j];
            e0[i] = s;
        }
    } else {
        e0 = u;
    }
    longEvec.alloc((K + 1) * m);
    auto put = [&](int block, const Vector<double>& v) {
        for (int i = 1; i <= m; ++i) longEvec[(block - 1) * m + i] = v[i];
    };
    auto get = [&](int block) {
        Vector<double> v(m);
        for (int i = 1; i <= m; ++i) v[i] = longEvec[(block - 1) * m + i];
        return v;
    };
    Vector<double> v;
    if (M > 1) {
        if (!VPropagate(e0, v, 4, M, f, x)) return;
        put(M, v);
        for (int s = M - 1; s >= 2; --s) {
            Vector<double> w;
            if (!VPropagate(get(s + 1), w, 4, s, 1.0, x)) return;
            put(s, w);
        }
    }
    if (M < K) {
        if (!VPropagate(e0, v, 3, M, f, x)) return;
        put(M + 1, v);
        for (int s = M + 1; s <= K - 1; ++s) {
            Vector<double> w;
            if (!VPropagate(get(s), w, 3, s, 0.0, x)) return;
            put(s + 1, w);
        }
    }
    // The wall blocks: a family free at the wall carries its value there, a
    // family held at zero is zero.
    const int blocks = VectorialBlocks();
    std::vector<double> cL, dL, cR, dR;
    for (int side = 1; side <= 2; ++side) {
        const int s = side == 1 ? 1 : K;
        Vector<double> w(m);
        double a, b;
        if (side == 1) {
            if (M > 1) {
                Vector<double> b2 = get(2);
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
        bool teFree, tmFree;
        WallPairs(type, teFree, tmFree);
        const bool ok = EdgeTerms(s, a, b, x, cL, dL, cR, dR);
        Vector<double> out(m);
        for (int i = 1; i <= m; ++i) {
            const bool te = blocks == 2 ? i <= nmode : SingleTE();
            const bool free = te ? teFree : tmFree;
            if (!ok)
                out[i] = w[i];
            else if (!free)
                out[i] = 0;
            else {
                const double c = side == 1 ? cL[size_t(i - 1)] : cR[size_t(i - 1)];
                const double d = side == 1 ? dL[size_t(i - 1)] : dR[size_t(i - 1)];
                out[i] = d != 0 ? c / d * w[i] : 0.0;
            }
        }
        put(side == 1 ? 1 : K + 1, out);
    }
    longEvecValid = zrerr() == 0;
}

// ---------------------------------------------------------------- fields

void rFMMEngine::AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineData<double>& line, unsigned flags)
{
    if (nseg < 1) {
        zrerr().set("nyseg not set while building 2d mode profile\n");
        return;
    }
    // Sizing the record releases its work space: size it first.
    if (line.points != nseg + 1) line.Alloc(nseg);
    FMMLineSpace* ws = dynamic_cast<FMMLineSpace*>(line.ws);
    if (!ws) {
        delete line.ws;
        line.ws = ws = new FMMLineSpace;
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
    for (int c = 0; c < 6; ++c) std::fill(line.comp[c], line.comp[c] + nseg + 1, 0.0);
    const double beta2 = startMode.rawReal();
    for (int c = 0; c < 6; ++c) line.imag[c] = beta2 >= 0 ? (c == 2 || c == 5) : c <= 2;
    const int K = workGuide->nSlices();
    double W = 0;
    for (int s = 1; s <= K; ++s) W += workGuide->slice(s).width.GetValue();
    // A half guide holds the left half; points beyond its symmetry plane
    // are mirrored into it and take the field's mirror signs.
    double xs = x;
    const bool mirrored = hsymUsed != 0 && x > W;
    if (mirrored) xs = 2 * W - x;
    const double tol = 1e-10 * W;
    if (xs < -tol || xs > W + tol) return;
    int R = 1;
    double xL = 0, xR = workGuide->slice(1).width.GetValue();
    while (xs > xR && R < K) {
        ++R;
        xL = xR;
        xR += workGuide->slice(R).width.GetValue();
    }
    xs = std::min(std::max(xs, 0.0), W);
    const int nm = nmode, m = n, blocks = VectorialBlocks();
    const bool useTE = blocks == 2 || SingleTE(), useTM = blocks == 2 || !SingleTE();
    const int cls = ClassIndex();
    const double lambda = origsvp.lambda.GetValue();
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
        for (auto& p : ws->psi) p.assign(size_t(nm) * size_t(nseg + 1), 0.0);
        ws->exx.assign(size_t(nseg + 1), 1.0);
        ws->eyy.assign(size_t(nseg + 1), 1.0);
        const double dy = (y1 - y0) / nseg;
        for (int fam = 0; fam < 2; ++fam) {
            if ((fam == 0 && !useTE) || (fam == 1 && !useTM)) continue;
            const Array1d<wgEvswg>& list = fam == 0 ? teModes[cls][R] : tmModes[cls][R];
            for (int j = 1; j <= nm; ++j) {
                wgSwgModeR md;
                md.isTM = fam;
                md.SetLambda(lambda);
                md.slabEval = list[j];
                swg::BuildAA(md, slab);
                if (zrerr() != 0) return;
                swg::Normalise(md, slab);
                if (zrerr() != 0) return;
                for (int k = 0; k <= nseg; ++k) {
                    const double y = y0 + k * dy;
                    double v = 0, d = 0;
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
            ws->exx[size_t(k)] = swg::LayerEps(slab, l, false);
            ws->eyy[size_t(k)] = swg::LayerEps(slab, l, true);
        }
        ws->left.assign(size_t(m), 0);
        ws->right.assign(size_t(m), 0);
        for (int i = 1; i <= m; ++i) ws->left[size_t(i - 1)] = longEvec[(R - 1) * m + i];
        if (R < K)
            Interface(&longEvec[R * m + 1], ws->right.data(), R);
        else
            for (int i = 1; i <= m; ++i) ws->right[size_t(i - 1)] = longEvec[K * m + i];
        ws->slice = R;
    }
    const double b = std::sqrt(std::fabs(beta2));
    const double k02 = k0 * k0;
    double* Ex = line.comp[0];
    double* Ey = line.comp[1];
    double* Ez = line.comp[2];
    double* Hx = line.comp[3];
    double* Hy = line.comp[4];
    double* Hz = line.comp[5];
    const double sgnHz = beta2 <= 0 ? 1.0 : -1.0;
    for (int fam = 0; fam < 2; ++fam) {
        if ((fam == 0 && !useTE) || (fam == 1 && !useTM)) continue;
        const Array1d<wgEvswg>& list = fam == 0 ? teModes[cls][R] : tmModes[cls][R];
        const int off = (blocks == 2 && fam == 1) ? nm : 0;
        for (int j = 1; j <= nm; ++j) {
            const double g2 = list[j].bsq.real();
            const double sc = k02 / g2;
            double phi, dphi;
            FMMSegmentInterpolate(phi, dphi, sc * ws->left[size_t(off + j - 1)], sc * ws->right[size_t(off + j - 1)],
                                  g2, beta2, xs, xL, xR);
            const double* F = &ws->psi[2 * fam][size_t(j - 1) * size_t(nseg + 1)];
            const double* D = &ws->psi[2 * fam + 1][size_t(j - 1) * size_t(nseg + 1)];
            if (fam == 0) {
                const double cx_ = phi * b / k0, cz = -dphi / k0, chx = dphi / (k02 * kZ0),
                             chy = phi * g2 / (k02 * kZ0), chz = sgnHz * phi * b / (k02 * kZ0);
                for (int k = 0; k <= nseg; ++k) {
                    if (flags & 0x04) Ex[k] += cx_ * F[k];
                    if (flags & 0x40) Ez[k] += cz * F[k];
                    if (flags & 0x08) Hx[k] += chx * D[k];
                    if (flags & 0x20) Hy[k] += chy * F[k];
                    if (flags & 0x80) Hz[k] += chz * D[k];
                }
            } else {
                const double cx_ = -dphi * b / k02, cy = -phi * g2 * b / k02, cz = beta2 * phi / k02,
                             chx = beta2 * phi / (k0 * kZ0), chz = sgnHz * dphi * b / (k0 * kZ0);
                for (int k = 0; k <= nseg; ++k) {
                    const double ex = ws->exx[size_t(k)], ey = ws->eyy[size_t(k)];
                    if (flags & 0x04) Ex[k] += cx_ * D[k] / ex;
                    if (flags & 0x10) Ey[k] += cy * F[k] / ey;
                    if (flags & 0x40) Ez[k] += cz * D[k] / ex;
                    if (flags & 0x08) Hx[k] += chx * F[k];
                    if (flags & 0x80) Hz[k] += chz * F[k];
                }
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
