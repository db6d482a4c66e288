// Fields and side power of the complex film mode matching engine: a lossy
// laterally uniform mode against Faraday's law, the lateral function of a
// mode between PML side walls against the stretched-box closed form, closed
// guides that lose nothing sideways, and a guide that leaks sideways into a
// substrate and on into side PMLs, whose lateral flux must account for the
// decay 2 Im beta of its complex mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/fmm/fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fmm/cfmmterms.h"
#include "tessolan/fmm/fmmsidepower.h"

using namespace fmmtest;
using cd = std::complex<double>;

namespace {

constexpr double kZ0 = 376.7303134629946;
const double kK0 = 2 * M_PI / kLambda;

wgSolverParms CParms(const std::string& text, int pol = 0x40, int hsym = 0)
{
    wgSolverParms p = Parms(text, pol, hsym);
    p.solvid = kFMMSolverIdComplex | pol;
    return p;
}

std::vector<wgEval> g_modes;
bool Keep(const wgEval& m, int, wgBasisSetContext*)
{
    g_modes.push_back(m);
    return true;
}

// The complex engine on a guide with its count highest modes.
struct SolvedC {
    std::unique_ptr<RWGuide> guide;
    std::unique_ptr<cFMMEngine> engine;
    std::vector<wgEval> modes;

    // upper > 0 bounds n_eff from above.
    SolvedC(std::unique_ptr<RWGuide> g, const wgSolverParms& p, int count, double upper = 0) : guide(std::move(g))
    {
        EnsureComplexRegistered();
        zrerr().reset();
        engine.reset(new cFMMEngine(guide.get()));
        engine->SetCalcParms(p, nullptr);
        engine->UpdateEngine();
        wgZidodParms zp;
        zp.maxnmodes = count;
        if (upper > 0) zp.evstart = upper;
        g_modes.clear();
        wgBasisSetContext ctx;
        engine->FindModes(zp, nullptr, Keep, &ctx);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        modes = g_modes;
    }
    // Makes mode i current, as a mode list does before sampling it.
    void Select(const wgEval& m)
    {
        engine->SetCalcParms(m.solverParms, nullptr);
        engine->SetFromEval(m, 2);
        engine->UpdateEngine();
    }
    // The mode nearest beta^2 = want.
    const wgEval* Nearest(cd want) const
    {
        const wgEval* best = nullptr;
        for (const wgEval& m : modes)
            if (!best || std::abs(m.rawEval() - want) < std::abs(best->rawEval() - want)) best = &m;
        return best;
    }
    double SideLoss(const wgEval& m, int& done)
    {
        Select(m);
        wgModeData d;
        d.sideploss = 99;
        done = 0;
        engine->CalcModeData(d, done);
        return d.sideploss;
    }
};

cd Beta(const wgEval& m) { return std::sqrt(m.rawEval()); }

}  // namespace

// A lossy core in a laterally uniform guide: the fundamental is uniform
// sideways, so Faraday's law alone ties its components.  The layers lose
// where Im eps > 0 and the mode decays with Im beta > 0, so the fields run
// as exp(i (beta z - omega t)): Hy = beta Ex / (k0 Z0) with the complex
// beta, Hz = +i dEx/dy / (k0 Z0), and Ex the same at every x.  The
// TM-family components stay zero.
TEST(CFMMFields, LossyUniformModeObeysFaradaysLaw)
{
    SolvedC s(GuideDWithCore(cd(12.25, 0.05), 0), CParms("V2 12 0 1"), 1);
    ASSERT_EQ(s.modes.size(), 1u);
    const wgEval& m = s.modes[0];
    s.Select(m);
    const cd beta = Beta(m);
    ASSERT_GT(beta.imag(), 0);
    const int ny = 440;
    const double H = 4.4, dy = H / ny;
    wgFieldLineDataC ref, line;
    s.engine->AmplitudeLine(0.9, 0, H, ny, ref, 0xFC);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    double exMax = 0;
    for (int k = 0; k <= ny; ++k) exMax = std::max(exMax, std::abs(ref.comp[0][k]));
    ASSERT_GT(exMax, 0);
    for (double x : {0.3, 2.0, 3.7}) {
        SCOPED_TRACE(x);
        s.engine->AmplitudeLine(x, 0, H, ny, line, 0xFC);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        for (int k = 1; k < ny; ++k) {
            const cd ex = line.comp[0][k];
            EXPECT_LT(std::abs(ex - ref.comp[0][k]), 1e-8 * exMax);
            for (int c : {1, 2, 3}) EXPECT_LT(std::abs(line.comp[c][k]), 1e-8 * exMax / kZ0);
            EXPECT_LT(std::abs(line.comp[4][k] - beta * ex / (kK0 * kZ0)), 1e-8 * std::abs(beta) * exMax / (kK0 * kZ0));
            // Central differences away from the core's faces.
            const double y = k * dy;
            if (std::fabs(y - 2.0) < 2 * dy || std::fabs(y - 2.4) < 2 * dy) continue;
            const cd dEx = (line.comp[0][k + 1] - line.comp[0][k - 1]) / (2 * dy);
            const cd want = cd(0, 1) * dEx / (kK0 * kZ0);
            EXPECT_LT(std::abs(line.comp[5][k] - want), 2e-3 * std::abs(beta) * exMax / (kK0 * kZ0));
        }
    }
}

// PMLs of width p in front of the metal walls make the lateral box complex:
// the first lateral order of the TE family runs as cos(pi (z + p (1 + i)) /
// (W + 2 p (1 + i))) along the stretched coordinate z, which is x inside
// the guide and x (1 + i) (or W + (x - W)(1 + i)) inside the PMLs.
TEST(CFMMFields, LateralFunctionBetweenPmlWalls)
{
    const double W = 4.0;
    for (double p : {0.5, 1.0}) {
        SCOPED_TRACE(p);
        SolvedC s(GuideDWithCore(12.25, p), CParms("V2 12 0 1"), 2);
        const cd Wc = W + 2 * p * cd(1, 1);
        const Array1d<wgEvswg>& te = s.engine->teModes[1][1];
        ASSERT_GE(te.get_dim(), 1);
        const cd want = te[1].bsq - std::pow(M_PI / Wc, 2);
        const wgEval* m = s.Nearest(want);
        ASSERT_NE(m, nullptr);
        ASSERT_LT(std::abs(m->rawEval() - want), 1e-8 * std::abs(want));
        s.Select(*m);
        auto lateral = [&](double x) {
            cd z = x;
            if (x < 0) z = cd(x, x);
            if (x > W) z = cd(x, x - W);
            return std::cos(M_PI * (z + p * cd(1, 1)) / Wc);
        };
        const int ny = 44;
        wgFieldLineDataC ref, line;
        const double x0 = 1.3;
        s.engine->AmplitudeLine(x0, 0, 4.4, ny, ref, 0x04);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        const int k = 22;  // inside the core
        for (double x : {-0.9 * p, -0.1, 0.0, 0.6, 2.0, 3.1, W, W + 0.4 * p, W + p}) {
            SCOPED_TRACE(x);
            s.engine->AmplitudeLine(x, 0, 4.4, ny, line, 0x04);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
            const cd got = line.comp[0][k] / ref.comp[0][k], exact = lateral(x) / lateral(x0);
            EXPECT_LT(std::abs(got - exact), 1e-7 * std::max(1.0, std::abs(exact)));
        }
        // Beyond the outer end of a PML the line stays zero.
        s.engine->AmplitudeLine(W + p + 0.1, 0, 4.4, ny, line, 0x04);
        EXPECT_EQ(line.comp[0][k], cd(0));
        s.engine->AmplitudeLine(-p - 0.1, 0, 4.4, ny, line, 0x04);
        EXPECT_EQ(line.comp[0][k], cd(0));
    }
}

// Closed lossless guides: the complex engine's modes are standing waves
// sideways and lose nothing, and it says so (the bit set); a half guide
// gives the whole guide's figure.
TEST(CFMMSidePower, ClosedGuidesLoseNothing)
{
    struct Row {
        const char* name;
        std::vector<Slice> slices;
        int wall, hsym;
    };
    const std::vector<Slice> quarters = {{1.0, StackD()}, {1.0, StackD()}, {1.0, StackD()}, {1.0, StackD()}};
    const Row rows[] = {
        {"C between metal walls", GuideC(), WGBC_METAL, 0},
        {"D between magnetic walls", quarters, WGBC_MAGWALL, 0},
        {"D as a half, magnetic plane", quarters, WGBC_METAL, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SolvedC s(MakeGuide(r.slices, r.wall, r.wall), CParms("V2 8 0 1", 0x40, r.hsym), 1);
        ASSERT_EQ(s.modes.size(), 1u);
        int done = 0;
        const double loss = s.SideLoss(s.modes[0], done);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        EXPECT_LT(std::fabs(loss), 1e-12);
        EXPECT_TRUE(done & wgMD_SIDEPLOSS);
    }
}

namespace {

// A rib of permittivity 9 on a buffer of oxide over a silicon substrate
// layer, between metal top and bottom walls: the substrate layer guides a
// slab mode of higher index than the rib's, so the rib's mode leaks into it
// and the substrate carries that power sideways into PMLs in front of the
// side walls.  Nothing leaves through the top or the bottom, and no layer
// absorbs: all of the decay 2 Im beta crosses the side faces x = 0, x = W.
std::unique_ptr<RWGuide> LeakyRib(double pml, double buffer)
{
    const std::vector<Lay> side = {{12.25, 0.4}, {2.1025, buffer}, {1.0, 0.6}};
    const std::vector<Lay> rib = {{12.25, 0.4}, {2.1025, buffer}, {9.0, 0.4}, {1.0, 0.2}};
    std::unique_ptr<RWGuide> g = MakeGuide({{1.2, side}, {0.8, rib}, {1.2, side}});
    g->lhsbc.pmlpar = pml;
    g->rhsbc.pmlpar = pml;
    return g;
}

}  // namespace

// The top modes of the leaky rib are substrate-guided and leak into the
// side PMLs: whatever the PML width, each one's lateral flux through the
// side faces over its power is its decay 2 Im beta (energy conservation: no
// layer absorbs, the metal top and bottom pass nothing).  Solved as the
// half of the symmetric guide, a mode loses what the same mode of the
// whole guide loses.
TEST(CFMMSidePower, LeakyRibLosesSidewaysWhatItsModeDecays)
{
    struct Row {
        const char* name;
        double pml;
        int hsym;
    };
    const Row rows[] = {{"1 um PMLs", 1.0, 0}, {"0.6 um PMLs", 0.6, 0}, {"half guide, 1 um PML", 1.0, 2}};
    std::vector<std::pair<cd, double>> whole;  // (beta^2, side loss) of the 1 um guide
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SolvedC s(LeakyRib(r.pml, 0.3), CParms("V2 20 0 1", 0x40, r.hsym), 3);
        ASSERT_EQ(s.modes.size(), 3u);
        int matched = 0;
        for (const wgEval& m : s.modes) {
            const double decay = 2 * Beta(m).imag();
            SCOPED_TRACE(decay);
            EXPECT_GT(decay, 1e-3);
            int done = 0;
            const double loss = s.SideLoss(m, done);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
            EXPECT_TRUE(done & wgMD_SIDEPLOSS);
            EXPECT_NEAR(loss, decay, 1e-3 * decay);
            if (r.hsym == 0 && r.pml == 1.0) whole.emplace_back(m.rawEval(), loss);
            if (r.hsym != 0) {
                ASSERT_FALSE(whole.empty());
                auto same = std::min_element(whole.begin(), whole.end(), [&](const auto& a, const auto& b) {
                    return std::abs(a.first - m.rawEval()) < std::abs(b.first - m.rawEval());
                });
                if (std::abs(same->first - m.rawEval()) < 1e-8 * std::abs(m.rawEval())) {
                    EXPECT_NEAR(loss, same->second, 1e-6 * same->second);
                    ++matched;
                }
            }
        }
        if (r.hsym != 0) {
            EXPECT_GE(matched, 1);
        }
    }
}

// The lateral function of a slice mode between end values P at zL and Q at
// zR on the stretched coordinate: phi'' = -(gamma2 - x) phi.  With a
// lateral wave number k it is (P sin k (zR - z) + Q sin k (z - zL)) /
// sin k (zR - zL); without one the straight line through both ends (not
// the mean: a slice mode exactly at the lateral cut-off still tilts); a
// segment of no length gives the mean.
TEST(CFMMFields, LateralInterpolationTable)
{
    struct Row {
        const char* name;
        cd P, Q, gamma2, x, z, zL, zR;
    };
    const cd pmlEnd(-1, -1);  // the outer end of a 1 um PML on the left
    // clang-format off
    const Row rows[] = {
        {"no lateral wave number: straight line", 1.0, 3.0, 5.0, 5.0, 0.25, 0.0, 1.0},
        {"no lateral wave number across a PML", 1.0, 3.0, cd(5, 1), cd(5, 1), cd(-0.5, -0.5), pmlEnd, 2.0},
        {"oscillating, real", 1.5, -0.5, 9.0, 5.0, 0.3, 0.0, 1.0},
        {"oscillating, lossy", cd(1.5, 0.2), -0.5, cd(9.0, 0.4), cd(5.0, 0.1), 0.7, 0.0, 1.0},
        {"oscillating, inside the PML", 1.0, cd(0.3, -2.0), 30.0, 10.0, cd(-0.2, -0.2), pmlEnd, 1.5},
        {"evanescent, lossy", 1.0, 2.0, cd(1.0, 0.3), 9.0, 1.2, 0.0, 2.0},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cd phi, dphi;
        FMMSegmentInterpolateC(phi, dphi, r.P, r.Q, r.gamma2, r.x, r.z, r.zL, r.zR, 0.0, 4.0);
        cd want, dwant;
        const cd k = std::sqrt(r.gamma2 - r.x);
        if (k == cd(0)) {
            want = r.P + (r.Q - r.P) * (r.z - r.zL) / (r.zR - r.zL);
            dwant = (r.Q - r.P) / (r.zR - r.zL);
        } else {
            const cd S = std::sin(k * (r.zR - r.zL));
            want = (r.P * std::sin(k * (r.zR - r.z)) + r.Q * std::sin(k * (r.z - r.zL))) / S;
            dwant = k * (r.Q * std::cos(k * (r.z - r.zL)) - r.P * std::cos(k * (r.zR - r.z))) / S;
        }
        EXPECT_LT(std::abs(phi - want), 1e-12 * (1 + std::abs(want)));
        EXPECT_LT(std::abs(dphi - dwant), 1e-12 * (1 + std::abs(dwant)));
        // The ends are the end values.
        FMMSegmentInterpolateC(phi, dphi, r.P, r.Q, r.gamma2, r.x, r.zL, r.zL, r.zR, 0.0, 4.0);
        EXPECT_LT(std::abs(phi - r.P), 1e-12 * (1 + std::abs(r.P)));
        FMMSegmentInterpolateC(phi, dphi, r.P, r.Q, r.gamma2, r.x, r.zR, r.zL, r.zR, 0.0, 4.0);
        EXPECT_LT(std::abs(phi - r.Q), 1e-12 * (1 + std::abs(r.Q)));
    }
    cd phi, dphi;
    FMMSegmentInterpolateC(phi, dphi, 1.0, 3.0, 9.0, 5.0, 1.0, 1.0, 1.0, 0.0, 4.0);
    EXPECT_EQ(phi, cd(2.0));
    EXPECT_EQ(dphi, cd(0.0));
}

// Guide C (a 0.4 um core between 2 um claddings, uniform in y) with
// transparent side walls: its fundamental is Ey-polarised and decays into
// the claddings as exp(-kappa |x - edge|), kappa^2 = beta^2 - 2.1025 k0^2,
// so a transparent wall passes the decay on unchanged, Ey(0) / Ey(0.3) =
// exp(-0.3 kappa), where a metal wall would force Ey(0) = 0.  The mode
// itself is the one of the closed guide (its tail at the walls is tiny).
TEST(CFMMFields, TransparentWallsPassTheDecayOn)
{
    EnsureComplexRegistered();
    zrerr().reset();
    std::unique_ptr<RWGuide> closed = MakeGuide(GuideC());
    rFMMEngine r(closed.get());
    r.SetCalcParms(Parms("V2 4 0 1"), nullptr);
    r.UpdateEngine();
    wgZidodParms zp;
    zp.maxnmodes = 1;
    g_modes.clear();
    r.FindModes(zp, nullptr, Keep, nullptr);
    ASSERT_EQ(g_modes.size(), 1u);
    const double x0 = g_modes[0].rawReal();

    std::unique_ptr<RWGuide> open = MakeGuide(GuideC(), WGBC_TRANSPARENT, WGBC_TRANSPARENT);
    cFMMEngine e(open.get());
    const wgSolverParms p = CParms("V2 4 0 1");
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    wgEval start(true);
    start.SetRawEval(cd(x0, 0), p);
    const wgEval m = e.FindRoot(start, 60, 0);
    ASSERT_NE(m.solverParms.solvid, 0);
    EXPECT_LT(std::abs(m.rawEval() - x0), 1e-8 * x0);
    e.SetCalcParms(m.solverParms, nullptr);
    e.SetFromEval(m, 2);
    e.UpdateEngine();
    const double kappa = std::sqrt(x0 - 2.1025 * kK0 * kK0);
    const int ny = 10, k = 5;
    wgFieldLineDataC line;
    auto ey = [&](double x) {
        e.AmplitudeLine(x, 0, 1.0, ny, line, 0x10);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        return line.comp[1][k];
    };
    const double W = 4.4;
    struct Row {
        const char* name;
        double x, ref;
    };
    const Row rows[] = {{"left wall", 0.0, 0.3}, {"near the left wall", 0.1, 0.5}, {"right wall", W, W - 0.3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const cd ratio = ey(row.x) / ey(row.ref);
        EXPECT_LT(std::abs(ratio - std::exp(-kappa * std::fabs(row.x - row.ref))), 1e-6);
    }
}

// The complex engine on lossless guide D, whose mode at 159.977595 puts two
// whole lateral periods into each slice (the edge values leave the field
// open; see the real engine's test of the same guide): the field must be
// one cos/sin function across the guide between metal and between magnetic
// walls, as the real engine's.
TEST(CFMMFields, WholeLateralPeriodsInEverySliceForEitherWallType)
{
    struct Row {
        const char* name;
        int wall;
        bool cosEx;
    };
    const Row rows[] = {{"metal walls", WGBC_METAL, true}, {"magnetic walls", WGBC_MAGWALL, false}};
    const double beta2 = 159.977595196873, kx = M_PI, W = 4.0;
    const int NX = 32, ny = 10;
    const size_t mid = size_t(ny / 2);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<RWGuide> g = GuideDWithCore(12.25, 0);
        g->lhsbc.type = r.wall;
        g->rhsbc.type = r.wall;
        SolvedC s(std::move(g), CParms("V2 4 0 1"), 6);
        const wgEval* m = s.Nearest(beta2);
        ASSERT_NE(m, nullptr);
        ASSERT_LT(std::abs(m->rawEval() - beta2), 1e-8 * beta2);
        s.Select(*m);
        auto f = [&](double x) { return r.cosEx ? std::cos(kx * x) : std::sin(kx * x); };
        auto fz = [&](double x) { return r.cosEx ? std::sin(kx * x) : std::cos(kx * x); };
        std::vector<cd> ex(size_t(NX) + 1), ez(size_t(NX) + 1);
        wgFieldLineDataC line;
        for (int i = 0; i <= NX; ++i) {
            s.engine->AmplitudeLine(W * i / NX, 0, 4.4, ny, line, 0xFC);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
            ex[size_t(i)] = line.comp[0][mid];
            ez[size_t(i)] = line.comp[2][mid];
        }
        const size_t rx = r.cosEx ? 0 : 4, rz = r.cosEx ? 4 : 0;  // x = 0 and x = 0.5
        const cd A = ex[rx] / f(W * double(rx) / NX), B = ez[rz] / fz(W * double(rz) / NX);
        ASSERT_GT(std::abs(A), 0);
        EXPECT_NEAR(std::abs(B / A), kx / std::sqrt(beta2), 1e-8);
        for (int i = 0; i <= NX; ++i) {
            SCOPED_TRACE(i);
            const double x = W * i / NX;
            EXPECT_LT(std::abs(ex[size_t(i)] - A * f(x)), 1e-8 * std::abs(A));
            EXPECT_LT(std::abs(ez[size_t(i)] - B * fz(x)), 1e-8 * std::abs(A));
        }
    }
}
