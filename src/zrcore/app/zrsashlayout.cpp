/*
 * Makes a sash pane that the user can hide with a box or drag to another edge of its parent. The
 * inner rectangle, which the sashes and borders leave, is the base for placing the box, the drag
 * hint and the child, so painting, hit tests and sizing agree. A press starts a box click or a
 * drag; motion then updates the box or moves a ghost window in screen coordinates, and the release
 * hides the pane or docks it at the edge last chosen. Such changes take effect when the parent is
 * laid out again.
 */
#include "zrcore/app/zrsashlayout.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/mdi.h>
#include <wx/popupwin.h>
#include <wx/settings.h>

wxIMPLEMENT_CLASS(wxNewSashLayoutWindow, wxSashLayoutWindow);

// clang-format off
wxBEGIN_EVENT_TABLE(wxNewSashLayoutWindow, wxSashLayoutWindow)
    EVT_PAINT(wxNewSashLayoutWindow::OnPaint)
    EVT_LEFT_DOWN(wxNewSashLayoutWindow::OnLeftDown)
    EVT_LEFT_UP(wxNewSashLayoutWindow::OnLeftUp)
    EVT_MOTION(wxNewSashLayoutWindow::OnMotion)
    EVT_RIGHT_UP(wxNewSashLayoutWindow::OnRightUp)
    EVT_SIZE(wxNewSashLayoutWindow::OnSize)
wxEND_EVENT_TABLE()
    // clang-format on

    wxNewSashLayoutWindow::wxNewSashLayoutWindow(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                                                 long style, const wxString& name)
    : wxSashLayoutWindow(parent, id, pos, size, style, name), mStyle(style)
{}

wxNewSashLayoutWindow::~wxNewSashLayoutWindow()
{
    // The ghost is a child of the top-level window, not of this pane, so it would outlive the pane
    // if it were not destroyed here.
    if (mGhost) mGhost->Destroy();
    mGhost = nullptr;
}

// ---------------------------------------------------------------- geometry

wxRect wxNewSashLayoutWindow::GetSashlessRect() const
{
    wxRect r(wxPoint(0, 0), GetClientSize());
    if (GetSashVisible(wxSASH_LEFT)) {
        r.x += SASH_WIDTH;
        r.width -= SASH_WIDTH;
    }
    if (GetSashVisible(wxSASH_RIGHT)) r.width -= SASH_WIDTH;
    if (GetSashVisible(wxSASH_TOP)) {
        r.y += SASH_WIDTH;
        r.height -= SASH_WIDTH;
    }
    if (GetSashVisible(wxSASH_BOTTOM)) r.height -= SASH_WIDTH;
    return r;
}

wxRect wxNewSashLayoutWindow::GetInnerRect() const
{
    wxRect r = GetSashlessRect();
    const int e = GetExtraBorderSize();
    r.x += e;
    r.y += e;
    r.width -= 2 * e;
    r.height -= 2 * e;
    if (IsVertical()) {
        r.y += 2;
        r.height -= 4;
    } else {
        r.x += 2;
        r.width -= 4;
    }
    return r;
}

wxRect wxNewSashLayoutWindow::CalcBoxArea(const wxRect& inner) const
{
    const wxSize b = GetBoxSize();
    // The box sits at the top right when vertical, else at the top left. With an inner x of 0, a
    // width of 200 and a box 12 wide, x is 200 - 12 - 2 = 186.
    const int x = IsVertical() ? inner.x + inner.width - b.GetWidth() - 2 : inner.x;
    return wxRect(x, inner.y, b.GetWidth(), b.GetHeight());
}

wxRect wxNewSashLayoutWindow::CalcDragHintArea(const wxRect& inner) const
{
    const wxSize b = GetBoxSize();
    const int h = GetDragHintWidth();
    // Centres the hint on the box across its thickness; a hint wider than the box gives 0.
    const int d = (std::max(b.GetWidth(), h) - h) / 2;
    // With an inner width of 200 and a box 12 wide the hint runs from 2 to 184, two pixels short
    // of the box at 186; without a box it keeps two pixels free at both ends.
    if (IsVertical()) return wxRect(inner.x + 2, inner.y + d, inner.width - (HasBox() ? b.GetWidth() + 6 : 4), h);
    const int g = HasBox() ? b.GetHeight() + 4 : 2;
    return wxRect(inner.x + d, inner.y + g, h, inner.height - g - 2);
}

wxRect wxNewSashLayoutWindow::GetParentRect() const
{
    wxWindow* p = GetParent();
    if (!p) return wxRect();
    return wxRect(p->ClientToScreen(wxPoint(0, 0)), p->GetClientSize());
}

int wxNewSashLayoutWindow::Thickness() const
{
    // The size across the docked edge. It carries over to a new edge: a pane 150 wide on the left
    // becomes a strip 150 high at the top.
    const wxSize c = GetClientSize();
    const int a = GetAlignment();
    return a == wxLAYOUT_TOP || a == wxLAYOUT_BOTTOM ? c.GetHeight() : c.GetWidth();
}

wxRect wxNewSashLayoutWindow::GetAlignedRect(int edge) const
{
    const wxRect p = GetParentRect();
    const int t = Thickness();
    switch (edge) {
        case wxLAYOUT_TOP:
            return wxRect(p.x, p.y, p.width, t);
        case wxLAYOUT_LEFT:
            return wxRect(p.x, p.y, t, p.height);
        case wxLAYOUT_RIGHT:
            return wxRect(p.x + p.width - t, p.y, t, p.height);
        case wxLAYOUT_BOTTOM:
            return wxRect(p.x, p.y + p.height - t, p.width, t);
        default:
            return wxRect(p.x, p.y, 0, 0);
    }
}

// The ghost must stick out of the parent by more than the margin, and the pointer must be past the
// inner side of the strip the pane would take, by more than the margin too. With the parent's top
// at 100, a margin of 10 and a thickness of 150, the ghost's top must be above 90 and the pointer
// above 240. If only the first test holds, edge is set although the result is false, so callers
// must look at near as well.
bool wxNewSashLayoutWindow::TestNearestEdge(int& edge, const wxPoint& pt, bool& near, int which) const
{
    const wxRect p = GetParentRect();
    const wxRect& g = mGhostRect;
    const int m = mEdgeMargin;
    const int t = Thickness();
    switch (which) {
        case wxLAYOUT_TOP:
            if (!(g.y + m < p.y)) return false;
            near = pt.y + m < p.y + t;
            break;
        case wxLAYOUT_BOTTOM:
            if (!(g.y + g.height - m > p.y + p.height)) return false;
            near = pt.y - m > p.y + p.height - t;
            break;
        case wxLAYOUT_LEFT:
            if (!(g.x + m < p.x)) return false;
            near = pt.x + m < p.x + t;
            break;
        case wxLAYOUT_RIGHT:
            if (!(g.x + g.width - m > p.x + p.width)) return false;
            near = pt.x - m > p.x + p.width - t;
            break;
        default:
            return false;
    }
    edge = which;
    return near;
}

void wxNewSashLayoutWindow::FindNearestEdge(int& edge, const wxPoint& p, bool& near) const
{
    edge = -1;
    near = false;
    // The first edge that passes wins, so at a corner top and bottom come before left and right.
    for (int which : {wxLAYOUT_TOP, wxLAYOUT_BOTTOM, wxLAYOUT_LEFT, wxLAYOUT_RIGHT})
        if (TestNearestEdge(edge, p, near, which)) return;
}

// ---------------------------------------------------------------- docking

void wxNewSashLayoutWindow::ChangeEdgePosition(wxLayoutAlignment edge)
{
    // The one sash shown is on the side facing away from the docked edge; clearing all four first
    // removes the one from the old edge. RelayoutParent must follow for the pane to move.
    for (wxSashEdgePosition s : {wxSASH_TOP, wxSASH_RIGHT, wxSASH_BOTTOM, wxSASH_LEFT}) SetSashVisible(s, false);
    switch (edge) {
        case wxLAYOUT_TOP:
            SetSashVisible(wxSASH_BOTTOM, true);
            SetOrientation(wxLAYOUT_HORIZONTAL);
            break;
        case wxLAYOUT_LEFT:
            SetSashVisible(wxSASH_RIGHT, true);
            SetOrientation(wxLAYOUT_VERTICAL);
            break;
        case wxLAYOUT_RIGHT:
            SetSashVisible(wxSASH_LEFT, true);
            SetOrientation(wxLAYOUT_VERTICAL);
            break;
        case wxLAYOUT_BOTTOM:
            SetSashVisible(wxSASH_TOP, true);
            SetOrientation(wxLAYOUT_HORIZONTAL);
            break;
        default:
            SetOrientation(wxLAYOUT_VERTICAL);
            break;
    }
    SetAlignment(edge);
}

// A drag the base window reports as out of range keeps the size.
void wxNewSashLayoutWindow::HandleSashDrag(wxSashEvent& e)
{
    if (e.GetDragStatus() == wxSASH_STATUS_OUT_OF_RANGE) return;
    const wxRect r = e.GetDragRect();
    // Only the thickness of the new size counts: the layout stretches a docked pane along its
    // whole edge, whatever length is given.
    switch (GetAlignment()) {
        case wxLAYOUT_TOP:
        case wxLAYOUT_BOTTOM:
            SetDefaultSize(wxSize(2000, r.height));
            break;
        case wxLAYOUT_LEFT:
        case wxLAYOUT_RIGHT:
            SetDefaultSize(wxSize(r.width, 2000));
            break;
        default:
            break;
    }
    RelayoutParent();
}

void wxNewSashLayoutWindow::RelayoutParent()
{
    wxWindow* parent = GetParent();
    if (!parent) return;
    wxLayoutAlgorithm layout;
    // Tested before wxFrame, since an MDI parent is a wxFrame too and would otherwise take that
    // branch.
    if (wxMDIParentFrame* mdi = dynamic_cast<wxMDIParentFrame*>(parent)) {
        layout.LayoutMDIFrame(mdi);
        if (mdi->GetClientWindow()) mdi->GetClientWindow()->Refresh();
    } else if (wxFrame* frame = dynamic_cast<wxFrame*>(parent)) {
        layout.LayoutFrame(frame, mClientWindow);
    } else {
        layout.LayoutWindow(parent);
    }
    // Every window that moved is painted in its new place.
    for (wxWindow* child : parent->GetChildren())
        if (child->IsShown()) child->Refresh();
}

// ---------------------------------------------------------------- drawing

void wxNewSashLayoutWindow::DrawBox(wxDC& dc, const wxRect& r)
{
    // Drawn as a 12 by 12 square whatever the area's size. When hot, the light and dark edges
    // change places and the cross moves one pixel right and down, for a pressed look.
    const int a = r.x, b = r.y;
    const bool p = mBoxHot;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxLIGHT_GREY_BRUSH);
    dc.DrawRectangle(a + 1, b + 1, 10, 10);
    dc.SetPen(p ? *wxBLACK_PEN : *wxWHITE_PEN);
    dc.DrawLine(a, b, a + 12, b);
    dc.DrawLine(a, b, a, b + 12);
    dc.SetPen(*wxGREY_PEN);
    if (p) {
        dc.DrawLine(a + 1, b + 1, a + 10, b + 1);
        dc.DrawLine(a + 1, b + 1, a + 1, b + 10);
    } else {
        dc.DrawLine(a + 1, b + 10, a + 11, b + 10);
        dc.DrawLine(a + 10, b + 1, a + 10, b + 11);
    }
    dc.SetPen(p ? *wxWHITE_PEN : *wxBLACK_PEN);
    dc.DrawLine(a, b + 11, a + 12, b + 11);
    dc.DrawLine(a + 11, b, a + 11, b + 12);
    dc.SetPen(*wxBLACK_PEN);
    const int s = p ? 1 : 0;
    int x = a + 3 + s;
    for (int pass = 0; pass < 2; ++pass, ++x) {
        dc.DrawLine(x, b + 3 + s, x + 5, b + 8 + s);
        dc.DrawLine(x + 4, b + 3 + s, x - 1, b + 8 + s);
    }
}

void wxNewSashLayoutWindow::DrawDragHint(wxDC& dc, const wxRect& r)
{
    // Two raised bars, each three pixels thick: they fill 0 to 2 and 4 to 6, seven pixels in all
    // with one free between them.
    for (int k : {0, 4}) {
        if (IsVertical()) {
            const int y = r.y + k, x0 = r.x, x1 = r.x + r.width;
            dc.SetPen(*wxWHITE_PEN);
            dc.DrawLine(x0, y, x1 - 1, y);
            dc.DrawPoint(x0, y + 1);
            dc.SetPen(*wxGREY_PEN);
            dc.DrawLine(x0, y + 2, x1, y + 2);
            dc.DrawPoint(x1 - 1, y + 1);
            dc.DrawPoint(x1 - 1, y);
        } else {
            const int x = r.x + k, y0 = r.y, y1 = r.y + r.height;
            dc.SetPen(*wxWHITE_PEN);
            dc.DrawLine(x, y0, x, y1 - 1);
            dc.DrawPoint(x + 1, y0);
            dc.SetPen(*wxGREY_PEN);
            dc.DrawLine(x + 2, y0, x + 2, y1);
            dc.DrawPoint(x + 1, y1 - 1);
            dc.DrawPoint(x, y1 - 1);
        }
    }
}

void wxNewSashLayoutWindow::DrawDecorations(wxDC& dc)
{
    const wxRect inner = GetInnerRect();
    if (HasBox()) DrawBox(dc, CalcBoxArea(inner));
    if (HasDragHint()) DrawDragHint(dc, CalcDragHintArea(inner));
}

void wxNewSashLayoutWindow::DrawGhostRect(const wxRect& r)
{
    if (!mGhost) {
        mGhost = new wxPopupWindow(wxGetTopLevelParent(this), wxBORDER_NONE);
        mGhost->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
        // Without a compositing manager the ghost is opaque; it still shows
        // where the pane will go.
        if (mGhost->CanSetTransparent()) mGhost->SetTransparent(96);
    }
    mGhost->SetSize(r);
    if (!mGhost->IsShown()) mGhost->Show();
}

void wxNewSashLayoutWindow::HideGhostRect()
{
    if (!mGhostShown) return;
    if (mGhost) {
        mGhost->Destroy();
        mGhost = nullptr;
    }
    mGhostShown = false;
}

void wxNewSashLayoutWindow::TrackGhostRect(const wxPoint& screen)
{
    mGhostRect =
        wxRect(screen.x - mDragOffsetX, screen.y - mDragOffsetY, mGhostSize.GetWidth(), mGhostSize.GetHeight());
    DrawGhostRect(mGhostRect);
    mDrawnGhost = mGhostRect;
    mGhostShown = true;
}

void wxNewSashLayoutWindow::OnPaint(wxPaintEvent& e)
{
    wxSashLayoutWindow::OnPaint(e);
    wxPaintDC dc(this);
    DrawDecorations(dc);
}

// ---------------------------------------------------------------- mouse

void wxNewSashLayoutWindow::OnLeftDown(wxMouseEvent& e)
{
    const wxPoint pos = e.GetPosition();
    // Presses on a sash go on to the base window, which handles resizing.
    if (mDragging || mBoxPressed || !RectContains(GetSashlessRect(), pos)) {
        e.Skip();
        return;
    }
    const wxRect box = CalcBoxArea(GetInnerRect());
    if (HasBox() && RectContains(box, pos)) {
        // With the mouse captured, the motion and the release arrive even when the pointer has
        // left the pane.
        if (!HasCapture()) CaptureMouse();
        mBoxPressed = mBoxHot = true;
        RefreshRect(box, false);
        return;
    }
    if (!CanBeDragged()) {
        e.Skip();
        return;
    }
    mDragging = true;
    // The offsets are the press position in the pane, so the first ghost covers its client area
    // exactly. The candidate starts as the present edge, so a release before another edge is
    // reached changes nothing.
    mDragOffsetX = pos.x;
    mDragOffsetY = pos.y;
    mDragStartScreen = ToScreen(pos);
    mGhostShown = false;
    mCandidateEdge = GetAlignment();
    mGhostSize = GetClientSize();
    TrackGhostRect(mDragStartScreen);
    SetCursor(wxCursor(wxCURSOR_SIZING));
    if (!HasCapture()) CaptureMouse();
}

void wxNewSashLayoutWindow::OnMotion(wxMouseEvent& e)
{
    if (mDragging) {
        const wxPoint screen = ToScreen(e.GetPosition());
        TrackGhostRect(screen);
        int edge = -1;
        bool near = false;
        FindNearestEdge(edge, screen, near);
        // The candidate stays until another edge qualifies, so moving away again does not undo the
        // choice. The new offset puts the ghost exactly on the aligned rectangle: with the pointer
        // at 820 and the strip at 750 it is 70, and 820 - 70 = 750.
        if (edge != -1 && edge != mCandidateEdge && near) {
            mCandidateEdge = edge;
            const wxRect a = GetAlignedRect(edge);
            mGhostSize = a.GetSize();
            mDragOffsetX = screen.x - a.x;
            mDragOffsetY = screen.y - a.y;
            TrackGhostRect(screen);
        }
        return;
    }
    if (mBoxPressed) {
        const wxRect box = CalcBoxArea(GetInnerRect());
        const bool hot = RectContains(box, e.GetPosition());
        if (hot != mBoxHot) {
            mBoxHot = hot;
            RefreshRect(box, false);
        }
        return;
    }
    e.Skip();
}

void wxNewSashLayoutWindow::OnLeftUp(wxMouseEvent& e)
{
    if (mDragging) {
        HideGhostRect();
        if (HasCapture()) ReleaseMouse();
        SetCursor(wxCursor(wxCURSOR_ARROW));
        mDragging = false;
        // Size and edge must both be set before the relayout, which reads them. The ghost's size
        // already has the thickness for the new edge.
        if (mCandidateEdge != GetAlignment()) {
            SetDefaultSize(mGhostSize);
            ChangeEdgePosition(wxLayoutAlignment(mCandidateEdge));
            RelayoutParent();
        }
        return;
    }
    if (mBoxPressed) {
        if (HasCapture()) ReleaseMouse();
        const wxRect box = CalcBoxArea(GetInnerRect());
        // The release point decides: letting go outside the box cancels the click.
        mBoxHot = RectContains(box, e.GetPosition());
        RefreshRect(box, false);
        mBoxPressed = false;
        if (mBoxHot) {
            // The layout passes over a hidden pane, so the others take its room. The hot flag is
            // cleared so that the box is drawn raised when the pane is shown again.
            Hide();
            mBoxHot = false;
            RelayoutParent();
        }
        return;
    }
    e.Skip();
}

void wxNewSashLayoutWindow::OnSize(wxSizeEvent&)
{
    wxWindowList& children = GetChildren();
    // Only the first child is placed. The event is not skipped, so the base window's own size
    // handler does not run.
    if (children.empty()) return;
    wxRect r = GetInnerRect();
    if (HasBox() || HasDragHint()) {
        const int m = std::max(GetBoxSize().GetWidth(), GetDragHintWidth());
        if (IsVertical()) {
            r.y += m + 2;
            r.height -= m + 2;
        } else {
            r.x += m + 2;
            r.width -= m + 2;
        }
    }
    // A pane squeezed below its decorations gives its child nothing.
    r.width = std::max(r.width, 0);
    r.height = std::max(r.height, 0);
    // With wxSIZE_AUTO a size of -1 would mean a default size, so negative values have to be
    // raised to 0 before this call.
    children.front()->SetSize(r, wxSIZE_AUTO);
}
