// The rulers of the canvas: bevelled strips beside the drawing area with
// ticks at 1, 2 or 5 times a power of ten, numbers at the major ticks, an
// axis label, and a cursor line following the mouse.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <wx/dcclient.h>
#include <wx/font.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uirulerstep.h"
#include "zrcore/dialogs/zrprintexport.h"

namespace {

// Characters of the ruler number formatted last (shared by every canvas:
// rulers are drawn one at a time on the GUI thread).
int rulerLastNumberLength = 0;

const wxPen& RulerCursorPen()
{
    // Created on the first call, as wxWidgets does not support making pens before the application
    // has started.
    static const wxPen pen(wxColour(200, 200, 200), 1, wxPENSTYLE_SOLID);
    return pen;
}

// The fewest decimals that write the step exactly (to a millionth of it).
int StepDecimals(double step)
{
    const double s = std::fabs(step);
    if (!(s > 0) || !std::isfinite(s)) return 0;
    // A step of 0.25 gives 0.25, 2.5 and then 25, which is whole, so the answer is 2. Zero and
    // non-finite steps give 0, and 9 is the limit.
    for (int q = 0; q < 9; ++q) {
        const double scaled = s * std::pow(10.0, q);
        if (std::fabs(scaled - std::round(scaled)) <= scaled * 1e-6) return q;
    }
    return 9;
}

}  // namespace

// Walks from 1 through 2, 5, 10 and on, or down through 0.5, 0.2, 0.1, until the range holds
// between 0.62 and 1.56 times count steps. Range 100 with count 10 tries 2 and 5 and returns 10;
// range 3 with count 10 tries 0.5 and returns 0.2, which makes 15 steps. The ratio of the two
// limits is just over 2.5, the largest jump, so the second loop does not undo the first.
double uiRulerNiceStep(double range, double count)
{
    const double hi = 1.56 * count, lo = 0.62 * count;
    double s = 1;
    // A range or count that is not positive would have no answer in the loops below, so the step
    // is 1.
    if (!(range > 0) || !(count > 0) || !std::isfinite(range)) return 1;
    if (range > hi) {
        do {
            s *= 2;
            if (hi * s > range) break;
            s *= 2.5;
            if (hi * s > range) break;
            s *= 2;
        } while (range > hi * s);
    }
    if (lo * s > range) {
        do {
            s *= 0.5;
            if (range > lo * s) break;
            s *= 0.4;
            if (range > lo * s) break;
            s *= 0.5;
        } while (lo * s > range);
    }
    return s;
}

int uiRulerMinorDivisions(double step)
{
    static const int table[25] = {5, 4, 3, 4, 5, 3, 7, 4, 3, 5, 11, 4, 13, 7, 3, 4, 4, 4, 4, 4, 3, 4, 4, 3, 5};
    const double v = std::fabs(step);
    if (!(v > 0) || !std::isfinite(v)) return 1;
    // Takes the two leading digits of the step as the table index. Step 20 gives 20 and 4
    // divisions, a tick every 5; step 50 is above 25, is cut to 5 and gives 5 divisions, a tick
    // every 10.
    int a = int(v / std::pow(10.0, std::floor(std::log10(v)) - 1) + 0.49999);
    if (a > 25) a = int((a + 4) / 10);
    if (a < 1) a = 1;
    if (a > 25) a = 25;
    return table[a - 1];
}

std::string uiRulerNumber(double v, double first, double last, double major)
{
    const int digits = first < 0 ? 4 : 5;
    const double big = std::max(std::fabs(first), std::fabs(last));
    // With both ends at zero there is no scale to judge by; the empty text makes DrawOneRuler skip
    // the number.
    if (big <= 0) return std::string();
    // Adding zero turns a negative zero into a positive one, which would otherwise print with a
    // minus sign. The next line does the same for rounding residue that is tiny beside the step.
    v += 0;
    if (major / 1e10 > std::fabs(v)) v = 0;
    char buf[64];
    // Very large or very small scales use exponent form with a single digit, such as 2e+05 for
    // 200000.
    if (last > 99999 || first < -9999 || std::log10(big) < 2.3 - digits) {
        std::snprintf(buf, sizeof buf, "%.*e", 0, v);
        return buf;
    }
    // Starts from the digits available and gives one up for each power of ten the ends reach. For
    // 0 to 100 by 20 that leaves 1 decimal, and the loop below drops it because 20.0, 0.0 and
    // 100.0 all end in zero. For 0 to 1 by 0.1 it starts at 3 and stops at 1.
    int prec = digits - 2;
    for (double t : {10.0, 100.0, 1000.0, 10000.0})
        if (last >= t || first <= -t) --prec;
    // Neighbouring numbers differ by the step: they keep at least the
    // decimals that write the step itself.
    prec = std::max(prec, StepDecimals(major));
    if (prec <= 0) {
        prec = 0;
    } else {
        // Drop the trailing zeros the step and both ends have in common.
        for (;;) {
            if (prec == 0) break;
            char a[64], b[64], c[64];
            std::snprintf(a, sizeof a, "%.*f", prec, major);
            std::snprintf(b, sizeof b, "%.*f", prec, first);
            std::snprintf(c, sizeof c, "%.*f", prec, last);
            const size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
            if (la < 2) break;
            if (a[la - 1] == '0' && b[lb - 1] == '0' && c[lc - 1] == '0')
                --prec;
            else
                break;
        }
    }
    std::snprintf(buf, sizeof buf, "%.*f", prec, v);
    return buf;
}

void uiCanvas::EnableRulers(bool x, bool y)
{
    // The rulers live in the back buffer: a ruler switched on or off is
    // drawn, or its strip cleared, when the buffer is next composed.
    if (x != xRulerShown || y != yRulerShown) backBufferValid = false;
    xRulerShown = xRulerCursorOn = x;
    yRulerShown = yRulerCursorOn = y;
    // The strip needs its space first: ReserveRulerSpace sets exactly the 22 and 21 tested here,
    // and a thinner strip is reported as an error.
    if (x && rulers->xRulerHeight < 22) CodeError("", "zrutils/ui/uiCanvas", 5523);
    if (y && rulers->yRulerWidth < 21) CodeError("", "zrutils/ui/uiCanvas", 5525);
}

void uiCanvas::ReserveRulerSpace(bool x, bool y)
{
    rulers->xRulerHeight = x ? 22 : 0;
    rulers->yRulerWidth = y ? 21 : 0;
    SetClientSize(GetClientSize());
}

void uiCanvas::ShowRulers(bool show)
{
    if (show) return;
    rulers->xRulerHeight = rulers->yRulerWidth = 0;
    // With all sizes at zero DrawRulers fails its size tests and paints nothing, though the shown
    // flags keep their values.
    rulers->areaWidth = rulers->areaHeight = 0;
}

bool uiCanvas::IsPointInRulers(const wxPoint& p) const
{
    const uiRulerInfo& r = *rulers;
    // Position 2 is the top edge, 3 the bottom, 0 the left and 1 the right. DrawOneRuler uses the
    // same numbers to choose the side of its ticks.
    return (r.xRulerPosition == 2 && p.y < r.xRulerTop + r.xRulerHeight) ||
           (r.xRulerPosition == 3 && p.y >= r.xRulerTop) ||
           (r.yRulerPosition == 0 && p.x < r.yRulerLeft + r.yRulerWidth) ||
           (r.yRulerPosition == 1 && p.x >= r.yRulerLeft);
}

void uiCanvas::DrawRulers(wxDC* dc)
{
    if (!dc) {
        // Rulers live in the back buffer: recompose it and repaint.
        backBufferValid = false;
        Invalidate();
        RefreshNow(false, nullptr);
        return;
    }
    uiRulerInfo& r = *rulers;
    zrSetRasterOp(*dc, wxCOPY);
    dc->DestroyClippingRegion();
    dc->SetBrush(rulerBrush);
    // A ruler switched off keeps its strip (no new layout): the strip shows
    // the canvas's ground, not the numbers the ruler last drew there.
    if ((!xRulerShown && r.xRulerHeight > 0) || (!yRulerShown && r.yRulerWidth > 0)) {
        dc->SetBrush(backgroundBrush);
        dc->SetPen(*wxTRANSPARENT_PEN);
        if (!xRulerShown && r.xRulerHeight > 0) dc->DrawRectangle(r.areaLeft, r.xRulerTop, r.areaWidth, r.xRulerHeight);
        if (!yRulerShown && r.yRulerWidth > 0) dc->DrawRectangle(r.yRulerLeft, r.areaTop, r.yRulerWidth, r.areaHeight);
        dc->SetBrush(rulerBrush);
    }
    dc->SetPen(*wxBLACK_PEN);
    if (xRulerShown && r.xRulerHeight > 0 && r.areaWidth > 0) {
        const int L = r.areaLeft, T = r.xRulerTop, W = r.areaWidth, H = r.xRulerHeight;
        dc->DrawRectangle(L, T, W, H);
        // White along the top and left and grey along the bottom and right, inside the black
        // frame, give the raised look.
        dc->SetPen(*wxWHITE_PEN);
        dc->DrawLine(L + 1, T + 1, L + W - 1, T + 1);
        dc->DrawLine(L + 1, T + 1, L + 1, T + H - 1);
        dc->SetPen(*wxGREY_PEN);
        dc->DrawLine(L + 2, T + H - 2, L + W - 1, T + H - 2);
        dc->DrawLine(L + W - 2, T + 2, L + W - 2, T + H - 2);
        dc->SetPen(*wxBLACK_PEN);
        // Low and high mean the left and right ends here, not the smaller and larger value: on an
        // axis that runs backwards rangeLow is the greater one.
        r.rangeLow = transform.ToUsr(L, r.areaTop).x;
        r.rangeHigh = transform.ToUsr(L + W, r.areaTop).x;
        DrawOneRuler(*dc, r.xRulerPosition == 3 ? 3 : 2);
    }
    dc->SetPen(*wxBLACK_PEN);
    if (yRulerShown && r.yRulerWidth > 0 && r.areaHeight > 0) {
        const int X = r.yRulerLeft, T = r.areaTop, Wd = r.yRulerWidth, Ht = r.areaHeight;
        dc->DrawRectangle(X, T, Wd, Ht);
        dc->SetPen(*wxWHITE_PEN);
        dc->DrawLine(X + 1, T + 1, X + 1, T + Ht - 1);
        dc->DrawLine(X + 1, T + 1, X + Wd - 1, T + 1);
        dc->SetPen(*wxGREY_PEN);
        dc->DrawLine(X + Wd - 2, T + 2, X + Wd - 2, T + Ht - 1);
        dc->DrawLine(X + 2, T + Ht - 2, X + Wd - 1, T + Ht - 2);
        dc->SetPen(*wxBLACK_PEN);
        // For the vertical ruler high is the top end and low the bottom end.
        r.rangeHigh = transform.ToUsr(r.areaLeft, T).y;
        r.rangeLow = transform.ToUsr(r.areaLeft, T + Ht).y;
        DrawOneRuler(*dc, r.yRulerPosition == 0 ? 0 : 1);
    }
}

void uiCanvas::DrawOneRuler(wxDC& dc, int t)
{
    uiRulerInfo& r = *rulers;
    const bool xr = t == 2 || t == 3;
    // A negative step asks for about that many major ticks, and the code below replaces it with a
    // real step. One tick per 50 pixels: a width of 600 gives -12, so uiRulerNiceStep is called
    // with a count of 12.
    r.xMajorStep = r.areaWidth / -50.0;
    r.yMajorStep = r.areaHeight / -50.0;
    if (xr)
        zrClipTo(dc, wxRect(r.areaLeft, r.xRulerTop, r.areaWidth, r.xRulerHeight));
    else
        zrClipTo(dc, wxRect(r.yRulerLeft, r.areaTop, r.yRulerWidth, r.areaHeight));

    // Scale and offset, a degenerate range widened.
    {
        // pa is the pixel of rangeLow and pb that of rangeHigh. Pixels grow downwards, so the
        // vertical ruler starts from the bottom edge.
        const double pa = xr ? r.areaLeft : r.areaTop + r.areaHeight;
        const double pb = xr ? r.areaLeft + r.areaWidth : r.areaTop;
        const double s = std::fabs(r.rangeHigh) + std::fabs(r.rangeLow), d = std::fabs(r.rangeHigh - r.rangeLow);
        // A range of no width would divide by zero in the scale. A range from 5 to 5 has s = 10,
        // so it is widened by 1 each way to 4 to 6.
        if (s * 1e-10 > d || d < 1e-10) {
            const double m = s < 0.01 ? 0.1 : s / 10;
            r.rangeHigh += m;
            r.rangeLow -= m;
        }
        // From here a value maps to the pixel scale * value + offset: pixels 50 to 650 for 0 to
        // 100 give scale 6 and offset 50, and 20 lands on 170.
        const double scale = (pb - pa) / (r.rangeHigh - r.rangeLow);
        (xr ? r.xScale : r.yScale) = scale;
        (xr ? r.xOffset : r.yOffset) = pa - scale * r.rangeLow;
    }
    double e = std::min(r.rangeLow, r.rangeHigh), f = std::max(r.rangeLow, r.rangeHigh);
    if (e == f) f += e == 0 ? 0.001 : std::fabs(e) / 10;
    double& stepField = xr ? r.xMajorStep : r.yMajorStep;
    if (stepField == 0)
        stepField = 10;
    else if (stepField < 0)
        stepField = uiRulerNiceStep(f - e, -stepField);
    r.minorDivisions = uiRulerMinorDivisions(stepField);

    const bool reversed = r.rangeLow > r.rangeHigh;
    dc.SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false));
    const double off = xr ? r.xOffset : r.yOffset, sc = xr ? r.xScale : r.yScale;
    int base;
    if (xr)
        base = t == 3 ? r.xRulerTop : r.xRulerTop + r.xRulerHeight;
    else
        base = t == 0 ? r.yRulerLeft + r.yRulerWidth : r.yRulerLeft;
    const wxString& label = xr ? r.xLabel : r.yLabel;
    const int tw = dc.GetTextExtent(label).x + 10;
    int P, A;
    if (xr) {
        // The label goes to the end with the larger value, which is the rangeLow end when the axis
        // is reversed. P and A are also used below to keep numbers clear of it.
        P = int(r.rangeHigh * sc + off + 0.5 - tw);
        A = reversed ? int(sc * r.rangeLow + off + 5) : P;
    } else {
        P = int(r.rangeHigh * sc + off + 0.5 + tw);
        A = reversed ? int(sc * r.rangeLow + off - 5) : P;
    }
    // On a rising range this moves the ends outwards by a hair, so that a tick right on an end is
    // not lost to rounding: 0.3 / 0.1 comes out just under 3 and would be floored to 2.
    r.rangeLow -= std::fabs(r.rangeLow) * 1e-7;
    r.rangeHigh += std::fabs(r.rangeHigh) * 1e-7;
    const double major = stepField, minor = major / r.minorDivisions;
    const double lo = r.rangeLow, hi = r.rangeHigh;
    long long k;
    double last;
    if (lo > hi) {
        // k numbers the ticks in minor steps from zero, not from the edge of the view, so ticks
        // stay on round values when the view scrolls. With minor 2 and a low end of 3, k is 2 and
        // the first tick is at 4.
        k = (long long)std::ceil(hi / minor);
        last = std::floor(lo / minor) * minor;
    } else {
        k = (long long)std::ceil(lo / minor);
        last = std::floor(hi / minor) * minor;
    }
    const double first = double(k) * minor;
    const int c = dc.GetCharWidth(), ch = dc.GetCharHeight();
    // The visible range holds at most a few hundred ticks; the bound keeps
    // a pathological scale from looping for long.
    int guard = 0;
    for (long long i = 0; guard < 100000; ++i, ++guard) {
        // Computed afresh from the index, since adding minor again and again would build up
        // rounding error.
        const double v = first + double(i) * minor;
        if (v > last + minor * 1e-9) break;
        const long long km = k % r.minorDivisions;
        // Every tick whose number is a multiple of the divisions is major. This holds below zero
        // too: with 5 divisions of 2, k = -5 is the major tick at -10.
        const bool isMajor = km == 0;
        const int len = isMajor ? 6 : 3;
        int px = int(v * sc + off + 0.5);
        switch (t) {
            case 2: dc.DrawLine(px, base - len, px, base); break;
            case 3: dc.DrawLine(px, base + len, px, base); break;
            case 0: dc.DrawLine(base - len, px, base, px); break;
            default: dc.DrawLine(base + len, px, base, px); break;
        }
        if (isMajor) {
            // The text of this tick is not made yet, so the length of the number before it serves
            // as the estimate of the room it needs.
            const int G = rulerLastNumberLength;
            bool room;
            if (!reversed)
                room = xr ? P > px + c * G : px > P + c * G;
            else
                room = xr ? A + tw < px : A - tw > px - c * G + 5;
            if (room) {
                const std::string text = uiRulerNumber(v, first, last, major);
                if (!text.empty()) {
                    rulerLastNumberLength = int(text.size());
                    const int half = int(c * text.size() * 0.5);
                    // Centres the number on its tick. Text turned by 90 degrees runs upwards, so
                    // on the vertical ruler its start is moved down instead of left.
                    px += xr ? -half : half;
                    switch (t) {
                        case 0: dc.DrawRotatedText(text, base - ch - 6, px, 90); break;
                        case 1: dc.DrawRotatedText(text, base + 6, px, 90); break;
                        case 2: dc.DrawText(text, px, base - ch - 6); break;
                        default: dc.DrawText(text, px, base + 6); break;
                    }
                }
            }
        }
        // Has to run for minor ticks and for skipped numbers as well, to keep k in step with i.
        ++k;
    }
    switch (t) {
        case 0: dc.DrawRotatedText(label, base - ch - 6, A, 90); break;
        case 1: dc.DrawRotatedText(label, base + 6, A, 90); break;
        case 2: dc.DrawText(label, A, base - ch - 6); break;
        default: dc.DrawText(label, A, base + 6); break;
    }
    dc.DestroyClippingRegion();
}

void uiCanvas::DrawCursors(wxDC& dc)
{
    const uiRulerInfo& r = *rulers;
    dc.SetPen(RulerCursorPen());
    zrSetRasterOp(dc, wxCOPY);
    dc.DestroyClippingRegion();
    // Both bounds are strict, which keeps the line off the edges of the strip: with areaLeft 30
    // and width 100 it is drawn for 31 to 128.
    if (xRulerCursorOn && xRulerShown && r.areaLeft < xCursorPos && xCursorPos < r.areaLeft + r.areaWidth - 1)
        dc.DrawLine(xCursorPos, xCursorRow1, xCursorPos, xCursorRow2);
    if (yRulerCursorOn && yRulerShown && r.areaTop < yCursorPos && yCursorPos < r.areaTop + r.areaHeight - 1)
        dc.DrawLine(yCursorCol1, yCursorPos, yCursorCol2, yCursorPos);
    // Takes the shared pen out of the device context again.
    dc.SetPen(wxNullPen);
}

void uiCanvas::MoveRulerCursors(const wxPoint& p)
{
    if (p.x == xCursorPos && p.y == yCursorPos) return;
    const wxSize cs = GetClientSize();
    // Repaint the old and the new cursor lines.
    const wxRect xs(0, xCursorRow1, cs.x, xCursorRow2 - xCursorRow1 + 1);
    // Each strip covers the whole client length, so one rectangle holds both the old and the new
    // line, wherever the pointer jumped.
    const wxRect ys(yCursorCol1, 0, yCursorCol2 - yCursorCol1 + 1, cs.y);
    xCursorPos = p.x;
    yCursorPos = p.y;
    // Refresh only queues the repaint; the new positions are already stored when DrawCursors next
    // runs.
    Refresh(false, &xs);
    Refresh(false, &ys);
}
