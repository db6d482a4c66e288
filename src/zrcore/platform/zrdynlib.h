// Dynamic loading of plug-in libraries, the folder of the running program,
// plain-file listing of a folder, and the scheduling priority of the
// calling thread.
#ifndef ZRCORE_PLATFORM_ZRDYNLIB_H
#define ZRCORE_PLATFORM_ZRDYNLIB_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>
#include <vector>

// Opens a shared library (symbols resolved at once, kept local); null on
// failure, with the loader's reason in why when given.
void* zrPlatformLoadLibrary(const char* path, std::string* why = nullptr);
// The address of an exported symbol, or null.
void* zrPlatformFindSymbol(void* library, const char* name);
void zrPlatformFreeLibrary(void* library);

// The folder that holds the running program's file, found from the
// kernel's link to it (never from argv[0] or the working directory); empty
// when it cannot be read.
std::string zrPlatformExecutableDir();

// The names of the plain files of dir (no folders, no names beginning with
// "."), in the order the directory listing gives them; with suffix only the
// names that end in it.  At most maxNames names are kept, counting only
// those that match.  False when the folder cannot be opened.
bool zrPlatformListPlainFiles(const char* dir, std::vector<std::string>& names, size_t maxNames,
                              const char* suffix = nullptr);

// Scheduling of the calling thread by level: -2 lowest, -1 below normal,
// 0 normal, 1 above normal, 2 highest.  The nice value the user started
// the program with is never changed, neither lowered nor raised: the
// levels below normal use the batch policy (which returns to normal
// freely), normal and the levels above it the normal policy at the user's
// nice value.  Returns the level in effect afterwards.
int zrPlatformSetThreadPriorityLevel(int level);

ZRCORE_API_END
#endif
