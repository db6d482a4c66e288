// The side power loss of a leaky mode, read through the mode list's command
// names: a rib on a high-index substrate leaks sideways into the substrate's
// slab waves and the PMLs in front of the side walls, so the lateral power
// flux that the mode data report must account for the mode's whole decay,
// 2 Im beta, and must not depend on the PML.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/fmmtest_guides.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrcommandfn.h"

using namespace fmmtest;

namespace {

using cd = std::complex<double>;

// A rib of permittivity 9 on 0.3 um of oxide over a 0.4 um layer of the
// given substrate permittivity (2.1025: no substrate), metal below and
// above, PMLs of the given width in front of the side walls.
std::unique_ptr<RWGuide> Rib(double substrate, double pml)
{
    const std::vector<Lay> side = {{substrate, 0.4}, {2.1025, 0.3}, {1.0, 0.6}};
    const std::vector<Lay> rib = {{substrate, 0.4}, {2.1025, 0.3}, {9.0, 0.4}, {1.0, 0.2}};
    std::unique_ptr<RWGuide> g = MakeGuide({{1.2, side}, {0.8, rib}, {1.2, side}});
    g->lhsbc.pmlpar = pml;
    g->rhsbc.pmlpar = pml;
    return g;
}

double Get(wgEVlistImpl& l, const char* path)
{
    double v = -1;
    ZRCommandElt e = l.getPublishedElt(path, false);
    EXPECT_TRUE(e.alloced()) << path << ": " << zrerr().chars();
    EXPECT_TRUE(SafeCast(v, e.getScalarPtr(), e.getType())) << path;
    return v;
}

}  // namespace

TEST(LeakyModeData, SidePowerLossReadByCommandIsTheModesDecay)
{
    zrFPReset();
    zrerr().reset();
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (reg.Find(kFMMSolverIdComplex).id != kFMMSolverIdComplex) wgRegisterFMMEngines(reg);
    wgInstallEVlistFactory();
    // The start: the top mode of the rib on oxide alone.
    Solved alone(Rib(2.1025, 0), Parms("V2 20 0 1"), 1);
    ASSERT_EQ(alone.modes.size(), 1u);
    const double x0 = alone.modes[0].rawReal();
    std::vector<double> loss;
    for (double pml : {0.6, 1.0}) {
        SCOPED_TRACE(pml);
        std::unique_ptr<RWGuide> g = Rib(12.25, pml);
        auto* list = static_cast<wgEVlistImpl*>(g->getEVlist());
        ASSERT_NE(list, nullptr);
        list->svp = Parms("V2 20 0 1");
        list->svp.solvid = kFMMSolverIdComplex | 0x40;
        list->mlp.autorun = false;
        // The leaky mode is refined from the start by the list's own engine
        // and filed as a user's refinement would file it.
        wgEval m;
        {
            wgCalcEngineHandle h(list);
            wgCalcEngine* e = h.GetEngine(list->svp.solvid);
            ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
            e->SetCalcParms(list->GetSolverParms(), nullptr);
            e->UpdateEngine();
            wgEval start(true);
            start.SetRawEval(cd(x0, 0), list->GetSolverParms());
            m = e->FindRoot(start, 60, 0);
            ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
            ASSERT_NE(m.solverParms.solvid, 0);
            ASSERT_GT(list->AddEval(m, true, true), 0);
        }
        const cd b = std::sqrt(m.rawEval());
        ASSERT_GT(b.imag(), 0) << "a leaky mode";

        list->getPublishedElt("list[1].modedata.update", false).ExecuteFn("");
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        const double side = Get(*list, "list[1].modedata.sideploss");
        EXPECT_NEAR(side, 2 * b.imag(), 0.01 * 2 * b.imag());
        loss.push_back(side);
        printf("PML %.1f um: side power loss %.5e /um, 2 Im beta %.5e /um\n", pml, side, 2 * b.imag());
    }
    ASSERT_EQ(loss.size(), 2u);
    EXPECT_NEAR(loss[0], loss[1], 0.005 * loss[1]) << "a physical leak, not the absorber's";
    zrerr().reset();
}
