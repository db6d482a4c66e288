// The bend: a length of one waveguide cross-section that turns through a
// total horizontal and a total vertical angle.  It is a periodic section
// whose cell it builds itself at every evaluation: the bend is cut into N
// equal straight slices, each a taper piece between two copies of the
// cross-section whose ends are tilted by half the angle one slice turns, so
// that the whole tilted interface between two slices sits inside the
// slices; the joint between slices is the identity.  N follows from the
// angles and from the resolution of the mode profiles (finer profiles see
// smaller tilts), and the N slices are composed at log N cost.
//
// Like the waveguide section the bend owns a mode list of its waveguide,
// found with its own settings (including their curvature).
#ifndef TESSOLAN_PROPAGATION_SVBEND_H
#define TESSOLAN_PROPAGATION_SVBEND_H

#include <memory>

#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "zrcore/base/zrtextblock.h"

class SVbend;
class wgEVlistImpl;

class SVbendEvaluator : public Updatable {
public:
    explicit SVbendEvaluator(SVbend* b) : owner(b) {}
    ~SVbendEvaluator() override;
    SVbend* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// The slice count of a bend: the larger angle (degrees) in steps of
// 0.1/m radians, m the larger of the profile grid counts, divided further
// by resfactor when it is positive; at least 1.  0 when the count would
// exceed kSVbendMaxSlices.
constexpr long long kSVbendMaxSlices = 1 << 26;
long long SVbendSliceCount(double hAngleDeg, double vAngleDeg, int nx, int ny, double resfactor);

// Published: "length", "wg" (while bound), "h_angle", "v_angle",
// "joint_method", "resfactor", "mlp", "svp", "pastewg", "setwg", then the
// section's (the periodic section's own are not published).
class SVbend : public SVperiodic {
public:
    static zrClassInfo cinfo_SVbend;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVbend; }
    static ZRObject* CreateObject();
    static const TBlockSig tbSig;  // "SVbend" 1.1

    SVbend();
    zrClassInfo* getClassInfo() const override;
    ~SVbend() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;
    void GetBounds(std::vector<zrBound>& out) override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    // The angles turned from the start up to z: (0, 0, vertical, horizontal).
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    double GetLength() override;
    // deep: the slices and slice joints; else the bend as one element.
    SVeltLocation LocateZ(double z, bool deep) override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    Updatable* GetEvaluator() override;
    bool MaterialsLosslessIsotropic() override;

    // The bound waveguide whatever the fraction; the caller's error record
    // is left as it is.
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

    // Only taper pieces (the cell) and identity joints are taken.
    void Attach(SVelement* e) override;
    // The slices are rebuilt at every evaluation: nothing to store.
    void ExtractSFiles(FILE* f, const char* name) override;
    void StoreSFiles(FILE* f, const char* name) override;

    // Drawn as an arc turning through the in-plane (vertical-tilt) angle.
    int LayoutSweep() override { return SV_SWEEP_BEND; }
    double LayoutBendAngle() override { return v_angle.GetValue(); }

    void SetWG(WGuide* guide);
    zrRefPtr<WGuide> GetWG() const { return wg; }
    void SetEVlistSource(SVsection* source);
    SVsection* GetEVlistSource() const { return evlistSource; }
    // The current checksum of the source's modes, when the device that
    // brought the source up to date already has it (null: ask the source).
    // Valid only while that device updates this bend.
    void SetSourceCheckSum(const CheckSum* sum) { sourceSum = sum; }
    const CheckSum* GetSourceCheckSum() const { return sourceSum; }
    wgEVlistImpl* OwnEVlist() const { return evlist.get(); }
    SVTPsection* InterfacePiece() const { return iface.get(); }
    SVTPsection* CellPiece() const;

    zrParameter<double> length;
    zrParameter<double> h_angle;
    zrParameter<double> v_angle;
    zrParameter<int> joint_method;
    zrParameter<double> resfactor;
    wgZidodSettings settings;
    SVbendEvaluator bendEvaluator{this};
    zrParameter<double> sliceLength;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnMessage(ZRMessage& message) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    friend class SVbendEvaluator;
    void ResetReadState();
    void NewCell();
    void NameStateFile();

    RTregionList lhsRegions, rhsRegions;
    zrRefPtr<WGuide> wg;
    std::unique_ptr<wgEVlistImpl> evlist;
    SVsection* evlistSource = nullptr;    // not owned
    const CheckSum* sourceSum = nullptr;  // not owned
    bool hasSettings = true;
    zrRefPtr<SVTPsection> iface;
    // The private copy of the cross-section both pieces are built on.
    zrRefPtr<WGuide> sliceGuide;
};

#endif
