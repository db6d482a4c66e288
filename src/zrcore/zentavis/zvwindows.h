// The chart windows (a chart frame that is itself the widget it shows) and
// the older lower-case call set kept for programs written against it.
#ifndef ZRCORE_ZENTAVIS_ZVWINDOWS_H
#define ZRCORE_ZENTAVIS_ZVWINDOWS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zvdc.h"
#include "zrcore/zentavis/zvwidget.h"

// The widget base under its older name and calls.
class ZentavisW : public zvZentavisW {
public:
    ZentavisW() = default;
    ~ZentavisW() override = default;

    void setborders(int l, int r, int b, int t) { SetBorders(l, r, b, t); }
    void opengraph(int flags) { OpenGraph(flags); }
    // Maps to CloseGraph, not to the base's End, which is a separate call.
    void end() { CloseGraph(); }
    void clear() { Clear(); }
    // The four overloads cover every mix of float and double arrays, so each call reaches the
    // AutoXY that reads its element types without converting the data.
    void autoxy(const float* x, const float* y, int n) { AutoXY(x, y, n); }
    void autoxy(const double* x, const double* y, int n) { AutoXY(x, y, n); }
    void autoxy(const float* x, const double* y, int n) { AutoXY(x, y, n); }
    void autoxy(const double* x, const float* y, int n) { AutoXY(x, y, n); }
    void autoy(const float* y, int n) { AutoY(y, n); }
    void autoy(const double* y, int n) { AutoY(y, n); }
    void autop(const float* theta, const float* r, int kind, int n) { AutoP(theta, r, kind, n); }
    // Any non-zero value locks the axis (flag 1).
    void xaxislock(int on) { axisLock[0] = on != 0 ? 1 : 0; }
    // axisLock has four entries; this call set writes only entry 0 for x and entry 1 for y.
    void yaxislock(int on) { axisLock[1] = on != 0 ? 1 : 0; }
    void viewpoint3d(float tx, float ty, float tz) { ViewPoint3D(tx, ty, tz); }
    void moveto3d(int x, int y, int z) { MoveTo3D(x, y, z); }
    void lineto3d(int x, int y, int z) { LineTo3D(x, y, z); }
    // A series without all three scales draws nothing (each undefined
    // scale reported once).
    void movedraw3d(float x, float y, float z, int c, int mode)
    {
        // The scale checks clamp the series number through a reference, so they work on a copy,
        // and _zsok receives the number _xysok has already brought into range.
        int s = c;
        // Stored first so that both checks run. Written as _xysok(s) && _zsok(s), a failed x or y
        // check would skip _zsok, and an undefined z scale would go unreported.
        const bool xy = _xysok(s);
        // The final false turns clipping off, so a point outside the box is not clamped to it.
        // Mode 0 only computes the point, 1 moves to it and 2 draws to it.
        if (_zsok(s) && xy) MoveDraw3D(x, y, z, c, mode, false);
    }
    void axisintersect3d(float x, float y, float z) { AxisIntersect3D(x, y, z); }
    void setaxisplane(int which, int plane3d) { SetAxisPlane(which, plane3d); }
    void boxsize3d(float x, float y, float z) { BoxSize3D(x, y, z); }
    // The limits and step widen from float to double and keep their float rounding: a step of 0.1f
    // arrives as about 0.1000000015.
    void xaxis3d(float mn, float mx, float step, const char* t, int style, int c) { XAxis3D(mn, mx, step, t, style, c); }
    void yaxis3d(float mn, float mx, float step, const char* t, int style, int c) { YAxis3D(mn, mx, step, t, style, c); }
    void zaxis3d(float mn, float mx, float step, const char* t, int style, int c) { ZAxis3D(mn, mx, step, t, style, c); }
    void contour(float** d, float* x, float* y, int i1, int i2, int j1, int j2, double interval)
    {
        // A positive interval is the spacing itself, while a negative one asks for a number of
        // lines: 0.5 puts them 0.5 apart, -12 gives about 12 lines, and 0 about 16.
        Contour(d, x, y, i1, i2, j1, j2, interval);
    }
    void colourmap(float** d, float* x, float* y, int i1, int i2, int j1, int j2, int levels)
    {
        // The false selects one rectangle per cell; the per-point form is reached only through
        // ColourMap itself.
        ColourMap(d, x, y, i1, i2, j1, j2, levels, false);
    }
    // The plane text flags stay as they are.
    void settextstyle(int font, float angle, float size) { SetTextStyle(font, angle, size, -1); }
    // Goes straight to the drawing context's form without arguments, because the widget's own
    // SetTextStyle needs all four.
    void settextstyle() { dc.SetTextStyle(); }
    void setpenstyle(unsigned int pen, int colour, int style, int width) { SetPenStyle(int(pen), colour, style, width); }
    void setpenstyleA(unsigned int pen, zvColour colour, int style, int width)
    {
        SetPenStyleA(int(pen), colour, style, width);
    }
    void setfillstyleA(zvColour colour, int style, int fill) { SetFillStyleA(colour, style, fill); }
    void setLogicalFunction(int f) { SetLogicalFunction(f); }
    void selectfill(int f) { SelectFill(f); }
    void selectpen(int p) { SelectPen(p); }
    void outtextxy(int x, int y, const char* text) { OutTextXY(x, y, text); }
    void texttextxy(int column, int row, const char* text) { TextTextXY(column, row, text); }
    void outtext(char* text) { OutText(text); }
    void textalign(int h, int v) { TextAlign(h, v); }
    // The calls ending in w take world coordinates and bypass the projection plane, whereas
    // outtext above goes to a plane-aware primitive.
    void movetow(int x, int y) { MoveToW(x, y); }
    void linetow(int x, int y) { LineToW(x, y); }
    void moverelw(int dx, int dy) { MoveRelW(dx, dy); }
    void linerelw(int dx, int dy) { LineRelW(dx, dy); }
    void putpixelw() { PutPixelW(1); }
    void rectanglew(int ax, int ay, int bx, int by) { RectangleW(ax, ay, bx, by); }
    // the window-coordinate fill
    void fillrectangle(int ax, int ay, int bx, int by) { FillRectangleW(ax, ay, bx, by); }
    void polylinew(int n, int* points) { PolylineW(n, points); }
    void polygonw(int n, int* points) { PolygonW(n, points); }
    // The axis record holds the title by pointer until the next plot, so the string has to stay
    // alive after this call returns.
    void xaxis(double mn, double mx, double step, const char* t, int style, int c) { SetXAxis(mn, mx, step, t, style, c); }
    void yaxis(double mn, double mx, double step, const char* t, int style, int c) { SetYAxis(mn, mx, step, t, style, c); }
    void paxis(double r, double step, const char* t, int style, int c) { SetPAxis(r, step, t, style, c); }
    void labelaxis(int which, const char* text) { SetAxisLabel(which, text); }
    void title(int line, int align, const char* text) { SetGraphTitle(line, align, text); }
    void move(double x, double y, int c) { zvZentavisW::Move(x, y, c); }
    void draw(double x, double y, int c) { Draw(x, y, c); }
    void drawarc(double xCentre, double yCentre, double xRadius, double yRadius, double from, double to, int c)
    {
        DrawArc(xCentre, yCentre, xRadius, yRadius, from, to, c);
    }
    void getxy(int& x, int& y, int c) { GetXY(x, y, c); }
    void getxy(double x, double y, int& dx, int& dy, int c) { GetXY(x, y, dx, dy, c); }
    // Scales, shifts and adds 0.5 before the cast cuts off the fraction: with scale 100 and offset
    // 1000, x = 2.347 gives 1235.2 and so 1235. The series indexes the scale arrays directly, so c
    // must lie in 0 to 9.
    int calcix(double x, int c) const { return CalcIX(x, c); }
    int calciy(double y, int c) const { return CalcIY(y, c); }
    int calciz(double z, int c) const { return CalcIZ(z, c); }
    PointT<int> todev(PointT<double> p, int c) { return ToDevice(p, c); }
    PointT<double> tousr(PointT<int> q, int c) { return ToUser(q, c); }
    void marker(int kind, int dx, int dy) { SetMarker(kind, dx, dy); }
    void userline(double ax, double ay, double bx, double by, int c) { UserLine(ax, ay, bx, by, c); }
    void userline(PointT<double> a, PointT<double> b, int c) { UserLine(a.x, a.y, b.x, b.y, c); }
    void userrectangle(double ax, double ay, double bx, double by, int c) { UserRectangle(ax, ay, bx, by, c); }
    void userrectangle(RectT<double> r, int c) { UserRectangle(r.x1, r.y1, r.x2, r.y2, c); }
    void userpolyline(int n, PointT<double>* p, int c) { UserPolyline(n, p, c); }
    void userpolygon(int n, PointT<double>* p, int c) { UserPolygon(n, p, c); }
    void usertextxy(double x, double y, const char* text, int c) { UserTextXY(x, y, text, c); }
    // Values outside 0 to 9 are clamped: -3 selects series 0 and 12 selects series 9.
    void setdefaultcursor(int c) { SetDefaultCursor(c); }

protected:
    // The void pointers drop the element type, so the flags are all that tells DoAuto what the
    // arrays hold. Any non-zero flag counts as true.
    void zvauto(const void* x, const void* y, int n, int hasX, int xDouble, int yDouble)
    {
        DoAuto(x, y, n, hasX != 0, xDouble != 0, yDouble != 0);
    }
};

// The line chart under its older name and calls.
class zvchartW : public zvChartW {
public:
    zvchartW(int first, int last) : zvChartW(first, last) {}
    ~zvchartW() override = default;
    void xdata(const float* x, const char* t, int style) { SetXData(x, t, style); }
    void ydata(const float* y, const char* t, int style) { SetYData(y, t, style); }
    // Overload for complex samples; the pointer type alone decides between this and the float
    // form.
    void ydata(const std::complex<double>* z, const char* t, int style) { SetYData(z, t, style); }
    void title(const char* t) { SetGraphTitle(t); }
    void plot() { Plot(); }
};

// The display-list drawing context of the older calls.
class ZDC {
public:
    ZDC() = default;
    ~ZDC() = default;
    ZDC(const ZDC&) = delete;
    // Copies the drawing context, the only state held here. Since the copy constructor is deleted,
    // a copy needs an existing target: ZDC b; b = a; compiles, ZDC b = a; does not.
    ZDC& operator=(const ZDC& o)
    {
        dc = o.dc;
        return *this;
    }
    void play(wxDC& d, zvPrimData* list) { dc.Play(d, list); }
    void textalign(int h, int v) { dc.SetTextAlignment(h, v); }
    void settextstyle() { dc.SetTextStyle(); }
    void setpenstyle(unsigned int pen, int colour, int style, int width) { dc.SetPenStyle(int(pen), colour, style, width); }
    void setpenstyleA(unsigned int pen, zvColour colour, int style, int width)
    {
        dc.SetPenStyleA(int(pen), colour, style, width);
    }
    // Public, so drawing context calls without a wrapper here can be made on it directly.
    zvDC dc;
};

// Chart windows: the frame part first, the widget part second.  Deleting
// one through a pointer to its widget part destroys the whole window.
class zvZentavis : public zvFrame, public zvZentavisW {
public:
    // The frame base is built before the widget base and destroyed after it, so the frame still
    // exists while the widget part is torn down.
    zvZentavis(wxWindow* parent, const char* title, int width, int height);
    ~zvZentavis() override;
    // Declaring Move here hides any Move inherited from either base, so a plain call on the window
    // takes user coordinates and a series. An inherited one must be called with its class name.
    void Move(double x, double y, int c) { zvZentavisW::Move(x, y, c); }
    // Closes the charting library at program exit.
    static void CloseDown();
    static void closedown() { CloseDown(); }
};

// Built like zvZentavis, but its widget part is a ZentavisW, which makes the lower-case calls
// available on the window itself.
class Zentavis : public zvFrame, public ZentavisW {
public:
    Zentavis(wxWindow* parent, const char* title, int width, int height);
    ~Zentavis() override;
    // Names the widget base explicitly, so the call cannot resolve to this method again and
    // recurse.
    void Move(double x, double y, int c) { zvZentavisW::Move(x, y, c); }
    static void CloseDown();
    static void closedown() { CloseDown(); }
};

ZRCORE_API_END
#endif
