// Device constants of a material: electro-optic and stress-optic index
// changes, mechanical constants, carrier-density gain, recombination,
// nonlinear susceptibilities and diffusion.  Fields in V/um, stresses in
// Pa, carrier densities in 1/um^3, wavelengths in um.
#ifndef ZRCORE_MATERIALS_ZRMATPROPS_H
#define ZRCORE_MATERIALS_ZRMATPROPS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

// Marker of a mechanical constant the definition did not set.
const double kZrUnsetConstant = -1e50;

// Pockels effect on the two transverse axes (r in um/V, rows 1..6 and
// columns 1..3 used): dnx = -nx^3 (r11 Ex + r12 Ey + r13 Ez) / 2, dny the
// same with row 2 and ny.
void zrEODeltaN(const double (&r)[7][4], double nx, double ny, double Ex, double Ey, double Ez, double& dnx,
                double& dny);

// Stress-optic change of an isotropic medium with photo-elastic p11 =
// p[1][1], p12 = p[1][2], Poisson ratio nu and Young's modulus E (Pa).  With
// p11 = p12 = 0 both changes are 0 and nothing is checked; otherwise an unset
// nu or E is reported (with the material name) and the stored values are
// used all the same.
void zrStressDeltaN(const char* name, const double (&p)[7][4], double nx, double nu, double E, double sx, double sy,
                    double sz, double& dnx, double& dny);

// The stored constant; reports it when it is the unset marker.  which: 0
// thermal expansion, 1 Poisson ratio, 2 Young's modulus.
double zrMechanicalConstant(int which, double value, const char* name);

// Gain at carrier density N: a polynomial of degree `terms` (coefficients
// prepared by the reader) or, with terms 0, g0 N0 ln(N / N0) above N0 and
// g0 (N - N0) below; then the wavelength correction -P(u) u g0 with u =
// lambda / lambdaRef - 1 when lambdaTerms is not 0.
double zrGain(double N, double lambda, double lambdaRef, double g0, double N0, int terms, const double* coef,
              int lambdaTerms, const double* lambdaCoef);
// The gain front's form check: G when the set's linear flag matches the
// form asked (perLength: per unit length, else per unit time) and the
// polarisation is 1 or 2; otherwise the form's error and 0.
double zrGainInForm(bool perLength, int polarisation, int linearFlag, double G);

// a + b N + c N^2.
double zrRecombRate(double a, double b, double c, double N);

// Reports an undefined susceptibility of order 2 or 3 and returns 0.
double zrUndefinedChi(int order, const char* name);

// diffusionD + diffusionB N.
double zrLinearDiffusion(double D, double B, double N);

ZRCORE_API_END
#endif
