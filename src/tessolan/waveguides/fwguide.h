// The fibre waveguide: concentric rings from the axis outward with one
// outer boundary condition; step-index, Gaussian and spline profiles.
#ifndef TESSOLAN_WAVEGUIDES_FWGUIDE_H
#define TESSOLAN_WAVEGUIDES_FWGUIDE_H

#include <complex>
#include <vector>

#include "tessolan/waveguides/wguide.h"
#include "tessolan/waveguides/wguidenode.h"

// The radial profile Prepare builds: segments 1..N (index 0 holds radius 0).
struct FWGuideRadialProfile {
    int n = 0;
    std::vector<double> width, radius;
    std::vector<std::complex<double>> eps;
};

class FWGuide : public WGuide {
public:
    static zrClassInfo cinfo_FWGuide;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_FWGuide; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"fwg_wguide", 3, 0}; }
    static TBlockSig getLayersSignature() { return TBlockSig{"fwg_layers", 1, 2}; }
    enum { STEP = 0, GAUSS = 1, SPLINE = 2 };
    // Bound of the spline segment count a block may ask for.
    enum { MAX_SPLINE_NSEG = 100000 };

    FWGuide();
    zrClassInfo* getClassInfo() const override;
    ~FWGuide() override;
    void OnPublish() override;

    bool ReadTB(TextBlock& block, ZRString& materialFileName) override;
    void WriteTB(TextBlock& block, const char* materialFileName) override;
    void Clear() override;
    void SetToWeighted(const WGuide& a, const WGuide& b, const WeightType& w, bool withBoundaries) override;
    void GetRegionAt(wgRegion& region, double x, double y, wgGetRixWorkSp& ws) override;
    bool IsLossless() override;
    bool IsIsotropic() override;
    void GetSize(double& width, double& height) override;
    void GetPMLPars(double& left, double& right, double& bottom, double& top) override;
    void Prepare(double lambda, Materbase* materials) override;
    CheckSum GetCheckSum(int kind, Materbase* db) override;
    void FreeWorkSpace(wgGetRixWorkSp& ws) override;

    double GetRadius() const;
    void SetProfileSize(int n);
    const FWGuideRadialProfile& getProfile() const { return profile; }
    bool InsertLayer(int posn);
    bool DeleteLayer(int posn);
    void AppendLayer(const wgLayer& l) { layers.append(l); }
    // Empties the ring list (DeleteLayer keeps the last ring); for editors
    // that rebuild the list or hold it empty for a while.
    void RemoveAllLayers()
    {
        while (layers.size() > 0) layers.erase(1);
    }
    int nLayers() const { return layers.size(); }
    wgLayer& layer(int i) { return layers[i]; }

    void WriteLayersTB(TextBlock& block);
    bool ReadLayersTB(zrNameSpace* ns, TextBlock& block);

    wgBCpars bc;
    int subtype = STEP;
    zrParameter<double> ellipticity;
    int spline_nseg = 100;
    zrParameter<double> gaus_sigma, gaus_neff, rixbase;

protected:
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    List<wgLayer> layers;
    FWGuideRadialProfile profile;
};

class FWGuideNode : public WGuideNode {
public:
    static zrClassInfo cinfo_FWGuideNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_FWGuideNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"fwguideNode", 1, 0}; }
    // A default fibre: a ring of index 1.5 inside a ring of index 1.
    FWGuideNode();
    explicit FWGuideNode(FWGuide* guide);
    zrClassInfo* getClassInfo() const override;
    ~FWGuideNode() override;
    TBlockSig GetBlockSig() const override { return getTextBlockSignature(); }
};

#endif
