// The element cut adaptively into taper pieces.  The element supplies the
// waveguide cross-section at any fraction of its length; its evaluation
// halves pieces until the joint between the cross-sections at the ends of
// each pair of halves is small enough, integrates each piece and cascades
// them.  The pairs of one refinement pass are tested in parallel on the
// worker pool.  The tree of pieces stays with the element, so that a later
// evaluation only cuts further, and it is stored with the element's state
// so that a reopened project does not refine again.
#ifndef TESSOLAN_PROPAGATION_SVTAPERBASE_H
#define TESSOLAN_PROPAGATION_SVTAPERBASE_H

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "tessolan/engines/wgmodescan.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "zrcore/base/zrtask.h"

class SVtaperBase;

// The adaptive cut halves pieces until their joints are within the
// tolerance or a piece is the minimum step fraction of the length: it
// builds at most about 2 / minimum-step cross-sections.  A tolerance below
// the accuracy of the modes' overlaps is never met (every piece is cut to
// the minimum step), and a minimum step of 0 cuts down to 2^-27 of the
// length: both are refused where they are set.
constexpr double svTaperMinTolerance = 1e-6;
constexpr double svTaperMinStepFrac = 1e-4;

// Event raised on the element's event source after each cut while
// svRaiseEvalEvents is on (the element as first datum).
enum { SVEVT_TAPER_CUT = 10001 };

// One refinement pass: the listed pieces in pairs (2i - 1, 2i).
class TaperLoopTask : public zrTask {
public:
    explicit TaperLoopTask(SVtaperBase* e) : zrTask("TaperLoopTask"), element(e) {}
    using zrTask::Run;
    void Run(int start, int end, int step) const override;

    mutable std::atomic<bool> changed{false};  // some pair was not accepted
    SVtaperBase* element;
    std::vector<SVTPsection*> pieces;
};

class SVtaperBase : public SVcomponent {
public:
    static zrClassInfo cinfo_SVtaperBase;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVtaperBase; }

    SVtaperBase();
    zrClassInfo* getClassInfo() const override;
    ~SVtaperBase() override;

    double GetLength() override { return length.GetValue(); }
    void GetBounds(std::vector<zrBound>& out) override;
    // The pieces inside are computed, not set: only the taper's own bounds.
    bool CheckBounds() override { return SVsection::CheckBounds(); }
    wgZidodParms* getLhsMLP() override { return &settings.mlp; }
    wgZidodParms* getRhsMLP() override { return &settings.mlp; }
    const wgSolverParms* getLhsSVP() override { return &settings.svp.FindActive(); }
    const wgSolverParms* getRhsSVP() override { return &settings.svp.FindActive(); }
    wgEVlistImpl* getLhsEVlist() override;
    wgEVlistImpl* getRhsEVlist() override;
    int GetLhsNmodes() override;
    int GetRhsNmodes() override;

    // The object whose checksum covers everything the cross-sections are
    // built from.
    virtual Updatable* StructureObject() = 0;
    // The evaluator declares the element list instead of the tree.
    virtual bool FixedEltList() = 0;
    // The cross-section at fraction x into out; false on failure.
    virtual bool BuildSlice(zrRefPtr<WGuide>& out, double x) = 0;

    // The cross-section at a position (2^-28 units) with its mode list
    // prepared; log is the search log its list empties when re-solved.
    void MakeCrossSection(zrRefPtr<WGuide>& out, int32_t position, SVsearchLog* log);
    // Cuts a leaf in two.
    void Split(SVTPsection* piece);
    // The test of one pair of sibling leaves; true when the pair stands.
    bool RefinePair(SVTPsection* left, SVTPsection* right);
    static SVTPsection* FirstPiece(SVTPsection* node);
    static SVTPsection* NextPiece(SVTPsection* node);
    static void ForEachPiece(SVTPsection* node, void (*fn)(SVTPsection*, void*), void* data);
    // The element list: piece, joint, piece, ..., piece from left to right.
    void CollectPieces();
    // Back to the fresh state: root unsplit, no pieces.
    void ResetPieces();
    // The shared evaluation body.
    void OnEvaluate();

    // The tree in pre-order: size, centre, method (int32), has-left,
    // has-right (one byte each).  Reading rebuilds the cuts; a tree whose
    // nodes are not the halves of their parents is refused.
    static void WritePieceTree(FILE* f, SVTPsection* node);
    bool ReadPieceTree(FILE* f, SVTPsection* node, int depth = 0);
    // Rebuilds the end cross-sections and the stored tree; false (the tree
    // reset) when the stored tree is refused.
    bool LoadPieceTree(FILE* f);

    // The freeze mark of every cross-section in use (the root's left end
    // and each piece's right end): while set, a cross-section whose modes
    // are brought up to date polishes the modes it holds instead of
    // searching, so that a frozen element keeps its modes.
    void MarkCrossSectionsFrozen(bool on);
    // Whether the cross-sections take their modes from the scanner: the
    // setting is on and the solver in force polishes single modes without
    // a matrix eigensolver.
    bool ScannerInUse();
    // Brings the scanner up to date along the element (settings of the
    // cross-sections, the slice builder as its family).
    void UpdateScanner();

    SVTPsection* Root() const { return root.get(); }
    // Cross-sections built (slice builder calls) and refinement passes run.
    long long SlicesBuilt() const { return slicesBuilt.load(); }
    int PassesRun() const { return passes; }

    zrParameter<int> int_method;
    zrParameter<int> joint_method;
    SVsearchLog lhsSearchLog, rhsSearchLog;
    zrParameter<double> tolerance;
    zrParameter<double> minSTPfrac;
    zrParameter<double> length;
    wgZidodSettings settings;
    bool fixedSlices = false;
    // The structure changed while the pieces were frozen.
    bool changedWhileFrozen = false;
    zrParameter<int> enableevscan;
    // The embedded mode scanner: with "enableevscan" on (and a solver that
    // polishes single modes), it follows the modes from one end to the
    // other once, and every cross-section takes its modes from the scan
    // instead of searching.
    wgEVlistScanner scanner;
    zrRefPtr<SVTPsection> root;
    std::mutex sliceLock;

protected:
    void InitDefaults();
    void LinkToNode(zrProjectNode* node);

private:
    void AppendPieces(SVTPsection* node);
    void RaiseCut();

    std::mutex eventLock;
    std::atomic<long long> slicesBuilt{0};
    int passes = 0;
};

#endif
