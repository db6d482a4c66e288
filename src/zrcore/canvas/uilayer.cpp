/*
 * Keeps a layer's ordered list of objects, decides which of them the layer deletes, and tracks its
 * editors, its active object and its selection. Object positions count from 1, while the two
 * cursors name gaps: gap g lies after object g, so 0 is before the first object and the list size
 * is after the last. In ordered selection the objects between the anchor gap and the cursor gap
 * are the selected run, and equal gaps show an insert cursor instead. Removal goes through one
 * routine that clears the pointers to the object before it may be deleted. Visible changes are
 * passed to the canvas as areas to repaint, and a layer without a canvas skips that step.
 */
#include "zrcore/canvas/uilayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicobjecteditor.h"
#include "zrcore/canvas/uitransform.h"
#include "zrcore/dialogs/zrprintexport.h"

namespace {

// How far a selection mark may reach outside an object's invalidate
// rectangle (outlines one pixel out, sheaths a few pixels).
constexpr int kMarkMarginPixels = 8;

// One stroke of the insert cursor, with both ends in device pixels.
struct CursorSegment {
    wxPoint a, b;
};

}  // namespace

uiLayer::uiLayer() : uiLayer(UI_LAYER_COLOURED | UI_LAYER_VISIBLE) {}

uiLayer::uiLayer(int f)
    : layerEditor(nullptr),
      objectEditor(nullptr),
      activeObject(nullptr),
      canvas(nullptr),
      flags(f),
      cursorPosn(0),
      anchorPosn(0)
{}

// Copies the pointers, not the objects, so both layers list the same ones. The copy is marked as
// sharing and therefore never deletes them; it must not be used to reach objects after their owner
// has deleted them.
uiLayer::uiLayer(const uiLayer& other)
    : layerEditor(other.layerEditor),
      objectEditor(other.objectEditor),
      activeObject(other.activeObject),
      objects(other.objects),
      canvas(other.canvas),
      flags(other.flags),
      cursorPosn(other.cursorPosn),
      anchorPosn(other.anchorPosn),
      sharesObjects(true)
{}

uiLayer& uiLayer::operator=(const uiLayer& other)
{
    // Without this test a self-assignment would go on to mark the layer as sharing, and it would
    // no longer delete the objects it owns.
    if (this == &other) return *this;
    // What this layer owned and the other does not hold goes now; what both
    // hold stays with its owner.
    if (!sharesObjects) {
        // This must run before the list is overwritten below. If this layer owns A and B and the
        // other holds B and C, A is deleted and B is kept because the copied list still points to
        // it.
        for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next) {
            UICObject* o = e->value;
            bool shared = false;
            for (List_element<UICObject*>* f = other.objects.first_element(); f && !shared; f = f->next)
                shared = f->value == o;
            if (!shared && o->owned) delete o;
        }
    }
    layerEditor = other.layerEditor;
    objectEditor = other.objectEditor;
    activeObject = other.activeObject;
    objects = other.objects;
    canvas = other.canvas;
    flags = other.flags;
    cursorPosn = other.cursorPosn;
    anchorPosn = other.anchorPosn;
    sharesObjects = true;
    return *this;
}

// Deletes an object only if it is flagged as owned and this layer is not a sharing copy. The
// editors are not deleted here, so their lifetime is managed elsewhere.
uiLayer::~uiLayer()
{
    if (!sharesObjects)
        for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next)
            if (e->value->owned) delete e->value;
    objects.unalloc();
}

// ---------------------------------------------------------------- objects

void uiLayer::AddObject(UICObject* object, bool owned)
{
    // Read before the append, since afterwards the last element would be the new object itself and
    // it would be placed relative to itself.
    UICObject* last = objects.size() > 0 ? objects.last_cpt() : nullptr;
    objects.append(object);
    object->owned = owned;
    // A layer not yet on a canvas neither tells the object nor places it.
    if (!canvas) return;
    object->OnAdd(*canvas);
    // Placement needs a predecessor, so the first object of a placed layer stays where it is.
    if ((flags & UI_LAYER_PLACED) && last) object->MoveBeyond(*last, (flags & UI_LAYER_YORDERED) != 0, *canvas);
}

// Unlike AddObject, this never moves the object, even in a placed layer; the caller chooses both
// list position and coordinates.
void uiLayer::InsertObject(UICObject* object, int position, bool owned)
{
    objects.insert(position, object);
    object->owned = owned;
    if (canvas) object->OnAdd(*canvas);
}

// Puts an object in the list without calling its OnAdd, even when the layer is on a canvas.
void uiLayer::ReinsertObject(UICObject* object, int position, bool owned)
{
    objects.insert(position, object);
    object->owned = owned;
}

// Clears the layer's uses of an object that is about to leave. The editors stay installed, only
// without an editee.
void uiLayer::ForgetObject(UICObject* obj)
{
    if (activeObject == obj) activeObject = nullptr;
    if (layerEditor && layerEditor->getEditee() == obj) layerEditor->setEditee(nullptr);
    if (objectEditor && objectEditor->getEditee() == obj) objectEditor->setEditee(nullptr);
}

void uiLayer::RemoveObject(int position)
{
    // Taken first because after the erase below the same position names the next object, or none.
    UICObject* obj = objects[position];
    ForgetObject(obj);
    if (canvas) {
        // The active layer may be a different one whose active object or editors refer to this
        // object, so it has to let go as well.
        uiLayer* active = canvas->getActiveLayer();
        if (active && active != this) active->ForgetObject(obj);
        if (canvas->getSelectionFocus() == obj) canvas->setSelectionFocus(nullptr);
    }
    objects.erase(position);
    // The cursors name gaps of the list as it is now.
    Limit(cursorPosn, 0, objects.size());
    Limit(anchorPosn, 0, objects.size());
    // Comes last, after the pointers are cleared and the list entry is gone. An object that is not
    // owned, or one in a sharing layer, is only taken off the list.
    if (obj->owned && !sharesObjects) delete obj;
}

bool uiLayer::RemoveObject(UICObject* object)
{
    int i = 1;
    for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next, ++i) {
        if (e->value == object) {
            // The removal erases the element that e points to, so the loop must return at once and
            // not step on from it.
            RemoveObject(i);
            return true;
        }
    }
    return false;
}

void uiLayer::DetachObject(int position)
{
    // Clearing the flag first keeps RemoveObject from deleting the object; from here on the caller
    // is responsible for it.
    objects[position]->owned = false;
    RemoveObject(position);
}

bool uiLayer::DetachObject(UICObject* object)
{
    int i = 1;
    for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next, ++i) {
        if (e->value == object) {
            DetachObject(i);
            return true;
        }
    }
    return false;
}

void uiLayer::DettachObject(UICObject* object) { DetachObject(object); }

void uiLayer::ClearObjects()
{
    // From the end: the list's index shifts down behind a removed first
    // element, which would make clearing a large layer quadratic.
    while (objects.size() > 0) RemoveObject(objects.size());
    cursorPosn = 0;
    anchorPosn = 0;
}

void uiLayer::InvalidateRect(const RectT<double>& r)
{
    if (canvas) canvas->InvalidateRect(r);
}

void uiLayer::RefreshNow(bool all)
{
    if (canvas) canvas->RefreshNow(all, nullptr);
}

// ---------------------------------------------------------------- flags, editors

void uiLayer::setXOrdered(bool placed)
{
    // Clearing both flags first keeps the x and y orders exclusive and drops an earlier placed
    // state unless it is asked for again.
    flags &= ~(UI_LAYER_YORDERED | UI_LAYER_PLACED);
    flags |= UI_LAYER_XORDERED;
    if (placed) flags |= UI_LAYER_PLACED;
}

void uiLayer::setYOrdered(bool placed)
{
    flags &= ~(UI_LAYER_XORDERED | UI_LAYER_PLACED);
    flags |= UI_LAYER_YORDERED;
    if (placed) flags |= UI_LAYER_PLACED;
}

// The result refers either to the argument or to a stock pen, so it must not be kept longer than
// the pen passed in.
const wxPen& uiLayer::getLayerPen(const wxPen& pen) const
{
    return (flags & UI_LAYER_COLOURED) ? pen : *wxGREY_PEN;
}

const wxBrush& uiLayer::getLayerBrush(const wxBrush& brush) const
{
    return (flags & UI_LAYER_COLOURED) ? brush : *wxGREY_BRUSH;
}

// Needs a layer that is on a canvas; the pointer is used without a test.
RectTransform& uiLayer::getRectTransform() { return canvas->getRectTransform(); }

// The outgoing editor's area is invalidated while it is still attached, the incoming one's only
// after it has its layer. A layer editor starts with no editee because it serves the layer as a
// whole.
void uiLayer::setLayerEditor(UICObjectEditor* editor)
{
    if (layerEditor) {
        InvalidateRect(layerEditor->getInvalidateRect());
        layerEditor->OnEditeeUnset();
    }
    layerEditor = editor;
    if (editor) {
        editor->setLayer(this);
        editor->setEditee(nullptr);
        editor->OnEditeeSet();
        InvalidateRect(editor->getInvalidateRect());
    }
}

void uiLayer::setObjectEditor(UICObjectEditor* editor)
{
    if (objectEditor) objectEditor->OnEditeeUnset();
    objectEditor = editor;
    if (editor) {
        editor->setLayer(this);
        // With no active object the editor is installed but gets neither an editee nor a notice;
        // setActiveObject deals with that later.
        if (activeObject) {
            editor->setEditee(activeObject);
            editor->OnEditeeSet();
        }
    }
}

void uiLayer::setActiveObject(UICObject* obj)
{
    if (activeObject) {
        InvalidateRect(activeObject->getInvalidateRect());
        if (objectEditor && obj) InvalidateRect(objectEditor->getInvalidateRect());
    }
    activeObject = obj;
    // The editor is switched only for a non-null object on a canvas that has an editor for it; in
    // the other cases objectEditor is left as it is.
    if (!obj || !canvas) return;
    UICObjectEditor* editor = canvas->GetAssociatedEditor(obj);
    if (!editor) return;
    if (objectEditor) objectEditor->OnEditeeUnset();
    objectEditor = editor;
    editor->setLayer(this);
    editor->setEditee(obj);
    editor->OnEditeeSet();
}

// ---------------------------------------------------------------- selection

void uiLayer::SelectAll()
{
    for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next) {
        UICObject* o = e->value;
        if (!o->canSelect) continue;
        InvalidateRect(o->getInvalidateRect());
        o->selected = true;
        o->SelectParts();
    }
    // The layer editor is told once, after all objects have their new state, and also when no
    // object could be selected.
    if (layerEditor) layerEditor->OnEditeeSet();
}

void uiLayer::UnselectAll()
{
    for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next) {
        UICObject* o = e->value;
        if (!o->IsPartSelected()) continue;
        InvalidateRect(o->getInvalidateRect());
        o->selected = false;
        o->UnselectParts();
    }
    if (layerEditor) layerEditor->OnEditeeUnset();
}

int uiLayer::GetNumSelectedObjects()
{
    int n = 0;
    for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next) n += e->value->selected ? 1 : 0;
    return n;
}

int uiLayer::GetNumPartSelectedObjects()
{
    int n = 0;
    for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next) n += e->value->IsPartSelected() ? 1 : 0;
    return n;
}

void uiLayer::getSelectionList(List<UICObject*>& out, List<uiLayer*>* layers)
{
    for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next) {
        if (!e->value->selected) continue;
        // Both lists are appended to, not cleared, and grow in step: if they start with equal
        // lengths, the n-th layer belongs to the n-th object. This lets a caller collect over
        // several layers.
        out.append(e->value);
        if (layers) layers->append(this);
    }
}

void uiLayer::GetPartSelectionList(List<UICObject*>& out, List<uiLayer*>* layers)
{
    for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next) {
        if (!e->value->IsPartSelected()) continue;
        out.append(e->value);
        if (layers) layers->append(this);
    }
}

void uiLayer::getSelectionList(List<uiObjRef>& refs, int layer)
{
    int i = 1;
    for (List_element<UICObject*>* e = objects.first_element(); e; e = e->next, ++i) {
        if (!e->value->selected) continue;
        uiObjRef r;
        r.object = e->value;
        // The index counts every object, selected or not, so it can be used directly as a position
        // in the list.
        r.index = i;
        r.layer = layer;
        r.drawLayer = layer;
        refs.append(r);
    }
}

// ---------------------------------------------------------------- ordered selection

UICObject* uiLayer::ObjectAtGap(int gap) { return gap >= 1 && gap <= objects.size() ? objects[gap] : nullptr; }

// The repainted area is wider than the object's own rectangle because selection marks reach
// outside it; a tighter one would leave parts of old marks on screen.
void uiLayer::InvalidateSelectionMark(UICObject* obj)
{
    if (canvas) canvas->InvalidateGrownRect(obj->getInvalidateRect(), kMarkMarginPixels, kMarkMarginPixels);
}

namespace {

// The insert cursor at a gap of a layer's list: up to three segments.
int InsertCursorSegments(uiLayer& layer, RectTransform& t, int gap, CursorSegment* seg)
{
    const int n = layer.getNumObjects();
    if (n == 0) return 0;
    // Each axis is converted alone with 0 for the other, which relies on a transform that does not
    // mix x and y.
    auto Tx = [&](double v) { return t.ToDev(v, 0.0).x; };
    auto Ty = [&](double v) { return t.ToDev(0.0, v).y; };
    const bool yOrdered = (layer.getFlags() & UI_LAYER_YORDERED) != 0;
    if (gap <= 0) {
        const RectT<double> r = layer.getObject(1)->getBoundingRect();
        if (yOrdered) {
            const int y = Ty(r.y2), xa = Tx(r.x1), xb = Tx(r.x2);
            seg[0] = {wxPoint(xa, y), wxPoint(xb, y)};
            seg[1] = {wxPoint(xb, y), wxPoint(xb, y - 8)};
            seg[2] = {wxPoint(xa, y), wxPoint(xa, y - 8)};
        } else {
            const int x = Tx(r.x1), ya = Ty(r.y1), yb = Ty(r.y2);
            seg[0] = {wxPoint(x, ya), wxPoint(x, yb)};
            seg[1] = {wxPoint(x, ya), wxPoint(x + 8, ya)};
            seg[2] = {wxPoint(x, yb), wxPoint(x + 8, yb)};
        }
        return 3;
    }
    if (gap < n) {
        const RectT<double> P = layer.getObject(gap)->getBoundingRect(), N = layer.getObject(gap + 1)->getBoundingRect();
        if (yOrdered) {
            // The bar runs midway between the facing edges of the two neighbours, along the longer
            // of the two spans between their opposite sides. With P from x 0 to 100 and N from 50
            // to 200 at one pixel per unit, d1 is 50 and d2 is 200, so the bar goes from 0 to 200.
            const int m = (Ty(P.y1) + Ty(N.y2)) / 2;
            const int d1 = std::abs(Tx(P.x2) - Tx(N.x1)), d2 = std::abs(Tx(P.x1) - Tx(N.x2));
            const int xa = d1 > d2 ? Tx(P.x2) : Tx(P.x1), xb = d1 > d2 ? Tx(N.x1) : Tx(N.x2);
            seg[0] = {wxPoint(xa, m), wxPoint(xb, m)};
            seg[1] = {wxPoint(xa, m - 8), wxPoint(xa, m + 8)};
            seg[2] = {wxPoint(xb, m - 8), wxPoint(xb, m + 8)};
        } else {
            const int m = (Tx(P.x2) + Tx(N.x1)) / 2;
            const int d1 = std::abs(Ty(P.y1) - Ty(N.y2)), d2 = std::abs(Ty(P.y2) - Ty(N.y1));
            const int ya = d1 > d2 ? Ty(P.y1) : Ty(P.y2), yb = d1 > d2 ? Ty(N.y2) : Ty(N.y1);
            seg[0] = {wxPoint(m, ya), wxPoint(m, yb)};
            seg[1] = {wxPoint(m + 8, ya), wxPoint(m - 8, ya)};
            seg[2] = {wxPoint(m + 8, yb), wxPoint(m - 8, yb)};
        }
        return 3;
    }
    const RectT<double> r = layer.getObject(n)->getBoundingRect();
    if (yOrdered) {
        const int y = Ty(r.y1), xa = Tx(r.x1), xb = Tx(r.x2);
        seg[0] = {wxPoint(xa, y), wxPoint(xb, y)};
        seg[1] = {wxPoint(xb, y), wxPoint(xb, y + 8)};
        seg[2] = {wxPoint(xa, y), wxPoint(xa, y + 8)};
    } else {
        const int x = Tx(r.x2), ya = Ty(r.y1), yb = Ty(r.y2);
        seg[0] = {wxPoint(x, ya), wxPoint(x, yb)};
        seg[1] = {wxPoint(x, ya), wxPoint(x - 8, ya)};
        seg[2] = {wxPoint(x, yb), wxPoint(x - 8, yb)};
    }
    return 3;
}

}  // namespace

bool uiLayer::getInsertCursorDevRect(wxRect& out)
{
    // There is an insert cursor only while no run is selected; on false, out is left unchanged.
    if (!canvas || anchorPosn != cursorPosn) return false;
    CursorSegment seg[3];
    const int n = InsertCursorSegments(*this, canvas->getRectTransform(), cursorPosn, seg);
    if (n == 0) return false;
    int x1 = seg[0].a.x, y1 = seg[0].a.y, x2 = x1, y2 = y1;
    for (int i = 0; i < n; ++i) {
        for (const wxPoint& p : {seg[i].a, seg[i].b}) {
            x1 = std::min(x1, p.x);
            y1 = std::min(y1, p.y);
            x2 = std::max(x2, p.x);
            y2 = std::max(y2, p.y);
        }
    }
    // The cursor's pen is 4 pixels wide.
    out = wxRect(x1 - 3, y1 - 3, x2 - x1 + 7, y2 - y1 + 7);
    return true;
}

void uiLayer::InvalidateInsertCursor()
{
    wxRect r;
    if (getInsertCursorDevRect(r)) canvas->InvalidateDevRect(r);
}

// The two objects are ignored; the place comes from cursorPosn alone. A valid current pen lends
// its style, with only width and colour replaced, and is put back afterwards.
void uiLayer::DrawInsertCursor(wxDC& dc, UICObject*, UICObject*)
{
    if (!canvas) return;
    const wxPen saved = dc.GetPen();
    wxPen pen = saved.IsOk() ? saved : wxPen(*wxWHITE, 4);
    pen.SetWidth(4);
    pen.SetColour(*wxWHITE);
    dc.SetPen(pen);
    CursorSegment seg[3];
    const int n = InsertCursorSegments(*this, canvas->getRectTransform(), cursorPosn, seg);
    for (int i = 0; i < n; ++i) dc.DrawLine(seg[i].a, seg[i].b);
    if (saved.IsOk()) dc.SetPen(saved);
}

void uiLayer::DrawInsertCursor(wxDC& dc)
{
    if (anchorPosn != cursorPosn) return;
    // An overlay mark: drawn with copy over the picture, erased by a repaint.
    const wxRasterOperationMode function = zrRasterOp(dc);
    zrSetRasterOp(dc, wxCOPY);
    DrawInsertCursor(dc, ObjectAtGap(anchorPosn), ObjectAtGap(cursorPosn));
    zrSetRasterOp(dc, function);
}

void uiLayer::UpdateOrderedSelections(int anchor, int cursor)
{
    const int count = objects.size();
    Limit(anchor, 0, count);
    Limit(cursor, 0, count);
    // The stored cursors may name gaps of a longer list.
    Limit(anchorPosn, 0, count);
    Limit(cursorPosn, 0, count);
    const int oldLo = std::min(anchorPosn, cursorPosn), oldHi = std::max(anchorPosn, cursorPosn);
    const int newLo = std::min(anchor, cursor), newHi = std::max(anchor, cursor);
    const int lo = std::min(oldLo, newLo), hi = std::max(oldHi, newHi);
    // Done before the cursors change, because the old mark's area is worked out from the stored
    // positions; the matching call further down covers the new mark.
    if (anchorPosn == cursorPosn) InvalidateInsertCursor();
    for (int i = lo + 1; i <= hi; ++i) {
        // A run holds objects low + 1 to high. Going from gaps 2 and 5 to 2 and 3, objects 3 to 5
        // are visited, 3 stays selected and 4 and 5 are flipped. Flipping presumes that the flags
        // agree with the stored run on entry.
        const bool was = oldLo < i && i <= oldHi, now = newLo < i && i <= newHi;
        if (was == now) continue;
        UICObject* o = objects[i];
        o->selected = !o->selected;
        InvalidateSelectionMark(o);
    }
    const bool changed = anchorPosn != anchor || cursorPosn != cursor;
    anchorPosn = anchor;
    cursorPosn = cursor;
    if (anchorPosn == cursorPosn) InvalidateInsertCursor();
    // The canvas is told after the new positions are stored, and only if they differ from the
    // clamped old ones.
    if (changed && canvas) canvas->OnMoveObjListCursors(anchorPosn, cursorPosn);
    // The new run and cursor show at once, as a drag or a held arrow key
    // moves them, not at some later paint.
    if (canvas) canvas->RefreshNow(false, nullptr);
}

// Turns a click into a fractional gap: the whole part counts the objects before the one hit, the
// fraction tells how far into its span the click lies. It returns -2 if the layer is unordered,
// empty or not on a canvas.
double uiLayer::getSelectedObjClickPosn(wxPoint& devicePoint)
{
    const int n = objects.size();
    if (!IsOrdered() || n == 0 || !canvas) return -2;
    const PointT<double> u = canvas->getRectTransform().ToUsr(devicePoint);
    const bool x = IsXOrdered();
    const double c = x ? u.x : u.y;
    auto sign = [](double v) { return v < 0 ? -1 : 1; };
    for (int i = 1; i <= n; ++i) {
        const RectT<double> r = objects[i]->getBoundingRect();
        const double l = x ? r.x1 : r.y2;
        if (i == 1 && l > c) return 0;
        double e;
        if (i < n) {
            // A span reaches to the start of the next object, so the space between two objects
            // counts to the earlier one. In an x-ordered layer with objects at 0 to 10 and 20 to
            // 40, a click at 5 gives 0.25, at 30 gives 1.5 and at 50 gives 2.
            const RectT<double> s = objects[i + 1]->getBoundingRect();
            e = x ? s.x1 : s.y2;
        } else {
            e = x ? r.x2 : r.y1;
        }
        // The signs cancel only when c lies between l and e, whichever is larger. Zero counts as
        // positive, so with rising coordinates a click exactly on a shared boundary falls to the
        // later object.
        if (sign(c - l) + sign(c - e) == 0) return l == e ? i - 1 : i - 1 + std::fabs(c - l) / std::fabs(e - l);
    }
    return n;
}
