// The characteristic function, singular-value tracking and the polishing of
// a mode, on engines whose matrices have known singular points.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <type_traits>
#include <vector>

#include "mockmatrixengine.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgmodefind2d.h"
#include "tessolan/engines/wgstepsearch.h"
#include "tessolan/engines/wgsvtrack.h"

namespace {

using cx = std::complex<double>;

// Each test feeds small matrices with a worked-out answer to one layer of the mode search and
// compares what comes back. The lower layer turns a trial value into a matrix W and a single
// number (EvalW, EvalWClass) or into singular pairs carried from one matrix to the next (the wgSVD
// calls). The upper layer, FindRoot, wgVfindroot2 and StepSearchRoot, drives a mock engine through
// repeated builds until W is singular. The tests share the global error state zrerr and the global
// wgEvalType, so the fixture resets both before and after each test. Tests that provoke an error
// also reset it themselves before they go on.
class RootFinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A pending error makes EvalW return 1 without building a matrix, so an error left over
        // from elsewhere would spoil every value computed here.
        zrerr().reset();
        // With 0 the trial value is handed to the engine as it is; the tests choose their roots
        // directly on that scale.
        wgEvalType = 0;
        wgMsgLevel = 1;
    }
    void TearDown() override
    {
        // Several tests end with an error raised on purpose or by a failed search; it must not
        // reach the next test in the process.
        zrerr().reset();
        wgEvalType = 0;
    }
};

// ---------------------------------------------------------------- W

TEST_F(RootFinding, CharacteristicFunctionValues)
{
    // The field want doubles as a switch: exactly 1e-20 asks for a bound on the size of W, while
    // other values are compared directly.
    struct Row {
        const char* name;
        int n;
        std::vector<double> entries;  // row-major, at any x
        double want;
    };
    // The 3x3 row expands to 2*(3*4 - 1*1) - 1*(1*4 - 1*0) = 22 - 4 = 18. In the row of four ones,
    // elimination leaves 1 - 1*1 = 0 as the second pivot, and the result must then be tiny rather
    // than a division by zero.
    const Row rows[] = {
        {"1x1 gives its entry", 1, {-3.5}, -3.5},
        {"row exchange changes the sign", 2, {0, 1, 1, 0}, -1.0},
        {"zero first row gives 0", 2, {0, 0, 1, 2}, 0.0},
        {"pivot zero in elimination, no zero row: tiny", 2, {1, 1, 1, 1}, 1e-20},
        {"3x3 determinant", 3, {2, 1, 0, 1, 3, 1, 0, 1, 4}, 18.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The matrix counts from 1 and the vector from 0: for n = 3, W[2][1] reads entry (2-1)*3 +
        // 1 - 1 = 3. The row is captured by reference, which holds because the engine dies at the
        // end of the same loop pass.
        MockMatrixEngine<double> e(row.n, [&](Matrix<double>& W, double) {
            for (int i = 1; i <= row.n; ++i)
                for (int j = 1; j <= row.n; ++j) W[i][j] = row.entries[size_t((i - 1) * row.n + j - 1)];
        });
        // The 1.0 has no influence, since the fill function ignores its second argument.
        const double w = e.EvalW(1.0).ToDouble();
        // Comparing doubles for equality works here because both sides come from the same literal.
        if (row.want == 1e-20)
            EXPECT_LT(std::fabs(w), 1e-18);
        else
            EXPECT_NEAR(w, row.want, 1e-12 * std::max(1.0, std::fabs(row.want)));
        EXPECT_EQ(int(zrerr()), 0);
    }
}

TEST_F(RootFinding, TrialValueReachesTheEngineAsBetaSquared)
{
    // The wavelength is derived from k0 so that the factor between the two scales is a round k0^2
    // = 16.
    const double k0 = 4, lambda = 2 * M_PI / k0;
    MockMatrixEngine<double> e(
        1, [](Matrix<double>& W, double b2) { W[1][1] = b2; }, lambda);
    // In this mode the trial value is multiplied by k0^2 before the build: 2.25 * 16 = 36.
    wgEvalType = 1;
    e.EvalW(2.25);
    // An assertion that stops the test, because the next line indexes the list.
    ASSERT_EQ(e.lastBeta2.size(), 1u);
    EXPECT_NEAR(e.lastBeta2[0], 36.0, 1e-12);
    wgEvalType = 0;
    // The same engine is used again, so the second build is recorded at index 1, this time
    // unscaled.
    e.EvalW(2.25);
    EXPECT_DOUBLE_EQ(e.lastBeta2[1], 2.25);
}

TEST_F(RootFinding, PendingErrorGivesOneWithoutBuilding)
{
    // At 3.0 this matrix would give 3 - 7 = -4, so a result of 1 can only come from the error
    // path.
    MockMatrixEngine<double> e(1, [](Matrix<double>& W, double b2) { W[1][1] = b2 - 7; });
    zrerr().set("earlier failure\n");
    EXPECT_EQ(e.EvalW(3.0).ToDouble(), 1.0);
    EXPECT_EQ(e.builds, 0);
    // Without this reset the next call would stop at the old error and never get as far as the
    // build that raises the kill.
    zrerr().reset();
    // A kill raised by the build gives 1 as well, and the kill stays.
    e.failAfter = 0;
    EXPECT_EQ(e.EvalW(3.0).ToDouble(), 1.0);
    EXPECT_EQ(int(zrerr()), ZRERR_CANCEL);
}

TEST_F(RootFinding, ClassSelectionPicksOneClass)
{
    // An engine with two symmetry classes that notes which class was requested and builds a
    // different 1x1 matrix for each, so a wrong selection shows both in the flags and in the
    // value.
    struct Classes : MockMatrixEngine<double> {
        Classes() : MockMatrixEngine<double>(1, [](Matrix<double>&, double) {}) {}
        int SymmetryFactor(const wgZidodParms&) override { return 2; }
        void BuildWSym(Array1d<Matrix<double>>&, double b2, const Array1d<int>& sel, const wgZidodParms&) override
        {
            seen.assign({sel[1], sel[2]});
            // Storage is allocated on the first build and reused while the order stays n; the
            // entry below is written only after that.
            if (work.get_rows() != n) AllocWork();
            // At b2 = 3 class 2 gives 3 - 2 = 1 and class 1 gives 3 - 5 = -2, so the values differ
            // even in sign.
            work[1][1] = sel[2] ? b2 - 2 : b2 - 5;
            wReady = true;
        }
        std::vector<int> seen;
    } e;
    wgZidodParms zp;
    Array1d<Matrix<double>> ws;
    bigdouble W;
    // The fourth argument is the class wanted, counted from 1: class 2 becomes the flags {0, 1},
    // class 1 in the later call {1, 0}.
    EvalWClass<double>(W, e, 3.0, 2, 2, zp, ws);
    EXPECT_EQ(e.seen, (std::vector<int>{0, 1}));
    EXPECT_DOUBLE_EQ(W.ToDouble(), 1.0);
    EvalWClass<double>(W, e, 3.0, 1, 2, zp, ws);
    EXPECT_EQ(e.seen, (std::vector<int>{1, 0}));
    EXPECT_DOUBLE_EQ(W.ToDouble(), -2.0);
}

// ---------------------------------------------------------------- SVD tracking

Matrix<double> MatrixOf(int n, const std::vector<double>& v)
{
    // Copies a row-major list into a matrix indexed from 1; the list must hold at least n*n
    // numbers, as its length is not checked.
    Matrix<double> m(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m[i][j] = v[size_t((i - 1) * n + j - 1)];
    return m;
}

TEST_F(RootFinding, TrackingMatchesSingularPairs)
{
    const Matrix<double> W = MatrixOf(3, {4, 1, 0, 1, 3, 1, 0, 1, -2});
    wgSVDscratch<double> sc;
    Vector<double> change;

    wgSVDstateR st;
    // The first update of an empty state has no earlier vectors to compare with, which is reported
    // as a change of -1 for every index.
    wgSVDUpdate(st, change, W, sc);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(change[i], -1.0);
    const Vector<double> s0 = st.s;
    const Matrix<double> V0 = st.V;

    {
        SCOPED_TRACE("the same W again: no change, same order and values");
        // The blocks below that continue from this decomposition work on a copy of st, so they all
        // start from the same pairs and can be reordered.
        wgSVDstateR again = st;
        wgSVDUpdate(again, change, W, sc);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(change[i], 0.0, 1e-7);
            EXPECT_NEAR(again.s[i], s0[i], 1e-12);
        }
    }
    {
        SCOPED_TRACE("-W negates every tracked value");
        // Negation leaves the singular values' magnitudes alone. Because the pairs are continued
        // from the old state, the sign has to turn up in s instead.
        Matrix<double> mW = W;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) mW[i][j] = -W[i][j];
        wgSVDstateR neg = st;
        wgSVDUpdate(neg, change, mW, sc);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(neg.s[i], -s0[i], 1e-12);
    }
    {
        SCOPED_TRACE("projection of the decomposed matrix: stored values, no off-diagonal part");
        wgSVDstateR p = st;
        // The return value measures what lies off the diagonal when W is projected on the stored
        // vectors. For the matrix they were computed from, that is rounding only.
        const double off = wgSVDProject(p, W, sc, true);
        EXPECT_LT(off, 1e-13);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(p.s[i], s0[i], 1e-12);
    }
    {
        SCOPED_TRACE("order 1: the change stays 0");
        // With a single pair there is no other vector to turn towards, so going from 2 to -5
        // changes the signed value but not the vector.
        wgSVDstateR one;
        wgSVDUpdate(one, change, MatrixOf(1, {2.0}), sc);
        wgSVDUpdate(one, change, MatrixOf(1, {-5.0}), sc);
        EXPECT_EQ(change[1], 0.0);
        EXPECT_DOUBLE_EQ(one.s[1], -5.0);
    }
    {
        SCOPED_TRACE("swapped magnitudes stay on their own vectors");
        wgSVDstateR d;
        wgSVDUpdate(d, change, MatrixOf(2, {3, 0, 0, 1}), sc);
        // The order of the pairs is not assumed. The entries of V are 0 or 1 in magnitude here, so
        // 0.5 separates them, and 3 - big is the other of the indices 1 and 2.
        const int big = std::fabs(d.V[1][1]) > 0.5 ? 1 : 2;  // the index on e1
        // The entry on e1 drops from 3 to 1 while the one on e2 rises from 1 to 3. Sorting by
        // magnitude would exchange the two indices; tracking must keep each index on its vector.
        wgSVDUpdate(d, change, MatrixOf(2, {1, 0, 0, 3}), sc);
        EXPECT_NEAR(std::fabs(d.V[1][big]), 1.0, 1e-14);
        EXPECT_NEAR(std::fabs(d.s[big]), 1.0, 1e-14);
        EXPECT_NEAR(std::fabs(d.s[3 - big]), 3.0, 1e-14);
    }
    (void)V0;
}

TEST_F(RootFinding, TrackedValueChangesSignThroughAZero)
{
    // Eigenvalues {5, 3, 1} of Q diag Q^T - xI: tracked from x = 3.5 to 2.5
    // the value on the second eigenvector runs through 0 and turns negative.
    Matrix<double> Q;
    HouseholderQ(Q, {1, 2, -1});
    wgSVDscratch<double> sc;
    Vector<double> change;
    wgSVDstateR st;
    Matrix<double> W(3, 3);
    double sign = 0;
    // The values 3 - x run from -0.5 at k = 0 through 0 at k = 5 to 0.5 at k = 10. At k = 5 the
    // other two eigenvalues are 2 and -2, equal in magnitude, so their singular vectors are not
    // unique there; the checks follow column 2 only.
    for (int k = 0; k <= 10; ++k) {
        const double x = 3.5 - 0.1 * k;
        SymmetricWithEigenvalues(W, Q, {5, 3, 1}, x);
        wgSVDUpdate(st, change, W, sc);
        // The tracked value on Q's second column equals 3 - x with its sign.
        int j = 1;
        // Finds the index whose right vector lies along Q's second column. At most one can pass
        // 0.9, since two orthonormal vectors cannot both have more than 0.81 of their squared
        // length along one direction.
        for (int i = 1; i <= 3; ++i) {
            double o = 0;
            for (int r = 1; r <= 3; ++r) o += st.V[r][i] * Q[r][2];
            if (std::fabs(o) > 0.9) j = i;
        }
        // The overall sign of a pair is free, so it is taken once from the first step and then
        // held. If the first value is 0.5 while 3 - x is -0.5, sign becomes -1 and the value at k
        // = 10 must be -0.5; a plain singular value would stay positive and fail.
        if (k == 0) sign = (st.s[j] > 0) == (3 - x > 0) ? 1 : -1;
        EXPECT_NEAR(st.s[j], sign * (3 - x), 1e-9) << "x=" << x;
    }
}

TEST_F(RootFinding, PartialProjectionGivesTheChosenValuesOnly)
{
    // A state of Q diag(eig - x0) Q^T keeps Q's columns as its vectors, so
    // the matrix at another x projected on them has the values eig - x with
    // the state's signs.  The scan's step control asks for a few indices:
    // those must get their own values (not a neighbour's column) and the
    // others must keep what they held.
    Matrix<double> Q, W(5, 5), W2(5, 5);
    HouseholderQ(Q, {1, -2, 0.5, 3, -1});
    const std::vector<double> eig = {9, 7, 4, 2, 1};
    // At x = 0 the eigenvalues are positive and already in decreasing order, so pair i belongs to
    // eig[i - 1].
    SymmetricWithEigenvalues(W, Q, eig, 0.0);
    wgSVDscratch<double> sc;
    Vector<double> change;
    wgSVDstateR st;
    wgSVDUpdate(st, change, W, sc);
    ASSERT_EQ(zrerr(), 0);
    const double x = 2.5;
    SymmetricWithEigenvalues(W2, Q, eig, x);
    // The vector some is sized beforehand because the partial projection has to leave the entries
    // it was not asked for as they are.
    Vector<double> full, some(5);
    wgSVDProjectValues(st, W2, sc, full);
    // Every index gets its own marker, far from any true value, so an untouched entry, an
    // overwritten one and one copied from a neighbour can be told apart.
    for (int i = 1; i <= 5; ++i) some[i] = -100.0 * i;
    wgSVDProjectSome(st, W2, {2, 4, 5}, sc, some);
    for (int i = 1; i <= 5; ++i) {
        // The state's pair i belongs to eigenvalue eig(i) (values sorted
        // decreasing at x0 = 0); its sign is the product of the pair's.
        double sgn = 0;
        // For a symmetric matrix with distinct eigenvalue magnitudes the left vector is plus or
        // minus the right one, so this sum is close to 1 or -1.
        for (int r = 1; r <= 5; ++r) sgn += st.U[r][i] * st.V[r][i];
        // With x = 2.5 the differences are 6.5, 4.5, 1.5, -0.5 and -1.5, so the chosen indices 4
        // and 5 have also changed sign since the state was made.
        const double expect = (sgn > 0 ? 1 : -1) * (eig[size_t(i - 1)] - x);
        EXPECT_NEAR(full[i], expect, 1e-12) << "index " << i;
        if (i == 2 || i == 4 || i == 5)
            EXPECT_NEAR(some[i], expect, 1e-12) << "index " << i;
        else
            EXPECT_EQ(some[i], -100.0 * i) << "index " << i;
    }
    // No index: nothing is computed or changed; a bad index is refused.
    Vector<double> kept = some;
    wgSVDProjectSome(st, W2, {}, sc, some);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(some[i], kept[i]);
    // The order is 5, so 6 is the first index past the end.
    wgSVDProjectSome(st, W2, {6}, sc, some);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    zrerr().reset();
}

TEST_F(RootFinding, ComplexPairsKeepTheirPhaseAcrossSteps)
{
    // W(x) = A - x B with complex A whose singular vectors are far from
    // real: the value tracked by Update at x + h must continue the value
    // projected from the state at x (both are u^H W v of the same pair).
    const int n = 3;
    // The same A is formed at every call and only the diagonal shift depends on x, so neighbouring
    // steps differ by a small, smooth amount.
    auto build = [&](Matrix<cx>& W, double x) {
        W.alloc(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                // Real and imaginary parts vary at different rates over i and j, so the phases
                // differ from entry to entry and no common factor makes the matrix real.
                const cx a = cx(std::cos(1.3 * i + 0.7 * j), std::sin(0.9 * i * j + 0.4)) * (1.0 + 0.3 * i);
                W[i][j] = a - (i == j ? cx(x, 0.2 * x) : cx(0, 0));
            }
    };
    wgSVDscratch<cx> sc;
    Vector<double> change;
    wgSVDstateC st;
    Matrix<cx> W;
    build(W, 0.0);
    wgSVDUpdate(st, change, W, sc);
    // The fresh pairs give real positive values.
    for (int i = 1; i <= n; ++i) {
        EXPECT_GT(st.s[i].real(), 0);
        EXPECT_EQ(st.s[i].imag(), 0);
    }
    for (int k = 1; k <= 20; ++k) {
        const double x = 0.01 * k;
        build(W, x);
        // The copy must be taken before the update, which overwrites st: the projection needs the
        // vectors of the previous x together with the new W.
        wgSVDstateC proj = st;
        wgSVDProject(proj, W, sc, false);
        wgSVDUpdate(st, change, W, sc);
        for (int i = 1; i <= n; ++i) {
            SCOPED_TRACE("step " + std::to_string(k) + " index " + std::to_string(i));
            // Projection and decomposition agree to second order in the step.
            EXPECT_LT(std::abs(st.s[i] - proj.s[i]), 2e-3 * std::abs(st.s[i]) + 1e-4);
            // A large change would mean that an index had jumped to another pair instead of
            // following its own.
            EXPECT_LT(change[i], 0.2);
        }
    }
}

// The tracked pairs (with their signed or phased values) rebuild the matrix
// they were tracked on, real and complex, small and past the size where
// products go to the library.
template <class T>
void CheckRebuild(int n, double tol)
{
    auto build = [n](Matrix<T>& W, double x) {
        W.alloc(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                const double re = std::cos(1.3 * i + 0.7 * j) * (1.0 + 0.3 * i);
                T a;
                // The choice is made at compile time: a complex value does not convert to double,
                // so with an ordinary if the real instance would not compile.
                if constexpr (std::is_same<T, cx>::value)
                    a = cx(re, std::sin(0.9 * i * j + 0.4));
                else
                    a = re;
                W[i][j] = a - (i == j ? T(x) : T(0.0));
            }
    };
    wgSVDscratch<T> sc;
    Vector<double> change;
    // The state lives across the loop, so from the second step on its values carry signs or phases
    // from tracking, and the rebuilt matrix must account for them.
    wgSVDstateT<T> st;
    Matrix<T> W, R;
    for (int k = 0; k <= 6; ++k) {  // steps through sign changes of the values
        build(W, 0.4 * k);
        wgSVDUpdate(st, change, W, sc);
        ASSERT_EQ(int(zrerr()), 0);
        wgSVDRebuildW(R, st);
        // The sizes are confirmed before R is indexed up to n.
        ASSERT_EQ(R.get_rows(), n);
        ASSERT_EQ(R.get_cols(), n);
        double worst = 0;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) worst = std::max(worst, std::abs(R[i][j] - W[i][j]));
        EXPECT_LT(worst, tol) << "n " << n << " step " << k;
    }
}

TEST_F(RootFinding, TrackedStateRebuildsItsMatrix)
{
    // The factor 1 + 0.3*i reaches 13 in row 40, and each rebuilt entry sums 40 products, so the
    // larger case is allowed more absolute rounding error.
    const struct {
        int n;
        double tol;
    } cases[] = {{3, 1e-13}, {40, 1e-11}};
    for (const auto& c : cases) {
        CheckRebuild<double>(c.n, c.tol);
        CheckRebuild<cx>(c.n, c.tol);
    }
}

TEST_F(RootFinding, ExtrapolationErrorOfSmoothSamples)
{
    // A negative want stands for a result that must be clearly above zero; its exact size is not
    // checked. The functions are plain pointers, which lambdas without captures convert to.
    struct Row {
        const char* name;
        double (*f)(double);
        double want;
    };
    // Three points fix a parabola, so samples of degree 2 or less predict the fourth exactly. For
    // x^3 the prediction at 1.0 from the other three is off by 0.1*0.3*0.6 = 0.018 before any
    // scaling. The zero constant also catches a division by zero, because a NaN fails the
    // comparison.
    const Row rows[] = {
        {"straight line", [](double x) { return 3 * x - 1; }, 0.0},
        {"parabola", [](double x) { return 2 * x * x - x + 4; }, 0.0},
        {"zero constant", [](double) { return 0.0; }, 0.0},
        {"cubic is not exact", [](double x) { return x * x * x; }, -1.0},
    };
    // The gaps 0.1, 0.2 and 0.3 are unequal, so a formula that relied on even spacing would not
    // pass.
    const double xs[4] = {1.0, 0.9, 0.7, 0.4};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const double e = wgExtrapError(xs[0], xs[1], xs[2], xs[3], r.f(xs[0]), r.f(xs[1]), r.f(xs[2]), r.f(xs[3]));
        if (r.want >= 0)
            EXPECT_NEAR(e, r.want, 1e-12);
        else
            EXPECT_GT(e, 1e-3);
    }
}

// ---------------------------------------------------------------- polishing

TEST_F(RootFinding, SecantAndTrackingFindKnownRoots)
{
    {
        SCOPED_TRACE("1x1 x^2 - 2 from 1.3");
        MockMatrixEngine<double> e(1, [](Matrix<double>& W, double x) { W[1][1] = x * x - 2; });
        wgEval start(true);
        // The start carries the trial value and the engine's own solver parameters.
        start.SetEval(1.3, e.origsvp);
        const wgEval m = e.FindRoot(start, wgRootIterLimit, 0);
        // A solvid of 0 marks a search that found nothing; the value is meaningful only when it is
        // nonzero.
        ASSERT_NE(m.solverParms.solvid, 0) << zrerr().chars();
        EXPECT_NEAR(m.reval(), std::sqrt(2.0), 1e-12);
        EXPECT_EQ(e.finished, 1);
    }
    Matrix<double> Q;
    HouseholderQ(Q, {1, -2, 0.5});
    // The second pass moves the whole spectrum up by 200, where the same relative accuracy is a
    // larger absolute error; the tolerance grows from 1e-10 to about 2e-8.
    for (double shift : {0.0, 200.0}) {
        SCOPED_TRACE("3x3 A - xI, eigenvalues {5,3,1} + " + std::to_string(shift) + " from 2.9 + shift");
        MockMatrixEngine<double> e(3, [&](Matrix<double>& W, double x) {
            SymmetricWithEigenvalues(W, Q, {5 + shift, 3 + shift, 1 + shift}, x);
        });
        wgEval start(true);
        // This start is 0.1 from the middle eigenvalue and about 2 from the other two, so the
        // middle one is the root expected.
        start.SetEval(2.9 + shift, e.origsvp);
        const wgEval m = e.FindRoot(start, wgRootIterLimit, 0);
        ASSERT_NE(m.solverParms.solvid, 0) << zrerr().chars();
        EXPECT_NEAR(m.reval(), 3 + shift, 1e-10 * (1 + shift));
        Vector<double> v;
        m.getEvec(v);
        ASSERT_EQ(v.size(), 3);
        // The null vector is Q's second column: orthogonal to the others.
        for (int c : {1, 3}) {
            // In three dimensions a nonzero vector orthogonal to columns 1 and 3 must lie along
            // column 2; its length and sign are left open.
            double o = 0;
            for (int i = 1; i <= 3; ++i) o += v[i] * Q[i][c];
            EXPECT_NEAR(o, 0.0, 1e-10);
        }

        // Tracking only, from a start vector near column 2 and opposite in
        // sign: the result keeps the start vector's orientation.
        wgEval tstart(true);
        tstart.SetEval(2.95 + shift, e.origsvp);
        Vector<double> guess(3);
        // The guess is mostly minus column 2 with a 5 percent share of column 1, so it is close to
        // the null vector without being it.
        for (int i = 1; i <= 3; ++i) guess[i] = -Q[i][2] + 0.05 * Q[i][1];
        tstart.setEvec(guess);
        const wgEval t = e.FindRoot(tstart, wgRootIterLimit, wgFR_TRACK_ONLY);
        ASSERT_NE(t.solverParms.solvid, 0) << zrerr().chars();
        EXPECT_NEAR(t.reval(), 3 + shift, 1e-10 * (1 + shift));
        Vector<double> tv;
        t.getEvec(tv);
        double o = 0;
        for (int i = 1; i <= 3; ++i) o += tv[i] * guess[i];
        // If the orientation is kept, the result points along minus column 2 and the product with
        // the guess is positive; a flipped vector would make it negative.
        EXPECT_GT(o, 0);
    }
}

TEST_F(RootFinding, FlatOrMissingWIsNeverARoot)
{
    {
        SCOPED_TRACE("constant W");
        // Two samples of a constant have no difference, so a secant step has no slope to divide
        // by. Both finders must report no mode.
        MockMatrixEngine<double> e(1, [](Matrix<double>& W, double) { W[1][1] = 0.5; });
        wgEval start(true);
        start.SetEval(2.0, e.origsvp);
        EXPECT_EQ(e.FindRoot(start, wgRootIterLimit, 0).solverParms.solvid, 0);
        EXPECT_EQ(wgFind2DMode<double>(e, 2.0).solverParms.solvid, 0);
    }
    {
        SCOPED_TRACE("tracking without a start vector is an internal error");
        // The matrix does have a root at 1, so the failure comes from the missing vector and not
        // from the search.
        MockMatrixEngine<double> e(1, [](Matrix<double>& W, double x) { W[1][1] = x - 1; });
        wgEval start(true);
        start.SetEval(2.0, e.origsvp);
        EXPECT_EQ(e.FindRoot(start, wgRootIterLimit, wgFR_TRACK_ONLY).solverParms.solvid, 0);
        EXPECT_EQ(int(zrerr()), ZRERR_CODE);
        // The next block looks for its own message, so this error must be gone first.
        zrerr().reset();
    }
    {
        SCOPED_TRACE("engine without polishing");
        MockMatrixEngine<double> e(1, [](Matrix<double>& W, double x) { W[1][1] = x - 1; });
        e.origsvp.solvid = 0x105;  // no registry entry: the null entry, which does not polish
        wgEval start(true);
        EXPECT_EQ(e.FindRoot(start, wgRootIterLimit, 0).solverParms.solvid, 0);
        // Only part of the text is matched, which leaves the rest of the message free to change.
        EXPECT_NE(std::string(zrerr().chars()).find("this operation not available for"), std::string::npos);
        zrerr().reset();
    }
    {
        SCOPED_TRACE("a kill ends the search");
        MockMatrixEngine<double> e(1, [](Matrix<double>& W, double x) { W[1][1] = x * x - 2; });
        // Two builds succeed and the third raises the kill, so the search is interrupted after it
        // has begun.
        e.failAfter = 2;
        wgEval start(true);
        start.SetEval(1.3, e.origsvp);
        EXPECT_EQ(e.FindRoot(start, wgRootIterLimit, 0).solverParms.solvid, 0);
        EXPECT_EQ(int(zrerr()), ZRERR_CANCEL);
        zrerr().reset();
    }
}

TEST_F(RootFinding, ComplexRootsBySecantAndByTheBoxedFinder)
{
    const cx root(2.25, 0.01);
    MockMatrixEngine<cx> e(1, [&](Matrix<cx>& W, cx x) { W[1][1] = x - root; });
    {
        SCOPED_TRACE("boxed finder from r = (-0.1, 0.2)");
        cx x(2.0, 0.0);
        const wgEval m = wgVfindroot2(e, x, cx(-0.1, 0.2), 0.01);
        ASSERT_NE(m.solverParms.solvid, 0) << zrerr().chars();
        EXPECT_LT(std::abs(m.revalCx() - root), 1e-12);
    }
    {
        SCOPED_TRACE("FindRoot on the complex engine");
        wgEval start(true);
        // The start lies on the real axis and the root 0.01 above it, so the iteration has to move
        // into the complex plane.
        start.SetEval(cx(2.2, 0.0), e.origsvp);
        const wgEval m = e.FindRoot(start, wgRootIterLimit, 0);
        ASSERT_NE(m.solverParms.solvid, 0) << zrerr().chars();
        EXPECT_LT(std::abs(m.revalCx() - root), 1e-12);
    }
    {
        SCOPED_TRACE("a root within rounding of the real axis is stored real");
        // Near 2.25 neighbouring doubles are about 4e-16 apart, so an imaginary part of 1e-16 is
        // below the rounding of the real part; the stored value must be exactly real.
        MockMatrixEngine<cx> r(1, [](Matrix<cx>& W, cx x) { W[1][1] = x - cx(2.25, 1e-16); });
        wgEval start(true);
        start.SetEval(cx(2.2, 0.0), r.origsvp);
        const wgEval m = r.FindRoot(start, wgRootIterLimit, 0);
        ASSERT_NE(m.solverParms.solvid, 0);
        EXPECT_EQ(m.revalCx().imag(), 0.0);
    }
}

TEST_F(RootFinding, ComplexTrackingFollowsAFarFromRealNullVector)
{
    // W(x) = A - x I with A = S diag(3+0.2i, 1.5-0.1i, 0.5) S^-1 for a
    // complex S: the null vector at the middle eigenvalue is column 2 of S.
    const cx lam[3] = {cx(3, 0.2), cx(1.5, -0.1), cx(0.5, 0)};
    Matrix<cx> S(3, 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) S[i][j] = i == j ? cx(1, 0.5) : cx(0.3 * i, -0.4 * j);
    // A = S D S^-1, formed through the adjugate-free 3x3 inverse.
    Matrix<cx> Si = S;
    {
        auto m = [&](int i, int j) { return S[i][j]; };
        const cx det = m(1, 1) * (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) -
                       m(1, 2) * (m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1)) +
                       m(1, 3) * (m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1));
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                // Rows are picked from j and columns from i, which gives the transposed cofactors
                // an inverse needs. Stepping cyclically also supplies their signs: for i = 2, j =
                // 1 the rows are 2, 3 and the columns 3, 1, giving m23*m31 - m21*m33, which is
                // already the negated minor.
                const int r1 = j % 3 + 1, r2 = (j + 1) % 3 + 1, c1 = i % 3 + 1, c2 = (i + 1) % 3 + 1;
                Si[i][j] = (m(r1, c1) * m(r2, c2) - m(r1, c2) * m(r2, c1)) / det;
            }
    }
    MockMatrixEngine<cx> e(3, [&](Matrix<cx>& W, cx x) {
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                cx s = 0;
                // Adds up entry (i, j) of S diag(lam) S^-1; lam counts from 0 and the matrices
                // from 1.
                for (int k = 1; k <= 3; ++k) s += S[i][k] * lam[k - 1] * Si[k][j];
                W[i][j] = s - (i == j ? x : cx(0, 0));
            }
    });
    wgEval start(true);
    // The start is about 0.07 from the middle eigenvalue, while the other two are more than 0.9
    // away.
    start.SetEval(cx(1.45, -0.05), e.origsvp);
    Vector<cx> guess(3);
    // The factor i turns the phase of the exact null vector by 90 degrees. It is still a null
    // vector, so tracking must accept any phase.
    for (int i = 1; i <= 3; ++i) guess[i] = S[i][2] * cx(0, 1);
    start.setEvec(guess);
    const wgEval m = e.FindRoot(start, wgRootIterLimit, wgFR_TRACK_ONLY);
    ASSERT_NE(m.solverParms.solvid, 0) << zrerr().chars();
    EXPECT_LT(std::abs(m.revalCx() - lam[1]), 1e-10);
    Vector<cx> v;
    m.getEvec(v);
    // v is parallel to S's column 2: |<s2, v>| = |s2| |v|.
    cx dot = 0;
    double ns = 0, nv = 0;
    // By the Cauchy-Schwarz inequality |<s2, v>| reaches |s2| |v| only for parallel vectors, and
    // the absolute value removes the free phase.
    for (int i = 1; i <= 3; ++i) {
        dot += std::conj(S[i][2]) * v[i];
        ns += std::norm(S[i][2]);
        nv += std::norm(v[i]);
    }
    EXPECT_NEAR(std::abs(dot), std::sqrt(ns * nv), 1e-9);
}

// ---------------------------------------------------------------- step search

TEST_F(RootFinding, StepSearchFindsZerosAndIgnoresPoles)
{
    struct Row {
        const char* name;
        double betaSqMax;
        int remaining;
        size_t count;
    };
    // A remaining count of -1 sets no limit. The bound 3.2 still lies above the root at 3, so both
    // roots stay within reach when the upper end is lowered.
    const Row rows[] = {
        {"both roots", 1e3, -1, 2},
        {"upper end lowered to the guided bound", 3.2, -1, 2},
        {"one asked for", 1e3, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The grid samples the pole itself, where W is taken as very large.
        MockMatrixEngine<double> e(
            1, [](Matrix<double>& W, double x) { W[1][1] = x == 2.5 ? 1e30 : (x - 2) * (x - 3) / (x - 2.5); });
        e.betaSqMax = row.betaSqMax;
        std::vector<wgEval> found, known;
        wgZidodParms zp;
        StepSearchRoot<double>(found, known, 0.0, 3.5, 1.5, 1000, e, EvalWClass<double>, 0, 0, zp, row.remaining);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(found.size(), row.count);
        // W also changes sign across the pole: it is about 2.4 at x = 2.4 and about -2.4 at x =
        // 2.6. A sign change alone therefore does not prove a root.
        for (const wgEval& m : found) {
            EXPECT_GT(std::fabs(m.reval() - 2.5), 0.1);  // never the pole
            EXPECT_NEAR(std::fmin(std::fabs(m.reval() - 2), std::fabs(m.reval() - 3)), 0.0, 1e-10);
        }
        // The roots come in decreasing order. When a single one is asked for, the loop above
        // accepts either.
        if (row.count == 2) {
            EXPECT_NEAR(found[0].reval(), 3.0, 1e-10);
            EXPECT_NEAR(found[1].reval(), 2.0, 1e-10);
        }
        // The upper end seen by the engine is lowered to betaSqMax + 1e-6.
        double highest = -1e300;
        // The engine logs the value of each build, so the maximum shows how high the search really
        // sampled.
        for (double b : e.lastBeta2) highest = std::max(highest, b);
        EXPECT_LE(highest, std::min(3.5, row.betaSqMax + 1e-6) + 1e-12);
    }
}

TEST_F(RootFinding, StepSearchPassesDoubleTheGridUpToThePointLimit)
{
    // No root in [1.5, 3.5]: the passes start with 2, 3, 5, ..., 513 samples
    // and the search ends after the pass that leaves 1025.
    MockMatrixEngine<double> e(1, [](Matrix<double>& W, double x) { W[1][1] = x - 10; });
    std::vector<wgEval> found, known;
    wgZidodParms zp;
    StepSearchRoot<double>(found, known, 2.0, 3.5, 1.5, 1000, e, EvalWClass<double>, 0, 0, zp, -1);
    EXPECT_EQ(int(zrerr()), 0);
    EXPECT_TRUE(found.empty());
    // Each pass evaluates only the new midpoints: 2 + 1 + 2 + 4 + ... + 512 = 1025. Building old
    // samples again would push the count higher.
    EXPECT_EQ(e.builds, 1025);
    // A kill ends it at once.
    MockMatrixEngine<double> k(1, [](Matrix<double>& W, double x) { W[1][1] = x - 10; });
    k.failAfter = 50;
    StepSearchRoot<double>(found, known, 2.0, 3.5, 1.5, 0, k, EvalWClass<double>, 0, 0, zp, -1);
    EXPECT_EQ(int(zrerr()), ZRERR_CANCEL);
    // Fifty builds succeed and the 51st raises the kill; one more would mean that the search went
    // on after it.
    EXPECT_EQ(k.builds, 51);
    zrerr().reset();
}

}  // namespace
