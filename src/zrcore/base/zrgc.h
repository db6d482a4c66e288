// zrGarbageCollector: a scope guard for raw heap blocks.  A function
// registers the blocks it allocates, unregisters those it hands on, and on
// every way out of the scope the collector frees whatever is still
// registered (unless disarmed).  Only memory is released; no destructor runs.
#ifndef ZRCORE_BASE_ZRGC_H
#define ZRCORE_BASE_ZRGC_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgrowarray.h"

struct zrGarbagePointer {
    void* pointer;
    bool live;
};

struct zrGarbageArray {
    void* pointer;
    bool live;
};

typedef zrGrowArrayT<zrGarbagePointer> zrGarbagePointerArray;
typedef zrGrowArrayT<zrGarbageArray> zrGarbageArrayArray;

class zrGarbageCollector {
public:
    zrGarbageCollector();
    ~zrGarbageCollector();

    zrGarbageCollector(const zrGarbageCollector&) = delete;
    zrGarbageCollector& operator=(const zrGarbageCollector&) = delete;

    // p from operator new (a single object).
    void RegisterPointer(void* p);
    // p from operator new[] (an array).
    void RegisterArray(void* p);
    // Clear the newest live record of p; nothing when there is none.
    void UnregisterPointer(void* p);
    void UnregisterArray(void* p);
    void Disarm() { armed = false; }

private:
    bool armed;
    zrGarbagePointerArray pointers;
    zrGarbageArrayArray arrays;
};

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRGC_H
