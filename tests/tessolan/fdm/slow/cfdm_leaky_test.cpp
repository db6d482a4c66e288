// The complex engine on a leaky strip: the loss of its quasi-TE mode
// converges with the grid and does not depend on the PML's width.  Several
// full-vector complex solves: a long run, kept out of the quick passes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tessolan/fdm/cfdm_test.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmenginetest.h"
#include "tessolan/fdm/fdmmessages.h"

using namespace cfdmtest;
using fdmtest::Sink;

namespace {

constexpr double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444, kL = 1.55;

class CFdm : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        calcDiagnostics.reset();
        Sink::Reset();
    }
    void TearDown() override { zrerr().reset(); }
};

// ---------------------------------------------------------------- a leaky guide

// A Si strip 0.5 x 0.22 um on 0.3 um of oxide over a silicon substrate that
// runs on into a PML below: the quasi-TE mode leaks into the substrate.
zrRefPtr<RWGuide> LeakyStrip(double pml)
{
    const CLay sub{kSi, 0.1}, box{kOx, 0.3}, top{kOx, 0.5};
    const CSlice side{0.75, {sub, box, {kOx, 0.22}, top}}, core{0.5, {sub, box, {kSi, 0.22}, top}};
    return MakeLossyGuide({side, core, side}, kL, {0, 0, pml, 0});
}

// The guided quasi-TE mode of a leaky list: Re n_eff in the strip's range,
// the least loss.
const wgEval* QuasiTE(const std::vector<wgEval>& modes)
{
    const wgEval* best = nullptr;
    for (const wgEval& m : modes) {
        const cd n = Neff(m);
        if (n.real() < 2.2 || n.real() > 2.7 || m.modedata.tefrac < 50) continue;
        if (!best || std::fabs(n.imag()) < std::fabs(Neff(*best).imag())) best = &m;
    }
    return best;
}

cd LeakyNeff(double pml, int nx, int ny)
{
    zrRefPtr<RWGuide> g = LeakyStrip(pml);
    wgFDMEngineC e(g.get());
    const std::string text = "V1 " + std::to_string(nx) + " " + std::to_string(ny) + " 0 3";
    const std::vector<wgEval> m = Search(e, kComplexBit | 0x40, text, kL, 4, nx, ny, 0, 100, 2.6);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    const wgEval* te = QuasiTE(m);
    EXPECT_NE(te, nullptr);
    return te ? Neff(*te) : cd(0, 0);
}

TEST_F(CFdm, LeakyStripLossConvergesWithGridAndPml)
{
    const cd coarse = LeakyNeff(1.0, 80, 88), fine = LeakyNeff(1.0, 120, 132), wide = LeakyNeff(1.5, 120, 132);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_GT(fine.imag(), 0);
    EXPECT_LT(std::fabs(fine.imag() - coarse.imag()), 0.1 * fine.imag());
    EXPECT_LT(std::fabs(wide.imag() - fine.imag()), 0.1 * fine.imag());
    EXPECT_NEAR(fine.real(), 2.44, 0.05);
}

}  // namespace
