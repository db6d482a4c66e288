// The synthetic propagation constant of a mode: a real solver's β is real
// even when the guide absorbs, and β + i alpha/2 needs the mode's
// attenuation.  This object makes sure alpha exists for the mode's current
// solution; the copy of the mode's waveguide checksum it keeps is persisted
// with the mode.
#ifndef TESSOLAN_ENGINES_WGSYNTHBETA_H
#define TESSOLAN_ENGINES_WGSYNTHBETA_H

#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrupdatable.h"

class wgEval;
class wgCalcEngine;
class wgCalcEngineHandle;

class wgEVsynthBeta : public Updatable {
public:
    static zrClassInfo cinfo_wgEVsynthBeta;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgEVsynthBeta; }
    zrClassInfo* getClassInfo() const override;

    wgEVsynthBeta() = default;
    // The mode link is set by the owning mode; the engine and the handle
    // are borrowed for one update and never copied.
    wgEVsynthBeta(const wgEVsynthBeta& o);
    wgEVsynthBeta& operator=(const wgEVsynthBeta& o);
    ~wgEVsynthBeta() override;

    CheckSum modeSum;                      // the mode's waveguide checksum (level 2)
    wgEval* mode = nullptr;                // back link, not owned
    wgCalcEngine* engine = nullptr;        // the engine of the evaluation, borrowed
    wgCalcEngineHandle* handle = nullptr;  // the list's handle while the list updater declares this

protected:
    // Inputs: modeSum, the mode's profile resolution and the mode itself.
    void OnDeclareChildren(DepTreeEvent& event) override;
    // The mode's attenuation (mode-data request 2) under the engine's lock;
    // nothing for a complex solver (its β carries the loss) or when alpha is
    // known.
    void OnEvaluate() override;
};

#endif
