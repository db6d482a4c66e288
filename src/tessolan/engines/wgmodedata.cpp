#include "tessolan/engines/wgmodedata.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodetrack.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/project/zrprojnode.h"

void wgModeData::CopyValues(const wgModeData& o)
{
    alpha = o.alpha;
    tefrac = o.tefrac;
    gammaE = o.gammaE;
    gammaEy = o.gammaEy;
    fillFac = o.fillFac;
    sideploss = o.sideploss;
    dispersion = o.dispersion;
    a_eff = o.a_eff;
    neffg = o.neffg;
    mask = o.mask;
}

namespace {

constexpr double kLightSpeed = 299792458.0;  // m/s

// Re β / k0 of the mode tracked to wavelength l; false (no error) when the
// track lost it.
bool TrackedIndex(const wgEval& m, wgCalcEngine& e, double l, double& neff)
{
    wgSolverParms p = m.solverParms;
    p.lambda = l;
    const wgEval t = wgTrackMode(m, p, e);
    if (zrerr() != 0 || t.solverParms.solvid == 0) return false;
    neff = t.beta().real() / t.ko();
    return true;
}

// Central differences of n_eff(λ) from the mode tracked to λ ± d and
// λ ± d/2 (d = 0.01 λ), n0 the index at λ.  The three-point group index
// errs by λ n''' d²/6 (1.7e-6 for a fibre-like n(λ) at d = 0.01 λ);
// combining the two step sizes cancels that term.  The dispersion
// D = -(λ/c) d²n/dλ² is the plain second difference at the wider step:
// exact for an index linear in λ (differencing the group delay in β
// instead leaves a bias of -n d²/(2 λ³ c), 0.17 ps/(nm km) at n = 1.6), and
// a narrower step would amplify the solver's own noise.
struct Differenced {
    double dispersion = 0, neffg = 0;
};

bool DifferenceIndex(const wgEval& m, wgCalcEngine& e, double l, double n0, Differenced& out)
{
    const double d = 0.01 * l, h = d / 2;
    double np = 0, nm = 0, nph = 0, nmh = 0;
    // Each track is a run of its own: a kill between them ends the
    // computation with the error pending.
    bool ok = TrackedIndex(m, e, l + d, np);
    if (wgRunStep()) return false;
    ok = ok && TrackedIndex(m, e, l - d, nm);
    if (wgRunStep()) return false;
    ok = ok && TrackedIndex(m, e, l + h, nph);
    if (wgRunStep()) return false;
    ok = ok && TrackedIndex(m, e, l - h, nmh);
    if (!ok) return false;
    const double d2n = (np - 2 * n0 + nm) / (d * d);
    out.dispersion = -(l / kLightSpeed) * d2n * 1e12;  // s/(µm m) = s/km², i.e. ps/(nm km)
    const double slopeWide = (np - nm) / (2 * d), slopeNarrow = (nph - nmh) / (2 * h);
    out.neffg = n0 - l * (4 * slopeNarrow - slopeWide) / 3;
    return true;
}

// How far the figures with twice the basis may lie from those with the
// mode's own: a tenth of the dispersion (and 1 ps/(nm km) where it is
// near zero), a thousandth of the group index.
constexpr double kDispersionAgreement = 0.1, kDispersionFloor = 1.0, kGroupIndexAgreement = 1e-3;

}  // namespace

void wgModeData::Update(wgCalcEngine& engine, int request)
{
    if (!mode) {
        CodeError("wgModeData::Update", "wgeval", __LINE__);
        return;
    }
    int want = request & ~mask;
    if (want == 0) return;
    engine.SetCalcParms(mode->solverParms, engine.materbase);
    engine.SetFromEval(*mode, 2);
    if (zrerr() != 0) return;
    engine.UpdateEngine();
    if (zrerr() != 0) return;

    WGuide* guide = engine.GetSolvedGuide();
    if (!guide) guide = engine.guideCopy.get();
    if (guide && guide->IsLossless()) {
        alpha = 0;
        mask |= wgMD_ALPHA;
        want &= ~mask;
        if (want == 0) return;
    }

    int done = mask;
    engine.CalcModeData(*this, done);
    mask = done;
    if (zrerr() != 0) return;
    // The mode data may have brought the engine up to date, which replaces
    // its copy of the guide: the one taken above can be gone.
    guide = engine.GetSolvedGuide();
    if (!guide) guide = engine.guideCopy.get();
    want &= ~mask;
    if (want == 0) return;

    const int id = mode->solverParms.solvid;
    if ((want & wgMD_DISPERSION) &&
        (wgCalcEngineRegistry::Instance().Find(id).canRefine || (id & wgSOLVER_FAMILY_MASK) == 3)) {
        const double l = mode->solverParms.lambda.GetValue();
        Differenced at;
        bool ok = DifferenceIndex(*mode, engine, l, mode->beta().real() / mode->ko(), at);
        if (wgRunStep()) return;
        // An engine whose index is the truncation of an expansion: the
        // truncation's error changes with the wavelength too, smoothly,
        // and its second difference can outweigh the guide's own (the
        // silicon rib at 30 slab modes gives +2046 ps/(nm km) where the
        // converged value is -712).  The same differences with twice the
        // basis must agree, or the figures are not results.
        wgSolverParms richer = mode->solverParms;
        if (ok && engine.RicherBasis(richer)) {
            // The mode found again with the richer basis at λ, then
            // differenced from there.
            // Its profile, which the track knows it by, is made at the
            // mode's own settings first: the richer engine cannot expand the
            // mode's own vector (a mode read back from a file has none yet).
            engine.SetCalcParms(mode->solverParms, engine.materbase);
            engine.SetFromEval(*mode, 2);
            if (zrerr() == 0) engine.UpdateEngine();
            wgEval start(*mode);
            if (zrerr() == 0) {
                wgSetCalcEngine(start.profile, &engine);
                start.profile.Update();
            }
            if (zrerr() != 0) return;
            start.solverParms = richer;
            const wgEval fine = wgTrackMode(start, richer, engine);
            ok = zrerr() == 0 && fine.solverParms.solvid != 0;
            if (wgRunStep()) return;
            Differenced twice;
            ok = ok && DifferenceIndex(fine, engine, l, fine.beta().real() / fine.ko(), twice);
            if (wgRunStep()) return;
            const bool agree =
                std::fabs(at.dispersion - twice.dispersion) <=
                    kDispersionAgreement * std::fabs(twice.dispersion) + kDispersionFloor &&
                std::fabs(at.neffg - twice.neffg) <= kGroupIndexAgreement * std::fabs(twice.neffg);
            if (ok && !agree) {
                engine.SetCalcParms(mode->solverParms, engine.materbase);
                engine.UpdateEngine();
                if (zrerr() != 0) return;
                zrerr().set(
                    "group index and dispersion not converged with the solver's basis: n_g %.6f, D %.1f ps/(nm km) "
                    "with the mode's settings (%s), n_g %.6f, D %.1f with twice the basis (%s); solve with a richer "
                    "basis and update again\n",
                    at.neffg, at.dispersion, mode->solverParms.buff.Chars() ? mode->solverParms.buff.Chars() : "",
                    twice.neffg, twice.dispersion, richer.buff.Chars() ? richer.buff.Chars() : "");
                return;
            }
        }
        if (ok) {
            dispersion = at.dispersion;
            neffg = at.neffg;
            mask |= wgMD_DISPERSION;
            want &= ~wgMD_DISPERSION;
        }
        // The engine back at the mode's own settings and vector: the tracks
        // (the richer basis's above all) left it at another mode of other
        // settings, whose vector the profile below must not expand.
        engine.SetCalcParms(mode->solverParms, engine.materbase);
        engine.SetFromEval(*mode, 2);
        if (zrerr() != 0) return;
        engine.UpdateEngine();
        if (zrerr() != 0 || want == 0) return;
        // The re-solves re-evaluated the engine, which may have replaced
        // its copy of the guide: the one taken above can be gone.
        guide = engine.GetSolvedGuide();
        if (!guide) guide = engine.guideCopy.get();
    }

    // The profile integrals, for the kinds that have them.
    RWGuide* slices = guide && guide->getKind() == 1 ? dynamic_cast<RWGuide*>(guide) : nullptr;
    FWGuide* rings = guide && guide->getKind() == 2 ? dynamic_cast<FWGuide*>(guide) : nullptr;
    if (!slices && !rings) return;
    wgSetCalcEngine(mode->profile, &engine);
    mode->profile.Update();
    if (zrerr() != 0 || !mode->profile.Profile()) return;
    // The integrals read a double-precision copy of the pooled profile,
    // made for them and gone when they are done.
    const wgModeFieldSample field = wgSampleOfProfile(*mode->profile.Profile());
    if (zrerr() != 0) return;
    done = mask;
    if (slices)
        CalcIntegralsSliced(*slices, field, *this, done, want);
    else
        CalcIntegrals2D(*rings, field, *this, done);
    mask = done;
}

// ---------------------------------------------------------------- publishing

namespace {

// The "update" command: the engine of the mode's own solver from the mode
// list the command came through, under the project node's and the engine's
// locks.  A mode computed for another definition of the list's waveguide is
// refused: its data would describe a structure that no longer exists.
void UpdateThroughList(wgModeData& d, ZRCommandArgList& a, int request)
{
    ZRObject* context = static_cast<ZRObject*>(a.getUserPtr());
    if (!context) {
        zrerr().set("cannot evaluate this profile");
        return;
    }
    auto* l = dynamic_cast<wgEVlistImpl*>(context);
    if (!l || !d.mode) {
        CodeError("ModeData_OnExec", "wgeval", __LINE__);
        return;
    }
    WGuide* g = l->GetWGuide();
    zrProjNodeLock nodeLock(g ? g->getOwner() : nullptr);
    if (g && !d.mode->IsValidFor(*g, l->GetMaterbase())) {
        zrerr().set("mode not up to date\n");
        return;
    }
    wgCalcEngineHandle h(l);
    wgCalcEngine* e = h.GetEngine(d.mode->solverParms.solvid);
    if (zrerr() != 0) return;
    zrAutoLock engineLock(e->lock);
    d.Update(*e, request);
}

}  // namespace

namespace {

// The items read as values only once computed or given by hand: the bit
// their computation sets, and the bit a set of the item alone sets (the
// dispersion and the group index are computed together, but may be given
// one without the other).
struct Item {
    const char* name;
    int computed, given;
};
constexpr Item kItems[] = {{"alpha", wgMD_ALPHA, wgMD_ALPHA},
                           {"sideploss", wgMD_SIDEPLOSS, wgMD_SIDEPLOSS},
                           {"gammaE", wgMD_GAMMAE, wgMD_GAMMAE},
                           {"gammaEy", wgMD_GAMMAEY, wgMD_GAMMAEY},
                           {"fillFac", wgMD_FILLFAC, wgMD_FILLFAC},
                           {"a_eff", wgMD_AEFF, wgMD_AEFF},
                           {"neffg", wgMD_DISPERSION, wgMD_NEFFG_GIVEN},
                           {"dispersion", wgMD_DISPERSION, wgMD_DISPERSION_GIVEN}};

const Item* FindItem(const char* name)
{
    if (!name) return nullptr;
    for (const Item& i : kItems)
        if (std::strcmp(name, i.name) == 0) return &i;
    return nullptr;
}

}  // namespace

void wgModeData::OnGetParam(const char* name)
{
    const Item* item = FindItem(name);
    if (item && !(mask & (item->computed | item->given)) && !zrerr()) {
        if (item->computed == wgMD_DISPERSION)
            zrerr().set("%s not calculated for this mode: modedata.update(1) computes it where the solver can refine "
                        "single modes\n",
                        name);
        else
            zrerr().set("%s not calculated for this mode: modedata.update() computes it where the mode's solver "
                        "can\n",
                        name);
    }
    ZRObject::OnGetParam(name);
}

void wgModeData::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    ZRObject::SetParam(elt, value, name);
    // A value given by hand is the item's value from now on, and reads back
    // as given. The name is the assignment's whole left side: the item is
    // its last word.
    std::string left = name ? name : "";
    while (!left.empty() && (left.back() == ' ' || left.back() == '\t')) left.pop_back();
    const size_t dot = left.find_last_of('.');
    if (dot != std::string::npos) left.erase(0, dot + 1);
    while (!left.empty() && (left.front() == ' ' || left.front() == '\t')) left.erase(0, 1);
    const Item* item = FindItem(left.c_str());
    if (item && !zrerr()) mask |= item->given;
}

void wgModeData::OnPublish()
{
    ZRObject::OnPublish();
    int& te = tefrac;
    PublishVar("tefrac", te, "TE frac (-99 if not calculated)", false);
    PublishVar("gammaE", gammaE, "confinement factor", false);
    PublishVar("gammaEy", gammaEy, "confinement factor, Ey only", false);
    PublishVar("fillFac", fillFac, "filling factor", false);
    PublishVar("sideploss", sideploss, "[1/um] side power loss", false);
    PublishVar("alpha", alpha, "[1/um] mode attenuation", false);
    PublishVar("dispersion", dispersion, "[s/km2] mode dispersion", false);
    PublishVar("a_eff", a_eff, "[um^2] effective core area", false);
    PublishVar("neffg", neffg, "group index", false);
    zrPublishCommand(this, "update", "(what) build mode data (what: 0=overlaps,1=all)",
                     [](wgModeData* d, ZRCommandArgList& a) -> ZRCommandElt {
                         // Everything for 1; anything else, or nothing, leaves
                         // out the wavelength re-solves.
                         int what = 0;
                         if (a.nargs() >= 1) what = a[1];
                         if (zrerr() != 0) return ZRCommandElt();
                         UpdateThroughList(*d, a, what == 1 ? wgMD_ALL : wgMD_ALL_BUT_DISPERSION);
                         return ZRCommandElt();
                     });
}
