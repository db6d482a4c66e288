// A solved mode's derived data, read as a script reads it: the silicon rib
// example is opened, solved and its modes' "modedata" updated and read
// through the command language, with film mode matching and with finite
// differences.  Each figure is checked against physics computed here: the
// polarisation of the two fundamentals, the attenuation that a complex
// solve of the same lossy guide gives as 2 k0 Im n_eff, and the group index
// n - lambda dn/dlambda from separate solves at neighbouring wavelengths.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;

namespace {

using cd = std::complex<double>;

const std::string kGuide = "app.subnodes[1].subnodes[1]";
const std::string kList = kGuide + ".evlist";
constexpr double kLambda = 1.55;

class ModeDataByCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        Materbase::setNewMaterFn([](const char* name) { return new MaterB(name); });
        tsRegisterCalcEngines(nullptr);
        // The table is filled once per program: when another test filled it
        // without these solvers, they are added here.
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        if (reg.Find(kFMMSolverIdReal).id != kFMMSolverIdReal) wgRegisterFMMEngines(reg);
        if (reg.Find(7).id != 7) wgRegisterFDMEngines(reg);
        wgInstallEVlistFactory();
        zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(&wgtest::TestPrj::cinfo, top, nullptr, nullptr,
                                                          wgtest::TestPrj::Sig(), "Project", 0, "prj"));
        wgRegisterWaveguideNodeTypes(manager.getMetaDataTable());
        char tmpl[] = "/tmp/wgmodedata_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        const fs::path examples = fs::path(ZR_SOURCE_DIR) / "examples";
        fs::create_directories(root / "materials");
        fs::create_directories(root / "waveguides");
        fs::copy_file(examples / "materials" / "silicon.mat", root / "materials" / "silicon.mat");
        fs::copy_file(examples / "waveguides" / "si_rib.prj", root / "waveguides" / "si_rib.prj");
        ASSERT_TRUE(manager.ProjectOpen((root / "waveguides" / "si_rib.prj").c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
    }
    void TearDown() override
    {
        wgRunStepHook = nullptr;
        manager.ProjectCloseAll();
        wgSetEVlistFactory(nullptr);
        std::error_code ec;
        fs::remove_all(root, ec);
        zrerr().reset();
    }

    // Runs a statement as a script sends it; the error, if any, stays.
    std::string Run(const std::string& text) { return cmd.Run(text); }
    void Do(const std::string& text)
    {
        Run(text);
        ASSERT_EQ(int(zrerr()), 0) << text << ": " << zrerr().chars();
    }
    // A value as the command language prints it (full precision).
    double Value(const std::string& path)
    {
        const std::string out = Run(path);
        EXPECT_EQ(int(zrerr()), 0) << path << ": " << zrerr().chars();
        return std::strtod(out.c_str(), nullptr);
    }
    cd Complex(const std::string& path)
    {
        const std::string out = Run(path);
        EXPECT_EQ(int(zrerr()), 0) << path << ": " << zrerr().chars();
        double re = 0, im = 0;
        EXPECT_EQ(std::sscanf(out.c_str(), "(%lf,%lf)", &re, &im), 2) << path << " printed " << out;
        return {re, im};
    }
    std::string Mode(int i) { return kList + ".list[" + std::to_string(i) + "]"; }

    // Solves with the given solver, its text and mode count.
    void Solve(int solvid, const char* text, int nmodes)
    {
        Do(kList + ".svp.solvid = " + std::to_string(solvid));
        Do(kList + ".svp.buff=\"" + text + "\"");
        Do(kList + ".mlp.maxnmodes = " + std::to_string(nmodes));
        Do(kList + ".update()");
        ASSERT_GE(Value(kList + ".nevals"), 1) << "solver " << solvid;
    }

    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

// The two engines and the ids of their real and complex builds; the text
// with which the group index converges with the basis (the film mode
// matching's 20 slab modes per slice give a group index 2e-3 from 40's).
struct SolverRow {
    const char* name;
    int real, complex;
    const char* text;
    const char* convergedText;
};
const SolverRow kSolvers[] = {
    {"film mode matching", 65, 73, "V2 20 0 1", "V2 60 0 1"},
    {"finite differences", 71, 79, "V1 120 90 0 3", "V1 120 90 0 3"},
};

}  // namespace

TEST_F(ModeDataByCommand, ItemsArePublishedAndUpdateNeedsTheModeList)
{
    Solve(65, "V2 20 0 1", 1);
    const std::string help = Run("help " + Mode(1) + ".modedata");
    for (const char* item : {"tefrac", "gammaE", "gammaEy", "fillFac", "sideploss", "alpha", "dispersion", "a_eff",
                             "neffg", "(what) build mode data (what: 0=overlaps,1=all)"})
        EXPECT_NE(help.find(item), std::string::npos) << item << " in\n" << help;

    // A mode record outside its list has no engine.
    RWGuide* g = nullptr;
    {
        WGuideNode* n = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1]);
        ASSERT_NE(n, nullptr);
        g = dynamic_cast<RWGuide*>(n->getGuide());
        ASSERT_NE(g, nullptr);
    }
    wgEVlistImpl* list = static_cast<wgEVlistImpl*>(g->getEVlist());
    ASSERT_GE(list->NModes(), 1);
    wgEval alone(list->Mode(1).eval);
    alone.modedata.mask = 0;
    alone.getPublishedElt("modedata.update", false).ExecuteFn("");
    EXPECT_STREQ(zrerr().chars(), "cannot evaluate this profile");
    EXPECT_EQ(alone.modedata.mask, 0);
    zrerr().reset();

    // A mode of an older definition of the guide is refused, not described.
    Do(Mode(1) + ".modedata.fillFac = -1");  // a mark no computation leaves
    Do(kGuide + ".slices[2].width = 0.6");
    Run(Mode(1) + ".modedata.update()");
    EXPECT_STREQ(zrerr().chars(), "mode not up to date\n");
    zrerr().reset();
    // The refused update left the old mode's record as it was ...
    EXPECT_EQ(list->Mode(1).eval.modedata.fillFac, -1);
    // ... and a read by command is of the list as the guide now stands,
    // built again first: not the old mode's mark.
    EXPECT_NE(Value(Mode(1) + ".modedata.fillFac"), -1);
}

// An item is read as a value only once computed or given by hand: before,
// its member holds nothing of the mode, and a read says so. The
// finite-difference engine's search leaves the profile integrals to the
// update, and has no side power loss at all.
TEST_F(ModeDataByCommand, AnItemIsReadOnlyOnceComputedOrGiven)
{
    Solve(71, "V1 120 90 0 3", 1);
    const std::string data = Mode(1) + ".modedata.";
    auto refused = [&](const std::string& item) {
        Run(data + item);
        EXPECT_EQ(std::string(zrerr().chars()),
                  item + " not calculated for this mode: modedata.update() computes it where the mode's solver can\n");
        zrerr().reset();
    };
    for (const char* item : {"sideploss", "gammaE", "gammaEy", "fillFac", "a_eff"}) {
        SCOPED_TRACE(item);
        refused(item);
    }
    // A lossless guide's attenuation is known without a computation.
    EXPECT_EQ(Value(data + "alpha"), 0);
    // Computed: each reads, the confinement of the rib's guided mode inside
    // (0, 1.5); what the solver cannot compute is still refused.
    Do(data + "update()");
    for (const char* item : {"gammaEy", "fillFac", "a_eff"}) {
        SCOPED_TRACE(item);
        Value(data + item);
    }
    const double gamma = Value(data + "gammaE");
    EXPECT_GT(gamma, 0);
    EXPECT_LT(gamma, 1.5);
    refused("sideploss");
    // Given by hand, an item reads back as given; the group index given
    // leaves the dispersion, computed with it, unread.
    Do(data + "sideploss = 0.25");
    EXPECT_EQ(Value(data + "sideploss"), 0.25);
    Do(data + "neffg = 3.5");
    EXPECT_EQ(Value(data + "neffg"), 3.5);
    Run(data + "dispersion");
    EXPECT_NE(std::string(zrerr().chars()).find("dispersion not calculated"), std::string::npos) << zrerr().chars();
    zrerr().reset();
}

// The figures of each engine against physics computed here.
TEST_F(ModeDataByCommand, FiguresOfTheRibAgreeWithIndependentPhysics)
{
    for (const SolverRow& s : kSolvers) {
        SCOPED_TRACE(s.name);
        // The fundamental of the rib is TE-like: its field lies along the
        // wider dimension.
        Solve(s.real, s.text, 1);
        Do(Mode(1) + ".modedata.update()");
        const double te = Value(Mode(1) + ".modedata.tefrac");
        EXPECT_GT(te, 90);
        // Without the wavelength re-solves the group index and the
        // dispersion are not calculated, and a read says so rather than
        // giving 0.
        for (const char* item : {"neffg", "dispersion"}) {
            Run(Mode(1) + ".modedata." + item);
            EXPECT_EQ(std::string(zrerr().chars()),
                      std::string(item) +
                          " not calculated for this mode: modedata.update(1) computes it where the solver can refine "
                          "single modes\n");
            zrerr().reset();
        }

        // Group index: n - lambda dn/dlambda from separate solves at
        // lambda -+ 0.005 um, against the value the mode data give.
        Solve(s.real, s.convergedText, 1);
        Do(Mode(1) + ".modedata.update(1)");
        const double ng = Value(Mode(1) + ".modedata.neffg");
        const double n0 = Complex(Mode(1) + ".neff()").real();
        const double dl = 0.005;
        double side[2];
        for (int k = 0; k < 2; ++k) {
            Do(kList + ".svp.lambda = " + std::to_string(kLambda + (k ? -dl : dl)));
            Do(kList + ".update()");
            side[k] = Complex(Mode(1) + ".neff()").real();
        }
        Do(kList + ".svp.lambda = " + std::to_string(kLambda));
        const double ngWant = n0 - kLambda * (side[0] - side[1]) / (2 * dl);
        EXPECT_NEAR(ng, ngWant, 1e-4);
        printf("%s: n_eff %.6f, TE %g%%, group index %.6f, from the separate solves %.6f\n", s.name, n0, te, ng,
               ngWant);
    }

    // The rib's TM-like fundamental lies below the TE slab mode of its
    // etched sides and mixes with the box's slab modes.  Etched through,
    // the rib is the 0.5 x 0.22 um wire, whose TE-like and TM-like
    // fundamentals are the well-known modes of index about 2.44 and 1.78.
    Do(kGuide + ".slices[1].etch = 1.22");
    Do(kGuide + ".slices[3].etch = 1.22");
    for (const SolverRow& s : kSolvers) {
        SCOPED_TRACE(s.name);
        Solve(s.real, s.text, 2);
        ASSERT_EQ(Value(kList + ".nevals"), 2);
        EXPECT_NEAR(Complex(Mode(1) + ".neff()").real(), 2.44, 0.03);
        EXPECT_NEAR(Complex(Mode(2) + ".neff()").real(), 1.78, 0.03);
        Do(Mode(1) + ".modedata.update()");
        Do(Mode(2) + ".modedata.update()");
        EXPECT_GT(Value(Mode(1) + ".modedata.tefrac"), 90);
        EXPECT_LT(Value(Mode(2) + ".modedata.tefrac"), 10);
    }
}

// A real solver's attenuation against the decay of the same lossy guide:
// the rib's silicon absorbs 10 dB/cm, and the complex finite-difference
// solve gives alpha = 2 k0 Im n_eff.  The real solvers take alpha from the
// sampled field (first-order perturbation); on the list's 120 x 90 grid
// that runs 2 to 3.5 % below the exact decay (the complex film mode
// matching engine, asked directly, agrees with the finite differences to
// 0.3 %), so 4 % is what the sampled integrals deliver here.
TEST_F(ModeDataByCommand, AttenuationOfALossyCoreIsTheComplexSolversDecay)
{
    const std::string core = kGuide + ".slices[1].layers[2]";  // shared by all slices
    Do(core + ".setMAT()");
    const double perCm = std::log(10.0);  // 10 dB/cm of power
    for (const char* c : {"11", "22", "33"}) {
        Do(core + ".nr" + c + " = 3.4757");
        Do(core + ".alphaCM" + c + " = " + std::to_string(perCm));
    }
    const double k0 = 2 * M_PI / kLambda;
    struct Row {
        const char* name;
        int real;
        const char* text;
        double sameMode;  // index agreement with the complex solve
    } rows[] = {
        {"finite differences", 71, "V1 120 90 0 3", 1e-4},
        {"film mode matching", 65, "V2 20 0 1", 0.03},
    };
    Solve(79, "V1 120 90 0 3", 1);
    const cd neff = Complex(Mode(1) + ".neff()");
    const double want = 2 * k0 * neff.imag();
    ASSERT_GT(want, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Solve(r.real, r.text, 1);
        EXPECT_NEAR(Complex(Mode(1) + ".neff()").real(), neff.real(), r.sameMode) << "the same mode";
        Do(Mode(1) + ".modedata.update()");
        const double alpha = Value(Mode(1) + ".modedata.alpha");
        EXPECT_NEAR(alpha, want, 0.04 * want);
        printf("%s: alpha %.6e /um, 2 k0 Im n_eff %.6e /um\n", r.name, alpha, want);
    }
}

// A kill while the mode is re-solved at the neighbouring wavelengths ends
// the update with the kill pending and the group index not claimed; the
// next update computes it.
TEST_F(ModeDataByCommand, KillDuringTheWavelengthSolvesLeavesTheGroupIndexUnclaimed)
{
    // A basis with which the group index converges: the update after the
    // kill gives it.
    Solve(65, "V2 60 0 1", 1);
    // Not calculated reads as not calculated, never as 0.
    auto unclaimed = [this] {
        Run(Mode(1) + ".modedata.neffg");
        const bool refused = zrerr() != 0;
        zrerr().reset();
        return refused;
    };
    Do(Mode(1) + ".modedata.update()");
    EXPECT_TRUE(unclaimed());
    static int steps;
    steps = 0;
    wgRunStepHook = [] {
        if (++steps == 3) zrerr().set(ZRERR_CANCEL, "Kill pressed\n");
    };
    Run(Mode(1) + ".modedata.update(1)");
    wgRunStepHook = nullptr;
    EXPECT_EQ(int(zrerr()), ZRERR_CANCEL);
    zrerr().reset();
    EXPECT_GE(steps, 3);
    EXPECT_TRUE(unclaimed());
    Do(Mode(1) + ".modedata.update(1)");
    EXPECT_GT(Value(Mode(1) + ".modedata.neffg"), Complex(Mode(1) + ".neff()").real());
}

// A mode is expanded into a field only by the engine family that made it:
// the list's solver switched under its modes, or a mode's own solver id
// rewritten, gives the engine's message and no field.
TEST_F(ModeDataByCommand, FieldOfAModeFromAnotherSolverIsRefused)
{
    struct Row {
        const char* name;
        const char* change;
        const char* message;
    } rows[] = {
        {"real mode, complex engine", ".svp.solvid = 73", "Not a valid complex FMM eigenvalue\n"},
        {"mode marked complex, real engine", ".list[1].solvid = 73", "Not a valid real FMM eigenvalue\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Do(kList + ".svp.solvid = 65");
        Solve(65, "V2 20 0 1", 1);
        Do(kList + r.change);
        Do(Mode(1) + ".profile.unalloc()");
        Run(Mode(1) + ".profile.update()");
        EXPECT_STREQ(zrerr().chars(), r.message);
        zrerr().reset();
        Run(Mode(1) + ".profile.data");
        EXPECT_NE(int(zrerr()), 0) << "no field is held";
        zrerr().reset();
    }
}

// The rib's dispersion as the film mode matching solver gives it: at the
// shipped 30 slab modes per slice the truncation's change with the
// wavelength outweighs the guide's own (+2046 ps/(nm km) there, -712 at
// 120), and the mode data refuse to give it, saying why, rather than show
// it; at 60 the figures agree with those at twice the basis and are given.
// They lie within 10 % of the effective-index method's dispersion of the
// same guide, an independent estimate computed here (its group index
// within 1 %).
TEST_F(ModeDataByCommand, RibDispersionConvergesWithTheBasisOrIsRefused)
{
    // The effective-index estimate from its own solves at lambda and
    // lambda -+ 0.0155 um (its index is semi-analytic, smooth in lambda).
    const double dl = 0.01 * kLambda;
    double n[3];
    for (int k = 0; k < 3; ++k) {
        Do(kList + ".svp.lambda = " + std::to_string(kLambda + (k - 1) * dl));
        Solve(6, "V3 0 300 300 15 25 0 5 5", 1);
        n[k] = Complex(Mode(1) + ".neff()").real();
    }
    Do(kList + ".svp.lambda = " + std::to_string(kLambda));
    const double eimD = -(kLambda / 299792458.0) * (n[2] - 2 * n[1] + n[0]) / (dl * dl) * 1e12;
    const double eimNg = n[1] - kLambda * (n[2] - n[0]) / (2 * dl);

    Solve(65, "V2 30 0 1 300 300 15 25 0 5 5", 1);
    Run(Mode(1) + ".modedata.update(1)");
    EXPECT_NE(std::string(zrerr().chars()).find("group index and dispersion not converged with the solver's basis"),
              std::string::npos)
        << zrerr().chars();
    zrerr().reset();
    for (const char* item : {"neffg", "dispersion"}) {
        Run(Mode(1) + ".modedata." + item);
        EXPECT_NE(std::string(zrerr().chars()).find("not calculated"), std::string::npos) << zrerr().chars();
        zrerr().reset();
    }

    Solve(65, "V2 60 0 1 300 300 15 25 0 5 5", 1);
    Do(Mode(1) + ".modedata.update(1)");
    const double D = Value(Mode(1) + ".modedata.dispersion"), ng = Value(Mode(1) + ".modedata.neffg");
    EXPECT_NEAR(D, eimD, 0.1 * std::fabs(eimD));
    EXPECT_NEAR(ng, eimNg, 0.01 * eimNg);
    printf("rib TE0: effective index D %.1f n_g %.6f; film mode matching at 60 slab modes D %.1f n_g %.6f\n", eimD,
           eimNg, D, ng);
}
