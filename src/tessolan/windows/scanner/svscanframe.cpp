/*
 * Turns panel edits and toolbar clicks into script commands on the scan node, and turns the node's
 * scan events back into a live drawing. The toolbar and some panel buttons meet in OnFrameCommand,
 * which commits the panel first and shows any error at its end. StartScan lets a dialog fill
 * plotList, listens to the node while the scan command runs, then has DisplayResults chart what
 * the node stored in xdata and ydata. The dialog, the progress graph and the final chart share
 * plotList and sameScale, so one choice governs all three. Node lists count from 1, the
 * std::vectors built from them from 0.
 */
#include "tessolan/windows/scanner/svscanframe.h"

#include <algorithm>

#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/devices/svscannode.h"
#include "tessolan/devices/svsectionnode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/shell/tsfpguard.h"
#include "tessolan/windows/scanner/scanframeparts.h"
#include "tessolan/windows/scanner/wgscanframe.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchartwindow.h"

zrClassInfo SVScanFrame::cinfo_SVScanFrame("SVScanFrame", &PrjNodeFrame::cinfo_PrjNodeFrame, nullptr, nullptr);

namespace {

// Callback handed to CMPanel along with the frame as an untyped pointer. The cast holds only
// because the SVScanPanel constructor passes an SVScanFrame pointer; a pointer to another class
// there would be misread.
ZRString ScanPanelPath(void* live, void* frame) { return static_cast<SVScanFrame*>(frame)->ValuePath(live); }

// The IDD_GENERATECDX dialog: the x of the new device and its node name.
class GenerateCdxDlg : public FMMDialog {
public:
    // The controls are tied to the members themselves, so xvalue starts out as the x given here
    // and the caller reads xvalue and name from the dialog after OK.
    GenerateCdxDlg(wxWindow* parent, double x) : FMMDialog(parent, "IDD_GENERATECDX"), xvalue(x)
    {
        DConnect(xvalue, "IDC_XVALUE", "%.14g");
        DConnect(name, "IDC_NAME", int(sizeof name));
    }
    // OK with no name, or one no node can have, keeps the dialog open.
    wxString CheckInput() override { return FMMDialog::CheckInput() + IntermediateNameRefusal(*this); }
    double xvalue;
    char name[100] = "";
};

class ScanOptionsDlg : public FMMDialog {
public:
    // storeSmat is a reference to the caller's flag, so OK changes that flag directly and no
    // command is involved.
    ScanOptionsDlg(wxWindow* parent, bool& storeSmat) : FMMDialog(parent, "IDD_SVSADVANCEDOPTS")
    {
        DConnect(storeSmat, "IDC_STORESMAT");
    }
};

}  // namespace

// ------------------------------------------------------------ panel

SVScanGraph::~SVScanGraph() = default;

SVScanPanel::SVScanPanel(SVScanFrame* f, wxWindow* parent, ZRCommandBase* cmds, zrNameSpace* space,
                         zrEventSource* events)
    : CMPanel(parent, "IDP_SVSCAN", ScanPanelPath, f, cmds, space, events), frame(f)
{
}

void SVScanPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // Nothing changes under a running calculation.
    if (running) return;
    // Only button clicks and a new choice of scanner mode are handled here; other events, such as
    // typing in a field, go straight to the base.
    const bool button = event.GetEventType() == wxEVT_BUTTON;
    const bool choice = name == "IDC_SCANNERMODE" && event.GetEventType() == wxEVT_COMBOBOX;
    if (!button && !choice) {
        CMPanel::OnCommand(control, name, event);
        return;
    }
    // Commits the controls before the action runs. For a mode choice this has to come first, since
    // SetScannerModeControls reads node->scannermode and would otherwise set up the controls for
    // the former mode.
    GetData();
    if (choice)
        frame->SetScannerModeControls();
    else if (name == "IDC_EDITCD1")
        frame->OnFrameCommand(10);
    else if (name == "IDC_EDITCD2")
        frame->OnFrameCommand(11);
    else if (name == "IDC_SETCD1")
        frame->ChooseDevice(1);
    else if (name == "IDC_SETCD2")
        frame->ChooseDevice(2);
    else if (name == "IDC_REPLICATE")
        RunScanCommand(frame->Cmd() + ".replicate");
    else
        CMPanel::OnCommand(control, name, event);
    if (zrerr()) zrerr().display(1);
}

// ------------------------------------------------------------ frame

void SVScanFrame::SVScanFrameListener::OnEvent(zrEvent& e, int) { frame->OnScanEvent(e.id); }

// Builds the menu, panel, canvas, toolbar and graph in that order; the canvas is made from the
// panel and the graph goes into the canvas. Without a scan node it stops early and leaves panel,
// canvas and graph null, which is why other methods test these pointers before use.
SVScanFrame::SVScanFrame(zrNodeView* view, wxWindow* parent) : PrjNodeFrame(view, parent, true, 400, 300)
{
    // Null both for a missing view and for a project node of another class.
    node = dynamic_cast<SVScanNode*>(view ? view->getProjectNode() : nullptr);
    if (!node) {
        CodeError("SVScanFrame", "svscanframe", __LINE__);
        return;
    }
    if (wxMenuBar* bar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("IDM_SVSITEM")) SetMenuBar(bar);
    const std::string cmd = Cmd();
    panel = new SVScanPanel(this, this, ScanCommands(), node->GetNameSpace(), &node->getEventNode());
    // The order carries meaning: 0 is the scan between two devices, and SetScannerModeControls
    // takes a nonzero scannermode as the parameter scan.
    static char* modes[] = {const_cast<char*>("scan between two devices"), const_cast<char*>("scan a parameter")};
    if (auto* c = wxDynamicCast(panel->FindChild("IDC_SCANNERMODE"), wxComboBox)) {
        c->Clear();
        for (char* m : modes) c->Append(m);
    }
    // Control name, member name on the node and, for real numbers, the print format. panelValues,
    // handed over with the table, is what ValuePath later searches to name the value behind a
    // control.
    static const ScanPanelBinding bindings[] = {
        {"IDC_CDNAME1", "cdname1", nullptr}, {"IDC_CDNAME2", "cdname2", nullptr}, {"IDC_NSTEP", "nsteps", nullptr},
        {"IDC_XSTART", "xstart", "%.14g"},   {"IDC_XEND", "xend", "%.14g"},       {"IDC_XLABEL", "xlabel", nullptr},
        {"IDC_SCANNERMODE", "scannermode", nullptr}};
    ConnectScanPanel(*panel, cmd, bindings, panelValues);
    canvas = MakeScanCanvas(this, *panel);
    if (wxToolBar* bar = getToolBar()) {
        bar->SetToolBitmapSize(wxSize(24, 20));
        const wxColour green = *wxGREEN, red(255, 0, 0);
        // The numbers are the command ids OnFrameCommand switches on; 11, 12 and 13 are also
        // switched on and off by SetScannerModeControls. A changed id has to change in all these
        // places.
        zrAddTool(bar, 14, "IDB_EditPars", &green, "set scanner options", zrCoreModule());
        zrAddTool(bar, 10, "IDB_SVdev1", &green, "edit start device", zrMainProgramModule());
        zrAddTool(bar, 11, "IDB_SVdev2", &green, "edit end device", zrMainProgramModule());
        zrAddTool(bar, 12, "IDB_SVrepldev", &green, "replicate device", zrMainProgramModule());
        zrAddTool(bar, 21, "IDB_runscript", &red, "run the scanner", zrCoreModule());
        zrAddTool(bar, 13, "IDB_TSinterwg", &green, "edit intermediate device", zrMainProgramModule());
        zrAddTool(bar, 22, "IDB_THplottemp", &green, "display data", zrMainProgramModule());
        bar->Realize();
    }
    Fit();
    graph = new SVScanGraph(this);
    canvas->InsertWidget(graph, false, 0.0f, 0.0f, 1.0f, 1.0f);
    Centre(wxBOTH);
    Bind(wxEVT_SIZE, &SVScanFrame::OnSize, this);
    SetScannerModeControls();
}

// Takes the graph out of the canvas before deleting it, so the canvas is not left with a pointer
// to a dead widget. The null graph then makes OnScanEvent return at once, should an event arrive
// before the listener lets go of its sources. After an early return from the constructor both
// pointers are null and nothing is removed.
SVScanFrame::~SVScanFrame()
{
    if (canvas && graph) canvas->RemoveWidget(graph);
    delete graph;
    graph = nullptr;
    listener.RemoveAllSources();
}

// Asked of the node at each call, not stored. Commands are made by appending to it, as in Cmd() +
// ".replicate".
std::string SVScanFrame::Cmd() const { return getCommandName(node).Chars(); }

ZRString SVScanFrame::ValuePath(void* live) const { return ScanValuePath(panelValues, Cmd(), live); }

void SVScanFrame::OnSize(wxSizeEvent& event)
{
    // Skip lets the other size handlers see the event too.
    event.Skip();
    if (panel && canvas) LayoutScanFrame(GetClientSize(), *panel, *canvas);
}

void SVScanFrame::OnRefreshView()
{
    if (panel) panel->SetData();
}

void SVScanFrame::SetScannerModeControls()
{
    if (!node || !panel) return;
    // In a parameter scan the second device has no role, so its controls, replication and tools
    // 11, 12 and 13 are disabled together.
    const bool param = node->scannermode != 0;
    SetScanModeLabels(*panel, param);
    for (const char* c : {"IDC_SETCD2", "IDC_EDITCD2", "IDC_CDNAME2", "IDC_REPLICATE"})
        EnableScanControl(*panel, c, !param);
    // The points are not spaced evenly for every count: the scan takes the
    // two ends, then halves its intervals in turn from the start.  Said
    // with the points the node's own settings give, in the order they run.
    if (wxWindow* steps = panel->FindChild("IDC_NSTEP")) {
        List<double> fractions;
        int cursor = 0;
        wxString order;
        // At most nine points are spelled out. With xstart 2, xend 6 and nstep 5 the fractions 0,
        // 1, 0.5, 0.25, 0.75 give the text "2, 6, 4, 3, 5"; with nstep 20 nine values are followed
        // by ", ...", and with nstep 0 the text is "none".
        const int n = std::min(int(node->nstep), 9);
        while (fractions.size() < n) {
            double f = 0;
            // The new fraction must go into the list at the returned position before the next
            // call, which chooses from the list and cursor as they then stand.
            const int pos = SVNextScanFraction(fractions, cursor, f);
            fractions.insert(pos, f);
            order += wxString::Format("%s%g", order.empty() ? "" : ", ", node->xstart + f * (node->xend - node->xstart));
        }
        if (node->nstep > n) order += ", ...";
        steps->SetToolTip(wxString::Format(
            "The number of points the scan computes: the two ends first, then the middle of each interval in turn "
            "from the start, so that the points lie evenly only for 2, 3, 5, 9, 17, ... points. Now: %s.",
            order.empty() ? wxString("none") : order));
    }
    if (wxToolBar* bar = getToolBar())
        for (int id : {11, 12, 13}) bar->EnableTool(id, !param);
}

// The last argument is the front part of an assignment ending in "=", so the choice reaches the
// node as a command. Any which other than 1 means the end device.
void SVScanFrame::ChooseDevice(int which)
{
    ChooseScanItem(*panel, node, "choose a device", which == 1 ? node->cdname1 : node->cdname2,
                   SVSectionNode::getStaticClassInfo(), Cmd() + (which == 1 ? ".cdname1=" : ".cdname2="));
}

void SVScanFrame::ShowDevice(bool start)
{
    ShowScanItem(start ? node->FindStartItem(false) : node->FindEndItem(false));
}

// Handlers called from here leave failures in zrerr() and simply return; the line after the switch
// displays them once. Ids passed to the base return before that line.
void SVScanFrame::OnFrameCommand(int id)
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
            ShowDevice(id == 10);
            break;
        case 14:
            ScannerOptions();
            break;
        case 12:
        case 13:
        case 21:
        case 22:
            // No second scan, generation or replication while one runs.
            if (running) return;
            if (id == 12) RunScanCommand(Cmd() + ".replicate");
            if (id == 13) GenerateIntermediate();
            if (id == 21) StartScan();
            if (id == 22) DisplayResults();
            break;
        default:
            PrjNodeFrame::OnFrameCommand(id);
            return;
    }
    if (zrerr()) zrerr().display(1);
}

void SVScanFrame::ScannerOptions()
{
    auto* d = new ScanOptionsDlg(this, node->storeSmat);
    // The dialog wrote into the node without a command, so the change event is raised by hand to
    // let listeners on the node notice it.
    if (d->DoExecute() == 1) RaisePropChanged(node->getEventNode());
}

// Each dialog can end the run before anything is touched: the old data are still there until the
// scan command itself is sent.
void SVScanFrame::StartScan()
{
    if (node->xdata.size() > 0 &&
        zrMessageBox("WARNING: this will delete all previous scan data.\nContinue?", "", wxOK | wxCANCEL, this) !=
            wxOK)
        return;
    // Mode counts are passed as 0 because they are not known before the scan, so the dialog shows
    // "mode (1-N)". Both total powers are offered, since the scan can still be told to compute
    // them.
    auto* d = new SVScanPlotDlg(this, "IDD_SVSCANRESULTS", plotList, 0, 0, &profileType, &sameScale, nullptr,
                                node->storeSmat, true, true, node->GetNameSpace());
    if (d->DoExecute() != 1) return;
    // The scan computes a facet's total power only on request, so the plot list is searched for
    // it. One TotPower entry on the right facet, with storeSmat off, ends the command in
    // ".scan(0,0,1)".
    bool calcPowerL = false, calcPowerR = false;
    for (int i = 1; i <= plotList.size(); ++i)
        if (plotList[i].profile == SVSmatCpt::TOTPOWER) (plotList[i].outputPos == 0 ? calcPowerL : calcPowerR) = true;
    // The listener is attached just for the length of the command, so the progress graph follows
    // scans started from this window. It is detached before the error test, and so after a failed
    // scan as well.
    listener.ListenTo(node->getScanEvents(), 0, 0);
    RunScanCommand(Cmd() + ".scan(" + (node->storeSmat ? "1" : "0") + "," + (calcPowerL ? "1" : "0") + "," +
               (calcPowerR ? "1" : "0") + ")");
    listener.RemoveSource(node->getScanEvents());
    if (!zrerr()) DisplayResults(false);
}

void SVScanFrame::DisplayResults(bool ask)
{
    const int n = node->ydata.size();
    // A curve needs two steps, and an x for each stored result; otherwise nothing is shown and no
    // error is set.
    if (n < 2 || node->xdata.size() != n) return;
    // The first step stands for the whole scan when the dialog decides what to offer: a scattering
    // matrix with left modes allows the input choice, and a power of -1 means that the power was
    // not computed.
    const SVGenscanData& first = node->ydata[1];
    if (ask) {
        auto* d = new SVScanPlotDlg(this, "IDD_SVSCANRESULTS", plotList, node->nLeftModes, node->nRightModes,
                                    &profileType, &sameScale, nullptr, first.smat.nLeft() > 0, first.lhspower != -1,
                                    first.rhspower != -1, node->GetNameSpace());
        if (d->DoExecute() != 1) return;
    }
    resultX.assign(size_t(n), 0.0f);
    resultY.clear();
    resultTitles.clear();
    for (int j = 1; j <= n; ++j) resultX[size_t(j - 1)] = float(node->xdata[j]);
    for (int i = 1; i <= plotList.size(); ++i) {
        std::vector<float> y(size_t(n), 0.0f);
        bool all = true;
        for (int j = 1; j <= n && all; ++j) all = SVSmatCptValue(plotList[i], node->ydata[j], y[size_t(j - 1)]);
        // An entry the steps do not have is left out, without a message.
        if (!all) continue;
        // Curve and title are added together, so the same index finds both even after entries were
        // left out.
        resultY.push_back(std::move(y));
        resultTitles.push_back(SVSmatCptLabel(plotList[i]));
    }
    if (zrerr()) return;
    tsToolkitFPGuard guard;
    auto* chart = new zvChart(this, "[VI3Z] Scan Results", 0, n - 1, -1, -1);
    chart->SetGraphTitle("[VI3Z] Scan Results");
    chart->oneYScale = sameScale ? 1 : 0;
    // The chart is given pointers into members, not locals, so the arrays outlive this call and
    // keep their contents until the next display.
    chart->SetXData(resultX.data(), node->xlabel.c_str(), 0);
    for (size_t k = 0; k < resultY.size(); ++k) chart->SetYData(resultY[k].data(), resultTitles[k].c_str(), 0);
    if (!zrerr()) chart->Plot(false);
    lastChart = chart;
}

// Runs three commands: generate the device, bind a new variable to it, open its view. For the name
// "mid" the second looks up "../mid", because the device is made beside the scan node, under the
// same parent whose names were checked. An error stops the chain; a device already generated
// stays.
void SVScanFrame::GenerateIntermediate()
{
    auto* d = new GenerateCdxDlg(this, node->xstart);
    if (d->DoExecute() != 1) return;
    const double x = d->xvalue;
    const std::string name = d->name;
    if (!AcceptIntermediateName(name, node->getParent(), this)) return;
    RunScanCommand(Cmd() + ".generatecdx(" + numtoA(x).Chars() + ",\"" + name + "\")");
    if (zrerr() || !ScanCommands()) return;
    const std::string var = ScanCommands()->getNewGVARName().Chars();
    RunScanCommand("Ref& " + var + " = " + Cmd() + ".findnode(\"../" + name + "\")");
    if (zrerr()) return;
    RunScanCommand(var + ".findorcreateview()");
}

// ------------------------------------------------------------ progress

void SVScanFrame::OnScanEvent(int id)
{
    if (!graph) return;
    tsToolkitFPGuard guard;
    if (id == 0) {
        graph->Clear();
        graph->OpenGraph(372);
        graph->axisipen[1] = 1;
    } else if (id == 1) {
        DrawProgress();
    } else if (id == 2) {
        // DrawProgress leaves the graph open after drawing, so the end event is what closes it.
        if (graph->graphOpen) graph->CloseGraph();
        graph->axisipen[1] = -1;
    }
}

void SVScanFrame::DrawProgress()
{
    // Counts only steps that have both an x and a result. Below two there is no line to draw.
    const int steps = std::min(node->ydata.size(), node->xdata.size());
    if (steps < 2) return;
    const int n = plotList.size();
    if (n == 0) return;
    // First pass: every entry's range and the overall range, each entry up
    // to its first step without a value.
    std::vector<std::vector<float>> values(static_cast<size_t>(n));
    std::vector<double> lo(static_cast<size_t>(n), 0.0), hi(static_cast<size_t>(n), 0.0);
    double all[2] = {0, 0};
    bool any = false;
    for (int i = 1; i <= n; ++i) {
        std::vector<float>& v = values[size_t(i - 1)];
        for (int j = 1; j <= steps; ++j) {
            float y = 0;
            // Stopping at the first gap keeps v free of holes, so v[j] belongs to xdata[j + 1] in
            // the second pass. DisplayResults differs: it drops such an entry altogether.
            if (!SVSmatCptValue(plotList[i], node->ydata[j], y)) break;
            // The first value sets both ends of the range, as the starting 0 would stretch it:
            // values 3 and 5 must give 3 to 5, not 0 to 5. The overall range below is seeded the
            // same way.
            if (v.empty()) lo[size_t(i - 1)] = hi[size_t(i - 1)] = y;
            lo[size_t(i - 1)] = std::min(lo[size_t(i - 1)], double(y));
            hi[size_t(i - 1)] = std::max(hi[size_t(i - 1)], double(y));
            if (!any) all[0] = all[1] = y;
            any = true;
            all[0] = std::min(all[0], double(y));
            all[1] = std::max(all[1], double(y));
            v.push_back(y);
        }
    }
    zvClientDC client(graph, true);
    // The graph is still open from the start event or the previous step and has to be closed
    // before it is cleared and drawn anew.
    if (graph->graphOpen) graph->CloseGraph();
    graph->Clear();
    graph->OpenGraph(372);
    graph->axisipen[1] = 1;
    graph->SetXAxis(node->xdata[1], node->xdata[steps], 0, "", 0, -1);
    // With one scale the axis spans all curves; otherwise it runs from 0 to 1 and each curve is
    // stretched to fill it.
    if (sameScale)
        graph->SetYAxis(all[0], all[1], 0, "", 0, -1);
    else
        graph->SetYAxis(0, 1, 0, "", 32, -1);
    int segments = 0;
    for (int i = 1; i <= n; ++i) {
        const std::vector<float>& v = values[size_t(i - 1)];
        // Shades of red that brighten with the entry number: two entries get 127 and 255. Pen 20
        // is redefined for each curve.
        graph->SetPenStyleA(20, zvColour(static_cast<unsigned char>(i * 255 / n), 0, 0), 100, 1);
        graph->SelectPen(20);
        const double w = hi[size_t(i - 1)] - lo[size_t(i - 1)];
        for (size_t j = 0; j < v.size(); ++j) {
            // For a curve ranging from 2 to 6, the value 3 is drawn at 0.25. A flat curve has w =
            // 0 and is drawn at 0, which avoids a division by zero.
            const double y = sameScale ? v[j] : (w > 0 ? (v[j] - lo[size_t(i - 1)]) / w : 0.0);
            const double x = float(node->xdata[int(j) + 1]);
            if (j == 0)
                graph->Move(x, y, -1);
            else {
                graph->Draw(x, y, -1);
                ++segments;
            }
        }
    }
    graph->segments = segments;
    ++graph->redraws;
}

void svRegisterScanFrames()
{
    // The string is the class name of the node, and the frame's constructor checks the node's type
    // again with its own cast.
    PrjRegisterNodeFrame("SVScanNode",
                         [](zrNodeView* view, wxWindow* parent) -> PrjNodeFrame* { return new SVScanFrame(view, parent); });
    PrjRegisterNodeFrame("WGScanNode",
                         [](zrNodeView* view, wxWindow* parent) -> PrjNodeFrame* { return new WGScanFrame(view, parent); });
}
