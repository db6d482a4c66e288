// The mode finder's root scan: a 401-point scan of W on the slab guide U
// (three slices between metal walls) and on a silicon rib at 20 slab modes
// per slice, each followed by one refinement, with the plot kept in the
// window's back buffer (wgScanPlotBuffer) and brought up to date as the
// window's paints do: when the event pump lets a paint through (every
// 0.2 s during a run) and once when the scan ends.
// Prints the time per point, the engine's share (its W evaluations and its
// preparation), the work outside the engine (plot, bookkeeping) as a share
// of the engine's time, and the new evaluations of the refinement (its new
// midpoints only: 400).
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
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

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

// The finder with the window's buffer; a paint is let through at most every
// 0.2 s, as the run indicator pumps the event loop.
class BenchFinder : public wgModeFinderCore {
public:
    BenchFinder(ModeFinderSettings& s, wgEVlistImpl& l) : wgModeFinderCore(s, l, nullptr) { buffer.Create(560, 260); }
    void DrawScan(int mode) override
    {
        buffer.Request(mode, current);
        const Clock::time_point t0 = Clock::now();
        if (std::chrono::duration<double>(t0 - lastPaint).count() < 0.2) return;
        Paint();
        lastPaint = t0;
    }
    void Paint() { buffer.Update(current); }
    wgCalcEngine* PrepareEngine(const wgSolverParms& p) override
    {
        const Clock::time_point t0 = Clock::now();
        wgCalcEngine* e = wgModeFinderCore::PrepareEngine(p);
        prepSeconds += Since(t0);
        return e;
    }
    Clock::time_point lastPaint{};
    double prepSeconds = 0;
    wgScanPlotBuffer buffer;
};

bool ok = true;

void Run(const char* name, zrRefPtr<RWGuide> g, double a, double b)
{
    wgEVlistImpl* l = dynamic_cast<wgEVlistImpl*>(g->getEVlist());
    ModeFinderSettings s;
    s.solverParms = l->svp;
    s.startRe = a;
    s.endRe = b;
    s.nSteps = benchcase::Pick(401, 11);
    BenchFinder f(s, *l);
    // The window has painted before this scan starts (fonts, pens and the
    // toolkit's drawing code warm): a small record drawn once.
    {
        MMScanData warm;
        warm.Init(a, b, 3, l->svp);
        for (int i = 0; i < 3; ++i)
            warm.Insert(a + i * (b - a) / 2, bigcomplex(std::complex<double>(i - 1.0, 0.5)), bigdouble(1.0 + i));
        warm.top1 = warm.top2 = warm.top3 = bigcomplex(std::complex<double>(1.0, 1.0));
        warm.minimum = -1;
        warm.maximum = 2;
        f.buffer.Update(&warm);
        f.buffer.Update(f.current);
    }
    f.buffer.seconds = 0;
    f.buffer.fullDraws = f.buffer.segmentDraws = 0;

    const Clock::time_point t0 = Clock::now();
    const solverbench::Work scan = solverbench::Measure([&] {
        f.Scan(false);
        f.Paint();
    });
    const double t1 = Since(t0);
    const double w1 = f.wSeconds, p1 = f.prepSeconds, d1 = f.buffer.seconds;
    const int full1 = f.buffer.fullDraws, seg1 = f.buffer.segmentDraws;
    const long calls = f.wCalls;
    const Clock::time_point t2 = Clock::now();
    const solverbench::Work refine = solverbench::Measure([&] {
        f.Scan(true);
        f.Paint();
    });
    const double t3 = Since(t2);
    const double w3 = f.wSeconds - w1, p3 = f.prepSeconds - p1, d3 = f.buffer.seconds - d1;
    if (zrerr()) std::printf("%s: error %s\n", name, zrerr().chars(true));
    const double e1 = w1 + p1, e3 = w3 + p3;
    std::printf(
        "%-4s scan %d points: %.3f ms/point, %ld W builds; engine %.1f ms (W %.1f, preparation %.1f) = "
        "%.1f%%; outside the engine %.2f%% of the engine time (plot %.2f ms in %d full and %d partial "
        "updates)\n",
        name, f.current->count > 401 ? 401 : f.current->count, 1e3 * t1 / 401, scan.wBuilds, 1e3 * e1, 1e3 * w1,
        1e3 * p1, 100 * e1 / t1, 100 * (t1 - e1) / e1, 1e3 * d1, full1, seg1);
    std::printf(
        "%-4s refinement to %d points: %ld new evaluations, %ld W builds, %.3f ms/new point; outside the "
        "engine %.2f%% (plot %.2f ms in %d full and %d partial updates)\n",
        name, f.current->planned, f.wCalls - calls, refine.wBuilds, 1e3 * t3 / double(f.wCalls - calls),
        100 * (t3 - e3) / e3, 1e3 * d3, f.buffer.fullDraws - full1, f.buffer.segmentDraws - seg1);
    if (!benchcase::Smallest()) {
        // Each point a scan shows is one build of W: the scan's 401 and the
        // refinement's 400 new midpoints, met exactly on the Zen, Haswell and
        // Prescott kernels alike (no margin: the count is the scan's points).
        char what[80];
        std::snprintf(what, sizeof what, "rootscan_bench %s: W builds of the scan", name);
        ok &= solverbench::Figure(what, double(scan.wBuilds), "", 401);
        std::snprintf(what, sizeof what, "rootscan_bench %s: W builds of the refinement", name);
        ok &= solverbench::Figure(what, double(refine.wBuilds), "", 400);
    }
    // One full paint of the refined record, for scale.
    f.buffer.Invalidate();
    const Clock::time_point t4 = Clock::now();
    f.buffer.Update(f.current);
    std::printf("%-4s one full paint of %d samples: %.2f ms\n", name, f.current->count, 1e3 * Since(t4));
}

}  // namespace

int main(int argc, char** argv)
{
    solverbench::StartAsProgram(argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 1;
    wgEvalType = 1;
    const std::vector<Layer> slab = {{1.444, 2.0}, {3.476, 0.22}, {1.444, 2.0}};
    Run("U", Guide({{0.2, slab}, {0.2, slab}, {0.2, slab}}, "V2 20 0 1"), 2.0, 3.3);
    const std::vector<Layer> side = {{1.444, 2.0}, {3.476, 0.09}, {1.444, 1.13}},
                             centre = {{1.444, 2.0}, {3.476, 0.22}, {1.444, 1.0}};
    Run("rib", Guide({{2.0, side}, {0.5, centre}, {2.0, side}}, "V2 20 0 1"), 2.0, 3.0);
    wxEntryCleanup();
    return ok ? 0 : 1;
}
