// The profile integrals of the mode data: sums over the field sample of one
// mode, on single-precision grids of the derived quantities.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterial.h"

namespace {

using cx = std::complex<double>;
using S = wgModeFieldSample;

constexpr double kEps0 = 8.85418782e-12, kLight = 299792458.0;
constexpr double K = 0.002654418730151462;  // kEps0 * kLight
const float kClear = 1e-30f;                // values below are taken as 0
constexpr double kIndexTol = 1e-7, kRatioGuard = 1e-20;
constexpr int kAngles = 100;

enum { SX = 0, SY, XX, YY, ZZ, NQ };

// The five (sliced: six, with ε) quantity grids at the nodes.
struct Grids {
    int nx = 0, ny = 0;
    double dx = 0, dy = 0;
    std::vector<float> q[NQ], eps;
    float At(int k, int i, int j) const { return q[k][size_t(i) * size_t(ny + 1) + size_t(j)]; }
    float Eps(int i, int j) const { return eps[size_t(i) * size_t(ny + 1) + size_t(j)]; }
};

float Cleared(double v)
{
    const float f = float(v);
    return std::fabs(f) < kClear ? 0.0f : f;
}

// Poynting terms: the fibre routine takes |Re(E conj H)|, the sliced one
// |E conj H|; both are |E H| for a real field.
Grids MakeGrids(const S& p, bool sliced)
{
    Grids g;
    g.nx = p.grid.nx;
    g.ny = p.grid.ny;
    g.dx = (p.grid.xmax - p.grid.xmin) / g.nx;
    g.dy = (p.grid.ymax - p.grid.ymin) / g.ny;
    const size_t n = size_t(g.nx + 1) * size_t(g.ny + 1);
    for (auto& v : g.q) v.resize(n);
    if (sliced) g.eps.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const cx ex = p.comp[S::EX][k], ey = p.comp[S::EY][k], ez = p.comp[S::EZ][k];
        const cx hx = p.comp[S::HX][k], hy = p.comp[S::HY][k];
        const cx sx = ex * std::conj(hy), sy = ey * std::conj(hx);
        g.q[SX][k] = Cleared(sliced ? std::abs(sx) : std::fabs(sx.real()));
        g.q[SY][k] = Cleared(sliced ? std::abs(sy) : std::fabs(sy.real()));
        g.q[XX][k] = Cleared(std::norm(ex));
        g.q[YY][k] = Cleared(std::norm(ey));
        g.q[ZZ][k] = Cleared(std::norm(ez));
        if (sliced) g.eps[k] = float(k < p.eps.size() ? p.eps[k] : 0.0);
    }
    return g;
}

bool Usable(const S& p)
{
    if (zrerr() != 0 || p.grid.nx <= 0 || p.grid.ny <= 0) return false;
    const size_t n = size_t(p.grid.nx + 1) * size_t(p.grid.ny + 1);
    for (const auto& c : p.comp)
        if (c.size() != n) return false;
    return true;
}

// The absorption of a layer per axis, 1/µm.
void Absorption(wgLayer& l, double lambda, double a[3])
{
    if (MaterB* m = l.getMaterial()) {
        const DStensor t = m->alphaani(l.mx.GetValue(), l.my.GetValue(), lambda, l.T.GetValue());
        a[0] = t.xx.GetValue();
        a[1] = t.yy.GetValue();
        a[2] = t.zz.GetValue();
    } else {
        a[0] = l.alphaCM.xx.GetValue() / 10000;
        a[1] = l.alphaCM.yy.GetValue() / 10000;
        a[2] = l.alphaCM.zz.GetValue() / 10000;
    }
}

struct Sums {
    double Px = 0, Py = 0, P = 0, L = 0, GE = 0, GEy = 0, F = 0, I1 = 0, I2 = 0;
};

// The five quantities at a point of cell (i, j), at fractions fu, fv of its
// sides.  A product of two bilinear interpolants of |E|^2 misses the peak of
// a mode by O(h^2): on the grids users plot (40 nodes across a fibre mode)
// that moved the effective area by more than a per cent and made it depend
// on the grid.  Cubic convolution through the 4 x 4 nodes around the cell
// is exact for quadratics, so the integrals agree with the field's own to
// O(h^3) on any grid; it is bounded below by the smallest of those nodes so
// that a jump of the field (a high-contrast interface) cannot give a
// negative density.  Cells on the window's edge, lacking the outer nodes,
// interpolate bilinearly.
void CubicWeights(double t, double w[4])
{
    const double t2 = t * t, t3 = t2 * t;
    w[0] = (-t3 + 2 * t2 - t) / 2;
    w[1] = (3 * t3 - 5 * t2 + 2) / 2;
    w[2] = (-3 * t3 + 4 * t2 + t) / 2;
    w[3] = (t3 - t2) / 2;
}

void Interpolate(const Grids& g, int i, int j, double fu, double fv, double val[NQ])
{
    if (i < 1 || j < 1 || i + 2 > g.nx || j + 2 > g.ny) {
        for (int c = 0; c < NQ; ++c)
            val[c] = (g.At(c, i, j) * (1 - fv) + g.At(c, i, j + 1) * fv) * (1 - fu) +
                     (g.At(c, i + 1, j) * (1 - fv) + g.At(c, i + 1, j + 1) * fv) * fu;
        return;
    }
    double wu[4], wv[4];
    CubicWeights(fu, wu);
    CubicWeights(fv, wv);
    for (int c = 0; c < NQ; ++c) {
        double sum = 0, low = g.At(c, i - 1, j - 1);
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
                const double q = g.At(c, i - 1 + a, j - 1 + b);
                sum += wu[a] * wv[b] * q;
                low = std::min(low, q);
            }
        val[c] = std::max(sum, low);
    }
}

void Clear(wgModeData& d)
{
    d.a_eff = d.alpha = d.gammaE = d.gammaEy = d.fillFac = 0;
    d.tefrac = 0;
}

}  // namespace

void wgModeData::CalcIntegrals2D(FWGuide& guide, const wgModeFieldSample& p, wgModeData& d, int& done)
{
    if (!Usable(p)) return;
    Clear(d);
    const Grids g = MakeGrids(p, false);
    const double h = (g.dx + g.dy) / 2;
    const double xc = (p.grid.xmin + p.grid.xmax) / 2, yc = (p.grid.ymin + p.grid.ymax) / 2;
    const double dphi = 2 * M_PI / kAngles;
    Sums s;
    double r0 = 0;
    for (int k = 1; k <= guide.nLayers() && zrerr() == 0; ++k) {
        wgLayer& ring = guide.layer(k);
        const double t = ring.size.GetValue(), n = ring.nr.xx.GetValue();
        double a[3];
        Absorption(ring, guide.getLambda(), a);
        const double ms = 3 * t / h + 0.5;
        const int m = ms <= 3 ? 3 : int(ms);
        const double q = t / (2 * m);
        for (int si = 1; si <= m; ++si) {
            const double r = r0 + (2 * si - 1) * q, w = r * 2 * q * dphi;
            for (int ai = 0; ai < kAngles; ++ai) {
                const double phi = ai * dphi;
                const double u = (xc + r * std::cos(phi) - p.grid.xmin) / g.dx;
                const double v = (yc + r * std::sin(phi) - p.grid.ymin) / g.dy;
                const int i = int(u), j = int(v);
                double val[NQ] = {0, 0, 0, 0, 0};
                if (u >= 0 && v >= 0 && i < g.nx && j < g.ny) Interpolate(g, i, j, u - i, v - j, val);
                const double e = val[XX] + val[YY] + val[ZZ];
                s.Px += w * val[SX];
                s.Py += w * val[SY];
                s.L += (a[0] * val[XX] + a[1] * val[YY] + a[2] * val[ZZ]) * n * w;
                s.I1 += e * w;
                s.I2 += e * e * w;
                if (ring.cfseg) {
                    s.F += (val[SX] + val[SY]) * w;
                    s.GE += e * n * w;
                    s.GEy += val[YY] * n * w;
                }
            }
        }
        r0 += t;
    }
    s.P = s.Px + s.Py;
    if (!p.hasBeta)
        d.alpha = 0;
    else if (p.beta.real() <= 1e-8)
        d.alpha = -1;
    else if (s.P > 0)
        d.alpha = s.L * K / s.P;
    if (s.P > 0) {
        d.gammaE = s.GE * kEps0 * kLight / s.P;
        d.gammaEy = s.GEy * kEps0 * kLight / s.P;
        d.fillFac = s.F / s.P;
        d.a_eff = s.I1 * s.I1 / s.I2;
        d.tefrac = int(s.Px / s.P * 100 + 0.499);
    }
    done |= 0xbb;
}

void wgModeData::CalcIntegralsSliced(RWGuide& guide, const wgModeFieldSample& p, wgModeData& d, int& done)
{
    if (!Usable(p)) return;
    Clear(d);
    const Grids g = MakeGrids(p, true);
    const double dx = g.dx, dy = g.dy;
    const double x0 = -p.grid.xmin, y0 = -p.grid.ymin;  // the structure's origin from the first node
    Sums s;
    double b = x0;
    wgSlabWG slab;
    for (int si = 1; si <= guide.nSlices() && zrerr() == 0; ++si) {
        const double dEdge = b + guide.slice(si).width.GetValue();
        const int e0 = int(b / dx + kIndexTol), e1 = int(dEdge / dx - kIndexTol + 1);
        if (e0 >= e1) {
            b = dEdge;
            continue;
        }
        const double bL = b - e0 * dx, bR = e1 * dx - dEdge;
        guide.GetSliceSlab(si, slab);
        double y = y0;
        for (int li = 1; li <= slab.nLayers() && zrerr() == 0; ++li) {
            wgLayer& layer = slab.layer(li);
            const double c = y + layer.size.GetValue();
            const int j0 = int(y / dy + kIndexTol), j1 = int(c / dy - kIndexTol + 1);
            if (j0 >= j1) {
                y = c;
                continue;
            }
            const double cL = y - j0 * dy, cR = j1 * dy - c;
            const double epsL = layer.eps.xx.real();
            const double nr11 = layer.nr.xx.GetValue(), nr22 = layer.nr.yy.GetValue();
            double a[3];
            Absorption(layer, guide.getLambda(), a);
            const double rLL = std::sqrt(bL * bL + cL * cL) + kRatioGuard;
            const double rRL = std::sqrt(bR * bR + cL * cL) + kRatioGuard;
            const double rLT = std::sqrt(bL * bL + cR * cR) + kRatioGuard;
            const double rRT = std::sqrt(bR * bR + cR * cR) + kRatioGuard;
            for (int j = j0; j < g.ny && j < j1; ++j) {
                const bool firstRow = j == j0, lastRow = j == j1 - 1;
                for (int e = e0; e < g.nx && e < e1; ++e) {
                    const bool firstCol = e == e0, lastCol = e == e1 - 1;
                    // Corners 0 (e, j), 1 (e, j+1), 2 (e+1, j+1), 3 (e+1, j).
                    const int ci[4] = {e, e, e + 1, e + 1}, cj[4] = {j, j + 1, j + 1, j};
                    double v[4][NQ];
                    for (int l = 0; l < 4; ++l)
                        for (int k = 0; k < NQ; ++k) v[l][k] = g.At(k, ci[l], cj[l]);
                    double A4 = dx * dy / 4;
                    if (firstRow || lastRow || firstCol || lastCol) {
                        const double bl = firstCol ? bL : 0, br = lastCol ? bR : 0;
                        const double cl = firstRow ? cL : 0, cr = lastRow ? cR : 0;
                        double fx[4] = {1, 1, 1, 1}, fy[4] = {1, 1, 1, 1}, f[4];
                        bool mark[4] = {false, false, false, false};
                        for (int l = 0; l < 4; ++l) f[l] = g.Eps(ci[l], cj[l]) / epsL;
                        if (firstCol) {
                            mark[0] = mark[1] = true;
                            fx[0] = f[0];
                            fx[1] = f[1];
                        }
                        if (lastCol) {
                            mark[2] = mark[3] = true;
                            fx[3] = f[3];
                            fx[2] = f[2];
                        }
                        if (firstRow) {
                            mark[0] = mark[3] = true;
                            fy[0] = f[0];
                            fy[3] = f[3];
                            if (firstCol) {
                                fx[0] = (f[0] - 1) * bL / rLL + 1;
                                fy[0] = (f[0] - 1) * cL / rLL + 1;
                            }
                            if (lastCol) {
                                fx[3] = (f[3] - 1) * bR / rRL + 1;
                                fy[3] = (f[3] - 1) * cL / rRL + 1;
                            }
                        }
                        if (lastRow) {
                            mark[1] = mark[2] = true;
                            fy[1] = f[1];
                            fy[2] = f[2];
                            if (firstCol) {
                                fx[1] = (f[1] - 1) * bL / rLT + 1;
                                fy[1] = (f[1] - 1) * cR / rLT + 1;
                            }
                            if (lastCol) {
                                fx[2] = (f[2] - 1) * bR / rRT + 1;
                                fy[2] = (f[2] - 1) * cR / rRT + 1;
                            }
                        }
                        for (int l = 0; l < 4; ++l)
                            if (mark[l]) {
                                v[l][XX] *= fx[l] * fx[l];
                                v[l][YY] *= fy[l] * fy[l];
                                v[l][SX] *= fx[l];
                                v[l][SY] *= fy[l];
                            }
                        // Move the marked corners onto the cell's part inside
                        // the layer, interpolating between corrected values.
                        double cv[4][NQ];
                        for (int l = 0; l < 4; ++l)
                            for (int k = 0; k < NQ; ++k) cv[l][k] = v[l][k];
                        const int ly[4] = {1, 0, 3, 2}, lx[4] = {3, 2, 1, 0}, ld[4] = {2, 3, 0, 1};
                        for (int l = 0; l < 4; ++l) {
                            if (!mark[l]) continue;
                            const double sx = (l <= 1 ? bl : br) / dx, sy = (l == 0 || l == 3 ? cl : cr) / dy;
                            for (int k = 0; k < NQ; ++k)
                                v[l][k] = (1 - sx) * (1 - sy) * cv[l][k] + sy * (1 - sx) * cv[ly[l]][k] +
                                          sx * sy * cv[ld[l]][k] + sx * (1 - sy) * cv[lx[l]][k];
                        }
                        A4 = (dx - bl - br) * (dy - cl - cr) / 4;
                    }
                    double sum[NQ] = {0, 0, 0, 0, 0};
                    for (int l = 0; l < 4; ++l)
                        for (int k = 0; k < NQ; ++k) sum[k] += v[l][k];
                    const double tot = sum[XX] + sum[YY] + sum[ZZ];
                    s.P += (sum[SX] + sum[SY]) * A4;
                    s.Px += sum[SX] * A4;
                    s.L += (nr11 * a[0] * sum[XX] + nr22 * a[1] * sum[YY] + nr11 * a[2] * sum[ZZ]) * A4;
                    s.I1 += tot * A4;
                    s.I2 += tot * tot * A4 / 4;
                    if (layer.cfseg) {
                        s.GE += (nr11 * sum[XX] + nr22 * sum[YY] + nr11 * sum[ZZ]) * A4;
                        s.GEy += nr22 * sum[YY] * A4;
                        s.F += (sum[SX] + sum[SY]) * A4;
                    }
                }
            }
            y = c;
        }
        b = dEdge;
    }
    if (std::fabs(s.P) > 0) {
        d.a_eff = s.I1 * s.I1 / s.I2;
        d.gammaE = s.GE / s.P * K;
        d.gammaEy = s.GEy / s.P * K;
        d.fillFac = s.F / s.P;
        d.tefrac = int(s.Px / s.P * 100 + 0.499);
        d.alpha = (!p.hasBeta || p.beta.real() <= 1e-8) ? 0 : s.L * K / s.P;
    }
    done |= 0xbb;
}
