// The mode list's search side: the context every mode search reports
// through, and the sink that files each mode found.
#ifndef TESSOLAN_ENGINES_WGEVLIST_H
#define TESSOLAN_ENGINES_WGEVLIST_H

#include <cstdint>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/waveguides/wgmodelist.h"
#include "tessolan/engines/wgeval.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrlock.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/object/zrupdatable.h"

class wgCalcEngine;
class wgEVlistImpl;
class wgEVlistScanner;

struct wgBasisSetContext {
    wgZidodParms zidod;
    int32_t nFound = 0, first = 0, last = 0;
    wgEVlistImpl* list = nullptr;
    wgCalcEngine* engine = nullptr;
    void* cxScan = nullptr;  // the complex scan's context while it runs
};


// One element of a mode list: the mode and its state.
class wgActiveEVtype : public ZRObject {
public:
    enum { INACTIVE = 0, ACTIVE = 1, BAD = 2 };
    wgActiveEVtype() = default;
    wgActiveEVtype(const wgEval& m, int s) : eval(m), state(s) {}
    wgActiveEVtype(const wgActiveEVtype& o) : ZRObject(o), eval(o.eval), state(o.state) {}
    // Entries that enter overlaps: INACTIVE and ACTIVE.
    bool IsUsable() const { return state == INACTIVE || state == ACTIVE; }
    wgActiveEVtype& operator=(const wgActiveEVtype& o)
    {
        ZRObject::operator=(o);
        eval = o.eval;
        state = o.state;
        return *this;
    }
    // The mode's own items directly on the element, and "state".
    void OnPublish() override;
    wgEval eval;
    int32_t state = INACTIVE;
};

// The keys that decide whether a mode belongs to the current settings,
// from a waveguide checksum g (the mode's srcCheckSum, or the list's
// waveguide at level 5).  The settings key decides which stored modes an
// update may keep; the state key whether a mode is consistent with the list.
CheckSum wgEvalSettingsKey(const wgSolverParms& p, const wgZidodParms& m, const CheckSum& g);
CheckSum wgEvalStateKey(const wgSolverParms& p, const CheckSum& g);

// The list's consistency with its settings and waveguide: BAD modes are
// re-judged on each evaluation.
class wgEVlistState : public Updatable {
public:
    explicit wgEVlistState(wgEVlistImpl* l) : list(l) {}
    wgEVlistImpl* list;  // owner

protected:
    void OnDeclareChildren(DepTreeEvent& ev) override;
    void OnEvaluate() override;
};

// Brings the list up to date: keeps what the settings still allow,
// searches only the part of the eigenvalue range not covered before.
class wgEVlistGenerator : public Updatable {
public:
    explicit wgEVlistGenerator(wgEVlistImpl* l) : list(l) {}
    wgEVlistImpl* list;  // owner

protected:
    void OnDeclareChildren(DepTreeEvent& ev) override;
    void OnEvaluate() override;
    void OnReset() override;
};

// The field profiles of the list's active modes, brought up to date in one
// step at the list's resolution (the modes themselves kept current first).
class wgEVlistProfiles : public Updatable {
public:
    explicit wgEVlistProfiles(wgEVlistImpl* l) : list(l) {}
    wgEVlistImpl* list;  // owner

protected:
    void OnDeclareChildren(DepTreeEvent& ev) override;
    void OnEvaluate() override;
};

// The attenuation of the list's active modes of real solvers, for their
// synthetic propagation constants β + i alpha/2.
class wgEVlistSynthBetas : public Updatable {
public:
    explicit wgEVlistSynthBetas(wgEVlistImpl* l) : list(l) {}
    wgEVlistImpl* list;  // owner

protected:
    void OnDeclareChildren(DepTreeEvent& ev) override;
    void OnEvaluate() override;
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
    bool GetGeneratorSettings(double& lambda, NEPOptions& options) const override;

    // The settings, modes, bookkeeping, stored checksums, cached overlaps,
    // orthogonality error and database of o; the waveguide, the engine
    // handle and the list's own object identity stay.  Nothing for o = this.
    void CopyFrom(const wgEVlistImpl& o);

    WGuide* GetWGuide() const { return guide; }
    // The solver parameters in force.
    const wgSolverParms& GetSolverParms() const { return svp.FindActive(); }
    wgZidodSettings GetSettings() const;
    void SetSettings(const wgZidodSettings& s);
    // Completes the list's own solver parameters where they cannot serve
    // its waveguide: an id without the options its solver needs for this
    // kind of guide, or a solver text the solver cannot use (an empty one
    // after a change of solver, or one a file brought in).  The solver's
    // own limits give the values (its defaults for what is missing), and
    // the change is printed.  Parameters inherited from a parent are left
    // alone.  True when something was changed.
    bool CompleteSolverParms();

    // Replaces the list's own handle under the list's lock.
    void SetEngineCache(const wgCalcEngineHandle& h);
    // Waits until no one is replacing the list's handle.
    void WaitUnlocked();
    wgEngineCache** EngineCacheRef() { return &engineHandle.cache; }

    // ---- modes (1-based, descending real part of β²)
    int NModes() const { return modes.size(); }
    wgActiveEVtype& Mode(int i) { return modes[i]; }
    // The mode's state key and waveguide checksum agree with the list's.
    bool IsEvalCurrent(const wgEval& m);
    // The settings key of a stored or new mode under the list's settings.
    CheckSum ModeSettingsKey(const wgEval& m) const;
    // The list's waveguide checksum at level 5 (empty without a waveguide).
    CheckSum GuideKey() const;
    void SetEvalState(int i, bool activate);
    // Removes mode i, keeping the consistent range valid.
    void RemoveEval(int i);
    int nActiveEVs() const;
    int getActiveEVIdx(int n) const;
    wgEval* getActiveEV(int n);
    // The active modes in list order (1..nActiveEVs; empty when none), in
    // one pass over the list.
    void getActiveEVs(Array1d<wgEval*>& out);
    // Inserts the mode unless an equal one is stored: its index, -1 for a
    // duplicate (lastIndex then names it), 0 when an error stopped it.
    int AddEval(wgEval& m, bool active, bool consistent);
    // The first stored mode equal to m (deep test), or 0.
    int FindEval(const wgEval& m);

    // The mutual field overlaps of all entries (n x n); pairs involving a
    // BAD entry are (1e50, 0).  special: the engine's own overlaps (its
    // second matrix).  Errors of engines and profiles end the computation.
    void CalcOverlapMatrix(Matrix<cx>& out, bool special);
    // The largest off-diagonal overlap magnitude into evlisterr; the error
    // "found no consistent modes" without a usable pair.
    void CalcEvlistErr(bool special);

    // ---- persistence and export
    void OnSaveState(FILE* f) override;
    // Fails (the list left empty, its state and generator reset) on any
    // inconsistency; counts are bounded by the bytes the file holds.
    bool OnLoadState(FILE* f, int version) override;
    void ResetConsistentRange();
    bool ExportText(const char* path);
    // ---- publishing: "nevals", "list", "mlp", "svp", "evlisterr",
    // "calcevlisterr", "polishevs", "update", "unalloc", "setstate"
    void OnPublish() override;
    double evlisterr = 0;

protected:
    void OnReset() override;

public:
    int32_t lastIndex = 0;
    CheckSum rangeKey;
    bool openTop = false;
    int32_t rangeStart = 0, rangeEnd = 0;
    wgEVlistState state{this};
    wgEVlistGenerator generator{this};
    wgEVlistProfiles profiles{this};
    wgEVlistSynthBetas synthBetas{this};
    // The outcome of the last calcevlisterr, which evlisterr is the result
    // of (zrPublishFills), over the modes it is computed from.
    zrResultFill evlisterrFill{&generator};

    // Searches the range of m with solver p through h's engine (stored
    // modes inside the known range are re-registered, not solved again).
    void AddEvs(wgCalcEngineHandle& h, const wgZidodParms& m, const wgSolverParms& p, wgProgressSink progress);
    // Before a search of the settings whose key is key: the modes found
    // with other settings go (they are no modes of these settings, and a
    // mode found again must not be merged into one of them), those of
    // these settings wait, inactive, to be found again.  A list's update
    // and the mode finder's Build list both start so.
    void KeepModesOfSettings(const CheckSum& key);
    // The number of modes whose settings key is not key.
    int ModesOfOtherSettings(const CheckSum& key) const;
    // After a search: no more active modes than maxn asks for (0: any).
    void LimitActiveModes(int maxn);
    // Refines every stored mode from itself and files it again.
    void PolishEvals();
    // The "update" command: brings the generator up to date.
    void UpdateModes() { generator.Update(nullptr); }
    void MarkChanged() { mStateChanged = true; }

    wgSolverParms svp;
    wgZidodParms mlp;
    std::unique_ptr<TextBlock> settingsBlock;
    bool polishOnUpdate = false, polishReady = false;
    // Overlaps between the active modes, cached by the propagation code;
    // emptied whenever the modes may have changed.  The two difference
    // matrices belong to the scanners and are neither copied nor emptied.
    Matrix<cx> overlapData, mDiffCo, mDiffContra;
    // How far the active modes sampled on their profile grid are from
    // orthonormal (the largest |<m_i, m_j> - delta_ij|), cached by the
    // propagation code with overlapData; negative until computed.
    double sampledDefect = -1;
    double scanPosition = 0;  // handed to a scanner that tracks the modes
    // While set, the list's modes are the scanner's modes at scanPosition
    // (a taper's slice), not a search of their own; not owned.
    wgEVlistScanner* scanner = nullptr;
    // Predicted beta^2 of this list's modes (a taper's cross-section: the
    // mean of its two neighbours' modes), taken by the next full search,
    // which then starts from them (the engine's FindModesNear) and runs
    // the plain search where that cannot vouch for the list.
    std::vector<double> predictedModes;
    // A taper's cross-section: the modes carry only what the taper uses;
    // with a TE-fraction window that takes every mode the fraction is not
    // computed (it reads as not calculated).
    bool crossSection = false;
    wgCalcEngineHandle engineHandle;
    zrSpinLock lock;

private:
    // Parts the list's cache from the list and its waveguide (handles that
    // still hold it keep working engines, which no longer see the
    // waveguide) and drops the list's own reference.
    void DetachCache();

    List<wgActiveEVtype> modes;
    WGuide* guide = nullptr;         // the owning waveguide; not owned
    Materbase* materbase = nullptr;  // one reference held
};

// Searches of mode lists with predicted modes since the program started:
// those the predictions served, and those that ran the full search because
// the started search could not vouch for its list.
struct wgStartedSearchCounts {
    long long started = 0, fellBack = 0;
};
wgStartedSearchCounts wgGetStartedSearchCounts();

// The per-mode sink of every search: vets, files and counts the mode;
// false stops the search.
bool wgAddToBasisSet(const wgEval& m, int flag, wgBasisSetContext* c);
// |Δβ| / k0 within which two modes of the same solver settings may be one
// mode; modes of the same solver under different settings (their
// discretisation errors differ) within the wider value, and then only the
// field overlap (deep) makes them one.
constexpr double wgSameModeTolerance = 1e-4;
constexpr double wgSameModeSettingsTolerance = 1e-2;
// One definition of mode identity: guide, wavelength, curvature, solver id
// and the engine's integers (symmetry class and walls: the polarisation)
// equal, β within the gates above, then (deep) exact equality, the
// engine's own comparison, the field overlap, and the eigenvectors.
bool wgIsSameMode(wgCalcEngine* e, const wgEval& a, const wgEval& b, bool deep);
// Inserts a copy into a plain list in descending order of Re β²; with
// refuseEqual -1 when an equal mode is there.
int wgAddToEvalList(List<wgEval>& l, const wgEval& m, wgCalcEngine* e, bool refuseEqual);

// The one-character mark of a mode: " ", "+", "!" for states 0, 1, 2, "x"
// when imprecise or computed for another waveguide definition.
void evStateString(const wgEval& m, int state, char* out, WGuide* g, Materbase* db);
// The value with the format, or "? " for the not-calculated marker -99.
void wgFormatOrUnknown(double v, char* out, size_t size, const char* format);

// Makes waveguides create their mode lists as wgEVlistImpl.  Called once at
// start-up, before any waveguide is made.
void wgInstallEVlistFactory();

#endif
