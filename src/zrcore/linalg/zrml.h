// zrml: the one bridge from the system to the dense linear-algebra and FFT
// libraries (CBLAS/LAPACK over OpenBLAS, FFTW3).
//
// Matrices are row-major: a pointer to element (0,0) and a row stride (at
// least the column count).  Complex numbers are pairs of doubles, real part
// first.  The composed operations return result codes:
//   0 success, 1 singular matrix (inverse), 2 illegal argument (inverse),
//   3 work area too small, 4 illegal argument (SVD) or failed step (FFT),
//   5 no convergence (SVD).
// The forwards of the LAPACK routines keep LAPACK's own column-major
// convention and report through info exactly as LAPACK does.
#ifndef ZRCORE_LINALG_ZRML_H
#define ZRCORE_LINALG_ZRML_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstddef>

typedef std::complex<double> zrml_complex;

enum {
    ZRML_OK = 0,
    ZRML_SINGULAR = 1,
    ZRML_ILLEGAL_ARG = 2,
    ZRML_WORK_TOO_SMALL = 3,
    ZRML_FAILED = 4,
    ZRML_NO_CONVERGENCE = 5
};

// The BLAS library makes a thread for every processor as it loads, before
// any code of the program runs, each with a work buffer of 64 MB or more
// mapped at once: 1 to 2 GB of address space on 15 processors that the
// program, which runs the BLAS single-threaded, never uses, and which
// under an address-space cap (ulimit -v) a solve that fits then lacks.
// The library cannot give them back while it stays loaded, so a program
// whose library made them runs itself again (argv as main got it), the
// library told by its environment to start single-threaded.  Returns when
// the library started so (or running again failed); a count the user set
// in the environment stands.
void zrmlStartBlasSingleThreaded(char** argv);
// The address space the process has mapped, in bytes (0 when unknown).
double zrmlAddressSpaceInUse();

extern "C" {

int zrml_version();
void* zrml_timingTable();
double zrml_test1(const double* a, const double* b, double* out);

void zrml_transpose(double* dst, int dstStride, const double* src, int srcStride, int rows, int cols);
void zrml_transposez(zrml_complex* dst, int dstStride, const zrml_complex* src, int srcStride, int rows, int cols);
void zrml_conjugate(zrml_complex* dst, int dstStride, const zrml_complex* src, int srcStride, int cols, int rows);

double zrml_ddot(int n, const double* x, int incx, const double* y, int incy);
void zrml_zdotu(zrml_complex* result, int n, const zrml_complex* x, int incx, const zrml_complex* y, int incy);

void zrml_dgemv(int trans, int rows, int cols, double alpha, const double* A, int lda, const double* x, int incx,
                double beta, double* y, int incy);
void zrml_zgemv(int trans, int rows, int cols, const zrml_complex* alpha, const zrml_complex* A, int lda,
                const zrml_complex* x, int incx, const zrml_complex* beta, zrml_complex* y, int incy);
void zrml_dgemm(int transA, int transB, int m, int n, int k, double alpha, const double* A, int lda, const double* B,
                int ldb, double beta, double* C, int ldc);
void zrml_zgemm(int transA, int transB, int m, int n, int k, const zrml_complex* alpha, const zrml_complex* A, int lda,
                const zrml_complex* B, int ldb, const zrml_complex* beta, zrml_complex* C, int ldc);

void _zrml_dgebrd(int m, int n, double* A, int lda, double* d, double* e, double* tauq, double* taup, double* work,
                  int lwork, int* info);
void _zrml_zgebrd(int m, int n, zrml_complex* A, int lda, double* d, double* e, zrml_complex* tauq, zrml_complex* taup,
                  zrml_complex* work, int lwork, int* info);
void _zrml_dbdsqr(char uplo, int n, int ncvt, int nru, int ncc, double* d, double* e, double* vt, int ldvt, double* u,
                  int ldu, double* c, int ldc, double* work, int* info);
void _zrml_zbdsqr(char uplo, int n, int ncvt, int nru, int ncc, double* d, double* e, zrml_complex* vt, int ldvt,
                  zrml_complex* u, int ldu, zrml_complex* c, int ldc, double* work, int* info);
void zrml_dorgbr(char vect, int m, int n, int k, double* A, int lda, const double* tau, double* work, int lwork,
                 int* info);
void zrml_zungbr(char vect, int m, int n, int k, zrml_complex* A, int lda, const zrml_complex* tau, zrml_complex* work,
                 int lwork, int* info);

// The library's LU, inverse, SVD, eigen and tridiagonal routines.  Like the
// forwards above, each runs on private copies of its arrays (see
// LibraryCall in zrml.cpp): the library's kernels read beyond the arrays
// they are handed, and no code calls the library but through here.
void zrml_dgetrf(int m, int n, double* A, int lda, int* ipiv, int* info);
void zrml_zgetrf(int m, int n, zrml_complex* A, int lda, int* ipiv, int* info);
void zrml_dgetrs(char trans, int n, int nrhs, const double* A, int lda, const int* ipiv, double* B, int ldb, int* info);
void zrml_zgetrs(char trans, int n, int nrhs, const zrml_complex* A, int lda, const int* ipiv, zrml_complex* B, int ldb,
                 int* info);
void zrml_dgetri(int n, double* A, int lda, const int* ipiv, double* work, int lwork, int* info);
void zrml_zgetri(int n, zrml_complex* A, int lda, const int* ipiv, zrml_complex* work, int lwork, int* info);
void zrml_dgesvd(char jobu, char jobvt, int m, int n, double* A, int lda, double* s, double* U, int ldu, double* VT,
                 int ldvt, double* work, int lwork, int* info);
// rwork: 5 min(m, n) reals.
void zrml_zgesvd(char jobu, char jobvt, int m, int n, zrml_complex* A, int lda, double* s, zrml_complex* U, int ldu,
                 zrml_complex* VT, int ldvt, zrml_complex* work, int lwork, double* rwork, int* info);
// rwork: 2 n reals.
void zrml_zgeev(char jobvl, char jobvr, int n, zrml_complex* A, int lda, zrml_complex* w, zrml_complex* VL, int ldvl,
                zrml_complex* VR, int ldvr, zrml_complex* work, int lwork, double* rwork, int* info);
void zrml_dgttrf(int n, double* dl, double* d, double* du, double* du2, int* ipiv, int* info);
void zrml_zgttrf(int n, zrml_complex* dl, zrml_complex* d, zrml_complex* du, zrml_complex* du2, int* ipiv, int* info);
void zrml_dgttrs(char trans, int n, int nrhs, const double* dl, const double* d, const double* du, const double* du2,
                 const int* ipiv, double* B, int ldb, int* info);
void zrml_zgttrs(char trans, int n, int nrhs, const zrml_complex* dl, const zrml_complex* d, const zrml_complex* du,
                 const zrml_complex* du2, const int* ipiv, zrml_complex* B, int ldb, int* info);

// C (m x n) = op(A) op(B), row-major; 'T'/'t' transposes.  C is overwritten
// and must not share storage with A or B.
void zrml_multd(double* C, int ldc, const double* A, int lda, char transA, const double* B, int ldb, char transB, int m,
                int n, int k);
void zrml_multz(zrml_complex* C, int ldc, const zrml_complex* A, int lda, char transA, const zrml_complex* B, int ldb,
                char transB, int m, int n, int k);

// Ainv = A^-1 (Ainv may be A); work holds the pivots and the library work.
int zrml_invd(double* Ainv, int ldAinv, const double* A, int lda, void* work, size_t workBytes, int n);
int zrml_invz(zrml_complex* Ainv, int ldAinv, const zrml_complex* A, int lda, void* work, size_t workBytes, int n);

// A = U diag(s) V^T (V^H): U replaces A (when wantU), V untransposed with the
// right singular vectors as its columns, s decreasing.  Needs 515 n elements
// of work; a block of zrml_svdWorkBytes lets it use the faster
// divide-and-conquer driver, a smaller one the bidiagonal QR iteration.
int zrml_svdd(double* A, int lda, int wantU, double* V, int ldv, double* s, void* work, size_t* workBytes, int n);
int zrml_svdz(zrml_complex* A, int lda, int wantU, zrml_complex* V, int ldv, double* s, void* work, size_t* workBytes,
              int n);
// The work in bytes with which zrml_svdd (complexForm 0) or zrml_svdz
// (complexForm 1) of an n x n matrix with a caller's V takes its fast path.
size_t zrml_svdWorkBytes(int n, int complexForm);

// In-place unscaled complex FFT; sign >= 0: exponent -2 pi i jk/n,
// sign < 0: +2 pi i jk/n.
int zrml_four1c(zrml_complex* data, int n, int sign);

}  // extern "C"

#include <mutex>
// The lock that serialises FFTW planning (plan creation and destruction) in
// the whole program; code that plans FFTW transforms itself must hold it.
std::mutex& zrml_fftwPlannerLock();

ZRCORE_API_END
#endif  // ZRCORE_LINALG_ZRML_H
