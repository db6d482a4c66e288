// The program's own calculation and display settings: one record with the
// built-in defaults, read from the settings file at start-up and written
// back at exit.  The values that the calculations read at any time (display
// type, wavelength of new nodes, tolerance, root finder, iteration limit)
// are the calculation code's own variables (engines/wgsettings.h), bound
// here by reference: the settings file, the published "app" variables, the
// settings dialog and the solvers see one value, and a change acts at once.
// The level working copies and the cache size are copied by tsApplySettings.
#ifndef TESSOLAN_SHELL_TSSETTINGS_H
#define TESSOLAN_SHELL_TSSETTINGS_H

class wxConfigBase;

struct tsSettingsRecord {
    int& evalType;                // "evaltype": 0 propagation constant, 1 effective index
    int msgLevelWork = 1;         // working copy of the message level
    int debugLevelWork = 0;       // working copy of the debug level
    int& rootIterLimit;           // iteration limit when homing on a root
    int& homerOpt;                // "homer_opt": 0 fast, 1 stable
    int maxCpuCores = 4;          // "maxCpuCores"
    double& defaultLambda;        // "defaultLambda"
    double& errlim;               // "errlim"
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
// The ranges a value stored through the command language must keep.
inline bool tsErrlimInRange(double v) { return v >= 1e-12 && v < 0.1; }
inline bool tsHomerOptInRange(int v) { return v == 0 || v == 1; }
// Copies the record into the calculation code's settings.
void tsApplySettings();

#endif
