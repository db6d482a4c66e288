// Shared set-up of the application tests: one application object of the
// framework for the whole program (a small subclass that fills the tool bar
// with the two indicators), its main frame, and a message-box seam that
// records every box and answers for the user.
#ifndef TESTS_ZRCORE_APP_APP_ENV_H
#define TESTS_ZRCORE_APP_APP_ENV_H

#include <string>
#include <vector>

#include "zrcore/app/zrapp.h"

class wxWindow;
class zrMainFrame;

namespace apptest {
zrApp& App();
zrMainFrame* Frame();
struct Box {
    std::string text, caption;
    wxWindow* parent = nullptr;  // the window the box opens over
};
std::vector<Box>& Boxes();
void SetAnswer(int answer);
// Runs pending events and idle handlers.
void Pump();
// Every text PrintMsg wrote since the last ClearTap, with its kind.
struct Line {
    std::string text;
    bool warning;
};
std::vector<Line>& Tapped();
void ClearTap();
}  // namespace apptest

#endif
