// The complex film mode matching engine on guides that are mirror images of
// themselves about their mid-height and leak through PMLs top and bottom: a
// silicon strip in oxide between two silicon half-spaces.  With a
// horizontal symmetry plane the engine solves the lower half, its top wall
// the plane (pml-free); its modes must be those of the whole guide, and the
// laterally uniform guide's mode the root of its transverse-resonance
// equation with both half-spaces.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/fdm/cfdm_test.h"
#include "tessolan/fmm/fmmengine.h"

using cfdmtest::CLay;
using cfdmtest::cd;

namespace {

constexpr double kVsSi = 3.476 * 3.476, kVsOx = 1.444 * 1.444, kVsL = 1.55, kVsPml = 1.0;
const double kVsK0 = 2 * M_PI / kVsL;

// vsym: 0 whole guide, 1 electric wall at mid-height, 2 magnetic wall.
wgSolverParms VsParms(int nmode, int vsym)
{
    wgSolverParms p;
    p.lambda = kVsL;
    p.solvid = kFMMSolverIdComplex | 0x40;
    p.vsymmetry = vsym;
    p.buff = ZRString(("V2 " + std::to_string(nmode) + " 0 1").c_str());
    return p;
}

// The TE transverse-resonance residual of a stack between two half-spaces
// of permittivity eSub: outgoing exp(-i ks y) below, carried up through the
// layers, must leave as exp(+i ks y) above.
cd VsResidual(cd beta2, const std::vector<CLay>& layers)
{
    const cd ks = std::sqrt(kVsSi * kVsK0 * kVsK0 - beta2);
    cd v = 1.0, d = cd(0, -1) * ks;
    for (const CLay& l : layers) {
        const cd k = std::sqrt(l.eps * kVsK0 * kVsK0 - beta2);
        const cd c = std::cos(k * l.d), s = std::sin(k * l.d);
        const cd v2 = v * c + d * s / k, d2 = -v * k * s + d * c;
        v = v2;
        d = d2;
    }
    return d - cd(0, 1) * ks * v;
}

cd VsLeakyRoot(cd n0, const std::vector<CLay>& layers)
{
    cd a = n0 * n0 * kVsK0 * kVsK0, b = a * (1.0 + 1e-6);
    cd fa = VsResidual(a, layers), fb = VsResidual(b, layers);
    for (int it = 0; it < 100 && std::abs(b - a) > 1e-14 * std::abs(b); ++it) {
        const cd c = b - fb * (b - a) / (fb - fa);
        a = b;
        fa = fb;
        b = c;
        fb = VsResidual(b, layers);
    }
    return std::sqrt(b) / kVsK0;
}

// The complex engine's mode of g refined from n0; 0 when it fails.
cd VsRoot(RWGuide& g, const wgSolverParms& p, cd n0)
{
    fmmtest::EnsureComplexRegistered();
    zrerr().reset();
    cFMMEngine e(&g);
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    wgEval start(true);
    start.SetRawEval(n0 * n0 * kVsK0 * kVsK0, p);
    const wgEval r = e.FindRoot(start, 60, 0);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    if (r.solverParms.solvid == 0) return 0;
    return std::sqrt(r.rawEval()) / kVsK0;
}

// Silicon 0.1 um and a PML beyond it on both sides, oxide gaps of 0.6 um
// and the 0.22 um strip in the middle (core 0 leaves the middle oxide).
std::vector<CLay> VsStack(double core) { return {{kVsSi, 0.1}, {kVsOx, 0.6}, {core, 0.22}, {kVsOx, 0.6}, {kVsSi, 0.1}}; }

zrRefPtr<RWGuide> VsGuide(const std::vector<cfdmtest::CSlice>& slices)
{
    return cfdmtest::MakeLossyGuide(slices, kVsL, {0, 0, kVsPml, kVsPml});
}

class CFmmVSymmetry : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

}  // namespace

// The laterally uniform guide's top mode is the slab's even TE leaky mode
// (Ex even about the plane: a magnetic wall): the half-guide with that wall
// and the whole guide both give the exact root.
TEST_F(CFmmVSymmetry, UniformGuideHalfAndWholeGiveTheLeakyRoot)
{
    const std::vector<CLay> inner = {{kVsOx, 0.6}, {kVsSi, 0.22}, {kVsOx, 0.6}};
    const cd exact = VsLeakyRoot(cd(2.85, 0), inner);
    ASSERT_GT(exact.imag(), 1e-6);
    ASSERT_LT(exact.imag(), 1e-2);
    zrRefPtr<RWGuide> g = VsGuide({{1.0, VsStack(kVsSi)}, {1.0, VsStack(kVsSi)}});
    for (int vsym : {0, 2}) {
        SCOPED_TRACE("vsymmetry " + std::to_string(vsym));
        const cd n = VsRoot(*g, VsParms(vsym ? 16 : 32, vsym), cd(exact.real(), 0));
        EXPECT_NEAR(n.real(), exact.real(), 1e-6);
        EXPECT_NEAR(n.imag(), exact.imag(), 1e-3 * exact.imag());
    }
}

// A silicon strip 0.5 um wide in oxide, PMLs above and below: the half
// guide of either wall holds one class of the whole guide's modes, and the
// whole guide with 2n one-dimensional modes per slice solves the same
// problem as the half with n (each 1-D mode of the whole stack is a mode of
// one of the two halves).  The half's top wall is the plane, not the PML:
// with the PML in the overlaps the half guide's mode moved away.
TEST_F(CFmmVSymmetry, StripHalvesGiveTheWholeGuidesModes)
{
    const std::vector<CLay> side = {{kVsOx, 0.8}, {kVsOx, 0.22}, {kVsOx, 0.8}};
    const std::vector<CLay> mid = {{kVsOx, 0.8}, {kVsSi, 0.22}, {kVsOx, 0.8}};
    zrRefPtr<RWGuide> g = cfdmtest::MakeLossyGuide({{1.0, side}, {0.5, mid}, {1.0, side}}, kVsL, {0, 0, 0.5, 0.5});
    struct Case {
        int vsym, nmode;
        double n0;  // near the strip's mode of that class
    } const cases[] = {{2, 10, 2.44}, {2, 20, 2.44}, {1, 10, 1.77}, {1, 20, 1.77}};
    for (const Case& c : cases) {
        SCOPED_TRACE("vsymmetry " + std::to_string(c.vsym) + " nmode " + std::to_string(c.nmode));
        const cd half = VsRoot(*g, VsParms(c.nmode, c.vsym), c.n0);
        ASSERT_GT(half.real(), 1.5);
        const cd whole = VsRoot(*g, VsParms(2 * c.nmode, 0), half);
        EXPECT_NEAR(whole.real(), half.real(), 1e-8);
        EXPECT_NEAR(whole.imag(), half.imag(), 1e-8);
    }
}
