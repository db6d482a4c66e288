#include "zrcore/platform/zrprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

int zrPlatformSpawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return 1;

    std::vector<char*> words;
    words.reserve(argv.size() + 1);
    for (const std::string& w : argv)
        words.push_back(const_cast<char*>(w.c_str()));
    words.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 1;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 1;
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The script server's sockets and open project files are not the
    // child's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    const int reset[] = {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2};
    for (int s : reset)
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, words[0], &actions, &attr, words.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return 1;

    // Nobody waits for the program, but its exit status must still be
    // collected or it stays behind as a zombie.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the program still runs; it is collected when
        // this process ends.
    }
    return 0;
}

int zrPlatformRunShell(const char* line)
{
    if (!line)
        return -1;
    int status = std::system(line);
    if (status == -1)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

int zrRunCommand(ZRString program, ZRString args, bool shell)
{
    if (shell) {
        ZRString line = program;
        line += " ";
        line += args;
        return zrPlatformRunShell(line.Chars());
    }
    std::vector<std::string> argv;
    argv.emplace_back(program.Chars(), program.Length());
    if (args.Length() > 0)
        argv.emplace_back(args.Chars(), args.Length());
    return zrPlatformSpawnDetached(argv);
}
