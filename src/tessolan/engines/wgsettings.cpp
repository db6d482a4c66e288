/*
 * Defines the settings' defaults and converts eigenvalues by powers of k0 = 2π/lambda, reading
 * wgEvalType at each call, so converting back needs the same setting.
 */
#include "tessolan/engines/wgsettings.h"

int wgEvalType = 1;
double wgDefaultLambda = 1.55;
int wgMsgLevel = 1;
int wgDebugLevel = 0;
int wgRootIterLimit = 100;
int wgHomerOpt = 1;

#include <cmath>

namespace {
double K0(double lambda) { return 2.0 * M_PI / lambda; }
bool Converts(double lambda) { return wgEvalType != 0 && lambda > 0.0; }
}  // namespace

double wgEvalFromBeta2(double beta2, double lambda)
{
    // The result is n_eff squared: at lambda 1.55, k0² is about 16.43, so 36.97 gives 2.25.
    return Converts(lambda) ? beta2 / (K0(lambda) * K0(lambda)) : beta2;
}

double wgBeta2FromEval(double x, double lambda) { return Converts(lambda) ? x * K0(lambda) * K0(lambda) : x; }

double wgEvalFromBeta(double beta, double lambda) { return Converts(lambda) ? beta / K0(lambda) : beta; }

double wgEvalFromNeff(double neff, double lambda) { return wgEvalType != 0 ? neff : neff * K0(lambda); }
