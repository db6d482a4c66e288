/*
 * Evaluates material dispersion models at one wavelength and converts between complex permittivity
 * and the pair of real index and intensity loss. The Debye and Drude-Lorentz sums take their
 * frequency from zrAngularFrequency, while the polynomial model works on wavelength, temperature
 * and composition directly. For anisotropic media the tensor is built from principal values,
 * turned by angles resolved beforehand, then reduced to its diagonal. The functions keep no state.
 */
#include "zrcore/materials/zrpermittivity.h"

#include <cmath>

#include "zrcore/numerics/zrudf.h"
#include "zrcore/base/zrnumutil.h"

namespace {
typedef std::complex<double> C;
const double kDegToRad = 0.017453292519943295;

// The count is the number of coefficients, so the degree passed on is one less; a null array
// contributes 0, like a zero count.
double Polynomial(double x, int terms, const double* c) { return terms > 0 && c ? poly(x, terms - 1, c) : 0.0; }
}  // namespace

double zrAngularFrequency(double lambda) { return kZrOmegaTimesLambda / (lambda * 1e-6); }

C zrEpsPoly(double mx, double lambda, double T, double lambdaRef, double tempRef, const double* polyX, int nX,
            const double* polyL, int nL, const double* polyT, int nT)
{
    const double e = Polynomial(lambda - lambdaRef, nL, polyL) + Polynomial(T - tempRef, nT, polyT) + Polynomial(mx, nX, polyX);
    return C(e == 0.0 ? 1.0 : e, 0.0);
}

C zrEpsDebye(double epsInf, int terms, const double* strength, const double* tau, double lambda)
{
    const double w = zrAngularFrequency(lambda);
    C e(epsInf, 0.0);
    for (int j = 0; j < terms; ++j) e += strength[j] / C(1.0, -w * tau[j]);
    return e;
}

C zrEpsDrudeLorentz(double epsInf, int terms, double plasma, double gamma, const double* strength,
                    const double* damping, const double* resonance, double lambda)
{
    const double w = zrAngularFrequency(lambda);
    C e(epsInf, 0.0);
    if (terms == 0) return e - (plasma * plasma / w) / C(w, gamma);
    for (int j = 0; j < terms; ++j) e += strength[j] / C(resonance[j] * resonance[j] - w * w, -2.0 * damping[j] * w);
    return e;
}

void zrIndexFromEpsMu(const CStensor& E, const CStensor& M, double lambda, double* n, double* alpha)
{
    for (int i = 0; i < 3; ++i) {
        const C s = std::sqrt(E[i + 1] * M[i + 1]);
        // The principal root has Re >= 0, so a doubly negative medium needs the flip: E = -2+0.1i,
        // M = -1+0.1i gives s of about 1.41-0.11i, hence n = -1.41 and a positive loss.
        const double sign = E[i + 1].real() < 0.0 && M[i + 1].real() < 0.0 ? -1.0 : 1.0;
        if (n) n[i] = sign * s.real();
        if (alpha) alpha[i] = sign * 4.0 * zrPi * s.imag() / lambda;
    }
}

CFtensor zrBuildAniEps(const double N[3], const double A[3], double lambda, const double g[3])
{
    CFtensor t;
    for (int i = 0; i < 3; ++i) {
        const C nc(N[i], A[i] * lambda / (4.0 * zrPi));
        t(i + 1, i + 1) = nc * nc;
    }
    // Real g makes these imaginary, antisymmetric pairs Hermitian, so they add no absorption.
    t.xy = C(0.0, g[0]);
    t.yx = C(0.0, -g[0]);
    t.xz = C(0.0, g[1]);
    t.zx = C(0.0, -g[1]);
    t.yz = C(0.0, g[2]);
    t.zy = C(0.0, -g[2]);
    return t;
}

void zrRotationAngles(const double rotAngle[3], const int rotAngleSource[3], double mx, double my, double angles[3],
                      double& mxOut, double& myOut)
{
    mxOut = mx;
    myOut = my;
    // Angles read mx and my, not the zeroed outputs, so several axes may share one source.
    for (int a = 0; a < 3; ++a) {
        if (rotAngleSource[a] == 1) {
            angles[a] = mx * kDegToRad;
            mxOut = 0.0;
        } else if (rotAngleSource[a] == 2) {
            angles[a] = my * kDegToRad;
            myOut = 0.0;
        } else {
            angles[a] = rotAngle[a] * kDegToRad;
        }
    }
}

CFtensor zrRotateAniEps(const CFtensor& eps, const double angles[3])
{
    // Rotations about different axes do not commute; reordering these steps changes the result.
    CFtensor t = Rotate(eps, 3, angles[2]);
    t = Rotate(t, 1, -angles[0]);
    return Rotate(t, 2, -angles[1]);
}

void zrIndexFromFullTensor(const CFtensor& E, const CFtensor* mu, double lambda, double* n, double* alpha)
{
    const CFtensor M = mu ? Mult(E, *mu) : E;
    for (int i = 0; i < 3; ++i) {
        // Unlike zrIndexFromEpsMu, no sign flip: n is never negative here.
        const C s = std::sqrt(M(i + 1, i + 1));
        if (n) n[i] = s.real();
        if (alpha) alpha[i] = 4.0 * zrPi * s.imag() / lambda;
    }
}
