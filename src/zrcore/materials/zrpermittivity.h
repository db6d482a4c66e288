// Permittivity and permeability models (polynomial, Debye, Drude, Lorentz),
// index and loss from (eps, mu), and the full anisotropic permittivity
// tensor with its rotation of the principal axes.  Wavelengths in um,
// losses (intensity attenuation) in 1/um, Debye times in s, Drude and
// Lorentz frequencies and dampings in rad/s.  The sign convention
// exp(-i w t) makes a passive medium have Im eps >= 0.
#ifndef ZRCORE_MATERIALS_ZRPERMITTIVITY_H
#define ZRCORE_MATERIALS_ZRPERMITTIVITY_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include "zrcore/object/zrtensor.h"

// 2 pi c (m/s) over a wavelength in metres.
const double kZrOmegaTimesLambda = 1883651567.3088531;
double zrAngularFrequency(double lambda);

// P_L(lambda - lambdaRef) + P_T(T - tempRef) + P_X(mx); a count of 0 leaves
// a polynomial out; an exact 0 sum gives 1.
std::complex<double> zrEpsPoly(double mx, double lambda, double T, double lambdaRef, double tempRef,
                               const double* polyX, int nX, const double* polyL, int nL, const double* polyT, int nT);

// epsInf + sum A_j / (1 - i w tau_j).
std::complex<double> zrEpsDebye(double epsInf, int terms, const double* strength, const double* tau, double lambda);

// terms == 0: Drude, epsInf - (wp^2 / w) / (w + i gamma);
// terms > 0: Lorentz, epsInf + sum A_j / (w_j^2 - w^2 - 2 i G_j w);
// terms < 0: epsInf.
std::complex<double> zrEpsDrudeLorentz(double epsInf, int terms, double plasma, double gamma, const double* strength,
                                       const double* damping, const double* resonance, double lambda);

// Per component s = sqrt(E_i M_i): n_i = Re s and alpha_i = 4 pi Im s /
// lambda, both negated when Re E_i < 0 and Re M_i < 0 (negative index).
// Either output may be null.
void zrIndexFromEpsMu(const CStensor& E, const CStensor& M, double lambda, double* n, double* alpha);

// Full tensor of a material given its principal indices N and losses A:
// eps_ii = (N_i + i A_i lambda / (4 pi))^2, eps_xy = i g[0] = -eps_yx,
// eps_xz = i g[1] = -eps_zx, eps_yz = i g[2] = -eps_zy.
CFtensor zrBuildAniEps(const double N[3], const double A[3], double lambda, const double g[3]);

// The rotation angles (radians) about x, y, z: source 1 takes mx, source 2
// my (degrees) and sets that composition parameter to 0 in mxOut/myOut for
// the models behind the tensor; otherwise the stored angle (degrees).
void zrRotationAngles(const double rotAngle[3], const int rotAngleSource[3], double mx, double my, double angles[3],
                      double& mxOut, double& myOut);

// Rotates about z by +angles[2], then about x by -angles[0], then about y
// by -angles[1].
CFtensor zrRotateAniEps(const CFtensor& eps, const double angles[3]);

// Index and loss of the diagonal of E (or of E mu when mu is given):
// n_i = Re sqrt(M_ii), alpha_i = 4 pi Im sqrt(M_ii) / lambda.  Either
// output may be null.
void zrIndexFromFullTensor(const CFtensor& E, const CFtensor* mu, double lambda, double* n, double* alpha);

ZRCORE_API_END
#endif
