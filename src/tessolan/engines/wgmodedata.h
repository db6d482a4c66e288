// Derived quantities of a mode (power attenuation, TE fraction, confinement,
// side power loss, dispersion, effective area, group index) and the mask of
// those already computed.  Engines fill what they can through CalcModeData;
// the mode record copies and persists the values.
#ifndef TESSOLAN_ENGINES_WGMODEDATA_H
#define TESSOLAN_ENGINES_WGMODEDATA_H

#include <cstdint>

class wgEval;

// Bits of the mask, as engines report them through CalcModeData.
enum { wgMD_TEFRAC = 1, wgMD_ALPHA = 2, wgMD_SIDEPLOSS = 4 };

class wgModeData {
public:
    double alpha = 0;      // 1/µm, power attenuation
    int32_t tefrac = -99;  // percent; -99 not calculated
    double gammaE = 0, gammaEy = 0, fillFac = 0, sideploss = 0;
    double dispersion = 0, a_eff = 0, neffg = 0;
    int32_t mask = 0;        // quantities already computed
    wgEval* mode = nullptr;  // back link, not owned

    // Values and mask; the back link stays.
    void CopyValues(const wgModeData& o);
};

#endif
