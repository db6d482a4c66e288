// Running other programs with the system's own string type; the operating
// system's part is in platform/zrprocess.h.
#ifndef ZRCORE_BASE_ZRRUN_H
#define ZRCORE_BASE_ZRRUN_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrstring.h"

// With shell set, "program args" is one command line for the C library's
// command processor and the command's exit status is returned once it ends.
// Otherwise program is started with args as its single argument (left out
// when empty) -- never through a shell, so blanks and quotes in args stay
// in it -- without waiting: 0 when it started, 1 when it could not be.
int zrRunCommand(ZRString program, ZRString args, bool shell);

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRRUN_H
