// The engine object: binding to its waveguide, configuration from solver
// parameters, evaluation of the slice modes and their overlaps, the state
// file, and the exchange of a mode with a mode list.
#include "tessolan/fmm/fmmengine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "tessolan/engines/wgbinio.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/fmm/cfmmoverlap.h"
#include "tessolan/fmm/fmmoverlap.h"
#include "tessolan/slab/cswgmode.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"

// Computes, for each slice of the guide, its TE and TM slab modes and, for each pair of
// neighbouring slices, the five overlap matrices between them. SetCalcParms turns the solver text
// into basis size, matching position and symmetry; OnEvaluate then cuts a private working guide at
// the symmetry planes and fills the mode and overlap tables from it. OnLoadState rebuilds that
// same working guide and takes tables from a file once the overlaps recomputed from the stored
// modes agree bit for bit. The wall pointers point into the guide FullGuide returns, so BindGuide
// has to follow whatever replaces that guide. Errors travel through zrerr(), which callers test
// after each step.
zrClassInfo rFMMEngine::cinfo_rFMMEngine("rFMMEngine", &wgRCalcEngine::cinfo_wgRCalcEngine, nullptr, nullptr);
zrClassInfo cFMMEngine::cinfo_cFMMEngine("cFMMEngine", &wgCCalcEngine::cinfo_wgCCalcEngine, nullptr, nullptr);

zrClassInfo* rFMMEngine::getClassInfo() const { return &cinfo_rFMMEngine; }
zrClassInfo* cFMMEngine::getClassInfo() const { return &cinfo_cFMMEngine; }

// The nothrow form makes the result null when there is no memory for the object itself, so the
// caller has to test it.
wgCalcEngine* rFMMEngine::CreateObject(WGuide* guideNode) { return new (std::nothrow) rFMMEngine(guideNode); }
wgCalcEngine* cFMMEngine::CreateObject(WGuide* guideNode) { return new (std::nothrow) cFMMEngine(guideNode); }

rFMMEngine::rFMMEngine(WGuide* guideNode) : FMMEngineT(guideNode) {}
rFMMEngine::~rFMMEngine() = default;
cFMMEngine::cFMMEngine(WGuide* guideNode) : FMMEngineT(guideNode) {}
cFMMEngine::~cFMMEngine() = default;

namespace {
// The slice modes: real values on lossless stacks, complex ones (lossy
// layers, PML top and bottom walls) in the complex build.
template <class T>
void FindSliceModes(const wgSlabWG& slab, Array1d<wgEvswg>& out, int pol, int nmodes)
{
    // The limits of plus and minus 1e50 leave the search range open, so the requested count nmode
    // alone decides how many modes come back. The constexpr test also keeps the complex search out
    // of the real build.
    if constexpr (std::is_same<T, double>::value)
        swg::FindSlabModes(slab, out, pol, nmodes, 1e50, -1e50);
    else
        swg::FindSlabModesC(slab, out, pol, nmodes, 1e50, -1e50);
}

bool SliceOverlaps(const wgSlabWG& s1, const wgSlabWG& s2, const Array1d<wgEvswg>& te1, const Array1d<wgEvswg>& tm1,
                   const Array1d<wgEvswg>& te2, const Array1d<wgEvswg>& tm2, int n, double lambda, Matrix<double>& a,
                   Matrix<double>& b, Matrix<double>& c, Matrix<double>& d, Matrix<double>& e)
{
    // The two overloads differ in the element type of the matrices alone; CalcOmatrix reaches the
    // right one through the type of its overlap tables, without testing T.
    return FMMSlabOverlaps(s1, s2, te1, tm1, te2, tm2, n, lambda, a, b, c, d, e);
}
bool SliceOverlaps(const wgSlabWG& s1, const wgSlabWG& s2, const Array1d<wgEvswg>& te1, const Array1d<wgEvswg>& tm1,
                   const Array1d<wgEvswg>& te2, const Array1d<wgEvswg>& tm2, int n, double lambda, Matrix<cx>& a,
                   Matrix<cx>& b, Matrix<cx>& c, Matrix<cx>& d, Matrix<cx>& e)
{
    return FMMSlabOverlapsC(s1, s2, te1, tm1, te2, tm2, n, lambda, a, b, c, d, e);
}

// The state file's key: the two builds never read each other's files.
template <class T>
const char* StateKey()
{
    return std::is_same<T, double>::value ? "rmo" : "cmo";
}
}  // namespace

template <class T, class EB>
FMMEngineT<T, EB>::FMMEngineT(WGuide* guideNode) : EB(guideNode)
{
    // Written with new state files. OnLoadState refuses versions below 4, so a change to the
    // layout in OnSaveState needs a matching change there.
    this->mStateVersion = 5;
    BindGuide();
}

template <class T, class EB>
FMMEngineT<T, EB>::~FMMEngineT() = default;

// The guide that is solved, before any symmetry cut: the engine's copy when that already is an
// RWGuide, otherwise the one generated from it. Null until GenerateFullGuide has succeeded for a
// guide of another kind, which is why callers test the result.
template <class T, class EB>
RWGuide* FMMEngineT<T, EB>::FullGuide() const
{
    if (RWGuide* r = dynamic_cast<RWGuide*>(guideCopy.get())) return r;
    return generated.get();
}

template <class T, class EB>
void FMMEngineT<T, EB>::GenerateFullGuide()
{
    // The former result is dropped first, so a failure further down leaves no guide instead of one
    // that belongs to older parameters. The new guide is kept in g and published only after
    // Prepare has succeeded.
    generated = static_cast<RWGuide*>(nullptr);
    if (!guideCopy || dynamic_cast<RWGuide*>(guideCopy.get())) return;
    const double lambda = origsvp.lambda.GetValue();
    NEPOptions o;
    o.sampleXRES = genOptions.sampleXRES;
    o.sampleYRES = genOptions.sampleYRES;
    o.profileXRES = genOptions.profileXRES;
    o.profileYRES = genOptions.profileYRES;
    o.nxHint = genOptions.nxHint;
    o.nyHint = genOptions.nyHint;
    o.genMode = genOptions.genMode;
    zrRefPtr<RWGuide> g = wgUpdateSliceCopy(rwgGen, sliceCopy, *guideCopy, lambda, o, this->OwnerGuide());
    if (!g) return;
    g->Prepare(lambda, materbase);
    if (zrerr() != 0) return;
    generated = g;
}

template <class T, class EB>
WGuide* FMMEngineT<T, EB>::GetSolvedGuide()
{
    return FullGuide();
}

template <class T, class EB>
void FMMEngineT<T, EB>::BindGuide()
{
    // The four pointers refer to members of the guide and own nothing. They must be set again
    // after each GenerateFullGuide, because the generated guide they pointed into has been
    // released by then.
    RWGuide* g = FullGuide();
    if (!g) {
        lhsBC = rhsBC = botBC = topBC = nullptr;
        return;
    }
    lhsBC = &g->lhsbc;
    rhsBC = &g->rhsbc;
    botBC = &g->botbc;
    topBC = &g->topbc;
}

template <class T, class EB>
int FMMEngineT<T, EB>::VectorialBlocks() const
{
    // Polarisation codes 0 and 0x40 carry two blocks of nmode unknowns, the remaining codes one.
    const int pol = origsvp.solvid & wgSOLVER_OPTION_MASK;
    return (pol == 0 || pol == 0x40) ? 2 : 1;
}

template <class T, class EB>
bool FMMEngineT<T, EB>::SingleTE() const
{
    return (origsvp.solvid & 0x10) != 0;
}

template <class T, class EB>
void FMMEngineT<T, EB>::RecomputeSizes(bool withPeriodic)
{
    // With nmode 30, two blocks and 5 slices, n is 60 and nLong is 6 * 60 = 360. Periodic side
    // walls add one more group, giving 420, when asked for; the count is needed because the
    // closure slice has already been removed from workGuide by the time the sizes are taken.
    const int nvm = VectorialBlocks() * nmode;
    n = nvm;
    const int s = workGuide ? workGuide->nSlices() : 0;
    const int p = (withPeriodic && lhsBC && lhsBC->type.GetValue() == WGBC_PERIODIC) ? 1 : 0;
    nLong = (s + 1 + p) * nvm;
}

// ---------------------------------------------------------------- parameters

template <class T, class EB>
void FMMEngineT<T, EB>::SetCalcParms(const wgSolverParms& svp, Materbase* db)
{
    // The base class comes first, since everything below reads origsvp and not the svp argument.
    this->wgCalcEngine::SetCalcParms(svp, db);
    const double lambda = origsvp.lambda.GetValue();
    // Written as a negation so that a NaN wavelength is turned away as well as zero and negative
    // ones.
    if (!(lambda > 0)) return;
    int nm = 0, inv = 1;
    double mm = 0;
    FMMGenOptions opt;
    if (!FMMIsFamily(origsvp.solvid) || !SolverParms2FMM(origsvp, nm, mm, inv, opt)) return;
    k0 = 2 * M_PI / lambda;
    RWGuide* g = FullGuide();
    const RWGuide* src = dynamic_cast<const RWGuide*>(this->OwnerGuide());
    // The solved guide is a separate object from the owner's guide, so wall settings changed there
    // have to be copied over by value; the pointers set in BindGuide stay good because the members
    // themselves do not move.
    if (g && src) {
        g->lhsbc = src->lhsbc;
        g->rhsbc = src->rhsbc;
        g->botbc = src->botbc;
        g->topbc = src->topbc;
    }
    // Has to follow the copying of the walls: setnmode looks at the top and bottom wall types to
    // decide whether the count must be odd.
    setnmode(nm);
    // The value 3 is replaced by one definite plane type, 1 horizontally and 2 vertically; other
    // values pass unchanged. origsvp keeps the 3, which SymmetryFactor relies on.
    hsymUsed = origsvp.hsymmetry == 3 ? 1 : origsvp.hsymmetry;
    vsymUsed = origsvp.vsymmetry == 3 ? 2 : origsvp.vsymmetry;
    mmatch = mm;
    inverseMM = inv == 2;
    genOptions = opt;
    if (g) g->Prepare(lambda, db);
}

template <class T, class EB>
bool FMMEngineT<T, EB>::RicherBasis(wgSolverParms& svp) const
{
    int nm = 0, inv = 1;
    double mm = 0;
    FMMGenOptions opt;
    // Limiting nm to half of kFMMMaxModes keeps the doubled count within what setnmode accepts.
    if (!FMMIsFamily(svp.solvid) || !SolverParms2FMM(svp, nm, mm, inv, opt) || nm < 1 || nm > kFMMMaxModes / 2)
        return false;
    FMM2SolverParms(svp, 2 * nm, mm, inv, opt);
    return true;
}

template <class T, class EB>
void FMMEngineT<T, EB>::GetCalcParms(wgSolverParms& out) const
{
    this->wgCalcEngine::GetCalcParms(out);
    if (zrerr() != 0) return;
    int nm = 0, inv = 1;
    double mm = 0;
    FMMGenOptions opt;
    // The parse serves to recover the generation options; the count, matching position and form
    // written out are the engine's present ones. They can differ from the text that was set: 30
    // modes requested between periodic top and bottom walls are reported as 31.
    if (FMMIsFamily(origsvp.solvid) && SolverParms2FMM(origsvp, nm, mm, inv, opt))
        FMM2SolverParms(out, nmode, mmatch, inverseMM ? 2 : 1, opt);
}

template <class T, class EB>
void FMMEngineT<T, EB>::setnmode(int nm)
{
    // An nmode of 0 means that no count has been set yet, so in that state even an equal request
    // goes on to the checks below.
    if (nmode != 0 && nm == nmode) return;
    // A count of 0 is parsed once more from the solver text for the sake of the error that parse
    // may raise, which says more than the plain message below. The parsed values themselves are
    // not used.
    if (nm == 0 && FMMIsFamily(origsvp.solvid)) {
        int a = 0, c = 0;
        double b = 0;
        FMMGenOptions o;
        SolverParms2FMM(origsvp, a, b, c, o);
        if (zrerr() != 0) return;
    }
    if (nm <= 0) {
        zrerr().set("nmode was <=0\n");
        return;
    }
    if (nm > kFMMMaxModes) {
        zrerr().set("nmode was >%d\n", kFMMMaxModes);
        return;
    }
    if (topBC && topBC->type.GetValue() == 0) CodeError("setnmode", "wx/tessolan/fmmcecomm", 1492);
    // Between periodic top and bottom walls the count is made odd: 30 becomes 31, and 31 stays 31
    // because the division drops the remainder first.
    if (topBC && botBC && topBC->type.GetValue() == WGBC_PERIODIC && botBC->type.GetValue() == WGBC_PERIODIC)
        nm = (nm / 2) * 2 + 1;
    if (nm == nmode) return;
    // The length of the eigenvector is a multiple of nmode, so a vector of the old basis cannot be
    // used with the new one.
    evecValid = false;
    nmode = nm;
}

// ---------------------------------------------------------------- modes and lists

namespace {
// A double occupies the two consecutive entries at and at + 1. Copying bytes avoids reading or
// writing a double through an int32_t pointer, which alignment and aliasing rules forbid.
void PutDouble(Array1d<int32_t>& a, int at, double v) { std::memcpy(&a[at], &v, sizeof v); }
double GetDouble(const Array1d<int32_t>& a, int at)
{
    double v;
    std::memcpy(&v, &a[at], sizeof v);
    return v;
}
void PutBC(Array1d<int32_t>& a, int at, const wgBCpars* bc)
{
    // One wall takes five entries: the type, then two each for impedance and pmlpar. This is why
    // StoreInEval places the walls at 3, 8, 13 and 18 and the record ends at 22. A missing wall is
    // stored as zeros.
    a[at] = bc ? bc->type.GetValue() : 0;
    PutDouble(a, at + 1, bc ? bc->impedance.GetValue() : 0.0);
    PutDouble(a, at + 3, bc ? bc->pmlpar.GetValue() : 0.0);
}
void GetBC(const Array1d<int32_t>& a, int at, wgBCpars* bc, int kind)
{
    // A kind of 0 asks for the walls to be left as they are; other kinds are handed on to
    // SetValues.
    if (!bc || kind == 0) return;
    wgBCrecord r;
    r.type = a[at];
    r.impedance = GetDouble(a, at + 1);
    r.pmlpar = GetDouble(a, at + 3);
    bc->SetValues(r, kind);
}
}  // namespace

template <class T, class EB>
void FMMEngineT<T, EB>::StoreInEval(wgEval& mode)
{
    // The engine's own vector is rescaled here too, not just the copy given to the mode. A vector
    // of zeros has no norm to divide by and stays as it is.
    if (evecValid && evec.size() > 0) {
        double s = 0;
        for (int i = 1; i <= evec.size(); ++i) s += std::norm(evec[i]);
        if (s > 0)
            for (int i = 1; i <= evec.size(); ++i) evec[i] /= std::sqrt(s);
        if constexpr (!std::is_same<T, double>::value) {
            // A complex vector is fixed up to a phase: the first non-zero
            // entry is made real and positive.
            for (int i = 1; i <= evec.size(); ++i)
                if (evec[i] != T(0.0)) {
                    // A factor of modulus 1, so the norm set above is kept. For an entry 3+4i it
                    // is 5/(3+4i) = 0.6-0.8i, and the product is 5.
                    const T ph = std::abs(evec[i]) / evec[i];
                    for (int k = 1; k <= evec.size(); ++k) evec[k] *= ph;
                    break;
                }
        } else {
            // A real vector is fixed up to its sign: the first entry of
            // weight (a thousandth of the largest, far above rounding) is
            // made positive, so that a mode solved afresh and the same mode
            // followed from elsewhere (the mode scanner) come out alike.
            double big = 0;
            for (int i = 1; i <= evec.size(); ++i) big = std::max(big, std::fabs(evec[i]));
            for (int i = 1; i <= evec.size(); ++i)
                if (std::fabs(evec[i]) > 1e-3 * big) {
                    // For the entries 0.00001, -0.8, 0.6 the threshold is 0.0008: the first entry
                    // is passed over, the second decides, and the whole vector changes sign.
                    if (evec[i] < 0)
                        for (int k = 1; k <= evec.size(); ++k) evec[k] = -evec[k];
                    break;
                }
        }
        mode.setEvec(evec);
    }
    // Entries 3 and 4 together hold the matching position as one double. SetFromEval checks for
    // the sizes 4 and 22 of these two records, so both places have to change together.
    mode.engineIntsB.alloc(1, 4);
    mode.engineIntsB[1] = nmode;
    mode.engineIntsB[2] = inverseMM ? 2 : 1;
    PutDouble(mode.engineIntsB, 3, mmatch);
    mode.engineIntsA.alloc(1, 22);
    mode.engineIntsA[1] = hsymUsed;
    mode.engineIntsA[2] = vsymUsed;
    PutBC(mode.engineIntsA, 3, lhsBC);
    // With a symmetry plane the opposite wall is recorded as a copy of the near one, so the record
    // describes the whole guide by the wall that the half guide keeps.
    PutBC(mode.engineIntsA, 8, hsymUsed ? lhsBC : rhsBC);
    PutBC(mode.engineIntsA, 13, botBC);
    PutBC(mode.engineIntsA, 18, vsymUsed ? botBC : topBC);
}

template <class T, class EB>
void FMMEngineT<T, EB>::SetFromEval(const wgEval& mode, int bcKind)
{
    // The mode is kept as the starting point in every case; what follows takes over more of it
    // step by step, walls first and the vector last, and stops at the first mismatch. The old
    // vectors are invalidated before any return, since they belong to another mode.
    startMode = mode;
    evecValid = false;
    longEvecValid = false;
    if (mode.solverParms.solvid != origsvp.solvid) return;
    const Array1d<int32_t>& a = mode.engineIntsA;
    // The records are read by fixed 1-based positions, so a shorter record or one with another
    // lower bound is not read at all.
    if (a.get_dim() < 22 || mode.engineIntsB.get_dim() < 4 || a.get_lbd() != 1) return;
    GetBC(a, 3, lhsBC, bcKind);
    GetBC(a, 8, rhsBC, bcKind);
    GetBC(a, 13, botBC, bcKind);
    GetBC(a, 18, topBC, bcKind);
    // What has to agree is whether symmetry is used, not which kind: the kind is then taken from
    // the mode's own tag, as a solve asked for 3 may hold modes of either kind.
    const bool hAgree = (origsvp.hsymmetry != 0) == (mode.solverParms.hsymmetry != 0);
    const bool vAgree = (origsvp.vsymmetry != 0) == (mode.solverParms.vsymmetry != 0);
    if (hAgree) hsymUsed = a[1];
    if (vAgree) vsymUsed = a[2];
    // Equal solver text implies the same requested basis, without which the entries of the vector
    // would refer to other slice modes. The length is still compared below, because the
    // polarisation and the odd count for periodic walls enter it too.
    if (hAgree && vAgree && mode.hasEvec() && std::strcmp(mode.solverParms.buff.Chars(), origsvp.buff.Chars()) == 0) {
        // Sets n, against which the length of the vector is checked.
        RecomputeSizes(false);
        AllocWork();
        Vector<T> v;
        mode.getEvec(v);
        if (v.size() == n) {
            evec = v;
            evecValid = zrerr() == 0;
        }
    }
}

template <class T, class EB>
int FMMEngineT<T, EB>::AreEqual(const wgEval& a, const wgEval& b)
{
    // The answer is -1 for every pair, identical modes included; a mode from another solver family
    // raises a code error in addition.
    if (!FMMIsFamily(a.solverParms.solvid) || !FMMIsFamily(b.solverParms.solvid))
        CodeError("FMMCE::AreEqual", "wx/tessolan/fmmcecomm", 4469);
    return -1;
}

template <class T, class EB>
int FMMEngineT<T, EB>::SymmetryFactor(const wgZidodParms& zp)
{
    // Each direction with symmetry 3 doubles the factor, and so does speed 0. With 3 in both
    // directions the result is 8 at speed 0 and 4 at speed 1. The 0 and 1 returned along with an
    // error are no usable factors, so zrerr() has to be tested.
    int c = 1;
    if (origsvp.hsymmetry != 0 || origsvp.vsymmetry != 0) {
        const bool periodic =
            (lhsBC && lhsBC->type.GetValue() == WGBC_PERIODIC) || (rhsBC && rhsBC->type.GetValue() == WGBC_PERIODIC);
        if (periodic) {
            zrerr().set("cannot use periodic boundarues with symmetry planes (yet)");
            return 0;
        }
        c = origsvp.hsymmetry == 3 ? 2 : 1;
        if (origsvp.vsymmetry == 3) c *= 2;
    }
    const int speed = zp.speed.GetValue();
    if (speed == 0) return 2 * c;
    if (speed == 1) return c;
    zrerr().set("undefined ZIDOD optimisation parameter\n");
    return 1;
}

// ---------------------------------------------------------------- symmetry

namespace {
bool SameBC(const wgBCpars& a, const wgBCpars& b)
{
    // The pmlpar of a transparent wall is left out of the comparison, so two such walls match
    // whatever it holds. The remaining values are compared exactly, without tolerance.
    const int ta = a.type.GetValue(), tb = b.type.GetValue();
    const double pa = ta == WGBC_TRANSPARENT ? 0.0 : a.pmlpar.GetValue();
    const double pb = tb == WGBC_TRANSPARENT ? 0.0 : b.pmlpar.GetValue();
    return ta == tb && pa == pb && a.impedance.GetValue() == b.impedance.GetValue();
}

void RemoveZeroWidth(RWGuide& g)
{
    // Runs from the last slice down, so that a deletion does not shift the slices still to be
    // visited.
    for (int i = g.nSlices(); i >= 1; --i)
        if (g.slice(i).width.GetValue() == 0) g.DeleteSlice(i);
}

double GuideHeight(RWGuide& g)
{
    // Gives the length scale for the width tolerance in ApplySymmetry. Slices without a slab are
    // passed over, and a guide with none yields 0.
    double h = 0;
    for (int i = 1; i <= g.nSlices(); ++i)
        if (g.slice(i).slab) h = std::max(h, g.slice(i).slab->GetHeight());
    return h;
}
}  // namespace

template <class T, class EB>
void FMMEngineT<T, EB>::ApplySymmetry(RWGuide& g, bool hsym, bool vsym)
{
    // Works in place and so must be given a private copy. If the vertical check fails at a later
    // slab, earlier slabs have already been halved; the guide may be used only when zrerr() is
    // still clear.
    if (g.nSlices() == 0) return;
    if (hsym) {
        if (!SameBC(g.lhsbc, g.rhsbc)) {
            zrerr().set("left and right boundaries must be identical for horizontal symmetry to work");
            return;
        }
        // Done before the count is taken, since an empty slice on one side would shift the pairing
        // of left and right slices.
        RemoveZeroWidth(g);
        const int c = g.nSlices();
        const double H = GuideHeight(g);
        for (int i = 1; i <= c / 2; ++i)
            if (std::fabs(g.slice(i).width.GetValue() - g.slice(c + 1 - i).width.GetValue()) > H * 1e-10) {
                // The guide is left whole: nothing solves it after this.
                zrerr().set("The waveguide was not h-symmetric\n");
                return;
            }
        // Of 5 slices the last two go and the middle one, which the plane cuts, keeps half its
        // width: 2.0 becomes 1.0. Of 4 slices the first two remain unchanged.
        for (int k = 0; k < c / 2; ++k) g.DeleteSlice(g.nSlices());
        if (c % 2) {
            const int last = g.nSlices();
            g.SetSliceWidth(last, zrParameter<double>(g.slice(last).width.GetValue() / 2));
        }
    }
    if (vsym) {
        if (!SameBC(g.botbc, g.topbc)) {
            zrerr().set("top and bottom boundaries must be identical for vertical symmetry to work");
            return;
        }
        RemoveZeroWidth(g);
        // Slices may share a slab. Each one is handled once, because a second visit would halve a
        // slab that has already been cut.
        std::vector<const wgSlabWG*> done;
        for (int i = 1; i <= g.nSlices(); ++i) {
            if (g.slice(i).etch.GetValue() != 0) {
                zrerr().set("slice etching must be zero for vertical symmetry to work");
                return;
            }
            wgSlabWG* s = g.slice(i).slab.get();
            if (!s || std::find(done.begin(), done.end(), s) != done.end()) continue;
            done.push_back(s);
            // Has to come before the layer count: a sliver on one side would pair the layers above
            // and below the plane wrongly.
            s->RemoveThinLayers();
            const int m = s->nLayers();
            const double height = s->GetHeight();
            for (int l = 1; l <= m / 2; ++l) {
                const wgLayer& a = s->layer(l);
                const wgLayer& b = s->layer(m + 1 - l);
                const bool thick = std::fabs(a.size.GetValue() - b.size.GetValue()) <= height * 1e-10;
                const bool same = std::abs(a.eps.xx - b.eps.xx) <= 1e-10 && std::abs(a.eps.yy - b.eps.yy) <= 1e-10 &&
                                  std::abs(a.eps.zz - b.eps.zz) <= 1e-10;
                if (!thick || !same) {
                    zrerr().set("The waveguide was not v-symmetric\n");
                    return;
                }
            }
            // For 3 layers the loop above has compared 1 with 3; now layer 3 is removed and layer
            // 2 halved, so the symmetry plane becomes the top of the slab.
            for (int k = 0; k < m / 2; ++k) s->DeleteLayer(s->nLayers());
            if (m % 2) {
                wgLayer& mid = s->layer(s->nLayers());
                mid.size = mid.size.GetValue() / 2;
            }
        }
    }
}

// ---------------------------------------------------------------- evaluation

template <class T, class EB>
void FMMEngineT<T, EB>::UpdateEngine()
{
    zrAutoLock hold(lock);
    WGuide* g = this->OwnerGuide();
    // The state file handle is attached once, and only when a cache directory is set; it must be
    // in place before Update.
    if (g && !this->mSFHandler && !SFHandler::getCacheDir().Empty())
        this->setSFHandle(g->getSFHandler(), StateKey<T>());
    this->Update(nullptr);
    if (zrerr() != 0) return;
    // The checksum is built from origsvp and not from nmode, so a count changed through setnmode
    // alone can pass the first Update unnoticed. The length of the first list reveals it, and
    // ResetTop followed by a second Update brings the tables into line.
    if (teModes.get_dim1() < 1 || teModes.get_dim2() < 1 || teModes[1][1].get_dim() != nmode) {
        this->ResetTop();
        this->Update(nullptr);
        if (zrerr() != 0) return;
    }
    // Comes last because the slice count is that of the working guide, which Update may have
    // replaced.
    RecomputeSizes(true);
}

template <class T, class EB>
void FMMEngineT<T, EB>::OnDeclareChildren(DepTreeEvent& ev)
{
    this->wgCalcEngine::OnDeclareChildren(ev);
    CheckSum* c = getEvtCsum(ev);
    if (!c) return;
    // Whatever the slice modes and overlaps depend on has to enter here, or stale tables would be
    // taken for current ones. Symmetry enters as on or off, since the cut in ApplySymmetry depends
    // on no more than that.
    c->Append(FMMParmsCheckSum(origsvp, false));
    c->Append(origsvp.hsymmetry != 0);
    c->Append(origsvp.vsymmetry != 0);
    const bool periodic =
        (lhsBC && lhsBC->type.GetValue() == WGBC_PERIODIC) || (rhsBC && rhsBC->type.GetValue() == WGBC_PERIODIC);
    c->Append(periodic);
    // The side walls enter as well: a wall of another kind needs another
    // closure slice and, with symmetry, another working guide.
    if (lhsBC) c->Append(lhsBC->GetCheckSum());
    if (rhsBC) c->Append(rhsBC->GetCheckSum());
    if (botBC) c->Append(botBC->GetCheckSum());
    if (topBC) c->Append(topBC->GetCheckSum());
}

template <class T, class EB>
void FMMEngineT<T, EB>::SetSlabBCs(RWGuide& g)
{
    // Has to run after the symmetry cut and after a closure slice is inserted, and before the
    // slice modes are searched, because the slabs bring along walls of their own that are
    // overwritten here.
    for (int i = 1; i <= g.nSlices(); ++i) {
        wgSlabWG* s = g.slice(i).slab.get();
        if (!s) continue;
        if (botBC) s->botBC = *botBC;
        if (topBC) s->topBC = *topBC;
    }
}

namespace {
// A deep copy of g (slabs included); held from the start, so that a copy
// cut off by an exception is released with what it already shares.
zrRefPtr<RWGuide> CopyGuide(const RWGuide& g)
{
    zrRefPtr<RWGuide> c(new RWGuide);
    c->CloneFrom(g, nullptr, ZRNS_OWN, 0);
    // Every slice gets a slab of its own, so that cutting layers for a
    // symmetry plane never touches the solved guide.
    FMMGiveSlicesOwnSlabs(*c);
    return c;
}
}  // namespace

template <class T, class EB>
void FMMEngineT<T, EB>::OnEvaluate()
{
    this->wgCalcEngine::OnEvaluate();
    if (zrerr() != 0) return;
    longEvecValid = false;
    // Generation replaces the guide that the wall pointers refer to, so binding has to follow
    // before any of them is read.
    GenerateFullGuide();
    if (zrerr() != 0) return;
    BindGuide();
    RWGuide* full = FullGuide();
    if (!full) {
        zrerr().set("waveguide contains no slices!\n");
        return;
    }
    workGuide = CopyGuide(*full);
    ApplySymmetry(*workGuide, origsvp.hsymmetry != 0, origsvp.vsymmetry != 0);
    if (zrerr() == 0 && workGuide->nSlices() == 0) zrerr().set("waveguide contains no slices!\n");
    if (zrerr() == 0 && nmode < 1) {
        zrerr().set("bad nmode %d\n", int(nmode));
        zrerr().set(
            "the film mode matching solver needs nmode, the number of 1-D modes per slice and polarisation, "
            "of at least 1: set the solver text (svp.buff) to \"V2 nmode mmatch inverseMM\", "
            "for example \"V2 30 0 1\"\n");
    }
    if (zrerr() != 0) return;
    const bool periodic = lhsBC && lhsBC->type.GetValue() == WGBC_PERIODIC;
    const int K = workGuide->nSlices();
    // A zero-width slice with the slab of slice 1 is put at the end, so that the loop over
    // neighbours also yields the overlaps across the period. With 3 slices the pairs are 1-2, 2-3
    // and 3-4, where 4 stands for slice 1 again.
    if (periodic) {
        workGuide->InsertSlice(K + 1, workGuide->slice(1).slab.get());
        workGuide->SetSliceWidth(K + 1, zrParameter<double>(0.0));
        workGuide->SetSliceEtch(K + 1, zrParameter<double>(0.0));
    }
    SetSlabBCs(*workGuide);
    workGuide->Prepare(origsvp.lambda.GetValue(), materbase);
    if (zrerr() == 0) CalcSliceModes();
    if (zrerr() == 0) CalcOmatrix();
    // Done after errors as well, so that the working guide always goes back to its true slices.
    // The mode tables keep their extra column, which OnSaveState allows for.
    if (periodic) workGuide->DeleteSlice(workGuide->nSlices());
}

template <class T, class EB>
void FMMEngineT<T, EB>::CalcSliceModes()
{
    if ((botBC && botBC->type.GetValue() == WGBC_TRANSPARENT) ||
        (topBC && topBC->type.GetValue() == WGBC_TRANSPARENT)) {
        zrerr().set("cannot have top or bottom transparent boundaries for FMM solver\n");
        return;
    }
    const double lambda = origsvp.lambda.GetValue();
    if (!(lambda > 0)) {
        zrerr().set("lambda out of range\n");
        return;
    }
    const int ns = workGuide->nSlices(), S = Classes();
    teModes.alloc(1, S, 1, ns);
    tmModes.alloc(1, S, 1, ns);
    betaSqMax = -1e50;
    searchExtra[0] = searchExtra[1] = 0;
    for (int i = 1; i <= ns && zrerr() == 0; ++i) {
        wgSlabWG slab;
        workGuide->GetSliceSlab(i, slab);
        if (zrerr() != 0) break;
        slab.Prepare(lambda, materbase);
        if (zrerr() != 0) break;
        for (int s = 1; s <= S && zrerr() == 0; ++s) {
            if (S == 2) {
                if (slab.botBC.type.GetValue() == WGBC_PERIODIC) {
                    zrerr().set("cannot use symmetry planes with periodic boundaries (yet)");
                    return;
                }
                // The slab here is a local copy, so its top wall can stand in for the symmetry
                // plane: metal for class 1, magnetic for class 2. CalcOmatrix sets up the same
                // walls in the same order.
                slab.topBC.type = s == 1 ? WGBC_METAL : WGBC_MAGWALL;
                slab.topBC.pmlpar = 0.0;
                slab.topBC.impedance = 0.0;
            }
            FindSliceModes<T>(slab, teModes[s][i], 1, nmode);
            if (zrerr() != 0) {
                zrerr().set("Slice %d: 1D TE mode search failed\n", i);
                break;
            }
            FindSliceModes<T>(slab, tmModes[s][i], 2, nmode);
            if (zrerr() != 0) {
                zrerr().set("Slice %d: 1D TM mode search failed\n", i);
                break;
            }
            // A short list is an error and not a smaller basis, since the overlap matrices are
            // nmode by nmode for all slices.
            if (teModes[s][i].get_dim() != nmode || tmModes[s][i].get_dim() != nmode) {
                zrerr().set("Slice %d: 1D mode search found too few modes\n", i);
                break;
            }
            for (int m = 1; m <= nmode; ++m)
                betaSqMax = std::max({betaSqMax, teModes[s][i][m].bsq.real(), tmModes[s][i][m].bsq.real()});
        }
    }
    // A small margin above the largest value found. OnLoadState compares the stored bound with
    // this same expression exactly, so the two must be changed together.
    betaSqMax += 1e-5 * k0 * k0;
    if (zrerr() != 0) betaSqMax = 0;
}

template <class T, class EB>
void FMMEngineT<T, EB>::AllocOverlaps(int ns)
{
    const int S = Classes();
    for (Array2d<Matrix<T>>* a : {&ovTETE, &ovTMTM1, &ovTMTM2, &ovTETM, &ovTMTE}) {
        // Matrices belong to the interfaces, one fewer than the slices. A single slice has none
        // and gets an empty second dimension.
        if (ns < 2) {
            a->alloc(1, S, 1, 0);
            continue;
        }
        a->alloc(1, S, 1, ns - 1);
        for (int s = 1; s <= S; ++s)
            for (int k = 1; k <= ns - 1; ++k) (*a)[s][k].alloc(nmode, nmode);
    }
}

template <class T, class EB>
void FMMEngineT<T, EB>::CalcOmatrix(FMMOverlapStats* stats)
{
    const int ns = workGuide->nSlices(), S = Classes();
    AllocOverlaps(ns);
    if (zrerr() != 0) return;
    const double lambda = origsvp.lambda.GetValue();
    if (stats) {
        *stats = FMMOverlapStats();
        const double kvac = 2 * M_PI / lambda;
        for (int s = 1; s <= std::min(S, teModes.get_dim1()); ++s)
            for (int j = 1; j <= teModes.get_dim2(); ++j)
                for (int m = 1; m <= std::min(int(nmode), teModes[s][j].get_dim()); ++m) {
                    // The magnitude is taken, so evanescent modes with negative bsq count by their
                    // decay rate: at lambda 1.55, kvac is about 4.054 and a bsq of -16.43 gives
                    // about 1. On a tie the earlier slice is kept.
                    const double neff = std::sqrt(std::abs(teModes[s][j][m].bsq)) / kvac;
                    if (neff < stats->minNeff1d) stats->minNeff1d = neff, stats->minNeffSlice = j;
                }
    }
    for (int s = 1; s <= S; ++s) {
        for (int k = 1; k <= ns - 1; ++k) {
            wgSlabWG left, right;
            workGuide->GetSliceSlab(k, left);
            workGuide->GetSliceSlab(k + 1, right);
            left.Prepare(lambda, materbase);
            right.Prepare(lambda, materbase);
            if (zrerr() != 0) return;
            // The overlaps integrate both slabs over one common height, so slices of different
            // total height cannot be paired.
            if (std::fabs(left.GetHeight() - right.GetHeight()) > 1e-12) {
                CodeError("calcOmatrix", "fmmcecomm", 2795);
                return;
            }
            // The slice modes of a half guide were found with the symmetry
            // plane as their top wall: the overlaps must integrate over the
            // same slabs, not into the guide's own top PML.
            if (S == 2)
                for (wgSlabWG* sl : {&left, &right}) {
                    sl->topBC.type = s == 1 ? WGBC_METAL : WGBC_MAGWALL;
                    sl->topBC.pmlpar = 0.0;
                    sl->topBC.impedance = 0.0;
                }
            if (!SliceOverlaps(left, right, teModes[s][k], tmModes[s][k], teModes[s][k + 1], tmModes[s][k + 1], nmode,
                               lambda, ovTETE[s][k], ovTMTM1[s][k], ovTMTM2[s][k], ovTETM[s][k], ovTMTE[s][k]))
                return;
        }
    }
}

// ---------------------------------------------------------------- state file

namespace {
constexpr int kMaxStored = 10000;

// count doubles skipped, refused when the file does not hold them.
bool SkipDoubles(FILE* f, long long count)
{
    if (count <= 0) return true;
    // The product is formed in 64 bits. The size is compared first because fseeko may move beyond
    // the end of a file without reporting a failure.
    const long long bytes = count * 8;
    const long long left = wgbin::BytesLeft(f);
    if (left < 0 || bytes > left) return false;
    return fseeko(f, off_t(bytes), SEEK_CUR) == 0;
}
}  // namespace

template <class T, class EB>
void FMMEngineT<T, EB>::OnSaveState(FILE* f)
{
    wgbin::Put(f, int32_t(nmode));
    wgbin::Put(f, betaSqMax);
    wgbin::Put(f, searchExtra[0]);
    wgbin::Put(f, searchExtra[1]);
    const bool periodic = lhsBC && lhsBC->type.GetValue() == WGBC_PERIODIC;
    // The closure slice has left the working guide but its modes are still in the tables, so a
    // periodic guide counts one more slice here.
    const int sp = (workGuide ? workGuide->nSlices() : 0) + (periodic ? 1 : 0);
    if (sp != teModes.get_dim2()) {
        CodeError("FMMCE::OnSaveState", "wx/tessolan/fmmcecomm", 2004);
        return;
    }
    const int S = Classes();
    for (int s = 1; s <= S; ++s)
        for (int i = 1; i <= sp; ++i) {
            for (int m = 1; m <= nmode; ++m) teModes[s][i][m].Write(f);
            for (int m = 1; m <= nmode; ++m) tmModes[s][i][m].Write(f);
        }
    // The five matrices are interleaved row by row within each interface, in the order of this
    // list. OnLoadState reads them back in that same order.
    for (int s = 1; s <= S; ++s)
        for (int k = 1; k <= sp - 1; ++k)
            for (int r = 1; r <= nmode; ++r)
                for (Array2d<Matrix<T>>* a : {&ovTETE, &ovTMTM1, &ovTMTM2, &ovTETM, &ovTMTE})
                    std::fwrite(&(*a)[s][k][r][1], sizeof(T), size_t(nmode), f);
}

template <class T, class EB>
bool FMMEngineT<T, EB>::OnLoadState(FILE* f, int version)
{
    this->wgCalcEngine::OnLoadState(f, version);
    if (zrerr() != 0) return false;
    GenerateFullGuide();
    if (zrerr() != 0) return false;
    BindGuide();
    RWGuide* full = FullGuide();
    if (!full) return false;
    workGuide = CopyGuide(*full);
    ApplySymmetry(*workGuide, origsvp.hsymmetry != 0, origsvp.vsymmetry != 0);
    if (zrerr() != 0) return false;
    SetSlabBCs(*workGuide);
    if (version < 4 || nmode < 1) return false;
    int32_t nstored = 0;
    // A file with a larger basis is accepted and its first nmode modes are used; a smaller one
    // cannot supply enough. The upper limit bounds the loops that a damaged count would otherwise
    // drive.
    if (!wgbin::Get(f, nstored) || nstored < nmode || nstored > kMaxStored) return false;
    double bsm = 0, e0 = 0, e1 = 0;
    if (!wgbin::Get(f, bsm) || !wgbin::Get(f, e0) || !wgbin::Get(f, e1)) return false;
    const bool periodic = lhsBC && lhsBC->type.GetValue() == WGBC_PERIODIC;
    const int sp = workGuide->nSlices() + (periodic ? 1 : 0), S = Classes();
    if (sp < 1) return false;
    // The closure slice of a periodic guide exists only while modes are found.
    if (periodic) {
        const int K = workGuide->nSlices();
        workGuide->InsertSlice(K + 1, workGuide->slice(1).slab.get());
        workGuide->SetSliceWidth(K + 1, zrParameter<double>(0.0));
        workGuide->SetSliceEtch(K + 1, zrParameter<double>(0.0));
        SetSlabBCs(*workGuide);
    }
    // Removes the closure slice on each of the many returns below, on success as on failure, so
    // the working guide is left with its true slices.
    struct ClosureOff {
        FMMEngineT* e;
        bool on;
        ~ClosureOff()
        {
            if (on) e->workGuide->DeleteSlice(e->workGuide->nSlices());
        }
    } closure{this, periodic};
    workGuide->Prepare(origsvp.lambda.GetValue(), materbase);
    if (zrerr() != 0) return false;
    Array2d<Array1d<wgEvswg>> te, tm;
    te.alloc(1, S, 1, sp);
    tm.alloc(1, S, 1, sp);
    wgEvswg skip;
    for (int s = 1; s <= S; ++s)
        for (int i = 1; i <= sp; ++i)
            for (Array2d<Array1d<wgEvswg>>* a : {&te, &tm}) {
                (*a)[s][i].alloc(1, nmode);
                for (int m = 1; m <= nstored; ++m)
                    if (!(m <= nmode ? (*a)[s][i][m].Read(f) : skip.Read(f))) return false;
            }
    // Every list must be a set of distinct modes in descending order whose
    // field values fit the slice's stack.
    double top = -1e50;
    for (int s = 1; s <= S; ++s)
        for (int i = 1; i <= sp; ++i) {
            wgSlabWG slab;
            workGuide->GetSliceSlab(i, slab);
            for (Array2d<Array1d<wgEvswg>>* a : {&te, &tm})
                for (int m = 1; m <= nmode; ++m) {
                    const wgEvswg& r = (*a)[s][i][m];
                    // Field values are held at the layer boundaries, and a stack of 3 layers has 4
                    // of them. A different number means that the modes belong to another stack.
                    if (!std::isfinite(r.bsq.real()) || r.ifaceVal.size() != slab.nLayers() + 1) return false;
                    if (m > 1 && !(r.bsq.real() < (*a)[s][i][m - 1].bsq.real())) return false;
                    top = std::max(top, r.bsq.real());
                }
        }
    // Each stored matrix value is one double (real build) or two.
    const long long kWords = (long long)(sizeof(T) / sizeof(double));
    Array2d<Matrix<T>> ov[5];
    for (Array2d<Matrix<T>>& a : ov) {
        a.alloc(1, S, 1, sp - 1);
        for (int s = 1; s <= S; ++s)
            for (int k = 1; k <= sp - 1; ++k) a[s][k].alloc(nmode, nmode);
    }
    for (int s = 1; s <= S; ++s)
        for (int k = 1; k <= sp - 1; ++k) {
            // With nmode 20 and 30 stored, each row gives 20 values and skips 10. After the 20
            // rows, the remaining 10 rows of all five matrices are skipped at once: 5 * 10 * 30 =
            // 1500 values, twice as many doubles in the complex build.
            for (int r = 1; r <= nmode; ++r)
                for (Array2d<Matrix<T>>& a : ov) {
                    if (std::fread(&a[s][k][r][1], sizeof(T), size_t(nmode), f) != size_t(nmode)) return false;
                    if (!SkipDoubles(f, kWords * (long long)(nstored - nmode))) return false;
                }
            if (!SkipDoubles(f, kWords * 5LL * (nstored - nmode) * nstored)) return false;
        }
    // Nothing may follow, and the search bound must be the one the modes give.
    if (wgbin::BytesLeft(f) != 0) return false;
    // Exact comparison is possible because the bound is formed by the same expression as in
    // CalcSliceModes from doubles stored bit for bit. The largest value heads its list, so it is
    // also found when just part of a larger basis is read.
    if (e0 != 0 || e1 != 0 || bsm != top + 1e-5 * k0 * k0) return false;
    // The stored overlaps must be exactly those of the stored modes: this
    // catches damage in either without trusting a single value.
    teModes = te;
    tmModes = tm;
    // Works on teModes and tmModes, so the loaded lists have to be assigned before this call.
    CalcOmatrix();
    if (zrerr() != 0) return false;
    Array2d<Matrix<T>>* mine[5] = {&ovTETE, &ovTMTM1, &ovTMTM2, &ovTETM, &ovTMTE};
    // Rows are compared as bytes: a difference in the last bit, or 0.0 against -0.0, is enough to
    // refuse the file.
    for (int t = 0; t < 5; ++t)
        for (int s = 1; s <= S; ++s)
            for (int k = 1; k <= sp - 1; ++k)
                for (int r = 1; r <= nmode; ++r)
                    if (std::memcmp(&(*mine[t])[s][k][r][1], &ov[t][s][k][r][1], sizeof(T) * size_t(nmode)))
                        return false;
    betaSqMax = bsm;
    searchExtra[0] = searchExtra[1] = 0;
    return true;
}

// The member templates are defined in this source file, so the two builds have to be instantiated
// here for other sources to link against them.
template class FMMEngineT<double, wgRCalcEngine>;
template class FMMEngineT<cx, wgCCalcEngine>;

void FMMGiveSlicesOwnSlabs(RWGuide& g)
{
    // Takes over layers, both walls and temperature. The old slab stays alive through the slice
    // until the last assignment of the loop, so reading from s is valid up to there; slices
    // without a slab are left so.
    for (int i = 1; i <= g.nSlices(); ++i) {
        const wgSlabWG* s = g.slice(i).slab.get();
        if (!s) continue;
        zrRefPtr<wgSlabWG> own(new wgSlabWG);
        own->CopyLayers(*s, nullptr);
        own->botBC = s->botBC;
        own->topBC = s->topBC;
        own->temp = s->temp;
        g.slice(i).slab = own;
    }
}
