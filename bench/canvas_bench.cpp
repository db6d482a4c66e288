// Drawing through a canvas's user-coordinate primitives into a 1000 x 800
// bitmap: 100,000 rectangles in view (one toolkit call each), a polygon of
// 100,000 vertices with one vertex far outside the view (cut to the view,
// then drawn), and a 4000 x 3000 BMP export of a drawing.  Each figure is
// the best of a few runs.  Run under Xvfb:
//   xvfb-run -a bench_canvas_bench
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "guibench.h"
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "benchcase.h"

namespace {

// Times uiCanvas drawing on two separate paths and checks the results of the first. The first
// canvas only lends its transform: its rectangles and polygon go through uiDrawOptions into an
// off-screen bitmap, whose centre pixel is read back afterwards. DrawBand is the callback that
// DoExport draws the BMP with, and the file's size is checked. The second canvas holds real layer
// objects and is timed through its own repaint, move and zoom. Wrong polygon or export output
// makes the exit code 1, while a missed time target is only visible in the printed lines.
const int W = 1000, H = 800;

// A sine band of small rectangles, the drawing of the export.
void DrawBand(wxDC& dc, void*, RectT<int>& area, bool)
{
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxRED_BRUSH);
    // Positions and sizes all derive from area, so one drawing fits any export size. At 4000 x
    // 3000 each rectangle is 10 x 10; at 400 x 300 the division gives 1 and the floor of 2
    // applies. The sine keeps y between 0.1 and 0.9 of the height.
    const int w = area.x2 - area.x1, h = area.y2 - area.y1;
    for (int i = 0; i < 2000; ++i) {
        const int x = area.x1 + int(double(w) * i / 2000);
        const int y = area.y1 + int(h * (0.5 + 0.4 * std::sin(i * 0.01)));
        dc.DrawRectangle(x, y, std::max(2, w / 400), std::max(2, h / 300));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!guibench::StartToolkit(argc, argv)) return 1;
    wxInitAllImageHandlers();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* canvas = new uiCanvas(frame, wxPoint(0, 0), wxSize(W, H), 0, false);
    canvas->getRectTransform().SetDevRect(wxRect(0, 0, W, H));
    // The first y is the top edge, so user y grows upwards: 0 to 80 over 800 pixels, and 0 to 100
    // over 1000 pixels across. The zoom rectangle is read only after this call.
    canvas->setUsrRect(RectT<double>(0, 80, 100, 0));  // 10 px per unit
    wxBitmap bmp(W, H, 24);
    RectT<double> update = canvas->getZoomRect();

    // ------------------------------------------------------------ rectangles
    double rects = 1e9;
    int drawn = 0;
    const int nRects = benchcase::Pick(100000, 1000);
    for (int rep = 0; rep < benchcase::Reps(5); ++rep) {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxBLUE_BRUSH);
        // Built before the clock starts, so the figure covers the drawing calls alone.
        uiDrawOptions o(canvas->getRectTransform(), nullptr, dc, *canvas, update, canvas->getMatrixStack());
        const auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < nRects; ++i) {
            // A thousand rectangles a row, one pixel apart, in 100 rows eight pixels apart. For i
            // = 1234, x = 23.4 and y = 0.8, which is pixel column 234 in the second row from the
            // bottom.
            const double x = (i % 1000) * 0.1, y = (i / 1000) * 0.8;
            o.UCS_DrawRect(RectT<double>(x, y + 0.5, x + 0.5, y));
        }
        rects = std::min(rects, guibench::Seconds(t));
        // The time is already taken here. The bitmap must leave this DC because the next
        // repetition selects it into another one.
        dc.SelectObject(wxNullBitmap);
        drawn = nRects;
    }
    // The toolkit's own cost of the same rectangles, for comparison.
    double raw = 1e9;
    for (int rep = 0; rep < benchcase::Reps(3); ++rep) {
        wxMemoryDC dc(bmp);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxBLUE_BRUSH);
        const auto t = std::chrono::steady_clock::now();
        // Nearly the same pixels as above without the transform; device y runs downwards, hence
        // the subtraction from 800. For i = 1234 the corner is (234, 786).
        for (int i = 0; i < nRects; ++i) dc.DrawRectangle((i % 1000) * 1, 800 - (i / 1000) * 8 - 6, 6, 6);
        raw = std::min(raw, guibench::Seconds(t));
        dc.SelectObject(wxNullBitmap);
    }
    std::printf("UCS_DrawRect x %d in view: %.1f ms (target < 100; the DC's own DrawRectangle: %.1f ms)\n", drawn,
                rects * 1e3, raw * 1e3);

    // ------------------------------------------------------- a far polygon
    double poly = 1e9;
    const int n = 100000;
    List<PointT<double>> pts;
    // The first n - 1 vertices go round a circle of radius 30 about (50, 40), which is 300 pixels
    // about the centre of the bitmap.
    for (int i = 0; i < n - 1; ++i) {
        const double t = 2 * M_PI * i / (n - 1);
        pts.append(PointT<double>(50 + 30 * std::cos(t), 40 + 30 * std::sin(t)));
    }
    // At 10 pixels per unit this vertex lies near 1e10 pixels, beyond a 32-bit integer, so it
    // cannot simply be converted to a device coordinate. The edges to it leave the circle at its
    // right side and keep the centre inside the polygon.
    pts.append(PointT<double>(1e9, 40));  // one vertex far outside the view
    for (int rep = 0; rep < benchcase::Reps(5); ++rep) {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxGREEN_BRUSH);
        uiDrawOptions o(canvas->getRectTransform(), nullptr, dc, *canvas, update, canvas->getMatrixStack());
        const auto t = std::chrono::steady_clock::now();
        o.UCS_DrawPolygon(pts);
        poly = std::min(poly, guibench::Seconds(t));
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage img = bmp.ConvertToImage();
    // Pixel (500, 400) is the circle's centre, user point (50, 40). Pure green there shows that
    // the cut kept the interior filled; the white background would fail the red test.
    const bool filled = img.GetGreen(500, 400) == 255 && img.GetRed(500, 400) == 0;
    std::printf("polygon of %d vertices, one far outside, cut and drawn: %.1f ms (target < 50)%s\n", n, poly * 1e3,
                filled ? "" : "  [PICTURE WRONG]");

    // ---------------------------------------------------------------- export
    const std::string path =
        (wxFileName::GetTempDir() + "/canvas_bench_export_" + std::to_string(getpid()) + ".bmp").ToStdString();
    double exp = 1e9;
    const int ew = benchcase::Pick(4000, 400), eh = benchcase::Pick(3000, 300);
    for (int rep = 0; rep < benchcase::Reps(3); ++rep) {
        const auto t = std::chrono::steady_clock::now();
        DoExport(DrawBand, nullptr, path.c_str(), ZR_EXPORT_BMP, 1, ew, eh, true);
        exp = std::min(exp, guibench::Seconds(t));
    }
    // The pixels alone take 3 bytes each, 36,000,000 for 4000 x 3000, and the BMP header comes on
    // top, hence the strict comparison.
    const bool ok = zrerr() == 0 && wxFileName::GetSize(path) > ew * eh * 3;
    std::printf("BMP export %d x %d: %.3f s (target < 0.5)%s\n", ew, eh, exp, ok ? "" : "  [EXPORT FAILED]");
    std::remove(path.c_str());

    // ------------------------------------------------- the canvas window
    // 10,000 outlined rectangles on a 1000 x 800 window with rulers: a full
    // repaint into the back buffer, the repaint after one object moved, and
    // a zoom with its repaint.
    auto* window = new uiCanvas(frame, wxPoint(0, 0), wxSize(W, H), 0, false);
    window->setUsrRect(RectT<double>(0, 100, 100, 0));
    // The layer has to exist before the loop below adds objects to it as layer 1.
    window->AddLayer(UI_LAYER_VISIBLE);
    UICClassData boxes;
    boxes.pen = *wxBLACK_PEN;
    boxes.brush = *wxBLUE_BRUSH;
    std::vector<UICRectangle*> all;
    const int nBoxes = benchcase::Pick(10000, 200);
    for (int i = 0; i < nBoxes; ++i) {
        // One box per unit cell, 100 to a row, with gaps so that none overlap. Box 1234 spans 34.1
        // to 34.8 across and 12.1 to 12.9 up.
        const double x = (i % 100) * 1.0, y = (i / 100) * 1.0;
        auto* r = new UICRectangle(&boxes, RectT<double>(x + 0.1, y + 0.9, x + 0.8, y + 0.1));
        window->getLayer(1).AddObject(r, true);
        all.push_back(r);
    }
    double full = 1e9, moved = 1e9, zoomed = 1e9;
    for (int rep = 0; rep < benchcase::Reps(5); ++rep) {
        auto t = std::chrono::steady_clock::now();
        window->RefreshNow(true, nullptr);
        full = std::min(full, guibench::Seconds(t));
        // A different box each time, from the middle of its row: with 10,000 boxes the first is
        // number 4950, column 50 of row 49. The index needs nBoxes to be at least 100.
        UICRectangle* r = all[size_t(nBoxes / 2 - 50 + rep)];
        t = std::chrono::steady_clock::now();
        // The box is invalidated both before and after the move: the old place must be erased and
        // the new one drawn.
        window->InvalidateRect(r->getInvalidateRect());
        r->Move(PointT<double>(r->getPosition().x + 0.05, r->getPosition().y));
        window->InvalidateRect(r->getInvalidateRect());
        window->RefreshNow(false, nullptr);
        moved = std::min(moved, guibench::Seconds(t));
        t = std::chrono::steady_clock::now();
        // The factors alternate 0.5, 2, 0.5 and so on. The zoom is not reset, so the next
        // repetition times its repaint and move in the view left here.
        window->zoomFactor(rep % 2 ? 2.0 : 0.5, PointT<double>(50, 50));
        zoomed = std::min(zoomed, guibench::Seconds(t));
    }
    std::printf("canvas window, 10,000 rectangles: full repaint %.1f ms (target < 30), one moved %.2f ms (target < 2),"
                " zoom and repaint %.1f ms (target < 40)\n",
                full * 1e3, moved * 1e3, zoomed * 1e3);

    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxEntryCleanup();
    return filled && ok ? 0 : 1;
}
