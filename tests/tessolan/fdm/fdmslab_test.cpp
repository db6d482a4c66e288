// The engine on the silicon slab (SiO2 2 um / Si 0.22 um / SiO2 2 um, one
// slice, solved along y): the fundamental TE and TM n_eff against the
// slab's dispersion relation, computed here and by an independent script,
// with the error falling at every halving of the step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "tessolan/fdm/fdmenginetest.h"

using namespace fdmtest;

namespace {

const double kSi = 3.476, kOx = 1.444, kCore = 0.22, kLambda = 1.55;
// The analytic values quoted for this slab.
const double kTE0 = 2.8477822434, kTM0 = 2.0533196788;

// Fundamental n_eff of the symmetric slab from its even dispersion relation
// tan(kappa d / 2) = r gamma / kappa, by bisection in kappa d / 2 < pi / 2;
// epsCore the core's (real) permittivity.
double SlabNeff(bool tm, double epsCore = kSi * kSi)
{
    const double k0 = 2 * M_PI / kLambda, v = k0 * std::sqrt(epsCore - kOx * kOx);
    const double r = tm ? epsCore / (kOx * kOx) : 1.0;
    auto f = [&](double kap) { return std::tan(kap * kCore / 2) - r * std::sqrt(v * v - kap * kap) / kap; };
    double lo = 1e-12, hi = std::min(v, M_PI / kCore * (1 - 1e-15));
    for (int it = 0; it < 300; ++it) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) > 0 ? hi : lo) = mid;
    }
    const double kap = 0.5 * (lo + hi);
    return std::sqrt(k0 * k0 * epsCore - kap * kap) / k0;
}

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

// The script's "TE0 x" / "TM0 y" lines; false when python3 cannot run it.
bool ScriptNeff(double& te, double& tm)
{
    const std::string cmd = std::string("python3 '") + ZR_SOURCE_DIR + "/tests/slab_modes.py' 2>/dev/null";
    std::unique_ptr<FILE, PipeCloser> p(popen(cmd.c_str(), "r"));
    if (!p) return false;
    char name[2][8] = {{0}, {0}};
    double v[2] = {0, 0};
    const int got = std::fscanf(p.get(), "%7s %lf %7s %lf", name[0], &v[0], name[1], &v[1]);
    const int status = pclose(p.release());
    if (got != 4 || status != 0) return false;
    if (std::string(name[0]) != "TE0" || std::string(name[1]) != "TM0") return false;
    te = v[0];
    tm = v[1];
    return true;
}

// The engine's fundamental on the one-slice slab at ny steps along y; the
// core of permittivity coreEps absorbs with coreLossCM (1/cm) when that is
// set.
double EngineNeff(int ny, bool tm, double coreLossCM = 0, double coreEps = kSi * kSi)
{
    zrRefPtr<RWGuide> g = MakeGuide({{1.0, {{kOx * kOx, 2.0}, {coreEps, kCore}, {kOx * kOx, 2.0}}}});
    if (coreLossCM != 0) g->slice(1).slab->layer(2).alphaCM = zrParameter<double>(coreLossCM);
    Sink::Reset();
    wgFDMEngineR e(g.get());
    e.SetCalcParms(Parms(tm ? 0x20 : 0x10, "V1 4 " + std::to_string(ny) + (tm ? " 2 2" : " 2 1"), kLambda), nullptr);
    // A run along one direction takes its polarisation from the list's
    // lowest TE fraction.
    wgZidodParms z = Zidod(1, 4, ny);
    z.mintefrac = tm ? 0 : 100;
    e.FindModes(z, nullptr, Sink::Take, nullptr);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    if (Sink::modes().empty()) return 0;
    return std::sqrt(Sink::modes()[0].rawReal()) / (2 * M_PI / kLambda);
}

TEST(FdmSlab, ReferenceAgreesWithTheScriptAndTheQuotedValues)
{
    EXPECT_NEAR(SlabNeff(false), kTE0, 1e-9);
    EXPECT_NEAR(SlabNeff(true), kTM0, 1e-9);
    double te = 0, tm = 0;
    if (!ScriptNeff(te, tm)) GTEST_SKIP() << "python3 could not run tests/slab_modes.py";
    EXPECT_NEAR(te, kTE0, 1e-9);
    EXPECT_NEAR(tm, kTM0, 1e-9);
}

TEST(FdmSlab, EngineConvergesToTheAnalyticModes)
{
    struct Row {
        const char* name;
        bool tm;
        double tol;  // at ny 2000
    };
    const Row rows[] = {{"TE0", false, 5e-4}, {"TM0", true, 2e-3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        const double exact = SlabNeff(r.tm);
        const int grids[3] = {500, 1000, 2000};
        double err[3];
        for (int k = 0; k < 3; ++k) {
            const double n = EngineNeff(grids[k], r.tm);
            std::printf("%s ny %d: n_eff %.10f, error %.3e\n", r.name, grids[k], n, n - exact);
            err[k] = std::fabs(n - exact);
        }
        EXPECT_LT(err[2], r.tol);
        EXPECT_GE(err[0] / err[1], 2.5);
        EXPECT_GE(err[1] / err[2], 2.5);
    }
    zrerr().reset();
}

// The real engine solves the lossless guide of the permittivities' real
// parts: a core of index n absorbing with kappa has eps = (n + i kappa)^2,
// whose real part n^2 - kappa^2 is the slab the modes must be those of.  A
// strong absorber (kappa 0.7) moves the TM mode by far more than the grid's
// error if a coefficient, or a mean over the cells the core's faces cut, is
// taken from the lossy samples themselves.
TEST(FdmSlab, RealEngineSolvesTheLosslessGuideOfTheRealPermittivity)
{
    const double k0 = 2 * M_PI / kLambda, kappa = 0.7;
    const double lossCM = 2 * k0 * kappa * 1e4;  // alpha = 2 k0 kappa, 1/um to 1/cm
    const double epsRe = kSi * kSi - kappa * kappa;
    struct Row {
        const char* name;
        bool tm;
    };
    const Row rows[] = {{"TE0", false}, {"TM0", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        const double ref = EngineNeff(1000, r.tm) - SlabNeff(r.tm);
        const double lossless = EngineNeff(1000, r.tm, 0, epsRe) - SlabNeff(r.tm, epsRe);
        const double got = EngineNeff(1000, r.tm, lossCM) - SlabNeff(r.tm, epsRe);
        std::printf("%s lossy core: error %.3e (lossless core of Re eps %.3e, of n^2 %.3e)\n", r.name, got, lossless,
                    ref);
        // The lossy guide is, to the real engine, the lossless guide of its
        // real part on the same grid: the same modes to rounding.
        EXPECT_NEAR(got, lossless, 1e-12);
        EXPECT_LT(std::fabs(got), std::fabs(ref) + 1e-4);
    }
    zrerr().reset();
}

}  // namespace
