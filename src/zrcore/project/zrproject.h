// Projects (file-backed project nodes), the project manager at the top of the
// tree, and project files: a header block "zrApplicationInfo" (1.1) and the
// project's node block, with the objects' binary state packed beside the file
// in a state pack (getCacheFileName).
#ifndef ZRCORE_PROJECT_ZRPROJECT_H
#define ZRCORE_PROJECT_ZRPROJECT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/project/zrnodetype.h"
#include "zrcore/project/zrprojnode.h"

class zrProject : public zrProjectNode {
public:
    static zrClassInfo cinfo_zrProject;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrProject; }

    zrProject();
    zrClassInfo* getClassInfo() const override;
    ~zrProject() override;
    void OnPublish() override;

    bool CanEnSave() const override { return mDirty; }
    bool CanEnSaveAs() const override { return true; }
    bool CanEnClose() const override { return true; }

    // ---- added virtual operations, in their slot order ----
    virtual ZRString getWildcard();
    virtual ZRString getDefaultExtension();
    virtual bool LoadFromFile(const ZRString& fileName);
    // Writes the state pack first and the project file last, each through a
    // temporary file beside it renamed over the old one, so a failed write
    // keeps both previous files; the pack's first record names the project
    // text it was saved with, and LoadFromFile does not load a pack saved
    // with another text.  A failed pack write fails the save.  A symbolic
    // link is followed and its target replaced (the link stays); the
    // target's permission bits, and its owner and group where permitted,
    // are kept; other hard links to the old file keep the old content.
    // Temporary files a killed save left beside either file are removed.
    virtual bool SaveToFile(const ZRString& fileName);
    virtual void setFilename(const ZRString& name);
    // ---- end ----

    ZRString getFilename() const { return mFilename; }
    bool getDirty() const { return mDirty; }
    static TBlockSig getApplicationInfoSignature() { return msAppInfoSig; }
    static TBlockSig msAppInfoSig;

protected:
    // Reads the text of readFrom as the project saved in fileName: the
    // project takes fileName (before its nodes read, so that names relative
    // to the project's folder resolve there), the load report names it, and
    // the state pack is fileName's.
    bool LoadFromFileAs(const ZRString& readFrom, const ZRString& fileName);

    ZRString mFilename;
    bool mDirty;
    bool mLocked;
    int mLockCount;  // live zrProjNodeLock objects on nodes of this project

    friend class zrProjectNode;
    friend class zrProjNodeLock;
};

class zrProjectManager : public zrProject {
public:
    static zrClassInfo cinfo_zrProjectManager;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrProjectManager; }

    zrProjectManager();
    zrClassInfo* getClassInfo() const override;
    // Clears the manager pointer first, so closing projects raise no events.
    ~zrProjectManager() override;
    void OnPublish() override;

    bool CanEnCopy() const override { return false; }
    bool CanEnCut() const override { return false; }
    bool CanEnRename() const override { return false; }
    bool CanEnSave() const override { return false; }
    bool CanEnSaveAs() const override { return false; }
    bool CanEnClose() const override { return false; }

    // ---- added virtual operations, in their slot order ----
    virtual bool ProjectOpen(const ZRString& fileName, const ZRString& nodeName);
    virtual bool ProjectClose(zrProject* project);
    virtual bool ProjectCloseAll();
    virtual ZRString getProjectWildcard(bool all);
    virtual zrProjectNode* OnOpenFile(const ZRString& fileName, const ZRString& nodeName);
    virtual zrProject* FindNodeByFilename(zrProjectNode* from, const ZRString& fileName) const;
    virtual zrProject* FindNodeByFilename(const ZRString& fileName) const;
    virtual zrProjectNode* OnFindParentForNode(zrProjectNode* node);
    virtual zrProjectNode* CreateNodeForTextBlock(const TBlockSig& sig);
    virtual ZRString GenerateNewName(const ZRString& base);
    // ---- end ----

    int ProjectCount() const { return mSubnodes->size(); }
    static zrProjectManager* getProjectManager() { return sm_projectManager; }
    zrMetaDataTable& getMetaDataTable() { return mTable; }

    static zrProjectManager* sm_projectManager;

private:
    zrMetaDataTable mTable;
};

// The state pack beside a project file: "a.b.prj" gives "a.b_prj.sta".
ZRString getCacheFileName(const ZRString& projectFile);

ZRCORE_API_END
#endif
