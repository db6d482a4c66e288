// The rectangular finite-difference grid of one symmetry case of a
// cross-section: window size, the boundary kind and PML of each side, the
// steps, the index ranges including PML cells, the index ranges of the two
// sets of unknowns (set 1 on x-staggered points, set 2 on y-staggered
// points), the permittivity sampled at every node and the complex PML
// stretch factors.  It is kept in the engine's state as a binary record.
//
// Coordinates: x = 0 and y = 0 are the left and bottom window edges (PMLs
// excluded).  Point types: 1 x-staggered (half step in x), 2 y-staggered
// (half step in y), 3 nodes.  Side codes 1 left, 2 right, 3 bottom, 4 top.
// Boundary kinds 1 METAL, 2 MAGWALL, 3 PERIODIC, 4 TRANSPARENT, 5 IMPEDANCE.
#ifndef TESSOLAN_FDM_FDMMESH_H
#define TESSOLAN_FDM_FDMMESH_H

#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zrcore/base/zrarray.h"

enum { fdmMETAL = 1, fdmMAGWALL = 2, fdmPERIODIC = 3, fdmTRANSPARENT = 4, fdmIMPEDANCE = 5 };

// The relative permittivity seen by x-, y- and z-directed components at a node.
struct fdmEpsilon {
    std::complex<double> epsX{1.0, 0.0};
    std::complex<double> epsY{1.0, 0.0};
    std::complex<double> epsZ{1.0, 0.0};
};

// Speed of light times 2 pi, and the vacuum permittivity of the PML formula.
constexpr double fdmOmegaLambda = 1883651567.3088531;
constexpr double fdmEps0 = 8.85418782e-12;

// The largest grid (cells per side, PML included) a record may describe.
constexpr int fdmMaxGridSide = 1 << 20;

class fdmMesh {
public:
    fdmMesh();

    void SetSide(int side, double width, double strength);
    void SetImpedances(double left, double right, double bottom, double top);
    // Fixes the grid; failures go to the thread's error record.
    void Setup(int nx, int ny, double width, double height, int bcLeft, int bcRight, int bcBottom, int bcTop,
               double hCurv, int pol, int dimension);
    void SetSteps();
    // Sizes eps (two-node margin), the stretch and product arrays, all 1.
    void alloc(int xMin, int xMax, int yMin, int yMax);
    void Build(bool pml);
    void Clear();

    double XPos(int i, int type) const;
    double YPos(int j, int type) const;
    int XIndex(double x, int type) const;
    int YIndex(double y, int type) const;
    int XNearestIndex(double x, int type) const;
    int YNearestIndex(double y, int type) const;

    // The binary record (little-endian, no padding).  A mesh that is not
    // valid is refused: nothing is written and the result is false.
    bool Write(FILE* f) const;
    // Reads and checks a record: every range against the sizes and the
    // bytes left in the file; false (with the reason on the error record) for
    // a damaged, short or foreign record.
    bool Read(FILE* f);
    // Copies nModes eigenvectors of a one- or two-dimensional solve (n
    // entries each) into the numbering of this mesh's two-dimensional
    // unknowns: dimension 0 copies; 1 (profile along x) repeats each value
    // along y, 2 (along y) along x; x index outer, y inner.  Polarisation 1
    // uses the set-1 box, otherwise set 2.  False for sizes that do not match.
    template <class T>
    bool ExpandEigenvectors(int dimension, const std::vector<T>& src, std::vector<T>& dst, int nModes, int polarisation,
                            int64_t n) const;
    // Bytes of the record of this mesh.
    int64_t RecordSize() const;

    // Whether x positions are shifted by half a step (magnetic left wall
    // closing a metal or magnetic right wall); likewise y.
    bool XShifted() const;
    bool YShifted() const;

    double pmlWidthLeft = 0, pmlWidthRight = 0, pmlWidthTop = 0, pmlWidthBottom = 0;
    double pmlStrengthLeft = 0.5, pmlStrengthRight = 0.5, pmlStrengthTop = 0.5, pmlStrengthBottom = 0.5;
    double width = 0, height = 0;
    double lambda = 0;
    bool isotropic = false;
    bool valid = false;
    double hCurv = 0;
    Array2d<fdmEpsilon> eps;
    Array1d<std::complex<double>> stretchX, stretchY;
    Array2d<std::complex<double>> stretch1, stretch2;
    int nx = 0, ny = 0;
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int pmlGiven = 0;
    int x1First = 0, y1First = 0, x2First = 0, y2First = 0;
    int x1Last = 0, y1Last = 0, x2Last = 0, y2Last = 0;
    int nx1 = 0, nx2 = 0, ny1 = 0, ny2 = 0;
    int64_t unknowns1 = 0, unknowns2 = 0;
    bool pmlAny = false, pmlTop = false, pmlBottom = false, pmlLeft = false, pmlRight = false;
    double impedanceLeft = 0, impedanceRight = 0, impedanceBottom = 0, impedanceTop = 0;
    double dx = 0, dy = 0;
    int bcLeft = fdmMETAL, bcRight = fdmMETAL, bcBottom = fdmMETAL, bcTop = fdmMETAL;
    double betaSqMax = 0;
    bool setUp = false;

private:
    bool CheckRecord() const;
};

// The propagation constant of an eigenvalue beta^2: the principal square
// root (beta^2 = -4 gives 2i).
std::complex<double> fdmGetBeta(std::complex<double> beta2);

template <class T>
bool fdmMesh::ExpandEigenvectors(int dimension, const std::vector<T>& src, std::vector<T>& dst, int nModes,
                                 int polarisation, int64_t n) const
{
    dst.clear();
    if (nModes < 1) return true;
    if (n < 0 || src.size() < size_t(nModes) * size_t(n)) return false;
    if (dimension == 0) {
        dst.assign(src.begin(), src.begin() + int64_t(nModes) * n);
        return true;
    }
    const bool one = polarisation == 1;
    const int x0 = one ? x1First : x2First, x1 = one ? x1Last : x2Last;
    const int y0 = one ? y1First : y2First, y1 = one ? y1Last : y2Last;
    const int64_t stride = dimension == 1 ? int64_t(x1 - x0 + 1) : int64_t(y1 - y0 + 1);
    if (stride != n) return false;
    dst.reserve(size_t(nModes) * size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1));
    for (int m = 0; m < nModes; ++m)
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                dst.push_back(src[size_t(int64_t(m) * stride + (dimension == 1 ? x - x0 : y - y0))]);
    return true;
}

#endif  // TESSOLAN_FDM_FDMMESH_H
