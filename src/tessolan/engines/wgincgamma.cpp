/*
 * Evaluates P(a, x) by whichever of two expansions suits x, and derives erf from it. GAMMP checks
 * its arguments, then sends x < a + 1 to the power series in GSER and larger x to the continued
 * fraction in GCF. Both scale their result by Prefactor, using the ln Gamma from LOGGAMMA. If
 * neither settles within kItMax terms, the error is set and the output argument stays as the
 * caller left it.
 */
#include "tessolan/engines/wgincgamma.h"

#include <cmath>

#include "zrcore/base/zrerror.h"

namespace {
constexpr int kItMax = 100;
constexpr double kEps = 3e-7;

// e^z, or 0 when z <= -100 (the exponential is not worth evaluating).
double Prefactor(double a, double x, double lg)
{
    const double z = a * std::log(x) - x - lg;
    return z > -100 ? std::exp(z) : 0.0;
}
}  // namespace

double LOGGAMMA(double x)
{
    static const double c[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.00120858003, -5.36382e-06};
    const double y = x - 1;
    const double t = y + 5.5;
    double ser = 1;
    for (int k = 0; k < 6; ++k) ser += c[k] / (y + k + 1);
    return std::log(2.50662827465 * ser) - (t - (y + 0.5) * std::log(t));
}

void GSER(double& P, double a, double x, double& lg)
{
    lg = LOGGAMMA(a);
    if (x <= 0) {
        if (x < 0) zrerr().set("x less than 0 in routine GSER");
        P = 0;
        return;
    }
    // Each term is the last times x / (a + n): a = 0.5, x = 1 gives 2, 1.3333, 0.5333 and so on.
    double ap = a, del = 1 / a, sum = del;
    for (int n = 1; n <= kItMax; ++n) {
        ap += 1;
        del *= x / ap;
        sum += del;
        if (std::fabs(sum) * kEps > std::fabs(del)) {
            P = Prefactor(a, x, lg) * sum;
            return;
        }
    }
    zrerr().set("a too large, ITMAX too small in routine GSER");
}

void GCF(double& Q, double a, double x, double& lg)
{
    lg = LOGGAMMA(a);
    double gOld = 0, g = 0, fac = 1, b1 = 1, b0 = 0, a0 = 1, a1 = x;
    for (int n = 1; n <= kItMax; ++n) {
        // Scaling by the reciprocal of the last a1 keeps both recurrences in range and leaves the
        // ratio b1 / a1 unchanged.
        a0 = (a1 + a0 * (n - a)) * fac;
        b0 = (b1 + b0 * (n - a)) * fac;
        a1 = x * a0 + n * fac * a1;
        b1 = x * b0 + n * fac * b1;
        if (a1 != 0) {
            fac = 1 / a1;
            g = b1 * fac;
            if (std::fabs((g - gOld) / g) < kEps) {
                Q = Prefactor(a, x, lg) * g;
                return;
            }
            gOld = g;
        }
    }
    zrerr().set("a too large, ITMAX too small in routine GCF");
}

double GAMMP(double a, double x)
{
    if (x < 0 || a <= 0) {
        zrerr().set("Invalid arguments in routine GAMMP");
        return 0;
    }
    double lg = 0;
    if (x < a + 1) {
        double P = 0;
        GSER(P, a, x, lg);
        return P;
    }
    // A failed fraction leaves Q at 0 (P = 1) with the error set.
    double Q = 0;
    GCF(Q, a, x, lg);
    return 1 - Q;
}

// Squaring loses the sign, so it is restored here; ERF(2) asks for GAMMP(0.5, 4), which takes the
// fraction.
double ERF(double x) { return x < 0 ? -GAMMP(0.5, x * x) : GAMMP(0.5, x * x); }
