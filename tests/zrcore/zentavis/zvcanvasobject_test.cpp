// Charts drawn as objects on a drawing canvas: nothing for a rectangle of no
// size, the device context and the widget left as they were, the mirror
// image for a corner given the other way round, the two scaling modes
// agreeing, and a multi-object stopping at a widget a chart window holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/zentavis/uiczvobject.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwindows.h"
#include "zv_env.h"

namespace {

// The frame is made on the first call and reused by every Paper, so each canvas gets a parent
// without a new top-level window per test.
wxFrame* ObjectParent()
{
    static wxFrame* f = nullptr;
    if (!f) f = new wxFrame(nullptr, wxID_ANY, "chart objects");
    return f;
}

// A canvas of 400 x 300 pixels showing user x 0..40, y 0..30 (y up).
struct Paper {
    // The canvas is a child window on the heap, so the destructor ends it with Destroy() rather
    // than delete.
    Paper() : canvas(new uiCanvas(ObjectParent(), wxPoint(0, 0), wxSize(400, 300), 0, false)), bitmap(400, 300, 24)
    {
        canvas->getRectTransform().SetDevRect(wxRect(0, 0, 400, 300));
        // The y values run from 30 at the top to 0 at the bottom, which turns y upwards. One user
        // unit is 10 pixels both ways, so user (5, 25) lands on pixel (50, 50).
        canvas->setUsrRect(RectT<double>(0, 30, 40, 0));
        canvas->setZoomRect(RectT<double>(0, 30, 40, 0));
        dc.SelectObject(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        update = RectT<double>(0, 30, 40, 0);
        options.reset(
            new uiDrawOptions(canvas->getRectTransform(), nullptr, dc, *canvas, update, canvas->getMatrixStack()));
    }
    ~Paper()
    {
        // The options were built on dc, canvas and update, so they go first, while all three still
        // exist. The bitmap must then leave the dc before either is destroyed.
        options.reset();
        dc.SelectObject(wxNullBitmap);
        canvas->Destroy();
    }
    wxImage Image()
    {
        // wxWidgets wants a bitmap out of its memory dc before it is read. It is selected again
        // afterwards so that drawing can go on.
        dc.SelectObject(wxNullBitmap);
        wxImage img = bitmap.ConvertToImage();
        dc.SelectObject(bitmap);
        return img;
    }
    uiCanvas* canvas;
    wxBitmap bitmap;
    wxMemoryDC dc;
    RectT<double> update;
    std::unique_ptr<uiDrawOptions> options;
};

// An asymmetric picture: a frame, a diagonal and a block near the left.
void DrawInto(zvZentavisW& w)
{
    w.SetPenStyle(2, 1, 0, 1);
    w.SelectPen(2);
    w.RectangleW(100, 100, 7900, 5900);
    w.MoveToW(100, 100);
    w.LineToW(4000, 5900);
    w.SetFillStyle(1, 0, 7);
    w.SelectFill(7);
    // The block makes the picture lopsided: mirrored about the frame's centre, x 800..2000 becomes
    // 6000..7200, so a mirror image can't pass for the original.
    w.FillRectangleW(800, 2000, 2000, 4000);
}

int Dark(const wxImage& img)
{
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) n += !zvtest::IsWhite(img, x, y);
    return n;
}

// Dark pixels of a with no dark pixel of b within one pixel.
int Unmatched(const wxImage& a, const wxImage& b, bool mirrorB)
{
    // The count goes one way only: extra ink in b is not noticed, so callers wanting equality also
    // call it with a and b exchanged.
    int n = 0;
    const int W = a.GetWidth(), H = a.GetHeight();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (zvtest::IsWhite(a, x, y)) continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    // Mirroring comes before the one-pixel search. In an image 400 wide, column 80
                    // of a is looked up around column 319 of b.
                    const int bx = (mirrorB ? W - 1 - x : x) + dx, by = y + dy;
                    if (bx >= 0 && bx < W && by >= 0 && by < H && !zvtest::IsWhite(b, bx, by)) found = true;
                }
            n += !found;
        }
    return n;
}

class ChartObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the widget test state and the zrerr() record outlive a test, so they are cleared
        // before each one.
        zvtest::Reset();
        zrerr().reset();
    }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(ChartObjects, ARectangleOfNoSizeDrawsNothingAndNoPaintChangesScalesOrOrigins)
{
    struct Case {
        RectT<double> rect;
        bool accurate, draws;
    };
    // The first rectangle has no width (x 10 to 10), the second no height (y 20 to 20). The last
    // two are the same 300 x 200 pixel area, once per scaling mode.
    const Case cases[] = {{RectT<double>(10, 20, 10, 5), false, false},
                          {RectT<double>(5, 20, 30, 20), true, false},
                          {RectT<double>(5, 25, 35, 5), false, true},
                          {RectT<double>(5, 25, 35, 5), true, true}};
    for (const Case& k : cases) {
        // A new Paper per case keeps the ink of one case out of the next one's count.
        Paper p;
        UICZVObject o;
        DrawInto(o.widget);
        o.SetAccurate(k.accurate);
        o.rect = k.rect;
        // All the values differ from the defaults and x differs from y, so a reset to 1 and 0 or
        // an exchange of the axes would show in the checks after Draw.
        p.dc.SetUserScale(1.5, 0.75);
        p.dc.SetDeviceOrigin(3, 4);
        o.widget.GetDC().SetUserScale(1.25, 2.0);
        o.widget.GetDC().SetDeviceOrigin(-7, 9);
        o.Draw(*p.options);
        double sx = 0, sy = 0;
        p.dc.GetUserScale(&sx, &sy);
        EXPECT_EQ(sx, 1.5);
        EXPECT_EQ(sy, 0.75);
        EXPECT_EQ(p.dc.GetDeviceOrigin(), wxPoint(3, 4));
        o.widget.GetDC().GetUserScale(sx, sy);
        int ox = 0, oy = 0;
        o.widget.GetDC().GetDeviceOrigin(ox, oy);
        EXPECT_EQ(sx, 1.25);
        EXPECT_EQ(sy, 2.0);
        EXPECT_EQ(ox, -7);
        EXPECT_EQ(oy, 9);
        p.dc.SetUserScale(1, 1);
        p.dc.SetDeviceOrigin(0, 0);
        EXPECT_EQ(Dark(p.Image()) > 0, k.draws) << k.rect.x1 << " " << k.accurate;
    }
    EXPECT_EQ(int(zrerr()), 0);
}

TEST_F(ChartObjects, ASecondCornerLeftOfTheFirstDrawsTheMirrorImage)
{
    for (bool accurate : {true, false}) {
        SCOPED_TRACE(accurate);
        Paper a, b;
        UICZVObject left, right;
        DrawInto(left.widget);
        DrawInto(right.widget);
        left.SetAccurate(accurate);
        right.SetAccurate(accurate);
        // The rectangle fills the canvas, so its mirror axis is also the middle of the image, as
        // Unmatched assumes when it mirrors b.
        left.rect = RectT<double>(0, 30, 40, 0);
        right.rect = RectT<double>(40, 30, 0, 0);  // corners swapped in x
        left.Draw(*a.options);
        right.Draw(*b.options);
        const wxImage ia = a.Image(), ib = b.Image();
        // Two blank images would match perfectly, so enough ink is required before comparing.
        ASSERT_GT(Dark(ia), 1000);
        // About one dark pixel in a hundred may differ, plus five: with 2000 dark pixels the count
        // must stay below 25.
        EXPECT_LT(Unmatched(ia, ib, true), Dark(ia) / 100 + 5);
        EXPECT_LT(Unmatched(ib, ia, true), Dark(ib) / 100 + 5);
        // and it is not the same picture unmirrored: the block sits left
        EXPECT_GT(Unmatched(ia, ib, false), Dark(ia) / 10);
    }
}

TEST_F(ChartObjects, AccurateAndDeviceScaleModesAgreeWithinAPixel)
{
    Paper a, b;
    UICZVObject one, two;
    DrawInto(one.widget);
    DrawInto(two.widget);
    // Only one is switched; two keeps the mode it was constructed with.
    one.SetAccurate(true);
    // This covers roughly pixels 33..317 by 29..271, so x and y are scaled by different factors.
    one.rect = two.rect = RectT<double>(3.3, 27.1, 31.7, 2.9);
    one.Draw(*a.options);
    two.Draw(*b.options);
    const wxImage ia = a.Image(), ib = b.Image();
    ASSERT_GT(Dark(ia), 500);
    // Zero still allows a shift of one pixel, which Unmatched tolerates.
    EXPECT_EQ(Unmatched(ia, ib, false), 0);
    EXPECT_EQ(Unmatched(ib, ia, false), 0);
}

TEST_F(ChartObjects, AMultiObjectStopsAtAWidgetAChartWindowHolds)
{
    Paper p;
    auto* window = new zvZentavis(nullptr, "holds a widget", 300, 200);
    auto* hosted = new zvZentavisW;
    DrawInto(*hosted);
    window->Insert(hosted, false, 1);
    {
        // The inner scope makes m's destructor run after window->Remove() but before
        // window->Destroy().
        UICZVMultiObject m;
        auto* first = new zvZentavisW;
        auto* third = new zvZentavisW;
        DrawInto(*first);
        DrawInto(*third);
        m.AddElement(first, RectT<double>(0, 30, 13, 15));
        m.AddElement(hosted, RectT<double>(14, 30, 27, 15));
        m.AddElement(third, RectT<double>(28, 30, 40, 15));
        // Adding the hosted widget is accepted; the error comes only from Draw.
        EXPECT_EQ(m.CountElements(), 3);
        m.Draw(*p.options);
        EXPECT_EQ(int(zrerr()), 507);
        EXPECT_NE(std::string(zrerr().chars()).find("Code Error in UICZVMultiObject::Draw - the widget must not be "
                                                     "inserted ANYWHERE else"),
                  std::string::npos);
        zrerr().reset();
        const wxImage img = p.Image();
        // The first chart ends at pixel 130 and the second starts at 140, so column 135 parts
        // them.
        int inFirst = 0, inOthers = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (!zvtest::IsWhite(img, x, y)) (x < 135 ? inFirst : inOthers)++;
        EXPECT_GT(inFirst, 300);
        EXPECT_EQ(inOthers, 0) << "nothing after the hosted widget";
        // the multi-object deletes its widgets, the hosted one too: the
        // window forgets it first
        window->Remove(hosted);
    }
    window->Destroy();
    zvtest::Pump();
}

TEST_F(ChartObjects, ACanvasWithTwoChartsIsNotBlankAndTheClassesAreRegistered)
{
    Paper p;
    UICZVMultiObject m;
    for (int k = 0; k < 2; ++k) {
        auto* w = new zvZentavisW;
        // These arrays end with each pass, before Draw runs, so AutoXY must be finished with them
        // when it returns.
        const double x[5] = {0, 1, 2, 3, 4}, y[5] = {0, 1, 4, 9, 16};
        w->AutoXY(x, k == 0 ? y : x, 5);
        // The charts take x 1..19 and 21..39, leaving a gap of 20 pixels between them.
        m.AddElement(w, RectT<double>(k * 20 + 1, 29, k * 20 + 19, 1));
    }
    m.SetAccurate(true);
    m.Draw(*p.options);
    const wxImage img = p.Image();
    img.SaveFile(ZR_BINARY_DIR "/zentavis_canvas_two_charts.png", wxBITMAP_TYPE_PNG);
    EXPECT_GT(Dark(img), 1000);
    EXPECT_EQ(int(zrerr()), 0);
    m.Clear();
    EXPECT_EQ(m.CountElements(), 0);
    for (const char* name : {"UICZVObject", "UICZVMultiObject"}) {
        zrClassInfo* c = FindClass(name);
        ASSERT_NE(c, nullptr) << name;
        // Both classes name UICRectangle as first base, so the multi-object is not registered as a
        // kind of UICZVObject.
        EXPECT_EQ(c->firstBase, &UICRectangle::cinfo_UICRectangle);
        std::unique_ptr<ZRObject> o(c->CreateObject());
        ASSERT_NE(o, nullptr);
        // An object created through the registry must report the very record it was created from,
        // not that of a base class.
        EXPECT_EQ(o->getClassInfo(), c);
    }
}

}  // namespace
