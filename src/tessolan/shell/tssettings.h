// The program's own calculation and display settings: one record with the
// built-in defaults, read from the settings file at start-up and written
// back at exit.  The calculation code reads its copies (engines/wgsettings.h),
// which tsApplySettings refreshes.
#ifndef TESSOLAN_SHELL_TSSETTINGS_H
#define TESSOLAN_SHELL_TSSETTINGS_H

class wxConfigBase;

struct tsSettingsRecord {
    int evalType = 1;             // "evaltype": 0 propagation constant, 1 effective index
    int msgLevelWork = 1;         // working copy of the message level
    int debugLevelWork = 0;       // working copy of the debug level
    int rootIterLimit = 100;      // iteration limit when homing on a root
    int homerOpt = 1;             // "homer_opt": 0 fast, 1 stable
    int maxCpuCores = 4;          // "maxCpuCores"
    double defaultLambda = 1.55;  // "defaultLambda"
    double errlim = 1e-12;        // "errlim"
    int mapScheme = 0;            // "wgsolvermapscheme"
    int mapSchemeBipolar = 9;     // "wgsolvermapschemebipolar"
    int modeRamCache = 0;         // "maxvmpcachesize"
};

extern tsSettingsRecord tsSettings;
extern int tsMsgLevel;    // "msglevel", the stored value
extern int tsDebugLevel;  // "debug", the stored value

// Most worker threads a setting may ask for.
enum { TS_MAX_CPU_CORES = 1024 };

// Reads the ten keys (each missing or ill-typed key keeps its value) and
// validates: errlim outside [1e-12, 0.1) and a negative defaultLambda are
// reset with a warning.  The level working copies follow the stored levels.
void tsReadSettingsKeys(wxConfigBase& c);
void tsWriteSettingsKeys(wxConfigBase& c);
// Resets errlim with its warning when it is out of range.
void tsValidateErrlim();
// Copies the record into the calculation code's settings.
void tsApplySettings();

#endif
