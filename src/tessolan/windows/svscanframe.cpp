/*
 * Builds the window of a device scanner node and turns its menu ids into command texts. A scan
 * leaves its steps in the node's xdata and ydata; displaying reads them back, evaluates the plot
 * list at each step and keeps the curves in the frame before charting them. The constructor finds
 * the node, and without one the ids go straight to the base class. Errors raised on the way
 * collect in zrerr and are shown at the end of OnFrameCommand.
 */
#include "tessolan/windows/svscanframe.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "tessolan/devices/svscannode.h"
#include "tessolan/shell/tsfpguard.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchartwindow.h"

zrClassInfo SVScanFrame::cinfo_SVScanFrame("SVScanFrame", &PrjNodeFrame::cinfo_PrjNodeFrame, nullptr, nullptr);

namespace {

ZRCommandBase* Commands() { return zrGetAppServices().commandObject; }

// Without a command object the text is dropped and no error is set, so a caller that needs the
// command's effect has to test Commands() itself.
void RunCommand(const std::string& text)
{
    if (ZRCommandBase* c = Commands()) c->Execute(text.c_str());
}

}  // namespace

SVScanFrame::SVScanFrame(zrNodeView* view, wxWindow* parent) : PrjNodeFrame(view, parent, true, 400, 300)
{
    node = dynamic_cast<SVScanNode*>(view ? view->getProjectNode() : nullptr);
    // A view on another kind of node leaves node null and the frame without a menu bar;
    // OnFrameCommand relies on that null.
    if (!node) {
        zrerr().set("code error in SVScanFrame (svscanframe): the node is not a device scanner\n");
        return;
    }
    auto* bar = new wxMenuBar;
    auto* edit = new wxMenu;
    edit->Append(13, "&Intermediate device", "generate intermediate device");
    auto* scan = new wxMenu;
    scan->Append(21, "&Start", "start the scanner");
    scan->Append(22, "&Display data", "plot the scan results");
    auto* window = new wxMenu;
    window->Append(111, "&Hide this", "hide this window");
    bar->Append(edit, "&Edit");
    bar->Append(scan, "&Scan");
    bar->Append(window, "&Window");
    SetMenuBar(bar);
    // Read once here: a later change of the node's xstart does not move the proposed x.
    intermediateX = node->xstart;
}

SVScanFrame::~SVScanFrame() = default;

std::string SVScanFrame::Cmd() const { return getCommandName(node).Chars(); }

void SVScanFrame::OnFrameCommand(int id)
{
    if (!node) {
        PrjNodeFrame::OnFrameCommand(id);
        return;
    }
    switch (id) {
        case 12:
        case 13:
        case 21:
        case 22:
            // No second scan, generation or replication while one runs.
            if (running) return;
            if (id == 12) RunCommand(Cmd() + ".replicate");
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

void SVScanFrame::StartScan()
{
    // The question is asked only when there are stored steps to lose, and Cancel leaves before the
    // plot list is touched.
    if (node->xdata.size() > 0 &&
        zrMessageBox("WARNING: this will delete all previous scan data.\nContinue?", "", wxOK | wxCANCEL, this) !=
            wxOK)
        return;
    if (plotList.size() == 0) SVScanAddDefaults(plotList, 0);
    bool calcPowerL = false, calcPowerR = false;
    // Total power is requested per facet, and only for a facet some entry plots. With storeSmat
    // off and a single total-power entry at outputPos 1 the command ends in .scan(0,0,1).
    for (int i = 1; i <= plotList.size(); ++i)
        if (plotList[i].profile == SVSmatCpt::TOTPOWER) (plotList[i].outputPos == 0 ? calcPowerL : calcPowerR) = true;
    RunCommand(Cmd() + ".scan(" + (node->storeSmat ? "1" : "0") + "," + (calcPowerL ? "1" : "0") + "," +
               (calcPowerR ? "1" : "0") + ")");
    if (!zrerr()) DisplayResults();
}

void SVScanFrame::DisplayResults()
{
    const int n = node->ydata.size();
    // Fewer than two steps, or x and y lists of different length, give no chart; the results of
    // the last display stay as they were.
    if (n < 2 || node->xdata.size() != n) return;
    if (plotList.size() == 0) SVScanAddDefaults(plotList, 0);
    resultX.assign(size_t(n), 0.0f);
    resultY.clear();
    resultTitles.clear();
    for (int j = 1; j <= n; ++j) resultX[size_t(j - 1)] = float(node->xdata[j]);
    for (int i = 1; i <= plotList.size(); ++i) {
        std::vector<float> y(size_t(n), 0.0f);
        bool all = true;
        // Stops at the first step without a value. The node's lists count from 1 and the vectors
        // from 0, hence j - 1.
        for (int j = 1; j <= n && all; ++j) all = SVSmatCptValue(plotList[i], node->ydata[j], y[size_t(j - 1)]);
        // An entry the steps do not have is left out, without a message.
        if (!all) continue;
        resultY.push_back(std::move(y));
        resultTitles.push_back(SVSmatCptLabel(plotList[i]));
    }
    if (zrerr()) return;
    tsToolkitFPGuard guard;
    auto* chart = new zvChart(this, "[VI3Z] Scan Results", 0, n - 1, -1, -1);
    chart->SetXData(resultX.data(), node->xlabel.c_str(), 0);
    for (size_t k = 0; k < resultY.size(); ++k) chart->SetYData(resultY[k].data(), resultTitles[k].c_str(), 0);
    chart->Plot(false);
    lastChart = chart;
}

void SVScanFrame::GenerateIntermediate()
{
    const ZRString name(intermediateName.c_str());
    // The name goes into a command text: only a valid node name, quoted,
    // so that it can neither end the string nor add a statement.
    if (!zrIsNodeNameValid(name)) {
        zrerr().set("\"%s\" is not a valid node name\n", intermediateName.c_str());
        return;
    }
    zrProjectNode* parent = node->getParent();
    if (parent && parent->FindNode(name, nullptr, nullptr) &&
        zrMessageBox("overwrite existing node with this name?", "", wxOK | wxCANCEL, this) != wxOK)
        return;
    RunCommand(Cmd() + ".generatecdx(" + numtoA(intermediateX).Chars() + ",\"" + intermediateName + "\")");
    // The command object is tested before it is used directly below, since RunCommand passes over
    // a null one in silence.
    if (zrerr() || !Commands()) return;
    const std::string var = Commands()->getNewGVARName().Chars();
    // The device is looked up beside the scanner, hence the "../", and held in a variable so that
    // the last command can open its view.
    RunCommand("Ref& " + var + " = " + Cmd() + ".findnode(\"../" + intermediateName + "\")");
    if (zrerr()) return;
    RunCommand(var + ".findorcreateview()");
}

void svRegisterScanFrames()
{
    PrjRegisterNodeFrame("SVScanNode",
                         [](zrNodeView* view, wxWindow* parent) -> PrjNodeFrame* { return new SVScanFrame(view, parent); });
}
