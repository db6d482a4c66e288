// Layers, objects, selection, editors, searching by position and the mouse
// dispatch of the canvas.
#include <vector>

#include <wx/menu.h>

#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uicobjecteditor.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/materials/zrgeometry.h"

// These three are shared by all canvases. A right press that reaches the menu code sets both
// positions, but the object is set only when that object has a menu to show.
UICObject* uiCanvas::mspLastRightClickObject = nullptr;
wxPoint uiCanvas::msLastRightClickPosition;
PointT<double> uiCanvas::msLastRightClickPositionUsr;

namespace {

// The canvas whose mouse handler runs (a modal menu's loop must not enter
// it again).
uiCanvas* mouseDispatchGuard = nullptr;

// Values that switch a test off in LayerPasses: the first accepts any layer number, the second any
// flags.
constexpr int kAllLayers = 0xFFFF;
constexpr int kAnyFlags = 255;

// A mask of several bits needs all of them set in the layer's flags, not just one.
bool LayerPasses(int index, int flags, int layer, int mask)
{
    if (layer != kAllLayers && layer != index) return false;
    return mask == kAnyFlags || (flags & mask) == mask;
}

}  // namespace

// ---- layers ----

void uiCanvas::InsertLayer(uiLayer* layer, int index)
{
    // The list takes over the layer: RemoveLayer deletes it, so it must come from new and have no
    // other owner.
    layer->setCanvas(this);
    layers.insert(index, layer);
}

void uiCanvas::InsertLayer(int flags, int index) { InsertLayer(new uiLayer(flags), index); }

void uiCanvas::RemoveLayer(int index)
{
    // Layer numbers start at 1; a number outside the list is ignored.
    if (index < 1 || index > layers.size()) return;
    uiLayer* layer = layers[index];
    // Cleared before the delete so that activeLayer does not point at freed memory. OnMouseEvent
    // checks it again after an editor has run for the same reason.
    if (activeLayer == layer) activeLayer = nullptr;
    layers.erase(index);
    delete layer;
    Invalidate();
}

void uiCanvas::RemoveLayer(uiLayer* layer)
{
    int i = 1;
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next, ++i)
        if (e->value == layer) {
            // The loop must end here, as the call has erased the element that e points to.
            RemoveLayer(i);
            return;
        }
}

void uiCanvas::MoveLayer(int from, int to)
{
    uiLayer* layer = layers[from];
    layers.erase(from);
    // The target number counts in the list as it is after the erase: with three layers, two are
    // left when the insert runs.
    layers.insert(to, layer);
}

bool uiCanvas::IsLayerVisible(int index) { return layers[index]->IsVisible(); }

void uiCanvas::SetLayerVisible(int index, bool visible)
{
    uiLayer* layer = layers[index];
    if (visible) {
        layer->setFlags(layer->getFlags() | UI_LAYER_VISIBLE);
    } else {
        layer->setFlags(layer->getFlags() & ~UI_LAYER_VISIBLE);
        // Hiding a layer also drops its selection, so commands on the selection do not reach
        // objects the user can't see. Showing it again does not bring the selection back.
        layer->UnselectAll();
    }
}

void uiCanvas::CreateDefaultLayers()
{
    AddLayer(UI_LAYER_VISIBLE | UI_LAYER_COLOURED);
    // Makes layer 1 active, which is the layer just added only when the list was empty before.
    setActiveLayer(1);
    SetNormalTool();
}

void uiCanvas::ClearObjects()
{
    // Removes the layers along with their objects. Going from the last to the first keeps the
    // numbers still to come valid while the list shrinks.
    for (int i = layers.size(); i >= 1; --i) RemoveLayer(i);
}

// ---- objects ----

void uiCanvas::AddObject(UICObject* object, int layer, bool owned) { layers[layer]->AddObject(object, owned); }

void uiCanvas::RemoveObject(int position, int layer) { layers[layer]->RemoveObject(position); }

void uiCanvas::RemoveObject(UICObject* object, int layer) { layers[layer]->RemoveObject(object); }

void uiCanvas::RemoveObject(UICObject* object)
{
    // Asks the layers in order and stops at the first that reports having removed the object.
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next)
        if (e->value->RemoveObject(object)) return;
}

void uiCanvas::DetachObject(int position, int layer) { layers[layer]->DetachObject(position); }

void uiCanvas::DetachObject(UICObject* object, int layer) { layers[layer]->DetachObject(object); }

void uiCanvas::DetachObject(UICObject* object)
{
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next)
        if (e->value->DetachObject(object)) return;
}

void uiCanvas::DettachObject(UICObject* object, int layer) { layers[layer]->DettachObject(object); }

// Searches every layer's objects one by one, so the cost grows with the whole canvas; gives null
// for an object that is in no layer.
uiLayer* uiCanvas::getObjectLayer(UICObject* object)
{
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next)
        for (List_element<UICObject*>* o = e->value->getObjects().first_element(); o; o = o->next)
            if (o->value == object) return e->value;
    return nullptr;
}

// ---- selection ----

int uiCanvas::GetNumSelectedObjects()
{
    int n = 0;
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next) n += e->value->GetNumSelectedObjects();
    return n;
}

int uiCanvas::GetNumPartSelectedObjects()
{
    int n = 0;
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next)
        n += e->value->GetNumPartSelectedObjects();
    return n;
}

void uiCanvas::getSelectionList(List<UICObject*>& objects, List<uiLayer*>* layerList)
{
    // The result replaces what the caller's lists held. Layers are taken from first to last, and
    // the layer list is filled only when one is passed.
    objects.unalloc();
    if (layerList) layerList->unalloc();
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next) {
        List<UICObject*> o;
        List<uiLayer*> l;
        e->value->getSelectionList(o, layerList ? &l : nullptr);
        for (List_element<UICObject*>* x = o.first_element(); x; x = x->next) objects.append(x->value);
        if (layerList)
            for (List_element<uiLayer*>* x = l.first_element(); x; x = x->next) layerList->append(x->value);
    }
}

void uiCanvas::GetPartSelectionList(List<UICObject*>& objects, List<uiLayer*>* layerList)
{
    objects.unalloc();
    if (layerList) layerList->unalloc();
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next) {
        List<UICObject*> o;
        List<uiLayer*> l;
        e->value->GetPartSelectionList(o, layerList ? &l : nullptr);
        for (List_element<UICObject*>* x = o.first_element(); x; x = x->next) objects.append(x->value);
        if (layerList)
            for (List_element<uiLayer*>* x = l.first_element(); x; x = x->next) layerList->append(x->value);
    }
}

void uiCanvas::getSelectionList(List<uiObjRef>& refs)
{
    refs.unalloc();
    int i = 1;
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next, ++i) {
        List<uiObjRef> r;
        // Passes the layer's number, counted from 1, so that each reference can be traced back to
        // its layer.
        e->value->getSelectionList(r, i);
        for (List_element<uiObjRef>* x = r.first_element(); x; x = x->next) refs.append(x->value);
    }
}

void uiCanvas::setSelectionList(List<UICObject*>& objects)
{
    // The new selection replaces the old one, and its first object gets the focus. An empty list
    // leaves nothing selected.
    UnselectAll();
    bool first = true;
    for (List_element<UICObject*>* o = objects.first_element(); o; o = o->next) {
        o->value->setSelected(true);
        InvalidateRect(o->value->getInvalidateRect());
        if (first) selectionFocus = o->value;
        first = false;
    }
}

void uiCanvas::DeleteSelection()
{
    if (activeLayer && activeLayer->getObjectEditor() && activeLayer->getObjectEditor()->getEditee()) {
        // The editor's area is read while it still has its object, and the editor lets go of the
        // object before the object can be removed below.
        InvalidateRect(activeLayer->getObjectEditor()->getInvalidateRect());
        activeLayer->getObjectEditor()->setEditee(nullptr);
    }
    List<UICObject*> s;
    GetPartSelectionList(s, nullptr);
    // A lone object may also be the active object of a layer; that link is cut, and its area
    // repainted, before the removal.
    if (s.size() == 1) {
        UICObject* only = s.first_element()->value;
        for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next)
            if (e->value->getActiveObject() == only) {
                e->value->InvalidateRect(only->getInvalidateRect());
                e->value->setActiveObject(nullptr);
            }
    }
    std::vector<UICObject*> keep;
    for (List_element<UICObject*>* o = s.first_element(); o; o = o->next) {
        UICObject* obj = o->value;
        // Only a wholly selected object is matched with its parent. If a group and its child are
        // both selected, the child is skipped and the group's OnRemove is the only call; a partly
        // selected child stays in the list.
        UICObject* parent = obj->IsSelected() ? obj->getParentUi() : nullptr;
        if (parent && parent->IsSelected()) continue;  // the parent's removal covers it
        keep.push_back(obj);
    }
    for (auto it = keep.rbegin(); it != keep.rend(); ++it) {
        // A wholly selected object is removed, while a partly selected one loses just the selected
        // parts and remains.
        if ((*it)->IsSelected())
            (*it)->OnRemove(*this);
        else
            (*it)->RemoveSelectedParts();
    }
    if (activeLayer && activeLayer->getLayerEditor()) activeLayer->getLayerEditor()->OnEditeeUnset();
    // Comes after the removals, which read the selected state of each object.
    UnselectAll();
}

void uiCanvas::OnUnorderedSelectionChanged()
{
    if (selectionEditor) selectionEditor->OnEditeeUpdated();
}

// ---- editors ----

// A layer may hold the old editor as its layer editor (the select tool put
// it there): every such slot takes the new one before the old is deleted,
// so that no later mouse event reaches freed memory.
void uiCanvas::setSelectionEditor(UICObjectEditor* editor)
{
    UICObjectEditor* old = selectionEditor;
    selectionEditor = editor;
    // Setting the same editor again must stop here, or the delete below would free the editor
    // still in use.
    if (old == editor) return;
    if (old)
        for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next)
            if (e->value->getLayerEditor() == old) e->value->setLayerEditor(editor);
    // The canvas owns its selection editor. Passing null is allowed: the layers' slots then become
    // null and the old editor is deleted.
    delete old;
}

void uiCanvas::RegisterEditorInstance(UICObjectEditor* editor) { registeredEditors.append(editor); }

// ---- searching ----

bool uiCanvas::FindObject(uiObjRef& ref, const PointT<double>& point, int layer, int layerMask, bool selectedOnly,
                          UICObject* after, int afterDrawLayer)
{
    // Looks for hits from the top down and returns the first one past the object given as after,
    // so repeated calls step through a stack of objects. With hits A, B, C: no after gives A,
    // after A gives B, and after C wraps round to A through the fallback. An after that is not hit
    // at all also gives A.
    ref.object = nullptr;
    bool haveFallback = false, passed = false;
    uiObjRef fallback;
    // One candidate: true when the search ends with it.
    auto consider = [&](UICObject* obj, int position, int objLayer, int drawLayer) {
        if (!after || passed) {
            ref = uiObjRef(obj, position, objLayer, drawLayer);
            return true;
        }
        // An object of a spanning layer can be hit in several draw layers, so object and draw
        // layer together mark the place to go on from.
        if (obj == after && drawLayer == afterDrawLayer) passed = true;
        if (!haveFallback) {
            fallback = uiObjRef(obj, position, objLayer, drawLayer);
            haveFallback = true;
        }
        return false;
    };
    const int n = layers.size();
    // Later layers, and later objects within a layer, are tried first; pos counts down with the
    // list and stays the object's number from 1.
    for (int L = n; L >= 1; --L) {
        uiLayer* lay = layers[L];
        if (!LayerPasses(L, lay->getFlags(), layer, layerMask)) continue;
        const bool spans = (lay->getFlags() & UI_LAYER_SPANS_LAYERS) != 0;
        int pos = lay->getNumObjects();
        for (List_element<UICObject*>* o = lay->getObjects().last_element(); o; o = o->prev, --pos) {
            if (selectedOnly && !o->value->IsSelected()) continue;
            const bool hit = spans ? o->value->ContainsInLayer(point, L) : o->value->Contains(point);
            if (hit && consider(o->value, pos, L, L)) return true;
        }
        for (int G = n; G >= 1; --G) {
            // Adds the objects of other spanning layers that have a part in layer L. The filter
            // was applied to L, not to G, so a search limited to one layer can return an object
            // owned by another: the reference then holds G as its layer and L as its draw layer.
            if (G == L) continue;
            uiLayer* g = layers[G];
            if (!(g->getFlags() & UI_LAYER_SPANS_LAYERS)) continue;
            int gpos = g->getNumObjects();
            for (List_element<UICObject*>* o = g->getObjects().last_element(); o; o = o->prev, --gpos) {
                if (selectedOnly && !o->value->IsSelected()) continue;
                if (o->value->ContainsInLayer(point, L) && consider(o->value, gpos, G, L)) return true;
            }
        }
    }
    if (haveFallback) ref = fallback;
    return haveFallback;
}

void uiCanvas::FindObjectsInRect(List<UICObject*>& list, const RectT<double>& rect, bool enclosed, int layer,
                                 int layerMask)
{
    // Appends to the list without clearing it. The top layer comes first, but within a layer the
    // objects keep their stored order, unlike in FindObject.
    for (int L = layers.size(); L >= 1; --L) {
        uiLayer* lay = layers[L];
        if (!LayerPasses(L, lay->getFlags(), layer, layerMask)) continue;
        for (List_element<UICObject*>* o = lay->getObjects().first_element(); o; o = o->next) {
            const RectT<double> b = o->value->getBoundingRect();
            if (enclosed ? zrRectIsEnclosed(b, rect) : zrRectsCollide(b, rect)) list.append(o->value);
        }
    }
}

void uiCanvas::OnEditProperties(wxPoint& devicePoint, uiObjRef& ref)
{
    // An empty reference does nothing, so the result of a failed search can be passed in.
    if (ref.object) ref.object->OnEditPropertiesAtPosition(transform.ToUsr(devicePoint));
}

// ---- mouse ----

void uiCanvas::OnMouseEvent(wxMouseEvent& e, PointT<double>&)
{
    if (mouseDispatchGuard == this) return;
    mouseDispatchGuard = this;
    // Resets the guard on every way out, including the early returns below.
    struct Clear {
        ~Clear() { mouseDispatchGuard = nullptr; }
    } clearGuard;

    const bool anyButton = e.LeftIsDown() || e.MiddleIsDown() || e.RightIsDown();
    // Comes before the test for an active layer, so ruler cursors and ruler events work without
    // one. Moves with a button down are left out.
    if (e.GetEventType() == wxEVT_MOTION && !anyButton) {
        MoveRulerCursors(e.GetPosition());
        const PointT<double> u = transform.ToUsr(e.GetX(), e.GetY());
        uiRulerEvent re(GetId(), u.x, u.y);
        re.SetEventObject(this);
        GetEventHandler()->ProcessEvent(re);
    }
    if (!activeLayer) return;
    // Editors get this point by reference, and the menu code below uses it again when an editor
    // returns false.
    PointT<double> u = transform.ToUsr(e.GetX(), e.GetY());
    // The active layer's editor has the first say. When it returns true the event is finished; on
    // false a right press can still open a menu.
    if (UICObjectEditor* ed = activeLayer->getLayerEditor()) {
        const wxEventType t = e.GetEventType();
        bool done = false;
        if (t == wxEVT_MOTION)
            done = ed->OnMoving(e, u);
        else if (t == wxEVT_ENTER_WINDOW)
            done = ed->OnEntering(e, u);
        else if (t == wxEVT_LEAVE_WINDOW)
            done = ed->OnLeaving(e, u);
        else if (t == wxEVT_LEFT_DOWN)
            done = ed->OnLeftDown(e, u);
        else if (t == wxEVT_LEFT_DCLICK)
            done = ed->OnLeftDoubleClick(e, u);
        else if (t == wxEVT_LEFT_UP)
            done = ed->OnLeftUp(e, u);
        else if (t == wxEVT_RIGHT_DOWN || t == wxEVT_RIGHT_DCLICK)
            done = ed->OnRightDown(e, u);
        else if (t == wxEVT_RIGHT_UP)
            done = ed->OnRightUp(e, u);
        if (done) return;
        // The editor may have removed the active layer.
        if (!activeLayer) return;
    }
    // A right press while the left button is down opens no menu, so it does not break into a drag.
    // The double click type is included because the second of two quick presses arrives as that.
    if ((e.GetEventType() == wxEVT_RIGHT_DOWN || e.GetEventType() == wxEVT_RIGHT_DCLICK) && !e.LeftIsDown()) {
        lastRightClickPosition = e.GetPosition();
        msLastRightClickPosition = ClientToScreen(lastRightClickPosition);
        msLastRightClickPositionUsr = u;
        uiObjRef ref;
        const bool found = FindObject(ref, u, kAllLayers, UI_LAYER_VISIBLE, false, nullptr, -1);
        if (found && ref.object) {
            // An object without a menu shows nothing: the background menu is for points where no
            // object was found.
            if (wxMenu* menu = ref.object->GetRightClickMenu(u)) {
                // Set before PopupMenu, which returns only once the menu has closed, so that the
                // menu's handlers can read what was clicked.
                lastRightClickRef = ref;
                mspLastRightClickObject = ref.object;
                msInRightClickMenu = true;
                PopupMenu(menu, lastRightClickPosition);
                msInRightClickMenu = false;
            }
        } else if (!found && backgroundClass) {
            // Tells the handlers of the background menu that no object was clicked.
            lastRightClickRef.object = nullptr;
            msInRightClickMenu = true;
            PopupMenu(GetBackgroundRightClickMenu(u), lastRightClickPosition);
            msInRightClickMenu = false;
        }
    }
}
