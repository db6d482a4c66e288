// The device: a section made of an ordered chain of elements, sections and
// joints alternating (an input/output section may stand next to a section).
// It updates its elements on the worker pool and cascades their records
// from left to right into its own.
#ifndef TESSOLAN_PROPAGATION_SVDEVICE_H
#define TESSOLAN_PROPAGATION_SVDEVICE_H

#include <vector>

#include "tessolan/propagation/svelement.h"
#include "zrcore/base/zrgeom.h"

class SVcomponent;

class SVcomponentEvaluator : public Updatable {
public:
    explicit SVcomponentEvaluator(SVcomponent* d) : owner(d) {}
    SVcomponent* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

class SVcomponent : public SVsection {
public:
    static zrClassInfo cinfo_SVcomponent;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVcomponent; }
    static ZRObject* CreateObject();
    static const TBlockSig tbSig;  // "SVcomponent" 2.0

    // Nested devices deeper than this are refused when read.
    static constexpr int kMaxReadDepth = 64;

    SVcomponent();
    zrClassInfo* getClassInfo() const override;
    ~SVcomponent() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;
    // Its own bounds and those of every element.
    bool CheckBounds() override;

    // The creation commands: a new element of the registered class at pos.
    void NewElement(const char* className, int pos);
    // "newwgsect": a waveguide section at pos, bound to the waveguide node
    // wgname (null: none); molabsrc 1 gives it the waveguide's own solver
    // and mode-list settings, otherwise they follow the device's.
    void NewWGsection(int pos, const char* wgname, int molabsrc);
    // "insertsubelt" / "insertsubeltasref": the clipboard's elements at pos,
    // each entry at that same position, as copies (or references).
    void PasteFromClipboard(int pos, bool asReference);
    // Copies of the entries at the positions (skipping those outside
    // 1..n) onto the object clipboard, highest position first.
    void CopyToClipboard(const std::vector<int>& positions);

    // ---- structure (positions 1..n) ----
    int nElts() const { return int(elts.size()); }
    // Entry i, 1-based; null outside 1..n.
    SVelement* Elt(int i) const;
    // Reports the first violation of the chain rules.
    void CheckStructure();
    // The outlines of the device's waveguide cores seen from above, one
    // open point list per core strip of each section, in um: first
    // coordinate along the device (z), second across it (x).  chord is the
    // step of curves, maxChordAngle (degrees, <= 0: off) bounds the turn of
    // one bend step, slices shallower than etchThreshold are cores.  out is
    // cleared first; on failure the thread's error is set and out is to be
    // discarded.  Drawn with the device export (devices/layoutexport.cpp).
    void RenderLayout(List<List<PointT<double>>>& out, double chord, double maxChordAngle, double etchThreshold);
    // e stands at index afterwards (1..n+1).
    void insertSubElt(SVelement* e, int index);
    void deleteSubElt(int index);
    // Ascending positions without repeats; removed highest first.
    void deleteSubElts(const std::vector<int>& positions);
    // Rebuilds the neighbour links around index.
    void relink(int index);
    // First position holding e; 0 when none.
    int indexOf(const SVelement* e) const;

    // ---- element operations ----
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
    Materbase* GetMaterbase() override;
    void SetMaterbase(Materbase* db) override;
    SVelement* GetDevice() override;
    Updatable* GetEvaluator() override;
    bool MaterialsLosslessIsotropic() override;
    // Its elements' compounded.
    double TruncationGain() override;
    double TruncationAsymmetry() override;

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
    void ExtractSFiles(FILE* f, const char* name) override;
    void StoreSFiles(FILE* f, const char* name) override;

    SVcomponentEvaluator evaluator{this};
    // Cascades of elements 1..j (left) and j..n (right), j = 2..n-1; an
    // entry with an empty lr is not computed.
    std::vector<wgTRmatrix> leftPartials;
    std::vector<wgTRmatrix> rightPartials;
    std::vector<zrRefPtr<SVelement>> elts;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    friend class SVcomponentEvaluator;
    SVsection* FirstSection() const;
    SVsection* LastSection() const;
    // Partials are kept 0-based: entry j lives at j - 2.
    wgTRmatrix& LeftPartial(int j) { return leftPartials[size_t(j - 2)]; }
    wgTRmatrix& RightPartial(int j) { return rightPartials[size_t(j - 2)]; }
    void Unlisten(SVelement* e);

    Materbase* materbase;  // a top-level device's database; one reference held
};

// outLeft := S.ll inLeft + S.rl inRight, outRight := S.lr inLeft + S.rr inRight.
void calcOutputVectors(const wgTRmatrix& S, Vector<std::complex<double>>& outLeft,
                       Vector<std::complex<double>>& outRight, const Vector<std::complex<double>>& inLeft,
                       const Vector<std::complex<double>>& inRight);

#endif
