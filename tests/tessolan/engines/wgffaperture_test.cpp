// The power share of a far field through an aperture, on the intensity of a
// Gaussian beam e^(-2 r^2 / w^2) at the aperture, against its closed forms.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "tessolan/engines/wgfarfield.h"
#include "tessolan/engines/wgffaperture.h"
#include "zrcore/base/zrerror.h"

namespace {

// Planar far field (positions over the distance z) of a beam of radius w
// at z, on n + 1 points per axis over +-half/z.
wgFFProfile ApGaussian(double w, double z, double half, int n)
{
    wgFFProfile F;
    F.Alloc(n + 1, n + 1);
    F.xlo = F.ylo = 1;
    F.xhi = F.yhi = n + 1;
    F.projection = 1;
    for (int i = F.xlo; i <= F.xhi; ++i) F.xaxis[i] = float((-half + 2 * half * (i - F.xlo) / n) / z);
    for (int j = F.ylo; j <= F.yhi; ++j) F.yaxis[j] = float((-half + 2 * half * (j - F.ylo) / n) / z);
    for (int i = F.xlo; i <= F.xhi; ++i)
        for (int j = F.ylo; j <= F.yhi; ++j) {
            const double x = F.xaxis[i] * z, y = F.yaxis[j] * z;
            F.intensity[i][j] = float(std::exp(-2 * (x * x + y * y) / (w * w)));
        }
    return F;
}

FFAperture ApMake(double width, double height, double xo, double yo, int shape)
{
    FFAperture a;
    a.width = float(width);
    a.height = float(height);
    a.xoffset = float(xo);
    a.yoffset = float(yo);
    a.shape = shape;
    return a;
}

TEST(FarFieldAperture, FractionsOfAGaussianBeam)
{
    // 799 intervals (cells of 0.0125 um): no aperture edge falls on a grid
    // node, and the partly covered cells, weighted by their centre values,
    // err by less than 1e-3.
    const double w = 1.0, z = 10.0;
    const wgFFProfile F = ApGaussian(w, z, 5.0, 799);
    struct ApRow {
        const char* what;
        FFAperture a;
        double want;
    };
    const ApRow rows[] = {
        {"circle of radius w", ApMake(2 * w, 2 * w, 0, 0, 1), 1 - std::exp(-2.0)},
        {"square of half-side w/2", ApMake(w, w, 0, 0, 0), std::pow(std::erf(1 / std::sqrt(2.0)), 2)},
        {"the whole window", ApMake(100, 100, 0, 0, 0), 1.0},
        {"outside", ApMake(2, 2, 50, 0, 1), 0.0},
        // Half the beam: a wide rectangle over y > 0.
        {"upper half", ApMake(100, 50, 0, 25, 0), 0.5},
    };
    for (const ApRow& r : rows) {
        SCOPED_TRACE(r.what);
        zrerr().reset();
        EXPECT_NEAR(wgFFApertureFraction(F, r.a, z), r.want, 1e-3);
        EXPECT_FALSE(zrerr());
    }
    EXPECT_NEAR(1 - std::exp(-2.0), 0.8646647, 1e-7);
    EXPECT_NEAR(std::pow(std::erf(1 / std::sqrt(2.0)), 2), 0.4660649, 1e-7);
}

TEST(FarFieldAperture, ApertureSmallerThanACell)
{
    // Cells of 0.05 um and a square of 0.01 um inside the centre cell: no
    // corner of any cell is inside, yet the beam's peak passes.  The share
    // is the square's area times the peak density 2 / (pi w^2); the sampling
    // count asked for (500) is capped.
    const double w = 1.0, z = 10.0;
    const wgFFProfile F = ApGaussian(w, z, 5.0, 200);
    zrerr().reset();
    const double got = wgFFApertureFraction(F, ApMake(0.01, 0.01, 0, 0, 0), z);
    const double want = 0.01 * 0.01 * 2 / (M_PI * w * w);
    EXPECT_NEAR(got / want, 1.0, 0.05) << got;
}

TEST(FarFieldAperture, ScanAndRefusals)
{
    const double z = 10.0;
    const wgFFProfile F = ApGaussian(1.0, z, 5.0, 100);
    const FFAperture a = ApMake(1, 1, 0, 0, 1), b = ApMake(3, 3, 0.5, 0, 1);
    std::vector<double> f;
    zrerr().reset();
    wgFFApertureScan(F, a, b, z, 2, f);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_DOUBLE_EQ(f[0], wgFFApertureFraction(F, a, z));
    EXPECT_DOUBLE_EQ(f[1], wgFFApertureFraction(F, b, z));
    wgFFApertureScan(F, a, b, z, 5, f);
    ASSERT_EQ(f.size(), 5u);
    for (size_t i = 1; i < f.size(); ++i) EXPECT_GT(f[i], f[i - 1]) << "a growing aperture passes more";

    wgFFApertureScan(F, a, b, z, 1, f);
    EXPECT_STREQ(zrerr().chars(), "nstep was silly");
    zrerr().reset();
    wgFFApertureScan(F, a, ApMake(3, 3, 0, 0, 0), z, 4, f);
    EXPECT_STREQ(zrerr().chars(), "shape types do not match\n");
    EXPECT_TRUE(f.empty());
    zrerr().reset();
    EXPECT_EQ(wgFFApertureFraction(F, ApMake(0, 1, 0, 0, 0), z), 0.0);
    EXPECT_STREQ(zrerr().chars(), "aperture width & height must be > zero");
    zrerr().reset();
}

}  // namespace
