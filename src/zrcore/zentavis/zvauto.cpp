// Quick plots whose axes are scaled from their data: x-y curves with or
// without x values and polar curves.  Limits round outwards to the step
// (or the sub-step) unless the caller asked for raw limits.
#include <cmath>
#include <vector>

#include "zrcore/zentavis/detail/zvplotstate.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

// The pointer has lost its type, so isDouble must match what it really points to. Doubles are
// narrowed: 16777217 becomes 16777216. A count below 1 gives an empty vector.
std::vector<float> AutoFloats(const void* p, int n, bool isDouble)
{
    std::vector<float> v(size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = isDouble ? float(static_cast<const double*>(p)[i]) : static_cast<const float*>(p)[i];
    return v;
}

void AutoRound(double& lo, double& hi, double step, int nSub, int flags)
{
    // Raw limits (0x2000) and logarithmic axes (0x080) are left as they are.
    if (flags & (0x2000 | 0x080)) return;
    // With 0x1000 the grid is the sub-step. Limits 0.3 and 9.2 with step 2 become 0 and 10, but
    // with four sub-steps m is 0.5 and they become 0 and 9.5.
    const double m = (flags & 0x1000) ? step / (nSub > 0 ? nSub : 1) : step;
    if (!(m > 0) || !std::isfinite(m)) return;
    // The factors absorb rounding noise: with step 2 an upper limit of 10.000005 gives 10 rather
    // than 12.
    lo = std::floor(lo * 1.000001 / m) * m;
    hi = std::ceil(hi * 0.999999 / m) * m;
}

}  // namespace

// The overloads differ only in the flags hasX, xDouble and yDouble, which must describe the
// pointers passed.
void zvZentavisW::AutoXY(const float* x, const float* y, int n) { DoAuto(x, y, n, true, false, false); }
void zvZentavisW::AutoXY(const double* x, const double* y, int n) { DoAuto(x, y, n, true, true, true); }
void zvZentavisW::AutoXY(const float* x, const double* y, int n) { DoAuto(x, y, n, true, false, true); }
void zvZentavisW::AutoXY(const double* x, const float* y, int n) { DoAuto(x, y, n, true, true, false); }
void zvZentavisW::AutoY(const float* y, int n) { DoAuto(nullptr, y, n, false, false, false); }
void zvZentavisW::AutoY(const double* y, int n) { DoAuto(nullptr, y, n, false, false, true); }

void zvZentavisW::DoAuto(const void* xp, const void* yp, int n, bool hasX, bool xDouble, bool yDouble)
{
    // Nothing to scale or draw without a value.
    if (n < 1 || !yp || (hasX && !xp)) return;
    zvPlotGlobals& g = zvPlotState();
    if (!graphOpen) OpenGraph(0);
    // Curves are drawn with cursor 0, which borrows the look of the next cursor in turn. From the
    // ninth on, they share the look of cursor 9.
    const int ac = g.autoCursor > 9 ? 9 : g.autoCursor;
    markstyle[0] = markstyle[ac];
    linestyle[0] = linestyle[ac];
    cursoripen[0] = cursoripen[ac];
    const std::vector<float> xs = hasX ? AutoFloats(xp, n, xDouble) : std::vector<float>();
    const std::vector<float> ys = AutoFloats(yp, n, yDouble);

    double xlo = axis[0].min, xhi = axis[0].max;
    // State 1 keeps the existing axis, state 0 takes both limits from the data, and other states
    // follow the 0x400 and 0x800 bits of the style. After use the state returns to 0.
    if (xAutoState != 1) {
        ++g.autoCountX;
        zvAxisParams a = axis[0];
        const int flags = a.style | (xAutoState == 0 ? 0xC00 : 0);
        double step = a.step;
        double lo = a.min, hi = a.max;
        if (hasX) {
            lo = hi = xs[0];
            for (float v : xs) {
                if (v < lo) lo = v;
                if (v > hi) hi = v;
            }
            int nSub = g.nSub;
            zvCalcStep(*this, lo, hi, step, 0, flags & 0x80, nSub);
            AutoRound(lo, hi, step, nSub, flags);
        }
        if (!(flags & 0x400)) lo = a.min;
        if (!(flags & 0x800)) hi = a.max;
        int style = flags & ~0xC00;
        // The second automatic axis gets 0x002, and later ones get 0x020 in its place.
        if (g.autoCountX == 2) style |= 0x002;
        if (g.autoCountX > 2 || !a.defined) style = (style & ~0x002) | 0x020;
        SetXAxis(lo, hi, step, a.title, style, 0);
        xlo = lo;
        xhi = hi;
        xAutoState = 0;
        zvResetAxisParams(axis[0]);
    }
    if (yAutoState != 1) {
        ++g.autoCountY;
        zvAxisParams a = axis[1];
        const int flags = a.style | (yAutoState == 0 ? 0xC00 : 0);
        double lo = ys[0], hi = ys[0];
        for (float v : ys) {
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
        // A constant curve would leave an empty range, so it is widened: 5 gives 5 to 5.5, and 0
        // gives 0 to 0.01.
        if (lo == hi) hi += lo == 0 ? 0.01 : std::fabs(lo) / 10;
        double s = a.step;
        int nSub = g.nSub;
        zvCalcStep(*this, lo, hi, s, 1, flags & 0x80, nSub);
        AutoRound(lo, hi, s, nSub, flags);
        if (!(flags & 0x400)) lo = a.min;
        if (!(flags & 0x800)) hi = a.max;
        int style = flags & ~0xC00;
        if (g.autoCountY == 2) style |= 0x001;
        if (g.autoCountY > 2) style = (style & ~0x001) | 0x020;
        SetYAxis(lo, hi, a.step, a.title, style, 0);
        yAutoState = 0;
        zvResetAxisParams(axis[1]);
    }

    g.lastPenCursor = -1;
    if (hasX) {
        Move(xs[0], ys[0], 0);
        for (int i = 1; i < n; ++i) Draw(xs[size_t(i)], ys[size_t(i)], 0);
    } else {
        Move(xlo, ys[0], 0);
        // Without x values the samples are spread evenly over the axis: five samples on 0 to 10
        // fall at 0, 2.5, 5, 7.5 and 10. A single sample skips the loop, so n - 1 is not zero
        // here.
        for (int i = 1; i < n; ++i) Draw(xlo + (xhi - xlo) * i / (n - 1), ys[size_t(i)], 0);
    }
    g.autoCursor = g.autoCursor + 1 > 9 ? 9 : g.autoCursor + 1;
}

void zvZentavisW::AutoP(const float* theta, const float* r, int kind, int n)
{
    if (n < 1 || !theta || !r) return;
    zvPlotGlobals& g = zvPlotState();
    if (!graphOpen) OpenGraph(kind);
    const int ac = g.autoCursor > 9 ? 9 : g.autoCursor;
    markstyle[0] = markstyle[ac];
    linestyle[0] = linestyle[ac];
    cursoripen[0] = cursoripen[ac];
    // Kind 2 turns the curve by a quarter, so an angle of 0 points along positive y. Angles are in
    // radians.
    const double c = kind == 2 ? 1.570796325 : 0;
    double rmax = -1e30;
    for (int i = 0; i < n; ++i)
        if (r[i] > rmax) rmax = r[i];
    // Goes in as a negative wanted count and is replaced by the step found for 0 to rmax.
    double step = -nxano;
    int nSub = g.nSub;
    zvCalcStep(*this, 0, rmax, step, 3, axis[3].style & 0x80, nSub);
    const int ps = axis[3].style;
    if (!(ps & (0x2000 | 0x080))) {
        // Only the outer limit is rounded, since the radius starts at 0: 9.2 with step 2 becomes
        // 10.
        const double m = (ps & 0x1000) ? step / (nSub > 0 ? nSub : 1) : step;
        if (m > 0) rmax = std::ceil(rmax * 0.999999 / m) * m;
    }
    if (xAutoState != 1) SetPAxis(rmax, step, axis[3].title, ps & ~0xC00, 0);
    Move(r[0] * std::cos(theta[0] + c), r[0] * std::sin(theta[0] + c), 0);
    for (int i = 1; i < n; ++i) Draw(r[i] * std::cos(theta[i] + c), r[i] * std::sin(theta[i] + c), 0);
    g.autoCursor = g.autoCursor + 1 > 9 ? 9 : g.autoCursor + 1;
    zvResetAxisParams(axis[3]);
}
