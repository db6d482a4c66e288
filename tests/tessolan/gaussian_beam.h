// A Gaussian field on a mode profile's grid, the analytic fixture of the
// far-field and field-plot tests: its far field has a closed-form width and
// its contours are circles.
#ifndef TESTS_TESSOLAN_GAUSSIAN_BEAM_H
#define TESTS_TESSOLAN_GAUSSIAN_BEAM_H

#include <cmath>

#include "tessolan/engines/wgprofile.h"

// Ex = exp(-r²/w0²) on (-half, half)² with n intervals each way, the other
// components zero but Hy = Ex / impedance when an impedance is given.
inline void FillGaussian(wgVMProfile& p, double w0, double half, int n, double impedance = 0)
{
    wgProfileGrid g;
    g.nx = g.ny = n;
    g.xmin = g.ymin = -half;
    g.xmax = g.ymax = half;
    p.SetGrid(g, false);
    p.Zero(false);
    wgVMPLine l;
    const double d = 2 * half / n;
    for (int i = 0; i <= n; ++i) {
        p.GetStoredLine(l, i);
        for (int j = 0; j <= n; ++j) {
            const double x = -half + i * d, y = -half + j * d;
            const double e = std::exp(-(x * x + y * y) / (w0 * w0));
            l.re[0][j] = float(e);
            if (impedance != 0) l.re[4][j] = float(e / impedance);
        }
    }
}

// A forward Gaussian beam in air: Ex = exp(-r²/w0²), Hy = Ex/Z0.
inline void GaussianBeam(wgVMProfile& p, double w0, double half, int n, double lambda)
{
    constexpr double kFreeSpaceZ0 = 376.7303134629946;
    FillGaussian(p, w0, half, n, kFreeSpaceZ0);
    p.components = WG_CPT_ALL;
    p.lambda = lambda;
    p.setBeta(2 * M_PI / lambda);
}

#endif
