#include "tessolan/shell/tssettings.h"

#include <wx/config.h>

#include "tessolan/devices/gdsoptions.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"

tsSettingsRecord tsSettings{wgEvalType, 1, 0, wgRootIterLimit, wgHomerOpt, 4, wgDefaultLambda, wgErrLim, 0, 9, 0};
int tsMsgLevel = 1;
int tsDebugLevel = 0;

namespace {
void ReadInt(wxConfigBase& c, const char* key, int& v)
{
    long x = 0;
    if (c.Read(key, &x)) v = int(x);
}
void ReadDouble(wxConfigBase& c, const char* key, double& v)
{
    double x = 0;
    if (c.Read(key, &x)) v = x;
}

// The settings file as the headless code's settings see it (keys may name
// a sub-group: "group/key").
class ConfigStore : public zrSettingsStore {
public:
    explicit ConfigStore(wxConfigBase& config) : c(config) {}
    bool ReadBool(const char* key, bool def) override
    {
        bool v = def;
        return c.Read(key, &v) ? v : def;
    }
    int ReadInt(const char* key, int def) override
    {
        long v = 0;
        return c.Read(key, &v) ? int(v) : def;
    }
    ZRString ReadString(const char* key, const char* def) override
    {
        wxString v;
        return c.Read(key, &v) ? ZRString(v.utf8_str().data()) : ZRString(def);
    }
    void WriteBool(const char* key, bool value) override { c.Write(key, value); }
    void WriteInt(const char* key, int value) override { c.Write(key, long(value)); }
    void WriteString(const char* key, const char* value) override { c.Write(key, wxString::FromUTF8(value)); }

private:
    wxConfigBase& c;
};
}  // namespace

void tsValidateErrlim()
{
    if (!tsErrlimInRange(tsSettings.errlim)) {
        wlprintf("WARNING: errlim has silly value. So have reset it to 1e-12\n");
        tsSettings.errlim = 1e-12;
    }
}

void tsReadSettingsKeys(wxConfigBase& c)
{
    ReadDouble(c, "defaultLambda", tsSettings.defaultLambda);
    ReadDouble(c, "errlim", tsSettings.errlim);
    ReadInt(c, "homer_opt", tsSettings.homerOpt);
    ReadInt(c, "evaltype", tsSettings.evalType);
    ReadInt(c, "maxCpuCores", tsSettings.maxCpuCores);
    ReadInt(c, "debug", tsDebugLevel);
    ReadInt(c, "msglevel", tsMsgLevel);
    ReadInt(c, "wgsolvermapscheme", tsSettings.mapScheme);
    ReadInt(c, "wgsolvermapschemebipolar", tsSettings.mapSchemeBipolar);
    ReadInt(c, "maxvmpcachesize", tsSettings.modeRamCache);
    tsSettings.msgLevelWork = tsMsgLevel;
    tsSettings.debugLevelWork = tsDebugLevel;
    tsValidateErrlim();
    if (tsSettings.defaultLambda < 0) {
        wlprintf("WARNING: defaultlambda has silly value. So have reset it to 0\n");
        tsSettings.defaultLambda = 0;
    }
    ConfigStore store(c);
    GetGdsiiOptions().Read(store);
    // The charting library starts here, with the chart defaults of the
    // same settings.
    zvInitialise(c, "Zentavis", "", &zrerr());
}

void tsWriteSettingsKeys(wxConfigBase& c)
{
    c.Write("defaultLambda", tsSettings.defaultLambda);
    c.Write("errlim", tsSettings.errlim);
    c.Write("homer_opt", long(tsSettings.homerOpt));
    c.Write("evaltype", long(tsSettings.evalType));
    c.Write("maxCpuCores", long(tsSettings.maxCpuCores));
    c.Write("debug", long(tsDebugLevel));
    c.Write("msglevel", long(tsMsgLevel));
    c.Write("wgsolvermapscheme", long(tsSettings.mapScheme));
    c.Write("wgsolvermapschemebipolar", long(tsSettings.mapSchemeBipolar));
    c.Write("maxvmpcachesize", long(tsSettings.modeRamCache));
    ConfigStore store(c);
    GetGdsiiOptions().Write(store);
    zvWriteOptions(c, "Zentavis");
}

void tsApplySettings()
{
    wgMsgLevel = tsSettings.msgLevelWork;
    wgDebugLevel = tsSettings.debugLevelWork;
    // "moderamcache": megabytes of mode profiles kept in memory (0: no limit).
    wgSetVMPMemoryLimit(tsSettings.modeRamCache);
}
