// The waveguide lens: a section whose cross-section changes along its
// length as if a circular arc of radius R had been cut into a waveguide.
// Either the guide itself is squeezed sideways to the width of the arc
// (the deformed-waveguide lens), or the part of the guide outside (convex)
// or inside (concave) the arc is etched away, or on a fibre filled with
// another material (the polish/etch lenses).  The lens is a taper: the
// taper evaluation cuts it into pieces and asks the lens for the
// cross-section at every piece end; the lens supplies its length (the
// sagitta of the arc) and those cross-sections, built from one slice
// waveguide or fibre of the project.
#ifndef TESSOLAN_PROPAGATION_SVLENS_H
#define TESSOLAN_PROPAGATION_SVLENS_H

#include <string>

#include "tessolan/propagation/svtaper.h"

class SVWGLens;
class RWGuide;
class RWGsliceData;
class FWGuide;

class SVWGLensEvaluator : public SVtaperEvaluator {
public:
    explicit SVWGLensEvaluator(SVWGLens* l);
    ~SVWGLensEvaluator() override;
    SVWGLens* lens;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Everything the lens's cross-sections are built from: the taper's, then
// the lens geometry.
class SVWGLensStruct : public SVtaperStruct {
public:
    explicit SVWGLensStruct(SVWGLens* l);
    ~SVWGLensStruct() override;
    SVWGLens* lens;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
};

enum { SVLENS_DEFORMED = 0, SVLENS_CONVEX = 1, SVLENS_CONCAVE = 2 };

// Inserts into g the slice tmpl (its width set to x1 - x0) at the point xp,
// the neighbours giving up the same width, none below eps.  xp <= 0 puts it
// first, xp >= the guide's width last; otherwise xp must lie in x0 .. x1
// (else a code error and nothing is done).  tmpl's slab is shared.
void SVlensInsertEtchedSlice(RWGuide& g, const RWGsliceData& tmpl, double x0, double x1, double xp, double eps);

// Published: "R", "D", "d1", "d2", "fillrix", "etchdepth", "tolerance",
// "minSTPfrac", "enableevscan", "lens_type", "which_end", "joint_method",
// "int_method", "wg" (while bound), "mlp", "svp", "setwg", "pastewg", then
// the section's.
class SVWGLens : public SVtaper {
public:
    static zrClassInfo cinfo_SVWGLens;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVWGLens; }
    static ZRObject* CreateObject();
    static const TBlockSig tbSig;  // "SVWGLens" 1.1

    SVWGLens();
    zrClassInfo* getClassInfo() const override;
    ~SVWGLens() override;
    void OnPublish() override;
    void GetBounds(std::vector<zrBound>& out) override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    void relink(zrProjectNode* node) override;
    // The sagitta of the arc of radius |R| over the chord.
    double GetLength() override;
    void SetToWeighted(SVelement* a, SVelement* b, const WeightType& w) override;
    Updatable* GetEvaluator() override { return &lensEvaluator; }
    Updatable* StructureObject() override { return &lensStructure; }
    // The cross-section at fraction x (at most 0.999999 of the way).
    bool BuildSlice(zrRefPtr<WGuide>& out, double x) override;

    // Binds both ends of the taper to the guide; a shape waveguide is
    // refused ("WGLens does not support MWG waveguide").
    void SetWG(WGuide* guide);
    WGuide* GetLensWG() const { return getWG1(); }
    // The chord of the arc: the whole width for the polish/etch lenses, D
    // when positive, otherwise what the limits d1 and d2 leave.
    double ChordWidth();
    // Refuses a radius <= 0 and a lens type outside 0..2; false with the
    // error set.
    bool CheckParameters();

    zrParameter<double> D;
    zrParameter<double> R;
    zrParameter<double> d1;
    zrParameter<double> d2;
    zrParameter<double> fillRix;
    zrParameter<double> etchDepth;
    double chordWidth = 0;
    int lens_type = SVLENS_DEFORMED;
    int which_end = 1;
    SVWGLensEvaluator lensEvaluator{this};
    SVWGLensStruct lensStructure{this};

protected:
    void OnMessage(ZRMessage& message) override;
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    void ResetLens();
    // The deformations of a private copy g at position t.
    bool Deform(WGuide& g, double t);
    bool Polish(WGuide& g, double t);

    std::string pendingName;  // node name read, resolved at relink
};

#endif
