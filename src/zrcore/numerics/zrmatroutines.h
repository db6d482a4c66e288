// Dense matrix routines on Matrix<T>, Vector<T> and 1-based row-pointer
// matrices: inversion, singular value decomposition, products, dot products,
// LU decomposition with back-substitution, transposition and determinants,
// for double and std::complex<double>.
//
// Inversion, SVD and products are thin adapters over the zrml interface: they
// check shapes, prepare work space and hand the row-major storage over.  The
// LU routines, transpositions and determinants are computed here.  Problems
// the user can cause go to the calling thread's error record; inconsistent
// arguments (shapes that do not fit) are internal errors (CodeError).
#ifndef ZRCORE_NUMERICS_ZRMATROUTINES_H
#define ZRCORE_NUMERICS_ZRMATROUTINES_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include "zrcore/linalg/zrmatrix.h"

// Version of the linear-algebra interface these routines are written for.
constexpr int kRequiredZrmlVersion = 9;

// Sets "Wrong version of zrml.dll..." when the interface is older than 9.
void check_zrml_version();

// result = m^-1 for a square m (n = rows).  result must already hold at least
// n rows and n columns (it is not resized; a smaller one is an internal
// error); result may be m.  Singular: "tried inverting singular matrix!\n".
void MatrixTInvertB(Matrix<double>& result, Matrix<double>& m);
void MatrixTInvertB(Matrix<std::complex<double>>& result, Matrix<std::complex<double>>& m);

// a = U diag(s) V^T (V^H) of the square a (n = columns): a becomes U, s[1..n]
// the singular values in decreasing order, v the n x n V with the right
// singular vectors in its columns.  s must hold n elements and v n x n
// (checked: internal error otherwise).
void MatrixTSVDB(Matrix<double>& a, Vector<double>& s, Matrix<double>& v);
void MatrixTSVDB(Matrix<std::complex<double>>& a, Vector<double>& s, Matrix<std::complex<double>>& v);
// The same with the (real) singular values stored as complex numbers.
void MatrixTSVDB(Matrix<std::complex<double>>& a, Vector<std::complex<double>>& s, Matrix<std::complex<double>>& v);

// c = op(a) op(b); op is the identity for the flag 'N' and the plain
// transpose for any other flag.  c is reallocated when its shape differs;
// c must be neither a nor b.  Inner dimensions that differ are an internal
// error and leave c unchanged.
void MatrixTMult(Matrix<double>& c, const Matrix<double>& a, const Matrix<double>& b);
void MatrixTMult(Matrix<std::complex<double>>& c, const Matrix<std::complex<double>>& a,
                 const Matrix<std::complex<double>>& b);
void MatrixTMult(Matrix<double>& c, const Matrix<double>& a, int transA, const Matrix<double>& b, int transB);
void MatrixTMult(Matrix<std::complex<double>>& c, const Matrix<std::complex<double>>& a, int transA,
                 const Matrix<std::complex<double>>& b, int transB);

// Sum of a_i b_i without conjugation; counts that differ: internal error, 0.
double VectorTDotProd(const Vector<double>& a, const Vector<double>& b);
std::complex<double> VectorTDotProd(const Vector<std::complex<double>>& a, const Vector<std::complex<double>>& b);

// LU decomposition in place with implicit partial pivoting (each candidate
// weighed on its own row's scale), 1-based.  indx[1..n] receives the row
// exchanges, *d the parity.  A zero row returns false with a unchanged; a
// zero pivot returns false with mode 1 and is replaced by tiny otherwise.
// From order 16 on, rows at one stride (a Matrix's row table) are factorised
// where they lie, blocked onto the linear-algebra library's kernels, with
// the same pivots (the later of equal candidates wins); other row tables go
// through the library's factorisation of a copy, where among equal
// candidates the first row wins and complex candidates compare by
// |re| + |im|.  Both keep per-thread work space between calls.
bool Mludcmp(double** a, int n, int* indx, double* d, double tiny, int mode);
bool Mludcmp(std::complex<double>** a, int n, int* indx, std::complex<double>* d, double tiny, int mode);

// Solves A x = b with the factors of Mludcmp; b[1..n] becomes x.  Does
// nothing while the calling thread's error record holds an error.
void Mlubksb(double** a, int n, int* indx, double* b);
void Mlubksb(std::complex<double>** a, int n, int* indx, std::complex<double>* b);

// In-place transpose of the n x n row-pointer matrix.
void Mtranspose(double** a, int n);
void Mtranspose(std::complex<double>** a, int n);
// dst[i][j] = src[j][i]; dst == src falls back to the in-place transpose.
void Mtranspose2(double** dst, double** src, int n);
void Mtranspose2(std::complex<double>** dst, std::complex<double>** src, int n);

// Determinant of the n x n row-pointer matrix (a unchanged); 1 for n <= 0,
// 0 for a matrix with a zero row or a zero pivot.
double ZRdeterminant(double** a, int n);
std::complex<double> ZRdeterminant(std::complex<double>** a, int n);

ZRCORE_API_END
#endif  // ZRCORE_NUMERICS_ZRMATROUTINES_H
