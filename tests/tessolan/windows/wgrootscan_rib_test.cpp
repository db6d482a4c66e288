// The mode finder on the silicon rib of the examples, solved by film mode
// matching: the mode collected at the scan's peak of highest index is the
// mode list's own first mode, and the root text shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/ribproject_support.h"
#include "tessolan/step_index_fibre.h"
#include "tessolan/walled_slab.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/windows/modefinder/wgrootscan.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

namespace fs = std::filesystem;

const char* const kRibEv = "app.subnodes[1].subnodes[1].evlist";

class RootScanRib : public ribtest::ScratchProjectTest {
protected:
    void SetUp() override
    {
        savedType = wgEvalType;
        wgEvalType = 1;
        OpenRibCopy("rootscanrib");
    }
    void TearDown() override
    {
        ScratchProjectTest::TearDown();
        wgEvalType = savedType;
    }
    std::string Ev(const std::string& rest) { return ribtest::Do(cmd, std::string(kRibEv) + rest); }
    wgEVlistImpl* RibList()
    {
        zrProjectNode* project = manager.getNodes()[1];
        WGuideNode* node = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
        return node ? dynamic_cast<wgEVlistImpl*>(node->getGuide()->getEVlist()) : nullptr;
    }

    int savedType = 1;
};

TEST_F(RootScanRib, TheCollectedFundamentalIsTheListsFirstMode)
{
    Ev(".svp.solvid = 65");
    Ev(".svp.buff=\"V2 30 0 1\"");
    Ev(".mlp.maxnmodes = 4");
    Ev(".update()");
    wgEVlistImpl* list = RibList();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->NModes(), 1);
    const wgEval& want = list->Mode(1).eval;
    const double n1 = want.eval().real();

    ModeFinderSettings settings;
    settings.solverParms = list->svp;
    wgModeFinderCore f(settings, *list, nullptr);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_EQ(f.work.NModes(), list->NModes());
    // The copy is emptied; the scan finds the fundamental again.
    f.work.Clear();
    settings.startRe = 2.0;
    settings.endRe = 3.0;
    settings.nSteps = 101;
    f.Scan(false);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    f.FindRootsAtPeaks();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_GE(f.work.NModes(), 1);
    const wgEval& got = f.work.Mode(1).eval;
    EXPECT_NEAR(got.eval().real(), n1, 1e-9);
    EXPECT_NEAR(got.rawReal(), want.rawReal(), 1e-9 * want.rawReal());

    f.ShowRoot(got);
    char te[16], text[64];
    wgFormatOrUnknown(double(got.modedata.tefrac), te, sizeof te, "%3.0f");
    std::snprintf(text, sizeof text, "%s %3s (%.7g , %.7g)", " ", te, got.eval().real(), 0.0);
    EXPECT_STREQ(f.rootText, text);
    // The source list is untouched by the finder's work.
    EXPECT_EQ(list->NModes(), 4);
}

// The rib with an empty film mode matching text, as a change of solver
// leaves it, which the solver cannot use.  The finder says so, opens the
// solver's dialog on readable values (the solver's own limits: 30 slab
// modes), and with its OK the finder opens on the rib and collects the
// fundamental that the list's update then finds too.
int gRibAnswer = wxYES;
std::vector<std::string> gRibBoxes;
int RibBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gRibBoxes.push_back(std::string(text.utf8_str()));
    return gRibAnswer;
}

wxDialog* RibModal()
{
    wxDialog* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog))
            if (d->IsModal()) found = d;
    return found;
}

void RibClick(wxWindow* d, const char* name)
{
    wxWindow* b = d->FindWindow(wxXmlResource::GetXRCID(name));
    if (!b) return;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

std::string RibText(wxWindow* d, const char* name)
{
    auto* t = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID(name)), wxTextCtrl);
    return t ? std::string(t->GetValue().utf8_str()) : "<none>";
}

TEST_F(RootScanRib, TheFinderMendsTheExamplesOwnSolverSettings)
{
    ASSERT_TRUE(zrLoadResourceChapter("wgdialogswxr", "WXRDATA", nullptr, zrMainProgramModule()));
    {
        std::ifstream in(std::string(ZR_SOURCE_DIR) + "/resources/tessolan/wgfinderwxr.xrc");
        std::stringstream t;
        t << in.rdbuf();
        wxXmlResourceStat::Get()->LoadFromString(t.str().c_str(), "wgfinderwxr");
    }
    tsRegisterCalcEngines(tsEngineUiHooks());
    const zrMessageBoxFn oldBox = zrSetMessageBoxSeam(RibBox);
    const zrErrorDisplayHook oldHook = _errorDisplayHook;
    static std::vector<std::string> shown;
    shown.clear();
    _errorDisplayHook = [](const char* text) { shown.push_back(text ? text : ""); };
    gRibBoxes.clear();
    gRibAnswer = wxYES;

    wgEVlistImpl* list = RibList();
    ASSERT_NE(list, nullptr);
    Ev(".svp.buff=\"\"");
    ASSERT_FALSE(list->GetSolverParms().IsValid());
    ModeFinderSettings settings;
    settings.startRe = 2.0;
    settings.endRe = 3.0;
    settings.nSteps = 101;
    std::string nmodeShown;
    double collected = 0;
    std::string rootShown, rootText;
    wxFrame* top = new wxFrame(nullptr, wxID_ANY, "rib finder", wxPoint(400, 300), wxSize(200, 100));
    top->Show();
    // The solver's dialog first, then the finder; each handled once, from
    // a poll, with a guard that ends any dialog left up.
    int stage = 0;
    const char* answer = "IDCANCEL";
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* d = RibModal();
        if (!d || d->GetClientData() == reinterpret_cast<void*>(1)) return;
        d->SetClientData(reinterpret_cast<void*>(1));
        wxTheApp->CallAfter([&, d] {
            auto* f = dynamic_cast<wgRootScannerDlg*>(d);
            if (!f) {
                if (stage == 0) nmodeShown = RibText(d, "IDC_NMODE");
                stage = 1;
                RibClick(d, answer);
                return;
            }
            stage = 2;
            RibClick(f, "IDC_SCAN");
            f->FindRootsAtPeaks();
            if (f->work.NModes() > 0) {
                collected = f->work.Mode(1).eval.eval().real();
                f->currentIndex = 1;
                f->ShowRoot(f->work.Mode(1).eval);
                rootShown = RibText(f, "IDC_ROOT");
                rootText = f->rootText;
            }
            RibClick(f, "IDOK");
        });
    });
    poll.Start(20);
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (wxDialog* d = RibModal()) d->EndModal(-77);
    });
    guard.Start(60000);
    // Cancel in the solver's dialog: the list stays as it was and the
    // finder does not open.
    RunModeFinder(top, settings, *list, nullptr, true, nullptr, true);
    EXPECT_EQ(stage, 1);
    EXPECT_STREQ(zrerr().chars(true), "Solver parameters not sensible\n");
    EXPECT_STREQ(list->svp.buff.Chars(), "");
    stage = 0;
    answer = "IDOK";
    RunModeFinder(top, settings, *list, nullptr, true, nullptr, true);
    poll.Stop();
    guard.Stop();
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    top->Destroy();
    zrSetMessageBoxSeam(oldBox);
    _errorDisplayHook = oldHook;
    tsRegisterCalcEngines(nullptr);

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].rfind("Solver parameters not sensible\n", 0), 0u) << shown[0];
    EXPECT_EQ(nmodeShown, "30");
    EXPECT_EQ(stage, 2);
    // OK in the solver's dialog wrote readable settings into the list.
    EXPECT_TRUE(list->GetSolverParms().IsValid());
    ASSERT_GT(collected, 0);
    EXPECT_EQ(rootShown, rootText);
    // The list's own search with the mended settings finds the same mode.
    Ev(".mlp.maxnmodes = 4");
    Ev(".update()");
    ASSERT_GE(list->NModes(), 1);
    EXPECT_NEAR(collected, list->Mode(1).eval.eval().real(), 1e-9);
}

// The finder's first scan over its default range, 50 steps, then Collect,
// on every waveguide example: it finds every guided mode the example's
// comment names (guide U's TE0 lies 1.8e-6 below the highest eigenvalue its
// solver allows; its second TE mode and its TM mode lie further down; the
// fibre's LP01 lies in the narrow band between its cladding and core
// indices).  A guide solved as a matrix eigenproblem has no characteristic
// function to scan, and a slab node has no mode finder: the table says so
// for each example it holds, and every example file has its row.
TEST(RootScanExamples, TheDefaultScanCollectsEveryGuidedMode)
{
    enum Kind { kScanned, kMatrixSolver, kNoModeList };
    const struct {
        const char* file;
        Kind kind;
        std::vector<double> modes;  // effective indices, as the example names them
        double tolerance;
    } cases[] = {
        {"u_slab3.prj", kScanned, {WalledSlabTE0(3.476, 1.444, 0.11, 2.0, 1.55), 2.538003, 1.596158}, 1e-6},
        {"si_rib.prj", kScanned, {2.567734}, 1e-6},
        {"smf_fibre.prj", kScanned, {StepIndexLP01(4.1, 1.4504, 1.4447, 1.55)}, 1e-8},
        {"si_wire_mwg.prj", kMatrixSolver, {}, 0},
        {"soi_slab.prj", kNoModeList, {}, 0},
    };
    std::set<std::string> listed, shipped;
    for (const auto& c : cases) listed.insert(c.file);
    for (const auto& f : fs::directory_iterator(ribtest::Examples() / "waveguides"))
        if (f.path().extension() == ".prj") shipped.insert(f.path().filename().string());
    EXPECT_EQ(listed, shipped) << "every waveguide example has its row";

    const int savedType = wgEvalType;
    wgEvalType = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        zrProjectManager manager;
        ribtest::InstallProjectTypes(manager);
        ASSERT_TRUE(manager.ProjectOpen((ribtest::Examples() / "waveguides" / c.file).c_str(), "")) << zrerr().chars();
        auto* node = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1]);
        if (c.kind == kNoModeList) {
            EXPECT_EQ(node, nullptr) << "a slab node, no guide";
            ribtest::CloseProjects(manager);
            continue;
        }
        ASSERT_NE(node, nullptr);
        auto* list = dynamic_cast<wgEVlistImpl*>(node->getGuide()->getEVlist());
        ASSERT_NE(list, nullptr);
        list->CompleteSolverParms();
        const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(list->svp.FindActive().solvid);
        if (c.kind == kMatrixSolver) {
            EXPECT_TRUE(info.matrixSolver) << "its modes are eigenvalues: the finder offers no scan";
            ribtest::CloseProjects(manager);
            continue;
        }
        ASSERT_TRUE(info.canRefine && !info.matrixSolver);
        ModeFinderSettings settings;
        settings.solverParms = list->svp;
        wgModeFinderCore f(settings, *list, nullptr);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        const wgSolverParms& p = f.GetSolverParms();
        wgCalcEngine* e = f.PrepareEngine(p);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        const double maxEV = wgEvalFromBeta(std::sqrt(e->betaSqMax), p.lambda.GetValue());
        ASSERT_TRUE(f.SetDefaultScanRange(maxEV));
        EXPECT_EQ(settings.nSteps, 50);
        EXPECT_GT(settings.startRe, maxEV);
        f.Scan(false);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        f.FindRootsAtPeaks();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        std::string found;
        for (int k = 1; k <= f.work.NModes(); ++k)
            found += " " + std::to_string(f.work.Mode(k).eval.eval().real());
        for (double n : c.modes) {
            bool hit = false;
            for (int k = 1; k <= f.work.NModes(); ++k)
                hit = hit || std::fabs(f.work.Mode(k).eval.eval().real() - n) <= c.tolerance;
            EXPECT_TRUE(hit) << "mode " << n << " not collected; collected:" << found;
        }
        // A range once set stays.
        EXPECT_FALSE(f.SetDefaultScanRange(maxEV));
        ribtest::CloseProjects(manager);
    }
    wgEvalType = savedType;
    zrerr().reset();
}

}  // namespace
