// Shared set-up of the dialog tests: one toolkit application for the whole
// program, a hidden parent frame, the test chapter loaded from its XRC file,
// and a message-box seam that records every box and answers for the user.
#ifndef TESTS_ZRCORE_DIALOGS_GUI_ENV_H
#define TESTS_ZRCORE_DIALOGS_GUI_ENV_H

#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

struct zrname__;

struct RecordedBox {
    std::string text, caption;
    long style;
};

namespace testgui {
wxFrame* Parent();
zrname__* TestModule();
// Boxes shown since the last Reset, and the answer the next ones get.
std::vector<RecordedBox>& Boxes();
void SetAnswer(int answer);
void Reset();
// Runs pending events and deferred deletions.
void Pump();
// The colours the screen shows in area (every second pixel), from a
// picture of the whole screen saved as file.  The server may show a window
// a while after Show on a busy machine, so the picture is taken again until
// it shows more than a blank (a hang guard of some minutes, not a time the
// caller relies on).
std::set<unsigned> ScreenColours(const wxRect& area, const std::string& file);
}  // namespace testgui

#endif
