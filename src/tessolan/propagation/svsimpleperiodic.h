// The simple periodic section: a periodic section whose joint is a simple
// joint of its own, set before every evaluation to undo the lateral offset
// one cell accumulates (tilts and rotations zero).  The user chooses the
// cell, the number of periods and the joint's overlap method.
#ifndef TESSOLAN_PROPAGATION_SVSIMPLEPERIODIC_H
#define TESSOLAN_PROPAGATION_SVSIMPLEPERIODIC_H

#include "tessolan/propagation/svperiodic.h"

class SVsimpleJoint;
class SVsimplePeriodic;

class SVsimplePeriodicEvaluator : public Updatable {
public:
    explicit SVsimplePeriodicEvaluator(SVsimplePeriodic* p) : owner(p) {}
    ~SVsimplePeriodicEvaluator() override;
    SVsimplePeriodic* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Published: "joint_method" (while the joint is present), "nperiod",
// "subsect", the section creation commands, "pastesubelt", then the
// section's.
class SVsimplePeriodic : public SVperiodic {
public:
    static zrClassInfo cinfo_SVsimplePeriodic;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVsimplePeriodic; }
    static ZRObject* CreateObject();

    SVsimplePeriodic();
    zrClassInfo* getClassInfo() const override;
    ~SVsimplePeriodic() override;
    void OnPublish() override;
    void GetBounds(std::vector<zrBound>& out) override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    // The joints add no offsets here (LocateZ, inherited, does add them).
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    Updatable* GetEvaluator() override;

    SVsimpleJoint* SJoint() const;

    SVsimplePeriodicEvaluator sevaluator{this};

protected:
    // Sections and simple joints only; anything else is a code error.
    void Attach(SVelement* e) override;
};

#endif
