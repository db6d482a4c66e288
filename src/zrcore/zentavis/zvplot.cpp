// The life of one plot of a chart widget: opening it (layout of the plot
// box, background), the mapping of user values of the ten series into the
// 8000 x 6000 device space, drawing in user coordinates with pens, line
// styles and markers, and closing or clearing it.
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <wx/window.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/zentavis/detail/zvplotstate.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvtext.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

// A static inside the function is built on first use, so the set exists even for a widget
// constructed during the program's static initialisation.
std::unordered_set<const void*>& LiveWidgets()
{
    static std::unordered_set<const void*> live;
    return live;
}

int ClampSeries(int c, int fallback) { return (c < 0 || c >= ZV_SERIES) ? fallback : c; }

// Limits v to lo..hi and returns it in its own type; device coordinates are ints while the clip
// limits are doubles. With limits 1000 and 7000, 8200 becomes 7000.
template <class T>
T ClampTo(T v, double lo, double hi)
{
    if (v < lo) return T(lo);
    if (v > hi) return T(hi);
    return v;
}

// Converts to int without ever casting a value that int can't hold, which would be undefined. NaN
// is caught first because it compares false with both limits and would otherwise reach the cast.
int Device(double v)
{
    // Far outside values (a log of 0, a huge scale) stay representable.
    if (!(v == v)) return 0;
    if (v > 1e9) return 1000000000;
    if (v < -1e9) return -1000000000;
    return int(v);
}

}  // namespace

// One state shared by all chart widgets: the tick length, the automatic axis counters and the
// series whose pen was selected last. What one widget's plot leaves here is seen by the next,
// which is why OpenGraph sets these again.
zvPlotGlobals& zvPlotState()
{
    static zvPlotGlobals g;
    return g;
}

int zvTickLength() { return zvPlotState().tickLength; }

// The pointer is only looked up, never followed, so the question may be asked about a widget that
// has already been destroyed.
bool zvIsLiveWidget(const void* p) { return p && LiveWidgets().count(p) != 0; }

// Puts an axis back to its defaults but keeps its cursor.
void zvResetAxisParams(zvAxisParams& a)
{
    const int c = a.cursor;
    a = zvAxisParams{};
    a.cursor = c;
}

// ----------------------------------------------------------------- lifetime

void zvZentavisW::InitOptions()
{
    // The widget takes copies of the defaults, so its own settings can be changed without touching
    // those of other widgets.
    const zvDefaults& d = zvp();
    for (int i = 0; i < 4; ++i) {
        axisipen[i] = short(d.axisipen[i]);
        axisLock[i] = 0;
    }
    fontnum = d.fontnum;
    fontsize = d.fontsize;
    markerSize = d.markerSize;
    nxano = d.nxano;
    nyano = d.nyano;
    nzano = d.nzano;
    // Kept within 1..9 because OpenGraph multiplies it by the character width to get the side
    // borders; a larger value would eat up the plot box.
    numspace = d.numspace < 1 ? short(1) : (d.numspace > 9 ? short(9) : d.numspace);
    contourlabelspace = d.conProp.contourlabelspace;
    for (int i = 0; i < ZV_SERIES; ++i) {
        markstyle[i] = short(d.markstyle[i]);
        linestyle[i] = short(d.linestyle[i]);
        cursoripen[i] = short(d.cursoripen[i]);
    }
    xside3d = d.vpt.xside3d;
    yside3d = d.vpt.yside3d;
    zside3d = d.vpt.zside3d;
    // These bits are ORed into the flags of each OpenGraph call, so a caller can add to them but
    // not switch them off: 0xE0 turns the ticks of all three axes outwards, 0x08 leaves out the
    // window frame.
    defaultFlags = (d.outticks ? 0xE0 : 0) | (d.nowinframe ? 0x08 : 0);
    for (int i = 0; i < 20; ++i) componentColour[i] = d.componentColour[i];
    dc.aspect = aspect;
    // From here on zvIsLiveWidget answers true for this address. ForgetLive has to run before the
    // memory goes, or a dead widget would still count as live.
    LiveWidgets().insert(this);
}

void zvZentavisW::ForgetLive() { LiveWidgets().erase(this); }

bool zvZentavisW::ValidObject() const { return zvIsLiveWidget(this); }

void zvZentavisW::RefreshWidget()
{
    if (canvasLink.canvas) canvasLink.canvas->Refresh(true);
}

// The client area of the whole canvas in pixels, not the share of it this widget occupies; empty
// without a canvas.
RectT<int> zvZentavisW::GetCVSRect() const
{
    if (!canvasLink.canvas) return RectT<int>(0, 0, 0, 0);
    const wxSize s = canvasLink.canvas->GetClientSize();
    return RectT<int>(0, 0, s.x, s.y);
}

// ------------------------------------------------------------ plot lifetime

void zvZentavisW::BeginRecording()
{
    dc.BeginDrawing();
    dc.aspect = aspect;
    SelectPen(1);
    viewSet = false;
    box3dDrawn = 0;
    drawingOpen = 1;
}

// Called ahead of OpenGraph with keep set, this makes the plot box survive: OpenGraph resets
// keepLayout only if no drawing is open, and here one is opened already. CloseGraph then leaves
// the drawing open too, until End or Clear.
void zvZentavisW::InitGraph(bool keep)
{
    keepLayout = keep ? 1 : 0;
    if (!drawingOpen) BeginRecording();
}

// A border of -1 asks OpenGraph to work it out from the text size. The result is stored in its
// place, so it holds for later plots until SetBorders or Clear puts -1 back.
void zvZentavisW::SetBorders(int l, int r, int b, int t)
{
    borderLeft = l;
    borderRight = r;
    borderBottom = b;
    borderTop = t;
}

void zvZentavisW::OpenGraph(int flags)
{
    // Order matters throughout: text metrics come first, borders are derived from them, the box
    // from the borders, and the clip limits from the box. The axis scales are cleared at the end,
    // so they have to be set after this call.
    zvPlotGlobals& g = zvPlotState();
    if (!drawingOpen) {
        keepLayout = 0;
        BeginRecording();
    }
    const int f = (flags & 0xFFFF) | defaultFlags;
    // Some bits suppress and others request: 0x04, 0x08 and 0x10 switch off the frame, the window
    // frame and clipping, while 0x20, 0x40 and 0x80 switch on outward ticks. The lowest two bits
    // choose the layout in the switch below.
    drawFrame = !(f & 0x04);
    drawWinFrame = !(f & 0x08);
    outTicksX = f & 0x20;
    outTicksY = f & 0x40;
    outTicksZ = f & 0x80;
    numbersRight = f & 0x100;
    clipToPlot = !(f & 0x10);
    plotKind = f & 3;
    g.autoCountX = g.autoCountY = 0;
    g.autoCursor = 1;
    if ((f & 0x1000) && plotKind != 3 && !keepLayout) axisStripLayout = 1;

    // The style has to be set before the character size is measured, since the borders and tick
    // length below are counted in characters of this font.
    SetTextStyle(fontnum, 0, fontsize, -1);
    TextAlign(0, 4);
    charWidth = zvTextWidth("M", aspect);
    charHeight = zvTextHeight("Ng");
    // Three tenths of the character height in whole units, rounded to nearest: a height of 200
    // gives 604 / 10 = 60, one of 202 gives 610 / 10 = 61.
    g.tickLength = (3 * charHeight + 4) / 10;
    const int t = g.tickLength, cw = charWidth, ch = charHeight;

    // The background is left out when a plane is active or flag 0x400 is set, so what has been
    // drawn already isn't covered.
    if (!plane.active && !(f & 0x400)) {
        // A picture at one scale stands centred on the canvas, not in the
        // world's rectangle: that rectangle gets no frame.
        if (!drawWinFrame || KeepsEqualScale()) {
            SetPenStyle(20, 0, 106, 1);
            SelectPen(20);
        } else {
            SelectPen(1);
        }
        SetFillStyleA(componentColour[0], -1, 5);
        FillRectangleW(devLeft, devTop, devRight, devBottom);
        SelectPen(1);
    }

    // Room for the window frame: 3 units when it is drawn, otherwise 0.
    const int W3 = 3 * drawWinFrame;
    switch (plotKind) {
    // The box is as wide as its height divided by aspect, and centred; the side borders play no
    // part. A height of 5000 at aspect 1.25 gives a width of 4000, in a world of 0..8000 that is
    // 2000..6000.
    case 1: {
        if (borderBottom == -1) borderBottom = t + ch;
        if (borderTop == -1) borderTop = ch / 4;
        if (!keepLayout) {
            plotBottom = devBottom - borderBottom;
            plotTop = devTop + borderTop;
            const double s = (plotBottom - plotTop) / aspect;
            plotLeft = int((devLeft + devRight - s) * 0.5);
            plotRight = int((devLeft + devRight + s) * 0.5);
        }
        break;
    }
    // A box for a half disc: its height is half its width times aspect. The half width h is cut
    // down to lim when the height is too small for it. With 8000 across, no side borders, bottom
    // at 5400, top at 0 and aspect 1.25, lim is 4320, h stays 4000 and plotTop becomes 5400 - 5000
    // = 400.
    case 2: {
        if (borderBottom == -1) borderBottom = int(t + 2 * ch + (outTicksX ? cw * aspect : 0));
        const int bl = borderLeft < 0 ? 0 : borderLeft, br = borderRight < 0 ? 0 : borderRight;
        plotBottom = devBottom - borderBottom;
        int h = (devRight - br - bl - devLeft) / 2;
        const int lim = int((plotBottom - devTop) / aspect);
        if (h > lim) h = lim;
        if (!keepLayout) {
            const int c = (devLeft + devRight) / 2;
            plotLeft = c - h;
            plotRight = c + h;
            plotTop = int(plotBottom - (plotRight - plotLeft) * aspect * 0.5);
        }
        break;
    }
    // The box is sized from the world's width alone, and borders and keepLayout are ignored. With
    // width 8000 and sides 0.5, 0.25, 0.25 the half extents are 2000, 1000 and 1000. xside3d and
    // yside3d are divisors here and must not be 0. y1 is the bottom and larger than y2, as device
    // y grows downwards.
    case 3: {
        const int c = (devLeft + devRight) / 2;
        const int hx = int((devRight - devLeft) * xside3d * 0.5);
        x1 = plotLeft = c - hx;
        x2 = plotRight = c + hx;
        const int cy = (devTop + devBottom) / 2;
        const int hy = int(yside3d / xside3d * hx);
        y1 = plotBottom = cy + hy;
        y2 = plotTop = cy - hy;
        const int hz = int(zside3d / yside3d * hy);
        z1 = -hz;
        z2 = hz;
        break;
    }
    default: {
        const int oy = outTicksY ? cw : 0;
        const int ox = outTicksX ? int(cw * aspect) : 0;
        // Counted from the axis outwards, the room holds the tick, the numbers at numspace
        // characters and a little more, one text line, the window frame, and one more character if
        // the ticks point outwards.
        if (borderLeft == -1) borderLeft = int((numspace + 1.0 / 6) * cw + ch + t + W3 + oy);
        if (borderRight == -1) borderRight = int(((numbersRight ? 0 : numspace) + 0.5) * cw + ch + t + W3 + oy);
        // Half a line below the x axis's title: its descenders ("/\mm")
        // must not reach the picture's edge.
        if (borderBottom == -1) borderBottom = int(t + 2 * ch + ch / 2 + W3 + ox);
        // Two text lines are kept free above the box, where SetGraphTitle writes; flag 0x200 gives
        // that room to the plot.
        if (borderTop == -1) borderTop = int(((f & 0x200) ? 0 : 2) * ch + t + W3 + ox);
        if (!keepLayout) {
            plotLeft = devLeft + borderLeft;
            plotRight = devRight - borderRight;
            plotBottom = devBottom - borderBottom;
            plotTop = devTop + borderTop;
            // A cross-section's box has the section's shape (the widget is
            // painted at one scale in x and y), centred in the room the
            // borders leave.
            const double bw = plotRight - plotLeft, bh = plotBottom - plotTop;
            // Whichever side is too long for the wanted ratio is shortened about its middle. A
            // room of 6000 x 4000 with equal spans has ratio 1.5 against 1, so the width shrinks
            // to 4000 and 1000 is left free on either side.
            if (KeepsEqualScale() && bw > 0 && bh > 0) {
                const double want = equalSpanX / equalSpanY;
                if (bw / bh > want) {
                    const double c = 0.5 * (plotLeft + plotRight), half = 0.5 * bh * want;
                    plotLeft = int(std::lround(c - half));
                    plotRight = int(std::lround(c + half));
                } else {
                    const double c = 0.5 * (plotTop + plotBottom), half = 0.5 * bw / want;
                    plotTop = int(std::lround(c - half));
                    plotBottom = int(std::lround(c + half));
                }
                // The shrunken box with its borders around it, which is the part of the world the
                // picture really takes up.
                equalContent = RectT<int>(plotLeft - borderLeft, plotTop - borderTop, plotRight + borderRight,
                                          plotBottom + borderBottom);
            }
        }
        // The box is filled before its frame is drawn: a fill drawn after
        // the frame would cover the frame's own pixels.
        if (!(f & 0x800)) {
            SetPenStyle(20, 1, 106, 0);
            SelectPen(20);
            SetFillStyleA(componentColour[1], -1, 5);
            FillRectangle(plotLeft, plotTop, plotRight, plotBottom);
            SelectPen(1);
        }
        if (drawFrame) {
            SelectPen(1);
            MoveTo(plotLeft, plotBottom);
            LineTo(plotRight, plotBottom);
            LineTo(plotRight, plotTop);
            LineTo(plotLeft, plotTop);
            LineTo(plotLeft, plotBottom);
            SelectPen(1);
        }
        if (axisStripLayout) {
            // The strips' font and the widget's change places here, and CloseGraph changes them
            // back. The borders above were still measured in the widget's own font, as charWidth
            // and charHeight were taken before the exchange.
            zvAxisStrips& st = axisStrips;
            const int fn = fontnum;
            const float fs = fontsize;
            fontnum = short(st.fontNum);
            fontsize = float(st.fontSize);
            st.fontNum = fn;
            st.fontSize = int(fs);
            st.left = plotLeft;
            st.anchorY = devBottom - charHeight / 2 - st.m5 - st.m4 - st.m2 - st.m1;
            st.anchorX = int(st.m1 + devLeft + st.m3 / aspect + charHeight / 2 + st.m4 + st.m5 / aspect);
            st.bottom = plotBottom;
        }
        break;
    }
    }

    if (!(f & 0x10)) {
        clipXLo = plotLeft;
        clipXHi = plotRight;
        clipYLo = plotTop;
        clipYHi = plotBottom;
        clipZLo = z1;
        clipZHi = z2;
    } else {
        // Without clipping, coordinates still get wide limits instead of none: with devWidth 8000,
        // x may run from -32000 to 40000, four widths beyond either side.
        const double m = devWidth > devHeight ? devWidth : devHeight;
        clipXLo = -4.0 * devWidth;
        clipXHi = 5.0 * devWidth;
        clipYLo = -4.0 * devHeight;
        clipYHi = 5.0 * devHeight;
        clipZLo = -4 * m;
        clipZHi = 5 * m;
    }

    // No series has a scale at the start of a plot. Until one is set, _xysok and _zsok refuse
    // drawing calls for that series.
    xAutoState = yAutoState = 0;
    for (int i = 0; i < ZV_SERIES; ++i) {
        xScaleSet[i] = yScaleSet[i] = zScaleSet[i] = 0;
        xOffset[i] = yOffset[i] = 0;
    }
    for (zvAxisParams& a : axis) zvResetAxisParams(a);
    zvErrorRaised = 0;
    // Until a level count is set, the loops of SetMapscheme have nothing to do.
    nlevels = -1;
    graphOpen = 1;
    // Matches no series, so the first Move or Draw of the plot selects its pen, whatever was drawn
    // before.
    g.lastPenCursor = -1;
}

void zvZentavisW::CloseGraph()
{
    plotKind = 0;
    // The fonts have to be exchanged back before SetTextStyle below, which is to restore the
    // widget's own font.
    if (axisStripLayout) {
        zvAxisStrips& st = axisStrips;
        const int fn = fontnum;
        const float fs = fontsize;
        fontnum = short(st.fontNum);
        fontsize = float(st.fontSize);
        st.fontNum = fn;
        st.fontSize = int(fs);
        axisStripLayout = 0;
    }
    SelectPen(1);
    SetTextStyle(fontnum, 0, fontsize, -1);
    graphOpen = 0;
    // With a kept layout the drawing stays open, so that another OpenGraph can add to the same
    // picture.
    if (!keepLayout) {
        keepLayout = 0;
        drawingOpen = 0;
        dc.EndDrawing();
    }
    // An active plane serves a single plot; the next OpenGraph paints its background again.
    plane.active = false;
}

void zvZentavisW::End()
{
    keepLayout = 0;
    drawingOpen = 0;
}

void zvZentavisW::Clear()
{
    zvPlotState().lastPenCursor = -1;
    list.Clear();
    graphOpen = 0;
    drawingOpen = 0;
    // Hand-set borders are forgotten with the picture, and the next OpenGraph works out its own.
    borderLeft = borderRight = borderBottom = borderTop = -1;
    // The shown widget is erased by a repaint of its (now empty) list.
    RefreshWidget();
}

// ------------------------------------------------------------ coordinates

bool zvZentavisW::_xysok(int& c)
{
    // c is corrected in place, so once this has returned, callers can index the series arrays with
    // it.
    c = ClampSeries(c, defaultCursor);
    bool ok = true;
    // A scale state is 1 when usable, 0 when never set and 1000 when its absence has been
    // reported. The box therefore appears once per axis and series, not for each point of a curve,
    // until OpenGraph puts the state back to 0.
    if (xScaleSet[c] != 1) {
        if (xScaleSet[c] == 0) {
            zvError("Code Error: undefined x-axis scale", errorParent);
            // The flag is taken back after the box, so a missing scale costs only the calls of
            // this series and doesn't mark the whole plot as failed.
            zvErrorRaised = 0;
            xScaleSet[c] = 1000;
        }
        ok = false;
    }
    if (yScaleSet[c] != 1) {
        if (yScaleSet[c] == 0) {
            zvError("Code Error: undefined y-axis scale", errorParent);
            zvErrorRaised = 0;
            yScaleSet[c] = 1000;
        }
        ok = false;
    }
    return ok;
}

bool zvZentavisW::_zsok(int& c)
{
    c = ClampSeries(c, defaultCursor);
    if (zScaleSet[c] == 1) return true;
    if (zScaleSet[c] == 0) {
        zvError("Code Error: undefined z-axis scale", errorParent);
        zvErrorRaised = 0;
        zScaleSet[c] = 1000;
    }
    return false;
}

void zvZentavisW::GetXY(double x, double y, int& dx, int& dy, int c)
{
    if (!_xysok(c)) {
        dx = dy = 0;
        return;
    }
    // The logarithm is taken of the magnitude, so on a log axis -100 lands where 100 does, at 2.
    if (xLog[c]) x = zrLog10(std::fabs(x));
    if (yLog[c]) y = zrLog10(std::fabs(y));
    // The added 0.5 turns the truncation in Device into rounding for positive results: with scale
    // 1000 and offset 500, 2.0007 gives 2501.2 and so 2501.
    dx = Device(x * xScale[c] + (xOffset[c] + 0.5));
    dy = Device(y * yScale[c] + (yOffset[c] + 0.5));
}

// The last position of the series, as Move, Draw or UserTextXY left it, which means after
// clamping.
void zvZentavisW::GetXY(int& dx, int& dy, int c)
{
    c = ClampSeries(c, defaultCursor);
    dx = curX[c];
    dy = curY[c];
}

// Goes from the world to canvas pixels through the widget's share of the canvas. With a canvas
// 1000 wide, a widget on its right half (0.5 to 1) and devWidth 8000, device x 4000 becomes 4000 *
// 1000 * 0.5 / 8000 + 500 = 750.
PointT<int> zvZentavisW::ToDevice(PointT<double> p, int c)
{
    if (!canvasLink.canvas) return PointT<int>(0, 0);
    const wxSize s = canvasLink.canvas->GetClientSize();
    const RectT<double>& f = canvasLink.fractions;
    int dx = 0, dy = 0;
    GetXY(p.x, p.y, dx, dy, c);
    return PointT<int>(int(float(double(dx) * s.x) * float(f.x2 - f.x1) / float(devWidth) + s.x * f.x1),
                       int(float(double(dy) * s.y) * float(f.y2 - f.y1) / float(devHeight) + s.y * f.y1));
}

PointT<double> zvZentavisW::ToUser(PointT<int> q, int c)
{
    if (!canvasLink.canvas) return PointT<double>(0, 0);
    if (!_xysok(c)) return PointT<double>(0, 0);
    const wxSize s = canvasLink.canvas->GetClientSize();
    const RectT<double>& f = canvasLink.fractions;
    // A canvas without size or a widget without extent counts as 1, so the divisions below can't
    // be by zero.
    const double W = s.x > 0 ? s.x : 1, H = s.y > 0 ? s.y : 1;
    const double fw = f.x2 - f.x1 != 0 ? f.x2 - f.x1 : 1, fh = f.y2 - f.y1 != 0 ? f.y2 - f.y1 : 1;
    // The reverse of ToDevice: in the example there, pixel 750 gives (750 - 500) * 8000 / 1000 /
    // 0.5 = 4000.
    const int dx = int((q.x - W * f.x1) * devWidth / W / float(fw));
    const int dy = int((q.y - H * f.y1) * devHeight / H / float(fh));
    return PointT<double>((dx - xOffset[c]) / xScale[c], (dy - yOffset[c]) / yScale[c]);
}

// ------------------------------------------------------- user-space drawing

void zvZentavisW::Move(double x, double y, int c)
{
    zvPlotGlobals& g = zvPlotState();
    if (!_xysok(c)) return;
    int dx, dy;
    GetXY(x, y, dx, dy, c);
    // Each coordinate is clamped by itself, so a point outside is moved onto the edge of the clip
    // area, not cut along its line. The clamped point is what gets stored, and the next Draw
    // starts from it.
    dx = ClampTo(dx, clipXLo, clipXHi);
    dy = ClampTo(dy, clipYLo, clipYHi);
    curX[c] = dx;
    curY[c] = dy;
    MoveTo(dx, dy);
    if (c != g.lastPenCursor) {
        SelectPen(cursoripen[c]);
        g.lastPenCursor = c;
    }
    if (markstyle[c]) SetMarker(markstyle[c], dx, dy);
}

void zvZentavisW::Draw(double x, double y, int c)
{
    zvPlotGlobals& g = zvPlotState();
    if (!_xysok(c)) return;
    // Another series has drawn in between and left the pen elsewhere. The line has to start from
    // this series' own last point, so the pen goes back there first; this lets calls for several
    // series be mixed freely.
    if (c != g.lastPenCursor) {
        MoveTo(curX[c], curY[c]);
        SelectPen(cursoripen[c]);
        g.lastPenCursor = c;
    }
    int dx, dy;
    GetXY(x, y, dx, dy, c);
    dx = ClampTo(dx, clipXLo, clipXHi);
    dy = ClampTo(dy, clipYLo, clipYHi);
    curX[c] = dx;
    curY[c] = dy;
    // Style -1 moves without drawing, which leaves a series of markers alone.
    if (linestyle[c] == -1)
        MoveTo(dx, dy);
    else
        LineTo(dx, dy);
    if (markstyle[c]) SetMarker(markstyle[c], dx, dy);
}

void zvZentavisW::UserLine(double ax, double ay, double bx, double by, int c)
{
    Move(ax, ay, c);
    Draw(bx, by, c);
}

void zvZentavisW::UserRectangle(double ax, double ay, double bx, double by, int c)
{
    // Unlike in Move and Draw, the corners are not clamped to the clip limits here.
    int x1d, y1d, x2d, y2d;
    if (!_xysok(c)) return;
    GetXY(ax, ay, x1d, y1d, c);
    GetXY(bx, by, x2d, y2d, c);
    FillRectangle(x1d, y1d, x2d, y2d);
}

namespace {
// Converts n user points into x, y pairs and hands them to call. Up to 20 points fit on the stack
// and longer lists go to the heap. The callers have already checked the series, so c is valid
// here.
template <class F>
void MapPoints(zvZentavisW& w, int n, const PointT<double>* pts, int c, F call)
{
    if (n < 1 || !pts) return;
    if (n > 255) n = 256;  // the primitives refuse more and say so
    int stack[40];
    std::vector<int> heap;
    int* p = stack;
    if (n > 20) {
        heap.resize(size_t(2 * n));
        p = heap.data();
    }
    for (int i = 0; i < n; ++i) w.GetXY(pts[i].x, pts[i].y, p[2 * i], p[2 * i + 1], c);
    call(n, p);
}
}  // namespace

void zvZentavisW::UserPolyline(int n, const PointT<double>* pts, int c)
{
    if (!_xysok(c)) return;
    MapPoints(*this, n, pts, c, [this](int k, const int* p) { Polyline(k, p); });
}

void zvZentavisW::UserPolygon(int n, const PointT<double>* pts, int c)
{
    if (!_xysok(c)) return;
    MapPoints(*this, n, pts, c, [this](int k, const int* p) { Polygon(k, p); });
}

void zvZentavisW::DrawArc(double cx, double cy, double rx, double ry, double a0, double a1, int c)
{
    // NaN limits are refused, and so is a huge difference: the loop below adds one turn at a time
    // and would never end for an infinite one.
    if (!(a0 == a0) || !(a1 == a1) || std::fabs(a1 - a0) > 1e6) return;
    while (a1 < a0) a1 += 6.283185307;
    // Steps of 0.0785 radians, about 4.5 degrees: a quarter circle gets 20 chords and a full one
    // 80. At least one chord is drawn, however short the arc.
    int n = int((a1 - a0) / 0.0785 + 0.5);
    if (n < 1) n = 1;
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + i * (a1 - a0) / n;
        const double x = cx + rx * std::cos(a), y = cy + ry * std::sin(a);
        if (i == 0)
            Move(x, y, c);
        else
            Draw(x, y, c);
    }
}

void zvZentavisW::UserTextXY(double x, double y, const char* text, int c)
{
    if (!_xysok(c)) return;
    int dx = Device(x * xScale[c] + (xOffset[c] + 0.5));
    int dy = Device(y * yScale[c] + (yOffset[c] + 0.5));
    // Text is held inside the plot box itself, even when clipping is switched off for lines.
    dx = ClampTo(dx, plotLeft, plotRight);
    dy = ClampTo(dy, plotTop, plotBottom);
    curX[c] = dx;
    curY[c] = dy;
    OutTextXY(dx, dy, text);
    zvPlotState().lastPenCursor = c;
}

namespace {
// One pen step of a marker, relative to the step before: 'M' moves, 'D' draws. The first step
// starts from the marked point, and the units are scaled by markerSize.
struct MarkStep {
    char pen;
    signed char x, y;
};
const MarkStep* MarkerSteps(int kind, int& n)
{
    static const MarkStep octagon[] = {{'M', -1, -3}, {'D', -2, 2}, {'D', 0, 2},  {'D', 2, 2},  {'D', 2, 0},
                                       {'D', 2, -2},  {'D', 0, -2}, {'D', -2, -2}, {'D', -2, 0}};
    static const MarkStep square[] = {{'M', -3, -3}, {'D', 0, 6}, {'D', 6, 0}, {'D', 0, -6}, {'D', -6, 0}};
    static const MarkStep diamond[] = {{'M', -3, 0}, {'D', 3, 3}, {'D', 3, -3}, {'D', -3, -3}, {'D', -3, 3}};
    static const MarkStep triangle[] = {{'M', -3, 2}, {'D', 3, -5}, {'D', 3, 5}, {'D', -6, 0}};
    static const MarkStep plus[] = {{'M', -3, 0}, {'D', 6, 0}, {'M', -3, -3}, {'D', 0, 6}};
    static const MarkStep cross[] = {{'M', -3, -3}, {'D', 6, 6}, {'M', -6, 0}, {'D', 6, -6}};
    switch (kind) {
    case 1: n = 9; return octagon;
    case 2: n = 5; return square;
    case 3: n = 5; return diamond;
    case 4: n = 4; return triangle;
    case 5: n = 4; return plus;
    case 6: n = 4; return cross;
    default: n = 0; return nullptr;
    }
}
}  // namespace

void zvZentavisW::SetMarker(int kind, int dx, int dy)
{
    int n = 0;
    const MarkStep* s = MarkerSteps(kind, n);
    if (!s) return;
    // The offsets are summed as doubles and cut to int for each corner, so rounding errors don't
    // build up along the outline. A square with markerSize 10 and aspect 1.25 around (1000, 1000)
    // starts at 970.49 and 962.99, that is (970, 962).
    double ax = 0.49, ay = 0.49;
    for (int i = 0; i < n; ++i) {
        ax += s[i].x * markerSize;
        ay += s[i].y * markerSize * aspect;
        const int px = int(dx + ax), py = int(dy + ay);
        if (s[i].pen == 'M')
            MoveTo(px, py);
        else
            LineTo(px, py);
    }
    // The pen returns to the marked point, because the next Draw of the same series continues its
    // line from there without a move of its own.
    MoveTo(dx, dy);
}

void zvZentavisW::SetGraphTitle(int line, int align, const char* text)
{
    if (!graphOpen) {
        zvError("Must call OpenGraph first", errorParent);
        exitfn(1, "Must call OpenGraph first\n");
        return;
    }
    if (axisipen[0] >= 0) SelectPen(axisipen[0]);
    const int w = zvTextWidth(text ? text : "", aspect);
    int x;
    if (align == 0)
        x = plotLeft;
    else if (align == 2)
        x = plotRight - w;
    else
        x = (plotLeft + plotRight - w) / 2;
    const int y = plotTop - line * charHeight - zvPlotState().tickLength;
    OutTextXY(x, y, text ? text : "");
}

// ------------------------------------------------------------ colour levels

void zvZentavisW::SetMapscheme(int scheme, int neg)
{
    // The level fills 6 .. 6 + 2 n - 1 must stay inside the fill table.
    const int maxLevels = (ZV_FILLS - 6) / 2;
    if (nlevels > maxLevels) nlevels = maxLevels;
    // Positive levels take fills 6 .. 5 + n and negative ones the n after them: for n = 10 these
    // are 6..15 and 16..25. Level k gets the colour at (k + 1) / n of its scheme, so with 4 levels
    // 0.25, 0.5, 0.75 and 1. A scheme of -1 for neg leaves the second group untouched.
    const int n = nlevels;
    mapscheme = scheme;
    for (int k = 0; k < n; ++k)
        SetFillStyleA(zvGetMapScheme(mapscheme).GetColour(float(k + 1) / float(n)), 100, 6 + k);
    negscheme = neg;
    if (neg == -1) return;
    for (int k = 0; k < n; ++k)
        SetFillStyleA(zvGetMapScheme(neg).GetColour(float(k + 1) / float(n)), 100, 6 + n + k);
}
