// The profile pool: global list, in-use and spare lists, the memory limit
// and the swap files.
#include "tessolan/engines/wgprofilepool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/platform/zrfolders.h"

namespace {

const char kSwapSignature[] = "<VMPCacheHeader(1.0)>";
constexpr size_t kMinimumSpares = 20;
// Files kept beside profiles read back into memory, at most: each holds a
// descriptor, and the process has a limited number of them (often 1024).
constexpr int kMaxCleanCopies = 256;

// Never destroyed: profiles that outlive static destruction still find
// their lists.  The swap files have no names (see sendToCacheLocked): they
// go with their descriptors, at the latest when the process ends.
struct Pool {
    std::mutex listLock;  // the global list
    std::list<wgVMProfile*> all;
    std::mutex inUseLock;
    std::vector<wgVMProfile*> inUse;
    std::mutex spareLock;
    std::vector<wgVMProfile*> spare;
    std::atomic<double> limitMB{0.0};
    // Reservations are made one at a time, so two threads cannot both see
    // room for their profile and then both allocate.
    std::mutex reserveLock;
    std::atomic<long long> heldBytes{0};  // storage of all profiles in memory
    std::atomic<long long> peakBytes{0};
    std::atomic<long long> swapWrites{0};      // profiles sent to their files
    std::atomic<long long> swapWriteBytes{0};  // and the bytes written
    std::atomic<long long> swapKept{0};        // sent out to the file they were read from
    std::atomic<int> cleanCopies{0};           // files kept beside profiles in memory
    std::mutex dirLock;
    std::string swapDir;
};

Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

// Removes the swap files of this user's folder that no profile of this
// process made: a process ended by a signal or a crash leaves its files
// behind (every file is unlinked as soon as it is made, so only a file of
// an older program, or of a process stopped in the moment between the two
// calls, can be there).  Removing a name is safe even when its file is in
// use, since no profile reopens its file by name.
void sweepLeftoverSwapFiles(const std::string& dir)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const uid_t me = ::getuid();
    int removed = 0;
    // Bounded: a folder of this user's holds what this program put there.
    for (int k = 0; k < 1000000; ++k) {
        const dirent* e = ::readdir(d);
        if (!e) break;
        if (std::strncmp(e->d_name, "vmpcache", 8) != 0 || std::strlen(e->d_name) != 14) continue;
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
        if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
    }
    ::closedir(d);
    (void)removed;
}

void sweepOnce(const std::string& dir)
{
    static std::mutex m;
    static std::vector<std::string> swept;
    std::lock_guard<std::mutex> g(m);
    if (std::find(swept.begin(), swept.end(), dir) != swept.end()) return;
    swept.push_back(dir);
    sweepLeftoverSwapFiles(dir);
}

bool writeAll(int fd, const void* data, size_t n, off_t at)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        at += w;
    }
    return true;
}

bool readAll(int fd, void* data, size_t n, off_t at)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        at += r;
    }
    return true;
}

// Values an array of the given bounds holds; -1 for impossible bounds.
long long boundsCount(const int32_t* b)
{
    if (b[0] != 0 || b[2] != 0) return -1;
    if (b[1] == -1 && b[3] == -1) return 0;
    if (b[1] < 0 || b[3] < 0) return -1;
    const long long n = (static_cast<long long>(b[1]) + 1) * (static_cast<long long>(b[3]) + 1);
    return n <= kWgProfileBlocks * kWgProfileMaxPoints ? n : -1;
}

constexpr double kBytesPerMB = 1024.0 * 1024.0;

// A 128-bit hash of a profile's storage: two lanes of multiply-rotate over
// its bytes, each seeded with the sizes.  It tells whether the storage
// still holds what a kept file holds.
void storageHash(const std::vector<float>& re, const std::vector<float>& im, uint64_t out[2])
{
    uint64_t a = 0x9E3779B97F4A7C15ull ^ uint64_t(re.size()), b = 0xC2B2AE3D27D4EB4Full ^ (uint64_t(im.size()) << 1);
    auto rotl = [](uint64_t v, int r) { return (v << r) | (v >> (64 - r)); };
    auto lanes = [&](const std::vector<float>& v) {
        const size_t n = v.size();
        size_t i = 0;
        for (; i + 2 <= n; i += 2) {
            uint64_t w;
            std::memcpy(&w, v.data() + i, sizeof w);
            a = rotl(a ^ (w * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
            b = rotl(b + (w ^ 0x52DCE729ull), 27) * 0x9E3779B185EBCA87ull + a;
        }
        if (i < n) {
            uint32_t w;
            std::memcpy(&w, v.data() + i, sizeof w);
            a = rotl(a ^ (uint64_t(w) * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
            b = rotl(b + uint64_t(w), 27) * 0x9E3779B185EBCA87ull + a;
        }
    };
    lanes(re);
    lanes(im);
    a ^= a >> 33;
    a *= 0xFF51AFD7ED558CCDull;
    a ^= a >> 33;
    b ^= b >> 29;
    b *= 0xC4CEB9FE1A85EC53ull;
    b ^= b >> 32;
    out[0] = a;
    out[1] = b;
}

void notePeak(long long held)
{
    std::atomic<long long>& peak = pool().peakBytes;
    long long seen = peak.load();
    while (held > seen && !peak.compare_exchange_weak(seen, held)) {}
}

}  // namespace

namespace wgvmpdetail {
void listInsert(wgVMProfile* p, std::list<wgVMProfile*>::iterator& pos)
{
    Pool& P = pool();
    std::lock_guard<std::mutex> g(P.listLock);
    pos = P.all.insert(P.all.end(), p);
}
void listRemove(std::list<wgVMProfile*>::iterator pos)
{
    Pool& P = pool();
    std::lock_guard<std::mutex> g(P.listLock);
    P.all.erase(pos);
}
}  // namespace wgvmpdetail

// ---- settings ---------------------------------------------------------------------

// Without a limit of the user's, the profiles may hold half of what the
// process can have: the smaller of the machine's memory and the address
// space it may map (a cap set by the user's shell or a batch system).  The
// other half is for the solvers' and joints' own work.  Beyond it the
// least recently used profiles go to their cache files rather than the
// next allocation failing.
double wgMachineVMPMemoryLimitMB()
{
    static const double physMB = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
        return pages > 0 && size > 0 ? double(pages) * double(size) / kBytesPerMB : 0.0;
    }();
    double mb = physMB;
    struct rlimit r;
    if (::getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
        const double capMB = double(r.rlim_cur) / kBytesPerMB;
        if (mb <= 0 || capMB < mb) mb = capMB;
    }
    return mb > 0 ? 0.5 * mb : 0.0;
}

double wgEffectiveVMPMemoryLimitMB()
{
    const double user = pool().limitMB.load();
    return user > 0 ? user : wgMachineVMPMemoryLimitMB();
}

std::string wgVMPMemoryLimitText()
{
    char t[300];
    const double user = pool().limitMB.load(), held = double(pool().heldBytes.load()) / kBytesPerMB;
    if (user > 0)
        std::snprintf(t, sizeof t, "%.0f MB of mode profiles in memory; their limit is %.0f MB (moderamcache)", held,
                      user);
    else
        std::snprintf(t, sizeof t,
                      "%.0f MB of mode profiles in memory; their limit is %.0f MB (moderamcache 0: half of the "
                      "machine's memory or of the process's address-space cap, whichever is smaller)",
                      held, wgMachineVMPMemoryLimitMB());
    return t;
}

void wgSetVMPMemoryLimit(double megabytes)
{
    pool().limitMB.store(megabytes);
    // A lower limit holds from now on, not only from the next allocation.
    EnforceVMPMemoryLimit(nullptr);
}
double wgGetVMPMemoryLimit() { return pool().limitMB.load(); }

void wgSetVMPSwapDir(const char* dir)
{
    Pool& P = pool();
    std::lock_guard<std::mutex> g(P.dirLock);
    P.swapDir = dir ? dir : "";
}

std::string wgGetVMPSwapDir()
{
    Pool& P = pool();
    std::lock_guard<std::mutex> g(P.dirLock);
    if (!P.swapDir.empty()) return P.swapDir;
    std::string dir = SFHandler::getCacheDir().Chars();
    if (!dir.empty()) return dir;
    // No cache folder set up (a program without a project, a batch run):
    // a private folder of this user's in the temporary directory, so that
    // the limit still sends profiles to disk instead of failing.
    const char* tmp = std::getenv("TMPDIR");
    dir = tmp && *tmp ? tmp : "/tmp";
    return dir + "/tessolan-vmpcache-" + std::to_string(unsigned(::getuid()));
}

// ---- global list -------------------------------------------------------------------

void BringToFrontInGlobalList(wgVMProfile* p)
{
    Pool& P = pool();
    std::lock_guard<std::mutex> g(P.listLock);
    if (P.all.begin() != p->mListPos) P.all.splice(P.all.begin(), P.all, p->mListPos);
}

void EnforceVMPMemoryLimit(const wgVMProfile* except)
{
    Pool& P = pool();
    const bool own = P.limitMB.load() > 0;
    const double limitMB = own ? P.limitMB.load() : wgMachineVMPMemoryLimitMB();
    if (limitMB <= 0) return;
    // Under the machine's limit nothing needs to move while all profiles
    // together fit (the walk would count the same storage).
    if (!own && double(P.heldBytes.load()) <= limitMB * kBytesPerMB) return;
    // The walk holds the list lock throughout, so that no profile it meets
    // can be destroyed under it.  A profile whose lock is busy is in use
    // right now: it counts as held and is not waited for.
    std::lock_guard<std::mutex> g(P.listLock);
    double sum = 0;
    for (wgVMProfile* p : P.all) {
        if (p == except) continue;
        std::unique_lock<std::recursive_mutex> l(p->mLock, std::try_to_lock);
        if (!l.owns_lock()) continue;
        if (p->mLineCount.load() > 0 || p->mSwapFd >= 0 || p->mRe.empty()) continue;
        const double c = sum + p->memSizeLocked();
        if (c > limitMB) {
            p->sendToCacheLocked(false);
        } else {
            sum = c;
        }
    }
}

// ---- memory accounting -------------------------------------------------------------

long long wgVMProfile::storageBytesLocked() const
{
    return static_cast<long long>((mRe.capacity() + mIm.capacity()) * sizeof(float));
}

void wgVMProfile::settleLocked()
{
    const long long actual = storageBytesLocked();
    const long long grown = actual - mAccounted;
    if (grown == 0) return;
    mAccounted = actual;
    const long long held = pool().heldBytes.fetch_add(grown) + grown;
    if (grown > 0) notePeak(held);
}

void wgVMProfile::makeRoom(long long target, const wgVMProfile* a, const wgVMProfile* b)
{
    Pool& P = pool();
    std::lock_guard<std::mutex> g(P.listLock);
    // Least recently used first.  The list lock keeps every profile met
    // alive; a profile whose lock is busy is passed over rather than
    // waited for, so no lock order can be violated here.
    for (auto it = P.all.rbegin(); it != P.all.rend() && P.heldBytes.load() > target; ++it) {
        wgVMProfile* p = *it;
        if (p == a || p == b) continue;
        std::unique_lock<std::recursive_mutex> l(p->mLock, std::try_to_lock);
        if (!l.owns_lock()) continue;
        if (p->mLineCount.load() > 0 || p->mSwapFd >= 0 || p->mRe.empty()) continue;
        p->sendToCacheLocked(false);
    }
}

std::unique_lock<std::mutex> wgVMProfile::reserveRoom(const wgVMProfile* alsoExcept)
{
    Pool& P = pool();
    // While the profiles fit well within the machine's limit there is
    // nothing to reserve: concurrent allocations do not wait for each
    // other.  (A limit set meanwhile is enforced by its setter.)
    if (!(P.limitMB.load() > 0)) {
        const double machine = wgMachineVMPMemoryLimitMB();
        if (!(machine > 0) || double(P.heldBytes.load()) < 0.75 * machine * kBytesPerMB)
            return std::unique_lock<std::mutex>();
    }
    std::unique_lock<std::mutex> r(P.reserveLock);
    const double limitMB = wgEffectiveVMPMemoryLimitMB();
    if (limitMB > 0) {
        long long own;
        {
            std::lock_guard<std::recursive_mutex> l(mLock);
            own = mAccounted;
        }
        makeRoom(static_cast<long long>(limitMB * kBytesPerMB) + own, this, alsoExcept);
    }
    return r;
}

void wgResetVMPoolPeak()
{
    Pool& P = pool();
    P.peakBytes.store(P.heldBytes.load());
}

wgVMPoolCounts wgGetVMPoolCounts()
{
    Pool& P = pool();
    wgVMPoolCounts r;
    r.heldMB = double(P.heldBytes.load()) / kBytesPerMB;
    r.peakMB = double(P.peakBytes.load()) / kBytesPerMB;
    {
        std::lock_guard<std::mutex> g(P.listLock);
        for (wgVMProfile* p : P.all) {
            std::lock_guard<std::recursive_mutex> l(p->mLock);
            ++r.live;
            if (p->mSwapFd >= 0)
                ++r.swapped;
            else
                r.inMemoryMB += p->memSizeLocked();
        }
    }
    {
        std::lock_guard<std::mutex> g(P.inUseLock);
        r.inUse = static_cast<long>(P.inUse.size());
    }
    std::lock_guard<std::mutex> g(P.spareLock);
    r.spare = static_cast<long>(P.spare.size());
    r.swapWrites = P.swapWrites.load();
    r.swapWriteMB = double(P.swapWriteBytes.load()) / kBytesPerMB;
    r.swapKept = P.swapKept.load();
    return r;
}

// ---- pool ------------------------------------------------------------------------------

wgVMProfile* wgFindInUseVMP(const CheckSum& key, std::complex<double> beta)
{
    if (key == CheckSum()) return nullptr;  // the empty checksum names nothing
    Pool& P = pool();
    std::lock_guard<std::mutex> g(P.inUseLock);
    for (wgVMProfile* p : P.inUse) {
        if (p->managedGuard != wgVMProfile::kGuard) {
            ZRCODEERROR("vmp heap corrupt");
            return nullptr;
        }
        // Counts change only under this lock, so a listed profile holds at
        // least one reference and cannot be deleted while we take one.
        if (p->checksum == key && p->hasBeta() && p->getBeta() == beta) {
            p->refCount.fetch_add(1);
            if (wgDebugLevel & 0x80) lprintf("reusing vmp from inuseVMPs cache\n");
            return p;
        }
    }
    return nullptr;
}

wgVMProfile* wgAcquireVMP(const wgProfileGrid& grid, bool complex)
{
    Pool& P = pool();
    std::lock_guard<std::mutex> s(P.spareLock);
    wgVMProfile* got = nullptr;
    for (size_t k = P.spare.size(); k-- > 0;) {
        wgVMProfile* p = P.spare[k];
        if (p->aliveGuard != wgVMProfile::kGuard) {
            ZRCODEERROR("");
            return nullptr;
        }
        if (p->grid == grid && p->isComplex == complex) {
            got = p;
            P.spare.erase(P.spare.begin() + static_cast<long>(k));
            break;
        }
    }
    if (!got && !P.spare.empty()) {
        got = P.spare.front();
        P.spare.erase(P.spare.begin());
    }
    if (!got) {
        try {
            got = new wgVMProfile;
        } catch (const std::bad_alloc&) {
            zrOutOfMemory(nullptr, "Not enough memory to build mode profile");
            return nullptr;
        }
        got->managedGuard = wgVMProfile::kGuard;
    }
    std::lock_guard<std::mutex> u(P.inUseLock);
    got->refCount.fetch_add(1);
    P.inUse.push_back(got);
    return got;
}

void wgRefVMP(wgVMProfile* p)
{
    if (!p) return;
    std::lock_guard<std::mutex> g(pool().inUseLock);
    if (p->refCount.load() < 1) {
        ZRCODEERROR("wgRefVMP");
        return;
    }
    p->refCount.fetch_add(1);
}

void unref(wgVMProfile* p)
{
    if (!p) return;
    Pool& P = pool();
    size_t inUseCount;
    {
        // Lowered and taken off the list in one step: a finder can never
        // pick up a profile whose last reference is going.
        std::lock_guard<std::mutex> g(P.inUseLock);
        if (p->refCount.load() < 1) {
            ZRCODEERROR("unref(wgVMProfile* vmpPtr) 1");
            return;
        }
        if (p->refCount.fetch_sub(1) - 1 != 0) return;
        auto it = std::find(P.inUse.rbegin(), P.inUse.rend(), p);
        if (it == P.inUse.rend()) {
            ZRCODEERROR("unref(wgVMProfile* vmpPtr) 2");
            return;
        }
        P.inUse.erase(std::next(it).base());
        inUseCount = P.inUse.size();
        p->checksum = CheckSum();
    }
    const size_t limit = std::max(kMinimumSpares, inUseCount / 3);
    {
        std::lock_guard<std::mutex> s(P.spareLock);
        if (P.spare.size() <= limit) {
            P.spare.push_back(p);
            return;
        }
    }
    if (p->managedGuard != wgVMProfile::kGuard) {
        ZRCODEERROR("VMP heap corrupt");
        return;
    }
    p->managedGuard = 0;
    delete p;
}

void wgSetVMPKey(wgVMProfile* p, const CheckSum& key)
{
    if (!p) return;
    std::lock_guard<std::mutex> g(pool().inUseLock);
    p->checksum = key;
}

void wgFreeSpareVMPs()
{
    Pool& P = pool();
    std::vector<wgVMProfile*> spares;
    {
        std::lock_guard<std::mutex> s(P.spareLock);
        spares.swap(P.spare);
    }
    for (wgVMProfile* p : spares) {
        p->managedGuard = 0;
        delete p;
    }
}

// ---- swap files --------------------------------------------------------------------------

bool wgVMProfile::isSwapped()
{
    std::lock_guard<std::recursive_mutex> l(mLock);
    return mSwapFd >= 0;
}

std::string wgVMProfile::swapFileName()
{
    std::lock_guard<std::recursive_mutex> l(mLock);
    return mSwapName;
}

VMPCacheHeader wgVMProfile::swapHeader()
{
    std::lock_guard<std::recursive_mutex> l(mLock);
    return mSwapHeader;
}

void wgVMProfile::DeleteCacheFile()
{
    std::lock_guard<std::recursive_mutex> l(mLock);
    deleteCacheFileLocked();
}

void wgVMProfile::dropCleanCopyLocked()
{
    if (mCleanFd < 0) return;
    ::close(mCleanFd);
    mCleanFd = -1;
    mCleanName.clear();
    pool().cleanCopies.fetch_sub(1);
}

void wgVMProfile::deleteCacheFileLocked()
{
    // The files have no names any more (see sendToCacheLocked): closing
    // them frees them.
    dropCleanCopyLocked();
    if (mSwapFd < 0) return;
    ::close(mSwapFd);
    mSwapFd = -1;
    mSwapName.clear();
    std::memset(&mSwapHeader, 0, sizeof mSwapHeader);
}

void wgVMProfile::SendToCache()
{
    std::lock_guard<std::recursive_mutex> l(mLock);
    sendToCacheLocked(true);
}

bool wgVMProfile::sendToCacheLocked(bool report)
{
    if (mLineCount.load() > 0 || mSwapFd >= 0) {
        if (report) ZRCODEERROR("SendToCache");
        return false;
    }
    if (wgMsgLevel >= 3) lprintf("sending VMP to cache...");
    const int32_t reB[4] = {0, mRows - 1, 0, mCols - 1};
    const int32_t imB[4] = {0, mIm.empty() ? -1 : mImRows - 1, 0, mIm.empty() ? -1 : mImCols - 1};
    if (mCleanFd >= 0) {
        // Read back from a file and, by its hash, unchanged since: the file
        // still holds it, and nothing is written.
        uint64_t h[2];
        storageHash(mRe, mIm, h);
        if (h[0] == mCleanHash[0] && h[1] == mCleanHash[1] &&
            std::memcmp(reB, mCleanHeader.reBounds, sizeof reB) == 0 &&
            std::memcmp(imB, mCleanHeader.imBounds, sizeof imB) == 0) {
            mSwapFd = mCleanFd;
            mSwapName = mCleanName;
            mSwapHeader = mCleanHeader;
            mCleanFd = -1;
            mCleanName.clear();
            pool().cleanCopies.fetch_sub(1);
            std::vector<float>().swap(mRe);
            std::vector<float>().swap(mIm);
            settleLocked();
            pool().swapKept.fetch_add(1);
            if (wgMsgLevel >= 3) lprintf("done\n");
            return true;
        }
        dropCleanCopyLocked();
    }
    const std::string dir = wgGetVMPSwapDir();
    std::string why;
    if (dir.empty() || !zrPlatformEnsurePrivateDir(dir.c_str(), &why)) {
        zrerr().set("unable to write to VMPcachefile \"%s\"\n", (dir + "/vmpcache").c_str());
        return false;
    }
    std::string name = dir + "/vmpcacheXXXXXX";
    // Created exclusively (never through an existing name or link) in a
    // folder only this user can enter; the descriptor is kept until the
    // file is removed, so it is never reopened by name.
    sweepOnce(dir);
    const int fd = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) {
        zrerr().set("unable to write to VMPcachefile \"%s\"\n", name.c_str());
        return false;
    }
    // Its name goes at once: the descriptor is all the profile needs, and a
    // process ended by a signal or a crash leaves nothing on the disk.
    ::unlink(name.c_str());
    VMPCacheHeader h{};
    std::memcpy(h.signature, kSwapSignature, sizeof kSwapSignature);
    std::memcpy(h.reBounds, reB, sizeof reB);
    std::memcpy(h.imBounds, imB, sizeof imB);
    const size_t reBytes = mRe.size() * sizeof(float), imBytes = mIm.size() * sizeof(float);
    const bool ok = writeAll(fd, &h, sizeof h, 0) && writeAll(fd, mRe.data(), reBytes, sizeof h) &&
                    writeAll(fd, mIm.data(), imBytes, static_cast<off_t>(sizeof h + reBytes));
    if (!ok) {
        zrerr().set("unable to write to VMPcachefile \"%s\"\n", name.c_str());
        ::close(fd);
        return false;
    }
    pool().swapWrites.fetch_add(1);
    pool().swapWriteBytes.fetch_add(static_cast<long long>(sizeof h + reBytes + imBytes));
    mSwapFd = fd;
    mSwapName = name;
    mSwapHeader = h;
    std::vector<float>().swap(mRe);
    std::vector<float>().swap(mIm);
    settleLocked();
    if (wgMsgLevel >= 3) lprintf("done\n");
    return true;
}

bool wgVMProfile::LoadFromCache()
{
    {
        std::lock_guard<std::recursive_mutex> l(mLock);
        if (mSwapFd < 0) return false;
    }
    if (wgMsgLevel >= 3) lprintf("loading VMP from cache...");
    bool loaded = false;
    for (int attempt = 0;; ++attempt) {
        bool outOfMemory = false;
        {
            // Room first, then the read: the limit holds while the file is read.
            std::unique_lock<std::mutex> room = reserveRoom();
            std::lock_guard<std::recursive_mutex> l(mLock);
            loaded = loadFromCacheLocked(&outOfMemory);
        }
        if (!outOfMemory) break;
        if (attempt > 0) {
            // The profile stays in its file, whole, for a later read.
            zrOutOfMemory(nullptr, "Not enough memory to build mode profile\n%s\n", wgVMPMemoryLimitText().c_str());
            return false;
        }
        // Out of memory below the pool's limit (the solvers' own work took
        // the rest): every other profile goes to its cache file, then one
        // more try.  No lock of this profile is held here, as makeRoom
        // takes the pool's list lock.
        makeRoom(0, this, nullptr);
    }
    if (loaded) {
        if (wgMsgLevel >= 3) lprintf("done\n");
        BringToFrontInGlobalList(this);
    }
    return loaded;
}

bool wgVMProfile::loadFromCacheKeepingFile(std::vector<float>& re, std::vector<float>& im, bool* outOfMemory)
{
    VMPCacheHeader h;
    if (!readAll(mSwapFd, &h, sizeof h, 0)) {
        zrerr().set("unable to read from VMPcachefile \"%s\"\n", mSwapName.c_str());
        return false;
    }
    const void* zero = std::memchr(h.signature, 0, sizeof h.signature);
    if (!zero || std::strcmp(h.signature, kSwapSignature) != 0) {
        char seen[33];
        std::memcpy(seen, h.signature, 32);
        seen[32] = 0;
        zrerr().set("Expected \"%s\" signature in vmp cache file\nBut was \"%s\"", kSwapSignature, seen);
        return false;
    }
    const long long nre = boundsCount(h.reBounds), nim = boundsCount(h.imBounds);
    if (std::memcmp(h.reBounds, mSwapHeader.reBounds, sizeof h.reBounds) != 0 ||
        std::memcmp(h.imBounds, mSwapHeader.imBounds, sizeof h.imBounds) != 0 || nre < 0 || nim < 0) {
        zrerr().set("incompatible data in vmp cache file\n");
        return false;
    }
    try {
        re.resize(static_cast<size_t>(nre));
        im.resize(static_cast<size_t>(nim));
    } catch (const std::bad_alloc&) {
        std::vector<float>().swap(re);
        std::vector<float>().swap(im);
        if (outOfMemory)
            *outOfMemory = true;
        else
            zrOutOfMemory(nullptr, "Not enough memory to build mode profile\n%s\n", wgVMPMemoryLimitText().c_str());
        return false;
    }
    const size_t reBytes = re.size() * sizeof(float);
    if (!readAll(mSwapFd, re.data(), reBytes, sizeof h) ||
        !readAll(mSwapFd, im.data(), im.size() * sizeof(float), static_cast<off_t>(sizeof h + reBytes))) {
        zrerr().set("incompatible data in vmp cache file\n");
        return false;
    }
    return true;
}

bool wgVMProfile::loadFromCacheLocked(bool* outOfMemory)
{
    if (mSwapFd < 0) return false;
    std::vector<float> re, im;
    bool noRoom = false;
    const bool read = loadFromCacheKeepingFile(re, im, &noRoom);
    if (noRoom) {
        if (outOfMemory) {
            *outOfMemory = true;
            return false;
        }
        zrOutOfMemory(nullptr, "Not enough memory to build mode profile\n%s\n", wgVMPMemoryLimitText().c_str());
        return false;
    }
    if (read) {
        mRe.swap(re);
        mIm.swap(im);
        mRows = mSwapHeader.reBounds[1] + 1;
        mCols = mSwapHeader.reBounds[3] + 1;
        mImRows = mSwapHeader.imBounds[1] + 1;
        mImCols = mSwapHeader.imBounds[3] + 1;
        settleLocked();
        // The file is kept as the storage's clean copy (see mCleanFd), as
        // long as the kept files leave the process descriptors enough.
        dropCleanCopyLocked();
        if (pool().cleanCopies.fetch_add(1) < kMaxCleanCopies) {
            mCleanFd = mSwapFd;
            mCleanName = mSwapName;
            mCleanHeader = mSwapHeader;
            storageHash(mRe, mIm, mCleanHash);
            mSwapFd = -1;
            mSwapName.clear();
            std::memset(&mSwapHeader, 0, sizeof mSwapHeader);
            return true;
        }
        pool().cleanCopies.fetch_sub(1);
    } else {
        // A damaged file is never read: the profile holds no field any
        // more and its owner builds it again.
        freeStorage();
        allocated = false;
        components = 0;
    }
    deleteCacheFileLocked();
    return true;
}
