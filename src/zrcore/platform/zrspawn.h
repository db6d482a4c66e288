// Starting a helper program that the caller keeps an eye on: unlike the
// detached start of zrprocess.h, the caller keeps the child's process id, can
// ask whether it has ended (which also collects its exit status) and must do
// so, or hand it to zrChildRelease, so that no zombie is left.
#ifndef ZRCORE_PLATFORM_ZRSPAWN_H
#define ZRCORE_PLATFORM_ZRSPAWN_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>
#include <utility>
#include <vector>

// Starts argv[0] (looked up on PATH) with the argument vector, never through
// a shell, in its own process group, with no descriptor above 2 and default
// signal dispositions.  The environment is this process's, with each
// name=value of extraEnv added (replacing a variable of the same name).
// Returns the child's process id, or -1 when it could not be started.
int zrSpawnChild(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& extraEnv);

// Whether the child has ended; the first true answer collects its status
// (exitCode: the exit status, or -1 when it ended by a signal or is unknown).
bool zrChildHasExited(int pid, int* exitCode);

// Gives up interest in a child that is still running: it is collected in the
// background when it ends.
void zrChildRelease(int pid);

ZRCORE_API_END
#endif
