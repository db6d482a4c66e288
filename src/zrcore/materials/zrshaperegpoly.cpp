// The regular polygon: its vertices are computed from its four parameters
// at every use, never stored.
#include <cmath>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrplacement.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/materials/detail/zrshapeimpl.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

using namespace zrshape_detail;

namespace {

ZRObject* NewRegularPolygon() { return new ZRRegularPolygon; }

// Walks the vertices k = 0..n-1 in order, each angle the previous one plus
// 2π/n.  Nothing is stored, so any vertex count a definition gives costs
// time, never memory.
class VertexWalk {
public:
    // n must not be 0, since the step divides by it. Width and height are full axes, halved here:
    // 2 by 1 with four vertices at angle 0 walks (1, 0), (0, 0.5), (-1, 0), (0, -0.5).
    VertexWalk(const ZRRegularPolygon& s, int n)
        : a_(s.width.GetValue() / 2),
          b_(s.height.GetValue() / 2),
          step_(2 * M_PI / n),
          th_(s.angle.GetValue() * M_PI / 180)
    {}
    PointT<double> Next()
    {
        // The angle is the parameter of the ellipse, not the direction seen from the centre,
        // unless both axes are equal: 2 by 1 at 45 degrees gives (0.71, 0.35), which lies at about
        // 27 degrees.
        const PointT<double> p(a_ * std::cos(th_), b_ * std::sin(th_));
        th_ += step_;
        return p;
    }

private:
    double a_, b_, step_, th_;
};

// The winding test; with tol >= -1 (tolerant form) also the vertex and edge
// tests, tol < 0 standing for the default zero test.
bool Winding(const ZRRegularPolygon& s, int n, const PointT<double>& p, bool tolerant, double tol, bool& onEdge)
{
    VertexWalk walk(s, n);
    const PointT<double> first = walk.Next();
    PointT<double> vk = first;
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        // The last side ends at the stored first vertex instead of one more step, as rounding in
        // the added angles could leave the outline slightly open.
        const PointT<double> vn = k + 1 < n ? walk.Next() : first;
        const double d0x = vk.x - p.x, d0y = vk.y - p.y;
        const double t = std::sqrt(d0x * d0x + d0y * d0y);
        // An exact hit on a vertex must leave here in both forms, since t divides below. The
        // strict form then reports inside with onEdge still false.
        if (t == 0 || (tolerant && DoubleIsZero(t, tol))) {
            onEdge = tolerant;
            return true;
        }
        const double ux = d0x / t, uy = d0y / t;
        const double d1x = vn.x - p.x, d1y = vn.y - p.y;
        // (ux, uy) points from p to the current vertex; sn is the signed distance of the next
        // vertex from that line and e + f its position along it. If sn is zero and neither e nor f
        // is positive, the next vertex lies the opposite way and p is on the edge: from p = (0,
        // 0), the vertices (1, 0) and (-1, 0) give sn = 0, e = -1, f = 0.
        const double sn = d1x * uy - ux * d1y, e = ux * d1x, f = uy * d1y;
        if (tolerant && DoubleIsZero(sn, tol) && (e < 0 || DoubleIsZero(e, tol)) && (f < 0 || DoubleIsZero(f, tol))) {
            onEdge = true;
            return true;
        }
        sum += std::atan2(sn, e + f);
        vk = vn;
    }
    // The angles add up to a full turn, in either sense, around a point inside and to nothing
    // around one outside; half a turn separates the two despite rounding. The centre of a square
    // collects four times -π/2, which is 2π in size.
    return std::fabs(sum) > M_PI;
}

// The vertex count a query walks.  A count outside 0 to the limit (an
// expression or a program may set one) is reported and walks nothing.
int VertexCount(const ZRRegularPolygon& s)
{
    const int n = s.numvertices.GetValue();
    if (n >= 0 && n <= ZRSHAPE_MAX_REGPOLY_VERTICES) return n;
    zrerr().set("Regular polygon with %d vertices: the count must lie between 0 and %d\n", n,
                ZRSHAPE_MAX_REGPOLY_VERTICES);
    return 0;
}

}  // namespace

zrClassInfo ZRRegularPolygon::cinfo_ZRRegularPolygon("ZRRegularPolygon", &ZRShape::cinfo_ZRShape, nullptr,
                                                     NewRegularPolygon);

// n is stored unchecked; VertexCount tests it when a query needs it.
ZRRegularPolygon::ZRRegularPolygon(int n)
    : ZRShape(ZRSHAPE_REGPOLY), numvertices(n), angle(0.0), width(1.0), height(1.0)
{}

ZRRegularPolygon::ZRRegularPolygon(const ZRRegularPolygon& other)
    : ZRShape(other), numvertices(other.numvertices), angle(other.angle), width(other.width), height(other.height)
{}

ZRRegularPolygon& ZRRegularPolygon::operator=(const ZRRegularPolygon& other)
{
    ZRShape::operator=(other);
    numvertices = other.numvertices;
    angle = other.angle;
    width = other.width;
    height = other.height;
    return *this;
}

void ZRRegularPolygon::CopyFrom(zrNameSpace* ns, const ZRRegularPolygon& other)
{
    ::SetNameSpace(this, ns);
    numvertices.CopyFrom(ns, other.numvertices);
    angle.CopyFrom(ns, other.angle);
    width.CopyFrom(ns, other.width);
    height.CopyFrom(ns, other.height);
}

zrClassInfo* ZRRegularPolygon::getClassInfo() const { return &cinfo_ZRRegularPolygon; }

ZRRegularPolygon::~ZRRegularPolygon() = default;

void ZRRegularPolygon::OnPublish()
{
    ZRShape::OnPublish();
    PublishContainerParameter<int> cn(numvertices);
    PublishObj("numvertices", cn, "number of vertices in regular polygon", false, nullptr, nullptr, 0, nullptr, nullptr,
               nullptr);
    PublishContainerParameter<double> ca(angle);
    PublishObj("angle", ca,
               "angle of first vertex of regular polygon from positive object-coordinates x-axis in degrees", false,
               nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    const ZRString wHelp = ZRString("width of regular polygon in ") + zrMicronsString;
    const ZRString hHelp = ZRString("height of regular polygon in ") + zrMicronsString;
    PublishContainerParameter<double> cw(width);
    PublishObj("width", cw, wHelp.Chars(), false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishContainerParameter<double> ch(height);
    PublishObj("height", ch, hHelp.Chars(), false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    // The command refuses a bad count at once, while one set through the published parameter shows
    // up when a query calls VertexCount.
    zrPublishCommand<&ZRRegularPolygon::CmdSetNumVertices>(this, "setnumvertices", "( n ): set number of verticies");
}

ZRString ZRRegularPolygon::getName() const { return ZRString("Regular Polygon"); }

bool ZRRegularPolygon::operator==(const ZRShape& other) const
{
    if (other.getTypeInt() != ZRSHAPE_REGPOLY) return false;
    const ZRRegularPolygon& o = static_cast<const ZRRegularPolygon&>(other);
    return numvertices == o.numvertices && angle == o.angle && width == o.width && height == o.height;
}

ZRShape* ZRRegularPolygon::newCopy(zrNameSpace* ns) const
{
    zrNameSpace* space = CopySpace(*this, ns);
    ZRRegularPolygon* r = new ZRRegularPolygon;
    r->parent = parent;
    InitCopy(*r, space);
    // The parameters are copied with their expressions into the chosen space, whereas
    // CreateRotatedShape stores evaluated numbers.
    r->numvertices.CopyFrom(space, numvertices);
    r->angle.CopyFrom(space, angle);
    r->width.CopyFrom(space, width);
    r->height.CopyFrom(space, height);
    return r;
}

CheckSum ZRRegularPolygon::GetCheckSum() const
{
    CheckSum c;
    c.Append(getClassInfo()->name);
    c.Append(numvertices.GetValue());
    c.Append(angle.GetValue());
    c.Append(width.GetValue());
    c.Append(height.GetValue());
    return c;
}

ZRString ZRRegularPolygon::getDefString() const
{
    ZRString s("REGPOLY(");
    // The order must match the one ParseString reads: the count, then angle, width and height. The
    // flag is true for the last parameter alone.
    AppendParameter(s, numvertices.Write(), false);
    AppendParameter(s, angle.Write(), false);
    AppendParameter(s, width.Write(), false);
    AppendParameter(s, height.Write(), true);
    return s;
}

ZRString ZRRegularPolygon::getDefStringComment() const { return ZRString("numvertices, angle, width, height"); }

bool ZRRegularPolygon::ParseString(const char* args)
{
    // The count is an integer parameter and so is passed apart from these three. It is tested
    // after it has been read into the member, so a refused text does not bring the old value back.
    // An expression passes here, and VertexCount tests its value at use.
    zrParameter<double>* params[3] = {&angle, &width, &height};
    // A plain vertex count must be one the queries can walk.
    if (ReadParameters(GetNameSpace(), args, params, 3, &numvertices) &&
        (!numvertices.IsValue() ||
         (numvertices.GetValue() >= 0 && numvertices.GetValue() <= ZRSHAPE_MAX_REGPOLY_VERTICES)))
        return true;
    SyntaxErr("Invalid regular polygon parameters: %s\n   required format: %s\n", zrShapeMessageText(args).Chars(),
              getDefStringComment().Chars());
    return false;
}

void ZRRegularPolygon::SetToWeighted(const ZRShape& a, const ZRShape& b, const WeightType& w)
{
    // Reading another kind as a regular polygon would read foreign memory.
    if (getClassInfo() != a.getClassInfo() || getClassInfo() != b.getClassInfo()) {
        zrerr().set("Cannot created weighted shape  - incompatible geometry\n");
        return;
    }
    const ZRRegularPolygon& ra = static_cast<const ZRRegularPolygon&>(a);
    const ZRRegularPolygon& rb = static_cast<const ZRRegularPolygon&>(b);
    // All three results are computed before the first is stored, because a or b may be this shape.
    // The vertex count is not blended and stays this shape's own.
    const double an = weightedVal(ra.angle.GetValue(), rb.angle.GetValue(), w.defaultWeight);
    const double wv = weightedVal(ra.width.GetValue(), rb.width.GetValue(), w.xWeight);
    const double hv = weightedVal(ra.height.GetValue(), rb.height.GetValue(), w.yWeight);
    angle.SetValue(an);
    width.SetValue(wv);
    height.SetValue(hv);
}

bool ZRRegularPolygon::Contains(const PointT<double>& p) const
{
    const int n = VertexCount(*this);
    bool onEdge = false;
    // Fewer than three vertices enclose nothing, and the test also keeps a count of 0 away from
    // the division in VertexWalk. The -1 goes unused in the strict form.
    return n >= 3 && Winding(*this, n, p, false, -1, onEdge);
}

bool ZRRegularPolygon::Contains(const PointT<double>& p, double tol) const
{
    // Unlike in ZRPolygon, a negative tol does not switch to the strict test: the test stays
    // tolerant and uses the default zero test.
    bool onEdge;
    return Contains(p, tol, onEdge);
}

bool ZRRegularPolygon::Contains(const PointT<double>& p, double tol, bool& onEdge) const
{
    onEdge = false;
    const int n = VertexCount(*this);
    return n >= 3 && Winding(*this, n, p, true, tol, onEdge);
}

void ZRRegularPolygon::getSize(double& w, double& h) const
{
    // These are the ellipse's axes, not the extent of the vertices: a triangle of width 1 at angle
    // 0 spans x from -0.25 to 0.5, yet 1 is returned.
    w = width.GetValue();
    h = height.GetValue();
}

RectT<double> ZRRegularPolygon::getBoundingRect() const
{
    const int n = VertexCount(*this);
    RectT<double> r(0, 0, 0, 0);
    // With no vertices the walk is built for 1 to avoid dividing by zero; the loop then takes no
    // step and the box stays at the origin.
    VertexWalk walk(*this, n > 0 ? n : 1);
    for (int k = 0; k < n; ++k) zrAccumulatePoint(r, walk.Next());
    return r;
}

RectT<double> ZRRegularPolygon::getBoundingRectWithPlacement(const ZRPlacement& pl) const
{
    const PointT<double> o = PlacementOrigin(pl);
    RectT<double> r(o.x, o.y, o.x, o.y);
    const int n = VertexCount(*this);
    VertexWalk walk(*this, n > 0 ? n : 1);
    for (int k = 0; k < n; ++k) zrAccumulatePoint(r, pl.ToAbs(walk.Next()));
    return r;
}

double ZRRegularPolygon::getBoundingCircle() const
{
    const int n = VertexCount(*this);
    double m = 0;
    VertexWalk walk(*this, n > 0 ? n : 1);
    for (int k = 0; k < n; ++k) {
        const PointT<double> p = walk.Next();
        // The largest distance of a vertex can be less than half the longer axis: 2 by 1 with four
        // vertices at 45 degrees gives about 0.79, not 1.
        m = std::fmax(m, std::hypot(p.x, p.y));
    }
    return m;
}

double ZRRegularPolygon::GetMinLinearDimension() const
{
    const double w = width.GetValue(), h = height.GetValue();
    return h < w ? h : w;
}

void ZRRegularPolygon::setSize(double w, double h)
{
    width.SetValue(w);
    height.SetValue(h);
}

void ZRRegularPolygon::Expand(double d)
{
    const double w = width.GetValue(), h = height.GetValue();
    // d is added at both ends of each axis: 1 by 1 with d = 0.25 becomes 1.5 by 1.5. With equal
    // axes the vertices move out by d and the sides between them by less, for four vertices by
    // 0.71 d.
    setSize(w + 2 * d, h + 2 * d);
}

void ZRRegularPolygon::Contract(double d) { Expand(-d); }

ZRShape* ZRRegularPolygon::CreateRotatedShape(double r) const
{
    ZRRegularPolygon* p = new ZRRegularPolygon(numvertices.GetValue());
    p->angle.SetValue(angle.GetValue() + r);
    p->setSize(width.GetValue(), height.GetValue());
    return p;
}

bool ZRRegularPolygon::AreAllParametersValues() const
{
    return numvertices.IsValue() && angle.IsValue() && width.IsValue() && height.IsValue();
}

ZRCommandElt ZRRegularPolygon::CmdSetNumVertices(ZRCommandArgList& args)
{
    if (args.nargs() == 1) {
        const int n = args[1];
        // A refused count leaves the old one in place. Counts 0 to 2 are accepted, although
        // Contains then finds no point inside.
        if (n >= 0 && n <= ZRSHAPE_MAX_REGPOLY_VERTICES)
            numvertices.SetValue(n);
        else
            zrerr().set("setnumvertices: %d vertices, the count must lie between 0 and %d\n", n,
                        ZRSHAPE_MAX_REGPOLY_VERTICES);
    }
    return ZRCommandElt();
}
