#include "zrcore/zentavis/zvwidget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/pen.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/detail/zvtextstate.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvtext.h"

namespace {
const char* const tooManyVertices = "Trying to plot polygon with too many vertices";
}  // namespace

zvZentavisW::zvZentavisW()
{
    if (!zvIsInitialised()) {
        const char* text = "Code error: cannot construct widget before call to zvInitialise";
        zrMessageBox(text, wxMessageBoxCaptionStr, wxOK | wxCENTRE, nullptr);
        exitfn(1, "%s\n", text);
    }
    dc.refHeight = worldHeight;
    aspect = zvp().aspect;
    thetax = zvp().vpt.thetax;
    thetay = zvp().vpt.thetay;
    thetaz = zvp().vpt.thetaz;
    InitOptions();
}

zvZentavisW::~zvZentavisW()
{
    if (graphOpen) CloseGraph();
    // A canvas that still shows the widget forgets it.
    if (zvCanvas* c = zvCanvas::FromWindow(canvasLink.canvas)) c->ForgetWidget(this);
    ForgetLive();
    list.Release();
    delete popupMenu;
    delete menuBar;
}


// ------------------------------------------------------------- mapping, paint

void zvZentavisW::SetupDC(wxDC* d, RectT<int> area, RectT<double> f)
{
    if (!d) {
        zvCodeError("Code error: - DC was null");
        return;
    }
    int w = area.x2 - area.x1, h = area.y2 - area.y1;
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    double sx = 0, sy = 0, ox = 0, oy = 0;
    Mapping(w, h, f, sx, sy, ox, oy);
    d->SetDeviceOrigin(0, 0);
    d->SetUserScale(sx, sy);
    d->SetDeviceOrigin(int(ox + area.x1), int(oy + area.y1));
}

void zvZentavisW::Mapping(int w, int h, const RectT<double>& f, double& sx, double& sy, double& ox, double& oy) const
{
    const double aw = w * (f.x2 - f.x1), ah = h * (f.y2 - f.y1);
    sx = aw / worldWidth;
    sy = ah / worldHeight;
    ox = w * f.x1;
    oy = h * f.y1;
    if (!KeepsEqualScale()) return;
    // One scale across and up: the picture (the plot box with the room its
    // numbers and titles take) as large as the widget's part of the canvas
    // allows, centred in it; what lies beyond the picture (the world's
    // blank margins) may fall outside.
    RectT<int> c = equalContent;
    if (!(c.x2 > c.x1) || !(c.y2 > c.y1)) c = RectT<int>(0, 0, worldWidth, worldHeight);
    const double cw = c.x2 - c.x1, ch = c.y2 - c.y1;
    const double s = std::min(aw / cw, ah / ch);
    ox += (aw - cw * s) / 2 - c.x1 * s;
    oy += (ah - ch * s) / 2 - c.y1 * s;
    sx = sy = s;
}

PointT<int> zvZentavisW::ToWorld(const wxPoint& p, int W, int H, const RectT<double>& f) const
{
    if (W <= 0 || H <= 0 || !(f.x2 > f.x1) || !(f.y2 > f.y1)) return PointT<int>(0, 0);
    double sx = 0, sy = 0, ox = 0, oy = 0;
    Mapping(W, H, f, sx, sy, ox, oy);
    return PointT<int>(int((p.x - int(ox)) / sx), int((p.y - int(oy)) / sy));
}

void zvZentavisW::KeepEqualScale(double xSpan, double ySpan)
{
    const bool on = std::isfinite(xSpan) && std::isfinite(ySpan) && xSpan > 0 && ySpan > 0;
    equalSpanX = on ? xSpan : 0;
    equalSpanY = on ? ySpan : 0;
    equalContent = RectT<int>(0, 0, 0, 0);
}

bool zvZentavisW::SetupDC(wxDC* d)
{
    if (!d || !d->GetWindow()) return false;
    const wxSize s = d->GetWindow()->GetClientSize();
    SetupDC(d, RectT<int>(0, 0, s.x, s.y), canvasLink.fractions);
    return true;
}

void zvZentavisW::DoPaint(wxDC* d)
{
    if (!d || !list.buffer) return;
    zvDC temp;
    temp = dc;
    temp.BeginDrawing();
    list.cursor = 0;
    temp.Play(*d, &list);
    temp.Delete();
}

void zvZentavisW::CreateMenus()
{
    if (!popupMenu) {
        popupMenu = new zvMenu("");
        popupMenu->Append(11011, "Draw &Options");
        popupMenu->Append(11006, "Add &Text");
        popupMenu->Append(11007, "Add &Line");
        popupMenu->Append(11008, "Add &Arrow");
        popupMenu->Append(11009, "&Undo");
        popupMenu->Append(11017, "&Export image");
        popupMenu->AppendCheckItem(11036, "&Maximise");
    }
    if (!menuBar) menuBar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("ZVMenuBar");
}

bool zvZentavisW::DoCommand(int) { return false; }

// --------------------------------------------------------- world primitives

void zvZentavisW::MoveToW(int x, int y)
{
    worldX = x;
    worldY = y;
    dc.curX = x;
    dc.curY = y;
    const int32_t a[2] = {x, y};
    list.Append('P', 0, 0, a, 2);
}

void zvZentavisW::LineToW(int x, int y)
{
    worldX = dc.curX = x;
    worldY = dc.curY = y;
    const int32_t a[2] = {x, y};
    list.Append('Q', 0, 0, a, 2);
}

void zvZentavisW::PutPixelW(int size)
{
    const int32_t a[1] = {size};
    list.Append('V', 0, 0, a, 1);
}

void zvZentavisW::RectangleW(int ax, int ay, int bx, int by)
{
    const int32_t a[4] = {ax, ay, bx, by};
    list.Append('S', 0, 0, a, 4);
}

void zvZentavisW::FillRectangleW(int ax, int ay, int bx, int by)
{
    const int32_t a[4] = {ax, ay, bx, by};
    list.Append('R', 0, 0, a, 4);
}

namespace {
bool PointCountOk(int n)
{
    if (n > 255) {
        zvCodeError(tooManyVertices);
        return false;
    }
    return n >= 1;  // no points: nothing to record
}
}  // namespace

void zvZentavisW::PolygonW(int n, const int* p)
{
    if (!PointCountOk(n) || !p) return;
    list.Append('T', static_cast<unsigned char>(n), 0, reinterpret_cast<const int32_t*>(p), 2 * n);
}

void zvZentavisW::PolylineW(int n, const int* p)
{
    if (!PointCountOk(n) || !p) return;
    list.Append('U', static_cast<unsigned char>(n), 0, reinterpret_cast<const int32_t*>(p), 2 * n);
}

// --------------------------------------------------------- plane primitives

void zvZentavisW::ProjectPlanePoint(const projectPlaneParms& p, int& x, int& y) const
{
    const int du = x - p.inPlaneOriginX, dv = y - p.inPlaneOriginY;
    const int bx = p.pointX + p.basis[0][0] * du + p.basis[0][1] * dv;
    const int by = p.pointY + p.basis[1][0] * du + p.basis[1][1] * dv;
    const int bz = p.pointZ + p.basis[2][0] * du + p.basis[2][1] * dv;
    zvProjectPoint(zvCurrentProjection(), bx, by, bz, x, y);
}

void zvZentavisW::ProjectIfPlane(int& x, int& y) const
{
    if (plane.active) ProjectPlanePoint(plane, x, y);
}

void zvZentavisW::MoveTo(int x, int y)
{
    if (plane.active) {
        planeX = x;
        planeY = y;
        ProjectIfPlane(x, y);
    }
    MoveToW(x, y);
}

void zvZentavisW::LineTo(int x, int y)
{
    if (plane.active) {
        planeX = x;
        planeY = y;
        ProjectIfPlane(x, y);
    }
    LineToW(x, y);
}

void zvZentavisW::MoveRel(int dx, int dy)
{
    if (plane.active)
        MoveTo(planeX + dx, planeY + dy);
    else
        MoveToW(worldX + dx, worldY + dy);
}

void zvZentavisW::LineRel(int dx, int dy)
{
    if (plane.active)
        LineTo(planeX + dx, planeY + dy);
    else
        LineToW(worldX + dx, worldY + dy);
}

namespace {
void Corners(int ax, int ay, int bx, int by, int out[8])
{
    const int c[8] = {ax, by, ax, ay, bx, ay, bx, by};
    std::memcpy(out, c, sizeof c);
}
}  // namespace

void zvZentavisW::Rectangle(int ax, int ay, int bx, int by)
{
    if (!plane.active) return RectangleW(ax, ay, bx, by);
    int p[8];
    Corners(ax, ay, bx, by, p);
    for (int i = 0; i < 4; ++i) ProjectIfPlane(p[2 * i], p[2 * i + 1]);
    PolylineW(4, p);
}

void zvZentavisW::FillRectangle(int ax, int ay, int bx, int by)
{
    if (!plane.active) return FillRectangleW(ax, ay, bx, by);
    int p[8];
    Corners(ax, ay, bx, by, p);
    for (int i = 0; i < 4; ++i) ProjectIfPlane(p[2 * i], p[2 * i + 1]);
    PolygonW(4, p);
}

void zvZentavisW::Polygon(int n, const int* pts)
{
    if (!plane.active || n < 1 || n > 255 || !pts) return PolygonW(n, pts);
    std::vector<int> p(pts, pts + 2 * n);
    for (int i = 0; i < n; ++i) ProjectIfPlane(p[size_t(2 * i)], p[size_t(2 * i + 1)]);
    PolygonW(n, p.data());
}

void zvZentavisW::Polyline(int n, const int* pts)
{
    if (!plane.active || n < 1 || n > 255 || !pts) return PolylineW(n, pts);
    std::vector<int> p(pts, pts + 2 * n);
    for (int i = 0; i < n; ++i) ProjectIfPlane(p[size_t(2 * i)], p[size_t(2 * i + 1)]);
    PolylineW(n, p.data());
}

void zvZentavisW::OutText(const char* text)
{
    if (plane.active)
        OutTextXY(planeX, planeY, text);
    else
        OutTextXY(worldX, worldY, text);
}

// ------------------------------------------------------------- pens, fills

void zvZentavisW::SelectPen(int n)
{
    if (n > 20) n = 1;
    dc.curPen = n;
    const int32_t a[1] = {n};
    list.Append('W', 0, 0, a, 1);
}

void zvZentavisW::SetPenStyle(int pen, int colourNo, int style, int width)
{
    if (pen < 0 || pen > 20) pen = 0;
    if (colourNo > 25) colourNo = 1;
    const int32_t a[4] = {pen, colourNo, style, width};
    list.Append('X', 0, 0, a, 4);
}

void zvZentavisW::SetPenStyleA(int pen, zvColour colour, int style, int width)
{
    // Only pens 0..20 exist: another number is pen 0, as for SetPenStyle.
    if (pen < 0 || pen > 20) pen = 0;
    const int32_t a[4] = {pen, int(colour), style, width};
    list.Append('a', 0, 0, a, 4);
}

void zvZentavisW::SetFillStyle(int colourNo, int style, int fill)
{
    if (style == -1) style = 100;
    dc.CheckAddBrush(fill);
    const int32_t a[3] = {colourNo, style, fill};
    list.Append('d', 0, 0, a, 3);
}

void zvZentavisW::SetFillStyleA(zvColour colour, int style, int fill)
{
    if (style == -1) style = colour.flag ? 106 : 100;
    dc.CheckAddBrush(fill);
    const int32_t a[3] = {int(colour), style, fill};
    list.Append('_', 0, 0, a, 3);
}

void zvZentavisW::SelectFill(int fill)
{
    if (fill >= 0) dc.CheckAddBrush(fill);
    const int32_t a[1] = {fill};
    list.Append('Z', 0, 0, a, 1);
    dc.curFill = fill;
}

void zvZentavisW::SetLogicalFunction(int f)
{
    const int32_t a[1] = {f};
    list.Append('`', 0, 0, a, 1);
}

// ------------------------------------------------------------------- text

void zvZentavisW::SetTextStyle(int font, float angle, float size, int flags)
{
    if (font >= 0) dc.font = font;
    dc.angle16 = int(angle * 16);
    if (size != 0) dc.size = int(size);
    if (flags >= 0) dc.textFlags = flags;
    dc.SetTextStyle();
    const int32_t a[4] = {dc.font, dc.angle16, dc.size, dc.textFlags};
    list.Append('Y', 0, 0, a, 4);
}

void zvZentavisW::OutTextXY(int x, int y, const char* text)
{
    // Texts are cut to the longest a record keeps.
    char buf[ZV_MAX_TEXT + 1];
    std::snprintf(buf, sizeof buf, "%s", text ? text : "");
    const int32_t a[2] = {x, y};
    list.Append('[', static_cast<unsigned char>(dc.alignH), static_cast<unsigned char>(dc.alignV), a, 2, buf,
                std::strlen(buf) + 1);
}

void zvZentavisW::TextTextXY(int column, int row, const char* text)
{
    if (zvTextStateDiffers(dc)) dc.SetTextStyle();
    const zvTextState& s = zvGetTextState();
    int h = 10;
    if (!(s.fontNo & 16) && s.font) h = zvTextHeight(text);
    OutTextXY((column - 1) * zvTextWidth("H", aspect), h * (row - 1) * 10 / 8, text);
}

void zvZentavisW::PlaneTextDirection(int& mirrorX, int& mirrorY)
{
    mirrorX = mirrorY = 0;
    const zvTextState& s = zvGetTextState();
    const int d = s.denominator ? s.denominator : 1;
    const int ux = (s.xx + d / 2) / d, uy = (s.yx + d / 2) / d;
    const int vx = (s.xy + d / 2) / d, vy = (s.yy + d / 2) / d;
    int ox = 0, oy = 0, ax = ux, ay = uy, bx = vx, by = vy;
    ProjectIfPlane(ox, oy);
    ProjectIfPlane(ax, ay);
    ProjectIfPlane(bx, by);
    const int Ux = ax - ox, Uy = ay - oy, Vx = bx - ox, Vy = by - oy;
    if (Vy * Ux - Vx * Uy < 0) mirrorX = 1;
    if (Vy < 0) {
        mirrorY = 2;
        mirrorX = mirrorX ? 0 : 1;
    }
}

// ------------------------------------------------------ planes and the view

void zvZentavisW::ViewPoint3D(float tx, float ty, float tz)
{
    thetax = tx;
    thetay = ty;
    thetaz = tz;
    zvComputeProjection(tx, ty, tz, (x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2, aspect, zvCurrentProjection());
    viewSet = true;
}

void zvZentavisW::SetProjectPlane(int x, int y, int z, int kind)
{
    if (!viewSet) ViewPoint3D(thetax, thetay, thetaz);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? -1 : 1, sz = z1 < z2 ? 1 : -1;
    const int minX = x1 < x2 ? x1 : x2, maxX = x1 < x2 ? x2 : x1;
    const int minY = y1 < y2 ? y1 : y2, maxY = y1 < y2 ? y2 : y1;
    const int minZ = z1 < z2 ? z1 : z2, maxZ = z1 < z2 ? z2 : z1;
    projectPlaneParms p{};
    if (kind == 2 || kind == 3) {
        p.basis[0][2] = sx;
        p.basis[1][1] = sy;
        p.basis[2][0] = sz;
        p.inPlaneOriginX = minZ;
        p.inPlaneOriginY = maxY;
        left = minZ;
        right = maxZ;
        lower = maxY;
        upper = minY;
    } else if (kind == 0 || kind == 1) {
        p.basis[0][0] = sx;
        p.basis[1][2] = sy;
        p.basis[2][1] = -sz;
        p.inPlaneOriginX = minX;
        p.inPlaneOriginY = maxZ;
        left = minX;
        right = maxX;
        lower = maxZ;
        upper = minZ;
    } else {
        p.basis[0][0] = sx;
        p.basis[1][1] = sy;
        p.basis[2][2] = sz;
        p.inPlaneOriginX = minX;
        p.inPlaneOriginY = maxY;
        left = minX;
        right = maxX;
        lower = maxY;
        upper = minY;
    }
    p.pointX = x;
    p.pointY = y;
    p.pointZ = z;
    p.kind = kind;
    p.active = true;
    plane = p;
    // The plot box spans the face while it is the drawing plane.
    plotLeft = left;
    plotRight = right;
    plotBottom = lower;
    plotTop = upper;
    int32_t a[15] = {p.pointX, p.pointY, p.pointZ, p.kind};
    for (int i = 0; i < 9; ++i) a[4 + i] = p.basis[i / 3][i % 3];
    a[13] = p.inPlaneOriginX;
    a[14] = p.inPlaneOriginY;
    list.Append('b', 0, 0, a, 15);
    dc.plane = plane;
}

void zvZentavisW::DeselectProjectPlane()
{
    plane.active = false;
    left = x1;
    right = x2;
    lower = y1;
    upper = y2;
    plotLeft = x1;
    plotRight = x2;
    plotBottom = y1;
    plotTop = y2;
    list.Append('c', 0, 0, nullptr, 0);
    dc.plane.active = false;
}

// ------------------------------------------------------------- client DC

zvClientDC::zvClientDC(zvZentavisW* w, bool share) : widget(w)
{
    if (!w) return;
    wxWindow* canvas = w->GetCanvasLink().canvas;
    if (!canvas) {
        zvCodeError("widget not registered with a canvas!");
        return;
    }
    zvClientDC* active = w->GetActiveClientDC();
    if (share && active) {
        dc = active->GetWXDC();
        previous = active;
    } else {
        dc = new wxClientDC(canvas);
    }
    if (dc && dc->GetWindow()) w->SetupDC(dc);
    w->SetActiveClientDC(this);
    ok = true;
}

zvClientDC::~zvClientDC()
{
    if (!ok) return;
    if (previous) {
        widget->SetActiveClientDC(previous);
        return;
    }
    delete dc;
    widget->SetActiveClientDC(nullptr);
    widget->RefreshWidget();
}
