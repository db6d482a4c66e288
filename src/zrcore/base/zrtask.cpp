#include "zrcore/base/zrtask.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"

namespace {

// Pool indices stay below the first lock identity of outside threads.
constexpr int kMaxPoolThreads = 1024;
constexpr int kBlockKids = 32;
constexpr unsigned kWaitSpinRounds = 4096;  // pause rounds of a sync before it yields
constexpr unsigned kMaxNapDoublings = 16;   // an idle worker's safety-net wait: at most 2^16 ms
constexpr double kFrequency = 1e9;          // ticks are nanoseconds

// ST_REVOKED: a loop helper withdrawn before it started, because every
// chunk it could have run was taken by running threads, or a spawned task
// that its syncing spawner took over from a worker that had not come to it.
// It may still sit in a worker's slot or in the queue; whoever finds it
// there recycles it.
enum : int { ST_NEW = 0, ST_POSTED = 1, ST_RUNNING = 2, ST_CANCELLING = 3, ST_DONE = 5, ST_REVOKED = 6 };
enum : int { IN_NONE = 0, IN_QUEUE = 1, IN_FREE = 2 };

inline long nowTicks()
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Auto-reset event: a Set wakes one waiter (or the next one to wait).
class AutoResetEvent {
public:
    void Set()
    {
        {
            std::lock_guard<std::mutex> g(mMutex);
            mSignalled = true;
        }
        mCv.notify_one();
    }
    void WaitAtMost(std::chrono::microseconds t)
    {
        std::unique_lock<std::mutex> l(mMutex);
        mCv.wait_for(l, t, [this] { return mSignalled; });
        mSignalled = false;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCv;
    bool mSignalled = false;
};

std::atomic<zrTaskRunTickHook> gRunTickHook{nullptr};
std::atomic<zrTaskMessageQueueHook> gMessageQueueHook{nullptr};

}  // namespace

class zrTaskSystem;
struct zrTaskContext;

// One SpawnLoopSync in flight, on the caller's stack.  Chunk 0 is the
// caller's; chunks 1 .. nSlots are handed to workers through their slots, one
// helper context each, and the rest (the ones that would otherwise wait in
// the shared queue) are claimed from a counter by whichever thread of the
// loop is free: the caller and every helper once its own chunk is done.
// Claiming from one counter instead of queueing a context per chunk keeps
// the cost of a tiny chunk to one atomic addition shared by a batch.
//
// A slot chunk is meant for a worker, never for the caller.  When the worker
// it was handed to has not started it (on a loaded machine the thread may be
// waiting for a processor), a helper of the same loop that has run out of
// work takes it over; once every chunk is taken, the helpers that never
// started are revoked, so that the loop does not wait for a thread the
// system has not scheduled.
struct zrLoopJob {
    static constexpr long kMaxSlots = 1024;
    std::atomic<uint64_t> slotTaken[kMaxSlots / 64] = {};  // bit h: slot chunk h taken
    std::atomic<long> slotsLeft{0};                        // slot chunks not taken yet

    zrTask* task = nullptr;
    long start = 0;
    int end = 0, step = 1;
    long len = 1;      // chunk length, a multiple of step
    long nChunks = 0;  // chunk i starts at start + i * len
    long nSlots = 0;
    long batchDiv = 2;  // claims take remaining / batchDiv chunks, at least one
    zrTask::LoopManager* manager = nullptr;
    Error* err = nullptr;
    std::atomic<long> nextQueued{0};

    // Claims the next batch [a, b) of queued chunks; false when none is left.
    bool claim(long& a, long& b)
    {
        const long seen = nextQueued.load(std::memory_order_relaxed);
        if (seen >= nChunks) return false;
        long batch = (nChunks - seen) / batchDiv;
        if (batch < 1) batch = 1;
        a = nextQueued.fetch_add(batch, std::memory_order_relaxed);
        if (a >= nChunks) return false;
        b = std::min(a + batch, nChunks);
        return true;
    }
    // Takes slot chunk h (1 .. nSlots); false when another helper has it.
    bool takeSlotChunk(long h)
    {
        const uint64_t bit = uint64_t(1) << (h & 63);
        if (slotTaken[h >> 6].fetch_or(bit) & bit) return false;
        slotsLeft.fetch_sub(1);
        return true;
    }
    bool slotChunkTaken(long h) const { return (slotTaken[h >> 6].load(std::memory_order_relaxed) >> (h & 63)) & 1; }
    // Nothing is left for a helper that has not started yet.
    bool nothingLeft() const
    {
        return slotsLeft.load() == 0 && (nextQueued.load() >= nChunks || static_cast<int>(*err) != 0);
    }
};

// One spawned task or loop chunk; recycled through the free list.
struct zrTaskContext {
    zrTaskContext* next = nullptr;
    zrTaskContext* prev = nullptr;
    int list = IN_NONE;  // changed only under the lock of the list concerned

    std::atomic<int> state{ST_NEW};
    int start = 0, end = 0, step = 1;
    bool loop = false;

    zrTaskContext* parent = nullptr;
    zrTask* task = nullptr;
    std::atomic<Error*> recInUse{nullptr};  // while running
    Error* reportTo = nullptr;
    zrTask::LoopManager* manager = nullptr;

    zrTaskContext* kids[kBlockKids];
    int nKids = 0;
    std::vector<zrTaskContext*> moreKids;  // beyond the first block

    std::atomic<int> pending{0};

    // A helper of a loop in flight: runs chunk `assigned` of the job, then
    // claims queued ones (null for every other context).
    zrLoopJob* job = nullptr;
    long assigned = 0;

    void addChild(zrTaskContext* c)
    {
        if (nKids < kBlockKids)
            kids[nKids] = c;
        else
            moreKids.push_back(c);
        ++nKids;
    }
    zrTaskContext* child(int i) const { return i < kBlockKids ? kids[i] : moreKids[i - kBlockKids]; }
    void setChild(int i, zrTaskContext* k) { (i < kBlockKids ? kids[i] : moreKids[i - kBlockKids]) = k; }
    void clearChildren()
    {
        nKids = 0;
        if (!moreKids.empty()) std::vector<zrTaskContext*>().swap(moreKids);
    }
};

// A doubly linked list of contexts; the caller holds the lock.
struct zrTaskList {
    zrTaskContext* front = nullptr;
    zrTaskContext* back = nullptr;
    std::atomic<int> count{0};
    zrSpinLock lock;
    int id;

    explicit zrTaskList(int aId) : id(aId) {}

    void PushBack(zrTaskContext* c)
    {
        if (c->list != IN_NONE) throw zrTaskErr("TaskList::PushBack failure 8\n");
        c->next = nullptr;
        c->prev = back;
        if (back)
            back->next = c;
        else
            front = c;
        back = c;
        c->list = id;
        count.fetch_add(1);
    }
    void PushFront(zrTaskContext* c)
    {
        if (c->list != IN_NONE) throw zrTaskErr("TaskList::PushBack failure 8\n");
        c->prev = nullptr;
        c->next = front;
        if (front)
            front->prev = c;
        else
            back = c;
        front = c;
        c->list = id;
        count.fetch_add(1);
    }
    void Unlink(zrTaskContext* c)
    {
        if (c->prev)
            c->prev->next = c->next;
        else
            front = c->next;
        if (c->next)
            c->next->prev = c->prev;
        else
            back = c->prev;
        c->next = c->prev = nullptr;
        c->list = IN_NONE;
        count.fetch_sub(1);
    }
    zrTaskContext* PopFront()
    {
        zrTaskContext* c = front;
        if (c) Unlink(c);
        return c;
    }
};

struct zrTaskWorker {
    std::thread thread;
    std::atomic<pid_t> tid{0};
    int index;
    std::atomic<zrTaskContext*> slot{nullptr};
    std::atomic<long> idleStart{0};
    zrSpinLock lock;
    AutoResetEvent event;
    std::atomic<bool> sleeping{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    Error err;

    explicit zrTaskWorker(int i) : index(i) {}
};

class zrTaskSystem {
public:
    zrTaskSystem();
    ~zrTaskSystem();

    zrTaskContext* getContext();
    void recycle(zrTaskContext* c);  // caller holds no list lock
    void post(zrTaskContext* c) { post(c, 1); }
    int post(zrTaskContext* c, int firstSlot);
    void wakeOneSleeper();
    void getContexts(zrTaskContext** out, long count);
    bool runContext(zrTaskContext* c, Error* rec);
    void runLoopHelper(zrTaskContext* c, Error* rec);
    void runLoopChunk(zrTaskContext* c, zrLoopJob& job, long i, Error* rec);
    void revokeIdleHelpers(zrTaskContext* c);
    bool takeOverSpawned(zrTaskContext* c, Error* rec);
    void runAsWorker(zrTaskContext* c);
    void syncChildren(zrTaskContext* c, Error* rec, zrLoopJob* job = nullptr);
    void runInline(zrTask* task, int start, int end, int step, Error& err, bool timed, zrTask::LoopManager* addTo);
    void workerMain(zrTaskWorker* w);
    void addRunTicks(long t)
    {
        zrAutoLock g(timeLock);
        runTicks += t;
    }
    void addIdleTicks(long t)
    {
        zrAutoLock g(timeLock);
        idleTicks += t;
    }
    bool start(int n);
    void stop(bool report);
    void calibrate();

    std::atomic<int> n{0};
    std::atomic<int> started{0};
    std::vector<zrTaskWorker*> workers;  // index 1 .. n-1 (0 unused)

    zrTaskList queue{IN_QUEUE};
    zrTaskList freeList{IN_FREE};

    long runTicks = 0;
    long idleTicks = 0;
    std::atomic<long> resetStamp{0};
    std::atomic<bool> timersEnabled{false};
    zrSpinLock timeLock;

    zrTaskContext root;  // the main thread's context; its record is the thread's own

    double loopSpeed = 1.0;  // microseconds of pool overhead per loop and thread
    double spinRate = 1e8;   // spin attempts per second
};

namespace {

thread_local zrTaskContext* tlContext = nullptr;
thread_local int tlThreadIndex = 0;

zrTaskSystem& taskSystem()
{
    static zrTaskSystem system;
    return system;
}
// Built at load, on the loading thread, so that its root context becomes the
// main thread's current context.
[[maybe_unused]] zrTaskSystem& gTaskSystemAtLoad = taskSystem();

inline Error* recordOf(zrTaskContext* c)
{
    Error* r = c->recInUse.load();
    return r ? r : &zrerr();
}

// Binds the thread's error record to rec for a task run; restores on exit.
class RecordBinding {
public:
    explicit RecordBinding(Error* rec)
    {
        if (&zrerr() != rec) {
            mPrev = zrBindErrorRecord(rec);
            mBound = true;
        }
    }
    ~RecordBinding()
    {
        if (mBound) zrBindErrorRecord(mPrev);
    }

private:
    Error* mPrev = nullptr;
    bool mBound = false;
};

void callTaskBody(zrTask* task, zrTaskContext* c, Error* rec)
{
    // A task is an action of its own: what it throws ends it on its record,
    // which passes to the spawner as any error of a task does.
    zrGuardAction(
        "unknown error",
        [&] {
            if (c->loop)
                task->Run(c->start, c->end, c->step);
            else
                task->Run();
        },
        rec);
}

}  // namespace

// --- zrTaskSystem --------------------------------------------------------

zrTaskSystem::zrTaskSystem()
{
    // The root context is the loading thread's; as its record it uses
    // whatever that thread's record is (recInUse stays null).
    root.state.store(ST_RUNNING);
    tlContext = &root;
    resetStamp.store(nowTicks());
}

zrTaskSystem::~zrTaskSystem()
{
    // Worker threads are stopped and joined here, never killed.
    stop(false);
    for (zrTaskList* l : {&queue, &freeList}) {
        zrAutoLock g(l->lock);
        while (zrTaskContext* c = l->PopFront()) delete c;
    }
    if (tlContext == &root) tlContext = nullptr;
}

zrTaskContext* zrTaskSystem::getContext()
{
    zrTaskContext* c = nullptr;
    if (freeList.count.load() > 0) {
        zrAutoLock g(freeList.lock);
        c = freeList.PopFront();
    }
    return c ? c : new zrTaskContext;
}

// count contexts under one acquisition of the free-list lock.
void zrTaskSystem::getContexts(zrTaskContext** out, long count)
{
    long got = 0;
    if (freeList.count.load() > 0) {
        zrAutoLock g(freeList.lock);
        while (got < count) {
            zrTaskContext* c = freeList.PopFront();
            if (!c) break;
            out[got++] = c;
        }
    }
    try {
        for (; got < count; ++got) out[got] = new zrTaskContext;
    } catch (...) {
        for (long i = 0; i < got; ++i) recycle(out[i]);
        throw;
    }
}

void zrTaskSystem::recycle(zrTaskContext* c)
{
    c->state.store(ST_NEW);
    c->task = nullptr;
    c->parent = nullptr;
    c->manager = nullptr;
    c->reportTo = nullptr;
    c->job = nullptr;
    c->recInUse.store(nullptr);
    c->clearChildren();
    zrAutoLock g(freeList.lock);
    freeList.PushBack(c);
}

// Returns the slot that took the context, or 0 when it went to the queue.
// Successive posts of one spawner start after the slot taken last: the
// slots before it were full a moment ago.
int zrTaskSystem::post(zrTaskContext* c, int firstSlot)
{
    int expected = ST_NEW;
    if (!c->state.compare_exchange_strong(expected, ST_POSTED)) throw zrTaskErr("zrtask error 3");
    const int nt = n.load();
    for (int i = firstSlot < 1 ? 1 : firstSlot; i < nt; ++i) {
        zrTaskWorker* w = workers[i];
        // A plain read first: a failing compare-and-swap would take the
        // line away from the worker polling it.
        if (w->slot.load(std::memory_order_relaxed) != nullptr) continue;
        zrTaskContext* empty = nullptr;
        if (w->slot.compare_exchange_strong(empty, c)) {
            // The slot is written before the flag is read, and a sleeper
            // raises the flag before it reads the slot (both sequentially
            // consistent): one of the two sees the other, so no wake-up is
            // lost to the 1 ms timeout.
            if (w->sleeping.load() && w->sleeping.exchange(false)) w->event.Set();
            return i;
        }
    }
    {
        zrAutoLock g(queue.lock);
        queue.PushBack(c);
    }
    wakeOneSleeper();
    return 0;
}

// A context that went to the shared queue wakes one sleeping worker; the
// others keep sleeping (one wake-up per queued context, not a broadcast).
void zrTaskSystem::wakeOneSleeper()
{
    const int nt = n.load();
    for (int i = 1; i < nt; ++i) {
        zrTaskWorker* w = workers[i];
        // One wake-up per sleep: the first poster to see the flag clears it,
        // so a worker that waits for a processor is not signalled again and
        // again while contexts pile up in the queue.
        if (w->sleeping.load() && w->sleeping.exchange(false)) {
            w->event.Set();
            return;
        }
    }
}

// False when c was revoked before it could start (a loop helper only).
bool zrTaskSystem::runContext(zrTaskContext* c, Error* rec)
{
    c->recInUse.store(rec);
    int expected = ST_POSTED;
    if (!c->state.compare_exchange_strong(expected, ST_RUNNING)) {
        if (expected == ST_REVOKED) return false;
        throw zrTaskErr("zrtask error 4");
    }
    zrTaskContext* const prevContext = tlContext;
    tlContext = c;
    {
        RecordBinding bind(rec);
        if (c->job) {
            runLoopHelper(c, rec);  // timed chunk by chunk
        } else {
            const bool timed = timersEnabled.load() || (c->manager && c->manager->EnableRunTimes());
            const long t0 = timed ? nowTicks() : 0;
            callTaskBody(c->task, c, rec);
            if (timed) {
                const long dt = nowTicks() - t0;
                addRunTicks(dt);
                if (c->manager) c->manager->AddRunTime(dt);
            }
            syncChildren(c, rec);
        }
    }
    // A cancelling parent holds the state at 3 while it writes our record.
    for (;;) {
        expected = ST_RUNNING;
        if (c->state.compare_exchange_weak(expected, ST_DONE)) break;
        zrCpuPause();
    }
    // A loop helper passes each chunk's error on as the chunk ends, so a
    // cancellation that reached it after its last chunk cancelled nothing:
    // passing it on would turn the loop's own error into 503.
    if (c->job && rec != c->job->err && static_cast<int>(*rec) == ZRERR_CANCEL) rec->reset();
    c->task = nullptr;
    tlContext = prevContext;
    return true;
}

// Runs one chunk of a loop in the helper context c, as its own context
// would run: timed, its children synced, and its error passed to the loop's
// record at once, so that the texts join in the order the chunks end and a
// failure cancels the rest of the loop without waiting for this helper.
void zrTaskSystem::runLoopChunk(zrTaskContext* c, zrLoopJob& job, long i, Error* rec)
{
    const long s = job.start + i * job.len;
    c->loop = true;
    c->start = static_cast<int>(s);
    c->end = static_cast<int>(std::min<long>(s + job.len - job.step, job.end));
    c->step = job.step;
    const bool timed = timersEnabled.load() || (job.manager && job.manager->EnableRunTimes());
    const long t0 = timed ? nowTicks() : 0;
    callTaskBody(job.task, c, rec);
    if (timed) {
        const long dt = nowTicks() - t0;
        addRunTicks(dt);
        if (job.manager) job.manager->AddRunTime(dt);
    }
    syncChildren(c, rec);
    tlContext = c;
    if (*rec && rec != job.err) {
        if (static_cast<int>(*job.err) == ZRERR_CANCEL)
            rec->reset();
        else
            rec->transferto(*job.err);
    }
}

void zrTaskSystem::runLoopHelper(zrTaskContext* c, Error* rec)
{
    zrLoopJob& job = *c->job;
    c->manager = job.manager;
    // The chunk handed to this helper runs whatever happens, as a chunk
    // taken into a worker's slot does; the queued ones are dropped as soon
    // as the loop's record holds an error.
    if (job.takeSlotChunk(c->assigned)) runLoopChunk(c, job, c->assigned, rec);
    long a, b;
    while (!*job.err && job.claim(a, b)) {
        for (long i = a; i < b && !*job.err; ++i) runLoopChunk(c, job, i, rec);
    }
    // Slot chunks whose workers have not come to them yet.  They run even
    // when the loop failed meanwhile, as in their own worker.
    for (long h = 1; h <= job.nSlots && job.slotsLeft.load() > 0; ++h)
        if (!job.slotChunkTaken(h) && job.takeSlotChunk(h)) runLoopChunk(c, job, h, rec);
}

// Withdraws the loop helpers of c that have not started; called once every
// chunk of the loop is taken.  A withdrawn helper found in the queue is
// recycled here; one in a worker's slot (or in a worker's hands between the
// queue and its slot) is recycled by that worker when it gets to it.
void zrTaskSystem::revokeIdleHelpers(zrTaskContext* c)
{
    // A revoked child leaves the list of children at once: whoever recycles
    // it may hand it to another spawner before this sync ends.  The queue
    // lock is held over the whole pass, so that a helper seen in the queue
    // is still there when it is unlinked; one that is not in the queue is
    // never looked at again once revoked (its worker may recycle it at once).
    int kept = 0;
    const int all = c->nKids;
    std::vector<zrTaskContext*> fromQueue;
    {
        const bool locked = queue.count.load() > 0;
        if (locked) queue.lock.Enter();
        for (int i = 0; i < all; ++i) {
            zrTaskContext* k = c->child(i);
            const bool queued = locked && k->list == IN_QUEUE;
            int expected = ST_POSTED;
            if (!k->job || !k->state.compare_exchange_strong(expected, ST_REVOKED)) {
                c->setChild(kept++, k);
                continue;
            }
            if (queued) {
                queue.Unlink(k);
                fromQueue.push_back(k);
            }
            c->pending.fetch_sub(1);
        }
        if (locked) queue.lock.Exit();
    }
    for (zrTaskContext* k : fromQueue) recycle(k);  // locks are never nested
    c->nKids = kept;
    c->moreKids.resize(kept > kBlockKids ? kept - kBlockKids : 0);
}

// Runs a spawned task or a loop chunk (not a loop helper) on this thread as
// a worker runs it: into a record of its own, whose error then goes to the
// record the task was spawned with (unless that holds 503 already).  The
// spawner's own record may be another one.
void zrTaskSystem::runAsWorker(zrTaskContext* c)
{
    Error own;
    Error* const reportTo = c->reportTo;
    runContext(c, &own);
    if (own && reportTo && reportTo != &own) {
        if (static_cast<int>(*reportTo) == ZRERR_CANCEL)
            own.reset();
        else
            own.transferto(*reportTo);
    }
}

// Takes over one spawned task of c (Spawn, not a loop chunk) that sits in
// a worker's slot unstarted, withdraws it there and runs it here, in a
// context of its own; false when there is none.  A worker that waits for a
// processor (or wakes from its sleep) would otherwise hold up the sync for
// as long as the scheduler keeps it off.  The task's fields are read while
// it is still posted: once withdrawn, its worker may recycle it at once.
bool zrTaskSystem::takeOverSpawned(zrTaskContext* c, Error* rec)
{
    for (int i = 0; i < c->nKids; ++i) {
        zrTaskContext* k = c->child(i);
        if (k->job || k->loop || k->state.load() != ST_POSTED) continue;
        zrTask* const task = k->task;
        Error* const reportTo = k->reportTo;
        bool queued = false;
        {
            // Under the queue lock a context seen outside the queue cannot
            // move into it before the withdrawal is settled.
            zrAutoLock g(queue.lock);
            int expected = ST_POSTED;
            if (!k->state.compare_exchange_strong(expected, ST_REVOKED)) continue;
            if (k->list == IN_QUEUE) {
                queue.Unlink(k);
                queued = true;
            }
        }
        if (queued) recycle(k);
        // The child leaves the list of children, as a withdrawn helper does.
        for (int j = i + 1; j < c->nKids; ++j) c->setChild(j - 1, c->child(j));
        --c->nKids;
        if (c->nKids >= kBlockKids)
            c->moreKids.resize(static_cast<size_t>(c->nKids - kBlockKids));
        else
            c->moreKids.clear();
        if (!*rec) {
            zrTaskContext* own = getContext();
            own->loop = false;
            own->parent = c;
            own->task = task;
            own->reportTo = reportTo;
            own->manager = nullptr;
            own->state.store(ST_POSTED);
            runAsWorker(own);
            own->recInUse.store(nullptr);
            recycle(own);
            tlContext = c;
        }
        c->pending.fetch_sub(1);
        return true;
    }
    return false;
}

void zrTaskSystem::syncChildren(zrTaskContext* c, Error* rec, zrLoopJob* job)
{
    if (c->nKids == 0) return;
    if (c->pending.load() > 0) {
        // Children still in the shared queue are run here (or, when this
        // record already holds an error, dropped).  On the main thread the
        // helpers of a loop are left to the workers: their chunks are meant
        // for workers, and a worker whose slot still holds a revoked helper
        // only delays them.  A worker runs them itself, so that loops nested
        // in tasks never wait for a pool that is busy with their parents.
        const bool leaveHelpers = zrTaskThreadId() == 0;
        for (int i = 0; i < c->nKids; ++i) {
            zrTaskContext* k = c->child(i);
            if (leaveHelpers && k->job) continue;
            if (k->state.load() != ST_POSTED || queue.count.load() == 0) continue;
            bool mine = false;
            {
                zrAutoLock g(queue.lock);
                if (k->list == IN_QUEUE) {
                    queue.Unlink(k);
                    mine = true;
                }
            }
            if (!mine) continue;
            if (*rec)
                k->state.store(ST_DONE);
            else if (k->job)
                runContext(k, rec);
            else
                runAsWorker(k);
            k->recInUse.store(nullptr);
            c->pending.fetch_sub(1);
            tlContext = c;
        }
    }
    if (c->pending.load() > 0) {
        const bool onMain = zrIsMainThread();
        const bool timeIt = timersEnabled.load() && c->parent;
        const long t0 = timeIt ? nowTicks() : 0;
        unsigned rounds = 0;
        bool revoked = false, mayTakeOver = true;
        while (c->pending.load() > 0) {
            ++rounds;
            if (job && !revoked && job->nothingLeft()) {
                revokeIdleHelpers(c);
                revoked = true;
                continue;
            }
            // A spawned task whose worker has not started it is run here:
            // this thread would only wait, and the worker may be waiting for
            // a processor.  Once none is left unstarted none can come back.
            if (mayTakeOver && !*rec) {
                mayTakeOver = takeOverSpawned(c, rec);
                if (mayTakeOver) continue;
            }
            // Spin briefly, then give the processor away between tests: on a
            // loaded machine the children we wait for need it more than we do.
            if (rounds < kWaitSpinRounds)
                zrCpuPause();
            else
                std::this_thread::yield();
            if (*rec) {
                // Cancel running children: 503 in their records ends their
                // loops at their next test of the record.
                for (int i = 0; i < c->nKids; ++i) {
                    zrTaskContext* k = c->child(i);
                    int expected = ST_RUNNING;
                    if (!k->state.compare_exchange_strong(expected, ST_CANCELLING)) continue;
                    Error* kr = k->recInUse.load();
                    if (kr && kr != rec && static_cast<int>(*kr) != ZRERR_CANCEL) kr->set(ZRERR_CANCEL, "%s", "");
                    k->state.store(ST_RUNNING);
                }
            }
            if ((rounds & 1023u) == 0 && onMain) {
                if (zrTaskRunTickHook tick = gRunTickHook.load()) tick(-4, 0);
                if (zrTaskMessageQueueHook q = gMessageQueueHook.load()) q();
            }
        }
        if (timeIt) addIdleTicks(nowTicks() - t0);
    }
    for (int i = 0; i < c->nKids; ++i)
        if (c->child(i)->state.load() != ST_DONE) throw zrTaskErr("zrtask error 6");
    {
        zrAutoLock g(freeList.lock);
        for (int i = 0; i < c->nKids; ++i) {
            zrTaskContext* k = c->child(i);
            k->state.store(ST_NEW);
            k->task = nullptr;
            k->parent = nullptr;
            k->manager = nullptr;
            k->reportTo = nullptr;
            k->job = nullptr;
            freeList.PushBack(k);
        }
    }
    c->clearChildren();
}

void zrTaskSystem::runInline(zrTask* task, int start, int end, int step, Error& err, bool timed,
                             zrTask::LoopManager* addTo)
{
    // Runs like a context would: errors and exceptions end on err.
    RecordBinding bind(&err);
    timed = timed || timersEnabled.load();
    const long t0 = timed ? nowTicks() : 0;
    zrTaskContext tmp;
    tmp.loop = true;
    tmp.start = start;
    tmp.end = end;
    tmp.step = step;
    callTaskBody(task, &tmp, &err);
    if (timed) {
        const long dt = nowTicks() - t0;
        addRunTicks(dt);
        if (addTo) addTo->AddRunTime(dt);
    }
}

void zrTaskSystem::workerMain(zrTaskWorker* w)
{
    zrBindErrorRecord(&w->err);
    tlThreadIndex = w->index;
    zrBindLockThreadId(w->index);
    tlContext = nullptr;
    w->tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
    started.fetch_add(1);

    for (;;) {
        // Idle: spin a while for the next task, then sleep.  Posters wake a
        // sleeper at once (see post()), so the wait's timeout is only a
        // safety net: it doubles from 1 ms to about a minute while nothing
        // comes, and an idle pool wakes next to never (a wake is far from
        // free on a virtual machine, and dearer still on a loaded one).
        unsigned rounds = 0;
        unsigned naps = 0;
        while (queue.count.load() == 0 && w->slot.load() == nullptr && !w->stop.load()) {
            if (rounds < 10000) {
                ++rounds;
                zrCpuPause();
                continue;
            }
            // Raise the flag first, then look once more (see post()).
            w->lock.Enter();
            w->sleeping.store(true);
            const bool sleep = w->slot.load() == nullptr && queue.count.load() == 0 && !w->stop.load();
            if (!sleep) w->sleeping.store(false);
            w->lock.Exit();
            if (sleep) {
                w->event.WaitAtMost(std::chrono::microseconds(1000L << (naps < kMaxNapDoublings ? naps : kMaxNapDoublings)));
                ++naps;
                w->sleeping.store(false);
            }
        }
        if (timersEnabled.load()) {
            const long now = nowTicks();
            addIdleTicks(now - w->idleStart.load());
        }
        if (w->stop.load()) break;

        zrTaskContext* c = w->slot.load();
        if (!c) {
            zrTaskContext* q;
            {
                zrAutoLock g(queue.lock);
                q = queue.PopFront();
            }
            if (!q) continue;
            zrTaskContext* empty = nullptr;
            if (w->slot.compare_exchange_strong(empty, q)) {
                c = q;
                // More queued work: hand it on to a sleeper now rather than
                // leave it to a sleeper's timeout.
                if (queue.count.load() > 0) wakeOneSleeper();
            } else {
                // A poster filled the slot meanwhile: its context goes first.
                zrAutoLock g(queue.lock);
                queue.PushFront(q);
                c = empty;
            }
        }

        if (!runContext(c, &w->err)) {
            // Withdrawn before this worker came to it: only this worker
            // still knows it, so it goes back to the free list from here.
            w->idleStart.store(nowTicks());
            w->slot.store(nullptr);
            recycle(c);
            continue;
        }
        if (w->err && c->reportTo != &w->err) {
            if (static_cast<int>(*c->reportTo) == ZRERR_CANCEL)
                w->err.reset();
            else
                w->err.transferto(*c->reportTo);
        }
        c->recInUse.store(nullptr);
        zrTaskContext* parent = c->parent;
        w->idleStart.store(nowTicks());
        w->slot.store(nullptr);
        parent->pending.fetch_sub(1);  // c may be recycled from here on
        if (w->stop.load()) break;
    }
    w->running.store(false);
}

bool zrTaskSystem::start(int nreq)
{
    if (n.load() > 0) return false;
    if (nreq < 1) return false;
    int hw = static_cast<int>(std::thread::hardware_concurrency());
    if (hw < 1) hw = 1;
    int nt = std::min(std::min(nreq, hw), kMaxPoolThreads);

    started.store(0);
    workers.assign(nt, nullptr);
    const long stamp = nowTicks();
    int launched = 0;
    for (int i = 1; i < nt; ++i) {
        zrTaskWorker* w = new zrTaskWorker(i);
        w->idleStart.store(stamp);
        w->running.store(true);
        workers[i] = w;
        try {
            w->thread = std::thread(&zrTaskSystem::workerMain, this, w);
            ++launched;
        } catch (...) {
            w->running.store(false);
            break;
        }
    }
    for (int step = 0; step < 999 && started.load() < nt - 1; ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (started.load() < nt - 1) {
        zrerr().set("Help! Failed to start %d threads - gave up waiting\n", nt);
        // Go on with as many threads as started; a late starter just finds
        // work in its slot when it comes up.  Every record is stopped later.
        nt = std::min(launched, started.load()) + 1;
    }
    n.store(nt);
    calibrate();
    zrTask::ResetTimers();
    return true;
}

void zrTaskSystem::calibrate()
{
    struct EmptyLoop : zrTask {
        EmptyLoop() : zrTask("calibration") {}
        using zrTask::Run;
        void Run(int, int, int) const override {}
    } task;
    const bool timers = timersEnabled.exchange(false);
    const int nt = n.load();
    Error local;
    // Up to 1,024,000 loop syncs, cut short after 100 ms: enough samples for
    // a stable mean without making every pool start slow.  The full count
    // would take seconds at each start (and each restart after a change of
    // the core count); the mean is what the loop speed needs, not the count.
    // Do not restore the full count.
    const long budget = static_cast<long>(0.1 * kFrequency);
    const long t0 = nowTicks();
    long count = 0;
    if (tlContext) {
        while (count < 1024000) {
            zrTask::SpawnLoopSync(&task, 1, 1024, 1, local, nullptr);
            ++count;
            if ((count & 63) == 0 && nowTicks() - t0 > budget) break;
        }
    }
    const long dt = nowTicks() - t0;
    if (count > 0) loopSpeed = (dt * 1e6 / kFrequency) / count / nt;
    if (loopSpeed <= 0) loopSpeed = 1e-3;
    timersEnabled.store(timers);

    // Spin rate: rounds of a failing compare-and-swap, an atomic increment
    // and a pause, per second.
    std::atomic<int32_t> word{1};
    std::atomic<int32_t> counter{0};
    const long s0 = nowTicks();
    for (int i = 0; i < 100000; ++i) {
        int32_t expected = 0;
        word.compare_exchange_strong(expected, 2);
        counter.fetch_add(1);
        zrCpuPause();
    }
    const long sdt = nowTicks() - s0;
    spinRate = sdt > 0 ? 100000.0 * kFrequency / sdt : 1e8;
}

void zrTaskSystem::stop(bool report)
{
    // Never run; back to the free list so that nothing leaks.  What is left
    // in the queue here is a loop helper withdrawn while a worker held it and
    // put back after its loop had ended: its job lives on a stack frame that
    // is gone.  It goes through recycle(), which clears the job, the task and
    // the parent: a context taken from the free list is trusted to be clean
    // (a spawned task or a loop's first chunk does not set the job), and a
    // stale job would run that context as a helper of the dead loop.
    std::vector<zrTaskContext*> queued;
    {
        zrAutoLock g(queue.lock);
        while (zrTaskContext* c = queue.PopFront()) queued.push_back(c);
    }
    for (zrTaskContext* c : queued) recycle(c);  // locks are never nested
    for (zrTaskWorker* w : workers) {
        if (!w) continue;
        w->stop.store(true);
        w->event.Set();
    }
    int stillRunning = 0;
    for (int round = 0; round < 2000; ++round) {
        stillRunning = 0;
        for (zrTaskWorker* w : workers)
            if (w && w->running.load()) ++stillRunning;
        if (stillRunning == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (stillRunning && report)
        zrerr().set("Help! Failed to stop all threads - %d threads still running\n", stillRunning);
    for (zrTaskWorker*& w : workers) {
        if (!w) continue;
        if (w->running.load()) {
            // Its thread still uses the record: leave both alive.
            if (w->thread.joinable()) w->thread.detach();
        } else {
            if (w->thread.joinable()) w->thread.join();
            // A loop helper revoked while this worker never came back to its
            // slot is recycled by the worker as a rule; after the stop, here.
            zrTaskContext* left = w->slot.load();
            if (left && left->state.load() == ST_REVOKED) recycle(left);
            delete w;
        }
        w = nullptr;
    }
    workers.clear();
    n.store(0);
    started.store(0);
}

// --- zrTaskErr ------------------------------------------------------------

zrTaskErr::zrTaskErr(const char* msg) : mMsg(strdup(msg ? msg : "")) {}
zrTaskErr::zrTaskErr(const zrTaskErr& o) : mMsg(strdup(o.getMsg())) {}
zrTaskErr& zrTaskErr::operator=(const zrTaskErr& o)
{
    if (this != &o) {
        char* m = strdup(o.getMsg());
        std::free(mMsg);
        mMsg = m;
    }
    return *this;
}
zrTaskErr::~zrTaskErr() { std::free(mMsg); }

// --- loop managers ------------------------------------------------------------

void zrTask::LoopManager::AddRunTime(long) {}
bool zrTask::LoopManager::EnableRunTimes() { return false; }

int zrTask::LoopDiv::Stride(int start, int end, int step, int)
{
    const int div = mDivisor < 1 ? 1 : mDivisor;
    const int s = ((end - start + 1) / step / div) * step;
    return s < 1 ? 1 : s;
}

int zrTask::EvenStride::Stride(int start, int end, int step, int)
{
    static const int table[13] = {0, 1, 1, 1, 2, 1, 2, 1, 2, 3, 2, 1, 3};
    const int k = (end - start + 1) / step;
    int per;
    if (k <= 12)
        per = table[k < 0 ? 0 : k];
    else if (k % 4 == 0)
        per = 4;
    else if (k % 3 == 0)
        per = 3;
    else
        per = 2;
    return per * step;
}

zrTask::AdaptiveStride::AdaptiveStride() : mRunTicks(0), mStride(0), mSumStrides(0), mSumCounts(0), mCountdown(2) {}

void zrTask::AdaptiveStride::AddRunTime(long ticks) { mRunTicks.fetch_add(ticks); }

double zrTask::AdaptiveStride::getNumStrides() const
{
    return mSumStrides ? static_cast<double>(mSumCounts) / mSumStrides : 1.0;
}

int zrTask::AdaptiveStride::Stride(int start, int end, int step, int nthreads)
{
    --mCountdown;
    const long ticks = mRunTicks.load();
    if (mCountdown == 0 && ticks > 0) {
        mCountdown = 40;
        const int len = end - start + 1;
        const int k = len / step;
        const double u = k > 0 ? ticks * 1e6 / kFrequency / k : 0.0;
        const double speed = taskSystem().loopSpeed;
        long cand = len;
        if (u > 0) {
            const double c = speed * 10.0 / u + 0.99;
            cand = c < len ? static_cast<long>(c) : len;
        }
        if (cand < 1) cand = 1;
        if (cand > len) cand = len;
        if (nthreads > 0 && len / cand > nthreads) cand = (len + nthreads - 1) / nthreads;
        if (k % 2 == 0 && cand % 2 == 1) ++cand;
        mRunTicks.store(0);
        mStride = static_cast<int32_t>(cand);
        mSumStrides += mStride;
        mSumCounts += k;
    }
    return mStride > 0 ? mStride : end - start + 1;
}

// --- zrTask -------------------------------------------------------------------

zrTask::zrTask() : name("") {}
zrTask::zrTask(const char* aName) : name(aName ? aName : "") {}
zrTask::zrTask(const zrTask& o) : name(o.name) {}
zrTask::~zrTask() = default;

void zrTask::Run() { zrerr().set("Called dummy Run()\n"); }
void zrTask::Run(int, int, int) const { zrerr().set("Called dummy Run(int,int,int...)\n"); }

void zrTask::Spawn(zrTask* task, Error& err)
{
    zrTaskContext* cur = tlContext;
    if (!cur) return;
    zrTaskSystem& sys = taskSystem();
    zrTaskContext* c = sys.getContext();
    c->loop = false;
    c->parent = cur;
    c->task = task;
    c->reportTo = &err;
    c->manager = nullptr;
    cur->addChild(c);
    cur->pending.fetch_add(1);
    sys.post(c);
}

namespace {
// Chunks must be whole multiples of the step, or iterations would be lost.
inline int roundToStep(long chunk, int step)
{
    if (chunk < 1) chunk = 1;
    chunk = (chunk + step - 1) / step * step;
    return chunk > 0x7fffffffL ? 0x7fffffff : static_cast<int>(chunk);
}
}  // namespace

void zrTask::SpawnLoop(zrTask* task, int start, int end, int step, Error& err)
{
    zrTaskContext* cur = tlContext;
    if (!cur) return;
    zrTaskSystem& sys = taskSystem();
    const int nt = sys.n.load();
    if (nt < 2) {
        const bool timed = cur->manager && cur->manager->EnableRunTimes();
        sys.runInline(task, start, end, step, err, timed, cur->manager);
        return;
    }
    if (end < start || step < 1) throw zrTaskErr("zrtask error 1");
    const int chunk = roundToStep(static_cast<long>((end - start + 1) / step / nt) * step, step);
    for (long s = start; s <= end; s += chunk) {
        zrTaskContext* c = sys.getContext();
        c->loop = true;
        c->start = static_cast<int>(s);
        c->end = static_cast<int>(std::min<long>(s + chunk - step, end));
        c->step = step;
        c->parent = cur;
        c->task = task;
        c->reportTo = &err;
        c->manager = nullptr;
        cur->addChild(c);
        cur->pending.fetch_add(1);
        sys.post(c);
    }
}

void zrTask::SpawnLoopSync(zrTask* task, int start, int end, int step, Error& err, LoopManager* manager)
{
    zrTaskContext* cur = tlContext;
    if (!cur) {
        err.set("Failed to start task");
        return;
    }
    zrTaskSystem& sys = taskSystem();
    const int nt = sys.n.load();
    if (nt < 2) {
        const bool timed = cur->manager && cur->manager->EnableRunTimes();
        sys.runInline(task, start, end, step, err, timed, manager);
        return;
    }
    if (end < start || step < 1) throw zrTaskErr("zrtask error 2");

    LoopManager* const savedManager = cur->manager;
    cur->manager = manager;
    long chunk;
    if (!manager) {
        const long k = (static_cast<long>(end) - start + 1) / step;
        chunk = (k + nt - 1) / nt * step;
    } else {
        chunk = manager->Stride(start, end, step, nt);
    }
    const int len = roundToStep(chunk, step);

    zrLoopJob job;
    job.task = task;
    job.start = start;
    job.end = end;
    job.step = step;
    job.len = len;
    job.nChunks = (static_cast<long>(end) - start) / len + 1;
    job.nSlots = std::min<long>({nt - 1L, job.nChunks - 1, zrLoopJob::kMaxSlots - 1});
    job.batchDiv = 2L * nt;
    job.manager = manager;
    job.err = &err;
    job.nextQueued.store(job.nSlots + 1);
    job.slotsLeft.store(job.nSlots);

    // One lock acquisition for every context of the loop.
    zrTaskContext* onStack[64];
    std::vector<zrTaskContext*> onHeap;
    zrTaskContext** ctx = onStack;
    if (job.nSlots + 1 > 64) {
        onHeap.resize(job.nSlots + 1);
        ctx = onHeap.data();
    }
    sys.getContexts(ctx, job.nSlots + 1);
    zrTaskContext* first = ctx[0];
    first->loop = true;
    first->start = start;
    first->end = static_cast<int>(std::min<long>(static_cast<long>(start) + len - step, end));
    first->step = step;
    first->parent = cur;
    first->task = task;
    first->reportTo = &err;
    first->manager = manager;
    int slot = 1;
    for (long h = 1; h <= job.nSlots; ++h) {
        zrTaskContext* c = ctx[h];
        c->loop = false;
        c->parent = cur;
        c->task = task;
        c->reportTo = &err;
        c->manager = nullptr;
        c->job = &job;
        c->assigned = h;
        cur->addChild(c);
        cur->pending.fetch_add(1);
        const int took = sys.post(c, slot);
        slot = took > 0 ? took + 1 : nt;
    }
    // The first chunk runs here, in err's scope; then this thread helps
    // with the queued chunks until none is left or err holds an error.
    first->state.store(ST_POSTED);
    sys.runContext(first, &err);
    if (first->state.load() != ST_DONE) throw zrTaskErr("zrtask error 6");
    long a, b;
    while (!err && job.claim(a, b)) {
        for (long i = a; i < b && !err; ++i) {
            const long s = static_cast<long>(start) + i * len;
            first->start = static_cast<int>(s);
            first->end = static_cast<int>(std::min<long>(s + len - step, end));
            first->task = task;  // a finished run forgets its task
            first->state.store(ST_POSTED);
            sys.runContext(first, &err);
            if (first->state.load() != ST_DONE) throw zrTaskErr("zrtask error 6");
        }
    }
    sys.recycle(first);
    tlContext = cur;
    // The wait tests err, the loop's own record, and not the record of the
    // current context: a failure in any chunk ends on err and must cancel
    // the others, and a caller that already holds an error elsewhere still
    // gets its loop run.  Do not "fix" this to the context's record.
    sys.syncChildren(cur, &err, &job);
    cur->manager = savedManager;
}

void zrTask::Sync()
{
    zrTaskContext* cur = tlContext;
    if (!cur) throw zrTaskErr("zrTask::Sync failed");
    taskSystem().syncChildren(cur, recordOf(cur));
}

bool zrTask::IsTop()
{
    zrTaskContext* cur = tlContext;
    return !cur || !cur->parent;
}

bool zrTask::StartWorkerThreads(int n) { return taskSystem().start(n); }

void zrTask::StopWorkerThreads() { taskSystem().stop(true); }

int zrTask::getNumThreads() { return taskSystem().n.load(); }

void zrTask::getTimeStats(double& elapsed, double& run, double& wait, double& spin)
{
    zrTaskSystem& sys = taskSystem();
    const int nt = std::max(1, sys.n.load());
    long r, w;
    {
        zrAutoLock g(sys.timeLock);
        r = sys.runTicks;
        w = sys.idleTicks;
    }
    elapsed = (nowTicks() - sys.resetStamp.load()) / kFrequency;
    run = r / kFrequency / nt;
    wait = w / kFrequency / nt;
    spin = zrGetSpinCount() / sys.spinRate / nt;
}

void zrTask::ResetTimers()
{
    zrTaskSystem& sys = taskSystem();
    const long stamp = nowTicks();
    sys.resetStamp.store(stamp);
    {
        zrAutoLock g(sys.timeLock);
        sys.runTicks = 0;
        sys.idleTicks = 0;
    }
    zrResetSpinCount();
    for (zrTaskWorker* w : sys.workers)
        if (w) w->idleStart.store(stamp);
}

bool zrTask::EnableTimers(bool on) { return taskSystem().timersEnabled.exchange(on); }

int zrTaskThreadId() { return tlThreadIndex; }

void zrSetTaskWaitHooks(zrTaskRunTickHook tick, zrTaskMessageQueueHook writeQueue)
{
    gRunTickHook.store(tick);
    gMessageQueueHook.store(writeQueue);
}
