// The example projects of examples/: they read without a syntax error into
// the structures they describe, and each computes as shipped when opened
// and updated by command, as a user does it, with values that physics
// gives: the analytic slab modes, the step-index fibre equation, the wire's
// converged index within its grid's error, and a passive, reciprocal
// device.  Also the solver settings an update completes, the search that
// finds nothing, and the joint methods of a device on film mode matching
// guides.
#include <gtest/gtest.h>
#include <lapacke.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/cmatrix_support.h"
#include "tessolan/deviceproject_support.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/step_index_fibre.h"
#include "tessolan/walled_slab.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

class ExampleGuides : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    WGuide* Open(const char* file)
    {
        ResetSyntaxErrFlag();
        const std::filesystem::path p = ribtest::Examples() / "waveguides" / file;
        if (!manager.ProjectOpen(p.c_str(), "")) return nullptr;
        EXPECT_FALSE(GetSyntaxErrFlag()) << file;
        zrProjectNode* project = manager.getNodes()[manager.getNodes().size()];
        if (project->getNodes().size() != 1) return nullptr;
        auto* node = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
        return node ? node->getGuide() : nullptr;
    }
    zrProjectManager manager;
};

TEST_F(ExampleGuides, GuideUHoldsThreeSlicesOfTheSymmetricSlab)
{
    auto* u = dynamic_cast<RWGuide*>(Open("u_slab3.prj"));
    ASSERT_NE(u, nullptr) << zrerr().chars();
    ASSERT_EQ(u->nSlices(), 3);
    for (int s = 1; s <= 3; ++s) {
        EXPECT_DOUBLE_EQ(u->slice(s).width.GetValue(), 0.2);
        EXPECT_EQ(u->slice(s).slab.get(), u->slice(1).slab.get());
    }
    const wgSlabWG& slab = *u->slice(1).slab;
    ASSERT_EQ(slab.nLayers(), 3);
    const double sizes[] = {2, 0.22, 2}, index[] = {1.444, 3.476, 1.444};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_DOUBLE_EQ(slab.layer(k).size.GetValue(), sizes[k - 1]);
        EXPECT_DOUBLE_EQ(slab.layer(k).nr.xx.GetValue(), index[k - 1]);
    }
    EXPECT_EQ(slab.layer(2).cfseg, 1);
    for (const wgBCpars* bc : {&u->lhsbc, &u->rhsbc, &u->botbc, &u->topbc}) EXPECT_EQ(bc->type.GetValue(), WGBC_METAL);
    const wgSolverParms& p = static_cast<wgEVlistImpl*>(u->getEVlist())->GetSolverParms();
    EXPECT_EQ(p.solvid & 0x38f, 1) << "FMM, real";
    EXPECT_DOUBLE_EQ(p.lambda.GetValue(), 1.55);
    EXPECT_STREQ(p.buff.Chars(), "V2 10 0 1 300 300 15 25 0 5 5");

    // The slice's 1-D TE0 against the analytic root.
    wgSlabWG s;
    u->GetSliceSlab(1, s);
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.Prepare(1.55);
    Array1d<wgEvswg> modes;
    swg::FindSlabModes(s, modes, 1, 1, 1e50, -1e50);
    ASSERT_GE(modes.get_dim(), 1);
    const double neff = std::sqrt(modes[1].bsq.real()) * 1.55 / (2 * M_PI);
    EXPECT_NEAR(WalledSlabTE0(3.476, 1.444, 0.11, 2.0, 1.55), 2.847782243446, 1e-9);
    EXPECT_NEAR(neff, 2.847782243446, 1e-9);
}

TEST_F(ExampleGuides, FibreFIsTheStepIndexSingleModeFibre)
{
    auto* f = dynamic_cast<FWGuide*>(Open("smf_fibre.prj"));
    ASSERT_NE(f, nullptr) << zrerr().chars();
    EXPECT_EQ(f->subtype, 0) << "step index";
    ASSERT_EQ(f->nLayers(), 2);
    EXPECT_DOUBLE_EQ(f->layer(1).size.GetValue(), 4.1);
    EXPECT_DOUBLE_EQ(f->layer(1).nr.xx.GetValue(), 1.4504);
    EXPECT_DOUBLE_EQ(f->layer(1).size.GetValue() + f->layer(2).size.GetValue(), 20.0);
    EXPECT_DOUBLE_EQ(f->layer(2).nr.xx.GetValue(), 1.4447);
    EXPECT_EQ(f->layer(1).cfseg, 1);
    const wgSolverParms& p = static_cast<wgEVlistImpl*>(f->getEVlist())->GetSolverParms();
    EXPECT_EQ(p.solvid & 0x38f, 2) << "SMF";
    EXPECT_DOUBLE_EQ(p.lambda.GetValue(), 1.55);
}

// ------------------------------------------------------------ computed

// The TE0 index of a film n1 of thickness h between half-spaces nc and ns:
// kappa h = atan(gamma_c / kappa) + atan(gamma_s / kappa).
double AsymmetricSlabTE0(double n1, double nc, double ns, double h, double lambda)
{
    const double k0 = 2 * M_PI / lambda;
    double lo = std::max(nc, ns) + 1e-12, hi = n1 - 1e-12;
    for (int i = 0; i < 200; ++i) {
        const double n = 0.5 * (lo + hi);
        const double kap = k0 * std::sqrt(n1 * n1 - n * n);
        const double f = kap * h - std::atan(k0 * std::sqrt(n * n - nc * nc) / kap) -
                         std::atan(k0 * std::sqrt(n * n - ns * ns) / kap);
        (f > 0 ? lo : hi) = n;
    }
    return 0.5 * (lo + hi);
}

// The example oxide's one-term Sellmeier index and the silicon index of
// examples/materials/silicon.mat at 1.55 um.
double OxideIndex(double l) { return std::sqrt(1 + 1.0996 * l * l / (l * l - 0.0092)); }
constexpr double kSilicon = 3.4757;

// The largest singular value of a complex matrix.
double LargestSingularValue(const Matrix<std::complex<double>>& m)
{
    const int r = m.get_rows(), c = m.get_cols();
    std::vector<std::complex<double>> a(size_t(r) * c);
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) a[size_t(i - 1) * c + (j - 1)] = m(i, j);
    std::vector<double> sv(std::min(r, c)), superb(std::min(r, c));
    EXPECT_EQ(LAPACKE_zgesvd(LAPACK_ROW_MAJOR, 'N', 'N', r, c, reinterpret_cast<lapack_complex_double*>(a.data()), c,
                             sv.data(), nullptr, 1, nullptr, 1, superb.data()),
              0);
    return sv.empty() ? 0 : sv[0];
}

class ComputedExamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    // Runs a command; its error text ("" for none), the record left clear.
    std::string Cmd(const std::string& text)
    {
        zrerr().reset();
        cmd.Run(text);
        std::string e = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return e;
    }
    // Opens examples/<file> by command; the command path of its project.
    std::string Open(const std::string& file)
    {
        const std::filesystem::path p = ribtest::Examples() / file;
        EXPECT_EQ(Cmd("app.openproject(\"" + p.string() + "\")"), "") << file;
        return "app.subnodes[" + std::to_string(manager.getNodes().size()) + "]";
    }
    zrProjectNode* Node(int k)
    {
        zrProjectNode* project = manager.getNodes()[manager.getNodes().size()];
        return project->getNodes().size() >= k ? project->getNodes()[k] : nullptr;
    }
    wgEVlistImpl* List(int k)
    {
        auto* n = dynamic_cast<WGuideNode*>(Node(k));
        return n ? static_cast<wgEVlistImpl*>(n->getGuide()->getEVlist()) : nullptr;
    }
    static double Neff(wgEVlistImpl& l, int i) { return l.getActiveEV(i)->eval().real(); }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

// What each guide example computes when opened and updated as shipped.
TEST_F(ComputedExamples, GuidesComputeTheirModesAsShipped)
{
    const double nOx = OxideIndex(1.55);
    const double ridgeSlab = WalledSlabTE0(kSilicon, nOx, 0.11, 2.0, 1.55);
    const double sideSlab = WalledSlabTE0(kSilicon, nOx, 0.045, 2.0, 1.55);
    struct Case {
        const char* file;
        int modes;                 // active modes after the update
        double expect, tolerance;  // the first mode's n_eff
        int teFracAtLeast;         // of the first mode
        std::function<void(wgEVlistImpl&)> more;
    };
    const std::vector<Case> cases = {
        {"waveguides/u_slab3.prj", 3, WalledSlabTE0(3.476, 1.444, 0.11, 2.0, 1.55), 1e-9, 99, nullptr},
        {"waveguides/smf_fibre.prj", 2, StepIndexLP01(4.1, 1.4504, 1.4447, 1.55), 1e-8, 0,
         [](wgEVlistImpl& l) {
             EXPECT_NEAR(Neff(l, 2), Neff(l, 1), 1e-12) << "the two polarisations of LP01";
             EXPECT_EQ(l.getActiveEV(1)->modedata.tefrac + l.getActiveEV(2)->modedata.tefrac, 100);
         }},
        // The wire's converged index is 2.4118; its own 120 x 120 grid lies
        // 2.6e-3 below.
        {"waveguides/si_wire_mwg.prj", 2, 2.4118, 3e-3, 90,
         [](wgEVlistImpl& l) { EXPECT_LT(Neff(l, 1), 2.4118) << "the grid's error lowers the index"; }},
        // A rib mode lies between the indices of its side slab and of its
        // ridge slab.
        {"waveguides/si_rib.prj", 4, 0.5 * (ridgeSlab + sideSlab), 0.5 * (ridgeSlab - sideSlab), 90, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string prj = Open(c.file);
        wgEVlistImpl* l = List(1);
        ASSERT_NE(l, nullptr);
        const std::string solver = l->svp.buff.Chars() ? l->svp.buff.Chars() : "";
        ASSERT_EQ(Cmd(prj + ".subnodes[1].evlist.update()"), "");
        ASSERT_EQ(l->nActiveEVs(), c.modes);
        EXPECT_NEAR(Neff(*l, 1), c.expect, c.tolerance);
        EXPECT_GE(l->getActiveEV(1)->modedata.tefrac, c.teFracAtLeast);
        EXPECT_STREQ(l->svp.buff.Chars() ? l->svp.buff.Chars() : "", solver.c_str())
            << "the shipped settings serve as they are";
        if (c.more) c.more(*l);
        std::printf("%s: n_eff", c.file);
        for (int i = 1; i <= l->nActiveEVs(); ++i) std::printf(" %.10f", Neff(*l, i));
        std::printf("\n");
    }
}

// The slab example's TE0 against the three-layer slab equation: its
// materials at 1.55 um, the air cover and the buried oxide as half-spaces.
// Guide U with its lower and upper walls periodic: each slice's slab is a
// period of 4.22 um, and slice 2 etched through is one material, a uniform
// period, whose slab modes are the constant mode once and each higher
// order twice.  As shipped (10 slab modes) the guide solves, its
// fundamental between the fill's index and the slab's TE0.  Its modes are
// confined to the silicon and decay through 2 um of oxide before they
// reach a wall, so what the walls are matters only through the slab-mode
// basis the slices are expanded in: at 40 slab modes per slice the
// periodic guide has the modes of the same guide between metal walls to
// within the two bases' truncation (6e-4 there, 7e-5 at 80).
TEST_F(ComputedExamples, SlabWithPeriodicWallsAndAnEtchedThroughSliceSolves)
{
    const double n = 1.444, slabTE0 = WalledSlabTE0(3.476, n, 0.11, 2.0, 1.55);
    const std::string g = Open("waveguides/u_slab3.prj") + ".subnodes[1]";
    wgEVlistImpl* l = List(1);
    ASSERT_NE(l, nullptr);
    const std::string shipped = l->svp.buff.Chars();
    ASSERT_EQ(Cmd(g + ".slices[2].etch = 4.22"), "");
    std::vector<double> metal;
    for (const std::string& buff : {shipped, std::string("V2 40 0 1 300 300 15 25 0 5 5")})
        for (int wall : {WGBC_PERIODIC, WGBC_METAL}) {
            SCOPED_TRACE(buff + ", walls " + std::to_string(wall));
            ASSERT_EQ(Cmd(g + ".botbc.type = " + std::to_string(wall)), "");
            ASSERT_EQ(Cmd(g + ".topbc.type = " + std::to_string(wall)), "");
            ASSERT_EQ(Cmd(g + ".evlist.svp.buff=\"" + buff + "\""), "");
            ASSERT_EQ(Cmd(g + ".evlist.update()"), "");
            ASSERT_GE(l->nActiveEVs(), buff == shipped ? 2 : 3);
            EXPECT_GT(Neff(*l, 1), n);
            EXPECT_LT(Neff(*l, 1), slabTE0);
            std::printf("u_slab3, slice 2 etched through, %s, walls %d: n_eff", buff.c_str(), wall);
            for (int i = 1; i <= l->nActiveEVs(); ++i) std::printf(" %.10f", Neff(*l, i));
            std::printf("\n");
            if (buff == shipped) continue;
            if (wall == WGBC_PERIODIC) {
                for (int i = 1; i <= 3; ++i) metal.push_back(Neff(*l, i));
                continue;
            }
            for (int i = 1; i <= 3; ++i) EXPECT_NEAR(Neff(*l, i), metal[size_t(i - 1)], 1e-3) << i;
        }
}

// The group index and dispersion of guide U's TE0 through its mode data:
// the field does not vary across the slices, so they are the slab's, from
// its dispersion relation kappa tan(kappa a) = gamma coth(gamma b) with the
// layers' constant indices: n_g = n - lambda dn/dlambda and
// D = -(lambda / c) d2n/dlambda2, differentiated here on the analytic n(lambda)
// with a step of 1e-3 um.  Twice the slab modes give the same (the check
// that the figures converge with the basis passes).
TEST_F(ComputedExamples, SlabGuideDispersionIsTheSlabsDispersionRelation)
{
    const std::string prj = Open("waveguides/u_slab3.prj");
    const std::string mode = prj + ".subnodes[1].evlist.list[1]";
    ASSERT_EQ(Cmd(prj + ".subnodes[1].evlist.update()"), "");
    ASSERT_EQ(Cmd(mode + ".modedata.update(1)"), "");
    auto value = [&](const std::string& path) {
        zrerr().reset();
        const std::string out = cmd.Run(path);
        EXPECT_EQ(int(zrerr()), 0) << path << ": " << zrerr().chars();
        return std::strtod(out.c_str(), nullptr);
    };
    const double ng = value(mode + ".modedata.neffg"), D = value(mode + ".modedata.dispersion");
    auto n = [](double l) { return WalledSlabTE0(3.476, 1.444, 0.11, 2.0, l); };
    const double l = 1.55, h = 1e-3;
    const double dn = (n(l + h) - n(l - h)) / (2 * h), d2n = (n(l + h) - 2 * n(l) + n(l - h)) / (h * h);
    const double ngWant = n(l) - l * dn, DWant = -(l / 299792458.0) * d2n * 1e12;
    EXPECT_NEAR(ng, ngWant, 1e-5);
    EXPECT_NEAR(D, DWant, 0.01 * std::fabs(DWant));
    std::printf("u_slab3 TE0: n_g %.6f (analytic %.6f), D %.2f ps/(nm km) (analytic %.2f)\n", ng, ngWant, D, DWant);
}

TEST_F(ComputedExamples, SlabExampleHasTheThreeLayerTE0)
{
    Open("waveguides/soi_slab.prj");
    auto* node = dynamic_cast<wgSlabWGNode*>(Node(1));
    ASSERT_NE(node, nullptr);
    Materbase* db = wgLoadMaterbaseForNode(*node, node->getMaterialFileName());
    ASSERT_NE(db, nullptr) << zrerr().chars();
    wgSlabWG& slab = node->getSlab();
    // Walls 1 um into the air and 2 um into the oxide, where the field has
    // long decayed.
    slab.botBC.type = WGBC_METAL;
    slab.topBC.type = WGBC_METAL;
    slab.Prepare(1.55, db);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    Array1d<wgEvswg> modes;
    swg::FindSlabModes(slab, modes, 1, 1, 1e50, -1e50);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(modes.get_dim(), 1);
    const double neff = std::sqrt(modes[1].bsq.real()) * 1.55 / (2 * M_PI);
    EXPECT_NEAR(neff, AsymmetricSlabTE0(kSilicon, 1.0, OxideIndex(1.55), 0.22, 1.55), 1e-7);
    std::printf("soi_slab: TE0 n_eff %.10f\n", neff);
    db->UnRef();
}

// What the slab example's note says a user can do with it: a slice guide
// with a copy of the slab node pasted below it and the example's material
// database, whose one slice takes that slab, its mode list updated, finds
// the slab's TE0 less what its side walls 10 um apart take off: n_eff^2
// drops by at most (lambda / 2W)^2.
TEST_F(ComputedExamples, SlabExampleModesComeFromAGuideOfItsSlab)
{
    const std::string p = Open("waveguides/soi_slab.prj");
    const std::string g = p + ".subnodes[2]";
    std::vector<std::string> steps = {p + ".addsubnode(\"rwguideNode\",\"g\")", p + ".subnodes[1].copy()",
                                      g + ".paste(\"soi\")", g + ".setmaterbase(\"../materials/silicon.mat\")"};
    // Three slices of the same slab, 4 + 2 + 4 um: a uniform guide 10 um wide.
    for (int i = 1; i <= 3; ++i) {
        const std::string k = std::to_string(i);
        steps.push_back(g + ".insertslice(" + k + ")");
        steps.push_back(g + ".slices[" + k + "].width = " + (i == 2 ? "2" : "4"));
        steps.push_back(g + ".setslabfromnode(" + k + ",\"soi\")");
    }
    for (const char* s : {".evlist.svp.lambda = 1.55", ".evlist.svp.solvid = 65", ".evlist.svp.buff=\"V2 20 0 1\"",
                          ".evlist.mlp.maxnmodes = 1", ".evlist.update()"})
        steps.push_back(g + s);
    for (const std::string& c : steps) ASSERT_EQ(Cmd(c), "") << c;
    const double slab = 2.8309100, lambda = 1.55, w = 10;
    const double n = ribtest::ParseValue(cmd.Run(g + ".evlist.list[1].neff()")).real();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_LE(n, slab + 1e-6);
    EXPECT_GE(n * n, slab * slab - (lambda / (2 * w)) * (lambda / (2 * w)) - 1e-6) << n;
}

// The device example updates as shipped; its S matrix is passive and
// reciprocal, and its lossless sections leave the transmitted modes on the
// unit circle up to what the joints reflect and scatter.
TEST_F(ComputedExamples, DeviceExampleGivesAPassiveReciprocalSMatrix)
{
    const std::string prj = Open("devices/u_device.prj");
    ASSERT_EQ(Cmd(prj + ".subnodes[3].update()"), "");
    auto* dev = dynamic_cast<SVDeviceNode*>(Node(3));
    ASSERT_NE(dev, nullptr);
    const wgTRmatrix& S = dev->Element()->smat;
    const int n = S.lr.get_cols(), m = S.lr.get_rows();
    ASSERT_EQ(n, 3);
    ASSERT_EQ(m, 3);
    Matrix<std::complex<double>> full;
    full.alloc(n + m, n + m);
    for (int i = 1; i <= n + m; ++i)
        for (int j = 1; j <= n + m; ++j) {
            // Outputs left then right, inputs left then right.
            const bool outL = i <= n, inL = j <= n;
            const int oi = outL ? i : i - n, ij = inL ? j : j - n;
            full(i, j) = outL ? (inL ? S.ll(oi, ij) : S.rl(oi, ij)) : (inL ? S.lr(oi, ij) : S.rr(oi, ij));
        }
    const double sigma = LargestSingularValue(full);
    EXPECT_LE(sigma, 1 + 1e-6);
    EXPECT_GT(sigma, 0.99) << "the modes pass";
    double asym = 0;
    for (int i = 1; i <= n + m; ++i)
        for (int j = 1; j <= n + m; ++j) asym = std::max(asym, std::abs(full(i, j) - full(j, i)));
    EXPECT_LT(asym, 1e-6) << "reciprocity";
    std::printf("u_device: largest singular value %.9f, asymmetry %.2e\n", sigma, asym);
    for (int k = 1; k <= 3; ++k)
        std::printf("u_device: lr[%d][%d] (%.6f, %.6f)  ll[%d][%d] (%.6f, %.6f)\n", k, k, S.lr(k, k).real(),
                    S.lr(k, k).imag(), k, k, S.ll(k, k).real(), S.ll(k, k).imag());
}

// Solver settings an update cannot use are completed with the solver's own
// defaults: what a file or a change of solver left (an empty film mode
// matching text; a fibre solver without its polarisations; a
// finite-difference id without its options and an empty text).  The modes
// are those of the complete settings, and the list shows what was used.
TEST_F(ComputedExamples, UpdateCompletesSolverSettingsThatCannotServe)
{
    struct Case {
        const char* file;
        const char* solvid;  // set by command, or null
        int solvidAfter;
        const char* buffAfter;
        double expect, tolerance;
    };
    const Case cases[] = {
        {"waveguides/u_slab3.prj", nullptr, 65, "V2 30 0 1 300 300 15 25 0 5 5",
         WalledSlabTE0(3.476, 1.444, 0.11, 2.0, 1.55), 1e-9},
        {"waveguides/smf_fibre.prj", "2", 50, "", StepIndexLP01(4.1, 1.4504, 1.4447, 1.55), 1e-8},
        {"waveguides/si_wire_mwg.prj", "7", 71, "V1 120 90 0 100 0.0001 16", 2.4118, 3e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string ev = Open(c.file) + ".subnodes[1].evlist";
        if (c.solvid) {
            ASSERT_EQ(Cmd(ev + ".svp.solvid = " + c.solvid), "");
        }
        ASSERT_EQ(Cmd(ev + ".svp.buff = \"\""), "");
        ASSERT_EQ(Cmd(ev + ".update()"), "");
        wgEVlistImpl* l = List(1);
        EXPECT_EQ(l->svp.solvid, c.solvidAfter);
        EXPECT_STREQ(l->svp.buff.Chars() ? l->svp.buff.Chars() : "", c.buffAfter);
        ASSERT_GE(l->nActiveEVs(), 1);
        EXPECT_NEAR(Neff(*l, 1), c.expect, c.tolerance);
        // Unchanged settings: the next update has nothing to do.
        const CheckSum before = l->generator.GetCheckSum();
        ASSERT_EQ(Cmd(ev + ".update()"), "");
        EXPECT_EQ(l->generator.GetCheckSum(), before);
    }
}

// Settings a list inherits are not its own to complete: a film mode
// matching text that sets no slab modes is refused, naming the value and
// what to set.
TEST_F(ComputedExamples, InheritedSettingsWithoutSlabModesAreRefusedByName)
{
    const std::string ev = Open("waveguides/u_slab3.prj") + ".subnodes[1].evlist";
    wgEVlistImpl* l = List(1);
    wgSolverParms parent(l->svp);
    parent.SetParent(nullptr);
    parent.buff = "";
    l->svp.SetParent(&parent);
    l->svp.solvid = 0;
    const std::string e = Cmd(ev + ".update()");
    EXPECT_EQ(e.rfind("bad nmode 0\n", 0), 0u) << e;
    EXPECT_NE(e.find("nmode, the number of 1-D modes per slice"), std::string::npos) << e;
    EXPECT_NE(e.find("\"V2 30 0 1\""), std::string::npos) << e;
    EXPECT_STREQ(parent.buff.Chars() ? parent.buff.Chars() : "", "") << "the parent is not changed";
    l->svp.SetParent(nullptr);
}

// A search that finds nothing is an error that names where it looked: no
// mode of guide U lies between 2.5 and 1.7.
TEST_F(ComputedExamples, SearchThatFindsNoModeSaysWhere)
{
    const std::string ev = Open("waveguides/u_slab3.prj") + ".subnodes[1].evlist";
    ASSERT_EQ(Cmd(ev + ".mlp.evstart = 2.5"), "");
    ASSERT_EQ(Cmd(ev + ".mlp.evend = 1.7"), "");
    const std::string e = Cmd(ev + ".update()");
    EXPECT_NE(e.find("no modes found: the search ran from 2.5 down to 1.7 (mlp.evstart, mlp.evend; RVEC solver)\n"),
              std::string::npos)
        << e;
    EXPECT_EQ(List(1)->nActiveEVs(), 0);
    // The range that holds the second mode finds it.
    ASSERT_EQ(Cmd(ev + ".mlp.evstart = 2.6"), "");
    ASSERT_EQ(Cmd(ev + ".update()"), "");
    ASSERT_EQ(List(1)->nActiveEVs(), 1);
    EXPECT_NEAR(Neff(*List(1), 1), 2.538003335, 1e-8);
}

// A new device node's joints follow its default method, special complete,
// which film mode matching guides cannot form: the update is refused and
// names the first such joint and that it follows the device, never
// computed with another method unsaid.  The joint check finds them and its
// fix sets them to complete, which gives the S matrix of joints set to it;
// joints set to special complete on their own are refused the same way.
TEST_F(ComputedExamples, JointMethodsOfADeviceOnFilmModeMatchingGuides)
{
    const std::string prj = Open("devices/u_device.prj");
    auto build = [&](const std::string& name) {
        EXPECT_EQ(Cmd(prj + ".addsubnode(\"SVdeviceNode\",\"" + name + "\")"), "");
        const std::string d = prj + ".subnodes[" + std::to_string(manager.getNodes()[1]->getNodes().size()) + "]";
        const char* layout[] = {".cdev.newwgsect(1,\"../U\",1)", ".cdev.newsjoint(2)",
                                ".cdev.newwgsect(3,\"../U25\",1)", ".cdev.newsjoint(4)",
                                ".cdev.newwgsect(5,\"../U\",0)"};
        for (const char* c : layout) EXPECT_EQ(Cmd(d + c), "") << c;
        return d;
    };
    const std::string byDefault = build("d2"), complete = build("d3");
    auto* d2 = dynamic_cast<SVDeviceNode*>(Node(4));
    auto* d3 = dynamic_cast<SVDeviceNode*>(Node(5));
    ASSERT_TRUE(d2 && d3);
    EXPECT_EQ(d2->jointMethod.GetValue(), 3) << "the new node's default";
    for (int j : {2, 4}) ASSERT_EQ(Cmd(complete + ".cdev.eltlist[" + std::to_string(j) + "].method = 0"), "");
    ASSERT_EQ(Cmd(complete + ".update()"), "");

    const struct {
        const char* what;
        std::string device;
        SVDeviceNode* node;
        const char* set;  // the joints' own method, or nothing: they follow the device
        const char* says;
    } rows[] = {
        {"following the device", byDefault, d2, nullptr,
         "joint eltlist[2] follows the device's joint_method 3 (special complete), which its sections' solvers "
         "cannot form; set its method, or the device's joint_method, to 0 (complete)\n"},
        {"set on their own", complete, d3, "3",
         "joint eltlist[2]: its sections' solvers cannot form the special complete overlaps; set its method to 0 "
         "(complete)\n"},
    };
    const auto reference = d3->Element()->smat.lr;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.set) {
            for (int j : {2, 4}) {
                ASSERT_EQ(Cmd(r.device + ".cdev.eltlist[" + std::to_string(j) + "].method = " + r.set), "");
            }
        }
        const std::string e = Cmd(r.device + ".update()");
        EXPECT_EQ(e, std::string("Special-Complete overlap not available for mode solver(s)/joint parameters\n") +
                         r.says);
        // The joint check finds them and its fix takes.
        int flags = 0;
        r.node->Element()->sendMessage("RECEIVERS:SVelement;", SVMSG_JOINTCHECK, &flags, nullptr);
        EXPECT_EQ(flags, 2);
        r.node->Element()->sendMessage("RECEIVERS:SVelement;", SVMSG_JOINTFIX, nullptr, nullptr);
        auto* comp = dynamic_cast<SVcomponent*>(r.node->Element());
        ASSERT_NE(comp, nullptr);
        for (int j : {2, 4}) {
            auto* joint = static_cast<SVsimpleJoint*>(comp->Elt(j));
            EXPECT_EQ(joint->method.GetValue(), 0) << j;
            EXPECT_FALSE(joint->method.IsUndefined()) << j << ": the fix sets the joint itself";
        }
        ASSERT_EQ(Cmd(r.device + ".update()"), "");
        EXPECT_LT(cmtest::MaxDiff(r.node->Element()->smat.lr, reference), 1e-12);
        int quiet = 0;
        r.node->Element()->sendMessage("RECEIVERS:SVelement;", SVMSG_JOINTCHECK, &quiet, nullptr);
        EXPECT_EQ(quiet, 0) << "nothing left to fix";
    }
}

// The group index and dispersion of guide U's TE0 by command, after the
// floating-point flags were raised by whatever ran before (as a window's
// drawing does): that is no failure of the calculation.  The values against
// the symmetric slab's own n_eff(lambda): the example's indices do not
// depend on the wavelength, so the slab's dispersion is the guide's.
TEST_F(ComputedExamples, ModeDataIgnoresFlagsRaisedBeforeIt)
{
    const std::string ev = Open("waveguides/u_slab3.prj") + ".subnodes[1].evlist";
    ASSERT_EQ(Cmd(ev + ".update()"), "");
    auto n = [](double l) { return WalledSlabTE0(3.476, 1.444, 0.11, 2.0, l); };
    const double l = 1.55, h = 1e-3, c = 299792458.0;
    const double groupIndex = n(l) - l * (n(l + h) - n(l - h)) / (2 * h);
    const double dispersion = -(l / c) * (n(l + h) - 2 * n(l) + n(l - h)) / (h * h) * 1e12;
    for (int flag : {FE_DIVBYZERO, FE_OVERFLOW, FE_INVALID}) {
        SCOPED_TRACE(flag);
        ASSERT_EQ(Cmd(ev + ".list[1].modedata.update(0)"), "");  // the data without dispersion, made anew
        std::feraiseexcept(flag);
        ASSERT_EQ(Cmd(ev + ".list[1].modedata.update(1)"), "");
        const wgModeData& d = List(1)->getActiveEV(1)->modedata;
        EXPECT_NEAR(d.neffg, groupIndex, 1e-5);
        EXPECT_NEAR(d.dispersion, dispersion, 0.01 * std::fabs(dispersion));
        std::printf("u_slab3 TE0: neffg %.7f (slab %.7f), dispersion %.2f (slab %.2f) ps/(nm km)\n", d.neffg,
                    groupIndex, d.dispersion, dispersion);
    }
}

}  // namespace

// A list rebuilt under other settings of the same solver and merged into
// the old one (the mode finder's build answered "keep the existing
// modes"): the wire's quasi-TE and quasi-TM modes each once, with the
// values the new settings give, as a build of the new settings alone.
TEST_F(ComputedExamples, MergedRebuildHoldsEachModeOnce)
{
    const std::string ev = Open("waveguides/si_wire_mwg.prj") + ".subnodes[1].evlist";
    ASSERT_EQ(Cmd(ev + ".svp.solvid = 65"), "");
    ASSERT_EQ(Cmd(ev + ".svp.buff = \"V2 30 0 1 300 300 15 25 0 5 5\""), "");
    ASSERT_EQ(Cmd(ev + ".update()"), "");
    wgEVlistImpl* l = List(1);
    ASSERT_EQ(l->NModes(), 2);
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"V2 20 0 1 300 300 15 25 0 5 5", "fewer slab modes: every index moves by some 1e-4"},
        {"V2 30 0 1 200 200 15 25 0 5 5", "another profile grid: the same roots"},
        {"V2 30 0 1 300 300 15 25 0 5 5", "the same settings again"},
    };
    // Builds the list's modes under the solver text, into a working copy of
    // the list that keeps its modes unless fresh, as the mode finder does.
    auto build = [&](wgEVlistImpl& work, wgCalcEngineHandle& h, const char* text, bool fresh) {
        work.SetWGuide(l->GetWGuide(), l->GetMaterbase());
        work.CopyFrom(*l);
        work.SetEngineCache(h);
        if (fresh) work.Clear();
        wgSolverParms p(l->svp);
        p.buff = text;
        work.svp = p;
        work.AddEvs(h, work.mlp, p, nullptr);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        wgCalcEngineHandle h(l);
        h.materbase = l->GetMaterbase();
        wgEVlistImpl merged, alone;
        build(alone, h, c.text, true);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        build(merged, h, c.text, false);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        ASSERT_EQ(alone.NModes(), 2);
        ASSERT_EQ(merged.NModes(), 2) << "one row per mode";
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(merged.Mode(i).state, wgActiveEVtype::ACTIVE);
            EXPECT_DOUBLE_EQ(merged.Mode(i).eval.eval().real(), alone.Mode(i).eval.eval().real());
            EXPECT_STREQ(merged.Mode(i).eval.solverParms.buff.Chars(), alone.Mode(i).eval.solverParms.buff.Chars());
        }
        EXPECT_GT(merged.Mode(1).eval.modedata.tefrac, 90) << "quasi-TE";
        EXPECT_LT(merged.Mode(2).eval.modedata.tefrac, 10) << "quasi-TM";
        merged.SetEngineCache(wgCalcEngineHandle());
        alone.SetEngineCache(wgCalcEngineHandle());
    }
}

// A wall is one of five kinds, its impedance parameter lies between a
// magnetic (-1) and a metal (1) wall, and its PML is a width (0 for none):
// a value outside is refused
// where it is set, by command as by the dialogs that run the command, with
// the field and its range, the old value kept.  The walls of a guide and
// of a device (the lateral walls its planar sections take) are walked
// alike; values inside the ranges are taken.
TEST_F(ComputedExamples, WallValuesOutsideTheirRangesAreRefusedByName)
{
    const std::string prj = Open("devices/u_device.prj");
    struct Bad {
        const char* field;
        const char* value;
    };
    const Bad bad[] = {{"impedance", "-3"},    {"impedance", "1.5"}, {"impedance", "1e300"}, {"impedance", "-1e300"},
                       {"pmlpar", "-3"},       {"pmlpar", "-1e-9"},  {"pmlpar", "1e300"},    {"impedance", "nan"},
                       {"pmlpar", "nan"},      {"type", "0"},        {"type", "-1"},         {"type", "6"}};
    const Bad good[] = {{"impedance", "-1"}, {"impedance", "0.5"}, {"impedance", "1"}, {"pmlpar", "0.5"},
                        {"pmlpar", "0"},     {"type", "5"},        {"type", "1"}};
    int refused = 0;
    for (const char* holder : {".subnodes[1]", ".subnodes[3]"})
        for (const char* wall : {"lhsbc", "rhsbc", "topbc", "botbc"}) {
            for (const Bad& b : bad) {
                const std::string path = prj + holder + "." + wall + "." + b.field;
                SCOPED_TRACE(path + " = " + b.value);
                // The value held before: a wall's kind, or a parameter.
                const double kept = std::strcmp(b.field, "type") == 0 ? 2 : 0.25;
                ASSERT_EQ(Cmd(path + " = " + std::to_string(kept)), "");
                const std::string why = Cmd(path + " = " + b.value);
                EXPECT_NE(why.find(b.field), std::string::npos) << why;
                if (std::strcmp(b.value, "nan") != 0) {
                    EXPECT_NE(why.find("allowed range"), std::string::npos) << why;
                }
                zrerr().reset();
                EXPECT_EQ(ribtest::ParseValue(cmd.Run(path)).real(), kept);
                refused += !why.empty();
                zrerr().reset();
            }
            for (const Bad& g : good) {
                const std::string path = prj + holder + "." + wall + "." + g.field;
                EXPECT_EQ(Cmd(path + " = " + g.value), "") << path;
                zrerr().reset();
                EXPECT_EQ(ribtest::ParseValue(cmd.Run(path)).real(), std::stod(g.value)) << path;
            }
            // The walls as shipped: metal at the sides, magnetic above
            // and below for the device, metal all round for the guide.
            const bool magnetic = std::strcmp(holder, ".subnodes[3]") == 0 && wall[0] != 'l' && wall[0] != 'r';
            for (const char* f : {"impedance = 0", "pmlpar = 0", magnetic ? "type = 2" : "type = 1"})
                EXPECT_EQ(Cmd(prj + holder + "." + wall + "." + f), "");
        }
    EXPECT_EQ(refused, 2 * 4 * int(sizeof bad / sizeof bad[0]));
    // Put back, the walls leave the device as shipped.
    ASSERT_EQ(Cmd(prj + ".subnodes[3].update()"), "");
    auto* dev = dynamic_cast<SVDeviceNode*>(Node(3));
    ASSERT_NE(dev, nullptr);
    EXPECT_NEAR(std::abs(dev->Element()->smat.lr(1, 1) - std::complex<double>(-0.996194, 0.075650)), 0, 1e-5);
}
