// The project tree: zrProjectNode is the base of every node (the project
// manager at the top, the projects below it, their nodes of all kinds).  A
// node owns its children, names them uniquely among siblings, finds nodes by
// path, cuts, copies, pastes and deletes, creates children by block type
// through the node-type registry, reads and writes the tree as nested text
// blocks and publishes its commands.
//
// Every operation reports through the calling thread's error record and does
// nothing while an error is pending.  The tree lives on the main thread.
#ifndef ZRCORE_PROJECT_ZRPROJNODE_H
#define ZRCORE_PROJECT_ZRPROJNODE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdio>
#include <string>
#include <unordered_map>

#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrobject.h"

class zrProject;
class zrNameSpace;

// Node events (fixed numbers).  All but NODEEVT_CHANGED are raised on the
// project manager's event source.
enum {
    NODEEVT_CHANGED = 10000,
    NODEEVT_REMOVING = 10001,
    NODEEVT_PASTED = 10002,
    NODEEVT_ADDED = 10003,
    NODEEVT_REFRESH_VIEW = 10004,
    NODEEVT_NAME_SET = 10005,
    NODEEVT_PROJECT_OPENED = 10006,
    NODEEVT_PROJECT_CLOSING = 10007,
    NODEEVT_FILENAME_CHANGED = 10008
};

class zrProjectNode : public ZRObject {
public:
    static zrClassInfo cinfo_zrProjectNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrProjectNode; }

    zrProjectNode();
    zrProjectNode(const zrProjectNode&) = delete;
    zrProjectNode& operator=(const zrProjectNode&) = delete;

    // ---- ZRObject operations replaced ----
    zrClassInfo* getClassInfo() const override;
    ~zrProjectNode() override;
    void OnEvent(zrEvent& event, int tag) override;
    zrNameSpace* GetNameSpace() override;
    void OnPublish() override;

    // ---- the node's own virtual operations, in their slot order ----
    virtual zrProjectNode* newCopy();
    virtual void RefreshView(bool flag);
    virtual void OnChange();
    virtual bool CanEnCopy() const;
    virtual bool CanEnCut() const;
    virtual bool CanEnPaste() const;
    virtual bool CanEnShow() const;
    virtual bool CanShowAsText() const;
    virtual bool CanEnRename() const;
    virtual bool CanEnSave() const;
    virtual bool CanEnSaveAs() const;
    virtual bool CanEnClose() const;
    virtual bool Copy();
    virtual bool Cut();
    virtual bool Delete();
    virtual bool Paste(const ZRString& newName);
    virtual void OnPaste();
    virtual bool CanContainItem(const TBlockSig& sig) const;
    virtual bool PreloadVariables(TextBlock& block);
    virtual bool ReadTB(TextBlock& block);
    virtual bool WriteTB(TextBlock& block);
    virtual void Prepare();
    virtual bool Create();
    virtual void OnChangeName();
    virtual void OnAncestryChanged();
    virtual const ZRString& getName() const;
    virtual const ZRString& getTypeName() const;
    virtual void setName(const ZRString& name);
    virtual void setParent(zrProjectNode* parent);
    virtual void ExtractSFiles(FILE* pack);
    virtual void StoreSFiles(FILE* pack);
    // ---- end of the virtual operations ----

    // The ancestor-or-self directly below the top of the tree; null for the
    // top and for a detached node.
    zrProjectNode* getRootProjectNode() const;
    zrProject* getRootProject() const;
    bool IsRootProject() const;

    // The root project's locked flag (false without one); also true while a
    // zrProjNodeLock on any node of the project is alive.
    bool IsLocked() const;
    void setLocked(bool locked);

    bool IsPrepared() const { return mPrepared; }
    zrProjectNode* getParent() const { return mParent; }
    List<zrProjectNode*>& getNodes() { return *mSubnodes; }
    const List<zrProjectNode*>& getNodes() const { return *mSubnodes; }
    zrEventNode& getEventNode() { return mEventNode; }

    void Assign(const zrProjectNode& other);
    bool AddNode(zrProjectNode* child);
    bool RemoveNode(zrProjectNode* child, bool deleteIt);
    void ClearNodes();
    zrProjectNode* FindNode(const ZRString& path, const zrProjectNode* skip, const zrClassInfo* kind);
    zrProjectNode* FindPreviousSibling(bool sameClass) const;
    void Rename(const ZRString& newName);
    void AddSubnode(const ZRString& blockType, const ZRString& newName);
    // Reads a whole node block into this node.  The block's type must be the
    // node's own, and it is first read into a fresh, detached node of the
    // same class: only when that succeeds are this node's children cleared
    // and the block read into it, so a broken text leaves the node as it
    // was.  Refused while the project is locked.
    bool ReadBlock(TextBlock& block);
    void CreateChildNodes(FBuff& buffer);
    void WriteChildNodes(FBuff& buffer);
    // Keeps the text of a block the node's reader refused (see below).
    void KeepUnreadText(TextBlock& refused);
    // After node's ReadTB of block (read: its result), begun when the
    // syntax errors and those taken on by nodes inside stood at the counts
    // given: keeps the text when the read refused it or said, itself, what
    // it could not read.
    static void KeepIfUnread(zrProjectNode& node, TextBlock& block, bool read, int raisedBefore, int claimedBefore);
    static int ClaimedSyntaxCount();
    // written, the node's text just written, becomes the text kept from its
    // read while the node still writes what it wrote then.
    void UseKeptText(TextBlock& written) const;
    // After the tree is prepared: what each node that keeps its read text
    // writes now becomes what its writes are compared with.
    void RefreshUnreadBaselines();

    void SetupAppObj(zrEventNode* oldNode, zrEventNode* newNode);
    zrEventNode* getObjEvtNodePtr() const { return mObjEvtNode; }
    void setObjEvtNodePtr(zrEventNode* node) { mObjEvtNode = node; }

    // Marks the root project dirty (see the class's description).
    void MarkDirty(bool value);

protected:
    void RaiseOnManager(int id, void* data1, void* data2);

    zrEventNode mEventNode;
    ZRString mName;
    List<zrProjectNode*>* mSubnodes;  // owned, as is every child
    zrProjectNode* mParent;
    zrEventNode* mObjEvtNode;  // not owned
    bool mPrepared;
    zrNameSpace* mOwnNameSpace;  // owned; only on a root project or a detached reader

private:
    // How many children bear each name, so that looking a name up among
    // thousands of siblings (every AddNode does) is not a walk through them
    // all.  A child in the list records the name it is counted under.
    void CountChildName(const std::string& name, int delta);
    void ForgetChild(zrProjectNode* child);
    void NameChanged();
    std::unordered_map<std::string, int> mChildNames;
    std::string mCountedName;
    bool mCounted = false;
    // The block of this node that its reader refused (a syntax error), and
    // what the node wrote right after: as long as it still writes exactly
    // that (nobody edited it), a save writes the refused text in its place,
    // so that a project opened with errors never loses what it could not read.
    std::string mUnreadText, mUnreadBaseline;
    // The pieces of a tree write (see WriteChildNodes).
    static std::string ChildText(zrProjectNode* child);
    static std::string ExpandMarks(const std::string& text);

    friend class zrProjNodeLock;
    friend class zrProjectManager;
};

// Keeps structural commands away from a project while a long operation runs.
// Locks nest: the project stays locked until the outermost lock ends.
class zrProjNodeLock {
public:
    explicit zrProjNodeLock(zrProjectNode* node);
    ~zrProjNodeLock();
    zrProjNodeLock(const zrProjNodeLock&) = delete;
    zrProjNodeLock& operator=(const zrProjNodeLock&) = delete;

private:
    zrProject* mProject;
};

// The node's name for its state-file handler: its absolute path without the
// project's part ("a/b" for /P/a/b); empty for a root project.
ZRString getSFHandlerName(zrProjectNode* node);

// Hooks the application fills (headless defaults: nothing happens).
// Lets the GUI handle pending events during long operations.
extern void (*zrProjectBreatheHook)();
// Shows (creating when needed) the node's view; null when that fails.
extern ZRObject* (*zrFindOrCreateViewHook)(zrProjectNode* node);

// The run indicator of a long calculation that a command runs on the main
// thread (an optimisation, a propagation run).  The application fills the
// hooks with its run signal: while a scope is open the calculation counts as
// running, which keeps the tree, the command line and the script server out
// of it, and its progress shows.  open returns the level it opened (null
// when none); progress and close receive it.  Without hooks a scope does
// nothing.
struct zrRunIndicatorHooks {
    void* (*open)() = nullptr;
    void (*progress)(void* level, double fraction) = nullptr;
    void (*close)(void* level) = nullptr;
    // The level of work that is no calculation (a project opened, saved or
    // closed): it counts as running like the others, but the floating-point
    // flags raised meanwhile stay the interface's.  Closed by closeWork.
    void* (*openWork)() = nullptr;
    void (*closeWork)(void* level) = nullptr;
};
extern zrRunIndicatorHooks zrProjectRunHooks;

// One run level for the scope's lifetime, opened and closed on every path.
class zrProjectRunScope {
public:
    zrProjectRunScope();
    // calculation false: a level of openWork (no progress shows).
    explicit zrProjectRunScope(bool calculation);
    ~zrProjectRunScope();
    zrProjectRunScope(const zrProjectRunScope&) = delete;
    zrProjectRunScope& operator=(const zrProjectRunScope&) = delete;
    // The fraction done, 0..1 (clamped; NaN counts as 0).
    void Progress(double fraction);

private:
    void* mLevel = nullptr;
    bool mWork = false;
};

ZRCORE_API_END
#endif
