// Airy combinations of the uniform expansions against high-precision Airy
// values (tests/data/bessel) and the Airy Wronskian Ai Bi' - Ai' Bi = 1/pi.
#include "zrcore/numerics/zrairy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../data/bessel/bessel_reference.h"
#include "zrcore/base/zrerror.h"

namespace {

using C = std::complex<double>;
using besselref::relErr;
using besselref::Row;
using besselref::Scaled;
constexpr double kPi = 3.14159265358979323846;
const C kI(0.0, 1.0);

struct AiryPoint {
    C X;
    bool side;
    Scaled Ai, Bi, Aid, Bid;
};

// The asymptotic series stops at its smallest term, about e^(-2|X|) relative.
double seriesBound(const C& X) { return std::max(1e-12, 4.0 * std::exp(-2.0 * std::abs(X))); }

// The table keeps the Airy point t (a on the side, -a off it); X = a^(3/2)/1.5.
std::vector<AiryPoint> points()
{
    std::vector<AiryPoint> out;
    for (const Row& r : besselref::load(std::string(ZR_TEST_DATA_DIR) + "/bessel/reference_values.txt")) {
        if (r.tag != "airy") continue;
        const bool side = r.nu.imag() != 0.0;
        const C a = side ? r.z : -r.z;
        out.push_back({std::pow(a, 1.5) / 1.5, side, r.v[0], r.v[1], r.v[2], r.v[3]});
    }
    return out;
}

// u + i v and u - i v of two reference values, in a common scale.
Scaled combine(const Scaled& u, const Scaled& v, double sgn)
{
    const int e = std::max(u.exp10, v.exp10);
    return {u.mant * std::pow(10.0, u.exp10 - e) + sgn * kI * v.mant * std::pow(10.0, v.exp10 - e), e};
}

TEST(Airy, HankelCombinationsMatchReference)
{
    const auto pts = points();
    ASSERT_EQ(pts.size(), 12u);
    for (const AiryPoint& p : pts) {
        C E1, E2, E3, E4;
        double sa = 0.0, sb = 0.0;
        ASSERT_EQ(AiryHankelCombos(E1, E2, E3, E4, sa, sb, p.X, p.side), 0);
        const Scaled r1 = combine(p.Ai, p.Bi, 1.0), r2 = combine(p.Ai, p.Bi, -1.0);
        const Scaled r3 = combine(p.Aid, p.Bid, 1.0), r4 = combine(p.Aid, p.Bid, -1.0);
        const double tol = seriesBound(p.X);
        EXPECT_LT(relErr(E1, sa, r1), tol) << p.X << " side " << p.side;
        EXPECT_LT(relErr(E2, sb, r2), tol) << p.X << " side " << p.side;
        EXPECT_LT(relErr(E3, sa, r3), tol) << p.X << " side " << p.side;
        EXPECT_LT(relErr(E4, sb, r4), tol) << p.X << " side " << p.side;
    }
}

TEST(Airy, LargeRealPointOnTheSideStaysOfOrderOne)
{
    C E1, E2, E3, E4;
    double sa = 0.0, sb = 0.0;
    ASSERT_EQ(AiryHankelCombos(E1, E2, E3, E4, sa, sb, C(50.0), true), 0);
    EXPECT_DOUBLE_EQ(sa, 50.0);
    EXPECT_DOUBLE_EQ(sb, 50.0);
    EXPECT_GT(std::abs(E1), 0.1);
    EXPECT_LT(std::abs(E1), 10.0);
    EXPECT_GT(std::abs(E2), 0.1);
}

// Both methods meet at |X| = 10: agreement just below and just above.
TEST(Airy, MethodsAgreeAtTheBoundary)
{
    for (bool side : {true, false}) {
        C a1, a2, a3, a4, b1, b2, b3, b4;
        double sa, sb, ta, tb;
        ASSERT_EQ(AiryHankelCombos(a1, a2, a3, a4, sa, sb, C(10.0), side), 0);
        ASSERT_EQ(AiryHankelCombos(b1, b2, b3, b4, ta, tb, C(10.0 + 1e-9), side), 0);
        // d/dX of the values is of order one: compare at the common exponent
        EXPECT_LT(std::abs(a1 * std::exp(sa - ta) - b1) / std::abs(b1), 1e-8) << side;
        EXPECT_LT(std::abs(a4 * std::exp(sb - tb) - b4) / std::abs(b4), 1e-8) << side;
    }
}

TEST(Airy, CrossProductsMatchReference)
{
    const auto pts = points();
    int checked = 0;
    for (const AiryPoint& p : pts) {
        for (const AiryPoint& q : pts) {
            if (&p == &q) continue;
            C cross[4];
            double s = 0.0;
            AiryCrossProducts(cross, s, p.X, q.X - p.X, p.side, q.side);
            using besselref::crossRef;
            const Scaled ref[4] = {crossRef(p.Ai, q.Bi, p.Bi, q.Ai), crossRef(p.Aid, q.Bi, p.Bid, q.Ai),
                                   crossRef(p.Ai, q.Bid, p.Bi, q.Aid), crossRef(p.Aid, q.Bid, p.Bid, q.Aid)};
            for (int k = 0; k < 4; ++k)
                EXPECT_LT(relErr(cross[k], s, ref[k]), 10 * (seriesBound(p.X) + seriesBound(q.X)))
                    << k << " X1=" << p.X << "/" << p.side << " X2=" << q.X << "/" << q.side;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 132);
}

TEST(Airy, CrossProductsOfCoincidentPoints)
{
    for (bool side : {true, false}) {
        C cross[4];
        double s = -1.0;
        AiryCrossProducts(cross, s, C(40.0), C(0.0), side, side);
        EXPECT_EQ(s, 0.0);
        EXPECT_LT(std::abs(cross[0]), 1e-16);
        // Ai Bi' - Ai' Bi = 1/pi, off the side at -a
        EXPECT_LT(std::abs(cross[2] - C(1.0 / kPi)), 1e-13) << side;
        EXPECT_LT(std::abs(cross[1] + C(1.0 / kPi)), 1e-13) << side;
    }
}

}  // namespace
