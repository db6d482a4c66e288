/*
 * Keeps one program-wide, 1-based list of copied objects and tracks which node object a copy came
 * from. The list is built on first use inside a static holder, which also registers the delete
 * notifier that clears source links to a node being destroyed. Pasting a waveguide goes through
 * wgClipboardGuideFor, which checks the single entry's kind and project before it hands out the
 * source.
 */
#include "tessolan/waveguides/wgobjclip.h"

#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"

namespace {
bool gClipboardAlive = false;
}

void ObjClipboard::Clear()
{
    std::vector<Entry> old;
    old.swap(entries);
    for (Entry& e : old) {
        e.object.reset();
        e.owner.reset();
    }
}

void ObjClipboard::ForgetObject(const zrNodeObject* object)
{
    if (!object) return;
    for (Entry& e : entries)
        if (e.source == object) e.source = nullptr;
}

void ObjClipboard::Insert(int index, std::unique_ptr<ZRObject> object, zrNodeObject* owner)
{
    if (index < 1) index = 1;
    if (index > size() + 1) index = size() + 1;
    // The new entry has no source until setSource is called with its index. Inserting at 2 in a
    // list of three moves the old entries 2 and 3 to 3 and 4.
    Entry e;
    e.object = std::move(object);
    e.owner.reset(new zrRefPtr<zrNodeObject>(owner));
    entries.insert(entries.begin() + (index - 1), std::move(e));
}

ZRObject* ObjClipboard::getObject(int i) const
{
    return i >= 1 && i <= size() ? entries[size_t(i - 1)].object.get() : nullptr;
}

zrNodeObject* ObjClipboard::getOwner(int i) const
{
    return i >= 1 && i <= size() ? entries[size_t(i - 1)].owner->get() : nullptr;
}

void ObjClipboard::setSource(int i, zrNodeObject* source)
{
    if (i >= 1 && i <= size()) entries[size_t(i - 1)].source = source;
}

zrNodeObject* ObjClipboard::getSource(int i) const
{
    return i >= 1 && i <= size() ? entries[size_t(i - 1)].source : nullptr;
}

ObjClipboard& wgObjClipboard()
{
    struct Holder {
        Holder()
        {
            gClipboardAlive = true;
            zrNodeObject::RegisterDeleteNotifier(wgClipboardDeleteNotifier);
        }
        // Runs before the clipboard's own destruction: objects it deletes
        // then no longer reach back into it.
        ~Holder() { gClipboardAlive = false; }
        ObjClipboard clip;
    };
    static Holder holder;
    return holder.clip;
}

void wgClipboardDeleteNotifier(zrNodeObject* object)
{
    // The flag is tested first because calling wgObjClipboard() here would otherwise build the
    // clipboard just to forget an object, or reach one already destroyed at program exit.
    if (gClipboardAlive) wgObjClipboard().ForgetObject(object);
}

bool wgSameOwners(const ObjClipboard& clip, int entry, const zrNodeObject* target)
{
    const zrNodeObject* owner = clip.getOwner(entry);
    if (!owner) {
        CodeError("wgSameOwners", "wguidenode", __LINE__);
        return false;
    }
    if (!target || !owner->getOwner() || !target->getOwner()) return false;
    const zrProjectNode* a = owner->getOwner()->getRootProjectNode();
    const zrProjectNode* b = target->getOwner()->getRootProjectNode();
    return a && a == b;
}

WGuide* wgClipboardGuideFor(const zrNodeObject* target)
{
    ObjClipboard& clip = wgObjClipboard();
    if (clip.size() != 1) return nullptr;
    ZRObject* o = clip.getObject(1);
    if (!o || !o->IsKindOf(WGuide::getStaticClassInfo())) return nullptr;
    if (!wgSameOwners(clip, 1, target)) {
        zrerr().set("operation not allowed\n");
        return nullptr;
    }
    zrNodeObject* from = clip.getSource(1);
    // The result is the live source guide, not the stored copy. Once the source is deleted this
    // gives null without setting an error.
    return from && from->IsKindOf(WGuide::getStaticClassInfo()) ? static_cast<WGuide*>(from) : nullptr;
}
