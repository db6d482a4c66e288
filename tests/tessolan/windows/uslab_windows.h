// The fixture of the window tests on examples/waveguides/u_slab3.prj in
// the program started in this process (inprocess_app.h): the project open
// with three modes on its guide U, dialogs and boxes answered through a
// test program's hook, every command logged, and the windows, charts and
// project gone again after each test.
#ifndef TESTS_TESSOLAN_WINDOWS_USLAB_WINDOWS_H
#define TESTS_TESSOLAN_WINDOWS_USLAB_WINDOWS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "../dialog_answers.h"
#include "../inprocess_app.h"
#include "../window_env.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/zvchartwindow.h"

// A command that must succeed; the windows refresh from their nodes at
// idle time.
inline void RunUSlab(const std::string& text)
{
    winenv::Run(text);
    inproc::Pump();
}

class USlabWindows : public ::testing::Test {
protected:
    explicit USlabWindows(dlgtest::AnswerHook& answers) : hook(answers) {}

    // The hook and the box seam in place with nothing queued or recorded,
    // the project open, and the commands logged into a folder of the
    // suite's own (the suites of a program run as parallel processes, and
    // each empties its folder at every start).
    void OpenUSlab(const std::string& logName)
    {
        hook.Register();
        oldBox = zrSetMessageBoxSeam(dlgtest::RecordBox);
        hook.answers.clear();
        hook.titles.clear();
        hook.unanswered = 0;
        dlgtest::gBoxes.clear();
        dlgtest::gBoxAnswers.clear();
        namespace fs = std::filesystem;
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / "u_slab3.prj").string();
        RunUSlab("app.openproject(\"" + prj + "\")");
        manager = inproc::App()->getProjectManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->getNodes().size(), 1);
        RunUSlab(P + ".subnodes[1].evlist.mlp.maxnmodes = 3");
        const char* suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        log = inproc::Folder(logName + "_" + suite) + "/commands.log";
        auto& settings = winenv::Commands().Settings();
        std::snprintf(settings.commandLogFile, sizeof settings.commandLogFile, "%s", log.c_str());
    }
    void TearDown() override
    {
        winenv::Commands().Settings().commandLogFile[0] = 0;
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<zvChart*>(w)) w->Destroy();
        if (manager) manager->ProjectCloseAll();
        inproc::Pump();
        hook.Unregister();
        zrSetMessageBoxSeam(oldBox);
        EXPECT_TRUE(hook.answers.empty()) << "answers left for dialogs that never opened";
        if (everyDialogAnswered) {
            EXPECT_EQ(hook.unanswered, 0);
        }
        hook.answers.clear();
        zrerr().reset();
    }
    zrProjectNode* Project() { return manager->getNodes()[1]; }
    // The command name of the project's last node.
    std::string Last() { return P + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]"; }
    std::vector<std::string> TakeLog() { return winenv::TakeLog(log); }
    void Menu(wxFrame* f, int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(f);
        f->GetEventHandler()->ProcessEvent(e);
    }

    dlgtest::AnswerHook& hook;
    // Whether a dialog nothing answered fails the test at its end.
    bool everyDialogAnswered = false;
    const std::string P = "app.subnodes[1]";
    zrProjectManager* manager = nullptr;
    zrMessageBoxFn oldBox = nullptr;
    std::string log;
};

#endif
