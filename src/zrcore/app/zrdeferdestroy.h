// Windows whose destruction waits until the code that ran them is done.
//
// A modal dialog's result is read by the code that ran it, often after
// further message boxes, dialogs or a calculation's event pump.  Each of
// those runs an event loop, and the toolkit's own deferred destruction
// (Destroy()) is carried out by whichever loop reaches idle time first, so a
// dialog destroyed that way can be deleted under the caller that still
// reads it.  A window handed to zrDestroyWhenCallerDone is destroyed only at
// idle time of the loop that ran the caller (no modal box open above that
// level, no pump or yield running), that is once the caller has returned to
// it.  Deleting the window earlier by other means is allowed: it is then
// forgotten.
#ifndef ZRCORE_APP_ZRDEFERDESTROY_H
#define ZRCORE_APP_ZRDEFERDESTROY_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class wxDialog;
class wxWindow;

// Hides w and destroys it once the caller's level of the event loop is idle.
void zrDestroyWhenCallerDone(wxWindow* w);

// How many modal dialogs and message boxes are open now.
int zrModalDepth();

// The innermost modal dialog or box open now (the one that takes the
// user's input), null when none is open.
wxDialog* zrTopModalDialog();

// How many windows wait for their caller to be done (for tests).
int zrWindowsAwaitingDestruction();

// Marks a stretch in which the toolkit's events are pumped from inside
// running code (a calculation's pump, a progress window's update): nothing
// waiting is destroyed during it.
class zrPumpScope {
public:
    zrPumpScope();
    ~zrPumpScope();
    zrPumpScope(const zrPumpScope&) = delete;
    zrPumpScope& operator=(const zrPumpScope&) = delete;
};

ZRCORE_API_END
#endif
