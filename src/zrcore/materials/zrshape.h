// Two-dimensional shapes: rectangle, ellipse, polygon and regular polygon.
//
// A shape is a closed plane figure in its own object coordinates, centred
// on the origin (x to the right, y upwards); whoever uses it places it with a
// ZRPlacement of its own.  Sizes are value-or-expression parameters bound in
// the shape's name space: the parent's when a parent is set, else the
// shape's own.  Shapes are written and read as definition texts such as
// RECTANGLE(2,0.5), ELLIPSE(1,1), POLYGON(0,0,1,0,1,1) or REGPOLY(6,30,2,2).
//
// The order of the virtual operations is fixed: the main program's holders
// call them through ZRShape pointers.
#ifndef ZRCORE_MATERIALS_ZRSHAPE_H
#define ZRCORE_MATERIALS_ZRSHAPE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/materials/zrweight.h"

class ZRPlacement;
class zrNameSpace;

// Type codes of the kinds.
enum { ZRSHAPE_RECTANGLE = 0, ZRSHAPE_ELLIPSE = 1, ZRSHAPE_POLYGON = 2, ZRSHAPE_REGPOLY = 3 };

// ---------------------------------------------------------------- ZRShape

class ZRShape : public ZRObject {
public:
    static zrClassInfo cinfo_ZRShape;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_ZRShape; }

    ZRShape();
    explicit ZRShape(int aType);
    ZRShape(const ZRShape& other);
    // Copies the type code only: the shape keeps its name space and parent.
    ZRShape& operator=(const ZRShape& other);

    zrClassInfo* getClassInfo() const override;
    ~ZRShape() override;
    // The parent's name space when a parent is set, else the shape's own.
    zrNameSpace* GetNameSpace() override;
    // "type" (read-only) and the "setSize" command.
    void OnPublish() override;

    // ---- the shape operations, in their slot order ----
    virtual void SetParent(const ZRObject* p);
    virtual bool operator==(const ZRShape& other) const = 0;
    // A new shape owned by the caller, same parent, own name space ns (the
    // source's GetNameSpace() for ZRNS_OWN), parameters copied into it.
    virtual ZRShape* newCopy(zrNameSpace* ns) const = 0;
    // Class name, then the current parameter values in definition order.
    virtual CheckSum GetCheckSum() const = 0;
    virtual ZRString getDefString() const = 0;
    virtual ZRString getDefStringComment() const = 0;
    // Reads the text between the definition's brackets; SyntaxErr and false
    // on failure.
    virtual bool ParseString(const char* args) = 0;
    // Plain values mixed between a and b: x sizes by xWeight, y sizes by
    // yWeight, the rest by defaultWeight.
    virtual void SetToWeighted(const ZRShape& a, const ZRShape& b, const WeightType& w) = 0;
    virtual bool Contains(const PointT<double>& p, double tol, bool& onEdge) const = 0;
    virtual bool Contains(const PointT<double>& p, double tol) const = 0;
    virtual bool Contains(const PointT<double>& p) const = 0;
    virtual void getSize(double& width, double& height) const = 0;
    // {x1 left, y1 top, x2 right, y2 bottom} in object coordinates.
    virtual RectT<double> getBoundingRect() const = 0;
    virtual RectT<double> getBoundingRectWithPlacement(const ZRPlacement& pl) const = 0;
    virtual double getBoundingCircle() const = 0;
    virtual double GetMinLinearDimension() const = 0;
    virtual void setSize(double width, double height) = 0;
    virtual void Expand(double d) = 0;
    virtual void Contract(double d) = 0;
    // Turned counter-clockwise by angle degrees; plain values, no parent, no
    // name space; null when the kind cannot represent the turn.
    virtual ZRShape* CreateRotatedShape(double angle) const = 0;
    virtual bool AreAllParametersValues() const = 0;
    // ---- end of the shape operations ----

    int getTypeInt() const { return type; }
    void getBounds(double& width, double& height) const { getSize(width, height); }
    const ZRObject* GetParent() const { return parent; }

    // A shape made from a definition text, owned by the caller; null when the
    // text is no valid definition.  ns (or ZRNS_OWN: none set) becomes the
    // shape's own name space.
    static ZRShape* ParseShape(zrNameSpace* ns, const char* text);
    static ZRShape* ParseShape(const char* text) { return ParseShape(nullptr, text); }
    static void WriteShape(ZRShape& shape, ZRString& out) { out = shape.getDefString(); }

    // The "setSize" command: ( width, height ); any other count does nothing.
    ZRCommandElt CmdSetSize(ZRCommandArgList& args);

protected:
    int type;
    const ZRObject* parent;
};

// Argument texts quoted in messages are cut to this many characters.
constexpr int ZRSHAPE_MSG_TEXT = 120;
// Most vertices a regular polygon may have: every query walks them all, so
// the count bounds the time of one query (about a tenth of a second here);
// long before it the shape is an ellipse to any use.
constexpr int ZRSHAPE_MAX_REGPOLY_VERTICES = 1 << 22;
// The text for a message: longer texts are cut and end in "...".
ZRString zrShapeMessageText(const char* text);

// ---------------------------------------------------------------- holder

// Owns at most one shape.
class ZRShapeContainer {
public:
    ZRShapeContainer() : shape(nullptr) {}
    ZRShapeContainer(const ZRShapeContainer& other);
    ~ZRShapeContainer();

    // Must not be called on an empty holder.
    ZRShape& GetShape() { return *shape; }
    const ZRShape& GetShape() const { return *shape; }
    bool IsEmpty() const { return shape == nullptr; }

    // Holds s.newCopy(ns) in place of the present shape (s may be it).
    void SetShape(const ZRShape& s, zrNameSpace* ns);
    // Parses a definition text: the number of characters of the text through
    // the bracket closing the first argument list (leading blanks included)
    // when a shape was made and the brackets balance, else 0.
    int SetShape(zrNameSpace* ns, const char* text);

    // The copy keeps its expressions in the name space of other's shape.
    ZRShapeContainer& operator=(const ZRShapeContainer& other);
    void CopyFrom(zrNameSpace* ns, const ZRShapeContainer& other);

    ZRShape* shape;  // owned, may be null

private:
    void Hold(ZRShape* s);
};

// ---------------------------------------------------------------- rectangle, ellipse

class ZRRectangle : public ZRShape {
public:
    static zrClassInfo cinfo_ZRRectangle;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_ZRRectangle; }

    ZRRectangle();
    ZRRectangle(const ZRRectangle& other);
    ZRRectangle& operator=(const ZRRectangle& other);
    void CopyFrom(zrNameSpace* ns, const ZRRectangle& other);

    zrClassInfo* getClassInfo() const override;
    ~ZRRectangle() override;
    void OnPublish() override;

    bool operator==(const ZRShape& other) const override;
    ZRShape* newCopy(zrNameSpace* ns) const override;
    CheckSum GetCheckSum() const override;
    ZRString getDefString() const override;
    ZRString getDefStringComment() const override;
    bool ParseString(const char* args) override;
    void SetToWeighted(const ZRShape& a, const ZRShape& b, const WeightType& w) override;
    bool Contains(const PointT<double>& p, double tol, bool& onEdge) const override;
    bool Contains(const PointT<double>& p, double tol) const override;
    bool Contains(const PointT<double>& p) const override;
    void getSize(double& w, double& h) const override;
    RectT<double> getBoundingRect() const override;
    RectT<double> getBoundingRectWithPlacement(const ZRPlacement& pl) const override;
    double getBoundingCircle() const override;
    double GetMinLinearDimension() const override;
    void setSize(double w, double h) override;
    void Expand(double d) override;
    void Contract(double d) override;
    ZRShape* CreateRotatedShape(double angle) const override;
    bool AreAllParametersValues() const override;

    zrParameter<double> width;
    zrParameter<double> height;
};

class ZREllipse : public ZRShape {
public:
    static zrClassInfo cinfo_ZREllipse;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_ZREllipse; }

    ZREllipse();
    ZREllipse(const ZREllipse& other);
    ZREllipse& operator=(const ZREllipse& other);
    void CopyFrom(zrNameSpace* ns, const ZREllipse& other);

    zrClassInfo* getClassInfo() const override;
    ~ZREllipse() override;
    void OnPublish() override;

    bool operator==(const ZRShape& other) const override;
    ZRShape* newCopy(zrNameSpace* ns) const override;
    CheckSum GetCheckSum() const override;
    ZRString getDefString() const override;
    ZRString getDefStringComment() const override;
    bool ParseString(const char* args) override;
    void SetToWeighted(const ZRShape& a, const ZRShape& b, const WeightType& w) override;
    bool Contains(const PointT<double>& p, double tol, bool& onEdge) const override;
    bool Contains(const PointT<double>& p, double tol) const override;
    bool Contains(const PointT<double>& p) const override;
    void getSize(double& w, double& h) const override;
    RectT<double> getBoundingRect() const override;
    RectT<double> getBoundingRectWithPlacement(const ZRPlacement& pl) const override;
    double getBoundingCircle() const override;
    double GetMinLinearDimension() const override;
    void setSize(double w, double h) override;
    void Expand(double d) override;
    void Contract(double d) override;
    ZRShape* CreateRotatedShape(double angle) const override;
    bool AreAllParametersValues() const override;

    zrParameter<double> width;
    zrParameter<double> height;
};

// ---------------------------------------------------------------- regular polygon

// n vertices evenly spaced in angle on the ellipse inscribed in the
// width x height box, the first at `angle` degrees.
class ZRRegularPolygon : public ZRShape {
public:
    static zrClassInfo cinfo_ZRRegularPolygon;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_ZRRegularPolygon; }

    explicit ZRRegularPolygon(int numvertices = 8);
    ZRRegularPolygon(const ZRRegularPolygon& other);
    ZRRegularPolygon& operator=(const ZRRegularPolygon& other);
    void CopyFrom(zrNameSpace* ns, const ZRRegularPolygon& other);

    zrClassInfo* getClassInfo() const override;
    ~ZRRegularPolygon() override;
    void OnPublish() override;

    bool operator==(const ZRShape& other) const override;
    ZRShape* newCopy(zrNameSpace* ns) const override;
    CheckSum GetCheckSum() const override;
    ZRString getDefString() const override;
    ZRString getDefStringComment() const override;
    bool ParseString(const char* args) override;
    // a and b must both be regular polygons, else the error record is set and
    // nothing changes; the vertex count is kept.
    void SetToWeighted(const ZRShape& a, const ZRShape& b, const WeightType& w) override;
    bool Contains(const PointT<double>& p, double tol, bool& onEdge) const override;
    bool Contains(const PointT<double>& p, double tol) const override;
    bool Contains(const PointT<double>& p) const override;
    void getSize(double& w, double& h) const override;
    RectT<double> getBoundingRect() const override;
    RectT<double> getBoundingRectWithPlacement(const ZRPlacement& pl) const override;
    double getBoundingCircle() const override;
    double GetMinLinearDimension() const override;
    void setSize(double w, double h) override;
    void Expand(double d) override;
    void Contract(double d) override;
    ZRShape* CreateRotatedShape(double angle) const override;
    bool AreAllParametersValues() const override;
    virtual ZRString getName() const;

    int getNumVertices() const { return numvertices.GetValue(); }
    double getAngle() const { return angle.GetValue(); }
    void setNumVertices(int n) { numvertices.SetValue(n); }
    void setAngle(double a) { angle.SetValue(a); }

    // The "setnumvertices" command: ( n ); any other count does nothing.
    ZRCommandElt CmdSetNumVertices(ZRCommandArgList& args);

    zrParameter<int> numvertices;
    zrParameter<double> angle;
    zrParameter<double> width;
    zrParameter<double> height;
};

// ---------------------------------------------------------------- polygon

// A vertex: two value-or-expression coordinates bound in the parent's name
// space.
class CMDPoint : public ZRObject {
public:
    static zrClassInfo cinfo_CMDPoint;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_CMDPoint; }

    CMDPoint();
    CMDPoint(double ax, double ay);
    explicit CMDPoint(const PointT<double>& p);
    // Takes other's parent, then assigns.
    CMDPoint(const CMDPoint& other);
    CMDPoint(const ZRObject* aParent, const CMDPoint& other);
    // Copies the coordinates, rebound in this vertex's name space; parent and
    // object state stay.
    CMDPoint& operator=(const CMDPoint& other);
    void CopyFrom(zrNameSpace* ns, const CMDPoint& other);

    zrClassInfo* getClassInfo() const override;
    ~CMDPoint() override;
    zrNameSpace* GetNameSpace() override;
    // The other object is taken to be a CMDPoint.
    bool EqualsTo(const ZRObject& other) const override;
    void OnPublish() override;

    PointT<double> GetPoint() const { return PointT<double>(x.GetValue(), y.GetValue()); }
    operator PointT<double>() const { return GetPoint(); }
    void SetParent(const ZRObject* p) { parent = p; }
    const ZRObject* GetParent() const { return parent; }

    zrParameter<double> x;
    zrParameter<double> y;

private:
    const ZRObject* parent;
};

// The vertex list of a polygon; inserted vertices take the list's parent.
class CMDPointList : public List<CMDPoint> {
public:
    CMDPointList() : parent(nullptr) {}
    CMDPointList(const CMDPointList& other);
    CMDPointList& operator=(const CMDPointList& other);
    ~CMDPointList() override;

    // 1 <= idx <= count + 1 (else the list's fatal error).
    void insert(int idx, const CMDPoint& v);
    void append(const CMDPoint& v);
    void SetParent(const ZRObject* p);
    const ZRObject* GetParent() const { return parent; }

private:
    const ZRObject* parent;
};

class ZRPolygon : public ZRShape {
public:
    static zrClassInfo cinfo_ZRPolygon;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_ZRPolygon; }

    // The vertices (0, -1), (0, 1), (2, 0.5), (2, -0.5).
    ZRPolygon();
    ZRPolygon(const ZRPolygon& other);
    ZRPolygon& operator=(const ZRPolygon& other);
    void CopyFrom(zrNameSpace* ns, const ZRPolygon& other);

    zrClassInfo* getClassInfo() const override;
    ~ZRPolygon() override;
    void OnPublish() override;

    void SetParent(const ZRObject* p) override;
    bool operator==(const ZRShape& other) const override;
    ZRShape* newCopy(zrNameSpace* ns) const override;
    CheckSum GetCheckSum() const override;
    ZRString getDefString() const override;
    ZRString getDefStringComment() const override;
    bool ParseString(const char* args) override;
    void SetToWeighted(const ZRShape& a, const ZRShape& b, const WeightType& w) override;
    bool Contains(const PointT<double>& p, double tol, bool& onEdge) const override;
    bool Contains(const PointT<double>& p, double tol) const override;
    bool Contains(const PointT<double>& p) const override;
    void getSize(double& w, double& h) const override;
    RectT<double> getBoundingRect() const override;
    RectT<double> getBoundingRectWithPlacement(const ZRPlacement& pl) const override;
    double getBoundingCircle() const override;
    double GetMinLinearDimension() const override;
    // Scales about the origin; an axis whose bounding extent is 0 is left
    // unchanged.
    void setSize(double w, double h) override;
    // Moves every edge by d to its right-hand side (outwards for vertices
    // listed counter-clockwise).
    void Expand(double d) override;
    void Contract(double d) override;
    ZRShape* CreateRotatedShape(double angle) const override;
    bool AreAllParametersValues() const override;

    int GetNumPoints() const { return plist.size(); }

    // The published commands.
    ZRCommandElt CmdNPoints(ZRCommandArgList& args);
    ZRCommandElt CmdInsertPoint(ZRCommandArgList& args);
    ZRCommandElt CmdRemovePoint(ZRCommandArgList& args);

    CMDPointList plist;

private:
    // The current vertex values.
    void Points(PointT<double>* out) const;
};

// r grows to take in p: x1 = min, x2 = max, y1 = max, y2 = min (strict
// comparisons).
void zrAccumulatePoint(RectT<double>& r, const PointT<double>& p);

ZRCORE_API_END
#endif
