// Machine figures from Linux (sysconf, sched_getaffinity, /proc, getrlimit)
// and large blocks straight from mmap.
#include "zrcore/platform/zrsysinfo.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif


namespace {

// Large blocks may be taken and given back from any thread.
std::mutex& largeLock()
{
    static std::mutex m;
    return m;
}

std::vector<zrAllocLargeRecord>& largeList()
{
    static std::vector<zrAllocLargeRecord> list;
    return list;
}

void* reservedAddress = nullptr;
size_t reservedSize = 0;

size_t pageSize()
{
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : 4096;
}

}  // namespace

int zrGetNumProcessors()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int zrGetNumLogicalProcessors()
{
    // The processors this process may run on; the set grows for machines
    // with more processors than the default set holds, a bounded number of
    // times.
    int ncpu = CPU_SETSIZE;
    for (int attempt = 0; attempt < 8; ++attempt, ncpu *= 4) {
        cpu_set_t* set = CPU_ALLOC(ncpu);
        if (!set) {
            printf("\nError: Allocation failure\n");
            return -1;
        }
        const size_t bytes = CPU_ALLOC_SIZE(ncpu);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int n = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            return n > 0 ? n : zrGetNumProcessors();
        }
        CPU_FREE(set);
    }
    return zrGetNumProcessors();
}

double zrGetCPUSpeedMHz()
{
#if defined(__x86_64__) || defined(__i386__)
    const auto t0 = std::chrono::steady_clock::now();
    const unsigned long long c0 = __rdtsc();
    struct timespec ts = {1, 0};
    while (nanosleep(&ts, &ts) != 0) {}
    const unsigned long long c1 = __rdtsc();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(c1 - c0) / (secs > 0 ? secs : 1.0) / 1e6;
#else
    FILE* f = fopen("/proc/cpuinfo", "r");
    double mhz = 0;
    if (f) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "cpu MHz : %lf", &mhz) == 1) break;
        fclose(f);
    }
    return mhz;
#endif
}

double zrGetTotalMemoryAllocated()
{
    // Every mapping of the process that can be accessed, walked through the
    // kernel's list of the address space (inaccessible reservations excluded).
    FILE* f = fopen("/proc/self/maps", "r");
    if (!f) return 0;
    double total = 0;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        unsigned long long lo = 0, hi = 0;
        char perms[8] = {0};
        if (sscanf(line, "%llx-%llx %7s", &lo, &hi, perms) == 3 && std::strncmp(perms, "---", 3) != 0)
            total += static_cast<double>(hi - lo);
        // Lines longer than the buffer: skip their rest.
        while (!std::strchr(line, '\n') && fgets(line, sizeof line, f)) {}
    }
    fclose(f);
    return total;
}

double zrGetPhysicalMemoryInstalled()
{
    FILE* f = fopen("/proc/meminfo", "r");
    if (f) {
        char line[256];
        unsigned long long kb = 0;
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "MemTotal: %llu kB", &kb) == 1) break;
        fclose(f);
        if (kb > 0) return static_cast<double>(kb) * 1024.0;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize()) : 0.0;
}

double zrGetVirtualAddressSpaceLimit()
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) return static_cast<double>(rl.rlim_cur);
    // Without a limit: the user half of a 48-bit address space.
    return 140737488355328.0;  // 2^47
}

void* zrAllocLarge(size_t size)
{
    if (size == 0) return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    std::lock_guard<std::mutex> g(largeLock());
    largeList().push_back(zrAllocLargeRecord{p, size});
    return p;
}

void zrFreeLarge(void* p)
{
    std::lock_guard<std::mutex> g(largeLock());
    std::vector<zrAllocLargeRecord>& list = largeList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].address != p) continue;
        // Give the pages back but keep the address range reserved.
        mmap(p, list[i].size, PROT_NONE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

int zrLargeAllocationCount()
{
    std::lock_guard<std::mutex> g(largeLock());
    return static_cast<int>(largeList().size());
}

size_t zrReserveLarge(size_t keep)
{
    if (reservedAddress) return reservedSize;
    const size_t page = pageSize();
    size_t size = (static_cast<size_t>(0xC0000000u) / page) * page;
    size_t largest = 0;
    for (; size >= page; size -= page) {
        void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            munmap(p, size);
            largest = size;
            break;
        }
    }
    if (largest == 0 || largest < keep) return 0;
    const size_t want = largest - keep;
    if (want == 0) return 0;
    void* p = mmap(nullptr, want, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return 0;
    reservedAddress = p;
    reservedSize = want;
    return want;
}

void zrReleaseLarge()
{
    if (!reservedAddress) return;
    munmap(reservedAddress, reservedSize);
    reservedAddress = nullptr;
    reservedSize = 0;
}
