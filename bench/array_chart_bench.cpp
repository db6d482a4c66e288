// Array charts of 2000 x 2000 values (a smooth Gaussian and uniform random
// values) as 80-level colour maps in a 1000 x 700 chart window: the time to
// plot (record the display list), to redraw (play it onto the window's
// picture), to resize the window and repaint, and the display list's size.
// Run under Xvfb:
//   xvfb-run -a bench_array_chart_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "guibench.h"
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zventavis.h"
#include "benchcase.h"

int main(int argc, char** argv)
{
    if (!guibench::StartToolkit(argc, argv)) return 1;
    zvInitialise(nullptr, nullptr);

    const int n = benchcase::Pick(2000, 100);
    float** a = farray2D(0, n - 1, 0, n - 1);
    if (!a) {
        std::fprintf(stderr, "no memory\n");
        return 1;
    }
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> uniform(0, 1);
    for (int kind = 0; kind < benchcase::Reps(2); ++kind) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double x = (i - n / 2) / (0.2 * n), y = (j - n / 2) / (0.15 * n);
                a[i][j] = kind == 0 ? float(std::exp(-x * x - y * y)) : uniform(random);
            }
        auto* frame = new zvFrame(nullptr, "array chart bench", 1000, 700, false);
        auto* w = new zvArrayW;
        frame->Insert(w, true, 0);
        w->SetData(a, 0, n - 1, 0, n - 1);
        w->SetXData(-1, 1, "x");
        w->SetYData(-1, 1, "y");
        w->GetCfg()->colMapProp.nlevels = 80;
        guibench::Pump();
        double plot = 1e9, redraw = 1e9, resize = 1e9;
        for (int r = 0; r < benchcase::Reps(3); ++r) {
            const auto t = std::chrono::steady_clock::now();
            w->CmPlot(1, 2, true);
            plot = std::min(plot, guibench::Seconds(t));
        }
        for (int r = 0; r < benchcase::Reps(3); ++r) redraw = std::min(redraw, guibench::RedrawSeconds(*frame));
        for (int r = 0; r < benchcase::Reps(3); ++r) {
            const auto t = std::chrono::steady_clock::now();
            frame->SetSize(r % 2 ? 1000 : 900, r % 2 ? 700 : 640);
            guibench::Pump();
            resize = std::min(resize, guibench::Seconds(t) + guibench::RedrawSeconds(*frame));
        }
        std::printf(
            "array chart, %s %d x %d as an 80-level colour map in 1000 x 700: plot %.1f ms (target < 1500), "
            "redraw %.1f ms (target < %d), resize %.1f ms, display list %.1f MB (target < 100)\n",
            kind == 0 ? "Gaussian" : "random", n, n, 1e3 * plot, 1e3 * redraw, kind == 0 ? 250 : 500, 1e3 * resize,
            w->GetList()->end / 1048576.0);
        frame->Destroy();
        guibench::Pump();
    }
    free_farray2D(a, 0, n - 1, 0, n - 1);
    zvZentavis::CloseDown();
    wxEntryCleanup();
    return 0;
}
