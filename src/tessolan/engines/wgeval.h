// One mode of a waveguide: its eigenvalue, the solver parameters it was
// computed with, the engine's eigenvector and integers, the checksums that
// say which structure and inputs it belongs to, and its derived objects.
//
// The stored eigenvalue is always β² (1/µm², complex).  User units follow
// "evaltype": the effective index β/k0 when non-zero, else β.  SetEval takes
// user units, SetRawEval takes β² as it is.
#ifndef TESSOLAN_ENGINES_WGEVAL_H
#define TESSOLAN_ENGINES_WGEVAL_H

#include <complex>
#include <cstdint>
#include <cstdio>

#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgfarfield.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/engines/wgsynthbeta.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"

class WGuide;
class Materbase;

// A waveguide's checksum of the given level (1 structure, 2 definition,
// 5 settings key) with the material database db (may be null).
CheckSum wgGuideCheckSum(WGuide& g, int level, Materbase* db);

class wgEval : public Checkable {
public:
    using cx = std::complex<double>;
    static zrClassInfo cinfo_wgEval;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgEval; }
    static ZRObject* CreateObject();

    // detached: the profile view gets no back link (search candidates).
    explicit wgEval(bool detached = false);
    wgEval(const wgEval& other);
    wgEval& operator=(const wgEval& other);
    zrClassInfo* getClassInfo() const override;
    ~wgEval() override;

    // ---- eigenvalue and units
    double ko() const;  // 2π/λ; CodeError and 1 for λ <= 0
    double rawReal() const { return beta2.real(); }
    cx rawEval() const { return beta2; }
    double reval() const;  // Re β² in squared user units
    cx revalCx() const;    // β² in squared user units
    cx beta() const;       // branch with Im >= 0 when |Im| > |Re|
    cx eval() const;       // β or n_eff
    double GetRealRoot() const;
    cx GetBetaWithLoss() const;
    bool IsComplexSolver() const { return (solverParms.solvid & 8) != 0; }

    void SetEval(double x, const wgSolverParms& svp);  // user units
    void SetEval(cx z, const wgSolverParms& svp);
    void SetRawEval(double b2, const wgSolverParms& svp);
    void SetRawEval(cx b2, const wgSolverParms& svp);
    void SetBeta(cx b, const wgSolverParms& svp);

    // ---- eigenvector
    void setEvec(const Vector<cx>& v);
    void setEvec(const Vector<double>& v);
    void getEvec(Vector<cx>& out) const;
    void getEvec(Vector<double>& out) const;
    bool hasEvec() const { return evecSet; }
    // Both hold the same eigenvector values, or neither holds one.
    bool SameEvec(const wgEval& o) const;

    // ---- the waveguide the mode belongs to
    // The three guide checksums: definition (level 2, also the synthetic
    // propagation constant's copy) and settings key (level 5).
    void StampGuide(WGuide& g, Materbase* db);
    // The guide's definition is still the one the mode was computed for.
    bool IsValidFor(WGuide& g, Materbase* db) const;

    wgSolverParms solverParms;
    uint8_t reservedFlag = 0;
    CheckSum structCheckSum;  // waveguide definition (level 2)
    CheckSum srcCheckSum;     // waveguide settings key (level 5) at solve time
    wgEVprofile profile;
    // The mode's far field on request; never copied with the mode.
    wgFFPublish farfield;
    wgEVsynthBeta synthBeta;
    wgModeData modedata;
    Vector<double> evec;  // N doubles (real) or 2N interleaved (complex)
    cx evecPhase{1.0, 0.0};
    CheckSum evecCheckSum;
    Array1d<int32_t> engineIntsA, engineIntsB;
    int32_t imprecise = 0;
    cx beta2{0.0, 0.0};
    bool evecSet = false;

    // The binary record as the mode list's state file holds it.  Reading
    // fails on a short read and on any count the rest of the file cannot
    // hold; the record is then partly filled and must be discarded.
    // "beta", "neff" (commands), "modedata", "solvid", "profile",
    // "farfield", then the solver's own items.
    void OnPublish() override;
    void OnSaveState(FILE* f) override;
    bool OnLoadState(FILE* f, int version) override;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;

private:
    void SetParmsOnly(const wgSolverParms& svp);
    void RecomputeEvecCheckSum();
    void LinkParts(bool detached);
};

#endif
