// The run indicator of a propagation run (a device update, a taper
// refinement, a field sweep).  Levels nest; the outermost level's duration is
// the run time the device node prints.  Each level opens the project's run
// scope, which the application fills with its own indicator (progress, the
// kill button, the GUI kept live); without one the count and the clock still
// work, so headless runs report their run time too.  Only the main thread
// opens levels: worker threads of a run are inside the main thread's level.
#ifndef TESSOLAN_PROPAGATION_SVRUNSIGNAL_H
#define TESSOLAN_PROPAGATION_SVRUNSIGNAL_H

#include <memory>

class zrProjectRunScope;

class svRunSignal {
public:
    // active: open a level now (as Start does).
    explicit svRunSignal(bool active = true);
    ~svRunSignal();
    svRunSignal(const svRunSignal&) = delete;
    svRunSignal& operator=(const svRunSignal&) = delete;

    // Opens this signal's level (nothing when it is open or off the main thread).
    void Start();
    // Ends this signal's level early; the destructor then does nothing.
    void Stop();
    bool IsRunning() const { return mOpen; }
    // The fraction done of this level, 0..1.
    void Progress(double fraction);

    // Lets the GUI handle pending events (and the kill button set its error).
    static void Step();
    // The number of open levels.
    static int Running();
    // Seconds taken by the last completed outermost run.
    static double getRunTime();

private:
    bool mOpen = false;
    std::unique_ptr<zrProjectRunScope> mScope;
};

#endif
