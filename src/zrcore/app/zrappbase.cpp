#include "zrcore/app/zrappbase.h"
#include "zrcore/object/zrcommandbind.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/object/zrversion.h"
#include "zrcore/platform/zrdynlib.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

zrCommandObject* zrAppBase::m_commandObject = nullptr;

zrAppBase::zrAppBase() : mDLLs(new List<zrDLLInfo>) { m_commandObject = nullptr; }

zrAppBase::~zrAppBase()
{
    delete mProjectManager;
    mProjectManager = nullptr;
    delete m_commandObject;
    m_commandObject = nullptr;
    delete mDLLs;
    mPlugins.unalloc();
}

void zrAppBase::setProjectRootName(const ZRString& name)
{
    if (!mProjectManager) {
        CodeError("Project manager object not yet created, in zrApp::setProjectTreeRootName.", __FILE__, __LINE__);
        exitfn(1, "%s", zrerr().chars());
        return;
    }
    mProjectManager->getMetaDataTable().setRootName(name);
}

void zrAppBase::RegisterDLL(const char* versionText, const char* (*check)(const char*))
{
    mDLLs->append(zrDLLInfo{check, versionText});
}

void zrAppBase::CheckDlls()
{
    for (int i = 1; i <= mDLLs->size(); ++i) {
        const zrDLLInfo& d = (*mDLLs)[i];
        if (!d.check) continue;
        const char* msg = d.check(d.versionText);
        if (msg) exitfn(1, "%s", msg);
    }
}

bool zrAppBase::LoadPlugins(void* context)
{
    return LoadPluginsFrom(ZRString(zrPlatformExecutableDir().c_str()), context);
}

namespace {

// The version text of a plug-in file name: skip the characters before the
// first digit (at least one), a run of digits and "a", then "_" and an
// integer.  Empty when the name does not have that form.
std::string PluginVersionOf(const char* fileName)
{
    char ver[64] = "";
    int dummy = 0;
    if (std::sscanf(fileName, "%*[^0-9]%63[0-9a]_%d", ver, &dummy) != 2) return std::string();
    return ver;
}

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

bool zrAppBase::LoadPluginsFrom(const ZRString& folder, void* context)
{
    char major[32] = "";
    std::sscanf(zrCoreVersionText(), "zrcore( %31[^. ]", major);

    std::vector<std::string> names;
    if (!zrPlatformListPlainFiles(folder.Chars(), names, MaxPluginFiles, ".plugin")) {
        wlprintf("plugin dir \"%s\" does not exist", folder.Chars());
        return false;
    }
    bool failed = false;
    for (const std::string& name : names) {
        if (!EndsWith(name, ".plugin")) continue;
        if (PluginVersionOf(name.c_str()) != major) continue;
        const std::string path = std::string(folder.Chars()) + "/" + name;
        void* lib = zrPlatformLoadLibrary(path.c_str());
        if (!lib) continue;
        zrInitPluginFn entry = reinterpret_cast<zrInitPluginFn>(zrPlatformFindSymbol(lib, ZR_PLUGIN_ENTRY_NAME));
        if (!entry) {
            wlprintf("\"%s\" is not a plugin! Ignoring...\n", name.c_str());
            zrPlatformFreeLibrary(lib);
            continue;
        }
        std::vector<const char*> versions;
        for (int i = 1; i <= mDLLs->size(); ++i) versions.push_back((*mDLLs)[i].versionText);
        versions.push_back(nullptr);
        PluginInfo info;
        const char* error = nullptr;
        entry(info, versions.data(), error, context);
        if (error) {
            wlprintf("plugin \"%s\" load failed:\n  %s\n", info.name.Chars(), error);
            zrPlatformFreeLibrary(lib);
            failed = true;
            zrerr().reset();
            continue;
        }
        lprintf("loaded plugin \"%s\"\n", info.name.Chars());
        mPlugins.append(info);
        // The library stays loaded for the life of the process.
    }
    if (failed) zrerr().set(ZRERR_PLUGIN, "a plugin failed to load - see Warnings");
    return true;
}

void zrAppBase::OnPublish()
{
    PublishVar("wdir", mWorkingDir, "current working directory (call getwdir or setwdir first)", true);
    if (mProjectManager) PublishVar("", *mProjectManager, "", false, nullptr);
    zrPublishCommand(this, "showmain", "(): show main window",
                     [](zrAppBase*, ZRCommandArgList&) -> ZRCommandElt { return ZRCommandElt(); });
    zrPublishCommand(this, "setwdir", "(dirpath): set working directory",
                     [](zrAppBase* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString dir = a[1];
                         if (zrerr()) return ZRCommandElt();
                         if (!sSetCWD(dir)) zrerr().set("cannot change to directory \"%s\"\n", dir.Chars());
                         if (!zrerr()) n->getWorkingDir() = sGetCWD();
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "getwdir", "(): get working directory (stored in wdir)",
                     [](zrAppBase* n, ZRCommandArgList&) -> ZRCommandElt {
                         n->getWorkingDir() = sGetCWD();
                         return ZRCommandElt();
                     });
}
