// Modes a mode-list scan of the film mode matching engine can miss: modes
// lying between two found in one step, and nearly degenerate pairs that one
// root of the scan covers.  Both searches start from effective-index
// estimates of the modes, each of which suggests its own matching position
// (a double in entries 26-27 of its second integer record) and carries two
// symmetry tags (entries 1 and 2 of its first); both put the engine's
// matching position and form back however they end.
#ifndef TESSOLAN_FMM_FMMDEGEN_H
#define TESSOLAN_FMM_FMMDEGEN_H

#include <complex>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"

class wgSVDstateR;

// The modes around mode a (1-based) of modes with a's two tags, stepping
// outwards while the distance |e - e_j| (user units) stays within tol:
// group lists them (not a), spread is the largest of their distances (-1:
// none), gap the distance to the nearest same-tag mode beyond tol (-1: none).
void FindDegenerateGroup(double& spread, double& gap, std::vector<int>& group, int a, const std::vector<wgEval>& modes,
                         double tol);
// pos := the mode nearest to e (the first on ties), then its group.  An
// empty list is a code error.
void getDegeneracyCoeff(double& spread, double& gap, std::vector<int>& group, int& pos,
                        const std::vector<wgEval>& modes, std::complex<double> e, double tol);

// Polishes every estimate within the step's range at its own matching
// position and files the modes not yet in stepModes; where two close
// estimates polish to one known mode, a step search around it looks for
// its partner.
void FindIntermediateModes(std::vector<wgEval>& stepModes, const std::vector<wgEval>& prevModes,
                           const std::vector<wgEval>& estimates, wgRCalcEngine& e, const wgZidodParms& zp);
// For the root of `state` among recordedModes: when a cluster of estimates
// sits well inside the gap to the next root, searches around the root once
// per estimate at that estimate's matching position.
void CheckForDegModes(std::vector<wgEval>& stepModes, const std::vector<wgEval>& prevModes, const wgSVDstateR& state,
                      std::vector<wgEval>& recordedModes, const std::vector<wgEval>& estimates, wgRCalcEngine& e,
                      const wgZidodParms& zp);

// The matching position an estimate suggests (0 when it carries none).
double FMMSuggestedMatch(const wgEval& estimate);
void FMMSetSuggestedMatch(wgEval& estimate, double mm);

// Estimates of up to count modes in [lower, upper] (user units): the
// effective-index modes of the guide (the registry's effective-index
// solver), each with its own matching position (the slice of its largest
// lateral field, + 0.3001) and its vertical order and family as its two
// tags.  None when that solver is not registered or fails (a kill stays).
void FMMScanEstimates(wgRCalcEngine& e, const wgZidodParms& zp, double upper, double lower, int count,
                      std::vector<wgEval>& out);

// Hands the estimates and both searches to the real scan for engines of the FMM class.
void wgRegisterFMMScanChecks();

#endif
