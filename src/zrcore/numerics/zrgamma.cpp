// ln Gamma: the argument is raised above 7 by the recurrence, Stirling's
// series with ten terms is summed there, and Re z < 0 is reflected.  psi: the
// argument is raised above 15, the asymptotic series with seven terms is
// summed, and Re z < 0 is reflected.
#include "zrcore/numerics/zrgamma.h"
#include "zrcore/base/zrnumutil.h"

#include <cmath>
#include <cstdio>

using zcomplex = std::complex<double>;

namespace {
constexpr double kLnPi = 1.1447298858494002;
constexpr double kHalfLn2Pi = 0.9189385332046728;

// Poles: z on the real axis at 0 or a negative integer.
bool isPole(const zcomplex& z)
{
    const double x = z.real();
    return z.imag() == 0.0 && x <= 0.0 && x == std::trunc(x);
}

// sin(pi t) and cos(pi t) with the argument reduced exactly, so that they
// vanish exactly at integers and half-integers and keep their accuracy next
// to them (where the reflections need it most).
void sinCosPi(double t, double& s, double& c)
{
    double r = std::remainder(t, 2.0);  // exact, in [-1, 1]
    double flip = 1.0;
    if (r > 0.5) {
        r = 1.0 - r;
        flip = -1.0;
    } else if (r < -0.5) {
        r = -1.0 - r;
        flip = -1.0;
    }
    s = std::sin(zrPi * r);
    c = flip * std::cos(zrPi * r);
}

void reportPole(double x)
{
    std::fprintf(stderr, " ARGUMENT EQUALS NON-POSITIVE INTEGER = %15.1E\n", x);
    std::fflush(stderr);
}

zcomplex logGamma(const zcomplex& z)
{
    if (isPole(z)) {
        reportPole(z.real());
        return zcomplex(0.0, 0.0);
    }
    const double x = z.real(), y = std::fabs(z.imag());
    // Work in the upper half plane; for x < 0 at 1 - z, which the reflection
    // at the end brings back.
    double ur = x, ui = y;
    if (x < 0.0) {
        ur = 1.0 - x;
        ui = -y;
    }
    double lr = 0.0, li = 0.0;  // ln of u (u+1) ... (u+n)
    if (ur < 7.0) {
        const int n = 6 - static_cast<int>(std::floor(ur));
        double theta = std::atan2(ui, ur);
        double logMod = std::log(std::hypot(ur, ui));
        for (int k = 0; k < n; ++k) {
            ur += 1.0;
            theta += std::atan2(ui, ur);
            logMod += std::log(std::hypot(ur, ui));
        }
        lr = logMod;
        li = theta;
        ur += 1.0;
    }
    const zcomplex u(ur, ui);
    // c_k = B_2k / (2k (2k - 1)), k = 2 .. 10.
    static const double c[] = {-1.0 / 360.0,       1.0 / 1260.0,       -1.0 / 1680.0,
                               1.0 / 1188.0,       -691.0 / 360360.0,  1.0 / 156.0,
                               -3617.0 / 122400.0, 43867.0 / 244188.0, -174611.0 / 125400.0};
    const zcomplex v = 1.0 / (u * u);
    zcomplex s = c[8];
    for (int k = 7; k >= 0; --k) s = s * v + c[k];
    s *= v;
    const zcomplex lgu = (u - 0.5) * std::log(u) - u + kHalfLn2Pi + (1.0 / 12.0 + s) / u;
    zcomplex g = lgu - zcomplex(lr, li);
    if (x < 0.0) {
        // ln Gamma(z') = ln pi - ln sin(pi z') - ln Gamma(1 - z'), z' = x + i y,
        // with ln sin written so that large y neither overflows nor loses
        // the branch.
        const double m = std::trunc(x) - 1.0;
        const double b = zrPi * y;
        double st, ct;
        sinCosPi(x - m, st, ct);
        // E/2 = 1/2 ln(sin^2 theta e^-2b + ((1 - e^-2b)/2)^2), taken through
        // hypot so that neither term underflows next to a pole.
        const double halfE = std::log(std::hypot(st * std::exp(-b), -std::expm1(-2.0 * b) / 2.0));
        const double phi = std::atan2(ct * std::tanh(b), st);
        g = zcomplex(kLnPi - (halfE + b) - g.real(), -(phi - m * zrPi) - g.imag());
    }
    if (z.imag() < 0.0) return std::conj(g);
    return g;
}

zcomplex digamma(const zcomplex& z)
{
    if (isPole(z)) {
        reportPole(z.real());
        return zcomplex(0.0, 0.0);
    }
    zcomplex u = z.real() < 0.0 ? -z : z;
    const double r = std::fabs(z.real());
    zcomplex R = 0.0;
    if (r < 15.0) {
        R = 1.0 / u;
        const int n = 14 - static_cast<int>(std::floor(r));
        for (int k = 0; k < n; ++k) {
            u += 1.0;
            R += 1.0 / u;
        }
        u += 1.0;
    }
    // B_2k / (2k), k = 1 .. 7.
    static const double c[] = {1.0 / 12.0,  -1.0 / 120.0,     1.0 / 252.0, -1.0 / 240.0,
                               1.0 / 132.0, -691.0 / 32760.0, 1.0 / 12.0};
    const zcomplex v = 1.0 / (u * u);
    zcomplex s = c[6];
    for (int k = 5; k >= 0; --k) s = s * v + c[k];
    s *= v;
    const zcomplex psi = std::log(u) - 0.5 / u - s - R;
    if (z.real() >= 0.0) return psi;
    // psi(z) = psi(-z) + 1/(-z) + pi cot(-pi z).
    const zcomplex w = -z;
    double sa, ca;
    sinCosPi(w.real(), sa, ca);
    const double th = std::tanh(zrPi * w.imag());
    const zcomplex cot = zcomplex(ca, -sa * th) / zcomplex(sa, ca * th);
    return zrPi * cot + 1.0 / w + psi;
}

}  // namespace

void complexLogGamma(zcomplex* result, const zcomplex* z) { *result = logGamma(*z); }
void complexDigamma(zcomplex* result, const zcomplex* z) { *result = digamma(*z); }
zcomplex ComplexLogGamma(const zcomplex& z) { return logGamma(z); }
zcomplex ComplexDigamma(const zcomplex& z) { return digamma(z); }
