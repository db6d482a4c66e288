// A resizable dialog showing polygons and polylines (point lists in user
// coordinates) on a canvas with rulers and scroll bars, fitted to their
// common bounding rectangle; and the two free functions that put the same
// objects on any canvas.  The shapes are never hit, selected or moved.
#ifndef ZRCORE_CANVAS_ZRPOLYGONPREVIEW_H
#define ZRCORE_CANVAS_ZRPOLYGONPREVIEW_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/dialog.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicobject.h"

class zrPolygonPreviewDialog_uiPolygon : public UICObject {
public:
    static zrClassInfo cinfo_zrPolygonPreviewDialog_uiPolygon;
    zrPolygonPreviewDialog_uiPolygon(const List<PointT<double>>& points, const wxColour& colour);
    zrClassInfo* getClassInfo() const override { return &cinfo_zrPolygonPreviewDialog_uiPolygon; }
    void Draw(uiDrawOptions& options) override;
    bool Contains(const PointT<double>&) const override { return false; }
    RectT<double> getObjBoundingRect() override;
    RectT<double> getBoundingRect() override { return getObjBoundingRect(); }
    RectT<double> getInvalidateRect() override { return getObjBoundingRect(); }
    double getBoundingCircle() const override { return 0; }

    List<PointT<double>> points;
    wxBrush brush;
};

class zrPolygonPreviewDialog_uiPolyline : public UICObject {
public:
    static zrClassInfo cinfo_zrPolygonPreviewDialog_uiPolyline;
    zrPolygonPreviewDialog_uiPolyline(const List<PointT<double>>& points, const wxColour& colour, int width);
    zrClassInfo* getClassInfo() const override { return &cinfo_zrPolygonPreviewDialog_uiPolyline; }
    void Draw(uiDrawOptions& options) override;
    bool Contains(const PointT<double>&) const override { return false; }
    RectT<double> getObjBoundingRect() override;
    RectT<double> getBoundingRect() override { return getObjBoundingRect(); }
    RectT<double> getInvalidateRect() override { return getObjBoundingRect(); }
    double getBoundingCircle() const override { return 0; }

    List<PointT<double>> points;
    wxPen pen;
};

class zrPolygonPreviewDialog : public wxDialog {
public:
    zrPolygonPreviewDialog(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size);

    void AddPolygon(const List<PointT<double>>& points, const wxColour& colour);
    void AddPolyline(const List<PointT<double>>& points, const wxColour& colour, int width);
    void SetAxes(const wxString& xLabel, const wxString& yLabel, bool flip);

    uiCanvas* getCanvas() const { return canvas; }
    const RectT<double>& getBounds() const { return bounds; }

protected:
    void Rescale();

    uiCanvas* canvas = nullptr;
    int shapeLayer = -1;
    RectT<double> bounds;
    bool flipY = false;
};

void zrAddPolygonToCanvas(uiCanvas& canvas, const List<PointT<double>>& points, const wxColour& colour, int layer,
                          RectT<double>* bounds);
void zrAddPolylineToCanvas(uiCanvas& canvas, const List<PointT<double>>& points, const wxColour& colour, int width,
                           int layer, RectT<double>* bounds);

ZRCORE_API_END
#endif
