// The workflows of a user at the desktop, each driven by real input
// events through menus, the project tree and dialogs (desktop_input.h),
// checked after every step against the project's own text and its mode
// list: open an example, open its guide's window from the tree, set the
// solver in its dialog, scan and collect modes in the mode finder and keep
// them, inspect a mode, export a plot, save the project and open it again.
// Every question, message box and file chooser is answered through the
// real one, by clicks on its buttons and keys typed into it, so that its
// event loop runs as it does for a user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/radiobox.h>
#include <wx/tooltip.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "../../dialog_answers.h"
#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/windows/wgnodeframe.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "tessolan/windows/solver/wgzidoddlg.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrtreeview.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicgraph.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/project/windows/zrnotesframe.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/zvcanvas.h"

namespace fs = std::filesystem;

namespace {

// The symmetric slab's TE0 effective index (the example's own figure).
const double kSlabTE0 = 2.847782243446;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Desktop : public desk::Fixture {
protected:
    std::string ProjectText()
    {
        TextBlock b;
        Project()->WriteTB(b);
        return b.getText() ? b.getText() : "";
    }
    wgEVlistImpl* List()
    {
        auto* g = dynamic_cast<WGuideNode*>(Guide());
        return g && g->getGuide() ? dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()) : nullptr;
    }
    int NModes() { return List() ? List()->NModes() : -1; }
    // The group index of the guide's first mode computed by command: what
    // fails without the guide's material database.
    double GroupIndex()
    {
        const std::string m = "app.subnodes[1].subnodes[1].evlist.list[1].modedata";
        winenv::Commands().Execute((m + ".update(1)").c_str());
        EXPECT_EQ(zrerr(), 0) << zrerr().chars();
        zrerr().reset();
        return List() && List()->NModes() > 0 ? double(List()->Mode(1).eval.modedata.neffg) : 0;
    }
    wxFrame* GuideFrame() { return WindowOf(Guide()); }

    // Inside the mode finder: a scan over its default range, then the
    // slab's mode homed from a guess and taken into the list.
    void ScanAndCollect(wxDialog* d)
    {
        desk::Press(d, "IDC_SCAN");
        ASSERT_TRUE(desk::Until([] { return running == 0; }));
        desk::Type(d, "IDC_RGUESS", "2.8477");
        desk::Press(d, "IDC_HOME");
        ASSERT_TRUE(desk::Until([] { return running == 0; }));
        desk::Press(d, "IDC_TO_ROOTLIST");
        auto* l = wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox);
        ASSERT_TRUE(l);
        ASSERT_EQ(l->GetCount(), 1u) << "To list did not take the homed mode\n" << Boxes();
        EXPECT_NE(std::string(l->GetString(0).utf8_str()).find("2.84778"), std::string::npos)
            << l->GetString(0).utf8_str();
    }
    // The mode finder opened by Solver > Open Solver and answered by
    // work, then closed with Yes to keeping its list.
    void InModeFinder(const std::function<void(wxDialog*)>& work, bool changes = true)
    {
        dialogs.answers.push_back([this, work, changes](wxDialog* d) {
            work(d);
            if (::testing::Test::HasFatalFailure()) return;
            if (changes) dialogs.answers.push_back(dialogs.Reply(wxID_YES));
            desk::Press(d, "IDOK");
        });
        desk::Menu(GuideFrame(), "Solver", "Open Solver");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); }));
        EXPECT_EQ(dialogs.BoxCount("Save Mode List changes?"), changes ? 1 : 0) << Boxes();
    }
};

// One suite a workflow: each runs as a program of its own on a display of
// its own, as a user starting the program for it.
class GuideFromTheTree : public Desktop {};
class ScriptFromTheTree : public Desktop {};
class ModeFinder : public Desktop {};
class InspectMode : public Desktop {};
class SaveAndReopen : public Desktop {};
class SolverDialogs : public Desktop {};
class RibSolver : public Desktop {};
class DeviceSMatrix : public Desktop {};

TEST_F(GuideFromTheTree, OpensByDoubleClickAndByReturn)
{
    OpenExample("waveguides/u_slab3.prj");
    const std::string opened = ProjectText();
    EXPECT_NE(opened.find("<rwguideNode(1.0)> \"U\""), std::string::npos) << opened;
    EXPECT_EQ(NModes(), 0);

    // The guide's window from the tree: a double click on its label, then
    // (window closed again) a click and Return.
    wxTreeItemId item = ItemOf(Guide());
    ASSERT_TRUE(item.IsOk());
    Tree()->Expand(ItemOf(Project()));
    std::string heard;
    ASSERT_TRUE(desk::DoubleClickUntil(Tree(), LabelOf(item), [&] { return desk::OnScreen(WindowOf(Guide())); },
                                       &heard))
        << "a double click on the guide opened no window (the tree heard " << heard << ")";
    wxFrame* guideFrame = WindowOf(Guide());
    desk::Menu(guideFrame, "Window", "Hide this");
    ASSERT_TRUE(desk::Until([&] { return !WindowOf(Guide()) || !WindowOf(Guide())->IsShown(); }))
        << "Window > Hide this left the window";
    desk::Click(Tree(), LabelOf(item));
    desk::Key(WXK_RETURN);
    ASSERT_TRUE(desk::Until([&] { return desk::OnScreen(WindowOf(Guide())); })) << "Return opened no window";
    guideFrame = WindowOf(Guide());
    EXPECT_EQ(ProjectText(), opened);
}

TEST_F(ScriptFromTheTree, OpensItsEditor)
{
    OpenExample("waveguides/u_slab3.prj");
    winenv::Run("app.subnodes[1].addsubnode(\"scriptTB\",\"S\")");
    desk::Settle();
    zrProjectNode* script = Project()->getNodes()[Project()->getNodes().size()];
    ASSERT_EQ(std::string(script->getName().Chars()), "S");
    std::string heard;
    ASSERT_TRUE(desk::DoubleClickUntil(Tree(), LabelOf(ItemOf(script)), [&] { return desk::OnScreen(WindowOf(script)); },
                                       &heard))
        << "a double click on the script opened no window (the tree heard " << heard << ")\n"
        << Boxes();
    EXPECT_TRUE(dynamic_cast<zrScriptFrame*>(WindowOf(script)));
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
}

TEST_F(ModeFinder, KeepsTheModesItCollected)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    const std::string before = ProjectText();
    Materbase* const db = List()->GetMaterbase();
    ASSERT_NO_FATAL_FAILURE(InModeFinder([&](wxDialog* d) { ScanAndCollect(d); }));
    EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
    ASSERT_EQ(NModes(), 1) << "the modes collected were lost";
    EXPECT_EQ(List()->Mode(1).state, wgActiveEVtype::ACTIVE);
    EXPECT_NEAR(List()->Mode(1).eval.eval().real(), kSlabTE0, 1e-6);
    EXPECT_EQ(List()->GetMaterbase(), db) << "the guide's material database changed";
    EXPECT_GT(GroupIndex(), kSlabTE0) << "the kept mode gives no mode data";
    // The guide's own text is what it was: only the modes came in.
    const std::string after = ProjectText();
    EXPECT_EQ(after.substr(0, after.find("end")), before.substr(0, before.find("end")));
    // The next run of the finder starts from the kept list.
    dialogs.boxes.clear();
    std::string shown;
    ASSERT_NO_FATAL_FAILURE(InModeFinder(
        [&](wxDialog* d) {
            auto* l = wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox);
            ASSERT_TRUE(l);
            ASSERT_EQ(l->GetCount(), 1u);
            shown = std::string(l->GetString(0).utf8_str());
        },
        false));
    EXPECT_NE(shown.find("2.84778"), std::string::npos) << shown;
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    EXPECT_EQ(NModes(), 1);
}

// The rib's modes built by the finder's Build list... and kept by Yes to
// the question on closing, ten times in a row: each time the guide holds
// the four modes the finder listed, its first the rib's TE0 of the
// example's own figure, and the same values as the first time.
TEST_F(ModeFinder, BuildListThenYesKeepsTheModesEveryTime)
{
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    std::vector<double> first;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        dialogs.boxes.clear();
        size_t listed = 0;
        ASSERT_NO_FATAL_FAILURE(InModeFinder([&](wxDialog* d) {
            // Build list...: its dialog's OK builds a new list; from the
            // second round on the finder asks first whether to delete the
            // modes it holds.
            dialogs.answers.push_back([&](wxDialog* builder) { desk::Press(builder, "IDOK"); });
            if (round > 0) dialogs.answers.push_back(dialogs.Reply(wxID_YES));
            desk::Press(d, "IDC_BUILDEVLIST");
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && running == 0; }))
                << "Build list... did not end\n" << Boxes();
            auto* l = wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox);
            ASSERT_TRUE(l);
            listed = l->GetCount();
        }));
        EXPECT_EQ(listed, 4u) << Boxes();
        EXPECT_EQ(dialogs.BoxCount("delete all existing Modes?"), round > 0 ? 1 : 0) << Boxes();
        ASSERT_EQ(NModes(), 4) << "the modes the finder listed were not kept\n" << Boxes();
        std::vector<double> now;
        for (int i = 1; i <= NModes(); ++i) {
            EXPECT_EQ(List()->Mode(i).state, wgActiveEVtype::ACTIVE) << "mode " << i;
            now.push_back(List()->Mode(i).eval.eval().real());
        }
        // The rib's TE0 lies between the oxide and the silicon, at the
        // example's own figure.
        EXPECT_NEAR(now[0], 2.567734, 1e-6);
        for (double n : now) {
            EXPECT_GT(n, 1.444);
            EXPECT_LT(n, 3.48);
        }
        if (first.empty()) first = now;
        for (size_t i = 0; i < now.size() && i < first.size(); ++i)
            EXPECT_NEAR(now[i], first[i], 1e-9) << "mode " << i + 1 << " moved between rounds";
        if (::testing::Test::HasFailure()) break;
    }
}

// A mode deleted from the finder's list can be taken in again: Delete
// leaves the homed mode shown and "To list" open for it, and the list kept
// on closing holds it once.
TEST_F(ModeFinder, ToListTakesBackADeletedMode)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NO_FATAL_FAILURE(InModeFinder([&](wxDialog* d) {
        ScanAndCollect(d);
        if (::testing::Test::HasFatalFailure()) return;
        auto* l = wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox);
        ASSERT_TRUE(l);
        // The entry picked with the pointer, then Delete.
        wxPoint entry(-1, -1);
        for (int y = 1; y < l->GetClientSize().y && entry.y < 0; ++y)
            if (l->HitTest(wxPoint(20, y)) == 0) entry = wxPoint(20, y + 2);
        ASSERT_GE(entry.y, 0) << "the list shows no entry";
        desk::Click(l, entry);
        desk::Press(d, "IDC_DELETE");
        ASSERT_TRUE(desk::Until([&] { return l->GetCount() == 0; })) << "Delete left the entry\n" << Boxes();
        // The homed mode is still shown, and To list takes it back.
        desk::Press(d, "IDC_TO_ROOTLIST");
        ASSERT_TRUE(desk::Until([&] { return l->GetCount() == 1; })) << "To list did not take the mode back\n"
                                                                     << Boxes();
        EXPECT_NE(std::string(l->GetString(0).utf8_str()).find("2.84778"), std::string::npos)
            << l->GetString(0).utf8_str();
        EXPECT_FALSE(desk::Control(d, "IDC_TO_ROOTLIST")->IsEnabled()) << "To list stays open for a mode it holds";
    }));
    EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
    ASSERT_EQ(NModes(), 1) << "the mode taken back was lost";
    EXPECT_EQ(List()->Mode(1).state, wgActiveEVtype::ACTIVE);
    EXPECT_NEAR(List()->Mode(1).eval.eval().real(), kSlabTE0, 1e-6);
}

TEST_F(InspectMode, GivesTheModeDataAndDispersion)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    std::string group, dispersion;
    ASSERT_NO_FATAL_FAILURE(InModeFinder([&](wxDialog* d) {
        ScanAndCollect(d);
        if (::testing::Test::HasFatalFailure()) return;
        dialogs.answers.push_back([&](wxDialog* inspect) {
            desk::Press(inspect, "IDC_CALCOVERLAPS");
            ASSERT_TRUE(desk::Until([] { return running == 0; }));
            desk::Press(inspect, "IDC_CALCDISPERSION");
            ASSERT_TRUE(desk::Until([] { return running == 0; }));
            group = dlgtest::Text(inspect, "IDC_GPINDEX");
            dispersion = dlgtest::Text(inspect, "IDC_DISPERSION");
            desk::Press(inspect, "IDOK");
        });
        desk::Press(d, "IDC_INSPECT");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<InspectDlg>(); }));
    }));
    EXPECT_EQ(dialogs.BoxCount("Divide by zero"), 0) << Boxes();
    EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
    EXPECT_NEAR(std::atof(group.c_str()), 3.5767575, 1e-4) << group;
    EXPECT_NEAR(std::atof(dispersion.c_str()), -534.71, 0.5) << dispersion;
    EXPECT_EQ(NModes(), 1) << "the modes collected were lost";
}

// The guide's window stays the tree's selection: File > Close closes the
// project the selection belongs to, and asks nothing after a save.
TEST_F(SaveAndReopen, TheModeListComesBackWithTheProject)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NO_FATAL_FAILURE(InModeFinder([&](wxDialog* d) { ScanAndCollect(d); }));
    ASSERT_EQ(NModes(), 1);
    const double ng = GroupIndex();
    const std::string shipped = ReadAll(projectFile);
    desk::Menu(main, "File", "Save u_slab3");
    // Saved when the file has changed (the menu's Return can reach the
    // program after the menu's own pumping).
    ASSERT_TRUE(desk::Until([&] { return running == 0 && ReadAll(projectFile) != shipped; }))
        << "File > Save did not write the project";
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
    const std::string saved = ReadAll(projectFile);
    EXPECT_NE(saved.find("<rwguideNode(1.0)> \"U\""), std::string::npos) << saved;
    EXPECT_FALSE(Project()->getRootProject()->getDirty()) << "the save left the project marked changed";
    desk::Menu(main, "File", "Close u_slab3");
    ASSERT_TRUE(desk::Until([&] { return Manager()->getNodes().size() == 0; })) << "File > Close left the project";
    EXPECT_TRUE(dialogs.boxes.size() == 1) << Boxes();
    ASSERT_NO_FATAL_FAILURE(OpenProject(projectFile));
    EXPECT_EQ(ReadAll(projectFile), saved);
    ASSERT_EQ(NModes(), 1) << "the saved mode list did not come back";
    EXPECT_NEAR(List()->Mode(1).eval.eval().real(), kSlabTE0, 1e-6);
    EXPECT_NEAR(GroupIndex(), ng, 1e-9);
}

// File > Save As through the toolkit's file chooser: to a new name it
// writes the project there and asks nothing; over a file that exists the
// chooser asks whether to replace it, and Replace writes the project over
// it.  The shipped example stays as it was.
TEST_F(SaveAndReopen, SaveAsWritesANewFileAndReplacesAnExistingOneWhenAsked)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    const std::string opened = ReadAll(projectFile);
    const std::string other = (fs::path(folder) / "waveguides" / "si_rib.prj").string();
    const std::string rib = ReadAll(other);
    ASSERT_EQ(rib.find("\"U\""), std::string::npos) << "the rib example already holds the slab's guide";
    const struct {
        const char* what;
        std::string to;
        int replaceBoxes;
    } rows[] = {
        {"a new name", (fs::path(folder) / "waveguides" / "u_slab3_copy.prj").string(), 0},
        {"over an existing file", other, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto log = std::make_shared<desk::ChooserLog>();
        dialogs.answers.push_back(desk::ChooseFile(r.to, log));
        const std::string before = ReadAll(r.to);
        desk::Menu(main, "File", ("Save " + std::string(Project()->getName().Chars()) + " As...").c_str());
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && running == 0 && ReadAll(r.to) != before; }))
            << "File > Save As did not write " << r.to << "\n" << Boxes();
        EXPECT_EQ(zrerr(), 0) << zrerr().chars();
        EXPECT_EQ(log->replaced, r.replaceBoxes);
        const std::string saved = ReadAll(r.to);
        EXPECT_NE(saved.find("<rwguideNode(1.0)> \"U\""), std::string::npos) << saved;
        EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    }
    EXPECT_EQ(ReadAll(projectFile), opened) << "Save As wrote into the file the project came from";
}

TEST_F(SolverDialogs, StoreWhatIsChosen)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    // Solver > Options: the number of modes typed, the solver's own
    // parameters changed through Parameters..., both kept by OK.
    dialogs.answers.push_back([&](wxDialog* d) {
        desk::Type(d, "IDC_MAXNMODES", "4");
        dialogs.answers.push_back([&](wxDialog* fmm) {
            desk::Type(fmm, "IDC_NMODE", "12");
            desk::Press(fmm, "IDOK");
        });
        desk::Press(d, "IDC_EDITSOLVERPARMS");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "Parameters... opened no dialog";
        desk::Press(d, "IDOK");
    });
    desk::Menu(GuideFrame(), "Solver", "Options");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgZidodParmsDlg>(); }));
    std::string text = ProjectText();
    EXPECT_NE(text.find("4 0 120 90  // maxNmodes"), std::string::npos) << text;
    EXPECT_NE(text.find("RVEC 0 0 V2 12 "), std::string::npos) << text;
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
}

TEST_F(SolverDialogs, TheChosenSolverComputesTheModes)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NE(List()->GetSolverParms().solvid & wgSOLVER_FAMILY_MASK, 7) << "the example already holds the solver";
    // Solver > Options: the finite-difference solver chosen in the solver
    // box by the keyboard, then OK.
    dialogs.answers.push_back([&](wxDialog* d) {
        desk::Choose(d, "IDC_SOLVERTYPE", "FDM Solver (real)");
        auto* box = wxDynamicCast(desk::Control(d, "IDC_SOLVERTYPE"), wxComboBox);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->GetStringSelection(), "FDM Solver (real)");
        desk::Press(d, "IDOK");
    });
    desk::Menu(GuideFrame(), "Solver", "Options");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgZidodParmsDlg>(); }));
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    EXPECT_EQ(List()->GetSolverParms().solvid & wgSOLVER_FAMILY_MASK, 7) << ProjectText();
    // An update computes with it: the slab's TE0 within the error of the
    // solver's default grid (about 1.3e-2 on this slab).
    winenv::Commands().Execute("app.subnodes[1].subnodes[1].evlist.update()");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_GE(NModes(), 1);
    EXPECT_NEAR(List()->Mode(1).eval.eval().real(), kSlabTE0, 2e-2);
    EXPECT_EQ(List()->GetSolverParms().solvid & wgSOLVER_FAMILY_MASK, 7);
}

TEST_F(RibSolver, GetsASolverTextThroughItsDialog)
{
    // The rib as shipped holds an empty text for its solver: its dialog
    // opens on the solver's own limits, and OK stores a text that reads.
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    dialogs.answers.push_back([&](wxDialog* d) {
        dialogs.answers.push_back([&](wxDialog* fmm) {
            EXPECT_EQ(dlgtest::Text(fmm, "IDC_NMODE"), "30");
            desk::Press(fmm, "IDOK");
        });
        desk::Press(d, "IDC_EDITSOLVERPARMS");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); }))
            << "Parameters... opened no dialog\n" << Boxes();
        desk::Press(d, "IDOK");
    });
    desk::Menu(GuideFrame(), "Solver", "Options");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgZidodParmsDlg>(); }));
    const std::string text = ProjectText();
    EXPECT_NE(text.find("RVEC 0 0 V2 30 "), std::string::npos) << text;
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
}

TEST_F(DeviceSMatrix, ShownOrTheFailureSaysWhatToMend)
{
    OpenExample("devices/u_device.prj");
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    dialogs.boxes.clear();
    bool matrixShown = false;
    // Any joint question is answered No (the device is evaluated as it
    // is), a message acknowledged with OK, and the matrix closed.
    for (int i = 0; i < 5; ++i)
        dialogs.answers.push_back([&](wxDialog* d) {
            if (desk::IsMessageBox(d)) {
                dialogs.Reply({wxID_NO, wxID_OK})(d);
                return;
            }
            matrixShown = true;
            // "norm" says that it is |s|², the power coupled.
            if (auto* r = wxDynamicCast(desk::Control(d, "IDC_DISPLAYCTRL1"), wxRadioBox)) {
                wxToolTip* tip = r->GetItemToolTip(0);
                EXPECT_TRUE(tip && tip->GetTip().StartsWith(wxString::FromUTF8("norm: |s|²")));
            } else {
                ADD_FAILURE() << "the S matrix has no display choice";
            }
            desk::Press(d, "IDOK");
        });
    desk::Menu(WindowOf(device), "View", "S matrix");
    // The command has run when the matrix or a box has come (the menu's
    // Return can reach the program after the menu's own pumping).
    ASSERT_TRUE(desk::Until([&] { return matrixShown || !dialogs.boxes.empty(); })) << "View > S matrix showed nothing";
    ASSERT_TRUE(desk::Until([&] { return running == 0 && !dialogs.AnyOpen(); }));
    desk::Settle();
    dialogs.answers.clear();
    if (!matrixShown) {
        // The evaluation failed: one box says so, with what to change.
        ASSERT_FALSE(dialogs.boxes.empty()) << "View > S matrix failed with no message";
        EXPECT_EQ(dialogs.BoxCount("S matrix"), 1) << Boxes();
        EXPECT_NE(dialogs.boxes.back().find("then choose View > S matrix again"), std::string::npos) << Boxes();
    }
}

}  // namespace

// ---------------------------------------------------------------- optimiser

namespace {

// The optimiser over section B's length of the device example, as a user
// sets it up: the length given by a project variable, an optimiser whose
// objective reads the device's transmission.  Its window is opened from the
// tree, run from its own menu, and its objective dialog's Test asked for
// the value it reads.
class OptimiserOnDevice : public Desktop {
protected:
    const std::string P = "app.subnodes[1]";
    const std::string dev = P + ".findnode(\"dev\")";
    const std::string vars = P + ".findnode(\"vars\")";
    const std::string opt = P + ".findnode(\"opt\")";

    // What the command language answers, as a client reads it (the value
    // after the reply's "RETVAL:").
    std::string Reply(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
        EXPECT_EQ(r.find("ERROR"), std::string::npos) << command << ": " << r;
        zrerr().reset();
        return r;
    }
    double Number(const std::string& command) { return std::strtod(Reply(command).c_str(), nullptr); }
    zrProjectNode* Node(const char* name)
    {
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (std::string(Project()->getNodes()[i]->getName().Chars()) == name) return Project()->getNodes()[i];
        return nullptr;
    }
    // A control of a dialog found by its number, clicked with the pointer
    // and waited for until the dialog has heard it.
    void PressNumber(wxWindow* dialog, int id)
    {
        wxWindow* b = dialog->FindWindow(id);
        ASSERT_TRUE(b) << "no control " << id;
        ASSERT_TRUE(b->IsEnabled()) << id << " is greyed";
        bool pressed = false;
        auto heard = [&](wxCommandEvent& e) {
            pressed = true;
            e.Skip();
        };
        b->Bind(wxEVT_BUTTON, heard);
        desk::Click(b);
        const bool done = desk::Until([&] { return pressed; });
        b->Unbind(wxEVT_BUTTON, heard);
        ASSERT_TRUE(done) << "the click on " << id << " never reached it";
    }
    // A notebook's page chosen by a click on its tab.
    void ClickTab(wxWindow* top, const char* title)
    {
        wxNotebook* book = desk::FirstChild<wxNotebook>(top);
        ASSERT_TRUE(book) << "no notebook";
        int page = -1;
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            if (book->GetPageText(i) == title) page = int(i);
        ASSERT_GE(page, 0) << "no page " << title;
        const std::vector<wxRect> tabs = desk::TabRects(book);
        ASSERT_FALSE(tabs[size_t(page)].IsEmpty()) << "the tab " << title << " is not in view";
        const wxRect r = tabs[size_t(page)];
        desk::Click(book, wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        ASSERT_TRUE(desk::Until([&] { return book->GetSelection() == page; })) << "the click chose no page " << title;
    }
    // An entry of an owner-drawn choice (the program's own combo box)
    // chosen as a user does: a click opens its list, the arrow keys move to
    // the entry, Return takes it.
    void ChooseEntry(wxWindow* dialog, int id, const char* label)
    {
        auto* c = dynamic_cast<wxOwnerDrawnComboBox*>(dialog->FindWindow(id));
        ASSERT_TRUE(c) << "no choice " << id;
        const int to = c->FindString(wxString::FromUTF8(label));
        ASSERT_NE(to, wxNOT_FOUND) << "no entry " << label;
        desk::Click(c);
        ASSERT_TRUE(desk::Until([&] { return c->IsPopupShown(); })) << "the click opened no list";
        const int from = std::max(c->GetSelection(), 0);
        for (int k = from; k != to; k += to > from ? 1 : -1) {
            desk::Sim().Char(to > from ? WXK_DOWN : WXK_UP);
            desk::Settle(3);
        }
        desk::Sim().Char(WXK_RETURN);
        ASSERT_TRUE(desk::Until([&] { return !c->IsPopupShown(); })) << "Return left the list open";
        ASSERT_EQ(c->GetSelection(), to) << "the choice did not take " << label;
    }
    // The grid among a window's controls.
    static wxGrid* GridOf(wxWindow* w) { return desk::FirstChild<wxGrid>(w); }
    // A click on a grid's cell (which ends an edit going on elsewhere).
    void ClickCell(wxGrid* g, int row, int col)
    {
        const wxRect r = g->CellToRect(row, col);
        const wxPoint at = g->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        desk::Click(g->GetGridWindow(), at);
        ASSERT_TRUE(desk::Until([&] { return g->GetGridCursorRow() == row && g->GetGridCursorCol() == col; }))
            << "the click did not reach cell " << row << "," << col;
    }
    // A cell typed into: clicked, then the text typed, which opens its
    // editor; the edit ends with the click on the next cell.
    void TypeCell(wxGrid* g, int row, int col, const std::string& text)
    {
        ASSERT_NO_FATAL_FAILURE(ClickCell(g, row, col));
        desk::Sim().Text(text.c_str());
        desk::Settle(5);
        ASSERT_TRUE(desk::Until([&] { return g->IsCellEditControlShown(); })) << "typing opened no editor";
    }
    // The recorded graphs of the canvases of a window, in the order the
    // canvases were made (each canvas its plot first, its marker second).
    static std::vector<std::vector<UICGraph*>> Graphs(wxWindow* w)
    {
        std::vector<std::vector<UICGraph*>> all;
        std::function<void(wxWindow*)> walk = [&](wxWindow* p) {
            for (wxWindow* c : p->GetChildren()) {
                if (auto* canvas = dynamic_cast<uiCanvas*>(c)) {
                    std::vector<UICGraph*> graphs;
                    for (int l = 1; l <= canvas->getNumLayers(); ++l)
                        for (int k = 1; k <= canvas->getLayer(l).getNumObjects(); ++k)
                            if (auto* g = dynamic_cast<UICGraph*>(canvas->getLayer(l).getObject(k)))
                                graphs.push_back(g);
                    all.push_back(graphs);
                }
                walk(c);
            }
        };
        walk(w);
        return all;
    }
    struct Segment {
        double x1, y1, x2, y2;
    };
    static std::vector<Segment> Lines(const UICGraph& g)
    {
        std::vector<Segment> out;
        for (int k = 1; k <= g.actions->size(); ++k) {
            const DrawAction& a = (*g.actions)[k];
            if (a.kind == 2) out.push_back({a.values[1], a.values[2], a.values[3], a.values[4]});
        }
        return out;
    }
};

}  // namespace

TEST_F(OptimiserOnDevice, RunFromItsWindowDrawsItsPointsAndTestShowsTheValueRead)
{
    OpenExample("devices/u_device.prj");
    // The project variable and the section's length that reads it, the
    // optimiser node and its source, by command.
    for (const std::string& c : {P + ".addsubnode(\"zrVariablesNode\",\"vars\")", vars + ".addvariable(\"LB\")",
                                 vars + ".setvariable(\"LB\",\"1\")", dev + ".cdev.eltlist[3].length = LB",
                                 dev + ".update()", P + ".addsubnode(\"SVOptimiser\",\"opt\")",
                                 opt + ".params.sourcenode=\"dev\"", opt + ".params.minboxsize=0.001"})
        winenv::Run(c);
    ASSERT_FALSE(HasFailure());
    zrProjectNode* node = Node("opt");
    ASSERT_TRUE(node);
    // The optimiser's window from the tree; the rest through its Edit
    // Settings: Local Powell with 12 evaluations, LB in 0.8 ... 1.2 from 1,
    // a new objective f reading the transmission as t, abs(t)*abs(t)
    // maximised.  The window opened while the optimiser had no method: its
    // views are laid out when the run starts.
    Tree()->Expand(ItemOf(Project()));
    std::string heard;
    ASSERT_TRUE(
        desk::DoubleClickUntil(Tree(), LabelOf(ItemOf(node)), [&] { return desk::OnScreen(WindowOf(node)); }, &heard))
        << "the optimiser's window did not open (the tree heard " << heard << ")";
    wxFrame* frame = WindowOf(node);
    // (No objective is chosen yet: New asks nothing about copying one.)
    const auto newObjective = [&](wxDialog* d) {
        desk::Type(d, "6029", "f");
        desk::Type(d, "6031", "abs(t)*abs(t)");
        desk::Press(d, "9998");
        wxGrid* g = GridOf(d);
        ASSERT_TRUE(g && g->GetNumberRows() == 1) << "Add gave no instruction row";
        ASSERT_NO_FATAL_FAILURE(TypeCell(g, 0, 0, "cdev.smat.lr[1][1]"));
        ASSERT_NO_FATAL_FAILURE(TypeCell(g, 0, 1, "t"));
        ASSERT_NO_FATAL_FAILURE(ClickCell(g, 0, 0));
        EXPECT_EQ(g->GetCellValue(0, 0), "cdev.smat.lr[1][1]");
        EXPECT_EQ(g->GetCellValue(0, 1), "t");
        desk::Press(d, "wxID_OK");
    };
    dialogs.answers.push_back([&](wxDialog* d) {
        ChooseEntry(d, 30644, "Local Powell");
        if (HasFatalFailure()) return;
        desk::Type(d, "10007", "12");
        ClickTab(d, "Independent Variables");
        if (HasFatalFailure()) return;
        desk::Press(d, "101");
        wxGrid* g = GridOf(d);  // the dialog's one grid
        ASSERT_TRUE(g && g->GetNumberRows() == 1) << "Add gave no variable row";
        const char* cells[4] = {"LB", "0.8", "1.2", "1"};
        for (int col = 0; col < 4; ++col) ASSERT_NO_FATAL_FAILURE(TypeCell(g, 0, col, cells[col]));
        ASSERT_NO_FATAL_FAILURE(ClickCell(g, 0, 0));
        for (int col = 0; col < 4; ++col) EXPECT_EQ(g->GetCellValue(0, col), cells[col]);
        ClickTab(d, "Objective");
        if (HasFatalFailure()) return;
        dialogs.answers.push_back(newObjective);
        desk::Press(d, "6033");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && dialogs.IsOpen(d); }));
        desk::Press(d, "10001");
        auto* maximise = wxDynamicCast(desk::Control(d, "10001"), wxCheckBox);
        ASSERT_TRUE(maximise && maximise->GetValue()) << "Maximise is not ticked";
        desk::Press(d, "wxID_OK");
    });
    desk::Menu(frame, "Optimiser", "Edit Settings");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    ASSERT_FALSE(HasFailure()) << Boxes();
    // What the dialog stored, as the command language reads it.
    EXPECT_EQ(Reply(opt + ".params.optmethod"), "3");
    EXPECT_EQ(Reply(opt + ".params.maxfnevals"), "12");
    EXPECT_EQ(Reply(opt + ".params.maximise"), "1");
    EXPECT_EQ(Reply(opt + ".params.indepvarlist[1].name"), "LB");
    EXPECT_EQ(Reply(opt + ".params.indepvarlist[1].maxval"), "1.2");
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    desk::Menu(frame, "Optimiser", "Run");
    ASSERT_TRUE(desk::Until([&] { return running == 0 && Number(opt + ".pointlistsize()") >= 4; }))
        << "Optimiser > Run evaluated no points\n"
        << Boxes();
    desk::Settle();
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();

    // The points by command: each one's objective and length.
    const int n = int(Number(opt + ".pointlistsize()"));
    std::vector<double> f(size_t(n) + 1), lb(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        winenv::Run(opt + ".setselectedpoint(" + std::to_string(i) + ")");
        f[size_t(i)] = Number(opt + ".selectedpoint.objval");
        lb[size_t(i)] = Number(opt + ".selectedpoint.pars[1]");
    }
    // Not a flat objective: the device was evaluated at each length.
    EXPECT_GT(*std::max_element(f.begin() + 1, f.end()) - *std::min_element(f.begin() + 1, f.end()), 1e-6);

    // (a) The line-path view is the page shown, and its plots hold a
    // segment from each point to the next: the objective above, the length
    // normalised to its range below.
    wxNotebook* book = nullptr;
    std::function<void(wxWindow*)> find = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren())
            if (!book && !c->IsTopLevel()) {
                book = wxDynamicCast(c, wxNotebook);
                find(c);
            }
    };
    find(frame);
    ASSERT_TRUE(book);
    ASSERT_GE(book->GetSelection(), 0);
    ASSERT_EQ(book->GetPageText(size_t(book->GetSelection())), "linepath view");
    wxWindow* page = book->GetPage(size_t(book->GetSelection()));
    ASSERT_TRUE(page->IsShownOnScreen());
    const auto graphs = Graphs(page);
    ASSERT_EQ(graphs.size(), 2u) << "the line-path view holds no two plots";
    ASSERT_FALSE(graphs[0].empty());
    ASSERT_FALSE(graphs[1].empty());
    const std::vector<Segment> obj = Lines(*graphs[0][0]), var = Lines(*graphs[1][0]);
    const RectT<double> shown = graphs[0][0]->rect;
    const double tol = 1e-9;
    for (int i = 2; i <= n; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const auto drawn = [&](const std::vector<Segment>& lines, double y1, double y2) {
            return std::any_of(lines.begin(), lines.end(), [&](const Segment& s) {
                return s.x1 == i - 1 && s.x2 == i && std::fabs(s.y1 - y1) < tol && std::fabs(s.y2 - y2) < tol;
            });
        };
        EXPECT_TRUE(drawn(obj, f[size_t(i - 1)], f[size_t(i)]))
            << "no objective segment to " << f[size_t(i)] << " (" << obj.size() << " segments)";
        EXPECT_TRUE(drawn(var, (lb[size_t(i - 1)] - 0.8) / 0.4, (lb[size_t(i)] - 0.8) / 0.4))
            << "no length segment to " << lb[size_t(i)] << " (" << var.size() << " segments)";
        EXPECT_TRUE(f[size_t(i)] <= shown.y1 && f[size_t(i)] >= shown.y2 && i <= shown.x2)
            << "the point lies outside the plot's range";
    }

    // Kept for a look: the window with its line-path view.
    frame->Raise();
    winenv::GrabFrame(frame, "desktop_optimiser_linepath.png", 5, 0.9);

    // (b) The objective dialog's Test reads the transmission at the length
    // the variable now holds (changed since the device last ran), and shows
    // what an explicit update gives there.
    winenv::Run(vars + ".setvariable(\"LB\",\"1.17\")");
    std::string tested;
    dialogs.answers.push_back([&](wxDialog* options) {
        ClickTab(options, "Objective");
        if (HasFatalFailure()) return;
        dialogs.answers.push_back([&](wxDialog* objective) {
            dialogs.answers.push_back(dialogs.Reply(wxID_OK));
            // The box is shown and answered inside the button's handler.
            PressNumber(objective, 30723);
            if (HasFatalFailure()) return;
            ASSERT_TRUE(dialogs.answers.empty()) << "Test showed no box";
            if (!dialogs.boxes.empty()) tested = dialogs.boxes.back();
            desk::Press(objective, "wxID_CANCEL");
        });
        PressNumber(options, 6019);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); }));
        desk::Press(options, "wxID_CANCEL");
    });
    desk::Menu(frame, "Optimiser", "Edit Settings");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    winenv::Run(dev + ".update()");
    const std::string updated = Reply(dev + ".cdev.smat.lr[1][1]");
    // (then the objective's value, as a run evaluates it)
    EXPECT_EQ(tested.rfind("command succeeded!\ncdev.smat.lr[1][1] = " + updated + "\nobjective ", 0), 0u) << Boxes();
}
