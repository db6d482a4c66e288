// A chart frame with ten widgets, each a framed x-y plot with axes and a
// 10,000-point curve: the time to record all ten plots, to repaint the
// canvas (every display list played into its back buffer), and to resize
// the frame and repaint at the new size.  Best of five runs.  Run under Xvfb:
//   xvfb-run -a bench_chart_widget_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "guibench.h"
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "benchcase.h"

namespace {

void RecordPlot(zvZentavisW& w, int k, const std::vector<double>& x)
{
    w.Clear();
    w.OpenGraph(0);
    w.SetXAxis(0, 10, 0, "x", 0, 0);
    w.SetYAxis(-1.2, 1.2, 0, "y", 0x100, 0);
    for (size_t i = 0; i < x.size(); ++i) {
        const double y = std::sin(x[i] * (1 + k)) * std::exp(-0.1 * x[i]);
        if (i == 0)
            w.Move(x[i], y, 0);
        else
            w.Draw(x[i], y, 0);
    }
    w.CloseGraph();
}

double Repaint(zvCanvas* canvas)
{
    const wxSize s = canvas->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    wxMemoryDC dc(bmp);
    const auto t = std::chrono::steady_clock::now();
    canvas->PaintAll(dc);
    const double secs = guibench::Seconds(t);
    dc.SelectObject(wxNullBitmap);
    return secs;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!guibench::StartToolkit(argc, argv)) return 1;
    zvInitialise(nullptr, nullptr);

    auto* frame = new zvFrame(nullptr, "ten charts", 1000, 700, false);
    std::vector<zvZentavisW*> widgets;
    for (int k = 0; k < benchcase::Reps(10); ++k) {
        auto* w = new zvZentavisW;
        widgets.push_back(w);
        const float x1 = 0.2f * float(k % 5), y1 = 0.5f * float(k / 5);
        frame->GetCanvas()->InsertWidget(w, true, x1, y1, x1 + 0.2f, y1 + 0.5f);
    }
    guibench::Pump();
    std::vector<double> x(benchcase::Pick<size_t>(10000, 100));
    for (size_t i = 0; i < x.size(); ++i) x[i] = 10.0 * double(i) / double(x.size() - 1);

    double record = 1e9, repaint = 1e9, resize = 1e9;
    for (int run = 0; run < benchcase::Reps(5); ++run) {
        const auto t = std::chrono::steady_clock::now();
        for (int k = 0; k < benchcase::Reps(10); ++k) RecordPlot(*widgets[size_t(k)], k, x);
        record = std::min(record, guibench::Seconds(t));
        repaint = std::min(repaint, Repaint(frame->GetCanvas()));
        const auto r = std::chrono::steady_clock::now();
        frame->SetSize(run % 2 ? wxSize(1000, 700) : wxSize(1200, 840));
        guibench::Pump();
        Repaint(frame->GetCanvas());
        resize = std::min(resize, guibench::Seconds(r));
    }
    size_t bytes = 0;
    for (zvZentavisW* w : widgets) bytes += w->GetList()->end;
    std::printf("10 widgets of 10000-point curves (%zu list bytes): record all %.1f ms (target < 50), "
                "repaint %.1f ms (target < 40), resize and repaint %.1f ms (target < 40)\n",
                bytes, 1e3 * record, 1e3 * repaint, 1e3 * resize);
    frame->Destroy();
    guibench::Pump();
    zvZentavis::CloseDown();
    wxEntryCleanup();
    return 0;
}
