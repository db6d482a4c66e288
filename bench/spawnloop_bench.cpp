// Worker pool throughput: a compute-bound loop split with SpawnLoopSync on
// 1, 2, 4 and all processors (speedup against one thread), and the pool's
// overhead per tiny task.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

int processors() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

void usePool(int n)
{
    if (zrTask::getNumThreads() == std::min(n, processors())) return;
    zrTask::StopWorkerThreads();
    zrTask::StartWorkerThreads(n);
}

// 10^7 transcendental evaluations in all.
struct Transcendental : zrTask {
    void Run(int start, int end, int step) const override
    {
        double s = 0;
        for (int i = start; i <= end; i += step) {
            const double x = i * 1e-7;
            s += std::sin(x) * std::exp(-x) + std::log1p(x);
        }
        total.fetch_add(static_cast<long long>(s));
    }
    mutable std::atomic<long long> total{0};
};

// Seconds per loop with one thread; the one-thread case runs first.
double gOneThreadSeconds = 0;

void BM_ComputeLoop(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    usePool(n);
    constexpr int N = 10000000;
    Transcendental task;
    Error err;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        zrTask::SpawnLoopSync(&task, 1, N, 1, err);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(task.total.load());
    }
    const double perLoop = seconds / static_cast<double>(state.iterations());
    if (zrTask::getNumThreads() == 1) gOneThreadSeconds = perLoop;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(N));
    state.counters["threads"] = zrTask::getNumThreads();
    if (gOneThreadSeconds > 0) state.counters["speedup"] = gOneThreadSeconds / perLoop;
}

// Empty work: what remains is the pool's cost per task.
struct Empty : zrTask {
    void Run() override {}
    void Run(int, int, int) const override {}
};

void BM_SpawnSyncTinyTasks(benchmark::State& state)
{
    usePool(static_cast<int>(state.range(0)));
    constexpr int kTasks = 64;
    Empty tasks[kTasks];
    Error err;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (Empty& t : tasks) zrTask::Spawn(&t, err);
        zrTask::Sync();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["us_per_task"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * kTasks);
}

void BM_LoopOneIterationPerChunk(benchmark::State& state)
{
    usePool(static_cast<int>(state.range(0)));
    constexpr int kChunks = 256;
    Empty task;
    Error err;
    zrTask::FixedStride one(1);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        zrTask::SpawnLoopSync(&task, 1, kChunks, 1, err, &one);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
    state.counters["us_per_task"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * kChunks);
}

// One loop sync with one chunk per thread, as in the pool's calibration.
void BM_EmptyLoopSync(benchmark::State& state)
{
    usePool(static_cast<int>(state.range(0)));
    Empty task;
    Error err;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        zrTask::SpawnLoopSync(&task, 1, 1024, 1, err);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["us_per_sync"] = seconds * 1e6 / static_cast<double>(state.iterations());
}

void threadCounts(benchmark::internal::Benchmark* b)
{
    for (int n : {1, 2, 4}) b->Arg(n);
    if (processors() > 4) b->Arg(processors());
}

BENCHMARK(BM_ComputeLoop)->Apply(threadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpawnSyncTinyTasks)->Apply(threadCounts)->UseRealTime();
BENCHMARK(BM_LoopOneIterationPerChunk)->Apply(threadCounts)->UseRealTime();
BENCHMARK(BM_EmptyLoopSync)->Apply(threadCounts)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zrTask::StopWorkerThreads();
    return 0;
}
