// Editing 2-D shapes in a dialog: editors registered per exact shape class
// build the editing control and apply its values; the generic panel shows
// that control beside a preview canvas, the generic dialog adds "&Apply"
// (closes only when the editor accepted the values) and "&Cancel".
#ifndef ZRCORE_CANVAS_ZRSHAPEEDITOR_H
#define ZRCORE_CANVAS_ZRSHAPEEDITOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/dialog.h>
#include <wx/panel.h>

#include "zrcore/object/zrobject.h"

class ZRShape;
class uiCanvas;

class ZRShapeEditor : public ZRObject {
public:
    virtual wxWindow* CreateEditControl(wxWindow* parent, ZRShape* shape) = 0;
    // False when the control's values cannot be applied.
    virtual bool ApplyEditControl(wxWindow* control, ZRShape* shape) = 0;
};

class ZRShapeEditorFactory {
public:
    static void RegisterShapeEditor(zrClassInfo* shapeClass, zrClassInfo* editorClass);
    // An editor for the shape's exact class (base classes are not
    // searched), or null; the caller owns it.
    static ZRShapeEditor* CreateEditorForShape(ZRShape* shape);
    static bool ShapeHasEditor(ZRShape* shape);
};

class ZRGenericShapeEditorPanel : public wxPanel {
public:
    // The shape must have an editor (ShapeHasEditor).
    ZRGenericShapeEditorPanel(wxWindow* parent, ZRShape* shape, const wxPoint& pos, const wxSize& size);
    ~ZRGenericShapeEditorPanel() override;
    virtual bool Apply();

    ZRShape* shape;
    ZRShapeEditor* editor;
    wxWindow* editControl;
    uiCanvas* preview;
};

class ZRGenericShapeEditorDialog : public wxDialog {
public:
    ZRGenericShapeEditorDialog(wxWindow* parent, ZRShape* shape, const wxString& title);
    void OnOk(wxCommandEvent& e);

    ZRGenericShapeEditorPanel* panel;

private:
    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
