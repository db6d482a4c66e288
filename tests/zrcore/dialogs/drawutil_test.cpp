// Colour shades, template recolouring, markers, Greek letters, text extents
// and remaining-time phrases.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <cmath>
#include <limits>

#include "gui_env.h"
#include "zrcore/dialogs/zrdrawutil.h"

namespace {

::testing::AssertionResult Rgb(const wxColour& c, int r, int g, int b)
{
    if (c.Red() == r && c.Green() == g && c.Blue() == b) return ::testing::AssertionSuccess();
    // The channels are unsigned chars, which a stream would print as characters; the casts make
    // them numbers.
    return ::testing::AssertionFailure() << "(" << int(c.Red()) << "," << int(c.Green()) << "," << int(c.Blue())
                                         << ") instead of (" << r << "," << g << "," << b << ")";
}

TEST(ColourShades, BrightenDarkenAndMatch)
{
    const wxColour c(100, 0, 255);
    // Green goes from 0 to 255 - round(127.5) = 127, and blue, already at 255, has nothing left to
    // gain.
    EXPECT_TRUE(Rgb(zrBrightenColour(c, 2), 177, 127, 255));  // 255 - round(155 / 2) = 177 (77.5 away from zero)
    EXPECT_TRUE(Rgb(zrDarkenColour(c, 2), 50, 0, 128));       // round(127.5) = 128
    // A factor below 1 turns into the opposite operation with its reciprocal: brightening by 0.5
    // is darkening by 1 / 0.5 = 2.
    EXPECT_EQ(zrBrightenColour(c, 0.5), zrDarkenColour(c, 2));
    EXPECT_EQ(zrDarkenColour(c, 0.5), zrBrightenColour(c, 2));
    EXPECT_EQ(zrBrightenColour(c, 1), c);
    EXPECT_EQ(zrDarkenColour(c, 1), c);
    // Factors that would hand the call back and forth without end.
    for (double f : {0.0, -1.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        // With -0.5, for example, the reciprocal is -2, again below 1, so neither function could
        // ever finish the job. Such factors give the colour back unchanged.
        EXPECT_EQ(zrBrightenColour(c, f), c) << f;
        EXPECT_EQ(zrDarkenColour(c, f), c) << f;
    }
    // The tolerance holds for each channel by itself and includes its limit: differences of 2, 2
    // and 0 match at 2, though they add up to 4. A single channel that is 3 off is enough to fail.
    EXPECT_TRUE(zrColoursMatch(wxColour(10, 20, 30), wxColour(12, 18, 30), 2));
    EXPECT_FALSE(zrColoursMatch(wxColour(10, 20, 30), wxColour(12, 18, 30), 1));
    EXPECT_FALSE(zrColoursMatch(wxColour(10, 20, 30), wxColour(10, 20, 33), 2));
}

// Pixels with equal red and green are recoloured, the share of blue above them being replaced by
// the new colour. (0, 0, 128) gives red 200 * 128 / 255 = 100, and (128, 128, 255) gives 128 + 200
// * 127 / 255 = 228. White has no surplus of blue and stays, as do the cases with unequal red and
// green.
TEST(ColourShades, BlueTemplateRecolour)
{
    struct {
        int r, g, b;
        int er, eg, eb;
    } cases[] = {
        {0, 0, 255, 200, 0, 0},        {0, 0, 128, 100, 0, 0},     {128, 128, 255, 228, 128, 128},
        {255, 255, 255, 255, 255, 255}, {1, 2, 3, 1, 2, 3},         {8, 40, 100, 8, 40, 100},
        {4, 9, 248, 4, 9, 248},         {200, 30, 200, 200, 30, 200},
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    // One pixel for each case, in a single row, so that x is also the index into the table.
    wxImage img(n, 1);
    for (int i = 0; i < n; ++i) img.SetRGB(i, 0, cases[i].r, cases[i].g, cases[i].b);
    const wxBitmap src(img, 24);
    const wxBitmap out = zrChangeBlueBitmapColour(src, wxColour(200, 0, 0));
    const wxImage o = out.ConvertToImage();
    // Taken after the call, to show that the function works on a copy and leaves its source alone.
    const wxImage s = src.ConvertToImage();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(o.GetRed(i, 0), cases[i].er) << i;
        EXPECT_EQ(o.GetGreen(i, 0), cases[i].eg) << i;
        EXPECT_EQ(o.GetBlue(i, 0), cases[i].eb) << i;
        EXPECT_EQ(s.GetBlue(i, 0), cases[i].b) << "source changed at " << i;
    }
}

TEST(ColourShades, GreekLetters)
{
    // Where char is signed, codes from 0x80 up are negative and would never equal 0xE1; the cast
    // avoids that.
    EXPECT_EQ(static_cast<unsigned char>(zrRomanToGreek('a')), 0xE1);
    EXPECT_EQ(static_cast<unsigned char>(zrRomanToGreek('W')), 0xC8);
    EXPECT_EQ(static_cast<unsigned char>(zrRomanToGreek('w')), 0xE8);
    EXPECT_EQ(static_cast<unsigned char>(zrRomanToGreek('O')), 0xD9);
    EXPECT_EQ(static_cast<unsigned char>(zrRomanToGreek('z')), 0xE6);
    for (char c : {'q', 'Q', 'V', 'v', 'j', 'J', '3', ' ', '\xE1'}) EXPECT_EQ(zrRomanToGreek(c), c) << int(c);
    // Every other letter maps to a distinct Greek capital/small pair 0x20 apart.
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (c == 'J' || c == 'Q' || c == 'V') continue;
        const unsigned char cap = static_cast<unsigned char>(zrRomanToGreek(c));
        // Adding 32 turns an ASCII capital into its small letter.
        const unsigned char small = static_cast<unsigned char>(zrRomanToGreek(static_cast<char>(c + 32)));
        EXPECT_GE(cap, 0xC1) << c;
        EXPECT_LE(cap, 0xD9) << c;
        EXPECT_EQ(small, cap + 0x20) << c;
    }
}

// From two hours on, minutes go to the nearest ten, halves upwards: 7500 s is 2 h 5 min and reads
// 10 minutes, while 7440 s, with 4 min, drops them. 10500 s is 2 h 55 min, which carries over to 3
// hours. Between one and two hours the minutes are exact.
TEST(TimeRemaining, Phrases)
{
    // Seconds are rounded to tens as well: 54 gives 50, and 55 gives 60, which reads as 1 minute.
    // Anything under 10, negative values included, has a phrase of its own and is not rounded up
    // to 10.
    struct {
        int s;
        const char* text;
    } cases[] = {
        {7200, "2 hours"},
        {7440, "2 hours"},
        {7500, "2 hours 10 minutes"},
        {10500, "3 hours"},
        {3600, "1 hour"},
        {3660, "1 hour 1 minute"},
        {3720, "1 hour 2 minutes"},
        {119, "1 minute"},
        {65, "1 minute 10 seconds"},
        {90, "1 minute 30 seconds"},
        {55, "1 minute"},
        {54, "50 seconds"},
        {15, "20 seconds"},
        {14, "10 seconds"},
        {9, "less than 10 seconds"},
        {0, "less than 10 seconds"},
        {-5, "less than 10 seconds"},
        {-100000, "less than 10 seconds"},
    };
    for (const auto& c : cases) EXPECT_EQ(zrGetTimeRemainingDescription(c.s), wxString(c.text)) << c.s;
}

TEST(TextExtent, LinesAndBreaks)
{
    wxFrame* f = testgui::Parent();
    // Started at -1, so that the zeros below prove the function sets both values even for empty
    // text.
    int w = -1, h = -1;
    zrGetTextExtent(f, "", w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Extents depend on the platform's font, so results are compared with one another and not with
    // fixed numbers.
    int w1, h1, w2, h2, w3, h3, ws, hs;
    zrGetTextExtent(f, "Hello", w1, h1);
    zrGetTextExtent(f, "Hello\n", w2, h2);
    EXPECT_GT(w1, 0);
    EXPECT_GT(h1, 0);
    EXPECT_EQ(w2, w1);
    EXPECT_EQ(h2, h1);  // a final break adds no line
    zrGetTextExtent(f, "Hello\n\nlonger line here", w3, h3);
    zrGetTextExtent(f, "longer line here", ws, hs);
    // The widest line sets the width, while the heights of the lines add up.
    EXPECT_EQ(w3, std::max(w1, ws));
    int wsp, hsp;
    zrGetTextExtent(f, " ", wsp, hsp);
    EXPECT_EQ(h3, h1 + hsp + hs);  // the empty line counts as a space
}

TEST(Markers, DeformHandleRings)
{
    wxBitmap bmp(21, 21, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(0, 0, 255)));
    dc.Clear();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Set on purpose, to show that the marker is drawn in copy mode whatever mode the caller had,
    // and that copy mode is what remains afterwards.
    dc.SetLogicalFunction(wxXOR);
    zrDrawDeformHandle(&dc, wxPoint(10, 10));
    EXPECT_EQ(dc.GetLogicalFunction(), wxCOPY);
    EXPECT_EQ(dc.GetPen().GetColour(), *wxBLACK);  // the black pen stays selected
    // The bitmap has to be released from the context before it is converted.
    dc.SelectObject(wxNullBitmap);
    const wxImage img = bmp.ConvertToImage();
    auto isRgb = [&](int x, int y, int r, int g, int b) {
        return img.GetRed(x, y) == r && img.GetGreen(x, y) == g && img.GetBlue(x, y) == b;
    };
    EXPECT_TRUE(isRgb(10, 10, 0, 0, 255));   // the centre is the untouched background
    EXPECT_TRUE(isRgb(0, 0, 0, 0, 255));     // far outside too
    // A white ring outside a black one, both within the 9 x 9 box.
    double whiteR = 0, blackR = 0;
    int whites = 0, blacks = 0, outside = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) {
            const int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
            const double d = std::hypot(x - 10, y - 10);
            // Counts pixels that are no longer background and lie more than 5 from the centre on
            // either axis, which leaves one pixel of slack around the 9 x 9 box.
            if (!(r == 0 && g == 0 && b == 255) && (std::abs(x - 10) > 5 || std::abs(y - 10) > 5)) ++outside;
            if (r > 200 && g > 200) {
                whiteR += d;
                ++whites;
            } else if (r < 60 && g < 60 && b < 60) {
                // Blue must be low too, or the blue background, with red and green at 0, would
                // count as black.
                blackR += d;
                ++blacks;
            }
        }
    // These have to stop the test, since the means below divide by the two counts.
    ASSERT_GT(whites, 3);
    ASSERT_GT(blacks, 3);
    EXPECT_GT(whiteR / whites, blackR / blacks);
    EXPECT_EQ(outside, 0);
}

TEST(Markers, BitmapMarkersDrawTheirSymbolMasked)
{
    // Both markers must meet the same rules, so one loop draws each on a fresh green bitmap, a
    // colour that tells background from symbol and from the red of the template.
    for (int which = 0; which < 2; ++which) {
        wxBitmap bmp(40, 40, 24);
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(wxBrush(wxColour(0, 255, 0)));
            dc.Clear();
            if (which == 0)
                zrDrawRotationCentre(&dc, wxPoint(20, 20));
            else
                zrDrawDisabledHandle(&dc, wxPoint(20, 20));
        }
        const wxImage img = bmp.ConvertToImage();
        int changed = 0, red = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool bg = img.GetRed(x, y) == 0 && img.GetGreen(x, y) == 255 && img.GetBlue(x, y) == 0;
                if (!bg) {
                    ++changed;
                    // The marker's corner lies 7 up and left of the given point: 20 - 7 = 13, and
                    // 16 pixels from there end at 28.
                    if (x < 13 || x > 28 || y < 13 || y > 28) ++outside;  // 16 x 16 from (13, 13)
                }
                if (img.GetRed(x, y) == 255 && img.GetGreen(x, y) == 0 && img.GetBlue(x, y) == 0) ++red;
            }
        // Without this a marker that draws nothing would pass the two checks that follow.
        EXPECT_GT(changed, 10) << which;
        EXPECT_EQ(outside, 0) << which;
        EXPECT_EQ(red, 0) << "the red background is masked out, marker " << which;
    }
}

}  // namespace
