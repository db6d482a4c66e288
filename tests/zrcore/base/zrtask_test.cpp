#include "zrcore/base/zrtask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "zrcore/base/zrerror.h"

namespace {

int hardwareThreads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// Each test starts the pool it needs and stops it again.
class PoolTest : public ::testing::Test {
protected:
    void startPool(int n)
    {
        zrTask::StopWorkerThreads();
        ASSERT_TRUE(zrTask::StartWorkerThreads(n));
        ASSERT_EQ(zrTask::getNumThreads(), std::min(n, hardwareThreads()));
    }
    void needThreads(int n)
    {
        if (hardwareThreads() < n) GTEST_SKIP() << "needs " << n << " processors";
        startPool(n);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        zrerr().reset();
    }
};

// Gives up a wait after a while, so that a broken pool fails a test
// instead of hanging it.
bool waitFor(const std::function<bool()>& cond, double seconds = 20)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// Threads that keep every processor busy until stopped (or destroyed).
class ProcessorHogs {
public:
    ProcessorHogs()
    {
        for (int i = 0; i < hardwareThreads(); ++i)
            threads_.emplace_back([this] {
                volatile double x = 1;
                while (!stop_.load(std::memory_order_relaxed)) x = x * 1.0000001;
            });
    }
    ~ProcessorHogs() { Stop(); }
    ProcessorHogs(const ProcessorHogs&) = delete;
    ProcessorHogs& operator=(const ProcessorHogs&) = delete;
    void Stop()
    {
        stop_.store(true);
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Sums its indices and counts how often each one was visited.
struct SumTask : zrTask {
    explicit SumTask(int n) : visits(n + 1) {}
    using zrTask::Run;
    void Run(int start, int end, int step) const override
    {
        long long local = 0;
        for (int i = start; i <= end; i += step) {
            local += i;
            visits[i].fetch_add(1);
        }
        sum.fetch_add(local);
    }
    mutable std::atomic<long long> sum{0};
    mutable std::vector<std::atomic<int>> visits;
};

// Records every chunk it gets and which thread ran it.
struct ChunkTask : zrTask {
    struct Chunk {
        int start, end, step, thread;
        bool operator<(const Chunk& o) const { return start < o.start; }
    };
    using zrTask::Run;
    void Run(int start, int end, int step) const override
    {
        std::lock_guard<std::mutex> g(m);
        chunks.push_back({start, end, step, zrTaskThreadId()});
    }
    std::vector<Chunk> sorted() const
    {
        std::vector<Chunk> c = chunks;
        std::sort(c.begin(), c.end());
        return c;
    }
    mutable std::mutex m;
    mutable std::vector<Chunk> chunks;
};

enum class Mgr { None, LoopDiv3, Even, Adaptive, Fixed7 };

std::unique_ptr<zrTask::LoopManager> makeManager(Mgr m)
{
    switch (m) {
        case Mgr::None:
            return nullptr;
        case Mgr::LoopDiv3:
            return std::make_unique<zrTask::LoopDiv>(3);
        case Mgr::Even:
            return std::make_unique<zrTask::EvenStride>();
        case Mgr::Adaptive:
            return std::make_unique<zrTask::AdaptiveStride>();
        case Mgr::Fixed7:
            return std::make_unique<zrTask::FixedStride>(7);
    }
    return nullptr;
}

class ParallelSum : public PoolTest, public ::testing::WithParamInterface<std::tuple<int, Mgr>> {};

// Every index of the range is run exactly once, whatever the thread count
// and chunking, also with a step that does not divide the chunk lengths.
TEST_P(ParallelSum, EveryIndexOnceAndExactSum)
{
    const int n = std::get<0>(GetParam());
    startPool(n);
    auto manager = makeManager(std::get<1>(GetParam()));
    constexpr int N = 1000000;
    for (int rep = 0; rep < 3; ++rep) {  // adaptive chunking changes between calls
        SumTask t(N);
        Error err;
        zrTask::SpawnLoopSync(&t, 1, N, 1, err, manager.get());
        EXPECT_EQ(int(err), 0) << err.chars();
        EXPECT_EQ(t.sum.load(), 500000500000LL);
        int bad = 0;
        for (int i = 1; i <= N; ++i) bad += t.visits[i].load() != 1;
        EXPECT_EQ(bad, 0);
    }
    SumTask s(100);
    Error err;
    zrTask::SpawnLoopSync(&s, 2, 100, 3, err, manager.get());
    long long expect = 0;
    for (int i = 2; i <= 100; i += 3) expect += i;
    EXPECT_EQ(s.sum.load(), expect);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(s.visits[i].load(), (i >= 2 && (i - 2) % 3 == 0) ? 1 : 0) << i;
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndManagers, ParallelSum,
                         ::testing::Combine(::testing::Values(1, 2, 4, 8),
                                            ::testing::Values(Mgr::None, Mgr::LoopDiv3, Mgr::Even, Mgr::Adaptive,
                                                              Mgr::Fixed7)));

TEST(LoopManagers, StrideRules)
{
    zrTask::EvenStride even;
    const int evenTable[13] = {0, 1, 1, 1, 2, 1, 2, 1, 2, 3, 2, 1, 3};
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(even.Stride(1, k, 1, 4), evenTable[k]) << k;
    struct {
        int count, stride;
    } large[] = {{16, 4}, {14, 2}, {15, 3}, {24, 4}, {13, 2}, {1000, 4}, {999, 3}};
    for (auto c : large) EXPECT_EQ(even.Stride(1, c.count, 1, 4), c.stride) << c.count;
    EXPECT_EQ(even.Stride(0, 17, 2, 4), 3 * 2) << "nine iterations of step 2";

    struct {
        int start, end, step, div, stride;
    } div[] = {{1, 100, 1, 4, 25}, {1, 10, 1, 4, 2}, {1, 3, 1, 8, 1}, {1, 100, 2, 5, 20}, {5, 5, 1, 3, 1}};
    for (auto c : div) EXPECT_EQ(zrTask::LoopDiv(c.div).Stride(c.start, c.end, c.step, 4), c.stride);

    zrTask::AdaptiveStride ad;
    EXPECT_DOUBLE_EQ(ad.getNumStrides(), 1.0);
    EXPECT_FALSE(ad.EnableRunTimes());
    EXPECT_EQ(ad.Stride(1, 1000, 1, 4), 1000) << "first call: one chunk";
    EXPECT_TRUE(ad.EnableRunTimes()) << "the next loop is timed";
    ad.AddRunTime(1000000000L);  // a slow loop: a second for 1000 iterations
    const int s = ad.Stride(1, 1000, 1, 4);
    EXPECT_FALSE(ad.EnableRunTimes());
    EXPECT_GE(s, 1);
    EXPECT_LE(s, 250) << "never fewer chunks than threads";
    EXPECT_EQ(s % 2, 0) << "even iteration count: even chunks";
    EXPECT_DOUBLE_EQ(ad.getNumStrides(), 1000.0 / s);
    EXPECT_EQ(ad.Stride(1, 1000, 1, 4), s) << "kept until re-measured";
}

TEST_F(PoolTest, ChunksAsSpecifiedFirstOnCallingThread)
{
    needThreads(4);
    using C = ChunkTask::Chunk;
    struct Case {
        int start, end;
        Mgr mgr;
        std::vector<std::pair<int, int>> ranges;
    };
    std::unique_ptr<zrTask::LoopManager> fixed1 = std::make_unique<zrTask::FixedStride>(1);
    const Case cases[] = {
        {1, 10, Mgr::None, {{1, 3}, {4, 6}, {7, 9}, {10, 10}}},
        {1, 9, Mgr::Even, {{1, 3}, {4, 6}, {7, 9}}},
        {1, 14, Mgr::Even, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {13, 14}}},
        {1, 16, Mgr::Even, {{1, 4}, {5, 8}, {9, 12}, {13, 16}}},
    };
    for (const Case& c : cases) {
        ChunkTask t;
        Error err;
        auto m = makeManager(c.mgr);
        zrTask::SpawnLoopSync(&t, c.start, c.end, 1, err, m.get());
        std::vector<C> got = t.sorted();
        ASSERT_EQ(got.size(), c.ranges.size()) << c.start << ".." << c.end;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, c.ranges[i].first);
            EXPECT_EQ(got[i].end, c.ranges[i].second);
        }
        EXPECT_EQ(got.front().thread, 0) << "the first chunk runs on the caller";
    }
    ChunkTask five;
    Error err;
    zrTask::SpawnLoopSync(&five, 1, 5, 1, err, fixed1.get());
    ASSERT_EQ(five.chunks.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(five.sorted()[i].start, i + 1);

    // SpawnLoop posts every chunk (none inline) of length (count / n) * step.
    ChunkTask posted;
    zrTask::SpawnLoop(&posted, 1, 10, 1, err);
    zrTask::Sync();
    std::vector<C> got = posted.sorted();
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i].end - got[i].start, 1);

    EXPECT_THROW(zrTask::SpawnLoopSync(&posted, 5, 4, 1, err), zrTaskErr);
    EXPECT_THROW(zrTask::SpawnLoop(&posted, 5, 4, 1, err), zrTaskErr);
}

TEST_F(PoolTest, SingleThreadRunsWholeRangeInline)
{
    startPool(1);
    ChunkTask t;
    Error err;
    zrTask::SpawnLoopSync(&t, 1, 10, 1, err);
    ASSERT_EQ(t.chunks.size(), 1u);
    EXPECT_EQ(t.chunks[0].start, 1);
    EXPECT_EQ(t.chunks[0].end, 10);
    zrTask::SpawnLoop(&t, 20, 30, 2, err);
    ASSERT_EQ(t.chunks.size(), 2u) << "ran at once";
    EXPECT_EQ(t.chunks[1].step, 2);
    zrTask::Sync();  // nothing pending
    // Spawned tasks wait in the queue until the sync runs them here.
    struct Flag : zrTask {
        using zrTask::Run;
        void Run() override { ran = zrTaskThreadId() == 0 ? 1 : 2; }
        int ran = 0;
    } f;
    zrTask::Spawn(&f, err);
    EXPECT_EQ(f.ran, 0);
    zrTask::Sync();
    EXPECT_EQ(f.ran, 1);
}

// A chunk that cannot start before the caller's own chunk is done, and fails.
struct LateFailure : zrTask {
    using zrTask::Run;
    void Run(int start, int, int) const override
    {
        if (start == 1) {
            firstDone = true;
            return;
        }
        waitFor([this] { return firstDone.load(); });
        ranOn = zrTaskThreadId();
        zrerr().set(500, "chunk %d failed\n", start);
    }
    mutable std::atomic<bool> firstDone{false};
    mutable std::atomic<int> ranOn{-1};
};

TEST_F(PoolTest, WorkerErrorReachesCaller)
{
    needThreads(2);
    zrTask::FixedStride one(1);
    LateFailure t;
    zrTask::SpawnLoopSync(&t, 1, 2, 1, zrerr(), &one);
    EXPECT_NE(t.ranOn.load(), 0) << "the failing chunk ran on a worker";
    EXPECT_EQ(int(zrerr()), 500);
    EXPECT_STREQ(zrerr().chars(), "chunk 2 failed\n");
    zrerr().reset();

    // Into a separate record, the caller's own stays clear.
    LateFailure u;
    Error local;
    zrTask::SpawnLoopSync(&u, 1, 2, 1, local, &one);
    EXPECT_EQ(int(local), 500);
    EXPECT_STREQ(local.chars(), "chunk 2 failed\n");
    EXPECT_EQ(int(zrerr()), 0);
}

// Chunks that run until their record holds an error, as long loops do.
struct Cancellable : zrTask {
    using zrTask::Run;
    void Run(int start, int, int) const override
    {
        started.fetch_add(1);
        if (start == failing) {
            waitFor([this] { return started.load() >= mustStart; });
            zrerr().set(500, "chunk %d failed\n", start);
            return;
        }
        if (!waitFor([] { return int(zrerr()) != 0; })) return;
        if (int(zrerr()) == 503) cancelled.fetch_add(1);
    }
    int failing = 0, mustStart = 0;
    mutable std::atomic<int> started{0}, cancelled{0};
};

TEST_F(PoolTest, EarlyFailureCancelsRunningChunksWith503)
{
    needThreads(4);
    zrTask::FixedStride one(1);
    Cancellable t;
    t.failing = 4;  // on a worker, once all four chunks run
    t.mustStart = 4;
    zrTask::SpawnLoopSync(&t, 1, 4, 1, zrerr(), &one);
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_STREQ(zrerr().chars(), "chunk 4 failed\n") << "cancellations add no text";
    EXPECT_EQ(t.cancelled.load(), 2) << "the two other workers' chunks";
}

TEST_F(PoolTest, FailureDropsQueuedChunks)
{
    needThreads(2);
    zrTask::FixedStride one(1);
    Cancellable t;
    t.failing = 1;  // the caller's own chunk fails at once
    t.mustStart = 1;
    zrTask::SpawnLoopSync(&t, 1, 10, 1, zrerr(), &one);
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_STREQ(zrerr().chars(), "chunk 1 failed\n");
    EXPECT_EQ(t.started.load(), 2) << "only the worker's running chunk besides the failing one";
    EXPECT_EQ(t.cancelled.load(), 1);
}

TEST_F(PoolTest, CancelledCallerReceivesNoWorkerErrors)
{
    needThreads(4);
    struct AllFail : zrTask {
        using zrTask::Run;
        void Run(int start, int, int) const override
        {
            if (zrTaskThreadId() != 0) zrerr().set(500, "worker chunk %d\n", start);
        }
    } t;
    zrTask::FixedStride one(1);
    zrerr().set(503, "Kill pressed\n");
    zrTask::SpawnLoopSync(&t, 1, 4, 1, zrerr(), &one);
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_STREQ(zrerr().chars(), "Kill pressed\n");
}

TEST_F(PoolTest, ExceptionsInTasksBecomeErrors)
{
    needThreads(2);
    struct Thrower : zrTask {
        explicit Thrower(int w) : what(w) {}
        using zrTask::Run;
        void Run(int start, int, int) const override
        {
            if (start != 2) return;  // the worker's chunk
            if (what == 0) throw std::bad_alloc();
            if (what == 1) throw zrTaskErr("zrtask error 1");
            throw 42;
        }
        int what;
    };
    const char* expected[] = {"out of memory\n", "zrtask error 1", "unknown error"};
    zrTask::FixedStride one(1);
    for (int w = 0; w < 3; ++w) {
        Thrower t(w);
        Error err;
        zrTask::SpawnLoopSync(&t, 1, 2, 1, err, &one);
        EXPECT_EQ(int(err), 1);
        EXPECT_STREQ(err.chars(), expected[w]);
    }
    // The base bodies report a dummy call: the loop body on the caller (a
    // one-chunk loop), the plain body on a worker.
    zrTask dummy("dummy");
    Error err;
    zrTask::SpawnLoopSync(&dummy, 1, 1, 1, err, &one);
    EXPECT_EQ(int(err), 1);
    EXPECT_STREQ(err.chars(), "Called dummy Run(int,int,int...)\n");
    err.reset();
    zrTask::Spawn(&dummy, err);
    zrTask::Sync();
    EXPECT_STREQ(err.chars(), "Called dummy Run()\n");
}

TEST_F(PoolTest, ManySpawnedAndNestedTasks)
{
    needThreads(4);
    // More children than fit in one block of the context.
    struct Inner : zrTask {
        using zrTask::Run;
        void Run() override
        {
            top = IsTop();
            SumTask s(1000);
            zrTask::SpawnLoopSync(&s, 1, 1000, 1, zrerr());
            total = s.sum.load();
        }
        bool top = true;
        long long total = 0;
    };
    std::vector<Inner> tasks(70);
    Error err;
    for (Inner& t : tasks) zrTask::Spawn(&t, err);
    zrTask::Sync();
    EXPECT_EQ(int(err), 0) << err.chars();
    EXPECT_TRUE(zrTask::IsTop());
    for (const Inner& t : tasks) {
        EXPECT_FALSE(t.top);
        EXPECT_EQ(t.total, 500500);
    }
}

// Threads that keep every processor busy, so that the pool's workers wait
// for the scheduler: their slot chunks are then taken over by other helpers
// and helpers that never start are withdrawn.  Results must not change.
TEST_F(PoolTest, LoopsStayExactWhenWorkersAreStarved)
{
    needThreads(4);
    ProcessorHogs hogs;
    struct Case {
        const char* name;
        int start, end, step;
        Mgr mgr;
    };
    const Case cases[] = {
        {"default split", 1, 5000, 1, Mgr::None},
        {"one index a chunk", 1, 300, 1, Mgr::Fixed7},
        {"step 3, thirds", 2, 2999, 3, Mgr::LoopDiv3},
        {"fewer indices than threads", 1, 2, 1, Mgr::None},
    };
    // A fixed number of rounds: the hogs make the interleavings, a loaded
    // machine only makes them slower.
    int loops = 0, bad = 0;
    for (int round = 0; round < 150; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto m = makeManager(c.mgr);
            SumTask t(c.end);
            Error err;
            zrTask::SpawnLoopSync(&t, c.start, c.end, c.step, err, m.get());
            ASSERT_EQ(int(err), 0) << err.chars();
            long long expect = 0;
            for (int i = c.start; i <= c.end; i += c.step) expect += i;
            bad += t.sum.load() != expect;
            for (int i = 0; i <= c.end; ++i)
                bad += t.visits[i].load() != ((i >= c.start && (i - c.start) % c.step == 0) ? 1 : 0);
            ++loops;
        }
    }
    hogs.Stop();
    EXPECT_EQ(bad, 0) << "over " << loops << " loops";
    EXPECT_EQ(loops, 150 * 4);
}

// Spawned tasks report to the record they were spawned with, whichever
// thread runs them: the worker, or the spawner that runs queued tasks (and
// tasks their workers have not started) itself while it syncs.
TEST_F(PoolTest, SpawnedTaskErrorsReachTheRecordTheyWereSpawnedWith)
{
    needThreads(2);
    struct Failing : zrTask {
        void Run() override
        {
            // The first keeps the one worker busy (if it got there) until
            // the others ran, so that those run on the spawner.
            if (index == 1) waitFor([this] { return others->load() >= 2; });
            zrerr().set(500, "task %d\n", index);
            if (index != 1) others->fetch_add(1);
        }
        using zrTask::Run;
        int index = 0;
        std::atomic<int>* others = nullptr;
    };
    std::atomic<int> others{0};
    std::vector<Failing> tasks(3);
    Error err;
    for (int i = 0; i < 3; ++i) {
        tasks[size_t(i)].index = i + 1;
        tasks[size_t(i)].others = &others;
        zrTask::Spawn(&tasks[size_t(i)], err);
    }
    zrTask::Sync();
    EXPECT_EQ(int(zrerr()), 0) << "the spawner's own record: " << zrerr().chars();
    EXPECT_EQ(int(err), 500);
    const std::string text = err.chars();
    for (const char* want : {"task 1\n", "task 2\n", "task 3\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
}

// Threads that keep every processor busy, so that workers wait for the
// scheduler and their spawned tasks are taken over by the syncing spawner
// (also in nested syncs on workers): every task must run exactly once.
TEST_F(PoolTest, SpawnedTasksRunOnceWhenWorkersAreStarved)
{
    needThreads(4);
    ProcessorHogs hogs;
    struct Counted : zrTask {
        void Run() override
        {
            runs.fetch_add(1);
            if (inner > 0) {
                std::vector<Counted> kids(static_cast<size_t>(inner));
                for (Counted& k : kids) zrTask::Spawn(&k, zrerr());
                zrTask::Sync();
                for (const Counted& k : kids) innerRuns.fetch_add(k.runs.load());
            }
        }
        using zrTask::Run;
        int inner = 0;
        std::atomic<int> runs{0}, innerRuns{0};
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int rounds = 0, bad = 0;
    // A second of rounds, and at least a few however slow the machine is.
    while (rounds < 3 || (std::chrono::steady_clock::now() < until && rounds < 100000)) {
        std::vector<Counted> tasks(40);
        for (size_t i = 0; i < tasks.size(); ++i) tasks[i].inner = i % 8 == 0 ? 5 : 0;
        Error err;
        for (Counted& t : tasks) zrTask::Spawn(&t, err);
        zrTask::Sync();
        ASSERT_EQ(int(err), 0) << err.chars();
        for (const Counted& t : tasks) bad += t.runs.load() != 1 || t.innerRuns.load() != t.inner;
        ++rounds;
    }
    hogs.Stop();
    EXPECT_EQ(bad, 0) << "over " << rounds << " rounds";
    EXPECT_GT(rounds, 2);
}

// A worker that took a loop helper from the queue just as the loop withdrew
// it puts it back when a poster has filled its slot meanwhile; a stop that
// comes before another worker finds it there must still recycle it clean,
// or the next pool hands out a context that points to the finished loop.
// Nested loops (many posters, many withdrawn helpers put back) and a stop
// right after each burst open that window, if rarely: a stress test, in
// which every run after a restart must be exact.
TEST_F(PoolTest, RestartAfterBurstsOfWithdrawnHelpersRunsExactly)
{
    needThreads(4);
    zrTask::StopWorkerThreads();
    struct Nested : zrTask {
        using zrTask::Run;
        void Run() override
        {
            zrTask::FixedStride one(1);
            SumTask s(8);
            zrTask::SpawnLoopSync(&s, 1, 8, 1, zrerr(), &one);
            total = s.sum.load();
        }
        long long total = 0;
    };
    struct Counted : zrTask {
        using zrTask::Run;
        void Run() override { runs.fetch_add(1); }
        std::atomic<int> runs{0};
    };
    int bad = 0;
    for (int round = 0; round < 10 && !bad; ++round) {
        ASSERT_TRUE(zrTask::StartWorkerThreads(4));
        std::vector<Nested> tasks(24);
        Error err;
        for (Nested& t : tasks) zrTask::Spawn(&t, err);
        zrTask::Sync();
        ASSERT_EQ(int(err), 0) << err.chars();
        for (const Nested& t : tasks) bad += t.total != 36;
        zrTask::StopWorkerThreads();

        // The next pool reuses the contexts, as spawned tasks and as loops.
        ASSERT_TRUE(zrTask::StartWorkerThreads(2));
        std::vector<Counted> counted(8);
        for (Counted& c : counted) zrTask::Spawn(&c, err);
        zrTask::Sync();
        for (const Counted& c : counted) bad += c.runs.load() != 1;
        SumTask sum(1000);
        zrTask::SpawnLoopSync(&sum, 1, 1000, 1, err);
        bad += sum.sum.load() != 500500;
        ASSERT_EQ(int(err), 0) << err.chars();
        zrTask::StopWorkerThreads();
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(PoolTest, StopAndRestartWithOtherCounts)
{
    startPool(2);
    EXPECT_FALSE(zrTask::StartWorkerThreads(2)) << "runs already";
    for (int n : {std::min(4, hardwareThreads()), 1, hardwareThreads(), 3}) {
        zrTask::StopWorkerThreads();
        EXPECT_EQ(zrTask::getNumThreads(), 0);
        ASSERT_TRUE(zrTask::StartWorkerThreads(n));
        EXPECT_EQ(zrTask::getNumThreads(), std::min(n, hardwareThreads()));
        SumTask t(100000);
        Error err;
        zrTask::SpawnLoopSync(&t, 1, 100000, 1, err);
        EXPECT_EQ(t.sum.load(), 5000050000LL) << n;
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    }
    zrTask::StopWorkerThreads();
    zrTask::StopWorkerThreads();  // stopping a stopped pool is harmless
    EXPECT_FALSE(zrTask::StartWorkerThreads(0));
    EXPECT_EQ(zrTask::getNumThreads(), 0);
}

TEST_F(PoolTest, ThreadIdentitiesAndStatistics)
{
    needThreads(4);
    EXPECT_TRUE(zrIsMainThread());
    EXPECT_EQ(zrTaskThreadId(), 0);
    struct Who : zrTask {
        using zrTask::Run;
        void Run(int start, int, int) const override
        {
            ids[start] = zrTaskThreadId();
            main[start] = zrIsMainThread();
            lockIds[start] = zrLockThreadId();
            // Keep the workers busy until all three chunks are taken, so
            // that no worker's slot frees up for a second chunk.
            if (start > 1) {
                onWorkers.fetch_add(1);
                waitFor([this] { return onWorkers.load() >= 3; }, 5);
            }
        }
        mutable int ids[5] = {}, lockIds[5] = {};
        mutable bool main[5] = {};
        mutable std::atomic<int> onWorkers{0};
    } w;
    zrTask::FixedStride one(1);
    Error err;
    const bool was = zrTask::EnableTimers(true);
    zrTask::ResetTimers();
    zrTask::SpawnLoopSync(&w, 1, 4, 1, err, &one);
    EXPECT_TRUE(zrTask::EnableTimers(was));
    EXPECT_EQ(w.ids[1], 0);
    EXPECT_TRUE(w.main[1]);
    std::vector<int> workerIds = {w.ids[2], w.ids[3], w.ids[4]};
    std::sort(workerIds.begin(), workerIds.end());
    EXPECT_EQ(workerIds, (std::vector<int>{1, 2, 3}));
    for (int i = 2; i <= 4; ++i) {
        EXPECT_FALSE(w.main[i]);
        EXPECT_EQ(w.lockIds[i], w.ids[i]) << "workers lock under their pool index";
    }
    double elapsed, run, wait, spin;
    zrTask::getTimeStats(elapsed, run, wait, spin);
    EXPECT_GT(elapsed, 0);
    EXPECT_GT(run, 0);
    EXPECT_GE(wait, 0);
    EXPECT_GE(spin, 0);
    EXPECT_LE(run, elapsed * 1.01 + 1e-3);

    // Threads without a context cannot spawn.
    std::thread([] {
        Error e;
        SumTask s(10);
        zrTask::SpawnLoopSync(&s, 1, 10, 1, e);
        EXPECT_STREQ(e.chars(), "Failed to start task");
        EXPECT_EQ(s.sum.load(), 0);
        zrTask::Spawn(&s, e);  // nothing happens
        try {
            zrTask::Sync();
            ADD_FAILURE() << "no exception";
        } catch (const zrTaskErr& x) {
            EXPECT_STREQ(x.getMsg(), "zrTask::Sync failed");
        }
    }).join();
}

std::atomic<int> gTicks{0}, gQueueWrites{0}, gBadTick{0};
void tickHook(int code, int key)
{
    if (code != -4 || key != 0 || !zrIsMainThread()) gBadTick.fetch_add(1);
    gTicks.fetch_add(1);
}
void queueHook() { gQueueWrites.fetch_add(1); }

TEST_F(PoolTest, MainThreadServicesWaitHooksWhileWaiting)
{
    needThreads(2);
    zrSetTaskWaitHooks(tickHook, queueHook);
    struct Slow : zrTask {
        using zrTask::Run;
        void Run(int start, int, int) const override
        {
            if (start == 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } t;
    zrTask::FixedStride one(1);
    Error err;
    zrTask::SpawnLoopSync(&t, 1, 2, 1, err, &one);
    zrSetTaskWaitHooks(nullptr, nullptr);
    EXPECT_GT(gTicks.load(), 0);
    EXPECT_EQ(gTicks.load(), gQueueWrites.load());
    EXPECT_EQ(gBadTick.load(), 0);
}

}  // namespace
