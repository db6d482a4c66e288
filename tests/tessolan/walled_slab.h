// The analytic effective index of the fundamental TE mode of a symmetric
// slab between metal walls, the oracle of the tests on the example
// u_slab3 guides.
#ifndef TESTS_TESSOLAN_WALLED_SLAB_H
#define TESTS_TESSOLAN_WALLED_SLAB_H

#include <cmath>

// Core index n1, half width a; cladding n2, thickness b out to the wall:
// kappa tan(kappa a) = gamma coth(gamma b), solved by bisection.
inline double WalledSlabTE0(double n1, double n2, double a, double b, double lambda)
{
    const double k0 = 2 * M_PI / lambda;
    double lo = n2 + 1e-12, hi = n1 - 1e-12;
    for (int i = 0; i < 200; ++i) {
        const double n = 0.5 * (lo + hi);
        const double kap = k0 * std::sqrt(n1 * n1 - n * n), gam = k0 * std::sqrt(n * n - n2 * n2);
        (kap * std::tan(kap * a) > gam / std::tanh(gam * b) ? lo : hi) = n;
    }
    return 0.5 * (lo + hi);
}

#endif
