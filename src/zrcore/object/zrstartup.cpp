#include "zrcore/object/zrstartup.h"

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/platform/zrfolders.h"

void* zrCoreDLLInstanceHandle = nullptr;

namespace {

bool gStarted = false;

// Runs after the early static objects of the library (the main thread's
// id, the expression function tables, the event ids 1 to 15), so that what
// it touches may already use them.
struct CoreStartup {
    CoreStartup() { zrCoreStartup(); }
};
CoreStartup gCoreStartup __attribute__((init_priority(1010)));

__attribute__((constructor)) void coreAttach()
{
    zrCoreEntry(zrPlatformModuleOf(&zrCoreDLLInstanceHandle), ZR_PROCESS_ATTACH);
}

__attribute__((destructor)) void coreDetach()
{
    zrCoreEntry(zrPlatformModuleOf(&zrCoreDLLInstanceHandle), ZR_PROCESS_DETACH);
}

}  // namespace

int zrCoreEntry(void* module, int)
{
    zrCoreDLLInstanceHandle = module;
    return 1;
}

void zrCoreStartup()
{
    if (gStarted) return;
    gStarted = true;
    // The loading thread's error record and its thread slot.
    zrerr();
    // The task system, which binds its root context to that record; no
    // worker thread is started.
    (void)zrTask::getNumThreads();
    // The cache directory text, empty until the application names it; built
    // after the task system so that it is destroyed before it.
    (void)SFHandler::getCacheDir();
}

bool zrCoreStarted() { return gStarted; }
