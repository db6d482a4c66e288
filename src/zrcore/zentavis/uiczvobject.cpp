/*
 * Paints chart widgets as objects on a drawing canvas. Both object classes pass a widget and its
 * rectangle to one helper, which converts the rectangle to device coordinates, sets scale and
 * origin for a single paint, calls DoPaint and then puts the old mapping back. The single object
 * holds its widget as a member, while the multi-object owns a list of heap widgets that Clear
 * deletes. The class infos carry the factory functions that create the two kinds.
 */
#include "zrcore/zentavis/uiczvobject.h"

#include <wx/dc.h>
#include <wx/window.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uitransform.h"

namespace {

ZRObject* NewUICZVObject() { return new UICZVObject; }
ZRObject* NewUICZVMultiObject() { return new UICZVMultiObject; }

// How one widget's paint into a rectangle ended.
enum class DrawResult { Drawn, Skipped, Hosted };

DrawResult DrawWidget(zvZentavisW& w, const RectT<double>& r, uiDrawOptions& o, const char* hostedMessage, int line)
{
    // A widget that already sits on a canvas is refused before anything is changed, and the caller
    // learns of it through Hosted.
    if (w.getCanvas()) {
        CodeError(hostedMessage, "zrutils/ui/uiczvObject", line);
        return DrawResult::Hosted;
    }
    if (o.canvas) w.errorParent = static_cast<wxWindow*>(o.canvas)->GetParent();
    if (!w.ValidObject() || !o.transform || !o.dc) return DrawResult::Skipped;
    const PointT<double> p1 = o.transform->ToDevAccurate(r.x1, r.y1);
    const PointT<double> p2 = o.transform->ToDevAccurate(r.x2, r.y2);
    // The factors map the widget's own size onto the rectangle: 200 device units for a devWidth of
    // 800 give fx 0.25. A zero factor means the rectangle has collapsed in one direction, so
    // nothing is painted.
    const double fx = (p2.x - p1.x) / w.devWidth, fy = (p2.y - p1.y) / w.devHeight;
    if (fx == 0 || fy == 0) return DrawResult::Skipped;
    wxDC& dc = *o.dc;
    zvDC& wdc = w.GetDC();
    // An accurate widget context carries its own scale and origin, so the mapping goes there;
    // otherwise it goes on the target context.
    if (wdc.IsAccurate()) {
        double sx = 1, sy = 1;
        int ox = 0, oy = 0;
        wdc.GetUserScale(sx, sy);
        wdc.GetDeviceOrigin(ox, oy);
        wdc.SetUserScale(sx * fx, sy * fy);
        // The shift uses the scale from before the change: with sx 2, p1.x 50 and ox 10 the new
        // origin is 110.
        wdc.SetDeviceOrigin(int(sx * p1.x + ox), int(sy * p1.y + oy));
        w.DoPaint(&dc);
        wdc.SetUserScale(sx, sy);
        wdc.SetDeviceOrigin(ox, oy);
    } else {
        double sx = 1, sy = 1;
        dc.GetUserScale(&sx, &sy);
        const wxPoint o0 = dc.GetDeviceOrigin();
        dc.SetUserScale(sx * fx, sy * fy);
        dc.SetDeviceOrigin(int(sx * p1.x + o0.x), int(sy * p1.y + o0.y));
        w.DoPaint(&dc);
        dc.SetUserScale(sx, sy);
        dc.SetDeviceOrigin(o0.x, o0.y);
    }
    return DrawResult::Drawn;
}

}  // namespace

zrClassInfo UICZVObject::cinfo_UICZVObject("UICZVObject", &UICRectangle::cinfo_UICRectangle, nullptr, NewUICZVObject);
zrClassInfo UICZVMultiObject::cinfo_UICZVMultiObject("UICZVMultiObject", &UICRectangle::cinfo_UICRectangle, nullptr,
                                                     NewUICZVMultiObject);

UICZVObject::UICZVObject() : UICRectangle(nullptr, RectT<double>(0, 0, 0, 0)) { widget.SetBorders(0, 0, 0, 0); }

UICZVObject::~UICZVObject() = default;

zrClassInfo* UICZVObject::getClassInfo() const { return &cinfo_UICZVObject; }

void UICZVObject::Clear() { widget.Clear(); }

void UICZVObject::Draw(uiDrawOptions& options)
{
    DrawWidget(widget, getBoundingRect(), options,
               "Code Error in UICZVObject::Draw - the widget must not be inserted ANYWHERE else before being "
               "inserted into the UICZVObject",
               38);
}

UICZVMultiObject::UICZVMultiObject() : UICRectangle(nullptr, RectT<double>(0, 0, 0, 0)) {}

UICZVMultiObject::~UICZVMultiObject() { Clear(); }

zrClassInfo* UICZVMultiObject::getClassInfo() const { return &cinfo_UICZVMultiObject; }

void UICZVMultiObject::AddElement(zvZentavisW* w, const RectT<double>& r)
{
    UICZVElement* e = new UICZVElement(w, r);
    elements.Add(e);
}

void UICZVMultiObject::Clear()
{
    for (int i = 0; i < elements.Size(); ++i) {
        delete elements[i];
        elements[i] = nullptr;
    }
    elements.Clear();
}

void UICZVMultiObject::SetAccurate(bool accurate)
{
    for (int i = 0; i < elements.Size(); ++i)
        if (UICZVElement* e = elements[i])
            if (e->widget) e->widget->GetDC().SetAccurate(accurate);
}

void UICZVMultiObject::Draw(uiDrawOptions& options)
{
    // Widgets are painted in list order, so later ones go over earlier ones. A skipped widget does
    // not stop the rest, a hosted one does.
    const int n = elements.Size();
    for (int i = 0; i < n; ++i) {
        UICZVElement* e = elements[i];
        if (!e || !e->widget) continue;
        if (DrawWidget(*e->widget, e->rect, options,
                       "Code Error in UICZVMultiObject::Draw - the widget must not be inserted ANYWHERE else before "
                       "being inserted into the UICZVObject",
                       271) == DrawResult::Hosted)
            return;
    }
}
