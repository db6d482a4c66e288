/*
 * Neutral behaviour for canvas editors, to be overridden piece by piece. The editor borrows its
 * layer and its editee as plain pointers, and the canvas and transform are reached through the
 * layer. Events are declined, while hit tests ask the editee. Setting an editee does not by itself
 * call the notification methods.
 */
#include "zrcore/canvas/uicobjecteditor.h"

#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uilayer.h"

namespace {
ZRObject* NewObjectEditor() { return new UICObjectEditor; }
}  // namespace

zrClassInfo UICObjectEditor::cinfo_UICObjectEditor("UICObjectEditor", &ZRObject::cinfo_ZRObject, nullptr,
                                                   NewObjectEditor);

zrClassInfo* UICObjectEditor::getClassInfo() const { return &cinfo_UICObjectEditor; }
UICObjectEditor::~UICObjectEditor() {}

void UICObjectEditor::Draw(uiDrawOptions&) {}
RectT<double> UICObjectEditor::getBoundingRect() { return RectT<double>(0, 0, 0, 0); }
RectT<double> UICObjectEditor::getInvalidateRect() { return getBoundingRect(); }
void UICObjectEditor::setEditee(UICObject* object) { editee = object; }
UICObject* UICObjectEditor::getEditee() { return editee; }
void UICObjectEditor::setLayer(uiLayer* l) { layer = l; }
uiLayer* UICObjectEditor::getLayer() { return layer; }
// Dereferences the layer unchecked, so setLayer must have been called with an attached layer
// before this or getRectTransform is used.
uiCanvas& UICObjectEditor::getCanvas() { return *layer->getCanvas(); }
RectTransform& UICObjectEditor::getRectTransform() { return getCanvas().getRectTransform(); }
bool UICObjectEditor::OnStartDrag(wxMouseEvent&, PointT<double>&) { return false; }
bool UICObjectEditor::OnMoving(wxMouseEvent&, PointT<double>&) { return false; }
bool UICObjectEditor::OnEntering(wxMouseEvent&, PointT<double>&) { return false; }
bool UICObjectEditor::OnLeaving(wxMouseEvent&, PointT<double>&) { return false; }
bool UICObjectEditor::OnLeftDown(wxMouseEvent&, PointT<double>&) { return false; }
// An editor that overrides OnLeftDown alone also handles the second press of a double click.
bool UICObjectEditor::OnLeftDoubleClick(wxMouseEvent& e, PointT<double>& p) { return OnLeftDown(e, p); }
bool UICObjectEditor::OnLeftUp(wxMouseEvent&, PointT<double>&) { return false; }
bool UICObjectEditor::OnRightDown(wxMouseEvent&, PointT<double>&) { return false; }
bool UICObjectEditor::OnRightUp(wxMouseEvent&, PointT<double>&) { return false; }
bool UICObjectEditor::OnKeyEvent(wxKeyEvent&) { return false; }
bool UICObjectEditor::OnKeyDownEvent(wxKeyEvent&) { return false; }
bool UICObjectEditor::OnKeyUpEvent(wxKeyEvent&) { return false; }
// Without an editee nothing is hit.
bool UICObjectEditor::IsEditeeHit(const PointT<double>& p) { return editee && editee->Contains(p); }
bool UICObjectEditor::IsEditeeHandleHit(const wxPoint&) { return false; }
// A handle that is hit counts as enabled until an editor overrides this.
bool UICObjectEditor::IsEditeeHandleEnabled(const wxPoint& p) { return IsEditeeHandleHit(p); }
void UICObjectEditor::OnEditeeSet() {}
// Drops the pointer without deleting the object, which the editor does not own. An override that
// skips this base call keeps the old editee.
void UICObjectEditor::OnEditeeUnset() { editee = nullptr; }
void UICObjectEditor::OnEditeeUpdated() {}
