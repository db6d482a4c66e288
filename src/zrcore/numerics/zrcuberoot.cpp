#include "zrcore/numerics/zrcuberoot.h"

#include <cmath>

#include "zrcore/base/zrerror.h"

namespace {
const std::complex<double> kJ(0.0, 0.86602540378443864676);  // i sqrt(3) / 2
}

void cxcuberoot(std::complex<double>& c0, std::complex<double>& c1, std::complex<double>& c2,
                std::complex<double>* roots)
{
    typedef std::complex<double> C;
    const C Q = c1 / 3.0 - c2 * c2 / 9.0;
    const C R = (c2 * c1 - 3.0 * c0) / 6.0 - c2 * c2 * c2 / 27.0;
    const C D = std::sqrt(Q * Q * Q + R * R);
    C RD = R + D;
    // R + D vanishes when Q = 0 and the principal root D is -R: the other
    // sign of D then gives the same roots without dividing by zero.  A
    // triple root (R = D = 0) leaves S = T = 0.
    if (RD == C(0.0)) RD = R - D;
    C S(0.0), T(0.0);
    if (RD != C(0.0)) {
        S = std::exp(std::log(RD) * (1.0 / 3.0));
        T = -Q / S;
    }
    const C third = c2 / 3.0;
    roots[0] = S + T - third;
    roots[1] = -(S + T) / 2.0 - third + kJ * (S - T);
    roots[2] = -(S + T) / 2.0 - third - kJ * (S - T);
    for (int k = 0; k < 3; ++k) {
        const C x = roots[k];
        if (std::abs(c0 + x * (c1 + x * (c2 + x))) > 1e-8) ZRCODEERROR("Code error in cxcuberoot");
    }
}
