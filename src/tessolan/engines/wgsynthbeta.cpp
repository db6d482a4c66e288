/*
 * Fills in a mode's attenuation as a node of the dependency tree: declaring adds the checksum
 * inputs and the mode as child, evaluating requests alpha from the mode data. Both need the mode
 * link set beforehand.
 */
#include "tessolan/engines/wgsynthbeta.h"

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlock.h"

zrClassInfo wgEVsynthBeta::cinfo_wgEVsynthBeta("wgEVsynthBeta", &Updatable::cinfo_Updatable, nullptr, nullptr);

zrClassInfo* wgEVsynthBeta::getClassInfo() const { return &cinfo_wgEVsynthBeta; }

// The links not listed here start as null, so a copy raises a code error if it is declared or
// evaluated before its mode is set.
wgEVsynthBeta::wgEVsynthBeta(const wgEVsynthBeta& o) : Updatable(o), modeSum(o.modeSum) {}

wgEVsynthBeta& wgEVsynthBeta::operator=(const wgEVsynthBeta& o)
{
    if (this == &o) return *this;
    Updatable::operator=(o);
    modeSum = o.modeSum;
    // The target keeps its own mode link; only the borrowed pointers are dropped.
    engine = nullptr;
    handle = nullptr;
    return *this;
}

wgEVsynthBeta::~wgEVsynthBeta() = default;

void wgEVsynthBeta::OnDeclareChildren(DepTreeEvent& event)
{
    if (!mode) {
        CodeError("wgEVsynthBeta::OnDeclareChildren", "wgeval", __LINE__);
        return;
    }
    if (CheckSum* c = getEvtCsum(event)) {
        c->Append(modeSum);
        c->Append(int(mode->profile.nx));
        c->Append(int(mode->profile.ny));
    }
    event.DeclareChild(mode);
}

void wgEVsynthBeta::OnEvaluate()
{
    if (zrerr() != 0) return;
    if (!mode) {
        CodeError("wgEVsynthBeta::OnEvaluate 1", "wgeval", __LINE__);
        return;
    }
    if (wgDebugLevel & 0x80) lprintf("evaluating wgEVsynthBeta\n");
    // Tested before the engine lookup, so these cases succeed with neither handle nor engine.
    if (mode->IsComplexSolver() || (mode->modedata.mask & wgMD_ALPHA)) return;
    if (handle) {
        // A handle overrides any engine set earlier.
        engine = handle->GetEngine(mode->solverParms.solvid);
        if (zrerr() != 0) return;
    }
    if (!engine) {
        CodeError("wgEVsynthBeta::OnEvaluate 2", "wgeval", __LINE__);
        return;
    }
    zrAutoLock engineLock(engine->lock);
    mode->modedata.Update(*engine, wgMD_ALPHA);
}
