/*
 * Checks the matrix and vector templates, whose indices start at 1: storage layout, the structure
 * type that writes and operations leave behind, arithmetic, inversion, tensor rotation and raw
 * file transfer. Expected values are worked by hand or summed in plain loops that ignore the
 * structure type, so a shortcut for diagonal, triangular or zero operands is held against full
 * arithmetic. User errors land in the global zrerr() record, which the fixture clears before and
 * after each test. Misuse such as a bad index ends the process, so those checks run in a child
 * process.
 */
#include "zrcore/linalg/zrmatrix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>

#include "zrcore/base/zrerror.h"

// The child's standard output is joined to its standard error, because EXPECT_EXIT matches the
// pattern against standard error only. The statement must end the process with exit code 1;
// returning normally fails the test.
#define EXPECT_FATAL(stmt, regex) \
    EXPECT_EXIT(                  \
        {                         \
            dup2(2, 1);           \
            stmt;                 \
        },                        \
        ::testing::ExitedWithCode(1), regex)

using cd = std::complex<double>;

namespace {

// Fills row by row from a flat list, which must hold at least r * c values because its end is not
// checked. The type then follows from the positions written, not the values, so a full fill of a 3
// x 3 matrix counts as general even where it stores zeros.
template <class T>
Matrix<T> fromRows(int r, int c, std::initializer_list<T> v)
{
    Matrix<T> m(r, c, 0);
    auto it = v.begin();
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) m(i, j) = *it++;
    return m;
}

class MatrixTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

}  // namespace

TEST_F(MatrixTest, StorageRule)
{
    struct Case {
        int rows, cols, stride, expectStride, expectSize;
    };
    // The stride is the column count rounded up to even (3 gives 4, 5 gives 6) unless a larger one
    // is asked for: 7 is kept for three columns, while 3 is too small for five. The size is rows *
    // (stride + 1) * 8 bytes plus 15 to spare for 16-byte alignment, so the first case needs 135.
    const Case cases[] = {
        {3, 3, 0, 4, 3 * 5 * 8 + 15},
        {2, 4, 0, 4, 2 * 5 * 8 + 15},
        {2, 3, 7, 7, 2 * 8 * 8 + 15},
        {1, 5, 3, 6, 1 * 7 * 8 + 15},
    };
    for (const Case& c : cases) {
        Matrix<double> m(c.rows, c.cols, c.stride);
        EXPECT_EQ(m.get_stride(), c.expectStride);
        EXPECT_EQ(m.get_size(), c.expectSize);
        EXPECT_EQ(m.get_type(), ZRMAT_ZERO);
        EXPECT_EQ(reinterpret_cast<size_t>(m.get_block()) % 16, 0u);
        double** rt = m;
        EXPECT_EQ(&rt[c.rows][c.cols], &m(c.rows, c.cols));
        // The data pointer is laid out for indices from 1: element (i, j) lies at i * stride + j,
        // so with stride 4 element (3, 1) is at 13.
        EXPECT_EQ(&m.get_data()[c.rows * m.get_stride() + 1], &rt[c.rows][1]);
    }
    Matrix<double> m(3, 3, 0);
    m(2, 2) = 5;
    const double* block = m.get_block();
    m.alloc(3, 3, 0);  // same shape: block kept, zeroed
    EXPECT_EQ(m.get_block(), block);
    EXPECT_EQ(m(2, 2), 0.0);
    m.alloc(0, 3, 0);
    EXPECT_FALSE(m.alloced());
    EXPECT_EQ(m.get_type(), ZRMAT_GENERAL);
    EXPECT_EQ(m.get_rows(), 0);
}

TEST_F(MatrixTest, StructureTypeFollowsWrites)
{
    struct Case {
        std::vector<std::pair<int, int>> writes;
        int type;
    };
    // Each write can only widen the type: (1,1) makes a zero matrix diagonal, (3,2) then makes it
    // lower, and an element on the other side of the diagonal makes it general.
    const Case cases[] = {
        {{{2, 1}}, ZRMAT_LOWER},
        {{{2, 1}, {1, 2}}, ZRMAT_GENERAL},
        {{{1, 1}, {3, 3}}, ZRMAT_DIAGONAL},
        {{{1, 3}, {2, 2}}, ZRMAT_UPPER},
        {{{1, 1}, {3, 2}}, ZRMAT_LOWER},
        {{{2, 3}, {3, 1}}, ZRMAT_GENERAL},
        {{}, ZRMAT_ZERO},
    };
    for (const Case& c : cases) {
        Matrix<double> m(3, 3, 0);
        for (auto w : c.writes) m(w.first, w.second) = 1;
        EXPECT_EQ(m.get_type(), c.type);
        // Reading goes through a const reference, because the non-const operator hands out a
        // writable element and has to count as a write.
        const Matrix<double>& cm = m;
        (void)cm(3, 1);  // reading does not change it
        EXPECT_EQ(m.get_type(), c.type);
    }
    Matrix<double> m(2, 2, 0);
    m[1][2] = 0;  // row access may write anything
    EXPECT_EQ(m.get_type(), ZRMAT_GENERAL);
    m.zero();
    EXPECT_EQ(m.get_type(), ZRMAT_ZERO);
}

TEST_F(MatrixTest, ProductsHonourStructure)
{
    Matrix<double> d1(2, 2, 0), d2(2, 2, 0);
    d1(1, 1) = 2, d1(2, 2) = 3;
    d2(1, 1) = 5, d2(2, 2) = 7;
    const Matrix<double> dd = d1 * d2;
    EXPECT_EQ(dd.get_type(), ZRMAT_DIAGONAL);
    EXPECT_EQ(dd(1, 1), 10);
    EXPECT_EQ(dd(2, 2), 21);
    EXPECT_EQ(dd(1, 2), 0);

    const Matrix<double> z(2, 3, 0);
    const Matrix<double> g = fromRows<double>(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const Matrix<double> zg = z * g;
    EXPECT_EQ(zg.get_type(), ZRMAT_ZERO);
    EXPECT_EQ(zg.get_rows(), 2);
    EXPECT_EQ(zg.get_cols(), 4);

    const Matrix<double> a = fromRows<double>(2, 3, {1, 2, 3, 4, 5, 6});
    const Matrix<double> ag = a * g;  // written out by hand
    // For instance (1,1) is 1*1 + 2*5 + 3*9 = 38.
    const double expect[2][4] = {{38, 44, 50, 56}, {83, 98, 113, 128}};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(ag(i, j), expect[i - 1][j - 1]);
    EXPECT_EQ(ag.get_type(), ZRMAT_GENERAL);

    const Matrix<double> da = d1 * a;  // rows scaled
    EXPECT_EQ(da(2, 3), 18);
    EXPECT_EQ(da.get_type(), a.get_type());
    Matrix<double> d3(3, 3, 0);
    d3(1, 1) = 1, d3(2, 2) = 10, d3(3, 3) = 100;
    const Matrix<double> ad = a * d3;  // columns scaled
    EXPECT_EQ(ad(2, 3), 600);

    Matrix<double> l1(2, 2, 0), l2(2, 2, 0);
    l1(1, 1) = 1, l1(2, 1) = 2, l1(2, 2) = 3;
    l2(1, 1) = 4, l2(2, 1) = 5, l2(2, 2) = 6;
    const Matrix<double> ll = l1 * l2;
    EXPECT_EQ(ll.get_type(), ZRMAT_LOWER);
    EXPECT_EQ(ll(2, 1), 2 * 4 + 3 * 5);

    EXPECT_FATAL((void)(a * a), "code error in Matrix& operator\\*\\(Matrix &a, Matrix &b\\)");
}

// A matrix marked diagonal that is not square is an ordinary matrix to the
// products and the transpose: right values, right shape, no fatal index.
TEST_F(MatrixTest, RectangularDiagonalOperandsAreGeneral)
{
    auto rectDiag = [](int r, int c, double base) {
        Matrix<double> m(r, c, 0);
        m.SetDiagonal(base);
        for (int i = 1; i <= std::min(r, c); ++i) m(i, i) = base * i;
        m.set_type(ZRMAT_DIAGONAL);
        return m;
    };
    // Copies the values but marks them general, so the product of two copies cannot take a
    // shortcut for diagonal operands.
    auto general = [](const Matrix<double>& m) {
        Matrix<double> g(m.get_rows(), m.get_cols(), 0);
        for (int i = 1; i <= m.get_rows(); ++i)
            for (int j = 1; j <= m.get_cols(); ++j) g[i][j] = m(i, j);
        g.set_type(ZRMAT_GENERAL);
        return g;
    };
    struct Row {
        const char* name;
        int ar, ac, br, bc;
        bool aDiag, bDiag;
    };
    // In the first row diag(2, 4) with a third row of zeros meets diag(3, 6): the result is 3 x 2
    // with 6 and 24 on the diagonal. Scaling rows by a(3, 3) would read an element that does not
    // exist.
    const Row rows[] = {
        {"3x2 diagonal * 2x2 diagonal", 3, 2, 2, 2, true, true},
        {"2x3 diagonal * 3x2 diagonal", 2, 3, 3, 2, true, true},
        {"3x2 diagonal * 2x4 general", 3, 2, 2, 4, true, false},
        {"2x4 general * 4x3 diagonal", 2, 4, 4, 3, false, true},
        {"2x2 diagonal * 2x3 diagonal", 2, 2, 2, 3, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Matrix<double> a = row.aDiag ? rectDiag(row.ar, row.ac, 2) : Matrix<double>(row.ar, row.ac, 0);
        Matrix<double> b = row.bDiag ? rectDiag(row.br, row.bc, 3) : Matrix<double>(row.br, row.bc, 0);
        if (!row.aDiag)
            for (int i = 1; i <= row.ar; ++i)
                for (int j = 1; j <= row.ac; ++j) a(i, j) = i + 10 * j;
        if (!row.bDiag)
            for (int i = 1; i <= row.br; ++i)
                for (int j = 1; j <= row.bc; ++j) b(i, j) = i - j;
        // Both products come before the loop below, which reads a and b through the non-const
        // operator and so may change their type.
        const Matrix<double> r = a * b;
        const Matrix<double> expect = general(a) * general(b);
        ASSERT_EQ(r.get_rows(), row.ar);
        ASSERT_EQ(r.get_cols(), row.bc);
        for (int i = 1; i <= row.ar; ++i)
            for (int j = 1; j <= row.bc; ++j) {
                double sum = 0;
                for (int k = 1; k <= row.ac; ++k) sum += a(i, k) * b(k, j);
                EXPECT_EQ(r(i, j), sum) << i << "," << j;
                EXPECT_EQ(expect(i, j), sum);
            }
    }
    // Transpose keeps the shape rule; the matrix-vector product reads only
    // what exists.
    const Matrix<double> d = rectDiag(3, 2, 1);
    const Matrix<double> t = MatrixTranspose(d);
    EXPECT_EQ(t.get_rows(), 2);
    EXPECT_EQ(t.get_cols(), 3);
    EXPECT_EQ(t(2, 2), 2);
    EXPECT_EQ(t(1, 3), 0);
    const Matrix<double> z(3, 2, 0);
    EXPECT_EQ(MatrixTranspose(z).get_rows(), 2);
    // y[3] must come out as 0 without reading x[3], which does not exist; y[2] is 2 * 7 = 14.
    Vector<double> x(2);
    x[1] = 5, x[2] = 7;
    const Vector<double> y = d * x;
    ASSERT_EQ(y.size(), 3);
    EXPECT_EQ(y[1], 5);
    EXPECT_EQ(y[2], 14);
    EXPECT_EQ(y[3], 0);
}

TEST_F(MatrixTest, InverseAndDeterminant)
{
    Matrix<double> d(2, 2, 0);
    d(1, 1) = 2, d(2, 2) = 4;
    const Matrix<double> di = Invert(d);
    EXPECT_EQ(di.get_type(), ZRMAT_GENERAL);
    EXPECT_EQ(di(1, 1), 0.5);
    EXPECT_EQ(di(2, 2), 0.25);

    // A matrix with an exact integer inverse (determinant 1).
    const Matrix<double> a = fromRows<double>(3, 3, {2, 3, 1, 1, 2, 1, 1, 1, 1});
    const Matrix<double> ainv = Invert(a);
    const double expect[3][3] = {{1, -2, 1}, {0, 1, -1}, {-1, 1, 1}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ainv(i, j), expect[i - 1][j - 1], 1e-14);
    Matrix<double> acopy(a);
    // Along the first row: 2*(2-1) - 3*(1-1) + 1*(1-2) = 1.
    EXPECT_NEAR(acopy.Determinant(), 1.0, 1e-14);
    EXPECT_EQ(acopy.get_type(), ZRMAT_GENERAL);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);

    // Complex: A A^-1 = I.
    const Matrix<cd> c = fromRows<cd>(2, 2, {cd(1, 1), cd(2, 0), cd(0, -1), cd(3, 2)});
    const Matrix<cd> ci = Invert(c);
    const Matrix<cd> id = c * ci;
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_NEAR(std::abs(id(i, j) - cd(i == j ? 1 : 0)), 0, 1e-14);
    Matrix<cd> cc(c);
    // Worked out, (1+i)(3+2i) - 2*(-i) = 1 + 7i.
    EXPECT_NEAR(std::abs(cc.Determinant() - (cd(1, 1) * cd(3, 2) - cd(2, 0) * cd(0, -1))), 0, 1e-14);

    // The second row is twice the first, so 1*4 - 2*2 = 0. Inverting it sets the error record and
    // returns, while the determinant is simply 0.
    Matrix<double> singular = fromRows<double>(2, 2, {1, 2, 2, 4});
    (void)Invert(singular);
    EXPECT_NE(static_cast<int>(zrerr()), 0);
    EXPECT_NE(std::strstr(zrerr().chars(), "tried inverting singular matrix!\n"), nullptr);
    zrerr().reset();
    EXPECT_EQ(singular.Determinant(), 0.0);
}

TEST_F(MatrixTest, ZeroMatrixIsAUserError)
{
    Matrix<double> z(2, 2, 0);
    // The result is 1.0 and not 0, so only the error record tells a caller that the matrix was
    // zero; the singular matrix with entries above gives 0.
    EXPECT_EQ(z.Determinant(), 1.0);
    EXPECT_STREQ(zrerr().chars(), "zero matrix determinant!\n");
    zrerr().reset();
    const Matrix<double> zi = Invert(z);
    EXPECT_FALSE(zi.alloced());
    EXPECT_EQ(zi.get_type(), ZRMAT_GENERAL);
    EXPECT_STREQ(zrerr().chars(), "zero matrix inversion!\n");
}

TEST_F(MatrixTest, FatalErrors)
{
    // Indices run from 1 to the size, so 0 is as much out of bounds as 3 is in a matrix of two
    // rows. Element access by (i, j) reports itself under operator[].
    EXPECT_FATAL((Matrix<double>(2, 3, 0)(3, 1) = 0),
                 "error in Matrix<T>::operator\\[\\]\\. Index \\(3,1\\) out of bounds \\(2,3\\)");
    EXPECT_FATAL((Matrix<double>(2, 3, 0)(1, 0) = 0), "Index \\(1,0\\) out of bounds \\(2,3\\)");
    EXPECT_FATAL((Matrix<double>(2, 3, 0)[0]), "error in Matrix<T>::operator\\[\\]\\. Index 0 out of bounds \\(2\\)");
    EXPECT_FATAL((Matrix<double>().Determinant()), "code error 1 in inv\\(Smatrix\\)");
    EXPECT_FATAL((Matrix<double>(2, 3, 0).Determinant()), "code error 2 in inv\\(Matrix\\)");
    EXPECT_FATAL((void)Invert(Matrix<cd>(3, 2, 0)), "code error 2 in inv\\(Matrix\\)");
    EXPECT_FATAL((Vector<double>(2)[3] = 1), "Index 3 out of bounds \\(1,2\\)");
}

TEST_F(MatrixTest, CrystalCutsAndTensorOrientation)
{
    Matrix<double> m(3, 3, 0);
    SetCutOrientation(1, m);
    EXPECT_EQ(m.get_type(), ZRMAT_DIAGONAL);
    EXPECT_EQ(m(3, 3), -1);
    SetCutOrientation(0, m);
    EXPECT_EQ(m.get_type(), ZRMAT_GENERAL);
    EXPECT_EQ(m(1, 2), 1);
    EXPECT_EQ(m(2, 3), -1);
    EXPECT_EQ(m(3, 1), 1);
    EXPECT_EQ(m(1, 1), 0);
    // Cut number 7 has to leave a zero matrix, not the orientation set just before.
    SetCrystalCutMatrix(7, m);
    EXPECT_EQ(m.get_type(), ZRMAT_ZERO);

    // Orienting a diagonal tensor by the XCUT matrix permutes its axes:
    // R^-1 t R with R the permutation above.
    SetCutOrientation(0, m);
    double t[3][4] = {{1, 0, 0, 99}, {0, 2, 0, 99}, {0, 0, 3, 99}};
    OrientTensor(t, m);
    const Matrix<double> rinv = MatrixTranspose(m);  // orthogonal
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double e = 0;
            // The factor (k + 1) is the diagonal tensor entry 1, 2 or 3. Each column of m has one
            // entry of size 1, and its sign cancels by squaring, so the tensor becomes diag(3, 1,
            // 2).
            for (int k = 0; k < 3; ++k) e += rinv(i + 1, k + 1) * (k + 1) * m(k + 1, j + 1);
            EXPECT_NEAR(t[i][j], e, 1e-15);
        }
    EXPECT_EQ(t[0][3], 99);  // the fourth column is not used

    // The electro-optic table uses rows 1..6 and columns 1..3 of a 7 x 4
    // array (its rotation is checked in ElectroOpticTableRotatesAsRank3).
    double eo[7][4];
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 4; ++j) eo[i][j] = 100 + 10 * i + j;
    RotateEOCoefTable(eo, m);
    EXPECT_EQ(eo[0][1], 101);  // row 0 and column 0 untouched
    EXPECT_EQ(eo[2][0], 120);
}

// r_ijk written out in full from a contracted table, rotated index by index
// with a_il = (R^T)_il (the axis map the index tensor uses for an orthogonal
// R), straight from the definition.
TEST_F(MatrixTest, ElectroOpticTableRotatesAsRank3)
{
    // Maps a pair of axes counted from 0 to a table row 1..6; the order does not matter, so (1, 2)
    // and (2, 1) both give row 4.
    const int voigt[3][3] = {{1, 6, 5}, {6, 2, 4}, {5, 4, 3}};
    auto reference = [&](const double(&in)[7][4], const Matrix<double>& R, double(&out)[7][4]) {
        // Row 0 and column 0 come across by this copy alone. The two arrays have to be different
        // ones, because the sums go on reading in while out is being filled.
        std::memcpy(out, in, sizeof out);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) {
                    double s = 0;
                    for (int l = 0; l < 3; ++l)
                        for (int p = 0; p < 3; ++p)
                            for (int q = 0; q < 3; ++q)
                                s += R(l + 1, i + 1) * R(p + 1, j + 1) * R(q + 1, k + 1) * in[voigt[l][p]][q + 1];
                    out[voigt[i][j]][k + 1] = s;
                }
    };
    double base[7][4];
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 4; ++j) base[i][j] = (i >= 1 && j >= 1) ? 0.37 * i - 0.21 * j * j + 0.05 * i * j : -7;

    struct Case {
        const char* name;
        std::initializer_list<double> rows;
    };
    // Every matrix here has to be orthogonal, since the transpose is used to rotate back: the
    // first row of the last gives 0.1296 + 0.2304 + 0.64 = 1.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"90 degrees about z", {0, -1, 0, 1, 0, 0, 0, 0, 1}},
        {"axis cycle x->y->z", {0, 0, 1, 1, 0, 0, 0, 1, 0}},
        {"flip of z (det -1)", {1, 0, 0, 0, 1, 0, 0, 0, -1}},
        {"general rotation", {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix<double> R = fromRows<double>(3, 3, c.rows);
        double got[7][4], want[7][4];
        std::memcpy(got, base, sizeof got);
        RotateEOCoefTable(got, R);
        reference(base, R, want);
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], want[i][j], 1e-12) << i << "," << j;
        RotateEOCoefTable(got, MatrixTranspose(R));
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], base[i][j], 1e-12) << i << "," << j;
    }

    // A flip of one axis reverses the sign of every entry with an odd count
    // of that axis among ijk: with z flipped, r13 (pair 11, field z) and r33
    // change sign together, r22 (pair 22, field y) does not.
    double flip[7][4] = {};
    // r33 carries three z factors, (-1)^3 = -1, and r22 none.
    flip[1][3] = 9.6, flip[3][3] = 30.9, flip[2][2] = 6.8, flip[5][1] = 32.6;
    RotateEOCoefTable(flip, fromRows<double>(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, -1}));
    EXPECT_NEAR(flip[1][3], -9.6, 1e-14);
    EXPECT_NEAR(flip[3][3], -30.9, 1e-14);
    EXPECT_NEAR(flip[2][2], 6.8, 1e-14);
    EXPECT_NEAR(flip[5][1], -32.6, 1e-14);  // pair 13, field x: one z
}

TEST_F(MatrixTest, CoreOperationsForTheSolvers)
{
    const Matrix<cd> a = fromRows<cd>(2, 3, {cd(1, 1), 2, 3, 4, cd(0, 5), 6});
    const Matrix<cd> at = MatrixTranspose(a);
    EXPECT_EQ(at.get_rows(), 3);
    EXPECT_EQ(at(1, 2), 4.0);
    EXPECT_EQ(at(1, 1), cd(1, 1));  // no conjugation

    Vector<cd> x(3);
    x[1] = 1, x[2] = cd(0, 1), x[3] = 2;
    // y[1] is (1+i) + 2i + 6 = 7 + 3i and y[2] is 4 - 5 + 12 = 11.
    const Vector<cd> y = a * x;
    EXPECT_NEAR(std::abs(y[1] - (cd(1, 1) + cd(0, 2) + 6.0)), 0, 1e-14);
    EXPECT_NEAR(std::abs(y[2] - (4.0 + cd(0, 5) * cd(0, 1) + 12.0)), 0, 1e-14);

    Matrix<cd> d(3, 3, 0);
    d.SetDiagonal(cd(2, 0));
    EXPECT_EQ(d.get_type(), ZRMAT_DIAGONAL);
    EXPECT_EQ(d(2, 2), cd(2));
    EXPECT_EQ(d(1, 2), cd(0));
    d.SetDiagonal(cd(0));
    EXPECT_EQ(d.get_type(), ZRMAT_ZERO);
    Vector<cd> dv(2);
    dv[2] = 5;
    d.SetDiag(dv);
    EXPECT_EQ(d.get_rows(), 2);
    EXPECT_EQ(d.get_type(), ZRMAT_DIAGONAL);
    EXPECT_EQ(d(2, 2), cd(5));

    const Matrix<cd> s = cd(0, 1) * a;
    EXPECT_EQ(s(1, 1), cd(-1, 1));
    const Matrix<cd> sum = a + s - a;
    EXPECT_NEAR(std::abs(sum(2, 3) - cd(0, 6)), 0, 1e-15);

    const Vector<double> v1 = [] {
        Vector<double> v(2);
        v[1] = 1, v[2] = 2;
        return v;
    }();
    // For the second element 3*2 - 2 + (-2) = 2.
    const Vector<double> v2 = 3.0 * v1 - v1 + (-v1);
    EXPECT_EQ(v2[2], 2.0);
    Vector<double> resized(v1);
    resized.alloc(2);  // same size: zeroed in place
    EXPECT_EQ(resized[1], 0.0);
    resized.alloc(0);
    EXPECT_EQ(resized.size(), 0);
    EXPECT_EQ(resized.get_block(), nullptr);
}

TEST_F(MatrixTest, RawReadWriteRowByRow)
{
    Matrix<cd> a(2, 3, 0);  // stride 4: the padding is not written
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) a(i, j) = cd(i, j);
    FILE* f = tmpfile();
    a.write(f);
    EXPECT_EQ(ftell(f), 2 * 3 * 16);
    // A stream has to be repositioned between writing and reading.
    rewind(f);
    double raw[12];
    ASSERT_EQ(fread(raw, sizeof(double), 12, f), 12u);
    EXPECT_EQ(raw[0], 1);  // (1,1) real
    EXPECT_EQ(raw[1], 1);  // (1,1) imaginary
    // Without padding, element (i, j) starts at 2 * ((i - 1) * 3 + (j - 1)), so (2, 1) is at 6.
    // Written padding would push it to 8.
    EXPECT_EQ(raw[6], 2);  // (2,1) real
    EXPECT_EQ(raw[11], 3);
    rewind(f);
    // A different stride on reading shows that the file holds elements only. The count returned is
    // 2 * 3 = 6, and the type becomes general because the values read can be anything.
    Matrix<cd> b(2, 3, 8);
    EXPECT_EQ(b.read(f), 6);
    EXPECT_EQ(b(2, 3), cd(2, 3));
    EXPECT_EQ(b.get_type(), ZRMAT_GENERAL);
    Matrix<cd> none;
    EXPECT_EQ(none.read(f), 0);
    fclose(f);

    Vector<cd> v(2);
    v[1] = cd(1, 2);
    FILE* g = tmpfile();
    v.write(g);
    EXPECT_EQ(ftell(g), 32);
    fclose(g);
}
