// Shared set-up of the node-window tests: one toolkit application with a
// top frame, message boxes and modal dialogs answered by the test instead of
// a person, and a project tree (project P holding the variables nodes V and
// W) reached through a command object that records every statement.
#ifndef TESTS_ZRCORE_PROJECT_WINDOWS_WIN_ENV_H
#define TESTS_ZRCORE_PROJECT_WINDOWS_WIN_ENV_H

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrvarnode.h"

namespace wintest {

wxFrame* Top();
void Pump();

struct Box {
    std::string text, caption;
};
// Message boxes shown since the last Reset; they are answered wxOK.
std::vector<Box>& Boxes();

// Answers the next modal dialogs: called instead of showing the dialog, it
// returns the dialog's result.  Without an answerer a dialog is cancelled
// (and counted), so no test ever waits for a person.
void SetDialogAnswer(std::function<int(wxDialog*)> answer);
int& UnansweredDialogs();
void Reset();

// Records every statement the interpreter runs.
class RecordingCommand : public zrCommandObject {
public:
    explicit RecordingCommand(ZRObject* app) : zrCommandObject(app) {}
    bool OnParseCommand(const char* statement, const char* out, int mode) override
    {
        if (mode == 1 && statement) statements.push_back(statement);
        return zrCommandObject::OnParseCommand(statement, out, mode);
    }
    void WriteToOutput(const char* text) override { written += text ? text : ""; }
    std::vector<std::string> statements;
    std::string written;
};

// A project manager with project P, variables nodes V (a = 2, b = a*3)
// and W (w1 = 1), and the recording command object as the application's.
class ProjectFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement as a typed command would; the error stays pending.
    void Run(const std::string& text) { command->Execute(text.c_str()); }
    std::string Path(const zrProjectNode* n) const;
    std::string TempFile(const char* suffix);

    zrProjectManager* manager = nullptr;
    RecordingCommand* command = nullptr;
    zrProject* P = nullptr;
    zrVariablesNode* V = nullptr;
    zrVariablesNode* W = nullptr;
    std::vector<std::string> files;
};

}  // namespace wintest

#endif
