// Airy function combinations for the uniform asymptotic Bessel expansions,
// always exponentially scaled (value r with exponent s means r*e^s).
//
// X is nu*xi of the expansion; the Airy argument is a = (1.5 X)^(2/3). side
// is true on the non-oscillatory side of the turning point.
#ifndef ZRCORE_NUMERICS_ZRAIRY_H
#define ZRCORE_NUMERICS_ZRAIRY_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

// E1 = Ai + i Bi, E2 = Ai - i Bi, E3 = Ai' + i Bi', E4 = Ai' - i Bi' at a;
// sa is the exponent of E1 and E3, sb that of E2 and E4. 0 or a failure code.
int AiryHankelCombos(std::complex<double>& E1, std::complex<double>& E2, std::complex<double>& E3,
                     std::complex<double>& E4, double& sa, double& sb, const std::complex<double>& X, bool side);

// Cross products at the points X1 and X2 = X1 + delta, one exponent s:
// cross[0] = Ai1 Bi2 - Bi1 Ai2, cross[1] = Ai1' Bi2 - Bi1' Ai2,
// cross[2] = Ai1 Bi2' - Bi1 Ai2', cross[3] = Ai1' Bi2' - Bi1' Ai2'.
void AiryCrossProducts(std::complex<double> cross[4], double& s, const std::complex<double>& X1,
                       const std::complex<double>& delta, bool side1, bool side2);

ZRCORE_API_END
#endif  // ZRCORE_NUMERICS_ZRAIRY_H
