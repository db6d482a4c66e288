// Rotating a mode profile about the centre of its grid, on grids that do not
// start at the origin (a profile with a PML on its left and bottom has
// xmin = -left width): the field must turn about the grid's centre, its
// transverse vectors with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "spare_profiles_fixture.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"

namespace {

class ProfileRotate : public SpareProfilesTest {};

constexpr double kRotPi = 3.14159265358979323846;
constexpr double kW = 0.8, kX0 = 2.6, kY0 = 2.1;  // waist and centre of the spot

double Spot(double x, double y)
{
    return std::exp(-((x - kX0) * (x - kX0) + (y - kY0) * (y - kY0)) / (kW * kW));
}

// Ex = Hy = spot, the other components zero, eps = 1; complex storage.
void FillSpot(wgVMProfile& p, const wgProfileGrid& g)
{
    p.SetGrid(g, true);
    p.Zero(false);
    wgVMPLine l;
    const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
    for (int i = 0; i <= g.nx; ++i) {
        p.GetStoredLine(l, i);
        for (int j = 0; j <= g.ny; ++j) l.re[0][j] = l.re[4][j] = float(Spot(g.xmin + i * dx, g.ymin + j * dy));
    }
    p.components = WG_CPT_ALL;
    p.setBeta(10);
    p.lambda = 1.55;
    p.pmlWidth[0] = -g.xmin;
    p.pmlWidth[2] = -g.ymin;
}

TEST_F(ProfileRotate, TurnsAboutTheGridCentreOnShiftedGrids)
{
    struct RotGrid {
        const char* name;
        double xmin, xmax, ymin, ymax;
    };
    // Every grid holds the spot well inside; the centres differ from the origin.
    const RotGrid rows[] = {
        {"grid from the origin", 0, 4, 0, 3.4},
        {"left and bottom PML", -1.5, 5.5, -1.2, 4.6},
        {"left PML only", -2, 5, 0, 3.4},
    };
    for (const RotGrid& r : rows) {
        for (double deg : {4.0, -7.0, 30.0}) {
            SCOPED_TRACE(std::string(r.name) + ", " + std::to_string(deg) + " degrees");
            wgProfileGrid g;
            g.nx = 140;
            g.ny = 120;
            g.xmin = r.xmin;
            g.xmax = r.xmax;
            g.ymin = r.ymin;
            g.ymax = r.ymax;
            wgVMProfile src, dst;
            FillSpot(src, g);
            RotateVMProfile(dst, src, deg);
            ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
            ASSERT_EQ(dst.grid, g);
            // A point (x, y) of the turned field holds the source's value at
            // (x, y) turned back by the angle about the centre, with the
            // vector (Ex, Ey) and (Hx, Hy) turned forward by the angle.
            const double th = deg * kRotPi / 180, c = std::cos(th), s = std::sin(th);
            const double xc = (g.xmin + g.xmax) / 2, yc = (g.ymin + g.ymax) / 2;
            const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
            double worst = 0, peak = 0;
            wgVMPLine l;
            for (int i = 0; i <= g.nx; ++i) {
                dst.GetLine(l, i);
                for (int j = 0; j <= g.ny; ++j) {
                    const double u = g.xmin + i * dx - xc, w = g.ymin + j * dy - yc;
                    const double xs = xc + u * c + w * s, ys = yc - u * s + w * c;
                    // Beyond the source grid the field is only extrapolated.
                    if (xs < g.xmin || xs > g.xmax || ys < g.ymin || ys > g.ymax) continue;
                    const double f = Spot(xs, ys);
                    const double want[5] = {f * c, f * s, 0, -f * s, f * c};
                    for (int k = 0; k < 5; ++k) worst = std::max(worst, std::abs(l.re[k][j] - want[k]));
                    peak = std::max(peak, double(l.re[0][j]));
                }
            }
            EXPECT_LT(worst, 2e-3) << "largest departure from the turned spot";
            EXPECT_NEAR(peak, std::cos(th), 5e-3) << "the spot's peak stays on the grid";
        }
    }
}

TEST_F(ProfileRotate, ByZeroIsACopyAndBackAndForthRestores)
{
    wgProfileGrid g;
    g.nx = 200;
    g.ny = 180;
    g.xmin = -1.5;
    g.xmax = 5.5;
    g.ymin = -1.2;
    g.ymax = 4.6;
    wgVMProfile src, same, there, back;
    FillSpot(src, g);
    RotateVMProfile(same, src, 0);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(same.grid, g);
    wgVMPLine a, b;
    for (int i = 0; i <= g.nx; ++i) {
        src.GetLine(a, i);
        same.GetLine(b, i);
        for (int k = 0; k < 7; ++k)
            ASSERT_EQ(std::memcmp(a.re[k], b.re[k], sizeof(float) * (g.ny + 1)), 0) << "column " << i << " array " << k;
    }
    a.release();
    b.release();
    // Turned by 6 degrees and back: the spot is where it was, to the
    // interpolation error of two bilinear passes.
    RotateVMProfile(there, src, 6);
    RotateVMProfile(back, there, -6);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    double worst = 0;
    // Only the middle of the grid turns within the grid both ways.
    for (int i = 50; i <= g.nx - 50; ++i) {
        src.GetLine(a, i);
        back.GetLine(b, i);
        for (int j = 50; j <= g.ny - 50; ++j)
            for (int k : {0, 1, 3, 4}) worst = std::max(worst, double(std::abs(a.re[k][j] - b.re[k][j])));
    }
    EXPECT_LT(worst, 5e-3);
}

}  // namespace
