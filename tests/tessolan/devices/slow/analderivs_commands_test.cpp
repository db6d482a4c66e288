// The analytic derivative as the optimiser reaches it: the "analderivs_*"
// commands of a device node in a project.  The device is one straight
// section of a slab guide (a core between metal walls, solved by the
// one-dimensional effective-index form); the objective F = Re(forward
// output of mode 1) for mode 1 in has the derivative
// dF/dv = −L·sin(βL)·∂β/∂v, with β and ∂β/∂v found here from the slab's own
// dispersion relation and first-order perturbation theory.  Also: the
// classification of variables, the perturbed re-run for a length, the
// refusals, and that every variable is left exactly as it was.
#include "tessolan/devices/analderivs_fixture.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svlens.h"

using namespace adctest;

TEST_F(AnalDerivsCommands, SlabSectionDerivativesAgainstPerturbationTheory)
{
    const double L = 10.0;
    const AdcSlab s = AdcSolve(1.0, 1.6);
    ASSERT_NEAR(s.beta / kAdcK0, 1.540405036785, 1e-12);
    ASSERT_NEAR(s.dbdw, 0.252707934542, 1e-11);
    ASSERT_NEAR(s.dbdn1, 3.371869760221, 1e-11);
    // The implicit-function derivative of the dispersion relation agrees.
    EXPECT_NEAR((AdcSolve(1.0 + 1e-5, 1.6).beta - AdcSolve(1.0 - 1e-5, 1.6).beta) / 2e-5, s.dbdw, 1e-8);
    const double dFdw = -L * std::sin(s.beta * L) * s.dbdw, dFdn1 = -L * std::sin(s.beta * L) * s.dbdn1;
    EXPECT_NEAR(dFdw, 0.958306778607, 1e-11);
    EXPECT_NEAR(dFdn1, 12.786641043380, 1e-10);

    Do(dev + ".update()");
    SetInputForReFwd1();
    Do(dev + ".analderivs_declarevars(w,n1)");
    // The optimiser's step 1e-4 for the width.  The index enters through
    // n1², so its step is kept at 1e-7, where the square's second-order
    // part is below the tolerance.
    const struct {
        const char* dp;
        double step, want;
    } rows[] = {{"0.0001,0", 1e-4, dFdw}, {"0,1e-7", 1e-7, dFdn1}, {"0.0001,1e-7", 1.0, 1e-4 * dFdw + 1e-7 * dFdn1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dp);
        EXPECT_NEAR(Difference(r.dp) / r.step / r.want, 1.0, 1e-6);
        EXPECT_EQ(Number(dev + ".analderivs_otherdeftest"), 0);
    }
    // Against two full runs.
    const double h = 1e-5;
    SetVar("w", ribtest::Fmt(1.0 + h));
    const double Fp = ReFwd1();
    SetVar("w", ribtest::Fmt(1.0 - h));
    const double Fm = ReFwd1();
    SetVar("w", "2*h");
    EXPECT_NEAR((Fp - Fm) / (2 * h) / dFdw, 1.0, 1e-6);
    // The width is still the expression it was.
    ASSERT_NE(Var("w"), nullptr);
    EXPECT_FALSE(Var("w")->IsConstant());
    EXPECT_STREQ(Var("w")->GetExpression().Chars(), "2*h");
}

TEST_F(AnalDerivsCommands, VariablesAreClassifiedAndLeftAsTheyWere)
{
    Do(dev + ".update()");
    SetInputForReFwd1();
    const struct {
        const char* name;
        int otherdef;
    } rows[] = {{"w", 0}, {"n1", 0}, {"h", 0}, {"Ls", 1}, {"wd", 1}, {"zc", 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zrNamedVariable* v = Var(r.name);
        ASSERT_NE(v, nullptr);
        const bool constant = v->IsConstant();
        const std::string text = constant ? "" : v->GetExpression().Chars();
        const AdcCx value = v->GetValue();
        Do(dev + ".analderivs_declarevars(" + std::string(r.name) + ")");
        EXPECT_EQ(Difference("0"), 0.0);
        EXPECT_EQ(Number(dev + ".analderivs_otherdeftest"), r.otherdef);
        Difference("0.001");
        EXPECT_EQ(Number(dev + ".analderivs_otherdeftest"), r.otherdef);
        EXPECT_EQ(v->IsConstant(), constant);
        if (!constant) {
            EXPECT_STREQ(v->GetExpression().Chars(), text.c_str());
        }
        EXPECT_EQ(v->GetValue(), value);
    }
    // One analytic and one other variable together: both parts run.
    Do(dev + ".analderivs_declarevars(w,Ls)");
    EXPECT_NE(Difference("0.0001,0"), 0.0);
    EXPECT_EQ(Number(dev + ".analderivs_otherdeftest"), 1);
    EXPECT_STREQ(Var("w")->GetExpression().Chars(), "2*h");
    EXPECT_EQ(Var("Ls")->GetValue(), AdcCx(10, 0));
}

TEST_F(AnalDerivsCommands, LengthIsAPerturbedRun)
{
    const AdcSlab s = AdcSolve(1.0, 1.6);
    Do(dev + ".update()");
    SetInputForReFwd1();
    Do(dev + ".analderivs_declarevars(Ls)");
    EXPECT_EQ(Difference("0.01"), 0.0);
    EXPECT_EQ(Number(dev + ".analderivs_otherdeftest"), 1);
    // The coefficients left are those of the device 10.01 long...
    const AdcCx perturbed = Complex(dev + ".fwdcoeffs[1]");
    EXPECT_LT(std::abs(perturbed - std::exp(AdcCx(0, s.beta * 10.01))), 1e-8) << perturbed;
    EXPECT_LT(std::abs(Complex(dev + ".bwdcoeffs[1]")), 1e-12);
    // ... while the device itself is evaluated 10 long again.
    SVcomponent* c = Node()->Component();
    ASSERT_NE(c, nullptr);
    EXPECT_LT(std::abs(c->smat.lr[1][1] - std::exp(AdcCx(0, s.beta * 10.0))), 1e-8);
    EXPECT_EQ(Var("Ls")->GetValue(), AdcCx(10, 0));
    // An independent run at the perturbed length gives the same.
    SetVar("Ls", "10.01");
    Do(dev + ".update()");
    Do(dev + ".calcoutputfield(3,1)");
    EXPECT_LT(std::abs(Complex(dev + ".fwdcoeffs[1]") - perturbed), 1e-12);
    SetVar("Ls", "10");
}

TEST_F(AnalDerivsCommands, RefusalsAndEmptyDeclarations)
{
    // Help texts.
    for (const char* c : {"analderivs_declarevars", "analderivs_setinput", "analderivs_calcdiff"})
        EXPECT_NE(Do("help " + dev + "." + c).find("<internal use>"), std::string::npos) << c;
    // Nothing declared: a difference of 0 and nothing run.
    const int runs = Node()->evalCount;
    EXPECT_EQ(Difference(""), 0.0);
    EXPECT_EQ(Number(dev + ".analderivs_otherdeftest"), 0);
    EXPECT_EQ(Node()->evalCount, runs);

    Do(dev + ".update()");
    Node()->lhsInput.Update(nullptr);
    Node()->rhsInput.Update(nullptr);
    const int nL = Node()->lhsInput.coeffs.size(), nR = Node()->rhsInput.coeffs.size();
    ASSERT_GE(nL, 1);
    std::string pairs;
    for (int k = 0; k < 2 * (nL + nR) - 1; ++k) pairs += std::string(k ? "," : "") + "0";
    const struct {
        std::string command;
        const char* error;
    } rows[] = {
        {".analderivs_setinput(" + pairs + ")", "wrong number of adjoint input values"},
        {".analderivs_setinput(" + pairs + ",0,0)", "wrong number of adjoint input values"},
        {".analderivs_declarevars(w,q)", "variable \"q\" not found in project tree\n"},
        // The failed declaration left nothing declared.
        {".analderivs_calcdiff(0.0001,0)", "wrong number of coefficients"},
        {".analderivs_declarevars(w)", nullptr},
        {".analderivs_calcdiff(0.0001,0)", "wrong number of coefficients"},
        {".analderivs_calcdiff()", "wrong number of coefficients"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        // A refusal leaves the last difference as it was.
        Do(dev + ".analderivs_difference = 7.5");
        Try(dev + r.command);
        if (r.error) {
            EXPECT_STREQ(zrerr().chars(), r.error);
            zrerr().reset();
            EXPECT_EQ(Number(dev + ".analderivs_difference"), 7.5);
        } else {
            EXPECT_FALSE(zrerr()) << zrerr().chars();
        }
    }
    // A failed declaration after a good one leaves nothing declared either.
    Try(dev + ".analderivs_declarevars(w,q2)");
    EXPECT_STREQ(zrerr().chars(), "variable \"q2\" not found in project tree\n");
    zrerr().reset();
    EXPECT_EQ(Difference(""), 0.0);
    // The declaration moved w to classify it: it is the expression it was.
    EXPECT_STREQ(Var("w")->GetExpression().Chars(), "2*h");


    // The device rebuilt after the inputs were set: refused, the width as it was.
    SetInputForReFwd1();
    Do(dev + ".analderivs_declarevars(w)");
    Do(dev + ".cdev.newsjoint(2)");
    Do(dev + ".cdev.newwgsect(3,\"guide\",1)");
    Do(dev + ".update()");
    Do(dev + ".analderivs_difference = 7.5");
    Try(dev + ".analderivs_calcdiff(0.0001)");
    EXPECT_STREQ(zrerr().chars(), "device changed since analderivs_setinput\n");
    zrerr().reset();
    EXPECT_EQ(Number(dev + ".analderivs_difference"), 7.5);
    EXPECT_STREQ(Var("w")->GetExpression().Chars(), "2*h");
    // New inputs for the new device are accepted.
    SetInputForReFwd1();
    Difference("0.0001");
}

TEST_F(AnalDerivsCommands, WideSectionBetweenJointsAgainstFullRuns)
{
    // A (w 1, 2 µm) | joint | B (wb 2, 5 µm) | joint | A (2 µm), the joints
    // matching the modes; F = |fwd[1]|², so p₁ = Im a₁ + i·Re a₁ = i·conj(a₁).
    // The analytic result must follow central differences of full runs and
    // the converged derivative of the mode-matching model, −0.279059, from
    // an independent staircase solution.
    Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"joints\")");
    const std::string d = kPrj + ".subnodes[5]";
    SVDeviceNode* n = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[5]);
    ASSERT_NE(n, nullptr);
    Do(d + ".lambda = 1.55");
    for (int g : {2, 3}) Do(kPrj + ".subnodes[" + std::to_string(g) + "].evlist.mlp.maxnmodes = 24");
    const char* guides[3] = {"guide", "guideB", "guide"};
    const double lengths[3] = {2.0, 5.0, 2.0};
    for (int i = 0, pos = 1; i < 3; ++i) {
        if (i) {
            Do(d + ".cdev.newsjoint(" + std::to_string(pos) + ")");
            Do(d + ".cdev.eltlist[" + std::to_string(pos) + "].method = 0");
            ++pos;
        }
        Do(d + ".cdev.newwgsect(" + std::to_string(pos) + ",\"" + guides[i] + "\",1)");
        Do(d + ".cdev.eltlist[" + std::to_string(pos) + "].length = " + ribtest::Fmt(lengths[i]));
        ++pos;
    }
    const auto F = [&]() {
        Do(d + ".update()");
        Do(d + ".calcoutputfield(3,1)");
        return std::norm(ribtest::ParseValue(Do(d + ".fwdcoeffs[1]")));
    };
    F();
    const int nR = n->fwdCoeffs.size();
    const AdcCx a1 = n->fwdCoeffs[1];
    Do(d + ".calcoutputfield(3,0)");
    const int nL = n->bwdCoeffs.size();
    ASSERT_EQ(nR, 24);
    std::string args;
    for (int k = 1; k <= nL; ++k) args += std::string(args.empty() ? "" : ",") + "0,0";
    for (int k = 1; k <= nR; ++k)
        args += "," + (k == 1 ? ribtest::Fmt(a1.imag()) + "," + ribtest::Fmt(a1.real()) : std::string("0,0"));
    Do(d + ".analderivs_setinput(" + args + ")");
    Do(d + ".analderivs_declarevars(wb,w)");
    const long builds = n->calcDiffElts.Builds();
    Do(d + ".analderivs_calcdiff(0.0001,0)");
    const double dF = Number(d + ".analderivs_difference") / 1e-4;
    // Only B changes: one record, and a second request builds none.
    EXPECT_EQ(n->calcDiffElts.Builds() - builds, 1);
    Do(d + ".analderivs_calcdiff(0.0001,0)");
    EXPECT_EQ(Number(d + ".analderivs_difference") / 1e-4, dF);
    EXPECT_EQ(n->calcDiffElts.Builds() - builds, 1);
    // The width of the outer guide touches both outer sections: two more
    // records.  (It also changes the end modes that define the inputs and
    // outputs: its value is checked in the suite's port-guide case.)
    Do(d + ".analderivs_calcdiff(0,0.0001)");
    EXPECT_EQ(n->calcDiffElts.Builds() - builds, 3);
    EXPECT_STREQ(Var("w")->GetExpression().Chars(), "2*h");

    const double h = 1e-4;
    SetVar("wb", ribtest::Fmt(2.0 + h));
    const double Fp = F();
    SetVar("wb", ribtest::Fmt(2.0 - h));
    const double Fm = F();
    SetVar("wb", "2");
    EXPECT_NEAR(dF / ((Fp - Fm) / (2 * h)), 1.0, 5e-3) << dF;
    EXPECT_NEAR(dF / -0.279059, 1.0, 2e-3) << dF;
}


TEST_F(AnalDerivsCommands, VariablesOfThePortGuidesFollowFullRuns)
{
    // A (2 µm) | B (5 µm) | A (2 µm), mode 1 in, F = |fwd[3]|²: the width w
    // of the end guide also changes the modes in which the input and the
    // outputs are given, and their first-order change is no change of the
    // device.  With 24 modes the derivative is within 2 % of central
    // differences of full runs (the slow suite follows it to 5e-3 with
    // more modes); counted as a change of the device it had the wrong
    // sign.  The index n1 moves every guide.
    const auto run = [this](const std::string& line) { return Do(line); };
    const std::string d = NewDevice(24, [&](const std::string& dv) {
        AdcChain(run, dv, {{"guide", 2.0}, {"guideB", 5.0}, {"guide", 2.0}});
    });
    SetInputForPower(d, 3);
    Do(d + ".analderivs_declarevars(w,n1)");
    const struct {
        const char* name;
        const char* text;
        const char* dp;
        double v0, step, h;
    } rows[] = {{"w", "2*h", "0.0001,0", 1.0, 1e-4, 1e-4}, {"n1", "1.6", "0,1e-7", 1.6, 1e-7, 1e-5}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Do(d + ".analderivs_calcdiff(" + std::string(r.dp) + ")");
        EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 0);
        const double dF = Number(d + ".analderivs_difference") / r.step;
        const double cd = CentralPower(d, 3, r.name, r.v0, r.text, r.h);
        EXPECT_NEAR(dF / cd, 1.0, 2e-2) << dF << " " << cd;
    }
    EXPECT_STREQ(Var("w")->GetExpression().Chars(), "2*h");
}

TEST_F(AnalDerivsCommands, TaperBetweenEqualGuidesIsTheStraightGuide)
{
    // The taper's pieces are uniform: the device is one straight guide
    // 9 µm long, F = Re(fwd[1]) has dF/dw = −L·sin(βL)·∂β/∂w from the
    // slab's own solution, whatever the joints and pieces in between.
    const auto run = [this](const std::string& line) { return Do(line); };
    const std::string d = NewDevice(12, [&](const std::string& dv) {
        WGuideNode* g = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2]);
        ASSERT_NE(g, nullptr);
        AdcTaperDevice(run, Joints(), dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()), dv, "guide", "guide",
                       0.01);
    });
    SVDeviceNode* n = Joints();
    Do(d + ".update()");
    Do(d + ".calcoutputfield(3,1)");
    const int nR = n->fwdCoeffs.size();
    Do(d + ".calcoutputfield(3,0)");
    const int nL = n->bwdCoeffs.size();
    std::string args;
    for (int k = 1; k <= nL; ++k) args += std::string(args.empty() ? "" : ",") + "0,0";
    for (int k = 1; k <= nR; ++k) args += std::string(args.empty() ? "" : ",") + (k == 1 ? "0,0.5" : "0,0");
    Do(d + ".analderivs_setinput(" + args + ")");
    SVtaper* t = dynamic_cast<SVtaper*>(n->Component()->Elt(3));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->nElts(), 3);
    Do(d + ".analderivs_declarevars(w)");
    const long builds = n->calcDiffElts.Builds();
    Do(d + ".analderivs_calcdiff(0.0001)");
    EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 0);
    // Two sections and two pieces.
    EXPECT_EQ(n->calcDiffElts.Builds() - builds, 4);
    const AdcSlab s = AdcSolve(1.0, 1.6);
    const double L = 9.0, want = -L * std::sin(s.beta * L) * s.dbdw;
    EXPECT_NEAR(Number(d + ".analderivs_difference") / 1e-4 / want, 1.0, 1e-5);
}

TEST_F(AnalDerivsCommands, TaperWidthAgainstFullRuns)
{
    // A | taper A → B | A, mode 1 in, F = |fwd[1]|²: wb changes the taper
    // alone.  Each piece contributes through its halves about its joint,
    // a staircase of the smooth change the full runs integrate; cut to
    // tolerance 1e-2 it is within 2 % of central differences of full runs.
    // (The slow suite follows it to 5e-3 as the cut gets finer, with mode
    // conversion and the end guides' width.)
    const auto run = [this](const std::string& line) { return Do(line); };
    WGuideNode* g = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2]);
    ASSERT_NE(g, nullptr);
    const std::string d = NewDevice(12, [&](const std::string& dv) {
        AdcTaperDevice(run, Joints(), dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()), dv, "guide", "guideB",
                       0.01);
    });
    SVDeviceNode* n = Joints();
    SetInputForPower(d, 1);
    SVtaper* t = dynamic_cast<SVtaper*>(n->Component()->Elt(3));
    ASSERT_NE(t, nullptr);
    const int pieces = (t->nElts() + 1) / 2;
    EXPECT_GE(pieces, 2);
    Do(d + ".analderivs_declarevars(wb)");
    const long builds = n->calcDiffElts.Builds();
    Do(d + ".analderivs_calcdiff(0.0001)");
    EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 0);
    const double dF = Number(d + ".analderivs_difference") / 1e-4;
    // One record per piece.
    EXPECT_EQ(n->calcDiffElts.Builds() - builds, pieces);
    const double cd = CentralPower(d, 1, "wb", 2.0, "2", 1e-4);
    EXPECT_NEAR(dF / cd, 1.0, 2e-2) << dF << " " << cd;
}

TEST_F(AnalDerivsCommands, BeamInputAtAMovedPortIsAPerturbedRun)
{
    // A beam entering at the right end is overlapped with the end guide's
    // modes, so a variable that moves that guide changes the input too:
    // a calculation in which that guide moves falls back to perturbed runs
    // for every variable, and the output left is that of the device with
    // w moved.  One in which only B moves stays analytic.
    const auto run = [this](const std::string& line) { return Do(line); };
    const std::string d = NewDevice(12, [&](const std::string& dv) {
        AdcChain(run, dv, {{"guide", 2.0}, {"guideB", 5.0}, {"guide", 2.0}});
    });
    SVDeviceNode* n = Joints();
    Do(d + ".rhsinput.inputtype = 3");
    SetInputForPower(d, 1);
    const struct {
        const char* vars;
        const char* dp;
        int otherdef;
    } rows[] = {{"wb", "0.0001", 0}, {"w", "0.0001", 1}, {"wb,w", "0.0001,0", 0}, {"wb,w", "0,0.0001", 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.vars);
        Do(d + ".analderivs_declarevars(" + std::string(r.vars) + ")");
        Do(d + ".analderivs_calcdiff(" + std::string(r.dp) + ")");
        EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), r.otherdef);
        if (r.otherdef) {
            EXPECT_EQ(Number(d + ".analderivs_difference"), 0.0);
        } else {
            EXPECT_NE(Number(d + ".analderivs_difference"), 0.0);
        }
    }
    // The last output is that of w moved by 1e-4, wb as it was.
    Do(d + ".analderivs_declarevars(w)");
    Do(d + ".analderivs_calcdiff(0.0001)");
    const AdcCx perturbed = n->fwdCoeffs[1];
    EXPECT_STREQ(Var("w")->GetExpression().Chars(), "2*h");
    SetVar("w", "1.0001");
    Do(d + ".update()");
    Do(d + ".calcoutputfield(3,1)");
    EXPECT_LT(std::abs(n->fwdCoeffs[1] - perturbed), 1e-12) << perturbed;
    SetVar("w", "2*h");
}

TEST_F(AnalDerivsCommands, TaperCutAnewByAPerturbedRunKeepsTheInputs)
{
    // The taper's length Ls/2 is an other deformation: its perturbed runs
    // cut the taper anew, into new pieces of the same device.  The next
    // analytic step rebuilds the pieces' records instead of refusing the
    // device, and gives what it gave before.
    const auto run = [this](const std::string& line) { return Do(line); };
    WGuideNode* g = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2]);
    ASSERT_NE(g, nullptr);
    const std::string d = NewDevice(12, [&](const std::string& dv) {
        AdcTaperDevice(run, Joints(), dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()), dv, "guide", "guideB",
                       0.01);
        run(dv + ".cdev.eltlist[3].length = Ls/2");
    });
    SVDeviceNode* n = Joints();
    SetInputForPower(d, 1);
    Do(d + ".analderivs_declarevars(wb,Ls)");
    Do(d + ".analderivs_calcdiff(0.0001,0)");
    const double first = Number(d + ".analderivs_difference");
    EXPECT_NE(first, 0.0);
    SVtaper* t = dynamic_cast<SVtaper*>(n->Component()->Elt(3));
    ASSERT_NE(t, nullptr);
    const SVelement* piece = t->Elt(1);
    Do(d + ".analderivs_calcdiff(0,0.001)");
    EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 1);
    EXPECT_NE(t->Elt(1), piece);
    const long builds = n->calcDiffElts.Builds();
    Try(d + ".analderivs_calcdiff(0.0001,0)");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_GT(n->calcDiffElts.Builds(), builds);
    EXPECT_NEAR(Number(d + ".analderivs_difference") / first, 1.0, 1e-9);
    EXPECT_EQ(Var("Ls")->GetValue(), AdcCx(10, 0));
}

TEST_F(AnalDerivsCommands, VariableOfATapersWeightingIsAnalytic)
{
    // Weight a·x: the core width along the taper is 1 + (wb − 1)·a·x, so at
    // a = 1 a change of a moves every cross-section as the same change of
    // wb does, and both derivatives are one.  A name that is only part of a
    // word of the weighting's expressions ("p" in "pw") counts as used by
    // the taper: analytic, with nothing moved.
    const auto run = [this](const std::string& line) { return Do(line); };
    WGuideNode* g = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2]);
    ASSERT_NE(g, nullptr);
    const std::string d = NewDevice(12, [&](const std::string& dv) {
        AdcTaperDevice(run, Joints(), dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()), dv, "guide", "guideB",
                       0.01);
        run(dv + ".cdev.eltlist[3].itpfunc.string = FORMULA (x a=1) x*a");
        run(dv + ".cdev.eltlist[3].itpfunc.params[1] = pw");
    });
    SetInputForPower(d, 1);
    Do(d + ".analderivs_declarevars(wb)");
    Do(d + ".analderivs_calcdiff(0.0001)");
    const double byWidth = Number(d + ".analderivs_difference");
    ASSERT_NE(byWidth, 0.0);
    const struct {
        const char* name;
        double factor;  // of the difference by the width
    } rows[] = {{"pw", 1.0}, {"p", 0.0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Do(d + ".analderivs_declarevars(" + std::string(r.name) + ")");
        Do(d + ".analderivs_calcdiff(0.0001)");
        EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 0);
        EXPECT_NEAR(Number(d + ".analderivs_difference"), r.factor * byWidth, 1e-9 * std::abs(byWidth));
    }
    SVtaper* t = dynamic_cast<SVtaper*>(Joints()->Component()->Elt(3));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->itpfunc.params.size(), 1);
    EXPECT_NE(std::string(t->itpfunc.params[1].GetExpression().Chars()).find("pw"), std::string::npos);
    EXPECT_EQ(Var("pw")->GetValue(), AdcCx(1, 0));
}

TEST_F(AnalDerivsCommands, PeriodicStackOfAMovedGuideFollowsFullRuns)
{
    // A | three periods of (B 1 µm, joint) | A, mode 1 in, F = |fwd[1]|²:
    // wb moves the cross-section inside the periodic stack.  Whichever way
    // the calculation takes (the stack's sections analytic, or perturbed
    // runs when its elements have no contribution of their own), the
    // optimiser's derivative (the difference, plus the quotient of the
    // objective over the step when otherdeftest is 1) follows central
    // differences of full runs.
    const auto run = [this](const std::string& line) { return Do(line); };
    const std::string d = NewDevice(12, [&](const std::string& dv) {
        AdcChain(run, dv, {{"guide", 2.0}, {"guide", 2.0}});
        run(dv + ".cdev.newpsect(3)");
        run(dv + ".cdev.newsjoint(4)");
        run(dv + ".cdev.eltlist[4].method = 0");
        run(dv + ".cdev.eltlist[3].newwgsect(\"guideB\",1)");
        run(dv + ".cdev.eltlist[3].subsect.length = 1");
        run(dv + ".cdev.eltlist[3].newsjoint()");
        run(dv + ".cdev.eltlist[3].subjoint.method = 0");
        run(dv + ".cdev.eltlist[3].nperiod = 3");
    });
    SVDeviceNode* n = Joints();
    const double F0 = PowerOut(d, 1);
    SetInputForPower(d, 1);
    Do(d + ".analderivs_declarevars(wb)");
    Do(d + ".analderivs_calcdiff(0.0001)");
    double dF = Number(d + ".analderivs_difference") / 1e-4;
    if (Number(d + ".analderivs_otherdeftest") == 1) dF += (std::norm(n->fwdCoeffs[1]) - F0) / 1e-4;
    const double cd = CentralPower(d, 1, "wb", 2.0, "2", 1e-4);
    ASSERT_GT(std::abs(cd), 1e-3);
    EXPECT_NEAR(dF / cd, 1.0, 2e-2) << dF << " " << cd;
}

TEST_F(AnalDerivsCommands, LensPlanarSectionOrLayoutMakesEveryVariableAnalytic)
{
    // A | B (Ls/5 long) | lens on B (chord 2, radius p = 3) | A, mode 1 in,
    // F = |fwd[1]|².  The lens makes every declared variable analytic.  Its
    // pieces contribute as a taper's do: wb moves their cross-sections (the
    // chord is fixed, so the lens keeps its length) and is taken
    // analytically, one record per B section and lens piece (its value
    // against full runs is in the slow suite).  What the pieces cannot hold
    // is still done by perturbed runs, never left out: the length Ls, the
    // radius p (it changes the lens's length) and wd, which the device does
    // not use; the optimiser's derivative (the difference plus the quotient
    // of the objective over the step) follows the full runs.
    const auto run = [this](const std::string& line) { return Do(line); };
    WGuideNode* g = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2]);
    ASSERT_NE(g, nullptr);
    const std::string d = NewDevice(12, [&](const std::string& dv) {
        AdcLensDevice(run, Joints(), dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()), dv);
    });
    SVDeviceNode* n = Joints();
    const double F0 = PowerOut(d, 1);
    SVWGLens* lens = dynamic_cast<SVWGLens*>(n->Component()->Elt(5));
    ASSERT_NE(lens, nullptr);
    ASSERT_NEAR(lens->GetLength(), 3 - std::sqrt(8.0), 1e-12);
    const int pieces = (lens->nElts() + 1) / 2;
    ASSERT_GE(pieces, 2);
    SetInputForPower(d, 1);
    Do(d + ".analderivs_declarevars(Ls,wd,wb,p)");
    EXPECT_EQ(n->adjointAnalytic, (std::vector<unsigned char>{1, 1, 1, 1}));

    const long builds = n->calcDiffElts.Builds();
    Do(d + ".analderivs_calcdiff(0,0,0.0001,0)");
    EXPECT_NE(Number(d + ".analderivs_difference"), 0.0);
    EXPECT_EQ(n->calcDiffElts.Builds() - builds, pieces + 1);
    Do(d + ".analderivs_declarevars(wb)");
    Do(d + ".analderivs_calcdiff(0.0001)");
    EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 0);

    const struct {
        const char* name;
        const char* text;
        double v0;
    } rows[] = {{"Ls", "10", 10.0}, {"wd", "2*w", 2.0}, {"p", "3", 3.0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Do(d + ".analderivs_declarevars(" + std::string(r.name) + ")");
        EXPECT_EQ(n->adjointAnalytic, (std::vector<unsigned char>{1}));
        Do(d + ".analderivs_calcdiff(0.0001)");
        EXPECT_EQ(Number(d + ".analderivs_otherdeftest"), 1);
        EXPECT_EQ(Number(d + ".analderivs_difference"), 0.0);
        const double dF = (std::norm(n->fwdCoeffs[1]) - F0) / 1e-4;
        const double cd = CentralPower(d, 1, r.name, r.v0, r.text, 1e-4);
        if (std::string(r.name) == "wd") {
            // A variable the device does not depend on moves nothing but
            // the last bit of a power near 1 (its runs sum in whatever
            // order the worker pool takes): far below the 1e-4 a real
            // dependence gives.
            EXPECT_NEAR(cd, 0.0, 1e-10);
            EXPECT_NEAR(dF, 0.0, 1e-10);
        } else {
            ASSERT_GT(std::abs(cd), 1e-4);
            // One-sided against central differences of the same runs.
            EXPECT_NEAR(dF / cd, 1.0, 1e-2) << dF << " " << cd;
        }
        SetInputForPower(d, 1);
    }
    EXPECT_EQ(Var("Ls")->GetValue(), AdcCx(10, 0));
    EXPECT_STREQ(Var("wd")->GetExpression().Chars(), "2*w");
    EXPECT_EQ(Var("p")->GetValue(), AdcCx(3, 0));

    // A planar section in the device, and a layout node's own element.
    Do(dev + ".cdev.newstraightridge(2)");
    Do(dev + ".analderivs_declarevars(Ls,zc,w)");
    EXPECT_EQ(Node()->adjointAnalytic, (std::vector<unsigned char>{1, 1, 1}));
    svRegisterLayoutNodeType(manager.getMetaDataTable());
    Do(kPrj + ".addsubnode(\"SVLayoutNode\",\"lay\")");
    auto& nodes = manager.getNodes()[1]->getNodes();
    SVSectionNode* lay = dynamic_cast<SVSectionNode*>(nodes[nodes.size()]);
    ASSERT_NE(lay, nullptr);
    Do(kPrj + ".subnodes[" + std::to_string(nodes.size()) + "].analderivs_declarevars(Ls,zc)");
    EXPECT_EQ(lay->adjointAnalytic, (std::vector<unsigned char>{1, 1}));
}
