// The film mode matching solver's parameter text and its registry
// operations.  The text is written in one form,
//   "V2 nmode mmatch inverseMM sampleXRES sampleYRES profileXRES profileYRES
//    genMode nxHint nyHint",
// and the two older forms are still read: "V1 nmode mmatch inverseMM" and a
// bare "nmode mmatch ".  Numbers are read and written in the C locale.
#ifndef TESSOLAN_FMM_FMMPARMS_H
#define TESSOLAN_FMM_FMMPARMS_H

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsolverparms.h"
#include "zrcore/base/zrstring.h"

class wgEval;
class NEPOptions;

// Options of the discretisation of non-slice waveguides into slices, in
// their record order, with the record's defaults.
struct FMMGenOptions {
    int sampleXRES = 300, sampleYRES = 300;
    int profileXRES = 15, profileYRES = 25;
    int nxHint = 5, nyHint = 5;
    int genMode = 0;
};

constexpr int kFMMSolverIdReal = 1;
constexpr int kFMMSolverIdComplex = 9;
// Upper bound of nmode: a text from a project file cannot ask for more.
constexpr int kFMMMaxModes = 10000;

// True for a solver id of the film mode matching family (real or complex).
bool FMMIsFamily(int solvid);

// Parses the text of parms.  false (outputs zero, inverseMM 1 for a bare
// form, options at their defaults) when the text is in none of the forms;
// a solver of another family is a code error and leaves the outputs as they
// were.  Sets no error of its own otherwise.
bool SolverParms2FMM(const wgSolverParms& parms, int& nmode, double& mmatch, int& inverseMM, FMMGenOptions& options);
// Replaces the text of parms by the written form.
void FMM2SolverParms(wgSolverParms& parms, int nmode, double mmatch, int inverseMM, const FMMGenOptions& options);

bool FMMParmsValid(const wgSolverParms& parms);
bool FMMParmsEqual(const wgSolverParms& a, const wgSolverParms& b);
void FMMParmsLimit(wgSolverParms& parms, bool oneD);
// The generator options of the text (the defaults when it reads in no
// form); the dimension is always 0.
void FMMParmsGetGenOptions(const wgSolverParms& parms, int& dimension, NEPOptions& options);
CheckSum FMMParmsCheckSum(const wgSolverParms& parms, bool withMmatch);
// Publishes the mode's own "nmode" and "mmatch" (read-only).
void FMMParmsPublish(wgEval& mode);
ZRString FMMParmsDescribe(const wgEval& mode);

// The ten registry operations of both builds.
const wgSolverOps& FMMSolverOps();

#endif
