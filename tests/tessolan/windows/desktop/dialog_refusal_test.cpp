// A value a settings dialog refuses, at the desktop: the text typed into
// the real field, OK pressed, the message answered by a click on its
// button; the dialog is still open, Cancel ends it, and the values read
// back by command are those from before, every one of them (nothing of
// the dialog went in).  What the dialog refuses is what the command
// refuses, and the message quotes the text as it was typed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/menu.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "section_menu.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/mwgframe/mwgshapepanel.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/solver/wgzidoddlg.h"
#include "zrcore/base/zrerror.h"

namespace {

// A right click at p (in the canvas's own pixels) and, once its menu is
// shown, the keys typed into it (an entry's mnemonic letters).
void CanvasMenu(wxWindow* canvas, const wxPoint& p, const std::vector<int>& keys)
{
    ASSERT_TRUE(canvas);
    bool opened = false;
    auto onOpen = [&opened, keys](wxMenuEvent& e) {
        e.Skip();
        if (opened || !e.IsPopup()) return;
        opened = true;
        wxTheApp->CallAfter([keys] {
            for (int k : keys) desk::Sim().Char(k);
        });
    };
    canvas->Bind(wxEVT_MENU_OPEN, onOpen);
    ASSERT_TRUE(desk::PointerTo(canvas->ClientToScreen(p)));
    desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
    const bool shown = desk::Until([&] { return opened; });
    canvas->Unbind(wxEVT_MENU_OPEN, onOpen);
    ASSERT_TRUE(shown) << "the right click opened no menu";
}

// A menu command two levels down as the keyboard reaches it: F10 and the
// arrows to the menu titled title, down to the submenu labelled submenu,
// Right into it, down to the item labelled item, and Return.
void SubMenu(wxFrame* frame, const char* title, const char* submenu, const char* item)
{
    ASSERT_TRUE(frame);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar) << "the frame has no menu bar";
    int at = -1;
    for (size_t i = 0; i < bar->GetMenuCount() && at < 0; ++i)
        if (bar->GetMenuLabelText(i) == title) at = int(i);
    ASSERT_GE(at, 0) << "no menu " << title;
    // The enabled items down to the one labelled label (1 for the first).
    auto stepsTo = [](wxMenu* menu, const char* label, wxMenuItem** found) {
        int steps = 0;
        for (wxMenuItem* m : menu->GetMenuItems()) {
            if (m->IsSeparator() || !m->IsEnabled()) continue;
            ++steps;
            if (m->GetItemLabelText() == label) {
                *found = m;
                return steps;
            }
        }
        return 0;
    };
    wxMenuItem* sub = nullptr;
    const int down = stepsTo(bar->GetMenu(size_t(at)), submenu, &sub);
    wxMenuItem* chosen = nullptr;
    const int inside = sub && sub->GetSubMenu() ? stepsTo(sub->GetSubMenu(), item, &chosen) : 0;
    ASSERT_TRUE(down && inside) << "no item " << submenu << " > " << item << " that can be chosen in menu " << title;
    ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
    desk::Sim().Char(WXK_F10);
    desk::Settle(10);
    for (int i = 0; i < at; ++i) {
        desk::Sim().Char(WXK_RIGHT);
        desk::Settle(5);
    }
    for (int i = 0; i < down; ++i) {
        desk::Sim().Char(WXK_DOWN);
        desk::Settle(3);
    }
    desk::Sim().Char(WXK_RIGHT);
    desk::Settle(5);
    for (int i = 1; i < inside; ++i) {
        desk::Sim().Char(WXK_DOWN);
        desk::Settle(3);
    }
    desk::Sim().Char(WXK_RETURN);
    desk::Settle(5);
}

class DialogRefusal : public desk::Fixture {
protected:
    // What the command language answers, as a client reads it.
    std::string Reply(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
        EXPECT_EQ(r.find("ERROR"), std::string::npos) << command << ": " << r;
        zrerr().reset();
        return r;
    }
    std::vector<std::string> Values(const std::vector<std::string>& paths)
    {
        std::vector<std::string> out;
        for (const std::string& p : paths) out.push_back(Reply(p));
        return out;
    }
    wgEVlistImpl* List()
    {
        auto* g = dynamic_cast<WGuideNode*>(Guide());
        return g && g->getGuide() ? dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()) : nullptr;
    }
    int NModes() { return List() ? List()->NModes() : -1; }

    // The refusal as a user meets it: field typed, OK pressed, the box
    // answered, the dialog seen still open, then cancelled.  open runs the
    // menu command that brings the dialog up.
    int shots = 0;
    // first, when given, is done in the dialog before the field is typed
    // (a list entry made, a page chosen).
    void RefuseInDialog(const std::function<void()>& open, const char* field, const std::string& typed,
                        const std::string& says, const char* ok = "IDOK", const char* cancel = "IDCANCEL",
                        const std::function<void(wxDialog*)>& first = nullptr)
    {
        bool stillOpen = false, reached = false;
        dialogs.boxes.clear();
        dialogs.answers.push_back([&](wxDialog* d) {
            reached = true;
            if (first) {
                first(d);
                desk::Settle();
            }
            desk::Type(d, field, typed);
            dialogs.answers.push_back(dialogs.Reply(wxID_OK));
            desk::Press(d, ok);
            // The box has been answered when no answer is left for it.
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() || !d->IsModal(); })) << Boxes();
            desk::Settle();
            stillOpen = d->IsModal() && d->IsShown();
            if (stillOpen) {
                EXPECT_GT(inproc::Screenshot(d, "dialog_refusal_" + std::to_string(++shots) + ".png"), 3);
                desk::Press(d, cancel);
            }
        });
        open();
        ASSERT_TRUE(desk::Until([&] { return reached && dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
        desk::Settle();
        EXPECT_TRUE(stillOpen) << "OK closed the dialog over a refused field\n" << Boxes();
        ASSERT_EQ(dialogs.boxes.size(), 1u) << Boxes();
        EXPECT_NE(dialogs.boxes[0].find(says), std::string::npos) << Boxes();
        EXPECT_EQ(zrerr(), 0) << zrerr().chars();
        zrerr().reset();
    }
};

// Solver > Options of the rib, solved first: each refused text leaves
// every builder value as it was, and the next solve finds the same modes.
TEST_F(DialogRefusal, SolverOptionsKeepEveryValue)
{
    const std::string mlp = "app.subnodes[1].subnodes[1].evlist.mlp";
    const std::vector<std::string> paths = {mlp + ".nx",        mlp + ".ny",        mlp + ".maxnmodes",
                                            mlp + ".mintefrac", mlp + ".maxtefrac", mlp + ".speed",
                                            mlp + ".evstart",   mlp + ".evend"};
    const struct {
        const char* field;
        const char* typed;
        const char* says;
    } rows[] = {
        {"IDC_NX", "-7", "nx = -7 is outside its allowed range: 1 to 4096"},
        {"IDC_NX", "abc", "nx = \"abc\" is not a number"},
        {"IDC_NY", "5000", "ny = 5000 is outside its allowed range: 1 to 4096"},
        {"IDC_MAXNMODES", "2.5", "maxnmodes = 2.5 is not a whole number"},
        {"IDC_MINTEFRAC", "120", "mintefrac = 120 is outside its allowed range: 0 to 100"},
    };
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    winenv::Commands().Execute("app.subnodes[1].subnodes[1].evlist.update()");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_EQ(NModes(), 4);
    const std::vector<std::string> before = Values(paths);
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.field) + " = " + r.typed);
        ASSERT_NO_FATAL_FAILURE(RefuseInDialog([&] { desk::Menu(WindowOf(Guide()), "Solver", "Options"); }, r.field,
                                               r.typed, r.says));
        EXPECT_EQ(Values(paths), before);
    }
    winenv::Commands().Execute("app.subnodes[1].subnodes[1].evlist.update()");
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
    zrerr().reset();
    EXPECT_EQ(NModes(), 4);
}

// The device example's settings dialogs, each reached as a user reaches
// it: the device's Options and its mode list builder's options from its
// window's menu, a section's properties from the right click on it, the
// optimiser's settings and a guide scanner's options from their windows.
// Each refused text leaves every value that dialog shows as it was.
TEST_F(DialogRefusal, DeviceDialogsKeepEveryValue)
{
    OpenExample("devices/u_device.prj");
    const std::string P = "app.subnodes[1]", dev = P + ".findnode(\"dev\")", opt = P + ".findnode(\"opt\")",
                      scan = P + ".findnode(\"wscan\")";
    for (const std::string& c : {P + ".addsubnode(\"SVOptimiser\",\"opt\")", opt + ".params.sourcenode=\"dev\"",
                                 P + ".addsubnode(\"WGScanNode\",\"wscan\")"})
        winenv::Run(c);
    ASSERT_FALSE(HasFailure());
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    auto* frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
    ASSERT_TRUE(frame);
    frame->SetSize(300, 40, 960, 700);
    desk::Settle();
    zrProjectNode* optimiser = nullptr;
    zrProjectNode* scanner = nullptr;
    for (int i = 1; i <= Project()->getNodes().size(); ++i) {
        const std::string name = Project()->getNodes()[i]->getName().Chars();
        if (name == "opt") optimiser = Project()->getNodes()[i];
        if (name == "wscan") scanner = Project()->getNodes()[i];
    }
    ASSERT_TRUE(optimiser && scanner);

    // A right click on the middle of the first section, and its menu's
    // "Edit Properties ..." chosen by the arrow keys once it is shown.
    const auto sectionProperties = [&] { desk::SectionMenu(frame, 1, 3); };
    const auto windowMenu = [&](zrProjectNode* node, const char* title, const char* item) {
        return [this, node, title, item] {
            if (!desk::OnScreen(WindowOf(node))) {
                ASSERT_NO_FATAL_FAILURE(OpenWindowOf(node));
            }
            desk::Menu(WindowOf(node), title, item);
        };
    };
    const struct {
        const char* what;
        std::function<void()> open;
        const char* field;
        const char* typed;
        const char* says;
        std::vector<std::string> values;  // read back by command
        const char* ok = "IDOK";
        const char* cancel = "IDCANCEL";
    } rows[] = {
        {"device options: a wavelength the device refuses", windowMenu(device, "Edit", "Options"), "IDC_LAMBDA", "-1",
         "lambda = -1 is outside its allowed range: 0.05 to 1000",
         {dev + ".lambda", dev + ".prop_tolerance", dev + ".subtemp", dev + ".pswidth"}},
        {"device options: a tolerance that is no finite number", windowMenu(device, "Edit", "Options"),
         "IDC_TOLERANCE", "nan", "prop_tolerance = nan is not a finite number",
         {dev + ".lambda", dev + ".prop_tolerance", dev + ".subtemp", dev + ".pswidth"}},
        {"the device's mode list builder", windowMenu(device, "Edit", "MOLAB options"), "IDC_NX", "-7",
         "nx = -7 is outside its allowed range: 1 to 4096",
         {dev + ".mlp.nx", dev + ".mlp.ny", dev + ".mlp.maxnmodes", dev + ".mlp.evstart"}},
        {"section properties", sectionProperties, "IDC_LENGTH", "-1", "length = -1 is outside its allowed range",
         {dev + ".cdev.eltlist[1].length"}},
        {"optimiser settings", windowMenu(optimiser, "Optimiser", "Edit Settings"), "10007", "2.5",
         "Maximum Function Evaluations = 2.5 is not a whole number",
         {opt + ".params.maxfnevals", opt + ".params.precision", opt + ".params.optmethod"}, "wxID_OK",
         "wxID_CANCEL"},
        {"guide scanner options", windowMenu(scanner, "Edit", "Options"), "IDC_MINSTEP", "abc",
         "minstep = \"abc\" is not a number", {scan + ".minstep", scan + ".kinktol", scan + ".modetol"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<std::string> before = Values(r.values);
        ASSERT_NO_FATAL_FAILURE(RefuseInDialog(r.open, r.field, r.typed, r.says, r.ok, r.cancel));
        EXPECT_EQ(Values(r.values), before);
    }
}

// The values the guide and layout editors take for a layer and a region
// are those their commands and their guide's checks take: u_device's
// guide U, its slab column beside the slices, a layer's Properties from
// its right click, a size below 0 (which would be drawn as overlapping
// layers and refused only by the device's S matrix) refused at OK; the
// index of a layer and of a new rectangle in a layout refused as the
// region's command refuses it, 0 included.
TEST_F(DialogRefusal, LayerAndRegionValuesByTheirOwnRules)
{
    OpenExample("devices/u_device.prj");
    const std::string P = "app.subnodes[1]", U = P + ".findnode(\"U\")";
    zrProjectNode* guideNode = nullptr;
    for (int i = 1; i <= Project()->getNodes().size(); ++i)
        if (std::string(Project()->getNodes()[i]->getName().Chars()) == "U") guideNode = Project()->getNodes()[i];
    ASSERT_TRUE(guideNode);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(guideNode));
    auto* frame = dynamic_cast<RWGuideFrame*>(WindowOf(guideNode));
    ASSERT_TRUE(frame);
    frame->SetSize(300, 40, 900, 600);
    desk::Settle();
    auto* guide = dynamic_cast<RWGuide*>(frame->getWaveguide());
    ASSERT_TRUE(guide);
    RwgCanvas* slices = frame->getSliceCanvas();
    SwgCanvas* column = frame->getSlabCanvas();
    ASSERT_TRUE(slices && column);
    // A click on the first slice shows its slab in the column.
    double width = 0, height = 0;
    guide->GetSize(width, height);
    desk::Click(slices, slices->getRectTransform().ToDev(guide->slice(1).width.GetValue() / 2, height / 2));
    desk::Settle();
    wgSlabWG& slab = *guide->slice(1).slab.get();
    ASSERT_GE(slab.nLayers(), 2);
    const double middle = slab.layer(1).size.GetValue() + slab.layer(2).size.GetValue() / 2;
    const auto layerProperties = [&] { CanvasMenu(column, column->getRectTransform().ToDev(0.1, middle), {'p'}); };
    const std::string layer = U + ".slices[1].layers[2]";
    const std::vector<std::string> values = {layer + ".size", layer + ".nr11", layer + ".alphaCM11",
                                             U + ".slices[1].layers[1].size"};
    const struct {
        const char* field;
        const char* typed;
        const char* says;
    } rows[] = {
        {"IDC_WIDTH", "-1", " = -1 is outside its allowed range: 0 to "},
        {"IDC_WIDTH", "nan", " = nan "},
        {"IDC_RIX", "-2", "nr11 = -2 is outside its allowed range: 0 to 1000"},
        {"IDC_RIX", "0", "nr11 = 0 is outside its allowed range: above 0 to 1000"},
        // The text as typed, and the region's refusal of the number.
        {"IDC_RIX", "1e6", "refractive index = 1e6: nr11 = 1000000 is outside its allowed range: 0 to 1000"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.field) + " = " + r.typed);
        const std::vector<std::string> before = Values(values);
        ASSERT_NO_FATAL_FAILURE(RefuseInDialog(layerProperties, r.field, r.typed, r.says));
        EXPECT_EQ(Values(values), before);
    }
    // An index the region takes goes in by the same dialog.
    dialogs.boxes.clear();
    dialogs.answers.push_back([&](wxDialog* d) {
        desk::Type(d, "IDC_RIX", "2.5");
        desk::Press(d, "IDOK");
    });
    layerProperties();
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    EXPECT_EQ(Reply(layer + ".nr11"), "2.5");

    // The layout editor of a layout node: a new rectangle's index.
    winenv::Run(P + ".addsubnode(\"SVLayoutNode\",\"lay\")");
    const std::string lay = P + ".findnode(\"lay\")";
    for (const char* c : {".cdev.width = 20", ".cdev.height = 4", ".svp.lambda = 1.55"}) winenv::Run(lay + c);
    zrProjectNode* layoutNode = nullptr;
    for (int i = 1; i <= Project()->getNodes().size(); ++i)
        if (std::string(Project()->getNodes()[i]->getName().Chars()) == "lay") layoutNode = Project()->getNodes()[i];
    ASSERT_TRUE(layoutNode);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(layoutNode));
    // The shape's page last chosen is its material (a radio box's own
    // buttons are no windows the input reaches).
    MWGShapePanel::lastParameterSet = MWGShapePanel::SET_MATERIAL;
    const std::vector<std::string> layoutValues = {lay + ".cdev.nshapes()", lay + ".cdev.width", lay + ".cdev.height"};
    const std::vector<std::string> before = Values(layoutValues);
    const auto newRectangle = [](wxDialog* d) { desk::Press(d, "IDC_NEW"); };
    const struct {
        const char* typed;
        const char* says;
    } indices[] = {{"-2", "nr11 = -2 is outside its allowed range: 0 to 1000"},
                   {"0", "nr11 = 0 is outside its allowed range: above 0 to 1000"}};
    for (const auto& r : indices) {
        SCOPED_TRACE(std::string("new rectangle, index ") + r.typed);
        ASSERT_NO_FATAL_FAILURE(RefuseInDialog([&] { desk::Menu(WindowOf(layoutNode), "Edit", "Layout"); }, "IDC_RIX",
                                               r.typed, r.says, "IDOK", "IDCANCEL", newRectangle));
        EXPECT_EQ(Values(layoutValues), before);
    }
}

// View > Z profiles > Mode power of the device: a step count below 0
// (which turned the device's field data to records on demand, drew nothing
// and said nothing) is refused in the dialog with the range of the power
// diagnostic's command, which refuses it too.
TEST_F(DialogRefusal, ModePowerStepsInTheirRange)
{
    OpenExample("devices/u_device.prj");
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    auto* frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
    ASSERT_TRUE(frame);
    for (const char* typed : {"-5", "100001"}) {
        SCOPED_TRACE(typed);
        ASSERT_NO_FATAL_FAILURE(
            RefuseInDialog([&] { SubMenu(frame, "View", "Z profiles", "Mode power"); }, "IDC_NZSTEP", typed,
                           std::string(" = ") + typed + " is outside its allowed range: 0 to 100000"));
        EXPECT_EQ(frame->lastPlot, nullptr) << "a chart was drawn";
    }
}

// Solver > Options of the rib, FDM chosen, its Parameters...: a wavelength
// the solver parameters refuse by command is refused by the parameters'
// own dialog at its OK (not only after the builder's OK, which took the
// solver choice away with it); the builder's dialog is still open, and
// cancelled leaves the solver and its wavelength as they were.
TEST_F(DialogRefusal, SolverParametersRefuseAtTheirOwnOK)
{
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    const std::string svp = "app.subnodes[1].subnodes[1].evlist.svp";
    const std::vector<std::string> values = {svp + ".lambda", svp + ".solvid", svp + ".buff"};
    for (const char* typed : {"1e6", "0.01"}) {
        SCOPED_TRACE(typed);
        const std::vector<std::string> before = Values(values);
        bool builderOpen = false, parametersOpen = false, reached = false;
        std::string says;
        dialogs.boxes.clear();
        dialogs.answers.push_back([&](wxDialog* builder) {
            ASSERT_NO_FATAL_FAILURE(desk::Choose(builder, "IDC_SOLVERTYPE", "FDM Solver (real)"));
            desk::Press(builder, "IDC_EDITSOLVERPARMS");
            ASSERT_TRUE(desk::Until([&] { return reached && dialogs.answers.empty(); })) << Boxes();
            desk::Settle();
            builderOpen = builder->IsModal() && builder->IsShown();
            if (builderOpen) desk::Press(builder, "IDCANCEL");
        });
        dialogs.answers.push_back([&](wxDialog* d) {
            desk::Type(d, "IDC_LAMBDA", typed);
            dialogs.answers.push_back(dialogs.Reply(wxID_OK));
            desk::Press(d, "IDOK");
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() || !d->IsModal(); })) << Boxes();
            desk::Settle();
            parametersOpen = d->IsModal() && d->IsShown();
            if (parametersOpen) {
                EXPECT_GT(inproc::Screenshot(d, "dialog_refusal_fdm_" + std::string(typed) + ".png"), 3);
                desk::Press(d, "IDCANCEL");
            }
            reached = true;
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Options");
        ASSERT_TRUE(desk::Until([&] { return reached && dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
        desk::Settle();
        EXPECT_TRUE(parametersOpen) << "the parameters' OK closed them over a refused wavelength\n" << Boxes();
        EXPECT_TRUE(builderOpen) << "the builder's dialog went with the parameters\n" << Boxes();
        ASSERT_EQ(dialogs.boxes.size(), 1u) << Boxes();
        // The text as typed, and the wavelength's own refusal.
        EXPECT_NE(dialogs.boxes[0].find(std::string(" = ") + typed), std::string::npos) << Boxes();
        EXPECT_NE(dialogs.boxes[0].find("lambda = "), std::string::npos) << Boxes();
        EXPECT_NE(dialogs.boxes[0].find(" is outside its allowed range: 0.05 to 1000"), std::string::npos) << Boxes();
        EXPECT_EQ(Values(values), before);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars();
        zrerr().reset();
    }
}

// The guide scanner as a newcomer meets it: a scan over "lambda", which is
// no project variable, is refused by Scan > Start before the outputs are
// asked for, in a box that says what the scanner steps; with the variable
// made and used by the start guide the same menu asks for the outputs.
TEST_F(DialogRefusal, GuideScannerRefusesAtStartWhatItCannotScan)
{
    OpenExample("devices/u_device.prj");
    const std::string P = "app.subnodes[1]", scan = P + ".findnode(\"wscan\")";
    for (const std::string& c : {P + ".addsubnode(\"WGScanNode\",\"wscan\")", scan + ".wgname1 = \"U\"",
                                 scan + ".xlabel = \"lambda\"", scan + ".xstart = 1.5", scan + ".xend = 1.6",
                                 scan + ".nsteps = 2"})
        winenv::Run(c);
    ASSERT_FALSE(HasFailure());
    zrProjectNode* scanner = nullptr;
    for (int i = 1; i <= Project()->getNodes().size(); ++i)
        if (std::string(Project()->getNodes()[i]->getName().Chars()) == "wscan") scanner = Project()->getNodes()[i];
    ASSERT_TRUE(scanner);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(scanner));
    wxFrame* frame = WindowOf(scanner);
    ASSERT_TRUE(frame);

    dialogs.boxes.clear();
    dialogs.answers.push_back(dialogs.Reply(wxID_OK));
    desk::Menu(frame, "Scan", "Start");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    ASSERT_EQ(dialogs.boxes.size(), 1u) << "Start asked for something before it refused\n" << Boxes();
    EXPECT_NE(dialogs.boxes[0].find("undefined variable \"lambda\": the scanner steps a variable of the project"),
              std::string::npos)
        << Boxes();
    EXPECT_NE(dialogs.boxes[0].find("evlist.svp.lambda = lambda"), std::string::npos) << Boxes();
    EXPECT_EQ(dynamic_cast<WGScanNode*>(scanner)->NPoints(), 0);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
    zrerr().reset();

    // Made a variable and used by the guide, whose list is not built yet:
    // the scan polishes the start guide's own modes, and Start says to
    // build them first.
    for (const std::string& c : {P + ".addsubnode(\"zrVariablesNode\",\"vars\")",
                                 P + ".findnode(\"vars\").addvariable(\"lambda\")",
                                 P + ".findnode(\"vars\").setvariable(\"lambda\",\"1.55\")",
                                 P + ".findnode(\"U\").evlist.svp.lambda = lambda"})
        winenv::Run(c);
    ASSERT_FALSE(HasFailure());
    dialogs.boxes.clear();
    dialogs.answers.push_back(dialogs.Reply(wxID_OK));
    desk::Menu(frame, "Scan", "Start");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    ASSERT_EQ(dialogs.boxes.size(), 1u) << Boxes();
    EXPECT_NE(dialogs.boxes[0].find("mode list in initial waveguide empty: the scan polishes the modes of \"U\""),
              std::string::npos)
        << Boxes();
    zrerr().reset();

    // Built: Start goes on to the outputs (cancelled here), and no box
    // refuses.
    winenv::Run(P + ".findnode(\"U\").evlist.update()");
    ASSERT_FALSE(HasFailure());
    dialogs.boxes.clear();
    bool asked = false;
    dialogs.answers.push_back([&](wxDialog* d) {
        asked = true;
        desk::Press(d, "IDCANCEL");
    });
    desk::Menu(frame, "Scan", "Start");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    EXPECT_TRUE(asked) << "Start did not ask for the outputs\n" << Boxes();
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    zrerr().reset();
}

}  // namespace
