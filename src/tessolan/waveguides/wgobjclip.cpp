#include "tessolan/waveguides/wgobjclip.h"

#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"

void ObjClipboard::Clear() { entries.clear(); }

void ObjClipboard::Insert(int index, std::unique_ptr<ZRObject> object, zrNodeObject* owner)
{
    if (index < 1) index = 1;
    if (index > size() + 1) index = size() + 1;
    Entry e;
    e.object = std::move(object);
    e.owner.reset(new zrRefPtr<zrNodeObject>(owner));
    e.source.reset(new zrRefPtr<zrNodeObject>());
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
    if (i >= 1 && i <= size()) *entries[size_t(i - 1)].source = source;
}

zrNodeObject* ObjClipboard::getSource(int i) const
{
    return i >= 1 && i <= size() ? entries[size_t(i - 1)].source->get() : nullptr;
}

ObjClipboard& wgObjClipboard()
{
    static ObjClipboard clip;
    return clip;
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
