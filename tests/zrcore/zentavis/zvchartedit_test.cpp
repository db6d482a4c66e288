// The line chart's editing dialogs, answered by posted code: the chart
// dialog's pages of four datasets (moving by three), its "More" buttons,
// notes typed with CR LF, the x column and the plotted datasets stored on
// OK; the axis dialog's forms and its mapping of plot styles and scales;
// and the style records an application keeps in its per-user folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/zentavis/zvchartedit.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

// Opens the chart's dialogs and answers them from code. testgui::RunAnswered takes two functions:
// the first opens the dialog and returns its result, the second receives the dialog, finds
// controls by window name, sets them and presses a button. The tests then check the chart or the
// zvChartAxis record that the dialog worked on. The fixture gives each test a fresh owner frame
// and clears the global zvErrorRaised before and after. The last test opens no dialog and works on
// a style file under a temporary configuration folder.
class ChartEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        owner = new wxFrame(nullptr, wxID_ANY, "chart edit owner");
    }
    void TearDown() override
    {
        // Destroy only schedules a frame for deletion; pumping the events lets it go before the
        // next test starts.
        owner->Destroy();
        zvtest::Pump();
        zvErrorRaised = 0;
    }
    // A chart of n datasets named "d1", "d2", ...
    void Fill(zvChartW& c, int n)
    {
        // Three values cover indices 0 to 2, the range the charts here are made with.
        const float v[3] = {1, 2, 3};
        c.SetXData(v, "x", 0);
        for (int k = 1; k <= n; ++k) c.SetYData(v, ("d" + std::to_string(k)).c_str(), 0);
        c.errorParent = owner;
    }
    wxFrame* owner = nullptr;
};

// A failed ASSERT leaves only this helper, so the calling answer function carries on with its next
// step.
void EdTestPress(wxDialog* d, const char* name)
{
    auto* b = wxDynamicCast(d->FindWindow(name), wxButton);
    ASSERT_NE(b, nullptr) << name;
    testgui::ClickButton(b);
}

// A window that is not found counts as disabled.
bool EdTestEnabled(wxDialog* d, const char* name)
{
    wxWindow* w = d->FindWindow(name);
    return w && w->IsEnabled();
}

// Returns "?" for a missing window, which matches none of the expected labels.
std::string EdTestLabel(wxDialog* d, const char* name)
{
    wxWindow* w = d->FindWindow(name);
    return w ? std::string(w->GetLabel().utf8_str()) : "?";
}

TEST_F(ChartEdit, PagesOfFourDatasetsMoveByThreeAndMoreIsDisabledAtTheEnds)
{
    // A page holds four rows and "More" moves by three, but not past the last full page. With 9
    // datasets the second page starts at 1 + 3 = 4; with 6 it would also be 4, but is held at 6 -
    // 3 = 3. Four datasets fit on one page, so there is no next.
    struct Case {
        int datasets;
        bool nextAtStart;
        int secondPage;  // first dataset shown after "More" (next)
    };
    const Case cases[] = {{6, true, 3}, {4, false, 1}, {9, true, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.datasets);
        zvChartW c(0, 2);
        Fill(c, k.datasets);
        testgui::RunAnswered(
            [&c] {
                c.CmEdAxes();
                return 0;
            },
            [&k](wxDialog* d) {
                EXPECT_FALSE(EdTestEnabled(d, "IDC_PREVIOUS"));
                EXPECT_EQ(EdTestEnabled(d, "IDC_NEXT"), k.nextAtStart);
                EXPECT_EQ(EdTestLabel(d, "IDC_ENY1"), "Y1: d1");
                if (k.nextAtStart) {
                    EdTestPress(d, "IDC_NEXT");
                    EXPECT_EQ(EdTestLabel(d, "IDC_ENY1"), "Y" + std::to_string(k.secondPage) + ": d" +
                                                              std::to_string(k.secondPage));
                    EXPECT_TRUE(EdTestEnabled(d, "IDC_PREVIOUS"));
                    // Going back from dataset 3 or 4 must stop at 1, the start of the first page.
                    EdTestPress(d, "IDC_PREVIOUS");
                    EXPECT_EQ(EdTestLabel(d, "IDC_ENY1"), "Y1: d1");
                }
                // rows past the last dataset are disabled
                EXPECT_EQ(EdTestEnabled(d, "IDC_ENY4"), k.datasets >= 4);
                EdTestPress(d, "IDCANCEL");
            });
        EXPECT_TRUE(zvtest::Boxes().empty());
    }
}

TEST_F(ChartEdit, OkStoresTitleNotesWithLineFeedsTheXColumnAndThePlottedDatasets)
{
    zvChartW c(0, 2);
    Fill(c, 3);
    const float v[3] = {3, 2, 1};
    // A second x column gives the radio box something to choose besides the first.
    c.SetXData(v, "x2", 0);
    testgui::RunAnswered(
        [&c] {
            c.CmEdAxes();
            return 0;
        },
        [](wxDialog* d) {
            auto* notes = wxDynamicCast(d->FindWindow("IDC_CHNOTESW"), wxTextCtrl);
            ASSERT_NE(notes, nullptr);
            // The notes control goes by the name with the W alone.
            EXPECT_EQ(d->FindWindow("IDC_CHNOTES"), nullptr);
            notes->ChangeValue("first\r\nsecond\r\n");
            wxDynamicCast(d->FindWindow("IDC_CHTITLE"), wxTextCtrl)->ChangeValue("new title");
            // The radio box counts from 0 and currentX from 1, so selection 1 is stored as 2.
            wxDynamicCast(d->FindWindow("IDC_XCHOICE"), wxRadioBox)->SetSelection(1);
            wxDynamicCast(d->FindWindow("IDC_ENY2"), wxCheckBox)->SetValue(false);
            wxDynamicCast(d->FindWindow("IDC_ONEYSCALE"), wxCheckBox)->SetValue(true);
            EdTestPress(d, "IDOK");
        });
    // Each CR LF typed in the notes is stored as a single line feed.
    EXPECT_STREQ(c.GetNotes(), "first\nsecond\n");
    EXPECT_STREQ(c.GetGraphTitle(), "new title");
    EXPECT_EQ(c.currentX, 2);
    EXPECT_EQ(c.oneYScale, 1);
    EXPECT_EQ(c.Axis(1, false)->include, 1);
    // Only the dataset whose box was cleared loses its include flag; its neighbours keep the
    // default 1.
    EXPECT_EQ(c.Axis(2, false)->include, 0);
    EXPECT_EQ(c.Axis(3, false)->include, 1);
}

TEST_F(ChartEdit, AxisDialogMapsPlotStylesAndScalesAndTheXFormHasNoCurveSettings)
{
    // The plot choice is not the stored number: style 8 is shown as entry 5 and style 12 as entry
    // 6, while 2 and 3 stand for themselves. The first row shows 8 as 5, picks 6 and stores 12.
    // The scale choice counts from 0, so matchScale 2 is shown as 1.
    struct Case {
        int number;  // 0: x form
        int plotStyle, shownPlot, chosenPlot, storedPlot;
        int matchScale, shownMatch;
    };
    const Case cases[] = {{2, 8, 5, 6, 12, 2, 1}, {1, 12, 6, 5, 8, 1, 0}, {3, 3, 3, 2, 2, 3, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        zvChartW c(0, 2);
        Fill(c, 3);
        // This is the chart's own record; the dialog stores into it on OK.
        zvChartAxis* r = c.Axis(k.number, false);
        r->plotStyle = k.plotStyle;
        r->matchScale = k.matchScale;
        const int result = testgui::RunAnswered(
            [&] { return zvChartAxisDialog(owner, &c, r, k.number); },
            [&k](wxDialog* d) {
                EXPECT_EQ(EdTestLabel(d, "IDC_CHEDNAME"), "Y" + std::to_string(k.number) + ": d" +
                                                              std::to_string(k.number));
                auto* plot = wxDynamicCast(d->FindWindow("IDC_CHEDPLOT"), zrChoice);
                ASSERT_NE(plot, nullptr);
                EXPECT_EQ(plot->GetSelection(), k.shownPlot);
                EXPECT_EQ(wxDynamicCast(d->FindWindow("IDC_CHEDMATCH"), zrChoice)->GetSelection(), k.shownMatch);
                plot->SetSelection(k.chosenPlot);
                EdTestPress(d, "IDOK");
            });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(r->plotStyle, k.storedPlot);
        // The scale was not touched, so the shown entry must map back to the number it came from.
        EXPECT_EQ(r->matchScale, k.matchScale);
    }
    // the x form: the dataset-only choices are disabled; Cancel keeps the record
    zvChartW c(0, 2);
    Fill(c, 1);
    zvChartAxis* x = c.Axis(1, true);
    x->tickStyle = 2;
    const int result = testgui::RunAnswered(
        [&] { return zvChartAxisDialog(owner, &c, x, 0); },
        [](wxDialog* d) {
            EXPECT_EQ(EdTestLabel(d, "IDC_CHEDNAME"), "X: x");
            for (const char* name : {"IDC_CHEDLINE", "IDC_CHEDMARK", "IDC_CHEDPLOT", "IDC_CHEDMATCH"})
                EXPECT_FALSE(EdTestEnabled(d, name)) << name;
            // Changes a control before Cancel, so that a dialog storing its values anyway would
            // turn tickStyle from 2 into 0.
            wxDynamicCast(d->FindWindow("IDC_CHEDTICK"), zrChoice)->SetSelection(0);
            EdTestPress(d, "IDCANCEL");
        });
    // The dialog returns 1 for OK and 2 for Cancel.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(x->tickStyle, 2);
    // A null record gives the Cancel result at once; no answer function is needed here.
    EXPECT_EQ(zvChartAxisDialog(owner, &c, nullptr, 1), 2);
}

TEST_F(ChartEdit, AxisDialogKeepsATickStyleWithoutNumbersThroughOk)
{
    // styles 4..7 draw the ticks of 0..3 without numbers: the choice shows the
    // tick kind, and OK keeps "without numbers"; other values are taken as shown
    struct Case {
        int stored, shown, chosen, after;
    };
    // Style 5 is shown as 5 - 4 = 1; choosing 2 stores 2 + 4 = 6. Style 11 lies outside 4 to 7, so
    // the chosen 0 is stored without the added 4.
    const Case cases[] = {{5, 1, 2, 6}, {4, 0, 0, 4}, {7, 3, 1, 5}, {2, 2, 3, 3}, {11, 3, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        zvChartW c(0, 2);
        Fill(c, 1);
        zvChartAxis* r = c.Axis(1, false);
        r->tickStyle = k.stored;
        const int result = testgui::RunAnswered(
            [&] { return zvChartAxisDialog(owner, &c, r, 1); },
            [&k](wxDialog* d) {
                auto* tick = wxDynamicCast(d->FindWindow("IDC_CHEDTICK"), zrChoice);
                ASSERT_NE(tick, nullptr);
                EXPECT_EQ(tick->GetSelection(), k.shown);
                tick->SetSelection(k.chosen);
                EdTestPress(d, "IDOK");
            });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(r->tickStyle, k.after);
    }
}

TEST_F(ChartEdit, StyleRecordsLiveInThePerUserFolderWhenTheLibraryHasNone)
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned; afterwards the
    // pointer only tells whether the variable was set at all.
    const std::string saved = old ? old : "";
    const std::string home = zvtest::TempPath("config");
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // The per-user folder is used only when the library has no data folder, so this must hold for
    // the rest to mean anything.
    ASSERT_EQ(zvDataFolder() == nullptr || *zvDataFolder() == 0, true);
    std::string path;
    {
        zvChartApp app;
        app.Initialise("styles.pfg", 3);
        path = app.Path();
        EXPECT_EQ(path, home + "/Veltrane/TESSOLAN/styles.pfg");
        ASSERT_EQ(app.Count(), 3);
        app.Records()[1].lineColour = 11;  // Dark Red
        // Declared after app and so destroyed before it: the chart points into the application's
        // records, which must outlive it.
        zvChartW c(0, 2);
        app.Register(c);
        EXPECT_EQ(c.registered, 1);
        const float v[3] = {1, 2, 3};
        c.SetXData(v, "x", 0);
        // Style number 2 selects the second record, Records()[1]; the numbers start at 1.
        c.SetYData(v, "styled", 2);
        // Compares addresses: the chart works on the application's record itself, not on a copy.
        EXPECT_EQ(c.Axis(1, false), &app.Records()[1]);
        EXPECT_EQ(c.Axis(1, false)->lineColour, 11);
    }  // the records are written when the application's records go
    const std::string out = zvtest::Python(
        "import struct, sys\n"
        "b = open(sys.argv[1], 'rb').read()\n"
        "head, rest = b.split(b'\\n', 1)\n"
        "print(head.decode(), len(rest))\n"
        "for k in range(len(rest) // 216):\n"
        "    rec = rest[216 * k:216 * (k + 1)]\n"
        "    print(struct.unpack_from('<i', rec, 120)[0], struct.unpack_from('<i', rec, 128)[0],\n"
        "          struct.unpack_from('<q', rec, 184)[0], rec[0:6].rstrip(b'\\0').decode())\n",
        "'" + path + "'");
    // 648 is 3 * 216. Only the second record has the changed colour 11, and it also took the
    // column's title as its name.
    EXPECT_EQ(out, "<chart32.pfg(1.02)> 648\n6 1 0 \n6 11 0 styled\n6 1 0 \n");
    {
        zvChartApp again;
        again.Initialise("styles.pfg", 3);
        EXPECT_EQ(again.Records()[1].lineColour, 11);
        EXPECT_EQ(again.Records()[1].styleOrigin, 2);
    }
    // Tells an unset variable from an empty one, so later tests find the environment as it was.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
