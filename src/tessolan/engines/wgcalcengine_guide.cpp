// The engine's work on its waveguide: the private prepared copy, the inputs
// it declares, and the checksums a refined mode receives.
#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "zrcore/base/zrerror.h"

wgCalcEngine::wgCalcEngine(WGuide* guideNode) : owner(guideNode)
{
    if (owner)
        CodeError("wgCalcEngine: waveguides are not linked in", "wgce", __LINE__);
}

void wgCalcEngine::OnDeclareChildren(DepTreeEvent& ev)
{
    if (ev.kind != 2 && ev.kind != 3)
        return;
    if (!owner)
        return;
}

void wgCalcEngine::OnEvaluate()
{
    if (!owner)
        return;
}

bool wgCalcEngine::OnLoadState(FILE*, int)
{
    OnEvaluate();
    return true;
}

void wgStampFromEngineGuide(wgEval&, wgCalcEngine&) {}

bool wgCalcEngineInfo::SupportsWGuide(const WGuide&) const { return false; }
