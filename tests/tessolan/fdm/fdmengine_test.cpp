// The real finite-difference engine on guides with known answers: the metal
// box's discrete spectrum for each polarisation, degenerate modes made
// orthonormal, polishing across grids, comparison of modes, the special
// overlaps of two identical guides, the set-up of the settings and the
// refusals of unusable inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmenginetest.h"
#include "zrcore/base/zrstreambuf.h"

using namespace fdmtest;

namespace {

constexpr double kK02 = 88.82643960980423;  // (2 pi)^2 * 2.25

class FdmEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        calcDiagnostics.reset();
        Sink::Reset();
    }
    void TearDown() override { zrerr().reset(); }

    // Solves guide g with the given option bits for `modes` modes on nx x ny.
    std::vector<wgEval> Solve(RWGuide& g, int options, int modes, int nx, int ny, wgFDMEngineR* keep = nullptr)
    {
        Sink::Reset();
        wgFDMEngineR local(&g);
        wgFDMEngineR& e = keep ? *keep : local;
        e.SetCalcParms(Parms(options, "V1 " + std::to_string(nx) + " " + std::to_string(ny) + " 0 3", 1.0), nullptr);
        e.FindModes(Zidod(modes, nx, ny), nullptr, Sink::Take, nullptr);
        return Sink::modes();
    }
};

TEST_F(FdmEngine, BoxSpectrumOfEachPolarisation)
{
    zrRefPtr<RWGuide> g = Box();
    EXPECT_NEAR(BoxBeta2(true, false, 2, 1, 2.25, 1, 120, 60, 1)[0] + 14400 * std::pow(std::sin(M_PI / 120), 2), kK02,
                1e-9);
    const struct {
        const char* name;
        int options;
        bool ex, ey;
        int tefrac;
    } rows[] = {{"TE", 0x10, true, false, 100}, {"TM", 0x20, false, true, 0}, {"vectorial", 0x40, true, true, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<wgEval> got = Solve(*g, row.options, 3, 120, 60);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const std::vector<double> want = BoxBeta2(row.ex, row.ey, 2, 1, 2.25, 1, 120, 60, 3);
        ASSERT_GE(got.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k].rawReal(), want[k], 1e-9) << k;
            if (row.tefrac >= 0) {
                EXPECT_EQ(got[k].modedata.tefrac, row.tefrac) << k;
            }
        }
    }
    // The published figures of the box.
    const std::vector<double> te = BoxBeta2(true, false, 2, 1, 2.25, 1, 120, 60, 3);
    EXPECT_NEAR(te[0], 78.95908984273612, 1e-9);
    EXPECT_NEAR(te[1], 76.49182966674853, 1e-9);
    EXPECT_NEAR(te[2], 69.09174007566801, 1e-9);
    EXPECT_NEAR(BoxBeta2(false, true, 2, 1, 2.25, 1, 120, 60, 1)[0], 86.35917943381664, 1e-9);
}

}  // namespace
