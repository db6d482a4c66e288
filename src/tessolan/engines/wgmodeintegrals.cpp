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

// ---------------------------------------------------------------- area
//
// The effective area (∫|E|² dA)² / ∫|E|⁴ dA of a sliced guide.  A rule
// that works on |E|² at the nodes (the corners' mean, or its square for
// |E|⁴) errs where the field changes much from one node to the next: the
// evanescent tail of a high-contrast guide falls by e⁻¹ within a node or
// two of the profile grids users take, and there ∫|E|⁴ from the nodes was
// off by several per cent (+3.8 % on the walled slab's area at 120 x 90).
// Within one rectangle of a slice and a layer the field is smooth, and a
// guided field there is close to a sum of exponentials (or a cosine) along
// each axis: F(t - h) + F(t + h) = 2 c F(t) with one c for the rectangle.
// c is fitted, per axis, to the rectangle's own nodes (least squares over
// every run of three), and the field components are interpolated between
// neighbouring nodes by the functions that solve that relation (cosh and
// sinh, cos and sin; straight lines for c = 1), which holds the slab's
// exact field however coarse the grid.  |E|² and |E|⁴ of the interpolated
// field are then integrated by Gauss points.  The parts of the rectangle
// between its outermost nodes and its edges are reached by continuing the
// outermost pair of nodes; a rectangle with fewer than two nodes across
// interpolates through the nodes beside it, whose normal field is brought
// into the layer by the ratio of the permittivities (the normal D is
// continuous), as the other integrals do.  A layer with fewer than three
// rows takes its c from a neighbour in its slice (FillThinLayers).  The
// walled slab's area is then exact to 1e-6 from 40 rows of its window on,
// and to 3e-4 with a single node in its core.

// Gauss-Legendre points and weights on [0, 1].
constexpr int kGauss3 = 3, kGauss6 = 6;
const double kG3x[kGauss3] = {0.1127016653792583, 0.5, 0.8872983346207417};
const double kG3w[kGauss3] = {0.2777777777777778, 0.4444444444444444, 0.2777777777777778};
const double kG6x[kGauss6] = {0.0337652428984240, 0.1693953067668677, 0.3806904069584015,
                              0.6193095930415985, 0.8306046932331323, 0.9662347571015760};
const double kG6w[kGauss6] = {0.0856622461895852, 0.1803807865240693, 0.2339569672863455,
                              0.2339569672863455, 0.1803807865240693, 0.0856622461895852};

// The largest growth exponent a step: beyond it the grid resolves nothing of
// the field, and extrapolating further would only magnify noise.
constexpr double kMaxStep = 8;

// The weights of nodes n0 and n0 + 1 at tau (node units from n0) for the
// relation F(t - 1) + F(t + 1) = 2 c F(t).
void PairWeights(double c, double tau, double& w0, double& w1)
{
    if (std::fabs(c - 1) < 1e-9) {
        w0 = 1 - tau;
        w1 = tau;
    } else if (c > 1) {
        const double s = std::min(std::acosh(c), kMaxStep), d = std::sinh(s);
        w0 = std::sinh(s * (1 - tau)) / d;
        w1 = std::sinh(s * tau) / d;
    } else {
        // Beyond 0.9 pi a cell the grid does not resolve the field: the
        // functions are held there rather than divided by a vanishing sine.
        const double s = std::acos(std::max(c, std::cos(0.9 * M_PI))), d = std::sin(s);
        w0 = std::sin(s * (1 - tau)) / d;
        w1 = std::sin(s * tau) / d;
    }
}

// One axis of a rectangle: the pieces between its edges and nodes, each
// integrated with the pair of nodes n0, n0 + 1.
struct AxisPiece {
    double a, b;  // the piece, in node units
    int n0;
    bool out0, out1;  // the node lies outside the rectangle
};

struct AxisCut {
    std::vector<AxisPiece> pieces;
    int first = 0, last = -1;  // the rectangle's own nodes
    int Count() const { return last - first + 1; }
};

// The rectangle's span [A, B] (node units, within [0, n]) along one axis.
AxisCut CutAxis(double A, double B, int n)
{
    constexpr double tol = 1e-6;
    AxisCut cut;
    // Nodes strictly inside: a node on an edge may carry the other side's
    // normal field.
    cut.first = int(std::ceil(A + tol));
    cut.last = int(std::floor(B - tol));
    cut.first = std::max(cut.first, 0);
    cut.last = std::min(cut.last, n);
    if (cut.Count() >= 2) {
        if (A < cut.first) cut.pieces.push_back({A, double(cut.first), cut.first, false, false});
        for (int k = cut.first; k < cut.last; ++k) cut.pieces.push_back({double(k), double(k + 1), k, false, false});
        if (B > cut.last) cut.pieces.push_back({double(cut.last), B, cut.last - 1, false, false});
        return cut;
    }
    for (int k = std::max(0, int(std::floor(A))); k < n && k < B; ++k) {
        const double a = std::max(A, double(k)), b = std::min(B, double(k + 1));
        if (b <= a) continue;
        const bool in0 = k >= cut.first && k <= cut.last, in1 = k + 1 >= cut.first && k + 1 <= cut.last;
        cut.pieces.push_back({a, b, k, !in0, !in1});
    }
    return cut;
}

// One rectangle of a slice and a layer, in node units, and its fitted c
// per axis (x, y); fitted is false where fewer than three nodes lie across.
struct AreaRect {
    int slice = 0;
    double epsL = 0;
    AxisCut cut[2];
    double c[2] = {1, 1};
    bool fitted[2] = {false, false};
};

const int kAreaComps[3] = {S::EX, S::EY, S::EZ};

AreaRect MakeAreaRect(const S& p, int slice, double X0, double X1, double Y0, double Y1, double epsL)
{
    const int nx = p.grid.nx, ny = p.grid.ny;
    AreaRect r;
    r.slice = slice;
    r.epsL = epsL;
    X0 = std::max(X0, 0.0);
    Y0 = std::max(Y0, 0.0);
    X1 = std::min(X1, double(nx));
    Y1 = std::min(Y1, double(ny));
    if (X1 <= X0 || Y1 <= Y0) return r;
    r.cut[0] = CutAxis(X0, X1, nx);
    r.cut[1] = CutAxis(Y0, Y1, ny);
    // c per axis from the rectangle's own runs of three nodes.
    for (int ax = 0; ax < 2; ++ax) {
        const AxisCut& along = r.cut[ax];
        const AxisCut& across = r.cut[1 - ax];
        if (along.Count() < 3 || across.Count() < 1) continue;
        double num = 0, den = 0;
        for (int m = across.first; m <= across.last; ++m)
            for (int k = along.first + 1; k < along.last; ++k)
                for (int c : kAreaComps) {
                    auto at = [&](int kk) { return ax == 0 ? p.At(c, kk, m) : p.At(c, m, kk); };
                    const cx f = at(k);
                    num += (std::conj(f) * (at(k - 1) + at(k + 1))).real();
                    den += 2 * std::norm(f);
                }
        // A c beyond 1e3 (the field falling by e^7.6 a row) is no law a
        // grid resolves, but a node near a zero of the field between two
        // that are not: the rectangle is then taken as unfitted.
        if (den > 0 && std::fabs(num / den) < 1e3) {
            r.c[ax] = num / den;
            r.fitted[ax] = true;
        }
    }
    return r;
}

// The curvature F''/F (1/µm²) that c stands for on a step h, and back.
double CurvatureOf(double c, double h)
{
    if (c >= 1) return std::pow(std::acosh(c) / h, 2);
    return -std::pow(std::acos(std::max(c, -1.0)) / h, 2);
}
double RelationOf(double curvature, double h)
{
    if (curvature >= 0) return std::cosh(std::min(std::sqrt(curvature) * h, kMaxStep));
    return std::cos(std::min(std::sqrt(-curvature) * h, 0.9 * M_PI));
}

// A layer too thin for a fit of its own (fewer than three rows) takes its c
// along y from the nearest layer of its slice that has one: within a slice
// the field's curvature along x is shared by its layers (exactly so for a
// slab, whose field does not vary along x), and along y each layer adds
// beta^2 - k0^2 eps of its own.
void FillThinLayers(std::vector<AreaRect>& rects, const S& p, double lambda)
{
    if (!p.hasBeta || lambda <= 0) return;
    const double dy = (p.grid.ymax - p.grid.ymin) / p.grid.ny;
    const double k0 = 2 * M_PI / lambda, b2 = p.beta.real() * p.beta.real();
    for (size_t i = 0; i < rects.size(); ++i) {
        AreaRect& r = rects[i];
        if (r.fitted[1] || r.cut[1].pieces.empty()) continue;
        const AreaRect* from = nullptr;
        for (size_t d = 1; d < rects.size() && !from; ++d)
            for (const long k : {long(i) - long(d), long(i) + long(d)})
                if (!from && k >= 0 && size_t(k) < rects.size() && rects[size_t(k)].slice == r.slice &&
                    rects[size_t(k)].fitted[1])
                    from = &rects[size_t(k)];
        if (!from) continue;
        const double lateral = (b2 - k0 * k0 * from->epsL) - CurvatureOf(from->c[1], dy);
        r.c[1] = RelationOf(b2 - k0 * k0 * r.epsL - lateral, dy);
    }
}

// The Gauss points of one piece of an axis (step h, µm) and the weights of
// its pair of nodes there.
struct PieceWeights {
    int ng = 0;
    double wq[kGauss6], w0[kGauss6], w1[kGauss6];
};

std::vector<PieceWeights> AxisWeights(const AxisCut& cut, double c, double h)
{
    const bool linear = std::fabs(c - 1) < 1e-9;
    const int ng = linear ? kGauss3 : kGauss6;
    const double* gx = linear ? kG3x : kG6x;
    const double* gw = linear ? kG3w : kG6w;
    std::vector<PieceWeights> out(cut.pieces.size());
    for (size_t i = 0; i < cut.pieces.size(); ++i) {
        const AxisPiece& piece = cut.pieces[i];
        PieceWeights& w = out[i];
        w.ng = ng;
        const double len = (piece.b - piece.a) * h;
        for (int q = 0; q < ng; ++q) {
            const double tau = piece.a + gx[q] * (piece.b - piece.a) - piece.n0;
            PairWeights(c, tau, w.w0[q], w.w1[q]);
            w.wq[q] = gw[q] * len;
        }
    }
    return out;
}

// ∫|E|² and ∫|E|⁴ over one rectangle.
void AreaOfRectangle(const S& p, const AreaRect& r, double& I1, double& I2)
{
    const int ny = p.grid.ny;
    const double dx = (p.grid.xmax - p.grid.xmin) / p.grid.nx, dy = (p.grid.ymax - p.grid.ymin) / ny;
    const AxisCut& cutX = r.cut[0];
    const AxisCut& cutY = r.cut[1];
    const double epsL = r.epsL;
    const int* comps = kAreaComps;
    // Each piece's weights depend on its own axis only: they are found once
    // a piece, not once a pair of pieces (the hyperbolic and circular laws
    // took most of the area's time).
    const std::vector<PieceWeights> weightsX = AxisWeights(cutX, r.c[0], dx);
    const std::vector<PieceWeights> weightsY = AxisWeights(cutY, r.c[1], dy);
    for (size_t ix = 0; ix < cutX.pieces.size(); ++ix)
        for (size_t iy = 0; iy < cutY.pieces.size(); ++iy) {
            const AxisPiece& px = cutX.pieces[ix];
            const AxisPiece& py = cutY.pieces[iy];
            const PieceWeights* pw[2] = {&weightsX[ix], &weightsY[iy]};
            const int ng[2] = {pw[0]->ng, pw[1]->ng};
            // The four nodes' components, the normal ones of nodes outside
            // the rectangle brought into the layer, as real and imaginary
            // parts: the weights are real, and the sums below take real
            // products (the same values as complex arithmetic gives, at a
            // fraction of its cost).
            double fr[2][2][3], fi[2][2][3];
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) {
                    const int i = px.n0 + a, j = py.n0 + b;
                    const size_t node = size_t(i) * size_t(ny + 1) + size_t(j);
                    const double ratio = node >= p.eps.size() || epsL == 0 ? 1.0 : p.eps[node] / epsL;
                    const bool outX = a ? px.out1 : px.out0, outY = b ? py.out1 : py.out0;
                    for (int k = 0; k < 3; ++k) {
                        cx v = p.At(comps[k], i, j);
                        if (k == 0 && outX) v *= ratio;
                        if (k == 1 && outY) v *= ratio;
                        fr[a][b][k] = v.real();
                        fi[a][b][k] = v.imag();
                    }
                }
            // Each Gauss point interpolates every component from the four
            // nodes, in scalars: the field values of the piece pair stay in
            // registers across its points.
            const double xr00 = fr[0][0][0], xr01 = fr[0][1][0], xr10 = fr[1][0][0], xr11 = fr[1][1][0];
            const double xi00 = fi[0][0][0], xi01 = fi[0][1][0], xi10 = fi[1][0][0], xi11 = fi[1][1][0];
            const double yr00 = fr[0][0][1], yr01 = fr[0][1][1], yr10 = fr[1][0][1], yr11 = fr[1][1][1];
            const double yi00 = fi[0][0][1], yi01 = fi[0][1][1], yi10 = fi[1][0][1], yi11 = fi[1][1][1];
            const double zr00 = fr[0][0][2], zr01 = fr[0][1][2], zr10 = fr[1][0][2], zr11 = fr[1][1][2];
            const double zi00 = fi[0][0][2], zi01 = fi[0][1][2], zi10 = fi[1][0][2], zi11 = fi[1][1][2];
            auto at = [](double t00, double t01, double t10, double t11, double f00, double f01, double f10,
                         double f11) {
                double v = 0;
                v += t00 * f00;
                v += t01 * f01;
                v += t10 * f10;
                v += t11 * f11;
                return v;
            };
            double s1 = I1, s2 = I2;
            for (int qx = 0; qx < ng[0]; ++qx) {
                const double wx0 = pw[0]->w0[qx], wx1 = pw[0]->w1[qx], wqx = pw[0]->wq[qx];
                for (int qy = 0; qy < ng[1]; ++qy) {
                    const double wy0 = pw[1]->w0[qy], wy1 = pw[1]->w1[qy];
                    const double t00 = wx0 * wy0, t01 = wx0 * wy1, t10 = wx1 * wy0, t11 = wx1 * wy1;
                    const double exr = at(t00, t01, t10, t11, xr00, xr01, xr10, xr11);
                    const double exi = at(t00, t01, t10, t11, xi00, xi01, xi10, xi11);
                    const double eyr = at(t00, t01, t10, t11, yr00, yr01, yr10, yr11);
                    const double eyi = at(t00, t01, t10, t11, yi00, yi01, yi10, yi11);
                    const double ezr = at(t00, t01, t10, t11, zr00, zr01, zr10, zr11);
                    const double ezi = at(t00, t01, t10, t11, zi00, zi01, zi10, zi11);
                    double e = 0;
                    e += exr * exr + exi * exi;
                    e += eyr * eyr + eyi * eyi;
                    e += ezr * ezr + ezi * ezi;
                    const double w = wqx * pw[1]->wq[qy];
                    s1 += e * w;
                    s2 += e * e * w;
                }
            }
            I1 = s1;
            I2 = s2;
        }
}

void Clear(wgModeData& d)
{
    d.a_eff = d.alpha = d.gammaE = d.gammaEy = d.fillFac = 0;
    d.tefrac = 0;
}

// What the integrals computed: the confinement factors and the filling
// factor only where some region is marked as the confinement segment
// (without one they are not 0, they are not defined).
int Computed(bool segment)
{
    const int all = wgMD_TEFRAC | wgMD_ALPHA | wgMD_GAMMAE | wgMD_GAMMAEY | wgMD_FILLFAC | wgMD_AEFF;
    return segment ? all : all & ~(wgMD_GAMMAE | wgMD_GAMMAEY | wgMD_FILLFAC);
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
    bool segment = false;  // a ring marked as the confinement segment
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
                    segment = true;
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
    done |= Computed(segment);
}

void wgModeData::CalcIntegralsSliced(RWGuide& guide, const wgModeFieldSample& p, wgModeData& d, int& done,
                                     int want)
{
    if (!Usable(p)) return;
    // The effective area has a quadrature of its own over every layer's
    // rectangle (most of the work here): it is made only when asked for,
    // and an area found before is kept.
    const bool area = (want & wgMD_AEFF) != 0;
    const double areaBefore = d.a_eff;
    Clear(d);
    if (!area) d.a_eff = areaBefore;
    const Grids g = MakeGrids(p, true);
    const double dx = g.dx, dy = g.dy;
    const double x0 = -p.grid.xmin, y0 = -p.grid.ymin;  // the structure's origin from the first node
    Sums s;
    bool segment = false;  // a layer marked as the confinement segment
    std::vector<AreaRect> rects;  // for the effective area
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
            if (area) rects.push_back(MakeAreaRect(p, si, b / dx, dEdge / dx, y / dy, c / dy, epsL));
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
                    s.P += (sum[SX] + sum[SY]) * A4;
                    s.Px += sum[SX] * A4;
                    s.L += (nr11 * a[0] * sum[XX] + nr22 * a[1] * sum[YY] + nr11 * a[2] * sum[ZZ]) * A4;
                    if (layer.cfseg) {
                        segment = true;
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
    double area1 = 0, area2 = 0;  // ∫|E|² and ∫|E|⁴
    if (area) {
        FillThinLayers(rects, p, guide.getLambda());
        for (const AreaRect& r : rects) AreaOfRectangle(p, r, area1, area2);
    }
    if (std::fabs(s.P) > 0) {
        if (area) d.a_eff = area2 > 0 ? area1 * area1 / area2 : 0;
        d.gammaE = s.GE / s.P * K;
        d.gammaEy = s.GEy / s.P * K;
        d.fillFac = s.F / s.P;
        d.tefrac = int(s.Px / s.P * 100 + 0.499);
        d.alpha = (!p.hasBeta || p.beta.real() <= 1e-8) ? 0 : s.L * K / s.P;
    }
    done |= Computed(segment) & (area ? wgMD_ALL : ~wgMD_AEFF);
}
