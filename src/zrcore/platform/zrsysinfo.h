// Figures of the machine (processors, clock, memory) and large blocks taken
// directly from the operating system's virtual memory, with a process-wide
// record of them.  Memory figures are doubles so that any 64-bit size
// converts.  The large-allocation list is guarded; the address-space
// reservation is process-wide and for the main thread.
#ifndef ZRCORE_PLATFORM_ZRSYSINFO_H
#define ZRCORE_PLATFORM_ZRSYSINFO_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstddef>

struct zrAllocLargeRecord {
    void* address;
    size_t size;
};

int zrGetNumProcessors();
int zrGetNumLogicalProcessors();
double zrGetCPUSpeedMHz();
double zrGetTotalMemoryAllocated();
double zrGetPhysicalMemoryInstalled();
double zrGetVirtualAddressSpaceLimit();

void* zrAllocLarge(size_t size);
void zrFreeLarge(void* p);
size_t zrReserveLarge(size_t keep);
void zrReleaseLarge();

// Number of blocks currently recorded by zrAllocLarge (for diagnostics).
int zrLargeAllocationCount();

ZRCORE_API_END
#endif  // ZRCORE_PLATFORM_ZRSYSINFO_H
