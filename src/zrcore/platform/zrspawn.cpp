#include "zrcore/platform/zrspawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

int zrSpawnChild(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& extraEnv)
{
    if (argv.empty() || argv[0].empty()) return -1;

    std::vector<char*> words;
    words.reserve(argv.size() + 1);
    for (const std::string& w : argv) words.push_back(const_cast<char*>(w.c_str()));
    words.push_back(nullptr);

    // The environment: ours without the names being replaced, then the new ones.
    std::vector<std::string> added;
    for (const auto& kv : extraEnv) added.push_back(kv.first + "=" + kv.second);
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const auto& kv : extraEnv) {
            const size_t n = kv.first.size();
            if (std::strncmp(*e, kv.first.c_str(), n) == 0 && (*e)[n] == '=') {
                replaced = true;
                break;
            }
        }
        if (!replaced) env.push_back(*e);
    }
    for (std::string& a : added) env.push_back(&a[0]);
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The server's listening socket must not live on in the child: a script
    // that outlives us would otherwise keep the port bound.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    const int reset[] = {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2};
    for (int s : reset) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, words[0], &actions, &attr, words.data(), env.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? static_cast<int>(pid) : -1;
}

bool zrChildHasExited(int pid, int* exitCode)
{
    if (exitCode) *exitCode = -1;
    if (pid <= 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // r < 0: not our child any more (already collected): it has ended.
    if (r == pid && exitCode && WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
    return true;
}

void zrChildRelease(int pid)
{
    if (pid <= 0 || zrChildHasExited(pid, nullptr)) return;
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is collected when this process ends.
    }
}
