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
// tan(kappa d / 2) = r gamma / kappa, by bisection in kappa d / 2 < pi / 2.
double SlabNeff(bool tm)
{
    const double k0 = 2 * M_PI / kLambda, v = k0 * std::sqrt(kSi * kSi - kOx * kOx);
    const double r = tm ? (kSi * kSi) / (kOx * kOx) : 1.0;
    auto f = [&](double kap) { return std::tan(kap * kCore / 2) - r * std::sqrt(v * v - kap * kap) / kap; };
    double lo = 1e-12, hi = std::min(v, M_PI / kCore * (1 - 1e-15));
    for (int it = 0; it < 300; ++it) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) > 0 ? hi : lo) = mid;
    }
    const double kap = 0.5 * (lo + hi);
    return std::sqrt(k0 * k0 * kSi * kSi - kap * kap) / k0;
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

// The engine's fundamental on the one-slice slab at ny steps along y.
double EngineNeff(int ny, bool tm)
{
    zrRefPtr<RWGuide> g = MakeGuide({{1.0, {{kOx * kOx, 2.0}, {kSi * kSi, kCore}, {kOx * kOx, 2.0}}}});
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

}  // namespace
