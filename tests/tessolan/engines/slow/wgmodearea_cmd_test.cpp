// The effective area (∫|E|² dA)² / ∫|E|⁴ dA of a solved mode, read as a
// script reads it ("modedata.update()" then "modedata.a_eff"), against the
// area of the exact field of the same guide integrated here: the LP01 mode
// of the example step-index fibre (Bessel J0 in the core, K0 outside) and
// the TE0 mode of the example walled slab (cosine in the core, sinh out to
// the walls); and the rib, which has no closed form, on several grids.  The
// figure must not depend on the grid it is sampled on: the
// mode list's grid and the mode finder's grid give the same area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/step_index_fibre.h"
#include "tessolan/walled_slab.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"

namespace fs = std::filesystem;

namespace {

const std::string kList = "app.subnodes[1].subnodes[1].evlist";
constexpr double kLambda = 1.55;

// Composite Simpson rule of f over [a, b] with n (even) intervals.
double Simpson(const std::function<double(double)>& f, double a, double b, int n)
{
    const double h = (b - a) / n;
    double s = f(a) + f(b);
    for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * f(a + i * h);
    return s * h / 3;
}

class EffectiveAreaByCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrFPReset();
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        Materbase::setNewMaterFn([](const char* name) { return new MaterB(name); });
        tsRegisterCalcEngines(nullptr);
        wgInstallEVlistFactory();
        zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(&wgtest::TestPrj::cinfo, top, nullptr, nullptr,
                                                          wgtest::TestPrj::Sig(), "Project", 0, "prj"));
        wgRegisterWaveguideNodeTypes(manager.getMetaDataTable());
        char tmpl[] = "/tmp/wgmodearea_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override
    {
        manager.ProjectCloseAll();
        wgSetEVlistFactory(nullptr);
        std::error_code ec;
        fs::remove_all(root, ec);
        zrerr().reset();
    }

    void Open(const char* example)
    {
        const fs::path from = fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / example;
        fs::copy_file(from, root / example);
        ASSERT_TRUE(manager.ProjectOpen((root / example).c_str(), "")) << zrerr().chars();
        ResetSyntaxErrFlag();
    }
    void Do(const std::string& text)
    {
        cmd.Run(text);
        ASSERT_EQ(int(zrerr()), 0) << text << ": " << zrerr().chars();
    }
    double Value(const std::string& path)
    {
        const std::string out = cmd.Run(path);
        EXPECT_EQ(int(zrerr()), 0) << path << ": " << zrerr().chars();
        return std::strtod(out.c_str(), nullptr);
    }
    // The first mode's area with the mode list's profile grid nx x ny.
    double AreaOnGrid(int nx, int ny)
    {
        Do(kList + ".mlp.nx = " + std::to_string(nx));
        Do(kList + ".mlp.ny = " + std::to_string(ny));
        Do(kList + ".update()");
        EXPECT_GE(Value(kList + ".nevals"), 1);
        Do(kList + ".list[1].modedata.update()");
        return Value(kList + ".list[1].modedata.a_eff");
    }

    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

struct GridRow {
    int nx, ny;
    double tol;  // relative
};

}  // namespace

TEST_F(EffectiveAreaByCommand, StepIndexFibreLP01AgreesWithTheBesselField)
{
    Open("smf_fibre.prj");
    // The weak-guidance LP01 field of the example's fibre: transverse part
    // J0(u r/a)/J0(u) in the core, K0(w r/a)/K0(w) outside, and the
    // longitudinal part (1/beta) dE/dr cos(phi), whose square averages to
    // half over the angle.
    const double a = 4.1, n1 = 1.4504, n2 = 1.4447, k0 = 2 * M_PI / kLambda;
    const double neff = StepIndexLP01(a, n1, n2, kLambda), beta = k0 * neff;
    const double u = a * std::sqrt(k0 * k0 * n1 * n1 - beta * beta);
    const double w = a * std::sqrt(beta * beta - k0 * k0 * n2 * n2);
    auto Et = [&](double r) {
        return r < a ? std::cyl_bessel_j(0.0, u * r / a) / std::cyl_bessel_j(0.0, u)
                     : std::cyl_bessel_k(0.0, w * r / a) / std::cyl_bessel_k(0.0, w);
    };
    auto dE = [&](double r) {
        return r < a ? -u / a * std::cyl_bessel_j(1.0, u * r / a) / std::cyl_bessel_j(0.0, u)
                     : -w / a * std::cyl_bessel_k(1.0, w * r / a) / std::cyl_bessel_k(0.0, w);
    };
    // |E|² and |E|⁴ averaged over the angle (cos² -> 1/2, cos⁴ -> 3/8).
    auto e2 = [&](double r) { return Et(r) * Et(r) + 0.5 * dE(r) * dE(r) / (beta * beta); };
    auto e4 = [&](double r) {
        const double t = Et(r) * Et(r), z = dE(r) * dE(r) / (beta * beta);
        return t * t + t * z + 0.375 * z * z;
    };
    const double R = 20;  // the fibre's outer radius: the example's metal wall
    auto I = [&](const std::function<double(double)>& f) {
        return Simpson([&](double r) { return f(r) * 2 * M_PI * r; }, 0, a, 4000) +
               Simpson([&](double r) { return f(r) * 2 * M_PI * r; }, a, R, 20000);
    };
    const double I1 = I(e2), want = I1 * I1 / I(e4);
    // Without its Ez the area is 72.03 µm²; Ez adds 0.1 %.
    ASSERT_NEAR(want, 72.11, 0.01);
    // A coarse grid (20 nodes across the mode's width), the example's own
    // finder grid and a fine one: the same area to 0.05 %.
    const GridRow grids[] = {{60, 60, 5e-4}, {120, 90, 5e-4}, {200, 200, 5e-4}};
    for (const GridRow& g : grids) {
        SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
        EXPECT_NEAR(AreaOnGrid(g.nx, g.ny), want, g.tol * want);
    }
}

TEST_F(EffectiveAreaByCommand, WalledSlabTE0AgreesWithTheCosineField)
{
    Open("u_slab3.prj");
    // Three slices 0.2 µm wide: the TE0 field does not vary across the
    // 0.6 µm, so the area is 0.6 (∫E² dy)² / ∫E⁴ dy.  Core 0.22 µm of
    // 3.476, 2 µm of 1.444 on each side out to the walls.
    const double n1 = 3.476, n2 = 1.444, d = 0.11, b = 2, W = 0.6, k0 = 2 * M_PI / kLambda;
    const double neff = WalledSlabTE0(n1, n2, d, b, kLambda);
    const double kap = k0 * std::sqrt(n1 * n1 - neff * neff), gam = k0 * std::sqrt(neff * neff - n2 * n2);
    auto E = [&](double y) {
        return y < d ? std::cos(kap * y) : std::cos(kap * d) * std::sinh(gam * (d + b - y)) / std::sinh(gam * b);
    };
    const double I1 = Simpson([&](double y) { return E(y) * E(y); }, 0, d, 2000) +
                      Simpson([&](double y) { return E(y) * E(y); }, d, d + b, 20000);
    const double I2 = Simpson([&](double y) { return std::pow(E(y), 4); }, 0, d, 2000) +
                      Simpson([&](double y) { return std::pow(E(y), 4); }, d, d + b, 20000);
    const double want = W * 2 * I1 * I1 / I2;  // both halves of the symmetric slab
    // |E|⁴ falls by e⁻¹ within 0.025 µm of the core, half a row of the
    // example's 120 x 90 grid over the 4.22 µm window.  From 40 rows on
    // (three nodes in the core) to 400 the area is the exact field's to
    // 1e-5; on 30 rows (one node in the core) to 5e-4.  (The sum of the
    // nodes' |E|² gave +22 % on 30 rows, +3.8 % on 90, +0.84 % on 200.)
    const GridRow grids[] = {{20, 30, 5e-4},  {20, 40, 1e-5},   {20, 45, 1e-5},
                             {120, 90, 1e-5}, {200, 200, 1e-5}, {20, 400, 1e-5}};
    for (const GridRow& g : grids) {
        SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
        const double area = AreaOnGrid(g.nx, g.ny);
        EXPECT_NEAR(area, want, g.tol * want);
    }
}

// The rib has no closed form: its area is the same on the grids users take
// (the finder's 120 x 90 among them) to 0.3 %, where the nodes' |E|² gave
// 0.187 to 0.204 µm² on the same grids.
TEST_F(EffectiveAreaByCommand, RibAreaDoesNotDependOnTheGrid)
{
    fs::copy(fs::path(ZR_SOURCE_DIR) / "examples", root / "ex", fs::copy_options::recursive);
    ASSERT_TRUE(manager.ProjectOpen((root / "ex" / "waveguides" / "si_rib.prj").c_str(), "")) << zrerr().chars();
    const double fine = AreaOnGrid(300, 240);
    ASSERT_GT(fine, 0.1);
    ASSERT_LT(fine, 0.4);
    const GridRow grids[] = {{60, 45, 3e-3}, {120, 90, 3e-3}, {200, 150, 3e-3}};
    for (const GridRow& g : grids) {
        SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
        EXPECT_NEAR(AreaOnGrid(g.nx, g.ny), fine, g.tol * fine);
    }
}
