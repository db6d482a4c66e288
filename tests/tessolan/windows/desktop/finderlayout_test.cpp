// The mode finder keeps what its "show scan plot" box says from one opening
// to the next: opened again with the plot on, the dialog is tall enough to
// hold the plot, as after a click on the box.
#include <gtest/gtest.h>

#include <string>

#include <wx/checkbox.h>
#include <wx/dialog.h>

#include "../../inprocess_app.h"
#include "desktop_fixture.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"

namespace finderlayout_test {

class FinderLayout : public desk::Fixture {};

TEST_F(FinderLayout, OpenedWithThePlotOnItHoldsThePlot)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    // First opening: the plot switched on by a click on the box.
    dialogs.answers.push_back([&](wxDialog* dialog) {
        auto* d = dynamic_cast<wgRootScannerDlg*>(dialog);
        ASSERT_TRUE(d);
        auto* box = wxDynamicCast(desk::Control(d, "IDC_SHOWSCANNER"), wxCheckBox);
        ASSERT_TRUE(box);
        if (!box->GetValue()) desk::Click(box);
        ASSERT_TRUE(desk::Until([&] { return d->plotPanel && d->plotPanel->IsShownOnScreen(); }));
        desk::Press(d, "IDOK");
    });
    desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); })) << Boxes();
    // Opened again: the plot lies inside the dialog, shown.
    int bottom = 0, height = 0;
    bool shown = false;
    dialogs.answers.push_back([&](wxDialog* dialog) {
        auto* d = dynamic_cast<wgRootScannerDlg*>(dialog);
        ASSERT_TRUE(d);
        ASSERT_TRUE(d->plotPanel);
        desk::Settle(40);
        shown = d->plotPanel->IsShownOnScreen();
        bottom = d->plotPanel->GetRect().GetBottom();
        height = d->GetClientSize().y;
        EXPECT_GT(inproc::Screenshot(d, "finder_reopened_with_plot.png"), 3);
        desk::Press(d, "IDOK");
    });
    desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); })) << Boxes();
    EXPECT_TRUE(shown);
    EXPECT_LT(bottom, height) << "the plot's bottom " << bottom << " lies below the dialog's client height " << height;
}

}  // namespace finderlayout_test
