// The plot utilities of the shell: the material inspector's 500 x 500
// colour map of the thermal oxide (the evaluations alone, and with the
// chart window), and the live scan graph taking 10,000 points on each of four
// rising curves, with the number of full redraws its rescaling needed.
// Best of three runs.  Run under Xvfb:
//   xvfb-run -a bench_plotutilities_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "guibench.h"
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsmater.h"
#include "tessolan/shell/tsmaterinspect.h"
#include "tessolan/shell/tsmodeplot.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zventavis.h"
#include "benchcase.h"

int main(int argc, char** argv)
{
    if (!guibench::StartToolkit(argc, argv)) return 1;
    zvInitialise(nullptr, nullptr);
    tsRegisterProgramResources();
    if (!zrLoadResourceChapter("tsdialogswxr", "WXRDATA", nullptr, zrMainProgramModule())) {
        std::fprintf(stderr, "no resources\n");
        return 1;
    }
    auto* top = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 600));
    wxTheApp->SetTopWindow(top);
    top->Show();
    guibench::Pump();

    // ---- inspector grid
    Materbase::setNewMaterFn(NewMater);
    MaterInspectSettings::FileName() = ZR_SOURCE_DIR "/examples/materials/silicon.mat";
    MaterInspectSettings::NX1() = benchcase::Pick(500, 20);
    MaterInspectSettings::NX2() = benchcase::Pick(500, 20);
    MaterInspectDlg* d = OpenMaterialInspector();
    MaterInspectSettings::MaterialName() = "oxide";
    d->funcChoice = 1;  // refractive index
    d->FillPlotChoices();
    static_cast<DDialogB*>(d)->SetData();  // the rows of the function
    d->FindMaterial();
    if (!d->GetMaterial()) {
        std::fprintf(stderr, "no oxide: %s\n", zrerr().chars());
        return 1;
    }
    double grid = 1e9, plot = 1e9;
    for (int run = 0; run < benchcase::Reps(3); ++run) {
        const auto t = std::chrono::steady_clock::now();
        d->EvaluateGrid(1, 2);  // wavelength by temperature
        grid = std::min(grid, guibench::Seconds(t));
        // The whole plot: the grid again and the colour map window.
        d->plotChoice = 3;  // 2D: X1:wavelength X2:temperature
        const auto p = std::chrono::steady_clock::now();
        d->Plot();
        guibench::Pump();
        plot = std::min(plot, guibench::Seconds(p));
    }
    if (zrerr()) std::fprintf(stderr, "%s", zrerr().chars_and_reset());
    const float corner = d->GridValue(1, 1);
    const double l = 1.4, expect = std::sqrt(1 + 1.0996 * l * l / (l * l - 0.0092));
    std::printf("inspector 500 x 500 colour map of the oxide index: evaluations %.1f ms, evaluations and chart "
                "%.1f ms (target < 1000); n(1.4 um, 15 C) = %.6f, Sellmeier %.6f\n",
                1e3 * grid, 1e3 * plot, double(corner), expect);
    d->Destroy();
    guibench::Pump();

    // ---- live graph
    auto* frame = new zvFrame(top, "scan", 600, 400, false);
    auto* graph = new ScanGraph;
    frame->Insert(graph, true, 0);
    frame->Show();
    guibench::Pump();
    const int n = benchcase::Pick(10000, 100), curves = 4;
    double perPoint = 1e9;
    int redraws = 0;
    for (int run = 0; run < benchcase::Reps(3); ++run) {
        graph->StartPlot(curves, 0, n, 0, 0);
        const auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            for (int c = 1; c <= curves; ++c) graph->AddPoint(c, i, c * (1.0 + i) + std::sqrt(double(i)));
        perPoint = std::min(perPoint, guibench::Seconds(t) / (double(n) * curves));
        redraws = graph->FullRedraws();
        guibench::Pump();
    }
    std::printf("live graph, %d points on each of %d rising curves: %.2f us per point (target < 20), "
                "%d full redraws in the last run (grows like log n)\n",
                n, curves, 1e6 * perPoint, redraws);
    // Redraw counts for growing runs: about a constant number per decade.
    for (int m : benchcase::Sizes({100, 1000, 10000})) {
        graph->StartPlot(1, 0, m, 0, 0);
        const int before = graph->FullRedraws();
        for (int i = 0; i < m; ++i) graph->AddPoint(1, i, 1.0 + i);
        std::printf("  %6d points: %d full redraws\n", m, graph->FullRedraws() - before);
    }
    frame->Destroy();
    top->Destroy();
    guibench::Pump();
    zvZentavis::CloseDown();
    wxEntryCleanup();
    return 0;
}
