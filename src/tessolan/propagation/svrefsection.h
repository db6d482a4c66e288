// The reference section: stands in a device for a section held elsewhere
// (a sibling in the same device, or the element of another device node),
// used as it is or mirrored in z.  It computes nothing itself: the referred
// section is evaluated once however often it is referred to.
#ifndef TESSOLAN_PROPAGATION_SVREFSECTION_H
#define TESSOLAN_PROPAGATION_SVREFSECTION_H

#include "tessolan/propagation/svelement.h"

class SVRefSection;

class SVRefSectionEvaluator : public Updatable {
public:
    explicit SVRefSectionEvaluator(SVRefSection* r) : owner(r) {}
    ~SVRefSectionEvaluator() override;
    SVRefSection* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Published: "flip", then the section's.
class SVRefSection : public SVsection {
public:
    static zrClassInfo cinfo_SVRefSection;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVRefSection; }
    static ZRObject* CreateObject();

    SVRefSection();
    zrClassInfo* getClassInfo() const override;
    ~SVRefSection() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;

    // Refers to s.  A reference that would lead back to itself through a
    // chain of references is refused ("reference to itself or a cycle of
    // references\n") and leaves the section empty.
    void setRef(SVelement* s);
    void Reset();
    SVelement* Ref() const { return refSection.get(); }

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    double GetLength() override;
    SVeltLocation LocateZ(double z, bool deep) override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    int CountElts() override;
    void GetTR1(wgTRmatrix& out, int k) override;
    void GetTR2(wgTRmatrix& out, int k) override;
    SVelement* GetDevice() override;
    Updatable* GetEvaluator() override;
    void SetMaterbase(Materbase* db) override;

    zrRefPtr<WGuide> GetWG(double f) override;
    int GetLhsNmodes() override;
    int GetRhsNmodes() override;
    wgEVlistImpl* getLhsEVlist() override;
    wgEVlistImpl* getRhsEVlist() override;
    wgZidodParms* getLhsMLP() override;
    wgZidodParms* getRhsMLP() override;
    const wgSolverParms* getLhsSVP() override;
    const wgSolverParms* getRhsSVP() override;
    RTregionList* getLhsRTregList() override;
    RTregionList* getRhsRTregList() override;
    void getLhsSize(double& w, double& h) override;
    void getRhsSize(double& w, double& h) override;
    // The referred section's own end sizes, never exchanged.
    virtual void getRefLhsSize(double& w, double& h);
    virtual void getRefRhsSize(double& w, double& h);

    SVRefSectionEvaluator evaluator{this};
    bool zFlip = false;
    int refSectionID = 0;
    zrRefPtr<SVelement> refSection;

protected:
    void OnMessage(ZRMessage& message) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    SVsection* R() const;
    void Unlisten();
};

// True when referring to target from r would close a chain of references
// back to r.
bool SVrefWouldCycle(const SVRefSection* r, const SVelement* target);

#endif
