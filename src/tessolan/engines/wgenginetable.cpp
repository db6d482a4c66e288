// The program's engines in their registration order, and the two aliases.
// Each solver adds its row here at its place in the order when it is built;
// the order decides which entry a lookup finds first and how the solver
// lists read.
#include <cstdio>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgsolverparms.h"

// The parameters of the engine-less solvers: everything the record holds.
CheckSum wgNullSolverCheckSum(const wgSolverParms& p, bool)
{
    CheckSum c;
    c.Append(p.lambda.GetValue());
    c.Append(p.hcurv.GetValue());
    c.Append(int(p.solvid));
    c.Append(int(p.hsymmetry));
    c.Append(int(p.vsymmetry));
    c.Append(p.buff.Chars());
    return c;
}

ZRString wgNullSolverText(const wgEval& mode)
{
    return ZRString(wgCalcEngineRegistry::Instance().GetSolverName(mode.solverParms.solvid));
}

namespace {

wgSolverOps NullSolverOps()
{
    wgSolverOps ops = wgNullSolverOps();
    ops.checkSum = wgNullSolverCheckSum;
    ops.describe = wgNullSolverText;
    return ops;
}

struct Row {
    int id;
    const char* code;
    const char* display;
    bool available;
    int options;
    int kinds[4];
    bool canRefine, matrixSolver, inSolverList;
};

// Solvers that have no engine of their own yet are served by the null
// engine and reported as not available.
const Row kPlainRows[] = {
    {11, "FEM", "FEM Solver", false, 0, {1, 4, 2, 0}, true, true, false},
    {128, "RFDMFS", "FDM Fibre Solver (real)", false, 0x40, {2, 0}, true, true, false},
    {136, "CFDMFS", "FDM Fiber Solver (complex)", false, 0x40, {2, 0}, true, true, false},
    {4, "RGFS", "GFS Fiber Solver", false, 0x40, {2, 0}, true, false, false},
};

void RegisterPlain(wgCalcEngineRegistry& reg, const Row& r)
{
    reg.Register(&wgCalcEngine::cinfo_wgCalcEngine, wgCalcEngine::CreateObject, NullSolverOps(), r.available, r.id,
                 r.options, r.code, r.display, r.kinds, nullptr, r.canRefine, r.matrixSolver, r.inSolverList);
}

}  // namespace

void wgRegisterStandardEngines(const wgEngineUiHooks* ui, const wgSolverRegistrars* solvers)
{
    static bool done = false;
    if (done) return;
    done = true;
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    const wgSolverRegistrars none;
    const wgSolverRegistrars& s = solvers ? *solvers : none;
    const auto run = [&reg](wgEngineRegistrar r) {
        if (r) r(reg);
    };
    // Order: R, C, REFFIDX, CEFFIDX, FEM, RFDM, CFDM, RFDMFS, CFDMFS, RGFS,
    // GMF, SMF; a solver that is not built in keeps its engine-less row (or
    // none).
    run(s.fmm);
    run(s.effIdx);
    RegisterPlain(reg, kPlainRows[0]);  // FEM
    run(s.fdm);
    if (s.fibreFdm)
        run(s.fibreFdm);
    else {
        RegisterPlain(reg, kPlainRows[1]);
        RegisterPlain(reg, kPlainRows[2]);
    }
    if (s.gfs)
        run(s.gfs);
    else
        RegisterPlain(reg, kPlainRows[3]);
    run(s.fibres);
    reg.AddAlias("RVGFS", "RGFSVEC");
    reg.AddAlias("RSGFS", "RGFS");
    if (ui) {
        reg.SetDialogs(1, ui->editFMM, ui->infoFMM);
        reg.SetDialogs(9, ui->editCFMM, ui->infoCFMM);
        reg.SetDialogs(6, ui->editREffIdx, nullptr);
        reg.SetDialogs(14, ui->editCEffIdx, nullptr);
        reg.SetDialogs(7, ui->editRFDM, nullptr);
        reg.SetDialogs(15, ui->editCFDM, nullptr);
        reg.SetDialogs(5, ui->editGMF, nullptr);
        reg.SetDialogs(2, ui->editSMF, nullptr);
    }
}
