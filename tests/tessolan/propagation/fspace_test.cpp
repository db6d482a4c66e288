// The free-space joint: its plane-wave layer stack against a transfer-
// matrix loop written here, gaps between PLANEGAUSS guides built by
// commands (the Airy transmission of an air gap, an anti-reflection
// filter, a Gaussian beam diffracting across the gap against the exact
// plane-wave integral, a zero-length gap against the butt joint,
// reciprocity with a reflecting facet), the facet re-reflection against a
// direct DFT, the transform's refusals, the gap stack, the text block and
// the filter-layer commands, two joints evaluated at once, a box too
// small for the beam diffracted across the gap, refused, and an evanescent
// mode, whose flux is reactive, checked on the transform grid by its field
// and its flux against the plane-wave integrals of its parts.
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
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrmessage.h"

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
            // The gap is part of the device's z axis.
            EXPECT_DOUBLE_EQ(dev->GetLength(), r.L);
            EXPECT_EQ(dev->LocateZ(r.L / 2, true).elt, static_cast<SVelement*>(j));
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

// The waist exp(-r^2/a^2) carried across a gap L of index n and met by the
// waist exp(-r^2/b^2), integrated over the plane: by their plane-wave
// spectra, (pi a^2 b^2 / 2) int_0^inf exp(-k^2 (a^2 + b^2)/4)
// exp(i sqrt(k0^2 n^2 - k^2) L) k dk.
cxd GaussianProduct(double a, double b, double n, double lambda, double L)
{
    const double c = (a * a + b * b) / 4, k = 2 * kPi * n / lambda, kmax = 12 / std::sqrt(2 * c);
    const int N = 20000;
    const double h = kmax / N;
    cxd s = 0;
    for (int i = 0; i <= N; ++i) {
        const double q = i * h, kz2 = k * k - q * q;
        const cxd ph = kz2 >= 0 ? std::exp(cxd(0, std::sqrt(kz2) * L)) : cxd(std::exp(-std::sqrt(-kz2) * L));
        const double w = (i == 0 || i == N) ? 1 : (i % 2 ? 4 : 2);
        s += w * std::exp(-q * q * c) * ph * q;
    }
    return kPi * a * a * b * b / 2 * s * h / 3.0;
}

// The exact coupling of a Gaussian waist to itself across a gap.
cxd GaussianCoupling(double w0, double n, double lambda, double L)
{
    return GaussianProduct(w0, w0, n, lambda, L) / (kPi * w0 * w0 / 2);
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
        if (n != 1.0) continue;
        // The window itself as the box: the beam, 6.7 um wide after 40 um,
        // reaches the windows' images one box (20 um) apart, and would come
        // back from them.  Refused, with the scales that hold it (4 does).
        ASSERT_EQ(Run("dev.eltlist[2].length = 40"), "");
        for (const char* s : {"xscale = 1", "yscale = 1", "nxsize = 32", "nysize = 32"})
            ASSERT_EQ(Run(std::string("dev.eltlist[2].") + s), "");
        EXPECT_FALSE(Update());
        const std::string e = zrerr() ? zrerr().chars() : "";
        EXPECT_NE(e.find("FreeSpace error\nthe 20 x 20 um box cuts the field diffracted across the gap"),
                  std::string::npos)
            << e;
        EXPECT_NE(e.find("xscale to about"), std::string::npos) << e;
        EXPECT_NE(e.find("yscale to about"), std::string::npos) << e;
        zrerr().reset();
        // A transform grid too coarse for the beam (1.33 um steps for a
        // 0.5 um waist): refused with the power it carries, the mode named
        // by its effective index, and the settings that mend it.
        auto na = MakeGuide(n, {{PG_GAUSS_X, 0.5}}, 400);
        auto nb = MakeGuide(n, {{PG_GAUSS_X, 0.5}}, 400);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        NewDevice();
        ASSERT_NE(Gap(na.get(), nb.get(), {"xscale = 1", "yscale = 1", "nxsize = 16", "nysize = 16"}), nullptr);
        EXPECT_FALSE(Update());
        const std::string coarse = zrerr() ? zrerr().chars() : "";
        EXPECT_EQ(coarse.rfind("FreeSpace error\nthe 16 x 16 transform grid over a 20 x 20 um box carries ", 0), 0u)
            << coarse;
        EXPECT_NE(coarse.find(" of the power of LHS mode 1 (neff 1+0i), not within 0.05 of 1\n"), std::string::npos)
            << coarse;
        EXPECT_NE(coarse.find("Increase FF Grid (nxsize, nysize)"), std::string::npos) << coarse;
        EXPECT_NE(coarse.find("keep fewer modes (in the LHS guide's mode list maxnmodes, or evend above 0 for "
                              "propagating modes only)\n"),
                  std::string::npos)
            << coarse;
        zrerr().reset();
    }
}


// A zero-length gap of the left guide's index between guides of index 1
// and 1.5 is the butt joint: the complete simple joint gives the same four
// blocks (two orthogonal Gaussians per side).
TEST_F(FSDevice, ZeroLengthGapEqualsTheButtJoint)
{
    // Profiles on the transform grid itself (63 intervals over the 20 um
    // window), so that both joints integrate over the same points.
    auto a = MakeGuide(1.0, {{PG_GAUSS_X, 2.0}, {PG_GAUSS_Y, 2.0}}, 63);
    auto b = MakeGuide(1.5, {{PG_GAUSS_X, 2.0}, {PG_GAUSS_Y, 2.0}}, 63);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_NE(Gap(a.get(), b.get(), {"length = 0", "xscale = 1", "yscale = 1", "nxsize = 64", "nysize = 64"}), nullptr);
    ASSERT_TRUE(Update()) << zrerr().chars();
    const wgTRmatrix fs = dev->smat;
    NewDevice();
    dev->insertSubElt(new ListSection(a.get(), 0), 1);
    dev->insertSubElt(new ListSection(b.get(), 0), 2);
    ASSERT_EQ(Run("dev.newsjoint(2)"), "");
    ASSERT_EQ(Run("dev.eltlist[2].method = 0"), "");
    ASSERT_TRUE(Update()) << zrerr().chars();
    const wgTRmatrix& bj = dev->smat;
    const double t = 2 * std::sqrt(1.5) / 2.5;
    EXPECT_NEAR(std::abs(bj.lr(1, 1) - t), 0, 1e-5) << "the butt joint itself";
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            EXPECT_NEAR(std::abs(fs.lr(r, c) - bj.lr(r, c)), 0, 1e-5);
            EXPECT_NEAR(std::abs(fs.rl(r, c) - bj.rl(r, c)), 0, 1e-5);
            EXPECT_NEAR(std::abs(fs.ll(r, c) - bj.ll(r, c)), 0, 1e-5);
            EXPECT_NEAR(std::abs(fs.rr(r, c) - bj.rr(r, c)), 0, 1e-5);
            EXPECT_NEAR(std::abs(fs.rl(r, c) - fs.lr(c, r)), 0, 1e-9) << "reciprocal";
        }
    EXPECT_NEAR(std::abs(fs.ll(1, 1) + 0.2), 0, 1e-5);
}

// Modes whose guide is not uniform at the facet (the index is 1.6 inside
// r < 3 um, 1.5 outside, the modes' effective index 1.5): the facet
// reflects, the first-order re-reflection changes the result, and two
// identical guides give lr = rl = lr^T.
TEST_F(FSDevice, ReflectingFacetsToFirstOrderStayReciprocal)
{
    std::unique_ptr<PGGuide> g[2];
    for (auto& guide : g) {
        guide = MakeGuide(1.5, {{PG_GAUSS_X, 2.0}, {PG_GAUSS_X, 3.0}}, 40);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        wgEVlistImpl* l = guide->List();
        for (int m = 1; m <= l->nActiveEVs(); ++m) {
            wgVMProfile* p = l->getActiveEV(m)->profile.Profile();
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->xSym + p->ySym, 0);
            const wgProfileGrid& pg = p->grid;
            wgVMPLine line;
            for (int i = 0; i <= pg.nx; ++i) {
                p->GetStoredLine(line, i);
                for (int j = 0; j <= pg.ny; ++j) {
                    const double x = pg.xmin + (pg.xmax - pg.xmin) * i / pg.nx - 10;
                    const double y = pg.ymin + (pg.ymax - pg.ymin) * j / pg.ny - 10;
                    line.re[6][j] = float(x * x + y * y < 9 ? 1.6 * 1.6 : 1.5 * 1.5);
                }
            }
        }
    }
    SVfspaceJoint* j =
        Gap(g[0].get(), g[1].get(), {"length = 3", "xscale = 2", "yscale = 2", "nxsize = 64", "nysize = 64"});
    ASSERT_NE(j, nullptr);
    ASSERT_TRUE(Update()) << zrerr().chars();
    const wgTRmatrix first = dev->smat;
    EXPECT_GT(std::abs(first.ll(1, 1)), 1e-3) << "the facet reflects";
    ASSERT_EQ(Run("dev.eltlist[2].order = 1"), "");
    ASSERT_TRUE(Update()) << zrerr().chars();
    const wgTRmatrix& S = dev->smat;
    EXPECT_GT(std::abs(S.lr(1, 1) - first.lr(1, 1)), 1e-5) << "re-reflection at both facets";
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) {
            EXPECT_NEAR(std::abs(S.lr(r, c) - S.rl(r, c)), 0, 1e-6);
            EXPECT_NEAR(std::abs(S.lr(r, c) - S.lr(c, r)), 0, 1e-6);
            EXPECT_NEAR(std::abs(S.ll(r, c) - S.rr(r, c)), 0, 1e-6);
            EXPECT_NEAR(std::abs(S.ll(r, c) - S.ll(c, r)), 0, 1e-6);
        }
}

TEST_F(FSDevice, RefusalsAndTransformSizes)
{
    auto a = MakeGuide(1.5, {{PG_PLANE, 0}});
    auto b = MakeGuide(1.5, {{PG_PLANE, 0}});
    SVfspaceJoint* j = Gap(a.get(), b.get(), {"xscale = 1", "yscale = 1"});
    ASSERT_NE(j, nullptr);
    struct Size {
        int requested, N;
    } sizes[] = {{20, 16}, {31, 16}, {32, 32}, {64, 64}, {65, 64}, {100, 64}, {256, 256}};
    for (const Size& s : sizes) {
        ASSERT_EQ(Run("dev.eltlist[2].nxsize = " + std::to_string(s.requested)), "");
        ASSERT_TRUE(Update()) << zrerr().chars();
        EXPECT_EQ(j->grid.nx + 1, s.N) << s.requested;
        EXPECT_EQ(j->grid.ny + 1, 32);
        EXPECT_EQ(j->U.get_cols(), 4 * s.N * 32) << "one plane-wave vector per mode";
        EXPECT_EQ(j->U.get_rows(), 1);
    }
    // Refused where they are set, with the range, the old value kept.
    struct AtSet {
        const char* setting;
        const char* message;
    } atSet[] = {
        {"xscale = 0.99", "xscale = 0.99 is outside its allowed range: 1 to 1638.4\n"},
        {"order = 2", "order = 2 is outside its allowed range: 0 to 1\n"},
        {"nxsize = 16384", "nxsize = 16384 is outside its allowed range: 4 to 8192\n"},
        {"length = -0.5", "length = -0.5 is outside its allowed range: 0 to 10000\n"},
        {"refIndex = 0", "refIndex = 0 is outside its allowed range: 1 to 100\n"},
    };
    ASSERT_EQ(Run("dev.eltlist[2].nxsize = 32"), "");
    for (const AtSet& r : atSet) {
        SCOPED_TRACE(r.setting);
        const std::string field = std::string(r.setting).substr(0, std::string(r.setting).find(' '));
        const std::string before = cmd->Run("dev.eltlist[2]." + field);
        EXPECT_EQ(Run(std::string("dev.eltlist[2].") + r.setting), r.message);
        zrerr().reset();
        EXPECT_EQ(cmd->Run("dev.eltlist[2]." + field), before);
        EXPECT_TRUE(Update()) << zrerr().chars();
    }
    // Refused where they are used: what only the other settings or the
    // layers make wrong.
    struct Refusal {
        std::vector<std::string> settings;
        const char* message;
    } refusals[] = {
        {{"nxsize = 8192", "nysize = 4096"}, "FreeSpace error\ntransform of 8192 x 4096 points above the limit"},
        {{"nxsize = 32", "nysize = 32", "length = 1", "insertlayer(1,1)", "tfflayersR[1].size = -0.25"},
         "free-space joint: right filter layer 1: size -0.25 is not a finite number >= 0\n"},
        // Identical windows in a box 4 times as wide: Nx/4 - 1 intervals.
        {{"tfflayersR[1].size = 0.25", "deletelayersR(1)", "nxsize = 16", "nysize = 32", "xscale = 4"},
         "FreeSpace error\nLHS Nearfield was sampled < 4 times in x or y direction\nIncrease FF Grid or decrease "
         "nearfield scale factor\nFreeSpace error\nRHS Nearfield was sampled < 4 times in x or y direction\n"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        for (const std::string& s : r.settings) ASSERT_EQ(Run("dev.eltlist[2]." + s), "") << s;
        EXPECT_FALSE(Update());
        EXPECT_NE(std::string(zrerr().chars()).find(r.message), std::string::npos) << zrerr().chars();
    }
    // A gap index that never passed the setter (read from a file) is
    // checked where the light crosses it.
    for (const char* s : {"insertlayer(1,1)", "tfflayersR[1].size = 0.25"}) ASSERT_EQ(Run("dev.eltlist[2]." + std::string(s)), "");
    j->fsOptions.refindex = 0.0;
    EXPECT_FALSE(Update());
    EXPECT_NE(std::string(zrerr().chars()).find("free-space joint: gap layer 1: index 0 is not a finite number > 0\n"),
              std::string::npos)
        << zrerr().chars();
    j->fsOptions.refindex = 1.0;
    ASSERT_EQ(Run("dev.eltlist[2].deletelayersR(1)"), "");
    ASSERT_EQ(Run("dev.eltlist[2].nxsize = 32"), "");
    EXPECT_TRUE(Update()) << "32 points pass at xscale 4: " << zrerr().chars();
    EXPECT_EQ(j->grid.nx + 1, 32);
    // A reflective region at a side.
    static_cast<ListSection*>(dev->Elt(1))->rhsRegions.append(RTregion());
    EXPECT_FALSE(Update());
    EXPECT_STREQ(zrerr().chars(), "cannot use reflective layers with this joint method!");
    static_cast<ListSection*>(dev->Elt(1))->rhsRegions.unalloc();
    // No modes on one side; an anisotropic guide.
    zrerr().reset();
    auto none = MakeGuide(1.5, {});
    zrerr().reset();  // the empty list's own complaint
    auto aniso = MakeGuide(1.5, {{PG_PLANE, 0}}, 20, 1.0, false);
    ASSERT_EQ(aniso->List()->nActiveEVs(), 1) << zrerr().chars();
    struct Side {
        PGGuide* g;
        const char* message;
    } sides[] = {{none.get(), "free-space joint needs modes on both sides\n"},
                 {aniso.get(), "this joint overlap method not implemented yet for anistropic waveguides\n"}};
    for (const Side& s : sides) {
        static_cast<ListSection*>(dev->Elt(3))->guide = s.g;
        EXPECT_FALSE(Update());
        EXPECT_STREQ(zrerr().chars(), s.message);
    }
}

// ---------------------------------------------------------------- gap stack and offsets

TEST(FSJoint, GapStackFromFiltersAndOffset)
{
    struct Row {
        double length, offset;
        std::vector<double> left, right, stack;
    } rows[] = {
        {5, 1, {1, 0.5}, {0.5, 0.25}, {1, 1, 0.5, 1.75, 0.25, 0.5}},
        {2, 0, {1.5}, {1}, {1.5, 0.5}},
        {2, 0, {1.5}, {0.25, 1}, {1.5, 0.5}},
        {3, 1, {}, {}, {2}},
        {0.5, 1, {}, {}, {0}},
        {3, 1, {}, {0.5}, {1.5, 0.5}},
    };
    for (const Row& r : rows) {
        SVfspaceJoint j;
        j.fsOptions.length = r.length;
        j.fsOptions.refindex = 1.25;
        j.tffoffset = r.offset;
        for (double d : r.left) j.filtersL.append(Layer(2.0, d));
        for (double d : r.right) j.filtersR.append(Layer(3.0, d));
        j.BuildGapLayers(1.0);
        ASSERT_EQ(j.gapStack.size(), int(r.stack.size())) << r.length;
        for (int i = 1; i <= j.gapStack.size(); ++i)
            EXPECT_NEAR(j.gapStack[i].size.GetValue(), r.stack[size_t(i - 1)], 1e-12) << r.length << " layer " << i;
    }
    // Indices: offset gap and gap of the gap index, filters their own.
    SVfspaceJoint j;
    j.fsOptions.length = 5.0;
    j.fsOptions.refindex = 1.25;
    j.tffoffset = 1.0;
    j.filtersL.append(Layer(2.0, 1));
    j.filtersR.append(Layer(3.0, 1));
    j.BuildGapLayers(1.0);
    const double want[] = {1.25, 2.0, 1.25, 3.0};
    ASSERT_EQ(j.gapStack.size(), 4);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(StackLayerIndex(j.gapStack[i]), want[i - 1], 1e-15);
}

TEST(FSJoint, OffsetsApplyAtTheEndOfTheGap)
{
    SVfspaceJoint j;
    j.fsOptions.length = 2.0;
    j.alignment.xoff = 1.0;
    j.alignment.yoff = 2.0;
    j.fsOptions.h_tilt1 = 0.5;
    j.fsOptions.h_tilt2 = 1.5;
    j.fsOptions.v_tilt2 = -1.0;
    double x, y, h, v;
    j.GetOffsets(x, y, h, v, std::nextafter(2.0, 0.0));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
    j.GetOffsets(x, y, h, v, 2.0);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(h, 1.0);
    EXPECT_EQ(v, -1.0);
    EXPECT_EQ(j.GetLength(), 2.0);
}

// ---------------------------------------------------------------- text

std::string Text(SVfspaceJoint& j)
{
    TextBlock b;
    j.WriteTB(b, nullptr);
    return b.getText() ? std::string(b.getText()) : std::string();
}
bool Read(SVfspaceJoint& j, const std::string& text)
{
    TextBlock b;
    if (!b.LoadBlock(text.c_str())) return false;
    return j.ReadTB(b);
}

TEST(FSJoint, TextRoundTripsByteForByte)
{
    zrerr().reset();
    SVfspaceJoint fresh;
    const std::string t0 = Text(fresh);
    EXPECT_EQ(t0.rfind("begin <SVfspaceJoint(3.1)>", 0), 0u) << t0;
    EXPECT_NE(t0.find(" 0 0 0 0  0 0 0  0 0 0  0 0  1 1 0  2 2  32 32 0 0   // h_off v_off h_alignment v_alignment "
                      "h_tilt1 v_tilt1 rotation1 h_tilt2 v_tilt2 rotation2 h_tiltS v_tiltS length refIndex tffOffset "
                      "nxscale nyscale nxsize nysize order unused\n"),
              std::string::npos)
        << t0;
    EXPECT_NE(t0.find("  \"\" -1000 \n"), std::string::npos) << t0;
    EXPECT_EQ(t0.find("\n\n"), std::string::npos) << "no blank lines: " << t0;
    EXPECT_EQ(t0.find("layer_list"), std::string::npos);
    SVfspaceJoint back;
    ASSERT_TRUE(Read(back, t0));
    EXPECT_EQ(Text(back), t0);

    SVfspaceJoint j;
    j.alignment.xoff = 1.5;
    j.alignment.yoff = -0.25;
    j.alignment.xalign = 2;
    j.alignment.yalign = 1;
    j.fsOptions.h_tilt1 = 0.5;
    j.fsOptions.v_tilt1 = 0.75;
    j.rotation1 = 3.0;
    j.fsOptions.h_tilt2 = 1.5;
    j.fsOptions.v_tilt2 = 2.5;
    j.rotation2 = -4.0;
    j.fsOptions.h_tiltS = 0.125;
    j.fsOptions.v_tiltS = 0.0625;
    j.fsOptions.length = 12.5;
    j.fsOptions.refindex = 1.45;
    j.tffoffset = 0.3;
    j.fsOptions.xscale = 3.0;
    j.fsOptions.yscale = 2.5;
    j.fsOptions.nxfft = 128;
    j.fsOptions.nyfft = 64;
    j.order = 1;
    j.tsub = 25.0;
    j.matfile = "filters.mat";
    // An isotropic layer, an anisotropic one (its z components differ) and
    // a named material whose text is longer than 20 characters, on a line
    // longer than 100.
    j.filtersL.append(Layer(2.1, 0.1));
    wgLayer aniso = Layer(3.2, 0.2);
    aniso.nr.yy = 3.1;
    aniso.nr.zz = 3.0;
    aniso.alphaCM.zz = 5.0;
    aniso.cfseg = 1;
    aniso.setFlags("top");
    j.filtersL.append(aniso);
    wgLayer named;
    ASSERT_FALSE(named.ReadMaterialCall(ZRNS_OWN, "AlGaAsInGaAsPhosphideQuaternaryLongName(0.35,0.125)"));
    named.size = 0.05;
    named.setFlags("a label of fifty-nine characters that the line reads back");
    j.filtersR.append(named);
    const std::string t = Text(j);
    EXPECT_NE(t.find("[3.2 0;3.1 0;3 5]"), std::string::npos) << t;
    SVfspaceJoint r;
    ASSERT_TRUE(Read(r, t)) << zrerr().chars();
    EXPECT_EQ(Text(r), t);
    ASSERT_EQ(r.filtersL.size(), 2);
    ASSERT_EQ(r.filtersR.size(), 1);
    EXPECT_EQ(r.filtersL[2].nr.zz.GetValue(), 3.0);
    EXPECT_EQ(r.filtersL[2].alphaCM.zz.GetValue(), 5.0);
    EXPECT_STREQ(r.filtersR[1].getMaterialName().Chars(), "AlGaAsInGaAsPhosphideQuaternaryLongName");
    EXPECT_EQ(r.filtersR[1].getFlags(), ZRString("a label of fifty-nine characters that the line reads back"));
    EXPECT_GT(t.find(" reads back\n") - t.rfind('\n', t.find(" reads back\n")), 100u) << "a line over 100 characters";
    EXPECT_EQ(r.fsOptions.nxfft, 128);
    EXPECT_EQ(r.order, 1);
    EXPECT_EQ(r.matfile, "filters.mat");
    EXPECT_EQ(r.tsub.GetValue(), 25.0);
    EXPECT_EQ(r.rotation2.GetValue(), -4.0);

    // Right layers only: an empty first list keeps the second one right.
    SVfspaceJoint right;
    right.filtersR.append(Layer(1.7, 0.4));
    const std::string tr = Text(right);
    const size_t first = tr.find("begin <layer_list(1.0)>"), second = tr.find("begin <layer_list(1.0)>", first + 1);
    ASSERT_NE(second, std::string::npos) << tr;
    EXPECT_EQ(tr.find_first_not_of(" \n", tr.find('\n', first) + 1), tr.find("end", tr.find('\n', first) + 1))
        << "the first list is empty: " << tr;
    SVfspaceJoint rb;
    ASSERT_TRUE(Read(rb, tr));
    EXPECT_EQ(rb.filtersL.size(), 0);
    ASSERT_EQ(rb.filtersR.size(), 1);
    EXPECT_EQ(rb.filtersR[1].size.GetValue(), 0.4);
}

// A material file name holding quotes or backslashes, however it was read,
// is saved so that the saved copy reads back to the same name without a
// syntax error; an older file's unescaped backslashes stay as they were.
TEST(FSJoint, MaterialFileNamesWithQuotesReadBack)
{
    const std::string head = "begin <SVfspaceJoint(3.1)>\n 0 0 0 0  0 0 0  0 0 0  0 0  1 1 0  2 2  32 32 0 0\n";
    const struct {
        const char* line;  // the name's line as a file holds it
        const char* name;
    } rows[] = {
        {"a\"b.mat 20", "a\"b.mat"},
        {"\"a\\\"b.mat\" 20", "a\"b.mat"},
        {"\"C:\\mats\\new.mat\" 20", "C:\\mats\\new.mat"},
        {"\"ends\\\\\" 20", "ends\\"},
        {"plain.mat 20", "plain.mat"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        zrerr().reset();
        ResetSyntaxErrFlag();
        SVfspaceJoint j;
        ASSERT_TRUE(Read(j, head + row.line + "\nbegin <layer_list(1.0)>\nend\nend\n")) << zrerr().chars();
        EXPECT_FALSE(GetSyntaxErrFlag());
        EXPECT_EQ(j.matfile, row.name);
        const std::string saved = Text(j);
        SVfspaceJoint back;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Read(back, saved)) << zrerr().chars();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(GetSyntaxErrFlag()) << printed << saved;
        EXPECT_EQ(back.matfile, row.name) << saved;
        EXPECT_EQ(back.tsub.GetValue(), 20.0);
        EXPECT_EQ(Text(back), saved);
    }
    ResetSyntaxErrFlag();
}

TEST(FSJoint, OlderVersionsAndLayerLines)
{
    zrerr().reset();
    const std::string v30 =
        "begin <SVfspaceJoint(3.0)>\n"
        " 0 0 0 0  0 0 2  0 0 0  0 0  4 1 0.5  2 2  64 32 1\n"
        "\"\" -1000 \n"
        "BEGINLIST\n"
        "0.25 1.6 0 0 first\n"
        "1.2 [3.2 0;3.1 0] 1 top\n"
        "ENDLIST\n"
        "end\n";
    SVfspaceJoint j;
    ASSERT_TRUE(Read(j, v30)) << zrerr().chars();
    EXPECT_EQ(j.rotation1.GetValue(), 2.0);
    EXPECT_EQ(j.fsOptions.length.GetValue(), 4.0);
    EXPECT_EQ(j.tffoffset.GetValue(), 0.5);
    EXPECT_EQ(j.fsOptions.nxfft, 64);
    EXPECT_EQ(j.order, 1);
    ASSERT_EQ(j.filtersL.size(), 2);
    EXPECT_EQ(j.filtersL[1].getFlags(), ZRString("first"));
    const wgLayer& b = j.filtersL[2];
    EXPECT_EQ(b.size.GetValue(), 1.2);
    EXPECT_EQ(b.nr.xx.GetValue(), 3.2);
    EXPECT_EQ(b.nr.yy.GetValue(), 3.1);
    EXPECT_EQ(b.nr.zz.GetValue(), 3.2);
    EXPECT_EQ(b.alphaCM.xx.GetValue(), 0.0);
    EXPECT_EQ(b.cfseg, 1);
    EXPECT_EQ(b.getFlags(), ZRString("top"));

    j.rotation1 = 5.0;
    j.rotation2 = 6.0;
    const std::string v10 = "begin <SVfspaceJoint(1.0)>\n 1 2 0 0  0.5 0  0 0  0 0  3 1.5  2 2  64 64\nend\n";
    ASSERT_TRUE(Read(j, v10)) << zrerr().chars();
    EXPECT_EQ(j.rotation1.GetValue(), 0.0);
    EXPECT_EQ(j.rotation2.GetValue(), 0.0);
    EXPECT_EQ(j.alignment.yoff.GetValue(), 2.0);
    EXPECT_EQ(j.fsOptions.h_tilt1.GetValue(), 0.5);
    EXPECT_EQ(j.fsOptions.refindex.GetValue(), 1.5);
    const std::string v20 = "begin <SVfspaceJoint(2.0)>\n 1 2 0 0  0 0 7  0 0 8  0 0  3 1.5  2 2  64 64\nend\n";
    ASSERT_TRUE(Read(j, v20)) << zrerr().chars();
    EXPECT_EQ(j.rotation1.GetValue(), 7.0);
    EXPECT_EQ(j.rotation2.GetValue(), 8.0);

    // Another version: refused, not a default joint read as if it were one.
    const std::string v40 = "begin <SVfspaceJoint(4.0)>\n 9 9 0 0\nend\n";
    EXPECT_FALSE(Read(j, v40));
    EXPECT_NE(std::string(zrerr().chars()).find("SVfspaceJoint data version (4,0) not supported"), std::string::npos)
        << zrerr().chars();
    zrerr().reset();
    // A bracket of three items ends the list with the layers read before.
    const std::string bad =
        "begin <SVfspaceJoint(3.1)>\n 0 0 0 0  0 0 0  0 0 0  0 0  1 1 0  2 2  32 32 0 0\n\"\" -1000 \n"
        "begin <layer_list(1.0)>\n0.1 1.5 0 0 ok\n0.2 [1 0;2 0;3] 0 x\n0.3 1.5 0 0 lost\nend\nend\n";
    SVfspaceJoint k;
    Read(k, bad);
    EXPECT_EQ(k.filtersL.size(), 1);
    zrerr().reset();
}

// ---------------------------------------------------------------- filter-layer commands

TEST_F(FSDevice, FilterLayerCommands)
{
    auto a = MakeGuide(1.5, {{PG_PLANE, 0}});
    SVfspaceJoint* j = Gap(a.get(), a.get(), {});
    ASSERT_NE(j, nullptr);
    const std::string J = "dev.eltlist[2].";
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(Run(J + "insertlayer(0," + std::to_string(i) + ")"), "");
        ASSERT_EQ(Run(J + "tfflayersL[" + std::to_string(i) + "].size = " + std::to_string(i)), "");
    }
    ASSERT_EQ(Run(J + "nlayersL()"), "");
    EXPECT_NE(out.find('3'), std::string::npos) << out;
    EXPECT_EQ(j->filtersL[1].size.GetValue(), 1.0);
    ObjClipboard& clip = wgObjClipboard();
    // A position past the list is refused before anything is copied.
    clip.Clear();
    EXPECT_EQ(Run(J + "copylayersL(2,2,5)"), "copylayersL: copylayersL argument 3 = 5 is outside its allowed range: 1 to 3\n");
    EXPECT_EQ(clip.size(), 0);
    ASSERT_EQ(Run(J + "copylayersL(2,2)"), "");
    ASSERT_EQ(clip.size(), 1);
    EXPECT_EQ(static_cast<wgLayer*>(clip.getObject(1))->size.GetValue(), 2.0);
    ASSERT_EQ(Run(J + "insertlayer(1,1)"), "");
    ASSERT_EQ(Run(J + "insertlayer(1,2)"), "");
    ASSERT_EQ(Run(J + "tfflayersR[1].size = 10"), "");
    ASSERT_EQ(Run(J + "tfflayersR[2].size = 20"), "");
    EXPECT_EQ(Run(J + "insertlayer(1,4)"), "out of range");
    EXPECT_EQ(j->filtersR.size(), 2);
    auto sizes = [](const List<wgLayer>& l) {
        std::vector<double> v;
        for (int i = 1; i <= l.size(); ++i) v.push_back(l[i].size.GetValue());
        return v;
    };
    // Cut keeps the order on paste, copy reverses it.
    ASSERT_EQ(Run(J + "cutlayersR(1,2)"), "");
    EXPECT_EQ(j->filtersR.size(), 0);
    ASSERT_EQ(Run(J + "pastelayers(0,1)"), "");
    EXPECT_EQ(sizes(j->filtersL), (std::vector<double>{10, 20, 1, 2, 3}));
    ASSERT_EQ(Run(J + "copylayersL(1,2)"), "");
    ASSERT_EQ(Run(J + "pastelayers(1,1)"), "");
    EXPECT_EQ(sizes(j->filtersR), (std::vector<double>{20, 10}));
    ASSERT_EQ(Run(J + "deletelayersL(1,3)"), "");
    EXPECT_EQ(sizes(j->filtersL), (std::vector<double>{20, 2, 3}));
    EXPECT_EQ(Run(J + "deletelayersL(2,9)"), "deletelayersL: pos2 = 9 is outside its allowed range: 1 to 3\n");
    EXPECT_EQ(sizes(j->filtersL), (std::vector<double>{20, 2, 3})) << "refused before any is deleted";
    EXPECT_EQ(Run(J + "pastelayers(0,5)"), "out of range");
    // Layers copied from a joint of another device that no project holds.
    zrRefPtr<SVcomponent> other(new SVcomponent);
    clip.Clear();
    clip.Insert(1, std::unique_ptr<ZRObject>(new wgLayer(Layer(1.3, 0.7))), other.get());
    EXPECT_EQ(Run(J + "pastelayers(0,1)"), "operation not allowed\n");
    EXPECT_EQ(j->filtersL.size(), 3);
    clip.Clear();
}

// Two free-space joints of one device evaluated at once on the pool give
// what each gives evaluated alone.
TEST_F(FSDevice, TwoJointsAtOnceOnThePool)
{
    auto a = MakeGuide(1.0, {{PG_GAUSS_X, 2.0}, {PG_GAUSS_Y, 3.0}}, 40);
    auto b = MakeGuide(1.5, {{PG_GAUSS_X, 2.5}}, 40);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    auto build = [&] {
        dev->insertSubElt(new ListSection(a.get(), 1), 1);
        dev->insertSubElt(new ListSection(b.get(), 2), 2);
        dev->insertSubElt(new ListSection(a.get(), 1), 3);
        ASSERT_EQ(Run("dev.newfsjoint(2)"), "");
        ASSERT_EQ(Run("dev.newfsjoint(4)"), "");
        for (const char* s : {"dev.eltlist[2].length = 5", "dev.eltlist[4].length = 7", "dev.eltlist[4].order = 1",
                              "dev.eltlist[2].nxsize = 64", "dev.eltlist[4].nysize = 64"})
            ASSERT_EQ(Run(s), "") << s;
    };
    build();
    wgTRmatrix alone[2];
    for (int k = 0; k < 2; ++k) {
        SVelement* j = dev->Elt(2 + 2 * k);
        j->GetEvaluator()->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        alone[k] = j->smat;
    }
    NewDevice();
    ASSERT_TRUE(zrTask::StartWorkerThreads(4));
    build();
    ASSERT_TRUE(Update()) << zrerr().chars();
    for (int k = 0; k < 2; ++k) {
        const wgTRmatrix& s = dev->Elt(2 + 2 * k)->smat;
        ASSERT_EQ(s.lr.get_rows(), alone[k].lr.get_rows());
        ASSERT_EQ(s.lr.get_cols(), alone[k].lr.get_cols());
        for (int r = 1; r <= s.lr.get_rows(); ++r)
            for (int c = 1; c <= s.lr.get_cols(); ++c) {
                EXPECT_EQ(s.lr(r, c), alone[k].lr(r, c));
                EXPECT_EQ(s.rl(c, r), alone[k].rl(c, r));
            }
        EXPECT_EQ(s.ll(1, 1), alone[k].ll(1, 1));
        EXPECT_EQ(s.rr(1, 1), alone[k].rr(1, 1));
    }
}


// ---------------------------------------------------------------- fields in the gap

// The value of one component at the centre of a profile.
cxd CentreValue(wgVMProfile& p, int block)
{
    wgVMPLine line;
    p.GetLine(line, p.grid.nx / 2);
    const int j = p.grid.ny / 2;
    return cxd(line.re[block][j], line.im[block] ? line.im[block][j] : 0.0f);
}

TEST_F(FSDevice, FieldsInsideTheGap)
{
    // Before any evaluation there is nothing to show.
    {
        auto a = MakeGuide(1.0, {{PG_PLANE, 0}});
        SVfspaceJoint* j = Gap(a.get(), a.get(), {});
        ASSERT_NE(j, nullptr);
        wgVMProfile prof;
        Vector<cxd> f, b, cL(1), cR(1);
        zrRefPtr<WGuide> g;
        j->getXYfield(prof, f, b, g, cL, cR, 0, 0.5);
        EXPECT_NE(std::string(zrerr().chars()).find("SVfspaceJoint::BuildXYprofileStage1"), std::string::npos)
            << zrerr().chars();
        zrerr().reset();
    }
    // A forward plane wave in a uniform lossless gap: |E|^2 the same at
    // every depth, the mode's own at n = 1 (nothing reflects).
    NewDevice();
    auto air = MakeGuide(1.0, {{PG_PLANE, 0}});
    SVfspaceJoint* j = Gap(air.get(), air.get(), {"xscale = 1", "yscale = 1", "length = 2"});
    ASSERT_NE(j, nullptr);
    ASSERT_TRUE(Update()) << zrerr().chars();
    Vector<cxd> cL(1), cR(1), f, b;
    cL[1] = 1;
    const double Em = std::norm(CentreValue(*air->List()->getActiveEV(1)->profile.Profile(), 0));
    const double Hm = std::norm(CentreValue(*air->List()->getActiveEV(1)->profile.Profile(), 4));
    ASSERT_GT(Em, 0);
    for (double z : {0.0, 0.7, 1.3, 2.0}) {
        wgVMProfile prof;
        zrRefPtr<WGuide> g;
        j->getXYfield(prof, f, b, g, cL, cR, 1, z);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(std::norm(CentreValue(prof, 0)) / Em, 1, 1e-6) << z;
        EXPECT_NEAR(std::norm(CentreValue(prof, 4)) / Hm, 1, 1e-6) << z;
        EXPECT_EQ(prof.grid.xmin, 0);
        EXPECT_EQ(prof.grid.ymin, 0);
        EXPECT_NEAR(prof.grid.xmax, 20, 1e-12);
        EXPECT_FALSE(prof.bidirectional);
        EXPECT_EQ(f.size(), 0) << "no modal amplitudes inside the gap";
    }
    // Cuts along the gap: the average of |Ex| over y, one row per z step.
    List<PlotDataElt> plots;
    float lo = 0, hi = -1;
    j->getVZfield(lo, hi, plots, cL, cR, WG_CPT_EX, 1, 4, 1, false, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(plots.size(), 1);
    const PlotDataElt& p = plots[1];
    ASSERT_EQ(p.zaxis.get_ubd(), 4);
    EXPECT_NEAR(p.zaxis[4], 2.0, 1e-6);
    const float E = float(std::sqrt(Em));
    for (int i = 0; i <= 4; ++i) EXPECT_NEAR(p.field1[i][p.field1[i].get_ubd() / 2] / E, 1, 1e-6) << i;
    EXPECT_NEAR(p.xaxis[0], -10, 1e-5);
    EXPECT_NEAR(lo / E, 1, 1e-6);
    EXPECT_NEAR(hi / E, 1, 1e-6);
    for (int dir : {1, 2}) {
        List<PlotDataElt> none;
        testing::internal::CaptureStdout();
        j->getVZfield(lo, hi, none, cL, cR, WG_CPT_EX, 0, 0, dir, false, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), dir == 1
                                                              ? "z dimendion of XZprofile is zero. No profile plotted\n"
                                                              : "z dimendion of YZprofile is zero. No profile plotted\n");
        EXPECT_EQ(none.size(), 0);
    }
    // A view cannot ask for tables of any size along the gap.
    List<PlotDataElt> huge;
    j->getVZfield(lo, hi, huge, cL, cR, WG_CPT_EX, 1, kSVMaxZSamples + 1, 1, false, 0);
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::string(zrerr().chars()).find("too many z samples"), std::string::npos) << zrerr().chars();
    EXPECT_EQ(huge.size(), 0);
    zrerr().reset();
}

// Between guides of index 1.5 the air gap holds a standing wave:
// E(z) = E0 t (e^{ikz} + r e^{ik(2L - z)}) / (1 - r^2 e^{2ikL}), with the
// Fresnel factors t = 1.2 (1.5 into 1) and r = -0.2 (1 against 1.5).  The
// total is the sum of both directions; at z = L the field is the last
// layer's (a filter of index 2 against the right facet).
TEST_F(FSDevice, StandingWaveInTheGapAndTheLastLayer)
{
    auto glass = MakeGuide(1.5, {{PG_PLANE, 0}});
    const double L = 0.3, k = 2 * kPi, t = 1.2, r = -0.2;
    SVfspaceJoint* j = Gap(glass.get(), glass.get(), {"xscale = 1", "yscale = 1", "length = " + Fmt(L)});
    ASSERT_NE(j, nullptr);
    ASSERT_TRUE(Update()) << zrerr().chars();
    Vector<cxd> cL(1), cR(1), f, b;
    cL[1] = 1;
    const double E0 = std::abs(CentreValue(*glass->List()->getActiveEV(1)->profile.Profile(), 0));
    for (double z : {0.0, 0.1, 0.2, L}) {
        wgVMProfile prof;
        zrRefPtr<WGuide> g;
        j->getXYfield(prof, f, b, g, cL, cR, 0, z);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const cxd want = E0 * t * (std::exp(cxd(0, k * z)) + r * std::exp(cxd(0, k * (2 * L - z)))) /
                         (1.0 - r * r * std::exp(cxd(0, 2 * k * L)));
        EXPECT_NEAR(std::norm(CentreValue(prof, 0)) / std::norm(want), 1, 1e-5) << z;
        EXPECT_TRUE(prof.bidirectional);
    }
    ASSERT_EQ(Run("dev.eltlist[2].insertlayer(1,1)"), "");
    for (const char* c : {"11", "22", "33"}) ASSERT_EQ(Run(std::string("dev.eltlist[2].tfflayersR[1].nr") + c + " = 2"), "");
    ASSERT_EQ(Run("dev.eltlist[2].tfflayersR[1].size = 0.1"), "");
    ASSERT_TRUE(Update()) << zrerr().chars();
    for (double z : {0.1, L}) {
        wgVMProfile prof;
        zrRefPtr<WGuide> g;
        j->getXYfield(prof, f, b, g, cL, cR, 1, z);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(CentreValue(prof, 6).real(), z < 0.2 ? 1.0 : 4.0, 1e-6) << z;
    }
}


// ---------------------------------------------------------------- weighting and copies

TEST(FSJoint, WeightingMixesTheGapButKeepsTheTransform)
{
    zrerr().reset();
    SVfspaceJoint a, b, w;
    a.fsOptions.h_tilt1 = 1.0;
    b.fsOptions.h_tilt1 = 3.0;
    a.fsOptions.v_tilt2 = 2.0;
    b.fsOptions.v_tilt2 = 4.0;
    a.fsOptions.length = 1.0;
    b.fsOptions.length = 5.0;
    a.fsOptions.refindex = 1.0;
    b.fsOptions.refindex = 2.0;
    a.tsub = 20.0;
    b.tsub = 40.0;
    a.alignment.xoff = 0.0;
    b.alignment.xoff = 2.0;
    w.fsOptions.nxfft = 64;
    w.order = 1;
    w.filtersL.append(Layer(2.0, 0.1));
    w.SetToWeighted(&a, &b, WeightType(0.25, 0.5, 0.75));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_DOUBLE_EQ(w.fsOptions.h_tilt1.GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(w.fsOptions.v_tilt2.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(w.fsOptions.length.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(w.fsOptions.refindex.GetValue(), 1.75);
    EXPECT_DOUBLE_EQ(w.tsub.GetValue(), 35.0);
    EXPECT_DOUBLE_EQ(w.alignment.xoff.GetValue(), 0.5);
    EXPECT_EQ(w.fsOptions.nxfft, 64) << "the transform stays the joint's own";
    EXPECT_EQ(w.order, 1);
    EXPECT_EQ(w.filtersL.size(), 1);
    SVsimpleJoint other;
    w.SetToWeighted(&a, &other, WeightType(0.5, 0.5, 0.5));
    EXPECT_STREQ(zrerr().chars(), "Elements are not of the same type!\n");
    zrerr().reset();
}

TEST_F(FSDevice, CopyOnTheClipboardKeepsParametersAndLayers)
{
    auto a = MakeGuide(1.5, {{PG_PLANE, 0}});
    SVfspaceJoint* j = Gap(a.get(), a.get(),
                           {"length = 7", "refIndex = 1.3", "rotation2 = 12", "order = 1", "tffoffset = 0.5",
                            "insertlayer(0,1)", "tfflayersL[1].size = 0.25", "insertlayer(1,1)",
                            "tfflayersR[1].nr11 = 2.5", "nxsize = 128"});
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(Run("dev.copysubelt(2)"), "");
    ObjClipboard& clip = wgObjClipboard();
    ASSERT_EQ(clip.size(), 1);
    SVfspaceJoint* c = dynamic_cast<SVfspaceJoint*>(clip.getObject(1));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, j);
    EXPECT_EQ(Text(*c), Text(*j));
    EXPECT_EQ(c->filtersR[1].nr.xx.GetValue(), 2.5);
    EXPECT_EQ(c->getLeft(), nullptr) << "a copy is not linked";
    clip.Clear();
}


TEST(FSJoint, WavelengthMessagePreparesTheFiltersAndRelinkClearsWarnings)
{
    zrerr().reset();
    SVfspaceJoint j;
    wgLayer l;
    for (int i = 1; i <= 3; ++i) l.nr[i] = 2.0;
    l.alphaCM.xx = 1e4;  // 1/um: kappa = alpha lambda / (4 pi)
    l.size = 0.1;
    j.filtersL.append(l);
    double lambda = 1.5;
    ZRMessage m("RECEIVERS:SVelement;", SVMSG_LAMBDA, &lambda, nullptr);
    j.sendMessage(m);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(j.lambda, 1.5);
    const cxd n(2.0, 1.5 / (4 * kPi));
    EXPECT_NEAR(std::abs(j.filtersL[1].eps.xx - n * n), 0, 1e-12);
    lambda = 0;
    j.sendMessage(m);
    EXPECT_STREQ(zrerr().chars(), "wavelength was <=0");
    EXPECT_EQ(j.lambda, 0.0);
    // relink shows an earlier error as a warning and clears it, except the
    // codes that stop a load.
    testing::internal::CaptureStdout();
    j.relink(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(zrerr());
    zrerr().set(503, "cancelled");
    j.relink(nullptr);
    EXPECT_EQ(int(zrerr()), 503);
    zrerr().reset();
}

}  // namespace

// A Gaussian (waist 2 um) and an evanescent mode whose flux is reactive, a
// tenth of its TE-like and TM-like parts (waists w and w/2), in both guides
// across a 1 um air gap.  The evanescent mode's couplings are ratios of
// near-cancelling sums too: against the plane-wave integrals of its parts,
// lr22 = (4.4 P(w/2, w/2) - P(w, w)) / (the same across no gap) and
// |lr12| = |P(w, 2)| / sqrt(2 |N1 N2|), with N1 and N2 the two modes' fluxes.
// A grid that carries the field and its flux gives them; one that carries
// its field within 1 % but its flux only to 0.85 would give lr22 13 % off,
// and one on which the flux comes back turned (-1.04) while the field is
// carried to 0.90 would give lr22 = 2.4+2.0i for -2.2-3.2i: both refused.
TEST_F(FSDevice, EvanescentModeIsCheckedByItsFieldAndItsFlux)
{
    struct Case {
        double w;
        int N;
        // nullptr: computed; else the refusal's start and a later part.
        const char *refusal, *also;
    } cases[] = {
        {1.4, 64, nullptr, nullptr},
        {1.4, 32,
         "FreeSpace error\nthe 32 x 32 transform grid over a 20 x 20 um box carries 0.8494+0i times the reactive flux "
         "(E x H, a sum of near-cancelling parts) of LHS mode 2 (neff 0+1i), not within 0.05 of 1 (its overlaps are "
         "sums of the same kind)\nIncrease FF Grid (nxsize, nysize)",
         "keep fewer modes (in the LHS guide's mode list maxnmodes"},
        {1.01, 32,
         "FreeSpace error\nthe 32 x 32 transform grid over a 20 x 20 um box carries 0.9018 of the field norm (the "
         "integral of |",
         "|^2) of LHS mode 2 (neff 0+1i), not within 0.05 of 1 (its flux is reactive, a sum of near-cancelling parts, "
         "so its field is compared by its norms)\nIncrease FF Grid (nxsize, nysize)"},
    };
    const double L = 1;
    std::unique_ptr<PGGuide> g;  // on both sides, one per waist
    double held = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " um on " + std::to_string(c.N));
        if (c.w != held) {
            held = c.w;
            NewDevice();
            g = MakeGuide(1.0, {{PG_GAUSS_X, 2.0}, {PG_REACTIVE, c.w}}, 400);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            ASSERT_LT(g->List()->getActiveEV(2)->reval(), 0) << "evanescent";
            ASSERT_NE(Gap(g.get(), g.get(), {"xscale = 1", "yscale = 1", "length = " + Fmt(L)}), nullptr);
        }
        for (const char* axis : {"nxsize = ", "nysize = "})
            ASSERT_EQ(Run("dev.eltlist[2]." + std::string(axis) + std::to_string(c.N)), "");
        const bool ok = Update();
        if (c.refusal) {
            EXPECT_FALSE(ok);
            const std::string e = zrerr() ? zrerr().chars() : "";
            EXPECT_EQ(e.rfind(c.refusal, 0), 0u) << e;
            EXPECT_NE(e.find(c.also), std::string::npos) << e;
            zrerr().reset();
            continue;
        }
        ASSERT_TRUE(ok) << zrerr().chars();
        const wgTRmatrix& S = dev->smat;
        const double w = c.w;
        const cxd N1 = GaussianProduct(2, 2, 1, 1, 0),
                  N2 = 4.4 * GaussianProduct(w / 2, w / 2, 1, 1, 0) - GaussianProduct(w, w, 1, 1, 0);
        const cxd lr22 = (4.4 * GaussianProduct(w / 2, w / 2, 1, 1, L) - GaussianProduct(w, w, 1, 1, L)) / N2;
        const double lr12 = std::abs(GaussianProduct(w, 2, 1, 1, L)) / std::sqrt(2 * std::abs(N1 * N2));
        EXPECT_NEAR(std::abs(lr22), 2.5065, 1e-4) << "w 1.4";
        EXPECT_NEAR(std::abs(S.lr(2, 2) - lr22), 0, 0.02 * std::abs(lr22)) << S.lr(2, 2);
        EXPECT_NEAR(std::abs(S.lr(1, 2)), lr12, 0.02 * lr12);
        EXPECT_NEAR(std::abs(S.lr(2, 1)), lr12, 0.02 * lr12);
        EXPECT_NEAR(std::abs(S.lr(1, 1) - GaussianCoupling(2, 1, 1, L)), 0, 1e-4);
        // Passive over the mode that carries power, and reciprocal.
        EXPECT_LE(std::norm(S.lr(1, 1)) + std::norm(S.ll(1, 1)), 1 + 1e-9);
        EXPECT_LE(std::norm(S.rl(1, 1)) + std::norm(S.rr(1, 1)), 1 + 1e-9);
        for (int r = 1; r <= 2; ++r)
            for (int k = 1; k <= 2; ++k) EXPECT_NEAR(std::abs(S.lr(r, k) - S.rl(k, r)), 0, 1e-9);
    }
}
