// The periodic section: a cell section repeated nperiod times with one
// joint between consecutive cells (cell, joint, cell, ..., cell).  Its
// record comes from the cell's and the joint's by repeated squaring, and it
// answers positions, offsets and partial records for every elementary
// element inside without building the repetitions.
#ifndef TESSOLAN_PROPAGATION_SVPERIODIC_H
#define TESSOLAN_PROPAGATION_SVPERIODIC_H

#include <string>
#include <vector>

#include "tessolan/propagation/svcompose.h"
#include "tessolan/propagation/svelement.h"

class SVperiodic;

class SVperiodicEvaluator : public Updatable {
public:
    explicit SVperiodicEvaluator(SVperiodic* p) : owner(p) {}
    ~SVperiodicEvaluator() override;
    SVperiodic* owner;
    // The composition step, also run by derived sections' evaluators.
    void Compose();

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Published: "nperiod", "subsect", "subjoint", the creation commands
// "newwgsect", "newsjoint" (and the other classes once they exist), then
// the section's.
class SVperiodic : public SVsection {
public:
    static zrClassInfo cinfo_SVperiodic;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVperiodic; }
    static ZRObject* CreateObject();

    SVperiodic();
    zrClassInfo* getClassInfo() const override;
    ~SVperiodic() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    double GetLength() override;
    SVeltLocation LocateZ(double z, bool deep) override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    // Counts above the largest int are refused ("nperiod too large\n", 0).
    int CountElts() override;
    // nperiod from 1 to the most periods whose elementary elements the
    // largest int still counts; otherwise "nperiod too large\n" with the
    // value and that range.  Then the cell's and the joint's bounds.
    bool CheckBounds() override;
    bool CheckNperiod();
    // The most periods the device's element count can hold.
    long long MostPeriods();
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    void GetTR1(wgTRmatrix& out, int k) override;
    void GetTR2(wgTRmatrix& out, int k) override;
    Updatable* GetEvaluator() override;
    bool MaterialsLosslessIsotropic() override;
    // The cell's and the joint's, compounded over the periods.
    double TruncationGain() override;
    double TruncationAsymmetry() override;

    zrRefPtr<WGuide> GetWG(double f) override;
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

    // A section becomes the cell, a joint the joint (after the recursion
    // and sharing checks; the old part stays on refusal).  A part of no
    // node is first bound to this section's project.
    void setPelt(SVelement* e);
    void ExtractSFiles(FILE* f, const char* name) override;
    void StoreSFiles(FILE* f, const char* name) override;

    SVsection* Cell() const;
    SVjoint* Joint() const;

    zrParameter<int> nperiod;
    SVperiodicEvaluator evaluator{this};
    zrRefPtr<SVelement> subsect;
    zrRefPtr<SVelement> subjoint;
    std::vector<TRmatrixCpt> trCache;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;
    // setPelt without the binding, for a part already bound: binding a
    // part binds all it holds, so binding it twice per level would cost
    // 2^depth bindings in a cell of cells.
    virtual void Attach(SVelement* e);
    void Unlisten(SVelement* e);
    // The line's first field into nperiod; false (nperiod unchanged, the
    // field passed over in text) when it is refused.
    static bool ReadNperiod(zrParameter<int>& nperiod, zrNameSpace* ns, const char* line, ZRString& text);
    // The content line after nperiod: the three accepted forms.
    void ReadPartsLine(ZRString rest, bool nperiodOk, int& cdsref, int& cdjref, std::string& nodeName,
                       const char* line);
    // The next block of the buffer as an element of class base; false on a
    // code error.  A block missing is reported quoting line, the line that
    // asked for it.
    bool ReadPart(TextBlock& block, const zrClassInfo* base, zrRefPtr<SVelement>& into, const char* codeError,
                  const char* expecting, const char* line);

public:
    // The creation commands' common tail: e goes to setPelt.
    void TakeNewPart(SVelement* e);
};

// The element of the section node named path (relative to node), or null.
SVelement* SVfindNodeElement(zrProjectNode* node, const char* path);

#endif
