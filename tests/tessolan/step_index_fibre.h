// The effective index of the LP01 mode of a step-index fibre from its
// characteristic equation, the oracle of the tests on the example fibre.
#ifndef TESTS_TESSOLAN_STEP_INDEX_FIBRE_H
#define TESTS_TESSOLAN_STEP_INDEX_FIBRE_H

#include <algorithm>
#include <cmath>

// Core radius a and index n1, cladding n2: u J1(u)/J0(u) = w K1(w)/K0(w),
// w^2 = V^2 - u^2, with the library's Bessel functions, solved by
// bisection below the first zero of J0.
inline double StepIndexLP01(double a, double n1, double n2, double lambda)
{
    const double k0 = 2 * M_PI / lambda, V = k0 * a * std::sqrt(n1 * n1 - n2 * n2);
    auto f = [&](double u) {
        const double w = std::sqrt(V * V - u * u);
        return u * std::cyl_bessel_j(1.0, u) / std::cyl_bessel_j(0.0, u) -
               w * std::cyl_bessel_k(1.0, w) / std::cyl_bessel_k(0.0, w);
    };
    double lo = 1e-9, hi = std::min(V, 2.404825557695773) * (1 - 1e-12);
    for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (lo + hi);
        (f(m) < 0 ? lo : hi) = m;
    }
    const double u = 0.5 * (lo + hi);
    return std::sqrt(n1 * n1 - u * u / (k0 * k0 * a * a));
}

#endif
