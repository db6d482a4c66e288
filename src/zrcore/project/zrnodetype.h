// The node-type registry: which node classes exist, under which classes they
// may be placed, the block signature they are stored with, their labels,
// flags, file suffixes and view classes.  Lookups walk the entries in
// registration order and the first match wins.
#ifndef ZRCORE_PROJECT_ZRNODETYPE_H
#define ZRCORE_PROJECT_ZRNODETYPE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrobject.h"

enum { ZRNODETYPE_MAXPARENTS = 20 };

// Description of a node type, as a module's registration object gives it.
struct zrProjectNodeInfo {
    // parents: null-terminated, at most 20 copied; null leaves all null.
    zrProjectNodeInfo(zrClassInfo* aClass, zrClassInfo* const* aParents, const TBlockSig& aSig, const ZRString& aLabel,
                      long aFlags, const ZRString& aSuffix);

    zrClassInfo* classInfo;
    zrClassInfo* parents[ZRNODETYPE_MAXPARENTS];
    TBlockSig sig;
    ZRString label;
    int32_t flags;
    ZRString suffix;
};

// Description of the views of a node type; every text is borrowed.
struct zrProjectNodeViewInfo {
    zrProjectNodeViewInfo(zrClassInfo* aClass, zrClassInfo* aNodeView, zrClassInfo* aTreeView, const char* aIcon,
                          const char* aTypeHeaderIcon, const char* aChapters, void (*aFilter)(char*), void* aModule);

    zrClassInfo* classInfo;
    zrClassInfo* nodeViewClass;
    zrClassInfo* treeViewClass;
    const char* iconName;
    const char* typeHeaderIconName;
    const char* chapters;
    void (*chapterFilter)(char*);
    void* module;
};

// Static registration objects of a module (one per node type); Register
// pushes the object at the head of its list, so the list runs from the last
// registered object to the first.
class zrProjectNodeInfoClass {
public:
    zrProjectNodeInfoClass() : next(nullptr) {}
    zrProjectNodeInfoClass(const zrProjectNodeInfoClass&) = delete;
    zrProjectNodeInfoClass& operator=(const zrProjectNodeInfoClass&) = delete;
    virtual zrProjectNodeInfo GetInfo() const = 0;
    void Register();
    // Unlinks the object when it is in the list.
    virtual ~zrProjectNodeInfoClass();

    zrProjectNodeInfoClass* next;
    static zrProjectNodeInfoClass* TheInfoList;
};

class zrProjectNodeViewInfoClass {
public:
    zrProjectNodeViewInfoClass() : next(nullptr) {}
    zrProjectNodeViewInfoClass(const zrProjectNodeViewInfoClass&) = delete;
    zrProjectNodeViewInfoClass& operator=(const zrProjectNodeViewInfoClass&) = delete;
    virtual zrProjectNodeViewInfo GetInfo() const = 0;
    void Register();
    virtual ~zrProjectNodeViewInfoClass();

    zrProjectNodeViewInfoClass* next;
    static zrProjectNodeViewInfoClass* TheInfoList;
};

// One registered node type.
class zrMetaData {
public:
    // parents must not be null (null-terminated, at most 20 copied).
    zrMetaData(zrClassInfo* aClass, zrClassInfo* const* aParents, zrClassInfo* aNodeView, zrClassInfo* aTreeView,
               const TBlockSig& aSig, const ZRString& aLabel, long aFlags, const ZRString& aSuffix);
    virtual ~zrMetaData();

    zrClassInfo* classInfo;
    zrClassInfo* parents[ZRNODETYPE_MAXPARENTS];
    // Parents a node of this kind is still read under from a file, though
    // no user may place one there now (where an earlier version let a user
    // place it: the file's node is kept, not dropped).  Null-terminated.
    zrClassInfo* readParents[ZRNODETYPE_MAXPARENTS];
    void SetReadParents(zrClassInfo* const* aParents);
    zrClassInfo* nodeViewClass;
    zrClassInfo* treeViewClass;
    TBlockSig sig;
    ZRString label;
    int32_t flags;
    ZRString suffix;
    List<TBlockSig> aliases;
};

// Type flag: children grouped under one header item per child type.
enum { ZRNODETYPE_TYPEHEADERS = 1 };

class zrMetaDataTable : public ZRObject {
public:
    zrMetaDataTable();
    ~zrMetaDataTable() override;
    zrMetaDataTable(const zrMetaDataTable&) = delete;
    zrMetaDataTable& operator=(const zrMetaDataTable&) = delete;

    // True: the table owns the entry.  False (a class of that name is
    // registered already): the caller still owns it.
    bool AddNode(zrMetaData* entry);
    void Clear();

    zrMetaData* FindMetaDataByClassInfo(const zrClassInfo* c) const;
    zrMetaData* FindMetaDataByClass(const ZRString& className) const;
    zrMetaData* FindMetaDataByName(const ZRString& label) const;
    zrMetaData* FindMetaDataByBlockType(const ZRString& type) const;
    zrMetaData* FindMetaDataBySuffix(const ZRString& suffix) const;
    long FindMetaDataFlags(const zrClassInfo* c) const;
    bool FindChildren(const zrClassInfo* parent, List<zrClassInfo*>& out) const;
    // Whether a file's node of block type blockType is read under a node of
    // class parent only through the entry's read parents.
    bool ReadOnlyUnder(const zrClassInfo* parent, const char* blockType) const;
    bool FindChildNames(const zrClassInfo* parent, List<const char*>& out) const;

    void setRootName(const ZRString& name) { mRootName = name; }
    ZRString getRootName() const { return mRootName; }
    List<zrMetaData*>& getMetaData() { return *mEntries; }

private:
    List<zrMetaData*>* mEntries;
    ZRString mRootName;
};

ZRCORE_API_END
#endif
