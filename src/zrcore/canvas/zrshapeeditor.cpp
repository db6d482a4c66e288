/*
 * Maps a shape class to an editor class and puts the editor found to work in a panel and a dialog.
 * Registration fills one table for the whole program; CreateEditorForShape reads it to make a
 * fresh editor, which the panel owns, using it first to build the control and later to apply its
 * values. An editor class has to be registered before a panel for its shapes is constructed, since
 * the panel looks it up once, in its constructor.
 */
#include "zrcore/canvas/zrshapeeditor.h"

#include <unordered_map>

#include <wx/button.h>
#include <wx/sizer.h>

#include "zrcore/canvas/uicanvas.h"
#include "zrcore/materials/zrshape.h"

namespace {

// A function-local static is built on first use, so registration may run during the static
// initialisation of another source file.
std::unordered_map<const zrClassInfo*, zrClassInfo*>& ShapeEditorClasses()
{
    static std::unordered_map<const zrClassInfo*, zrClassInfo*> map;
    return map;
}

UICClassData& ShapePreviewBackground()
{
    static UICClassData data;
    return data;
}

}  // namespace

void ZRShapeEditorFactory::RegisterShapeEditor(zrClassInfo* shapeClass, zrClassInfo* editorClass)
{
    // A second registration for the same class replaces the first.
    ShapeEditorClasses()[shapeClass] = editorClass;
}

ZRShapeEditor* ZRShapeEditorFactory::CreateEditorForShape(ZRShape* shape)
{
    if (!shape) return nullptr;
    auto it = ShapeEditorClasses().find(shape->getClassInfo());
    if (it == ShapeEditorClasses().end()) return nullptr;
    ZRObject* obj = it->second->CreateObject();
    auto* editor = dynamic_cast<ZRShapeEditor*>(obj);
    // An object that is no ZRShapeEditor is deleted here; the caller sees null, as for an
    // unregistered class.
    if (!editor) delete obj;
    return editor;
}

bool ZRShapeEditorFactory::ShapeHasEditor(ZRShape* shape)
{
    return shape && ShapeEditorClasses().count(shape->getClassInfo()) != 0;
}

// The initialisers depend on the member order in the class: shape, editor, then editControl, which
// is made by calling through editor.
ZRGenericShapeEditorPanel::ZRGenericShapeEditorPanel(wxWindow* parent, ZRShape* s, const wxPoint& pos,
                                                     const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER),
      shape(s),
      editor(ZRShapeEditorFactory::CreateEditorForShape(s)),
      editControl(editor ? editor->CreateEditControl(this, s) : nullptr)
{
    preview = new uiCanvas(this, wxDefaultPosition, wxSize(200, 150), wxSUNKEN_BORDER, true);
    preview->CreateDefaultLayers();
    UICClassData& bg = ShapePreviewBackground();
    bg.brush.SetColour(wxColour(200, 200, 255));
    preview->setBackgroundUICClass(bg);
    preview->EnableScrollBars(true, true);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    if (editControl) sizer->Add(editControl, 1, wxEXPAND | wxALL, 4);
    sizer->Add(preview, 1, wxEXPAND | wxALL, 4);
    SetSizer(sizer);
    SetAutoLayout(true);
    sizer->SetSizeHints(this);
    Layout();
}

// The panel made its editor and is the only one to know it.
ZRGenericShapeEditorPanel::~ZRGenericShapeEditorPanel() { delete editor; }

bool ZRGenericShapeEditorPanel::Apply() { return editor && editor->ApplyEditControl(editControl, shape); }

wxBEGIN_EVENT_TABLE(ZRGenericShapeEditorDialog, wxDialog)
    EVT_BUTTON(wxID_OK, ZRGenericShapeEditorDialog::OnOk)
wxEND_EVENT_TABLE()

ZRGenericShapeEditorDialog::ZRGenericShapeEditorDialog(wxWindow* parent, ZRShape* shape, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    panel = new ZRGenericShapeEditorPanel(this, shape, wxDefaultPosition, wxDefaultSize);
    top->Add(panel, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "&Apply"), 0, wxEXPAND | wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"), 0, wxEXPAND | wxALL, 4);
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizer(top);
    SetAutoLayout(true);
    top->SetSizeHints(this);
    Layout();
    Centre(wxBOTH);
}

void ZRGenericShapeEditorDialog::OnOk(wxCommandEvent&)
{
    // A refused Apply leaves the dialog open with the values as typed.
    if (panel->Apply()) EndModal(wxID_OK);
}
