// Every decomposition, factorisation and solve of the linear-algebra layer,
// and its matrix-vector products, at every order from 1 to a few hundred,
// on arrays whose last byte lies right before an inaccessible page: the
// library's kernels read beyond the arrays they are handed, and a read past
// any array here is a crash.  Each result is checked against a known answer
// (singular values and eigenvalues built in, solutions chosen first), so a
// wrong value fails as surely as a read past the end.  CI also runs this
// program with the library forced to another kernel family
// (OPENBLAS_CORETYPE).
#include "zrcore/linalg/zrml.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace guardpage {

using cd = std::complex<double>;

// count elements of T (at least one) whose last byte is right before a page
// that may not be read, with another such page before the block.
template <class T>
class AtGuardPage {
public:
    explicit AtGuardPage(size_t count) : count_(std::max<size_t>(count, 1))
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = count_ * sizeof(T);
        const size_t pages = (bytes + page - 1) / page;
        length_ = (pages + 2) * page;
        void* m = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<char*>(m);
        mprotect(base_, page, PROT_NONE);
        mprotect(base_ + (pages + 1) * page, page, PROT_NONE);
        data_ = reinterpret_cast<T*>(base_ + (pages + 1) * page - bytes);
        std::fill(data_, data_ + count_, T());
    }
    AtGuardPage(const AtGuardPage&) = delete;
    AtGuardPage& operator=(const AtGuardPage&) = delete;
    ~AtGuardPage() { munmap(base_, length_); }
    T* data() { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    size_t size() const { return count_; }
    void assign(const std::vector<T>& v) { std::copy(v.begin(), v.end(), data_); }

private:
    size_t count_, length_ = 0;
    char* base_ = nullptr;
    T* data_ = nullptr;
};

std::mt19937 gen(156);
double uniform() { return std::uniform_real_distribution<double>(-1, 1)(gen); }
template <class T>
T draw();
template <>
double draw<double>()
{
    return uniform();
}
template <>
cd draw<cd>()
{
    return cd(uniform(), uniform());
}
double conjOf(double x) { return x; }
cd conjOf(const cd& x) { return std::conj(x); }

void multiply(double* C, const double* A, char tA, const double* B, char tB, int n)
{
    zrml_multd(C, n, A, n, tA, B, n, tB, n, n, n);
}
void multiply(cd* C, const cd* A, char tA, const cd* B, char tB, int n)
{
    zrml_multz(C, n, A, n, tA, B, n, tB, n, n, n);
}

// Apply H = I - 2 u u^H / |u|^2 from the left to the n x n row-major M.
template <class T>
void reflectRows(std::vector<T>& M, const std::vector<T>& u, int n)
{
    double uu = 0;
    for (const T& x : u) uu += std::norm(x);
    std::vector<T> w(n, T());  // w = u^H M
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) w[j] += conjOf(u[i]) * M[size_t(i) * n + j];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) M[size_t(i) * n + j] -= (2.0 / uu) * u[i] * w[j];
}
// ... and from the right: M := M H.
template <class T>
void reflectColumns(std::vector<T>& M, const std::vector<T>& u, int n)
{
    double uu = 0;
    for (const T& x : u) uu += std::norm(x);
    for (int i = 0; i < n; ++i) {
        T s = T();  // (M u)_i
        for (int j = 0; j < n; ++j) s += M[size_t(i) * n + j] * u[j];
        for (int j = 0; j < n; ++j) M[size_t(i) * n + j] -= (2.0 / uu) * s * conjOf(u[j]);
    }
}
template <class T>
std::vector<T> randomVector(int n)
{
    std::vector<T> u(n);
    for (T& x : u) x = draw<T>();
    return u;
}

// H1 diag(d) H2 with Householder reflections H1, H2 (unitary), row-major:
// its singular values are |d|, in O(n^2).
template <class T>
std::vector<T> withSingularValues(const std::vector<double>& d)
{
    const int n = static_cast<int>(d.size());
    std::vector<T> M(size_t(n) * n, T());
    for (int i = 0; i < n; ++i) M[size_t(i) * n + i] = d[i];
    reflectRows(M, randomVector<T>(n), n);
    reflectColumns(M, randomVector<T>(n), n);
    return M;
}

// Singular values in [0.5, 1], decreasing, each once.
std::vector<double> spectrum(int n)
{
    std::vector<double> s(n);
    for (int k = 0; k < n; ++k) s[k] = 1.0 - 0.5 * k / std::max(1, n - 1) - 1e-3 * k / std::max(1, n);
    return s;
}

constexpr double kTol = 1e-11;

template <class T>
double maxDiff(const T* a, const T* b, size_t count)
{
    double m = 0;
    for (size_t i = 0; i < count; ++i) m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

// ---- the cases ----------------------------------------------------------
// Each returns an empty text when its result matches the known answer.

// A = U diag(s) V^H through zrml_svdd / zrml_svdz, with the 515 n block
// (bidiagonal QR path) or the one zrml_svdWorkBytes asks for (divide and
// conquer): s must be the built-in values, U S V^H must give A back.
template <class T>
std::string svdCase(int n, bool fullBlock)
{
    const bool complexForm = sizeof(T) == sizeof(cd);
    const std::vector<double> sigma = spectrum(n);
    const std::vector<T> A0 = withSingularValues<T>(sigma);
    const size_t nn = size_t(n) * n;
    AtGuardPage<T> A(nn), V(nn);
    AtGuardPage<double> s(n);
    A.assign(A0);
    size_t bytes = fullBlock ? zrml_svdWorkBytes(n, complexForm) : 515 * size_t(n) * sizeof(T);
    AtGuardPage<char> work(bytes);
    const int rc = complexForm ? zrml_svdz(reinterpret_cast<cd*>(A.data()), n, 1, reinterpret_cast<cd*>(V.data()), n,
                                           s.data(), work.data(), &bytes, n)
                               : zrml_svdd(reinterpret_cast<double*>(A.data()), n, 1,
                                           reinterpret_cast<double*>(V.data()), n, s.data(), work.data(), &bytes, n);
    if (rc != 0) return "returned " + std::to_string(rc);
    const double ds = maxDiff(s.data(), sigma.data(), size_t(n));
    if (ds > kTol) return "singular values off by " + std::to_string(ds);
    std::vector<T> us(nn), vc(nn), r(nn);
    for (size_t i = 0; i < nn; ++i) {
        us[i] = A[i] * s[i % size_t(n)];
        vc[i] = conjOf(V[i]);
    }
    multiply(r.data(), us.data(), 'N', vc.data(), 'T', n);  // U S V^H
    const double dr = maxDiff(r.data(), A0.data(), nn);
    return dr > kTol ? "U S V^H differs from A by " + std::to_string(dr) : "";
}

// A^-1 through zrml_invd / zrml_invz (LU, then the inverse from it), into a
// block of its own: A A^-1 must be the identity.
template <class T>
std::string inverseCase(int n)
{
    const bool complexForm = sizeof(T) == sizeof(cd);
    const std::vector<T> A0 = withSingularValues<T>(spectrum(n));
    const size_t nn = size_t(n) * n;
    AtGuardPage<T> A(nn), inv(nn);
    A.assign(A0);
    const size_t bytes = (128 * size_t(n) + 16) * sizeof(T);  // pivots and the library's preferred work
    AtGuardPage<char> work(bytes);
    const int rc = complexForm ? zrml_invz(reinterpret_cast<cd*>(inv.data()), n, reinterpret_cast<cd*>(A.data()), n,
                                           work.data(), bytes, n)
                               : zrml_invd(reinterpret_cast<double*>(inv.data()), n,
                                           reinterpret_cast<double*>(A.data()), n, work.data(), bytes, n);
    if (rc != 0) return "returned " + std::to_string(rc);
    std::vector<T> r(nn), id(nn, T());
    for (int i = 0; i < n; ++i) id[size_t(i) * n + i] = T(1.0);
    multiply(r.data(), A0.data(), 'N', inv.data(), 'N', n);
    const double d = maxDiff(r.data(), id.data(), nn);
    return d > kTol ? "A A^-1 differs from I by " + std::to_string(d) : "";
}

void getrf(int n, double* a, int* piv, int* info) { zrml_dgetrf(n, n, a, n, piv, info); }
void getrf(int n, cd* a, int* piv, int* info) { zrml_zgetrf(n, n, a, n, piv, info); }
void getrs(char t, int n, int r, const double* a, const int* piv, double* b, int* info)
{
    zrml_dgetrs(t, n, r, a, n, piv, b, n, info);
}
void getrs(char t, int n, int r, const cd* a, const int* piv, cd* b, int* info)
{
    zrml_zgetrs(t, n, r, a, n, piv, b, n, info);
}

// LU and two right sides, plain and (conjugate) transposed: the solutions
// chosen first must come back.
template <class T>
std::string luCase(int n)
{
    const std::vector<T> A0 = withSingularValues<T>(spectrum(n));  // read column-major: A0^T
    const size_t nn = size_t(n) * n;
    const int nrhs = 2;
    AtGuardPage<T> A(nn), b(size_t(n) * nrhs);
    AtGuardPage<int> piv(n);
    A.assign(A0);
    int info = -99;
    getrf(n, A.data(), piv.data(), &info);
    if (info != 0) return "factorisation info " + std::to_string(info);
    for (char t : {'N', sizeof(T) == sizeof(cd) ? 'C' : 'T'}) {
        // Column-major M(i, j) = A0[j n + i]; op(M) x = b.
        const std::vector<T> x = randomVector<T>(n * nrhs);
        for (int c = 0; c < nrhs; ++c)
            for (int i = 0; i < n; ++i) {
                T acc = T();
                for (int j = 0; j < n; ++j)
                    acc += t == 'N' ? A0[size_t(j) * n + i] * x[size_t(c) * n + j]
                                    : conjOf(A0[size_t(i) * n + j]) * x[size_t(c) * n + j];
                b[size_t(c) * n + i] = acc;
            }
        getrs(t, n, nrhs, A.data(), piv.data(), b.data(), &info);
        if (info != 0) return "solve info " + std::to_string(info);
        const double d = maxDiff(b.data(), x.data(), x.size());
        if (d > kTol) return std::string("solution (") + t + ") off by " + std::to_string(d);
    }
    return "";
}

// Singular values and V^H through the QR driver (zrml_dgesvd / zrml_zgesvd,
// left vectors not formed): the values built in, V^H unitary, |A v_i| = s_i.
template <class T>
std::string gesvdCase(int n)
{
    const bool complexForm = sizeof(T) == sizeof(cd);
    const std::vector<double> sigma = spectrum(n);
    const std::vector<T> A0 = withSingularValues<T>(sigma);
    const size_t nn = size_t(n) * n;
    AtGuardPage<T> A(nn), vt(nn);
    AtGuardPage<double> s(n), rwork(5 * size_t(n));
    A.assign(A0);
    T query = T();
    int info = -99;
    if (complexForm)
        zrml_zgesvd('N', 'A', n, n, reinterpret_cast<cd*>(A.data()), n, s.data(), nullptr, 1,
                    reinterpret_cast<cd*>(vt.data()), n, reinterpret_cast<cd*>(&query), -1, rwork.data(), &info);
    else
        zrml_dgesvd('N', 'A', n, n, reinterpret_cast<double*>(A.data()), n, s.data(), nullptr, 1,
                    reinterpret_cast<double*>(vt.data()), n, reinterpret_cast<double*>(&query), -1, &info);
    if (info != 0) return "query info " + std::to_string(info);
    const int lwork = static_cast<int>(std::real(query));
    AtGuardPage<T> work{size_t(lwork)};
    if (complexForm)
        zrml_zgesvd('N', 'A', n, n, reinterpret_cast<cd*>(A.data()), n, s.data(), nullptr, 1,
                    reinterpret_cast<cd*>(vt.data()), n, reinterpret_cast<cd*>(work.data()), lwork, rwork.data(),
                    &info);
    else
        zrml_dgesvd('N', 'A', n, n, reinterpret_cast<double*>(A.data()), n, s.data(), nullptr, 1,
                    reinterpret_cast<double*>(vt.data()), n, reinterpret_cast<double*>(work.data()), lwork, &info);
    if (info != 0) return "info " + std::to_string(info);
    const double ds = maxDiff(s.data(), sigma.data(), size_t(n));
    if (ds > kTol) return "singular values off by " + std::to_string(ds);
    // The library saw column-major M = A0^T and left V^H column-major:
    // V^H(r, c) = vt[c n + r], so conj(vt) read row-major is V, and vt read
    // row-major is (V^H)^T.
    std::vector<T> v(nn), vh(nn), g(nn), id(nn, T()), mv(nn);
    for (size_t i = 0; i < nn; ++i) {
        v[i] = conjOf(vt[i]);
        vh[i] = vt[i];
    }
    for (int i = 0; i < n; ++i) id[size_t(i) * n + i] = T(1.0);
    multiply(g.data(), vh.data(), 'T', v.data(), 'N', n);  // V^H V
    const double du = maxDiff(g.data(), id.data(), nn);
    if (du > kTol) return "V^H V differs from I by " + std::to_string(du);
    multiply(mv.data(), A0.data(), 'T', v.data(), 'N', n);  // M V: column i is M v_i
    for (int i = 0; i < n; ++i) {
        double norm2 = 0;
        for (int r = 0; r < n; ++r) norm2 += std::norm(mv[size_t(r) * n + i]);
        if (std::fabs(std::sqrt(norm2) - sigma[i]) > kTol) return "|M v| differs from s at " + std::to_string(i);
    }
    return "";
}

// Eigenvalues and right vectors of a normal matrix H diag(lambda) H (H a
// Householder reflection) through zrml_zgeev: each lambda found, A v = w v.
std::string eigenCase(int n)
{
    std::vector<cd> lambda(n);
    for (int k = 0; k < n; ++k) lambda[k] = cd(1.0 + double(k) / n, 0.5 - double(k % 7) / 7);
    const size_t nn = size_t(n) * n;
    std::vector<cd> A0(nn, cd());
    for (int i = 0; i < n; ++i) A0[size_t(i) * n + i] = lambda[i];
    const std::vector<cd> u = randomVector<cd>(n);
    reflectRows(A0, u, n);
    reflectColumns(A0, u, n);
    AtGuardPage<cd> A(nn), w(n), vr(nn);
    AtGuardPage<double> rwork(2 * size_t(n));
    A.assign(A0);
    cd query = 0;
    int info = -99;
    zrml_zgeev('N', 'V', n, A.data(), n, w.data(), nullptr, 1, vr.data(), n, &query, -1, rwork.data(), &info);
    if (info != 0) return "query info " + std::to_string(info);
    const int lwork = static_cast<int>(query.real());
    AtGuardPage<cd> work{size_t(lwork)};
    zrml_zgeev('N', 'V', n, A.data(), n, w.data(), nullptr, 1, vr.data(), n, work.data(), lwork, rwork.data(), &info);
    if (info != 0) return "info " + std::to_string(info);
    // The library saw A0^T (column-major), whose eigenvalues are lambda too.
    std::vector<bool> taken(n, false);
    for (int k = 0; k < n; ++k) {
        int best = -1;
        for (int j = 0; j < n; ++j)
            if (!taken[j] && (best < 0 || std::abs(w[k] - lambda[j]) < std::abs(w[k] - lambda[best]))) best = j;
        if (std::abs(w[k] - lambda[best]) > kTol) return "eigenvalue " + std::to_string(k) + " not in the spectrum";
        taken[best] = true;
    }
    // A0^T v_k = w_k v_k, v_k column k of column-major vr (row k of vr read row-major).
    std::vector<cd> av(nn);
    multiply(av.data(), vr.data(), 'N', A0.data(), 'N', n);  // row k: v_k^T A0 = (A0^T v_k)^T
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            if (std::abs(av[size_t(k) * n + i] - w[k] * vr[size_t(k) * n + i]) > kTol)
                return "A v differs from w v for " + std::to_string(k);
    return "";
}

void gttrf(int n, double* dl, double* d, double* du, double* du2, int* piv, int* info)
{
    zrml_dgttrf(n, dl, d, du, du2, piv, info);
}
void gttrf(int n, cd* dl, cd* d, cd* du, cd* du2, int* piv, int* info) { zrml_zgttrf(n, dl, d, du, du2, piv, info); }
void gttrs(char t, int n, const double* dl, const double* d, const double* du, const double* du2, const int* piv,
           double* b, int* info)
{
    zrml_dgttrs(t, n, 1, dl, d, du, du2, piv, b, n, info);
}
void gttrs(char t, int n, const cd* dl, const cd* d, const cd* du, const cd* du2, const int* piv, cd* b, int* info)
{
    zrml_zgttrs(t, n, 1, dl, d, du, du2, piv, b, n, info);
}

// A tridiagonal system (diagonally dominant) with a solution chosen first.
template <class T>
std::string tridiagonalCase(int n)
{
    AtGuardPage<T> dl(size_t(std::max(n - 1, 0))), d(n), du(size_t(std::max(n - 1, 0))),
        du2(size_t(std::max(n - 2, 0))), b(n);
    AtGuardPage<int> piv(n);
    std::vector<T> L(n, T()), D(n), U(n, T());
    for (int i = 0; i < n; ++i) {
        D[i] = T(4.0) + draw<T>();
        if (i + 1 < n) L[i] = draw<T>(), U[i] = draw<T>();
    }
    const std::vector<T> x = randomVector<T>(n);
    for (int i = 0; i < n; ++i) {
        b[i] = D[i] * x[i];
        if (i > 0) b[i] += L[i - 1] * x[i - 1];
        if (i + 1 < n) b[i] += U[i] * x[i + 1];
        d[i] = D[i];
        if (i + 1 < n) dl[i] = L[i], du[i] = U[i];
    }
    int info = -99;
    gttrf(n, dl.data(), d.data(), du.data(), du2.data(), piv.data(), &info);
    if (info != 0) return "factorisation info " + std::to_string(info);
    gttrs('N', n, dl.data(), d.data(), du.data(), du2.data(), piv.data(), b.data(), &info);
    if (info != 0) return "solve info " + std::to_string(info);
    const double e = maxDiff(b.data(), x.data(), size_t(n));
    return e > kTol ? "solution off by " + std::to_string(e) : "";
}

void gemv(int trans, int rows, int cols, const double* A, const double* x, double* y)
{
    zrml_dgemv(trans, rows, cols, 1.0, A, cols, x, 1, 0.0, y, 1);
}
void gemv(int trans, int rows, int cols, const cd* A, const cd* x, cd* y)
{
    const cd one(1.0), zero(0.0);
    zrml_zgemv(trans, rows, cols, &one, A, cols, x, 1, &zero, y, 1);
}

// y = A x and y = A^T x of a row-major rows x cols matrix, square and not,
// against the sums written out.
template <class T>
std::string productCase(int n)
{
    for (int cols : {n, n / 2 + 1})
        for (int trans = 0; trans < 2; ++trans) {
            const int rows = n, nx = trans ? rows : cols, ny = trans ? cols : rows;
            const std::vector<T> A0 = randomVector<T>(rows * cols), x0 = randomVector<T>(nx);
            AtGuardPage<T> A(A0.size()), x(x0.size()), y{size_t(ny)};
            A.assign(A0);
            x.assign(x0);
            gemv(trans, rows, cols, A.data(), x.data(), y.data());
            for (int i = 0; i < ny; ++i) {
                T want = T();
                for (int j = 0; j < nx; ++j)
                    want += (trans ? A0[size_t(j) * cols + i] : A0[size_t(i) * cols + j]) * x0[j];
                if (std::abs(y[i] - want) > kTol)
                    return "product (" + std::to_string(cols) + " columns, trans " + std::to_string(trans) +
                           ") off at " + std::to_string(i);
            }
        }
    return "";
}

struct Routine {
    const char* name;
    std::function<std::string(int)> run;
};

const Routine kRoutines[] = {
    {"real SVD, QR path", [](int n) { return svdCase<double>(n, false); }},
    {"real SVD, divide and conquer", [](int n) { return svdCase<double>(n, true); }},
    {"complex SVD, QR path", [](int n) { return svdCase<cd>(n, false); }},
    {"complex SVD, divide and conquer", [](int n) { return svdCase<cd>(n, true); }},
    {"real inverse", [](int n) { return inverseCase<double>(n); }},
    {"complex inverse", [](int n) { return inverseCase<cd>(n); }},
    {"real LU solve", [](int n) { return luCase<double>(n); }},
    {"complex LU solve", [](int n) { return luCase<cd>(n); }},
    {"real SVD driver", [](int n) { return gesvdCase<double>(n); }},
    {"complex SVD driver", [](int n) { return gesvdCase<cd>(n); }},
    {"complex eigen", [](int n) { return eigenCase(n); }},
    {"real matrix-vector product", [](int n) { return productCase<double>(n); }},
    {"complex matrix-vector product", [](int n) { return productCase<cd>(n); }},
    {"real tridiagonal", [](int n) { return tridiagonalCase<double>(n); }},
    {"complex tridiagonal", [](int n) { return tridiagonalCase<cd>(n); }},
};

// Every order up to 160 (the kernels' blocks are 2, 4 and 8 wide, the
// reductions' panels 32 and their crossovers 128), then three up to 300.
std::vector<int> orders()
{
    std::vector<int> n;
    for (int k = 1; k <= 160; ++k) n.push_back(k);
    for (int k : {192, 256, 300}) n.push_back(k);
    return n;
}

}  // namespace guardpage

TEST(ZrmlGuardPage, TheFenceFaultsOnTheFirstByteBeyondAnArray)
{
    // Without this the other cases would prove nothing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (size_t count : {size_t(1), size_t(3), size_t(1000)}) {
        guardpage::AtGuardPage<std::complex<double>> a(count);
        const volatile char* end = reinterpret_cast<const volatile char*>(a.data() + a.size());
        EXPECT_EQ(end[-1], 0);
        EXPECT_DEATH((void)end[0], "") << count;
    }
}

TEST(ZrmlGuardPage, EveryRoutineAtEveryOrderStaysInsideItsArraysAndIsRight)
{
    for (const guardpage::Routine& r : guardpage::kRoutines)
        for (int n : guardpage::orders()) {
            const std::string failure = r.run(n);
            ASSERT_TRUE(failure.empty()) << r.name << ", order " << n << ": " << failure;
        }
}
