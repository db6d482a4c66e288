// Shared set-up of the project-pane and command-line tests: one toolkit
// application for the program, a parent frame, message boxes and text
// prompts answered by the test instead of a person, and a project tree with
// a command object whose statements are recorded.
#ifndef TESTS_ZRCORE_APP_PANELS_PANELS_ENV_H
#define TESTS_ZRCORE_APP_PANELS_PANELS_ENV_H

#include <deque>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/string.h>

#include "zrcore/app/zrcmdinput.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

struct RecordedBox {
    std::string text, caption;
    long style;
};

namespace panels {
wxFrame* Parent();
// Boxes shown since the last Reset, and the answer the next ones get.
std::vector<RecordedBox>& Boxes();
void SetAnswer(int answer);
void Reset();
void Pump();

// Sends a key-down event (or a character event) to a window; true when
// the window passed the key on to the native control.
bool KeyDown(wxWindow* w, int code, bool ctrl = false, bool shift = false);
bool Char(wxWindow* w, int code, bool ctrl = false);

// A command object that records every statement it runs and what it
// writes to its output.
class RecordingCommand : public zrCommandObject {
public:
    explicit RecordingCommand(ZRObject* app) : zrCommandObject(app) {}
    bool OnParseCommand(const char* statement, const char* out, int mode) override
    {
        if (mode == 1 && statement) statements.push_back(statement);
        return zrCommandObject::OnParseCommand(statement, out, mode);
    }
    // Output reaches the sink as the application's command object hands it
    // to the command window.
    void WriteToOutput(const char* text) override
    {
        written += text ? text : "";
        if (sink) sink->AppendOutputText(wxString::FromUTF8(text ? text : ""));
    }
    ZrCommandInputCtrl* sink = nullptr;
    std::vector<std::string> statements;
    std::string written;
};
}  // namespace panels

#endif
