// Sampling of the relative permittivity onto the nodes of a grid.  Each
// component (epsX, epsY, epsZ) is sampled at its own staggered position; a
// cell crossed by material boundaries gets an average whose form depends on
// the component and on the cell's marking kind, so that fields normal to an
// interface see a harmonic mean and fields parallel to it an arithmetic
// mean.  The means are weighted by the node's linear hat function (the
// weights of the finite-difference stencil itself), not by its box cell:
// with box weights the error of a grid depends on where an interface falls
// between two nodes, and a series of grids does not converge steadily.
// The hat-weighted means give second-order convergence whatever the
// alignment.
#ifndef TESSOLAN_FDM_FDMSAMPLE_H
#define TESSOLAN_FDM_FDMSAMPLE_H

#include <complex>
#include <cstdint>

#include "tessolan/fdm/fdmmesh.h"
#include "tessolan/fdm/fdmthin.h"

// What the sampler asks of the cross-section.
class fdmEpsSource {
public:
    virtual ~fdmEpsSource() = default;
    // Diagonal entry k (1 xx, 2 yy, 3 zz) of the relative permittivity at a
    // point of the window.
    virtual std::complex<double> Eps(double x, double y, int k) = 0;
    // For a shape guide: 1 when shape id contains the point, 0 when not;
    // -1 for any other guide.
    virtual int ShapeContains(int id, double x, double y)
    {
        (void)id;
        (void)x;
        (void)y;
        return -1;
    }
};

struct fdmSampleParms {
    int overSample = 16;
    int subSamples = 16;
    double rixTol = 1e-4;
    // The real build solves the lossless guide of Re eps: the real part of
    // every value it reads is the average of the real parts of the samples
    // (the real part is taken before any mean or reciprocal, which do not
    // commute with it), and the imaginary part, which only the loss figure
    // reads, is that of the average of the complex samples.
    bool realBuild = false;
};

// The permittivity grids filled on this thread (one per symmetry case of
// each engine update that builds its grids): the work of an update a caller
// reaches only through a mode list is the difference of two readings.
int64_t& fdmThreadGridFills();

class fdmSampler {
public:
    fdmSampler(const fdmMesh& mesh, fdmEpsSource& src, const CellMarkingArray marks[3], ThinShapeSet& thin,
               const fdmSampleParms& parms);

    // The value of component k at node (i, j) of the window, as the build
    // of fdmSampleParms::realBuild reads it.
    std::complex<double> Node(int i, int j, int k);
    // Fills every window node of mesh.eps and raises epsMaxRe to the largest
    // real part stored.  Steps the run scope and stops (false) when the
    // thread's error record is set.
    bool Fill(fdmMesh& target, double& epsMaxRe);
    // Whether any sample of the fill had an imaginary part (a loss or a
    // gain), which a real build drops.
    bool anyLossSeen = false;

private:
    // The value of component k at node (i, j) from the samples E gives.
    std::complex<double> Average(int i, int j, int k);
    std::complex<double> E(double x, double y, int k);
    std::complex<double> Strip(double px, double py, double qx, double qy, double len, double wH, double wA, int k);
    std::complex<double> BoxMean(double cx0, double cy0, int nX, int nY, int k);
    std::complex<double> Kind3(double x, double y, double cx0, double cy0, double w, double h, int nX, int nY,
                               const CellMarking* L, int k);
    std::complex<double> Kind4(double x, double y, double cx0, double cy0, int nX, int nY, int k);
    // The interface average of component k at a node next to an edge,
    // weighted by the node's linear hat over [x - dx, x + dx] x [y - dy,
    // y + dy]: harmonic along the component's own direction, arithmetic
    // across it (both arithmetic for epsZ).
    std::complex<double> HatMean(double x, double y, int k);
    std::complex<double> HatLine(double px, double py, double ux, double uy, double h, bool harmonic, int k);
    bool NearEdge(int i, int j, int k) const;
    std::complex<double> Kind5(double x, double y, double cx0, double cy0, double w, double h, int nX, int nY, int k);
    std::complex<double> Kind6(double x, double y, const CellMarking* L, int k);
    // Position along a segment where the sample changes from the start's.
    void Crossing(double ax, double ay, double bx, double by, int k, double& cx, double& cy);

    const fdmMesh& mesh;
    fdmEpsSource& src;
    const CellMarkingArray* marks;
    ThinShapeSet& thin;
    fdmSampleParms parms;
    int nA, nB;  // thin-feature lattice counts, kept across the grid
    bool realOnly = false;   // E gives the real part of each sample
    bool lossySeen = false;  // E met a sample with an imaginary part
};

#endif  // TESSOLAN_FDM_FDMSAMPLE_H
