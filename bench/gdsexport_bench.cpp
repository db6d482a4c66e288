// The GDS-II export of the device window on a long device: a periodic
// section of 100,000 periods whose cell is a 0.5 um straight section
// shifted sideways by its joint (1e5 disjoint outlines).  Prints, on a
// display, the seconds of the rendering and of the node's export, with the
// boundaries an independent reader (gdspy) counts in the file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "guibench.h"
#include "tessolan/devices/gdsoptions.h"
#include "tessolan/devices/layoutexport.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/windows/gdsexportdlg.h"
#include "zrcore/base/zrerror.h"

namespace {

long GdspyBoundaries(const std::string& path)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string cmd = python + " '" + ZR_SOURCE_DIR + "/tests/tessolan/devices/gds_readback.py' '" + path +
                            "' | awk '$1==\"boundary\"{n++} END{printf \"%d\\n\", n}'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    long n = -1;
    if (std::fscanf(p, "%ld", &n) != 1) n = -1;
    pclose(p);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    // The toolkit gets no arguments: the first one is the period count.
    int wxArgc = 1;
    if (!guibench::StartToolkit(wxArgc, argv)) return 0;
    // The period count may be given (for a quick look at a smaller case).
    const int kPeriods = argc > 1 ? std::atoi(argv[1]) : 100000;
    zrRefPtr<RWGuide> guide(new RWGuide);
    zrRefPtr<wgSlabWG> slab(new wgSlabWG);
    guide->InsertSlice(1, slab.get());
    guide->SetSliceWidth(1, zrParameter<double>(0.5));
    SVDeviceNode* node = new SVDeviceNode;
    SVcomponent& dev = *node->Component();
    auto* p = new SVperiodic;
    for (double shift : {0.6}) {
        auto* cell = new SVWGsection;
        cell->SetWG(guide.get());
        cell->length = 0.5;
        auto* joint = new SVsimpleJoint;
        joint->alignment.xoff = shift;
        p->setPelt(cell);
        p->setPelt(joint);
    }
    p->nperiod = kPeriods;
    dev.insertSubElt(p, 1);

    {
        List<List<PointT<double>>> outlines;
        const auto r = std::chrono::steady_clock::now();
        dev.RenderLayout(outlines, 0.1, 1, 0.01);
        std::printf("%-32s %10.3f s (%d outlines)\n", "render alone", guibench::Seconds(r), outlines.size());
        std::fflush(stdout);
    }
    std::printf("GDS-II export of %d periods (one 0.5 um cell each)\n", kPeriods);
    char dir[] = "/tmp/gdsexport_bench_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string path = std::string(dir) + "/bench.gds";
    GdsiiOptions o = GetGdsiiOptions();
    o.resolution_ = 1;
    o.mergeBoundaries = false;
    GdsiiOptionsScope scope(o);
    const auto t = std::chrono::steady_clock::now();
    const bool ok = ExportDeviceGds(node, path, 1, 0.01, 1);
    const double exported = guibench::Seconds(t);
    const long n = ok ? GdspyBoundaries(path) : -1;
    std::printf("%-32s %10.3f s\n", "export (render, write)", exported);
    std::printf("%-32s %10ld\n", "boundaries read back by gdspy", n);
    unlink(path.c_str());
    rmdir(dir);
    delete node;
    return ok && n == long(kPeriods) ? 0 : 1;
}
