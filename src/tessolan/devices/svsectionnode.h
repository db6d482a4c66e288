// The project node that holds one propagation element (a device) and
// everything a user computes on it as a whole: the input fields of both
// ends, the last field cross-section with its coefficient vectors, the
// field along z, and the run of the element.  Its kind SVDeviceNode
// (svdevicenode.h) adds the device-wide settings and the text block.
#ifndef TESSOLAN_DEVICES_SVSECTIONNODE_H
#define TESSOLAN_DEVICES_SVSECTIONNODE_H

#include <complex>
#include <vector>

#include "tessolan/devices/svanalderivs.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrpublish.h"

class zrNamedVariable;
class zrNodeObjCopyList;

// Node events raised around a run of the element.
enum { SVEVT_NODE_RUN_START = 10002, SVEVT_NODE_RUN_END = 10003 };
// Message to the element: the pieces of tapers and planar sections are
// frozen (data: a bool).
enum { SVMSG_FREEZE = 1003 };

// Bounds of the z sweep's column count.
constexpr int kSVMinZSteps = 2;
constexpr int kSVMaxZSteps = 100000;

class SVSectionNode : public wgProjectNode, public SVnodeContext {
public:
    static zrClassInfo cinfo_SVSectionNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVSectionNode; }

    SVSectionNode();
    zrClassInfo* getClassInfo() const override;
    ~SVSectionNode() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;
    bool CanEnCut() const override { return true; }
    bool CanEnShow() const override { return true; }
    // Besides the registered children: the nodes a copy of the element
    // gives its copied waveguides, slabs, devices and layouts.
    bool CanContainItem(const TBlockSig& sig) const override;
    bool Copy() override;
    void Prepare() override;
    bool Create() override;
    // A node added by command gets its name space only with its parent.
    void setParent(zrProjectNode* parent) override;

    // ---- the section node's own operations ----
    // true stays true only directly after exactly one run or field update;
    // false clears the counter.  The result goes to the element (1003).
    virtual void SetEvalFlag(bool flag);
    virtual void CopyFrom(SVSectionNode& source, zrNodeObjCopyList& list, zrNameSpace* space);
    virtual void SetToWeighted(SVSectionNode& a, SVSectionNode& b, const WeightType& w);
    // Evaluates the whole element (text: the update's receiver list).
    virtual void Run(const char* text);
    // The wavelength as a value or an expression.
    virtual zrParameter<double> GetLambdaParameter() = 0;
    virtual void SetLambda(const zrParameter<double>& lambda) = 0;
    virtual void SetNodeObject(SVelement* object);
    virtual TBlockSig GetBlockSig() const = 0;
    // A project variable changed: a wavelength given as an expression over
    // variables is applied again.
    virtual void ReapplyLambda() { SetLambda(GetLambdaParameter()); }

    // ---- what the elements see of the node ----
    SVelement* Element() override { return element.get(); }
    SVInputDefinition& Input(int side) override { return side == SV_SIDE_LHS ? lhsInput : rhsInput; }
    // Runs the element when its wavelength or any input changed since its
    // last run (nothing while this node's run is under way).
    void BringUpToDate() override;
    bool InRun() const override;
    // The update whose results a member of this node is read from (data,
    // or the element's evaluator when data is null): a read answers with
    // its failure (zrPublishResults); none inside a run of the node.
    Updatable* ResultSource(Updatable* data);
    double GetLambda() override { return GetLambdaParameter().GetValue(); }

    // ---- cross-sections, powers and the field along z ----
    // The wavelength and the element's values within their ranges; a
    // refusal fails the element's update.
    bool CheckInputs();
    // Checks the wavelength, counts, and brings the field data up to date.
    void UpdateFieldData();
    // The cross-section just inside the left (refpt 0) or right (1) end.
    void CalcOutputField(int fieldType, int refpt);
    // 1: forward power at the right end, 2: backward power at the left end.
    double CalcPower(int type);
    // The sum of |coefficient|^2 over the modes the texts name.
    double CalcModePower(const std::vector<ZRString>& modes);
    void CalcZField(int nzStep, double zmin, double zmax, double xpoint, double ypoint, int direction);
    // The cross-section at position z along the element.
    void CalcProfileAt(double z, int fieldType);
    // A field asked for at zpos along an element of the given length, of
    // type fieldType (SV_FIELD_*): false with the error naming the value
    // and its range when either is outside.
    static bool CheckFieldRequest(double zpos, double length, int fieldType);

    void ResetResults(bool modeLists);

    // ---- the derivative of an objective of the output coefficients ----
    // The variables later differences refer to, each classified as changing
    // a cross-section (analytic) or something else (a perturbed re-run).
    // On failure nothing stays declared.
    void DeclareAdjointVars(const std::vector<ZRString>& names);
    // The adjoint inputs as (re, im) pairs, left end first; the element
    // records built for the previous inputs are dropped.
    void SetAdjointInput(const std::vector<double>& values);
    // The first-order change of the objective for the declared variables
    // changed by dp (one entry each) into analderivs_difference; variables
    // of other deformations are applied by a run whose output coefficients
    // stay in fwdCoeffs and bwdCoeffs, the device then run again as it was.
    void CalcDiff(const std::vector<double>& dp);
    std::vector<zrNamedVariable*> adjointVars;  // not owned
    std::vector<unsigned char> adjointAnalytic;
    // 1 when variable i moves something the element contributions cover: a
    // waveguide's cross-section, a taper's weighting, a lens's or planar
    // section's shape.  A variable counted analytic only because the device
    // holds a lens, planar section or layout, but that moves none of these,
    // is applied by the perturbed runs: its contributions would be left out.
    std::vector<unsigned char> adjointReach;
    Vector<std::complex<double>> adjointInL, adjointInR;
    CalcDiffEltCache calcDiffElts;
    // The device's structure when the adjoint inputs were set (a taper
    // counted as one element), and with the pieces of its tapers.
    CheckSum adjointStructure, adjointPieces;

    SVInputDefinition lhsInput{this, SV_SIDE_LHS};
    SVInputDefinition rhsInput{this, SV_SIDE_RHS};
    wgVMProfile fieldProfile;
    zrRefPtr<WGuide> profileSource;
    Vector<std::complex<double>> fwdCoeffs, bwdCoeffs;
    SVfieldData profileData{-1};
    ZField13Data zField;
    SVfieldData zFieldData{0};
    // The outcome of the last request to fill the cross-section and its
    // coefficients (field requests and powers), and the field along z
    // (zrPublishFills): the results read as its failure until one succeeds.
    zrResultFill profileFill{&profileData};
    zrResultFill zFieldFill{&zFieldData};
    double analderivs_difference = 0;
    int analderivs_otherdeftest = 0;
    int evalCount = 0;
    bool jointCheckPending = true;
    zrRefPtr<SVelement> element;
    // Element calls made by the last z sweep (for the benchmarks).
    long long zFieldCalls = 0;

protected:
    // The element is the node's only child in the dependency tree.
    void OnDeclareChildren(DepTreeEvent& event) override;

private:
    // Listens to the changes of the variables of the node's name space.
    void FollowNameSpace();
    // Finds the entry at z and asks its element for the cross-section;
    // the reference of the profile's source comes back in source.
    // The cross-section at z, or (end 0 or 1) just inside that end.
    void ProfileAt(double z, int fieldType, zrRefPtr<WGuide>& source, int end = -1);
};

// The element of the section node named name, searched from start (a child
// name or a "/"-separated path); null when none or not a section node.
SVelement* FindSVNodeElement(const ZRString& name, zrProjectNode* start);

#endif
