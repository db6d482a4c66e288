// Following one mode to another wavelength by continuation: the mode found
// at each step must overlap the last accepted one almost completely, so a
// root search that lands on a neighbouring mode only shortens the step.
#ifndef TESSOLAN_ENGINES_WGMODETRACK_H
#define TESSOLAN_ENGINES_WGMODETRACK_H

#include "tessolan/engines/wgeval.h"

class wgCalcEngine;

// The mode followed from its own wavelength to target's, with its field
// profile built; an empty mode (solver id 0) when the step fell below
// 1e-12 of the way (no error) or an engine or profile failed (its error
// pending).  The engine is left prepared for the last trial; the caller
// restores it and holds its lock when it is shared.
wgEval wgTrackMode(const wgEval& mode, const wgSolverParms& target, wgCalcEngine& e);

#endif
