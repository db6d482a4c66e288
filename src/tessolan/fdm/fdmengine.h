// The finite-difference engines, real ("RFDM") and complex ("CFDM"), each
// with its TE, TM and VEC forms: the solver objects of the finite-difference
// method for slice and shape waveguides, one source for both.  An evaluation samples the permittivity onto one grid per
// symmetry case; a search builds the sparse operator of a grid and finds the
// modes nearest a shift by shift-invert Arnoldi iteration in chunks; a polish
// solves for the one mode nearest a start value from its stored field.
//
// Eigenvectors: a stored vector is laid out as fdmvector.h says (Ex at the
// set-1 points, then Ey at the set-2 points, x outer, y inner; one-dimensional
// runs expanded), with FdmUnknownCount(CurrentGrid(), dimension, pol)
// entries, 1-based in `eigVectors` and in a mode's getEvec.  The field arrays
// of the current mode (`fieldArrays`, indexed [i][j] over the set ranges
// with a ghost ring) are built from it by the field code on the current grid.
#ifndef TESSOLAN_FDM_FDMENGINE_H
#define TESSOLAN_FDM_FDMENGINE_H

#include <complex>
#include <type_traits>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgslicecopy.h"
#include "tessolan/fdm/fdmeigs.h"
#include "tessolan/fdm/fdmmesh.h"
#include "tessolan/fdm/fdmthin.h"
#include "tessolan/fdm/fdmvector.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

class wgCalcEngineRegistry;

// The engine's code, written once: T is double for the real engine and
// std::complex<double> for the complex one (lossy materials and absorbing
// PMLs), whose base is the complex engine base.
template <class T>
using fdmEngineBase = typename std::conditional<std::is_same<T, double>::value, wgRCalcEngine, wgCCalcEngine>::type;

template <class T>
class wgFDMEngineT : public fdmEngineBase<T> {
public:
    using Base = fdmEngineBase<T>;
    using cx = std::complex<double>;
    static constexpr bool kComplex = !std::is_same<T, double>::value;
    // 4: the real build samples and inverts the real part of the
    // permittivity; a state of 3 holds a lossy guide's other samples and
    // modes, and is computed again rather than read.
    static constexpr int kStateVersion = 4;

    explicit wgFDMEngineT(WGuide* guideNode);
    ~wgFDMEngineT() override;

    void OnDeclareChildren(DepTreeEvent& ev) override;
    void OnSaveState(FILE* f) override;
    bool OnLoadState(FILE* f, int version) override;
    void OnEvaluate() override;
    void SetCalcParms(const wgSolverParms& svp, Materbase* db) override;
    void SetFromEval(const wgEval& mode, int bcKind) override;
    void StoreInEval(wgEval& mode) override;
    WGuide* GetSolvedGuide() override;
    wgEval FindRoot(const wgEval& start, int innerLimit, int flags) override;
    void FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                   wgBasisSetContext* ctx) override;
    void SearchSettings(wgSolverParms& svp, const wgZidodParms& zp, bool report) const override;
    void CalcModeData(wgModeData& data, int& done) override;
    bool CalcOverlaps(wgCalcEngine* other, const Array1d<wgEval*>& mine, const Array1d<wgEval*>& theirs, Matrix<cx>& O1,
                      Matrix<cx>& O2, Matrix<cx>& O3, Matrix<cx>& O4, Matrix<cx>& O5, Matrix<cx>& O6, double hTiltSum,
                      double vTiltSum, double xOff, double yOff) override;
    bool getNormFact(cx& factor) override;
    int AreEqual(const wgEval& a, const wgEval& b) override;
    void AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineData<T>& out, unsigned flags) override;

    // The grid the search, the polish and the fields work on.
    fdmMesh& CurrentGrid() { return grids[gridIndex]; }
    const fdmMesh& CurrentGrid() const { return grids[gridIndex]; }
    int GridCount() const { return grids.alloced() ? grids.get_dim() : 0; }
    // The grid (1-based) of a mode's symmetry case from the wall kinds of
    // its planes y = height (verticalWall) and x = width (horizontalWall);
    // "FDM mesh\n" and 1 when a plane with both cases has neither kind.
    int SymmetryGridIndex(const wgEval& mode, int verticalWall, int horizontalWall);
    // Entries of a stored vector on grid g for this engine's dimension and pol.
    int64_t CountStoredUnknowns(int g) const;
    // The slice guide solved: a copy of a slice guide, or a shape guide in slices.
    RWGuide* rwg();

    // Solves the one mode nearest startValue on the current grid; with
    // useStartVector the iteration starts from startVector, else from
    // eigVectors when it fits.  On success eigVectors and startValue hold the
    // mode; on failure (error record set) both keep their values.
    void SolveOneMode(bool useStartVector);
    // Carries a field vector of grid `from` over to the current grid's
    // unknowns (bilinear in each set) as the start vector of the next solve.
    void ResampleStartVector(const fdmMesh& from, const Vector<T>& stored);
    // The six field components of the current mode (eigVectors on the
    // current grid) into fieldArrays; false with the error set when the
    // vector does not fit.
    bool BuildFields();
    // Brings the engine to a mode: its parameters, the mode, the update, its fields.
    bool TakeMode(const wgEval& mode);

    // The search's pieces: one eigen solve on grid j, a pass over every
    // grid, the list's clean-up and the Cholesky orthonormalisation of a
    // degenerate group (G its overlap block).  The complex build takes the
    // products without conjugation (the modes of a lossy guide are
    // orthogonal in the unconjugated product) and records no negative pivot.
    bool SolveGridModes(int request, double upper, double lower, std::vector<wgEval>& found, bool mainPass, int j);
    void RunSearchPass(int request, double upper, double lower, std::vector<wgEval>& found);
    void CleanModeList(std::vector<wgEval>& found);
    static void OrthonormaliseGroup(std::vector<std::vector<T>>& v, std::vector<bool>& negative,
                                    const std::vector<std::vector<T>>& u, const Matrix<T>& G);

    // Node-by-node overlaps of two mode lists (rows la, columns lb) on
    // identical grids: M1 = -P (sum Ex_a Hy_b - Ey_a Hx_b), M2 = P (sum Hy_a
    // Ex_b - Hx_a Ey_b), unconjugated, PML points weighted by their stretch.
    // self: lb is la, only M1 is written, symmetric.  False without an
    // error when a list is empty or not of this family.
    bool Overlap2D(const Array1d<wgEval*>& la, const Array1d<wgEval*>& lb, wgFDMEngineT* eb, Matrix<T>& M1,
                   Matrix<T>& M2, bool self);
    bool Overlap1D(const Array1d<wgEval*>& la, const Array1d<wgEval*>& lb, wgFDMEngineT* eb, Matrix<T>& M1,
                   Matrix<T>& M2, bool self);
    // The sign-reversed self overlaps (positive for a forward mode).
    bool SelfOverlaps(const Array1d<wgEval*>& modes, Matrix<T>& O);

    void UpdateEngine() override;
    // The engine's state-file name for a polarisation.
    static const char* StateFileName(int polarisation);

    // Boundary records of the solved guide (left, right, bottom, top).
    wgBCpars *lhsBC = nullptr, *rhsBC = nullptr, *botBC = nullptr, *topBC = nullptr;
    int convergedCount = 0;
    // Modes a search asks for beyond the list's count (see SolveGridModes).
    int spareModes = 0;
    int64_t vectorLength = 0;
    Array1d<int> symCases;  // symmetry-case code of each grid, 1..n
    int gridIndex = 1;
    Array1d<fdmMesh> grids;  // one per symmetry case, 1..n
    int pol = 0;             // 1 TE, 2 TM, 3 vectorial
    bool markThinFeatures = true;
    Array2d<fdmField6<T>> fieldArrays;  // fields of the current mode
    bool fieldsReady = false;
    bool vectorValid = false;  // eigVectors belongs to the current mode
    Vector<T> eigVectors;      // the current mode's field vector, 1-based
    Vector<T> startVector;     // start vector of the next solve, 1-based
    cx phaseFactor{0.0, 0.0};
    ThinShapeSet thinShapes;
    double epsMax = 0;
    cx startValue{0.0, 0.0};  // beta^2 of the current mode
    int nxres = 0, nyres = 0;
    double rixTol = 1e-4;
    int subSamples = 32, overSample = 16;
    // The engine keeps the modes of its last search on each grid, as the
    // sum of their unit vectors (what the start needs, whatever the number
    // of modes), with the grid's geometry, the guide's checksum, the
    // wavelength and the polarisation: its next search of the same guide at
    // the same wavelength on a finer grid (a refinement, or the second grid
    // of an extrapolation) starts its iteration from that sum carried over
    // to the new grid.  The start changes the number of restarts, and the
    // modes only in their last digits (a solve from nothing on the same grid
    // gives them to 1e-13).  A search on the same or a coarser grid starts
    // from nothing, and nothing passes between engines, so a repeated search
    // (a device's sections on every run and thread count, the runs of a
    // derivative) gives the same modes to the last bit.  PriorStart gives
    // grid j's start vector (its order the operator's, `order`); false when
    // there is none.  KeepModes keeps the got vectors (each vectorLength
    // long, one after the other) of grid j.
    struct PriorModes {
        fdmMesh mesh;
        CheckSum guide;
        double lambda = 0;
        int pol = 0;
        Vector<T> sum;
    };
    std::vector<PriorModes> priorModes;  // index j - 1
    bool PriorStart(int j, int64_t order, std::vector<T>& start);
    void KeepModes(int j, const std::vector<T>& vectors, int got);
    fdmEigenStats lastStats;    // figures of the last eigen solve (factorisation, back-solves)
    fdmEigenStats searchStats;  // summed over the solves of the last search

    using Base::betaSqMax;
    using Base::dimension;
    using Base::guideCopy;
    using Base::hsymUsed;
    using Base::k0;
    using Base::lock;
    using Base::materbase;
    using Base::origsvp;
    using Base::OwnerGuide;
    using Base::searchExtra;
    using Base::vsymUsed;

protected:
    // The evaluation's PML report and stretch: the real build reports that
    // it ignores PMLs, the complex build checks their widths.
    void ReportPMLs(const double pml[4], double width, double height, int nx, int ny);

private:
    void BindGuide();
    // The slice form of a shape source at the grid's resolution, into
    // generated (none for a slice source); false with the error set.
    bool BuildSliceCopy();
    // The generator of the slice copy and the guide it writes, kept between
    // evaluations; generated is this evaluation's copy of it.
    RWGGenerator rwgGen;
    zrRefPtr<RWGuide> sliceCopy;
    zrRefPtr<RWGuide> generated;  // the slice form of a shape source
    zrRefPtr<RWGuide> ownRwg;     // copy of a slice source
};

extern template class wgFDMEngineT<double>;
extern template class wgFDMEngineT<std::complex<double>>;

// The real engine ("RFDM", "RFDMTE", "RFDMTM", "RFDMVEC").
class wgFDMEngineR : public wgFDMEngineT<double> {
public:
    static zrClassInfo cinfo_wgFDMEngineR;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgFDMEngineR; }
    static wgCalcEngine* Create(WGuide* guideNode);
    using wgFDMEngineT<double>::wgFDMEngineT;
    zrClassInfo* getClassInfo() const override;
};

// The complex engine ("CFDM" with its TE, TM and VEC forms): lossy and
// leaky guides, PMLs absorbing.
class wgFDMEngineC : public wgFDMEngineT<std::complex<double>> {
public:
    static zrClassInfo cinfo_wgFDMEngineC;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgFDMEngineC; }
    static wgCalcEngine* Create(WGuide* guideNode);
    using wgFDMEngineT<std::complex<double>>::wgFDMEngineT;
    zrClassInfo* getClassInfo() const override;
    // A guide without gain has no mode that grows along it: such a root is
    // the side PMLs' error (a bound mode's tail reaching them), so the new
    // mode is marked imprecise (the mode list files it as bad) and named
    // in the diagnostics.
    void CheckEval(wgEval& mode) override;
};

// Whether a search of nev modes on `grids` grids of cellsX x cellsY cells
// (PML cells included; nx x ny the steps asked for) fits in memory: false,
// with a message giving the estimate, the memory limit of the profile pool
// ("moderamcache") and the machine's free memory, when the estimate exceeds
// either of the two.  Made before a grid is allocated.
bool fdmCheckGridMemory(double cellsX, double cellsY, int grids, int dimension, int pol, bool complexValues, int nev,
                        int nx, int ny);

// Bytes a search may use (negative: half the machine's memory, bounded by
// the address space left); tests and benchmarks set it.
void fdmSetSearchMemoryBudget(double bytes);

// The registry rows of the real and the complex finite-difference solvers.
void wgRegisterFDMEngines(wgCalcEngineRegistry& reg);

#endif  // TESSOLAN_FDM_FDMENGINE_H
