// The layout section: a top view of shapes of several materials that light
// crosses from z = 0 (the left end) to z = width (the right end).  The
// shapes live in a shape waveguide whose x axis is the layout's z and whose
// y axis is the layout's lateral x (centred on 0).  Evaluation cuts the
// view along z into slices with the waveguide generator; every slice
// becomes a straight section whose cross-section is a row of one-layer
// slices of a common height, neighbouring sections are joined by simple
// joints, and their records are cascaded from left to right.
#ifndef TESSOLAN_PROPAGATION_SVLAYOUT_H
#define TESSOLAN_PROPAGATION_SVLAYOUT_H

#include <vector>

#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/rwguide.h"

class SVlayout;

// The widest window across a layout (um), a millimetre.
constexpr double svLayoutMaxHeight = 1e3;

// Fills the intermediate guide: the shapes moved into the generator's
// frame (0 .. height laterally).
class SVintermediateWGEvaluator : public Updatable {
public:
    explicit SVintermediateWGEvaluator(SVlayout* l) : owner(l) {}
    SVlayout* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Builds the sections and joints from the discretised guide.
class SVlayoutStruct : public Updatable {
public:
    explicit SVlayoutStruct(SVlayout* l) : owner(l) {}
    SVlayout* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Refuses a TE-fraction range that admits both polarisations.
class SVlayoutNumericsEvaluator : public Updatable {
public:
    explicit SVlayoutNumericsEvaluator(SVlayout* l) : owner(l) {}
    SVlayout* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Evaluates the sub-elements and cascades their records.
class SVlayoutEvaluator : public Updatable {
public:
    explicit SVlayoutEvaluator(SVlayout* l) : owner(l) {}
    SVlayout* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
    void OnReset() override {}
};

class SVlayout : public SVsection {
public:
    static zrClassInfo cinfo_SVlayout;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVlayout; }
    static ZRObject* CreateObject();
    static TBlockSig getTextBlockSignature() { return TBlockSig{"SVlayout", 1, 1}; }
    // The shape block carries the version of the shape-list body it holds;
    // 1.6 blocks of older files are read by the 1.6 rules.
    static TBlockSig getShapeBlockSignature() { return TBlockSig{"layoutshape_list", 1, 7}; }
    enum { SOLVER_FAMILY_MASK = 0x387, FAMILY_FEM = 3, FAMILY_EIM = 6, FAMILY_FDM = 7 };
    // Bound on the slices a layout is cut into.
    enum { MAX_SLICES = 20000 };

    SVlayout();
    zrClassInfo* getClassInfo() const override;
    ~SVlayout() override;
    void OnPublish() override;
    // "is2dmode" goes through SetMode2D; the rest as the language sets it.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    void GetBounds(std::vector<zrBound>& out) override;

    // ---- text (the layout node writes and reads it) ----
    bool WriteLayoutTB(TextBlock& block, const char* materialFileName);
    bool ReadLayoutTB(TextBlock& block, ZRString& materialFileName);
    // Not used for a layout: code errors.
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;

    // ---- element operations ----
    void relink(zrProjectNode*) override {}
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    double GetLength() override { return shapeGuide.width.GetValue(); }
    SVeltLocation LocateZ(double z, bool deep) override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    void getXYfield(wgVMProfile& out, Vector<std::complex<double>>& fwd, Vector<std::complex<double>>& bwd,
                    zrRefPtr<WGuide>& guide, const Vector<std::complex<double>>& Clf,
                    const Vector<std::complex<double>>& Crb, int type, double z) override;
    int CountElts() override;
    void GetTR1(wgTRmatrix& out, int n) override;
    void GetTR2(wgTRmatrix& out, int n) override;
    Materbase* GetMaterbase() override { return materbase; }
    // The caller hands over one reference.
    void SetMaterbase(Materbase* db) override;
    Updatable* GetEvaluator() override { return &evaluator; }

    // A waveguide at fraction f: a fresh cross-section inside, the end
    // sections' own guides at 0 and 1 (and outside).  Empty, with the
    // error "internal discretisation failed\n", when the layout has no slice.
    zrRefPtr<WGuide> GetWG(double f) override;
    zrRefPtr<WGuide> GetPreparedWG(double f) override;
    wgEVlistImpl* getLhsEVlist() override;
    wgEVlistImpl* getRhsEVlist() override;
    wgZidodParms* getLhsMLP() override { return &settings.mlp; }
    wgZidodParms* getRhsMLP() override { return &settings.mlp; }
    const wgSolverParms* getLhsSVP() override { return &settings.svp; }
    const wgSolverParms* getRhsSVP() override { return &settings.svp; }
    RTregionList* getLhsRTregList() override { return &lhsRegions; }
    RTregionList* getRhsRTregList() override { return &rhsRegions; }
    void getLhsSize(double& w, double& h) override { GetWGSize(w, h); }
    void getRhsSize(double& w, double& h) override { GetWGSize(w, h); }
    double GetWGSize(double& w, double& h);

    // The "is2dmode" switch: 1-D effective-index solver, nx 100, ny 1 in
    // 2-D mode (100 in 3-D), TE-fraction range 0..0.
    void SetMode2D(bool on);
    // The solver text written again with dimension 1 (effective index and
    // finite difference); other families are left alone.
    void ForceOneDimensional();
    int SolverFamily() const { return settings.svp.solvid & SOLVER_FAMILY_MASK; }
    double Lambda() const { return settings.svp.lambda.GetValue(); }
    NEPOptions& GenOptions() { return discretiser.opts; }

    // ---- structure ----
    int nSubElts() const { return int(subs.size()); }
    SVelement* SubElt(int i) const { return i >= 1 && i <= nSubElts() ? subs[size_t(i - 1)].get() : nullptr; }
    SVlayoutStruct& Structure() { return structure; }
    MWGuide& IntermediateGuide() { return intermediate; }
    RWGuide& DiscretisedGuide() { return discretised; }

    SVlayoutEvaluator evaluator{this};
    MWGuide shapeGuide;
    // The solver and mode-list settings of every slice.
    wgZidodSettings settings;
    zrParameter<double> depth{1.0};
    bool is2Dmode = true;
    int joint_method = 3;
    RTregionList lhsRegions, rhsRegions;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    friend class SVintermediateWGEvaluator;
    friend class SVlayoutStruct;
    friend class SVlayoutNumericsEvaluator;
    friend class SVlayoutEvaluator;

    void BuildStructure();
    void Cascade();
    // The section's mode list takes the layout's settings.
    void PushSettings(SVsection* s);
    double SliceHeight() const { return is2Dmode ? 1.0 : depth.GetValue(); }
    void CopyBCs(RWGuide& g) const;
    wgTRmatrix& Left(int j) { return leftPartials[size_t(j - 2)]; }
    wgTRmatrix& Right(int j) { return rightPartials[size_t(j - 2)]; }

    SVlayoutStruct structure{this};
    SVlayoutNumericsEvaluator numerics{this};
    SVintermediateWGEvaluator intermediateEval{this};
    MWGuide intermediate;
    RWGuide discretised;
    RWGGenerator discretiser{&intermediate};
    std::vector<wgTRmatrix> leftPartials, rightPartials;  // entry j at j - 2
    std::vector<zrRefPtr<SVelement>> subs;
    Materbase* materbase = nullptr;  // one reference held
};

// The cross-section of one slice: one slice per layer of slab, as wide as
// the layer is thick, holding that layer with thickness h.
void BuildSliceCrossSection(RWGuide& out, const wgSlabWG& slab, double h);

#endif
