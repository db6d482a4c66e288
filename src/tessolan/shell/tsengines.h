// The program's calc engines: every solver built into this program handed
// to the registry at its place in the order.
#ifndef TESSOLAN_SHELL_TSENGINES_H
#define TESSOLAN_SHELL_TSENGINES_H

#include "tessolan/engines/wgengineregistry.h"

// Later calls do nothing.  ui may be null (no windows).
void tsRegisterCalcEngines(const wgEngineUiHooks* ui);
// The dialogs of the program's solvers; a GUI build's windows define it.
const wgEngineUiHooks* tsEngineUiHooks();

#endif
