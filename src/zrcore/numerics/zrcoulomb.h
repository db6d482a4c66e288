// Coulomb wave functions and cylinder functions of complex order and complex
// argument, by the continued-fraction method of Thompson and Barnett.
//
// WCLBES keeps the calling convention of its published form: every argument
// is passed by address, results come back through the caller's arrays and a
// status code; the function result is always 0.
#ifndef ZRCORE_NUMERICS_ZRCOULOMB_H
#define ZRCORE_NUMERICS_ZRCOULOMB_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

namespace zrcoulomb {

using zcomplex = std::complex<double>;

// Constants of the routine (shared with its building blocks and tests).
constexpr double kAccuracy = 1e-14;  // target relative accuracy
constexpr double kAccHalf = 5e-15;   // asked of series and asymptotic sums
constexpr double kMachEps = 2e-16;   // machine accuracy
constexpr double kAccRoot = 1e-7;    // sqrt(kAccuracy)
constexpr double kFMax = 3e292;      // largest magnitude allowed
constexpr double kFMin = 2e-292;     // smallest magnitude allowed
constexpr int kIterLimit = 20000;    // limit of CF1, CF2 and the 1F1 series
constexpr int kSeriesLen = 50;       // term limit of CF1A and 2F0, work size

// Building blocks; exposed for the tests and for nothing else.
zcomplex TidyComplex(const zcomplex& u, double eps);

// Log-gamma and digamma of a complex argument as the Coulomb routine uses
// them: thin forwards to the library's complex log-gamma and digamma
// (zrgamma.h), whose pole rules apply at 0 and the negative integers.
zcomplex CoulombLogGamma(const zcomplex& z);
zcomplex CoulombDigamma(const zcomplex& z);

// Ratio F'/F of the regular solution by the modified Lentz method; real and
// complex forms. err > 1 marks failure (no convergence in kIterLimit terms).
double CF1(double x, double eta, double lambda, double eps, int limit, bool etaNonZero, double fmin, double fmax,
           double& phi, double& tLast, double& err, int& n);
zcomplex CF1(const zcomplex& x, const zcomplex& eta, const zcomplex& lambda, double eps, int limit, bool etaNonZero,
             double fmin, double fmax, zcomplex& phi, zcomplex& tLast, double& err, int& n);

// Conversion state of SeriesToContinuedFraction (owned by its caller).
struct CFConversion {
    zcomplex u0, u1;
    int q1 = 0, q2 = 0;
    bool parity = false;
    int m = 0;
};

// Turns a[1..n] into continued-fraction coefficients b[ib..n]; p1 and p2 are
// working rows of kSeriesLen+1 entries (index 1..kSeriesLen). On breakdown n
// becomes -m.
void SeriesToContinuedFraction(const zcomplex* a, zcomplex* b, int ib, int& n, double eps, zcomplex* p1, zcomplex* p2,
                               CFConversion& st);

// Asymptotic replacement of CF1, accelerated by conversion into a continued
// fraction. work: 4 columns of kSeriesLen+1 entries each.
zcomplex CF1A(const zcomplex& rho, const zcomplex& eta, const zcomplex& lambda, const zcomplex& psi, double eps,
              int nTerms, double fmax, zcomplex* work, zcomplex& phi, double& err, int& count);

// h = H'/H of H = G + i*omega*F by Steed's method; p = i*omega.
zcomplex CF2(const zcomplex& x, const zcomplex& eta, const zcomplex& lambda, const zcomplex& p, double eps, int limit,
             double epsMach, double epsRoot, double acc, double shift, double& err, int& count);

// Confluent hypergeometric series M(lambda+1-eta*P, 2(lambda+1); 2Px);
// variant 2 carries the digamma terms of the logarithmic case.
zcomplex Series1F1(const zcomplex& x, const zcomplex& eta, const zcomplex& lambda, const zcomplex& P, double eps,
                   int nTerms, int variant, double fmax, double epsMach, double eps16, double& err, int& count);

// Asymptotic series 2F0(a, b;; z), accelerated like CF1A.
zcomplex Series2F0(const zcomplex& a, const zcomplex& b, const zcomplex& z, double eps, int nTerms, double fmax,
                   zcomplex* work, double& err, int& count);

}  // namespace zrcoulomb

// kind: 0 Coulomb (with phases), <0 Coulomb without phases, 1 spherical
// Bessel, 2 cylinder J/Y, >=3 modified I/K. mode: units digit selects the
// outputs, tens digit the content of gValues, a negative mode scaled values.
// Every array holds *lastOrder + 2 elements.
int WCLBES(const std::complex<double>* z, const std::complex<double>* eta, const std::complex<double>* lambdaMin,
           const int* lastOrder, std::complex<double>* fValues, std::complex<double>* gValues,
           std::complex<double>* fDerivs, std::complex<double>* gDerivs, std::complex<double>* phases, const int* kind,
           const int* mode, int* status);

// Form with the trailing print flag; the routine prints nothing either way.
int WCLBES(const std::complex<double>* z, const std::complex<double>* eta, const std::complex<double>* lambdaMin,
           const int* lastOrder, std::complex<double>* fValues, std::complex<double>* gValues,
           std::complex<double>* fDerivs, std::complex<double>* gDerivs, std::complex<double>* phases, const int* kind,
           const int* mode, int* status, const int* printFlag);

ZRCORE_API_END
#endif  // ZRCORE_NUMERICS_ZRCOULOMB_H
