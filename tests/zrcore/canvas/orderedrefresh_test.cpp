// The ordered selection of a row shows at once: after each key or drag
// step of the editor nothing is left waiting for a paint, and the window
// shows the selected run.
#include <gtest/gtest.h>

#include <string>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>

#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uilayer.h"

namespace {

// A rectangle whose selection mark is a red inset.
class OrItem : public UICRectangle {
public:
    explicit OrItem(const RectT<double>& r) : UICRectangle(nullptr, r) {}
    void DrawSelection(uiDrawOptions& o) override
    {
        const wxRect d = DeviceRect(o);
        o.dc->SetPen(*wxRED_PEN);
        o.dc->SetBrush(*wxRED_BRUSH);
        o.dc->DrawRectangle(d.x + 4, d.y + 4, d.width - 8, d.height - 8);
    }
};

void OrPost(uiCanvas* c, wxEventType type, const wxPoint& p, bool left = false)
{
    wxMouseEvent e(type);
    e.m_x = p.x;
    e.m_y = p.y;
    e.m_leftDown = left || type == wxEVT_LEFT_DOWN;
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

wxImage OrGrab(wxWindow* w, const char* name)
{
    const wxSize s = w->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    {
        wxClientDC screen(w);
        wxMemoryDC mem(bmp);
        mem.Blit(0, 0, s.x, s.y, &screen, 0, 0);
    }
    wxImage img = bmp.ConvertToImage();
    const std::string dir = std::string(ZR_BINARY_DIR) + "/canvas_screens";
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    img.SaveFile(wxString::FromUTF8((dir + "/" + name).c_str()), wxBITMAP_TYPE_PNG);
    return img;
}

TEST(CanvasOrderedRow, EachStepShowsAtOnce)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "ordered", wxPoint(40, 40), wxSize(420, 320));
    auto* c = new uiCanvas(frame, wxPoint(0, 0), wxSize(400, 300), 0, false);
    c->setBorderWidth(0);
    c->ReserveRulerSpace(false, false);
    c->ShowScrollBars(false);
    c->setUsrRect(RectT<double>(0, 100, 100, 0));
    c->AddLayer(UI_LAYER_VISIBLE);
    uiLayer& L = c->getLayer(1);
    for (int i = 0; i < 3; ++i) L.AddObject(new OrItem(RectT<double>(10 + 20 * i, 60, 30 + 20 * i, 40)), true);
    L.setXOrdered(true);
    c->SetNormalTool();
    frame->Show();
    for (int i = 0; i < 20; ++i) wxYield();
    c->RefreshNow(true, nullptr);
    ASSERT_FALSE(c->HasDirtyRegions());
    auto dev = [c](double x) { return c->ToDev(x, 50); };
    // A click at the right half of object 1 (its gap after it), then the
    // arrow keys and a drag: each leaves nothing for a later paint.
    OrPost(c, wxEVT_LEFT_DOWN, dev(25));
    OrPost(c, wxEVT_LEFT_UP, dev(25));
    EXPECT_FALSE(c->HasDirtyRegions()) << "click";
    for (int code : {WXK_RIGHT, WXK_LEFT}) {
        wxKeyEvent e(wxEVT_CHAR);
        e.m_keyCode = code;
        e.m_shiftDown = true;
        c->GetEventHandler()->ProcessEvent(e);
        EXPECT_FALSE(c->HasDirtyRegions()) << "key " << code;
    }
    OrPost(c, wxEVT_LEFT_DOWN, dev(11));
    OrPost(c, wxEVT_MOTION, dev(49), true);
    EXPECT_FALSE(c->HasDirtyRegions()) << "drag";
    int a = -1, k = -1;
    L.GetObjListCursors(a, k);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(k, 2);
    EXPECT_TRUE(L.getObject(1)->IsSelected());
    EXPECT_TRUE(L.getObject(2)->IsSelected());
    EXPECT_FALSE(L.getObject(3)->IsSelected());
    // The window shows the marks of the run once the pending events are
    // handled: nothing else needs to ask for a paint.
    int red = 0;
    for (int round = 0; round < 50 && red == 0; ++round) {
        wxYield();
        wxMilliSleep(10);
        const wxImage after = OrGrab(c, "ordered_row_drag.png");
        for (int y = 0; y < after.GetHeight(); ++y)
            for (int x = 0; x < after.GetWidth(); ++x)
                red += after.GetRed(x, y) > 200 && after.GetGreen(x, y) < 60 && after.GetBlue(x, y) < 60;
    }
    EXPECT_GT(red, 100) << "the selected run is not shown";
    OrPost(c, wxEVT_LEFT_UP, dev(49));
    frame->Destroy();
    wxYield();
}

}  // namespace
