// A small fork-join task system over a pool of worker threads.
//
// The main thread is index 0, the pool has n - 1 workers.  A thread spawns
// tasks or splits a loop into chunks; idle workers take them, the spawner
// helps and a sync waits until all are done.  Errors raised in a task end on
// the running thread's Error record and are passed to the spawner's record
// (unless that holds 503); a spawner whose record holds an error cancels its
// running children by setting 503 in their records.
#ifndef ZRCORE_BASE_ZRTASK_H
#define ZRCORE_BASE_ZRTASK_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrlock.h"

class Error;

// The exception of the task system (internal inconsistencies).
class zrTaskErr {
public:
    explicit zrTaskErr(const char* msg);
    zrTaskErr(const zrTaskErr& o);
    zrTaskErr& operator=(const zrTaskErr& o);
    ~zrTaskErr();
    const char* getMsg() const { return mMsg ? mMsg : ""; }

private:
    char* mMsg;  // heap copy
};

class zrTask {
public:
    // How a loop is divided into chunks.
    class LoopManager {
    public:
        virtual ~LoopManager() = default;
        // The chunk length, a multiple of step.
        virtual int Stride(int start, int end, int step, int nthreads) = 0;
        virtual void AddRunTime(long ticks);
        virtual bool EnableRunTimes();
    };

    // ((end - start + 1) / step / divisor) * step, at least 1.
    class LoopDiv : public LoopManager {
    public:
        explicit LoopDiv(int divisor) : mDivisor(divisor) {}
        int Stride(int start, int end, int step, int nthreads) override;

    private:
        int mDivisor;
    };

    class FixedStride : public LoopManager {
    public:
        explicit FixedStride(int stride) : mStride(stride) {}
        int Stride(int, int, int, int) override { return mStride; }

    private:
        int mStride;
    };

    // Small loops in near-equal chunks; large ones in chunks of 4, 3 or 2.
    class EvenStride : public LoopManager {
    public:
        int Stride(int start, int end, int step, int nthreads) override;
    };

    // Sizes chunks from measured run times so that each chunk's work is
    // about ten times the pool's overhead; re-measured every 40 calls.
    class AdaptiveStride : public LoopManager {
    public:
        AdaptiveStride();
        int Stride(int start, int end, int step, int nthreads) override;
        void AddRunTime(long ticks) override;
        bool EnableRunTimes() override { return mCountdown == 1; }
        double getNumStrides() const;

    private:
        std::atomic<long> mRunTicks;  // 64-bit: nanosecond ticks
        int32_t mStride;
        int32_t mSumStrides;
        int32_t mSumCounts;
        int32_t mCountdown;
    };

    zrTask();
    explicit zrTask(const char* aName);
    zrTask(const zrTask& o);
    virtual ~zrTask();

    // Task bodies; the base versions report a dummy call (code 1).  A task
    // that overrides only one of them brings the other in with
    // `using zrTask::Run;`, or the override hides it.
    virtual void Run();
    virtual void Run(int start, int end, int step) const;

    const char* getName() const { return name; }

    // --- operations on the calling thread's current context ---

    // A child running task->Run(), reporting to err.  Sync must follow.
    static void Spawn(zrTask* task, Error& err);
    // One child per chunk of start..end (no inline run); Sync must follow.
    // With fewer than two threads the range runs at once on this thread.
    static void SpawnLoop(zrTask* task, int start, int end, int step, Error& err);
    // Splits start..end into chunks, runs the first here, the rest on the
    // pool, and waits for all.
    static void SpawnLoopSync(zrTask* task, int start, int end, int step, Error& err, LoopManager* manager = nullptr);
    // Waits for (and helps with) all children of the current context.
    static void Sync();
    // True when the calling code does not run inside a task.
    static bool IsTop();

    // --- the pool ---
    // false when the pool runs already; n is capped by the processor count.
    static bool StartWorkerThreads(int n);
    // Stops and joins every worker; call only while no task is in flight.
    static void StopWorkerThreads();
    // Thread count n of the running pool (0 while not started).
    static int getNumThreads();

    // --- statistics (seconds, per thread) ---
    static void getTimeStats(double& elapsed, double& run, double& wait, double& spin);
    static void ResetTimers();
    static bool EnableTimers(bool on);

protected:
    const char* name;  // not owned
};

// The calling thread is the one that loaded the library (defined beside the
// error record, which binds that thread's record at load).
bool zrIsMainThread();
// Pool index of the calling thread: 0 for the main thread and for any
// thread outside the pool, 1 .. n-1 for the workers.
int zrTaskThreadId();

// Hooks through which the main thread services the GUI while it waits in a
// sync (every 1024 waiting rounds): the run indicator's step routine, called
// as tick(-4, 0), and the writer of messages queued by worker threads.
// Null (the default) means headless: nothing is called.
typedef void (*zrTaskRunTickHook)(int code, int key);
typedef void (*zrTaskMessageQueueHook)();
void zrSetTaskWaitHooks(zrTaskRunTickHook tick, zrTaskMessageQueueHook writeQueue);

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRTASK_H
