// The solver options dialog of a waveguide window, worked as a user works
// it: Solver > Options from the window's menu, its boxes clicked, its
// lists chosen by key, every question answered on the real box; what went
// in is read back by command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "zrcore/base/zrerror.h"

namespace solveroptions_test {

const std::string kGuide = "app.subnodes[1].subnodes[1]";

// A combo box's entries and the one shown: "[a][b] 1".
std::string Items(wxWindow* d, const char* name)
{
    auto* c = wxDynamicCast(desk::Control(d, name), wxComboBox);
    if (!c) return "<none>";
    std::string all;
    for (unsigned i = 0; i < c->GetCount(); ++i) all += "[" + std::string(c->GetString(i).utf8_str()) + "]";
    return all + " " + std::to_string(c->GetSelection());
}

bool Shown(wxWindow* d, const char* name)
{
    wxWindow* w = desk::Control(d, name);
    return w && w->IsShown();
}

class SolverOptions : public desk::Fixture {
protected:
    std::string Reply(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
        EXPECT_EQ(r.find("ERROR"), std::string::npos) << command << ": " << r;
        zrerr().reset();
        return r;
    }
    // Solver > Options of the guide's window, work done inside it; the
    // dialog is ended by work (OK or Cancel pressed).
    void InOptions(const std::function<void(wxDialog*)>& work)
    {
        bool reached = false;
        dialogs.answers.push_back([&](wxDialog* d) {
            reached = true;
            desk::Settle();
            work(d);
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Options");
        ASSERT_TRUE(desk::Until([&] { return reached && dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
        desk::Settle();
    }
    int shots = 0;
    void Shot(wxWindow* d, const std::string& what)
    {
        EXPECT_GT(inproc::Screenshot(d, "solveroptions_" + what + "_" + std::to_string(++shots) + ".png"), 3);
    }
};

// The cylindrical box switches the solver list between the rectangular and
// the cylindrical solvers and picks the first of the other list; a solver
// that the guide cannot take (or that is not built) is refused with its
// name, and the box, the list and the solver stay as they were.
TEST_F(SolverOptions, CylindricalBoxSwitchesTheList)
{
    const struct {
        const char* project;
        const char* solverBefore;
        bool cylindricalBefore;
        const char* list;  // the entries shown before
        const char* says;  // the refusal, or null where the switch is taken
        const char* listAfter;
        const char* offered;  // a line of the boxes' tooltip
    } rows[] = {
        // No cylindrical solver runs on the rib: the lists offer none.
        {"waveguides/si_rib.prj", "FMM Solver (real)", false,
         "[FMM Solver (real)][Eff. Idx. Solver (real)][FDM Solver (real)] 0", "no cylindrical solver available",
         nullptr, "complex: FMM Solver (cx), Eff. Idx. Solver (complex), FDM Solver (complex)\ncylindrical, real: none"},
        // Film mode matching solves a fibre cut into slices: the switch is
        // taken, the first rectangular solver chosen.  Only the solvers that
        // run on the step-index fibre are offered.
        {"waveguides/smf_fibre.prj", "SMF Fiber Solver", true, "[SMF Fiber Solver] 0", nullptr,
         "[FMM Solver (real)] 0",
         "real: FMM Solver (real)\ncomplex: FMM Solver (cx)\ncylindrical, real: SMF Fiber Solver\ncylindrical, complex: none"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.project);
        OpenExample(r.project);
        ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
        const std::string solvid = Reply(kGuide + ".evlist.svp.solvid");
        dialogs.boxes.clear();
        InOptions([&](wxDialog* d) {
            auto* cyl = wxDynamicCast(desk::Control(d, "IDC_RECCYLCOOR"), wxCheckBox);
            ASSERT_TRUE(cyl);
            EXPECT_EQ(cyl->GetValue(), r.cylindricalBefore);
            EXPECT_EQ(Items(d, "IDC_SOLVERTYPE"), r.list);
            if (r.says) {
                dialogs.answers.push_back(dialogs.Reply(wxID_OK));
                desk::Click(cyl);
                ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "the box never came";
                desk::Settle();
                EXPECT_EQ(cyl->GetValue(), r.cylindricalBefore);
                EXPECT_EQ(Items(d, "IDC_SOLVERTYPE"), r.list);
            } else {
                desk::Click(cyl);
                ASSERT_TRUE(desk::Until([&] { return cyl->GetValue() != r.cylindricalBefore; }));
                desk::Settle();
                EXPECT_EQ(Items(d, "IDC_SOLVERTYPE"), r.listAfter);
            }
            // The boxes that switch the list say what each list offers.
            const std::string tip(cyl->GetToolTipText().utf8_str());
            EXPECT_NE(tip.find(r.offered), std::string::npos) << tip;
            Shot(d, "cylindrical");
            desk::Press(d, "IDOK");
        });
        if (r.says) {
            ASSERT_EQ(dialogs.boxes.size(), 1u) << Boxes();
            EXPECT_NE(dialogs.boxes[0].find(r.says), std::string::npos) << Boxes();
            EXPECT_EQ(Reply(kGuide + ".evlist.svp.solvid"), solvid);
        } else {
            // OK keeps the solver chosen: film mode matching, with its own
            // vectorial option (65), not a fibre solver put back.
            EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
            EXPECT_EQ(Reply(kGuide + ".evlist.svp.solvid"), "65");
            // The fibre has no elements to cut by: the solver's text
            // samples it and merges the columns (generator mode 3, the
            // ninth number of "V2 nmode ..."), and the solve finds the fundamental of
            // the step-index equation, LP01 at 1.4473139482, to the
            // staircase's precision (found 4e-7 above it).
            const std::string buff = Reply(kGuide + ".evlist.svp.buff");
            std::vector<double> numbers;
            for (const char* p = buff.c_str(); *p;) {
                char* end = nullptr;
                const double v = std::strtod(p, &end);
                if (end == p) {
                    ++p;
                    continue;
                }
                numbers.push_back(v);
                p = end;
            }
            ASSERT_GE(numbers.size(), 10u) << buff;
            EXPECT_EQ(numbers[8], 3) << buff;
            Reply(kGuide + ".evlist.update()");
            auto* node = dynamic_cast<WGuideNode*>(Manager()->getNodes()[1]->getNodes()[1]);
            auto* list = node && node->getGuide() ? dynamic_cast<wgEVlistImpl*>(node->getGuide()->getEVlist()) : nullptr;
            ASSERT_TRUE(list);
            ASSERT_GE(list->NModes(), 1);
            EXPECT_NEAR(list->Mode(1).eval.eval().real(), 1.4473139482, 5e-6);
        }
        if (zrProjectManager* m = Manager()) m->ProjectCloseAll();
        desk::Settle();
        dialogs.boxes.clear();
    }
}

// What the dialog shows follows the solver's kind of field: a solver whose
// field varies along one axis only has no TE-fraction window but a TE/TM
// choice, no grid count for the other axis and no cylindrical switch; and
// OK gives the list the values such a solver is built with.  The speed
// entries are those of the solver chosen in the list.
TEST_F(SolverOptions, ShownFieldsFollowTheSolver)
{
    const std::string svp = kGuide + ".evlist.svp", mlp = kGuide + ".evlist.mlp";
    const struct {
        const char* what;
        std::string setup;  // the solver set by command before the dialog opens
        std::vector<const char*> shown, hidden;
        const char* te;  // chosen in IDC_ISTE; null: none shown
        std::vector<std::pair<std::string, std::string>> after;
    } rows[] = {
        {"FMM: a two-dimensional field",
         "",
         {"IDC_NX", "IDC_NXLABEL", "IDC_NY", "IDC_NYLABEL", "IDC_MINTEFRAC", "IDC_TEFRACBOX", "IDC_RECCYLCOOR",
          "IDC_ISCOMPLEXSOLVER"},
         {"IDC_ISTE"},
         nullptr,
         {{mlp + ".nx", "120"}, {mlp + ".ny", "90"}, {mlp + ".mintefrac", "0"}, {mlp + ".maxtefrac", "100"}}},
        {"effective index along x",
         svp + ".solvid=6;" + svp + ".buff=\"V3 1 300 300 15 25 0 5 5\"",
         {"IDC_ISTE", "IDC_NX", "IDC_NXLABEL", "IDC_ISCOMPLEXSOLVER"},
         {"IDC_NY", "IDC_NYLABEL", "IDC_RECCYLCOOR", "IDC_MINTEFRAC", "IDC_MAXTEFRAC", "IDC_TEFRACBOX"},
         "TM-like",
         {{mlp + ".nx", "120"}, {mlp + ".ny", "1"}, {mlp + ".mintefrac", "0"}, {mlp + ".maxtefrac", "0"}}},
        {"effective index along y",
         svp + ".solvid=6;" + svp + ".buff=\"V3 2 300 300 15 25 0 5 5\"",
         {"IDC_ISTE", "IDC_NY", "IDC_NYLABEL", "IDC_RECCYLCOOR"},
         {"IDC_NX", "IDC_NXLABEL", "IDC_MINTEFRAC", "IDC_MAXTEFRAC"},
         "TE-like",
         {{mlp + ".nx", "1"}, {mlp + ".ny", "90"}, {mlp + ".mintefrac", "100"}, {mlp + ".maxtefrac", "100"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        OpenExample("waveguides/si_rib.prj");
        ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
        if (!r.setup.empty()) {
            winenv::Commands().Execute(r.setup.c_str());
            ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        }
        InOptions([&](wxDialog* d) {
            for (const char* n : r.shown) EXPECT_TRUE(Shown(d, n)) << n;
            for (const char* n : r.hidden) EXPECT_FALSE(Shown(d, n)) << n;
            if (r.te) {
                EXPECT_EQ(Items(d, "IDC_ISTE").substr(0, 18), "[TM-like][TE-like]");
                desk::Choose(d, "IDC_ISTE", r.te);
            }
            Shot(d, "shown");
            desk::Press(d, "IDOK");
        });
        for (const auto& [path, value] : r.after) EXPECT_EQ(Reply(path), value) << path;
        if (zrProjectManager* m = Manager()) m->ProjectCloseAll();
        desk::Settle();
        dialogs.boxes.clear();
    }
}

// The speed entries are the options of the solver the list shows, and
// change with it; the choice goes in on OK.
TEST_F(SolverOptions, SpeedEntriesFollowTheSolver)
{
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    const std::string mlp = kGuide + ".evlist.mlp", solvid = Reply(kGuide + ".evlist.svp.solvid");
    InOptions([&](wxDialog* d) {
        EXPECT_EQ(Items(d, "IDC_MOLABPAR"), "[best][fast] 0");
        desk::Choose(d, "IDC_MOLABPAR", "fast");
        desk::Choose(d, "IDC_SOLVERTYPE", "Eff. Idx. Solver (real)");
        EXPECT_EQ(Items(d, "IDC_MOLABPAR").substr(0, 6), "[none]");
        desk::Choose(d, "IDC_SOLVERTYPE", "FMM Solver (real)");
        EXPECT_EQ(Items(d, "IDC_MOLABPAR"), "[best][fast] 1");
        Shot(d, "speed");
        desk::Press(d, "IDOK");
    });
    EXPECT_EQ(Reply(mlp + ".speed"), "1");
    EXPECT_EQ(Reply(kGuide + ".evlist.svp.solvid"), solvid);
}

// A section's builder options (the right click on it, Mode list ... >
// ZIDOD options): the section's speed is linked to the device's, and the
// speed list offers "(inherited)" after the solver's options.  OK sends
// the section's solver parameters by their (long) command path, whole:
// nothing is refused and nothing changes.
TEST_F(SolverOptions, SectionSpeedOffersInherited)
{
    OpenExample("devices/u_device.prj");
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    auto* frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
    ASSERT_TRUE(frame);
    frame->SetSize(300, 40, 960, 700);
    desk::Settle();
    const std::string elt = "app.subnodes[1].findnode(\"dev\").cdev.eltlist[1]";
    const std::vector<std::string> paths = {elt + ".mlp.speed", elt + ".svp.solvid", elt + ".svp.vsymmetry",
                                            elt + ".svp.buff", elt + ".svp.lambda"};
    std::vector<std::string> before;
    for (const std::string& p : paths) before.push_back(Reply(p));
    std::string items;
    dialogs.boxes.clear();
    dialogs.answers.push_back([&](wxDialog* d) {
        desk::Settle();
        items = Items(d, "IDC_MOLABPAR");
        Shot(d, "section");
        desk::Press(d, "IDOK");
    });
    SVDeviceCanvas* canvas = frame->getCanvas();
    ASSERT_TRUE(canvas);
    const double z = (frame->GetZStart(1) + frame->GetZStart(2)) / 2;
    bool opened = false;
    auto onOpen = [&opened](wxMenuEvent& e) {
        e.Skip();
        if (opened || !e.IsPopup()) return;
        opened = true;
        wxTheApp->CallAfter([] {
            for (int i = 0; i < 8; ++i) desk::Sim().Char(WXK_DOWN);
            desk::Sim().Char(WXK_RIGHT);
            for (int i = 0; i < 2; ++i) desk::Sim().Char(WXK_DOWN);
            desk::Sim().Char(WXK_RETURN);
        });
    };
    canvas->Bind(wxEVT_MENU_OPEN, onOpen);
    ASSERT_TRUE(desk::PointerTo(canvas->ClientToScreen(canvas->ToDev(z, 0))));
    desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
    const bool shown = desk::Until([&] { return opened; });
    canvas->Unbind(wxEVT_MENU_OPEN, onOpen);
    ASSERT_TRUE(shown) << "the right click opened no menu";
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    EXPECT_EQ(items, "[best][fast][(inherited)] 0");
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    std::vector<std::string> after;
    for (const std::string& p : paths) after.push_back(Reply(p));
    EXPECT_EQ(after, before);
}

}  // namespace solveroptions_test

namespace solveroptions_test {

// Every solver the list offers for a shipped guide is one that runs on
// it, and the one chosen is the one that runs: each entry of the list is
// chosen in turn, OK clicked, the solver read back by command, the list
// seen again on it, and the guide's modes found with it.
TEST_F(SolverOptions, EveryOfferedSolverIsTheOneThatRuns)
{
    // (The slab guide's window of soi_slab.prj has no solver list.)
    for (const char* project : {"waveguides/si_rib.prj", "waveguides/si_wire_mwg.prj", "waveguides/smf_fibre.prj",
                                "waveguides/u_slab3.prj"}) {
        SCOPED_TRACE(project);
        OpenExample(project);
        ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
        std::vector<std::string> offered;
        InOptions([&](wxDialog* d) {
            auto* c = wxDynamicCast(desk::Control(d, "IDC_SOLVERTYPE"), wxComboBox);
            ASSERT_TRUE(c);
            for (unsigned i = 0; i < c->GetCount(); ++i)
                if (c->GetString(i) != "(inherited)") offered.push_back(std::string(c->GetString(i).utf8_str()));
            desk::Press(d, "IDCANCEL");
        });
        EXPECT_FALSE(offered.empty());
        for (const std::string& solver : offered) {
            SCOPED_TRACE(solver);
            dialogs.boxes.clear();
            InOptions([&](wxDialog* d) {
                ASSERT_NO_FATAL_FAILURE(desk::Choose(d, "IDC_SOLVERTYPE", solver.c_str()));
                desk::Press(d, "IDOK");
            });
            EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
            const int solvid = std::atoi(Reply(kGuide + ".evlist.svp.solvid").c_str());
            EXPECT_EQ(wgCalcEngineRegistry::Instance().Find(solvid).displayName.Chars(), solver)
                << "chosen " << solver << ", the guide has solver " << solvid;
            InOptions([&](wxDialog* d) {
                auto* c = wxDynamicCast(desk::Control(d, "IDC_SOLVERTYPE"), wxComboBox);
                ASSERT_TRUE(c);
                EXPECT_EQ(std::string(c->GetStringSelection().utf8_str()), solver);
                desk::Press(d, "IDCANCEL");
            });
            winenv::Commands().Execute((kGuide + ".evlist.update()").c_str());
            EXPECT_EQ(zrerr(), 0) << solver << " did not run: " << zrerr().chars();
            zrerr().reset();
            auto* g = dynamic_cast<WGuideNode*>(Guide());
            auto* list = g && g->getGuide() ? dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()) : nullptr;
            ASSERT_TRUE(list);
            EXPECT_GT(list->NModes(), 0) << solver << " found no mode";
        }
        if (zrProjectManager* m = Manager()) m->ProjectCloseAll();
        desk::Settle();
        dialogs.boxes.clear();
    }
}

}  // namespace solveroptions_test
