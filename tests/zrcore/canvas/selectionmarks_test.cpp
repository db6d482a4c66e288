// Selection marks on a grey bitmap: their geometry in pixels (insets, the
// sheath's distance either side), the black-and-white dashed look, and the
// DC state they leave behind.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas_env.h"
#include "zrcore/canvas/uidrawoptions.h"

using canvastest::Surface;

namespace {

// A coloured background, so that the marks' black, white and the greys
// between (dash ends are antialiased) stand apart from it.
const wxColour kMarkGrey(0, 96, 200);

// 'b' black or dark grey, 'w' white or light grey, '.' the background,
// '?' anything else.
char MarkPixel(const wxImage& img, int x, int y)
{
    if (canvastest::IsColour(img, x, y, 0, 96, 200)) return '.';
    const int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
    if (r != g || g != b) return '?';
    return r < 128 ? 'b' : 'w';
}

// The share of a pixel the mark covers, and the white ink in it: a pixel
// is c * grey + (1 - c) * background, and the background has no red.  A
// half-covered end pixel takes both passes' antialiasing and reads as 3/4,
// hence the tolerance of kMarkEnds on a mark's length.
const double kMarkEnds = 0.6;
double MarkCoverage(const wxImage& img, int x, int y)
{
    return 1 - (img.GetBlue(x, y) - img.GetRed(x, y)) / 200.0;
}
double MarkWhite(const wxImage& img, int x, int y) { return img.GetRed(x, y) / 255.0; }

double RowCoverage(const wxImage& img, int y, int x0, int x1)
{
    double c = 0;
    for (int x = x0; x <= x1; ++x) c += MarkCoverage(img, x, y);
    return c;
}

std::string MarkRow(const wxImage& img, int y, int x0, int x1)
{
    std::string s;
    for (int x = x0; x <= x1; ++x) s += MarkPixel(img, x, y);
    return s;
}

std::string MarkColumn(const wxImage& img, int x, int y0, int y1)
{
    std::string s;
    for (int y = y0; y <= y1; ++y) s += MarkPixel(img, x, y);
    return s;
}

TEST(SelectionMarksTest, SelectionLineIsInsetAndDashedBlackAndWhite)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0), kMarkGrey);
    // 30 px from x = 10 to x = 40 on row 50, insets of 5 px at each end.
    s.options->UCS_DrawSelectionLine(PointT<double>(10, 50), PointT<double>(40, 50), 5, 5);
    const wxImage img = s.Image();
    // The mark's ink covers 20 px between x = 15 and x = 35 (the toolkit
    // centres a one-pixel line on the pixel grid's half positions).
    const std::string row = MarkRow(img, 50, 0, 99);
    EXPECT_EQ(row.substr(0, 15), std::string(15, '.'));
    EXPECT_EQ(row.substr(36), std::string(64, '.'));
    EXPECT_NEAR(RowCoverage(img, 50, 0, 99), 20, kMarkEnds);
    // The white dashes are 2 px drawn and 4 px left, where the black pass
    // shows: a third of the ink is white, with a period of 6 px.
    double white = 0;
    for (int x = 0; x < 100; ++x) white += MarkWhite(img, x, 50);
    EXPECT_NEAR(white, 20.0 / 3, 1.4);
    for (int x = 15; x + 6 <= 35; ++x) EXPECT_EQ(img.GetRed(x, 50), img.GetRed(x + 6, 50)) << x;
    int black = 0;
    for (int x = 15; x <= 35; ++x) black += canvastest::IsColour(img, x, 50, 0, 0, 0) ? 1 : 0;
    EXPECT_GE(black, 9);
    // The rows beside the line are untouched.
    EXPECT_EQ(MarkRow(img, 49, 0, 99), std::string(100, '.'));
    EXPECT_EQ(MarkRow(img, 51, 0, 99), std::string(100, '.'));

    // Without insets the mark runs from end to end.
    Surface t(100, 100, RectT<double>(0, 100, 100, 0), kMarkGrey);
    t.options->UCS_DrawSelectionLine(PointT<double>(10, 50), PointT<double>(40, 50), 0, 0);
    const wxImage full = t.Image();
    EXPECT_NEAR(RowCoverage(full, 50, 0, 99), 30, kMarkEnds);
    EXPECT_EQ(MarkRow(full, 50, 0, 9), std::string(10, '.'));
    EXPECT_EQ(MarkRow(full, 50, 41, 99), std::string(59, '.'));
}

TEST(SelectionMarksTest, LineSheathRunsEitherSideAtTheHalfWidth)
{
    struct Case {
        double halfWidth;
        int rowAbove, rowBelow;
    } cases[] = {{6, 44, 56}, {3, 47, 53}};
    for (const Case& c : cases) {
        Surface s(100, 100, RectT<double>(0, 100, 100, 0), kMarkGrey);
        s.options->UCS_DrawLineSelectionSheath(PointT<double>(10, 50), PointT<double>(40, 50), 5, 5, c.halfWidth);
        const wxImage img = s.Image();
        for (int y : {c.rowAbove, c.rowBelow}) {
            const std::string row = MarkRow(img, y, 0, 99);
            EXPECT_EQ(row.substr(0, 15), std::string(15, '.')) << y;
            EXPECT_NEAR(RowCoverage(img, y, 0, 99), 20, kMarkEnds) << y << " " << row;
            EXPECT_EQ(row.substr(36), std::string(64, '.')) << y;
        }
        // Nothing on the line itself or between.
        for (int y = c.rowAbove + 1; y < c.rowBelow; ++y) EXPECT_EQ(MarkRow(img, y, 0, 99), std::string(100, '.'));
    }
    // A vertical segment: the sheath is two columns.
    Surface v(100, 100, RectT<double>(0, 100, 100, 0), kMarkGrey);
    v.options->UCS_DrawLineSelectionSheath(PointT<double>(50, 80), PointT<double>(50, 20), 0, 0, 4);
    const wxImage img = v.Image();
    for (int x : {46, 54}) {
        double c = 0;
        for (int y = 0; y < 100; ++y) c += MarkCoverage(img, x, y);
        EXPECT_NEAR(c, 60, kMarkEnds) << x;
    }
    EXPECT_EQ(MarkColumn(img, 50, 0, 99), std::string(100, '.'));
}

TEST(SelectionMarksTest, CurveAndPolygonSheathsOffsetTheirOutlines)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0), kMarkGrey);
    List<PointT<double>> two;
    two.append(PointT<double>(20, 70));
    two.append(PointT<double>(80, 70));
    s.options->UCS_DrawCurveSelectionSheath(two, 5);
    const wxImage img = s.Image();
    EXPECT_NEAR(RowCoverage(img, 25, 0, 99), 60, kMarkEnds);  // device row 30 - 5
    EXPECT_NEAR(RowCoverage(img, 35, 0, 99), 60, kMarkEnds);
    EXPECT_EQ(MarkRow(img, 30, 0, 99), std::string(100, '.'));

    // A square's sheath: outlines 4 px outside and inside every edge.
    Surface p(100, 100, RectT<double>(0, 100, 100, 0), kMarkGrey);
    List<PointT<double>> square;
    square.append(PointT<double>(30, 30));
    square.append(PointT<double>(70, 30));
    square.append(PointT<double>(70, 70));
    square.append(PointT<double>(30, 70));
    p.options->UCS_DrawPolygonSelectionSheath(square, 4);
    const wxImage q = p.Image();
    const std::string across = MarkRow(q, 50, 0, 99);  // through the middle, device row 50
    std::vector<int> marked;
    for (int x = 0; x < 100; ++x)
        if (across[x] != '.') marked.push_back(x);
    ASSERT_EQ(marked.size(), 4u) << across;
    EXPECT_EQ(marked[0], 26);
    EXPECT_EQ(marked[1], 34);
    EXPECT_EQ(marked[2], 66);
    EXPECT_EQ(marked[3], 74);
    EXPECT_EQ(MarkPixel(q, 50, 50), '.');
}

TEST(SelectionMarksTest, MarksLeaveTheDCAsTheyFoundIt)
{
    Surface s(100, 100, RectT<double>(0, 100, 100, 0), kMarkGrey);
    const wxPen pen(*wxRED, 3, wxPENSTYLE_DOT);
    const wxBrush brush(*wxGREEN, wxBRUSHSTYLE_SOLID);
    auto Prepare = [&] {
        s.dc.SetPen(pen);
        s.dc.SetBrush(brush);
        s.dc.SetLogicalFunction(wxXOR);
    };
    Prepare();
    s.options->UCS_DrawLineSelectionSheath(PointT<double>(10, 50), PointT<double>(40, 50), 0, 0, 3);
    EXPECT_EQ(s.dc.GetPen().GetColour(), *wxRED);
    EXPECT_EQ(s.dc.GetPen().GetWidth(), 3);
    EXPECT_EQ(s.dc.GetBrush().GetColour(), *wxGREEN);
    EXPECT_EQ(s.dc.GetLogicalFunction(), wxXOR);
    Prepare();
    s.options->UCS_DrawSelectionLine(PointT<double>(10, 50), PointT<double>(40, 50), 0, 0);
    EXPECT_EQ(s.dc.GetPen().GetColour(), *wxRED);
    EXPECT_EQ(s.dc.GetBrush().GetStyle(), wxBRUSHSTYLE_TRANSPARENT);
    EXPECT_EQ(s.dc.GetLogicalFunction(), wxXOR);
    Prepare();
    s.options->UCS_DrawSelectionRect(RectT<double>(20, 80, 60, 60));
    EXPECT_EQ(s.dc.GetPen().GetStyle(), wxPENSTYLE_DOT);
    EXPECT_EQ(s.dc.GetBrush().GetStyle(), wxBRUSHSTYLE_TRANSPARENT);
    // The selection rectangle is an outline: its inside keeps the grey.
    s.dc.SetLogicalFunction(wxCOPY);
    const wxImage img = s.Image();
    EXPECT_EQ(MarkPixel(img, 40, 30), '.');
    EXPECT_NE(MarkPixel(img, 40, 20), '.');
}

}  // namespace
