// The recorded graphics object: what each recorded action replays as on a
// bitmap, colours decided at replay time, copies and clearing.
#include <gtest/gtest.h>

#include "canvas_env.h"
#include "zrcore/canvas/uicgraph.h"

using canvastest::Surface;

namespace {

// Colours a drawing by value: below the threshold blue, else red.
class ThresholdGraph : public UICGraph {
public:
    // The comparison is strict, so a value equal to the threshold is red. With the default
    // threshold 1, the value 0.5 gives blue; once the threshold drops to 0.25 the same 0.5 gives
    // red.
    wxColour getColour(double value) override { return value < threshold ? wxColour(0, 0, 255) : wxColour(255, 0, 0); }
    double threshold = 1;
};

TEST(UICGraphTest, PointMarkersAreCentredSquares)
{
    // A marker starts at 50 - size / 2 in whole numbers: size 5 covers 48 to 52, and size 4 covers
    // 48 to 51, so an even size leans to the upper left. Size 0 is drawn like size 1, as a single
    // pixel.
    struct Case {
        int size;
        int left, top, side;
    } cases[] = {{1, 50, 50, 1}, {0, 50, 50, 1}, {5, 48, 48, 5}, {4, 48, 48, 4}};
    for (const Case& c : cases) {
        // The user rectangle is as large as the bitmap, so one unit is one pixel, but user y grows
        // upward while rows grow downward: user y 80 is device row 20. Only the middle, 50, is the
        // same in both.
        Surface s(100, 100, RectT<double>(0, 100, 100, 0));
        UICGraph g;
        g.SetPen(wxColour(0, 0, 0), wxPENSTYLE_SOLID, 1);
        g.SetBrush(wxColour(0, 0, 0), wxBRUSHSTYLE_SOLID);
        g.DrawPoint(PointT<double>(50, 50), c.size);  // device (50, 50)
        g.Draw(*s.options);
        const wxImage img = s.Image();
        // The count alone would accept a square in the wrong place, and the two corners alone a
        // wrong shape. Together they pin position and area.
        EXPECT_EQ(canvastest::CountNot(img, 255, 255, 255), c.side * c.side) << c.size;
        EXPECT_TRUE(canvastest::IsDark(img, c.left, c.top)) << c.size;
        EXPECT_TRUE(canvastest::IsDark(img, c.left + c.side - 1, c.top + c.side - 1)) << c.size;
    }
}

TEST(UICGraphTest, EmptyRecordingDrawsNothing)
{
    Surface s(50, 50, RectT<double>(0, 50, 50, 0));
    const wxPen pen(*wxRED, 2);
    // The pen is selected in the DC before the replay, so the checks below can tell that an empty
    // recording neither paints nor replaces the DC's own pen.
    s.dc.SetPen(pen);
    UICGraph g;
    g.Draw(*s.options);
    EXPECT_EQ(canvastest::CountNot(s.Image(), 255, 255, 255), 0);
    EXPECT_EQ(s.dc.GetPen().GetWidth(), 2);
    EXPECT_EQ(s.dc.GetPen().GetColour(), *wxRED);
}

TEST(UICGraphTest, PensReplayAsRecorded)
{
    UICGraph a, b;
    a.SetPen(wxColour(10, 20, 30), wxPENSTYLE_SOLID, 3);
    b.SetPen(wxPen(wxColour(10, 20, 30), 3, wxPENSTYLE_SOLID));
    // Both ways of setting a pen, from its parts or from a finished wxPen, must record one action
    // each with equal contents, so that the replay cannot tell them apart.
    ASSERT_EQ(a.getNumActions(), 1);
    ASSERT_EQ(b.getNumActions(), 1);
    // The action list is read from index 1, so with one recorded action [1] is the first and last
    // entry. The values inside an action are compared from index 1 as well.
    const DrawAction &x = (*a.actions)[1], &y = (*b.actions)[1];
    EXPECT_EQ(x.kind, 5);
    EXPECT_EQ(y.kind, 5);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(x.values[i], y.values[i]) << i;

    Surface s(100, 100, RectT<double>(0, 100, 100, 0));
    a.DrawLine(PointT<double>(10, 50), PointT<double>(90, 50));
    // The replay leaves its last pen selected in the DC, which is what lets the next two lines
    // read width and style back.
    a.Draw(*s.options);
    EXPECT_EQ(s.dc.GetPen().GetWidth(), 3);
    EXPECT_EQ(s.dc.GetPen().GetStyle(), wxPENSTYLE_SOLID);
    const wxImage img = s.Image();
    // A 3 px solid line: rows 49 to 51 at x = 50, not rows 47 and 53.
    for (int row = 49; row <= 51; ++row) EXPECT_TRUE(canvastest::IsColour(img, 50, row, 10, 20, 30)) << row;
    EXPECT_TRUE(canvastest::IsColour(img, 50, 47, 255, 255, 255));
    EXPECT_TRUE(canvastest::IsColour(img, 50, 53, 255, 255, 255));
}

TEST(UICGraphTest, ValuesAreColouredAtReplay)
{
    Surface s(60, 60, RectT<double>(0, 60, 60, 0));
    UICGraph plain;
    plain.SetPen(0.5, wxPENSTYLE_SOLID, 1);
    plain.SetBrush(0.5, wxBRUSHSTYLE_SOLID);
    plain.DrawRectangle(RectT<double>(10, 50, 50, 10));
    plain.Draw(*s.options);
    // The base class has no colour scale of its own: a pen or brush given as a number comes out
    // black until a subclass overrides getColour.
    EXPECT_TRUE(canvastest::IsColour(s.Image(), 30, 30, 0, 0, 0));

    ThresholdGraph g;
    g.SetPen(0.5, wxPENSTYLE_SOLID, 1);
    g.SetBrush(0.5, wxBRUSHSTYLE_SOLID);
    g.DrawRectangle(RectT<double>(10, 50, 50, 10));
    g.Draw(*s.options);
    EXPECT_TRUE(canvastest::IsColour(s.Image(), 30, 30, 0, 0, 255));
    // A new scale recolours the next paint without recording anew.
    g.threshold = 0.25;
    // The second replay paints over the blue rectangle on the same surface. The recording holds
    // the value 0.5 and not a colour, so getColour is asked again, and the action count stays at
    // 3: pen, brush and rectangle.
    g.Draw(*s.options);
    EXPECT_TRUE(canvastest::IsColour(s.Image(), 30, 30, 255, 0, 0));
    EXPECT_EQ(g.getNumActions(), 3);
}

TEST(UICGraphTest, LinesFollowThePlacementPolylinesDoNot)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0));
    UICGraph g;
    g.SetPen(wxColour(0, 0, 0), wxPENSTYLE_SOLID, 1);
    const PointT<double> ends[2] = {PointT<double>(10, 80), PointT<double>(40, 80)};  // device row 20
    g.DrawLine(ends[0], ends[1]);
    // Same two ends as the line above. Without a matrix both would fall on row 20 and hide each
    // other; the shift below separates them.
    g.DrawLines(2, ends);
    // The push has to be undone before the far line is drawn further down, or the shift would
    // apply to that one too. User y 80 - 50 = 30 is device row 70.
    s.canvas->getMatrixStack().PushMatrix(0, 0, -50);  // the line moves to device row 70
    g.Draw(*s.options);
    s.canvas->getMatrixStack().PopMatrix();
    const wxImage img = s.Image();
    EXPECT_TRUE(canvastest::IsDark(img, 25, 70));
    EXPECT_TRUE(canvastest::IsDark(img, 25, 20));
    // The line is cut to the view, the polyline issued as recorded.
    UICGraph far;
    far.DrawLine(PointT<double>(-1e12, 30), PointT<double>(1e12, 30));
    // The recorder has to exist before the replay to see its calls. Because the line is cut before
    // it is issued, the end at -1e12 arrives as x = -4, a little outside the left edge, instead of
    // as a number far beyond the device range.
    canvastest::CallRecorder rec;
    far.Draw(*s.options);
    ASSERT_EQ(rec.Count(UI_DRAW_LINE), 1);
    EXPECT_EQ(rec.calls[0].points[0].x, -4);
}

TEST(UICGraphTest, CopiesAndClearing)
{
    UICGraph original;
    original.SetPen(wxColour(0, 0, 0), wxPENSTYLE_SOLID, 1);
    original.SetBrush(wxColour(0, 128, 0), wxBRUSHSTYLE_SOLID);
    const PointT<double> tri[3] = {PointT<double>(10, 10), PointT<double>(50, 10), PointT<double>(30, 40)};
    original.DrawPolygon(3, tri);
    // Set to values other than zero so that the next check means something: a copied rectangle
    // would give x2 = 3, while the copy constructor leaves 0.
    original.rect = RectT<double>(1, 2, 3, 4);
    UICGraph copy(original);
    EXPECT_EQ(copy.rect.x2, 0);  // the rectangle is not copied
    Surface a(60, 60, RectT<double>(0, 60, 60, 0)), b(60, 60, RectT<double>(0, 60, 60, 0));
    original.Draw(*a.options);
    copy.Draw(*b.options);
    const wxImage ia = a.Image(), ib = b.Image();
    // The triangle has base 40 and height 30, so about 600 pixels; the bound of 500 leaves room
    // for how the edges are rasterised. It also keeps the byte comparison below from passing on
    // two blank images.
    EXPECT_GT(canvastest::CountNot(ia, 255, 255, 255), 500);
    EXPECT_EQ(memcmp(ia.GetData(), ib.GetData(), 60 * 60 * 3), 0);

    // The copy owns its actions: clearing it must leave the three actions of the original in
    // place.
    copy.Clear();
    EXPECT_EQ(copy.getNumActions(), 0);
    EXPECT_EQ(original.getNumActions(), 3);
    UICGraph assigned;
    assigned.rect = RectT<double>(5, 6, 7, 8);
    // Assignment replaces the actions but not the rectangle, so x2 stays 7 and does not become the
    // 3 of the original.
    assigned = original;
    EXPECT_EQ(assigned.rect.x2, 7);  // an assignment keeps its own
    EXPECT_EQ(assigned.getNumActions(), 3);

    // After Clear only the new recording shows.
    original.Clear();
    original.SetPen(wxColour(255, 0, 0), wxPENSTYLE_SOLID, 1);
    // User (5, 55) on a 60 pixel surface is device (5, 5). One changed pixel on a fresh surface
    // shows that nothing of the old triangle is replayed.
    original.DrawPoint(PointT<double>(5, 55), 1);
    Surface c(60, 60, RectT<double>(0, 60, 60, 0));
    original.Draw(*c.options);
    const wxImage ic = c.Image();
    EXPECT_EQ(canvastest::CountNot(ic, 255, 255, 255), 1);
    EXPECT_TRUE(canvastest::IsColour(ic, 5, 5, 255, 0, 0));
}

TEST(UICGraphTest, UnknownStylesAndFunctionsAreHarmless)
{
    Surface s(40, 40, RectT<double>(0, 40, 40, 0));
    UICGraph g;
    // Neither the styles, the width nor the function number need be valid to be recorded. After
    // the replay the DC holds wxCOPY and the middle of the rectangle is dark.
    g.SetPen(wxColour(0, 0, 0), 12345, 1e9);
    g.SetBrush(wxColour(0, 0, 0), -7);
    g.SetLogicalFunction(999);
    g.DrawRectangle(RectT<double>(10, 30, 30, 10));
    g.Draw(*s.options);
    EXPECT_EQ(s.dc.GetLogicalFunction(), wxCOPY);
    EXPECT_TRUE(canvastest::IsDark(s.Image(), 20, 20));
}

}  // namespace
