/*
 * Vector and matrix helpers, in real and complex versions, that index from 1 throughout. The
 * normalisers fix the sign or phase as well as the length, so that an eigenvector, defined only up
 * to a factor, comes out in one repeatable form.
 */
#include "tessolan/engines/wgkernels.h"

#include <cmath>
#include <cstdio>

#include <cblas.h>

#include "zrcore/base/zrerror.h"

using Cx = std::complex<double>;

void wgNormaliseEvec(Vector<double>& v)
{
    if (zrerr() || v.size() == 0) return;
    double s = 0;
    for (int i = 1; i <= v.size(); ++i) s += v[i] * v[i];
    double r = std::sqrt(s);
    // A negative divisor scales and flips the sign in one pass: (-3, 4) is divided by -5 and
    // becomes (0.6, -0.8).
    if (v[1] < 0) r = -r;
    for (int i = 1; i <= v.size(); ++i) v[i] /= r;
}

void wgNormaliseEvec(Vector<Cx>& v)
{
    if (zrerr() || v.size() == 0) return;
    const int n = v.size();
    double s = 0;
    for (int i = 1; i <= n; ++i) s += std::norm(v[i]);
    int i0 = n;
    for (int i = 1; i <= n; ++i)
        if (std::abs(v[i]) != 0) {
            i0 = i;
            break;
        }
    // c holds the norm times the phase of the first non-zero component. For (0, 3i, 4) it is 5i,
    // which gives (0, 0.6, -0.8i).
    const Cx c = (std::sqrt(s) * v[i0]) / std::abs(v[i0]);
    for (int i = 1; i <= n; ++i) v[i] /= c;
}

Vector<double> wgRealVector(const Vector<Cx>& v)
{
    Vector<double> r(v.size());
    for (int i = 1; i <= v.size(); ++i) r[i] = v[i].real();
    return r;
}

// Row-pointer storage need not be one block, so the products go row by
// row through the BLAS dot product.
void wgMatVecMul(double* y, double* const* A, const double* x, int n)
{
    // BLAS counts from the pointer it is given, so the + 1 skips the unused entry 0 of the row and
    // of x.
    for (int i = 1; i <= n; ++i) y[i] = cblas_ddot(n, A[i] + 1, 1, x + 1, 1);
}

void wgMatVecMul(Cx* y, Cx* const* A, const Cx* x, int n)
{
    // The unconjugated product is needed here; the conjugated one would give conj(A) x.
    for (int i = 1; i <= n; ++i) cblas_zdotu_sub(n, A[i] + 1, 1, x + 1, 1, &y[i]);
}

void wgDiagTimesMatrix(double* const* B, const double* d, double* const* A, int n)
{
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) B[i][j] = d[i] * A[i][j];
}

void wgDiagTimesMatrix(Cx* const* B, const Cx* d, Cx* const* A, int n)
{
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) B[i][j] = d[i] * A[i][j];
}

void wgMatrixTimesDiag(double* const* B, double* const* A, const double* d, int n)
{
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) B[i][j] = A[i][j] * d[j];
}

void wgMatrixTimesDiag(Cx* const* B, Cx* const* A, const Cx* d, int n)
{
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) B[i][j] = A[i][j] * d[j];
}

// The sum |Re| + |Im| avoids a square root and lies between |z| and 1.42 |z|: 3 + 4i counts as 7,
// not 5.
double wgMaxAbsComponent(const Vector<Cx>& v)
{
    double m = 0;
    for (int i = 1; i <= v.size(); ++i) m = std::max(m, std::fabs(v[i].real()) + std::fabs(v[i].imag()));
    return m;
}

double wgMaxAbsElement(const Matrix<Cx>& M)
{
    double m = 0;
    if (!M.alloced()) return 0;
    for (int i = 1; i <= M.get_rows(); ++i)
        for (int j = 1; j <= M.get_cols(); ++j) m = std::max(m, std::fabs(M(i, j).real()) + std::fabs(M(i, j).imag()));
    return m;
}

std::string cxString(const Cx& z)
{
    char buf[96];
    // Eight fixed decimals show a part below 5e-9 in size as zero.
    std::snprintf(buf, sizeof buf, "{%.8f,%.8f}", z.real(), z.imag());
    return buf;
}
