// A layer of a canvas: an ordered list of canvas objects (first at the
// bottom) with flags, two editor slots, an active object and, for layers
// whose objects form a row or a column, the two object-list cursors of the
// ordered selection.  A layer owns exactly the objects added with the owned
// flag; a copy of a layer refers to the same objects and owns none of them.
//
// Gap indices run from 0 (before the first object) to the count (after the
// last); list positions are 1-based.
#ifndef ZRCORE_CANVAS_UILAYER_H
#define ZRCORE_CANVAS_UILAYER_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/canvas/uicobject.h"

class UICObjectEditor;
class uiCanvas;
class RectTransform;

enum {
    UI_LAYER_COLOURED = 1,
    UI_LAYER_VISIBLE = 2,
    UI_LAYER_XORDERED = 4,
    UI_LAYER_YORDERED = 8,
    UI_LAYER_PLACED = 16,
    UI_LAYER_SPANS_LAYERS = 64,
    UI_LAYER_SHOWS_OTHERS = 128
};

class uiLayer {
public:
    uiLayer();
    explicit uiLayer(int flags);
    // Shares the other layer's objects without owning any of them.
    uiLayer(const uiLayer& other);
    uiLayer& operator=(const uiLayer& other);
    virtual ~uiLayer();

    virtual void AddObject(UICObject* object, bool owned);
    virtual void InsertObject(UICObject* object, int position, bool owned);
    virtual void ReinsertObject(UICObject* object, int position, bool owned);
    virtual bool RemoveObject(UICObject* object);
    virtual void RemoveObject(int position);
    virtual bool DetachObject(UICObject* object);
    virtual void DetachObject(int position);
    virtual void DettachObject(UICObject* object);
    virtual void InvalidateRect(const RectT<double>& r);
    virtual void RefreshNow(bool all);
    virtual void DrawInsertCursor(wxDC& dc, UICObject* before, UICObject* after);
    virtual void DrawInsertCursor(wxDC& dc);
    virtual void UpdateOrderedSelections(int anchor, int cursor);

    void ClearObjects();
    List<UICObject*>& getObjects() { return objects; }
    UICObject* getObject(int position) { return objects[position]; }
    int getNumObjects() const { return objects.size(); }

    int getFlags() const { return flags; }
    void setFlags(int f) { flags = f; }
    bool IsVisible() const { return (flags & UI_LAYER_VISIBLE) != 0; }
    bool IsXOrdered() const { return (flags & UI_LAYER_XORDERED) != 0; }
    bool IsYOrdered() const { return (flags & UI_LAYER_YORDERED) != 0; }
    bool IsOrdered() const { return (flags & (UI_LAYER_XORDERED | UI_LAYER_YORDERED)) != 0; }
    void setXOrdered(bool placed);
    void setYOrdered(bool placed);
    const wxPen& getLayerPen(const wxPen& pen) const;
    const wxBrush& getLayerBrush(const wxBrush& brush) const;

    uiCanvas* getCanvas() const { return canvas; }
    void setCanvas(uiCanvas* c) { canvas = c; }
    RectTransform& getRectTransform();

    UICObjectEditor* getLayerEditor() const { return layerEditor; }
    void setLayerEditor(UICObjectEditor* editor);
    UICObjectEditor* getObjectEditor() const { return objectEditor; }
    void setObjectEditor(UICObjectEditor* editor);
    UICObject* getActiveObject() const { return activeObject; }
    void setActiveObject(UICObject* object);

    void SelectAll();
    void UnselectAll();
    int GetNumSelectedObjects();
    int GetNumPartSelectedObjects();
    void getSelectionList(List<UICObject*>& objects, List<uiLayer*>* layers);
    void GetPartSelectionList(List<UICObject*>& objects, List<uiLayer*>* layers);
    void getSelectionList(List<uiObjRef>& refs, int layer);

    void SetObjListCursors(int anchor, int cursor) { UpdateOrderedSelections(anchor, cursor); }
    void GetObjListCursors(int& anchor, int& cursor) const
    {
        anchor = anchorPosn;
        cursor = cursorPosn;
    }
    int getCursorPosn() const { return cursorPosn; }
    int getInsertPosn() const { return cursorPosn + 1; }
    double getSelectedObjClickPosn(wxPoint& devicePoint);
    // True (and the device rectangle) when an insert cursor is showing.
    bool getInsertCursorDevRect(wxRect& r);

    UICObjectEditor* layerEditor;
    UICObjectEditor* objectEditor;
    UICObject* activeObject;
    List<UICObject*> objects;
    uiCanvas* canvas;
    int flags;
    int cursorPosn;
    int anchorPosn;

private:
    // The object at a gap (0 and beyond the count: none).
    UICObject* ObjectAtGap(int gap);
    void ForgetObject(UICObject* obj);
    void InvalidateSelectionMark(UICObject* obj);
    void InvalidateInsertCursor();
    bool sharesObjects = false;  // a copy: refers to objects another layer owns
};

ZRCORE_API_END
#endif
