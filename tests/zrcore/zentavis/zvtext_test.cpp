// Stroke-font text: heights and widths against the fonts' own tables, the
// Greek and escape markup, and a font that fails its check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <wx/dcmemory.h>

#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvtext.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

// The advance width of a character, read from the font's header and width
// table as the stroke layout puts them.
int Width(int font, unsigned char ch)
{
    const zvStrokeFont* f = zvGetStrokeFont(font);
    const int count = f->data[1] | f->data[2] << 8, first = f->data[4];
    if (ch < first || ch >= first + count) return 0;
    return f->data[16 + 2 * count + (ch - first)];
}

// A text state with numerator = denominator: widths are font units.
void UnitScale(int font)
{
    zvDC d;
    d.font = font;
    d.size = 560;
    d.refHeight = font == 0 || font == 1 ? 28 : font == 2 ? 25 : 24;
    d.SetTextStyle();
    ASSERT_EQ(zvGetTextState().numerator, zvGetTextState().denominator);
}

wxImage Draw(const char* text)
{
    zvZentavisW w;
    w.SelectPen(1);
    w.SetTextStyle(0, 0, 200, 0);
    w.OutTextXY(500, 4000, text);
    return zvtest::Play(w, 200, 150);
}

bool Same(const wxImage& a, const wxImage& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * size_t(a.GetHeight()) * 3) == 0;
}

bool Blank(const wxImage& a)
{
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (!zvtest::IsWhite(a, x, y)) return false;
    return true;
}

class Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

TEST_F(Text, TheFontsCarryTheirHeaderValues)
{
    struct Row {
        int font, count, first, capTop;
    };
    const Row rows[] = {{0, 223, 32, 28}, {1, 223, 32, 28}, {2, 254, 1, 25}, {3, 223, 32, 24}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.font);
        const zvStrokeFont* f = zvGetStrokeFont(r.font);
        ASSERT_NE(f->data, nullptr);
        EXPECT_EQ(f->data[0], '+');
        EXPECT_EQ(f->data[1] | f->data[2] << 8, r.count);
        EXPECT_EQ(f->data[4], r.first);
        EXPECT_EQ(static_cast<signed char>(f->data[8]), r.capTop);
        EXPECT_EQ(static_cast<signed char>(f->data[10]), -7);
        // Greek alpha and omega-range capitals hold strokes and widths.
        EXPECT_GT(Width(r.font, 176), 0);
        EXPECT_GT(Width(r.font, 227), 0);
    }
}

TEST_F(Text, HeightAtUnitScaleIsCapitalTopToDescenderBottom)
{
    UnitScale(0);
    EXPECT_EQ(zvTextHeight("anything"), 35);
}

TEST_F(Text, ScriptsAdvanceByThreeQuartersOfTheirWidth)
{
    UnitScale(0);
    struct Row {
        const char* text;
        int width;
    };
    auto w = [](unsigned char c) { return Width(0, c); };
    const Row rows[] = {
        {"x", w('x')},
        {"x^2", w('x') + 3 * w('2') / 4},
        {"H_{ab}c", w('H') + 3 * w('a') / 4 + 3 * w('b') / 4 + w('c')},
        // stacked scripts: the text goes on after the wider one
        {"x^2_i", w('x') + std::max(3 * w('2') / 4, 3 * w('i') / 4)},
        {"\\a", w(176)},
        {"\\^", w('^')},
    };
    for (const Row& r : rows) EXPECT_EQ(zvTextWidth(r.text, 1), r.width) << r.text;
    EXPECT_EQ(zvTextWidth("x^2", 2), (w('x') + 3 * w('2') / 4) / 2);
}

TEST_F(Text, BackslashLettersDrawGreekAndOtherCharactersDrawThemselves)
{
    const wxImage alpha = Draw("\\a"), glyph176 = Draw("\xb0"), a = Draw("a");
    EXPECT_FALSE(Blank(alpha));
    EXPECT_TRUE(Same(alpha, glyph176));
    EXPECT_FALSE(Same(alpha, a));
    EXPECT_TRUE(Same(Draw("\\1"), Draw("1")));
    EXPECT_TRUE(Same(Draw("\\A"), Draw("\xca")));  // capital alpha, 202
}

TEST_F(Text, AnEmptyTextLeavesTheCurrentPointAtTheAnchor)
{
    zvDC d;
    d.refHeight = 6000;
    d.SetTextStyle();
    wxBitmap bmp(10, 10, 24);
    wxMemoryDC dc(bmp);
    d.OutText(dc, 100, 200, "");
    EXPECT_EQ(d.curX, 100);
    EXPECT_EQ(d.curY, 200);
    dc.SelectObject(wxNullBitmap);
}

// Text in a user coordinate system: the rectangle spans the requested
// height from descender bottom to capital top, a doubled text is twice as
// wide, and the outline strokes lie inside the rectangle.
TEST_F(Text, UserTextRectangleAndOutlinesAgree)
{
    const PointT<double> origin(100, 50);
    const RectT<double> r = zvGetTextBoundingRect("H", origin, 0, 10, 1, 0, 0, 0, 0);
    EXPECT_NEAR(std::fabs(r.y1 - r.y2), 10, 0.05);
    EXPECT_NEAR(std::min(r.x1, r.x2), 100, 0.05);
    const RectT<double> rr = zvGetTextBoundingRect("HH", origin, 0, 10, 1, 0, 0, 0, 0);
    EXPECT_NEAR(rr.Width(), 2 * r.Width(), 0.05);
    EXPECT_GT(r.Width(), 0);
    List<List<PointT<double>>*> lines;
    zvGenerateTextPolylines(lines, "H", origin, 0, 10, 1, 0, 0, 0, 0);
    EXPECT_EQ(lines.size(), 3);  // the two stems and the bar
    for (int i = 1; i <= lines.size(); ++i) {
        List<PointT<double>>& l = *lines[i];
        for (int k = 1; k <= l.size(); ++k) {
            EXPECT_GE(l[k].x, std::min(r.x1, r.x2) - 1e-9);
            EXPECT_LE(l[k].x, std::max(r.x1, r.x2) + 1e-9);
            EXPECT_GE(l[k].y, std::min(r.y1, r.y2) - 1e-9);
            EXPECT_LE(l[k].y, std::max(r.y1, r.y2) + 1e-9);
        }
        delete lines[i];
    }
    EXPECT_EQ(zvGetTextBoundingRect("H", origin, 0, 0, 1, 0, 0, 0, 0).Width(), 0);
}

// Last: a font that fails its check disables text until the library is
// started afresh.
TEST_F(Text, AFontWithoutItsSignatureReportsOnceAndThenDrawsNothing)
{
    zvStrokeFont* f = zvGetStrokeFont(1);
    std::vector<unsigned char> broken(f->data, f->data + f->size);
    broken[0] = 'x';
    const zvStrokeFont saved = *f;
    f->data = broken.data();
    zvDC d;
    d.refHeight = 6000;
    d.font = 1;
    d.SetTextStyle();
    d.SetTextStyle();
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Font file corrupt or invalid\n");
    EXPECT_EQ(zvtest::Boxes()[0].caption, "Zentavis Error");
    EXPECT_EQ(zvTextWidth("abc", 1), 10);
    EXPECT_EQ(zvTextHeight("abc"), 10);
    zvErrorRaised = 0;
    EXPECT_TRUE(Blank(Draw("abc")));
    EXPECT_EQ(zvtest::Boxes().size(), 1u);
    *f = saved;
    zvZentavis::CloseDown();
    zvInitialise(nullptr, nullptr);
    EXPECT_FALSE(Blank(Draw("abc")));
}

}  // namespace
