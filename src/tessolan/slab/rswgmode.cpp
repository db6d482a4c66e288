#include "tessolan/slab/rswgmode.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace swg {

namespace {

constexpr double kPi = 3.141592653589793;

bool IsPeriodic(const wgSlabWG& slab)
{
    return slab.botBC.type.GetValue() == WGBC_PERIODIC || slab.topBC.type.GetValue() == WGBC_PERIODIC;
}

double EpsP(const wgSlabWG& slab, int layer, bool tm) { return LayerEps(slab, layer, tm); }

int Wrap(int i, int count)
{
    if (i > count) return i - count;
    if (i < 1) return i + count;
    return i;
}

// Carries (psi, psi') from one end of first..last to the middle of the
// matching layer b and returns the accumulated Prufer phase.
double shootToMatch(double& psiOut, double& derOut, double& exponent, const wgSwgModeR& mode, const wgSlabWG& slab,
                    int start, int b, bool fromBelow)
{
    const int count = slab.nLayers();
    double psi = 0, der = 0;
    const bool via = IsPeriodic(slab) || (fromBelow ? start > 1 : start < count);
    if (!BoundaryStart(psi, der, fromBelow, via, start, mode, slab)) return -5;
    double E = 0, phase = 0, D = 0;
    int prev = start;
    for (int i = start, guard = 0; guard <= count; ++guard) {
        if (mode.isTM && i != prev) der *= LayerEps(slab, i, false) / LayerEps(slab, prev, false);
        bool ev = false;
        const double k = sqrtAbs(LayerKappaSq(mode, slab, i), ev);
        double d = LayerThickness(slab, i);
        if (i == b) d /= 2;
        const double th = k * d;
        double pn, dn;
        if (!ev) {
            const double c = std::cos(th), s = std::sin(th);
            pn = (k == 0 ? d * der : s / k * der) + c * psi;
            dn = -k * s * psi + c * der;
            if (k != 0) {
                const double ain = std::atan2(k * psi, der);
                const double aout = i == b ? 0.0 : std::atan2(k * pn, dn);
                if (ain - D < -kPi) phase += 2 * kPi;
                phase += th + ain - aout;
                D = aout;
            }
        } else {
            if (i == b) return -4;
            const double at = std::fabs(th);
            const double q = at >= 50 ? 0.0 : std::exp(-2 * at);
            E += at;
            if (k == 0) {
                pn = psi + d * der;
                dn = der;
            } else {
                // Growing and decaying parts apart: (cosh, sinh) formed as
                // (1 +- q)/2 would round the decaying part away, and with it
                // the coupling between guides on either side of a barrier.
                const double grow = psi + der / k, decay = psi - der / k;
                pn = (grow + q * decay) / 2;
                dn = k * (grow - q * decay) / 2;
            }
            // Keep the pair away from underflow; only its direction matters.
            const double m = std::max(std::fabs(pn), std::fabs(dn));
            if (m > 0 && (m < 1e-200 || m > 1e200)) {
                pn /= m;
                dn /= m;
            }
        }
        psi = pn;
        der = dn;
        if (i == b) break;
        prev = i;
        i = Wrap(fromBelow ? i + 1 : i - 1, count);
    }
    psiOut = psi;
    derOut = fromBelow ? der : -der;
    exponent = E;
    return phase;
}

// Carries (psi, psi') once around the period from the entry of layer b
// back to it and returns the Prufer phase gained, or -4 when b is
// evanescent.  The pair is carried scaled by e^-E.
double shootPeriod(double& psi, double& der, double& E, const wgSwgModeR& mode, const wgSlabWG& slab, int b)
{
    const int count = slab.nLayers();
    double phase = 0, a1 = 0;
    E = 0;
    int prev = b;
    for (int j = 1, i = b; j <= count + 1; ++j) {
        if (mode.isTM && i != prev) der *= LayerEps(slab, i, false) / LayerEps(slab, prev, false);
        bool ev = false;
        const double k = sqrtAbs(LayerKappaSq(mode, slab, i), ev);
        const double d = LayerThickness(slab, i);
        if (!ev && k != 0) {
            double a = std::atan2(k * psi, der);
            if (j == 1) {
                a1 = a;
            } else {
                for (int g = 0; a < phase - kPi && g < 1000000; ++g) a += 2 * kPi;
            }
            if (j <= count) {
                phase = k * d + a;
            } else {
                return a - a1;
            }
        } else if (j == count + 1) {
            return -4;
        }
        if (j == count + 1) return phase - a1;
        const double th = k * d;
        double pn, dn;
        if (!ev) {
            const double c = std::cos(th), sn = std::sin(th);
            pn = (k == 0 ? d * der : sn / k * der) + c * psi;
            dn = -k * sn * psi + c * der;
        } else {
            const double at = std::fabs(th);
            const double q = at >= 50 ? 0.0 : std::exp(-2 * at);
            E += at;
            if (k == 0) {
                pn = psi + d * der;
                dn = der;
            } else {
                const double grow = psi + der / k, decay = psi - der / k;
                pn = (grow + q * decay) / 2;
                dn = k * (grow - q * decay) / 2;
            }
        }
        psi = pn;
        der = dn;
        prev = i;
        i = Wrap(i + 1, count);
    }
    return phase - a1;
}

// The two Bloch states of a periodic slab at the mode's bsq: order
// functions F[0], F[1] (state 2 counts its modes from 1) and mixing
// coefficients.  which 0 both, 1 or 2 one of them.
void PeriodicStates(wgSwgModeR& mode, const wgSlabWG& slab, double bsq, int which, double F[2], double coef[2])
{
    mode.slabEval.bsq = {bsq, 0.0};
    const int count = slab.nLayers();
    const int b = get_mmatch(slab, 1, count, mode.isTM != 0);
    // Phases to orders; the codes -4 and -5 pass unchanged.
    auto sc = [](double x) { return x == -4 || x == -5 ? x : x / (2 * kPi); };
    double a11 = 1, a21 = 0, a12 = 0, a22 = 1, E1 = 0, E = 0;
    const double p1 = shootPeriod(a11, a21, E1, mode, slab, b);
    const double p2 = shootPeriod(a12, a22, E, mode, slab, b);
    double mx, mn;
    kSqRange(1, count, mode, slab, mx, mn);
    const double k02 = mode.k0 * mode.k0;
    auto uniform = [&]() {
        coef[0] = 1;
        coef[1] = 0;
        F[0] = std::max(sc(p1), -0.5);
        F[1] = sc(p2);
        if (F[1] <= 0.5) F[1] = 0.5;
    };
    if (std::fabs(mx - mn) / k02 < 1e-8) {
        uniform();
        return;
    }
    if (p1 == -4 || p2 == -4) {
        F[0] = F[1] = -4;
        return;
    }
    bool ev = false;
    const double kb = sqrtAbs(LayerKappaSq(mode, slab, b), ev);
    const double o = -2 * E <= -100 ? 0.0 : std::exp(-2 * E);
    const double c2 = kb * kb;
    double A = (a11 * a11 - o) * c2 + a21 * a21, B = a12 * a11 * c2 + a22 * a21, C = a12 * a12 * c2 + a22 * a22 - o;
    if (std::fabs(A) < 1e-8 && std::fabs(B) < 1e-8 && std::fabs(C) < 1e-8) {
        uniform();
        return;
    }
    const double m = std::max({std::fabs(A), std::fabs(B), std::fabs(C)});
    if (m > 1e-8) {
        A /= m;
        B /= m;
        C /= m;
    }
    const double D = B * B - C * A;
    if (D < -1e-8) {
        F[0] = F[1] = -4;
        return;
    }
    const double r = std::sqrt(std::fabs(D));
    const double sA = A < 0 ? -1.0 : 1.0;
    for (int st = 1; st <= 2; ++st) {
        if (which != 0 && which != st) continue;
        double psi = st == 1 ? r - B : -B - r, der = A, Es = 0;
        const double x = psi;
        coef[st - 1] = sA * x / std::sqrt(x * x + A * A);
        F[st - 1] = sc(shootPeriod(psi, der, Es, mode, slab, b));
    }
}

struct PeriodicCtx {
    wgSwgModeR* mode;
    const wgSlabWG* slab;
    int state;  // 1 or 2
    int target;
};

double PeriodicResidual(double bsq, void* p)
{
    PeriodicCtx* c = static_cast<PeriodicCtx*>(p);
    double F[2] = {0, 0}, coef[2] = {1e50, 1e50};
    PeriodicStates(*c->mode, *c->slab, bsq, c->state, F, coef);
    return F[c->state - 1] - c->target;
}

// Files the modes at a root of one Bloch state: every null vector there
// (both of a degenerate pair), else the nearest one; repeats are dropped.
void FilePeriodicRoot(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgModeR& mode)
{
    const size_t before = found.size();
    AddModesAtRoot(found, slab, mode, -1, false);
    if (zrerr() || found.size() != before) return;
    for (const wgEvswg& f : found)
        if (std::fabs(f.bsq.real() - mode.slabEval.bsq.real()) < 1e-9 * std::max(1.0, std::fabs(f.bsq.real())))
            return;  // the null space at this root is filed already
    AddModesAtRoot(found, slab, mode, 1, true);
}

// The modes of a periodic slab as a whole: each Bloch state is scanned
// down from the top, its order function bracketed at every integer it
// passes and the root polished.
void FindPeriodicModes(const wgSlabWG& slab, wgSwgModeR& mode, std::vector<wgEvswg>& found, int nmodes, double top,
                       double bottom, bool bounded)
{
    Error& err = zrerr();
    const double k02 = mode.k0 * mode.k0;
    for (int st = 1; st <= 2 && !err; ++st) {
        double F[2] = {0, 0}, coef[2] = {1e50, 1e50};
        double x = top;
        PeriodicStates(mode, slab, x, st, F, coef);
        if (err) return;
        int order = std::max(int(std::ceil(F[st - 1])), 0);
        double step = 0.001 * (bounded ? std::min(std::fabs(x - bottom), k02) : k02);
        if (!(step > 0)) step = 0.001 * k02;
        int roots = 0;
        bool invalid = F[st - 1] == -4 || F[st - 1] == -5;
        PeriodicCtx ctx{&mode, &slab, st, 0};
        const long passLimit = 200000L + 200L * (nmodes > 0 ? nmodes : 1000);
        for (long pass = 0; pass < passLimit && !err; ++pass) {
            if (nmodes > 0 && roots >= nmodes) break;
            if (x <= bottom) break;
            double xn = x - step;
            if (bounded && xn < bottom) xn = bottom;
            PeriodicStates(mode, slab, xn, st, F, coef);
            if (err) return;
            const double Fn = F[st - 1];
            if (Fn == -4 || Fn == -5) {
                step *= 1.2;
                x = xn;
                invalid = true;
                continue;
            }
            if (invalid) {
                // Entering the range where the state exists: no mode lies
                // where it does not (a periodic mode keeps the state's
                // invariant), so counting starts at its value here.
                invalid = false;
                order = int(std::ceil(Fn));
                x = xn;
                continue;
            }
            double hi = x;
            bool any = false;
            while (Fn - order >= 0 && !(nmodes > 0 && roots >= nmodes)) {
                ctx.target = order;
                const double root = zbrent(PeriodicResidual, &ctx, hi, xn, 1e-16);
                if (err) {
                    if (int(err) == ZRERR_CANCEL) return;
                    err.reset();
                    err.set(
                        "internal error in 1D real mode finder\npossibly waveguide is too large, or\n"
                        "trying to use metals with real solver?\n");
                    return;
                }
                PeriodicStates(mode, slab, root, st, F, coef);
                if (!(std::fabs(F[st - 1] - order) <= 0.05)) {
                    // A jump of the state, not a crossing of the order.
                    order = std::max(order + 1, int(std::ceil(Fn)));
                    hi = root;
                    continue;
                }
                mode.slabEval.bsq = {root, 0.0};
                mode.slabEval.coef = {coef[st - 1], 0.0};
                FilePeriodicRoot(found, slab, mode);
                if (err) return;
                ++order;
                ++roots;
                hi = root;
                any = true;
            }
            if (any) {
                step = std::max(std::fabs(hi - x) / 2, 1e-14 * std::max(1.0, std::fabs(hi)));
                x = hi;
            } else {
                step *= 1.2;
                x = xn;
            }
        }
    }
}

struct OrderCtx {
    wgSwgModeR* mode;
    const wgSlabWG* slab;
    int target;
    long evals;
};

double OrderResidual(double bsq, void* p)
{
    OrderCtx* c = static_cast<OrderCtx*>(p);
    ++c->evals;
    return OrderFunction(*c->mode, *c->slab, bsq) - c->target;
}

}  // namespace

double zbrent(double (*f)(double, void*), void* ctx, double x1, double x2, double tol)
{
    const double EPS = 3e-16;
    double a = x1, b = x2, c = x2, d = 0, e = 0;
    double fa = f(a, ctx), fb = f(b, ctx), fc;
    if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0)) zrerr().set("Root must be bracketed in zbrent");
    fc = fb;
    for (int iter = 1; iter <= 100; ++iter) {
        if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
            c = a;
            fc = fa;
            e = d = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2 * EPS * std::fabs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0) return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            double p, q, r;
            const double s = fb / fa;
            if (a == c) {
                p = 2 * xm * s;
                q = 1 - s;
            } else {
                q = fa / fc;
                r = fb / fc;
                p = s * (2 * xm * q * (q - r) - (b - a) * (r - 1));
                q = (q - 1) * (r - 1) * (s - 1);
            }
            if (p > 0) q = -q;
            p = std::fabs(p);
            const double min1 = 3 * xm * q - std::fabs(tol1 * q), min2 = std::fabs(e * q);
            if (2 * p < std::min(min1, min2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol1 ? d : (xm >= 0 ? std::fabs(tol1) : -std::fabs(tol1));
        fb = f(b, ctx);
    }
    zrerr().set("Maximum number of iterations exceeded in zbrent");
    return 0.0;
}

int get_mmatch(const wgSlabWG& slab, int first, int last, bool tm)
{
    const int count = slab.nLayers();
    if (count < 1) {
        CodeError("get_mmatch", __FILE__, __LINE__);
        return 1;
    }
    int best = first;
    double e = EpsP(slab, first, tm);
    for (int i = first; i != last;) {
        i = Wrap(i + 1, count);
        const double v = EpsP(slab, i, tm);
        if (v > e) {
            e = v;
            best = i;
        }
    }
    return best;
}

void kSqRange(int first, int last, const wgSwgModeR& mode, const wgSlabWG& slab, double& max, double& min)
{
    const int count = slab.nLayers();
    max = -1e50;
    min = 1e50;
    const double k02 = mode.k0 * mode.k0;
    for (int i = first, guard = 0; guard < count; ++guard) {
        const double v = k02 * EpsP(slab, i, mode.isTM != 0);
        max = std::max(max, v);
        min = std::min(min, v);
        if (i == last) break;
        i = Wrap(i + 1, count);
    }
}

double OrderFunction(wgSwgModeR& mode, const wgSlabWG& slab, double bsq)
{
    mode.slabEval.bsq = {bsq, 0.0};
    int first = 0, last = 0;
    slab.GetLayerRange(wgLayerRange{mode.slabEval.first, mode.slabEval.last}, first, last);
    const int b = get_mmatch(slab, first, last, mode.isTM != 0);
    double p, d, E;
    const double lo = shootToMatch(p, d, E, mode, slab, first, b, true);
    const double up = shootToMatch(p, d, E, mode, slab, last, b, false);
    if (lo < -1) return lo;
    if (up < -1) return up;
    return (lo + up) / kPi - 1;
}

namespace {
void FinishSearch(std::vector<wgEvswg>& found, Array1d<wgEvswg>& out, int nmodes, double bsqMax, double bsqMin,
                  bool bounded);
}

void FindSlabModes(const wgSlabWG& slab, Array1d<wgEvswg>& out, int pol, int nmodes, double bsqMax, double bsqMin)
{
    Error& err = zrerr();
    if ((nmodes <= 0 && bsqMin <= -1e50) || bsqMax <= bsqMin) {
        err.set("silly range in 1d mode finder!\n");
        return;
    }
    const int count = slab.nLayers();
    if (count < 1 || slab.getSplits().size() != 0) {
        CodeError("", __FILE__, __LINE__);
        return;
    }
    if (nmodes > 1000000) nmodes = 1000000;
    wgSwgModeR mode;
    mode.isTM = pol == 2 ? 1 : 0;
    mode.SetLambda(slab.getLambda());
    if (!(mode.k0 > 0)) {
        err.set("wavelength was <=0");
        return;
    }
    mode.slabEval.bsq = 0.0;
    mode.slabEval.coef = 1e50;
    const double k02 = mode.k0 * mode.k0;

    double top, minK;
    kSqRange(1, count, mode, slab, top, minK);
    double x = std::min(top + std::fabs(top) * 1e-10, bsqMax);
    const bool bounded = bsqMin > -1e50;
    const double bottom = bounded ? bsqMin : -1e50;

    std::vector<wgEvswg> found;
    if (IsPeriodic(slab)) {
        FindPeriodicModes(slab, mode, found, nmodes, x, bottom, bounded);
        if (err) return;
        return FinishSearch(found, out, nmodes, bsqMax, bsqMin, bounded);
    }
    double F = OrderFunction(mode, slab, x);
    if (err) return;
    int order = std::max(int(std::ceil(F)), 0);
    if (F >= 0 && F == std::floor(F)) order = int(F);  // a mode exactly at the top of the window counts
    double step = 0.001 * (bounded ? std::min(std::fabs(x - bottom), k02) : k02);
    if (!(step > 0)) step = 0.001 * k02;
    double lastTop = x;
    OrderCtx ctx{&mode, &slab, 0, 0};
    // Every pass either moves x down by a growing step or finds a mode;
    // the count of passes is bounded by the mode count asked for.
    const long passLimit = 200000L + 200L * (nmodes > 0 ? nmodes : 1000);
    for (long pass = 0; pass < passLimit; ++pass) {
        if (err) return;
        if (nmodes > 0 && int(found.size()) >= nmodes) break;
        if (x <= bottom) break;
        double xn = x - step;
        if (bounded && xn < bottom) xn = bottom;
        double Fn = OrderFunction(mode, slab, xn);
        if (err) return;
        if (Fn < -1) {
            step *= 1.2;
            x = xn;
            continue;
        }
        bool any = false;
        double hi = x;
        while (Fn - order >= 0 && !(nmodes > 0 && int(found.size()) >= nmodes)) {
            ctx.target = order;
            const double root = zbrent(OrderResidual, &ctx, hi, xn, 1e-16);
            if (err) {
                if (int(err) == ZRERR_CANCEL) return;
                err.reset();
                err.set(
                    "internal error in 1D real mode finder\npossibly waveguide is too large, or\n"
                    "trying to use metals with real solver?\n");
                return;
            }
            mode.slabEval.bsq = {root, 0.0};
            mode.slabEval.coef = 1e50;
            AddModesAtRoot(found, slab, mode, 1, true);
            if (err) return;
            ++order;
            hi = root;
            any = true;
        }
        if (any) {
            step = std::fabs(hi - lastTop) / 2;
            if (step < 1e-14) step = k02 * 0.001;
            lastTop = hi;
            x = hi;
        } else {
            step *= 1.2;
            x = xn;
        }
    }
    if (int(err) == ZRERR_CANCEL || err) return;
    FinishSearch(found, out, nmodes, bsqMax, bsqMin, bounded);
}

namespace {
void FinishSearch(std::vector<wgEvswg>& found, Array1d<wgEvswg>& out, int nmodes, double bsqMax, double bsqMin,
                  bool bounded)
{
    Error& err = zrerr();
    std::vector<wgEvswg> keep;
    for (const wgEvswg& m : found)
        if (m.bsq.real() <= bsqMax && m.bsq.real() >= bsqMin) keep.push_back(m);
    std::stable_sort(keep.begin(), keep.end(),
                     [](const wgEvswg& a, const wgEvswg& b) { return a.bsq.real() > b.bsq.real(); });
    if (!bounded && bsqMax >= 1e50 && nmodes > 0 && int(keep.size()) < nmodes) {
        err.set("could only find %d 1D modes!!\n", int(keep.size()));
        return;
    }
    int n = int(keep.size());
    if (nmodes > 0 && n > nmodes) n = nmodes;
    out.alloc(1, n);
    for (int i = 0; i < n; ++i) out[i + 1] = keep[size_t(i)];
}

}  // namespace

}  // namespace swg
