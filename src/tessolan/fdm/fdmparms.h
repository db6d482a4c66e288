// The finite-difference engine's own settings, kept in the parameter text of
// a solver-parameter record: "V1 nxres nyres dimension pol rixTol
// overSample", and the parameter operations of its registry entries.
#ifndef TESSOLAN_FDM_FDMPARMS_H
#define TESSOLAN_FDM_FDMPARMS_H

#include "zrcore/object/zrchecksum.h"

class NEPOptions;
class wgBCpars;
class wgEval;
class wgSolverParms;
class wgZidodParms;
class ZRString;

struct fdmParms {
    int nxres = 120;
    int nyres = 90;
    int dimension = 0;  // 0 two-dimensional, 1 varying along x, 2 varying along y
    int pol = 3;        // one-dimensional runs: 1 TE, 2 TM, 3 or more vectorial
    double rixTol = 1e-4;
    int overSample = 16;
};

// The record's solver family is FDM (real or complex): id & 0x387 == 7.
bool fdmIsFDMFamily(int solvid);

// Reads the text into the six values (defaults first).  False for a record
// that is not an active FDM record (internal error), a text that is not
// tagged "V1", fewer than the tag and both grid sizes, or a number that is
// no number of its kind (then, with report, its message is set on the
// calling thread's record; a window that only shows the values reads
// without report and shows the defaults).
bool SolverParms2FDM(const wgSolverParms& params, int& nxres, int& nyres, int& dimension, int& pol, double& rixTol,
                     int& overSample, bool report = true);
bool SolverParms2FDM(const wgSolverParms& params, fdmParms& out, bool report = true);
// Writes the text (nyres at least 4); a one-dimensional run clears both
// symmetry codes.
void FDM2SolverParms(wgSolverParms& params, int nxres, int nyres, int dimension, int pol, double rixTol,
                     int overSample);
void FDM2SolverParms(wgSolverParms& params, const fdmParms& p);
// Writes the mode-list grid into the text.
void ZidodParms2FDM(wgSolverParms& params, const wgZidodParms& zidod, bool report = true);

// A stored mode's solver record: 22 ints, entries 1 and 2 the wall kinds of
// its symmetry planes (x = width, y = height), then the boundary blocks of
// the left (3), bottom (8), right (13) and top (18) sides, five ints each
// (the packed type, impedance and PML width of wgBCrecord).
constexpr int fdmModeInts = 22;
// Writes the record (a null side gives a zero block).
void PutEvalBCs(wgEval& mode, const wgBCpars* lhs, const wgBCpars* rhs, const wgBCpars* top, const wgBCpars* bottom,
                int hWall, int vWall);
// Reads it: false (nothing changed) for a record shorter than 22 entries;
// else the wall kinds, and each non-null side whose type is unset (below 1)
// takes its block with wgBCpars::SetValues of `kind`; so do the right side
// when the horizontal wall kind is not 0 and the top when the vertical one
// is not 0.
bool GetEvalBCs(wgBCpars* lhs, wgBCpars* rhs, wgBCpars* top, wgBCpars* bottom, int& hWall, int& vWall,
                const wgEval& mode, int kind);

bool FDMParmsValid(const wgSolverParms& params);
bool FDMParmsEqual(const wgSolverParms& a, const wgSolverParms& b);
void FDMParmsLimit(wgSolverParms& params, bool force1D);
CheckSum FDMParmsCheckSum(const wgSolverParms& params, bool all);
bool FDMSpecialCompleteOK(const wgSolverParms& a, const wgSolverParms& b, double d1, double d2, double d3, double d4);
// The generator settings of an FDM run: its dimension (0 when the text
// gives none) and the default generation options, without a cached block.
void FDMParmsGetGenOptions(const wgSolverParms& params, int& dimension, NEPOptions& options);
// Publishes a complex mode's grid settings, read-only, from the mode's own
// record (written when the mode is stored), so each mode shows its own
// values for as long as it lives; a mode without the record publishes
// nothing.
void FDMParmsPublish(wgEval& mode);
// The status text of a mode: its four walls, dimension, grid sizes and bend.
ZRString FDMParmsDescribe(const wgEval& mode);

#endif  // TESSOLAN_FDM_FDMPARMS_H
