// The main frame's docking panes under posted mouse events: dragging a pane
// to another edge, a drag that never snaps, the close box, a press on the
// sash, sash drags through the frame, the child's place beside the
// decorations and the decorations themselves (drawn into a bitmap by the
// pane's own drawing code).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/popupwin.h>
#include <wx/settings.h>

#include "app_env.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrsashlayout.h"

namespace {

// Sends one mouse event straight through the window's handlers and returns when they are done, so
// the pane's drag state can be checked on the next line without pumping. The point is in client
// coordinates of w. The left button counts as held for a press and a move but not for a release,
// which makes every move a drag.
void Mouse(wxWindow* w, wxEventType t, const wxPoint& p)
{
    wxMouseEvent e(t);
    e.SetPosition(p);
    e.m_leftDown = t == wxEVT_LEFT_DOWN || t == wxEVT_MOTION;
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

// Works on the application's real frame, which other tests share: the pane's edge, default size
// and visibility are saved before each test and put back after it.
class Panes : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = apptest::Frame();
        ASSERT_NE(frame, nullptr);
        pane = dynamic_cast<wxNewSashLayoutWindow*>(apptest::App().getProjectSashWindow());
        ASSERT_NE(pane, nullptr);
        cmdline = dynamic_cast<wxNewSashLayoutWindow*>(apptest::App().getCmdlineSashWindow());
        ASSERT_NE(cmdline, nullptr);
        mainWindow = apptest::App().getMainWindow();
        savedAlign = pane->GetAlignment();
        savedDefault = pane->GetDefaultSize();
        savedShown = pane->IsShown();
        // A known start for each test: docked left, 200 thick. The 2000 is the size along the
        // edge, and tests use it to see that a change of thickness leaves the other dimension
        // alone.
        Dock(wxLAYOUT_LEFT, wxSize(200, 2000));
    }
    void TearDown() override
    {
        // A test that ends early in the middle of a drag can leave the mouse captured, and the
        // window holding it would go on receiving mouse input in later tests.
        if (wxWindow::GetCapture()) wxWindow::GetCapture()->ReleaseMouse();
        pane->Show(savedShown);
        // Comes after Show, so that the layout is computed with the visibility already restored.
        Dock(savedAlign, savedDefault);
    }
    // Size and edge are both set before the single Relayout, so the frame places its windows once
    // with the final values. The pump then handles the events this raised before anything is
    // measured.
    void Dock(wxLayoutAlignment edge, const wxSize& size)
    {
        pane->SetDefaultSize(size);
        pane->ChangeEdgePosition(edge);
        frame->Relayout();
        apptest::Pump();
    }
    // Relative to the parent window, whereas GetParentRect and GetGhostRect are in screen
    // coordinates; the two kinds must not be compared directly.
    wxRect PaneRect() const { return wxRect(pane->GetPosition(), pane->GetSize()); }

    zrMainFrame* frame = nullptr;
    wxNewSashLayoutWindow* pane = nullptr;
    wxNewSashLayoutWindow* cmdline = nullptr;
    wxWindow* mainWindow = nullptr;
    wxLayoutAlignment savedAlign = wxLAYOUT_LEFT;
    wxSize savedDefault;
    bool savedShown = true;
};

TEST_F(Panes, TheFramesPanesAreDockingPanes)
{
    EXPECT_EQ(pane->GetClientWindow(), mainWindow);
    EXPECT_TRUE(pane->HasBox());
    EXPECT_TRUE(pane->HasDragHint());
    EXPECT_TRUE(pane->CanBeDragged());
    EXPECT_TRUE(pane->GetSashVisible(wxSASH_RIGHT));
    EXPECT_EQ(cmdline->GetAlignment(), wxLAYOUT_BOTTOM);
    EXPECT_TRUE(cmdline->GetSashVisible(wxSASH_TOP));
    EXPECT_EQ(PaneRect().GetWidth(), 200);
    // The main window begins where the left pane ends, so its x equals the pane's thickness.
    EXPECT_EQ(mainWindow->GetPosition().x, 200);
}

// A top pane dragged until its ghost crosses the left edge, the mouse within
// one pane height of that edge, docks there with the ghost's size.
TEST_F(Panes, DraggingATopPaneOverTheLeftEdgeDocksItLeft)
{
    Dock(wxLAYOUT_TOP, wxSize(2000, 120));
    ASSERT_EQ(pane->GetClientSize().GetHeight(), 120);
    const wxRect parent = pane->GetParentRect();
    ASSERT_EQ(pane->ClientToScreen(wxPoint(0, 0)), parent.GetPosition());
    Mouse(pane, wxEVT_LEFT_DOWN, wxPoint(300, 40));
    ASSERT_TRUE(pane->IsDragging());
    EXPECT_TRUE(pane->IsGhostShown());
    // The ghost starts exactly over the pane; later moves shift it from there.
    EXPECT_EQ(pane->GetGhostRect(), wxRect(parent.GetPosition(), pane->GetClientSize()));

    // Part of the way: the ghost stays inside, nothing snaps.
    Mouse(pane, wxEVT_MOTION, wxPoint(250, 40));
    // At x 250 the mouse is farther from the left edge than the pane's height of 120, so the
    // candidate stays the edge the pane came from.
    EXPECT_EQ(pane->GetCandidateEdge(), wxLAYOUT_TOP);
    // The ghost follows the mouse's travel since the press: 250 - 300 = -50.
    EXPECT_EQ(pane->GetGhostRect().x, parent.x - 50);
    ASSERT_NE(pane->GetGhostWindow(), nullptr);
    EXPECT_TRUE(pane->GetGhostWindow()->IsShown());
    EXPECT_EQ(pane->GetGhostWindow()->GetScreenRect(), pane->GetGhostRect());

    Mouse(pane, wxEVT_MOTION, wxPoint(5, 40));
    EXPECT_EQ(pane->GetCandidateEdge(), wxLAYOUT_LEFT);
    // The pane's thickness is carried over to the new edge: the height of 120 becomes the width,
    // and the length becomes the parent's full height.
    const wxRect snapped(parent.x, parent.y, 120, parent.height);
    EXPECT_EQ(pane->GetGhostRect(), snapped);
    // From now on the ghost moves with the mouse at the snapped offset.
    Mouse(pane, wxEVT_MOTION, wxPoint(6, 40));
    EXPECT_EQ(pane->GetGhostRect().x, parent.x + 1);

    Mouse(pane, wxEVT_LEFT_UP, wxPoint(6, 40));
    apptest::Pump();
    EXPECT_FALSE(pane->IsDragging());
    EXPECT_FALSE(pane->IsGhostShown());
    EXPECT_EQ(pane->GetGhostWindow(), nullptr);
    EXPECT_EQ(pane->GetAlignment(), wxLAYOUT_LEFT);
    EXPECT_EQ(pane->GetOrientation(), wxLAYOUT_VERTICAL);
    // A docked pane shows one sash, on the side facing the main window: right for a left pane. The
    // bottom sash it had as a top pane must be gone.
    EXPECT_TRUE(pane->GetSashVisible(wxSASH_RIGHT));
    EXPECT_FALSE(pane->GetSashVisible(wxSASH_BOTTOM));
    EXPECT_FALSE(pane->GetSashVisible(wxSASH_TOP));
    EXPECT_FALSE(pane->GetSashVisible(wxSASH_LEFT));
    // The drop stores the ghost's size as the new default, so the earlier length of 2000 is
    // replaced by the parent's height.
    EXPECT_EQ(pane->GetDefaultSize(), snapped.GetSize());
    EXPECT_EQ(PaneRect().GetWidth(), 120);
    EXPECT_EQ(mainWindow->GetPosition().x, 120);

    // The frame as it stands now, drawn from its windows' places, with the
    // pane's decorations by its own code.
    const wxSize cs = frame->GetClientSize();
    wxBitmap bmp(cs.GetWidth(), cs.GetHeight(), 24);
    {
        // The block ends the life of the DC and so releases the bitmap, which must not be selected
        // into a DC while it is converted to an image.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const wxColour fills[] = {wxColour(200, 200, 255), wxColour(200, 255, 200), wxColour(255, 230, 200)};
        int k = 0;
        for (wxWindow* w : {static_cast<wxWindow*>(pane), static_cast<wxWindow*>(cmdline), mainWindow}) {
            // A hidden window still has a position and size, and drawing it would cover windows
            // that are really visible.
            if (!w->IsShown()) continue;
            dc.SetBrush(wxBrush(fills[k++ % 3]));
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawRectangle(wxRect(w->GetPosition(), w->GetSize()));
        }
        // The decorations are drawn in the pane's own coordinates, so the origin is moved to the
        // pane's place in the frame.
        dc.SetDeviceOrigin(pane->GetPosition().x, pane->GetPosition().y);
        pane->DrawDecorations(dc);
    }
    // PNG is lossless, so the colours read back below are the ones drawn.
    const wxString file = wxString(ZR_BINARY_DIR) + "/mainframe_docked_left.png";
    ASSERT_TRUE(bmp.ConvertToImage().SaveFile(file, wxBITMAP_TYPE_PNG));
    wxImage back(file);
    ASSERT_TRUE(back.IsOk());
    std::set<unsigned long> colours;
    // Looks at every third pixel in each direction and packs red, green and blue into separate
    // bytes, so two colours never share a key. Three different keys rule out an empty picture or a
    // single fill.
    for (int y = 0; y < back.GetHeight(); y += 3)
        for (int x = 0; x < back.GetWidth(); x += 3)
            colours.insert((unsigned long)back.GetRed(x, y) << 16 | back.GetGreen(x, y) << 8 | back.GetBlue(x, y));
    EXPECT_GE(colours.size(), 3u);
}

TEST_F(Panes, AReleaseWithoutSnappingChangesNothing)
{
    const wxRect before = PaneRect();
    // The press lands inside the pane, off the sash and the box. The moves then go 60 pixels to
    // the right in two steps, too little to reach another edge.
    Mouse(pane, wxEVT_LEFT_DOWN, wxPoint(60, 200));
    ASSERT_TRUE(pane->IsDragging());
    Mouse(pane, wxEVT_MOTION, wxPoint(90, 200));
    Mouse(pane, wxEVT_MOTION, wxPoint(120, 200));
    EXPECT_EQ(pane->GetCandidateEdge(), wxLAYOUT_LEFT);
    Mouse(pane, wxEVT_LEFT_UP, wxPoint(120, 200));
    apptest::Pump();
    EXPECT_FALSE(pane->IsDragging());
    EXPECT_EQ(pane->GetGhostWindow(), nullptr);
    EXPECT_EQ(pane->GetAlignment(), wxLAYOUT_LEFT);
    // Still the full 2000: without a snap the ghost's size is not taken over as the default.
    EXPECT_EQ(pane->GetDefaultSize(), wxSize(200, 2000));
    EXPECT_EQ(PaneRect(), before);
}

TEST_F(Panes, TheBoxClosesThePaneOnlyWhenReleasedOnIt)
{
    const wxRect box = pane->CalcBoxArea(pane->GetInnerRect());
    // The box is 12 by 12, so an offset of 6 hits its middle. The other point lies outside the box
    // but still off the sash, so leaving the box is the only thing that changes.
    const wxPoint inBox(box.x + 6, box.y + 6);
    const wxPoint offBox(box.x - 30, box.y + 40);
    ASSERT_TRUE(pane->GetSashlessRect().Contains(offBox));

    Mouse(pane, wxEVT_LEFT_DOWN, inBox);
    // Pressed and hot are separate states. Pressed lasts from the press to the release, while hot
    // follows whether the mouse is over the box; the pane closes only if both hold at the release.
    EXPECT_TRUE(pane->IsBoxPressed());
    EXPECT_TRUE(pane->IsBoxHot());
    EXPECT_FALSE(pane->IsDragging());
    Mouse(pane, wxEVT_MOTION, offBox);
    EXPECT_FALSE(pane->IsBoxHot());
    Mouse(pane, wxEVT_LEFT_UP, offBox);
    EXPECT_FALSE(pane->IsBoxPressed());
    EXPECT_TRUE(pane->IsShown());
    EXPECT_EQ(mainWindow->GetPosition().x, 200);

    // Leaving the box and coming back before the release still closes the pane, since the press is
    // not forgotten on the way.
    Mouse(pane, wxEVT_LEFT_DOWN, inBox);
    Mouse(pane, wxEVT_MOTION, offBox);
    Mouse(pane, wxEVT_MOTION, inBox);
    EXPECT_TRUE(pane->IsBoxHot());
    Mouse(pane, wxEVT_LEFT_UP, inBox);
    apptest::Pump();
    EXPECT_FALSE(pane->IsShown());
    EXPECT_FALSE(pane->IsBoxHot());
    // The frame was laid out again: the main window took the pane's room.
    EXPECT_EQ(mainWindow->GetPosition().x, 0);
}

TEST_F(Panes, APressOnTheSashStartsNoPaneDrag)
{
    const wxSize cs = pane->GetClientSize();
    // Two pixels in from the right side, where a left pane has its sash.
    const wxPoint onSash(cs.GetWidth() - 2, 200);
    ASSERT_FALSE(pane->GetSashlessRect().Contains(onSash));
    Mouse(pane, wxEVT_LEFT_DOWN, onSash);
    EXPECT_FALSE(pane->IsDragging());
    EXPECT_FALSE(pane->IsBoxPressed());
    EXPECT_FALSE(pane->IsGhostShown());
    // The sash itself still drags: the frame applies the new width.
    Mouse(pane, wxEVT_MOTION, wxPoint(cs.GetWidth() + 28, 200));
    Mouse(pane, wxEVT_LEFT_UP, wxPoint(cs.GetWidth() + 28, 200));
    apptest::Pump();
    EXPECT_EQ(pane->GetAlignment(), wxLAYOUT_LEFT);
    // The mouse went from 2 pixels inside the right side to 28 beyond it, a travel of 30, which
    // takes the width from 200 to about 230.
    EXPECT_NEAR(PaneRect().GetWidth(), 230, 4);
    EXPECT_EQ(pane->GetDefaultSize().GetHeight(), 2000);
}

TEST_F(Panes, SashDragsSetTheThicknessOfTheEdge)
{
    // Each row is one finished sash drag. Only the dimension across the edge is taken from the
    // drag rectangle: 150 by 300 on a left pane gives 150 by 2000.
    struct Case {
        wxLayoutAlignment edge;
        wxSashEdgePosition sash;
        wxRect drag;
        wxSashDragStatus status;
        wxSize expected;
    } cases[] = {
        {wxLAYOUT_LEFT, wxSASH_RIGHT, wxRect(0, 0, 150, 300), wxSASH_STATUS_OK, wxSize(150, 2000)},
        {wxLAYOUT_RIGHT, wxSASH_LEFT, wxRect(0, 0, 170, 300), wxSASH_STATUS_OK, wxSize(170, 2000)},
        {wxLAYOUT_TOP, wxSASH_BOTTOM, wxRect(0, 0, 300, 90), wxSASH_STATUS_OK, wxSize(2000, 90)},
        // Out of range: the size stays.
        {wxLAYOUT_LEFT, wxSASH_RIGHT, wxRect(0, 0, 40, 300), wxSASH_STATUS_OUT_OF_RANGE, wxSize(200, 2000)},
    };
    for (const Case& c : cases) {
        // Every row starts 200 thick, a value none of the accepted drags ends on, so both a change
        // and the lack of one can be seen.
        Dock(c.edge, c.edge == wxLAYOUT_TOP ? wxSize(2000, 200) : wxSize(200, 2000));
        wxSashEvent e(pane->GetId(), c.sash);
        e.SetEventObject(pane);
        e.SetDragRect(c.drag);
        e.SetDragStatus(c.status);
        // As the base window sends it: to the pane, travelling to the frame.
        pane->GetEventHandler()->ProcessEvent(e);
        apptest::Pump();
        EXPECT_EQ(pane->GetDefaultSize(), c.expected) << int(c.edge);
        // Thickness is measured across the edge: the height for a top pane, the width for a left
        // or right one.
        const int thickness = c.edge == wxLAYOUT_TOP ? PaneRect().GetHeight() : PaneRect().GetWidth();
        EXPECT_EQ(thickness, c.edge == wxLAYOUT_TOP ? c.expected.GetHeight() : c.expected.GetWidth()) << int(c.edge);
    }
    // Called directly on a left pane.
    Dock(wxLAYOUT_LEFT, wxSize(200, 2000));
    wxSashEvent e(pane->GetId(), wxSASH_RIGHT);
    e.SetDragRect(wxRect(0, 0, 180, 50));
    e.SetDragStatus(wxSASH_STATUS_OK);
    // Without the trip through the frame the pane itself updates its default size: width 180 from
    // the rectangle, length 2000 kept, the rectangle's 50 ignored.
    pane->HandleSashDrag(e);
    EXPECT_EQ(pane->GetDefaultSize(), wxSize(180, 2000));
}

// ---------------------------------------------------------------- a pane of its own

class OwnPane : public ::testing::Test {
protected:
    // A separate frame lets each test create panes with its own styles without disturbing the
    // application's layout.
    void SetUp() override
    {
        host = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(40, 40), wxSize(500, 400));
        host->Show();
    }
    void TearDown() override
    {
        // Destroying a top-level window only schedules its deletion; the pump gives it the chance
        // to happen before the next test.
        host->Destroy();
        apptest::Pump();
    }
    wxFrame* host = nullptr;
};

TEST_F(OwnPane, TheChildFillsTheInnerRectangleBesideTheDecorations)
{
    // Box and drag hint share one strip of 14 pixels, so either alone takes as much as both
    // together. The strip runs along the top of a left pane and down the left side of a top or
    // bottom pane.
    struct Case {
        long style;
        wxLayoutAlignment edge;
        int dx, dy;  // what the decorations take from the inner rectangle
    } cases[] = {
        {0, wxLAYOUT_LEFT, 0, 0},
        {wxNSLW_BOX, wxLAYOUT_LEFT, 0, 14},
        {wxNSLW_BOX | wxNSLW_DRAGHINT, wxLAYOUT_TOP, 14, 0},
        {wxNSLW_DRAGHINT, wxLAYOUT_BOTTOM, 14, 0},
    };
    for (const Case& c : cases) {
        auto* p = new wxNewSashLayoutWindow(host, wxID_ANY, wxPoint(0, 0), wxSize(160, 120), c.style);
        p->SetExtraBorderSize(3);
        p->ChangeEdgePosition(c.edge);
        wxWindow* child = new wxWindow(p, wxID_ANY);
        // The pane already has its final size, and setting the same size again need not raise a
        // size event. Going one pixel larger first makes the second call a real change.
        p->SetSize(0, 0, 161, 121);
        p->SetSize(0, 0, 160, 120);
        // The size event is also sent by hand, so the child is placed now and not whenever the
        // toolkit delivers its own.
        wxSizeEvent se(p->GetSize(), p->GetId());
        se.SetEventObject(p);
        p->GetEventHandler()->ProcessEvent(se);
        wxRect inner = p->GetInnerRect();
        inner.x += c.dx;
        inner.width -= c.dx;
        inner.y += c.dy;
        inner.height -= c.dy;
        EXPECT_EQ(wxRect(child->GetPosition(), child->GetSize()), inner) << c.style << " " << int(c.edge);
        p->Destroy();
    }
}

TEST_F(OwnPane, InnerRectangleAndDecorationAreas)
{
    auto* p = new wxNewSashLayoutWindow(host, wxID_ANY, wxPoint(0, 0), wxSize(160, 120), wxNSLW_BOX | wxNSLW_DRAGHINT);
    p->SetExtraBorderSize(3);
    p->ChangeEdgePosition(wxLAYOUT_LEFT);  // right sash
    p->SetSize(0, 0, 160, 120);
    const wxSize cs = p->GetClientSize();
    // Sash 5 on the right, border 3 all round, 2 top and bottom for a
    // vertical pane.
    EXPECT_EQ(p->GetInnerRect(), wxRect(3, 5, cs.GetWidth() - 5 - 6, cs.GetHeight() - 6 - 4));
    const wxRect inner = p->GetInnerRect();
    // With a client width of 160 the inner width is 149 and the box starts at 3 + 149 - 14 = 138.
    // The hint starts at 5 and is 131 wide, so it ends at 136, two pixels before the box.
    EXPECT_EQ(p->CalcBoxArea(inner), wxRect(inner.x + inner.width - 14, inner.y, 12, 12));
    EXPECT_EQ(p->CalcDragHintArea(inner), wxRect(inner.x + 2, inner.y + 2, inner.width - 18, 7));
    p->ChangeEdgePosition(wxLAYOUT_TOP);  // bottom sash
    const wxRect hin = p->GetInnerRect();
    EXPECT_EQ(hin, wxRect(5, 3, cs.GetWidth() - 6 - 4, cs.GetHeight() - 5 - 6));
    // The same strip turned upright: the box sits in the top left corner and the hint begins 16
    // below, past the 14 of the box's share and a gap of 2. Subtracting 18 from the height leaves
    // 2 free at the bottom.
    EXPECT_EQ(p->CalcBoxArea(hin), wxRect(hin.x, hin.y, 12, 12));
    EXPECT_EQ(p->CalcDragHintArea(hin), wxRect(hin.x + 2, hin.y + 16, 7, hin.height - 18));

    // The box and the grooves, drawn by the pane into a bitmap.
    p->ChangeEdgePosition(wxLAYOUT_LEFT);
    wxBitmap bmp(cs.GetWidth(), cs.GetHeight(), 24);
    // A middle grey, so that white and black edges both stand out from the background.
    const wxColour face(192, 192, 192);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(face));
        dc.Clear();
        p->DrawDecorations(dc);
    }
    const wxImage img = bmp.ConvertToImage();
    auto at = [&](int x, int y) { return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)); };
    // Computed again because the pane is back on the left edge, where the box is at the right end.
    const wxRect b = p->CalcBoxArea(p->GetInnerRect());
    // Line ends and the diagonal cross are smoothed: test the middles.
    EXPECT_EQ(at(b.x + 5, b.y), *wxWHITE);  // raised: light top and left
    EXPECT_EQ(at(b.x, b.y + 5), *wxWHITE);
    EXPECT_EQ(at(b.x + 5, b.y + 11), *wxBLACK);  // dark bottom and right
    EXPECT_EQ(at(b.x + 11, b.y + 5), *wxBLACK);
    int cross = 0;
    // The area is six rows of eight pixels inside the box's border. Two diagonals cross each row,
    // which gives about two dark pixels a row, hence the twelve.
    for (int y = b.y + 3; y <= b.y + 8; ++y)
        for (int x = b.x + 2; x <= b.x + 9; ++x) cross += img.GetRed(x, y) < 100;
    EXPECT_GE(cross, 12);
    const wxRect h = p->CalcDragHintArea(p->GetInnerRect());
    EXPECT_EQ(at(h.x + 3, h.y), *wxWHITE);                  // first groove: light line
    // The grooves repeat every four pixels, so rows 2 and 6 are the same place in the first and
    // the second.
    EXPECT_EQ(at(h.x + 3, h.y + 2), at(h.x + 3, h.y + 6));  // both grooves alike
    EXPECT_NE(at(h.x + 3, h.y + 2), face);
    p->Destroy();
}

}  // namespace
