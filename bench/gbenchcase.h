// The main of the Google Benchmark programs, with the smallest case of
// benchcase.h: each benchmark whose name matches smallestFilter (all of them
// for an empty filter) is timed over a single iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchcase.h"

namespace benchcase {

inline int RunGoogleBenchmarks(int argc, char** argv, const char* smallestFilter)
{
    std::vector<std::string> extra;
    if (Smallest()) {
        extra.push_back("--benchmark_min_time=0.000001");
        if (smallestFilter && *smallestFilter) extra.push_back(std::string("--benchmark_filter=") + smallestFilter);
    }
    std::vector<char*> args(argv, argv + argc);
    for (std::string& e : extra) args.push_back(e.data());
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchcase

// The smallest case runs the benchmarks whose names match filter.
#define ZR_BENCHMARK_MAIN(filter) \
    int main(int argc, char** argv) { return benchcase::RunGoogleBenchmarks(argc, argv, filter); }
