// Worker pool against the pools users know, measured side by side in one
// run: the cost of a tiny loop chunk, a compute-bound loop with the default
// split of SpawnLoopSync, spawned tasks and the empty loop sync that the
// pool's calibration times.  The peers are oneTBB and OpenMP.
//
// Every case runs the three pools in interleaved rounds and reports the
// median of the rounds, so that load from other processes hits all of them
// alike.  Each line: the figure and its unit, then each peer's figure and
// the ratio (ours / peer; below 1 is faster).
#include <omp.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "benchcase.h"

namespace {

using Clock = std::chrono::steady_clock;

int processors() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

void usePool(int n)
{
    if (zrTask::getNumThreads() == std::min(n, processors())) return;
    zrTask::StopWorkerThreads();
    zrTask::StartWorkerThreads(n);
}

// Seconds per call of fn: up to `calls` calls timed together, cut after
// 50 ms so that a pool that stalls on a loaded machine cannot stall the run,
// after a short warm-up that wakes the pool's threads.
double timeBlock(const std::function<void()>& fn, int calls)
{
    const auto budget = std::chrono::milliseconds(50);
    auto t0 = Clock::now();
    for (int i = 0; i < std::max(1, calls / 10) && Clock::now() - t0 < budget / 5; ++i) fn();
    t0 = Clock::now();
    int done = 0;
    while (done < calls) {
        fn();
        ++done;
        if (Clock::now() - t0 > budget) break;
    }
    return std::chrono::duration<double>(Clock::now() - t0).count() / done;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Contender {
    const char* name;
    std::function<void()> fn;
    std::vector<double> seconds;
};

// Runs the contenders in interleaved rounds (ours first in each); between two
// contenders a short pause lets the previous pool's threads go idle.
void race(std::vector<Contender>& cs, int rounds, int calls)
{
    for (int r = 0; r < benchcase::Reps(rounds); ++r)
        for (Contender& c : cs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            c.seconds.push_back(timeBlock(c.fn, benchcase::Pick(calls, 1)));
        }
}

void report(const std::string& what, std::vector<Contender>& cs, double scale, const char* unit)
{
    const double ours = median(cs[0].seconds) * scale;
    std::printf("%-52s %10.4f %s", what.c_str(), ours, unit);
    for (size_t i = 1; i < cs.size(); ++i) {
        const double peer = median(cs[i].seconds) * scale;
        std::printf("   %s %.4f %s ratio %.2f", cs[i].name, peer, unit, ours / peer);
    }
    std::printf("\n");
}

// A loop body that only counts its iterations: what remains is overhead.
struct Count : zrTask {
    using zrTask::Run;
    void Run(int start, int end, int step) const override
    {
        int k = 0;
        for (int i = start; i <= end; i += step) ++k;
        done.fetch_add(k, std::memory_order_relaxed);
    }
    mutable std::atomic<long> done{0};
};

void tinyChunks(int nt)
{
    usePool(nt);
    constexpr int kChunks = 256;
    Count ours;
    Error err;
    zrTask::FixedStride one(1);
    tbb::task_arena arena(nt);
    std::atomic<long> tbbDone{0}, ompDone{0};
    std::vector<Contender> cs = {
        {"ours", [&] { zrTask::SpawnLoopSync(&ours, 1, kChunks, 1, err, &one); }, {}},
        {"oneTBB",
         [&] {
             arena.execute([&] {
                 tbb::parallel_for(
                     tbb::blocked_range<int>(1, kChunks + 1, 1),
                     [&](const tbb::blocked_range<int>& r) { tbbDone.fetch_add(r.size(), std::memory_order_relaxed); },
                     tbb::simple_partitioner());
             });
         },
         {}},
        {"OpenMP",
         [&] {
#pragma omp parallel for schedule(dynamic, 1) num_threads(nt)
             for (int i = 1; i <= kChunks; ++i) ompDone.fetch_add(1, std::memory_order_relaxed);
         },
         {}},
    };
    race(cs, 9, 4000);
    report("loop of 256 one-iteration chunks, " + std::to_string(nt) + " threads", cs, 1e6 / kChunks, "us/chunk");
    if (int(err)) std::printf("  pool error: %s\n", err.chars());
}

struct Transcendental : zrTask {
    using zrTask::Run;
    void Run(int start, int end, int step) const override
    {
        double s = 0;
        for (int i = start; i <= end; i += step) {
            const double x = i * 1e-7;
            s += std::sin(x) * std::exp(-x) + std::log1p(x);
        }
        add(s);
    }
    void add(double s) const
    {
        double cur = total.load();
        while (!total.compare_exchange_weak(cur, cur + s)) {}
    }
    mutable std::atomic<double> total{0};
};

void computeLoop(int nt)
{
    usePool(nt);
    const int N = benchcase::Pick(10000000, 100000);
    Transcendental t;
    Error err;
    tbb::task_arena arena(nt);
    std::vector<Contender> serial = {{"serial", [&] { t.Run(1, N, 1); }, {}}};
    race(serial, 3, 1);
    const double one = median(serial[0].seconds);
    std::vector<Contender> cs = {
        {"ours", [&] { zrTask::SpawnLoopSync(&t, 1, N, 1, err); }, {}},
        {"oneTBB",
         [&] {
             arena.execute([&] {
                 tbb::parallel_for(tbb::blocked_range<int>(1, N + 1),
                                   [&](const tbb::blocked_range<int>& r) { t.Run(r.begin(), r.end() - 1, 1); });
             });
         },
         {}},
        {"OpenMP",
         [&] {
#pragma omp parallel num_threads(nt)
             {
                 // The same static split as ours: one block per thread.
                 const int k = omp_get_thread_num(), m = omp_get_num_threads();
                 const long per = (N + m - 1) / m;
                 const long s = 1 + k * per, e = std::min<long>(N, s + per - 1);
                 if (s <= e) t.Run(static_cast<int>(s), static_cast<int>(e), 1);
             }
         },
         {}},
    };
    race(cs, 7, 2);
    const std::string label = "compute loop 1e7 sin*exp+log1p, " + std::to_string(nt) + " threads";
    report(label, cs, 1e3, "ms");
    std::printf("%-52s %10.2f x   oneTBB %.2f x   OpenMP %.2f x\n",
                ("  speed-up over one thread, " + std::to_string(nt) + " threads").c_str(), one / median(cs[0].seconds),
                one / median(cs[1].seconds), one / median(cs[2].seconds));
    if (int(err)) std::printf("  pool error: %s\n", err.chars());
}

struct Empty : zrTask {
    void Run() override {}
    void Run(int, int, int) const override {}
};

void spawnedTasks(int nt)
{
    usePool(nt);
    constexpr int kTasks = 64;
    std::vector<Empty> tasks(kTasks);
    Error err;
    tbb::task_arena arena(nt);
    std::atomic<int> ran{0};
    std::vector<Contender> cs = {
        {"ours",
         [&] {
             for (Empty& e : tasks) zrTask::Spawn(&e, err);
             zrTask::Sync();
         },
         {}},
        {"oneTBB",
         [&] {
             arena.execute([&] {
                 tbb::task_group g;
                 for (int i = 0; i < kTasks; ++i) g.run([&] { ran.fetch_add(1, std::memory_order_relaxed); });
                 g.wait();
             });
         },
         {}},
    };
    race(cs, 9, 2000);
    report("64 spawned tasks and a sync, " + std::to_string(nt) + " threads", cs, 1e6 / kTasks, "us/task");
}

void emptyLoopSync(int nt)
{
    usePool(nt);
    Count ours;
    Error err;
    tbb::task_arena arena(nt);
    const int grain = (1024 + nt - 1) / nt;
    std::atomic<long> tbbDone{0};
    std::vector<Contender> cs = {
        {"ours", [&] { zrTask::SpawnLoopSync(&ours, 1, 1024, 1, err); }, {}},
        {"oneTBB",
         [&] {
             arena.execute([&] {
                 tbb::parallel_for(
                     tbb::blocked_range<int>(1, 1025, grain),
                     [&](const tbb::blocked_range<int>& r) { tbbDone.fetch_add(r.size(), std::memory_order_relaxed); },
                     tbb::simple_partitioner());
             });
         },
         {}},
    };
    race(cs, 9, 4000);
    report("empty loop sync over 1..1024, one chunk per thread, " + std::to_string(nt) + " thr", cs, 1e6, "us/sync");
}

}  // namespace

int main()
{
    const int all = std::min(8, processors());
    std::printf("worker pool (%d processors; median of interleaved rounds)\n", processors());
    tinyChunks(std::min(4, all));
    tinyChunks(all);
    computeLoop(all);
    spawnedTasks(all);
    emptyLoopSync(std::min(4, all));
    emptyLoopSync(all);
    zrTask::StopWorkerThreads();
    return 0;
}
