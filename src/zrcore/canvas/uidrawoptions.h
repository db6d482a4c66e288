// The drawing context a canvas hands to its objects and editors while it
// paints: the DC, the canvas's user-to-device transform, the layer being
// drawn, the canvas, the area being redrawn and the stack of placement
// matrices, with primitives in user coordinates (UCS_...) that cull or cut
// shapes against the visible area and an optional clip polygon before they
// reach the DC, and the selection marks drawn over selected objects.
//
// Object coordinates go through the placement stack (ToAbs) to absolute
// user coordinates, and through the transform to device pixels.  Names
// ending in Abs, UCS_DrawText, PushClipRect and PushClipPolygon take
// absolute user coordinates; the other primitives object coordinates.
//
// Selection marks are drawn with copy, first with a solid black pen, then
// with a white pen dashed {2, 4}, so that they show on any background; the
// canvas draws them over its picture and erases them by repainting.
#ifndef ZRCORE_CANVAS_UIDRAWOPTIONS_H
#define ZRCORE_CANVAS_UIDRAWOPTIONS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/string.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrtransform.h"
#include "zrcore/canvas/uitransform.h"

class uiLayer;
class uiCanvas;

// What a primitive hands to the DC, as seen by a draw observer.
enum uiDrawCall {
    UI_DRAW_POINT = 1,
    UI_DRAW_LINE = 2,
    UI_DRAW_LINES = 3,
    UI_DRAW_RECTANGLE = 4,
    UI_DRAW_ELLIPSE = 5,
    UI_DRAW_POLYGON = 6,
    UI_DRAW_ARC = 7,
    UI_DRAW_TEXT = 8,
    UI_DRAW_BITMAP = 9
};

// Called for every DC call the primitives issue, with its device points
// (two corners for rectangles, ellipses and arcs: x, y and x + w, y + h).
using uiDrawObserver = void (*)(int call, int n, const wxPoint* points, void* user);

class uiDrawOptions {
public:
    uiDrawOptions(RectTransform& transform, uiLayer* layer, wxDC& dc, uiCanvas& canvas, RectT<double>& updateRect,
                  zrMatrixStack& matrixStack);
    uiDrawOptions(const uiDrawOptions& other);
    uiDrawOptions& operator=(const uiDrawOptions&) = delete;
    ~uiDrawOptions();

    bool IsClipped() const { return clipPolygon.size() > 0; }
    const wxBrush& getLayerBrush(const wxBrush& brush) const;
    const wxPen& getLayerPen(const wxPen& pen) const;
    // The visible user rectangle, normalised and grown by 4 pixels a side.
    RectT<double> GetDrawRect() const;
    PointT<double> ToAbs(const PointT<double>& p) const { return matrixStack->ToAbs(p); }
    wxPoint ToDev(const PointT<double>& p) const { return transform->ToDev(ToAbs(p)); }

    // ---- primitives ----
    void UCS_DrawPoint(const PointT<double>& p);
    void UCS_DrawLine(double x1, double y1, double x2, double y2);
    void UCS_DrawLine(const PointT<double>& a, const PointT<double>& b);
    // As UCS_DrawLine; two ends on one pixel light that pixel.
    void UCS_DrawLineAccurate(double x1, double y1, double x2, double y2);
    void UCS_DrawLineAccurate(const PointT<double>& a, const PointT<double>& b);
    void UCS_DrawText(const wxString& text, double x, double y, int dx, int dy);
    void UCS_DrawText(const wxString& text, double x, double y, bool centred);
    void UCS_DrawBitmapCentered(const wxBitmap& bitmap, const PointT<double>& p);
    void UCS_DrawRect(const RectT<double>& r);
    void UCS_DrawRectAbs(const RectT<double>& r);
    void UCS_DrawEllipse(const RectT<double>& r);
    void UCS_DrawEllipseAbs(const RectT<double>& r);
    void UCS_DrawPolygon(const List<PointT<double>>& points);
    void UCS_DrawPolygonAbs(const List<PointT<double>>& points);
    void UCS_DrawArc(const PointT<double>& centre, double rx, double ry, double startAngle, double endAngle);
    void UCS_DrawArc(const PointT<double>& centre, double r, double startAngle, double endAngle);
    void UCS_DrawCurve(const List<PointT<double>>& points);

    // ---- clip region: one level; a push while one is set is ignored ----
    void PushClipRectObj(const RectT<double>& r);
    void PushClipRect(const RectT<double>& r);
    void PushClipPolygonObj(const List<PointT<double>>& points);
    void PushClipPolygon(const List<PointT<double>>& points);
    void PopClipRegion();

    // ---- selection marks and sheaths (distances in pixels) ----
    void UCS_DrawSelectionLine(const PointT<double>& p, const PointT<double>& q, double startInset, double endInset);
    void UCS_DrawLineSelectionSheath(const PointT<double>& p, const PointT<double>& q, double startInset,
                                     double endInset, double halfWidth);
    void UCS_DrawArcSelectionSheath(const PointT<double>& centre, double radius, double startAngle, double endAngle,
                                    double halfWidth);
    void UCS_DrawCurveSelectionSheath(const List<PointT<double>>& points, double halfWidth);
    void UCS_DrawPolygonSelectionSheath(const List<PointT<double>>& points, double distance);
    void UCS_DrawSelectionRect(const RectT<double>& r);
    void UCS_DrawSelectionRectAbs(const RectT<double>& r);

    // The device polygon through the filled-shape output (shading passes).
    void DrawPolygonDev(int n, wxPoint* points);

    static void SetDrawObserver(uiDrawObserver observer, void* user);

    wxDC* dc;
    RectTransform* transform;
    uiLayer* layer;
    uiCanvas* canvas;
    RectT<double>* updateRect;
    zrMatrixStack* matrixStack;
    List<PointT<double>> clipPolygon;

protected:
    void DrawPolygonObj(const List<PointT<double>>& points);
    void DrawPolygonAbs(const List<PointT<double>>& points);
    void DrawPolygonAbsWithoutSizeCheck(const List<PointT<double>>& points);

private:
    void DrawLineImpl(PointT<double> a, PointT<double> b, bool accurate);
    void DrawRectDev(const wxRect& r);
    bool FillOutlinedRect(const wxRect& r);
    void DrawEllipseDev(const wxRect& r);
    void DrawClippedPieces(const List<PointT<double>>& absPolygon);
    // 0 nothing to draw, 1 one DC ellipse, 2 a polygon (too large for the DC).
    int EllipseFastPath(const wxPoint& d1, const wxPoint& d2) const;
    void DrawEllipsePolygon(const RectT<double>& r, bool absolute);

    // Fills of the last pen and brush colours on the DC's graphics context.
    wxGraphicsContext* fillContext = nullptr;
    wxColour penFillColour, brushFillColour;
    wxGraphicsBrush penFill, brushFill;
};

ZRCORE_API_END
#endif
