// The optimiser plug-in module.  The optimiser node and its windows are
// added with the optimiser itself; until then the entry registers nothing
// and only names the plug-in, so that the loader accepts the module quietly.
#include "zrcore/app/zrappbase.h"

extern "C" const char* ostrakineModuleName() { return "ostrakine39_00"; }

extern "C" __attribute__((visibility("default"))) void zrInitPlugin(PluginInfo& info, const char** /*hostVersions*/,
                                                                    const char*& /*error*/, void* /*context*/)
{
    info.name = "Ostrakine 1.5.1";
    info.description = "The generic optimisation tool";
}
