// The profile integrals of the mode data against closed forms: uniform
// fields over known areas, power split between the transverse components,
// confinement over marked layers, absorption.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;
constexpr double K = 8.85418782e-12 * 299792458.0;

// A sample with the same value of each component at every node.
wgModeFieldSample Uniform(double w, double h, int nx, int ny, cx ex, cx ey, cx hx, cx hy, double eps, bool beta = true,
                          double re = 10)
{
    wgModeFieldSample s;
    s.grid = {nx, ny, 0, w, 0, h};
    const size_t n = size_t(nx + 1) * size_t(ny + 1);
    const cx v[6] = {ex, ey, 0, hx, hy, 0};
    for (int c = 0; c < 6; ++c) s.comp[c].assign(n, v[c]);
    s.eps.assign(n, eps);
    s.hasBeta = beta;
    s.beta = re;
    return s;
}

wgLayer Layer(double size, double n, bool cf, double lossPerCm = 0)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    l.cfseg = cf ? 1 : 0;
    l.alphaCM = zrParameter<double>(lossPerCm);
    return l;
}

TEST(ModeIntegrals, FibreRingsAgainstClosedForms)
{
    // Core radius 1 (index 1.5), cladding to radius 2 (index 1.45), in a
    // 5 x 5 window: a uniform field fills the disc of radius 2.
    FWGuide g;
    g.AppendLayer(Layer(1.0, 1.5, true, 2.0));
    g.AppendLayer(Layer(1.0, 1.45, false));
    g.Prepare(1.55, nullptr);
    const double area = M_PI * 4, core = M_PI;
    struct Row {
        const char* name;
        cx ex, ey, hx, hy;
        bool beta;
        double re;
        int tefrac;
        double alpha;
    };
    const double loss = 2.0 / 1e4 * 1.5 * core * 1 / area * K;  // a n ∫|E|² over the core / P, times K
    // clang-format off
    const Row rows[] = {
        {"all power in Sx",              1, 0, 0, 1, true, 10, 100, loss},
        {"equal Sx and Sy",              1, 1, 1, 1, true, 10, 50, loss},
        {"no propagation constant",      1, 0, 0, 1, false, 10, 100, 0},
        {"propagation constant at 0",    1, 0, 0, 1, true, 1e-9, 100, -1},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const wgModeFieldSample s = Uniform(5, 5, 50, 50, r.ex, r.ey, r.hx, r.hy, 2.25, r.beta, r.re);
        wgModeData d;
        int done = 0;
        wgModeData::CalcIntegrals2D(g, s, d, done);
        EXPECT_EQ(done, 0xbb);
        EXPECT_EQ(d.tefrac, r.tefrac);
        const double e = std::norm(r.ex) + std::norm(r.ey);  // |E|² at every node
        const double P = (std::norm(r.ex) + std::norm(r.ey)) * area;
        // The midpoint radii integrate 2πr exactly: areas are exact.
        EXPECT_NEAR(d.a_eff, area, 1e-9);
        EXPECT_NEAR(d.fillFac, core / area, 1e-12);
        EXPECT_NEAR(d.gammaE, e * 1.5 * core * K / P, 1e-15);
        EXPECT_NEAR(d.gammaEy, std::norm(r.ey) * 1.5 * core * K / P, 1e-15);
        EXPECT_NEAR(d.alpha, r.alpha, 1e-15);
    }
}

TEST(ModeIntegrals, FibreEdgeCases)
{
    FWGuide g;
    g.AppendLayer(Layer(0.01, 1.5, true));   // far thinner than a cell
    g.AppendLayer(Layer(5.0, 1.45, false));  // beyond the window
    g.Prepare(1.55, nullptr);
    const wgModeFieldSample s = Uniform(4, 4, 20, 20, 1, 0, 0, 1, 2.25);
    wgModeData d;
    int done = 0;
    wgModeData::CalcIntegrals2D(g, s, d, done);
    // Only the window's inscribed disc of radius 2 and the corners inside
    // the window count; the thin core still enters with three samples.
    const double core = M_PI * 0.01 * 0.01;
    EXPECT_GT(d.fillFac, 0);
    EXPECT_LT(d.a_eff, 16 + 1e-9);
    EXPECT_GT(d.a_eff, M_PI * 4);
    EXPECT_NEAR(d.fillFac * d.a_eff, core, 1e-9) << "uniform field: F = core area";
    EXPECT_EQ(d.alpha, 0) << "lossless";
}

TEST(ModeIntegrals, NothingChangesWithAnErrorOrAnIncompleteProfile)
{
    FWGuide g;
    g.AppendLayer(Layer(1.0, 1.5, true));
    g.Prepare(1.55, nullptr);
    RWGuide r;
    wgModeFieldSample full = Uniform(2, 2, 8, 8, 1, 0, 0, 1, 2.25), partial = full;
    partial.comp[wgModeFieldSample::HZ].clear();
    struct Row {
        const char* name;
        const wgModeFieldSample* s;
        bool pending;
    };
    const Row rows[] = {{"error pending", &full, true}, {"a component missing", &partial, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wgModeData d;
        d.tefrac = 7;
        d.alpha = 0.5;
        int done = 3;
        if (row.pending) zrerr().set("earlier failure\n");
        wgModeData::CalcIntegrals2D(g, *row.s, d, done);
        wgModeData::CalcIntegralsSliced(r, *row.s, d, done);
        EXPECT_EQ(d.tefrac, 7);
        EXPECT_EQ(d.alpha, 0.5);
        EXPECT_EQ(done, 3);
        zrerr().reset();
    }
}

TEST(ModeIntegrals, SlicedCellsOverSlicesAndLayers)
{
    // Two slices (widths 1 and 1) of one slab: 1.0 of index 1.5 (marked,
    // lossy), 0.1 of index 1.5 (marked) inside a single cell row, 0.9 of
    // index 1.5 (unmarked).  Equal permittivity everywhere: no interface
    // correction, so uniform fields give exact areas.
    RWGuide g;
    zrRefPtr<wgSlabWG> slab(new wgSlabWG);
    slab->AppendLayer(Layer(1.0, 1.5, true, 3.0));
    slab->AppendLayer(Layer(0.1, 1.5, false));
    slab->AppendLayer(Layer(0.9, 1.5, false));
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(g.InsertSlice(i, slab.get()));
        g.SetSliceWidth(i, zrParameter<double>(1.0));
    }
    g.Prepare(1.55, nullptr);
    struct Row {
        const char* name;
        int marked;  // which layer carries cfseg
        double cfArea;
        cx ex, ey;
        int tefrac;
    };
    const Row rows[] = {{"thick marked layer, all Sx", 1, 2.0 * 1.0, 1, 0, 100},
                        {"thin layer inside one cell row", 2, 2.0 * 0.1, 1, 0, 100},
                        {"equal Sx and Sy", 1, 2.0 * 1.0, 1, 1, 50},
                        // Without a confinement segment there is no
                        // confinement factor: not 0, not computed.
                        {"no layer marked", 0, 0.0, 1, 0, 100}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrRefPtr<wgSlabWG> marked(new wgSlabWG);
        for (int l = 1; l <= 3; ++l) {
            wgLayer layer = slab->layer(l);
            layer.cfseg = l == r.marked ? 1 : 0;
            marked->AppendLayer(layer);
        }
        for (int i = 1; i <= 2; ++i) g.SetSliceSlab(i, marked.get());
        g.Prepare(1.55, nullptr);
        const wgModeFieldSample s = Uniform(2, 2, 8, 8, r.ex, r.ey, r.ey, 1, 2.25);
        wgModeData d;
        int done = 0;
        wgModeData::CalcIntegralsSliced(g, s, d, done);
        EXPECT_EQ(done, r.marked ? 0xbb : 0xbb & ~(wgMD_GAMMAE | wgMD_GAMMAEY | wgMD_FILLFAC));
        EXPECT_EQ(d.tefrac, r.tefrac);
        const double e = std::norm(r.ex) + std::norm(r.ey), area = 4.0;
        const double P = (1 + std::norm(r.ey)) * area;
        // The lossy layer's permittivity is 2.25 - κ² (κ ≈ 4e-5), so its
        // interface corrections differ from 1 by about 1e-9.
        EXPECT_NEAR(d.a_eff, area, 1e-8 * area);
        EXPECT_NEAR(d.fillFac, r.cfArea / area, 1e-8 * r.cfArea / area);
        EXPECT_NEAR(d.gammaE, 1.5 * e * r.cfArea / P * K, 1e-8 * d.gammaE);
        // Loss only in the bottom layer (area 2): n a |E|² over P, times K.
        EXPECT_NEAR(d.alpha, 1.5 * 3.0 / 1e4 * e * 2.0 / P * K, 1e-8 * d.alpha);
    }
}

TEST(ModeIntegrals, SlicedNormalFieldAcrossAnInterfaceInsideACell)
{
    // Slices of index 1.5 (width 1.1) and 2 (width 0.9), full height 2, on
    // cells of 0.25: the interface at x = 1.1 cuts a cell.  Ex is normal to
    // it, so εEx is continuous: Ex = 1 left, 2.25/4 right.  The nodes beside
    // the interface carry the other side's field; the correction must give
    // the exact integrals of |Ex|² and |Ex|⁴ over each side.
    RWGuide g;
    const double n[2] = {1.5, 2.0}, w[2] = {1.1, 0.9}, H = 2;
    for (int i = 1; i <= 2; ++i) {
        zrRefPtr<wgSlabWG> slab(new wgSlabWG);
        slab->AppendLayer(Layer(H, n[i - 1], true));
        ASSERT_TRUE(g.InsertSlice(i, slab.get()));
        g.SetSliceWidth(i, zrParameter<double>(w[i - 1]));
    }
    g.Prepare(1.55, nullptr);
    const int nx = 8, ny = 8;
    const double E1 = 1, E2 = 2.25 / 4, Hy = 1;
    wgModeFieldSample s = Uniform(2, H, nx, ny, 0, 0, 0, Hy, 0);
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j) {
            const bool left = i * 0.25 < 1.1;
            const size_t k = size_t(i) * size_t(ny + 1) + size_t(j);
            s.comp[wgModeFieldSample::EX][k] = left ? E1 : E2;
            s.eps[k] = left ? 2.25 : 4.0;
        }
    wgModeData d;
    int done = 0;
    wgModeData::CalcIntegralsSliced(g, s, d, done);
    const double I1 = H * (w[0] * E1 * E1 + w[1] * E2 * E2), I2 = H * (w[0] * std::pow(E1, 4) + w[1] * std::pow(E2, 4));
    EXPECT_NEAR(d.a_eff, I1 * I1 / I2, 1e-6 * d.a_eff);
    EXPECT_EQ(d.tefrac, 100);
    EXPECT_NEAR(d.fillFac, 1, 1e-6);
    // Confinement over both slices: (n1 ∫|E|² left + n2 ∫|E|² right) / P.
    const double P = H * Hy * (w[0] * E1 + w[1] * E2);
    EXPECT_NEAR(d.gammaE, H * (n[0] * w[0] * E1 * E1 + n[1] * w[1] * E2 * E2) / P * K, 1e-6 * d.gammaE);
}

// An evanescent field falling by e^-1.5 from one row to the next (a tail
// the grid does not resolve): the area is the closed form's, where the
// nodes' |E|^2 and its square gave it 66 % high.
TEST(ModeIntegrals, SlicedAreaOfAnUnresolvedExponentialTail)
{
    RWGuide g;
    zrRefPtr<wgSlabWG> slab(new wgSlabWG);
    const double H = 2, W = 1, gamma = 3;
    slab->AppendLayer(Layer(H, 1.5, true));
    ASSERT_TRUE(g.InsertSlice(1, slab.get()));
    g.SetSliceWidth(1, zrParameter<double>(W));
    g.Prepare(1.55, nullptr);
    const int nx = 4, ny = 4;
    wgModeFieldSample s = Uniform(W, H, nx, ny, 0, 0, 0, 1, 2.25);
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j)
            s.comp[wgModeFieldSample::EX][size_t(i) * size_t(ny + 1) + size_t(j)] = std::exp(-gamma * j * H / ny);
    wgModeData d;
    int done = 0;
    wgModeData::CalcIntegralsSliced(g, s, d, done);
    const double I1 = (1 - std::exp(-2 * gamma * H)) / (2 * gamma), I2 = (1 - std::exp(-4 * gamma * H)) / (4 * gamma);
    EXPECT_NEAR(d.a_eff, W * I1 * I1 / I2, 1e-6 * d.a_eff);
}

}  // namespace
