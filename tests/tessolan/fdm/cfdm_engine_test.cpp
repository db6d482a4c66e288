// The complex finite-difference engine against physics: the lossless limit
// equals the real engine, PMLs leave a well-confined slab mode alone, a
// uniformly lossy box attenuates as its analytic modes do, degenerate lossy
// modes are orthonormal in the unconjugated product, and a leaky guide's
// loss converges with the grid and the PML and agrees with the complex slab
// finder.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fdm/cfdm_test.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmfields.h"
#include "tessolan/fdm/fdmenginetest.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/slab/cswgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrstreambuf.h"

using namespace cfdmtest;
using fdmtest::Sink;

namespace {

constexpr double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444, kL = 1.55;
const cd kLossy(2.25, 0.01);

class CFdm : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        calcDiagnostics.reset();
        Sink::Reset();
    }
    void TearDown() override
    {
        zrerr().reset();
        fdmSetSearchMemoryBudget(-1);
    }
};

// The SLAB: SiO2 2 um / Si 0.22 um / SiO2 2 um, solved along y.
zrRefPtr<RWGuide> Slab(Pmls p = Pmls())
{
    return MakeLossyGuide({{1.0, {{kOx, 2.0}, {kSi, 0.22}, {kOx, 2.0}}}}, kL, p);
}

// The discrete eigenvalue of the metal box's Ex mode (m, n) for a complex
// permittivity (the grid's exact spectrum).
cd BoxBeta2(cd eps, double W, double H, double lambda, int nx, int ny, int m, int n)
{
    const double k0 = 2 * M_PI / lambda, dx = W / nx, dy = H / ny;
    auto term = [](double d, int q, int N) { return 4 / (d * d) * std::pow(std::sin(q * M_PI / (2.0 * N)), 2); };
    return k0 * k0 * eps - term(dx, m, nx) - term(dy, n, ny);
}

// ---------------------------------------------------------------- lossless limit

TEST_F(CFdm, LosslessGuidesGiveTheRealEnginesModes)
{
    const struct {
        const char* name;
        bool slab;
        int options;
        const char* text;
        int modes, nx, ny, minTE;
    } rows[] = {
        {"box TE", false, 0x10, "V1 60 30 0 3", 3, 60, 30, 0},
        {"box TM", false, 0x20, "V1 60 30 0 3", 3, 60, 30, 0},
        {"box vectorial", false, 0x40, "V1 60 30 0 3", 4, 60, 30, 0},
        {"slab TE along y", true, 0, "V1 4 300 2 1", 2, 4, 300, 60},
        {"slab TM along y", true, 0, "V1 4 300 2 2", 2, 4, 300, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrRefPtr<RWGuide> g = row.slab ? Slab() : fdmtest::Box();
        const double lambda = row.slab ? kL : 1.0;
        wgFDMEngineR er(g.get());
        wgFDMEngineC ec(g.get());
        const std::vector<wgEval> r =
            Search(er, row.options, row.text, lambda, row.modes, row.nx, row.ny, row.minTE, 100);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const std::vector<wgEval> c =
            Search(ec, row.options | kComplexBit, row.text, lambda, row.modes, row.nx, row.ny, row.minTE, 100);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_GE(r.size(), size_t(row.modes));
        ASSERT_EQ(c.size(), r.size());
        for (size_t k = 0; k < r.size(); ++k) {
            EXPECT_NEAR(c[k].rawEval().real(), r[k].rawReal(), 1e-9 * std::fabs(r[k].rawReal())) << k;
            EXPECT_NEAR(c[k].rawEval().imag(), 0, 1e-9 * std::fabs(r[k].rawReal())) << k;
            // A degenerate pair's members are any basis of their plane, so
            // only a lone mode's TE fraction is fixed.
            bool lone = true;
            for (size_t q = 0; q < r.size(); ++q)
                if (q != k && std::fabs(r[q].rawReal() - r[k].rawReal()) < 1e-7 * std::fabs(r[k].rawReal()))
                    lone = false;
            if (lone) {
                EXPECT_EQ(c[k].modedata.tefrac, r[k].modedata.tefrac) << k;
            }
            EXPECT_TRUE(c[k].IsComplexSolver());
        }
    }
}

// The joint overlaps of two different lossless guides and a polish onto a
// finer grid: the complex build gives the real build's figures.
TEST_F(CFdm, LosslessOverlapsAndPolishesGiveTheRealEnginesFigures)
{
    // Two stacks of one height, the second's core thicker and off centre:
    // even and odd modes of one couple to both of the other.
    const std::vector<CLay> thin = {{kOx, 1.0}, {kSi, 0.22}, {kOx, 1.0}}, thick = {{kOx, 1.1}, {kSi, 0.3}, {kOx, 0.82}};
    const struct {
        const char* name;
        const char* text;
        int minTE;
    } rows[] = {{"TE along y", "V1 4 300 2 1", 60}, {"TM along y", "V1 4 300 2 2", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrRefPtr<RWGuide> ga = MakeLossyGuide({{1.0, thin}}, kL), gb = MakeLossyGuide({{1.0, thick}}, kL);
        wgFDMEngineR ra(ga.get()), rb(gb.get());
        wgFDMEngineC ca(ga.get()), cb(gb.get());
        std::vector<wgEval> mra = Search(ra, 0, row.text, kL, 2, 4, 300, row.minTE, 100);
        std::vector<wgEval> mrb = Search(rb, 0, row.text, kL, 2, 4, 300, row.minTE, 100);
        std::vector<wgEval> mca = Search(ca, kComplexBit, row.text, kL, 2, 4, 300, row.minTE, 100);
        std::vector<wgEval> mcb = Search(cb, kComplexBit, row.text, kL, 2, 4, 300, row.minTE, 100);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        for (auto* v : {&mra, &mrb, &mca, &mcb}) {
            ASSERT_GE(v->size(), 2u);
            v->resize(2);
        }
        auto list = [](std::vector<wgEval>& v) {
            Array1d<wgEval*> l(1, 2);
            l[1] = &v[0], l[2] = &v[1];
            return l;
        };
        Matrix<cd> R[6], C[6];
        ASSERT_TRUE(ra.CalcOverlaps(&rb, list(mra), list(mrb), R[0], R[1], R[2], R[3], R[4], R[5], 0, 0, 0, 0))
            << zrerr().chars();
        ASSERT_TRUE(ca.CalcOverlaps(&cb, list(mca), list(mcb), C[0], C[1], C[2], C[3], C[4], C[5], 0, 0, 0, 0))
            << zrerr().chars();
        double offDiagonal = 0;
        for (int k = 0; k < 6; ++k)
            for (int i = 1; i <= 2; ++i)
                for (int j = 1; j <= 2; ++j) {
                    // The field vectors' signs are each build's own choice.
                    EXPECT_NEAR(std::abs(C[k](i, j)), std::abs(R[k](i, j)), 1e-9) << k << " " << i << " " << j;
                    if (i != j) offDiagonal = std::max(offDiagonal, std::abs(R[k](i, j)));
                }
        EXPECT_GT(offDiagonal, 1e-3);
    }
    {
        SCOPED_TRACE("polish onto a finer grid");
        zrRefPtr<RWGuide> g = fdmtest::Box();
        wgFDMEngineR rc(g.get()), rf(g.get());
        wgFDMEngineC cc(g.get()), cf(g.get());
        const std::vector<wgEval> a = Search(rc, 0x10, "V1 30 16 0 3", 1.0, 2, 30, 16);
        const std::vector<wgEval> b = Search(cc, kComplexBit | 0x10, "V1 30 16 0 3", 1.0, 2, 30, 16);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_GE(a.size(), 2u);
        ASSERT_GE(b.size(), 2u);
        rf.SetCalcParms(fdmtest::Parms(0x10, "V1 60 32 0 3", 1.0), nullptr);
        cf.SetCalcParms(fdmtest::Parms(kComplexBit | 0x10, "V1 60 32 0 3", 1.0), nullptr);
        for (int k = 0; k < 2; ++k) {
            const wgEval pr = rf.FindRoot(a[size_t(k)], 0, 0);
            const wgEval pc = cf.FindRoot(b[size_t(k)], 0, 0);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            EXPECT_NEAR(pc.rawEval().real(), pr.rawReal(), 1e-9 * std::fabs(pr.rawReal())) << k;
            EXPECT_NEAR(pc.rawEval().imag(), 0, 1e-9 * std::fabs(pr.rawReal())) << k;
            EXPECT_GT(std::fabs(pr.rawReal() - a[size_t(k)].rawReal()), 1e-6 * std::fabs(pr.rawReal()));
        }
    }
}

// ---------------------------------------------------------------- PMLs

TEST_F(CFdm, PmlsLeaveAConfinedSlabModeAlone)
{
    // TE0 of the SLAB decays by e^-20 across each 2 um cladding: absorbing
    // layers beyond it change nothing that matters.
    zrRefPtr<RWGuide> bare = Slab(), padded = Slab({0, 0, 1.0, 1.0});
    wgFDMEngineC eb(bare.get()), ep(padded.get());
    const std::vector<wgEval> a = Search(eb, kComplexBit, "V1 4 1000 2 1", kL, 1, 4, 1000, 60);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::vector<wgEval> b = Search(ep, kComplexBit, "V1 4 1000 2 1", kL, 1, 4, 1000, 60);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(a.size(), 1u);
    ASSERT_GE(b.size(), 1u);
    EXPECT_TRUE(ep.CurrentGrid().pmlAny);
    EXPECT_NEAR(Neff(b[0]).real(), Neff(a[0]).real(), 1e-6);
    EXPECT_LT(std::fabs(Neff(b[0]).imag()), 1e-8);
    // And it is the slab's analytic TE0.
    EXPECT_NEAR(Neff(b[0]).real(), 2.8477822434, 5e-4);
}

// ---------------------------------------------------------------- lossy box

TEST_F(CFdm, LossyBoxAttenuatesAsItsAnalyticModes)
{
    zrRefPtr<RWGuide> g = MakeLossyGuide({{2.0, {{kLossy, 1.0}}}}, 1.0);
    {
        SCOPED_TRACE("TE01");
        wgFDMEngineC e(g.get());
        const std::vector<wgEval> m = Search(e, kComplexBit | 0x10, "V1 120 60 0 3", 1.0, 1, 120, 60);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_GE(m.size(), 1u);
        const cd want2 = BoxBeta2(kLossy, 2, 1, 1, 120, 60, 0, 1);
        EXPECT_NEAR(std::abs(m[0].rawEval() - want2), 0, 1e-9 * std::abs(want2));
        // The continuum value 2 Im sqrt(k0^2 eps - pi^2).
        const double alpha = 2 * m[0].beta().imag();
        EXPECT_NEAR(alpha, 0.044428, 1e-4 * 0.044428);
        EXPECT_NEAR(2 * std::sqrt(4 * M_PI * M_PI * kLossy - M_PI * M_PI).imag(), 0.044428, 1e-4 * 0.044428);
        // The material attenuation of the mode's fields: all of the field
        // is in the lossy core, so it is the modal loss.
        e.SetFromEval(m[0], 2);
        wgModeData d;
        int done = 0;
        e.CalcModeData(d, done);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(done & 3, 3);
        EXPECT_EQ(d.tefrac, 100);
        EXPECT_NEAR(d.alpha, alpha, 2e-3 * alpha);
    }
    {
        SCOPED_TRACE("TM10 vectorial");
        wgFDMEngineC e(g.get());
        const std::vector<wgEval> m = Search(e, kComplexBit | 0x40, "V1 120 60 0 3", 1.0, 1, 120, 60);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_GE(m.size(), 1u);
        EXPECT_EQ(m[0].modedata.tefrac, 0);
        e.SetFromEval(m[0], 2);
        wgFieldLineDataC line;
        e.AmplitudeLine(1.0, 0.5, 0.5, 1, line, 0);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const double ratio = std::abs(line.comp[3][0]) / std::abs(line.comp[1][0]);
        EXPECT_NEAR(ratio, std::abs(Neff(m[0])) / fdmZ0, 1e-3 * ratio);
        EXPECT_NEAR(ratio, 0.0039259414, 1e-3 * 0.0039259414);
        EXPECT_LT(std::abs(line.comp[0][0]), 1e-9 * std::abs(line.comp[1][0]));  // no Ex in a TM mode
    }
}

TEST_F(CFdm, LossyDegeneratePairIsOrthonormalWithoutConjugation)
{
    zrRefPtr<RWGuide> g = MakeLossyGuide({{2.0, {{kLossy, 1.0}}}}, 1.0);
    wgFDMEngineC e(g.get());
    const std::vector<wgEval> m = Search(e, kComplexBit | 0x40, "V1 120 60 0 3", 1.0, 3, 120, 60);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(m.size(), 3u);
    // TE01 and TM11 of the 2 x 1 box share one eigenvalue.
    const cd pair = BoxBeta2(kLossy, 2, 1, 1, 120, 60, 0, 1);
    EXPECT_NEAR(std::abs(m[1].rawEval() - pair), 0, 1e-9 * std::abs(pair));
    EXPECT_NEAR(std::abs(m[2].rawEval() - pair), 0, 1e-9 * std::abs(pair));
    std::vector<wgEval> two = {m[1], m[2]};
    Array1d<wgEval*> list(1, 2);
    list[1] = &two[0];
    list[2] = &two[1];
    Matrix<cd> O;
    ASSERT_TRUE(e.SelfOverlaps(list, O)) << zrerr().chars();
    EXPECT_NEAR(std::abs(O(1, 1) - 1.0), 0, 1e-8);
    EXPECT_NEAR(std::abs(O(2, 2) - 1.0), 0, 1e-8);
    EXPECT_NEAR(std::abs(O(1, 2)), 0, 1e-8);
    EXPECT_NEAR(std::abs(O(2, 1)), 0, 1e-8);
    // Neither member is turned by a phase: each keeps the phase of its
    // propagation constant that every mode carries.
    for (const wgEval& x : two) {
        const cd b = x.beta();
        EXPECT_NEAR(std::abs(x.evecPhase - std::sqrt(b / std::abs(b))), 0, 1e-12);
    }
    // The group is not orthonormal in the conjugated product: the modes of
    // a lossy guide are not, and the unconjugated one is what holds.
    Vector<cd> u;
    two[0].getEvec(u);
    cd plain = 0;
    double conj = 0;
    for (int i = 1; i <= u.size(); ++i) plain += u[i] * u[i], conj += std::norm(u[i]);
    EXPECT_GT(std::abs(plain - conj), 0);
}

// The same leak in one dimension: a 0.22 um Si slab on 0.3 um of oxide over
// silicon, solved along y by the engine and by the complex slab finder,
// whose leaky mode is found on its own (argument principle, no grid).
TEST_F(CFdm, LeakySlabAgreesWithTheComplexSlabFinder)
{
    const std::vector<CLay> stack = {{kSi, 0.1}, {kOx, 0.3}, {kSi, 0.22}, {kOx, 1.5}};
    zrRefPtr<RWGuide> g = MakeLossyGuide({{1.0, stack}}, kL, {0, 0, 1.0, 0});
    wgFDMEngineC e(g.get());
    const std::vector<wgEval> m = Search(e, kComplexBit, "V1 4 800 2 1", kL, 3, 4, 800, 60, 100, 3.0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const wgEval* te = nullptr;
    for (const wgEval& x : m)
        if (Neff(x).real() > 2.6 && Neff(x).real() < 3.0 &&
            (!te || std::fabs(Neff(x).imag()) < std::fabs(Neff(*te).imag())))
            te = &x;
    ASSERT_NE(te, nullptr);
    const cd fdm = Neff(*te);

    wgSlabWG s;
    for (const CLay& l : stack) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(std::sqrt(l.eps.real()));
        s.AppendLayer(w);
    }
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.botBC.pmlpar = 1.0;
    s.Prepare(kL);
    // Below the substrate's own (PML-loaded) modes: the guided one.
    const double k0 = 2 * M_PI / kL;
    Array1d<wgEvswg> out;
    swg::FindSlabModesC(s, out, 1, 4, k0 * k0 * 9.0, k0 * k0 * 6.76);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GE(out.get_dim(), 1);
    cd ref = 0;
    for (int k = 1; k <= out.get_dim(); ++k) {
        const cd n = std::sqrt(out[k].bsq) / k0;
        if (n.real() > 2.6 && n.real() < 3.0 && (ref == 0.0 || std::fabs(n.imag()) < std::fabs(ref.imag()))) ref = n;
    }
    EXPECT_GT(fdm.imag(), 0);
    EXPECT_NEAR(fdm.real(), ref.real(), 1e-3);
    EXPECT_NEAR(fdm.imag(), std::fabs(ref.imag()), 0.1 * std::fabs(ref.imag()));
}

// ---------------------------------------------------------------- profile power

// A one-dimensional mode is normalised along its own line; spread over the
// cross-section its profile, divided by the engine's normalisation factor,
// carries unit power again (the unconjugated flux, which for these lossless
// guides is the power).  Both builds: one code.
TEST_F(CFdm, OneDimensionalProfilesCarryUnitPower)
{
    const std::vector<CLay> slab = {{kOx, 1.0}, {kSi, 0.22}, {kOx, 1.0}};
    const struct {
        const char* name;
        std::vector<CSlice> slices;
        const char* text;
        int nx, ny;
        bool alongY;
    } rows[] = {
        {"slab along y, 2 wide", {{2.0, slab}}, "V1 4 400 2 1", 4, 400, true},
        {"strip across x, 3 high", {{1.2, {{kOx, 3.0}}}, {0.5, {{kSi, 3.0}}}, {1.2, {{kOx, 3.0}}}}, "V1 400 4 1 1", 400,
         4, false},
    };
    for (const auto& row : rows) {
        for (bool complexBuild : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (complexBuild ? ", complex" : ", real"));
            zrRefPtr<RWGuide> g = MakeLossyGuide(row.slices, kL);
            double W = 0, H = 0;
            g->GetSize(W, H);
            wgFDMEngineR er(g.get());
            wgFDMEngineC ec(g.get());
            const int options = complexBuild ? kComplexBit : 0;
            const std::vector<wgEval> m =
                complexBuild ? Search(ec, options, row.text, kL, 1, row.nx, row.ny, 60)
                             : Search(er, options, row.text, kL, 1, row.nx, row.ny, 60);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            ASSERT_GE(m.size(), 1u);
            wgCalcEngine& e = complexBuild ? static_cast<wgCalcEngine&>(ec) : er;
            e.SetFromEval(m[0], 2);
            cd f;
            ASSERT_TRUE(e.getNormFact(f));
            // The flux Ex Hy - Ey Hx along the mode's line, times the other extent.
            const int n = 3000;
            const double L = row.alongY ? H : W;
            cd flux = 0;
            for (int k = 0; k <= n; ++k) {
                const double t = L * k / n, w = (k == 0 || k == n) ? 0.5 : 1.0;
                cd ex, ey, hx, hy;
                if (complexBuild) {
                    wgFieldLineDataC line;
                    ec.AmplitudeLine(row.alongY ? W / 2 : t, row.alongY ? t : H / 2, row.alongY ? t : H / 2, 1, line,
                                     0);
                    ex = line.comp[0][0], ey = line.comp[1][0], hx = line.comp[3][0], hy = line.comp[4][0];
                } else {
                    wgFieldLineDataR line;
                    er.AmplitudeLine(row.alongY ? W / 2 : t, row.alongY ? t : H / 2, row.alongY ? t : H / 2, 1, line,
                                     0);
                    ex = line.comp[0][0], ey = line.comp[1][0], hx = line.comp[3][0], hy = line.comp[4][0];
                }
                flux += w * (ex * hy - ey * hx);
            }
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            const cd power = flux * (L / n) * (row.alongY ? W : H) / (f * f);
            EXPECT_NEAR(std::abs(power), 1.0, 5e-3);
            EXPECT_NEAR(std::abs(power.imag()), 0, 1e-6);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- PML error

// A silicon rib on a thin slab with PMLs 2 um beside it: its second mode is
// bound sideways (above the slab's index) and its tail reaches the PMLs,
// which hand it back with a phase: the root grows along the lossless guide.
// That value is the PMLs' error, and the engine's check of a new mode marks
// it bad (the list files it so) and names it; the fundamental stays sound.
// With a gaining core the growing modes are the guide's own and stay sound.
TEST_F(CFdm, AGrowingRootOfAPassiveGuideIsMarkedBad)
{
    const double si = 3.4757 * 3.4757;
    struct Row {
        const char* name;
        cd core;
        bool passive;
    };
    const Row rows[] = {{"lossless silicon", si, true}, {"gaining silicon", cd(si, -0.02), false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        calcDiagnostics.reset();
        const CSlice side{2.0, {{kOx, 2.0}, {r.core, 0.09}, {kOx, 1.13}}};
        const CSlice core{0.5, {{kOx, 2.0}, {r.core, 0.22}, {kOx, 1.0}}};
        zrRefPtr<RWGuide> g = MakeLossyGuide({side, core, side}, kL, {1.0, 1.0, 0, 0});
        g->botbc.type = g->topbc.type = WGBC_MAGWALL;
        wgFDMEngineC e(g.get());
        std::vector<wgEval> m = Search(e, kComplexBit | 0x40, "V1 90 45 0 3", kL, 3, 90, 45);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        int bad = 0, growing = 0;
        bool fundamental = false;
        for (wgEval& x : m) {
            x.imprecise = 0;
            e.CheckEval(x);
            ASSERT_FALSE(zrerr()) << zrerr().chars();
            const cd n = Neff(x);
            const bool grows = n.imag() < -1e-9 * std::abs(n);
            growing += grows;
            bad += x.imprecise;
            EXPECT_EQ(x.imprecise != 0, r.passive && grows) << n;
            if (n.real() > 2.5 && !x.imprecise) fundamental = true;
            if (r.passive && grows) {
                EXPECT_NEAR(n.real(), 2.14, 0.02) << n;
            }
        }
        EXPECT_TRUE(fundamental);
        EXPECT_GE(growing, 1);
        int named = 0;
        const List<ZRString>& l = calcDiagnostics.getLines();
        for (int i = 1; i <= l.size(); ++i)
            named += std::string(l[i].Chars()).find("marked bad: it grows along the guide") != std::string::npos;
        EXPECT_EQ(named, bad);
        EXPECT_EQ(bad > 0, r.passive);
    }
}
