/*
 * Helps the scan of an rFMMEngine to find modes that lie close together, by comparing its roots
 * with a list of estimates. FMMScanEstimates fills that list from an effective-index solver or,
 * failing that, from the engine's own scan; an estimate carries two class tags in engineIntsA and
 * a matching position packed into engineIntsB. FindIntermediateModes then looks for a root near
 * each estimate in range, and CheckForDegModes searches around a recorded root where estimates
 * cluster. Both move the engine's matching position while they work and give it back through
 * KeepMatching. Failures travel in the zrerr record, and wgRegisterFMMScanChecks hands the entry
 * points to the scan.
 */
#include "tessolan/fmm/fmmdegen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgrootiso.h"
#include "tessolan/engines/wgscan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/engines/wgstepsearch.h"
#include "tessolan/engines/wgsvtrack.h"
#include "tessolan/fmm/fmmengine.h"
#include "zrcore/base/zrerror.h"

namespace {

using cd = std::complex<double>;

// A mode without a usable tag array (shorter than two, or not one-based) counts as tagged 0, 0,
// the same reading as in TagsOf, so untagged modes match one another.
bool SameTags(const wgEval& a, int t1, int t2)
{
    const Array1d<int32_t>& r = a.engineIntsA;
    if (r.get_dim() < 2 || r.get_lbd() != 1) return t1 == 0 && t2 == 0;
    return r[1] == t1 && r[2] == t2;
}

void TagsOf(const wgEval& a, int& t1, int& t2)
{
    const Array1d<int32_t>& r = a.engineIntsA;
    t1 = t2 = 0;
    if (r.get_dim() >= 2 && r.get_lbd() == 1) {
        t1 = r[1];
        t2 = r[2];
    }
}

// Distance in the complex plane, so two modes with equal real parts but different imaginary parts
// are not taken for one.
double Distance(const wgEval& a, const wgEval& b) { return std::abs(a.revalCx() - b.revalCx()); }

// The engine's matching position and form, given back on every way out.
class KeepMatching {
public:
    // The old inverseMM is saved in the initialiser list before the body clears it; searches under
    // this guard therefore start in the non-inverse form.
    explicit KeepMatching(rFMMEngine& e) : e_(e), mm_(e.mmatch), inv_(e.inverseMM) { e.inverseMM = false; }
    ~KeepMatching()
    {
        e_.mmatch = mm_;
        e_.inverseMM = inv_;
    }
    // A copy would restore the engine a second time, at the end of its own life, and could undo a
    // later setting.
    KeepMatching(const KeepMatching&) = delete;
    KeepMatching& operator=(const KeepMatching&) = delete;

private:
    rFMMEngine& e_;
    double mm_;
    bool inv_;
};

// Gives null after raising a code error when the engine is of another class; callers have to test
// the result before using it.
rFMMEngine* AsFMM(wgRCalcEngine& e, const char* where)
{
    rFMMEngine* f = dynamic_cast<rFMMEngine*>(&e);
    if (!f) CodeError(where, "wx/tessolan/fmmcecomm", 0);
    return f;
}

void Search(std::vector<wgEval>& stepModes, const std::vector<wgEval>& prevModes, double x, double hi, double lo,
            rFMMEngine& e, const wgZidodParms& zp)
{
    StepSearchRoot<double>(stepModes, prevModes, x, hi, lo, 1000, e, EvalWClass<double>, 0, 0, zp, 1);
}

// A root found again from estimate k: where the estimate lies within 1e-3
// of the one before, the two may stand for a close pair of which the scan
// found one member; the window of ten times their spacing around the root
// is searched for the other.
void CloseEstimates(std::vector<wgEval>& stepModes, const std::vector<wgEval>& prevModes,
                    const std::vector<wgEval>& estimates, size_t k, double x, rFMMEngine& e, const wgZidodParms& zp)
{
    if (k == 0) return;
    // Estimates at 1.4500 and 1.4498 give w = 2e-4 and a window of 2e-3 to either side of x. The
    // floor of 1e-6 keeps coinciding estimates from giving an empty window: they still get 1e-5 to
    // either side.
    const double w = std::max(1e-6, std::fabs(estimates[k - 1].reval() - estimates[k].reval()));
    if (w < 0.001) Search(stepModes, prevModes, x, x + 10 * w, x - 10 * w, e, zp);
}

}  // namespace

// The position is a double laid over the two 32-bit elements 26 and 27; memcpy avoids reading it
// through a pointer of the wrong type or alignment. Records too short to hold it give 0.
double FMMSuggestedMatch(const wgEval& m)
{
    const Array1d<int32_t>& r = m.engineIntsB;
    if (r.get_lbd() != 1 || r.get_ubd() < 27) return 0;
    double v;
    std::memcpy(&v, &r[26], sizeof v);
    return v;
}

// Writes what FMMSuggestedMatch reads. An array that is too short or not one-based is first
// replaced by one of 1..27 that keeps the elements at their old indices and fills the others with
// 0.
void FMMSetSuggestedMatch(wgEval& m, double mm)
{
    Array1d<int32_t>& r = m.engineIntsB;
    if (r.get_lbd() != 1 || r.get_ubd() < 27) {
        Array1d<int32_t> n(1, 27);
        for (int i = 1; i <= 27; ++i) n[i] = (r.alloced() && i >= r.get_lbd() && i <= r.get_ubd()) ? r[i] : 0;
        r = n;
    }
    std::memcpy(&r[26], &mm, sizeof mm);
}

// Collects the modes within tol of mode a (one-based), walking outwards from it in both
// directions; a itself is not put in the group. spread becomes the largest distance inside the
// group and gap the smallest one just outside it, each -1 if there is none. The list has to be
// ordered by eigenvalue, since a walk ends at the first mode too far away. With equally tagged
// modes at 1.50, 1.49 and 1.40, a = 2 and tol = 0.02, the group is {1}, spread 0.01 and gap 0.09.
void FindDegenerateGroup(double& spread, double& gap, std::vector<int>& group, int a, const std::vector<wgEval>& modes,
                         double tol)
{
    group.clear();
    spread = -1;
    gap = -1;
    const int count = int(modes.size());
    if (a < 1 || a > count) return;
    int t1, t2;
    TagsOf(modes[size_t(a - 1)], t1, t2);
    const wgEval& ea = modes[size_t(a - 1)];
    for (int dir : {-1, 1})
        for (int j = a + dir; j >= 1 && j <= count; j += dir) {
            const wgEval& m = modes[size_t(j - 1)];
            // Modes of another class are stepped over without ending the walk, as they may lie
            // between two members of the same group.
            if (!SameTags(m, t1, t2)) continue;
            const double d = Distance(ea, m);
            if (d > tol) {
                if (gap < 0 || d < gap) gap = d;
                break;
            }
            group.push_back(j);
            if (spread < 0 || d > spread) spread = d;
        }
}

// Takes the estimate nearest to e as the centre (pos, one-based; the first one wins a tie) and
// groups the others around it. The distances are thus measured from that estimate, not from e. On
// an empty list the outputs are left as they were.
void getDegeneracyCoeff(double& spread, double& gap, std::vector<int>& group, int& pos,
                        const std::vector<wgEval>& modes, cd e, double tol)
{
    if (modes.empty()) {
        CodeError("getDegeneracyCoeff\n", "wx/tessolan/fmmcecomm", 208);
        return;
    }
    pos = 1;
    double best = std::abs(modes[0].revalCx() - e);
    for (size_t j = 1; j < modes.size(); ++j) {
        const double d = std::abs(modes[j].revalCx() - e);
        if (d < best) {
            best = d;
            pos = int(j) + 1;
        }
    }
    FindDegenerateGroup(spread, gap, group, pos, modes, tol);
}

void FindIntermediateModes(std::vector<wgEval>& stepModes, const std::vector<wgEval>& prevModes,
                           const std::vector<wgEval>& estimates, wgRCalcEngine& eng, const wgZidodParms& zp)
{
    rFMMEngine* e = AsFMM(eng, "FindIntermediateModes");
    if (!e || stepModes.empty()) return;
    KeepMatching keep(*e);
    const double top = prevModes.empty() ? 0.0 : prevModes.front().rawReal();
    // Taken once, before the loop: modes inserted further down do not move the limit for later
    // estimates.
    const double bottom = stepModes.back().rawReal();
    int s1 = 0, s2 = 0;
    TagsOf(stepModes.back(), s1, s2);
    const bool sameClasses = !prevModes.empty() && SameTags(prevModes.front(), s1, s2);
    for (size_t k = 0; k < estimates.size(); ++k) {
        if (zrerr() != 0) return;
        const wgEval& est = estimates[k];
        // Each estimate brings its own matching position, which has to be in place before the
        // engine evaluates anything for it.
        e->mmatch = FMMSuggestedMatch(est);
        const double b2 = est.rawReal();
        if (b2 < bottom) continue;
        // The upper limit applies just when both lists carry the same tags; the first mode of
        // another class says nothing about where this class ends.
        if (!prevModes.empty() && b2 > top && sameClasses) continue;
        // The search stops at the roots the scan and the searches from
        // earlier estimates found: an estimate of one of those modes finds
        // it again there instead of scanning on to it.
        std::vector<double> known;
        // Built anew for each estimate because stepModes may have grown since the last one. The
        // values are raw ones, as RootFromEstimate takes them.
        for (const std::vector<wgEval>* list : {static_cast<const std::vector<wgEval>*>(&stepModes), &prevModes})
            for (const wgEval& m : *list) known.push_back(m.rawReal());
        wgEval pol;
        double again = 0;
        const int got = e->RootFromEstimate(b2, known, pol, again);
        if (zrerr() != 0) return;
        if (got == rFMMEngine::kFromEstimateNone) continue;  // no root near the estimate
        if (got == rFMMEngine::kFromEstimateKnown) {
            if (prevModes.empty() && again < bottom) continue;
            double x = 0;
            // Translates the raw value of the root found again into the effective value that
            // CloseEstimates centres its window on. The exact comparison relies on again being one
            // of the numbers in known, unaltered.
            for (const std::vector<wgEval>* list : {static_cast<const std::vector<wgEval>*>(&stepModes), &prevModes})
                for (const wgEval& m : *list)
                    if (m.rawReal() == again) x = m.reval();
            CloseEstimates(stepModes, prevModes, estimates, k, x, *e, zp);
            if (zrerr() != 0) return;
            continue;
        }
        if (prevModes.empty() && pol.rawReal() < bottom) continue;
        pol.profile.nx = zp.nx.GetValue();
        pol.profile.ny = zp.ny.GetValue();
        // A mode that is not inserted is handled like a known root: the estimate may belong to a
        // close partner still to be found.
        if (wgInsertMode(stepModes, pol, e) > 0) {
            if (wgMsgLevel >= 4) lprintf("found intermediate mode\n");
        } else {
            CloseEstimates(stepModes, prevModes, estimates, k, pol.reval(), *e, zp);
        }
        if (zrerr() != 0) return;
    }
}

// Looks for partners of the root at state.x. The spacing of the recorded roots sets the scale; if
// the estimates near this root lie much closer together than that, the scan may have found one
// root of several, and the surroundings are searched again with the matching positions of the
// grouped estimates.
void CheckForDegModes(std::vector<wgEval>& stepModes, const std::vector<wgEval>& prevModes, const wgSVDstateR& state,
                      std::vector<wgEval>& recordedModes, const std::vector<wgEval>& estimates, wgRCalcEngine& eng,
                      const wgZidodParms& zp)
{
    rFMMEngine* e = AsFMM(eng, "CheckForDegModes");
    if (!e) return;
    const double x = state.x;
    int i = 0;
    // The root must already be in recordedModes, matching both in value and in its first tag; i is
    // its one-based index and 0 means not found, which is a code error.
    for (size_t j = 0; j < recordedModes.size() && !i; ++j) {
        const wgEval& m = recordedModes[j];
        const cd d = cd(x) - m.revalCx();
        const bool rootOf =
            m.engineIntsA.get_dim() >= 1 && m.engineIntsA.get_lbd() == 1 && m.engineIntsA[1] == state.rootIndex;
        if (std::fabs(d.real()) + std::fabs(d.imag()) < 1e-10 && rootOf) i = int(j) + 1;
    }
    if (!i) {
        CodeError("CheckForDegModes 1", "wx/tessolan/fmmcecomm", 4644);
        return;
    }
    double spread = -1, gap = -1;
    std::vector<int> group;
    // With a tolerance of 0 the group takes in exact doubles alone, so gap is the distance to the
    // nearest different root of the same class.
    FindDegenerateGroup(spread, gap, group, i, recordedModes, 0.0);
    // Without such a root the direct neighbours in the list serve as the scale, whatever their
    // class; a single recorded mode leaves nothing to measure.
    if (gap < 0) {
        const int n = int(recordedModes.size());
        if (n < 2) {
            CodeError("CheckForDegModes 2", "wx/tessolan/fmmcecomm", 4667);
            return;
        }
        const wgEval& mi = recordedModes[size_t(i - 1)];
        if (i == 1)
            gap = Distance(mi, recordedModes[1]);
        else if (i == n)
            gap = Distance(mi, recordedModes[size_t(n - 2)]);
        else
            gap = std::min(Distance(mi, recordedModes[size_t(i - 2)]), Distance(mi, recordedModes[size_t(i)]));
    }
    // The gap between roots is what the estimates' cluster is measured
    // against; the estimates' own gap is not used.
    const double rootGap = gap;
    int pos = 0;
    double estGap = -1;
    // A cluster has to be tighter than a fifteenth of the root spacing. With rootGap = 0.03 the
    // limit is 0.002; a second estimate 0.0005 from the nearest one passes and gives a window of
    // 0.005 to either side of x.
    getDegeneracyCoeff(spread, estGap, group, pos, estimates, recordedModes[size_t(i - 1)].revalCx(), rootGap / 15);
    if (zrerr() != 0 || spread < 0 || spread > rootGap / 15) return;
    // Coinciding estimates would give a window of no width; for rootGap = 0.03 this puts 3e-5 in
    // its place, hence 3e-4 to either side.
    if (spread == 0) spread = rootGap / 1000;
    KeepMatching keep(*e);
    // Members that suggest the same matching position search the same
    // window with the same W; after a search that found nothing the next
    // such search is the same one again and is left out.
    bool searched = false;
    double lastMatch = 0, lastHi = 0, lastLo = 0;
    size_t lastCount = 0;
    for (int member : group) {
        const double mm = FMMSuggestedMatch(estimates[size_t(member - 1)]);
        e->mmatch = mm;
        double hi = x + 10 * spread, lo = x - 10 * spread;
        // The window reaches at most two thirds of rootGap from x, but a root of another class can
        // be nearer than that. Both ends are therefore pulled in to stop 1e-10 short of the
        // neighbouring modes already held.
        if (i > 1 && hi > recordedModes[size_t(i - 2)].reval()) hi = recordedModes[size_t(i - 2)].reval() - 1e-10;
        if (!stepModes.empty() && stepModes.front().reval() > lo) lo = stepModes.front().reval() + 1e-10;
        if (searched && mm == lastMatch && hi == lastHi && lo == lastLo && stepModes.size() == lastCount) continue;
        Search(stepModes, prevModes, x, hi, lo, *e, zp);
        searched = true;
        lastMatch = mm;
        lastHi = hi;
        lastLo = lo;
        lastCount = stepModes.size();
    }
}

namespace {
constexpr int kEffIdxSolverId = 6;  // the real effective-index solver

// Holds the modes between KeepEstimate and FMMScanEstimates, as the callback is passed no context
// to store them in. Being thread_local, it keeps scans on different threads apart.
std::vector<wgEval>& EstimateSink()
{
    static thread_local std::vector<wgEval> found;
    return found;
}
bool KeepEstimate(const wgEval& m, int, wgBasisSetContext*)
{
    EstimateSink().push_back(m);
    return true;
}

// The engine's own estimates, where no effective-index ones can be had:
// the roots of its scan of det W, each with the class in force and the
// scan's matching position.
void OwnScanEstimates(rFMMEngine& e, double upper, double lower, int count, std::vector<wgEval>& out)
{
    double hi = e.betaSqMax;
    if (!wgIsNoUpperBound(upper)) hi = std::min(hi, e.Beta2FromEval(upper));
    double lo = 0;
    if (!wgIsNoLowerBound(lower)) {
        lo = e.Beta2FromEval(lower);
    } else {
        // With no lower bound given, the scan goes down to k0 squared times the smallest real
        // permittivity of any layer in any slice. It goes down to 0 if that permittivity is not
        // positive or there are no layers.
        double emin = 1e300;
        for (int s = 1; s <= e.workGuide->nSlices(); ++s) {
            wgSlabWG slab;
            e.workGuide->GetSliceSlab(s, slab);
            for (int l = 1; l <= slab.nLayers(); ++l) emin = std::min(emin, slab.layer(l).eps.xx.real());
        }
        lo = emin > 0 && emin < 1e300 ? e.k0 * e.k0 * emin : 0;
    }
    // Written as a negation so that a NaN limit also ends here.
    if (!(hi > lo)) return;
    Array1d<double> roots;
    e.ScanRoots(hi, lo, count, roots);
    if (zrerr() != 0) return;
    wgSolverParms p;
    e.GetCalcParms(p);
    if (zrerr() != 0) return;
    for (int i = 1; i <= roots.get_dim(); ++i) {
        wgEval m(true);
        m.SetRawEval(roots[i], p);
        m.engineIntsA.alloc(1, 2);
        m.engineIntsA[1] = e.hsymUsed;
        m.engineIntsA[2] = e.vsymUsed;
        // Read after ScanRoots, so the estimate records the position the engine holds once the
        // scan is done.
        FMMSetSuggestedMatch(m, e.mmatch);
        out.push_back(m);
    }
}
}  // namespace

void FMMScanEstimates(wgRCalcEngine& eng, const wgZidodParms& zp, double upper, double lower, int count,
                      std::vector<wgEval>& out)
{
    out.clear();
    rFMMEngine* e = AsFMM(eng, "FMMScanEstimates");
    if (!e) return;
    e->UpdateEngine();
    if (zrerr() != 0) return;
    RWGuide* full = e->FullGuide();
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(kEffIdxSolverId);
    // The id is compared as well, so that an entry for a different solver is not used in place of
    // the wanted one.
    if (!full || !info.create || info.id != kEffIdxSolverId) {
        OwnScanEstimates(*e, upper, lower, count, out);
        return;
    }
    wgSolverParms p;
    e->GetCalcParms(p);
    if (zrerr() != 0) return;
    // The effective-index modes of the whole guide, both families, at the
    // FMM list's wavelength and in its range.
    std::unique_ptr<wgCalcEngine> eim(info.create(full));
    if (!eim) return;
    wgSolverParms ep;
    ep.lambda = p.lambda;
    ep.solvid = kEffIdxSolverId;
    eim->SetCalcParms(ep, e->materbase);
    wgZidodParms z(zp);
    z.maxnmodes = count;
    z.mintefrac = 0;
    z.maxtefrac = 100;
    z.SetEvRange(upper, lower);
    std::vector<wgEval>& found = EstimateSink();
    // Drops whatever an earlier run on this thread may have left in the sink.
    found.clear();
    if (zrerr() == 0) eim->FindModes(z, nullptr, KeepEstimate, nullptr);
    std::vector<wgEval> modes;
    // The swap comes before the error test, so modes delivered ahead of a failure are kept and the
    // sink is left empty on every path. If the failure came before any mode was delivered, modes
    // is empty and the engine's own scan takes over below.
    modes.swap(found);
    if (zrerr() != 0) {
        // A kill ends the scan.  Any other failure ends only the search for
        // estimates (the high vertical orders of some guides are beyond the
        // lateral slab finder): the modes it gave before stand.
        if (int(zrerr()) == 503) return;
        zrerr().reset();
    }
    if (modes.empty()) {
        OwnScanEstimates(*e, upper, lower, count, out);
        return;
    }
    for (const wgEval& m : modes) {
        wgEval est(true);
        // The estimate is made anew with the FMM engine's parameters; from the effective-index
        // mode it takes the raw value, the tags and the matching position.
        est.SetRawEval(m.rawReal(), p);
        est.engineIntsA.alloc(1, 2);
        const Array1d<int32_t>& t = m.engineIntsA;
        const bool tagged = t.alloced() && t.get_lbd() == 1 && t.get_ubd() >= 2;
        est.engineIntsA[1] = tagged ? t[1] : 0;
        est.engineIntsA[2] = tagged ? t[2] : 0;
        // The slice of the largest lateral field, where matching is best.
        FMMSetSuggestedMatch(est, FMMSuggestedMatch(m));
        out.push_back(est);
    }
}

// Gives -1 if the engine is of another class.
int FMMRootParity(wgRCalcEngine& eng, double a, double b)
{
    rFMMEngine* e = AsFMM(eng, "FMMRootParity");
    return e ? e->RootParityBetween(a, b) : -1;
}

// Ties the four checks to the class info of rFMMEngine; each of them casts the general engine back
// to that class with AsFMM.
void wgRegisterFMMScanChecks()
{
    wgScanChecks c;
    c.rootParity = FMMRootParity;
    c.estimate = FMMScanEstimates;
    c.intermediate = FindIntermediateModes;
    c.degenerate = CheckForDegModes;
    wgRegisterScanChecks(rFMMEngine::getStaticClassInfo(), c);
}
