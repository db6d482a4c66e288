// The mode data dialog, the reading of mode ranges, the value of each plot
// type of a mode, and the live graph of a scan.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "plots_support.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsmodeplot.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/zvcanvas.h"

namespace {

// Checks the parts behind mode plots one after another: ParseModeRange turns typed text into mode
// numbers, Plotval picks one quantity out of a solved mode, ModePlotDlg edits the caller's list of
// plot items, and ScanGraph grows its range as points arrive. Errors go to the shared zrerr()
// state, so the tests that call a function directly reset it before each call and at the end. The
// dialog shows its errors in boxes instead, which the ModeData fixture clears. Both fixtures own
// the data that their window works on, so the window must let go of it before the fixture ends.
TEST(ModeRange, TypedTextGivesAnOrderedClampedRange)
{
    // n is the number of modes there are, with 0 for no known limit; first and last are the
    // expected results, or -7 where the text is refused.
    struct Row {
        const char* text;
        int n;
        bool ok;
        int first, last;
    };
    // Reversed limits are put in order, then each is moved into 1 to n: "0-99" with n = 8 becomes
    // 1 to 8. "-3" reads as a negative number and is raised to 1, while "- 3" has no number before
    // the dash and is refused.
    const Row rows[] = {
        {"3", 0, true, 3, 3},
        {"5 - 2", 0, true, 2, 5},
        {"0-99", 8, true, 1, 8},
        {"7", 5, true, 5, 5},
        {" 2 -4", 0, true, 2, 4},
        {"-3", 0, true, 1, 1},
        {"4 -", 0, true, 4, 4},
        {"1 - 10000", 0, true, 1, 10000},
        {"", 0, false, -7, -7},
        {"x", 0, false, -7, -7},
        {"- 3", 0, false, -7, -7},
        // A range with no upper limit may not name a billion modes.
        {"1 - 1000000000", 0, false, -7, -7},
        {"1 - 10001", 0, false, -7, -7},
        {"99999999999999999999", 5, true, 5, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("\"") + r.text + "\" n " + std::to_string(r.n));
        zrerr().reset();
        // No accepted range can hold -7, since modes count from 1, so finding it afterwards proves
        // that a refused text left both outputs alone.
        int first = -7, last = -7;
        EXPECT_EQ(ParseModeRange(r.text, r.n, first, last), r.ok);
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(last, r.last);
        EXPECT_EQ(bool(zrerr()), !r.ok);
        // Only text that cannot be read must give this exact message; the rows refused for their
        // size start with a digit and need only raise an error.
        if (!r.ok && (r.text[0] == 0 || r.text[0] == 'x' || r.text[0] == '-')) {
            EXPECT_STREQ(zrerr().chars(), "bad range!\n");
        }
    }
    zrerr().reset();
}

TEST(ModeValues, EachPlotTypeReadsItsQuantity)
{
    // wgEvalType is global and is changed below, so it is put back before the test ends.
    const int savedType = wgEvalType;
    wgEval m;
    m.solverParms.lambda = 1.55;
    const double k0 = 2 * M_PI / 1.55;
    const std::complex<double> neff(3.2, 1e-4);
    m.beta2 = neff * neff * k0 * k0;
    m.modedata.alpha = 2e-4;  // 1/um
    m.modedata.sideploss = 3e-5;
    m.modedata.gammaE = 0.8;
    m.modedata.fillFac = 0.7;
    m.modedata.gammaEy = 0.6;
    m.modedata.dispersion = -0.5;
    m.modedata.neffg = 3.6;
    m.modedata.a_eff = 0.25;
    // The field decays with the imaginary part of beta, the power twice as fast, and 1/um becomes
    // 1/cm by 1e4. Here that is 1e-4 * 4.0537 * 2e4, about 8.107 per cm.
    const double imBeta = (neff * k0).imag();
    struct Row {
        int type;
        int solvid;
        double value;
    };
    // Losses are stored per um and plotted per cm, so alpha 2e-4 gives 2.0 and sideploss 3e-5
    // gives 0.3. Type 3 depends on the solver: alpha for solver 0, the imaginary part of beta for
    // solver 8.
    const Row rows[] = {
        {1, 0, 2.0},         {2, 0, imBeta * 2e4}, {3, 0, 2.0},  {3, 8, imBeta * 2e4}, {4, 0, 0.3},
        {5, 0, 0.8},         {6, 0, 0.7},          {7, 0, 0.6},  {8, 0, -0.5},         {9, 0, 3.6},
        {10, 0, 0.25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.type) + " solver " + std::to_string(r.solvid));
        m.solverParms.solvid = r.solvid;
        zrerr().reset();
        EXPECT_NEAR(Plotval(m, r.type), r.value, 1e-9 * std::fabs(r.value));
        EXPECT_FALSE(zrerr());
    }
    // The eigenvalue as effective index or propagation constant.
    m.solverParms.solvid = 0;
    wgEvalType = 1;
    // The real part is taken of the square, before the root: sqrt(3.2 * 3.2 - 1e-8) lies about
    // 1.6e-9 below 3.2, which this tolerance can still tell apart.
    EXPECT_NEAR(Plotval(m, 0), std::sqrt((neff * neff).real()), 1e-9);
    wgEvalType = 0;
    EXPECT_NEAR(Plotval(m, 0), std::sqrt((neff * neff).real()) * k0, 1e-9);
    wgEvalType = savedType;
    for (int bad : {11, -1}) {
        zrerr().reset();
        EXPECT_EQ(Plotval(m, bad), 0.0);
        EXPECT_TRUE(zrerr());
        EXPECT_NE(std::string(zrerr().chars()).find("Plotval"), std::string::npos) << zrerr().chars();
    }
    zrerr().reset();
}

class ModeData : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plots::Started());
        zrerr().reset();
        plots::ClearBoxes();
    }
    void TearDown() override
    {
        // d is null when a test made no dialog or has already closed it with OK.
        if (d) plots::Click(d, "IDCANCEL");
        plots::Pump();
    }
    // The dialog works directly on items and on the caller's flag, so both must outlive it; same
    // may be null. SetupWindow is called by hand before the dialog is shown.
    ModePlotDlg* Make(int n, bool* same)
    {
        d = new ModePlotDlg(plots::App()->getMainFrame(), &items, n, same, nullptr);
        static_cast<DDialogB*>(d)->SetupWindow();
        d->Show();
        return d;
    }
    wxWindow* Ctl(const char* name) { return d->FindWindow(wxXmlResource::GetXRCID(name)); }
    void Add(const char* text, int type)
    {
        wxDynamicCast(Ctl("IDC_IMODE"), wxTextCtrl)->SetValue(text);
        wxDynamicCast(Ctl("IDC_PLOTTYPE"), wxComboBox)->SetSelection(type);
        plots::Click(d, "IDC_ADD");
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        auto* box = wxDynamicCast(Ctl("IDC_PLOTLIST"), wxListBox);
        for (unsigned i = 0; box && i < box->GetCount(); ++i) out.push_back(std::string(box->GetString(i).utf8_str()));
        return out;
    }
    std::string Label()
    {
        auto* label = wxDynamicCast(Ctl("IDC_MODELABEL"), wxStaticText);
        return label ? std::string(label->GetLabel().utf8_str()) : "<none>";
    }

    List<modePlotCpt> items;
    ModePlotDlg* d = nullptr;
};

TEST_F(ModeData, AddingRangesKeepsOneItemPerModeAndType)
{
    Make(8, nullptr);
    EXPECT_EQ(Label(), "mode (1-8)");
    EXPECT_FALSE(Ctl("IDC_SAMESCALE")->IsShown());
    auto* types = wxDynamicCast(Ctl("IDC_PLOTTYPE"), wxComboBox);
    // The list offers types 0 to 9 only, although Plotval also answers type 10, which has no name
    // here.
    ASSERT_EQ(types->GetCount(), 10u);
    for (int t = 0; t < 10; ++t) EXPECT_EQ(std::string(types->GetString(t).utf8_str()), ModePlotTypeName(t)) << t;
    EXPECT_STREQ(ModePlotTypeName(0), "eigenvalue");
    EXPECT_STREQ(ModePlotTypeName(9), "group index");
    EXPECT_EQ(ModePlotTypeName(10), nullptr);

    Add("1 - 3", 0);
    // The same range and type again add nothing, so the count stays 3. The later steps bring it to
    // 3 + 3 + 1 + 8 = 15.
    Add("1 - 3", 0);
    EXPECT_EQ(items.size(), 3);
    Add("3 - 1", 2);
    EXPECT_EQ(items.size(), 6);
    Add("7", 5);
    Add("0-99", 9);  // clamped to the eight modes
    EXPECT_EQ(items.size(), 15);
    EXPECT_EQ(Lines().size(), 15u);
    EXPECT_EQ(Lines()[0], "mode 1: eigenvalue");
    EXPECT_EQ(Lines()[3], "mode 1: mode loss (imag ev) (1/cm)");
    EXPECT_EQ(Lines()[6], "mode 7: confinement factor");
    EXPECT_EQ(Lines()[14], "mode 8: group index");

    // A bad range is shown and changes nothing.
    Add("x", 1);
    ASSERT_EQ(plots::Boxes().size(), 1u);
    EXPECT_EQ(plots::Box(0), "bad range!\n");
    EXPECT_EQ(items.size(), 15);
    EXPECT_TRUE(d->IsShown());
}

TEST_F(ModeData, RemovingKeepsASelection)
{
    Make(0, nullptr);
    EXPECT_EQ(Label(), "mode (N1-N2)");
    // Removing from an empty list does nothing.
    plots::Click(d, "IDC_REMOVE");
    EXPECT_EQ(items.size(), 0);
    Add("1 - 4", 1);
    auto* box = wxDynamicCast(Ctl("IDC_PLOTLIST"), wxListBox);
    // Without a selection nothing goes.
    box->SetSelection(wxNOT_FOUND);
    plots::Click(d, "IDC_REMOVE");
    EXPECT_EQ(items.size(), 4);
    box->SetSelection(1);
    plots::Click(d, "IDC_REMOVE");
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2].mode, 3);
    EXPECT_EQ(box->GetSelection(), 1);
    box->SetSelection(2);
    plots::Click(d, "IDC_REMOVE");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(box->GetSelection(), 1);  // the new last line
    EXPECT_EQ(Lines(), (std::vector<std::string>{"mode 1: mode loss (overlap) (1/cm)", "mode 3: mode loss (overlap) (1/cm)"}));
}

TEST_F(ModeData, TheSameScaleFlagIsTheCallers)
{
    bool same = true;
    Make(3, &same);
    auto* box = wxDynamicCast(Ctl("IDC_SAMESCALE"), wxCheckBox);
    EXPECT_TRUE(box->IsShown());
    EXPECT_TRUE(box->GetValue());
    box->SetValue(false);
    plots::Click(d, "IDOK");
    // OK has closed the dialog, so the pointer is dropped to keep TearDown from clicking in it.
    d = nullptr;
    EXPECT_FALSE(same);
}

// ------------------------------------------------------------ live graph

class LiveGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plots::Started());
        frame = new zvFrame(plots::App()->getMainFrame(), "scan", 400, 300, false);
        frame->Insert(&graph, false, 0);
        frame->Show();
        plots::Pump();
    }
    void TearDown() override
    {
        // The graph is a member of the fixture, so it is taken out of the frame before the frame
        // is destroyed.
        frame->Remove(&graph);
        frame->Destroy();
        plots::Pump();
    }
    zvFrame* frame = nullptr;
    ScanGraph graph;
};

TEST_F(LiveGraph, FirstPointsSetTheRangeLaterOnesExtendIt)
{
    // Equal limits of 0 mean that no range is given, so the first point sets it.
    graph.StartPlot(2, 0, 10, 0, 0);
    EXPECT_GT(graph.YMin(), graph.YMax());  // empty until the first point
    EXPECT_EQ(graph.axisipen[1], 1);
    graph.AddPoint(1, 0, 5);
    EXPECT_EQ(graph.YMin(), 5);
    EXPECT_EQ(graph.YMax(), 5);
    EXPECT_EQ(graph.FullRedraws(), 0);
    graph.AddPoint(2, 0, 5);  // another curve's first point inside the range
    EXPECT_EQ(graph.FullRedraws(), 0);
    // A point outside moves the limit to its value plus a tenth of the old width beyond it, and
    // costs a full redraw.
    graph.AddPoint(1, 1, 3);  // below [5, 5]: width 0, the minimum becomes 3
    EXPECT_EQ(graph.YMin(), 3);
    EXPECT_EQ(graph.FullRedraws(), 1);
    graph.AddPoint(1, 2, 4);  // inside
    EXPECT_EQ(graph.FullRedraws(), 1);
    graph.AddPoint(2, 1, 9);  // above: 9 plus a tenth of the width 2
    EXPECT_DOUBLE_EQ(graph.YMax(), 9.2);
    EXPECT_EQ(graph.FullRedraws(), 2);
    EXPECT_EQ(graph.PointCount(1), 3);
    EXPECT_EQ(graph.PointCount(2), 2);
    // Curves outside 1..2 are ignored.
    graph.AddPoint(0, 3, 100);
    graph.AddPoint(3, 3, 100);
    EXPECT_DOUBLE_EQ(graph.YMax(), 9.2);
    EXPECT_EQ(graph.PointCount(0) + graph.PointCount(3), 0);
    CloseLivePlot(&graph);
    EXPECT_EQ(graph.axisipen[1], -1);
    EXPECT_GT(plots::Screenshot(frame, "livegraph.png"), 2);
}

TEST_F(LiveGraph, StartRangesFromTheGivenValues)
{
    struct Row {
        double ymin, ymax, lo, hi;
    };
    // Equal limits keep the value as the top and put the bottom below it: 4 gives 2 to 4, -4 gives
    // -8 to -4. Different limits are ordered and widened by their distance on both sides, so 1 and
    // 3 give -1 to 5.
    const Row rows[] = {{4, 4, 2, 4}, {-4, -4, -8, -4}, {1, 3, -1, 5}, {3, 1, -1, 5}};
    for (const Row& r : rows) {
        graph.StartPlot(1, 0, 1, r.ymin, r.ymax);
        EXPECT_EQ(graph.YMin(), r.lo);
        EXPECT_EQ(graph.YMax(), r.hi);
        // A first point inside a set range changes nothing.
        graph.AddPoint(1, 0, (r.lo + r.hi) / 2);
        EXPECT_EQ(graph.YMin(), r.lo);
        EXPECT_EQ(graph.YMax(), r.hi);
    }
    double lo = 0, hi = 10;
    // A value on the limit counts as inside. For -1 the bottom becomes -1 - 10 / 10 = -2, written
    // back into lo.
    EXPECT_FALSE(ExtendRange(lo, hi, 10));
    EXPECT_TRUE(ExtendRange(lo, hi, -1));
    EXPECT_EQ(lo, -2);
}

}  // namespace
