// Shared data objects of project nodes and the counted references to them.
//
// A zrNodeObject is counted by the zrBaseRefPtr that hold it and deleted
// with the release of its last count.  A reference is empty, resolved
// (holding an object) or unresolved (holding only the path of the node whose
// object is meant, as read from a file).  Copies of structures of node
// objects go through OnCopy and a copy list that maps each source object to
// its copy for one copy operation.
#ifndef ZRCORE_PROJECT_ZRNODEOBJ_H
#define ZRCORE_PROJECT_ZRNODEOBJ_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrlock.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrobject.h"

class zrProjectNode;
class zrNodeObject;

struct zrNodeObjectListElt {
    zrNodeObject* source;
    zrNodeObject* copy;
};

// Flag bit 0 "deep": objects that belong to a project node are cloned too,
// not shared.  Higher bits belong to derived classes.  Owns no object.
class zrNodeObjCopyList : public List<zrNodeObjectListElt> {
public:
    enum { DEEP = 1 };
    zrNodeObjCopyList() : flags(0) {}
    explicit zrNodeObjCopyList(int f) : flags(f) {}
    int flags;
};

class zrNodeObject : public ZRObject {
public:
    static zrClassInfo cinfo_zrNodeObject;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrNodeObject; }

    zrNodeObject();
    // Copies the ZRObject part only: no owner, count 0, no listeners.
    zrNodeObject(const zrNodeObject& other);
    zrNodeObject& operator=(const zrNodeObject& other);

    zrClassInfo* getClassInfo() const override;
    ~zrNodeObject() override;
    void OnEvent(zrEvent& event, int tag) override;
    zrNameSpace* GetNameSpace() override;
    void OnPublish() override;

    int getRefcount() const { return int(long(mRefCount)); }
    zrProjectNode* getOwner() const { return mOwner; }
    void setOwner(zrProjectNode* owner) { mOwner = owner; }
    zrEventNode& getEventNode() { return mEventNode; }
    ZRString getProjectFilename() const;

    // The one delete notifier (null removes it); called by every destructor.
    static void RegisterDeleteNotifier(void (*fn)(zrNodeObject*));

    void CopyFrom(const zrNodeObject& source, zrNodeObjCopyList* list, zrNameSpace* ns, int flags);
    void CloneFrom(const zrNodeObject& source, zrNodeObjCopyList* list, zrNameSpace* ns, int flags);

protected:
    // Copies the class's own members; derived classes call the base first.
    virtual void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list);
    // Binds a part to this container: its events reach this object.
    void ListenAndDelegate(zrNodeObject* part);

private:
    void CopyOrClone(const zrNodeObject& source, zrNodeObjCopyList* list, zrNameSpace* ns, int flags, bool clone);

    zrProjectNode* mOwner;
    zrEventNode mEventNode;
    AtomicCounter mRefCount;

    friend class zrBaseRefPtr;
};

ZRString getProjNodeNameFromObject(const zrNodeObject* object, zrProjectNode* base);
bool zrNodeObjCanRemove(const zrNodeObject* object, const zrProjectNode* node);

class zrBaseRefPtr {
public:
    void setNodeName(const char* name);
    const char* getNodeName() const { return mNodeName; }

protected:
    zrBaseRefPtr() : mTarget(nullptr), mNodeName(nullptr) {}
    zrBaseRefPtr(const zrBaseRefPtr&) = delete;
    zrBaseRefPtr& operator=(const zrBaseRefPtr&) = delete;
    ~zrBaseRefPtr();

    static void Ref(zrNodeObject* object);
    static void Unref(zrNodeObject* object);
    void setPtr(zrNodeObject* object);
    void setPtr1(const zrBaseRefPtr& other);
    zrNodeObject* FindOrCreateCopy(zrNodeObjCopyList& list, zrNameSpace* ns, int) const;
    void CopyFrom(const zrNodeObject* source, zrNodeObjCopyList* list, zrNameSpace* ns, int flags);

    zrNodeObject* mTarget;
    char* mNodeName;
};

template <class T>
class zrRefPtr : public zrBaseRefPtr {
public:
    zrRefPtr() = default;
    explicit zrRefPtr(T* object) { setPtr(object); }
    zrRefPtr(const zrRefPtr& other) : zrBaseRefPtr() { setPtr1(other); }
    zrRefPtr& operator=(const zrRefPtr& other)
    {
        if (this != &other) setPtr1(other);
        return *this;
    }
    zrRefPtr& operator=(T* object)
    {
        setPtr(object);
        return *this;
    }
    ~zrRefPtr() = default;

    T* get() const { return static_cast<T*>(mTarget); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return mTarget != nullptr; }

    // The object a copy of this reference points to in the copy operation
    // that list describes (shared, already copied, or copied now).
    T* FindOrCreateCopy(zrNodeObjCopyList& list, zrNameSpace* ns) const
    {
        return static_cast<T*>(zrBaseRefPtr::FindOrCreateCopy(list, ns, 0));
    }
    // This reference gets its own copy of source.
    void CopyFrom(const T* source, zrNodeObjCopyList* list, zrNameSpace* ns, int flags)
    {
        zrBaseRefPtr::CopyFrom(source, list, ns, flags);
    }
    using zrBaseRefPtr::setPtr;
};

ZRCORE_API_END
#endif
