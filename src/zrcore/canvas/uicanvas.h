// The canvas window: layers of canvas objects shown through a transform
// from the visible user rectangle (the zoom rectangle) to the drawing area.
//
// This is the part of the window that layers, objects, editors and drawing
// options rely on: the transform and placement stack, the zoom rectangle,
// the layer list with its active layer, the selection focus, the editor
// associations, and the invalidation of areas to repaint (accumulated in
// the dirty rectangle).  Temporary marks (selection marks, insert cursor)
// are overlay state that the paint handler draws over the picture;
// "erasing" one is a repaint of its area.
#ifndef ZRCORE_CANVAS_UICANVAS_H
#define ZRCORE_CANVAS_UICANVAS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <unordered_map>

#include <wx/window.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrtransform.h"
#include "zrcore/canvas/uitransform.h"

class uiLayer;
class UICObject;
class UICObjectEditor;
class zrClassInfo;

class uiCanvas : public wxWindow {
public:
    uiCanvas(wxWindow* parent, const wxPoint& pos, const wxSize& size, long style, bool withToolButton);
    ~uiCanvas() override;

    const RectT<double>& getZoomRect() const { return zoomRect; }
    const RectT<double>& getVisibleRect() const { return zoomRect; }
    // The visible user rectangle (the transform's user rectangle).
    void setZoomRect(const RectT<double>& r);
    RectTransform& getRectTransform() { return transform; }
    zrMatrixStack& getMatrixStack() { return matrixStack; }
    PointT<double> ToUsr(const wxPoint& p) const { return transform.ToUsr(p); }
    wxPoint ToDev(double x, double y) const { return transform.ToDev(x, y); }

    // Layers: owned by the canvas, painted first to last, 1-based.
    int AddLayer(uiLayer* layer);
    int AddLayer(int flags);
    uiLayer& getLayer(int index);
    int getNumLayers() const { return layers.size(); }
    void setActiveLayer(int index);
    void setActiveLayer(uiLayer* layer) { activeLayer = layer; }
    uiLayer* getActiveLayer() const { return activeLayer; }
    int getActiveLayerIndex() const;

    UICObject* getSelectionFocus() const { return selectionFocus; }
    void setSelectionFocus(UICObject* object) { selectionFocus = object; }

    // Which editor edits the active object of a class (entries not owned;
    // the later association of a class replaces the earlier).
    void AssociateEditor(UICObjectEditor* editor, zrClassInfo* classInfo);
    UICObjectEditor* GetAssociatedEditor(UICObject* object) const;

    virtual void Invalidate();
    virtual void InvalidateRect(const RectT<double>& r);
    virtual void InvalidateGrownRect(const RectT<double>& r, int dx, int dy);
    virtual void InvalidateDevRect(const wxRect& r);
    virtual bool HasDirtyRegions() const;
    virtual void RefreshNow(bool all, wxDC* dc);
    virtual void OnMoveObjListCursors(int anchor, int cursor);

    // The area waiting to be repainted (zero size: nothing).
    const RectT<double>& getDirtyRect() const { return dirtyRect; }
    void ClearDirtyRect() { dirtyRect = RectT<double>(); }

protected:
    RectT<double> zoomRect;
    RectTransform transform;
    zrMatrixStack matrixStack;
    uiLayer* activeLayer;
    List<uiLayer*> layers;
    std::unordered_map<const zrClassInfo*, UICObjectEditor*> editorAssociations;
    RectT<double> dirtyRect;
    UICObject* selectionFocus;
};

ZRCORE_API_END
#endif
