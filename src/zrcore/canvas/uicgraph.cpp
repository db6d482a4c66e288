/*
 * Records drawing calls as a list of numbered actions with their numbers in an array of doubles,
 * and replays the list on a device context. The recording methods fill the slots that Append
 * allocates, and Draw reads the same slots back, so a change to the layout of one kind must be
 * made on both sides. Coordinates are kept in user units and converted during replay, so a zoom
 * needs no new recording. Pen, brush and logical function stay in force until the next such
 * action, which makes the order of recording part of the picture.
 */
#include "zrcore/canvas/uicgraph.h"

#include <algorithm>
#include <cmath>

#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/dialogs/zrprintexport.h"

DrawActionList::~DrawActionList() {}

namespace {

// A recorded pen or brush style that the toolkit does not know (the values
// come from the recording program) draws solid.
wxPenStyle PenStyle(double v)
{
    const int s = static_cast<int>(v);
    switch (s) {
        case wxPENSTYLE_SOLID:
        case wxPENSTYLE_DOT:
        case wxPENSTYLE_LONG_DASH:
        case wxPENSTYLE_SHORT_DASH:
        case wxPENSTYLE_DOT_DASH:
        case wxPENSTYLE_TRANSPARENT:
        case wxPENSTYLE_BDIAGONAL_HATCH:
        case wxPENSTYLE_CROSSDIAG_HATCH:
        case wxPENSTYLE_FDIAGONAL_HATCH:
        case wxPENSTYLE_CROSS_HATCH:
        case wxPENSTYLE_HORIZONTAL_HATCH:
        case wxPENSTYLE_VERTICAL_HATCH:
            return static_cast<wxPenStyle>(s);
        // This also takes in user dashes and stipples, whose dash list or bitmap is not recorded.
        default:
            return wxPENSTYLE_SOLID;
    }
}

wxBrushStyle BrushStyle(double v)
{
    const int s = static_cast<int>(v);
    switch (s) {
        case wxBRUSHSTYLE_SOLID:
        case wxBRUSHSTYLE_TRANSPARENT:
        case wxBRUSHSTYLE_BDIAGONAL_HATCH:
        case wxBRUSHSTYLE_CROSSDIAG_HATCH:
        case wxBRUSHSTYLE_FDIAGONAL_HATCH:
        case wxBRUSHSTYLE_CROSS_HATCH:
        case wxBRUSHSTYLE_HORIZONTAL_HATCH:
        case wxBRUSHSTYLE_VERTICAL_HATCH:
            return static_cast<wxBrushStyle>(s);
        default:
            return wxBRUSHSTYLE_SOLID;
    }
}

// Clamps before converting, because a double outside the range of int has no defined conversion.
// -3 gives 0 and 5000 gives 1000.
int PenWidth(double v) { return static_cast<int>(std::min(std::max(v, 0.0), 1000.0)); }

// 300 gives 255 here, where a plain conversion could not be relied on.
unsigned char Channel(double v) { return static_cast<unsigned char>(std::min(std::max(v, 0.0), 255.0)); }

}  // namespace

UICGraph::UICGraph() : UICRectangle(), actions(new DrawActionList) {}

// Each object allocates its own list, because the destructor deletes it; a copied pointer would be
// deleted twice.
UICGraph::UICGraph(const UICGraph& other) : UICRectangle(), actions(new DrawActionList)
{
    *actions = *other.actions;
}

UICGraph& UICGraph::operator=(const UICGraph& other)
{
    // Assigns into the existing list, so the actions pointer stays the same. An object assigned to
    // itself is left alone.
    if (this != &other) *actions = *other.actions;
    return *this;
}

UICGraph::~UICGraph() { delete actions; }

// Unless a subclass overrides it, pens and brushes given by number come out opaque black.
wxColour UICGraph::getColour(double) { return wxColour(0, 0, 0, 255); }

void UICGraph::Clear() { actions->unalloc(); }

// Appends an empty action first and then sizes it in place, with slots 1 to count. The caller must
// fill those slots through the returned reference.
DrawAction& UICGraph::Append(int kind, int count)
{
    actions->append(DrawAction());
    DrawAction& a = actions->last_cpt();
    a.kind = kind;
    a.values.alloc(1, count);
    return a;
}

// The position is in user units but the size is in pixels, so a point does not grow when zooming
// in.
void UICGraph::DrawPoint(const PointT<double>& p, int size)
{
    DrawAction& a = Append(1, 3);
    a.values[1] = p.x;
    a.values[2] = p.y;
    a.values[3] = size;
}

void UICGraph::DrawLine(const PointT<double>& p, const PointT<double>& q)
{
    DrawAction& a = Append(2, 4);
    a.values[1] = p.x;
    a.values[2] = p.y;
    a.values[3] = q.x;
    a.values[4] = q.y;
}

// Slot 1 holds the number of points and the x, y pairs follow from slot 2. Two points take 5
// slots, the second pair in 4 and 5. A negative n is recorded as 0 and draws nothing.
void UICGraph::DrawLines(int n, const PointT<double>* points)
{
    if (n < 0) n = 0;
    DrawAction& a = Append(3, 2 * n + 1);
    a.values[1] = n;
    for (int i = 0; i < n; ++i) {
        a.values[2 + 2 * i] = points[i].x;
        a.values[3 + 2 * i] = points[i].y;
    }
}

void UICGraph::DrawPolygon(int n, const PointT<double>* points)
{
    if (n < 0) n = 0;
    DrawAction& a = Append(4, 2 * n + 1);
    a.values[1] = n;
    for (int i = 0; i < n; ++i) {
        a.values[2 + 2 * i] = points[i].x;
        a.values[3 + 2 * i] = points[i].y;
    }
}

void UICGraph::DrawRectangle(const RectT<double>& r)
{
    DrawAction& a = Append(9, 4);
    a.values[1] = r.x1;
    a.values[2] = r.y1;
    a.values[3] = r.x2;
    a.values[4] = r.y2;
}

// Transparency is not recorded; replay makes the colour opaque. An invalid colour is recorded as
// black without reading its channels.
void UICGraph::SetPen(const wxColour& c, int style, int width)
{
    DrawAction& a = Append(5, 5);
    a.values[1] = c.IsOk() ? c.Red() : 0;
    a.values[2] = c.IsOk() ? c.Green() : 0;
    a.values[3] = c.IsOk() ? c.Blue() : 0;
    a.values[4] = style;
    a.values[5] = width;
}

void UICGraph::SetPen(const wxPen& pen)
{
    // Style and width of an invalid pen must not be queried, so fixed values are recorded in their
    // place.
    if (!pen.IsOk()) {
        SetPen(wxNullColour, 0, 0);
        return;
    }
    SetPen(pen.GetColour(), pen.GetStyle(), pen.GetWidth());
}

// Stores the number, not a colour. getColour is asked at each replay, so a changed colour mapping
// shows at the next paint.
void UICGraph::SetPen(double value, int style, int width)
{
    DrawAction& a = Append(7, 3);
    a.values[1] = value;
    a.values[2] = style;
    a.values[3] = width;
}

void UICGraph::SetBrush(const wxColour& c, int style)
{
    DrawAction& a = Append(6, 4);
    a.values[1] = c.IsOk() ? c.Red() : 0;
    a.values[2] = c.IsOk() ? c.Green() : 0;
    a.values[3] = c.IsOk() ? c.Blue() : 0;
    a.values[4] = style;
}

void UICGraph::SetBrush(const wxBrush& brush)
{
    // As with pens, an invalid brush is not queried and is recorded as black with style 0.
    if (!brush.IsOk()) {
        SetBrush(wxNullColour, 0);
        return;
    }
    SetBrush(brush.GetColour(), brush.GetStyle());
}

void UICGraph::SetBrush(double value, int style)
{
    DrawAction& a = Append(8, 2);
    a.values[1] = value;
    a.values[2] = style;
}

// Any number is accepted here; the range is checked at replay.
void UICGraph::SetLogicalFunction(int function)
{
    DrawAction& a = Append(10, 1);
    a.values[1] = function;
}

// Replays from first to last. Figures recorded before any pen or brush action use whatever the
// device context holds on entry, and the last settings remain in it afterwards.
void UICGraph::Draw(uiDrawOptions& options)
{
    wxDC& dc = *options.dc;
    RectTransform& t = *options.transform;
    for (List_element<DrawAction>* e = actions->first_element(); e; e = e->next) {
        const DrawAction& a = e->value;
        const Array1d<double>& v = a.values;
        switch (a.kind) {
            case 1: {
                const wxPoint d = t.ToDev(v[1], v[2]);
                if (v[3] <= 1) {
                    dc.DrawPoint(d);
                } else {
                    // Larger points are squares centred on the position, drawn with the current
                    // pen and brush. Size 5 starts 2 pixels to the left and above and covers 2 on
                    // either side.
                    const int s = static_cast<int>(std::min(v[3], 100000.0));
                    dc.DrawRectangle(d.x - s / 2, d.y - s / 2, s, s);
                }
                break;
            }
            case 2:
                options.UCS_DrawLine(v[1], v[2], v[3], v[4]);
                break;
            case 3:
            case 4: {
                const int n = static_cast<int>(v[1]);
                // Skips an action whose count does not fit its array, since the loop below would
                // read past the end. Two points need 5 values.
                if (n < 0 || 2 * n + 1 > v.get_dim()) break;
                Array1d<wxPoint> points;
                // With no points nothing is allocated, so the address of the first element must
                // not be taken either.
                if (n > 0) points.alloc(0, n - 1);
                for (int i = 0; i < n; ++i) points[i] = t.ToDev(v[2 + 2 * i], v[3 + 2 * i]);
                wxPoint* p = n > 0 ? &points[0] : nullptr;
                if (a.kind == 3) {
                    if (n > 0) dc.DrawLines(n, p, 0, 0);
                } else if (n > 0) {
                    // The odd-even rule leaves areas that a self-crossing outline encloses twice
                    // unfilled.
                    dc.DrawPolygon(n, p, 0, 0, wxODDEVEN_RULE);
                }
                break;
            }
            case 5:
                dc.SetPen(wxPen(wxColour(Channel(v[1]), Channel(v[2]), Channel(v[3]), 255), PenWidth(v[5]),
                                PenStyle(v[4])));
                break;
            case 6:
                dc.SetBrush(wxBrush(wxColour(Channel(v[1]), Channel(v[2]), Channel(v[3]), 255), BrushStyle(v[4])));
                break;
            case 7:
                dc.SetPen(wxPen(getColour(v[1]), PenWidth(v[3]), PenStyle(v[2])));
                break;
            case 8:
                dc.SetBrush(wxBrush(getColour(v[1]), BrushStyle(v[2])));
                break;
            case 9:
                options.UCS_DrawRect(RectT<double>(v[1], v[2], v[3], v[4]));
                break;
            case 10: {
                const int f = static_cast<int>(v[1]);
                // Numbers outside the toolkit's range of raster operations are skipped, and the
                // previous operation stays in force.
                if (f >= wxCLEAR && f <= wxSET) zrSetRasterOp(dc, static_cast<wxRasterOperationMode>(f));
                break;
            }
            default:
                break;
        }
    }
}
