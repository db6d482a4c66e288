/*
 * Locates and prepares a private cache folder and gives the file operations for keeping state in
 * it. A new state file is written through a temporary file in the same folder, so that the final
 * rename stays within one file system. The content comparison needs the temporary stream still
 * open, so it comes before the sync and close, and the rename comes last. Failures are reported by
 * return value, and descriptors opened here are closed on the failing paths.
 */
#include "zrcore/platform/zrfolders.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string zrPlatformUserCacheDir(const char* program)
{
    std::string base;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative value is ignored, since the folder would then depend on the working directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            struct passwd* pw = getpwuid(geteuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return std::string();
        base = std::string(home) + "/.cache";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (program && *program) base += std::string("/") + program;
    return base;
}

bool zrPlatformEnsurePrivateDir(const char* dir, std::string* why)
{
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (!dir || !*dir) return fail("no folder given");
    std::string path(dir);
    while (path.size() > 1 && path.back() == '/') path.pop_back();

    // Create the missing levels from the top down.
    std::vector<std::string> levels;
    // Starting at 1 keeps the root slash from giving an empty level: "/home/u/.cache" yields
    // "/home", "/home/u" and "/home/u/.cache".
    for (size_t p = 1; p <= path.size(); ++p)
        if (p == path.size() || path[p] == '/') levels.push_back(path.substr(0, p));
    for (const std::string& level : levels) {
        struct stat st;
        if (lstat(level.c_str(), &st) == 0) continue;
        if (errno != ENOENT) return fail(level + ": " + std::strerror(errno));
        // EEXIST means that another process made the level after the lstat above, which is as good
        // as making it here.
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return fail(level + ": " + std::strerror(errno));
    }

    struct stat st;
    // Looked at afresh, whoever made it; lstat shows a link itself, where stat would show its
    // target.
    if (lstat(path.c_str(), &st) != 0) return fail(path + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return fail(path + " is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return fail(path + " is not a folder");
    if (st.st_uid != geteuid()) return fail(path + " belongs to another user");
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return fail(path + ": " + std::strerror(errno));
    return true;
}

bool zrPlatformNameTaken(const char* name)
{
    struct stat st;
    return name && lstat(name, &st) == 0;
}

FILE* zrPlatformOpenNoFollow(const char* path, const char* mode)
{
    if (!path || !*path || !mode) return nullptr;
    int fd;
    if (mode[0] == 'r')
        fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    else if (mode[0] == 'w')
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    else
        return nullptr;
    if (fd < 0) return nullptr;
    struct stat st;
    // Checked on the open descriptor, so the answer is about the very file that will be used, even
    // if the name changes meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, mode[0] == 'r' ? "rb" : "wb");
    // The stream owns the descriptor only once fdopen succeeds.
    if (!f) close(fd);
    return f;
}

FILE* zrPlatformCreateTempIn(const char* dir, const char* prefix, std::string& name)
{
    name.clear();
    if (!dir || !*dir) return nullptr;
    std::string pattern = std::string(dir) + "/" + (prefix ? prefix : "") + "XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(buf.data());
        return nullptr;
    }
    name = buf.data();
    return f;
}

bool zrPlatformSyncClose(FILE* f)
{
    if (!f) return false;
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    // fflush only hands the bytes to the kernel; this waits for the disk, so that a later rename
    // cannot put a name on data not yet stored.
    if (ok && fdatasync(fileno(f)) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

bool zrPlatformSameFileContent(FILE* f, const char* name)
{
    if (!f || !name || !*name || std::fflush(f) != 0 || std::ferror(f)) return false;
    const int fd = fileno(f);
    struct stat mine;
    if (fd < 0 || fstat(fd, &mine) != 0) return false;
    const int other = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (other < 0) return false;
    struct stat theirs;
    // The inode test refuses f's own file under that name, which would otherwise match itself
    // trivially.
    bool same = fstat(other, &theirs) == 0 && S_ISREG(theirs.st_mode) && theirs.st_nlink == 1 &&
                theirs.st_size == mine.st_size && (theirs.st_mode & 07777) == (mine.st_mode & 07777) &&
                theirs.st_uid == mine.st_uid && theirs.st_gid == mine.st_gid &&
                (theirs.st_dev != mine.st_dev || theirs.st_ino != mine.st_ino);
    // Reads that fail or come up short count as a difference.
    auto readAt = [](int d, char* b, size_t n, off_t at) {
        size_t got = 0;
        while (got < n) {
            // pread leaves the file offset alone, so the caller can go on writing to f after the
            // comparison.
            const ssize_t k = pread(d, b + got, n - got, at + static_cast<off_t>(got));
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            got += static_cast<size_t>(k);
        }
        return true;
    };
    const size_t kChunk = 1 << 16;
    std::vector<char> a(same ? kChunk : 0), b(same ? kChunk : 0);
    // For 150000 bytes the rounds take 65536, 65536 and 18928; two empty files match without a
    // round.
    for (off_t at = 0; same && at < mine.st_size;) {
        const size_t n = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kChunk), mine.st_size - at));
        same = readAt(fd, a.data(), n, at) && readAt(other, b.data(), n, at) && std::memcmp(a.data(), b.data(), n) == 0;
        at += static_cast<off_t>(n);
    }
    close(other);
    return same;
}

bool zrPlatformReplaceFile(const char* from, const char* to) { return from && to && std::rename(from, to) == 0; }

bool zrPlatformRemoveFile(const char* name) { return name && unlink(name) == 0; }

void* zrPlatformModuleOf(const void* address)
{
    Dl_info info;
    if (!dladdr(address, &info)) return nullptr;
    // The module's load address serves as the handle, so two addresses in one library give equal
    // results.
    return info.dli_fbase;
}
