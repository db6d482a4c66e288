#ifndef ZRCORE_BASE_ZROUTPUTHOOKS_H
#define ZRCORE_BASE_ZROUTPUTHOOKS_H

#include "zrcore/base/zrerror.h"
#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

// The output hooks in force (those InitialiseZRUtils installs), taken and
// put back as one: a caller that installs its own for a while can leave
// things as it found them.
struct zrOutputHooks {
    zrExitHook exitHook = nullptr;
    zrWarnHook warnHook = nullptr;
    zrQuestionHook questionHook = nullptr;
    zrLineHook lineHook = nullptr;
    zrErrorDisplayHook errorDisplayHook = nullptr;
};

zrOutputHooks zrGetOutputHooks();
void zrSetOutputHooks(const zrOutputHooks& hooks);

ZRCORE_API_END
#endif
