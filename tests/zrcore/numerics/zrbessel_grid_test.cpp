// Bessel functions over a reference grid made once with high-precision
// arithmetic (tests/data/bessel/make_grid.py): orders 0 ... 2000 with
// imaginary parts 0, 0.5, 3, 10, negative and half-integer orders, z/nu from
// 0.05 to 3 with the turning point sampled densely. Every point is checked:
// a status of 0 must come with values of full accuracy, and where the values
// fit the routine's scaled form and the method is meant to reach them the
// status must be 0.
#include "zrcore/numerics/zrbessel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "../../data/bessel/bessel_reference.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrcoulomb.h"

namespace {

using C = std::complex<double>;
using besselref::Row;
using besselref::Scaled;

const std::vector<Row>& grid()
{
    static const std::vector<Row> rows = besselref::load(std::string(ZR_TEST_DATA_DIR) + "/bessel/grid_values.txt");
    return rows;
}

// Relative error of v*e^s against the reference; NaN when v is not finite.
double relErrChecked(const C& v, double s, const Scaled& ref)
{
    if (!std::isfinite(v.real()) || !std::isfinite(v.imag()) || !std::isfinite(s))
        return std::numeric_limits<double>::quiet_NaN();
    return besselref::relErr(v, s, ref);
}

// Promised accuracy: 1e-12, and 1e-10 for orders above 1000; no better than
// the function's own condition at z allows (a value near a zero of an
// oscillating function moves by eps |z f'/f| when z is rounded), so the bound
// is the larger of the two.
double tolerance(const C& nu) { return std::abs(nu) > 1000.0 ? 1e-10 : 1e-12; }

C ratio(const Scaled& a, const Scaled& b) { return a.mant / b.mant * std::pow(10.0, a.exp10 - b.exp10); }

// Condition |z f'/f| of output k (0, 1 values; 2, 3 their derivatives, the
// second derivative from Bessel's equation, sign +1 for J/Y, -1 for I/K).
double condition(const Row& r, int first, int k, double sgn)
{
    const Scaled& f = r.v[first + (k % 2)];
    const Scaled& fd = r.v[first + 2 + (k % 2)];
    if (k < 2) return std::abs(r.z * ratio(fd, f));
    const C w = r.nu / r.z;
    const C fddOverFd = -1.0 / r.z - sgn * (1.0 - sgn * w * w) * ratio(f, fd);
    return std::abs(r.z * fddOverFd);
}

double boundFor(const Row& r, int first, int k, double sgn)
{
    const double c = condition(r, first, k, sgn);
    return std::max(tolerance(r.nu), std::isfinite(c) ? 4.0 * 2.2e-16 * c : 0.0);
}

// The reference value fits a double mantissa once the exponent s is taken
// out (with a margin so that derivatives and products stay representable).
bool fits(const Scaled& ref, double s)
{
    const double l = ref.log10Abs() - s / std::log(10.0);
    return std::isfinite(l) && l > -280.0 && l < 280.0;
}

// One evaluation: status, four values with their exponents.
struct Eval {
    int status = 0;
    C v[4];
    double s[4] = {0, 0, 0, 0};
};

bool realRow(const Row& r) { return r.nu.imag() == 0.0 && r.z.imag() == 0.0 && r.nu.real() >= 0.0 && r.z.real() > 0.0; }

// The four references from index first fit with exponents s[0..n-1].
bool allFit(const Row& r, int first, int n, const double* s)
{
    for (int k = 0; k < n; ++k)
        if (!fits(r.v[first + k], s[k])) return false;
    return true;
}

struct Routine {
    const char* name;
    int firstRef;  // index of the first of the four reference values
    int nOut;      // values compared (2: values only)
    bool ik;       // modified functions (their equation differs in sign)
    std::function<bool(const Row&)> applies;
    std::function<Eval(const Row&)> run;
    // where the status must be 0
    std::function<bool(const Row&)> mustSucceed;
};

bool isJY(const Row& r) { return r.tag == "gJY"; }
// The generator's K is not trusted above order 200: at K(1000.5, 700.35) it
// gives a negative value, and its large-order values disagree with the
// uniform asymptotics by many orders of magnitude. I/K rows stop there.
constexpr double kIKReferenceOrders = 200.0;
bool isIK(const Row& r) { return r.tag == "gIK" && std::abs(r.nu) <= kIKReferenceOrders; }

// Orders the direct routines must reach: up to 100, imaginary part up to 0.5
// (beyond, the estimated error often exceeds the promise and the call
// reports failure; such points are still checked for accuracy on success).
bool directRegion(const Row& r) { return std::abs(r.nu) <= 100.0 && std::fabs(r.nu.imag()) <= 0.5; }

// The direct routines scale J, Y by e^|Im z| and I by e^|Re z|, K by e^-Re z;
// their region must be reached wherever those forms hold the values.
bool directJYReachable(const Row& r, int n)
{
    const double s = std::fabs(r.z.imag());
    const double e[4] = {s, s, s, s};
    return directRegion(r) && allFit(r, 0, n, e);
}
bool directIKReachable(const Row& r)
{
    const double sI = std::fabs(r.z.real()), sK = -r.z.real();
    const double e[4] = {sI, sK, sI, sK};
    return directRegion(r) && allFit(r, 0, 4, e);
}
// The real-order routines carry no exponents beyond the Coulomb scaling.
bool realReachable(const Row& r, bool ik)
{
    const double sI = ik ? r.z.real() : 0.0, sK = ik ? -r.z.real() : 0.0;
    const double e[4] = {sI, sK, sI, sK};
    return r.nu.real() <= 100.0 && allFit(r, 0, 4, e);
}

// The expansion routines must succeed for imaginary parts up to 3, except
// for orders 100 ... 300 (there the direct route may decline and the
// expansion is flagged as inexact) and where the Hankel functions of orders
// with an imaginary part above 5 are flagged.
bool asymRegion(const Row& r)
{
    const double a = std::abs(r.nu);
    return std::fabs(r.nu.imag()) <= 3.0 && (a <= 100.0 || a > 300.0);
}

const std::vector<Routine>& routines()
{
    static const std::vector<Routine> table = {
        {"besselJY (values and derivatives)", 0, 4, false, isJY,
         [](const Row& r) {
             Eval e;
             double s = 0.0;
             e.status = besselJY(e.v[0], e.v[1], e.v[2], e.v[3], s, r.z, r.nu, true);
             for (double& x : e.s) x = s;
             return e;
         },
         [](const Row& r) { return directJYReachable(r, 4); }},
        {"besselJY (values only)", 0, 2, false, isJY,
         [](const Row& r) {
             Eval e;
             double s = 0.0;
             e.status = besselJY(e.v[0], e.v[1], s, r.z, r.nu, true);
             for (double& x : e.s) x = s;
             return e;
         },
         [](const Row& r) { return directJYReachable(r, 2); }},
        {"besselIK", 0, 4, true, isIK,
         [](const Row& r) {
             Eval e;
             double sI = 0.0, sK = 0.0;
             e.status = besselIK(e.v[0], e.v[1], e.v[2], e.v[3], sI, sK, r.z, r.nu, true);
             e.s[0] = e.s[2] = sI;
             e.s[1] = e.s[3] = sK;
             return e;
         },
         directIKReachable},
        // the uniform expansion always has its scaled form: no failure allowed
        {"AsymBesselJY", 0, 4, false, [](const Row& r) { return isJY(r) && std::abs(r.nu) >= 20.0; },
         [](const Row& r) {
             Eval e;
             double sJ = 0.0, sY = 0.0;
             e.status = AsymBesselJY(e.v[0], e.v[1], e.v[2], e.v[3], sJ, sY, r.z, r.nu, true);
             e.s[0] = e.s[2] = sJ;
             e.s[1] = e.s[3] = sY;
             return e;
         },
         asymRegion},
        {"AsymBesselH", 4, 4, false, [](const Row& r) { return isJY(r) && std::abs(r.nu) >= 20.0; },
         [](const Row& r) {
             Eval e;
             double s1 = 0.0, s2 = 0.0;
             e.status = AsymBesselH(e.v[0], e.v[1], e.v[2], e.v[3], s1, s2, r.z, r.nu, true);
             e.s[0] = e.s[2] = s1;
             e.s[1] = e.s[3] = s2;
             return e;
         },
         asymRegion},
        {"besselJY of real order", 0, 4, false, [](const Row& r) { return r.tag == "xJY" || (isJY(r) && realRow(r)); },
         [](const Row& r) {
             Eval e;
             double v[4], sJ = 0.0, sY = 0.0;
             e.status = besselJY(v[0], v[1], v[2], v[3], sJ, sY, r.z.real(), r.nu.real(), true);
             for (int k = 0; k < 4; ++k) e.v[k] = v[k];
             e.s[0] = e.s[2] = sJ;
             e.s[1] = e.s[3] = sY;
             return e;
         },
         [](const Row& r) { return realReachable(r, false); }},
        {"besselIK of real order", 0, 4, true,
         [](const Row& r) { return (r.tag == "xIK" && r.nu.real() <= kIKReferenceOrders) || (isIK(r) && realRow(r)); },
         [](const Row& r) {
             Eval e;
             double v[4], sI = 0.0, sK = 0.0;
             e.status = besselIK(v[0], v[1], v[2], v[3], sI, sK, r.z.real(), r.nu.real(), true);
             for (int k = 0; k < 4; ++k) e.v[k] = v[k];
             e.s[0] = e.s[2] = sI;
             e.s[1] = e.s[3] = sK;
             return e;
         },
         [](const Row& r) { return realReachable(r, true); }},
    };
    return table;
}

std::string where(const Row& r)
{
    std::ostringstream os;
    os.precision(17);
    os << "nu=" << r.nu << " z=" << r.z;
    return os.str();
}

class BesselGridTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(BesselGridTest, EveryPointAccurateOrReportedAsFailed)
{
    ASSERT_GT(grid().size(), 1000u);
    for (const Routine& rt : routines()) {
        SCOPED_TRACE(rt.name);
        int points = 0, succeeded = 0, reported = 0;
        for (const Row& r : grid()) {
            if (!rt.applies(r)) continue;
            ASSERT_GE(r.v.size(), size_t(rt.firstRef + 4)) << where(r);
            ++points;
            zrerr().reset();
            const Eval e = rt.run(r);
            if (e.status == 0) {
                ++succeeded;
                for (int k = 0; k < rt.nOut; ++k) {
                    const double err = relErrChecked(e.v[k], e.s[k], r.v[rt.firstRef + k]);
                    EXPECT_LT(err, boundFor(r, rt.firstRef, k, rt.ik ? -1.0 : 1.0))
                        << where(r) << " output " << k << " value " << e.v[k] << " exponent " << e.s[k];
                }
            } else {
                ++reported;
                EXPECT_FALSE(rt.mustSucceed(r))
                    << where(r) << " failed with " << e.status << " although its values fit";
            }
        }
        std::printf("%-36s %5d points, %5d accurate, %5d reported as failed\n", rt.name, points, succeeded, reported);
        EXPECT_GT(points, 0);
    }
}

}  // namespace

namespace {

// Runs fn on a thread of its own; false when it has not returned within the
// limit (the thread is then left behind: the test has failed already).
bool finishesWithin(const std::function<void()>& fn, std::chrono::seconds limit)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> fut = done->get_future();
    std::thread([fn, done] {
        fn();
        done->set_value();
    }).detach();
    return fut.wait_for(limit) == std::future_status::ready;
}

TEST_F(BesselGridTest, NonFiniteOrderOrArgumentFailsAtOnce)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        C z, nu;
    };
    const Case cases[] = {
        {"NaN order", C(5.0), C(nan)},
        {"infinite order", C(5.0), C(inf)},
        {"order minus infinity", C(5.0), C(-inf)},
        {"NaN imaginary part of the order", C(5.0), C(30.0, nan)},
        {"NaN argument", C(nan), C(2.0)},
        {"infinite argument", C(inf), C(2.0)},
        {"infinite imaginary part of the argument", C(1.0, inf), C(40.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto codes = std::make_shared<std::vector<int>>();
        const C z = c.z, nu = c.nu;
        const bool finished = finishesWithin(
            [codes, z, nu] {
                C a, b, ad, bd;
                double s1 = 0, s2 = 0;
                for (int kind : {2, 3}) {
                    for (int mode : {1, -2, 4}) {
                        C f[2], g[2], fp[2], gp[2], sg[2];
                        const C eta = 0.0;
                        const int last = 0;
                        int status = 0;
                        WCLBES(&z, &eta, &nu, &last, f, g, fp, gp, sg, &kind, &mode, &status);
                        codes->push_back(status);
                    }
                }
                codes->push_back(besselJY(a, b, ad, bd, s1, z, nu, true));
                codes->push_back(besselIK(a, b, ad, bd, s1, s2, z, nu, false));
                codes->push_back(AsymBesselJY(a, b, ad, bd, s1, s2, z, nu, true));
                codes->push_back(AsymBesselH(a, b, ad, bd, s1, s2, z, nu, true));
                if (z.imag() == 0.0 && nu.imag() == 0.0) {
                    double v[4], e1 = 0, e2 = 0;
                    codes->push_back(besselJY(v[0], v[1], v[2], v[3], e1, e2, z.real(), nu.real(), true));
                    codes->push_back(besselIK(v[0], v[1], v[2], v[3], e1, e2, z.real(), nu.real(), true));
                }
            },
            std::chrono::minutes(3));
        ASSERT_TRUE(finished) << "no answer within 3 minutes";
        ASSERT_GE(codes->size(), 10u);
        for (size_t i = 0; i < codes->size(); ++i) EXPECT_NE((*codes)[i], 0) << "call " << i;
    }
}

}  // namespace
