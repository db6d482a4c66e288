/*
 * Samples a waveguide solver's characteristic function W along a line of trial values and turns
 * the peaks of its reciprocal into modes. Scan fills the current scan record, whose samples stay
 * sorted by position; FindRootsAtPeaks and SearchFromPick read that record, refine a starting
 * value and pass it to the engine's FindRoot. Found modes are shown through ShowRoot and can enter
 * a working copy of the mode list, which BuildList and PolishModes also change. Failures travel
 * through the global zrerr(), so engine results are used after it has been checked. A mode whose
 * solvid is 0 means that nothing was found.
 */
#include "tessolan/windows/modefinder/wgrootscan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgmodefind2d.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/base/zrfpu.h"

// ---------------------------------------------------------------- scan data

MMScanData::MMScanData() { svp.lambda = wgDefaultLambda; }

MMScanData::~MMScanData()
{
    // The history is a chain owned from its oldest record; deleting it
    // record by record keeps the stack flat for long chains.
    MMScanData* n = next;
    // Detaching the chain first, and each record before its delete, means every nested destructor
    // call finds no successor. The previous pointers are plain back links and own nothing.
    next = nullptr;
    while (n) {
        MMScanData* after = n->next;
        n->next = nullptr;
        delete n;
        n = after;
    }
}

// Reserves capacity and leaves the number of samples alone; `allocated` is the figure Insert
// compares with count. If memory runs out, `allocated` keeps its old value. A size of zero or less
// empties the arrays.
void MMScanData::alloc(int n)
{
    if (n <= 0) {
        x.clear();
        W.clear();
        rec.clear();
        allocated = n;
        return;
    }
    try {
        x.reserve(size_t(n));
        W.reserve(size_t(n));
        rec.reserve(size_t(n));
        allocated = n;
    } catch (const std::bad_alloc&) {
        zrOutOfMemory(nullptr, "Out of memory in MMScanData::alloc");
    }
}

// Prepares the record for a new range. The curve limits, the top values and fixedEval are not
// reset here: Scan sets fixedEval after this call and the others with the first sample.
void MMScanData::Init(double xs, double xe, int n, const wgSolverParms& p)
{
    xstart = xs;
    xend = xe;
    x.clear();
    W.clear();
    rec.clear();
    alloc(n);
    planned = n;
    count = 0;
    cursor = 0;
    svp = p;
    ascending = xe > xs;
}

// Returns the first sample that is not below v by more than a millionth of the range, the last
// sample if v lies beyond it, or 0 when there are none. With samples at 0, 1 and 2, v = 1.4 gives
// index 2. The walk starts at the cursor, so neighbouring look-ups cost few steps. It relies on x
// being in ascending order.
int MMScanData::Find(double v) const
{
    const double t = std::fabs(xend - xstart) / 1e6;
    if (count <= 0) return 0;
    int k = cursor < count - 1 ? cursor : count - 1;
    if (k < 0) k = 0;
    while (k > 0 && x[size_t(k - 1)] + t > v) --k;
    while (k < count - 1 && v > x[size_t(k)] + t) ++k;
    return k;
}

// k is meaningful as a sample index when the record is not empty; with no samples it is left as
// passed in. The tolerance is the one Find uses, so a position recomputed with rounding error is
// still recognised.
bool MMScanData::IsSampled(double v, int& k) const
{
    if (count < 1) return false;
    k = Find(v);
    return std::fabs(v - x[size_t(k)]) <= std::fabs(xend - xstart) / 1e6;
}

void MMScanData::Insert(double v, const bigcomplex& w, const bigdouble& r)
{
    if (count >= allocated) {
        // Room grows by 50 samples at a time. After a failed allocation the sample is dropped and
        // the arrays stay as they were.
        alloc(allocated + 50);
        if (zrerr() != 0) return;
    }
    if (count == 0) {
        cursor = 0;
    } else {
        // The cursor may be stale, so it is brought into range before it is used as an index; then
        // it moves to the place that keeps x ascending, whichever way the scan runs.
        if (cursor > count - 1) cursor = count - 1;
        if (cursor < 0) cursor = 0;
        while (cursor > 0 && x[size_t(cursor - 1)] > v) --cursor;
        while (cursor < count && v > x[size_t(cursor)]) ++cursor;
    }
    // x, W and rec are parallel arrays and must take the sample at the same index. The cursor
    // stays on the new sample, where the next insertion of an ordered scan starts.
    x.insert(x.begin() + cursor, v);
    W.insert(W.begin() + cursor, w);
    rec.insert(rec.begin() + cursor, r);
    ++count;
    if (planned < count) planned = count;
}

// Looks outwards from the sample at v, lower side first, for one strictly higher than both
// neighbours. The loop condition keeps those neighbours inside the arrays. The result 0 can mean
// "none" because the first sample has no left neighbour and so is never a peak.
int FindScanPeak(double v, const MMScanData& scan)
{
    const int n = scan.Find(v);
    const std::vector<bigdouble>& c = scan.rec;
    for (int s = 0; n - 1 - s >= 0 && n + 1 + s <= scan.count - 1; ++s) {
        const int a = n - s;
        if (c[size_t(a)] > c[size_t(a - 1)] && c[size_t(a)] > c[size_t(a + 1)]) return a;
        const int b = n + s;
        if (c[size_t(b)] > c[size_t(b - 1)] && c[size_t(b)] > c[size_t(b + 1)]) return b;
    }
    return 0;
}

// Half of the second largest value for up to 10 samples, half of the third largest for longer
// scans, so one or two extreme samples do not set the scale.
bigcomplex wgScanScale(const MMScanData& scan)
{
    return (scan.count <= 10 ? scan.top2 : scan.top3) * bigcomplex(std::complex<double>(0.5, 0.0));
}

// The scanned value replaces one component and the other stays fixed: with fixed (1.5, 0.2) and v
// = 3 the result is (3, 0.2), or (1.5, 3) for an imaginary scan.
std::complex<double> MakeScanEval(std::complex<double> fixed, double v, int scanImag)
{
    return scanImag ? std::complex<double>(fixed.real(), v) : std::complex<double>(v, fixed.imag());
}

// ---------------------------------------------------------------- the finder

namespace {

// The eigenvalue a real scan value stands for: v^2, or -v^2 below zero.
double ScanEigen(double v) { return v >= 0 ? v * v : -v * v; }

// 1/a; an exact zero (a sample right on a root) gives 10^300, far above
// any peak a determinant reaches, instead of a division by zero.
bigdouble Reciprocal(const bigdouble& a)
{
    if (a.m == 0.0) return bigdouble(1.0, 300);
    return bigdouble(1.0) / a;
}

bool IsFDMFamily(int id) { return (id & wgSOLVER_FAMILY_MASK) == 7; }

// Moves a value into the three running scale slots (largest first) as the
// scan's curve scaling needs them: the second or third largest |W| keeps a
// single huge value near a pole from flattening the curves.
bool PushTop(bigdouble a, bigcomplex& t1, bigcomplex& t2, bigcomplex& t3, bool imagPart)
{
    auto get = [imagPart](const bigcomplex& t) { return imagPart ? imag(t) : real(t); };
    auto with = [imagPart](const bigcomplex& base, const bigdouble& v) {
        return imagPart ? bigcomplex(real(base), v) : bigcomplex(v, imag(base));
    };
    // A value that does not exceed the third slot changes nothing, and false tells Scan that no
    // rescaling is needed. In a real scan, slots 9, 5, 2 offered a 6 become 9, 6, 5.
    if (!(get(t3) < a)) return false;
    if (get(t1) < a) {
        t3 = t2;
        t2 = t1;
        t1 = with(t1, a);
    } else if (get(t2) < a) {
        t3 = t2;
        t2 = with(t1, a);
    } else {
        t3 = with(t1, a);
    }
    return true;
}

}  // namespace

// The text goes through "%s" so that a percent sign in a message is not taken as a format.
void wgModeFinderCore::Warn(const char* text) { wlprintf("%s", text); }

wgModeFinderCore::wgModeFinderCore(ModeFinderSettings& s, wgEVlistImpl& src, zrNameSpace* ns)
    : settings(&s), source(&src), guide(src.GetWGuide()), handle(&src), finderSpace(ns)
{
    svpWork.lambda = wgDefaultLambda;
    work.SetWGuide(guide, src.GetMaterbase());
    work.CopyFrom(src);
    work.SetEngineCache(handle);
    handle.materbase = src.GetMaterbase();
    root.solverParms.lambda = double(s.solverParms.FindActive().lambda);
    // Read after CopyFrom, so these are the source list's settings.
    zidod = work.mlp;
    // The chain starts with one empty record, which gives Scan and the drawing a current record
    // from the beginning. `first` owns the chain; `current` just points into it.
    first = current = new MMScanData;
}

wgModeFinderCore::~wgModeFinderCore()
{
    delete first;
    // The handle's cache belongs to the source list: the working list lets
    // go of it before it dies.
    work.SetEngineCache(wgCalcEngineHandle());
}

// Rebuilds svpWork on each call and returns a reference to it, so a later call overwrites what an
// earlier caller holds. SettingsKey and BuildList take a copy for that reason.
wgSolverParms& wgModeFinderCore::GetSolverParms()
{
    svpWork = SettingsParmsInForce();
    svpWork.SetParent(nullptr);
    if (IsFDMFamily(svpWork.solvid)) ZidodParms2FDM(svpWork, zidod);
    return svpWork;
}

CheckSum wgModeFinderCore::SettingsKey()
{
    wgSolverParms inForce(GetSolverParms());
    return wgEvalSettingsKey(inForce, work.mlp, work.GuideKey());
}

// Returns 0 for an empty list and also on an error; zrerr() tells the two apart.
int wgModeFinderCore::ModesOfOtherSettings()
{
    if (work.NModes() == 0) return 0;
    const CheckSum key = SettingsKey();
    if (zrerr() != 0) return 0;
    return work.ModesOfOtherSettings(key);
}

// The engine is configured and updated only if it was obtained without error. Callers must check
// zrerr() before they use the returned pointer.
wgCalcEngine* wgModeFinderCore::PrepareEngine(const wgSolverParms& p)
{
    wgCalcEngine* e = EngineFor(p.solvid);
    if (zrerr() == 0) {
        e->SetCalcParms(p, work.GetMaterbase());
        e->UpdateEngine();
    }
    return e;
}

void wgModeFinderCore::FormatMode(const wgEval& m, int listState, bool forList, char* out, size_t size)
{
    char state[8] = " ";
    if (guide) evStateString(m, forList ? listState : 0, state, guide, work.GetMaterbase());
    char te[16];
    wgFormatOrUnknown(double(m.modedata.tefrac), te, sizeof te, "%3.0f");
    std::complex<double> z = m.eval();
    double re = z.real(), im = z.imag();
    // Drops a component that is rounding noise beside the other: (3.2, 1e-11) is shown with an
    // imaginary part of 0. The second test sees the already cleared value, so the two tests cannot
    // wipe out both components.
    if (std::fabs(im) < 1e-10 * std::fabs(re)) im = 0;
    if (std::fabs(re) < 1e-10 * std::fabs(im)) re = 0;
    std::snprintf(out, size, "%s %3s (%.7g , %.7g)", state, te, re, im);
}

const char* wgModeFinderCore::ModeHeading()
{
    return wgEvalType == 0 ? "state, TE %, (Re beta , Im beta) [1/um]" : "state, TE %, (Re n_eff , Im n_eff)";
}

void wgModeFinderCore::ShowRoot(const wgEval& m)
{
    // Keeps a copy, so the shown root outlives the list entry or local it came from and can later
    // be added by AddRootToList.
    root = m;
    FormatMode(root, 0, false, rootText, sizeof rootText);
    OnRootShown();
}

// Floating-point flags that the toolkit's drawing and layout raise between
// calculations are discarded when a search starts: its check points must
// report only what the search itself raised.
static void StartCalculation() { zrFPReset(); }

bool wgModeFinderCore::HomeOnRoot()
{
    StartCalculation();
    RunSignal rs;
    const wgSolverParms& p = GetSolverParms();
    wgEval start;
    // The engine works on squared values: a complex guess is squared, while a real one goes
    // through ScanEigen so that a negative guess gives a negative eigenvalue.
    if (IsComplexSolver()) {
        const std::complex<double> z(guess[0], guess[1]);
        start.SetEval(z * z, p);
    } else {
        start.SetEval(ScanEigen(guess[0]), p);
    }
    wgCalcEngine* e = PrepareEngine(p);
    if (zrerr() != 0) return false;
    wgEval found = e->FindRoot(start, 0, 0);
    if (zrerr() == 0 && found.solverParms.solvid != 0) {
        found.profile.nx = int(zidod.nx);
        found.profile.ny = int(zidod.ny);
        found.modedata.Update(*e, 1);
        ShowRoot(found);
        return true;
    }
    // The message is for a search that ended without a result; if zrerr() is set, the error stands
    // and no message is shown.
    if (zrerr() == 0) ShowMessage("Home on root failed", "Mode Finder");
    return false;
}

// Turns a position picked on the scan into a mode. Without wgHomerOpt the pick becomes a new guess
// for HomeOnRoot; with it, the root is first refined inside a window or bracket taken from the
// scan and then handed to FindRoot.
bool wgModeFinderCore::SearchFromPick(double v)
{
    if (!current) return false;
    const MMScanData& s = *current;
    const bool cplx = IsComplexSolver();
    if (!wgHomerOpt) {
        double at = v;
        if (s.planned > 1) {
            const double d = (s.xend - s.xstart) / (s.planned - 1);
            // Rounds the pick to the nearest planned point: for a scan from 0 to 10 with 11
            // points, d is 1 and a pick at 3.4 becomes 3. In a downward scan both the distance and
            // d are negative, so the same rounding works.
            at = s.xstart + double(long((v - s.xstart) / d + 0.5)) * d;
        }
        // A complex search replaces just the scanned component of the guess; the other one keeps
        // its value.
        if (cplx) {
            (s.scanImag ? guess[1] : guess[0]) = at;
        } else {
            const int peak = FindScanPeak(at, s);
            if (peak == 0) {
                zrerr().set("Could not find peak");
                return false;
            }
            guess[0] = s.x[size_t(peak)];
        }
        // The scan's own solver parameters, for this search only.
        const wgSolverParms keep = settings->solverParms;
        settings->solverParms = s.svp;
        const bool found = HomeOnRoot();
        // Restored whether or not a root was found.
        settings->solverParms = keep;
        return found;
    }
    StartCalculation();
    RunSignal rs;
    const wgSolverParms& p = GetSolverParms();
    wgCalcEngine* e = nullptr;
    wgEval m(true);
    if (cplx) {
        e = PrepareEngine(p);
        if (zrerr() != 0) return false;
        // The solver id says complex, so the engine has to offer the complex interface; anything
        // else is reported as a code error.
        auto* ce = dynamic_cast<wgCCalcEngine*>(e);
        if (!ce) {
            CodeError("wgModeFinderCore::SearchFromPick", "wgsolver", __LINE__);
            return false;
        }
        const double w = std::fabs(s.xend - s.xstart);
        std::complex<double> z(guess[0], guess[1]);
        std::complex<double> z2 = z * z;
        // The search window is as wide as the scan in both directions. The step divides it by the
        // planned points, held between 1 and 400: a range of 2 with 1000 points gives 0.005.
        m = wgVfindroot2(*ce, z2, std::complex<double>(w, w), w / std::max(1, std::min(s.planned, 400)));
    } else {
        const int peak = FindScanPeak(v, s);
        if (peak == 0) {
            zrerr().set("Could not find peak");
            return false;
        }
        e = PrepareEngine(p);
        if (zrerr() != 0) return false;
        auto* re = dynamic_cast<wgRCalcEngine*>(e);
        if (!re) {
            CodeError("wgModeFinderCore::SearchFromPick", "wgsolver", __LINE__);
            return false;
        }
        // FindScanPeak returns inner samples, so both neighbours exist and bracket the peak.
        const double a = ScanEigen(s.x[size_t(peak - 1)]), c = ScanEigen(s.x[size_t(peak + 1)]);
        m = wgRefineModeBrent(a, (a + c) / 2, c, *re);
    }
    if (zrerr() == 0 && m.solverParms.solvid != 0) {
        wgEval f = e->FindRoot(m, 0, 0);
        if (zrerr() == 0 && f.solverParms.solvid != 0) {
            f.profile.nx = int(zidod.nx);
            f.profile.ny = int(zidod.ny);
            f.modedata.Update(*e, 1);
            if (zrerr() != 0) return false;
            ShowRoot(f);
            return true;
        }
    }
    // Set only when no error is pending, so a more specific one is not overwritten.
    if (zrerr() == 0) zrerr().set("Failed to converge on root");
    return false;
}

bool wgModeFinderCore::InsertFound(wgEval& m, wgCalcEngine* e, bool reportDuplicate)
{
    (void)e;
    // A mode counts as active when it belongs to the list's present settings and was not marked
    // imprecise.
    const bool active = work.IsEvalCurrent(m) && m.imprecise == 0;
    const int k = work.AddEval(m, active, false);
    // AddEval returns the 1-based place of the new mode, or -1 for one already in the list.
    if (k == -1 && reportDuplicate) Warn("eval already in list\n");
    if (k > 0) {
        listChanged = true;
        currentIndex = k;
        ShowRoot(work.Mode(k).eval);
        TransferValues(true);
    }
    return k > 0;
}

void wgModeFinderCore::AddRootToList()
{
    TransferValues(false);
    if (root.solverParms.solvid == 0) return;
    handle.GetEngine(work.svp.solvid);
    if (zrerr() != 0) return;
    bool active = true;
    // A root found under other settings may still be kept, but as an inactive mode and after the
    // user agrees.
    if (!work.IsEvalCurrent(root)) {
        if (!AskYesNo("the mode is inconsistent with the evlist.\nMode will be inserted as inactive\ndo you want to "
                      "continue?\n",
                      "TESSOLAN"))
            return;
        active = false;
    }
    const int k = work.AddEval(root, active, false);
    if (k == -1) {
        zrerr().set("Mode already in basis set");
        return;
    }
    if (k > 0) {
        listChanged = true;
        currentIndex = k;
        TransferValues(true);
    }
}

void wgModeFinderCore::BuildList(wgProgressSink progress)
{
    StartCalculation();
    work.svp = settings->solverParms;
    // A copy, because SettingsKey below calls GetSolverParms again and that rewrites the shared
    // object.
    wgSolverParms inForce(GetSolverParms());
    // As the list's own update builds: the modes of other settings go, and
    // those of these settings count only when found again, so that the
    // list built here is the one the update would build.
    work.KeepModesOfSettings(SettingsKey());
    if (zrerr() == 0) work.AddEvs(handle, zidod, inForce, progress);
    if (zrerr() == 0) work.LimitActiveModes(zidod.maxnmodes.GetValue());
    // Set even after an error, since modes may already have been removed above.
    listChanged = true;
    // The list may have shrunk: index 7 with 5 modes left becomes 5. Index 0 stands for no current
    // mode, and the first one is then shown.
    if (currentIndex > work.NModes()) currentIndex = work.NModes();
    if (currentIndex == 0 && work.NModes() > 0) {
        currentIndex = 1;
        ShowRoot(work.Mode(1).eval);
    }
}

// Searches each listed mode again from its own value and replaces it with the result. The list
// decides where the new mode goes, so the loop index has to follow what removal and insertion do
// to the positions.
void wgModeFinderCore::PolishModes()
{
    StartCalculation();
    if (work.NModes() == 0) {
        zrerr().set("there are no modes to polish!\n");
        return;
    }
    const wgSolverParms& p = GetSolverParms();
    wgCalcEngine* e = EngineFor(p.solvid);
    if (zrerr() != 0) return;
    RunSignal rs;
    // A mode re-inserted further down is polished again when the loop
    // reaches it; two polish calls per mode bound the loop should the
    // engine keep moving a mode down the list.
    const int limit = 2 * work.NModes();
    int calls = 0;
    char buf[256];
    int i = 1;
    while (i <= work.NModes()) {
        if (calls >= limit) {
            std::snprintf(buf, sizeof buf, "WARNING: polishing stopped after %d steps\n", calls);
            Warn(buf);
            break;
        }
        // A copy, because the entry is removed from the list before the loop is done with this
        // mode.
        wgEval copy = work.Mode(i).eval;
        e->SetCalcParms(p, work.GetMaterbase());
        e->SetFromEval(copy, 0);
        if (zrerr() != 0) break;
        ++calls;
        listChanged = true;
        wgEval found = e->FindRoot(copy, 0, 0);
        const int code = int(zrerr());
        // These two codes end the whole run and leave the mode in the list; after other errors the
        // mode is removed and the loop goes on.
        if (zrerr() != 0 && (code == 503 || code == 507)) break;
        if (zrerr() != 0) {
            std::snprintf(buf, sizeof buf, "WARNING: %s", zrerr().chars(true));
            Warn(buf);
            work.RemoveEval(i);
            // i is not advanced: after the removal the next mode stands in this place.
            continue;
        }
        if (found.solverParms.solvid == 0) {
            std::snprintf(buf, sizeof buf, "WARNING: failed to polish eval %d\n", i);
            Warn(buf);
            work.RemoveEval(i);
            continue;
        }
        found.profile.nx = int(zidod.nx);
        found.profile.ny = int(zidod.ny);
        found.modedata.Update(*e, 1);
        // The old entry has to go first, or the polished mode could be refused as its duplicate.
        work.RemoveEval(i);
        const bool active = work.IsEvalCurrent(found);
        const int k = work.AddEval(found, active, false);
        if (zrerr() != 0) {
            const int c2 = int(zrerr());
            if (c2 == 503 || c2 == 507) break;
            std::snprintf(buf, sizeof buf, "WARNING: %s", zrerr().chars(true));
            Warn(buf);
            continue;
        }
        if (k == -1) {
            std::snprintf(buf, sizeof buf, "WARNING: eval %d already in list\n", i);
            Warn(buf);
            continue;
        }
        if (k == 0) continue;
        if (k != i) {
            std::snprintf(buf, sizeof buf, "WARNING: eval %d was reinserted as eval %d\n", i, k);
            Warn(buf);
        }
        currentIndex = k;
        ShowRoot(work.Mode(k).eval);
        TransferValues(true);
        // Places up to i are done if the mode landed at or before i. If it landed further down,
        // the next mode moved up into i: when mode 2 returns as 4, the former mode 3 now stands at
        // 2 and is still to be polished.
        if (k <= i) ++i;
    }
}

// ---------------------------------------------------------------- scans

int wgModeFinderCore::RecordCount() const
{
    int n = 0;
    for (MMScanData* r = first; r; r = r->next) ++n;
    return n;
}

void wgModeFinderCore::NewScanRecord()
{
    MMScanData* last = first;
    int n = 1;
    while (last->next) {
        last = last->next;
        ++n;
    }
    current = last;
    // At most 9 records survive, so the history holds 10 with the new one. The oldest goes first,
    // and its next link is cleared before the delete because the destructor would otherwise take
    // the whole chain along.
    while (n > 9) {
        MMScanData* old = first;
        first = old->next;
        first->previous = nullptr;
        old->next = nullptr;
        if (current == old) current = first;
        delete old;
        --n;
    }
    // A single record without samples is reused instead of being left empty in the history.
    if (first->count == 0 && first == last) return;
    MMScanData* r = new MMScanData;
    r->previous = last;
    last->next = r;
    current = r;
}

void wgModeFinderCore::Scan(bool refine)
{
    if (running) return;
    StartCalculation();
    RunSignal rs;
    rs.Progress(0);
    if (zrerr() != 0) return;
    TransferValues(false);
    // Refining needs at least 3 samples; with fewer, a new scan is made instead.
    refine = refine && current && current->count >= 3;
    const wgSolverParms& p = GetSolverParms();
    const bool cplx = (p.solvid & wgSOLVER_COMPLEX) != 0;
    if (refine) {
        // 2n - 1 points keep the old positions and add one midway between each pair: 11 points
        // become 21, of which 10 have to be calculated if the earlier scan was complete.
        const long n2 = 2L * current->planned - 1;
        if (n2 > wgMaxScanPoints) {
            zrerr().set("too many scan points (%ld, at most %d)", n2, wgMaxScanPoints);
            return;
        }
        current->planned = int(n2);
    } else {
        // Checked before NewScanRecord, so a refused scan leaves the history alone.
        if (settings->nSteps > wgMaxScanPoints || settings->nSteps < 1) {
            zrerr().set("number of scan points must lie between 1 and %d", wgMaxScanPoints);
            return;
        }
        NewScanRecord();
        current->scanImag = settings->scanImag;
        if (current->scanImag)
            current->Init(settings->startIm, settings->endIm, settings->nSteps, p);
        else
            current->Init(settings->startRe, settings->endRe, settings->nSteps, p);
        if (zrerr() != 0) return;
        // For a real solver a negative scan value stands for an imaginary one: a guess of -0.3 is
        // recorded as 0.3i, whose square -0.09 is what ScanEigen gives.
        if (cplx)
            current->fixedEval = std::complex<double>(guess[0], guess[1]);
        else
            current->fixedEval =
                guess[0] > 0 ? std::complex<double>(guess[0], guess[1]) : std::complex<double>(0, -guess[0]);
    }
    MMScanData& s = *current;
    TransferValues(true);
    DrawScan(2);
    const int n = s.planned;
    // One planned point is xstart alone: there is no step to divide by.
    const double step = n > 1 ? (s.xend - s.xstart) / (n - 1) : 0.0;
    if (n > 1 && step == 0.0) {
        zrerr().set("xstart equals xend !");
        return;
    }
    wgCalcEngine* e = PrepareEngine(p);
    if (zrerr() != 0) return;
    wgRCalcEngine* re = cplx ? nullptr : dynamic_cast<wgRCalcEngine*>(e);
    wgCCalcEngine* ce = cplx ? dynamic_cast<wgCCalcEngine*>(e) : nullptr;
    if (!re && !ce) {
        zrerr().set("the solver cannot scan its characteristic function");
        return;
    }
    using clock = std::chrono::steady_clock;
    for (int i = 0; i < n; ++i) {
        // Computed from the index, not by adding steps up, so rounding errors do not pile up and a
        // refined scan meets its old samples within IsSampled's tolerance.
        const double v = s.xstart + i * step;
        int k = 0;
        // Points already present are skipped; this is what makes refining cheap and lets an
        // interrupted scan be filled in.
        if (s.IsSampled(v, k)) {
            s.cursor = k;
            if (i >= 1) DrawScan(3);
        } else {
            rs.Progress(double(i) / n);
            // Progress can leave an error behind; the scan then ends and keeps the samples taken
            // so far.
            if (zrerr() != 0) break;
            bigcomplex w;
            bigdouble c, aRe, aIm;
            const clock::time_point t0 = clock::now();
            if (ce) {
                const std::complex<double> z = MakeScanEval(s.fixedEval, v, s.scanImag);
                w = ce->EvalW(z * z);
                ++wCalls;
                wSeconds += std::chrono::duration<double>(clock::now() - t0).count();
                if (zrerr() != 0) break;
                // The curve is the reciprocal of |W|, so roots of W appear as peaks.
                c = Reciprocal(abs(w));
                aRe = fabs(real(w));
                aIm = fabs(imag(w));
            } else {
                const bigdouble wr = re->EvalW(ScanEigen(v));
                ++wCalls;
                wSeconds += std::chrono::duration<double>(clock::now() - t0).count();
                if (zrerr() != 0) break;
                // The real case uses 1/W^2, which is free of sign: W = 0.01 gives 10^4, or 4 on
                // the logarithmic scale.
                c = Reciprocal(sqr(wr));
                w = bigcomplex(wr, bigdouble(0.0));
                aRe = fabs(wr);
            }
            const double L = c.log10();
            bool rescale = false;
            if (s.count == 0) {
                // The limits are whole decades with at least one to spare. A first L of 3.4 gives
                // 2 to 5; a later 5.2 moves the maximum to 7. The spare decade keeps small changes
                // from forcing a rescale.
                s.minimum = std::floor(L) - 1;
                s.maximum = std::ceil(L) + 1;
                // The first sample fills all three slots, so the later comparisons start from real
                // data. A complex sample seeds both parts with |W|.
                const bigcomplex t = ce ? bigcomplex(abs(w), abs(w)) : bigcomplex(aRe, bigdouble(0.0));
                s.top1 = s.top2 = s.top3 = t;
                rescale = true;
            } else {
                if (L < s.minimum) {
                    s.minimum = std::floor(L) - 1;
                    rescale = true;
                }
                if (L > s.maximum) {
                    s.maximum = std::ceil(L) + 1;
                    rescale = true;
                }
                if (PushTop(aRe, s.top1, s.top2, s.top3, false)) rescale = true;
                if (ce && PushTop(aIm, s.top1, s.top2, s.top3, true)) rescale = true;
            }
            s.Insert(v, w, c);
            if (zrerr() != 0) break;
            if (rescale)
                DrawScan(4);
            else if (i >= 1)
                DrawScan(3);
        }
        if (!cplx) rs.Progress(double(i + 1) / n);
        if (zrerr() != 0) break;
    }
}

// Walks over the inner samples of the current record, starts a search at each peak or suspected
// pole and adds the modes found to the working list. The scan's samples are only read.
void wgModeFinderCore::FindRootsAtPeaks()
{
    StartCalculation();
    RunSignal rs;
    MMScanData& s = *current;
    if (s.count <= 2) return;
    const wgSolverParms& p = GetSolverParms();
    wgCalcEngine* e = PrepareEngine(p);
    if (zrerr() != 0) return;
    const bool cplx = IsComplexSolver();
    wgRCalcEngine* re = cplx ? nullptr : dynamic_cast<wgRCalcEngine*>(e);
    wgCCalcEngine* ce = cplx ? dynamic_cast<wgCCalcEngine*>(e) : nullptr;
    if (!re && !ce) return;
    for (int j = 1; j <= s.count - 2; ++j) {
        // Samples are stored in ascending order, so a downward scan is walked from the other end
        // to follow its own direction: with 10 samples, j = 1 is index 8. The two end samples are
        // left out because the tests need both neighbours.
        const int i = s.ascending ? j : s.count - 1 - j;
        const size_t u = size_t(i);
        // A real characteristic function changes sign through its poles as
        // through its roots, and a root can sit between two poles closer
        // than one scan step, where no sample shows its peak: a strict dip
        // across which W changes sign marks a pole with a mode beside it,
        // and the search from there finds that mode.
        const bool peak = s.rec[u - 1] < s.rec[u] && s.rec[u + 1] < s.rec[u];
        // W values of -5, 80 and 6 give curve values of 0.04, 0.00016 and 0.028: a dip with
        // opposite signs on its two sides, hence a pole. Complex values have no sign to compare,
        // so this applies to real engines alone.
        const bool pole = re && s.rec[u] < s.rec[u - 1] && s.rec[u] < s.rec[u + 1] &&
                          (real(s.W[u - 1]) < bigdouble(0.0)) != (real(s.W[u + 1]) < bigdouble(0.0));
        if (!peak && !pole) continue;
        const double v = s.x[u];
        wgEval m(true);
        if (ce) {
            std::complex<double> z = MakeScanEval(s.fixedEval, v, s.scanImag);
            if (wgHomerOpt) {
                const double w = std::fabs(s.xstart - s.xend);
                std::complex<double> z2 = z * z;
                // Here the search step is the spacing of the first two samples.
                m = wgVfindroot2(*ce, z2, std::complex<double>(w, w), std::fabs(s.x[1] - s.x[0]));
            } else {
                m = wgFind2DMode<std::complex<double>>(*ce, z * z);
            }
        } else if (wgHomerOpt && peak) {
            // (a bracket around a pole would close on the pole)
            m = wgRefineModeBrent(ScanEigen(s.x[u - 1]), ScanEigen(v), ScanEigen(s.x[u + 1]), *re);
        } else {
            // Taken for peaks when wgHomerOpt is off, and for poles in either case.
            m = wgFind2DMode<double>(*re, ScanEigen(v));
        }
        if (zrerr() == 0 && m.solverParms.solvid != 0) {
            wgEval f = e->FindRoot(m, 0, 0);
            // From a pole only the mode beside it counts: one the search
            // reached further away belongs to another part of the scan, or
            // lies outside it.
            const double at = f.eval().real();
            const bool beside = peak || (at >= s.x[u - 1] && at <= s.x[u + 1]);
            if (zrerr() == 0 && f.solverParms.solvid != 0 && beside) {
                f.profile.nx = int(zidod.nx);
                f.profile.ny = int(zidod.ny);
                f.modedata.Update(*e, 1);
                // A mode already in the list is reported and not added twice, as can happen when
                // two samples lead to the same root.
                if (zrerr() == 0) InsertFound(f, e, true);
            }
        }
        // This code ends the walk with the error still set; other errors are shown as a warning
        // and the next sample is tried.
        if (zrerr() != 0 && int(zrerr()) == 503) return;
        if (zrerr() != 0) {
            Warn(zrerr().chars(true));
        }
    }
}

bool wgModeFinderCore::SetDefaultScanRange(double maxEV)
{
    // Acts only while all four limits are zero, so a range set earlier is kept. The return value
    // tells whether the limits were changed.
    if (settings->startRe != 0 || settings->endRe != 0 || settings->startIm != 0 || settings->endIm != 0) return false;
    double end = 0;
    // A fibre guides between its cladding's index and its core's: below the
    // smallest index of its rings no mode is guided.
    if (auto* fibre = dynamic_cast<FWGuide*>(guide)) {
        double lowest = 0;
        for (int i = 1; i <= fibre->nLayers(); ++i) {
            const double n = fibre->layer(i).nr.xx.GetValue();
            // Finds the smallest index above zero; 0 in `lowest` means none has been seen yet.
            if (n > 0 && (lowest == 0 || n < lowest)) lowest = n;
        }
        const double lambda = SettingsParmsInForce().lambda.GetValue();
        if (lowest > 0 && lambda > 0) end = wgEvalFromNeff(lowest, lambda);
        // A lower end that is not below maxEV would turn the range around, so it falls back to 0.
        // The negated test also catches a NaN.
        if (!(end < maxEV)) end = 0;
    }
    const int steps = settings->nSteps > 0 ? settings->nSteps : 50;
    // Starts one step above maxEV, so that a peak there has a sample on either side: maxEV 10 with
    // end 0 and 50 steps starts at 10.2. The start lies above the end, so the default scan runs
    // downwards.
    settings->startRe = maxEV + (maxEV - end) / steps;
    settings->endRe = end;
    return true;
}
