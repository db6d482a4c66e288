// The ways the program ends, driven as a user ends it: File > Exit program,
// its key Alt+X and the window manager's close box on the main window.  A
// changed project is offered for saving first ("Save <name>?"): Yes saves
// it (the file then holds what was changed) and the program ends, No ends
// it without saving, Cancel keeps the program and the project as they
// were.  While a calculation runs, its own question comes first.  Every
// question is answered by a click on the real box; what the program holds
// is read from the project and its file, and a picture of the screen with
// the question open is kept in the working folder.
//
// A program ends once: each case that ends it is a suite of its own (ctest
// runs each suite as a program of its own); a later case of the same run
// of this file is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include "../desktop_fixture.h"
#include "tessolan/windows/solver/wgzidoddlg.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/project/zrproject.h"

namespace shutdown_test {

// Set once the main window has gone: nothing of the program is left to
// drive in this process.
bool gMainClosed = false;

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The rib's grid as the example's solver block holds it: nx then ny.
const char* const kShippedGrid = "4 0 120 90  // maxNmodes";
const char* const kChangedGrid = "4 0 150 90  // maxNmodes";

enum class Route { ExitMenu, AltX, CloseBox };

const char* Name(Route r)
{
    switch (r) {
        case Route::ExitMenu:
            return "File > Exit program";
        case Route::AltX:
            return "Alt+X";
        default:
            return "the close box";
    }
}

class Ending : public desk::Fixture {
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

    std::string ProjectText()
    {
        TextBlock b;
        Project()->WriteTB(b);
        return b.getText() ? b.getText() : "";
    }
    zrProject* TheProject() { return dynamic_cast<zrProject*>(Project()); }

    // The shipped rib opened, its grid's nx changed from 120 to 150 in
    // Solver > Options and kept by OK: the project has changed, its file
    // not.
    void ChangeTheGrid()
    {
        ASSERT_NO_FATAL_FAILURE(OpenExample("waveguides/si_rib.prj"));
        ASSERT_NE(FileText(projectFile).find(kShippedGrid), std::string::npos) << FileText(projectFile);
        ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
        dialogs.answers.push_back([](wxDialog* d) {
            desk::Type(d, "IDC_NX", "150");
            desk::Press(d, "IDOK");
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Options");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgZidodParmsDlg>(); }));
        ASSERT_TRUE(TheProject() && TheProject()->getDirty()) << "Solver > Options left the project unchanged";
        ASSERT_NE(ProjectText().find(kChangedGrid), std::string::npos) << ProjectText();
        EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    }

    // The screen as it is now, kept as a picture in the test's folder.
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

    // The main window's close box, clicked: the window manager's frame
    // around the window holds it at the right end of its title bar.
    void ClickCloseBox()
    {
        ASSERT_NO_FATAL_FAILURE(desk::Activate(main));
        GdkWindow* w = gtk_widget_get_window(static_cast<GtkWidget*>(main->GetHandle()));
        ASSERT_TRUE(w);
        GdkRectangle outer;
        gdk_window_get_frame_extents(w, &outer);
        int x = 0, y = 0;
        gdk_window_get_origin(w, &x, &y);
        ASSERT_GE(y - outer.y, 12) << "the main window has no title bar";
        ASSERT_TRUE(desk::PointerTo(wxPoint(outer.x + outer.width - 12, (outer.y + y) / 2)));
        desk::Sim().MouseClick();
        desk::Settle(5);
    }
    void AskToEnd(Route r)
    {
        switch (r) {
            case Route::ExitMenu:
                desk::Menu(main, "File", "Exit program");
                break;
            case Route::AltX:
                ASSERT_NO_FATAL_FAILURE(desk::Activate(main));
                desk::Key('x', wxMOD_ALT);
                break;
            case Route::CloseBox:
                ASSERT_NO_FATAL_FAILURE(ClickCloseBox());
                break;
        }
    }
    // The rib changed, the end asked for by route and the save question
    // answered: Yes writes the change, No leaves the file as it was.
    void EndsAnswering(Route route, int answer)
    {
        ASSERT_NO_FATAL_FAILURE(ChangeTheGrid());
        dialogs.answers.push_back(Reply(answer, ::testing::UnitTest::GetInstance()->current_test_suite()->name()));
        ASSERT_NO_FATAL_FAILURE(AskToEnd(route));
        ASSERT_NO_FATAL_FAILURE(ExpectEnded());
        EXPECT_EQ(dialogs.BoxCount("Save si_rib?"), 1) << Boxes();
        EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
        const std::string file = FileText(projectFile);
        EXPECT_NE(file.find(answer == wxID_YES ? kChangedGrid : kShippedGrid), std::string::npos) << file;
    }
    // The program has ended: its main window and every other window of it
    // are gone from the screen.
    void ExpectEnded()
    {
        ASSERT_TRUE(desk::Until([] { return gMainClosed; })) << "the program did not end\n" << Boxes();
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_TRUE(!w->IsShown() || w->IsBeingDeleted())
                << "a window stayed on the screen: " << w->GetLabel().utf8_str();
    }
};

// Cancel to the save question keeps everything, whichever way the end was
// asked for.
class EndingCancelled : public Ending {};

TEST_F(EndingCancelled, KeepsTheProgramAndTheChangedProject)
{
    ASSERT_NO_FATAL_FAILURE(ChangeTheGrid());
    for (Route r : {Route::ExitMenu, Route::AltX, Route::CloseBox}) {
        SCOPED_TRACE(Name(r));
        dialogs.boxes.clear();
        dialogs.answers.push_back(Reply(wxID_CANCEL, "cancel_" + std::to_string(int(r))));
        ASSERT_NO_FATAL_FAILURE(AskToEnd(r));
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); }))
            << "no question came\n" << Boxes();
        EXPECT_EQ(dialogs.BoxCount("Save si_rib?"), 1) << Boxes();
        EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
        desk::Settle();
        ASSERT_FALSE(gMainClosed) << "Cancel ended the program";
        EXPECT_TRUE(desk::OnScreen(main));
        ASSERT_EQ(Manager()->getNodes().size(), 1) << "the project was closed";
        EXPECT_TRUE(TheProject()->getDirty());
        EXPECT_NE(ProjectText().find(kChangedGrid), std::string::npos) << ProjectText();
        EXPECT_NE(FileText(projectFile).find(kShippedGrid), std::string::npos) << "the file was written";
        EXPECT_TRUE(desk::OnScreen(WindowOf(Guide()))) << "the guide's window was closed";
    }
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
}

// Yes saves, then the program ends; No ends it without saving.
class EndingSavesOnYesByAltX : public Ending {};
class EndingDiscardsOnNoByExitMenu : public Ending {};
class EndingSavesOnYesByCloseBox : public Ending {};

TEST_F(EndingSavesOnYesByAltX, SavesTheChangedProjectThenEnds) { EndsAnswering(Route::AltX, wxID_YES); }
TEST_F(EndingDiscardsOnNoByExitMenu, EndsWithoutSavingTheChangedProject) { EndsAnswering(Route::ExitMenu, wxID_NO); }
TEST_F(EndingSavesOnYesByCloseBox, SavesTheChangedProjectThenEndsFromTheCloseBox) { EndsAnswering(Route::CloseBox, wxID_YES); }

// Exit while a calculation runs: the calculation's own question comes
// first.  Cancel leaves both running; OK stops the calculation (error 503
// "Application exited" reaches it), and once it has unwound the changed
// project is offered for saving as on every other end.  The calculation is
// one the test runs itself, as long as the steps need: it takes the input
// as a calculation does between its steps and ends when it hears 503.
class EndingDuringACalculation : public Ending {};

TEST_F(EndingDuringACalculation, AsksAboutTheCalculationFirstThenAboutTheProject)
{
    ASSERT_NO_FATAL_FAILURE(ChangeTheGrid());
    {
        RunSignal calculation;
        ASSERT_NE(running, 0);
        dialogs.answers.push_back(Reply(wxID_CANCEL, "calculation_cancel"));
        ASSERT_NO_FATAL_FAILURE(AskToEnd(Route::AltX));
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
        EXPECT_EQ(dialogs.BoxCount("A calculation is in progress."), 1) << Boxes();
        EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
        desk::Settle();
        EXPECT_FALSE(gMainClosed) << "Cancel ended the program";
        EXPECT_EQ(zrerr(), 0) << "Cancel stopped the calculation: " << zrerr().chars();

        dialogs.boxes.clear();
        dialogs.answers.push_back(Reply(wxID_OK, "calculation_ok"));
        ASSERT_NO_FATAL_FAILURE(AskToEnd(Route::AltX));
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
        EXPECT_EQ(dialogs.BoxCount("A calculation is in progress."), 1) << Boxes();
        ASSERT_EQ(zrerr(), 503) << "the calculation was not told to stop";
        EXPECT_NE(std::string(zrerr().chars()).find("Application exited"), std::string::npos) << zrerr().chars();
        desk::Settle();
        EXPECT_FALSE(gMainClosed) << "the program ended under the running calculation";
        EXPECT_EQ(dialogs.BoxCount("Save si_rib?"), 0) << "the save question came while the calculation ran";
        // The calculation unwinds; its caller has the error.
        zrerr().reset();
        dialogs.answers.push_back(Reply(wxID_NO, "calculation_save"));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectEnded());
    EXPECT_EQ(dialogs.BoxCount("Save si_rib?"), 1) << Boxes();
    EXPECT_NE(FileText(projectFile).find(kShippedGrid), std::string::npos) << "No saved the project";
}

}  // namespace shutdown_test
