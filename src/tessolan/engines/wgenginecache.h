// The per-waveguide engine cache: one engine per solver key (id & 0x38f) and
// waveguide structure, shared by the mode list, its modes' derived objects,
// the solver windows and the propagation tool.  A cache belongs to one mode
// list and is reference counted through handles; it lives while any handle
// other than the list's own holds it, and dies with its engines.
//
// GetEngine never returns null: an unavailable or unsuitable solver gives
// the cache's null engine with the error pending, so callers test zrerr(),
// never the pointer.
//
// Locks: the list's lock guards the list's own handle; the cache's lock
// (recursive) its count and engine list, held while a factory runs; an
// engine's lock its use.  Order: list, then cache.
#ifndef TESSOLAN_ENGINES_WGENGINECACHE_H
#define TESSOLAN_ENGINES_WGENGINECACHE_H

#include <cstdint>
#include <memory>

#include "zrcore/base/zrlock.h"
#include "zrcore/object/zrchecksum.h"

class wgCalcEngine;
class wgEVlistImpl;
class WGuide;
class Materbase;

struct wgEngineCache {
    struct Node {
        wgCalcEngine* engine;  // owned
        int32_t key;           // id & 0x38f; 0 for the null engine
        Node* next;
    };
    Node* engines = nullptr;        // newest first
    wgEVlistImpl* owner = nullptr;  // null once the list is deleted
    WGuide* guide = nullptr;        // null once the list is deleted
    CheckSum guideSum;              // structure checksum (level 1) at creation
    int32_t refCount = 0;
    zrSpinLock lock;

    wgEngineCache() = default;
    wgEngineCache(const wgEngineCache&) = delete;
    wgEngineCache& operator=(const wgEngineCache&) = delete;

    void AddRef();
    // The last reference deletes the engines and the cache itself.
    void Unref();
    // The engine under key, or null.
    wgCalcEngine* Lookup(int32_t key) const;
    int EngineCount() const;

private:
    ~wgEngineCache();
};

class wgCalcEngineHandle {
public:
    wgCalcEngineHandle();
    explicit wgCalcEngineHandle(wgEVlistImpl* list);
    wgCalcEngineHandle(const wgCalcEngineHandle&) = delete;
    // Shares o's cache (the database pointer is not copied).
    wgCalcEngineHandle& operator=(const wgCalcEngineHandle& o);
    ~wgCalcEngineHandle();

    // The list's cache, made anew when the list's waveguide structure
    // changed since it was made; null list: just releases.
    void Attach(wgEVlistImpl* list);
    // Never null; test zrerr() after the call.
    wgCalcEngine* GetEngine(int solverId);
    // A new, uncached engine owned by the caller (a private null engine and
    // the error pending when the solver cannot be used).
    std::unique_ptr<wgCalcEngine> NewEngine(int solverId);
    void Release();

    wgEngineCache* cache = nullptr;
    zrSpinLock lock;
    Materbase* materbase = nullptr;

private:
    // The null engine handed out when there is no cache; freed with the handle.
    std::unique_ptr<wgCalcEngine> orphan;
};

#endif
