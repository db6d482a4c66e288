// The least-squares solver's built-in test problems (the 36 problems of the
// published collection of Moré, Garbow and Hillstrom and their variants) and
// the harness that runs one of them and prints a one-line summary.
// One-based arrays as in nl2sol.h.
#ifndef ZRCORE_NUMERICS_NL2SOL_PROBLEMS_H
#define ZRCORE_NUMERICS_NL2SOL_PROBLEMS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <ostream>

#include "zrcore/numerics/nl2sol.h"

// Size and starting point of problem NEX (any number outside 1..36 gives
// problem 1).  N and P are set where the problem fixes them.
void XINIT(int& N, int& P, double* X, int NEX);
// Residuals of problem UI[1] into R(1..N); only problem 10 changes NF.
void TESTR(int N, int P, double* X, int& NF, double* R, int* UI, double* UR, NL2UserFn UF);
// Analytic Jacobian of the same residuals into J[i][k]; NF is not changed.
void TESTJ(int N, int P, double* X, int& NF, double** J, int* UI, double* UR, NL2UserFn UF);
// Runs problem NEX with the harness's method, once per scale exponent.
void NLTEST(int& N, int& P, int NEX, char* TITLE, int KEEP);

// Process-wide harness state (shared by all runs).
struct NLTestRow {
    const char* title;
    int n, p, niter, nf, ng;
    char code;  // letter of the final IV(1), 0 when none
    int method;
    float x0scal, f, preldf, nreldf, reldx;
};

struct NLTestState {
    int method;    // 1: NL2SOL with TESTJ, 2: NL2SNO
    int firstExp;  // starting points are scaled by 10^(k-1), k = firstExp..lastExp
    int lastExp;
    std::ostream* out;  // summary output; null for none
    int iv[81];         // IV(1..80)
    double v[1737];     // V(1..1736), enough for Watson with P = 20
    double x[22];       // X(1..21) of the last run
    int nrows;
    NLTestRow rows[50];
};

NLTestState& nltestState();

ZRCORE_API_END
#endif
