/*
 * Checks the zrml linear algebra and Fourier calls against answers found another way: direct sums,
 * closed forms, or matrices built from singular values chosen first. Matrices are row-major, and
 * many checks use strides larger than the row length, so that confusing a stride with a size gives
 * a wrong result. The templated checks run once for double and once for complex double; small
 * overloads or specialisations (mult, svdCall, cj, rndT) pick the matching library call or
 * arithmetic. Calls that overwrite their input are checked against a copy taken before the call.
 */
#include "zrcore/linalg/zrml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

using cd = std::complex<double>;

namespace {

// The fixed seed makes a full run repeatable, but the state is shared: a test run alone draws
// other numbers than after its neighbours, so tolerances must hold for any draw. The generator has
// no lock; the worker threads in FftFromManyThreads build their input from indices and must not
// call it.
std::mt19937 rng(2024);
double rnd() { return std::uniform_real_distribution<double>(-1, 1)(rng); }
// Only the double and cd specialisations have a body, so using another element type fails at link
// time.
template <class T>
T rndT();
template <>
double rndT<double>()
{
    return rnd();
}
template <>
cd rndT<cd>()
{
    // C++ leaves the order of the two calls open, so which draw becomes the real part can differ
    // between compilers.
    return cd(rnd(), rnd());
}

// Row-major r x c matrix with stride ld (padding filled with a marker).
template <class T>
std::vector<T> randomMatrix(int r, int c, int ld)
{
    // The block is r * ld elements, so the last row has its padding too. True product entries stay
    // near k in size, so a single padding value of 1e300 read by mistake swamps the result.
    std::vector<T> m(static_cast<size_t>(r) * ld, T(1e300));
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) m[i * ld + j] = rndT<T>();
    return m;
}

// Plain triple loop reference of op(A) op(B).
template <class T>
T refProduct(const std::vector<T>& A, int lda, bool tA, const std::vector<T>& B, int ldb, bool tB, int i, int j, int k)
{
    // Element (i, j) only. A transposed factor swaps its two indices: op(A)(i, l) is A[l * lda +
    // i], op(B)(l, j) is B[j * ldb + l]. The strides are always those of the matrix as stored, not
    // of its transpose.
    T s = T();
    for (int l = 0; l < k; ++l) s += (tA ? A[l * lda + i] : A[i * lda + l]) * (tB ? B[j * ldb + l] : B[l * ldb + j]);
    return s;
}

// Declared without a general body; the two specialisations below route to zrml_multd and
// zrml_multz.
template <class T>
void mult(T* C, int ldc, const T* A, int lda, char ta, const T* B, int ldb, char tb, int m, int n, int k);
template <>
void mult<double>(double* C, int ldc, const double* A, int lda, char ta, const double* B, int ldb, char tb, int m,
                  int n, int k)
{
    zrml_multd(C, ldc, A, lda, ta, B, ldb, tb, m, n, k);
}
template <>
void mult<cd>(cd* C, int ldc, const cd* A, int lda, char ta, const cd* B, int ldb, char tb, int m, int n, int k)
{
    zrml_multz(C, ldc, A, lda, ta, B, ldb, tb, m, n, k);
}

// The ASSERT macros leave the function at the first mismatch, which is why it has to return void.
template <class T>
void checkProducts()
{
    struct Case {
        int m, n, k;
    };
    // m*n = 30 takes the own kernel, 31 and above the library; k = 32 is one
    // full panel, 33 a full one plus a single term, 70 two full plus a short.
    const Case cases[] = {{5, 6, 7},   {1, 31, 3},   {31, 1, 4}, {6, 5, 32}, {3, 10, 33},
                          {2, 15, 70}, {40, 40, 33}, {1, 1, 1},  {7, 9, 5}};
    for (const Case& c : cases)
        for (char ta : {'N', 'T', 't'})
            for (char tb : {'N', 'T', 'x'}) {
                // The two letters follow different rules: for A everything but 'N' transposes, so
                // 't' does, while for B only 'T' transposes, so 'x' means plain.
                const bool tA = ta != 'N', tB = tb == 'T';
                // Shapes as stored, before op is applied. For {5, 6, 7} with ta = 'T' and tb =
                // 'N', A is 7 x 5 with stride 6, B is 7 x 6 with stride 8, and C is 5 x 6 with
                // stride 9.
                const int ar = tA ? c.k : c.m, ac = tA ? c.m : c.k;
                const int br = tB ? c.n : c.k, bc = tB ? c.k : c.n;
                const int lda = ac + 1, ldb = bc + 2, ldc = c.n + 3;
                const auto A = randomMatrix<T>(ar, ac, lda);
                const auto B = randomMatrix<T>(br, bc, ldb);
                const auto A0 = A, B0 = B;
                std::vector<T> C(static_cast<size_t>(c.m) * ldc, T(7));  // old contents never read
                mult<T>(C.data(), ldc, A.data(), lda, ta, B.data(), ldb, tb, c.m, c.n, c.k);
                for (int i = 0; i < c.m; ++i)
                    for (int j = 0; j < c.n; ++j)
                        ASSERT_NEAR(std::abs(C[i * ldc + j] - refProduct(A, lda, tA, B, ldb, tB, i, j, c.k)), 0, 1e-12)
                            << c.m << "x" << c.n << "x" << c.k << " " << ta << tb;
                for (int i = 0; i < c.m; ++i)  // padding of C untouched
                    for (int j = c.n; j < ldc; ++j) ASSERT_EQ(C[i * ldc + j], T(7));
                // The comparison covers the padding as well, so a write anywhere in either input
                // is caught.
                ASSERT_EQ(A, A0);
                ASSERT_EQ(B, B0);
            }
}

// y = A x by hand for a row-major matrix.
std::vector<double> naiveInverse3(const double a[9])
{
    // Expansion along the first row. There is no test for zero, so the matrix must be invertible;
    // the one used below gives 4 * 52 + 2 * 32 - 9 = 263, and the first entry of the inverse is 52
    // / 263.
    const double det =
        a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
    // Adjugate over the determinant.
    return {(a[4] * a[8] - a[5] * a[7]) / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
            (a[5] * a[6] - a[3] * a[8]) / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
            (a[3] * a[7] - a[4] * a[6]) / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det};
}

}  // namespace

TEST(Zrml, VersionAndBinding)
{
    EXPECT_EQ(zrml_version(), 9);
    EXPECT_NE(zrml_timingTable(), nullptr);
    const double a = 3, b = -2.5;
    double out = 0;
    // The product is both returned and stored through the last pointer. 3 * -2.5 is exact in
    // binary, so equality is a fair test.
    EXPECT_EQ(zrml_test1(&a, &b, &out), -7.5);
    EXPECT_EQ(out, -7.5);
}

TEST(Zrml, ProductsRealAgainstDirectSums) { checkProducts<double>(); }
TEST(Zrml, ProductsComplexAgainstDirectSums) { checkProducts<cd>(); }

TEST(Zrml, BlasStyleProductsAndDots)
{
    // A is 2 x 3 row-major.
    const double A[6] = {1, 2, 3, 4, 5, 6};
    const double x3[3] = {1, -1, 2}, x2[2] = {2, -1};
    double y2[2] = {10, 20}, y3[3] = {0, 0, 0};
    // The row sums are 5 and 11, giving 2 * 5 + 10 = 20 and 2 * 11 + 20 = 42. Small whole numbers
    // are exact in double, so these checks need no tolerance.
    zrml_dgemv(0, 2, 3, 2.0, A, 3, x3, 1, 1.0, y2, 1);  // y = 2 A x + y
    EXPECT_EQ(y2[0], 2 * (1 - 2 + 6) + 10);
    EXPECT_EQ(y2[1], 2 * (4 - 5 + 12) + 20);
    // The sizes still describe A as stored, 2 x 3; transposing makes x two long and y three long.
    zrml_dgemv(1, 2, 3, 1.0, A, 3, x2, 1, 0.0, y3, 1);  // y = A^T x
    EXPECT_EQ(y3[0], 2 - 4);
    EXPECT_EQ(y3[2], 6 - 6);

    // transA on a row-major A of k = 2 rows and m = 3 columns: C = A^T B.
    const double B[4] = {1, 0, 0, 1};
    // Left uninitialised: with beta = 0 the old contents must not enter the result. B is the
    // identity, so C is simply A transposed, row by row 1 4, 2 5, 3 6.
    double C[6];
    zrml_dgemm(1, 0, 3, 2, 2, 1.0, A, 3, B, 2, 0.0, C, 2);
    const double expect[6] = {1, 4, 2, 5, 3, 6};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(C[k], expect[k]);

    const cd za[2] = {cd(1, 1), cd(0, 2)}, zb[2] = {cd(2, 0), cd(1, -1)};
    cd dot;
    // The complex result comes back through the first argument. The sum is (2 + 2i) + (2 + 2i) = 4
    // + 4i; conjugating za would give -4i instead, so the two conventions cannot be confused.
    zrml_zdotu(&dot, 2, za, 1, zb, 1);
    EXPECT_EQ(dot, cd(1, 1) * cd(2, 0) + cd(0, 2) * cd(1, -1));  // no conjugation
    // With a step of 2 the nines are skipped: 1 * 3 + 2 * 4 = 11.
    const double dx[4] = {1, 9, 2, 9}, dy[2] = {3, 4};
    EXPECT_EQ(zrml_ddot(2, dx, 2, dy, 1), 11);

    const cd alpha(0, 1), beta(0, 0);
    const cd zA[4] = {cd(1, 0), cd(2, 0), cd(0, 1), cd(1, 1)};
    const cd zx[2] = {cd(1, 0), cd(0, 1)};
    cd zy[2];
    // The complex form takes alpha and beta by address, where the real one takes them by value.
    zrml_zgemv(0, 2, 2, &alpha, zA, 2, zx, 1, &beta, zy, 1);
    EXPECT_NEAR(std::abs(zy[0] - alpha * (cd(1, 0) + cd(0, 2))), 0, 1e-15);
    EXPECT_NEAR(std::abs(zy[1] - alpha * (cd(0, 1) + cd(1, 1) * cd(0, 1))), 0, 1e-15);
}

TEST(Zrml, TransposeAndConjugate)
{
    const double src[6] = {1, 2, 3, 4, 5, 6};  // 2 x 3
    double dst[3 * 4];
    // The counts are the source's columns, then its rows: 3, 2 for the 2 x 3 input. The target is
    // therefore 3 x 2 with stride 4, and its element (1, 0) is dst[4], not dst[2].
    zrml_transpose(dst, 4, src, 3, 3, 2);
    EXPECT_EQ(dst[0 * 4 + 1], 4);
    EXPECT_EQ(dst[2 * 4 + 0], 3);
    double sq[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Source and target are the same array here, so the swap must not lose elements it has yet to
    // move.
    zrml_transpose(sq, 3, sq, 3, 3, 3);
    EXPECT_EQ(sq[1], 4);
    EXPECT_EQ(sq[5], 8);
    cd z[4] = {cd(1, 1), cd(2, 2), cd(3, 3), cd(4, 4)};
    zrml_transposez(z, 2, z, 2, 2, 2);
    EXPECT_EQ(z[1], cd(3, 3));         // plain transpose
    // Columns come before rows here too, so 2, 1 means one row of two. z[2] starts the second row
    // and keeps the 2 + 2i that the transpose put there.
    zrml_conjugate(z, 2, z, 2, 2, 1);  // first row only
    EXPECT_EQ(z[0], cd(1, -1));
    EXPECT_EQ(z[2], cd(2, 2));
}

TEST(Zrml, InverseRealAgainstAdjugate)
{
    const double a[9] = {4, -2, 1, 3, 6, -4, 2, 1, 8};
    const std::vector<double> expect = naiveInverse3(a);
    double work[64];
    double inv[3 * 5];
    // The workspace size is given in bytes, not in doubles. The output stride 5 differs from the
    // input stride 3 to show that each is used for its own matrix.
    ASSERT_EQ(zrml_invd(inv, 5, a, 3, work, sizeof work, 3), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv[i * 5 + j], expect[i * 3 + j], 1e-15);

    double inplace[9];
    std::copy(a, a + 9, inplace);
    ASSERT_EQ(zrml_invd(inplace, 3, inplace, 3, work, sizeof work, 3), 0);  // Ainv is A
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(inplace[k], expect[k], 1e-15);

    // A singular matrix is reported by return value 1, as opposed to 3 for a workspace that is too
    // small.
    const double twoEqualRows[9] = {1, 2, 3, 1, 2, 3, 0, 1, 5};
    EXPECT_EQ(zrml_invd(inv, 3, twoEqualRows, 3, work, sizeof work, 3), 1);

    // Fewer than n/2 + 11 doubles: refused before anything is written.
    double untouched[9];
    std::fill(untouched, untouched + 9, -1.0);
    // The division is on integers, so 3 / 2 is 1: 11 doubles are refused with 3, and 12 are just
    // enough.
    EXPECT_EQ(zrml_invd(untouched, 3, a, 3, work, (3 / 2 + 10) * sizeof(double), 3), 3);
    for (double v : untouched) EXPECT_EQ(v, -1.0);
    EXPECT_EQ(zrml_invd(untouched, 3, a, 3, work, (3 / 2 + 11) * sizeof(double), 3), 0);
}

TEST(Zrml, InverseComplexAndLarge)
{
    const int n = 40;
    auto A = randomMatrix<cd>(n, n, n);
    for (int i = 0; i < n; ++i) A[i * n + i] += 4.0;  // well conditioned
    std::vector<cd> inv(static_cast<size_t>(n) * n);
    std::vector<double> work(257 * n + 1);
    ASSERT_EQ(zrml_invz(inv.data(), n, A.data(), n, work.data(), work.size() * sizeof(double), n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            cd s = 0;
            // Multiplying back replaces a reference inverse: row i of A times column j of the
            // result must give the identity.
            for (int l = 0; l < n; ++l) s += A[i * n + l] * inv[l * n + j];
            ASSERT_NEAR(std::abs(s - cd(i == j ? 1 : 0)), 0, 1e-12);
        }
    const cd sing[4] = {cd(1, 1), cd(2, 2), cd(1, 1), cd(2, 2)};
    cd out[4];
    EXPECT_EQ(zrml_invz(out, 2, sing, 2, work.data(), work.size() * sizeof(double), 2), 1);
}

TEST(Zrml, SvdOfADiagonalMatrix)
{
    const int n = 3;
    // The diagonal is out of order on purpose of the check: the values must come out as 3, 2, 1,
    // with the columns of U and V permuted to match.
    double a[9] = {1, 0, 0, 0, 3, 0, 0, 0, 2};
    double v[9], s[3];
    std::vector<double> work(515 * n);
    size_t bytes = work.size() * sizeof(double);
    ASSERT_EQ(zrml_svdd(a, 3, 1, v, 3, s, work.data(), &bytes, n), 0);
    EXPECT_NEAR(s[0], 3, 1e-15);
    EXPECT_NEAR(s[1], 2, 1e-15);
    EXPECT_NEAR(s[2], 1, 1e-15);
    const double orig[9] = {1, 0, 0, 0, 3, 0, 0, 0, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double r = 0;
            // The call has replaced a by U, and v holds V itself, not its transpose, so column l
            // of both belongs to s[l]. Checking the product rather than the vectors leaves the
            // sign of each pair free.
            for (int l = 0; l < 3; ++l) r += a[i * 3 + l] * s[l] * v[j * 3 + l];  // U diag(s) V^T
            EXPECT_NEAR(r, orig[i * 3 + j], 1e-14);
        }
    // One byte below the minimum, 12359 instead of 12360, must be refused with 3.
    size_t small = 515 * n * 8 - 1;
    EXPECT_EQ(zrml_svdd(a, 3, 1, v, 3, s, work.data(), &small, n), 3);
}

TEST(Zrml, SvdReconstructsRealAndComplexMatrices)
{
    const int n = 6, lda = 7, ldv = 8;
    {
        auto A = randomMatrix<double>(n, n, lda);
        const auto A0 = A;
        std::vector<double> V(static_cast<size_t>(n) * ldv), s(n), work(515 * n);
        size_t bytes = work.size() * sizeof(double);
        ASSERT_EQ(zrml_svdd(A.data(), lda, 1, V.data(), ldv, s.data(), work.data(), &bytes, n), 0);
        for (int i = 1; i < n; ++i) EXPECT_GE(s[i - 1], s[i]);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double r = 0, vtv = 0;
                for (int l = 0; l < n; ++l) {
                    r += A[i * lda + l] * s[l] * V[j * ldv + l];
                    vtv += V[l * ldv + i] * V[l * ldv + j];  // columns orthonormal
                }
                EXPECT_NEAR(r, A0[i * lda + j], 1e-13);
                EXPECT_NEAR(vtv, i == j ? 1 : 0, 1e-13);
            }
        // Singular values only: they agree with the full run.
        auto B = A0;
        std::vector<double> s2(n);
        // With wantU 0 and a null V only the values are asked for. The input is a fresh copy
        // because the full run overwrote A with U.
        ASSERT_EQ(zrml_svdd(B.data(), lda, 0, nullptr, 0, s2.data(), work.data(), &bytes, n), 0);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(s2[i], s[i], 1e-13);
    }
    {
        auto A = randomMatrix<cd>(n, n, lda);
        const auto A0 = A;
        std::vector<cd> V(static_cast<size_t>(n) * ldv), work(515 * n);
        std::vector<double> s(n);
        size_t bytes = work.size() * sizeof(cd);
        ASSERT_EQ(zrml_svdz(A.data(), lda, 1, V.data(), ldv, s.data(), work.data(), &bytes, n), 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                cd r = 0;
                // The complex V is also returned unconjugated, so the conjugate has to be taken
                // here; in the real case above the difference would not show.
                for (int l = 0; l < n; ++l) r += A[i * lda + l] * s[l] * std::conj(V[j * ldv + l]);  // U S V^H
                EXPECT_NEAR(std::abs(r - A0[i * lda + j]), 0, 1e-13);
            }
        size_t small = 515 * n * 16 - 1;
        EXPECT_EQ(zrml_svdz(A.data(), lda, 1, V.data(), ldv, s.data(), work.data(), &small, n), 3);
    }
}

// std::conj of a double returns a complex number, which would not convert back to T in the real
// instances; this overload keeps the type.
double cj(double x) { return x; }
cd cj(const cd& x) { return std::conj(x); }

// A matrix with chosen singular values: H1 diag(sigma) H2 with H1, H2
// Householder reflections (unitary by construction), row-major with stride ld.
template <class T>
std::vector<T> matrixWithSingularValues(const std::vector<double>& sigma, int ld)
{
    const int n = static_cast<int>(sigma.size());
    // Builds H = I - 2 u u^H / |u|^2 from a new random u at each call, so H1 and H2 differ. For u
    // = (1, 1), nn is 2 and H is 0 -1 over -1 0, which is its own inverse.
    auto reflector = [n]() {
        std::vector<T> u(n);
        double nn = 0;
        for (auto& x : u) {
            x = rndT<T>();
            nn += std::norm(x);
        }
        std::vector<T> H(static_cast<size_t>(n) * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) H[i * n + j] = T(i == j ? 1.0 : 0.0) - T(2.0 / nn) * u[i] * cj(u[j]);
        return H;
    };
    const auto H1 = reflector(), H2 = reflector();
    std::vector<T> A(static_cast<size_t>(n) * ld, T(1e300));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            T r = T();
            // sigma[l] scales column l of H1 before it meets row l of H2. The values may come in
            // any order, since reordering them only pairs them with other columns.
            for (int l = 0; l < n; ++l) r += H1[i * n + l] * sigma[l] * H2[l * n + j];
            A[i * ld + j] = r;
        }
    return A;
}

int svdCall(double* A, int lda, int wantU, double* V, int ldv, double* s, void* w, size_t* bytes, int n)
{
    return zrml_svdd(A, lda, wantU, V, ldv, s, w, bytes, n);
}
int svdCall(cd* A, int lda, int wantU, cd* V, int ldv, double* s, void* w, size_t* bytes, int n)
{
    return zrml_svdz(A, lda, wantU, V, ldv, s, w, bytes, n);
}

// The library's complex matrix-vector kernel may read a few elements beyond
// either end of the arrays it is given (reads only, values unused): the
// arrays handed to it here keep a margin so that such a read stays mapped.
template <class T>
struct Padded {
    static constexpr size_t kMargin = 8;
    // The margin goes on both sides, so an empty v still yields 16 mapped elements and a usable
    // data().
    explicit Padded(const std::vector<T>& v) : store(v.size() + 2 * kMargin, T(0.0))
    {
        std::copy(v.begin(), v.end(), store.begin() + kMargin);
    }
    // Computed at each call instead of stored, so a copied Padded points into its own store.
    T* data() { return store.data() + kMargin; }
    T& operator[](size_t i) { return store[i + kMargin]; }
    std::vector<T> store;
};

// One row of the table in checkSvdCases. ldv is 0 where no V is requested.
struct SvdCase {
    const char* name;
    int n, lda, ldv;
    bool wantU, withV;
    bool bigBlock;  // the block zrml_svdWorkBytes asks for, else the 515 n minimum
};

// Every combination of factors and both block sizes (which take different
// library drivers) must give the same decomposition of a matrix whose
// singular values are known: graded over eight decades, with a double one.
template <class T>
void checkSvdCases()
{
    const bool complexForm = sizeof(T) == sizeof(cd);
    const SvdCase cases[] = {
        {"small, U and V, minimum block", 6, 7, 8, true, true, false},
        {"small, U and V, full block", 6, 7, 8, true, true, true},
        {"U and V, minimum block", 150, 151, 152, true, true, false},
        {"U and V, full block", 150, 151, 152, true, true, true},
        {"V only, full block", 150, 150, 153, false, true, true},
        {"V only, minimum block", 150, 150, 153, false, true, false},
        {"U only, full block", 150, 152, 0, true, false, true},
        {"U only, minimum block", 150, 152, 0, true, false, false},
        {"values only", 150, 150, 0, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        std::vector<double> sigma(n);
        // Runs from 1 at k = 0 down to 1e-8 at k = n - 1. The division needs n of at least 2.
        for (int k = 0; k < n; ++k) sigma[k] = std::pow(10.0, -8.0 * k / (n - 1));
        // Copies the left neighbour, so the list stays in decreasing order: for n = 6, entries 2
        // and 3 are both 10^-3.2. Singular vectors of a repeated value are not unique, so the
        // checks below test relations between the factors and never compare vectors with a
        // reference.
        sigma[n / 2] = sigma[n / 2 - 1];
        std::vector<double> want = sigma;
        std::swap(want[0], want[n - 1]);  // the order handed in must not matter...
        const auto A0 = matrixWithSingularValues<T>(want, c.lda);
        Padded<T> A(A0), V(std::vector<T>(c.withV ? static_cast<size_t>(n) * c.ldv : 0));
        Padded<double> s(std::vector<double>(n, -1.0));
        const size_t minBytes = 515 * static_cast<size_t>(n) * sizeof(T);
        size_t bytes = c.bigBlock ? zrml_svdWorkBytes(n, complexForm) : minBytes;
        ASSERT_GE(bytes, minBytes);
        // The division rounds down, so the extra element keeps the block at least as long as the
        // byte count passed in.
        Padded<T> work(std::vector<T>(bytes / sizeof(T) + 1));
        ASSERT_EQ(svdCall(A.data(), c.lda, c.wantU, c.withV ? V.data() : nullptr, c.ldv, s.data(), work.data(), &bytes,
                          n),
                  0);
        // The tolerance is absolute, against a largest value of 1; for the smallest, 1e-8, it
        // still fixes about five digits.
        for (int k = 0; k < n; ++k) EXPECT_NEAR(s[k], sigma[k], 1e-13) << k;  // ...s comes out decreasing
        auto col = [](Padded<T>& M, int ld, int i, int j) { return M[i * ld + j]; };
        // The products of columns form a Hermitian matrix, so j starts at i. A failed ASSERT
        // leaves only this lambda, and the checks after it still run.
        auto checkOrthonormal = [&](Padded<T>& M, int ld) {
            for (int i = 0; i < n; ++i)
                for (int j = i; j < n; ++j) {
                    T d = T();
                    for (int l = 0; l < n; ++l) d += cj(col(M, ld, l, i)) * col(M, ld, l, j);
                    ASSERT_NEAR(std::abs(d - T(i == j ? 1.0 : 0.0)), 0, 1e-12) << i << "," << j;
                }
        };
        if (c.wantU) checkOrthonormal(A, c.lda);
        if (c.withV) checkOrthonormal(V, c.ldv);
        // A V = U S column by column; with only one factor, |A v_i| = s_i
        // (and |A^H u_i| = s_i).
        for (int i = 0; i < n && (c.wantU || c.withV); ++i) {
            double norm2 = 0;
            for (int r = 0; r < n; ++r) {
                T x = T();
                // x is component r of A v_i when V exists, otherwise of A^H u_i; the second reads
                // A0 by column and conjugates it.
                if (c.withV)
                    for (int l = 0; l < n; ++l) x += A0[r * c.lda + l] * V[l * c.ldv + i];
                else
                    for (int l = 0; l < n; ++l) x += cj(A0[l * c.lda + r]) * A[l * c.lda + i];
                if (c.wantU && c.withV) {
                    ASSERT_NEAR(std::abs(x - A[r * c.lda + i] * s[i]), 0, 1e-13) << r << "," << i;
                }
                norm2 += std::norm(x);
            }
            ASSERT_NEAR(std::sqrt(norm2), s[i], 1e-13) << i;
        }
    }
}

TEST(Zrml, SvdKnownSpectrumEveryFactorAndBlock) { checkSvdCases<double>(); }
TEST(Zrml, SvdKnownSpectrumEveryFactorAndBlockComplex) { checkSvdCases<cd>(); }

TEST(Zrml, SvdOfANonFiniteMatrixFailsWithEitherBlock)
{
    // Neither driver may report success on a NaN entry, and both block
    // sizes must report the same failure.
    const int n = 20;
    int rc[2];
    for (int big = 0; big < 2; ++big) {
        // Drawn anew in each round, so the two runs share only the place of the NaN, and equal
        // return codes cannot come from equal data.
        auto A = randomMatrix<double>(n, n, n);
        A[7 * n + 3] = std::nan("");
        std::vector<double> V(n * n), s(n);
        size_t bytes = big ? zrml_svdWorkBytes(n, 0) : 515 * n * sizeof(double);
        std::vector<double> work(bytes / sizeof(double) + 1);
        rc[big] = zrml_svdd(A.data(), n, 1, V.data(), n, s.data(), work.data(), &bytes, n);
        EXPECT_NE(rc[big], 0);
    }
    EXPECT_EQ(rc[0], rc[1]);
}

TEST(Zrml, LapackForwardsMapTheirOptionLetters)
{
    // Upper and lower bidiagonal forms of the same d, e differ in their right
    // singular vectors; 'u' must act as 'U' and any other letter as 'L'.
    auto run = [](char uplo) {
        // The routine works in place, so each run needs its own arrays. Starting vt as the
        // identity leaves the right singular vectors themselves in it.
        double d[2] = {3, 1}, e[1] = {2};
        double vt[4] = {1, 0, 0, 1}, work[8];
        int info = -99;
        _zrml_dbdsqr(uplo, 2, 2, 0, 0, d, e, vt, 2, nullptr, 1, nullptr, 1, work, &info);
        EXPECT_EQ(info, 0);
        return std::vector<double>(vt, vt + 4);
    };
    // Equality is exact because both letters must lead to the same computation. The upper form has
    // B^T B = 9 6 over 6 5, the lower one 13 2 over 2 1, so their singular vectors do differ.
    EXPECT_EQ(run('u'), run('U'));
    EXPECT_EQ(run('x'), run('L'));
    EXPECT_NE(run('U'), run('L'));

    // orgbr with 'q' forms Q, anything else P^T, from one bidiagonal reduction.
    const int n = 3;
    auto A = randomMatrix<double>(n, n, n);
    double d[3], e[3], tq[3], tp[3], w[256];
    int info = 0;
    _zrml_dgebrd(n, n, A.data(), n, d, e, tq, tp, w, 256, &info);
    ASSERT_EQ(info, 0);
    // The reduction leaves the reflectors for both factors in A, and forming a factor overwrites
    // them, so each of the four calls gets a copy.
    auto q1 = A, q2 = A, p1 = A, p2 = A;
    zrml_dorgbr('q', n, n, n, q1.data(), n, tq, w, 256, &info);
    zrml_dorgbr('Q', n, n, n, q2.data(), n, tq, w, 256, &info);
    zrml_dorgbr('z', n, n, n, p1.data(), n, tp, w, 256, &info);
    zrml_dorgbr('P', n, n, n, p2.data(), n, tp, w, 256, &info);
    EXPECT_EQ(q1, q2);
    EXPECT_EQ(p1, p2);
    EXPECT_NE(q1, p1);
}

TEST(Zrml, FftAgainstDirectDft)
{
    EXPECT_EQ(zrml_four1c(nullptr, 0, 1), 4);
    // A valid pointer with length 0 shows that the length alone is enough for the refusal.
    cd dummy[1];
    EXPECT_EQ(zrml_four1c(dummy, 0, 1), 4);
    for (int n : {1, 2, 5, 8, 12, 17}) {
        std::vector<cd> x(n);
        for (cd& v : x) v = rndT<cd>();
        for (int sign : {1, 0, -1}) {
            std::vector<cd> y = x;
            ASSERT_EQ(zrml_four1c(y.data(), n, sign), 0);
            const double dir = sign >= 0 ? -1.0 : 1.0;  // sign >= 0: exponent -2 pi i jk/n
            for (int k = 0; k < n; ++k) {
                cd s = 0;
                // The product begins with a double, so j * k / n is never an integer division. For
                // n = 2 the sums are x0 + x1 and x0 - x1.
                for (int j = 0; j < n; ++j) s += x[j] * std::polar(1.0, dir * 2 * M_PI * j * k / n);
                EXPECT_NEAR(std::abs(y[k] - s), 0, 1e-12) << "n " << n << " sign " << sign << " k " << k;
            }
        }
        std::vector<cd> r = x;  // forward then backward multiplies by n
        zrml_four1c(r.data(), n, 1);
        zrml_four1c(r.data(), n, -1);
        for (int j = 0; j < n; ++j) EXPECT_NEAR(std::abs(r[j] - double(n) * x[j]), 0, 1e-12);
    }
}

TEST(Zrml, FftFromManyThreads)
{
    // The planner is serialised; the transforms themselves run concurrently.
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own element, so the counters
    // need no lock.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &failures] {
            // The lengths run 16, 19, up to 37, so no two threads transform the same size.
            const int n = 16 + t * 3;
            std::vector<cd> x(n), y(n);
            for (int j = 0; j < n; ++j) x[j] = cd(j % 5, t - j % 3);
            for (int rep = 0; rep < 50; ++rep) {
                // The transforms work in place, so each repetition starts again from x.
                y = x;
                if (zrml_four1c(y.data(), n, 1) != 0) ++failures[t];
                zrml_four1c(y.data(), n, -1);
                for (int j = 0; j < n; ++j)
                    if (std::abs(y[j] - double(n) * x[j]) > 1e-10) ++failures[t];
            }
        });
    // The counters may be read only after the joins, and a thread object destroyed while still
    // joinable would end the program.
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}
