// The integral of the product of two one-dimensional mode fields across
// one homogeneous layer of a slab.  Inside the layer each field obeys
// f'' = -q f with its own q = k0^2 eps - beta^2, so the integral follows
// from the two fields' values and derivatives at the layer's faces; the
// overlap and coupling matrices between slab modes (film mode matching,
// effective index) are sums of these over the layers.
//
// Face values: A, B = f(0), f'(0) at the lower face; F, G = f(t), f'(t) at
// the upper face.  The real build takes doubles, the complex build
// complex numbers (stretched layers have a complex thickness).
#ifndef TESSOLAN_SLAB_WGLAYEROVERLAP_H
#define TESSOLAN_SLAB_WGLAYEROVERLAP_H

#include <cmath>
#include <complex>

// I = integral over [0, t] of f1 f2.  closedForms allows the short forms
// that avoid every transcendental function (the caller knows whether the
// pair's kappa^2 are far apart or both tiny across the whole stack).
void LayerOverlapIntegral(double& I, double t, double q1, double q2, double A1, double B1, double F1, double G1,
                          double A2, double B2, double F2, double G2, bool closedForms);
void LayerOverlapIntegral(std::complex<double>& I, std::complex<double> t, std::complex<double> q1,
                          std::complex<double> q2, std::complex<double> A1, std::complex<double> B1,
                          std::complex<double> F1, std::complex<double> G1, std::complex<double> A2,
                          std::complex<double> B2, std::complex<double> F2, std::complex<double> G2, bool closedForms);

// The general evaluation behind LayerOverlapIntegral: the Wronskian form
// when the two kappa^2 are well apart, else the end-value representation,
// or the expansions from both faces when sin(K t) of a field is near zero.
double LayerOverlapGeneral(double t, double q1, double q2, double A1, double B1, double F1, double G1, double A2,
                           double B2, double F2, double G2);
std::complex<double> LayerOverlapGeneral(std::complex<double> t, std::complex<double> q1, std::complex<double> q2,
                                         std::complex<double> A1, std::complex<double> B1, std::complex<double> F1,
                                         std::complex<double> G1, std::complex<double> A2, std::complex<double> B2,
                                         std::complex<double> F2, std::complex<double> G2);

// integral over [0, t] of sin(K1 x) sin(K2 x), divided by sin(K1 t) sin(K2 t);
// d = K1^2 - K2^2.
std::complex<double> SineKernelSame(std::complex<double> K1, std::complex<double> K2, double d, double t);
std::complex<double> SineKernelSame(std::complex<double> K1, std::complex<double> K2, std::complex<double> d,
                                    std::complex<double> t);
// integral over [0, t] of sin(K1 (t - x)) sin(K2 x), divided likewise.
std::complex<double> SineKernelCross(std::complex<double> K1, std::complex<double> K2, double d, double t);
std::complex<double> SineKernelCross(std::complex<double> K1, std::complex<double> K2, std::complex<double> d,
                                     std::complex<double> t);

// The error the matrix builders raise when a slab mode's beta is too small
// to divide by.
void ReportZeroBetaOverlap();

// True when beta^2 of a slab mode is too small for a coupling to divide by:
// beta^2 / k0^2 below 1e-10 in magnitude, a complex one measured by
// |Re| + |Im|.  Every overlap builder asks this one rule.
inline bool ZeroBetaForOverlap(double bsq, double k02) { return std::fabs(bsq / k02) < 1e-10; }
inline bool ZeroBetaForOverlap(std::complex<double> bsq, double k02)
{
    const std::complex<double> r = bsq / k02;
    return std::fabs(r.real()) + std::fabs(r.imag()) < 1e-10;
}

#endif
