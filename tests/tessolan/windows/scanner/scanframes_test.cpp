// The device and waveguide scanner windows as the program opens them, on
// guide U of examples/waveguides/u_slab3.prj (three identical slices of a
// symmetric slab, whose fundamental has the analytic effective index of the
// slab).  Device D1 is 10 um of U with mode 1 in on the left; its scanner
// sweeps the length L from 1 to 2 um, so the transmitted mode keeps unit
// power and turns its phase by beta L.  The waveguide scanner sweeps the
// core thickness t of U from 0.20 to 0.30 um, and its fundamental follows
// the slab's TE0.  Every action is a menu command, a panel control or a
// dialog answer; the commands are read from the command record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "../../dialog_answers.h"
#include "../../inprocess_app.h"
#include "../../walled_slab.h"
#include "../uslab_windows.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/scanner/svscanframe.h"
#include "tessolan/windows/scanner/svscanplot.h"
#include "tessolan/windows/scanner/wgscanframe.h"
#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunctrl.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/zvchartwindow.h"

namespace {

namespace fs = std::filesystem;

constexpr double kScLambda = 1.55;

// ---- dialogs and boxes answered instead of a person

using ScAnswer = dlgtest::Answer;
dlgtest::AnswerHook gScHook;

// OK after the edits, as the user presses it.
ScAnswer ScOk(std::function<void(wxDialog*)> edits = nullptr)
{
    return [edits](wxDialog* d) {
        if (edits) edits(d);
        if (dlgtest::Find(d, "IDOK")) dlgtest::Click(d, "IDOK");
        return wxID_OK;
    };
}

ScAnswer ScCancel(std::function<void(wxDialog*)> look = nullptr)
{
    return [look](wxDialog* d) {
        if (look) look(d);
        if (dlgtest::Find(d, "IDCANCEL")) dlgtest::Click(d, "IDCANCEL");
        return wxID_CANCEL;
    };
}

void ScRun(const std::string& text) { RunUSlab(text); }

std::string ScFmt(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// Least-squares slope of the phase after unwrapping it along x.
double UnwrappedSlope(std::vector<std::pair<double, double>> pts)
{
    std::sort(pts.begin(), pts.end());
    for (size_t i = 1; i < pts.size(); ++i)
        pts[i].second = pts[i - 1].second + std::remainder(pts[i].second - pts[i - 1].second, 2 * M_PI);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& p : pts) {
        sx += p.first;
        sy += p.second;
        sxx += p.first * p.first;
        sxy += p.first * p.second;
    }
    const double n = double(pts.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

class ScannerFrames : public USlabWindows {
protected:
    ScannerFrames() : USlabWindows(gScHook) {}
    void SetUp() override
    {
        ASSERT_TRUE(inproc::Started());
        zrerr().reset();
        svRegisterScanFrames();
        svRegisterDeviceFrames();
        SVScanInputRange() = "1";
        SVScanOutputRange() = "1";
        SVScanExpression() = "abs(a[1])**2";
        ASSERT_NO_FATAL_FAILURE(OpenUSlab("scanner_log"));
        ScRun(P + ".addsubnode(\"zrVariablesNode\",\"vars\")");
        const std::string vars = Last();
        ScRun(vars + ".addvariable(\"L\")");
        ScRun(vars + ".setvariable(\"L\",\"10\")");
        ScRun(vars + ".addvariable(\"t\")");
        ScRun(vars + ".setvariable(\"t\",\"0.22\")");
        ScRun(P + ".addsubnode(\"SVdeviceNode\",\"D1\")");
        d1 = Last();
        ScRun(d1 + ".lambda = " + ScFmt(kScLambda));
        ScRun(d1 + ".cdev.newwgsect(1,\"U\",1)");
        ScRun(d1 + ".cdev.eltlist[1].length = L");
        TakeLog();
    }

    static bool Logged(const std::vector<std::string>& lines, const std::string& s)
    {
        for (const std::string& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    }
    template <class F>
    F* Open(const std::string& path)
    {
        ScRun(path + ".findorcreateview()");
        inproc::Pump();
        zrProjectNode* n = Project()->getNodes()[Project()->getNodes().size()];
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (P + ".subnodes[" + std::to_string(i) + "]" == path) n = Project()->getNodes()[i];
        zrNodeView* v = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(n);
        return v ? dynamic_cast<F*>(v->getFrame()) : nullptr;
    }
    // The device scanner over D1 in parameter mode: L from 1 to 2 in 11 steps.
    std::string AddDeviceScanner()
    {
        ScRun(P + ".addsubnode(\"SVScanNode\",\"scan\")");
        const std::string s = Last();
        ScRun(s + ".cdname1 = \"D1\"");
        ScRun(s + ".xlabel = \"L\"");
        ScRun(s + ".scannermode = 1");
        ScRun(s + ".nsteps = 11");
        ScRun(s + ".xstart = 1");
        ScRun(s + ".xend = 2");
        return s;
    }

    std::string d1;
    const double beta = 2 * M_PI / kScLambda * WalledSlabTE0(3.476, 1.444, 0.11, 2.0, kScLambda);
};

// Records the progress graph's drawings as the steps come in.
class GraphWatch : public zrEventListener {
public:
    GraphWatch(SVScanFrame* f, SVScanNode* n) : frame(f), node(n) {}
    void OnEvent(zrEvent& e, int) override
    {
        if (e.id == 1) seen.emplace_back(node->ydata.size(), frame->Graph()->redraws);
    }
    SVScanFrame* frame;
    SVScanNode* node;
    std::vector<std::pair<int, int>> seen;  // (stored steps, redraws so far)
};

TEST_F(ScannerFrames, DeviceScannerRunsD1AndChartsItsPhase)
{
    ASSERT_NEAR(beta, 11.5439636, 1e-7);
    const std::string scan = AddDeviceScanner();
    auto* f = Open<SVScanFrame>(scan);
    ASSERT_NE(f, nullptr) << "the view opens the scanner's own frame";
    SVScanNode* node = f->Node();
    // Parameter mode: no end device, no replication, no intermediate device.
    for (const char* c : {"IDC_SETCD2", "IDC_EDITCD2", "IDC_CDNAME2", "IDC_REPLICATE"})
        EXPECT_FALSE(dlgtest::Enabled(f->Panel(), c)) << c;
    EXPECT_EQ(dlgtest::Text(f->Panel(), "IDC_STARTLABEL"), "param start");
    for (int id : {11, 12, 13}) EXPECT_FALSE(f->getToolBar()->GetToolEnabled(id)) << id;
    EXPECT_TRUE(f->getToolBar()->GetToolEnabled(21));
    EXPECT_EQ(dlgtest::Text(f->Panel(), "IDC_CDNAME1"), "D1");

    GraphWatch watch(f, node);
    watch.ListenTo(node->getScanEvents(), 0, 0);
    std::vector<std::string> defaults;
    gScHook.answers.push_back(ScOk([&](wxDialog* d) {
        defaults = dlgtest::PlotListItems(d);
        // Whole S matrices are not stored: only the device's own input.
        EXPECT_FALSE(dlgtest::Shown(d, "IDC_INPUTTYPE"));
        EXPECT_TRUE(dlgtest::Shown(d, "IDC_MSG1"));
        EXPECT_EQ(dlgtest::Text(d, "IDC_OPMODELABEL"), "mode (1-N)");
        dlgtest::Select(d, "IDC_PROFILE", SVSmatCpt::ARG);
        dlgtest::Type(d, "IDC_OPMODE", "1");
        dlgtest::Click(d, "IDC_ADD");
        dlgtest::Select(d, "IDC_PROFILE", SVSmatCpt::TOTPOWER);
        EXPECT_FALSE(dlgtest::Shown(d, "IDC_OPMODE"));
        dlgtest::Click(d, "IDC_ADD");
        dlgtest::Select(d, "IDC_PROFILE", SVSmatCpt::NORM);
    }));
    // The results are charted as that dialog chose them: it does not open
    // a second time for the same scan.
    const size_t dialogsBefore = gScHook.titles.size();
    Menu(f, 21);
    EXPECT_EQ(gScHook.titles.size(), dialogsBefore + 1) << "the plot dialog opened again after the scan";
    EXPECT_EQ(gScHook.unanswered, 0) << "a dialog opened after the scan";
    const std::vector<std::string> lines = TakeLog();
    EXPECT_TRUE(Logged(lines, scan + ".scan(0,0,1)")) << "a TotPower entry at RHS without stored S matrices";
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[0], "input DEV - output RHS norm(mode[1])");
    EXPECT_EQ(defaults[1], "input DEV - output RHS norm(mode[2])");

    // The live graph: nothing before the second step, then once per step.
    ASSERT_EQ(node->ydata.size(), 11);
    ASSERT_FALSE(watch.seen.empty());
    EXPECT_EQ(watch.seen.front(), std::make_pair(1, 0));
    EXPECT_EQ(f->Graph()->redraws, 10);
    EXPECT_EQ(f->Graph()->segments, 4 * 10) << "four entries, ten segments each";

    // The results chart of every entry over the 11 lengths.
    ASSERT_EQ(f->resultX.size(), 11u);
    ASSERT_EQ(f->resultTitles.size(), 4u);
    EXPECT_EQ(f->resultTitles[2], "input DEV - output RHS arg(mode[1])");
    EXPECT_EQ(f->resultTitles[3], "input DEV - output RHS TotPower");
    ASSERT_NE(f->lastChart, nullptr);
    // A window of the charts' own size that shows its curves, not a strip.
    ASSERT_NE(f->lastChart->GetCanvas(), nullptr);
    EXPECT_GE(f->lastChart->GetCanvas()->GetClientSize().y, 300) << "the results chart is a strip";
    EXPECT_GE(f->lastChart->GetCanvas()->GetClientSize().x, 400);
    std::vector<std::pair<double, double>> phase;
    for (size_t j = 0; j < 11; ++j) {
        SCOPED_TRACE(f->resultX[j]);
        EXPECT_NEAR(f->resultY[0][j], 1, 1e-10) << "unit transmission";
        EXPECT_NEAR(f->resultY[1][j], 0, 1e-10) << "no conversion into mode 2";
        EXPECT_NEAR(f->resultY[3][j], 1, 1e-3) << "the transmitted power";
        phase.emplace_back(f->resultX[j], f->resultY[2][j]);
        EXPECT_NEAR(std::norm(node->ydata[int(j) + 1].rhsvec[1]), 1, 1e-10);
    }
    EXPECT_NEAR(std::fabs(UnwrappedSlope(phase)), beta, 1e-6 * beta);
    EXPECT_GT(inproc::Screenshot(f, "svscanframe.png"), 2);
    EXPECT_GT(inproc::Screenshot(f->lastChart, "svscanresults.png"), 2);

    // Starting again asks first; Cancel leaves the results as they are.
    dlgtest::gBoxes.clear();
    dlgtest::gBoxAnswers.push_back(wxCANCEL);
    Menu(f, 21);
    EXPECT_EQ(dlgtest::BoxCount("WARNING: this will delete all previous scan data.\nContinue?"), 1);
    EXPECT_FALSE(Logged(TakeLog(), ".scan("));
    EXPECT_EQ(node->ydata.size(), 11);
    EXPECT_EQ(gScHook.unanswered, 0);
}

// The charts of results among the program's top-level windows.
int ScResultCharts()
{
    int n = 0;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<zvChart*>(w) && !wxPendingDelete.Member(w)) ++n;
    return n;
}

// A scan of four steps started from the scanner's own Scan > Start: the
// coefficients box opens once, one results window opens, and its chart
// holds and draws one finite curve of four points per entry asked for.
TEST_F(ScannerFrames, FourStepScanOpensOneReadableChartOfEveryEntry)
{
    const std::string scan = AddDeviceScanner();
    ScRun(scan + ".nsteps = 4");
    auto* f = Open<SVScanFrame>(scan);
    ASSERT_NE(f, nullptr);
    gScHook.answers.push_back(ScOk([](wxDialog* d) {
        dlgtest::Select(d, "IDC_PROFILE", SVSmatCpt::ARG);
        dlgtest::Type(d, "IDC_OPMODE", "1");
        dlgtest::Click(d, "IDC_ADD");
    }));
    const size_t dialogsBefore = gScHook.titles.size();
    const int chartsBefore = ScResultCharts();
    Menu(f, 21);
    inproc::Pump();
    ASSERT_EQ(gScHook.titles.size(), dialogsBefore + 1) << "the coefficients box opened again after its OK";
    EXPECT_EQ(gScHook.titles.back(), "[VI3Z] mode coefficients");
    EXPECT_EQ(gScHook.unanswered, 0);
    EXPECT_EQ(ScResultCharts(), chartsBefore + 1) << "one results window per scan";
    ASSERT_EQ(f->Node()->ydata.size(), 4);
    zvChart* c = f->lastChart;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->GetCanvas(), nullptr);
    EXPECT_GE(c->GetCanvas()->GetClientSize().x, 400) << "the results chart is a strip";
    EXPECT_GE(c->GetCanvas()->GetClientSize().y, 300) << "the results chart is a strip";
    // norm(mode[1]), norm(mode[2]) by default and the phase of mode 1 added
    ASSERT_EQ(c->nDatasets, 3);
    EXPECT_EQ(c->lastIndex - c->firstIndex + 1, 4);
    const float* x = c->XValues(c->currentX);
    ASSERT_NE(x, nullptr);
    for (int d = 1; d <= c->nDatasets; ++d) {
        SCOPED_TRACE(c->ColumnTitle(d, false));
        ASSERT_NE(c->Axis(d, false), nullptr);
        EXPECT_TRUE(c->Axis(d, false)->include) << "a curve left undrawn";
        for (int i = c->firstIndex; i <= c->lastIndex; ++i) {
            EXPECT_TRUE(std::isfinite(x[i]) && std::isfinite(c->YValue(d, i))) << i;
            // every point falls inside the plot box of the last plot
            const PointT<int> p = c->ToChartWicPt(PointT<double>(x[i], c->YValue(d, i)), d);
            EXPECT_GE(p.x, c->plotLeft) << i;
            EXPECT_LE(p.x, c->plotRight) << i;
            EXPECT_GE(p.y, c->plotTop) << i;
            EXPECT_LE(p.y, c->CurvesBottom()) << i;
        }
    }
    // The mode-1 curve is unit transmission at every length.
    for (int i = c->firstIndex; i <= c->lastIndex; ++i) EXPECT_NEAR(c->YValue(1, i), 1, 1e-6);
    // The step count's tooltip names the points the scan ran at, the two
    // ends first: four points are not evenly spaced.
    wxWindow* steps = f->FindWindow("IDC_NSTEP");
    ASSERT_NE(steps, nullptr);
    const std::string tip(steps->GetToolTipText().utf8_str());
    const size_t now = tip.find("Now: ");
    ASSERT_NE(now, std::string::npos) << tip;
    std::vector<double> named;
    for (const char* p = tip.c_str() + now + 5; *p && *p != '.' ;) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) break;
        named.push_back(v);
        p = end;
        while (*p == ',' || *p == ' ') ++p;
    }
    const List<double>& ran = f->Node()->xdata;
    ASSERT_EQ(named.size(), size_t(ran.size())) << tip;
    // Named to six digits.
    auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b)); };
    EXPECT_TRUE(close(named[0], ran[1])) << tip;
    EXPECT_TRUE(close(named[1], ran[ran.size()])) << tip;
    std::vector<double> sorted = named;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 1; i <= ran.size(); ++i) EXPECT_TRUE(close(sorted[size_t(i - 1)], ran[i])) << tip;
    EXPECT_GT(std::fabs((ran[3] - ran[2]) - (ran[4] - ran[3])), 1e-9) << "four points evenly spaced?";
}

TEST_F(ScannerFrames, PlotListDialogRefusalsAndInputRanges)
{
    const std::string scan = AddDeviceScanner();
    ScRun(scan + ".nsteps = 2");
    auto* f = Open<SVScanFrame>(scan);
    ASSERT_NE(f, nullptr);
    // The options dialog writes the flag for whole S matrices.
    gScHook.answers.push_back(ScOk([](wxDialog* d) {
        auto* c = wxDynamicCast(dlgtest::Find(d, "IDC_STORESMAT"), wxCheckBox);
        ASSERT_NE(c, nullptr);
        c->SetValue(true);
    }));
    Menu(f, 14);
    EXPECT_TRUE(f->Node()->storeSmat);
    gScHook.answers.push_back(ScOk([](wxDialog* d) { EXPECT_TRUE(dlgtest::Shown(d, "IDC_INPUTTYPE")); }));
    Menu(f, 21);
    EXPECT_TRUE(Logged(TakeLog(), scan + ".scan(1,0,0)"));
    ASSERT_EQ(f->Node()->ydata.size(), 2);
    ASSERT_EQ(f->Node()->nLeftModes, 3) << "guide U with three modes";

    const size_t before = f->PlotList().size();
    dlgtest::gBoxes.clear();
    gScHook.answers.push_back(ScCancel([&](wxDialog* d) {
        dlgtest::Select(d, "IDC_INPUTTYPE", SVSmatCpt::LHS_INPUT);
        EXPECT_TRUE(dlgtest::Shown(d, "IDC_IPMODE"));
        EXPECT_EQ(dlgtest::Text(d, "IDC_IPMODELABEL"), "mode (1-3)");
        dlgtest::Type(d, "IDC_IPMODE", "1 - 3");
        dlgtest::Type(d, "IDC_OPMODE", "2");
        dlgtest::Click(d, "IDC_ADD");
        EXPECT_EQ(f->PlotList().size(), int(before) + 3);
        dlgtest::Click(d, "IDC_ADD");
        EXPECT_EQ(f->PlotList().size(), int(before) + 3) << "the same again adds nothing";
        EXPECT_EQ(dlgtest::PlotListItems(d).back(), "input LHS mode[3] - output RHS norm(mode[2])");
        dlgtest::Select(d, "IDC_PROFILE", SVSmatCpt::TOTPOWER);
        dlgtest::Click(d, "IDC_ADD");
        EXPECT_EQ(f->PlotList().size(), int(before) + 3);
        // The device input's total power was not computed by this scan.
        dlgtest::Select(d, "IDC_INPUTTYPE", SVSmatCpt::DEVICE_INPUT);
        EXPECT_FALSE(dlgtest::Shown(d, "IDC_IPMODE"));
        dlgtest::Click(d, "IDC_ADD");
        // An expression shows its button with the first 15 characters.
        dlgtest::Select(d, "IDC_PROFILE", SVSmatCpt::EXPRESSION);
        EXPECT_EQ(dlgtest::Text(d, "IDC_OPMODELABEL"), "f(a[1],a[2],...)");
        EXPECT_TRUE(dlgtest::Shown(d, "IDC_EXPRESSION"));
        gScHook.answers.push_front([](wxDialog* t) {
            auto* e = dynamic_cast<wxTextEntryDialog*>(t);
            EXPECT_NE(e, nullptr);
            if (e) e->SetValue("real(a[1])+imag(a[1])");
            return wxID_OK;
        });
        dlgtest::Click(d, "IDC_EXPRESSION");
        EXPECT_EQ(dlgtest::Text(d, "IDC_EXPRESSION"), "real(a[1])+imag");
        // Remove the last entry again; the row before it is selected.
        auto* l = wxDynamicCast(dlgtest::Find(d, "IDC_PLOTLIST"), wxListBox);
        l->SetSelection(int(l->GetCount()) - 1);
        dlgtest::Click(d, "IDC_REMOVE");
        EXPECT_EQ(f->PlotList().size(), int(before) + 2);
        EXPECT_EQ(l->GetSelection(), int(l->GetCount()) - 1);
    }));
    Menu(f, 22);
    EXPECT_EQ(dlgtest::BoxCount("totpower for arbitrary input mode not implemented.\nSet DEVICE input instead.\n"), 1);
    EXPECT_EQ(dlgtest::BoxCount("unable to view RHS total power.\n Run a scan first.\n"), 1);
    EXPECT_EQ(SVScanExpression(), "real(a[1])+imag(a[1])");
    EXPECT_EQ(SVScanInputRange(), "1 - 3") << "the range texts are kept for the next opening";

    // One stored step: displaying does nothing at all.
    dlgtest::gBoxAnswers.push_back(wxOK);
    ScRun(scan + ".nsteps = 1");
    gScHook.answers.push_back(ScOk());
    Menu(f, 21);
    EXPECT_EQ(f->Node()->ydata.size(), 1);
    const size_t dialogs = gScHook.titles.size();
    Menu(f, 22);
    EXPECT_EQ(gScHook.titles.size(), dialogs);
}

TEST_F(ScannerFrames, PanelEditsAreQuotedAssignmentsAndTheModeSwitchesControls)
{
    const std::string scan = AddDeviceScanner();
    auto* f = Open<SVScanFrame>(scan);
    ASSERT_NE(f, nullptr);
    // A label with a quote in it would end the value early: the text is
    // sent quoted, and the node refuses the quote itself.
    dlgtest::Type(f->Panel(), "IDC_XLABEL", "L");
    dlgtest::Type(f->Panel(), "IDC_CDNAME2", "D1");
    dlgtest::Select(f->Panel(), "IDC_SCANNERMODE", 0);
    const std::vector<std::string> lines = TakeLog();
    EXPECT_TRUE(Logged(lines, scan + ".scannermode=0")) << (lines.empty() ? "" : lines.back());
    EXPECT_TRUE(Logged(lines, scan + ".cdname2=\"D1\""));
    EXPECT_EQ(f->Node()->scannermode, 0);
    for (const char* c : {"IDC_SETCD2", "IDC_EDITCD2", "IDC_CDNAME2", "IDC_REPLICATE"})
        EXPECT_TRUE(dlgtest::Enabled(f->Panel(), c)) << c;
    for (int id : {11, 12, 13}) EXPECT_TRUE(f->getToolBar()->GetToolEnabled(id)) << id;
    EXPECT_EQ(dlgtest::Text(f->Panel(), "IDC_STARTLABEL"), "x axis start");
    // The node's own rule is met before anything goes in: the panel shows
    // why and sends nothing.
    dlgtest::gBoxes.clear();
    dlgtest::Type(f->Panel(), "IDC_XLABEL", "a\"b");
    Menu(f, 22);
    EXPECT_FALSE(Logged(TakeLog(), scan + ".xlabel=\"a\\\"b\""));
    EXPECT_EQ(dlgtest::BoxCount("xlabel = \"a\"b\" is refused: xlabel may not hold a double quote or line end"), 1);
    EXPECT_EQ(f->Node()->xlabel, "L") << "the node keeps a label without quotes";
    zrerr().reset();

    // The device picker sets the start device by its path; it opens over
    // the scanner's window, which it leaves in front when it closes.
    gScHook.answers.push_back([f](wxDialog* d) {
        auto* n = dynamic_cast<zrNodeDialog*>(d);
        EXPECT_NE(n, nullptr);
        EXPECT_EQ(d->GetParent(), static_cast<wxWindow*>(f)) << "the picker opened over another window";
        if (n) n->getNameField()->SetValue("D1");
        return wxID_OK;
    });
    dlgtest::Click(f->Panel(), "IDC_SETCD1");
    EXPECT_TRUE(Logged(TakeLog(), scan + ".cdname1=\"D1\""));
}

TEST_F(ScannerFrames, IntermediateDeviceNameIsCheckedQuotedAndOpened)
{
    ScRun(P + ".addsubnode(\"SVdeviceNode\",\"D1b\")");
    const std::string d1b = Last();
    ScRun(d1b + ".lambda = " + ScFmt(kScLambda));
    ScRun(d1b + ".cdev.newwgsect(1,\"U\",1)");
    ScRun(d1b + ".cdev.eltlist[1].length = 20");
    const std::string scan = AddDeviceScanner();
    ScRun(scan + ".scannermode = 0");
    ScRun(scan + ".cdname2 = \"D1b\"");
    auto* f = Open<SVScanFrame>(scan);
    ASSERT_NE(f, nullptr);
    TakeLog();
    // Names that would end the quoted text or add a statement never reach
    // a command.
    for (const char* bad : {"a\",\"b", "x);app.subnodes[1].delete(", "", "p/q"}) {
        SCOPED_TRACE(bad);
        gScHook.answers.push_back(ScOk([bad](wxDialog* d) {
            EXPECT_EQ(dlgtest::Text(d, "IDC_XVALUE"), "1") << "the node's xstart";
            dlgtest::Type(d, "IDC_NAME", bad);
        }));
        Menu(f, 13);
        EXPECT_FALSE(Logged(TakeLog(), "generatecdx"));
    }
    gScHook.answers.push_back(ScOk([](wxDialog* d) {
        dlgtest::Type(d, "IDC_XVALUE", "1.5");
        dlgtest::Type(d, "IDC_NAME", "mid");
    }));
    Menu(f, 13);
    std::vector<std::string> lines = TakeLog();
    EXPECT_TRUE(Logged(lines, scan + ".generatecdx(1.5,\"mid\")"));
    EXPECT_TRUE(Logged(lines, ".findnode(\"../mid\")"));
    EXPECT_TRUE(Logged(lines, ".findorcreateview()"));
    zrProjectNode* mid = Project()->FindNode(ZRString("mid"), nullptr, nullptr);
    ASSERT_NE(mid, nullptr);
    auto* dev = dynamic_cast<SVDeviceNode*>(mid);
    ASSERT_NE(dev, nullptr);
    EXPECT_NEAR(dev->Component()->Elt(1)->GetLength(), 15, 1e-12) << "half way from 10 to 20 um";
    zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(mid);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<SVDeviceFrame*>(view->getFrame()), nullptr) << "the new device's window is open";
    // Cancel to the overwrite question changes nothing.
    dlgtest::gBoxes.clear();
    dlgtest::gBoxAnswers.push_back(wxCANCEL);
    gScHook.answers.push_back(ScOk([](wxDialog* d) {
        dlgtest::Type(d, "IDC_XVALUE", "1.25");
        dlgtest::Type(d, "IDC_NAME", "mid");
    }));
    const int nodes = Project()->getNodes().size();
    Menu(f, 13);
    EXPECT_EQ(dlgtest::BoxCount("overwrite existing node with this name?"), 1);
    EXPECT_FALSE(Logged(TakeLog(), "generatecdx"));
    EXPECT_EQ(Project()->getNodes().size(), nodes);
}

TEST_F(ScannerFrames, KilledScanKeepsItsSteps)
{
    const std::string scan = AddDeviceScanner();
    ScRun(scan + ".nsteps = " + std::to_string(int(SVScanNode::MAX_STEPS)));
    auto* f = Open<SVScanFrame>(scan);
    ASSERT_NE(f, nullptr);
    // The kill button pressed while the scan runs: a posted click that the
    // run's event pump delivers.
    class Killer : public zrEventListener {
    public:
        void OnEvent(zrEvent& e, int) override
        {
            if (e.id != 1 || posted) return;
            posted = true;
            if (zrRunCtrl* c = inproc::App()->getRunCtrl())
                c->GetEventHandler()->QueueEvent(new wxMouseEvent(wxEVT_LEFT_DOWN));
        }
        bool posted = false;
    } killer;
    killer.ListenTo(f->Node()->getScanEvents(), 0, 0);
    gScHook.answers.push_back(ScOk());
    dlgtest::gBoxes.clear();
    Menu(f, 21);
    ASSERT_TRUE(killer.posted);
    const int kept = f->Node()->ydata.size();
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, int(SVScanNode::MAX_STEPS));
    EXPECT_EQ(f->Node()->xdata.size(), kept);
    EXPECT_EQ(dlgtest::BoxCount("Kill pressed"), 1);
    EXPECT_TRUE(f->resultX.empty()) << "a killed scan shows no results by itself";
}

// ---- waveguide scanner

class WGScannerFrames : public ScannerFrames {
protected:
    std::string AddGuideScanner()
    {
        ScRun(P + ".subnodes[1].slices[1].layers[2].size = t");
        // The scan follows the modes of the start guide, solved at the start.
        ScRun(P + ".subnodes[2].setvariable(\"t\",\"0.2\")");
        ScRun(P + ".subnodes[1].evlist.update()");
        ScRun(P + ".addsubnode(\"WGScanNode\",\"wscan\")");
        const std::string s = Last();
        ScRun(s + ".wgname1 = \"U\"");
        ScRun(s + ".scannermode = 1");
        ScRun(s + ".xlabel = \"t\"");
        ScRun(s + ".xstart = 0.2");
        ScRun(s + ".xend = 0.3");
        ScRun(s + ".nsteps = 4");
        return s;
    }
    ScAnswer PlotTypes(std::vector<std::pair<int, const char*>> items)
    {
        return ScOk([items](wxDialog* d) {
            EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "WG Scanner Results to plot");
            EXPECT_FALSE(dlgtest::Shown(d, "IDC_PLOTMODE"));
            auto* l = wxDynamicCast(dlgtest::Find(d, "IDC_PLOTLIST"), wxListBox);
            for (unsigned i = l ? l->GetCount() : 0; i > 0; --i) {
                l->SetSelection(0);
                dlgtest::Click(d, "IDC_REMOVE");
            }
            for (const auto& it : items) {
                auto* c = wxDynamicCast(dlgtest::Find(d, "IDC_PLOTTYPE"), wxComboBox);
                c->SetSelection(it.first);
                dlgtest::Type(d, "IDC_IMODE", it.second);
                dlgtest::Click(d, "IDC_ADD");
            }
        });
    }
};

TEST_F(WGScannerFrames, ScanFollowsTheSlabFundamentalAlongTheCoreThickness)
{
    const std::string scan = AddGuideScanner();
    auto* f = Open<WGScanFrame>(scan);
    ASSERT_NE(f, nullptr) << "the view opens the waveguide scanner's own frame";
    for (const char* c : {"IDC_SETWG2", "IDC_EDITWG2", "IDC_WGFNAME2", "IDC_REPLICATE", "IDC_ITPFUNCTION", "IDC_ITPPLOT"})
        EXPECT_FALSE(dlgtest::Enabled(f->Panel(), c)) << c;
    for (int id : {11, 14, 12}) EXPECT_FALSE(f->getToolBar()->GetToolEnabled(id)) << id;

    // The waveguide picker sets the start guide by its path.
    gScHook.answers.push_back([](wxDialog* d) {
        auto* n = dynamic_cast<zrNodeDialog*>(d);
        EXPECT_NE(n, nullptr);
        if (n) n->getNameField()->SetValue("U");
        return wxID_OK;
    });
    dlgtest::Click(f->Panel(), "IDC_SETWG1");
    EXPECT_TRUE(Logged(TakeLog(), scan + ".wgname1=\"U\""));

    // Before any scan: the remembered x is clamped into the range and the
    // nearest-step control is off at 0.
    WGScanIntermediateX() = 5;
    WGScanNearestStep() = 1;
    ScRun(scan + ".scannermode = 0");
    gScHook.answers.push_back(ScCancel([](wxDialog* d) {
        EXPECT_EQ(dlgtest::Text(d, "IDC_XVALUE"), "0.3");
        EXPECT_FALSE(dlgtest::Enabled(d, "IDC_ALIGNX"));
        auto* c = wxDynamicCast(dlgtest::Find(d, "IDC_ALIGNX"), wxCheckBox);
        EXPECT_TRUE(c && !c->GetValue());
    }));
    Menu(f, 12);
    EXPECT_EQ(WGScanNearestStep(), 0);
    gScHook.answers.push_back(ScOk([](wxDialog* d) { dlgtest::Type(d, "IDC_NAME", "w3"); }));
    Menu(f, 12);
    EXPECT_TRUE(Logged(TakeLog(), scan + ".generatewgx(0.3,0,\"w3\")")) << "the clamped x, no step alignment";
    ScRun(scan + ".scannermode = 1");

    // The options dialog sends what was changed as assignments.
    gScHook.answers.push_back(ScOk([](wxDialog* d) {
        EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "Scanner Options");
        dlgtest::Type(d, "IDC_MINSTEP", "0.25");
        EXPECT_EQ(wxDynamicCast(dlgtest::Find(d, "IDC_ENABLEPOL"), wxComboBox)->GetSelection(), 2) << "auto";
        dlgtest::Select(d, "IDC_ENABLEPOL", 1);
    }));
    Menu(f, 13);
    {
        const std::vector<std::string> lines = TakeLog();
        EXPECT_TRUE(Logged(lines, scan + ".minstep=0.25"));
        EXPECT_TRUE(Logged(lines, scan + ".enablepol=1"));
        EXPECT_FALSE(Logged(lines, ".kinktol="));
    }
    ScRun(scan + ".enablepol = 2");

    // The start guide's name is wrong: Start refuses at once, before it
    // asks for the outputs, and runs no scan.
    ScRun(scan + ".wgname1 = \"nothere\"");
    Menu(f, 21);
    {
        const std::vector<std::string> lines = TakeLog();
        EXPECT_FALSE(Logged(lines, scan + ".scan"));
        EXPECT_FALSE(Logged(lines, ".wgname1=\"U\"")) << "the panel does not send its stale name over the command's";
    }
    EXPECT_EQ(dlgtest::BoxCount("Did not find initial point waveguide nothere"), 1);
    ScRun(scan + ".wgname1 = \"U\"");

    // A parameter that is no project variable is refused the same way,
    // saying what the scanner steps.
    {
        char keep[sizeof f->Node()->xlabel];
        std::memcpy(keep, f->Node()->xlabel, sizeof keep);
        ScRun(scan + ".xlabel = \"lambda\"");
        Menu(f, 21);
        EXPECT_FALSE(Logged(TakeLog(), scan + ".scan"));
        EXPECT_EQ(dlgtest::BoxCount("undefined variable \"lambda\": the scanner steps a variable of the project"), 1);
        std::memcpy(f->Node()->xlabel, keep, sizeof keep);
    }

    // A list with dispersion asks for all mode data.
    gScHook.answers.push_back(PlotTypes({{0, "1"}, {8, "1"}}));
    Menu(f, 21);
    EXPECT_EQ(f->Node()->calcmodedata, 2);
    EXPECT_TRUE(Logged(TakeLog(), scan + ".scan"));

    gScHook.answers.push_back(PlotTypes({{0, "1"}}));
    Menu(f, 21);
    EXPECT_EQ(f->Node()->calcmodedata, 0) << "eigenvalues need no mode data";
    ASSERT_GE(f->Node()->NPoints(), 2);
    EXPECT_GE(f->Node()->nTrackedModes, 1);
    EXPECT_LT(f->Node()->nTrackedModes, 5);
    EXPECT_EQ(f->Graph()->CurveCount(), 1);
    EXPECT_GE(f->Graph()->PointCount(1), 2) << "the live graph followed mode 1";
    ASSERT_EQ(f->resultX.size(), 5u);
    ASSERT_EQ(f->resultY.size(), 1u);
    EXPECT_EQ(f->resultTitles[0], "eigenvalue, mode 1");
    const double want[] = {2.776194138081, 2.864042215045, 2.936903514215, 2.997818872376, 3.049161339176};
    for (int l = 0; l < 5; ++l) {
        const double t = 0.2 + 0.025 * l;
        SCOPED_TRACE(t);
        EXPECT_NEAR(f->resultX[size_t(l)], t, 1e-7);
        EXPECT_NEAR(WalledSlabTE0(3.476, 1.444, t / 2, 2.0, kScLambda), want[l], 1e-11);
        EXPECT_NEAR(f->resultY[0][size_t(l)], want[l], 1e-8);
    }
    ASSERT_NE(f->lastChart, nullptr);
    EXPECT_GT(inproc::Screenshot(f, "wgscanframe.png"), 2);
    EXPECT_GT(inproc::Screenshot(f->lastChart, "wgscanresults.png"), 2);

    // Consistent mode 5 of 3: refused by name, no chart.
    zvChart* before = f->lastChart;
    f->PlotList().append(modePlotCpt{5, 0});
    dlgtest::gBoxes.clear();
    gScHook.answers.push_back(ScOk([](wxDialog* d) { EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "WG Scanner Results"); }));
    Menu(f, 22);
    EXPECT_EQ(dlgtest::BoxCount("consistent mode number 5 out of range\n"), 1);
    EXPECT_EQ(f->lastChart, before);
}

}  // namespace
