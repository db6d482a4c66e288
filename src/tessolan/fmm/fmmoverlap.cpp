#include "tessolan/fmm/fmmoverlap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

// Gauss-Legendre nodes and weights on [-1, 1], 8 points.
// clang-format off
const double kGLx[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                         0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
const double kGLw[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                        0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
// clang-format on

double Quadrature(const FMMPiece& f, const FMMPiece& g, double d)
{
    const double k = std::max(std::sqrt(std::fabs(f.c)), std::sqrt(std::fabs(g.c)));
    const int panels = std::min(4000, std::max(1, int(std::ceil(k * d)) + 1));
    const double h = d / panels;
    double sum = 0;
    for (int p = 0; p < panels; ++p) {
        const double mid = (p + 0.5) * h;
        for (int q = 0; q < 8; ++q) {
            const double s = mid + 0.5 * h * kGLx[q];
            double fv, fd, gv, gd;
            f.eval(f.ctx, s, fv, fd);
            g.eval(g.ctx, s, gv, gd);
            sum += 0.5 * h * kGLw[q] * fv * gv;
        }
    }
    return sum;
}

}  // namespace

double FMMLayerIntegral(const FMMPiece& f, const FMMPiece& g, double d)
{
    if (!(d > 0)) return 0;
    const double delta = g.c - f.c;
    const double scale = std::fabs(f.c) + std::fabs(g.c) + 1.0 / (d * d);
    // (f'g - fg')' = (cg - cf) f g
    if (std::fabs(delta) > 1e-3 * scale) return ((f.d1 * g.v1 - f.v1 * g.d1) - (f.d0 * g.v0 - f.v0 * g.d0)) / delta;
    if (delta == 0 && std::fabs(f.c) * d * d > 1e-2) {
        // Equal kappa^2: f'g'/c + fg is constant, and
        // fg = K/2 - (f'g + fg')' / (4c).
        const double c = f.c;
        const double K = f.d1 * g.d1 / c + f.v1 * g.v1;
        return K * d / 2 - ((f.d1 * g.v1 + f.v1 * g.d1) - (f.d0 * g.v0 + f.v0 * g.d0)) / (4 * c);
    }
    return Quadrature(f, g, d);
}

namespace {

struct ModeAt {
    const wgSwgModeR* mode;
    const wgSlabWG* slab;
    int layer;
    double offset;  // start of the piece inside the layer
    bool deriv;     // the piece is the field's derivative
    double kap2;
};

void EvalModeAt(const void* ctx, double s, double& v, double& d)
{
    const ModeAt& m = *static_cast<const ModeAt*>(ctx);
    const Vector<double>& F = m.mode->boundaryField;
    const Vector<double>& G = m.mode->boundaryDeriv;
    double val = 0, der = 0;
    swg::fieldInLayer(*m.mode, *m.slab, m.layer, F[m.layer], G[m.layer], F[m.layer + 1], m.offset + s, val, der);
    if (m.deriv) {
        v = der;
        d = -m.kap2 * val;
    } else {
        v = val;
        d = der;
    }
}

FMMPiece PieceOf(const ModeAt& m, double len)
{
    FMMPiece p;
    double a, ad, b, bd;
    EvalModeAt(&m, 0.0, a, ad);
    EvalModeAt(&m, len, b, bd);
    p.v0 = a;
    p.d0 = ad;
    p.v1 = b;
    p.d1 = bd;
    p.c = m.kap2;
    p.eval = EvalModeAt;
    p.ctx = &m;
    return p;
}

bool Build(std::vector<wgSwgModeR>& out, const wgSlabWG& slab, const Array1d<wgEvswg>& src, int n, bool tm,
           double lambda)
{
    out.assign(size_t(n) + 1, wgSwgModeR());
    for (int j = 1; j <= n; ++j) {
        wgSwgModeR& m = out[size_t(j)];
        m.isTM = tm ? 1 : 0;
        m.SetLambda(lambda);
        m.slabEval = src[j];
        swg::BuildAA(m, slab);
        if (zrerr() != 0) return false;
        swg::Normalise(m, slab);
        if (zrerr() != 0) return false;
    }
    return true;
}

// One run of the common layer boundaries of both slabs.
struct Piece {
    int l1, l2;        // layers
    double o1, o2, d;  // offsets in the layers, length
};

std::vector<Piece> CommonPieces(const wgSlabWG& a, const wgSlabWG& b)
{
    std::vector<Piece> out;
    int i = 1, j = 1;
    double ya = 0, yb = 0, y = 0;  // bottoms of the current layers, current position
    const int na = a.nLayers(), nb = b.nLayers();
    while (i <= na && j <= nb) {
        const double ta = ya + swg::LayerThickness(a, i), tb = yb + swg::LayerThickness(b, j);
        const double top = std::min(ta, tb);
        if (top > y) out.push_back({i, j, y - ya, y - yb, top - y});
        y = top;
        const bool adva = ta <= top, advb = tb <= top;
        if (adva) {
            ya = ta;
            ++i;
        }
        if (advb) {
            yb = tb;
            ++j;
        }
    }
    return out;
}

}  // namespace

bool FMMSlabOverlaps(const wgSlabWG& s1, const wgSlabWG& s2, const Array1d<wgEvswg>& te1, const Array1d<wgEvswg>& tm1,
                     const Array1d<wgEvswg>& te2, const Array1d<wgEvswg>& tm2, int n, double lambda,
                     Matrix<double>& teO, Matrix<double>& tmO2, Matrix<double>& tmO1T, Matrix<double>& teTm,
                     Matrix<double>& tmTe)
{
    std::vector<wgSwgModeR> E1, H1, E2, H2;
    if (!Build(E1, s1, te1, n, false, lambda) || !Build(H1, s1, tm1, n, true, lambda) ||
        !Build(E2, s2, te2, n, false, lambda) || !Build(H2, s2, tm2, n, true, lambda))
        return false;
    const double k0 = 2 * M_PI / lambda;
    const std::vector<Piece> pieces = CommonPieces(s1, s2);
    for (Matrix<double>* m : {&teO, &tmO2, &tmO1T, &teTm, &tmTe}) {
        m->alloc(n, n);
        m->set_type(ZRMAT_GENERAL);
    }
    for (int i = 1; i <= n; ++i) {
        if (zrerr() != 0) return false;
        for (int j = 1; j <= n; ++j) {
            double te = 0, tmA = 0, tmB = 0, c1 = 0, c2 = 0, d1 = 0, d2 = 0;
            for (const Piece& p : pieces) {
                const int a = p.l1, b = p.l2;
                const double e11a = swg::LayerEps(s1, a, false), e22a = swg::LayerEps(s1, a, true);
                const double e11b = swg::LayerEps(s2, b, false), e22b = swg::LayerEps(s2, b, true);
                const double kE1 = swg::LayerKappaSq(E1[i], s1, a), kH1 = swg::LayerKappaSq(H1[i], s1, a);
                const double kE2 = swg::LayerKappaSq(E2[j], s2, b), kH2 = swg::LayerKappaSq(H2[j], s2, b);
                const ModeAt e1{&E1[i], &s1, a, p.o1, false, kE1}, e1d{&E1[i], &s1, a, p.o1, true, kE1};
                const ModeAt h1{&H1[i], &s1, a, p.o1, false, kH1}, h1d{&H1[i], &s1, a, p.o1, true, kH1};
                const ModeAt e2{&E2[j], &s2, b, p.o2, false, kE2}, e2d{&E2[j], &s2, b, p.o2, true, kE2};
                const ModeAt h2{&H2[j], &s2, b, p.o2, false, kH2}, h2d{&H2[j], &s2, b, p.o2, true, kH2};
                const FMMPiece pe1 = PieceOf(e1, p.d), pe1d = PieceOf(e1d, p.d);
                const FMMPiece ph1 = PieceOf(h1, p.d), ph1d = PieceOf(h1d, p.d);
                const FMMPiece pe2 = PieceOf(e2, p.d), pe2d = PieceOf(e2d, p.d);
                const FMMPiece ph2 = PieceOf(h2, p.d), ph2d = PieceOf(h2d, p.d);
                te += FMMLayerIntegral(pe1, pe2, p.d);
                const double t = FMMLayerIntegral(ph1, ph2, p.d);
                tmA += t / e22b;
                tmB += t / e22a;
                c1 += FMMLayerIntegral(pe1d, ph2, p.d) / e22b;
                c2 += FMMLayerIntegral(pe1, ph2d, p.d) / e11b;
                d1 += FMMLayerIntegral(ph1, pe2d, p.d) / e22a;
                d2 += FMMLayerIntegral(ph1d, pe2, p.d) / e11a;
            }
            teO[i][j] = te;
            tmO2[i][j] = tmA;
            tmO1T[j][i] = tmB;
            const double k02 = k0 * k0;
            const double bE1 = te1[i].bsq.real(), bH2 = tm2[j].bsq.real();
            const double bH1 = tm1[i].bsq.real(), bE2 = te2[j].bsq.real();
            if (std::fabs(bE1 / k02) < 1e-10 || std::fabs(bH2 / k02) < 1e-10 || std::fabs(bH1 / k02) < 1e-10 ||
                std::fabs(bE2 / k02) < 1e-10) {
                zrerr().set("1D mode with zero beta in overlap calculation\n");
                return false;
            }
            teTm[i][j] = k0 * (c2 / bH2 + c1 / bE1);
            tmTe[i][j] = k0 * (d2 / bH1 + d1 / bE2);
        }
    }
    return zrerr() == 0;
}
