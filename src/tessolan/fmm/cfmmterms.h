// The complex slice terms' companions: scaled trigonometric functions, the
// edge terms of a transparent side wall and the lateral interpolation of a
// slice mode inside a segment (straight or bent).
#ifndef TESSOLAN_FMM_CFMMTERMS_H
#define TESSOLAN_FMM_CFMMTERMS_H

#include <complex>

// sin z and cos z times e^-|Im z|: never overflow.
std::complex<double> FMMScaledSin(std::complex<double> z);
std::complex<double> FMMScaledCos(std::complex<double> z);

// Value and admittance term of one slice mode (gamma2) at a transparent
// side wall at radius r (bends: order nu, curvature h; h = 0 straight).
void FMMTransparentEdgeTerms(std::complex<double>& value, std::complex<double>& term, std::complex<double> x,
                             std::complex<double> gamma2, double h, std::complex<double> r, std::complex<double> nu,
                             double k0, bool right);

// Value and lateral derivative at zp of a slice mode's lateral function
// with end values phiL at zL and phiR at zR; width is the guide's overall
// width (bends are centred on its middle).
void FMMSegmentInterpolateC(std::complex<double>& value, std::complex<double>& deriv, std::complex<double> phiL,
                            std::complex<double> phiR, std::complex<double> gamma2, std::complex<double> x,
                            std::complex<double> zp, std::complex<double> zL, std::complex<double> zR, double h,
                            double width);

// A bent slice between zL and zR holding whole radial half waves of the
// slice mode (its end values then leave the lateral function open): the
// radial cross product, scaled to the sine it becomes in a straight slice,
// is below 1e-4.
bool FMMSegmentResonantBend(std::complex<double> gamma2, std::complex<double> x, std::complex<double> zL,
                            std::complex<double> zR, double h, double width);
// The lateral function of a bent slice at zp from its value P and lateral
// derivative D at the edge z0 (fromLeft: z0 is the slice's left edge).
void FMMSegmentFromEdgeBend(std::complex<double>& value, std::complex<double>& deriv, std::complex<double> P,
                            std::complex<double> D, std::complex<double> gamma2, std::complex<double> x,
                            std::complex<double> zp, std::complex<double> z0, double h, double width, bool fromLeft);

#endif
