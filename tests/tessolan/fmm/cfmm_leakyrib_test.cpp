// The leaky mode of a rib on a high-index substrate: a rib of permittivity
// 9 on 0.3 um of oxide over a 0.4 um layer of permittivity 12.25, metal
// below and above, PMLs in front of the side walls.  The substrate layer
// guides slab waves of index 3.1, so the guide's highest modes are the
// substrate's lateral orders; the mode held by the rib lies far below them
// (index 2.52) and leaks through the oxide into substrate waves that carry
// its power sideways into the PMLs.  It is found by refining the estimate
// of the rib without its substrate; its field lies in and under the rib,
// its lateral flux accounts for its decay, and its loss does not depend on
// the PML (a physical leak, not an absorber's mode).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgmodedata.h"

using namespace fmmtest;
using cd = std::complex<double>;

namespace {

const double kK0 = 2 * M_PI / kLambda;
constexpr double kSide = 1.2, kRib = 0.8, kHeight = 0.4 + 0.3 + 0.6;

// substrate: the permittivity of the bottom layer (2.1025 removes it).
std::unique_ptr<RWGuide> Rib(double substrate, double pml)
{
    const std::vector<Lay> side = {{substrate, 0.4}, {2.1025, 0.3}, {1.0, 0.6}};
    const std::vector<Lay> rib = {{substrate, 0.4}, {2.1025, 0.3}, {9.0, 0.4}, {1.0, 0.2}};
    std::unique_ptr<RWGuide> g = MakeGuide({{kSide, side}, {kRib, rib}, {kSide, side}});
    g->lhsbc.pmlpar = pml;
    g->rhsbc.pmlpar = pml;
    return g;
}

wgSolverParms CParms()
{
    wgSolverParms p = Parms("V2 20 0 1");
    p.solvid = kFMMSolverIdComplex | 0x40;
    return p;
}

// The share of |E|^2 in the rib's columns (all heights), sampled over the
// whole stretched box, PMLs included.
double RibShare(cFMMEngine& e, double pml)
{
    const int ny = 130;
    const double W = 2 * kSide + kRib, dx = 0.025;
    wgFieldLineDataC line;
    double all = 0, rib = 0;
    for (double x = -pml + dx / 2; x < W + pml; x += dx) {
        e.AmplitudeLine(x, 0, kHeight, ny, line, 0x54);
        if (zrerr() != 0) return 0;
        for (int k = 0; k <= ny; ++k) {
            const double v = std::norm(line.comp[0][k]) + std::norm(line.comp[1][k]) + std::norm(line.comp[2][k]);
            all += v;
            if (x > kSide && x < kSide + kRib) rib += v;
        }
    }
    return all > 0 ? rib / all : 0;
}

}  // namespace

TEST(CFMMLeakyRib, RibModeLosesSidewaysWhatItDecays)
{
    wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (reg.Find(kFMMSolverIdComplex).id != kFMMSolverIdComplex) wgRegisterFMMEngines(reg);
    zrerr().reset();
    // The estimate: the top mode of the rib on oxide alone.
    Solved alone(Rib(2.1025, 0), Parms("V2 20 0 1"), 1);
    ASSERT_EQ(alone.modes.size(), 1u);
    const double x0 = alone.modes[0].rawReal();
    std::vector<cd> beta;
    for (double pml : {0.6, 1.0}) {
        SCOPED_TRACE(pml);
        std::unique_ptr<RWGuide> g = Rib(12.25, pml);
        cFMMEngine e(g.get());
        e.SetCalcParms(CParms(), nullptr);
        e.UpdateEngine();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        const double nSub = std::sqrt(e.teModes[1][1][1].bsq.real()) / kK0;
        wgEval start(true);
        start.SetRawEval(cd(x0, 0), e.origsvp);
        const wgEval m = e.FindRoot(start, 60, 0);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_NE(m.solverParms.solvid, 0);
        const cd b = std::sqrt(m.rawEval());
        beta.push_back(b);
        // Far below the substrate's slab index: many substrate orders lie
        // above it.
        EXPECT_LT(b.real() / kK0, nSub - 0.5);
        EXPECT_GT(b.imag(), 0);
        e.SetCalcParms(m.solverParms, nullptr);
        e.SetFromEval(m, 2);
        e.UpdateEngine();
        EXPECT_GT(RibShare(e, pml), 0.9);
        wgModeData d;
        int done = 0;
        e.CalcModeData(d, done);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
        ASSERT_TRUE(done & wgMD_SIDEPLOSS);
        EXPECT_NEAR(d.sideploss, 2 * b.imag(), 0.05 * 2 * b.imag());
        printf("PML %.1f um: n_eff %.8f%+.4ei, side power loss %.5e, 2 Im beta %.5e\n", pml, b.real() / kK0,
               b.imag() / kK0, d.sideploss, 2 * b.imag());
    }
    ASSERT_EQ(beta.size(), 2u);
    EXPECT_NEAR(beta[0].imag(), beta[1].imag(), 1e-2 * beta[1].imag());
    EXPECT_NEAR(beta[0].real(), beta[1].real(), 1e-6 * beta[1].real());
}
