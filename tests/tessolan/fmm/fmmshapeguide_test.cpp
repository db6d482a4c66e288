// The film mode matching engines on a shape guide: cut into slices with the
// generator options of the solver text, a laterally uniform three-layer
// stack gives the slab's own mode.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/step_index_fibre.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/shape_support.h"

using namespace fmmtest;

namespace {

std::vector<wgEval>& ShapeFound()
{
    static std::vector<wgEval> m;
    return m;
}
bool KeepShapeMode(const wgEval& m, int, wgBasisSetContext*)
{
    ShapeFound().push_back(m);
    return true;
}

}  // namespace

// A 2 x 2 um window of index 1.45 with a 0.4 um layer of index 3.5 across
// its whole width at mid-height, metal walls: cut into two slices of that
// stack (uniform generator), its top mode is the stack's TE slab mode.
TEST(FMMShapeGuide, UniformStackGivesTheSlabMode)
{
    zrerr().reset();
    EnsureComplexRegistered();
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    EXPECT_TRUE(reg.Find(kFMMSolverIdReal).SupportsKind(2));
    EXPECT_TRUE(reg.Find(kFMMSolverIdReal).SupportsKind(4));
    EXPECT_TRUE(reg.Find(kFMMSolverIdComplex).SupportsKind(4));
    const double want = SlabBeta2({{1.45 * 1.45, 0.8}, {3.5 * 3.5, 0.4}, {1.45 * 1.45, 0.8}}, 1, 1)[0];
    for (int id : {kFMMSolverIdReal, kFMMSolverIdComplex}) {
        SCOPED_TRACE(id);
        MWGuide g;
        g.width = 2.0;
        g.height = 2.0;
        wgtest::AddShape(g, "RECTANGLE(2,0.4)", 1.0, 1.0, 3.5);
        wgtest::AddShape(g, "RECTANGLE(2,2)", 1.0, 1.0, 1.45);
        g.Prepare(true, 0);
        std::unique_ptr<wgCalcEngine> e(id == kFMMSolverIdReal ? static_cast<wgCalcEngine*>(new rFMMEngine(&g))
                                                                : new cFMMEngine(&g));
        wgSolverParms p = Parms("V2 8 0 1 300 300 2 25 2 5 5");
        p.solvid = id | 0x40;
        e->SetCalcParms(p, nullptr);
        wgZidodParms zp;
        zp.maxnmodes = 1;
        ShapeFound().clear();
        e->FindModes(zp, nullptr, KeepShapeMode, nullptr);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_EQ(ShapeFound().size(), 1u);
        EXPECT_NEAR(ShapeFound()[0].rawReal(), want, 1e-8 * want);
        zrerr().reset();
    }
}

// A step-index fibre (core radius 1 um, index 1.5 in 1.45, cladding out to
// 3 um), cut into a 30 x 30 staircase: its top mode is the LP01 mode of the
// characteristic equation within the staircase's error.
TEST(FMMShapeGuide, FibreGivesItsFundamental)
{
    zrerr().reset();
    zrRefPtr<FWGuide> f(new FWGuide);
    for (const auto& r : {std::pair<double, double>{1.0, 1.5}, {2.0, 1.45}}) {
        wgLayer w;
        w.size = r.first;
        w.nr = zrParameter<double>(r.second);
        f->AppendLayer(w);
    }
    f->Prepare(kLambda, nullptr);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    rFMMEngine e(f.get());
    wgSolverParms p = Parms("V2 20 0 1 300 300 30 30 2 5 5");
    e.SetCalcParms(p, nullptr);
    wgZidodParms zp;
    zp.maxnmodes = 1;
    ShapeFound().clear();
    e.FindModes(zp, nullptr, KeepShapeMode, nullptr);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(ShapeFound().size(), 1u);
    const double neff = std::sqrt(ShapeFound()[0].rawReal() / kK02);
    EXPECT_NEAR(neff, StepIndexLP01(1.0, 1.5, 1.45, kLambda), 2e-3);
}
