// The base of the editors through which the user works on a canvas: an
// editor is attached to a layer and optionally to one object (its editee),
// receives the canvas's mouse and key events in user coordinates and
// answers true for every event it consumes; the base declines them all.
#ifndef ZRCORE_CANVAS_UICOBJECTEDITOR_H
#define ZRCORE_CANVAS_UICOBJECTEDITOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/event.h>
#include <wx/gdicmn.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/object/zrobject.h"

class UICObject;
class uiLayer;
class uiCanvas;
class uiDrawOptions;
class RectTransform;

class UICObjectEditor : public ZRObject {
public:
    static zrClassInfo cinfo_UICObjectEditor;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_UICObjectEditor; }

    UICObjectEditor() : editee(nullptr), layer(nullptr) {}
    UICObjectEditor(const UICObjectEditor& other) = default;
    UICObjectEditor& operator=(const UICObjectEditor& other) = default;

    zrClassInfo* getClassInfo() const override;
    ~UICObjectEditor() override;

    virtual void Draw(uiDrawOptions& options);
    virtual RectT<double> getBoundingRect();
    virtual RectT<double> getInvalidateRect();
    virtual void setEditee(UICObject* object);
    virtual UICObject* getEditee();
    virtual void setLayer(uiLayer* l);
    virtual uiLayer* getLayer();
    virtual uiCanvas& getCanvas();
    virtual RectTransform& getRectTransform();
    virtual bool OnStartDrag(wxMouseEvent& e, PointT<double>& p);
    virtual bool OnMoving(wxMouseEvent& e, PointT<double>& p);
    virtual bool OnEntering(wxMouseEvent& e, PointT<double>& p);
    virtual bool OnLeaving(wxMouseEvent& e, PointT<double>& p);
    virtual bool OnLeftDown(wxMouseEvent& e, PointT<double>& p);
    virtual bool OnLeftDoubleClick(wxMouseEvent& e, PointT<double>& p);
    virtual bool OnLeftUp(wxMouseEvent& e, PointT<double>& p);
    virtual bool OnRightDown(wxMouseEvent& e, PointT<double>& p);
    virtual bool OnRightUp(wxMouseEvent& e, PointT<double>& p);
    virtual bool OnKeyEvent(wxKeyEvent& e);
    virtual bool OnKeyDownEvent(wxKeyEvent& e);
    virtual bool OnKeyUpEvent(wxKeyEvent& e);
    virtual bool IsEditeeHit(const PointT<double>& p);
    virtual bool IsEditeeHandleHit(const wxPoint& p);
    virtual bool IsEditeeHandleEnabled(const wxPoint& p);
    virtual void OnEditeeSet();
    virtual void OnEditeeUnset();
    virtual void OnEditeeUpdated();

    UICObject* editee;
    uiLayer* layer;
};

ZRCORE_API_END
#endif
