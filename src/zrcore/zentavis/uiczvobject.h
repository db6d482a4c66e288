// Charts as objects on a drawing canvas: the object owns a chart widget,
// which records its drawing in its own coordinates; the canvas's paint
// replays the widget's display list scaled into the object's rectangle.
// A multi-object holds any number of widgets, each on its own rectangle.
#ifndef ZRCORE_ZENTAVIS_UICZVOBJECT_H
#define ZRCORE_ZENTAVIS_UICZVOBJECT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgrowarray.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/zentavis/zvwidget.h"

class UICZVObject : public UICRectangle {
public:
    static zrClassInfo cinfo_UICZVObject;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_UICZVObject; }

    UICZVObject();
    ~UICZVObject() override;
    UICZVObject(const UICZVObject&) = delete;
    UICZVObject& operator=(const UICZVObject&) = delete;

    zrClassInfo* getClassInfo() const override;
    void Draw(uiDrawOptions& options) override;
    virtual void Clear();
    void SetAccurate(bool accurate) { widget.GetDC().SetAccurate(accurate); }

    zvZentavisW widget;
};

class UICZVElement {
public:
    UICZVElement(zvZentavisW* w, const RectT<double>& r) : widget(w), rect(r) {}
    ~UICZVElement() { delete widget; }
    UICZVElement(const UICZVElement&) = delete;
    UICZVElement& operator=(const UICZVElement&) = delete;

    zvZentavisW* widget;
    RectT<double> rect;
};

class UICZVMultiObject : public UICRectangle {
public:
    static zrClassInfo cinfo_UICZVMultiObject;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_UICZVMultiObject; }

    UICZVMultiObject();
    ~UICZVMultiObject() override;
    UICZVMultiObject(const UICZVMultiObject&) = delete;
    UICZVMultiObject& operator=(const UICZVMultiObject&) = delete;

    zrClassInfo* getClassInfo() const override;
    void Draw(uiDrawOptions& options) override;
    // The multi-object takes over the widget.
    void AddElement(zvZentavisW* widget, const RectT<double>& rect);
    // Deletes every element (and its widget); the object can take new ones.
    void Clear();
    // For the elements present now.
    void SetAccurate(bool accurate);
    int CountElements() const { return elements.Size(); }

    UICZVElementArray elements{256};
};

ZRCORE_API_END
#endif
