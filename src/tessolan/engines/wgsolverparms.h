// Solver parameters (what a mode solver calculates: wavelength, curvature,
// solver id with its option bits, allowed symmetries, a parameter text owned
// by the engine) and the mode-list builder settings (how many modes, in which
// eigenvalue window, which TE fractions, profile resolution), with the text
// block "zidod_parms" that carries both in project and waveguide files.
//
// Records chain to a parent: a record whose solver id is 0 defers to the
// nearest ancestor naming a solver, and unset parameters show the parent's.
#ifndef TESSOLAN_ENGINES_WGSOLVERPARMS_H
#define TESSOLAN_ENGINES_WGSOLVERPARMS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"

class WGuide;

class wgSolverParms : public ZRObject {
public:
    static zrClassInfo cinfo_wgSolverParms;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgSolverParms; }
    static ZRObject* CreateObject();

    wgSolverParms();
    wgSolverParms(const wgSolverParms& other);
    // Everything, the parent link included.
    wgSolverParms& operator=(const wgSolverParms& other);
    zrClassInfo* getClassInfo() const override;
    ~wgSolverParms() override;
    void OnPublish() override;
    // "lambda" is refused (and left as it was) unless it is a wavelength,
    // "solvid" unless it is 0 (the parent's solver) or names a solver of
    // the registry, the symmetry codes outside 0..3: each with the range
    // in the message.  CheckBounds, run before a solve, names the first
    // value (read from a file, or an expression whose variables changed)
    // that is outside.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    void GetBounds(std::vector<zrBound>& out) const;
    bool CheckBounds() const;

    // Parameters rebound to space, id, symmetries and text; not the parent.
    void CopyFrom(zrNameSpace* space, const wgSolverParms& other);
    void SetParent(const wgSolverParms* p);
    // Every parameter may follow a parent once linked (zrParameter::MayInherit).
    void MayInherit();
    const wgSolverParms* GetParent() const { return parent; }
    // The record in force: follows the parents while the id is 0.
    const wgSolverParms& FindActive() const;
    // A change of family (bits 0x387) clears the parameter text.
    void SetSolverId(int id);
    bool IsValid() const;
    bool BasicEquals(const wgSolverParms& other) const;
    bool SameSolverParms(const wgSolverParms& other) const;
    bool DiffersFrom(const wgSolverParms& other) const { return !SameSolverParms(other); }
    CheckSum GetCheckSum() const;

    // Fits the id in force to a waveguide kind (0: no waveguide; 1 slice,
    // 2 fibre, 4 shape), repairs the symmetry codes and lets the engine clamp
    // its parameter text.  fibreSubtype 1 is the Gaussian index profile.
    void MakeCompatibleKind(int guideKind, int fibreSubtype, bool oneD);
    // The same for a waveguide (null: no waveguide).
    void MakeCompatible(const WGuide* guide, bool oneD);

    zrParameter<double> lambda;  // µm
    zrParameter<double> hcurv;   // 1/µm, 0 straight
    int32_t solvid = 0;
    int32_t hsymmetry = 0;  // 0 none, 1 symmetric Ex, 2 symmetric Ey, 3 both
    int32_t vsymmetry = 0;  // 0 none, 1 symmetric Ey, 2 symmetric Ex, 3 both
    ZRString buff;          // engine-specific parameters

private:
    const wgSolverParms* parent = nullptr;  // not owned
};

// The wavelengths the program solves for, in um: from the extreme
// ultraviolet, below which no material of the database guides light (every
// index falls to about 1), to the far infrared of a millimetre, beyond
// which a guide of micrometres holds no mode its windows can sample.
constexpr double wgMinLambda = 0.05;
constexpr double wgMaxLambda = 1000;
// The largest solver id: the family, complex and option bits together.
constexpr int wgMaxSolverId = 0x3ff;

// A wavelength lies in wgMinLambda .. wgMaxLambda; otherwise the range
// error "lambda = <value> is outside its allowed range: ..." and false.
// The same message is given when the wavelength is set and when a list
// with such a wavelength (read from a file) is brought up to date.
bool wgCheckWavelength(double lambda);
// A solver id is 0 (take the parent's) or one the registry holds; otherwise
// the range error, with the ids the registry holds, and false.
bool wgCheckSolverId(int id);

// The checksum of the parameters as the record's own solver computes it;
// "Unexpected solver id\n" and the empty checksum for an unregistered id.
CheckSum wgSolverParmsCheckSum(const wgSolverParms& p, bool all);
// "ExHsymm", "EyHsymm", "EyVsymm", "ExVsymm" or "".
const char* wgSymmetryText(int code, bool horizontal);

class wgZidodParms : public ZRObject {
public:
    static zrClassInfo cinfo_wgZidodParms;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgZidodParms; }
    static ZRObject* CreateObject();

    wgZidodParms();
    wgZidodParms(const wgZidodParms& other);
    wgZidodParms& operator=(const wgZidodParms& other);
    zrClassInfo* getClassInfo() const override;
    ~wgZidodParms() override;
    void OnPublish() override;

    void CopyFrom(zrNameSpace* space, const wgZidodParms& other);
    bool operator==(const wgZidodParms& other) const;
    bool Differs(const wgZidodParms& other) const { return !(*this == other); }
    void SetParent(const wgZidodParms* p);
    void MayInherit();
    void UnsetAll();
    // Bounds in squared user units; ±1e50 mean unbounded.
    void GetEvRange(double& upper, double& lower) const;
    void SetEvRange(double upper, double lower);
    // The counts (modes, profile points) and percentages are bounded: a
    // value set outside its range is refused, and CheckBounds, run before a
    // solve, names the first that is outside (one set as an expression
    // whose variables changed).
    void GetBounds(std::vector<zrBound>& out) const;
    bool CheckBounds() const;
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    zrParameter<int> maxnmodes;   // 0: no limit
    zrParameter<double> evstart;  // upper bound, user units
    zrParameter<double> evend;    // lower bound
    zrParameter<int> speed;       // 0 best, 1 fast
    zrParameter<int> mintefrac;   // percent
    zrParameter<int> maxtefrac;
    zrParameter<int> nx, ny;  // profile resolution
    bool autorun = true;

protected:
    void OnReset() override { autorun = true; }
};

// The most modes a list may be asked for, and the most points of a profile
// along each axis.
constexpr int wgMaxModes = 10000;
constexpr int wgMaxProfilePoints = 4096;
// The largest bound of the eigenvalue window, in either user unit: an
// effective index of 100 (the highest index any element takes) as a
// propagation constant at the shortest wavelength, 2*pi*100/wgMinLambda.
constexpr double wgMaxEvBound = 12600;

// The "no bound" markers of the eigenvalue window (1e50 and -1e50).
bool wgIsNoUpperBound(double v);
bool wgIsNoLowerBound(double v);

CheckSum wgGetZidodCheckSum(const wgSolverParms& svp, const wgZidodParms& mlp);

class wgZidodSettings {
public:
    static const TBlockSig tbSig;  // "zidod_parms" 1.3

    wgZidodSettings() = default;
    wgZidodSettings(const wgZidodSettings& other);
    wgZidodSettings& operator=(const wgZidodSettings& other);
    ~wgZidodSettings() = default;

    void SetSolverParms(const wgSolverParms& p) { svp = p; }
    void SetZidodParms(const wgZidodParms& p) { mlp = p; }
    void SetParent(const wgZidodSettings* p);
    void MayInherit();
    const wgSolverParms& GetActiveSolverParms() const;

    // Writes the block into `block` (made when absent) and returns it.
    TextBlock* WriteTB();
    // Reads a "zidod_parms" block 1.0 to 1.3 in name space ns.
    bool ReadTB(zrNameSpace* ns, TextBlock& b);

    std::unique_ptr<TextBlock> block;  // last block read or written; may be null
    wgSolverParms svp;
    wgZidodParms mlp;
};

#endif
