// Small numerical kernels the mode solvers share: eigenvector
// normalisation, the real part of a complex vector, square matrix-vector
// products and diagonal scalings on row-pointer storage, the largest
// element size, and the text of a complex number for plot titles.
#ifndef TESSOLAN_ENGINES_WGKERNELS_H
#define TESSOLAN_ENGINES_WGKERNELS_H

#include <complex>
#include <string>

#include "zrcore/linalg/zrmatrix.h"

// Unit length with v[1] >= 0.  Nothing happens while an error is pending.
void wgNormaliseEvec(Vector<double>& v);
// Unit conjugated norm with the first non-zero component real and positive.
void wgNormaliseEvec(Vector<std::complex<double>>& v);
Vector<double> wgRealVector(const Vector<std::complex<double>>& v);

// Row-pointer storage: A[i][k] for i, k = 1..n; vectors 1-based.  Input and
// output are separate storage.
void wgMatVecMul(double* y, double* const* A, const double* x, int n);
void wgMatVecMul(std::complex<double>* y, std::complex<double>* const* A, const std::complex<double>* x, int n);
// B[i][j] = d[i] A[i][j]
void wgDiagTimesMatrix(double* const* B, const double* d, double* const* A, int n);
void wgDiagTimesMatrix(std::complex<double>* const* B, const std::complex<double>* d, std::complex<double>* const* A,
                       int n);
// B[i][j] = A[i][j] d[j]
void wgMatrixTimesDiag(double* const* B, double* const* A, const double* d, int n);
void wgMatrixTimesDiag(std::complex<double>* const* B, std::complex<double>* const* A, const std::complex<double>* d,
                       int n);

// Largest |Re| + |Im|; 0 when empty.
double wgMaxAbsComponent(const Vector<std::complex<double>>& v);
double wgMaxAbsElement(const Matrix<std::complex<double>>& M);

// "{%.8f,%.8f}" of the real and imaginary parts.  Returned by value: the
// text is safe to keep and to make on several threads.
std::string cxString(const std::complex<double>& z);

#endif
