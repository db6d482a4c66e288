#include "zrcore/base/zrevent.h"

#include <atomic>
#include <memory>
#include <vector>


// --- event numbers -------------------------------------------------------------

int32_t zrEventIDServer::msCurrentEventID = 0;

int zrEventIDServer::GetEventID() { return ++msCurrentEventID; }

int ZREVT_START_PROP_CHANGES = 0;
int ZREVT_FINISH_PROP_CHANGES = 0;
int ZREVT_PROP_WILL_CHANGE = 0;
int ZREVT_PROPCHANGED = 0;
int ZREVT_WILL_CHANGE = 0;
int ZREVT_CHANGED = 0;
int ZREVT_OBJDELETING = 0;
int ZREVT_WILL_REMOVE = 0;
int ZREVT_WILL_DELETE = 0;
int ZREVT_DELETING = 0;
int ZREVT_CHILD_INSERTED = 0;
int ZREVT_MOVED_UP = 0;
int ZREVT_MOVED_DOWN = 0;

namespace {
// The core's numbers come first (1 .. 13), before any other static object of
// the library allocates one: hence the early initialisation priority.
struct CoreEventIds {
    CoreEventIds()
    {
        ZREVT_START_PROP_CHANGES = zrEventIDServer::GetEventID();
        ZREVT_FINISH_PROP_CHANGES = zrEventIDServer::GetEventID();
        ZREVT_PROP_WILL_CHANGE = zrEventIDServer::GetEventID();
        ZREVT_PROPCHANGED = zrEventIDServer::GetEventID();
        ZREVT_WILL_CHANGE = zrEventIDServer::GetEventID();
        ZREVT_CHANGED = zrEventIDServer::GetEventID();
        ZREVT_OBJDELETING = zrEventIDServer::GetEventID();
        ZREVT_WILL_REMOVE = zrEventIDServer::GetEventID();
        ZREVT_WILL_DELETE = zrEventIDServer::GetEventID();
        ZREVT_DELETING = zrEventIDServer::GetEventID();
        ZREVT_CHILD_INSERTED = zrEventIDServer::GetEventID();
        ZREVT_MOVED_UP = zrEventIDServer::GetEventID();
        ZREVT_MOVED_DOWN = zrEventIDServer::GetEventID();
    }
};
CoreEventIds gCoreEventIds __attribute__((init_priority(1000)));
}  // namespace

// --- the listener table of a source ------------------------------------------------

// Entries are appended fully built and walked by RaiseEvent without the
// source's lock, hence the atomic links and marks.
struct zrEventSource::Entry {
    zrEventListener* listener;
    int32_t filter;  // 0 = every event
    int32_t tag;
    std::atomic<bool> removed{false};
    std::atomic<Entry*> next{nullptr};

    Entry(zrEventListener* l, int32_t f, int32_t t) : listener(l), filter(f), tag(t) {}
};

struct zrEventSource::Table {
    std::atomic<Entry*> first{nullptr};
    // Raises under way.  Changed only under the source's lock, so that a
    // removal that sees 0 knows no walk can hold an entry it frees.
    AtomicCounter depth;
    bool purgeNeeded = false;

    void purgeLocked()
    {
        Entry* prev = nullptr;
        Entry* e = first.load();
        while (e) {
            Entry* nx = e->next.load();
            if (e->removed.load()) {
                if (prev)
                    prev->next.store(nx, std::memory_order_release);
                else
                    first.store(nx, std::memory_order_release);
                delete e;
            } else {
                prev = e;
            }
            e = nx;
        }
        purgeNeeded = false;
    }
    void freeAll()
    {
        Entry* e = first.load();
        while (e) {
            Entry* nx = e->next.load();
            delete e;
            e = nx;
        }
        first.store(nullptr);
    }
};

// --- zrEventSource ------------------------------------------------------------------

zrEventSource::zrEventSource() : mTable(nullptr), mLock("") {}

zrEventSource::zrEventSource(const zrEventSource&) : mTable(nullptr), mLock("") {}

zrEventSource::~zrEventSource()
{
    Table* t;
    {
        zrAutoLock g(mLock);
        t = mTable;
    }
    if (!t) return;
    RaiseEvent(ZREVT_DELETING, this, nullptr);
    RemoveAllListeners();
    zrAutoLock g(mLock);
    mTable->freeAll();
    delete mTable;
    mTable = nullptr;
}

void zrEventSource::RaiseEvent(int id)
{
    zrEvent e(id);
    RaiseEvent(e);
}

void zrEventSource::RaiseEvent(int id, void* data1, void* data2)
{
    zrEvent e(id, data1, data2);
    RaiseEvent(e);
}

void zrEventSource::RaiseEvent(zrEvent& e)
{
    Table* t;
    {
        zrAutoLock g(mLock);
        t = mTable;
        if (!t) return;
        t->depth++;
    }
    e.source = this;
    // The depth goes down however the delivery ends: a listener that throws
    // (memory ran out) must not leave the table thinking a delivery runs,
    // or removed entries would never be freed.
    struct Delivery {
        zrEventSource* source;
        Table* table;
        ~Delivery()
        {
            zrAutoLock g(source->mLock);
            // AtomicCounter's decrement returns the new value.
            if (table->depth-- == 0 && table->purgeNeeded) table->purgeLocked();
        }
    } delivery{this, t};
    for (Entry* en = t->first.load(std::memory_order_acquire); en; en = en->next.load(std::memory_order_acquire)) {
        if (en->removed.load()) continue;
        if (en->filter != 0 && en->filter != e.id) continue;
        zrEventListener* l = en->listener;
        e.delegated = false;
        l->OnEvent(e, en->tag);
        while (e.delegated) {
            l = l->GetDelegate();
            if (!l) break;
            e.delegated = false;
            l->OnEvent(e, en->tag);
        }
    }
}

void zrEventSource::RemoveEntryLocked(Entry* prev, Entry* e)
{
    if (static_cast<long>(mTable->depth) == 0) {
        Entry* nx = e->next.load();
        if (prev)
            prev->next.store(nx, std::memory_order_release);
        else
            mTable->first.store(nx, std::memory_order_release);
        delete e;
    } else {
        e->removed.store(true);
        mTable->purgeNeeded = true;
    }
}

int zrEventSource::RemoveListener(zrEventListener& listener, int id)
{
    zrAutoLock g(mLock);
    if (!mTable) return 0;
    int kept = 0;
    Entry* prev = nullptr;
    Entry* e = mTable->first.load();
    while (e) {
        Entry* nx = e->next.load();
        bool unlinked = false;
        if (e->listener == &listener && !e->removed.load()) {
            if (id != 0 && e->filter != id) {
                ++kept;
            } else {
                unlinked = static_cast<long>(mTable->depth) == 0;
                RemoveEntryLocked(prev, e);
            }
        }
        if (!unlinked) prev = e;
        e = nx;
    }
    return kept;
}

void zrEventSource::RemoveAllListeners()
{
    std::vector<zrEventListener*> listeners;
    zrAutoLock g(mLock);
    if (!mTable) return;
    Entry* prev = nullptr;
    Entry* e = mTable->first.load();
    while (e) {
        Entry* nx = e->next.load();
        bool unlinked = false;
        if (!e->removed.load()) {
            bool known = false;
            for (zrEventListener* l : listeners) known = known || l == e->listener;
            if (!known) listeners.push_back(e->listener);
            unlinked = static_cast<long>(mTable->depth) == 0;
            RemoveEntryLocked(prev, e);
        }
        if (!unlinked) prev = e;
        e = nx;
    }
    // Source lock before listener lock, as in ListenTo.
    for (zrEventListener* l : listeners) l->RemoveSourceElt(*this);
}

void RaisePropChanged(zrEventSource* source)
{
    if (!source) return;
    source->RaiseEvent(ZREVT_PROPCHANGED);
    source->RaiseEvent(ZREVT_CHANGED);
}

void RaisePropChanged(zrEventSource& source) { RaisePropChanged(&source); }

// --- zrEventListener --------------------------------------------------------------

zrEventListener::zrEventListener() : mSources(nullptr), mDelegate(nullptr), mHandler(nullptr), mLock("") {}

zrEventListener::zrEventListener(const zrEventListener&)
    : mSources(nullptr), mDelegate(nullptr), mHandler(nullptr), mLock("")
{}

zrEventListener::~zrEventListener() { RemoveAllSources(); }

void zrEventListener::ListenTo(zrEventSource& source, int id, int tag)
{
    zrAutoLock g(source.mLock);
    if (!source.mTable) source.mTable = new zrEventSource::Table;
    zrEventSource::Table* t = source.mTable;
    zrEventSource::Entry* last = nullptr;
    bool revived = false;
    for (zrEventSource::Entry* e = t->first.load(); e; e = e->next.load()) {
        if (e->listener == this && e->filter == id && e->tag == tag) {
            if (!e->removed.load()) return;  // registered already
            e->removed.store(false);
            revived = true;
            last = e;
            break;
        }
        last = e;
    }
    zrEventSource::Entry* n = nullptr;
    if (!revived) {
        n = new zrEventSource::Entry(this, id, tag);
        if (last)
            last->next.store(n, std::memory_order_release);
        else
            t->first.store(n, std::memory_order_release);
    }
    try {
        AddSourceElt(source);
    } catch (...) {
        // A listener that cannot note the source would never leave it: the
        // entry goes again, and the source never calls a dead listener.
        if (n) {
            source.RemoveEntryLocked(last, n);
        } else {
            last->removed.store(true);  // the revived entry
            t->purgeNeeded = true;
        }
        throw;
    }
}

void zrEventListener::RemoveSource(zrEventSource& source, int id)
{
    if (source.RemoveListener(*this, id) == 0) RemoveSourceElt(source);
}

void zrEventListener::RemoveSource(zrEventSource& source)
{
    source.RemoveListener(*this, 0);
    RemoveSourceElt(source);
}

void zrEventListener::RemoveAllSources(int id)
{
    // Work on a copy, so that a source's lock is never taken while this
    // listener's is held (ListenTo takes them the other way round).
    std::vector<zrEventSource*> sources;
    {
        zrAutoLock g(mLock);
        for (SourceNode* n = mSources; n; n = n->next) sources.push_back(n->source);
    }
    for (zrEventSource* s : sources)
        if (s->RemoveListener(*this, id) == 0) RemoveSourceElt(*s);
}

void zrEventListener::RemoveAllSources()
{
    for (;;) {
        zrEventSource* s;
        {
            zrAutoLock g(mLock);
            if (!mSources) return;
            s = mSources->source;
        }
        s->RemoveListener(*this, 0);
        RemoveSourceElt(*s);
    }
}

void zrEventListener::AddSourceElt(zrEventSource& source)
{
    zrAutoLock g(mLock);
    if (mSourceIndex.count(&source)) return;
    // Indexed only once it is made, and linked only once it is indexed: an
    // allocation that fails on the way leaves neither an empty slot (which
    // a removal would follow) nor a node the index does not know.
    std::unique_ptr<SourceNode> n(new SourceNode{&source, mSources, nullptr});
    mSourceIndex.emplace(&source, n.get());
    if (mSources) mSources->prev = n.get();
    mSources = n.release();
}

void zrEventListener::RemoveSourceElt(zrEventSource& source)
{
    zrAutoLock g(mLock);
    auto it = mSourceIndex.find(&source);
    if (it == mSourceIndex.end()) return;
    SourceNode* dead = it->second;
    mSourceIndex.erase(it);
    if (dead->prev)
        dead->prev->next = dead->next;
    else
        mSources = dead->next;
    if (dead->next) dead->next->prev = dead->prev;
    delete dead;
}
