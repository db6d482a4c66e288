// The holey-fibre shape: a bulk (a circle of the cladding radius, or a
// rectangle that just holds the lattice) pierced by holes on a hexagonal
// lattice of rings around a centre hole, optionally with a hollow core
// walled by bulk material.  Each hole may be moved, resized or removed by
// an override.
//
// Numbering: with n rings there are H = 3n(n+1)+1 holes; holes 1..H-1 run
// counter-clockwise round the rings (ring k holds 6k holes starting at
// (k*period, 0)), hole H is the centre.  Sub-shape 1 is the bulk, sub-shape
// h+1 is hole h; with a hollow core two more follow: the wall (bulk
// material) and the core (hole material), both belonging to hole H.
#ifndef TESSOLAN_WAVEGUIDES_MWGHOLEYFIBRE_H
#define TESSOLAN_WAVEGUIDES_MWGHOLEYFIBRE_H

#include <string>
#include <vector>

#include "tessolan/waveguides/mwgshape.h"
#include "zrcore/base/zrlist.h"

class MWGHoleOverride : public ZRObject {
public:
    static zrClassInfo cinfo_MWGHoleOverride;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_MWGHoleOverride; }

    MWGHoleOverride();
    MWGHoleOverride(const MWGHoleOverride& o);
    MWGHoleOverride& operator=(const MWGHoleOverride& o);
    ~MWGHoleOverride() override;
    zrClassInfo* getClassInfo() const override;
    ZRObject* Clone() override { return new MWGHoleOverride(*this); }
    void OnPublish() override;
    // Copies the values with the expressions rebound to ns (ZRNS_OWN keeps
    // the override's own name space).
    void CopyFrom(zrNameSpace* ns, const MWGHoleOverride& o);
    CheckSum GetCheckSum() const;

    int holeindex = -1;
    bool holeremoved = false;
    zrParameter<double> holeradius, holeoffsetx, holeoffsety;
};

class MWGHoleyFibre : public MWGShape {
public:
    enum { SHAPE_TYPE = 100 };
    // Bounds on what a definition text may ask for: rings (about 3e6 holes)
    // and overrides.
    enum { MAX_RINGS = 1000, MAX_OVERRIDES = 1000000 };

    MWGHoleyFibre();
    ~MWGHoleyFibre() override;
    void OnPublish() override;
    // The ring count is refused beyond what a definition text may hold: a
    // larger one was drawn and solved with the largest allowed.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    MWGShape* newCopy(zrNameSpace* ns) const override;
    CheckSum GetShapeCheckSum(int flag) const override;
    void SetToWeighted(const MWGShape& first, const MWGShape& last, const WeightType& w) override;
    int GetShapeType() const override { return SHAPE_TYPE; }
    ZRString GetShapeClassName() const override { return ZRString(getClassName()); }
    ZRString getDefString() const override;
    int ParseString(zrNameSpace* ns, const char* text, int& count) override;
    bool Contains(const PointT<double>& p) const override;
    void getSize(double& w, double& h) const override;
    // Refused: the size follows from the lattice.
    void SetSize(double w, double h) override;
    // Bulk area less the areas of the holes' outlines (removed holes have
    // none); positive.
    double GetArea() override;
    bool GetSubShapeOutline(int i, Array1d<PointT<double>>& outline, int nseg) const override;

    // The override texts ", HOLE(...)" appended to out.
    void AppendOverrideDefs(std::string& out) const;
    // Reads n HOLE texts from text; false at the first one that does not
    // read (reported with its text); the overrides read before stand.
    bool ParseOverrides(zrNameSpace* ns, int n, const char* text);

    // The ring count in force, held within 0..MAX_RINGS for drawing.
    int NumRings() const;
    // Whether the ring count is still in its range (an expression over
    // project variables may have left it); the range message when not.
    // Run where the guide is prepared for a solver or a generator, so that
    // a clamped count never silently stands for the one asked for.
    bool CheckRings() const;
    int NumHoles() const;
    int GetNumSubShapes() const override;
    bool HasHollowCore() const;
    // Centre of hole h in waveguide coordinates; false (CodeError, (0,0))
    // for an index outside 1..H.
    bool GetHoleCentrePosition(int h, PointT<double>& c) const;
    // The circle description of a hole sub-shape: inner radius r1, outer
    // radius r2 and centre; all zero for a removed hole, false (CodeError)
    // for the bulk or an index out of range.
    bool GetSubShapeCircle(int i, double& r1, double& r2, double& cx, double& cy) const;
    // The hole at a point in waveguide coordinates, 0 for none; removed
    // holes are found within an a x b ellipse when both are non-zero.
    int FindHoleAt(const PointT<double>& p, double a = 0, double b = 0) const;

    // The holes' circles and outlines taken once, for point queries over a
    // whole grid (the fibre must not change while a table is in use).
    struct HoleEntry {
        int number = 0;
        bool wall = false;      // the centre hole of a hollow core
        double cx = 0, cy = 0;  // centre of the hole (the core)
        double r1 = 0, r2 = 0;  // inner and outer radius; r2 0: removed
        double wx = 0, wy = 0;  // the wall's centre and radii
        double w1 = 0, w2 = 0;
        std::vector<PointT<double>> outline, wallOutline;  // polygonal holes only
    };
    struct HoleTable {
        std::vector<HoleEntry> holes;  // hole H first, down to hole 1
    };
    void BuildHoleTable(HoleTable& t) const;
    // FindHoleAt without the removed-hole search, through a table.
    int FindHoleIn(const HoleTable& t, const PointT<double>& p) const;
    // Core shape of sub-shape i relative to (x, y), owned by the caller, and
    // its permittivity; null for a removed hole or a bad index.
    ZRShape* CreateSubShape(int i, double& x, double& y, CStensor& epsOut) const override;
    // The fibre's sub-shapes are made on request: nothing to attach.
    void SetShapeParent(const ZRObject*) override {}
    // The first override naming hole h, or null.
    const MWGHoleOverride* FindOverride(int h) const;
    // Isotropic holerix / holealpha into the region's index and loss.
    void SetHoleMaterial(wgRegion& r) const;
    void CopyFrom(zrNameSpace* ns, const MWGHoleyFibre& o);

    zrParameter<double> holerix, holealpha, holeradius, latticeperiod;
    zrParameter<int> numrings;
    zrParameter<double> claddingradius, boundarydistance;
    int holepolygonresolution = 0;
    bool cornerrounding = false;
    int roundingresolution = 5;
    zrParameter<double> roundingdiameter, hollowcorewallthickness, hollowcoreroundingdiameter;
    int selectedSubShape = -1;
    List<MWGHoleOverride*> holeoverrides;  // owned

private:
    void ClearOverrides();
    // Radius and centre of a hole sub-shape; false when the hole is removed.
    bool HoleGeometry(int i, double& d, PointT<double>& c) const;
    void HoleOutline(int i, double d, const PointT<double>& c, std::vector<PointT<double>>& pts) const;
};

#endif
