// Bessel functions of complex and of real order.
//
// Exponent convention: every routine can return a value r with a real
// exponent s, meaning the true value r*e^s; callers add exponents before
// taking any exponential. With scaling off the exponents are 0.
//
// The argument comes before the order; derivatives are with respect to the
// argument. Non-zero results are failure codes (the message also goes to
// the calling thread's error record).
#ifndef ZRCORE_NUMERICS_ZRBESSEL_H
#define ZRCORE_NUMERICS_ZRBESSEL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cmath>
#include <complex>

#include "zrcore/base/zrarray.h"

using zrcomplex = std::complex<double>;

// Two scaled terms with exponents d1 and d2 brought to one exponent s, the
// larger: the true difference r1*e^d1 - r2*e^d2 is (f1*r1 - f2*r2)*e^s. The
// smaller term's factor is 0 once it lies 100 e-folds below the other.
inline void zrCommonExponent(double d1, double d2, double& s, double& f1, double& f2)
{
    if (d1 <= d2) {
        s = d2;
        f1 = d1 - d2 < -100.0 ? 0.0 : std::exp(d1 - d2);
        f2 = 1.0;
    } else {
        s = d1;
        f1 = 1.0;
        f2 = d2 - d1 < -100.0 ? 0.0 : std::exp(d2 - d1);
    }
}

// ---- complex order and argument -------------------------------------------

// Direct evaluation through the Coulomb routine. One exponent s for J, Y and
// their derivatives (|Im x| when scaled).
int besselJY(zrcomplex& J, zrcomplex& Y, zrcomplex& Jd, zrcomplex& Yd, double& s, const zrcomplex& x,
             const zrcomplex& nu, bool scaled);
int besselJY(zrcomplex& J, zrcomplex& Y, double& s, const zrcomplex& x, const zrcomplex& nu, bool scaled);
// sI serves I, I' (|Re x| when scaled), sK serves K, K' (-Re x when scaled).
int besselIK(zrcomplex& I, zrcomplex& K, zrcomplex& Id, zrcomplex& Kd, double& sI, double& sK, const zrcomplex& x,
             const zrcomplex& nu, bool scaled);
int besselIK(zrcomplex& I, zrcomplex& K, double& sI, double& sK, const zrcomplex& x, const zrcomplex& nu, bool scaled);

// Uniform asymptotic expansion in Airy functions, for large |nu| uniformly in
// z/nu. sJ serves J and J', sY serves Y and Y', also for Re nu < 0 (the
// reflected functions keep exponents of their own: one common exponent would
// lose the recessive one).
int AsymBesselJY(zrcomplex& J, zrcomplex& Y, zrcomplex& Jd, zrcomplex& Yd, double& sJ, double& sY, const zrcomplex& z,
                 const zrcomplex& nu, bool scaled);
// Always scaled (the flag is not consulted); s1 serves H1, H1', s2 H2, H2'.
int AsymBesselH(zrcomplex& H1, zrcomplex& H2, zrcomplex& H1d, zrcomplex& H2d, double& s1, double& s2,
                const zrcomplex& z, const zrcomplex& nu, bool scaled);

// Cross products of J and Y at two radii for a cylindrical layer.
struct BesselProds {
    zrcomplex JY;    // J(z1)Y(z2) - Y(z1)J(z2)
    zrcomplex dJY;   // J'(z1)Y(z2) - Y'(z1)J(z2)
    zrcomplex JdY;   // J(z1)Y'(z2) - Y(z1)J'(z2)
    zrcomplex dJdY;  // J'(z1)Y'(z2) - Y'(z1)J'(z2)
};
// z_i = k*(1/c + x_i), order nu = beta/c; flags bits 0..3 select JY, dJY,
// JdY, dJdY; all fields share the exponent s.
void CalcBesselProds(BesselProds& P, double& s, const zrcomplex& x1, const zrcomplex& x2, const zrcomplex& k,
                     const zrcomplex& beta, const zrcomplex& c, int flags);

// ---- real order and argument (nu >= 0, x > 0) ------------------------------

struct BesselProdsD {
    double JY, dJY, JdY, dJdY;  // as BesselProds (I and K for the I/K form)
    double W1, W2;              // unscaled Wronskians at x1 and x2
};

// Always scaled; sJ serves J, J', sY serves Y, Y'. Returns 0, or a failure
// code when neither the Coulomb route nor its fallback produced values.
int besselJY(double& J, double& Y, double& Jd, double& Yd, double& sJ, double& sY, const double& x, const double& nu,
             bool scaled);
int besselIK(double& I, double& K, double& Id, double& Kd, double& sI, double& sK, const double& x, const double& nu,
             bool scaled);
void CalcBesselProdsJY(BesselProdsD& P, double& s, const double& x1, const double& x2, const double& nu);
void CalcBesselProdsIK(BesselProdsD& P, double& s, const double& x1, const double& x2, const double& nu);

// ---- shared machinery of the uniform expansions ----------------------------

constexpr int kBesselTableLast = 100;
extern double airyU[kBesselTableLast + 1], airyV[kBesselTableLast + 1];
extern double uniformLambda[kBesselTableLast + 1], uniformMu[kBesselTableLast + 1];
extern Array1d<Array1d<double>> debyePolys;

void InitAiryAsymCoefs();
void InitUniformCoefs();
int InitDebyePolys(int n);
// bit 0 of which: U, bit 1: V; arrays asked for are (re)allocated 0..n.
void EvalDebyePolys(Array1d<zrcomplex>& U, Array1d<zrcomplex>& V, const zrcomplex& p, bool side, int n, int which);
void SumUniformSeries(int n, zrcomplex& S1, zrcomplex& S2, const double* T1, const double* T2,
                      const Array1d<zrcomplex>& W, const zrcomplex& xi, bool side, const zrcomplex& h);

// Real-order internals (exposed for tests).
int besselJYCoulomb(double& J, double& Y, double& Jd, double& Yd, double& sJ, double& sY, double x, double nu);
int besselIKCoulomb(double& I, double& K, double& Id, double& Kd, double& sI, double& sK, double x, double nu);
int bessjy(double x, double nu, double& J, double& Y, double& Jd, double& Yd);
int bessik(double x, double nu, double& I, double& K, double& Id, double& Kd);
void temmeGammas(double mu, double& gam1, double& gam2, double& gampl, double& gammi);
double chebev(double a, double b, const double* c, int m, double x);

// One Coulomb-routine call for cylinder kinds (2 J/Y, 3 I/K) at one order:
// F and G receive element 0 of the regular and second outputs, Fd and Gd
// (when given) the derivatives. A non-zero status appends
// "bessel returned err = %d\n" to the thread's error record.
int zrCoulombBesselCall(const zrcomplex& x, const zrcomplex& order, int kind, int mode, zrcomplex& F, zrcomplex& G,
                        zrcomplex* Fd = nullptr, zrcomplex* Gd = nullptr);

ZRCORE_API_END
#endif  // ZRCORE_NUMERICS_ZRBESSEL_H
