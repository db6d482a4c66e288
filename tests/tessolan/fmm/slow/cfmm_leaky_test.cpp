// The complex film mode matching engine on leaky guides against the complex
// finite-difference engine.  A Si strip whose quasi-TE mode leaks through
// 0.3 um of oxide into a silicon substrate that runs on into a PML below:
// the PML's own slab modes crowd the top of every slice's list, so the
// film-mode engine needs a large set.  A rib whose mode leaks into the
// substrate waves of a high-index layer below it, which carry the power
// sideways into PMLs.  Long runs, kept out of the quick passes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fdm/cfdm_test.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmenginetest.h"
#include "tessolan/fmm/fmmengine.h"

using namespace cfdmtest;

namespace {

constexpr double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444, kL = 1.55;
const double kK0 = 2 * M_PI / kL;

// A Si strip 0.5 x 0.22 um on 0.3 um of oxide over 0.1 um of silicon
// substrate and a PML of width pml below it, metal walls around.
zrRefPtr<RWGuide> LeakyStrip(double pml)
{
    const CLay sub{kSi, 0.1}, box{kOx, 0.3}, top{kOx, 0.5};
    const CSlice side{0.75, {sub, box, {kOx, 0.22}, top}}, core{0.5, {sub, box, {kSi, 0.22}, top}};
    return MakeLossyGuide({side, core, side}, kL, {0, 0, pml, 0});
}

std::vector<wgEval> g_modes;
bool Keep(const wgEval& m, int, wgBasisSetContext*)
{
    g_modes.push_back(m);
    return true;
}

wgSolverParms FmmParms(int solvid, int nmode)
{
    wgSolverParms p;
    p.lambda = kL;
    p.solvid = solvid | 0x40;
    p.buff = ZRString(("V2 " + std::to_string(nmode) + " 0 1").c_str());
    return p;
}

// The film-mode engine's leaky quasi-TE mode from its own search: Re n_eff
// in the strip's range, the least loss; lossless, when given, gets the top
// mode of the lossless strip (no PML: metal right under the substrate).
cd FmmNeff(double pml, int nmode, cd* lossless)
{
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (reg.Find(kFMMSolverIdComplex).id != kFMMSolverIdComplex) wgRegisterFMMEngines(reg);
    wgZidodParms zp;
    zp.maxnmodes = 3;
    if (lossless) {
        zrRefPtr<RWGuide> g0 = LeakyStrip(0);
        rFMMEngine r(g0.get());
        r.SetCalcParms(FmmParms(kFMMSolverIdReal, nmode), nullptr);
        r.UpdateEngine();
        g_modes.clear();
        r.FindModes(zp, nullptr, Keep, nullptr);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        *lossless = g_modes.empty() ? cd(0) : std::sqrt(g_modes[0].rawReal()) / kK0;
    }
    zrRefPtr<RWGuide> g = LeakyStrip(pml);
    cFMMEngine e(g.get());
    e.SetCalcParms(FmmParms(kFMMSolverIdComplex, nmode), nullptr);
    e.UpdateEngine();
    g_modes.clear();
    wgBasisSetContext ctx;
    e.FindModes(zp, nullptr, Keep, &ctx);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    cd best = 0;
    for (const wgEval& m : g_modes) {
        const cd n = std::sqrt(m.rawEval()) / kK0;
        if (n.real() < 2.2 || n.real() > 2.7) continue;
        if (best == cd(0) || std::fabs(n.imag()) < std::fabs(best.imag())) best = n;
    }
    EXPECT_NE(best, cd(0));
    return best;
}

// The finite-difference engine's leaky quasi-TE mode: Re n_eff in the
// strip's range, mostly TE, the least loss.
cd FdmNeff(double pml, int nx, int ny)
{
    zrRefPtr<RWGuide> g = LeakyStrip(pml);
    wgFDMEngineC e(g.get());
    const std::string text = "V1 " + std::to_string(nx) + " " + std::to_string(ny) + " 0 3";
    const std::vector<wgEval> m = Search(e, kComplexBit | 0x40, text, kL, 4, nx, ny, 0, 100, 2.6);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    const wgEval* best = nullptr;
    for (const wgEval& x : m) {
        const cd n = Neff(x);
        if (n.real() < 2.2 || n.real() > 2.7 || x.modedata.tefrac < 50) continue;
        if (!best || std::fabs(n.imag()) < std::fabs(Neff(*best).imag())) best = &x;
    }
    EXPECT_NE(best, nullptr);
    return best ? Neff(*best) : cd(0, 0);
}

}  // namespace

// Two discretisations of the same leaky guide, one by slab modes and one by
// a grid, each converged on its own (the film-mode set large enough that
// another 20 modes (80 to 100) move Im n_eff by less than 5 %): the losses agree within
// 10 %, the indices within 5e-3.
TEST(CFmmLeakyStrip, LossAgreesWithTheFiniteDifferenceEngine)
{
    zrerr().reset();
    fdmtest::Sink::Reset();
    cd lossless = 0;
    const cd fmm80 = FmmNeff(1.0, 80, nullptr), fmm = FmmNeff(1.0, 100, &lossless);
    ASSERT_FALSE(zrerr()) << zrerr().chars(true);
    EXPECT_GT(fmm.imag(), 0);
    EXPECT_LT(std::fabs(fmm.imag() - fmm80.imag()), 0.05 * fmm.imag());
    // The leak barely moves the index from the lossless strip's.
    EXPECT_NEAR(fmm.real(), lossless.real(), 5e-3);
    const cd fdm = FdmNeff(1.0, 120, 132);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_GT(fdm.imag(), 0);
    EXPECT_NEAR(fmm.real(), fdm.real(), 5e-3);
    EXPECT_NEAR(fmm.imag(), fdm.imag(), 0.1 * fdm.imag());
    printf("film modes: n_eff = %.6f%+.6fi (80 modes %.6f%+.6fi); grid: %.6f%+.6fi\n", fmm.real(), fmm.imag(),
           fmm80.real(), fmm80.imag(), fdm.real(), fdm.imag());
}

namespace {

// A rib of permittivity 9 (0.8 x 0.4 um) on 0.3 um of oxide over a 0.4 um
// layer of permittivity substrate, 1.2 um of side slices, metal walls, PMLs
// of 1 um in front of the side walls.
zrRefPtr<RWGuide> SubstrateRib(double substrate, double pml)
{
    const CLay sub{substrate, 0.4}, box{kOx, 0.3}, air{1.0, 0.6};
    const CSlice side{1.2, {sub, box, air}}, rib{0.8, {sub, box, {9.0, 0.4}, {1.0, 0.2}}};
    return MakeLossyGuide({side, rib, side}, kL, {pml, pml, 0, 0});
}

}  // namespace

// The rib-held leaky mode lies far below the substrate's lateral orders; the
// film-mode engine refines it from the rib without its substrate, the grid
// engine finds it below an index just above it.  Both converged on their
// own (30 slab modes; a 390 x 194 grid, whose loss moves by 0.2 % from 260 x
// 130): the losses agree within 3 %, the indices within 5e-4.
TEST(CFmmLeakyRib, RibModeLossAgreesWithTheFiniteDifferenceEngine)
{
    zrerr().reset();
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (reg.Find(kFMMSolverIdComplex).id != kFMMSolverIdComplex) wgRegisterFMMEngines(reg);
    zrRefPtr<RWGuide> alone = SubstrateRib(kOx, 0);
    rFMMEngine r(alone.get());
    r.SetCalcParms(FmmParms(kFMMSolverIdReal, 30), nullptr);
    r.UpdateEngine();
    wgZidodParms zp;
    zp.maxnmodes = 1;
    g_modes.clear();
    r.FindModes(zp, nullptr, Keep, nullptr);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_EQ(g_modes.size(), 1u);
    zrRefPtr<RWGuide> g = SubstrateRib(12.25, 1.0);
    cFMMEngine e(g.get());
    e.SetCalcParms(FmmParms(kFMMSolverIdComplex, 30), nullptr);
    e.UpdateEngine();
    wgEval start(true);
    start.SetRawEval(cd(g_modes[0].rawReal(), 0), e.origsvp);
    const wgEval m = e.FindRoot(start, 60, 0);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    ASSERT_NE(m.solverParms.solvid, 0);
    const cd fmm = std::sqrt(m.rawEval()) / kK0;
    EXPECT_GT(fmm.imag(), 0);

    const int nx = 390, ny = 194;
    wgFDMEngineC f(g.get());
    const std::string text = "V1 " + std::to_string(nx) + " " + std::to_string(ny) + " 0 3";
    const std::vector<wgEval> found = Search(f, kComplexBit | 0x40, text, kL, 2, nx, ny, 0, 100, fmm.real() + 0.02);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_FALSE(found.empty());
    cd fdm = Neff(found[0]);
    for (const wgEval& x : found)
        if (std::abs(Neff(x) - fmm) < std::abs(fdm - fmm)) fdm = Neff(x);
    EXPECT_NEAR(fdm.real(), fmm.real(), 5e-4);
    EXPECT_NEAR(fdm.imag(), fmm.imag(), 0.03 * fmm.imag());
    printf("rib mode: film modes %.8f%+.4ei, grid %.8f%+.4ei\n", fmm.real(), fmm.imag(), fdm.real(), fdm.imag());
}
