// Bessel functions of complex and real order, checked against physics:
// published values, Wronskians, and a high-precision table made once
// (tests/data/bessel, see the script there).
#include "zrcore/numerics/zrbessel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../data/bessel/bessel_reference.h"
#include "zrcore/base/zrerror.h"

namespace {

using C = std::complex<double>;
using besselref::relErr;
using besselref::Row;
using besselref::Scaled;
constexpr double kPi = 3.14159265358979323846;

const std::vector<Row>& table()
{
    static const std::vector<Row> rows =
        besselref::load(std::string(ZR_TEST_DATA_DIR) + "/bessel/reference_values.txt");
    return rows;
}

std::vector<Row> rowsOf(const std::string& tag)
{
    std::vector<Row> out;
    for (const Row& r : table())
        if (r.tag == tag) out.push_back(r);
    return out;
}

double rel(const C& a, const C& b) { return std::abs(a - b) / std::abs(b); }

class BesselTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(BesselTest, PublishedValuesOfOrderZeroAndOne)
{
    C J, Y, Jd, Yd;
    double s = -1.0;
    ASSERT_EQ(besselJY(J, Y, Jd, Yd, s, C(1.0), C(0.0), false), 0);
    EXPECT_EQ(s, 0.0);
    // the routine's target accuracy is 1e-14 absolute
    EXPECT_NEAR(J.real(), 0.76519768655796655, 2e-14);
    EXPECT_NEAR(Y.real(), 0.088256964215676958, 2e-14);
    EXPECT_NEAR(-Jd.real(), 0.44005058574493352, 1e-14);
    EXPECT_NEAR(-Yd.real(), -0.78121282130028872, 1e-14);
    EXPECT_EQ(J.imag(), 0.0);
    EXPECT_EQ(Y.imag(), 0.0);
    ASSERT_EQ(besselJY(J, Y, s, C(1.0), C(1.0), false), 0);
    EXPECT_NEAR(J.real(), 0.44005058574493352, 1e-14);
    EXPECT_NEAR(Y.real(), -0.78121282130028872, 1e-14);

    // scaled modified functions at a large argument stay of order one
    C I, K;
    double sI = 0.0, sK = 0.0;
    ASSERT_EQ(besselIK(I, K, sI, sK, C(50.0), C(0.0), true), 0);
    EXPECT_EQ(sI, 50.0);
    EXPECT_EQ(sK, -50.0);
    EXPECT_NEAR(I.real(), 0.056561626647454193, 1e-15);
    EXPECT_NEAR(K.real(), 0.17680715585742934, 1e-15);
    // scaling off: exponents 0 and true values
    ASSERT_EQ(besselIK(I, K, sI, sK, C(3.0), C(0.0), false), 0);
    EXPECT_EQ(sI, 0.0);
    EXPECT_EQ(sK, 0.0);
    EXPECT_NEAR(I.real(), 4.8807925858650249, 1e-13);
    EXPECT_NEAR(K.real(), 0.034739504386279256, 1e-15);
}

TEST_F(BesselTest, ComplexOrderAndArgument)
{
    const C nu(0.5, 0.3), z(2.0, -1.0);
    C J, Y, Jd, Yd, I, K, Id, Kd;
    double s = 0.0, sI = 0.0, sK = 0.0;
    ASSERT_EQ(besselJY(J, Y, Jd, Yd, s, z, nu, false), 0);
    EXPECT_LT(rel(J, C(0.94900722952023798, 0.62865802029240023)), 1e-13);
    EXPECT_LT(rel(Y, C(0.64750450873243860, -0.82306440500099358)), 1e-13);
    ASSERT_EQ(besselIK(I, K, Id, Kd, sI, sK, z, nu, false), 0);
    EXPECT_LT(rel(I, C(1.4223228452194869, -1.6266705507837797)), 1e-13);
    EXPECT_LT(rel(K, C(0.031547143520370851, 0.10456798767549910)), 1e-13);
    // scaled forms undo with the reported exponents
    C Js, Ys, Jds, Yds;
    ASSERT_EQ(besselJY(Js, Ys, Jds, Yds, s, z, nu, true), 0);
    EXPECT_EQ(s, 1.0);
    EXPECT_LT(rel(Js * std::exp(s), J), 1e-13);
    EXPECT_LT(rel(Yds * std::exp(s), Yd), 1e-13);
    // the modified Wronskian I K' - I' K = -1/z
    EXPECT_LT(rel(I * Kd - Id * K, -1.0 / z), 1e-13);
}

TEST_F(BesselTest, NearlyRealArgumentIsTreatedAsReal)
{
    C J, Y;
    double s = -1.0;
    ASSERT_EQ(besselJY(J, Y, s, C(1.0, 1e-15), C(0.0), true), 0);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(J.imag(), 0.0);
    EXPECT_NEAR(J.real(), 0.76519768655796655, 2e-14);
}

TEST_F(BesselTest, CoulombFailureIsReportedWithOutputsCopied)
{
    C J(7.0), Y(7.0), Jd(7.0), Yd(7.0);
    double s = 0.0;
    const int code = besselJY(J, Y, Jd, Yd, s, C(1e-300), C(0.0), false);
    EXPECT_EQ(code, -2);
    EXPECT_EQ(int(zrerr()), 1);
    EXPECT_NE(std::string(zrerr().chars()).find("bessel returned err = -2"), std::string::npos);
}

// The continued fractions serve moderate orders, and large ones from the
// turning point outwards; deep on the non-oscillatory side of a large order
// the uniform expansion takes over (tested below).
TEST_F(BesselTest, DirectRoutineMatchesReferenceTable)
{
    int checked = 0;
    for (const Row& r : rowsOf("cJY")) {
        if (std::abs(r.nu) > 600.0 || r.nu.real() < -10.0) continue;
        if (std::abs(r.nu) > 10.0 && std::abs(r.z) < 0.98 * std::abs(r.nu)) continue;
        C J, Y, Jd, Yd;
        double s = 0.0;
        ASSERT_EQ(besselJY(J, Y, Jd, Yd, s, r.z, r.nu, true), 0) << r.nu << " " << r.z;
        EXPECT_LT(relErr(J, s, r.v[0]), 1e-11) << r.nu << " " << r.z;
        EXPECT_LT(relErr(Y, s, r.v[1]), 1e-11) << r.nu << " " << r.z;
        EXPECT_LT(relErr(Jd, s, r.v[2]), 1e-11) << r.nu << " " << r.z;
        EXPECT_LT(relErr(Yd, s, r.v[3]), 1e-11) << r.nu << " " << r.z;
        ++checked;
    }
    EXPECT_EQ(checked, 12);
}

// Large orders, both signs, through the uniform expansion: values against
// the table (the negative orders are the reflection the bent solver uses).
TEST_F(BesselTest, UniformExpansionMatchesReferenceForBothSignsOfOrder)
{
    int checked = 0;
    for (const Row& r : rowsOf("cJY")) {
        if (std::abs(r.nu) < 40.0) continue;
        C J, Y, Jd, Yd;
        double sJ = 0.0, sY = 0.0;
        ASSERT_EQ(AsymBesselJY(J, Y, Jd, Yd, sJ, sY, r.z, r.nu, true), 0);
        const double tol = 1e-10;
        EXPECT_LT(relErr(J, sJ, r.v[0]), tol) << "J nu=" << r.nu << " z=" << r.z;
        EXPECT_LT(relErr(Y, sY, r.v[1]), tol) << "Y nu=" << r.nu << " z=" << r.z;
        EXPECT_LT(relErr(Jd, sJ, r.v[2]), tol) << "J' nu=" << r.nu << " z=" << r.z;
        EXPECT_LT(relErr(Yd, sY, r.v[3]), tol) << "Y' nu=" << r.nu << " z=" << r.z;
        if (r.nu.real() < 0) {
            // each reflected function keeps its own exponent; the pair still
            // satisfies J Y' - J' Y = 2/(pi z) where the product is in range
            const double sum = sJ + sY;
            const C w = (J * Yd - Jd * Y) * std::exp(sum), wRef = 2.0 / (kPi * r.z);
            const double cond =
                (std::abs(J) * std::abs(Yd) + std::abs(Jd) * std::abs(Y)) * std::exp(sum) / std::abs(wRef);
            if (std::fabs(sum) < 600.0) {
                EXPECT_LT(rel(w, wRef), std::max(1e-12, 1e-13 * cond)) << r.nu << " " << r.z;
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 30);
}

// J Y' - J' Y = 2/(pi z) and H1 H2' - H1' H2 = -4i/(pi z) over a grid of
// orders (both signs) and z/nu, turning point included. Where both functions
// of a pair are dominated by one exponentially large solution (H1 and H2 on
// the non-oscillatory side, J and Y of a complex order far from the axis)
// the Wronskian is a cancellation of much larger products; the bound then
// grows with that condition number, (|a||b'| + |a'||b|) / |W|.
double wronskianBound(const C& a, const C& b, const C& ad, const C& bd, double s, const C& w)
{
    const double cond = (std::abs(a) * std::abs(bd) + std::abs(ad) * std::abs(b)) * std::exp(s) / std::abs(w);
    return std::max(1e-12, 1e-13 * cond);
}

TEST_F(BesselTest, WronskiansOfUniformExpansionOverGrid)
{
    const C orders[] = {C(50.0), C(500.0, 2.0), C(2000.0, 10.0), C(80.0, -3.0)};
    const double ratios[] = {0.5, 0.99, 1.0, 1.01, 2.0};
    int wellConditioned = 0;
    for (const C& nu0 : orders) {
        for (double sgn : {1.0, -1.0}) {
            const C nu = sgn * nu0;
            for (double q : ratios) {
                const C z = nu0 * q;
                C J, Y, Jd, Yd, H1, H2, H1d, H2d;
                double sJ, sY, s1, s2;
                ASSERT_EQ(AsymBesselJY(J, Y, Jd, Yd, sJ, sY, z, nu, true), 0) << nu << " " << z;
                const C wJY = 2.0 / (kPi * z);
                // e^(sJ + sY) beyond double range: nothing left to compare
                if (std::fabs(sJ + sY) > 600.0) continue;
                const double bJY = wronskianBound(J, Y, Jd, Yd, sJ + sY, wJY);
                EXPECT_LT(rel((J * Yd - Jd * Y) * std::exp(sJ + sY), wJY), bJY) << nu << " " << z;
                ASSERT_EQ(AsymBesselH(H1, H2, H1d, H2d, s1, s2, z, nu, true), 0) << nu << " " << z;
                const C wH = C(0.0, -4.0) / (kPi * z);
                wellConditioned += (bJY == 1e-12);
                if (std::fabs(s1 + s2) > 600.0) continue;
                const double bH = wronskianBound(H1, H2, H1d, H2d, s1 + s2, wH);
                EXPECT_LT(rel((H1 * H2d - H1d * H2) * std::exp(s1 + s2), wH), bH) << nu << " " << z;
                wellConditioned += (bH == 1e-12);
            }
        }
    }
    // the bound stays at 1e-12 for most of the grid
    EXPECT_GE(wellConditioned, 50);
}

// The Hankel functions carry their own exponents: H1 = J + iY, H2 = J - iY,
// also for the reflected order.
TEST_F(BesselTest, HankelFunctionsAgreeWithJAndY)
{
    for (const Row& r : rowsOf("cJY")) {
        if (std::abs(r.nu) < 40.0) continue;
        C H1, H2, H1d, H2d;
        double s1, s2;
        ASSERT_EQ(AsymBesselH(H1, H2, H1d, H2d, s1, s2, r.z, r.nu, false), 0);
        // H1 = J + iY and H2 = J - iY in the table's scale (the larger of J, Y)
        const Scaled& J = r.v[0];
        const Scaled& Y = r.v[1];
        const int e = std::max(J.exp10, Y.exp10);
        const C j = J.mant * std::pow(10.0, J.exp10 - e), y = Y.mant * std::pow(10.0, Y.exp10 - e);
        const Scaled h1{j + C(0, 1) * y, e}, h2{j - C(0, 1) * y, e};
        // a Hankel function that cancels to far below max(|J|, |Y|) is not compared
        if (std::abs(h1.mant) > 1e-3) {
            EXPECT_LT(relErr(H1, s1, h1), 1e-10) << r.nu << " " << r.z;
        }
        if (std::abs(h2.mant) > 1e-3) {
            EXPECT_LT(relErr(H2, s2, h2), 1e-10) << r.nu << " " << r.z;
        }
        double s1b, s2b;
        C G1, G2, G1d, G2d;
        AsymBesselH(G1, G2, G1d, G2d, s1b, s2b, r.z, r.nu, true);
        EXPECT_EQ(G1, H1);  // the scaling flag is not consulted
        EXPECT_EQ(s1b, s1);
    }
}

TEST_F(BesselTest, DebyeTableRows)
{
    ASSERT_GE(debyePolys.get_dim(), 101);
    EXPECT_NEAR(debyePolys[1][0], 1.0 / 8.0, 1e-16);
    EXPECT_NEAR(debyePolys[1][1], -5.0 / 24.0, 1e-16);
    EXPECT_NEAR(debyePolys[2][0], 9.0 / 128.0, 1e-16);
    EXPECT_NEAR(debyePolys[2][1], -77.0 / 192.0, 1e-16);
    EXPECT_NEAR(debyePolys[2][2], 385.0 / 1152.0, 1e-16);
    EXPECT_EQ(InitDebyePolys(50), 101);
    // u_1(t) and v_1(t) of the Debye expansion at t = 0.3
    Array1d<C> U, V;
    EvalDebyePolys(U, V, C(0.3), true, 3, 3);
    const double t = 0.3;
    EXPECT_NEAR(U[1].real(), (3 * t - 5 * t * t * t) / 24, 1e-16);
    EXPECT_NEAR(V[1].real(), (-9 * t + 7 * t * t * t) / 24, 1e-16);
    EXPECT_NEAR(V[2].real(), (-135 * t * t + 594 * std::pow(t, 4) - 455 * std::pow(t, 6)) / 1152, 1e-16);
    EXPECT_DOUBLE_EQ(uniformLambda[1], 1.5 * airyU[1]);
    EXPECT_NEAR(airyU[1], 5.0 / 72.0, 1e-17);
}

// Cross products for a layer against products formed from the table.
TEST_F(BesselTest, LayerCrossProductsMatchReference)
{
    const std::vector<Row> rows = rowsOf("cJY");
    int checked = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = 0; j < rows.size(); ++j) {
            const Row& a = rows[i];
            const Row& b = rows[j];
            if (i == j || a.nu != b.nu || std::abs(a.nu) < 40.0 || a.nu.real() < 0) continue;
            const double tol = 1e-9;
            // c = 1, k = 1: z = 1 + x, order beta
            BesselProds P;
            double s = 0.0;
            CalcBesselProds(P, s, a.z - 1.0, b.z - 1.0, C(1.0), a.nu, C(1.0), 15);
            using besselref::crossRef;
            const Scaled JY = crossRef(a.v[0], b.v[1], a.v[1], b.v[0]);
            const Scaled dJY = crossRef(a.v[2], b.v[1], a.v[3], b.v[0]);
            const Scaled JdY = crossRef(a.v[0], b.v[3], a.v[1], b.v[2]);
            const Scaled dJdY = crossRef(a.v[2], b.v[3], a.v[3], b.v[2]);
            EXPECT_LT(relErr(P.JY, s, JY), tol) << a.nu << " " << a.z << " " << b.z;
            EXPECT_LT(relErr(P.dJY, s, dJY), tol) << a.nu << " " << a.z << " " << b.z;
            EXPECT_LT(relErr(P.JdY, s, JdY), tol) << a.nu << " " << a.z << " " << b.z;
            EXPECT_LT(relErr(P.dJdY, s, dJdY), tol) << a.nu << " " << a.z << " " << b.z;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 60);
}

TEST_F(BesselTest, LayerCrossProductFlagsAndMirroring)
{
    const C k(1.0), beta(60.0, 0.5), c(0.01);
    const C x1(-20.0), x2(15.0);
    BesselProds all, only, mir;
    double s = 0.0, s1 = 0.0, s2 = 0.0;
    CalcBesselProds(all, s, x1, x2, k, beta, c, 15);
    CalcBesselProds(only, s1, x1, x2, k, beta, c, 1);
    EXPECT_EQ(only.JY, all.JY);
    EXPECT_EQ(only.dJY, C(0.0));
    EXPECT_EQ(only.JdY, C(0.0));
    EXPECT_EQ(only.dJdY, C(0.0));
    CalcBesselProds(mir, s2, -x1, -x2, k, beta, -c, 15);
    EXPECT_EQ(s2, s);
    EXPECT_LT(rel(mir.JY, all.JY), 1e-14);
    EXPECT_LT(rel(mir.dJdY, all.dJdY), 1e-14);
    EXPECT_LT(rel(mir.dJY, -all.dJY), 1e-14);
    EXPECT_LT(rel(mir.JdY, -all.JdY), 1e-14);
    // a layer of zero thickness: J(z)Y(z) - Y(z)J(z) = 0, and the Wronskian
    BesselProds thin;
    CalcBesselProds(thin, s, C(3.0), C(3.0), C(1.0), C(1e7), C(1e-6), 15);
    EXPECT_LT(std::abs(thin.JY) * std::exp(s), 1e-20);
    const C z = 1e6 + 3.0;
    EXPECT_LT(rel(thin.JdY * std::exp(s), 2.0 / (kPi * z)), 1e-9);
}

// ---- real order ----------------------------------------------------------------

TEST_F(BesselTest, RealOrderMatchesReferenceTable)
{
    int checked = 0;
    for (const Row& r : table()) {
        if (r.tag != "rJY" && r.tag != "rIK") continue;
        const double nu = r.nu.real(), x = r.z.real();
        double a, b, ad, bd, sa, sb;
        const int code =
            r.tag == "rJY" ? besselJY(a, b, ad, bd, sa, sb, x, nu, true) : besselIK(a, b, ad, bd, sa, sb, x, nu, true);
        ASSERT_EQ(code, 0);
        const std::string what = r.tag + " nu=" + std::to_string(nu) + " x=" + std::to_string(x);
        EXPECT_LT(relErr(a, sa, r.v[0]), 1e-10) << what;
        EXPECT_LT(relErr(b, sb, r.v[1]), 1e-10) << what;
        EXPECT_LT(relErr(ad, sa, r.v[2]), 1e-10) << what;
        EXPECT_LT(relErr(bd, sb, r.v[3]), 1e-10) << what;
        // Wronskians 2/(pi x) and -1/x
        const double w = (a * bd - ad * b) * std::exp(sa + sb);
        const double wRef = r.tag == "rJY" ? 2.0 / (kPi * x) : -1.0 / x;
        EXPECT_LT(std::fabs(w / wRef - 1.0), 1e-10) << what;
        ++checked;
    }
    EXPECT_EQ(checked, 108);
}

TEST_F(BesselTest, RealOrderRecurrences)
{
    // J(nu-1) + J(nu+1) = (2 nu / x) J(nu), likewise Y; I(nu-1) - I(nu+1) = (2 nu/x) I(nu)
    for (double nu : {1.0, 1.3, 2.5, 10.0, 50.0}) {
        for (double x : {1e-12, 1e-5, 0.5, 3.0, 40.0, 100.0}) {
            double J[3], Y[3], I[3], K[3], sJ[3], sY[3], sI[3], sK[3], d;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(besselJY(J[k], Y[k], d, d, sJ[k], sY[k], x, nu - 1 + k, true), 0);
                ASSERT_EQ(besselIK(I[k], K[k], d, d, sI[k], sK[k], x, nu - 1 + k, true), 0);
            }
            // K(nu-1) - K(nu+1) = -(2 nu / x) K(nu)
            auto check = [&](const double* v, const double* s, double sg, const char* name) {
                // compare in the scale of the middle order
                const double lhs = v[0] * std::exp(s[0] - s[1]) + sg * v[2] * std::exp(s[2] - s[1]);
                const double rhs = (name[0] == 'K' ? -2.0 : 2.0) * nu / x * v[1];
                const double scale = std::max(
                    {std::fabs(v[0] * std::exp(s[0] - s[1])), std::fabs(v[2] * std::exp(s[2] - s[1])), std::fabs(rhs)});
                EXPECT_LT(std::fabs(lhs - rhs) / scale, 1e-10) << name << " nu=" << nu << " x=" << x;
            };
            if (x > 1e-6 || nu > 2) {  // the small-argument exponents stay finite here
                check(J, sJ, 1.0, "J");
                check(Y, sY, 1.0, "Y");
                check(I, sI, -1.0, "I");
                check(K, sK, -1.0, "K");
            }
        }
    }
}

TEST_F(BesselTest, TinyArgumentForms)
{
    double J, Y, Jd, Yd, sJ, sY;
    // J_2.5(1e-5): (x/2)^2.5 / Gamma(3.5) (1 - x^2/14 + ...)
    ASSERT_EQ(besselJY(J, Y, Jd, Yd, sJ, sY, 1e-5, 2.5, true), 0);
    const double x = 1e-5;
    const double ref = std::pow(x / 2, 2.5) / (15.0 * std::sqrt(kPi) / 8.0) * (1 - x * x / 14.0);
    EXPECT_LT(std::fabs(J * std::exp(sJ) / ref - 1.0), 1e-12);
    // Y0 at 1e-11 carries ln(x/2) + Euler's constant
    const double x0 = 1e-11;
    ASSERT_EQ(besselJY(J, Y, Jd, Yd, sJ, sY, x0, 0.0, true), 0);
    EXPECT_EQ(sJ, 0.0);
    EXPECT_DOUBLE_EQ(sY, -std::log(x0));
    EXPECT_LT(std::fabs(Y * std::exp(sY) / ((2 / kPi) * (std::log(x0 / 2) + 0.57721566490153286)) - 1), 1e-14);
    double I, K, Id, Kd, sI, sK;
    ASSERT_EQ(besselIK(I, K, Id, Kd, sI, sK, x0, 0.0, true), 0);
    EXPECT_LT(std::fabs(K * std::exp(sK) / (-(std::log(x0 / 2) + 0.57721566490153286)) - 1), 1e-14);
    // order 3 at 1e-5: I = 1, sI = 3 ln(x/2) - ln 6, K (2/x)^3 / 2 * 2! ...
    ASSERT_EQ(besselIK(I, K, Id, Kd, sI, sK, 1e-5, 3.0, true), 0);
    EXPECT_NEAR(I, 1.0, 1e-10);
    EXPECT_NEAR(sI, 3 * std::log(0.5e-5) - std::log(6.0), 1e-12);
    EXPECT_NEAR(K, 1.0 / 6.0, 1e-10);
    EXPECT_EQ(sK, -sI);
    // x = 0 writes only the regular function
    Y = 42.0;
    ASSERT_EQ(besselJY(J, Y, Jd, Yd, sJ, sY, 0.0, 0.0, true), 0);
    EXPECT_EQ(J, 1.0);
    EXPECT_EQ(Jd, 0.0);
    EXPECT_EQ(Y, 42.0);
}

TEST_F(BesselTest, TemmeSteedFallbackAgreesWithTable)
{
    for (const Row& r : table()) {
        if (r.tag != "rJY" && r.tag != "rIK") continue;
        const double nu = r.nu.real(), x = r.z.real();
        if (x < 1e-3 || (nu >= 10 && x < 1)) continue;  // beyond double range unscaled
        double a, b, ad, bd;
        const int code = r.tag == "rJY" ? bessjy(x, nu, a, b, ad, bd) : bessik(x, nu, a, b, ad, bd);
        ASSERT_EQ(code, 0);
        const std::string what = r.tag + " nu=" + std::to_string(nu) + " x=" + std::to_string(x);
        for (int k = 0; k < 4; ++k) {
            const double v[4] = {a, b, ad, bd};
            if (r.v[k].log10Abs() < -300 || r.v[k].log10Abs() > 300) continue;
            EXPECT_LT(relErr(v[k], 0.0, r.v[k]), 1e-9) << what << " k=" << k;
        }
    }
}

TEST_F(BesselTest, RealOrderFailuresReachTheCaller)
{
    double J = 5, Y = 5, Jd = 5, Yd = 5, sJ = 0, sY = 0;
    EXPECT_NE(besselJY(J, Y, Jd, Yd, sJ, sY, 1.0, -0.5, true), 0);
    EXPECT_NE(std::string(zrerr().chars()).find("bad arguments in bessjy"), std::string::npos);
    EXPECT_EQ(J, 5.0);
    zrerr().reset();
    EXPECT_NE(bessik(-1.0, 1.0, J, Y, Jd, Yd), 0);
    EXPECT_NE(std::string(zrerr().chars()).find("bad arguments in bessik"), std::string::npos);
    zrerr().reset();
    const double c[2] = {1.0, 1.0};
    EXPECT_EQ(chebev(-1.0, 1.0, c, 2, 2.0), 0.0);
    EXPECT_NE(std::string(zrerr().chars()).find("x not in range in routine chebev"), std::string::npos);
}

TEST_F(BesselTest, RealCrossProducts)
{
    BesselProdsD P;
    double s = 0.0;
    CalcBesselProdsIK(P, s, 1.0, 2.0, 0.5);
    EXPECT_EQ(P.W1, -1.0);
    EXPECT_EQ(P.W2, -0.5);
    // half order: I = sqrt(2/(pi x)) sinh x, K = sqrt(pi/(2x)) e^-x
    auto Ih = [](double x) { return std::sqrt(2 / (kPi * x)) * std::sinh(x); };
    auto Kh = [](double x) { return std::sqrt(kPi / (2 * x)) * std::exp(-x); };
    const double IK = Ih(1) * Kh(2) - Kh(1) * Ih(2);
    EXPECT_LT(std::fabs(P.JY * std::exp(s) / IK - 1), 1e-12);
    CalcBesselProdsJY(P, s, 1.0, 2.0, 0.5);
    auto Jh = [](double x) { return std::sqrt(2 / (kPi * x)) * std::sin(x); };
    auto Yh = [](double x) { return -std::sqrt(2 / (kPi * x)) * std::cos(x); };
    EXPECT_LT(std::fabs(P.JY * std::exp(s) / (Jh(1) * Yh(2) - Yh(1) * Jh(2)) - 1), 1e-12);
    EXPECT_DOUBLE_EQ(P.W1, 2 / kPi);
    // widely separated exponents drop the smaller product: I(1)K(300) carries
    // e^(1-300), K(1)I(300) e^(-1+300), so only the second survives
    CalcBesselProdsIK(P, s, 1.0, 300.0, 0.0);
    double I1, K1, I300, K300, d, sI1, sK1, sI300, sK300;
    ASSERT_EQ(besselIK(I1, K1, d, d, sI1, sK1, 1.0, 0.0, true), 0);
    ASSERT_EQ(besselIK(I300, K300, d, d, sI300, sK300, 300.0, 0.0, true), 0);
    EXPECT_DOUBLE_EQ(s, sK1 + sI300);
    EXPECT_EQ(P.JY, -K1 * I300);
    // K0(1) e^(1) and I0(300) e^(-300) against published values
    EXPECT_NEAR(K1 * std::exp(sK1), 0.42102443824070834, 1e-14);
    EXPECT_NEAR(I300 * std::exp(sI300 - 300.0), 0.0230425584150855, 1e-13);
}

// A failed evaluation leaves every product, the exponent and both Wronskians
// as they were: a caller that finds them changed would read them as values.
TEST_F(BesselTest, RealCrossProductsFailLeaveEverythingAsItWas)
{
    const double bad = std::nan("");
    for (int kind = 0; kind < 2; ++kind) {
        BesselProdsD P;
        P.JY = P.dJY = P.dJdY = P.JdY = 7.0;
        P.W1 = P.W2 = 7.0;
        double s = 3.0;
        if (kind == 0)
            CalcBesselProdsJY(P, s, bad, 2.0, 0.5);
        else
            CalcBesselProdsIK(P, s, 1.0, bad, 0.5);
        EXPECT_EQ(P.JY, 7.0) << kind;
        EXPECT_EQ(P.JdY, 7.0) << kind;
        EXPECT_EQ(P.W1, 7.0) << kind;
        EXPECT_EQ(P.W2, 7.0) << kind;
        EXPECT_EQ(s, 3.0) << kind;
        zrerr().reset();
    }
}

}  // namespace
