// The slab taper against an independent staircase mode matching, converged
// in steps and basis: TE0 in at the narrow end, the power left in TE0 and
// sent to TE2, power conservation, and the adiabatic phase against the
// integral of the local TE0 propagation constant.  Every cross-section is
// a film-mode-matching solve of 24 modes.  A refinement tolerance of 0.01
// lands within 4e-5 of the reference's powers and 4e-4 rad of its phase in
// half the solves of 0.003 (whose errors are 3e-5 and 1e-4), so the bounds
// are a few times those errors.
#include "tessolan/propagation/svtaper_slab_fixture.h"

namespace {

using namespace tapertest;

TEST_F(TaperSlab, LinearTaperMatchesTheStaircaseReference)
{
    struct Row {
        double L, te0, te2, phase;
    };
    // |lr11|^2, |lr31|^2 and arg lr11 - the integrated phase (rad).  The
    // shorter taper of the reference table (L = 10: 0.96348, 0.033599) is
    // left to bench/taper_bench: every row costs a minute of solves.
    const Row rows[] = {{20, 0.99092, 0.0083660, 0.0333}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.L);
        if (dev->nElts() > 0) dev->deleteSubElts({1});
        MakeTaper("narrow", "wide", r.L, 0.01);
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const wgTRmatrix& S = dev->smat;
        ASSERT_GE(S.lr.get_rows(), 3);
        EXPECT_NEAR(std::norm(S.lr(1, 1)), r.te0, 2e-4);
        EXPECT_NEAR(std::norm(S.lr(3, 1)), r.te2, 2e-4);
        EXPECT_NEAR(PowerOut(), 1.0, 1e-4);
        if (!std::isnan(r.phase)) {
            EXPECT_NEAR(std::remainder(std::arg(S.lr(1, 1)) - TsAdiabaticPhase(r.L), 2 * M_PI), r.phase, 2e-3);
        }
    }
}

}  // namespace
