// Following the guided modes of a one-parameter family of waveguides.
//
// The family is either two end waveguides mixed by a weighting function
// (WGuide::SetToWeighted) or an owner's generator that builds the guide at
// any fraction in [0, 1].  PHmodeFinder is a predictor-corrector
// continuation: the stepper extrapolates every mode's eigenvalue and
// eigenvector to a trial fraction, the mode's engine polishes it there, and
// the step is accepted only when every mode stayed near its prediction, no
// two modes fell onto one, the eigenvalue curves show no kink and the
// caller's handler agrees.  PHmodeFinder1 solves afresh at fixed steps for
// solvers that cannot polish one mode.  Neither stores anything: trial
// points, found modes and accepted points go to the handler.
//
// wgEVlistScanner keeps such a scan as an evaluated object (inputs
// checksummed, result in a state file) and answers the modes at any
// fraction by interpolating two scan points and polishing.
#ifndef TESSOLAN_ENGINES_WGMODESCAN_H
#define TESSOLAN_ENGINES_WGMODESCAN_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/object/zrupdatable.h"

// Tracking tolerances, shared by the mode-list scanner and the waveguide
// scanner node.
struct wgScanTolerances {
    double modetol = 0.1;      // largest eigenvector change per step
    double kinktol = 2.0;      // carried and checksummed
    double minstep = 0.02;     // smallest fraction step; jump past a failure
    double minAbsStep = 1e-10; // smallest step before the tracker gives up
    int32_t enablepol = 2;     // polishing 0 off, 1 on, 2 automatic
};

// Kinds of step event.
enum { wgSCAN_TRIAL = 1, wgSCAN_STEPDONE = 2, wgSCAN_MODE = 3, wgSCAN_ACCEPT = 5 };

struct wgScanStepEvent {
    wgEval mode;            // the found mode (kind 3)
    int modeIndex = 0;      // 1-based among the followed modes (kind 3)
    int step = 0;           // target step; 0 at intermediate trial points
    double frac = 0;        // fraction of the trial point
    WGuide* guide = nullptr;  // the trial waveguide
    int kind = 0;
    void* context = nullptr;
};

// Results: 1 go on, 2 reject this mode (kind 3) or point (kind 5), 3 reject
// the point, 4 abort.
using wgScanStepHandler = int (*)(wgScanStepEvent& event);
// Sets out to the waveguide at frac (a new object or the one it holds).
using wgGuideAtFraction = void (*)(zrRefPtr<WGuide>& out, double frac, void* user);
using wgScanCheckSumHook = void (*)(CheckSum& sum, void* user);

// Error code of recoverable scan failures.
constexpr int wgSCAN_FAILED = 600;

// The tracker.  wg2 may be null with a generator; svp1, svp2 give the
// wavelength and curvature at both ends; first..last the modes of start to
// follow; nsteps 0 adaptive, n > 0 n equal target steps.  Errors in the
// thread's record, results only through the handler.
void PHmodeFinder(WGuide* wg1, WGuide* wg2, const wgSolverParms* svp1, const wgSolverParms* svp2, bool weightFlag,
                  WeightFunc* weights, wgGuideAtFraction generator, void* user, bool reverse, double startFrac,
                  wgEVlistImpl* start, int first, int last, int nsteps, const wgScanTolerances* tol,
                  wgScanStepHandler handler, void* context);

// The fixed-step finder: the modes solved afresh at fractions 1/n apart
// (n 0: minstep, at least 0.05), maxNmodes of the start list reported.
void PHmodeFinder1(WGuide* wg1, WGuide* wg2, const wgSolverParms* svp1, const wgSolverParms* svp2, bool weightFlag,
                   WeightFunc* weights, wgGuideAtFraction generator, void* user, bool reverse, double startFrac,
                   wgEVlistImpl* start, int first, int last, int nsteps, const wgScanTolerances* tol,
                   wgScanStepHandler handler, void* context);

// The next target increment: the one at which each unit eigenvector would
// turn by about 0.1, from the turn over the last increment S.
double PHnextStepSize(double S, const List<Vector<double>>& cur, const List<Vector<double>>& prev,
                      const List<Vector<cx>>& ccur, const List<Vector<cx>>& cprev);

// The mode estimate at fraction f from mode a at fa and b at fb: β² and the
// unit eigenvectors mixed linearly (the plain average when fa = fb).
void wgInterpolateEval(wgEval& out, const wgEval& a, double fa, const wgEval& b, double fb, double f);

// One scan point: the modes at fraction x, descending real eigenvalue.
struct wgEVScannerData {
    List<wgEval>* modes = nullptr;  // owned by the scanner
    double x = 0;
};

class wgEVlistScanner;
struct wgScannerStepContext {
    wgEVlistScanner* scanner = nullptr;
    List<wgEval> modes;  // the modes of the current trial point
    bool reverse = false;
};

// The handler of FindEVs: each mode found; false stops.
using wgScanModeHandler = bool (*)(wgEval& mode, int flag, void* context);

// The modes of a waveguide family from fraction 0 to 1, kept between
// updates (inputs checksummed, result in the state file "scandata").  The
// owner sets wg1, wg2 and weightFunc, or makeGuide, userData and
// addCheckSum, and settings, then calls Update.
class wgEVlistScanner : public Updatable {
public:
    static zrClassInfo cinfo_wgEVlistScanner;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgEVlistScanner; }
    static ZRObject* CreateObject();

    wgEVlistScanner();
    wgEVlistScanner(const wgEVlistScanner&) = delete;
    // Settings, end lists and scan data; the owner installs its own guides
    // and callbacks afterwards.
    wgEVlistScanner& operator=(const wgEVlistScanner& o);
    ~wgEVlistScanner() override;
    zrClassInfo* getClassInfo() const override;

    // The modes at fraction x, interpolated between the two scan points
    // around it and polished for target's waveguide: 0 all found, 1 a root
    // failed, 2 a duplicate.  Modes outside target's search range are
    // skipped.
    int FindEVs(wgScanModeHandler handler, void* context, double x, wgEVlistImpl& target);
    // Tracker runs from startGuide with startList until the far end; the
    // number of runs.
    int ScanForModes(WGuide& startGuide, wgEVlistImpl& startList, wgScannerStepContext& ctx, bool reverse);
    static int OnScanStep(wgScanStepEvent& event);
    void ClearScanData();
    void ReleaseGuides();
    int NPoints() const { return scanData.size(); }
    const wgEVScannerData& Point(int i) const { return scanData[i]; }
    wgEVlistImpl* List1() const { return evlist1.get(); }
    wgEVlistImpl* List2() const { return evlist2.get(); }

    void OnSaveState(FILE* f) override;
    bool OnLoadState(FILE* f, int version) override;

    wgZidodSettings settings;
    WeightFunc weightFunc;
    wgScanTolerances options;
    WGuide* wg1 = nullptr;  // not owned
    WGuide* wg2 = nullptr;
    SFHandler sfHandler;
    wgGuideAtFraction makeGuide = nullptr;
    void* userData = nullptr;
    wgScanCheckSumHook addCheckSum = nullptr;
    std::unique_ptr<wgEVlistImpl> evlist1, evlist2;
    CheckSum scanCheckSum;
    bool updatedByOwner = false;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnReset() override;
    void OnEvaluate() override;

private:
    // The waveguide at fraction x (makeGuide, or wg1 and wg2 weighted).
    bool GuideAt(zrRefPtr<WGuide>& out, double x);
    List<wgEVScannerData> scanData;
};

// A deep copy of g of its own class with expressions bound in ns; null
// with an internal error when the class cannot be made.
WGuide* wgCopyGuide(const WGuide& g, zrNameSpace* ns);

#endif
