// wxNewSashLayoutWindow: a docking pane.  The user resizes it by its sash,
// closes it by the small box in its corner and drags it to any edge of its
// parent: while it is dragged a ghost follows the mouse and snaps to the
// edge the pane would dock to; on release the pane takes that edge and the
// parent is laid out again.  Its first child fills the pane beside the
// decorations.
#ifndef ZRCORE_APP_ZRSASHLAYOUT_H
#define ZRCORE_APP_ZRSASHLAYOUT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/window.h>
#include <wx/sashwin.h>
#include <wx/laywin.h>

class wxPopupWindow;

enum {
    wxNSLW_BOX = 0x40,       // the pane shows a close box
    wxNSLW_DRAGHINT = 0x80,  // the pane shows drag-hint grooves
    wxNSLW_NODRAG = 0x100,   // the pane may not be dragged
};

class wxNewSashLayoutWindow : public wxSashLayoutWindow {
public:
    enum { SASH_WIDTH = 5 };

    wxNewSashLayoutWindow(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = wxSW_3D | wxCLIP_CHILDREN,
                          const wxString& name = "layoutWindow");
    ~wxNewSashLayoutWindow() override;

    void SetClientWindow(wxWindow* w) { mClientWindow = w; }
    wxWindow* GetClientWindow() const { return mClientWindow; }
    // The size the layout gives the pane (its thickness is the one that counts).
    void SetDefaultSize(const wxSize& s)
    {
        mDefaultSize = s;
        wxSashLayoutWindow::SetDefaultSize(s);
    }
    wxSize GetDefaultSize() const { return mDefaultSize; }
    // For the owner's sash-dragged handler: the new thickness, then a relayout.
    void HandleSashDrag(wxSashEvent& e);
    void ChangeEdgePosition(wxLayoutAlignment edge);

    wxRect GetSashlessRect() const;
    wxRect GetInnerRect() const;
    bool HasBox() const { return (mStyle & wxNSLW_BOX) != 0; }
    bool HasDragHint() const { return (mStyle & wxNSLW_DRAGHINT) != 0; }
    bool CanBeDragged() const { return (mStyle & wxNSLW_NODRAG) == 0; }
    bool IsVertical() const { return GetAlignment() == wxLAYOUT_LEFT || GetAlignment() == wxLAYOUT_RIGHT; }
    wxPoint ToScreen(const wxPoint& p) const { return ClientToScreen(p); }
    wxRect ToScreen(const wxRect& r) const { return wxRect(ClientToScreen(r.GetPosition()), r.GetSize()); }
    wxRect GetParentRect() const;
    static bool RectContains(const wxRect& r, const wxPoint& p)
    {
        return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
    }
    void HideGhostRect();
    bool TestNearestEdge(int& edge, const wxPoint& p, bool& near, int which) const;
    void FindNearestEdge(int& edge, const wxPoint& p, bool& near) const;
    wxRect GetAlignedRect(int edge) const;

    // The state of the mouse interaction.
    bool IsDragging() const { return mDragging; }
    bool IsBoxPressed() const { return mBoxPressed; }
    bool IsBoxHot() const { return mBoxHot; }
    bool IsGhostShown() const { return mGhostShown; }
    const wxRect& GetGhostRect() const { return mGhostRect; }
    int GetCandidateEdge() const { return mCandidateEdge; }
    wxPopupWindow* GetGhostWindow() const { return mGhost; }

    virtual void DrawBox(wxDC& dc, const wxRect& r);
    virtual void DrawDragHint(wxDC& dc, const wxRect& r);
    // The ghost is a translucent borderless window over the rectangle
    // (screen coordinates): the toolkit draws no exclusive-or on the screen.
    virtual void DrawGhostRect(const wxRect& r);
    virtual int GetHintWidth() const { return 10; }
    virtual wxSize GetBoxSize() const { return wxSize(12, 12); }
    virtual int GetDragHintWidth() const { return 7; }
    virtual wxRect CalcBoxArea(const wxRect& inner) const;
    virtual wxRect CalcDragHintArea(const wxRect& inner) const;
    virtual void DrawDecorations(wxDC& dc);
    virtual void RelayoutParent();

protected:
    void OnPaint(wxPaintEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnRightUp(wxMouseEvent&) {}
    void OnSize(wxSizeEvent& e);

private:
    void TrackGhostRect(const wxPoint& screen);
    int Thickness() const;

    wxWindow* mClientWindow = nullptr;
    wxSize mDefaultSize;
    long mStyle = 0;
    wxPoint mDragStartScreen;
    int mDragOffsetX = 0, mDragOffsetY = 0;
    int mCandidateEdge = 0;
    wxRect mGhostRect;
    wxSize mGhostSize;
    wxRect mDrawnGhost;
    bool mGhostShown = false;
    bool mDragging = false;
    bool mBoxPressed = false;
    bool mBoxHot = false;
    int mGhostThickness = 6;
    int mEdgeMargin = 2;
    wxPopupWindow* mGhost = nullptr;

    wxDECLARE_CLASS(wxNewSashLayoutWindow);
    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
