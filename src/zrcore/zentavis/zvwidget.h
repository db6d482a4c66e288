// The chart widget base: the drawing primitives with which every chart
// records into its display list (and draws at once while a client DC is
// active), the projection planes of the 3-D plots, the mapping of a widget
// onto a device context, and the widget's menus.
//
// World coordinates: 8000 units across, 6000 down, y growing downwards.
#ifndef ZRCORE_ZENTAVIS_ZVWIDGET_H
#define ZRCORE_ZENTAVIS_ZVWIDGET_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>

#include <wx/menu.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/zentavis/zvdc.h"

class wxDC;
class wxWindow;
class zvClientDC;

class zvMenu : public wxMenu {
public:
    explicit zvMenu(const wxString& title) : wxMenu(title) {}
};

// The crosshair a widget can show: two lines through the pointer, limited
// to a rectangle in world units.  It is an overlay: the canvas draws it over
// the widget's picture on every paint, and moving it repaints the canvas
// from its back buffer (nothing is drawn into the display list).
struct zvCrosshair {
    bool shown = false;
    zvColour colour{0, 0, 0};
    int top = 0, bottom = 6000;       // the vertical line's ends
    int xLo = 0, xHi = 8000;          // x limits
    int yLo = 0, yHi = 6000;          // y limits (upper, lower)
    int left = 0, right = 8000;       // the horizontal line's ends
    int x0 = -1, y0 = -1;             // where the lines are (-1: not drawn)
};

// The layout of axes drawn as bevelled strips beside the plot (plots
// opened with bit 0x1000): the strips' font, colour and pen, where numbers
// are anchored, the margins and the two strips' bounds in world units.
struct zvAxisStrips {
    int fontNum = 0, fontSize = 10;
    zvColour colour{200, 200, 200};
    int pen = 1;
    int left = 0, anchorY = 0, anchorX = 0, bottom = 0;
    int m1 = 10, m2 = 10, m3 = 10, m4 = 50, m5 = 20;
    RectT<int> xStrip{0, 0, 0, 0}, yStrip{0, 0, 0, 0};  // x1 left, y1 top, x2 right, y2 bottom
    int lastX = -1, lastY = -1;
};

// Where a widget sits: its canvas window and its rectangle there as
// fractions of the canvas.
struct zvCanvasLink {
    wxWindow* canvas = nullptr;
    RectT<double> fractions{0, 0, 1, 1};
};

enum { ZV_MAX_TEXT = 399 };  // longest text a text record keeps
enum { ZV_SERIES = 10 };

// One axis of a chart: limits and step in user units, the caller's title
// (kept as the caller's pointer until the next plot), style bits and the
// series whose scale it sets.
struct zvAxisParams {
    double min = 0, max = 1, step = 0;
    const char* title = "";
    int style = 0, defined = 0, pending = 0, cursor = 0;
};
void zvResetAxisParams(zvAxisParams& a);

// A 1-2-5 step giving about n intervals over `range` (both positive), and
// the number of sub-intervals of a step.
double zvIncrement(double range, double n);
int zvSubIncrement(double step);

class zvZentavisW;
// Resolves a step of 0 (about nxano intervals) or -n (about n intervals).
void zvCalcStep(zvZentavisW& w, double lo, double hi, double& step, int axis, int logFlag, int& nSub);
void zvAxisScale(zvZentavisW& w, int axis, bool box3d);
// The last tick length of an opened plot (shared by all widgets).
int zvTickLength();
// Whether `p` is a chart widget that is still alive.
bool zvIsLiveWidget(const void* p);

class zvZentavisW {
public:
    zvZentavisW();
    virtual ~zvZentavisW();
    zvZentavisW(const zvZentavisW&) = delete;
    zvZentavisW& operator=(const zvZentavisW&) = delete;

    virtual void DoPaint(wxDC* dc);
    virtual void CreateMenus();
    virtual bool DoCommand(int id);
    // A left click at p (world units) while no canvas tool is installed.
    virtual void OnLeftDown(const PointT<int>& p) { (void)p; }

    void SetupDC(wxDC* dc, RectT<int> area, RectT<double> fractions);
    bool SetupDC(wxDC* dc);
    // The world point under the device point p of a canvas area of W x H
    // pixels, the widget shown on the given fractions of it.
    PointT<int> ToWorld(const wxPoint& p, int W, int H, const RectT<double>& fractions) const;
    // The device mapping onto a canvas of W x H pixels: device = world x
    // scale + origin.
    void Mapping(int W, int H, const RectT<double>& fractions, double& sx, double& sy, double& ox, double& oy) const;

    // Equal data units per pixel across and up, for pictures of a cross-
    // section: the plot box of the next plots (kind 0) takes the shape of a
    // data rectangle xSpan by ySpan, centred where the box would stand, and
    // the widget is painted at one scale in both directions, centred in its
    // part of the canvas (the rest stays blank).  Spans of 0 switch it off.
    void KeepEqualScale(double xSpan, double ySpan);
    bool KeepsEqualScale() const { return equalSpanX > 0 && equalSpanY > 0; }

    // World-coordinate primitives.
    void MoveToW(int x, int y);
    void LineToW(int x, int y);
    void MoveRelW(int dx, int dy) { MoveToW(worldX + dx, worldY + dy); }
    void LineRelW(int dx, int dy) { LineToW(worldX + dx, worldY + dy); }
    void PutPixelW(int size);
    void RectangleW(int x1, int y1, int x2, int y2);
    void FillRectangleW(int x1, int y1, int x2, int y2);
    void PolygonW(int n, const int* points);
    void PolylineW(int n, const int* points);

    // Plane-aware primitives.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void MoveRel(int dx, int dy);
    void LineRel(int dx, int dy);
    void Rectangle(int x1, int y1, int x2, int y2);
    void FillRectangle(int x1, int y1, int x2, int y2);
    void Polygon(int n, const int* points);
    void Polyline(int n, const int* points);
    void OutText(const char* text);

    // Pens and fills.
    void SelectPen(int n);
    void SetPenStyle(int pen, int colourNo, int style, int width);
    void SetPenStyleA(int pen, zvColour colour, int style, int width);
    void SetFillStyle(int colourNo, int style, int fill);
    void SetFillStyleA(zvColour colour, int style, int fill);
    void SelectFill(int fill);
    void SetLogicalFunction(int f);

    // Text.
    void SetTextStyle(int font, float angle, float size, int flags);
    void TextAlign(int h, int v) { dc.SetTextAlignment(h, v); }
    void OutTextXY(int x, int y, const char* text);
    void TextTextXY(int column, int row, const char* text);
    void PlaneTextDirection(int& mirrorX, int& mirrorY);

    // Projection planes and the 3-D view.
    void SetProjectPlane(int x, int y, int z, int kind);
    void DeselectProjectPlane();
    void ViewPoint3D(float thetax, float thetay, float thetaz);
    // Maps a plane point into world coordinates (through the 3-D view).
    void ProjectPlanePoint(const projectPlaneParms& p, int& x, int& y) const;

    zvPrimData* GetList() { return &list; }
    zvDC& GetDC() { return dc; }
    zvCanvasLink& GetCanvasLink() { return canvasLink; }
    zvClientDC* GetActiveClientDC() const { return activeClientDC; }
    void SetActiveClientDC(zvClientDC* c) { activeClientDC = c; }
    wxMenuBar* GetMenuBar() const { return menuBar; }
    zvMenu* GetPopupMenu() const { return popupMenu; }

    // ---- one plot: open, draw in user coordinates, close
    void InitGraph(bool keepLayout);
    void OpenGraph(int flags);
    void CloseGraph();
    void End();
    void Clear();
    void ClearInstructions() { list.Clear(); }
    void SetBorders(int l, int r, int b, int t);
    void SetDefaultCursor(int c) { defaultCursor = c < 0 ? 0 : (c > 9 ? 9 : c); }
    bool ValidObject() const;
    void RefreshWidget();
    RectT<int> GetCVSRect() const;
    wxWindow* getCanvas() const { return canvasLink.canvas; }

    int CalcIX(double x, int c) const { return int(x * xScale[c] + (xOffset[c] + 0.5)); }
    int CalcIY(double y, int c) const { return int(y * yScale[c] + (yOffset[c] + 0.5)); }
    int CalcIZ(double z, int c) const { return int(z * zScale[c] + (zOffset[c] + 0.5)); }
    void GetXY(double x, double y, int& dx, int& dy, int cursor);
    void GetXY(int& dx, int& dy, int cursor);
    PointT<int> ToDevice(PointT<double> p, int cursor);
    PointT<double> ToUser(PointT<int> q, int cursor);

    void Move(double x, double y, int cursor);
    void Draw(double x, double y, int cursor);
    void UserLine(double ax, double ay, double bx, double by, int cursor);
    void UserRectangle(double ax, double ay, double bx, double by, int cursor);
    void UserPolyline(int n, const PointT<double>* pts, int cursor);
    void UserPolygon(int n, const PointT<double>* pts, int cursor);
    void DrawArc(double cx, double cy, double rx, double ry, double a0, double a1, int cursor);
    void UserTextXY(double x, double y, const char* text, int cursor);
    void SetMarker(int kind, int dx, int dy);
    void SetGraphTitle(int line, int align, const char* text);

    // ---- axes
    void SetXAxis(double min, double max, double step, const char* title, int style, int cursor);
    void SetYAxis(double min, double max, double step, const char* title, int style, int cursor);
    void SetPAxis(double r, double step, const char* title, int style, int cursor);
    void SetAxisLabel(int axis, const char* text);

    // ---- colour levels
    void SetMapscheme(int scheme, int neg);
    int GetMapscheme() const { return mapscheme; }

    // ---- 2-D arrays over the open plot's x and y axes (data[i][j], i along
    // x over i1..i2, j along y over j1..j2; missing coordinates are spread
    // evenly over the axes).  The value limits come from the z axis record
    // when it is defined, else from the data.
    // One rectangle per cell (or per point) in the colour of its band.
    void ColourMap(float** data, float* x, float* y, int i1, int i2, int j1, int j2, int nlevels, bool perPoint);
    // Lines of constant value: interval > 0 the spacing, -n about n lines,
    // 0 about 16.
    void Contour(float** data, float* x, float* y, int i1, int i2, int j1, int j2, double interval);
    // One column of filled cells as one record: {x1, x2, n, then n times
    // y1, y2, fill}, each cell filled in its fill and outlined with the
    // current pen (the last fill stays selected).
    void CellStrip(const int32_t* strip, int count);

    // ---- 3-D plots (a plot opened with kind 3: x across, y up, z in depth)
    void BoxSize3D(float x, float y, float z);
    void AxisIntersect3D(float x, float y, float z);
    void SetAxisPlane(int axis, int plane);
    // The data scale of box axis 0..2 without drawing.
    void SetAxisScale3D(double min, double max, int axis, int style);
    void XAxis3D(double min, double max, double step, const char* title, int style, int cursor);
    void YAxis3D(double min, double max, double step, const char* title, int style, int cursor);
    void ZAxis3D(double min, double max, double step, const char* title, int style, int cursor);
    // Maps (and with clip clamps) a user point into the box; mode 0 only
    // computes (the series' current point and the last projected point),
    // 1 moves, 2 draws.
    void MoveDraw3D(double x, double y, double z, int cursor, int mode, bool clip);
    void MoveTo3D(int x, int y, int z);
    void LineTo3D(int x, int y, int z);
    int CalcIX3D(double x, int c) const { return int(x * xScale[c] + (xOffset[c] + 0.5)); }
    int CalcIY3D(double y, int c) const { return int(y * yScale[c] + (yOffset[c] + 0.5)); }
    int CalcIZ3D(double z, int c) const { return int(z * zScale[c] + (zOffset[c] + 0.5)); }
    void DrawBox3D();
    // The box edges drawn by the first 3-D axis: with boxEdgeMode, only the
    // three meeting at the corner of boxEdgeBits (1 high x, 2 high y, 4
    // high z).
    int boxEdgeBits = 0, boxEdgeMode = 0;

    // ---- quick plots scaled from their data
    void AutoXY(const float* x, const float* y, int n);
    void AutoXY(const double* x, const double* y, int n);
    void AutoXY(const float* x, const double* y, int n);
    void AutoXY(const double* x, const float* y, int n);
    void AutoY(const float* y, int n);
    void AutoY(const double* y, int n);
    void AutoP(const float* theta, const float* r, int kind, int n);

    int nxano = 7, nyano = 7, nzano = 7;
    int defaultFlags = 0;
    int axisLock[4] = {};
    short markstyle[ZV_SERIES] = {}, linestyle[ZV_SERIES] = {}, cursoripen[ZV_SERIES] = {};
    short numspace = 5;
    short axisipen[4] = {1, 1, 1, 1};
    float xside3d = 0.6f, yside3d = 0.35f, zside3d = 0.48f;
    int outTicksX = 0, outTicksY = 0, outTicksZ = 0, numbersRight = 0;
    int plotKind = 0, graphOpen = 0;
    int devWidth = 8000, devHeight = 6000;
    int devLeft = 0, devRight = 8000, devBottom = 6000, devTop = 0;
    int borderLeft = -1, borderRight = -1, borderBottom = -1, borderTop = -1;
    int yAxisX = 0, xAxisY = 0, zAxisPos = 0;
    int plotLeft = 0, plotRight = 8000, plotBottom = 6000, plotTop = 0;
    int drawFrame = 1, drawWinFrame = 1, box3dDrawn = 0;
    zvAxisParams axis[4];
    int charWidth = 0, charHeight = 0;
    short fontnum = 0;
    float fontsize = 18, markerSize = 20;
    int contourlabelspace = 0;
    double clipXLo = 0, clipXHi = 8000, clipYLo = 0, clipYHi = 6000, clipZLo = 0, clipZHi = 6000;
    double xOffset[ZV_SERIES] = {}, yOffset[ZV_SERIES] = {}, zOffset[ZV_SERIES] = {};
    double xScale[ZV_SERIES] = {}, yScale[ZV_SERIES] = {}, zScale[ZV_SERIES] = {};
    int curX[ZV_SERIES] = {}, curY[ZV_SERIES] = {}, curZ[ZV_SERIES] = {};
    int xScaleSet[ZV_SERIES] = {}, yScaleSet[ZV_SERIES] = {}, zScaleSet[ZV_SERIES] = {};
    int defaultCursor = 0;
    zvColour componentColour[20];
    int widgetKind = 0;
    int keepLayout = 0, drawingOpen = 0, clipToPlot = 1;
    int xAutoState = 0, yAutoState = 0;
    int xLog[ZV_SERIES] = {}, yLog[ZV_SERIES] = {}, zLog[ZV_SERIES] = {};
    int mapscheme = -1, negscheme = -1, nlevels = -1;
    wxWindow* errorParent = nullptr;
    zvCrosshair crosshair;
    zvAxisStrips axisStrips;
    int axisStripLayout = 0;
    // Draws the crosshair lines (world units) onto a device context the
    // widget is mapped onto.
    void PaintCrosshair(wxDC& d) const;

    int worldWidth = 8000, worldHeight = 6000;
    float aspect = 1;
    // The data rectangle whose shape an equal-scale plot box takes (0: none),
    // and the picture the last such box makes with the room around it for
    // its numbers and titles (world units, y down; empty: the whole world).
    double equalSpanX = 0, equalSpanY = 0;
    RectT<int> equalContent{0, 0, 0, 0};
    int worldX = 0, worldY = 0;
    int planeX = 0, planeY = 0;
    // The 3-D box in world units and the drawing window of the axes.
    int x1 = 0, x2 = 8000, y1 = 6000, y2 = 0, z1 = 0, z2 = 6000;
    int left = 0, right = 8000, lower = 6000, upper = 0;
    float thetax = 0, thetay = 0, thetaz = 0;
    bool viewSet = false;
    projectPlaneParms plane{};

protected:
    zvDC dc;
    zvPrimData list;
    zvClientDC* activeClientDC = nullptr;
    zvCanvasLink canvasLink;
    zvMenu* popupMenu = nullptr;
    wxMenuBar* menuBar = nullptr;

    // Clamps the series into range and tells whether its x and y scales
    // are defined (an undefined one is reported once per series).
    bool _xysok(int& cursor);
    // The same for the z scale.
    bool _zsok(int& cursor);
    void DoAuto(const void* x, const void* y, int n, bool hasX, bool xDouble, bool yDouble);

private:
    void InitOptions();
    void ForgetLive();
    void ProjectIfPlane(int& x, int& y) const;
    void BeginRecording();
    void DrawAxis(int axis);
    void SetAxis3D(double min, double max, double step, const char* title, int axis, int style, int cursor);
    void DrawAxis3D(int axis);
    void SetAxis(double min, double max, double step, const char* title, int axis, int style, int cursor);
    void AxisAnnotate(double lo, double hi, double step, int axis, int cursor);
    void AxNum(int pos, double value, double first, double last, double step, int axis);
    // The number AxNum writes at a tick.
    std::string AxNumText(double value, double first, double last, double step) const;
    // Whether the numbers of the major ticks of step `step` leave room
    // between each other along the axis.
    bool TickLabelsFit(double lo, double hi, double step, int axis, int cursor) const;
    // Whether the x axis last drawn wrote its numbers below the plot.
    bool xNumbersAtFoot = false;
    void DrawTick2D(int pos, bool major, int axis);
    void DrawAxisStrip(int code);
};

// The last point projected through the 3-D view: world x, y and depth.
void zvLastProjectedPoint(int& x, int& y, int& depth);

// Moves the widget's crosshair to (x, y) in world units: the lines are
// shown where the point lies inside their limits, and the canvas repaints
// them over its back buffer.
void MoveCrosshair(zvZentavisW& widget, int x, int y);

// A client DC of the widget's canvas window, mapped onto the widget.  The
// toolkit draws on windows only inside paint events (and a device context
// scaled onto a widget would thin its pens away), so drawing calls made
// while one is bound only record: the DC's end asks the canvas to repaint,
// which shows them.  With `share`, an active one's DC is used and restored
// when this one ends.
class zvClientDC {
public:
    zvClientDC(zvZentavisW* widget, bool share);
    ~zvClientDC();
    zvClientDC(const zvClientDC&) = delete;
    zvClientDC& operator=(const zvClientDC&) = delete;
    bool IsOK() const { return ok; }
    wxDC* GetWXDC() const { return dc; }

private:
    bool ok = false;
    zvZentavisW* widget = nullptr;
    wxDC* dc = nullptr;
    zvClientDC* previous = nullptr;
};

ZRCORE_API_END
#endif
