/*
 * Assembles the finite-difference matrices A and B for small meshes and checks them against
 * closed-form spectra, single entries worked out by hand, or a second build that must agree. A
 * mesh is set up, filled with permittivities and made valid, in that order, and Build then hands
 * it over with its own wall types. Results are read as eigenvalues or entry by entry, where At
 * takes the column first and then the row, both counted from 1. The error state in zrerr is global
 * to the tests, so they clear it around the calls whose messages they check. The slab helpers at
 * the end feed a convergence test against an exact solution.
 */
#include "tessolan/fdm/fdmoperator.h"

#include <gtest/gtest.h>

#include <cfenv>

#include <cmath>
#include <string>
#include <vector>

#include "fdmtestutil.h"
#include "tessolan/fdm/fdmsample.h"
#include "zrcore/base/zrerror.h"

namespace {

using namespace fdmtest;

const double kLambda = 1.0;
// Square of the vacuum wavenumber, 4 pi^2 = 39.478 for a wavelength of 1; a uniform material adds
// eps times this to each diagonal entry.
const double kK02 = (2 * M_PI / kLambda) * 2 * M_PI / kLambda;

// Reads and clears in one step, so a message expected by one check is not seen by the next. The
// text is copied before the reset.
std::string TakeError()
{
    std::string s = zrerr().chars();
    zrerr().reset();
    return s;
}

// Setup takes the curvature before the polarisation, while here it comes last so that most callers
// can omit it. MakeValid has to follow Fill, and it fixes the wavelength that Build later reads
// from the mesh.
fdmMesh UniformBox(int nx, int ny, double w, double h, int l, int r, int b, int t, cplx eps, int pol = 3,
                   int dimension = 0, double hCurv = 0)
{
    fdmMesh m;
    m.Setup(nx, ny, w, h, l, r, b, t, hCurv, pol, dimension);
    Fill(m, [&](int, int) { return Uniform(eps); });
    MakeValid(m, kLambda);
    return m;
}

// The matrix type selects the real or the complex build. Dimension and polarisation are passed
// again beside the mesh and have to match what it was set up with, except where a refusal is being
// tested.
template <class T>
void Build(SparseMatrix<T>& A, SparseMatrix<T>& B, fdmMesh& m, int dimension, int pol, cplx shift = 0)
{
    fdmBuildOperator(A, B, m.lambda, m, dimension, pol, m.bcLeft, m.bcRight, m.bcBottom, m.bcTop, shift);
}

// Largest first, the order in which Eigenvalues returns its results, because the two lists are
// compared index by index.
std::vector<double> Sorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end(), [](double a, double b) { return a > b; });
    return v;
}

TEST(FdmOperator, SpectraOfUniformMetalBoxes)
{
    struct Row {
        const char* name;
        int nx, ny;
        double w, h;
        int dimension, pol;
        std::vector<double> want;
    };
    const double dx6 = 6.0 / 6, dy5 = 2.5 / 5;
    std::vector<double> line;
    // Ten cells of 0.1 between metal walls leave nine unknowns. For k = 1 the discrete term is 400
    // sin^2(pi / 20) = 9.789, not the continuous pi^2 = 9.870, so the value is 157.914 - 9.789 =
    // 148.125. Using the discrete formula is what allows a tolerance near rounding.
    for (int k = 1; k <= 9; ++k) line.push_back(kK02 * 4 - 4 / 0.01 * std::pow(std::sin(k * M_PI / 20), 2));
    // TE: Ex neumann along x (p = 0..5), dirichlet along y (q = 1..4).
    std::vector<double> te, tm;
    for (int p = 0; p <= 5; ++p)
        for (int q = 1; q <= 4; ++q)
            te.push_back(kK02 * 4 - 4 / (dx6 * dx6) * std::pow(std::sin(p * M_PI / 12), 2) -
                         4 / (dy5 * dy5) * std::pow(std::sin(q * M_PI / 10), 2));
    // TM swaps the walls' roles: dirichlet along x, so p starts at 1, and neumann along y, so q
    // starts at 0. That gives 5 * 5 = 25 values against 6 * 4 = 24 for TE.
    for (int p = 1; p <= 5; ++p)
        for (int q = 0; q <= 4; ++q)
            tm.push_back(kK02 * 4 - 4 / (dx6 * dx6) * std::pow(std::sin(p * M_PI / 12), 2) -
                         4 / (dy5 * dy5) * std::pow(std::sin(q * M_PI / 10), 2));
    // The vector box: the TE set of a 4 x 4 box and its mirror.
    std::vector<double> vec;
    for (int p = 0; p <= 3; ++p)
        for (int q = 1; q <= 3; ++q) {
            const double a = std::pow(std::sin(p * M_PI / 8), 2), c = std::pow(std::sin(q * M_PI / 8), 2);
            vec.push_back(kK02 * 4 - 4 / 0.25 * a - 4 / 0.25 * c);
            // The mirrored component exchanges a and c. With both steps 0.5 the sum is the same,
            // so each value occurs twice, and 4 * 3 pairs give 24 eigenvalues.
            vec.push_back(kK02 * 4 - 4 / 0.25 * c - 4 / 0.25 * a);
        }
    const Row rows[] = {
        {"1-D line along x, TM", 10, 4, 1.0, 1.0, 1, 2, Sorted(line)},
        {"2-D TE box", 6, 5, 6.0, 2.5, 0, 1, Sorted(te)},
        {"2-D TM box", 6, 5, 6.0, 2.5, 0, 2, Sorted(tm)},
        {"vector box", 4, 4, 2.0, 2.0, 0, 3, Sorted(vec)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        fdmMesh m = UniformBox(r.nx, r.ny, r.w, r.h, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 4, r.pol, r.dimension);
        // One mesh goes through both builds, since the lossless permittivity 4 has to give the
        // same real spectrum either way.
        for (int real = 0; real <= 1; ++real) {
            std::vector<cplx> got;
            SparseMatrix<double> Ad, Bd;
            SparseMatrix<cplx> Ac, Bc;
            if (real) {
                Build(Ad, Bd, m, r.dimension, r.pol);
                got = Eigenvalues(Ad);
            } else {
                Build(Ac, Bc, m, r.dimension, r.pol);
                got = Eigenvalues(Ac);
            }
            ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
            // Fatal on purpose: the loop below indexes both lists with one counter.
            ASSERT_EQ(got.size(), r.want.size());
            for (size_t k = 0; k < got.size(); ++k) {
                // The absolute part of the tolerance keeps the check meaningful for eigenvalues
                // close to zero, where the relative part vanishes.
                EXPECT_NEAR(got[k].real(), r.want[k], 1e-12 * std::fabs(r.want[k]) + 1e-9);
                EXPECT_NEAR(got[k].imag(), 0, 1e-9);
            }
        }
    }
}

TEST(FdmOperator, BHasAsPatternAndVectorBoxHasNoCoupling)
{
    fdmMesh m = UniformBox(4, 4, 2, 2, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 4);
    SparseMatrix<double> A, B;
    Build(A, B, m, 0, 3);
    // Two field components with 4 * 3 = 12 unknowns each; rows and columns below 12 belong to the
    // first.
    ASSERT_EQ(A.nrows, 24);
    EXPECT_EQ(A.rowStart, B.rowStart);
    EXPECT_EQ(A.colIndex, B.colIndex);
    // The raw arrays count rows and columns from 0, unlike At and Add.
    for (int64_t r = 0; r < A.nrows; ++r)
        for (int64_t k = A.rowStart[size_t(r)]; k < A.rowStart[size_t(r + 1)]; ++k) {
            const int64_t c = A.colIndex[size_t(k)];
            // B carries an entry wherever A does. Off the diagonal it holds 1e-52 instead of 0,
            // and the exact value is part of the check.
            EXPECT_EQ(B.values[size_t(k)], c == r ? 1.0 : 1e-52);
            // With equal permittivities and no bend the coupling between the components vanishes,
            // and such entries must be absent from the pattern, not stored as zeros.
            EXPECT_EQ((r < 12), (c < 12)) << "coupling entry " << r << "," << c;
        }
}

TEST(FdmOperator, PeriodicCouplings)
{
    // Two unknowns on a periodic line: neighbour and wrap-around add up.
    fdmMesh m = UniformBox(2, 4, 1, 1, fdmPERIODIC, fdmPERIODIC, fdmMETAL, fdmMETAL, 1, 2, 1);
    SparseMatrix<double> A, B;
    Build(A, B, m, 1, 2);
    ASSERT_EQ(A.nrows, 2);
    // Each unknown meets the other twice, directly and around the period, with 1 / dx^2 each time.
    // For dx = 0.5 the one stored entry is 4 + 4 = 8.
    EXPECT_DOUBLE_EQ(A.At(2, 1), 2 / (m.dx * m.dx));
    EXPECT_DOUBLE_EQ(A.At(1, 2), 2 / (m.dx * m.dx));
    // 2-D TM: a periodic pair of columns couples unknowns (nxc - 1) * nyc apart.
    fdmMesh p = UniformBox(5, 4, 5, 4, fdmPERIODIC, fdmPERIODIC, fdmMETAL, fdmMETAL, 2, 2);
    SparseMatrix<double> Ap, Bp;
    Build(Ap, Bp, p, 0, 2);
    const int64_t nyc = p.ny2, nxc = p.nx2;
    // Unknowns run along y first, then column by column, so 1 and 1 + (nxc - 1) * nyc are the
    // lowest nodes of the first and last columns. Here dx = 1, hence 1 / dx^2 = 1.
    EXPECT_DOUBLE_EQ(Ap.At(1 + (nxc - 1) * nyc, 1), 1.0);
    EXPECT_DOUBLE_EQ(Ap.At(1, 1 + (nxc - 1) * nyc), 1.0);
}

TEST(FdmOperator, RefusedRequests)
{
    struct Row {
        const char* name;
        int dimension, pol;
        const char* want;
    };
    const Row rows[] = {
        {"vectorial in 1-D", 1, 3, "vectorial case is for 2d+Z structures only\n"},
        {"no polarisation", 0, 0, "no FDM operator for this polarisation/dimension\n"},
        {"unknown dimension", 5, 1, "no FDM operator for this polarisation/dimension\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        fdmMesh m = UniformBox(4, 4, 1, 1, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 2);
        SparseMatrix<double> A, B;
        Build(A, B, m, r.dimension, r.pol);
        // The comparison is exact, including the newline that ends the stored message.
        EXPECT_EQ(TakeError(), r.want);
        EXPECT_EQ(A.nrows, 0);
        EXPECT_EQ(B.count, 0);
    }
    // A grid that is not built: internal error, A and B untouched.
    fdmMesh raw;
    // Setup alone, without Fill and MakeValid, leaves the mesh short of what the builder requires.
    raw.Setup(4, 4, 1, 1, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    SparseMatrix<double> A, B;
    A.alloc(3, 3, 5);
    // A marker entry: if the refused call cleared or reallocated A, the count of 1 checked below
    // would change.
    A.Add(1, 1, 2.0);
    fdmBuildOperator(A, B, 1.0, raw, 0, 3, 1, 1, 1, 1, 0);
    EXPECT_EQ(int(zrerr()), 507);
    zrerr().reset();
    EXPECT_EQ(A.count, 1);
    // A zero permittivity gives an error, not inf in A.
    fdmMesh z = UniformBox(4, 4, 1, 1, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 2);
    // Changed after MakeValid, so the mesh still passes as built and the zero is met during
    // assembly itself.
    z.eps[1][2].epsZ = 0;
    SparseMatrix<double> Az, Bz;
    // Floating-point flags are sticky. Clearing them first ties the later test of the flags to
    // this one build.
    std::feclearexcept(FE_ALL_EXCEPT);
    Build(Az, Bz, z, 0, 1);
    EXPECT_NE(TakeError().find("non-finite"), std::string::npos);
    // No raised flag is left for the next calculation to report.
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
    EXPECT_EQ(Az.nrows, 0);
}

TEST(FdmOperator, HugeWindowIsRefusedBeforeAllocating)
{
    // The counts of a 5000 x 5000 window, without its arrays.
    fdmMesh m;
    // Set by hand so that the request gets past the check for an unbuilt grid and reaches the size
    // check.
    m.valid = true;
    m.nx = m.ny = 5000;
    m.xMin = m.yMin = 0;
    m.xMax = m.yMax = 4999;
    m.nx1 = m.ny2 = 5000;
    m.ny1 = m.nx2 = 4999;
    // Together 49,990,000 unknowns for the vectorial case, which has to be turned down from these
    // counts.
    m.unknowns1 = m.unknowns2 = int64_t(5000) * 4999;
    m.dx = m.dy = 1e-3;
    m.width = m.height = 5;
    SparseMatrix<double> A, B;
    fdmBuildOperator(A, B, 1.55, m, 0, 3, 1, 1, 1, 1, 0);
    EXPECT_EQ(TakeError(), "Out of memory\n");
    EXPECT_EQ(A.nrows, 0);
}

TEST(FdmOperator, ZeroDiagonalKeepsItsEntryAndBeta2Term)
{
    // k0 = 1, h = 0.5: magnetic-wall rows with eps 4 have a diagonal of exactly 0.
    fdmMesh m;
    m.Setup(2, 4, 1, 2, fdmMAGWALL, fdmMAGWALL, fdmMETAL, fdmMETAL, 0, 2, 1);
    Fill(m, [](int, int) { return Uniform(4); });
    // A wavelength of 2 pi makes k0 exactly 1, so k0^2 eps = 4. The wall row loses 1 / h^2 = 4 for
    // its one neighbour, and 4 - 4 is exactly 0; an interior row would have 4 - 8 = -4.
    MakeValid(m, 2 * M_PI);
    SparseMatrix<double> A, B;
    Build(A, B, m, 1, 2);
    ASSERT_GE(A.nrows, 1);
    // Find shows that the entry is really stored, which the value 0 alone would not prove.
    ASSERT_GE(A.Find(1, 1), 0);
    EXPECT_EQ(A.At(1, 1), 0.0);
    EXPECT_EQ(B.At(1, 1), 1.0);
}

TEST(FdmOperator, ComplexRows)
{
    // Homogeneous interior row: the 5-point Laplacian plus k0^2 eps.
    fdmMesh m = UniformBox(6, 6, 3, 2, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, cplx(2.25, 0.01));
    SparseMatrix<cplx> A, B;
    Build(A, B, m, 0, 1);
    // Number of Ex unknowns in one grid column, and so the distance between neighbours along x;
    // neighbours along y are 1 apart.
    const int64_t h = m.ny1;
    const int64_t u = 2 * h + 3;  // interior Ex (2, 3)
    // With dx = 0.5 and dy = 1/3 the Laplacian takes 8 + 18 = 26 off the diagonal, and the
    // neighbours get 1 / dy^2 = 9 and 1 / dx^2 = 4.
    EXPECT_NEAR(std::abs(A.At(u, u) - (kK02 * cplx(2.25, 0.01) - 2 / (m.dx * m.dx) - 2 / (m.dy * m.dy))), 0, 1e-12);
    EXPECT_NEAR(std::abs(A.At(u + 1, u) - 1 / (m.dy * m.dy)), 0, 1e-12);
    EXPECT_NEAR(std::abs(A.At(u + h, u) - 1 / (m.dx * m.dx)), 0, 1e-12);

    // A lossy box: every eigenvalue is the lossless one plus k0^2 * 0.01 i.
    fdmMesh lossless = UniformBox(6, 6, 3, 2, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 2.25);
    SparseMatrix<cplx> A0, B0;
    Build(A0, B0, lossless, 0, 1);
    // Uniform loss adds the same imaginary number, 0.395 i, to every diagonal entry. Eigenvectors
    // and the order of the real parts stay as they were, so pairing by index is valid.
    const std::vector<cplx> w = Eigenvalues(A), w0 = Eigenvalues(A0);
    ASSERT_EQ(w.size(), w0.size());
    for (size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(std::abs(w[k] - (w0[k] + cplx(0, kK02 * 0.01))), 0, 1e-10);
}

TEST(FdmOperator, ImpedanceZeroEqualsMetalAndUnitStretchEqualsNoPml)
{
    for (int pol : {1, 2, 3}) {
        SCOPED_TRACE(pol);
        fdmMesh metal = UniformBox(5, 6, 2, 3, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, cplx(3, 0.2), pol);
        fdmMesh imp = UniformBox(5, 6, 2, 3, fdmIMPEDANCE, fdmIMPEDANCE, fdmIMPEDANCE, fdmIMPEDANCE, cplx(3, 0.2), pol);
        imp.SetImpedances(0, 0, 0, 0);
        SparseMatrix<cplx> A1, B1, A2, B2;
        Build(A1, B1, metal, 0, pol);
        Build(A2, B2, imp, 0, pol);
        ASSERT_EQ(A1.nrows, A2.nrows);
        // Every column and row pair is compared, not just the stored entries, so the two patterns
        // need not be identical.
        for (int64_t r = 1; r <= A1.nrows; ++r)
            for (int64_t c = 1; c <= A1.nrows; ++c) EXPECT_NEAR(std::abs(A1.At(c, r) - A2.At(c, r)), 0, 1e-15 * 1e3);
        // PML flags on with every stretch factor 1: the rows without PML.
        fdmMesh pml = metal;
        // The flags are switched on in a copy of the finished metal mesh, so nothing but the path
        // through the builder differs. Multiplying by 1 is exact, hence EXPECT_EQ below.
        pml.pmlAny = pml.pmlLeft = pml.pmlRight = pml.pmlTop = pml.pmlBottom = true;
        SparseMatrix<cplx> A3, B3;
        Build(A3, B3, pml, 0, pol);
        for (int64_t r = 1; r <= A1.nrows; ++r)
            for (int64_t c = 1; c <= A1.nrows; ++c) EXPECT_EQ(A1.At(c, r), A3.At(c, r));
    }
}

TEST(FdmOperator, RealAndComplexBuildsAgreeOnLosslessStructures)
{
    for (int pol : {1, 2, 3}) {
        SCOPED_TRACE(pol);
        fdmMesh m;
        // Magnetic walls left and top, metal right and bottom, and a slight bend, so that one grid
        // exercises several kinds of row.
        m.Setup(7, 6, 3.5, 3, fdmMAGWALL, fdmMETAL, fdmMETAL, fdmMAGWALL, 0.01, pol, 0);
        Fill(m, [](int i, int j) {
            // Three unequal components that vary from node to node reveal a mixed-up index or
            // component. Node (1, 2), for example, gets 2.16, 2.6 and 1.8.
            fdmEpsilon e;
            e.epsX = 2 + 0.1 * i + 0.03 * j;
            e.epsY = 2.5 + 0.05 * i * j;
            e.epsZ = 1.8 + 0.2 * ((i + j) % 3);
            return e;
        });
        MakeValid(m, 1.3);
        SparseMatrix<double> Ad, Bd;
        SparseMatrix<cplx> Ac, Bc;
        Build(Ad, Bd, m, 0, pol);
        Build(Ac, Bc, m, 0, pol);
        // Equal patterns are required first, since the values are then compared by their position
        // in storage.
        ASSERT_EQ(Ad.rowStart, Ac.rowStart);
        ASSERT_EQ(Ad.colIndex, Ac.colIndex);
        EXPECT_EQ(Bd.colIndex, Bc.colIndex);
        for (size_t k = 0; k < Ad.values.size(); ++k) {
            EXPECT_EQ(Ad.values[k], Ac.values[k].real());
            EXPECT_EQ(Ac.values[k].imag(), 0);
            EXPECT_EQ(Bd.values[k], Bc.values[k].real());
        }
    }
}

TEST(FdmOperator, AnisotropicCouplingAndBend)
{
    fdmMesh m;
    m.Setup(5, 5, 5, 5, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    Fill(m, [](int, int) {
        fdmEpsilon e;
        e.epsX = 3;
        e.epsY = 4;
        e.epsZ = 2;
        return e;
    });
    MakeValid(m, 1.0);
    SparseMatrix<double> A, B;
    Build(A, B, m, 0, 3);
    const int64_t n1 = m.unknowns1;
    // Maps a grid node to its 1-based unknown, y running fastest. The second component, below,
    // uses its own first indices and starts after the n1 unknowns of the first.
    auto u = [&](int i, int j) { return int64_t(i - m.x1First) * m.ny1 + (j - m.y1First) + 1; };
    auto v = [&](int i, int j) { return n1 + int64_t(i - m.x2First) * m.ny2 + (j - m.y2First) + 1; };
    const double c = (1 - 2.0) / (m.dx * m.dy);  // (1 - eps_yy/eps_zz)/(dx dy)
    const int i = 2, j = 2;
    // The four second-component nodes around u(i, j) carry c with alternating signs, the stencil
    // of a mixed derivative. Here c = (1 - 4/2) / 1 = -1, and the four entries sum to zero.
    EXPECT_NEAR(A.At(v(i, j), u(i, j)), c, 1e-12);
    EXPECT_NEAR(A.At(v(i + 1, j - 1), u(i, j)), c, 1e-12);
    EXPECT_NEAR(A.At(v(i + 1, j), u(i, j)), -c, 1e-12);
    EXPECT_NEAR(A.At(v(i, j - 1), u(i, j)), -c, 1e-12);

    // A bend adds hCurv^2 to the Ex diagonal where the bend factor is 1
    // (x = width / 2), also for a curvature of exactly 1.
    for (double hc : {0.01, 1.0}) {
        SCOPED_TRACE(hc);
        fdmMesh s;
        s.Setup(5, 5, 1, 1, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
        Fill(s, [](int, int) { return Uniform(2.25); });
        MakeValid(s, 1.0);
        fdmMesh bent = s;
        // Everything else is copied from the straight mesh, so the difference of the two matrices
        // is due to the bend alone.
        bent.hCurv = hc;
        SparseMatrix<double> As, Bs, Ab, Bb;
        Build(As, Bs, s, 0, 3);
        Build(Ab, Bb, bent, 0, 3);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        // Ex sits half a step to the right of its node: (2 + 0.5) * 0.2 = 0.5, the middle of the
        // box, where the bend factor is 1.
        ASSERT_DOUBLE_EQ(bent.XPos(2, 1), 0.5);
        auto us = [&](int ii, int jj) { return int64_t(ii - s.x1First) * s.ny1 + (jj - s.y1First) + 1; };
        // Material and Laplacian terms cancel in the difference, leaving hc^2: 0.0001 for 0.01 and
        // 1 for 1.
        EXPECT_NEAR(Ab.At(us(2, 2), us(2, 2)) - As.At(us(2, 2), us(2, 2)), hc * hc, 1e-9);
    }
}

// Three layers along y: cladding, core, cladding.
class Layers : public fdmEpsSource {
public:
    Layers(double y0_, double y1_, double core_, double clad_) : y0(y0_), y1(y1_), core(core_), clad(clad_) {}
    // Half open: a point at y0 counts as core, one at y1 as cladding.
    cplx Eps(double, double y, int) override { return (y >= y0 && y < y1) ? core : clad; }
    double y0, y1, core, clad;
};

// Fundamental beta^2 of a symmetric slab, TE or TM, by bisection.
double SlabBeta2(double lambda, double d, double n1, double n2, bool tm)
{
    const double k0 = 2 * M_PI / lambda, a = d / 2;
    // Zero where the even mode's tangent condition holds. As b2 grows, kap shrinks and gam grows,
    // so f falls steadily on the bracket and has a single root there.
    auto f = [&](double b2) {
        const double kap = std::sqrt(k0 * k0 * n1 * n1 - b2), gam = std::sqrt(b2 - k0 * k0 * n2 * n2);
        const double r = tm ? (n1 * n1) / (n2 * n2) : 1.0;
        return std::tan(kap * a) - r * gam / kap;
    };
    // Guided modes lie between the cladding and core limits, about 34.26 and 198.54 for the slab
    // tested here. The small offsets keep gam and kap off zero, and kap is a divisor.
    double lo = k0 * k0 * n2 * n2 + 1e-12, hi = k0 * k0 * n1 * n1 - 1e-12;
    // The fundamental: kap a below pi / 2.
    lo = std::max(lo, k0 * k0 * n1 * n1 - std::pow(M_PI / 2 / a, 2) + 1e-12);
    // A positive f puts the root above mid. 200 halvings go far beyond double precision, so no
    // stopping test is needed.
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) > 0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double SlabFdm(double dy, bool tm)
{
    const double core = 0.22, clad = 0.22 * 9;
    const double n1 = 3.476, n2 = 1.444;
    // Rounding guards against a quotient just below a whole number. The height 4.18 gives 209, 418
    // and 836 cells for the three steps used, and the core edges fall on whole multiples of dy.
    const int ny = int(std::lround((2 * clad + core) / dy));
    fdmMesh m;
    m.Setup(4, ny, 1, ny * dy, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, tm ? 2 : 1, 2);
    // One marking array per permittivity component. Marking each cell with kind 5 makes the
    // sampler average across the layer edges, where an unmarked cell would take a point sample.
    CellMarkingArray marks[3];
    for (auto& a : marks) {
        a.Init(m.nx, m.ny);
        for (int i = 0; i < m.nx; ++i)
            for (int j = 0; j < m.ny; ++j) a.Mark(5, 0, i, j, 1, 0);
    }
    ThinShapeSet thin;
    fdmSampleParms parms;
    Layers src(clad, clad + core, n1 * n1, n2 * n2);
    fdmSampler s(m, src, marks, thin, parms);
    double emax = 0;
    // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(s.Fill(m, emax));
    // Guard nodes take their neighbours' values.
    for (int i = m.xMin - 2; i <= m.xMax + 2; ++i)
        for (int j = m.yMin - 2; j <= m.yMax + 2; ++j)
            if (i < 0 || j < 0 || i >= m.nx || j >= m.ny)
                m.eps[i][j] = m.eps[std::min(std::max(i, 0), m.nx - 1)][std::min(std::max(j, 0), m.ny - 1)];
    MakeValid(m, 1.55);
    SparseMatrix<double> A, B;
    Build(A, B, m, 2, tm ? 2 : 1);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    // The largest beta^2 comes first and is the fundamental mode that SlabBeta2 computes.
    return Eigenvalues(A)[0].real();
}

// A cross-section that is its own mirror image in y gives an operator that
// commutes with that mirror, bend or none: the TM rows at a transparent
// bottom and a transparent top side must be mirror images in every column,
// although the bend factor differs from column to column.
TEST(FdmOperator, BentTransparentSidesAreMirrorImages)
{
    const double eps = 2.25, hc = 0.1;
    fdmMesh m = UniformBox(6, 5, 3, 2.5, fdmMETAL, fdmMETAL, fdmTRANSPARENT, fdmTRANSPARENT, eps, 2, 0, hc);
    const cplx shift = kK02 * eps * 1.5;  // above k0^2 eps b^2 everywhere: a decaying boundary
    SparseMatrix<double> Ad, Bd;
    SparseMatrix<cplx> Ac, Bc;
    Build(Ad, Bd, m, 0, 2, shift);
    Build(Ac, Bc, m, 0, 2, shift);
    ASSERT_EQ(TakeError(), "");
    auto u = [&](int i, int j) { return int64_t(i - m.x2First) * m.ny2 + (j - m.y2First) + 1; };
    const int lo = m.y2First, hi = m.y2Last;
    // At least three rows are needed, otherwise the row next to the bottom one would itself be the
    // transparent top row.
    ASSERT_GT(hi, lo + 1);
    for (int i = m.x2First; i <= m.x2Last; ++i) {
        SCOPED_TRACE(i);
        const double d = Ad.At(u(i, lo), u(i, lo));
        // Without this the mirror checks could pass trivially, with both walls treated as ordinary
        // interior rows.
        EXPECT_NE(d, Ad.At(u(i, lo + 1), u(i, lo + 1)));  // the transparent row is not an interior one
        EXPECT_NEAR(Ad.At(u(i, hi), u(i, hi)), d, 1e-9 * std::fabs(d));
        // Each edge row is compared through its link to the row just inside: hi to hi - 1 against
        // lo to lo + 1.
        EXPECT_NEAR(Ad.At(u(i, hi - 1), u(i, hi)), Ad.At(u(i, lo + 1), u(i, lo)), 1e-9 * std::fabs(d));
        EXPECT_NEAR(Ac.At(u(i, hi), u(i, hi)).real(), Ac.At(u(i, lo), u(i, lo)).real(), 1e-9 * std::fabs(d));
    }
}

TEST(FdmOperator, SlabProfileConvergesAtSecondOrder)
{
    struct Row {
        const char* name;
        bool tm;
        double published;
    };
    const Row rows[] = {{"TE", false, 133.26309515}, {"TM", true, 69.28025527}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const double exact = SlabBeta2(1.55, 0.22, 3.476, 1.444, r.tm);
        // Checks the bisection against independent numbers before it serves as the reference for
        // the grid errors.
        EXPECT_NEAR(exact, r.published, 1e-6);
        // Errors keep their sign, so an error that changes sign between two grids gives a negative
        // ratio and fails the lower bounds.
        const double e1 = SlabFdm(0.02, r.tm) - exact, e2 = SlabFdm(0.01, r.tm) - exact,
                     e3 = SlabFdm(0.005, r.tm) - exact;
        EXPECT_LT(std::fabs(e3), 0.05);
        // Second order: each halving cuts the error at least by 3.5, and by
        // no more than the pre-asymptotic 5.5 that the TM profile shows.
        EXPECT_GT(e1 / e2, 3.5);
        EXPECT_LT(e1 / e2, 5.5);
        EXPECT_GT(e2 / e3, 3.5);
        EXPECT_LT(e2 / e3, 5.5);
    }
}

}  // namespace
