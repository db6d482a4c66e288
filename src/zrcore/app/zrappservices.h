// What the project pane, the node windows and the command window need of the
// application object: its command object, its top window and its list of
// recent project files.  The application fills the table at start-up; until
// then (and in headless use) every service is absent and its callers do
// nothing.
#ifndef ZRCORE_APP_ZRAPPSERVICES_H
#define ZRCORE_APP_ZRAPPSERVICES_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrstring.h"

class ZRCommandBase;
class wxWindow;

struct zrAppServices {
    // The command object through which every tree and window action runs.
    ZRCommandBase* commandObject = nullptr;
    // Parent of the prompts; null: the toolkit's top window.
    wxWindow* (*topWindow)() = nullptr;
    // Recent project files, most recent first.
    void (*eraseFromRecentList)(const ZRString& file) = nullptr;
    void (*insertOrReorderRecentList)(const ZRString& file) = nullptr;
    // Entry n (1-based) of the list; false when there is none.
    bool (*getRecentFile)(int n, ZRString& file) = nullptr;
};

zrAppServices& zrGetAppServices();

ZRCORE_API_END
#endif
