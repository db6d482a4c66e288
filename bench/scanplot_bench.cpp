// Timings of the device scanner window on 1,000 stored steps of a device
// with 10 modes and 10 plot entries: the results display (the values of
// every entry at every step and the chart built from them), and one redraw
// of the live progress graph at step 1,000.  Runs the program's application
// class in this process (under a virtual display) and prints its figures.
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/xrc/xmlres.h>

#include "guibench.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/shell/prjnodeframe.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/scanner/svscanframe.h"
#include "zrcore/app/zrappbase.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "benchcase.h"

namespace {

// Answers a message box with OK without showing it, since nobody is there to close it and the run
// would hang.
int QuietBox(const wxString&, const wxString&, long, wxWindow*) { return wxOK; }

// The plot dialog confirmed at once, as a user pressing OK.
class OkHook : public wxModalDialogHook {
protected:
    // wxWidgets calls this before a modal dialog is shown. The return value alone would end the
    // dialog without running its OK handler, so the button event is sent first; ProcessEvent
    // returns when the handler is done. Any result other than wxID_NONE keeps the dialog off the
    // screen and becomes the result of ShowModal.
    int Enter(wxDialog* d) override
    {
        if (wxWindow* ok = d->FindWindow(wxXmlResource::GetXRCID("IDOK"))) {
            wxCommandEvent e(wxEVT_BUTTON, ok->GetId());
            e.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(e);
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

int main()
{
    // A writable array, because mkdtemp replaces the X characters in place. The settings path is
    // set before the application object exists, so the run works on its own settings file.
    char home[] = "/tmp/tessolan_scanbench_XXXXXX";
    if (!mkdtemp(home)) return 1;
    AppClass::setSettingsPath((std::string(home) + "/TESSOLAN.conf").c_str());
    // wxEntryStart takes argc by reference, and static storage keeps the arguments valid for the
    // whole run.
    static int argc = 1;
    static char name[] = "tessolan";
    static char* argv[] = {name, nullptr};
    auto* app = new AppClass;
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // SetActiveTarget hands back the former log target, which the caller then owns and must
    // delete. Log target and message box are replaced before CallOnInit so that they already apply
    // during start-up.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    zrSetMessageBoxSeam(QuietBox);
    if (!wxTheApp->CallOnInit()) return 1;
    svRegisterScanFrames();
    OkHook hook;
    hook.Register();
    guibench::Pump();

    zrCommandObject& cmd = zrAppBase::getCommandObj();
    cmd.Execute("app.addsubnode(\"tessolan_prj\",\"bench\")");
    cmd.Execute("app.subnodes[1].addsubnode(\"SVScanNode\",\"scan\")");
    if (zrerr()) {
        std::fprintf(stderr, "%s\n", zrerr().chars());
        return 1;
    }
    auto* node = dynamic_cast<SVScanNode*>(app->getProjectManager()->getNodes()[1]->getNodes()[1]);
    if (!node) return 1;
    // 1,000 steps of a 10-mode device: the output vectors turn their phases
    // along the scan.
    const int steps = benchcase::Pick(1000, 10), modes = 10;
    node->nLeftModes = node->nRightModes = modes;
    for (int j = 1; j <= steps; ++j) {
        // Runs from 0 to 1 with both ends included: of 1,000 steps the first gives 0/999 and the
        // last 999/999. It needs at least two steps.
        const double x = double(j - 1) / (steps - 1);
        SVGenscanData d;
        d.lhsvec = Vector<std::complex<double>>(modes);
        d.rhsvec = Vector<std::complex<double>>(modes);
        for (int k = 1; k <= modes; ++k) {
            // Mode k has magnitude 1/k and a phase that grows k times as fast as that of mode 1:
            // at x = 1 mode 10 reaches 115 rad, about 18 turns. The left vector is a hundred times
            // smaller and turns the other way.
            d.rhsvec[k] = std::polar(1.0 / k, 11.5 * x * k);
            d.lhsvec[k] = std::polar(0.01 / k, -3.0 * x * k);
        }
        // The two arrays are matched by position, so each step appends to both.
        node->xdata.append(x);
        node->ydata.append(d);
    }
    cmd.Execute("app.subnodes[1].subnodes[1].findorcreateview()");
    guibench::Pump();
    zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
    auto* frame = view ? dynamic_cast<SVScanFrame*>(view->getFrame()) : nullptr;
    if (!frame) {
        std::fprintf(stderr, "no scanner window\n");
        return 1;
    }
    frame->sameScale = false;
    for (int k = 1; k <= modes; ++k) {
        SVSmatCpt c;
        c.outputMode = k;
        // Odd modes plot NORM and even ones ARG, five entries of each.
        c.profile = k % 2 ? SVSmatCpt::NORM : SVSmatCpt::ARG;
        frame->PlotList().append(c);
    }

    auto t0 = std::chrono::steady_clock::now();
    wxCommandEvent display(wxEVT_MENU, 22);
    // ProcessEvent runs the handler to its end, so the time covers the whole display, including
    // any dialog that OkHook answers.
    frame->GetEventHandler()->ProcessEvent(display);
    const double shown = guibench::Seconds(t0);
    std::printf("results display of %d stored steps x %d plot entries: %.4f s (limit 0.2 s), %zu curves%s\n", steps,
                frame->PlotList().size(), shown, frame->resultY.size(), frame->lastChart ? "" : " NO CHART");

    // Event 0 is sent before the clock starts, so the figure holds event 1 alone, with all the
    // steps already stored.
    frame->OnScanEvent(0);
    t0 = std::chrono::steady_clock::now();
    frame->OnScanEvent(1);
    const double redraw = guibench::Seconds(t0);
    std::printf("progress redraw at step %d (%d segments): %.4f s (limit 0.02 s)\n", steps, frame->Graph()->segments,
                redraw);
    frame->OnScanEvent(2);

    hook.Unregister();
    // The node belongs to the project, so this is its last use before the project closes.
    node->ClearResults();
    app->getProjectManager()->ProjectCloseAll();
    guibench::Pump();
    app->OnExit();
    wxEntryCleanup();
    // Comes after OnExit and wxEntryCleanup, so that files written to the directory during
    // shutdown go too.
    std::system(("rm -rf '" + std::string(home) + "'").c_str());
    return 0;
}
