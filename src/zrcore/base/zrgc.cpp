/*
 * Keeps two lists of registered blocks, one for each form of operator delete, and frees the live
 * ones on destruction. Unregistering only marks a record dead, since the growable arrays cannot
 * remove single elements.
 */
#include "zrcore/base/zrgc.h"

#include <new>
#include <unordered_set>

template class zrGrowArrayT<zrGarbagePointer>;
template class zrGrowArrayT<zrGarbageArray>;

zrGarbageCollector::zrGarbageCollector() : armed(true), pointers(256), arrays(256) {}

namespace {
template <class A>
void unregisterNewest(A& records, void* p)
{
    // Searching from the end, a block registered twice and unregistered once keeps its older
    // record live and is still freed.
    for (int i = records.Size() - 1; i >= 0; --i) {
        auto& r = records[i];
        if (r.live && r.pointer == p) {
            r.live = false;
            return;
        }
    }
}
}  // namespace

void zrGarbageCollector::RegisterPointer(void* p) { pointers.Add(zrGarbagePointer{p, true}); }
void zrGarbageCollector::RegisterArray(void* p) { arrays.Add(zrGarbageArray{p, true}); }
void zrGarbageCollector::UnregisterPointer(void* p) { unregisterNewest(pointers, p); }
void zrGarbageCollector::UnregisterArray(void* p) { unregisterNewest(arrays, p); }

zrGarbageCollector::~zrGarbageCollector()
{
    if (armed) {
        // A block registered more than once has several live records; it is
        // freed once, at its first live record.
        std::unordered_set<void*> freed;
        for (int i = 0; i < pointers.Size(); ++i) {
            const zrGarbagePointer& r = pointers[i];
            // insert runs only for live records, so a dead record does not stop a later live one
            // from freeing the block.
            if (r.live && freed.insert(r.pointer).second) ::operator delete(r.pointer);
        }
        for (int i = 0; i < arrays.Size(); ++i) {
            const zrGarbageArray& r = arrays[i];
            if (r.live && freed.insert(r.pointer).second) ::operator delete[](r.pointer);
        }
    }
    pointers.Clear();
    arrays.Clear();
}
