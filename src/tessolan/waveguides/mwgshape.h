// Shapes of shape waveguides: a material region with a 2-D outline, a
// position given by published coordinates and alignment codes, generator
// hints, a rotation and an optional graded index profile.  The outline is
// one of the core shapes (rectangle, ellipse, polygon) held by the simple
// shape; its own coordinates are centred on the placement point.
#ifndef TESSOLAN_WAVEGUIDES_MWGSHAPE_H
#define TESSOLAN_WAVEGUIDES_MWGSHAPE_H

#include "tessolan/waveguides/rixprofile.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrgeom.h"
#include "zrcore/object/zrplacement.h"
#include "zrcore/materials/zrshape.h"

// Transparency modes and profile types.
enum { MWG_OPQ = 0, MWG_DRIX, MWG_DMX, MWG_OPQFILE, MWG_INCRFILE, MWG_OPQRADFILE, MWG_INCRRADFILE, MWG_NMODES };
enum { MWG_RECTFN = 0, MWG_CIRCFN = 1, MWG_DFUSFN = 2 };

// Keyword tables (null-terminated).
extern const char* const mwgXAlignNames[];
extern const char* const mwgYAlignNames[];
extern const char* const mwgTransparencyNames[];
extern const char* const mwgProfileTypeNames[];

// Writes the position token "\"expr\"@NAME" of p with alignment code.
ZRString mwgWritePosition(const zrParameter<double>& p, int align, bool yAxis);
// Reads a position token; the alignment is 1 (centre) without "@" or with
// an unknown name.  False when the value does not read.
bool mwgReadPosition(zrNameSpace* ns, const char* token, bool yAxis, zrParameter<double>& p, int& align);

// Axis factor of the rectangular profile and radial factor of the circular.
double mwgAxisFactor(double a, double W, int type, double sigma, double sep);
double mwgRadialFactor(double r, double R, int type, double sigma);

class MWGShape : public wgRegion {
public:
    // Bounds of the shape-list reader on generator hints and function types.
    enum { MAX_HINT = 100000, MAX_FUNCTYPE = 1000 };

    MWGShape();
    MWGShape(const MWGShape&) = delete;
    MWGShape& operator=(const MWGShape&) = delete;
    ~MWGShape() override;
    // Position, alignment, hints, transparency and the graded-profile
    // parameters of the shape's profile type, then the region's own.
    void OnPublish() override;
    // Codes that the shape list writes by name or reads within bounds are
    // refused outside them, so that what a command sets reads back.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    virtual MWGShape* newCopy(zrNameSpace* ns) const = 0;
    virtual CheckSum GetShapeCheckSum(int flag) const;
    virtual void SetToWeighted(const MWGShape& first, const MWGShape& last, const WeightType& w);
    virtual int GetShapeType() const = 0;
    virtual ZRString GetShapeClassName() const = 0;
    virtual ZRString getDefString() const = 0;
    // Characters of text consumed; 0 on failure.
    virtual int ParseString(zrNameSpace* ns, const char* text, int& count) = 0;
    virtual bool Contains(const PointT<double>& p) const = 0;
    virtual void getSize(double& w, double& h) const = 0;
    virtual void SetSize(double w, double h) = 0;
    virtual double GetArea();
    // Outline in waveguide coordinates; false (CodeError) for an
    // unsupported shape.
    virtual bool GetSubShapeOutline(int i, Array1d<PointT<double>>& outline, int nseg) const = 0;
    virtual int GetNumSubShapes() const = 0;
    // Core shape of sub-shape i relative to (x, y), which receive its
    // position in the guide, and its permittivity; owned by the caller, null
    // (CodeError) for an invalid index.
    virtual ZRShape* CreateSubShape(int i, double& x, double& y, CStensor& epsOut) const = 0;
    virtual void SetShapeParent(const ZRObject* parent) = 0;

    static double GetOutlineArea(const Array1d<PointT<double>>& outline);

    bool HasGradedProfile() const;
    void Move(double dx, double dy);
    // The absolute extent recorded by the guide's positioning pass.
    void GetBounds(RectT<double>& r) const;
    double GetProfileWeight(double x, double y) const;
    void CopyShapeFrom(zrNameSpace* ns, const MWGShape& other);

    // The imported index profile: a file profile is owned by the shape, a
    // project profile belongs to the guide and is only linked.  Linking
    // another (or null) deletes an owned file profile.
    void SetRixProfile(RixProfile* p);
    RixProfile* GetRixProfile() const { return profile; }

    double area = 0;
    zrParameter<double> xposn, yposn;
    // Alignment codes 0 to kMaxAlign.
    static constexpr int kMaxAlign = 8;
    int xalign = 0, yalign = 0;
    int nxhint = 0, nyhint = 0;
    int transparencymode = MWG_OPQ;
    int fileimport = 1;
    int profiletype = MWG_RECTFN;
    int hfunctype = 7;
    int vfunctype = 5;
    zrParameter<double> gpar[4];
    double bbLeft = 0, bbTop = 0, bbRight = 0, bbBottom = 0;
    ZRString importFile;
    bool selected = false;
    // x and y in the cross-section (the flag selects the x/y pair).
    ZRPlacement placement{0.0, 0.0, 0.0, 1};

private:
    RixProfile* profile = nullptr;
};

class MWGSimpleShape : public MWGShape {
public:
    MWGSimpleShape();
    ~MWGSimpleShape() override;

    MWGShape* newCopy(zrNameSpace* ns) const override;
    CheckSum GetShapeCheckSum(int flag) const override;
    void SetToWeighted(const MWGShape& first, const MWGShape& last, const WeightType& w) override;
    void OnPublish() override;
    int GetShapeType() const override;
    ZRString GetShapeClassName() const override;
    ZRString getDefString() const override;
    int ParseString(zrNameSpace* ns, const char* text, int& count) override;
    bool Contains(const PointT<double>& p) const override;
    void getSize(double& w, double& h) const override;
    void SetSize(double w, double h) override;
    double GetArea() override;
    bool GetSubShapeOutline(int i, Array1d<PointT<double>>& outline, int nseg) const override;
    int GetNumSubShapes() const override { return 1; }
    ZRShape* CreateSubShape(int i, double& x, double& y, CStensor& epsOut) const override;
    void SetShapeParent(const ZRObject* parent) override;

    ZRShapeContainer held;
};

#endif
