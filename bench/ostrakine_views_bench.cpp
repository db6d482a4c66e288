// The optimiser window's costs on a 10,000-evaluation global run of Branin
// (under a virtual display): opening the window with the replay into all
// views (aim: under 2 s), the final box-mode redraw of 10,000 points (under
// 0.5 s), what the open window with the box mode shown adds to a live run
// of 10,000 evaluations (under 3 s), and re-sorting the 10,000 rows of the
// data view (under 1 s).  Prints its figures.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/notebook.h>

#include "ostrakine/osentry.h"
#include "ostrakine/ostrakinenode.h"
#include "ostrakine/windows/oswindows.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrvarnode.h"
#include "benchcase.h"

namespace {

// Builds a project tree in memory, holding variables, a notes node and an optimiser, and drives
// the optimiser through script commands while a steady clock times each stage. The same problem
// runs twice: once without a view, as the baseline, and once with the window open, so that the
// difference shows what the views add. In between, the window is opened, redrawn and re-sorted on
// the points of the first run. The stages depend on their order, since each uses the points, view,
// sort order or notebook page that an earlier one left behind.
const TBlockSig kSig{"osvbench", 1, 0};
class Project : public zrProject {
public:
    static ZRObject* Make() { return new Project; }
    static inline zrClassInfo cinfo{"OsViewsBenchProject", &zrProject::cinfo_zrProject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
};

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Handling an event or an idle pass can queue more work, so one round may not be enough. The fixed
// three rounds also keep an idle handler that always asks for more from hanging the program.
void Pump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before wxEntryStart, as no application macro supplies
    // one here. No main loop is entered either, so queued events and idle work wait for Pump.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    zrRegisterCoreResources();
    osRegisterResources();
    zrLoadResourceChapter("optdialogswxr", "XRCDATA", nullptr, OstrakineHandle);
    auto* top = new wxFrame(nullptr, wxID_ANY, "top");
    wxTheApp->SetTopWindow(top);
    char tmpl[] = "/tmp/osviews_bench_XXXXXX";
    // mkdtemp fills in the X characters in place, so tmpl must be a writable array, and d points
    // into it.
    const char* d = mkdtemp(tmpl);
    if (!d) return 1;
    const std::string dir = d;
    SFHandler::InitialiseCacheDir((dir + "/cache").c_str());

    auto* manager = new zrProjectManager;
    zrMetaDataTable& t = manager->getMetaDataTable();
    // Null-terminated lists of the classes a node may be placed under: the project goes under the
    // manager, the other three kinds under a project.
    zrClassInfo* projectParents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
    zrClassInfo* nodeParents[] = {zrProject::getStaticClassInfo(), nullptr};
    t.AddNode(new zrMetaData(&Project::cinfo, projectParents, nullptr, nullptr, kSig, "Bench project", 0, "osvb"));
    t.AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
    t.AddNode(new zrMetaData(zrNotesNode::getStaticClassInfo(), nodeParents, nullptr, nullptr,
                             zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
    const zrProjectNodeInfo info = OstrakineNodeInfo().GetInfo();
    t.AddNode(new zrMetaData(info.classInfo, nodeParents, OptimiserNodeView::getStaticClassInfo(), nullptr, info.sig,
                             info.label, info.flags, info.suffix));
    auto* views = new zrNodeViewManager;
    auto* command = new zrCommandObject(manager);
    // With both settings off, a failing command is left for run to detect through zrerr.
    command->Settings().pauseOnError = false;
    command->Settings().stopOnError = false;
    zrGetAppServices().commandObject = command;
    auto* project = new Project;
    project->setName("P");
    manager->AddNode(project);
    auto* vars = new zrVariablesNode;
    vars->setName("vars");
    project->AddNode(vars);
    vars->AddVariable("x");
    vars->SetVariable("x", "0");
    vars->AddVariable("y");
    vars->SetVariable("y", "0");
    // An error is printed and reset, so that it is not reported again for the next command. The
    // sequence carries on after a failure.
    auto run = [&](const std::string& s) {
        command->Execute(s.c_str());
        if (int(zrerr())) {
            std::fprintf(stderr, "%s: %s", s.c_str(), zrerr().chars());
            zrerr().reset();
        }
    };
    // The order counts: the nodes exist before opt refers to one of them, and f is created before
    // it is given its expression and chosen as the objective. As a check of the expression, x = 0
    // and y = 0 give 36 + 9.602 + 10 = 55.602.
    for (const char* c : {
             "app.findnode(\"P\").addsubnode(\"notesTB\",\"src\")",
             "app.findnode(\"P\").addsubnode(\"SVOptimiser\",\"opt\")",
             "Ref& opt = app.findnode(\"P/opt\")",
             "opt.params.sourcenode=\"src\"",
             "opt.params.addindepvar(\"x\",-5,10,0)",
             "opt.params.addindepvar(\"y\",0,15,0)",
             "opt.params.createuserobjfunc(\"f\")",
             "opt.params.getuserobjfunc(\"f\").setobjfunc(\"(y-5.1/(4*3.14159265358979**2)*x**2+5/"
             "3.14159265358979*x-6)**2+10*(1-1/(8*3.14159265358979))*cos(x)+10\")",
             "opt.params.setobjfunc(\"f\")",
             "opt.params.optmethod=2",
             "opt.params.minboxsize=1e-9",
             "opt.params.precision=1e-14",
         })
        run(c);
    run("opt.params.maxfnevals=" + std::to_string(benchcase::Pick(10000, 20)));
    // Since run carries on after errors, a node that could not be added first shows here, as a
    // null pointer.
    auto* opt = dynamic_cast<OptimiserNode*>(project->FindNode("opt", nullptr, nullptr));
    if (!opt) return 1;

    auto t0 = std::chrono::steady_clock::now();
    run("opt.run()");
    const double bare = Seconds(t0);
    // The size is read from the stored points, not taken from maxfnevals, so the figures below
    // state the number really held.
    const int n = opt->getPointList().size();
    std::printf("global run of Branin without the window: %d points, %.3f s\n", n, bare);

    t0 = std::chrono::steady_clock::now();
    run("opt.findorcreateview()");
    // Pumped before the clock is read, so that work queued by opening the window counts towards
    // the figure.
    Pump();
    const double open = Seconds(t0);
    std::printf("opening the window with the replay into all views: %.3f s (aim < 2 s)\n", open);
    zrNodeView* v = views->FindNodeViewForObject(opt);
    auto* frame = v ? dynamic_cast<OptimiserNodeFrame*>(v->getFrame()) : nullptr;
    if (!frame) return 1;
    OptimiserPanel* panel = frame->getPanel();
    HyperCubeOutputPanel* cube = panel->getHyperCubeView();

    cube->SetMode(1);  // the replay sorts the points and draws once
    t0 = std::chrono::steady_clock::now();
    cube->DrawBoxes();
    std::printf("box-mode redraw of %d points: %.3f s (aim < 0.5 s)\n", n, Seconds(t0));

    // The data view shown, so that the re-sort's repaint is counted too.
    panel->getNotebook()->SetSelection(2);
    Pump();
    DataOutputPanel* data = panel->getDataView();
    t0 = std::chrono::steady_clock::now();
    data->SortByListColumn(1);
    // Update repaints the invalidated area at once; otherwise the paint would wait for a later
    // event and fall outside the timing.
    data->getTable()->Update();
    std::printf("re-sorting %d rows by value (header click, with the repaint): %.3f s (aim < 1 s)\n", n, Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    // The table is still sorted by value from the step above, which is the case this figure is
    // meant to cover.
    data->ReplayRun();
    data->getTable()->Update();
    std::printf("replaying %d rows into the table sorted by value (after a column choice): %.3f s\n", n,
                Seconds(t0));

    panel->getNotebook()->SetSelection(1);
    // Done before the clock starts, so that dropping the first run is not charged to the live one.
    run("opt.deletecachedrun()");
    t0 = std::chrono::steady_clock::now();
    run("opt.run()");
    // Read without a Pump, so work still queued when the run returns is left out, unlike in the
    // opening figure.
    const double live = Seconds(t0);
    std::printf("live run with the window open, box mode shown: %.3f s, %.3f s more than without (aim < 3 s); "
                "%d box redraws\n",
                live, live - bare, cube->getBoxRedraws());

    // The view goes before its manager, and the shared pointer to the command object is cleared
    // before that object is deleted. The command object was built on the project manager, so it
    // goes first of those two.
    v->Undisplay();
    Pump();
    delete views;
    zrGetAppServices().commandObject = nullptr;
    command->CloseConnection();
    delete command;
    delete manager;
    zrClearClipboard();
    SFHandler::InitialiseCacheDir("");
    std::system(("rm -rf '" + dir + "'").c_str());
    // Destroy on a top-level window only schedules the deletion; the Pump that follows carries it
    // out while the toolkit is still up.
    top->Destroy();
    Pump();
    wxEntryCleanup();
    return 0;
}
