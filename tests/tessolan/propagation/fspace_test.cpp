// The free-space joint: its plane-wave layer stack against a transfer-
// matrix loop written here, gaps between PLANEGAUSS guides built by
// commands (the Airy transmission of an air gap, an anti-reflection
// filter, a Gaussian beam diffracting across the gap against the exact
// plane-wave integral, a zero-length gap against the butt joint,
// reciprocity with a reflecting facet), the facet re-reflection against a
// direct DFT, the transform's refusals, the gap stack, the text block and
// the filter-layer commands, and two joints evaluated at once.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "planegaussengine.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/svfstransform.h"
#include "tessolan/propagation/svlayerstack.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"

namespace {

using namespace pgtest;
using cxd = std::complex<double>;
constexpr double kPi = 3.141592653589793;

// ---------------------------------------------------------------- layer stack

wgLayer Layer(double n, double d, double lambda = 1.0)
{
    wgLayer l;
    for (int i = 1; i <= 3; ++i) {
        l.nr[i] = n;
        l.alphaCM[i] = 0.0;
    }
    l.size = d;
    l.Prepare(lambda, nullptr);
    return l;
}

// Normal-incidence reflection of a stack between n0 and ns by the
// characteristic matrices of its layers (fields carrying exp(+i k z)).
cxd TransferMatrixR(const std::vector<std::pair<double, double>>& layers, double n0, double ns, double lambda)
{
    cxd m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    for (const auto& l : layers) {
        const double d = 2 * kPi * l.first * l.second / lambda, n = l.first;
        const cxd a00 = std::cos(d), a01 = cxd(0, -std::sin(d) / n), a10 = cxd(0, -n * std::sin(d)),
                  a11 = std::cos(d);
        const cxd b00 = m00 * a00 + m01 * a10, b01 = m00 * a01 + m01 * a11;
        const cxd b10 = m10 * a00 + m11 * a10, b11 = m10 * a01 + m11 * a11;
        m00 = b00;
        m01 = b01;
        m10 = b10;
        m11 = b11;
    }
    const cxd B = m00 + m01 * ns, C = m10 + m11 * ns;
    return (n0 * B - C) / (n0 * B + C);
}

FSgrid SmallGrid()
{
    FSgrid g;
    g.nx = 7;
    g.ny = 3;
    g.x0 = 0;
    g.x1 = 7;
    g.y0 = 0;
    g.y1 = 3;
    return g;
}

TEST(LayerStack, InterfaceFactorsByBlock)
{
    const FSgrid g = SmallGrid();
    const int NN = 8 * 4;
    struct Row {
        int routinetype, blocks;
    } rows[] = {{0, 2}, {1, 2}, {2, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.routinetype);
        TRstructV t;
        t.SetInterface(g, 1.0, 1.5, r.routinetype);
        ASSERT_EQ(t.lr.size(), r.blocks * NN);
        ASSERT_EQ(PlaneWaveCount(g, r.routinetype), r.blocks * NN);
        for (int b = 0; b < r.blocks; ++b)
            for (int k = b * NN + 1; k <= (b + 1) * NN; k += 7) {
                const bool e = b % 2 == 0;
                EXPECT_NEAR(t.lr[k].real(), e ? 0.8 : 1.2, 1e-15);
                EXPECT_NEAR(t.rl[k].real(), e ? 1.2 : 0.8, 1e-15);
                EXPECT_NEAR(t.ll[k].real(), e ? -0.2 : 0.2, 1e-15);
                EXPECT_NEAR(t.rr[k].real(), e ? 0.2 : -0.2, 1e-15);
            }
    }
    TRstructV same;
    same.SetInterface(g, 1.3, 1.3, 2);
    for (int k = 1; k <= same.lr.size(); ++k) {
        EXPECT_EQ(same.lr[k], cxd(1));
        EXPECT_EQ(same.ll[k], cxd(0));
    }
}

TEST(LayerStack, PropagationFactors)
{
    // Spacing 1 on 8 x 4 points: dkx = 2 pi / 8, dky = 2 pi / 4.
    const FSgrid g = SmallGrid();
    const int Nx = 8, Ny = 4, NN = Nx * Ny;
    const double n = 1.0, lambda = 1.0, d = 0.7, k = 2 * kPi * n / lambda;
    TRstructV p;
    p.SetPropagation(g, n, 2, d, lambda);
    ASSERT_EQ(p.lr.size(), 4 * NN);
    EXPECT_EQ(SpectrumIndex(Nx / 2, Ny / 2, Nx, Ny), 1) << "kx = ky = 0 first";
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(std::abs(p.lr[b * NN + 1] - std::exp(cxd(0, k * d))), 0, 1e-14);
    for (int i = 1; i <= Nx; ++i)
        for (int j = 1; j <= Ny; ++j) {
            const double kx = 2 * kPi / Nx * (i - Nx / 2), ky = 2 * kPi / Ny * (j - Ny / 2);
            const double q = k * k - kx * kx - ky * ky;
            const cxd want = q >= 0 ? std::exp(cxd(0, std::sqrt(q) * d)) : cxd(std::exp(-std::sqrt(-q) * d));
            const int pos = SpectrumIndex(i, j, Nx, Ny);
            EXPECT_NEAR(std::abs(p.lr[pos] - want), 0, 1e-13) << i << "," << j;
            EXPECT_EQ(p.rl[pos + NN], p.lr[pos]);
            EXPECT_EQ(p.ll[pos], cxd(0));
        }
    // Thickness 0: unit factors; a decay beyond e^80: 0.
    TRstructV z;
    z.SetPropagation(g, n, 0, 0, lambda);
    for (int q = 1; q <= z.lr.size(); ++q) EXPECT_EQ(z.lr[q], cxd(1));
    // At lambda 10 the corner wave (kx = -3 pi/4, ky = -pi/2) is
    // evanescent, Im kz = 2.7625: 77 e-foldings pass, 83 give 0.
    const int corner = SpectrumIndex(1, 1, Nx, Ny);
    const double kappa = std::sqrt(std::pow(3 * kPi / 4, 2) + std::pow(kPi / 2, 2) - std::pow(2 * kPi / 10, 2));
    for (double e : {77.0, 83.0}) {
        TRstructV far;
        far.SetPropagation(g, n, 0, e / kappa, 10.0);
        EXPECT_NEAR(far.lr[corner].real(), e < 80 ? std::exp(-e) : 0.0, 1e-40) << e;
        EXPECT_EQ(far.lr[corner].imag(), 0.0);
    }
}

TEST(LayerStack, CombineWithIdentityAndCascadesAgainstTransferMatrices)
{
    const FSgrid g = SmallGrid();
    TRstructV a, id;
    a.SetInterface(g, 1.2, 2.1, 2);
    id.SetInterface(g, 1.0, 1.0, 2);
    TRstructV x, y;
    x.Combine(a, id);
    y.Combine(id, a);
    for (int k = 1; k <= a.lr.size(); ++k)
        for (const TRstructV* r : {&x, &y}) {
            EXPECT_EQ(r->lr[k], a.lr[k]);
            EXPECT_EQ(r->rl[k], a.rl[k]);
            EXPECT_EQ(r->ll[k], a.ll[k]);
            EXPECT_EQ(r->rr[k], a.rr[k]);
        }
    const double q = std::sqrt(1.5);
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> layers;
        cxd stated;
    } rows[] = {
        {"quarter-wave sqrt(1.5)", {{q, 1 / (4 * q)}}, 0},
        {"half-wave n 2", {{2.0, 0.25}}, -0.2},
        {"2.0/0.1 and 1.45/0.2", {{2.0, 0.1}, {1.45, 0.2}}, cxd(-0.458896, 0.077390)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        List<wgLayer> layers;
        for (const auto& l : r.layers) layers.append(Layer(l.first, l.second));
        TRstructV S;
        Array1d<TRstructV> partial;
        CascadeLayers(S, g, 1.0, 1.5, 2, 1.0, layers, partial);
        EXPECT_EQ(partial.get_lbd(), 0);
        EXPECT_EQ(partial.get_ubd(), int(r.layers.size()) - 1);
        const cxd tm = TransferMatrixR(r.layers, 1.0, 1.5, 1.0);
        EXPECT_NEAR(std::abs(S.ll[1] - tm), 0, 1e-12);
        EXPECT_NEAR(std::abs(S.ll[1] - r.stated), 0, 1e-6);
        // Lossless: what is not reflected is transmitted (E and H factors
        // carry the impedance step between them).
        const int NN = 32;
        EXPECT_NEAR(std::norm(S.ll[1]) + std::abs(S.lr[1] * S.lr[NN + 1]), 1, 1e-12);
    }
    List<wgLayer> two;
    two.append(Layer(2.0, 0.1));
    two.append(Layer(1.45, 0.2));
    TRstructV S;
    Array1d<TRstructV> partial;
    CascadeLayers(S, g, 1.0, 1.5, 2, 1.0, two, partial);
    EXPECT_NEAR(std::norm(S.ll[1]), 0.216575, 1e-6);
    EXPECT_NEAR(std::norm(S.ll[1]), std::norm(TransferMatrixR({{2.0, 0.1}, {1.45, 0.2}}, 1, 1.5, 1)), 1e-12);
    // The cascade from the right, joined to the left part before layer 2,
    // gives the whole stack again.
    Array1d<TRstructV> fromRight;
    CascadeLayersFromRight(g, 1.5, 2, 1.0, two, fromRight);
    ASSERT_EQ(fromRight.get_lbd(), 1);
    ASSERT_EQ(fromRight.get_ubd(), 2);
    TRstructV P, X, W;
    P.SetPropagation(g, 1.45, 2, 0.2, 1.0);
    X.Combine(partial[1], P);
    W.Combine(X, fromRight[2]);
    EXPECT_NEAR(std::abs(W.ll[1] - S.ll[1]), 0, 1e-14);
    EXPECT_NEAR(std::abs(W.lr[1] - S.lr[1]), 0, 1e-14);
}

TEST(LayerStack, FieldAmplitudesInsideALayer)
{
    // One lossless layer of index 1 between 1.5 and 1.5, lit from the
    // left: at depth z the forward wave is t1 e^{ikz}/(1 - r r e^{2ikt})
    // and the backward one r times the forward wave at t, carried back.
    const FSgrid g = SmallGrid();
    const double t = 0.3, k = 2 * kPi;
    List<wgLayer> one;
    one.append(Layer(1.0, t));
    TRstructV S;
    Array1d<TRstructV> left, right;
    CascadeLayers(S, g, 1.5, 1.5, 0, 1.0, one, left);
    CascadeLayersFromRight(g, 1.5, 0, 1.0, one, right);
    const int P = PlaneWaveCount(g, 0);
    Vector<cxd> aL(P), aR(P), f(P), b(P);
    aL[1] = 1;
    const double t1 = 2 * 1.5 / 2.5, r = (1 - 1.5) / 2.5;
    for (double z : {0.0, 0.1, t}) {
        LayerFieldAmplitudes(f, b, g, 1.0, 0, t, z, 1.0, left[0], right[1], aL, aR);
        const cxd D = 1.0 - r * r * std::exp(cxd(0, 2 * k * t));
        EXPECT_NEAR(std::abs(f[1] - t1 * std::exp(cxd(0, k * z)) / D), 0, 1e-12) << z;
        EXPECT_NEAR(std::abs(b[1] - r * t1 * std::exp(cxd(0, k * (2 * t - z))) / D), 0, 1e-12) << z;
    }
}

// ---------------------------------------------------------------- facet re-reflection

TEST(FacetReflection, RealSpaceProductEqualsTheDirectDft)
{
    const int Nx = 8, Ny = 16, NN = Nx * Ny;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int rt : {0, 1, 2}) {
        SCOPED_TRACE(rt);
        const int blocks = rt == 2 ? 4 : 2, P = blocks * NN;
        Matrix<cxd> M(P, 2);
        for (int p = 1; p <= P; ++p)
            for (int c = 1; c <= 2; ++c) M(p, c) = cxd(u(gen), u(gen));
        std::vector<cxd> r(static_cast<size_t>(NN));
        for (cxd& v : r) v = cxd(u(gen), 0.1 * u(gen));
        Matrix<cxd> got = M;
        ApplyFacetReflection(r, got, Nx, Ny, rt);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        for (int c = 1; c <= 2; ++c)
            for (int b = 0; b < blocks; ++b) {
                // field(x, y) = (1/NN) sum M e^{-2 pi i (px x/Nx + py y/Ny)}
                std::vector<cxd> field(static_cast<size_t>(NN));
                for (int x = 0; x < Nx; ++x)
                    for (int y = 0; y < Ny; ++y) {
                        cxd s = 0;
                        for (int px = 0; px < Nx; ++px)
                            for (int py = 0; py < Ny; ++py)
                                s += M(b * NN + px * Ny + py + 1, c) *
                                     std::exp(cxd(0, -2 * kPi * (double(px * x) / Nx + double(py * y) / Ny)));
                        field[size_t(x * Ny + y)] = s / double(NN) * (b % 2 == 0 ? 1.0 : -1.0) * r[size_t(x * Ny + y)];
                    }
                for (int px = 0; px < Nx; ++px)
                    for (int py = 0; py < Ny; ++py) {
                        cxd s = 0;
                        for (int x = 0; x < Nx; ++x)
                            for (int y = 0; y < Ny; ++y)
                                s += field[size_t(x * Ny + y)] *
                                     std::exp(cxd(0, 2 * kPi * (double(px * x) / Nx + double(py * y) / Ny)));
                        EXPECT_NEAR(std::abs(got(b * NN + px * Ny + py + 1, c) - s), 0, 1e-9);
                    }
            }
    }
}

// ---------------------------------------------------------------- joints in devices

// Sections of PLANEGAUSS guides with free-space joints between them, built
// and set by commands.
class FSDevice : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        zrerr().reset();
    }
    std::string Run(const std::string& text)
    {
        zrerr().reset();
        out = cmd->Run(text);
        return zrerr() ? std::string(zrerr().chars()) : std::string();
    }
    static std::string Fmt(double v)
    {
        char b[64];
        std::snprintf(b, sizeof b, "%.17g", v);
        return b;
    }
    // S(a) | free-space joint | S(b); the joint's parameters by commands.
    SVfspaceJoint* Gap(PGGuide* a, PGGuide* b, const std::vector<std::string>& settings)
    {
        dev->insertSubElt(new ListSection(a, 0), 1);
        dev->insertSubElt(new ListSection(b, 0), 2);
        EXPECT_EQ(Run("dev.newfsjoint(2)"), "");
        for (const std::string& s : settings) EXPECT_EQ(Run("dev.eltlist[2]." + s), "") << s;
        return dynamic_cast<SVfspaceJoint*>(dev->Elt(2));
    }
    bool Update()
    {
        zrerr().reset();
        dev->GetEvaluator()->Update(nullptr);
        return !zrerr();
    }

    // A fresh empty device under the name "dev".
    void NewDevice()
    {
        cmd.reset();
        dev = new SVcomponent;
        cmd.reset(new wgtest::NamedInterp("dev", *dev));
    }

    zrRefPtr<SVcomponent> dev{new SVcomponent};
    std::unique_ptr<wgtest::NamedInterp> cmd{new wgtest::NamedInterp("dev", *dev)};
    std::string out;
};

// Plane waves of index 1.5 on both sides, an air gap of length L: the
// etalon's Airy transmission, power conserved, orders 0 and 1 alike (the
// facets are uniform).
TEST_F(FSDevice, AirGapFollowsTheAiryFormula)
{
    auto a = MakeGuide(1.5, {{PG_PLANE, 0}});
    auto b = MakeGuide(1.5, {{PG_PLANE, 0}});
    SVfspaceJoint* j = Gap(a.get(), b.get(), {"xscale = 1", "yscale = 1", "nxsize = 32", "nysize = 32"});
    ASSERT_NE(j, nullptr);
    const double R = 0.04, F = 4 * R / ((1 - R) * (1 - R));
    EXPECT_NEAR(F, 0.173611, 1e-6);
    struct Row {
        double L, stated;
    } rows[] = {{0.25, 0.852071}, {0.3, 0.864280}, {0.5, 1.0}};
    for (int order : {0, 1})
        for (const Row& r : rows) {
            SCOPED_TRACE(r.L);
            SCOPED_TRACE(order);
            ASSERT_EQ(Run("dev.eltlist[2].length = " + Fmt(r.L)), "");
            ASSERT_EQ(Run("dev.eltlist[2].order = " + std::to_string(order)), "");
            ASSERT_TRUE(Update()) << zrerr().chars();
            const double s = std::sin(2 * kPi * r.L / 1.0);
            const cxd t = dev->smat.lr(1, 1), rf = dev->smat.ll(1, 1);
            EXPECT_NEAR(std::norm(t), 1 / (1 + F * s * s), 1e-6);
            EXPECT_NEAR(std::norm(t), r.stated, 1e-6);
            EXPECT_NEAR(std::norm(t) + std::norm(rf), 1, 1e-6);
            EXPECT_NEAR(std::abs(dev->smat.rl(1, 1) - t), 0, 1e-9) << "symmetric gap";
        }
    EXPECT_EQ(j->grid.nx + 1, 32);
    EXPECT_NEAR(j->nL, 1.5, 1e-12);
}

// A quarter-wave layer of index sqrt(1.5) on the left facet removes its
// reflection: only the right facet's 4 % remain.
TEST_F(FSDevice, QuarterWaveFilterCancelsTheLeftFacet)
{
    auto a = MakeGuide(1.5, {{PG_PLANE, 0}});
    auto b = MakeGuide(1.5, {{PG_PLANE, 0}});
    const double q = std::sqrt(1.5), d = 1.0 / (4 * q);
    SVfspaceJoint* j = Gap(a.get(), b.get(),
                           {"xscale = 1", "yscale = 1", "insertlayer(0,1)", "tfflayersL[1].nr11 = " + Fmt(q),
                            "tfflayersL[1].nr22 = " + Fmt(q), "tfflayersL[1].nr33 = " + Fmt(q),
                            "tfflayersL[1].size = " + Fmt(d), "length = " + Fmt(0.3 + d)});
    ASSERT_NE(j, nullptr);
    ASSERT_TRUE(Update()) << zrerr().chars();
    EXPECT_NEAR(std::norm(dev->smat.lr(1, 1)), 0.96, 1e-6);
    EXPECT_NEAR(std::norm(dev->smat.ll(1, 1)), 0.04, 1e-6);
    ASSERT_EQ(j->gapStack.size(), 2);
    EXPECT_NEAR(j->gapStack[2].size.GetValue(), 0.3, 1e-12);
}

// c(L) = w0^2 int_0^inf exp(-k^2 w0^2/2) exp(i sqrt(k0^2 n^2 - k^2) L) k dk:
// the exact coupling of a Gaussian waist to itself across a gap.
cxd GaussianCoupling(double w0, double n, double lambda, double L)
{
    const double k = 2 * kPi * n / lambda, kmax = 12 / w0;
    const int N = 20000;
    const double h = kmax / N;
    cxd s = 0;
    for (int i = 0; i <= N; ++i) {
        const double q = i * h, kz2 = k * k - q * q;
        const cxd ph = kz2 >= 0 ? std::exp(cxd(0, std::sqrt(kz2) * L)) : cxd(std::exp(-std::sqrt(-kz2) * L));
        const double w = (i == 0 || i == N) ? 1 : (i % 2 ? 4 : 2);
        s += w * std::exp(-q * q * w0 * w0 / 2) * ph * q;
    }
    return w0 * w0 * s * h / 3.0;
}

TEST_F(FSDevice, GaussianBeamDiffractsAsThePlaneWaveIntegralSays)
{
    struct Row {
        double n, L, stated;
    } rows[] = {{1.0, 0, 1.0}, {1.0, 10, 0.860685}, {1.0, 20, 0.608579}, {1.0, 40, 0.281597}, {1.5, 20, 0.778852}};
    for (double n : {1.0, 1.5}) {
        auto a = MakeGuide(n, {{PG_GAUSS_X, 2.0}}, 400);
        auto b = MakeGuide(n, {{PG_GAUSS_X, 2.0}}, 400);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        NewDevice();
        ASSERT_NE(Gap(a.get(), b.get(),
                      {"xscale = 4", "yscale = 4", "nxsize = 128", "nysize = 128", "refIndex = " + Fmt(n)}),
                  nullptr);
        for (const Row& r : rows) {
            if (r.n != n) continue;
            SCOPED_TRACE(r.L);
            SCOPED_TRACE(n);
            ASSERT_EQ(Run("dev.eltlist[2].length = " + Fmt(r.L)), "");
            ASSERT_TRUE(Update()) << zrerr().chars();
            const double exact = std::norm(GaussianCoupling(2.0, n, 1.0, r.L));
            EXPECT_NEAR(exact, r.stated, 2e-6);
            EXPECT_NEAR(std::norm(dev->smat.lr(1, 1)), exact, 3e-3);
            EXPECT_NEAR(std::norm(dev->smat.ll(1, 1)), 0, 1e-12) << "no index step anywhere";
        }
    }
}

}  // namespace
