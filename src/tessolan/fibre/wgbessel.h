// Polynomial and rational approximations of the Bessel functions the fibre
// engines need (J0, J1, I0, I1, K0, K1 of a real argument).  Each is accurate
// to a few parts in 1e7 (relative where the function is large, absolute
// near its zeros) and costs a handful of multiplications.
#ifndef TESSOLAN_FIBRE_WGBESSEL_H
#define TESSOLAN_FIBRE_WGBESSEL_H

double BesselJ0(double x);
double BesselJ1(double x);  // odd in x
double BesselI0(double x);
double BesselI1(double x);  // odd in x
double BesselK0(double x);  // x > 0
double BesselK1(double x);  // x > 0

#endif
