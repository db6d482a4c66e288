// Thin operating-system calls behind the core's file, folder and clock
// services.  Everything here speaks std::string and plain values so that the
// layer can be ported again without touching the callers.
#ifndef ZRCORE_PLATFORM_ZRPLATFORM_H
#define ZRCORE_PLATFORM_ZRPLATFORM_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>
#include <string>

// The folder for temporary files: $TMPDIR when it names a directory, else
// "/tmp".  Never ends with a "/" (unless it is the root itself).
std::string zrPlatformTempDir();

// Creates a new empty file with a unique name "<tempdir>/<prefix>XXXXXX"
// (mkstemp) and returns its name, or an empty string when that fails.
// A "/" inside the prefix is replaced so the file stays in the folder.
std::string zrPlatformMakeTempFile(const char* prefix);

// The current working directory, or an empty string when it cannot be read.
std::string zrPlatformGetCWD();

// Changes the working directory; true on success.
bool zrPlatformSetCWD(const char* dir);

// True when the file system knows the name (file, folder or anything else).
bool zrPlatformPathExists(const char* name);

// True when both names exist and refer to the same file.
bool zrPlatformSameFile(const char* a, const char* b);

// Modification time in seconds since 1970, 0 when unknown.
long long zrPlatformFileModTime(const char* name);

// Microseconds of the monotonic clock since an arbitrary fixed point.
std::uint64_t zrPlatformMonotonicMicros();

// The heap keeps what the program frees for its next allocations: blocks
// below 32 MB come from the heap, and only free memory beyond 64 MB at its
// top goes back to the system.  Numerical code allocates and frees
// temporaries of the same sizes over and over; the C library's start-up
// setting (give back the heap's top beyond 128 KB at every free) turns each
// of them into fresh pages, page faults and processor-wide TLB flushes.
// These are the values the C library's own adaptive setting ends at.  Not
// so under an address-space cap, where freed memory kept is address space
// lost: there blocks from 256 KB on are mappings given back when freed.
void zrPlatformKeepFreedHeap();

ZRCORE_API_END
#endif
