// Periodic side walls: one period of the slice guide as a cascade of
// scattering steps (each slice's propagation and each slice interface, the
// last joining slice K to a copy of slice 1), closed by the condition that
// the amplitudes after one period equal those at its start.  The cascade
// starts at the left edge of the matching slice Z (the reference plane);
// amplitude vectors hold the TE slab modes 1..n, then the TM ones.
#ifndef TESSOLAN_FMM_FMMPERIODIC_H
#define TESSOLAN_FMM_FMMPERIODIC_H

#include <complex>
#include <memory>
#include <vector>

#include "tessolan/engines/wgtrmatrix.h"
#include "zrcore/linalg/zrmatrix.h"

class rFMMEngine;

// The steps of the last periodic W build and their running products.
struct FMMPeriodicCascade {
    std::vector<std::unique_ptr<wgTRmatrix>> steps;     // [a - 1], a = 1..2K+1
    std::vector<std::unique_ptr<wgTRmatrix>> partials;  // [i - 1], i = 2..2K (entry 0 unused)
    wgTRmatrix period;
    Matrix<double> relation;  // v' = relation u (form 1) or u = relation v' (form 2)
    int K = 0;
    wgTRmatrix& Step(int a) { return *steps[size_t(a - 1)]; }
    // Steps 1..i combined (step 1 itself for i = 1).
    wgTRmatrix& Partial(int i) { return i == 1 ? Step(1) : *partials[size_t(i - 1)]; }
};

// Lateral wave numbers of slice s's slab modes of family pol (1 TE, 2 TM)
// at the trial beta^2 x: k = sqrt(gamma2 - x), i sqrt(x - gamma2) when
// evanescent; gamma2 their beta^2.  Entries 1..nmode.
void FMMCalcSliceKx(Vector<std::complex<double>>& k, Vector<double>& gamma2, const rFMMEngine& e, int s, double x,
                    int pol);
// 1 for a slab mode of the matching slice that is evanescent across it,
// i otherwise (TE then TM).
void FMMCalcPeriodicPhase(Vector<std::complex<double>>& phi, int Z, const rFMMEngine& e, double x);

// Step a (1..2K+1) of the period at x.
void FMMBuildSmat(wgTRmatrix& T, double x, rFMMEngine& e, int a);
// All steps, their running products and the whole period.
void FMMCascadeSmats(FMMPeriodicCascade& c, double x, rFMMEngine& e);

// One element: left = T.ll f + T.rl b, right = T.lr f + T.rr b.
void FMMCalcOutputCoeffs(Vector<std::complex<double>>& left, Vector<std::complex<double>>& right,
                         const Vector<std::complex<double>>& f, const Vector<std::complex<double>>& b,
                         const wgTRmatrix& T);
// The whole period of the last W build: F holds the forward amplitudes at
// the reference plane, B the backward ones at the period's right end (one
// vector each).  On return both hold K+1 vectors, F[i] the forward
// amplitudes at the left edge of step 2i-1 and B[i] the backward ones at
// its right edge; right and left are the amplitudes leaving the period.
void FMMCalcOutputCoeffs(Vector<std::complex<double>>& left, Vector<std::complex<double>>& right,
                         std::vector<Vector<std::complex<double>>>& F, std::vector<Vector<std::complex<double>>>& B,
                         rFMMEngine& e);

// A double root of W near x (beta^2): the minimum of the smallest singular
// value, placed to about 1e-10 of beta^2 where rounding alone would leave
// it uncertain by sqrt(eps); smin and smax are the extreme singular values
// there (-1 when W could not be built).
double FMMRefineTouchingRoot(rFMMEngine& e, double x, double& smin, double& smax);

#endif
