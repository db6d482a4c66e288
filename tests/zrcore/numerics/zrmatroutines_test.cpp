#include "zrcore/numerics/zrmatroutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <type_traits>
#include <vector>
#include <algorithm>

#include "zrcore/base/zrerror.h"

using cd = std::complex<double>;

namespace {

class MatRoutines : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

std::mt19937 rng(14);
double rnd() { return std::uniform_real_distribution<double>(-1, 1)(rng); }
void fill(Matrix<double>& m)
{
    for (int i = 1; i <= m.get_rows(); ++i)
        for (int j = 1; j <= m.get_cols(); ++j) m(i, j) = rnd();
}
void fill(Matrix<cd>& m)
{
    for (int i = 1; i <= m.get_rows(); ++i)
        for (int j = 1; j <= m.get_cols(); ++j) m(i, j) = cd(rnd(), rnd());
}

// Largest |(A B - I)_ij| by plain loops.
template <class T>
double distanceFromIdentity(const Matrix<T>& a, const Matrix<T>& b, int n)
{
    double worst = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            T s = T();
            for (int k = 1; k <= n; ++k) s += a(i, k) * b(k, j);
            worst = std::max(worst, std::abs(s - T(i == j ? 1.0 : 0.0)));
        }
    return worst;
}

template <class T>
void checkRandomInverses()
{
    // Sizes on both sides of the stack/heap work-space limits; a padded
    // stride checks that strides are honoured.
    for (int n : {1, 3, 7, 8, 40}) {
        Matrix<T> a(n, n, n + 3);
        fill(a);
        Matrix<T> inv(n, n, 0);
        MatrixTInvertB(inv, a);
        EXPECT_EQ(int(zrerr()), 0) << n;
        EXPECT_LT(distanceFromIdentity(a, inv, n), 1e-12) << n;
        Matrix<T> inPlace(a);
        MatrixTInvertB(inPlace, inPlace);
        EXPECT_LT(distanceFromIdentity(a, inPlace, n), 1e-12) << n;
    }
}

}  // namespace

TEST_F(MatRoutines, RandomInversesRealAndComplex)
{
    checkRandomInverses<double>();
    checkRandomInverses<cd>();
    Matrix<double> four(1, 1);
    four(1, 1) = 4.0;
    MatrixTInvertB(four, four);
    EXPECT_DOUBLE_EQ(four(1, 1), 0.25);
}

TEST_F(MatRoutines, InverseErrors)
{
    Matrix<double> a(3, 3), r(3, 3);
    fill(a);
    for (int j = 1; j <= 3; ++j) a(2, j) = a(1, j);
    MatrixTInvertB(r, a);
    EXPECT_EQ(int(zrerr()), 1);
    EXPECT_STREQ(zrerr().chars(), "tried inverting singular matrix!\n");
    zrerr().reset();

    // A result too small to hold the inverse is refused, untouched.
    Matrix<double> small(2, 3);
    small(1, 1) = 7.0;
    fill(a);
    MatrixTInvertB(small, a);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_EQ(small(1, 1), 7.0);
    zrerr().reset();
    Matrix<double> notSquare(2, 3);
    MatrixTInvertB(r, notSquare);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

TEST_F(MatRoutines, SingularValueDecomposition)
{
    Matrix<double> a(2, 2), v(2, 2);
    a(1, 1) = 3;
    a(2, 1) = 4;
    a(2, 2) = 5;
    const Matrix<double> orig(a);
    Vector<double> s(2);
    MatrixTSVDB(a, s, v);
    ASSERT_EQ(int(zrerr()), 0);
    EXPECT_NEAR(s[1], std::sqrt(45.0), 1e-12);  // 6.7082039325
    EXPECT_NEAR(s[2], std::sqrt(5.0), 1e-12);   // 2.2360679775
    // U diag(s) V^T rebuilds the matrix.
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            double r = 0;
            for (int k = 1; k <= 2; ++k) r += a(i, k) * s[k] * v(j, k);
            EXPECT_NEAR(r, orig(i, j), 1e-12);
        }

    Matrix<double> d(2, 2), dv(2, 2);
    d(1, 1) = 1;
    d(2, 2) = 3;
    MatrixTSVDB(d, s, dv);
    EXPECT_NEAR(s[1], 3.0, 1e-14);
    EXPECT_NEAR(s[2], 1.0, 1e-14);

    // Complex: U diag(s) V^H rebuilds a random matrix; the complex-s form
    // gives the same values with zero imaginary parts.
    const int n = 12;  // beyond the stack work space of the complex form
    Matrix<cd> c(n, n), cv(n, n);
    fill(c);
    const Matrix<cd> corig(c);
    Matrix<cd> c2(c), cv2(n, n);
    Vector<double> cs(n);
    MatrixTSVDB(c, cs, cv);
    ASSERT_EQ(int(zrerr()), 0);
    double worst = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            cd r = 0;
            for (int k = 1; k <= n; ++k) r += c(i, k) * cs[k] * std::conj(cv(j, k));
            worst = std::max(worst, std::abs(r - corig(i, j)));
        }
    EXPECT_LT(worst, 1e-12);
    for (int k = 2; k <= n; ++k) EXPECT_GE(cs[k - 1], cs[k]);
    Vector<cd> zs(n);
    MatrixTSVDB(c2, zs, cv2);
    for (int k = 1; k <= n; ++k) {
        EXPECT_NEAR(zs[k].real(), cs[k], 1e-13);
        EXPECT_EQ(zs[k].imag(), 0.0);
    }
}

TEST_F(MatRoutines, SvdRefusesShortTargets)
{
    struct Case {
        int sLen, vRows, vCols;
    };
    for (const Case& k : {Case{2, 3, 3}, Case{3, 2, 3}, Case{3, 3, 2}}) {
        zrerr().reset();
        Matrix<double> a(3, 3), v(k.vRows, k.vCols);
        fill(a);
        Vector<double> s(k.sLen);
        MatrixTSVDB(a, s, v);
        EXPECT_EQ(int(zrerr()), ZRERR_CODE) << k.sLen << k.vRows << k.vCols;
    }
}

TEST_F(MatRoutines, ProductsAndShapes)
{
    Matrix<double> a(2, 3), b(3, 2), c;
    fill(a);
    fill(b);
    MatrixTMult(c, a, b);
    ASSERT_EQ(c.get_rows(), 2);
    ASSERT_EQ(c.get_cols(), 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            double r = 0;
            for (int k = 1; k <= 3; ++k) r += a(i, k) * b(k, j);
            EXPECT_NEAR(c(i, j), r, 1e-15);
        }
    // a^T (3 x 2 -> 2 x 3) times b^T (2 x 3 -> 3 x 2) ... with a 3 x 2 a.
    Matrix<cd> ta(3, 2), tb(3, 2), tc;
    fill(ta);
    fill(tb);
    MatrixTMult(tc, ta, 'T', tb, 'N');
    ASSERT_EQ(tc.get_rows(), 2);
    ASSERT_EQ(tc.get_cols(), 2);
    cd r = 0;
    for (int k = 1; k <= 3; ++k) r += ta(k, 2) * tb(k, 1);  // no conjugation
    EXPECT_NEAR(std::abs(tc(2, 1) - r), 0.0, 1e-15);

    // Inner dimensions that differ: internal error, c untouched.
    Matrix<double> bad(2, 3), keep(1, 1);
    keep(1, 1) = 9;
    MatrixTMult(keep, a, bad);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_EQ(keep.get_rows(), 1);
    EXPECT_EQ(keep(1, 1), 9.0);
    zrerr().reset();
    // The result may not be an operand.
    Matrix<double> sq(2, 2);
    fill(sq);
    MatrixTMult(sq, sq, sq);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

TEST_F(MatRoutines, DotProducts)
{
    Vector<cd> i1(1), i2(1);
    i1[1] = i2[1] = cd(0, 1);
    EXPECT_EQ(VectorTDotProd(i1, i2), cd(-1, 0));
    Vector<double> a(3), b(3), c(2);
    for (int k = 1; k <= 3; ++k) a[k] = k, b[k] = 2 * k;
    EXPECT_DOUBLE_EQ(VectorTDotProd(a, b), 28.0);
    EXPECT_EQ(VectorTDotProd(a, c), 0.0);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
}

TEST_F(MatRoutines, LuDecompositionAndSolve)
{
    Matrix<double> m(2, 2);
    m(1, 1) = 1, m(1, 2) = 2, m(2, 1) = 3, m(2, 2) = 4;
    int indx[3];
    double d = 0;
    ASSERT_TRUE(Mludcmp(m, 2, indx, &d, 1e-20, 0));
    EXPECT_EQ(indx[1], 2);
    EXPECT_EQ(indx[2], 2);
    EXPECT_EQ(d, -1.0);
    EXPECT_DOUBLE_EQ(m(1, 1), 3.0);
    EXPECT_DOUBLE_EQ(m(2, 1), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(m(2, 2), 2.0 / 3.0);

    // A zero row: false, matrix unchanged.
    Matrix<double> z(2, 2);
    z(1, 1) = 5, z(1, 2) = 6;
    const Matrix<double> zcopy(z);
    EXPECT_FALSE(Mludcmp(z, 2, indx, &d, 1e-20, 0));
    EXPECT_EQ(z(1, 1), zcopy(1, 1));
    EXPECT_EQ(z(1, 2), zcopy(1, 2));

    // Random complex system solved against its matrix.
    const int n = 6;
    Matrix<cd> a(n, n), lu;
    fill(a);
    lu = a;
    Vector<cd> b(n), x(n);
    for (int k = 1; k <= n; ++k) b[k] = cd(rnd(), rnd());
    x = b;
    int piv[n + 1];
    cd cdet;
    ASSERT_TRUE(Mludcmp(lu, n, piv, &cdet, 1e-20, 0));
    Mlubksb(lu, n, piv, x.get_data());
    for (int i = 1; i <= n; ++i) {
        cd s = 0;
        for (int j = 1; j <= n; ++j) s += a(i, j) * x[j];
        EXPECT_LT(std::abs(s - b[i]), 1e-13);
    }

    // diag(2, 4) with b = (2, 4) gives (1, 1); a pending error blocks it.
    Matrix<double> dg(2, 2);
    dg(1, 1) = 2, dg(2, 2) = 4;
    ASSERT_TRUE(Mludcmp(dg, 2, indx, &d, 1e-20, 0));
    double rhs[3] = {0, 2, 4};
    Mlubksb(dg, 2, indx, rhs);
    EXPECT_DOUBLE_EQ(rhs[1], 1.0);
    EXPECT_DOUBLE_EQ(rhs[2], 1.0);
    double blocked[3] = {0, 2, 4};
    zrerr().set("%s", "pending");
    Mlubksb(dg, 2, indx, blocked);
    EXPECT_EQ(blocked[1], 2.0);
    EXPECT_EQ(blocked[2], 4.0);
}

TEST_F(MatRoutines, DeterminantsAndTransposes)
{
    Matrix<double> m(2, 2);
    m(1, 1) = 1, m(1, 2) = 2, m(2, 1) = 3, m(2, 2) = 4;
    EXPECT_DOUBLE_EQ(ZRdeterminant(m, 2), -2.0);
    EXPECT_EQ(m(1, 1), 1.0);  // unchanged
    EXPECT_EQ(ZRdeterminant(m, 0), 1.0);

    Matrix<double> eq(3, 3);
    fill(eq);
    for (int j = 1; j <= 3; ++j) eq(3, j) = eq(1, j);
    EXPECT_NEAR(ZRdeterminant(eq, 3), 0.0, 1e-15);

    // Complex: det of a triangular matrix times a permutation, by hand.
    Matrix<cd> c(3, 3);
    c(1, 2) = cd(2, 1), c(2, 1) = cd(0, 3), c(3, 3) = cd(1, -1), c(2, 3) = 5.0;
    // Rows 1 and 2 exchanged give the upper triangle diag(3i, 2+i, 1-i).
    const cd expect = -cd(0, 3) * cd(2, 1) * cd(1, -1);
    EXPECT_LT(std::abs(ZRdeterminant(c, 3) - expect), 1e-14);

    Matrix<double> t(3, 3), t2(3, 3);
    fill(t);
    const Matrix<double> orig(t);
    Mtranspose2(t2, t, 3);
    Mtranspose(t, 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(t(i, j), orig(j, i));
            EXPECT_EQ(t2(i, j), orig(j, i));
        }
}

TEST_F(MatRoutines, InterfaceVersionIsCurrent)
{
    check_zrml_version();
    EXPECT_EQ(int(zrerr()), 0);
}

// ---- LU decomposition at every order, small (by hand) and large (library) ----

// Rebuilds P A from the compact factors and returns max |(L U)_ij - (P A)_ij|
// relative to the largest |a_ij| of A's row i: implicit pivoting promises
// accuracy relative to each row's own scale.
template <class T>
double factorResidual(const Matrix<T>& a, const Matrix<T>& lu, const int* indx, int n)
{
    Matrix<T> pa(a);
    for (int j = 1; j <= n; ++j)
        if (indx[j] != j)
            for (int k = 1; k <= n; ++k) std::swap(pa(j, k), pa(indx[j], k));
    double worst = 0.0;
    for (int i = 1; i <= n; ++i) {
        double rowMax = 0.0;
        for (int k = 1; k <= n; ++k) rowMax = std::max(rowMax, std::abs(pa(i, k)));
        for (int j = 1; j <= n; ++j) {
            T s = T();
            for (int k = 1; k <= std::min(i, j); ++k) s += (k == i ? T(1) : lu(i, k)) * lu(k, j);
            worst = std::max(worst, std::abs(s - pa(i, j)) / rowMax);
        }
    }
    return worst;
}

template <class T>
T randomEntry();
template <>
double randomEntry<double>()
{
    return rnd();
}
template <>
cd randomEntry<cd>()
{
    return cd(rnd(), rnd());
}

struct LuCase {
    const char* name;
    int n;
    int stridePad;    // row stride beyond n
    int scaleSpread;  // rows scaled by 2^k, |k| <= spread
};

const LuCase kLuCases[] = {
    {"order 1", 1, 0, 0},
    {"order 5", 5, 0, 0},
    {"order 15, last by hand", 15, 0, 0},
    {"order 16, first in the library", 16, 0, 0},
    {"order 33, padded rows", 33, 3, 0},
    {"order 64, rows scaled over 2^+-40", 64, 0, 40},
    {"order 130", 130, 1, 0},
    {"order 48, rows scaled over 2^+-400 (beyond the squared pivot test)", 48, 0, 400},
    {"order 256, power-of-two row stride", 256, 0, 0},
};

template <class T>
void checkLuCases()
{
    for (const LuCase& c : kLuCases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        Matrix<T> a(n, n, n + c.stridePad);
        fill(a);
        for (int i = 1; i <= n; ++i) a(i, i) += T(0.1);  // keep the test matrices away from singular
        Matrix<T> lu(a);
        std::vector<int> indx(n + 1);
        T d = T(0);
        ASSERT_TRUE(Mludcmp(lu, n, indx.data(), &d, 1e-20, 0));
        EXPECT_LT(factorResidual(a, lu, indx.data(), n), 1e-14 * n);
        int swaps = 0;
        for (int j = 1; j <= n; ++j) {
            EXPECT_GE(indx[j], j);
            EXPECT_LE(indx[j], n);
            swaps += indx[j] != j;
        }
        EXPECT_EQ(d, T(swaps % 2 ? -1.0 : 1.0)) << "parity of the exchanges";

        // Scaling a row by a power of two changes no pivot: the pivots are
        // chosen on each row's own scale.
        if (c.scaleSpread > 0) {
            Matrix<T> scaled(a);
            std::mt19937 pick(7);
            for (int i = 1; i <= n; ++i) {
                const double f =
                    std::ldexp(1.0, std::uniform_int_distribution<int>(-c.scaleSpread, c.scaleSpread)(pick));
                for (int j = 1; j <= n; ++j) scaled(i, j) *= f;
            }
            Matrix<T> slu(scaled);
            std::vector<int> sindx(n + 1);
            T sd = T(0);
            ASSERT_TRUE(Mludcmp(slu, n, sindx.data(), &sd, 1e-20, 0));
            EXPECT_EQ(sindx, indx);
            EXPECT_EQ(sd, d);
            EXPECT_LT(factorResidual(scaled, slu, sindx.data(), n), 1e-14 * n);
        }

        // Solve A x = b and check the residual against A itself.
        std::vector<T> b(n + 1), x(n + 1);
        for (int i = 1; i <= n; ++i) x[i] = b[i] = randomEntry<T>();
        Mlubksb(lu, n, indx.data(), x.data());
        double worst = 0.0;
        for (int i = 1; i <= n; ++i) {
            T s = T();
            for (int j = 1; j <= n; ++j) s += a(i, j) * x[j];
            worst = std::max(worst, std::abs(s - b[i]));
        }
        EXPECT_LT(worst, 1e-11);

        // The same factors in rows allocated one by one (no common stride).
        std::vector<std::vector<T>> rows(n + 1, std::vector<T>(n + 1));
        std::vector<T*> table(n + 1);
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) rows[i][j] = lu(i, j);
            table[i] = rows[i].data();
        }
        std::vector<T> y(b);
        Mlubksb(table.data(), n, indx.data(), y.data());
        for (int i = 1; i <= n; ++i) EXPECT_LT(std::abs(y[i] - x[i]), 1e-12 * (1 + std::abs(x[i])));
    }
}

TEST_F(MatRoutines, LuFactorsRebuildTheMatrixAndSolveIt)
{
    checkLuCases<double>();
    checkLuCases<cd>();
}

// The classical Crout elimination with implicit pivoting, written plainly
// (full sums, std::abs, >= so that the later of equal candidates wins): the
// pivots the blocked factorisation must reproduce.
template <class T>
void textbookCrout(std::vector<std::vector<T>>& a, int n, std::vector<int>& indx, double& d)
{
    std::vector<double> scale(n + 1);
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) big = std::max(big, std::abs(a[i][j]));
        scale[i] = 1.0 / big;
    }
    d = 1.0;
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i)
            for (int k = 1; k < i; ++k) a[i][j] -= a[i][k] * a[k][j];
        double big = 0.0;
        int imax = j;
        for (int i = j; i <= n; ++i) {
            for (int k = 1; k < j; ++k) a[i][j] -= a[i][k] * a[k][j];
            if (scale[i] * std::abs(a[i][j]) >= big) {
                big = scale[i] * std::abs(a[i][j]);
                imax = i;
            }
        }
        if (imax != j) {
            std::swap(a[imax], a[j]);
            d = -d;
            scale[imax] = scale[j];
        }
        indx[j] = imax;
        for (int i = j + 1; i <= n; ++i) a[i][j] /= a[j][j];
    }
}

// Orders that span several panels and levels of the blocked factorisation
// (and one with a padded stride): the same row exchanges, the same parity
// and the same factors as the textbook elimination.  Entries drawn from a
// few small integers, with equal candidates set in the first column, where
// both compute them exactly: the last of them must win there.
template <class T>
void checkAgainstTextbook()
{
    struct Case {
        int n, pad;
        bool integers;
    };
    for (const Case& c : {Case{17, 0, false}, Case{40, 0, false}, Case{75, 2, false}, Case{128, 0, false},
                          Case{40, 0, true}, Case{96, 1, true}}) {
        const int n = c.n;
        SCOPED_TRACE(testing::Message() << "n = " << n << (c.integers ? ", integer entries" : ""));
        std::mt19937 g(static_cast<unsigned>(n));
        std::uniform_int_distribution<int> small(-2, 2);
        std::uniform_real_distribution<double> u(-1, 1);
        auto draw = [&]() -> T {
            if constexpr (std::is_same<T, cd>::value) {
                const double re = u(g);
                return cd(re, u(g));
            } else {
                return u(g);
            }
        };
        Matrix<T> a(n, n, n + c.pad);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) a(i, j) = c.integers ? T(small(g) + (i == j ? 7 : 0)) : draw();
        // Random rows whose largest entry lies in the first column would all
        // offer the candidate 1, a tie that only rounding breaks; keep the
        // first column below the rest.
        if (!c.integers)
            for (int i = 1; i <= n; ++i) a(i, 1) *= 0.5;
        // Every third row's largest entry in the first column: candidates of
        // exactly 1 there, all others at most 2/5.
        int lastTied = 0;
        if (c.integers)
            for (int i = 1; i <= n; i += 3) a(i, 1) = T(9.0), lastTied = i;
        std::vector<std::vector<T>> ref(n + 1, std::vector<T>(n + 1));
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) ref[i][j] = a(i, j);
        std::vector<int> refIndx(n + 1);
        double refD = 0.0;
        textbookCrout(ref, n, refIndx, refD);

        Matrix<T> lu(a);
        std::vector<int> indx(n + 1);
        T d = T(0);
        ASSERT_TRUE(Mludcmp(lu, n, indx.data(), &d, 1e-20, 0));
        if (c.integers) {
            EXPECT_EQ(refIndx[1], lastTied);
            EXPECT_EQ(indx[1], lastTied) << "the last of equal candidates";
        } else {
            EXPECT_EQ(indx, refIndx);
            EXPECT_EQ(d, T(refD));
            double worst = 0.0;
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) worst = std::max(worst, std::abs(lu(i, j) - ref[i][j]));
            EXPECT_LT(worst, 1e-11);
        }
    }
}

TEST_F(MatRoutines, LuPivotsAsTheTextbookElimination)
{
    checkAgainstTextbook<double>();
    checkAgainstTextbook<cd>();
}

// A row whose large entry lies elsewhere does not win the pivot: on its own
// scale (10 against 1e6) its candidate is small.  Plain partial pivoting
// would take it.
TEST_F(MatRoutines, LuPivotsOnEachRowsOwnScale)
{
    for (int n : {2, 20}) {
        SCOPED_TRACE(n);
        Matrix<double> a(n, n);
        for (int i = 3; i <= n; ++i) a(i, i) = 1.0;
        a(1, 1) = 10, a(1, 2) = 1e6, a(2, 1) = 1, a(2, 2) = 1;
        std::vector<int> indx(n + 1);
        double d = 0;
        ASSERT_TRUE(Mludcmp(a, n, indx.data(), &d, 1e-20, 0));
        EXPECT_EQ(indx[1], 2);
        EXPECT_EQ(d, -1.0);
        EXPECT_EQ(a(1, 1), 1.0);
        EXPECT_DOUBLE_EQ(a(2, 1), 10.0);
        EXPECT_DOUBLE_EQ(a(2, 2), 1e6 - 10);
    }
}

// An exactly zero pivot (a zero column): mode 1 reports it, any other mode
// puts tiny in its place and goes on, and the determinant is 0; a zero row
// leaves the matrix unchanged at every order.
TEST_F(MatRoutines, LuZeroPivotsAndZeroRowsAtEveryOrder)
{
    for (int n : {6, 24}) {
        SCOPED_TRACE(n);
        Matrix<double> a(n, n);
        fill(a);
        for (int i = 1; i <= n; ++i) a(i, 3) = 0.0;
        std::vector<int> indx(n + 1);
        double d = 0;
        Matrix<double> m1(a);
        EXPECT_FALSE(Mludcmp(m1, n, indx.data(), &d, 1e-20, 1));
        Matrix<double> m0(a);
        ASSERT_TRUE(Mludcmp(m0, n, indx.data(), &d, 1e-20, 0));
        EXPECT_EQ(m0(3, 3), 1e-20);
        for (int i = 4; i <= n; ++i) EXPECT_EQ(m0(i, 3), 0.0);
        EXPECT_EQ(ZRdeterminant(a, n), 0.0);

        Matrix<cd> z(n, n);
        fill(z);
        for (int j = 1; j <= n; ++j) z(n - 1, j) = 0.0;
        const Matrix<cd> zcopy(z);
        std::vector<int> zi(n + 1);
        cd zd;
        EXPECT_FALSE(Mludcmp(z, n, zi.data(), &zd, 1e-20, 0));
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) EXPECT_EQ(z(i, j), zcopy(i, j));
    }
}

// Determinant of a row-permuted triangular matrix: the product of its
// diagonal times the sign of the permutation, at both orders.
TEST_F(MatRoutines, DeterminantOfPermutedTriangle)
{
    for (int n : {7, 40}) {
        SCOPED_TRACE(n);
        Matrix<cd> t(n, n);
        cd expect = 1.0;
        for (int i = 1; i <= n; ++i) {
            t(i, i) = cd(1.0 + 0.01 * i, 0.5 - 0.02 * i);
            expect *= t(i, i);
            for (int j = i + 1; j <= n; ++j) t(i, j) = cd(rnd(), rnd());
        }
        // A cyclic shift of the rows by one: n - 1 transpositions.
        Matrix<cd> p(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) p(i % n + 1, j) = t(i, j);
        if ((n - 1) % 2) expect = -expect;
        EXPECT_LT(std::abs(ZRdeterminant(p, n) - expect), 1e-12 * std::abs(expect));
    }
}
