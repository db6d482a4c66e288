#include "zrcore/canvas/zrpolygonpreview.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <wx/sizer.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/canvas/uicobjecteditor.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/materials/zrgeometry.h"

zrClassInfo zrPolygonPreviewDialog_uiPolygon::cinfo_zrPolygonPreviewDialog_uiPolygon(
    "zrPolygonPreviewDialog_uiPolygon", &UICObject::cinfo_UICObject, nullptr, nullptr);
zrClassInfo zrPolygonPreviewDialog_uiPolyline::cinfo_zrPolygonPreviewDialog_uiPolyline(
    "zrPolygonPreviewDialog_uiPolyline", &UICObject::cinfo_UICObject, nullptr, nullptr);

namespace {

RectT<double> PointsBounds(const List<PointT<double>>& points)
{
    if (points.size() < 2) return RectT<double>();
    const List_element<PointT<double>>* e = points.first_element();
    RectT<double> r(e->value.x, e->value.y, e->value.x, e->value.y);
    for (; e; e = e->next) {
        r.x1 = std::min(r.x1, e->value.x);
        r.x2 = std::max(r.x2, e->value.x);
        r.y1 = std::max(r.y1, e->value.y);
        r.y2 = std::min(r.y2, e->value.y);
    }
    return r;
}

void CopyPoints(List<PointT<double>>& to, const List<PointT<double>>& from)
{
    for (const List_element<PointT<double>>* e = from.first_element(); e; e = e->next) to.append(e->value);
}

UICClassData& PreviewBackground()
{
    static UICClassData* data = [] {
        auto* d = new UICClassData;
        d->brush = wxBrush(wxColour(200, 200, 255), wxBRUSHSTYLE_SOLID);
        uiCanvas::AddCommonMenus(d->menu, true);
        return d;
    }();
    return *data;
}

}  // namespace

zrPolygonPreviewDialog_uiPolygon::zrPolygonPreviewDialog_uiPolygon(const List<PointT<double>>& p, const wxColour& c)
    : brush(c, wxBRUSHSTYLE_SOLID)
{
    CopyPoints(points, p);
}

void zrPolygonPreviewDialog_uiPolygon::Draw(uiDrawOptions& o)
{
    o.dc->SetPen(*wxBLACK_PEN);
    o.dc->SetBrush(brush);
    o.UCS_DrawPolygon(points);
}

RectT<double> zrPolygonPreviewDialog_uiPolygon::getObjBoundingRect() { return PointsBounds(points); }

zrPolygonPreviewDialog_uiPolyline::zrPolygonPreviewDialog_uiPolyline(const List<PointT<double>>& p,
                                                                     const wxColour& c, int width)
    : pen(c, width, wxPENSTYLE_SOLID)
{
    CopyPoints(points, p);
}

void zrPolygonPreviewDialog_uiPolyline::Draw(uiDrawOptions& o)
{
    o.dc->SetPen(pen);
    o.dc->SetBrush(*wxTRANSPARENT_BRUSH);
    o.UCS_DrawCurve(points);
}

RectT<double> zrPolygonPreviewDialog_uiPolyline::getObjBoundingRect() { return PointsBounds(points); }

void zrAddPolygonToCanvas(uiCanvas& canvas, const List<PointT<double>>& points, const wxColour& colour, int layer,
                          RectT<double>* bounds)
{
    auto* obj = new zrPolygonPreviewDialog_uiPolygon(points, colour);
    canvas.AddObject(obj, layer, true);
    canvas.InvalidateRect(obj->getInvalidateRect());
    canvas.RefreshNow(false, nullptr);
    if (bounds) zrAccumulateRectBasic(*bounds, obj->getBoundingRect());
}

void zrAddPolylineToCanvas(uiCanvas& canvas, const List<PointT<double>>& points, const wxColour& colour, int width,
                           int layer, RectT<double>* bounds)
{
    auto* obj = new zrPolygonPreviewDialog_uiPolyline(points, colour, width);
    canvas.AddObject(obj, layer, true);
    canvas.InvalidateRect(obj->getInvalidateRect());
    canvas.RefreshNow(false, nullptr);
    if (bounds) zrAccumulateRectBasic(*bounds, obj->getBoundingRect());
}

zrPolygonPreviewDialog::zrPolygonPreviewDialog(wxWindow* parent, const wxString& title, const wxPoint& pos,
                                               const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, pos, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    canvas = new uiCanvas(this, wxDefaultPosition, wxSize(400, 200), 0, true);
    canvas->setSelectionEditor(new UICObjectEditor);
    canvas->setBackgroundUICClass(PreviewBackground());
    canvas->setBorderWidth(0);
    canvas->EnableRulers(true, true);
    canvas->EnableScrollBars(true, true);
    canvas->SetSize(400, 200);
    Rescale();
    canvas->AddLayer(UI_LAYER_VISIBLE | UI_LAYER_COLOURED);
    shapeLayer = canvas->AddLayer(UI_LAYER_VISIBLE | UI_LAYER_COLOURED);
    canvas->setActiveLayer(shapeLayer);
    canvas->SetNormalTool();
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(canvas, 1, wxEXPAND);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
    Layout();
    if (pos == wxDefaultPosition)
        Centre(wxBOTH);
    else
        zrCheckWindowOnScreen(this);
}

void zrPolygonPreviewDialog::AddPolygon(const List<PointT<double>>& points, const wxColour& colour)
{
    zrAddPolygonToCanvas(*canvas, points, colour, shapeLayer, &bounds);
    Rescale();
}

void zrPolygonPreviewDialog::AddPolyline(const List<PointT<double>>& points, const wxColour& colour, int width)
{
    zrAddPolylineToCanvas(*canvas, points, colour, width, shapeLayer, &bounds);
    Rescale();
}

void zrPolygonPreviewDialog::SetAxes(const wxString& xLabel, const wxString& yLabel, bool flip)
{
    canvas->setRulerLabels(xLabel, yLabel);
    flipY = flip;
    Rescale();
}

void zrPolygonPreviewDialog::Rescale()
{
    RectT<double> c;
    if (DRectIsZeroSize(bounds)) {
        c = RectT<double>(-1, 1, 1, -1);
    } else {
        c = bounds;
        zrGrowRect(c, (bounds.x2 - bounds.x1) / 10, std::fabs(bounds.y1 - bounds.y2) / 10);
    }
    if (flipY) std::swap(c.y1, c.y2);
    canvas->setContainerRect(c, 0, 1);
    canvas->RefreshNow(true, nullptr);
}
