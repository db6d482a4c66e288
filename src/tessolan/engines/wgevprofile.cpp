/*
 * Turns a waveguide mode into its six field components on a regular grid, or along one straight
 * line, by asking a calculation engine for the amplitudes. Update is the centre: it keeps the held
 * profile if its inputs are unchanged, else shares one already in use elsewhere, else builds and
 * normalises a new one. Profiles are reference counted and may belong to several wgEVprofile
 * objects, so the key and the count decide when one may be rewritten. Field lines come straight
 * from the engine and are divided by the same factor as the grid data. Published commands must
 * first reach an engine through the mode list and hold its locks. Failures travel through zrerr,
 * which callers test after each step.
 */
#include "tessolan/engines/wgevprofile.h"

#include <cmath>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlock.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

namespace {

using cx = std::complex<double>;

// Larger grids than this per direction are refused: a profile of 4096² nodes
// already needs 1.6 GB of complex samples.
constexpr int kMaxIntervals = 4096;

// Index of each selector 1..6 in the sample and its component code.
struct Component {
    // Position both in the sample's comp array and in the engine's line buffer; the two share one
    // order. Selector 0 has -1, so selectors must be checked against 1..6 before the table is
    // used.
    int index;
    unsigned code;
};
// clang-format off
const Component kComponents[7] = {
    {-1, 0},
    {wgModeFieldSample::EX, wgFC_EX}, {wgModeFieldSample::EY, wgFC_EY}, {wgModeFieldSample::EZ, wgFC_EZ},
    {wgModeFieldSample::HX, wgFC_HX}, {wgModeFieldSample::HY, wgFC_HY}, {wgModeFieldSample::HZ, wgFC_HZ},
};
// clang-format on

// The order of the engines' line buffers: Ex, Ey, Ez, Hx, Hy, Hz.
template <class T>
cx ValueAt(const wgFieldLineData<T>& line, int c, int i);

template <>
cx ValueAt(const wgFieldLineData<double>& line, int c, int i)
{
    // A real engine stores one real number per node and a flag per component that says whether it
    // is the imaginary part: 2.5 becomes 2.5i with the flag set.
    const double v = line.comp[c][i];
    return line.imag[c] ? cx(0, v) : cx(v, 0);
}

template <>
cx ValueAt(const wgFieldLineData<cx>& line, int c, int i)
{
    return line.comp[c][i];
}

// Trapezoidal weight of node k of n intervals.
double Weight(int k, int n) { return (k == 0 || k == n) ? 0.5 : 1.0; }

// Value of block b at column j of a full line of p.
cx LineValue(const wgVMPLine& l, int b, int j, const wgVMProfile& p)
{
    // Three storage forms meet here: separate real and imaginary rows, a real row, or a real row
    // standing for imaginary values. The test b < 6 comes first because only the six field blocks
    // have an imagFlags entry.
    const double v = l.re[b][j];
    if (l.im[b]) return cx(v, l.im[b][j]);
    return b < 6 && p.imagFlags[b] ? cx(0, v) : cx(v, 0);
}

// Limits are compared exactly, without a tolerance. An empty grid matches nothing, not even
// itself, which keeps the overlaps from dividing by zero intervals.
bool SameGrid(const wgProfileGrid& ga, const wgProfileGrid& gb)
{
    return ga.nx == gb.nx && ga.ny == gb.ny && ga.xmin == gb.xmin && ga.xmax == gb.xmax && ga.ymin == gb.ymin &&
           ga.ymax == gb.ymax && ga.nx > 0 && ga.ny > 0;
}

}  // namespace

wgProfileGrid wgGetProfileGrid(WGuide& guide, const wgSolverParms& svp, int nx, int ny)
{
    double w = 0, h = 0;
    guide.GetSize(w, h);
    wgProfileGrid g;
    g.nx = nx;
    g.ny = ny;
    g.xmax = w;
    g.ymax = h;
    // With this solver bit the grid also covers the absorbing layers outside the guide: a width of
    // 4 with layers of 1 on the left and 2 on the right runs from -1 to 6. Update tests the same
    // bit to choose complex storage, so the two must stay in step.
    if (svp.solvid & 8) {
        double l = 0, r = 0, b = 0, t = 0;
        guide.GetPMLPars(l, r, b, t);
        g.xmin = -l;
        g.xmax = w + r;
        g.ymin = -b;
        g.ymax = h + t;
    }
    return g;
}

// Integrates Ex Hy - Ey Hx by the trapezoidal rule. Nothing is conjugated, so even the product of
// a field with itself may be complex. Only a's grid is read: b must lie on the same one, with nx
// and ny above zero. For nx = 2 the weights 0.5, 1, 0.5 add up to 2, and times dx that is the full
// width.
cx wgFieldCross(const wgModeFieldSample& a, const wgModeFieldSample& b)
{
    using S = wgModeFieldSample;
    const wgProfileGrid& g = a.grid;
    const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
    cx sum = 0;
    for (int i = 0; i <= g.nx; ++i) {
        cx col = 0;
        for (int j = 0; j <= g.ny; ++j)
            col += Weight(j, g.ny) * (a.At(S::EX, i, j) * b.At(S::HY, i, j) - a.At(S::EY, i, j) * b.At(S::HX, i, j));
        sum += Weight(i, g.nx) * col;
    }
    return sum * dx * dy;
}

cx wgProfileOverlap(const wgModeFieldSample& a, const wgModeFieldSample& b)
{
    if (!SameGrid(a.grid, b.grid)) {
        zrerr().set("profiles on different grids\n");
        return 0;
    }
    const cx na = wgFieldCross(a, a), nb = wgFieldCross(b, b);
    if (na == cx(0) || nb == cx(0)) {
        zrerr().set("profile without power\n");
        return 0;
    }
    // Averaging both orders makes the result symmetric in a and b. The root removes their scales:
    // doubling a doubles the numerator and multiplies na by 4, whose root is 2.
    return 0.5 * (wgFieldCross(a, b) + wgFieldCross(b, a)) / std::sqrt(na * nb);
}

// Returns 0 on failure as well as for orthogonal modes, so zrerr has to be tested to tell them
// apart. An error already pending ends the call before either profile is touched.
cx wgProfileOverlap(wgVMProfile& a, wgVMProfile& b)
{
    if (zrerr() != 0) return 0;
    if (!SameGrid(a.grid, b.grid)) {
        zrerr().set("profiles on different grids\n");
        return 0;
    }
    if (a.normSq == cx(0) || b.normSq == cx(0)) {
        zrerr().set("profile without power\n");
        return 0;
    }
    // Type 2 is (Ha x Eb)z = -(Eb x Ha)z; both are divided by the square
    // roots of the profiles' self-overlaps.
    const cx ab = wgVMProfile::wgCalcVMPOverlap(a, b, 0);
    const cx ba = -wgVMProfile::wgCalcVMPOverlap(a, b, 2);
    return 0.5 * (ab + ba);
}

// Copies a stored profile into plain arrays, x index first: with ny = 3 there are 4 columns, and
// node (1, 2) lands at 1 * 4 + 2 = 6. An unallocated profile gives a sample with a grid but no
// arrays; a failed line read gives a wholly default one.
wgModeFieldSample wgSampleOfProfile(wgVMProfile& p)
{
    wgModeFieldSample s;
    s.grid = p.grid;
    const size_t rows = size_t(p.grid.nx + 1), cols = size_t(p.grid.ny + 1);
    if (!p.allocated || p.grid.nx <= 0 || p.grid.ny <= 0) return s;
    // A component the profile does not carry keeps an empty array, and the copy loop uses that
    // emptiness to skip it.
    for (int c = 0; c < 6; ++c)
        if (p.components & kWgCptOfBlock[c]) s.comp[c].assign(rows * cols, cx(0));
    s.eps.assign(rows * cols, 0.0);
    wgVMPLine l;
    for (size_t i = 0; i < rows; ++i) {
        p.GetLine(l, int(i));
        if (zrerr() != 0) return wgModeFieldSample();
        // A line shorter than the grid would be read past its end below.
        if (size_t(l.size) < cols) {
            CodeError("wgSampleOfProfile", "wgeval", __LINE__);
            return wgModeFieldSample();
        }
        for (size_t j = 0; j < cols; ++j) {
            for (int c = 0; c < 6; ++c)
                if (!s.comp[c].empty()) s.comp[c][i * cols + j] = LineValue(l, c, int(j), p);
            s.eps[i * cols + j] = l.re[6][j];
        }
    }
    s.hasBeta = p.hasBeta();
    if (s.hasBeta) s.beta = p.getBeta();
    s.lambda = p.lambda;
    s.normFactorSq = p.normFactorSq;
    s.normSq = p.normSq;
    s.normState = p.normState;
    return s;
}

// ---------------------------------------------------------------- wgEVprofile

wgEVprofile::wgEVprofile(const wgEVprofile& o)
    : ZRObject(), nx(o.nx), ny(o.ny), fieldline(o.fieldline), autoReset(o.autoReset), profile(o.profile), key(o.key)
{
    // The copied pointer needs a reference of its own, because the destructor drops one.
    wgRefVMP(profile);
}

wgEVprofile& wgEVprofile::operator=(const wgEVprofile& o)
{
    if (this == &o) return *this;
    nx = o.nx;
    ny = o.ny;
    fieldline = o.fieldline;
    autoReset = o.autoReset;
    ShareFrom(o);
    return *this;
}

wgEVprofile::~wgEVprofile() { Reset(); }

// Hashes the same fields that CurrentKey collects. An input added to Key has to be appended here
// too, or profiles that differ in it would be shared as equal.
CheckSum wgEVprofile::PoolKey() const
{
    const Key k = CurrentKey();
    CheckSum c;
    c.Append("wgEVprofile");
    c.Append(k.src);
    c.Append(k.evec);
    c.Append(k.beta2);
    c.Append(k.lambda);
    c.Append(int(k.solvid));
    c.Append(int(k.nx));
    c.Append(int(k.ny));
    return c;
}

// Reads through mode without a test, so a mode must be set before this or PoolKey is called.
wgEVprofile::Key wgEVprofile::CurrentKey() const
{
    Key k;
    k.src = mode->srcCheckSum;
    k.evec = mode->evecCheckSum;
    k.beta2 = mode->rawEval();
    k.lambda = mode->solverParms.lambda.GetValue();
    k.solvid = mode->solverParms.solvid;
    k.nx = nx;
    k.ny = ny;
    return k;
}

void wgEVprofile::Reset()
{
    // The member is cleared before the reference is dropped, so the object never points at a
    // profile it no longer holds. The key stays behind, which is why Update tests the pointer
    // before comparing keys.
    wgVMProfile* p = profile;
    profile = nullptr;
    unref(p);
}

// Takes the new reference before giving up the old one. When both objects already hold the same
// profile the count must not change, and only the key is copied.
void wgEVprofile::ShareFrom(const wgEVprofile& o)
{
    if (o.profile == profile) {
        key = o.key;
        return;
    }
    wgRefVMP(o.profile);
    Reset();
    profile = o.profile;
    key = o.key;
}

void wgEVprofile::Update()
{
    if (zrerr() != 0) return;
    if (!mode) {
        CodeError("wgEVprofile::OnEvaluate 1", "wgeval", __LINE__);
        return;
    }
    if (wgDebugLevel & 0x80) lprintf("evaluating wgEVprofile:nx=%d, ny=%d\n", nx, ny);
    if (!engine) {
        CodeError("wgEVprofile::OnEvaluate 2", "wgeval", __LINE__);
        return;
    }
    wgCalcEngine& e = *engine;
    // The engine pointer serves one call only: it has to be set again before each Update, as
    // LineFactor does.
    engine = nullptr;
    const Key k = CurrentKey();
    if (profile && key == k) return;
    // A profile with the same inputs in use anywhere is shared, not built.
    const CheckSum poolKey = PoolKey();
    const cx beta = mode->beta();
    // The pointer is stored without a further wgRefVMP, so the reference that Reset later drops
    // must come with it. This path precedes the validity check, so a shared profile needs no
    // matching waveguide in the engine.
    if (wgVMProfile* found = wgFindInUseVMP(poolKey, beta)) {
        Reset();
        profile = found;
        key = k;
        return;
    }
    if (!e.guideCopy || !mode->IsValidFor(*e.guideCopy, e.materbase)) {
        zrerr().set("unable to build profile\n");
        return;
    }
    // 4096 intervals are accepted and 4097 refused. Refusal also drops the held profile, since it
    // no longer fits the requested resolution.
    if (nx <= 0 || ny <= 0 || nx > kMaxIntervals || ny > kMaxIntervals) {
        zrerr().set("bad nx,ny values\n");
        Reset();
        return;
    }
    const wgProfileGrid grid = wgGetProfileGrid(*e.guideCopy, mode->solverParms, nx, ny);
    const bool complex = (mode->solverParms.solvid & 8) != 0;
    // Rebuilt in place when nobody else shares it; otherwise a profile of
    // the pool (possibly a released one of the same grid, for its storage).
    // Its key goes first, so that no finder can take it up while it is
    // rebuilt.
    if (profile) wgSetVMPKey(profile, CheckSum());
    if (!profile || profile->refCount.load() != 1) {
        Reset();
        profile = wgAcquireVMP(grid, complex);
        if (!profile) return;
    }
    profile->Build(grid, *mode, e, WG_CPT_ALL);
    // Every component bit has to be present; a partly built profile counts as a failure.
    if (zrerr() == 0 && (profile->components & WG_CPT_ALL) != WG_CPT_ALL) zrerr().set("unable to build profile\n");
    if (zrerr() == 0) {
        cx f = 0;
        // An engine with its own factor has the last word on scale: the data are divided by f, and
        // the norm then measured on the grid is only recorded in normSq. Without one, the grid
        // norm itself becomes the divisor: for n = 4 the fields are divided by 4 and normFactorSq
        // is 16, from which LineFactor gets 4 back.
        if (e.getNormFact(f)) {
            if (f != cx(0)) profile->MultiplyBy(1.0 / f);
            const cx n = profile->normalise(false);
            profile->normFactorSq = f * f;
            profile->normSq = n * n;
            profile->normState = 2;
        } else {
            const cx n = profile->normalise(false);
            if (n != cx(0)) profile->MultiplyBy(1.0 / n);
            profile->normFactorSq = n * n;
            profile->normSq = 1;
            profile->normState = 1;
        }
    }
    if (zrerr() != 0) {
        Reset();
        return;
    }
    // The pool key is set only now, so other objects can find the profile only once it is complete
    // and normalised.
    wgSetVMPKey(profile, poolKey);
    key = k;
}

// Finds the divisor that brings a raw engine line to the scale of the grid profile. If the engine
// has no factor, the whole profile is brought up to date just to learn its norm; this is quick
// when the key still matches.
bool wgEVprofile::LineFactor(wgCalcEngine& e, cx& f)
{
    f = 0;
    if (e.getNormFact(f)) return true;
    engine = &e;
    Update();
    if (zrerr() != 0) return false;
    if (!profile) {
        CodeError("wgVMProfile::MakeLineX", "wgeval", __LINE__);
        return false;
    }
    f = std::sqrt(profile->normFactorSq);
    return true;
}

namespace {

// Component c of the engine's line at x from y0 to y1 into out[first..],
// divided by f unless f is 0 (an engine or profile without a factor gives
// the raw field rather than infinities).  Engines of neither family deliver
// nothing.
template <class T>
bool LineOf(wgCalcEngineT<T>& e, double x, double y0, double y1, int n, unsigned code, int c, cx f, Array1d<cx>& out,
            int first, int take)
{
    // A line of n intervals has n + 1 points, the largest value take may have.
    wgFieldLineData<T> buf;
    buf.Alloc(n);
    e.AmplitudeLine(x, y0, y1, n, buf, code);
    if (zrerr() != 0) return false;
    for (int i = 0; i < take; ++i) {
        const cx v = ValueAt(buf, c, i);
        out[first + i] = f != cx(0) ? v / f : v;
    }
    return true;
}

// Copies the first `take` points of the line.
bool EngineLine(wgCalcEngine& e, double x, double y0, double y1, int n, unsigned code, int c, cx f, Array1d<cx>& out,
                int first, int take)
{
    if (auto* r = dynamic_cast<wgCalcEngineT<double>*>(&e))
        return LineOf(*r, x, y0, y1, n, code, c, f, out, first, take);
    if (auto* z = dynamic_cast<wgCalcEngineT<cx>*>(&e)) return LineOf(*z, x, y0, y1, n, code, c, f, out, first, take);
    return false;
}

// Asked before LineFactor, so that an engine that cannot deliver lines does not cause a profile to
// be built first.
bool IsLineEngine(wgCalcEngine& e)
{
    return dynamic_cast<wgCalcEngineT<double>*>(&e) || dynamic_cast<wgCalcEngineT<cx>*>(&e);
}

// The engine's line buffers end any line at this many intervals.
constexpr int kMaxLineSegments = 1 << 22;

}  // namespace

void wgEVprofile::SetFieldLineX(Array1d<cx>& line, int cpt, double x, double y1, double y2, int nseg)
{
    if (nseg <= 0 || nseg > kMaxLineSegments) {
        zrerr().set("bad nseg\n");
        return;
    }
    line.alloc(0, nseg);
    if (!mode) {
        CodeError("wgEVprofile::SetFieldLineX 1", "wgeval", __LINE__);
        return;
    }
    if (!engine) {
        CodeError("wgEVprofile::SetFieldLineX 2", "wgeval", __LINE__);
        return;
    }
    wgCalcEngine& e = *engine;
    if (!e.guideCopy || !mode->IsValidFor(*e.guideCopy, e.materbase)) {
        zrerr().set("mode not up to date\n");
        return;
    }
    if (cpt < 1 || cpt > 6) {
        zrerr().set("unknown component");
        return;
    }
    // The engine may last have worked on another mode, so it gets this mode's parameters, then the
    // mode, then an update, each only if the step before succeeded. Only then do its amplitudes
    // belong to this mode.
    e.SetCalcParms(mode->solverParms, e.materbase);
    if (zrerr() == 0) e.SetFromEval(*mode, 2);
    if (zrerr() == 0) e.UpdateEngine();
    if (zrerr() != 0) return;
    if (!IsLineEngine(e)) return;
    cx f = 0;
    if (!LineFactor(e, f)) return;
    EngineLine(e, x, y1, y2, nseg, kComponents[cpt].code, kComponents[cpt].index, f, line, 0, nseg + 1);
}

// Engines deliver lines along y only, so a horizontal line is put together point by point, with
// nseg + 1 engine calls against one for a vertical line.
void wgEVprofile::SetFieldLineY(Array1d<cx>& line, int cpt, double y, double x1, double x2, int nseg)
{
    if (zrerr() != 0) return;
    if (!mode) {
        CodeError("wgEVprofile::SetFieldLineY 1", "wgeval", __LINE__);
        return;
    }
    if (!engine) {
        CodeError("wgEVprofile::SetFieldLineY 2", "wgeval", __LINE__);
        return;
    }
    wgCalcEngine& e = *engine;
    if (!e.guideCopy || !mode->IsValidFor(*e.guideCopy, e.materbase)) {
        zrerr().set("mode not up to date\n");
        return;
    }
    if (nseg <= 0 || nseg > kMaxLineSegments) {
        zrerr().set("bad nseg\n");
        return;
    }
    if (cpt < 1 || cpt > 6) {
        zrerr().set("unknown component");
        return;
    }
    // Allocated after the checks, so a refused call leaves the caller's old line untouched.
    line.alloc(0, nseg);
    e.SetCalcParms(mode->solverParms.FindActive(), e.materbase);
    if (zrerr() == 0) e.SetFromEval(*mode, 2);
    if (zrerr() == 0) e.UpdateEngine();
    if (zrerr() != 0) return;
    if (!IsLineEngine(e)) return;
    cx f = 0;
    if (!LineFactor(e, f)) return;
    // Each point is a line of zero length from y to y, of which only the first value is taken.
    // From 0 to 3 with nseg = 6 the step is 0.5, and point 4 lies at x = 2.
    const double s = (x2 - x1) / nseg;
    for (int i = 0; i <= nseg && zrerr() == 0; ++i)
        if (!EngineLine(e, x1 + i * s, y, y, 1, kComponents[cpt].code, kComponents[cpt].index, f, line, i, 1)) return;
}

// ---------------------------------------------------------------- publishing

namespace {

// The mode list through which a command reached the profile, or null (an
// error set) when there is none.
wgEVlistImpl* ContextList(ZRCommandArgList& a)
{
    // A profile reached without any context is reported as an ordinary error, a context of another
    // type as an internal one.
    ZRObject* context = static_cast<ZRObject*>(a.getUserPtr());
    if (!context) {
        zrerr().set("cannot evaluate this profile");
        return nullptr;
    }
    auto* l = dynamic_cast<wgEVlistImpl*>(context);
    if (!l) CodeError("EVprofile_OnExec", "wgeval", __LINE__);
    return l;
}

zrProjectNode* OwnerNode(wgEVlistImpl& l) { return l.GetWGuide() ? l.GetWGuide()->getOwner() : nullptr; }

// Runs body with the list's engine for its active solver, under the
// project node's and the engine's locks.
template <class Body>
void WithListEngine(wgEVprofile& p, ZRCommandArgList& a, Body body)
{
    wgEVlistImpl* l = ContextList(a);
    if (!l) return;
    // The node lock is taken before the engine lock, and new code taking both should keep that
    // order. The handle is declared before the engine lock and so outlives it: the lock is
    // released while the handle still exists.
    zrProjNodeLock nodeLock(OwnerNode(*l));
    wgCalcEngineHandle h(l);
    wgCalcEngine* e = h.GetEngine(l->GetSolverParms().solvid);
    if (zrerr() != 0) return;
    if (!e) {
        CodeError("EVprofile_OnExec", "wgeval", __LINE__);
        return;
    }
    zrAutoLock engineLock(e->lock);
    wgSetCalcEngine(p, e);
    body();
    // The engine is only borrowed for the duration of the locks, so no pointer to it may remain in
    // the profile.
    p.engine = nullptr;
}

ZRCommandElt NoResult() { return ZRCommandElt(); }

}  // namespace

void wgEVprofile::OnPublish()
{
    ZRObject::OnPublish();
    // Published only while a profile is held, so "data" is absent before the first update and
    // after unalloc.
    if (profile) PublishVar("data", *profile, "array data", true, nullptr);
    // A changed nx or ny acts at the next update, when CurrentKey no longer equals the stored key.
    PublishVar("nx", nx, "X resolution of profile", false);
    PublishVar("ny", ny, "Y resolution of profile", false);
    PublishContainerArray1d<cx> line(fieldline);
    PublishObj("fieldline", line, "filled by setfieldlinex,setfieldliney", true, nullptr, nullptr, 0, "", "", "");
    zrPublishCommand(this, "update", "(): build array data", [](wgEVprofile* p, ZRCommandArgList& a) -> ZRCommandElt {
        WithListEngine(*p, a, [p] { p->Update(); });
        return NoResult();
    });
    zrPublishCommand(this, "unalloc", "(): unalloc array data", [](wgEVprofile* p, ZRCommandArgList&) -> ZRCommandElt {
        p->Reset();
        return NoResult();
    });
    zrPublishCommand(this, "setfieldlinex",
                     "(cpt,x,y1,y2,nseg): sets fieldline to field cpt on a vert. line. cpt=1->6 for "
                     "ex,ey,ez,hx,hy,hz. Must call update first",
                     [](wgEVprofile* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const int cpt = a[1];
                         const double x = a[2], y1 = a[3], y2 = a[4];
                         const int nseg = a[5];
                         // Arguments that could not be converted leave an error, which ends the
                         // command before any lock is taken.
                         if (zrerr() != 0) return NoResult();
                         WithListEngine(*p, a, [&] { p->SetFieldLineX(p->fieldline, cpt, x, y1, y2, nseg); });
                         return NoResult();
                     });
    zrPublishCommand(this, "setfieldliney",
                     "(cpt,y,x1,x2,nseg): sets fieldline to field cpt on a horiz. line. cpt=1->6 for "
                     "ex,ey,ez,hx,hy,hz. Must call update first",
                     [](wgEVprofile* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const int cpt = a[1];
                         const double y = a[2], x1 = a[3], x2 = a[4];
                         const int nseg = a[5];
                         if (zrerr() != 0) return NoResult();
                         WithListEngine(*p, a, [&] { p->SetFieldLineY(p->fieldline, cpt, y, x1, x2, nseg); });
                         return NoResult();
                     });
}
