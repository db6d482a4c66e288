// A line chart of one dataset of 1,000,000 points in a 1000 x 700 chart
// window: the time to plot (record the display list), to redraw (play it
// onto the window's picture), to zoom to a band (the zoom tool's band, the
// replot and the redraw), and the display list's size.  Run under Xvfb:
//   xvfb-run -a bench_line_chart_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "guibench.h"
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include "zrcore/zentavis/zvcharttools.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"
#include "benchcase.h"

int main(int argc, char** argv)
{
    if (!guibench::StartToolkit(argc, argv)) return 1;
    zvInitialise(nullptr, nullptr);

    const int n = benchcase::Pick(1000000, 10000);
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = float(i) * 1e-3f;
        y[size_t(i)] = float(std::sin(i * 0.0021) * std::cos(i * 0.00003));
    }
    auto* w = new zvChart(nullptr, "line chart bench", 0, n - 1, 1000, 730);
    w->SetXData(x.data(), "x", 0);
    w->SetYData(y.data(), "y", 0);
    guibench::Pump();

    double plot = 1e9, redraw = 1e9, zoom = 1e9;
    for (int r = 0; r < benchcase::Reps(3); ++r) {
        w->ClearInstructions();
        const auto t = std::chrono::steady_clock::now();
        w->Plot();
        plot = std::min(plot, guibench::Seconds(t));
    }
    for (int r = 0; r < benchcase::Reps(3); ++r) redraw = std::min(redraw, guibench::RedrawSeconds(*w));
    const double listMB = w->GetList()->end / 1048576.0;

    w->DoCommand(11039);
    auto* tool = dynamic_cast<ZoomUITool*>(w->GetCanvas()->getUiTool());
    if (!tool) {
        std::fprintf(stderr, "no zoom tool\n");
        return 1;
    }
    for (int r = 0; r < benchcase::Reps(3); ++r) {
        // a band over the middle fifth, then back
        const auto t = std::chrono::steady_clock::now();
        tool->x1 = 3200;
        tool->x2 = 4800;
        tool->y1 = 1000;
        tool->y2 = 5000;
        tool->dragging = true;
        wxMouseEvent up(wxEVT_LEFT_UP);
        tool->dragging = true;
        // the band's corners are those set above: no motion in between
        up.SetPosition(wxPoint(-1, -1));
        tool->OnMouse(up);
        zoom = std::min(zoom, guibench::Seconds(t) + guibench::RedrawSeconds(*w));
        tool->ZoomOut();
    }
    std::printf("line chart, 1000000 points in 1000 x 700: plot %.1f ms (target < 300), redraw %.1f ms "
                "(target < 100), zoom to band %.1f ms (target < 400), display list %.1f MB (target < 32)\n",
                1e3 * plot, 1e3 * redraw, 1e3 * zoom, listMB);
    w->Destroy();
    guibench::Pump();
    zvZentavis::CloseDown();
    wxEntryCleanup();
    return 0;
}
