/*
 * Implements shared, counted data objects, the event and name-space links between them, and the
 * copying of whole structures of them. CopyFrom and CloneFrom end in the virtual OnCopy; a derived
 * class can call FindOrCreateCopy on its references there, and that calls OnCopy on each new
 * object in turn. The one zrNodeObjCopyList passed along carries the depth flag and the pairs of
 * source and copy. Counts change only in Ref and Unref, and a reference takes its new count before
 * it gives up the old one.
 */
#include "zrcore/project/zrnodeobj.h"

#include <cstdint>
#include <cstring>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"

namespace {

ZRObject* CreateNodeObject() { return new zrNodeObject; }

void (*gDeleteNotifier)(zrNodeObject*) = nullptr;

const char* const kSource = "zrutils/ui/zrnodeobject";

// Null is below 8 and so counts as a marker too; test with this before following ns.
bool IsMarker(const zrNameSpace* ns) { return reinterpret_cast<std::uintptr_t>(ns) < 8; }

// Null stays null, while an empty text gets its own buffer, so no name and an empty name stay
// distinct. For "ab" it allocates three bytes, end mark included; the caller frees them with
// delete[].
char* CopyText(const char* s)
{
    if (!s) return nullptr;
    const size_t n = std::strlen(s) + 1;
    char* c = new char[n];
    std::memcpy(c, s, n);
    return c;
}

// The object's name-space pointer, stored unless ns is the "unchanged" marker.
void StoreNameSpace(ZRObject& o, zrNameSpace* ns)
{
    if (ns != ZRNS_OWN) o.SetNameSpace(ns);
}

}  // namespace

zrClassInfo zrNodeObject::cinfo_zrNodeObject("zrNodeObject", &ZRObject::cinfo_ZRObject, nullptr, CreateNodeObject);

zrNodeObject::zrNodeObject() : mOwner(nullptr) { mEventNode.setEventHandler(this); }

zrNodeObject::zrNodeObject(const zrNodeObject& other) : ZRObject(other), mOwner(nullptr)
{
    mEventNode.setEventHandler(this);
}

zrNodeObject& zrNodeObject::operator=(const zrNodeObject& other)
{
    ZRObject::operator=(other);
    return *this;
}

zrClassInfo* zrNodeObject::getClassInfo() const { return &cinfo_zrNodeObject; }

zrNodeObject::~zrNodeObject()
{
    if (long(mRefCount) != 0) CodeError("zrNodeObject::~zrNodeObject", kSource, __LINE__);
    // Derived destructors have already run, so the notifier can use only the zrNodeObject part,
    // whose owner and event node still exist.
    if (gDeleteNotifier) gDeleteNotifier(this);
    // The source part of mEventNode is destroyed first by its own destructor
    // order; nothing else to do here.
}

void zrNodeObject::RegisterDeleteNotifier(void (*fn)(zrNodeObject*)) { gDeleteNotifier = fn; }

// The owner is asked on each call and its answer cached in mNameSpace, so a change at the owner
// shows at the next call. The stored value stands when the owner answers ZRNS_OWN or this object
// is set to ZRNS_VALUES_ONLY.
zrNameSpace* zrNodeObject::GetNameSpace()
{
    if (mOwner && mNameSpace != ZRNS_VALUES_ONLY) {
        zrNameSpace* ns = mOwner->GetNameSpace();
        if (ns != ZRNS_OWN) mNameSpace = ns;
    }
    return mNameSpace;
}

void zrNodeObject::OnPublish() { ZRObject::OnPublish(); }

// A change goes out as a fresh event without the original's data. With an owner, other events are
// raised again from a copy with delegated cleared; without one, the original is delegated, to the
// container if ListenAndDelegate has set one.
void zrNodeObject::OnEvent(zrEvent& event, int)
{
    if (event.id == ZREVT_CHANGED) {
        zrEvent changed(ZREVT_CHANGED, nullptr, nullptr);
        mEventNode.RaiseEvent(changed);
    } else if (mOwner) {
        zrEvent again(event);
        again.delegated = false;
        mEventNode.RaiseEvent(again);
    } else {
        event.Delegate();
    }
}

void zrNodeObject::ListenAndDelegate(zrNodeObject* part)
{
    if (!part) return;
    mEventNode.ListenTo(part->mEventNode, 0, 0);
    if (!part->mOwner) part->mEventNode.setDelegate(&mEventNode);
    zrNameSpace* ns = GetNameSpace();
    mNameSpace = ns;
    // A marker has no event source to follow, so the part keeps its own name space.
    if (IsMarker(ns)) return;
    part->mNameSpace = ns;
    part->mEventNode.ListenTo(ns->GetEventSource(), 0, 0);
}

ZRString zrNodeObject::getProjectFilename() const
{
    zrProject* p = mOwner ? mOwner->getRootProject() : nullptr;
    return p ? p->getFilename() : ZRString("");
}

void zrNodeObject::OnCopy(const zrNodeObject&, zrNodeObjCopyList&) {}

// This object must be of the source's class or derived from it; for any other source the mismatch
// is reported and OnCopy does not run.
void zrNodeObject::CopyOrClone(const zrNodeObject& source, zrNodeObjCopyList* list, zrNameSpace* ns, int flags,
                               bool clone)
{
    if (&source == this) return;
    StoreNameSpace(*this, ns);
    if (clone && ns == ZRNS_OWN) GetNameSpace();
    if (!IsKindOf(source.getClassInfo())) {
        CodeError(clone ? "zrNodeObject::CloneFrom" : "zrNodeObject::CopyFrom", kSource, __LINE__);
        return;
    }
    // The caller's depth bit is overruled: flags 6 become 7 for a clone, flags 7 become 6 for a
    // copy. Higher bits pass through.
    flags = clone ? (flags | zrNodeObjCopyList::DEEP) : (flags & ~zrNodeObjCopyList::DEEP);
    if (list) {
        list->flags = flags;
        OnCopy(source, *list);
    } else {
        zrNodeObjCopyList temp(flags);
        OnCopy(source, temp);
    }
}

void zrNodeObject::CopyFrom(const zrNodeObject& source, zrNodeObjCopyList* list, zrNameSpace* ns, int flags)
{
    CopyOrClone(source, list, ns, flags, false);
}

void zrNodeObject::CloneFrom(const zrNodeObject& source, zrNodeObjCopyList* list, zrNameSpace* ns, int flags)
{
    CopyOrClone(source, list, ns, flags, true);
}

ZRString getProjNodeNameFromObject(const zrNodeObject* object, zrProjectNode* base)
{
    if (!object || !object->getOwner()) return ZRString("");
    return base ? getRelativePathName(object->getOwner(), base) : getAbsolutePathName(object->getOwner());
}

bool zrNodeObjCanRemove(const zrNodeObject*, const zrProjectNode*) { return true; }

// ------------------------------------------------------------ zrBaseRefPtr

zrBaseRefPtr::~zrBaseRefPtr()
{
    Unref(mTarget);
    mTarget = nullptr;
    delete[] mNodeName;
}

void zrBaseRefPtr::setNodeName(const char* name)
{
    delete[] mNodeName;
    mNodeName = CopyText(name);
}

void zrBaseRefPtr::Ref(zrNodeObject* object)
{
    if (object) object->mRefCount++;
}

void zrBaseRefPtr::Unref(zrNodeObject* object)
{
    if (!object) return;
    if (long(object->mRefCount) <= 0) {
        CodeError("zrBaseRefPtr::Unref", kSource, __LINE__);
        return;
    }
    if (object->mRefCount-- == 0) delete object;
}

void zrBaseRefPtr::setPtr(zrNodeObject* object)
{
    delete[] mNodeName;
    mNodeName = nullptr;
    // Count up before down: setting the present target keeps it alive.
    Ref(object);
    // The new target is in place before the release, so code that the release sets off finds this
    // reference already changed.
    zrNodeObject* old = mTarget;
    mTarget = object;
    Unref(old);
}

void zrBaseRefPtr::setPtr1(const zrBaseRefPtr& other)
{
    if (&other == this) return;
    if (other.mNodeName) {
        // Copied before anything is freed: if the allocation throws, the old name and target are
        // still in place.
        char* name = CopyText(other.mNodeName);
        delete[] mNodeName;
        mNodeName = name;
        zrNodeObject* old = mTarget;
        mTarget = nullptr;
        Unref(old);
        return;
    }
    delete[] mNodeName;
    mNodeName = nullptr;
    Ref(other.mTarget);
    zrNodeObject* old = mTarget;
    mTarget = other.mTarget;
    Unref(old);
}

// With flags 0 an owned target is returned itself. If two references hold the same unowned object
// X, the first call lists X with its copy and the second finds that pair, so the copied structure
// shares one object as well. A new copy is returned without a count for the caller, who must put
// it in a reference.
zrNodeObject* zrBaseRefPtr::FindOrCreateCopy(zrNodeObjCopyList& list, zrNameSpace* ns, int) const
{
    zrNodeObject* target = mTarget;
    if (!target) return nullptr;
    if (!(list.flags & zrNodeObjCopyList::DEEP) && target->mOwner) return target;
    for (int i = 1; i <= list.size(); ++i)
        if (list[i].source == target) return list[i].copy;
    ZRObject* o = target->getClassInfo()->CreateObject();
    if (!o || !o->IsKindOf(zrNodeObject::getStaticClassInfo())) {
        delete o;
        CodeError("zrBaseRefPtr::FindOrCreateCopy", kSource, __LINE__);
        return nullptr;
    }
    zrNodeObject* copy = static_cast<zrNodeObject*>(o);
    // From here on a failure (an allocation that fails while the copy is
    // named, listed or filled) takes the copy back with it.
    try {
        StoreNameSpace(*copy, ns);
        copy->mOwner = target->mOwner;
        // Listed before copying, so references back to the target find it.
        list.append(zrNodeObjectListElt{target, copy});
        copy->OnCopy(*target, list);
    } catch (...) {
        // The half-made copy leaves the list; nobody holds it yet unless a
        // copy made inside it refers back to it, and then it is left alone.
        for (int i = list.size(); i >= 1; --i)
            if (list[i].copy == copy) list.erase(i);
        if (long(copy->mRefCount) == 0) delete copy;
        throw;
    }
    return copy;
}

void zrBaseRefPtr::CopyFrom(const zrNodeObject* source, zrNodeObjCopyList* list, zrNameSpace* ns, int flags)
{
    if (!source) return;
    zrNodeObject* chosen = nullptr;
    // The present object is refilled only if this reference is its sole holder, as other holders
    // would see their data change, and only if the class is exactly the same.
    if (mTarget && long(mTarget->mRefCount) == 1 && mTarget->getClassInfo() == source->getClassInfo()) {
        chosen = mTarget;
    } else {
        ZRObject* o = source->getClassInfo()->CreateObject();
        if (!o || !o->IsKindOf(zrNodeObject::getStaticClassInfo())) {
            delete o;
            CodeError("zrBaseRefPtr::CopyFrom", kSource, __LINE__);
            return;
        }
        chosen = static_cast<zrNodeObject*>(o);
    }
    // Holds the object while OnCopy runs. A reused object goes from 1 to 2 and back to 1 at the
    // last Unref; for a new one, the old target gives up one count instead.
    Ref(chosen);
    StoreNameSpace(*chosen, ns);
    if (list) {
        list->flags = flags;
        chosen->OnCopy(*source, *list);
    } else {
        zrNodeObjCopyList temp(flags);
        chosen->OnCopy(*source, temp);
    }
    zrNodeObject* old = mTarget;
    mTarget = chosen;
    Unref(old);
}
