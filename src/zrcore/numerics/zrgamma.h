// Complex log-gamma and digamma, the special functions behind the phase
// shifts and logarithmic terms of the Coulomb-function routine.
//
// ln Gamma has a continuous imaginary part (the arguments of the recurrence
// factors are accumulated one by one, not taken from one logarithm), and
// ln Gamma(conj z) is exactly conj ln Gamma(z).  At the poles, 0 and the
// negative integers on the real axis, both functions write one line to the
// standard error stream and give 0.
#ifndef ZRCORE_NUMERICS_ZRGAMMA_H
#define ZRCORE_NUMERICS_ZRGAMMA_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

// ln Gamma(*z) into *result.
void complexLogGamma(std::complex<double>* result, const std::complex<double>* z);
// psi(*z) = Gamma'(*z)/Gamma(*z) into *result.
void complexDigamma(std::complex<double>* result, const std::complex<double>* z);

// Value forms of the same functions.
std::complex<double> ComplexLogGamma(const std::complex<double>& z);
std::complex<double> ComplexDigamma(const std::complex<double>& z);

ZRCORE_API_END
#endif  // ZRCORE_NUMERICS_ZRGAMMA_H
