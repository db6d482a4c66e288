// Derived quantities of a mode (power attenuation, TE fraction, confinement,
// side power loss, dispersion, effective area, group index) and the mask of
// those already computed.  Engines fill what they can through CalcModeData;
// the mode record copies and persists the values.
#ifndef TESSOLAN_ENGINES_WGMODEDATA_H
#define TESSOLAN_ENGINES_WGMODEDATA_H

#include <cstdint>

#include "zrcore/object/zrobject.h"

class wgEval;
class wgCalcEngine;
class RWGuide;
class FWGuide;
struct wgModeFieldSample;

// Bits of the mask and of every request.  Engines report theirs through
// CalcModeData; 64 covers dispersion and group index together.
enum {
    wgMD_TEFRAC = 1,
    wgMD_ALPHA = 2,
    wgMD_SIDEPLOSS = 4,
    wgMD_GAMMAE = 8,
    wgMD_GAMMAEY = 16,
    wgMD_FILLFAC = 32,
    wgMD_DISPERSION = 64,
    wgMD_AEFF = 128,
    wgMD_ALL = 255,
    wgMD_ALL_BUT_DISPERSION = 191,
    // Not computed: the group index or the dispersion given by hand alone.
    wgMD_NEFFG_GIVEN = 256,
    wgMD_DISPERSION_GIVEN = 512
};

// Published to the command language: the items ("tefrac", "gammaE",
// "gammaEy", "fillFac", "sideploss", "alpha", "dispersion", "a_eff",
// "neffg") and the command "update", which needs the mode list through
// which the mode was reached for its engine.
class wgModeData : public ZRObject {
public:
    double alpha = 0;      // 1/µm, power attenuation
    int32_t tefrac = -99;  // percent; -99 not calculated
    double gammaE = 0, gammaEy = 0, fillFac = 0, sideploss = 0;
    double dispersion = 0, a_eff = 0, neffg = 0;
    int32_t mask = 0;        // quantities already computed
    wgEval* mode = nullptr;  // back link, not owned

    // Values and mask; the back link stays.
    void CopyValues(const wgModeData& o);
    void OnPublish() override;
    // The items other than the TE fraction (whose -99 says it) are read
    // only once computed or given by hand (their bit in the mask): until
    // then their members hold nothing that belongs to the mode, and a read
    // says so, with what computes them, instead of handing out 0 as a value.
    void OnGetParam(const char* name) override;
    // A set of an item marks it given.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    // Computes the requested items not yet in the mask, each by the
    // cheapest route: a lossless guide has no attenuation; the engine gives
    // what only it knows; dispersion and group index come from the mode
    // tracked to neighbouring wavelengths.  `engine` is the engine of the
    // mode's solver, its lock held by callers that share it.  Errors end the
    // computation; items done before keep their values and bits.  Each
    // re-solve is a step of the run (wgRunStep): a kill (error 503) ends the
    // computation between them.
    void Update(wgCalcEngine& engine, int request);

    // Integrals of the mode's field over the cross-section: TE fraction,
    // confinement and filling factors over the layers marked cfseg,
    // effective area and the attenuation from the layers' absorption.
    // Cell by cell over the slices and layers of a slice guide (with the
    // normal field corrected at interfaces that cut a cell), in polar
    // coordinates over the rings of a fibre.  Nothing at all with an error
    // pending or a profile lacking a field component; otherwise the outputs
    // are set and 0xbb joins `done`.  The slice guide's effective area is
    // computed only when `want` holds wgMD_AEFF (its own quadrature); without
    // it the area is left as it was and its bit does not join `done`.
    static void CalcIntegralsSliced(RWGuide& guide, const wgModeFieldSample& profile, wgModeData& data, int& done,
                                    int want = wgMD_ALL);
    static void CalcIntegrals2D(FWGuide& guide, const wgModeFieldSample& profile, wgModeData& data, int& done);
};

#endif
