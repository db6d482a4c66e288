#include "tessolan/fdm/fdmeigs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "fdmtestutil.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmoperator.h"
#include "tessolan/fdm/fdmorder.h"
#include "zrcore/base/zrerror.h"

namespace {

using namespace fdmtest;

// The Dirichlet Laplacian of n points, step 1, and B = I.
template <class T>
void Laplacian(SparseMatrix<T>& A, SparseMatrix<T>& B, int n)
{
    A.alloc(n, n, 3 * n);
    B.alloc(n, n, n);
    for (int i = 1; i <= n; ++i) {
        A.Add(i, i, T(-2));
        if (i > 1) A.Add(i - 1, i, T(1));
        if (i < n) A.Add(i + 1, i, T(1));
        B.Add(i, i, T(1));
    }
    A.Compress();
    B.Compress();
}

template <class T>
class EigsTest : public ::testing::Test {};
using ValueTypes = ::testing::Types<double, std::complex<double>>;
TYPED_TEST_SUITE(EigsTest, ValueTypes);

TYPED_TEST(EigsTest, DirichletLaplacianNearZero)
{
    zrerr().reset();
    SparseMatrix<TypeParam> A, B;
    Laplacian(A, B, 10);
    std::vector<cplx> w;
    std::vector<TypeParam> v;
    int count = 0;
    ASSERT_TRUE(fdmSparseEigs(A, B, 3, 0.0, 0, false, w, v, count, ReportFDMSolverError)) << zrerr().chars();
    const double want[3] = {-0.08101405277100522, -0.3174929343376376, -0.6902785321094297};
    ASSERT_EQ(w.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(w[size_t(k)].real(), want[k], 1e-10);
        EXPECT_NEAR(w[size_t(k)].imag(), 0, 1e-10);
        // The vector is proportional to sin(k pi i / 11).
        double dot = 0, nv = 0, ns = 0;
        for (int i = 1; i <= 10; ++i) {
            const double s = std::sin((k + 1) * M_PI * i / 11);
            const double x = std::real(v[size_t(k * 10 + i - 1)] / v[size_t(k * 10)]) * std::sin((k + 1) * M_PI / 11);
            dot += s * x, nv += x * x, ns += s * s;
        }
        EXPECT_NEAR(std::fabs(dot) / std::sqrt(nv * ns), 1, 1e-9);
    }
    // Polishing from the exact second vector at -0.3.
    std::vector<TypeParam> start(10);
    for (int i = 1; i <= 10; ++i) start[size_t(i - 1)] = TypeParam(std::sin(2 * M_PI * i / 11));
    std::vector<cplx> w1;
    ASSERT_TRUE(fdmSparseEigs(A, B, 1, -0.3, 0, true, w1, start, count, ReportFDMSolverError));
    ASSERT_EQ(w1.size(), 1u);
    EXPECT_NEAR(w1[0].real(), -0.3174929343376376, 1e-10);
}

TYPED_TEST(EigsTest, FailuresWriteNothing)
{
    SparseMatrix<TypeParam> A, B;
    Laplacian(A, B, 10);
    // B holds an entry where A has none.
    SparseMatrix<TypeParam> Bx;
    Bx.alloc(10, 10, 11);
    for (int i = 1; i <= 10; ++i) Bx.Add(i, i, TypeParam(1));
    Bx.Add(5, 1, TypeParam(1));
    Bx.Compress();
    zrerr().reset();
    std::vector<cplx> w{cplx(7)};
    std::vector<TypeParam> v{TypeParam(9)};
    int count = -3;
    EXPECT_FALSE(fdmSparseEigs(A, Bx, 3, 0.5, 0, false, w, v, count, ReportFDMSolverError));
    EXPECT_EQ(std::string(zrerr().chars()), "FDM Solver error 6. Contact Veltrane\n");
    EXPECT_EQ(w.size(), 1u);
    EXPECT_EQ(v[0], TypeParam(9));
    EXPECT_EQ(count, -3);
    zrerr().reset();
    // A kill at the first poll.
    {
        fdmRunScope k([](void*) { zrerr().set(503, "Kill pressed"); }, nullptr);
        EXPECT_FALSE(fdmSparseEigs(A, B, 3, 0.0, 0, false, w, v, count, ReportFDMSolverError));
    }
    EXPECT_EQ(int(zrerr()), 503);
    EXPECT_EQ(w.size(), 1u);
    EXPECT_EQ(count, -3);
    zrerr().reset();
    // A shift exactly on an eigenvalue is nudged, never a NaN mode.
    const double exact = -4 * std::pow(std::sin(M_PI / 22), 2);
    ASSERT_TRUE(fdmSparseEigs(A, B, 2, exact, 0, false, w, v, count, ReportFDMSolverError)) << zrerr().chars();
    EXPECT_NEAR(w[0].real(), exact, 1e-8);
    zrerr().reset();
}

// The Dirichlet Laplacian of n points (step 1) times scale plus diag on the
// diagonal, its point i (0-based) numbered (stride * i) mod n: one spectrum,
// scale * -4 sin^2(k pi / (2 (n + 1))) + diag, on n patterns of the same
// size and count for the strides prime to n.
template <class T>
void RenumberedLaplacian(SparseMatrix<T>& A, SparseMatrix<T>& B, int n, int stride, T scale, T diag)
{
    A.alloc(n, n, 3 * n);
    B.alloc(n, n, n);
    auto at = [&](int i) { return int((int64_t(stride) * i) % n) + 1; };
    for (int i = 0; i < n; ++i) {
        A.Add(at(i), at(i), T(-2) * scale + diag);
        if (i > 0) A.Add(at(i - 1), at(i), scale);
        if (i < n - 1) A.Add(at(i + 1), at(i), scale);
        B.Add(at(i), at(i), T(1));
    }
    A.Compress();
    B.Compress();
}

// i x in the complex build, 0 in the real one.
template <class T>
T LaplacianImag(double x);
template <>
double LaplacianImag<double>(double)
{
    return 0;
}
template <>
cplx LaplacianImag<cplx>(double x)
{
    return cplx(0, x);
}

double LaplacianValue(int n, int k) { return -4 * std::pow(std::sin(k * M_PI / (2.0 * (n + 1))), 2); }

// The process keeps the analysis of the last pattern factored: a solve of
// that pattern (any values) makes none, a solve of another pattern of the
// same size and entry count makes its own, and only the last one is kept.
// The complex build gets a complex diagonal so that it stays complex.
TYPED_TEST(EigsTest, KeptAnalysisServesOnlyItsOwnPattern)
{
    const int n = 37;
    const TypeParam im = LaplacianImag<TypeParam>(0.1);
    const struct {
        int stride;
        double scale, diag;
        int analyses;
    } rows[] = {
        {1, 1, 0, 1},    // a pattern no other test factors
        {1, 2, 0, 0},    // the same pattern, other values
        {5, 1, 0, 1},    // renumbered: same size and entry count
        {5, 1, 0.5, 0},  // again that one, shifted
        {1, 1, 0, 1},    // the first pattern is no longer kept
        {1, 3, -1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("stride " + std::to_string(r.stride) + " scale " + std::to_string(r.scale));
        zrerr().reset();
        SparseMatrix<TypeParam> A, B;
        RenumberedLaplacian(A, B, n, r.stride, TypeParam(r.scale), TypeParam(r.diag) + im);
        std::vector<cplx> w;
        std::vector<TypeParam> v;
        int count = 0;
        fdmEigenStats st;
        ASSERT_TRUE(fdmSparseEigs(A, B, 3, r.diag, 0, false, w, v, count, ReportFDMSolverError, &st))
            << zrerr().chars();
        EXPECT_EQ(st.analyses, r.analyses);
        ASSERT_EQ(w.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            const cplx want = r.scale * LaplacianValue(n, k + 1) + r.diag + cplx(im);
            EXPECT_NEAR(std::abs(w[size_t(k)] - want), 0, 1e-10) << k;
        }
        // The first vector is sin(pi (i + 1) / (n + 1)) at point i, up to a
        // factor; point 0 is unknown 0 in every numbering.
        const TypeParam v0 = v[0];
        double dot = 0, nv = 0, ns = 0;
        for (int i = 0; i < n; ++i) {
            const double sn = std::sin(M_PI * (i + 1) / (n + 1));
            const double x = std::real(v[size_t((int64_t(r.stride) * i) % n)] / v0) * std::sin(M_PI / (n + 1));
            dot += sn * x, nv += x * x, ns += sn * sn;
        }
        EXPECT_NEAR(std::fabs(dot) / std::sqrt(nv * ns), 1, 1e-9);
    }
    zrerr().reset();
}

// Two threads factoring two patterns in turn share the kept analysis: every
// solve still gives its own spectrum.
TYPED_TEST(EigsTest, ThreadsAlternatingPatternsGetTheirOwnSpectra)
{
    const int n = 41;
    const TypeParam im = LaplacianImag<TypeParam>(0.2);
    int failures[2] = {0, 0};
    auto work = [&](int t) {
        for (int round = 0; round < 6; ++round) {
            const int stride = (round + t) % 2 == 0 ? 1 : 7;
            const double scale = 1 + 0.5 * round;
            SparseMatrix<TypeParam> A, B;
            RenumberedLaplacian(A, B, n, stride, TypeParam(scale), im);
            std::vector<cplx> w;
            std::vector<TypeParam> v;
            int count = 0;
            if (!fdmSparseEigs(A, B, 2, 0.0, 0, false, w, v, count, ReportFDMSolverError) || w.size() != 2) {
                ++failures[t];
                continue;
            }
            for (int k = 0; k < 2; ++k)
                if (!(std::abs(w[size_t(k)] - (scale * LaplacianValue(n, k + 1) + cplx(im))) < 1e-10)) ++failures[t];
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

// A non-symmetric pencil with a complex pair: the real build must return
// sigma + 1/mu for complex mu, not sigma + 1/Re(mu).
TEST(FdmEigs, ComplexPairOfARealOperator)
{
    SparseMatrix<double> A, B;
    const int n = 6;
    A.alloc(n, n, 20);
    B.alloc(n, n, n);
    // Blocks [[a, b], [-b, a]] with eigenvalues a +- ib.
    const double blocks[3][2] = {{-1, 0.5}, {-3, 0.25}, {-6, 2}};
    for (int k = 0; k < 3; ++k) {
        const int i = 2 * k + 1;
        A.Add(i, i, blocks[k][0]);
        A.Add(i + 1, i + 1, blocks[k][0]);
        A.Add(i + 1, i, blocks[k][1]);
        A.Add(i, i + 1, -blocks[k][1]);
    }
    for (int i = 1; i <= n; ++i) B.Add(i, i, 1.0);
    A.Compress();
    B.Compress();
    std::vector<cplx> w;
    std::vector<double> v;
    int count = 0;
    zrerr().reset();
    ASSERT_TRUE(fdmSparseEigs(A, B, 2, 0.0, 0, false, w, v, count, ReportFDMSolverError)) << zrerr().chars();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NEAR(w[0].real(), -1, 1e-10);
    EXPECT_NEAR(std::fabs(w[0].imag()), 0.5, 1e-10);
}

fdmMesh Box(int nx, int ny)
{
    fdmMesh m;
    m.Setup(nx, ny, 2, 1, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    Fill(m, [](int, int) { return Uniform(2.25); });
    MakeValid(m, 1.0);
    return m;
}

double Exact(int nx, int ny, double p, double q)
{
    const double dx = 2.0 / nx, dy = 1.0 / ny;
    return 88.82643960980423 - 4 / (dx * dx) * std::pow(std::sin(p * M_PI / (2 * nx)), 2) -
           4 / (dy * dy) * std::pow(std::sin(q * M_PI / (2 * ny)), 2);
}

TEST(FdmEigs, MetalBoxModes)
{
    struct Row {
        const char* name;
        int pol;
        int nev;
        std::vector<double> want;
    };
    const Row rows[] = {
        {"TE", 1, 3, {Exact(120, 60, 0, 1), Exact(120, 60, 1, 1), Exact(120, 60, 2, 1)}},
        {"TM", 2, 1, {Exact(120, 60, 1, 0)}},
        {"vector", 3, 3, {Exact(120, 60, 1, 0), Exact(120, 60, 0, 1), Exact(120, 60, 2, 0)}},
    };
    EXPECT_NEAR(rows[0].want[0], 78.95908984273612, 1e-9);
    EXPECT_NEAR(rows[0].want[1], 76.49182966674853, 1e-9);
    EXPECT_NEAR(rows[0].want[2], 69.09174007566801, 1e-9);
    EXPECT_NEAR(rows[1].want[0], 86.35917943381664, 1e-9);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        fdmMesh m = Box(120, 60);
        SparseMatrix<double> A, B;
        fdmBuildOperator(A, B, 1.0, m, 0, r.pol, 1, 1, 1, 1, 0);
        std::vector<cplx> w;
        std::vector<double> v;
        int count = 0;
        const double sigma = (2 * M_PI) * (2 * M_PI) * 2.25;
        ASSERT_TRUE(fdmSparseEigs(A, B, r.nev, sigma, 0, false, w, v, count, ReportFDMSolverError)) << zrerr().chars();
        ASSERT_EQ(w.size(), r.want.size());
        for (size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(w[k].real(), r.want[k], 1e-9);
    }
}

// A floor below sigma lets the solve try a shift between the two; whether
// the trial is kept (one factorisation) or the solve at sigma is made after
// it (two), the values are the nev largest below sigma: the metal box's TE
// modes (p >= 0, q >= 1), in order, the degenerate pair at the end (4, 1)
// and (2, 2) included.
TEST(FdmEigs, FloorShiftGivesTheLargestEigenvaluesBelowSigma)
{
    const int nx = 120, ny = 60, nev = 8;
    std::vector<double> exact;
    for (int p = 0; p < 12; ++p)
        for (int q = 1; q < 12; ++q) exact.push_back(Exact(nx, ny, p, q));
    std::sort(exact.rbegin(), exact.rend());
    const double sigma = (2 * M_PI) * (2 * M_PI) * 2.25, last = exact[nev - 1];
    struct Row {
        const char* name;
        double floor;
        int factorisations;
    };
    const Row rows[] = {
        {"no floor", 0, 1},
        {"floor just above the last value", last + 1, 1},
        {"floor a quarter of the way to sigma", last + 0.25 * (sigma - last), 1},
        {"floor above sigma", sigma + 10, 1},
        {"floor too low: the trial cannot reach sigma", 1, 2},
        {"floor just below the last value", last - 3, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        fdmMesh m = Box(nx, ny);
        SparseMatrix<double> A, B;
        fdmBuildOperator(A, B, 1.0, m, 0, 1, 1, 1, 1, 1, 0);
        std::vector<cplx> w;
        std::vector<double> v;
        int count = 0;
        fdmEigenStats st;
        ASSERT_TRUE(fdmSparseEigs(A, B, nev, sigma, 1e-12, false, w, v, count, ReportFDMSolverError, &st, r.floor))
            << zrerr().chars();
        EXPECT_EQ(st.factorisations, r.factorisations);
        ASSERT_EQ(w.size(), size_t(nev));
        for (int k = 0; k < nev; ++k) EXPECT_NEAR(w[size_t(k)].real(), exact[size_t(k)], 1e-9) << k;
        // Each vector belongs to its value: |A v - w B v| small against |A v|.
        const int n = int(A.nrows);
        std::vector<double> av(static_cast<size_t>(n)), bv(static_cast<size_t>(n));
        for (int k = 0; k < nev; ++k) {
            A.Multiply(v.data() + size_t(k) * size_t(n), av.data());
            B.Multiply(v.data() + size_t(k) * size_t(n), bv.data());
            double res = 0, norm = 0;
            for (int i = 0; i < n; ++i) {
                res += std::pow(av[size_t(i)] - w[size_t(k)].real() * bv[size_t(i)], 2);
                norm += av[size_t(i)] * av[size_t(i)];
            }
            EXPECT_LT(std::sqrt(res), 1e-8 * std::sqrt(norm)) << k;
        }
    }
}

// The slab SiO2 2 um / Si 0.22 um / SiO2 2 um, solved along y.
double SlabNeff(int ny, bool tm)
{
    const double H = 4.22, n1 = 3.476, n2 = 1.444;
    fdmMesh m;
    m.Setup(4, ny, 1, H, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, tm ? 2 : 1, 2);
    const double dy = m.dy;
    // Exact cell averages: arithmetic for the tangential and longitudinal
    // components, harmonic for the normal one.
    auto frac = [&](double a, double b) {  // share of [a, b] inside the core
        const double lo = std::max(a, 2.0), hi = std::min(b, 2.22);
        return std::max(0.0, hi - lo) / (b - a);
    };
    Fill(m, [&](int, int j) {
        fdmEpsilon e;
        const double yn = j * dy, ys = (j + 0.5) * dy;
        const double fn = frac(yn - dy / 2, yn + dy / 2), fs = frac(ys - dy / 2, ys + dy / 2);
        e.epsX = fn * n1 * n1 + (1 - fn) * n2 * n2;
        e.epsZ = e.epsX;
        e.epsY = 1.0 / (fs / (n1 * n1) + (1 - fs) / (n2 * n2));
        return e;
    });
    MakeValid(m, 1.55);
    SparseMatrix<double> A, B;
    fdmBuildOperator(A, B, 1.55, m, 2, tm ? 2 : 1, 1, 1, 1, 1, 0);
    std::vector<cplx> w;
    std::vector<double> v;
    int count = 0;
    const double k0 = 2 * M_PI / 1.55;
    EXPECT_TRUE(fdmSparseEigs(A, B, 1, k0 * k0 * n1 * n1, 0, false, w, v, count, ReportFDMSolverError));
    return w.empty() ? 0 : std::sqrt(w[0].real()) / k0;
}

TEST(FdmEigs, SlabModesConverge)
{
    struct Row {
        const char* name;
        bool tm;
        double neff, tol;
    };
    const Row rows[] = {{"TE0", false, 2.8477822434, 5e-4}, {"TM0", true, 2.0533196788, 2e-3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        const double e500 = std::fabs(SlabNeff(500, r.tm) - r.neff), e1000 = std::fabs(SlabNeff(1000, r.tm) - r.neff),
                     e2000 = std::fabs(SlabNeff(2000, r.tm) - r.neff);
        EXPECT_LT(e2000, r.tol);
        EXPECT_GE(e500 / e1000, 2.5);
        EXPECT_GE(e1000 / e2000, 2.5);
    }
}

TEST(FdmEigs, TwoThreadsGiveTheSameModesAsOne)
{
    auto solve = [](int nx, double& out) {
        fdmMesh m = Box(nx, 30);
        SparseMatrix<double> A, B;
        fdmBuildOperator(A, B, 1.0, m, 0, 3, 1, 1, 1, 1, 0);
        std::vector<cplx> w;
        std::vector<double> v;
        int count = 0;
        out = fdmSparseEigs(A, B, 2, 88.8, 0, false, w, v, count, ReportFDMSolverError) ? w[0].real() : 0;
    };
    double a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    solve(60, a1);
    solve(70, b1);
    std::thread t1(solve, 60, std::ref(a2)), t2(solve, 70, std::ref(b2));
    t1.join();
    t2.join();
    EXPECT_NE(a1, 0);
    EXPECT_NEAR(a1, a2, 1e-10);
    EXPECT_NEAR(b1, b2, 1e-10);
}

}  // namespace

namespace {

// Restores the default floor of the nested dissection when a test ends.
struct DissectionFloor {
    explicit DissectionFloor(int64_t n) { fdmSetNestedDissectionFloor(n); }
    ~DissectionFloor() { fdmSetNestedDissectionFloor(0); }
};

// A 2 x 1 window (lambda 1): empty, or with a silicon core 0.8 x 0.3 in
// silica (the two components of the vector operator then couple at the
// core's faces and inside it); metal walls, periodic side walls, or PMLs
// of 0.3 on every side.
enum class PlaceWalls { Metal, Periodic, Pml };
fdmMesh PlaceWindow(int nx, int ny, bool core, PlaceWalls walls)
{
    fdmMesh m;
    if (walls == PlaceWalls::Pml)
        for (int side = 1; side <= 4; ++side) m.SetSide(side, 0.3, 0.1);
    const int x = walls == PlaceWalls::Periodic ? fdmPERIODIC : fdmMETAL;
    m.Setup(nx, ny, 2, 1, x, x, fdmMETAL, fdmMETAL, 0, 3, 0);
    const double dx = m.dx, dy = m.dy;
    Fill(m, [&](int i, int j) {
        const double cx = (i + 0.5) * dx - 1.0, cy = (j + 0.5) * dy - 0.5;
        const bool in = core && std::fabs(cx) < 0.4 && std::fabs(cy) < 0.15;
        return Uniform(core ? (in ? 12.082576 : 2.085136) : 2.25);
    });
    MakeValid(m, 1.0, walls == PlaceWalls::Pml);
    return m;
}

template <class T>
struct PlaceRun {
    std::vector<cplx> w;
    int ordering = 0;
};

// One solve of the window's operator, with the places of its unknowns or
// without them (the LU library's own ordering).
template <class T>
PlaceRun<T> SolvePlaceWindow(int nx, int ny, bool core, PlaceWalls walls, int pol, int nev, double sigma, bool places)
{
    PlaceRun<T> r;
    fdmMesh m = PlaceWindow(nx, ny, core, walls);
    const int x = walls == PlaceWalls::Periodic ? fdmPERIODIC : fdmMETAL;
    SparseMatrix<T> A, B;
    fdmBuildOperator(A, B, 1.0, m, 0, pol, x, x, fdmMETAL, fdmMETAL, 0);
    EXPECT_EQ(A.placeX.size(), size_t(A.nrows));
    if (!places) {
        A.placeX.clear();
        A.placeY.clear();
    }
    std::vector<T> v;
    int count = 0;
    fdmEigenStats st;
    EXPECT_TRUE(fdmSparseEigs(A, B, nev, sigma, 0, false, r.w, v, count, ReportFDMSolverError, &st))
        << zrerr().chars();
    r.ordering = st.ordering;
    // The process keeps the last analysis of a pattern: a different
    // pattern in between makes the next solve order its own.
    SparseMatrix<T> L, I;
    Laplacian(L, I, 40);
    std::vector<cplx> lw;
    std::vector<T> lv;
    fdmSparseEigs(L, I, 1, 0.0, 0, false, lw, lv, count, ReportFDMSolverError);
    return r;
}

// The order from the grid places changes the factors, not the modes: the
// effective indices agree with those of the library's ordering to 1e-10
// (closed box, silicon wire with metal walls, periodic side walls and, in
// complex arithmetic, PMLs), and the closed box's modes are its analytic
// ones.
template <class T>
void ComparePlaceOrder(const char* name, bool core, PlaceWalls walls, int pol, int nev,
                       const std::vector<double>& exact)
{
    SCOPED_TRACE(name);
    zrerr().reset();
    DissectionFloor floor(1000);
    const int nx = 120, ny = 60;
    const double k0 = 2 * M_PI, sigma = k0 * k0 * (core ? 12.082576 : 2.25);
    const PlaceRun<T> own = SolvePlaceWindow<T>(nx, ny, core, walls, pol, nev, sigma, true);
    const PlaceRun<T> lib = SolvePlaceWindow<T>(nx, ny, core, walls, pol, nev, sigma, false);
    EXPECT_EQ(own.ordering, fdmOrderPlaceDissection);
    EXPECT_NE(lib.ordering, fdmOrderPlaceDissection);
    ASSERT_EQ(own.w.size(), size_t(nev));
    ASSERT_EQ(lib.w.size(), size_t(nev));
    for (int k = 0; k < nev; ++k) {
        const cplx a = std::sqrt(own.w[size_t(k)]) / k0, b = std::sqrt(lib.w[size_t(k)]) / k0;
        EXPECT_NEAR(a.real(), b.real(), 1e-10) << k;
        EXPECT_NEAR(a.imag(), b.imag(), 1e-10) << k;
        if (size_t(k) < exact.size()) {
            EXPECT_NEAR(own.w[size_t(k)].real(), exact[size_t(k)], 1e-9) << k;
        }
    }
}

}  // namespace

TEST(FdmEigs, PlaceOrderKeepsTheModes)
{
    ComparePlaceOrder<double>("box TE", false, PlaceWalls::Metal, 1, 3,
                              {Exact(120, 60, 0, 1), Exact(120, 60, 1, 1), Exact(120, 60, 2, 1)});
    ComparePlaceOrder<double>("box vector", false, PlaceWalls::Metal, 3, 3,
                              {Exact(120, 60, 1, 0), Exact(120, 60, 0, 1), Exact(120, 60, 2, 0)});
    ComparePlaceOrder<double>("wire vector", true, PlaceWalls::Metal, 3, 4, {});
    ComparePlaceOrder<double>("wire vector, periodic sides", true, PlaceWalls::Periodic, 3, 4, {});
    ComparePlaceOrder<cplx>("wire vector, PMLs", true, PlaceWalls::Pml, 3, 2, {});
}

// Without a floor set, the order follows the size of the operator: from
// 5e4 unknowns the grid places order it (and an operator without places
// keeps minimum degree up to 2e5, where the library's dissection would cost
// more than it saves), below 5e4 minimum degree.  Whichever it is, the
// closed box's modes are its analytic ones.
TEST(FdmEigs, DefaultOrderFollowsTheSize)
{
    struct Row {
        const char* name;
        int nx, ny;
        bool places;
        int ordering;
    };
    const Row rows[] = {
        {"54000 unknowns with places", 180, 150, true, fdmOrderPlaceDissection},
        {"54000 unknowns without places", 180, 150, false, fdmOrderMinimumDegree},
        {"14400 unknowns with places", 120, 60, true, fdmOrderMinimumDegree},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        const double k0 = 2 * M_PI;
        const PlaceRun<double> run =
            SolvePlaceWindow<double>(r.nx, r.ny, false, PlaceWalls::Metal, 3, 4, k0 * k0 * 2.25, r.places);
        EXPECT_EQ(run.ordering, r.ordering);
        // Ex modes cos(p pi x / 2) sin(q pi y), q >= 1; Ey modes sin(p pi x / 2)
        // cos(q pi y), p >= 1: the largest four of both families.
        std::vector<double> exact;
        for (int p = 0; p < 6; ++p)
            for (int q = 0; q < 3; ++q) {
                if (q >= 1) exact.push_back(Exact(r.nx, r.ny, p, q));
                if (p >= 1) exact.push_back(Exact(r.nx, r.ny, p, q));
            }
        std::sort(exact.rbegin(), exact.rend());
        ASSERT_EQ(run.w.size(), 4u);
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(run.w[k].real(), exact[k], 1e-9) << k;
    }
}

// The order from the places is a permutation of every unknown, whatever
// the walls (periodic ones couple across the window), and a pattern with an
// index out of range or places missing is refused without an order.
TEST(FdmEigs, PlaceOrderIsAPermutation)
{
    for (PlaceWalls walls : {PlaceWalls::Metal, PlaceWalls::Periodic})
        for (int pol : {1, 2, 3}) {
            SCOPED_TRACE(pol);
            fdmMesh m = PlaceWindow(37, 23, true, walls);
            const int x = walls == PlaceWalls::Periodic ? fdmPERIODIC : fdmMETAL;
            SparseMatrix<double> A, B;
            fdmBuildOperator(A, B, 1.0, m, 0, pol, x, x, fdmMETAL, fdmMETAL, 0);
            ASSERT_EQ(A.placeX.size(), size_t(A.nrows));
            std::vector<int64_t> order;
            ASSERT_TRUE(fdmPlaceOrder(A.nrows, A.rowStart.data(), A.colIndex.data(), A.placeX.data(),
                                      A.placeY.data(), order));
            ASSERT_EQ(order.size(), size_t(A.nrows));
            std::vector<int> seen(order.size(), 0);
            for (int64_t u : order) {
                ASSERT_TRUE(u >= 0 && u < A.nrows);
                ++seen[size_t(u)];
            }
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), A.nrows);
        }
    const int64_t start[3] = {0, 1, 2}, bad[2] = {0, 5};
    const int32_t px[2] = {1, 3}, py[2] = {0, 0};
    std::vector<int64_t> order{7};
    EXPECT_FALSE(fdmPlaceOrder(2, start, bad, px, py, order));
    EXPECT_FALSE(fdmPlaceOrder(2, start, bad, nullptr, py, order));
    EXPECT_EQ(order, std::vector<int64_t>{7});
}
