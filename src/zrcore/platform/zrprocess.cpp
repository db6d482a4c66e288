#include "zrcore/platform/zrprocess.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "zrcore/platform/zrspawn.h"

int zrPlatformSpawnDetached(const std::vector<std::string>& argv)
{
    // The same start as a watched child (no shell, own process group, no
    // descriptor above 2, default signals), with this process's environment.
    const int pid = zrSpawnChild(argv, {});
    if (pid < 0) return 1;
    // Nobody waits for the program, but its exit status must still be
    // collected or it stays behind as a zombie.
    zrChildRelease(pid);
    return 0;
}

int zrPlatformRunShell(const char* line)
{
    if (!line) return -1;
    int status = std::system(line);
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

long long zrPlatformProcessId() { return static_cast<long long>(::getpid()); }
