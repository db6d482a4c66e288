// The smallest case of every benchmark.  With ZR_BENCH_SMALLEST set (to
// anything but "" or "0") a benchmark runs its smallest size once: one
// size, one round, one repetition, so that a test can run every program to
// its end in seconds (bench/CMakeLists.txt).  Its figures then measure
// nothing.  Without it every benchmark runs and prints as it always did.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace benchcase {

inline bool Smallest()
{
    static const bool on = [] {
        const char* v = std::getenv("ZR_BENCH_SMALLEST");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

// normal in a measured run, small in the smallest case.
template <class T>
T Pick(T normal, T small)
{
    return Smallest() ? small : normal;
}

// Repetitions or rounds: normal in a measured run, one in the smallest case.
inline int Reps(int normal) { return Smallest() ? 1 : normal; }

// The sizes of a run: all of them, or only the first (the smallest) in the
// smallest case.
template <class T>
std::vector<T> Sizes(std::initializer_list<T> normal)
{
    std::vector<T> v(normal);
    if (Smallest() && v.size() > 1) v.resize(1);
    return v;
}

}  // namespace benchcase
