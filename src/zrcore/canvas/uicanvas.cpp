#include "zrcore/canvas/uicanvas.h"

#include <utility>

#include "zrcore/base/zrnumutil.h"

#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uicobjecteditor.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/materials/zrgeometry.h"

uiCanvas::uiCanvas(wxWindow* parent, const wxPoint& pos, const wxSize& size, long style, bool)
    : wxWindow(parent, wxID_ANY, pos, size, style), activeLayer(nullptr), selectionFocus(nullptr)
{
    transform.SetDevRect(wxRect(0, 0, 1, 1));
    transform.SetUsrRect(RectT<double>(0, 1, 1, 0));
}

uiCanvas::~uiCanvas()
{
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next) delete e->value;
    layers.unalloc();
}

void uiCanvas::setZoomRect(const RectT<double>& r)
{
    zoomRect = r;
    transform.SetUsrRect(r);
    Invalidate();
}

int uiCanvas::AddLayer(uiLayer* layer)
{
    layer->setCanvas(this);
    layers.append(layer);
    if (!activeLayer) activeLayer = layer;
    return layers.size();
}

int uiCanvas::AddLayer(int flags) { return AddLayer(new uiLayer(flags)); }

uiLayer& uiCanvas::getLayer(int index) { return *layers[index]; }

void uiCanvas::setActiveLayer(int index) { activeLayer = layers[index]; }

int uiCanvas::getActiveLayerIndex() const
{
    int i = 1;
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next, ++i)
        if (e->value == activeLayer) return i;
    return -1;
}

void uiCanvas::AssociateEditor(UICObjectEditor* editor, zrClassInfo* classInfo)
{
    editorAssociations[classInfo] = editor;
}

UICObjectEditor* uiCanvas::GetAssociatedEditor(UICObject* object) const
{
    if (!object) return nullptr;
    auto it = editorAssociations.find(object->getClassInfo());
    return it == editorAssociations.end() ? nullptr : it->second;
}

void uiCanvas::Invalidate()
{
    dirtyRect = zoomRect;
    if (dirtyRect.x1 > dirtyRect.x2) std::swap(dirtyRect.x1, dirtyRect.x2);
    if (dirtyRect.y1 < dirtyRect.y2) std::swap(dirtyRect.y1, dirtyRect.y2);
    Refresh(false);
}

void uiCanvas::InvalidateRect(const RectT<double>& r)
{
    RectT<double> n = r;
    if (n.x1 > n.x2) std::swap(n.x1, n.x2);
    if (n.y1 < n.y2) std::swap(n.y1, n.y2);
    zrAccumulateRect(dirtyRect, n);
    const wxRect d = transform.ToDevValidated(n);
    Refresh(false, &d);
}

void uiCanvas::InvalidateGrownRect(const RectT<double>& r, int dx, int dy)
{
    RectT<double> n = r;
    if (n.x1 > n.x2) std::swap(n.x1, n.x2);
    if (n.y1 < n.y2) std::swap(n.y1, n.y2);
    zrGrowRect(n, transform.ToUsrDistanceX(dx), transform.ToUsrDistanceY(dy));
    InvalidateRect(n);
}

void uiCanvas::InvalidateDevRect(const wxRect& r) { InvalidateRect(transform.ToUsrValidated(r)); }

bool uiCanvas::HasDirtyRegions() const { return !DRectIsZeroSize(dirtyRect); }

void uiCanvas::RefreshNow(bool all, wxDC*)
{
    if (all) Invalidate();
    Update();
}

void uiCanvas::OnMoveObjListCursors(int, int) {}
