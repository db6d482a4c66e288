// Drawing waveguide cross-sections into a chart's display list: a shape
// guide of 2,000 ellipses (each outline 120 points) and a slice guide of
// 1,000 slices, alternately etched.  Prints the milliseconds per drawing,
// best of five.  Run under Xvfb:
//   xvfb-run -a bench_wgdraw_bench
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "benchcase.h"

namespace {

// Keeps the shortest run, since load from other processes can only lengthen one. The guide is
// shared by the runs, but each draws into a new chart, made before the clock starts, so no run
// adds to the list of the one before.
double BestMs(WGuide& g, double w, double h)
{
    double best = 1e300;
    for (int run = 0; run < benchcase::Reps(5); ++run) {
        zvZentavisW chart;
        const auto t0 = std::chrono::steady_clock::now();
        DrawWGStructure(&g, &chart, 0, 0, w, h, 0, 0, -1);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ms);
        // Printed once the time is taken, so the output is not part of it.
        if (run == 0) std::printf("  display list: %u bytes\n", unsigned(chart.GetList()->end));
    }
    return best;
}

wgLayer Layer(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object must be set before wxEntryStart, which would otherwise look for one
    // to create; CallOnInit then runs only if the start succeeded.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    zvInitialise(nullptr, nullptr);

    MWGuide shapes;
    shapes.width = 100.0;
    shapes.height = 100.0;
    const int nShapes = benchcase::Pick(2000, 20), nSlices = benchcase::Pick(1000, 10);
    for (int i = 0; i < nShapes; ++i) {
        // Rows of 50: i = 123 is column 23 of row 2 and gets 47 and 6. The last, i = 1999, gets 99
        // and 98.5, still inside the 100 x 100 guide. Shape numbers start at 1, hence i + 1.
        shapes.InsertNewShape(i + 1, "ellipse", 1 + (i % 50) * 2.0, 1 + (i / 50) * 2.5);
        shapes.GetShape(i + 1)->nr = DStensor(zrParameter<double>(1.4 + 0.001 * (i % 100)));
    }
    shapes.Prepare(true, 0);
    // The count is checked too, so that a guide with shapes missing is not timed as the full one.
    if (zrerr() || shapes.nShapes() != nShapes) {
        std::fprintf(stderr, "shape guide not built: %s\n", zrerr().chars());
        return 1;
    }
    std::printf("shape guide, 2000 ellipses of 120 points:\n");
    const double shapeMs = BestMs(shapes, 100, 100);
    std::printf("  %.2f ms per drawing (target < 50 ms)\n", shapeMs);

    RWGuide slices;
    zrRefPtr<wgSlabWG> slab(new wgSlabWG);
    slab->AppendLayer(Layer(2, 1.45));
    slab->AppendLayer(Layer(0.22, 3.48));
    slab->AppendLayer(Layer(1, 1.45));
    // All slices are given the same slab. At full size 1000 widths of 0.1 make 100, and the layers
    // 2 + 0.22 + 1 make 3.22, the extents passed to BestMs below.
    for (int i = 1; i <= nSlices; ++i) {
        slices.InsertSlice(i, slab.get());
        slices.SetSliceWidth(i, zrParameter<double>(0.1));
        slices.SetSliceEtch(i, zrParameter<double>(i % 2 ? 0.0 : 1.1));
    }
    if (zrerr() || slices.nSlices() != nSlices) {
        std::fprintf(stderr, "slice guide not built: %s\n", zrerr().chars());
        return 1;
    }
    std::printf("slice guide, 1000 slices:\n");
    const double sliceMs = BestMs(slices, 100, 3.22);
    std::printf("  %.2f ms per drawing (target < 50 ms)\n", sliceMs);

    // Shut down in the reverse order of the start: the chart library first, then wxWidgets.
    zvZentavis::CloseDown();
    wxEntryCleanup();
    return 0;
}
