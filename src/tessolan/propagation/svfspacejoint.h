// The free-space joint: a gap of given length and index between the end
// facet of the section on its left and the start facet of the section on
// its right, with thin-film filter stacks near the left facet (at tffoffset
// from it) and against the right one.  Light crosses it as a spectrum of
// plane waves (svfstransform.h); both guides may be displaced, tilted and
// rotated as at a simple joint.  Unlike a simple joint it has a length.
//
// Published: "jalign", the tilts and rotations, the space tilts (stored
// only), "nxsize", "nysize", "xscale", "yscale", "length", "tffoffset",
// "order", "tsub", "refIndex", the filter lists "tfflayersL"/"tfflayersR"
// and their commands, then the element's.
#ifndef TESSOLAN_PROPAGATION_SVFSPACEJOINT_H
#define TESSOLAN_PROPAGATION_SVFSPACEJOINT_H

#include <complex>
#include <memory>
#include <string>

#include "tessolan/engines/wgfarfield.h"
#include "tessolan/engines/wgjointalign.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svlayerstack.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrupdatable.h"

class SVfspaceJoint;

// Declares the neighbours' profiles and regions and every parameter of the
// joint, then evaluates it.
class SVfspaceJointEvaluator : public Updatable {
public:
    explicit SVfspaceJointEvaluator(SVfspaceJoint* j) : joint(j) {}
    ~SVfspaceJointEvaluator() override;
    SVfspaceJoint* joint;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

class SVfspaceJoint : public SVjoint {
public:
    static zrClassInfo cinfo_SVfspaceJoint;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVfspaceJoint; }
    static ZRObject* CreateObject();

    SVfspaceJoint();
    zrClassInfo* getClassInfo() const override;
    ~SVfspaceJoint() override;
    void OnPublish() override;
    void GetBounds(std::vector<zrBound>& out) override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    void GetOffsets(double& x, double& y, double& hTilt, double& vTilt, double z) override;
    double GetLength() override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    Updatable* GetEvaluator() override;
    void EvaluateJoint(wgTRmatrix& S, wgEVlistImpl* leftList, wgEVlistImpl* rightList, RTregionList* leftRegions,
                       RTregionList* rightRegions) override;

    // The field inside the gap: the transverse field at depth z (um from
    // the left facet) and cuts along the gap, from the last evaluation and
    // the amplitudes of the modes entering from each side (Clf: the left
    // guide's, Crb: the right guide's).
    void getXYfield(wgVMProfile& out, Vector<std::complex<double>>& fwd, Vector<std::complex<double>>& bwd,
                    zrRefPtr<WGuide>& guide, const Vector<std::complex<double>>& Clf,
                    const Vector<std::complex<double>>& Crb, int type, double z) override;
    void getVZfield(float& rmin, float& rmax, List<PlotDataElt>& list, const Vector<std::complex<double>>& Clf,
                    const Vector<std::complex<double>>& Crb, uint32_t code, int type, int n, int direction, bool cut,
                    double cutOffset) override;
    // aL, aR and the cascades from the right; a code error before any
    // evaluation.
    void BuildXYprofileStage1(const Vector<std::complex<double>>& cL, const Vector<std::complex<double>>& cR);
    // One transverse profile after stage 1 (kind 0 both directions, 1
    // forward, 2 backward), in coordinates centred on the left guide; with
    // cut, one line (along x for direction 1, else along y) at cutOffset
    // from the centre.
    void BuildXYprofile(wgVMProfile& out, int kind, double z, bool cut = false, int direction = 1,
                        double cutOffset = 0);

    // Every parameter back to its default (the filter lists stay).
    void Reset();
    // gapStack := offset gap, left filters, gap, right filters (right
    // filter 1 at the right facet), the gap-medium layers prepared at
    // lambda; a stack longer than the gap is cut from its right end.
    void BuildGapLayers(double lambda);
    // The gap length, the offset and every filter thickness finite and not
    // negative; false with the error otherwise.
    bool CheckGap();
    // Prepares every filter layer at lambda with the element's material
    // database, stopping at the first error.
    void PrepareFilters(double lambda);

    // The "layer_list" block of one list, and its reader (also used for the
    // lines between BEGINLIST and ENDLIST of a version 3.0 block).
    static void WriteLayerList(TextBlock& block, const List<wgLayer>& list);
    void ReadLayerList(TextBlock& block, List<wgLayer>& list);
    // One layer line into l; false (with the syntax message) when it does
    // not parse.
    bool ReadLayerLine(const char* line, wgLayer& l);

    // Layer commands: side 0 the left list, any other the right one.
    List<wgLayer>& Filters(int side) { return side == 0 ? filtersL : filtersR; }
    bool InsertLayer(int side, int posn);

    wgJointAlignment alignment;
    wgFSoptions fsOptions;
    zrParameter<double> rotation1, rotation2;
    List<wgLayer> filtersL, filtersR;
    zrParameter<double> tffoffset, tsub;
    int order = 0;
    int unused = 0;
    SVfspaceJointEvaluator evaluator{this};
    std::string matfile;
    double nL = 0, nR = 0;
    std::unique_ptr<wgFreeSpaceCalc> freeSpace;
    double lambda = 0;  // last announced wavelength (0: none)
    Array1d<TRstructV> leftCascades, rightCascades;
    List<wgLayer> gapStack;
    // Plane-wave vectors of the left and right modes of the last
    // evaluation, one row per mode.
    Matrix<std::complex<double>> U, V;
    Vector<std::complex<double>> aL, aR;
    FSgrid grid;

protected:
    void OnMessage(ZRMessage& message) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;
};

#endif
