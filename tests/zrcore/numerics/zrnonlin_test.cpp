/*
 * Checks a Newton solver for nonlinear systems in its dense and band forms, along with the band
 * matrix kernels. Small systems supply plain residual and Jacobian callbacks, which a test
 * registers after Alloc and before NewtGlob; where no Jacobian is registered, the solver has to
 * manage with the residual alone. Vectors and matrices handed to the solver count from 1, so
 * element 0 is padding. The linear and zero-entry Jacobian callbacks share one call counter, which
 * tests clear before they rely on it. Return codes, roots, call counts and the global error state
 * are what the tests compare.
 */
#include "zrcore/numerics/zrnonlin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zrcore/base/zrerror.h"

namespace {

// Powell's badly scaled system: 1e4 x1 x2 = 1, exp(-x1) + exp(-x2) = 1.0001.
void powellRes(double* x, int, double* f, void**)
{
    f[1] = 1e4 * x[1] * x[2] - 1.0;
    // At the start (0, 1) used below the residuals are -1 and about 0.368, while the Jacobian's
    // first row holds entries of order 1e4 and its second row entries of at most order 1.
    f[2] = std::exp(-x[1]) + std::exp(-x[2]) - 1.0001;
}
void powellJac(double* x, int, double** j, void**)
{
    j[1][1] = 1e4 * x[2];
    j[1][2] = 1e4 * x[1];
    j[2][1] = -std::exp(-x[1]);
    j[2][2] = -std::exp(-x[2]);
}

// Broyden's tridiagonal system: (3 - 2 x_i) x_i - x_{i-1} - 2 x_{i+1} + 1 = 0.
void broydenRes(double* x, int n, double* f, void**)
{
    for (int i = 1; i <= n; ++i) {
        // Neighbours beyond either end count as 0. With all x = -1 the residual is -2 in row 1, -1
        // in the inner rows and -3 in row n.
        const double lo = i > 1 ? x[i - 1] : 0.0, hi = i < n ? x[i + 1] : 0.0;
        f[i] = (3.0 - 2.0 * x[i]) * x[i] - lo - 2.0 * hi + 1.0;
    }
}
// Band storage, ml = mu = 1: column 1 sub-diagonal, 2 diagonal, 3 super.
void broydenBandJac(double* x, int n, double** j, void**)
{
    for (int i = 1; i <= n; ++i) {
        // The first row has no sub-diagonal and the last no super-diagonal; those slots lie
        // outside the matrix and get 0.
        j[i][1] = i > 1 ? -1.0 : 0.0;
        j[i][2] = 3.0 - 4.0 * x[i];
        j[i][3] = i < n ? -2.0 : 0.0;
    }
}
void broydenDenseJac(double* x, int n, double** j, void**)
{
    for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= n; ++k) j[i][k] = 0.0;
        j[i][i] = 3.0 - 4.0 * x[i];
        if (i > 1) j[i][i - 1] = -1.0;
        if (i < n) j[i][i + 1] = -2.0;
    }
}

// F(x) = A x - b for a fixed regular 3 x 3 A; counts the Jacobian calls.
const double kA[3][3] = {{4, 1, 0}, {1, 3, 1}, {0, 2, 5}};
const double kB[3] = {1, 2, 3};
// Shared by the callbacks that increment it, across solvers and tests, so it must be set to 0
// right before a solve whose calls are counted.
int jacCalls = 0;
void linRes(double* x, int n, double* f, void**)
{
    for (int i = 1; i <= n; ++i) {
        f[i] = -kB[i - 1];
        for (int j = 1; j <= n; ++j) f[i] += kA[i - 1][j - 1] * x[j];
    }
}
void linJac(double*, int n, double** jac, void**)
{
    ++jacCalls;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) jac[i][j] = kA[i - 1][j - 1];
}
// The same A in band storage with ml = mu = 2 (column k is column i - 3 + k).
void linBandJac(double*, int n, double** jac, void**)
{
    ++jacCalls;
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= 5; ++k) {
            // Slot 3 is the diagonal. In row 1, slots 1 and 2 map to columns -1 and 0, which do
            // not exist, so the range test must come before kA is read.
            const int j = i - 3 + k;
            jac[i][k] = j >= 1 && j <= n ? kA[i - 1][j - 1] : 0.0;
        }
}
void twinRes(double* x, int, double* f, void**)
{
    // The Jacobian is [[1, 1], [2, 2]] at every x, with determinant 0, so no Newton step can be
    // solved for.
    f[1] = x[1] + x[2] - 1.0;
    f[2] = 2.0 * x[1] + 2.0 * x[2] - 2.0;  // the same equation again
}

// x1^2 + x2 = 3, x1 = 1: the Jacobian [[2 x1, 1], [1, 0]] has a zero that
// its LU factors (rows exchanged) do not; the callbacks write only the
// non-zero entries.
void zeroEntryRes(double* x, int, double* f, void**)
{
    f[1] = x[1] * x[1] + x[2] - 3.0;
    f[2] = x[1] - 1.0;
}
void zeroEntryDenseJac(double* x, int, double** j, void**)
{
    ++jacCalls;
    // j[2][2] is deliberately not written: the test relies on the solver presenting it as 0 at
    // each call.
    j[1][1] = 2.0 * x[1];
    j[1][2] = 1.0;
    j[2][1] = 1.0;
}
void zeroEntryBandJac(double* x, int, double** j, void**)  // ml = mu = 1
{
    ++jacCalls;
    // Slot 2 is the diagonal, so the unwritten zero is j[2][2] here too, next to the corner slots
    // j[1][1] and j[2][3] outside the matrix.
    j[1][2] = 2.0 * x[1];
    j[1][3] = 1.0;
    j[2][1] = 1.0;
}

// Largest |f_i| at x. The system size is x.size() - 1 because element 0 is padding, and fn gets a
// null user pointer, so it suits only residuals that ignore that argument.
double maxResidual(NLResidualFn fn, std::vector<double>& x)
{
    std::vector<double> f(x.size());
    fn(x.data(), static_cast<int>(x.size()) - 1, f.data(), nullptr);
    double m = 0;
    for (size_t i = 1; i < f.size(); ++i) m = std::max(m, std::fabs(f[i]));
    return m;
}

// Exposes the descent vector of the last iteration.
template <class Base>
class Probe : public Base {
public:
    // Base is a template parameter, so g is found only through this->. The reference stays tied to
    // the solver object and shows whatever its latest solve left there.
    const std::vector<double>& gradient() const { return this->g; }
};

// The error state is global and outlives a test, and a pending cancel ends a solve with -5;
// clearing it on both sides keeps tests independent of their order.
class NonLin : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

}  // namespace

TEST_F(NonLin, PowellBadlyScaledWithBothJacobians)
{
    for (bool analytic : {true, false}) {
        NLJacobiSolverDens s;
        s.Alloc(2, nullptr);
        s.SetUserDefinedRes(powellRes, nullptr);
        if (analytic) s.SetUserDefinedJac(powellJac, nullptr);
        std::vector<double> x = {0, 0, 1};
        // Starts as true so that the later EXPECT_FALSE proves NewtGlob wrote it.
        bool check = true;
        EXPECT_EQ(s.NewtGlob(x.data(), check), 1) << analytic;
        EXPECT_FALSE(check);
        EXPECT_NEAR(x[1], 1.098159e-5, 1e-10) << analytic;
        EXPECT_NEAR(x[2], 9.106146, 1e-5) << analytic;
        EXPECT_LT(maxResidual(powellRes, x), s.tolF);
    }
}

TEST_F(NonLin, BroydenTridiagonalBandMatchesDense)
{
    const int n = 20;
    int bw[2] = {1, 1};
    std::vector<std::vector<double>> results;
    // Variants 0 and 1 use band storage, 2 and 3 dense; the even ones register an analytic
    // Jacobian. Variant 0 is the reference for the other three.
    for (int variant = 0; variant < 4; ++variant) {
        std::vector<double> x(n + 1, -1.0);
        bool check = true;
        int rc;
        if (variant < 2) {
            NLJacobiSolverBand s;
            s.Alloc(n, bw);
            s.SetUserDefinedRes(broydenRes, nullptr);
            if (variant == 0) s.SetUserDefinedJac(broydenBandJac, nullptr);
            rc = s.NewtGlob(x.data(), check);
        } else {
            NLJacobiSolverDens s;
            s.Alloc(n, nullptr);
            s.SetUserDefinedRes(broydenRes, nullptr);
            if (variant == 2) s.SetUserDefinedJac(broydenDenseJac, nullptr);
            rc = s.NewtGlob(x.data(), check);
        }
        EXPECT_EQ(rc, 1) << variant;
        EXPECT_FALSE(check) << variant;
        EXPECT_LT(maxResidual(broydenRes, x), 1e-8) << variant;
        results.push_back(x);
    }
    for (int v = 1; v < 4; ++v)
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(results[v][i], results[0][i], 1e-9) << v << " " << i;
}

TEST_F(NonLin, BandKernelsAgreeWithFullMatrix)
{
    // A random 6 x 6 band (ml 2, mu 1) against plain dense arithmetic.
    const int n = 6, ml = 2, mu = 1, mm = ml + mu + 1;
    // Zeroed first, because the loop below fills only positions inside the band and the dense sums
    // read all of them.
    double full[7][7] = {};
    Array2d<double> band(1, n, 1, mm), al(1, n, 1, mm);
    double** a = band;
    unsigned seed = 7;
    // A fixed seed and wrapping unsigned arithmetic give the same entries on each run, from -1 to
    // 0.998.
    auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) % 1000 / 500.0 - 1.0; };
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= mm; ++k) {
            // The diagonal sits in slot ml + 1 = 3, where 3 is added, giving entries between 2 and
            // 3.998. Row 1, slot 1 maps to column -1 and stays 0.
            const int j = i - ml - 1 + k;
            a[i][k] = 0.0;
            if (j < 1 || j > n) continue;
            a[i][k] = full[i][j] = rnd() + (j == i ? 3.0 : 0.0);
        }
    double x[7] = {0, 1, -2, 3, 0.5, -1, 2}, ax[7], atx[7];
    Mbanmul(a, n, ml, mu, x, ax);
    MbanmulTrans(a, n, ml, mu, x, atx);
    for (int i = 1; i <= n; ++i) {
        double r = 0, rt = 0;
        for (int j = 1; j <= n; ++j) r += full[i][j] * x[j], rt += full[j][i] * x[j];
        EXPECT_NEAR(ax[i], r, 1e-14);
        EXPECT_NEAR(atx[i], rt, 1e-14);
    }
    int indx[7];
    double d;
    // Both products are checked before this call, since from here on a is passed to Mbanbks
    // together with al and indx as the factors.
    ASSERT_TRUE(Mbandec(a, n, ml, mu, al, indx, &d, true));
    double b[7];
    // The right-hand side is the A x computed above, so solving has to bring back x. It is copied
    // because Mbanbks puts the solution in b.
    for (int i = 1; i <= n; ++i) b[i] = ax[i];
    Mbanbks(a, n, ml, mu, al, indx, b);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(b[i], x[i], 1e-13);
}

TEST_F(NonLin, LinearSystemsConvergeInOneStep)
{
    int full[2] = {2, 2};
    for (int variant = 0; variant < 2; ++variant) {
        jacCalls = 0;
        std::vector<double> x(4, 0.0);
        bool check = true;
        int rc;
        if (variant == 0) {
            NLJacobiSolverDens s;
            s.Alloc(3, nullptr);
            s.SetUserDefinedRes(linRes, nullptr);
            s.SetUserDefinedJac(linJac, nullptr);
            rc = s.NewtGlob(x.data(), check);
        } else {
            NLJacobiSolverBand s;  // ml = mu = n - 1 holds the full matrix
            s.Alloc(3, full);
            s.SetUserDefinedRes(linRes, nullptr);
            s.SetUserDefinedJac(linBandJac, nullptr);
            rc = s.NewtGlob(x.data(), check);
        }
        EXPECT_EQ(rc, 1);
        EXPECT_FALSE(check);
        EXPECT_LT(maxResidual(linRes, x), 1e-12) << variant;
        // For a linear system the first full Newton step lands on the root, so a second Jacobian
        // call would mean that convergence was missed or the step was shortened.
        EXPECT_EQ(jacCalls, 1) << variant;
        // A start at the root touches neither the Jacobian nor the solve.
        if (variant == 0) {
            // A fresh solver, but x still holds the root found above, which makes this a start at
            // the solution.
            NLJacobiSolverDens s;
            s.Alloc(3, nullptr);
            s.SetUserDefinedRes(linRes, nullptr);
            s.SetUserDefinedJac(linJac, nullptr);
            jacCalls = 0;
            EXPECT_EQ(s.NewtGlob(x.data(), check), 1);
            EXPECT_EQ(jacCalls, 0);
        }
    }
}

TEST_F(NonLin, EntriesACallbackLeavesUnwrittenAreZero)
{
    // Newton's method with the true Jacobian: x1 is exact after one step, x2
    // after the second. Entries left over from the previous solve would make
    // it a wrong Jacobian and the iteration linear at best.
    int bw[2] = {1, 1};
    for (int variant = 0; variant < 2; ++variant) {
        jacCalls = 0;
        // From (3, 0), F = (6, 2) and J = [[6, 1], [1, 0]] give the step (-2, 6) to (1, 6). There
        // F = (4, 0) and J = [[2, 1], [1, 0]] give (0, -4), which reaches (1, 2) with two Jacobian
        // calls.
        std::vector<double> x = {0, 3.0, 0.0};
        bool check = true;
        int rc;
        if (variant == 0) {
            NLJacobiSolverDens s;
            s.Alloc(2, nullptr);
            s.SetUserDefinedRes(zeroEntryRes, nullptr);
            s.SetUserDefinedJac(zeroEntryDenseJac, nullptr);
            rc = s.NewtGlob(x.data(), check);
        } else {
            NLJacobiSolverBand s;
            s.Alloc(2, bw);
            s.SetUserDefinedRes(zeroEntryRes, nullptr);
            s.SetUserDefinedJac(zeroEntryBandJac, nullptr);
            rc = s.NewtGlob(x.data(), check);
        }
        EXPECT_EQ(rc, 1) << variant;
        EXPECT_FALSE(check) << variant;
        EXPECT_NEAR(x[1], 1.0, 1e-12) << variant;
        EXPECT_NEAR(x[2], 2.0, 1e-12) << variant;
        EXPECT_EQ(jacCalls, 2) << variant;
    }
}

TEST_F(NonLin, DescentVectorIsTheGradientOfHalfFSquared)
{
    // One iteration from x0 on the non-symmetric linear system: the descent
    // vector is A^T F(x0), not A F(x0), in both variants.
    const double x0[4] = {0, 1.0, -2.0, 0.5};
    double F[4];
    // The cast only satisfies the callback's signature; linRes reads x and does not write it. Here
    // F = (1, -6.5, -4.5).
    linRes(const_cast<double*>(x0), 3, F, nullptr);
    double want[4] = {0, 0, 0, 0}, wrong[4] = {0, 0, 0, 0};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            want[j] += kA[i - 1][j - 1] * F[i];
            wrong[i] += kA[i - 1][j - 1] * F[j];
        }
    double apart = 0;
    for (int j = 1; j <= 3; ++j) apart = std::max(apart, std::fabs(want[j] - wrong[j]));
    // Guards the test itself: want = (-2.5, -27.5, -29) and wrong = (-2.5, -23, -35.5) differ by
    // up to 6.5, so a transposed product cannot pass unnoticed.
    ASSERT_GT(apart, 1.0);
    int full[2] = {2, 2};
    Probe<NLJacobiSolverDens> d;
    d.Alloc(3, nullptr);
    d.SetUserDefinedRes(linRes, nullptr);
    d.SetUserDefinedJac(linJac, nullptr);
    Probe<NLJacobiSolverBand> b;
    b.Alloc(3, full);
    b.SetUserDefinedRes(linRes, nullptr);
    b.SetUserDefinedJac(linBandJac, nullptr);
    bool check;
    std::vector<double> x(x0, x0 + 4);
    ASSERT_EQ(d.NewtGlob(x.data(), check), 1);
    // The dense solve moved x to the root, so the start is restored; otherwise the band solver's
    // descent vector would not belong to x0.
    x.assign(x0, x0 + 4);
    ASSERT_EQ(b.NewtGlob(x.data(), check), 1);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(d.gradient()[j], want[j], 1e-12) << j;
        EXPECT_NEAR(b.gradient()[j], want[j], 1e-12) << j;
    }
}

TEST_F(NonLin, FailureCodes)
{
    bool check;
    double x[3] = {0, 0.3, 0.2};
    NLJacobiSolverDens unalloc;
    EXPECT_EQ(unalloc.NewtGlob(x, check), -3);

    NLJacobiSolverDens noRes;
    noRes.Alloc(2, nullptr);
    EXPECT_EQ(noRes.NewtGlob(x, check), -3);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    // Clears the error just provoked so that it cannot influence the solves that follow.
    zrerr().reset();

    NLJacobiSolverDens twin;
    twin.Alloc(2, nullptr);
    twin.SetUserDefinedRes(twinRes, nullptr);
    // The start (0.3, 0.2) gives F = (-0.5, -1), so the solver cannot stop at once as converged
    // and has to meet the singular matrix.
    EXPECT_EQ(twin.NewtGlob(x, check), -4);
    int bw[2] = {1, 1};
    NLJacobiSolverBand twinBand;
    twinBand.Alloc(2, bw);
    twinBand.SetUserDefinedRes(twinRes, nullptr);
    EXPECT_EQ(twinBand.NewtGlob(x, check), -4);

    NLJacobiSolverDens limited;
    limited.Alloc(2, nullptr);
    limited.SetUserDefinedRes(powellRes, nullptr);
    // With no iterations allowed, a start that is not a root must yield -2; a limit of 2 is still
    // too small for this system.
    limited.maxIts = 0;
    double p[3] = {0, 0, 1};
    EXPECT_EQ(limited.NewtGlob(p, check), -2);
    limited.maxIts = 2;
    EXPECT_EQ(limited.NewtGlob(p, check), -2);

    // Cancellation is seen after the first iteration.
    NLJacobiSolverDens cancelled(limited);
    // The copy takes over the size and residual function, so it needs no Alloc of its own. The
    // limit is raised so that -5 cannot be confused with running out of iterations.
    cancelled.maxIts = 200;
    double q[3] = {0, 0, 1};
    zrerr().set(ZRERR_CANCEL, "%s", "cancelled");
    EXPECT_EQ(cancelled.NewtGlob(q, check), -5);
}

TEST_F(NonLin, CopiesOwnTheirStorage)
{
    NLJacobiSolverDens a;
    a.Alloc(2, nullptr);
    a.SetUserDefinedRes(powellRes, nullptr);
    a.SetUserDefinedJac(powellJac, nullptr);
    NLJacobiSolverDens b(a);
    double x[3] = {0, 0.5, 2.0};
    a.CalcJacobMtx(x);
    b.CalcJacobMtx(x);
    // Compares the addresses of row 1, which would be equal if the copy shared its matrix with the
    // source.
    EXPECT_NE(a.GetJac()[1], b.GetJac()[1]);
    // The entry is 1e4 * x[2] with x[2] = 2, which shows that the copy also kept the Jacobian
    // callback.
    EXPECT_EQ(b.GetJac()[1][1], 2e4);
    EXPECT_EQ(b.GetSize(), 2);
}
