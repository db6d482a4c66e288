// The bend section: a 90 degree bend of a silicon slab guide (core 0.50 um
// in SiO2 between metal walls 4 um apart, lambda 1.55) with 40 modes of
// the one-dimensional effective-index form on a 60 x 60 profile grid, so
// that it is cut into trunc((pi/2) / (0.1/60)) = 942 slices.  After a
// first evaluation (which solves the modes) prints the processor time of
// the interface piece's joint (the overlaps of the tilted modes), of the
// cell (its own joint and the integration of the slice), of the slice
// composition, and the cascades the composition made.  Targets: at most
// 2 ceil(log2 942) = 20 cascades, and the composition at most half the
// interface piece's joint.  Also |lr11|^2 and the power of TE0 that
// leaves the bend.
#include <time.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svcompose.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "benchcase.h"
#include "solverbench.h"

namespace {

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

zrRefPtr<RWGuide> SlabGuide()
{
    zrRefPtr<RWGuide> g(new RWGuide);
    const double widths[3] = {1.75, 0.50, 1.75}, n[3] = {1.444, 3.476, 1.444};
    for (int i = 1; i <= 3; ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        wgLayer l;
        l.size = 1.0;
        l.nr = zrParameter<double>(n[i - 1]);
        s->AppendLayer(l);
        g->InsertSlice(i, s.get());
        g->SetSliceWidth(i, zrParameter<double>(widths[i - 1]));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    return g;
}

}  // namespace

int main(int argc, char** argv)
{
    solverbench::StartAsProgram(argv);
    wgEvalType = 1;
    const int modes = argc > 1 ? std::atoi(argv[1]) : benchcase::Pick(40, 6);
    zrRefPtr<RWGuide> g = SlabGuide();
    zrRefPtr<SVbend> b(new SVbend);
    b->SetWG(g.get());
    wgSolverParms& p = b->settings.svp;
    p.solvid = 6;
    p.lambda = 1.55;
    p.buff = "V3 1 300 300 15 25 0 5 5";
    wgZidodParms& m = b->settings.mlp;
    m.maxnmodes = modes;
    m.mintefrac = 0;
    m.maxtefrac = 0;
    m.evend = -std::sqrt(300.0);
    m.nx = argc > 2 ? std::atoi(argv[2]) : benchcase::Pick(60, 30);
    m.ny = argc > 3 ? std::atoi(argv[3]) : benchcase::Pick(60, 30);
    b->length = 10 * M_PI / 2;  // radius 10 um
    b->v_angle = 90.0;
    b->joint_method = 0;

    const double t0 = ThreadSeconds();
    b->GetEvaluator()->Update(nullptr);
    const double t1 = ThreadSeconds();
    if (zrerr()) {
        std::printf("failed: %s\n", zrerr().chars());
        return 1;
    }
    SVTPsection* face = b->InterfacePiece();
    SVTPsection* cell = b->CellPiece();
    const int N = b->nperiod.GetValue();

    // Each part again, from its inputs as the evaluation had them.
    face->jointEvaluator.ResetTop();
    const double f0 = ThreadSeconds();
    face->jointEvaluator.Update(nullptr);
    const double f1 = ThreadSeconds();
    cell->jointEvaluator.ResetTop();
    cell->evaluator.ResetTop();
    const double c0 = ThreadSeconds();
    cell->evaluator.Update(nullptr);
    const double c1 = ThreadSeconds();
    const int64_t before = ComposePeriodicTRCombinations();
    const double p0 = ThreadSeconds();
    b->evaluator.Compose();
    const double p1 = ThreadSeconds();
    const int64_t combinations = ComposePeriodicTRCombinations() - before;
    if (zrerr()) {
        std::printf("failed: %s\n", zrerr().chars());
        return 1;
    }
    const int limit = 2 * int(std::ceil(std::log2(double(N))));
    const wgTRmatrix& S = b->smat;
    wgEVlistImpl* l = b->getLhsEVlist();
    double power = 0;
    for (int j = 1; j <= l->nActiveEVs(); ++j)
        if (l->getActiveEV(j)->reval() > 0) power += std::norm(S.lr(j, 1)) + std::norm(S.ll(j, 1));
    std::printf("bend 90 deg, radius 10 um: %d slices, %d modes\n", N, l->nActiveEVs());
    std::printf("first evaluation (modes included): %.3f s\n", t1 - t0);
    std::printf("interface piece joint: %.4f s\n", f1 - f0);
    std::printf("cell (joint and slice): %.4f s\n", c1 - c0);
    std::printf("slice composition: %.4f s, %lld cascades (target <= %d)\n", p1 - p0, (long long)combinations,
                limit);
    std::printf("composition / interface joint: %.3f (target <= 0.5)\n", (f1 - f0) > 0 ? (p1 - p0) / (f1 - f0) : 0);
    std::printf("|lr11|^2 %.6f, power out of TE0 %.9f\n", std::norm(S.lr(1, 1)), power);
    zrTask::StopWorkerThreads();
    return 0;
}
