// The layout window as the program opens it for a layout node of
// examples/waveguides/u_slab3.prj: its geometry answers, the options and
// advanced options dialogs, the XY field command, the snap switch shared
// with the shape windows, the shape commands of its canvas and the
// material database argument.
#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "layoutwin_support.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/windows/mwgframe/mwgeditdlg.h"
#include "tessolan/windows/fieldview/svfieldviewdlg.h"
#include "tessolan/windows/layoutwindow/svlayoutcanvas.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/materials/zrmaterbase.h"

namespace {

using namespace lw;

// Sets the choice and then sends the radio box event by hand, because wxWidgets raises no event
// for a selection made from code and the dialog's handler would not run. A missing control ends
// this helper alone: a fatal assertion returns from the function it stands in, so the calling test
// goes on.
void PickRadio(wxWindow* d, const char* name, int i)
{
    auto* r = dynamic_cast<wxRadioBox*>(Find(d, name));
    ASSERT_NE(r, nullptr) << name;
    r->SetSelection(i);
    wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
    e.SetEventObject(r);
    e.SetInt(i);
    r->GetEventHandler()->ProcessEvent(e);
}

void PickLine(wxWindow* d, int line)
{
    auto* l = dynamic_cast<wxListBox*>(Find(d, "IDC_DATALIST"));
    ASSERT_NE(l, nullptr);
    l->SetSelection(line);
    wxCommandEvent e(wxEVT_LISTBOX, l->GetId());
    e.SetInt(line);
    e.SetEventObject(l);
    l->GetEventHandler()->ProcessEvent(e);
}

// Counts the property-changed events of one source.
struct LayoutChanges : zrEventListener {
    int count = 0;
    void OnEvent(zrEvent& e, int) override
    {
        // Other events that reach the listener are let through uncounted, so a count of 0 means
        // that no property change was announced, not that nothing was sent.
        if (e.id == ZREVT_PROPCHANGED) ++count;
    }
};

// Builds a project with one known layout for the tests: a plan 20 long and 4 wide, filled by a
// background rectangle, with a core 10 long and 1 wide in its first half. The tests derive their
// expected bounds, section boundaries and layer edges from these numbers, so a change here has to
// be followed through them.
class LayoutWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenProject("u_slab3.prj");
        // Counted before the node is added. The lists start at 1, so with two nodes already there
        // the new one is subnodes[3], which is before + 1.
        const int before = manager->getNodes()[1]->getNodes().size();
        Cmd("app.subnodes[1].addsubnode(\"SVLayoutNode\",\"lay\")");
        lay = "app.subnodes[1].subnodes[" + std::to_string(before + 1) + "]";
        Cmd(lay + ".cdev.width = 20");
        Cmd(lay + ".cdev.height = 4");
        // The background comes first: centred at 10 with a width of 20, it covers z from 0 to 20.
        Cmd(lay + ".cdev.insertshape(1,\"rectangle\",10,0)");
        Cmd(lay + ".cdev.shapes[1].width = 20");
        Cmd(lay + ".cdev.shapes[1].height = 4");
        // Inserted at position 1 again, which moves the background to position 2, so shapes[1] in
        // the lines below now means the core. Centred at 5 with a width of 10, it covers z from 0
        // to 10. Setting the sizes of the background after this insertion would change the wrong
        // shape.
        Cmd(lay + ".cdev.insertshape(1,\"rectangle\",5,0)");
        Cmd(lay + ".cdev.shapes[1].width = 10");
        Cmd(lay + ".cdev.shapes[1].height = 1");
        // The three diagonal index components get the same value, which makes the core isotropic.
        for (const char* c : {"11", "22", "33"}) Cmd(lay + ".cdev.shapes[1].nr" + c + " = 1.6");
        Cmd(lay + ".svp.lambda = 1.55");
        Cmd(lay + ".mlp.nx = 20");
        Cmd(lay + ".mlp.maxnmodes = 2");
    }
    SVLayoutNode* Node()
    {
        auto& nodes = manager->getNodes()[1]->getNodes();
        // Takes the last node of the list, so it finds the layout only as long as a test adds no
        // node after it. The cast gives null if the last node is of another type.
        return dynamic_cast<SVLayoutNode*>(nodes[nodes.size()]);
    }
    SVLayoutFrame* Open() { return OpenFrame<SVLayoutFrame>(lay, Node()); }
    // Filters what TakeLog hands over. The tests that loop expect exactly one matching line per
    // pass, so they depend on lines taken in one pass not coming back in the next.
    std::vector<std::string> LinesWith(const std::string& what)
    {
        std::vector<std::string> out;
        for (const std::string& l : TakeLog())
            if (l.find(what) != std::string::npos) out.push_back(l);
        return out;
    }
    std::string lay;
};

TEST_F(LayoutWindow, OpensWithItsCanvasAndAnswersTheGeometry)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr) << "a layout node opens the layout window";
    SVLayoutCanvas* c = f->getCanvas();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(f->getMainCanvas(), c);
    EXPECT_EQ(f->getSplitter()->GetWindow2(), c);
    ASSERT_NE(f->GetMenuBar(), nullptr);
    EXPECT_EQ(f->GetMenuBar()->GetMenuCount(), 5u);
    // A layout has no GDS-II export: its export says where that lives.
    wxMenuItem* exportImage = f->GetMenuBar()->FindItem(115);
    ASSERT_NE(exportImage, nullptr);
    EXPECT_NE(exportImage->GetHelp().Find("device window's Image > Export GDSII"), wxNOT_FOUND)
        << exportImage->GetHelp().utf8_str();
    // Four own tools and the ten of the section frame.
    EXPECT_EQ(f->GetToolBar()->GetToolsCount(), 14u);
    // The plan's height of 4 is centred on the axis, and y1 is the upper edge: 4 / 2 = 2 above and
    // -2 below. The length is not centred and starts at 0.
    const RectT<double> plan = c->getBounds();
    EXPECT_EQ(plan.x1, 0);
    EXPECT_EQ(plan.x2, 20);
    EXPECT_EQ(plan.y1, 2);
    EXPECT_EQ(plan.y2, -2);
    // A 2-D layout's side view is one unit deep whatever its depth.
    f->getLayout()->depth = 7.0;
    f->orientation = 2;
    EXPECT_EQ(c->getBounds().y1, 0.5);
    EXPECT_EQ(c->getBounds().y2, -0.5);
    f->getLayout()->is2Dmode = false;
    EXPECT_EQ(c->getBounds().y1, 3.5);
    f->getLayout()->is2Dmode = true;
    // Back to the plan view and the 2-D mode before the sections are examined and the window is
    // grabbed.
    f->orientation = 1;

    // The sections of the discretised layout: the core stops at z = 10.
    f->getLayout()->Structure().Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const int n = f->getLayout()->nSubElts();
    ASSERT_GE(n, 2);
    EXPECT_EQ(c->getCoord(1), 0);
    // Coordinate i is where section i begins, so n sections have n + 1 coordinates and the last
    // one is the end of the layout.
    EXPECT_NEAR(c->getCoord(n + 1), 20, 1e-12) << "the total length";
    SVelement* e = nullptr;
    int index = 0, code = 0;
    // LocateZ reports through its three reference arguments. Code 1 is a position within a
    // section, 2 one before the start, where the index stays at 1, and 3 one behind the end, where
    // the index is n + 1 and the element is the layout itself.
    c->LocateZ(c->getCoord(2), e, index, code);
    EXPECT_EQ(index, 1) << "a boundary belongs to the section on its left";
    EXPECT_EQ(code, 1);
    EXPECT_EQ(e, f->getLayout()->SubElt(1));
    c->LocateZ(-1, e, index, code);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(code, 2);
    c->LocateZ(25, e, index, code);
    EXPECT_EQ(index, n + 1);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(e, f->getLayout());
    EXPECT_GE(GrabWindow(c, "layoutframe.png"), 3) << "the layout window shows nothing";
}

TEST_F(LayoutWindow, ShapeCommandsAddressTheNodesCdev)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    SVLayoutCanvas* c = f->getCanvas();
    // The command is sent straight to the canvas without a popup menu, so the point that a right
    // click would have left is set first.
    c->setMenuPoint(PointT<double>(15, 1));
    wxCommandEvent e(wxEVT_MENU, MWGID_ADDRECTANGLE);
    c->GetEventHandler()->ProcessEvent(e);
    Pump();
    const std::vector<std::string> lines = LinesWith(".insertshape(");
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this compares the
    // prefix. The node's own name and .cdev must lead the command; the coordinates that follow are
    // left open.
    EXPECT_EQ(lines[0].rfind(f->NodeName() + ".cdev.insertshape(1,rectangle,", 0), 0u) << lines[0];
    EXPECT_EQ(f->getLayout()->shapeGuide.nShapes(), 3);
}

// Opens the dialog three times on the same settings, and each round starts from what the one
// before left. The order matters: the second round shows the open range stored by the first, and
// the Cancel round is checked against the values of the second.
TEST_F(LayoutWindow, OptionsRangeAndPolarisation)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    wgZidodParms& mlp = f->getLayout()->settings.mlp;
    mlp.evstart = 3.0;
    mlp.evend = 2.0;
    // A lower limit of 60 must survive an OK with the polarisation choice untouched, so this round
    // also shows that confirming the dialog does not rewrite the fractions.
    mlp.mintefrac = 60;
    mlp.maxtefrac = 100;
    std::string shownStart, shownEnd;
    // TE-like shown and kept: nothing changes.
    RunAnswered([&] { PostMenu(f, SVLID_OPTIONS); },
                [&](wxDialog* d) {
                    EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "SORVANTE Layout Options");
                    shownStart = TextOf(d, "IDC_XSTART");
                    TypeIn(d, "IDC_XSTART", "");
                    TypeIn(d, "IDC_XEND", "");
                    Click(d, "IDOK");
                });
    EXPECT_EQ(shownStart, "3");
    // An emptied field is stored as a limit no eigenvalue reaches. The scan runs downwards, so an
    // open start is +1e50 and an open end is -1e50.
    EXPECT_EQ(mlp.evstart.GetValue(), 1.0e50);
    EXPECT_EQ(mlp.evend.GetValue(), -1.0e50);
    EXPECT_EQ(mlp.mintefrac.GetValue(), 60);
    EXPECT_EQ(mlp.maxtefrac.GetValue(), 100);
    RunAnswered([&] { PostMenu(f, SVLID_OPTIONS); },
                [&](wxDialog* d) {
                    shownStart = TextOf(d, "IDC_XSTART");
                    shownEnd = TextOf(d, "IDC_XEND");
                    PickRadio(d, "IDC_POLN", 1);
                    Click(d, "IDOK");
                });
    EXPECT_EQ(shownStart, "") << "an open range shows empty";
    EXPECT_EQ(shownEnd, "");
    EXPECT_EQ(mlp.mintefrac.GetValue(), 0) << "TM-like";
    EXPECT_EQ(mlp.maxtefrac.GetValue(), 0);
    // Cancel keeps everything.
    RunAnswered([&] { PostMenu(f, SVLID_OPTIONS); },
                [&](wxDialog* d) {
                    // Both a typed value and a changed choice are given up here, so the check
                    // covers the text fields as well as the radio box.
                    TypeIn(d, "IDC_XSTART", "9");
                    PickRadio(d, "IDC_POLN", 0);
                    Click(d, "IDCANCEL");
                });
    EXPECT_EQ(mlp.evstart.GetValue(), 1.0e50);
    EXPECT_EQ(mlp.maxtefrac.GetValue(), 0);
}

TEST_F(LayoutWindow, AdvancedOptionsEnableTheDepthAtOnce)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    // Both start as the opposite of what is expected, so the checks fail if the dialog never opens
    // and the answer never runs.
    bool before = true, after = false;
    RunAnswered([&] { PostMenu(f, SVLID_ADVANCED); },
                [&](wxDialog* d) {
                    EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "Advanced Opts");
                    before = Find(d, "IDC_DEPTH")->IsEnabled();
                    // Entry 1 is 3D, which the command further down writes as is2dmode=0. The
                    // choice has to come before the depth is typed, as the field is disabled until
                    // then.
                    PickRadio(d, "IDC_IS2DMODE", 1);
                    after = Find(d, "IDC_DEPTH")->IsEnabled();
                    TypeIn(d, "IDC_DEPTH", "2.5");
                    Click(d, "IDOK");
                });
    EXPECT_FALSE(before) << "a 2-D layout has no depth to edit";
    EXPECT_TRUE(after) << "3D enables the depth before OK";
    // Comparing the whole list also proves that the switch is sent once, not once on the click and
    // again on OK.
    EXPECT_EQ(LinesWith("is2dmode"), std::vector<std::string>{f->NodeName() + ".cdev.is2dmode=0"});
    EXPECT_FALSE(f->getLayout()->is2Dmode);
    EXPECT_EQ(f->getLayout()->depth.GetValue(), 2.5);
}

TEST_F(LayoutWindow, XYFieldCommands)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    struct Case {
        double z;
        const char* args;
    };
    // The arguments are offset, field part and reference point. A position at the start goes out
    // as an offset of 1e-10 instead of 0. 25 lies behind the end at 20, so it becomes the same
    // small offset with reference 1. 7.5 lies inside and is passed on unchanged.
    for (const Case& k : {Case{0, "(1e-10,0,0)"}, Case{25, "(1e-10,0,1)"}, Case{7.5, "(7.5,0,0)"}}) {
        // This state outlives the dialog, so it is set back to its defaults before each case;
        // otherwise the choices of one case would become the starting values of the next.
        GetLayoutXYFieldState() = LayoutXYFieldState();
        // After the command the profile viewer shows its result.
        RunAnsweredAll([&] { f->ShowXYProfile(k.z); },
                       {[&](wxDialog* d) { Click(d, "IDOK"); }, [&](wxDialog* d) { d->EndModal(wxID_CANCEL); }});
        // Clears an error the calculation or the viewer may have raised, so that it does not carry
        // over into the next case.
        zrerr().reset();
        EXPECT_EQ(LinesWith("calcfieldprofile"),
                  std::vector<std::string>{f->NodeName() + ".calcfieldprofile" + k.args})
            << "z = " << k.z;
    }
    // z = -1 (no position chosen): "start of element" at offset 0.
    GetLayoutXYFieldState() = LayoutXYFieldState();
    // An offset other than 0 is planted first, so the "0" read from the dialog shows that the old
    // value was replaced and not just left at its default.
    GetLayoutXYFieldState().offset = 5;
    std::string offset;
    RunAnswered([&] { f->ShowXYProfile(-1); },
                [&](wxDialog* d) {
                    offset = TextOf(d, "IDC_OFFSETPOS");
                    Click(d, "IDCANCEL");
                });
    EXPECT_EQ(offset, "0");
    EXPECT_EQ(GetLayoutXYFieldState().refPoint, 0);
}

// The XY field's "field vectors..." form in the layout window: the forward
// and backward mode coefficients at a position, listed by the vectors
// dialog.  Along the uniform stretch of the core (0 to 10 um) nothing is
// lost: every mode keeps its forward and its backward power, so the net
// power carried along z is the same at two positions there.
TEST_F(LayoutWindow, XYFieldVectorsCarryTheSameNetPower)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    // Adds up the second number of each line, which holds mode number, power and phase. A line
    // that does not give all three numbers is reported with its text.
    auto power = [](const std::vector<std::string>& lines) {
        double sum = 0;
        for (const std::string& l : lines) {
            int i = 0;
            double p = 0, phase = 0;
            EXPECT_EQ(std::sscanf(l.c_str(), "%d %lf %lf", &i, &p, &phase), 3) << l;
            sum += p;
        }
        return sum;
    };
    // Gives an empty list when the panel has no such list box. The check that the forward lines
    // are not empty then catches it, so a missing control cannot pass as zero power.
    auto lines = [](wxWindow* panel) {
        std::vector<std::string> out;
        if (auto* lb = wxDynamicCast(Find(panel, "IDC_DATALIST"), wxListBox))
            for (unsigned i = 0; i < lb->GetCount(); ++i) out.push_back(std::string(lb->GetString(i).utf8_str()));
        return out;
    };
    std::vector<double> net;
    std::vector<std::vector<std::string>> perMode;
    for (const char* z : {"2.5", "7.5"}) {
        GetLayoutXYFieldState() = LayoutXYFieldState();
        std::vector<std::string> fwd, bwd;
        const int answered = RunAnsweredAll([&] { f->ShowXYProfile(-1); },
                                            {[&](wxDialog* d) {
                                                 // Entry 3 of the field part is the vectors form, and
                                                 // the same 3 appears as the second argument of the
                                                 // command checked below.
                                                 Select(d, "IDC_FIELDPART", 3);
                                                 TypeIn(d, "IDC_OFFSETPOS", z);
                                                 Click(d, "IDOK");
                                             },
                                             [&](wxDialog* d) {
                                                 auto* v = dynamic_cast<OutputVecDlg*>(d);
                                                 if (v) {
                                                     fwd = lines(v->forwardPanel);
                                                     // The same control name is looked up twice: from a
                                                     // panel it has to give the list box, from the dialog
                                                     // itself the radio box that picks the direction. If
                                                     // the cast fails, the direction is simply not
                                                     // switched.
                                                     auto* dir = wxDynamicCast(Find(d, "IDC_DATALIST"),
                                                                               wxRadioBox);
                                                     if (dir) {
                                                         dir->SetSelection(1);
                                                         wxCommandEvent e(wxEVT_RADIOBOX, dir->GetId());
                                                         e.SetEventObject(dir);
                                                         e.SetInt(1);
                                                         // Selecting from code raises no event, so it is sent
                                                         // here to let the dialog react to the new direction
                                                         // before the backward list is read.
                                                         dir->GetEventHandler()->ProcessEvent(e);
                                                     }
                                                     bwd = lines(v->backwardPanel);
                                                 }
                                                 // Outside the test for the dialog's type, so that an
                                                 // unexpected dialog is closed too and the modal loop
                                                 // ends.
                                                 Click(d, "IDOK");
                                             }});
        EXPECT_EQ(answered, 2) << "z = " << z << ": the vectors dialog did not open";
        EXPECT_EQ(LinesWith("calcfieldprofile"),
                  std::vector<std::string>{f->NodeName() + ".calcfieldprofile(" + z + ",3,0)"});
        ASSERT_FALSE(fwd.empty()) << z;
        EXPECT_EQ(fwd.size(), size_t(Node()->fwdCoeffs.size()));
        // Backward power is taken off the forward power. This difference is the quantity that must
        // not change along a lossless stretch.
        net.push_back(power(fwd) - power(bwd));
        perMode.push_back(fwd);
        zrerr().reset();
    }
    ASSERT_EQ(net.size(), 2u);
    // Guards the comparison that follows: two empty results would also agree with each other.
    EXPECT_GT(net[0], 0.5) << "the input's power flows forward";
    EXPECT_NEAR(net[1], net[0], 1e-5);
    ASSERT_EQ(perMode[0].size(), perMode[1].size());
    // Only the forward lists were kept, so this compares the forward power mode by mode. It is
    // stricter than the sum, where a gain in one mode could hide a loss in another.
    for (size_t i = 0; i < perMode[0].size(); ++i) {
        double p0 = 0, p1 = 0, ph = 0;
        int k = 0;
        ASSERT_EQ(std::sscanf(perMode[0][i].c_str(), "%d %lf %lf", &k, &p0, &ph), 3);
        ASSERT_EQ(std::sscanf(perMode[1][i].c_str(), "%d %lf %lf", &k, &p1, &ph), 3);
        EXPECT_NEAR(p1, p0, 1e-5) << "mode " << k;
    }
}

TEST_F(LayoutWindow, SnapSwitchIsSharedAndMaterialArgumentIsQuoted)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    // The switch is a static member shared by the canvases, so the test remembers its state and
    // posts the command twice to leave it as it was for later tests.
    const bool was = MwgCanvas::snapToGrid;
    PostMenu(f, SVLID_SNAP);
    EXPECT_EQ(MwgCanvas::snapToGrid, !was) << "the shape windows drag by the same switch";
    PostMenu(f, SVLID_SNAP);
    EXPECT_EQ(MwgCanvas::snapToGrid, was);

    const std::string project = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides").string();
    EXPECT_EQ(f->MaterialArgument(project + "/my.mat"), "\"my.mat\"") << "in the project's folder: the name";
    // The material folder is a global buffer of fixed size, so it is copied aside and written back
    // after the check. The check in between is a non-fatal one, so a failure does not skip the
    // restoring.
    char saved[sizeof materbaseDir];
    std::snprintf(saved, sizeof saved, "%s", materbaseDir);
    std::snprintf(materbaseDir, sizeof materbaseDir, "%s", sPathOnly(ZRString("/opt/mats/x.mat")).Chars());
    EXPECT_EQ(f->MaterialArgument("/opt/mats/si.mat"), "\"si.mat\"") << "in the material folder: the name";
    std::snprintf(materbaseDir, sizeof materbaseDir, "%s", saved);
    // Elsewhere the full path, quoted so that a quote cannot end it.
    EXPECT_EQ(f->MaterialArgument("/tmp/a\");app.quit(\".mat"), "\"/tmp/a\\\");app.quit(\\\".mat\"");
}

TEST_F(LayoutWindow, EditLayoutOpensTheShapeEditorOnThePlan)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    SVlayout* layout = f->getLayout();
    MWGuide& plan = layout->shapeGuide;
    LayoutChanges changes;
    changes.ListenTo(layout->getEventNode(), ZREVT_PROPCHANGED, 0);
    // The starting values are the opposite of what the 2-D case expects, so an editor that never
    // opened fails the checks instead of passing them.
    struct Seen {
        std::string title, length, width;
        bool topShown = true, bottomShown = true, leftShown = false;
        unsigned lines = 0, wallChoices = 0;
    };
    // Returns a function that fills the given record while the dialog is alive. It holds the
    // record by reference, so the record must outlive the dialog call.
    auto look = [](Seen& s) {
        return [&s](wxDialog* d) {
            s.title = std::string(d->GetTitle().utf8_str());
            auto label = [&](const char* n) {
                wxWindow* w = Find(d, n);
                return w ? std::string(w->GetLabel().utf8_str()) : std::string("<none>");
            };
            s.length = label("IDC_XSIZELABEL");
            s.width = label("IDC_YSIZELABEL");
            // A wall control that does not exist counts as not shown, and so does one that is
            // there but hidden.
            auto shown = [&](const char* n) {
                wxWindow* w = d->FindWindow(wxXmlResource::GetXRCID(n));
                return w && w->IsShown();
            };
            // Either control is enough to count the wall as shown, so the 2-D case requires both
            // of them to be out of sight.
            s.topShown = shown("IDC_TOPBC") || shown("IDC_TOPPMLPAR");
            s.bottomShown = shown("IDC_BOTBC") || shown("IDC_BOTIMPEDANCE");
            s.leftShown = shown("IDC_LHSBC");
            if (auto* l = dynamic_cast<wxListBox*>(Find(d, "IDC_DATALIST"))) s.lines = l->GetCount();
            if (auto* c = dynamic_cast<wxItemContainer*>(Find(d, "IDC_LHSBC"))) s.wallChoices = c->GetCount();
        };
    };

    // A 2-D layout: no top or bottom wall; the length typed in is kept.
    layout->is2Dmode = true;
    Seen two;
    RunAnswered([&] { PostMenu(f, SVLID_EDITLAYOUT); },
                [&](wxDialog* d) {
                    look(two)(d);
                    TypeIn(d, "IDC_WIDTH", "30");
                    // Moving to the second shape after typing the length checks that changing the
                    // line does not lose the entry, and it decides which shape is selected after
                    // OK.
                    PickLine(d, 1);
                    Click(d, "IDOK");
                });
    EXPECT_EQ(two.title, "SVLayout Editor");
    EXPECT_EQ(two.length, "layout length");
    EXPECT_EQ(two.width, "layout width");
    EXPECT_FALSE(two.topShown);
    EXPECT_FALSE(two.bottomShown);
    EXPECT_TRUE(two.leftShown);
    EXPECT_EQ(two.lines, 3u) << "the plan's two shapes and the line for appending";
    EXPECT_EQ(two.wallChoices, 4u) << "no transparent wall for a layout";
    EXPECT_EQ(plan.width.GetValue(), 30);
    EXPECT_EQ(f->getCanvas()->getBounds().x2, 30);
    EXPECT_EQ(f->getCanvas()->getChart().rect.x2, 30) << "the canvas is redrawn on the new length";
    EXPECT_GE(changes.count, 1) << "the layout announces the edit";
    ASSERT_NE(plan.getCachedBlock(), nullptr) << "the text before the edit is kept for saving";
    ASSERT_EQ(plan.nShapes(), 2);
    EXPECT_TRUE(plan.GetShape(2)->selected) << "the shape last shown is selected";
    EXPECT_FALSE(plan.GetShape(1)->selected);

    // A 3-D layout shows all four walls; Cancel keeps the plan as it was
    // but selects the shape last shown.
    layout->is2Dmode = false;
    // Starts counting afresh, since the edit confirmed above has already been announced; the 0
    // expected after Cancel covers this round alone.
    changes.count = 0;
    Seen three;
    RunAnswered([&] { PostMenu(f, SVLID_EDITLAYOUT); },
                [&](wxDialog* d) {
                    look(three)(d);
                    TypeIn(d, "IDC_WIDTH", "40");
                    PickLine(d, 0);
                    Click(d, "IDCANCEL");
                });
    EXPECT_TRUE(three.topShown);
    EXPECT_TRUE(three.bottomShown);
    EXPECT_EQ(three.wallChoices, 4u);
    EXPECT_EQ(plan.width.GetValue(), 30);
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(plan.GetShape(1)->selected);
    EXPECT_FALSE(plan.GetShape(2)->selected);

    // A transparent wall read from a file keeps its choice, and OK keeps it.
    plan.lhsbc.type = WGBC_TRANSPARENT;
    // One choice more than the four a layout is normally offered: the transparent wall is listed
    // because the plan already has it.
    Seen kept;
    RunAnswered([&] { PostMenu(f, SVLID_EDITLAYOUT); },
                [&](wxDialog* d) {
                    look(kept)(d);
                    Click(d, "IDOK");
                });
    EXPECT_EQ(kept.wallChoices, 5u);
    EXPECT_EQ(plan.lhsbc.type.GetValue(), WGBC_TRANSPARENT);

    // While a calculation runs the editor does not open.
    ++running;
    const int answered = RunAnsweredAll([&] { PostMenu(f, SVLID_EDITLAYOUT); }, {[](wxDialog* d) { Click(d, "IDCANCEL"); }});
    --running;
    EXPECT_EQ(answered, 0);
}

// The calculation grid: the sections' boundaries across the layout and,
// inside each section, its layers' boundaries along it.  The core (10 um
// long, 1 um wide, centred) makes the first 10 um three layers (edges at
// x = -0.5 and 0.5); the cladding alone after it is one layer.
TEST_F(LayoutWindow, CalcGridDrawsEachSectionsLayers)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    SVLayoutCanvas* c = f->getCanvas();
    PostMenu(f, SVID_CALCDATA);
    ASSERT_TRUE(f->showCalcData);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(f->getLayout()->nSubElts(), 3) << "two sections and their joint";
    const wxSize size = c->GetClientSize();
    ASSERT_GT(size.x, 100);
    // As large as the canvas's client area, so that the device coordinates from ToDev can be used
    // directly as pixel positions.
    wxBitmap bmp(size.x, size.y, 24);
    {
        // The inner block ends the life of the memory DC, which releases the bitmap before it is
        // converted to an image.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        c->DoPaint(&dc, RectT<int>(0, 0, size.x, size.y), false, true, true);
    }
    const wxImage img = bmp.ConvertToImage();
    // Dark means an average below 128 over the three channels, so a pure red line with a sum of
    // 255 counts as well (255 < 384). Positions outside the image count as not dark.
    auto dark = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= img.GetWidth() || py >= img.GetHeight()) return false;
        return img.GetRed(px, py) + img.GetGreen(px, py) + img.GetBlue(px, py) < 3 * 128;
    };
    // Any dark pixel on the column at z between x = a and x = b.
    auto lineBetween = [&](double z, double a, double b) {
        // z runs across the window and x up it, while device rows grow downwards. The larger x
        // therefore has the smaller row, and the loop takes the minimum and maximum of the two
        // rows.
        const wxPoint p = c->ToDev(z, a), q = c->ToDev(z, b);
        for (int y = std::min(p.y, q.y); y <= std::max(p.y, q.y); ++y)
            if (dark(p.x, y)) return true;
        return false;
    };
    struct Case {
        double z, a, b;
        bool line;
    };
    // Each window reaches 0.2 to either side of an expected edge at -0.5 or 0.5. The same windows
    // at z = 15, in the cladding, must be empty, and so must the middle of the core, which shows
    // that the lines are layer edges and not a general pattern.
    for (const Case& k : {Case{5, -0.7, -0.3, true}, Case{5, 0.3, 0.7, true}, Case{15, -0.7, -0.3, false},
                          Case{15, 0.3, 0.7, false}, Case{5, -0.3, 0.3, false}})
        EXPECT_EQ(lineBetween(k.z, k.a, k.b), k.line) << "z " << k.z << ", x " << k.a << " .. " << k.b;
    // The boundary of the two sections runs across at z = 10.
    const wxPoint at = c->ToDev(10, 1.0);
    bool across = false;
    // Two pixels to either side allow for rounding when the position is turned into a pixel.
    for (int x = at.x - 2; x <= at.x + 2; ++x) across = across || dark(x, at.y);
    EXPECT_TRUE(across);
    winenv::PaintCanvas(c, "layout_calcgrid.png", 16);
}

// "view &Modes at ..." of the canvas menu: the mode finder on the mode list
// of the section under the menu's point; a wavelength of 0 is refused with
// both messages; behind the layout's end there is no section.
TEST_F(LayoutWindow, ModesMenuOpensTheFinderOfTheSectionAtZ)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    SVLayoutCanvas* c = f->getCanvas();
    f->getLayout()->Structure().Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    auto menu = [&](double z) {
        // The command reads its position from this shared point, so it has to be set before the
        // event is sent.
        SVLayoutCanvas::lastMouse = PointT<double>(z, 0);
        wxCommandEvent e(wxEVT_MENU, SVLID_VIEWMODES);
        c->GetEventHandler()->ProcessEvent(e);
        Pump();
    };
    struct Case {
        double lambda;
        double z;
        bool finder;
        std::vector<std::string> boxes;
    };
    // The command language refuses a wavelength of 0; a layout can still
    // hold one (read from a file written elsewhere).
    const Case cases[] = {
        {1.55, 5, true, {}},
        {1.55, 25, false, {}},
        {0, 5, false, {"invalid lambda 0 value in project item", "please set a valid lambda first"}},
    };
    for (const Case& k : cases) {
        f->getLayout()->settings.svp.lambda = k.lambda;
        // Message boxes gather in a shared list, so it is emptied for the count below to belong to
        // this case.
        gBoxes.clear();
        // The last run's scan range belonged to another guide: the finder
        // of the section starts its own, down from the highest eigenvalue.
        tsModeFinderDefaults().startRe = 2.9;
        tsModeFinderDefaults().endRe = 2.1;
        // The values are copied out while the dialog is still open. Afterwards the pointer is only
        // compared with null, as the dialog it points to may be gone.
        wgRootScannerDlg* finder = nullptr;
        double start = -1, end = -1, highest = 0;
        int steps = 0;
        const int answered = RunAnsweredAll([&] { menu(k.z); },
                                            {[&](wxDialog* d) {
                                                finder = dynamic_cast<wgRootScannerDlg*>(d);
                                                if (finder) {
                                                    start = finder->settings->startRe;
                                                    end = finder->settings->endRe;
                                                    highest = finder->maxEV;
                                                    steps = finder->settings->nSteps;
                                                }
                                                d->EndModal(wxID_CANCEL);
                                            }});
        EXPECT_EQ(answered == 1 && finder != nullptr, k.finder) << "lambda " << k.lambda << ", z " << k.z;
        if (k.finder) {
            EXPECT_GT(highest, 1.0);
            // One step above the highest eigenvalue, as a first run starts.
            EXPECT_NEAR(start, highest + highest / steps, 1e-12) << "the finder kept another guide's scan range";
            EXPECT_EQ(end, 0.0);
        }
        ASSERT_EQ(gBoxes.size(), k.boxes.size()) << "lambda " << k.lambda << ", z " << k.z;
        // Compares the beginning of each message, so the text after it may vary.
        for (size_t i = 0; i < k.boxes.size(); ++i) EXPECT_EQ(gBoxes[i].rfind(k.boxes[i], 0), 0u) << gBoxes[i];
        EXPECT_FALSE(zrerr());
    }
}

// The shape dialog of the layout canvas speaks of its own axes: z along
// the device, x across it, whose alignment texts run the other way up.
TEST_F(LayoutWindow, ShapeDialogNamesTheLayoutAxes)
{
    SVLayoutFrame* f = Open();
    ASSERT_NE(f, nullptr);
    SVLayoutCanvas* c = f->getCanvas();
    // A point on the core's axis, halfway along it, so that the properties command finds a shape
    // there.
    c->setMenuPoint(PointT<double>(5, 0));
    std::string xLabel, yLabel, align0, align2;
    RunAnswered(
        [&] {
            wxCommandEvent e(wxEVT_MENU, MWGID_PROPERTIES);
            c->GetEventHandler()->ProcessEvent(e);
        },
        [&](wxDialog* d) {
            auto* dlg = dynamic_cast<MWGShapeDlg*>(d);
            if (dlg) {
                DPanel* page = dlg->getPanel()->GetSetPanel(MWGShapePanel::SET_POSITION);
                // A control that is missing or of another class leaves its string empty, and the
                // comparison at the end then reports it.
                if (auto* t = wxDynamicCast(page->FindChild("IDC_XPOSNLABEL"), wxStaticText))
                    xLabel = std::string(t->GetLabel().utf8_str());
                if (auto* t = wxDynamicCast(page->FindChild("IDC_YPOSNLABEL"), wxStaticText))
                    yLabel = std::string(t->GetLabel().utf8_str());
                // Entries 0 and 2 are the two outer alignments, whose order shows which way up the
                // axis runs.
                if (auto* a = wxDynamicCast(page->FindChild("IDC_YALIGN"), zrChoice)) {
                    align0 = std::string(a->GetString(0).utf8_str());
                    align2 = std::string(a->GetString(2).utf8_str());
                }
            } else {
                ADD_FAILURE() << "not the shape dialog";
            }
            // Runs for any dialog, also after the failure above, so that the test does not hang in
            // a modal loop.
            d->EndModal(wxID_CANCEL);
        });
    EXPECT_EQ(xLabel, "z-posn (um)");
    EXPECT_EQ(yLabel, "x-posn (um)");
    EXPECT_EQ(align0, "Origin2Top");
    EXPECT_EQ(align2, "Origin2Bottom");
}

}  // namespace
