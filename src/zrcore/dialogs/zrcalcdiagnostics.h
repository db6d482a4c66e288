// Shows the warnings a calculation collected in calcDiagnostics, once it has
// ended, and forgets them so that the next calculation starts afresh.
#ifndef ZRCORE_DIALOGS_ZRCALCDIAGNOSTICS_H
#define ZRCORE_DIALOGS_ZRCALCDIAGNOSTICS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class wxWindow;

// Level above 1: the collected lines in a modal list dialog with a warning
// beep; level 1 or lower: dropped unseen.  Nothing collected: nothing at all.
void DisplayCalcDiagnostics(wxWindow* parent);

// The warning beep, replaceable so that tests can count it (null restores
// the system's).  Returns the previous one.
typedef void (*zrWarningBeepFn)();
zrWarningBeepFn zrSetWarningBeepSeam(zrWarningBeepFn fn);

ZRCORE_API_END
#endif
