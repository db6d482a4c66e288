// The mode finder's root scan: a 401-point scan of W on the slab guide U
// (three slices between metal walls) and on a silicon rib, each followed by
// one refinement, with the plot drawn into a back buffer as the window does.
// Prints the time per point, the engine's share of it, and the new
// evaluations of the refinement (its new midpoints only: 400).
#include <chrono>
#include <cmath>
#include <cstdio>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/windows/wgrootscandlg.h"
#include "zrcore/base/zrerror.h"

namespace {

struct Layer {
    double n, d;
};

zrRefPtr<RWGuide> Guide(const std::vector<std::pair<double, std::vector<Layer>>>& slices, const char* buff)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    int i = 0;
    for (const auto& sl : slices) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        for (const Layer& l : sl.second) {
            wgLayer w;
            w.size = l.d;
            w.nr = zrParameter<double>(l.n);
            s->AppendLayer(w);
        }
        g->InsertSlice(++i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(sl.first));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    wgEVlistImpl* l = dynamic_cast<wgEVlistImpl*>(g->getEVlist());
    l->svp.solvid = kFMMSolverIdReal | 0x40;
    l->svp.lambda = 1.55;
    l->svp.buff = buff;
    return g;
}

// The finder with the window's plot drawing into an off-screen buffer.
class BenchFinder : public wgModeFinderCore {
public:
    BenchFinder(ModeFinderSettings& s, wgEVlistImpl& l) : wgModeFinderCore(s, l, nullptr), buffer(560, 260, 24)
    {
        plot.SetFrame(0, 0, 560, 260);
        dc.SelectObject(buffer);
    }
    void DrawScan(int mode) override
    {
        const auto t0 = std::chrono::steady_clock::now();
        // As the window: a full redraw of the buffer at each paint, which
        // the event pump allows every 0.2 s during a scan.
        (void)mode;
        if (std::chrono::duration<double>(t0 - lastPaint).count() < 0.2) return;
        Paint();
        lastPaint = t0;
    }
    void Paint()
    {
        const auto t0 = std::chrono::steady_clock::now();
        plot.data = current;
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        plot.Draw(dc, 0);
        drawSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++draws[4];
    }
    std::chrono::steady_clock::time_point lastPaint{};
    wgCalcEngine* PrepareEngine(const wgSolverParms& p) override
    {
        const auto t0 = std::chrono::steady_clock::now();
        wgCalcEngine* e = wgModeFinderCore::PrepareEngine(p);
        prepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return e;
    }
    double drawSeconds = 0, prepSeconds = 0;
    int draws[5] = {0, 0, 0, 0, 0};
    wgScanPlot plot;
    wxBitmap buffer;
    wxMemoryDC dc;
};

void Run(const char* name, zrRefPtr<RWGuide> g, double a, double b)
{
    wgEVlistImpl* l = dynamic_cast<wgEVlistImpl*>(g->getEVlist());
    ModeFinderSettings s;
    s.solverParms = l->svp;
    s.startRe = a;
    s.endRe = b;
    s.nSteps = 401;
    BenchFinder f(s, *l);
    f.Paint();  // the window's first paint, before any scan (fonts and all)
    f.drawSeconds = 0;
    f.draws[4] = 0;
    using clock = std::chrono::steady_clock;
    const clock::time_point t0 = clock::now();
    f.Scan(false);
    f.Paint();
    const double t1 = std::chrono::duration<double>(clock::now() - t0).count();
    const double e1 = f.wSeconds;
    const long calls = f.wCalls;
    const clock::time_point t2 = clock::now();
    f.Scan(true);
    f.Paint();
    const double t3 = std::chrono::duration<double>(clock::now() - t2).count();
    std::printf("%-6s drawing %.1f ms in %d paints, engine preparation %.1f ms\n", name, 1e3 * f.drawSeconds,
                f.draws[4], 1e3 * f.prepSeconds);
    if (zrerr()) std::printf("%s: error %s\n", name, zrerr().chars(true));
    std::printf("%-6s scan %d points: %.3f ms/point, engine %.1f%%, outside the engine %.2f%% of the engine time\n",
                name, f.current->count > 401 ? 401 : f.current->count, 1e3 * t1 / 401, 100 * e1 / t1,
                100 * (t1 - e1) / e1);
    std::printf("%-6s refinement to %d points: %ld new evaluations, %.3f ms/new point, outside the engine %.2f%%\n",
                name, f.current->planned, f.wCalls - calls, 1e3 * t3 / double(f.wCalls - calls),
                100 * (t3 - (f.wSeconds - e1)) / (f.wSeconds - e1));
}

}  // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 1;
    tsRegisterCalcEngines(nullptr);
    wgInstallEVlistFactory();
    wgEvalType = 1;
    const std::vector<Layer> slab = {{1.444, 2.0}, {3.476, 0.22}, {1.444, 2.0}};
    Run("U", Guide({{0.2, slab}, {0.2, slab}, {0.2, slab}}, "V2 20 0 1"), 2.0, 3.3);
    const std::vector<Layer> side = {{1.444, 2.0}, {3.476, 0.09}, {1.444, 1.13}},
                             centre = {{1.444, 2.0}, {3.476, 0.22}, {1.444, 1.0}};
    Run("rib", Guide({{2.0, side}, {0.5, centre}, {2.0, side}}, "V2 20 0 1"), 2.0, 3.0);
    wxEntryCleanup();
    return 0;
}
