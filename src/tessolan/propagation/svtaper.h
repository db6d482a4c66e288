// The taper: a device element that changes one waveguide cross-section
// into another over its length.  Its cross-section at fraction x is the
// weighted mix of its two end waveguides, with the weights of its weighting
// function at x.  The adaptive evaluation is the taper base's.
#ifndef TESSOLAN_PROPAGATION_SVTAPER_H
#define TESSOLAN_PROPAGATION_SVTAPER_H

#include "tessolan/propagation/svregions.h"
#include "tessolan/propagation/svtaperbase.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrnamedvar.h"

class SVtaper;

// Everything the cross-sections are built from; evaluating it drops the
// tree of pieces.  Its state file holds the tree.
class SVtaperStruct : public Updatable {
public:
    static zrClassInfo cinfo_SVtaperStruct;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVtaperStruct; }
    explicit SVtaperStruct(SVtaper* t);
    zrClassInfo* getClassInfo() const override;
    void MarkTreeChanged() { mStateChanged = true; }

    SVtaper* taper;  // owner

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
    void OnSaveState(FILE* f) override;
    bool OnLoadState(FILE* f, int version) override;
};

class SVtaperEvaluator : public Updatable {
public:
    explicit SVtaperEvaluator(SVtaper* t) : taper(t) {}
    SVtaper* taper;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
    void OnReset() override;
};

class SVtaper : public SVtaperBase {
public:
    static zrClassInfo cinfo_SVtaper;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVtaper; }
    static ZRObject* CreateObject();
    static const TBlockSig tbSig;  // "SVtaper" 1.2

    SVtaper();
    zrClassInfo* getClassInfo() const override;
    ~SVtaper() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;
    void GetBounds(std::vector<zrBound>& out) override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    SVeltLocation LocateZ(double z, bool deep) override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    Updatable* GetEvaluator() override { return &evaluator; }
    // Its cross-sections mix the two guides' materials (a lens's deform or
    // cut its one guide, filled with an index of its own that is real).
    bool MaterialsLosslessIsotropic() override;
    zrRefPtr<WGuide> GetWG(double f) override;
    // Drawn as its cross-sections sampled along its length.
    int LayoutSweep() override { return SV_SWEEP_TAPERED; }
    RTregionList* getLhsRTregList() override { return &lhsRegions; }
    RTregionList* getRhsRTregList() override { return &rhsRegions; }
    void getLhsSize(double& w, double& h) override;
    void getRhsSize(double& w, double& h) override;

    Updatable* StructureObject() override { return &structure; }
    bool FixedEltList() override { return false; }
    bool BuildSlice(zrRefPtr<WGuide>& out, double x) override;

    // The outline drawn for the element (x1 left, y1 top, x2 right, y2
    // bottom; inverted without a cross-section): the union of its
    // cross-sections at x = 0 and x = i/200, i = 1..200, each centred on
    // the axis.  Kept until what the cross-sections are built from changes.
    RectT<double> GetExtent();

    void setWG1(WGuide* g);
    void setWG2(WGuide* g);
    WGuide* getWG1() const { return wg1.get(); }
    WGuide* getWG2() const { return wg2.get(); }
    // 768: joint method 3 possible but not used; 0: used and not possible;
    // -1 otherwise.
    int SpecialJointCheck();
    // The scanner's share of the element's inputs (user: the element).
    static void AddScanCheckSum(CheckSum& sum, void* user);
    // "setwg1" / "setwg2": the waveguide node of that name.
    void SetWGByName(int side, const char* name);

    int shape_type = 0;
    WeightFunc itpfunc;
    // The element's own names: "Z", the fraction at which the first
    // waveguide's expressions are evaluated (shape type 1).
    zrNameSpace localNames;
    zrNamedVariable* zVariable = nullptr;
    RTregionList lhsRegions, rhsRegions;
    SVtaperEvaluator evaluator{this};
    SVtaperStruct structure{this};

protected:
    void OnMessage(ZRMessage& message) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    void ResetForRead();

    zrRefPtr<WGuide> wg1, wg2;
    RectT<double> extent{0, -1, -1, 0};
    CheckSum extentKey;
    bool extentValid = false;
};

#endif
