// Roots of a monic cubic with complex coefficients in closed form.
#ifndef ZRCORE_NUMERICS_ZRCUBEROOT_H
#define ZRCORE_NUMERICS_ZRCUBEROOT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

// Solves x^3 + c2 x^2 + c1 x + c0 = 0 by Cardano's formulas and fills
// roots[0..2].  Every root is substituted back; a residual above 1e-8 in
// modulus is reported through CodeError (the roots stay as computed).
// For real coefficients with Q = c1/3 - c2^2/9 > 0, roots[0] is the single
// real root.
void cxcuberoot(std::complex<double>& c0, std::complex<double>& c1, std::complex<double>& c2,
                std::complex<double>* roots);

ZRCORE_API_END
#endif
