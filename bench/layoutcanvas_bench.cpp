// The layout window's canvas on a layout of 500 shapes (a cladding and 499
// small cores in rows along a 100 um layout): the rebuild of the plan view
// (limit 50 ms) with and without the snap grid's dots, of the side view and
// of the calculation grid once the layout is cut into sections.  Runs the program's application class in
// this process on the display; prints ms per rebuild.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "appbench.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/layoutwindow/svlayoutcanvas.h"
#include "tessolan/windows/layoutwindow/svlayoutframe.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "benchcase.h"

void svRegisterLayoutFrames();

namespace {

bool Run(const std::string& text)
{
    zrAppBase::getCommandObj().Execute(text.c_str());
    if (!zrerr()) return true;
    std::printf("%s: %s\n", text.c_str(), zrerr().chars());
    zrerr().reset();
    return false;
}

double MsPerRebuild(SVLayoutCanvas* c, int n, bool paint = true)
{
    const auto t = std::chrono::steady_clock::now();
    for (int k = 0; k < n; ++k) c->RebuildView(paint);
    return 1e3 * guibench::Seconds(t) / n;
}

}  // namespace

int main(int, char** argv)
{
    svRegisterLayoutFrames();
    const std::string dir = guibench::StartProgram(argv, "layoutcanvas_bench");
    if (dir.empty()) return 0;
    auto* app = static_cast<AppClass*>(wxTheApp);

    const int kShapes = benchcase::Pick(500, 5);
    const std::string prj = std::string(ZR_SOURCE_DIR) + "/examples/waveguides/u_slab3.prj";
    const std::string lay = "app.subnodes[1].subnodes[2]";
    bool built = Run("app.openproject(\"" + prj + "\")") && Run("app.subnodes[1].addsubnode(\"SVLayoutNode\",\"lay\")") &&
                 Run(lay + ".cdev.width = 100") && Run(lay + ".cdev.height = 10") &&
                 Run(lay + ".cdev.insertshape(1,\"rectangle\",50,0)") && Run(lay + ".cdev.shapes[1].width = 100") &&
                 Run(lay + ".cdev.shapes[1].height = 10");
    // Cores of 0.3 x 0.5 um, 50 to a row, 10 rows; each inserted first so
    // that it lies over the cladding.
    for (int i = 0; built && i < kShapes - 1; ++i) {
        const double z = 1 + 2 * (i % 50), x = -4.5 + (i / 50);
        built = Run(lay + ".cdev.insertshape(1,\"rectangle\"," + std::to_string(z) + "," + std::to_string(x) + ")") &&
                Run(lay + ".cdev.shapes[1].width = 0.3") && Run(lay + ".cdev.shapes[1].height = 0.5") &&
                Run(lay + ".cdev.shapes[1].nr11 = 1.6");
    }
    SVLayoutFrame* frame = nullptr;
    if (built && Run(lay + ".findorcreateview()")) {
        guibench::Pump();
        zrProjectNode* node = app->getProjectManager()->getNodes()[1]->getNodes()[2];
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
        frame = view ? dynamic_cast<SVLayoutFrame*>(view->getFrame()) : nullptr;
    }
    int status = 0;
    if (!frame || frame->getLayout()->shapeGuide.nShapes() != kShapes) {
        std::printf("the layout of %d shapes did not open\n", kShapes);
        status = 1;
    } else {
        SVLayoutCanvas* c = frame->getCanvas();
        const int kRebuilds = benchcase::Reps(20);
        std::printf("layout canvas, %d shapes:\n", frame->getLayout()->shapeGuide.nShapes());
        // With snap to grid on (as the program starts) the plan shows a dot
        // at every snap step; most of the time goes there.
        const bool snap = MwgCanvas::snapToGrid;
        MwgCanvas::snapToGrid = true;
        const double plan = MsPerRebuild(c, kRebuilds);
        const int dots = c->getGridDotCount();
        std::printf("  %-34s %10.3f ms (limit 50 ms; %d grid dots)\n", "plan view rebuild", plan, dots);
        std::printf("  %-34s %10.3f ms\n", "  the same, not painted", MsPerRebuild(c, kRebuilds, false));
        MwgCanvas::snapToGrid = false;
        std::printf("  %-34s %10.3f ms\n", "plan view rebuild, snap off", MsPerRebuild(c, kRebuilds));
        MwgCanvas::snapToGrid = snap;
        frame->orientation = 2;
        std::printf("  %-34s %10.3f ms\n", "side view rebuild", MsPerRebuild(c, kRebuilds));
        frame->orientation = 1;
        frame->showCalcData = true;
        const auto t = std::chrono::steady_clock::now();
        c->RebuildView(true);
        const double first = 1e3 * guibench::Seconds(t);
        if (zrerr()) {
            std::printf("  the layout was not cut: %s", zrerr().chars());
            zrerr().reset();
            status = 1;
        } else {
            std::printf("  %-34s %10.3f ms (%d sections and joints)\n", "calc grid, cutting the layout", first,
                        frame->getLayout()->nSubElts());
            std::printf("  %-34s %10.3f ms\n", "calc grid rebuild", MsPerRebuild(c, kRebuilds));
        }
        frame->showCalcData = false;
    }

    app->getProjectManager()->ProjectCloseAll();
    guibench::Pump();
    app->OnExit();
    wxEntryCleanup();
    unlink((dir + "/TESSOLAN.conf").c_str());
    rmdir(dir.c_str());
    return status;
}
