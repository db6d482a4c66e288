// The statistics record of the overlap build: the smallest effective index
// of the 1-D TE slice modes and its slice, against the modes of
// homogeneous slices between metal walls (beta^2 = k0^2 eps - (m pi / h)^2),
// and overlaps that are the same whether a record is asked for or not.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessolan/fmm/fmmtest_guides.h"

namespace {

TEST(FMMOverlapStatistics, SmallestSliceIndexOfGuideCAndUnchangedOverlaps)
{
    zrerr().reset();
    std::unique_ptr<RWGuide> g = fmmtest::MakeGuide(fmmtest::GuideC());
    rFMMEngine engine(g.get());
    engine.SetCalcParms(fmmtest::Parms("V2 10 0 1 300 300 15 25 0 5 5"), nullptr);
    engine.UpdateEngine();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars(true);
    const Matrix<double> before = engine.ovTETE[1][1];
    FMMOverlapStats stats;
    stats.test1Rms = 7;
    engine.CalcOmatrix(&stats);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars(true);
    // The analytic smallest |beta^2| over the ten TE modes of each slice,
    // first slice first.
    const double eps[] = {2.1025, 12.25, 2.1025};
    double best = std::numeric_limits<double>::max();
    int bestSlice = 0;
    for (int j = 0; j < 3; ++j)
        for (int m = 1; m <= 10; ++m) {
            const double b2 = std::fabs(fmmtest::kK02 * eps[j] - std::pow(m * M_PI / 1.0, 2));
            const double neff = std::sqrt(b2 / fmmtest::kK02);
            if (neff < best) best = neff, bestSlice = j + 1;
        }
    EXPECT_NEAR(stats.minNeff1d, best, 1e-8);
    EXPECT_EQ(stats.minNeffSlice, bestSlice);
    EXPECT_EQ(stats.minNeffSlice, 1) << "the first of two equal slices";
    EXPECT_EQ(stats.test1Rms, 0.0) << "the tests are reset";
    const Matrix<double>& after = engine.ovTETE[1][1];
    ASSERT_EQ(after.get_rows(), before.get_rows());
    for (int i = 1; i <= after.get_rows(); ++i)
        for (int k = 1; k <= after.get_cols(); ++k) EXPECT_EQ(after(i, k), before(i, k)) << i << "," << k;
}

}  // namespace
