/*
 * Turns mouse and key events on a chart's canvas into zooms, measuring marks and read-out texts.
 * OnMouse gets canvas pixels, ToWidget converts them to widget units, and the tools keep their
 * marks in those units. Repaint asks the canvas for a fresh overlay, and PaintOverlay draws the
 * stored marks through a ToolPainter. The measuring tools' UpdateReadout converts the marks to
 * user values of the selected dataset. Zooming instead writes new limit texts into the axes, keeps
 * earlier ones in savedLimits and redraws the chart.
 */
#include "zrcore/zentavis/zvcharttools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zvpeak.h"

std::string zvReadoutText(double v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    // the C library may write one exponent digit: make it two
    std::string s(buf);
    const size_t e = s.find_first_of("eE");
    if (e != std::string::npos && e + 2 < s.size() + 1) {
        // The sign is stepped over before the digits are counted: "1e+5" has one digit from index
        // 3 on and becomes "1e+05", while "2.5e-10" stays as it is.
        size_t digits = e + 1;
        if (digits < s.size() && (s[digits] == '+' || s[digits] == '-')) ++digits;
        if (s.size() - digits == 1) s.insert(digits, "0");
    }
    return s;
}

// Any choice other than 1 and 2, a negative one included, gives half height.
double zvPeakLevel(int choice)
{
    switch (choice) {
    case 1: return 0.36787944117;
    case 2: return 0.1353352832366;
    default: return 0.5;
    }
}

namespace {

// Draws the tools' marks in widget units on a DC mapped onto the widget, at
// scale 1 so that lines stay one pixel wide.
class ToolPainter {
public:
    explicit ToolPainter(wxDC& d) : dc(d)
    {
        // Scale and origin have to be read before they are reset below, because X and Y map with
        // these copies and the destructor puts them back.
        dc.GetUserScale(&sx, &sy);
        origin = dc.GetDeviceOrigin();
        dc.SetUserScale(1, 1);
        dc.SetDeviceOrigin(0, 0);
        dc.SetLogicalFunction(wxCOPY);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
    }
    ~ToolPainter()
    {
        // Lifts the region that Clip may have set, so that later drawing on the same DC is not cut
        // off by it.
        dc.DestroyClippingRegion();
        dc.SetUserScale(sx, sy);
        dc.SetDeviceOrigin(origin.x, origin.y);
    }
    // With sx 0.05 and origin.x 10, widget x 4000 lands on pixel 10 + 200 = 210.
    int X(int x) const { return int(std::lround(origin.x + x * sx)); }
    int Y(int y) const { return int(std::lround(origin.y + y * sy)); }
    void Line(int ax, int ay, int bx, int by) { dc.DrawLine(X(ax), Y(ay), X(bx), Y(by)); }
    void Rect(int ax, int ay, int bx, int by)
    {
        // The corners may come in any order. The size counts both edge pixels, so edges at 10 and
        // 20 give a width of 11.
        const int l = std::min(X(ax), X(bx)), t = std::min(Y(ay), Y(by));
        dc.DrawRectangle(l, t, std::abs(X(bx) - X(ax)) + 1, std::abs(Y(by) - Y(ay)) + 1);
    }
    void Clip(int ax, int ay, int bx, int by)
    {
        const int l = std::min(X(ax), X(bx)), t = std::min(Y(ay), Y(by));
        dc.SetClippingRegion(l, t, std::abs(X(bx) - X(ax)) + 1, std::abs(Y(by) - Y(ay)) + 1);
    }

private:
    wxDC& dc;
    double sx = 1, sy = 1;
    wxPoint origin;
};

void ToolReadouts(zvChartW* chart, const std::string& a, const std::string& b, const std::string& c)
{
    chart->SetReadouts(a, b, c);
}

}  // namespace

// ------------------------------------------------------------ common

zvChartTool::zvChartTool(zvCanvas* c, zvChartW* w) : canvas(c), chart(w) { widget = w; }

// A tool can be destroyed in the middle of a drag, so the destructor gives back a capture that is
// still held.
zvChartTool::~zvChartTool() { Release(); }

// Takes off the widget's left or top edge in pixels, then scales by world size over pixel size. On
// an 800 pixel wide area, a widget at fractions 0.5 to 1 with worldWidth 8000 maps pixel 600 to
// (600 - 400) * 8000 / 400 = 4000. A maximised chart fills the whole canvas, whatever fractions
// its link holds. An empty area or fraction range gives 0 instead of a division by zero. Positions
// outside the widget are not clamped.
PointT<int> zvChartTool::ToWidget(const wxPoint& p) const
{
    const RectT<int> area = canvas->GetArea();
    const RectT<double> f =
        canvas->GetMaximised() == chart ? RectT<double>(0, 0, 1, 1) : chart->GetCanvasLink().fractions;
    const double W = area.x2 - area.x1, H = area.y2 - area.y1;
    const int x = W > 0 && f.x2 > f.x1 ? int((p.x - W * f.x1) * chart->worldWidth / (W * (f.x2 - f.x1))) : 0;
    const int y = H > 0 && f.y2 > f.y1 ? int((p.y - H * f.y1) * chart->worldHeight / (H * (f.y2 - f.y1))) : 0;
    return PointT<int>(x, y);
}

// wxWidgets wants each CaptureMouse matched by one ReleaseMouse, so Capture and Release both ask
// HasCapture first and may be called repeatedly.
void zvChartTool::Capture()
{
    if (canvas && !canvas->HasCapture()) canvas->CaptureMouse();
}

void zvChartTool::Release()
{
    if (canvas && canvas->HasCapture()) canvas->ReleaseMouse();
}

void zvChartTool::Repaint() const
{
    if (canvas) canvas->RefreshOverlay();
}

// ------------------------------------------------------------ zoom

ZoomUITool::ZoomUITool(zvCanvas* c, zvChartW* w) : zvChartTool(c, w) {}

ZoomUITool::~ZoomUITool()
{
    dragging = false;
}

wxCursor ZoomUITool::Cursor() const { return wxCursor(wxCURSOR_MAGNIFIER); }

void ZoomUITool::OnKeyDown(wxKeyEvent& e)
{
    if (e.ShiftDown()) {
        wxCursor out = zrGetCursor("IDB_ZV_zoomout", zrCoreModule());
        canvas->SetCursor(out.IsOk() ? out : wxCursor(wxCURSOR_MAGNIFIER));
    }
}

void ZoomUITool::OnKeyUp(wxKeyEvent& e)
{
    // This runs when any key goes up, so the plain cursor comes back only once Shift is no longer
    // held.
    if (!e.ShiftDown()) canvas->SetCursor(Cursor());
}

void ZoomUITool::PaintOverlay(wxDC& dc)
{
    if (!dragging) return;
    ToolPainter p(dc);
    p.Rect(x1, y1, x2, y2);
}

void ZoomUITool::OnMouse(wxMouseEvent& e)
{
    const PointT<int> q = ToWidget(e.GetPosition());
    // This test has to come before the plain LeftDown one, which is true for a Shift+click too and
    // would start a rubber band.
    if (e.LeftDown() && e.ShiftDown()) {
        ZoomOut();
        return;
    }
    if (e.LeftDown()) {
        dragging = true;
        Capture();
        x1 = x2 = q.x;
        y1 = y2 = q.y;
        Repaint();
    } else if (e.Dragging() && dragging) {
        x2 = q.x;
        y2 = q.y;
        Repaint();
    } else if (e.LeftUp() && dragging) {
        // Cleared before Repaint, so that PaintOverlay no longer draws the band. The corners keep
        // their values, and ZoomTo reads them afterwards.
        dragging = false;
        Release();
        Repaint();
        ZoomTo();
    }
}

namespace {

// Keeps the first text stored in a slot: nothing is written while the chart is zoomed or when the
// slot already holds text. A second zoom inside the first therefore cannot replace the limits that
// ZoomOut goes back to.
void ZoomSave(zvChartW* c, int slot, const char* text)
{
    if (c->zoomed || c->savedLimits[slot][0]) return;
    std::snprintf(c->savedLimits[slot], sizeof c->savedLimits[slot], "%s", text);
}

// dst must have room for 18 bytes. The longest finite number, such as "-1.234567e-123", takes 14
// characters and the null, so it is not cut.
void ZoomSet(char* dst, double v)
{
    std::snprintf(dst, 18, "%s", zvReadoutText(v).c_str());
}

void ZoomRestore(char* dst, const char* saved)
{
    std::snprintf(dst, 18, "%s", saved);
}

// The first dataset drawn on scale s (its matchScale is s), or 0.
int ZoomFirstOnScale(const zvChartW* c, int s)
{
    for (int k = 1; k <= c->nDatasets; ++k)
        if (c->Axis(k, false)->matchScale == s) return k;
    return 0;
}

}  // namespace

// Makes the band's corners the new limits of the x axis and of the selected dataset's scale. With
// no dataset selected or no x column it changes nothing.
void ZoomUITool::ZoomTo()
{
    const int d = chart->getDatasetIdx();
    if (d < 1 || chart->nXColumns < 1) return;
    const PointT<double> p1 = chart->ToChartUserPt(PointT<int>(x1, y1), d);
    const PointT<double> p2 = chart->ToChartUserPt(PointT<int>(x2, y2), d);
    zvChartAxis* X = chart->Axis(1, true);
    // The scale number serves as a dataset index here: dataset 3 with matchScale 1 leads to
    // Axis(1), whose limits are then set. The clamp keeps the index within 1 to nDatasets.
    const int fs = std::clamp(int(chart->Axis(d, false)->matchScale), 1, chart->nDatasets);
    zvChartAxis* F = chart->Axis(fs, false);
    ZoomSave(chart, 0, X->minText);
    ZoomSave(chart, 1, X->maxText);
    // the other scale of a two-scale chart follows the band too
    double l = 0, m = 0;
    int other = 0;
    zvChartAxis* H = nullptr;
    if (F->matchScale != 1) {
        if (const int k = ZoomFirstOnScale(chart, 1)) {
            H = chart->Axis(k, false);
            l = chart->ToChartUserPt(PointT<int>(x1, y1), 1).y;
            m = chart->ToChartUserPt(PointT<int>(x2, y2), 1).y;
            other = k;
        }
    } else {
        H = F;
    }
    if (H) {
        ZoomSave(chart, 2, H->minText);
        ZoomSave(chart, 4, H->maxText);
    }
    if (!chart->oneYScale && F->matchScale != 2 && chart->nDatasets >= 2) {
        if (const int k = ZoomFirstOnScale(chart, 2)) {
            zvChartAxis* G = chart->Axis(k, false);
            ZoomSave(chart, 3, G->minText);
            ZoomSave(chart, 5, G->maxText);
            l = chart->ToChartUserPt(PointT<int>(x1, y1), 2).y;
            m = chart->ToChartUserPt(PointT<int>(x2, y2), 2).y;
            other = k;
        }
    }
    // Must stay below the ZoomSave calls, which store nothing once this flag is set.
    chart->zoomed = true;
    // The band may be drawn in any direction: a drag from x 5 back to x 2 still gives the minimum
    // 2 and the maximum 5.
    ZoomSet(X->minText, std::min(p1.x, p2.x));
    ZoomSet(X->maxText, std::max(p1.x, p2.x));
    ZoomSet(F->minText, std::min(p1.y, p2.y));
    ZoomSet(F->maxText, std::max(p1.y, p2.y));
    if (!chart->oneYScale && other) {
        for (int k = 1; k <= chart->nDatasets; ++k) {
            zvChartAxis* r = chart->Axis(k, false);
            // The first dataset on a scale other than F's takes the limits of that scale, and the
            // loop ends there.
            if (r->matchScale == F->matchScale) continue;
            ZoomSet(r->minText, std::min(l, m));
            ZoomSet(r->maxText, std::max(l, m));
            break;
        }
    }
    chart->Redraw();
}

void ZoomUITool::ZoomOut()
{
    const int d = chart->getDatasetIdx();
    if (d < 1 || chart->nXColumns < 1 || !chart->zoomed) return;
    zvChartAxis* X = chart->Axis(1, true);
    ZoomRestore(X->minText, chart->savedLimits[0]);
    ZoomRestore(X->maxText, chart->savedLimits[1]);
    // Slots 2 and 4 are read as minimum and maximum of scale 1, slots 3 and 5 as those of scale 2.
    // An axis on any other scale keeps its limits.
    auto restoreScale = [this](zvChartAxis* r) {
        if (r->matchScale == 1) {
            ZoomRestore(r->minText, chart->savedLimits[2]);
            ZoomRestore(r->maxText, chart->savedLimits[4]);
        } else if (r->matchScale == 2) {
            ZoomRestore(r->minText, chart->savedLimits[3]);
            ZoomRestore(r->maxText, chart->savedLimits[5]);
        }
    };
    zvChartAxis* R = chart->Axis(std::clamp(int(chart->Axis(d, false)->matchScale), 1, chart->nDatasets), false);
    restoreScale(R);
    if (!chart->oneYScale)
        for (int k = 1; k <= chart->nDatasets; ++k) {
            zvChartAxis* r = chart->Axis(k, false);
            if (r->matchScale == R->matchScale) continue;
            restoreScale(r);
            break;
        }
    chart->Redraw();
}

// ------------------------------------------------------------ cross-hair

CrosshairUITool::CrosshairUITool(zvCanvas* c, zvChartW* w) : zvChartTool(c, w) {}
CrosshairUITool::~CrosshairUITool() = default;

void CrosshairUITool::PaintOverlay(wxDC& dc)
{
    ToolPainter p(dc);
    p.Line(chart->plotLeft, y, chart->plotRight, y);
    p.Line(x, chart->plotBottom, x, chart->plotTop);
}

void CrosshairUITool::OnMouse(wxMouseEvent& e)
{
    const PointT<int> q = ToWidget(e.GetPosition());
    // Dragging follows the mouse, but capture is taken on the press alone, so that the cross-hair
    // goes on following outside the canvas until LeftUp.
    if (e.LeftDown() || e.Dragging()) {
        x = q.x;
        y = q.y;
        if (e.LeftDown()) Capture();
        Repaint();
        UpdateReadout();
    } else if (e.LeftUp()) {
        Release();
    }
}

void CrosshairUITool::UpdateReadout()
{
    const int d = chart->getDatasetIdx();
    if (d < 1) {
        ToolReadouts(chart, "", "", "");
        return;
    }
    const PointT<double> u = chart->ToChartUserPt(PointT<int>(x, y), d);
    // The third text comes from Readout(2), as this tool has no third value of its own.
    ToolReadouts(chart, zvReadoutText(u.x), zvReadoutText(u.y), chart->Readout(2));
}

// ------------------------------------------------------------ distance

DistanceUITool::DistanceUITool(zvCanvas* c, zvChartW* w) : zvChartTool(c, w) {}
DistanceUITool::~DistanceUITool() = default;

// Draws four lines across the plot, each with an arrow 200 units long that points at it from
// outside the pair. The arrows sit at the middle of the plot.
void DistanceUITool::PaintOverlay(wxDC& dc)
{
    ToolPainter p(dc);
    const int l = chart->plotLeft, r = chart->plotRight, t = chart->plotTop, b = chart->plotBottom;
    const int c = (l + r) / 2, g = (t + b) / 2;
    p.Line(l, y1, r, y1);
    p.Line(c - 75, y1 - 140, c, y1);
    p.Line(c + 75, y1 - 140, c, y1);
    p.Line(c, y1 - 200, c, y1);
    p.Line(l, y2, r, y2);
    p.Line(c - 75, y2 + 140, c, y2);
    p.Line(c + 75, y2 + 140, c, y2);
    p.Line(c, y2 + 200, c, y2);
    p.Line(x1, b, x1, t);
    p.Line(x1 - 140, g - 75, x1, g);
    p.Line(x1 - 140, g + 75, x1, g);
    p.Line(x1 - 200, g, x1, g);
    p.Line(x2, b, x2, t);
    p.Line(x2 + 140, g - 75, x2, g);
    p.Line(x2 + 140, g + 75, x2, g);
    p.Line(x2 + 200, g, x2, g);
}

void DistanceUITool::OnMouse(wxMouseEvent& e)
{
    if (e.ButtonDClick()) return;
    const PointT<int> q = ToWidget(e.GetPosition());
    if (e.LeftDown()) {
        // The nearest line wins if it is within 100 units, and the earlier one on a tie. With the
        // initial lines, a press at (2060, 1540) gives 60, 3940, 40 and 2960, so y1 is grabbed as
        // 3.
        const int dist[4] = {std::abs(q.x - x1), std::abs(q.x - x2), std::abs(q.y - y1), std::abs(q.y - y2)};
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (dist[k] < dist[best]) best = k;
        grabbed = dist[best] <= 100 ? best + 1 : 0;
        if (grabbed) Capture();
    } else if (e.Dragging() && grabbed) {
        switch (grabbed) {
        // A dragged line stops short of its partner, which keeps x1 below x2 and y1 below y2. With
        // x2 at 6000, dragging x1 to 6100 leaves it at 5992.
        case 1: x1 = std::min(q.x, x2 - 8); break;
        case 2: x2 = std::max(q.x, x1 + 8); break;
        case 3: y1 = std::min(q.y, y2 - 6); break;
        default: y2 = std::max(q.y, y1 + 6); break;
        }
        Repaint();
        UpdateReadout();
    } else if (e.LeftUp() && grabbed) {
        Release();
        grabbed = 0;
    }
}

void DistanceUITool::UpdateReadout()
{
    const int d = chart->getDatasetIdx();
    if (d < 1) {
        ToolReadouts(chart, "", "", "");
        return;
    }
    const double dx = chart->ToChartUserPt(PointT<int>(x2, 0), d).x - chart->ToChartUserPt(PointT<int>(x1, 0), d).x;
    // Widget y grows downwards, so y1 is the upper line, and dy is positive where the axis values
    // grow upwards.
    const double dy = chart->ToChartUserPt(PointT<int>(0, y1), d).y - chart->ToChartUserPt(PointT<int>(0, y2), d).y;
    ToolReadouts(chart, zvReadoutText(dx), zvReadoutText(dy), chart->Readout(2));
}

// ------------------------------------------------------------ peak

PeakUITool::PeakUITool(zvCanvas* c, zvChartW* w) : zvChartTool(c, w) {}
PeakUITool::~PeakUITool() = default;

void PeakUITool::PaintOverlay(wxDC& dc)
{
    if (!found) return;
    ToolPainter p(dc);
    // A peak or its width marks can lie outside the visible plot, for instance after a zoom, and
    // must not be drawn over the rest of the chart.
    p.Clip(chart->plotLeft, chart->plotTop, chart->plotRight, chart->plotBottom);
    p.Line(x, y2, x, y1);
    p.Line(x - 75, y1 - 140, x, y1);
    p.Line(x + 75, y1 - 140, x, y1);
    p.Line(x, y1 - 200, x, y1);
    p.Line(x - 140, y1, x + 140, y1);
    p.Line(x1, y2, x2, y2);
    p.Line(x1 - 140, y2 - 75, x1, y2);
    p.Line(x1 - 140, y2 + 75, x1, y2);
    p.Line(x1 - 200, y2, x1, y2);
    p.Line(x1, y2 - 140, x1, y2 + 140);
    p.Line(x2 + 140, y2 - 75, x2, y2);
    p.Line(x2 + 140, y2 + 75, x2, y2);
    p.Line(x2 + 200, y2, x2, y2);
    p.Line(x2, y2 - 140, x2, y2 + 140);
}

void PeakUITool::OnMouse(wxMouseEvent& e)
{
    if (!e.LeftDown()) return;
    // The clicked x is only where the search starts. UpdateReadout replaces it with the position
    // of the peak, so Repaint has to come last.
    x = ToWidget(e.GetPosition()).x;
    UpdateReadout();
    Repaint();
}

// Finds the peak near x with zvPeakSearch and moves the marks onto it. Since x then holds the
// peak's position, a later call starts from there. With no dataset, no x values or an empty index
// range the read-outs are cleared and no search is made.
void PeakUITool::UpdateReadout()
{
    const int d = chart->getDatasetIdx();
    const float* xs = chart->XValues(1);
    const int first = chart->firstIndex, last = chart->lastIndex;
    if (d < 1 || !xs || last < first) {
        ToolReadouts(chart, "", "", "");
        return;
    }
    // the float values of the dataset (the magnitude of a complex one)
    std::vector<float> ys(size_t(last - first + 1));
    for (int i = first; i <= last; ++i) ys[size_t(i - first)] = chart->YValue(d, i);
    // Shifted so that y takes the same indices as xs, with y[first] being ys[0].
    const float* y = ys.data() - first;
    const double u = chart->ToChartUserPt(PointT<int>(x, 0), d).x;
    const bool rising = xs[last] > xs[first];
    // The search starts at the first sample past the click: for rising values 10, 20, 30 and 40
    // and a click at 25 that is the index of 30. For falling values the comparison is turned
    // round.
    int s = first;
    for (int i = first; i <= last; ++i)
        if (rising ? xs[i] > u : xs[i] < u) {
            s = i;
            break;
        }
    const double f = zvPeakLevel(chart->peakWidthChoice);
    double xp = 0, yp = 0, xl = 0, xr = 0;
    zvPeakSearch(xs, y, first, last, s, float(f), xp, yp, xl, xr);
    const PointT<int> top = chart->ToChartWicPt(PointT<double>(xp, yp), d);
    x = top.x;
    y1 = top.y;
    // The width is marked at f times the peak value, measured from zero: a peak of 8 at half
    // height gives the level 4.
    const PointT<int> left = chart->ToChartWicPt(PointT<double>(xl, f * yp), d);
    x1 = left.x;
    y2 = left.y;
    x2 = chart->ToChartWicPt(PointT<double>(xr, f * yp), d).x;
    found = true;
    ToolReadouts(chart, zvReadoutText(xp), zvReadoutText(yp), zvReadoutText(xr - xl));
}
