#include "zrcore/base/zrlock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

// Pool workers use their pool index (1 .. n-1, n capped below this value);
// other threads get ids from here up, unique while they live.
constexpr int kFirstOutsideId = 1024;
// The owner field of a lock word holds id + 1 in 16 bits.
constexpr int kMaxId = 65534;

constexpr uint32_t kCountMask = 0xffffu;
constexpr uint32_t kOwnerMask = 0xffff0000u;

std::atomic<uint32_t> gSpinCount{0};

thread_local int tlLockId = -1;

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The thread that loads the library counts as the main thread (id 0).  The
// function-local static makes the answer right even for locks taken by
// other static objects before this file's own are built.
pid_t loadingTid()
{
    static const pid_t tid = currentTid();
    return tid;
}
[[maybe_unused]] const pid_t gLoadingTidAtLoad = loadingTid();

// Ids of threads outside the pool, recycled when a thread ends.  Never
// destroyed: threads may end after the library's static objects are gone.
struct IdPool {
    std::mutex lock;
    std::vector<int> freeIds;
    int next = kFirstOutsideId;
};
IdPool& idPool()
{
    static IdPool* pool = new IdPool;
    return *pool;
}

struct IdReturner {
    int id = -1;
    ~IdReturner()
    {
        if (id < 0) return;
        IdPool& p = idPool();
        std::lock_guard<std::mutex> g(p.lock);
        p.freeIds.push_back(id);
    }
};
thread_local IdReturner tlIdReturner;

int allocateOutsideId()
{
    IdPool& p = idPool();
    int id;
    {
        std::lock_guard<std::mutex> g(p.lock);
        if (!p.freeIds.empty()) {
            id = p.freeIds.back();
            p.freeIds.pop_back();
        } else if (p.next <= kMaxId) {
            id = p.next++;
        } else {
            id = -1;
        }
    }
    if (id < 0) exitfn(1, "Too many threads hold lock identities (%d)", kMaxId - kFirstOutsideId + 1);
    tlIdReturner.id = id;
    return id;
}

inline uint32_t ownerBits(int id) { return static_cast<uint32_t>(id + 1) << 16; }

inline bool casFromZero(int32_t* word, uint32_t v)
{
    int32_t expected = 0;
    return __atomic_compare_exchange_n(word, &expected, static_cast<int32_t>(v), false, __ATOMIC_ACQUIRE,
                                       __ATOMIC_RELAXED);
}

inline uint32_t load(const int32_t* word) { return static_cast<uint32_t>(__atomic_load_n(word, __ATOMIC_RELAXED)); }

// Raises the count of a word the caller owns (only the owner writes it).
inline void raiseCount(int32_t* word, uint32_t cur)
{
    if ((cur & kCountMask) == kCountMask) throw zrTaskErr("Bad spin-lock");  // nesting beyond 65535
    __atomic_store_n(word, static_cast<int32_t>(cur + 1), __ATOMIC_RELAXED);
}

}  // namespace

int zrLockThreadId()
{
    int id = tlLockId;
    if (id >= 0) return id;
    id = currentTid() == loadingTid() ? 0 : allocateOutsideId();
    tlLockId = id;
    return id;
}

void zrBindLockThreadId(int id) { tlLockId = id; }

uint32_t zrGetSpinCount() { return gSpinCount.load(std::memory_order_relaxed); }
void zrResetSpinCount() { gSpinCount.store(0, std::memory_order_relaxed); }

namespace zrspin {

void Enter(int32_t* word)
{
    const uint32_t owner = ownerBits(zrLockThreadId());
    if (casFromZero(word, owner | 1u)) return;
    uint32_t failed = 0;
    for (;;) {
        const uint32_t cur = load(word);
        if ((cur & kOwnerMask) == owner) {
            raiseCount(word, cur);
            break;
        }
        ++failed;
        zrCpuPause();
        // Test before the compare-and-swap so that waiters do not keep
        // stealing the cache line from the owner.
        if (load(word) == 0 && casFromZero(word, owner | 1u)) break;
    }
    if (failed) gSpinCount.fetch_add(failed, std::memory_order_relaxed);
}

bool TryEnter(int32_t* word)
{
    const uint32_t owner = ownerBits(zrLockThreadId());
    if (casFromZero(word, owner | 1u)) return true;
    const uint32_t cur = load(word);
    if ((cur & kOwnerMask) != owner) return false;
    raiseCount(word, cur);
    return true;
}

void Exit(int32_t* word)
{
    const uint32_t cur = load(word);
    const uint32_t count = cur & kCountMask;
    // A free word stays free (and usable) rather than being corrupted.
    if (count == 0) throw zrTaskErr("Bad spin-lock");
    if (count == 1)
        __atomic_exchange_n(word, 0, __ATOMIC_RELEASE);
    else
        __atomic_store_n(word, static_cast<int32_t>(cur - 1), __ATOMIC_RELAXED);
}

}  // namespace zrspin

// --- zrCritSection ---------------------------------------------------------

struct zrCritSection::Section {
    std::recursive_mutex mutex;
};

zrCritSection::zrCritSection() : mSection(std::make_shared<Section>()) {}
zrCritSection::zrCritSection(const char* aName) : zrLockBase(aName), mSection(std::make_shared<Section>()) {}
zrCritSection::zrCritSection(const zrCritSection& o) : zrLockBase(o), mSection(o.mSection) {}
zrCritSection& zrCritSection::operator=(const zrCritSection& o)
{
    zrLockBase::operator=(o);
    mSection = o.mSection;
    return *this;
}
zrCritSection::~zrCritSection() = default;

void zrCritSection::Enter(const char*) { Enter(); }

void zrCritSection::Enter()
{
    // Spin a while before blocking, as short sections are the common case.
    for (int i = 0; i < 8000; ++i) {
        if (mSection->mutex.try_lock()) return;
        zrCpuPause();
    }
    mSection->mutex.lock();
}

void zrCritSection::Exit() { mSection->mutex.unlock(); }

void zrCritSection::Reset() { ZRCODEERROR("zrCritSection cannot be reset"); }

// --- zrTestLock --------------------------------------------------------------

zrTestLock::zrTestLock(const char* aName) : zrLockBase(aName), mCount(0), mOwner(0), mOwnerMsg("") {}

zrTestLock::zrTestLock(const zrTestLock& o)
    : zrLockBase(o), mCount(o.mCount.load()), mOwner(o.mOwner.load()), mOwnerMsg(o.mOwnerMsg.load())
{}

zrTestLock& zrTestLock::operator=(const zrTestLock& o)
{
    zrLockBase::operator=(o);
    mCount.store(o.mCount.load());
    mOwner.store(o.mOwner.load());
    mOwnerMsg.store(o.mOwnerMsg.load());
    return *this;
}

void zrTestLock::Enter(const char* msg)
{
    if (!msg) msg = "";
    const int me = zrLockThreadId();
    if (mCount.fetch_add(1) == 0) {
        mOwner.store(me);
        mOwnerMsg.store(msg);
        return;
    }
    const int owner = mOwner.load();
    if (owner != me)
        exitfn(1, "Fatal thread collision 1 in %s; LockingThreadId=%d myThreadId=%d lockMsg=%s myMsg=%s", name, owner,
               me, mOwnerMsg.load(), msg);
}

void zrTestLock::Exit()
{
    if (mOwner.load() != zrLockThreadId()) exitfn(1, "Fatal thread collision 2 in %s", name);
    if (mCount.fetch_sub(1) - 1 < 0) exitfn(1, "Bad spin-lock in %s", name);
}

// --- TestLog -------------------------------------------------------------------

TestLog theTestLog;

TestLog::TestLog() : mCount(0) { std::memset(mEntries, 0, sizeof mEntries); }

void TestLog::Append(const char* format, ...)
{
    uint32_t cur = mCount.load();
    while (!mCount.compare_exchange_weak(cur, (cur + 1) % NumEntries)) {}
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(mEntries[cur], EntrySize, format, ap);
    va_end(ap);
}

void TestLog::Dump(const char* path)
{
    FILE* f = std::fopen(path, "w");
    if (!f) return;
    const uint32_t start = mCount.load();
    for (uint32_t i = 0; i < NumEntries; ++i) {
        const char* e = mEntries[(start + i) % NumEntries];
        std::fwrite(e, 1, strnlen(e, EntrySize), f);
        std::fputc('\n', f);
    }
    std::fclose(f);
}
