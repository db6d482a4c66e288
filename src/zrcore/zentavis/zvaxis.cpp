// Chart axes: round 1-2-5 steps and their sub-ticks, the scales the axes
// give the series, ticks, grid lines, numbers and titles of linear and
// logarithmic 2-D axes, and the radius axis of polar plots.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "zrcore/zentavis/detail/zvplotstate.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvtext.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {
// No axis input may ask for more ticks than this (a tiny step over a wide
// range); the walk stops there.
constexpr long kMaxAxisTicks = 20000;

// The next step of the 1-2-5 series above `step`.
double NextRoundStep(double step)
{
    // The step must be above 0, since its logarithm is taken. For 0.2 the decade is 0.1 and m is
    // 2, which gives 0.5; 5 gives 10. A step off the series moves on as well: 2.5 becomes 5.
    const double decade = std::pow(10.0, std::floor(std::log10(step)));
    const double m = step / decade;
    return (m < 1.5 ? 2 : m < 3.5 ? 5 : 10) * decade;
}
// The fewest decimals that write the step exactly (to a millionth of it).
int zvStepDecimals(double step)
{
    // Tries more and more decimals until the scaled step is a whole number: 0.25 goes 0.25, 2.5,
    // 25, so the answer is 2. Zero, NaN and infinity answer 0, and 9 is the ceiling.
    const double s = std::fabs(step);
    if (!(s > 0) || !std::isfinite(s)) return 0;
    for (int q = 0; q < 9; ++q) {
        const double scaled = s * std::pow(10.0, q);
        if (std::fabs(scaled - std::round(scaled)) <= scaled * 1e-6) return q;
    }
    return 9;
}

}  // namespace

double zvIncrement(double range, double n)
{
    if (!(range > 0) || !(n > 0) || !std::isfinite(range) || !std::isfinite(n)) return 1;
    // The two factors are about 2.52 apart, just more than the widest jump of the series (2.5,
    // from 2 to 5). The upward walk therefore cannot overshoot into the downward one; with the
    // factors closer together it could.
    const double h = 1.56 * n, l = 0.62 * n;
    // Starting from 1 the factors run through 2, 5, 10 upwards and 0.5, 0.2, 0.1 downwards; the
    // third factor of each round closes a decade.
    static const double up[3] = {2, 2.5, 2}, down[3] = {0.5, 0.4, 0.5};
    double r = 1;
    // Within a decade a step stops only once the bound is passed; the
    // step that closes the decade stops at the bound already.
    if (range > h * r)
        for (int i = 0; i < 4000; ++i) {
            r *= up[i % 3];
            if (i % 3 == 2 ? h * r >= range : h * r > range) break;
        }
    // For range 1 and n = 5, l is 3.1: a step of 0.5 still gives 1.55, above the range, and 0.2
    // gives 0.62, so 0.2 is taken.
    if (l * r > range)
        for (int i = 0; i < 4000; ++i) {
            r *= down[i % 3];
            if (i % 3 == 2 ? l * r <= range : range > l * r) break;
        }
    return r;
}

// Says into how many parts the sub-ticks divide one step. Only the leading digits count, so 0.2, 2
// and 20 all get 4 parts. A step of 0 or one that is not finite gets 5.
int zvSubIncrement(double step)
{
    static const int table[25] = {5, 4, 3, 4, 5, 3, 7, 4, 3, 5, 11, 4, 13, 7, 3, 4, 4, 4, 4, 4, 3, 4, 4, 3, 5};
    const double s = std::fabs(step);
    if (!(s > 0) || !std::isfinite(s)) return 5;
    // k is the step's first two digits, rounded: 2.5 gives 25. The limits below catch a k that
    // rounding in the logarithm pushed out of 10 to 100.
    int k = int(s / std::pow(10.0, std::floor(std::log10(s)) - 1) + 0.49999);
    if (k < 10) k = 10;
    if (k > 100) k = 100;
    // From 10 to 25 k is the table position itself; above that the tens are used, so 26 reads
    // entry 3, 50 entry 5 and 100 entry 10. The position stays within the 25 entries.
    const int index = k < 26 ? k : (k + 4) / 10;
    return table[index - 1];
}

// On entry a positive step is a distance, a negative one a wanted number of intervals, and 0 asks
// for the widget's default number. On return it is a distance, except on a wide logarithmic axis,
// where it stays a count. DrawAxis makes the same choices inline, so the two have to agree.
void zvCalcStep(zvZentavisW& w, double lo, double hi, double& step, int axis, int logFlag, int& nSub)
{
    // Equal limits would leave no range to divide: 50 to 50 is treated as 50 to 55, and 0 to 0 as
    // 0 to 0.001. The caller's limits are not changed.
    if (lo == hi) hi += lo == 0 ? 0.001 : std::fabs(lo) / 10;
    if (step == 0) step = -(axis == 0 ? w.nxano : axis == 1 ? w.nyano : w.nzano);
    // Beyond a ratio of 4.1 the ticks come from digits of each decade, so nSub is left as it was.
    if (logFlag && hi > 4.1 * lo) {
        step = std::fabs(step);
        return;
    }
    if (step < 0) step = zvIncrement(hi - lo, -step);
    nSub = zvSubIncrement(step);
}

// Computes the factor and offset that turn an axis value v into the device position v * scale +
// offset, and stores them under the axis's series. With plotLeft 100, plotRight 500 and limits 0
// to 10 the scale is 40 and the offset 100, so 5 lands on 300. It has to run before anything is
// placed on the axis.
void zvAxisScale(zvZentavisW& w, int axis, bool box3d)
{
    zvAxisParams& a = w.axis[axis];
    int c = a.cursor;
    if (c < 0 || c >= ZV_SERIES) c = w.defaultCursor;
    double devLo, devHi;
    if (axis == 0) {
        devLo = box3d ? w.x1 : w.plotLeft;
        devHi = box3d ? w.x2 : w.plotRight;
    } else if (axis == 1) {
        devLo = box3d ? w.y1 : w.plotBottom;
        devHi = box3d ? w.y2 : w.plotTop;
    } else {
        devLo = w.z1;
        devHi = w.z2;
    }
    double mn = a.min, mx = a.max;
    double s = std::fabs(mn) + std::fabs(mx);
    // Two limits of exactly 0 are widened too (their scale would divide by 0).
    if (std::fabs(mx - mn) < s * 1e-10 || (s == 0 && mx == mn)) {
        // 50 to 50 has s = 100 and becomes 40 to 60; 0 to 0 becomes -0.1 to 0.1. The wider limits
        // are stored in the axis too, so that DrawAxis puts its ticks over the range the scale was
        // made for.
        s = s < 0.01 ? 0.1 : s / 10;
        mx += s;
        mn -= s;
        a.min = mn;
        a.max = mx;
    }
    if (a.style & 0x80) {
        bool bad = false;
        if (mn <= 0) {
            // The substitute limits are used for the scale only; a.min and a.max keep what the
            // caller gave.
            mn = 1e-10;
            bad = true;
        }
        if (mx <= 0) {
            mx = 2e-10;
            bad = true;
        }
        if (bad) {
            zvError("log axis scale limit <= 0", w.errorParent);
            // The axis goes on with the substitute limits, so the error flag is taken back and
            // later tests of it do not stop on this message.
            zvErrorRaised = 0;
        }
        // A logarithmic scale is linear in log10 of the value, so callers have to take the
        // logarithm before applying it, as AxisAnnotate does.
        mn = std::log10(mn);
        mx = std::log10(mx);
    }
    const double scale = (devHi - devLo) / (mx - mn);
    const double offset = devLo - scale * mn;
    if (axis == 0) {
        w.xScale[c] = scale;
        w.xOffset[c] = offset;
        w.xScaleSet[c] = 1;
        w.curX[c] = int(devLo);
    } else if (axis == 1) {
        w.yScale[c] = scale;
        w.yOffset[c] = offset;
        w.yScaleSet[c] = 1;
        w.curY[c] = int(devLo);
    } else {
        w.zScale[c] = scale;
        w.zOffset[c] = offset;
        w.zScaleSet[c] = 1;
        w.curZ[c] = int(devLo);
    }
}

// ------------------------------------------------------------- 2-D axes

void zvZentavisW::SetXAxis(double mn, double mx, double step, const char* title, int style, int c)
{
    // Stores the x axis, fits its scale and draws it as soon as it can be placed. A series number
    // out of range falls back to the default one, which keeps the array accesses below in bounds.
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    plotKind = 0;
    style |= axisLock[0];
    xLog[c] = style & 0x80;
    zvPlotState().logFlag = style & 0x80;
    if (!graphOpen) OpenGraph(0);
    zvAxisParams& a = axis[0];
    a.cursor = c;
    a.min = mn;
    a.max = mx;
    a.step = step;
    a.title = title ? title : "";
    a.style = style;
    a.defined = 1;
    // With either of the 0xC00 bits the parameters are only stored: nothing is scaled or drawn,
    // and xAutoState becomes -1.
    if (!(style & 0xC00)) {
        a.pending = 1;
        zvAxisScale(*this, 0, false);
        zvPlotState().lastPenCursor = -1;
        // An axis with style 0x10 runs through the zero of the other axis and needs that axis's
        // scale. It stays pending until the other one is set, and that call draws it here, after
        // the new scale is in place.
        if (axis[1].pending) DrawAxis(1);
        if (!(style & 0x10) || axis[1].defined) DrawAxis(0);
    }
    xAutoState = (style & 0xC00) ? -1 : 1;
    if (plane.active) plotKind = 3;
}

// The counterpart of SetXAxis for the y axis, with the same order: store, scale, draw a waiting x
// axis, then this one. A change to one of the two usually belongs in the other as well.
void zvZentavisW::SetYAxis(double mn, double mx, double step, const char* title, int style, int c)
{
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    plotKind = 0;
    style |= axisLock[1];
    yLog[c] = style & 0x80;
    zvPlotState().logFlag = style & 0x80;
    if (!graphOpen) OpenGraph(0);
    zvAxisParams& a = axis[1];
    a.cursor = c;
    a.min = mn;
    a.max = mx;
    a.step = step;
    a.title = title ? title : "";
    a.style = style;
    a.defined = 1;
    if (!(style & 0xC00)) {
        a.pending = 1;
        zvAxisScale(*this, 1, false);
        zvPlotState().lastPenCursor = -1;
        if (axis[0].pending) DrawAxis(0);
        if (!(style & 0x10) || axis[0].defined) DrawAxis(1);
    }
    yAutoState = (style & 0xC00) ? -1 : 1;
    if (plane.active) plotKind = 3;
}

// Sets either axis without touching plotKind, the axis locks or the per-series log flags. SetPAxis
// depends on this: plotKind has to stay 1 or 2 while the numbers are drawn, because AxNumText then
// writes them without a sign.
void zvZentavisW::SetAxis(double mn, double mx, double step, const char* title, int ax, int style, int c)
{
    if (!graphOpen) OpenGraph(plotKind);
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    zvAxisParams& a = axis[ax];
    a.min = mn;
    a.max = mx;
    a.title = title ? title : "";
    a.style = style;
    a.step = step;
    a.cursor = c;
    a.defined = 1;
    if (style & 0xC00) return;
    a.pending = 1;
    zvAxisScale(*this, ax, false);
    zvPlotState().lastPenCursor = -1;
    const int other = ax == 0 ? 1 : 0;
    if (axis[other].pending) DrawAxis(other);
    if (!(style & 0x10) || axis[other].defined) DrawAxis(ax);
}

// Draws one axis from its stored parameters: line, ticks, numbers, title. The scale must have been
// fitted already. Style, log flag, pen, number offset and sub-tick count pass to the helpers
// through the shared plot state, so two axes cannot be drawn interleaved.
void zvZentavisW::DrawAxis(int ax)
{
    zvPlotGlobals& g = zvPlotState();
    zvAxisParams& a = axis[ax];
    g.style = a.style;
    double lo = a.min, hi = a.max;
    if (lo > hi) std::swap(lo, hi);
    double step = a.step;
    int c = a.cursor;
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    if (a.style & 0x20) return;
    // AxNum raises this to the widest number drawn, and SetAxisLabel reads it to keep the title of
    // a y axis clear of the numbers. It has to start at 0 for each axis.
    g.maxNumWidth = 0;
    g.logFlag = a.style & 0x80;
    const bool out = ax == 1 ? outTicksY : outTicksX;
    // Ticks that point outwards take two thirds of a tick's length, so the numbers move away by as
    // much.
    const int f = out ? int(int(ax == 1 ? charWidth : charWidth * aspect) * 2 / 3) : 0;
    const int tickLen = g.tickLength;
    // The low five style bits and the axis make one code: 0 is x at the bottom, 1 y on the left, 5
    // y on the right (style 1), 8 x at the top (style 2), and 64 and 65 are the axes through zero
    // (style 0x10). numOffset runs from the axis line to the numbers, positive to the right or
    // downwards.
    const int code = ax + 4 * (a.style & 0x1F);
    if (axisStripLayout) {
        if (code != 0 && code != 1 && code != 5 && code != 8) return;  // strips sit at the four sides only
        DrawAxisStrip(code);
    } else switch (code) {
    case 0:
        xAxisY = plotBottom;
        g.numOffset = tickLen / 3 + f;
        break;
    case 1:
        yAxisX = plotLeft;
        g.numOffset = -(charWidth / 10) - f;
        break;
    case 5:
        yAxisX = plotRight;
        g.numOffset = charWidth / 5 + f;
        break;
    case 8:
        xAxisY = plotTop;
        g.numOffset = -(tickLen / 3) - charHeight - f;
        break;
    case 64:
        xAxisY = CalcIY(0, c);
        g.numOffset = tickLen / 3 + f;
        break;
    case 65:
        yAxisX = CalcIX(0, c);
        g.numOffset = -(charWidth / 10) - f;
        break;
    default: break;
    }
    // A negative axis pen means the axis takes the pen of its series; series 0 looks its pen up by
    // autoCursor, capped at 9. In the strip layout the strip's pen replaces both.
    int pen = axisipen[ax];
    if (pen < 0) pen = cursoripen[c == 0 ? (g.autoCursor > 9 ? 9 : g.autoCursor) : c];
    if (axisStripLayout) pen = axisStrips.pen;

    // hi2 only serves the choice of the step, so that equal limits do not give an empty range;
    // ticks are still drawn from lo to hi.
    double hi2 = hi;
    if (lo == hi) hi2 = lo == 0 ? hi + 0.001 : hi + std::fabs(lo) / 10;
    if (step == 0) step = -(ax == 0 ? nxano : nyano);
    if (g.logFlag && hi2 > 4.1 * lo) {
        step = std::fabs(step);
    } else {
        if (step < 0) step = zvIncrement(hi2 - lo, -step);
        g.nSub = zvSubIncrement(step);
    }
    g.axisPen = pen;
    SelectPen(pen);
    if (axisStripLayout) {
        // no axis line beside a strip
    } else if (ax == 1) {
        MoveTo(yAxisX, plotBottom);
        LineTo(yAxisX, plotTop);
    } else {
        MoveTo(plotLeft, xAxisY);
        LineTo(plotRight, xAxisY);
    }
    // AxNum reads this while a y axis is drawn, so it describes the x axis drawn last.
    if (ax == 0) xNumbersAtFoot = !axisStripLayout && code == 0 && !(g.style & 0x40);
    TextAlign(0, 4);
    // The number font has to be set before TickLabelsFit measures with it. At most 64 growths are
    // tried.
    SetTextStyle(fontnum, 0, fontsize, -1);
    // A step of the axis's own choosing grows (1-2-5) until no two numbers
    // overlap; a step the user set is kept.
    if (a.step <= 0 && !(g.logFlag && hi2 > 4.1 * lo) && !(g.style & 0x40) && (ax == 0 || ax == 1)) {
        for (int i = 0; i < 64 && !TickLabelsFit(lo, hi, step, ax, c); ++i) step = NextRoundStep(step);
        g.nSub = zvSubIncrement(step);
    }
    // The numbers come before the title, because the title's place depends on the width they took.
    AxisAnnotate(lo, hi, step, ax, c);
    SetAxisLabel(ax, a.title);
    a.pending = 0;
}

// Draws the coloured band that carries the numbers of one side and sets the axis position on its
// inner edge. Each case also takes the band's thickness off the stored strip of the other
// direction. Dividing by aspect turns a vertical measure into a horizontal one.
void zvZentavisW::DrawAxisStrip(int code)
{
    zvAxisStrips& st = axisStrips;
    RectT<int> r;
    const int m3a = int(st.m3 / aspect);
    switch (code) {
    case 0:
        st.anchorY = devBottom - st.m5 - charHeight / 2 - st.m4 - st.m2 - st.m1;
        r = RectT<int>(devLeft, st.anchorY, devRight, devBottom - st.m2);
        st.xStrip = r;
        st.yStrip.y2 -= r.y2 - r.y1;
        break;
    case 1:
        st.anchorX = int(st.m1 + devLeft + st.m3 / aspect + charHeight / 2 + st.m4 + st.m5 / aspect);
        r = RectT<int>(devLeft + m3a, devTop, st.anchorX, devBottom);
        st.yStrip = r;
        st.xStrip.x1 += r.x2 - r.x1;
        break;
    case 5:
        st.anchorX = int(devRight - st.m1 - st.m3 / aspect - charHeight / 2 - st.m4 - st.m5 / aspect);
        r = RectT<int>(st.anchorX, devTop, devRight - m3a, devBottom);
        st.yStrip = r;
        st.xStrip.x2 -= r.x2 - r.x1;
        break;
    default:  // 8
        st.anchorY = charHeight / 2 + st.m4 + st.m2 + st.m1 + devTop;
        r = RectT<int>(devLeft, devTop + st.m2, devRight, st.anchorY);
        st.xStrip = r;
        st.yStrip.y1 += r.y2 - r.y1;
        break;
    }
    // Both positions are set whichever side is drawn; the one not computed here keeps the anchor
    // of an earlier strip.
    xAxisY = st.anchorY;
    yAxisX = st.anchorX;
    SelectPen(1);
    SetFillStyleA(st.colour, -1, 5);
    FillRectangle(r.x1, r.y1, r.x2, r.y2);
    SelectPen(9);
    // Nine nested outlines, each one unit further in, make up a thick border.
    for (int k = 1; k <= 9; ++k) Rectangle(r.x1 + k, r.y1 + k, r.x2 - k, r.y2 - k);
    SelectPen(1);
    Rectangle(r.x1 - 3, r.y1 - 3, r.x2 + 3, r.y2 + 3);
}

// Walks the axis and hands each tick to DrawTick2D and each numbered one to AxNum, in that order,
// since the number is placed from where the tick ended. Device positions are cut off at a thousand
// million before they become int, because converting a larger value is undefined.
void zvZentavisW::AxisAnnotate(double lo, double hi, double step, int ax, int c)
{
    zvPlotGlobals& g = zvPlotState();
    const double scale = ax == 0 ? xScale[c] : ax == 1 ? yScale[c] : zScale[c];
    const double offset = ax == 0 ? xOffset[c] : ax == 1 ? yOffset[c] : zOffset[c];
    const int start = ax == 0 ? plotLeft : ax == 1 ? plotBottom : z1;
    auto devPos = [&](double v) {
        const double d = v * scale + offset + 0.5;
        return d > 1e9 ? 1000000000 : d < -1e9 ? -1000000000 : int(d);
    };
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(lo) || !std::isfinite(hi)) return;

    if (!g.logFlag || hi < 4.1 * lo) {
        const int nSub = g.nSub > 0 ? g.nSub : 1;
        const double sub = step / nSub;
        // The limits are widened by a ten-millionth of their size, so that rounding does not lose
        // a tick that falls exactly on one.
        double a = lo - std::fabs(lo) * 1e-7;
        const double b = hi + std::fabs(hi) * 1e-7;
        if ((b - a) / sub > kMaxAxisTicks) return;
        double kk = std::ceil(a / sub);
        const bool exact = std::fabs(a / sub) <= 1152921504606846976.0;  // 2^60
        // Ticks are counted in whole sub-steps from zero and placed as k * sub, so rounding errors
        // do not add up along the axis. From 0 to 10 with step 2 and 4 parts, k runs from 0 to 20
        // and 0, 4, 8 ... are major. Beyond 2^60 the index is no longer kept, and the walk adds up
        // from the lower limit instead.
        if (exact) a = kk * sub;
        const double last = std::floor(b / step) * step;
        long k = exact ? long(kk) : 0;
        for (long i = 0; i <= kMaxAxisTicks; ++i) {
            const double t = exact ? double(k) * sub : a + double(i) * sub;
            if (t > b) break;
            const bool major = ((k % nSub) + nSub) % nSub == 0;
            const double tv = g.logFlag ? std::log10(t) : t;
            const int pos = devPos(tv);
            DrawTick2D(pos, major, ax);
            if (major) AxNum(pos, t, a, last, step, ax);
            ++k;
        }
        return;
    }

    // A logarithmic axis over more than about a decade: ticks at chosen
    // digits of each decade.
    const double r = std::log10(hi / lo);
    static const int maj5[] = {2, 3, 5, 7, 10}, maj4[] = {2, 3, 5, 10}, maj3[] = {2, 5, 10}, maj2[] = {3, 10},
                     maj1[] = {10};
    static const int min9[] = {2, 3, 4, 5, 6, 7, 8, 9, 10}, min5[] = {2, 4, 6, 8, 10}, min2[] = {5, 10};
    const int* majors = maj5;
    int nMaj = 5;
    if (step < 2 * r) {
        majors = maj1;
        nMaj = 1;
    } else if (step < 3 * r) {
        majors = maj2;
        nMaj = 2;
    } else if (step < 4 * r) {
        majors = maj3;
        nMaj = 3;
    } else if (step < 5 * r) {
        majors = maj4;
        nMaj = 4;
    }
    const int* minors = min9;
    int nMin = 9, m = 1;
    // Over many decades the minor ticks thin out and only each m-th major tick gets a number. With
    // step 5 and 6 decades, m is 2. The later tests override the earlier ones, so their order
    // matters.
    if (step < r) {
        minors = min5;
        nMin = 5;
        m = 2;
    }
    if (step < r / 2) {
        minors = min2;
        nMin = 2;
        m = 3;
    }
    if (step < r / 3) m = 4;
    for (int pass = 0; pass < 2; ++pass) {
        const int* table = pass == 0 ? majors : minors;
        const int nt = pass == 0 ? nMaj : nMin;
        // The walk starts a decade below the lower limit, so that a limit on a power of ten is met
        // as digit 10; positions before the axis start are skipped.
        double d = std::pow(10.0, std::floor(std::log10(lo)) - 1);
        int entry = 0, drawn = 0;
        for (int j = 1, guard = 0; (j * d - hi) / hi < 1e-7 && guard < kMaxAxisTicks; ++guard) {
            if (j == table[entry]) {
                const int pos = devPos(std::log10(j * d));
                const bool inside = ax == 1 ? pos <= plotBottom : pos >= start;
                if (inside) {
                    DrawTick2D(pos, pass == 0, ax);
                    // The arguments 0 and 10 are not the axis limits: they make AxNumText choose
                    // its logarithmic format.
                    if (pass == 0 && drawn % m == 0) AxNum(pos, j * d, 0, 10, 1, ax);
                    if (pass == 0) ++drawn;
                }
                if (table[entry] == 10) {
                    d *= 10;
                    // Ten times the old decade is one times the new one and has been drawn, so the
                    // next decade starts at digit 2.
                    j = 2;
                    entry = 0;
                    continue;
                }
                entry = entry + 1 < nt ? entry + 1 : entry;
            }
            ++j;
        }
    }
}

// Tells whether the numbers of this step would stay clear of each other, using the same limits,
// tolerance and texts as the linear walk of AxisAnnotate; the two must be changed together.
// Unusable input answers true, which ends the search in DrawAxis.
bool zvZentavisW::TickLabelsFit(double lo, double hi, double step, int ax, int c) const
{
    const double scale = ax == 0 ? xScale[c] : yScale[c];
    const double offset = ax == 0 ? xOffset[c] : yOffset[c];
    const int nSub = zvSubIncrement(step);
    const double sub = step / nSub;
    double a = lo - std::fabs(lo) * 1e-7;
    const double b = hi + std::fabs(hi) * 1e-7;
    if (!(step > 0) || (b - a) / sub > kMaxAxisTicks || std::fabs(a / sub) > 1152921504606846976.0) return true;
    a = std::ceil(a / sub) * sub;
    const double last = std::floor(b / step) * step;
    // Labels along the axis: widths on the x axis (and on rotated strip
    // labels), the line height on the y axis.  Numbers side by side keep a
    // digit's width apart: with less, the stroke font's narrow side bearings
    // leave neighbours reading as one run ("1.445 1.446" as "1.4451.446").
    const bool byHeight = ax == 1 && !axisStripLayout;
    const double gap = byHeight ? zvTextHeight("H") * 0.25 : zvTextWidth("0", aspect);
    bool have = false;
    double prevPos = 0, prevHalf = 0;
    for (double k = std::ceil(a / step); k * step <= b; k += 1) {
        const double t = k * step;
        const double pos = t * scale + offset;
        const double half = (byHeight ? zvTextHeight("H") : zvTextWidth(AxNumText(t, a, last, step).c_str(), aspect)) / 2.0;
        // Numbers are taken as centred on their ticks: two of them 40 wide with a gap of 8 need 48
        // between their ticks.
        if (have && std::fabs(pos - prevPos) < prevHalf + half + gap) return false;
        have = true;
        prevPos = pos;
        prevHalf = half;
    }
    return true;
}

// Draws the grid line, if style 0x100 asks for one, and then the tick. The tick comes last and
// ends on the axis line, because AxNum moves on from that point.
void zvZentavisW::DrawTick2D(int pos, bool major, int ax)
{
    zvPlotGlobals& g = zvPlotState();
    const int st = g.style;
    if (major && (st & 0x100)) {
        const int gp = axisipen[ax == 1 ? 1 : 0] >= 0 ? axisipen[ax == 1 ? 1 : 0] : 1;
        // A grid line on the edge of the plot would lie on the frame, so it is left out.
        const bool onFrame = ax == 1 ? (pos == plotBottom || pos == plotTop) : (pos == plotLeft || pos == plotRight);
        if (!onFrame) {
            SetPenStyle(gp, -1, 101, 1);
            SelectPen(gp);
            if (ax == 1) {
                MoveTo(plotLeft, pos);
                LineTo(plotRight, pos);
            } else {
                MoveTo(pos, plotBottom);
                LineTo(pos, plotTop);
            }
            SetPenStyle(gp, -1, 100, 1);
            SelectPen(g.axisPen);
        }
    }
    // A positive length points into the plot from the left or bottom axis; the right and top ones
    // turn the sign. With charWidth 30 a major tick on the left is 30 long, a minor one 15, and an
    // outward major one 20.
    int len = axisStripLayout ? -axisStrips.m4 : ax == 1 ? charWidth : int(charWidth * aspect);
    if (!major) len /= 2;
    if (st & 0x3) len = -len;
    if (!axisStripLayout && (ax == 1 ? outTicksY : outTicksX)) len = -len * 2 / 3;
    // Without tick marks the point still has to be moved to the axis, or the number would start
    // from wherever the last drawing ended.
    if (st & 0x200) {
        if (ax == 1)
            MoveTo(yAxisX, pos);
        else
            MoveTo(pos, xAxisY);
        return;
    }
    if (ax == 1) {
        MoveTo(yAxisX + len, pos);
        LineTo(yAxisX, pos);
    } else {
        MoveTo(pos, xAxisY - len);
        LineTo(pos, xAxisY);
    }
}

// Writes one number so that all numbers of the axis share a format: decimals or exponent are
// chosen from first, last and step, not from the value itself. DrawAxis and AxNum both rely on the
// same text coming out for the same tick.
std::string zvZentavisW::AxNumText(double value, double first, double last, double step) const
{
    zvPlotGlobals& g = zvPlotState();
    const int n = numspace < 1 ? 1 : (numspace > 9 ? 9 : numspace);
    // A negative first number gives up one place to the minus sign.
    const int p = first < 0 ? n - 1 : n;
    long W = 1;
    for (int i = 0; i < n; ++i) W *= 10;
    const double L = std::log10(std::fabs(first) > std::fabs(last) ? std::fabs(first) : std::fabs(last));
    // A tick at zero can come out as a tiny remainder of rounding, which would be printed with an
    // exponent or as -0.
    if (!g.logFlag && std::fabs(value) < step / 1e10) value = 0;
    if (plotKind == 1 || plotKind == 2) {
        value = std::fabs(value);
        first = std::fabs(first);
    }
    char buf[64];
    if (g.logFlag && last > 4.1 * first) {
        if (value < double(100 / W))
            std::snprintf(buf, sizeof buf, "%.0e", value);
        else
            std::snprintf(buf, sizeof buf, "%.*g", n, value);
    } else if (last > double(W - 1) || first < double(1 - W / 10) || L < 2.3 - p) {
        std::snprintf(buf, sizeof buf, "%.*e", (p - 5 > 0 ? p - 5 : 0) + 1, value);
    } else {
        // With five places, first 0.5, last 10 and step 2, q starts at 3 and loses one for the
        // second digit of 10. "2.00", "0.50" and "10.00" then share one trailing zero, so q ends
        // at 1 and the numbers read 2.0, 4.0.
        int q = p - 2;
        double tk = 10;
        for (int k = 1; k <= n - 1; ++k, tk *= 10)
            if (last >= tk || first <= -tk) --q;
        // Neighbouring numbers differ by the step: they keep at least the
        // decimals that write the step itself ("1.4510 1.4512", never
        // "1.451 1.451").
        q = std::max(q, zvStepDecimals(step));
        if (q > 0) {
            char ts[64], fs[64], ls[64];
            std::snprintf(ts, sizeof ts, "%.*f", q, step);
            std::snprintf(fs, sizeof fs, "%.*f", q, first);
            std::snprintf(ls, sizeof ls, "%.*f", q, last);
            const int lt = int(std::strlen(ts)), lf = int(std::strlen(fs)), ll = int(std::strlen(ls));
            int removed = 0;
            for (int back = 1; q > 0 && removed < lt - 1; ++back) {
                if (back > lt || back > lf || back > ll) break;
                if (ts[lt - back] != '0' || fs[lf - back] != '0' || ls[ll - back] != '0') break;
                --q;
                ++removed;
            }
        }
        if (q < 0) q = 0;
        std::snprintf(buf, sizeof buf, "%.*f", q, value);
    }
    return buf;
}

// Places one number. Except in the strip layout, it moves relative to the current point, so
// DrawTick2D must have been called for the same position just before.
void zvZentavisW::AxNum(int pos, double value, double first, double last, double step, int ax)
{
    zvPlotGlobals& g = zvPlotState();
    if (g.style & 0x40) return;
    const int n = numspace < 1 ? 1 : (numspace > 9 ? 9 : numspace);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", AxNumText(value, first, last, step).c_str());

    if (axisStripLayout) {
        const zvAxisStrips& sp = axisStrips;
        TextAlign(1, 1);
        const int h = zvTextHeight("H");
        if (ax == 1) {
            const int s = (g.style & 0x1) ? -1 : 1;
            SetTextStyle(fontnum, 90, fontsize, -1);
            MoveTo(sp.anchorX - sp.m4 * s - h * s / 2, pos);
        } else {
            const int s = (g.style & 0x2) ? -1 : 1;
            MoveTo(pos, h * s / 2 + sp.m4 * s + sp.anchorY);
        }
        OutText(buf);
        SetTextStyle(fontnum, 0, fontsize, -1);
        return;
    }
    // The lowest number of a y axis at the foot of the plot would sit in the
    // line of the x axis's numbers below it: the corner keeps the x one.
    if (ax == 1 && xNumbersAtFoot && pos > plotBottom - charHeight * 2 / 3) return;
    const int width = zvTextWidth(buf, aspect);
    bool shrunk = false;
    const int savedHeight = charHeight;
    if (ax == 1) {
        if (width > charWidth * n) {
            // A number wider than its places is scaled down: 100 wide in a space of 50 is drawn at
            // half size. charHeight follows for the placing, and both are put back on each way
            // out.
            SetTextStyle(fontnum, 0, n * fontsize * charWidth / float(width), -1);
            charHeight = zvTextHeight("H");
            shrunk = true;
        }
        MoveRel(0, -(charHeight * 5 / 9));
        if (!outTicksX && pos < plotTop - g.tickLength) {
            if (shrunk) {
                SetTextStyle(fontnum, 0, fontsize, -1);
                charHeight = savedHeight;
            }
            return;
        }
        const int w2 = shrunk ? zvTextWidth(buf, aspect) : width;
        // On the left the number's width is taken off, which lines the numbers up at the right
        // against the axis.
        MoveRel((g.style & 0x1) ? g.numOffset : g.numOffset - w2, 0);
        if (w2 > g.maxNumWidth) g.maxNumWidth = w2;
    } else {
        MoveRel(charWidth / 3 - width / 2, g.numOffset);
    }
    OutText(buf);
    if (shrunk) {
        SetTextStyle(fontnum, 0, fontsize, -1);
        charHeight = savedHeight;
    }
}

// Splits the free length beside the title two to one: on an x axis from 0 to 900 a title 300 wide
// starts at 400 and ends at 700. One as long as the axis fills it exactly. The y title uses the
// same split along its height, beyond the widest number.
void zvZentavisW::SetAxisLabel(int ax, const char* text)
{
    zvPlotGlobals& g = zvPlotState();
    if ((g.style & 0x40) || axisStripLayout || !text || !*text) return;
    const int w = zvTextWidth(text, aspect);
    if (ax != 0) {
        SetTextStyle(fontnum, 90, fontsize, -1);
        const int x = g.numOffset + yAxisX +
                      ((g.style & 0x1) ? g.maxNumWidth
                                       : -g.maxNumWidth - int((charHeight + g.tickLength) / aspect));
        const int y = (plotBottom + 2 * plotTop + 2 * int(w * aspect)) / 3;
        OutTextXY(x, y, text);
        SetTextStyle(fontnum, 0, fontsize, -1);
    } else {
        const int x = (plotLeft + 2 * plotRight - 2 * w) / 3;
        const int y = xAxisY + g.numOffset + ((g.style & 0x2) ? -charHeight : charHeight);
        OutTextXY(x, y, text);
    }
    g.lastPenCursor = -1;
}

// ------------------------------------------------------------ polar axes

void zvZentavisW::SetPAxis(double r, double step, const char* title, int style, int c)
{
    // Draws a polar frame over a full circle (plotKind 1) or a half circle (plotKind 2) on
    // ordinary axes from -r to r. The mask drops the logarithmic, side and zero-crossing bits,
    // which the caller cannot choose here.
    zvPlotGlobals& g = zvPlotState();
    style = (style | axisLock[3]) & 0x3D60;
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    if (plotKind != 2) plotKind = 1;
    if (!graphOpen) OpenGraph(plotKind);
    if (style & 0xC00) {
        axis[3].max = r;
        axis[3].step = step;
        axis[3].title = title ? title : "";
        axis[3].style = style;
        axis[3].defined = 1;
        return;
    }
    if (!(r > 0) || !std::isfinite(r)) r = 1;
    const short savedPen = cursoripen[c];
    // The circles and spokes are drawn with the pen of the series, so the axis pen is lent to it
    // and the old one put back at the end.
    if (axisipen[0] > 0) cursoripen[c] = axisipen[0];
    if (step < 0)
        step = zvIncrement(r, -step);
    else if (step == 0)
        step = zvIncrement(r, nxano);
    double range;
    if (plotKind == 2) {
        // The grid bit is removed because straight grid lines do not suit a polar plot; spokes and
        // circles are drawn below instead.
        SetAxis(-r, r, step, title, 0, style & ~0x100, c);
        zvAxisParams& y = axis[1];
        y.min = 0;
        y.max = r;
        // The half circle has no visible y axis, but Move and Draw need its scale, so it is set up
        // by hand as hidden, from 0 to r.
        y.style = 0x20;
        y.step = 1;
        y.title = "";
        y.cursor = c;
        y.defined = y.pending = 1;
        zvAxisScale(*this, 1, false);
        if (axis[0].pending) DrawAxis(0);
        range = 3.14159265358979;
    } else {
        // Style 0x10 makes both axes cross in the centre. If no y axis was defined before, the x
        // axis waits and is drawn by the second call.
        SetAxis(-r, r, step, title, 0, (style & ~0x100) | 0x10, c);
        SetAxis(-r, r, step, title, 1, (style & ~0x100) | 0x10, c);
        range = 2 * 3.14159265358979;
    }
    Move(0, -r, c);
    Draw(0, r, c);
    const double dA = 3.14159265358979 / 40;
    if (style & 0x100) {
        SetPenStyle(cursoripen[c], -1, 102, 1);
        SelectPen(cursoripen[c]);
        // Spokes stand every 22.5 degrees, leaving out the multiples of 90, where the axes run: 12
        // on a full circle, 6 on a half one.
        for (double a0 = 0; a0 < 0.99 * range; a0 += 4 * 3.14159265358979 / 8)
            for (int k = 1; k <= 3; ++k) {
                const double a = a0 + k * 3.14159265358979 / 8;
                Move(0, 0, c);
                Draw(r * std::cos(a), r * std::sin(a), c);
            }
        for (int k = 1; k * step < r && k < 1000; ++k) {
            const double rr = k * step;
            // Each circle is a chain of chords of 4.5 degrees. The extra 1 percent lets the
            // closing point through despite rounding and is too little for another chord.
            for (double a = 0; a <= 1.01 * range; a += dA) {
                if (a == 0)
                    Move(rr, 0, c);
                else
                    Draw(rr * std::cos(a), rr * std::sin(a), c);
            }
        }
    }
    SetPenStyle(cursoripen[c], -1, 100, 1);
    SelectPen(cursoripen[c]);
    if (drawFrame)
        for (double a = 0; a <= 1.01 * range; a += dA) {
            if (a == 0)
                Move(r, 0, c);
            else
                Draw(r * std::cos(a), r * std::sin(a), c);
        }
    g.lastPenCursor = -1;
    cursoripen[c] = savedPen;
    Move(0, 0, c);
}
