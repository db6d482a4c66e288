#include "zrcore/platform/zrsysinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <sched.h>
#include <unistd.h>

#include <cstring>

TEST(SysInfo, ProcessorAndMemoryFigures)
{
    const int n = zrGetNumProcessors();
    EXPECT_EQ(n, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(zrGetNumLogicalProcessors(), CPU_COUNT(&set));

    const double phys = zrGetPhysicalMemoryInstalled();
    EXPECT_NEAR(phys, static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE), 0.01 * phys);
    EXPECT_GT(zrGetVirtualAddressSpaceLimit(), 1e9);

    // Committed memory grows by a large block and shrinks back by it.  The
    // BLAS library's threads map their buffers in the background while the
    // process starts, by hundreds of megabytes on a many-core machine: a
    // round in which they did is measured again (a bounded number of times).
    EXPECT_GT(zrGetTotalMemoryAllocated(), 0);
    const size_t size = 512u << 20;
    bool grewAndShrank = false;
    std::string rounds;
    for (int round = 0; round < 20 && !grewAndShrank; ++round) {
        const double before = zrGetTotalMemoryAllocated();
        void* p = zrAllocLarge(size);
        ASSERT_NE(p, nullptr);
        const double with = zrGetTotalMemoryAllocated();
        zrFreeLarge(p);
        const double after = zrGetTotalMemoryAllocated();
        grewAndShrank = with > before + size * 0.75 && after < with - size * 0.75 && after < before + size * 0.25;
        rounds += " [" + std::to_string(before) + " " + std::to_string(with) + " " + std::to_string(after) + "]";
    }
    EXPECT_TRUE(grewAndShrank) << "mapped bytes before, with and after the block:" << rounds;
}

TEST(SysInfo, LargeAllocations)
{
    const int base = zrLargeAllocationCount();
    char* p = static_cast<char*>(zrAllocLarge(1 << 20));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<size_t>(p) % sysconf(_SC_PAGESIZE), 0u);
    std::memset(p, 0x5a, 1 << 20);  // committed read-write
    EXPECT_EQ(p[(1 << 20) - 1], 0x5a);
    EXPECT_EQ(zrLargeAllocationCount(), base + 1);

    int local = 0;
    zrFreeLarge(&local);  // never handed out: nothing changes
    zrFreeLarge(nullptr);
    EXPECT_EQ(zrLargeAllocationCount(), base + 1);
    zrFreeLarge(p);
    EXPECT_EQ(zrLargeAllocationCount(), base);
    zrFreeLarge(p);  // a second free is ignored as well
    EXPECT_EQ(zrLargeAllocationCount(), base);
    EXPECT_EQ(zrAllocLarge(0), nullptr);
}

TEST(SysInfo, AddressSpaceReservation)
{
    const size_t keep = 16u << 20;
    const size_t first = zrReserveLarge(keep);
    ASSERT_GT(first, 0u);
    EXPECT_EQ(first % sysconf(_SC_PAGESIZE), 0u);
    EXPECT_EQ(zrReserveLarge(keep), first);      // the reservation stands
    EXPECT_EQ(zrReserveLarge(keep * 2), first);  // whatever is asked now
    zrReleaseLarge();
    const size_t again = zrReserveLarge(keep * 2);  // a new reservation
    EXPECT_EQ(again, first - keep);
    zrReleaseLarge();
    zrReleaseLarge();                                             // nothing reserved: nothing to do
    EXPECT_EQ(zrReserveLarge(static_cast<size_t>(1) << 40), 0u);  // more kept than exists
}

TEST(SysInfo, ProcessorClock)
{
    const double mhz = zrGetCPUSpeedMHz();  // takes one second
    EXPECT_GT(mhz, 100.0);
    EXPECT_LT(mhz, 20000.0);
}
