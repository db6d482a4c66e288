// The GUI hooks handed to InitialiseZRUtils: the core's exit, warning,
// question and error-display outlets shown in message boxes captioned with
// the program title.  The error record calls them on the main thread only.
#ifndef ZRCORE_APP_ZRGUIHOOKS_H
#define ZRCORE_APP_ZRGUIHOOKS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/string.h>

class wxWindow;

void exitfnHookGUI(const char* text, int status);
void warnfnHookGUI(const char* text);
bool zrWarnfnHookGUI(int type, const char* text);
void errorDisplayHookGUI(const char* text);

// The window a message box, question or entry dialog belongs above: the
// innermost modal dialog open (the user can act nowhere else), else the
// active frame or dialog, else the top-level window of hint, else the
// application's top window; null when none of them is on the screen.  A
// box given the main window while a dialog is open would open behind that
// dialog, which would then look frozen.
wxWindow* zrBoxParent(wxWindow* hint);

// Every message box of the framework goes through zrMessageBox, which
// returns the toolkit's answer (wxYES, wxOK, wxNO, wxCANCEL) and places
// the box above zrBoxParent(parent).  A test
// installs a function that answers instead of the user; null restores the
// toolkit's box.  Returns the previous function.
typedef int (*zrMessageBoxFn)(const wxString& text, const wxString& caption, long style, wxWindow* parent);
zrMessageBoxFn zrSetMessageBoxSeam(zrMessageBoxFn fn);
int zrMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);

ZRCORE_API_END
#endif
