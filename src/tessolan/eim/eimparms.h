// Settings of the effective-index engines (REFFIDX real, CEFFIDX complex):
// the parameter text kept in a solver-parameter set, the records on every
// effective-index mode, and the registry operations of the two entries.
//
// The text: "V3 dim sx sy px py genMode nxHint nyHint" (written and read),
// "V2 sx sy px py dim genMode" and "V1 sx sy px py" (read only); any other
// first word, or none, stands for the defaults.
//
// Every effective-index mode carries engineIntsA (4 entries: vertical
// order, polarisation family 1 TE / 2 TM, the slab record's two flags) and
// engineIntsB (27 ints: the engine's dimension, the left, right, bottom and
// top boundary conditions as type + pml + impedance, the 16 bytes of the
// slab record's aux value, the dominant-layer value).
#ifndef TESSOLAN_EIM_EIMPARMS_H
#define TESSOLAN_EIM_EIMPARMS_H

#include <complex>

#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrchecksum.h"

constexpr int wgEIM_FAMILY = 6;
constexpr int wgEIM_MODE_INTS = 4;
constexpr int wgEIM_MODE_DATA = 27;

// Reads sp's text into dimension and gen (both always written: the
// defaults at least).  false when a number list is short; a parameter set
// of another family is a code error that leaves the outputs alone.
bool SolverParms2EFFIDX(const wgSolverParms& sp, int& dimension, NEPOptions& gen);
// sp's text becomes the "V3" text of dimension and gen.
void EffIdx2SolverParms(wgSolverParms& sp, int dimension, const NEPOptions& gen);
// The four boundary conditions (set with wgBCpars::SetValues of kind) and
// the vertical order of an effective-index mode; false, nothing written,
// for a mode without the records.  Top comes before bottom.
bool EffIdxGetModeData(wgBCpars& left, wgBCpars& right, wgBCpars& top, wgBCpars& bottom, int& vord, const wgEval& mode,
                       int kind);
// The records of a mode in the layout above.
void EffIdxSetModeData(wgEval& mode, int dimension, const wgBCpars& left, const wgBCpars& right, const wgBCpars& bottom,
                       const wgBCpars& top, const std::complex<double>& aux, double dominantLayer);

// Registry operations.
bool EffIdxParmsEqual(const wgSolverParms& a, const wgSolverParms& b);
void EffIdxParmsLimit(wgSolverParms& sp, bool force1D);
CheckSum EffIdxParmsCheckSum(const wgSolverParms& sp, bool all);
void EffIdxParmsPublish(wgEval& mode);
ZRString EffIdxParmsDescribe(const wgEval& mode);
bool EffIdxSpecialCompleteOK(const wgSolverParms& a, const wgSolverParms& b, double t1, double t2, double xOff,
                             double yOff);
void EffIdxGenOptions(const wgSolverParms& sp, int& dimension, NEPOptions& gen);

#endif
