/*
 * Turns mouse and key events on a canvas into an ordered selection, a scrolled view or a zoomed
 * view. In each editor a left press sets dragging and captures the mouse, moves act on the
 * position they bring, and the release applies the last position and frees the capture. A handler
 * returns true when it has used the event and false to let others have it. The selection drag
 * reads its anchor back from the layer, while the scroll and zoom drags work from the startPos
 * stored at the press.
 */
#include "zrcore/canvas/uicanvaseditors.h"

#include <cmath>

#include "zrcore/app/zrresource.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uilayer.h"

namespace {

// Rounds a half upwards for either sign: 2.5 gives 3 and -0.5 gives 0, where a plain int cast
// would cut towards zero.
int RoundGap(double p)
{
    const double f = std::floor(p);
    return int(p - f >= 0.5 ? f + 1 : f);
}

// A window not on the screen (hidden, or not yet realised) cannot hold the
// pointer; the drag then works from the events it gets.
void Capture(uiCanvas& c)
{
    if (c.IsShownOnScreen() && !c.HasCapture()) c.CaptureMouse();
}

void Release(uiCanvas& c)
{
    // wxWidgets asserts when a window without the capture releases it, and Capture may have
    // skipped taking it.
    if (c.HasCapture()) c.ReleaseMouse();
}

}  // namespace

// ---- ordered selection ----

int uiOrderedSelectionEditor::ClickGap(wxMouseEvent& e)
{
    wxPoint p = e.GetPosition();
    return RoundGap(layer->getSelectedObjClickPosn(p));
}

bool uiOrderedSelectionEditor::OnLeftDown(wxMouseEvent& e, PointT<double>&)
{
    if (dragging || !layer) return false;
    const int n = ClickGap(e);
    int anchor, cursor;
    layer->GetObjListCursors(anchor, cursor);
    // A plain press puts anchor and cursor in the same gap, which starts a new selection. With
    // shift the old anchor stays and only the cursor end moves.
    layer->UpdateOrderedSelections(e.ShiftDown() ? anchor : n, n);
    dragging = true;
    Capture(getCanvas());
    return true;
}

bool uiOrderedSelectionEditor::OnMoving(wxMouseEvent& e, PointT<double>&)
{
    if (!dragging || !layer) return false;
    int anchor, cursor;
    layer->GetObjListCursors(anchor, cursor);
    layer->UpdateOrderedSelections(anchor, ClickGap(e));
    return true;
}

bool uiOrderedSelectionEditor::OnLeftUp(wxMouseEvent& e, PointT<double>& p)
{
    if (!dragging) return false;
    // Must run while dragging is still true, as OnMoving ignores the event otherwise; it carries
    // the selection to the point of release.
    OnMoving(e, p);
    Release(getCanvas());
    dragging = false;
    return true;
}

bool uiOrderedSelectionEditor::OnKeyEvent(wxKeyEvent& e)
{
    // With no objects there is no gap to step to, so the key is left to others.
    if (!layer || !layer->IsOrdered() || layer->getNumObjects() == 0) return false;
    int anchor, cursor;
    layer->GetObjListCursors(anchor, cursor);
    const int code = e.GetKeyCode();
    int c;
    if (code == WXK_LEFT || code == WXK_DOWN) {
        // Gaps run from 0, before the first object, to getNumObjects(), after the last. With 4
        // objects the cursor stops at 0 and 4 and does not wrap.
        c = std::max(cursor - 1, 0);
    } else if (code == WXK_UP || code == WXK_RIGHT) {
        c = std::min(cursor + 1, layer->getNumObjects());
    } else if (code == WXK_RETURN) {
        uiCanvas& canvas = getCanvas();
        List<UICObject*> sel;
        canvas.getSelectionList(sel, nullptr);
        // Return opens the menu of a single selected object at the middle of its bounding
        // rectangle. The key still counts as unhandled, and the selection stays as it is.
        if (sel.size() == 1) {
            UICObject* obj = sel.first_element()->value;
            const RectT<double> r = obj->getBoundingRect();
            const wxPoint a = canvas.getRectTransform().ToDev(r.x1, r.y1);
            const wxPoint b = canvas.getRectTransform().ToDev(r.x2, r.y2);
            if (UICClassData* d = obj->getUIClassData())
                canvas.PopupMenu(&d->menu, int(a.x * 0.5 + b.x * 0.5), (a.y + b.y) / 2);
        }
        return false;
    } else {
        return false;
    }
    layer->UpdateOrderedSelections(e.ShiftDown() ? anchor : c, c);
    return true;
}

void uiOrderedSelectionEditor::Draw(uiDrawOptions& options)
{
    if (layer) layer->DrawInsertCursor(*options.dc);
}

// ---- scroll hand ----

bool uiScrollHandEditor::OnLeftDown(wxMouseEvent& e, PointT<double>&)
{
    if (dragging || !layer) return false;
    uiCanvas& c = getCanvas();
    if (!c.getDrawingArea().Contains(e.GetPosition())) return false;
    startPos = e.GetPosition();
    dragging = true;
    // Every move is applied to this copy, not to the view of the move before, so rounding does not
    // add up over a long drag.
    startView = c.getZoomRect();
    Capture(c);
    return true;
}

bool uiScrollHandEditor::OnMoving(wxMouseEvent& e, PointT<double>& p)
{
    if (!layer) return false;
    uiCanvas& c = getCanvas();
    // The cursor follows the pointer even when no drag runs, hence before the test of dragging.
    c.SetCursor(c.getDrawingArea().Contains(e.GetPosition()) ? wxCursor(wxCURSOR_SIZING) : *wxSTANDARD_CURSOR);
    if (!dragging) return false;
    if (ScrollTo(e, p)) {
        c.RefreshNow(true, nullptr);
        c.SetScrollBars();
    }
    return true;
}

bool uiScrollHandEditor::OnLeftUp(wxMouseEvent& e, PointT<double>& p)
{
    if (!dragging) return false;
    dragging = false;
    uiCanvas& c = getCanvas();
    Release(c);
    if (ScrollTo(e, p)) c.RefreshNow(true, nullptr);
    return true;
}

bool uiScrollHandEditor::ScrollTo(wxMouseEvent& e, PointT<double>&)
{
    uiCanvas& c = getCanvas();
    const int dx = e.GetX() - startPos.x, dy = e.GetY() - startPos.y;
    // The signs of the pixel offsets are kept apart from the distance, then flipped for an axis
    // that runs the other way in the view.
    double sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const RectT<double> R = c.getRectTransform().ToUsrValidated(wxRect(startPos.x, startPos.y, dx, dy));
    RectT<double> V = startView;
    if (V.y2 > V.y1) sy = -sy;
    if (V.x1 > V.x2) sx = -sx;
    const double my = std::fabs(R.y1 - R.y2) * sy, mx = (R.x2 - R.x1) * sx;
    // The view moves against the hand, so the content follows it: with x from 0 to 100, a drag to
    // the right over 10 units gives -10 to 90.
    V.y1 += my;
    V.y2 += my;
    V.x1 -= mx;
    V.x2 -= mx;
    c.setZoomRect(V);
    return true;
}

// ---- zoom ----

void uiZoomEditor::SetCursor(wxPoint devicePoint, bool shift)
{
    uiCanvas& c = getCanvas();
    if (!c.getDrawingArea().Contains(devicePoint))
        c.SetCursor(*wxSTANDARD_CURSOR);
    else if (shift)
        c.SetCursor(zrGetCursor("IDC_magnifier_minus", zrCoreModule()));
    else
        c.SetCursor(wxCursor(wxCURSOR_MAGNIFIER));
}

bool uiZoomEditor::OnKeyDownEvent(wxKeyEvent& e)
{
    // Swaps the cursor as soon as shift goes down, without waiting for a mouse move; the key
    // itself is passed on.
    if (e.GetKeyCode() == WXK_SHIFT && layer) {
        uiCanvas& c = getCanvas();
        c.SetCursor(c.getDrawingArea().Contains(e.GetPosition()) ? zrGetCursor("IDC_magnifier_minus", zrCoreModule())
                                                                  : *wxSTANDARD_CURSOR);
    }
    return false;
}

bool uiZoomEditor::OnKeyUpEvent(wxKeyEvent& e)
{
    if (e.GetKeyCode() == WXK_SHIFT && layer) {
        uiCanvas& c = getCanvas();
        c.SetCursor(c.getDrawingArea().Contains(e.GetPosition()) ? wxCursor(wxCURSOR_MAGNIFIER) : *wxSTANDARD_CURSOR);
    }
    return false;
}

bool uiZoomEditor::OnLeftDown(wxMouseEvent& e, PointT<double>&)
{
    if (dragging || !layer) return false;
    uiCanvas& c = getCanvas();
    if (!c.getDrawingArea().Contains(e.GetPosition())) return false;
    dragging = true;
    startPos = e.GetPosition();
    Capture(c);
    // Clears the band of the last drag, which Draw would show again now that dragging is set.
    zoomRect = RectT<double>();
    c.DrawTempObjects(nullptr, true);
    return true;
}

bool uiZoomEditor::OnMoving(wxMouseEvent& e, PointT<double>&)
{
    if (!layer) return false;
    SetCursor(e.GetPosition(), e.ShiftDown());
    if (!dragging) return false;
    uiCanvas& c = getCanvas();
    const wxPoint q = e.GetPosition();
    const wxRect d(std::min(startPos.x, q.x), std::min(startPos.y, q.y), std::abs(q.x - startPos.x),
                   std::abs(q.y - startPos.y));
    // The band is drawn by the paint handler: repaint its old and new area.
    const wxRect old = c.getRectTransform().ToDevValidated(zoomRect);
    // Has to follow the computation of old, which needs the previous band. The band is kept in
    // user coordinates and turned back into pixels when drawn.
    zoomRect = c.getRectTransform().ToUsr(d);
    // The lines reach one pixel past the width, and a margin of one is added on each side: x 10
    // with width 20 draws on 10 to 30 and repaints 9 to 31.
    c.RefreshRect(wxRect(old.x - 1, old.y - 1, old.width + 3, old.height + 3), false);
    c.RefreshRect(wxRect(d.x - 1, d.y - 1, d.width + 3, d.height + 3), false);
    return true;
}

void uiZoomEditor::Draw(uiDrawOptions& options)
{
    if (!dragging) return;
    const wxRect d = options.transform->ToDevValidated(zoomRect);
    wxDC& dc = *options.dc;
    dc.DrawLine(d.x, d.y, d.x + d.width, d.y);
    dc.DrawLine(d.x + d.width, d.y, d.x + d.width, d.y + d.height);
    dc.DrawLine(d.x + d.width, d.y + d.height, d.x, d.y + d.height);
    dc.DrawLine(d.x, d.y + d.height, d.x, d.y);
}

bool uiZoomEditor::OnLeftUp(wxMouseEvent& e, PointT<double>& p)
{
    if (!dragging) return false;
    uiCanvas& c = getCanvas();
    // A release on the very pixel of the press is a click: it scales the view by 0.5, or by 2 with
    // shift, and leaves the zoom tool active. A drag ends by going back to the normal tool.
    if (e.GetPosition() == startPos) {
        dragging = false;
        Release(c);
        c.zoomFactor(e.ShiftDown() ? 2 : 0.5, p);
        return true;
    }
    OnMoving(e, p);
    dragging = false;
    Release(c);
    // When an axis may not be scaled, its range comes from getUsrRect and the band counts for the
    // other axis only.
    if (c.getNoYScale()) {
        zoomRect.y1 = c.getUsrRect().y1;
        zoomRect.y2 = c.getUsrRect().y2;
    } else if (c.getNoXScale()) {
        zoomRect.x1 = c.getUsrRect().x1;
        zoomRect.x2 = c.getUsrRect().x2;
    }
    c.setZoomRect(zoomRect);
    c.RefreshNow(true, nullptr);
    c.SwitchToNormalTool();
    return true;
}
