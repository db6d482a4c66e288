/*
 * Computes index changes, gain, recombination and diffusion from material constants that the
 * caller passes in. The functions keep no state between calls, so they can be used in any order.
 * Problems go to the error record through zrerr(), while the result is still a number: the stored
 * value, one computed from it, or 0.
 */
#include "zrcore/materials/zrmatprops.h"

#include <cmath>

#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrudf.h"

void zrEODeltaN(const double (&r)[7][4], double nx, double ny, double Ex, double Ey, double Ez, double& dnx,
                double& dny)
{
    dnx = -0.5 * nx * nx * nx * (r[1][1] * Ex + r[1][2] * Ey + r[1][3] * Ez);
    dny = -0.5 * ny * ny * ny * (r[2][1] * Ex + r[2][2] * Ey + r[2][3] * Ez);
}

void zrStressDeltaN(const char* name, const double (&p)[7][4], double nx, double nu, double E, double sx, double sy,
                    double sz, double& dnx, double& dny)
{
    const double p11 = p[1][1], p12 = p[1][2];
    if (p11 == 0.0 && p12 == 0.0) {
        dnx = dny = 0.0;
        return;
    }
    if (nu == kZrUnsetConstant) zrerr().set("No Poisson Ratio set in material \"%s\"", name ? name : "");
    if (E == kZrUnsetConstant) zrerr().set("No Youngs Modulus set in material \"%s\"", name ? name : "");
    const double c = 0.5 * nx * nx * nx / E;
    const double a = (p11 - 2.0 * nu * p12) * c;
    // Weight of the two stresses across the axis, where a is the weight along it. With nu = 0 they
    // reduce to p12 c and p11 c.
    const double b = ((1.0 - nu) * p12 - nu * p11) * c;
    dnx = -a * sx - b * (sy + sz);
    dny = -a * sy - b * (sx + sz);
}

double zrMechanicalConstant(int which, double value, const char* name)
{
    static const char* const kMessages[3] = {"No Termal Expantion Coeff. set in material \"%s\"",
                                             "No Poisson Ratio set in material \"%s\"",
                                             "No Youngs Modulus set in material \"%s\""};
    // Exact comparison works because the marker is stored and never computed.
    if (value == kZrUnsetConstant && which >= 0 && which < 3) zrerr().set(kMessages[which], name ? name : "");
    return value;
}

double zrGain(double N, double lambda, double lambdaRef, double g0, double N0, int terms, const double* coef,
              int lambdaTerms, const double* lambdaCoef)
{
    double G;
    if (terms != 0)
        G = poly(N, terms, coef);
    else
        G = N > N0 ? g0 * N0 * std::log(N / N0) : g0 * (N - N0);
    if (lambdaTerms != 0) {
        // The extra factor u makes the correction vanish at lambdaRef; 1.65 against 1.5 gives u =
        // 0.1. poly takes a degree, hence lambdaTerms - 1.
        const double u = lambda / lambdaRef - 1.0;
        G -= poly(u, lambdaTerms - 1, lambdaCoef) * u * g0;
    }
    return G;
}

double zrGainInForm(bool perLength, int polarisation, int linearFlag, double G)
{
    if ((polarisation == 1 || polarisation == 2) && (linearFlag == 1) == perLength) return G;
    zrerr().set(perLength ? "GAINL_xxx expected in material\n" : "GAINT_xxx expected in material\n");
    return 0.0;
}

double zrRecombRate(double a, double b, double c, double N) { return a + b * N + c * N * N; }

double zrUndefinedChi(int order, const char* name)
{
    zrerr().set(order == 3 ? "Chi3 undefined in material \"%s\"\n" : "Chi2 undefined in material \"%s\"\n",
                name ? name : "");
    return 0.0;
}

double zrLinearDiffusion(double D, double B, double N) { return D + B * N; }
