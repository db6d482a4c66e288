// 3-D charts: user points mapped into the box of a kind-3 plot and
// projected through the library's view, the box outline, and the 3-D axes
// with their ticks, grid lines, numbers and titles.
#include <cmath>
#include <cstdio>

#include "zrcore/zentavis/detail/zvplotstate.h"
#include "zrcore/zentavis/zvdc.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvtext.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

// One instance serves all widgets, so the intersection point and the tick planes set through one
// widget also hold for the next. A plane value of 0 means ticks along x, 1 along y, and other
// values along z.
struct Axes3DState {
    int plane[3] = {1, 0, 0};                 // where ticks of each axis stand out
    double intersect[3] = {0, 0, 0};          // user point the intersecting axes pass through
    int lastX = 0, lastY = 0, lastDepth = 0;  // the last projected point
    // the axis being drawn
    int tick[3] = {0, 0, 0}, number[3] = {0, 0, 0};
};

Axes3DState& State3D()
{
    static Axes3DState s;
    return s;
}

// Limits before converting, because a double outside the int range has no defined int value. NaN
// gives the lower limit, and the fraction is dropped: 7.9 becomes 7.
int Clamp(double v, double lo, double hi)
{
    if (!(v == v)) return int(lo);
    if (v < lo) return int(lo);
    if (v > hi) return int(hi);
    return int(v);
}

// Records the point and its depth for zvLastProjectedPoint. Code that must leave that record alone
// calls zvProjectPoint directly, as DrawAxis3D does for its measurements.
void Project(int x, int y, int z, int& X, int& Y)
{
    zvProjectPoint(zvCurrentProjection(), x, y, z, X, Y);
    Axes3DState& s = State3D();
    s.lastX = X;
    s.lastY = Y;
    s.lastDepth = zvProjectDepth(zvCurrentProjection(), x, y, z);
}

}  // namespace

void zvLastProjectedPoint(int& x, int& y, int& depth)
{
    const Axes3DState& s = State3D();
    x = s.lastX;
    y = s.lastY;
    depth = s.lastDepth;
}

void zvZentavisW::BoxSize3D(float x, float y, float z)
{
    xside3d = x;
    yside3d = y;
    zside3d = z;
}

// The point is in user units. DrawAxis3D converts it when an axis has style 0x008 or 0x010, and
// 0x010 first overwrites it with zeros that stay until the next call here.
void zvZentavisW::AxisIntersect3D(float x, float y, float z)
{
    Axes3DState& s = State3D();
    s.intersect[0] = x;
    s.intersect[1] = y;
    s.intersect[2] = z;
}

void zvZentavisW::SetAxisPlane(int ax, int p)
{
    if (ax >= 0 && ax < 3) State3D().plane[ax] = p;
}

// Sets up the scale for the default series without drawing. With defined and pending at 0 the axis
// does not count towards the three that SetAxis3D waits for.
void zvZentavisW::SetAxisScale3D(double mn, double mx, int ax, int style)
{
    if (ax < 0 || ax > 2) return;
    zvAxisParams& a = axis[ax];
    a.min = mn;
    a.max = mx;
    a.step = 0;
    a.title = "";
    a.style = style;
    a.defined = 0;
    a.pending = 0;
    a.cursor = defaultCursor;
    zvAxisScale(*this, ax, true);
}

void zvZentavisW::MoveTo3D(int x, int y, int z)
{
    int X, Y;
    Project(x, y, z, X, Y);
    MoveToW(X, Y);
}

void zvZentavisW::LineTo3D(int x, int y, int z)
{
    int X, Y;
    Project(x, y, z, X, Y);
    LineToW(X, Y);
}

// Takes a user point through log, scale and limits to box coordinates, stores it per series in
// curX, curY and curZ, then projects it. Mode 0 only projects, 2 draws a line, other modes move.
void zvZentavisW::MoveDraw3D(double x, double y, double z, int c, int mode, bool clip)
{
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    // Zero and negative values have no logarithm and go to -30, which stands for a value of 1e-30.
    if (xLog[c]) x = x > 0 ? std::log10(x) : -30;
    if (yLog[c]) y = y > 0 ? std::log10(y) : -30;
    if (zLog[c]) z = z > 0 ? std::log10(z) : -30;
    // The added 0.5 makes the later truncation round: x 2.34 with scale 10 and offset 100 gives
    // 123.9, stored as 123.
    double dx = x * xScale[c] + xOffset[c] + 0.5, dy = y * yScale[c] + yOffset[c] + 0.5,
           dz = z * zScale[c] + zOffset[c] + 0.5;
    // Box ends may run in either direction, so each pair is ordered before it serves as limits.
    if (clip) {
        dx = Clamp(dx, x1 < x2 ? x1 : x2, x1 < x2 ? x2 : x1);
        dy = Clamp(dy, y2 < y1 ? y2 : y1, y2 < y1 ? y1 : y2);
        dz = Clamp(dz, z1 < z2 ? z1 : z2, z1 < z2 ? z2 : z1);
    }
    curX[c] = Clamp(dx, clipXLo, clipXHi);
    curY[c] = Clamp(dy, clipYLo, clipYHi);
    curZ[c] = Clamp(dz, clipZLo, clipZHi);
    zvPlotGlobals& g = zvPlotState();
    // The pen is selected only when the series changes. Code that selects another pen in between
    // must set lastPenCursor to -1, as SetAxis3D does after the axes.
    if (mode != 0 && c != g.lastPenCursor) {
        SelectPen(cursoripen[c]);
        g.lastPenCursor = c;
    }
    int X, Y;
    Project(curX[c], curY[c], curZ[c], X, Y);
    if (mode == 0) return;
    if (mode == 2)
        LineToW(X, Y);
    else
        MoveToW(X, Y);
    if (markstyle[c]) SetMarker(markstyle[c], X, Y);
}

// Ten lines in one pen stroke outline the low x, low y and high z faces. The edge between (0,0,1)
// and (0,1,1) is run twice to avoid lifting the pen, and the three edges meeting at (1,1,0) are
// left out.
void zvZentavisW::DrawBox3D()
{
    static const unsigned char path[11][3] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0},
                                              {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    for (int k = 0; k < 11; ++k) {
        const int x = path[k][0] ? x2 : x1, y = path[k][1] ? y2 : y1, z = path[k][2] ? z2 : z1;
        if (k == 0)
            MoveTo3D(x, y, z);
        else
            LineTo3D(x, y, z);
    }
    box3dDrawn = 1;
}

namespace {

// The three box edges that meet at the corner of `bits` (1 high x, 2 high
// y, 4 high z).
void BoxEdges(zvZentavisW& w, int bits)
{
    // The second row holds the opposite ends. Bits 5, for example, pick the corner x2, y1, z2,
    // with lines to x1, y2 and z1.
    const int x = (bits & 1) ? w.x2 : w.x1, y = (bits & 2) ? w.y2 : w.y1, z = (bits & 4) ? w.z2 : w.z1;
    const int ox = (bits & 1) ? w.x1 : w.x2, oy = (bits & 2) ? w.y1 : w.y2, oz = (bits & 4) ? w.z1 : w.z2;
    w.MoveTo3D(ox, y, z);
    w.LineTo3D(x, y, z);
    w.LineTo3D(x, oy, z);
    w.MoveTo3D(x, y, z);
    w.LineTo3D(x, y, oz);
}

// A point of the axis being drawn at `pos` along it.
void AxisPoint(const zvZentavisW& w, int ax, int pos, int& x, int& y, int& z)
{
    // The two fixed coordinates come from yAxisX, xAxisY and zAxisPos, so DrawAxis3D must set
    // these before the first call.
    x = ax == 0 ? pos : w.yAxisX;
    y = ax == 1 ? pos : w.xAxisY;
    z = ax == 2 ? pos : w.zAxisPos;
}

}  // namespace

void zvZentavisW::XAxis3D(double mn, double mx, double step, const char* title, int style, int c)
{
    // The series is settled here as well as in SetAxis3D, because it already indexes the log flags
    // on the next line.
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    xLog[c] = style & 0x80;
    zvPlotState().style = style;
    zvPlotState().logFlag = style & 0x80;
    SelectPen(axisipen[0]);
    SetAxis3D(mn, mx, step, title, 0, style, c);
}

void zvZentavisW::YAxis3D(double mn, double mx, double step, const char* title, int style, int c)
{
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    yLog[c] = style & 0x80;
    zvPlotState().style = style;
    zvPlotState().logFlag = style & 0x80;
    SelectPen(axisipen[1]);
    SetAxis3D(mn, mx, step, title, 1, style, c);
}

void zvZentavisW::ZAxis3D(double mn, double mx, double step, const char* title, int style, int c)
{
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    zLog[c] = style & 0x80;
    zvPlotState().style = style;
    zvPlotState().logFlag = style & 0x80;
    SelectPen(axisipen[2]);
    SetAxis3D(mn, mx, step, title, 2, style, c);
}

void zvZentavisW::SetAxis3D(double mn, double mx, double step, const char* title, int ax, int style, int c)
{
    if (!graphOpen) OpenGraph(3);
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    style |= axisLock[ax];
    // The view must exist before the box is drawn, since each box corner is projected through it.
    if (!viewSet) ViewPoint3D(thetax, thetay, thetaz);
    if (!box3dDrawn && drawFrame && !(style & 0x020)) {
        if (boxEdgeMode)
            BoxEdges(*this, boxEdgeBits);
        else
            DrawBox3D();
        box3dDrawn = 1;
    }
    zvAxisParams& a = axis[ax];
    a.title = title ? title : "";
    a.min = mn;
    a.max = mx;
    a.step = step;
    a.style = style;
    a.cursor = c;
    a.pending = 1;
    a.defined = 1;
    zvAxisScale(*this, ax, true);
    // Style 0x020 leaves after the scale is set, so data can be plotted without a drawn axis.
    if (style & 0x020) return;
    // Axes through the intersection point need the scales of all three directions. With 0x008 or
    // 0x010 they stay pending until the third axis is defined, and the loop below then draws them.
    if (!(style & 0x018)) DrawAxis3D(ax);
    if (axis[0].defined && axis[1].defined && axis[2].defined) {
        for (int k = 0; k < 3; ++k)
            if (axis[k].pending) DrawAxis3D(k);
        zvPlotState().lastPenCursor = -1;
    }
}

void zvZentavisW::DrawAxis3D(int ax)
{
    zvPlotGlobals& g = zvPlotState();
    Axes3DState& s = State3D();
    zvAxisParams& a = axis[ax];
    double lo = a.min, hi = a.max;
    if (lo > hi) std::swap(lo, hi);
    double step = a.step;
    int c = a.cursor;
    if (c < 0 || c >= ZV_SERIES) c = defaultCursor;
    const int style = a.style;
    g.style = style;
    g.logFlag = style & 0x80;
    // Cleared early so that the loop in SetAxis3D does not draw this axis again.
    a.pending = 0;
    yAxisX = (style & 0x001) ? x2 : x1;
    xAxisY = (style & 0x002) ? y2 : y1;
    zAxisPos = (style & 0x004) ? z2 : z1;
    if (style & 0x010) s.intersect[0] = s.intersect[1] = s.intersect[2] = 0;
    if (style & 0x018) {
        // This move converts the intersection point to box coordinates, which are read back from
        // curX, curY and curZ. It is not clipped, so the axes may cross outside the box.
        MoveDraw3D(s.intersect[0], s.intersect[1], s.intersect[2], c, 1, false);
        yAxisX = curX[c];
        xAxisY = curY[c];
        zAxisPos = curZ[c];
    }
    int pen = axisipen[ax];
    // A negative axis pen means the series colour; series 0 takes the auto-plot counter instead,
    // held to at most 9.
    if (pen < 0) pen = cursoripen[c == 0 ? (g.autoCursor > 9 ? 9 : g.autoCursor) : c];
    SelectPen(pen);
    const int lowEnd = ax == 0 ? x1 : ax == 1 ? y1 : z1, highEnd = ax == 0 ? x2 : ax == 1 ? y2 : z2;
    int ax0, ay0, az0, ax1, ay1, az1;
    AxisPoint(*this, ax, lowEnd, ax0, ay0, az0);
    AxisPoint(*this, ax, highEnd, ax1, ay1, az1);
    MoveTo3D(ax0, ay0, az0);
    LineTo3D(ax1, ay1, az1);
    int nSub = 5;
    zvCalcStep(*this, lo, hi, step, ax, g.logFlag, nSub);
    int sx0, sy0, sx1, sy1;
    zvProjectPoint(zvCurrentProjection(), ax0, ay0, az0, sx0, sy0);
    zvProjectPoint(zvCurrentProjection(), ax1, ay1, az1, sx1, sy1);
    // Text follows the axis on the screen. Ends at (100,300) and (300,200) with aspect 1 give
    // about 26.6 degrees; a vertical axis is handled apart because its sx1 - sx0 is zero.
    const double angle =
        sx0 == sx1 ? 90.0 : std::atan((sy0 - sy1) / double(aspect) / double(sx1 - sx0)) * 180 / 3.1415926;
    SetTextStyle(fontnum, float(angle), fontsize, -1);
    // The tick vector stands out of the box along the axis plane.
    const bool out = ax == 0 ? outTicksX : ax == 1 ? outTicksY : outTicksZ;
    const int t = out ? charHeight : -charHeight;
    const int mx = (ax0 + ax1) / 2, my = (ay0 + ay1) / 2, mz = (az0 + az1) / 2;
    for (int k = 0; k < 3; ++k) s.tick[k] = 0;
    switch (s.plane[ax]) {
        case 0:
            // An axis on the high side of the box gets ticks of sign t, one on the low side -t, so
            // t positive points outwards and t negative inwards. For box ends 0 and 1000 the limit
            // is 520.
            s.tick[0] = int((x2 + x1) * 0.52 - mx) < 0 ? t : -t;
            break;
        case 1:
            s.tick[1] = int((y2 + y1) * 0.48 - my) < 0 ? t : -t;
            break;
        default:
            s.tick[2] = int((z2 + z1) * 0.52 - mz) < 0 ? t : -t;
            break;
    }
    // Numbers stay outside the box either way. On the high side with charHeight 20, outer ticks
    // reach 20 and numbers 30, while inner ticks reach -20 and numbers 10.
    const double f = out ? 1.5 : -0.5;
    for (int k = 0; k < 3; ++k) s.number[k] = int(s.tick[k] * f);
    const double ar = angle * 3.1415926 / 180;
    // U and V form a screen vector square to the axis, 1.25 character heights long, that moves the
    // title off the numbers. A negative dot product with the projected number offset means the
    // wrong side, so the vector is turned round.
    int U = int(std::sin(ar) * 1.25 / aspect * charHeight), V = int(std::cos(ar) * charHeight * 1.25);
    {
        int nx0, ny0, nx1, ny1;
        zvProjectPoint(zvCurrentProjection(), mx, my, mz, nx0, ny0);
        zvProjectPoint(zvCurrentProjection(), mx + s.number[0], my + s.number[1], mz + s.number[2], nx1, ny1);
        if (V * (ny1 - ny0) + U * (nx1 - nx0) < 0) {
            U = -U;
            V = -V;
        }
    }
    TextAlign(1, (V > 0 || (V == 0 && U * angle > 0)) ? 4 : 0);
    if (style & 0x020) return;
    // Ticks (with grid lines and numbers at the major ones).
    if (step > 0 && std::isfinite(step) && std::isfinite(lo) && std::isfinite(hi) && (hi - lo) / step < 2000) {
        const double scale = ax == 0 ? xScale[c] : ax == 1 ? yScale[c] : zScale[c];
        const double offset = ax == 0 ? xOffset[c] : ax == 1 ? yOffset[c] : zOffset[c];
        const int sub = nSub > 0 ? nSub : 1;
        const double ds = step / sub;
        const long first = long(std::ceil((lo - std::fabs(lo) * 1e-7) / ds));
        // Each value is computed from k rather than summed, so rounding errors do not pile up, and
        // the small tolerance keeps ticks at the ends. From 0 to 10 with step 2 and 4 parts, k
        // runs from 0 to 20 and each fourth tick is major.
        for (long k = first; k * ds <= hi + std::fabs(hi) * 1e-7 && k - first < 20000; ++k) {
            const double v = k * ds;
            const bool major = ((k % sub) + sub) % sub == 0;
            const double tv = g.logFlag ? (v > 0 ? std::log10(v) : -30) : v;
            const int pos = int(tv * scale + offset + 0.5);
            int bx, by, bz;
            AxisPoint(*this, ax, pos, bx, by, bz);
            // Grid lines at the two ends are left out, as they would lie at the limits of the box.
            if (major && (style & 0x100) && pos != lowEnd && pos != highEnd) {
                // 0 along x, 1 along y, 2 along z
                const int dir = ax == 0   ? (s.plane[0] == 1 ? 1 : 2)
                                : ax == 1 ? (s.plane[1] != 0 ? 2 : 0)
                                          : (s.plane[2] != 0 ? 1 : 0);
                if (dir == 0) {
                    MoveTo3D(x1, by, bz);
                    LineTo3D(x2, by, bz);
                } else if (dir == 1) {
                    MoveTo3D(bx, y1, bz);
                    LineTo3D(bx, y2, bz);
                } else {
                    MoveTo3D(bx, by, z1);
                    LineTo3D(bx, by, z2);
                }
            }
            // Style 0x200 keeps the grid lines but drops ticks and numbers.
            if (style & 0x200) continue;
            const int h = major ? 1 : 2;
            MoveTo3D(bx + s.tick[0] / h, by + s.tick[1] / h, bz + s.tick[2] / h);
            LineTo3D(bx, by, bz);
            if (major && !(style & 0x040)) {
                // The move draws nothing; it sets the place that OutTextXY takes from worldX and
                // worldY.
                MoveTo3D(bx + s.number[0], by + s.number[1], bz + s.number[2]);
                char text[40];
                std::snprintf(text, sizeof text, "%g", std::fabs(v) < step * 1e-10 ? 0.0 : v);
                OutTextXY(worldX, worldY, text);
            }
        }
    }
    if ((style & 0x040) || !a.title || !*a.title) return;
    int tx, ty;
    zvProjectPoint(zvCurrentProjection(), mx + s.number[0], my + s.number[1], mz + s.number[2], tx, ty);
    OutTextXY(tx + U, ty + V, a.title);
    SetTextStyle(fontnum, 0, fontsize, -1);
}
