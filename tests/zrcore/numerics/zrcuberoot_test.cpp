#include "zrcore/numerics/zrcuberoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>

#include "zrcore/base/zrerror.h"

namespace {
typedef std::complex<double> C;

struct Cubic {
    C c0, c1, c2;
};

// Monic cubic with the given roots, expanded independently of the solver.
Cubic FromRoots(C a, C b, C c) { return {-(a * b * c), a * b + a * c + b * c, -(a + b + c)}; }

// Largest distance between the expected roots and the computed ones after
// pairing them up (all six pairings tried).
double MatchError(const C* want, const C* got)
{
    int p[3] = {0, 1, 2};
    double best = 1e300;
    do {
        double worst = 0.0;
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(want[k] - got[p[k]]));
        best = std::min(best, worst);
    } while (std::next_permutation(p, p + 3));
    return best;
}

class CubeRoot : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(CubeRoot, RandomComplexCubicsAgainstTheirConstructedRoots)
{
    std::mt19937 gen(20261215);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int trial = 0; trial < 500; ++trial) {
        const C want[3] = {C(u(gen), u(gen)), C(u(gen), u(gen)), C(u(gen), u(gen))};
        Cubic q = FromRoots(want[0], want[1], want[2]);
        C got[3];
        cxcuberoot(q.c0, q.c1, q.c2, got);
        // Close roots are ill-conditioned (error ~ sqrt(eps) / separation);
        // the tolerance allows for that.
        double sep = 1e300;
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j) sep = std::min(sep, std::abs(want[i] - want[j]));
        EXPECT_LT(MatchError(want, got), 1e-10 + 1e-14 / sep) << "trial " << trial;
        ASSERT_EQ(0, static_cast<int>(zrerr())) << zrerr().chars();
    }
}

TEST_F(CubeRoot, KnownCubics)
{
    const double h = std::sqrt(3.0) / 2.0;
    struct Case {
        const char* what;
        C c0, c1, c2;
        C roots[3];
    } cases[] = {
        {"(x-1)(x-2)(x-3)", -6.0, 11.0, -6.0, {1.0, 2.0, 3.0}},
        {"x^3 - 1", -1.0, 0.0, 0.0, {1.0, C(-0.5, h), C(-0.5, -h)}},
        {"x^3 + 8 (Q = 0, principal D = -R)", 8.0, 0.0, 0.0, {-2.0, C(1.0, 2 * h), C(1.0, -2 * h)}},
        {"(x-2)^3 triple root", -8.0, 12.0, -6.0, {2.0, 2.0, 2.0}},
        {"x^3 + i", C(0.0, 1.0), 0.0, 0.0, {C(0.0, 1.0), C(h, -0.5), C(-h, -0.5)}},
    };
    for (Case& c : cases) {
        C got[3];
        cxcuberoot(c.c0, c.c1, c.c2, got);
        EXPECT_LT(MatchError(c.roots, got), 1e-12) << c.what;
        for (const C& x : got) EXPECT_TRUE(std::isfinite(x.real()) && std::isfinite(x.imag())) << c.what;
        EXPECT_EQ(0, static_cast<int>(zrerr())) << c.what << ": " << zrerr().chars();
        zrerr().reset();
    }
}

TEST_F(CubeRoot, RealCubicWithPositiveQHasItsRealRootFirst)
{
    // 1.31 x^3 - 1.437 x^2 + 1.721 x + (1.424 - Eg) = 0 over the range of
    // band gaps; x = 0 at Eg = 1.424.
    for (double Eg : {1.424, 1.6, 1.8, 2.2, 3.018}) {
        C c0 = (1.424 - Eg) / 1.31, c1 = 1.721 / 1.31, c2 = -1.437 / 1.31;
        C got[3];
        cxcuberoot(c0, c1, c2, got);
        EXPECT_LT(std::abs(got[0].imag()), 1e-12) << Eg;
        const double x = got[0].real();
        // The composition formula of the alloy band gap, written out.
        EXPECT_NEAR(Eg, 1.424 + 1.594 * x + x * (1 - x) * (0.127 - 1.31 * x), 1e-12) << Eg;
        if (Eg == 1.424) {
            EXPECT_NEAR(0.0, x, 1e-14);
        }
        if (Eg == 3.018) {
            EXPECT_NEAR(1.0, x, 1e-12);
        }
    }
}

TEST_F(CubeRoot, BadResidualIsReportedAndRootsStayComputed)
{
    // Roots of size 1e5: the residual check at an absolute 1e-8 cannot be
    // met in double precision, which must show as a code error.
    Cubic q = FromRoots(1e5, C(-2e5, 1e5), 3e5);
    C got[3];
    cxcuberoot(q.c0, q.c1, q.c2, got);
    EXPECT_EQ(ZRERR_CODE, static_cast<int>(zrerr()));
    EXPECT_NE(nullptr, std::strstr(zrerr().chars(), "Code error in cxcuberoot"));
    const C want[3] = {1e5, C(-2e5, 1e5), 3e5};
    EXPECT_LT(MatchError(want, got), 1e-3);
}

}  // namespace
