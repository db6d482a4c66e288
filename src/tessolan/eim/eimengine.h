// The effective-index engine ("REFFIDX", "CEFFIDX"): every slice of a
// slice waveguide is solved as a vertical slab for its TE and TM modes (the
// slice modes, numbered by vertical order); for each vertical order the
// slices become the layers of a lateral slab whose permittivity is the
// squared effective index of that order, and the lateral slab's modes are
// the modes of the guide.  Exact for separable guides, a fast estimate for
// ribs.  Shape and fibre guides are first turned into slice guides.
#ifndef TESSOLAN_EIM_EIMENGINE_H
#define TESSOLAN_EIM_EIMENGINE_H

#include <type_traits>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgslicecopy.h"
#include "tessolan/engines/wgslabmode.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrarray.h"

// Both builds are one template: wgEffIdxEngineR (double, "REFFIDX") solves
// lossless guides; wgEffIdxEngineC (complex, "CEFFIDX") absorbing and gainy
// layers and PMLs, its slice and lateral slabs solved by the complex slab
// finder, the imaginary parts of the effective permittivities kept.
template <class T, class Base>
class wgEffIdxEngineT : public Base {
public:
    using Base::dimension;
    using Base::guideCopy;
    using Base::k0;
    using Base::materbase;
    using Base::origsvp;
    using Base::betaSqMax;
    using Base::searchExtra;
    // The most vertical orders a search may ask for.
    static constexpr int kMaxVert = 4096;
    static constexpr bool kComplex = !std::is_same<T, double>::value;

    explicit wgEffIdxEngineT(WGuide* guideNode);
    ~wgEffIdxEngineT() override;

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
    bool CalcOverlaps(wgCalcEngine* other, const Array1d<wgEval*>& mine, const Array1d<wgEval*>& theirs, Matrix<cx>& O1,
                      Matrix<cx>& O2, Matrix<cx>& O3, Matrix<cx>& O4, Matrix<cx>& O5, Matrix<cx>& O6, double hTiltSum,
                      double vTiltSum, double xOff, double yOff) override;
    bool getNormFact(cx& factor) override;
    void AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineData<T>& line, unsigned codes) override;

    // Slab of slice i as the engine solves it: the guide's bottom and top
    // walls, prepared at the engine's wavelength.
    void PreparedSliceSlab(int i, wgSlabWG& slab);
    // The PML lines of the diagnostics window: the real build ignores every
    // PML; the complex build warns of side PMLs above ten guide widths and
    // top or bottom ones above ten heights.
    void PmlDiagnostics();

    // The engine's slice guide (a copy of the source, or the source turned
    // into slices) and the four walls it is solved between.
    RWGuide* rwg();
    wgBCpars *lhsBC = nullptr, *rhsBC = nullptr, *botBC = nullptr, *topBC = nullptr;
    int nVert = 0;
    Array2d<wgEvswg> teSliceModes, tmSliceModes;  // [slice][vertical order]
    wgEval curEval;

protected:
    void BindGuide();
    // The generator of the slice form of a non-slice source and the guide it
    // writes, kept between evaluations; generated is this evaluation's copy
    // of it.
    RWGGenerator rwgGen;
    zrRefPtr<RWGuide> sliceCopy;
    zrRefPtr<RWGuide> generated;
};

template <>
void wgEffIdxEngineT<double, wgRCalcEngine>::AmplitudeLine(double x, double y0, double y1, int nseg,
                                                           wgFieldLineData<double>& line, unsigned codes);
template <>
void wgEffIdxEngineT<cx, wgCCalcEngine>::AmplitudeLine(double x, double y0, double y1, int nseg,
                                                       wgFieldLineData<cx>& line, unsigned codes);
template <>
bool wgEffIdxEngineT<double, wgRCalcEngine>::getNormFact(cx& factor);
template <>
bool wgEffIdxEngineT<cx, wgCCalcEngine>::getNormFact(cx& factor);

extern template class wgEffIdxEngineT<double, wgRCalcEngine>;
extern template class wgEffIdxEngineT<cx, wgCCalcEngine>;

class wgEffIdxEngineR : public wgEffIdxEngineT<double, wgRCalcEngine> {
public:
    static zrClassInfo cinfo_wgEffIdxEngineR;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgEffIdxEngineR; }
    static wgCalcEngine* Create(WGuide* guideNode);
    explicit wgEffIdxEngineR(WGuide* guideNode);
    zrClassInfo* getClassInfo() const override;
};

class wgEffIdxEngineC : public wgEffIdxEngineT<cx, wgCCalcEngine> {
public:
    static zrClassInfo cinfo_wgEffIdxEngineC;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgEffIdxEngineC; }
    static wgCalcEngine* Create(WGuide* guideNode);
    explicit wgEffIdxEngineC(WGuide* guideNode);
    zrClassInfo* getClassInfo() const override;
    // A guide without gain has no mode that grows along it: such a root of
    // the equivalent slab (its field reaching a PML, whose error it is) is
    // marked imprecise, and the mode list files it as bad.
    void CheckEval(wgEval& mode) override;
};

class wgCalcEngineRegistry;
// The registry rows of the effective-index solver.
void wgRegisterEffIdxEngines(wgCalcEngineRegistry& reg);

// The lateral slab of one vertical order: slice d becomes layer d with the
// slice's width, the thickness-averaged index and loss of its layers, and
// the permittivity Re(beta^2) / k0^2 of slice mode [d][vertOrder] (when the
// array holds one).  bc1, bc2 become its bottom and top walls.
// With keepLoss (the complex build) the permittivity is the complex
// beta^2 / k0^2 of the slice mode.
bool BuildEffIdxSlab(wgSlabWG& slab, RWGuide& rwg, const Array2d<wgEvswg>& sliceModes, int vertOrder,
                     const wgBCpars& bc1, const wgBCpars& bc2, Materbase* db, bool keepLoss = false);

// The lateral slab-mode record of an effective-index mode (beta^2, layer
// range and the field at the lateral slab's interfaces, which the search
// keeps as the mode's eigenvector); false when the mode holds no field.
bool EffIdxLateralRecord(const wgEval& mode, wgEvswg& out);

// Two overlap matrices between the modes of list1 (on e1) and list2 (on e2,
// displaced by offLat across and offVert up): each mode is the product of
// the vertical slice mode of slice 1 and its lateral mode, the overlaps the
// products of a vertical and a lateral 1-D overlap normalised by the
// propagation constants.  A and B are sized n1 x n2; [j][k] is mode j of
// list1 with mode k of list2.  Both engines must be evaluated for the
// vertical orders the lists use.
template <class T, class Base>
void Calc1DOverlapsEIX(const Array1d<wgEval*>& list1, const Array1d<wgEval*>& list2, wgEffIdxEngineT<T, Base>& e1,
                       wgEffIdxEngineT<T, Base>& e2, Matrix<cx>& A, Matrix<cx>& B, double offLat, double offVert);

// The two overlaps of modes a and b, both computed on engine e (which is
// set to a's parameters and evaluated); outputs untouched on failure.
template <class T, class Base>
void Calc1Doverlap(cx& o1, cx& o2, const wgEval& a, const wgEval& b, wgEffIdxEngineT<T, Base>& e);

#endif
