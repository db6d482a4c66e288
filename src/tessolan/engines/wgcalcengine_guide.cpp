// The engine's work on its waveguide: the private prepared copy, the inputs
// it declares, and the checksums a refined mode receives.
#include <string>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

// The material database the owner's mode list is bound to, or null.
Materbase* OwnerDatabase(const WGuide& g)
{
    const wgEVlist* list = g.getEVlist();
    return list ? list->GetMaterbase() : nullptr;
}

// A deep copy of g of the same class; null (error set) when the class
// cannot be created by name.
zrRefPtr<WGuide> CloneGuide(const WGuide& g)
{
    ZRObject* o = g.getClassInfo()->CreateObject();
    WGuide* c = dynamic_cast<WGuide*>(o);
    if (!c) {
        delete o;
        CodeError("wgCalcEngine: waveguide class cannot be copied", "wgce", __LINE__);
        return zrRefPtr<WGuide>();
    }
    // Held while it is copied: a copy cut off by an exception is released
    // with what it already shares, and its parts never delegate to it.
    zrRefPtr<WGuide> hold(c);
    c->CloneFrom(g, nullptr, ZRNS_OWN, 0);
    return hold;
}

CheckSum GuideSum(WGuide& g, int level, Materbase* db) { return wgGuideCheckSum(g, level, db); }

}  // namespace

CheckSum wgGuideCheckSum(WGuide& g, int level, Materbase* db) { return g.GetCheckSum(level, db); }

void wgEval::StampGuide(WGuide& g, Materbase* db)
{
    structCheckSum = wgGuideCheckSum(g, 2, db);
    srcCheckSum = wgGuideCheckSum(g, 5, db);
    synthBeta.modeSum = structCheckSum;
}

bool wgEval::IsValidFor(WGuide& g, Materbase* db) const { return wgGuideCheckSum(g, 2, db) == structCheckSum; }

wgCalcEngine::wgCalcEngine(WGuide* guideNode) : owner(guideNode)
{
    if (owner) guideCopy = CloneGuide(*owner);
}

void wgCalcEngine::OnDeclareChildren(DepTreeEvent& ev)
{
    CheckSum* c = getEvtCsum(ev);
    if (!c || !owner) return;
    c->Append(owner->temp.GetValue());
    if (Materbase* db = OwnerDatabase(*owner)) c->Append((long long)db->getModTime());
    c->Append(GuideSum(*owner, 1, nullptr));
}

void wgCalcEngine::OnEvaluate()
{
    if (!owner) return;
    guideCopy = CloneGuide(*owner);
    if (guideCopy) guideCopy->Prepare(origsvp.lambda.GetValue(), OwnerDatabase(*owner));
}

bool wgCalcEngine::OnLoadState(FILE*, int)
{
    OnEvaluate();
    return true;
}

// The two guide checksums of a mode refined on the engine's copy.
void wgStampFromEngineGuide(wgEval& mode, wgCalcEngine& e)
{
    if (!e.guideCopy) return;
    mode.structCheckSum = GuideSum(*e.guideCopy, 2, e.materbase);
    mode.srcCheckSum = GuideSum(*e.guideCopy, 5, e.materbase);
}

bool wgCalcEngineInfo::SupportsWGuide(const WGuide& g) const { return SupportsKind(g.getKind()); }

ZRString wgSolversServing(const WGuide& g)
{
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    Array1d<const wgCalcEngineInfo*> all;
    reg.GetEntries(all, false);
    std::string text;
    for (int i = 0; i < reg.EntryCount(); ++i) {
        const wgCalcEngineInfo& e = *all[i];
        if (!e.available || !e.create || !e.SupportsWGuide(g)) continue;
        const int id = e.id | e.defaultOptions;
        // On a fibre the index profile decides among the fibre solvers: one
        // the fitting to this fibre would replace (the Gaussian-mode engine
        // on a fibre of another profile) is none of them.
        if (dynamic_cast<const FWGuide*>(&g)) {
            wgSolverParms fitted;
            fitted.solvid = id;
            fitted.MakeCompatible(&g, false);
            if ((fitted.solvid & wgSOLVER_FAMILY_MASK) != (id & wgSOLVER_FAMILY_MASK)) continue;
        }
        if (!text.empty()) text += ", ";
        text += std::to_string(id) + " (" + reg.GetSolverName(id) + ")";
    }
    return ZRString(text.empty() ? "none" : text.c_str());
}

// Fibres with the Gaussian index profile are told apart by their subtype.
void wgSolverParms::MakeCompatible(const WGuide* guide, bool oneD)
{
    const FWGuide* fibre = dynamic_cast<const FWGuide*>(guide);
    MakeCompatibleKind(guide ? guide->getKind() : 0, fibre ? fibre->subtype : 0, oneD);
}
