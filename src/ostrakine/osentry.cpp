#include "ostrakine/osentry.h"

#include "ostrakine/ostrakinenode.h"
#include "zrcore/object/zrversion.h"
#include "zrcore/project/zrproject.h"

namespace {

// Its address is the module's identity.
char gModuleTag;

const char kRequiredCore[] = "zrcore(39.1)";
const char kRequiredToolkit[] = "wxwindows(2.8)";

class InfoClassOptimiserNode : public zrProjectNodeInfoClass {
public:
    zrProjectNodeInfo GetInfo() const override
    {
        zrClassInfo* none[] = {nullptr};
        return zrProjectNodeInfo(OptimiserNode::getStaticClassInfo(), none, OptimiserNode::getTextBlockSignature(),
                                 "OSTRAKINE optimiser", 0, "");
    }
};

// The node's window is the plug-in's GUI half: its view class and the
// standard tree item are looked up by name, so that this half needs no
// toolkit header; a headless build has neither and the type stays without
// a window.
class ViewInfoClassOptimiserNode : public zrProjectNodeViewInfoClass {
public:
    zrProjectNodeViewInfo GetInfo() const override
    {
        return zrProjectNodeViewInfo(OptimiserNode::getStaticClassInfo(), FindClass("OptimiserNodeView"),
                                     FindClass("zrTNView"), "ostrakine", nullptr, "optdialogswxr", nullptr,
                                     &OstrakineHandle);
    }
};

}  // namespace

zrname__* OstrakineHandle = reinterpret_cast<zrname__*>(&gModuleTag);

zrProjectNodeInfoClass& OstrakineNodeInfo()
{
    static InfoClassOptimiserNode info;
    return info;
}

zrProjectNodeViewInfoClass& OstrakineViewInfo()
{
    static ViewInfoClassOptimiserNode info;
    return info;
}

const char* CheckHostVersion(const char** hostVersions, osVersionCheckFn check, const char* required)
{
    if (check)
        if (const char* r = check(required)) return r;
    // A host that registered the library with another major version; the
    // host's texts are bounded by the loader's list, which ends with null.
    for (int i = 0; hostVersions && hostVersions[i] && i < 100000; ++i)
        if (const char* r = CheckDllVersion(hostVersions[i], required, true)) return r;
    return nullptr;
}

void OstrakineInit(PluginInfo& info, const char** hostVersions, const char*& error, osVersionCheckFn coreCheck,
                   osVersionCheckFn toolkitCheck)
{
    if (!error) {
        error = CheckHostVersion(hostVersions, coreCheck, kRequiredCore);
        if (!error) error = CheckHostVersion(hostVersions, toolkitCheck, kRequiredToolkit);
        if (!error) {
            OstrakineNodeInfo().Register();
            OstrakineViewInfo().Register();
        }
    }
    // Also on failure: the loader names the plug-in in its message.
    info.name = "Ostrakine 1.5.1";
    info.description = "The generic optimisation tool";
}

void zrInitPlugin(PluginInfo& info, const char** hostVersions, const char*& error, void*)
{
    OstrakineInit(info, hostVersions, error, CheckZrcoreDll, CheckWxwindowsDll);
}
