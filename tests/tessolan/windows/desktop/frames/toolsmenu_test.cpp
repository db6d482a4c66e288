// The main window's Tools menu driven with the keyboard: "Open AMF/BMF
// file" reads no mode file while a calculation runs (the calculation's
// mode lists and cache stay as they are) and offers its file chooser once
// the calculation is over; "Materials Inspector" shows the error its
// inspector's first reading left instead of leaving it to the next
// command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/filedlg.h>

#include "../../../inprocess_app.h"
#include "../desktop_fixture.h"
#include "tessolan/shell/tsmaterinspect.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"

namespace toolsmenu {

std::vector<std::string> gOpened;

void RecordOpened(wxWindow*, const char* path) { gOpened.push_back(path ? path : ""); }

class ToolsMenu : public desk::Fixture {
protected:
    void SetUp() override
    {
        desk::Fixture::SetUp();
        gOpened.clear();
        before = tsSetModeFileOpener(RecordOpened);
    }
    void TearDown() override
    {
        tsSetModeFileOpener(before);
        desk::Fixture::TearDown();
    }
    // The file chooser's answer: its title kept, then Escape typed into it
    // once it is on the screen with the focus.
    std::function<void(wxDialog*)> CancelChooser(std::string& title)
    {
        return [&title](wxDialog* d) {
            auto* f = dynamic_cast<wxFileDialog*>(d);
            ASSERT_TRUE(f) << "a dialog \"" << d->GetTitle().utf8_str() << "\" opened where the file chooser was expected";
            title = std::string(f->GetMessage().utf8_str());
            GtkWidget* w = desk::ChooserOf(d);
            ASSERT_TRUE(w) << "a dialog \"" << title << "\" opened where the file chooser was expected";
            ASSERT_TRUE(desk::Until([&] { return gtk_widget_get_mapped(w) && gtk_window_is_active(GTK_WINDOW(w)); }))
                << "the file chooser never came on the screen with the input focus";
            desk::Sim().Char(WXK_ESCAPE);
            ASSERT_TRUE(desk::Until([&] { return !d->IsModal(); })) << "Escape left the file chooser open";
        };
    }
    tsModeFileOpenerFn before = nullptr;
};

TEST_F(ToolsMenu, ModeFileWaitsForTheCalculation)
{
    {
        // A calculation that yields to the window, as the solvers do
        // between their steps.
        RunSignal calculation;
        ASSERT_NE(running, 0);
        ASSERT_NO_FATAL_FAILURE(desk::Menu(main, "Tools", "Open AMF/BMF file"));
        desk::Settle();
        EXPECT_EQ(dialogs.titles.size(), 0u) << "a dialog opened under the calculation: " << dialogs.titles.front();
        EXPECT_EQ(dialogs.unanswered, 0);
        EXPECT_TRUE(gOpened.empty()) << "a mode file was read under the calculation";
        EXPECT_GT(inproc::Screenshot(main, "toolsmenu_modefile_running.png"), 3);
    }
    ASSERT_EQ(running, 0);
    // Afterwards the chooser comes; cancelled, it reads nothing.
    std::string title;
    dialogs.answers.push_back(CancelChooser(title));
    ASSERT_NO_FATAL_FAILURE(desk::Menu(main, "Tools", "Open AMF/BMF file"));
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << "no file chooser came";
    EXPECT_EQ(title, "Select a bmf or amf mode file");
    EXPECT_TRUE(gOpened.empty());
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
}

TEST_F(ToolsMenu, MaterialsInspectorShowsTheErrorOfItsFirstReading)
{
    // The inspector remembers the database of its last use; that file has
    // gone when the next inspector reads it.
    ASSERT_NO_FATAL_FAILURE(desk::Menu(main, "Tools", "Materials Inspector"));
    ASSERT_TRUE(desk::Until([] { return MaterInspectDlg::Current() && desk::OnScreen(MaterInspectDlg::Current()); }))
        << "no inspector came";
    const std::string gone = folder + "/gone.mat";
    MaterInspectDlg::Current()->LoadDatabaseFile(gone.c_str());
    ASSERT_NE(zrerr(), 0) << "a missing database read without an error";
    zrerr().reset();
    MaterInspectDlg::Current()->Destroy();
    ASSERT_TRUE(desk::Until([] { return MaterInspectDlg::Current() == nullptr; }));

    dialogs.answers.push_back(dialogs.Reply(wxID_OK));
    ASSERT_NO_FATAL_FAILURE(desk::Menu(main, "Tools", "Materials Inspector"));
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); }))
        << "the inspector's error was not shown\n" << Boxes();
    EXPECT_EQ(dialogs.BoxCount("Could not find material file"), 1) << Boxes();
    EXPECT_EQ(zrerr(), 0) << "the error was left for the next command: " << zrerr().chars();
    ASSERT_TRUE(MaterInspectDlg::Current());
    EXPECT_TRUE(desk::OnScreen(MaterInspectDlg::Current()));
    EXPECT_GT(inproc::Screenshot(MaterInspectDlg::Current(), "toolsmenu_inspector.png"), 3);
    MaterInspectDlg::Current()->Destroy();
    desk::Settle();
}

}  // namespace toolsmenu
