// Starting other programs: the thin operating-system layer under the core's
// zrRunCommand (base/zrrun.h).
#ifndef ZRCORE_PLATFORM_ZRPROCESS_H
#define ZRCORE_PLATFORM_ZRPROCESS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>
#include <vector>

// Starts argv[0] (looked up on PATH) with the given argument vector as a new
// process in its own process group, without waiting for it.  No shell sees
// the words, so blanks and quotes inside an argument stay inside it.  The
// child gets no descriptor above 2 and default signal dispositions; it is
// reaped in the background so that it leaves no zombie.  Returns 0 when the
// program started, 1 when it could not be started (including argv empty).
int zrPlatformSpawnDetached(const std::vector<std::string>& argv);

// Hands a whole command line to the C library's command processor and waits
// for it: the program's exit status, or -1 when it could not be run or did
// not end normally.
int zrPlatformRunShell(const char* line);

// This process's id (names that must differ between running instances).
long long zrPlatformProcessId();

ZRCORE_API_END
#endif
