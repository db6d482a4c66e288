// The registry rows of the film-mode-matching solver.
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/fmm/fmmdegen.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/fmm/fmmparms.h"

void wgRegisterFMMEngines(wgCalcEngineRegistry& reg)
{
    // Slice guides, and fibre and shape guides cut into slices.
    static const int kinds[] = {1, 2, 4, 0};
    static const char* const options[] = {"best", "fast", nullptr};
    reg.Register(&rFMMEngine::cinfo_rFMMEngine, rFMMEngine::CreateObject, FMMSolverOps(), true, kFMMSolverIdReal, 0x40,
                 "R", "FMM Solver (real)", kinds, options, true, false, false);
    // The complex engine: absorbing layers, PML and transparent side walls,
    // bends.
    reg.Register(&cFMMEngine::cinfo_cFMMEngine, cFMMEngine::CreateObject, FMMSolverOps(), true, kFMMSolverIdComplex,
                 0x40, "C", "FMM Solver (cx)", kinds, options, true, false, false);
    wgRegisterFMMScanChecks();
}
