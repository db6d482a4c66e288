#include "zrcore/platform/zrdynlib.h"

#include <dirent.h>
#include <sched.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

void* zrPlatformLoadLibrary(const char* path, std::string* why)
{
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h && why) {
        const char* e = dlerror();
        *why = e ? e : "unknown loader error";
    }
    return h;
}

void* zrPlatformFindSymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void zrPlatformFreeLibrary(void* library)
{
    if (library) dlclose(library);
}

std::string zrPlatformExecutableDir()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return std::string();
    std::string p(buf, size_t(n));
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

namespace {
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
}  // namespace

bool zrPlatformListPlainFiles(const char* dir, std::vector<std::string>& names, size_t maxNames, const char* suffix)
{
    const size_t tail = suffix ? std::strlen(suffix) : 0;
    std::unique_ptr<DIR, DirCloser> d(opendir(dir));
    if (!d) return false;
    const int fd = dirfd(d.get());
    while (names.size() < maxNames) {
        errno = 0;
        const dirent* e = readdir(d.get());
        if (!e) break;
        if (e->d_name[0] == '.') continue;
        // Only the names asked for count against the bound: other files in
        // the folder must not push a wanted one out of the listing.
        const size_t len = std::strlen(e->d_name);
        if (tail && (len < tail || std::strcmp(e->d_name + len - tail, suffix) != 0)) continue;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        names.emplace_back(e->d_name);
    }
    return true;
}

int zrPlatformSetThreadPriorityLevel(int level)
{
    if (level < -2) level = -2;
    if (level > 2) level = 2;
    const pid_t tid = pid_t(syscall(SYS_gettid));
    struct sched_param sp;
    sp.sched_priority = 0;
    // The nice value is the user's and is never touched: a user who starts
    // a long run at a low priority keeps it, and nothing here could be
    // undone without privilege.  Only the policy changes, which an
    // unprivileged thread returns from freely.
    if (level < 0) return sched_setscheduler(tid, SCHED_BATCH, &sp) == 0 ? level : 0;
    sched_setscheduler(tid, SCHED_OTHER, &sp);
    return 0;
}
