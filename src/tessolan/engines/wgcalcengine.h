// Calc engines: the objects that solve for the modes of one waveguide with
// one method.  Every solver derives from wgCalcEngine through the template
// wgCalcEngineT<T> (T double for real engines, complex for lossy and leaky
// ones) and its two named forms wgRCalcEngine and wgCCalcEngine.  A plain
// wgCalcEngine is the null engine: it finds nothing, refines nothing and
// refuses special overlaps, and the engine cache hands it out whenever a
// solver is unavailable or does not accept the waveguide.
//
// Protocol of every caller:
//  - prepare for one mode: SetCalcParms(mode.solverParms, materbase),
//    SetFromEval(mode, 2), UpdateEngine(); then AmplitudeLine, CalcModeData,
//    getNormFact;
//  - search: SetCalcParms (of the settings SearchSettings makes), UpdateEngine,
//    SetCalcParms again, FindModes with the list's sink;
//  - polish: SetCalcParms, SetFromEval(mode, 0 or 1), FindRoot(mode,
//    wgRootIterLimit, 0);
//  - insert: CheckEval on each new mode (idempotent), then AreEqual.
// A multi-call sequence on a shared engine holds `lock` throughout.
#ifndef TESSOLAN_ENGINES_WGCALCENGINE_H
#define TESSOLAN_ENGINES_WGCALCENGINE_H

#include <complex>
#include <cstdint>
#include <vector>

#include "tessolan/engines/bigdouble.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/engines/wgsolverparms.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrlock.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/project/zrnodeobj.h"

using cx = std::complex<double>;
class WGuide;
class Materbase;
class wgModeData;
class wgSVDstateR;
struct wgBasisSetContext;

// Base of the work spaces engines use to evaluate fields along a line.
class wgFieldLineWS {
public:
    virtual ~wgFieldLineWS() = default;
};

// Ex, Ey, Ez, Hx, Hy, Hz at n+1 points, views into one owned block.
template <class T>
struct wgFieldLineData {
    T* comp[6] = {};
    bool imag[6] = {};            // real engines: component is imaginary
    wgFieldLineWS* ws = nullptr;  // owned per-line engine state
    int points = 0;

    wgFieldLineData() = default;
    wgFieldLineData(const wgFieldLineData&) = delete;
    wgFieldLineData& operator=(const wgFieldLineData&) = delete;
    ~wgFieldLineData() { Free(); }
    // n segments: n+1 points per component, all zero.
    void Alloc(int n);
    void Free();

private:
    T* block = nullptr;
};
using wgFieldLineDataR = wgFieldLineData<double>;
using wgFieldLineDataC = wgFieldLineData<cx>;

// What a mode search reports to its progress sink.
struct ZidodProgress {
    const Array1d<wgSVDstateR>* states = nullptr;
    const Matrix<double>* dW = nullptr;
    int phase = 0;  // 0 start, 1 step, 2 mode delivered
};
// May be null; false asks the search to stop.
using wgProgressSink = bool (*)(const ZidodProgress&);
// Called with each mode found (flag 0); the sink copies what it keeps;
// false stops the search.
using wgModeSink = bool (*)(const wgEval& mode, int flag, wgBasisSetContext* ctx);

constexpr int wgFR_TRACK_ONLY = 1;  // FindRoot flag: track, do not search

class wgCalcEngine : public Updatable {
public:
    static zrClassInfo cinfo_wgCalcEngine;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgCalcEngine; }

    // guideNode null: an engine without a waveguide.
    explicit wgCalcEngine(WGuide* guideNode);
    wgCalcEngine(const wgCalcEngine&) = delete;
    wgCalcEngine& operator=(const wgCalcEngine&) = delete;
    ~wgCalcEngine() override;
    // The registry's factory of the null engine; null when memory runs out.
    static wgCalcEngine* CreateObject(WGuide* guideNode);

    zrClassInfo* getClassInfo() const override;
    void OnDeclareChildren(DepTreeEvent& ev) override;
    bool OnLoadState(FILE* f, int version) override;
    void OnEvaluate() override;

    virtual void UpdateEngine();
    // Resolves svp to the record in force, keeps a copy and the database.
    virtual void SetCalcParms(const wgSolverParms& svp, Materbase* db);
    virtual void GetCalcParms(wgSolverParms& out) const;
    // bcKind 0 keep boundaries, 1 take their types, 2 type, pml, impedance.
    virtual void SetFromEval(const wgEval& mode, int bcKind);
    virtual void StoreInEval(wgEval& mode);
    virtual WGuide* GetSolvedGuide();
    // A mode of solver id 0 means none was found.
    virtual wgEval FindRoot(const wgEval& start, int innerLimit, int flags);
    virtual void FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode, wgBasisSetContext* ctx);
    // The settings FindModes(zp) solves with, made from svp: an engine whose
    // search takes some of them from the mode list (the base takes none)
    // is prepared with these, so that the update before the search is the
    // one the search uses and not one of settings it then replaces.
    virtual void SearchSettings(wgSolverParms& svp, const wgZidodParms& zp, bool report) const;
    // The search of FindModes started from predicted values of beta^2 (the
    // modes of a neighbouring cross-section, descending): each root is
    // found near its prediction, and the list is handed to perMode only
    // when a count of the characteristic function over the whole range
    // shows that it holds the modes FindModes would give.  False, with
    // nothing handed and no error left, where it cannot tell (the caller
    // then runs FindModes); the base never can.
    virtual bool FindModesNear(const std::vector<double>& predicted, const wgZidodParms& zp, wgModeSink perMode,
                               wgBasisSetContext* ctx);
    // The settings of a basis twice as rich as svp's, for an engine whose
    // result is the truncation of an expansion (svp changed, true); the
    // base has none.  What is derived from several solves (a dispersion)
    // is checked against them.
    virtual bool RicherBasis(wgSolverParms& svp) const;
    virtual void CheckEval(wgEval& mode);  // base: the mode is sound
    virtual void CalcModeData(wgModeData& data, int& done);
    // other null: this engine serves both sides.  True iff no error pending.
    virtual bool CalcOverlaps(wgCalcEngine* other, const Array1d<wgEval*>& mine, const Array1d<wgEval*>& theirs,
                              Matrix<cx>& O1, Matrix<cx>& O2, Matrix<cx>& O3, Matrix<cx>& O4, Matrix<cx>& O5,
                              Matrix<cx>& O6, double hTiltSum, double vTiltSum, double xOff, double yOff);
    virtual bool getNormFact(cx& factor);
    virtual int AreEqual(const wgEval& a, const wgEval& b);  // 1 same, 0 different, -1 cannot tell

    WGuide* OwnerGuide() const { return owner; }
    // The waveguide node is going away: the engine keeps its prepared copy
    // and no longer looks at the node.
    void DetachOwner() { owner = nullptr; }

    zrRefPtr<WGuide> guideCopy;
    Materbase* materbase = nullptr;  // not counted
    double k0 = 0, betaSqMax = 0, searchExtra[2] = {0, 0};
    int32_t hsymUsed = 0, vsymUsed = 0, dimension = 0;
    zrSpinLock lock;
    wgSolverParms origsvp;

private:
    WGuide* owner = nullptr;  // the waveguide node solved; not owned
};

template <class T>
struct wgBig;
template <>
struct wgBig<double> {
    using type = bigdouble;
};
template <>
struct wgBig<cx> {
    using type = bigcomplex;
};

template <class T>
class wgCalcEngineT : public wgCalcEngine {
public:
    using Big = typename wgBig<T>::type;
    using wgCalcEngine::wgCalcEngine;
    ~wgCalcEngineT() override { FreeWork(); }

    // W at x (user units).  The base builds W (BuildW at β²) and returns the
    // determinant of `work`; with no W it returns 1 and leaves wReady false.
    virtual Big EvalW(T x);
    virtual void BuildW(T beta2)
    {
        (void)beta2;
        wReady = false;
    }
    virtual int SymmetryFactor(const wgZidodParms&) { return 1; }
    virtual void BuildWSym(Array1d<Matrix<T>>& ws, T beta2, const Array1d<int>& sel, const wgZidodParms& zp)
    {
        (void)ws;
        (void)beta2;
        (void)sel;
        (void)zp;
        wReady = false;
    }
    virtual void AmplitudeLine(double, double, double, int, wgFieldLineData<T>&, unsigned) {}

    // β² from a value in user units at the engine's wavelength.
    T Beta2FromEval(T x) const;
    // Sizes evec, work (n x n) and pivots (1..n) for order n.
    void AllocWork();
    void FreeWork();

    int32_t n = 0;
    bool wReady = false, evecValid = false;
    Vector<T> evec;
    Matrix<T> work;
    Array1d<int> pivots;
};

class wgRCalcEngine : public wgCalcEngineT<double> {
public:
    static zrClassInfo cinfo_wgRCalcEngine;
    using wgCalcEngineT::wgCalcEngineT;
    zrClassInfo* getClassInfo() const override;
    // Polishing of one mode (secant on W, then eigenvector tracking).
    wgEval FindRoot(const wgEval& start, int innerLimit, int flags) override;
    // The scan of the eigenvalue range by singular-value tracking.
    void FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                   wgBasisSetContext* ctx) override;
};

class wgCCalcEngine : public wgCalcEngineT<cx> {
public:
    static zrClassInfo cinfo_wgCCalcEngine;
    using wgCalcEngineT::wgCalcEngineT;
    zrClassInfo* getClassInfo() const override;
    // Polishing of one mode (secant on W, then eigenvector tracking).
    wgEval FindRoot(const wgEval& start, int innerLimit, int flags) override;
};

extern template class wgCalcEngineT<double>;
extern template class wgCalcEngineT<cx>;

// Refines one mode by minimising W² between three guesses a < b < c of the
// eigenvalue (user units, b the best): a mode of solver id 0 when an error
// is pending at the end.
wgEval wgRefineModeBrent(double a, double b, double c, wgRCalcEngine& e);

#endif
