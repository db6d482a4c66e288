#include "tessolan/engines/wgmodedata.h"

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
