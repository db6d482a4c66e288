#include "zrcore/project/zrprojnode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/object/zrvaluekeeper.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"

zrClassInfo zrProjectNode::cinfo_zrProjectNode("zrProjectNode", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

void (*zrProjectBreatheHook)() = nullptr;
ZRObject* (*zrFindOrCreateViewHook)(zrProjectNode* node) = nullptr;
zrRunIndicatorHooks zrProjectRunHooks;

zrProjectRunScope::zrProjectRunScope()
{
    if (zrProjectRunHooks.open) mLevel = zrProjectRunHooks.open();
}

zrProjectRunScope::zrProjectRunScope(bool calculation) : mWork(!calculation)
{
    void* (*open)() = mWork ? zrProjectRunHooks.openWork : zrProjectRunHooks.open;
    if (open) mLevel = open();
}

zrProjectRunScope::~zrProjectRunScope()
{
    void (*close)(void*) = mWork ? zrProjectRunHooks.closeWork : zrProjectRunHooks.close;
    if (mLevel && close) close(mLevel);
}

void zrProjectRunScope::Progress(double fraction)
{
    if (!mLevel || mWork || !zrProjectRunHooks.progress) return;
    if (!(fraction > 0)) fraction = 0;
    if (fraction > 1) fraction = 1;
    zrProjectRunHooks.progress(mLevel, fraction);
}

namespace {

void Breathe()
{
    if (zrProjectBreatheHook) zrProjectBreatheHook();
}

zrMetaDataTable* Registry()
{
    zrProjectManager* m = zrProjectManager::getProjectManager();
    return m ? &m->getMetaDataTable() : nullptr;
}

ZRCommandElt IntElt(int v)
{
    ZRCommandElt e;
    e.Init(new int(v), ZRCMD_INT, true, false, 0, nullptr, nullptr, nullptr);
    return e;
}

ZRCommandElt StringElt(const ZRString& s)
{
    ZRCommandElt e;
    e.Init(new ZRString(s), ZRCMD_STRING, true, false, 0, nullptr, nullptr, nullptr);
    return e;
}

ZRCommandElt RefElt(ZRObject* o) { return o ? ZRCommandEltRef(*o) : ZRCommandElt(); }

// Reading a tree recurses once per level: a file nested deeper than this
// is refused before the stack runs out (a level takes well under 1 KB).
const int kMaxTreeDepth = 10000;
thread_local int tReadDepth = 0;
// Syntax errors of a read that a node read inside it has taken on: it
// keeps its own text, and its holders need not keep theirs for them.
thread_local int tClaimedSyntax = 0;

// One level of tree reading; false (with the error set) beyond the limit.
class ReadLevel {
public:
    ReadLevel() { ++tReadDepth; }
    ~ReadLevel() { --tReadDepth; }
    ReadLevel(const ReadLevel&) = delete;
    ReadLevel& operator=(const ReadLevel&) = delete;
    bool ok() const
    {
        if (tReadDepth <= kMaxTreeDepth) return true;
        if (!zrerr() || zrerr() == ZRERR_SYNTAX)
            zrerr().set("project tree nested more than %d levels deep\n", kMaxTreeDepth);
        return false;
    }
};

}  // namespace

// ------------------------------------------------------------ construction

zrProjectNode::zrProjectNode()
    : mSubnodes(new List<zrProjectNode*>),
      mParent(nullptr),
      mObjEvtNode(nullptr),
      mPrepared(false),
      mOwnNameSpace(nullptr)
{
    mEventNode.setEventHandler(this);
    mEventNode.ListenTo(mEventNode, ZREVT_CHANGED);
    mEventNode.ListenTo(mEventNode, ZREVT_PROPCHANGED);
}

zrClassInfo* zrProjectNode::getClassInfo() const { return &cinfo_zrProjectNode; }

zrProjectNode::~zrProjectNode()
{
    RaiseOnManager(NODEEVT_REMOVING, this, nullptr);
    ClearNodes();
    delete mSubnodes;
    mSubnodes = nullptr;
    mEventNode.RemoveAllSources();
    delete mOwnNameSpace;
    mOwnNameSpace = nullptr;
}

void zrProjectNode::RaiseOnManager(int id, void* data1, void* data2)
{
    zrProjectManager* m = zrProjectManager::getProjectManager();
    if (m) m->mEventNode.RaiseEvent(id, data1, data2);
}

// ------------------------------------------------------------ tree position

zrProjectNode* zrProjectNode::getRootProjectNode() const
{
    const zrProjectNode* n = this;
    if (!n->mParent) return nullptr;
    while (n->mParent && n->mParent->mParent) n = n->mParent;
    return const_cast<zrProjectNode*>(n);
}

zrProject* zrProjectNode::getRootProject() const
{
    zrProjectNode* r = getRootProjectNode();
    return r && r->IsKindOf(zrProject::getStaticClassInfo()) ? static_cast<zrProject*>(r) : nullptr;
}

bool zrProjectNode::IsRootProject() const
{
    return IsKindOf(zrProject::getStaticClassInfo()) && mParent && !mParent->mParent;
}

bool zrProjectNode::IsLocked() const
{
    zrProject* p = getRootProject();
    return p && p->mLocked;
}

void zrProjectNode::setLocked(bool locked)
{
    zrProject* p = getRootProject();
    if (p) p->mLocked = locked || p->mLockCount > 0;
}

void zrProjectNode::MarkDirty(bool value)
{
    zrProject* root = getRootProject();
    if (!root) return;
    if (root == this)
        root->mDirty = value;
    else if (value)
        root->mDirty = true;
}

// ------------------------------------------------------------ default virtuals

zrProjectNode* zrProjectNode::newCopy() { return nullptr; }
void zrProjectNode::RefreshView(bool flag) { RaiseOnManager(NODEEVT_REFRESH_VIEW, this, &flag); }
void zrProjectNode::OnChange() {}
bool zrProjectNode::CanEnCopy() const { return true; }
bool zrProjectNode::CanEnCut() const { return true; }
bool zrProjectNode::CanEnShow() const { return false; }
bool zrProjectNode::CanShowAsText() const { return true; }
bool zrProjectNode::CanEnRename() const { return true; }
bool zrProjectNode::CanEnSave() const { return false; }
bool zrProjectNode::CanEnSaveAs() const { return false; }
bool zrProjectNode::CanEnClose() const { return false; }
void zrProjectNode::OnPaste() {}
bool zrProjectNode::ReadTB(TextBlock&) { return false; }
bool zrProjectNode::WriteTB(TextBlock&) { return false; }
bool zrProjectNode::Create() { return true; }
void zrProjectNode::OnChangeName() {}
const ZRString& zrProjectNode::getName() const { return mName; }

void zrProjectNode::OnAncestryChanged()
{
    for (int i = 1; i <= mSubnodes->size(); ++i) (*mSubnodes)[i]->OnAncestryChanged();
}

const ZRString& zrProjectNode::getTypeName() const
{
    static const ZRString empty("");
    zrMetaDataTable* t = Registry();
    zrMetaData* e = t ? t->FindMetaDataByClassInfo(getClassInfo()) : nullptr;
    return e ? e->label : empty;
}

void zrProjectNode::setName(const ZRString& name)
{
    // A name the block header cannot carry would come back cut short, or
    // swallow the next node, when the project is saved and read again.  An
    // empty name is the state of a node not named yet.
    if (!name.Empty() && !zrIsNodeNameValid(name)) {
        zrerr().set("invalid name.\n");
        return;
    }
    mName = name;
    NameChanged();
    RaiseOnManager(NODEEVT_NAME_SET, this, nullptr);
}

void zrProjectNode::CountChildName(const std::string& name, int delta)
{
    // A count taken back allocates nothing (an emplace would make a node
    // first), so that undoing an addition cannot fail.
    auto it = delta > 0 ? mChildNames.emplace(name, 0).first : mChildNames.find(name);
    if (it == mChildNames.end()) return;
    it->second += delta;
    if (it->second <= 0) mChildNames.erase(it);
}

void zrProjectNode::ForgetChild(zrProjectNode* child)
{
    if (child->mCounted) CountChildName(child->mCountedName, -1);
    child->mCounted = false;
    child->mCountedName.clear();
}

void zrProjectNode::NameChanged()
{
    if (!mCounted || !mParent) return;
    const ZRString& name = getName();
    const std::string now(name.Chars(), name.Length());
    if (now == mCountedName) return;
    mParent->CountChildName(mCountedName, -1);
    mParent->CountChildName(now, 1);
    mCountedName = now;
}

void zrProjectNode::setParent(zrProjectNode* parent)
{
    mParent = parent;
    OnAncestryChanged();
}

void zrProjectNode::ExtractSFiles(FILE* pack)
{
    for (int i = 1; i <= mSubnodes->size(); ++i) {
        Breathe();
        (*mSubnodes)[i]->ExtractSFiles(pack);
    }
}

void zrProjectNode::StoreSFiles(FILE* pack)
{
    for (int i = 1; i <= mSubnodes->size(); ++i) (*mSubnodes)[i]->StoreSFiles(pack);
}

void zrProjectNode::Prepare()
{
    for (int i = 1; i <= mSubnodes->size(); ++i) {
        zrProjectNode* c = (*mSubnodes)[i];
        c->Prepare();
        c->mPrepared = true;
    }
}

zrNameSpace* zrProjectNode::GetNameSpace()
{
    zrProjectNode* root = getRootProjectNode();
    if (!root) return mOwnNameSpace;
    if (!root->mOwnNameSpace) root->mOwnNameSpace = new zrNameSpace;
    return root->mOwnNameSpace;
}

// ------------------------------------------------------------ events

void zrProjectNode::OnEvent(zrEvent& event, int)
{
    const int id = event.id;
    if (id == ZREVT_CHANGED) {
        RefreshView(false);
        OnChange();
    } else if (id == ZREVT_PROPCHANGED) {
        mEventNode.RaiseEvent(NODEEVT_CHANGED, this, nullptr);
    } else if (id == ZREVT_OBJDELETING && mObjEvtNode && event.source == static_cast<zrEventSource*>(mObjEvtNode)) {
        mObjEvtNode = nullptr;
        mEventNode.RaiseEvent(NODEEVT_CHANGED, this, nullptr);
    } else if (id == NODEEVT_CHANGED && event.source != static_cast<zrEventSource*>(&mEventNode)) {
        zrProjectNode* child = static_cast<zrProjectNode*>(event.data1);
        if (child) child->MarkDirty(true);
        mEventNode.RaiseEvent(NODEEVT_CHANGED, this, nullptr);
    }
}

void zrProjectNode::SetupAppObj(zrEventNode* oldNode, zrEventNode* newNode)
{
    if (oldNode == newNode) return;
    if (oldNode) mEventNode.RemoveSource(*oldNode);
    if (newNode) {
        mEventNode.ListenTo(*newNode, ZREVT_CHANGED);
        mEventNode.ListenTo(*newNode, ZREVT_PROPCHANGED);
        mEventNode.ListenTo(*newNode, ZREVT_OBJDELETING);
        mObjEvtNode = newNode;
    }
}

// ------------------------------------------------------------ children

void zrProjectNode::Assign(const zrProjectNode& other)
{
    mName = other.mName;
    NameChanged();
}

bool zrProjectNode::AddNode(zrProjectNode* child)
{
    if (!child) return false;
    if (FindNode(child->getName(), nullptr, nullptr)) {
        if (mName.Empty())
            zrerr().set("Item with name \"%s\" already exists\n", child->getName().Chars());
        else
            zrerr().set("Item with name \"%s\" already exists in %s\n", child->getName().Chars(), mName.Chars());
        return false;
    }
    // All or nothing: a child that memory running out leaves half added
    // would stay listed after its caller deleted it.
    std::string counted(child->getName().Chars(), child->getName().Length());
    CountChildName(counted, 1);
    try {
        mSubnodes->append(child);
    } catch (...) {
        CountChildName(counted, -1);
        throw;
    }
    child->mCounted = true;
    child->mCountedName.swap(counted);
    child->setParent(this);
    try {
        mEventNode.ListenTo(child->mEventNode, NODEEVT_CHANGED);
    } catch (...) {
        RemoveNode(child, false);
        child->setParent(nullptr);
        throw;
    }
    return true;
}

bool zrProjectNode::RemoveNode(zrProjectNode* child, bool deleteIt)
{
    for (int i = 1; i <= mSubnodes->size(); ++i) {
        if ((*mSubnodes)[i] != child) continue;
        mEventNode.RemoveSource(child->mEventNode);
        mSubnodes->erase(i);
        ForgetChild(child);
        if (deleteIt) delete child;
        return true;
    }
    return false;
}

void zrProjectNode::ClearNodes()
{
    // The children leave the list before they die (first to last), so
    // listeners of their 10001 never meet a half-destroyed node in the tree;
    // taken out at once, so that a long list is not shifted once per child.
    std::vector<zrProjectNode*> dying;
    dying.reserve(size_t(mSubnodes->size()));
    for (List_element<zrProjectNode*>* e = mSubnodes->first_element(); e; e = e->next) dying.push_back(e->value);
    mSubnodes->unalloc();
    mChildNames.clear();
    for (zrProjectNode* c : dying) {
        mEventNode.RemoveSource(c->mEventNode);
        c->mCounted = false;
        c->mCountedName.clear();
        delete c;
    }
}

zrProjectNode* zrProjectNode::FindNode(const ZRString& path, const zrProjectNode* skip, const zrClassInfo* kind)
{
    const int slash = path.Index("/");
    if (slash >= 0) {
        const ZRString head = path.Before(slash);
        const ZRString rest = path.After(slash);
        zrProjectNode* next = nullptr;
        if (head == "..")
            next = mParent;
        else if (head.Empty())
            next = zrProjectManager::getProjectManager();
        else if (mChildNames.count(std::string(head.Chars(), head.Length())))
            for (int i = 1; i <= mSubnodes->size() && !next; ++i)
                if ((*mSubnodes)[i]->getName() == head) next = (*mSubnodes)[i];
        return next ? next->FindNode(rest, skip, kind) : nullptr;
    }
    // No child bears the name: nothing to walk through.
    if (mChildNames.find(std::string(path.Chars(), path.Length())) == mChildNames.end()) return nullptr;
    for (int i = 1; i <= mSubnodes->size(); ++i) {
        zrProjectNode* c = (*mSubnodes)[i];
        if (c != skip && c->getName() == path && (!kind || c->IsKindOf(kind))) return c;
    }
    return nullptr;
}

zrProjectNode* zrProjectNode::FindPreviousSibling(bool sameClass) const
{
    if (!mParent) return nullptr;
    const List<zrProjectNode*>& l = *mParent->mSubnodes;
    int pos = 0;
    for (int i = 1; i <= l.size() && !pos; ++i)
        if (l[i] == this) pos = i;
    if (pos <= 1) return nullptr;
    if (!sameClass) return l[pos - 1];
    for (int i = pos - 1; i >= 1; --i)
        if (l[i]->getClassInfo() == getClassInfo()) return l[i];
    return nullptr;
}

void zrProjectNode::Rename(const ZRString& newName)
{
    if (zrerr()) return;
    const ZRString name = newName.Strip();
    if (mParent && mParent->FindNode(name, this, nullptr)) {
        zrerr().set("name is already in use.\n");
        return;
    }
    if (!zrIsNodeNameValid(name)) {
        zrerr().set("invalid name.\n");
        return;
    }
    setName(name);
    OnChangeName();
    mEventNode.RaiseEvent(NODEEVT_CHANGED, this, nullptr);
}

// ------------------------------------------------------------ clipboard operations

bool zrProjectNode::Copy()
{
    if (!CanEnCopy()) return false;
    TextBlock block;
    block.setName(mName.Chars());
    if (!WriteTB(block)) return false;
    zrClearClipboard();
    if (!zrCopyPrjNodeRefToClipboard(this)) return false;
    zrCopyBlockToLocalClipboard(block);
    return true;
}

namespace {

bool CutOrDelete(zrProjectNode* node, bool cut)
{
    if (!node->getParent() || !node->CanEnCut()) return false;
    if (cut && !node->Copy()) return false;
    zrProjectManager* m = zrProjectManager::getProjectManager();
    if (m) {
        bool proceed = true;
        m->getEventNode().RaiseEvent(NODEEVT_REMOVING, node, &proceed);
        if (!proceed) return false;
    }
    zrProjectNode* parent = node->getParent();
    parent->RemoveNode(node, true);
    parent->getEventNode().RaiseEvent(NODEEVT_CHANGED, parent, nullptr);
    return true;
}

}  // namespace

bool zrProjectNode::Cut() { return CutOrDelete(this, true); }
bool zrProjectNode::Delete() { return CutOrDelete(this, false); }

bool zrProjectNode::CanEnPaste() const
{
    TextBlock block;
    zrGetBlockFromLocalClipboard(block);
    if (!block.Loaded()) return false;
    TBlockSig sig;
    zrGetBlockSignature(block, &sig);
    bool ok = CanContainItem(sig);
    if (zrerr()) {
        zrerr().reset();
        ok = false;
    }
    return ok;
}

bool zrProjectNode::CanContainItem(const TBlockSig& sig) const
{
    zrMetaDataTable* t = Registry();
    if (!t || !sig.type) return false;
    if (IsKindOf(zrProjectManager::getStaticClassInfo())) {
        zrMetaData* e = t->FindMetaDataByBlockType(sig.type);
        if (e && e->classInfo && e->classInfo->IsKindOf(zrProject::getStaticClassInfo())) return true;
    }
    List<zrClassInfo*> children;
    t->FindChildren(getClassInfo(), children);
    for (int i = 1; i <= children.size(); ++i) {
        zrMetaData* e = t->FindMetaDataByClassInfo(children[i]);
        if (e && e->sig.type && std::strcmp(e->sig.type, sig.type) == 0) return true;
    }
    return false;
}

bool zrProjectNode::Paste(const ZRString& newName)
{
    if (zrerr()) return false;
    if (FindNode(newName, nullptr, nullptr)) {
        zrerr().set("name \"%s\" is already in use.\n", newName.Chars());
        return false;
    }
    if (!zrIsNodeNameValid(newName)) {
        zrerr().set("invalid name.\n");
        return false;
    }
    if (!CanEnPaste()) return false;
    zrProjectManager* m = zrProjectManager::getProjectManager();
    if (!m) return false;
    TextBlock block;
    zrGetBlockFromLocalClipboard(block);
    TBlockSig sig;
    zrGetBlockSignature(block, &sig);
    const ZRString type(sig.type ? sig.type : "");
    zrProjectNode* node = m->CreateNodeForTextBlock(sig);
    if (!node) return false;
    const bool isManager = IsKindOf(zrProjectManager::getStaticClassInfo());
    if (isManager && node->IsKindOf(zrProject::getStaticClassInfo()))
        // A folder name: saving without a name of its own must fail.
        static_cast<zrProject*>(node)->mFilename = sGetCWD() + "/";
    node->setName(newName);
    node->OnChangeName();
    node->Create();
    node->setParent(this);
    zrNameSpace* ns = node->GetNameSpace();  // below the manager: the new project's own
    if (ns) ns->PrepareToLoad();
    if (node->PreloadVariables(block) && node->ReadTB(block)) {
        // AddNode must find no namesake and then sets the parent again.
        node->mParent = nullptr;
        if (!AddNode(node)) {
            delete node;
            return false;
        }
        node->Prepare();
        node->mPrepared = true;
        node->OnPaste();
        RaiseOnManager(NODEEVT_PASTED, node, nullptr);
        node->mEventNode.RaiseEvent(NODEEVT_CHANGED, node, nullptr);
        return true;
    }
    if (!zrerr()) zrerr().set("Sorry, there was a problem pasting the new %s.\n", type.Chars());
    node->mParent = nullptr;
    delete node;
    return false;
}

// ------------------------------------------------------------ creating and reading

void zrProjectNode::AddSubnode(const ZRString& blockType, const ZRString& newName)
{
    if (zrerr()) return;
    zrMetaDataTable* t = Registry();
    zrMetaData* e = t ? t->FindMetaDataByBlockType(blockType) : nullptr;
    if (!e || !e->classInfo) {
        zrerr().set("node type \"%s\" unknown", blockType.Chars());
        return;
    }
    if (!CanContainItem(e->sig)) {
        zrerr().set("child type %s not allowed\n", e->label.Chars());
        return;
    }
    ZRObject* obj = e->classInfo->CreateObject();
    zrProjectNode* node =
        obj && obj->IsKindOf(zrProjectNode::getStaticClassInfo()) ? static_cast<zrProjectNode*>(obj) : nullptr;
    if (!node) {
        delete obj;
        CodeError("Could not create a suitable node object.", "zrutils/ui/zrprojnode", 595);
        return;
    }
    if (FindNode(newName, nullptr, nullptr)) {
        zrerr().set("name \"%s\" is already in use.\n", newName.Chars());
        delete node;
        return;
    }
    if (!zrIsNodeNameValid(newName)) {
        zrerr().set("invalid name \"%s\"\n", newName.Chars());
        delete node;
        return;
    }
    if (IsKindOf(zrProjectManager::getStaticClassInfo()) && node->IsKindOf(zrProject::getStaticClassInfo()))
        static_cast<zrProject*>(node)->mFilename = sGetCWD() + "/";
    node->setName(newName);
    if (!node->Create()) {
        delete node;
        return;
    }
    if (!AddNode(node)) {
        delete node;
        return;
    }
    RaiseOnManager(NODEEVT_ADDED, node, nullptr);
    node->Prepare();
    node->mPrepared = true;
    node->mEventNode.RaiseEvent(NODEEVT_CHANGED, node, nullptr);
}

bool zrProjectNode::ReadBlock(TextBlock& block)
{
    if (zrerr() || IsLocked()) return false;
    const ZRString type(block.getType());
    const ZRString name(block.getName());
    auto fail = [&]() {
        if (!zrerr())
            zrerr().set("Sorry, there was a problem reading the textBlock <%s> named \"%s\".\n", type.Chars(),
                        name.Chars());
        return false;
    };
    if (!block.Loaded()) return fail();
    // The signature must be one this node's type is stored with.
    zrMetaDataTable* t = Registry();
    zrMetaData* e = t ? t->FindMetaDataByBlockType(type) : nullptr;
    if (!e || e->classInfo != getClassInfo()) return fail();

    // Trial read into a fresh, detached node with a name space of its own: a
    // broken text is found before anything of this node is touched.
    ZRObject* obj = getClassInfo()->CreateObject();
    if (!obj) return fail();
    zrProjectNode* trial = static_cast<zrProjectNode*>(obj);
    trial->mOwnNameSpace = new zrNameSpace;
    trial->mOwnNameSpace->PrepareToLoad();
    TextBlock copy(block);
    bool ok = trial->PreloadVariables(copy) && trial->ReadTB(copy);
    {
        // The trial node is not in the tree: its destruction is no news.
        zrProjectManager* m = zrProjectManager::sm_projectManager;
        zrProjectManager::sm_projectManager = nullptr;
        delete trial;
        zrProjectManager::sm_projectManager = m;
    }
    if (!ok || (zrerr() && zrerr() != ZRERR_SYNTAX)) return fail();
    zrerr().reset();  // syntax messages come again with the real read
    ResetSyntaxErrFlag();

    mPrepared = false;
    ClearNodes();
    zrNameSpace* ns;
    if (mParent) {
        ns = GetNameSpace();
    } else {
        zrNameSpace* fresh = new zrNameSpace;  // first: a failed allocation leaves the old one
        delete mOwnNameSpace;
        ns = mOwnNameSpace = fresh;
    }
    if (ns) ns->PrepareToLoad();
    if (PreloadVariables(block) && ReadTB(block)) {
        mPrepared = false;
        Prepare();
        mPrepared = true;
        if (mSubnodes->size() > 0) RaiseOnManager(NODEEVT_ADDED, this, nullptr);
        mEventNode.RaiseEvent(NODEEVT_CHANGED, this, nullptr);
        return true;
    }
    return fail();
}

bool zrProjectNode::PreloadVariables(TextBlock& block)
{
    zrProjectManager* m = zrProjectManager::getProjectManager();
    const ReadLevel level;
    if (!level.ok()) return false;
    block.GotoBody();
    block.SkipComments(true);
    block.getcl();
    Breathe();
    TextBlock nested;
    // The node's own lines may come before its child blocks: a line that
    // does not begin a block is passed over.
    while (m && !zrerr() && !block.EOB()) {
        const unsigned before = block.getPosn();
        if (!nested.LoadBlock(block)) {
            if (zrerr() || block.getPosn() == before) break;
            block.getcl();
            continue;
        }
        TBlockSig sig;
        zrGetBlockSignature(nested, &sig);
        zrProjectNode* temp = m->CreateNodeForTextBlock(sig);
        if (!temp) break;
        temp->setParent(this);
        temp->PreloadVariables(nested);
        temp->mParent = nullptr;
        delete temp;
        Breathe();
    }
    block.EndRead();
    Breathe();
    return !(zrerr() && zrerr() != ZRERR_SYNTAX);
}

void zrProjectNode::CreateChildNodes(FBuff& buffer)
{
    if (zrerr()) return;
    const ReadLevel level;
    if (!level.ok()) return;
    zrProjectManager* m = zrProjectManager::getProjectManager();
    ZRString collected;
    // Off the stack: this frame stands once for each level of the tree.
    std::unique_ptr<TextBlock> nestedBlock(new TextBlock);
    TextBlock& nested = *nestedBlock;
    while (m && nested.LoadBlock(buffer)) {
        TBlockSig sig;
        zrGetBlockSignature(nested, &sig);
        zrMetaDataTable* t = Registry();
        if (!CanContainItem(sig) && !(t && t->ReadOnlyUnder(getClassInfo(), sig.type))) {
            // A node of a kind that may not stand here (one the commands
            // refuse to add here), of no kind at all (a misspelt type) or
            // under a header that did not parse is left out: a syntax error
            // naming its line, and one of this node's read, so that its
            // holder keeps this node's text as it was read and a save does
            // not lose the block.
            ZRString why;
            if (t && sig.type && *sig.type && t->FindMetaDataByBlockType(sig.type)) {
                why.sprintf("%s \"%s\" cannot be placed in %s: left out\n   in line: %s\n", sig.type, nested.getName(),
                            mName.Empty() ? getClassInfo()->name : mName.Chars(), nested.getHeader());
                SyntaxErr("%s", why.Chars());
            } else if (nested.Loaded()) {
                why.sprintf("syntax error in line:\n%sno node is of type %s\n", nested.getHeader(), sig.type);
                SyntaxErr("%s", why.Chars());
            } else {
                // Said by the header's parse.
                why.sprintf("syntax error in line:\n%s\n", nested.getHeader());
            }
            continue;
        }
        const ZRString name(nested.getName());
        if (!zrIsNodeNameValid(name)) {
            wlprintf("invalid name %s\n", name.Chars());
            continue;
        }
        if (FindNode(name, nullptr, nullptr)) {
            wlprintf("Item with name \"%s\" already exists in %s\n", name.Chars(), mName.Chars());
            continue;
        }
        zrProjectNode* node = m->CreateNodeForTextBlock(sig);
        if (!node) continue;
        {
            // Held until it is added: naming it and adding it can run out
            // of memory (adding is all or nothing, and leaves it ours).
            std::unique_ptr<zrProjectNode> held(node);
            node->setName(name);
            if (!AddNode(node)) node = nullptr;
            else held.release();
        }
        if (node) {
            const int raisedBefore = GetSyntaxErrCount(), claimedBefore = tClaimedSyntax;
            const bool read = node->ReadTB(nested);
            KeepIfUnread(*node, nested, read, raisedBefore, claimedBefore);
        }
        if (zrerr()) {
            if (zrerr() != ZRERR_SYNTAX) return;
            collected += zrerr().chars(true);
        }
    }
    if (zrerr() && zrerr() != ZRERR_SYNTAX) return;  // a broken nested block (no "end") stays reported
    if (!zrerr() && !collected.Empty()) zrerr().set(ZRERR_SYNTAX, "%s", collected.Chars());
}

void zrProjectNode::KeepIfUnread(zrProjectNode& node, TextBlock& block, bool read, int raisedBefore, int claimedBefore)
{
    // A reader that said what it could not read (a syntax error of its
    // own, not one of a node inside it, which that node keeps) may have
    // gone on without it: the node's text is kept as it was read.
    const int raised = GetSyntaxErrCount() - raisedBefore, claimed = tClaimedSyntax - claimedBefore;
    if ((!read && !zrerr()) || zrerr() == ZRERR_SYNTAX || raised > claimed) {
        node.KeepUnreadText(block);
        tClaimedSyntax = claimedBefore + std::max(raised, claimed);
    }
}

int zrProjectNode::ClaimedSyntaxCount() { return tClaimedSyntax; }

void zrProjectNode::RefreshUnreadBaselines()
{
    // Once a tree that was read is prepared (its links resolved, its files
    // found) it writes what it will write unedited: that is what a node
    // that keeps its read text compares its writes with.
    std::vector<zrProjectNode*> todo{this};
    while (!todo.empty()) {
        zrProjectNode* n = todo.back();
        todo.pop_back();
        if (!n->mUnreadText.empty()) {
            const int code = zrerr();
            const ZRString why = zrerr().chars(true);
            zrerr().reset();
            TextBlock now;
            n->WriteTB(now);
            zrerr().reset();
            n->mUnreadBaseline = now.getText() ? now.getText() : "";
            if (code) zrerr().set(code, "%s", why.Chars());
        }
        for (int i = n->mSubnodes->size(); i >= 1; --i) todo.push_back((*n->mSubnodes)[i]);
    }
}

void zrProjectNode::UseKeptText(TextBlock& written) const
{
    if (mUnreadText.empty() || !written.getText() || mUnreadBaseline != written.getText()) return;
    TextBlock kept;
    if (kept.LoadBlock(mUnreadText.c_str())) written = kept;
}

void zrProjectNode::KeepUnreadText(TextBlock& refused)
{
    // The reader's error stays as it was; the node's own text is taken
    // beside it.
    const int code = zrerr();
    const ZRString why = zrerr().chars(true);
    TextBlock now;
    WriteTB(now);
    zrerr().reset();
    // Without the indentation it had where it stood (its "end" line's, the
    // header's own has gone): the writer indents it where it goes.
    const std::string text = refused.getText() ? refused.getText() : "";
    size_t last = text.find_last_not_of(" \r\n");
    last = last == std::string::npos ? 0 : text.rfind('\n', last);
    last = last == std::string::npos ? 0 : last + 1;
    const size_t indent = text.find_first_not_of(' ', last) - last;
    mUnreadText.clear();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        size_t cut = 0;
        while (cut < indent && at + cut < end && text[at + cut] == ' ') ++cut;
        mUnreadText.append(text, at + cut, end - at - cut);
        at = end;
    }
    mUnreadBaseline = now.getText() ? now.getText() : "";
    if (code) zrerr().set(code, "%s", why.Chars());
}

namespace {

// Writing a tree.  Each node writes its own block; its children's blocks
// stand inside it.  Were every child's text written into a block of its
// own and copied into its parent's, each line would be copied (and
// indented again) once per level above it, and the writers would recurse
// once per level: a deep tree would cost the square of the file and run
// the stack out long before the reader's bound.  So the outermost
// WriteChildNodes of a write leaves, inside it, a mark line for each child
// in place of its text, and puts the marks back by the children's texts
// in one pass with a stack of its own: each node writes its text once,
// each line is copied once, and the stack does not grow with the tree.
struct TreeWrite {
    std::string mark;                    // what begins a mark line of this write
    std::vector<zrProjectNode*> marked;  // the node each mark stands for
};
thread_local TreeWrite* tTreeWrite = nullptr;

// Indentation grows by the writer's two columns a level down to this
// column and no further: the reader takes any, and a tree nested as deep
// as the reader allows would otherwise be mostly blanks.
const size_t kMaxTreeIndent = 200;

std::string NewMark()
{
    // Unlike any line a writer makes (control characters in texts are
    // written escaped), and different for each write.
    static std::atomic<unsigned long long> count{0};
    char b[64];
    std::snprintf(b, sizeof b, "\x01zrsubtree-%llx-%llx-", (unsigned long long)(uintptr_t)&count,
                  count.fetch_add(1) ^ (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count());
    return b;
}

}  // namespace

// The text of child's block as it stands in its parent's (marks of its
// children left in it when a tree write is running).
std::string zrProjectNode::ChildText(zrProjectNode* child)
{
    TextBlock b;
    child->WriteTB(b);
    if (!child->mUnreadText.empty() && b.getText()) {
        // A node whose text did not read keeps that text while it stays as
        // it was read: its whole text is compared.
        const std::string whole = ExpandMarks(b.getText());
        if (child->mUnreadBaseline == whole) {
            TextBlock kept;
            if (kept.LoadBlock(child->mUnreadText.c_str())) return kept.getText() ? kept.getText() : "";
        }
        return whole;
    }
    return b.getText() ? b.getText() : "";
}

std::string zrProjectNode::ExpandMarks(const std::string& text)
{
    TreeWrite* w = tTreeWrite;
    if (!w || text.find(w->mark) == std::string::npos) return text;
    std::string out;
    struct Frame {
        std::string text;
        size_t at;
        size_t indent;
    };
    std::vector<Frame> stack;
    stack.push_back({text, 0, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.at >= f.text.size()) {
            stack.pop_back();
            continue;
        }
        size_t end = f.text.find('\n', f.at);
        end = end == std::string::npos ? f.text.size() : end + 1;
        const size_t blanks = f.text.find_first_not_of(' ', f.at);
        const bool isMark =
            blanks != std::string::npos && blanks < end && f.text.compare(blanks, w->mark.size(), w->mark) == 0;
        if (!isMark) {
            out.append(f.indent, ' ');
            out.append(f.text, f.at, end - f.at);
            f.at = end;
            continue;
        }
        const size_t k = size_t(std::strtoull(f.text.c_str() + blanks + w->mark.size(), nullptr, 10));
        const size_t indent = std::min(f.indent + (blanks - f.at), kMaxTreeIndent);
        f.at = end;  // f is not used after the push below
        if (k >= w->marked.size()) continue;
        std::string child = ChildText(w->marked[k]);
        stack.push_back({std::move(child), 0, indent});
    }
    return out;
}

void zrProjectNode::WriteChildNodes(FBuff& buffer)
{
    if (tTreeWrite) {
        // Inside a tree write: a mark for each child, written at its place.
        TreeWrite& w = *tTreeWrite;
        for (int i = 1; i <= mSubnodes->size(); ++i) {
            const std::string line = w.mark + std::to_string(w.marked.size()) + "\n";
            w.marked.push_back((*mSubnodes)[i]);
            buffer.Append(line.c_str());
        }
        return;
    }
    TreeWrite w;
    w.mark = NewMark();
    struct Scope {
        TreeWrite* was;
        ~Scope() { tTreeWrite = was; }
    } scope{tTreeWrite};
    tTreeWrite = &w;
    for (int i = 1; i <= mSubnodes->size(); ++i) {
        const std::string text = ExpandMarks(ChildText((*mSubnodes)[i]));
        if (text.empty()) continue;
        FBuff piece;
        piece.Append(text.c_str());
        buffer.Append(piece);
    }
}

// ------------------------------------------------------------ lock

zrProjNodeLock::zrProjNodeLock(zrProjectNode* node) : mProject(node ? node->getRootProject() : nullptr)
{
    if (mProject) {
        ++mProject->mLockCount;
        mProject->mLocked = true;
    }
}

zrProjNodeLock::~zrProjNodeLock()
{
    if (mProject && --mProject->mLockCount <= 0) {
        mProject->mLockCount = 0;
        mProject->mLocked = false;
    }
}

ZRString getSFHandlerName(zrProjectNode* node)
{
    const ZRString path = getAbsolutePathName(node);
    // Drop everything up to and including the second "/".
    int seen = 0;
    for (unsigned i = 0; i < path.Length(); ++i)
        if (path.Chars()[i] == '/' && ++seen == 2) return ZRString(path.Chars() + i + 1);
    return ZRString("");
}

// ------------------------------------------------------------ published vocabulary

namespace {

ZRString AddSubnodeHelp(const zrClassInfo* c, const char* head)
{
    ZRString help(head);
    zrMetaDataTable* t = Registry();
    if (!t) return help;
    List<zrClassInfo*> children;
    t->FindChildren(c, children);
    bool first = true;
    for (int i = 1; i <= children.size(); ++i) {
        zrMetaData* e = t->FindMetaDataByClassInfo(children[i]);
        if (!e || !e->sig.type) continue;
        if (!first) help += ",";
        help += e->sig.type;
        first = false;
    }
    return help;
}

}  // namespace


void zrProjectNode::OnPublish()
{
    // A value stored through this node by an assignment is a change of the
    // project, like any edit in a window.
    if (mPublishRequest && mPublishRequest->mode == 1 && getRootProject())
        zrNoteValueKeeper(this, [](ZRObject* o) { static_cast<zrProjectNode*>(o)->MarkDirty(true); });
    {
        PublishContainerListRef<zrProjectNode> c(*mSubnodes);
        PublishObj("subnodes", c, "subnodes", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    zrPublishCommand(this, "numsubnodes", "(): get number of subnodes",
                     [](zrProjectNode* n, ZRCommandArgList&) -> ZRCommandElt { return IntElt(n->getNodes().size()); });
    zrPublishCommand(this, "nodename", "(): get name of the node",
                     [](zrProjectNode* n, ZRCommandArgList&) -> ZRCommandElt { return StringElt(n->getName()); });
    {
        const ZRString help = AddSubnodeHelp(getClassInfo(), "( blocktype, newname ): add a new subnode; blocktype=");
        zrPublishCommand(this, "addsubnode", help.Chars(), [](zrProjectNode* n, ZRCommandArgList& a) -> ZRCommandElt {
            const ZRString type = a[1];
            const ZRString name = a[2];
            if (!zrerr() && !n->IsLocked()) n->AddSubnode(type, name);
            return ZRCommandElt();
        });
    }
    zrPublishCommand(this, "delete", "(): delete the node", [](zrProjectNode* n, ZRCommandArgList&) -> ZRCommandElt {
        if (!n->IsLocked() && n->CanEnCut()) n->Delete();
        return ZRCommandElt();
    });
    zrPublishCommand(this, "cut", "(): cut the node to the clipboard",
                     [](zrProjectNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         if (!n->IsLocked() && n->CanEnCut()) n->Cut();
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "copy", "(): copy the node to the clipboard",
                     [](zrProjectNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         if (n->CanEnCopy()) n->Copy();
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "paste", "( newname ): paste subnode from the clipboard",
                     [](zrProjectNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString name = a[1];
                         if (!zrerr() && !n->IsLocked() && n->CanEnPaste()) n->Paste(name);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "readblock", "( text ): read text-block describing this node",
                     [](zrProjectNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString text = a[1];
                         if (zrerr() || n->IsLocked()) return ZRCommandElt();
                         TextBlock b;
                         zrLoadIntoBlock(b, text.Chars());
                         // What the reader could not take fails the command
                         // with its words, though the rest was read.
                         if (n->ReadBlock(b) && GetSyntaxErrFlag() && !zrerr())
                             zrerr().set(ZRERR_SYNTAX, "%s", GetSyntaxErrText());
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "writeblock", "(): write text-block describing this node",
                     [](zrProjectNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         TextBlock b;
                         n->WriteTB(b);
                         return StringElt(ZRString(b.getText() ? b.getText() : ""));
                     });
    zrPublishCommand(this, "rename", "( newname ): rename the node",
                     [](zrProjectNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString name = a[1];
                         if (!zrerr() && !n->IsLocked()) n->Rename(name);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "findnode", "( path ): find subnode",
                     [](zrProjectNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString path = a[1];
                         if (zrerr()) return ZRCommandElt();
                         zrProjectNode* f = n->FindNode(path, nullptr, nullptr);
                         if (!f) zrerr().set("could not find node \"%s\"\n", path.Chars());
                         return RefElt(f);
                     });
    zrPublishCommand(this, "getparent", "(): get the parent node",
                     [](zrProjectNode* n, ZRCommandArgList&) -> ZRCommandElt { return RefElt(n->getParent()); });
    zrPublishCommand(this, "updateviews", "(): update all views of the node",
                     [](zrProjectNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         n->RefreshView(true);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "findorcreateview", "(): find or create a view of the node",
                     [](zrProjectNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         ZRObject* v = zrFindOrCreateViewHook ? zrFindOrCreateViewHook(n) : nullptr;
                         if (!v) zrerr().set("unable to find or create view!\n");
                         return RefElt(v);
                     });
    ZRObject::OnPublish();
}
