// The four-pane canvas: an array chart's map top left, the horizontal
// cross-section through a picked point below it, the vertical one beside
// it, and a read-out panel bottom right with the picked position, the
// widths of both sections at half maximum, 1/e and 1/e^2 and the amplitude.
// Two sashes resize the panes.
#ifndef ZRCORE_ZENTAVIS_ZVQUADSASH_H
#define ZRCORE_ZENTAVIS_ZVQUADSASH_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>

#include <wx/panel.h>

#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchart.h"

class wxRadioBox;
class zvQuadSashCanvas;

class QuadPanel : public wxPanel {
public:
    explicit QuadPanel(zvQuadSashCanvas* canvas);
    void OnMouseEvent(wxMouseEvent& e);
    void OnPlotHSection(wxCommandEvent& e);
    void OnPlotVSection(wxCommandEvent& e);
    zvQuadSashCanvas* canvas;
    wxRadioBox* plotLife = nullptr;
    // what the position fields were given for the current pick
    std::string shownX, shownY;
};

class zvQuadSashCanvas : public zvCanvas {
public:
    zvQuadSashCanvas(wxWindow* parent, int width, int height, int x, int y);
    zvQuadSashCanvas(wxPanel* parent, int width, int height, int x, int y);
    zvQuadSashCanvas(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    void Init();

    // Shows the map (which needs its x and y coordinates) with its two
    // section charts and the read-out panel; false, with the error box,
    // when it cannot.
    bool CreateQuadSash(zvArrayW* map, bool owned);
    // Picks (x, y) in the map's user coordinates.
    void BuildCrossSections(double x, double y);
    void DrawIntersectionMarkers(wxDC& dc, int x, int y, bool hover, bool dashed);
    void DoPaint(wxDC* dc, RectT<int> paintArea, bool mono) override;
    void OnMouseEvent(wxMouseEvent& e);

    zvChartW* HorizontalChart() const { return hChart; }
    zvChartW* VerticalChart() const { return vChart; }
    zvArrayW* Map() const { return map; }
    QuadPanel* Panel() const { return panel; }
    bool IsCreated() const { return created; }
    float SplitX() const { return splitX; }
    float SplitY() const { return splitY; }
    double PickX() const { return pickX; }
    double PickY() const { return pickY; }
    // The map's pixel of a user point (the picked point's marker).
    wxPoint MapPixel(double x, double y) const;

protected:
    void PaintOverlayExtras(wxDC& dc) override;

private:
    void Reset();
    void SetReadout(const char* name, double value);
    RectT<int> MapPane() const;

    zvChartW* hChart = nullptr;
    zvChartW* vChart = nullptr;
    zvArrayW* map = nullptr;
    bool created = false;
    float splitX = 0.7f, splitY = 0.7f;
    bool draggingX = false, draggingY = false, picked = false;
    int dragLineX = 0, dragLineY = 0;
    int hoverX = -1, hoverY = -1;
    double pickX = 0, pickY = 0, amplitude = 0;
    QuadPanel* panel = nullptr;
    bool mouseBound = false;
};

ZRCORE_API_END
#endif
