// The mode list's search side: the context every mode search reports
// through, and the sink that files each mode found.
#ifndef TESSOLAN_ENGINES_WGEVLIST_H
#define TESSOLAN_ENGINES_WGEVLIST_H

#include <cstdint>

#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/waveguides/wgmodelist.h"
#include "zrcore/base/zrlock.h"

class wgCalcEngine;
class wgEVlistImpl;

struct wgBasisSetContext {
    wgZidodParms zidod;
    int32_t nFound = 0, first = 0, last = 0;
    wgEVlistImpl* list = nullptr;
    wgCalcEngine* engine = nullptr;
    void* cxScan = nullptr;  // the complex scan's context while it runs
};


// The mode list the engines fill: the waveguide's wgEVlist with its
// settings, its material database and its own engine-cache handle.
class wgEVlistImpl : public wgEVlist {
public:
    wgEVlistImpl();
    wgEVlistImpl(const wgEVlistImpl&) = delete;
    wgEVlistImpl& operator=(const wgEVlistImpl&) = delete;
    ~wgEVlistImpl() override;

    // The waveguide's interface.
    void SetWGuide(WGuide* guide, Materbase* db) override;
    void SetMaterbase(Materbase* db) override;
    Materbase* GetMaterbase() const override { return materbase; }
    void Clear() override;
    void CopySettingsFrom(zrNameSpace* ns, const wgEVlist& src) override;
    bool ReadSettingsTB(TextBlock& block) override;
    void WriteSettingsTB(TextBlock& block) override;
    void ResetSolver() override;
    void SetProfileGrid(int nx, int ny) override;
    void SetPolish(bool on) override { polishOnUpdate = on; }
    bool GetPolish() const override { return polishOnUpdate; }
    bool GetPolishReady() const override { return polishReady; }
    void ClearPolishReady() override { polishReady = false; }

    WGuide* GetWGuide() const { return guide; }
    // The solver parameters in force.
    const wgSolverParms& GetSolverParms() const { return svp.FindActive(); }
    wgZidodSettings GetSettings() const;
    void SetSettings(const wgZidodSettings& s);

    // Replaces the list's own handle under the list's lock.
    void SetEngineCache(const wgCalcEngineHandle& h);
    // Waits until no one is replacing the list's handle.
    void WaitUnlocked();
    wgEngineCache** EngineCacheRef() { return &engineHandle.cache; }

    wgSolverParms svp;
    wgZidodParms mlp;
    std::unique_ptr<TextBlock> settingsBlock;
    bool polishOnUpdate = false, polishReady = false;
    wgCalcEngineHandle engineHandle;
    zrSpinLock lock;

private:
    // Parts the list's cache from the list and its waveguide (handles that
    // still hold it keep working engines, which no longer see the
    // waveguide) and drops the list's own reference.
    void DetachCache();

    WGuide* guide = nullptr;        // the owning waveguide; not owned
    Materbase* materbase = nullptr; // one reference held
};

// Makes waveguides create their mode lists as wgEVlistImpl.  Called once at
// start-up, before any waveguide is made.
void wgInstallEVlistFactory();

#endif
