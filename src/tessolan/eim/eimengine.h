// The effective-index engine (real build, "REFFIDX"): every slice of a
// slice waveguide is solved as a vertical slab for its TE and TM modes (the
// slice modes, numbered by vertical order); for each vertical order the
// slices become the layers of a lateral slab whose permittivity is the
// squared effective index of that order, and the lateral slab's modes are
// the modes of the guide.  Exact for separable guides, a fast estimate for
// ribs.  Shape and fibre guides are first turned into slice guides.
#ifndef TESSOLAN_EIM_EIMENGINE_H
#define TESSOLAN_EIM_EIMENGINE_H

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgslabmode.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrarray.h"

class wgEffIdxEngineR : public wgRCalcEngine {
public:
    static zrClassInfo cinfo_wgEffIdxEngineR;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgEffIdxEngineR; }
    static wgCalcEngine* Create(WGuide* guideNode);
    // The most vertical orders a search may ask for.
    static constexpr int kMaxVert = 4096;

    explicit wgEffIdxEngineR(WGuide* guideNode);
    zrClassInfo* getClassInfo() const override;
    ~wgEffIdxEngineR() override;

    void OnDeclareChildren(DepTreeEvent& ev) override;
    void OnEvaluate() override;
    bool OnLoadState(FILE* f, int version) override;
    void SetCalcParms(const wgSolverParms& svp, Materbase* db) override;
    void SetFromEval(const wgEval& mode, int bcKind) override;
    void StoreInEval(wgEval& mode) override;
    WGuide* GetSolvedGuide() override;
    void FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                   wgBasisSetContext* ctx) override;
    void CalcModeData(wgModeData& data, int& done) override;
    int AreEqual(const wgEval& a, const wgEval& b) override;

    // The engine's slice guide (a copy of the source, or the source turned
    // into slices) and the four walls it is solved between.
    RWGuide* rwg();
    wgBCpars *lhsBC = nullptr, *rhsBC = nullptr, *botBC = nullptr, *topBC = nullptr;
    int nVert = 0;
    Array2d<wgEvswg> teSliceModes, tmSliceModes;  // [slice][vertical order]
    wgEval curEval;

private:
    void BindGuide();
    zrRefPtr<RWGuide> generated;  // the slice form of a non-slice source
};

class wgCalcEngineRegistry;
// The registry rows of the effective-index solver.
void wgRegisterEffIdxEngines(wgCalcEngineRegistry& reg);

// The lateral slab of one vertical order: slice d becomes layer d with the
// slice's width, the thickness-averaged index and loss of its layers, and
// the permittivity Re(beta^2) / k0^2 of slice mode [d][vertOrder] (when the
// array holds one).  bc1, bc2 become its bottom and top walls.
bool BuildEffIdxSlab(wgSlabWG& slab, RWGuide& rwg, const Array2d<wgEvswg>& sliceModes, int vertOrder,
                     const wgBCpars& bc1, const wgBCpars& bc2, Materbase* db);

#endif
