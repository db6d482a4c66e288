// A small rib (coarse grid, few slab modes per slice) in the device
// A | joint | B | joint | A: a variable that changes B's cross-section,
// guided in both directions, is done by the perturbed run, and the run's
// output is that of an independent full run at the moved value.  (The
// gradient against central differences and the side walls' matrices on
// the full rib are in the slow suite.)
#include "tessolan/devices/analderivs_rib_fixture.h"

using namespace adrtest;

TEST_F(AnalDerivsRib, CrossSectionGuidedBothWaysIsAPerturbedRun)
{
    Open(20, 15, "V2 8 0 1", 2);
    const struct {
        const char* name;
        const char* text;
        double v0;
    } rows[] = {{"wr", "0.61", 0.61}, {"nsi", "3.476", 3.476}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const double F0 = F();
        SetInput();
        Do(dev + ".analderivs_declarevars(" + std::string(r.name) + ")");
        Do(dev + ".analderivs_calcdiff(0.0001)");
        EXPECT_EQ(Number(dev + ".analderivs_difference"), 0.0);
        EXPECT_EQ(Number(dev + ".analderivs_otherdeftest"), 1);
        ASSERT_GE(Node()->fwdCoeffs.size(), 1);
        const std::complex<double> moved = Node()->fwdCoeffs[1];
        EXPECT_STREQ(Var(r.name)->GetExpression().Chars(), r.text);
        // The node is left evaluated at the old value.
        EXPECT_EQ(F(), F0);
        const double Fp = FAt(r.name, r.v0 + 1e-4);
        SetVar(r.name, r.text);
        EXPECT_NEAR(std::norm(moved), Fp, 1e-12);
        EXPECT_GT(std::fabs(Fp - F0), 1e-8) << "the step must move the output";
    }
}
