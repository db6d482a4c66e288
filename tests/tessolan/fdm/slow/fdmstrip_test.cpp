// A 0.5 x 0.22 um silicon strip in SiO2 (lambda 1.55, metal walls 1.5 um
// from the strip) by two different methods: the finite-difference engine's
// full-vector quasi-TE fundamental against film mode matching, which treats
// the layers exactly and expands the field laterally.  The two must agree
// and come closer at second order as the grid is refined, so that two
// grids extrapolate onto the other method's value; the mode is hybrid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tessolan/fdm/fdmenginetest.h"
#include "tessolan/fmm/fmmengine.h"

using namespace fdmtest;

namespace {

const double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444, kLambda = 1.55, kGap = 1.5;
const double kK0 = 2 * M_PI / kLambda;

zrRefPtr<RWGuide> Strip()
{
    const std::vector<Lay> clad = {{kOx, 2 * kGap + 0.22}};
    const std::vector<Lay> core = {{kOx, kGap}, {kSi, 0.22}, {kOx, kGap}};
    return MakeGuide({{kGap, clad}, {0.5, core}, {kGap, clad}});
}

std::vector<wgEval> gFmm;
bool TakeFmm(const wgEval& m, int, wgBasisSetContext*)
{
    gFmm.push_back(m);
    return true;
}

double FmmNeff(RWGuide& g, int nmode)
{
    zrerr().reset();
    rFMMEngine e(&g);
    wgSolverParms p;
    p.lambda = kLambda;
    p.solvid = kFMMSolverIdReal | 0x40;
    p.buff = ZRString(("V2 " + std::to_string(nmode) + " 0 1").c_str());
    e.SetCalcParms(p, nullptr);
    wgZidodParms z;
    z.maxnmodes = 1;
    gFmm.clear();
    e.FindModes(z, nullptr, TakeFmm, nullptr);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    return gFmm.empty() ? 0 : std::sqrt(gFmm[0].rawReal()) / kK0;
}

// The quasi-TE fundamental at step h; its TE fraction into tefrac.
double FdmNeff(RWGuide& g, double h, int& tefrac)
{
    zrerr().reset();
    const int nx = int(std::lround((2 * kGap + 0.5) / h)), ny = int(std::lround((2 * kGap + 0.22) / h));
    Sink::Reset();
    wgFDMEngineR e(&g);
    e.SetCalcParms(Parms(0x40, "V1 " + std::to_string(nx) + " " + std::to_string(ny) + " 0 3", kLambda), nullptr);
    e.FindModes(Zidod(1, nx, ny), nullptr, Sink::Take, nullptr);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    if (Sink::modes().empty()) return 0;
    tefrac = Sink::modes()[0].modedata.tefrac;
    return std::sqrt(Sink::modes()[0].rawReal()) / kK0;
}

TEST(FdmStrip, QuasiTEAgreesWithFilmModeMatching)
{
    zrRefPtr<RWGuide> g = Strip();
    // The lateral expansion converged: more slab modes move it by far less
    // than the tolerance below.
    const double fmm = FmmNeff(*g, 80), fmmMore = FmmNeff(*g, 120);
    EXPECT_NEAR(fmm, fmmMore, 2e-4);
    int te20 = -1, te10 = -1;
    const double n20 = FdmNeff(*g, 0.02, te20), n10 = FdmNeff(*g, 0.01, te10);
    std::printf("strip quasi-TE: film mode matching %.6f (%.6f), finite differences %.6f at 20 nm, %.6f at 10 nm\n",
                fmm, fmmMore, n20, n10);
    EXPECT_GT(fmm, 2.3);
    EXPECT_LT(fmm, 2.6);
    // The second-order stencil leaves about 4.4e-3 at 20 nm and a quarter
    // of that at 10 nm; the two grids extrapolate onto the other method.
    EXPECT_NEAR(n20, fmmMore, 5e-3);
    EXPECT_NEAR(n10, fmmMore, 1.5e-3);
    EXPECT_GT(std::fabs(n20 - fmmMore) / std::fabs(n10 - fmmMore), 3.0);
    EXPECT_NEAR(n10 + (n10 - n20) / 3, fmmMore, 2e-4);
    // Mostly TE, but with a longitudinal and a minor transverse part.
    EXPECT_GT(te20, 50);
    EXPECT_LT(te20, 100);
    EXPECT_LT(te10, 100);
    zrerr().reset();
}

}  // namespace
