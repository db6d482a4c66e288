// The mode finder's search machinery: the root scan of the characteristic
// function W over a line of trial eigenvalues with its short history of
// scan records, the peaks of 1/|W|, homing on a guess, collecting a mode at
// every peak, polishing a list and adding the current root to it.
//
// wgModeFinderCore holds what the mode finder window works on (a private
// copy of the waveguide's mode list, the current root, the guess, the scan
// history); the window derives from it and supplies the plot drawing and
// the questions through the virtual hooks, so that the searches run the
// same with or without a window.
#ifndef TESSOLAN_WINDOWS_MODEFINDER_WGROOTSCAN_H
#define TESSOLAN_WINDOWS_MODEFINDER_WGROOTSCAN_H

#include <complex>
#include <cstdint>
#include <vector>

#include "tessolan/engines/bigdouble.h"
#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/shell/tsutils.h"

class zrNameSpace;

// A scan of more planned points than this is refused: typed step counts
// and repeated doubling would otherwise grow without bound.
constexpr int wgMaxScanPoints = 100001;

// One scan: samples kept in increasing scan value whatever the direction.
class MMScanData {
public:
    MMScanData();
    MMScanData(const MMScanData&) = delete;
    MMScanData& operator=(const MMScanData&) = delete;
    // Destroys the records after this one as well.
    ~MMScanData();

    // Capacity n; "Out of memory in MMScanData::alloc" when it fails.
    void alloc(int n);
    void Init(double xs, double xe, int n, const wgSolverParms& p);
    // Position of v among the samples (0 without samples).
    int Find(double v) const;
    void Insert(double v, const bigcomplex& w, const bigdouble& r);
    // v lies within |xend - xstart| / 1e6 of a stored sample; k its index.
    bool IsSampled(double v, int& k) const;

    double xstart = 0, xend = 0;
    std::complex<double> fixedEval{0, 0};
    int scanImag = 0;
    int planned = 0, count = 0, cursor = 0;
    std::vector<double> x;
    std::vector<bigcomplex> W;
    std::vector<bigdouble> rec;  // 1/|W| (complex engine) or 1/W^2 (real)
    MMScanData *previous = nullptr, *next = nullptr;
    wgSolverParms svp;
    bool ascending = false;
    bigcomplex top1, top2, top3;  // running scale values of W
    double minimum = 0, maximum = 0;  // log10 range of rec, whole decades
    int allocated = 0;
};

// Index of the peak of rec nearest to v, 0 when there is none (index 0 can
// never be a peak).
int FindScanPeak(double v, const MMScanData& scan);
// The scale of the W curves: half the second largest |W| slot while the
// scan holds at most ten samples, then half the third largest.
bigcomplex wgScanScale(const MMScanData& scan);
// (Re fixed, v) when the imaginary part is scanned, else (v, Im fixed).
std::complex<double> MakeScanEval(std::complex<double> fixed, double v, int scanImag);

class wgModeFinderCore {
public:
    // The working list copies source (its waveguide, database, settings
    // and modes); the engine handle is made on source and given to it.
    wgModeFinderCore(ModeFinderSettings& settings, wgEVlistImpl& source, zrNameSpace* ns);
    wgModeFinderCore(const wgModeFinderCore&) = delete;
    wgModeFinderCore& operator=(const wgModeFinderCore&) = delete;
    virtual ~wgModeFinderCore();

    // ---- hooks of the window (the defaults draw nothing and say Yes)
    // The scan plot: 2 frame and labels, 3 the newest segment, 4 the part
    // covered so far.
    virtual void DrawScan(int mode) { (void)mode; }
    // Values to the controls (true) or back (false).
    virtual void TransferValues(bool toControls) { (void)toControls; }
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const char* text, const char* title)
    {
        (void)text;
        (void)title;
        return true;
    }
    virtual void ShowMessage(const char* text, const char* title)
    {
        (void)text;
        (void)title;
    }
    virtual void OnRootShown() {}
    // Warnings of polishing and collecting; the default prints them.
    virtual void Warn(const char* text);

    // ---- solver
    const wgSolverParms& SettingsParmsInForce() const { return settings->solverParms.FindActive(); }
    bool IsComplexSolver() const { return (SettingsParmsInForce().solvid & wgSOLVER_COMPLEX) != 0; }
    // The settings' parameters in force, with the builder grid for FDM.
    wgSolverParms& GetSolverParms();
    // The settings key of the modes a search with the settings in force
    // finds, and how many of the working list's modes have another (found
    // with other solver settings: a search drops them).
    CheckSum SettingsKey();
    int ModesOfOtherSettings();
    // The engine for p from the handle, given p and the database and
    // updated; test zrerr() after the call.
    // updated; test zrerr() after the call.  Virtual for test engines.
    virtual wgCalcEngine* PrepareEngine(const wgSolverParms& p);
    // The engine of a solver id from the handle, unprepared.
    virtual wgCalcEngine* EngineFor(int solverId) { return handle.GetEngine(solverId); }

    // ---- root and list
    // Makes m the current root and builds its text (IDC_ROOT).
    void ShowRoot(const wgEval& m);
    // "%s %3s (%.7g , %.7g)" of a mode with its state character.
    void FormatMode(const wgEval& m, int listState, bool forList, char* out, size_t size);
    // What the columns of a formatted mode are: the state, the TE fraction
    // in per cent and the eigenvalue's real and imaginary parts in the
    // units the program shows (n_eff, or beta in 1/um).
    static const char* ModeHeading();
    void AddRootToList();
    bool HomeOnRoot();
    // The search from a pick at scan value v on the current scan (the
    // guess already holds the pick): with "homer_opt" clear, v snapped to
    // the scan grid and homed on (a real solver from the nearest peak),
    // under the scan's solver parameters; with it set, a bracket around
    // the nearest peak of v (real) or a boxed search from the guess
    // (complex).  True when a mode was found and made the root.
    bool SearchFromPick(double v);
    void PolishModes();
    // The list built by the list's own search under the finder's settings
    // and builder parameters, into the working list as it stands (emptied
    // first or kept, as asked before); the first mode becomes the root when
    // none was shown.
    void BuildList(wgProgressSink progress);

    // ---- scan
    void NewScanRecord();
    // A new scan of the settings' range, or with refine a doubling of the
    // current record's resolution that evaluates only the new midpoints.
    void Scan(bool refine);
    // A mode searched from every interior peak of the current scan, and for
    // a real solver from every interior dip across which W changes sign (a
    // pole, beside which a root too narrow for the scan's step can sit);
    // each found mode not yet in the list is inserted.
    void FindRootsAtPeaks();
    // The range of a first scan when none is set (start, end and both
    // imaginary bounds 0): from one step above maxEV, the highest
    // eigenvalue the solver allows (user units), so that no mode can sit
    // at the first sample, which is never taken as a peak, down to the
    // lowest a guided mode can have: a fibre's cladding index, else 0.
    // False when a range was set already.
    bool SetDefaultScanRange(double maxEV);
    int RecordCount() const;

    ModeFinderSettings* settings;
    wgEVlistImpl* source;
    WGuide* guide;
    wgCalcEngineHandle handle;
    wgEVlistImpl work;
    zrNameSpace* finderSpace;
    wgEval root;
    double guess[2] = {0, 0};
    int currentIndex = 0;  // 1-based, 0 none
    char rootText[40] = {};
    wgZidodParms zidod;
    wgSolverParms svpWork;
    MMScanData *first = nullptr, *current = nullptr;
    // The working list differs from the source list (asked about on closing).
    bool listChanged = false;
    int buildMethod = 0;
    // Evaluations of W by the scans (a refinement adds only its midpoints).
    long wCalls = 0;
    // Time spent in the engine's W by the scans, in seconds.
    double wSeconds = 0;

private:
    bool InsertFound(wgEval& m, wgCalcEngine* e, bool reportDuplicate);
};

#endif
