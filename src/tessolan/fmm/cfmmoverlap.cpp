#include "tessolan/fmm/cfmmoverlap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tessolan/fmm/detail/fmmslabset.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/slab/wglayeroverlap.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;


// One run of the layer boundaries both slabs share: the layers, the
// complex start offsets in them (from each layer's PML-extended bottom)
// and the complex length (the PMLs of the two walls belong to the first
// and the last run).
struct Run {
    int l1, l2;
    cx o1, o2, d;
};

std::vector<Run> CommonRuns(const wgSlabWG& a, const wgSlabWG& b)
{
    std::vector<Run> out;
    const cx bot = a.botBC.pmlpar.GetValue() * cx(1, 1), top = a.topBC.pmlpar.GetValue() * cx(1, 1);
    int i = 1, j = 1;
    double ya = 0, yb = 0, y = 0;
    const int na = a.nLayers(), nb = b.nLayers();
    while (i <= na && j <= nb) {
        const double ta = ya + swg::LayerThickness(a, i), tb = yb + swg::LayerThickness(b, j);
        const double hi = std::min(ta, tb);
        if (hi > y) {
            Run r{i, j, cx(y - ya), cx(y - yb), cx(hi - y)};
            if (i == 1) r.o1 += bot;
            if (j == 1) r.o2 += bot;
            if (y == 0) {
                r.o1 -= bot;
                r.o2 -= bot;
                r.d += bot;
            }
            if (i == na && j == nb && ta <= hi && tb <= hi) r.d += top;
            out.push_back(r);
        }
        y = hi;
        const bool adva = ta <= hi, advb = tb <= hi;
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

// Face values of a mode (or of its derivative) over one run.
struct Faces {
    cx A, B, F, G, q;
};
Faces FacesOf(const wgSwgModeC& m, const wgSlabWG& s, int layer, cx o, cx d, bool deriv)
{
    const Vector<cx>& Fv = m.boundaryField;
    const Vector<cx>& Gv = m.boundaryDeriv;
    cx v0, d0, v1, d1;
    swg::fieldInLayer(m, s, layer, Fv[layer], Gv[layer], Fv[layer + 1], o, v0, d0);
    swg::fieldInLayer(m, s, layer, Fv[layer], Gv[layer], Fv[layer + 1], o + d, v1, d1);
    const cx q = swg::LayerKappaSq(m, s, layer);
    if (deriv) return {d0, -q * v0, d1, -q * v1, q};
    return {v0, d0, v1, d1, q};
}

cx Integral(const Faces& f, const Faces& g, cx d)
{
    cx I = 0;
    LayerOverlapIntegral(I, d, f.q, g.q, f.A, f.B, f.F, f.G, g.A, g.B, g.F, g.G, false);
    return I;
}

// With PMLs above and below, the 1-D modes of a slab are those of a box
// whose walls stand at complex positions: the n-th mode grows like
// exp(n pi Im(y / H)) (H the box's complex height, y the complex position)
// wherever the guide strays from the straight line between the walls in
// the complex plane, i.e. everywhere but at the guide's middle.  A mode of
// one slab with a layer boundary there then need not expand in the other
// slab's modes: its coefficients grow with the mode number instead of
// decaying, and the guide's modes drift with the number of modes (a
// lossless strip picks up an Im n_eff of 1e-3 and more).  For real modes
// the squared moduli of all coefficients of a TE mode sum to at most 1 (a
// TM mode's to at most the largest ratio of the two slabs' eps22: the
// weights of their norms differ).  False, with the error record set, when
// one of the first n/2 modes has more weight in its last quarter of
// coefficients than in the quarter before (they grow) and that weight is
// more than a hundredth of the bound.
bool ExpansionConverges(const Matrix<cx>& m, int n, bool rows, double bound, const char* what)
{
    for (int i = 1; i <= n / 2; ++i) {
        double third = 0, last = 0;
        for (int j = n / 2 + 1; j <= n; ++j) (j > 3 * n / 4 ? last : third) += std::norm(rows ? m[i][j] : m[j][i]);
        if (!(last <= third || last <= 0.01 * bound)) {
            char buf[400];
            std::snprintf(buf, sizeof buf,
                          "the PMLs above and below make the expansion of one slice's %s modes in the next "
                          "slice's diverge (mode %d: its overlaps grow towards the last of the %d modes):\nthe "
                          "result would be wrong; use thinner PMLs above and below\n",
                          what, i, n);
            zrerr().set(buf);
            return false;
        }
    }
    return true;
}

}  // namespace

bool FMMSlabOverlapsC(const wgSlabWG& s1, const wgSlabWG& s2, const Array1d<wgEvswg>& te1, const Array1d<wgEvswg>& tm1,
                      const Array1d<wgEvswg>& te2, const Array1d<wgEvswg>& tm2, int n, double lambda, Matrix<cx>& teO,
                      Matrix<cx>& tmO2, Matrix<cx>& tmO1T, Matrix<cx>& teTm, Matrix<cx>& tmTe)
{
    std::vector<wgSwgModeC> E1, H1, E2, H2;
    if (!FMMBuildSlabModeSet(E1, s1, te1, n, false, lambda) || !FMMBuildSlabModeSet(H1, s1, tm1, n, true, lambda) ||
        !FMMBuildSlabModeSet(E2, s2, te2, n, false, lambda) || !FMMBuildSlabModeSet(H2, s2, tm2, n, true, lambda))
        return false;
    const double k0 = 2 * M_PI / lambda, k02 = k0 * k0;
    const std::vector<Run> runs = CommonRuns(s1, s2);
    for (Matrix<cx>* m : {&teO, &tmO2, &tmO1T, &teTm, &tmTe}) {
        m->alloc(n, n);
        m->set_type(ZRMAT_GENERAL);
    }
    for (int i = 1; i <= n; ++i) {
        if (zrerr() != 0) return false;
        for (int j = 1; j <= n; ++j) {
            cx te = 0, tmA = 0, tmB = 0, c1 = 0, c2 = 0, d1 = 0, d2 = 0;
            for (const Run& r : runs) {
                const int a = r.l1, b = r.l2;
                const cx e11a = swg::LayerEpsC(s1, a, false), e22a = swg::LayerEpsC(s1, a, true);
                const cx e11b = swg::LayerEpsC(s2, b, false), e22b = swg::LayerEpsC(s2, b, true);
                const Faces e1 = FacesOf(E1[size_t(i)], s1, a, r.o1, r.d, false);
                const Faces e1d = FacesOf(E1[size_t(i)], s1, a, r.o1, r.d, true);
                const Faces h1 = FacesOf(H1[size_t(i)], s1, a, r.o1, r.d, false);
                const Faces h1d = FacesOf(H1[size_t(i)], s1, a, r.o1, r.d, true);
                const Faces e2 = FacesOf(E2[size_t(j)], s2, b, r.o2, r.d, false);
                const Faces e2d = FacesOf(E2[size_t(j)], s2, b, r.o2, r.d, true);
                const Faces h2 = FacesOf(H2[size_t(j)], s2, b, r.o2, r.d, false);
                const Faces h2d = FacesOf(H2[size_t(j)], s2, b, r.o2, r.d, true);
                te += Integral(e1, e2, r.d);
                const cx t = Integral(h1, h2, r.d);
                tmA += t / e22b;
                tmB += t / e22a;
                c1 += Integral(e1d, h2, r.d) / e22b;
                c2 += Integral(e1, h2d, r.d) / e11b;
                d1 += Integral(h1, e2d, r.d) / e22a;
                d2 += Integral(h1d, e2, r.d) / e11a;
            }
            teO[i][j] = te;
            tmO2[i][j] = tmA;
            tmO1T[j][i] = tmB;
            const cx bE1 = te1[i].bsq, bH2 = tm2[j].bsq, bH1 = tm1[i].bsq, bE2 = te2[j].bsq;
            if (ZeroBetaForOverlap(bE1, k02) || ZeroBetaForOverlap(bH2, k02) || ZeroBetaForOverlap(bH1, k02) ||
                ZeroBetaForOverlap(bE2, k02)) {
                zrerr().set("1D mode with zero beta in overlap calculation\n");
                return false;
            }
            teTm[i][j] = k0 * (c2 / bH2 + c1 / bE1);
            tmTe[i][j] = k0 * (d2 / bH1 + d1 / bE2);
        }
    }
    if (zrerr() != 0) return false;
    if (s1.botBC.pmlpar.GetValue() > 0 || s1.topBC.pmlpar.GetValue() > 0) {
        double r12 = 0, r21 = 0;
        for (const Run& r : runs) {
            const double a = std::abs(swg::LayerEpsC(s1, r.l1, true)), b = std::abs(swg::LayerEpsC(s2, r.l2, true));
            r12 = std::max(r12, a / b);
            r21 = std::max(r21, b / a);
        }
        if (!ExpansionConverges(teO, n, true, 1.0, "TE") || !ExpansionConverges(teO, n, false, 1.0, "TE") ||
            !ExpansionConverges(tmO2, n, true, r12, "TM") || !ExpansionConverges(tmO1T, n, true, r21, "TM"))
            return false;
    }
    return true;
}
