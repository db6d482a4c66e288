/*
 * Connects slabs and 2-D waveguides to the project tree: a node holds a reference to its object,
 * makes itself the owner, and reads, writes, copies and publishes it. ReadTB takes the material
 * database's name from the text, and Prepare later loads the database by that name and hands it to
 * the slab or to the guide's mode list. WriteTB mirrors the reading order and may rewrite the name
 * to suit the file being written. Failures travel through the shared error state zrerr, which many
 * steps test before they act. The rest registers the node types and finds objects by name.
 */
#include "tessolan/waveguides/wguidenode.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <system_error>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgmatfilename.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrprojectfiles.h"

namespace {

ZRObject* MakeWgProjectNode() { return new wgProjectNode; }
ZRObject* MakeWgProject() { return new wgProject; }
ZRObject* MakeSlabNode() { return new wgSlabWGNode; }

// Restores the working folder when it ends.
class CwdGuard {
public:
    CwdGuard() : saved(sGetCWD()) {}
    // The destructor puts the folder back on each way out of the scope. Copying is ruled out
    // because a second guard would restore the folder again at some later moment.
    ~CwdGuard() { sSetCWD(saved); }
    CwdGuard(const CwdGuard&) = delete;
    CwdGuard& operator=(const CwdGuard&) = delete;

private:
    ZRString saved;
};

// A name written between double quotes on one line must not hold either.
bool QuotableName(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (*p == '"' || *p == '\n' || *p == '\r') return false;
    return true;
}

// The start of the database loader's message for a file it cannot find.
const char kMissingMaterbase[] = "Could not find material file ";

// Prepare's handling of a database that cannot be loaded: the node is
// prepared all the same, but the failure is reported with the project's
// load result rather than success: a database that is not there as a
// missing file, any other failure as a damaged part of the file; kills and
// code errors stay pending.
void WarnAndClear()
{
    const int code = zrerr();
    if (code && code != ZRERR_CANCEL && code != ZRERR_CODE) {
        const char* msg = zrerr().chars(true);
        // A database that is not there is a missing file, not damaged text.
        if (std::strncmp(msg, kMissingMaterbase, std::strlen(kMissingMaterbase)) == 0)
            zrReportMissingFile(msg);
        else
            SyntaxErr("%s", msg);
    }
}

void PublishSetMaterbase(ZRObject& self, void (*apply)(ZRObject*, const char*))
{
    class unnamedclass : public ZRCommandFNClass {
    public:
        ZRCommandElt Invoke(ZRCommandArgList& a) override
        {
            ZRObject* n = static_cast<ZRObject*>(a.getCommandObject());
            if (zrerr()) return ZRCommandElt();
            const ZRString name = a.nargs() >= 1 ? ZRString(static_cast<const ZRString&>(a[1])) : ZRString("");
            // The function type here must stay the same as that of apply: the pointer travels as
            // void*, so the compiler cannot notice a mismatch.
            auto fn = reinterpret_cast<void (*)(ZRObject*, const char*)>(a.getUserPtr());
            fn(n, name.Chars());
            return ZRCommandElt();
        }
    };
    // One object serves the nodes of both kinds, so it must hold no state of its own. The node
    // arrives as the command object and the handler as the user pointer.
    static unnamedclass fn;
    self.PublishObj("setmaterbase", fn, "(matfname): set material database (no filename unsets current matbase)", false,
                    reinterpret_cast<void*>(apply), &self, 0, nullptr, nullptr, nullptr);
}

}  // namespace

// ============================================================ polish mode

void wgSetPolishModeTree(zrProjectNode* node, bool on)
{
    // Walks the tree depth first, a node before its children. The two branches are needed because
    // wgProjectNode and wgProject each bring their own SetPolishMode; a WGuideNode is reached
    // through the second one. Nodes of other classes are passed over, but their children are still
    // visited.
    if (!node) return;
    if (node->IsKindOf(&wgProjectNode::cinfo_wgProjectNode))
        static_cast<wgProjectNode*>(node)->SetPolishMode(on);
    else if (node->IsKindOf(&wgProject::cinfo_wgProject))
        static_cast<wgProject*>(node)->SetPolishMode(on);
    List<zrProjectNode*>& kids = node->getNodes();
    for (int i = 1; i <= kids.size(); ++i) wgSetPolishModeTree(kids[i], on);
}

void wgPublishPolishCommand(ZRObject& node)
{
    class unnamedclass : public ZRCommandFNClass {
    public:
        unnamedclass() : ZRCommandFNClass({zrarg::Whole(0, 1)}) {}
        ZRCommandElt Invoke(ZRCommandArgList& a) override
        {
            zrProjectNode* n = static_cast<zrProjectNode*>(a.getCommandObject());
            const bool on = a[1];
            // Tested after the argument has been read, so an error raised while reading it leaves
            // the whole tree unchanged.
            if (!zrerr()) wgSetPolishModeTree(n, on);
            return ZRCommandElt();
        }
    };
    static unnamedclass fn;
    node.PublishObj("analderivs_setpolishmode", fn, "<internal use>", false, nullptr, &node, 0, nullptr, nullptr,
                    nullptr);
}

zrClassInfo wgProjectNode::cinfo_wgProjectNode("wgProjectNode", &zrProjectNode::cinfo_zrProjectNode, nullptr,
                                               MakeWgProjectNode);
zrClassInfo* wgProjectNode::getClassInfo() const { return &cinfo_wgProjectNode; }
wgProjectNode::~wgProjectNode() = default;
// Does nothing by default, so the tree walk may call it on a node that has no mode list.
void wgProjectNode::SetPolishMode(bool) {}
void wgProjectNode::OnPublish()
{
    wgPublishPolishCommand(*this);
    zrProjectNode::OnPublish();
}

zrClassInfo wgProject::cinfo_wgProject("wgProject", &zrProject::cinfo_zrProject, nullptr, MakeWgProject);
zrClassInfo* wgProject::getClassInfo() const { return &cinfo_wgProject; }
wgProject::~wgProject()
{
    // A converted file that was never read is ours alone: it goes too.
    if (!mReplacement.Empty()) std::remove(mReplacement.Chars());
}
void wgProject::SetPolishMode(bool) {}
void wgProject::OnPublish()
{
    wgPublishPolishCommand(*this);
    zrProject::OnPublish();
}

bool wgProject::LoadFromFile(const ZRString& fileName)
{
    if (mReplacement.Empty()) return zrProject::LoadFromFile(fileName);
    const ZRString replacement = mReplacement;
    // Cleared before loading, so the replacement serves one load only: a second call reads
    // fileName itself, and the destructor finds nothing left to remove. The local copy keeps the
    // path for the load and for the removal, which happens whether or not the load succeeds.
    mReplacement = "";
    const bool ok = LoadFromFileAs(replacement, fileName);
    std::remove(replacement.Chars());
    return ok;
}

// ============================================================ material databases

Materbase* wgLoadMaterbaseForNode(zrProjectNode& node, const ZRString& fileName)
{
    // Returns the database with one reference that the caller must release, or null. The name is
    // resolved against the root project's folder, then the file is loaded by its bare name from
    // within its own folder. With the project in /p and the name mat/a.dat, the working folder
    // becomes /p/mat and a.dat is loaded.
    if (!QuotableName(fileName.Chars())) {
        zrerr().set("material database name %s may not hold a double quote or line end\n", fileName.Chars());
        return nullptr;
    }
    ZRString full = fileName;
    zrProject* root = node.getRootProject();
    // Without a root project that has a file name there is no folder to start from, and the name
    // is used as given.
    if (root && !root->getFilename().Empty()) {
        const ZRString dir = sPathOnly(root->getFilename());
        full = sFullPath(fileName, dir.Empty() ? ZRString(".") : dir);
    }
    // Must be created before the folder changes, since it records the folder to return to.
    CwdGuard cwd;
    const ZRString folder = sPathOnly(full);
    if (!folder.Empty()) sSetCWD(folder);
    Materbase* db = LoadMaterbase(sFileNameOnly(full).Chars());
    if (!db && zrerr() && std::strncmp(zrerr().chars(), kMissingMaterbase, std::strlen(kMissingMaterbase)) == 0) {
        // Where it was looked for, not only the file's name.
        zrerr().reset();
        // The message must go on starting with the text of kMissingMaterbase: WarnAndClear
        // recognises a missing file by that prefix.
        zrerr().set("Could not find material file %s\n", full.Chars());
    }
    return db;
}

namespace {

// Finds a name that leads from the target file's folder to the loaded database. With the target
// /p/new/a.prj, the name mat/m.dat and the database /p/mat/m.dat, the old name would point to
// /p/new/mat/m.dat, so ../mat/m.dat is returned, unless the material folder holds the database
// under the old name.
ZRString MaterialNameFrom(const ZRString& target, const ZRString& name, const Materbase* db)
{
    namespace fs = std::filesystem;
    // The error_code overloads report failure without throwing; if the target's folder cannot be
    // resolved, the name stays as it is.
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(fs::path(target.Chars()).parent_path(), ec);
    if (ec || dir.empty()) return name;
    const fs::path file(db->fileName);
    auto reaches = [&file](const fs::path& p) {
        std::error_code e;
        // Path equality compares text, not files, so the candidate is brought to canonical form
        // before it is compared with the database's path.
        const fs::path c = fs::weakly_canonical(p, e);
        return !e && c == file;
    };
    // Found beside the file, or in the program's material folder: kept.
    if (reaches(dir / name.Chars())) return name;
    if (materbaseDir[0] && reaches(fs::path(materbaseDir) / name.Chars())) return name;
    const fs::path rel = file.lexically_relative(dir);
    // No relative path exists between different roots, such as two Windows drives; the full path
    // is written then.
    if (rel.empty()) return ZRString(file.string().c_str());
    // The generic form uses forward slashes, which Windows also accepts.
    return ZRString(rel.generic_string().c_str());
}

}  // namespace

ZRString wgMaterialNameToWrite(zrProjectNode& node, const ZRString& name, const Materbase* db,
                               const std::function<void(const ZRString&)>& adopt)
{
    // The name is kept when there is nothing to adjust: no name, no loaded database with a known
    // file, or an absolute path, which does not depend on where the project is written.
    if (name.Empty() || !db || db->fileName.empty() || sIsAbsolutePath(name)) return name;
    zrProject* root = node.getRootProject();
    if (!root) return name;
    const ZRString target = zrProjectWriteTarget(root);
    if (target.Empty()) return name;
    const ZRString written = MaterialNameFrom(target, name, db);
    // The callback is handed to zrWhenSaved instead of being called here. It captures adopt and
    // written by value because both may be gone once this function has returned.
    if (adopt && !(written == name)) zrWhenSaved(root, [adopt, written] { adopt(written); });
    return written;
}

// ============================================================ slab node

zrClassInfo wgSlabWGNode::cinfo_wgSlabWGNode("wgSlabWGNode", &wgProjectNode::cinfo_wgProjectNode, nullptr,
                                             MakeSlabNode);

// The node starts with a slab and SetObject refuses null, so the other methods use slab without
// testing it. A WGuideNode gives no such promise for its guide.
wgSlabWGNode::wgSlabWGNode() : slab(new wgSlabWG) { slab->setOwner(this); }

wgSlabWGNode::~wgSlabWGNode()
{
    if (slab) {
        // Listeners are told while the slab still exists; the node's reference goes only with its
        // members. The owner is cleared only if it is still this node, since a shared slab may
        // have passed to another.
        slab->getEventNode().RaiseEvent(ZREVT_OBJDELETING, slab.get(), nullptr);
        if (slab->getOwner() == this) slab->setOwner(nullptr);
    }
}

zrClassInfo* wgSlabWGNode::getClassInfo() const { return &cinfo_wgSlabWGNode; }

bool wgSlabWGNode::CanEnCut() const { return zrNodeObjCanRemove(slab.get(), this); }

bool wgSlabWGNode::Copy()
{
    // The clipboard is emptied only after the base class has agreed to the copy. It receives a
    // separate copy of the slab, so later edits to this node's slab do not reach it, together with
    // the pointer to the original.
    if (!zrProjectNode::Copy()) return false;
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    std::unique_ptr<wgSlabWG> copy(new wgSlabWG);
    copy->CopyFrom(*slab, nullptr, nullptr, 0);
    clip.Insert(1, std::unique_ptr<ZRObject>(copy.release()), slab.get());
    return true;
}

void wgSlabWGNode::SetMaterbase(const char* fileName)
{
    // The new name is stored only after its database has loaded, so a failed load keeps the former
    // name and database together. An empty or null name drops both.
    if (zrerr()) return;
    Materbase* current = slab->GetMaterbase();
    const ZRString name(fileName ? fileName : "");
    if (name.Empty()) {
        materialFileName = "";
        slab->SetMaterbase(nullptr);
        return;
    }
    Materbase* db = wgLoadMaterbaseForNode(*this, name);
    if (zrerr() || !db) return;
    // The slab already holds its own reference to this database, so only the extra one from
    // loading is given back.
    if (db == current) {
        db->UnRef();
        return;
    }
    // The order matters: releasing first could destroy a newly loaded database before the slab has
    // taken its reference.
    slab->SetMaterbase(db);  // takes its own reference
    db->UnRef();
    materialFileName = name;
}

void wgSlabWGNode::SetObject(wgSlabWG* s)
{
    if (!s || s == slab.get()) return;
    SetupAppObj(&slab->getEventNode(), &s->getEventNode());
    // Done before the assignment below, which may release the last reference to the old slab.
    if (slab->getOwner() == this) slab->setOwner(nullptr);
    slab = s;
    s->setOwner(this);
}

void wgSlabWGNode::Prepare()
{
    // Runs on each Prepare, not just the first. If the name still leads to the database in use,
    // SetMaterbase gives back the extra reference and changes nothing.
    SetMaterbase(materialFileName.Chars());
    WarnAndClear();
    zrProjectNode::Prepare();
}

bool wgSlabWGNode::ReadTB(TextBlock& block)
{
    // Reads in the order WriteTB writes: the line with name and temperature, the nested slab
    // block, then the child nodes. Slab, temperature and name are changed only after the nested
    // block has been read in full.
    if (zrerr()) return false;
    if (!block.StartRead(TBlockSig{"slabwgNode", 1, -1}, false)) return false;
    const int major = block.getMajorVer(), minor = block.getMinorVer();
    // Versions 1.0 and 1.1 are accepted. A 1.0 block has no line for name and temperature, so the
    // name becomes empty and the temperature -1000, the default.
    if (major != 1 || (minor != 0 && minor != 1)) {
        zrerr().set("syntax error in line:\n%swgSlabWGNode version (%d,%d) not supported", block.getHeader(), major,
                    minor);
        return false;
    }
    zrNameSpace* ns = GetNameSpace();
    ZRString matName("");
    zrParameter<double> t(-1000.0);
    if (minor >= 1 && !wgReadQuotedName(ns, block, matName, t)) {
        SyntaxErr("Syntax error on line:\n %s\n", block.getLastLine());
        zrerr().set(ZRERR_SYNTAX, "Syntax error on line:\n %s\n", block.getLastLine());
        return false;
    }
    TextBlock nested;
    if (!nested.LoadBlock(block)) {
        if (!zrerr()) zrerr().set(ZRERR_SYNTAX, "slab block missing or incomplete in %s\n", getName().Chars());
        return false;
    }
    // Read aside: a damaged block leaves the slab as it was.
    zrRefPtr<wgSlabWG> fresh(new wgSlabWG);
    fresh->setOwner(this);
    // The loaded database fits only if the block names the same file; for another name it is left
    // to Prepare to load it.
    if (matName == materialFileName) fresh->SetMaterbase(slab->GetMaterbase());
    const bool ok = fresh->ReadTB(nested);
    // Comes before the test of ok, so that fresh gives up its owner on both paths.
    fresh->setOwner(nullptr);
    if (!ok) return false;
    slab->CopyFrom(*fresh, nullptr, ns, 0);
    if (fresh->getCachedBlock()) slab->SetCachedBlock(*fresh->getCachedBlock());
    // Set after the copy, so that the node's own line decides the temperature, whatever fresh
    // held.
    slab->temp.CopyFrom(ns, t);
    materialFileName = matName;
    CreateChildNodes(block);
    block.EndRead();
    return true;
}

bool wgSlabWGNode::WriteTB(TextBlock& block)
{
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    block.writeline("%s %s ",
                    wgQuoteName(wgMaterialNameToWrite(*this, materialFileName, slab->GetMaterbase(),
                                                      [this](const ZRString& n) { materialFileName = n; })
                                    .Chars())
                        .Chars(),
                    slab->temp.Write().Chars());
    slab->EnsureCachedBlock();
    // The slab writes into a duplicate that starts from the cached text, so the cached block
    // itself is not altered by writing.
    TextBlock work(*slab->getCachedBlock());
    slab->WriteTB(work);
    block.Append(work);
    WriteChildNodes(block);
    block.EndWrite();
    return true;
}

namespace {
void SlabNodeSetMaterbase(ZRObject* n, const char* name)
{
    wgSlabWGNode* node = static_cast<wgSlabWGNode*>(n);
    node->SetMaterbase(name);
    // Listeners hear of the change only when the command succeeded. Prepare calls SetMaterbase
    // directly and so does not raise this event.
    if (!zrerr()) RaisePropChanged(node->getEventNode());
}
}  // namespace

void wgSlabWGNode::OnPublish()
{
    PublishVar("", *slab, nullptr, false, nullptr);
    PublishContainerParameter<double> c(slab->temp);
    PublishObj("temp", c, "[deg] temperature (-1000=default)", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishSetMaterbase(*this, SlabNodeSetMaterbase);
    wgPublishPolishCommand(*this);
    zrProjectNode::OnPublish();
}

// ============================================================ 2-D waveguide nodes

zrClassInfo WGuideNode::cinfo_WGuideNode("WGuideNode", &wgProject::cinfo_wgProject, nullptr, nullptr);
zrClassInfo* WGuideNode::getClassInfo() const { return &cinfo_WGuideNode; }

WGuideNode::~WGuideNode()
{
    if (guide) {
        guide->getEventNode().RaiseEvent(ZREVT_OBJDELETING, guide.get(), nullptr);
        if (guide->getOwner() == this) guide->setOwner(nullptr);
    }
}

void WGuideNode::SetObject(WGuide* g)
{
    // The new guide is held before anything that can run out of memory
    // (listening to it allocates): a node whose constructor fails there
    // frees the guide with its members instead of losing it.
    const zrRefPtr<WGuide> previous = guide;
    guide = g;
    SetupAppObj(previous ? &previous->getEventNode() : nullptr, g ? &g->getEventNode() : nullptr);
    // The old owner is cleared before the new one is set. If g is the guide already held, the
    // reverse order would leave it without an owner.
    if (previous && previous->getOwner() == this) previous->setOwner(nullptr);
    if (g) g->setOwner(this);
}

bool WGuideNode::CanEnCut() const { return zrNodeObjCanRemove(guide.get(), this); }

bool WGuideNode::Copy()
{
    if (!zrProjectNode::Copy()) return false;
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    // Unlike the slab node, this passes no separate copy, only the guide itself. The guide's file
    // handler is copied beside it for OnPaste to pick up.
    clip.Insert(1, nullptr, guide.get());
    if (guide) clip.getSFHandler() = guide->getSFHandler();
    return true;
}

void WGuideNode::OnPaste()
{
    if (!guide) return;
    // The handler must be in place before LoadState, so that the mode list loads with the pasted
    // handler and not with the former one.
    guide->getSFHandler() = wgObjClipboard().getSFHandler();
    if (guide->getEVlist()) guide->getEVlist()->LoadState();
}

void WGuideNode::ExtractSFiles(FILE* pack)
{
    if (guide) guide->getSFHandler().ExtractSFiles(pack, getSFHandlerName(this).Chars());
    wgProject::ExtractSFiles(pack);
}

void WGuideNode::StoreSFiles(FILE* pack)
{
    // Uses the same handler name and the same order, guide first and then base class, as
    // ExtractSFiles; the two must stay in step.
    if (guide) guide->getSFHandler().StoreSFiles(pack, getSFHandlerName(this).Chars());
    wgProject::StoreSFiles(pack);
}

void WGuideNode::SetPolishMode(bool on)
{
    // Switching on does not force polishing: a list that is not ready stays off. Switching off
    // also clears the ready mark, so switching on again has no effect until the list has been
    // marked ready anew.
    if (zrerr() || !guide || !guide->getEVlist()) return;
    wgEVlist* l = guide->getEVlist();
    if (!on) {
        l->SetPolish(false);
        l->ClearPolishReady();
    } else {
        l->SetPolish(l->GetPolishReady());
    }
}

void WGuideNode::SetMaterbase(const char* fileName)
{
    if (zrerr()) return;
    // The database belongs to the mode list, not to the guide, so without a list even an empty
    // name is an error.
    wgEVlist* l = guide ? guide->getEVlist() : nullptr;
    if (!l) {
        zrerr().set("waveguide has no mode list (no calc engines registered)\n");
        return;
    }
    Materbase* current = l->GetMaterbase();
    const ZRString name(fileName ? fileName : "");
    if (name.Empty()) {
        materialFileName = "";
        l->SetMaterbase(nullptr);
        return;
    }
    Materbase* db = wgLoadMaterbaseForNode(*this, name);
    if (zrerr() || !db) return;
    if (db == current) {
        db->UnRef();
        return;
    }
    l->SetMaterbase(db);
    db->UnRef();
    materialFileName = name;
}

void WGuideNode::Prepare()
{
    SetMaterbase(materialFileName.Chars());
    WarnAndClear();
    // Read before the base class prepares the node, because afterwards the first call could not be
    // told from a later one.
    const bool was = IsPrepared();
    zrProjectNode::Prepare();
    if (!was && guide) {
        // On the first preparation only, with the database already set: project slabs are resolved
        // before the mode list loads its state, so that it meets the completed guide.
        guide->ResolveProjectSlabs();
        if (guide->getEVlist()) guide->getEVlist()->LoadState();
    }
}

bool WGuideNode::ReadTB(TextBlock& block)
{
    // Expects the guide's block, then the zidod_parms block, then the child nodes. Guide and mode
    // list are read in place, without the intermediate object the slab node uses.
    if (zrerr()) return false;
    if (!block.StartRead(GetBlockSig(), true)) return false;
    wgEVlist* l = guide ? guide->getEVlist() : nullptr;
    if (!l) {
        zrerr().set("waveguide has no mode list (no calc engines registered)\n");
        return false;
    }
    zrNameSpace* ns = GetNameSpace();
    {
        // Off the stack: the children are read below this frame, once per
        // level of the tree.
        std::unique_ptr<TextBlock> g(new TextBlock), z(new TextBlock);
        if (!g->LoadBlock(block)) return false;
        if (ns != ZRNS_OWN) guide->SetNameSpace(ns);
        if (!guide->ReadTB(*g, materialFileName)) return false;
        if (!z->LoadBlock(block) || !z->IsType("zidod_parms")) {
            // An error already set by LoadBlock is more precise and is kept. Otherwise the message
            // quotes the header of a block of the wrong type, or just names the node if no block
            // was loaded.
            if (!zrerr())
                zrerr().set("%s: expected a zidod_parms block%s%s\n", getName().Chars(),
                            z->Loaded() ? ", in line:\n" : "", z->Loaded() ? z->getHeader() : "");
            return false;
        }
        if (ns != ZRNS_OWN) l->SetNameSpace(ns);
        // Comes before the settings are read; afterwards it would act on the values just taken
        // from the block.
        l->ResetSolver();
        if (!l->ReadSettingsTB(*z)) return false;
    }
    CreateChildNodes(block);
    block.EndRead();
    return true;
}

bool WGuideNode::WriteTB(TextBlock& block)
{
    wgEVlist* l = guide ? guide->getEVlist() : nullptr;
    // Checked before anything is written, since the list supplies both the database and the
    // settings block that ReadTB requires.
    if (!l) {
        zrerr().set("waveguide has no mode list (no calc engines registered)\n");
        return false;
    }
    block.StartWrite(GetBlockSig(), getName().Chars(), nullptr);
    guide->EnsureCachedBlock();
    TextBlock work(*guide->getCachedBlock());
    guide->WriteTB(work, wgMaterialNameToWrite(*this, materialFileName, l->GetMaterbase(), [this](const ZRString& n) {
                             materialFileName = n;
                         }).Chars());
    block.Append(work);
    TextBlock z;
    l->WriteSettingsTB(z);
    block.Append(z);
    WriteChildNodes(block);
    block.EndWrite();
    return true;
}

namespace {
// "generaterwg": a new, unattached slice-guide node approximating the
// node's guide, with the mode list's wavelength and generation options or
// with all eight given.
void PublishGenerateCommand(WGuideNode& self)
{
    class unnamedclass : public ZRCommandFNClass {
    public:
        ZRCommandElt Invoke(ZRCommandArgList& a) override
        {
            WGuideNode* n = static_cast<WGuideNode*>(a.getCommandObject());
            if (zrerr()) return ZRCommandElt();
            WGuide* src = n->getGuide();
            if (!src) {
                zrerr().set("the node holds no waveguide\n");
                return ZRCommandElt();
            }
            NEPOptions o;
            double lam = 0;
            if (a.nargs() == 0) {
                wgEVlist* l = src->getEVlist();
                if (!l || !l->GetGeneratorSettings(lam, o)) {
                    zrerr().set("waveguide has no mode list (no calc engines registered)\n");
                    return ZRCommandElt();
                }
            } else if (a.nargs() == 8) {
                lam = a[1];
                int32_t* fields[] = {&o.genMode,     &o.sampleXRES, &o.sampleYRES, &o.profileXRES,
                                     &o.profileYRES, &o.nxHint,     &o.nyHint};
                // The wavelength is argument 1, so field k comes from argument k + 2: genMode from
                // a[2], nyHint from a[8]. The loop stops at the first value that raises an error,
                // and nothing is generated.
                for (int k = 0; k < 7 && !zrerr(); ++k) *fields[k] = static_cast<int>(a[k + 2]);
                if (zrerr()) return ZRCommandElt();
            } else {
                zrerr().set("generaterwg takes no arguments or all eight\n");
                return ZRCommandElt();
            }
            zrProjNodeLock lock(n);
            zrRefPtr<RWGuide> g(new RWGuide);
            // On failure the result is empty and the reference g deletes the unfinished guide.
            if (!g->BuildFromGuide(*src, lam, o)) return ZRCommandElt();
            return MakeNodeCommandElt(CreateForWGuide(g.get()));
        }
    };
    static unnamedclass fn;
    self.PublishObj("generaterwg", fn,
                    "(lambda,genMode,sampleNX,sampleNY,finalNX,finalNY,nxHint,nyHint): returns a discretised rwg for "
                    "this waveguide.0-PERELT,1-UNIFORMPB,2-UNIFORM,3-OPTIMAL.nxHint,nyHint=defaults for genMode=PERELT "
                    "- if these are <=0,element hints are used. NOTE if no paramers present then evlist settings are "
                    "used.",
                    false, nullptr, &self, 0, nullptr, nullptr, nullptr);
}

void GuideNodeSetMaterbase(ZRObject* n, const char* name)
{
    WGuideNode* node = static_cast<WGuideNode*>(n);
    node->SetMaterbase(name);
    if (!zrerr()) RaisePropChanged(node->getEventNode());
}
}  // namespace

void WGuideNode::OnPublish()
{
    if (guide) PublishVar("", *guide, nullptr, false, nullptr);
    Materbase* db = guide && guide->getEVlist() ? guide->getEVlist()->GetMaterbase() : nullptr;
    // Kept in a member because the published variable must outlive this call. It is a snapshot:
    // the name is refreshed only when the node is published again.
    mPublishedDbName = ZRString(db ? db->fileName.c_str() : "");
    PublishVar("materbasename", mPublishedDbName,
               db ? "name of material database file" : "name of material database file (See also setmaterbasename)",
               true);
    PublishGenerateCommand(*this);
    PublishSetMaterbase(*this, GuideNodeSetMaterbase);
    wgPublishPolishCommand(*this);
    // Skips wgProject::OnPublish, which would publish the polish command a second time.
    zrProject::OnPublish();
}

ZRCommandElt MakeNodeCommandElt(WGuideNode* node)
{
    // The node is new and unattached: the element owns it, so that a script
    // variable set to it keeps it and a result nobody keeps is deleted.
    ZRCommandElt e;
    // A null node leaves the element empty.
    if (node) e.Init(node, ZRCMD_OBJECT, true, false, 0, nullptr, nullptr, nullptr);
    return e;
}

// ============================================================ registration

void wgRegisterWaveguideNodeTypes(zrMetaDataTable& table)
{
    zrClassInfo* parents[] = {&zrProject::cinfo_zrProject, nullptr};
    zrMetaData* slab = new zrMetaData(&wgSlabWGNode::cinfo_wgSlabWGNode, parents, nullptr, nullptr,
                                      wgSlabWGNode::getTextBlockSignature(), "SWG Waveguide", 0, "");
    // The table keeps the entry once AddNode accepts it; a refused entry is still ours to delete.
    // The same holds for the three guide types below.
    if (!table.AddNode(slab)) delete slab;
    // A 2-D waveguide may also stand on its own as a file.
    zrClassInfo* guideParents[] = {&zrProjectManager::cinfo_zrProjectManager, &zrProject::cinfo_zrProject, nullptr};
    zrMetaData* rwg = new zrMetaData(&RWGuideNode::cinfo_RWGuideNode, guideParents, nullptr, nullptr,
                                     RWGuideNode::getTextBlockSignature(), "RWG Waveguide", 0, "rwg");
    if (!table.AddNode(rwg)) delete rwg;
    zrMetaData* fwg = new zrMetaData(&FWGuideNode::cinfo_FWGuideNode, guideParents, nullptr, nullptr,
                                     FWGuideNode::getTextBlockSignature(), "FWG Waveguide", 0, "fwg");
    if (!table.AddNode(fwg)) delete fwg;
    zrMetaData* mwg = new zrMetaData(&MWGuideNode::cinfo_MWGuideNode, guideParents, nullptr, nullptr,
                                     MWGuideNode::getTextBlockSignature(), "MWG Waveguide", 0, "mwg");
    if (!table.AddNode(mwg)) delete mwg;
}

// A plain name is searched for from the node upwards and the nearest match wins: from c in
// root/b/c the search starts at c, then b, then root. A name with a slash is tried from the given
// node only. The first match ends the search even if that node holds no guide, so null has two
// meanings. The caller gets no reference of its own.
WGuide* FindWGuideByName(const char* name, zrProjectNode* node)
{
    if (!name || !*name || !node) return nullptr;
    const ZRString path(name);
    const bool plain = path.Index("/") < 0;
    // The depth of a project tree bounds the walk; a bound keeps a damaged
    // parent chain from running on.
    for (int depth = 0; node && depth < 1000; ++depth, node = plain ? node->getParent() : nullptr) {
        zrProjectNode* n = node->FindNode(path, nullptr, WGuideNode::getStaticClassInfo());
        if (n) return static_cast<WGuideNode*>(n)->getGuide();
    }
    return nullptr;
}

// Follows the same walk as FindWGuideByName, but a match always yields a slab, so null means that
// no node was found.
wgSlabWG* FindSlabWGByName(const char* name, zrProjectNode* node)
{
    if (!name || !*name || !node) return nullptr;
    const ZRString path(name);
    const bool plain = path.Index("/") < 0;
    for (int depth = 0; node && depth < 1000; ++depth, node = plain ? node->getParent() : nullptr) {
        zrProjectNode* n = node->FindNode(path, nullptr, wgSlabWGNode::getStaticClassInfo());
        if (n) return &static_cast<wgSlabWGNode*>(n)->getSlab();
    }
    return nullptr;
}
