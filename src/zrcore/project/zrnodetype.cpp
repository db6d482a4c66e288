/*
 * Keeps the table of node types and answers questions about it by class, label, block type, suffix
 * or permitted parent. Separately, it maintains two global linked lists of registration objects,
 * which link themselves in with Register and out in their destructors. Entries pass to the table
 * through AddNode, and the lookups hand out borrowed pointers that last until Clear or the table's
 * end. FindChildNames builds on FindChildren and then maps the classes back to their labels.
 */
#include "zrcore/project/zrnodetype.h"

#include <cstring>

#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

namespace {

// From A, B, null it makes A, B and 18 null slots. A full set of 20 has no terminator, so loops
// over the result must also stop at ZRNODETYPE_MAXPARENTS.
void CopyParents(zrClassInfo** to, zrClassInfo* const* from)
{
    for (int i = 0; i < ZRNODETYPE_MAXPARENTS; ++i) to[i] = nullptr;
    if (!from) return;
    for (int i = 0; i < ZRNODETYPE_MAXPARENTS && from[i]; ++i) to[i] = from[i];
}

const char* ClassName(const zrClassInfo* c) { return c && c->name ? c->name : ""; }

// Equal length and equal text with a-z folded to upper case.
bool SuffixEqual(const ZRString& a, const ZRString& b)
{
    if (a.Length() != b.Length()) return false;
    for (unsigned i = 0; i < a.Length(); ++i) {
        char x = a.Chars()[i], y = b.Chars()[i];
        // Only a-z is folded, so ".abc" equals ".ABC", while bytes outside ASCII must match
        // exactly.
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

template <class T>
void Unlink(T*& head, T* obj)
{
    // Walks the links rather than the objects, so removing the head needs no special case; an
    // object not in the list changes nothing.
    for (T** p = &head; *p; p = &(*p)->next)
        if (*p == obj) {
            *p = obj->next;
            obj->next = nullptr;
            return;
        }
}

}  // namespace

zrProjectNodeInfo::zrProjectNodeInfo(zrClassInfo* aClass, zrClassInfo* const* aParents, const TBlockSig& aSig,
                                     const ZRString& aLabel, long aFlags, const ZRString& aSuffix)
    : classInfo(aClass), sig(aSig), label(aLabel), flags(int32_t(aFlags)), suffix(aSuffix)
{
    CopyParents(parents, aParents);
}

zrProjectNodeViewInfo::zrProjectNodeViewInfo(zrClassInfo* aClass, zrClassInfo* aNodeView, zrClassInfo* aTreeView,
                                             const char* aIcon, const char* aTypeHeaderIcon, const char* aChapters,
                                             void (*aFilter)(char*), void* aModule)
    : classInfo(aClass),
      nodeViewClass(aNodeView),
      treeViewClass(aTreeView),
      iconName(aIcon),
      typeHeaderIconName(aTypeHeaderIcon),
      chapters(aChapters),
      chapterFilter(aFilter),
      module(aModule)
{}

// Both heads are constant-initialized, so they are null before any constructor of a static object
// runs, and registration during static start-up cannot be overwritten later.
zrProjectNodeInfoClass* zrProjectNodeInfoClass::TheInfoList = nullptr;
zrProjectNodeViewInfoClass* zrProjectNodeViewInfoClass::TheInfoList = nullptr;

// Registering again moves the object to the front: with the list C, B, A, a second call for A
// gives A, C, B.
void zrProjectNodeInfoClass::Register()
{
    Unlink(TheInfoList, this);  // registering twice must not make a loop
    next = TheInfoList;
    TheInfoList = this;
}

// Without this the list would keep a pointer to a destroyed object.
zrProjectNodeInfoClass::~zrProjectNodeInfoClass() { Unlink(TheInfoList, this); }

void zrProjectNodeViewInfoClass::Register()
{
    Unlink(TheInfoList, this);
    next = TheInfoList;
    TheInfoList = this;
}

zrProjectNodeViewInfoClass::~zrProjectNodeViewInfoClass() { Unlink(TheInfoList, this); }

zrMetaData::zrMetaData(zrClassInfo* aClass, zrClassInfo* const* aParents, zrClassInfo* aNodeView,
                       zrClassInfo* aTreeView, const TBlockSig& aSig, const ZRString& aLabel, long aFlags,
                       const ZRString& aSuffix)
    : classInfo(aClass),
      nodeViewClass(aNodeView),
      treeViewClass(aTreeView),
      sig(aSig),
      label(aLabel),
      flags(int32_t(aFlags)),
      suffix(aSuffix)
{
    CopyParents(parents, aParents);
    // No read parents until SetReadParents is called; each such call replaces the whole set, and
    // null empties it.
    CopyParents(readParents, nullptr);
}

zrMetaData::~zrMetaData() = default;

void zrMetaData::SetReadParents(zrClassInfo* const* aParents) { CopyParents(readParents, aParents); }

zrMetaDataTable::zrMetaDataTable() : mEntries(new List<zrMetaData*>) {}

zrMetaDataTable::~zrMetaDataTable()
{
    Clear();
    delete mEntries;
}

bool zrMetaDataTable::AddNode(zrMetaData* entry)
{
    if (!entry) return false;
    for (int i = 1; i <= mEntries->size(); ++i) {
        zrMetaData* e = (*mEntries)[i];
        // Compared by name, not address, so two class infos with the same name collide. Classes
        // without a name all compare as "", so only one of them can be registered.
        if (std::strcmp(ClassName(e->classInfo), ClassName(entry->classInfo)) == 0) {
            wlprintf("registration of duplicate node:\n\"%s\"\nignored\n", e->label.Chars());
            return false;
        }
    }
    mEntries->append(entry);
    return true;
}

// Ends the life of every entry handed out by the lookups. The list object itself and the root name
// stay, so the table can be filled again.
void zrMetaDataTable::Clear()
{
    for (int i = 1; i <= mEntries->size(); ++i) delete (*mEntries)[i];
    mEntries->unalloc();
}

zrMetaData* zrMetaDataTable::FindMetaDataByClassInfo(const zrClassInfo* c) const
{
    for (int i = 1; i <= mEntries->size(); ++i)
        if ((*mEntries)[i]->classInfo == c) return (*mEntries)[i];
    return nullptr;
}

zrMetaData* zrMetaDataTable::FindMetaDataByClass(const ZRString& className) const
{
    for (int i = 1; i <= mEntries->size(); ++i)
        if (className == ClassName((*mEntries)[i]->classInfo)) return (*mEntries)[i];
    return nullptr;
}

zrMetaData* zrMetaDataTable::FindMetaDataByName(const ZRString& label) const
{
    for (int i = 1; i <= mEntries->size(); ++i)
        if ((*mEntries)[i]->label == label) return (*mEntries)[i];
    return nullptr;
}

// An entry's aliases are tried before the next entry's main signature, so an early alias wins over
// a later entry stored under the same type. An empty type finds nothing.
zrMetaData* zrMetaDataTable::FindMetaDataByBlockType(const ZRString& type) const
{
    if (type.Empty()) return nullptr;
    for (int i = 1; i <= mEntries->size(); ++i) {
        zrMetaData* e = (*mEntries)[i];
        if (e->sig.type && type == e->sig.type) return e;
        for (int k = 1; k <= e->aliases.size(); ++k)
            if (e->aliases[k].type && type == e->aliases[k].type) return e;
    }
    return nullptr;
}

// An empty suffix is not refused: it finds the first entry that has no suffix.
zrMetaData* zrMetaDataTable::FindMetaDataBySuffix(const ZRString& suffix) const
{
    for (int i = 1; i <= mEntries->size(); ++i)
        if (SuffixEqual((*mEntries)[i]->suffix, suffix)) return (*mEntries)[i];
    return nullptr;
}

// A result of 0 can mean either an unknown class or a type with no flags set.
long zrMetaDataTable::FindMetaDataFlags(const zrClassInfo* c) const
{
    zrMetaData* e = FindMetaDataByClassInfo(c);
    return e ? e->flags : 0;
}

bool zrMetaDataTable::ReadOnlyUnder(const zrClassInfo* parent, const char* blockType) const
{
    const zrMetaData* e = blockType ? FindMetaDataByBlockType(blockType) : nullptr;
    if (!e || !parent) return false;
    for (int k = 0; k < ZRNODETYPE_MAXPARENTS; ++k) {
        const zrClassInfo* p = e->readParents[k];
        // A class derived from a read parent counts as well; the entry's ordinary parents play no
        // part in this answer.
        if (p && (parent == p || parent->IsKindOf(p))) return true;
    }
    return false;
}

bool zrMetaDataTable::FindChildren(const zrClassInfo* parent, List<zrClassInfo*>& out) const
{
    const zrClassInfo* manager = zrProjectManager::getStaticClassInfo();
    bool appended = false;
    for (int i = 1; i <= mEntries->size(); ++i) {
        zrMetaData* e = (*mEntries)[i];
        bool match = false;
        for (int k = 0; k < ZRNODETYPE_MAXPARENTS && !match; ++k) {
            const zrClassInfo* p = e->parents[k];
            if (!p) continue;
            // Other classes also match through their base classes, but the project manager must be
            // listed itself: an entry that names only a base of the manager is not offered under
            // it. A null parent matches nothing, as null slots were skipped above.
            match = parent == p || (parent && parent != manager && parent->IsKindOf(p));
        }
        if (!match) continue;
        bool held = false;
        // Classes the caller already had in out count as held, so the result says whether
        // something was added, not whether children exist.
        for (int k = 1; k <= out.size() && !held; ++k) held = out[k] == e->classInfo;
        if (!held) {
            out.append(e->classInfo);
            appended = true;
        }
    }
    return appended;
}

bool zrMetaDataTable::FindChildNames(const zrClassInfo* parent, List<const char*>& out) const
{
    List<zrClassInfo*> classes;
    // The local list starts empty, so here the result does tell whether a child type exists. The
    // names added to out point into the entries' labels and last only as long as those.
    const bool found = FindChildren(parent, classes);
    for (int i = 1; i <= classes.size(); ++i) {
        zrMetaData* e = FindMetaDataByClassInfo(classes[i]);
        if (e) out.append(e->label.Chars());
    }
    return found;
}
