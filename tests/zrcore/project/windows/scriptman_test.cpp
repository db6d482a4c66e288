// The Scripts menu: its items, its settings group, installed scripts run
// from exactly their stored path (a command script and a Python script that
// talks back through the script server on the port the user gave), and a
// removed script file reported without anything running.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <wx/fileconf.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "../../../freeport.h"
#include "win_env.h"
#include "zrcore/app/zrappconfig.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrmsgdialogs.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/windows/zrscriptman.h"

namespace {

using wintest::Pump;

// What the test's file chooser returns. It lives outside the fixture because ChooseForTest is a
// plain function without an object to ask. An empty list stands for a chooser closed without a
// file.
std::vector<std::string> chosen;
std::vector<std::string> ChooseForTest(wxWindow*, const wxString&, const wxString&, const wxString&, bool)
{
    return chosen;
}

// Builds the Scripts menu in a menu bar and connects the manager to a frame, so that a test can
// fire a menu id and see what the manager does. Dialogs and file choices are answered by the test,
// never by a user.
class Scripts : public wintest::ProjectFixture {
protected:
    void SetUp() override
    {
        wintest::ProjectFixture::SetUp();
        chosen.clear();
        // The chooser is shared by the whole program. The one in place is kept and put back in
        // TearDown, or later tests would get this file's answers.
        oldChooser = zrSetScriptFileChooser(ChooseForTest);
        menu = new wxMenu;
        bar = new wxMenuBar;
        // The bar owns the menu from here on. Deleting the bar in TearDown deletes the menu too,
        // which is why the menu has no delete of its own.
        bar->Append(menu, "&Scripts");
        mgr.reset(new zrScriptManager);
        mgr->getMenus(menu);
        // The menu commands reach the manager through the frame, as in the
        // program.
        target = new wxFrame(wintest::Top(), wxID_ANY, "main");
        mgr->ConnectTo(target);
    }
    void TearDown() override
    {
        zrSetScriptFileChooser(oldChooser);
        // The frame passes its events to the manager, so it is destroyed, and the deletion carried
        // out by Pump, while the manager still exists. The bar goes after the manager, which was
        // given the menu inside it.
        target->Destroy();
        Pump();
        mgr.reset();
        delete bar;
        wintest::ProjectFixture::TearDown();
    }
    void Menu(int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(e);
        Pump();
    }
    std::string Write(const char* suffix, const std::string& text)
    {
        const std::string f = TempFile(suffix);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anything tries to run it.
        std::ofstream(f) << text;
        return f;
    }
    // Every modal dialog answered: the port question with port, anything
    // else cancelled; the questions are counted.
    void AnswerPort(const std::string& port)
    {
        // The port is captured by value because the function is called later, when the parameter
        // of AnswerPort is long gone.
        wintest::SetDialogAnswer([this, port](wxDialog* d) {
            auto* t = dynamic_cast<zrTextEntryDialog*>(d);
            if (!t) return int(wxID_CANCEL);
            ++portQuestions;
            t->GetEntry()->SetValue(wxString::FromUTF8(port.c_str()));
            return int(wxID_OK);
        });
    }
    bool HasVariable(const char* name) { return V->GetVariable(ZRString(name)) != nullptr; }

    zrScriptFileChooserFn oldChooser = nullptr;
    wxMenu* menu = nullptr;
    wxMenuBar* bar = nullptr;
    wxFrame* target = nullptr;
    std::unique_ptr<zrScriptManager> mgr;
    int portQuestions = 0;
};

// An entry's id is the first script id plus its index in the list, and separators count: A.py at
// index 0 gets 2310, the separator uses up index 1, and B.txt at index 2 gets 2312. The label is
// the file name without its folder.
TEST_F(Scripts, MenuListsInstalledScriptsWithSeparatorsTakingAnIndex)
{
    mgr->getInstalled() = {"/home/u/scripts/A.py", ZR_SCRIPT_SEPARATOR, "B.txt"};
    mgr->InitMenu();
    struct Item {
        int id;  // wxID_SEPARATOR for a separator
        const char* label;
    };
    // clang-format off
    const Item expected[] = {
        {ZRID_RUNSCRIPT, "&Run a script..."}, {ZRID_MANAGESCRIPTS, "&Manage scripts..."},
        {wxID_SEPARATOR, ""}, {2310, "A.py"}, {wxID_SEPARATOR, ""}, {2312, "B.txt"},
    };
    // clang-format on
    ASSERT_EQ(menu->GetMenuItemCount(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < menu->GetMenuItemCount(); ++i) {
        SCOPED_TRACE(i);
        wxMenuItem* it = menu->FindItemByPosition(i);
        if (expected[i].id == wxID_SEPARATOR) {
            EXPECT_TRUE(it->IsSeparator());
            continue;
        }
        EXPECT_EQ(it->GetId(), expected[i].id);
        EXPECT_EQ(std::string(it->GetItemLabel().utf8_str()), expected[i].label);
    }
    // Enabled only while no calculation runs.
    for (int id : {int(ZRID_RUNSCRIPT), int(ZRID_MANAGESCRIPTS), ZRID_SCRIPT_FIRST + 2}) {
        SCOPED_TRACE(id);
        for (int run : {0, 1}) {
            // The run flag is a global that the manager's update handler looks at. It is set back
            // to 0 after the loop, since a value of 1 would disable the items for everything that
            // follows.
            running = run;
            wxUpdateUIEvent u(id);
            u.SetEventObject(target);
            target->GetEventHandler()->ProcessEvent(u);
            EXPECT_EQ(u.GetEnabled(), run == 0);
        }
    }
    running = 0;
    // Rebuilding does not pile items up.
    mgr->getInstalled().clear();
    mgr->InitMenu();
    // Only the two fixed items remain. With an empty list the separator between them and the
    // scripts goes as well.
    EXPECT_EQ(menu->GetMenuItemCount(), 2u);
}

// Three rounds on one file: a long list is written, a short one replaces it, then the long one is
// written and read into a manager that already has an entry. Each round has its own scope, so a
// configuration object is gone before the next one opens the file.
TEST_F(Scripts, SettingsGroupReadsBackInOrderAndReadingAppends)
{
    const std::string file = TempFile(".conf");
    // More than ten entries: script_10 must not come back before script_2.
    std::vector<std::string> list = {"/s/one.py", ZR_SCRIPT_SEPARATOR, "/s/two words.txt", "/s/three.py"};
    // Makes 13 entries, numbered 0 to 12. Sorted as text, script_10 would come before script_2, so
    // the order survives only if the numbers are followed.
    for (int j = 0; j < 9; ++j) list.push_back("/s/more" + std::to_string(j) + ".py");
    {
        zrAppConfig cfg(file);
        mgr->getInstalled() = list;
        zrScriptManager::setScriptsFolder("/s");
        cfg.config().SetPath("/");
        mgr->WriteOptions(cfg.config(), "scriptman");
        // wxFileConfig reports its root as an empty path. The check shows that WriteOptions leaves
        // the current path at the root, where it found it.
        EXPECT_EQ(std::string(cfg.config().GetPath().utf8_str()), "");
        ASSERT_TRUE(cfg.Save());
    }
    // A second write with a shorter list leaves no stale entries.
    {
        zrAppConfig cfg(file);
        zrScriptManager shorter;
        shorter.getInstalled() = {"/s/only.py"};
        cfg.config().SetPath("/");
        shorter.WriteOptions(cfg.config(), "scriptman");
        ASSERT_TRUE(cfg.Save());
        zrScriptManager readBack;
        cfg.config().SetPath("/");
        readBack.ReadOptions(cfg.config(), "scriptman");
        // One entry was written over thirteen. Any more entries here would be left over from the
        // first round.
        EXPECT_EQ(readBack.getInstalled(), std::vector<std::string>{"/s/only.py"});
    }
    {
        zrAppConfig cfg(file);
        cfg.config().SetPath("/");
        zrScriptManager first;
        first.getInstalled() = list;
        first.WriteOptions(cfg.config(), "scriptman");
        // The folder is shared by all managers and was still "/s" when the options were written.
        // Changing it now means that the "/s" expected below can only come from the configuration.
        zrScriptManager::setScriptsFolder("elsewhere");
        zrScriptManager other;
        other.getInstalled() = {"/kept.py"};
        other.ReadOptions(cfg.config(), "scriptman");
        std::vector<std::string> want = {"/kept.py"};
        want.insert(want.end(), list.begin(), list.end());
        EXPECT_EQ(other.getInstalled(), want);
        EXPECT_EQ(zrScriptManager::getScriptsFolder(), "/s");
        EXPECT_EQ(std::string(cfg.config().GetPath().utf8_str()), "");
    }
}

TEST_F(Scripts, ReadingKeepsAtMostTheBoundOfEntries)
{
    const std::string file = TempFile(".conf");
    zrAppConfig cfg(file);
    wxFileConfig& c = cfg.config();
    // Written into the configuration directly, so that the file holds 50 entries more than the
    // manager accepts and the limit is tested on reading alone.
    for (int j = 0; j < zrScriptManager::MaxInstalled + 50; ++j)
        c.Write(wxString::Format("/scriptman/installed/script_%d", j), wxString::Format("/s/%d.py", j));
    c.SetPath("/");
    // Keeps anything printed while the surplus is refused out of the test log. The text itself is
    // not checked.
    testing::internal::CaptureStdout();
    mgr->ReadOptions(c, "scriptman");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(mgr->getInstalled().size(), size_t(zrScriptManager::MaxInstalled));
    EXPECT_EQ(mgr->getInstalled().front(), "/s/0.py");
    // Entries count from 0, so the last one kept has the number MaxInstalled - 1. The first
    // entries win and the surplus at the end is dropped.
    EXPECT_EQ(mgr->getInstalled().back(), "/s/" + std::to_string(zrScriptManager::MaxInstalled - 1) + ".py");
}

TEST_F(Scripts, InstalledCommandScriptRunsFromItsPath)
{
    const std::string script = Write(".txt", Path(V) + ".addvariable(fromScript);\n");
    mgr->getInstalled() = {ZR_SCRIPT_SEPARATOR, script};
    mgr->InitMenu();
    // The separator takes index 0, so the script answers to the second id.
    Menu(ZRID_SCRIPT_FIRST + 1);
    EXPECT_TRUE(HasVariable("fromScript"));
    ASSERT_FALSE(command->statements.empty());
    EXPECT_EQ(command->statements.back(), Path(V) + ".addvariable(fromScript)");
    EXPECT_EQ(portQuestions, 0);  // a command script needs no server
    EXPECT_TRUE(wintest::Boxes().empty());
}

TEST_F(Scripts, RemovedScriptFileIsReportedAndNothingRuns)
{
    for (const char* suffix : {".txt", ".py"}) {
        SCOPED_TRACE(suffix);
        wintest::Reset();
        const std::string script = Write(suffix, Path(V) + ".addvariable(never);\n");
        // The file is written and then deleted, which gives a path that was just valid and no
        // longer is.
        std::remove(script.c_str());
        // This folder has nothing to do with the script's path. Finding it in the message shows
        // that the text takes the folder from the setting and the file from the stored entry.
        zrScriptManager::setScriptsFolder("/the/folder");
        mgr->getInstalled() = {script};
        mgr->InitMenu();
        // An answer is ready, so a manager that asked for the port too early would get one and go
        // on. The count of 0 below shows that the file is looked for before the question.
        AnswerPort("5101");
        command->statements.clear();
        Menu(ZRID_SCRIPT_FIRST);
        ASSERT_EQ(wintest::Boxes().size(), 1u);
        EXPECT_EQ(wintest::Boxes()[0].text,
                  "Error executing script: installed script file \"" + script + "\" not found in \"/the/folder\"");
        EXPECT_TRUE(command->statements.empty());
        EXPECT_EQ(portQuestions, 0);
        EXPECT_FALSE(command->IsConnectionInitialised());
        EXPECT_FALSE(HasVariable("never"));
    }
}

// Runs a real Python process. The script connects to the server that the manager opens on the
// given port and sends one command back, which must have taken effect when Menu returns, as
// nothing waits any longer after that.
TEST_F(Scripts, PythonScriptTalksBackOnThePortTheUserGave)
{
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    // The script puts the source tree's python folder first on its search path to find the client
    // module there. The port is written into the script, so it reaches the server only if the
    // manager listens on that very number.
    const std::string script = Write(".py",
                                     "import sys\n"
                                     "sys.path.insert(0, '" ZR_SOURCE_DIR
                                     "/python')\n"
                                     "from tessolan_client import Client\n"
                                     "c = Client(port=" +
                                         std::to_string(port) +
                                         ")\n"
                                         "c.command('" +
                                         Path(V) +
                                         ".addvariable(fromPython)')\n"
                                         "c.close()\n");
    mgr->getInstalled() = {script};
    mgr->InitMenu();
    // The answer has text behind the digits, as in "5101 (the script's)". Only the number at the
    // start may count.
    AnswerPort(std::to_string(port) + " (the script's)");
    Menu(ZRID_SCRIPT_FIRST);
    EXPECT_EQ(portQuestions, 1);
    EXPECT_TRUE(command->IsConnectionInitialised());
    EXPECT_TRUE(HasVariable("fromPython"));
    EXPECT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
    EXPECT_TRUE(wintest::Boxes().empty());
}

TEST_F(Scripts, PortThatCannotBeBoundIsAskedForAgain)
{
    // A port some other program listens on.
    const int busy = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system pick an unused one; getsockname then tells which it was. The socket
    // listens on all addresses, so the manager can't bind the same port while it is open.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(busy, 1), 0);
    ASSERT_EQ(getsockname(busy, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int busyPort = ntohs(a.sin_port);
    const int port = FreeLoopbackPort();
    const std::string script =
        Write(".py",
              "import sys\n"
              "sys.path.insert(0, '" ZR_SOURCE_DIR
              "/python')\n"
              "from tessolan_client import Client\n"
              "c = Client(port=" +
                  std::to_string(port) + ")\nc.command('" + Path(V) + ".addvariable(second)')\nc.close()\n");
    mgr->getInstalled() = {script};
    mgr->InitMenu();
    // Given one after the other: a port in use, a text without a number, and a free port. Each of
    // the first two must lead to a new question, which makes three in all.
    std::vector<std::string> answers = {std::to_string(busyPort), "no digits", std::to_string(port)};
    wintest::SetDialogAnswer([&](wxDialog* d) {
        auto* t = dynamic_cast<zrTextEntryDialog*>(d);
        // A fourth question would be cancelled, so a manager that goes on asking fails the test
        // and does not hang it.
        if (!t || size_t(portQuestions) >= answers.size()) return int(wxID_CANCEL);
        t->GetEntry()->SetValue(wxString::FromUTF8(answers[size_t(portQuestions++)].c_str()));
        return int(wxID_OK);
    });
    testing::internal::CaptureStdout();
    Menu(ZRID_SCRIPT_FIRST);
    testing::internal::GetCapturedStdout();
    // Closed only after the menu command. Earlier, the first port would have been free and the
    // question not asked again.
    close(busy);
    EXPECT_EQ(portQuestions, 3);
    EXPECT_TRUE(HasVariable("second"));
    EXPECT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
}

// Three choices in a row: a Python script with the port question cancelled, no file at all, and a
// command script. The cancelling answer stays in place throughout, so an unwanted question would
// be counted in the later cases too.
TEST_F(Scripts, RunAScriptAsksForThePortOnceAndCancelStops)
{
    const std::string script = Write(".py", "raise SystemExit(0)\n");
    chosen = {script};
    // Cancel: nothing starts and no server is opened.
    wintest::SetDialogAnswer([this](wxDialog*) {
        ++portQuestions;
        return int(wxID_CANCEL);
    });
    Menu(ZRID_RUNSCRIPT);
    EXPECT_EQ(portQuestions, 1);
    EXPECT_FALSE(command->IsConnectionInitialised());
    // No file chosen: not even the question.
    chosen.clear();
    // Set back because the count goes on from the cancelled question above.
    portQuestions = 0;
    Menu(ZRID_RUNSCRIPT);
    EXPECT_EQ(portQuestions, 0);
    // A command script chosen through the dialog runs without a server.
    chosen = {Write(".cmd", Path(V) + ".addvariable(chosen);\n")};
    Menu(ZRID_RUNSCRIPT);
    EXPECT_EQ(portQuestions, 0);
    EXPECT_TRUE(HasVariable("chosen"));
}

// The steps run in order on one manager, and each starts from the list the one before has left.
// Adding, moving or removing a step changes what the later ones must expect.
TEST_F(Scripts, ManageDialogEditsReachTheListOnlyThroughOK)
{
    mgr->getInstalled() = {"/s/a.py", "/s/b.py"};
    struct Step {
        const char* name;
        std::function<void(zrManageScriptsDlg&)> act;
        int answer;
        std::vector<std::string> installed;  // afterwards
        // How many message boxes the step brings up; they are counted from the Reset before it.
        size_t boxes;
    };
    auto click = [](zrManageScriptsDlg& d, int id) {
        wxCommandEvent e(wxEVT_BUTTON, id);
        d.GetEventHandler()->ProcessEvent(e);
    };
    const std::vector<Step> steps = {
        {"uninstall then cancel keeps the list",
         [&](zrManageScriptsDlg& d) {
             d.getInstalledLst()->SetSelection(0);
             click(d, zrManageScriptsDlg::ID_UNINST);
         },
         wxID_CANCEL,
         {"/s/a.py", "/s/b.py"},
         0},
        {"install skips one already there and adds the others",
         [&](zrManageScriptsDlg& d) {
             // b.py is installed already and brings up the one message box; c.py is new and goes
             // to the end of the list.
             chosen = {"/s/b.py", "/t/c.py"};
             click(d, zrManageScriptsDlg::ID_INST);
         },
         wxID_OK,
         {"/s/a.py", "/s/b.py", "/t/c.py"},
         1},
        {"up at the top moves nothing and keeps the selection",
         [&](zrManageScriptsDlg& d) {
             d.getInstalledLst()->SetSelection(0);
             click(d, zrManageScriptsDlg::ID_UP);
             EXPECT_TRUE(d.getInstalledLst()->IsSelected(0));
         },
         wxID_OK,
         {"/s/a.py", "/s/b.py", "/t/c.py"},
         0},
        {"down moves the first selected entry",
         [&](zrManageScriptsDlg& d) {
             d.getInstalledLst()->SetSelection(0);
             click(d, zrManageScriptsDlg::ID_DOWN);
             EXPECT_TRUE(d.getInstalledLst()->IsSelected(1));
         },
         wxID_OK,
         {"/s/b.py", "/s/a.py", "/t/c.py"},
         0},
        {"nothing selected is reported",
         [&](zrManageScriptsDlg& d) {
             // The entries are deselected one at a time, then Uninstall and Up are pressed. Each
             // complains once, which gives the two boxes.
             for (unsigned i = 0; i < d.getInstalledLst()->GetCount(); ++i) d.getInstalledLst()->Deselect(int(i));
             click(d, zrManageScriptsDlg::ID_UNINST);
             click(d, zrManageScriptsDlg::ID_UP);
         },
         wxID_OK,
         {"/s/b.py", "/s/a.py", "/t/c.py"},
         2},
        {"uninstall then OK removes every selected entry",
         [&](zrManageScriptsDlg& d) {
             d.getInstalledLst()->SetSelection(0);
             // Adds to the selection, as the list allows several entries. Of b, a, c the entries 0
             // and 2 go and a stays, although removing one entry shifts the indices of those
             // behind it.
             d.getInstalledLst()->SetSelection(2);
             click(d, zrManageScriptsDlg::ID_UNINST);
         },
         wxID_OK,
         {"/s/a.py"},
         0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Forgets the boxes of the step before, otherwise the counts would add up.
        wintest::Reset();
        wintest::SetDialogAnswer([&step](wxDialog* d) {
            auto* m = dynamic_cast<zrManageScriptsDlg*>(d);
            if (!m) return int(wxID_CANCEL);
            step.act(*m);
            return step.answer;
        });
        Menu(ZRID_MANAGESCRIPTS);
        EXPECT_EQ(mgr->getInstalled(), step.installed);
        EXPECT_EQ(wintest::Boxes().size(), step.boxes);
        // The menu follows the list.
        EXPECT_EQ(menu->GetMenuItemCount(), 3 + step.installed.size());
    }
    EXPECT_EQ(zrScriptManager::getScriptsFolder(), "/s");
}

}  // namespace
