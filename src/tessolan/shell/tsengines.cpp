#include "tessolan/shell/tsengines.h"

#include "tessolan/eim/eimengine.h"

void tsRegisterCalcEngines(const wgEngineUiHooks* ui)
{
    wgSolverRegistrars solvers;
    solvers.effIdx = wgRegisterEffIdxEngines;
    wgRegisterStandardEngines(ui, &solvers);
}
