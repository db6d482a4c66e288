#include "zrcore/base/zrgc.h"

#include <gtest/gtest.h>

#include <cstring>

// Double frees and leaks here are caught by the allocator's own checks and,
// decisively, by the sanitizer build.

TEST(GarbageCollector, FreesEachLiveBlockOnce)
{
    {
        zrGarbageCollector gc;
        void* p = ::operator new(32);
        void* arr = new char[64];
        gc.RegisterPointer(p);
        gc.RegisterPointer(p);  // registered twice, never unregistered: freed once
        gc.RegisterArray(arr);
        gc.RegisterArray(arr);
    }
    {
        zrGarbageCollector gc;
        void* p = ::operator new(16);
        gc.RegisterPointer(p);
        gc.RegisterPointer(p);
        gc.UnregisterPointer(p);  // the newer record cleared, the older still live
    }
    SUCCEED();
}

TEST(GarbageCollector, UnregisteredAndDisarmedBlocksSurvive)
{
    char* handedOn = new char[8];
    char* kept = static_cast<char*>(::operator new(8));
    void* stranger = ::operator new(8);
    {
        zrGarbageCollector gc;
        gc.RegisterArray(handedOn);
        gc.UnregisterArray(handedOn);
        gc.UnregisterPointer(stranger);  // never registered: nothing happens
        gc.UnregisterArray(stranger);
    }
    {
        zrGarbageCollector gc;
        gc.RegisterPointer(kept);
        gc.Disarm();
    }
    std::strcpy(handedOn, "alive");  // still ours to use and free
    std::strcpy(kept, "alive");
    EXPECT_STREQ(handedOn, "alive");
    EXPECT_STREQ(kept, "alive");
    delete[] handedOn;
    ::operator delete(kept);
    ::operator delete(stranger);
}

TEST(GarbageCollector, ManyRegistrationsAcrossBlocks)
{
    zrGarbageCollector gc;
    void* keep[600];
    for (int k = 0; k < 600; ++k) {
        keep[k] = ::operator new(8);
        gc.RegisterPointer(keep[k]);
    }
    for (int k = 0; k < 600; k += 2) gc.UnregisterPointer(keep[k]);
    for (int k = 0; k < 600; k += 2) ::operator delete(keep[k]);  // the other half is the collector's
}
