#include "tessolan/slab/cswgmode.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"

namespace swg {

using cd = std::complex<double>;

namespace {

constexpr double kPi = 3.141592653589793;
const cd kI(0, 1);

inline double Abs1(cd z) { return std::fabs(z.real()) + std::fabs(z.imag()); }

// Polarisation permittivity: eps11 (TE) or eps22 (TM) of the layer.
cd EpsP(const wgSlabWG& slab, int layer, bool tm) { return LayerEpsC(slab, layer, tm); }

void SetBsq(wgSwgModeC& mode, cd z)
{
    if (std::fabs(z.imag()) < 1e-12) z = cd(z.real(), 0.0);
    mode.slabEval.bsq = z;
}

// The initial Prufer phase arctan(kappa v / d), pi/2 for a zero derivative.
cd StartPhase(cd kappa, cd v, cd d)
{
    if (d == cd(0)) return kPi / 2;
    const cd u = kappa * v / d;
    return (kI / 2.0) * std::log((kI + u) / (kI - u));
}

// Walks the complex Prufer phase from one boundary through the stack and
// hands the phase at the middle of every layer reached to at(h, phase);
// at returns true to stop.  false (error set) when the boundary gives no
// start values.
template <class F>
bool PhaseWalk(wgSwgModeC& mode, const wgSlabWG& slab, bool lowerSide, bool countBranches, F&& at)
{
    const int n = slab.nLayers();
    cd v = 0, d = 0;
    if (!BoundaryStart(v, d, lowerSide, false, lowerSide ? 1 : n, mode, slab)) {
        if (!zrerr()) zrerr().set("no start values at a boundary of the layer stack\n");
        return false;
    }
    const int step = lowerSide ? 1 : -1;
    int h = lowerSide ? 1 : n;
    cd kh = std::sqrt(LayerKappaSq(mode, slab, h));
    cd theta = StartPhase(kh, v, d);
    // Leading layers with kappa exactly 0 keep the start phase.
    for (;;) {
        if (at(h, theta + kh * LayerThicknessC(slab, h) / 2.0)) return true;
        if (kh != cd(0)) break;
        h += step;
        if (h < 1 || h > n) return true;
        kh = std::sqrt(LayerKappaSq(mode, slab, h));
    }
    int p = h, B = 0;
    cd kp = kh, k2p = LayerKappaSq(mode, slab, p);
    cd dp = LayerThicknessC(slab, p);
    bool evStart = true;
    for (h += step; h >= 1 && h <= n; h += step) {
        const cd k2h = LayerKappaSq(mode, slab, h);
        kh = std::sqrt(k2h);
        if (kh == cd(0)) {
            // Passed over: its neighbours meet directly.  Its own phase is
            // the one at the exit of the layer before it.
            if (at(h, theta + kp * dp + double(B) * kPi)) return true;
            continue;
        }
        if (countBranches && evStart && k2p.real() > 0) evStart = false;
        theta += kp * dp;
        cd z = kh / kp;
        if (mode.isTM) z *= LayerEpsC(slab, p, false) / LayerEpsC(slab, h, false);
        int b = 0;
        theta = transformPhase(z, theta, countBranches && !evStart, b);
        B += b;
        p = h;
        kp = kh;
        k2p = k2h;
        dp = LayerThicknessC(slab, p);
        if (at(h, theta + kp * dp / 2.0 + double(B) * kPi)) return true;
    }
    return true;
}

}  // namespace

cd transformPhase(cd z, cd w, bool count, int& branches)
{
    branches = 0;
    if (z == cd(1)) return w;
    if (z == cd(-1)) return -w;
    const cd zm = z - 1.0, zp = z + 1.0;
    cd X;
    if (w.imag() > 50)
        X = -zm / zp;
    else if (w.imag() < -50)
        X = -zp / zm;
    else {
        const cd E = std::exp(2.0 * kI * w);
        X = (zp * E - zm) / (zp - zm * E);
    }
    const cd wp = (-kI / 2.0) * std::log(X);
    if (count) {
        // The multiples of pi in closed form (no loop that input drives).
        const double m = wp.real(), r = w.real();
        if (std::isfinite(m) && std::isfinite(r)) {
            if (m < r - kPi / 2)
                branches = int(std::ceil((r - kPi / 2 - m) / kPi));
            else if (m > r + kPi / 2)
                branches = -int(std::ceil((m - r - kPi / 2) / kPi));
        }
    }
    return wp;
}

cd phaseToMatch(wgSwgModeC& mode, const wgSlabWG& slab, bool lowerSide, int matchLayer, cd bsq, bool countBranches)
{
    SetBsq(mode, bsq);
    cd result = 0;
    PhaseWalk(mode, slab, lowerSide, countBranches, [&](int h, cd ph) {
        if (h != matchLayer) return false;
        result = ph;
        return true;
    });
    return result;
}

void scaledSinCos(cd theta, cd& s, cd& c, double& e)
{
    const double x = theta.real(), y = theta.imag();
    e = std::fabs(y);
    const double q = e >= 50 ? 0.0 : std::exp(-2 * e);
    const cd u(std::cos(x), std::sin(x));
    if (y > 0) {
        s = (u * q - 1.0 / u) / (2.0 * kI);
        c = (u * q + 1.0 / u) / 2.0;
    } else {
        s = (u - q / u) / (2.0 * kI);
        c = (u + q / u) / 2.0;
    }
}

namespace {

// (psi, psi') carried from one boundary to the middle of layer b, scaled by
// e^-E; from above the derivative is taken along the walk.
bool shootToLayer(bool fromBelow, wgSwgModeC& mode, const wgSlabWG& slab, int b, cd& psi, cd& der, double& E)
{
    const int n = slab.nLayers();
    E = 0;
    if (!BoundaryStart(psi, der, fromBelow, false, fromBelow ? 1 : n, mode, slab)) {
        if (!zrerr()) zrerr().set("no start values at a boundary of the layer stack\n");
        return false;
    }
    const int step = fromBelow ? 1 : -1;
    for (int i = fromBelow ? 1 : n, prev = i; i >= 1 && i <= n; prev = i, i += step) {
        if (mode.isTM && i != prev) der *= LayerEpsC(slab, i, false) / LayerEpsC(slab, prev, false);
        const cd k = std::sqrt(LayerKappaSq(mode, slab, i));
        cd t = LayerThicknessC(slab, i);
        if (i == b) t /= 2.0;
        if (k == cd(0)) {
            psi += t * der;
        } else {
            cd s, c;
            double e;
            scaledSinCos(k * t, s, c, e);
            E += e;
            const cd p = c * psi + s * der / k;
            der = c * der - k * s * psi;
            psi = p;
        }
        // Only the direction of the pair matters; keep it representable.
        const double m = std::max(std::abs(psi), std::abs(der));
        if (m > 0 && std::isfinite(m) && (m < 1e-100 || m > 1e100)) {
            psi /= m;
            der /= m;
            E += std::log(m);
        }
        if (i == b) break;
    }
    return true;
}

}  // namespace

namespace {

// W and the size of its two terms (same scale), which sets its rounding level.
void Wronskian(const wgSlabWG& slab, wgSwgModeC& mode, cd z, int layer, cd& W, double& E, double& terms)
{
    mode.slabEval.bsq = z;
    cd pl, dl, pu, du;
    double el = 0, eu = 0;
    W = 1;
    E = 0;
    terms = 0;
    if (!shootToLayer(true, mode, slab, layer, pl, dl, el) || !shootToLayer(false, mode, slab, layer, pu, du, eu))
        return;
    const cd a = pl * du, b = pu * dl;
    W = a + b;
    E = el + eu;
    terms = std::abs(a) + std::abs(b);
}

}  // namespace

void slabWronskian(const wgSlabWG& slab, wgSwgModeC& mode, cd z, int layer, cd& W, double& E)
{
    double terms = 0;
    Wronskian(slab, mode, z, layer, W, E, terms);
}

cd orderFunctionC(const wgSlabWG& slab, wgSwgModeC& mode, cd z, int a, bool countBranches)
{
    ++ThreadCounters().orderEvaluations;
    const cd up = phaseToMatch(mode, slab, true, a, z, countBranches);
    const cd dn = phaseToMatch(mode, slab, false, a, z, countBranches);
    return (up + dn) / kPi - 1.0;
}

void evalOrdfnData(std::vector<OrdfnData>& out, const wgSlabWG& slab, wgSwgModeC& mode, cd z, bool countBranches)
{
    const int n = slab.nLayers();
    std::vector<cd> up(size_t(n) + 1, cd(0)), dn(size_t(n) + 1, cd(0));
    SetBsq(mode, z);
    PhaseWalk(mode, slab, true, countBranches, [&](int h, cd ph) {
        up[size_t(h)] = ph;
        return false;
    });
    PhaseWalk(mode, slab, false, countBranches, [&](int h, cd ph) {
        dn[size_t(h)] = ph;
        return false;
    });
    out.assign(size_t(n) + 1, OrdfnData{});
    const double k02 = mode.k0 * mode.k0;
    for (int j = 1; j <= n; ++j) {
        out[size_t(j)].F = (up[size_t(j)] + dn[size_t(j)]) / kPi - 1.0;
        out[size_t(j)].cut = mode.slabEval.bsq.real() > k02 * EpsP(slab, j, mode.isTM != 0).real();
    }
}

// ---------------------------------------------------------------------------
// The box search.

namespace {

struct FNPoint {
    cd pos{0, 0};
    cd val{0, 0};  // W at pos = val e^expo
    double expo = 0;
    double noise = 0;     // rounding level of val from its terms, same scale
    double posNoise = 0;  // rounding of kappa^2 at pos, in units of bsq
    bool done = false;
    std::vector<OrdfnData> ordfn;  // empty until needed
};

struct OrdfnZeroPt {
    int layer = 0;
    cd pos{0, 0};
    cd F{0, 0};
};

struct FNLine {
    std::vector<FNPoint> pts;
    cd start{0, 0}, end{0, 0};
    std::vector<OrdfnZeroPt> zeros;

    FNLine() = default;
    FNLine(cd s, cd e) : start(s), end(e) {}
};

struct Search {
    const wgSlabWG& slab;
    wgSwgModeC& mode;
    std::vector<wgEvswg>& found;
    int nmodes;
    // Visited from the back (largest b_j first).  W is matched in the last
    // one, the most strongly guiding layer: shooting into it from both
    // walls never carries a field into a layer where the mode decays
    // (matched in an outer cladding, the decaying part is lost to rounding
    // against the growing one and nearby roots cannot be told apart).
    std::vector<int> layerOrder;
    ComplexSearchStats* stats;
    double kSqMax = 0;  // largest |k0^2 eps| of the stack

    zrProjectRunScope* run = nullptr;  // the search's run level, when it shows progress

    // The range of real beta^2 whose modes count toward nmodes.
    double reMin = -1e300, reMax = 1e300;

    // Whether the modes asked for are already held above re: nmodes found
    // modes in range with a real part of re or more.  Only then may a box
    // whose real parts are all below re be passed over, for the result is
    // the nmodes modes of largest real part, wherever in the box they lie.
    bool Covered(double re) const
    {
        if (nmodes <= 0) return false;
        int n = 0;
        for (const wgEvswg& m : found)
            if (m.bsq.real() >= re && m.bsq.real() >= reMin && m.bsq.real() <= reMax) ++n;
        return n >= nmodes;
    }
};

// Modes at the mode record's bsq filed, and the share of the modes asked
// for shown on the run indicator.
int AddAtRoot(Search& s, int wanted)
{
    const int r = AddModesAtRoot(s.found, s.slab, s.mode, wanted, false);
    if (s.run && s.nmodes >= 1) s.run->Progress(double(s.found.size()) / s.nmodes);
    return r;
}

// W at a point; every evaluation is a step of the run indicator.
void Evaluate(Search& s, FNPoint& p)
{
    double terms = 0;
    Wronskian(s.slab, s.mode, p.pos, s.layerOrder.back(), p.val, p.expo, terms);
    // Each layer's transfer rounds at a few units of the terms' size, and
    // kappa^2 = k0^2 eps - bsq is rounded at the size of its two terms.
    p.noise = 64 * 2.2e-16 * (s.slab.nLayers() + 1) * terms;
    p.posNoise = 8 * 2.2e-16 * (Abs1(p.pos) + s.kSqMax);
    p.done = true;
    if (s.stats) {
        ++s.stats->wEvals;
        if (s.stats->keepPoints && s.stats->points.size() < 1000000) s.stats->points.push_back(p.pos);
    }
    wgRunStep();
}

cd OrderAt(Search& s, cd z, int a, bool count)
{
    if (s.stats) ++s.stats->orderEvals;
    return orderFunctionC(s.slab, s.mode, z, a, count);
}

void Split(const FNLine& e, FNLine& a, FNLine& b)
{
    const cd m = (e.start + e.end) / 2.0;
    a = FNLine(e.start, m);
    b = FNLine(m, e.end);
    const int count = int(e.pts.size());
    const int i = (count + 1) / 2;
    if (i < 2) return;
    // Samples 1..i to the first half, i..count to the second (the middle
    // one in both): the refinement keeps an odd count, so it is the midpoint.
    a.pts.assign(e.pts.begin(), e.pts.begin() + i);
    b.pts.assign(e.pts.begin() + (i - 1), e.pts.end());
    const cd len = e.end - e.start;
    for (const OrdfnZeroPt& z : e.zeros) {
        const cd tau = (z.pos - e.start) / len;
        if (std::fabs(tau.imag()) > 1e-10) {
            CodeError("FNLine::Split", __FILE__, __LINE__);
            return;
        }
        if (tau.real() > 0 && tau.real() < 0.5)
            a.zeros.push_back(z);
        else if (tau.real() > 0.5 && tau.real() < 1)
            b.zeros.push_back(z);
    }
}

void Refine(Search& s, FNLine& e)
{
    if (e.pts.size() == 1) {
        CodeError("Refine", __FILE__, __LINE__);
        return;
    }
    if (e.pts.empty()) {
        e.pts.resize(2);
        e.pts[0].pos = e.start;
        e.pts[1].pos = e.end;
        for (FNPoint& p : e.pts) {
            Evaluate(s, p);
            if (zrerr()) return;
        }
        return;
    }
    for (FNPoint& p : e.pts)
        if (!p.done) {
            Evaluate(s, p);
            if (zrerr()) return;
        }
    std::vector<FNPoint> out;
    out.reserve(2 * e.pts.size());
    for (size_t k = 0; k < e.pts.size(); ++k) {
        if (k > 0) {
            FNPoint m;
            m.pos = (e.pts[k - 1].pos + e.pts[k].pos) / 2.0;
            Evaluate(s, m);
            if (zrerr()) return;
            out.push_back(std::move(m));
        }
        out.push_back(std::move(e.pts[k]));
    }
    e.pts.swap(out);
}

// The samples of an edge on one common scale (that of its largest
// exponent): signs are unchanged and differences become meaningful.  With
// signedParts, a part below the sample's rounding level is set to 0: a part
// that small has no sign.  Along an edge on which W is real (or imaginary)
// in exact arithmetic, as on the line where a lossy layer's kappa^2 is real,
// its noise flips at random and would leave every box that edge bounds
// undecided down to the smallest size, doubling the boxes at each level.
std::vector<cd> Scaled(const FNLine& e, bool signedParts = false)
{
    double emax = -1e300;
    for (const FNPoint& p : e.pts) emax = std::max(emax, p.expo);
    std::vector<cd> v;
    v.reserve(e.pts.size());
    for (const FNPoint& p : e.pts) {
        const double r = p.expo - emax;
        const double f = r < -700 ? 0.0 : std::exp(r);
        v.push_back(p.val * f);
    }
    if (!signedParts) return v;
    // The rounding of a sample: that of its terms, and the rounding of its
    // position times the slope of W there (from the neighbours; near a zero
    // the second dominates, as W itself vanishes).
    const size_t n = v.size();
    std::vector<cd> out(v);
    for (size_t k = 0; k < n; ++k) {
        const FNPoint& p = e.pts[k];
        const double r = p.expo - emax;
        const double f = r < -700 ? 0.0 : std::exp(r);
        double slope = 0;
        if (k > 0) slope = std::max(slope, Abs1(v[k] - v[k - 1]) / std::max(Abs1(p.pos - e.pts[k - 1].pos), 1e-300));
        if (k + 1 < n)
            slope = std::max(slope, Abs1(v[k + 1] - v[k]) / std::max(Abs1(e.pts[k + 1].pos - p.pos), 1e-300));
        const double noise = p.noise * f + p.posNoise * slope;
        if (std::fabs(out[k].real()) <= noise) out[k].real(0);
        if (std::fabs(out[k].imag()) <= noise) out[k].imag(0);
    }
    return out;
}

double Roughness(const FNLine& e)
{
    const std::vector<cd> v = Scaled(e);
    const size_t n = v.size();
    double rough = 0, big = 0;
    for (size_t i = 2; i < n; ++i) rough = std::max(rough, Abs1((v[i - 2] + v[i]) / 2.0 - v[i - 1]));
    for (size_t i = 0; i < n && (i < 2 || i + 1 < n); ++i) big = std::max(big, Abs1(v[i]));
    if (e.start == e.end && rough != 0) return 1e50;
    if (big != 0) return rough / big / Abs1(e.start - e.end);
    return 0;
}

bool NeedsRefinement(const std::vector<cd>& v)
{
    const size_t n = v.size();
    if (n < 3) return false;
    double a = 0, b = 0;
    for (size_t i = 2; i < n; ++i) {
        const cd d = (v[i - 2] + v[i]) / 2.0 - v[i - 1];
        a = std::max(a, std::fabs(d.real()));
        b = std::max(b, std::fabs(d.imag()));
    }
    for (size_t i = 1; i + 1 < n; ++i) {
        const double r = v[i].real(), rl = v[i - 1].real(), rr = v[i + 1].real();
        const double m = v[i].imag(), ml = v[i - 1].imag(), mr = v[i + 1].imag();
        const bool extR = (r <= rl && r <= rr) || (r >= rl && r >= rr);
        const bool extI = (m <= ml && m <= mr) || (m >= ml && m >= mr);
        if ((extR && std::fabs(r) < a) || (extI && std::fabs(m) < b)) return true;
    }
    // An end sample near an axis may hide a crossing next to the corner,
    // which refinement resolves; one exactly on it (a corner on a line where
    // W is real) stays there however fine the edge, and the neighbouring
    // edge sees the same sign at that corner.
    for (size_t i : {size_t(0), n - 1}) {
        const double r = v[i].real(), m = v[i].imag();
        if ((r != 0 && std::fabs(r) < a) || (m != 0 && std::fabs(m) < b)) return true;
    }
    return false;
}

struct Crossings {
    int nRe = 0, nIm = 0, lastH = 0, lastG = 0;
};

inline int Sgn(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

// Axis crossings of W along one edge in loop direction; false when the
// edge is too coarse to tell them apart.
bool EdgeCrossings(const FNLine& e, bool forward, Crossings& c)
{
    if (e.pts.size() < 2) return false;
    std::vector<cd> v = Scaled(e, true);
    if (!forward) std::reverse(v.begin(), v.end());
    bool ok = true;
    for (size_t k = 1; k < v.size() && ok; ++k) {
        const cd a = v[k - 1], b = v[k];
        const bool re = (a.real() >= 0) != (b.real() >= 0);
        const bool im = (a.imag() >= 0) != (b.imag() >= 0);
        if (re && im) {
            ok = false;
            break;
        }
        if (re) {
            const int h = b.real() > 0 ? 1 : -1;
            if (c.lastH == h) {
                ok = false;
                break;
            }
            c.lastH = h;
            c.nRe += Sgn(b.imag()) * h;
        }
        if (im) {
            const int g = b.imag() > 0 ? 1 : -1;
            if (c.lastG == g) {
                ok = false;
                break;
            }
            c.lastG = g;
            c.nIm += Sgn(b.real()) * g;
        }
    }
    if (NeedsRefinement(v)) ok = false;
    return ok;
}

// An edge's share of the zeros of W in the loop: sum (b - a)/(b + a) over
// neighbouring samples, divided by i pi.
cd WindingShare(const FNLine& e)
{
    cd S = 0;
    for (size_t k = 1; k < e.pts.size(); ++k) {
        const FNPoint &pa = e.pts[k - 1], &pb = e.pts[k];
        cd a = pa.val, b = pb.val;
        const double d = pa.expo - pb.expo;
        if (d < 0)
            a *= std::fabs(d) >= 100 ? 0.0 : std::exp(d);
        else if (d > 0)
            b *= std::fabs(d) >= 100 ? 0.0 : std::exp(-d);
        S += (b - a) / (b + a);
    }
    return S / (kI * kPi);
}

// Loop orientation of the four edges (e1 -> e2 -> e3 -> e4 -> e1).
bool GetDirns(FNLine* e[4], bool fwd[4])
{
    if (e[0]->end == e[1]->start) {
        fwd[0] = true;
        fwd[1] = true;
    } else if (e[0]->end == e[1]->end) {
        fwd[0] = true;
        fwd[1] = false;
    } else if (e[0]->start == e[1]->start) {
        fwd[0] = false;
        fwd[1] = true;
    } else if (e[0]->start == e[1]->end) {
        fwd[0] = false;
        fwd[1] = false;
    } else {
        CodeError("getDirns", __FILE__, __LINE__);
        return false;
    }
    for (int k = 2; k < 4; ++k) {
        const cd far = fwd[k - 1] ? e[k - 1]->end : e[k - 1]->start;
        if (e[k]->start == far)
            fwd[k] = true;
        else if (e[k]->end == far)
            fwd[k] = false;
        else {
            CodeError("getDirns", __FILE__, __LINE__);
            return false;
        }
    }
    const cd far4 = fwd[3] ? e[3]->end : e[3]->start;
    const cd near1 = fwd[0] ? e[0]->start : e[0]->end;
    if (far4 != near1) {
        CodeError("getDirns", __FILE__, __LINE__);
        return false;
    }
    return true;
}

int CountZeros(Search& s, FNLine* e[4])
{
    Error& err = zrerr();
    for (int k = 0; k < 4; ++k)
        while (e[k]->pts.size() < 9) {
            Refine(s, *e[k]);
            if (err) return -1;
        }
    for (int k = 0; k < 4; ++k)
        if (Roughness(*e[k]) > 10000) return -2;
    bool fwd[4];
    if (!GetDirns(e, fwd)) return -1;
    // Each pass roughly doubles the samples of an edge below 100; the
    // count is undecided once all four hold 100 or more.
    for (int pass = 0; pass < 64; ++pass) {
        Crossings c;
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) ok = EdgeCrossings(*e[k], fwd[k], c);
        if (ok && std::abs(c.nRe) == std::abs(c.nIm) && std::abs(c.nRe) % 2 == 0) {
            const int k = std::abs(c.nRe) / 2;
            if (k > 0) return k;
            // No crossings: accept 0 only when the winding integral says
            // so too, else a miscounted box would lose its zeros.
            cd total = 0;
            for (int j = 0; j < 4; ++j) {
                const cd sh = WindingShare(*e[j]);
                total += fwd[j] ? sh : -sh;
            }
            if (total.real() <= 0) total = -total;
            if (std::fabs(total.real()) < 0.5 && std::fabs(total.imag()) < 0.5) return 0;
        }
        if (e[0]->pts.size() < 100) {
            Refine(s, *e[0]);
            if (err) return -1;
        } else if (e[1]->pts.size() >= 100 && e[2]->pts.size() >= 100 && e[3]->pts.size() >= 100) {
            return -1;
        }
        for (int k = 1; k < 4; ++k)
            if (e[k]->pts.size() < 100) {
                Refine(s, *e[k]);
                if (err) return -1;
            }
    }
    return -1;
}

double RelDiff(double a, double b) { return std::fabs(a - b) / (std::fabs(a) + 1 + std::fabs(b)); }

// Secant iteration from the box centre; true with the root in the mode's
// bsq when it converges inside the box [c1, c2].  W is divided by (z - r)
// for every root r of `deflate`, so that further roots of a cluster can be
// found from the same start.
bool PolishRoot(Search& s, cd c1, cd c2, const std::vector<cd>& deflate = {})
{
    const double k0 = s.mode.k0;
    const double xl = std::min(c1.real(), c2.real()), xh = std::max(c1.real(), c2.real());
    const double yl = std::min(c1.imag(), c2.imag()), yh = std::max(c1.imag(), c2.imag());
    auto inside = [&](cd z) { return z.real() >= xl && z.real() <= xh && z.imag() >= yl && z.imag() <= yh; };
    const double size = Abs1(c1 - c2);
    auto eval = [&](FNPoint& p) {
        Evaluate(s, p);
        for (const cd& r : deflate) p.val /= (p.pos - r);
        return !zrerr();
    };
    FNPoint prev, cur;
    prev.pos = (c1 + c2) / 2.0;
    cur.pos = std::abs(prev.pos) > 1e-8 ? prev.pos * (1 + k0 * 1e-8) : cd(k0 * 1e-8 / 1000);
    // The second start stays well inside a small box.
    if (Abs1(cur.pos - prev.pos) > size / 10)
        cur.pos = prev.pos + size / 10 * (cur.pos - prev.pos) / Abs1(cur.pos - prev.pos);
    if (!eval(prev) || !eval(cur)) return false;
    for (int step = 1; step <= 101; ++step) {
        if (std::fabs(prev.expo - cur.expo) > 100) return false;
        const cd r = cur.val - prev.val * std::exp(prev.expo - cur.expo);
        if (r == cd(0)) return false;
        const cd delta = (prev.pos - cur.pos) * cur.val / r;
        if (!inside(cur.pos + delta / 5.0)) return false;
        const cd znew = cur.pos + delta;
        const double A = Abs1(znew - cur.pos) / size;
        if (!std::isfinite(A)) return false;
        // Converged relative to the box, or to rounding of z itself (a box
        // only a few rounding units wide cannot resolve 1e-14 of itself).
        const bool atRounding = Abs1(znew - cur.pos) <= 1e-15 * Abs1(znew);
        if (A < 1e-14 || atRounding || (step == 101 && A < 1e-12)) {
            if (!inside(znew)) return false;
            s.mode.slabEval.bsq = znew;
            return true;
        }
        if (step == 101) return false;
        prev = cur;
        cur = FNPoint();
        cur.pos = znew;
        if (!eval(cur)) return false;
    }
    return false;
}

// The order-function data of a corner, computed once and shared by the
// two edges that meet there.
const std::vector<OrdfnData>& CornerData(Search& s, FNPoint& a, FNPoint& b)
{
    if (a.ordfn.empty()) {
        if (!b.ordfn.empty())
            a.ordfn = b.ordfn;
        else {
            if (s.stats) s.stats->orderEvals += 1;
            evalOrdfnData(a.ordfn, s.slab, s.mode, a.pos, true);
            wgRunStep();
            if (zrerr()) a.ordfn.assign(size_t(s.slab.nLayers()) + 1, OrdfnData{});
        }
    }
    if (b.ordfn.empty()) b.ordfn = a.ordfn;
    return a.ordfn;
}

struct ImCtx {
    Search* s;
    cd start, end;
    int layer;
};

double ImOrderOnLine(double tau, void* p)
{
    ImCtx* c = static_cast<ImCtx*>(p);
    return OrderAt(*c->s, c->start + tau * (c->end - c->start), c->layer, false).imag();
}

// Re F of layer a where Im F of that layer vanishes on the edge.
double ZeroOnLine(Search& s, FNLine& e, int a)
{
    const cd len = e.end - e.start;
    for (const OrdfnZeroPt& z : e.zeros) {
        if (z.layer != a) continue;
        const cd tau = (z.pos - e.start) / len;
        if (std::fabs(tau.imag()) < 1e-10 && tau.real() > 0 && tau.real() < 1) return z.F.real();
    }
    ImCtx ctx{&s, e.start, e.end, a};
    const double tau = zbrent(ImOrderOnLine, &ctx, 0.0, 1.0, 0.001);
    if (zrerr()) return 0;
    OrdfnZeroPt z;
    z.layer = a;
    z.pos = e.start + tau * len;
    z.F = OrderAt(s, z.pos, a, true);
    e.zeros.push_back(z);
    return z.F.real();
}

// The modes of layer a's order function in the box, -1 undecided.
int CountLayerModes(Search& s, FNLine* e[4], const bool fwd[4], const std::vector<OrdfnData>* corner[4], int a)
{
    // Corners in loop order: the start of each edge as walked.
    double im[4];
    for (int k = 0; k < 4; ++k) im[k] = (*corner[k])[size_t(a)].F.imag();
    bool cross[4];
    for (int k = 0; k < 4; ++k) cross[k] = (im[k] >= 0) != (im[(k + 1) % 4] >= 0);
    int u = -1, v = -1;
    for (int k = 0; k < 3; ++k)
        if (cross[k]) {
            u = k;
            break;
        }
    if (u < 0 && !cross[3]) return 0;
    if (u >= 0)
        for (int k = u + 1; k < 4; ++k)
            if (cross[k]) {
                v = k;
                break;
            }
    if (u < 0 || v < 0) return -1;
    if ((*corner[1])[size_t(a)].cut || (*corner[2])[size_t(a)].cut) return -1;
    (void)fwd;
    Error& err = zrerr();
    const double p = ZeroOnLine(s, *e[u], a);
    const double q = ZeroOnLine(s, *e[v], a);
    if (err && int(err) != ZRERR_CODE) {
        if (int(err) != ZRERR_CANCEL) err.reset();
        return -1;
    }
    if (p == q) return 1;
    return std::abs(int(std::floor(p)) - int(std::floor(q)));
}

int CountModesByOrder(Search& s, FNLine* e[4])
{
    for (int k = 0; k < 4; ++k)
        if (e[k]->pts.empty()) {
            e[k]->pts.resize(2);
            e[k]->pts[0].pos = e[k]->start;
            e[k]->pts[1].pos = e[k]->end;
        }
    bool fwd[4];
    if (!GetDirns(e, fwd)) return -1;
    // The corner where edge k starts in loop order is shared with the end
    // of edge k-1.
    const std::vector<OrdfnData>* corner[4];
    for (int k = 0; k < 4; ++k) {
        FNLine& a = *e[k];
        FNLine& b = *e[(k + 3) % 4];
        FNPoint& pa = fwd[k] ? a.pts.front() : a.pts.back();
        FNPoint& pb = fwd[(k + 3) % 4] ? b.pts.back() : b.pts.front();
        corner[k] = &CornerData(s, pa, pb);
        if (zrerr()) return -1;
    }
    int best = -1;
    for (auto it = s.layerOrder.rbegin(); it != s.layerOrder.rend(); ++it) {
        best = std::max(best, CountLayerModes(s, e, fwd, corner, *it));
        if (int(zrerr()) == ZRERR_CANCEL) return -1;
    }
    return best;
}

// Secant iteration on F_a(z) - m, the order function of layer a less an
// integer, from z0.  Where W has two zeros close together its slope at
// each is proportional to their distance and rounding hides them, while
// the order function passes m at one and m + 1 at the other with a slope
// that grows as they approach.
bool PolishOrder(Search& s, cd z0, double step, int a, int m, cd& root)
{
    cd zp = z0, zc = z0 + step;
    cd gp = OrderAt(s, zp, a, true) - double(m), gc = OrderAt(s, zc, a, true) - double(m);
    for (int it = 0; it < 60; ++it) {
        if (wgRunStep()) return false;
        const cd r = gc - gp;
        if (r == cd(0) || !std::isfinite(r.real()) || !std::isfinite(r.imag())) return false;
        const cd zn = zc - gc * (zc - zp) / r;
        if (Abs1(zn - zc) <= 1e-15 * Abs1(zn)) {
            root = zn;
            return true;
        }
        zp = zc;
        gp = gc;
        zc = zn;
        gc = OrderAt(s, zc, a, true) - double(m);
    }
    return false;
}

// A box too small to divide further that still holds n zeros (n < 0:
// undecided).  Its modes are polished one by one on the order function of
// the most strongly guiding layer, for the integers next to its value at
// the centre, and accepted within a few box sizes of the centre (a zero on
// the box's edge stays on the edges of all its sub-boxes).  Then the
// secant on W is tried; only what neither polishes is taken at the last
// evaluated point, where the interface matrix tells how many modes are.
void TakeTinyBox(Search& s, cd lo, cd hi, int n)
{
    Error& err = zrerr();
    const cd c = (lo + hi) / 2.0;
    const double size = Abs1(hi - lo);
    const double rad = std::max(3 * size, 1e-7 * (1 + Abs1(c)));
    const int want = n > 0 ? n : 1;
    const int a = s.layerOrder.back();
    const cd F0 = OrderAt(s, c, a, true);
    if (err) return;
    int got = 0;
    if (std::isfinite(F0.real())) {
        const int m0 = int(std::floor(F0.real()));
        const double step = std::max(size, 1e-12 * (1 + Abs1(c))) / 10;
        for (int m : {m0, m0 + 1, m0 - 1, m0 + 2}) {
            cd z;
            if (got >= want) break;
            if (!PolishOrder(s, c, step, a, m, z) || err) {
                if (err) return;
                continue;
            }
            if (Abs1(z - c) > rad) continue;
            s.mode.slabEval.bsq = z;
            if (AddAtRoot(s, 1) >= 1) ++got;
            if (err) return;
        }
    }
    if (got > 0) return;
    const cd h = (hi - lo) * 1.5;
    if (PolishRoot(s, c - h, c + h)) {
        if (AddAtRoot(s, 1) >= 1 || err) return;
    }
    if (err) return;
    AddAtRoot(s, n);
}

// e1 left (upward), e2 top, e3 right (upward), e4 bottom (rightward).
void BoxSearch(Search& s, FNLine& e1, FNLine& e2, FNLine& e3, FNLine& e4, bool orderMode, int depth)
{
    Error& err = zrerr();
    ++depth;
    if (s.stats) s.stats->maxDepth = std::max(s.stats->maxDepth, depth);
    if (wgRunStep()) return;
    // Every mode this box may hold has a real part below its right edge.
    if (s.Covered(e3.start.real())) return;
    if (depth > 100) {
        TakeTinyBox(s, e1.start, e3.end, -1);
        return;
    }
    const bool tiny = RelDiff(e2.start.real(), e2.end.real()) < 1e-8 && RelDiff(e1.start.imag(), e1.end.imag()) < 1e-8;
    FNLine* e[4] = {&e1, &e2, &e3, &e4};
    bool byOrder = orderMode;
    if (!orderMode) {
        const int n = CountZeros(s, e);
        if (err) return;
        if (n == 0) return;
        if (n == 1) {
            if (PolishRoot(s, e1.start, e3.end)) {
                const int r = AddAtRoot(s, 1);
                if (err) return;
                // Filed now or already held: the root of this box is done.
                if (r >= 1) return;
            }
            if (err) return;
        } else if (n == -2) {
            byOrder = true;
        } else if (tiny) {
            TakeTinyBox(s, e1.start, e3.end, n);
            return;
        }
    }
    if (byOrder) {
        const int m = CountModesByOrder(s, e);
        if (int(err) == ZRERR_CANCEL) return;
        if (err && int(err) != ZRERR_CODE) return;
        if (m == 0) return;
        if (tiny) {
            TakeTinyBox(s, e1.start, e3.end, -1);
            return;
        }
    }
    if (tiny) {
        // One zero that would not polish, in a box too small to divide.
        TakeTinyBox(s, e1.start, e3.end, 1);
        return;
    }
    const double D = std::fabs((e2.end - e2.start).real()), G = std::fabs((e1.end - e1.start).imag());
    if (D > 2 * G) {
        FNLine tl, tr, bl, br;
        Split(e2, tl, tr);
        Split(e4, bl, br);
        if (err) return;
        const double xm = tl.end.real();
        FNLine mid(cd(xm, e1.start.imag()), cd(xm, e1.end.imag()));
        BoxSearch(s, mid, tr, e3, br, byOrder, depth);
        if (err) return;
        BoxSearch(s, e1, tl, mid, bl, byOrder, depth);
    } else if (G > 2 * D) {
        FNLine lb, lt, rb, rt;
        Split(e1, lb, lt);
        Split(e3, rb, rt);
        if (err) return;
        const double ym = lb.end.imag();
        FNLine mid(cd(e2.start.real(), ym), cd(e2.end.real(), ym));
        // Both halves, whichever holds the larger real parts.
        BoxSearch(s, lt, e2, rt, mid, byOrder, depth);
        if (err) return;
        BoxSearch(s, lb, mid, rb, e4, byOrder, depth);
    } else {
        FNLine lb, lt, rb, rt, tl, tr, bl, br;
        Split(e1, lb, lt);
        Split(e3, rb, rt);
        Split(e2, tl, tr);
        Split(e4, bl, br);
        if (err) return;
        const cd c(tl.end.real(), lb.end.imag());
        FNLine h(cd(e2.start.real(), c.imag()), cd(e2.end.real(), c.imag()));
        FNLine v(cd(c.real(), e1.start.imag()), cd(c.real(), e1.end.imag()));
        FNLine hl, hr, vb, vt;
        Split(h, hl, hr);
        Split(v, vb, vt);
        BoxSearch(s, vt, tr, rt, hr, byOrder, depth);  // upper right
        if (err) return;
        BoxSearch(s, vb, hr, rb, br, byOrder, depth);  // lower right
        if (err) return;
        BoxSearch(s, lt, tl, vt, hl, byOrder, depth);  // upper left
        if (err) return;
        BoxSearch(s, lb, hl, vb, bl, byOrder, depth);  // lower left
    }
}

bool SetUpMode(wgSwgModeC& mode, const wgSlabWG& slab, int pol)
{
    mode.isTM = pol == 2 ? 1 : 0;
    mode.SetLambda(slab.getLambda());
    mode.slabEval.bsq = 0.0;
    mode.slabEval.coef = 1e50;
    mode.slabEval.first = 1;
    mode.slabEval.last = slab.nLayers();
    mode.normalised = 0;
    if (!(mode.k0 > 0)) {
        zrerr().set("wavelength was <=0");
        return false;
    }
    return true;
}

std::vector<int> LayerOrder(const wgSwgModeC& mode, const wgSlabWG& slab)
{
    const int n = slab.nLayers();
    std::vector<int> order;
    for (int j = 1; j <= n; ++j) order.push_back(j);
    const double k02 = mode.k0 * mode.k0;
    auto b = [&](int j) { return std::fabs(EpsP(slab, j, mode.isTM != 0).real()) * k02; };
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return b(x) < b(y); });
    return order;
}

double KSqMax(const wgSwgModeC& mode, const wgSlabWG& slab)
{
    double m = 0;
    for (int j = 1; j <= slab.nLayers(); ++j)
        m = std::max({m, Abs1(LayerEpsC(slab, j, false)), Abs1(LayerEpsC(slab, j, true))});
    return m * mode.k0 * mode.k0;
}

bool Searchable(const wgSlabWG& slab)
{
    const int n = slab.nLayers();
    if (n < 1 || slab.getSplits().size() != 0) {
        CodeError("", __FILE__, __LINE__);
        return false;
    }
    for (const wgBCpars* bc : {&slab.botBC, &slab.topBC}) {
        const int t = bc->type.GetValue();
        if (t == WGBC_PERIODIC || t == WGBC_TRANSPARENT) {
            zrerr().set("the complex 1d mode finder needs METAL, MAGWALL or IMPEDANCE boundaries\n");
            return false;
        }
    }
    return true;
}

}  // namespace

int countZerosInBox(const wgSlabWG& slab, wgSwgModeC& mode, cd lo, cd hi, ComplexSearchStats* stats)
{
    std::vector<wgEvswg> none;
    Search s{slab, mode, none, 0, LayerOrder(mode, slab), stats};
    s.kSqMax = KSqMax(mode, slab);
    FNLine e1(lo, cd(lo.real(), hi.imag())), e2(cd(lo.real(), hi.imag()), hi), e3(cd(hi.real(), lo.imag()), hi),
        e4(lo, cd(hi.real(), lo.imag()));
    FNLine* e[4] = {&e1, &e2, &e3, &e4};
    return CountZeros(s, e);
}

bool boxSearchModes(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgModeC& mode, cd lo, cd hi, int nmodes,
                    ComplexSearchStats* stats)
{
    ++ThreadCounters().searches;
    Search s{slab, mode, found, nmodes, LayerOrder(mode, slab), stats};
    s.kSqMax = KSqMax(mode, slab);
    FNLine e1(lo, cd(lo.real(), hi.imag())), e2(cd(lo.real(), hi.imag()), hi), e3(cd(hi.real(), lo.imag()), hi),
        e4(lo, cd(hi.real(), lo.imag()));
    BoxSearch(s, e1, e2, e3, e4, false, 0);
    return !zrerr();
}

namespace {

struct BracketCtx {
    const wgSlabWG* slab;
    wgSwgModeC* mode;
    double x;
    int a;
};

double ImOrderVertical(double y, void* p)
{
    BracketCtx* c = static_cast<BracketCtx*>(p);
    return orderFunctionC(*c->slab, *c->mode, cd(c->x, y), c->a, false).imag();
}

// Re F of layer a where its curve Im F = 0 crosses the vertical line
// Re bsq = x; y receives the imaginary coordinate there.
double bracketOrder(double& y, const wgSlabWG& slab, wgSwgModeC& mode, double x, int a, bool flag)
{
    double c = 0.01;
    for (;;) {
        const double lo = orderFunctionC(slab, mode, cd(x, -c), a, false).imag();
        const double hi = orderFunctionC(slab, mode, cd(x, c), a, false).imag();
        if ((lo < 0 && hi > 0) || (lo > 0 && hi < 0)) break;
        c *= 2;
        if (c * mode.k0 > 1e10 || !std::isfinite(lo) || !std::isfinite(hi)) {
            zrerr().set("unable to bracket 1d mode.\nthis could be due to excessively large PML factors.\n");
            return 0;
        }
    }
    BracketCtx ctx{&slab, &mode, x, a};
    y = zbrent(ImOrderVertical, &ctx, -c, c, 1e-16);
    if (y < 1e-10) y = 1e-10;
    return orderFunctionC(slab, mode, cd(x, y), a, flag).real();
}

}  // namespace

void FindSlabModesC(const wgSlabWG& slab, Array1d<wgEvswg>& out, int pol, int nmodes, double bsqMax, double bsqMin,
                    ComplexSearchStats* stats)
{
    // The run indicator shows the share of the modes found; its kill
    // button ends the search at the next step.
    zrProjectRunScope run;
    run.Progress(0);
    Error& err = zrerr();
    if (err) return;
    if ((nmodes <= 0 && bsqMin <= -1e50) || bsqMax <= bsqMin) {
        err.set("silly neff/beta range in 1d mode finder!\n");
        return;
    }
    // A call without a mode count asks for every mode down to a finite
    // bsqMin; the strip scan then runs to bsqMin.
    if (!Searchable(slab)) return;
    if (nmodes > 100000) nmodes = 100000;
    wgSwgModeC mode;
    if (!SetUpMode(mode, slab, pol)) return;
    const int count = slab.nLayers();
    const double k02 = mode.k0 * mode.k0;
    double imMax = -1e300, imMin = 1e300;
    std::vector<double> b(size_t(count) + 1, 0.0);
    for (int j = 1; j <= count; ++j) {
        const cd e = EpsP(slab, j, mode.isTM != 0);
        imMax = std::max(imMax, e.imag() * k02);
        imMin = std::min(imMin, e.imag() * k02);
        b[size_t(j)] = std::fabs(e.real()) * k02;
    }
    const std::vector<int> order = LayerOrder(mode, slab);
    const int nStar = order.back();
    double H = 2 * std::fabs(imMax - imMin) + b[size_t(nStar)] + 1e-5;
    if (bsqMax < H) H = bsqMax + 1e-5;
    if (bsqMin > H) return;
    const bool bounded = bsqMin > -1e50;

    // A lower limit with more than I modes between it and H.
    const int I = std::max(nmodes, 10);
    double lower = 0, L = H;
    int K = 10;
    bool haveLower = false;
    for (int k = 1; k <= 400; ++k) {
        if (wgRunStep()) return;
        int M = 1 << 30;
        for (int j = 1; j <= count; ++j) {
            if (j != nStar && b[size_t(j)] < L) continue;
            double y = 0;
            const double F = bracketOrder(y, slab, mode, L, j, true);
            if (err) return;
            M = std::min(M, int(F));
        }
        if (k == 1) {
            K = M;
            L = H - 1;
            continue;
        }
        if (I < M - K) {
            lower = std::max(L, bsqMin);
            haveLower = true;
            break;
        }
        if (L < bsqMin) {
            lower = bsqMin;
            haveLower = true;
            break;
        }
        L = 2 * L - H;
        if (!std::isfinite(L) || L < -1e50) break;
    }
    if (!haveLower) {
        err.set("complex 1d mode finder: no lower limit of the search holds %d modes\n", I);
        return;
    }

    // Strip scan from H down.
    const double N = (lower - H) / I, O = std::fabs(N) / 10;
    std::vector<double> yPrev(size_t(count) + 1, 0.0), yCur(size_t(count) + 1, 0.0);
    std::vector<wgEvswg> found;
    Search s{slab, mode, found, nmodes, order, stats};
    s.kSqMax = KSqMax(mode, slab);
    s.run = &run;
    s.reMin = bsqMin;
    s.reMax = bsqMax + 1e-5;
    double Pprev = H;
    // The strips cover more than I modes down to `lower`; beyond a few
    // times that distance the modes asked for are not there to be found.
    const int maxStrips = 8 * I + 100;
    for (int j = 0;; ++j) {
        if (j > maxStrips) {
            if (bounded) break;
            err.set("complex 1d mode finder: strip scan ended after %d strips with %d of %d modes\n", maxStrips,
                    int(found.size()), nmodes);
            return;
        }
        const double P = H + j * N;
        if (bounded && j > 0 && Pprev <= bsqMin) break;
        // Crossing curves: where Im F_l(P + iy) = 0 for every layer,
        // stepping outward from just below the real axis.
        {
            const double y0 = -kPi * 1e-5;
            std::vector<OrdfnData> d0, dl, du, nl, nu;
            evalOrdfnData(d0, slab, mode, cd(P, y0), false);
            if (stats) ++stats->orderEvals;
            if (err) return;
            dl = d0;
            du = d0;
            std::vector<bool> placed(size_t(count) + 1, false);
            int left = count;
            for (int st = 1; left > 0; ++st) {
                if (st > 100000) {
                    err.set("complex 1d mode finder: crossing curve of the order function not found\n");
                    return;
                }
                if (wgRunStep()) return;
                const double ylo = y0 - st * O, yhi = y0 + st * O;
                evalOrdfnData(nl, slab, mode, cd(P, ylo), false);
                evalOrdfnData(nu, slab, mode, cd(P, yhi), false);
                if (stats) stats->orderEvals += 2;
                if (err) return;
                for (int l = 1; l <= count; ++l) {
                    if (placed[size_t(l)]) continue;
                    const double a = dl[size_t(l)].F.imag(), c = nl[size_t(l)].F.imag();
                    const double a2 = du[size_t(l)].F.imag(), c2 = nu[size_t(l)].F.imag();
                    if ((a >= 0) != (c >= 0)) {
                        const double yp = ylo + O;
                        yCur[size_t(l)] = (a == c) ? yp : yp + (ylo - yp) * a / (a - c);
                        placed[size_t(l)] = true;
                        --left;
                    } else if ((a2 >= 0) != (c2 >= 0)) {
                        const double yp = yhi - O;
                        yCur[size_t(l)] = (a2 == c2) ? yp : yp + (yhi - yp) * a2 / (a2 - c2);
                        placed[size_t(l)] = true;
                        --left;
                    }
                }
                dl.swap(nl);
                du.swap(nu);
            }
        }
        if (j >= 1) {
            bool any = false;
            double ylo = 0, yhi = 0;
            for (int l = 1; l <= count; ++l) {
                if (!(b[size_t(l)] > P)) continue;
                const double y1 = std::min(yCur[size_t(l)], yPrev[size_t(l)]);
                const double y2 = std::max(yCur[size_t(l)], yPrev[size_t(l)]);
                const double V = std::max(std::fabs(N) - (y2 - y1), 1.0);
                const double lo = y1 - V / 2, hi = y2 + V * kPi / 6;
                ylo = any ? std::min(ylo, lo) : lo;
                yhi = any ? std::max(yhi, hi) : hi;
                any = true;
            }
            if (any) {
                FNLine e1(cd(P, ylo), cd(P, yhi)), e2(cd(P, yhi), cd(Pprev, yhi)), e3(cd(Pprev, ylo), cd(Pprev, yhi)),
                    e4(cd(P, ylo), cd(Pprev, ylo));
                BoxSearch(s, e1, e2, e3, e4, false, 0);
                if (err) return;
            }
            // The strips below hold only real parts below P.
            if (s.Covered(P)) break;
        }
        yPrev.swap(yCur);
        Pprev = P;
    }
    std::vector<wgEvswg> keep;
    for (const wgEvswg& m : found)
        if (m.bsq.real() <= bsqMax + 1e-5 && m.bsq.real() >= bsqMin) keep.push_back(m);
    std::stable_sort(keep.begin(), keep.end(),
                     [](const wgEvswg& x, const wgEvswg& y) { return x.bsq.real() > y.bsq.real(); });
    int n = int(keep.size());
    if (nmodes > 0 && n > nmodes) n = nmodes;
    out.alloc(1, n);
    for (int i = 0; i < n; ++i) out[i + 1] = keep[size_t(i)];
}

}  // namespace swg
