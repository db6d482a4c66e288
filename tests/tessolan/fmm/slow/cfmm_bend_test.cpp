// A bend whose slices hold whole radial half waves of a slice mode: guide
// D's mode at beta^2 = 159.977595 has lateral order 4 across the 4 um
// guide, so each 2 um slice holds two whole lateral periods and the edge
// values leave the field inside a slice open.  Bent to a large radius, the
// mode and its field must tend to the straight guide's, which the real
// engine and the analytic cos(pi x) confirm.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/fmm/fmmtest_guides.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/cfmmterms.h"

using namespace fmmtest;
using cd = std::complex<double>;

namespace {

std::vector<wgEval> g_found;
bool Keep(const wgEval& m, int, wgBasisSetContext*)
{
    g_found.push_back(m);
    return true;
}

// Ex across the middle of guide D at NX + 1 points for the mode of the
// complex engine nearest beta^2 = want, the guide bent by hcurv.
struct BentField {
    cd beta2 = 0;
    std::vector<cd> ex;
};

BentField Solve(double hcurv, double want, int NX)
{
    EnsureComplexRegistered();
    zrerr().reset();
    BentField out;
    std::unique_ptr<RWGuide> g = MakeGuide(GuideD());
    wgSolverParms p = Parms("V2 4 0 1");
    p.solvid = kFMMSolverIdComplex | 0x40;
    p.hcurv = hcurv;
    cFMMEngine e(g.get());
    e.SetCalcParms(p, nullptr);
    e.UpdateEngine();
    wgZidodParms zp;
    zp.maxnmodes = 6;
    g_found.clear();
    wgBasisSetContext ctx;
    e.FindModes(zp, nullptr, Keep, &ctx);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
    const wgEval* best = nullptr;
    for (const wgEval& m : g_found)
        if (!best || std::abs(m.rawEval() - want) < std::abs(best->rawEval() - want)) best = &m;
    if (!best) return out;
    out.beta2 = best->rawEval();
    e.SetCalcParms(best->solverParms, nullptr);
    e.SetFromEval(*best, 2);
    e.UpdateEngine();
    const int ny = 10;
    wgFieldLineDataC line;
    for (int i = 0; i <= NX; ++i) {
        e.AmplitudeLine(4.0 * i / NX, 0, 4.4, ny, line, 0xFC);
        EXPECT_EQ(zrerr(), 0) << zrerr().chars(true);
        zrerr().reset();
        out.ex.push_back(line.comp[0][ny / 2]);
    }
    return out;
}

TEST(CFMMBend, WholeRadialHalfWavesTendToTheStraightField)
{
    const double beta2 = 159.977595196873, k0 = 2 * M_PI / kLambda;
    const int NX = 32;
    const BentField straight = Solve(0, beta2, NX);
    ASSERT_EQ(straight.ex.size(), size_t(NX) + 1);
    ASSERT_LT(std::abs(straight.beta2 - beta2), 1e-8 * beta2);
    // The straight field is cos(pi x) between the metal walls.
    double top = 0;
    for (const cd& v : straight.ex) top = std::max(top, std::abs(v));
    ASSERT_GT(top, 0);
    for (int i = 0; i <= NX; ++i)
        EXPECT_LT(std::abs(straight.ex[size_t(i)] - straight.ex[0] * std::cos(M_PI * 4.0 * i / NX)), 1e-8 * top);

    // Bent: the field leaves the straight one at the rate of the curvature
    // (the bend's first-order coupling to the neighbouring lateral orders),
    // the index at its square; at radius 1e4 um n_eff is the straight
    // one's to 1e-6.
    const double curvatures[] = {1e-3, 1e-4};
    double rate[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        const double h = curvatures[c];
        SCOPED_TRACE("hCurv " + std::to_string(h));
        const BentField bent = Solve(h, beta2, NX);
        ASSERT_EQ(bent.ex.size(), size_t(NX) + 1);
        const cd dn = (std::sqrt(bent.beta2) - std::sqrt(straight.beta2)) / k0;
        const cd f = bent.ex[0] / straight.ex[0];
        ASSERT_GT(std::abs(f), 0);
        double worst = 0;
        for (int i = 0; i <= NX; ++i)
            worst = std::max(worst, std::abs(bent.ex[size_t(i)] / f - straight.ex[size_t(i)]));
        rate[c] = worst / top / h;
        std::printf("radius %.0f um: n_eff changes by %.3e%+.3ei, field by %.3e of its peak\n", 1 / h, dn.real(),
                    dn.imag(), worst / top);
        EXPECT_LT(std::fabs(dn.imag()), 1e-12) << "a lossless bend between metal walls keeps its mode";
        if (c == 1) {
            EXPECT_LT(std::abs(dn), 1e-6);
        }
    }
    EXPECT_NEAR(rate[1], rate[0], 0.05 * rate[0]);
}

// The lateral function of a bent slice from the value and derivative at
// one edge is the one the two end values give (where they determine it),
// from either edge, and it tends to the straight slice's as the radius
// grows; whole radial half waves are told by the scaled cross product.
TEST(CFMMBend, LateralFunctionFromOneEdge)
{
    const cd g2 = 170.0, x = 160.0;  // kx = sqrt(10)
    const double W = 4.0;
    const cd zL = 1.0, zR = 2.5;
    for (double h : {1e-2, -1e-2, 1e-4}) {
        SCOPED_TRACE("hCurv " + std::to_string(h));
        const cd phiL = 0.7, phiR = -0.4;
        cd vL, dL, vR, dR;
        FMMSegmentInterpolateC(vL, dL, phiL, phiR, g2, x, zL, zL, zR, h, W);
        FMMSegmentInterpolateC(vR, dR, phiL, phiR, g2, x, zR, zL, zR, h, W);
        ASSERT_LT(std::abs(vL - phiL), 1e-12);
        ASSERT_LT(std::abs(vR - phiR), 1e-12);
        for (double t : {0.2, 0.5, 0.9, 1.0}) {
            const cd zp = zL + t * (zR - zL);
            cd v, d, a, da, b, db;
            FMMSegmentInterpolateC(v, d, phiL, phiR, g2, x, zp, zL, zR, h, W);
            FMMSegmentFromEdgeBend(a, da, vL, dL, g2, x, zp, zL, h, W, true);
            FMMSegmentFromEdgeBend(b, db, vR, dR, g2, x, zp, zR, h, W, false);
            ASSERT_EQ(zrerr(), 0) << zrerr().chars();
            EXPECT_LT(std::abs(a - v), 1e-9) << t;
            EXPECT_LT(std::abs(da - d), 1e-8) << t;
            EXPECT_LT(std::abs(b - v), 1e-9) << t;
            EXPECT_LT(std::abs(db - d), 1e-8) << t;
            if (h == 1e-4) {
                // The straight slice's function from the same edge data.
                const cd kx = std::sqrt(g2 - x), u = kx * (zp - zL);
                const cd s = vL * std::cos(u) + dL / kx * std::sin(u);
                EXPECT_LT(std::abs(a - s), 1e-2 * std::abs(vL)) << t;
            }
        }
        EXPECT_FALSE(FMMSegmentResonantBend(g2, x, zL, zR, h, W));
    }
    // Two whole half waves across a 2 um slice (kx = pi) of a slight bend.
    EXPECT_TRUE(FMMSegmentResonantBend(x + M_PI * M_PI, x, 1.0, 3.0, 1e-7, W));
    EXPECT_FALSE(FMMSegmentResonantBend(x + M_PI * M_PI, x, 1.0, 3.0, 1e-3, W));
}

}  // namespace
