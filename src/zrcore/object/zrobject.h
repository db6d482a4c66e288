// The root of every object that lives in a project, the class registry,
// and the dependency-declaration protocol.
//
// Every class that can be named in a file or created by name has one static
// zrClassInfo record (cinfo_<Class>) linked into one registry list.  Objects
// name their inputs in OnDeclareChildren, to a DepTreeEvent visitor: the same
// walk computes checksums, brings children up to date and delivers messages.
//
// The order of ZRObject's virtual operations is fixed: classes of the main
// program and of plug-ins are built against it.
#ifndef ZRCORE_OBJECT_ZROBJECT_H
#define ZRCORE_OBJECT_ZROBJECT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zrcore/object/zrchecksum.h"

class ZRObject;
class ZRString;
class zrEvent;
class zrNameSpace;
class SFHandler;
class ZRCommandBase;
class ZRCommandElt;
class ZRMessage;
struct PublishContainer;
struct PublishRequest;
class DepTreeMessageEvent;
class Updatable;
class LoopDeclareTask;
template <class T>
class List;

// ---------------------------------------------------------------- registry

typedef ZRObject* (*zrObjectFactory)();

class zrClassInfo {
public:
    // Appends the record at the tail of the registry.
    zrClassInfo(const char* name, const zrClassInfo* firstBase, const zrClassInfo* secondBase, zrObjectFactory factory);
    // A copy holds the same five fields and is not linked into the registry.
    zrClassInfo(const zrClassInfo&) = default;
    zrClassInfo& operator=(const zrClassInfo&) = default;
    // Unlinks the record: a module unloaded after its static initialisers
    // ran (a plug-in that failed its checks) must leave no record behind.
    ~zrClassInfo();

    // This record, or (only when a first base is set) the first base's kind
    // or else the second base's kind, recursively.
    bool IsKindOf(const zrClassInfo* other) const;
    // A new default object of the class, or null when it has no factory.
    ZRObject* CreateObject() const { return factory ? factory() : nullptr; }
    zrObjectFactory GetConstructor() const { return factory; }

    const char* name;               // registered class name, written into state files
    const zrClassInfo* firstBase;   // null for a root class
    const zrClassInfo* secondBase;  // consulted only when firstBase is set
    zrClassInfo* next;              // next record in registration order
    zrObjectFactory factory;        // null: cannot be created by name
};

// The first record, in registration order, of exactly that name; null if none.
zrClassInfo* FindClass(const char* name);
// The registry's first record (the others follow through next); null when
// none is registered.
const zrClassInfo* zrFirstClass();
// The factory result of the first record of that name; null when there is
// no such record or it has no factory.
ZRObject* zrCreateDynamicObject(const char* name);

// ---------------------------------------------------------------- dependency events

// The visitor handed to OnDeclareChildren.  kind: 1 message delivery,
// 2 update with checksum, 3 checksum of the current inputs.
class DepTreeEvent {
public:
    explicit DepTreeEvent(int aKind) : kind(aKind), link(nullptr) {}

    virtual bool IsEqual(const DepTreeEvent& other) const = 0;
    virtual void DeclareChild(ZRObject* child) = 0;

    int32_t kind;
    DepTreeEvent* link;  // next event in an object's dependency-event list

protected:
    ~DepTreeEvent() = default;
    DepTreeEvent(const DepTreeEvent&) = default;
    DepTreeEvent& operator=(const DepTreeEvent&) = default;
};

// Kind 2: brings the declared children up to date and collects their
// checksums.  DeclareChild belongs to evaluation on demand.
class GetUpdatedCheckSumEvent : public DepTreeEvent {
public:
    GetUpdatedCheckSumEvent(ZRObject* aRoot, const char* aReceivers)
        : DepTreeEvent(2), receivers(aReceivers), root(aRoot)
    {}
    // Two walks of this kind from the same root for the same receivers.
    // (Defined here so that DeclareChild, which evaluation on demand
    // provides, is the one that anchors the class.)
    bool IsEqual(const DepTreeEvent& other) const override
    {
        if (other.kind != kind) return false;
        const GetUpdatedCheckSumEvent& o = static_cast<const GetUpdatedCheckSumEvent&>(other);
        if (o.root != root) return false;
        if (!o.receivers || !receivers) return o.receivers == receivers;
        return std::strcmp(o.receivers, receivers) == 0;
    }
    void DeclareChild(ZRObject* child) override;

    CheckSum csum;
    const char* receivers;  // may be null
    ZRObject* root;         // the object on which the update was started
};

// Kind 3: collects the checksum of the current inputs, updating nothing.
class GetCheckSumEvent : public DepTreeEvent {
public:
    GetCheckSumEvent() : DepTreeEvent(3) {}
    // Any other walk of this kind.
    bool IsEqual(const DepTreeEvent& other) const override { return other.kind == kind; }
    void DeclareChild(ZRObject* child) override;

    CheckSum csum;
};

// The checksum an event collects (kinds 2 and 3), or null (kind 1).
CheckSum* getEvtCsum(DepTreeEvent& event);

// ---------------------------------------------------------------- ZRObject

class ZRObject {
public:
    static zrClassInfo cinfo_ZRObject;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_ZRObject; }

    ZRObject();
    ZRObject(const ZRObject& other);
    ZRObject& operator=(const ZRObject& other);

    // ---- the virtual operations, in their slot order ----
    virtual zrClassInfo* getClassInfo() const;
    virtual ~ZRObject();
    virtual ZRObject* Clone();
    virtual void OnEvent(zrEvent& event, int tag);
    virtual bool LoadState();
    virtual bool SaveState();
    virtual void ResetTop();
    virtual void ResetAll(const char* text);
    virtual zrNameSpace* GetNameSpace();
    virtual bool EqualsTo(const ZRObject& other) const;

protected:
    // Appends the object's own inputs to getEvtCsum(event) when that is not
    // null, and calls event.DeclareChild for each object it depends on, in
    // the order that defines its inputs.
    virtual void OnDeclareChildren(DepTreeEvent& event);
    virtual void OnSaveState(FILE* f);
    virtual bool OnLoadState(FILE* f, int version);
    virtual void OnMessage(ZRMessage& message);
    virtual void OnReset();

public:
    virtual void OnPublish();
    virtual void SetParam(ZRCommandElt& elt, const char* value, const char* name);
    virtual void OnGetParam(const char* name);
    // ---- end of the virtual operations ----

    const char* getClassName() const { return getClassInfo()->name; }
    bool IsKindOf(const zrClassInfo* info) const { return getClassInfo()->IsKindOf(info); }
    bool IsKindOf(const char* className) const;
    bool IsMainType(const zrClassInfo* info) const { return getClassInfo() == info; }

    // ZRNS_OWN keeps the present name space.
    void SetNameSpace(zrNameSpace* space);

    // State-file attachment: the handler maps the key to a file.
    void setSFHandle(SFHandler& handler, const char* key);
    void DeleteSFHandle();
    SFHandler* getSFHandle() const { return mSFHandler; }

    // Messages along the declared object tree.
    void sendMessage(ZRMessage& message);
    void sendMessage(const char* text, int kind, void* data, void* extra);
    static void getParameters(const char* text, int* mode);
    static bool IsReceiver(const char* receivers, ZRObject* object);

    // Publishing to the command language.
    ZRCommandElt getPublishedElt(const char* path, bool withInfo);
    void getChildList(List<ZRCommandElt>& list, bool withInfo);
    void PublishObj(const char* name, PublishContainer& c, const char* description, bool readOnly, void* userPtr,
                    void* commandObject, int memSize, const char* aux1, const char* aux2, const char* aux3);
    void PublishVar(const char* name, bool& v, const char* description, bool readOnly);
    void PublishVar(const char* name, char& v, const char* description, bool readOnly);
    void PublishVar(const char* name, short& v, const char* description, bool readOnly);
    void PublishVar(const char* name, int& v, const char* description, bool readOnly);
    void PublishVar(const char* name, float& v, const char* description, bool readOnly);
    void PublishVar(const char* name, double& v, const char* description, bool readOnly);
    void PublishVar(const char* name, std::complex<double>& v, const char* description, bool readOnly);
    void PublishVar(const char* name, char* buffer, int size, const char* description, bool readOnly);
    void PublishVar(const char* name, ZRString& v, const char* description, bool readOnly);
    void PublishVar(const char* name, ZRObject& v, const char* description, bool readOnly, void* userPtr);

protected:
    // Puts e at the front of the dependency-event list unless an equal event
    // is already visiting (a cycle): then false.
    bool appendEvent(DepTreeEvent* e) const;

    bool mStateChanged = false;       // state differs from the state file
    int32_t mStateVersion = 0;        // non-zero for any object with a state file
    SFHandler* mSFHandler = nullptr;  // not owned
    char* mSFKey = nullptr;           // owned
    mutable DepTreeEvent* mDepEvents = nullptr;
    mutable int32_t mNDepEvents = 0;
    zrNameSpace* mNameSpace = nullptr;          // not owned
    PublishRequest* mPublishRequest = nullptr;  // only while OnPublish runs
    ZRCommandBase* mRefInterpreter = nullptr;   // interpreter referencing this object

private:
    void sendMessage1(int mode, const char* receivers, ZRMessage& message);

    friend class Checkable;
    friend class Updatable;
    friend class DepTreeMessageEvent;
    friend class GetUpdatedCheckSumEvent;
    friend class GetCheckSumEvent;
    friend class LoopDeclareTask;
    friend class ZRCommandBase;
    friend class SFHandler;
    friend class zrPublishResults;
    friend class zrPublishFills;
};

// ---------------------------------------------------------------- Checkable

// An object whose inputs are summarised in a CheckSum.
class Checkable : public ZRObject {
public:
    static zrClassInfo cinfo_Checkable;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_Checkable; }

    Checkable() = default;
    Checkable(const Checkable& other);
    Checkable& operator=(const Checkable& other);

    zrClassInfo* getClassInfo() const override;
    ~Checkable() override;

    // Evaluation on demand.
    CheckSum getCurrCheckSum();
    CheckSum getUpdatedCheckSum(const char* text);
    bool IsOutOfDate();

protected:
    // Checksum of the inputs while the evaluation runs; empty otherwise.
    CheckSum mInProgressCheckSum;

private:
    CheckSum getUpdatedCheckSum1(ZRObject* root, const char* receivers);

    friend class Updatable;
    friend class GetUpdatedCheckSumEvent;
    friend class GetCheckSumEvent;
    friend class LoopDeclareTask;
};

ZRCORE_API_END
#endif
