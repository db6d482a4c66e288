// Playing a display list onto a device context: the mapping of world units
// onto the device, accurate mode, the line runs, and text records after an
// error.  Pictures are read from memory bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/dcmemory.h>

#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

bool IsRed(const wxImage& img, int x, int y)
{
    return img.GetRed(x, y) == 255 && img.GetGreen(x, y) == 0 && img.GetBlue(x, y) == 0;
}

TEST_F(Playback, AFilledRectangleCoversThePixelsItsWorldCornersMapTo)
{
    zvZentavisW w;
    w.SelectPen(-1);
    w.SetFillStyleA(zvColour(255, 0, 0), -1, 6);
    w.FillRectangleW(1000, 1500, 5000, 4500);
    const int W = 400, H = 300;
    const double f[4] = {0.1, 0.2, 0.9, 0.8};
    const wxImage img = zvtest::Play(w, W, H, f[0], f[1], f[2], f[3]);
    auto devX = [&](double x) { return x * W * (f[2] - f[0]) / 8000 + std::trunc(W * f[0]); };
    auto devY = [&](double y) { return y * H * (f[3] - f[1]) / 6000 + std::trunc(H * f[1]); };
    const double ax = devX(1000), bx = devX(5000), ay = devY(1500), by = devY(4500);
    int red = 0, white = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x > ax + 1 && x < bx - 2 && y > ay + 1 && y < by - 2;
            const bool outside = x < ax - 2 || x > bx + 1 || y < ay - 2 || y > by + 1;
            if (inside) {
                EXPECT_TRUE(IsRed(img, x, y)) << x << "," << y;
                ++red;
            } else if (outside) {
                EXPECT_TRUE(zvtest::IsWhite(img, x, y)) << x << "," << y;
                ++white;
            }
            if (HasFailure()) return;
        }
    EXPECT_GT(red, 10000);
    EXPECT_GT(white, 50000);
}

TEST_F(Playback, AnEmptyListDrawsNothing)
{
    zvZentavisW w;
    w.MoveToW(0, 0);
    w.GetList()->Clear();
    const wxImage img = zvtest::Play(w, 40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_TRUE(zvtest::IsWhite(img, x, y));
}

// Accurate mode maps every point itself: X = x * scaleX + originX (rounded).
TEST_F(Playback, AccurateModeMapsPointsMarkersAndWidthsItself)
{
    zvZentavisW w;
    w.SelectPen(1);
    w.SetFillStyle(1, 100, 6);
    w.MoveToW(10, 10);
    w.PutPixelW(1);
    w.MoveToW(60, 100);
    w.PutPixelW(6);
    zvDC d;
    d.SetAccurate(true);
    d.SetUserScale(2, 0.5);
    d.SetDeviceOrigin(30, 40);
    EXPECT_EQ(d.MapX(10), 30 + 20);
    EXPECT_EQ(d.MapY(10), 40 + 5);
    EXPECT_EQ(d.MapWidth(3), 3);  // sqrt(2 * 0.5) * 3
    wxBitmap bmp(200, 150, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        d.BeginDrawing();
        w.GetList()->cursor = 0;
        d.Play(dc, w.GetList());
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage img = bmp.ConvertToImage();
    EXPECT_FALSE(zvtest::IsWhite(img, 50, 45)) << "the point";
    EXPECT_TRUE(zvtest::IsWhite(img, 52, 45));
    // The marker of size 6 is a 6-pixel square about (150, 90) whatever the scale.
    for (int y = 88; y <= 92; ++y)
        for (int x = 148; x <= 152; ++x) EXPECT_FALSE(zvtest::IsWhite(img, x, y)) << x << "," << y;
    EXPECT_TRUE(zvtest::IsWhite(img, 155, 90));
    EXPECT_TRUE(zvtest::IsWhite(img, 150, 95));
}

// A long run of line-to records is drawn as one reduced polyline; the
// picture must be the one that drawing every segment gives.
TEST_F(Playback, ALineRunInksTheSameRowsAsDrawingEverySegment)
{
    zvZentavisW w;
    w.SelectPen(1);
    const int n = 20000;
    std::vector<wxPoint> pts;
    for (int i = 0; i <= n; ++i) {
        const int x = 8000 * i / n;
        const int y = 3000 + int(2500 * std::sin(i * 0.013) * std::cos(i * 0.0007));
        pts.emplace_back(x, y);
        if (i == 0)
            w.MoveToW(x, y);
        else
            w.LineToW(x, y);
    }
    const int W = 300, H = 120;
    const wxImage got = zvtest::Play(w, W, H);
    wxBitmap bmp(W, H, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // Every segment on its own, in device pixels (a one-pixel pen).
        auto dev = [&](const wxPoint& p) {
            return wxPoint(int(p.x * double(W) / 8000 + 0.5), int(p.y * double(H) / 6000 + 0.5));
        };
        dc.SetPen(*wxBLACK_PEN);
        for (int i = 1; i <= n; ++i) dc.DrawLine(dev(pts[size_t(i - 1)]), dev(pts[size_t(i)]));
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage want = bmp.ConvertToImage();
    int inkedColumns = 0;
    for (int x = 0; x < W; ++x) {
        int lo[2] = {H, H}, hi[2] = {-1, -1};
        const wxImage* imgs[2] = {&got, &want};
        for (int k = 0; k < 2; ++k)
            for (int y = 0; y < H; ++y)
                if (!zvtest::IsWhite(*imgs[k], x, y)) {
                    lo[k] = std::min(lo[k], y);
                    hi[k] = std::max(hi[k], y);
                }
        if (hi[1] >= 0) ++inkedColumns;
        EXPECT_EQ(hi[0] >= 0, hi[1] >= 0) << "column " << x;
        EXPECT_LE(std::abs(lo[0] - lo[1]), 1) << "column " << x;
        EXPECT_LE(std::abs(hi[0] - hi[1]), 1) << "column " << x;
    }
    EXPECT_GT(inkedColumns, W - 5);
}

TEST_F(Playback, WithTheErrorFlagSetATextRecordStopsPlayback)
{
    zvZentavisW w;
    w.SelectPen(-1);
    w.SetFillStyleA(zvColour(255, 0, 0), -1, 6);
    w.OutTextXY(100, 100, "x");
    w.FillRectangleW(0, 0, 8000, 6000);
    zvErrorRaised = 0;
    EXPECT_TRUE(IsRed(zvtest::Play(w, 40, 30), 20, 15));
    zvErrorRaised = 1;
    EXPECT_TRUE(zvtest::IsWhite(zvtest::Play(w, 40, 30), 20, 15));
}

// A colour map: many outline-free cells, each given its colour just before
// it is drawn, some through the stock fill slots.  Every cell centre shows
// its colour; after the run each fill keeps the colour it was given last,
// and a fill that turns transparent ends the run without painting.
TEST_F(Playback, ManyCellsShowTheirOwnColoursAndTheFillsKeepTheirLastColour)
{
    const int nx = 40, ny = 30, W = 400, H = 300;
    auto colour = [](int i, int j) {
        return zvColour(static_cast<unsigned char>(6 * i), static_cast<unsigned char>(8 * j),
                        static_cast<unsigned char>((i * 7 + j * 13) % 256));
    };
    zvZentavisW w;
    w.SelectPen(-1);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            w.SetFillStyleA(colour(i, j), 100, (i + j) % 8);  // slots 0..7, stock ones among them
            w.FillRectangleW(8000 * i / nx, 6000 * j / ny, 8000 * (i + 1) / nx, 6000 * (j + 1) / ny);
        }
    // Fill 3 again: it holds the colour of the last cell that used it.
    w.SelectFill(3);
    w.FillRectangleW(0, 0, 400, 400);
    // A transparent fill: the cell after it leaves the picture as it is.
    w.SetFillStyleA(zvColour(0, 0, 0), 106, 9);
    w.FillRectangleW(7600, 5600, 8000, 6000);
    const wxImage img = zvtest::Play(w, W, H);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            if (i < 2 && j < 2) continue;  // under the fill-3 square
            if (i == nx - 1 && j == ny - 1) continue;
            const int x = (2 * i + 1) * W / (2 * nx), y = (2 * j + 1) * H / (2 * ny);
            const zvColour c = colour(i, j);
            ASSERT_EQ(img.GetRed(x, y), c.red) << i << "," << j;
            ASSERT_EQ(img.GetGreen(x, y), c.green) << i << "," << j;
            ASSERT_EQ(img.GetBlue(x, y), c.blue) << i << "," << j;
        }
    int li = -1, lj = -1;  // the last cell drawn with fill 3
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            if ((i + j) % 8 == 3) li = i, lj = j;
    EXPECT_EQ(img.GetRed(5, 5), colour(li, lj).red);
    EXPECT_EQ(img.GetGreen(5, 5), colour(li, lj).green);
    EXPECT_EQ(img.GetBlue(5, 5), colour(li, lj).blue);
    const zvColour corner = colour(nx - 1, ny - 1);
    EXPECT_EQ(img.GetRed(W - 3, H - 3), corner.red);
    EXPECT_EQ(img.GetGreen(W - 3, H - 3), corner.green);
    // The library's own stock fills are not recoloured by a widget's list.
    EXPECT_EQ(zvStockFill(false, 1)->GetColour(), *wxWHITE);
}

// A list is read with care: a record that claims more bytes than the list
// holds ends playback, a polygon whose count exceeds its points is skipped;
// what came before is drawn.
TEST_F(Playback, ATornOrInconsistentRecordEndsOrIsSkippedWithoutHarm)
{
    zvZentavisW w;
    w.SelectPen(-1);
    w.SetFillStyleA(zvColour(255, 0, 0), -1, 6);
    w.FillRectangleW(0, 0, 4000, 6000);
    zvPrimData* l = w.GetList();
    // A polygon record that says 200 points but carries two.
    const int32_t two[4] = {4000, 0, 8000, 0};
    l->Append('T', 200, 0, two, 4);
    const uint32_t good = l->end;
    w.FillRectangleW(4000, 0, 8000, 6000);
    // Corrupt the length of the last record: it now runs past the end.
    l->buffer[good] = 0xFF;
    l->buffer[good + 1] = 0x7F;
    const wxImage img = zvtest::Play(w, 80, 60);
    EXPECT_TRUE(IsRed(img, 20, 30));
    EXPECT_TRUE(zvtest::IsWhite(img, 60, 30));
}

}  // namespace
