// The fibre engines against the physics of a step-index fibre: the LP01
// root of u J1(u)/J0(u) = w K1(w)/K0(w) solved here with the standard
// library's Bessel functions, the continuity of the transverse and the
// longitudinal field at the core boundary (the latter holds only at the
// root), unit power flux, and the Gaussian beam's closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/fibre/fibreengines.h"
#include "tessolan/fibre/wgbessel.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrerror.h"

namespace {

const double kLambda = 1.55, kK0 = 2 * M_PI / kLambda;

double Bisect(const std::function<double(double)>& f, double lo, double hi)
{
    const bool negLo = f(lo) < 0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(mid) < 0) == negLo ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The exact LP01 root in w (then u = sqrt(V^2 - w^2)): parametrised by w
// the root stays resolvable for small V, where u lies within w^2/2V of V.
double ExactU(double V)
{
    const auto f = [V](double w) {
        const double u = std::sqrt(V * V - w * w);
        return u * std::cyl_bessel_j(1, u) / std::cyl_bessel_j(0, u) -
               w * std::cyl_bessel_k(1, w) / std::cyl_bessel_k(0, w);
    };
    // f > 0 as w -> 0 (u -> V, below the first zero of J0 for V < 2.4048),
    // f < 0 as u -> 0; for larger V start at the J0 zero's far side.
    const double uHi = std::min(V, 2.404825557695773) * (1 - 1e-12);
    return std::sqrt(V * V - std::pow(Bisect(f, std::sqrt(V * V - uHi * uHi), V * (1 - 1e-12)), 2));
}

wgLayer Ring(double size, double n)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    return l;
}

zrRefPtr<FWGuide> StepFibre(double a, double n1, double n2, int subtype = FWGuide::STEP)
{
    zrRefPtr<FWGuide> f(new FWGuide);
    f->AppendLayer(Ring(a, n1));
    f->AppendLayer(Ring(20.0, n2));
    f->subtype = subtype;
    return f;
}

wgSolverParms Parms(int solvid)
{
    wgSolverParms p;
    p.solvid = solvid;
    p.lambda = kLambda;
    return p;
}

std::vector<wgEval>& Found()
{
    static std::vector<wgEval> m;
    return m;
}
bool Sink(const wgEval& m, int, wgBasisSetContext*)
{
    Found().push_back(m);
    return true;
}

class Fibre : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        Found().clear();
    }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(Fibre, BesselApproximationsAgreeWithTheStandardLibrary)
{
    const struct {
        const char* name;
        double (*mine)(double);
        std::function<double(double)> ref;
    } rows[] = {
        {"J0", BesselJ0, [](double x) { return std::cyl_bessel_j(0.0, x); }},
        {"J1", BesselJ1, [](double x) { return std::cyl_bessel_j(1.0, x); }},
        {"I0", BesselI0, [](double x) { return std::cyl_bessel_i(0.0, x); }},
        {"I1", BesselI1, [](double x) { return std::cyl_bessel_i(1.0, x); }},
        {"K0", BesselK0, [](double x) { return std::cyl_bessel_k(0.0, x); }},
        {"K1", BesselK1, [](double x) { return std::cyl_bessel_k(1.0, x); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        double worst = 0;
        // Dense enough to see every branch change (3.75, 2, 8) from both sides.
        for (double x = 0.01; x <= 20.0 + 1e-12; x += 0.0137) {
            const double f = row.ref(x);
            worst = std::max(worst, std::fabs(row.mine(x) - f) / std::max(1.0, std::fabs(f)));
        }
        EXPECT_LE(worst, 1e-6);
    }
    // The odd functions change sign with x.
    EXPECT_DOUBLE_EQ(BesselJ1(-3.3), -BesselJ1(3.3));
    EXPECT_DOUBLE_EQ(BesselI1(-4.2), -BesselI1(4.2));
    EXPECT_DOUBLE_EQ(BesselJ1(-9.1), -BesselJ1(9.1));
}

// The engine's root is bounded by its polynomial Bessel functions: their
// relative error of a few 1e-7 moves u by less than 2e-7 over this table.
TEST_F(Fibre, StepIndexRootFollowsTheLPEquation)
{
    const double a = 4.1, n2 = 1.4447;
    const struct {
        const char* name;
        double V, published;  // u, 0 where only the test's own root counts
    } rows[] = {
        {"V = 2", 2.0, 1.5281840},
        {"V = 1", 1.0, 0.9793108},
        {"V = 10 (first root only)", 10.0, 2.1845188},
        {"V = 0.5 (below the scan's last sample)", 0.5, 0},
        {"V = 0.9", 0.9, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const double n1 = std::sqrt(n2 * n2 + std::pow(row.V / (kK0 * a), 2));
        zrRefPtr<FWGuide> f = StepFibre(a, n1, n2);
        wgSMFEngine e(f.get());
        e.SetCalcParms(Parms(2 | 0x30), nullptr);
        e.FindRoot1(1);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(e.rootFound, 1);
        EXPECT_NEAR(e.vNumber, row.V, 1e-12);
        const double exact = ExactU(row.V);
        EXPECT_NEAR(e.uCore, exact, 2e-7);
        if (row.published) {
            EXPECT_NEAR(exact, row.published, 6e-8);
        }
        EXPECT_NEAR(e.GetBetaSq() / (kK0 * kK0 * n1 * n1 - e.uCore * e.uCore / (a * a)), 1, 1e-12);
        // beta^2 of the exact root, to the bound the root carries.
        const double exactB2 = kK0 * kK0 * n1 * n1 - exact * exact / (a * a);
        EXPECT_NEAR(e.GetBetaSq() / exactB2, 1, 1e-7);
    }
    // b = 1 - u^2/V^2 at V = 2, the figure of the normalised-frequency charts.
    EXPECT_NEAR(1 - std::pow(ExactU(2.0) / 2.0, 2), 0.4161634, 1e-7);
}

TEST_F(Fibre, StandardSingleModeFibre)
{
    const double a = 4.1, n1 = 1.4504, n2 = 1.4447;
    zrRefPtr<FWGuide> f = StepFibre(a, n1, n2);
    wgSMFEngine e(f.get());
    e.SetCalcParms(Parms(2 | 0x30), nullptr);
    e.FindModes(wgZidodParms(), nullptr, Sink, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(Found().size(), 2u);  // the two polarisations, degenerate
    const double V = kK0 * a * std::sqrt(n1 * n1 - n2 * n2), u = ExactU(V);
    const double neff = std::sqrt(n1 * n1 - std::pow(u / (kK0 * a), 2));
    for (const wgEval& m : Found()) {
        const double got = std::sqrt(m.rawReal()) / kK0;
        // The root's bound of 2e-7 in u moves n_eff by 2 u du / (2 n (k0 a)^2)
        // ~ 2e-9: the agreement is far inside 1e-7.
        EXPECT_NEAR(got, neff, 1e-8);
        EXPECT_GT(got, n2);
        EXPECT_LT(got, n1);
        EXPECT_EQ(m.solverParms.solvid, 2 | 0x30);
    }
    EXPECT_EQ(Found()[0].modedata.tefrac, 100);
    EXPECT_EQ(Found()[1].modedata.tefrac, 0);
    EXPECT_EQ(Found()[0].engineIntsA[1], 1);
    EXPECT_EQ(Found()[1].engineIntsA[1], 2);
}

TEST_F(Fibre, StepIndexFieldsAreContinuousAndCarryUnitPower)
{
    const double a = 4.1, n1 = 1.4504, n2 = 1.4447;
    zrRefPtr<FWGuide> f = StepFibre(a, n1, n2);
    wgSMFEngine e(f.get());
    e.SetCalcParms(Parms(2 | 0x30), nullptr);
    e.FindRoot1(1);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const double in = a * (1 - 1e-12), out = a * (1 + 1e-12), phi = 0.3;
    const double Ex = e.FieldComp(in, phi, wgFC_EX);
    EXPECT_NEAR(e.FieldComp(out, phi, wgFC_EX) / Ex, 1, 1e-9);
    // The slope (and so Ez) matches across r = a only at the root.
    const double Ez = e.FieldComp(in, phi, wgFC_EZ);
    EXPECT_NEAR(e.FieldComp(out, phi, wgFC_EZ) / Ez, 1, 1e-6);
    EXPECT_EQ(e.FieldComp(0, 0, wgFC_EZ), 0);
    // Unit power: the integral of Ex Hy over the cross-section.
    double P = 0;
    const int N = 20000;
    const double rMax = 12 * a, h = rMax / N;
    for (int i = 0; i <= N; ++i) {
        const double r = i * h, w = (i == 0 || i == N) ? 1 : (i % 2 ? 4 : 2);
        P += w * e.FieldComp(r, 0, wgFC_EX) * e.FieldComp(r, 0, wgFC_HY) * 2 * M_PI * r;
    }
    P *= h / 3;
    EXPECT_NEAR(P, 1, 1e-5);

    // Polarisation 2 is polarisation 1 turned by 90 degrees.
    wgSMFEngine e2(f.get());
    e2.SetCalcParms(Parms(2 | 0x30), nullptr);
    e2.FindRoot1(2);
    const struct {
        const char* name;
        int code2, code1;
        double sign;
    } rows[] = {{"Ey = Ex", wgFC_EY, wgFC_EX, 1},
                {"Hx = -Hy", wgFC_HX, wgFC_HY, -1},
                {"Ez", wgFC_EZ, wgFC_EZ, 1},
                {"Hz", wgFC_HZ, wgFC_HZ, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (double r : {0.5 * a, 1.5 * a})
            for (double p : {0.2, 1.1, 2.5}) {
                const double got = e2.FieldComp(r, p + M_PI / 2, row.code2);
                const double want = row.sign * e.FieldComp(r, p, row.code1);
                EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want)));
            }
    }
    EXPECT_EQ(e2.FieldComp(0.5 * a, 0.2, wgFC_EX), 0);
    EXPECT_EQ(e.FieldComp(0.5 * a, 0.2, wgFC_EY), 0);
}

TEST_F(Fibre, AmplitudeLineSamplesTheFieldThroughTheAxis)
{
    const double a = 4.1;
    zrRefPtr<FWGuide> f = StepFibre(a, 1.4504, 1.4447);
    wgSMFEngine e(f.get());
    e.SetCalcParms(Parms(2 | 0x30), nullptr);
    e.FindRoot1(1);
    double W = 0, H = 0;
    f->GetSize(W, H);
    wgFieldLineDataR line;
    line.Alloc(4);
    e.AmplitudeLine(W / 2, H / 2 - 2 * a, H / 2 + 2 * a, 4, line, wgFC_ALL);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NEAR(line.comp[0][2], e.FieldComp(0, 0, wgFC_EX), 1e-15);  // the axis
    EXPECT_NEAR(line.comp[0][0], e.FieldComp(2 * a, 0, wgFC_EX), 1e-15);
    EXPECT_NEAR(line.comp[0][1], line.comp[0][3], 1e-14);  // symmetric about the axis
    EXPECT_EQ(line.comp[2][2], 0);                         // Ez on the axis
    EXPECT_FALSE(line.imag[0]);
    EXPECT_TRUE(line.imag[2]);
    EXPECT_TRUE(line.imag[5]);
    // n = 0: the single point y0.
    wgFieldLineDataR one;
    one.Alloc(0);
    e.AmplitudeLine(W / 2, H / 2, H / 2 + 1, 0, one, wgFC_EX);
    EXPECT_NEAR(one.comp[0][0], e.FieldComp(0, 0, wgFC_EX), 1e-15);
}

TEST_F(Fibre, CharacteristicFunctionAtTrialValues)
{
    const double a = 4.1, n1 = 1.4504, n2 = 1.4447;
    zrRefPtr<FWGuide> f = StepFibre(a, n1, n2);
    wgSMFEngine e(f.get());
    e.SetCalcParms(Parms(2 | 0x30), nullptr);
    e.BuildW(std::pow(1.0001 * n1 * kK0, 2));  // above the core: no u
    EXPECT_EQ(e.work[1][1], 1000);
    e.BuildW(std::pow(0.9999 * n2 * kK0, 2));  // below the cladding: no w
    EXPECT_EQ(e.work[1][1], 1);
    // The root polished through the engine's W agrees with the scan.
    e.FindRoot1(1);
    const double b2 = e.GetBetaSq();
    e.BuildW(b2);
    EXPECT_LT(std::fabs(e.work[1][1]), 1e-6);
}

TEST_F(Fibre, RefusalsAndWrongGuides)
{
    const struct {
        const char* name;
        std::function<void()> run;
        const char* message;  // null: a code error (507)
    } rows[] = {
        {"SMF on a slice guide",
         [] {
             zrRefPtr<RWGuide> g(new RWGuide);
             wgSMFEngine e(g.get());
             EXPECT_EQ(e.coreRadius, 0);
             EXPECT_EQ(e.nCore, 0);
             EXPECT_EQ(e.nClad, 0);
         },
         nullptr},
        {"GMF on a slice guide",
         [] {
             zrRefPtr<RWGuide> g(new RWGuide);
             wgGMFEngine e(g.get());
             EXPECT_EQ(e.nCore, 0);
             EXPECT_EQ(e.fibre(), nullptr);
         },
         nullptr},
        {"SMF on three rings",
         [] {
             zrRefPtr<FWGuide> f = StepFibre(4.1, 1.45, 1.44);
             f->AppendLayer(Ring(5, 1.0));
             wgSMFEngine e(f.get());
         },
         "Waveguide is not of the right form for SMF Solver"},
        {"GMF on a step fibre",
         [] {
             zrRefPtr<FWGuide> f = StepFibre(4.1, 1.45, 1.44);
             wgGMFEngine e(f.get());
         },
         "Tried to use the Gaussian Mode Solver with wrong fibre sub-type"},
        {"zero-width ring",
         [] {
             zrRefPtr<FWGuide> f = StepFibre(4.1, 1.45, 1.44);
             f->layer(2).size = 0.0;
             wgSMFEngine e(f.get());
             e.SetCalcParms(Parms(2 | 0x30), nullptr);
             e.BuildW(1.0);
             EXPECT_FALSE(e.wReady);
         },
         "unable to compute FWGuide with zero width layer\n"},
        {"no guidance (n1 = n2): no root, no mode",
         [] {
             zrRefPtr<FWGuide> f = StepFibre(4.1, 1.44, 1.44);
             wgSMFEngine e(f.get());
             e.SetCalcParms(Parms(2 | 0x30), nullptr);
             e.FindModes(wgZidodParms(), nullptr, Sink, nullptr);
             EXPECT_TRUE(Found().empty());
         },
         "Bracketing failure in FWGuide routine\n"},
        {"Gaussian of zero width",
         [] {
             zrRefPtr<FWGuide> f = StepFibre(4.1, 1.45, 1.44, FWGuide::GAUSS);
             f->gaus_sigma = 0.0;
             wgGMFEngine e(f.get());
             e.SetCalcParms(Parms(5 | 0x30), nullptr);
             e.FindModes(wgZidodParms(), nullptr, Sink, nullptr);
             EXPECT_TRUE(Found().empty());
         },
         "Gaussian Mode Fiber Solver: the Gaussian width must be positive\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        Found().clear();
        row.run();
        if (row.message)
            EXPECT_STREQ(zrerr().chars(), row.message);
        else
            EXPECT_EQ(int(zrerr()), 507);
    }
}

TEST_F(Fibre, GaussianModeIsThePlaneWaveOfTheCore)
{
    const double n1 = 1.46, sigma = 3.7;
    zrRefPtr<FWGuide> f = StepFibre(4.1, n1, 1.44, FWGuide::GAUSS);
    f->gaus_sigma = sigma;
    f->gaus_neff = 1.2;  // not consulted
    const struct {
        const char* name;
        int solvid;
        size_t modes;
    } rows[] = {{"x only", 5 | 0x10, 1}, {"both", 5 | 0x30, 2}, {"y only", 5 | 0x20, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Found().clear();
        wgGMFEngine e(f.get());
        e.SetCalcParms(Parms(row.solvid), nullptr);
        e.FindModes(wgZidodParms(), nullptr, Sink, nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(Found().size(), row.modes);
        for (const wgEval& m : Found()) EXPECT_EQ(m.rawReal(), (n1 * kK0) * (n1 * kK0));
        EXPECT_EQ(Found()[0].modedata.tefrac, row.solvid & 0x10 ? 100 : 0);
        EXPECT_NEAR(e.betaSqMax, std::pow(1.0001 * n1 * kK0, 2), 1e-9);
    }
    wgGMFEngine e(f.get());
    e.SetCalcParms(Parms(5 | 0x30), nullptr);
    EXPECT_DOUBLE_EQ(e.FieldComp(sigma, wgFC_EX), std::exp(-1.0));
    EXPECT_DOUBLE_EQ(e.FieldComp(0, wgFC_EX), 1.0);
    EXPECT_DOUBLE_EQ(e.FieldComp(sigma, wgFC_HY), n1 * wgInvZ0 * std::exp(-1.0));
    EXPECT_EQ(e.FieldComp(1.0, wgFC_EZ), 0);
    EXPECT_EQ(e.FieldComp(1.0, wgFC_HZ), 0);
    e.BuildW((n1 * kK0) * (n1 * kK0));
    EXPECT_EQ(e.work[1][1], 0);
}

TEST_F(Fibre, RegisteredUnderTheirNames)
{
    tsRegisterCalcEngines(nullptr);
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    const struct {
        const char* name;
        int id;
        const char* display;
    } rows[] = {{"SMF", 2, "SMF Fiber Solver"}, {"GMF", 5, "Gaussian Mode Fiber Solver"}};
    zrRefPtr<FWGuide> f = StepFibre(4.1, 1.45, 1.44);
    zrRefPtr<RWGuide> r(new RWGuide);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const wgCalcEngineInfo& e = reg.FindByName(row.name);
        EXPECT_EQ(e.id, row.id);
        EXPECT_TRUE(e.available);
        EXPECT_EQ(e.defaultOptions, 0x30);
        EXPECT_STREQ(e.displayName.Chars(), row.display);
        EXPECT_TRUE(e.SupportsWGuide(*f));
        EXPECT_FALSE(e.SupportsWGuide(*r));
        EXPECT_EQ(reg.ParseSolverName(row.name), row.id);
    }
}

}  // namespace
