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

#endif
