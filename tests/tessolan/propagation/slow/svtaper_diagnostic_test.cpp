// A taper that integrates with order 1 on a complex solver says so among
// the calculation's diagnostics, and a real solver says nothing.
#include <string>

#include "tessolan/fmm/fmmparms.h"
#include "tessolan/propagation/svtaper_slab_fixture.h"
#include "zrcore/base/zrstreambuf.h"

namespace {

using namespace tapertest;

bool Diagnosed(const char* text)
{
    std::string all;
    for (int i = 1; i <= calcDiagnostics.getLines().size(); ++i)
        all += std::string(calcDiagnostics.getLines()[i].Chars()) + "\n";
    return all.find(text) != std::string::npos;
}

TEST_F(TaperSlab, OrderOneOnAComplexSolverIsDiagnosed)
{
    MakeTaper("narrow", "wide", 6.0, 0.3, 2);
    SVtaper* t = Taper();
    t->int_method = 1;
    // Cross-sections that cannot be built end the run right after the
    // check.
    t->shape_type = 5;
    for (int id : {kFMMSolverIdReal, kFMMSolverIdComplex}) {
        SCOPED_TRACE(id);
        t->settings.svp.SetSolverId(id);
        t->settings.svp.buff = node->zidod.svp.buff;
        calcDiagnostics.reset();
        t->GetEvaluator()->ResetTop();
        Update();
        EXPECT_TRUE(zrerr());
        zrerr().reset();
        EXPECT_EQ(Diagnosed("with a complex solver is still unproven"), id == kFMMSolverIdComplex);
    }
    calcDiagnostics.reset();
}

}  // namespace
