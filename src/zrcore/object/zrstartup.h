// Start-up and unload of the core library.
//
// The library's load-time state is built by one start-up routine that runs
// while the library is loaded, before any static object of the program or
// of a plug-in: the pieces that are built on first use are touched here in
// the fixed order (error record and its thread slot, task system, cache
// directory text), the ones that are constant data or built by earlier
// static initialisation of their own files (event ids, expression function
// tables, the main thread's id) are already in place when it runs.  Nothing
// here starts a thread.
#ifndef ZRCORE_OBJECT_ZRSTARTUP_H
#define ZRCORE_OBJECT_ZRSTARTUP_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

// Reasons handed to the entry function.
enum { ZR_PROCESS_DETACH = 0, ZR_PROCESS_ATTACH = 1, ZR_THREAD_ATTACH = 2, ZR_THREAD_DETACH = 3 };

// The library's module handle: null while the library's static objects are
// being built, stored by the entry function.
extern void* zrCoreDLLInstanceHandle;

// The entry function: stores the module handle for every reason and
// returns 1.  Called when the library has been loaded and again before it
// is unloaded.
int zrCoreEntry(void* module, int reason);

// The load-time start-up; runs once (later calls do nothing).
void zrCoreStartup();
// True once the start-up has run.
bool zrCoreStarted();

ZRCORE_API_END
#endif
