// The straight waveguide section: a length of one waveguide cross-section
// through which every active mode travels unchanged, so that its record has
// no reflection and exp(i beta L) on the diagonal of both transmissions.
//
// The section owns a mode list bound to its waveguide and the solver and
// mode-list settings with which that list is built.  The device may point
// it at another section with the same waveguide and settings (the mode-list
// source); the section then answers with the source's list and computes
// no modes of its own.
#ifndef TESSOLAN_PROPAGATION_SVWGSECTION_H
#define TESSOLAN_PROPAGATION_SVWGSECTION_H

#include <memory>

#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svregions.h"
#include "zrcore/base/zrtextblock.h"

class SVWGsection;
class wgEVlistImpl;

class WGuide;
// A new section given its guide's own mode-solver settings (the "molabsrc 1"
// form of the commands that make one): the guide's mode list's settings,
// where the guide has a list of its own.
void svTakeGuideListSettings(wgZidodSettings& settings, WGuide* g);

class SVWGsectionEvaluator : public Updatable {
public:
    explicit SVWGsectionEvaluator(SVWGsection* s) : owner(s) {}
    SVWGsection* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

class SVWGsection : public SVsection {
public:
    static zrClassInfo cinfo_SVWGsection;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVWGsection; }
    static ZRObject* CreateObject();
    static const TBlockSig tbSig;  // "SVWGsection" 1.1

    SVWGsection();
    zrClassInfo* getClassInfo() const override;
    ~SVWGsection() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;
    void GetBounds(std::vector<zrBound>& out) override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    // Times the section was bound to its project (relink): each looks its
    // guide up and reloads its modes' state.
    long long Bindings() const { return bindings; }
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    double GetLength() override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    Updatable* GetEvaluator() override;
    bool MaterialsLosslessIsotropic() override;

    // Fields and index inside the section, from its own mode list.
    void getVZfield(float& rmin, float& rmax, List<PlotDataElt>& list, const Vector<std::complex<double>>& Clf,
                    const Vector<std::complex<double>>& Crb, uint32_t code, int type, int n, int direction, bool cut,
                    double cutOffset) override;
    void getXYfield(wgVMProfile& out, Vector<std::complex<double>>& fwd, Vector<std::complex<double>>& bwd,
                    zrRefPtr<WGuide>& guide, const Vector<std::complex<double>>& Clf,
                    const Vector<std::complex<double>>& Crb, int type, double z) override;
    // One record: the index does not change along the section.
    void getXZYZprofile(float& rmin, float& rmax, List<PlotDataElt>& list, int code, int nx, int ny, int nz,
                        int direction, bool line, double c) override;
    void getZsequence(Array2d<std::complex<double>>& total, Array2d<std::complex<double>>& fwd,
                      Array2d<std::complex<double>>& bwd, const Vector<std::complex<double>>& Clf,
                      const Vector<std::complex<double>>& Crb, double z0, int count, double x, double y,
                      double dz) override;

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

    // Binds the section (and its own mode list) to a waveguide, or unbinds it.
    void SetWG(WGuide* guide);
    // The bound waveguide: the key under which sections share modes.
    zrRefPtr<WGuide> GetWG() const { return wg; }
    // The section whose left-hand mode list this one uses (null: its own).
    void SetEVlistSource(SVsection* source);
    SVsection* GetEVlistSource() const { return evlistSource; }
    // The current checksum of the source's modes, when the caller that
    // brought the source up to date already has it (null: ask the source).
    // Valid only while that caller updates this section.
    void SetSourceCheckSum(const CheckSum* sum) { sourceSum = sum; }
    const CheckSum* GetSourceCheckSum() const { return sourceSum; }
    // The section's own list (null when no mode-list factory is installed).
    wgEVlistImpl* OwnEVlist() const { return evlist.get(); }

    zrParameter<double> length;
    wgZidodSettings settings;
    SVWGsectionEvaluator evaluator{this};

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnMessage(ZRMessage& message) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    // The construction state of what a block sets.
    void ResetReadState();
    void NameStateFile();

    zrRefPtr<WGuide> wg;
    std::unique_ptr<wgEVlistImpl> evlist;
    SVsection* evlistSource = nullptr;  // not owned
    const CheckSum* sourceSum = nullptr;  // not owned
    bool hasSettings = true;
    long long bindings = 0;
    // The reflective regions of the left and right interfaces.
    RTregionList lhsRegions, rhsRegions;
};

// s is a waveguide section that uses another section's modes.
bool HasEVlistSource(SVelement* s);

#endif
