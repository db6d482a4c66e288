// Fields of finite-difference modes checked against Maxwell's equations:
// the impedance identities of the metal box's pure modes, the attenuation of
// a lossy box, Gauss's law in the core of a silicon wire, the mirror classes
// of half-guide solves, and the resampling that starts a polish on another
// mesh.
#include "tessolan/fdm/fdmfields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fdmtestutil.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fdm/fdmeigs.h"
#include "tessolan/fdm/fdminterp.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmmodedata.h"
#include "tessolan/fdm/fdmoperator.h"
#include "zrcore/base/zrerror.h"

namespace {

using namespace fdmtest;

// A permittivity given as a function of position.
using EpsFn = std::function<cplx(double x, double y)>;

// Every node of the mesh (margins included) takes each component's value at
// that component's own position.
void FillFn(fdmMesh& m, const EpsFn& f)
{
    Fill(m, [&](int i, int j) {
        fdmEpsilon e;
        e.epsX = f(m.XPos(i, 1), m.YPos(j, 1));
        e.epsY = f(m.XPos(i, 2), m.YPos(j, 2));
        e.epsZ = f(m.XPos(i, 3), m.YPos(j, 3));
        return e;
    });
}

struct Mode {
    fdmMesh mesh;
    std::vector<double> vec;
    cplx beta2;
    int pol = 1;
    double lambda = 1;
};

void Grid(Mode& md, int nx, int ny, double w, double h, int bl, int br, int bb, int bt, const EpsFn& f)
{
    md.mesh.Setup(nx, ny, w, h, bl, br, bb, bt, 0, md.pol, 0);
    FillFn(md.mesh, f);
    MakeValid(md.mesh, md.lambda);
}

// The mode nearest sigma; with start, a polish from that vector.
bool Solve(Mode& md, double sigma, const std::vector<double>* start = nullptr, fdmEigenStats* stats = nullptr)
{
    fdmMesh& m = md.mesh;
    SparseMatrix<double> A, B;
    fdmBuildOperator(A, B, md.lambda, m, 0, md.pol, m.bcLeft, m.bcRight, m.bcBottom, m.bcTop, sigma);
    if (zrerr() != 0) return false;
    std::vector<cplx> w;
    std::vector<double> v;
    if (start) v = *start;
    int count = 0;
    if (!fdmSparseEigs(A, B, 1, sigma, 1e-12, start != nullptr, w, v, count, ReportFDMSolverError, stats)) return false;
    md.vec.assign(v.begin(), v.begin() + A.nrows);
    md.beta2 = w[0];
    return true;
}

double K0(double lambda) { return 2 * M_PI / lambda; }

// The metal box of the identities: W 2, H 1, relative permittivity eps.
Mode Box(int pol, cplx eps, int nx = 40, int ny = 20)
{
    Mode md;
    md.pol = pol;
    Grid(md, nx, ny, 2, 1, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, [eps](double, double) { return eps; });
    return md;
}

double MaxOf(const fdmFieldArrays& F, int c)
{
    double m = 0;
    for (int i = F.get_lbd1(); i <= F.get_ubd1(); ++i)
        for (int j = F.get_lbd2(); j <= F.get_ubd2(); ++j) m = std::max(m, std::fabs(F[i][j].c[c]));
    return m;
}

// ---------------------------------------------------------------------------
// The pure modes of a homogeneous metal box: the TE mode without x variation
// (Ex only) and the TM mode without y variation (Ey only).  Their transverse
// fields obey |H| = n_eff |E| / Z0 node by node, an identity of the discrete
// mode, and their TE fractions are 100 and 0.

TEST(FdmFields, BoxModesObeyTheImpedanceIdentity)
{
    zrerr().reset();
    const double eps = 4, dx = 2.0 / 40, dy = 1.0 / 20, k02 = K0(1) * K0(1) * eps;
    struct Row {
        const char* name;
        int pol;
        double beta2;  // the discrete box mode, computed
        int e, h;      // the field pair
        int zero[3];   // components that vanish
        int tefrac;
    };
    const double te = k02 - 4 / (dy * dy) * std::pow(std::sin(M_PI / (2 * 20)), 2);
    const double tm = k02 - 4 / (dx * dx) * std::pow(std::sin(M_PI / (2 * 40)), 2);
    const Row rows[] = {
        {"TE Ex only", 1, te, 0, 4, {1, 3, 2}, 100},
        {"TM Ey only", 2, tm, 1, 3, {0, 4, 2}, 0},
        {"vectorial fundamental", 3, tm, 1, 3, {0, 4, 2}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mode md = Box(row.pol, eps);
        ASSERT_TRUE(Solve(md, k02)) << zrerr().chars();
        EXPECT_NEAR(md.beta2.real(), row.beta2, 1e-9 * row.beta2);
        fdmFieldArrays F;
        ASSERT_TRUE(fdmBuildFields(md.mesh, md.vec, md.beta2, md.lambda, row.pol, F)) << zrerr().chars();
        const double ratio = std::sqrt(md.beta2.real()) / K0(md.lambda) / fdmZ0;  // n_eff / Z0
        const double emax = MaxOf(F, row.e);
        ASSERT_GT(emax, 0);
        double worst = 0;
        for (int i = F.get_lbd1(); i <= F.get_ubd1(); ++i)
            for (int j = F.get_lbd2(); j <= F.get_ubd2(); ++j)
                worst = std::max(worst, std::fabs(std::fabs(F[i][j].c[row.h]) - ratio * std::fabs(F[i][j].c[row.e])));
        EXPECT_LT(worst, 1e-8 * ratio * emax);
        for (int z : row.zero) EXPECT_LT(MaxOf(F, z), 1e-8 * std::max(emax, ratio * emax));
        EXPECT_GT(MaxOf(F, 5), 1e-3 * ratio * emax);  // the longitudinal H of a box mode
        const fdmModeFigures d = fdmCalcModeData(md.mesh, F, md.lambda);
        EXPECT_EQ(d.tefrac, row.tefrac);
        EXPECT_EQ(d.alpha, 0.0);
        EXPECT_EQ(d.bits, wgMD_TEFRAC | wgMD_ALPHA);
    }
}

// A box of index n = 2 + 1e-4 i: every mode's field lies in one material,
// so its power attenuation is 2 k0 Im n Re n / n_eff exactly.
TEST(FdmFields, LossyBoxAttenuation)
{
    zrerr().reset();
    const cplx n(2, 1e-4);
    for (int pol : {1, 2}) {
        SCOPED_TRACE(pol);
        Mode md = Box(pol, n * n);
        ASSERT_TRUE(Solve(md, K0(1) * K0(1) * 4)) << zrerr().chars();
        fdmFieldArrays F;
        ASSERT_TRUE(fdmBuildFields(md.mesh, md.vec, md.beta2, md.lambda, pol, F)) << zrerr().chars();
        const fdmModeFigures d = fdmCalcModeData(md.mesh, F, md.lambda);
        const double neff = std::sqrt(md.beta2.real()) / K0(1);
        const double want = 2 * K0(1) * n.imag() * n.real() / neff;
        EXPECT_NEAR(d.alpha, want, 1e-6 * want);
        wgModeData data;
        int done = 0;
        fdmStoreModeData(d, data, done);
        EXPECT_EQ(done, wgMD_TEFRAC | wgMD_ALPHA);
        EXPECT_EQ(data.alpha, d.alpha);
        EXPECT_EQ(data.tefrac, pol == 1 ? 100 : 0);
    }
}

// Without field there is no TE fraction: no division by zero, no NaN turned
// into an integer, nothing marked as computed.
TEST(FdmFields, ModeDataOfNoFieldIsNotCalculated)
{
    zrerr().reset();
    Mode md = Box(3, 4.0, 8, 4);
    fdmFieldArrays F;
    ASSERT_TRUE(
        fdmBuildFields(md.mesh, std::vector<double>(size_t(FdmUnknownCount(md.mesh, 0, 3)), 0.0), 10.0, 1, 3, F));
    struct Row {
        const char* name;
        double value;  // written into every Ex
    };
    const Row rows[] = {{"zero field", 0.0}, {"NaN field", std::nan("")}, {"infinite field", INFINITY}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = F.get_lbd1(); i <= F.get_ubd1(); ++i)
            for (int j = F.get_lbd2(); j <= F.get_ubd2(); ++j) F[i][j].ex() = F[i][j].hy() = row.value;
        std::feclearexcept(FE_ALL_EXCEPT);
        const fdmModeFigures d = fdmCalcModeData(md.mesh, F, 1);
        // Refused without leaving a raised flag for the next calculation to report.
        EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
        EXPECT_EQ(d.tefrac, -99);
        EXPECT_EQ(d.alpha, 0.0);
        EXPECT_EQ(d.bits, 0);
        wgModeData data;
        int done = 0;
        fdmStoreModeData(d, data, done);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(data.tefrac, -99);
    }
    EXPECT_EQ(fdmCalcModeData(md.mesh, fdmFieldArrays(), 1).bits, 0);
}

// ---------------------------------------------------------------------------
// The silicon wire of the benchmark (0.48 x 0.22 um in silica, lambda 1.55),
// point sampled: all six components are present in its modes.

const double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444;

cplx WireEps(double x, double y) { return (x > 0.36 && x < 0.84 && y > 0.39 && y < 0.61) ? kSi : kOx; }

Mode Wire(double h, int pol = 3)
{
    Mode md;
    md.pol = pol;
    md.lambda = 1.55;
    Grid(md, int(std::lround(1.2 / h)), int(std::lround(1.0 / h)), 1.2, 1.0, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL,
         WireEps);
    return md;
}

double WireSigma() { return K0(1.55) * K0(1.55) * kSi; }

// A short vector reads as zeros beyond its end: nothing past it is touched,
// and what it holds is read as in the full vector.
TEST(FdmFields, ShortVectorReadsZerosBeyondItsEnd)
{
    zrerr().reset();
    Mode md = Wire(0.05);
    ASSERT_TRUE(Solve(md, WireSigma())) << zrerr().chars();
    fdmFieldArrays full, shortF;
    ASSERT_TRUE(fdmBuildFields(md.mesh, md.vec, md.beta2, md.lambda, 3, full));
    const size_t keep = size_t(md.mesh.unknowns1) / 2;
    const std::vector<double> cut(md.vec.begin(), md.vec.begin() + int64_t(keep));
    ASSERT_TRUE(fdmBuildFields(md.mesh, cut, md.beta2, md.lambda, 3, shortF));
    const fdmMesh& m = md.mesh;
    int same = 0;
    for (int i = m.x1First; i <= m.x1Last; ++i)
        for (int j = m.y1First; j <= m.y1Last; ++j) {
            const size_t r = size_t(i - m.x1First) * size_t(m.ny1) + size_t(j - m.y1First);
            if (r < keep) {
                EXPECT_EQ(shortF[i][j].ex(), full[i][j].ex());
                same += full[i][j].ex() != 0;
            } else {
                EXPECT_EQ(shortF[i][j].ex(), 0.0);
            }
        }
    EXPECT_GT(same, 0);
    EXPECT_EQ(MaxOf(shortF, 1), 0.0);  // every Ey entry lies past the end
    // The side rules: Ex vanishes on the metal bottom; Ey on the metal left.
    EXPECT_EQ(fdmFieldEx(m, md.vec, m.x1First, m.y1First - 1, 3), 0.0);
    EXPECT_EQ(fdmFieldEy(m, md.vec, m.x2First - 1, m.y2First, 3), 0.0);
    // Beyond the left wall Ex clamps to the first column.
    EXPECT_EQ(fdmFieldEx(m, md.vec, m.x1First - 1, m.y1First, 3), md.vec[0]);
    EXPECT_EQ(fdmFieldEx(m, md.vec, m.x1First, m.y1First, 2), 0.0);  // no Ex in a TM vector
}

// Gauss's law, div(eps E) = d(eps Ex)/dx + d(eps Ey)/dy + i beta eps Ez = 0,
// with the derivatives taken by central differences of the interpolated
// fields at points off the grid in the core: the residual is the grid's
// truncation error, and falls on refinement.
double GaussResidual(double h)
{
    Mode md = Wire(h);
    EXPECT_TRUE(Solve(md, WireSigma())) << zrerr().chars();
    fdmFieldArrays F;
    EXPECT_TRUE(fdmBuildFields(md.mesh, md.vec, md.beta2, md.lambda, 3, F)) << zrerr().chars();
    const cplx beta = fdmModeBeta(md.beta2);
    auto field = [&](double x, double y, int c) { return fdmInterpolateField(md.mesh, F, beta, x, y, c); };
    double r = 0, s = 0;
    for (double x : {0.453, 0.537, 0.621, 0.705})
        for (double y : {0.463, 0.501, 0.539}) {
            const cplx dx = kSi * (field(x + h, y, fdmEX) - field(x - h, y, fdmEX)) / (2 * h);
            const cplx dy = kSi * (field(x, y + h, fdmEY) - field(x, y - h, fdmEY)) / (2 * h);
            const cplx dz = cplx(0, 1) * beta * kSi * field(x, y, fdmEZ);
            r += std::abs(dx + dy + dz);
            s += std::abs(dx) + std::abs(dy) + std::abs(dz);
        }
    return r / s;
}

TEST(FdmFields, GaussLawInTheWireCore)
{
    zrerr().reset();
    const double coarse = GaussResidual(0.02), fine = GaussResidual(0.01);
    RecordProperty("gauss_residual_20nm", std::to_string(coarse));
    RecordProperty("gauss_residual_10nm", std::to_string(fine));
    EXPECT_LT(coarse, 5e-3);
    EXPECT_LT(fine, coarse / 2.5);
}

// ---------------------------------------------------------------------------
// Interpolation: a node gives the node's value with its phase restored; a
// point beyond the outermost nodes extends the edge cell's plane.

TEST(FdmFields, InterpolationAtNodesAndBeyond)
{
    zrerr().reset();
    Mode md = Wire(0.05);
    ASSERT_TRUE(Solve(md, WireSigma())) << zrerr().chars();
    fdmFieldArrays F;
    ASSERT_TRUE(fdmBuildFields(md.mesh, md.vec, md.beta2, md.lambda, 3, F));
    const fdmMesh& m = md.mesh;
    const cplx I(0, 1);
    struct Row {
        const char* name;
        cplx beta;
    };
    const cplx bReal = fdmModeBeta(md.beta2), bCplx = std::polar(3.0, 0.4);
    const Row rows[] = {{"real beta", bReal}, {"complex beta", bCplx}};
    // Point types of Ex .. Hz.
    const int px[6] = {1, 2, 2, 2, 1, 1}, py[6] = {1, 2, 1, 2, 1, 2};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const cplx u = row.beta / std::abs(row.beta);
        const cplx factor[6] = {1.0, 1.0, -I / u, 1.0 / u, 1.0 / u, -I};
        for (int c = 1; c <= 6; ++c) {
            SCOPED_TRACE(c);
            const int mem = c - 1;
            const double scale = MaxOf(F, mem);
            ASSERT_GT(scale, 0);
            const cplx f = factor[c - 1];
            const int tx = px[c - 1], ty = py[c - 1];
            for (int i : {F.get_lbd1() + 1, (F.get_lbd1() + F.get_ubd1()) / 2, F.get_ubd1() - 1})
                for (int j : {F.get_lbd2() + 1, (F.get_lbd2() + F.get_ubd2()) / 2 + 1}) {
                    const cplx v = fdmInterpolateField(m, F, row.beta, m.XPos(i, tx), m.YPos(j, ty), c);
                    EXPECT_NEAR(std::abs(v - f * (F[i][j].c[mem])), 0, 1e-13 * scale);
                }
            // Mid-cell: the mean of the four corners.
            const int i = (F.get_lbd1() + F.get_ubd1()) / 2, j = (F.get_lbd2() + F.get_ubd2()) / 2;
            const double mean = (F[i][j].c[mem] + F[i + 1][j].c[mem] + F[i][j + 1].c[mem] + F[i + 1][j + 1].c[mem]) / 4;
            const cplx mid = fdmInterpolateField(m, F, row.beta, m.XPos(i, tx) + m.dx / 2, m.YPos(j, ty) + m.dy / 2, c);
            EXPECT_NEAR(std::abs(mid - f * mean), 0, 1e-13 * scale);
            // Beyond the last column and before the first: linear extrapolation.
            const int hi = F.get_ubd1(), lo = F.get_lbd1();
            const cplx past = fdmInterpolateField(m, F, row.beta, m.XPos(hi, tx) + 0.7 * m.dx, m.YPos(j, ty), c);
            const double wantPast = F[hi][j].c[mem] + 0.7 * (F[hi][j].c[mem] - F[hi - 1][j].c[mem]);
            EXPECT_NEAR(std::abs(past - f * wantPast), 0, 1e-13 * scale);
            const cplx before = fdmInterpolateField(m, F, row.beta, m.XPos(lo, tx) - 2.5 * m.dx, m.YPos(j, ty), c);
            const double wantBefore = F[lo][j].c[mem] - 2.5 * (F[lo + 1][j].c[mem] - F[lo][j].c[mem]);
            EXPECT_NEAR(std::abs(before - f * wantBefore), 0, 1e-13 * scale);
        }
    }
    // A guided mode: transverse components real, longitudinal imaginary.
    const double x = 0.61, y = 0.52;
    for (int c = 1; c <= 6; ++c) {
        SCOPED_TRACE(c);
        const cplx v = fdmInterpolateField(m, F, bReal, x, y, c);
        EXPECT_EQ(c == fdmEZ || c == fdmHZ ? v.real() : v.imag(), 0.0);
        EXPECT_NE(c == fdmEZ || c == fdmHZ ? v.imag() : v.real(), 0.0);
    }
    for (int c : {0, 7, -1}) EXPECT_EQ(fdmInterpolateField(m, F, bReal, x, y, c), cplx(0));
    EXPECT_EQ(fdmInterpolateField(m, fdmFieldArrays(), bReal, x, y, 1), cplx(0));
    EXPECT_TRUE(std::isnan(fdmInterpolateField(m, F, bReal, std::nan(""), y, 1).real()));
    // A far point does not overflow the index: the edge plane, still finite.
    EXPECT_TRUE(std::isfinite(std::abs(fdmInterpolateField(m, F, bReal, 1e300, -1e300, 1))));
}

// Inside a PML the transverse components are stored in the stretched
// coordinate: the interpolation multiplies Ex and Hx by the stretch of
// their column, Ey and Hy by that of their row, and leaves Ez and Hz alone;
// outside the layers (and in a mesh without any) it reads the stored value.
TEST(FdmFields, InterpolationInsidePmlsUndoesTheStretch)
{
    fdmMesh m;
    m.lambda = 1;
    m.SetSide(1, 1.0, 0.1);  // left
    m.SetSide(3, 0.5, 0.1);  // bottom
    m.Setup(20, 10, 2, 1, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    MakeValid(m, 1.0, true);
    ASSERT_TRUE(m.pmlAny);
    const int X0 = std::min(m.x1First, m.x2First) - 1, X1 = std::max(m.x1Last, m.x2Last) + 1;
    const int Y0 = std::min(m.y1First, m.y2First) - 1, Y1 = std::max(m.y1Last, m.y2Last) + 1;
    fdmFieldArraysC F(X0, X1, Y0, Y1);
    for (int i = X0; i <= X1; ++i)
        for (int j = Y0; j <= Y1; ++j)
            for (int c = 0; c < 6; ++c) F[i][j].c[c] = cplx(1 + 0.3 * i - 0.2 * j, c + 0.01 * i * j);
    const cplx beta(2.5, 0);  // real: the phase factors are those of a guided mode
    const cplx I(0, 1);
    const cplx factor[6] = {1.0, 1.0, -I, 1.0, 1.0, -I};
    const int px[6] = {1, 2, 2, 2, 1, 1}, py[6] = {1, 2, 1, 2, 1, 2};
    // Deep in the left layer, deep in the bottom one, their corner, inside.
    const int iL = m.xMin + 1, jB = m.yMin + 1, iIn = m.nx / 2, jIn = m.ny / 2;
    const struct {
        const char* name;
        int i, j;
        bool inX, inY;
    } rows[] = {{"left PML", iL, jIn, true, false},
                {"bottom PML", iIn, jB, false, true},
                {"corner", iL, jB, true, true},
                {"inside", iIn, jIn, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m.stretchX[2 * row.i].imag() > 0, row.inX);
        EXPECT_EQ(m.stretchY[2 * row.j].imag() > 0, row.inY);
        for (int c = 1; c <= 6; ++c) {
            SCOPED_TRACE(c);
            const double x = m.XPos(row.i, px[c - 1]), y = m.YPos(row.j, py[c - 1]);
            cplx s = 1;
            if (c == fdmEX || c == fdmHX) s = m.stretchX[2 * row.i];
            if (c == fdmEY || c == fdmHY) s = m.stretchY[2 * row.j];
            const cplx want = factor[c - 1] * F[row.i][row.j].c[c - 1] * s;
            EXPECT_NEAR(std::abs(fdmInterpolateField(m, F, beta, x, y, c) - want), 0, 1e-12 * std::abs(want));
            // Mid-cell: each corner with the stretch of its own column or row.
            cplx t[2] = {1, 1};
            if (c == fdmEX || c == fdmHX) t[0] = m.stretchX[2 * row.i], t[1] = m.stretchX[2 * row.i + 2];
            if (c == fdmEY || c == fdmHY) t[0] = m.stretchY[2 * row.j], t[1] = m.stretchY[2 * row.j + 2];
            const bool alongX = c == fdmEX || c == fdmHX;
            auto corner = [&](int a, int b) {
                return F[row.i + a][row.j + b].c[c - 1] * (alongX ? t[a] : t[b]);
            };
            const cplx mean = factor[c - 1] * (corner(0, 0) + corner(1, 0) + corner(0, 1) + corner(1, 1)) / 4.0;
            const cplx mid = fdmInterpolateField(m, F, beta, x + m.dx / 2, y + m.dy / 2, c);
            EXPECT_NEAR(std::abs(mid - mean), 0, 1e-12 * std::abs(mean));
        }
    }
}

// ---------------------------------------------------------------------------
// Transfer between meshes.

// Onto the mesh it was solved on, a mode comes back as its own vector.
TEST(FdmFields, TransferOntoTheSameMeshReproducesTheVector)
{
    zrerr().reset();
    struct Row {
        const char* name;
        Mode (*make)();
        double sigma;
    };
    const Row rows[] = {
        {"box TE", [] { return Box(1, 4.0); }, K0(1) * K0(1) * 4},
        {"box TM", [] { return Box(2, 4.0); }, K0(1) * K0(1) * 4},
        {"wire vectorial", [] { return Wire(0.05); }, WireSigma()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mode md = row.make();
        ASSERT_TRUE(Solve(md, row.sigma)) << zrerr().chars();
        std::vector<double> start;
        const int64_t n = int64_t(md.vec.size());
        ASSERT_TRUE(fdmTransferVector(md.mesh, md.vec, md.beta2, md.lambda, md.pol, md.mesh, 0, n, start))
            << zrerr().chars();
        ASSERT_EQ(start.size(), md.vec.size());
        double scale = 0, worst = 0;
        for (size_t k = 0; k < start.size(); ++k) {
            scale = std::max(scale, std::fabs(md.vec[k]));
            worst = std::max(worst, std::fabs(start[k] - md.vec[k]));
        }
        EXPECT_LT(worst, 1e-12 * scale);
    }
}

// Polishing by inverse iteration x <- (A - sigma)^-1 x (B is the identity
// on A's pattern), counting the steps until the eigen-residual
// |A x - rho x| / |rho x| (rho the Rayleigh quotient) is below 1e-10.  The
// vectorial unknowns are renumbered column by column (the Ex then the Ey of
// each x index) so that the operator is banded for LAPACK.
struct Polish {
    int steps = -1;
    double rho = 0;
};

Polish InverseIteration(Mode& md, double sigma, std::vector<double> x)
{
    fdmMesh& m = md.mesh;
    SparseMatrix<double> A, B;
    fdmBuildOperator(A, B, md.lambda, m, 0, 3, m.bcLeft, m.bcRight, m.bcBottom, m.bcTop, sigma);
    const int n = int(A.nrows);
    std::vector<int> perm(static_cast<size_t>(n));
    int at = 0;
    for (int i = std::min(m.x1First, m.x2First); i <= std::max(m.x1Last, m.x2Last); ++i) {
        if (i >= m.x1First && i <= m.x1Last)
            for (int j = m.y1First; j <= m.y1Last; ++j) perm[size_t((i - m.x1First) * m.ny1 + (j - m.y1First))] = at++;
        if (i >= m.x2First && i <= m.x2Last)
            for (int j = m.y2First; j <= m.y2Last; ++j)
                perm[size_t(m.unknowns1 + (i - m.x2First) * m.ny2 + (j - m.y2First))] = at++;
    }
    EXPECT_EQ(at, n);
    int kl = 0, ku = 0;
    for (int r = 0; r < n; ++r)
        for (int64_t k = A.rowStart[size_t(r)]; k < A.rowStart[size_t(r) + 1]; ++k) {
            const int d = perm[size_t(A.colIndex[size_t(k)])] - perm[size_t(r)];
            ku = std::max(ku, d);
            kl = std::max(kl, -d);
        }
    const int ldab = 2 * kl + ku + 1;
    std::vector<double> ab(size_t(ldab) * size_t(n), 0.0);
    for (int r = 0; r < n; ++r)
        for (int64_t k = A.rowStart[size_t(r)]; k < A.rowStart[size_t(r) + 1]; ++k) {
            const int pr = perm[size_t(r)], pc = perm[size_t(A.colIndex[size_t(k)])];
            const double v = A.values[size_t(k)] - (pr == pc ? sigma : 0.0);
            ab[size_t(pc) * size_t(ldab) + size_t(kl + ku + pr - pc)] += v;
        }
    std::vector<lapack_int> ipiv(static_cast<size_t>(n));
    EXPECT_EQ(LAPACKE_dgbtrf(LAPACK_COL_MAJOR, n, n, kl, ku, ab.data(), ldab, ipiv.data()), 0);
    auto apply = [&](const std::vector<double>& v) {  // A v in the original numbering
        std::vector<double> y(static_cast<size_t>(n));
        A.Multiply(v.data(), y.data());
        return y;
    };
    Polish out;
    std::vector<double> p(static_cast<size_t>(n));
    for (int step = 0; step <= 200; ++step) {
        const std::vector<double> y = apply(x);
        double xx = 0, xy = 0;
        for (int k = 0; k < n; ++k) xx += x[size_t(k)] * x[size_t(k)], xy += x[size_t(k)] * y[size_t(k)];
        const double rho = xy / xx;
        double res = 0;
        for (int k = 0; k < n; ++k) res += std::pow(y[size_t(k)] - rho * x[size_t(k)], 2);
        if (std::sqrt(res) <= 1e-10 * std::fabs(rho) * std::sqrt(xx)) {
            out.steps = step;
            out.rho = rho;
            return out;
        }
        for (int k = 0; k < n; ++k) p[size_t(perm[size_t(k)])] = x[size_t(k)];
        EXPECT_EQ(LAPACKE_dgbtrs(LAPACK_COL_MAJOR, 'N', n, kl, ku, 1, ab.data(), ldab, ipiv.data(), p.data(), n), 0);
        double norm = 0;
        for (int k = 0; k < n; ++k) norm += p[size_t(k)] * p[size_t(k)];
        norm = std::sqrt(norm);
        for (int k = 0; k < n; ++k) x[size_t(k)] = p[size_t(perm[size_t(k)])] / norm;
    }
    return out;
}

// Onto a mesh twice as fine, the transferred mode starts a polish that
// converges in fewer steps than a random start, to the mode the direct
// solve finds there.
TEST(FdmFields, TransferredModeStartsAFastPolish)
{
    zrerr().reset();
    Mode coarse = Wire(0.04), fine = Wire(0.02);
    ASSERT_TRUE(Solve(coarse, WireSigma())) << zrerr().chars();
    const int64_t n = FdmUnknownCount(fine.mesh, 0, 3);
    std::vector<double> start;
    ASSERT_TRUE(fdmTransferVector(coarse.mesh, coarse.vec, coarse.beta2, coarse.lambda, 3, fine.mesh, 0, n, start))
        << zrerr().chars();
    ASSERT_EQ(int64_t(start.size()), n);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> uni(-1, 1);
    std::vector<double> random(static_cast<size_t>(n));
    for (double& v : random) v = uni(gen);
    Mode direct = fine;
    ASSERT_TRUE(Solve(direct, WireSigma())) << zrerr().chars();
    const double sigma = coarse.beta2.real();
    const Polish a = InverseIteration(fine, sigma, start), b = InverseIteration(fine, sigma, random);
    ASSERT_GE(a.steps, 1);
    ASSERT_GE(b.steps, 1);
    EXPECT_LT(a.steps, b.steps);
    EXPECT_NEAR(a.rho, direct.beta2.real(), 1e-9 * direct.beta2.real());
    EXPECT_NEAR(b.rho, direct.beta2.real(), 1e-9 * direct.beta2.real());
    // The eigen driver's polish from the transferred vector lands there too.
    Mode polished = fine;
    ASSERT_TRUE(Solve(polished, sigma, &start)) << zrerr().chars();
    EXPECT_NEAR(polished.beta2.real(), direct.beta2.real(), 1e-9 * direct.beta2.real());
    RecordProperty("inverse_iteration_steps_transferred", a.steps);
    RecordProperty("inverse_iteration_steps_random", b.steps);
}

// The vector read is the one of the mesh it is read on: a vector of another
// mesh, a start too short for the target or a combination without unknowns
// is refused and the start is left alone.
TEST(FdmFields, TransferRefusesAVectorOfAnotherMesh)
{
    zrerr().reset();
    Mode coarse = Wire(0.1), fine = Wire(0.05);
    ASSERT_TRUE(Solve(fine, WireSigma())) << zrerr().chars();
    const int64_t n = FdmUnknownCount(coarse.mesh, 0, 3);
    std::vector<double> start{42.0};
    EXPECT_FALSE(fdmTransferVector(coarse.mesh, fine.vec, fine.beta2, 1.55, 3, coarse.mesh, 0, n, start));
    EXPECT_EQ(int(zrerr()), 507);
    EXPECT_EQ(start, std::vector<double>{42.0});
    zrerr().reset();
    EXPECT_FALSE(fdmTransferVector(fine.mesh, fine.vec, fine.beta2, 1.55, 3, coarse.mesh, 0, n - 1, start));
    EXPECT_NE(int(zrerr()), 0);
    EXPECT_EQ(start, std::vector<double>{42.0});
    zrerr().reset();
    fdmFieldArrays F;
    ASSERT_TRUE(fdmBuildFields(fine.mesh, fine.vec, fine.beta2, 1.55, 3, F));
    EXPECT_FALSE(fdmTransferMode(fine.mesh, F, fdmModeBeta(fine.beta2), coarse.mesh, 1, 3, n, start));
    EXPECT_NE(int(zrerr()), 0);
    EXPECT_EQ(start, std::vector<double>{42.0});
    zrerr().reset();
}

// A one-dimensional run samples along the middle line only: the TM box mode
// has no y variation, so its samples along x are a column of its 2-D vector.
TEST(FdmFields, TransferAlongTheMiddleLine)
{
    zrerr().reset();
    Mode md = Box(2, 4.0);
    ASSERT_TRUE(Solve(md, K0(1) * K0(1) * 4)) << zrerr().chars();
    const fdmMesh& m = md.mesh;
    const int64_t count = m.unknowns2;
    std::vector<double> start;
    ASSERT_TRUE(fdmTransferVector(m, md.vec, md.beta2, 1, 2, m, 1, count, start)) << zrerr().chars();
    ASSERT_EQ(int64_t(start.size()), count);
    const double scale =
        *std::max_element(md.vec.begin(), md.vec.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    for (int i = 0; i < m.nx2; ++i)
        EXPECT_NEAR(start[size_t(i)], md.vec[size_t(i) * size_t(m.ny2) + size_t(m.ny2 / 2)], 1e-10 * std::fabs(scale));
    for (int64_t k = m.nx2; k < count; ++k) EXPECT_EQ(start[size_t(k)], 0.0);
}

// ---------------------------------------------------------------------------
// Profiles through symmetry planes.  A centred core in a metal box; the half
// guide on one side of a plane (electric or magnetic wall) is solved and its
// profile mirrored onto the full window must match the full guide's mode of
// that class.

cplx CoreEps(double x, double y) { return (std::fabs(x - 1.0) < 0.27 && std::fabs(y - 0.6) < 0.13) ? 12.0 : 2.1; }

struct Profile {
    std::vector<double> v[6];
    bool imag[6];
};

Profile Columns(const Mode& md, int hsym, int vsym)
{
    fdmFieldArrays F;
    EXPECT_TRUE(fdmBuildFields(md.mesh, md.vec, md.beta2, md.lambda, md.pol, F)) << zrerr().chars();
    Profile p;
    for (double x = 0.05; x < 2.0; x += 0.1) {
        wgFieldLineDataR line;
        line.Alloc(24);
        EXPECT_TRUE(fdmAmplitudeLine(md.mesh, F, md.beta2, hsym, vsym, x, 0.0, 1.2, 24, line)) << zrerr().chars();
        for (int c = 0; c < 6; ++c) {
            p.v[c].insert(p.v[c].end(), line.comp[c], line.comp[c] + line.points);
            p.imag[c] = line.imag[c];
        }
    }
    return p;
}

TEST(FdmFields, HalfGuideProfilesMirrorOntoTheFullGuide)
{
    zrerr().reset();
    struct Row {
        const char* name;
        int hsym, vsym;
        const char* flipped;  // components odd about the plane
    };
    const Row rows[] = {
        {"electric wall at x", 1, 0, "Ey Ez Hx"},
        {"magnetic wall at x", 2, 0, "Ex Hy Hz"},
        {"electric wall at y", 0, 1, "Ex Ez Hy"},
        {"magnetic wall at y", 0, 2, "Ey Hx Hz"},
    };
    const char* names[6] = {"Ex", "Ey", "Ez", "Hx", "Hy", "Hz"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mode half, full;
        half.pol = full.pol = 3;
        half.lambda = full.lambda = 1.55;
        const int wall = row.hsym ? row.hsym : row.vsym;
        const int side = wall == 1 ? fdmMETAL : fdmMAGWALL;
        const int extra = wall == 2 ? 1 : 0;  // a magnetic plane lies half a step beyond the last cell
        if (row.hsym) {
            Grid(half, 25, 30, 1.0, 1.2, fdmMETAL, side, fdmMETAL, fdmMETAL, CoreEps);
            Grid(full, 50 + extra, 30, 2.0, 1.2, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, CoreEps);
        } else {
            Grid(half, 50, 15, 2.0, 0.6, fdmMETAL, fdmMETAL, fdmMETAL, side, CoreEps);
            Grid(full, 50, 30 + extra, 2.0, 1.2, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, CoreEps);
        }
        ASSERT_NEAR(half.mesh.dx, full.mesh.dx, 1e-15);
        ASSERT_NEAR(half.mesh.dy, full.mesh.dy, 1e-15);
        ASSERT_TRUE(Solve(half, K0(1.55) * K0(1.55) * 12)) << zrerr().chars();
        ASSERT_TRUE(Solve(full, half.beta2.real())) << zrerr().chars();
        ASSERT_NEAR(full.beta2.real(), half.beta2.real(), 1e-9 * half.beta2.real());
        const Profile a = Columns(full, 0, 0), b = Columns(half, row.hsym, row.vsym);
        // Normalise on the largest sample of the full guide's profile.
        int cm = 0;
        size_t km = 0;
        double big = 0;
        for (int c = 0; c < 6; ++c)
            for (size_t k = 0; k < a.v[c].size(); ++k)
                if (std::fabs(a.v[c][k]) > big) big = std::fabs(a.v[c][k]), cm = c, km = k;
        ASSERT_GT(std::fabs(b.v[cm][km]), 0);
        const double scale = a.v[cm][km] / b.v[cm][km];
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(names[c]);
            EXPECT_EQ(a.imag[c], b.imag[c]);
            double worst = 0, size = 0;
            for (size_t k = 0; k < a.v[c].size(); ++k) {
                worst = std::max(worst, std::fabs(a.v[c][k] - scale * b.v[c][k]));
                size = std::max(size, std::fabs(a.v[c][k]));
            }
            EXPECT_LT(worst, 1e-6 * big);
            // Every component of these hybrid modes is present.
            EXPECT_GT(size, 1e-4 * big);
        }
        // The flipped components are odd about the plane in the full mode.
        for (int c = 0; c < 6; ++c) {
            const bool odd = std::string(row.flipped).find(names[c]) != std::string::npos;
            // Sample pair mirrored about the plane: column x and 2W - x (hsym),
            // or point y and 2H - y along one column (vsym).
            fdmFieldArrays F;
            ASSERT_TRUE(fdmBuildFields(full.mesh, full.vec, full.beta2, 1.55, 3, F));
            const cplx beta = fdmModeBeta(full.beta2);
            const double x = 0.83, y = 0.51;
            const double xm = row.hsym ? 2.0 - x : x, ym = row.vsym ? 1.2 - y : y;
            const cplx p = fdmInterpolateField(full.mesh, F, beta, x, y, c + 1);
            const cplx q = fdmInterpolateField(full.mesh, F, beta, xm, ym, c + 1);
            SCOPED_TRACE(names[c]);
            EXPECT_NEAR(std::abs(q - (odd ? -p : p)), 0, 1e-6 * std::abs(p) + 1e-12);
        }
    }
}

TEST(FdmFields, ProfileLineErrors)
{
    zrerr().reset();
    Mode md = Box(1, 4.0, 8, 4);
    ASSERT_TRUE(Solve(md, K0(1) * K0(1) * 4)) << zrerr().chars();
    fdmFieldArrays F;
    ASSERT_TRUE(fdmBuildFields(md.mesh, md.vec, md.beta2, 1, 1, F));
    wgFieldLineDataR line;
    line.Alloc(4);
    line.comp[0][0] = 5;
    EXPECT_FALSE(fdmAmplitudeLine(md.mesh, F, md.beta2, 0, 0, 1, 0, 1, 0, line));
    EXPECT_STREQ(zrerr().chars(), "nyseg not set while building 2d mode profile\n");
    EXPECT_EQ(line.comp[0][0], 5);
    // A pending error is kept.
    zrerr().reset();
    zrerr().set("earlier\n");
    EXPECT_FALSE(fdmAmplitudeLine(md.mesh, F, md.beta2, 0, 0, 1, 0, 1, 0, line));
    EXPECT_STREQ(zrerr().chars(), "earlier\n");
    zrerr().reset();
    EXPECT_FALSE(fdmAmplitudeLine(md.mesh, F, md.beta2, 0, 0, std::nan(""), 0, 1, 4, line));
    EXPECT_NE(int(zrerr()), 0);
    zrerr().reset();
    // A line holding fewer points is sized; a guided TE mode gives real Ex.
    wgFieldLineDataR small;
    ASSERT_TRUE(fdmAmplitudeLine(md.mesh, F, md.beta2, 0, 0, 1.0, 0, 1, 8, small));
    ASSERT_EQ(small.points, 9);
    EXPECT_FALSE(small.imag[0]);
    EXPECT_TRUE(small.imag[2]);
    EXPECT_GT(std::fabs(small.comp[0][4]), 0);
    // An evanescent eigenvalue: Ez turns real, Hx and Hy imaginary.
    ASSERT_TRUE(fdmAmplitudeLine(md.mesh, F, cplx(-3, 0), 0, 0, 1.0, 0, 1, 8, small));
    const bool want[6] = {false, false, false, true, true, true};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(small.imag[c], want[c]) << c;
}

}  // namespace

namespace {

// A kill (error 503) pending on the thread stops the build, the transfer and
// the sums: nothing half-built is returned as a mode.
TEST(FdmFields, KillStopsEveryLoop)
{
    zrerr().reset();
    Mode md = Box(1, 4.0, 8, 4);
    ASSERT_TRUE(Solve(md, K0(1) * K0(1) * 4)) << zrerr().chars();
    fdmFieldArrays F;
    ASSERT_TRUE(fdmBuildFields(md.mesh, md.vec, md.beta2, 1, 1, F));
    zrerr().set(503, "Kill pressed");
    fdmFieldArrays G;
    EXPECT_FALSE(fdmBuildFields(md.mesh, md.vec, md.beta2, 1, 1, G));
    EXPECT_FALSE(G.alloced());
    std::vector<double> start{1.0};
    EXPECT_FALSE(fdmTransferMode(md.mesh, F, fdmModeBeta(md.beta2), md.mesh, 0, 1, md.mesh.unknowns1, start));
    EXPECT_EQ(start, std::vector<double>{1.0});
    EXPECT_EQ(fdmCalcModeData(md.mesh, F, 1).bits, 0);
    wgFieldLineDataR line;
    line.Alloc(4);
    EXPECT_FALSE(fdmAmplitudeLine(md.mesh, F, md.beta2, 0, 0, 1, 0, 1, 4, line));
    EXPECT_EQ(int(zrerr()), 503);
    zrerr().reset();
}

// Inputs the build refuses: no wavelength, no propagation constant, an
// unknown polarisation.
TEST(FdmFields, BuildRefusesBadInputs)
{
    zrerr().reset();
    Mode md = Box(1, 4.0, 8, 4);
    ASSERT_TRUE(Solve(md, K0(1) * K0(1) * 4)) << zrerr().chars();
    struct Row {
        const char* name;
        double lambda;
        cplx beta2;
        int pol;
    };
    const Row rows[] = {{"zero wavelength", 0, md.beta2, 1}, {"NaN wavelength", std::nan(""), md.beta2, 1},
                        {"zero eigenvalue", 1, 0.0, 1},      {"infinite eigenvalue", 1, INFINITY, 1},
                        {"polarisation 4", 1, md.beta2, 4},  {"polarisation 0", 1, md.beta2, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        fdmFieldArrays F;
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_FALSE(fdmBuildFields(md.mesh, md.vec, row.beta2, row.lambda, row.pol, F));
        EXPECT_NE(int(zrerr()), 0);
        EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
        EXPECT_FALSE(F.alloced());
    }
    zrerr().reset();
}

}  // namespace
