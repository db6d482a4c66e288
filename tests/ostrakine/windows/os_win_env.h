// Shared set-up of the optimiser window tests: one toolkit application with
// a top frame; message boxes answered by the test (recorded, answer chosen
// per test), modal dialogs answered by the test or cancelled; a project
// manager with fixture T (project P: variables "vars" x = 0, y = 0, notes
// "src", optimiser "opt" with source "src", x and y in [-5, 5] from 0 and
// the objective f = (x-1)**2+(y-2)**2) run through the recording command
// object, and a node-view manager that opens the optimiser's window.
#ifndef TESTS_OSTRAKINE_WINDOWS_OS_WIN_ENV_H
#define TESTS_OSTRAKINE_WINDOWS_OS_WIN_ENV_H

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include "ostrakine/ostrakinenode.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/windows/win_env.h"

class OptimiserNodeFrame;

namespace ostwin {

void Pump();
struct Box {
    std::string text, caption;
    long style;
};
std::vector<Box>& Boxes();
// The answer the next message boxes get (wxOK until changed; reset per test).
void SetBoxAnswer(int answer);
void SetDialogAnswer(std::function<int(wxDialog*)> answer);
int& UnansweredDialogs();

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void Run(const std::string& text);
    // Statements recorded since the last Clear.
    std::vector<std::string>& Statements() { return command->statements; }
    void Clear() { command->statements.clear(); }
    std::string Path(const zrProjectNode* n) const;
    // A second optimiser "opt2" under P (no source, no variables).
    OptimiserNode* AddSecondOptimiser();
    // Opens opt's window through the node's "findorcreateview".
    OptimiserNodeFrame* OpenFrame();
    void Menu(OptimiserNodeFrame* f, int id);

    std::string dir;
    zrProjectManager* manager = nullptr;
    zrNodeViewManager* views = nullptr;
    wintest::RecordingCommand* command = nullptr;
    zrProject* project = nullptr;
    OptimiserNode* opt = nullptr;
};

}  // namespace ostwin

#endif
