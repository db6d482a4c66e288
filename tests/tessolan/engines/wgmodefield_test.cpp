// Mode field profiles, field lines, wavelength tracking and mode data,
// checked against analytic fake modes and the physics of dispersion.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakemodesengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgmodetrack.h"
#include "tessolan/engines/wgprofilepool.h"
#include "testguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/base/zrfpu.h"

namespace {

// Family bits no program solver uses and no other test of this program
// registers (the registry is one for the whole program).
constexpr int kFakeSolver = 0x380;

wgCalcEngine* MakeNone(WGuide*) { return nullptr; }

class ModeField : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wgRegisterStandardEngines(nullptr);
        wgInstallEVlistFactory();
        const int kinds[] = {1, 0};
        // Registered so that the registry says the solver refines single modes.
        wgCalcEngineRegistry::Instance().Register(&wgRCalcEngine::cinfo_wgRCalcEngine, MakeNone, wgNullSolverOps(),
                                                  true, kFakeSolver, 0, "TFAKE", "Test Fake Solver", kinds, nullptr,
                                                  true, false, false);
    }
    void SetUp() override
    {
        // Floating-point flags raised by earlier tests (a deliberate 1/0)
        // would be reported by the first update as this test's fault.
        zrFPReset();
        zrerr().reset();
        wgEvalType = 1;
        guide.reset(new TestGuide(1));
    }
    void TearDown() override
    {
        engine.reset();
        guide.reset();
        zrerr().reset();
    }
    void MakeEngine(FakeModesEngine::Law law)
    {
        engine.reset(new FakeModesEngine(guide.get(), std::move(law)));
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    }
    wgSolverParms Parms(double lambda)
    {
        wgSolverParms p;
        p.solvid = kFakeSolver;
        p.lambda = lambda;
        return p;
    }
    // The engine's mode nearest n_eff at lambda, as a mode of a list.
    wgEval Solve(double lambda, double neff)
    {
        engine->SetCalcParms(Parms(lambda), nullptr);
        engine->UpdateEngine();
        wgEval start;
        start.SetEval(neff * neff, Parms(lambda));
        wgEval m(engine->FindRoot(start, wgRootIterLimit, 0));
        return m;
    }

    std::unique_ptr<TestGuide> guide;
    std::unique_ptr<FakeModesEngine> engine;
};

// One mode of fixed shape whose index follows n(λ).
FakeModesEngine::Law OneMode(double (*n)(double))
{
    return [n](double l) { return std::vector<FakeMode>{{n(l), 1, 0}}; };
}

double Cauchy(double l) { return 1.45 + 0.01 / (l * l); }

// ---------------------------------------------------------------- field lines

TEST_F(ModeField, FieldLinesEqualTheAnalyticField)
{
    const FakeMode shape{1.5, 0.8, 0.6};
    MakeEngine([shape](double) { return std::vector<FakeMode>{shape}; });
    wgEval m = Solve(1.55, 1.5);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    // Without a factor of its own the line is divided by the profile's
    // norm: sqrt(∫ Ex Hy dA) = sqrt(n (ca² + cb²) / 4) on the unit square.
    const double ownNorm = std::sqrt(shape.neff * (shape.ca * shape.ca + shape.cb * shape.cb) / 4);
    struct Row {
        const char* name;
        int cpt;
        bool vertical;
        double at, from, to;
        int nseg;
        bool engineFactor;
        cx factor;  // the engine's factor, when it has one
    };
    // clang-format off
    const Row rows[] = {
        {"Ex vertical, profile norm",       1, true,  0.3, 0.0, 1.0, 40, false, 0},
        {"Ez (imaginary) vertical",         3, true,  0.7, 0.1, 0.9, 16, false, 0},
        {"Hy horizontal, profile norm",     5, false, 0.4, 0.0, 1.0, 25, false, 0},
        {"Ey is zero",                      2, false, 0.5, 0.0, 1.0, 10, false, 0},
        {"Ex vertical, engine factor",      1, true,  0.25, 0.0, 1.0, 8, true, cx(2.0, 0.5)},
        {"Hy horizontal, engine factor",    5, false, 0.6, 0.2, 0.8, 12, true, cx(0.5, 0)},
        {"zero factor: the raw field",      1, true,  0.5, 0.0, 1.0, 10, true, cx(0, 0)},
        {"zero factor, horizontal",         3, false, 0.5, 0.0, 1.0, 10, true, cx(0, 0)},
        {"one segment: the two ends",       5, true,  0.5, 0.2, 0.6, 1, false, 0},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        engine->ownFactor = r.engineFactor;
        engine->factor = r.factor;
        wgEval mode(m);  // a fresh profile for each normalisation
        mode.profile.Reset();
        Array1d<cx> line;
        wgSetCalcEngine(mode.profile, engine.get());
        if (r.vertical)
            mode.profile.SetFieldLineX(line, r.cpt, r.at, r.from, r.to, r.nseg);
        else
            mode.profile.SetFieldLineY(line, r.cpt, r.at, r.from, r.to, r.nseg);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(line.get_lbd(), 0);
        ASSERT_EQ(line.get_ubd(), r.nseg);
        const cx f = r.engineFactor ? r.factor : cx(ownNorm);
        for (int i = 0; i <= r.nseg; ++i) {
            const double s = r.from + (r.to - r.from) * i / r.nseg;
            const double x = r.vertical ? r.at : s, y = r.vertical ? s : r.at;
            const double v = FakeField(shape, r.cpt - 1, x, y);
            const cx analytic = r.cpt == 3 ? cx(0, v) : cx(v, 0);
            const cx want = f == cx(0) ? analytic : analytic / f;
            EXPECT_TRUE(std::isfinite(line[i].real()) && std::isfinite(line[i].imag()));
            // An engine factor divides exactly; the profile's own norm is
            // integrated from its single-precision grid by the fourth-order
            // rule, good to a few parts in 1e7.
            const double tol = r.engineFactor ? 1e-12 : 1e-6 * std::abs(want) + 1e-12;
            EXPECT_NEAR(line[i].real(), want.real(), tol) << "point " << i;
            EXPECT_NEAR(line[i].imag(), want.imag(), tol) << "point " << i;
        }
    }
}

TEST_F(ModeField, FieldLineRefusals)
{
    MakeEngine(OneMode(Cauchy));
    const wgEval m = Solve(1.55, 1.45);
    struct Row {
        const char* name;
        int cpt, nseg;
        bool editGuide, vertical;
        const char* error;
    };
    const Row rows[] = {
        {"no segments, vertical", 1, 0, false, true, "bad nseg\n"},
        {"no segments, horizontal", 1, 0, false, false, "bad nseg\n"},
        {"absurd segment count", 1, 1 << 30, false, true, "bad nseg\n"},
        {"component 0", 0, 4, false, true, "unknown component"},
        {"component 7", 7, 4, false, false, "unknown component"},
        {"waveguide edited, vertical", 1, 4, true, true, "mode not up to date\n"},
        {"waveguide edited, horizontal", 1, 4, true, false, "mode not up to date\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        guide->structure = r.editGuide ? 9.0 : 1.0;
        engine->UpdateEngine();
        wgEval mode(m);
        Array1d<cx> line;
        wgSetCalcEngine(mode.profile, engine.get());
        const int before = engine->lines;
        if (r.vertical)
            mode.profile.SetFieldLineX(line, r.cpt, 0.5, 0, 1, r.nseg);
        else
            mode.profile.SetFieldLineY(line, r.cpt, 0.5, 0, 1, r.nseg);
        EXPECT_STREQ(zrerr().chars(), r.error);
        EXPECT_EQ(engine->lines, before) << "no field was computed";
    }
    zrerr().reset();
}

// ---------------------------------------------------------------- profiles

class PMLGuide : public TestGuide {
public:
    PMLGuide() : TestGuide(1) {}
    void GetSize(double& w, double& h) override
    {
        w = 10;
        h = 4;
    }
    void GetPMLPars(double& l, double& r, double& b, double& t) override
    {
        l = 1;
        r = 2;
        b = 0.5;
        t = 0.25;
    }
};

TEST_F(ModeField, ProfileGridFollowsTheSolverArithmetic)
{
    PMLGuide g;
    struct Row {
        const char* name;
        int solvid;
        double xmin, xmax, ymin, ymax;
    };
    const Row rows[] = {{"complex solver includes the absorbing layers", 8 | 3, -1, 12, -0.5, 4.25},
                        {"real solver: the guide's window", 3, 0, 10, 0, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgSolverParms p;
        p.solvid = r.solvid;
        const wgProfileGrid grid = wgGetProfileGrid(g, p, 30, 20);
        EXPECT_EQ(grid.nx, 30);
        EXPECT_EQ(grid.ny, 20);
        EXPECT_EQ(grid.xmin, r.xmin);
        EXPECT_EQ(grid.xmax, r.xmax);
        EXPECT_EQ(grid.ymin, r.ymin);
        EXPECT_EQ(grid.ymax, r.ymax);
    }
}

TEST_F(ModeField, ProfilesAreSharedNormalisedAndRefusedWhenBad)
{
    MakeEngine(OneMode(Cauchy));
    wgEval a = Solve(1.55, 1.45);
    a.profile.nx = 20;
    a.profile.ny = 20;
    wgSetCalcEngine(a.profile, engine.get());
    a.profile.Update();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_NE(a.profile.Profile(), nullptr);
    EXPECT_EQ(a.profile.engine, nullptr) << "the engine serves one update only";
    // Without an engine factor the profile's self-overlap is 1.
    // (to single precision: profiles are stored in floats)
    EXPECT_NEAR(std::abs(wgVMProfile::wgCalcVMPOverlap(*a.profile.Profile(), *a.profile.Profile(), 0) - cx(1)), 0,
                1e-6);
    EXPECT_EQ(a.profile.Profile()->normSq, cx(1));
    EXPECT_EQ(a.profile.Profile()->normState, 1);

    // A copy shares the field and needs no new build.
    wgEval b(a);
    EXPECT_EQ(b.profile.Profile(), a.profile.Profile());
    const int lines = engine->lines;
    wgSetCalcEngine(b.profile, engine.get());
    b.profile.Update();
    EXPECT_EQ(engine->lines, lines);
    a.profile.Reset();
    ASSERT_NE(b.profile.Profile(), nullptr) << "releasing one copy keeps the other";

    struct Row {
        const char* name;
        int nx;
        bool edit, keepsSample;
        const char* error;
    };
    // The edited case asks for another resolution, so that the held field
    // cannot simply be reused; it stays as it was.
    const Row rows[] = {{"nx 0", 0, false, false, "bad nx,ny values\n"},
                        {"absurd nx", 1 << 20, false, false, "bad nx,ny values\n"},
                        {"waveguide edited", 21, true, true, "unable to build profile\n"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        wgEval c(b);
        c.profile.nx = r.nx;
        guide->structure = r.edit ? 9.0 : 1.0;
        engine->UpdateEngine();
        wgSetCalcEngine(c.profile, engine.get());
        c.profile.Update();
        EXPECT_STREQ(zrerr().chars(), r.error);
        EXPECT_EQ(c.profile.Profile() != nullptr, r.keepsSample);
    }
    zrerr().reset();
    guide->structure = 1.0;
    engine->UpdateEngine();
    wgEval d(b);
    d.profile.engine = nullptr;
    d.profile.nx = 10;
    d.profile.Update();
    EXPECT_EQ(int(zrerr()), ZRERR_CODE) << "no engine is an internal error";
    zrerr().reset();
}

// Mode profiles live in the profile pool: modes with the same inputs share
// one profile found in the pool (not built again), a profile held by one
// mode alone is rebuilt in place, the pool's memory limit swaps mode
// profiles out and back bit for bit, and every reference goes back.
TEST_F(ModeField, ModeProfilesComeFromAndGoBackToThePool)
{
    MakeEngine(OneMode(Cauchy));
    char tmpl[] = "/tmp/modepoolXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string swapDir = std::string(tmpl) + "/swap";
    wgSetVMPSwapDir(swapDir.c_str());
    const wgVMPoolCounts start = wgGetVMPoolCounts();
    auto build = [&](wgEval& m, int n) {
        m.profile.nx = m.profile.ny = n;
        wgSetCalcEngine(m.profile, engine.get());
        m.profile.Update();
    };
    {
        wgEval a = Solve(1.55, 1.45), b = Solve(1.55, 1.45), other = Solve(1.60, 1.45);
        build(a, 40);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(wgGetVMPoolCounts().inUse, start.inUse + 1);
        const int lines = engine->lines;
        build(b, 40);  // solved separately, same inputs
        EXPECT_EQ(b.profile.Profile(), a.profile.Profile()) << "found in the pool";
        EXPECT_EQ(engine->lines, lines) << "not built again";
        EXPECT_EQ(a.profile.Profile()->refCount.load(), 2);

        // b shares it: a new resolution for b gives b a profile of its own.
        build(b, 30);
        ASSERT_NE(b.profile.Profile(), a.profile.Profile());
        EXPECT_EQ(a.profile.Profile()->refCount.load(), 1);
        EXPECT_EQ(b.profile.Profile()->grid.nx, 30);
        // Held by b alone: rebuilt in place at another resolution.
        wgVMProfile* own = b.profile.Profile();
        build(b, 36);
        EXPECT_EQ(b.profile.Profile(), own);
        EXPECT_EQ(own->grid.nx, 36);

        // A limit below two profiles: building the third swaps the oldest
        // out; reading it back gives the same field, bit for bit.
        Array2d<float> before, after;
        double lo, hi;
        a.profile.Profile()->MakeArray(before, WG_CPT_EX, true, &lo, &hi, false);
        const double one = a.profile.Profile()->MemSize();
        wgSetVMPMemoryLimit(1.5 * one);
        build(other, 40);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_TRUE(a.profile.Profile()->isSwapped()) << "the least recently used";
        EXPECT_LE(wgGetVMPoolCounts().inMemoryMB, 1.5 * one + other.profile.Profile()->MemSize() + 1e-9);
        a.profile.Profile()->MakeArray(after, WG_CPT_EX, true, &lo, &hi, false);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(after.get_ubd1(), before.get_ubd1());
        ASSERT_EQ(after.get_ubd2(), before.get_ubd2());
        int differ = 0;
        for (int i = before.get_lbd1(); i <= before.get_ubd1(); ++i)
            for (int j = before.get_lbd2(); j <= before.get_ubd2(); ++j) differ += before[i][j] != after[i][j];
        EXPECT_EQ(differ, 0);
        wgSetVMPMemoryLimit(0);
    }
    const wgVMPoolCounts end = wgGetVMPoolCounts();
    EXPECT_EQ(end.inUse, start.inUse) << "every mode gave its profile back";
    wgFreeSpareVMPs();
    EXPECT_EQ(wgGetVMPoolCounts().swapped, 0);
    EXPECT_NEAR(wgGetVMPoolCounts().heldMB, wgGetVMPoolCounts().inMemoryMB, 1e-9);
    wgSetVMPSwapDir("");
    rmdir(swapDir.c_str());
    rmdir(tmpl);
}

TEST_F(ModeField, OverlapTellsModesApart)
{
    // Orthogonal shapes overlap 0, a mode with itself 1 whatever its scale,
    // a 30° mixture cos 30°.
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    MakeEngine([=](double) {
        return std::vector<FakeMode>{{1.50, 1, 0}, {1.48, 0, 1}, {1.46, c30, s30}, {1.44, 3, 0}};
    });
    auto build = [&](double neff) {
        wgEval m = Solve(1.55, neff);
        m.profile.nx = m.profile.ny = 24;
        wgSetCalcEngine(m.profile, engine.get());
        m.profile.Update();
        return m;
    };
    const wgEval a = build(1.50), b = build(1.48), mix = build(1.46), big = build(1.44);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    // With H = n E the cross terms weigh the two indices: the overlap of
    // shapes at cos θ is cos θ (n1 + n2) / (2 sqrt(n1 n2)).
    auto expect = [](double cosine, double n1, double n2) { return cosine * (n1 + n2) / (2 * std::sqrt(n1 * n2)); };
    struct Row {
        const char* name;
        const wgEval *p, *q;
        double magnitude;
    };
    const Row rows[] = {{"itself", &a, &a, 1},
                        {"orthogonal shapes", &a, &b, 0},
                        {"30 degree mixture", &a, &mix, expect(c30, 1.50, 1.46)},
                        {"same shape, other scale and index", &a, &big, expect(1, 1.50, 1.44)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The profiles' quadrature (end-corrected, fourth order on 24
        // intervals) and their single-precision storage limit the agreement.
        EXPECT_NEAR(std::abs(wgProfileOverlap(*r.p->profile.Profile(), *r.q->profile.Profile())), r.magnitude, 1e-5);
    }
}

// ---------------------------------------------------------------- tracking

// Two coupled modes of the shapes a and b whose uncoupled indices cross at
// 1.55 µm: n_a - n_b = 2δ, δ = -S (λ - 1.55), coupling κ.  The supermodes
// n = 1.5 ± sqrt(δ² + κ²) anticross; far from 1.55 each is nearly a or b.
struct Crossing {
    double S, kappa;
    std::vector<FakeMode> operator()(double l) const
    {
        const double d = -S * (l - 1.55), r = std::sqrt(d * d + kappa * kappa);
        const double th = 0.5 * std::atan2(kappa, d);  // mixing angle of the upper mode
        return {{1.5 + r, std::cos(th), std::sin(th)}, {1.5 - r, -std::sin(th), std::cos(th)}};
    }
};

TEST_F(ModeField, TrackingKeepsTheFieldThroughAnAvoidedCrossing)
{
    const Crossing law{0.2, 1e-4};
    MakeEngine(law);
    const wgEval start = Solve(1.50, 1.51);  // the upper mode, nearly shape a
    ASSERT_EQ(int(zrerr()), 0);
    Vector<double> v;
    start.getEvec(v);
    ASSERT_GT(std::fabs(v[1]), 0.99);

    // At 1.60 µm the root nearest the start value is the upper mode, now
    // nearly shape b; the mode whose field stays shape a is the lower one.
    const std::vector<FakeMode> end = law(1.60);
    ASSERT_LT(std::fabs(end[0].neff - 1.51), std::fabs(end[1].neff - 1.51));
    const int before = engine->roots;
    const wgEval got = wgTrackMode(start, Parms(1.60), *engine);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_NE(got.solverParms.solvid, 0);
    EXPECT_GT(engine->roots - before, 1) << "the direct step must have been refused";
    EXPECT_DOUBLE_EQ(got.solverParms.lambda.GetValue(), 1.60);
    EXPECT_NEAR(std::sqrt(got.reval()), end[1].neff, 1e-12);
    Vector<double> w;
    got.getEvec(w);
    EXPECT_GT(std::fabs(w[1]), 0.99) << "the field kept its shape";
    ASSERT_NE(got.profile.Profile(), nullptr) << "the result carries its profile";
}

TEST_F(ModeField, TrackingEdgeCases)
{
    MakeEngine(OneMode(Cauchy));
    const wgEval m = Solve(1.55, 1.45);
    {
        SCOPED_TRACE("target at the mode's own wavelength: one root search");
        const int before = engine->roots;
        const wgEval got = wgTrackMode(m, Parms(1.55), *engine);
        EXPECT_EQ(engine->roots - before, 1);
        EXPECT_NEAR(got.reval(), m.reval(), 1e-15);
    }
    {
        SCOPED_TRACE("an engine that never finds a mode: thirteen reductions, empty, no error");
        engine->never = true;
        const int before = engine->roots;
        const wgEval got = wgTrackMode(m, Parms(1.60), *engine);
        EXPECT_EQ(got.solverParms.solvid, 0);
        EXPECT_EQ(int(zrerr()), 0);
        EXPECT_EQ(engine->roots - before, 13);
        engine->never = false;
    }
    {
        SCOPED_TRACE("a smooth mode is found in one step");
        const int before = engine->roots;
        const wgEval got = wgTrackMode(m, Parms(1.60), *engine);
        EXPECT_EQ(engine->roots - before, 1);
        EXPECT_NEAR(std::sqrt(got.reval()), Cauchy(1.60), 1e-12);
    }
}

// ---------------------------------------------------------------- mode data

TEST_F(ModeField, GroupIndexAndDispersionFollowThePhysics)
{
    const double c = 299792458.0;
    struct Row {
        const char* name;
        double (*n)(double);
        double dn, d2n;  // n' and n'' at 1.55 µm, analytic
    };
    const double l = 1.55;
    const Row rows[] = {
        {"Cauchy index 1.45 + 0.01/λ²", Cauchy, -0.02 / (l * l * l), 0.06 / (l * l * l * l)},
        {"constant index", [](double) { return 1.6; }, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MakeEngine(OneMode(r.n));
        wgEval m = Solve(l, r.n(l));
        m.profile.nx = m.profile.ny = 8;
        m.modedata.Update(*engine, wgMD_ALL);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_TRUE(m.modedata.mask & wgMD_DISPERSION);
        // n_g = n - λ dn/dλ; for the Cauchy index 1.45 + 0.03/λ² = 1.462487.
        const double ng = r.n(l) - l * r.dn;
        EXPECT_NEAR(m.modedata.neffg, ng, 1e-6);
        if (r.n == Cauchy) {
            EXPECT_NEAR(m.modedata.neffg, 1.462487, 1e-6);
        }
        // D = -(λ/c) d²n/dλ², with λ in µm and c in m/s: s/(µm m) = 1e12 s/km².
        const double D = -(l / c) * r.d2n * 1e12;
        if (D == 0) {
            EXPECT_NEAR(m.modedata.dispersion, 0, 1e-6);  // rounding of n only
        } else {
            EXPECT_NEAR(m.modedata.dispersion, D, 0.01 * std::fabs(D));
        }
    }
}

TEST_F(ModeField, ModeDataDoesOnlyWhatIsMissing)
{
    MakeEngine(OneMode(Cauchy));
    wgEval m = Solve(1.55, 1.45);
    m.profile.nx = m.profile.ny = 8;
    {
        SCOPED_TRACE("lossless guide, request alpha: no engine work");
        m.modedata.alpha = 0.3;
        m.modedata.Update(*engine, wgMD_ALPHA);
        EXPECT_EQ(m.modedata.alpha, 0);
        EXPECT_TRUE(m.modedata.mask & wgMD_ALPHA);
        EXPECT_EQ(engine->modeDataCalls, 0);
    }
    {
        SCOPED_TRACE("without bit 64 dispersion and group index stay");
        m.modedata.dispersion = 7;
        m.modedata.neffg = 8;
        const int roots = engine->roots;
        m.modedata.Update(*engine, wgMD_ALL_BUT_DISPERSION);
        EXPECT_EQ(m.modedata.dispersion, 7);
        EXPECT_EQ(m.modedata.neffg, 8);
        EXPECT_EQ(engine->roots, roots);
        EXPECT_EQ(engine->modeDataCalls, 1);
    }
    {
        SCOPED_TRACE("all; a second request does nothing");
        m.modedata.Update(*engine, wgMD_ALL);
        ASSERT_TRUE(m.modedata.mask & wgMD_DISPERSION);
        const int roots = engine->roots, calls = engine->modeDataCalls;
        m.modedata.mask |= wgMD_ALL;  // what the profile integrals would add
        m.modedata.Update(*engine, wgMD_ALL);
        EXPECT_EQ(engine->roots, roots);
        EXPECT_EQ(engine->modeDataCalls, calls);
    }
    {
        SCOPED_TRACE("a new eigenvalue clears the mask");
        m.SetEval(m.reval(), m.solverParms);
        EXPECT_EQ(m.modedata.mask, 0);
    }
}

}  // namespace

// ---------------------------------------------------------------- identity and orthogonality in a list

namespace {

constexpr int kListSolver = 0x381;  // the fake engine made by the list's cache
FakeModesEngine::Law listLaw;
FakeModesEngine* listEngine = nullptr;

wgCalcEngine* MakeListEngine(WGuide* g)
{
    listEngine = new FakeModesEngine(g, listLaw);
    return listEngine;
}

class ListFields : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wgRegisterStandardEngines(nullptr);
        wgInstallEVlistFactory();
        const int kinds[] = {1, 0};
        wgCalcEngineRegistry::Instance().Register(&wgRCalcEngine::cinfo_wgRCalcEngine, MakeListEngine,
                                                  wgNullSolverOps(), true, kListSolver, 0, "TFAKEL",
                                                  "Test Fake List Solver", kinds, nullptr, true, false, false);
    }
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
        wgEvalType = 1;
        guide.reset(new TestGuide(1));
        list = guide->List();
        list->svp.solvid = kListSolver;
        list->svp.lambda = 1.55;
        list->mlp.nx = 16;
        list->mlp.ny = 16;
    }
    void TearDown() override
    {
        keep.Release();
        guide.reset();
        zrerr().reset();
    }
    // A fresh engine for the law, kept by a foreign handle.
    void UseLaw(FakeModesEngine::Law law)
    {
        listLaw = std::move(law);
        keep.Release();
        guide->structure += 1;  // a new cache, so a new engine of this law
        keep.Attach(list);
        engine = static_cast<FakeModesEngine*>(keep.GetEngine(kListSolver));
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        engine->SetCalcParms(list->GetSolverParms(), nullptr);
        engine->UpdateEngine();
    }
    wgEval Solve(double neff)
    {
        wgEval start;
        start.SetEval(neff * neff, list->GetSolverParms());
        return wgEval(engine->FindRoot(start, wgRootIterLimit, 0));
    }
    ZRCommandElt Run(const char* name, const char* args) { return list->getPublishedElt(name, false).ExecuteFn(args); }

    std::unique_ptr<TestGuide> guide;
    wgEVlistImpl* list = nullptr;
    wgCalcEngineHandle keep;
    FakeModesEngine* engine = nullptr;
};

TEST_F(ListFields, IdentityFallsBackToTheFieldOverlap)
{
    // Shapes at angle θ to shape a overlap by cos θ (times a factor that
    // differs from 1 by 1e-9 for these indices).
    struct Row {
        const char* name;
        double dn;      // |Δβ| / k0
        double cosine;  // field overlap
        bool same, fieldsComputed;
    };
    const Row rows[] = {
        {"close index, overlap 0.995: the same mode", 5e-5, 0.995, true, true},
        {"close index, overlap 0.98: different", 5e-5, 0.98, false, true},
        {"index apart by 2e-4: different without fields", 2e-4, 0.9999, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const double th = std::acos(r.cosine);
        UseLaw([&](double) { return std::vector<FakeMode>{{1.5, 1, 0}, {1.5 - r.dn, std::cos(th), std::sin(th)}}; });
        const wgEval a = Solve(1.5), b = Solve(1.5 - r.dn);
        ASSERT_FALSE(a.SameEvec(b));
        const int lines = engine->lines;
        EXPECT_EQ(wgIsSameMode(engine, a, b, true), r.same);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(engine->lines > lines, r.fieldsComputed);
        // Through the list: a duplicate is refused and names the stored mode.
        list->Clear();
        wgEval ca(a), cb(b);
        EXPECT_EQ(list->AddEval(ca, true, true), 1);
        EXPECT_EQ(list->AddEval(cb, true, true), r.same ? -1 : 2);
        EXPECT_EQ(list->lastIndex, r.same ? 1 : 2);
    }
}

TEST_F(ListFields, ListUpdatersVisitActiveModesOnce)
{
    UseLaw([](double) { return std::vector<FakeMode>{{1.50, 1, 0}, {1.48, 0, 1}, {1.46, 1, 1}}; });
    for (double n : {1.50, 1.48, 1.46}) {
        wgEval m = Solve(n);
        ASSERT_GT(list->AddEval(m, true, true), 0);
    }
    list->mlp.autorun = false;  // the modes are given, not searched
    list->Mode(2).state = wgActiveEVtype::INACTIVE;
    list->overlapData.alloc(2, 2);
    struct Step {
        const char* name;
        int nx;
        bool rebuilt;
    };
    const Step steps[] = {{"first update builds the active profiles", 16, true},
                          {"unchanged: nothing rebuilt", 16, false},
                          {"new resolution: rebuilt", 20, true}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        list->mlp.nx = st.nx;
        const int lines = engine->lines;
        list->profiles.Update(nullptr);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(engine->lines > lines, st.rebuilt);
        EXPECT_EQ(list->overlapData.get_rows(), 0) << "cached overlaps dropped";
        for (int i : {1, 3}) {
            ASSERT_NE(list->Mode(i).eval.profile.Profile(), nullptr);
            EXPECT_EQ(list->Mode(i).eval.profile.Profile()->grid.nx, st.nx);
        }
        EXPECT_EQ(list->Mode(2).eval.profile.Profile(), nullptr) << "inactive modes get no profile";
    }
    // Synthetic propagation constants: the guide is lossless, so alpha is 0
    // without the engine's mode data, for the active modes only.
    for (int i = 1; i <= 3; ++i) list->Mode(i).eval.modedata.alpha = 0.7;
    list->synthBetas.Update(nullptr);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(engine->modeDataCalls, 0);
    EXPECT_EQ(list->Mode(1).eval.modedata.alpha, 0);
    EXPECT_EQ(list->Mode(2).eval.modedata.alpha, 0.7);
    EXPECT_EQ(list->Mode(3).eval.GetBetaWithLoss().imag(), 0);
}

TEST_F(ListFields, OrthogonalityErrorThroughTheCommands)
{
    const double t = 0.3;  // the third mode leans towards both others
    UseLaw([t](double) { return std::vector<FakeMode>{{1.50, 1, 0}, {1.48, 0, 1}, {1.46, std::cos(t), std::sin(t)}}; });
    for (double n : {1.50, 1.48, 1.46}) {
        wgEval m = Solve(n);
        ASSERT_GT(list->AddEval(m, true, true), 0);
    }
    ASSERT_EQ(list->NModes(), 3);
    auto weigh = [](double c, double n1, double n2) { return c * (n1 + n2) / (2 * std::sqrt(n1 * n2)); };
    struct Row {
        const char* name;
        int states[3];
        const char* args;
        double want;        // evlisterr afterwards
        const char* error;  // or null
    };
    const double all = std::max(weigh(std::cos(t), 1.50, 1.46), weigh(std::sin(t), 1.48, 1.46));
    const Row rows[] = {
        {"all usable: the largest off-diagonal pair", {1, 0, 1}, "0", all, nullptr},
        {"states 1, 2, 1: only the pair (1, 3)", {1, 2, 1}, "0", weigh(std::cos(t), 1.50, 1.46), nullptr},
        {"one usable mode: nothing to compare",
         {2, 2, 1},
         "0",
         weigh(std::cos(t), 1.50, 1.46),
         "found no consistent modes"},
        {"no argument", {1, 1, 1}, "", weigh(std::cos(t), 1.50, 1.46), "arg 'dospecial' missing in calcevlisterr\n"},
        {"two arguments",
         {1, 1, 1},
         "0, 1",
         weigh(std::cos(t), 1.50, 1.46),
         "calcevlisterr takes at most 1 argument (dospecial); 2 given\n"},
        {"special overlaps the engine lacks",
         {1, 1, 1},
         "1",
         weigh(std::cos(t), 1.50, 1.46),
         "wgRCalcEngine does not support Special Complete joint method\n"},
        {"all usable again: a request that succeeds", {1, 0, 1}, "0", all, nullptr},
    };
    // evlisterr is the result of the last request to compute it: after a
    // failed one it answers with that failure, never with the value of the
    // request before (a call with more arguments than the command names is
    // refused as such and never was a request).
    std::string lastFailure;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        for (int i = 0; i < 3; ++i) list->Mode(i + 1).state = r.states[i];
        Run("calcevlisterr", r.args);
        const std::string said = zrerr().chars();
        EXPECT_EQ(said, r.error ? r.error : "");
        if (said.find(" takes at most ") == std::string::npos) lastFailure = said;
        zrerr().reset();
        double e = -1;
        ZRCommandElt v = list->getPublishedElt("evlisterr", false);
        const std::string read = zrerr().chars();
        zrerr().reset();
        EXPECT_EQ(read, lastFailure);
        if (!lastFailure.empty()) continue;
        ASSERT_TRUE(SafeCast(e, v.getScalarPtr(), v.getType()));
        // Overlaps of pooled profiles: single-precision fields and the
        // fourth-order rule on 16 intervals.
        EXPECT_NEAR(e, r.want, 2e-5);
    }
    zrerr().reset();
    Matrix<cx> o;
    for (int i = 1; i <= 3; ++i) list->Mode(i).state = 1;
    list->CalcOverlapMatrix(o, false);
    ASSERT_EQ(o.get_rows(), 3);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(std::abs(o[i][i]), 1, 1e-6) << "normalised modes";
    EXPECT_NEAR(std::abs(o[1][2]), 0, 1e-6);
}

}  // namespace

namespace {

// The published profile of a mode, driven by command strings through the
// mode list as a user would type them.
TEST_F(ListFields, ProfileCommandsThroughTheModeList)
{
    const FakeMode shape{1.50, 1, 0};
    UseLaw([shape](double) { return std::vector<FakeMode>{shape}; });
    wgEval solved = Solve(1.50);
    ASSERT_GT(list->AddEval(solved, true, true), 0);
    list->mlp.autorun = false;
    wgEVprofile& prof = list->Mode(1).eval.profile;
    auto run = [&](const char* path, const char* args) { return list->getPublishedElt(path, false).ExecuteFn(args); };

    ZRCommandElt nx = list->getPublishedElt("list[1].profile.nx", false);
    ASSERT_TRUE(nx.SetVal(24.0));
    run("list[1].profile.update", "");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_NE(prof.Profile(), nullptr);
    EXPECT_EQ(prof.Profile()->grid.nx, 24) << "the resolution set through the command language";
    EXPECT_EQ(prof.engine, nullptr);

    // The built profile's field read back through "data".
    ZRCommandElt arr = run("list[1].profile.data.getfieldarray", "1");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(arr.getType(), ZRCMD_OBJECT);
    auto* fa = static_cast<VMPFieldArray*>(arr.getScalarPtr());
    EXPECT_EQ(fa->fieldarray.get_ubd1(), 24);

    // A field line: the analytic field divided by the profile's norm.
    run("list[1].profile.setfieldlinex", "1,0.3,0,1,10");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const double norm = std::sqrt(std::abs(prof.Profile()->normFactorSq));
    for (int i = 0; i <= 10; i += 5) {
        const std::string at = "list[1].profile.fieldline[" + std::to_string(i) + "]";
        ZRCommandElt v = list->getPublishedElt(at.c_str(), false);
        ASSERT_TRUE(v.alloced()) << at;
        std::complex<double> z;
        ASSERT_TRUE(SafeCast(z, v.getScalarPtr(), v.getType()));
        EXPECT_NEAR(z.real(), FakeField(shape, 0, 0.3, i / 10.0) / norm, 1e-9) << at;
    }

    run("list[1].profile.unalloc", "");
    EXPECT_EQ(prof.Profile(), nullptr);
    EXPECT_FALSE(list->getPublishedElt("list[1].profile.data", false).alloced()) << "no data after unalloc";
    zrerr().reset();

    // nx 0: refused, nothing held.
    ASSERT_TRUE(list->getPublishedElt("list[1].profile.nx", false).SetVal(0.0));
    run("list[1].profile.update", "");
    EXPECT_STREQ(zrerr().chars(), "bad nx,ny values\n");
    EXPECT_EQ(prof.Profile(), nullptr);
    zrerr().reset();

    // A mode reached outside a list has no engine to build with.
    wgEval alone(solved);
    alone.getPublishedElt("profile.update", false).ExecuteFn("");
    EXPECT_STREQ(zrerr().chars(), "cannot evaluate this profile");
    EXPECT_EQ(alone.profile.Profile(), nullptr);
    zrerr().reset();
}

}  // namespace
