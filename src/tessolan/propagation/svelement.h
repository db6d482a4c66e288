// The elements of a device: sections, which have a length and mode lists
// at their two ends, and joints, which couple the modes of the sections on
// either side.  Every element owns its S-matrix record (smat) and computes
// it on demand through its evaluator.
//
// Interfaces of an element are counted over its elementary elements:
// 1 is its left end, i + 1 lies after elementary element i, and
// CountElts() + 1 is its right end (GetTR1, GetTR2, SVeltLocation).
#ifndef TESSOLAN_PROPAGATION_SVELEMENT_H
#define TESSOLAN_PROPAGATION_SVELEMENT_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tessolan/engines/wgtrmatrix.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrlist.h"
#include <string>

#include "zrcore/base/zrstring.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/project/zrnodeobj.h"

class Materbase;
class RTregionList;
class SVelement;
class SVsection;
class TextBlock;
class wgEVlistImpl;
class wgSolverParms;
class wgZidodParms;
class zrProjectNode;

// Event raised on an element's event source (the element as first datum)
// when its evaluation starts, and when the element is being destroyed.
enum { SVEVT_EVALUATING = 10000, SVEVT_ELEMENT_DYING = 10004 };
// Messages sent down the object tree: containment test, wavelength change
// (data: the new wavelength, a double).
enum { SVMSG_CONTAINS = 3000, SVMSG_LAMBDA = 1001 };

// Where a position along an element lies.
struct SVeltLocation {
    SVelement* elt = nullptr;  // elementary element holding the position; null when none does
    int32_t eltIndex = 0;      // its 1-based index among the elementary elements (0: none)
    double xOffset = 0;        // accumulated lateral offsets (um)
    double yOffset = 0;
    double zStart = 0;   // where it starts, from the left end of the element asked (um)
    double zLocal = 0;   // position relative to zStart (um)
    bool reversed = false;  // traversed from right to left
};

// Process-wide switches, written by the main thread while no device is
// being updated: evaluators raise SVEVT_EVALUATING only while
// svRaiseEvalEvents is on; copies take the state-file handle only while
// svCopyElementStateFiles is on (off while a scan replica is made).
extern bool svRaiseEvalEvents;
extern bool svCopyElementStateFiles;

// How far S is from passive between the modes that carry power at the two
// ends (the largest singular value squared of the whole S matrix over
// them, minus one; negative when passive) and from reciprocal (the largest
// |lr(i, j) - rl(j, i)| between them); HUGE_VAL for a matrix that is not
// finite.  False when the lists do not match S.
bool svPropagatingDefects(const wgTRmatrix& S, wgEVlistImpl* left, wgEVlistImpl* right, double& gain,
                          double& asymmetry);
// The gain of two elements in cascade whose gains are a and b, each at
// least 0: (1 + a)(1 + b) - 1, bounded to 1e6.
double svCompoundGain(double a, double b);
// The truncation gain and asymmetry of one mode-matching joint whose S
// matrix is S between the lists: its own defects (0 for a passive one),
// bounded to 1e6; 0 where S is not finite, which the element is refused for.
void svJointTruncation(const wgTRmatrix& S, wgEVlistImpl* left, wgEVlistImpl* right, double& gain, double& asymmetry);

// Guards an element's evaluation: when it ends with an error, the S matrix
// is emptied.  An S matrix of an element of lossless, isotropic materials
// that makes power over the modes carrying power at its ends, or is not
// reciprocal between them, beyond what the truncated mode sets of its
// joints account for (TruncationGain, TruncationAsymmetry), is no result
// either: the evaluation fails, naming the element, the defect and what
// to change.  A matrix set up before a check that then refused (the
// identity an evaluation starts from, the last good result) must not stay
// behind for a caller inside the program to take for the element's result;
// a read by command answers with the evaluator's failure (zrPublishResults).
class SVUnsetOnError {
public:
    explicit SVUnsetOnError(SVelement& e) : e_(e) {}
    SVUnsetOnError(const SVUnsetOnError&) = delete;
    SVUnsetOnError& operator=(const SVUnsetOnError&) = delete;
    ~SVUnsetOnError();

private:
    SVelement& e_;
};

// The longest section (um): 1 km, over which the propagation phase still
// keeps about seven digits.
constexpr double svMaxLength = 1e9;
// Angles in degrees: an interface tilted beyond a right angle faces back
// along the guide, and a turn or rotation beyond a full circle either way
// describes no other structure (a bend's slices grow with its angle).
constexpr double svMaxTilt = 90;
constexpr double svMaxTurn = 360;
// Temperatures of sections and substrates (degrees Celsius): from absolute
// zero to 1500, above which every semiconductor and glass of the material
// database has melted or softened.
constexpr double svMinTemperature = -273.15;
constexpr double svMaxTemperature = 1500;

class SVelement : public zrNodeObject {
public:
    static zrClassInfo cinfo_SVelement;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVelement; }

    SVelement();
    zrClassInfo* getClassInfo() const override;
    ~SVelement() override;
    void OnPublish() override;

    // ---- bounds of the values a user sets ----
    // The element's own bounded values (lengths, counts, methods).
    virtual void GetBounds(std::vector<zrBound>& out);
    // Whether every bounded value of the element, of its mode-list settings
    // and of the elements inside lies in its range; the error names the
    // first that does not.  A device checks it before it computes anything.
    virtual bool CheckBounds();
    // A value set by a command that is one of GetBounds is refused (and the
    // old one kept) when outside its range.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    // ---- element operations ----
    virtual bool ReadTB(TextBlock& block) = 0;
    // Names of referenced project nodes are written relative to referenceNode.
    virtual bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) = 0;
    // Binds the element to the project node that owns its device.
    virtual void relink(zrProjectNode* node);
    // Lateral offsets x, y (um) and two direction changes (degrees)
    // accumulated from the left end up to z.
    virtual void GetOffsets(double& x, double& y, double& a3, double& a4, double z) = 0;
    virtual double GetLength() = 0;
    // The element itself for 0 <= z < GetLength(), else the empty record.
    virtual SVeltLocation LocateZ(double z, bool deep);
    // The element becomes a weighted mix of two like elements (scans).
    virtual void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) = 0;

    // ---- field profiles (amplitudes: Clf forward at the left end, Crb
    // backward at the right end; types SV_FIELD_*) ----
    // Cuts along z, one per z step, appended to list (direction 1: XZ
    // plane, else YZ; with cut, one line at cutOffset from the centre);
    // [rmin, rmax] the range of the values (empty: 0, -1).
    virtual void getVZfield(float& rmin, float& rmax, List<PlotDataElt>& list, const Vector<std::complex<double>>& Clf,
                            const Vector<std::complex<double>>& Crb, uint32_t code, int type, int n, int direction,
                            bool cut, double cutOffset);
    // The cross-section at z into out, with the amplitudes at z and the
    // guide there; the element's default clears out.
    virtual void getXYfield(wgVMProfile& out, Vector<std::complex<double>>& fwd, Vector<std::complex<double>>& bwd,
                            zrRefPtr<WGuide>& guide, const Vector<std::complex<double>>& Clf,
                            const Vector<std::complex<double>>& Crb, int type, double z);
    // The refractive index along z in the XZ (direction 1) or YZ plane,
    // nz slices; code 1..3 the tensor component's real part, 4..6 its
    // imaginary part.  The element's default draws nothing.
    virtual void getXZYZprofile(float& rmin, float& rmax, List<PlotDataElt>& list, int code, int nx, int ny, int nz,
                                int direction, bool line, double c);
    // The field components along z at (x, y) from the guide's centre:
    // count samples from z0 in steps dz into tables [sample][1..13].
    virtual void getZsequence(Array2d<std::complex<double>>& total, Array2d<std::complex<double>>& fwd,
                              Array2d<std::complex<double>>& bwd, const Vector<std::complex<double>>& Clf,
                              const Vector<std::complex<double>>& Crb, double z0, int count, double x, double y,
                              double dz);
    virtual int CountElts();
    // S matrix from the left end to interface k, and from k to the right end.
    virtual void GetTR1(wgTRmatrix& out, int k);
    virtual void GetTR2(wgTRmatrix& out, int k);
    virtual Materbase* GetMaterbase();
    virtual void SetMaterbase(Materbase* db);
    virtual SVelement* GetDevice();
    // The object whose update computes smat.
    virtual Updatable* GetEvaluator() = 0;
    // Whether every material the element's fields meet is lossless and
    // isotropic, so that it can pass, reflect or lose power but never make
    // it, and passes it alike both ways; false when the element cannot tell
    // (its inside holds materials of its own).  An evaluation that ends with
    // such an element's S matrix making power over the modes that carry it,
    // or not reciprocal between them, is a failure (SVUnsetOnError).
    virtual bool MaterialsLosslessIsotropic() { return false; }
    // How far above passive the element's S matrix may lie by what its
    // method promises, as a gain (the largest singular value squared over
    // the modes that carry power, minus one).  Mode matching between
    // truncated mode sets is not exactly power-conserving: a joint's defect
    // is that of its two sets, and shrinks as they grow; an element made of
    // such joints may give out what their defects give compounded.  0 where
    // the method promises a passive S matrix.
    virtual double TruncationGain() { return 0; }
    // Likewise how far its transmissions may depart from reciprocal (the
    // largest |lr(i, j) - rl(j, i)| over the modes that carry power): its
    // joints' departures, added up.
    virtual double TruncationAsymmetry() { return 0; }

    // A number no other element of the run has had: the identity of the
    // object in structure checksums (an address may be reused).
    uint64_t Serial() const { return serial; }

    SVelement* getParent() const { return parent; }
    void setParent(SVelement* p) { parent = p; }

    // Prints the evaluation notice and raises SVEVT_EVALUATING (evaluators
    // call it before they compute).
    void AnnounceEvaluation(const char* className);

    SFHandler sfHandle;
    wgTRmatrix smat;

protected:
    void OnMessage(ZRMessage& message) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

    SVelement* parent;  // the holder; not owned

private:
    uint64_t serial;
};

enum { SV_SWEEP_NONE = 0, SV_SWEEP_BEND = 1, SV_SWEEP_TAPERED = 2 };

class SVsection : public SVelement {
public:
    static zrClassInfo cinfo_SVsection;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVsection; }

    SVsection();
    zrClassInfo* getClassInfo() const override;
    ~SVsection() override;
    void OnPublish() override;
    // The element's bounds and those of its mode-list settings at both ends.
    bool CheckBounds() override;

    // The waveguide cross-section at fraction f of the length; empty when
    // there is none.
    virtual zrRefPtr<WGuide> GetWG(double f) = 0;
    virtual zrRefPtr<WGuide> GetPreparedWG(double f);
    virtual int GetLhsNmodes();
    virtual int GetRhsNmodes();
    virtual wgEVlistImpl* getLhsEVlist() = 0;
    virtual wgEVlistImpl* getRhsEVlist() = 0;
    virtual wgZidodParms* getLhsMLP() = 0;
    virtual wgZidodParms* getRhsMLP() = 0;
    virtual const wgSolverParms* getLhsSVP() = 0;
    virtual const wgSolverParms* getRhsSVP() = 0;
    virtual RTregionList* getLhsRTregList() = 0;
    virtual RTregionList* getRhsRTregList() = 0;
    virtual void getLhsSize(double& w, double& h) = 0;
    virtual void getRhsSize(double& w, double& h) = 0;
    // How the layout drawing sweeps the cores of a section it does not
    // know by class: SV_SWEEP_BEND, an arc of LayoutBendAngle() degrees
    // and arc length GetLength() on the guide GetWG(0); SV_SWEEP_TAPERED,
    // cross-sections GetWG(f) sampled along the length, moved sideways by
    // GetOffsets; SV_SWEEP_NONE, the section cannot be drawn.
    virtual int LayoutSweep() { return SV_SWEEP_NONE; }
    virtual double LayoutBendAngle() { return 0; }
    // The element's state files packed into (or out of) the project's
    // state file under name.
    virtual void ExtractSFiles(FILE* f, const char* name);
    virtual void StoreSFiles(FILE* f, const char* name);

    // The index profile of the section's cross-sections along z.
    void getXZYZprofile(float& rmin, float& rmax, List<PlotDataElt>& list, int code, int nx, int ny, int nz,
                        int direction, bool line, double c) override;

    // The temperature in force (deg C): the parameter, or along its parent
    // chain the first one defined; -1000 when none is.
    double TemperatureValue() const;
    // Whether r may use s's mode lists: equal left-end mode-list and solver
    // settings (a finite-difference solver's completed from its section's),
    // and both lists built automatically.
    static bool CanShareModes(SVsection* s, SVsection* r);
    // Sections built on waveguides follow the device node's substrate
    // temperature once they are bound to it.
    void FollowNodeTemperature(zrProjectNode* node);

    zrParameter<double> temperature;
};

class SVjoint : public SVelement {
public:
    static zrClassInfo cinfo_SVjoint;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVjoint; }

    SVjoint();
    zrClassInfo* getClassInfo() const override;
    ~SVjoint() override;

    // S matrix from the right-end modes of the left section and the
    // left-end modes of the right section; the base does nothing.
    virtual void EvaluateJoint(wgTRmatrix& out, wgEVlistImpl* l, wgEVlistImpl* r, RTregionList* lreg,
                               RTregionList* rreg);

    // Neighbours: kept only when the element is a section.
    void SetLhsSection(SVelement* e);
    void SetRhsSection(SVelement* e);
    SVsection* getLeft() const { return left; }
    SVsection* getRight() const { return right; }

    // The evaluation step of joints that compute their record from their
    // neighbours' modes: checks the links, then EvaluateJoint.
    void Evaluate();

protected:
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

    SVsection* left;   // not owned
    SVsection* right;  // not owned
};

class SVdummyJoint;

class SVdummyJointEvaluator : public Updatable {
public:
    explicit SVdummyJointEvaluator(SVdummyJoint* j) : joint(j) {}
    SVdummyJoint* joint;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// The identity joint.  Its record is what its owner puts there (bend cells,
// split tapers); between two linked sections with equal mode counts its
// evaluator makes it the identity of that count.
class SVdummyJoint : public SVjoint {
public:
    static zrClassInfo cinfo_SVdummyJoint;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVdummyJoint; }
    static ZRObject* CreateObject();

    SVdummyJoint();
    zrClassInfo* getClassInfo() const override;
    ~SVdummyJoint() override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    double GetLength() override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    Updatable* GetEvaluator() override;
    void EvaluateJoint(wgTRmatrix& out, wgEVlistImpl* l, wgEVlistImpl* r, RTregionList* lreg,
                       RTregionList* rreg) override;

    SVdummyJointEvaluator evaluator{this};
};

// True when e is tree or lies inside it (the containment message 3000).
bool SVelementContains(ZRObject* tree, SVelement* e);
// Reports when one of the three is missing or their classes differ exactly.
void SVelementsSameType(SVelement* self, SVelement* a, SVelement* b);
// Display label of an element class ("&"-marked for menus); another class
// is a code error and gives "".
ZRString getEltName(const zrClassInfo* cls, bool menu);

// The outermost element holding e (the device of the node e belongs to):
// elements inside a device have no owner of their own.
SVelement* svContextDevice(SVelement* e);

#endif
