// Change notification between objects and their views.
//
// A zrEventSource raises numbered events; zrEventListeners register at
// sources for one event number or for all (0) and are called back
// synchronously, in registration order, with the event and their own tag.
// Listeners and sources may come and go while an event is being raised:
// removals during a raise are only marked and purged when no raise of the
// source is under way any more.
#ifndef ZRCORE_BASE_ZREVENT_H
#define ZRCORE_BASE_ZREVENT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>
#include <unordered_map>

#include "zrcore/base/zrlock.h"

class ZRObject;
class zrEventSource;
class zrEventListener;

class zrEvent {
public:
    explicit zrEvent(int aId) : id(aId), data1(nullptr), data2(nullptr), delegated(false), source(nullptr) {}
    zrEvent(int aId, void* d1, void* d2) : id(aId), data1(d1), data2(d2), delegated(false), source(nullptr) {}
    zrEvent(const zrEvent&) = default;
    zrEvent& operator=(const zrEvent&) = default;

    // Hands the event on to the receiving listener's delegate.
    void Delegate() { delegated = true; }
    zrEventSource* getSource() const { return source; }

    int32_t id;   // event number
    void* data1;  // for ZREVT_DELETING: the source being destroyed
    void* data2;
    bool delegated;         // set by Delegate, cleared before each call
    zrEventSource* source;  // set by RaiseEvent
};

class zrEventSource {
public:
    zrEventSource();
    // Copies are born without listeners; assignment copies nothing.
    zrEventSource(const zrEventSource&);
    zrEventSource& operator=(const zrEventSource&) { return *this; }
    // Raises ZREVT_DELETING (data1 = this), then drops every listener.
    // A source must not be destroyed by one of its listeners during a raise.
    virtual ~zrEventSource();

    void RaiseEvent(zrEvent& e);
    void RaiseEvent(int id);
    void RaiseEvent(int id, void* data1, void* data2);

    // Every listener stops listening to this source.
    void RemoveAllListeners();

private:
    friend class zrEventListener;
    struct Entry;
    struct Table;

    // Removes the listener's entries for id (0 = all); returns how many of
    // its entries remain at this source.
    int RemoveListener(zrEventListener& listener, int id);
    // Unlinks and frees (depth 0) or marks (raise under way) one entry;
    // called with mLock held.
    void RemoveEntryLocked(Entry* prev, Entry* e);

    Table* mTable;  // null until the first listener registers; owned
    zrSpinLock mLock;
};

// Raises ZREVT_PROPCHANGED, then ZREVT_CHANGED; nothing for a null source.
void RaisePropChanged(zrEventSource* source);
void RaisePropChanged(zrEventSource& source);

class zrEventListener {
public:
    zrEventListener();
    // Copies are born listening to nothing; assignment copies nothing.
    zrEventListener(const zrEventListener&);
    zrEventListener& operator=(const zrEventListener&) { return *this; }
    // Stops listening everywhere.
    virtual ~zrEventListener();

    // The base forwards the event to the event handler's OnEvent, if set.
    virtual void OnEvent(zrEvent& e, int tag);

    // Registers for event id (0 = every event) with the given tag; a second
    // registration with the same id and tag is ignored.
    void ListenTo(zrEventSource& source, int id = 0, int tag = 0);
    // Drops the entries for id (0 = all) at the source.
    void RemoveSource(zrEventSource& source, int id);
    // Drops every entry at the source.
    void RemoveSource(zrEventSource& source);
    // Drops the entries for id (0 = all) at every source.
    void RemoveAllSources(int id);
    void RemoveAllSources();

    void setDelegate(zrEventListener* d) { mDelegate = d; }
    zrEventListener* GetDelegate() const { return mDelegate; }
    void setEventHandler(ZRObject& handler) { mHandler = &handler; }
    void setEventHandler(ZRObject* handler) { mHandler = handler; }
    ZRObject* getEventHandler() const { return mHandler; }

private:
    friend class zrEventSource;
    struct SourceNode {
        zrEventSource* source;
        SourceNode* next;
        SourceNode* prev;
    };

    // Takes a source out of the source list (under the listener's lock).
    void RemoveSourceElt(zrEventSource& source);
    // Puts a source at the front of the list unless it is there already.
    void AddSourceElt(zrEventSource& source);

    SourceNode* mSources;  // newest first
    // Where each source stands in the list: a node listening to thousands
    // of children adds and drops each one in constant time.
    std::unordered_map<const zrEventSource*, SourceNode*> mSourceIndex;
    zrEventListener* mDelegate;  // not owned
    ZRObject* mHandler;          // not owned
    zrSpinLock mLock;
};

// An object that is both listener and source.  Its source part dies first,
// so that its listeners hear ZREVT_DELETING.
class zrEventNode : public zrEventListener, public zrEventSource {
public:
    zrEventNode() = default;
    zrEventNode(const zrEventNode&) : zrEventListener(), zrEventSource() {}
    zrEventNode& operator=(const zrEventNode&) { return *this; }
    ~zrEventNode() override = default;
};

class zrEventIDServer {
public:
    // Returns the next event number; the first is 1.
    static int GetEventID();
    static int32_t msCurrentEventID;
};

// Event numbers of the core, allocated at load in this order (1 .. 13).
extern int ZREVT_START_PROP_CHANGES;
extern int ZREVT_FINISH_PROP_CHANGES;
extern int ZREVT_PROP_WILL_CHANGE;
extern int ZREVT_PROPCHANGED;
extern int ZREVT_WILL_CHANGE;
extern int ZREVT_CHANGED;
extern int ZREVT_OBJDELETING;
extern int ZREVT_WILL_REMOVE;
extern int ZREVT_WILL_DELETE;
extern int ZREVT_DELETING;
extern int ZREVT_CHILD_INSERTED;
extern int ZREVT_MOVED_UP;
extern int ZREVT_MOVED_DOWN;

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZREVENT_H
