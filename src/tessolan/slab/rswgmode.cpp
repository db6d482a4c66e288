#include "tessolan/slab/rswgmode.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/slab/wgslaboverlap.h"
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

// The per-layer constants a search reads at every trial bsq, taken from
// the stack once: kappa^2 is formed from them exactly as LayerKappaSq does.
struct LayerTable {
    int count = 0;
    bool tm = false, periodic = false;
    double k02 = 0;
    std::vector<double> e1, e2, d;  // 1..count
};

LayerTable MakeTable(const wgSwgModeR& mode, const wgSlabWG& slab)
{
    LayerTable t;
    t.count = slab.nLayers();
    t.tm = mode.isTM != 0;
    t.periodic = IsPeriodic(slab);
    t.k02 = mode.k0 * mode.k0;
    const size_t n = size_t(t.count) + 1;
    t.e1.assign(n, 0.0);
    t.e2.assign(n, 0.0);
    t.d.assign(n, 0.0);
    for (int i = 1; i <= t.count; ++i) {
        t.e1[size_t(i)] = LayerEps(slab, i, false);
        t.e2[size_t(i)] = LayerEps(slab, i, true);
        t.d[size_t(i)] = LayerThickness(slab, i);
    }
    return t;
}

inline double KappaSq(const LayerTable& t, int i, double b2)
{
    const double e1 = t.e1[size_t(i)];
    if (!t.tm) return t.k02 * e1 - b2;
    return t.k02 * e1 - b2 * e1 / t.e2[size_t(i)];
}

// The angle in (-pi, pi] equal to y modulo 2 pi.
inline double WrapAngle(double y) { return y - 2 * kPi * std::ceil((y - kPi) / (2 * kPi)); }

// Carries (psi, psi') from one end of first..last to the middle of the
// matching layer b and returns the accumulated Prufer phase.
double shootToMatch(double& psiOut, double& derOut, double& exponent, const wgSwgModeR& mode, const wgSlabWG& slab,
                    const LayerTable& t, int start, int b, bool fromBelow)
{
    const int count = t.count;
    double psi = 0, der = 0;
    const bool via = t.periodic || (fromBelow ? start > 1 : start < count);
    if (!BoundaryStart(psi, der, fromBelow, via, start, mode, slab)) return -5;
    const double b2 = mode.slabEval.bsq.real();
    double E = 0, phase = 0, D = 0;
    int prev = start;
    for (int i = start, guard = 0; guard <= count; ++guard) {
        if (t.tm && i != prev) der *= t.e1[size_t(i)] / t.e1[size_t(prev)];
        bool ev = false;
        const double k = sqrtAbs(KappaSq(t, i, b2), ev);
        double d = t.d[size_t(i)];
        if (i == b) d /= 2;
        const double th = k * d;
        double pn, dn;
        if (!ev) {
            const double c = std::cos(th), s = std::sin(th);
            pn = (k == 0 ? d * der : s / k * der) + c * psi;
            dn = -k * s * psi + c * der;
            if (k != 0) {
                // Through an oscillating layer the pair (k psi, psi') turns
                // by exactly th, so the exit angle needs no second atan2.
                const double ain = std::atan2(k * psi, der);
                const double aout = i == b ? 0.0 : WrapAngle(ain + th);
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

// Half the trace of the period's transfer matrix, less 1, at b2: zero
// exactly at the modes of the periodic slab (Bloch phase 0).  The matrix
// of (phi, phi') in layer 1's frame is carried scaled by e^-L, so g is
// that residual times e^-L, of the true sign however thick the barriers;
// scale is the size of its two terms and one = e^-L, the scaled 1: where
// it is far below rounding of the scaled trace, the trace near +-1 is lost.
void PeriodResidualScaled(const LayerTable& t, double b2, double& g, double& scale, double& one)
{
    double m[2][2] = {{1, 0}, {0, 1}};  // m[0][c] phi, m[1][c] phi' of start c
    double L = 0;
    for (int i = 1; i <= t.count; ++i) {
        if (t.tm && i > 1) {
            const double r = t.e1[size_t(i)] / t.e1[size_t(i - 1)];
            m[1][0] *= r;
            m[1][1] *= r;
        }
        bool ev = false;
        const double k = sqrtAbs(KappaSq(t, i, b2), ev), d = t.d[size_t(i)], th = k * d;
        const double c = ev ? 0 : std::cos(th), sn = ev ? 0 : std::sin(th);
        const double q = ev ? (std::fabs(th) >= 50 ? 0.0 : std::exp(-2 * std::fabs(th))) : 0;
        for (int col = 0; col < 2; ++col) {
            const double psi = m[0][col], der = m[1][col];
            if (!ev) {
                m[0][col] = (k == 0 ? d * der : sn / k * der) + c * psi;
                m[1][col] = -k * sn * psi + c * der;
            } else {
                const double grow = psi + der / k, decay = psi - der / k;
                m[0][col] = (grow + q * decay) / 2;
                m[1][col] = k * (grow - q * decay) / 2;
            }
        }
        if (ev) L += std::fabs(th);
        const double big = std::max({std::fabs(m[0][0]), std::fabs(m[0][1]), std::fabs(m[1][0]), std::fabs(m[1][1])});
        if (big > 0 && std::isfinite(big)) {
            for (auto& row : m)
                for (double& v : row) v /= big;
            L += std::log(big);
        }
    }
    if (t.tm && t.count > 1) {
        const double r = t.e1[1] / t.e1[size_t(t.count)];
        m[1][0] *= r;
        m[1][1] *= r;
    }
    const double half = 0.5 * (m[0][0] + m[1][1]);
    one = -L < -700 ? 0.0 : std::exp(-L);
    g = half - one;
    scale = std::fabs(half) + one;
}

double PeriodResidual(double b2, void* p)
{
    double g = 0, scale = 0, one = 0;
    PeriodResidualScaled(*static_cast<const LayerTable*>(p), b2, g, scale, one);
    return g;
}

void StackModes(const wgSlabWG& slab, wgSwgModeR& mode, std::vector<wgEvswg>& found, int nmodes, double bsqMax,
                double bottom);

void SetSlabSearchError()
{
    zrerr().set(
        "internal error in 1D real mode finder\npossibly waveguide is too large, or\n"
        "trying to use metals with real solver?\n");
}

// The modes of a periodic slab as a whole.  The modes of one period
// between walls where the field vanishes interlace with them: the k-th
// such wall mode lies in the k-th gap of the period's band structure,
// where half the trace is at most -1 for odd k and at least 1 for even k,
// so between two neighbouring wall modes (and above the first) half the
// trace passes 1 exactly once: at a periodic mode.  A gap that closes
// (the degenerate pairs of a uniform period, or cores too far apart to
// couple) puts two periodic modes on one wall mode; they are extracted
// together.  The wall modes come from the search of a walled stack, which
// resolves any barrier.  With a ceiling, only the roots below it are wanted: nAbove roots lie
// above it (found by the caller), the brackets wholly above it are not
// evaluated.  1: roots found; 0: too strong barriers, nothing found, no
// error; -1: error in the record.
int PeriodicRoots(const wgSlabWG& slab, wgSwgModeR& mode, std::vector<double>& roots, int nmodes, double bsqMax,
                  double bsqMin, double ceiling, int nAbove)
{
    Error& err = zrerr();
    // The walled period starts inside its first layer, away from any point
    // of symmetry: cut at a centre of symmetry, half the wall modes would
    // sit exactly on the edges of their gaps, where the residual's sign is
    // rounding.  The trace does not depend on where the period starts.
    const int count = slab.nLayers();
    const double d1 = LayerThickness(slab, 1), f = 0.381966011250105;
    wgSlabWG walled;
    for (int k = 1; k <= count + 1; ++k) walled.InsertLayer(k);
    for (int k = 1; k <= count + 1; ++k) {
        const int from = k <= count ? k : 1;
        walled.layer(k).CopyFrom(nullptr, slab.layer(from));
    }
    walled.layer(1).size = (1 - f) * d1;
    walled.layer(count + 1).size = f * d1;
    if (err) return -1;
    const int wall = mode.isTM ? WGBC_MAGWALL : WGBC_METAL;
    walled.botBC.type = wall;
    walled.topBC.type = wall;
    // One wall mode per periodic mode wanted (those above bsqMax too), and
    // one more to close the last bracket.
    std::vector<wgEvswg> d;
    int want = 0;
    if (nmodes > 0) {
        if (bsqMax < 1e50) StackModes(walled, mode, d, 0, 1e50, bsqMax);
        want = nmodes + int(d.size()) + 1;
    } else {
        StackModes(walled, mode, d, 0, 1e50, bsqMin);
        want = int(d.size()) + 1;
    }
    if (err) return -1;
    d.clear();
    StackModes(walled, mode, d, want, 1e50, -1e50);
    if (err) return -1;
    std::stable_sort(d.begin(), d.end(),
                     [](const wgEvswg& x, const wgEvswg& y) { return x.bsq.real() > y.bsq.real(); });
    const LayerTable t = MakeTable(mode, slab);
    double top = 0, minK = 0;
    kSqRange(1, t.count, mode, slab, top, minK);
    if (!d.empty()) top = std::max(top, d.front().bsq.real());
    // Above every layer's k0^2 eps every layer is evanescent: half the trace
    // exceeds 1 there.
    double hi = top + std::fabs(top) * 1e-10 + 1e-10, ghi = 0, shi = 0, ohi = 0;
    auto fail = [&]() {
        SetSlabSearchError();
        return -1;
    };
    size_t k0 = 0;
    bool fromCeiling = false;
    if (ceiling < hi) {
        // Bracket k holds the k-th root from the top: those above the
        // ceiling are the caller's, and the bracket across the ceiling holds
        // one more of them or the first root wanted here.
        while (k0 < d.size() && d[k0].bsq.real() >= ceiling) ++k0;
        if (k0 == d.size()) return 0;
        if (nAbove == int(k0) + 1) {
            hi = d[k0++].bsq.real();
        } else if (nAbove == int(k0)) {
            hi = ceiling;
            fromCeiling = true;
        } else
            return fail();
        PeriodResidualScaled(t, hi, ghi, shi, ohi);
        if (!(ohi > 1e-13 * shi)) return 0;
    } else {
        PeriodResidualScaled(t, hi, ghi, shi, ohi);
        if (!(ghi > 0)) return fail();
    }
    for (size_t k = k0; k < d.size(); ++k) {
        if (wgRunStep()) return -1;
        const double lo = d[k].bsq.real();
        double glo = 0, slo = 0, olo = 0;
        PeriodResidualScaled(t, lo, glo, slo, olo);
        // Barriers so strong that the period's trace near +-1 drowns in the
        // rounding of its growing part: the pairs they leave cannot be told
        // apart here, and a root found anyway would be off.  Refused.
        if (!(olo > 1e-13 * slo)) return 0;
        // Wall mode k+1 lies in gap k+1: below -1 for odd, above 1 for even
        // (a closed gap touches 1 there, to rounding).  Otherwise the phase
        // ordering this rests on does not hold (a negative permittivity).
        const bool oddGap = k % 2 == 0;
        if (oddGap ? !(glo < 0) : !(glo > -1e-8 * slo)) return fail();
        // The root's bracket: the whole one, or, where the even end lies
        // next to the gap's edge and its residual came out on the wrong
        // side, the sign change furthest from that end.
        double a = hi, b = lo;
        const bool change = (glo < 0) != (ghi < 0) || glo == 0 || ghi == 0;
        // From the ceiling the root lies below it: a sign change, always.
        if (fromCeiling && !change) return fail();
        fromCeiling = false;
        if (!change) {
            const int samples = 64;
            double xp = hi, gp = ghi;
            bool any = false;
            for (int m = 1; m < samples; ++m) {
                const double x = hi + (lo - hi) * m / samples, gx = PeriodResidual(x, const_cast<LayerTable*>(&t));
                if ((gx < 0) != (gp < 0) && (oddGap ? true : !any)) {
                    a = xp;
                    b = x;
                    any = true;
                }
                xp = x;
                gp = gx;
            }
            if (!any) a = b = oddGap ? hi : lo;  // the even end of a closed gap
        }
        double r = a;
        if (a != b) {
            r = zbrent(PeriodResidual, const_cast<LayerTable*>(&t), a, b, 1e-16);
            if (err) {
                if (int(err) == ZRERR_CANCEL) return -1;
                err.reset();
                return fail();
            }
        }
        roots.push_back(r);
        hi = lo;
        ghi = glo;
    }
    return 1;
}

// Files the periodic modes at roots (descending; coinciding values are one
// root met that many times), as many as nmodes below bsqMax or every one
// down to bsqMin.  Each is checked on the interface matrix of the period.
void FilePeriodicRoots(const wgSlabWG& slab, wgSwgModeR& mode, const std::vector<double>& roots,
                       std::vector<wgEvswg>& found, int nmodes, double bsqMax, double bsqMin)
{
    Error& err = zrerr();
    mode.slabEval.first = mode.slabEval.last = 0;
    mode.slabEval.coef = 1e50;
    int inRange = 0;
    for (size_t i = 0; i < roots.size();) {
        // The roots beyond those asked for close brackets only.
        if (roots[i] < bsqMin || (nmodes > 0 && inRange >= nmodes)) break;
        size_t j = i + 1;
        while (j < roots.size() && std::fabs(roots[j] - roots[i]) <= 1e-12 * std::max(1.0, std::fabs(roots[i]))) ++j;
        if (roots[i] <= bsqMax) inRange += int(j - i);
        mode.slabEval.bsq = {roots[i], 0.0};
        // As many modes there as roots met: the interface matrix says so.
        const double sing = InterfaceSingularity(slab, mode, int(j - i));
        if (err) return;
        if (!(sing >= 0 && sing < 1e-6)) {
            SetSlabSearchError();
            return;
        }
        const size_t before = found.size();
        AddModesAtRoot(found, slab, mode, int(j - i), true);
        if (err) return;
        if (wgMsgLevel > 3)
            for (size_t k = before; k < found.size(); ++k)
                lprintf("%2d m[%d]=%2d bsq={%.5f %.5f}\n", int(k), 1, int(i + k - before), found[k].bsq.real(),
                        found[k].bsq.imag());
        i = j;
    }
}

// The modes of a periodic slab as a whole by its trace; false (nothing
// filed, no error) where barriers are too strong for it.
bool FindPeriodicModes(const wgSlabWG& slab, wgSwgModeR& mode, std::vector<wgEvswg>& found, int nmodes, double bsqMax,
                       double bsqMin)
{
    std::vector<double> roots;
    const int r = PeriodicRoots(slab, mode, roots, nmodes, bsqMax, bsqMin, 1e300, 0);
    if (r == 0) return false;
    if (r > 0) FilePeriodicRoots(slab, mode, roots, found, nmodes, bsqMax, bsqMin);
    return true;
}

// The modes of a periodic slab whose barriers are too strong for its
// trace: the period is cut inside its strongest barrier (the run of layers
// evanescent at the top of the spectrum with the largest strength kappa d),
// where half that strength lies on either side, and unrolled into a stack
// between walls.  Above the bsq where the strength on either side of the
// cut falls to half the decoupling strength, a mode of the stack is a mode
// of the period to within e^-36: its field has decayed through the barrier
// to either wall, as it has on either side of the cut.  The modes are then
// extracted on the period itself (coinciding values together: cores too far
// apart to couple).  false, nothing filed, where the modes asked for reach
// below it and the period's trace cannot take over there either (barriers
// between several cores).
bool CutPeriodModes(const wgSlabWG& slab, wgSwgModeR& mode, std::vector<wgEvswg>& found, int nmodes, double bsqMax,
                    double bsqMin)
{
    Error& err = zrerr();
    const LayerTable t = MakeTable(mode, slab);
    const int count = t.count;
    double top = 0, minK = 0;
    kSqRange(1, count, mode, slab, top, minK);
    auto strength = [&](int i, double b2) {
        const double k2 = KappaSq(t, i, b2);
        return k2 < 0 ? std::sqrt(-k2) * t.d[size_t(i)] : 0.0;
    };
    int open = 0;  // a layer that is not evanescent at the top
    for (int i = 1; i <= count && open == 0; ++i)
        if (strength(i, top) == 0) open = i;
    if (open == 0) return false;
    std::vector<int> run, best;
    double runS = 0, bestS = 0;
    for (int k = 1; k <= count; ++k) {
        const int i = Wrap(open + k, count);
        const double st = strength(i, top);
        if (st > 0) {
            run.push_back(i);
            runS += st;
        }
        if (st == 0 || k == count) {
            if (runS > bestS) {
                bestS = runS;
                best = run;
            }
            run.clear();
            runS = 0;
        }
    }
    if (best.empty()) return false;
    // The cut: barrier layer ci at fraction f of its thickness from its
    // bottom, where half the barrier's strength at b2 lies on either side.
    size_t ci = 0;
    double f = 0.5;
    auto balance = [&](double b2) {
        double total = 0;
        for (int i : best) total += strength(i, b2);
        size_t k = 0;
        double below = 0;
        while (k + 1 < best.size() && below + strength(best[k], b2) < 0.5 * total) below += strength(best[k++], b2);
        const double sk = strength(best[k], b2);
        if (!(sk > 0)) return false;
        ci = k;
        f = std::clamp((0.5 * total - below) / sk, 0.01, 0.99);
        return true;
    };
    if (!balance(top)) return false;
    // The strength between the cut and the nearest layer on either side
    // that is not evanescent at b2 (none at all where the cut's own layer
    // oscillates); neither falls as bsq grows.
    auto sides = [&](double b2) {
        const double sc = strength(best[ci], b2);
        if (!(sc > 0)) return 0.0;
        double lo = f * sc, hi = (1 - f) * sc;
        for (size_t k = ci; k-- > 0;) {
            const double st = strength(best[k], b2);
            if (!(st > 0)) break;
            lo += st;
        }
        for (size_t k = ci + 1; k < best.size(); ++k) {
            const double st = strength(best[k], b2);
            if (!(st > 0)) break;
            hi += st;
        }
        return std::min(lo, hi);
    };
    // Below every barrier layer's k0^2 e1 / r (r = e1 / e2 for TM, 1 for
    // TE) none is evanescent.
    double floor = top;
    for (int i : best) {
        const double r = t.tm ? t.e1[size_t(i)] / t.e2[size_t(i)] : 1.0;
        if (!(r > 0)) return false;
        floor = std::min(floor, t.k02 * t.e1[size_t(i)] / r);
    }
    // The least bsq where either side holds strength need (top: nowhere).
    auto thresholdFor = [&](double need) {
        if (!(sides(top) >= need)) return top;
        double a = floor, b = top;
        for (int it = 0; it < 200 && b - a > 1e-14 * std::max(1.0, std::fabs(b)); ++it) {
            const double m = 0.5 * (a + b);
            (sides(m) >= need ? b : a) = m;
        }
        return b;
    };
    // Where the modes asked for reach below the threshold, the stack's modes
    // are taken down to a weaker cut, e^-28 (one part in 10^12), and the
    // period's trace, which resolves barriers up to about 30, gives those
    // below it.  The cut is balanced where the trace takes over, so that the
    // barrier is as weak there as the cut allows.
    const double weaker = 0.5 * kDecoupledStrength - 4;
    double joint = thresholdFor(weaker);
    for (int it = 0; it < 8 && joint < top; ++it) {
        const size_t ci0 = ci;
        const double f0 = f;
        const double lower = balance(joint) ? thresholdFor(weaker) : top;
        if (!(lower < joint)) {
            ci = ci0;
            f = f0;
            break;
        }
        joint = lower;
    }
    if (!(joint < top)) return false;
    const double threshold = thresholdFor(0.5 * kDecoupledStrength);
    const int c = best[ci];
    // The layers in the cut's order (copied whole: a plain copy of a layer
    // does not carry its permittivity).
    std::vector<int> order;
    for (int k = 0; k <= count; ++k) order.push_back(Wrap(c + k, count));
    wgSlabWG cut;
    for (size_t k = 0; k < order.size(); ++k) cut.InsertLayer(int(k) + 1);
    for (size_t k = 0; k < order.size(); ++k) cut.layer(int(k) + 1).CopyFrom(nullptr, slab.layer(order[k]));
    cut.layer(1).size = (1 - f) * t.d[size_t(c)];
    cut.layer(int(order.size())).size = f * t.d[size_t(c)];
    cut.botBC.type = WGBC_METAL;
    cut.topBC.type = WGBC_METAL;
    // Counted searches (a search bounded below would start where the
    // stack is already decoupled), widened until one reaches the joint.
    std::vector<wgEvswg> d;
    for (int n = std::max(nmodes, 0) + 4; n <= 1000000; n *= 2) {
        d.clear();
        StackModes(cut, mode, d, n, 1e50, -1e50);
        if (err) return true;
        double lowest = 1e300;
        for (const wgEvswg& m : d) lowest = std::min(lowest, m.bsq.real());
        if (int(d.size()) < n || lowest < joint) break;
    }
    std::vector<double> roots;
    for (const wgEvswg& m : d) roots.push_back(m.bsq.real());
    std::sort(roots.begin(), roots.end(), [](double x, double y) { return x > y; });
    auto above = [&](double limit) {
        int n = 0;
        while (n < int(roots.size()) && roots[size_t(n)] >= limit) ++n;
        return n;
    };
    bool enough = threshold < top && bsqMin >= threshold;
    if (nmodes > 0 && threshold < top && !enough) {
        int inRange = 0;
        for (int k = 0; k < above(threshold); ++k) inRange += roots[size_t(k)] <= bsqMax;
        enough = inRange >= nmodes;
    }
    if (enough) {
        roots.resize(size_t(above(threshold)));
    } else {
        roots.resize(size_t(above(joint)));
        const int r = PeriodicRoots(slab, mode, roots, nmodes, bsqMax, bsqMin, joint, int(roots.size()));
        if (r == 0) {
            if (err) return true;
            return false;
        }
        if (r < 0) return true;
    }
    FilePeriodicRoots(slab, mode, roots, found, nmodes, bsqMax, bsqMin);
    return true;
}

// One layer range of a non-periodic search: the order function there and
// Brent's residual on it.
struct RangeCtx {
    wgSwgModeR* mode;
    const wgSlabWG* slab;
    const LayerTable* t;
    int first, last, b;
    int target;
};

RangeCtx MakeRange(wgSwgModeR& mode, const wgSlabWG& slab, const LayerTable& t)
{
    int first = 0, last = 0;
    slab.GetLayerRange(wgLayerRange{mode.slabEval.first, mode.slabEval.last}, first, last);
    return RangeCtx{&mode, &slab, &t, first, last, get_mmatch(slab, first, last, t.tm), 0};
}

double Order(RangeCtx& c, double bsq)
{
    ++ThreadCounters().orderEvaluations;
    c.mode->slabEval.bsq = {bsq, 0.0};
    double p, d, E;
    const double lo = shootToMatch(p, d, E, *c.mode, *c.slab, *c.t, c.first, c.b, true);
    const double up = shootToMatch(p, d, E, *c.mode, *c.slab, *c.t, c.last, c.b, false);
    if (lo < -1) return lo;
    if (up < -1) return up;
    return (lo + up) / kPi - 1;
}

double OrderResidual(double bsq, void* p)
{
    RangeCtx* c = static_cast<RangeCtx*>(p);
    return Order(*c, bsq) - c->target;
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
    const LayerTable t = MakeTable(mode, slab);
    RangeCtx c = MakeRange(mode, slab, t);
    return Order(c, bsq);
}

namespace {

// The modes of the window's range found again below its top (pending)
// against the nBefore modes the slice found before: when one of them is not
// made of those earlier modes, the earlier ones it overlaps were found in
// ranges that were not decoupled after all, and the window's modes replace
// them.
bool ReplaceCheck(std::vector<wgEvswg>& list, const std::vector<wgEvswg>& pending, int nBefore, const wgSwgModeR& mode,
                  const wgSlabWG& slab)
{
    Error& err = zrerr();
    const int skip = int(pending.size());
    const int c = int(list.size());
    if (nBefore > c) {
        CodeError("calcLimitedRealSWGModes 4", __FILE__, __LINE__);
        return false;
    }
    const int pol = mode.isTM ? 2 : 1;
    std::vector<wgSwgModeR> P(static_cast<size_t>(skip)), Q(static_cast<size_t>(nBefore));
    for (int k = 0; k < skip; ++k) SetMode(P[size_t(k)], pol, slab, pending[size_t(k)], mode.lambda, false);
    for (int m = 0; m < nBefore; ++m)
        SetMode(Q[size_t(m)], pol, slab, list[size_t(c - nBefore + m)], mode.lambda, false);
    if (err) return false;
    std::vector<double> M(size_t(skip) * size_t(nBefore), 0.0);
    for (int k = 0; k < skip; ++k)
        for (int m = 0; m < nBefore; ++m)
            Calc1DModePairOverlap(M[size_t(k) * nBefore + m], slab, slab, P[size_t(k)], Q[size_t(m)], 1, 1);
    if (err) return false;
    for (int k = 0; k < skip; ++k) {
        double row = 0;
        for (int m = 0; m < nBefore; ++m) row += M[size_t(k) * nBefore + m] * M[size_t(k) * nBefore + m];
        if (row >= 0.9) continue;
        int l = 0;
        for (int m = 0; m < nBefore; ++m) {
            double col = 0;
            for (int r = 0; r < skip; ++r) col += M[size_t(r) * nBefore + m] * M[size_t(r) * nBefore + m];
            if (col < 0.1) continue;
            if (l >= skip) {
                err.set("internal numerical errors in finding 1d modes\n");
                return false;
            }
            list[size_t(c - nBefore + m)] = pending[size_t(l++)];
        }
        if (l < skip) {
            err.set("internal numerical errors in finding 1d modes\n");
            return false;
        }
        break;  // only the first such row
    }
    return true;
}

// The modes of the mode record's layer range in the window [bottom, top],
// appended to list; nBefore modes of this slice are already the last
// entries of list (those that lie below top are found again and reconciled
// by ReplaceCheck).  Returns how many it appended, at most nWanted.
int WindowSearch(const wgSlabWG& slab, wgSwgModeR& mode, const LayerTable& t, std::vector<wgEvswg>& list, int nBefore,
                 int nWanted, double top, double bottom)
{
    Error& err = zrerr();
    if (top < bottom) {
        CodeError("calcLimitedRealSWGModes 1", __FILE__, __LINE__);
        return 0;
    }
    RangeCtx ctx = MakeRange(mode, slab, t);
    if (err) return 0;
    const double k02 = t.k02;
    double x = top;
    const double F = Order(ctx, x);
    if (err) return 0;
    if (F == -5) {
        CodeError("calcLimitedRealSWGModes 2", __FILE__, __LINE__);
        return 0;
    }
    int order = F < -1 ? 0 : std::max(int(std::ceil(F)), 0);
    if (F >= 0 && F == std::floor(F)) order = int(F);  // a mode exactly at the top of the window counts
    // Modes above the window were found by the caller; the rest of what it
    // found lies in the overlap below the top and comes again first.
    // Fewer than that means a search above ended early: the modes between
    // would be lost without a word.
    if (nBefore < order) {
        err.set("internal numerical errors in finding 1d modes\n");
        return 0;
    }
    const int skip = nBefore - order;
    std::vector<wgEvswg> pending;
    int found = 0, processed = 0;
    double step = 0.001 * std::min(std::fabs(top - bottom), k02);
    if (!(step > 0)) step = 0.001 * k02;
    double lastTop = x;
    // Every pass either moves x down by a growing step or finds a mode.
    const long passLimit = 200000L + 200L * std::min(nWanted, 100000);
    for (long pass = 0; pass < passLimit; ++pass) {
        if (wgRunStep()) return found;
        if (found >= nWanted || x <= bottom) break;
        const double xn = std::max(x - step, bottom);
        const double Fn = Order(ctx, xn);
        if (err) return found;
        if (wgDebugLevel & 1)
            lprintf("kz[%d]={%.5f %.5f} error=%.3e\n", 1, mode.slabEval.bsq.real(), mode.slabEval.bsq.imag(),
                    Fn - order);
        if (Fn == -5) {
            // The range lost its start values (its neighbour stopped
            // decaying): back off until the step underflows.
            step /= 2;
            if (step < 1e-12 * std::max(std::fabs(x), 1.0)) break;
            continue;
        }
        if (Fn < -1) {
            step *= 1.2;
            x = xn;
            continue;
        }
        bool any = false;
        double hi = x;
        while (Fn - order >= 0 && found < nWanted) {
            ctx.target = order;
            const double root = zbrent(OrderResidual, &ctx, hi, xn, 1e-16);
            if (err) {
                if (int(err) == ZRERR_CANCEL) return found;
                err.reset();
                err.set(
                    "internal error in 1D real mode finder\npossibly waveguide is too large, or\n"
                    "trying to use metals with real solver?\n");
                return found;
            }
            // Brent lands on any sign change of the residual, also on a jump
            // of the order function across the order.  A crossing leaves the
            // order function at the order there.  A jump is a mode only
            // where the interface matrix is singular: a rise too steep for
            // rounding (cores coupled through a barrier so weak that their
            // modes meet within one step of bsq).  Elsewhere the phase
            // counting broke down (TM next to a negative permittivity) and
            // filing the root would report a mode that is none.
            const double Froot = Order(ctx, root);
            if (err) return found;
            bool crossing = std::fabs(Froot - order) <= 0.05;
            if (!crossing) {
                mode.slabEval.bsq = {root, 0.0};
                const double s = InterfaceSingularity(slab, mode);
                if (err) return found;
                crossing = s >= 0 && s < 1e-6;
            }
            if (!crossing) {
                err.set("calcLimitedRealSWGModes: Code error 3 searching for 1D mode #%d (orderF=%.3g)\n", order,
                        Froot);
                return found;
            }
            // Orders passed at the root itself: modes degenerate, or
            // coupled through a barrier so weakly that rounding cannot part
            // them, are extracted together.
            // The order function only grows as bsq falls, so a bracket that
            // ends below order + 1 holds one order.
            int V = 1;
            if (Fn >= order + 1) {
                const double Fb = Order(ctx, std::max(root - 1e-13 * std::max(std::fabs(root), 1.0), xn));
                if (err) return found;
                if (Fb > -1) V = std::max(1, int(std::floor(Fb)) - order + 1);
            }
            mode.slabEval.bsq = {root, 0.0};
            mode.slabEval.coef = 1e50;
            std::vector<wgEvswg> got;
            AddModesAtRoot(got, slab, mode, V, true);
            if (err) return found;
            for (const wgEvswg& g : got) {
                ++processed;
                if (processed <= skip) {
                    pending.push_back(g);
                    if (processed == skip && !ReplaceCheck(list, pending, nBefore, mode, slab)) return 0;
                    continue;
                }
                wgSwgModeR probe = mode;
                probe.slabEval = g;
                if (FindDuplicateMode(list, probe, slab) != 0) continue;
                if (wgMsgLevel > 3)
                    lprintf("%2d m[%d]=%2d bsq={%.5f %.5f}\n", found, 1, order + int(&g - got.data()), g.bsq.real(),
                            g.bsq.imag());
                list.push_back(g);
                ++found;
            }
            order += V;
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
    return found;
}

// One search window: its β² bounds and the decoupled structure that holds
// in it.  A window is searched as one range, so its structure must be a
// single region; several would need a search of their own each.
struct Window {
    double upper, lower;
    std::vector<SlabRegion> regions;
};

// The modes of the layer range first..last (0, 0: the whole stack) above
// bottom, nWanted of them: the range is scanned upward for the points where
// its decoupled regions change; above a split each region is searched
// alone, below it the range as one, in windows that overlap by a margin.
int SliceModes(const wgSlabWG& slab, wgSwgModeR& mode, const LayerTable& t, std::vector<wgEvswg>& list, int nWanted,
               double bottom, int first, int last, int depth)
{
    Error& err = zrerr();
    if (err) return 0;
    const int count = t.count;
    if (depth > count + 1) {
        CodeError("", __FILE__, __LINE__);
        return 0;
    }
    const bool whole = first == 0 && last == 0;
    const int f = whole ? 1 : first, l = whole ? count : last;
    double mx, mn;
    kSqRange(f, l, mode, slab, mx, mn);
    const double delta = (mx - mn) / 10000;
    const double margin = std::exp(-10.0) * t.k02;
    std::vector<Window> windows;  // from the bottom up
    int foundHere = 0;
    const SlabRegion self = whole ? SlabRegion{0, 0} : SlabRegion{first, last};
    if (delta >= 1e-15) {
        const double x0 = std::max(mn - 2 * delta, bottom);
        std::vector<SlabRegion> cur, nxt;
        auto at = [&](long j, std::vector<SlabRegion>& r) {
            findRegions(r, slab, mode, first, last, x0 + double(j) * delta, kDecoupledStrength);
        };
        at(0, cur);
        if (err) return 0;
        if (cur.size() > 1) {
            // A range asked for from a bottom where the stack is decoupled
            // already: each region alone from there.
            for (const SlabRegion& r : cur) {
                foundHere += SliceModes(slab, mode, t, list, nWanted, bottom, r.first, r.last, depth + 1);
                if (err) return foundHere;
            }
            return foundHere;
        }
        // The points where a layer turns evanescent.  Between two of them
        // every barrier only grows with bsq, so regions only split: equal
        // structures at both ends of a run of scan points hold on all of it.
        std::vector<double> turns;
        for (int i = f; i <= l; ++i) turns.push_back(t.k02 * (t.tm ? t.e2[size_t(i)] : t.e1[size_t(i)]));
        std::sort(turns.begin(), turns.end());
        const long jEnd = long(std::ceil((mx - x0) / delta)) + 3;  // above the top of every core
        double base = bottom;
        long j = 0;
        for (int guard = 0; !cur.empty() && guard < 100000; ++guard) {
            if (j >= jEnd) break;
            // The last scan point before the next turning point.
            const double xj = x0 + double(j) * delta;
            const auto it = std::upper_bound(turns.begin(), turns.end(), xj);
            long k = jEnd;
            if (it != turns.end()) {
                k = std::min(jEnd, long(std::floor((*it - x0) / delta)));
                while (k > j && x0 + double(k) * delta >= *it) --k;
            }
            long change = -1;
            if (k > j) {
                at(k, nxt);
                if (nxt != cur) {
                    long lo = j, hi = k;
                    while (hi - lo > 1) {
                        const long mid = lo + (hi - lo) / 2;
                        at(mid, nxt);
                        if (nxt == cur)
                            lo = mid;
                        else
                            hi = mid;
                    }
                    change = hi;
                } else {
                    j = k;
                }
            }
            if (change < 0) {
                at(j + 1, nxt);
                if (nxt == cur) {
                    ++j;
                    continue;
                }
                change = j + 1;
            }
            if (err) return 0;
            at(change, nxt);
            const double x = x0 + double(change) * delta;
            windows.push_back({x, base - margin, cur});
            if (nxt.size() == 1) {
                cur = nxt;
                base = x;
                j = change;
                continue;
            }
            if (nxt.size() >= 2) {
                for (const SlabRegion& r : nxt) {
                    foundHere += SliceModes(slab, mode, t, list, nWanted, x - margin, r.first, r.last, depth + 1);
                    if (err) return foundHere;
                }
            }
            break;
        }
        if (windows.empty()) windows.push_back({mx + std::fabs(mx) * 1e-10, bottom, {self}});
    } else {
        windows.push_back({mx + std::fabs(mx) * 1e-10, bottom, {self}});
    }
    int remaining = nWanted - foundHere;
    for (auto w = windows.rbegin(); w != windows.rend() && remaining >= 1; ++w) {
        const double lower = std::max(w->lower, bottom);
        if (w->upper <= lower) continue;  // the window lies below the range asked for
        if (w->regions.size() != 1) {
            CodeError("calcRealSliceModes-2", __FILE__, __LINE__);
            return foundHere;
        }
        mode.slabEval.first = w->regions[0].first;
        mode.slabEval.last = w->regions[0].last;
        const int k = WindowSearch(slab, mode, t, list, foundHere, remaining, w->upper, lower);
        foundHere += k;
        remaining -= k;
        if (err) return foundHere;
    }
    return foundHere;
}

void FinishSearch(std::vector<wgEvswg>& found, Array1d<wgEvswg>& out, int nmodes, double bsqMax, double bsqMin,
                  bool bounded, bool tm);

}  // namespace

void findRegions(std::vector<SlabRegion>& regions, const wgSlabWG& slab, const wgSwgModeR& mode, int first, int last,
                 double bsq, double threshold)
{
    regions.clear();
    const int count = slab.nLayers();
    if (first == 0 && last == 0) {
        first = 1;
        last = count;
    }
    if (count < 1 || first < 1 || last > count || first > last) {
        CodeError("findRegions", __FILE__, __LINE__);
        return;
    }
    if (IsPeriodic(slab)) {
        // A period is solved as a whole (its two Bloch states).
        regions.push_back({0, 0});
        return;
    }
    const double k02 = mode.k0 * mode.k0;
    const bool tm = mode.isTM != 0;
    // kappa d of an evanescent layer, 0 (and ev false) for an oscillating one.
    auto strength = [&](int i, bool& ev) {
        const double e1 = LayerEps(slab, i, false);
        const double k2 = tm ? k02 * e1 - bsq * e1 / LayerEps(slab, i, true) : k02 * e1 - bsq;
        ev = k2 < 0;
        return ev ? std::sqrt(-k2) * LayerThickness(slab, i) : 0.0;
    };
    int i = last;
    for (;;) {
        bool ev = true;
        while (i >= first) {
            strength(i, ev);
            if (!ev) break;
            --i;
        }
        if (i < first) break;
        int e = i;
        // Upward: the evanescent layers above the core while their summed
        // strength stays below the threshold.
        int top = e;
        double sum = 0;
        while (top != last) {
            bool evu = false;
            const double s = strength(top + 1, evu);
            if (!evu) {
                CodeError("", __FILE__, __LINE__);
                return;
            }
            sum += s;
            if (sum >= threshold) break;
            ++top;
        }
        // Downward: cores behind a weaker barrier join the region.
        int g = e;
        sum = 0;
        while (g != first) {
            bool evl = false;
            const double s = strength(g - 1, evl);
            if (!evl) {
                --g;
                e = g;
                sum = 0;
                continue;
            }
            sum += s;
            if (sum >= threshold) break;
            --g;
        }
        regions.push_back({g, top});
        i = e - 1;
    }
    if (regions.size() == 1 && regions[0].first == 1 && regions[0].last == count) regions[0] = {0, 0};
}

void FindSlabModes(const wgSlabWG& slab, Array1d<wgEvswg>& out, int pol, int nmodes, double bsqMax, double bsqMin)
{
    ++ThreadCounters().searches;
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
    const bool bounded = bsqMin > -1e50;
    const double bottom = bounded ? bsqMin : -1e50;

    std::vector<wgEvswg> found;
    if (IsPeriodic(slab)) {
        if (!FindPeriodicModes(slab, mode, found, nmodes, bsqMax, bottom) &&
            !CutPeriodModes(slab, mode, found, nmodes, bsqMax, bottom))
            SetSlabSearchError();
    } else
        StackModes(slab, mode, found, nmodes, bsqMax, bottom);
    if (err) return;
    FinishSearch(found, out, nmodes, bsqMax, bsqMin, bounded, mode.isTM != 0);
}

namespace {

// The modes of a stack with closed ends: its decoupled regions searched
// apart, as many as nmodes below bsqMax (those above count toward the
// search), or every one down to bottom.
void StackModes(const wgSlabWG& slab, wgSwgModeR& mode, std::vector<wgEvswg>& found, int nmodes, double bsqMax,
                double bottom)
{
    Error& err = zrerr();
    const LayerTable t = MakeTable(mode, slab);
    std::vector<SlabRegion> regions;
    findRegions(regions, slab, mode, 0, 0, -1e50, kDecoupledStrength);
    if (err) return;
    // Modes above bsqMax count toward the search, so it asks for as many
    // more as lie above; with no count, every mode down to bsqMin.
    long e = nmodes > 0 ? nmodes : 1000000;
    size_t previous = 0;
    while (e <= 1000000) {
        found.clear();
        for (const SlabRegion& r : regions) {
            SliceModes(slab, mode, t, found, int(e), bottom, r.first, r.last, 0);
            if (err) break;
        }
        if (err) break;
        int above = 0;
        for (const wgEvswg& m : found)
            if (m.bsq.real() > bsqMax) ++above;
        const int inRange = int(found.size()) - above;
        if (nmodes <= 0 || inRange >= nmodes) break;
        // Fewer than asked: search again for more, while that finds more.
        if (found.size() <= previous) break;
        previous = found.size();
        e = 2 * e;
    }
}

void FinishSearch(std::vector<wgEvswg>& found, Array1d<wgEvswg>& out, int nmodes, double bsqMax, double bsqMin,
                  bool bounded, bool tm)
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
    if (wgDebugLevel & 64) {
        int below = 0;  // found under bsqMax, before the list is cut at bsqMin
        for (const wgEvswg& m : found)
            if (m.bsq.real() <= bsqMax) ++below;
        lprintf("%d %s 1D modes found\n", below, tm ? "TM" : "TE");
    }
    int n = int(keep.size());
    if (nmodes > 0 && n > nmodes) n = nmodes;
    out.alloc(1, n);
    for (int i = 0; i < n; ++i) out[i + 1] = keep[size_t(i)];
}

}  // namespace

}  // namespace swg
