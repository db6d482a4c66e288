#include "zrcore/project/zrproject.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrprojectfiles.h"

namespace {

ZRObject* CreateProjectManager() { return new zrProjectManager; }

void Breathe()
{
    if (zrProjectBreatheHook) zrProjectBreatheHook();
}

ZRCommandElt BoolElt(bool v)
{
    ZRCommandElt e;
    e.Init(new bool(v), ZRCMD_BOOL, true, false, 0, nullptr, nullptr, nullptr);
    return e;
}

// Loads the node block of a project file: leading comments and blank lines
// are passed, a header block "zrApplicationInfo" is skipped whole.  A file
// with no node block (empty, only its header, or no block at all: a file
// being rewritten is empty for a moment) is an error that names the file;
// opening never fails without saying why.
bool LoadNodeBlock(FBuff& file, TextBlock& block, const ZRString& fileName)
{
    file.setPosn(0);
    file.SkipComments(true);
    file.getcl();
    bool loaded = block.LoadBlock(file);
    if (loaded && block.IsType(zrProject::msAppInfoSig.type)) loaded = block.LoadBlock(file);
    if (!loaded && !zrerr()) zrerr().set("%s holds no project: no node block begins in it\n", fileName.Chars());
    return loaded;
}

// A project path with every symbolic link along its last component
// followed: saving replaces the file a link points to, and the link stays a
// link.  A dangling link names the file to be made; a loop of links (or
// more than 40) is left as it is and the save then replaces the link.
std::string ResolveLinks(const std::string& path)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size()) return path;
        std::string t(target.data(), size_t(n));
        if (t[0] != '/') {
            const size_t slash = p.rfind('/');
            t = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + t;
        }
        p = t;
    }
    return path;
}

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A file being written beside its destination, renamed over it by Commit;
// dropped without a commit it is removed, so a failed save leaves nothing
// behind.  Its name is "." + the destination's name + "." + six characters.
class Replacement {
public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() { Drop(); }

    // The permission bits of the file it replaces (or the usual ones of a
    // new file), and its owner and group where the system lets us keep them.
    bool Open(const std::string& path)
    {
        mPath = path;
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        std::string buf = dir + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
        const int fd = mkstemp(&buf[0]);
        if (fd < 0) return false;
        mTemp = buf;
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            if (fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Not ours to give away: the file becomes ours, as any new one.
            }
            fchmod(fd, st.st_mode & 07777);
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
        }
        mFile.reset(fdopen(fd, "wb"));
        if (!mFile) {
            close(fd);
            Drop();
            return false;
        }
        return true;
    }
    FILE* get() const { return mFile.get(); }
    // Flushes and syncs the file; false when any write failed.
    bool Finish()
    {
        FILE* f = mFile.get();
        if (!f) return false;
        bool ok = std::fflush(f) == 0 && !std::ferror(f);
        ok = fsync(fileno(f)) == 0 && ok;
        ok = std::fclose(mFile.release()) == 0 && ok;
        return ok;
    }
    // Renames the finished file over the destination.
    bool Commit()
    {
        if (mTemp.empty() || mFile) return false;
        if (std::rename(mTemp.c_str(), mPath.c_str()) != 0) return false;
        mTemp.clear();
        return true;
    }
    void Drop()
    {
        mFile.reset();
        if (!mTemp.empty()) std::remove(mTemp.c_str());
        mTemp.clear();
    }

private:
    std::string mPath;
    std::string mTemp;
    FilePtr mFile;
};

// Removes what killed saves of path left beside it: our own regular files
// named as a Replacement names them.
void RemoveStaleReplacements(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string prefix = "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool suffix = true;
        for (size_t i = prefix.size(); i < name.size(); ++i)
            suffix = suffix && std::isalnum(static_cast<unsigned char>(name[i]));
        if (suffix) stale.push_back((dir.empty() ? std::string() : dir) + "/" + name);
    }
    closedir(d);
    for (const std::string& f : stale) {
        struct stat st;
        if (lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) std::remove(f.c_str());
    }
}

// What ties a state pack to the project text saved with it.
std::string TextStamp(const char* text, size_t len)
{
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (size_t i = 0; i < len; ++i) {
        h ^= static_cast<unsigned char>(text[i]);
        h *= 1099511628211ULL;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx:%zu", static_cast<unsigned long long>(h), len);
    return buf;
}

std::string SlashPath(const ZRString& name)
{
    std::string p = name.Chars();
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

void OpenFailed(const std::string& path, const ZRString& asGiven)
{
    zrerr().set(ZRERR_OPENFILE, "Failed to open file \"%s\"\n", asGiven.Chars());
    if (zrFileExists(path.c_str())) zrerr().set("File was read only?\n");
}

}  // namespace

zrClassInfo zrProject::cinfo_zrProject("zrProject", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr);
zrClassInfo zrProjectManager::cinfo_zrProjectManager("zrProjectManager", &zrProject::cinfo_zrProject, nullptr,
                                                     CreateProjectManager);
TBlockSig zrProject::msAppInfoSig = {"zrApplicationInfo", 1, 1};
zrProjectManager* zrProjectManager::sm_projectManager = nullptr;

// ------------------------------------------------------------ zrProject

zrProject::zrProject() : mDirty(false), mLocked(false), mLockCount(0) {}
zrClassInfo* zrProject::getClassInfo() const { return &cinfo_zrProject; }
zrProject::~zrProject() = default;

void zrProject::setFilename(const ZRString& name)
{
    mFilename = sFullPath(name);
    RaiseOnManager(NODEEVT_FILENAME_CHANGED, this, nullptr);
}

ZRString zrProject::getWildcard()
{
    zrProjectManager* m = zrProjectManager::getProjectManager();
    zrMetaData* e = m ? m->getMetaDataTable().FindMetaDataByClassInfo(getClassInfo()) : nullptr;
    if (e && !e->suffix.Empty()) return e->label + " files (*." + e->suffix + ")|*." + e->suffix;
    return ZRString("All files (*.*)|*.*");
}

ZRString zrProject::getDefaultExtension()
{
    zrProjectManager* m = zrProjectManager::getProjectManager();
    zrMetaData* e = m ? m->getMetaDataTable().FindMetaDataByClassInfo(getClassInfo()) : nullptr;
    if (e && !e->suffix.Empty()) return e->suffix;
    return ZRString("txt");
}

bool zrProject::LoadFromFile(const ZRString& fileName) { return LoadFromFileAs(fileName, fileName); }

bool zrProject::LoadFromFileAs(const ZRString& readFrom, const ZRString& fileName)
{
    const zrProjectRunScope run(false);  // as for zrProjectManager::ProjectOpen
    FBuff file;
    file.LoadFile(readFrom.Chars());
    if (zrerr()) return false;
    setFilename(fileName);
    Breathe();
    TextBlock block;
    if (!LoadNodeBlock(file, block, readFrom)) return false;
    const ZRString shortName = sFileNameOnly(fileName);
    ResetSyntaxErrFlag();
    const int claimedBefore = ClaimedSyntaxCount();
    const bool preloaded = PreloadVariables(block);
    Breathe();
    const bool read = preloaded && ReadTB(block);
    Breathe();
    // What the project's own read could not take (a block directly in it)
    // stays in its text for the next save.
    if (read) KeepIfUnread(*this, block, true, 0, claimedBefore);
    if (!read) {
        wlprintf("%s failed to load\n", shortName.Chars());
        if (!zrerr()) zrerr().set("%s failed to load\n", fileName.Chars());
        return false;
    }
    if (GetSyntaxErrFlag()) {
        lprintf("%s loaded with %d syntax errors\n", shortName.Chars(), GetSyntaxErrCount());
        zrerr().set(ZRERR_SYNTAX, "%s", "");
    } else {
        lprintf("%s loaded successfully\n", shortName.Chars());
    }
    if (IsRootProject()) mDirty = false;
    if (!SFHandler::getCacheDir().Empty()) {
        const ZRString pack = getCacheFileName(fileName);
        FilePtr f(std::fopen(SlashPath(pack).c_str(), "rb"));
        std::string stamp;
        const char* text = file.getText() ? file.getText() : "";
        if (f && SFHandler::ReadPackStamp(f.get(), stamp) && stamp != TextStamp(text, file.getLen())) {
            // Saved with another version of the project (a save that was
            // cut off between the two files): its state would not match.
            wlprintf("statefile %s does not belong to this version of %s: not loaded\n", sFileNameOnly(pack).Chars(),
                     shortName.Chars());
        } else if (f) {
            lprintf("loading statefile %s ...\n", sFileNameOnly(pack).Chars());
            ExtractSFiles(f.get());
        }
    }
    Breathe();
    return true;
}

namespace {
// The project whose SaveToFile writes its text on this thread, and the file.
thread_local const zrProject* tSavingProject = nullptr;
thread_local ZRString tSavingTo;
// The changes its nodes make to themselves once that file is written.
thread_local std::vector<std::function<void()>>* tWhenSaved = nullptr;
// Messages of the files found missing while a project is opened.
thread_local ZRString tMissingFiles;
}  // namespace

ZRString zrProjectWriteTarget(const zrProject* p)
{
    if (!p) return ZRString("");
    if (p == tSavingProject) return tSavingTo;
    return p->getFilename();
}

void zrWhenSaved(const zrProject* p, std::function<void()> change)
{
    if (p && p == tSavingProject && tWhenSaved && change) tWhenSaved->push_back(std::move(change));
}

bool zrProject::SaveToFile(const ZRString& fileName)
{
    const zrProjectRunScope run(false);  // as for zrProjectManager::ProjectOpen
    TextBlock header;
    header.StartWrite(msAppInfoSig, "", nullptr);
    header.writeline("%s %s // applicationname applicationversion", zrProgTitle.Chars(), zrApplicationInfo.Chars());
    const std::time_t now = std::time(nullptr);
    std::tm lt;
    localtime_r(&now, &lt);
    header.writeline("%.2d/%.2d/%.4d %d:%.2d:%.2d // savedate(dd/mm/yyyy) savetime(hh:mm:ss)", lt.tm_mday,
                     lt.tm_mon + 1, lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec);
    header.EndWrite();
    if (zrerr()) return false;
    TextBlock body;
    std::vector<std::function<void()>> whenSaved;
    {
        // Names of other files are written against the folder of this file.
        struct Saving {
            const zrProject* saved;
            ZRString savedTo;
            std::vector<std::function<void()>>* savedWhen;
            ~Saving()
            {
                tSavingProject = saved;
                tSavingTo = savedTo;
                tWhenSaved = savedWhen;
            }
        } saving{tSavingProject, tSavingTo, tWhenSaved};
        tSavingProject = this;
        tSavingTo = sFullPath(fileName);
        tWhenSaved = &whenSaved;
        if (!WriteTB(body)) return false;
        UseKeptText(body);
    }

    FBuff all;
    all.Append(header);
    all.Append(body);
    const char* text = all.getText() ? all.getText() : "";
    const size_t len = std::strlen(text);

    // A link is followed: its target is replaced and the link stays.
    const std::string path = ResolveLinks(SlashPath(fileName));
    RemoveStaleReplacements(path);

    // The state pack is written first and the project file last, each
    // beside its old version and renamed over it; the pack's first record
    // names the project text it belongs to, so a pack left by a save that
    // was cut off between the two renames is recognised and not loaded.
    // Any failure fails the whole save and leaves both old files.
    Replacement packFile;
    bool havePack = false;
    std::string packPath;
    ZRString pack;
    if (!SFHandler::getCacheDir().Empty()) {
        pack = getCacheFileName(fileName);
        packPath = ResolveLinks(SlashPath(pack));
        RemoveStaleReplacements(packPath);
        if (!packFile.Open(packPath) || !SFHandler::WritePackStamp(packFile.get(), TextStamp(text, len).c_str())) {
            zrerr().set(ZRERR_OPENFILE, "failed to save statefile\n%s\n", pack.Chars());
            return false;
        }
        const long stampEnd = std::ftell(packFile.get());
        StoreSFiles(packFile.get());
        havePack = std::ftell(packFile.get()) > stampEnd;
        if (zrerr() || !packFile.Finish()) {
            if (!zrerr()) zrerr().set(ZRERR_OPENFILE, "failed to save statefile\n%s\n", pack.Chars());
            return false;
        }
    }

    Replacement project;
    if (!project.Open(path)) {
        OpenFailed(path, fileName);
        return false;
    }
    if (std::fwrite(text, 1, len, project.get()) != len || !project.Finish()) {
        zrerr().set(ZRERR_OPENFILE, "Failed to write file \"%s\"\n", fileName.Chars());
        return false;
    }
    if (!packPath.empty()) {
        if (havePack) {
            if (!packFile.Commit()) {
                zrerr().set(ZRERR_OPENFILE, "failed to save statefile\n%s\n", pack.Chars());
                return false;
            }
        } else {
            // No state: no pack, and no stale one from an earlier save.
            packFile.Drop();
            std::remove(packPath.c_str());
        }
    }
    if (!project.Commit()) {
        zrerr().set(ZRERR_OPENFILE, "Failed to write file \"%s\"\n", fileName.Chars());
        return false;
    }

    lprintf("%s saved\n", sFileNameOnly(fileName).Chars());
    setFilename(fileName);
    // The nodes now name their files as the written text does.
    for (const auto& change : whenSaved) change();
    if (IsRootProject()) mDirty = false;
    return !zrerr();
}

void zrProject::OnPublish()
{
    PublishVar("filename", mFilename, "project file name (used by save)", false);
    zrPublishCommand(this, "savetofile", "(filename): save the project to the specified file",
                     [](zrProject* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!n->getParent() ||
                             n->getParent() != static_cast<zrProjectNode*>(zrProjectManager::getProjectManager())) {
                             zrerr().set("can only save root projects");
                             return ZRCommandElt();
                         }
                         ZRString name = n->getFilename();
                         if (a.nargs() >= 1) name = static_cast<const ZRString&>(a[1]);
                         if (zrerr()) return ZRCommandElt();
                         if (name.Empty()) {
                             zrerr().set("no filename specified\n");
                             return ZRCommandElt();
                         }
                         if (!n->SaveToFile(name)) zrerr().set("unable to save file\n");
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "close", "(): close the project", [](zrProject* n, ZRCommandArgList&) -> ZRCommandElt {
        zrProjectManager* m = zrProjectManager::getProjectManager();
        if (!n->IsLocked() && m) m->ProjectClose(n);
        return ZRCommandElt();
    });
    zrPublishCommand(this, "setdirty", "(iflag): sets the project dirty-flag; iflag=0:clean iflag=1:dirty",
                     [](zrProject* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const int flag = a[1];
                         if (!zrerr()) n->MarkDirty(flag != 0);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "getdirty", "(): returns the project dirty-flag; 0=clean 1=dirty",
                     [](zrProject* n, ZRCommandArgList&) -> ZRCommandElt { return BoolElt(n->getDirty()); });
    zrProjectNode::OnPublish();
}

// ------------------------------------------------------------ zrProjectManager

zrProjectManager::zrProjectManager() { sm_projectManager = this; }
zrClassInfo* zrProjectManager::getClassInfo() const { return &cinfo_zrProjectManager; }

zrProjectManager::~zrProjectManager()
{
    if (sm_projectManager == this) sm_projectManager = nullptr;
    mTable.Clear();
    ClearNodes();
}

void zrProjectManager::OnPublish()
{
    {
        PublishContainerListRef<zrProjectNode> c(*mSubnodes);
        PublishObj("subnodes", c, "subnodes", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    zrPublishCommand(this, "numsubnodes", "(): get number of subnodes",
                     [](zrProjectManager* n, ZRCommandArgList&) -> ZRCommandElt {
                         ZRCommandElt e;
                         e.Init(new int(n->ProjectCount()), ZRCMD_INT, true, false, 0, nullptr, nullptr, nullptr);
                         return e;
                     });
    {
        ZRString help("( blocktype,newname ): add a new subnode; blocktype=");
        List<zrClassInfo*> children;
        mTable.FindChildren(getClassInfo(), children);
        bool first = true;
        for (int i = 1; i <= children.size(); ++i) {
            zrMetaData* e = mTable.FindMetaDataByClassInfo(children[i]);
            if (!e || !e->sig.type) continue;
            if (!first) help += ",";
            help += e->sig.type;
            first = false;
        }
        zrPublishCommand(this, "addsubnode", help.Chars(),
                         [](zrProjectManager* n, ZRCommandArgList& a) -> ZRCommandElt {
                             const ZRString type = a[1];
                             const ZRString name = a[2];
                             if (!zrerr()) n->AddSubnode(type, name);
                             return ZRCommandElt();
                         });
    }
    zrPublishCommand(this, "findnode", "( path ): find subnode",
                     [](zrProjectManager* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString path = a[1];
                         if (zrerr()) return ZRCommandElt();
                         zrProjectNode* f = n->FindNode(path, nullptr, nullptr);
                         if (!f) {
                             zrerr().set("could not find node \"%s\"\n", path.Chars());
                             return ZRCommandElt();
                         }
                         return ZRCommandEltRef(*f);
                     });
    zrPublishCommand(this, "getparent", "(): get the parent",
                     [](zrProjectManager*, ZRCommandArgList&) -> ZRCommandElt { return ZRCommandElt(); });
    zrPublishCommand(
        this, "openproject", "( filename[, nodename] ): open the specified project with the specified node name",
        [](zrProjectManager* n, ZRCommandArgList& a) -> ZRCommandElt {
            const ZRString file = a[1];
            const ZRString node = a.nargs() >= 2 ? ZRString(static_cast<const ZRString&>(a[2])) : ZRString("");
            if (!zrerr()) n->ProjectOpen(file, node);
            return ZRCommandElt();
        });
    zrPublishCommand(this, "closeall", "(): close all projects",
                     [](zrProjectManager* n, ZRCommandArgList&) -> ZRCommandElt {
                         for (int i = 1; i <= n->getNodes().size(); ++i)
                             if (n->getNodes()[i]->IsLocked()) return ZRCommandElt();
                         n->ProjectCloseAll();
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "paste", "( newname ): paste subnode from the clipboard",
                     [](zrProjectManager* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString name = a[1];
                         if (!zrerr() && n->CanEnPaste()) n->Paste(name);
                         return ZRCommandElt();
                     });
    ZRObject::OnPublish();
}

void zrReportMissingFile(const char* message)
{
    const ZRString m(message ? message : "");
    wlprintf("%s", m.Chars());
    if (tMissingFiles.Length() < 4096) tMissingFiles += m;
}

bool zrProjectManager::ProjectOpen(const ZRString& fileName, const ZRString& nodeName)
{
    // The run indicator for the whole operation: the GUI breathes while it
    // works, and the windows and commands that would change or close
    // projects wait while it shows a run.  (No calculation: what the
    // interface raises meanwhile is no floating-point error of the load.)
    const zrProjectRunScope run(false);
    if (zrerr()) return false;
    // A new project starts without the warnings the earlier ones left.
    calcDiagnostics.reset();
    tMissingFiles = "";
    zrProjectNode* node = OnOpenFile(fileName, nodeName);
    // An open left by an exception (memory ran out) takes its half-read
    // project away again: the list of projects is as it was.
    struct OpenLeftUndone {
        zrProjectNode*& node;
        int uncaught = std::uncaught_exceptions();
        ~OpenLeftUndone()
        {
            if (!node || std::uncaught_exceptions() <= uncaught) return;
            if (node->getParent())
                node->getParent()->RemoveNode(node, true);
            else
                delete node;
        }
    } undone{node};
    Breathe();
    bool loadFailed = false;
    if (node && !zrerr()) {
        if (!node->IsKindOf(zrProject::getStaticClassInfo())) {
            CodeError("You can only open a node of type zrProject", "zrutils/ui/zrprojman", 84);
            delete node;
            return false;
        }
        zrProjectNode* parent = OnFindParentForNode(node);
        if (!parent || !parent->AddNode(node)) {
            delete node;
            node = nullptr;
        } else {
            zrNameSpace* ns = node->GetNameSpace();
            if (ns) ns->PrepareToLoad();
            loadFailed = !static_cast<zrProject*>(node)->LoadFromFile(fileName);
        }
    }
    ZRString syntax;
    bool hadSyntax = false;
    if (zrerr() == ZRERR_SYNTAX) {
        hadSyntax = true;
        syntax = zrerr().chars(true);
    }
    if (node && (zrerr() || loadFailed)) {
        if (node->getParent())
            node->getParent()->RemoveNode(node, true);
        else
            delete node;
        node = nullptr;
    }
    if (node) {
        node->Prepare();
        node->RefreshUnreadBaselines();
        const ZRString missing = tMissingFiles;
        tMissingFiles = "";
        // Preparing may find more that could not be loaded.
        if (hadSyntax || GetSyntaxErrFlag()) {
            ZRString msg;
            if (zrerr()) {
                msg = zrerr().chars(true);
                msg += "\n\n";
            }
            msg +=
                "Parts of the project could not be loaded due to syntax errors.\n"
                "See the Warnings window for details.";
            // What was not read, named with its line: the reply says it,
            // not only the Warnings window.
            if (syntax.Empty()) syntax = GetSyntaxErrText();
            if (!syntax.Empty()) {
                msg += "\n\n";
                msg += syntax;
            }
            zrerr().reset();
            zrerr().set(1, "%s%s", missing.Chars(), msg.Chars());
        } else if (!missing.Empty()) {
            ZRString msg = missing;
            if (zrerr()) {
                msg += zrerr().chars(true);
                zrerr().reset();
            }
            msg += "\nThe project was opened without the files it names that could not be found.";
            zrerr().set(1, "%s", msg.Chars());
        }
        node->mPrepared = true;
        Breathe();
        ZRString name = fileName;
        mEventNode.RaiseEvent(NODEEVT_PROJECT_OPENED, node, &name);
        return true;
    }
    if (!zrerr()) zrerr().set("Sorry, the file was not successfully loaded.\n");
    return false;
}

zrProjectNode* zrProjectManager::OnOpenFile(const ZRString& fileName, const ZRString& nodeName)
{
    FBuff file;
    file.LoadFile(fileName.Chars());
    if (zrerr()) return nullptr;
    // A material database opened as a project: say what the file is and
    // how a project uses it, rather than only that it did not load.
    if (FILE* f = std::fopen(fileName.Chars(), "rb")) {
        char head[16] = {0};
        const size_t got = std::fread(head, 1, sizeof head - 1, f);
        std::fclose(f);
        if (got >= 10 && std::strncmp(head, "<materbase", 10) == 0) {
            zrerr().set(
                "%s is a material database, not a project.\n"
                "A project's nodes take their materials from it: name it as a node's material database "
                "(its setmaterbase(\"file\") command), or open it with the Materials Inspector.\n",
                fileName.Chars());
            return nullptr;
        }
    }
    TextBlock block;
    if (!LoadNodeBlock(file, block, fileName)) return nullptr;
    TBlockSig sig;
    zrGetBlockSignature(block, &sig);
    zrProjectNode* node = CreateNodeForTextBlock(sig);
    if (!node) {
        zrerr().set("Unrecognised project node type: %s", block.getHeader());
        return nullptr;
    }
    const ZRString name = nodeName.Empty() ? ZRString(block.getName()) : nodeName;
    if (!zrIsNodeNameValid(name)) {
        zrerr().set(1000, "invalid name %s.\n", name.Chars());
        delete node;
        return nullptr;
    }
    if (FindNode(name, nullptr, nullptr)) {
        zrerr().set(1000, "An object with name %s already exists.\n", name.Chars());
        delete node;
        return nullptr;
    }
    node->setName(name);
    return node;
}

bool zrProjectManager::ProjectClose(zrProject* project)
{
    const zrProjectRunScope run(false);  // as for ProjectOpen
    if (!project || !project->CanEnClose()) return false;
    bool mayClose = true;
    mEventNode.RaiseEvent(NODEEVT_PROJECT_CLOSING, project, &mayClose);
    if (!mayClose) return false;
    Breathe();
    if (project->getParent())
        project->getParent()->RemoveNode(project, true);
    else
        delete project;
    // Warnings its calculations collected and nobody showed go with it:
    // they must not surface in the next project's calculation.
    calcDiagnostics.reset();
    return true;
}

bool zrProjectManager::ProjectCloseAll()
{
    const zrProjectRunScope run(false);  // as for ProjectOpen
    // A project that refuses to close ends the operation (never retried).
    while (mSubnodes->size() > 0) {
        zrProjectNode* first = (*mSubnodes)[1];
        if (!first->IsKindOf(zrProject::getStaticClassInfo())) {
            CodeError("The child of zrProjectManager should be a zrProject!", "zrutils/ui/zrprojman", 165);
            return false;
        }
        if (!ProjectClose(static_cast<zrProject*>(first))) return false;
    }
    return true;
}

ZRString zrProjectManager::getProjectWildcard(bool all)
{
    ZRString entries, patterns;
    List<zrMetaData*>& l = mTable.getMetaData();
    for (int i = 1; i <= l.size(); ++i) {
        zrMetaData* e = l[i];
        if (e->suffix.Empty()) continue;
        entries += "|" + e->label + " files (*." + e->suffix + ")|*." + e->suffix;
        patterns += "*." + e->suffix + ";";
    }
    if (!patterns.Empty()) patterns.RemoveLast();
    if (all) return "All application files (" + patterns + ")|" + patterns + entries + "|All files (*.*)|*.*";
    if (!entries.Empty()) entries.Remove(0, 1);
    return entries;
}

zrProject* zrProjectManager::FindNodeByFilename(zrProjectNode* from, const ZRString& fileName) const
{
    if (!from) return nullptr;
    if (from->IsKindOf(zrProject::getStaticClassInfo()) &&
        FCompare(static_cast<zrProject*>(from)->getFilename(), fileName) == 0)
        return static_cast<zrProject*>(from);
    for (int i = 1; i <= from->getNodes().size(); ++i) {
        zrProject* p = FindNodeByFilename(from->getNodes()[i], fileName);
        if (p) return p;
    }
    return nullptr;
}

zrProject* zrProjectManager::FindNodeByFilename(const ZRString& fileName) const
{
    return FindNodeByFilename(const_cast<zrProjectManager*>(this), fileName);
}

zrProjectNode* zrProjectManager::OnFindParentForNode(zrProjectNode*) { return this; }

zrProjectNode* zrProjectManager::CreateNodeForTextBlock(const TBlockSig& sig)
{
    zrMetaData* e = mTable.FindMetaDataByBlockType(ZRString(sig.type ? sig.type : ""));
    if (!e || !e->classInfo) return nullptr;
    ZRObject* o = e->classInfo->CreateObject();
    if (o && !o->IsKindOf(zrProjectNode::getStaticClassInfo())) {
        delete o;
        return nullptr;
    }
    return static_cast<zrProjectNode*>(o);
}

ZRString zrProjectManager::GenerateNewName(const ZRString& base)
{
    static int counter = 0;
    ZRString s;
    s.sprintf("%s %d", base.Chars(), ++counter);
    return s;
}

ZRString getCacheFileName(const ZRString& projectFile)
{
    const std::string f = projectFile.Chars();
    const size_t cut = f.find_last_of("/\\]");
    std::string folder, name;
    char sep = '/';
    if (cut != std::string::npos) {
        folder = f.substr(0, cut);
        name = f.substr(cut + 1);
        if (f[cut] != ']') sep = f[cut];
    } else if (f.size() >= 2 && f[1] == ':' && ((f[0] >= 'A' && f[0] <= 'Z') || (f[0] >= 'a' && f[0] <= 'z'))) {
        folder = f.substr(0, 2) + ".";
        name = f.substr(2);
    } else {
        name = f;
    }
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        name += "_.sta";
    else
        name = name.substr(0, dot) + "_" + name.substr(dot + 1) + ".sta";
    if (folder.empty() && cut == std::string::npos) return ZRString(name.c_str());
    return ZRString((folder + sep + name).c_str());
}
