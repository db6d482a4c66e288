// Far fields against physics: the divergence of a Gaussian beam, power
// carried from the near to the far field, the deflection of a tilted beam,
// and the transform against a direct DFT.
#include "tessolan/engines/wgfarfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "../gaussian_beam.h"
#include "spare_profiles_fixture.h"
#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;
// Impedance of free space in ohms; the expected near-field power of the Gaussian beam is divided
// by twice this value.
constexpr double kZ0 = 376.7303134629946;

class FarField : public SpareProfilesTest {};

TEST_F(FarField, TransformAgreesWithADirectDFT)
{
    // Two different lengths, so that exchanging the axes would give a wrong result instead of
    // passing unnoticed. The second axis runs fastest: element (m1, m2) is stored at m1 * n2 + m2.
    const int n1 = 8, n2 = 4;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<cx> h(n1 * n2);
    for (cx& v : h) v = cx(u(rng), u(rng));
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        // fourn counts from 1, so slot 0 is only padding. Element k has its real part at 2k + 1
        // and its imaginary part at 2k + 2: element 5 sits in slots 11 and 12, and 32 elements
        // need 65 doubles.
        std::vector<double> data(2 * h.size() + 1);
        for (size_t k = 0; k < h.size(); ++k) {
            data[2 * k + 1] = h[k].real();
            data[2 * k + 2] = h[k].imag();
        }
        // The lengths are counted from 1 as well, so the leading 0 is a filler and not a
        // dimension.
        const int32_t nn[3] = {0, n1, n2};
        // The transform overwrites data; h keeps the untouched input for the direct sum below.
        ASSERT_TRUE(fourn(data.data(), nn, 2, sign));
        double worst = 0;
        for (int k1 = 0; k1 < n1; ++k1)
            for (int k2 = 0; k2 < n2; ++k2) {
                // The reference sum carries no 1/(n1 n2) factor for either sign, so fourn has to
                // be unnormalised in both directions to agree.
                cx s = 0;
                for (int m1 = 0; m1 < n1; ++m1)
                    for (int m2 = 0; m2 < n2; ++m2)
                        s += h[size_t(m1 * n2 + m2)] *
                             std::exp(cx(0, sign * 2 * M_PI * (double(k1 * m1) / n1 + double(k2 * m2) / n2)));
                const size_t e = size_t(k1 * n2 + k2);
                worst = std::max(worst, std::abs(s - cx(data[2 * e + 1], data[2 * e + 2])));
            }
        EXPECT_LT(worst, 1e-12);
    }
    // Room for all 3 x 4 complex values plus the padding slot, so the length 3 is the only reason
    // for the refusal.
    std::vector<double> bad(2 * 12 + 1);
    const int32_t notPow2[3] = {0, 3, 4};
    EXPECT_FALSE(fourn(bad.data(), notPow2, 2, 1));
    EXPECT_NE(int(zrerr()), 0);
}

TEST_F(FarField, GridPlanning)
{
    struct Row {
        const char* name;
        int nxfft;
        double xscale;
        int nx;  // window intervals
        int Nx;  // transform points
        bool error;
    };
    // Worked through: 256 / 4 = 64 points make 63 intervals; 100 becomes 64, and 64 / 4 = 16
    // points make 15; 10 becomes 16, which leaves 4 points and 3 intervals.
    const Row rows[] = {
        {"256 points, scale 4: 63 intervals", 256, 4, 63, 256, false},
        {"100 rounds down to 64", 100, 4, 15, 64, false},
        {"10 rounds up to 16, too coarse a near field", 10, 4, 3, 16, true},
        {"scale exactly 1 passes", 64, 1, 63, 64, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        wgFSoptions o;
        o.nxfft = o.nyfft = r.nxfft;
        o.xscale = o.yscale = r.xscale;
        wgProfileGrid w, t;
        CalcFreeSpaceGrids(w, t, 2, 3, o);
        // The grids are filled in even when the error is raised: the third row still expects 3
        // intervals and 16 points.
        EXPECT_EQ(int(zrerr()) != 0, r.error);
        EXPECT_EQ(w.nx, r.nx);
        EXPECT_EQ(t.nx + 1, r.Nx);
        // Both grids share one step, the near-field width over its intervals. In the first row
        // this is 2/63, and 255 such steps span 8.095.
        EXPECT_NEAR(t.xmax, 2.0 / r.nx * (r.Nx - 1), 1e-12);
    }
    zrerr().reset();
    wgFSoptions o;
    o.xscale = 0.99;
    wgProfileGrid w, t;
    CalcFreeSpaceGrids(w, t, 2, 3, o);
    EXPECT_NE(int(zrerr()), 0) << "a transform window smaller than the near field";
    // Transforms beyond the bounds are refused with the bound that applies.
    const std::pair<int, int> big[] = {{16384, 64}, {8192, 4096}};
    // Each pair breaks one bound only: 16384 is too long for an axis, while 8192 x 4096 has
    // permitted axes but 33554432 points in all. The message is the same for both.
    for (const auto& b : big) {
        SCOPED_TRACE(std::to_string(b.first) + " x " + std::to_string(b.second));
        zrerr().reset();
        wgFSoptions f;
        f.nxfft = b.first;
        f.nyfft = b.second;
        CalcFreeSpaceGrids(w, t, 2, 3, f);
        EXPECT_STREQ(zrerr().chars(), "FreeSpace error\nfft size above 8192 per axis or 16777216 points in all\n");
    }
    zrerr().reset();
}

TEST_F(FarField, GaussianBeamDivergesAtTheAnalyticAngleAndKeepsItsPower)
{
    // θ at the 1/e² intensity: sin θ = λ/(π w0).
    struct Row {
        const char* name;
        double w0, lambda;
    };
    const Row rows[] = {{"five wavelengths", 5, 1.0}, {"eight wavelengths at 1.55", 8, 1.55}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile p;
        // Fine enough that the bilinear resampling onto the transform
        // window loses less than 0.1 % of the power.
        GaussianBeam(p, r.w0, 3 * r.w0, 150, r.lambda);
        // In degrees, like the far-field window. For w0 = 5 and a wavelength of 1, asin(0.0637) is
        // 3.65 degrees.
        const double theta = std::asin(r.lambda / (M_PI * r.w0)) * 180 / M_PI;
        wgFreeSpaceCalc calc;
        calc.SetVMPlist({&p}, {cx(1)});
        calc.options.nxfft = calc.options.nyfft = 256;
        calc.options.nffxsize = calc.options.nffysize = 161;
        // The window reaches well past the 1/e² points at ±theta, so both crossings lie inside it.
        // With 161 points the step is 5 theta / 160 = theta / 32.
        calc.options.ffxmin = calc.options.ffymin = float(-2.5 * theta);
        calc.options.ffxmax = calc.options.ffymax = float(2.5 * theta);
        // The spectrum has to exist before buildFarField can project it, hence the check of built
        // in between.
        calc.buildKSpace();
        ASSERT_TRUE(calc.built) << zrerr().chars();
        wgFFProfile F;
        calc.buildFarField(F, 0, nullptr);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        // Type 2 measures at 1/e² of the peak. The result is a full width, so it is compared with
        // twice the half angle theta.
        F.CalcPeakWidths(2);
        EXPECT_NEAR(F.hpeakwidth, 2 * theta, 0.01 * 2 * theta);
        EXPECT_NEAR(F.vpeakwidth, 2 * theta, 0.01 * 2 * theta);
        // Near-field power ∫ Ex Hy* dA = π w0² / (2 Z0).
        const double nearPower = M_PI * r.w0 * r.w0 / (2 * kZ0);
        EXPECT_NEAR(calc.power, nearPower, 2e-3 * nearPower);
        EXPECT_LT(calc.errE, 1e-10);
        EXPECT_LT(calc.errH, 1e-10);
    }
}

TEST_F(FarField, TiltedBeamIsDeflectedByItsTilt)
{
    wgVMProfile p;
    GaussianBeam(p, 5, 15, 60, 1.0);
    wgFSoptions o;
    // Despite the v in its name, this tilt moves the peak along the x axis; the y position is
    // checked to stay at zero.
    o.v_tilt1 = 4.0;  // a ramp along x
    // 121 points over -6..6 give steps of 0.1 degrees, so 4.0 falls on point 101. The tolerance of
    // 0.15 lets the peak be one sample off.
    o.nffxsize = o.nffysize = 121;
    o.ffxmin = o.ffymin = -6;
    o.ffxmax = o.ffymax = 6;
    wgFFProfile F;
    wgCalcFarField(p, o, F);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    // Indices start at 1, and the strict comparison below keeps the first of several equal
    // samples.
    int bi = 1, bj = 1;
    for (int i = 1; i <= 121; ++i)
        for (int j = 1; j <= 121; ++j)
            if (F.intensity[i][j] > F.intensity[bi][bj]) {
                bi = i;
                bj = j;
            }
    EXPECT_NEAR(F.xaxis[bi], 4.0, 0.15) << "deflected by the tilt";
    EXPECT_NEAR(F.yaxis[bj], 0.0, 0.15);
}

TEST_F(FarField, PeakWidthsOfSampledCurves)
{
    struct Row {
        const char* name;
        std::vector<float> v;
        double expect;
    };
    // Samples are 1 apart and each peak is 1, so a flank that drops by 0.8 crosses the level 0.5
    // at 0.5 / 0.8 = 0.625 from the peak. Two such flanks make 1.25; the plateau adds its own
    // length of 2 to two half steps.
    const Row rows[] = {
        {"crossings interpolated linearly", {0, 0.2f, 1, 0.2f, 0}, 2 * 0.5 / 0.8},
        {"a plateau peak: width from its ends", {0, 1, 1, 1, 0}, 2 * 0.5 + 2},
        {"an asymmetric peak", {0, 0.4f, 1, 0.2f, 0}, 0.5 / 0.8 + 0.5 / 0.6},
        {"never below the level on one side: not measurable", {1, 1, 1, 0.2f, 0}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int n = int(r.v.size());
        Array1d<float> x(1, n), v(1, n);
        for (int i = 1; i <= n; ++i) {
            x[i] = float(i);
            v[i] = r.v[size_t(i - 1)];
        }
        EXPECT_NEAR(wgPeakWidth(x, v, 1, n, 0.5), r.expect, 1e-6);
    }
}

}  // namespace
