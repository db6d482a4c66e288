// Dense references for the finite-difference tests: spectra of small
// operators by LAPACK, meshes filled with a uniform or layered permittivity.
#ifndef TESTS_TESSOLAN_FDM_FDMTESTUTIL_H
#define TESTS_TESSOLAN_FDM_FDMTESTUTIL_H

#include <lapacke.h>

#include <algorithm>
#include <complex>
#include <functional>
#include <vector>

#include "tessolan/fdm/fdmmesh.h"
#include "tessolan/fdm/fdmsparse.h"

namespace fdmtest {

using cplx = std::complex<double>;

template <class T>
std::vector<T> Dense(const SparseMatrix<T>& A)
{
    const size_t n = size_t(A.nrows);
    std::vector<T> d(n * n, T(0));
    for (size_t r = 0; r < n; ++r)
        for (int64_t k = A.rowStart[r]; k < A.rowStart[r + 1]; ++k)
            d[r * n + size_t(A.colIndex[size_t(k)])] = A.values[size_t(k)];
    return d;
}

// Eigenvalues of A, largest real part first.
inline std::vector<cplx> Eigenvalues(const SparseMatrix<double>& A)
{
    const size_t n = size_t(A.nrows);
    std::vector<double> a = Dense(A), wr(n), wi(n);
    LAPACKE_dgeev(LAPACK_ROW_MAJOR, 'N', 'N', int(n), a.data(), int(n), wr.data(), wi.data(), nullptr, 1, nullptr, 1);
    std::vector<cplx> w(n);
    for (size_t k = 0; k < n; ++k) w[k] = cplx(wr[k], wi[k]);
    std::sort(w.begin(), w.end(), [](const cplx& x, const cplx& y) { return x.real() > y.real(); });
    return w;
}

inline std::vector<cplx> Eigenvalues(const SparseMatrix<cplx>& A)
{
    const size_t n = size_t(A.nrows);
    std::vector<cplx> a = Dense(A), w(n);
    LAPACKE_zgeev(LAPACK_ROW_MAJOR, 'N', 'N', int(n), reinterpret_cast<lapack_complex_double*>(a.data()), int(n),
                  reinterpret_cast<lapack_complex_double*>(w.data()), nullptr, 1, nullptr, 1);
    std::sort(w.begin(), w.end(), [](const cplx& x, const cplx& y) { return x.real() > y.real(); });
    return w;
}

// Every node (margins included) gets the value of f at its own position.
inline void Fill(fdmMesh& m, const std::function<fdmEpsilon(int i, int j)>& f)
{
    for (int i = m.xMin - 2; i <= m.xMax + 2; ++i)
        for (int j = m.yMin - 2; j <= m.yMax + 2; ++j) m.eps[i][j] = f(i, j);
}

inline fdmEpsilon Uniform(cplx e)
{
    fdmEpsilon x;
    x.epsX = x.epsY = x.epsZ = e;
    return x;
}

inline void MakeValid(fdmMesh& m, double lambda, bool pml = false)
{
    m.lambda = lambda;
    m.valid = true;
    m.Build(pml);
}

}  // namespace fdmtest

#endif  // TESTS_TESSOLAN_FDM_FDMTESTUTIL_H
