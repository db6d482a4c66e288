// The first start on a desktop (a window manager, no settings file yet):
// every frame and dialog of the program's table below opened at its first
// size, as the program opens it (a command of the command language, a menu
// item of its frame, a button of the dialog it comes from), lies fully on
// the screen's client area and shows every label, button, check box, radio
// button, notebook tab and grid heading whole (desk::ExpectReadable, which
// names each cut control by its kind); the main window and the node
// windows also take a good share of the screen, and no tip stays on the
// screen once its window closed.  The optimiser's windows come from the
// plug-in the program loads from beside it.  The same on a 1280 x 1024 and
// (the suites ending in "FullHD") a 1920 x 1080 screen, one suite per
// family of windows (the main window's, the guides', the devices', the
// optimiser's).  A screenshot of each window is kept in the working folder
// (firstsizes_<screen>_<row>.png).
//
// The windows are one table: each row names the project it needs (one of
// the scenes below, opened once for the rows that follow it) and the path
// of steps from the main window to it.  A step acts on the window the path
// has reached; a window it opens (a modal dialog, taken from inside its own
// loop, or a frame) is where the next step acts.  What the path opened is
// closed again after the row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/tipwin.h>
#include <wx/toolbar.h>

#include "../../../window_env.h"
#include "../desktop_input.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrpropeditor.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/zentavis/zvquadsash.h"

// The windows of the node kinds the program's entry registers.
void svRegisterScanFrames();
void svRegisterDeviceFrames();
void svRegisterLayoutFrames();

namespace {

namespace fs = std::filesystem;

// The message boxes the program showed (answered OK), for the messages of
// a window that did not open.
std::vector<std::string> gFsBoxes;

int FsRecordBox(const wxString& text, const wxString& caption, long, wxWindow*)
{
    gFsBoxes.push_back(std::string(caption.utf8_str()) + ": " + std::string(text.utf8_str()));
    return wxOK;
}

std::string FsBoxes()
{
    std::string all;
    for (const std::string& b : gFsBoxes) all += "\n  [" + b + "]";
    return all;
}

winenv::AppEnvironment* const gFsEnv = static_cast<winenv::AppEnvironment*>(::testing::AddGlobalTestEnvironment(
    new winenv::AppEnvironment("firstsizes", FsRecordBox, nullptr, [] {
        svRegisterScanFrames();
        svRegisterDeviceFrames();
        svRegisterLayoutFrames();
    })));

// Lets the window manager map, place and size what was shown, and the
// program lay out and paint it, before it is looked at and its picture
// taken: until the program and the server are at rest (desk::Quiet).
void FsSettle() { EXPECT_TRUE(desk::Quiet()) << "the program never came to rest"; }

// The whole screen as it is now.
void FsShot(const std::string& name)
{
    const std::string cmd = "import -window root '" + name + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// ---------------------------------------------------------------- steps

// A step of a path: what a user does in the window the path has reached.
using FsStep = std::function<void(wxWindow*)>;

// A command of the command language (a node's window opens by its
// findorcreateview()).
FsStep Cmd(const std::string& text)
{
    return [text](wxWindow*) { winenv::Run(text); };
}

FsStep View(const std::string& node) { return Cmd(node + ".findorcreateview()"); }

// The item labelled label (mnemonics and accelerators aside) of a menu,
// or of its submenu when label reads "submenu>item".
wxMenuItem* FsMenuItem(wxMenu* menu, const std::string& label)
{
    const size_t cut = label.find('>');
    const wxString first = wxString::FromUTF8(label.substr(0, cut).c_str());
    for (wxMenuItem* it : menu->GetMenuItems())
        if (it->GetItemLabelText() == first) {
            if (cut == std::string::npos) return it;
            return it->GetSubMenu() ? FsMenuItem(it->GetSubMenu(), label.substr(cut + 1)) : nullptr;
        }
    return nullptr;
}

// An item of the frame's menus chosen (it must not be greyed): the frame
// gets the item's menu event, as from its menu bar.
FsStep Menu(const std::string& title, const std::string& item)
{
    return [title, item](wxWindow* w) {
        auto* frame = wxDynamicCast(w, wxFrame);
        ASSERT_NE(frame, nullptr) << "menu " << title << " > " << item << " of a window that is no frame";
        wxMenuBar* bar = frame->GetMenuBar();
        ASSERT_NE(bar, nullptr) << "the frame has no menu bar";
        const int at = bar->FindMenu(wxString::FromUTF8(title.c_str()));
        ASSERT_NE(at, wxNOT_FOUND) << "no menu " << title;
        wxMenuItem* found = FsMenuItem(bar->GetMenu(size_t(at)), item);
        ASSERT_NE(found, nullptr) << "no item " << item << " in menu " << title;
        const int id = found->GetId();
        bar->UpdateMenus();
        wxMenuItem* it = bar->FindItem(id);
        ASSERT_TRUE(it && it->IsEnabled()) << title << " > " << item << " is greyed";
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(e);
    };
}

// A button clicked, found by its resource name (or number) or, failing
// that, by its label; it must be shown and not greyed.
FsStep Press(const std::string& name)
{
    return [name](wxWindow* w) {
        wxWindow* b = desk::Control(w, name.c_str());
        if (!wxDynamicCast(b, wxButton)) {
            b = nullptr;
            std::function<void(wxWindow*)> find = [&](wxWindow* p) {
                for (wxWindow* c : p->GetChildren())
                    if (!b && !c->IsTopLevel()) {
                        if (wxDynamicCast(c, wxButton) && c->IsShownOnScreen() &&
                            wxControl::RemoveMnemonics(c->GetLabel()) == wxString::FromUTF8(name.c_str()))
                            b = c;
                        find(c);
                    }
            };
            find(w);
        }
        ASSERT_NE(b, nullptr) << "no button " << name;
        ASSERT_TRUE(b->IsShownOnScreen()) << name << " is not on the screen";
        ASSERT_TRUE(b->IsEnabled()) << name << " is greyed";
        wxCommandEvent e(wxEVT_BUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    };
}

// An entry of a list box clicked.
FsStep Select(const std::string& name, int entry)
{
    return [name, entry](wxWindow* w) {
        auto* l = wxDynamicCast(desk::Control(w, name.c_str()), wxListBox);
        ASSERT_NE(l, nullptr) << "no list " << name;
        ASSERT_LT(entry, int(l->GetCount())) << name << " holds " << l->GetCount() << " entries" << FsBoxes();
        l->SetSelection(entry);
        wxCommandEvent e(wxEVT_LISTBOX, l->GetId());
        e.SetEventObject(l);
        e.SetInt(entry);
        l->GetEventHandler()->ProcessEvent(e);
    };
}

// The page of the window's (first) notebook whose tab is clicked.
FsStep Page(int page)
{
    return [page](wxWindow* w) {
        wxNotebook* book = nullptr;
        std::function<void(wxWindow*)> find = [&](wxWindow* p) {
            for (wxWindow* c : p->GetChildren())
                if (!book && !c->IsTopLevel()) {
                    book = wxDynamicCast(c, wxNotebook);
                    find(c);
                }
        };
        find(w);
        ASSERT_NE(book, nullptr) << "no notebook";
        ASSERT_LT(size_t(page), book->GetPageCount());
        book->SetSelection(size_t(page));
    };
}

// ---------------------------------------------------------------- scenes

// The project a row needs: an example (opened as File > Open does) or
// none, and the commands that set it up.
struct FsScene {
    const char* name;
    const char* example;
    std::vector<std::string> setup;
};

const std::string P = "app.subnodes[1]";
const std::string G1 = P + ".subnodes[1]";
const std::string OPT = P + ".findnode(\"opt\")";

const FsScene kScenes[] = {
    {"none", nullptr, {}},
    {"rib", "waveguides/si_rib.prj", {}},
    // The slab with its modes solved: the mode finder lists them and
    // Inspect Mode opens on the first.
    {"slab3", "waveguides/u_slab3.prj", {G1 + ".evlist.update()"}},
    {"wire", "waveguides/si_wire_mwg.prj", {}},
    {"fibre", "waveguides/smf_fibre.prj", {}},
    {"slab", "waveguides/soi_slab.prj", {}},
    // The device with a waveguide scanner, a device scanner and a layout
    // beside it.
    {"device",
     "devices/u_device.prj",
     {P + ".addsubnode(\"WGScanNode\",\"wscan\")", P + ".addsubnode(\"SVScanNode\",\"dscan\")",
      P + ".addsubnode(\"SVLayoutNode\",\"lay\")"}},
    // A project of its own with variables, notes, a script and an
    // optimiser over two variables whose simplex run is done: its views
    // hold points.
    {"optimiser",
     nullptr,
     {"app.addsubnode(\"tessolan_prj\",\"p\")", P + ".addsubnode(\"zrVariablesNode\",\"vars\")",
      P + ".findnode(\"vars\").addvariable(\"x\")", P + ".findnode(\"vars\").setvariable(\"x\",\"0\")",
      P + ".findnode(\"vars\").addvariable(\"y\")", P + ".findnode(\"vars\").setvariable(\"y\",\"0\")",
      P + ".addsubnode(\"notesTB\",\"src\")", P + ".addsubnode(\"scriptTB\",\"script\")",
      P + ".addsubnode(\"SVOptimiser\",\"opt\")", OPT + ".params.sourcenode=\"src\"",
      OPT + ".params.addindepvar(\"x\",-5,5,0)", OPT + ".params.addindepvar(\"y\",-5,5,0)",
      OPT + ".params.createuserobjfunc(\"f\")", OPT + ".params.getuserobjfunc(\"f\").setobjfunc(\"(x-1)**2+(y-2)**2\")",
      OPT + ".params.setobjfunc(\"f\")", OPT + ".params.optmethod=4", OPT + ".params.minboxsize=0.01", OPT + ".params.maxfnevals=30",
      OPT + ".run()"}},
};

// ---------------------------------------------------------------- windows

struct FsWindow {
    const char* scene;  // the project it needs (kScenes)
    const char* shot;  // the screenshot's name: firstsizes_<screen>_<shot>.png
    const char* what;
    std::vector<FsStep> path;
    // The share of the screen's client area the window takes at least.
    double shareOfWidth = 0, shareOfHeight = 0;
    // Checks of the row's own.
    std::function<void(wxWindow*)> more = {};
};

// The sections window of Inspect Mode: titled, its map fills it, and the
// sections through the field's peak show from the start (its amplitude is
// read out).
void FsSectionsShowTheirMap(wxWindow* w)
{
    auto* sections = wxDynamicCast(w, wxFrame);
    ASSERT_NE(sections, nullptr);
    EXPECT_FALSE(sections->GetTitle().empty()) << "the sections window has no title";
    zvQuadSashCanvas* canvas = nullptr;
    for (wxWindow* c : sections->GetChildren())
        if (!canvas) canvas = dynamic_cast<zvQuadSashCanvas*>(c);
    ASSERT_NE(canvas, nullptr) << "the sections window holds no map";
    EXPECT_TRUE(canvas->IsCreated());
    auto* amplitude = wxDynamicCast(desk::Control(canvas->Panel(), "IDC_AMPLITUDE"), wxTextCtrl);
    ASSERT_NE(amplitude, nullptr);
    EXPECT_GT(std::atof(amplitude->GetValue().utf8_str()), 0) << "the sections stay empty until a pick";
    const wxSize c = sections->GetClientSize(), m = canvas->GetSize();
    EXPECT_TRUE(m.x >= c.x - 2 && m.y >= c.y - 2) << "the map takes " << m.x << "x" << m.y << " of " << c.x << "x" << c.y;
}

// The tip of a property grid's row, as a user meets it: the pointer rests
// on the first row with a help text until its tip shows, leaves the grid
// (the tip goes with it), and comes back (the tip shows again, and stays
// up as the window closes: the row's end checks that it goes with it).
void FsTipGoesWithThePointer(wxWindow* w)
{
    wxPropEditor* grid = nullptr;
    std::function<void(wxWindow*)> find = [&](wxWindow* p) {
        for (wxWindow* c : p->GetChildren())
            if (!grid && !c->IsTopLevel()) {
                grid = dynamic_cast<wxPropEditor*>(c);
                find(c);
            }
    };
    find(w);
    ASSERT_NE(grid, nullptr) << "no property grid";
    wxPropEditorRow* row = grid->GetRoot() ? grid->GetRoot()->GetFirstChild() : nullptr;
    while (row && row->GetTip().empty()) row = row->GetNext();
    ASSERT_NE(row, nullptr) << "no row with a help text";
    const wxRect r = grid->GetRowRect(row);
    const wxPoint on = grid->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2));
    auto shows = [grid] { return grid->GetTipWindow() && grid->GetTipWindow()->IsShownOnScreen(); };
    // Tips show in the active window only: the dialog is raised and
    // active first.
    auto* top = wxDynamicCast(wxGetTopLevelParent(grid), wxTopLevelWindow);
    ASSERT_NE(top, nullptr);
    top->Raise();
    ASSERT_TRUE(desk::Until([top] { return top->IsActive(); })) << "the dialog never became active";
    // The pointer rests on the row, moved by a pixel now and then (as a
    // hand does), until the tip shows (its half second, a few times over).
    auto rest = [&] {
        for (int i = 0; i < 10 && !shows(); ++i) {
            if (!desk::PointerTo(on + wxPoint(i % 2, 0))) return;
            for (int k = 0; k < 80 && !shows(); ++k) desk::Settle(1);
        }
    };
    rest();
    ASSERT_TRUE(shows()) << "the row's tip never showed";
    // Away: a corner of the screen the window does not cover.
    const wxRect area = wxDisplay(0u).GetClientArea();
    wxPoint away(area.x + 5, area.y + 5);
    if (w->GetScreenRect().Contains(away)) away = area.GetBottomRight() - wxPoint(5, 5);
    ASSERT_TRUE(desk::PointerTo(away));
    EXPECT_TRUE(desk::Until([grid] { return !grid->GetTipWindow(); })) << "the tip stayed when the pointer left";
    rest();
    ASSERT_TRUE(shows()) << "the row's tip did not come back";
}

// No tip of the program is on the screen.
int FsShownTips()
{
    int n = 0;
    for (wxWindow* t : wxTopLevelWindows)
        if (wxDynamicCast(t, wxTipWindow) && t->IsShownOnScreen() && !t->IsBeingDeleted()) ++n;
    return n;
}

// Paths shared by several rows.
const std::vector<FsStep> kModeFinder = {View(G1), Menu("Solver", "Open Solver")};
const std::vector<FsStep> kInspect = {View(G1), Menu("Solver", "Open Solver"), Select("IDC_ROOTLIST", 0),
                                      Press("IDC_INSPECT")};

std::vector<FsStep> Then(std::vector<FsStep> path, const std::vector<FsStep>& more)
{
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

const std::vector<FsWindow>& FsWindows()
{
    static const std::vector<FsWindow> rows = {
        // The main window and its dialogs.
        {"none", "main", "the main window", {}, 0.6, 0.75},
        {"none", "app_options", "Options > Application...", {Menu("Options", "Application...")}},
        {"none", "cmdline_options", "Options > Command-Line...", {Menu("Options", "Command-Line...")}},
        {"none", "zentavis_options", "Options > Zentavis...", {Menu("Options", "Zentavis...")}},
        {"none", "materials_inspector", "Tools > Materials Inspector", {Menu("Tools", "Materials Inspector")}},
        // The rib: its window, the solver's dialogs and the mode finder's.
        {"rib",
         "rib",
         "the rib's window",
         {View(G1)},
         0.45,
         0.55,
         [](wxWindow* w) { EXPECT_NE(dynamic_cast<RWGuideFrame*>(w), nullptr) << "the rib opened no slice editor"; }},
        {"rib", "rib_waveguide", "the rib's Edit > Waveguide", {View(G1), Menu("Edit", "Waveguide")}},
        {"rib", "rib_slab", "the rib's Edit SWG > Properties", {View(G1), Menu("Edit SWG", "Properties")}},
        {"rib", "rib_rix", "the rib's View > RIX preview", {View(G1), Menu("View", "RIX preview")}},
        {"rib", "rib_solver_options", "the rib's Solver > Options", {View(G1), Menu("Solver", "Options")}},
        {"rib",
         "rib_fmm_parameters",
         "the rib's solver parameters",
         {View(G1), Menu("Solver", "Options"), Press("IDC_EDITSOLVERPARMS")}},
        {"rib", "mode_finder", "the mode finder", kModeFinder},
        {"rib", "mode_finder_build", "the mode finder's Build list...", Then(kModeFinder, {Press("IDC_BUILDEVLIST")})},
        {"rib",
         "mode_finder_builder_parameters",
         "the mode list builder's parameters",
         Then(kModeFinder, {Press("IDC_BUILDEVLIST"), Press("IDC_SHOWMOLABPARMS")})},
        {"rib",
         "mode_finder_scanner",
         "the mode finder's Scanner options...",
         Then(kModeFinder, {Press("IDC_SCANNEROPTIONS")})},
        // The slab with its modes: what the mode finder shows of them and
        // Inspect Mode with its plots.
        {"slab3", "mode_finder_modes", "the mode finder with modes", kModeFinder},
        {"slab3",
         "mode_finder_solver_info",
         "the mode finder's Solver info...",
         Then(kModeFinder, {Select("IDC_ROOTLIST", 0), Press("IDC_ENGINEINFO")})},
        {"slab3", "mode_text", "the mode finder's Text...", Then(kModeFinder, {Select("IDC_ROOTLIST", 0), Press("IDC_EVVIEW")})},
        {"slab3", "inspect", "Inspect Mode", kInspect},
        {"slab3", "inspect_2d", "Inspect Mode's 2D plot", Then(kInspect, {Press("IDC_PLOT2D")})},
        {"slab3", "inspect_2d_options", "Inspect Mode's 2D options", Then(kInspect, {Press("IDC_CONFIG2D")})},
        {"slab3", "inspect_3d", "Inspect Mode's 3D plot", Then(kInspect, {Press("IDC_PLOT3D")})},
        {"slab3", "sections", "Inspect Mode's sections", Then(kInspect, {Press("IDC_PLOTSEC")}), 0, 0, FsSectionsShowTheirMap},
        {"slab3", "inspect_far_field", "Inspect Mode's Far field...", Then(kInspect, {Press("IDC_FARFIELD")})},
        {"slab3", "inspect_collapse", "Inspect Mode's Collapse...", Then(kInspect, {Press("IDC_COLLAPSEWG")})},
        // The other guides' windows and editors.
        {"wire", "wire", "the shape guide's window", {View(G1)}, 0.45, 0.55},
        {"wire", "wire_waveguide", "the shape guide's Edit > Waveguide", {View(G1), Menu("Edit", "Waveguide")}},
        {"wire", "wire_snap", "the shape guide's snap to grid pars...", {View(G1), Menu("Edit", "snap to grid pars...")}},
        {"wire",
         "wire_solver_parameters",
         "the shape guide's solver parameters",
         {View(G1), Menu("Solver", "Options"), Press("IDC_EDITSOLVERPARMS")}},
        {"fibre", "fibre", "the fibre's window", {View(G1)}, 0.45, 0.55},
        {"fibre", "fibre_waveguide", "the fibre's Edit > Waveguide", {View(G1), Menu("Edit", "Waveguide")}},
        {"fibre",
         "fibre_solver_parameters",
         "the fibre's solver parameters",
         {View(G1), Menu("Solver", "Options"), Press("IDC_EDITSOLVERPARMS")}},
        {"slab", "slab", "the slab's window", {View(G1)}, 0.45, 0.55},
        {"slab", "slab_slice", "the slab's Edit Swg > Slice", {View(G1), Menu("Edit Swg", "Slice")}},
        // The device, its scanners and the layout.
        {"device", "device", "the device's window", {View(P + ".subnodes[3]")}, 0.45, 0.55},
        {"device", "device_options", "the device's Edit > Options", {View(P + ".subnodes[3]"), Menu("Edit", "Options")}},
        {"device",
         "device_molab",
         "the device's Edit > MOLAB options",
         {View(P + ".subnodes[3]"), Menu("Edit", "MOLAB options")}},
        {"device", "device_input", "the device's View > Set Input", {View(P + ".subnodes[3]"), Menu("View", "Set Input")}},
        {"device",
         "device_field",
         "the device's View > Optical Field > plot XZ profile",
         {View(P + ".subnodes[3]"), Menu("View", "Optical Field>plot XZ profile")}},
        {"device",
         "device_output_field",
         "the device's View > Optical Field > Output field",
         {View(P + ".subnodes[3]"), Menu("View", "Optical Field>Output field")}},
        {"device",
         "device_rix",
         "the device's View > Refractive index > plot XZ profile",
         {View(P + ".subnodes[3]"), Menu("View", "Refractive index>plot XZ profile")}},
        {"device",
         "device_diagnostics",
         "the device's View > Z profiles > Calculation Diagnostics",
         {View(P + ".subnodes[3]"), Menu("View", "Z profiles>Calculation Diagnostics")}},
        {"device",
         "device_preview",
         "the device's View > Layout preview",
         {View(P + ".subnodes[3]"), Menu("View", "Layout preview")}},
        {"device",
         "device_gdsii",
         "the device's Image > Export GDSII...",
         {View(P + ".subnodes[3]"), Menu("Image", "Export GDSII...")}},
        {"device", "wg_scanner", "the waveguide scanner's window", {View(P + ".findnode(\"wscan\")")}, 0.45, 0.55},
        {"device",
         "wg_scanner_options",
         "the waveguide scanner's Edit > Options",
         {View(P + ".findnode(\"wscan\")"), Menu("Edit", "Options")}},
        {"device", "device_scanner", "the device scanner's window", {View(P + ".findnode(\"dscan\")")}, 0.45, 0.55},
        {"device",
         "device_scanner_advanced",
         "the device scanner's Edit > Advanced",
         {View(P + ".findnode(\"dscan\")"), Menu("Edit", "Advanced")}},
        {"device", "layout", "the layout's window", {View(P + ".findnode(\"lay\")")}, 0.45, 0.55},
        {"device", "project", "the project's window", {View(P)}, 0.45, 0.55},
        // The variables, notes and script nodes and the optimiser's windows.
        {"optimiser", "variables", "the variables' window", {View(P + ".findnode(\"vars\")")}},
        {"optimiser", "notes", "the notes' window", {View(P + ".findnode(\"src\")")}},
        {"optimiser", "script", "the script's window", {View(P + ".findnode(\"script\")")}},
        {"optimiser", "optimiser", "the optimiser's window", {View(OPT)}, 0.45, 0.55},
        {"optimiser", "optimiser_hypercube", "the optimiser's hypercube view", {View(OPT), Page(1)}, 0.45, 0.55},
        {"optimiser", "optimiser_data", "the optimiser's data view", {View(OPT), Page(2)}, 0.45, 0.55},
        {"optimiser", "optimiser_detached", "the optimiser's detached view", {View(OPT), Press("30667")}},
        {"optimiser",
         "optimiser_settings",
         "the optimiser's Edit Settings",
         {View(OPT), Menu("Optimiser", "Edit Settings")}},
        {"optimiser",
         "optimiser_variables",
         "the optimiser's Edit Settings, Independent Variables",
         {View(OPT), Menu("Optimiser", "Edit Settings"), Page(1)}},
        {"optimiser",
         "optimiser_objective",
         "the optimiser's Edit Settings, Objective",
         {View(OPT), Menu("Optimiser", "Edit Settings"), Page(2)}},
        {"optimiser",
         "optimiser_advanced",
         "the optimiser's Advanced options...",
         {View(OPT), Menu("Optimiser", "Edit Settings"), Press("10010")},
         0,
         0,
         FsTipGoesWithThePointer},
        {"optimiser",
         "optimiser_objective_function",
         "the optimiser's objective function",
         {View(OPT), Menu("Optimiser", "Edit Settings"), Page(2), Press("6019")}},
        {"optimiser",
         "optimiser_previous",
         "the optimiser's Previous Calc.",
         {View(OPT), Menu("Optimiser", "Previous Calc.")}},
        {"optimiser",
         "optimiser_choose_graphs",
         "the optimiser's Choose Graphs",
         {View(OPT), Page(1), Press("Choose Graphs")}},
        {"optimiser",
         "optimiser_choose_cols",
         "the optimiser's Choose Cols",
         {View(OPT), Page(2), Press("Choose Cols")}},
        {"optimiser",
         "optimiser_source",
         "the optimiser's Set source node",
         {View(OPT), Menu("Source node", "Set source node")}},
        {"optimiser",
         "optimiser_text",
         "the optimiser's Edit Settings as text",
         {View(OPT), Menu("Optimiser", "Edit Settings as text")}},
    };
    return rows;
}

// ---------------------------------------------------------------- the run

std::set<wxWindow*> FsTops()
{
    std::set<wxWindow*> all;
    for (wxWindow* w : wxTopLevelWindows) all.insert(w);
    return all;
}

// Takes the next modal dialog that comes on the screen into the path: what
// comes after the step that opened it runs inside the dialog's own loop,
// and the dialog is ended then.  A dialog the path did not ask for is
// cancelled and named.
class FsModal : public desk::ModalWatch {
public:
    std::function<void(wxDialog*)> next;
    std::vector<std::string> unasked;

protected:
    void Opened(wxDialog* d) override
    {
        if (!next) {
            unasked.push_back(std::string(d->GetTitle().utf8_str()));
            desk::EndShown(d);
            return;
        }
        auto taken = std::move(next);
        next = nullptr;
        wxTheApp->CallAfter([taken, d] {
            taken(d);
            desk::EndShown(d);
        });
    }
};

FsModal gFsModal;

struct FsRow {
    const FsWindow& row;
    std::string screen;
    bool checked = false;
};

// The window the path reached, as the user sees it.
void FsCheck(wxWindow* w, FsRow& r)
{
    r.checked = true;
    FsSettle();
    const std::string& what = r.row.what;
    EXPECT_TRUE(w->IsShownOnScreen()) << what << " is not on the screen";
    desk::ExpectReadable(w, what);
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxRect s = w->GetScreenRect();
    EXPECT_GE(s.width, int(area.width * r.row.shareOfWidth) - 2) << what;
    EXPECT_GE(s.height, int(area.height * r.row.shareOfHeight) - 2) << what;
    if (auto* frame = wxDynamicCast(w, wxFrame))
        if (wxToolBar* bar = frame->GetToolBar()) {
            // Every tool shows: the bar's own width fits in the window.
            EXPECT_LE(bar->GetBestSize().x, frame->GetClientSize().x) << what << ": the tool bar is wider";
        }
    if (wxDynamicCast(w, wxDialog)) {
        // A dialog's OK, if it has one, shows inside it.
        wxWindow* ok = w->FindWindow(wxID_OK);
        if (!ok) ok = desk::Control(w, "IDOK");
        if (ok) {
            EXPECT_TRUE(ok->IsShownOnScreen()) << what << " shows no OK";
            EXPECT_TRUE(w->GetScreenRect().Contains(ok->GetScreenRect())) << what << ": its OK lies outside it";
        }
    }
    if (r.row.more) r.row.more(w);
    FsShot("firstsizes_" + r.screen + "_" + r.row.shot + ".png");
}

// Runs the path from step k on, in the window w it has reached.
void FsFollow(FsRow& r, size_t k, wxWindow* w)
{
    const std::vector<FsStep>& path = r.row.path;
    for (; k < path.size(); ++k) {
        const std::set<wxWindow*> before = FsTops();
        bool modal = false;
        gFsModal.next = [&r, &modal, k](wxDialog* d) {
            modal = true;
            FsFollow(r, k + 1, d);
        };
        path[k](w);
        if (!modal) FsSettle();
        gFsModal.next = nullptr;
        if (::testing::Test::HasFatalFailure() || modal) return;
        // A frame (or a dialog shown without its own loop) the step opened.
        wxWindow* opened = nullptr;
        for (wxWindow* t : wxTopLevelWindows)
            if (!before.count(t) && t->IsShown() && !t->IsBeingDeleted()) opened = t;
        if (!opened) continue;
        FsFollow(r, k + 1, opened);
        if (wxTopLevelWindows.Find(opened) && !opened->IsBeingDeleted()) opened->Close(true);
        FsSettle();
        return;
    }
    FsCheck(w, r);
}

void FsOpenScene(const std::string& name)
{
    zrProjectManager* manager = gFsEnv->app->getProjectManager();
    manager->ProjectCloseAll();
    FsSettle();
    zrerr().reset();
    for (const FsScene& s : kScenes) {
        if (s.name != name) continue;
        if (s.example) {
            const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / s.example).string();
            winenv::Run("app.openproject(\"" + prj + "\")");
        }
        for (const std::string& c : s.setup) winenv::Run(c);
    }
    FsSettle();
}

// One row of the table, on the screen the suite runs on: its scene is
// opened when the row before it had another one.
void FsOpenAndLook(const FsWindow& row, const std::string& screen)
{
    ASSERT_TRUE(gFsEnv->initOk);
    auto* main = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    ASSERT_NE(main, nullptr);
    static bool shown = false;
    if (!shown) {
        shown = true;
        main->Show();
        FsSettle();
        gFsModal.Register();
    }
    static std::string scene = "none";
    if (row.scene != scene) {
        scene = row.scene;
        FsOpenScene(scene);
    }
    gFsBoxes.clear();
    gFsModal.unasked.clear();
    const std::set<wxWindow*> before = FsTops();
    FsRow r{row, screen};
    FsFollow(r, 0, main);
    EXPECT_TRUE(r.checked) << row.what << " did not open" << FsBoxes();
    for (const std::string& t : gFsModal.unasked) ADD_FAILURE() << row.what << ": a dialog \"" << t << "\" opened";
    // A closed window's tip does not stay on the screen.
    FsSettle();
    EXPECT_EQ(FsShownTips(), 0) << row.what << ": a tip outlived its window";
    // Whatever the path left open goes.
    for (wxWindow* t : FsTops())
        if (!before.count(t) && !t->IsBeingDeleted()) t->Destroy();
    FsSettle();
    zrerr().reset();
}

// The rows of one family (the windows of the main window, of the guides,
// of the devices, of the optimiser), each a test case named by its shot.
std::vector<size_t> FsFamily(const std::vector<std::string>& scenes)
{
    std::vector<size_t> rows;
    for (size_t i = 0; i < FsWindows().size(); ++i)
        for (const std::string& s : scenes)
            if (FsWindows()[i].scene == s) rows.push_back(i);
    return rows;
}

std::string FsName(const ::testing::TestParamInfo<size_t>& info) { return FsWindows()[info.param].shot; }

class FirstSizes : public ::testing::TestWithParam<size_t> {};
class FirstSizesFullHD : public ::testing::TestWithParam<size_t> {};

TEST_P(FirstSizes, OpensOnTheScreenWithItsTextsWhole) { FsOpenAndLook(FsWindows()[GetParam()], "1280x1024"); }

TEST_P(FirstSizesFullHD, OpensOnTheScreenWithItsTextsWhole) { FsOpenAndLook(FsWindows()[GetParam()], "1920x1080"); }

const std::vector<std::string> kMain = {"none"};
const std::vector<std::string> kGuides = {"rib", "slab3", "wire", "fibre", "slab"};
const std::vector<std::string> kDevices = {"device"};
const std::vector<std::string> kOptimiser = {"optimiser"};

INSTANTIATE_TEST_SUITE_P(Main, FirstSizes, ::testing::ValuesIn(FsFamily(kMain)), FsName);
INSTANTIATE_TEST_SUITE_P(Guides, FirstSizes, ::testing::ValuesIn(FsFamily(kGuides)), FsName);
INSTANTIATE_TEST_SUITE_P(Devices, FirstSizes, ::testing::ValuesIn(FsFamily(kDevices)), FsName);
INSTANTIATE_TEST_SUITE_P(Optimiser, FirstSizes, ::testing::ValuesIn(FsFamily(kOptimiser)), FsName);
INSTANTIATE_TEST_SUITE_P(Main, FirstSizesFullHD, ::testing::ValuesIn(FsFamily(kMain)), FsName);
INSTANTIATE_TEST_SUITE_P(Guides, FirstSizesFullHD, ::testing::ValuesIn(FsFamily(kGuides)), FsName);
INSTANTIATE_TEST_SUITE_P(Devices, FirstSizesFullHD, ::testing::ValuesIn(FsFamily(kDevices)), FsName);
INSTANTIATE_TEST_SUITE_P(Optimiser, FirstSizesFullHD, ::testing::ValuesIn(FsFamily(kOptimiser)), FsName);

}  // namespace
