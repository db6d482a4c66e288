// File > Exit program reached by the keyboard alone, with the project tree
// holding the focus as it does after a click on a node: F10 opens the menu
// bar, the arrow keys walk to File > Exit program and Return chooses it.
// While a calculation runs the calculation's question comes (its boxes are
// answered by clicks); outside one the program ends.  A picture of the
// screen with the question open is kept in the working folder.
//
// A program ends once: each case that ends it is a suite of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/frame.h>
#include <wx/treectrl.h>

#include "../desktop_fixture.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"

namespace exit_by_keys_test {

bool gMainClosed = false;

class ExitByKeys : public desk::Fixture {
protected:
    void SetUp() override
    {
        if (gMainClosed) GTEST_SKIP() << "the main window closed in an earlier case of this program";
        desk::Fixture::SetUp();
        if (HasFatalFailure()) return;
        wxFrame* frame = main;
        main->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == frame) gMainClosed = true;
            e.Skip();
        });
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        desk::Fixture::TearDown();
    }
    // The example open, its guide's label clicked in the tree: the tree
    // has the focus.
    void FocusOnTheTree()
    {
        ASSERT_NO_FATAL_FAILURE(OpenExample("waveguides/si_rib.prj"));
        Tree()->Expand(ItemOf(Project()));
        ASSERT_NO_FATAL_FAILURE(desk::Click(Tree(), LabelOf(Guide())));
        ASSERT_TRUE(desk::Until([&] { return wxWindow::FindFocus() == Tree(); })) << "the tree took no focus";
        ASSERT_TRUE(Tree()->GetSelection() == ItemOf(Guide()));
    }
    void Picture(const std::string& name)
    {
        const std::string file = folder + "/" + name + ".png";
        if (std::system("command -v import >/dev/null 2>&1") == 0) {
            EXPECT_EQ(std::system(("import -window root '" + file + "'").c_str()), 0) << file;
        }
    }
    // The answer that clicks the box's button for id, the screen taken
    // first with the box on it.
    std::function<void(wxDialog*)> Reply(int id, const std::string& picture)
    {
        auto click = dialogs.Reply(id);
        return [this, id, click, picture](wxDialog* d) {
            wxPoint at;
            ASSERT_TRUE(desk::Until([&] { return desk::BoxButton(d, {id}, at); })) << "the box has no such button";
            desk::Settle(5);
            Picture(picture);
            click(d);
        };
    }
    // File > Exit program by the keys, with the focus left where it is
    // (desk::Menu's own activation click on the menu bar keeps the tree's
    // focus).
    void ExitByTheKeys() { ASSERT_NO_FATAL_FAILURE(desk::Menu(main, "File", "Exit program")); }
    void ExpectEnded()
    {
        ASSERT_TRUE(desk::Until([] { return gMainClosed; })) << "the program did not end\n" << Boxes();
    }
};

class ExitByKeysDuringACalculation : public ExitByKeys {};

TEST_F(ExitByKeysDuringACalculation, AsksAboutTheCalculationThenEnds)
{
    ASSERT_NO_FATAL_FAILURE(FocusOnTheTree());
    {
        RunSignal calculation;
        ASSERT_NE(running, 0);
        dialogs.answers.push_back(Reply(wxID_CANCEL, "keys_calculation_cancel"));
        ASSERT_NO_FATAL_FAILURE(ExitByTheKeys());
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); }))
            << "File > Exit program by the keys asked nothing\n" << Boxes();
        EXPECT_EQ(dialogs.BoxCount("A calculation is in progress."), 1) << Boxes();
        EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
        desk::Settle();
        EXPECT_FALSE(gMainClosed) << "Cancel ended the program";
        EXPECT_EQ(zrerr(), 0) << "Cancel stopped the calculation: " << zrerr().chars();
        ASSERT_EQ(Manager()->getNodes().size(), 1) << "the project was closed";

        dialogs.boxes.clear();
        dialogs.answers.push_back(Reply(wxID_OK, "keys_calculation_ok"));
        ASSERT_NO_FATAL_FAILURE(ExitByTheKeys());
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
        EXPECT_EQ(dialogs.BoxCount("A calculation is in progress."), 1) << Boxes();
        ASSERT_EQ(zrerr(), 503) << "the calculation was not told to stop";
        desk::Settle();
        EXPECT_FALSE(gMainClosed) << "the program ended under the running calculation";
        zrerr().reset();
    }
    // The project is unchanged: nothing more is asked.
    ASSERT_NO_FATAL_FAILURE(ExpectEnded());
    EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
}

class ExitByKeysOutsideACalculation : public ExitByKeys {};

TEST_F(ExitByKeysOutsideACalculation, Ends)
{
    ASSERT_NO_FATAL_FAILURE(FocusOnTheTree());
    ASSERT_NO_FATAL_FAILURE(ExitByTheKeys());
    ASSERT_NO_FATAL_FAILURE(ExpectEnded());
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
}

}  // namespace exit_by_keys_test
