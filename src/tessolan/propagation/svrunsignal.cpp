/*
 * Counts the open run levels of the whole process and times the span from the first opening to the
 * last closing.
 */
#include "tessolan/propagation/svrunsignal.h"

#include <atomic>
#include <chrono>

#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"

namespace {
// Only the main thread changes these; the atomics let other threads read.
std::atomic<int> running{0};
std::chrono::steady_clock::time_point runStart;
std::atomic<double> lastRunTime{0.0};
}  // namespace

svRunSignal::svRunSignal(bool active)
{
    if (active) Start();
}

svRunSignal::~svRunSignal() { Stop(); }

void svRunSignal::Start()
{
    if (mOpen || !zrIsMainThread()) return;
    mOpen = true;
    // fetch_add returns the count before the change, so 0 here, like 1 in Stop, marks the
    // outermost level.
    if (running.fetch_add(1) == 0) runStart = std::chrono::steady_clock::now();
    mScope = std::make_unique<zrProjectRunScope>();
}

void svRunSignal::Stop()
{
    if (!mOpen) return;
    // The scope closes while its level still counts as running, the reverse of the order in Start.
    mScope.reset();
    mOpen = false;
    if (running.fetch_sub(1) == 1)
        lastRunTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
}

void svRunSignal::Progress(double fraction)
{
    if (mScope) mScope->Progress(fraction);
}

void svRunSignal::Step()
{
    if (zrProjectBreatheHook && zrIsMainThread()) zrProjectBreatheHook();
}

int svRunSignal::Running() { return running.load(); }

double svRunSignal::getRunTime() { return lastRunTime.load(); }
