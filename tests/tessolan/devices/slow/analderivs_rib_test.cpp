// The derivative of a device of silicon ribs (a ridge over a thin slab,
// solved by film mode matching): A (ridge 0.5 µm) | joint | B (ridge "wr")
// | joint | A, F = |fwd[1]|².  A variable that changes B's cross-section
// (the ridge width moves its side walls, which end on the ridge's corners;
// the silicon's index "nsi") is done by the perturbed run: the gradient the
// optimiser builds from the commands must be that of the device's own full
// runs.  And the difference matrices of the moved side walls against each
// mode's β as the solver finds it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessolan/ribproject_support.h"
#include "tessolan/devices/rwgmap.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svdiffmatrix.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrvarnode.h"

namespace {

// The rib of the examples with its indices written out (silicon "nsi",
// 3.476, oxide 1.444): 2 µm of oxide, 0.22 µm of silicon etched to 0.09 µm beside
// the ridge, 1 µm of oxide above, 4.5 µm between metal side walls.
std::string RibGuideText(const std::string& node, const std::string& ridge, int nx, int ny)
{
    return "  begin <rwguideNode(1.0)> \"" + node +
           "\"\n"
           "    begin <rwg_wguide(2.0)>\n"
           "      \"\" -1000\n"
           "      METALWALL 0\n"
           "      METALWALL 0\n"
           "      MAGWALL 0\n"
           "      MAGWALL 0\n"
           "      \"(4.5-" +
           ridge + ")/2\" 1.13 1\n      \"" + ridge + "\" 0 1\n      \"(4.5-" + ridge +
           ")/2\" 1.13 1\n"
           "      ENDSLICELIST\n"
           "      begin <slabwg(3.3)>\n"
           "        1 1.444 0 0\n"
           "        0.22 \"nsi\" 0 0\n"
           "        2 1.444 0 0\n"
           "      end\n"
           "    end\n"
           "    begin <zidod_parms(1.3)>\n"
           "      1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac\n"
           "      N(1e+50) N(-1e+50)  // evstart evend\n"
           "      4 0 " +
           std::to_string(nx) + " " + std::to_string(ny) +
           "  // maxNmodes zidodOpt nx ny\n"
           "      1.55 0 RVEC 0 0 V2 30 0 1  // lambda hCurv solverID Hsymmetries Vsymmetries solverParms\n"
           "    end\n"
           "  end\n";
}

std::string RibProject(int nx, int ny)
{
    return "begin <tessolan_prj(1.0)> \"ribs\"\n"
           "  begin <zrVariablesNode(1.0)> \"vars\"\n"
           "    wr = 0.61\n"
           "    wa = 0.5\n"
           "    nsi = 3.476\n"
           "  end\n" +
           RibGuideText("ribA", "wa", nx, ny) + RibGuideText("ribB", "wr", nx, ny) + "end\n";
}

class AnalDerivsRib : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallProjectTypes(manager);
        svRegisterDeviceNodeType(manager.getMetaDataTable());
        zrClassInfo* prj[] = {&wgProject::cinfo_wgProject, nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(&zrVariablesNode::cinfo_zrVariablesNode, prj, nullptr,
                                                          nullptr, zrVariablesNode::getTextBlockSignature(),
                                                          "Variables", 0, ""));
        ASSERT_TRUE(ribtest::MakeTempDir("analderivs_rib", root));
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
    }
    // The project on a profile grid of nx x ny, and the device
    // A (1 µm) | B (2 µm) | A (1 µm) in it.
    void Open(int nx, int ny)
    {
        const std::filesystem::path path = root / "ribs.prj";
        std::ofstream(path) << RibProject(nx, ny);
        ASSERT_TRUE(manager.ProjectOpen(path.c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        ASSERT_NE(Node(), nullptr);
        Do(dev + ".lambda = 1.55");
        const char* guides[3] = {"ribA", "ribB", "ribA"};
        const double lengths[3] = {1.0, 2.0, 1.0};
        for (int i = 0, pos = 1; i < 3; ++i) {
            if (i) {
                Do(dev + ".cdev.newsjoint(" + std::to_string(pos) + ")");
                Do(dev + ".cdev.eltlist[" + std::to_string(pos) + "].method = 0");
                ++pos;
            }
            Do(dev + ".cdev.newwgsect(" + std::to_string(pos) + ",\"" + guides[i] + "\",1)");
            Do(dev + ".cdev.eltlist[" + std::to_string(pos) + "].length = " + ribtest::Fmt(lengths[i]));
            ++pos;
        }
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    double Number(const std::string& line) { return ribtest::ParseValue(Do(line)).real(); }
    SVDeviceNode* Node() { return dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[4]); }
    void SetVar(const char* name, const std::string& text)
    {
        Do(kPrj + ".subnodes[1].setvariable(\"" + name + "\",\"" + text + "\")");
    }
    zrNamedVariable* Var(const char* name)
    {
        zrNameSpace* ns = Node()->GetNameSpace();
        const int i = ns ? ns->FindVariable(name, true) : -1;
        return i >= 0 ? ns->GetVariable(i) : nullptr;
    }
    // |fwd[1]|² after a full run.
    double F()
    {
        Do(dev + ".update()");
        Do(dev + ".calcoutputfield(3,1)");
        return std::norm(ribtest::ParseValue(Do(dev + ".fwdcoeffs[1]")));
    }
    double FAt(const char* name, double v)
    {
        SetVar(name, ribtest::Fmt(v));
        return F();
    }
    // ribB, whose ridge is "wr" wide.
    WGuide& GuideB() { return *static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[3])->getGuide(); }
    wgEVlistImpl& ListB() { return *static_cast<wgEVlistImpl*>(GuideB().getEVlist()); }
    // β of ribB's active modes with name at v.
    std::vector<double> BetasB(const char* name, double v)
    {
        SetVar(name, ribtest::Fmt(v));
        Do(kPrj + ".subnodes[3].evlist.update()");
        std::vector<double> b;
        for (int k = 1; k <= ListB().nActiveEVs(); ++k) b.push_back(ListB().getActiveEV(k)->beta().real());
        return b;
    }
    // The optimiser's adjoint inputs of F = |fwd[1]|²: p₁ = i·conj(a₁).
    void SetInput()
    {
        F();
        const int nR = Node()->fwdCoeffs.size();
        ASSERT_GE(nR, 1);
        const std::complex<double> a1 = Node()->fwdCoeffs[1];
        Do(dev + ".calcoutputfield(3,0)");
        const int nL = Node()->bwdCoeffs.size();
        std::string args;
        for (int k = 1; k <= nL; ++k) args += std::string(args.empty() ? "" : ",") + "0,0";
        for (int k = 1; k <= nR; ++k)
            args += "," + (k == 1 ? ribtest::Fmt(a1.imag()) + "," + ribtest::Fmt(a1.real()) : std::string("0,0"));
        Do(dev + ".analderivs_setinput(" + args + ")");
    }

    const std::string kPrj = "app.subnodes[1]";
    const std::string dev = "app.subnodes[1].subnodes[4]";
    std::filesystem::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

}  // namespace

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
