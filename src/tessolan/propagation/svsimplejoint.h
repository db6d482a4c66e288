// The simple joint: the S matrix between the right end of the section on
// its left and the left end of the section on its right, from the overlaps
// of their modes by the joint method, with the right guide placed by an
// alignment and both guides tilted and rotated.  Its method follows the
// device node's "joint_method" while it is unset.
#ifndef TESSOLAN_PROPAGATION_SVSIMPLEJOINT_H
#define TESSOLAN_PROPAGATION_SVSIMPLEJOINT_H

#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgjointalign.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svregions.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrupdatable.h"

class SVsimpleJoint;

// The joint's evaluator: declares the regions, geometry and the two mode
// lists' profiles (or synthetic constants for method 3), then evaluates.
class SVsimpleJointEvaluator : public Updatable {
public:
    explicit SVsimpleJointEvaluator(SVsimpleJoint* j) : joint(j) {}
    ~SVsimpleJointEvaluator() override;
    SVsimpleJoint* joint;
    // Attached to the neighbours' lists, so that the joint shares their
    // engine caches.
    wgCalcEngineHandle leftHandle, rightHandle;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Messages of the device window's joint check: collect advice (data: an
// int of flags, bit 1 "use special complete", bit 2 "use complete") and
// apply it.
enum { SVMSG_JOINTCHECK = 3001, SVMSG_JOINTFIX = 3002 };

// Published: "jalign", "h_tilt1", "v_tilt1", "rotation1", "h_tilt2",
// "v_tilt2", "rotation2", "method", "powernormalise", then the element's.
class SVsimpleJoint : public SVjoint {
public:
    static zrClassInfo cinfo_SVsimpleJoint;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVsimpleJoint; }
    static ZRObject* CreateObject();

    SVsimpleJoint();
    zrClassInfo* getClassInfo() const override;
    ~SVsimpleJoint() override;
    void OnPublish() override;
    void GetBounds(std::vector<zrBound>& out) override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    void GetOffsets(double& x, double& y, double& hTilt, double& vTilt, double z) override;
    double GetLength() override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    Updatable* GetEvaluator() override;
    // Its fields are those of its neighbours' facing ends (without
    // reflective regions, which hold materials of their own).
    bool MaterialsLosslessIsotropic() override;
    // Its own power defect where it matches the modes of its two sets
    // untilted (methods 0 and 3): that of the truncated sets.
    double TruncationGain() override { return truncationGain; }
    double TruncationAsymmetry() override { return truncationAsymmetry; }
    void EvaluateJoint(wgTRmatrix& S, wgEVlistImpl* leftList, wgEVlistImpl* rightList, RTregionList* leftRegions,
                       RTregionList* rightRegions) override;

    // 3 * 256 (switch to special complete), 0 (switch to complete) or -1;
    // a joint that follows the device's method is advised as one set to it.
    int SpecialCompleteAdvice();
    // Whether the two sections allow special complete: 1 yes, 0 no, -1
    // cannot tell (a neighbour or its solver parameters missing).
    int SpecialCompleteFit();
    // Method unset (following the device), plain tilts and rotations 0.
    void Reset();

    RTregionList regions;
    // The truncation gain of the last evaluation (TruncationGain).
    double truncationGain = 0, truncationAsymmetry = 0;
    wgJointAlignment alignment;
    zrParameter<double> h_tilt1, v_tilt1, h_tilt2, v_tilt2, rotation1, rotation2;
    zrParameter<int> method;
    bool powerNormalise = false;
    SVsimpleJointEvaluator evaluator{this};

protected:
    void OnMessage(ZRMessage& message) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;
};

#endif
