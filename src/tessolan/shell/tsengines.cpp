/*
 * Hands the registry one registrar function for each of three solver families, along with the
 * caller's dialog hooks.
 */
#include "tessolan/shell/tsengines.h"

#include "tessolan/eim/eimengine.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fmm/fmmengine.h"

void tsRegisterCalcEngines(const wgEngineUiHooks* ui)
{
    wgSolverRegistrars solvers;
    solvers.fmm = wgRegisterFMMEngines;
    solvers.effIdx = wgRegisterEffIdxEngines;
    solvers.fdm = wgRegisterFDMEngines;
    wgRegisterStandardEngines(ui, &solvers);
}
