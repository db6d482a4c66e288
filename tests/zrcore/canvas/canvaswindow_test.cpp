// The canvas window: layout of rulers, scroll bars and drawing area, the
// repaint of dirty areas through the back buffer (counted draws and pixels),
// flicker-free erase, snapping, zoom, tools and menus, rulers, and export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include "../dialogs/dialog_run.h"
#include "canvas_env.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/canvas/uirulerstep.h"
#include "zrcore/dialogs/zrprintexport.h"

namespace {

// Shared by all boxes and never reset by the boxes themselves, so a test sets it to 0 right before
// the refresh it measures and reads it right after.
int cwDrawCalls = 0;

// A filled rectangle in a colour of its own that counts its draws.
class CwBox : public UICRectangle {
public:
    CwBox(const RectT<double>& r, const wxColour& c) : UICRectangle(nullptr, r), colour(c) {}
    void Draw(uiDrawOptions& o) override
    {
        // Counts calls, not painted pixels: a box whose drawing is clipped away still counts once
        // its Draw is entered.
        ++cwDrawCalls;
        wxDC& dc = *o.dc;
        // Pen and brush share the colour, so the outline cannot be told from the filling and a
        // test may count the box's pixels by one colour right up to its edge.
        dc.SetPen(wxPen(colour));
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(DeviceRect(o));
    }
    // Public so that a test can recolour a box already on a canvas. Assigning it marks nothing
    // dirty; the new colour shows once the box's area is painted again.
    wxColour colour;
};

// A canvas that records its property requests.
class CwCanvas : public uiCanvas {
public:
    // The window is a child of the shared test parent and lives on the heap, so each test ends it
    // with Destroy() rather than delete.
    CwCanvas(const wxSize& size, bool button = false)
        : uiCanvas(canvastest::Parent(), wxPoint(0, 0), size, 0, button)
    {
    }
    using uiCanvas::OnEditProperties;
    // Counts the request instead of passing it to the base class. An override hides the base's
    // other overloads of the same name, which the using declaration above brings back.
    void OnEditProperties(wxPoint&) override { ++propertyRequests; }
    int propertyRequests = 0;
};

// A canvas of the given client size without rulers or scroll bars: the
// drawing area is the whole window.
CwCanvas* CwBareCanvas(int w, int h)
{
    // The caller owns the canvas and must call Destroy() on it. The default border of 8 pixels
    // stays, so the device rectangle is 16 pixels smaller each way than the window; a test that
    // wants one unit per pixel sets the border to 0 and lays out again.
    auto* c = new CwCanvas(wxSize(w, h));
    c->ShowScrollBars(false);
    // Comes after ShowScrollBars because this call lays the window out again and so takes in both
    // settings.
    c->ReserveRulerSpace(false, false);
    return c;
}

// Paints the whole client area through PaintArea into a bitmap and returns the pixels, so that a
// test need not read the screen. It also leaves a numbered picture behind for looking at by eye.
wxImage CwScreenshot(uiCanvas& c)
{
    const wxSize cs = c.GetClientSize();
    wxBitmap bmp(cs.x, cs.y, 24);
    {
        // The inner block ends the memory DC before the conversion below: a bitmap has to be
        // released from its DC before its pixels are read elsewhere.
        wxMemoryDC dc(bmp);
        // Blue is a colour the rulers and background do not use, so any spot that PaintArea leaves
        // out stands out in the picture.
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        c.PaintArea(dc, wxRegion(0, 0, cs.x, cs.y));
    }
    wxImage img = bmp.ConvertToImage();
    const std::string dir = std::string(ZR_BINARY_DIR) + "/canvas_screens";
    // With the full flag, missing parent directories are made too and an existing directory is no
    // error.
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // Counts over the whole run of the program, so the number a picture gets depends on which
    // tests ran before it.
    static int n = 0;
    // The result is not checked: a picture that cannot be written changes nothing in the image
    // returned to the test.
    img.SaveFile(wxString::Format("%s/shot%02d.png", dir, ++n), wxBITMAP_TYPE_PNG);
    return img;
}

bool CwSameImage(const wxImage& a, const wxImage& b)
{
    // Sizes come first because the comparison below reads as many bytes from b as a holds; a
    // smaller b would be read past its end.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    // Three bytes per pixel, red, green and blue. An alpha channel is kept apart by wxImage and is
    // not compared.
    return std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

bool CwRectEq(const RectT<double>& a, const RectT<double>& b)
{
    // The tolerance is absolute, for each of the four coordinates. A coordinate that is not a
    // number fails every comparison, so such a rectangle equals nothing, not even itself.
    return std::fabs(a.x1 - b.x1) < 1e-9 && std::fabs(a.y1 - b.y1) < 1e-9 && std::fabs(a.x2 - b.x2) < 1e-9 &&
           std::fabs(a.y2 - b.y2) < 1e-9;
}

::testing::AssertionResult CwRectIs(const RectT<double>& a, double x1, double y1, double x2, double y2)
{
    // Returning an assertion result instead of a bool lets EXPECT_TRUE print both rectangles on
    // failure, where a bare comparison would only say false.
    if (CwRectEq(a, RectT<double>(x1, y1, x2, y2))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x1 << ", " << a.y1 << ", " << a.x2 << ", " << a.y2
                                         << ") instead of (" << x1 << ", " << y1 << ", " << x2 << ", " << y2 << ")";
}

}  // namespace

// ---- layout ----

TEST(CanvasWindow, LayoutFollowsRulersScrollBarsAndBorder)
{
    // As the expected values below show, xPos 2 puts the x ruler at the top and 3 at the bottom,
    // while yPos 0 puts the y ruler at the left and 1 at the right.
    struct Case {
        int xPos, yPos;
        bool rulers, bars;
    };
    const Case cases[] = {{2, 0, true, true}, {3, 0, true, true}, {2, 1, true, true}, {3, 1, true, false},
                          {2, 0, false, true}};
    for (const Case& k : cases) {
        auto* c = new CwCanvas(wxSize(400, 300));
        c->setRulerPosition(k.xPos, k.yPos);
        if (!k.bars) c->ShowScrollBars(false);
        c->ReserveRulerSpace(k.rulers, k.rulers);  // lays out again
        // The x ruler is 22 pixels high, the y ruler 21 wide and a scroll bar 12 thick; what is
        // switched off takes no room.
        const int hr = k.rulers ? 22 : 0, wr = k.rulers ? 21 : 0, hs = k.bars ? 12 : 0, ws = k.bars ? 12 : 0;
        // Each scroll bar lies opposite its ruler, so the left margin is the ruler's or the bar's,
        // and the top margin likewise. With rulers at 3/0 the area starts at x = 21, y = 12; with
        // 2/1 at x = 12, y = 22.
        const int x = k.yPos == 0 ? wr : ws, y = k.xPos == 3 ? hs : hr;
        const wxRect area = c->getDrawingArea();
        SCOPED_TRACE(::testing::Message() << "rulers at " << k.xPos << "/" << k.yPos << " rulers " << k.rulers
                                          << " bars " << k.bars);
        EXPECT_EQ(area, wxRect(x, y, 400 - wr - ws, 300 - hr - hs));
        // The device rectangle, onto which the user coordinates are mapped, lies inside the
        // drawing area by the border of 8 pixels on each side, hence 16 off each length.
        EXPECT_EQ(c->getRectTransform().GetDevRect(), wxRect(x + 8, y + 8, 400 - wr - ws - 16, 300 - hr - hs - 16));
        c->Destroy();
    }
    // The defaults, written out.
    auto* c = new CwCanvas(wxSize(400, 300));
    // 400 - 21 - 12 = 367 and 300 - 22 - 12 = 266. Plain numbers here keep a slip in the formulas
    // above from hiding one in the layout; later tests build on these same values.
    EXPECT_EQ(c->getDrawingArea(), wxRect(21, 22, 367, 266));
    EXPECT_EQ(c->getRectTransform().GetDevRect(), wxRect(29, 30, 351, 250));
    c->Destroy();
}

TEST(CanvasWindow, ScrollBarsAreCreatedAtLayoutAndFollowTheZoom)
{
    auto* c = new CwCanvas(wxSize(400, 300));
    c->EnableScrollBars(true, true);
    // The bars are looked up only after this layout, since enabling them need not yet have created
    // the windows.
    c->ReserveRulerSpace(true, true);
    auto* h = dynamic_cast<wxScrollBar*>(c->FindWindow(UIC_ID_HSCROLL));
    auto* v = dynamic_cast<wxScrollBar*>(c->FindWindow(UIC_ID_VSCROLL));
    ASSERT_TRUE(h && v);
    // The horizontal bar starts where the drawing area ends, at y = 288, and its 12 pixels reach
    // the window's lower edge at 300. The vertical one does the same at x = 388.
    EXPECT_EQ(h->GetPosition(), wxPoint(21, 22 + 266));
    EXPECT_EQ(v->GetPosition(), wxPoint(21 + 367, 22));
    c->setUsrRect(RectT<double>(0, 100, 100, 0));
    // The view shows the whole user rectangle, so there is nothing to scroll. Narrowing it to 25
    // ... 75 below makes the bar usable.
    EXPECT_FALSE(h->IsEnabled());
    c->setZoomRect(RectT<double>(25, 100, 75, 0));
    EXPECT_TRUE(h->IsEnabled());
    // 351 px show 50 units: 100 units are round(100 / (16 * 50 / 351)) steps.
    const int range = int(std::lround(100 / (16 * 50.0 / 351)));
    // One step stands for 16 pixels, here 16 * 50 / 351 = 2.28 units, so 100 units make 43.9,
    // rounded to 44 steps. The view begins a quarter of the way in, which puts the thumb at 11.
    EXPECT_EQ(h->GetRange(), range);
    EXPECT_EQ(h->GetThumbPosition(), int(std::lround(0.25 * range)));
    // Scrolling to the thumb position the bar last had changes nothing; a
    // new one moves the view by its share of the user rectangle.
    wxScrollEvent same(wxEVT_SCROLL_THUMBTRACK, UIC_ID_HSCROLL, h->GetThumbPosition(), wxHORIZONTAL);
    c->GetEventHandler()->ProcessEvent(same);
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 25, 100, 75, 0));
    wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, UIC_ID_HSCROLL, 0, wxHORIZONTAL);
    c->GetEventHandler()->ProcessEvent(moved);
    // Thumb 0 of 44 puts the left edge at the user rectangle's left edge. The view keeps its width
    // of 50, and y is untouched by the horizontal bar.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 100, 50, 0));
    c->Destroy();
}

TEST(CanvasWindow, FlickerFreeEraseFillsOnlyTheFourCorners)
{
    auto* c = new CwCanvas(wxSize(400, 300));
    c->SetBackgroundColour(wxColour(255, 0, 0));
    c->setFlickerFree(true);
    wxBitmap bmp(400, 300, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // The event carries the test's own DC, so the handler fills the bitmap and the result can be
    // counted without a window on the screen.
    wxEraseEvent e(c->GetId(), &dc);
    c->GetEventHandler()->ProcessEvent(e);
    dc.SelectObject(wxNullBitmap);
    const wxImage img = bmp.ConvertToImage();
    // All pixels less those that are not red gives the red ones: 462 + 264 + 252 + 144 = 1122. The
    // total rules out red anywhere besides the corners, and the loop below checks that the corners
    // are where it lies.
    EXPECT_EQ(400 * 300 - canvastest::CountNot(img, 255, 0, 0), 21 * 22 + 12 * 22 + 21 * 12 + 12 * 12);
    for (const wxRect& r : {wxRect(0, 0, 21, 22), wxRect(388, 0, 12, 22), wxRect(0, 288, 21, 12),
                            wxRect(388, 288, 12, 12)}) {
        EXPECT_TRUE(canvastest::IsColour(img, r.x, r.y, 255, 0, 0));
        // The last pixel of a rectangle is at position plus size minus one; together with the
        // first it pins down both ends of each corner.
        EXPECT_TRUE(canvastest::IsColour(img, r.x + r.width - 1, r.y + r.height - 1, 255, 0, 0));
    }
    c->Destroy();
}

// ---- repaint ----

TEST(CanvasWindow, PartialRepaintDrawsOnlyObjectsMeetingTheDirtyArea)
{
    CwCanvas* c = CwBareCanvas(400, 300);
    c->setBorderWidth(0);
    // Laid out again so that the new border width takes effect before the user rectangle is
    // mapped.
    c->ReserveRulerSpace(false, false);
    // 400 x 300 units on 400 x 300 pixels: one unit is one pixel, and distances in this test may
    // be read either way. y grows upwards, so a rectangle's y1 is its upper edge and is the larger
    // value.
    c->setUsrRect(RectT<double>(0, 300, 400, 0));
    c->AddLayer(UI_LAYER_VISIBLE);
    auto* a = new CwBox(RectT<double>(10, 290, 30, 270), *wxRED);
    auto* b = new CwBox(RectT<double>(200, 150, 220, 130), *wxGREEN);
    auto* far = new CwBox(RectT<double>(370, 30, 390, 10), *wxBLUE);
    // The layer added above is reached as number 1; layers added by AddLayer count from there.
    c->getLayer(1).AddObject(a, true);
    c->getLayer(1).AddObject(b, true);
    c->getLayer(1).AddObject(far, true);
    cwDrawCalls = 0;
    // With true the whole canvas is repainted, whatever was marked. It also uses up the dirty
    // areas, so the partial refreshes below start from none.
    c->RefreshNow(true, nullptr);
    EXPECT_EQ(cwDrawCalls, 3);
    EXPECT_FALSE(c->HasDirtyRegions());

    // One object's area, grown by 6 + 2 pixels, meets that object only.
    cwDrawCalls = 0;
    c->InvalidateRect(b->getInvalidateRect());
    c->RefreshNow(false, nullptr);
    EXPECT_EQ(cwDrawCalls, 1);
    // Nothing dirty: nothing drawn; a zero-width area adds nothing.
    cwDrawCalls = 0;
    // x1 equals x2. Were such an area kept, its growth by a few pixels would turn it into a real
    // one and cause a needless repaint.
    c->InvalidateRect(RectT<double>(100, 100, 100, 50));
    EXPECT_FALSE(c->HasDirtyRegions());
    c->RefreshNow(false, nullptr);
    EXPECT_EQ(cwDrawCalls, 0);
    // Two areas: the union meets both and everything between.
    cwDrawCalls = 0;
    c->InvalidateRect(a->getInvalidateRect());
    c->InvalidateRect(b->getInvalidateRect());
    c->RefreshNow(false, nullptr);
    // The union runs from about 10 to 220 across, while the third box starts at 370. Its count
    // stays out, which shows that the repaint did not fall back to the whole window.
    EXPECT_EQ(cwDrawCalls, 2);
    // A hidden layer is not drawn.
    c->getLayer(1).setFlags(0);
    cwDrawCalls = 0;
    // Flags of 0 lack the visible bit, and that holds even for a full repaint.
    c->RefreshNow(true, nullptr);
    EXPECT_EQ(cwDrawCalls, 0);
    c->Destroy();
}

// Layouts in nanometres have coordinates of tens of thousands of units:
// every invalidated area must be repainted, not only the first.
TEST(CanvasWindow, FarAwayAreasInvalidatedInTurnAreAllRepainted)
{
    CwCanvas* c = CwBareCanvas(400, 200);
    c->setBorderWidth(0);
    c->ReserveRulerSpace(false, false);
    // Again one unit per pixel, but with origins near 20000, so that an area mixed up between user
    // and device coordinates would lie far outside the window.
    c->setUsrRect(RectT<double>(19800, 20100, 20200, 19900));
    c->AddLayer(UI_LAYER_VISIBLE);
    auto* a = new CwBox(RectT<double>(19850, 20050, 19900, 20000), *wxRED);
    auto* b = new CwBox(RectT<double>(20100, 20000, 20150, 19950), *wxRED);
    c->getLayer(1).AddObject(a, true);
    c->getLayer(1).AddObject(b, true);
    c->RefreshNow(true, nullptr);
    // Only the colours change here. Any green in the result must therefore come from the second,
    // partial refresh and not from the first one.
    a->colour = *wxGREEN;
    b->colour = *wxGREEN;
    c->InvalidateRect(a->getInvalidateRect());
    c->InvalidateRect(b->getInvalidateRect());
    c->RefreshNow(false, nullptr);
    // The back buffer is what the refresh draws into, so it is read directly rather than through a
    // window repaint.
    const wxImage img = c->getBackBuffer()->ConvertToImage();
    // The centres of the two boxes, at about (75, 75) and (325, 125) in the window.
    const wxPoint pa = c->ToDev(19875, 20025), pb = c->ToDev(20125, 19975);
    EXPECT_TRUE(canvastest::IsColour(img, pa.x, pa.y, 0, 255, 0));
    EXPECT_TRUE(canvastest::IsColour(img, pb.x, pb.y, 0, 255, 0));
    c->Destroy();
}

TEST(CanvasWindow, RemovedSelectionMarkLeavesThePictureAsBefore)
{
    auto* c = new CwCanvas(wxSize(300, 200));
    c->setUsrRect(RectT<double>(0, 100, 100, 0));
    c->AddLayer(UI_LAYER_VISIBLE);
    auto* a = new CwBox(RectT<double>(20, 80, 60, 40), wxColour(0, 0, 200));
    c->getLayer(1).AddObject(a, true);
    c->RefreshNow(true, nullptr);
    const wxImage before = CwScreenshot(*c);
    // Makes sure there is something in the picture: two all-grey images would pass the final
    // comparison without proving anything. The box alone covers about 100 x 60 pixels.
    EXPECT_GT(canvastest::CountNot(before, 192, 192, 192), 1000);
    a->setSelected(true);
    // The area is grown by 4 pixels because marks may reach beyond the box itself.
    c->InvalidateGrownRect(a->getInvalidateRect(), 4, 4);
    c->RefreshNow(false, nullptr);
    const wxImage marked = CwScreenshot(*c);
    // The mark must be visible first, or its removal could not be seen to work.
    EXPECT_FALSE(CwSameImage(before, marked));
    // No invalidation or refresh follows here on purpose: unselecting must itself see to it that
    // the area under the mark is painted afresh by the time of the screenshot.
    c->UnselectAll();
    const wxImage after = CwScreenshot(*c);
    EXPECT_TRUE(CwSameImage(before, after));
    c->Destroy();
}

TEST(CanvasWindow, ExportHoldsTheDrawingWithItsRulers)
{
    auto* c = new CwCanvas(wxSize(400, 300));
    c->setUsrRect(RectT<double>(0, 100, 100, 0));
    c->AddLayer(UI_LAYER_VISIBLE);
    c->getLayer(1).AddObject(new CwBox(RectT<double>(40, 60, 60, 40), wxColour(200, 0, 0)), true);
    const std::string file = std::string(ZR_BINARY_DIR) + "/canvas_export.bmp";
    // A file left by an earlier run would otherwise let the test pass although nothing was
    // exported.
    std::remove(file.c_str());
    c->CmUICExport(file.c_str(), ZR_EXPORT_BMP, 600, 400, 1, true);  // in colour
    wxImage img;
    ASSERT_TRUE(img.LoadFile(file, wxBITMAP_TYPE_BMP));
    ASSERT_EQ(img.GetWidth(), 600);
    ASSERT_EQ(img.GetHeight(), 400);
    // The whole window scaled by one factor, 4/3 (the smaller of 600/400
    // and 400/300), and centred: 400 x 300 becomes 533 x 400 from x = 33.
    // A box square in the window stays square; the strip beside it is the
    // export's own white.
    const double s = 4.0 / 3;
    // int(533.3) is 533, and (600 - 533) / 2 gives 33, the width of the white strip at the left.
    const int left = (600 - int(400 * s)) / 2;
    // Turns a window pixel into a picture pixel. The x ruler's (200, 4), for example, becomes (33
    // + 266, 5) = (299, 5).
    auto at = [&](int x, int y) { return wxPoint(left + int(x * s), int(y * s)); };
    const wxPoint centre = at(c->ToDev(50, 50).x, c->ToDev(50, 50).y);
    EXPECT_TRUE(canvastest::IsColour(img, centre.x, centre.y, 200, 0, 0));
    EXPECT_TRUE(canvastest::IsColour(img, at(200, 4).x, at(200, 4).y, 192, 192, 192));  // x ruler
    EXPECT_TRUE(canvastest::IsColour(img, at(4, 100).x, at(4, 100).y, 192, 192, 192));  // y ruler
    // x = 16 lies in the middle of the strip from 0 to 32, where a drawing stretched to the full
    // width would have left its y ruler.
    EXPECT_TRUE(canvastest::IsColour(img, left / 2, 200, 255, 255, 255)) << "the window stretched across";
    {
        // The box keeps the window's proportions: each side 4/3 of its
        // length in the window.
        const wxPoint a = c->ToDev(40, 60), b = c->ToDev(60, 40);
        int w = 0, h = 0;
        // Counts the box's pixels along one row and one column through its centre. In the window
        // it measures about 70 x 50 pixels, so some 94 and 67 are expected; 3 pixels are left for
        // rounding and the outline.
        for (int x = 0; x < 600; ++x) w += canvastest::IsColour(img, x, centre.y, 200, 0, 0) ? 1 : 0;
        for (int y = 0; y < 400; ++y) h += canvastest::IsColour(img, centre.x, y, 200, 0, 0) ? 1 : 0;
        EXPECT_NEAR(w, std::abs(b.x - a.x) * s, 3) << "the box's width in the picture";
        EXPECT_NEAR(h, std::abs(b.y - a.y) * s, 3) << "the box's height in the picture";
    }
    // Python's imaging library, when present, reads the same file.
    const std::string cmd = "python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]).convert('RGB');"
                            " print(im.size[0], im.size[1], *im.getpixel((" +
                            std::to_string(centre.x) + "," + std::to_string(centre.y) +
                            ")))\" " + file + " 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[128] = {0};
        const bool got = fgets(buf, sizeof buf, p) != nullptr;
        pclose(p);
        // Without Python or its library nothing arrives on standard output, since the error text
        // is thrown away, and this second check is skipped rather than failed.
        if (got) {
            EXPECT_EQ(std::string(buf), "600 400 200 0 0\n");
        }
    }
    c->Destroy();
}

// ---- snapping ----

TEST(CanvasWindow, SnappingRoundsToTheGrid)
{
    auto* c = new CwCanvas(wxSize(100, 100));
    double v = 2.5;
    c->SnapX(v);
    EXPECT_EQ(v, 2.5) << "snapping is off by default";
    c->setSnapObjects(true);
    struct Case {
        double in, out;
    };
    // Halves go to the lower grid line, on both sides of zero: 2.5 becomes 2 and -0.5 becomes -1,
    // as with ceil(v - 0.5). std::lround would turn 2.5 into 3.
    for (const Case& k : {Case{2.5, 2.0}, Case{2.51, 3.0}, Case{-0.5, -1.0}, Case{-0.49, 0.0}, Case{7.0, 7.0}}) {
        v = k.in;
        c->SnapX(v);
        EXPECT_EQ(v, k.out) << k.in;
    }
    v = 2.0;
    // A value already on the grid still moves on to the next line instead of staying.
    c->SnapRightwards(v, 1);
    EXPECT_EQ(v, 3.0);
    v = 2.9;
    c->SnapLeftwards(v, 2);
    EXPECT_EQ(v, 2.0);
    c->setSnapSpacingY(0.25);
    v = 0.3;
    // The y spacing is separate from x: with 0.25 the next line above 0.3 is 0.5.
    c->SnapUpwards(v, 1);
    EXPECT_EQ(v, 0.5);
    c->setSnapSpacingY(1);
    RectT<double> r(0.25, 5, 3.75, 1.25);
    // With true the rectangle is moved whole and keeps its size of 3.5 x 3.75. Across, the right
    // edge goes from 3.75 to 4 and takes the left one along to 0.5; the top is already on the
    // grid, so y stays.
    c->Snap(r, true);
    EXPECT_TRUE(CwRectIs(r, 0.5, 5, 4, 1.25));
    r = RectT<double>(0.25, 5, 3.75, 1.25);
    // With false each edge goes to its own nearest line, so the size may change, here from 3.5 x
    // 3.75 to 4 x 4.
    c->Snap(r, false);
    EXPECT_TRUE(CwRectIs(r, 0, 5, 4, 1));
    c->Destroy();
}

// ---- zoom ----

TEST(CanvasWindow, ZoomRectanglesStayInsideTheUserRectangle)
{
    auto* c = new CwCanvas(wxSize(400, 300));
    c->setUsrRect(RectT<double>(0, 10, 10, 0));
    struct Case {
        RectT<double> in, out;
    };
    // The cases run in turn on one canvas and their order matters: the last two views, (2, 8, 4,
    // 6) and before it (0, 10, 5, 7), are what the steps after the loop go back and forth between.
    const Case cases[] = {
        {{8, 5, 12, 1}, {6, 5, 10, 1}},      // shifted left, not shrunk
        {{-5, 20, 20, -5}, {0, 10, 10, 0}},  // larger: the user extent
        {{-2, 12, 3, 9}, {0, 10, 5, 7}},     // shifted right and down
        {{2, 8, 4, 6}, {2, 8, 4, 6}},        // inside: kept
    };
    for (const Case& k : cases) {
        c->setZoomRect(k.in);
        EXPECT_TRUE(CwRectIs(c->getZoomRect(), k.out.x1, k.out.y1, k.out.x2, k.out.y2));
        // While the aspect is not kept, the transform shows exactly the zoom rectangle; the two
        // must not drift apart.
        EXPECT_TRUE(CwRectEq(c->getRectTransform().GetUsrRect(), c->getZoomRect()));
    }
    // A degenerate rectangle is ignored, the previous one kept.
    const RectT<double> prev = c->getPreviousZoomRect();
    c->setZoomRect(RectT<double>(3, 5, 3, 1));
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 2, 8, 4, 6));
    // Had the ignored rectangle still been recorded, the previous view would now equal the current
    // one and the way back would be lost.
    EXPECT_TRUE(CwRectEq(c->getPreviousZoomRect(), prev));
    // Previous toggles between the last two views.
    c->ZoomPrevious();
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 10, 5, 7));
    c->ZoomPrevious();
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 2, 8, 4, 6));

    const RectT<double> content(0, 10, 10, 0);
    c->setUsrRect(RectT<double>(0, 1, 1, 0));
    c->SetContainerRect(content, 0.1, 0.5);
    // The margins are shares of the content's size, 10 each way: 0.1 adds 1 on every side for the
    // fitted view and 0.5 adds 5 for the user rectangle, which limits scrolling and zooming.
    EXPECT_TRUE(CwRectIs(c->getFitRect(), -1, 11, 11, -1));
    EXPECT_TRUE(CwRectIs(c->getUsrRect(), -5, 15, 15, -5));
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), -1, 11, 11, -1));
    c->ZoomPrevious();
    // New content also replaces the previous view. Going back does not return to a view that
    // belonged to the old user rectangle.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), -1, 11, 11, -1));
    c->Destroy();
}

TEST(CanvasWindow, ZoomFactorOneToOneAndLocks)
{
    struct Case {
        int w, h;
        RectT<double> z, out;
    };
    // The finer of the two scales wins and the view shrinks about its centre. In the first case 10
    // / 400 = 0.025 units per pixel beats 10 / 200 = 0.05, so 200 pixels show 5 units, from 7.5 to
    // 2.5. The second case does the same across.
    const Case cases[] = {{400, 200, {0, 10, 10, 0}, {0, 7.5, 10, 2.5}},
                          {400, 400, {0, 10, 20, 0}, {5, 10, 15, 0}}};
    for (const Case& k : cases) {
        CwCanvas* c = CwBareCanvas(k.w, k.h);
        c->setUsrRect(k.z);
        c->ZoomOneToOne();
        EXPECT_TRUE(CwRectIs(c->getZoomRect(), k.out.x1, k.out.y1, k.out.x2, k.out.y2)) << k.w << " x " << k.h;
        // One user unit spans as many pixels across as up.
        const RectT<double>& z = c->getZoomRect();
        // The scale is measured over the whole drawing area of k.w x k.h pixels, not over the
        // device rectangle inside the border.
        EXPECT_NEAR((z.x2 - z.x1) / k.w, (z.y1 - z.y2) / k.h, 1e-12);
        c->Destroy();
    }
    auto* c = new CwCanvas(wxSize(400, 300));
    c->setUsrRect(RectT<double>(0, 10, 10, 0));
    c->zoomFactor(0.5, PointT<double>(4, 6));
    // The given point becomes the centre of the new view: half of 10 is 5, so it runs from 4 - 2.5
    // to 4 + 2.5 across and from 8.5 to 3.5 up.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 1.5, 8.5, 6.5, 3.5));
    c->zoomFactor(-1, PointT<double>(4, 6));
    // A negative factor would turn the rectangle over; it is ignored and the view kept.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 1.5, 8.5, 6.5, 3.5));
    c->ZoomOut();
    // Grown about (4, 6) the view would leave the user rectangle, so it ends as the full extent.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 10, 10, 0));
    c->setNoYScale(true);
    c->zoomFactor(0.5, PointT<double>(4, 6));
    // With y scaling off only the x range follows the factor; y keeps its full 10 ... 0.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 1.5, 10, 6.5, 0));
    c->Destroy();
}

TEST(CanvasWindow, AspectRatioDialogChecksItsFields)
{
    std::vector<std::string> boxes;
    // The replacement below captures nothing and so reaches the test's list through this static
    // pointer. The list is local, so the old function has to be put back before the test ends.
    static std::vector<std::string>* seen = nullptr;
    seen = &boxes;
    zrMessageBoxFn old = zrSetMessageBoxSeam([](const wxString& text, const wxString& caption, long, wxWindow*) {
        seen->push_back(std::string(caption.utf8_str()) + ": " + std::string(text.utf8_str()));
        // Answers at once in place of a real message box, which would wait for a user and stop the
        // test.
        return int(wxOK);
    });
    struct Case {
        const char *a, *b;
        bool accepted;
    };
    // Zero, text and a negative number are each refused, in either field; only the last pair is a
    // ratio.
    for (const Case& k : {Case{"0", "1", false}, Case{"x", "1", false}, Case{"2", "-1", false}, Case{"2", "1", true}}) {
        CwCanvas* c = CwBareCanvas(400, 200);
        c->setUsrRect(RectT<double>(0, 10, 10, 0));
        boxes.clear();
        const int code = testgui::RunAnswered(
            [&] {
                c->ZoomToAspectRatio();
                return 0;
            },
            [&](wxDialog* d) {
                std::vector<wxTextCtrl*> fields;
                // The fields are found by type and told apart by their order among the children:
                // the first is the share across, the second the share up.
                for (wxWindow* w : d->GetChildren())
                    if (auto* t = dynamic_cast<wxTextCtrl*>(w)) fields.push_back(t);
                ASSERT_EQ(fields.size(), 2u);
                fields[0]->SetValue(k.a);
                fields[1]->SetValue(k.b);
                d->EndModal(wxID_OK);
            });
        EXPECT_EQ(code, 0);
        const RectT<double>& z = c->getZoomRect();
        if (k.accepted) {
            EXPECT_TRUE(boxes.empty());
            // One pixel spans twice as many units across as up.
            EXPECT_NEAR((z.x2 - z.x1) / 400, 2 * (z.y1 - z.y2) / 200, 1e-12);
        } else {
            ASSERT_EQ(boxes.size(), 1u) << k.a << ":" << k.b;
            EXPECT_EQ(boxes[0], "Zoom to Aspect Ratio: Invalid aspect ratio.");
            // A refused entry must leave the view as it was, besides giving its one message.
            EXPECT_TRUE(CwRectIs(z, 0, 10, 10, 0));
        }
        c->Destroy();
    }
    zrSetMessageBoxSeam(old);
}

// ---- tools and menus ----

TEST(CanvasWindow, CommonMenusHoldTheirEntries)
{
    for (bool aspect : {false, true}) {
        wxMenu m;
        uiCanvas::AddCommonMenus(m, aspect);
        ASSERT_EQ(m.GetMenuItemCount(), 3u);
        EXPECT_EQ(m.FindItemByPosition(0)->GetItemLabel(), "&Select");
        EXPECT_EQ(m.FindItemByPosition(1)->GetItemLabel(), "&Zoom");
        EXPECT_EQ(m.FindItemByPosition(2)->GetItemLabel(), "S&croll");
        wxMenu* sub = m.FindItemByPosition(1)->GetSubMenu();
        ASSERT_TRUE(sub);
        std::vector<std::string> labels;
        for (wxMenuItem* i : sub->GetMenuItems()) labels.push_back(std::string(i->GetItemLabel().utf8_str()));
        std::vector<std::string> want = {"&Zoom tool", "&Previous", "&In", "&Out", "&Fit window"};
        if (aspect) {
            want.push_back("&1:1");
            want.push_back("&Aspect ratio...");
        }
        // Comparing whole lists checks the order as well as the labels, and that the two extra
        // entries appear only when asked for.
        EXPECT_EQ(labels, want);
    }
    wxMenu obj;
    uiCanvas::AddCommonObjMenus(obj, false);
    ASSERT_EQ(obj.GetMenuItemCount(), 5u);
    EXPECT_EQ(obj.FindItemByPosition(0)->GetItemLabel(), "&Properties");
    EXPECT_TRUE(obj.FindItemByPosition(1)->IsSeparator());
}

TEST(CanvasWindow, EveryMenuCommandReachesItsAction)
{
    CwCanvas* c = CwBareCanvas(400, 200);
    c->setUsrRect(RectT<double>(0, 10, 10, 0));
    auto post = [c](int id) {
        // The event is processed at once, not queued, so its effect can be checked on the next
        // line.
        wxCommandEvent e(wxEVT_MENU, id);
        c->GetEventHandler()->ProcessEvent(e);
    };
    post(UIC_ID_ZOOM_TOOL);
    EXPECT_EQ(c->getCurrentTool(), 2);
    post(UIC_ID_SCROLL);
    EXPECT_EQ(c->getCurrentTool(), 1);
    post(UIC_ID_SELECT);
    EXPECT_EQ(c->getCurrentTool(), 0);
    // In and out about the point of the last right click, the window's
    // top-left corner, just outside the view's top-left corner: the result
    // is shifted back into the user rectangle.
    post(UIC_ID_ZOOM_IN);
    // The view halves from 10 to 5 units each way and lies in the upper left corner, where the
    // shift leaves it.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 10, 5, 5));
    post(UIC_ID_ZOOM_OUT);
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 10, 10, 0));
    post(UIC_ID_ZOOM_IN);
    post(UIC_ID_ZOOM_FIT);
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 10, 10, 0));
    post(UIC_ID_ZOOM_PREVIOUS);
    // Fitting the window counts as a view of its own, so going back from it finds the zoomed view
    // before it.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 10, 5, 5));
    post(UIC_ID_ZOOM_FIT);
    post(UIC_ID_ZOOM_ONE_TO_ONE);
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 7.5, 10, 2.5));
    const int code = testgui::RunAnswered(
        [&] {
            post(UIC_ID_ZOOM_ASPECT);
            return 0;
        },
        [](wxDialog* d) { d->EndModal(wxID_CANCEL); });
    EXPECT_EQ(code, 0);
    // Cancelling the dialog leaves the 1:1 view untouched.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 7.5, 10, 2.5));
    post(UIC_ID_PROPERTIES);
    EXPECT_EQ(c->propertyRequests, 1);
    c->Destroy();
}

TEST(CanvasWindow, ToolButtonCyclesTheToolsAndTheirEditors)
{
    auto* c = new CwCanvas(wxSize(300, 200), true);
    c->AddLayer(UI_LAYER_VISIBLE);
    auto* button = dynamic_cast<wxBitmapButton*>(c->FindWindow(UIC_ID_TOOL_BUTTON));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetPosition(), wxPoint(1, 1));
    EXPECT_EQ(c->getCurrentTool(), 0);
    // From the selection tool, 0, the button goes to scrolling, 1, then zooming, 2, and wraps
    // round to 0.
    const int expected[] = {1, 2, 0};
    for (int want : expected) {
        wxCommandEvent e(wxEVT_BUTTON, UIC_ID_TOOL_BUTTON);
        c->GetEventHandler()->ProcessEvent(e);
        EXPECT_EQ(c->getCurrentTool(), want);
        // The button's picture is set anew with the tool and must stay a valid bitmap after every
        // change.
        EXPECT_TRUE(button->GetBitmapLabel().IsOk());
    }
    c->Destroy();
}

// ---- rulers ----

TEST(CanvasWindow, RulerStepsDivisionsAndNumbers)
{
    struct Case {
        double lo, hi;
        double step;
        int divisions;
        std::vector<const char*> numbers;  // at lo, lo + step, ..., hi
    };
    const Case cases[] = {
        {0, 100, 10, 5, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
        {0, 1, 0.2, 4, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-5, 5, 1, 5, {"-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3", "4", "5"}},
    };
    for (const Case& k : cases) {
        // 367 is the width of the default drawing area and 50 the pixels allowed per step, which
        // makes 7.34 steps. For 0 ... 100 that is 13.6 units, made 10; for 0 ... 1 it is 0.136,
        // made 0.2.
        const double step = uiRulerNiceStep(k.hi - k.lo, 367 / 50.0);
        EXPECT_NEAR(step, k.step, 1e-12) << k.lo << " ... " << k.hi;
        EXPECT_EQ(uiRulerMinorDivisions(step), k.divisions);
        std::vector<std::string> got;
        for (size_t i = 0; i < k.numbers.size(); ++i)
            got.push_back(uiRulerNumber(k.lo + double(i) * step, k.lo, k.hi, step));
        // Numbers share their count of decimals along a ruler, hence "0.0" and "1.0". The sums are
        // not exact, 3 * 0.2 being slightly above 0.6, and the text must not show it.
        EXPECT_EQ(got, std::vector<std::string>(k.numbers.begin(), k.numbers.end()));
    }
    // Large values go to exponents without decimals.
    EXPECT_EQ(uiRulerNumber(200000, 0, 500000, 100000), "2e+05");
    // Minor divisions by the first two significant digits.
    struct Div {
        double step;
        int n;
    };
    // 2e4 starts with the digits 20 and gets 4 parts of 5000; 2.5 gives 25 and 5 parts of 0.5; 1.1
    // gives 11 and as many parts of 0.1.
    for (const Div& d : {Div{1e-3, 5}, Div{2e4, 4}, Div{2.5, 5}, Div{3, 3}, Div{5, 5}, Div{7, 7}, Div{1.1, 11},
                         Div{1.3, 13}})
        EXPECT_EQ(uiRulerMinorDivisions(d.step), d.n) << d.step;
}

TEST(CanvasWindow, RulersShowTheirTicksWhereTheScalePutsThem)
{
    struct Case {
        RectT<double> view;
        double step;
        int divisions;
    };
    const Case cases[] = {{{0, 100, 100, 0}, 10, 5}, {{0, 1, 1, 0}, 0.2, 4}, {{-5, 5, 5, -5}, 1, 5}};
    for (const Case& k : cases) {
        auto* c = new CwCanvas(wxSize(400, 300));
        // Without a border the user rectangle spans all 367 pixels of the drawing area, which the
        // position formula below relies on.
        c->setBorderWidth(0);
        c->ReserveRulerSpace(true, true);
        c->setUsrRect(k.view);
        c->EnableRulers(true, false);  // the x ruler alone keeps its step
        c->RefreshNow(true, nullptr);
        const uiRulerInfo& r = c->getRulerInfo();
        EXPECT_NEAR(r.xMajorStep, k.step, 1e-12);
        EXPECT_EQ(r.minorDivisions, k.divisions);
        c->EnableRulers(true, true);
        c->RefreshNow(true, nullptr);
        const wxImage img = CwScreenshot(*c);
        EXPECT_EQ(r.areaWidth, 367);
        // The scale in pixels per unit, and the offset that puts the view's left edge at x = 21,
        // right of the y ruler. For 0 ... 100, v = 10 falls on int(36.7 + 21 + 0.5) = 58.
        const double sc = 367 / (k.view.x2 - k.view.x1), off = 21 - sc * k.view.x1;
        const int base = r.xRulerTop + r.xRulerHeight;  // the edge facing the drawing area
        int checked = 0;
        // Leaves out the ticks at both ends, which fall on the ruler's edges. Stopping half a step
        // early keeps the rounding gathered by repeated adding from letting the last one in.
        for (double v = k.view.x1 + k.step; v < k.view.x2 - k.step / 2; v += k.step) {
            const int px = int(v * sc + off + 0.5);
            for (int y = base - 5; y < base - 1; ++y) EXPECT_TRUE(canvastest::IsDark(img, px, y)) << v << " row " << y;
            // Between two minor ticks the face is grey.
            const int gap = int((v + k.step / k.divisions / 2) * sc + off + 0.5);
            // Half a minor division past the tick: for v = 10 that is 11 units, pixel 61, between
            // the ticks at 58 and 65. Checking the gap shows that the dark pixels above are ticks
            // and not a dark ruler.
            EXPECT_TRUE(canvastest::IsColour(img, gap, base - 4, 192, 192, 192)) << v;
            ++checked;
        }
        // Guards against a loop that never ran, with which all the tick checks would pass unseen.
        EXPECT_GE(checked, 3);
        c->Destroy();
    }
    // A point range is widened and still gets ticks.
    auto* c = new CwCanvas(wxSize(400, 300));
    c->setUsrRect(RectT<double>(0, 1, 1e-12, 0));
    c->EnableRulers(true, false);
    c->RefreshNow(true, nullptr);
    // The step must not become 0 for so narrow a range, since ticks are placed by going on from
    // one to the next by it.
    EXPECT_GT(c->getRulerInfo().xMajorStep, 0);
    c->Destroy();
}

TEST(CanvasWindow, RulersReportThePointerAndCornersBelongToThem)
{
    auto* c = new CwCanvas(wxSize(400, 300));
    c->setUsrRect(RectT<double>(0, 100, 100, 0));
    // (5, 5) lies in the corner where both rulers' strips meet, and (200, 10) in the x ruler's 22
    // rows; (200, 100) is in the drawing area.
    EXPECT_TRUE(c->IsPointInRulers(wxPoint(5, 5)));
    EXPECT_TRUE(c->IsPointInRulers(wxPoint(200, 10)));
    EXPECT_FALSE(c->IsPointInRulers(wxPoint(200, 100)));
    std::vector<PointT<double>> events;
    c->Bind(EVT_UI_RULER, [&](uiRulerEvent& e) { events.push_back(PointT<double>(e.x, e.y)); });
    wxMouseEvent m(wxEVT_MOTION);
    m.m_x = 150;
    m.m_y = 120;
    c->GetEventHandler()->ProcessEvent(m);
    ASSERT_EQ(events.size(), 1u);
    const PointT<double> u = c->ToUsr(wxPoint(150, 120));
    // The event carries user coordinates, the same as ToUsr gives for the pointer's pixel.
    EXPECT_DOUBLE_EQ(events[0].x, u.x);
    EXPECT_DOUBLE_EQ(events[0].y, u.y);
    // The cursor line shows in the x ruler at the pointer's column.
    const wxImage img = CwScreenshot(*c);
    EXPECT_TRUE(canvastest::IsColour(img, 150, 3, 200, 200, 200));
    // While a calculation runs the mouse is ignored.
    ++running;
    c->GetEventHandler()->ProcessEvent(m);
    // Must be counted down again: the counter is global, and left raised it would make the
    // canvases of later tests ignore the mouse too.
    --running;
    EXPECT_EQ(events.size(), 1u);
    c->Destroy();
}

namespace {

// Keeps the calls in their order, which a plain counter could not show. It is shared by all logged
// boxes and cleared before each measured refresh.
std::vector<std::string> cwPaintLog;

class CwLoggedBox : public UICRectangle {
public:
    CwLoggedBox(const char* n, const RectT<double>& r) : UICRectangle(nullptr, r), name(n) {}
    // Draws nothing; the entry in the log is the whole effect.
    void Draw(uiDrawOptions&) override { cwPaintLog.push_back(name); }
    void DrawLayer(uiDrawOptions&, int layer) override
    {
        // The entry names the layer the box draws for: box A asked for its part in layer 2 logs "A
        // for 2".
        cwPaintLog.push_back(name + " for " + std::to_string(layer));
    }
    std::string name;
};

}  // namespace

// A layer that shows the others has their objects draw their part for it
// first; a layer spanning the others draws its part in each of them.
TEST(CanvasWindow, LayersShowingOrSpanningOthersDrawInTurn)
{
    struct Case {
        int flags1, flags2;
        std::vector<std::string> log;
    };
    // The second and third case give the same log for different reasons: once layer 2 asks the
    // others for their part, once layer 1 reaches into layer 2. Either way that part comes before
    // B, so B lies on top. In the last case layer 2 is hidden.
    const Case cases[] = {
        {UI_LAYER_VISIBLE, UI_LAYER_VISIBLE, {"A", "B"}},
        {UI_LAYER_VISIBLE, UI_LAYER_VISIBLE | UI_LAYER_SHOWS_OTHERS, {"A", "A for 2", "B"}},
        {UI_LAYER_VISIBLE | UI_LAYER_SPANS_LAYERS, UI_LAYER_VISIBLE, {"A", "A for 2", "B"}},
        {UI_LAYER_VISIBLE, 0, {"A"}},
    };
    for (const Case& k : cases) {
        auto* c = new CwCanvas(wxSize(200, 200));
        c->setUsrRect(RectT<double>(0, 10, 10, 0));
        c->AddLayer(k.flags1);
        c->AddLayer(k.flags2);
        c->getLayer(1).AddObject(new CwLoggedBox("A", RectT<double>(1, 5, 5, 1)), true);
        c->getLayer(2).AddObject(new CwLoggedBox("B", RectT<double>(6, 9, 9, 6)), true);
        // Cleared after the objects are added, so that only the one full refresh below is
        // recorded.
        cwPaintLog.clear();
        c->RefreshNow(true, nullptr);
        EXPECT_EQ(cwPaintLog, k.log) << k.flags1 << "/" << k.flags2;
        c->Destroy();
    }
}

namespace {

// A canvas without rulers or scroll bars that can be laid out anew.
class CwAspectCanvas : public CwCanvas {
public:
    explicit CwAspectCanvas(const wxSize& s) : CwCanvas(s)
    {
        ShowScrollBars(false);
        ReserveRulerSpace(false, false);
    }
    void Resize(const wxSize& s)
    {
        SetSize(s);
        // Sets the client area itself to s, so that its size holds even if the window had a frame
        // taking room.
        SetClientSize(s);
    }
};

}  // namespace

// A canvas that keeps the aspect shows each zoom asked for whole, centred,
// at one scale across and up, and shows it again so after a new size; the
// zooms stay inside the user rectangle widened to the window's shape.
TEST(CanvasWindow, KeptAspectShowsEachZoomWholeAtOneScale)
{
    auto* c = new CwAspectCanvas(wxSize(416, 216));  // a device rectangle of 400 x 200
    c->setKeepAspect(true);
    c->SetContainerRect(RectT<double>(0, 10, 10, 0), 0, 0);
    // At one scale 200 pixels for 10 units up means 0.05 units per pixel, so 400 pixels show 20
    // across, centred on 5.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), -5, 10, 15, 0)) << "the content centred across";
    c->zoomFactor(0.5, PointT<double>(2, 5));
    // The zoom asked for is 5 x 5 about (2, 5). Its height sets 0.025 units per pixel, which shows
    // 10 units across, from -3 to 7.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), -3, 7.5, 7, 2.5));
    // Tall: the zoom asked for, 10 across, is widened up and kept inside
    // the user rectangle as the window now shows it (10 x 20 about y = 5).
    c->Resize(wxSize(216, 416));
    // 200 pixels for 10 units is 0.05 per pixel, so 400 pixels show 20 up, from 15 to -5. Across,
    // -3 ... 7 is pushed back to 0 ... 10.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 15, 10, -5));
    c->ZoomToFit();
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 15, 10, -5));
    c->Resize(wxSize(416, 216));
    // The fitted view is worked out from the content again and not from the tall view, so the
    // first rectangle returns and nothing grows with repeated resizing.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), -5, 10, 15, 0));
    const RectT<double>& z = c->getRectTransform().GetUsrRect();
    const wxRect dev = c->getRectTransform().GetDevRect();
    EXPECT_NEAR((z.x2 - z.x1) / dev.width, (z.y1 - z.y2) / dev.height, 1e-12);
    // The user's aspect ratio (2 : 1, one pixel twice as many units across
    // as up) is kept from then on, at a new size too; 1:1 brings back one.
    auto unitsPerPixel = [&] {
        const RectT<double>& u = c->getRectTransform().GetUsrRect();
        // Both rectangles are read anew on each call, because every resize and zoom changes them.
        const wxRect d = c->getRectTransform().GetDevRect();
        return ((u.x2 - u.x1) / d.width) / ((u.y1 - u.y2) / d.height);
    };
    testgui::RunAnswered(
        [&] {
            c->ZoomToAspectRatio();
            return 0;
        },
        [&](wxDialog* d) {
            std::vector<wxTextCtrl*> fields;
            for (wxWindow* w : d->GetChildren())
                if (auto* t = dynamic_cast<wxTextCtrl*>(w)) fields.push_back(t);
            ASSERT_EQ(fields.size(), 2u);
            fields[0]->SetValue("2");
            fields[1]->SetValue("1");
            d->EndModal(wxID_OK);
        });
    EXPECT_NEAR(c->getAspectRatio(), 2, 1e-12);
    EXPECT_NEAR(unitsPerPixel(), 2, 1e-9);
    c->Resize(wxSize(216, 416));
    EXPECT_NEAR(unitsPerPixel(), 2, 1e-9);
    c->ZoomOneToOne();
    EXPECT_NEAR(unitsPerPixel(), 1, 1e-9);
    c->ZoomToFit();
    // After 1:1 the fitted view is the same as before the ratio was set, which shows that nothing
    // of the 2 : 1 is left.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 15, 10, -5));
    // Switched off, a zoom fills the window again.
    c->setKeepAspect(false);
    c->setZoomRect(RectT<double>(0, 10, 10, 0));
    // The window is still tall, 200 x 400 pixels inside the border, yet the square zoom is taken
    // as given: the scales across and up may differ again.
    EXPECT_TRUE(CwRectIs(c->getZoomRect(), 0, 10, 10, 0));
    c->Destroy();
}
