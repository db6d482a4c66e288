// Starting other programs.  The core's own entry point is zrRunCommand; the
// zrPlatform* calls below are the thin operating-system layer it stands on.
#ifndef ZRCORE_PLATFORM_ZRPROCESS_H
#define ZRCORE_PLATFORM_ZRPROCESS_H

#include <string>
#include <vector>

#include "zrcore/base/zrstring.h"

// With shell set, "program args" is one command line for the C library's
// command processor and the command's exit status is returned once it ends.
// Otherwise program is started with args as its single argument (left out
// when empty) -- never through a shell, so blanks and quotes in args stay
// in it -- without waiting: 0 when it started, 1 when it could not be.
int zrRunCommand(ZRString program, ZRString args, bool shell);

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

#endif
