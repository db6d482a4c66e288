// Canvas objects: the contract between a canvas and everything it shows
// (drawing, hit testing, geometry, moving and resizing, selection of the
// whole object or of its parts, property editing, right-click menus), the
// per-class record of pen, brush and menu, the axis-parallel rectangle that
// most objects derive from, the background object and the object reference.
//
// Coordinates are the canvas's user coordinates, y up; a rectangle is
// normalised when x1 <= x2 and y1 >= y2.
#ifndef ZRCORE_CANVAS_UICOBJECT_H
#define ZRCORE_CANVAS_UICOBJECT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/brush.h>
#include <wx/gdicmn.h>
#include <wx/menu.h>
#include <wx/pen.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrobject.h"

class uiDrawOptions;
class uiCanvas;
class uiLayer;

// Pen, brush and right-click menu shared by every object of one class.
// The program keeps one per class for the life of the process; objects
// point to it and never own it.
class UICClassData {
public:
    UICClassData() = default;
    UICClassData(const UICClassData&) = delete;
    UICClassData& operator=(const UICClassData&) = delete;

    wxPen pen;
    wxBrush brush;
    wxMenu menu;
};

class UICObject : public ZRObject {
public:
    static zrClassInfo cinfo_UICObject;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_UICObject; }

    UICObject();
    explicit UICObject(UICClassData* data);
    UICObject(const UICObject& other);
    UICObject& operator=(const UICObject& other);

    zrClassInfo* getClassInfo() const override;
    ~UICObject() override;

    // ---- the canvas's virtual operations, in slot order ----
    virtual void Draw(uiDrawOptions& options) = 0;
    virtual void DrawLayer(uiDrawOptions& options, int layer);
    virtual void DrawSelection(uiDrawOptions& options);
    virtual bool Contains(const PointT<double>& p) const = 0;
    virtual bool ContainsInLayer(const PointT<double>& p, int layer) const;
    virtual RectT<double> getObjBoundingRect();
    virtual RectT<double> getBoundingRect() = 0;
    virtual RectT<double> getInvalidateRect();
    virtual double getBoundingCircle() const = 0;
    virtual bool CanMove();
    virtual bool CanResize();
    virtual bool CanRotate();
    virtual PointT<double> getPosition();
    virtual PointT<double> getRotationCentre();
    virtual double getAngle();
    virtual void Move(const PointT<double>& position);
    virtual void Resize(double width, double height, const PointT<double>& position);
    virtual void Resize(const RectT<double>& r);
    virtual void Rotate(double angle);
    virtual void GenerateMoveCommand(const PointT<double>& oldPosition);
    virtual void GenerateResizeCommand(double width, double height, const PointT<double>& position);
    virtual void GenerateResizeCommand(const RectT<double>& r);
    virtual void GenerateRotateCommand(double angle);
    virtual void OnStartMove();
    virtual void OnFinishMove();
    virtual void OnStartResize();
    virtual void OnFinishResize();
    virtual void OnStartRotate();
    virtual void OnFinishRotate();
    virtual bool ContainedBy(const RectT<double>& r);
    virtual bool IsOutsideOf(const RectT<double>& r);
    virtual void MoveBeyond(UICObject& other, bool vertical, uiCanvas& canvas);
    virtual wxMenu* GetRightClickMenu(const PointT<double>& p);
    virtual void OnEditProperties();
    virtual void OnEditPropertiesAtPosition(const PointT<double>& p);
    virtual void OnEditSelectedPartsProperties();
    virtual void OnStartEdit();
    virtual void OnFinishEdit();
    virtual ZRObject* getPrjObject() const;
    virtual void setPrjObject(ZRObject* object);
    virtual UICObject* getParentUi();
    virtual UICClassData* getUIClassData();
    virtual void setUIClassData(UICClassData* data);
    virtual void OnAdd(uiCanvas& canvas);
    virtual void OnRemove(uiCanvas& canvas);
    virtual void RaiseStartPropertyChanges(bool* changed);
    virtual void RaiseFinishPropertyChanges();
    virtual ZRString getName();
    virtual void SelectParts();
    virtual void SelectPartsInRect(const RectT<double>& r);
    virtual void SelectAtPosition(const PointT<double>& p);
    virtual void UnselectParts();
    virtual void UnselectAtPosition(const PointT<double>& p);
    virtual bool IsPartSelected();
    virtual bool IsSelectedAtPosition(const PointT<double>& p);
    virtual void RemoveSelectedParts();
    // ---- end of the virtual operations ----

    void Select() { selected = true; }
    void Unselect() { selected = false; }
    void setSelected(bool s) { selected = s; }
    bool getSelected() const { return selected; }
    bool IsSelected() const { return selected; }
    bool CanSelect() const { return canSelect; }
    bool CanMultiSelect() const { return canMultiSelect; }
    bool CanCopy() const { return canCopy; }
    bool IsOwned() const { return owned; }
    wxMenu* getMenu() const { return classData ? &classData->menu : nullptr; }
    int getShowResizeHandleFlags() const { return showResizeHandleFlags; }
    void setShowResizeHandleFlags(int f) { showResizeHandleFlags = f; }

    UICClassData* classData;
    bool selected;
    bool canSelect;
    bool canMultiSelect;
    bool canCopy;
    int showResizeHandleFlags;
    ZRObject* prjObject;
    bool owned;
};

class UICRectangle : public UICObject {
public:
    static zrClassInfo cinfo_UICRectangle;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_UICRectangle; }

    UICRectangle();
    UICRectangle(UICClassData* data, const RectT<double>& r);
    UICRectangle(const UICRectangle& other);
    UICRectangle& operator=(const UICRectangle& other);

    zrClassInfo* getClassInfo() const override;
    ~UICRectangle() override;

    void Draw(uiDrawOptions& options) override;
    void DrawSelection(uiDrawOptions& options) override;
    bool Contains(const PointT<double>& p) const override;
    RectT<double> getBoundingRect() override;
    double getBoundingCircle() const override;
    PointT<double> getPosition() override;
    void Move(const PointT<double>& position) override;
    void Resize(double width, double height, const PointT<double>& position) override;
    void Resize(const RectT<double>& r) override;
    bool ContainedBy(const RectT<double>& r) override;
    bool IsOutsideOf(const RectT<double>& r) override;

    const RectT<double>& getRect() const { return rect; }

    RectT<double> rect;

protected:
    // The device rectangle with both corner pixels, ordered.
    wxRect DeviceRect(uiDrawOptions& options) const;
};

// A rectangle over the whole plane that paints nothing itself: it carries
// the background's class data (brush, menu).
class uiBackgroundObject : public UICRectangle {
public:
    static zrClassInfo cinfo_uiBackgroundObject;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_uiBackgroundObject; }

    uiBackgroundObject();
    explicit uiBackgroundObject(UICClassData* data);
    uiBackgroundObject(const uiBackgroundObject& other);
    uiBackgroundObject& operator=(const uiBackgroundObject& other) = default;

    zrClassInfo* getClassInfo() const override;
    void Draw(uiDrawOptions& options) override;
};

// An object of a canvas with its place: 1-based index in its layer, the
// layer's 1-based index and the layer in whose drawing it was found.
struct uiObjRef {
    uiObjRef() : object(nullptr), index(0), layer(0), drawLayer(0) {}
    uiObjRef(UICObject* o, int i, int l) : object(o), index(i), layer(l), drawLayer(l) {}
    uiObjRef(UICObject* o, int i, int l, int d) : object(o), index(i), layer(l), drawLayer(d) {}

    UICObject* object;
    int index;
    int layer;
    int drawLayer;
};

// Plain records for editors that draw resize handles.
struct uiResizeHandleInfo {
    int a = 0;
    int b = 0;
    double c = 0;
    double d = 0;
    double e = 0;
};

struct uiResizeHandlesInfo {
    double header[2] = {0, 0};
    double values[4] = {0, 0, 0, 0};
    uiResizeHandleInfo handles[8];
};

ZRCORE_API_END
#endif
