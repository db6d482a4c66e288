// A silicon wire solved full-vectorially: the fundamental's n_eff settles
// with the grid, and the interface averaging of the permittivity sampling
// puts a 10 nm grid several times closer to the fine-grid value than point
// sampling does.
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
const double kX0 = 0.36, kX1 = 0.84, kY0 = 0.39, kY1 = 0.61, kW = 1.2, kH = 1.0;

class Wire : public fdmEpsSource {
public:
    std::complex<double> Eps(double x, double y, int) override
    {
        return (x >= kX0 && x < kX1 && y >= kY0 && y < kY1) ? kSi : kOx;
    }
};

double WireNeff(double h, bool mark = true)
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
    EXPECT_TRUE(fdmSparseEigs(A, B, 1, k0 * k0 * kSi, 1e-12, false, w, v, count, ReportFDMSolverError))
        << zrerr().chars();
    return w.empty() ? 0 : std::sqrt(w[0].real()) / k0;
}

TEST(FdmWire, AveragingBeatsPointSampling)
{
    zrerr().reset();
    const double avg10 = WireNeff(0.01), avg5 = WireNeff(0.005), pt10 = WireNeff(0.01, false);
    EXPECT_LT(std::fabs(avg10 - avg5), 5e-4);
    EXPECT_LT(std::fabs(avg10 - avg5) * 3, std::fabs(pt10 - avg5));
    // A guided mode of silicon in silica.
    EXPECT_GT(avg5, 2.3);
    EXPECT_LT(avg5, 2.5);
}

}  // namespace
