// The regularised incomplete gamma function P(a, x) and the error function
// built on it (erf(x) = +-P(1/2, x^2)), for the graded index and weighting
// profiles of waveguide shapes.  About seven significant digits: the
// series and the continued fraction stop at a relative change of 3e-7.
#ifndef TESSOLAN_ENGINES_WGINCGAMMA_H
#define TESSOLAN_ENGINES_WGINCGAMMA_H

// ln Gamma(x), x > 0 (Lanczos, six terms).
double LOGGAMMA(double x);
// P(a, x) by its series; lg receives ln Gamma(a).
void GSER(double& P, double a, double x, double& lg);
// Q(a, x) = 1 - P(a, x) by its continued fraction.
void GCF(double& Q, double a, double x, double& lg);
// P(a, x); "Invalid arguments in routine GAMMP" and 0 for x < 0 or a <= 0.
double GAMMP(double a, double x);
double ERF(double x);

#endif
