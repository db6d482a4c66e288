// The film mode matching engine: a slice waveguide solved by expanding the
// field of every slice in the slice's own one-dimensional TE and TM slab
// modes and matching neighbouring slices through the overlaps of those
// modes.  The modes of the waveguide are the values of beta^2 at which the
// admittances carried from the two side walls to a matching line agree on
// some field, i.e. where the characteristic matrix W = Y_L - Y_R (or its
// inverse form) is singular.
//
// Order of every amplitude vector and of W: the TE slab modes 1..nmode of a
// slice, then its TM slab modes 1..nmode (one family alone for the single
// polarisation forms).
#ifndef TESSOLAN_FMM_FMMENGINE_H
#define TESSOLAN_FMM_FMMENGINE_H

#include <cstdint>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgslicecopy.h"
#include "tessolan/engines/wgslabmode.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

struct FMMPeriodicCascade;

// What the overlap build reports to the engine's information window, in
// record order: three test pairs (rms, max; not accumulated, they stay 0)
// and the smallest effective index of a 1-D TE slice mode with its slice.
struct FMMOverlapStats {
    double test1Rms = 0, test1Max = 0, test2Rms = 0, test2Max = 0, test3Rms = 0, test3Max = 0;
    double minNeff1d = 100;
    int minNeffSlice = 0;
};

// The engine is written once for both arithmetics: FMMEngineT holds the
// slice modes, overlaps, the assembly of W and a found mode's vector,
// fields and side power; rFMMEngine (double) adds the real scan,
// cFMMEngine (complex) the complex slice terms (absorbing layers, PML side
// walls, transparent walls, bends) and the continuation scan.
template <class T, class Base>
class FMMEngineT : public Base {
public:
    using Base::AllocWork;
    using Base::betaSqMax;
    using Base::evec;
    using Base::evecValid;
    using Base::guideCopy;
    using Base::hsymUsed;
    using Base::k0;
    using Base::lock;
    using Base::materbase;
    using Base::n;
    using Base::origsvp;
    using Base::searchExtra;
    using Base::vsymUsed;
    using Base::work;
    using Base::wReady;

    explicit FMMEngineT(WGuide* guideNode);
    ~FMMEngineT() override;

    void OnDeclareChildren(DepTreeEvent& ev) override;
    void OnSaveState(FILE* f) override;
    bool OnLoadState(FILE* f, int version) override;
    void OnEvaluate() override;

    void UpdateEngine() override;
    void SetCalcParms(const wgSolverParms& svp, Materbase* db) override;
    void GetCalcParms(wgSolverParms& out) const override;
    void SetFromEval(const wgEval& mode, int bcKind) override;
    void StoreInEval(wgEval& mode) override;
    WGuide* GetSolvedGuide() override;
    int AreEqual(const wgEval& a, const wgEval& b) override;
    // Twice the slab modes per slice.
    bool RicherBasis(wgSolverParms& svp) const override;

    void BuildW(T beta2) override;
    int SymmetryFactor(const wgZidodParms& zp) override;
    void BuildWSym(Array1d<Matrix<T>>& ws, T beta2, const Array1d<int>& sel, const wgZidodParms& zp) override;

    // The current mode's amplitudes at every slice edge (longEvec, K+1
    // blocks of n: block 1 the left wall in slice 1's modes, block p the
    // left edge of slice p, block K+1 the right wall in slice K's modes).
    // Built once per mode set through SetFromEval; errors to the record.
    void BuildLongEV();
    // While a long vector is built: the mode's own matching position and
    // form in force (the vector belongs to them), the engine's given back
    // afterwards together with the mode's eigenvector, which the W build's
    // work storage clears (a rebuild must find it again).
    class ModeMatchingScope {
    public:
        explicit ModeMatchingScope(FMMEngineT& engine);
        ~ModeMatchingScope();
        ModeMatchingScope(const ModeMatchingScope&) = delete;
        ModeMatchingScope& operator=(const ModeMatchingScope&) = delete;
        // The mode's eigenvector as it was on entry.
        const Vector<T>& Evec() const { return ev_; }

    private:
        FMMEngineT& e_;
        double mm_;
        bool inv_;
        Vector<T> ev_;
    };
    // The long vector between periodic walls, from the amplitudes of the
    // period's cascade; the builds without a periodic W refuse.
    virtual void BuildLongEV_PW();
    // The six field components of the current mode along x = const (the
    // complex build also inside the side PMLs, x < 0 or x > W).
    void AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineData<T>& line, unsigned flags) override;
    // The side power loss of the current mode (outward lateral flux through
    // the side walls over the mode's power); sets the side-loss bit.
    void CalcModeData(wgModeData& data, int& done) override;
    // The power the current mode carries along the guide (the whole guide's
    // for a half).
    double ModePowerZ();
    // Real build: the power the current mode would send out through the
    // outer edge of slice R (1 or the last) in the 1-D modes that run
    // sideways there; 0 in the complex build.
    double OuterSlicePower(int R);

    void setnmode(int n);
    // The overlaps of neighbouring slices; stats, when given, is filled too
    // (the overlaps are the same either way).
    void CalcOmatrix(FMMOverlapStats* stats = nullptr);
    // Periodic side walls: the left wall decides for both.
    bool Periodic() const;
    // The characteristic matrix between periodic walls, form 1 into W1 or
    // form 2 into W2; the builds that have none refuse with their text.
    virtual void BuildPeriodicW(Matrix<T>& W1, Matrix<T>& W2, T x, int form);
    // flags bit 1: direct form into W1, bit 2: inverse form into W2.
    void BuildFMMMatrix_HW(Matrix<T>& W1, Matrix<T>& W2, T x, int flags);
    // The matching position used for mm (slice number plus fraction).
    double MatchingPosition(double mm);
    double SliceMeanPermittivity(int s);
    // The overall width of the working guide.
    double GuideWidth() const;
    // Cuts g down by the symmetry planes; errors go to the record.
    static void ApplySymmetry(RWGuide& g, bool hsym, bool vsym);

    bool longEvecValid = false;
    // 1 when the last long vector's amplitudes did not reproduce themselves
    // after one period (to 1 %): the mode is not a true periodic mode.
    int numFailure = 0;
    // log10 |det| and sign of the matrices the last W build factorised
    // (real build; the complex build leaves them at 0 and 1).
    double wLogDet = 0;
    int wDetSign = 1;
    // Builds of the admittances from both side walls so far (each gives
    // one or both forms of W): what a search costs, for the benchmarks.
    long wBuilds = 0;
    // Wall time those builds took, in seconds.
    double wBuildSeconds = 0;

    // ---- state
    Array2d<Array1d<wgEvswg>> teModes, tmModes;                   // [vertical class][slice], modes 1..nmode
    Array2d<Matrix<T>> ovTETE, ovTMTM1, ovTMTM2, ovTETM, ovTMTE;  // [class][interface]
    Array1d<Matrix<T>> propMats;
    Matrix<T> invRight;
    wgBCpars *lhsBC = nullptr, *rhsBC = nullptr, *botBC = nullptr, *topBC = nullptr;
    int32_t nmode = 0;
    wgEval startMode{true};
    int32_t nLong = 0;
    double mmatch = 0;
    bool inverseMM = false;
    FMMGenOptions genOptions;
    zrRefPtr<RWGuide> workGuide;
    Vector<T> longEvec;
    // The lateral derivatives d(phi)/dx of the same amplitudes, block p at
    // the left edge of slice p (NaN where the build cannot tell): a slice
    // whose width holds a whole number of half waves of a slice mode has
    // the same edge values for two lateral functions, and only the
    // derivative picks the mode's one.
    Vector<T> longDvec;
    // The same derivatives at the right edge of each slice, block s in
    // slice s's modes (s = 1..K): where a wall holds the field at zero only
    // the far edge of its slice can tell the derivative.
    Vector<T> longDRvec;

    // Derived sizes of the polarisation in force.
    int VectorialBlocks() const;  // 2 vectorial, 1 single polarisation
    bool SingleTE() const;
    int Classes() const { return origsvp.vsymmetry != 0 ? 2 : 1; }
    int ClassIndex() const { return vsymUsed == 2 ? 2 : 1; }
    // The guide solved: the slice guide itself, or the slices a fibre or
    // shape guide was cut into with the text's generator options.
    RWGuide* FullGuide() const;

protected:
    // The generator of the slices of a fibre or shape guide and the guide it
    // writes, kept between evaluations; generated is this evaluation's copy
    // of it.
    RWGGenerator rwgGen;
    zrRefPtr<RWGuide> sliceCopy;
    zrRefPtr<RWGuide> generated;
    // Cuts a fibre or shape guide into slices (generated); a slice guide
    // needs none.
    void GenerateFullGuide();
    bool scanning = false;  // inside a scan: the engine is up to date
    Matrix<T> transOut;
    // The admittances of the W build and their inverses (work storage).
    Matrix<T> buildYL, buildYR, buildY, buildInvL, buildInvR;
    std::vector<T> transScratch, luScratch, solveScratch;
    int getriQueried = -1;  // the order solveScratch was sized for
    void BindGuide();
    void RecomputeSizes(bool withPeriodic);
    void CalcSliceModes();
    void AllocOverlaps(int nSlices);
    void SetSlabBCs(RWGuide& g);
    // Carrying admittances (direction 3 left to right, 4 right to left).
    bool SegmentTerms(T* cL, T* dL, T* cR, T* dR, int s, double a, double b, T x, int flags, int first, int last);
    void WallAdmittance(Matrix<T>& Y, int side, double p, T x);
    void StepAdmittance(Matrix<T>& Yout, Matrix<T>& Yin, int direction, int s, double p, T x);
    void Transform(Matrix<T>& Y, int iface, bool forward, T x);
    // Field vectors carried from position c of slice s to the left edge of
    // slice s (direction 4) or to the left edge of slice s+1 (direction 3).
    bool VPropagate(const Vector<T>& in, Vector<T>& out, int direction, int s, double c, T x);
    // out = blockdiag(ovTETE, ovTMTM1)(iface) in: slice iface+1's field
    // vector at the interface in slice iface's modes.
    void Interface(const T* in, T* out, int iface) const;
    bool EdgeTerms(int s, double a, double b, T x, std::vector<T>& cL, std::vector<T>& dL, std::vector<T>& cR,
                   std::vector<T>& dR);
};

// The per-mode slice terms differ between the builds.
template <>
bool FMMEngineT<double, wgRCalcEngine>::SegmentTerms(double* cL, double* dL, double* cR, double* dR, int s, double a,
                                                     double b, double x, int flags, int first, int last);
template <>
bool FMMEngineT<cx, wgCCalcEngine>::SegmentTerms(cx* cL, cx* dL, cx* cR, cx* dR, int s, double a, double b, cx x,
                                                 int flags, int first, int last);

extern template class FMMEngineT<double, wgRCalcEngine>;
extern template class FMMEngineT<cx, wgCCalcEngine>;

class rFMMEngine : public FMMEngineT<double, wgRCalcEngine> {
public:
    static zrClassInfo cinfo_rFMMEngine;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_rFMMEngine; }

    explicit rFMMEngine(WGuide* guideNode);
    ~rFMMEngine() override;
    // The registry's factory; null when memory runs out.
    static wgCalcEngine* CreateObject(WGuide* guideNode);

    zrClassInfo* getClassInfo() const override;
    // Two modes at one simple root of W are one mode: where neither form of
    // W has more than one null vector at their common beta^2 (and one has
    // one) they are the same whatever form found each; otherwise, and
    // between periodic walls, their fields decide (-1).
    int AreEqual(const wgEval& a, const wgEval& b) override;
    wgEval FindRoot(const wgEval& start, int innerLimit, int flags) override;
    void FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                   wgBasisSetContext* ctx) override;
    // Between side walls, with no symmetry classes: each predicted root
    // bracketed by a sign change of the pole-free determinant near its
    // prediction and refined; the list is handed only when the determinant
    // changes sign exactly once between neighbouring roots (and nowhere
    // between the last root and the floor when the list is not full), at
    // several samples of every gap.
    bool FindModesNear(const std::vector<double>& predicted, const wgZidodParms& zp, wgModeSink perMode,
                       wgBasisSetContext* ctx) override;

    // Periodic side walls: the characteristic matrix of one period's
    // cascade, form 1 into W1 or form 2 into W2 (the other untouched);
    // keepRelation keeps the coefficient relation in periodicWork.
    void BuildPeriodicMatrix(Matrix<double>& W1, Matrix<double>& W2, double x, int form, bool keepRelation);
    void BuildPeriodicW(Matrix<double>& W1, Matrix<double>& W2, double x, int form) override
    {
        BuildPeriodicMatrix(W1, W2, x, form, false);
    }
    std::shared_ptr<FMMPeriodicCascade> periodicWork;
    // The current mode's amplitudes swept through the period: longEvec as
    // between side walls (block 1 and block K+1 both the period boundary)
    // and longDvec at every slice's left edge; numFailure set when the
    // sweep does not come back to its start.
    void BuildLongEV_PW() override;
    // Between periodic walls a fresh mode is swept through its period once:
    // a root of the real W whose amplitudes do not come back (numFailure)
    // is marked imprecise.  Other guides: the base's check.
    void CheckEval(wgEval& mode) override;

    // Roots of W between hi and lo (beta^2, hi > lo), highest first, at most
    // maxRoots (<= 0: no limit); a kill (error 503) ends the scan.  Between
    // periodic walls multiplicity (when given) gets 2 for a double root (a
    // laterally degenerate pair), 1 otherwise.
    void ScanRoots(double hi, double lo, int maxRoots, Array1d<double>& roots, Array1d<int>* multiplicity = nullptr);

    // A search for the mode an estimate stands for, from beta^2 x0 outward
    // as far as FindRoot's widest window, but never past a root another
    // search found (known, any order): those roots bound it, so that the
    // scan of an estimate whose mode is known stops there instead of
    // finding it again.  The samples lie closer the nearer they are to x0.
    // kFromEstimateNew with the mode at the root nearest x0 inside the
    // bounds; kFromEstimateKnown with knownRoot the nearest known root the
    // search reached; kFromEstimateNone otherwise.
    enum { kFromEstimateNone, kFromEstimateNew, kFromEstimateKnown };
    int RootFromEstimate(double x0, const std::vector<double>& known, wgEval& mode, double& knownRoot);

    // The parity of the number of roots of W between beta^2 a and b, from
    // the signs of the pole-free determinant at both ends: 1 odd, 0 even,
    // -1 when it cannot tell (symmetry classes or periodic walls in force,
    // a pole of a segment term between them, a failed build).
    int RootParityBetween(double a, double b);

private:
    // The values of beta^2 in (lo, hi - eps) at which a segment term of the
    // build passes a pole (the lateral phase of a slice mode over a segment
    // at a multiple of pi/2), at the matching position in force, each given
    // to f until f returns false or `limit` were given.
    template <class F>
    void ForEachSegmentPole(double hi, double lo, double eps, size_t limit, F f);

    // ScanRoots on the samples base (descending, from hi to lo) besides the
    // pole breaks.
    void ScanRootsOn(std::vector<double> xs, double hi, double lo, int maxRoots, Array1d<double>& roots,
                     Array1d<int>* multiplicity);
    double SigmaMin(double x, double* second);
    // Whether W is singular at r: its smallest singular value there
    // against the values at r +- d; in the form in force or, failing that,
    // the other one.
    bool SingularAt(double r, double d);
    bool SingularInEitherForm(double r, double d);
    // The root FindRoot's search of the window x0 +- window would report
    // when x0 is itself a root to rounding; false otherwise.  The brackets
    // grow tenfold from x0 +- first (0: 1e-13 of |x0|, at least 1e-13) to
    // the window.
    bool RootAtStart(double x0, double window, double& root, double first = 0);
    // The mode at a root: form 0 takes the form of W most singular there,
    // 1 the direct and 2 the inverse form (false when that form is not
    // singular at beta2).
    bool MakeMode(double beta2, wgEval& out, int form = 0, double* relSigma = nullptr);
};

// The complex engine: lossy and gainy layers, PML side walls, transparent
// side walls and bends (hCurv).  Its modes are found by following the
// modes of the lossless straight guide into the complex one.
class cFMMEngine : public FMMEngineT<cx, wgCCalcEngine> {
public:
    static zrClassInfo cinfo_cFMMEngine;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_cFMMEngine; }

    explicit cFMMEngine(WGuide* guideNode);
    ~cFMMEngine() override;
    static wgCalcEngine* CreateObject(WGuide* guideNode);

    zrClassInfo* getClassInfo() const override;
    // Also takes the form of W (direct or inverse) that found the mode: where
    // a mode's field vanishes on the matching line only the other form is
    // singular at it, and a refinement in the wrong form walks off to a
    // neighbouring mode.
    void SetFromEval(const wgEval& mode, int bcKind) override;
    // Refines a mode by a secant iteration on the eigenvalue of W that
    // belongs to the start's eigenvector (tracked from step to step), so
    // that a start between two modes stays with its own; the root must be
    // a singular point of W.  A mode of solver id 0 when none was found.
    wgEval FindRoot(const wgEval& start, int innerLimit, int flags) override;
    void FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                   wgBasisSetContext* ctx) override;
    // Whether a root of a guide without gain can be its mode.  Such a guide
    // cannot have a mode that grows along it (Im beta < 0), nor one into
    // which lateral power flows from the side PMLs: the PML takes the
    // evanescent tail of a mode that reaches it for a wave of its own and
    // hands it back with a phase, and the error can exceed the mode's true
    // loss and even flip its sign.  Such a root is named in the
    // diagnostics with the reason.
    bool SoundWithoutGain(const wgEval& mode);
    // A mode that fails that test is marked imprecise: the mode list keeps
    // it (its real part is the guide's mode) but files it as bad.
    void CheckEval(wgEval& mode) override;
    // Whether any layer of the working guide's slices gains (Im eps < 0).
    bool GuideHasGain();

private:
    // The eigenvalue of W(x) whose eigenvector is nearest track (the one of
    // smallest modulus when track is empty); track becomes its vector.
    bool TrackedEigenvalue(cx x, Vector<cx>& track, cx& mu);
    // The mode at a root x of W: null vector, parameters, stamps; rel is
    // the smallest singular value of W relative to the largest.
    bool MakeMode(cx x, wgEval& out, double& rel);
    // The search of a straight guide with a PML below or above the slices:
    // the lossless copy's modes refined one by one on this guide.
    void FindModesByRefinement(const RWGuide& full, const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                               wgBasisSetContext* ctx);
};

// The lateral function of one slice mode between the edge values P at xL
// and Q at xR (gamma2 the slice mode's beta^2): phi and dphi/dx at x.
void FMMSegmentInterpolate(double& phi, double& dphi, double P, double Q, double gamma2, double beta2, double x,
                           double xL, double xR);
// Whether a slice of width len holds a whole number of half waves of the
// slice mode (to 1e-4 in sin w), so that its edge values leave phi open.
bool FMMSegmentResonant(double gamma2, double beta2, double len);
// The lateral function from its value P and derivative D at xL.
void FMMSegmentFromEdge(double& phi, double& dphi, double P, double D, double gamma2, double beta2, double x,
                        double xL);
// The same for the complex build along the (possibly stretched) lateral
// coordinate: the slice holds whole half waves when |sin(kx len)| < 1e-4.
bool FMMSegmentResonantC(std::complex<double> gamma2, std::complex<double> beta2, std::complex<double> len);
void FMMSegmentFromEdgeC(std::complex<double>& phi, std::complex<double>& dphi, std::complex<double> P,
                         std::complex<double> D, std::complex<double> gamma2, std::complex<double> beta2,
                         std::complex<double> z, std::complex<double> z0);

// Gives every slice of g a slab of its own (a copy of the one it shares),
// so that changing one guide's layers never reaches another's.
void FMMGiveSlicesOwnSlabs(RWGuide& g);

// The builds of W every film mode matching engine made on the calling
// thread, real and complex: the work of a search that went through a mode
// list, whose engines the caller never sees (benchmarks, counting tests).
long& FMMThreadWBuilds();

class wgCalcEngineRegistry;
// The registry rows of the film-mode-matching solver.
void wgRegisterFMMEngines(wgCalcEngineRegistry& reg);

#endif
