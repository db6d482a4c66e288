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

#include "../../inprocess_app.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/svdeviceframe.h"
#include "tessolan/windows/svscanframe.h"
#include "tessolan/windows/svscanplot.h"
#include "tessolan/windows/wgscanframe.h"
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

// TE0 of the symmetric slab between metal walls: kappa tan(kappa a) =
// gamma coth(gamma b), core half width a, cladding thickness b.
double ScSlabTE0(double n1, double n2, double a, double b, double lambda)
{
    const double k0 = 2 * M_PI / lambda;
    double lo = n2 + 1e-12, hi = n1 - 1e-12;
    for (int i = 0; i < 200; ++i) {
        const double n = 0.5 * (lo + hi);
        const double kap = k0 * std::sqrt(n1 * n1 - n * n), gam = k0 * std::sqrt(n * n - n2 * n2);
        (kap * std::tan(kap * a) > gam / std::tanh(gam * b) ? lo : hi) = n;
    }
    return 0.5 * (lo + hi);
}

// ---- dialogs and boxes answered instead of a person

using ScAnswer = std::function<int(wxDialog*)>;
std::deque<ScAnswer> gScAnswers;
std::vector<std::string> gScDialogs;  // titles of the dialogs shown
int gScUnanswered = 0;
std::vector<std::string> gScBoxes;
std::deque<int> gScBoxAnswers;  // wxOK when empty

class ScHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* d) override
    {
        gScDialogs.push_back(std::string(d->GetTitle().utf8_str()));
        if (gScAnswers.empty()) {
            ++gScUnanswered;
            return wxID_CANCEL;
        }
        ScAnswer a = gScAnswers.front();
        gScAnswers.pop_front();
        return a(d);
    }
    void Exit(wxDialog*) override {}
};
ScHook gScHook;

int ScBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gScBoxes.push_back(std::string(text.utf8_str()));
    std::fprintf(stderr, "box: %s\n", gScBoxes.back().c_str());
    if (gScBoxAnswers.empty()) return wxOK;
    const int a = gScBoxAnswers.front();
    gScBoxAnswers.pop_front();
    return a;
}

int ScBoxCount(const std::string& text)
{
    int n = 0;
    for (const std::string& b : gScBoxes) n += b.find(text) != std::string::npos;
    return n;
}

wxWindow* ScFind(wxWindow* d, const char* name) { return d->FindWindow(wxXmlResource::GetXRCID(name)); }

void ScClick(wxWindow* d, const char* name)
{
    wxWindow* b = ScFind(d, name);
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

void ScType(wxWindow* d, const char* name, const std::string& text)
{
    auto* t = wxDynamicCast(ScFind(d, name), wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    t->ChangeValue(wxString::FromUTF8(text.c_str()));
    t->MarkDirty();
}

std::string ScText(wxWindow* d, const char* name)
{
    wxWindow* w = ScFind(d, name);
    if (auto* t = wxDynamicCast(w, wxTextCtrl)) return std::string(t->GetValue().utf8_str());
    if (w) return std::string(w->GetLabel().utf8_str());
    return "<none>";
}

void ScChoose(wxWindow* d, const char* name, int k)
{
    auto* c = wxDynamicCast(ScFind(d, name), wxComboBox);
    ASSERT_NE(c, nullptr) << name;
    c->SetSelection(k);
    wxCommandEvent e(wxEVT_COMBOBOX, c->GetId());
    e.SetEventObject(c);
    e.SetInt(k);
    c->GetEventHandler()->ProcessEvent(e);
}

bool ScShown(wxWindow* d, const char* name)
{
    wxWindow* w = ScFind(d, name);
    return w && w->IsShown();
}

bool ScEnabled(wxWindow* d, const char* name)
{
    wxWindow* w = ScFind(d, name);
    return w && w->IsEnabled();
}

std::vector<std::string> ScListItems(wxWindow* d)
{
    std::vector<std::string> out;
    if (auto* l = wxDynamicCast(ScFind(d, "IDC_PLOTLIST"), wxListBox))
        for (unsigned i = 0; i < l->GetCount(); ++i) out.push_back(std::string(l->GetString(i).utf8_str()));
    return out;
}

// OK after the edits, as the user presses it.
ScAnswer ScOk(std::function<void(wxDialog*)> edits = nullptr)
{
    return [edits](wxDialog* d) {
        if (edits) edits(d);
        if (ScFind(d, "IDOK")) ScClick(d, "IDOK");
        return wxID_OK;
    };
}

ScAnswer ScCancel(std::function<void(wxDialog*)> look = nullptr)
{
    return [look](wxDialog* d) {
        if (look) look(d);
        if (ScFind(d, "IDCANCEL")) ScClick(d, "IDCANCEL");
        return wxID_CANCEL;
    };
}

zrCommandObject& ScCommands() { return zrAppBase::getCommandObj(); }

void ScRun(const std::string& text)
{
    ScCommands().Execute(text.c_str());
    EXPECT_FALSE(zrerr()) << text << ": " << zrerr().chars();
    zrerr().reset();
    // The windows refresh from their nodes at idle time.
    inproc::Pump();
}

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

class ScannerFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inproc::Started());
        zrerr().reset();
        svRegisterScanFrames();
        svRegisterDeviceFrames();
        gScHook.Register();
        oldBox = zrSetMessageBoxSeam(ScBox);
        gScAnswers.clear();
        gScDialogs.clear();
        gScBoxes.clear();
        gScBoxAnswers.clear();
        gScUnanswered = 0;
        SVScanInputRange() = "1";
        SVScanOutputRange() = "1";
        SVScanExpression() = "abs(a[1])**2";
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "u_slab3.prj").string();
        ScRun("app.openproject(\"" + prj + "\")");
        manager = inproc::App()->getProjectManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->getNodes().size(), 1);
        ScRun(P + ".subnodes[1].evlist.mlp.maxnmodes = 3");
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
        log = inproc::Folder("scanner_log") + "/commands.log";
        std::snprintf(ScCommands().Settings().commandLogFile, sizeof ScCommands().Settings().commandLogFile, "%s",
                      log.c_str());
        TakeLog();
    }
    void TearDown() override
    {
        ScCommands().Settings().commandLogFile[0] = 0;
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<zvChart*>(w)) w->Destroy();
        if (manager) manager->ProjectCloseAll();
        inproc::Pump();
        gScHook.Unregister();
        zrSetMessageBoxSeam(oldBox);
        EXPECT_TRUE(gScAnswers.empty()) << "answers left for dialogs that never opened";
        gScAnswers.clear();
        zrerr().reset();
    }

    zrProjectNode* Project() { return manager->getNodes()[1]; }
    std::string Last() { return P + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]"; }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> lines;
        {
            std::ifstream in(log);
            for (std::string l; std::getline(in, l);)
                if (!l.empty()) lines.push_back(l);
        }
        std::ofstream(log, std::ios::trunc);
        return lines;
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
    void Menu(wxFrame* f, int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(f);
        f->GetEventHandler()->ProcessEvent(e);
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

    const std::string P = "app.subnodes[1]";
    zrProjectManager* manager = nullptr;
    zrMessageBoxFn oldBox = nullptr;
    std::string log, d1;
    const double beta = 2 * M_PI / kScLambda * ScSlabTE0(3.476, 1.444, 0.11, 2.0, kScLambda);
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
        EXPECT_FALSE(ScEnabled(f->Panel(), c)) << c;
    EXPECT_EQ(ScText(f->Panel(), "IDC_STARTLABEL"), "param start");
    for (int id : {11, 12, 13}) EXPECT_FALSE(f->getToolBar()->GetToolEnabled(id)) << id;
    EXPECT_TRUE(f->getToolBar()->GetToolEnabled(21));
    EXPECT_EQ(ScText(f->Panel(), "IDC_CDNAME1"), "D1");

    GraphWatch watch(f, node);
    watch.ListenTo(node->getScanEvents(), 0, 0);
    std::vector<std::string> defaults;
    gScAnswers.push_back(ScOk([&](wxDialog* d) {
        defaults = ScListItems(d);
        // Whole S matrices are not stored: only the device's own input.
        EXPECT_FALSE(ScShown(d, "IDC_INPUTTYPE"));
        EXPECT_TRUE(ScShown(d, "IDC_MSG1"));
        EXPECT_EQ(ScText(d, "IDC_OPMODELABEL"), "mode (1-N)");
        ScChoose(d, "IDC_PROFILE", SVSmatCpt::ARG);
        ScType(d, "IDC_OPMODE", "1");
        ScClick(d, "IDC_ADD");
        ScChoose(d, "IDC_PROFILE", SVSmatCpt::TOTPOWER);
        EXPECT_FALSE(ScShown(d, "IDC_OPMODE"));
        ScClick(d, "IDC_ADD");
        ScChoose(d, "IDC_PROFILE", SVSmatCpt::NORM);
    }));
    // After the scan the dialog opens again for the display, now with the
    // device's mode counts.
    gScAnswers.push_back(ScOk([](wxDialog* d) { EXPECT_EQ(ScText(d, "IDC_OPMODELABEL"), "mode (1-3)"); }));
    Menu(f, 21);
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
    gScBoxes.clear();
    gScBoxAnswers.push_back(wxCANCEL);
    Menu(f, 21);
    EXPECT_EQ(ScBoxCount("WARNING: this will delete all previous scan data.\nContinue?"), 1);
    EXPECT_FALSE(Logged(TakeLog(), ".scan("));
    EXPECT_EQ(node->ydata.size(), 11);
    EXPECT_EQ(gScUnanswered, 0);
}

TEST_F(ScannerFrames, PlotListDialogRefusalsAndInputRanges)
{
    const std::string scan = AddDeviceScanner();
    ScRun(scan + ".nsteps = 2");
    auto* f = Open<SVScanFrame>(scan);
    ASSERT_NE(f, nullptr);
    // The options dialog writes the flag for whole S matrices.
    gScAnswers.push_back(ScOk([](wxDialog* d) {
        auto* c = wxDynamicCast(ScFind(d, "IDC_STORESMAT"), wxCheckBox);
        ASSERT_NE(c, nullptr);
        c->SetValue(true);
    }));
    Menu(f, 14);
    EXPECT_TRUE(f->Node()->storeSmat);
    gScAnswers.push_back(ScOk([](wxDialog* d) { EXPECT_TRUE(ScShown(d, "IDC_INPUTTYPE")); }));
    Menu(f, 21);
    EXPECT_TRUE(Logged(TakeLog(), scan + ".scan(1,0,0)"));
    ASSERT_EQ(f->Node()->ydata.size(), 2);
    ASSERT_EQ(f->Node()->nLeftModes, 3) << "guide U with three modes";

    const size_t before = f->PlotList().size();
    gScBoxes.clear();
    gScAnswers.push_back(ScCancel([&](wxDialog* d) {
        ScChoose(d, "IDC_INPUTTYPE", SVSmatCpt::LHS_INPUT);
        EXPECT_TRUE(ScShown(d, "IDC_IPMODE"));
        EXPECT_EQ(ScText(d, "IDC_IPMODELABEL"), "mode (1-3)");
        ScType(d, "IDC_IPMODE", "1 - 3");
        ScType(d, "IDC_OPMODE", "2");
        ScClick(d, "IDC_ADD");
        EXPECT_EQ(f->PlotList().size(), int(before) + 3);
        ScClick(d, "IDC_ADD");
        EXPECT_EQ(f->PlotList().size(), int(before) + 3) << "the same again adds nothing";
        EXPECT_EQ(ScListItems(d).back(), "input LHS mode[3] - output RHS norm(mode[2])");
        ScChoose(d, "IDC_PROFILE", SVSmatCpt::TOTPOWER);
        ScClick(d, "IDC_ADD");
        EXPECT_EQ(f->PlotList().size(), int(before) + 3);
        // The device input's total power was not computed by this scan.
        ScChoose(d, "IDC_INPUTTYPE", SVSmatCpt::DEVICE_INPUT);
        EXPECT_FALSE(ScShown(d, "IDC_IPMODE"));
        ScClick(d, "IDC_ADD");
        // An expression shows its button with the first 15 characters.
        ScChoose(d, "IDC_PROFILE", SVSmatCpt::EXPRESSION);
        EXPECT_EQ(ScText(d, "IDC_OPMODELABEL"), "f(a[1],a[2],...)");
        EXPECT_TRUE(ScShown(d, "IDC_EXPRESSION"));
        gScAnswers.push_front([](wxDialog* t) {
            auto* e = dynamic_cast<wxTextEntryDialog*>(t);
            EXPECT_NE(e, nullptr);
            if (e) e->SetValue("real(a[1])+imag(a[1])");
            return wxID_OK;
        });
        ScClick(d, "IDC_EXPRESSION");
        EXPECT_EQ(ScText(d, "IDC_EXPRESSION"), "real(a[1])+imag");
        // Remove the last entry again; the row before it is selected.
        auto* l = wxDynamicCast(ScFind(d, "IDC_PLOTLIST"), wxListBox);
        l->SetSelection(int(l->GetCount()) - 1);
        ScClick(d, "IDC_REMOVE");
        EXPECT_EQ(f->PlotList().size(), int(before) + 2);
        EXPECT_EQ(l->GetSelection(), int(l->GetCount()) - 1);
    }));
    Menu(f, 22);
    EXPECT_EQ(ScBoxCount("totpower for arbitrary input mode not implemented.\nSet DEVICE input instead.\n"), 1);
    EXPECT_EQ(ScBoxCount("unable to view RHS total power.\n Run a scan first.\n"), 1);
    EXPECT_EQ(SVScanExpression(), "real(a[1])+imag(a[1])");
    EXPECT_EQ(SVScanInputRange(), "1 - 3") << "the range texts are kept for the next opening";

    // One stored step: displaying does nothing at all.
    gScBoxAnswers.push_back(wxOK);
    ScRun(scan + ".nsteps = 1");
    gScAnswers.push_back(ScOk());
    Menu(f, 21);
    EXPECT_EQ(f->Node()->ydata.size(), 1);
    const size_t dialogs = gScDialogs.size();
    Menu(f, 22);
    EXPECT_EQ(gScDialogs.size(), dialogs);
}

TEST_F(ScannerFrames, PanelEditsAreQuotedAssignmentsAndTheModeSwitchesControls)
{
    const std::string scan = AddDeviceScanner();
    auto* f = Open<SVScanFrame>(scan);
    ASSERT_NE(f, nullptr);
    // A label with a quote in it would end the value early: the text is
    // sent quoted, and the node refuses the quote itself.
    ScType(f->Panel(), "IDC_XLABEL", "L");
    ScType(f->Panel(), "IDC_CDNAME2", "D1");
    ScChoose(f->Panel(), "IDC_SCANNERMODE", 0);
    const std::vector<std::string> lines = TakeLog();
    EXPECT_TRUE(Logged(lines, scan + ".scannermode=0")) << (lines.empty() ? "" : lines.back());
    EXPECT_TRUE(Logged(lines, scan + ".cdname2=\"D1\""));
    EXPECT_EQ(f->Node()->scannermode, 0);
    for (const char* c : {"IDC_SETCD2", "IDC_EDITCD2", "IDC_CDNAME2", "IDC_REPLICATE"})
        EXPECT_TRUE(ScEnabled(f->Panel(), c)) << c;
    for (int id : {11, 12, 13}) EXPECT_TRUE(f->getToolBar()->GetToolEnabled(id)) << id;
    EXPECT_EQ(ScText(f->Panel(), "IDC_STARTLABEL"), "x axis start");
    ScType(f->Panel(), "IDC_XLABEL", "a\"b");
    Menu(f, 22);
    EXPECT_TRUE(Logged(TakeLog(), scan + ".xlabel=\"a\\\"b\""));
    EXPECT_EQ(f->Node()->xlabel, "L") << "the node keeps a label without quotes";
    zrerr().reset();

    // The device picker sets the start device by its path.
    gScAnswers.push_back([](wxDialog* d) {
        auto* n = dynamic_cast<zrNodeDialog*>(d);
        EXPECT_NE(n, nullptr);
        if (n) n->getNameField()->SetValue("D1");
        return wxID_OK;
    });
    ScClick(f->Panel(), "IDC_SETCD1");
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
        gScAnswers.push_back(ScOk([bad](wxDialog* d) {
            EXPECT_EQ(ScText(d, "IDC_XVALUE"), "1") << "the node's xstart";
            ScType(d, "IDC_NAME", bad);
        }));
        Menu(f, 13);
        EXPECT_FALSE(Logged(TakeLog(), "generatecdx"));
    }
    gScAnswers.push_back(ScOk([](wxDialog* d) {
        ScType(d, "IDC_XVALUE", "1.5");
        ScType(d, "IDC_NAME", "mid");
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
    gScBoxes.clear();
    gScBoxAnswers.push_back(wxCANCEL);
    gScAnswers.push_back(ScOk([](wxDialog* d) {
        ScType(d, "IDC_XVALUE", "1.25");
        ScType(d, "IDC_NAME", "mid");
    }));
    const int nodes = Project()->getNodes().size();
    Menu(f, 13);
    EXPECT_EQ(ScBoxCount("overwrite existing node with this name?"), 1);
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
    gScAnswers.push_back(ScOk());
    gScBoxes.clear();
    Menu(f, 21);
    ASSERT_TRUE(killer.posted);
    const int kept = f->Node()->ydata.size();
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, int(SVScanNode::MAX_STEPS));
    EXPECT_EQ(f->Node()->xdata.size(), kept);
    EXPECT_EQ(ScBoxCount("Kill pressed"), 1);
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
            EXPECT_FALSE(ScShown(d, "IDC_PLOTMODE"));
            auto* l = wxDynamicCast(ScFind(d, "IDC_PLOTLIST"), wxListBox);
            for (unsigned i = l ? l->GetCount() : 0; i > 0; --i) {
                l->SetSelection(0);
                ScClick(d, "IDC_REMOVE");
            }
            for (const auto& it : items) {
                auto* c = wxDynamicCast(ScFind(d, "IDC_PLOTTYPE"), wxComboBox);
                c->SetSelection(it.first);
                ScType(d, "IDC_IMODE", it.second);
                ScClick(d, "IDC_ADD");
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
        EXPECT_FALSE(ScEnabled(f->Panel(), c)) << c;
    for (int id : {11, 14, 12}) EXPECT_FALSE(f->getToolBar()->GetToolEnabled(id)) << id;

    // The waveguide picker sets the start guide by its path.
    gScAnswers.push_back([](wxDialog* d) {
        auto* n = dynamic_cast<zrNodeDialog*>(d);
        EXPECT_NE(n, nullptr);
        if (n) n->getNameField()->SetValue("U");
        return wxID_OK;
    });
    ScClick(f->Panel(), "IDC_SETWG1");
    EXPECT_TRUE(Logged(TakeLog(), scan + ".wgname1=\"U\""));

    // Before any scan: the remembered x is clamped into the range and the
    // nearest-step control is off at 0.
    WGScanIntermediateX() = 5;
    WGScanNearestStep() = 1;
    ScRun(scan + ".scannermode = 0");
    gScAnswers.push_back(ScCancel([](wxDialog* d) {
        EXPECT_EQ(ScText(d, "IDC_XVALUE"), "0.3");
        EXPECT_FALSE(ScEnabled(d, "IDC_ALIGNX"));
        auto* c = wxDynamicCast(ScFind(d, "IDC_ALIGNX"), wxCheckBox);
        EXPECT_TRUE(c && !c->GetValue());
    }));
    Menu(f, 12);
    EXPECT_EQ(WGScanNearestStep(), 0);
    gScAnswers.push_back(ScOk([](wxDialog* d) { ScType(d, "IDC_NAME", "w3"); }));
    Menu(f, 12);
    EXPECT_TRUE(Logged(TakeLog(), scan + ".generatewgx(0.3,0,\"w3\")")) << "the clamped x, no step alignment";
    ScRun(scan + ".scannermode = 1");

    // The options dialog sends what was changed as assignments.
    gScAnswers.push_back(ScOk([](wxDialog* d) {
        EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "Scanner Options");
        ScType(d, "IDC_MINSTEP", "0.25");
        EXPECT_EQ(wxDynamicCast(ScFind(d, "IDC_ENABLEPOL"), wxComboBox)->GetSelection(), 2) << "auto";
        ScChoose(d, "IDC_ENABLEPOL", 1);
    }));
    Menu(f, 13);
    {
        const std::vector<std::string> lines = TakeLog();
        EXPECT_TRUE(Logged(lines, scan + ".minstep=0.25"));
        EXPECT_TRUE(Logged(lines, scan + ".enablepol=1"));
        EXPECT_FALSE(Logged(lines, ".kinktol="));
    }
    ScRun(scan + ".enablepol = 2");

    // A list with dispersion asks for all mode data; the start guide's name
    // is wrong, so the scan itself stops at once.
    ScRun(scan + ".wgname1 = \"nothere\"");
    gScAnswers.push_back(PlotTypes({{0, "1"}, {8, "1"}}));
    Menu(f, 21);
    EXPECT_EQ(f->Node()->calcmodedata, 2);
    {
        const std::vector<std::string> lines = TakeLog();
        EXPECT_TRUE(Logged(lines, scan + ".scan"));
        EXPECT_FALSE(Logged(lines, ".wgname1=\"U\"")) << "the panel does not send its stale name over the command's";
    }
    EXPECT_EQ(ScBoxCount("Did not find initial point waveguide nothere"), 1);
    ScRun(scan + ".wgname1 = \"U\"");

    gScAnswers.push_back(PlotTypes({{0, "1"}}));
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
        EXPECT_NEAR(ScSlabTE0(3.476, 1.444, t / 2, 2.0, kScLambda), want[l], 1e-11);
        EXPECT_NEAR(f->resultY[0][size_t(l)], want[l], 1e-8);
    }
    ASSERT_NE(f->lastChart, nullptr);
    EXPECT_GT(inproc::Screenshot(f, "wgscanframe.png"), 2);
    EXPECT_GT(inproc::Screenshot(f->lastChart, "wgscanresults.png"), 2);

    // Consistent mode 5 of 3: refused by name, no chart.
    zvChart* before = f->lastChart;
    f->PlotList().append(modePlotCpt{5, 0});
    gScBoxes.clear();
    gScAnswers.push_back(ScOk([](wxDialog* d) { EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "WG Scanner Results"); }));
    Menu(f, 22);
    EXPECT_EQ(ScBoxCount("consistent mode number 5 out of range\n"), 1);
    EXPECT_EQ(f->lastChart, before);
}

}  // namespace
