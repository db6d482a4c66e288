// The field map of a device window on a long device: 100 waveguide
// sections of one guide (10 modes, 100 transverse samples per cut) with
// joints of random records, 200 z steps.  Prints the time of the map's
// evaluation once the modal amplitudes are known, of building its chart,
// and of a 20-frame movie of an 800 x 400 canvas with the memory it took.
// Targets: evaluation and chart each < 0.5 s; movie < 3 s within 100 MB.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "guibench.h"
#include "propbench_device.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/shell/tsmovie.h"
#include "tessolan/windows/fieldview/svfieldplot.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/zentavis/zventavis.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

using namespace propbench;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Resident memory in MB.
double ResidentMB()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * 4096.0 / (1024 * 1024);
}

class PlotBenchNode : public propbench::DeviceContext {
public:
    static inline zrClassInfo cinfo{"PlotBenchNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    PlotBenchNode() { data.SetDeviceNode(this); }
    SVfieldData data{0};
};

}  // namespace

int main(int argc, char** argv)
{
    // The BLAS restart before the toolkit starts (the engines follow it).
    zrmlStartBlasSingleThreaded(argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!guibench::StartToolkit(argc, argv)) return 0;
    zvInitialise(nullptr, nullptr);
    solverbench::StartAsProgram(argv);
    const int modes = benchcase::Pick(10, 2), sections = benchcase::Pick(100, 3);
    std::mt19937 rng(11);
    zrRefPtr<RWGuide> guide = Guide();
    zrRefPtr<SVcomponent> dev(new SVcomponent);
    std::vector<SVWGsection*> secs = BuildDevice(*dev, guide.get(), sections, modes, rng);
    for (SVWGsection* s : secs) s->settings.mlp.nx = s->settings.mlp.ny = benchcase::Pick(100, 30);
    auto* node = new PlotBenchNode;
    node->element = dev.get();
    node->lhs.inputType = SV_INPUT_VECTOR;
    node->lhs.vec.alloc(modes);
    for (int i = 1; i <= modes; ++i) node->lhs.vec[i] = Cx(1.0 / i, 0.5 / i);
    node->rhs.cpt = 1;
    auto s0 = Clock::now();
    dev->GetEvaluator()->Update(nullptr);
    std::printf("device evaluated in %.2f s\n", Seconds(s0, Clock::now()));
    node->data.coeffData.Update(nullptr);
    if (zrerr()) {
        std::printf("error: %s\n", zrerr().chars());
        return 1;
    }
    const double L = dev->GetLength();
    std::printf("device of %d sections, %d modes, length %.2f um, %d field records\n", sections, modes, L,
                node->data.size());

    SVfieldGraph graph(node, &node->data);
    graph.nzsteps = benchcase::Pick(200, 10);
    svFieldView().fieldComponent = SV_CPT_EX | SV_CPT_REAL;
    svFieldView().depthProfile = 1;
    // The mode profiles of the sections are made by the first map; the
    // second, of another component, is the map's own work.
    s0 = Clock::now();
    graph.SetView(RectT<double>(0, 2, L, -2), 1);
    std::printf("first map (with the mode profiles) in %.2f s\n", Seconds(s0, Clock::now()));
    svFieldView().fieldComponent = SV_CPT_EY | SV_CPT_REAL;
    auto t0 = Clock::now();
    graph.SetView(RectT<double>(0, 2, L, -2), 1);
    const double evaluate = Seconds(t0, Clock::now());
    if (zrerr()) {
        std::printf("error: %s\n", zrerr().chars());
        return 1;
    }
    long samples = 0;
    for (int i = 1; i <= graph.Profiles().size(); ++i)
        samples += long(graph.Profiles()[i].zaxis.get_ubd() + 1) * (graph.Profiles()[i].xaxis.get_ubd() + 1);
    t0 = Clock::now();
    graph.BuildChart(0.25);
    const double chart = Seconds(t0, Clock::now());
    std::printf("field map: %d profiles, %ld samples; evaluation %.3f s, chart %.3f s (targets < 0.5 s)\n",
                graph.Profiles().size(), samples, evaluate, chart);

    // A movie of 20 frames on an 800 x 400 canvas.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "field map", wxDefaultPosition, wxSize(820, 440));
    auto* canvas = new uiCanvas(frame, wxDefaultPosition, wxSize(800, 400), 0, false);
    canvas->SetSize(800, 400);
    const int layer = canvas->AddLayer(2);
    graph.Resize(RectT<double>(0, 2, L, -2));
    canvas->AddObject(&graph, layer, false);
    canvas->setContainerRect(RectT<double>(0, 2, L, -2), 0, 0);
    frame->Show();
    guibench::Pump();
    MovieContainer movie;
    const double before = ResidentMB();
    t0 = Clock::now();
    const int kFrames = benchcase::Pick(20, 2);
    movie.AllocateFrames(kFrames, 800, 400);
    for (int k = 1; k <= kFrames; ++k) {
        graph.BuildChart(double(k - 1) / kFrames);
        wxMemoryDC dc(*movie.getFrame(k));
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        canvas->DoPaint(&dc, RectT<int>(0, 0, 800, 400), false, true, true);
    }
    const double movieSeconds = Seconds(t0, Clock::now());
    const double grown = ResidentMB() - before;
    std::printf("movie of %d frames 800 x 400: %.3f s (target < 3 s), memory %.1f MB (target < 100 MB)\n", kFrames,
                movieSeconds, grown);
    canvas->ClearObjects();
    frame->Destroy();
    guibench::Pump();
    return 0;
}
