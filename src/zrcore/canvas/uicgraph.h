// A canvas object whose picture is a recorded list of drawing actions:
// points, lines, polylines, polygons, rectangles and the pen, brush and
// logical-function changes between them, replayed in order at every paint.
// Pens and brushes may be given as numbers that the virtual getColour turns
// into colours at replay time, so that a subclass colours a drawing by data
// value without recording colours.
#ifndef ZRCORE_CANVAS_UICGRAPH_H
#define ZRCORE_CANVAS_UICGRAPH_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/pen.h>

#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/canvas/uicobject.h"

// One recorded action: kind 1 point, 2 line, 3 polyline, 4 polygon, 5 pen
// by colour, 6 brush by colour, 7 pen by value, 8 brush by value,
// 9 rectangle, 10 logical function; values from index 1.
struct DrawAction {
    int32_t kind = 0;
    Array1d<double> values;
};

class DrawActionList : public List<DrawAction> {
public:
    ~DrawActionList() override;
};

class UICGraph : public UICRectangle {
public:
    UICGraph();
    // Copies the recording; the rectangle starts at zero.
    UICGraph(const UICGraph& other);
    // Copies the recording; the rectangle stays.
    UICGraph& operator=(const UICGraph& other);
    ~UICGraph() override;

    void Draw(uiDrawOptions& options) override;
    virtual wxColour getColour(double value);

    void Clear();
    void DrawPoint(const PointT<double>& p, int size);
    void DrawLine(const PointT<double>& a, const PointT<double>& b);
    void DrawLines(int n, const PointT<double>* points);
    void DrawPolygon(int n, const PointT<double>* points);
    void DrawRectangle(const RectT<double>& r);
    void SetPen(const wxColour& colour, int style, int width);
    void SetPen(const wxPen& pen);
    void SetPen(double value, int style, int width);
    void SetBrush(const wxColour& colour, int style);
    void SetBrush(const wxBrush& brush);
    void SetBrush(double value, int style);
    void SetLogicalFunction(int function);

    int getNumActions() const { return actions->size(); }

    DrawActionList* actions;

private:
    DrawAction& Append(int kind, int count);
};

ZRCORE_API_END
#endif
