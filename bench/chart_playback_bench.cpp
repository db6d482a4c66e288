// Playback of large chart display lists into a 1000 x 700 bitmap: a list of
// 1,000,000 line-to records and one of 4,000,000 one-cell rectangles (a
// 2000 x 2000 colour map, each cell with its own fill).  Each picture is
// compared with plain playback, one toolkit call per record: per pixel
// column the inked rows of the line agree within 1 pixel, and the colour map
// has the same colour at every cell centre.  Run under Xvfb:
//   xvfb-run -a bench_chart_playback_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "guibench.h"
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>

#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "benchcase.h"

namespace {

// Records a long polyline and a dense colour map into window-less chart objects, plays each list
// into a bitmap through PlayList, and compares the picture with one worked out independently. DevX
// and DevY give the expected pixel positions and CellColour the expected colours, so recording and
// checking share one definition. The line is checked against a picture drawn segment by segment,
// the map against a table of which cell owns each pixel. A differing picture makes the exit code
// 1; the times do not affect it.
const int W = 1000, H = 700;

// Returns the picture of the last repetition and puts the shortest time in best. Each repetition
// starts from a white bitmap, which the ink test for the line relies on. SetupDC maps the list
// onto the whole bitmap and must come before DoPaint; it stays outside the clock. The bitmap is
// released from the DC before it is converted.
wxImage PlayList(zvZentavisW& w, double& best, int reps)
{
    wxBitmap bmp(W, H, 24);
    best = 1e9;
    for (int r = 0; r < benchcase::Reps(reps); ++r) {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        w.SetupDC(&dc, RectT<int>(0, 0, W, H), RectT<double>(0, 0, 1, 1));
        const auto t = std::chrono::steady_clock::now();
        w.DoPaint(&dc);
        best = std::min(best, guibench::Seconds(t));
        dc.SelectObject(wxNullBitmap);
    }
    return bmp.ConvertToImage();
}

// Chart coordinates run to 8000 across and 6000 down. Adding 0.5 before the cut rounds to the
// nearest pixel, for values that are not negative: x = 3 gives 0, x = 4 gives 1 and x = 8000 gives
// 1000.
int DevX(int x) { return int(x * double(W) / 8000 + 0.5); }
int DevY(int y) { return int(y * double(H) / 6000 + 0.5); }

zvColour CellColour(int i, int j)
{
    // Neighbouring cells always differ, because i + j changes by one and so does blue, modulo 256.
    // A cell drawn one place off is therefore noticed. Cell (1000, 500) gets red 127, green 63 and
    // blue 220. The divisor 1999 is the last index of the full map, which keeps red and green
    // within 255.
    return zvColour(static_cast<unsigned char>(i * 255 / 1999), static_cast<unsigned char>(j * 255 / 1999),
                    static_cast<unsigned char>((i + j) % 256));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!guibench::StartToolkit(argc, argv)) return 1;
    zvInitialise(nullptr, nullptr);
    int failures = 0;

    // -------------------------------------------------------------- lines
    {
        zvZentavisW w;
        w.SelectPen(1);
        const int n = benchcase::Pick(1000000, 10000);
        std::vector<wxPoint> pts;
        pts.reserve(n + 1);
        for (int i = 0; i <= n; ++i) {
            // The product is formed in double because 8000 times a million would overflow an int.
            // In the full run about 1000 points fall into each pixel column, and y stays between
            // 200 and 5800.
            const int x = int(8000.0 * i / n);
            const int y = 3000 + int(2800 * std::sin(i * 0.0021) * std::cos(i * 0.00003));
            pts.emplace_back(x, y);
            if (i == 0)
                w.MoveToW(x, y);
            else
                w.LineToW(x, y);
        }
        double t = 0;
        const wxImage got = PlayList(w, t, 5);
        wxBitmap bmp(W, H, 24);
        double plain = 0;
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            dc.SetPen(*wxBLACK_PEN);
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 1; i <= n; ++i)
                dc.DrawLine(DevX(pts[size_t(i - 1)].x), DevY(pts[size_t(i - 1)].y), DevX(pts[size_t(i)].x),
                            DevY(pts[size_t(i)].y));
            plain = guibench::Seconds(t0);
            dc.SelectObject(wxNullBitmap);
        }
        const wxImage want = bmp.ConvertToImage();
        int bad = 0;
        // For each column the topmost and lowest inked rows are compared. The starting values H
        // and -1 make a column blank in both pictures agree, while one blank in a single picture
        // fails on hi or lo. Red alone is enough, as the pictures hold only a black line on white.
        for (int x = 0; x < W; ++x) {
            int lo[2] = {H, H}, hi[2] = {-1, -1};
            const wxImage* imgs[2] = {&got, &want};
            for (int k = 0; k < 2; ++k)
                for (int y = 0; y < H; ++y)
                    if (imgs[k]->GetRed(x, y) != 255) {
                        lo[k] = std::min(lo[k], y);
                        hi[k] = std::max(hi[k], y);
                    }
            if (std::abs(lo[0] - lo[1]) > 1 || std::abs(hi[0] - hi[1]) > 1) ++bad;
        }
        std::printf("line list, 1000000 line-to records: %.1f ms (one DrawLine per record %.0f ms); "
                    "columns differing: %d (target < 60 ms)\n",
                    1e3 * t, 1e3 * plain, bad);
        failures += bad != 0;
    }

    // --------------------------------------------------------- rectangles
    {
        zvZentavisW w;
        w.SelectPen(-1);
        const int m = benchcase::Pick(2000, 100);  // cells per side: 4,000,000 rectangles
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
                // The style is set again for every cell, so each rectangle carries its own fill
                // record. The last argument cycles through 6 to 505.
                w.SetFillStyleA(CellColour(i, j), 100, 6 + (i * m + j) % 500);
                // The right edge uses the same formula as the next cell's left edge, so no gaps
                // arise from integer division. In the full map a cell is 4 x 3 units, half a pixel
                // wide and about a third of a pixel high.
                w.FillRectangleW(8000 * i / m, 6000 * j / m, 8000 * (i + 1) / m, 6000 * (j + 1) / m);
            }
        double t = 0;
        const wxImage got = PlayList(w, t, 3);
        // Plain playback: the cell drawn last over a pixel centre gives its
        // colour; a cell covers the device pixels [X1, X2) x [Y1, Y2).
        std::vector<int> owner(size_t(W) * H, -1);
        // Many cells round to an empty range and own nothing: cell i = 1 spans 4 to 8, and both
        // ends become pixel 1, while i = 2 spans 8 to 12 and owns column 1. Adjacent ranges meet
        // without a gap, so the cells together fill the bitmap.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
                const int x1 = DevX(8000 * i / m), x2 = DevX(8000 * (i + 1) / m);
                const int y1 = DevY(6000 * j / m), y2 = DevY(6000 * (j + 1) / m);
                for (int y = y1; y < y2; ++y)
                    for (int x = x1; x < x2; ++x) owner[size_t(y) * W + x] = i * m + j;
            }
        int bad = 0, checked = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The owner was stored as i * m + j, so division and remainder by m give the cell
                // back.
                const int o = owner[size_t(y) * W + x];
                if (o < 0) continue;
                const zvColour c = CellColour(o / m, o % m);
                ++checked;
                if (got.GetRed(x, y) != c.red || got.GetGreen(x, y) != c.green || got.GetBlue(x, y) != c.blue) ++bad;
            }
        // Plain playback time for a quarter of the list, one DrawRectangle each.
        wxBitmap bmp(W, H, 24);
        double plain = 0;
        {
            wxMemoryDC dc(bmp);
            // Without an outline each rectangle covers just x2 - x1 by y2 - y1 pixels. This
            // picture is only timed; the colours were checked against the owner table.
            dc.SetPen(*wxTRANSPARENT_PEN);
            const auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < benchcase::Pick(250000, m * m / 4); ++k) {
                const int i = k / m, j = k % m;
                const zvColour c = CellColour(i, j);
                dc.SetBrush(wxBrush(wxColour(c.red, c.green, c.blue)));
                const int x1 = DevX(8000 * i / m), x2 = DevX(8000 * (i + 1) / m);
                const int y1 = DevY(6000 * j / m), y2 = DevY(6000 * (j + 1) / m);
                dc.DrawRectangle(x1, y1, x2 - x1, y2 - y1);
            }
            plain = guibench::Seconds(t0);
            dc.SelectObject(wxNullBitmap);
        }
        std::printf("rectangle list, 4000000 one-cell rectangles: %.1f ms (plain playback of 250000: %.0f ms); "
                    "pixels checked %d, differing %d (target < 500 ms)\n",
                    1e3 * t, 1e3 * plain, checked, bad);
        // Adds at most one per picture, however many pixels differ.
        failures += bad != 0;
    }
    // Both chart objects have left their blocks by now, so none outlives the library or the
    // toolkit.
    zvZentavis::CloseDown();
    wxEntryCleanup();
    return failures ? 1 : 0;
}
