// The analytic derivative as the optimiser reaches it, against central
// differences of full runs as the model gets finer: a taper A → B between
// end guides A cut to finer tolerances, and end guides whose width changes
// with more modes, on the slab guides of the derivative tests.  Each fine
// case re-solves tens of cross-sections or doubles the modes of every full
// run, too slow for the sanitizer pass.
#include "tessolan/devices/analderivs_fixture.h"

namespace {

using namespace adctest;

class AnalDerivsTaper : public AnalDerivsCommands {};

}  // namespace

TEST_F(AnalDerivsTaper, WidthsAgainstFullRunsAsTheTaperIsCutFiner)
{
    // A | taper A → B | A, mode 1 in, F = |fwd[mode]|².  The taper's
    // cross-sections are the weighted mix of its two guides: wb changes
    // the taper alone, w its left end and both end guides.  Each piece
    // contributes through its halves about its joint, a staircase of the
    // smooth change that the full runs integrate: the analytic derivative
    // approaches the central differences of full runs as the taper is cut
    // finer.
    const auto run = [this](const std::string& line) { return Do(line); };
    WGuideNode* g = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2]);
    ASSERT_NE(g, nullptr);
    wgEVlistImpl* solved = dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist());
    ASSERT_NE(solved, nullptr);
    const struct {
        const char* name;
        const char* text;
        double v0;
        int mode;
    } rows[] = {{"wb", "2", 2.0, 1}, {"wb", "2", 2.0, 3}, {"w", "2*h", 1.0, 3}};
    const double tolerances[2] = {0.01, 0.0001};
    double gap[2][3] = {};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(tolerances[c]);
        const std::string d = NewDevice(12, [&](const std::string& dv) {
            AdcTaperDevice(run, Joints(), solved, dv, "guide", "guideB", tolerances[c]);
        });
        SVDeviceNode* n = Joints();
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(std::string(rows[r].name) + " mode " + std::to_string(rows[r].mode));
            SetInputForPower(d, rows[r].mode);
            SVtaper* t = dynamic_cast<SVtaper*>(n->Component()->Elt(3));
            ASSERT_NE(t, nullptr);
            const int pieces = (t->nElts() + 1) / 2;
            EXPECT_GE(pieces, 2);
            Do(d + ".analderivs_declarevars(" + std::string(rows[r].name) + ")");
            const long builds = n->calcDiffElts.Builds();
            Do(d + ".analderivs_calcdiff(0.0001)");
            EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 0);
            const double dF = Number(d + ".analderivs_difference") / 1e-4;
            // One record per piece, and for w one per end section.
            EXPECT_EQ(n->calcDiffElts.Builds() - builds, pieces + (rows[r].v0 == 1.0 ? 2 : 0));
            const double cd = CentralPower(d, rows[r].mode, rows[r].name, rows[r].v0, rows[r].text, 1e-4);
            gap[c][r] = std::abs(dF / cd - 1);
            if (c == 1) {
                EXPECT_LT(gap[c][r], 5e-3) << dF << " " << cd;
            }
        }
    }
    for (int r = 0; r < 3; ++r) EXPECT_LT(gap[1][r], gap[0][r]) << rows[r].name << " mode " << rows[r].mode;
    EXPECT_STREQ(Var("w")->GetExpression().Chars(), "2*h");
}

TEST_F(AnalDerivsTaper, VariablesOfThePortGuidesAsTheModesDouble)
{
    // A (2 µm) | B (5 µm) | A (2 µm), mode 1 in, F = |fwd[3]|²: the width w
    // of the end guide also changes the modes in which the input and the
    // outputs are given.  The first-order change of those modes is not a
    // change of the device: the derivative follows the full runs, the
    // closer the more modes.  The index n1 moves every guide.
    const auto run = [this](const std::string& line) { return Do(line); };
    struct Row {
        const char* name;
        const char* text;
        double v0, step, h;
    };
    const Row rows[] = {{"w", "2*h", 1.0, 1e-4, 1e-4}, {"n1", "1.6", 1.6, 1e-7, 1e-5}};
    double gap[2][2] = {};
    const int counts[2] = {24, 48};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(counts[c]);
        const std::string d = NewDevice(counts[c], [&](const std::string& dv) {
            AdcChain(run, dv, {{"guide", 2.0}, {"guideB", 5.0}, {"guide", 2.0}});
        });
        SetInputForPower(d, 3);
        ASSERT_EQ(Joints()->fwdCoeffs.size(), counts[c]);
        Do(d + ".analderivs_declarevars(w,n1)");
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(rows[r].name);
            const std::string step = ribtest::Fmt(rows[r].step);
            Do(d + ".analderivs_calcdiff(" + (r == 0 ? step + ",0" : "0," + step) + ")");
            EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 0);
            const double dF = Number(d + ".analderivs_difference") / rows[r].step;
            const double cd = CentralPower(d, 3, rows[r].name, rows[r].v0, rows[r].text, rows[r].h);
            gap[c][r] = std::abs(dF / cd - 1);
            if (c == 1) {
                EXPECT_LT(gap[c][r], 5e-3) << dF << " " << cd;
            }
        }
    }
    for (int r = 0; r < 2; ++r) EXPECT_LT(gap[1][r], gap[0][r]) << rows[r].name;
    EXPECT_STREQ(Var("w")->GetExpression().Chars(), "2*h");
}

TEST_F(AnalDerivsTaper, LensWidthAgainstFullRunsAsTheModesDouble)
{
    // A | B (2 µm) | lens on B (deformed, chord 2, radius 3) | A, mode 1
    // in, F = |fwd[1]|²: wb moves B and every cross-section of the lens,
    // whose pieces contribute as a taper's do.  The derivative follows
    // central differences of full runs, the closer the more modes (6 % at
    // 12 modes, within 2 % at 24).
    const auto run = [this](const std::string& line) { return Do(line); };
    WGuideNode* g = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2]);
    ASSERT_NE(g, nullptr);
    double gap[2] = {};
    const int counts[2] = {12, 24};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(counts[c]);
        const std::string d = NewDevice(counts[c], [&](const std::string& dv) {
            AdcLensDevice(run, Joints(), dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()), dv);
        });
        SetInputForPower(d, 1);
        Do(d + ".analderivs_declarevars(wb)");
        Do(d + ".analderivs_calcdiff(0.0001)");
        EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 0);
        const double dF = Number(d + ".analderivs_difference") / 1e-4;
        const double cd = CentralPower(d, 1, "wb", 2.0, "2", 1e-4);
        ASSERT_GT(std::abs(cd), 1e-3);
        gap[c] = std::abs(dF / cd - 1);
        std::printf("lens, %d modes: analytic %.6f, central %.6f\n", counts[c], dF, cd);
    }
    EXPECT_LT(gap[1], 2e-2);
    EXPECT_LT(gap[1], gap[0]);
}

TEST_F(AnalDerivsTaper, MiddleGuideDerivativeConvergesBeforeItsModel)
{
    // A (2 µm) | B (5 µm) | A (2 µm), mode 1 in, F = |fwd[1]|², variable
    // wb.  The analytic derivative is first-order perturbation theory of
    // B's modes, which takes the change of B's modes as complete; central
    // differences of full runs differentiate the mode-matching model with
    // its modes cut at maxNmodes.  Both meet as the modes double, and the
    // analytic one settles first: for a narrow B (0.5 µm) the model's own
    // derivative is still 4 % off at 24 modes where the analytic one is
    // within 1 % of its converged value; for B 2 µm wide it is within 2e-4
    // of the converged −0.279059 from 48 modes on.
    const auto run = [this](const std::string& line) { return Do(line); };
    const struct {
        double wb;
        double converged;  // 0: the analytic value at the most modes
    } rows[] = {{0.5, 0.0}, {2.0, -0.279059}};
    const int counts[3] = {24, 48, 96};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.wb);
        SetVar("wb", ribtest::Fmt(r.wb));
        double analytic[3] = {}, gap[3] = {};
        for (int c = 0; c < 3; ++c) {
            const std::string d = NewDevice(counts[c], [&](const std::string& dv) {
                AdcChain(run, dv, {{"guide", 2.0}, {"guideB", 5.0}, {"guide", 2.0}});
            });
            SetInputForPower(d, 1);
            ASSERT_EQ(Joints()->fwdCoeffs.size(), counts[c]);
            Do(d + ".analderivs_declarevars(wb)");
            Do(d + ".analderivs_calcdiff(0.0001)");
            EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 0);
            analytic[c] = Number(d + ".analderivs_difference") / 1e-4;
            const double cd = CentralPower(d, 1, "wb", r.wb, ribtest::Fmt(r.wb), 1e-4);
            gap[c] = std::abs(analytic[c] / cd - 1);
            std::printf("wb %.1f, %d modes: analytic %.6f, central %.6f\n", r.wb, counts[c], analytic[c], cd);
        }
        const double limit = r.converged != 0 ? r.converged : analytic[2];
        if (r.converged != 0) {
            EXPECT_NEAR(analytic[1] / limit, 1.0, 2e-4);
            EXPECT_NEAR(analytic[2] / limit, 1.0, 2e-4);
        } else {
            EXPECT_NEAR(analytic[0] / limit, 1.0, 1e-2);
            EXPECT_NEAR(analytic[1] / limit, 1.0, 5e-4);
            EXPECT_GT(gap[0], 3e-2);
            EXPECT_LT(gap[2], gap[0]);
        }
        EXPECT_LT(gap[2], 5e-3);
    }
    SetVar("wb", "2");
}
