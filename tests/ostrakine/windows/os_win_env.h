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
class wxTopLevelWindow;

namespace ostwin {

// A source node that offers two objectives by label, as a device node does
// ("calcmodepower" "Mode Power(mode list)", then "calctotpower" "Total
// Power"), and a command "fail" that sets an error; it logs every call.
class OfferNode : public zrProjectNode {
public:
    static constexpr TBlockSig kSig{"offerTB", 1, 0};
    static ZRObject* Make() { return new OfferNode; }
    static inline zrClassInfo cinfo{"OsWinOfferNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override;
    bool WriteTB(TextBlock& b) override;
    void OnPublish() override;
    std::vector<std::string> log;
};

// The window as on the screen (moved away from the display's top left
// corner, where other programs' windows stand), saved under the build
// folder; the number of distinct colours in it.
int Screenshot(wxTopLevelWindow* window, const std::string& file);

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
    // An OfferNode "dev" under P.
    OfferNode* AddOfferNode();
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
