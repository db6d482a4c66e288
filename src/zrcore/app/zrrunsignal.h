// Marks of running calculations and the event pump that keeps the GUI
// alive while they run on the main thread.
//
// A RunSignal opens a run level for its lifetime (or between Start and
// Stop); levels nest, and `running` counts the open ones.  While a level is
// open the run indicator turns, the progress gauge shows, and the main
// thread runs at the user's calculation priority.  Long loops call
// RunSignal::Spin, which lets the toolkit handle pending events at most
// every 0.2 s of wall-clock time, so windows repaint and the kill button
// can be clicked (it sets error 503 "Kill pressed\n").  Only the main
// thread touches the run state; elsewhere a RunSignal only counts.
#ifndef ZRCORE_APP_ZRRUNSIGNAL_H
#define ZRCORE_APP_ZRRUNSIGNAL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>

#include "zrcore/app/zrrunlevel.h"

class RunSignal {
public:
    explicit RunSignal(bool active = true);
    ~RunSignal();
    RunSignal(const RunSignal&) = default;
    RunSignal& operator=(const RunSignal&) = default;

    void Start();
    void Stop();
    bool IsRunning() const { return mStarts > 0; }
    // Reports the fraction done (0..1) of this level.
    void Progress(double fraction);
    int getLevel() const { return mLevel; }

    // The periodic tick of a calculation loop; cheap between accepted ticks.
    static void Spin();
    static void Step() { Spin(); }
    // Seconds taken by the last completed outermost run.
    static double getRunTime();

private:
    int32_t mStarts;
    int32_t mLevel;
};

// The tick shared by progress reports (code = percent, owner = level) and
// the worker pool's wait (code -4, owner 0).
void zrRunTick(int code, int owner);

// Enables or disables the pump; returns the previous setting.
bool zrPeekEnable(bool enable);
// True while the pump dispatches events.
bool zrDoingPeekMessage();
// Dispatches the pending events of the main thread (not re-entrant).
void zrPeekMessage();

// Connects the core's hooks (task wait hooks, project breathe hook, the run
// scopes of commands' calculations) to the run indicator and the message
// queue.  Called by the application object.
void zrInstallRunHooks();

// Minimum wall-clock gap between two accepted ticks, in seconds.
constexpr double zrRunTickInterval = 0.2;

ZRCORE_API_END
#endif
