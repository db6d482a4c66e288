// The slice (rib) waveguide: vertical slices side by side, each a width, an
// etch depth and a slab; local slabs may be shared by several slices, project
// slabs belong to slab nodes of the same project.
#ifndef TESSOLAN_WAVEGUIDES_RWGUIDE_H
#define TESSOLAN_WAVEGUIDES_RWGUIDE_H

#include "zrcore/object/zrbounds.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/waveguides/wguidenode.h"

class NEPOptions;

// The widest slice a guide takes, in micrometres.  A cross section a metre
// wide is far beyond any guide a mode solver is asked about, and the film
// mode matching phases over a slice some 1e12 um wide (k0 w near 1e13) keep
// no digit: its modes there would be numbers of no meaning.
constexpr double wgMaxSliceWidth = 1e6;

class RWGsliceData : public ZRObject {
public:
    static zrClassInfo cinfo_RWGsliceData;
    RWGsliceData() : width(0.0), etch(0.0) {}
    RWGsliceData(const RWGsliceData& o);
    RWGsliceData& operator=(const RWGsliceData& o);
    zrClassInfo* getClassInfo() const override;
    ~RWGsliceData() override;
    void OnPublish() override;
    // Shares other's slab; both parameters rebound to ns.
    void CopyFrom(zrNameSpace* ns, const RWGsliceData& other);
    // The width's range: a command setting it is refused outside it, as a
    // file line giving it and the preparation of the guide are.
    void GetBounds(std::vector<zrBound>& out) const;
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    zrParameter<double> width;
    zrParameter<double> etch;
    zrRefPtr<wgSlabWG> slab;
};

// What the slice copy and cut commands carry on the object clipboard.
class RWGsliceDataList : public zrNodeObject {
public:
    static zrClassInfo cinfo_RWGsliceDataList;
    RWGsliceDataList() = default;
    zrClassInfo* getClassInfo() const override;
    ~RWGsliceDataList() override;
    void OnEvent(zrEvent& event, int tag) override;
    List<RWGsliceData> slices;
};

class RWGuide : public WGuide {
public:
    static zrClassInfo cinfo_RWGuide;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_RWGuide; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"rwg_wguide", 2, 0}; }

    RWGuide();
    zrClassInfo* getClassInfo() const override;
    ~RWGuide() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;

    bool ReadTB(TextBlock& block, ZRString& materialFileName) override;
    void WriteTB(TextBlock& block, const char* materialFileName) override;
    // The writer's result: false when a slice has no slab.
    bool WriteBlock(TextBlock& block, const char* materialFileName);
    void Clear() override;
    void SetToWeighted(const WGuide& a, const WGuide& b, const WeightType& w, bool withBoundaries) override;
    CStensor& GetEpsAt(CStensor& eps, double x, double y, wgGetRixWorkSp& ws) override;
    void GetRegionAt(wgRegion& region, double x, double y, wgGetRixWorkSp& ws) override;
    bool IsLossless() override;
    bool IsIsotropic() override;
    void GetSize(double& width, double& height) override;
    void GetPMLPars(double& left, double& right, double& bottom, double& top) override;
    void Prepare(double lambda, Materbase* materials) override;
    void ResolveProjectSlabs() override;
    CheckSum GetCheckSum(int kind, Materbase* db) override;
    void FreeWorkSpace(wgGetRixWorkSp& ws) override;

    int nSlices() const { return slices.size(); }
    RWGsliceData& slice(int i) { return slices[i]; }
    // The full-height slab the solvers see for slice i.
    void GetSliceSlab(int i, wgSlabWG& out);

    bool InsertSlice(int i, wgSlabWG* slab);
    bool DeleteSlice(int i);
    bool SetSliceSlab(int i, wgSlabWG* slab);
    bool SetSlabFromSlice(int i, int j);
    bool SetSlabFromNode(int i, const char* nodeName);
    bool SetSliceWidth(int i, const zrParameter<double>& p);
    bool SetSliceEtch(int i, const zrParameter<double>& p);
    void RemoveSource(wgSlabWG* slab);
    // Makes this guide a slice approximation of source at lambda, built by
    // the waveguide generator with options; the source's solver and
    // builder settings come along.  false with the reason pending.
    bool BuildFromGuide(WGuide& source, double lambda, const NEPOptions& options);

    wgBCpars lhsbc, rhsbc, topbc, botbc;

protected:
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    struct Cursor;
    void FindSliceAt(double x, double y, Cursor& c);
    Cursor& CursorOf(wgGetRixWorkSp& ws);
    wgSlabWG* FindSlabWGByName(const char* name);

    List<RWGsliceData> slices;
};

class RWGuideNode : public WGuideNode {
public:
    static zrClassInfo cinfo_RWGuideNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_RWGuideNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"rwguideNode", 1, 0}; }
    RWGuideNode();
    explicit RWGuideNode(RWGuide* guide);
    zrClassInfo* getClassInfo() const override;
    ~RWGuideNode() override;
    TBlockSig GetBlockSig() const override { return getTextBlockSignature(); }
};

// A new, unattached node for the guide's class (null for another class),
// carrying the file name of the guide's material database.
WGuideNode* CreateForWGuide(WGuide* guide);

#endif
