// Side power loss: the line fluxes against fields whose integrals are known
// in closed form, and the real engine's figure for closed guides (the
// outgoing half of the standing waves of the 1-D modes that run sideways in
// the outer slices, half guides equal to full ones, the computed bit set).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fmm/fmmsidepower.h"

using namespace fmmtest;

namespace {

using cd = std::complex<double>;

// Components as functions of y; a real line stores i*v for imaginary ones.
struct LineCase {
    const char* name;
    cd ex, ey, ez, hx, hy, hz;  // amplitudes of cos(pi y / 2) on [0, 1]
    bool realStorage;           // store in a real record with imaginary flags
    double fluxX, fluxZ;        // expected integrals
};

template <class T>
void Fill(wgFieldLineData<T>& l, const LineCase& c, int nseg);

template <>
void Fill(wgFieldLineData<double>& l, const LineCase& c, int nseg)
{
    l.Alloc(nseg);
    const cd a[6] = {c.ex, c.ey, c.ez, c.hx, c.hy, c.hz};
    for (int k = 0; k <= nseg; ++k) {
        const double f = std::cos(M_PI * k / nseg / 2);
        for (int j = 0; j < 6; ++j) {
            l.imag[j] = a[j].imag() != 0;
            l.comp[j][k] = (l.imag[j] ? a[j].imag() : a[j].real()) * f;
        }
    }
}

template <>
void Fill(wgFieldLineData<cd>& l, const LineCase& c, int nseg)
{
    l.Alloc(nseg);
    const cd a[6] = {c.ex, c.ey, c.ez, c.hx, c.hy, c.hz};
    for (int k = 0; k <= nseg; ++k) {
        const double f = std::cos(M_PI * k / nseg / 2);
        for (int j = 0; j < 6; ++j) l.comp[j][k] = a[j] * f;
    }
}

// The side power loss of mode i, with the bits CalcModeData set in done.
double SideLoss(Solved& s, int i, int& done)
{
    s.Select(i);
    wgModeData d;
    d.sideploss = 99;
    done = 0;
    s.engine->CalcModeData(d, done);
    return d.sideploss;
}

}  // namespace

// int_0^1 cos^2(pi y / 2) dy = 1/2, so each flux is 1/4 Re(a b* - c d*).
TEST(FMMSidePower, LineFluxesMatchClosedForms)
{
    const LineCase rows[] = {
        {"Ey Hz in phase", 0, 2.0, 0, 0, 0, 3.0, false, 1.5, 0},
        {"Ez Hy in phase gives the negative flux", 0, 0, 2.0, 0, 3.0, 0, false, -1.5, 0},
        {"Ey Hz in quadrature carry nothing", 0, 2.0, 0, 0, 0, cd(0, 3.0), true, 0, 0},
        {"imaginary Ez and Hz against real Ey", 0, 1.0, cd(0, 1.0), 0, 1.0, cd(0, 2.0), true, 0, 0},
        {"imaginary pair in phase", 0, cd(0, 2.0), 0, 0, 0, cd(0, 3.0), true, 1.5, 0},
        {"z flux of a plane-wave-like pair", 2.0, 1.0, 0, -4.0, 3.0, 0, false, 0, 0.25 * (6.0 + 4.0)},
        {"complex z flux", cd(1, 1), 0, 0, 0, cd(2, -1), 0, false, 0, 0.25 * 1.0},
    };
    for (const LineCase& c : rows) {
        SCOPED_TRACE(c.name);
        const int nseg = 400;
        if (c.realStorage || (c.ex.imag() == 0 && c.ey.imag() == 0 && c.hy.imag() == 0)) {
            wgFieldLineData<double> l;
            Fill(l, c, nseg);
            EXPECT_NEAR(FMMLineFluxX(l, 0, 1, nseg), c.fluxX, 1e-9);
            EXPECT_NEAR(FMMLineFluxZ(l, 0, 1, nseg), c.fluxZ, 1e-9);
        }
        if (!c.realStorage) {
            wgFieldLineData<cd> l;
            Fill(l, c, nseg);
            EXPECT_NEAR(FMMLineFluxX(l, 0, 1, nseg), c.fluxX, 1e-9);
            EXPECT_NEAR(FMMLineFluxZ(l, 0, 1, nseg), c.fluxZ, 1e-9);
        }
    }
    // A line whose record does not match the segment count counts nothing.
    wgFieldLineData<double> l;
    Fill(l, rows[0], 10);
    EXPECT_EQ(FMMLineFluxX(l, 0, 1, 12), 0.0);
}

// A lossless mode between walls is a standing wave sideways: no lateral
// power anywhere across the guide, while it carries power along it.
TEST(FMMSidePower, LosslessModesCarryNoLateralPower)
{
    zrerr().reset();
    Solved s(MakeGuide(GuideD()), Parms("V2 8 0 1"), 2);
    ASSERT_EQ(s.modes.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        s.Select(i);
        wgFieldLineDataR line;
        double pz = 0;
        for (double x : {0.7, 1.9, 2.5}) {
            s.engine->AmplitudeLine(x, 0, 4.4, 400, line, 0xFC);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
            pz = std::max(pz, std::fabs(FMMLineFluxZ(line, 0, 4.4, 400)));
            EXPECT_EQ(FMMLineFluxX(line, 0, 4.4, 400), 0.0);
        }
        EXPECT_GT(pz, 0.0);
    }
}

// Guide D cut into four equal slices, so that its half still has two.
std::vector<Slice> Quarters() { return {{1.0, StackD()}, {1.0, StackD()}, {1.0, StackD()}, {1.0, StackD()}}; }

// The top mode of each closed guide: none of C's 1-D modes runs sideways in
// its outer slices; D's fundamental is uniform sideways between metal walls
// (kx = 0), while between magnetic walls, and in the half guide whose plane
// is a magnetic wall, the top mode is the first lateral order (kx = pi / 4)
// of the TE slab mode and sends kx / beta / W out through the two walls.
TEST(FMMSidePower, ClosedGuidesLoseOnlyWhatRunsSidewaysAndHalvesEqualTheWhole)
{
    zrerr().reset();
    struct Row {
        const char* name;
        std::vector<Slice> slices;
        int wall, hsym;
        double kx;
    };
    const Row rows[] = {
        {"C between metal walls", GuideC(), WGBC_METAL, 0, 0},
        {"D between metal walls", Quarters(), WGBC_METAL, 0, 0},
        {"D between magnetic walls", Quarters(), WGBC_MAGWALL, 0, M_PI / 4},
        {"D as a half, magnetic plane", Quarters(), WGBC_METAL, 2, M_PI / 4},
    };
    const double g2 = SlabBeta2(StackD(), 1, 1)[0];
    double fullD = -1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Solved s(MakeGuide(r.slices, r.wall, r.wall), Parms("V2 8 0 1", 0x40, r.hsym), 1);
        ASSERT_EQ(s.modes.size(), 1u);
        int done = 0;
        const double loss = SideLoss(s, 0, done);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_TRUE(done & wgMD_SIDEPLOSS);
        if (r.kx == 0) {
            EXPECT_LT(std::fabs(loss), 1e-9);
            continue;
        }
        const double beta2 = s.modes[0].rawReal();
        ASSERT_NEAR(beta2, g2 - r.kx * r.kx, 1e-8 * g2);
        const double expected = r.kx / std::sqrt(beta2) / 4.0;
        EXPECT_NEAR(loss, expected, 1e-4 * expected);
        if (r.hsym == 0) fullD = loss;
        if (r.hsym) {
            EXPECT_NEAR(loss, fullD, 1e-6 * expected);
        }
    }
}

TEST(FMMSidePower, AnEngineErrorLeavesTheBitClear)
{
    zrerr().reset();
    Solved s(MakeGuide(GuideC()), Parms("V2 4 0 1"), 1);
    ASSERT_EQ(s.modes.size(), 1u);
    s.Select(0);
    zrerr().set(503, "%s", "killed");
    wgModeData d;
    int done = 0;
    s.engine->CalcModeData(d, done);
    EXPECT_EQ(done & wgMD_SIDEPLOSS, 0);
    zrerr().reset();
}

// Guide D between metal walls, width W: its first lateral order of the
// fundamental TE slab mode is a pure standing wave cos(pi x / W) of that
// 1-D mode, beta^2 = gamma^2 - (pi / W)^2.  Its two travelling halves, each
// of a quarter of the standing wave's squared amplitude, carry kx / beta /
// W of the mode's power out through the two walls per unit length.
TEST(FMMSidePower, StandingWaveLosesItsOutgoingHalfAtBothWalls)
{
    zrerr().reset();
    const double W = 4.0, kx = M_PI / W;
    const double g2 = SlabBeta2(StackD(), 1, 1)[0];
    Solved s(MakeGuide(GuideD()), Parms("V2 8 0 1"), 6);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    int at = -1;
    for (int i = 0; i < int(s.modes.size()); ++i)
        if (at < 0 || std::fabs(s.modes[size_t(i)].rawReal() - (g2 - kx * kx)) <
                          std::fabs(s.modes[size_t(at)].rawReal() - (g2 - kx * kx)))
            at = i;
    ASSERT_GE(at, 0);
    const double beta2 = s.modes[size_t(at)].rawReal();
    ASSERT_NEAR(beta2, g2 - kx * kx, 1e-8 * g2);
    int done = 0;
    const double loss = SideLoss(s, at, done);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    EXPECT_TRUE(done & wgMD_SIDEPLOSS);
    EXPECT_NEAR(loss, kx / std::sqrt(beta2) / W, 1e-4 * kx / std::sqrt(beta2) / W);
    // The fundamental, uniform sideways, sends nothing out.
    EXPECT_LT(std::fabs(SideLoss(s, 0, done)), 1e-9);
}
