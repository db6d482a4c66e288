// Timings of mode inspection: the array a colour map of a 200 x 200
// profile is drawn from (after the engine's field build), and a 100-step
// aperture scan on a 256 x 256 far field with an aperture 1/50 of the
// window.  Prints its figures.
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "tessolan/engines/wgfarfield.h"
#include "tessolan/engines/wgffaperture.h"
#include "tessolan/engines/wgprofile.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main()
{
    // A 200 x 200 profile of all six components (a Gaussian), normalised
    // and turned into the colour map's array, as the inspection dialog does
    // after the engine has built the field.
    wgVMProfile p;
    wgProfileGrid g;
    g.nx = g.ny = 200;
    g.xmax = 0.6;
    g.ymax = 4.22;
    p.SetGrid(g, false);
    p.Zero(false);
    wgVMPLine line;
    for (int i = 0; i <= 200; ++i) {
        p.GetStoredLine(line, i);
        for (int j = 0; j <= 200; ++j) {
            const double y = 4.22 * j / 200 - 2.11;
            for (int b = 0; b < 6; ++b) line.re[b][j] = float(std::exp(-y * y * 10));
        }
    }
    line.release();
    p.components = WG_CPT_ALL;
    p.lambda = 1.55;
    p.setBeta(11.5);
    auto t0 = std::chrono::steady_clock::now();
    wgVMProfile shown;
    shown.CopyFrom(p);
    shown.MultiplyBy(1.0 / std::sqrt(2.0));
    Array2d<float> a;
    double vmin = 0, vmax = 0;
    shown.MakeArray(a, 4 | 0x400, false, &vmin, &vmax, true);
    Array2d<float> pz;
    shown.MakeArray(pz, 316, false, &vmin, &vmax, true);
    std::printf("profile copy, normalisation and colour-map arrays at 200 x 200: %.4f s (limit 0.3 s)%s\n", Seconds(t0),
                zrerr() ? " ERROR" : "");

    // The far field: a Gaussian on 256 x 256 planar points.
    wgFFProfile F;
    F.Alloc(256, 256);
    F.xlo = F.ylo = 1;
    F.xhi = F.yhi = 256;
    F.projection = 1;
    for (int i = 1; i <= 256; ++i) F.xaxis[i] = F.yaxis[i] = float(-1 + 2.0 * (i - 1) / 255);
    for (int i = 1; i <= 256; ++i)
        for (int j = 1; j <= 256; ++j)
            F.intensity[i][j] = float(std::exp(-8 * (F.xaxis[i] * F.xaxis[i] + F.yaxis[j] * F.yaxis[j])));
    const double z = 100;  // the window is 200 um wide at the aperture
    FFAperture start, end;
    start.width = start.height = 4;  // 1/50 of the window
    start.shape = end.shape = 1;
    end = start;
    end.xoffset = 50;
    std::vector<double> f;
    t0 = std::chrono::steady_clock::now();
    const int steps = benchcase::Pick(100, 5);
    wgFFApertureScan(F, start, end, z, steps, f);
    std::printf("%d-step aperture scan, 256 x 256, aperture 1/50 of the window: %.3f s (limit 2 s), first %.6f%s\n",
                steps, Seconds(t0), f.empty() ? 0.0 : f[0], zrerr() ? " ERROR" : "");
    return zrerr() ? 1 : 0;
}
