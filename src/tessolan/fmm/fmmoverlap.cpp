/*
 * Computes the overlap matrices between the TE and TM modes of two slabs by cutting their common
 * height into pieces on which each slab has a single layer. The mode sets are built first,
 * CommonPieces then gives the cuts, and the end values of every mode on every piece are stored
 * before the pair loop starts. LayerIntegral turns two sets of end values into one integral, and
 * weighted sums over the pieces become the matrix entries. Failures are reported through the
 * shared zrerr record as well as the return value.
 */
#include "tessolan/fmm/fmmoverlap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tessolan/fmm/detail/fmmslabset.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/slab/wglayeroverlap.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

// Borrows the mode and the slab, so it must not outlive either; the EndValues made from it hold
// plain numbers.
struct ModeAt {
    const wgSwgModeR* mode;
    const wgSlabWG* slab;
    int layer;
    double offset;  // start of the piece inside the layer
    bool deriv;     // the piece is the field's derivative
    double kap2;
};

// ctx must point to a ModeAt, and s counts from the start of the piece, not of the layer.
void EvalModeAt(const void* ctx, double s, double& v, double& d)
{
    const ModeAt& m = *static_cast<const ModeAt*>(ctx);
    const Vector<double>& F = m.mode->boundaryField;
    const Vector<double>& G = m.mode->boundaryDeriv;
    double val = 0, der = 0;
    swg::fieldInLayer(*m.mode, *m.slab, m.layer, F[m.layer], G[m.layer], F[m.layer + 1], m.offset + s, val, der);
    if (m.deriv) {
        v = der;
        // Inside a layer f'' = -kappa^2 f, so the slope of the derivative follows from the value
        // without differencing: kappa^2 = 4 and f = 0.5 give -2.
        d = -m.kap2 * val;
    } else {
        v = val;
        d = der;
    }
}

// A field piece over [0, len] of one layer by its end values.
struct EndValues {
    double v0, d0, v1, d1;  // value and derivative at 0 and len
    double c;               // kappa^2
};

EndValues PieceOf(const ModeAt& m, double len)
{
    EndValues p;
    double a, ad, b, bd;
    EvalModeAt(&m, 0.0, a, ad);
    EvalModeAt(&m, len, b, bd);
    p.v0 = a;
    p.d0 = ad;
    p.v1 = b;
    p.d1 = bd;
    // A field and its derivative obey the same layer equation, so both pieces carry the same
    // kappa^2.
    p.c = m.kap2;
    return p;
}

// int_0^d f g: the general layer integral (the pieces of two slabs with
// different layer boundaries never qualify for the short forms).
double LayerIntegral(const EndValues& f, const EndValues& g, double d)
{
    // The negated test makes a NaN length give zero too.
    if (!(d > 0)) return 0;
    double I = 0;
    LayerOverlapIntegral(I, d, f.c, g.c, f.v0, f.d0, f.v1, f.d1, g.v0, g.d0, g.v1, g.d1, false);
    return I;
}


// One run of the common layer boundaries of both slabs.
struct Piece {
    int l1, l2;        // layers
    double o1, o2, d;  // offsets in the layers, length
};

// Walks both stacks from the bottom and cuts at the next boundary of either. Thicknesses 1, 2
// against 1.5, 1.5 give lengths 1, 0.5, 1.5 with layer pairs (1,1), (2,1), (2,2); the last piece
// starts 0.5 into its first layer and at 0 in the other.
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
        // Where boundaries coincide both stacks advance together; otherwise only the lower one
        // does, so each pass uses up at least one layer.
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
    if (!FMMBuildSlabModeSet(E1, s1, te1, n, false, lambda) || !FMMBuildSlabModeSet(H1, s1, tm1, n, true, lambda) ||
        !FMMBuildSlabModeSet(E2, s2, te2, n, false, lambda) || !FMMBuildSlabModeSet(H2, s2, tm2, n, true, lambda))
        return false;
    const double k0 = 2 * M_PI / lambda;
    const std::vector<Piece> pieces = CommonPieces(s1, s2);
    for (Matrix<double>* m : {&teO, &tmO2, &tmO1T, &teTm, &tmTe}) {
        m->alloc(n, n);
        m->set_type(ZRMAT_GENERAL);
    }
    // The end values of every mode's pieces, once per mode and piece: the
    // pairs below read each of them n times.
    const size_t P = pieces.size();
    struct Ends {
        EndValues e, ed, h, hd;  // TE field and derivative, TM field and derivative
    };
    auto endsOf = [&](const std::vector<wgSwgModeR>& E, const std::vector<wgSwgModeR>& H, const wgSlabWG& slab,
                      bool second) {
        // Row 0 stays unused because modes count from 1. With P = 2, mode 2 on piece 1 sits at
        // index 5.
        std::vector<Ends> out(size_t(n + 1) * P);
        for (int i = 1; i <= n; ++i)
            for (size_t q = 0; q < P; ++q) {
                const Piece& p = pieces[q];
                const int l = second ? p.l2 : p.l1;
                const double o = second ? p.o2 : p.o1;
                const double kE = swg::LayerKappaSq(E[size_t(i)], slab, l);
                const double kH = swg::LayerKappaSq(H[size_t(i)], slab, l);
                const ModeAt e{&E[size_t(i)], &slab, l, o, false, kE}, ed{&E[size_t(i)], &slab, l, o, true, kE};
                const ModeAt h{&H[size_t(i)], &slab, l, o, false, kH}, hd{&H[size_t(i)], &slab, l, o, true, kH};
                out[size_t(i) * P + q] = {PieceOf(e, p.d), PieceOf(ed, p.d), PieceOf(h, p.d), PieceOf(hd, p.d)};
            }
        return out;
    };
    const std::vector<Ends> ends1 = endsOf(E1, H1, s1, false), ends2 = endsOf(E2, H2, s2, true);
    for (int i = 1; i <= n; ++i) {
        // Checked once per row, so an error raised in the integrals stops the work early.
        if (zrerr() != 0) return false;
        for (int j = 1; j <= n; ++j) {
            double te = 0, tmA = 0, tmB = 0, c1 = 0, c2 = 0, d1 = 0, d2 = 0;
            for (size_t q = 0; q < P; ++q) {
                const Piece& p = pieces[q];
                const int a = p.l1, b = p.l2;
                const double e11a = swg::LayerEps(s1, a, false), e22a = swg::LayerEps(s1, a, true);
                const double e11b = swg::LayerEps(s2, b, false), e22b = swg::LayerEps(s2, b, true);
                const Ends& u = ends1[size_t(i) * P + q];
                const Ends& v = ends2[size_t(j) * P + q];
                te += LayerIntegral(u.e, v.e, p.d);
                // One integral serves both TM matrices; only the permittivity dividing it differs.
                const double t = LayerIntegral(u.h, v.h, p.d);
                tmA += t / e22b;
                tmB += t / e22a;
                // In all four coupling sums the permittivity belongs to the slab of the TM mode:
                // slab 2 for c1 and c2, slab 1 for d1 and d2.
                c1 += LayerIntegral(u.ed, v.h, p.d) / e22b;
                c2 += LayerIntegral(u.e, v.hd, p.d) / e11b;
                d1 += LayerIntegral(u.h, v.ed, p.d) / e22a;
                d2 += LayerIntegral(u.hd, v.e, p.d) / e11a;
            }
            teO[i][j] = te;
            tmO2[i][j] = tmA;
            tmO1T[j][i] = tmB;
            const double k02 = k0 * k0;
            const double bE1 = te1[i].bsq.real(), bH2 = tm2[j].bsq.real();
            const double bH1 = tm1[i].bsq.real(), bE2 = te2[j].bsq.real();
            // Each of these four values divides a coupling below, so the test must come before the
            // divisions.
            if (ZeroBetaForOverlap(bE1, k02) || ZeroBetaForOverlap(bH2, k02) || ZeroBetaForOverlap(bH1, k02) ||
                ZeroBetaForOverlap(bE2, k02)) {
                zrerr().set("1D mode with zero beta in overlap calculation\n");
                return false;
            }
            teTm[i][j] = k0 * (c2 / bH2 + c1 / bE1);
            tmTe[i][j] = k0 * (d2 / bH1 + d1 / bE2);
        }
    }
    // Catches an error raised during the last row, which the check at the top of the loop no
    // longer sees.
    return zrerr() == 0;
}
