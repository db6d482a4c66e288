// The complex engine's own parts: the slice terms with absorbing layers,
// perfectly matched side layers, transparent side walls and bends, and the
// mode search by continuation from the lossless straight guide.
#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgcxscan.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/cfmmterms.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/numerics/zrbessel.h"

cx FMMScaledSin(cx z)
{
    const double t = -2 * std::fabs(z.imag());
    const double s = t <= -100 ? 0.0 : std::exp(t);
    const cx A = std::polar(1.0, z.real());
    return z.imag() >= 0 ? cx(0, -0.5) * (A * s - 1.0 / A) : cx(0, -0.5) * (A - s / A);
}

cx FMMScaledCos(cx z)
{
    const double t = -2 * std::fabs(z.imag());
    const double s = t <= -100 ? 0.0 : std::exp(t);
    const cx A = std::polar(1.0, z.real());
    return z.imag() >= 0 ? 0.5 * (A * s + 1.0 / A) : 0.5 * (A + s / A);
}

namespace {

double ExpCut(double e) { return e <= -100 ? 0.0 : std::exp(e); }

// Bessel cross products of a shell between x1 and x2 (relative to the
// guide's centre line); false when the Bessel routines set an error.
bool Prods(BesselProds& P, double& sigma, cx x1, cx x2, cx k, cx beta, double h, int mode)
{
    const int before = zrerr();
    P = BesselProds{};
    sigma = 0;
    CalcBesselProds(P, sigma, x1, x2, k, beta, cx(h), mode);
    return !(before == 0 && zrerr() != 0);
}

}  // namespace

template <>
bool FMMEngineT<cx, wgCCalcEngine>::SegmentTerms(cx* cL, cx* dL, cx* cR, cx* dR, int s, double a, double b, cx x,
                                                 int flags, int first, int last)
{
    const int K = workGuide->nSlices();
    const int cls = ClassIndex();
    const Array1d<wgEvswg>& modes = (flags & 2) ? tmModes[cls][s] : teModes[cls][s];
    const int leftType = lhsBC ? lhsBC->type.GetValue() : WGBC_METAL;
    int rightType = rhsBC ? rhsBC->type.GetValue() : WGBC_METAL;
    double pR = (rhsBC && rightType != WGBC_TRANSPARENT) ? rhsBC->pmlpar.GetValue() : 0.0;
    if (hsymUsed == 1 || hsymUsed == 2) {
        rightType = hsymUsed;
        pR = 0;
    }
    const double pL = (lhsBC && leftType != WGBC_TRANSPARENT) ? lhsBC->pmlpar.GetValue() : 0.0;
    // Complex positions: the first and last slices run on into their PMLs
    // along the diagonal 1 + i; fractions there are of the extended width.
    double X = 0;
    for (int i = 1; i < s; ++i) X += workGuide->slice(i).width.GetValue();
    const double w = workGuide->slice(s).width.GetValue();
    auto pos = [&](double f) -> cx {
        if (s == 1) {
            const double xi = (pL + w) * f - pL;
            return xi <= 0 ? cx(xi, xi) : cx(xi, 0);
        }
        if (s == K) {
            const double xi = (pR + w) * f;
            return xi >= w ? cx(X + xi, xi - w) : cx(X + xi, 0);
        }
        return cx(X + f * w, 0);
    };
    const cx zL = pos(a), zR = pos(b), D = zR - zL;
    if (std::fabs((k0 * D).real()) + std::fabs((k0 * D).imag()) < 1e-8) return false;
    int c = 0;
    if (flags & 4) {
        if ((s == 1 && leftType == WGBC_TRANSPARENT) || (s == K && rightType == WGBC_TRANSPARENT)) {
            c = 3;
        } else if (s == 1 || s == K) {
            int e = ((s == 1 && leftType == WGBC_MAGWALL) || (s == K && rightType == WGBC_MAGWALL)) ? -1 : 1;
            if (flags & 2) e = -e;
            c = e;
        }
    }
    const double h = origsvp.hcurv.GetValue();
    const double O = 0.5 * GuideWidth();
    const double lambda = origsvp.lambda.GetValue();
    const cx beta = std::sqrt(x);
    for (int j = first, q = 0; j <= last; ++j, ++q) {
        const cx g2 = modes[j].bsq;
        // The weight k0^2 / gamma^2 makes the carried amplitudes the field
        // that is continuous across an interface; the single-polarisation
        // forms keep it as the real build does, so that both builds agree.
        const cx H = k0 * k0 / g2;
        if (h == 0) {
            const cx L = g2 - x, kx = std::sqrt(L), N = kx * D;
            if (N == cx(0)) {
                cL[q] = cR[q] = dL[q] = dR[q] = H / D;
            } else {
                const double f = ExpCut(-std::fabs(N.imag()));
                const cx Ss = FMMScaledSin(N), Tn = Ss / FMMScaledCos(N);
                cL[q] = cR[q] = H * kx / Ss * f;
                dL[q] = dR[q] = H * kx / Tn;
                if (c == 1) dL[q] = dR[q] = -H * kx * Tn;
                if (c == 3) dL[q] = dR[q] = L.real() >= 0 ? cx(0, -1) * H * kx : H * std::sqrt(-L);
            }
            continue;
        }
        const cx k = std::sqrt(g2);
        BesselProds P;
        double sigma = 0;
        if (!Prods(P, sigma, zL - O, zR - O, k, beta, h, 15)) return false;
        const double f = ExpCut(-sigma);
        const cx B0 = P.JY, B1 = P.dJY, B2 = P.JdY, B3 = P.dJdY;
        cL[q] = (2 * h * H / M_PI) / (1.0 + h * (zL - O)) / B0 * f;
        cR[q] = (2 * h * H / M_PI) / (1.0 + h * (zR - O)) / B0 * f;
        if (c == 0) {
            dL[q] = -H * k * B1 / B0;
            dR[q] = H * k * B2 / B0;
        } else if (c == 1 || c == -1) {
            const double al = c == 1 ? 1 : 0, de = c == 1 ? 0 : 1;
            if (s == 1)
                dL[q] = dR[q] = H * k * (B2 * de - B3 * al) / (B0 * de - B1 * al);
            else
                dL[q] = dR[q] = -H * k * (B1 * de - B3 * al) / (B0 * de - B2 * al);
        } else {
            const bool left = s == 1;
            if (left && h < 0) {
                const cx E = zR - lambda * cx(1e8, 1e8);
                BesselProds Q;
                double sq = 0;
                if (!Prods(Q, sq, E - O, zR - O, k, beta, h, 5)) return false;
                dL[q] = dR[q] = H * k * Q.JdY / Q.JY;
            } else if (!left && h > 0) {
                const cx E = zL + lambda * cx(1e8, 1e8);
                BesselProds Q;
                double sq = 0;
                if (!Prods(Q, sq, zL - O, E - O, k, beta, h, 3)) return false;
                dL[q] = dR[q] = -H * k * Q.dJY / Q.JY;
            } else {
                // The wall on the inner side of the bend: the field regular
                // at the bend centre.
                const cx kk = k.imag() < 0 ? -k : k;
                const cx r = left ? 1 / h - O + zR : 1 / h - O + zL;
                const cx nu = left ? beta / h : -beta / h;
                cx J, Y, Jd, Yd;
                double sJ = 0, sY = 0;
                const int before = zrerr();
                AsymBesselJY(J, Y, Jd, Yd, sJ, sY, kk * r, nu, true);
                if (before == 0 && zrerr() != 0) return false;
                dL[q] = dR[q] = (left ? 1.0 : -1.0) * H * kk * Jd / J;
            }
        }
    }
    return true;
}

void FMMTransparentEdgeTerms(cx& value, cx& term, cx x, cx g2, double h, cx r, cx nu, double k0, bool right)
{
    const cx H = k0 * k0 / g2;
    if (h == 0) {
        value = 1;
        const cx L = g2 - x;
        if (L.real() >= 0)
            term = (right ? cx(0, 1) : cx(0, -1)) * H * std::sqrt(L);
        else
            term = (right ? -1.0 : 1.0) * H * std::sqrt(-L);
        return;
    }
    cx k = std::sqrt(g2);
    if (k.imag() < 0) k = -k;
    const cx z = k * r;
    cx a1, a2, a3, a4;
    double s1 = 0, s2 = 0;
    const bool hankel = right ? h > 0 : h < 0;
    if (hankel) {
        AsymBesselH(a1, a2, a3, a4, s1, s2, z, nu, true);
        value = right ? a1 : a2;
        term = H * k * (right ? a3 : a4);
    } else {
        AsymBesselJY(a1, a2, a3, a4, s1, s2, z, right ? -nu : nu, true);
        value = a1;
        term = H * k * a3;
    }
}

void FMMSegmentInterpolateC(cx& value, cx& deriv, cx phiL, cx phiR, cx g2, cx x, cx zp, cx zL, cx zR, double h,
                            double width)
{
    if (h == 0) {
        const cx kx = std::sqrt(g2 - x), u = kx * (zR - zL);
        if (zR == zL) {
            value = 0.5 * (phiL + phiR);
            deriv = 0;
            return;
        }
        if (u == cx(0)) {
            // No lateral wave number: the lateral function is a straight line.
            value = phiL + (phiR - phiL) * (zp - zL) / (zR - zL);
            deriv = (phiR - phiL) / (zR - zL);
            return;
        }
        const cx v = kx * (zp - zL), t = kx * (zR - zp);
        const double G = std::fabs(v.imag()), T = std::fabs(t.imag()), I = std::fabs(u.imag());
        const cx Su = FMMScaledSin(u);
        cx aR = 1, aL = 1;
        double whole;
        if (T >= G) {
            aR = ExpCut(G - T);
            whole = ExpCut(T - I);
        } else {
            aL = ExpCut(T - G);
            whole = ExpCut(G - I);
        }
        value = (phiR * FMMScaledSin(v) * aR + phiL * FMMScaledSin(t) * aL) / Su * whole;
        deriv = kx * (phiR * FMMScaledCos(v) * aR - phiL * FMMScaledCos(t) * aL) / Su * whole;
        return;
    }
    const cx k = std::sqrt(g2), beta = std::sqrt(x);
    if (k * (zR - zL) == cx(0)) {
        value = 0.5 * (phiL + phiR);
        deriv = 0;
        return;
    }
    const double O = width / 2;
    BesselProds A, P, Q;
    double sA = 0, sP = 0, sQ = 0;
    Prods(A, sA, zL - O, zp - O, k, beta, h, 5);
    Prods(P, sP, zp - O, zR - O, k, beta, h, 3);
    Prods(Q, sQ, zL - O, zR - O, k, beta, h, 1);
    const double e1 = ExpCut(sA - sQ), e2 = ExpCut(sP - sQ);
    value = (phiR * A.JY * e1 + phiL * P.JY * e2) / Q.JY;
    deriv = k * (phiR * A.JdY * e1 + phiL * P.dJY * e2) / Q.JY;
}

bool FMMSegmentResonantBend(cx g2, cx x, cx zL, cx zR, double h, double width)
{
    const cx k = std::sqrt(g2), beta = std::sqrt(x);
    if (k * (zR - zL) == cx(0)) return false;
    const double O = width / 2;
    BesselProds Q;
    double sQ = 0;
    if (!Prods(Q, sQ, zL - O, zR - O, k, beta, h, 1)) {
        zrerr().reset();  // no figure: the interpolation stands
        return false;
    }
    if (sQ > 50) return false;
    // pi k r / 2 times the cross product is sin(k (zR - zL)) in the
    // straight limit.
    const cx s = 0.5 * M_PI * k * (1.0 + h * (zL - O)) / h * Q.JY * std::exp(sQ);
    return std::abs(s) < 1e-4;
}

void FMMSegmentFromEdgeBend(cx& value, cx& deriv, cx P, cx D, cx g2, cx x, cx zp, cx z0, double h, double width,
                            bool fromLeft)
{
    if (zp == z0) {
        value = P;
        deriv = D;
        return;
    }
    const cx k = std::sqrt(g2), beta = std::sqrt(x);
    const double O = width / 2;
    // The cross products of z0 and zp are the two solutions that vanish or
    // have no derivative at z0; the Wronskian 2 / (pi k r0) there fixes
    // their weights.
    BesselProds B;
    double sigma = 0;
    const bool ok = fromLeft ? Prods(B, sigma, z0 - O, zp - O, k, beta, h, 15)
                             : Prods(B, sigma, zp - O, z0 - O, k, beta, h, 15);
    if (!ok || sigma > 700) return;  // the error, if any, stays pending
    const cx w = 0.5 * M_PI * k * (1.0 + h * (z0 - O)) / h * std::exp(sigma);
    if (fromLeft) {
        value = w * (-P * B.dJY + D / k * B.JY);
        deriv = w * k * (-P * B.dJdY + D / k * B.JdY);
    } else {
        value = w * (P * B.JdY - D / k * B.JY);
        deriv = w * k * (P * B.dJdY - D / k * B.dJY);
    }
}

// ---------------------------------------------------------------- search

namespace {

// A deep copy of g whose slices own their slabs.
std::unique_ptr<RWGuide> OwnCopy(const RWGuide& g)
{
    std::unique_ptr<RWGuide> c(new RWGuide);
    c->CloneFrom(g, nullptr, ZRNS_OWN, 0);
    FMMGiveSlicesOwnSlabs(*c);
    return c;
}

// Explicit tensors at lambda in every slice (lossless: also no loss and no
// PML on any wall).  The engine hands the guide's own bottom and top walls
// to every slice's slab, so their PMLs go too: a lossless copy that kept
// them would give the continuation a full PML at every weight.
void SetToReal(RWGuide& g, double lambda, bool lossless)
{
    if (lossless)
        for (wgBCpars* bc : {&g.lhsbc, &g.rhsbc, &g.botbc, &g.topbc}) bc->pmlpar = 0.0;
    for (int i = 1; i <= g.nSlices() && zrerr() == 0; ++i)
        if (wgSlabWG* s = g.slice(i).slab.get()) wgSlabSetToReal(*s, lambda, lossless);
}

// The library's eigen and singular-value drivers on a column-major m x m
// matrix, through the guarded layer, each with the work size it asks for.
// A matrix with a NaN or infinite entry is refused (info -1), as the
// library's checked interface did.
bool AllFinite(const std::vector<cx>& a)
{
    for (const cx& v : a)
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) return false;
    return true;
}

int GuardedEigen(int m, std::vector<cx>& a, std::vector<cx>& w, std::vector<cx>& vr)
{
    if (!AllFinite(a)) return -1;
    std::vector<double> rwork(2 * size_t(m));
    cx query = 0;
    int info = 0;
    zrml_zgeev('N', 'V', m, a.data(), m, w.data(), nullptr, 1, vr.data(), m, &query, -1, rwork.data(), &info);
    if (info != 0) return info;
    std::vector<cx> lw(std::max<size_t>(1, size_t(query.real())));
    zrml_zgeev('N', 'V', m, a.data(), m, w.data(), nullptr, 1, vr.data(), m, lw.data(), int(lw.size()), rwork.data(),
               &info);
    return info;
}

int GuardedSvd(int m, std::vector<cx>& a, std::vector<double>& s, std::vector<cx>& vt)
{
    if (!AllFinite(a)) return -1;
    std::vector<double> rwork(5 * size_t(m));
    cx query = 0;
    int info = 0;
    zrml_zgesvd('N', 'A', m, m, a.data(), m, s.data(), nullptr, 1, vt.data(), m, &query, -1, rwork.data(), &info);
    if (info != 0) return info;
    std::vector<cx> lw(std::max<size_t>(1, size_t(query.real())));
    zrml_zgesvd('N', 'A', m, m, a.data(), m, s.data(), nullptr, 1, vt.data(), m, lw.data(), int(lw.size()),
                rwork.data(), &info);
    return info;
}

}  // namespace

// ---------------------------------------------------------------- refinement

void wgStampFromEngineGuide(wgEval& mode, wgCalcEngine& e);

bool cFMMEngine::TrackedEigenvalue(cx x, Vector<cx>& track, cx& mu)
{
    BuildW(x);
    if (!wReady || zrerr() != 0) return false;
    const int m = n;
    const size_t mm = size_t(m);
    std::vector<cx> a(mm * mm), w(mm), vr(mm * mm);
    // Column-major for the library: vr's column k is the k-th eigenvector.
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) a[size_t(j - 1) * mm + size_t(i - 1)] = work[i][j];
    const int info = GuardedEigen(m, a, w, vr);
    if (info != 0) {
        zrerr().set("eigenvalue decomposition of the FMM matrix failed\n");
        return false;
    }
    int best = 0;
    double score = -1;
    const bool haveTrack = track.size() == m;
    double tn = 0;
    if (haveTrack)
        for (int i = 1; i <= m; ++i) tn += std::norm(track[i]);
    for (int k = 0; k < m; ++k) {
        double s;
        if (haveTrack && tn > 0) {
            cx p = 0;
            double un = 0;
            for (int i = 0; i < m; ++i) {
                const cx u = vr[size_t(k) * mm + size_t(i)];
                p += std::conj(track[i + 1]) * u;
                un += std::norm(u);
            }
            s = un > 0 ? std::abs(p) / std::sqrt(un * tn) : 0;
        } else {
            s = 1 / (1e-300 + std::abs(w[size_t(k)]));
        }
        if (s > score) {
            score = s;
            best = k;
        }
    }
    mu = w[size_t(best)];
    track.alloc(m);
    for (int i = 1; i <= m; ++i) track[i] = vr[size_t(best) * mm + size_t(i - 1)];
    return true;
}

bool cFMMEngine::MakeMode(cx x, wgEval& out, double& rel)
{
    BuildW(x);
    if (!wReady || zrerr() != 0) return false;
    const int m = n;
    std::vector<cx> a(size_t(m) * size_t(m)), vt(size_t(m) * size_t(m));
    std::vector<double> s(static_cast<size_t>(m));
    // Column-major for the library: row r of V^H is vt[r + i m].
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) a[size_t(j - 1) * size_t(m) + size_t(i - 1)] = work[i][j];
    const int info = GuardedSvd(m, a, s, vt);
    if (info != 0) {
        zrerr().set("singular value decomposition of the FMM matrix failed\n");
        return false;
    }
    rel = s[size_t(m - 1)] / std::max(s[0], 1e-300);
    // The null vector: the last row of V^H, conjugated.
    evec.alloc(m);
    for (int i = 1; i <= m; ++i) evec[i] = std::conj(vt[size_t(m - 1) + size_t(i - 1) * size_t(m)]);
    evecValid = true;
    out = wgEval(true);
    wgSolverParms p;
    GetCalcParms(p);
    if (zrerr() != 0) return false;
    wgStampFromEngineGuide(out, *this);
    out.SetRawEval(x, p);
    StoreInEval(out);
    return zrerr() == 0;
}

wgEval cFMMEngine::FindRoot(const wgEval& start, int innerLimit, int)
{
    UpdateEngine();
    if (zrerr() != 0) return wgEval(true);
    RecomputeSizes(true);
    const cx x0 = start.rawEval();
    Vector<cx> track0;
    if (start.hasEvec()) {
        start.getEvec(track0);
        if (zrerr() != 0) return wgEval(true);
        if (track0.size() != n) track0.unalloc();
    }
    const bool form0 = inverseMM;
    const int limit = std::max(innerLimit, 60);
    // The form of W the start came with first, then the other one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        inverseMM = attempt == 0 ? form0 : !form0;
        Vector<cx> track = track0;
        cx xa = x0, fa;
        if (!TrackedEigenvalue(xa, track, fa)) break;
        cx xb = x0 + 1e-7 * std::max(1.0, std::abs(x0)), fb;
        if (!TrackedEigenvalue(xb, track, fb)) break;
        bool converged = false;
        for (int it = 0; it < limit && zrerr() == 0; ++it) {
            if (wgRunStep()) return wgEval(true);
            if (fb == fa) break;
            // A secant step, halved until the tracked eigenvalue decreases:
            // W has poles between its roots, and a full step from a start
            // between two modes may land in another mode's basin.
            cx step = fb * (xb - xa) / (fb - fa);
            Vector<cx> trial;
            cx xc, fc;
            bool better = false;
            for (int half = 0; half < 30 && zrerr() == 0; ++half, step *= 0.5) {
                trial = track;
                xc = xb - step;
                if (!TrackedEigenvalue(xc, trial, fc)) break;
                if (std::abs(fc) < std::abs(fb)) {
                    better = true;
                    break;
                }
            }
            if (!better) {
                converged = zrerr() == 0 && std::abs(step) <= 1e-12 * std::max(1.0, std::abs(xb));
                break;
            }
            xa = xb;
            fa = fb;
            xb = xc;
            fb = fc;
            track = trial;
            if (std::abs(step) <= 1e-14 * std::max(1.0, std::abs(xb)) || fb == cx(0)) {
                converged = true;
                break;
            }
        }
        if (zrerr() != 0) {
            if (int(zrerr()) == ZRERR_CANCEL) break;
            zrerr().reset();
            continue;
        }
        if (!converged) continue;
        wgEval mode(true);
        double rel = 1;
        if (!MakeMode(xb, mode, rel)) {
            if (int(zrerr()) == ZRERR_CANCEL) break;
            zrerr().reset();
            continue;
        }
        if (rel < 1e-8) {
            inverseMM = form0;
            return mode;
        }
    }
    inverseMM = form0;
    return wgEval(true);
}

void cFMMEngine::SetFromEval(const wgEval& mode, int bcKind)
{
    FMMEngineT::SetFromEval(mode, bcKind);
    const Array1d<int32_t>& b = mode.engineIntsB;
    if (FMMIsFamily(mode.solverParms.solvid) && b.get_lbd() == 1 && b.get_dim() >= 2 && (b[2] == 1 || b[2] == 2))
        inverseMM = b[2] == 2;
}

bool cFMMEngine::GuideHasGain()
{
    if (!workGuide) return false;
    const double lambda = origsvp.lambda.GetValue();
    for (int i = 1; i <= workGuide->nSlices(); ++i) {
        wgSlabWG slab;
        workGuide->GetSliceSlab(i, slab);
        slab.Prepare(lambda, materbase);
        if (zrerr() != 0) return false;
        for (int j = 1; j <= slab.nLayers(); ++j) {
            const CStensor& e = slab.layer(j).eps;
            if (e.xx.imag() < 0 || e.yy.imag() < 0 || e.zz.imag() < 0) return true;
        }
    }
    return false;
}

namespace {

bool SidePml(const wgBCpars* bc)
{
    return bc && bc->type.GetValue() != WGBC_TRANSPARENT && bc->type.GetValue() != WGBC_PERIODIC &&
           bc->pmlpar.GetValue() > 0;
}

}  // namespace

bool cFMMEngine::SoundWithoutGain(const wgEval& mode)
{
    const cx x = mode.rawEval(), beta = std::sqrt(x), neff = beta / k0;
    // The root finder's own noise is far below this.
    const double floor = 1e-9 * std::abs(beta);
    const char* why = nullptr;
    if (2 * beta.imag() < -floor) {
        why = "it grows along the guide";
    } else if (SidePml(lhsBC) || (hsymUsed == 0 && SidePml(rhsBC))) {
        // The lateral flux through the PMLs' inner faces, on an engine of
        // its own so that this one's state (form of W, current mode) stays.
        const RWGuide* full = FullGuide();
        if (!full) return true;
        std::unique_ptr<RWGuide> copy = OwnCopy(*full);
        cFMMEngine probe(copy.get());
        probe.SetCalcParms(mode.solverParms, materbase);
        probe.UpdateEngine();
        probe.SetFromEval(mode, 2);
        probe.UpdateEngine();
        wgModeData d;
        int done = 0;
        if (zrerr() == 0) probe.CalcModeData(d, done);
        if (zrerr() != 0) {
            if (int(zrerr()) == ZRERR_CANCEL) return false;
            zrerr().reset();  // no figure: the mode keeps its benefit of the doubt
            return true;
        }
        // The flux of a sound mode is outward (leaky) or nil (bound); the
        // quadrature of the flux is good to far better than a hundredth of
        // the decay.
        if ((done & wgMD_SIDEPLOSS) && d.sideploss < -(floor + 1e-2 * std::fabs(2 * beta.imag())))
            why = "power flows into it from the side PMLs";
    }
    if (!why) return true;
    calcDiagnostics.set(
        "mode n_eff = %.8f%+.3ei marked bad: %s, which a guide without gain cannot do; its field reaches the PMLs "
        "and its value is their error: move the PMLs further from the guide\n",
        neff.real(), neff.imag(), why);
    return false;
}

void cFMMEngine::CheckEval(wgEval& mode)
{
    FMMEngineT::CheckEval(mode);
    if (zrerr() != 0 || !FMMIsFamily(mode.solverParms.solvid)) return;
    const bool gain = GuideHasGain();
    if (zrerr() != 0) return;
    if (!gain && !SoundWithoutGain(mode)) mode.imprecise = 1;
}

void cFMMEngine::FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode, wgBasisSetContext* ctx)
{
    UpdateEngine();
    if (zrerr() != 0) return;
    const RWGuide* full = FullGuide();
    if (!full) {
        zrerr().set("waveguide contains no slices!\n");
        return;
    }
    const double lambda = origsvp.lambda.GetValue();
    if (origsvp.hcurv.GetValue() == 0 && (full->botbc.pmlpar.GetValue() > 0 || full->topbc.pmlpar.GetValue() > 0)) {
        FindModesByRefinement(*full, zp, progress, perMode, ctx);
        return;
    }
    // The guides and engines of the continuation live for this search.
    std::unique_ptr<RWGuide> complexCopy = OwnCopy(*full);
    SetToReal(*complexCopy, lambda, false);
    std::unique_ptr<RWGuide> realCopy = OwnCopy(*full);
    SetToReal(*realCopy, lambda, true);
    if (zrerr() != 0) return;
    std::unique_ptr<RWGuide> weighted;
    std::unique_ptr<rFMMEngine> real;
    std::unique_ptr<cFMMEngine> at;
    Materbase* db = materbase;
    wgCxScanEngines engines;
    engines.realEngine = [&](const wgSolverParms& p) -> wgRCalcEngine* {
        real.reset(new rFMMEngine(realCopy.get()));
        real->SetCalcParms(p, db);
        return zrerr() == 0 ? real.get() : nullptr;
    };
    engines.engineAt = [&](double weight, const wgEval& trial) -> wgCCalcEngine* {
        at.reset();
        weighted = OwnCopy(*realCopy);
        weighted->SetToWeighted(*realCopy, *complexCopy, WeightType(weight, weight, weight), true);
        if (zrerr() != 0) return nullptr;
        at.reset(new cFMMEngine(weighted.get()));
        at->SetCalcParms(trial.solverParms, db);
        return zrerr() == 0 ? at.get() : nullptr;
    };
    wgBasisSetContext local;
    wgBasisSetContext* use = ctx ? ctx : &local;
    wgZidodScanComplex(*this, zp, progress, perMode, use, engines);
}

namespace {

// The real modes of the lossless copy, with the scan's flags.
struct RealModes {
    std::vector<wgEval> modes;
    std::vector<int> flags;
};

bool CollectReal(const wgEval& m, int flag, wgBasisSetContext* ctx)
{
    RealModes* r = ctx ? static_cast<RealModes*>(ctx->cxScan) : nullptr;
    if (!r) return false;
    r->modes.push_back(m);
    r->flags.push_back(flag);
    return true;
}

}  // namespace

void cFMMEngine::FindModesByRefinement(const RWGuide& full, const wgZidodParms& zp, wgProgressSink progress,
                                       wgModeSink perMode, wgBasisSetContext* ctx)
{
    // A PML below or above the slices changes every slice's slab modes (its
    // own modes join them, ordered in among the guided ones), so neither a
    // lossless mode's vector nor a neighbouring weight's says anything in
    // the complex guide's basis, and a continuation that compares vectors
    // follows the wrong mode.  Each lossless mode is refined on the complex
    // guide from its value alone instead; a root further from its start than
    // half the distance to the next lossless mode, or one handed over
    // already, belongs to a neighbour and is dropped.
    const double lambda = origsvp.lambda.GetValue();
    std::unique_ptr<RWGuide> realCopy = OwnCopy(full);
    SetToReal(*realCopy, lambda, true);
    if (zrerr() != 0) return;
    wgSolverParms P = origsvp;
    P.solvid &= ~8;
    RealModes found;
    {
        rFMMEngine real(realCopy.get());
        real.SetCalcParms(P, materbase);
        if (zrerr() != 0) return;
        wgBasisSetContext local;
        local.cxScan = &found;
        real.FindModes(zp, progress, CollectReal, &local);
        if (zrerr() != 0) return;
    }
    UpdateEngine();
    if (zrerr() != 0) return;
    std::vector<cx> delivered;
    for (size_t i = 0; i < found.modes.size(); ++i) {
        if (wgRunStep()) return;
        const double x0 = found.modes[i].rawReal();
        double gap = 1e300;
        for (size_t j = 0; j < found.modes.size(); ++j)
            if (j != i) gap = std::min(gap, std::fabs(found.modes[j].rawReal() - x0));
        wgEval start(true);
        start.SetRawEval(cx(x0, 0.0), origsvp);
        const wgEval r = FindRoot(start, wgRootIterLimit, 0);
        if (int(zrerr()) == ZRERR_CANCEL || int(zrerr()) == ZRERR_CODE) return;
        if (zrerr() != 0 || r.solverParms.solvid == 0) {
            zrerr().reset();
            continue;
        }
        const cx x = r.rawEval();
        if (!(std::abs(x - x0) < 0.5 * gap)) continue;
        bool taken = false;
        for (const cx& d : delivered) taken = taken || std::abs(x - d) <= 1e-9 * std::max(1.0, std::abs(d));
        if (taken) continue;
        delivered.push_back(x);
        if (ctx) ctx->engine = this;
        if (perMode && !perMode(r, found.flags[i], ctx)) return;
    }
}
