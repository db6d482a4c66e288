// The line chart's canvas tools: a zoom by rubber band (Shift+click goes
// back to the limits before the first zoom), a cross-hair that reads out a
// position, two pairs of lines that read out x and y distances, and a peak
// marker that reads out a peak's position, height and full width at a
// chosen fraction of the height.  Marks are overlays painted by the canvas
// over the chart; read-outs go to the chart's three read-out fields.
#ifndef ZRCORE_ZENTAVIS_ZVCHARTTOOLS_H
#define ZRCORE_ZENTAVIS_ZVCHARTTOOLS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>

#include "zrcore/zentavis/zvcanvas.h"

class zvChartW;

// "%.7g" (with at least two exponent digits).
std::string zvReadoutText(double v);
// The level of a peak width choice: 0 half maximum, 1 1/e, 2 1/e^2.
double zvPeakLevel(int choice);

class zvChartTool : public zvCanvasUITool {
public:
    zvChartTool(zvCanvas* canvas, zvChartW* chart);
    ~zvChartTool() override;

protected:
    // The widget units of a canvas pixel.
    PointT<int> ToWidget(const wxPoint& p) const;
    void Capture();
    void Release();
    void Repaint() const;
    zvCanvas* canvas;
    zvChartW* chart;
};

class ZoomUITool : public zvChartTool {
public:
    ZoomUITool(zvCanvas* canvas, zvChartW* chart);
    ~ZoomUITool() override;
    wxCursor Cursor() const override;
    void OnMouse(wxMouseEvent& e) override;
    void OnKeyDown(wxKeyEvent& e) override;
    void OnKeyUp(wxKeyEvent& e) override;
    void PaintOverlay(wxDC& dc) override;
    void ZoomOut();
    bool dragging = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

private:
    void ZoomTo();
};

class CrosshairUITool : public zvChartTool {
public:
    CrosshairUITool(zvCanvas* canvas, zvChartW* chart);
    ~CrosshairUITool() override;
    wxCursor Cursor() const override { return wxCursor(wxCURSOR_CROSS); }
    void OnMouse(wxMouseEvent& e) override;
    void PaintOverlay(wxDC& dc) override;
    void UpdateReadout() override;
    int x = 4000, y = 3000;
};

class DistanceUITool : public zvChartTool {
public:
    DistanceUITool(zvCanvas* canvas, zvChartW* chart);
    ~DistanceUITool() override;
    void OnMouse(wxMouseEvent& e) override;
    void PaintOverlay(wxDC& dc) override;
    void UpdateReadout() override;
    int grabbed = 0;  // 1 x1, 2 x2, 3 y1, 4 y2
    int x1 = 2000, x2 = 6000, y1 = 1500, y2 = 4500;
};

class PeakUITool : public zvChartTool {
public:
    PeakUITool(zvCanvas* canvas, zvChartW* chart);
    ~PeakUITool() override;
    void OnMouse(wxMouseEvent& e) override;
    void PaintOverlay(wxDC& dc) override;
    void UpdateReadout() override;
    int x = 4000, x1 = 4000, x2 = 4000, y1 = 0, y2 = 0;
    bool found = false;
};

ZRCORE_API_END
#endif
