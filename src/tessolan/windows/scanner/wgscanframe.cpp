/*
 * Ties a waveguide scanner node to its window. Panel buttons and toolbar tools lead to
 * OnFrameCommand or to small frame methods, which mostly act by running text commands on the
 * node's command name. One plot list serves two drawings: the live graph, fed by events while the
 * scan command runs, and the results chart, computed afterwards point by point from the node.
 * Panel edits are committed before an action reads the node. Failures collect in zrerr, which the
 * command handlers show once the action has returned.
 */
#include "tessolan/windows/scanner/wgscanframe.h"

#include <algorithm>
#include <filesystem>

#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/devices/wgscannode.h"
#include "tessolan/shell/tsfpguard.h"
#include "tessolan/shell/tsweightedit.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/scanner/scanframeparts.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchartwindow.h"

zrClassInfo WGScanFrame::cinfo_WGScanFrame("WGScanFrame", &PrjNodeFrame::cinfo_PrjNodeFrame, nullptr, nullptr);

namespace {

// The panel hands back the frame it was constructed with as a void pointer, so the cast is valid
// only while the constructor passes a WGScanFrame there.
ZRString WgPanelPath(void* live, void* frame) { return static_cast<WGScanFrame*>(frame)->ValuePath(live); }

// Edits the shared x and nearest-step values in place. The name stays in the dialog's own buffer,
// which GenerateIntermediate reads after DoExecute.
class GenerateWgxDlg : public FMMDialog {
public:
    GenerateWgxDlg(wxWindow* parent, bool hasPoints) : FMMDialog(parent, "IDD_GENWGX")
    {
        // The length comes from sizeof, so name has to remain an array; a pointer would pass the
        // pointer's size instead.
        DConnect(name, "IDC_NAME", int(sizeof name));
        DConnect(WGScanIntermediateX(), "IDC_XVALUE", "%.14g");
        // Without scan points there is no step to align to.
        if (!hasPoints) WGScanNearestStep() = 0;
        // The reset above changes the shared setting itself, so alignment stays off in later
        // openings too, until it is turned on again.
        DConnect(WGScanNearestStep(), "IDC_ALIGNX");
        EnableScanControl(*this, "IDC_ALIGNX", hasPoints);
    }
    // OK with no name, or one no node can have, keeps the dialog open.
    wxString CheckInput() override { return FMMDialog::CheckInput() + IntermediateNameRefusal(*this); }
    char name[100] = "";
};

}  // namespace

// Each result is zero or a single bit, so the needs of several plot entries on one mode can be
// combined with OR: types 4 and 8 give 4 | 64 = 68. Zero asks for no extra mode data.
int ModeDataFlags(int type, int solverId)
{
    switch (type) {
        case 1:
            return 2;
        // The test is on bit 8 of the id: 9 contains it and gives 0, while 1 does not and gives 2.
        // StartScan passes 0 and so gets 2 here.
        case 3:
            // A complex solver's eigenvalue carries the loss.
            return (solverId & 8) ? 0 : 2;
        case 4:
            return 4;
        case 5:
            return 8;
        case 6:
            return 32;
        case 7:
            return 16;
        case 8:
        // Both types share one flag, and it is the one that lifts StartScan's level to 2.
        case 9:
            return 64;
        case 10:
            return 128;
        default:
            return 0;
    }
}

// Returns a reference to one static value, so what is entered in one window is offered in the
// next. The initial 0 need not lie in a scan's range, since GenerateIntermediate clamps it before
// use.
double& WGScanIntermediateX()
{
    static double x = 0;
    return x;
}

int& WGScanNearestStep()
{
    static int n = 1;
    return n;
}

// ------------------------------------------------------------ panel

WGScanPanel::WGScanPanel(WGScanFrame* f, wxWindow* parent, ZRCommandBase* cmds, zrNameSpace* space,
                         zrEventSource* events)
    : CMPanel(parent, "IDP_WGSCAN", WgPanelPath, f, cmds, space, events), frame(f)
{
}

// Button clicks and a new scanner mode are handled here; other events go straight to the base
// class. While something runs, all of them are dropped.
void WGScanPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (running) return;
    const bool button = event.GetEventType() == wxEVT_BUTTON;
    const bool choice = name == "IDC_SCANNERMODE" && event.GetEventType() == wxEVT_COMBOBOX;
    if (!button && !choice) {
        CMPanel::OnCommand(control, name, event);
        return;
    }
    // The values must reach the node first: SetScannerModeControls, for one, reads scannermode
    // from the node and not from the control.
    GetData();
    if (choice)
        frame->SetScannerModeControls();
    else if (name == "IDC_EDITWG1")
        frame->OnFrameCommand(10);
    else if (name == "IDC_EDITWG2")
        frame->OnFrameCommand(11);
    else if (name == "IDC_SETWG1")
        frame->ChooseGuide(1);
    else if (name == "IDC_SETWG2")
        frame->ChooseGuide(2);
    else if (name == "IDC_REPLICATE")
        RunScanCommand(frame->Cmd() + ".replicate");
    else if (name == "IDC_ITPFUNCTION")
        frame->EditInterpolation();
    else if (name == "IDC_ITPPLOT")
        frame->PlotInterpolation();
    else
        CMPanel::OnCommand(control, name, event);
    if (zrerr()) zrerr().display(1);
}

// ------------------------------------------------------------ frame

void WGScanFrame::WGScanFrameListener::OnEvent(zrEvent& e, int) { frame->OnScanEvent(e); }

// Builds the window in dependent steps: node, panel, bindings, canvas, toolbar, graph. Without a
// scanner node it returns early with panel, canvas and graph still null, which is why other
// methods test these pointers.
WGScanFrame::WGScanFrame(zrNodeView* view, wxWindow* parent) : PrjNodeFrame(view, parent, true, 400, 300)
{
    node = dynamic_cast<WGScanNode*>(view ? view->getProjectNode() : nullptr);
    if (!node) {
        CodeError("WGScanFrame", "wgscanframe", __LINE__);
        return;
    }
    if (wxMenuBar* bar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("IDM_WGSITEM")) SetMenuBar(bar);
    const std::string cmd = Cmd();
    panel = new WGScanPanel(this, this, ScanCommands(), node->GetNameSpace(), &node->getEventNode());
    // The order of the items carries meaning: the first stands for scannermode 0, the second for
    // the nonzero value that SetScannerModeControls treats as a parameter scan. They are in place
    // before the panel is bound.
    if (auto* c = wxDynamicCast(panel->FindChild("IDC_SCANNERMODE"), wxComboBox)) {
        c->Clear();
        c->Append("scan between two waveguides");
        c->Append("scan a parameter");
    }
    static const ScanPanelBinding bindings[] = {
        {"IDC_WGFNAME1", "wgname1", nullptr}, {"IDC_WGFNAME2", "wgname2", nullptr}, {"IDC_NSTEP", "nsteps", nullptr},
        {"IDC_XSTART", "xstart", "%.14g"},    {"IDC_XEND", "xend", "%.14g"},        {"IDC_XLABEL", "xlabel", nullptr},
        {"IDC_SCANNERMODE", "scannermode", nullptr}};
    // panelValues is handed over here and is the table in which ValuePath later looks up a live
    // value's pointer.
    ConnectScanPanel(*panel, cmd, bindings, panelValues);
    canvas = MakeScanCanvas(this, *panel);
    if (wxToolBar* bar = getToolBar()) {
        // The tool ids are the same numbers OnFrameCommand switches on and SetScannerModeControls
        // disables, so a changed id has to change in all three places.
        bar->SetToolBitmapSize(wxSize(24, 20));
        const wxColour green = *wxGREEN, red(255, 0, 0);
        zrAddTool(bar, 13, "IDB_EditPars", &green, "set scanner options", zrCoreModule());
        zrAddTool(bar, 10, "IDB_TSwg1", &green, "edit start waveguide", zrMainProgramModule());
        zrAddTool(bar, 11, "IDB_TSwg2", &green, "edit end waveguide", zrMainProgramModule());
        zrAddTool(bar, 14, "IDB_TSreplwg", &green, "replicate waveguide", zrMainProgramModule());
        zrAddTool(bar, 21, "IDB_runscript", &red, "run the scanner", zrCoreModule());
        zrAddTool(bar, 12, "IDB_TSinterwg", &green, "edit intermediate waveguide", zrMainProgramModule());
        zrAddTool(bar, 22, "IDB_THplottemp", &green, "display data", zrMainProgramModule());
        bar->Realize();
    }
    Fit();
    graph = new ScanGraph;
    canvas->InsertWidget(graph, false, 0.0f, 0.0f, 1.0f, 1.0f);
    Centre(wxBOTH);
    Bind(wxEVT_SIZE, &WGScanFrame::OnSize, this);
    // Comes last because it touches panel controls and toolbar tools, which must exist by then.
    SetScannerModeControls();
}

WGScanFrame::~WGScanFrame()
{
    // The canvas has to let go of the graph before the graph is deleted, or it would keep a
    // pointer to freed memory. After an early return from the constructor both pointers are null
    // and nothing happens.
    if (canvas && graph) canvas->RemoveWidget(graph);
    delete graph;
    graph = nullptr;
    listener.RemoveAllSources();
}

// Asked from the node at every call instead of being stored, so a command is built with the name
// the node has at that moment.
std::string WGScanFrame::Cmd() const { return getCommandName(node).Chars(); }

ZRString WGScanFrame::ValuePath(void* live) const { return ScanValuePath(panelValues, Cmd(), live); }

void WGScanFrame::OnSize(wxSizeEvent& event)
{
    // Skip lets the default size handling run as well.
    event.Skip();
    if (panel && canvas) LayoutScanFrame(GetClientSize(), *panel, *canvas);
}

void WGScanFrame::OnRefreshView()
{
    if (panel) panel->SetData();
}

void WGScanFrame::SetScannerModeControls()
{
    if (!node || !panel) return;
    const bool param = node->scannermode != 0;
    SetScanModeLabels(*panel, param);
    // These controls serve the scan between two waveguides and are disabled for a parameter scan.
    // The tools 11, 14 and 12 below follow the same rule, so both lists have to be kept in step.
    for (const char* c : {"IDC_SETWG2", "IDC_EDITWG2", "IDC_WGFNAME2", "IDC_REPLICATE", "IDC_ITPFUNCTION", "IDC_ITPPLOT"})
        EnableScanControl(*panel, c, !param);
    if (wxToolBar* bar = getToolBar())
        for (int id : {11, 14, 12}) bar->EnableTool(id, !param);
}

void WGScanFrame::ChooseGuide(int which)
{
    // The choice is assigned through a command beginning with the node's name and .wgname1= or
    // .wgname2=, not by writing the member here.
    ChooseScanItem(*panel, node, "choose a waveguide", which == 1 ? node->wgname1 : node->wgname2,
                   WGuideNode::getStaticClassInfo(), Cmd() + (which == 1 ? ".wgname1=" : ".wgname2="));
}

void WGScanFrame::EditInterpolation()
{
    EditWeightFuncPV(ZRString((Cmd() + ".itpfunc").c_str()), this, panel->GetNameSpace(), ScanCommands());
    // Raised whether or not the function was changed, as the editor's outcome is not examined
    // here.
    RaisePropChanged(node->getEventNode());
}

void WGScanFrame::PlotInterpolation()
{
    // The function may read files named relative to the project.
    std::error_code ec;
    // The current directory belongs to the whole process, so it is remembered and put back after
    // the plot. The error_code overloads do not throw; if the directory cannot be read, before is
    // empty and the restore is skipped.
    const std::filesystem::path before = std::filesystem::current_path(ec);
    if (zrProject* root = node->getRootProject()) {
        const std::filesystem::path dir = std::filesystem::path(root->getFilename().Chars()).parent_path();
        // A project file name without a directory part gives an empty path, and the current
        // directory is then left alone.
        if (!dir.empty()) std::filesystem::current_path(dir, ec);
    }
    PlotWeightFunction(node->itpfunc);
    if (!before.empty()) std::filesystem::current_path(before, ec);
}

void WGScanFrame::ShowGuide(bool start)
{
    ShowScanItem(start ? node->FindStartItem(false) : node->FindEndItem(false));
}

// Commits the panel, then dispatches by id. Showing a guide works during a run, whereas the five
// actions that scan, generate or open dialogs return silently. Ids passed on to the base class
// skip the error display at the end.
void WGScanFrame::OnFrameCommand(int id)
{
    if (!node) {
        PrjNodeFrame::OnFrameCommand(id);
        return;
    }
    if (panel) {
        panel->GetData();
        if (panel->Refused()) return;  // the panel said why; nothing runs on the old values
    }
    switch (id) {
        case 10:
        case 11:
            ShowGuide(id == 10);
            break;
        case 12:
        case 13:
        case 14:
        case 21:
        case 22:
            if (running) return;
            if (id == 12) GenerateIntermediate();
            if (id == 13) ScannerOptions();
            if (id == 14) RunScanCommand(Cmd() + ".replicate");
            if (id == 21) StartScan();
            if (id == 22) DisplayResults(true);
            break;
        default:
            PrjNodeFrame::OnFrameCommand(id);
            return;
    }
    if (zrerr()) zrerr().display(1);
}

void WGScanFrame::ScannerOptions()
{
    if (zrerr()) return;
    auto* d = new CMDialog(this, "IDD_WGSCANOPTIONS", ScanCommands(), GetNameSpace(), &node->getEventNode());
    const std::string cmd = Cmd();
    d->ConnectPV(ZRString((cmd + ".minstep").c_str()), "IDC_MINSTEP", "%.14g");
    d->ConnectPV(ZRString((cmd + ".kinktol").c_str()), "IDC_KINKTOL", "%.14g");
    d->ConnectPV(ZRString((cmd + ".modetol").c_str()), "IDC_MODETOL", "%.14g");
    // Static, so that the array outlives this method along with the pointer to it given to
    // ConnectPV.
    static char* pol[] = {const_cast<char*>("disabled"), const_cast<char*>("enabled"), const_cast<char*>("auto")};
    // The choice binding selects among the items the control already has.
    if (auto* c = wxDynamicCast(d->FindChild("IDC_ENABLEPOL"), wxComboBox)) {
        c->Clear();
        for (char* p : pol) c->Append(p);
    }
    d->ConnectPV(ZRString((cmd + ".enablepol").c_str()), "IDC_ENABLEPOL", 3, pol);
    // A failed binding means DoExecute is never reached, so the dialog is destroyed by hand. The
    // error stays set for OnFrameCommand to show.
    if (zrerr()) {
        d->Destroy();
        return;
    }
    // A cancelled dialog raises no change event.
    if (d->DoExecute() == 1) RaisePropChanged(node->getEventNode());
}

void WGScanFrame::StartScan()
{
    // Refused here, before the outputs are asked for, with what to do.
    if (!node->CheckScanInputs()) {
        zrerr().display();
        return;
    }
    // The question is asked only when stored points would be lost; a first scan starts without it.
    if (node->NPoints() > 0 &&
        zrMessageBox("WARNING: this will delete all previous scan data.\nContinue?", "", wxOK | wxCANCEL, this) !=
            wxOK)
        return;
    // The 0 stands where DisplayResults passes the number of tracked modes, which this scan has
    // yet to produce.
    auto* d = new ModePlotDlg(this, &plotList, 0, &sameScale, GetNameSpace());
    d->SetTitle("WG Scanner Results to plot");
    if (wxWindow* w = d->FindChild("IDC_PLOTMODE")) w->Hide();
    if (d->DoExecute() != 1) return;
    // The level is the highest need of any entry: 0 for no extra data, 1 for some flag, 2 once
    // flag 64 occurs. Types 4 and 9 give flags 4 and 64 and so level 2, in either order. It has to
    // be on the node before the scan command runs.
    int level = 0;
    for (int i = 1; i <= plotList.size(); ++i) {
        const int flags = ModeDataFlags(plotList[i].type, 0);
        if (flags != 0) level = std::max(level, 1);
        if (flags == 64) level = std::max(level, 2);
    }
    node->calcmodedata = level;
    // The listener is attached just for the duration of the command, so the live graph takes no
    // events from the node at other times.
    listener.ListenTo(node->getScanEvents(), 0, 0);
    RunScanCommand(Cmd() + ".scan");
    listener.RemoveSource(node->getScanEvents());
    if (!zrerr()) DisplayResults(false);
}

// Evaluates each plot entry along x and charts the curves. With nstep nonzero the chart has nstep
// + 1 evenly spaced points, otherwise exactly the stored ones. withDialog is false right after a
// scan, when the entries have just been chosen.
void WGScanFrame::DisplayResults(bool withDialog)
{
    const int stored = node->NPoints();
    // Two points are the least that make a curve.
    if (stored < 2) return;
    const int count = node->nstep != 0 ? node->nstep + 1 : stored;
    const int c = node->nTrackedModes;
    if (withDialog) {
        auto* d = new ModePlotDlg(this, &plotList, c, &sameScale, GetNameSpace());
        d->SetTitle("WG Scanner Results");
        if (wxWindow* w = d->FindChild("IDC_PLOTMODE")) w->Hide();
        if (d->DoExecute() != 1) return;
    }
    const List<wgEval>& firstModes = *node->ydata[1].evlist;
    // One set of flags per mode of the first stored step, collecting what all entries on that mode
    // need. The size is at least 1, so an empty first step still gives a valid array.
    Array1d<int> levels(1, std::max(firstModes.size(), 1));
    for (int i = 1; i <= levels.get_ubd(); ++i) levels[i] = 0;
    for (int i = 1; i <= plotList.size(); ++i) {
        const int m = plotList[i].mode;
        // A single entry outside 1 to the tracked mode count stops the whole display before any
        // point is computed.
        if (m < 1 || m > c) {
            zrerr().set("consistent mode number %d out of range\n", m);
            return;
        }
        if (m <= firstModes.size()) levels[m] |= ModeDataFlags(plotList[i].type, firstModes[m].solverParms.solvid);
    }
    std::vector<float> xs;
    std::vector<std::vector<double>> ys(static_cast<size_t>(plotList.size()));
    bool warned = false;
    // The x values are fixed before any point is computed: a point between
    // stored steps is inserted into the node's lists.
    std::vector<double> at(static_cast<size_t>(count), 0.0);
    // With xstart 1, xend 2 and nstep 4 there are 5 points, and l = 2 gives 1 + 1 * 1 / 4 = 1.25.
    // The last point falls on xend.
    for (int l = 1; l <= count; ++l)
        at[size_t(l - 1)] = node->nstep == 0 ? node->xdata[l]
                                             : node->xstart + (node->xend - node->xstart) * (l - 1) / (count - 1);
    for (int l = 1; l <= count; ++l) {
        List<wgEval>* modes = nullptr;
        node->ModeListAt(modes, at[size_t(l - 1)], levels);
        // Ends the loop but keeps the points already gathered; the chart is plotted only if no
        // error is set.
        if (!modes || zrerr()) break;
        xs.push_back(float(at[size_t(l - 1)]));
        for (int i = 1; i <= plotList.size(); ++i) {
            std::vector<double>& y = ys[size_t(i - 1)];
            const modePlotCpt& e = plotList[i];
            if (modes->size() < e.mode) {
                // Repeats the curve's previous value, or 0 at the first point, so that every curve
                // keeps as many values as xs. The warning appears once per display, however many
                // values are filled in.
                y.push_back(y.empty() ? 0.0 : y.back());
                if (!warned) warnfn("some modes were not found at some scanpointscorresponding value is interpolated");
                warned = true;
                continue;
            }
            y.push_back(Plotval((*modes)[e.mode], e.type));
        }
    }
    // Placed after the loop, so it also runs when the loop broke off early.
    node->ResetScanVariable();
    const int points = int(xs.size());
    if (points > 1 && plotList.size() > 0) {
        resultX = xs;
        resultY = ys;
        resultTitles.clear();
        for (int i = 1; i <= plotList.size(); ++i) {
            const char* name = ModePlotTypeName(plotList[i].type);
            ZRString t;
            t.sprintf("%s, mode %d", name ? name : "", plotList[i].mode);
            resultTitles.push_back(t.Chars());
        }
        tsToolkitFPGuard guard;
        auto* chart = new zvChart(this, "WG Scan Results", 0, points - 1, -1, -1);
        chart->SetGraphTitle("WG Scan Results");
        chart->oneYScale = sameScale ? 1 : 0;
        chart->SetXData(resultX.data(), node->xlabel, 0);
        for (size_t k = 0; k < resultY.size(); ++k) {
            const std::vector<float> y(resultY[k].begin(), resultY[k].end());
            chart->SetYData(y.data(), resultTitles[k].c_str(), 0);
        }
        if (!zrerr()) chart->Plot(false);
        lastChart = chart;
    } else if (!zrerr()) {
        // Reached only when no earlier error is set, so a failed step keeps its own message.
        zrerr().set("no data to display");
    }
}

void WGScanFrame::GenerateIntermediate()
{
    double& x = WGScanIntermediateX();
    const double lo = std::min(node->xstart, node->xend), hi = std::max(node->xstart, node->xend);
    // The bounds were sorted first because a scan may run downwards and clamp needs the lower one
    // first. With xstart 2, xend 1 and x = 0 the result is 1. It is written back to the shared
    // value the dialog is about to show.
    x = std::clamp(x, lo, hi);
    auto* d = new GenerateWgxDlg(this, node->NPoints() > 0);
    if (d->DoExecute() != 1) return;
    const std::string name = d->name;
    zrProjectNode* parent = node->getParent();
    if (!AcceptIntermediateName(name, parent, this)) return;
    // The command has the form .generatewgx(1.5,1,"name"): x, the nearest-step setting, and the
    // quoted name.
    RunScanCommand(Cmd() + ".generatewgx(" + numtoA(x).Chars() + "," + std::to_string(WGScanNearestStep()) + ",\"" +
                 name + "\")");
    if (zrerr() || !parent) return;
    // The command returns no node here, so the new one is found by its name under the scanner's
    // parent.
    if (zrProjectNode* made = parent->FindNode(ZRString(name.c_str()), nullptr, nullptr))
        if (zrNodeViewManager* m = zrNodeViewManager::getNodeViewManager()) m->ShowView(made, true);
}

// ------------------------------------------------------------ progress

void WGScanFrame::OnScanEvent(zrEvent& e)
{
    if (!graph) return;
    // The cast relies on the listener being attached to nothing but the node's scan events.
    auto* ev = static_cast<WGScanEvent*>(&e);
    tsToolkitFPGuard guard;
    if (e.id == 0) {
        // Opens one curve per plot entry. AddPoint below uses the same 1-based index, so the list
        // must not change between this event and the last one.
        graph->StartPlot(plotList.size(), ev->xstart, ev->xend, 0, 0);
    } else if (e.id == 1) {
        // Each followed mode feeds the curves of the entries that plot its
        // consistent number, each with its own quantity.
        if (!ev->mode) return;
        for (int i = 1; i <= plotList.size(); ++i)
            if (plotList[i].mode == ev->modeIndex) graph->AddPoint(i, ev->x, Plotval(*ev->mode, plotList[i].type));
    } else if (e.id == 2) {
        CloseLivePlot(graph);
    }
}
