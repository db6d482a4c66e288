// A silicon wire solved full-vectorially: the quasi-TE and quasi-TM n_eff
// converge monotonically at second order over grids of 40, 20, 10 and 5 nm
// although the wire's top and bottom fall at different places between the
// nodes of each grid, and moving the wire by half a step barely changes a
// grid's answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tessolan/fdm/fdmeigs.h"
#include "tessolan/fdm/fdmenginetest.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmoperator.h"
#include "tessolan/fdm/fdmsample.h"
#include "tessolan/fdm/fdmthin.h"
#include "zrcore/base/zrerror.h"

namespace {

const double kSi = 3.476 * 3.476, kOx = 1.444 * 1.444, kLambda = 1.55;
const double kW = 1.2, kH = 1.0;
double kX0 = 0.36, kX1 = 0.84, kY0 = 0.39, kY1 = 0.61;

class Wire : public fdmEpsSource {
public:
    std::complex<double> Eps(double x, double y, int) override
    {
        return (x >= kX0 && x < kX1 && y >= kY0 && y < kY1) ? kSi : kOx;
    }
};

// n_eff of mode `mode` (0 quasi-TE, 1 quasi-TM) on a grid of nx x ny steps.
double WireNeffOn(int nx, int ny, bool mark, int mode)
{
    fdmMesh m;
    m.Setup(nx, ny, kW, kH, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    fdmGuideFeatures g;
    g.width = kW;
    g.height = kH;
    fdmShapeFeature s;
    s.outlines.push_back({{kX0, kY0}, {kX0, kY1}, {kX1, kY1}, {kX1, kY0}});
    g.shapes.push_back(s);
    ThinShapeSet thin;
    EXPECT_TRUE(CollectThinShapes(thin, g, m.dx, m.dy, 16));
    CellMarkingArray marks[3];
    for (auto& a : marks) a.Init(m.nx, m.ny);
    if (mark) MarkCells(m, g, marks, thin);
    Wire src;
    fdmSampleParms parms;
    fdmSampler sampler(m, src, marks, thin, parms);
    double emax = 0;
    EXPECT_TRUE(sampler.Fill(m, emax));
    for (int i = m.xMin - 2; i <= m.xMax + 2; ++i)
        for (int j = m.yMin - 2; j <= m.yMax + 2; ++j)
            if (i < 0 || j < 0 || i >= nx || j >= ny)
                m.eps[i][j] = m.eps[std::min(std::max(i, 0), nx - 1)][std::min(std::max(j, 0), ny - 1)];
    m.lambda = kLambda;
    m.valid = true;
    m.Build(false);
    SparseMatrix<double> A, B;
    fdmBuildOperator(A, B, kLambda, m, 0, 3, 1, 1, 1, 1, 0);
    std::vector<std::complex<double>> w;
    std::vector<double> v;
    int count = 0;
    const double k0 = 2 * M_PI / kLambda;
    EXPECT_TRUE(fdmSparseEigs(A, B, 2, k0 * k0 * kSi, 1e-12, false, w, v, count, ReportFDMSolverError))
        << zrerr().chars();
    return int(w.size()) > mode ? std::sqrt(w[size_t(mode)].real()) / k0 : 0;
}

// The same on a grid of step h.
double WireNeff(double h, bool mark = true, int mode = 0)
{
    return WireNeffOn(int(std::lround(kW / h)), int(std::lround(kH / h)), mark, mode);
}

TEST(FdmWire, ConvergesMonotonicallyAtSecondOrder)
{
    zrerr().reset();
    const struct {
        const char* name;
        int mode;
        double lo, hi;
    } rows[] = {{"quasi-TE", 0, 2.3, 2.5}, {"quasi-TM", 1, 1.6, 1.9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const double h[4] = {0.04, 0.02, 0.01, 0.005};
        double n[4];
        for (int k = 0; k < 4; ++k) n[k] = WireNeff(h[k], true, row.mode);
        std::printf("%s n_eff at 40/20/10/5 nm: %.6f %.6f %.6f %.6f, Richardson limit %.6f\n", row.name, n[0], n[1],
                    n[2], n[3], n[3] + (n[3] - n[2]) / 3);
        // Monotone: every refinement moves the same way.
        for (int k = 0; k + 2 < 4; ++k) EXPECT_GT((n[k + 1] - n[k]) * (n[k + 2] - n[k + 1]), 0) << k;
        // Second order over the finer grids: successive changes shrink by about 4.
        const double r = (n[2] - n[1]) / (n[3] - n[2]);
        EXPECT_GT(r, 2.5);
        EXPECT_LT(r, 5.5);
        const double limit = n[3] + (n[3] - n[2]) / 3;  // Richardson
        EXPECT_LT(std::fabs(n[2] - limit), 1.5e-3);
        EXPECT_GT(limit, row.lo);
        EXPECT_LT(limit, row.hi);
    }
}

// Grids whose steps put the wire's sides at changing fractions of a step
// (12.3, 24.6, 49.2 steps from the left wall; 14.4, 28.9, 57.7 from the
// bottom): the series still moves one way at second order.  Sub-sampling
// that placed an interface only to the nearest sample line scattered it.
TEST(FdmWire, UnalignedGridsConvergeMonotonically)
{
    zrerr().reset();
    const int grids[3][2] = {{41, 37}, {82, 74}, {164, 148}};
    // The quasi-TM mode is not yet asymptotic on the coarsest grid (its
    // interface and stencil errors partly cancel there): its ratio runs high.
    const struct {
        const char* name;
        int mode;
        double rmax;
    } rows[] = {{"quasi-TE", 0, 6.0}, {"quasi-TM", 1, 10.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        double n[3];
        for (int k = 0; k < 3; ++k) n[k] = WireNeffOn(grids[k][0], grids[k][1], true, row.mode);
        std::printf("%s n_eff on unaligned grids: %.7f %.7f %.7f\n", row.name, n[0], n[1], n[2]);
        EXPECT_GT((n[1] - n[0]) * (n[2] - n[1]), 0);
        const double r = (n[1] - n[0]) / (n[2] - n[1]);
        EXPECT_GT(r, 3.0);
        EXPECT_LT(r, row.rmax);
    }
}

// The wire described as three slices and solved by the engine, and as an
// outline sampled directly, is the same cross-section: both give the same
// n_eff on grids where its sides fall between the nodes.
TEST(FdmWire, SliceGuideAndOutlineAgree)
{
    using fdmtest::Lay;
    const std::vector<Lay> clad = {{kOx, kH}};
    const std::vector<Lay> core = {{kOx, kY0}, {kSi, kY1 - kY0}, {kOx, kH - kY1}};
    zrRefPtr<RWGuide> g = fdmtest::MakeGuide({{kX0, clad}, {kX1 - kX0, core}, {kW - kX1, clad}});
    const int grids[2][2] = {{41, 37}, {82, 74}};
    for (const auto& grid : grids) {
        SCOPED_TRACE(grid[0]);
        zrerr().reset();
        fdmtest::Sink::Reset();
        wgFDMEngineR e(g.get());
        e.SetCalcParms(
            fdmtest::Parms(0x40, "V1 " + std::to_string(grid[0]) + " " + std::to_string(grid[1]) + " 0 3", kLambda),
            nullptr);
        e.FindModes(fdmtest::Zidod(1, grid[0], grid[1]), nullptr, fdmtest::Sink::Take, nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_FALSE(fdmtest::Sink::modes().empty());
        const double engine = std::sqrt(fdmtest::Sink::modes()[0].rawReal()) / (2 * M_PI / kLambda);
        EXPECT_NEAR(engine, WireNeffOn(grid[0], grid[1], true, 0), 1e-6);
    }
    zrerr().reset();
}

TEST(FdmWire, AnswerHardlyDependsOnWhereTheGridFalls)
{
    zrerr().reset();
    // The wire moved up by 0.35 and 0.7 of a 20 nm step: its top and bottom
    // pass a row of nodes.
    double avg[3];
    const double shifts[3] = {0, 0.007, 0.014};
    for (int k = 0; k < 3; ++k) {
        kY0 = 0.39 + shifts[k];
        kY1 = 0.61 + shifts[k];
        avg[k] = WireNeff(0.02);
    }
    kY0 = 0.39, kY1 = 0.61;
    const double avgSwing = *std::max_element(avg, avg + 3) - *std::min_element(avg, avg + 3);
    // Box-cell averaging moved this grid's answer by 5e-3 over the same shifts.
    EXPECT_LT(avgSwing, 5e-4);
}

}  // namespace
