// The input field editor as the device window opens it ("Set Input", id
// 43) on a device of examples/waveguides/u_slab3.prj: the kind pages, the
// polarisation choice, the vector list and the preview maps.
#include <algorithm>
#include <cmath>

#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>

#include "layoutwin_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/windows/layoutwindow/inputdefdlg.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/zentavis/zvcanvas.h"

namespace {

using namespace lw;

// Exercises the input field editor of the device window, from the definition stored in the node to
// the pages, lists and maps the dialog shows. The tests write the left-hand definition directly,
// open the editor with the menu command and work its page inside a callback. Results are copied
// into locals there and checked once the dialog has closed, against the node or against a profile
// computed from it. The last test also hooks the update scope, so that Kill can be pressed in the
// middle of a calculation.
const std::string kUDev = "app.subnodes[1].subnodes[2]";

// Pages count from 1 here, while the notebook counts its tabs from 0: page 1 is the tab "LHS" at
// index 0. Gives null when the dialog is not the input editor.
InputDefPanel* Page(wxDialog* d, int i)
{
    auto* dlg = dynamic_cast<InputDefDlg*>(d);
    return dlg ? dlg->getPage(i) : nullptr;
}

// Chooses a kind as a user's click would. Setting the selection of a radio box raises no event in
// wxWidgets, so the event is built and sent by hand. Kinds count from 1 and the box from 0: kind 2
// selects entry 1, which is VECTOR.
void PickKind(InputDefPanel* p, int kind)
{
    auto* r = dynamic_cast<wxRadioBox*>(p->FindChild("IDC_DATALIST"));
    ASSERT_NE(r, nullptr);
    r->SetSelection(kind - 1);
    wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
    e.SetEventObject(r);
    e.SetInt(kind - 1);
    r->GetEventHandler()->ProcessEvent(e);
}

// Gives the tests a project with one device holding a single section of length 1.
class InputFields : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenProject("u_slab3.prj");
        Cmd("app.subnodes[1].addsubnode(\"SVdeviceNode\",\"dev\")");
        Cmd(kUDev + ".cdev.newwgsect(1,\"U\",1)");
        Cmd(kUDev + ".cdev.eltlist[1].length = 1");
    }
    SVDeviceNode* Node() { return dynamic_cast<SVDeviceNode*>(manager->getNodes()[1]->getNodes()[2]); }
    // A reference into the node, so a test can set the definition before the dialog opens and read
    // what OK has stored afterwards.
    SVInputDefinition& Lhs() { return Node()->Input(SV_SIDE_LHS); }
    SVDeviceFrame* Open() { return OpenFrame<SVDeviceFrame>(kUDev, Node()); }
};

TEST_F(InputFields, BeamDefinitionOpensOnBeamAndCancelKeepsTheNode)
{
    Lhs().inputType = SV_INPUT_BEAM;
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    // The page must not be used once the dialog has closed, so the callback copies what is to be
    // checked into these locals.
    std::string opened, switched;
    bool beamShown = false;
    int colours = 0;
    RunAnswered([&] { PostMenu(f, SVID_SETINPUT); },
                [&](wxDialog* d) {
                    EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "Input Field Profile");
                    auto* dlg = dynamic_cast<InputDefDlg*>(d);
                    ASSERT_NE(dlg, nullptr);
                    EXPECT_EQ(dlg->getNotebook()->GetPageCount(), 2u);
                    EXPECT_EQ(std::string(dlg->getNotebook()->GetPageText(0).utf8_str()), "LHS");
                    InputDefPanel* p = Page(d, 1);
                    opened = p->GetCurrentType().Chars();
                    beamShown = p->getBeamPanel()->IsShown();
                    // Changes the kind on the page only. With the Cancel below, the node must
                    // still say BEAM at the end.
                    PickKind(p, 2);
                    switched = p->GetCurrentType().Chars();
                    colours = GrabWindow(d, "inputfield_dialog.png");
                    Click(d, "IDCANCEL");
                });
    EXPECT_GE(colours, 3) << "the dialog shows nothing";
    EXPECT_EQ(opened, "BEAM");
    EXPECT_TRUE(beamShown);
    EXPECT_EQ(switched, "VECTOR");
    EXPECT_EQ(Lhs().inputType, SV_INPUT_BEAM) << "Cancel leaves the node's definition";
}

TEST(InputPolarisation, KindOfTheTwoAngles)
{
    struct Case {
        double theta, phi;
        int kind;
    };
    // Only three pairs of angles have a kind of their own: 0/0 is 0, 90/0 is 1 and 45/90 is 2. The
    // others here fall to the general kind 3, including 45/-90, which differs from kind 2 just in
    // its sign.
    for (const Case& c : {Case{0, 0, 0}, Case{90, 0, 1}, Case{45, 90, 2}, Case{45, -90, 3}, Case{30, 0, 3},
                          Case{45, 0, 3}})
        EXPECT_EQ(BeamPanel::PolarisationKind(c.theta, c.phi), c.kind) << c.theta << " " << c.phi;
}

TEST_F(InputFields, PolarisationChoiceStoresItsAngles)
{
    Lhs().inputType = SV_INPUT_BEAM;
    Lhs().theta = 30.0;
    Lhs().phi = 0.0;
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    int shown = -1;
    // The starting values are the opposite of what is expected, so a callback that does not run
    // cannot pass the checks.
    bool generalEnabled = false, vertEnabled = true;
    RunAnswered([&] { PostMenu(f, SVID_SETINPUT); },
                [&](wxDialog* d) {
                    InputDefPanel* p = Page(d, 1);
                    BeamPanel* b = p->getBeamPanel();
                    shown = b->polarisation;
                    generalEnabled = b->FindChild("IDC_EDITPOLARISATION")->IsEnabled();
                    // Entry 1 stands for 90/0. Its angles are fixed, so the edit button goes off,
                    // and OK has to replace the stored 30/0 by them.
                    Select(b, "IDC_POLNTYPE", 1);
                    vertEnabled = b->FindChild("IDC_EDITPOLARISATION")->IsEnabled();
                    Click(d, "IDOK");
                });
    EXPECT_EQ(shown, 3) << "30/0 is general";
    EXPECT_TRUE(generalEnabled);
    EXPECT_FALSE(vertEnabled);
    EXPECT_EQ(Lhs().theta.GetValue(), 90);
    EXPECT_EQ(Lhs().phi.GetValue(), 0);

    // The other hand of circular is shown as general and kept.
    Lhs().theta = 45.0;
    Lhs().phi = -90.0;
    RunAnswered([&] { PostMenu(f, SVID_SETINPUT); },
                [&](wxDialog* d) {
                    // The choice is left alone here, so OK must write back the angles it was given
                    // and not the set of a named kind.
                    shown = Page(d, 1)->getBeamPanel()->polarisation;
                    Click(d, "IDOK");
                });
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(Lhs().theta.GetValue(), 45);
    EXPECT_EQ(Lhs().phi.GetValue(), -90) << "OK keeps the handedness";
}

TEST_F(InputFields, VectorListAndPreviews)
{
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    wgEVlistImpl* list = Lhs().SideList();
    ASSERT_NE(list, nullptr);
    const int n = list->nActiveEVs();
    Lhs().inputType = SV_INPUT_VECTOR;
    // With no active modes in the side's list, a vector of three coefficients is stored instead,
    // so the list has known lines to show. Vector counts from 1.
    if (n < 1) {
        Vector<std::complex<double>> v(3);
        v[1] = 1.0;
        v[2] = std::complex<double>(0.5, -0.25);
        v[3] = 0.0;
        Lhs().vec = v;
    }
    const int lines = n < 1 ? 3 : n;
    std::vector<std::string> shown;
    RunAnswered([&] { PostMenu(f, SVID_SETINPUT); },
                [&](wxDialog* d) {
                    InputDefPanel* p = Page(d, 1);
                    wxListBox* lb = nullptr;
                    // The kind box of the page bears the name IDC_DATALIST as well, so the vector
                    // panel is found by its type first and the list is then looked up inside it.
                    for (wxWindow* c : p->GetChildren())
                        if (auto* v = dynamic_cast<VectorPanel*>(c))
                            lb = dynamic_cast<wxListBox*>(v->FindChild("IDC_DATALIST"));
                    if (!lb) {
                        ADD_FAILURE() << "no vector list";
                        // The dialog has to be closed on this path too, or its modal loop would
                        // not end.
                        Click(d, "IDCANCEL");
                        return;
                    }
                    for (unsigned i = 0; i < lb->GetCount(); ++i) shown.push_back(std::string(lb->GetString(i).utf8_str()));
                    Click(d, "IDCANCEL");
                });
    ASSERT_EQ(int(shown.size()), lines) << "one line per mode, none for appending";
    if (n < 1) {
        // Both numbers are padded to twelve characters with one blank between them, real part
        // first.
        EXPECT_EQ(shown[0], "1 - {1            0           }");
        EXPECT_EQ(shown[1], "2 - {0.5          -0.25       }");
    }

    // Mode 1 of the guide: "Off" shows nothing, "abs(Ex)" its map.
    Lhs().inputType = SV_INPUT_MODE;
    Lhs().cpt = 1;
    int widgetsOff = -1, widgetsOn = -1;
    std::vector<float> values;
    double zRange = 0;
    // The mode calculation's diagnostics follow the dialog.
    const int answered = RunAnsweredAll([&] { PostMenu(f, SVID_SETINPUT); },
                {[&](wxDialog* d) {
                    InputDefPanel* p = Page(d, 1);
                    Select(p, "IDC_PREVIEWCHOICE", 0);
                    widgetsOff = p->getPreviewCanvas()->CountWidgets();
                    Select(p, "IDC_PREVIEWCHOICE", 1);
                    widgetsOn = p->getPreviewCanvas()->CountWidgets();
                    values = p->getPreviewValues();
                    zRange = p->getZRange();
                    Click(d, "IDCANCEL");
                },
                 [](wxDialog* d) { d->EndModal(wxID_OK); }});
    EXPECT_GE(answered, 1);
    EXPECT_EQ(widgetsOff, 0);
    EXPECT_EQ(widgetsOn, 1);
    wgVMProfile* field = Lhs().GetInputField();
    ASSERT_NE(field, nullptr) << (zrerr() ? zrerr().chars() : "");
    Array2d<float> a;
    double vmin = 0, vmax = 0;
    // The expected map is drawn from the node's own profile, apart from the dialog, and is
    // compared value for value.
    field->MakeArray(a, 4, false, &vmin, &vmax, true);
    ASSERT_TRUE(a.alloced());
    std::vector<float> expected;
    // Flattened with the second index running fastest. The peak search below depends on this
    // order.
    for (int i = a.get_lbd1(); i <= a.get_ubd1(); ++i)
        for (int j = 0; j <= a.get_ubd2(); ++j) expected.push_back(a[i][j]);
    EXPECT_EQ(values, expected) << "the map holds the profile's values";
    // The range is symmetric about zero, so the larger magnitude decides: values from -0.2 to 0.7
    // would give 0.7.
    EXPECT_DOUBLE_EQ(zRange, std::max(std::fabs(vmin), std::fabs(vmax)));
    ASSERT_FALSE(values.empty());
    EXPECT_GT(*std::max_element(values.begin(), values.end()), 0.f);
    // The guided mode peaks in the core (the 0.22 um layer of index 3.476
    // between y = 2 and 2.22 um), not in the cladding.
    const wgProfileGrid& g = field->grid;
    ASSERT_GT(g.ny, 0);
    // Makes sure that a row holds get_ubd2() + 1 values, which the remainder below relies on.
    ASSERT_EQ(values.size(), size_t(a.get_ubd1() - a.get_lbd1() + 1) * size_t(a.get_ubd2() + 1));
    const size_t peak = size_t(std::max_element(values.begin(), values.end()) - values.begin());
    // The points include both ends, so there is one step fewer than points; the 1 avoids a
    // division by zero when a row has a single point.
    const double dy = (g.ymax - g.ymin) / (a.get_ubd2() > 0 ? a.get_ubd2() : 1);
    // The remainder is the position within the row, hence the y index. With 101 values in a row,
    // entry 305 is y index 2, two steps above ymin.
    const double y = g.ymin + double(peak % size_t(a.get_ubd2() + 1)) * dy;
    // One grid step is allowed on either side, as the points need not fall on the edges of the
    // layer.
    EXPECT_GE(y, 2.0 - dy) << "peak at y = " << y;
    EXPECT_LE(y, 2.22 + dy) << "peak at y = " << y;

    // A field that is zero everywhere (every coefficient 0) is shown on the
    // range -1 .. 1.
    Lhs().inputType = SV_INPUT_VECTOR;
    Lhs().vec = Vector<std::complex<double>>(n < 1 ? 1 : n);
    for (int k = 1; k <= (n < 1 ? 1 : n); ++k) Lhs().vec[k] = 0.0;
    std::vector<float> zeros;
    // Cleared so that the 1.0 checked below cannot come from the mode map before.
    zRange = 0;
    RunAnsweredAll([&] { PostMenu(f, SVID_SETINPUT); },
                   {[&](wxDialog* d) {
                        InputDefPanel* p = Page(d, 1);
                        Click(p, "IDC_UPDATEPREVIEW");
                        zeros = p->getPreviewValues();
                        zRange = p->getZRange();
                        Click(d, "IDCANCEL");
                    },
                    [](wxDialog* d) { d->EndModal(wxID_OK); }});
    ASSERT_FALSE(zeros.empty()) << "the zero field is still drawn";
    EXPECT_EQ(*std::max_element(zeros.begin(), zeros.end()), 0.f);
    // The largest magnitude is 0 here and would give a range without width, so 1 takes its place.
    EXPECT_EQ(zRange, 1.0);
}

// "Kill" pressed while the preview's calculation runs: the update scope of
// the calculation presses it (on its kill-th update, once the run level is
// open), as the run indicator's event pump would deliver the click.
struct KillPress {
    // The hook is a plain function pointer, so what it needs is static. The test sets page, begins
    // and killAt before it starts a calculation.
    static inline void (*previous)(bool) = nullptr;
    static inline InputDefPanel* page = nullptr;
    static inline int begins = 0, killAt = 0, runningAtKill = 0;
    static void Hook(bool begin)
    {
        if (previous) previous(begin);
        // Only beginnings are counted, as the closing calls return before the increment. The count
        // is at least 1 when it is compared, so a killAt of 0 matches no update and switches the
        // hook off.
        if (!begin || ++begins != killAt || !page) return;
        // Noted before the click, so that it tells whether a calculation was under way when Kill
        // was pressed.
        runningAtKill = running;
        Click(page, "IDC_KILL");
    }
};

TEST_F(InputFields, KillDuringThePreviewLeavesAnEmptyChart)
{
    SVDeviceFrame* f = Open();
    ASSERT_NE(f, nullptr);
    Lhs().inputType = SV_INPUT_MODE;
    Lhs().cpt = 1;
    // Saved before the replacement; the other way round, Hook would call itself without end.
    KillPress::previous = zrUpdateScopeHook;
    zrUpdateScopeHook = KillPress::Hook;
    // Puts the hook back however the test ends, and drops the page pointer, whose window goes with
    // the dialog.
    struct Restore {
        ~Restore()
        {
            zrUpdateScopeHook = KillPress::previous;
            KillPress::page = nullptr;
        }
    } restore;
    // Pressed deep inside the mode calculation (a full one takes some 80
    // updates), then at its very first update; a killed calculation stores
    // nothing, so the second starts afresh too.
    struct Case {
        explicit Case(int at) : killAt(at) {}
        int killAt;
        // The results start at values that fail the checks, so a case that was not run cannot pass
        // for a good one.
        int runningAtKill = 0;
        size_t values = 1;
        bool errorLeft = true;
        std::vector<std::string> boxes;
    };
    std::vector<Case> cases = {Case(40), Case(1)};
    bool quietKill = false;
    std::vector<float> afterValues;
    RunAnsweredAll([&] { PostMenu(f, SVID_SETINPUT); },
                   {[&](wxDialog* d) {
                        InputDefPanel* p = Page(d, 1);
                        // Nothing runs: Kill does nothing.
                        Click(p, "IDC_KILL");
                        quietKill = !zrerr() && gBoxes.empty();
                        KillPress::page = p;
                        for (Case& c : cases) {
                            gBoxes.clear();
                            // Counting starts again with each case, or the second would begin
                            // beyond its first update and not be killed at all.
                            KillPress::begins = 0;
                            KillPress::runningAtKill = 0;
                            KillPress::killAt = c.killAt;
                            Click(p, "IDC_UPDATEPREVIEW");
                            // The click above returns when the calculation has ended, so the
                            // outcome can be read at once.
                            c.runningAtKill = KillPress::runningAtKill;
                            c.values = p->getPreviewValues().size();
                            c.errorLeft = bool(zrerr());
                            c.boxes = gBoxes;
                        }
                        // Asked again, nothing pressed: the map comes.
                        KillPress::killAt = 0;
                        Click(p, "IDC_UPDATEPREVIEW");
                        afterValues = p->getPreviewValues();
                        Click(d, "IDCANCEL");
                    },
                    [](wxDialog* d) { d->EndModal(wxID_OK); }});
    EXPECT_TRUE(quietKill) << "Kill with nothing running";
    for (const Case& c : cases) {
        EXPECT_GE(c.runningAtKill, 1) << "pressed while the calculation ran, at update " << c.killAt;
        EXPECT_EQ(c.values, 0u) << "the killed preview leaves the chart empty, at update " << c.killAt;
        EXPECT_FALSE(c.errorLeft) << "the page showed the error and cleared it";
        // One kill may raise just one box; the error must not be shown a second time.
        ASSERT_EQ(c.boxes.size(), 1u) << c.killAt;
        EXPECT_NE(c.boxes[0].find("Kill pressed"), std::string::npos) << c.boxes[0];
    }
    // The killed calculations left nothing that passes for a result: the
    // map asked for afterwards is the profile's.
    wgVMProfile* field = Lhs().GetInputField();
    ASSERT_NE(field, nullptr) << (zrerr() ? zrerr().chars() : "");
    Array2d<float> a;
    double vmin = 0, vmax = 0;
    field->MakeArray(a, 4, false, &vmin, &vmax, true);
    std::vector<float> expected;
    for (int i = a.get_lbd1(); i <= a.get_ubd1(); ++i)
        for (int j = 0; j <= a.get_ubd2(); ++j) expected.push_back(a[i][j]);
    EXPECT_FALSE(expected.empty());
    // Compared with the node's own profile, so values left over from a calculation that was cut
    // short would show up here.
    EXPECT_EQ(afterValues, expected);
}

}  // namespace
