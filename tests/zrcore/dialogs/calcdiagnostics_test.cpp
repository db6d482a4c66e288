// The calculation diagnostics window, run modally and answered by posted
// events; the warning beep is counted through its seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/listbox.h>

#include "dialog_run.h"
#include "gui_env.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/zrcalcdiagnostics.h"

namespace {

// Counts the beeps of the running test; SetUp sets it back to 0, so the tests do not depend on
// their order.
int beeps = 0;
void CountBeep() { ++beeps; }

class CalcDiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zrLoadResourceChapter("wxZruCommonWxr", "WXRDATA", nullptr, zrCoreModule()));
        previous_ = zrSetWarningBeepSeam(CountBeep);
        beeps = 0;
        // The collection and its level are global. The level is kept here and restored in
        // TearDown, so that a test may change it without affecting others.
        savedLevel_ = calcDiagnostics.getLevel();
        calcDiagnostics.reset();
    }
    void TearDown() override
    {
        calcDiagnostics.reset();
        calcDiagnostics.setLevel(savedLevel_);
        zrSetWarningBeepSeam(previous_);
        testgui::Pump();
    }

    // Runs DisplayCalcDiagnostics; returns the lines the list box showed,
    // and whether a dialog appeared at all.
    std::vector<std::string> Show(bool& shown, std::string* title = nullptr)
    {
        std::vector<std::string> lines;
        shown = false;
        // The second function runs only if a dialog really opens. When nothing is displayed, it is
        // never called, shown stays false and the list stays empty.
        testgui::RunAnswered(
            [] {
                DisplayCalcDiagnostics(testgui::Parent());
                return 0;
            },
            [&](wxDialog* d) {
                shown = true;
                if (title) *title = std::string(d->GetTitle().utf8_str());
                auto* box = wxDynamicCast(d->FindWindow("IDC_MSGBOX"), wxListBox);
                if (box)
                    for (unsigned i = 0; i < box->GetCount(); ++i)
                        lines.emplace_back(box->GetString(i).utf8_str());
                // The click ends the modal loop; without it the run would wait for a user.
                testgui::ClickButton(d->FindWindow("IDOK"));
            });
        testgui::Pump();
        return lines;
    }

    zrWarningBeepFn previous_ = nullptr;
    // TearDown runs even if loading the resources failed in SetUp, and then writes this starting
    // value back as the level.
    int savedLevel_ = 2;
};

using Lines = std::vector<std::string>;

TEST_F(CalcDiagnosticsTest, LevelTwoListsEveryLineOnceAndEmptiesTheCollection)
{
    calcDiagnostics.setLevel(2);
    calcDiagnostics.set("a\n");
    // One message holding two lines: the window splits it at the breaks and lists b and c
    // separately. The beep belongs to the window and not to the line, hence one beep for three
    // lines.
    calcDiagnostics.set("b\nc\n");
    bool shown = false;
    std::string title;
    EXPECT_EQ(Show(shown, &title), (Lines{"a", "b", "c"}));
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, "Calculation Diagnostic Warning");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(calcDiagnostics.getLines().size(), 0);
}

TEST_F(CalcDiagnosticsTest, EmptyLineBetweenBreaksIsListed)
{
    calcDiagnostics.setLevel(2);
    calcDiagnostics.set("x\n\ny\n");
    bool shown = false;
    // x, then an empty line, then y, and nothing after the final break.
    EXPECT_EQ(Show(shown), (Lines{"x", "", "y"}));
    EXPECT_TRUE(shown);
}

TEST_F(CalcDiagnosticsTest, LevelOneDropsTheMessagesUnseen)
{
    calcDiagnostics.setLevel(1);
    calcDiagnostics.set("dropped\n");
    // The message is collected at level 1 as well; it is the display call that discards it,
    // without window or beep.
    ASSERT_EQ(calcDiagnostics.getLines().size(), 1);
    bool shown = true;
    Show(shown);
    EXPECT_FALSE(shown);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(calcDiagnostics.getLines().size(), 0);
}

TEST_F(CalcDiagnosticsTest, NothingCollectedShowsNothingAndIsSilent)
{
    calcDiagnostics.setLevel(2);
    // Starts as true so that the false expected below can only come from Show.
    bool shown = true;
    Show(shown);
    EXPECT_FALSE(shown);
    EXPECT_EQ(beeps, 0);
}

}  // namespace
