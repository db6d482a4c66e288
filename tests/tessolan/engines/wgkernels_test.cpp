// The solvers' small kernels and the error function against independent
// references (the C library's erf and lgamma, hand-written products).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tessolan/engines/wgincgamma.h"
#include "tessolan/engines/wgkernels.h"
#include "zrcore/base/zrerror.h"

namespace {

using Cx = std::complex<double>;

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

// Builds a Vector from a list. Vector counts from 1, so the first value of the list goes to v[1].
template <class T>
Vector<T> Vec(std::initializer_list<T> values)
{
    Vector<T> v(static_cast<int>(values.size()));
    int i = 1;
    for (const T& x : values) v[i++] = x;
    return v;
}

TEST_F(KernelTest, EigenvectorNormalisation)
{
    // The vector is divided by its length, here 5, and its sign is chosen so that the first
    // nonzero component is positive: (-3, 4) becomes (-0.6, 0.8) and then (0.6, -0.8).
    const struct {
        const char* name;
        std::vector<double> in, out;
    } real[] = {{"(-3, 4)", {-3, 4}, {0.6, -0.8}},
                {"(0, -3, 4): only the first sign counts", {0, -3, 4}, {0, -0.6, 0.8}}};
    for (const auto& row : real) {
        SCOPED_TRACE(row.name);
        Vector<double> v(static_cast<int>(row.in.size()));
        for (int i = 1; i <= v.size(); ++i) v[i] = row.in[i - 1];
        wgNormaliseEvec(v);
        for (int i = 1; i <= v.size(); ++i) EXPECT_NEAR(v[i], row.out[i - 1], 1e-15);
    }
    // For complex vectors the phase takes the place of the sign: multiplying by -i makes the first
    // nonzero component i real and positive and turns 1 into -i. The length is sqrt(2).
    Vector<Cx> c = Vec<Cx>({0, Cx(0, 1), 1});
    wgNormaliseEvec(c);
    EXPECT_NEAR(std::abs(c[1]), 0, 1e-15);
    EXPECT_NEAR(std::abs(c[2] - Cx(1 / std::sqrt(2.0), 0)), 0, 1e-15);
    EXPECT_NEAR(std::abs(c[3] - Cx(0, -1 / std::sqrt(2.0))), 0, 1e-15);

    // A pending error leaves the vector alone.
    zrerr().set("earlier\n");
    Vector<double> keep = Vec<double>({-3, 4});
    wgNormaliseEvec(keep);
    EXPECT_EQ(keep[1], -3);
}

TEST_F(KernelTest, ProductsAndScalingsOnRowPointers)
{
    Matrix<Cx> A(3, 3), B(3, 3);
    // Element 0 of these arrays is padding, because the kernels count from 1 like the matrices.
    Cx x[4] = {0, Cx(1, 1), Cx(0, -2), 3}, d[4] = {0, 2, Cx(0, 1), -1}, y[4];
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) A(i, j) = Cx(i, j - 2);
    wgMatVecMul(y, A.get_rowtable(), x, 3);
    for (int i = 1; i <= 3; ++i) {
        Cx ref = 0;
        for (int k = 1; k <= 3; ++k) ref += A(i, k) * x[k];  // unconjugated
        EXPECT_NEAR(std::abs(y[i] - ref), 0, 1e-14);
    }
    wgDiagTimesMatrix(B.get_rowtable(), d, A.get_rowtable(), 3);
    // A diagonal on the left scales rows and one on the right scales columns. Element (2, 3)
    // separates the two, as d[2] is i and d[3] is -1.
    EXPECT_EQ(B(2, 3), d[2] * A(2, 3));
    wgMatrixTimesDiag(B.get_rowtable(), A.get_rowtable(), d, 3);
    EXPECT_EQ(B(2, 3), A(2, 3) * d[3]);
    // The measure is |re| + |im|, not the modulus: 3 - 4i counts as 7, ahead of the 5 from -5.
    EXPECT_EQ(wgMaxAbsComponent(Vec<Cx>({Cx(3, -4), -5})), 7);
    EXPECT_EQ(wgMaxAbsComponent(Vector<Cx>()), 0);
    EXPECT_EQ(wgMaxAbsElement(A), 3 + 1);
    EXPECT_EQ(cxString(Cx(1.5, -2)), "{1.50000000,-2.00000000}");
}

TEST_F(KernelTest, ErrorFunctionAndIncompleteGammaAgainstTheCLibrary)
{
    for (double x : {0.0, 0.1, 0.5, 1.0, 1.2, 2.0, 3.0, 4.5, 6.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(ERF(x), std::erf(x), 2e-7);
        EXPECT_EQ(ERF(-x), -ERF(x));
    }
    // For a = 1 the incomplete gamma function has the closed form 1 - exp(-x), which serves as the
    // reference.
    for (double x : {0.01, 0.7, 2.0, 5.0, 20.0}) EXPECT_NEAR(GAMMP(1, x), 1 - std::exp(-x), 1e-7) << x;
    for (double a : {0.5, 1.0, 2.0, 3.7, 10.0}) EXPECT_NEAR(LOGGAMMA(a), std::lgamma(a), 1e-9) << a;
    EXPECT_FALSE(zrerr());
    const struct {
        const char* name;
        double a, x;
    } bad[] = {{"a = 0", 0, 1}, {"x < 0", 1, -1}};
    for (const auto& row : bad) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GAMMP(row.a, row.x), 0);
        EXPECT_STREQ(zrerr().chars(), "Invalid arguments in routine GAMMP");
        // Cleared for each row, so that the second message is compared on its own.
        zrerr().reset();
    }
}

}  // namespace
