// Locks and atomics shared by the main thread and the worker pool.
//
// The spin locks are recursive for their owner and never yield: the guarded
// sections are short and the pool's threads are few.  A held lock word reads
// (owner id + 1) * 65536 + recursion count; 0 means free.
#ifndef ZRCORE_BASE_ZRLOCK_H
#define ZRCORE_BASE_ZRLOCK_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <atomic>
#include <cstdint>
#include <memory>

// Processor pause between spin attempts.
inline void zrCpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// Identity of the calling thread as the locks see it: 0 for the main thread,
// the pool index (1 .. n-1) for a pool worker, and for every other thread a
// unique id (1024 or above) handed out on its first use and recycled when the
// thread ends.  Two threads alive at the same time never share an id.
int zrLockThreadId();

// For the worker pool only: binds the calling thread's lock identity to its
// pool index when a worker starts.
void zrBindLockThreadId(int id);

// Process-wide count of failed spin attempts (the pool's statistics turn it
// into seconds).
uint32_t zrGetSpinCount();
void zrResetSpinCount();

class zrLockBase {
public:
    zrLockBase() : name("") {}
    explicit zrLockBase(const char* aName) : name(aName ? aName : "") {}
    zrLockBase(const zrLockBase& o) : name(o.name) {}
    zrLockBase& operator=(const zrLockBase& o)
    {
        name = o.name;
        return *this;
    }
    virtual ~zrLockBase() = default;

    virtual void Enter(const char* msg) = 0;
    virtual void Enter() = 0;
    virtual void Exit() = 0;
    virtual void Reset() = 0;

    const char* getName() const { return name; }

protected:
    const char* name;  // not owned
};

// The word-level operations behind zrSpinLock and zrSpinLockI.
namespace zrspin {
void Enter(int32_t* word);
bool TryEnter(int32_t* word);
void Exit(int32_t* word);  // throws zrTaskErr("Bad spin-lock") on a free word
inline int32_t Read(const int32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
inline void Reset(int32_t* word) { __atomic_store_n(word, 0, __ATOMIC_RELEASE); }
}  // namespace zrspin

class zrSpinLock : public zrLockBase {
public:
    zrSpinLock() : mWord(0) {}
    explicit zrSpinLock(const char* aName) : zrLockBase(aName), mWord(0) {}
    zrSpinLock(const zrSpinLock& o) : zrLockBase(o), mWord(zrspin::Read(&o.mWord)) {}
    zrSpinLock& operator=(const zrSpinLock& o)
    {
        zrLockBase::operator=(o);
        __atomic_store_n(&mWord, zrspin::Read(&o.mWord), __ATOMIC_RELEASE);
        return *this;
    }

    void Enter(const char*) override { zrspin::Enter(&mWord); }
    void Enter() override { zrspin::Enter(&mWord); }
    void Exit() override { zrspin::Exit(&mWord); }
    void Reset() override { zrspin::Reset(&mWord); }
    bool TryEnter() { return zrspin::TryEnter(&mWord); }

    // The lock word as it stands (owner id + 1) * 65536 + count.
    int32_t getWord() const { return zrspin::Read(&mWord); }

private:
    int32_t mWord;
};

// A spin lock over a word owned by the caller (for example a field of the
// guarded object), so that the lock object itself can be a short-lived local.
class zrSpinLockI : public zrLockBase {
public:
    explicit zrSpinLockI(int32_t* word) : mWord(word) {}
    zrSpinLockI(int32_t* word, const char* aName) : zrLockBase(aName), mWord(word) {}
    zrSpinLockI(const zrSpinLockI& o) : zrLockBase(o), mWord(o.mWord) {}
    zrSpinLockI& operator=(const zrSpinLockI& o)
    {
        zrLockBase::operator=(o);
        mWord = o.mWord;
        return *this;
    }

    void Enter(const char*) override { zrspin::Enter(mWord); }
    void Enter() override { zrspin::Enter(mWord); }
    void Exit() override { zrspin::Exit(mWord); }
    void Reset() override { zrspin::Reset(mWord); }
    bool TryEnter() { return zrspin::TryEnter(mWord); }
    int32_t getWord() const { return zrspin::Read(mWord); }

private:
    int32_t* mWord;
};

// A recursive lock that blocks instead of spinning, for longer sections.
// Copies share one underlying lock, which the last copy releases.
class zrCritSection : public zrLockBase {
public:
    zrCritSection();
    explicit zrCritSection(const char* aName);
    zrCritSection(const zrCritSection& o);
    zrCritSection& operator=(const zrCritSection& o);
    ~zrCritSection() override;

    void Enter(const char* msg) override;
    void Enter() override;
    void Exit() override;
    void Reset() override;  // not supported: reports a code error

private:
    struct Section;
    std::shared_ptr<Section> mSection;
};

// Collision detector: ends the program when a second thread enters where
// only one is expected.
class zrTestLock : public zrLockBase {
public:
    explicit zrTestLock(const char* aName = "");
    zrTestLock(const zrTestLock& o);
    zrTestLock& operator=(const zrTestLock& o);

    void Enter(const char* msg) override;
    void Enter() override { Enter(""); }
    void Exit() override;
    void Reset() override { mCount.store(0); }

    int32_t getCount() const { return mCount.load(); }
    int32_t getOwner() const { return mOwner.load(); }

private:
    std::atomic<int32_t> mCount;
    std::atomic<int32_t> mOwner;
    std::atomic<const char*> mOwnerMsg;
};

// Scope guard: enters at construction, exits at destruction.
class zrAutoLock {
public:
    explicit zrAutoLock(zrLockBase& lock) : mLock(lock) { mLock.Enter(); }
    zrAutoLock(zrLockBase& lock, const char* msg) : mLock(lock) { mLock.Enter(msg); }
    ~zrAutoLock() { mLock.Exit(); }
    zrAutoLock(const zrAutoLock&) = delete;
    zrAutoLock& operator=(const zrAutoLock&) = delete;

private:
    zrLockBase& mLock;
};

class AtomicCounter {
public:
    AtomicCounter() : mValue(0) {}
    AtomicCounter(const AtomicCounter& o) : mValue(o.mValue.load()) {}
    AtomicCounter& operator=(const AtomicCounter& o)
    {
        mValue.store(o.mValue.load());
        return *this;
    }
    // Both return the new value.
    long operator++(int) { return mValue.fetch_add(1) + 1; }
    long operator--(int) { return mValue.fetch_sub(1) - 1; }
    long operator=(long v)
    {
        mValue.store(v, std::memory_order_relaxed);
        return v;
    }
    operator long() const { return mValue.load(); }

private:
    std::atomic<long> mValue;
};

// Atomic increment / decrement of any counter; both return the new value.
inline long zrAtomicIncrement(long& v) { return __atomic_add_fetch(&v, 1, __ATOMIC_SEQ_CST); }
inline long zrAtomicDecrement(long& v) { return __atomic_sub_fetch(&v, 1, __ATOMIC_SEQ_CST); }

// Ring buffer of short texts for lock tests.
class TestLog {
public:
    enum { NumEntries = 1000, EntrySize = 312 };
    TestLog();
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Dump(const char* path);

private:
    char mEntries[NumEntries][EntrySize];
    std::atomic<uint32_t> mCount;  // next entry to write, modulo NumEntries
    zrSpinLock mLock;              // spare: Append needs no lock
};

extern TestLog theTestLog;

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRLOCK_H
