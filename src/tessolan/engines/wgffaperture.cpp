/*
 * Adds up the cells of a far field's intensity grid and returns the share of power that an
 * aperture lets through. Cells the edge crosses count in part, by point sampling with the same
 * strict inside test that decides the cell corners. The scan repeats this sum for each
 * interpolated aperture and stops on the shared error record, since a fraction of 0 alone does not
 * tell failure from darkness.
 */
#include "tessolan/engines/wgffaperture.h"

#include <algorithm>
#include <cmath>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgfarfield.h"
#include "zrcore/base/zrerror.h"

bool FFAperture::Inside(double x, double y) const
{
    const double u = x - xoffset, v = y - yoffset;
    if (shape == 0) return std::fabs(u) < width / 2.0 && std::fabs(v) < height / 2.0;
    // Dividing by the half axes needs a nonzero width and height, which wgFFApertureFraction
    // checks before it tests a point.
    const double p = u / (width / 2.0), q = v / (height / 2.0);
    return p * p + q * q < 1;
}

double wgFFApertureFraction(const wgFFProfile& F, const FFAperture& a, double z)
{
    if (!(a.width > 0) || !(a.height > 0)) {
        zrerr().set("aperture width & height must be > zero");
        return 0;
    }
    if (zrerr()) return 0;
    // The spacing comes from the first two samples, so each axis needs at least two; a default
    // wgFFProfile (xlo 1, xhi 0) ends here.
    if (F.xhi - F.xlo < 1 || F.yhi - F.ylo < 1) return 0;
    const double dx = F.xaxis[F.xlo + 1] - F.xaxis[F.xlo], dy = F.yaxis[F.ylo + 1] - F.yaxis[F.ylo];
    const double cellX = dx * z, cellY = dy * z;
    // Partly covered cells are sampled the finer the smaller the aperture is
    // beside a cell; the count is capped so that a tiny aperture cannot ask
    // for billions of points per cell.
    const double want = std::max(2.0, 100.0 * std::sqrt(std::fabs(cellX * cellY)) / std::sqrt(double(a.width) * a.height));
    // Cells of 0.5 by 0.5 with a 10 by 10 aperture want 100 * 0.5 / 10 = 5, so m is 11 and a cut
    // cell gets 121 points.
    const int n = int(std::min(want, double(kFFApertureMaxSamples)));
    const int m = 2 * n + 1;
    double total = 0, inside = 0;
    for (int i = F.xlo; i <= F.xhi; ++i) {
        if (wgRunStep()) return 0;
        for (int j = F.ylo; j <= F.yhi; ++j) {
            const double w = double(F.intensity[i][j]) * dx * dy;
            total += w;
            const double x = F.xaxis[i] * z, y = F.yaxis[j] * z;
            const int corners = int(a.Inside(x - cellX / 2, y - cellY / 2)) + int(a.Inside(x + cellX / 2, y - cellY / 2)) +
                                int(a.Inside(x - cellX / 2, y + cellY / 2)) + int(a.Inside(x + cellX / 2, y + cellY / 2));
            // Both shapes are convex, so four corners inside mean the whole cell is inside.
            if (corners == 4) {
                inside += w;
            } else if (std::fabs(x - a.xoffset) < (std::fabs(cellX) + a.width) / 2 &&
                       std::fabs(y - a.yoffset) < (std::fabs(cellY) + a.height) / 2) {
                // A cell that meets the aperture's box: one its edge crosses,
                // or one wider than the aperture, whose corners all lie
                // outside it while the aperture lies within.
                int hits = 0;
                // The points are the centres of m by m equal subcells: for n = 2 the offsets run
                // from -0.4 to 0.4 of a cell.
                for (int k = -n; k <= n; ++k)
                    for (int l = -n; l <= n; ++l) hits += a.Inside(x + k * cellX / m, y + l * cellY / m) ? 1 : 0;
                inside += w * hits / (double(m) * m);
            }
        }
    }
    return total > 0 ? inside / total : 0;
}

void wgFFApertureScan(const wgFFProfile& F, const FFAperture& start, const FFAperture& end, double z, int steps,
                      std::vector<double>& fractions)
{
    fractions.clear();
    if (steps <= 1) {
        zrerr().set("nstep was silly");
        return;
    }
    if (start.shape != end.shape) {
        zrerr().set("shape types do not match\n");
        return;
    }
    for (int i = 0; i < steps && !zrerr(); ++i) {
        const double t = double(i) / (steps - 1);
        FFAperture a;
        a.shape = start.shape;
        a.width = float(start.width + t * (end.width - start.width));
        a.height = float(start.height + t * (end.height - start.height));
        a.xoffset = float(start.xoffset + t * (end.xoffset - start.xoffset));
        a.yoffset = float(start.yoffset + t * (end.yoffset - start.yoffset));
        const double f = wgFFApertureFraction(F, a, z);
        // Leaves before the push, so the 0 returned on an error is not stored as a fraction.
        if (zrerr()) break;
        fractions.push_back(f);
    }
}
