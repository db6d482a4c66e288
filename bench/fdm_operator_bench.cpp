// Assembly of the full-vector finite-difference operator of a silicon wire
// (0.48 x 0.22 um Si in SiO2, lambda 1.55, window 2 x 2 um) on a 400 x 358
// grid: time of the permittivity sampling and of the operator build,
// entries per row, bytes per unknown and reserved against stored entries.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "tessolan/fdm/fdmoperator.h"
#include "tessolan/fdm/fdmsample.h"
#include "tessolan/fdm/fdmthin.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace {

// Permittivity of the wire cross-section: the core is centred at (1, 1) with half-sizes 0.24 and
// 0.11, the rectangle that main() also gives as an outline (0.76 to 1.24 by 0.89 to 1.11). Change
// both together, or the cell marks and the sampled values describe different shapes. Points
// exactly on the edge count as cladding.
class Wire : public fdmEpsSource {
public:
    std::complex<double> Eps(double x, double y, int) override
    {
        const bool in = std::fabs(x - 1.0) < 0.24 && std::fabs(y - 1.0) < 0.11;
        return in ? 3.476 * 3.476 : 1.444 * 1.444;
    }
};

double Seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main()
{
    const int nx = benchcase::Pick(400, 40), ny = benchcase::Pick(358, 36);
    fdmMesh m;
    m.Setup(nx, ny, 2.0, 2.0, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    fdmGuideFeatures g;
    g.width = g.height = 2.0;
    fdmShapeFeature s;
    s.outlines.push_back({{0.76, 0.89}, {0.76, 1.11}, {1.24, 1.11}, {1.24, 0.89}});
    g.shapes.push_back(s);
    ThinShapeSet thin;
    CollectThinShapes(thin, g, m.dx, m.dy, 16);
    CellMarkingArray marks[3];
    for (auto& a : marks) a.Init(m.nx, m.ny);
    MarkCells(m, g, marks, thin);
    Wire src;
    fdmSampleParms parms;
    fdmSampler sampler(m, src, marks, thin, parms);
    auto t0 = std::chrono::steady_clock::now();
    double emax = 0;
    sampler.Fill(m, emax);
    // Taken before the border loop below, so the time covers one Fill() alone.
    const double tSample = Seconds(t0);
    // Cells outside the grid copy the nearest grid cell, so this has to follow Fill(). With nx =
    // 400, i = -2 reads column 0 and i = 401 reads column 399; a corner cell clamps in both
    // directions.
    for (int i = m.xMin - 2; i <= m.xMax + 2; ++i)
        for (int j = m.yMin - 2; j <= m.yMax + 2; ++j)
            if (i < 0 || j < 0 || i >= nx || j >= ny)
                m.eps[i][j] = m.eps[std::min(std::max(i, 0), nx - 1)][std::min(std::max(j, 0), ny - 1)];
    m.lambda = 1.55;
    m.valid = true;
    m.Build(false);
    const int reps = benchcase::Reps(5);
    double best = 1e9;
    SparseMatrix<double> A, B;
    for (int r = 0; r < reps; ++r) {
        t0 = std::chrono::steady_clock::now();
        fdmBuildOperator(A, B, 1.55, m, 0, 3, 1, 1, 1, 1, 0);
        best = std::fmin(best, Seconds(t0));
    }
    // Checked once after all the repetitions, before any figure is derived from A.
    if (int(zrerr()) != 0) {
        std::printf("build failed: %s\n", zrerr().chars());
        return 1;
    }
    const double n = double(A.nrows);
    const double reserved = double(A.values.capacity());
    // Each entry takes 16 bytes (value and 64-bit index) and each row pointer 8; the factor 2
    // counts B as being as large as A. At 5 entries per row that gives about 176 bytes per
    // unknown.
    const double bytes = double(A.count) * (sizeof(double) + sizeof(int64_t)) * 2 + (n + 1) * 8 * 2;
    std::printf("grid %d x %d, unknowns %.0f\n", nx, ny, n);
    std::printf("sampling            %8.3f s\n", tSample);
    std::printf("vector operator     %8.3f s (best of %d)\n", best, reps);
    std::printf("entries per row     %8.2f\n", double(A.count) / n);
    std::printf("bytes per unknown   %8.1f (A and B)\n", bytes / n);
    std::printf("reserved / stored   %8.2f\n", reserved / double(A.count));
    return 0;
}
