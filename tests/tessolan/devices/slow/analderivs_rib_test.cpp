// The derivative of a device of silicon ribs (a ridge over a thin slab,
// solved by film mode matching): A (ridge 0.5 µm) | joint | B (ridge "wr")
// | joint | A, F = |fwd[1]|².  A variable that changes B's cross-section
// (the ridge width moves its side walls, which end on the ridge's corners;
// the silicon's index "nsi") is done by the perturbed run: the gradient the
// optimiser builds from the commands must be that of the device's own full
// runs.  And the difference matrices of the moved side walls against each
// mode's β as the solver finds it.
#include "tessolan/devices/analderivs_rib_fixture.h"
#include "tessolan/devices/rwgmap.h"
#include "tessolan/devices/svdiffmatrix.h"

using namespace adrtest;

TEST_F(AnalDerivsRib, CrossSectionVariablesGiveTheGradientOfFullRuns)
{
    // The joints overlap the modes on the profile grid: F jumps where a
    // side wall crosses a grid column (at wr = 0.6 both walls lie on one).
    // At 0.61 the walls stay clear of the columns over every step taken
    // here.  The ridge width moves the side walls, the silicon's index
    // changes the permittivity of the ridge and the slab.
    Open(60, 45);
    const struct {
        const char* name;
        const char* text;
        double v0;
    } rows[] = {{"wr", "0.61", 0.61}, {"nsi", "3.476", 3.476}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const double h = 1e-4;
        const std::string text = r.text;
        SetVar(r.name, text);
        const double F0 = F();
        SetInput();
        Do(dev + ".analderivs_declarevars(" + std::string(r.name) + ")");
        // The optimiser's gradient: the analytic part over its step, plus
        // the difference quotient of the perturbed run's objective when
        // there is one.
        Do(dev + ".analderivs_calcdiff(0.0001)");
        const double analytic = Number(dev + ".analderivs_difference") / h;
        const bool rerun = Number(dev + ".analderivs_otherdeftest") == 1;
        const double Fstep = rerun ? std::norm(Node()->fwdCoeffs[1]) : F0;
        const double gradient = analytic + (Fstep - F0) / h;
        // Done by the perturbed run, the node left at v0.
        EXPECT_TRUE(rerun);
        EXPECT_EQ(analytic, 0.0);
        EXPECT_STREQ(Var(r.name)->GetExpression().Chars(), text.c_str());
        EXPECT_EQ(F(), F0);

        // Central differences of independent full runs with the same step;
        // the forward quotient differs from them by h·F''/2 to leading
        // order, F'' taken from a second difference over a wider step, and
        // by the objective's own noise over h: the mode solves settle F to
        // a few 1e-8 (differences of F over successive steps h scatter by
        // ±2.5e-8).
        const double Fp = FAt(r.name, r.v0 + h), Fm = FAt(r.name, r.v0 - h);
        const double H = 0.002, F2p = FAt(r.name, r.v0 + H), F2m = FAt(r.name, r.v0 - H);
        SetVar(r.name, text);
        const double central = (Fp - Fm) / (2 * h), curvature = (F2p - 2 * F0 + F2m) / (H * H);
        EXPECT_NEAR(Fstep, Fp, 1e-10) << "the perturbed run is a full run at v0 + h";
        EXPECT_GT(std::fabs(central), 0.01) << "the case must have a gradient to compare";
        EXPECT_NEAR(gradient, central, h * std::fabs(curvature) + 2 * 3e-8 / h)
            << "gradient " << gradient << " central " << central << " F'' " << curvature;
    }
}

TEST_F(AnalDerivsRib, MovedSideWallsGiveEachModesChangeOfBeta)
{
    // The difference matrices of the rib whose ridge widens by 1e-4 (each
    // side wall moves 5e-5 outwards): each mode's δβ against central
    // differences of the solver's own β.  The walls are integrated with
    // the fields of both sides (the normal field of one side, converted,
    // was 14 % off for the fundamental mode at 60 x 45, and moved away
    // from the differences as the grid was refined).  What is left is the
    // expansion's own truncation, a few per cent at most; the values
    // settle as the grid doubles.
    const int grids[3][2] = {{60, 45}, {120, 90}, {240, 180}};
    const double w0 = 0.61, h = 1e-4;
    const double omegaEps0 = 1883651567.3088531 / 1.55 * 8.85418782e-12;
    std::vector<std::vector<double>> got(3);
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(grids[g][0]);
        if (g) manager.ProjectCloseAll();
        Open(grids[g][0], grids[g][1]);
        const std::vector<double> bp = BetasB("wr", w0 + h), bm = BetasB("wr", w0 - h);
        BetasB("wr", w0);
        const int n = ListB().nActiveEVs();
        ASSERT_EQ(n, 4);
        ASSERT_EQ(int(bp.size()), n);
        ASSERT_EQ(int(bm.size()), n);
        // Mode 1 is the ridge's own mode, well above the slab's.
        ASSERT_NEAR(ListB().getActiveEV(1)->beta().real() * 1.55 / (2 * M_PI), 2.6424, 1e-3);
        RwgMap U, T, D;
        U.Build(GuideB());
        SetVar("wr", ribtest::Fmt(w0 + h));
        T.Build(GuideB());
        BetasB("wr", w0);
        ASSERT_TRUE(D.GenerateDiff(T, U));
        EXPECT_NEAR(D.slice(1).shift, -h / 2, 1e-12);
        EXPECT_NEAR(D.slice(2).shift, h / 2, 1e-12);
        wgGenerateDiffMatrices(ListB(), D);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(k);
            const double fd = (bp[size_t(k - 1)] - bm[size_t(k - 1)]) / (2 * h);
            const double dbeta = 0.5 * omegaEps0 * ListB().mDiffContra[k][k].real() / h;
            got[size_t(g)].push_back(dbeta);
            EXPECT_NEAR(dbeta / fd, 1.0, 0.035) << dbeta << " against " << fd;
        }
    }
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k + 1);
        const double d1 = std::fabs(got[1][size_t(k)] - got[0][size_t(k)]);
        const double d2 = std::fabs(got[2][size_t(k)] - got[1][size_t(k)]);
        EXPECT_LT(d2, 0.8 * d1) << got[0][size_t(k)] << " " << got[1][size_t(k)] << " " << got[2][size_t(k)];
    }
}
