// The non-graphical half of the application object: the command language's
// object "app", the registry of library version checks, the loaded
// plug-ins, the one command object of the process, the project manager and
// the start-up, material and working directories.
#ifndef ZRCORE_APP_ZRAPPBASE_H
#define ZRCORE_APP_ZRAPPBASE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrobject.h"

class zrCommandObject;
class zrProjectManager;

// One registered library: its version text ("name(major.minor)", stored as
// a pointer, so it must live as long as the application) and the check that
// answers null when the library satisfies the text, else the message that
// ends the program.
struct zrDLLInfo {
    const char* (*check)(const char* versionText);
    const char* versionText;
};

// What a plug-in reports about itself.
struct PluginInfo {
    ZRString name;         // name and version as shown
    ZRString description;  // one line
};

// The entry every plug-in exports with C linkage under the name
// "zrInitPlugin": the host passes an empty PluginInfo, its registered
// version texts ending with a null entry, a null error text and its context
// pointer; on failure the plug-in sets the error text (valid until the host
// has printed it).
typedef void (*zrInitPluginFn)(PluginInfo& info, const char** hostVersions, const char*& error, void* context);
#define ZR_PLUGIN_ENTRY_NAME "zrInitPlugin"

class zrAppBase : public ZRObject {
public:
    zrAppBase();
    ~zrAppBase() override;
    zrAppBase(const zrAppBase&) = delete;
    zrAppBase& operator=(const zrAppBase&) = delete;

    void OnPublish() override;

    static zrCommandObject& getCommandObj() { return *m_commandObject; }
    static zrCommandObject* getCommandObjPtr() { return m_commandObject; }
    zrProjectManager* getProjectManager() const { return mProjectManager; }
    // Takes ownership (the destructor deletes it).
    void setProjectManager(zrProjectManager* pm) { mProjectManager = pm; }
    const List<PluginInfo>& getLoadedPluginInfo() const { return mPlugins; }

    void setCPUPriority(int p) { mCPUPriority = p; }
    int getCPUPriority() const { return mCPUPriority; }

    // The label of the project tree's root; ends the process with a code
    // error before the project manager exists.
    void setProjectRootName(const ZRString& name);

    void RegisterDLL(const char* versionText, const char* (*check)(const char*));
    // Runs every registered check in order; the first message ends the
    // program through exitfn(1, message).
    void CheckDlls();
    const List<zrDLLInfo>& getRegisteredDLLs() const { return *mDLLs; }

    // Loads the plug-ins of the running program's folder.
    bool LoadPlugins(void* context);
    // The same for a given folder.  At most MaxPluginFiles "*.plugin" names
    // are looked at, however many the folder holds; other files do not count.
    bool LoadPluginsFrom(const ZRString& folder, void* context);
    enum { MaxPluginFiles = 256 };

    ZRString& getStartupDir() { return mStartupDir; }
    ZRString& getMaterialDir() { return mMaterialDir; }
    ZRString& getWorkingDir() { return mWorkingDir; }

protected:
    static zrCommandObject* m_commandObject;
    char** mArgv = nullptr;

private:
    int mCPUPriority = 0;
    ZRString mStartupDir;
    ZRString mMaterialDir;
    ZRString mWorkingDir;
    zrProjectManager* mProjectManager = nullptr;
    List<zrDLLInfo>* mDLLs;
    List<PluginInfo> mPlugins;
};

ZRCORE_API_END
#endif
