// Chart canvases and frames: placing widgets, hits and painting order of
// overlapping widgets, maximising, undoing an annotation, the crosshair
// overlay, and the frame's opening, size, position and close command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

// Gives each test an open frame and its canvas. Pumping the events after the frame opens lets the
// canvas take its real size, on which the pixel positions in the tests depend.
class ChartCanvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        frame = new zvFrame(nullptr, "canvas test", 400, 300, false);
        ASSERT_TRUE(frame->IsOpened());
        zvtest::Pump();
        canvas = frame->GetCanvas();
    }
    void TearDown() override
    {
        // A test may already have destroyed the frame, so the pointer is looked up among the live
        // frames before it is used.
        if (zvIsLiveFrame(frame)) frame->Destroy();
        zvtest::Pump();
        zvErrorRaised = 0;
    }
    // Paints the canvas into a bitmap, so the result does not depend on what the screen shows. The
    // inner block ends the memory DC, which releases the bitmap before it is converted.
    wxImage Shot()
    {
        const wxSize s = canvas->GetClientSize();
        wxBitmap bmp(s.x, s.y, 24);
        {
            wxMemoryDC dc(bmp);
            canvas->PaintAll(dc);
        }
        return bmp.ConvertToImage();
    }
    zvFrame* frame = nullptr;
    zvCanvas* canvas = nullptr;
};

// A widget whose whole area is filled with one colour.
zvZentavisW* CanvasFilled(const zvColour& c)
{
    // The widget is on the heap for the canvas to own. Insertions that pass true hand it over;
    // where it is never inserted, the test deletes it.
    auto* w = new zvZentavisW;
    w->SelectPen(-1);
    w->SetFillStyleA(c, 100, 6);
    w->FillRectangleW(0, 0, 8000, 6000);
    return w;
}

// Compares exactly, so it suits only flat areas and not the blended edges of lines.
bool CanvasIs(const wxImage& img, int x, int y, int r, int g, int b)
{
    return img.GetRed(x, y) == r && img.GetGreen(x, y) == g && img.GetBlue(x, y) == b;
}

TEST_F(ChartCanvas, InsertionPlacesAWidgetOnceAndLayoutCodesPickQuarters)
{
    struct Case {
        int layout;
        RectT<double> want;
    };
    const Case cases[] = {{1, {0, 0, 0.5, 0.5}}, {2, {0.5, 0, 1, 0.5}}, {3, {0, 0.5, 0.5, 1}},
                          {4, {0.5, 0.5, 1, 1}}, {0, {0, 0, 1, 1}},     {5, {0, 0, 1, 1}}};
    for (const Case& c : cases) {
        // The widget lives on the stack, so it is inserted with false: the canvas must not delete
        // it.
        zvZentavisW w;
        ASSERT_TRUE(canvas->InsertWidget(&w, false, c.layout));
        const RectT<double>& f = w.GetCanvasLink().fractions;
        EXPECT_EQ(f.x1, c.want.x1);
        EXPECT_EQ(f.y1, c.want.y1);
        EXPECT_EQ(f.x2, c.want.x2);
        EXPECT_EQ(f.y2, c.want.y2);
        EXPECT_FALSE(canvas->InsertWidget(&w, false, 1));  // already shown
        EXPECT_TRUE(canvas->RemoveWidget(&w));
        EXPECT_EQ(w.GetCanvasLink().canvas, nullptr);
    }
    zvZentavisW w;
    // A rectangle without width, with its sides reversed or without height is replaced by the
    // whole canvas.
    for (auto r : {RectT<double>(0.3, 0.1, 0.3, 0.9), RectT<double>(0.8, 0.1, 0.2, 0.9),
                   RectT<double>(0.1, 0.5, 0.9, 0.5)}) {
        ASSERT_TRUE(canvas->InsertWidget(&w, false, float(r.x1), float(r.y1), float(r.x2), float(r.y2)));
        const RectT<double>& f = w.GetCanvasLink().fractions;
        // Fractions lie between 0 and 1, so a sum of 0 means that both are 0, and the sum of 2
        // below that both are 1.
        EXPECT_EQ(f.x1 + f.y1, 0);
        EXPECT_EQ(f.x2 + f.y2, 2);
        canvas->RemoveWidget(&w);
    }
    // A null widget and one that is not on the canvas are refused with false, without a crash or a
    // message.
    EXPECT_FALSE(canvas->InsertWidget(nullptr, false, 0));
    EXPECT_FALSE(canvas->RemoveWidget(&w));
}

TEST_F(ChartCanvas, AWidgetDestroyedWhileShownIsForgotten)
{
    {
        // The block ends the widget's life while the canvas still shows it; its destructor has to
        // take it off the canvas.
        zvZentavisW w;
        ASSERT_TRUE(canvas->InsertWidget(&w, false, 0));
        ASSERT_EQ(canvas->GetCurWidget(), &w);
    }
    EXPECT_EQ(canvas->CountWidgets(), 0);
    EXPECT_EQ(canvas->GetCurWidget(), nullptr);
    // a new widget, possibly at the same address, is not taken for it
    zvZentavisW* other = CanvasFilled(zvColour(0, 0, 255));
    const wxImage img = Shot();
    EXPECT_TRUE(zvtest::Boxes().empty());
    EXPECT_TRUE(CanvasIs(img, 10, 10, 255, 255, 255));
    delete other;
}

TEST_F(ChartCanvas, OverlapHitsTheNewerAndPaintsTheOlderOnTop)
{
    zvZentavisW* older = CanvasFilled(zvColour(255, 0, 0));
    zvZentavisW* newer = CanvasFilled(zvColour(0, 0, 255));
    // The two share the area from 0.4 to 0.5 across and 0.4 to 0.6 down, and the point at 0.45 and
    // 0.5 lies inside it.
    ASSERT_TRUE(canvas->InsertWidget(older, true, 0.f, 0.f, 0.5f, 0.6f));
    ASSERT_TRUE(canvas->InsertWidget(newer, true, 0.4f, 0.4f, 1.f, 1.f));
    const RectT<int> a = canvas->GetArea();
    const int W = a.x2, H = a.y2;
    const int ox = W * 45 / 100, oy = H / 2;  // inside both
    EXPECT_EQ(canvas->GetWidget(ox, oy), newer);
    EXPECT_EQ(canvas->GetWidget(W / 10, H / 10), older);
    EXPECT_EQ(canvas->GetWidget(W * 9 / 10, H * 9 / 10), newer);
    EXPECT_EQ(canvas->GetWidget(W / 2, H / 10), nullptr);  // exactly on the older one's right edge
    EXPECT_EQ(canvas->GetCurWidget(), older);                       // the first inserted
    canvas->SetCurWidget(ox, oy);
    EXPECT_EQ(canvas->GetCurWidget(), newer);
    canvas->SetCurWidget(W * 9 / 10, H / 10);  // nothing there: stays
    EXPECT_EQ(canvas->GetCurWidget(), newer);
    const wxImage img = Shot();
    // Clicks go to the newer widget, yet the older one covers it in the picture: hits and painting
    // run through the widgets in opposite order.
    EXPECT_TRUE(CanvasIs(img, ox, oy, 255, 0, 0));
    EXPECT_TRUE(CanvasIs(img, W * 9 / 10, H * 9 / 10, 0, 0, 255));
    EXPECT_TRUE(CanvasIs(img, W * 9 / 10, H / 10, 255, 255, 255));
}

TEST_F(ChartCanvas, AMaximisedWidgetIsAllThatIsPaintedAndHit)
{
    zvZentavisW* a = CanvasFilled(zvColour(255, 0, 0));
    zvZentavisW* b = CanvasFilled(zvColour(0, 128, 0));
    frame->Insert(a, true, 1);
    frame->Insert(b, true, 4);
    // The popup menu has to exist before its label can be checked.
    a->CreateMenus();
    // Pixel (10, 10) lies in the top left quarter, so a becomes the widget that the command acts
    // on.
    canvas->SetCurWidget(10, 10);
    ASSERT_EQ(canvas->GetCurWidget(), a);
    wxCommandEvent cmd(wxEVT_MENU, 11036);
    frame->GetEventHandler()->ProcessEvent(cmd);
    ASSERT_EQ(canvas->GetMaximised(), a);
    EXPECT_EQ(a->GetPopupMenu()->FindItem(11036)->GetItemLabel(), zvRestoreSizeLabel);
    const RectT<int> ar = canvas->GetArea();
    for (auto p : {wxPoint(5, 5), wxPoint(ar.x2 - 5, ar.y2 - 5), wxPoint(ar.x2 / 2, ar.y2 / 2)}) {
        EXPECT_EQ(canvas->GetWidget(p.x, p.y), a);
    }
    const wxImage img = Shot();
    EXPECT_TRUE(CanvasIs(img, ar.x2 - 5, ar.y2 - 5, 255, 0, 0));
    EXPECT_TRUE(CanvasIs(img, 5, 5, 255, 0, 0));
    // The same command toggles: the first time it maximises the current widget, the second time it
    // restores the layout and the label.
    frame->GetEventHandler()->ProcessEvent(cmd);
    EXPECT_EQ(canvas->GetMaximised(), nullptr);
    EXPECT_EQ(a->GetPopupMenu()->FindItem(11036)->GetItemLabel(), "&Maximise");
    const wxImage img2 = Shot();
    EXPECT_TRUE(CanvasIs(img2, ar.x2 - 5, ar.y2 - 5, 0, 128, 0));
    // removing the maximised widget leaves none maximised
    frame->GetEventHandler()->ProcessEvent(cmd);
    frame->Remove(a);
    EXPECT_EQ(canvas->GetMaximised(), nullptr);
    // With nothing maximised the quarters count again, and this corner belongs to b.
    EXPECT_EQ(canvas->GetWidget(ar.x2 - 5, ar.y2 - 5), b);
}

TEST_F(ChartCanvas, UndoRestoresThePictureBeforeTheAnnotation)
{
    auto* w = new zvZentavisW;
    w->OpenGraph(0);
    w->SetXAxis(0, 10, 0, "", 0, 0);
    w->SetYAxis(0, 10, 0, "", 0, 0);
    for (int i = 0; i <= 10; ++i) {
        if (i == 0)
            w->Move(i, i, 0);
        else
            w->Draw(i, i, 0);
    }
    w->CloseGraph();
    canvas->InsertWidget(w, true, 0);
    const wxImage before = Shot();
    // an annotation over the curve: a thick red line along it
    zvPrimData* list = w->GetList();
    // Marks where the annotation starts in the list; undo goes back to this point, so it has to be
    // set before anything of the annotation is recorded.
    list->undoMark = list->end;
    w->SetPenStyleA(3, zvColour(255, 0, 0), 100, 40);
    w->SelectPen(3);
    // The line runs from (1, 1) to (9, 9), right over the curve. Undo therefore has to bring the
    // curve back, not just clear the line.
    w->MoveTo(w->CalcIX(1, 0), w->CalcIY(1, 0));
    w->LineTo(w->CalcIX(9, 0), w->CalcIY(9, 0));
    const wxImage annotated = Shot();
    long changed = 0;
    for (int y = 0; y < before.GetHeight(); ++y)
        for (int x = 0; x < before.GetWidth(); ++x)
            changed += before.GetRed(x, y) != annotated.GetRed(x, y) || before.GetGreen(x, y) != annotated.GetGreen(x, y);
    // Makes sure that the annotation was visible, or equal pictures after the undo would prove
    // nothing.
    ASSERT_GT(changed, 100);
    // The second round has nothing left to undo and must leave the picture as it is.
    for (int round = 0; round < 2; ++round) {
        wxCommandEvent cmd(wxEVT_MENU, 11009);
        frame->GetEventHandler()->ProcessEvent(cmd);
        const wxImage after = Shot();
        ASSERT_EQ(after.GetWidth(), before.GetWidth());
        // Three bytes per pixel: the whole picture has to match, not just samples.
        EXPECT_EQ(0, std::memcmp(after.GetData(), before.GetData(), size_t(before.GetWidth() * before.GetHeight() * 3)))
            << "undo " << round;
    }
}

TEST_F(ChartCanvas, TheCrosshairIsAnOverlayOverTheWidgetsPicture)
{
    zvZentavisW* w = CanvasFilled(zvColour(255, 255, 0));
    canvas->InsertWidget(w, true, 0);
    w->crosshair.shown = true;
    w->crosshair.colour = zvColour(0, 0, 255);
    const unsigned listEnd = w->GetList()->end;
    const RectT<int> a = canvas->GetArea();
    MoveCrosshair(*w, 2000, 3000);
    const int px = 2000 * a.x2 / 8000, py = 3000 * a.y2 / 6000;
    wxImage img = Shot();
    // Each probe is 40 pixels from the crossing, so it meets one line only; the third probe is off
    // both and must show the widget's own colour.
    EXPECT_TRUE(CanvasIs(img, px, py + 40, 0, 0, 255));
    EXPECT_TRUE(CanvasIs(img, px + 40, py, 0, 0, 255));
    EXPECT_TRUE(CanvasIs(img, px + 40, py + 40, 255, 255, 0));
    MoveCrosshair(*w, 6000, 9000);  // y outside its limits: the horizontal line goes
    img = Shot();
    EXPECT_TRUE(CanvasIs(img, px, py + 40, 255, 255, 0));
    EXPECT_TRUE(CanvasIs(img, px + 40, py, 255, 255, 0));
    EXPECT_TRUE(CanvasIs(img, 6000 * a.x2 / 8000, py, 0, 0, 255));
    // -1 stands for a line that is not shown. The vertical line is independent of it and moves on
    // to x = 6000.
    EXPECT_EQ(w->crosshair.y0, -1);
    EXPECT_EQ(w->GetList()->end, listEnd);  // nothing recorded
}

TEST_F(ChartCanvas, TheAnnotationCommandsAreLiveInBothMenus)
{
    zvZentavisW w;
    w.CreateMenus();
    ASSERT_NE(w.GetMenuBar(), nullptr);
    for (int id : {11006, 11007, 11008, 11009, 11011, 11036}) {
        ASSERT_NE(w.GetPopupMenu()->FindItem(id), nullptr) << id;
        EXPECT_TRUE(w.GetPopupMenu()->FindItem(id)->IsEnabled()) << id;
    }
    for (int id : {11006, 11007, 11008}) {
        ASSERT_NE(w.GetMenuBar()->FindItem(id), nullptr) << id;
        EXPECT_TRUE(w.GetMenuBar()->FindItem(id)->IsEnabled()) << id;
    }
}

TEST_F(ChartCanvas, CommandsTheCanvasDoesNotKnowReachTheWidget)
{
    // Notes the last command passed on to the widget and reports it as handled.
    struct Listening : zvZentavisW {
        int last = 0;
        bool DoCommand(int id) override
        {
            last = id;
            return true;
        }
    };
    auto* w = new Listening;
    frame->Insert(w, true, 0);
    wxCommandEvent cmd(wxEVT_MENU, 11050);
    frame->GetEventHandler()->ProcessEvent(cmd);
    EXPECT_EQ(w->last, 11050);
    wxCommandEvent known(wxEVT_MENU, 11009);
    frame->GetEventHandler()->ProcessEvent(known);
    // The canvas carries out 11009 itself, so the widget still holds the earlier number.
    EXPECT_EQ(w->last, 11050);
    // print is the canvas's own: its dialog opens, the widget hears nothing
    std::string shown;
    testgui::RunAnswered(
        [&] {
            wxCommandEvent print(wxEVT_MENU, 11002);
            frame->GetEventHandler()->ProcessEvent(print);
            return 0;
        },
        [&](wxDialog* d) {
            shown = d->GetName().ToStdString();
            // Cancel closes the dialog without printing. The name was taken before that, as proof
            // that a dialog did open.
            testgui::ClickButton(d->FindWindow("IDCANCEL"));
        });
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(w->last, 11050);
    EXPECT_EQ(zvErrorRaised, 0);
}

class ChartFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

TEST_F(ChartFrame, BeforeTheLibraryStartsAFrameOpensNoWindow)
{
    // This shuts the library down for the whole process, so the test starts it again at the end
    // for the tests that follow.
    zvZentavis::CloseDown();
    auto* f = new zvFrame(nullptr, "early", 300, 200, false);
    EXPECT_FALSE(f->IsOpened());
    EXPECT_EQ(f->GetCanvas(), nullptr);
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "zvinitialise() not called");
    EXPECT_EQ(zvtest::Boxes()[0].caption, "Zentavis Error");
    EXPECT_EQ(zvErrorRaised, 1);
    // No window was opened, so the object is deleted directly instead of through Destroy().
    delete f;
    zvInitialise(nullptr, nullptr);
}

TEST_F(ChartFrame, DefaultSizeSuggestedPositionAndTheCloseCommand)
{
    // A width of 0 and a negative height both count as not given, and the frame takes 500 x 400.
    auto* f = new zvFrame(nullptr, "defaults", 0, -5, false);
    zvtest::Pump();
    EXPECT_EQ(f->GetSize(), wxSize(500, 400));
    EXPECT_EQ(zvGetMessageParent(), f);
    // the suggestion beside it, by the rule written out here
    const wxRect r = f->GetScreenRect();
    const int sw = wxSystemSettings::GetMetric(wxSYS_SCREEN_X), sh = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    const wxSize size(300, 200);
    int x;
    // Right of the frame if there is room, else left of it, else at the screen edge. On a screen
    // 1280 wide, a frame 500 wide at x = 100 gives 603 for a window of 300, and one at x = 700
    // gives 396. On a screen 800 wide with the frame at 200 neither side fits; 199 is more than
    // 100, so x is 0.
    if (r.x + r.width + size.x + 3 < sw)
        x = r.x + r.width + 3;
    else if (r.x - size.x - 4 > 0)
        x = r.x - size.x - 4;
    else
        x = (r.x + r.width + size.x - sw - 1 > size.x - r.x) ? 0 : sw - size.x;
    // Keeps the top on the screen first, then moves the window up if its bottom would fall below
    // the screen.
    int y = std::max(r.y, 0);
    if (y + size.y > sh) y = sh - size.y;
    EXPECT_EQ(getSuggestedPosition(f, size), wxPoint(x, y));
    EXPECT_EQ(getSuggestedPosition(nullptr, size), wxPoint(-1, -1));
    auto* g = new zvFrame(f, "beside", 300, 200, true);
    zvtest::Pump();
    EXPECT_EQ(zvGetChildPlot(f), g);
    wxCommandEvent close(wxEVT_MENU, 11004);
    g->GetEventHandler()->ProcessEvent(close);
    // The close command only queues the deletion of the frame; it is gone once the events have
    // been handled.
    zvtest::Pump();
    EXPECT_FALSE(zvIsLiveFrame(g));
    EXPECT_EQ(zvGetChildPlot(f), nullptr);
    f->Destroy();
    zvtest::Pump();
    EXPECT_FALSE(zvIsLiveFrame(f));
}

TEST_F(ChartFrame, AScreenshotOfAChartIsNotBlank)
{
    auto* f = new zvFrame(nullptr, "chart", 600, 450, false);
    auto* w = new zvZentavisW;
    w->OpenGraph(0);
    w->SetXAxis(0, 6.3, 0, "x", 0, 0);
    w->SetYAxis(-1, 1, 0, "sin x", 0x100, 0);
    for (int i = 0; i <= 100; ++i) {
        const double x = 6.3 * i / 100;
        if (i == 0)
            w->Move(x, std::sin(x), 0);
        else
            w->Draw(x, std::sin(x), 0);
    }
    w->CloseGraph();
    f->Insert(w, true, 0);
    zvtest::Pump();
    const wxSize s = f->GetCanvas()->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    {
        wxMemoryDC dc(bmp);
        f->GetCanvas()->PaintAll(dc);
    }
    const wxImage img = bmp.ConvertToImage();
    // Leaves the picture in the working directory to be looked at; no check reads it.
    img.SaveFile("zentavis_chart_frame.png", wxBITMAP_TYPE_PNG);
    long dark = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) dark += img.GetRed(x, y) < 100 && img.GetGreen(x, y) < 100;
    EXPECT_GT(dark, 500);
    // the curve passes through the pixels its points map to
    for (double x : {0.5, 1.5708, 3.0, 4.7124, 6.0}) {
        // Turns the widget's 8000 x 6000 units into pixels of this canvas.
        const int px = w->CalcIX(x, 0) * s.x / 8000, py = w->CalcIY(std::sin(x), 0) * s.y / 6000;
        bool ink = false;
        for (int dy = -2; dy <= 2 && !ink; ++dy)
            for (int dx = -2; dx <= 2 && !ink; ++dx) {
                // Clamped to the picture, since the 5 x 5 search around a point near the edge
                // could otherwise read outside it.
                const int qx = std::min(std::max(px + dx, 0), s.x - 1), qy = std::min(std::max(py + dy, 0), s.y - 1);
                ink = img.GetRed(qx, qy) < 100 && img.GetGreen(qx, qy) < 100 && img.GetBlue(qx, qy) < 100;
            }
        EXPECT_TRUE(ink) << x;
    }
    f->Destroy();
    zvtest::Pump();
}

}  // namespace

namespace {

TEST_F(ChartCanvas, ThinLinesDrawnWhileAClientDCIsBoundShowOnePixelWide)
{
    auto* w = new zvZentavisW;
    canvas->InsertWidget(w, true, 0);
    {
        // The line is drawn while the client DC is bound, and Shot() paints after it has gone, so
        // the line must also have been recorded in the widget's list.
        zvClientDC c(w, false);
        ASSERT_TRUE(c.IsOK());
        w->SelectPen(1);
        w->MoveToW(0, 3000);
        w->LineToW(8000, 3000);
    }
    const wxImage img = Shot();
    const wxSize s = canvas->GetClientSize();
    const int row = 3000 * s.y / 6000;
    int darkRows = 0;
    for (int y = row - 3; y <= row + 3; ++y)
        darkRows += img.GetRed(s.x / 2, y) < 60 && img.GetGreen(s.x / 2, y) < 60;
    // Seven rows are searched and one may be dark, which rules out a thicker line as well as a
    // second copy a row away.
    EXPECT_EQ(darkRows, 1);
    int darkColumns = 0;
    for (int x = 2; x < s.x - 2; ++x) {
        bool dark = false;
        for (int y = row - 1; y <= row + 1; ++y) dark = dark || img.GetRed(x, y) < 60;
        darkColumns += dark;
    }
    // s.x - 4 columns are looked at, so at most five of them may lack ink.
    EXPECT_GT(darkColumns, s.x - 10);
}

}  // namespace

namespace {

TEST_F(ChartCanvas, ALeftClickOnAnotherWidgetMakesItCurrentWithItsMenuBar)
{
    auto* a = CanvasFilled(zvColour(255, 0, 0));
    auto* b = CanvasFilled(zvColour(0, 0, 255));
    frame->Insert(a, true, 1);
    frame->Insert(b, true, 4);
    ASSERT_EQ(canvas->GetCurWidget(), a);
    EXPECT_EQ(frame->GetMenuBar(), a->GetMenuBar());  // the second insertion keeps the first's
    const RectT<int> ar = canvas->GetArea();
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    // Three quarters across and down is the middle of layout 4, where b sits.
    down.SetPosition(wxPoint(ar.x2 * 3 / 4, ar.y2 * 3 / 4));
    down.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(canvas->GetCurWidget(), b);
    ASSERT_NE(b->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->GetMenuBar(), b->GetMenuBar());
}

TEST_F(ChartFrame, DecidingAPlotParentReplacesTheChartWindowAmongItsChildren)
{
    auto* f = new zvFrame(nullptr, "parent", 300, 200, false);
    auto* old = new zvFrame(f, "old chart", 200, 150, false);
    zvtest::Pump();
    ASSERT_EQ(zvGetChildPlot(f), old);
    // The frame itself is returned as the parent, and the chart window it already had is closed,
    // so that charts do not pile up under it.
    EXPECT_EQ(zvDecidePlotParent(f, false), f);
    zvtest::Pump();
    EXPECT_FALSE(zvIsLiveFrame(old));
    EXPECT_EQ(zvGetChildPlot(f), nullptr);
    f->Destroy();
    zvtest::Pump();
}

}  // namespace
