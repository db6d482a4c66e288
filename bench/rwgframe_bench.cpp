// The slice waveguide editor's costs: the rebuild of its slice canvas for a
// guide of 1,000 slices of 20 layers (limit 30 ms) and the RIX preview of
// the rib of examples/waveguides/si_rib.prj at 400 x 400 steps (limit
// 0.5 s).  Runs the program's application class in this process on the
// display; prints its figures.
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "appbench.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "tessolan/windows/rwgframe/wgframe.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "benchcase.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Runs queued events and idle handlers in four passes, since a handler may queue work that a later
// pass has to run. The fixed count bounds the time even when an idle handler keeps asking for
// more.
void Pump()
{
    for (int i = 0; i < 4; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// Executes one script command and turns the global error state into a result. A failure is printed
// and then reset, because an error left set would make the next command look failed as well.
bool Run(const std::string& text)
{
    zrAppBase::getCommandObj().Execute(text.c_str());
    if (!zrerr()) return true;
    std::printf("%s: %s\n", text.c_str(), zrerr().chars());
    zrerr().reset();
    return false;
}

// A project of one slice guide: n slices of 0.01 um sharing one local slab
// of m layers of 0.05 um alternating between two indices.
std::string WriteWideGuide(const std::string& dir, int n, int m)
{
    const std::string path = dir + "/wide.prj";
    // The stream's destructor flushes and closes the file on return, so the project is complete on
    // disk before OpenFirstNode reads it.
    std::ofstream f(path);
    f << "begin <zrApplicationInfo(1.1)>\n  TESSOLAN 6.0.1\n  16/12/2026 12:00:00\nend\n";
    f << "begin <tessolan_prj(1.0)> \"wide\"\n  begin <rwguideNode(1.0)> \"wide\"\n    begin <rwg_wguide(2.0)>\n";
    f << "      \"\" -1000\n      METALWALL 0\n      METALWALL 0\n      MAGWALL 0\n      MAGWALL 0\n";
    // Every third slice (i = 3, 6, 9 and so on) gets 0.1 in the second column and the others 0.
    // The last column is 1 on each line, and a single slabwg block follows the list.
    for (int i = 1; i <= n; ++i) f << "      0.01 " << (i % 3 == 0 ? "0.1" : "0") << " 1\n";
    f << "      ENDSLICELIST\n      begin <slabwg(3.3)>\n";
    // Odd layers get 1.5 and even ones 3.4, so 20 layers hold ten of each and are 1 um thick in
    // total.
    for (int j = 1; j <= m; ++j) f << "        0.05 " << (j % 2 ? "1.5 0" : "3.4 0") << " 0\n";
    f << "      end\n    end\n";
    f << "    begin <zidod_parms(1.3)>\n      1 0 0 100\n      N(1e+50) N(-1e+50)\n      10 0 120 90\n";
    f << "      1.55 0 RVEC 0 0\n    end\n  end\nend\n";
    return path;
}

// Returns the window of the project's first node, or null when a command fails, the node has no
// view or its frame is of another type.
template <class Frame>
Frame* OpenFirstNode(const std::string& project, const char* path)
{
    zrProjectManager* manager = static_cast<AppClass*>(wxTheApp)->getProjectManager();
    // Projects left open would shift the numbering, and app.subnodes[1] would then not be the
    // project opened below.
    manager->ProjectCloseAll();
    Pump();
    if (!Run("app.openproject(\"" + project + "\")")) return nullptr;
    if (!Run(std::string(path) + ".findorcreateview()")) return nullptr;
    Pump();
    // This lookup is fixed, so the path given by the caller must name the same node, as
    // app.subnodes[1].subnodes[1] does.
    zrProjectNode* node = manager->getNodes()[1]->getNodes()[1];
    zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
    return view ? dynamic_cast<Frame*>(view->getFrame()) : nullptr;
}

}  // namespace

int main(int, char** argv)
{
    const std::string dir = guibench::StartProgram(argv, "tessolan_rwgbench");
    if (dir.empty()) return 1;
    auto* app = static_cast<AppClass*>(wxTheApp);
    // Becomes 1 when a guide does not open or a result has the wrong size; the time limits are
    // only printed and do not change it.
    int status = 0;

    // The slice canvas of 1,000 slices of 20 layers.
    const int kSlices = benchcase::Pick(1000, 10), kLayers = benchcase::Pick(20, 3);
    if (auto* frame = OpenFirstNode<RWGuideFrame>(WriteWideGuide(dir, kSlices, kLayers), "app.subnodes[1].subnodes[1]")) {
        RwgCanvas* canvas = frame->getSliceCanvas();
        const int kRebuilds = benchcase::Reps(20);
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < kRebuilds; ++k) canvas->Rebuild(false);
        const double rebuild = Seconds(t0) / kRebuilds;
        // The object count is checked against kSlices below, so that a rebuild which leaves slices
        // out does not pass as a fast one.
        const int objects = canvas->getLayer(2).getNumObjects();
        const wxSize size = canvas->GetClientSize();
        // A client area of zero width or height would give an invalid bitmap, hence at least one
        // pixel each way.
        wxBitmap bmp(std::max(1, size.x), std::max(1, size.y), 24);
        const Clock::time_point t1 = Clock::now();
        {
            // The DC lives only in this block, so the paint time includes its creation and
            // release.
            wxMemoryDC dc(bmp);
            canvas->DoPaint(&dc, RectT<int>(0, 0, size.x, size.y), false, true, true);
        }
        const double paint = Seconds(t1);
        std::printf("slice canvas, %d slices of %d layers: rebuild %.3f ms (limit 30 ms), %.3f us per slice; "
                    "one paint %.3f ms\n",
                    objects, kLayers, 1e3 * rebuild, 1e6 * rebuild / kSlices, 1e3 * paint);
        if (objects != kSlices) {
            std::printf("  ERROR: %d slice objects\n", objects);
            status = 1;
        }
    } else {
        std::printf("the wide guide did not open\n");
        status = 1;
    }

    // The RIX preview of the rib at 400 x 400 steps.
    const std::string rib = std::string(ZR_SOURCE_DIR) + "/examples/waveguides/si_rib.prj";
    if (auto* frame = OpenFirstNode<RWGuideFrame>(rib, "app.subnodes[1].subnodes[1]")) {
        const int rix = benchcase::Pick(400, 20);
        // Set before the view is built and updated. 400 steps give 401 sample positions each way.
        frame->rixNx = frame->rixNy = rix;
        const wxPoint p = frame->GetPosition();
        const wxSize s = frame->GetSize();
        // A square window as high as the frame, placed against its right edge: a frame at x = 100
        // and 800 wide puts it at x = 900.
        auto* view = new wgRIXView(frame, p.x + s.x, p.y, s.y, s.y);
        frame->setRIXView(view);
        // Events queued by the new window run here, outside the timed updates.
        Pump();
        const int kRuns = benchcase::Reps(3);
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < kRuns; ++k) view->Update();
        const double preview = Seconds(t0) / kRuns;
        // 401 x 401 is 160,801 samples, so the limit of 0.5 s allows about 3.1 us for each.
        const double samples = double(rix + 1) * (rix + 1);
        // Must be read before the reset below, which clears the error it tests.
        const bool wrong = zrerr() || view->getValues().size() != size_t(rix + 1);
        std::printf("RIX preview of the rib at %d x %d: %.3f s (limit 0.5 s), %.3f us per sample%s\n", rix, rix,
                    preview, 1e6 * preview / samples, wrong ? " ERROR" : "");
        if (wrong) status = 1;
        zrerr().reset();
    } else {
        std::printf("the rib did not open\n");
        status = 1;
    }

    // wxWidgets deletes closed top-level windows later, from its event processing, so the pump has
    // to run while the application object still works.
    static_cast<AppClass*>(wxTheApp)->getProjectManager()->ProjectCloseAll();
    Pump();
    app->OnExit();
    wxEntryCleanup();
    return status;
}
