// The planar ridge section: ridge paths drawn over a slab waveguide.  The
// slab gives the vertical layer stack; each path is a band across the
// section, a function of the fraction z along it, etched to its own depth
// or grown with its own material.  At any z the section builds a rib
// cross-section of vertical slices; its evaluation is the taper base's
// adaptive cutting, or, for a section marked straight, one waveguide
// section on the cross-section at z = 0.
//
// Builds write the section's two "Z" variables, so they are serialised:
// the slice builder holds the taper base's sliceLock, then the section's
// buildLock (always in that order).
#ifndef TESSOLAN_PROPAGATION_SVPLANAR_H
#define TESSOLAN_PROPAGATION_SVPLANAR_H

#include <atomic>
#include <mutex>

#include "tessolan/engines/wgmodescan.h"
#include "tessolan/propagation/svpath.h"
#include "tessolan/propagation/svtaperbase.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrnamedvar.h"

// The lateral slab a planar section is built over (um): from a nanometre,
// below any ridge a lithography draws, to a centimetre, a chip's width;
// the slab's mode search grows with its width (one of a metre kept an
// update busy for minutes).
constexpr double svPlanarMinWidth = 1e-3;
constexpr double svPlanarMaxWidth = 1e4;
// The etch depth removed from the top of the slab (um): none at least (a
// negative depth would grow material no slab holds), a centimetre at most,
// deeper than any slab, which it then etches through.
constexpr double svPlanarMaxEtchDepth = 1e4;

class SVPlanarSection;
class SVWGsection;

// Everything the cross-sections are built from; evaluating it drops the
// tree of pieces (unless they are frozen).  Its state file holds the tree.
class SVPlanarSectionStruct : public Updatable {
public:
    static zrClassInfo cinfo_SVPlanarSectionStruct;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVPlanarSectionStruct; }
    explicit SVPlanarSectionStruct(SVPlanarSection* s);
    zrClassInfo* getClassInfo() const override;
    void MarkTreeChanged() { mStateChanged = true; }

    SVPlanarSection* section;  // owner

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
    void OnSaveState(FILE* f) override;
    bool OnLoadState(FILE* f, int version) override;
};

class SVPlanarSectionEvaluator : public Updatable {
public:
    explicit SVPlanarSectionEvaluator(SVPlanarSection* s) : section(s) {}
    SVPlanarSection* section;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
    void OnReset() override;
};

// The command interface to the section's local variables ("varlist").
// Positions are 1-based slots of the local name space; a deleted variable
// leaves its slot empty.
class PlanarSectionVarList : public ZRObject {
public:
    explicit PlanarSectionVarList(SVPlanarSection* s) : owner(s) {}
    ~PlanarSectionVarList() override;
    void OnPublish() override;

    // 1-based position of label, 0 when absent.  With enclosing set the
    // device's and the project's variables are found too (their encoded
    // index), so that "set" and "getval" reach them.
    int FindParam(const char* label, bool enclosing) const;

    SVPlanarSection* owner;

private:
    int sizeShown = 0;  // the slot count as last published
};

// The default ridge of the device commands that add a planar section.
enum { SVRIDGE_NONE = 0, SVRIDGE_STRAIGHT = 1, SVRIDGE_TAPER = 2, SVRIDGE_SIN = 3, SVRIDGE_TWIN = 4 };

class SVPlanarSection : public SVtaperBase {
public:
    static zrClassInfo cinfo_SVPlanarSection;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVPlanarSection; }
    static ZRObject* CreateObject();
    static const TBlockSig tbSig;  // "SVPlanarSection" 3.1

    SVPlanarSection();
    zrClassInfo* getClassInfo() const override;
    ~SVPlanarSection() override;
    void OnEvent(zrEvent& event, int tag) override;
    zrNameSpace* GetNameSpace() override { return &localNameSpace; }
    void OnPublish() override;
    void GetBounds(std::vector<zrBound>& out) override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    SVeltLocation LocateZ(double z, bool deep) override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    Updatable* GetEvaluator() override { return &evaluator; }
    // The cross-section at fraction f (empty without a slab); errors other
    // than a kill and an internal error are dropped.
    zrRefPtr<WGuide> GetWG(double f) override;
    // Drawn as its cross-sections sampled along its length: each ridge's
    // band follows its edges in z.
    int LayoutSweep() override { return SV_SWEEP_TAPERED; }
    RTregionList* getLhsRTregList() override { return nullptr; }
    RTregionList* getRhsRTregList() override { return nullptr; }
    void getLhsSize(double& w, double& h) override { GetWGSize(w, h); }
    void getRhsSize(double& w, double& h) override { GetWGSize(w, h); }

    Updatable* StructureObject() override { return &structure; }
    bool FixedEltList() override { return IsStraight(); }
    bool BuildSlice(zrRefPtr<WGuide>& out, double x) override;

    // Back to a new section: no paths, no slab, width and etch depth and
    // the boundary conditions inherited from the device.
    void SetDefaults();
    void SetSlab(wgSlabWG* s);
    wgSlabWG* GetSlab() const { return slab.get(); }
    // "setswg": the slab node of that name in the project.
    void SetSlabByName(const char* name);
    void GetWGSize(double& w, double& h);
    bool IsStraight() const { return isStraight != 0; }
    // The straight evaluation needs paths that do not change along z.
    bool PathsAreConstant() const;

    // Both "Z" variables to the fraction z.
    void SetZ(double z);
    int GetNumRidges() const;
    // Ridge k's path and whether it is the mirror image; null beyond the
    // last ridge.
    SVPath* GetRidge(int k, bool& mirror) const;
    // Ridge k's band at z (the caller sets Z first when functions of Z are
    // involved); beyond the last ridge the outputs are left as they were.
    void GetRidgeEdges(int k, double z, double& left, double& right) const;
    void AddStraightRidge();
    void AddTaperRidge();
    void AddSinRidge();
    void AddTwinRidge();
    // A new section holding one default ridge of the kind, bound to the slab
    // node swgname (looked up from node) when a name is given; null, with
    // "could not find slab waveguide %s", when there is no such slab.
    static SVPlanarSection* NewRidgeSection(int kind, const char* swgname, zrProjectNode* node);

    // The cross-section at fraction z into W (its slices, boundaries and
    // temperature replaced).
    void BuildRWG(RWGuide& W, double z);
    // The mode scanner's callbacks (user: the section).
    static void ScanBuildWG(zrRefPtr<WGuide>& out, double z, void* user);
    static void ScanCheckSum(CheckSum& sum, void* user);
    // Local variables and paths, as the structure checksum takes them.
    void AppendStructCheckSum(CheckSum& sum);
    // 768: the joint method must become 3; 0: it must leave 3; -1: keep.
    int SpecialJointCheck();

    // Builds: slabs cloned into the build's name space, and private slab
    // copies made for slices under grow ridges.
    long long SlabClones() const { return slabClones.load(); }
    long long SlabCopies() const { return slabCopies.load(); }

    zrNameSpace* PathNameSpace() { return &pathNameSpace; }
    zrNameSpace* LocalNameSpace() { return &localNameSpace; }

    wgBCpars lhsbc, rhsbc, topbc, botbc;
    int isStraight = 0;
    SVPathList paths;
    zrParameter<double> etchdepth;
    zrParameter<double> width;
    std::mutex buildLock;
    SVPlanarSectionEvaluator evaluator{this};
    zrNameSpace slabNameSpace;
    zrNameSpace localNameSpace;
    zrNameSpace pathNameSpace;
    zrRefPtr<wgSlabWG> slab;
    zrNamedVariable* zVarPaths = nullptr;
    zrNamedVariable* zVarSlab = nullptr;
    SVPlanarSectionStruct structure{this};
    PlanarSectionVarList varlist{this};
    wgEVlistScanner scanner;

protected:
    void OnMessage(ZRMessage& message) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    friend class SVPlanarSectionEvaluator;
    void BuildStraightSection();
    void BuildRWGLocked(RWGuide& W, double z);
    // The solver and mode-list settings of a cross-section's mode list.
    void PrepareGuide(WGuide& g, bool oneByOne);
    void AddDefaultRidge(int widthType, double wl, double wr, int offsetType, double ol, double orr, bool mirrored);

    std::atomic<long long> slabClones{0};
    std::atomic<long long> slabCopies{0};
};

// One grown layer of material m, its bottom `depth` below the top of s and
// `thickness` thick, clipped to the stack; it takes the place of what lay
// there, so the total height of s does not change.
void InsertGrowLayer(wgSlabWG& s, const wgRegion& m, double depth, double thickness);

#endif
