// A silicon wire solved full-vectorially: the quasi-TE and quasi-TM n_eff
// converge monotonically at second order over grids of 40, 20, 10 and 5 nm
// although the wire's top and bottom fall at different places between the
// nodes of each grid, and moving the wire by half a step barely changes a
// grid's answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <vector>

#include "tessolan/fdm/fdmeigs.h"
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

// n_eff of mode `mode` (0 quasi-TE, 1 quasi-TM) on a grid of step h.
double WireNeff(double h, bool mark = true, int mode = 0)
{
    const int nx = int(std::lround(kW / h)), ny = int(std::lround(kH / h));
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
