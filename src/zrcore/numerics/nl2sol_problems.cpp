// Test problems of the least-squares solver and the summary harness.
#include "zrcore/numerics/nl2sol_problems.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

// Observations of problem 19. The data tables are zero-based while residuals are one-based, so
// residual i reads entry i - 1.
const double kBardY[15] = {0.14, 0.18, 0.22, 0.25, 0.29, 0.32, 0.35, 0.39, 0.37, 0.58, 0.73, 0.96, 1.34, 2.10, 4.39};

// Observations of problem 21, paired by index with the abscissas in kKowalikU; the two tables must
// keep the same order and length.
const double kKowalikY[11] = {0.1957, 0.1947, 0.1735, 0.1600, 0.0844, 0.0627, 0.0456, 0.0342, 0.0323, 0.0235, 0.0246};
const double kKowalikU[11] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.167, 0.125, 0.1, 0.0833, 0.0714, 0.0625};

// Observations of problem 22, taken at t = 0, 10, ..., 320.
const double kOsborne1Y[33] = {0.844, 0.908, 0.932, 0.936, 0.925, 0.908, 0.881, 0.850, 0.818, 0.784, 0.751,
                               0.718, 0.685, 0.658, 0.628, 0.603, 0.580, 0.558, 0.538, 0.522, 0.506, 0.490,
                               0.478, 0.467, 0.457, 0.448, 0.438, 0.431, 0.424, 0.420, 0.414, 0.411, 0.406};

// Observations of problem 23, taken at t = 0, 0.1, ..., 6.4.
const double kOsborne2Y[65] = {1.366, 1.191, 1.112, 1.013, 0.991, 0.885, 0.831, 0.847, 0.786, 0.725, 0.746,
                               0.679, 0.608, 0.655, 0.616, 0.606, 0.602, 0.626, 0.651, 0.724, 0.649, 0.649,
                               0.694, 0.644, 0.624, 0.661, 0.612, 0.558, 0.533, 0.495, 0.500, 0.423, 0.395,
                               0.375, 0.372, 0.391, 0.396, 0.405, 0.428, 0.429, 0.523, 0.562, 0.607, 0.653,
                               0.672, 0.708, 0.633, 0.668, 0.645, 0.632, 0.591, 0.559, 0.597, 0.625, 0.739,
                               0.710, 0.729, 0.720, 0.636, 0.581, 0.428, 0.292, 0.162, 0.098, 0.054};

// Observations of problem 25, taken at t = 50, 55, ..., 125.
const double kMeyerY[16] = {34780.0, 28610.0, 23650.0, 19630.0, 16370.0, 13720.0, 11540.0, 9744.0,
                            8261.0,  7030.0,  6005.0,  5147.0,  4427.0,  3820.0,  3307.0,  2872.0};

const double kBealeY[3] = {1.5, 2.25, 2.625};

// Exponent limits: beyond expmax e^z overflows, below expmin it is taken as 0.
double expmax()
{
    static const double v = 1.999 * std::log(RMDCON(5));
    return v;
}
double expmin()
{
    // RMDCON(2) is a square root, so doubling its logarithm would give the logarithm of the number
    // under the root; 1.999 stays slightly inside that limit.
    static const double v = 1.999 * std::log(RMDCON(2));
    return v;
}
// Only the low end is guarded. A caller whose exponent can grow large must check it against expmax
// first, as problem 10 does.
inline double gexp(double z) { return z <= expmin() ? 0.0 : std::exp(z); }

const double kTwoPi = 6.283185307179586476925287;

// UI is one-based like the other arrays, so the problem number sits in UI[1]. A null UI or a
// number outside 1..36 selects problem 1.
int problem_of(const int* UI)
{
    int nex = UI ? UI[1] : 1;
    if (nex < 1 || nex > 36) nex = 1;
    return nex;
}

// The base problem of an "added 10" variant.
int base_problem(int nex, double& shift)
{
    shift = 0.0;
    // Problems 30 to 36 reuse the formulas of an earlier problem with 10 added to each residual;
    // for example 31 yields base 21 and shift 10.
    if (nex >= 30) {
        shift = 10.0;
        if (nex == 30) return 19;
        if (nex == 31) return 21;
        if (nex == 32) return 25;
        return 13;  // Watson
    }
    // These numbers share one set of formulas, and the caller's P tells them apart.
    if (nex >= 13 && nex <= 16) return 13;
    if (nex >= 26 && nex <= 29) return 26;
    return nex;
}

}  // namespace

// Writes the standard starting point into X and, where the problem fixes them, N and P. Problems
// 11, 13 to 17, 26 to 29 and 33 to 36 read P from the caller, so it must be set beforehand; X
// needs room for P + 1 elements.
void XINIT(int& N, int& P, double* X, int NEX)
{
    // Same fallback as problem_of, so the starting point and the residuals always belong to the
    // same problem.
    int nex = (NEX < 1 || NEX > 36) ? 1 : NEX;
    auto set = [&](int n, int p, std::initializer_list<double> x0) {
        // A size of 0 means "leave the caller's value", as problem 18 does for N.
        if (n > 0) N = n;
        if (p > 0) P = p;
        int i = 1;
        for (double v : x0) X[i++] = v;
    };
    switch (nex) {
        case 1:
            set(2, 2, {-1.2, 1.0});
            break;
        case 2:
            set(3, 3, {-1.0, 0.0, 0.0});
            break;
        case 3:
            set(4, 4, {3.0, -1.0, 0.0, 1.0});
            break;
        case 4:
            set(7, 4, {-3.0, -1.0, -3.0, -1.0});
            break;
        case 5:
            set(3, 3, {100.0, -1.0, 2.5});
            break;
        case 6:
            set(5, 3, {1.0, 2.0, 0.0});
            break;
        case 7:
            set(2, 2, {2.0, 0.0});
            break;
        case 8:
            set(3, 2, {0.1, 0.1});
            break;
        case 9:
            set(5, 4, {1.0, 2.0, 2.0, 2.0});
            break;
        case 10:
            set(10, 3, {0.0, 10.0, 20.0});
            break;
        case 11:
            // N and P both come from the caller here.
            for (int i = 1; i <= P; ++i) X[i] = 0.0;
            break;
        case 12:
            set(2, 2, {15.0, -2.0});
            break;
        case 17:
            // Evenly spaced points strictly inside (0, 1): P = 4 gives 0.2, 0.4, 0.6, 0.8.
            for (int i = 1; i <= P; ++i) X[i] = double(i) / double(P + 1);
            break;
        case 18:
            set(0, 4, {25.0, 5.0, -5.0, -1.0});
            break;
        case 19:
        // An "added 10" variant starts from the same point as its base problem.
        case 30:
            set(15, 3, {1.0, 1.0, 1.0});
            break;
        case 20:
            set(10, 2, {0.3, 0.4});
            break;
        case 21:
        case 31:
            set(11, 4, {0.25, 0.39, 0.415, 0.39});
            break;
        case 22:
            set(33, 5, {0.5, 1.5, -1.0, 0.01, 0.02});
            break;
        case 23:
            set(65, 11, {1.3, 0.65, 0.65, 0.7, 0.6, 3.0, 5.0, 7.0, 2.0, 4.5, 5.5});
            break;
        case 24:
            set(3, 2, {3.0, 1.0});
            break;
        case 25:
        case 32:
            set(16, 3, {0.02, 4000.0, 250.0});
            break;
        case 26:
        case 27:
        case 28:
        case 29:
            for (int i = 1; i <= P; ++i) X[i] = 0.5;
            break;
        default:  // Watson 13..16 and 33..36
            // N is fixed by the formulas: 29 grid points plus two extra residuals.
            N = 31;
            for (int i = 1; i <= P; ++i) X[i] = 0.0;
            break;
    }
}

// Fills R[1..N] with the residuals at X for the problem named in UI[1]. UR and UF are ignored. Any
// change to a formula here needs the matching change in TESTJ, which repeats the same
// subexpressions for the derivatives.
void TESTR(int N, int P, double* X, int& NF, double* R, int* UI, double* UR, NL2UserFn UF)
{
    (void)UR;
    (void)UF;
    double shift;
    const int nex = base_problem(problem_of(UI), shift);
    const double* x = X;
    switch (nex) {
        case 1:
            // At the start (-1.2, 1) this is 10*(1 - 1.44) = -4.4 and the second residual is 2.2;
            // both vanish at (1, 1).
            R[1] = 10.0 * (x[2] - x[1] * x[1]);
            R[2] = 1.0 - x[1];
            break;
        case 2: {
            // theta continuous across the negative x1 axis: the branch cut of atan2
            // lies there, so only points strictly below it get the extra turn
            // (the starting point (-1, 0, 0) sits on the axis itself).
            double theta = std::atan2(x[2], x[1]) / kTwoPi;
            // For (-1, -1) atan2 gives -0.375 turns, and the extra turn makes it 0.625, which
            // joins smoothly to 0.5 on the axis. The jump now lies on the negative x2 axis.
            if (x[1] <= 0.0 && x[2] < 0.0) theta += 1.0;
            R[1] = 10.0 * (x[3] - 10.0 * theta);
            R[2] = 10.0 * (std::sqrt(x[1] * x[1] + x[2] * x[2]) - 1.0);
            R[3] = x[3];
            break;
        }
        case 3: {
            double a = x[2] - 2.0 * x[3], b = x[1] - x[4];
            R[1] = x[1] + 10.0 * x[2];
            R[2] = std::sqrt(5.0) * (x[3] - x[4]);
            R[3] = a * a;
            R[4] = std::sqrt(10.0) * b * b;
            break;
        }
        case 4:
            R[1] = 10.0 * (x[2] - x[1] * x[1]);
            R[2] = 1.0 - x[1];
            R[3] = std::sqrt(90.0) * (x[4] - x[3] * x[3]);
            R[4] = 1.0 - x[3];
            // With u = x2 - 1 and v = x4 - 1, the last three squares add up to 10.1*(u*u + v*v) +
            // 19.8*u*v, so the coupled term fits a sum of squares.
            R[5] = std::sqrt(9.9) * (x[2] + x[4] - 2.0);
            R[6] = std::sqrt(0.2) * (x[2] - 1.0);
            R[7] = std::sqrt(0.2) * (x[4] - 1.0);
            break;
        case 5:
            R[1] = x[1] - x[2] + x[3];
            R[2] = -x[1] + x[2] + x[3];
            R[3] = x[1] + x[2] - x[3];
            break;
        case 6: {
            double q = 5.0 * x[3] - x[1] + 1.0;
            R[1] = x[1] * x[1] + x[2] * x[2] + x[3] * x[3] - 1.0;
            R[2] = x[1] * x[1] + x[2] * x[2] + (x[3] - 2.0) * (x[3] - 2.0) - 1.0;
            R[3] = x[1] + x[2] + x[3] - 1.0;
            R[4] = x[1] + x[2] - x[3] + 1.0;
            R[5] = x[1] * x[1] * x[1] + 3.0 * x[2] * x[2] + q * q - 36.0;
            break;
        }
        case 7: {
            double q = (x[1] - 2.0) * (x[1] - 2.0) + x[2] * x[2] - 1.0;
            R[1] = 4.0 * (x[1] + x[2]);
            // Reuses R[1], so the first residual must be computed before this one.
            R[2] = R[1] + (x[1] - x[2]) * q;
            break;
        }
        case 8: {
            double p = 1.0;
            for (int i = 1; i <= 3; ++i) {
                // p is x2 to the power i. At (3, 0.5) the model values are 1.5, 2.25 and 2.625, so
                // all three residuals are 0.
                p *= x[2];
                R[i] = kBealeY[i - 1] - x[1] * (1.0 - p);
            }
            break;
        }
        case 9: {
            double a = std::exp(x[1]) - x[2], b = x[2] - x[3];
            // The tangent is formed as sine over cosine, the same two values from which TESTJ
            // builds its derivative.
            double t = std::sin(x[3] - x[4]) / std::cos(x[3] - x[4]);
            R[1] = a * a;
            R[2] = 10.0 * b * b * b;
            R[3] = t * t;
            R[4] = x[1] * x[1] * x[1] * x[1];
            R[5] = x[4] - 1.0;
            break;
        }
        case 10: {
            double m = std::fmin(x[1], std::fmin(x[2], x[3]));
            // t goes up to 1, so the largest exponent below is at most -m. When that could
            // overflow, NF is set to -1 and R is left unfilled.
            if (m <= -expmax()) {
                NF = -1;
                return;
            }
            for (int i = 1; i <= 10; ++i) {
                double t = 0.1 * i;
                R[i] = gexp(-t * x[1]) - gexp(-t * x[2]) - x[3] * (gexp(-t) - gexp(-10.0 * t));
            }
            break;
        }
        case 11:
            for (int i = 1; i < N; ++i) {
                // s is a polynomial in i with coefficients x[1..P], and pw is i to the power j -
                // 1. Only the first N - 1 rows use it.
                double s = 0.0, pw = 1.0;
                for (int j = 1; j <= P; ++j) {
                    s += x[j] * pw;
                    pw *= double(i);
                }
                R[i] = s;
            }
            R[N] = x[1] - 1.0;
            break;
        case 12:
            // Expanded cubic in x2. At (5, 4) it is 5 - 13 - 8 + 80 - 64 = 0, and the next
            // residual is 0 there too.
            R[1] = x[1] - 13.0 - 2.0 * x[2] + 5.0 * x[2] * x[2] - x[2] * x[2] * x[2];
            R[2] = x[1] - 29.0 - 14.0 * x[2] + x[2] * x[2] + x[2] * x[2] * x[2];
            break;
        case 13:
            for (int i = 1; i <= 29; ++i) {
                double t = i / 29.0;
                double s1 = 0.0, s2 = 0.0, pw = 1.0;  // pw = t^(j-2) for s1, t^(j-1) for s2
                // s1 is the derivative at t of the polynomial with coefficients x, and s2 its
                // value. The residual therefore asks for y' = 1 + y*y at 29 points.
                for (int j = 2; j <= P; ++j) {
                    s1 += (j - 1) * x[j] * pw;
                    pw *= t;
                }
                // The power must restart at 1, because the second sum begins one term earlier than
                // the first.
                pw = 1.0;
                for (int j = 1; j <= P; ++j) {
                    s2 += x[j] * pw;
                    pw *= t;
                }
                R[i] = s1 - s2 * s2 - 1.0;
            }
            R[30] = x[1];
            R[31] = x[2] - x[1] * x[1] - 1.0;
            break;
        case 17:
            for (int i = 1; i <= N; ++i) {
                double s = 0.0;
                for (int j = 1; j <= P; ++j) {
                    double u = 2.0 * x[j] - 1.0, t0 = 1.0, t1 = u;
                    // Three-term recurrence for the Chebyshev polynomials. After the loop t1 is
                    // T_i(u); for i = 1 the loop does not run and t1 is still u.
                    for (int k = 2; k <= i; ++k) {
                        double t2 = 2.0 * u * t1 - t0;
                        t0 = t1;
                        t1 = t2;
                    }
                    s += t1;
                }
                // c is the integral of T_i(2x - 1) over [0, 1]: 0 for odd i, -1/3 for i = 2, -1/15
                // for i = 4. Odd i must skip the division, as i = 1 would divide by zero.
                double c = (i % 2 == 0) ? -1.0 / (double(i) * i - 1.0) : 0.0;
                R[i] = c - s / N;
            }
            break;
        case 18:
            for (int i = 1; i <= N; ++i) {
                double t = 0.2 * i;
                double a = x[1] + t * x[2] - std::exp(t);
                double b = x[3] + x[4] * std::sin(t) - std::cos(t);
                // The residual is itself a sum of squares, so it cannot be negative and the
                // objective is of fourth degree in x.
                R[i] = a * a + b * b;
            }
            break;
        case 19:
            for (int i = 1; i <= 15; ++i) {
                // For i = 1, u = 1, v = 15 and w = 1; at the start (1, 1, 1) the residual is 0.14
                // - (1 + 1/16) = -0.9225.
                double u = i, v = 16 - i, w = std::fmin(u, v);
                R[i] = kBardY[i - 1] - (x[1] + u / (v * x[2] + w * x[3]));
            }
            break;
        case 20:
            for (int i = 1; i <= 10; ++i) R[i] = 2.0 + 2.0 * i - (std::exp(i * x[1]) + std::exp(i * x[2]));
            break;
        case 21:
            for (int i = 1; i <= 11; ++i) {
                double u = kKowalikU[i - 1];
                R[i] = kKowalikY[i - 1] - x[1] * (u * u + u * x[2]) / (u * u + u * x[3] + x[4]);
            }
            break;
        case 22:
            for (int i = 1; i <= 33; ++i) {
                double t = 10.0 * (i - 1);
                R[i] = kOsborne1Y[i - 1] - (x[1] + x[2] * std::exp(-t * x[4]) + x[3] * std::exp(-t * x[5]));
            }
            break;
        case 23:
            for (int i = 1; i <= 65; ++i) {
                double t = (i - 1) / 10.0;
                double m = x[1] * std::exp(-t * x[5]);
                // Three bell curves on top of a decaying exponential. For each k, x[k] is the
                // height, x[k + 4] the sharpness and x[k + 7] the centre; k = 2 uses x[2], x[6]
                // and x[9].
                for (int k = 2; k <= 4; ++k) {
                    double d = t - x[k + 7];
                    m += x[k] * gexp(-d * d * x[k + 4]);
                }
                R[i] = kOsborne2Y[i - 1] - m;
            }
            break;
        case 24:
            R[1] = x[1] * x[1] + x[2] * x[2] + x[1] * x[2];
            R[2] = std::sin(x[1]);
            R[3] = std::cos(x[2]);
            break;
        case 25:
            for (int i = 1; i <= 16; ++i) {
                double t = 45.0 + 5.0 * i;
                // Model minus data, the opposite sign to problems 19 and 21 to 23, so the entries
                // in TESTJ carry the opposite sign as well.
                R[i] = x[1] * std::exp(x[2] / (t + x[3])) - kMeyerY[i - 1];
            }
            break;
        case 26: {
            double s = 0.0, p = 1.0;
            for (int j = 1; j <= P; ++j) {
                s += x[j];
                p *= x[j];
            }
            // The test on i keeps x[i] within its P elements when N is larger than P + 1. With N =
            // P and all x equal to 1, each of these rows is 1 + N - (N + 1) = 0.
            for (int i = 1; i < N; ++i) R[i] = (i <= P ? x[i] : 0.0) + s - (N + 1.0);
            R[N] = p - 1.0;
            break;
        }
        // Every number base_problem can return has its own case above.
        default:
            break;
    }
    // A constant does not alter any derivative, so TESTJ has no counterpart to this step.
    if (shift != 0.0)
        for (int i = 1; i <= N; ++i) R[i] += shift;
}

// Derivative of residual i with respect to x[k] goes into J[i][k], reached through row pointers.
// The shift from base_problem is not used, and NF is neither read nor set.
void TESTJ(int N, int P, double* X, int& NF, double** J, int* UI, double* UR, NL2UserFn UF)
{
    (void)NF;
    (void)UR;
    (void)UF;
    double shift;
    const int nex = base_problem(problem_of(UI), shift);
    const double* x = X;
    // Many cases write only their nonzero entries, so the whole block must be cleared first or
    // values from an earlier call would remain.
    for (int i = 1; i <= N; ++i)
        for (int k = 1; k <= P; ++k) J[i][k] = 0.0;
    switch (nex) {
        case 1:
            J[1][1] = -20.0 * x[1];
            J[1][2] = 10.0;
            J[2][1] = -1.0;
            break;
        case 2: {
            // r2 and r are divisors, so the point must not have x1 and x2 both zero. The extra
            // turn in TESTR is constant and leaves no trace here.
            double r2 = x[1] * x[1] + x[2] * x[2], r = std::sqrt(r2);
            J[1][1] = 100.0 * x[2] / (kTwoPi * r2);
            J[1][2] = -100.0 * x[1] / (kTwoPi * r2);
            J[1][3] = 10.0;
            J[2][1] = 10.0 * x[1] / r;
            J[2][2] = 10.0 * x[2] / r;
            J[3][3] = 1.0;
            break;
        }
        case 3: {
            double a = x[2] - 2.0 * x[3], b = x[1] - x[4], s5 = std::sqrt(5.0), s10 = std::sqrt(10.0);
            J[1][1] = 1.0;
            J[1][2] = 10.0;
            J[2][3] = s5;
            J[2][4] = -s5;
            // Rows 3 and 4 scale with a and b, so they vanish at the solution x = 0 and the
            // Jacobian loses rank there.
            J[3][2] = 2.0 * a;
            J[3][3] = -4.0 * a;
            J[4][1] = 2.0 * s10 * b;
            J[4][4] = -2.0 * s10 * b;
            break;
        }
        case 4: {
            double s90 = std::sqrt(90.0), s99 = std::sqrt(9.9), s02 = std::sqrt(0.2);
            J[1][1] = -20.0 * x[1];
            J[1][2] = 10.0;
            J[2][1] = -1.0;
            J[3][3] = -2.0 * s90 * x[3];
            J[3][4] = s90;
            J[4][3] = -1.0;
            J[5][2] = s99;
            J[5][4] = s99;
            J[6][2] = s02;
            J[7][4] = s02;
            break;
        }
        case 5: {
            const double a[3][3] = {{1, -1, 1}, {-1, 1, 1}, {1, 1, -1}};
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) J[i + 1][k + 1] = a[i][k];
            break;
        }
        case 6: {
            double q = 5.0 * x[3] - x[1] + 1.0;
            J[1][1] = 2.0 * x[1];
            J[1][2] = 2.0 * x[2];
            J[1][3] = 2.0 * x[3];
            J[2][1] = 2.0 * x[1];
            J[2][2] = 2.0 * x[2];
            J[2][3] = 2.0 * (x[3] - 2.0);
            J[3][1] = J[3][2] = J[3][3] = 1.0;
            J[4][1] = J[4][2] = 1.0;
            J[4][3] = -1.0;
            // q contains -x1 and 5*x3, which gives the factors -2 and 10.
            J[5][1] = 3.0 * x[1] * x[1] - 2.0 * q;
            J[5][2] = 6.0 * x[2];
            J[5][3] = 10.0 * q;
            break;
        }
        case 7: {
            double q = (x[1] - 2.0) * (x[1] - 2.0) + x[2] * x[2] - 1.0, d = x[1] - x[2];
            J[1][1] = J[1][2] = 4.0;
            // Product rule on (x1 - x2)*q: q enters with a plus sign here and a minus sign in the
            // next column.
            J[2][1] = 4.0 + q + d * 2.0 * (x[1] - 2.0);
            J[2][2] = 4.0 - q + d * 2.0 * x[2];
            break;
        }
        case 8: {
            double p = 1.0;  // x2^(i-1)
            for (int i = 1; i <= 3; ++i) {
                J[i][1] = -(1.0 - p * x[2]);
                // p still holds the power i - 1 here, which the derivative of x2^i needs; it is
                // raised only afterwards.
                J[i][2] = x[1] * i * p;
                p *= x[2];
            }
            break;
        }
        case 9: {
            double e = std::exp(x[1]), a = e - x[2], b = x[2] - x[3];
            double s = std::sin(x[3] - x[4]), c = std::cos(x[3] - x[4]);
            // Derivative of the squared tangent, 2*tan/cos^2, written with the sine and cosine
            // already at hand.
            double dt = 2.0 * s / (c * c * c);
            J[1][1] = 2.0 * a * e;
            J[1][2] = -2.0 * a;
            J[2][2] = 30.0 * b * b;
            J[2][3] = -30.0 * b * b;
            J[3][3] = dt;
            J[3][4] = -dt;
            J[4][1] = 4.0 * x[1] * x[1] * x[1];
            J[5][4] = 1.0;
            break;
        }
        case 10:
            for (int i = 1; i <= 10; ++i) {
                double t = 0.1 * i;
                J[i][1] = -t * gexp(-t * x[1]);
                J[i][2] = t * gexp(-t * x[2]);
                // x3 enters linearly, so its column does not depend on X.
                J[i][3] = -(gexp(-t) - gexp(-10.0 * t));
            }
            break;
        case 11:
            for (int i = 1; i < N; ++i) {
                double pw = 1.0;
                for (int j = 1; j <= P; ++j) {
                    // The problem is linear, so this matrix is the same for every X.
                    J[i][j] = pw;
                    pw *= double(i);
                }
            }
            J[N][1] = 1.0;
            break;
        case 12:
            J[1][1] = 1.0;
            J[1][2] = -2.0 + 10.0 * x[2] - 3.0 * x[2] * x[2];
            J[2][1] = 1.0;
            J[2][2] = -14.0 + 2.0 * x[2] + 3.0 * x[2] * x[2];
            break;
        case 13:
            for (int i = 1; i <= 29; ++i) {
                double t = i / 29.0;
                double s2 = 0.0, pw = 1.0;
                // s2 must be summed completely before any column is formed, because each column of
                // row i uses it.
                for (int j = 1; j <= P; ++j) {
                    s2 += x[j] * pw;
                    pw *= t;
                }
                double tm2 = 0.0, tm1 = 1.0;  // t^(j-2), t^(j-1)
                for (int j = 1; j <= P; ++j) {
                    // For j = 1 the first part is zero, as both j - 1 and the starting tm2 are 0.
                    // For j = 2 it is 1, since tm2 has become 1.
                    J[i][j] = (j - 1) * tm2 - 2.0 * s2 * tm1;
                    tm2 = tm1;
                    tm1 *= t;
                }
            }
            J[30][1] = 1.0;
            J[31][1] = -2.0 * x[1];
            J[31][2] = 1.0;
            break;
        case 17:
            // Columns are outermost here, so one pass of the recurrence delivers T_i' for all
            // rows; TESTR restarts it for each row.
            for (int j = 1; j <= P; ++j) {
                double u = 2.0 * x[j] - 1.0;
                double t0 = 1.0, t1 = u, d0 = 0.0, d1 = 1.0;  // T_k and T_k'
                for (int i = 1; i <= N; ++i) {
                    if (i > 1) {
                        double t2 = 2.0 * u * t1 - t0;
                        // The recurrence for T differentiated with respect to u. It needs the old
                        // t1, so it must come before the shift of values below. For i = 2 it gives
                        // 2u + 2u = 4u.
                        double d2 = 2.0 * t1 + 2.0 * u * d1 - d0;
                        t0 = t1;
                        t1 = t2;
                        d0 = d1;
                        d1 = d2;
                    }
                    // The 2 comes from u = 2x - 1.
                    J[i][j] = -2.0 * d1 / N;
                }
            }
            break;
        case 18:
            for (int i = 1; i <= N; ++i) {
                double t = 0.2 * i, st = std::sin(t);
                double a = x[1] + t * x[2] - std::exp(t);
                double b = x[3] + x[4] * st - std::cos(t);
                // Chain rule on a*a + b*b: columns 1 and 2 vanish when a is 0, and columns 3 and 4
                // when b is 0.
                J[i][1] = 2.0 * a;
                J[i][2] = 2.0 * a * t;
                J[i][3] = 2.0 * b;
                J[i][4] = 2.0 * b * st;
            }
            break;
        case 19:
            for (int i = 1; i <= 15; ++i) {
                double u = i, v = 16 - i, w = std::fmin(u, v);
                double den = v * x[2] + w * x[3];
                J[i][1] = -1.0;
                // x2 and x3 stand in a denominator that is subtracted from the data, so both
                // derivatives come out positive.
                J[i][2] = u * v / (den * den);
                J[i][3] = u * w / (den * den);
            }
            break;
        case 20:
            for (int i = 1; i <= 10; ++i) {
                J[i][1] = -i * std::exp(i * x[1]);
                J[i][2] = -i * std::exp(i * x[2]);
            }
            break;
        case 21:
            for (int i = 1; i <= 11; ++i) {
                double u = kKowalikU[i - 1];
                // num and den split the model into x1*num/den, so the four columns follow from the
                // quotient rule.
                double num = u * u + u * x[2], den = u * u + u * x[3] + x[4];
                J[i][1] = -num / den;
                J[i][2] = -x[1] * u / den;
                J[i][3] = x[1] * num * u / (den * den);
                J[i][4] = x[1] * num / (den * den);
            }
            break;
        case 22:
            for (int i = 1; i <= 33; ++i) {
                double t = 10.0 * (i - 1);
                double e4 = std::exp(-t * x[4]), e5 = std::exp(-t * x[5]);
                J[i][1] = -1.0;
                J[i][2] = -e4;
                J[i][3] = -e5;
                // The decay rate has a minus sign in the exponent and the model is subtracted, so
                // the two signs cancel. At i = 1, t is 0 and this column is 0.
                J[i][4] = t * x[2] * e4;
                J[i][5] = t * x[3] * e5;
            }
            break;
        case 23:
            for (int i = 1; i <= 65; ++i) {
                double t = (i - 1) / 10.0;
                double e = std::exp(-t * x[5]);
                J[i][1] = -e;
                J[i][5] = t * x[1] * e;
                for (int k = 2; k <= 4; ++k) {
                    double d = t - x[k + 7], a = x[k + 4];
                    double g = gexp(-d * d * a);
                    J[i][k] = -g;
                    J[i][k + 4] = x[k] * d * d * g;
                    // d falls as the centre x[k + 7] rises; together with the subtracted model
                    // this leaves a single minus sign.
                    J[i][k + 7] = -2.0 * x[k] * a * d * g;
                }
            }
            break;
        case 24:
            J[1][1] = 2.0 * x[1] + x[2];
            J[1][2] = 2.0 * x[2] + x[1];
            J[2][1] = std::cos(x[1]);
            J[3][2] = -std::sin(x[2]);
            break;
        case 25:
            for (int i = 1; i <= 16; ++i) {
                double t = 45.0 + 5.0 * i, d = t + x[3];
                double e = std::exp(x[2] / d);
                J[i][1] = e;
                J[i][2] = x[1] * e / d;
                // Raising x3 enlarges d and so lowers the exponent, hence the minus sign.
                J[i][3] = -x[1] * e * x[2] / (d * d);
            }
            break;
        case 26:
            for (int i = 1; i < N; ++i)
                for (int j = 1; j <= P; ++j) J[i][j] = (i == j) ? 2.0 : 1.0;
            for (int j = 1; j <= P; ++j) {
                double p = 1.0;
                for (int k = 1; k <= P; ++k)
                    if (k != j) p *= x[k];
                J[N][j] = p;
            }
            break;
        default:
            break;
    }
}

// One object shared by all callers. Result rows pile up over successive NLTEST calls, while iv, v
// and x keep the values of the latest run.
NLTestState& nltestState()
{
    static NLTestState s = [] {
        NLTestState t{};
        // By default NLTEST makes a single pass with the analytic Jacobian, exponent 1 (scale 1),
        // and prints to standard output. The braces above zero the remaining members.
        t.method = 1;
        t.firstExp = 1;
        t.lastExp = 1;
        t.out = &std::cout;
        t.nrows = 0;
        return t;
    }();
    return s;
}

namespace {

double power_of_ten(int e)
{
    // repeated squaring; the reciprocal for negative powers
    int m = e < 0 ? -e : e;
    // For e = 5, binary 101, r takes 10, then b grows to 10^4 and r becomes 10^5. Negative powers
    // are inverted once at the end, so -2 gives 1/100.
    double r = 1.0, b = 10.0;
    while (m > 0) {
        if (m & 1) r *= b;
        b *= b;
        m >>= 1;
    }
    return e < 0 ? 1.0 / r : r;
}

char code_letter(int c)
{
    // Indexed by the code in IV[1]: 4 gives 'R', 10 gives 'I'. Code 0 and codes outside the table
    // give the null character.
    static const char letters[] = {0, '.', '+', 'X', 'R', 'B', 'A', 'S', 'F', 'E', 'I'};
    return (c >= 0 && c <= 10) ? letters[c] : 0;
}

}  // namespace

// Runs problem NEX once per exponent from firstExp to lastExp, each time from the standard start
// scaled by a power of ten, and files one summary row per run. N, P and the shared x are left as
// the last run left them.
void NLTEST(int& N, int& P, int NEX, char* TITLE, int KEEP)
{
    NLTestState& st = nltestState();
    int* IV = st.iv;
    double* V = st.v;
    double* X = st.x;
    // When the exponent range is empty the function returns with this 0 still in place and adds no
    // row.
    IV[1] = 0;
    if (st.lastExp < st.firstExp) return;
    int ui[2] = {0, NEX};
    for (int k = st.firstExp; k <= st.lastExp; ++k) {
        // KEEP applies to the first pass only: that run starts from the N, P and x already
        // present, without XINIT or scaling.
        const bool keep = KEEP != 0 && k == st.firstExp;
        // Exponent 1 means scale 1, 2 means 10, 3 means 100.
        double s = power_of_ten(k - 1);
        if (!keep) {
            // The previous solve has overwritten X, so each pass loads the starting point afresh
            // before scaling it.
            XINIT(N, P, X, NEX);
            for (int i = 1; i <= P; ++i) X[i] *= s;
        }
        // Method 2 passes no Jacobian routine; the heading marks it as finite-difference. Every
        // other value uses TESTJ.
        if (st.method == 2)
            NL2SNO(N, P, X, TESTR, IV, V, ui, nullptr, nullptr);
        else
            NL2SOL(N, P, X, TESTR, TESTJ, IV, V, ui, nullptr, nullptr);
        // A kept run replaces the last row unless there is none yet. Once 50 rows exist, further
        // runs overwrite row 50.
        if (!keep || st.nrows == 0) {
            if (st.nrows < 50) st.nrows += 1;
        }
        NLTestRow& r = st.rows[st.nrows - 1];
        r.title = TITLE;
        r.n = N;
        r.p = P;
        r.niter = IV[31];
        r.nf = IV[6] - IV[40];
        r.ng = IV[30] - IV[41];
        r.code = code_letter(IV[1]);
        r.method = st.method;
        r.x0scal = float(s);
        r.f = float(V[10]);
        // Both reductions are relative to V[13]; if that is not positive, 1 is stored instead of
        // dividing.
        r.preldf = V[13] > 0.0 ? float(V[7] / V[13]) : 1.0f;
        r.nreldf = V[13] > 0.0 ? float(V[6] / V[13]) : 1.0f;
        r.reldx = float(V[17]);
        // Without a stream nothing is printed, but the row above is still recorded.
        if (st.out) {
            char buf[512];
            // The heading goes out together with the first row, and again if a kept run replaces
            // that row.
            if (st.nrows == 1) {
                const NLTestRow& r1 = st.rows[0];
                std::snprintf(buf, sizeof buf,
                              "\n  NL2SOL TEST SUMMARY.....          \n(* = FINITE-DIFFERENCE JACOBIAN) "
                              "PROBLEM %s%s\n  N  P NITER  NF  NG IV1  X0SCAL     FINAL F     PRELDF   "
                              "  NRELDF     RELDX\n",
                              r1.method == 2 ? "*" : " ", r1.title ? r1.title : "");
                *st.out << buf;
            }
            std::snprintf(buf, sizeof buf, " %2d %2d %5d %3d %3d %3d%9.1lf%13.3le%11.3le%11.3le%11.3le\n", r.n, r.p,
                          r.niter, r.nf, r.ng, IV[1], double(r.x0scal), double(r.f), double(r.preldf), double(r.nreldf),
                          double(r.reldx));
            *st.out << buf;
        }
        KEEP = 0;
    }
}
