// The GDS-II export of the device window on long devices: a periodic
// section whose cell is a 0.5 um straight section shifted sideways by its
// joint, so that n periods render to n disjoint outlines.  Runs the
// program's application class in this process on the display and prints:
// - for 1,000, 10,000 and 100,000 outlines, the seconds until the export
//   dialog's polygon preview ("Preview") and the floating layout preview
//   (tool 59) are drawn, with the outlines each holds, and of a redraw of
//   the layout preview as a device change asks for it;
// - for 100,000 periods, the seconds of the rendering alone and of the
//   node's export, with the boundaries an independent reader (gdspy)
//   counts in the file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

#include "appbench.h"
#include "tessolan/devices/gdsoptions.h"
#include "tessolan/devices/layoutexport.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/windows/layoutwindow/gdsexportdlg.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/canvas/zrpolygonpreview.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "benchcase.h"

void svRegisterDeviceFrames();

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

bool Run(const std::string& text)
{
    zrAppBase::getCommandObj().Execute(text.c_str());
    if (!zrerr()) return true;
    std::printf("%s: %s\n", text.c_str(), zrerr().chars());
    zrerr().reset();
    return false;
}

// The device's elements replaced by one periodic section of n periods.
void MakePeriodic(SVcomponent& dev, RWGuide* guide, int n)
{
    while (dev.nElts() > 0) dev.deleteSubElt(1);
    auto* p = new SVperiodic;
    auto* cell = new SVWGsection;
    cell->SetWG(guide);
    cell->length = 0.5;
    auto* joint = new SVsimpleJoint;
    joint->alignment.xoff = 0.6;
    p->setPelt(cell);
    p->setPelt(joint);
    p->nperiod = n;
    dev.insertSubElt(p, 1);
}

// The display's events handled too (sizes, paints), until the window
// stands painted.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->Yield(true);
        guibench::Pump();
    }
}

int ObjectsOn(uiCanvas* c, int layer)
{
    return c && layer >= 1 && layer <= c->getNumLayers() ? c->getLayer(layer).getNumObjects() : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    svRegisterDeviceFrames();
    const std::string dir = guibench::StartProgram(argv, "gdsexport_bench");
    if (dir.empty()) return 0;
    auto* app = static_cast<AppClass*>(wxTheApp);
    // The largest count may be given (for a quick look at smaller cases).
    const int kMost = argc > 1 ? std::atoi(argv[1]) : benchcase::Pick(100000, 1000);
    int status = 0;

    zrRefPtr<RWGuide> guide(new RWGuide);
    zrRefPtr<wgSlabWG> slab(new wgSlabWG);
    guide->InsertSlice(1, slab.get());
    guide->SetSliceWidth(1, zrParameter<double>(0.5));

    const std::string rib = std::string(ZR_SOURCE_DIR) + "/examples/waveguides/si_rib.prj";
    zrProjectManager* manager = app->getProjectManager();
    SVDeviceFrame* frame = nullptr;
    SVDeviceNode* node = nullptr;
    if (Run("app.openproject(\"" + rib + "\")") && Run("app.subnodes[1].addsubnode(\"SVdeviceNode\",\"dev\")") &&
        Run("app.subnodes[1].subnodes[2].findorcreateview()")) {
        guibench::Pump();
        node = dynamic_cast<SVDeviceNode*>(manager->getNodes()[1]->getNodes()[2]);
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
        frame = view ? dynamic_cast<SVDeviceFrame*>(view->getFrame()) : nullptr;
    }
    if (!frame) {
        std::printf("the device window did not open\n");
        return 1;
    }

    std::printf("%-10s %22s %22s %14s\n", "outlines", "export preview (s)", "layout preview (s)", "redrawn (s)");
    for (int n : {1000, 10000, 100000}) {
        if (n > kMost) break;
        MakePeriodic(*node->Component(), guide.get(), n);
        guibench::Pump();
        auto t = std::chrono::steady_clock::now();
        wxDialog* d = ShowGDSPreview(frame, "GDS-II Preview", 0.1, 1, 0.01);
        Settle();
        const double exportPreview = guibench::Seconds(t);
        auto* pd = dynamic_cast<zrPolygonPreviewDialog*>(d);
        const int shown = pd ? ObjectsOn(pd->getCanvas(), 2) : -1;
        if (d) d->Destroy();
        guibench::Pump();

        t = std::chrono::steady_clock::now();
        auto* p = new SVDevicePreviewFrame(frame);
        p->Show();
        Settle();
        const double layoutPreview = guibench::Seconds(t);
        // Redrawn as a device change redraws it, on the screen.
        t = std::chrono::steady_clock::now();
        p->RefreshPreview();
        Settle();
        const double layoutRefresh = guibench::Seconds(t);
        const int drawn = ObjectsOn(p->getCanvas(), p->getPolygonLayer());
        p->Destroy();
        guibench::Pump();
        std::printf("%-10d %14.3f (%6d) %14.3f (%6d) %14.3f\n", n, exportPreview, shown, layoutPreview, drawn,
                    layoutRefresh);
        std::fflush(stdout);
        if (shown != n || drawn != n) status = 1;
        zrerr().reset();
    }

    const int kPeriods = kMost;
    MakePeriodic(*node->Component(), guide.get(), kPeriods);
    {
        List<List<PointT<double>>> outlines;
        const auto r = std::chrono::steady_clock::now();
        node->Component()->RenderLayout(outlines, 0.1, 1, 0.01);
        std::printf("%-32s %10.3f s (%d outlines)\n", "render alone", guibench::Seconds(r), outlines.size());
        std::fflush(stdout);
    }
    std::printf("GDS-II export of %d periods (one 0.5 um cell each)\n", kPeriods);
    const std::string path = dir + "/bench.gds";
    GdsiiOptions o = GetGdsiiOptions();
    o.resolution_ = 1;
    o.mergeBoundaries = false;
    {
        GdsiiOptionsScope scope(o);
        const auto t = std::chrono::steady_clock::now();
        const bool ok = ExportDeviceGds(node, path, 1, 0.01, 1);
        const double exported = guibench::Seconds(t);
        const long n = ok ? GdspyBoundaries(path) : -1;
        std::printf("%-32s %10.3f s\n", "export (render, write)", exported);
        std::printf("%-32s %10ld\n", "boundaries read back by gdspy", n);
        if (!ok || n != long(kPeriods)) status = 1;
    }
    unlink(path.c_str());

    manager->ProjectCloseAll();
    guibench::Pump();
    app->OnExit();
    wxEntryCleanup();
    unlink((dir + "/TESSOLAN.conf").c_str());
    rmdir(dir.c_str());
    return status;
}
