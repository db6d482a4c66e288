// The number of open calculation run levels: 0 when no calculation runs.
// Written only by the run signal on the main thread; read by every handler
// that must refuse or disable a user action while a calculation runs.
#ifndef ZRCORE_APP_ZRRUNLEVEL_H
#define ZRCORE_APP_ZRRUNLEVEL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>

extern int32_t running;

ZRCORE_API_END
#endif
