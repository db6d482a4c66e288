// Tests of the least-squares solver: kernels, the published test problems
// through the harness with analytic and differenced Jacobians, reports and
// return codes, covariance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/nl2sol.h"
#include "zrcore/numerics/nl2sol_problems.h"

namespace {

struct Published {
    int nex, n, p;
    const char* name;
    double fmin;  // half the published minimum sum of squares; 0: below 1e-16
};

const Published kProblems[] = {
    {1, 2, 2, "ROSENBROCK", 0.0},
    {2, 3, 3, "HELIX", 0.0},
    {10, 10, 3, "BOX 3-D", 0.0},
    {8, 3, 2, "BEALE", 0.0},
    {19, 15, 3, "BARD", 4.10744e-3},
    {21, 11, 4, "KOWALIK AND OSBORNE", 1.53753e-4},
    {22, 33, 5, "OSBORNE 1", 2.73245e-5},
    {23, 65, 11, "OSBORNE 2", 2.00689e-2},
    {20, 10, 2, "JENNRICH AND SAMPSON", 62.181},
    {25, 16, 3, "MEYER", 43.9729},
    {18, 20, 4, "BROWN AND DENNIS", 42911.1},
    {13, 31, 6, "WATSON6", 1.14384e-3},
    {14, 31, 9, "WATSON9", 6.9988e-7},
};

class ProblemRun : public ::testing::TestWithParam<int> {};

// The harness state is one shared object, so this test points its stream and method at local
// values and puts both back at the end. Without that, later tests would write to a destroyed
// string stream or run with the differenced Jacobian.
TEST_P(ProblemRun, ReachesPublishedMinimum)
{
    const int method = GetParam();
    NLTestState& st = nltestState();
    std::ostringstream out;
    st.out = &out;
    st.method = method;
    for (const Published& pb : kProblems) {
        // The sizes are copied because the table is const and NLTEST takes variables it may set,
        // as XINIT does when it is handed zeros.
        int n = pb.n, p = pb.p;
        testing::internal::CaptureStdout();
        NLTEST(n, p, pb.nex, const_cast<char*>(pb.name), 0);
        std::string rep = testing::internal::GetCapturedStdout();
        double f = st.v[10];
        int code = st.iv[1];
        SCOPED_TRACE(std::string(pb.name) + " method " + std::to_string(method) + " code " + std::to_string(code) +
                     " F " + std::to_string(f));
        // Codes 3 to 6 are the convergence results; limits and errors give larger numbers, for
        // example 9 for the evaluation limit, 10 for the iteration limit and 15 for a failed
        // Jacobian.
        EXPECT_GE(code, 3);
        EXPECT_LE(code, 6);
        // A relative tolerance means nothing at a minimum of zero: 5e-5 * 0 would demand an exact
        // match. Those problems get an absolute bound instead. For BARD the relative form allows
        // about 2.05e-7 around 4.10744e-3.
        if (pb.fmin == 0.0)
            EXPECT_LT(f, 1e-16);
        else
            EXPECT_NEAR(f, pb.fmin, 5e-5 * pb.fmin);
        // The text is the tail shared by the convergence messages, so the check holds whichever of
        // the tests for convergence ended the run.
        EXPECT_NE(rep.find("CONVERGENCE *****"), std::string::npos);
    }
    st.out = &std::cout;
    st.method = 1;
}

INSTANTIATE_TEST_SUITE_P(AnalyticAndDifferenced, ProblemRun, ::testing::Values(1, 2));

// ---------------------------------------------------------------------------
// Kernels, checked against values and formulas written here.

TEST(Kernels, NormsDotsAndDistances)
{
    // Arrays are one-based throughout, following the solver, so element 0 is padding. The four
    // values read here are 0, 0, 3, 4, which also puts zeros ahead of the first nonzero component.
    const double a[] = {0, 0, 0, 3, 4};
    EXPECT_DOUBLE_EQ(V2NORM(4, a), 5.0);
    // Squaring 1e-200 underflows to zero and squaring 3e300 below overflows to infinity, so a
    // plain root of summed squares would give 0 or infinity. The norm has to scale its components
    // to pass both checks.
    const double tiny[] = {0, 1e-200, 1e-200};
    EXPECT_NEAR(V2NORM(2, tiny) / 1e-200, std::sqrt(2.0), 1e-14);
    const double big[] = {0, 3e300, 4e300};
    EXPECT_NEAR(V2NORM(2, big) / 5e300, 1.0, 1e-15);
    EXPECT_EQ(V2NORM(0, a), 0.0);
    const double z[] = {0, 0, 0};
    EXPECT_EQ(V2NORM(2, z), 0.0);

    // 1e-160 squared is 1e-320, which a double can still hold as a subnormal. The exact zero
    // therefore shows that the kernel dropped the term, not that the multiplication rounded to
    // zero.
    const double u[] = {0, 1e-160}, v[] = {0, 1e-160};
    EXPECT_EQ(DOTPRD(1, u, v), 0.0);  // product would underflow: skipped
    const double p[] = {0, 1, 2, 3}, q[] = {0, 4, -5, 6};
    EXPECT_DOUBLE_EQ(DOTPRD(3, p, q), 12.0);

    // Row-pointer column forms agree with the vector forms.
    double rows[4][3] = {{0, 0, 0}, {0, 1, 4}, {0, 2, -5}, {0, 3, 6}};
    // Matrices are passed as one-based arrays of row pointers, with slot 0 unused. Column 1
    // repeats p and column 2 repeats q, so the strided forms must again give 4 - 10 + 18 = 12.
    double* m[4] = {nullptr, rows[1], rows[2], rows[3]};
    EXPECT_DOUBLE_EQ(DOTPRD(3, p, m, 2), 12.0);
    EXPECT_DOUBLE_EQ(DOTPRD(3, m, 1, m, 2), 12.0);
    EXPECT_DOUBLE_EQ(V2NORM(3, m, 2), std::sqrt(16.0 + 25.0 + 36.0));

    // With all scales zero both maxima are zero, and the distance must come back as 0 instead of
    // the NaN of 0/0.
    const double d0[] = {0, 0, 0}, x[] = {0, 1, 2}, x0[] = {0, 3, 4};
    EXPECT_EQ(RELDST(2, d0, x, x0), 0.0);
    const double d1[] = {0, 1, 2};
    // max |d (x - x0)| = 4, max d (|x| + |x0|) = 12
    EXPECT_DOUBLE_EQ(RELDST(2, d1, x, x0), 4.0 / 12.0);
}

// A = L L^T with L = [[2,0,0],[1,3,0],[-1,2,4]] (packed by rows).
const double kL[] = {0, 2, 1, 3, -1, 2, 4};

// Row i of a packed lower triangle starts after i(i-1)/2 entries. L(3,2) is thus at 3 + 2 = 5, and
// kL[5] is 2. Positions above the diagonal are not stored and read as zero.
double full_l(int i, int k) { return k <= i ? kL[i * (i - 1) / 2 + k] : 0.0; }

TEST(Kernels, PackedTriangles)
{
    // Only the lower triangle of the product is formed, as the packed routines expect. The last
    // entry, for example, is (-1)^2 + 2^2 + 4^2 = 21.
    double A[7];
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= i; ++k) {
            double t = 0;
            for (int m = 1; m <= 3; ++m) t += full_l(i, m) * full_l(k, m);
            A[i * (i - 1) / 2 + k] = t;
        }
    double L[7];
    // The starting value is one that success does not produce, so the check for 0 fails if LSQRT
    // leaves irc unset.
    int irc = -1;
    LSQRT(1, 3, L, A, irc);
    EXPECT_EQ(irc, 0);
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(L[k], kL[k], 1e-14);

    // L x = y and L^T x = y against substitution written out here.
    const double y[] = {0, 2, 7, 3};
    double xs[4];
    // Forward substitution by hand gives x1 = 2/2 = 1, x2 = (7 - 1)/3 = 2 and x3 = (3 + 1 - 4)/4 =
    // 0.
    LIVMUL(3, xs, kL, y);
    EXPECT_NEAR(xs[1], 1.0, 1e-15);
    EXPECT_NEAR(xs[2], 2.0, 1e-15);
    EXPECT_NEAR(xs[3], (3.0 + 1.0 - 4.0) / 4.0, 1e-15);
    double yt[] = {0, 1, 5, 8};
    // The same array is both right-hand side and result. Back substitution has to run from the
    // last component down, using solved values in place of the entries they overwrite.
    LITVMU(3, yt, kL, yt);  // in place
    // L^T x = (1,5,8): x3 = 2, x2 = (5 - 2*2)/3, x1 = (1 - x2 + x3)/2
    EXPECT_NEAR(yt[3], 2.0, 1e-15);
    EXPECT_NEAR(yt[2], 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(yt[1], (1.0 - 1.0 / 3.0 + 2.0) / 2.0, 1e-15);

    // Leading zeros of Y give zeros without touching the diagonal.
    const double lz[] = {0, 0.0, 1.0, 5.0, 2.0, 3.0, 4.0};
    const double y0[] = {0, 0.0, 0.0, 4.0};
    double x0[4];
    LIVMUL(3, x0, lz, y0);
    EXPECT_EQ(x0[1], 0.0);
    EXPECT_EQ(x0[2], 0.0);
    EXPECT_DOUBLE_EQ(x0[3], 1.0);

    // L^-1 then (L^-1)^T L^-1 = A^-1: check A * A^-1 = I.
    double W[7];
    // kL is const and is needed again, so a copy is worked on. Both calls then reuse W as input
    // and output, which makes this a test of in-place use as well as of the inverse.
    for (int k = 1; k <= 6; ++k) W[k] = kL[k];
    LINVRT(3, W, W);
    LTSQAR(3, W, W);
    // A packed symmetric matrix stores one triangle; swapping the subscripts when i < k reads the
    // mirrored entry.
    auto sym = [](const double* S, int i, int k) { return i >= k ? S[i * (i - 1) / 2 + k] : S[k * (k - 1) / 2 + i]; };
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) {
            double t = 0;
            for (int m = 1; m <= 3; ++m) t += sym(A, i, m) * sym(W, m, k);
            EXPECT_NEAR(t, i == k ? 1.0 : 0.0, 1e-14);
        }

    // SLVMUL is the symmetric product.
    const double v[] = {0, 1, -2, 3};
    double sv[4];
    SLVMUL(3, sv, A, v);
    for (int i = 1; i <= 3; ++i) {
        double t = 0;
        for (int m = 1; m <= 3; ++m) t += sym(A, i, m) * v[m];
        EXPECT_NEAR(sv[i], t, 1e-13);
    }

    // Singular leading 2x2 block: [[1,2],[2,4]] -> IRC = 2, reduced diagonal 0.
    const double S[] = {0, 1, 2, 4, 0, 0, 1};
    double LS[7];
    LSQRT(1, 3, LS, S, irc);
    EXPECT_EQ(irc, 2);
    EXPECT_LE(LS[3], 0.0);

    // Smallest singular value estimate of a diagonal factor.
    const double Ld[] = {0, 3.0, 0.0, 0.5, 0.0, 0.0, 2.0};
    double xw[4], yw[4];
    EXPECT_NEAR(LSVMIN(3, Ld, xw, yw), 0.5, 0.05);
    const double Lzero[] = {0, 3.0, 1.0, 0.0, 1.0, 1.0, 2.0};
    EXPECT_EQ(LSVMIN(3, Lzero, xw, yw), 0.0);
}

// Owns a one-based matrix and the row pointers the kernels take. The pointers refer to this
// object's own rows, so a copied Mat would still point at the rows of the one it was copied from.
struct Mat {
    std::vector<std::vector<double>> rows;
    std::vector<double*> ptr;
    Mat(int n, int p, const std::vector<double>& rowmajor)
        : rows(n + 1, std::vector<double>(p + 1, 0.0)), ptr(n + 1, nullptr)
    {
        for (int i = 1; i <= n; ++i) {
            // The input is zero-based and row by row, so element (i, k) is at (i-1)*p + k-1. With
            // p = 3, element (2, 3) is entry 5.
            for (int k = 1; k <= p; ++k) rows[i][k] = rowmajor[(i - 1) * p + k - 1];
            ptr[i] = rows[i].data();
        }
    }
    double** m() { return ptr.data(); }
};

TEST(Kernels, QrFactorisationProducts)
{
    const int n = 5, p = 3;
    const std::vector<double> a = {1, 2, 0.5, -1, 0, 3, 2, 1, 1, 0.5, -2, 4, 3, 1, -1};
    // QRFACT overwrites the matrix with its factors, so the expected products below are computed
    // from the untouched vector a.
    Mat J(n, p, a);
    double alpha[4], sum[4];
    int piv[4], ierr = -7;
    QRFACT(n, n, p, J.m(), alpha, piv, ierr, 0, sum);
    ASSERT_EQ(ierr, 0);
    // the first pivot is the column of largest norm
    double nrm[4] = {0, 0, 0, 0};
    // Squared norms are enough to rank the columns. They come to 15.25, 10 and 27.25, so column 3
    // must be the first pivot.
    for (int k = 1; k <= p; ++k)
        for (int i = 1; i <= n; ++i) nrm[k] += a[(i - 1) * p + k - 1] * a[(i - 1) * p + k - 1];
    int big = 1;
    for (int k = 2; k <= p; ++k)
        if (nrm[k] > nrm[big]) big = k;
    EXPECT_EQ(piv[1], big);
    // Pi^T R^T R Pi x = J^T J x
    const double x[] = {0, 0.3, -1.2, 2.0};
    double y[4], z[4];
    // Mode 2 applies R and then its transpose with the pivoting undone. Q cancels in J^T J, so the
    // result can be compared with the product taken from the original matrix, without using Q.
    RPTMUL(2, piv, J.m(), n, p, alpha, const_cast<double*>(x), y, z);
    for (int k = 1; k <= p; ++k) {
        double t = 0;
        for (int i = 1; i <= n; ++i) {
            double ji = 0;
            for (int m = 1; m <= p; ++m) ji += a[(i - 1) * p + m - 1] * x[m];
            t += a[(i - 1) * p + k - 1] * ji;
        }
        EXPECT_NEAR(y[k], t, 1e-12);
    }
    // Q^T r, then Pi R^T (Q^T r) = J^T r
    double r[] = {0, 1, -1, 2, 0.5, 3};
    double rr[6];
    for (int i = 1; i <= n; ++i) rr[i] = r[i];
    // QAPPLY replaces rr by Q^T r, so r is kept for the expected value. The order matters: mode 3
    // of RPTMUL expects a vector that has already been through Q^T.
    QAPPLY(n, n, p, J.m(), rr, ierr);
    RPTMUL(3, piv, J.m(), n, p, alpha, rr, y, z);
    for (int k = 1; k <= p; ++k) {
        double t = 0;
        for (int i = 1; i <= n; ++i) t += a[(i - 1) * p + k - 1] * r[i];
        EXPECT_NEAR(y[k], t, 1e-12);
    }
    // IERR = -3 applies exactly the first two transformations.
    double r2[6], r3[6];
    for (int i = 1; i <= n; ++i) r2[i] = r3[i] = r[i];
    // A negative IERR stands for a factorisation that went only |IERR| - 1 columns, here 3 - 1 =
    // 2. The reference call asks for two columns outright with IERR = 0, and both must do the same
    // arithmetic.
    int e3 = -3, e2 = 0;
    QAPPLY(n, n, p, J.m(), r2, e3);
    QAPPLY(n, n, 2, J.m(), r3, e2);
    for (int i = 1; i <= n; ++i) EXPECT_DOUBLE_EQ(r2[i], r3[i]);

    // Rank deficiency: a zero column is reported by IERR.
    Mat K(3, 2, {1, 0, 2, 0, 2, 0});
    QRFACT(3, 3, 2, K.m(), alpha, piv, ierr, 0, sum);
    EXPECT_EQ(ierr, 2);
}

TEST(Kernels, SecantUpdateMeetsSecantCondition)
{
    double A[] = {0, 2.0, 0.5, 1.0, 0.0, -0.3, 3.0};
    double step[] = {0, 1.0, 0.5, -0.25};
    double wchmtd[] = {0, 2.0, 1.0, 0.1};
    double y[] = {0, 0.3, -0.2, 0.7};
    double u[4], w[4], wscale = 0;
    // STEP dot WCHMTD is 2 + 0.5 - 0.025 = 2.475, far above the small threshold passed as 1e-6, so
    // the correction goes in at full scale and wscale is 1. Only an unscaled correction makes the
    // updated matrix map step exactly onto y.
    SLUPDT(A, 1e-6, 3, 0.8, step, u, w, wchmtd, wscale, y);
    EXPECT_DOUBLE_EQ(wscale, 1.0);
    double as[4];
    SLVMUL(3, as, A, step);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(as[i], y[i], 1e-14);
}

// ---------------------------------------------------------------------------
// Test problems: analytic Jacobians against central differences.

TEST(TestProblems, JacobiansMatchDifferences)
{
    struct Case {
        int nex, n, p;
    };
    // Sizes given as zero are filled in by XINIT; the others are passed in with the problem
    // number.
    const Case cases[] = {{1, 0, 0},  {2, 0, 0},   {3, 0, 0},    {4, 0, 0},  {5, 0, 0},  {6, 0, 0},   {7, 0, 0},
                          {8, 0, 0},  {9, 0, 0},   {10, 0, 0},   {11, 6, 4}, {12, 0, 0}, {13, 31, 6}, {16, 31, 12},
                          {17, 8, 8}, {18, 20, 0}, {19, 0, 0},   {20, 0, 0}, {21, 0, 0}, {22, 0, 0},  {23, 0, 0},
                          {24, 0, 0}, {25, 0, 0},  {26, 10, 10}, {30, 0, 0}, {31, 0, 0}, {32, 0, 0},  {33, 31, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE("problem " + std::to_string(c.nex));
        int n = c.n, p = c.p;
        double x[22];
        // This has to come before the storage is sized, because n and p may still be zero until
        // XINIT sets them.
        XINIT(n, p, x, c.nex);
        // move off special points (zeros, symmetric starts) a little
        for (int k = 1; k <= p; ++k) x[k] += 0.01 * k * (1.0 + std::fabs(x[k]) * 0.1);
        int ui[2] = {0, c.nex};
        std::vector<std::vector<double>> rows(n + 1, std::vector<double>(p + 1));
        std::vector<double*> J(n + 1);
        for (int i = 1; i <= n; ++i) J[i] = rows[i].data();
        // nf goes in as a call number, and a routine that cannot evaluate changes it. Finding it
        // still 1 means that the Jacobian was computed.
        int nf = 1;
        TESTJ(n, p, x, nf, J.data(), ui, nullptr, nullptr);
        EXPECT_EQ(nf, 1);
        std::vector<double> rp(n + 1), rm(n + 1);
        for (int k = 1; k <= p; ++k) {
            // The step grows with x above 1 in magnitude so that x + h and x - h stay distinct
            // after rounding, and is held at 1e-6 for small x. x[k] is later restored from xk, not
            // by adding h back, so no rounding error carries into the next column.
            double h = 1e-6 * std::fmax(1.0, std::fabs(x[k]));
            double xk = x[k];
            x[k] = xk + h;
            TESTR(n, p, x, nf, rp.data(), ui, nullptr, nullptr);
            x[k] = xk - h;
            TESTR(n, p, x, nf, rm.data(), ui, nullptr, nullptr);
            x[k] = xk;
            for (int i = 1; i <= n; ++i) {
                double fd = (rp[i] - rm[i]) / (2 * h);
                // The tolerance is absolute for derivatives below 1 in magnitude and relative
                // above that, since the rounding error of the difference grows with the size of
                // the residuals.
                EXPECT_NEAR(J[i][k], fd, 1e-5 * std::fmax(1.0, std::fabs(fd))) << "i " << i << " k " << k;
            }
        }
    }
}

TEST(TestProblems, StartValuesAndGuards)
{
    // F at the published starting points (half the published sums of squares).
    struct Case {
        int nex;
        double f0;
    };
    // For Rosenbrock at (-1.2, 1) the residuals are 10 * (1 - 1.44) = -4.4 and 2.2. Their squares
    // add to 19.36 + 4.84 = 24.2, so F is 12.1.
    const Case cases[] = {
        {1, 0.5 * 24.2}, {2, 0.5 * 2500.0}, {8, 0.5 * (1.41 * 1.41 + 2.151 * 2.151 + 2.5251 * 2.5251)}};
    for (const Case& c : cases) {
        int n = 0, p = 0, nf = 1, ui[2] = {0, c.nex};
        double x[22], r[70];
        XINIT(n, p, x, c.nex);
        TESTR(n, p, x, nf, r, ui, nullptr, nullptr);
        double f = 0;
        for (int i = 1; i <= n; ++i) f += 0.5 * r[i] * r[i];
        EXPECT_NEAR(f, c.f0, 1e-9 * c.f0) << c.nex;
    }
    // Out-of-range problem numbers run Rosenbrock.
    for (int nex : {0, 99}) {
        int n = 0, p = 0;
        double x[22];
        XINIT(n, p, x, nex);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(p, 2);
        EXPECT_EQ(x[1], -1.2);
        EXPECT_EQ(x[2], 1.0);
    }
    // Box 3-D refuses points whose exponentials would overflow.
    double x[] = {0, 1.0, 2.0, -1.0e300};
    double r[11];
    // nf starts at 5 so that the -1 can only have been written by the refusing call.
    int nf = 5, ui[2] = {0, 10};
    TESTR(10, 3, x, nf, r, ui, nullptr, nullptr);
    EXPECT_EQ(nf, -1);
}

TEST(TestHarness, SummaryHeaderOnceAndRowTable)
{
    NLTestState& st = nltestState();
    std::ostringstream out;
    st.out = &out;
    // An empty row table is what makes the harness print the heading, so the count is cleared in
    // case earlier runs filled it.
    st.nrows = 0;
    int n = 0, p = 0;
    char t1[] = "ROSENBROCK", t2[] = "BEALE";
    testing::internal::CaptureStdout();
    NLTEST(n, p, 1, t1, 0);
    testing::internal::GetCapturedStdout();
    std::string first = out.str();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(first.rfind("\n  NL2SOL TEST SUMMARY.....          \n"
                          "(* = FINITE-DIFFERENCE JACOBIAN) PROBLEM  ROSENBROCK\n"
                          "  N  P NITER  NF  NG IV1  X0SCAL     FINAL F     PRELDF     NRELDF     RELDX\n",
                          0),
              0u);
    char line[200];
    const NLTestRow& r = st.rows[0];
    // The expected row is built from the solver's own counters. IV(40) and IV(41) hold the
    // evaluations spent on the covariance and are subtracted, so the NF and NG columns show the
    // cost of the minimisation alone.
    std::snprintf(line, sizeof line, " %2d %2d %5d %3d %3d %3d%9.1lf%13.3le%11.3le%11.3le%11.3le\n", 2, 2, st.iv[31],
                  st.iv[6] - st.iv[40], st.iv[30] - st.iv[41], st.iv[1], 1.0, double(r.f), double(r.preldf),
                  double(r.nreldf), double(r.reldx));
    EXPECT_NE(first.find(line), std::string::npos);
    EXPECT_EQ(r.code, st.iv[1] == 6 ? 'A' : r.code);
    EXPECT_EQ(r.title, t1);

    // Emptying the stream lets the second run be judged alone: one newline means one table row and
    // no repeated heading.
    out.str("");
    n = p = 0;
    testing::internal::CaptureStdout();
    NLTEST(n, p, 8, t2, 0);
    testing::internal::GetCapturedStdout();
    const std::string second = out.str();
    EXPECT_EQ(second.find("SUMMARY"), std::string::npos);
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1);
    EXPECT_EQ(st.nrows, 2);

    // The table stops growing at 50 rows; later runs overwrite the last.
    st.out = nullptr;
    // Rows are zero-based, unlike the solver's arrays. The first run fills rows[49] and brings the
    // count to 50; the second finds the table full and replaces that same row, which is why t2 is
    // the title found.
    st.nrows = 49;
    for (int k = 0; k < 2; ++k) {
        n = p = 0;
        testing::internal::CaptureStdout();
        NLTEST(n, p, k == 0 ? 1 : 8, k == 0 ? t1 : t2, 0);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(st.nrows, 50);
    EXPECT_EQ(st.rows[49].title, t2);
    st.out = &std::cout;
}

// ---------------------------------------------------------------------------
// Drivers: return codes, reports, continuation, covariance.

// Rosenbrock written out here; UI[1] counts residual calls, UI[2] makes
// the Jacobian fail from that call number on (0: never), UI[3] makes every
// residual after the first fail.
// (Called with bad sizes too: only the N x P part the solver owns is written.)
void rosen_r(int n, int, double* x, int& nf, double* r, int* ui, double*, NL2UserFn)
{
    ui[1] += 1;
    // The first call is let through so that the starting point has a valid F. The failures then
    // fall on the perturbed points of the differenced Jacobian. Setting nf to 0 is how a routine
    // tells the solver it could not evaluate.
    if (ui[3] && ui[1] > 1) {
        nf = 0;
        return;
    }
    const double rr[3] = {0, 10.0 * (x[2] - x[1] * x[1]), 1.0 - x[1]};
    for (int i = 1; i <= std::min(n, 2); ++i) r[i] = rr[i];
}
void rosen_j(int n, int p, double* x, int& nf, double** j, int* ui, double*, NL2UserFn)
{
    ui[4] += 1;
    if (ui[2] && ui[4] >= ui[2]) {
        nf = 0;
        return;
    }
    // These are the derivatives of the two residuals above. At the start x1 = -1.2 the first
    // column is (24, -1) and the second (10, 0), which gives the scales sqrt(577) and 10 expected
    // in the reports.
    const double jj[3][3] = {{0, 0, 0}, {0, -20.0 * x[1], 10.0}, {0, -1.0, 0.0}};
    for (int i = 1; i <= std::min(n, 2); ++i)
        for (int k = 1; k <= std::min(p, 2); ++k) j[i][k] = jj[i][k];
}

// One problem with its storage. The solver keeps its state in iv, v and x between calls, so
// calling sol again on the same object continues a run, while a new Work starts afresh.
struct Work {
    int n, p;
    std::vector<int> iv;
    std::vector<double> v;
    double x[3] = {0, -1.2, 1.0};
    int ui[5] = {0, 0, 0, 0, 0};
    explicit Work(int n_ = 2, int p_ = 2)
        : n(n_), p(p_), iv(61 + std::max(p_, 2)), v(94 + 2 * 2 + 3 * 8 + 2 * (3 * 2 + 33) / 2 + 64)
    {}
    // Negative arguments mean the object's own sizes, so that 0 can be passed on as a bad P. The
    // printed report is returned for the tests to search.
    std::string sol(int np = -1, int nn = -1)
    {
        testing::internal::CaptureStdout();
        NL2SOL(nn < 0 ? n : nn, np < 0 ? p : np, x, rosen_r, rosen_j, iv.data(), v.data(), ui, nullptr, nullptr);
        return testing::internal::GetCapturedStdout();
    }
    std::string sno()
    {
        testing::internal::CaptureStdout();
        NL2SNO(n, p, x, rosen_r, iv.data(), v.data(), ui, nullptr, nullptr);
        return testing::internal::GetCapturedStdout();
    }
};

int count_of(const std::string& s, const std::string& what)
{
    int c = 0;
    // The search resumes one character further on, so overlapping matches count: six slashes in a
    // row would hold two matches of five.
    for (size_t k = s.find(what); k != std::string::npos; k = s.find(what, k + 1)) ++c;
    return c;
}

TEST(Drivers, StartingReportAndConvergence)
{
    Work w;
    // Zero asks the solver to fill in its default settings and start a new problem.
    w.iv[1] = 0;
    std::string out = w.sol();
    EXPECT_EQ(w.iv[1], 6);  // absolute function convergence at the exact minimum
    EXPECT_NEAR(w.x[1], 1.0, 1e-10);
    EXPECT_NEAR(w.x[2], 1.0, 1e-10);
    // starting point with the scales from the first Jacobian's column norms
    char buf[400];
    std::snprintf(buf, sizeof buf, "    I     INITIAL X[I]       D[I]\n%5d%17.6e%14.3e\n%5d%17.6e%14.3e\n", 1, -1.2,
                  std::sqrt(24.0 * 24.0 + 1.0), 2, 1.0, 10.0);
    EXPECT_EQ(out.find(buf), 0u) << out;
    // Iteration 0 shows one residual evaluation and F = 24.2/2 = 12.1; there is no step yet, so
    // the remaining columns are blank.
    EXPECT_NE(out.find("  IT  NF      F        RELDF      PRELDF     RELDX    MODEL    STPPAR      "
                       "SIZE      D*STEP     NPRELDF\n   0   1  1.210e+01           \n"),
              std::string::npos);
    EXPECT_NE(out.find("***** ABSOLUTE FUNCTION CONVERGENCE *****\nFUNCTION"), std::string::npos);
    EXPECT_NE(out.find("    I      FINAL X(I)        D(I)          G(I)\n"), std::string::npos);
    // the covariance at a zero-residual point is the zero matrix, still printed
    EXPECT_NE(out.find("COVARIANCE = SCALE * H**-1 * (J**T * J) * H**-1\nROW  1  "), std::string::npos);
    // IV(26) is the position of the covariance matrix in V; a positive value says that one was
    // stored.
    EXPECT_GT(w.iv[26], 0);
    EXPECT_GT(w.iv[41], 0);  // gradient evaluations spent on the covariance

    // Print switch off: nothing at all, same result.
    Work q;
    // DFAULT is called first when a test changes settings. Leaving IV(1) at zero would make the
    // solver load the defaults itself and lose the change.
    DFAULT(q.iv.data(), q.v.data());
    q.iv[21] = 4;
    EXPECT_EQ(q.sol(), "");
    EXPECT_EQ(q.iv[1], 6);
    // No covariance wanted: no extra evaluations.
    Work c;
    DFAULT(c.iv.data(), c.v.data());
    // Both entries are cleared, so the matrix is neither computed nor printed; the two counters
    // checked below then stay at zero.
    c.iv[14] = c.iv[15] = 0;
    std::string co = c.sol();
    EXPECT_EQ(c.iv[40], 0);
    EXPECT_EQ(c.iv[41], 0);
    EXPECT_EQ(co.find("COVARIANCE"), std::string::npos);
    // Short iteration lines with IV(19) < 0.
    Work s;
    DFAULT(s.iv.data(), s.v.data());
    s.iv[19] = -1;
    std::string so = s.sol();
    EXPECT_NE(so.find("  IT  NF      F        RELDF      PRELDF     RELDX\n   0   1 "), std::string::npos);
    EXPECT_EQ(so.find("MODEL"), std::string::npos);
}

TEST(Drivers, BadInputReturnCodes)
{
    {  // P = 0 and N < P
        Work w;
        w.iv[1] = 0;
        std::string out = w.sol(0);
        EXPECT_EQ(w.iv[1], 16);
        EXPECT_NE(out.find("///// BAD NN, N, OR P... NN =    2 N =    2, P =    0\n"), std::string::npos);
        Work u;
        u.iv[1] = 0;
        u.sol(2, 1);
        EXPECT_EQ(u.iv[1], 16);
    }
    {  // a tuning value below its range
        Work w;
        DFAULT(w.iv.data(), w.v.data());
        // For an entry of V out of range the return code is its subscript, 19 here and 45 further
        // down.
        w.v[19] = 0.0005;
        std::string out = w.sol();
        EXPECT_EQ(w.iv[1], 19);
        EXPECT_EQ(count_of(out, "/////"), 1);
        EXPECT_NE(out.find("/////  ,EPSLON.... V(19) =  5.000e-04 SHOULD, BE BETWEEN  1.000e-03 AND  9.000e-01\n"),
                  std::string::npos)
            << out;
        // printing off: same code, no message
        Work q;
        DFAULT(q.iv.data(), q.v.data());
        q.v[19] = 0.0005;
        q.iv[21] = 0;
        EXPECT_EQ(q.sol(), "");
        EXPECT_EQ(q.iv[1], 19);
    }
    {  // INITS out of range, then the last offending entry names the code
        Work w;
        DFAULT(w.iv.data(), w.v.data());
        w.iv[25] = 3;
        w.v[45] = 200.0;
        std::string out = w.sol();
        EXPECT_EQ(w.iv[1], 45);
        EXPECT_NE(out.find("/////  INITS... IV[25] =   3 SHOULD BE BETWEEN 0 AND 2.\n"), std::string::npos);
        EXPECT_NE(out.find("FUZZ......"), std::string::npos);
    }
    {  // finished problem: IV(1) out of range, and changed sizes
        Work w;
        w.iv[1] = 0;
        w.sol();
        w.iv[1] = 13;
        std::string out = w.sol();
        EXPECT_EQ(w.iv[1], 50);
        EXPECT_NE(out.find("/////  IV[1] =   13 SHOULD BE BETWEEN 0 AND 12.\n"), std::string::npos);
        // A convergence code makes the call a continuation, so the sizes are compared with those
        // stored by the first run. Changing n from 2 to 3 is then an error, not a new problem.
        w.iv[1] = 4;
        out = w.sol(-1, 3);
        EXPECT_EQ(w.iv[1], 17);
        EXPECT_NE(out.find("///// (NN,N,P) CHANGED FROM (    2,    2,  2,) TO (    3,,    3,  2).\n"),
                  std::string::npos);
    }
    {  // residual fails at the start
        Work w;
        w.iv[1] = 0;
        w.x[1] = std::nan("");
        struct F {
            // This residual refuses the very first call, which the switches of rosen_r cannot do,
            // so NL2SOL is called directly instead of through sol.
            static void r(int, int, double*, int& nf, double*, int*, double*, NL2UserFn) { nf = 0; }
        };
        testing::internal::CaptureStdout();
        NL2SOL(2, 2, w.x, F::r, rosen_j, w.iv.data(), w.v.data(), w.ui, nullptr, nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.iv[1], 13);
        EXPECT_NE(out.find("***** INITIAL SUM OF SQUARES OVERFLOWS *****\n"), std::string::npos);
    }
}

TEST(Drivers, JacobianFailures)
{
    {  // at the first Jacobian: report then the starting point
        Work w;
        w.iv[1] = 0;
        w.ui[2] = 1;
        std::string out = w.sol();
        EXPECT_EQ(w.iv[1], 15);
        EXPECT_NE(out.find("***** J COULD NOT BE COMPUTED *****\n    I     INITIAL X[I]       D[I]\n"),
                  std::string::npos);
    }
    {  // after some iterations: report then the solution table
        Work w;
        w.iv[1] = 0;
        // Three Jacobians succeed before the fourth fails, so steps have been taken and the report
        // ends with the final table instead of the initial one.
        w.ui[2] = 4;
        std::string out = w.sol();
        EXPECT_EQ(w.iv[1], 15);
        EXPECT_GT(w.iv[31], 0);
        EXPECT_NE(out.find("***** J COULD NOT BE COMPUTED *****\n    I      FINAL X(I)"), std::string::npos);
    }
    {  // differenced Jacobian whose residual fails at every perturbed point
        Work w;
        w.iv[1] = 0;
        w.ui[3] = 1;
        std::string out = w.sno();
        EXPECT_EQ(w.iv[1], 15);
        // the step halves from DLTFDJ*max(|x|,1/D) down to 1000*MACHEP
        double h = RMDCON(4) * 1.2;
        int halvings = 0;
        // Every trial step costs one failing residual call, and the sign flips as the step halves.
        // The solver gives up within the first column, so the total is the starting evaluation
        // plus the number of halvings.
        while (std::fabs(h) >= 1000.0 * RMDCON(3)) {
            h = -h / 2;
            ++halvings;
        }
        EXPECT_EQ(w.ui[1], 1 + halvings);
    }
    {  // pending error: 51 right after the first residual / first differences
        // The pending error is shared state that outlives both runs; the reset at the end of the
        // block keeps it from stopping later tests with code 51.
        zrerr().set(7, "%s", "pending");
        Work w;
        w.iv[1] = 0;
        std::string out = w.sol();
        EXPECT_EQ(w.iv[1], 51);
        EXPECT_EQ(w.ui[1], 1);
        EXPECT_EQ(w.ui[4], 0);
        EXPECT_EQ(out, "");
        Work s;
        s.iv[1] = 0;
        s.sno();
        EXPECT_EQ(s.iv[1], 51);
        // One evaluation at the start and one per parameter for the differences make 1 + 2 = 3;
        // the error is noticed after those.
        EXPECT_EQ(s.ui[1], 3);
        zrerr().reset();
    }
}

TEST(Drivers, DefaultsContinuationAndListings)
{
    {  // IV(1) = 0 overwrites the caller's settings
        Work w;
        DFAULT(w.iv.data(), w.v.data());
        w.iv[18] = 1;
        w.v[32] = 0.05;
        w.iv[1] = 0;
        w.sol();
        EXPECT_EQ(w.iv[18], 150);
        EXPECT_EQ(w.v[32], 1e-10);
        EXPECT_EQ(w.iv[1], 6);
    }
    Work w;
    DFAULT(w.iv.data(), w.v.data());
    w.iv[18] = 3;
    w.v[35] = 50.0;
    std::string out = w.sol();
    EXPECT_EQ(w.iv[1], 10);
    EXPECT_EQ(out.find("NONDEFAULT VALUES....\nLMAX0... V(35) =  5.0000000e+01\n"), 0u) << out;
    EXPECT_NE(out.find("***** ITERATION LIMIT *****\n"), std::string::npos);
    EXPECT_EQ(w.iv[31], 3);
    // raise the limit and continue: no listing (nothing changed), convergence
    w.iv[18] = 150;
    out = w.sol();
    EXPECT_EQ(out.find("VALUES"), std::string::npos);
    EXPECT_GT(w.iv[31], 3);
    EXPECT_GE(w.iv[1], 3);
    EXPECT_LE(w.iv[1], 6);
    EXPECT_NEAR(w.x[1], 1.0, 1e-8);
    // a changed tolerance on continuation is listed and re-assessed
    int code = w.iv[1];
    w.v[32] = 1e-3;
    out = w.sol();
    EXPECT_EQ(out.find("---CHANGED VALUES....\nRFCTOL.. V(32) =  1.0000000e-03\n"), 0u) << out;
    EXPECT_GE(w.iv[1], 3);
    (void)code;

    // INITS = 2: the first step comes from the augmented model (S given, here 0)
    Work a;
    DFAULT(a.iv.data(), a.v.data());
    a.iv[25] = 2;
    a.iv[14] = a.iv[15] = 0;
    out = a.sol();
    EXPECT_EQ(out.find("NONDEFAULT VALUES....\n INITS..... IV[25] =  2\n"), 0u) << out;
    // The match begins at the newline ahead of the row for iteration 1, so the offset of 54 below
    // includes that newline.
    size_t first = out.find("\n   1 ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.substr(first + 54, 6), "   S  ") << out;  // model label column
    EXPECT_NEAR(a.x[1], 1.0, 1e-8);

    // evaluation limit, then continue
    Work e;
    DFAULT(e.iv.data(), e.v.data());
    e.iv[17] = 5;
    e.iv[14] = e.iv[15] = 0;
    e.sol();
    EXPECT_EQ(e.iv[1], 9);
    e.iv[17] = 200;
    e.sol();
    EXPECT_NEAR(e.x[1], 1.0, 1e-8);
}

// Straight line r_i = x1 + x2 t_i - y_i.
const double kT[] = {0, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
const double kY[] = {0, 1.1, 2.9, 5.2, 7.1, 8.8, 11.3};
// Neither line_r nor line_j touches ui or nf, which is why the covariance test can pass null for
// the user arrays.
void line_r(int n, int, double* x, int&, double* r, int*, double*, NL2UserFn)
{
    for (int i = 1; i <= n; ++i) r[i] = x[1] + x[2] * kT[i] - kY[i];
}
void line_j(int n, int, double*, int&, double** j, int*, double*, NL2UserFn)
{
    for (int i = 1; i <= n; ++i) {
        j[i][1] = 1.0;
        j[i][2] = kT[i];
    }
}

TEST(Covariance, StraightLineFit)
{
    const int n = 6, p = 2;
    double st = 0, stt = 0;
    for (int i = 1; i <= n; ++i) {
        st += kT[i];
        stt += kT[i] * kT[i];
    }
    struct Case {
        bool analytic;
        int kind;
        double tol;
        const char* heading;
    };
    // The residuals are linear, so their second derivatives vanish and H equals J^T J. All three
    // formulas then give the same matrix, and one set of expected values serves. Kind 3 needs no
    // differenced Hessian and gets the tightest tolerance; differencing without an analytic
    // Jacobian loses the most digits.
    const Case cases[] = {{true, 1, 1e-6, "COVARIANCE = SCALE * H**-1 * (J**T * J) * H**-1\n"},
                          {true, 2, 1e-6, "COVARIANCE = SCALE * H**-1\n"},
                          {true, 3, 1e-10, "COVARIANCE = SCALE * (J**T * J)**-1\n"},
                          {false, 1, 1e-4, "COVARIANCE = SCALE * H**-1 * (J**T * J) * H**-1\n"},
                          {false, 2, 1e-4, "COVARIANCE = SCALE * H**-1\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.analytic) + " kind " + std::to_string(c.kind));
        std::vector<int> iv(61 + p);
        std::vector<double> v(93 + n * p + 3 * n + p * (3 * p + 33) / 2 + 1);
        DFAULT(iv.data(), v.data());
        iv[15] = c.kind;
        double x[] = {0, 0.0, 0.0};
        testing::internal::CaptureStdout();
        if (c.analytic)
            NL2SOL(n, p, x, line_r, line_j, iv.data(), v.data(), nullptr, nullptr, nullptr);
        else
            NL2SNO(n, p, x, line_r, iv.data(), v.data(), nullptr, nullptr, nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_GE(iv[1], 3);
        ASSERT_LE(iv[1], 6);
        ASSERT_GT(iv[26], 0) << out;
        // independent least-squares fit and its F
        double sy = 0, sty = 0;
        for (int i = 1; i <= n; ++i) {
            sy += kY[i];
            sty += kT[i] * kY[i];
        }
        // The normal equations are solved by determinants. With sums 15 and 55 over the abscissas,
        // det = 6 * 55 - 15 * 15 = 105, and the fit is b = 211.8/105, about 2.0171, and a about
        // 1.0238.
        double det = n * stt - st * st;
        double b = (n * sty - st * sy) / det, a = (sy - b * st) / n;
        // differenced Jacobians are good to about sqrt(MACHEP)
        const double xtol = c.analytic ? 1e-9 : 1e-7;
        EXPECT_NEAR(x[1], a, xtol);
        EXPECT_NEAR(x[2], b, xtol);
        double f = 0;
        for (int i = 1; i <= n; ++i) f += 0.5 * std::pow(a + b * kT[i] - kY[i], 2);
        EXPECT_NEAR(v[10], f, 1e-10 * f);
        // F is half the sum of squares, so 2F over the 6 - 2 = 4 degrees of freedom is the
        // residual variance. It multiplies the inverse of [[6, 15], [15, 55]], giving s*55/105,
        // -s*15/105 and s*6/105.
        const double s = 2 * f / (n - p);
        const double c11 = s * stt / det, c21 = -s * st / det, c22 = s * n / det;
        // IV(26) is a one-based position in V, so stepping back by one makes cov[1] the first
        // entry. The lower triangle is packed by rows: (1,1), (2,1), (2,2).
        const double* cov = v.data() + iv[26] - 1;
        EXPECT_NEAR(cov[1], c11, c.tol * c11);
        EXPECT_NEAR(cov[2], c21, c.tol * std::fabs(c21));
        EXPECT_NEAR(cov[3], c22, c.tol * c22);
        EXPECT_NE(out.find(c.heading), std::string::npos);
        char row[64];
        std::snprintf(row, sizeof row, "ROW  2  %12.4e%12.4e\n", cov[2], cov[3]);
        EXPECT_NE(out.find(row), std::string::npos);
        // the solution is back at X with its residual, F and gradient
        EXPECT_NEAR(std::fabs(v[iv[28]]), 0.0, 10 * xtol);
    }
}

TEST(Drivers, DtypeTwoKeepsScalesAfterFirstIteration)
{
    Work w;
    DFAULT(w.iv.data(), w.v.data());
    w.iv[16] = 2;
    // Stopping after one iteration gives a point at which to record the scales before the run goes
    // on.
    w.iv[18] = 1;
    w.iv[21] = 0;
    w.sol();
    ASSERT_EQ(w.iv[1], 10);
    // The scales live inside V at the position given by IV(27). The pointer stays valid through
    // the second run because the vector is not resized, so d[1] and d[2] below read the current
    // values.
    const double* d = w.v.data() + w.iv[27] - 1;
    double d1 = d[1], d2 = d[2];
    // the scales came from the first Jacobian's column norms
    EXPECT_NEAR(d1, std::sqrt(24.0 * 24.0 + 1.0), 1e-12);
    EXPECT_NEAR(d2, 10.0, 1e-12);
    w.iv[18] = 150;
    w.sol();
    EXPECT_EQ(d[1], d1);
    EXPECT_EQ(d[2], d2);
    EXPECT_NEAR(w.x[1], 1.0, 1e-8);
}

}  // namespace
