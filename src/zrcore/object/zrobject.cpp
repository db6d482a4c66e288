#include "zrcore/object/zrobject.h"

#include <cstring>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrupdatable.h"

// ---------------------------------------------------------------- registry

namespace {

// Constant-initialised, so records of any translation unit may be appended
// during static initialisation in whatever order it runs.
zrClassInfo* gRegistryHead = nullptr;
zrClassInfo* gRegistryTail = nullptr;

bool KindOfName(const zrClassInfo* c, const char* name)
{
    if (!c) return false;
    if (c->name && std::strcmp(c->name, name) == 0) return true;
    if (!c->firstBase) return false;
    return KindOfName(c->firstBase, name) || (c->secondBase && KindOfName(c->secondBase, name));
}

char* CopyKey(const char* s)
{
    const size_t n = std::strlen(s);
    char* c = new char[n + 1];
    std::memcpy(c, s, n + 1);
    return c;
}

ZRObject* NewCheckable() { return new Checkable; }

}  // namespace

zrClassInfo::zrClassInfo(const char* aName, const zrClassInfo* aFirstBase, const zrClassInfo* aSecondBase,
                         zrObjectFactory aFactory)
    : name(aName), firstBase(aFirstBase), secondBase(aSecondBase), next(nullptr), factory(aFactory)
{
    if (gRegistryTail)
        gRegistryTail->next = this;
    else
        gRegistryHead = this;
    gRegistryTail = this;
}

zrClassInfo::~zrClassInfo()
{
    zrClassInfo* prev = nullptr;
    for (zrClassInfo* c = gRegistryHead; c; prev = c, c = c->next) {
        if (c != this) continue;
        (prev ? prev->next : gRegistryHead) = next;
        if (gRegistryTail == this) gRegistryTail = prev;
        next = nullptr;
        return;
    }
}

bool zrClassInfo::IsKindOf(const zrClassInfo* other) const
{
    if (this == other) return true;
    if (!firstBase) return false;
    return firstBase->IsKindOf(other) || (secondBase && secondBase->IsKindOf(other));
}

zrClassInfo* FindClass(const char* name)
{
    if (!name) return nullptr;
    for (zrClassInfo* c = gRegistryHead; c; c = c->next)
        if (c->name && std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

const zrClassInfo* zrFirstClass() { return gRegistryHead; }

ZRObject* zrCreateDynamicObject(const char* name)
{
    const zrClassInfo* c = FindClass(name);
    return c ? c->CreateObject() : nullptr;
}

// The records of the object base, in this order.
zrClassInfo ZRObject::cinfo_ZRObject("ZRObject", nullptr, nullptr, nullptr);
zrClassInfo Checkable::cinfo_Checkable("Checkable", &ZRObject::cinfo_ZRObject, nullptr, NewCheckable);

CheckSum* getEvtCsum(DepTreeEvent& event)
{
    switch (event.kind) {
        case 2:
            return &static_cast<GetUpdatedCheckSumEvent&>(event).csum;
        case 3:
            return &static_cast<GetCheckSumEvent&>(event).csum;
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------- ZRObject

ZRObject::ZRObject() = default;

ZRObject::ZRObject(const ZRObject& other) : mStateChanged(other.mStateChanged), mNameSpace(other.mNameSpace) {}

ZRObject& ZRObject::operator=(const ZRObject& other)
{
    if (mDepEvents || mNDepEvents) ZRCODEERROR("ZRObject::operator=");
    mNameSpace = other.mNameSpace;
    return *this;
}

ZRObject::~ZRObject()
{
    delete[] mSFKey;
    mSFKey = nullptr;
    mSFHandler = nullptr;
    if (mDepEvents || mNDepEvents) ZRCODEERROR("~ZRObject::ZRObject");
    // An interpreter that references this object must not keep a dangling
    // entry for it.
    if (mRefInterpreter) ZRCommandBase::ObjectDies(this);
}

zrClassInfo* ZRObject::getClassInfo() const { return &cinfo_ZRObject; }

ZRObject* ZRObject::Clone() { return new ZRObject(*this); }

void ZRObject::OnEvent(zrEvent&, int) {}

// Defined here rather than beside the rest of the listener: forwarding to an
// object's handler is the object layer's business, and the event code below
// it knows ZRObject only by name.
void zrEventListener::OnEvent(zrEvent& e, int tag)
{
    if (mHandler) mHandler->OnEvent(e, tag);
}

// State files and resets share one implementation with evaluation on demand.
bool ZRObject::LoadState() { return Updatable::BaseLoadState(*this); }

bool ZRObject::SaveState() { return Updatable::BaseSaveState(*this); }

void ZRObject::ResetTop() { Updatable::BaseResetTop(*this); }

void ZRObject::ResetAll(const char* text) { DepTreeMessageEvent::BaseResetAll(*this, text); }

zrNameSpace* ZRObject::GetNameSpace() { return mNameSpace; }

bool ZRObject::EqualsTo(const ZRObject&) const { return false; }

void ZRObject::OnDeclareChildren(DepTreeEvent&) {}

void ZRObject::OnSaveState(FILE*) {}

bool ZRObject::OnLoadState(FILE*, int) { return false; }

void ZRObject::OnMessage(ZRMessage& message) { DepTreeMessageEvent::BaseOnMessage(*this, message); }

void ZRObject::OnReset() {}

// "objtype" is published here once publishing exists.
void ZRObject::OnPublish()
{
    PublishVar("objtype", const_cast<char*>(getClassName()), (int)std::strlen(getClassName()) + 1,
               "get the object type", true);
}

// Assigning text to a published element comes with the command interpreter.
void ZRObject::SetParam(ZRCommandElt& e, const char* v, const char* n) { zrStoreParam(e, v, n); }

void ZRObject::OnGetParam(const char*) {}

bool ZRObject::IsKindOf(const char* className) const { return className && KindOfName(getClassInfo(), className); }

void ZRObject::SetNameSpace(zrNameSpace* space)
{
    if (space == ZRNS_OWN) return;
    mNameSpace = space;
}

void ZRObject::setSFHandle(SFHandler& handler, const char* key)
{
    if (!key) {
        ZRCODEERROR("ZRObject::setSFHandle");
        return;
    }
    char* copy = CopyKey(key);  // key may be our own copy
    delete[] mSFKey;
    mSFKey = copy;
    mSFHandler = &handler;
}

void ZRObject::DeleteSFHandle()
{
    delete[] mSFKey;
    mSFKey = nullptr;
    mSFHandler = nullptr;
}

bool ZRObject::appendEvent(DepTreeEvent* e) const
{
    if ((!mDepEvents && mNDepEvents > 0) || (mDepEvents && mNDepEvents < 1)) {
        zrerr().set(507, "%s::appendEvent 1", getClassName());
        ZRCODEERROR("");
    }
    for (const DepTreeEvent* d = mDepEvents; d; d = d->link)
        if (d->IsEqual(*e)) return false;
    e->link = mDepEvents;
    mDepEvents = e;
    ++mNDepEvents;
    return true;
}

// ---------------------------------------------------------------- Checkable

Checkable::Checkable(const Checkable& other) : ZRObject(other), mInProgressCheckSum(other.mInProgressCheckSum) {}

Checkable& Checkable::operator=(const Checkable& other)
{
    ZRObject::operator=(other);
    mInProgressCheckSum = other.mInProgressCheckSum;
    return *this;
}

Checkable::~Checkable() = default;

zrClassInfo* Checkable::getClassInfo() const { return &cinfo_Checkable; }
