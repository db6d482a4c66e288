#include "zrcore/platform/zrplatform.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string zrPlatformTempDir()
{
    const char* env = std::getenv("TMPDIR");
    std::string dir;
    struct stat st;
    if (env && *env && ::stat(env, &st) == 0 && S_ISDIR(st.st_mode))
        dir = env;
    else
        dir = "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string zrPlatformMakeTempFile(const char* prefix)
{
    std::string name = zrPlatformTempDir();
    if (name != "/") name += '/';
    for (const char* p = prefix ? prefix : ""; *p; ++p) name += (*p == '/') ? '_' : *p;
    name += "XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return std::string();
    ::close(fd);
    return std::string(buf.data());
}

std::string zrPlatformGetCWD()
{
    std::vector<char> buf(512);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
        buf.resize(buf.size() * 2);
    }
}

bool zrPlatformSetCWD(const char* dir) { return dir && ::chdir(dir) == 0; }

bool zrPlatformPathExists(const char* name)
{
    struct stat st;
    return name && ::stat(name, &st) == 0;
}

bool zrPlatformSameFile(const char* a, const char* b)
{
    struct stat sa, sb;
    return a && b && ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

long long zrPlatformFileModTime(const char* name)
{
    struct stat st;
    if (!name || ::stat(name, &st) != 0) return 0;
    return static_cast<long long>(st.st_mtime);
}

std::uint64_t zrPlatformMonotonicMicros()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

void zrPlatformKeepFreedHeap()
{
    // Under an address-space cap (ulimit -v) memory kept free is address
    // space lost: a heap holding what a large computation freed, in holes
    // between the few blocks still in use, cannot give it back, and
    // allocations of other sizes (the factorisations' large blocks are
    // mappings of their own) no longer fit under the cap.  A request
    // refused for memory then left the process unable to do what it did
    // before.  So under a cap every block from 256 KB on is a mapping of its
    // own, given back when freed, and the heap's free top beyond 1 MB goes
    // back at once.
    struct rlimit r;
    if (::getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
        return;
    }
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

namespace {

// Under an address-space cap (ulimit -v, as batch systems set it) every
// thread that allocates gets a heap arena of its own, and each arena keeps
// 64 MB of the cap for itself however little it holds.  How many threads
// happened to allocate then decides whether a large solve fits, and it
// differs from run to run.  Under a cap the process keeps one arena, so
// the address space in use is what the heap holds.  Set as the library
// loads, before any thread of the program has allocated.
struct OneArenaUnderACap {
    OneArenaUnderACap()
    {
        struct rlimit r;
        if (::getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
    }
} gOneArenaUnderACap;

}  // namespace

