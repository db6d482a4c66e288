#include "tessolan/fibre/wgbessel.h"

#include <cmath>

// I0, I1, K0, K1: the classical polynomial fits in t = x/3.75 (small
// argument) and 3.75/x or 2/x (large argument, with the exponential taken
// out).  J0, J1: rational fits below 8, the Hankel asymptotic form with
// fitted corrections above.

// clang-format off
double BesselI0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        // Squaring x makes the sign irrelevant, and y stays below 1 here; x = 3.75 itself takes
        // the other branch with y = 1.
        const double y = (x / 3.75) * (x / 3.75);
        return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    const double y = 3.75 / ax;
    // exp(ax) overflows a double for ax above about 709, and the result is then infinity.
    return (std::exp(ax) / std::sqrt(ax)) *
           (0.39894228 + y * (0.01328592 + y * (0.00225319 + y * (-0.00157565 + y * (0.00916281 +
            y * (-0.02057706 + y * (0.02635537 + y * (-0.01647633 + y * 0.00392377))))))));
}

double BesselI1(double x)
{
    const double ax = std::fabs(x);
    double r;
    if (ax < 3.75) {
        const double y = (x / 3.75) * (x / 3.75);
        r = ax * (0.5 + y * (0.87890594 + y * (0.51498869 + y * (0.15084934 + y * (0.02658733 + y * (0.00301532 + y * 0.00032411))))));
    } else {
        const double y = 3.75 / ax;
        // The innermost coefficients are summed first, and the next line nests this r into the
        // rest, so the two lines must keep their order.
        r = 0.02282967 + y * (-0.02895312 + y * (0.01787654 - y * 0.00420059));
        r = 0.39894228 + y * (-0.03988024 + y * (-0.00362018 + y * (0.00163801 + y * (-0.01031555 + y * r))));
        r *= std::exp(ax) / std::sqrt(ax);
    }
    return x < 0 ? -r : r;
}

double BesselK0(double x)
{
    if (x <= 2.0) {
        const double y = x * x / 4.0;
        // With x at most 2, BesselI0 stays in its small-argument branch. At x = 2 the logarithm is
        // 0 and y = 1, so the coefficients simply add up to 0.113894.
        return (-std::log(x / 2.0) * BesselI0(x)) +
               (-0.57721566 + y * (0.42278420 + y * (0.23069756 + y * (0.3488590e-1 + y * (0.262698e-2 + y * (0.10750e-3 + y * 0.74e-5))))));
    }
    const double y = 2.0 / x;
    // exp(-x) underflows to 0 for x beyond about 745, so a caller that divides by the result must
    // keep x below that.
    return (std::exp(-x) / std::sqrt(x)) *
           (1.25331414 + y * (-0.7832358e-1 + y * (0.2189568e-1 + y * (-0.1062446e-1 + y * (0.587872e-2 + y * (-0.251540e-2 + y * 0.53208e-3))))));
}

double BesselK1(double x)
{
    if (x <= 2.0) {
        const double y = x * x / 4.0;
        // At x = 0 the first term is minus infinity times 0, so the result is NaN, whereas
        // BesselK0 gives infinity there.
        return (std::log(x / 2.0) * BesselI1(x)) +
               (1.0 / x) * (1.0 + y * (0.15443144 + y * (-0.67278579 + y * (-0.18156897 + y * (-0.1919402e-1 + y * (-0.110404e-2 + y * (-0.4686e-4)))))));
    }
    const double y = 2.0 / x;
    return (std::exp(-x) / std::sqrt(x)) *
           (1.25331414 + y * (0.23498619 + y * (-0.3655620e-1 + y * (0.1504268e-1 + y * (-0.780353e-2 + y * (0.325614e-2 + y * (-0.68245e-3)))))));
}

double BesselJ0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 8.0) {
        const double y = x * x;
        // At x = 0 the quotient a / b is 1.000000003, not exactly 1.
        const double a = 57568490574.0 + y * (-13362590354.0 + y * (651619640.7 + y * (-11214424.18 + y * (77392.33017 + y * (-184.9052456)))));
        const double b = 57568490411.0 + y * (1029532985.0 + y * (9494680.718 + y * (59272.64853 + y * (267.8532712 + y * 1.0))));
        return a / b;
    }
    const double z = 8.0 / ax, y = z * z, xx = ax - 0.785398164;
    const double a = 1.0 + y * (-0.1098628627e-2 + y * (0.2734510407e-4 + y * (-0.2073370639e-5 + y * 0.2093887211e-6)));
    const double b = -0.1562499995e-1 + y * (0.1430488765e-3 + y * (-0.6911147651e-5 + y * (0.7621095161e-6 - y * 0.934935152e-7)));
    return std::sqrt(0.636619772 / ax) * (std::cos(xx) * a - z * std::sin(xx) * b);
}

double BesselJ1(double x)
{
    const double ax = std::fabs(x);
    if (ax < 8.0) {
        const double y = x * x;
        // The leading factor x carries the sign, so this branch returns directly; the branch below
        // works on ax and must restore the sign at the end.
        const double a = x * (72362614232.0 + y * (-7895059235.0 + y * (242396853.1 + y * (-2972611.439 + y * (15704.48260 + y * (-30.16036606))))));
        const double b = 144725228442.0 + y * (2300535178.0 + y * (18583304.74 + y * (99447.43394 + y * (376.9991397 + y * 1.0))));
        return a / b;
    }
    const double z = 8.0 / ax, y = z * z, xx = ax - 2.356194491;
    const double a = 1.0 + y * (0.183105e-2 + y * (-0.3516396496e-4 + y * (0.2457520174e-5 + y * (-0.240337019e-6))));
    const double b = 0.04687499995 + y * (-0.2002690873e-3 + y * (0.8449199096e-5 + y * (-0.88228987e-6 + y * 0.105787412e-6)));
    const double r = std::sqrt(0.636619772 / ax) * (std::cos(xx) * a - z * std::sin(xx) * b);
    return x < 0 ? -r : r;
}
// clang-format on
