// One piece of a taper: the stretch between two cross-sections whose modes
// are known.  The piece computes the joint between the modes of its two
// ends by overlaps, matches the modes of the two ends into a common tracked
// set, and integrates its own S matrix by cutting the change of structure
// into many small fractions of the joint alternating with short straight
// steps, doubling the step count until a three-point extrapolation to
// infinitely many steps settles.
//
// Positions inside a taper are integers in units of 2^-28 of its length, so
// that halving a piece never drifts.
#ifndef TESSOLAN_PROPAGATION_SVTAPERPIECE_H
#define TESSOLAN_PROPAGATION_SVTAPERPIECE_H

#include <atomic>
#include <complex>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tessolan/engines/wgtrmatrix.h"
#include "tessolan/propagation/spmatrix.h"
#include "tessolan/propagation/svelement.h"
#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

class SVTPsection;
class wgEval;
class wgEVlistImpl;

using svtpcx = std::complex<double>;

// Full length of a taper in position units.
constexpr int32_t kTaperUnits = 1 << 28;

// Failed mode-search intervals (upper, lower real eigenvalue) of one
// cross-section.  The cross-section's mode-list lock guards it: the two
// pieces that meet at a cross-section read and append it from different
// workers.
using SVsearchLog = List<PointT<double>>;
// Guards every search log: a log is emptied from the update of its mode
// list while the neighbouring piece's search may be reading it.
std::mutex& SVsearchLogLock();
// From now on a fresh solve or load of list's modes empties log (null:
// the list no longer tells any log).
void SVfollowSearchLog(wgEVlistImpl* list, SVsearchLog* log);

// ---------------------------------------------------------------- kernels

// A straight step of length L between two sets of propagation constants
// (linear change between them): no reflection, diag(exp(i (b1 + b2)/2 L))
// for the first m modes, nothing transmitted beyond.
void EvalSectionTR(wgTRmatrix& out, const Vector<svtpcx>& b1, const Vector<svtpcx>& b2, double L, int m);
// S matrix of a piece of length L in n steps: n joints of 1/n of the change
// J (D the doubled joint, type the interpolation type) separated by
// straight steps, half steps at the two ends.
void StepPieceTR(wgTRmatrix& out, const wgTRmatrix& J, const wgTRmatrix& D, int n, double L,
                 const Vector<svtpcx>& betaL, const Vector<svtpcx>& betaR, int m, int type);
// The same extrapolated to infinitely many steps: step counts doubled from
// 2 until two extrapolations differ by less than 1e-6 (or 131072 steps).
// steps, when given, receives the largest count used.
void ExtrapolatePieceTR(wgTRmatrix& out, const wgTRmatrix& J, const wgTRmatrix& D, double L,
                        const Vector<svtpcx>& betaL, const Vector<svtpcx>& betaR, int m, int type,
                        int* steps = nullptr);
// The value at zero step length of the quadratic in h = 1/n through three
// results at n_f > n_m > n_c steps.
void ExtrapolateTR3(wgTRmatrix& out, const wgTRmatrix& Tf, const wgTRmatrix& Tm, const wgTRmatrix& Tc, int nf,
                    int nm, int nc);
// Largest |Re e| + |Im e| over the elements e of A - B, all four matrices.
double MaxTRDifference(const wgTRmatrix& A, const wgTRmatrix& B);
// The joint for fraction x of the change J (D the joint of twice the
// change, type 1 kept orthogonal, type 2 as given; or none, type 3); modes
// beyond m neither transmitted nor reflected.
void InterpolateTR(wgTRmatrix& out, const wgTRmatrix& J, const wgTRmatrix& D, int m, double x, int type);
// One element of InterpolateTR: a at x = 1, b at x = 2, identity at 0.
// False (a code error, out unwritten) for a type other than 1, 2 and 3.
bool InterpolateVar(svtpcx& out, svtpcx a, svtpcx b, double x, int type, bool diagonal);
// in resized to m modes: the leading block kept, the rest zero.
void Map(wgTRmatrix& out, const wgTRmatrix& in, int m);
// Propagation constants of the tracked modes: row i of the map weighs the
// modes' constants (with loss) by |map(i, j)|^2.
Vector<svtpcx> TrackedBetas(const Array1d<wgEval*>& modes, const SPmatrix& map);
// Largest |Re(1 - T_ii)| + |Im(1 - T_ii)|, i <= m, over lr and rl.
double MaxTransmissionDefect(const wgTRmatrix& S, int m);
// sqrt(|1 - |T_ii|^2|) < t for every diagonal element of lr and rl.
bool TransmissionsNearUnit(const wgTRmatrix& S, double t);
// S in the tracked basis of the maps {O0 left, O1 right}, and back.
void ToTrackedBasis(wgTRmatrix& out, const wgTRmatrix& S, const SPmatrix& O0, const SPmatrix& O1);
void FromTrackedBasis(wgTRmatrix& out, const wgTRmatrix& S, const SPmatrix& O0, const SPmatrix& O1);

// Modes of one side without a partner on the other: the first contiguous
// run, {start (0-based), count}.
struct SVmissingModes {
    int start = 0;
    int count = 0;
};

// Result of matching the modes of the two ends of a joint.
enum { SVTP_MATCHED = 0, SVTP_UNMATCHED = 1, SVTP_MATCH_ERROR = 2 };

// Matches the left modes (columns of T = lr, n x n) with the right modes
// (rows) into tracked modes; fills the two maps, the tracked count and the
// two missing-mode records.  SVTP_UNMATCHED: a mode is half transmitted,
// all are lost, or (intMethod != 2) modes mix: the joint must be cut.
// Mixed groups (intMethod 2) get right-map rows orthonormal in the
// unconjugated product.
int MatchTaperModes(const Matrix<svtpcx>& T, int n, int intMethod, SPmatrix& lhsMap, SPmatrix& rhsMap,
                    int& trackedCount, SVmissingModes& lhsMissing, SVmissingModes& rhsMissing);

// Looks for the modes missing between mode start and start + 1 of list;
// false when none was added.  A gap already in the log is not searched
// again; a search without result is logged.
bool FindMissingEVs(wgEVlistImpl* list, const SVmissingModes& missing, SVsearchLog* log);

// ------------------------------------------------------------ evaluators

class SVTPjointEvaluator : public Updatable {
public:
    static zrClassInfo cinfo_SVTPjointEvaluator;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVTPjointEvaluator; }
    static ZRObject* CreateObject();
    explicit SVTPjointEvaluator(SVTPsection* p = nullptr) : piece(p) {}
    zrClassInfo* getClassInfo() const override;

    // The piece's joint and maps and the two missing-mode records.
    void EvaluateJoint(SVmissingModes& lhsMissing, SVmissingModes& rhsMissing);

    SVTPsection* piece;  // owner

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

class SVTPsectionEvaluator : public Updatable {
public:
    explicit SVTPsectionEvaluator(SVTPsection* p) : piece(p) {}
    SVTPsection* piece;  // owner

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// ------------------------------------------------------------------ piece

class SVTPsection : public SVsection {
public:
    static zrClassInfo cinfo_SVTPsection;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVTPsection; }
    static ZRObject* CreateObject();

    SVTPsection();
    zrClassInfo* getClassInfo() const override;
    ~SVTPsection() override;

    // The one set-up of a piece.
    void Init(SVTPsection* from, zrParameter<double>* lengthOf, int32_t size, int32_t centre, int jointMethod,
              int intMethod);

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    double GetLength() override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    Updatable* GetEvaluator() override { return &evaluator; }
    // That of its joint between its two cross-sections.
    double TruncationGain() override { return jointTruncationGain; }
    double TruncationAsymmetry() override { return jointTruncationAsymmetry; }
    int CountElts() override { return 1; }

    zrRefPtr<WGuide> GetWG(double f) override;
    wgEVlistImpl* getLhsEVlist() override;
    wgEVlistImpl* getRhsEVlist() override;
    // A piece has no mode-list settings of its own (its parent's govern its
    // cross-sections, and the parent checks them): only its own values.
    bool CheckBounds() override { return SVelement::CheckBounds(); }
    wgZidodParms* getLhsMLP() override;
    wgZidodParms* getRhsMLP() override;
    const wgSolverParms* getLhsSVP() override;
    const wgSolverParms* getRhsSVP() override;
    RTregionList* getLhsRTregList() override { return nullptr; }
    RTregionList* getRhsRTregList() override { return nullptr; }
    void getLhsSize(double& w, double& h) override;
    void getRhsSize(double& w, double& h) override;
    // The cross-section at z: the left end's modes carried forward from the
    // left, the right end's carried back from the right, mixed with weight
    // z / length (amplitudes and, unless only the amplitudes are asked for,
    // the profiles).
    void getXYfield(wgVMProfile& out, Vector<std::complex<double>>& fwd, Vector<std::complex<double>>& bwd,
                    zrRefPtr<WGuide>& guide, const Vector<std::complex<double>>& Clf,
                    const Vector<std::complex<double>>& Crb, int type, double z) override;
    // The side view (direction 1: XZ, else YZ) in n slices of the same
    // mix: each slice its own record, across the width mixed between the
    // ends and centred on the lateral offset there.
    void getVZfield(float& rmin, float& rmax, List<PlotDataElt>& list, const Vector<std::complex<double>>& Clf,
                    const Vector<std::complex<double>>& Crb, uint32_t code, int type, int n, int direction, bool cut,
                    double cutOffset) override;
    // The field along z at (x, y) from the guides' centres, the same way:
    // each end's modes carried to every sample, mixed with weight z /
    // length.
    void getZsequence(Array2d<std::complex<double>>& total, Array2d<std::complex<double>>& fwd,
                      Array2d<std::complex<double>>& bwd, const Vector<std::complex<double>>& Clf,
                      const Vector<std::complex<double>>& Crb, double z0, int count, double x, double y,
                      double dz) override;

    SVTPsection* getParentPiece() const { return parentPiece; }

    zrRefPtr<WGuide> lhsGuide, rhsGuide;
    SVsearchLog* lhsSearchLog = nullptr;  // not owned
    SVsearchLog* rhsSearchLog = nullptr;  // not owned
    SVsearchLog searchLog;                // the midpoint's, used by the children
    wgTRmatrix joint;
    wgTRmatrix doubledJoint;
    SPmatrix lhsMap, rhsMap;
    int trackedCount = 0;
    SVTPjointEvaluator jointEvaluator{this};
    SVTPsectionEvaluator evaluator{this};
    std::vector<wgTRmatrix> stations;
    int32_t size = 0;
    int32_t centre = 0;
    // Marks the device drawing shows on the piece when the calculation
    // data are on: bit 0 the piece shaded (red, or yellow with bit 3),
    // bit 1 a green line at its start, bit 2 a green line at its end.
    uint32_t stateFlags = 0;
    zrParameter<double>* lengthParam = nullptr;
    double lhsHoff = 0, lhsVoff = 0, rhsHoff = 0, rhsVoff = 0;
    int intMethod = 1;
    int jointMethod = 0;
    int doubledReady = 0;
    std::atomic<bool> jointFresh{false};
    double pieceTolerance = 0;
    // The joint's own power defect between the two mode sets, where it
    // matches them untilted (methods 0 and 3); 0 otherwise.
    double jointTruncationGain = 0, jointTruncationAsymmetry = 0;
    // The piece's S matrix is made the nearest reciprocal, passive one
    // whatever its modes (a bend's slice, repeated thousands of times).
    // Every correction of a piece's S belongs to its own evaluation, once
    // per evaluation: corrected again by its owner while the piece stays
    // up to date, it would drift with the number of the owner's updates.
    bool keepsBalance = false;
    SVTPsection* parentPiece = nullptr;  // not owned
    zrRefPtr<SVTPsection> left, right;
    bool split = false;
    zrRefPtr<SVdummyJoint> midJoint;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;
};

// Overlap evaluations of taper joints on this thread so far (the identity
// shortcut does not count).
long long svTaperJointOverlaps();

#endif
