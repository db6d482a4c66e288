// The complex film mode matching engine on a slab that leaks into a silicon
// substrate through a PML below, against the complex root of its
// transverse-resonance equation (a half-space substrate, no PML), beside
// the complex slab finder and the complex finite-difference engine.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fdm/cfdm_test.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmenginetest.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/slab/cswgmode.h"

using namespace cfdmtest;

namespace {

constexpr double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444, kL = 1.55;
const double kK0 = 2 * M_PI / kL;

wgSolverParms FmmParms(int nmode, int pol)
{
    wgSolverParms p;
    p.lambda = kL;
    p.solvid = kFMMSolverIdComplex | pol;
    p.buff = ZRString(("V2 " + std::to_string(nmode) + " 0 1").c_str());
    return p;
}

// The TE field and its derivative carried up through the layers from a
// substrate half-space of permittivity eSub that the field leaves as
// exp(-i ks y) (outgoing downwards for exp(i (beta z - omega t)), Re ks > 0).
void CarryUp(cd beta2, double eSub, const std::vector<CLay>& layers, cd& ks, cd& v, cd& d)
{
    ks = std::sqrt(eSub * kK0 * kK0 - beta2);
    v = 1.0;
    d = cd(0, -1) * ks;
    for (const CLay& l : layers) {
        const cd k = std::sqrt(l.eps * kK0 * kK0 - beta2);
        const cd c = std::cos(k * l.d), s = std::sin(k * l.d);
        const cd v2 = v * c + d * s / k, d2 = -v * k * s + d * c;
        v = v2;
        d = d2;
    }
}

// The TE transverse-resonance function of a stack over a half-space of
// permittivity eSub, closed by a metal wall on top: the field leaves the
// substrate as exp(-i ks y) (outgoing downwards for exp(i (beta z - omega
// t)), Re ks > 0) and is carried up through the layers; a mode makes it
// vanish at the metal.
cd TopField(cd beta2, double eSub, const std::vector<CLay>& layers)
{
    cd ks, v, d;
    CarryUp(beta2, eSub, layers, ks, v, d);
    return v;
}

// The complex root near n0 of a mismatch in beta^2, by the secant method.
template <class F>
cd SecantRoot(cd n0, F mismatch)
{
    cd a = n0 * n0 * kK0 * kK0, b = a * (1.0 + 1e-6);
    cd fa = mismatch(a), fb = mismatch(b);
    for (int it = 0; it < 200 && std::abs(b - a) > 1e-14 * std::abs(b); ++it) {
        const cd c = b - fb * (b - a) / (fb - fa);
        a = b;
        fa = fb;
        b = c;
        fb = mismatch(b);
    }
    return std::sqrt(b) / kK0;
}

// The root of the metal-topped stack near n0.
cd LeakyRoot(cd n0, double eSub, const std::vector<CLay>& layers)
{
    return SecantRoot(n0, [&](cd b2) { return TopField(b2, eSub, layers); });
}

// The complex FMM engine's mode of g refined from n0 (no start vector: the
// slice modes of a guide with a PML below differ from those of the
// lossless guide, so a lossless mode's vector means nothing here).
cd FmmRoot(RWGuide& g, const wgSolverParms& p, cd n0)
{
    fmmtest::EnsureComplexRegistered();
    cFMMEngine e(&g);
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    wgEval start(true);
    start.SetRawEval(n0 * n0 * kK0 * kK0, p);
    const wgEval r = e.FindRoot(start, 60, 0);
    EXPECT_NE(r.solverParms.solvid, 0);
    return std::sqrt(r.rawEval()) / kK0;
}

std::vector<wgEval> g_modes;
bool Keep(const wgEval& m, int, wgBasisSetContext*)
{
    g_modes.push_back(m);
    return true;
}

// n_eff of the complex FMM engine's search of g, in the order found.
std::vector<cd> FmmSearch(RWGuide& g, const wgSolverParms& p, int count)
{
    fmmtest::EnsureComplexRegistered();
    cFMMEngine e(&g);
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    wgZidodParms zp;
    zp.maxnmodes = count;
    g_modes.clear();
    wgBasisSetContext ctx;
    e.FindModes(zp, nullptr, Keep, &ctx);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    std::vector<cd> v;
    for (const wgEval& m : g_modes) v.push_back(std::sqrt(m.rawEval()) / kK0);
    return v;
}

class CFmmLeakySlab : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        fdmtest::Sink::Reset();
    }
    void TearDown() override { zrerr().reset(); }
};

}  // namespace

// A 0.22 um Si slab on 0.3 um of oxide over silicon.  Exact: the
// transverse-resonance root with the substrate a half-space.  The PML
// below 0.1 um of substrate must reproduce it in the complex slab finder
// (the slice modes of the FMM engine), in the FMM engine's 2-D mode of a
// laterally uniform guide of that stack (which is the slab mode itself),
// and in the complex finite-difference engine.
TEST_F(CFmmLeakySlab, LeakySlabAgreesWithTransverseResonance)
{
    const std::vector<CLay> above = {{kOx, 0.3}, {kSi, 0.22}, {kOx, 1.5}};
    const cd exact = LeakyRoot(cd(2.85, 0), kSi, above);
    ASSERT_GT(exact.imag(), 1e-5);
    ASSERT_LT(exact.imag(), 1e-2);
    const std::vector<CLay> stack = {{kSi, 0.1}, {kOx, 0.3}, {kSi, 0.22}, {kOx, 1.5}};

    // The slab finder.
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
    Array1d<wgEvswg> out;
    swg::FindSlabModesC(s, out, 1, 30, 1e50, -1e50);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    cd slab = 0;
    for (int k = 1; k <= out.get_dim(); ++k) {
        const cd n = std::sqrt(out[k].bsq) / kK0;
        if (std::abs(n - exact) < std::abs(slab - exact)) slab = n;
    }
    EXPECT_NEAR(slab.real(), exact.real(), 1e-6);
    EXPECT_NEAR(slab.imag(), exact.imag(), 1e-4 * exact.imag());

    // The FMM engine on two slices of the stack between metal walls: its
    // refinement from the lossless value, and its search, whose top mode it
    // is (the PML's own modes of the substrate are not followed into).
    zrRefPtr<RWGuide> g = MakeLossyGuide({{1.0, stack}, {1.0, stack}}, kL, {0, 0, 1.0, 0});
    const cd fmm = FmmRoot(*g, FmmParms(16, 0x40), cd(2.85, 0));
    ASSERT_FALSE(zrerr()) << zrerr().chars(true);
    EXPECT_NEAR(fmm.real(), exact.real(), 1e-6);
    EXPECT_NEAR(fmm.imag(), exact.imag(), 1e-4 * exact.imag());
    const std::vector<cd> top = FmmSearch(*g, FmmParms(16, 0x40), 2);
    ASSERT_FALSE(top.empty());
    EXPECT_NEAR(top[0].real(), exact.real(), 1e-6);
    EXPECT_NEAR(top[0].imag(), exact.imag(), 1e-4 * exact.imag());

    // The finite-difference engine along y.
    zrRefPtr<RWGuide> g1 = MakeLossyGuide({{1.0, stack}}, kL, {0, 0, 1.0, 0});
    wgFDMEngineC e(g1.get());
    const std::vector<wgEval> m = Search(e, kComplexBit, "V1 4 800 2 1", kL, 3, 4, 800, 60, 100, 3.0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    cd fdm = 0;
    for (const wgEval& x : m)
        if (std::abs(Neff(x) - exact) < std::abs(fdm - exact)) fdm = Neff(x);
    EXPECT_NEAR(fdm.real(), exact.real(), 1e-3);
    EXPECT_NEAR(fdm.imag(), exact.imag(), 0.1 * exact.imag());
}

namespace {
// The TE mismatch of a stack between two half-spaces of permittivity eSub,
// the field outgoing into both: leaving the lower one as exp(-i ks y) and
// required to leave through the upper one as exp(+i ks y).
cd OpenRoot(cd n0, double eSub, const std::vector<CLay>& layers)
{
    return SecantRoot(n0, [&](cd b2) {
        cd ks, v, d;
        CarryUp(b2, eSub, layers, ks, v, d);
        return d - cd(0, 1) * ks * v;
    });
}

}  // namespace

// An antiguide: 3 um of oxide between silicon half-spaces (PMLs below and
// above 0.1 um of silicon).  Every mode leaks into both sides and none has a
// lossless counterpart: the lossless copy, oxide between two thin layers of
// silicon on metal, has no mode below the oxide's index.  From its real part
// the fundamental leaky mode (1.42090 + 2.43e-3i) refines to the root of the
// open stack's transverse resonance.  (The search itself starts only from
// the lossless copy's modes and so does not reach it; the README says so.)
// The slices' modes of the silicon on its PML come twice each, once on
// either side of the oxide (which couples them only to rounding), and all
// of them lie above the leaky mode in real part: 32 slab modes hold 15
// such pairs and the leaky mode itself, 16 would hold pairs alone.
TEST_F(CFmmLeakySlab, AntiguideModesRefineToTheOpenStacksRoots)
{
    const std::vector<CLay> core = {{kOx, 3.0}};
    const std::vector<CLay> stack = {{kSi, 0.1}, {kOx, 3.0}, {kSi, 0.1}};
    zrRefPtr<RWGuide> g = MakeLossyGuide({{1.0, stack}, {1.0, stack}}, kL, {0, 0, 1.0, 1.0});
    for (double n0 : {1.421}) {
        const cd exact = OpenRoot(cd(n0, 0.001), kSi, core);
        ASSERT_GT(exact.imag(), 1e-3);
        ASSERT_LT(exact.real(), 1.444);
        const cd fmm = FmmRoot(*g, FmmParms(32, 0x40), cd(exact.real(), 0));
        ASSERT_FALSE(zrerr()) << zrerr().chars(true);
        EXPECT_NEAR(fmm.real(), exact.real(), 1e-6) << n0;
        EXPECT_NEAR(fmm.imag(), exact.imag(), 1e-3 * exact.imag()) << n0;
    }
}
