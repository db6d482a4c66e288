#include "tessolan/propagation/svfstransform.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgfarfield.h"
#include "tessolan/engines/wgprofileoverlap.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/project/zrprojnode.h"

namespace {

using cx = std::complex<double>;
constexpr double kDeg = 0.017453292519943295;
constexpr float kUndefined = -99999.0f;

// Lets the main thread's run scope see the user (a kill sets an error).
void Breathe()
{
    if (zrProjectBreatheHook && zrIsMainThread()) zrProjectBreatheHook();
}

// Storage blocks of the profile components in a plane-wave vector, in
// vector order: E blocks at even positions.
int BlockComponents(int routinetype, int out[4])
{
    if (routinetype == 0) {
        out[0] = 0;  // Ex
        out[1] = 4;  // Hy
        return 2;
    }
    if (routinetype == 1) {
        out[0] = 1;  // Ey
        out[1] = 3;  // Hx
        return 2;
    }
    out[0] = 0;
    out[1] = 4;
    out[2] = 1;
    out[3] = 3;
    return 4;
}

cx ValueAt(const wgVMPLine& l, const wgVMProfile& p, int b, int j)
{
    const double v = l.re[b][j];
    if (l.im[b]) return cx(v, l.im[b][j]);
    return b < 6 && p.imagFlags[b] ? cx(0, v) : cx(v, 0);
}

wgProfileGrid ProfileGridOf(const FSgrid& g)
{
    wgProfileGrid p;
    p.nx = g.nx;
    p.ny = g.ny;
    p.xmin = g.x0;
    p.xmax = g.x1;
    p.ymin = g.y0;
    p.ymax = g.y1;
    return p;
}

// In-place 2-D transform of one block (Nx rows of Ny values).
bool Transform2D(cx* data, int Nx, int Ny, int sign)
{
    const int32_t nn[3] = {0, Nx, Ny};
    return fourn(reinterpret_cast<double*>(data) - 1, nn, 2, sign);
}

// Every column's field multiplied by r (E blocks) and -r (H blocks) in
// real space.
bool FacetMultiply(const std::vector<cx>& r, cx* column, int Nx, int Ny, int routinetype)
{
    const int NN = Nx * Ny;
    int comps[4];
    const int nb = BlockComponents(routinetype, comps);
    const double scale = 1.0 / NN;
    for (int b = 0; b < nb; ++b) {
        cx* blk = column + size_t(b) * size_t(NN);
        if (!Transform2D(blk, Nx, Ny, -1)) return false;
        const double s = b % 2 == 0 ? scale : -scale;
        for (int p = 0; p < NN; ++p) blk[p] *= s * r[size_t(p)];
        if (!Transform2D(blk, Nx, Ny, +1)) return false;
    }
    return true;
}

// The launched near fields of one side on the transform grid, as overlap
// targets: row j holds 0.5/sqrt(normSq_j) times the integration weight
// times (Hy_j, -Hx_j, Ex_j, -Ey_j) over the grid, so that the product with
// a field column (Ex, Ey, Hy, Hx) is the mode-projection overlap
// (∫E×H_j + ∫E_j×H)/2 in the normalised basis.
struct Targets {
    int m = 0, NN = 0;
    std::vector<cx> T;  // m x 4NN, column-major (leading dimension m)
};

void InitTargets(Targets& t, int m, const FSgrid& g)
{
    const int NN = (g.nx + 1) * (g.ny + 1);
    t.m = m;
    t.NN = NN;
    t.T.assign(size_t(m) * size_t(4 * NN), cx(0));
}

// Row j of the targets from the launched field p on the transform grid g.
bool SetTarget(Targets& t, int j, wgVMProfile& p, const FSgrid& g)
{
    const int m = t.m, Nx = g.nx + 1, Ny = g.ny + 1, NN = Nx * Ny;
    const IntegWeight wx(g.nx), wy(g.ny);
    if (!wx.valid() || !wy.valid()) {
        ZRCODEERROR("EvalTRSpaceJoin");
        return false;
    }
    const double dA = (g.x1 - g.x0) / g.nx * ((g.y1 - g.y0) / g.ny);
    const cx norm = p.normSq != cx(0) ? 0.5 / std::sqrt(p.normSq) : cx(0.5);
    wgVMPLine line;
    for (int ix = 0; ix < Nx; ++ix) {
        p.GetLine(line, ix);
        if (zrerr() || line.size < Ny) {
            if (!zrerr()) ZRCODEERROR("EvalTRSpaceJoin");
            return false;
        }
        for (int iy = 0; iy < Ny; ++iy) {
            const cx w = norm * (wx.weight(ix) * wy.weight(iy) * dA);
            const size_t pos = size_t(ix) * Ny + iy;
            auto at = [&](int block) -> cx& { return t.T[(size_t(block) * NN + pos) * m + (j - 1)]; };
            at(0) = w * ValueAt(line, p, 4, iy);   // pairs with Ex
            at(1) = -w * ValueAt(line, p, 3, iy);  // with Ey
            at(2) = w * ValueAt(line, p, 0, iy);   // with Hy
            at(3) = -w * ValueAt(line, p, 1, iy);  // with Hx
        }
    }
    return true;
}

// How much of the field that crosses (or is reflected by) the gap reaches
// a window half a box away.  The transform is periodic: every window has
// images one box apart, and the part of the diffracted field that reaches
// an image comes back into the window as an error of the S matrix.  The
// grazing waves of the gap fall off only as a power of the distance, so a
// finer grid does not help, only a box that holds them.  Checked along
// each axis on which the fields vary (a field invariant along an axis,
// such as a slab's or a plane wave's across its whole window, is one
// period of itself and diffracts nowhere along it).
struct BoxReach {
    bool openX = false, openY = false;
    // The largest coupling to the target shifted by half a box along x,
    // along y and along both.
    double worst[3] = {0, 0, 0};
    std::vector<cx> rolled, c;

    bool Active() const { return openX || openY; }
    // The shifted fields are built a few rows at a time, and the targets
    // meet all of them in one product, so that the targets are read once
    // per field whatever the number of shifts.
    void Measure(const Targets& t, const std::vector<cx>& field, int Nx, int Ny)
    {
        const int NN = Nx * Ny;
        int shift[3][2], which[3], ns = 0;
        if (openX) {
            shift[ns][0] = Nx / 2, shift[ns][1] = 0;
            which[ns++] = 0;
        }
        if (openY) {
            shift[ns][0] = 0, shift[ns][1] = Ny / 2;
            which[ns++] = 1;
        }
        if (openX && openY) {
            shift[ns][0] = Nx / 2, shift[ns][1] = Ny / 2;
            which[ns++] = 2;
        }
        if (ns == 0) return;
        const int rowsPer = std::max(1, 16384 / Ny);
        rolled.resize(size_t(rowsPer) * Ny * ns);
        c.assign(size_t(t.m) * ns, cx(0));
        const cx one(1, 0);
        for (int sl = 0; sl < 4; ++sl)
            for (int ix0 = 0; ix0 < Nx; ix0 += rowsPer) {
                const int rows = std::min(rowsPer, Nx - ix0), len = rows * Ny;
                for (int s = 0; s < ns; ++s) {
                    const int sx = shift[s][0], sy = shift[s][1];
                    for (int r = 0; r < rows; ++r) {
                        const cx* src = field.data() + size_t(sl) * NN + size_t((ix0 + r + sx) % Nx) * Ny;
                        cx* dst = rolled.data() + size_t(s) * len + size_t(r) * Ny;
                        std::copy(src + sy, src + Ny, dst);
                        std::copy(src, src + sy, dst + (Ny - sy));
                    }
                }
                const cx* T = t.T.data() + (size_t(sl) * NN + size_t(ix0) * Ny) * size_t(t.m);
                cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, t.m, ns, len, &one, T, t.m, rolled.data(), len,
                            &one, c.data(), t.m);
            }
        for (int s = 0; s < ns; ++s)
            for (int j = 0; j < t.m; ++j) worst[which[s]] = std::max(worst[which[s]], std::abs(c[size_t(s) * t.m + j]));
    }
};

// Column k of out := the overlaps of the field of the plane-wave vector v
// with the targets; H negated for reflected fields.  field is scratch of
// 4·NN entries.  reach, when given, measures how far the field reaches.
bool OverlapColumn(Matrix<cx>& out, int k, const Targets& t, const cx* v, std::vector<cx>& field, int Nx, int Ny,
                   int routinetype, bool reflected, BoxReach* reach)
{
    const int NN = Nx * Ny;
    int comps[4];
    const int nb = BlockComponents(routinetype, comps);
    // Field slot of each profile component: Ex 0, Ey 1, Hy 2, Hx 3.
    auto slot = [](int comp) { return comp == 0 ? 0 : comp == 1 ? 1 : comp == 4 ? 2 : 3; };
    // Every slot of the selected pair is overwritten below; the others
    // must read as zero.
    if (field.size() != size_t(4) * NN) field.assign(size_t(4) * NN, cx(0));
    if (routinetype != 2) {
        const int keep[2] = {slot(comps[0]), slot(comps[1])};
        for (int sl = 0; sl < 4; ++sl)
            if (sl != keep[0] && sl != keep[1]) std::fill(field.begin() + size_t(sl) * NN, field.begin() + size_t(sl + 1) * NN, cx(0));
    }
    for (int b = 0; b < nb; ++b) {
        cx* f = field.data() + size_t(slot(comps[b])) * NN;
        std::copy(v + size_t(b) * NN, v + size_t(b + 1) * NN, f);
        if (!Transform2D(f, Nx, Ny, -1)) return false;
        const double s = (reflected && b % 2 == 1 ? -1.0 : 1.0) / NN;
        for (int p = 0; p < NN; ++p) f[p] *= s;
    }
    std::vector<cx> c(size_t(t.m));
    const cx one(1, 0), zero(0, 0);
    // c = T field, T column-major (t.m x 4 NN): read row-major, T^T.
    zrml_zgemv(1, 4 * NN, t.m, &one, t.T.data(), t.m, field.data(), 1, &zero, c.data(), 1);
    for (int j = 1; j <= t.m; ++j) out(j, k) = c[size_t(j - 1)];
    if (reach && reach->Active()) reach->Measure(t, field, Nx, Ny);
    Breathe();
    return !zrerr();
}

// The joint's response to every column of W (the plane-wave vectors of the
// modes of one side) entering the stack: transmitted (across) onto the far
// side's targets, reflected (back) onto the near side's.  S's members: tAcross
// carries the input across, rBack reflects it, rFar reflects at the far
// side back towards the far facet, tBack carries from the far side back.
// At order 1 the waves are re-reflected once at the far facet (rFarFacet)
// and at the near facet (rNearFacet).  Working vectors are allocated once.
bool Respond(Matrix<cx>& across, Matrix<cx>& back, const Matrix<cx>& W, const Vector<cx>& tAcross,
             const Vector<cx>& rBack, const Vector<cx>& rFar, const Vector<cx>& tBack, const Targets& far,
             const Targets& near, const std::vector<cx>& rFarFacet, const std::vector<cx>& rNearFacet, int order,
             int Nx, int Ny, int routinetype, BoxReach& reach)
{
    const int P = W.get_cols(), n = W.get_rows();
    across.alloc(far.m, n);
    back.alloc(near.m, n);
    std::vector<cx> A(static_cast<size_t>(P)), B(static_cast<size_t>(P)), Ap, Bp, field;
    if (order == 1) {
        Ap.resize(size_t(P));
        Bp.resize(size_t(P));
    }
    const cx *ta = tAcross.get_block(), *rb = rBack.get_block(), *rf = rFar.get_block(), *tb = tBack.get_block();
    for (int k = 0; k < n; ++k) {
        const cx* w = &W(k + 1, 1);
        for (int p = 0; p < P; ++p) {
            A[size_t(p)] = ta[p] * w[p];
            B[size_t(p)] = rb[p] * w[p];
        }
        if (order == 1) {
            Ap = A;
            Bp = B;
            if (!FacetMultiply(rFarFacet, Ap.data(), Nx, Ny, routinetype) ||
                !FacetMultiply(rNearFacet, Bp.data(), Nx, Ny, routinetype))
                return false;
            for (int p = 0; p < P; ++p) {
                const size_t q = size_t(p);
                A[q] += rf[p] * Ap[q] + ta[p] * Bp[q];
                B[q] += tb[p] * Ap[q] + rb[p] * Bp[q];
            }
        }
        if (!OverlapColumn(across, k + 1, far, A.data(), field, Nx, Ny, routinetype, false, &reach)) return false;
        if (!OverlapColumn(back, k + 1, near, B.data(), field, Nx, Ny, routinetype, true, &reach)) return false;
    }
    return true;
}

// Sums of a profile's transverse field over its own grid, by the
// quadrature the overlaps use: the flux (1/2)∫(E×H)·z, the magnitudes of
// its two parts (1/2)∫(|Ex Hy| + |Ey Hx|), and the norms ∫|Et|² and ∫|Ht|².
struct FieldSums {
    cx flux = 0;
    double parts = 0, e2 = 0, h2 = 0;
};

FieldSums SumsOn(wgVMProfile& p)
{
    FieldSums s;
    const wgProfileGrid& g = p.grid;
    const IntegWeight wx(g.nx), wy(g.ny);
    if (!wx.valid() || !wy.valid()) return s;
    const double dA = (g.xmax - g.xmin) / g.nx * ((g.ymax - g.ymin) / g.ny);
    wgVMPLine line;
    for (int ix = 0; ix <= g.nx; ++ix) {
        p.GetLine(line, ix);
        if (zrerr() || line.size < g.ny + 1) return FieldSums();
        for (int iy = 0; iy <= g.ny; ++iy) {
            const double w = wx.weight(ix) * wy.weight(iy) * dA;
            const cx ex = ValueAt(line, p, 0, iy), ey = ValueAt(line, p, 1, iy);
            const cx hx = ValueAt(line, p, 3, iy), hy = ValueAt(line, p, 4, iy);
            s.flux += w * (ex * hy - ey * hx);
            s.parts += w * (std::abs(ex * hy) + std::abs(ey * hx));
            s.e2 += w * (std::norm(ex) + std::norm(ey));
            s.h2 += w * (std::norm(hx) + std::norm(hy));
        }
    }
    s.flux *= 0.5;
    s.parts *= 0.5;
    return s;
}

cx PowerOn(wgVMProfile& p) { return SumsOn(p).flux; }

// Refuses a mode that the transform grid cannot carry; carries says what
// the grid carries of what.
void RefuseMode(const FSgrid& g, const char* carries, const char* side)
{
    zrerr().set(
        "FreeSpace error\nthe %d x %d transform grid over a %.4g x %.4g um box carries %s\nIncrease FF Grid (nxsize, "
        "nysize), the mode grid (nx, ny) or decrease the nearfield scale factor; an evanescent mode (neff mostly "
        "imaginary) or one near cut-off that fills its window is carried by no grid: keep fewer modes (in the %s "
        "guide's mode list maxnmodes, or evend above 0 for propagating modes only)\n",
        g.nx + 1, g.ny + 1, g.x1 - g.x0, g.y1 - g.y0, carries, side);
}

// A mode the transform grid cannot carry: the launched field on the grid
// far from the field on the mode's own grid (sampling too coarse for its
// width, or a box that cuts its tails).  A propagating mode is compared by
// its power.  The flux of an evanescent mode (β² ≤ 0), or of any mode whose
// flux is less than half the magnitudes of its parts, is reactive: a sum
// of near-cancelling parts (the TE-like and TM-like ones of an evanescent
// mode have admittances of opposite sign), whose ratio between the grids
// may land near 1 in magnitude with the sign turned while the field is
// badly sampled.  Such a mode is compared by the norms of its field, which
// no cancellation hides, and then by its flux as a complex number: its
// overlaps are sums of the same near-cancelling kind, as far off as its
// flux.  The message names the mode by its effective index, so that the
// user can tell it from a mode the grids should carry, and gives the mode
// list's settings that drop it.
bool GridCarries(wgVMProfile& launched, wgVMProfile& sampled, const char* side, int k, const wgEval& mode,
                 const FSgrid& g)
{
    const FieldSums own = SumsOn(launched), onGrid = SumsOn(sampled);
    if (zrerr()) return false;
    const cx neff = mode.solverParms.lambda.GetValue() > 0 ? mode.beta() / mode.ko() : cx(0);
    char what[320];
    const bool reactive = mode.revalCx().real() <= 0 || std::abs(own.flux) < 0.5 * own.parts;
    if (!reactive) {
        const double p = own.flux != cx(0) ? std::abs(onGrid.flux / own.flux) : 0;
        if (std::abs(p - 1) <= kFSResolveTolerance) return true;
        std::snprintf(what, sizeof what, "%.4g of the power of %s mode %d (neff %.6g%+.3gi), not within %g of 1", p,
                      side, k, neff.real(), neff.imag(), kFSResolveTolerance);
        RefuseMode(g, what, side);
        return false;
    }
    const double e = own.e2 > 0 ? onGrid.e2 / own.e2 : 0, h = own.h2 > 0 ? onGrid.h2 / own.h2 : 0;
    const bool byE = std::abs(e - 1) >= std::abs(h - 1);
    const double q = byE ? e : h;
    if (std::abs(q - 1) > kFSResolveTolerance) {
        std::snprintf(what, sizeof what,
                      "%.4g of the field norm (the integral of |%c|^2) of %s mode %d (neff %.6g%+.3gi), not within %g "
                      "of 1 (its flux is reactive, a sum of near-cancelling parts, so its field is compared by its "
                      "norms)",
                      q, byE ? 'E' : 'H', side, k, neff.real(), neff.imag(), kFSResolveTolerance);
        RefuseMode(g, what, side);
        return false;
    }
    const cx r = own.flux != cx(0) ? onGrid.flux / own.flux : cx(0);
    if (std::abs(r - 1.0) <= kFSResolveTolerance) return true;
    std::snprintf(what, sizeof what,
                  "%.4g%+.4gi times the reactive flux (E x H, a sum of near-cancelling parts) of %s mode %d (neff "
                  "%.6g%+.3gi), not within %g of 1 (its overlaps are sums of the same kind)",
                  r.real(), r.imag(), side, k, neff.real(), neff.imag(), kFSResolveTolerance);
    RefuseMode(g, what, side);
    return false;
}

// Whether every plane-wave vector (a row of W) lies on the frequencies 0
// along x (alongX) or along y: its field the same at every point of that
// axis, so that the periodic box is the field's own continuation.
bool InvariantAlong(const Matrix<cx>& W, int Nx, int Ny, bool alongX)
{
    const int P = W.get_cols(), NN = Nx * Ny;
    for (int k = 1; k <= W.get_rows(); ++k) {
        const cx* w = &W(k, 1);
        double on = 0, off = 0;
        for (int p = 0; p < P; ++p) {
            const int q = p % NN, px = q / Ny, py = q % Ny;
            if ((alongX ? px : py) == 0)
                on += std::norm(w[p]);
            else
                off += std::norm(w[p]);
        }
        if (off > 1e-20 * (on + off)) return false;
    }
    return true;
}

// The scale factor along an axis at which the coupling to a window half a
// box away would fall to the tolerance.  The gap's grazing waves fall off
// as the distance to the power 3/2 along one axis, but the coupling of a
// slab's mode across a thin gap was seen to fall only as the power 1.2
// over the boxes that matter: that slower rate names a scale that is
// enough rather than one that is refused again.
double ScaleToHold(double scale, double reach)
{
    return scale * std::pow(reach / kFSBoxTolerance, 1 / 1.2);
}

Matrix<cx> Sum(const Matrix<cx>& a, const Matrix<cx>& b)
{
    Matrix<cx> s = a;
    for (int i = 1; i <= s.get_rows(); ++i)
        for (int j = 1; j <= s.get_cols(); ++j) s(i, j) += b(i, j);
    return s;
}

wgVMProfile* ProfileOf(wgEval* m)
{
    wgVMProfile* p = m ? m->profile.Profile() : nullptr;
    return p;
}

// One side's modes launched into the uniform medium n and sampled on the
// side's transform grid: their plane-wave vectors (rows of W), their
// overlap targets, and the tilted first mode as the facet's reference.
bool LaunchSide(const Array1d<wgEval*>& modes, const FSgrid& sideGrid, double rot, double htilt, double vtilt,
                double n, wgVMProfile& ref, Matrix<cx>& W, Targets& t, int routinetype, const char* side)
{
    const int m = modes.get_ubd(), P = PlaneWaveCount(sideGrid, routinetype);
    W.alloc(m, P);
    InitTargets(t, m, sideGrid);
    Vector<cx> v;
    for (int k = 1; k <= m; ++k) {
        wgVMProfile* src = ProfileOf(modes[k]);
        if (!src) {
            CodeError("EvalTRSpaceJoin", "svutils", __LINE__);
            return false;
        }
        wgVMProfile turned;
        wgVMProfile* A = src;
        if (rot != 0) {
            turned.grid = src->grid;
            turned.ResampleFrom(*src, rot);
            if (zrerr()) return false;
            A = &turned;
        }
        wgVMProfile FF;
        {
            wgVMProfile N;
            BuildNearfield1(N, *A, htilt, vtilt, n);
            if (zrerr()) return false;
            FF.grid = ProfileGridOf(sideGrid);
            FF.ResampleFrom(N, 0);
            if (zrerr() || !GridCarries(N, FF, side, k, *modes[k], sideGrid)) return false;
        }
        FF.setBeta(src->getBeta());
        // The mode's norm by the quadrature of the transform grid, on which
        // every overlap of the joint is taken: normalised by its own finer
        // grid instead, a mode that the coarser grid integrates a little
        // high would couple to itself by more than 1 across a vanishing
        // gap, a gain.
        {
            wgVMProfile tilted, sampled;
            TiltedProfileCopy(tilted, *A, htilt, vtilt);
            if (zrerr()) return false;
            sampled.grid = ProfileGridOf(sideGrid);
            sampled.ResampleFrom(tilted, 0);
            if (zrerr()) return false;
            const cx own = PowerOn(tilted), there = PowerOn(sampled);
            if (zrerr()) return false;
            if (own == cx(0) || there == cx(0)) {
                zrerr().set("FreeSpace error\n%s mode %d carries no power on the %d x %d transform grid\n", side, k,
                            sideGrid.nx + 1, sideGrid.ny + 1);
                return false;
            }
            FF.normSq = (src->normSq != cx(0) ? src->normSq : cx(1)) * (there / own);
            if (k == 1) {
                ref.CopyFrom(sampled);
                if (zrerr()) return false;
            }
        }
        ProfileSpectrum(v, FF, routinetype);
        if (zrerr()) return false;
        if (v.size() != P) {
            CodeError("EvalTRSpaceJoin", "svutils", __LINE__);
            return false;
        }
        const cx norm = FF.normSq != cx(0) ? 1.0 / std::sqrt(FF.normSq) : cx(1);
        cx* row = &W(k, 1);
        const cx* vb = v.get_block();
        for (int p = 0; p < P; ++p) row[p] = norm * vb[p];
        if (!SetTarget(t, k, FF, sideGrid)) return false;
        Breathe();
        if (zrerr()) return false;
    }
    return true;
}

// Direct facet reflection of one side's modes against its uniform medium.
bool DirectReflection(Matrix<cx>& D, const Array1d<wgEval*>& modes, double n, double htilt, double vtilt)
{
    const int m = modes.get_ubd();
    D.alloc(m, m);
    wgVMProfile* first = ProfileOf(modes[1]);
    if (!first) {
        CodeError("EvalTRSpaceJoin", "svutils", __LINE__);
        return false;
    }
    wgVMProfile medium;
    medium.SetGrid(first->grid, false);
    medium.Zero(false);
    if (zrerr()) return false;
    const float e = ClampTiny(n * n);
    wgVMPLine l;
    for (int i = 0; i <= medium.grid.nx; ++i) {
        medium.GetStoredLine(l, i);
        if (zrerr() || l.size < medium.grid.ny + 1) return false;
        for (int j = 0; j <= medium.grid.ny; ++j) l.re[6][j] = e;
    }
    l.release();
    const double tilts[4] = {htilt, 0, vtilt, 0};
    for (int mi = 1; mi <= m; ++mi)
        for (int c = 1; c <= m; ++c) {
            wgVMProfile* pm = ProfileOf(modes[mi]);
            wgVMProfile* pc = ProfileOf(modes[c]);
            if (!pm || !pc) {
                CodeError("EvalTRSpaceJoin", "svutils", __LINE__);
                return false;
            }
            cx o1 = 0, o2 = 0;
            wgCalcVMPOverlap(*pm, *pc, medium, tilts, o1, o2, WG_OV_FRESNEL_RIX | WG_OV_SHARED_TILT, nullptr,
                             nullptr, false);
            D(c, mi) = o1;
            Breathe();
            if (zrerr()) return false;
        }
    return true;
}

}  // namespace

int FSTransformSize(int requested)
{
    if (requested < 32) return 16;
    int N = 32;
    while (N <= requested / 2) N *= 2;
    return N;
}

void TiltedProfileCopy(wgVMProfile& out, wgVMProfile& profile, double h_tilt, double v_tilt)
{
    out.CopyFrom(profile);
    if (zrerr()) return;
    if (h_tilt != 0 || v_tilt != 0) {
        out.MakeComplex();
        if (out.xSym != 0 || out.ySym != 0) out.Unfold(v_tilt != 0, h_tilt != 0);
        out.tiltVMP(h_tilt, v_tilt);
        if (zrerr()) return;
    }
    const double cv = std::cos(v_tilt * kDeg), ch = std::cos(h_tilt * kDeg);
    out.grid.xmin /= cv;
    out.grid.xmax /= cv;
    out.grid.ymin /= ch;
    out.grid.ymax /= ch;
}

void ProfileSpectrum(Vector<cx>& out, wgVMProfile& profile, int routinetype)
{
    if (zrerr()) return;
    const int Nx = profile.grid.nx + 1, Ny = profile.grid.ny + 1, NN = Nx * Ny;
    int comps[4];
    const int nb = BlockComponents(routinetype, comps);
    out.alloc(nb * NN);
    cx* o = out.get_block();
    wgVMPLine line;
    for (int i = 0; i < Nx; ++i) {
        profile.GetLine(line, i);
        if (zrerr() || line.size < Ny) {
            if (!zrerr()) ZRCODEERROR("ProfileSpectrum");
            return;
        }
        for (int j = 0; j < Ny; ++j)
            for (int b = 0; b < nb; ++b) o[size_t(b) * NN + size_t(i) * Ny + j] = ValueAt(line, profile, comps[b], j);
    }
    line.release();
    for (int b = 0; b < nb; ++b)
        if (!Transform2D(o + size_t(b) * NN, Nx, Ny, +1)) return;
}

void PlaneWaveField(wgVMProfile& out, const Vector<cx>& v, const FSgrid& grid, int routinetype, double n,
                    double beta)
{
    if (zrerr()) return;
    const int Nx = grid.nx + 1, Ny = grid.ny + 1, NN = Nx * Ny;
    int comps[4];
    const int nb = BlockComponents(routinetype, comps);
    if (v.size() != nb * NN) {
        ZRCODEERROR("PlaneWaveField");
        return;
    }
    std::vector<cx> blocks(v.get_block(), v.get_block() + size_t(nb) * NN);
    for (int b = 0; b < nb; ++b)
        if (!Transform2D(blocks.data() + size_t(b) * NN, Nx, Ny, -1)) return;
    out.SetGrid(ProfileGridOf(grid), true);
    out.Zero(false);
    if (zrerr()) return;
    const float eps = ClampTiny(n * n);
    wgVMPLine line;
    for (int i = 0; i < Nx; ++i) {
        out.GetStoredLine(line, i);
        if (zrerr() || line.size < Ny) {
            if (!zrerr()) ZRCODEERROR("PlaneWaveField");
            return;
        }
        for (int j = 0; j < Ny; ++j) {
            for (int b = 0; b < nb; ++b) {
                const cx f = blocks[size_t(b) * NN + size_t(i) * Ny + j] / double(NN);
                line.re[comps[b]][j] = ClampTiny(f.real());
                line.im[comps[b]][j] = ClampTiny(f.imag());
            }
            line.re[6][j] = eps;
            line.im[6][j] = 0;
        }
    }
    line.release();
    out.setBeta(beta);
    out.components = WG_CPT_ALL;
}

void FacetReflectionArray(std::vector<cx>& r, wgVMProfile& reference, double nm)
{
    const int Nx = reference.grid.nx + 1, Ny = reference.grid.ny + 1;
    r.assign(size_t(Nx) * Ny, cx(0));
    wgVMPLine line;
    for (int i = 0; i < Nx; ++i) {
        reference.GetLine(line, i);
        if (zrerr() || line.size < Ny) {
            if (!zrerr()) ZRCODEERROR("FacetReflectionArray");
            return;
        }
        for (int j = 0; j < Ny; ++j) {
            const float e = line.re[6][j];
            if (e == kUndefined) continue;
            const cx local = std::sqrt(cx(e, line.im[6] ? double(line.im[6][j]) : 0.0));
            cx t12, t21, r12, r21;
            oo_prefac1(t12, t21, r12, r21, cx(nm, 0), local, nullptr, nullptr);
            r[size_t(i) * Ny + j] = r12;
        }
    }
}

void ApplyFacetReflection(const std::vector<cx>& r, Matrix<cx>& M, int Nx, int Ny, int routinetype)
{
    if (zrerr()) return;
    const int P = M.get_rows();
    std::vector<cx> col(static_cast<size_t>(P));
    for (int k = 1; k <= M.get_cols(); ++k) {
        for (int p = 1; p <= P; ++p) col[size_t(p - 1)] = M(p, k);
        if (!FacetMultiply(r, col.data(), Nx, Ny, routinetype)) return;
        for (int p = 1; p <= P; ++p) M(p, k) = col[size_t(p - 1)];
    }
}

void EvalTRSpaceJoin(wgTRmatrix& TR, double xoff, double yoff, double h_tilt1, double h_tilt2, double v_tilt1,
                     double v_tilt2, double rotation1, double rotation2, const Array1d<wgEval*>& left,
                     const Array1d<wgEval*>& right, double xscale, double yscale, int nxsize, int nysize,
                     int routinetype, double nL, double nR, const List<wgLayer>& layers, int order, Matrix<cx>& U,
                     Matrix<cx>& V, Array1d<TRstructV>& partial, FSgrid& grid)
{
    if (zrerr()) return;
    const int mL = left.get_ubd(), mR = right.get_ubd();
    // The counts first: an empty side has no first mode to read.
    if (mL < 1 || mR < 1) {
        TR.SetIdentity(std::max(mL, 0), std::max(mR, 0));
        return;
    }
    wgVMProfile* PL = ProfileOf(left[1]);
    wgVMProfile* PR = ProfileOf(right[1]);
    if (!PL || !PR) {
        CodeError("EvalTRSpaceJoin", "svutils", __LINE__);
        return;
    }
    if (xscale < 1 || yscale < 1) {
        zrerr().set("FreeSpace Box Scale cannot be smaller than 1\n");
        return;
    }
    if (routinetype < 0 || routinetype > 2) {
        CodeError("EvalTRSpaceJoin", "svutils", __LINE__);
        return;
    }
    if (wgMsgLevel >= 1) lprintf("Calculating 2d-Overlaps\n");
    TR.SetIdentity(mL, mR);
    const double lambda = PL->lambda;
    const double hwLx = PL->guideWidth * 0.5 / std::cos(v_tilt1 * kDeg);
    const double hwLy = PL->guideHeight * 0.5 / std::cos(h_tilt1 * kDeg);
    const double hwRx = PR->guideWidth * 0.5 / std::cos(v_tilt2 * kDeg);
    const double hwRy = PR->guideHeight * 0.5 / std::cos(h_tilt2 * kDeg);
    double x0 = std::min(-hwLx, xoff - hwRx), x1 = std::max(hwLx, xoff + hwRx);
    double y0 = std::min(-hwLy, yoff - hwRy), y1 = std::max(hwLy, yoff + hwRy);
    const double dx = (x1 - x0) * (xscale - 1) * 0.5, dy = (y1 - y0) * (yscale - 1) * 0.5;
    x0 -= dx;
    x1 += dx;
    y0 -= dy;
    y1 += dy;
    const int Nx = FSTransformSize(nxsize), Ny = FSTransformSize(nysize);
    if (Nx > kWgMaxFFT || Ny > kWgMaxFFT || (long long)Nx * Ny > kWgMaxFFTPoints) {
        zrerr().set("FreeSpace error\ntransform of %d x %d points above the limit of %d per axis and %lld in all\n",
                    Nx, Ny, int(kWgMaxFFT), kWgMaxFFTPoints);
        return;
    }
    if (!(x1 > x0) || !(y1 > y0)) {
        zrerr().set("FreeSpace error\nthe guide windows have no extent\n");
        return;
    }
    bool undersampled = false;
    if (int(2 * hwLx * Nx / (x1 - x0) - 1) < 4 || int(2 * hwLy * Ny / (y1 - y0) - 1) < 4) {
        zrerr().set(
            "FreeSpace error\nLHS Nearfield was sampled < 4 times in x or y direction\nIncrease FF Grid or decrease "
            "nearfield scale factor\n");
        undersampled = true;
    }
    if (int(2 * hwRx * Nx / (x1 - x0) - 1) < 4 || int(2 * hwRy * Ny / (y1 - y0) - 1) < 4) {
        zrerr().set(
            "FreeSpace error\nRHS Nearfield was sampled < 4 times in x or y direction\nIncrease FF Grid or decrease "
            "nearfield scale factor\n");
        undersampled = true;
    }
    grid.nx = Nx - 1;
    grid.ny = Ny - 1;
    grid.x0 = x0 + hwLx;
    grid.x1 = x1 + hwLx;
    grid.y0 = y0 + hwLy;
    grid.y1 = y1 + hwLy;
    FSgrid rgrid = grid;
    rgrid.x0 = x0 - (xoff - hwRx);
    rgrid.x1 = x1 - (xoff - hwRx);
    rgrid.y0 = y0 - (yoff - hwRy);
    rgrid.y1 = y1 - (yoff - hwRy);
    TR.lr.zero();
    TR.ll.zero();
    TR.rl.zero();
    TR.rr.zero();
    TR.SetIdentity(mL, mR);
    if (undersampled) return;

    wgVMProfile refL, refR;
    Targets TL, TRt;
    if (!LaunchSide(left, grid, rotation1, h_tilt1, v_tilt1, nL, refL, U, TL, routinetype, "LHS")) return;
    if (!LaunchSide(right, rgrid, rotation2, h_tilt2, v_tilt2, nR, refR, V, TRt, routinetype, "RHS")) return;

    TRstructV S;
    CascadeLayers(S, grid, nL, nR, routinetype, lambda, layers, partial);
    if (zrerr()) return;
    std::vector<cx> rL, rR;
    if (order == 1) {
        FacetReflectionArray(rL, refL, nL);
        FacetReflectionArray(rR, refR, nR);
        if (zrerr()) return;
    }
    Matrix<cx> DL, DR;
    if (!DirectReflection(DL, left, nL, h_tilt1, v_tilt1)) return;
    if (!DirectReflection(DR, right, nR, h_tilt2, v_tilt2)) return;

    if (order != 0 && order != 1) {
        zrerr().set("cannot calculate to order %d\n", order);
        return;
    }
    // Light from the left: across with lr, back with ll, the far side's
    // reflection rr, back across with rl; from the right the roles swap.
    Matrix<cx> lr, ll, rl, rr;
    BoxReach reach;
    reach.openX = !(InvariantAlong(U, Nx, Ny, true) && InvariantAlong(V, Nx, Ny, true));
    reach.openY = !(InvariantAlong(U, Nx, Ny, false) && InvariantAlong(V, Nx, Ny, false));
    if (!Respond(lr, ll, U, S.lr, S.ll, S.rr, S.rl, TRt, TL, rR, rL, order, Nx, Ny, routinetype, reach)) return;
    if (!Respond(rl, rr, V, S.rl, S.rr, S.ll, S.lr, TL, TRt, rL, rR, order, Nx, Ny, routinetype, reach)) return;
    if (zrerr()) return;
    const double reachX = std::max(reach.worst[0], reach.worst[2]), reachY = std::max(reach.worst[1], reach.worst[2]);
    if (reachX > kFSBoxTolerance || reachY > kFSBoxTolerance) {
        char need[160] = "";
        if (reachX > kFSBoxTolerance && reachY > kFSBoxTolerance)
            std::snprintf(need, sizeof need, "xscale to about %.3g and yscale to about %.3g",
                          ScaleToHold(xscale, reachX), ScaleToHold(yscale, reachY));
        else if (reachX > kFSBoxTolerance)
            std::snprintf(need, sizeof need, "xscale to about %.3g", ScaleToHold(xscale, reachX));
        else
            std::snprintf(need, sizeof need, "yscale to about %.3g", ScaleToHold(yscale, reachY));
        zrerr().set("FreeSpace error\nthe %.4g x %.4g um box cuts the field diffracted across the gap: a window half "
                    "a box away receives %.2g of it, more than %g (the transform repeats the windows one box apart)\n"
                    "Increase the nearfield scale factor: %s, with nxsize and nysize for the same spacing\n",
                    x1 - x0, y1 - y0, std::max(reachX, reachY), kFSBoxTolerance, need);
        return;
    }
    TR.lr = lr;
    TR.ll = Sum(DL, ll);
    TR.rl = rl;
    TR.rr = Sum(DR, rr);
}
