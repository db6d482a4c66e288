// Primitives in user coordinates on an off-screen bitmap: culling against
// the view, cutting of far polygons, clip regions, the ellipse polygon
// under a rotated placement, lines to the pixel, and the passes of shading
// brushes.  Pixels and recorded DC calls are checked against geometry
// computed here.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/dcmemory.h>

#include "canvas_env.h"
#include "zrcore/canvas/uidrawoptions.h"

using canvastest::CallRecorder;
using canvastest::Surface;

namespace {

void RedFill(wxDC& dc)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxRED_BRUSH);
}

bool IsRed(const wxImage& img, int x, int y) { return canvastest::IsColour(img, x, y, 255, 0, 0); }
bool IsWhite(const wxImage& img, int x, int y) { return canvastest::IsColour(img, x, y, 255, 255, 255); }

TEST(DrawOptionsTest, HugeRectangleCoversTheViewWithoutWrapping)
{
    // 2 px per user unit over 200 x 100 pixels.
    Surface s(200, 100, RectT<double>(0, 50, 100, 0));
    RedFill(s.dc);
    CallRecorder rec;
    s.options->UCS_DrawRect(RectT<double>(-1e9, 1e9, 1e9, -1e9));
    EXPECT_EQ(canvastest::CountNot(s.Image(), 255, 0, 0), 0);
    ASSERT_EQ(rec.Count(UI_DRAW_RECTANGLE), 1);
    // Cut to the view grown by 4 pixels a side, not wrapped around int.
    EXPECT_EQ(rec.calls[0].points[0], wxPoint(-4, -4));
    EXPECT_EQ(rec.calls[0].points[1], wxPoint(205, 105));

    // Wholly outside the grown view: nothing reaches the DC.
    CallRecorder none;
    s.options->UCS_DrawRect(RectT<double>(150, 40, 160, 30));
    s.options->UCS_DrawRectAbs(RectT<double>(-20, 10, -10, 0));
    EXPECT_TRUE(none.calls.empty());
}

TEST(DrawOptionsTest, FarPolygonIsCutWhereItsEdgesRun)
{
    Surface s(200, 100, RectT<double>(0, 50, 100, 0));
    RedFill(s.dc);
    // A wedge whose apex lies 1e12 units away along 45 degrees: inside the
    // view its two long edges are the lines y = x - 20 and y = x - 60 (to
    // 4e-11 units), above y = 10.
    const double far = 1e12;
    List<PointT<double>> poly;
    poly.append(PointT<double>(30, 10));
    poly.append(PointT<double>(70, 10));
    poly.append(PointT<double>(30 + far, 10 + far));
    CallRecorder rec;
    s.options->UCS_DrawPolygon(poly);
    ASSERT_GE(rec.Count(UI_DRAW_POLYGON), 1);
    for (const canvastest::Call& c : rec.calls)
        for (const wxPoint& p : c.points) {
            EXPECT_GE(p.x, -5);
            EXPECT_LE(p.x, 205);
            EXPECT_GE(p.y, -5);
            EXPECT_LE(p.y, 105);
        }
    const wxImage img = s.Image();
    int checked = 0;
    for (int px = 1; px < 199; px += 3) {
        for (int py = 1; py < 99; py += 3) {
            const double x = (px + 0.5) / 2, y = (100 - py - 0.5) / 2;  // pixel centre in user units
            const double margin = 1.0;                                   // one pixel either way, in units 0.5 .. 1
            const bool in = y > 10 + margin && y < x - 20 - margin && y > x - 60 + margin;
            const bool out = y < 10 - margin || y > x - 20 + margin || y < x - 60 - margin;
            if (in) {
                EXPECT_TRUE(IsRed(img, px, py)) << px << "," << py;
            }
            if (out) {
                EXPECT_TRUE(IsWhite(img, px, py)) << px << "," << py;
            }
            checked += in ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 100);

    // A polygon that leaves the view and comes back: two arms joined far
    // above it.  The arms fill, the gap between them stays empty up to the
    // view's top row.
    Surface arms(200, 100, RectT<double>(0, 50, 100, 0));
    RedFill(arms.dc);
    List<PointT<double>> u;
    const double top = 1e12;
    for (const PointT<double>& p : {PointT<double>(10, 10), PointT<double>(30, 10), PointT<double>(30, top),
                                    PointT<double>(60, top), PointT<double>(60, 10), PointT<double>(80, 10),
                                    PointT<double>(80, 2 * top), PointT<double>(10, 2 * top)})
        u.append(p);
    arms.options->UCS_DrawPolygon(u);
    const wxImage ai = arms.Image();
    for (int py : {0, 1, 50, 78}) {
        EXPECT_TRUE(IsRed(ai, 40, py)) << py;    // user x = 20
        EXPECT_TRUE(IsRed(ai, 140, py)) << py;   // user x = 70
        EXPECT_TRUE(IsWhite(ai, 90, py)) << py;  // user x = 45, the gap
        EXPECT_TRUE(IsWhite(ai, 10, py)) << py;  // left of the arms
    }
    EXPECT_TRUE(IsWhite(ai, 40, 90));  // below y = 10

    // All vertices within one view size of the view: drawn whole.
    CallRecorder whole;
    List<PointT<double>> near;
    near.append(PointT<double>(-90, -40));
    near.append(PointT<double>(190, -40));
    near.append(PointT<double>(50, 90));
    s.options->UCS_DrawPolygon(near);
    ASSERT_EQ(whole.Count(UI_DRAW_POLYGON), 1);
    EXPECT_EQ(whole.calls[0].points.size(), 3u);
    EXPECT_EQ(whole.calls[0].points[2], wxPoint(100, -80));
}

TEST(DrawOptionsTest, LinesLightTheirPixels)
{
    // One pixel per unit: device (x, 100 - y).
    Surface s(100, 100, RectT<double>(0, 100, 100, 0));
    s.dc.SetPen(wxPen(*wxBLACK, 1));
    s.options->UCS_DrawLineAccurate(PointT<double>(40.1, 60.2), PointT<double>(40.3, 60.4));
    s.options->UCS_DrawLineAccurate(10, 95, 20, 95);
    const wxImage img = s.Image();
    EXPECT_TRUE(canvastest::IsDark(img, 40, 40));
    EXPECT_EQ(canvastest::CountNot(img.GetSubImage(wxRect(30, 30, 20, 20)), 255, 255, 255), 1);
    for (int x = 10; x <= 20; ++x) EXPECT_TRUE(canvastest::IsDark(img, x, 5)) << x;
    EXPECT_FALSE(canvastest::IsDark(img, 9, 5));
    EXPECT_FALSE(canvastest::IsDark(img, 21, 5));

    // A segment reaching far outside is cut to the grown view first.
    CallRecorder rec;
    s.options->UCS_DrawLine(-1e12, 50, 1e12, 50);
    ASSERT_EQ(rec.Count(UI_DRAW_LINE), 1);
    EXPECT_EQ(rec.calls[0].points[0], wxPoint(-4, 50));
    EXPECT_EQ(rec.calls[0].points[1], wxPoint(104, 50));
    CallRecorder none;
    s.options->UCS_DrawLine(-50, 200, 150, 200);
    EXPECT_TRUE(none.calls.empty());
}

TEST(DrawOptionsTest, EllipseUnderRotationBecomesAPolygonOnTheEllipse)
{
    Surface s(200, 100, RectT<double>(0, 100, 200, 0));
    s.canvas->getMatrixStack().PushMatrix(90, 100, 0);  // (x, y) -> (100 - y, x)
    struct Case {
        RectT<double> r;
        size_t vertices;
    } cases[] = {
        {RectT<double>(20, 30, 30, 20), 40},      // perimeter estimate 40 px, 1 px segments
        {RectT<double>(0, 150, 200, -150), 250},  // 1000 px, 4 px segments
        {RectT<double>(20, 30, 20.2, 29.9), 0},   // below one pixel
    };
    for (const Case& c : cases) {
        CallRecorder rec;
        s.options->UCS_DrawEllipse(c.r);
        if (c.vertices == 0) {
            EXPECT_TRUE(rec.calls.empty());
            continue;
        }
        ASSERT_EQ(rec.Count(UI_DRAW_POLYGON), 1);
        const std::vector<wxPoint>& pts = rec.calls[0].points;
        EXPECT_EQ(pts.size(), c.vertices);
        // Every vertex lies on the rotated ellipse to the rounding.
        const double cx = (c.r.x1 + c.r.x2) / 2, cy = (c.r.y1 + c.r.y2) / 2;
        const double hx = std::fabs(c.r.x2 - c.r.x1) / 2, hy = std::fabs(c.r.y1 - c.r.y2) / 2;
        for (const wxPoint& p : pts) {
            const double ux = p.x, uy = 100 - p.y;       // absolute user point
            const double ox = uy, oy = 100 - ux;         // back to object coordinates
            const double rho = std::hypot((ox - cx) / hx, (oy - cy) / hy);
            EXPECT_NEAR(rho, 1, 1.0 / std::min(hx, hy)) << p.x << "," << p.y;
        }
    }
    s.canvas->getMatrixStack().PopMatrix();
    // Without a placement the ellipse is one DC call.
    CallRecorder fast;
    s.options->UCS_DrawEllipse(RectT<double>(20, 30, 30, 20));
    EXPECT_EQ(fast.Count(UI_DRAW_ELLIPSE), 1);
    EXPECT_EQ(fast.Count(UI_DRAW_POLYGON), 0);
    // Far outside: nothing; enclosing the view with a radius beyond what
    // the DC's arithmetic holds: a polygon cut to the view, which it fills.
    Surface big(200, 100, RectT<double>(0, 100, 200, 0));
    RedFill(big.dc);
    CallRecorder huge;
    big.options->UCS_DrawEllipse(RectT<double>(1e7, 1e7 + 10, 1e7 + 10, 1e7));
    big.options->UCS_DrawEllipseAbs(RectT<double>(-1e7, -1e7 + 10, -1e7 + 10, -1e7));
    EXPECT_TRUE(huge.calls.empty());
    big.options->UCS_DrawEllipse(RectT<double>(-1e8, 1e8, 1e8, -1e8));
    ASSERT_EQ(huge.Count(UI_DRAW_POLYGON), 1);
    for (const wxPoint& p : huge.calls[0].points) {
        EXPECT_GE(p.x, -5);
        EXPECT_LE(p.x, 205);
    }
    EXPECT_EQ(canvastest::CountNot(big.Image(), 255, 0, 0), 0);
}

TEST(DrawOptionsTest, ClipRegionHasOneLevel)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0));
    RedFill(s.dc);
    s.options->PushClipRect(RectT<double>(10, 90, 40, 60));
    s.options->PushClipRect(RectT<double>(60, 40, 90, 10));  // ignored
    EXPECT_TRUE(s.options->IsClipped());
    s.options->UCS_DrawRect(RectT<double>(0, 100, 100, 0));
    const wxImage img = s.Image();
    EXPECT_TRUE(IsRed(img, 25, 25));   // user (25, 75): inside the first clip
    EXPECT_TRUE(IsWhite(img, 75, 75));  // user (75, 25): the second, lost
    EXPECT_TRUE(IsWhite(img, 5, 5));
    EXPECT_NEAR(canvastest::CountNot(img, 255, 255, 255), 30 * 30, 2 * 31 + 2);
    s.options->PopClipRegion();
    EXPECT_FALSE(s.options->IsClipped());
    CallRecorder rec;
    s.options->UCS_DrawRect(RectT<double>(60, 40, 90, 10));
    EXPECT_EQ(rec.Count(UI_DRAW_RECTANGLE), 1);
    EXPECT_TRUE(IsRed(s.Image(), 75, 75));

    // A rectangle given with both axes reversed is still cut as a
    // counter-clockwise polygon: same pixels as its normal form.
    Surface a(100, 100, RectT<double>(0, 100, 100, 0)), b(100, 100, RectT<double>(0, 100, 100, 0));
    RedFill(a.dc);
    RedFill(b.dc);
    a.options->PushClipRect(RectT<double>(0, 80, 70, 0));
    b.options->PushClipRect(RectT<double>(0, 80, 70, 0));
    a.options->UCS_DrawRect(RectT<double>(20, 90, 90, 20));
    b.options->UCS_DrawRect(RectT<double>(90, 20, 20, 90));
    const wxImage ia = a.Image(), ib = b.Image();
    EXPECT_GT(canvastest::CountNot(ia, 255, 255, 255), 2500);
    EXPECT_EQ(memcmp(ia.GetData(), ib.GetData(), 100 * 100 * 3), 0);
}

TEST(DrawOptionsTest, RectanglePathsAndOneDeviceRow)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0));
    RedFill(s.dc);
    // Two corners on one device row: nothing as an absolute rectangle, a
    // one-pixel line as an object rectangle.
    CallRecorder rec;
    s.options->UCS_DrawRectAbs(RectT<double>(10, 50.2, 30, 50.1));
    EXPECT_TRUE(rec.calls.empty());
    s.options->UCS_DrawRect(RectT<double>(10, 50.2, 30, 50.1));
    ASSERT_EQ(rec.Count(UI_DRAW_RECTANGLE), 1);
    EXPECT_EQ(rec.calls[0].points[0], wxPoint(10, 50));
    EXPECT_EQ(rec.calls[0].points[1], wxPoint(31, 51));
    // Under a rotation the rectangle is a four-vertex polygon.
    s.canvas->getMatrixStack().PushMatrix(30, 0, 0);
    CallRecorder rot;
    s.options->UCS_DrawRect(RectT<double>(10, 40, 30, 20));
    s.canvas->getMatrixStack().PopMatrix();
    ASSERT_EQ(rot.Count(UI_DRAW_POLYGON), 1);
    EXPECT_EQ(rot.calls[0].points.size(), 4u);
    // Corners in any order give the same DC rectangle on the fast path.
    CallRecorder both;
    s.options->UCS_DrawRect(RectT<double>(10, 40, 30, 20));
    s.options->UCS_DrawRect(RectT<double>(30, 20, 10, 40));
    ASSERT_EQ(both.Count(UI_DRAW_RECTANGLE), 2);
    EXPECT_EQ(both.calls[0].points, both.calls[1].points);
}

TEST(DrawOptionsTest, OutlinedRectanglesMatchTheDCsOwn)
{
    // Each rectangle through the primitive and through the DC itself: the
    // same pixels, for solid and transparent brushes and thin shapes.
    struct Case {
        wxBrush brush;
        wxPen pen;
    } cases[] = {{wxBrush(wxColour(0, 0, 255)), wxPen(wxColour(0, 0, 0), 1)},
                 {*wxTRANSPARENT_BRUSH, wxPen(wxColour(200, 0, 0), 1)},
                 {wxBrush(wxColour(0, 160, 0)), wxPen(wxColour(0, 0, 0), 0)},
                 {wxBrush(wxColour(0, 160, 0)), wxPen(wxColour(0, 0, 0), 3)}};
    const RectT<double> shapes[] = {RectT<double>(10, 90, 40, 60),  RectT<double>(50, 90, 51, 89),
                                    RectT<double>(60, 90, 61, 70),  RectT<double>(70, 90, 72, 88),
                                    RectT<double>(10, 40, 90, 10.4), RectT<double>(45, 55, 45, 55)};
    for (const Case& c : cases) {
        Surface mine(100, 100, RectT<double>(0, 100, 100, 0)), theirs(100, 100, RectT<double>(0, 100, 100, 0));
        for (Surface* s : {&mine, &theirs}) {
            s->dc.SetPen(c.pen);
            s->dc.SetBrush(c.brush);
        }
        canvastest::CallRecorder rec;
        for (const RectT<double>& r : shapes) mine.options->UCS_DrawRect(r);
        ASSERT_EQ(rec.Count(UI_DRAW_RECTANGLE), 6);
        for (const canvastest::Call& call : rec.calls) {
            const wxPoint a = call.points[0], b = call.points[1];
            theirs.dc.DrawRectangle(a.x, a.y, b.x - a.x, b.y - a.y);
        }
        const wxImage im = mine.Image(), it = theirs.Image();
        // The DC's stroke softens each outline corner a little (and a 1 x 1
        // rectangle to a quarter): only there may the pixels differ, and
        // there the primitive's are the pen colour itself.
        int differ = 0, corners = 0;
        const wxColour ink = c.pen.GetColour();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const int dr = std::abs(im.GetRed(x, y) - it.GetRed(x, y)),
                          dg = std::abs(im.GetGreen(x, y) - it.GetGreen(x, y)),
                          db = std::abs(im.GetBlue(x, y) - it.GetBlue(x, y));
                if (dr + dg + db == 0) continue;
                ++differ;
                const bool isInk = canvastest::IsColour(im, x, y, ink.Red(), ink.Green(), ink.Blue());
                if (isInk && dr <= 64 && dg <= 64 && db <= 64) ++corners;
            }
        EXPECT_EQ(differ, corners) << c.pen.GetWidth();
        EXPECT_LE(differ, 4 * 6) << c.pen.GetWidth();
        // The DC keeps its pen and brush for what it draws next.
        EXPECT_EQ(mine.dc.GetPen().GetColour(), c.pen.GetColour());
        mine.dc.DrawLine(0, 99, 99, 99);
        theirs.dc.DrawLine(0, 99, 99, 99);
        const wxImage lm = mine.Image(), lt = theirs.Image();
        for (int x = 0; x < 100; ++x)
            EXPECT_TRUE(lm.GetRed(x, 99) == lt.GetRed(x, 99) && lm.GetBlue(x, 99) == lt.GetBlue(x, 99)) << x;
    }
}

TEST(DrawOptionsTest, ShadingBrushTakesTwoOrThreePasses)
{
    Surface s(60, 60, RectT<double>(0, 60, 60, 0));
    wxBitmap stipple(8, 8, 1);
    {
        wxMemoryDC m(stipple);
        m.SetBackground(*wxWHITE_BRUSH);
        m.Clear();
        m.SetPen(*wxBLACK_PEN);
        m.DrawLine(0, 0, 8, 8);
    }
    wxBrush shading(*wxRED);
    shading.SetStipple(stipple);
    shading.SetStyle(wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE);
    struct Case {
        wxPen pen;
        int passes;
    } cases[] = {{*wxTRANSPARENT_PEN, 2}, {*wxBLACK_PEN, 3}};
    for (const Case& c : cases) {
        s.dc.SetPen(c.pen);
        s.dc.SetBrush(shading);
        CallRecorder rec;
        s.options->UCS_DrawRect(RectT<double>(10, 50, 50, 10));
        EXPECT_EQ(rec.Count(UI_DRAW_RECTANGLE), c.passes);
        // The DC gets its brush and pen back.
        EXPECT_EQ(s.dc.GetBrush().GetStyle(), wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE);
        EXPECT_EQ(s.dc.GetPen().GetStyle(), c.pen.GetStyle());
    }
    s.dc.SetBrush(*wxRED_BRUSH);
    CallRecorder once;
    s.options->UCS_DrawRect(RectT<double>(10, 50, 50, 10));
    EXPECT_EQ(once.Count(UI_DRAW_RECTANGLE), 1);
}

TEST(DrawOptionsTest, TextAndArcsIgnoreOrFollowThePlacement)
{
    Surface s(200, 200, RectT<double>(0, 200, 200, 0));
    CallRecorder rec;
    s.options->UCS_DrawText("x", 50, 50, 3, 4);
    s.canvas->getMatrixStack().PushMatrix(0, 30, 30);
    s.options->UCS_DrawText("x", 50, 50, 3, 4);
    s.options->UCS_DrawArc(PointT<double>(50, 50), 40, 0, 360);  // whole circle about (80, 80)
    s.canvas->getMatrixStack().PopMatrix();
    ASSERT_EQ(rec.Count(UI_DRAW_TEXT), 2);
    EXPECT_EQ(rec.calls[0].points[0], wxPoint(53, 154));
    EXPECT_EQ(rec.calls[1].points[0], rec.calls[0].points[0]);
    ASSERT_EQ(rec.Count(UI_DRAW_ARC), 1);
    EXPECT_EQ(rec.calls[2].points[0], wxPoint(40, 80));
    EXPECT_EQ(rec.calls[2].points[1], wxPoint(121, 161));
    // A full turn is the whole circle, as equal angles are: its pixels lie
    // 40 px from the centre all round.
    s.dc.SetPen(*wxBLACK_PEN);
    s.options->UCS_DrawArc(PointT<double>(100, 100), 40, 0, 360);
    const wxImage img = s.Image();
    for (int deg = 0; deg < 360; deg += 15) {
        const double t = deg * M_PI / 180;
        const int px = int(std::lround(100 + 40 * std::cos(t))), py = int(std::lround(100 - 40 * std::sin(t)));
        // Curves are drawn antialiased: the pixels either side of the
        // outline share its ink.
        bool dark = false;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) dark = dark || img.GetRed(px + dx, py + dy) < 160;
        EXPECT_TRUE(dark) << deg;
    }
    EXPECT_FALSE(canvastest::IsDark(img, 100, 100));

    // A short arc: under a pixel nothing, under three pixels a line.
    CallRecorder shortArcs;
    s.options->UCS_DrawArc(PointT<double>(100, 100), 50, 0, 0.5);  // 0.44 px chord
    EXPECT_TRUE(shortArcs.calls.empty());
    s.options->UCS_DrawArc(PointT<double>(100, 100), 50, 0, 2);  // 1.75 px chord
    ASSERT_EQ(shortArcs.Count(UI_DRAW_LINE), 1);
    // The view wholly inside a huge circle: nothing.
    CallRecorder inside;
    s.options->UCS_DrawArc(PointT<double>(-1e6, -1e6), 1e7, 0, 360);
    EXPECT_TRUE(inside.calls.empty());
}

}  // namespace
