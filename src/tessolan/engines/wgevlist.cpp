#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodescan.h"

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrsfhandler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessolan/engines/wgbinio.h"
#include "tessolan/engines/wgclocale.h"
#include "tessolan/engines/wgengineregistry.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/waveguides/rwggenerator.h"

wgEVlistImpl::wgEVlistImpl() { mStateVersion = 20; }

wgEVlistImpl::~wgEVlistImpl()
{
    DetachCache();
    SetMaterbase(nullptr);
}

void wgEVlistImpl::DetachCache()
{
    zrAutoLock ll(lock);
    if (wgEngineCache* c = engineHandle.cache) {
        zrAutoLock cl(c->lock);
        if (c->owner == this) {
            c->owner = nullptr;
            c->guide = nullptr;
            for (wgEngineCache::Node* n = c->engines; n; n = n->next) n->engine->DetachOwner();
        } else {
            CodeError("wgEVlist::~wgEVlist: engine cache of another list", "wgeval", __LINE__);
        }
    }
    engineHandle.Release();
}

void wgEVlistImpl::SetWGuide(WGuide* g, Materbase* db)
{
    guide = g;
    SetMaterbase(db);
    DetachCache();
    if (g) {
        svp.MakeCompatible(g, false);
        setSFHandle(g->getSFHandler(), "wgevlist");
    }
}

void wgEVlistImpl::SetMaterbase(Materbase* db)
{
    if (db) db->Ref();
    if (materbase) materbase->UnRef();
    materbase = db;
}

void wgEVlistImpl::CopyFrom(const wgEVlistImpl& o)
{
    if (&o == this) return;
    SetSettings(o.GetSettings());
    modes = o.modes;
    lastIndex = o.lastIndex;
    generator.SetCheckSum(o.generator.GetCheckSum());
    state.SetCheckSum(o.state.GetCheckSum());
    profiles.SetCheckSum(o.profiles.GetCheckSum());
    synthBetas.SetCheckSum(o.synthBetas.GetCheckSum());
    rangeKey = o.rangeKey;
    openTop = o.openTop;
    rangeStart = o.rangeStart;
    rangeEnd = o.rangeEnd;
    scanPosition = o.scanPosition;
    overlapData = o.overlapData;
    sampledDefect = o.sampledDefect;
    evlisterr = o.evlisterr;
    SetMaterbase(o.materbase);
    mStateChanged = true;
}

void wgEVlistImpl::Clear()
{
    modes.unalloc();
    overlapData.alloc(0, 0);
    sampledDefect = -1;
    generator.SetCheckSum(CheckSum());
    profiles.SetCheckSum(CheckSum());
    synthBetas.SetCheckSum(CheckSum());
    rangeStart = rangeEnd = lastIndex = 0;
    mStateChanged = true;
}

void wgEVlistImpl::CopySettingsFrom(zrNameSpace* ns, const wgEVlist& src)
{
    const wgEVlistImpl* s = dynamic_cast<const wgEVlistImpl*>(&src);
    if (!s || s == this) return;
    svp.CopyFrom(ns, s->svp);
    mlp.CopyFrom(ns, s->mlp);
    SetMaterbase(s->materbase);
}

wgZidodSettings wgEVlistImpl::GetSettings() const
{
    wgZidodSettings s;
    s.svp = svp;
    s.mlp = mlp;
    return s;
}

void wgEVlistImpl::SetSettings(const wgZidodSettings& s)
{
    if (s.svp.solvid == 0 && s.svp.GetParent())
        svp = s.svp.GetParent()->FindActive();
    else
        svp = s.svp;
    mlp = s.mlp;
}

bool wgEVlistImpl::ReadSettingsTB(TextBlock& block)
{
    settingsBlock.reset(new TextBlock(block));
    if (!block.IsType(wgZidodSettings::tbSig.type)) {
        block.StartRead(wgZidodSettings::tbSig, false);  // reports the wrong kind
        return false;
    }
    wgZidodSettings s = GetSettings();
    if (!s.ReadTB(GetNameSpace(), block)) return false;
    SetSettings(s);
    return true;
}

void wgEVlistImpl::WriteSettingsTB(TextBlock& block)
{
    wgZidodSettings s = GetSettings();
    if (settingsBlock) s.block.reset(new TextBlock(*settingsBlock));
    TextBlock* written = s.WriteTB();
    settingsBlock.reset(new TextBlock(*written));
    block = *written;
}

bool wgEVlistImpl::CompleteSolverParms()
{
    if (!guide || svp.solvid == 0 || !(svp.lambda.GetValue() > 0)) return false;
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    const wgCalcEngineInfo& info = reg.Find(svp.solvid);
    if (info.id == 0) return false;  // an unknown id: the update names it
    // A solver that does not serve this guide is never swapped for one that
    // does: the update would give another solver's modes as the chosen
    // one's.  The engine refuses it, naming the solvers to set.
    if (!info.SupportsWGuide(*guide)) return false;
    wgSolverParms fitted(svp);
    fitted.MakeCompatible(guide, false);
    if ((fitted.solvid & wgSOLVER_FAMILY_MASK) != (svp.solvid & wgSOLVER_FAMILY_MASK) && info.SupportsWGuide(*guide)) {
        // A solver that serves this kind of guide stays; only its text is
        // brought into its form.
        fitted = svp;
        if (info.ops.limitParms) info.ops.limitParms(fitted, false);
    }
    const bool usable = !info.ops.isValid || info.ops.isValid(svp);
    if (zrerr() != 0) return false;
    // Only an empty text is completed: numbers the user gave that the
    // solver cannot take are refused by the update, naming them, never
    // replaced behind the user's back.
    const char* text = svp.buff.Chars() ? svp.buff.Chars() : "";
    const bool blank = std::strspn(text, " \t") == std::strlen(text);
    if (fitted.solvid == svp.solvid && (usable || !blank)) return false;
    // The registry names an id in one buffer per thread.
    const std::string was = reg.GetSolverName(svp.solvid);
    lprintf("solver parameters %s \"%s\" cannot serve this waveguide: using %s \"%s\"\n", was.c_str(),
            svp.buff.Chars() ? svp.buff.Chars() : "", reg.GetSolverName(fitted.solvid),
            fitted.buff.Chars() ? fitted.buff.Chars() : "");
    svp.solvid = fitted.solvid;
    svp.buff = fitted.buff;
    svp.hsymmetry = fitted.hsymmetry;
    svp.vsymmetry = fitted.vsymmetry;
    return true;
}

void wgEVlistImpl::ResetSolver()
{
    svp.buff = "";
    if (guide) svp.MakeCompatible(guide, false);
}

void wgEVlistImpl::SetProfileGrid(int nx, int ny)
{
    mlp.nx = nx;
    mlp.ny = ny;
}

void wgEVlistImpl::SetEngineCache(const wgCalcEngineHandle& h)
{
    zrAutoLock ll(lock);
    engineHandle = h;
}

void wgEVlistImpl::WaitUnlocked() { zrAutoLock ll(lock); }

namespace {
std::unique_ptr<wgEVlist> NewList() { return std::unique_ptr<wgEVlist>(new wgEVlistImpl); }
}  // namespace

void wgInstallEVlistFactory() { wgSetEVlistFactory(NewList); }

// ---------------------------------------------------------------- keys

CheckSum wgEvalSettingsKey(const wgSolverParms& p, const wgZidodParms& m, const CheckSum& g)
{
    CheckSum c;
    c.Append(g);
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(p.solvid);
    if (e.id == 0) {
        zrerr().set("Unexpected solver id\n");
        c.Append(CheckSum());
    } else {
        c.Append(e.ops.checkSum ? e.ops.checkSum(p, false) : CheckSum());
    }
    if ((p.solvid & wgSOLVER_FAMILY_MASK) == 6) {
        c.Append(int(m.mintefrac.GetValue()));
        c.Append(int(m.maxtefrac.GetValue()));
    }
    if ((p.solvid & wgSOLVER_FAMILY_MASK) == 7 && e.ops.getGenOptions) {
        // A one-dimensional finite-difference search solves TE or TM as the
        // minimum TE fraction says: modes of the other kind are not these.
        int dimension = 0;
        NEPOptions options;
        e.ops.getGenOptions(p, dimension, options);
        if (dimension == 1 || dimension == 2) c.Append(int(m.mintefrac.GetValue()) < 50 ? 2 : 1);
    }
    if (p.solvid & 7) {
        c.Append(int(m.nx.GetValue()));
        c.Append(int(m.ny.GetValue()));
    }
    return c;
}

CheckSum wgEvalStateKey(const wgSolverParms& p0, const CheckSum& g)
{
    const wgSolverParms& p = p0.FindActive();
    CheckSum c;
    c.Append(g);
    c.Append(p.lambda.GetValue());
    c.Append(int(p.solvid & ~0x70));
    c.Append(int(p.solvid & 0x40));
    if ((p.solvid & wgSOLVER_FAMILY_MASK) == 6) {
        // The effective-index method's dimension decides which reduction a
        // mode comes from: a mode of the other one is not this list's.
        const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(p.solvid);
        int dimension = 0;
        if (e.ops.getGenOptions) {
            NEPOptions options;
            e.ops.getGenOptions(p, dimension, options);
        }
        c.Append(dimension);
    }
    if ((p.solvid & wgSOLVER_FAMILY_MASK) == 1) {
        c.Append(p.hcurv.GetValue());
        c.Append(p.hsymmetry == 0);
        c.Append(p.vsymmetry == 0);
    }
    return c;
}

CheckSum wgEVlistImpl::GuideKey() const { return guide ? wgGuideCheckSum(*guide, 5, materbase) : CheckSum(); }

CheckSum wgEVlistImpl::ModeSettingsKey(const wgEval& m) const
{
    return wgEvalSettingsKey(m.solverParms, mlp, m.srcCheckSum);
}

// ---------------------------------------------------------------- state

void wgEVlistState::OnDeclareChildren(DepTreeEvent& ev)
{
    CheckSum* c = getEvtCsum(ev);
    if (!c || !list->GetWGuide() || !(list->GetSolverParms().lambda.GetValue() > 0)) return;
    c->Append(wgEvalStateKey(list->GetSolverParms(), list->GuideKey()));
}

void wgEVlistState::OnEvaluate()
{
    if (zrerr() != 0) return;
    if (!list->GetWGuide()) {
        CodeError("wgEVlistState::OnEvaluate", "wgeval", __LINE__);
        return;
    }
    if (!wgCheckWavelength(list->GetSolverParms().lambda.GetValue())) return;
    if (wgDebugLevel & 0x80) lprintf("evaluating wgEVlistState\n");
    for (int i = 1; i <= list->NModes(); ++i) {
        if (zrerr() == ZRERR_CANCEL) return;
        wgActiveEVtype& a = list->Mode(i);
        const int before = a.state;
        if (a.eval.imprecise || !list->IsEvalCurrent(a.eval))
            a.state = wgActiveEVtype::BAD;
        else if (a.state == wgActiveEVtype::BAD)
            a.state = wgActiveEVtype::INACTIVE;
        if (a.state != before) list->MarkChanged();
    }
}

bool wgEVlistImpl::IsEvalCurrent(const wgEval& m)
{
    CheckSum c;
    c.Append(wgEvalStateKey(m.solverParms, m.srcCheckSum));
    // Against the list's key as it is now, not as its state last recorded
    // it: a mode homed in the mode finder meets a state that no update has
    // brought up to date yet.  The same key the state declares.
    CheckSum now;
    if (guide && GetSolverParms().lambda.GetValue() > 0) now.Append(wgEvalStateKey(GetSolverParms(), GuideKey()));
    return c == now;
}

void wgEVlistImpl::SetEvalState(int i, bool activate)
{
    if (zrerr() != 0) return;
    if (i < 1 || i > modes.size()) {
        zrerr().set("index %d out of bounds\n", i);
        return;
    }
    if (GetSolverParms().lambda.GetValue() > 0) state.Update(nullptr);
    if (zrerr() != 0) return;
    wgActiveEVtype& a = modes[i];
    const int before = a.state;
    if (activate) {
        if (a.eval.imprecise)
            zrerr().set("numerically imprecise eigenvalue!\n");
        else if (!IsEvalCurrent(a.eval))
            zrerr().set("inconsistent mode!\n");
        else
            a.state = wgActiveEVtype::ACTIVE;
    } else if (a.state == wgActiveEVtype::ACTIVE) {
        a.state = wgActiveEVtype::INACTIVE;
    }
    if (a.state != before) mStateChanged = true;
}

void wgEVlistImpl::RemoveEval(int i)
{
    if (i < 1 || i > modes.size()) {
        CodeError("wgEVlist::RemoveEval", "wgeval", __LINE__);
        return;
    }
    const int n = modes.size();
    const CheckSum k = ModeSettingsKey(modes[i].eval);
    if (k == rangeKey) {
        if (rangeStart < i && i < rangeEnd)
            rangeKey = CheckSum();  // a gap: the range no longer is a complete search
        else if (i == rangeStart)
            openTop = false;
    }
    if (rangeStart > 0) {
        if (i < rangeStart) {
            --rangeStart;
        } else if (i == rangeStart) {
            if (i == n) {
                rangeStart = 0;
            } else {
                int j = rangeStart + 1;
                while (j <= n && ModeSettingsKey(modes[j].eval) != rangeKey) ++j;
                rangeStart = j <= n ? j - 1 : 0;
            }
        }
        if (i < rangeEnd) {
            --rangeEnd;
        } else if (i == rangeEnd) {
            int j = i - 1;
            while (j >= 1 && ModeSettingsKey(modes[j].eval) != rangeKey) --j;
            rangeEnd = j;
            if (j < 1) rangeStart = 0;
        }
        if (rangeStart == 0) rangeEnd = 0;
    }
    modes.erase(i);
    mStateChanged = true;
}

int wgEVlistImpl::nActiveEVs() const
{
    int k = 0;
    for (int i = 1; i <= modes.size(); ++i)
        if (modes[i].state == wgActiveEVtype::ACTIVE) ++k;
    return k;
}

int wgEVlistImpl::getActiveEVIdx(int n) const
{
    int k = 0;
    for (int i = 1; i <= modes.size(); ++i)
        if (modes[i].state == wgActiveEVtype::ACTIVE && ++k == n) return i;
    CodeError("wgEVlist::getActiveEVIdx", "wgeval", __LINE__);
    return 0;
}

wgEval* wgEVlistImpl::getActiveEV(int n)
{
    int k = 0;
    for (int i = 1; i <= modes.size(); ++i)
        if (modes[i].state == wgActiveEVtype::ACTIVE && ++k == n) return &modes[i].eval;
    CodeError("wgEVlist::getActiveEV", "wgeval", __LINE__);
    return nullptr;
}

void wgEVlistImpl::getActiveEVs(Array1d<wgEval*>& out)
{
    const int n = nActiveEVs();
    out.alloc(1, n);
    int k = 0;
    for (int i = 1; i <= modes.size(); ++i)
        if (modes[i].state == wgActiveEVtype::ACTIVE) out[++k] = &modes[i].eval;
}

// ---------------------------------------------------------------- identity and insertion

namespace {
// The TE fraction lies in the builder's window; a fraction not calculated
// (-99) cannot be judged and passes.
bool InTEWindow(const wgEval& m, const wgZidodParms& z)
{
    const int tf = m.modedata.tefrac;
    if (tf == -99) return true;
    return tf >= z.mintefrac.GetValue() && tf <= z.maxtefrac.GetValue();
}
}  // namespace

bool wgIsSameMode(wgCalcEngine* e, const wgEval& a, const wgEval& b, bool deep)
{
    if (zrerr() != 0) return false;
    if (&a == &b) return true;
    if (a.srcCheckSum != b.srcCheckSum || a.solverParms.lambda != b.solverParms.lambda ||
        a.solverParms.hcurv != b.solverParms.hcurv || a.solverParms.solvid != b.solverParms.solvid)
        return false;
    const Array1d<int32_t>& ia = a.engineIntsA;
    const Array1d<int32_t>& ib = b.engineIntsA;
    if (ia.get_dim() != ib.get_dim()) return false;
    for (int i = ia.get_lbd(), j = ib.get_lbd(); i <= ia.get_ubd(); ++i, ++j)
        if (ia[i] != ib[j]) return false;
    // Modes of one solver under different settings (another solver text,
    // grid or slab-mode count) differ by the settings' discretisation
    // error, which can well exceed the gate of one solution: for them the
    // gate is wider and only the field overlap decides.
    // The settings are the solver's own checksum of its parameters (a
    // solver the registry does not know has no other settings).
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(a.solverParms.solvid);
    const bool sameSettings = info.id == 0 || !info.ops.checkSum ||
                              info.ops.checkSum(a.solverParms, false) == info.ops.checkSum(b.solverParms, false);
    const double gate = sameSettings ? wgSameModeTolerance : wgSameModeSettingsTolerance;
    if (std::abs(a.beta() - b.beta()) / a.ko() > gate) return false;
    if (!sameSettings && !deep) return false;
    if (!deep) return a.SameEvec(b);
    if (a.rawEval() == b.rawEval() && a.SameEvec(b)) return true;
    if (!sameSettings && (!e || !e->guideCopy || !a.IsValidFor(*e->guideCopy, e->materbase))) return false;
    if (!e || !e->guideCopy || !a.IsValidFor(*e->guideCopy, e->materbase)) return a.SameEvec(b);
    const int r = sameSettings ? e->AreEqual(a, b) : -1;
    if (r >= 0) return r != 0;
    // The field overlap decides, on working copies at the finer of the two
    // resolutions (the stored modes keep theirs).  A profile that cannot be
    // built leaves its error pending and the modes count as different.
    wgEval wa(a), wb(b);
    wa.profile.nx = wb.profile.nx = std::max(a.profile.nx, b.profile.nx);
    wa.profile.ny = wb.profile.ny = std::max(a.profile.ny, b.profile.ny);
    const bool restore = e->origsvp.solvid != 0;
    wgSolverParms saved;
    if (restore) e->GetCalcParms(saved);
    wgSetCalcEngine(wa.profile, e);
    wa.profile.Update();
    wgSetCalcEngine(wb.profile, e);
    wb.profile.Update();
    bool same = false;
    if (zrerr() == 0 && wa.profile.Profile() && wb.profile.Profile()) {
        if (wa.profile.Profile() == wb.profile.Profile()) {
            same = true;
        } else {
            const cx o = wgProfileOverlap(*wa.profile.Profile(), *wb.profile.Profile());
            same = zrerr() == 0 && std::fabs(std::abs(o) - 1) < 0.01;
        }
    }
    if (restore) e->SetCalcParms(saved, e->materbase);
    return same;
}

int wgEVlistImpl::AddEval(wgEval& m, bool active, bool consistent)
{
    if (zrerr() != 0) return 0;
    wgCalcEngine* e = engineHandle.cache ? engineHandle.GetEngine(m.solverParms.solvid) : nullptr;
    if (zrerr() != 0) return 0;
    m.profile.engine = e;
    if (e) e->CheckEval(m);
    if (zrerr() != 0) return 0;
    int s = active ? wgActiveEVtype::ACTIVE : wgActiveEVtype::INACTIVE;
    if (m.imprecise) {
        s = wgActiveEVtype::BAD;
        if (wgMsgLevel >= 2) lprintf("numerically imprecise or bad eigenvalue!\n");
    } else if (!IsEvalCurrent(m)) {
        s = wgActiveEVtype::BAD;
        if (wgMsgLevel >= 2) lprintf("inconsistent mode!\n");
    }
    for (int i = 1; i <= modes.size(); ++i) {
        modes[i].eval.profile.nx = mlp.nx.GetValue();
        modes[i].eval.profile.ny = mlp.ny.GetValue();
        if (!wgIsSameMode(e, m, modes[i].eval, true)) continue;
        // The same mode solved under other settings is a stale copy: the
        // new solution takes its place, so that a merge shows each mode
        // once, as the settings now in force give it.
        if (ModeSettingsKey(modes[i].eval) != ModeSettingsKey(m)) {
            RemoveEval(i--);
            continue;
        }
        lastIndex = i;
        return -1;
    }
    // A comparison that failed (a profile that could not be built) must not
    // file the mode as new.
    if (zrerr() != 0) return 0;
    int j = 1;
    while (j <= modes.size() && modes[j].eval.rawReal() > m.rawReal()) ++j;
    modes.insert(j, wgActiveEVtype(m, s));
    lastIndex = j;
    mStateChanged = true;
    if (ModeSettingsKey(m) == rangeKey && (j <= rangeStart || j > rangeEnd)) rangeKey = CheckSum();
    if (consistent) {
        if (rangeStart == 0 || rangeStart > j) rangeStart = j;
        if (rangeEnd == 0 || rangeEnd < j) rangeEnd = j;
    } else {
        if (rangeStart >= j) ++rangeStart;
        if (rangeEnd >= j) ++rangeEnd;
    }
    return j;
}

int wgEVlistImpl::FindEval(const wgEval& m)
{
    wgCalcEngine* e = engineHandle.cache ? engineHandle.GetEngine(m.solverParms.solvid) : nullptr;
    for (int i = 1; i <= modes.size(); ++i)
        if (wgIsSameMode(e, m, modes[i].eval, true)) return i;
    return 0;
}

namespace {
std::atomic<long long> gStartedSearches{0}, gFellBack{0};
}  // namespace

wgStartedSearchCounts wgGetStartedSearchCounts()
{
    wgStartedSearchCounts c;
    c.started = gStartedSearches.load();
    c.fellBack = gFellBack.load();
    return c;
}

namespace {
// The TE fraction decides nothing for a window that takes every mode; a
// taper's cross-section then leaves it uncomputed.
bool NeedsTEFraction(const wgEVlistImpl& l, const wgZidodParms& z)
{
    return !l.crossSection || z.mintefrac.GetValue() > 0 || z.maxtefrac.GetValue() < 100;
}
}  // namespace

bool wgAddToBasisSet(const wgEval& m, int, wgBasisSetContext* c)
{
    if (zrerr() != 0 || !c || !c->list) return false;
    wgEVlistImpl& l = *c->list;
    // The search's own count: a builder's parameters (the mode finder's)
    // may ask for other than the list's.
    const int maxn = c->zidod.maxnmodes.GetValue();
    // A mode outside the list's range is none of the modes asked for,
    // whichever engine offers it (a shifted eigen solve finds modes on both
    // sides of its shift, an analytic engine has no range): it is not
    // filed and does not count, and the search goes on.
    {
        double hi = 1e50, lo = -1e50;
        c->zidod.GetEvRange(hi, lo);
        const double x = m.reval();
        if ((!wgIsNoUpperBound(hi) && x > hi) || (!wgIsNoLowerBound(lo) && x < lo))
            return maxn <= 0 || c->nFound < maxn;
    }
    wgEval copy(m);
    copy.profile.engine = c->engine;
    const bool teFraction = NeedsTEFraction(l, c->zidod);
    if (c->engine && teFraction) copy.modedata.Update(*c->engine, wgMD_TEFRAC);
    if (zrerr() != 0) return false;
    const bool reject = !InTEWindow(copy, c->zidod);
    const int r = l.AddEval(copy, !reject, true);
    if (zrerr() != 0) return false;
    if (r > 0) {
        if (!reject && !copy.imprecise) {
            if (++c->nFound == 1) c->first = r;
            if (r <= c->last)
                ++c->last;
            else
                c->last = r;
        }
    } else {
        const int d = l.lastIndex;
        if (d < 1 || d > l.NModes()) return false;
        if (reject || copy.imprecise) {
            l.SetEvalState(d, false);
        } else {
            if (d > c->last) {
                if (++c->nFound == 1) c->first = d;
                c->last = d;
                if (wgMsgLevel >= 1) lprintf("mode %d already in basis set.\n", c->nFound);
            }
            l.SetEvalState(d, l.IsEvalCurrent(copy));
        }
        if (zrerr() != 0) return false;
        if (c->engine && teFraction) l.Mode(d).eval.modedata.Update(*c->engine, wgMD_TEFRAC);
    }
    if (zrerr() != 0) return false;
    return maxn <= 0 || c->nFound < maxn;
}

int wgAddToEvalList(List<wgEval>& list, const wgEval& m, wgCalcEngine* e, bool refuseEqual)
{
    if (refuseEqual)
        for (int i = 1; i <= list.size(); ++i)
            if (wgIsSameMode(e, m, list[i], true)) return -1;
    int j = 1;
    while (j <= list.size() && list[j].rawReal() > m.rawReal()) ++j;
    list.insert(j, m);
    return j;
}

// ---------------------------------------------------------------- update

namespace {

bool RangeOf(const wgZidodParms& m, double& hi, double& lo)
{
    m.GetEvRange(hi, lo);
    if (lo >= hi) {
        zrerr().set("bad eff-index range in ZIDOD options\n");
        return false;
    }
    return true;
}

void Search(wgCalcEngine* e, wgBasisSetContext& c, wgProgressSink progress)
{
    e->FindModes(c.zidod, progress, wgAddToBasisSet, &c);
}

}  // namespace

void wgEVlistGenerator::OnDeclareChildren(DepTreeEvent& ev)
{
    CheckSum* c = getEvtCsum(ev);
    if (!c) return;
    // Before the settings enter the checksum: what is solved is what the
    // list then shows and saves.
    list->CompleteSolverParms();
    const wgSolverParms& p = list->GetSolverParms();
    if (list->GetWGuide() && p.lambda.GetValue() > 0) c->Append(list->GuideKey());
    c->Append(wgGetZidodCheckSum(p, list->mlp));
}

void wgEVlistGenerator::OnReset() { list->mlp.autorun = true; }

namespace {
bool ScannedModeToBasisSet(wgEval& m, int flag, void* context)
{
    return wgAddToBasisSet(m, flag, static_cast<wgBasisSetContext*>(context));
}

// Whether the list's consistent range already answers the request
// [lo, hi]: its top reaches hi (or the range is open above) and its bottom
// reaches lo, or it holds as many modes of the current settings as asked.
bool RangeCovers(wgEVlistImpl& l, double hi, double lo)
{
    if (l.rangeStart < 1 || l.rangeEnd < l.rangeStart || l.rangeEnd > l.NModes()) return false;
    const double top = l.Mode(l.rangeStart).eval.reval();
    const double bottom = l.Mode(l.rangeEnd).eval.reval();
    int n = 0;
    for (int i = l.rangeStart; i <= l.rangeEnd; ++i)
        if (l.ModeSettingsKey(l.Mode(i).eval) == l.rangeKey) ++n;
    const int maxn = l.mlp.maxnmodes.GetValue();
    return (l.openTop || top >= hi) && (lo >= bottom || (maxn > 0 && n >= maxn));
}

// The modes of a list that belongs to a scanned family: the scanner's
// modes at the list's position, polished for the list's waveguide.  Fewer
// than the list asks for (a tracked mode lost, or two merged) are made up
// by a search of the list's own.
void TrackedModes(wgEVlistImpl& l, wgCalcEngineHandle& h, const wgSolverParms& p, const CheckSum& key, double hi)
{
    wgEVlistScanner& s = *l.scanner;
    if (!s.updatedByOwner) {
        s.settings = l.GetSettings();
        s.Update(nullptr);
        if (zrerr()) return;
    }
    wgBasisSetContext c;
    c.zidod = l.mlp;
    c.list = &l;
    c.engine = h.GetEngine(p.solvid);
    if (zrerr()) return;
    const int r = s.FindEVs(ScannedModeToBasisSet, &c, l.scanPosition, l);
    if (zrerr()) return;
    l.rangeKey = key;
    l.rangeStart = c.first;
    l.rangeEnd = c.last;
    l.openTop = wgIsNoUpperBound(hi);
    const int maxn = l.mlp.maxnmodes.GetValue();
    if (maxn <= 0 || c.nFound >= maxn) return;
    if (r == 2) {
        l.Clear();
    } else {
        for (int i = 1; i <= l.NModes() && !zrerr(); ++i) l.SetEvalState(i, false);
    }
    if (zrerr()) return;
    l.AddEvs(h, l.mlp, p, nullptr);
}
}  // namespace

void wgEVlistGenerator::OnEvaluate()
{
    wgEVlistImpl& l = *list;
    if (wgDebugLevel & 0x80) lprintf("evaluating wgEVlist\n");
    wgCalcEngineHandle h(&l);
    const wgSolverParms p = l.GetSolverParms();
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(p.solvid);
    if (l.polishOnUpdate && info.canRefine) {
        l.PolishEvals();
        l.rangeKey = wgEvalSettingsKey(p, l.mlp, l.GuideKey());
        return;
    }
    if (!l.GetWGuide()) {
        CodeError("wgEVlistGenerator::OnEvaluate", "wgeval", __LINE__);
        return;
    }
    if (zrerr() != 0) return;
    // A wavelength that a file brought in gets the message of the setting.
    if (!wgCheckWavelength(p.lambda.GetValue())) return;
    double hi = 0, lo = 0;
    if (!RangeOf(l.mlp, hi, lo)) return;
    l.state.Update(nullptr);
    const CheckSum key = wgEvalSettingsKey(p, l.mlp, l.GuideKey());
    if (zrerr() != 0) return;
    if (l.rangeKey != key) l.Clear();
    l.KeepModesOfSettings(key);
    // The tracker follows modes only for a solver that polishes single
    // modes; a matrix solver finds them all at once anyway.
    if (l.scanner && !RangeCovers(l, hi, lo) && info.canRefine && !info.matrixSolver)
        TrackedModes(l, h, p, key, hi);
    else
        l.AddEvs(h, l.mlp, p, nullptr);
    if (zrerr() != 0) return;
    l.LimitActiveModes(l.mlp.maxnmodes.GetValue());
    if (zrerr() == 0) l.SaveState();
}

void wgEVlistImpl::KeepModesOfSettings(const CheckSum& key)
{
    for (int i = NModes(); i >= 1; --i) {
        if (ModeSettingsKey(Mode(i).eval) != key)
            RemoveEval(i);
        else if (Mode(i).state == wgActiveEVtype::ACTIVE)
            Mode(i).state = wgActiveEVtype::INACTIVE;
    }
}

int wgEVlistImpl::ModesOfOtherSettings(const CheckSum& key) const
{
    int n = 0;
    for (int i = 1; i <= modes.size(); ++i) n += ModeSettingsKey(modes[i].eval) != key;
    return n;
}

void wgEVlistImpl::LimitActiveModes(int maxn)
{
    if (maxn > 0)
        while (nActiveEVs() > maxn && zrerr() == 0) SetEvalState(getActiveEVIdx(nActiveEVs()), false);
}

void wgEVlistImpl::AddEvs(wgCalcEngineHandle& h, const wgZidodParms& m, const wgSolverParms& p, wgProgressSink progress)
{
    if (!guide || (p.solvid == 0 && p.GetParent())) {
        CodeError("wgEVlist::AddEvs", "wgeval", __LINE__);
        return;
    }
    // Counts set as expressions are checked at the value they have now.
    if (!m.CheckBounds()) return;
    // So are the guide's PML widths: a negative or unbounded one describes
    // no absorbing layer a solver can build.
    double pml[4] = {0, 0, 0, 0};
    guide->GetPMLPars(pml[0], pml[1], pml[2], pml[3]);
    for (double w : pml)
        if (!zrCheckRange("pmlpar", w, 0, wgBCpars::kMaxPml)) return;
    double hi = 0, lo = 0;
    if (!RangeOf(m, hi, lo)) return;
    if (!(p.lambda.GetValue() > 0)) {
        zrerr().set("invalid wavelength\n");
        return;
    }
    // The solver settings as they were set (a file's, or expressions).
    if (!p.CheckBounds()) return;
    state.Update(nullptr);
    wgCalcEngine* e = h.GetEngine(p.solvid);
    if (zrerr() != 0) return;
    // The search holds the engine throughout, so that a worker's joint
    // cannot take it half way.
    zrAutoLock engineLock(e->lock);
    wgBasisSetContext c;
    c.zidod = m;
    c.list = this;
    c.engine = e;
    {
        // Prepared as the search will be: an engine that takes its grid
        // from the list would otherwise be built once on the solver text's
        // grid and again on the list's.
        wgSolverParms searched = p.FindActive();
        e->SearchSettings(searched, c.zidod, false);
        e->SetCalcParms(searched, materbase);
    }
    e->UpdateEngine();
    if (zrerr() != 0) return;
    const CheckSum newKey =
        wgEvalSettingsKey(p, c.zidod, e->guideCopy ? wgGuideCheckSum(*e->guideCopy, 5, materbase) : GuideKey());
    const CheckSum oldKey = rangeKey;
    const int maxn = c.zidod.maxnmodes.GetValue();
    auto wantMore = [&] { return maxn <= 0 || c.nFound < maxn; };
    if (oldKey != newKey || rangeStart == 0) {
        const int before = modes.size();
        e->SetCalcParms(p, materbase);
        // Predicted modes serve one search, and only where the TE window
        // takes every mode: the started search counts every root.
        std::vector<double> predicted;
        predicted.swap(predictedModes);
        const bool started = !predicted.empty() && c.zidod.mintefrac.GetValue() <= 0 &&
                             c.zidod.maxtefrac.GetValue() >= 100 &&
                             e->FindModesNear(predicted, c.zidod, wgAddToBasisSet, &c);
        if (!predicted.empty()) ++(started ? gStartedSearches : gFellBack);
        if (!started && zrerr() == 0) {
            if (modes.size() != before) {
                CodeError("wgEVlist::AddEvs", "wgeval", __LINE__);
                return;
            }
            e->SetCalcParms(p, materbase);
            Search(e, c, progress);
        }
        if (wgMsgLevel >= 2) lprintf("Found %d modes\n", modes.size() - before);
    } else {
        const double top = modes[rangeStart].eval.reval();
        const double bottom = modes[rangeEnd].eval.reval();
        if (hi < bottom || lo > top) {
            Search(e, c, progress);
        } else {
            if (!openTop && hi > top) {
                c.zidod.SetEvRange(hi, top);
                Search(e, c, progress);
            }
            if (wantMore() && zrerr() == 0) {
                // Stored modes of the known range count without solving.
                for (int i = 1; i <= modes.size() && zrerr() == 0; ++i) {
                    const double x = modes[i].eval.reval();
                    if (x < lo || x > hi || ModeSettingsKey(modes[i].eval) != oldKey) continue;
                    modes[i].eval.profile.engine = e;
                    const wgEval stored = modes[i].eval;
                    if (!wgAddToBasisSet(stored, 0, &c)) break;
                }
            }
            if (wantMore() && zrerr() == 0 && lo < bottom) {
                c.zidod.SetEvRange(bottom + 1e-14, lo);
                Search(e, c, progress);
            }
        }
    }
    rangeKey = newKey;
    rangeStart = c.first;
    rangeEnd = c.last;
    openTop = wgIsNoUpperBound(hi);
    if (zrerr() == 0 && nActiveEVs() == 0) {
        // An empty list is no answer: say where the search looked.  An
        // open top is the solver's own upper bound.
        const double lambda = p.lambda.GetValue();
        const double top = wgIsNoUpperBound(hi) ? wgEvalFromBeta2(e->betaSqMax, lambda) : hi;
        auto root = [](double x) { return x < 0 ? -std::sqrt(-x) : std::sqrt(x); };
        char bottom[64] = "no lower bound";
        if (lo > -1e49) std::snprintf(bottom, sizeof bottom, "%.10g", root(lo));
        zrerr().set("no modes found: the search ran from %.10g down to %s (mlp.evstart, mlp.evend; %s solver)\n",
                    root(top), bottom, wgCalcEngineRegistry::Instance().GetSolverName(p.solvid));
        zrerr().set("widen the search range or check the solver and its settings\n");
        return;
    }
    if (maxn > 0 && c.nFound < maxn && zrerr() != ZRERR_CANCEL) {
        if (wgDebugLevel & 0x80)
            warnfn("could only find %d instead of %d modes\n", c.nFound, maxn);
        else
            lprintf("could only find %d instead of %d modes\n", c.nFound, maxn);
    }
}

void wgEVlistImpl::PolishEvals()
{
    const wgSolverParms p = GetSolverParms();
    wgCalcEngineHandle h(this);
    wgCalcEngine* e = h.GetEngine(p.solvid);
    if (zrerr() != 0) return;
    zrAutoLock engineLock(e->lock);
    const bool fdm = (svp.solvid & wgSOLVER_FAMILY_MASK) == 7;
    int i = 1;
    while (i <= modes.size()) {
        wgEval c = modes[i].eval;
        e->SetCalcParms(p, materbase);
        e->SetFromEval(c, fdm ? 1 : 0);
        if (zrerr() != 0) break;
        c = e->FindRoot(c, wgRootIterLimit, 0);
        const int code = zrerr();
        if (code == ZRERR_CANCEL || code == ZRERR_CODE) break;
        if (code != 0) {
            wlprintf("WARNING: %s", zrerr().chars());
            zrerr().reset();
            RemoveEval(i);
            continue;
        }
        if (c.solverParms.solvid == 0) {
            wlprintf("WARNING: failed to polish eval %d\n", i);
            RemoveEval(i);
            continue;
        }
        c.profile.nx = mlp.nx.GetValue();
        c.profile.ny = mlp.ny.GetValue();
        c.modedata.Update(*e, wgMD_TEFRAC);
        c.profile.engine = e;
        RemoveEval(i);
        const bool inWindow = InTEWindow(c, mlp);
        const int r = AddEval(c, IsEvalCurrent(c) && inWindow, false);
        const int code2 = zrerr();
        if (code2 == ZRERR_CANCEL || code2 == ZRERR_CODE) break;
        if (code2 != 0) {
            wlprintf("WARNING: %s", zrerr().chars());
            zrerr().reset();
            continue;
        }
        if (r < 0)
            wlprintf("WARNING: eval %d already in list\n", i);
        else if (r > 0 && r != i)
            wlprintf("WARNING: eval %d was reinserted as eval %d\n", i, r);
        if (r > 0 && r <= i) ++i;
    }
}

// ---------------------------------------------------------------- list updaters

namespace {

// The profile updater depends on the modes being current (the generator when the
// list rebuilds itself, else its consistency state) and on every active
// mode with the list's resolution.
void DeclareActiveModes(wgEVlistImpl& l, DepTreeEvent& ev)
{
    if (!l.GetWGuide()) return;
    CheckSum* c = getEvtCsum(ev);
    if (!c) {
        for (int i = 1; i <= l.NModes(); ++i) ev.DeclareChild(&l.Mode(i).eval);
        return;
    }
    if (l.mlp.autorun)
        ev.DeclareChild(&l.generator);
    else
        ev.DeclareChild(&l.state);
    if (zrerr() != 0) return;
    c->Append(int(l.mlp.nx.GetValue()));
    c->Append(int(l.mlp.ny.GetValue()));
    for (int i = 1; i <= l.NModes(); ++i)
        if (l.Mode(i).state == wgActiveEVtype::ACTIVE) {
            c->Append(i);
            ev.DeclareChild(&l.Mode(i).eval);
        }
}

}  // namespace

void wgEVlistProfiles::OnDeclareChildren(DepTreeEvent& ev) { DeclareActiveModes(*list, ev); }

void wgEVlistProfiles::OnEvaluate()
{
    wgEVlistImpl& l = *list;
    l.overlapData.alloc(0, 0);
    l.sampledDefect = -1;
    if (zrerr() != 0 || !l.GetWGuide()) return;
    wgCalcEngineHandle h(&l);
    for (int i = 1; i <= l.NModes() && zrerr() == 0; ++i) {
        if (l.Mode(i).state != wgActiveEVtype::ACTIVE) continue;
        wgEval& m = l.Mode(i).eval;
        m.profile.nx = l.mlp.nx.GetValue();
        m.profile.ny = l.mlp.ny.GetValue();
        wgCalcEngine* e = h.GetEngine(m.solverParms.solvid);
        if (zrerr() != 0) return;
        zrAutoLock engineLock(e->lock);
        wgSetCalcEngine(m.profile, e);
        m.profile.Update();
    }
}

// The dependency walk reaches every mode's synthetic-β object (and through
// it the mode).  An evaluation first makes the modes current, then brings
// the synthetic-β object of every active mode up to date while the list's
// handle names the engines; each of them holds its engine's lock while it
// computes.  The list itself is not declared: it owns this object, and a
// walk that reached it from here would come back.
void wgEVlistSynthBetas::OnDeclareChildren(DepTreeEvent& ev)
{
    wgEVlistImpl& l = *list;
    if (!getEvtCsum(ev)) {
        for (int i = 1; i <= l.NModes(); ++i) ev.DeclareChild(&l.Mode(i).eval.synthBeta);
        return;
    }
    if (!l.GetWGuide()) return;
    wgCalcEngineHandle h(&l);
    if (l.mlp.autorun)
        ev.DeclareChild(&l.generator);
    else
        ev.DeclareChild(&l.state);
    if (zrerr() != 0) return;
    for (int i = 1; i <= l.NModes(); ++i) {
        if (l.Mode(i).state != wgActiveEVtype::ACTIVE) continue;
        wgEval& m = l.Mode(i).eval;
        wgEVsynthBeta& s = m.synthBeta;
        s.modeSum = m.structCheckSum;
        s.handle = &h;
        m.profile.nx = l.mlp.nx.GetValue();
        m.profile.ny = l.mlp.ny.GetValue();
        ev.DeclareChild(&s);
        s.handle = nullptr;
        s.engine = nullptr;  // borrowed from h, which ends here
        if (zrerr() != 0) break;
    }
}

void wgEVlistSynthBetas::OnEvaluate()
{
    list->overlapData.alloc(0, 0);
    list->sampledDefect = -1;
}

// ---------------------------------------------------------------- orthogonality

namespace {
constexpr double kNotAvailable = 1e50;  // marks pairs with a BAD entry
}

void wgEVlistImpl::CalcOverlapMatrix(Matrix<cx>& out, bool special)
{
    if (zrerr() != 0) return;
    if (GetSolverParms().lambda.GetValue() > 0) state.Update(nullptr);
    if (zrerr() != 0) return;
    const int n = modes.size();
    out.alloc(n, n);
    if (n == 0) return;
    wgCalcEngineHandle h(this);
    if (special) {
        wgCalcEngine* e = h.GetEngine(GetSolverParms().solvid);
        if (zrerr() != 0) return;
        zrAutoLock engineLock(e->lock);
        Array1d<wgEval*> all(1, n);
        for (int i = 1; i <= n; ++i) all[i] = &modes[i].eval;
        Matrix<cx> O[6];
        e->CalcOverlaps(nullptr, all, all, O[0], O[1], O[2], O[3], O[4], O[5], 0, 0, 0, 0);
        if (zrerr() != 0) return;
        if (O[1].get_rows() != n || O[1].get_cols() != n) {
            CodeError("wgEVlist::CalcOverlapMatrix", "wgeval", __LINE__);
            return;
        }
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) out[i][j] = O[1][i][j];
        return;
    }
    // Each usable mode's profile once, with the engine of its own solver.
    for (int i = 1; i <= n && zrerr() == 0; ++i) {
        if (!modes[i].IsUsable()) continue;
        wgEval& m = modes[i].eval;
        wgCalcEngine* e = h.GetEngine(m.solverParms.solvid);
        if (zrerr() != 0) return;
        zrAutoLock engineLock(e->lock);
        m.profile.nx = mlp.nx.GetValue();
        m.profile.ny = mlp.ny.GetValue();
        wgSetCalcEngine(m.profile, e);
        m.profile.Update();
    }
    if (zrerr() != 0) return;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            if (!modes[i].IsUsable() || !modes[j].IsUsable()) {
                out[i][j] = cx(kNotAvailable, 0);
                continue;
            }
            wgVMProfile* a = modes[i].eval.profile.Profile();
            wgVMProfile* b = modes[j].eval.profile.Profile();
            if (!a || !b) {
                CodeError("wgEVlist::CalcOverlapMatrix", "wgeval", __LINE__);
                return;
            }
            out[i][j] = wgProfileOverlap(*a, *b);
            if (zrerr() != 0) return;
        }
}

void wgEVlistImpl::CalcEvlistErr(bool special)
{
    Matrix<cx> o;
    CalcOverlapMatrix(o, special);
    if (zrerr() != 0) return;
    double c = -kNotAvailable;
    for (int i = 1; i <= o.get_rows(); ++i)
        for (int j = i + 1; j <= o.get_cols(); ++j)
            if (std::fabs(o[i][j].real()) < kNotAvailable) c = std::max(c, std::abs(o[i][j]));
    if (c == -kNotAvailable) {
        zrerr().set("found no consistent modes");
        return;
    }
    evlisterr = c;
}

// ---------------------------------------------------------------- persistence

namespace {

void PutSum(FILE* f, const CheckSum& c)
{
    const uint32_t w[4] = {c.w0, c.w1, c.w2, c.w3};
    std::fwrite(w, sizeof w, 1, f);
}

bool GetSum(FILE* f, CheckSum& c)
{
    uint32_t w[4];
    if (std::fread(w, sizeof w, 1, f) != 1) return false;
    c.w0 = w[0];
    c.w1 = w[1];
    c.w2 = w[2];
    c.w3 = w[3];
    return true;
}

// The smallest an entry can be: its state and a mode record without text,
// vector or integers.
constexpr long long kMinEntryBytes = 4 + 214;

// The largest refractive index (magnitude, any tensor component) of the
// guide at lambda, sampled on a grid over its window from a prepared copy
// (the guide itself is left as it is); 0 when it cannot be had.
double GuideIndexBound(const WGuide& g, Materbase* db, double lambda)
{
    ZRObject* o = g.getClassInfo()->CreateObject();
    zrRefPtr<WGuide> copy(dynamic_cast<WGuide*>(o));
    if (!copy) {
        delete o;
        return 0;
    }
    copy->CloneFrom(g, nullptr, ZRNS_OWN, 0);
    copy->Prepare(lambda, db);
    if (zrerr()) {
        zrerr().reset();
        return 0;
    }
    double w = 0, h = 0;
    copy->GetSize(w, h);
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return 0;
    constexpr int kSamples = 96;
    double top = 0;
    wgGetRixWorkSp ws;
    for (int i = 0; i <= kSamples; ++i)
        for (int j = 0; j <= kSamples; ++j) {
            const CStensor n = copy->GetNTensorAt(w * i / kSamples, h * j / kSamples, ws);
            for (int k = 1; k <= 3; ++k)
                if (std::isfinite(std::abs(n[k]))) top = std::max(top, std::abs(n[k]));
        }
    copy->FreeWorkSpace(ws);
    return top;
}

}  // namespace

void wgEVlistImpl::OnSaveState(FILE* f)
{
    using wgbin::Put;
    Put(f, uint8_t(0));
    const int32_t n = modes.size();
    Put(f, n);
    for (int i = 1; i <= n; ++i) {
        Put(f, int32_t(modes[i].state));
        modes[i].eval.OnSaveState(f);
    }
    PutSum(f, rangeKey);
    Put(f, uint8_t(openTop ? 1 : 0));
    Put(f, rangeStart);
    Put(f, rangeEnd);
    PutSum(f, generator.GetCheckSum());
    PutSum(f, state.GetCheckSum());
}

bool wgEVlistImpl::OnLoadState(FILE* f, int version)
{
    using wgbin::Get;
    rangeKey = CheckSum();
    openTop = false;
    // Loaded modes carry no profiles: the profiles are built again when
    // next asked for, even where the modes are the same as before.
    profiles.SetCheckSum(CheckSum());
    auto fail = [this] {
        modes.unalloc();
        rangeStart = rangeEnd = lastIndex = 0;
        state.SetCheckSum(CheckSum());
        generator.SetCheckSum(CheckSum());
        return false;
    };
    if (version < 1) return fail();
    modes.unalloc();
    uint8_t lead = 0;
    int32_t n = 0;
    if (!Get(f, lead) || !Get(f, n) || !wgbin::CountFits(f, n, size_t(kMinEntryBytes))) return fail();
    double bound = 0, boundLambda = 0;  // the guide's largest index, once per wavelength
    for (int32_t k = 0; k < n; ++k) {
        if (zrerr() == ZRERR_CANCEL) return fail();
        int32_t st = 0;
        if (!Get(f, st) || st < 0 || st > 2) return fail();
        wgActiveEVtype entry;
        if (!entry.eval.OnLoadState(f, version)) return fail();
        // A mode that was computed has a finite eigenvalue at a finite,
        // positive wavelength: a state holding another is not believed.
        const double lam = entry.eval.solverParms.lambda.GetValue();
        if (!std::isfinite(entry.eval.beta2.real()) || !std::isfinite(entry.eval.beta2.imag()) || !std::isfinite(lam) ||
            !(lam > 0))
            return fail();
        if (zrLoadingUncheckedState()) {
            // A state of a pack without checks is taken only where it lies
            // in range: its effective index no larger than the guide's
            // largest index (a state refused is computed again).
            if (!(lam == boundLambda)) {
                bound = guide ? GuideIndexBound(*guide, materbase, lam) : 0;
                boundLambda = lam;
            }
            const double neff = std::abs(entry.eval.beta()) * lam / (2 * M_PI);
            if (!(bound > 0) || !(neff <= bound * (1 + 1e-9))) return fail();
        }
        entry.eval.profile.nx = mlp.nx.GetValue();
        entry.eval.profile.ny = mlp.ny.GetValue();
        entry.state = st;
        modes.append(entry);
    }
    if (version >= 6) {
        uint8_t top = 0;
        if (!GetSum(f, rangeKey) || !Get(f, top) || !Get(f, rangeStart) || !Get(f, rangeEnd)) return fail();
        openTop = top != 0;
        if (rangeStart < 0 || rangeEnd < 0 || rangeStart > n || rangeEnd > n || (rangeStart == 0) != (rangeEnd == 0) ||
            rangeStart > rangeEnd)
            return fail();
    } else {
        ResetConsistentRange();
    }
    if (version >= 18) {
        CheckSum g, s;
        if (!GetSum(f, g) || !GetSum(f, s)) return fail();
        generator.SetCheckSum(g);
        state.SetCheckSum(s);
    } else {
        state.SetCheckSum(CheckSum());
    }
    return true;
}

void wgEVlistImpl::ResetConsistentRange()
{
    rangeStart = rangeEnd = 0;
    rangeKey = CheckSum();
    for (int i = 1; i <= modes.size(); ++i) {
        if (modes[i].state == wgActiveEVtype::BAD) continue;
        if (rangeKey == CheckSum()) {
            rangeKey = ModeSettingsKey(modes[i].eval);
            rangeStart = i;
        }
        rangeEnd = i;
    }
}

void evStateString(const wgEval& m, int st, char* out, WGuide* g, Materbase* db)
{
    if (m.imprecise || !g || !m.IsValidFor(*g, db)) {
        std::strcpy(out, "x");
        return;
    }
    switch (st) {
        case 0:
            std::strcpy(out, " ");
            break;
        case 1:
            std::strcpy(out, "+");
            break;
        case 2:
            std::strcpy(out, "!");
            break;
        default:
            CodeError("evStateString", "wgeval", __LINE__);
            break;
    }
}

void wgFormatOrUnknown(double v, char* out, size_t size, const char* format)
{
    if (v == -99) {
        std::snprintf(out, size, "? ");
        return;
    }
    wgCLocaleScope c;
    std::snprintf(out, size, format, v);
}

bool wgEVlistImpl::ExportText(const char* path)
{
    TextBlock settings;
    WriteSettingsTB(settings);
    TextBlock b;
    const TBlockSig sig = {"evals", 1, 0};
    b.StartWrite(sig, nullptr, nullptr);
    b.setCommentSrc(nullptr);
    b.writeline("//eigenvalue list\n");
    b.writeline("//with ZIDOD parameters:\n");
    b.Append(settings);
    b.writeline("//eval list follows:\n");
    for (int i = 1; i <= modes.size(); ++i) {
        const wgEval& m = modes[i].eval;
        char mark[4] = "";
        evStateString(m, modes[i].state, mark, guide, materbase);
        char tf[32];
        wgFormatOrUnknown(m.modedata.tefrac, tf, sizeof tf, "%3.0f");
        std::complex<double> v = m.eval();
        if (std::fabs(v.imag()) < 1e-10 * std::fabs(v.real()))
            v.imag(0.0);
        else if (std::fabs(v.real()) < 1e-10 * std::fabs(v.imag()))
            v.real(0.0);
        wgCLocaleScope c;
        b.writeline("%s %3s (%.14g , %.14g)\n", mark, tf, v.real(), v.imag());
    }
    b.EndWrite();
    FILE* f = std::fopen(path, "w");
    if (!f) {
        zrerr().set("failed to open file %s", path);
        return false;
    }
    const char* text = b.getText();
    const size_t len = text ? std::strlen(text) : 0;
    const bool ok = std::fwrite(text, 1, len, f) == len;
    if (std::fclose(f) != 0 || !ok) {
        zrerr().set("failed to open file %s", path);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- publishing

namespace {

zrProjectNode* NodeOf(WGuide* g) { return g ? g->getOwner() : nullptr; }

// Whether a lookup path below the mode list reads values of its modes: the
// count, the list or a mode, or a mode's index, propagation constant, state,
// or mode-data item ("nevals", "list[2].neff", "list[1].modedata.a_eff").
bool ReadsModeValues(const char* p)
{
    auto word = [&p](const char* w) {
        const size_t n = std::strlen(w);
        if (std::strncmp(p, w, n) != 0) return false;
        p += n;
        return true;
    };
    if (word("nevals")) return *p == '\0' || *p == '(';
    if (!word("list")) return false;
    if (*p == '[') {
        const char* close = std::strchr(p, ']');
        if (!close) return false;
        p = close + 1;
    }
    if (*p == '\0') return true;
    if (*p != '.') return false;
    ++p;
    if (word("modedata.")) return std::strncmp(p, "update", 6) != 0;
    for (const char* w : {"neff", "beta", "state"})
        if (std::strncmp(p, w, std::strlen(w)) == 0) return true;
    return false;
}

ZRCommandElt Empty() { return ZRCommandElt(); }

}  // namespace

void wgActiveEVtype::OnPublish()
{
    ZRObject::OnPublish();
    PublishVar("", eval, nullptr, false, nullptr);
    int& s = state;
    PublishVar("state", s, "state: 0=INACTIVE,1=ACTIVE,2=BAD or INCONSISTENT", true);
}

bool wgEVlistImpl::GetGeneratorSettings(double& lam, NEPOptions& options) const
{
    const wgSolverParms& p = GetSolverParms();
    lam = p.lambda.GetValue();
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(p.solvid);
    int dimension = 2;
    if (e.ops.getGenOptions) e.ops.getGenOptions(p, dimension, options);
    return true;
}

void wgEVlistImpl::OnPublish()
{
    wgEVlist::OnPublish();
    // The modes' values are results: a read of them after an input of the
    // list changed (a variable of the guide, a setting) finds the list as it
    // now stands, built again first, never the values of the old inputs.  A
    // list never built stays so until its update; the commands of a mode
    // (its mode data's and profile's updates) keep refusing a mode of an
    // older definition.  A lookup for a description (help) computes nothing.
    if (mPublishRequest && mPublishRequest->mode == 1 && !mPublishRequest->withInfo && !zrerr() &&
        generator.GetCheckSum() != CheckSum() && ReadsModeValues(mPublishRequest->path.Chars())) {
        static thread_local int depth = 0;
        if (depth == 0) {
            // A calculation of its own: flags raised before belong to what
            // ran before.
            zrFPCalculation calc;
            if (generator.IsOutOfDate()) {
                ++depth;
                zrProjNodeLock nodeLock(NodeOf(GetWGuide()));
                UpdateModes();
                --depth;
            }
        }
    }
    zrNameSpace* ns = GetNameSpace();
    auto bind = [ns](ZRObject& o) {
        if (ns != ZRNS_OWN) o.SetNameSpace(ns);
    };
    // The modes and their count are the generator's results.
    const zrPublishResults results(*this, &generator);
    {
        class unnamedclass : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                ZRCommandElt r;
                r.Init(new int(static_cast<wgEVlistImpl*>(a.getCommandObject())->NModes()), ZRCMD_INT, true, true, 0,
                       nullptr, nullptr, nullptr);
                return r;
            }
        };
        static unnamedclass fn;
        PublishObj("nevals", fn, "number of evals", true, nullptr, this, 0, nullptr, nullptr, nullptr);
    }
    for (int i = 1; i <= modes.size(); ++i) {
        bind(modes[i]);
        bind(modes[i].eval);
    }
    PublishContainerList<wgActiveEVtype> cl(modes);
    // The list is the context of the modes' commands that need its engine.
    PublishObj("list", cl, "list of modes", false, static_cast<ZRObject*>(this), nullptr, 0, nullptr, nullptr, nullptr);
    const zrPublishResults inputs(*this, nullptr);
    bind(mlp);
    PublishVar("mlp", mlp, "zidod parameters", false, nullptr);
    bind(svp);
    PublishVar("svp", svp, "solver parameters", false, nullptr);
    {
        const zrPublishResults orthogonality(*this, &evlisterrFill);
        PublishVar("evlisterr", evlisterr, "error in evlist. Call calcevlisterr first", true);
    }
    {
        const zrPublishFills fills(*this, &evlisterrFill);
        zrPublishCommand(this, "calcevlisterr",
                         "(dospecial): calculate mode orthogonality errors. Result stored in evlisterr. dospecial=0: use "
                         "normal overlaps 1: use special overlaps",
                         [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                             wgEVlistImpl* l = static_cast<wgEVlistImpl*>(a.getCommandObject());
                             zrProjNodeLock nodeLock(NodeOf(l->GetWGuide()));
                             if (a.nargs() != 1) {
                                 zrerr().set("arg 'dospecial' missing in calcevlisterr\n");
                                 return Empty();
                             }
                             const int special = a[1];
                             if (zrerr() == 0) l->CalcEvlistErr(special != 0);
                             return Empty();
                         });
    }
    zrPublishCommand(this, "polishevs", "polish modes", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        wgEVlistImpl* l = static_cast<wgEVlistImpl*>(a.getCommandObject());
        zrProjNodeLock nodeLock(NodeOf(l->GetWGuide()));
        l->PolishEvals();
        l->SaveState();
        return Empty();
    });
    {
        // The modes and their count, as the generator's update leaves them.
        const zrPublishFills fills(*this, &generator);
        zrPublishCommand(this, "update", "run zidod", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
            wgEVlistImpl* l = static_cast<wgEVlistImpl*>(a.getCommandObject());
            zrProjNodeLock nodeLock(NodeOf(l->GetWGuide()));
            l->UpdateModes();
            return Empty();
        });
    }
    zrPublishCommand(this, "unalloc", "delete all evs", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        static_cast<wgEVlistImpl*>(a.getCommandObject())->ResetTop();
        return Empty();
    });
    zrPublishCommand(this, "setstate", "(idx, state (0=INACTIVE,1=ACTIVE,2=BAD or INCONSISTENT)): set state",
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         wgEVlistImpl* l = static_cast<wgEVlistImpl*>(a.getCommandObject());
                         if (a.nargs() != 2) {
                             zrerr().set("insufficient arguments\n");
                             return Empty();
                         }
                         const int idx = a[1];
                         const bool on = a[2];
                         if (zrerr() == 0) l->SetEvalState(idx, on);
                         return Empty();
                     });
}

void wgEVlistImpl::OnReset() { Clear(); }
