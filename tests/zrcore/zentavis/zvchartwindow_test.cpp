// The line chart window: the tool choice shows its captions, tip and (for the
// peak tool only) the width choice and third read-out; the tool button runs
// its tool afresh; the width choice re-measures the peak; the dataset
// buttons step the selection shown in the toolbar; every menu bar item
// reaches the chart's command; the window's picture is not blank.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/zentavis/zvcharttools.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

// A chart window that records the commands its chart is given.
class ChartWindowProbe : public zvChart {
public:
    ChartWindowProbe() : zvChart(nullptr, "line chart window", 0, 400, 600, 450) {}
    // The id is recorded before the base class runs, and the base class still does the command, so
    // a test can check both which command arrived and what it did.
    bool DoCommand(int id) override
    {
        commands.push_back(id);
        return zvChart::DoCommand(id);
    }
    std::vector<int> commands;
};

// Each test gets a freshly plotted chart with two curves over x from -4 to 4: "gauss" as dataset 1
// and "half" as dataset 2.
class ChartWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        w = new ChartWindowProbe;
        // Point i lies at -4 + 0.02 i, so i = 200 is the top at x = 0, where gauss is 1 and half
        // is 0.5. Both curves have the same widths.
        std::vector<float> x(401), y(401), z(401);
        for (int i = 0; i <= 400; ++i) {
            x[size_t(i)] = float(-4 + 0.02 * i);
            y[size_t(i)] = float(std::exp(-x[size_t(i)] * x[size_t(i)] / 2));
            z[size_t(i)] = 0.5f * y[size_t(i)];
        }
        w->SetXData(x.data(), "x", 0);
        w->SetYData(y.data(), "gauss", 0);
        w->SetYData(z.data(), "half", 0);
        w->Plot(true);
        zvtest::Pump();
        bar = w->GetToolBarW();
    }
    void TearDown() override
    {
        // wxWidgets puts off deleting a top-level window until pending events are handled, so the
        // Pump after this ends the window before the next test starts.
        w->Destroy();
        zvtest::Pump();
        zvErrorRaised = 0;
    }
    // Hands a toolbar event straight to the bar's handler. It is processed before the call
    // returns, so the tests can check its effects at once.
    void Tool(int id)
    {
        wxCommandEvent e(wxEVT_TOOL, id);
        e.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(e);
    }
    ChartWindowProbe* w = nullptr;
    zvChartTBar* bar = nullptr;
};

TEST_F(ChartWindow, ThePeakToolAloneShowsTheWidthChoiceAndTheThirdReadout)
{
    ASSERT_NE(bar, nullptr);
    // Before any tool is chosen the peak tool's two extras are hidden; the loop below then checks
    // them after every change.
    EXPECT_FALSE(bar->widthChoice->IsShown());
    EXPECT_FALSE(bar->readout3->IsShown());
    struct Case {
        int tool, command;
        const char *caption1, *caption2, *tip;
        bool peak;
    };
    // The peak tool comes twice, first from the starting state and then after another tool with
    // captions. A tool without captions follows it each time, so old captions and the extras must
    // be taken away again.
    const Case cases[] = {
        {ZV_TB_PEAK, 11040, "xPeak ", "yPeak ", "measure peak width & height", true},
        {ZV_TB_ZOOM, 11039, "", "", "zoom on dataset", false},
        {ZV_TB_CROSSHAIR, 11042, "X ", "Y ", "cross-hair cursor", false},
        {ZV_TB_DISTANCE, 11041, "deltaX ", "deltaY ", "measure distance", false},
        {ZV_TB_PEAK, 11040, "xPeak ", "yPeak ", "measure peak width & height", true},
        {ZV_TB_POINTER, 11038, "", "", "select dataset", false},
    };
    for (const Case& k : cases) {
        Tool(k.tool);
        EXPECT_EQ(bar->currentCommand, k.command);
        EXPECT_EQ(bar->label1->GetLabel(), k.caption1);
        EXPECT_EQ(bar->label2->GetLabel(), k.caption2);
        // The tip is read from the tool button, which takes on the tip of the chosen tool, and not
        // from the button that was chosen.
        EXPECT_EQ(bar->GetToolShortHelp(ZV_TB_TOOL), k.tip);
        EXPECT_EQ(bar->widthChoice->IsShown(), k.peak) << k.tool;
        EXPECT_EQ(bar->readout3->IsShown(), k.peak) << k.tool;
        // Command 11038, the pointer, leaves the canvas without a UI tool; the other commands in
        // the table must install one.
        EXPECT_EQ(w->GetCanvas()->getUiTool() != nullptr, k.command != 11038);
        EXPECT_EQ(bar->readout1->GetValue(), "");
    }
}

TEST_F(ChartWindow, TheDropDownHoldsTheFiveToolsInOneColumnAndAChoiceClosesIt)
{
    wxCommandEvent e(wxEVT_TOOL_DROPDOWN, ZV_TB_TOOL);
    e.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(e);
    ASSERT_NE(bar->dropDown, nullptr);
    wxToolBar* tools = nullptr;
    // The assignment in the condition leaves tools null when no child is a toolbar, which the
    // assertion after the loop catches.
    for (wxWindow* child : bar->dropDown->GetChildren())
        if ((tools = wxDynamicCast(child, wxToolBar))) break;
    ASSERT_NE(tools, nullptr);
    ASSERT_EQ(tools->GetToolsCount(), 5u);
    EXPECT_TRUE(tools->HasFlag(wxTB_VERTICAL));
    const int want[5] = {ZV_TB_POINTER, ZV_TB_ZOOM, ZV_TB_CROSSHAIR, ZV_TB_DISTANCE, ZV_TB_PEAK};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tools->GetToolByPos(i)->GetId(), want[i]);
    // This tip spells out "and", while the toolbar's own button shows "&" for the same tool.
    EXPECT_EQ(tools->GetToolShortHelp(ZV_TB_PEAK), "measure peak width and height");
    wxCommandEvent pick(wxEVT_TOOL, ZV_TB_DISTANCE);
    pick.SetEventObject(tools);
    // The pick closes the window that holds tools, so tools must not be used after this event.
    tools->GetEventHandler()->ProcessEvent(pick);
    EXPECT_EQ(bar->dropDown, nullptr);
    EXPECT_EQ(bar->currentCommand, 11041);
    EXPECT_NE(dynamic_cast<DistanceUITool*>(w->GetCanvas()->getUiTool()), nullptr);
    zvtest::Pump();
}

TEST_F(ChartWindow, TheToolButtonRunsItsToolAfreshAndTheWidthChoiceRemeasures)
{
    Tool(ZV_TB_ZOOM);
    auto* zoom = dynamic_cast<ZoomUITool*>(w->GetCanvas()->getUiTool());
    ASSERT_NE(zoom, nullptr);
    // Set by hand to stand for an unfinished drag. A tool object that was merely kept would still
    // carry it after the button is pressed.
    zoom->dragging = true;  // a band in progress
    // Drops the 11039 recorded when the zoom tool was chosen, so that the count below is the
    // button's alone.
    w->commands.clear();
    Tool(ZV_TB_TOOL);
    ASSERT_EQ(w->commands.size(), 1u);
    EXPECT_EQ(w->commands[0], 11039);
    auto* fresh = dynamic_cast<ZoomUITool*>(w->GetCanvas()->getUiTool());
    ASSERT_NE(fresh, nullptr);
    // The flag tells the new tool from the old one. Comparing addresses would not do, as an
    // allocator may hand out the same address again.
    EXPECT_FALSE(fresh->dragging);

    // the peak of dataset 1 (selected), measured at each level
    w->SelectDataset(1);
    Tool(ZV_TB_PEAK);
    // For exp(-x*x/2) the full width at a fraction f of the height is 2 * sqrt(-2 ln f). That
    // gives 2.3548 at one half, 2.8284 at 1/e and 4 at 1/e squared, in the order of the choice's
    // entries.
    const double widths[3] = {2 * std::sqrt(2 * std::log(2.0)), 2 * std::sqrt(2.0), 4.0};
    for (int choice : {2, 0, 1}) {
        // SetSelection sends no event in wxWidgets, so the choice event is built and sent by hand
        // below.
        bar->widthChoice->SetSelection(choice);
        wxCommandEvent e(wxEVT_CHOICE, ZV_TB_WIDTH);
        e.SetInt(choice);
        e.SetEventObject(bar->widthChoice);
        bar->widthChoice->GetEventHandler()->ProcessEvent(e);
        // The tool is fetched anew in each pass, so the test does not depend on the choice keeping
        // the same tool object.
        auto* peak = dynamic_cast<PeakUITool*>(w->GetCanvas()->getUiTool());
        ASSERT_NE(peak, nullptr);
        // The point is off the centre: at x = 0.3 the curve is about 0.956. The widths expected
        // are still those of the whole peak, taken from its top.
        peak->x = w->ToChartWicPt(PointT<double>(0.3, 1), 1).x;
        peak->UpdateReadout();
        // The points are 0.02 apart, so the crossing must be found between them: the half height
        // lies at 1.1774, and taking the nearest point, 1.18, would give 2.36, outside the
        // tolerance. An empty read-out turns into 0 and fails too.
        EXPECT_NEAR(std::atof(std::string(bar->readout3->GetValue().utf8_str()).c_str()), widths[choice], 1e-3)
            << choice;
        EXPECT_EQ(bar->readout1->GetValue(), wxString(w->Readout(0)));
    }
}

TEST_F(ChartWindow, DatasetButtonsStepTheSelectionShownInTheToolbar)
{
    // The selection starts empty. The repeated steps test both ends: 11044 stays at 2, the last
    // dataset, and 11043 stays at the blank that means none, without wrapping round.
    const std::pair<int, const char*> steps[] = {{11044, "1"}, {11044, "2"}, {11044, "2"}, {11043, "1"},
                                                 {11043, ""},  {11043, ""}};
    for (const auto& s : steps) {
        Tool(s.first);
        EXPECT_EQ(bar->datasetIndex->GetValue(), s.second) << s.first;
    }
}

TEST_F(ChartWindow, EveryMenuBarItemReachesTheChartCommand)
{
    wxMenuBar* mb = w->zvFrame::GetMenuBar();
    ASSERT_NE(mb, nullptr);
    // A set ignores the order of the items and drops repeated ids, so the comparison is about
    // which commands the bar offers, not where.
    std::set<int> ids;
    for (size_t m = 0; m < mb->GetMenuCount(); ++m)
        for (wxMenuItem* it : mb->GetMenu(m)->GetMenuItems())
            if (!it->IsSeparator()) ids.insert(it->GetId());
    const std::set<int> want = {11002, 11003, 11004, 11006, 11007, 11008, 11009, 11011,
                                11012, 11013, 11018, 11014, 11015, 11016, 11017};
    EXPECT_EQ(ids, want);
    // the commands that would open a dialog or close the window stay out;
    // the rest must reach the chart (the canvas takes 11006..11009 and
    // 11036 before the chart)
    for (int id : {11012, 11013, 11018}) {
        w->commands.clear();
        // the chart dialog opens for 11012: cancelled
        testgui::RunAnswered(
            [this, id] {
                wxCommandEvent e(wxEVT_MENU, id);
                e.SetEventObject(w);
                w->ProcessWindowEvent(e);
                return 0;
            },
            [](wxDialog* d) { testgui::ClickButton(d->FindWindow("IDCANCEL")); });
        zvtest::Pump();
        // Exactly one entry means that the command reached the chart and was not passed on twice.
        ASSERT_EQ(w->commands.size(), 1u) << id;
        EXPECT_EQ(w->commands[0], id);
    }
}

TEST_F(ChartWindow, TheWindowsPictureIsNotBlank)
{
    const wxSize s = w->GetCanvas()->GetClientSize();
    ASSERT_GT(s.x, 100);
    wxBitmap bmp(s.x, s.y, 24);
    {
        // The DC lives in its own block because a bitmap should not be read while it is still
        // selected into a memory DC.
        wxMemoryDC dc(bmp);
        w->GetCanvas()->PaintAll(dc);
    }
    const wxImage img = bmp.ConvertToImage();
    // Counts pixels whose three channels add up to less than 300. White adds up to 765 and is left
    // out, while pure blue, at 255, counts as dark.
    int dark = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) dark += img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y) < 300;
    EXPECT_GT(dark, 500);  // axes, numbers and two curves
    // the canvas sits below the 30-pixel toolbar
    EXPECT_EQ(w->GetCanvas()->GetPosition().y, 30);
    EXPECT_EQ(bar->GetSize().y, 30);
}

}  // namespace

namespace {

TEST(ChartQuickPlot, DoubleValuesOpenAWindowWithOneDatasetOverTheirRange)
{
    zvtest::Reset();
    // Windows left by other tests may still be listed, so the new chart is found as the one that
    // was not there before the call.
    std::set<wxWindow*> before(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    // Element 0 is left unset on purpose: the call names the range 1 to 5, and the chart's values
    // are read back from 1 as well.
    double x[6], y[6];
    for (int i = 1; i <= 5; ++i) {
        x[i] = 0.5 * i;
        y[i] = std::sqrt(x[i]);
    }
    zvQuickPlot(1, 5, x, y, "quick", "t", "sqrt(t)");
    zvtest::Pump();
    zvChart* made = nullptr;
    for (wxWindow* t : wxTopLevelWindows)
        if (!before.count(t) && (made = dynamic_cast<zvChart*>(t))) break;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->nDatasets, 1);
    EXPECT_STREQ(made->ColumnTitle(1, false), "sqrt(t)");
    for (int i = 1; i <= 5; ++i) {
        // The doubles are compared as floats, the precision in which the expected values are
        // formed here.
        EXPECT_FLOAT_EQ(made->XValues(1)[i], float(0.5 * i));
        EXPECT_FLOAT_EQ(made->YValue(1, i), float(std::sqrt(0.5 * i)));
    }
    EXPECT_GT(made->GetList()->end, 0u);  // plotted
    EXPECT_TRUE(zvtest::Boxes().empty());
    // There is no fixture to clean up, so the test destroys the window itself.
    made->Destroy();
    zvtest::Pump();
}

}  // namespace
