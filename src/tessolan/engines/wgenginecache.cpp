/*
 * Hands out calc engines for a mode list's waveguide and shares them between all handles attached
 * to that list. Attach finds or makes the list's cache, GetEngine looks an engine up by its key
 * and runs the registry's factory only when there is none, and Release gives the reference back.
 * The list's own handle holds one reference as well, which goes together with that of the last
 * foreign handle. A solver that is refused or cannot be made yields a null engine with the error
 * record set, so control always returns with an engine.
 */
#include "tessolan/engines/wgenginecache.h"

#include <new>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"

// ---------------------------------------------------------------- wgEngineCache

void wgEngineCache::AddRef()
{
    zrAutoLock l(lock);
    ++refCount;
}

void wgEngineCache::Unref()
{
    bool dead = false;
    {
        zrAutoLock l(lock);
        dead = --refCount == 0;
    }
    // The delete waits until the guard above has gone out of scope, because the lock it releases
    // is a member of the object being destroyed.
    if (dead) delete this;
}

wgEngineCache::~wgEngineCache()
{
    for (Node* n = engines; n;) {
        Node* next = n->next;
        delete n->engine;
        delete n;
        n = next;
    }
    engines = nullptr;
    guide = nullptr;
}

wgCalcEngine* wgEngineCache::Lookup(int32_t key) const
{
    for (const Node* n = engines; n; n = n->next)
        if (n->key == key) return n->engine;
    return nullptr;
}

// The null engine counts too once GetEngine has had to make it.
int wgEngineCache::EngineCount() const
{
    int k = 0;
    for (const Node* n = engines; n; n = n->next) ++k;
    return k;
}

// ---------------------------------------------------------------- wgCalcEngineHandle

namespace {

// An engine from the entry's factory; null when it has none, fails or
// throws (the caller reports it).
wgCalcEngine* Create(const wgCalcEngineInfo& e, WGuide* guide)
{
    if (!e.create) return nullptr;
    wgCalcEngine* r = nullptr;
    try {
        r = e.create(guide);
    } catch (...) {
        return nullptr;
    }
    // An engine that cannot take this guide (a fibre of a profile it does
    // not solve) has said why; what to set instead follows.
    if (r && guide && zrerr() && int(zrerr()) != ZRERR_CANCEL)
        zrerr().set("set svp.solvid to a solver of this guide: %s\n", wgSolversServing(*guide).Chars());
    return r;
}

// Why the entry cannot serve the guide, or null when it can.
bool Refuse(const wgCalcEngineInfo& e, WGuide* guide)
{
    // Each refusal says what to set: the solvers that serve this guide.
    if (!e.available) {
        zrerr().set("%s solver not available\n", e.displayName.Chars());
        if (guide) zrerr().set("set svp.solvid to a solver of this guide: %s\n", wgSolversServing(*guide).Chars());
        return true;
    }
    if (!guide || !e.SupportsWGuide(*guide)) {
        zrerr().set("solver incompatible with waveguide type\n");
        if (guide)
            zrerr().set("the %s does not solve this guide: set svp.solvid to a solver that does: %s\n",
                        e.displayName.Chars(), wgSolversServing(*guide).Chars());
        return true;
    }
    return false;
}

}  // namespace

wgCalcEngineHandle::wgCalcEngineHandle() = default;

wgCalcEngineHandle::wgCalcEngineHandle(wgEVlistImpl* list) { Attach(list); }

wgCalcEngineHandle::~wgCalcEngineHandle() { Release(); }

wgCalcEngineHandle& wgCalcEngineHandle::operator=(const wgCalcEngineHandle& o)
{
    if (this == &o) return *this;
    wgEngineCache* c = o.cache;
    // The new reference is taken before the old one is given up. If o is the list's own handle and
    // this handle already holds the same cache, the count is 2; without this step Release would
    // take it for the last foreign handle and delete the cache that is about to be stored.
    if (c) c->AddRef();
    Release();
    zrAutoLock l(lock);
    cache = c;
    return *this;
}

void wgCalcEngineHandle::Attach(wgEVlistImpl* list)
{
    // When this handle is the only foreign one on the list's cache, this also drops the list's
    // reference, so attaching it again to the same list builds a new cache.
    Release();
    if (!list) return;
    WGuide* g = list->GetWGuide();
    const CheckSum s = g ? wgGuideCheckSum(*g, 1, nullptr) : CheckSum();
    wgEngineCache* c = nullptr;
    {
        zrAutoLock ll(list->lock);
        wgEngineCache* own = list->engineHandle.cache;
        // Both tests are needed: an edited guide keeps its address but changes its sum, and
        // another guide of equal structure has the same sum but a different address.
        if (own && own->guideSum == s && own->guide == g) {
            own->AddRef();
            c = own;
        } else {
            if (own) {
                // Only the list lets go of the outdated cache. Handles still attached to it keep
                // it, and the engines they use, alive.
                list->engineHandle.cache = nullptr;
                own->Unref();
            }
            // The count starts at 0 and the two AddRefs bring it to 2, the value by which Release
            // recognises the last foreign handle.
            c = new wgEngineCache;
            c->owner = list;
            c->guide = g;
            c->guideSum = s;
            c->AddRef();  // this handle
            c->AddRef();  // the list's own handle
            list->engineHandle.cache = c;
        }
    }
    {
        zrAutoLock l(lock);
        cache = c;
    }
    materbase = list->GetMaterbase();
}

namespace {

void Keep(wgEngineCache& c, wgCalcEngine* r, int32_t key)
{
    // The engine is the cache's only once its entry is made: when making
    // the entry runs out of memory, the engine goes.
    std::unique_ptr<wgCalcEngine> held(r);
    c.engines = new wgEngineCache::Node{r, key, c.engines};
    held.release();
}

}  // namespace

wgCalcEngine* wgCalcEngineHandle::GetEngine(int solverId)
{
    wgEngineCache* c = cache;
    if (!c) {
        CodeError("wgCalcEngineHandle::GetEngine: handle has no engine cache", "wgce", __LINE__);
        if (!orphan) orphan.reset(new wgCalcEngine(nullptr));
        return orphan.get();
    }
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(solverId);
    // The option bits are masked out, so ids that differ only in them share an engine: 0x44 &
    // 0x38f is 4, the same key as plain 4.
    const int32_t key = solverId & wgSOLVER_ENTRY_MASK;
    // Held through lookup, factory and Keep, so two threads asking for the same key cannot both
    // make an engine.
    zrAutoLock l(c->lock);
    wgCalcEngine* r = nullptr;
    // Refuse runs before the lookup, so once the guide pointer is null even an engine already in
    // the cache is no longer handed out.
    if (!Refuse(e, c->guide)) {
        r = c->Lookup(key);
        if (!r) {
            r = Create(e, c->guide);
            if (r) {
                r->materbase = materbase;
                Keep(*c, r, key);
            } else {
                zrOutOfMemory(nullptr, "out of memory\n");
            }
        }
    }
    // Every refusal and failed factory ends here. Key 0 holds one null engine per cache, made on
    // first need and then reused.
    if (!r) {
        r = c->Lookup(0);
        if (!r) {
            r = new wgCalcEngine(c->guide);
            r->materbase = materbase;
            Keep(*c, r, 0);
        }
    }
    return r;
}

std::unique_ptr<wgCalcEngine> wgCalcEngineHandle::NewEngine(int solverId)
{
    wgEngineCache* c = cache;
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(solverId);
    if (!c) {
        CodeError("wgCalcEngineHandle::NewEngine: handle has no engine cache", "wgce", __LINE__);
    } else if (!Refuse(e, c->guide)) {
        std::unique_ptr<wgCalcEngine> p(Create(e, c->guide));
        if (p) {
            p->materbase = materbase;
            return p;
        }
        zrOutOfMemory(nullptr, "out of memory\n");
    }
    // Unlike the cached null engine, this one gets no guide.
    std::unique_ptr<wgCalcEngine> null(new wgCalcEngine(nullptr));
    null->materbase = materbase;
    return null;
}

void wgCalcEngineHandle::Release()
{
    wgEngineCache* c = nullptr;
    {
        // Pointer and member are swapped out under the lock, so a second Release finds null and
        // returns without touching the count.
        zrAutoLock l(lock);
        c = cache;
        cache = nullptr;
    }
    if (!c) return;
    wgEVlistImpl* owner = nullptr;
    {
        // The cache's lock is dropped again before the list's lock is taken below; keeping it
        // would reverse the order list, then cache.
        zrAutoLock cl(c->lock);
        owner = c->owner;
    }
    // The last foreign handle takes the list's own reference with it, so a
    // lone list holds no engines between updates.
    if (owner && this != &owner->engineHandle) {
        zrAutoLock ll(owner->lock);
        bool drop = false;
        {
            zrAutoLock cl(c->lock);
            // A count of 2 with the list still on this cache means that only this handle and the
            // list's own are left.
            drop = owner->engineHandle.cache == c && c->refCount == 2;
        }
        if (drop) {
            owner->engineHandle.cache = nullptr;
            c->Unref();
        }
    }
    // After a drop this is the last reference and deletes the cache with its engines; otherwise it
    // only lowers the count.
    c->Unref();
}
