// The polygon shape, its vertices and its vertex list.
#include <cmath>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrplacement.h"
#include "zrcore/materials/zrpolyinside.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/materials/detail/zrshapeimpl.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

using namespace zrshape_detail;

namespace {

ZRObject* NewCMDPoint() { return new CMDPoint; }
ZRObject* NewPolygon() { return new ZRPolygon; }

// Vertex values are read once per operation, into a buffer on the stack
// for the usual small polygons.
class PointBuffer {
public:
    // The comma expression sizes heap_ before its data pointer is taken, so 32 vertices stay in
    // local_ and 33 go to the heap. Hand a buffer on by reference, as BoundsOf takes it: a
    // member-wise copy would keep pointing into its source.
    explicit PointBuffer(int n) : n_(n), p_(n <= kLocal ? local_ : (heap_.resize(static_cast<size_t>(n)), heap_.data()))
    {}
    PointT<double>* data() { return p_; }
    const PointT<double>& operator[](int i) const { return p_[i]; }
    int size() const { return n_; }

private:
    static constexpr int kLocal = 32;
    int n_;
    PointT<double> local_[kLocal];
    std::vector<PointT<double>> heap_;
    // Must stay declared after heap_: members are initialised in declaration order, and the
    // initialiser of p_ resizes heap_.
    PointT<double>* p_;
};

// The box grows from the first vertex, not from the origin, so a polygon lying elsewhere gets a
// tight box. y1 is the upper side and y2 the lower, as getSize relies on. No vertices give a box
// of no size at the origin.
RectT<double> BoundsOf(const PointBuffer& v)
{
    if (v.size() == 0) return RectT<double>(0, 0, 0, 0);
    RectT<double> r(v[0].x, v[0].y, v[0].x, v[0].y);
    for (int i = 1; i < v.size(); ++i) zrAccumulatePoint(r, v[i]);
    return r;
}

}  // namespace

zrClassInfo CMDPoint::cinfo_CMDPoint("CMDPoint", &ZRObject::cinfo_ZRObject, nullptr, NewCMDPoint);
zrClassInfo ZRPolygon::cinfo_ZRPolygon("ZRPolygon", &ZRShape::cinfo_ZRShape, nullptr, NewPolygon);

// ---------------------------------------------------------------- CMDPoint

CMDPoint::CMDPoint() : x(0.0), y(0.0), parent(nullptr) {}

CMDPoint::CMDPoint(double ax, double ay) : x(ax), y(ay), parent(nullptr) {}

CMDPoint::CMDPoint(const PointT<double>& p) : x(p.x), y(p.y), parent(nullptr) {}

// The parent has to be set before the assignment runs: operator= asks GetNameSpace, which goes
// through the parent, for the space the expressions are copied into.
CMDPoint::CMDPoint(const CMDPoint& other) : ZRObject(), x(0.0), y(0.0), parent(other.parent) { *this = other; }

CMDPoint::CMDPoint(const ZRObject* aParent, const CMDPoint& other) : ZRObject(), x(0.0), y(0.0), parent(aParent)
{
    *this = other;
}

// Copies the two coordinates and keeps this vertex's own parent, so the expressions go into the
// name space of the target's owner, not the source's. A vertex without a parent passes a null
// space.
CMDPoint& CMDPoint::operator=(const CMDPoint& other)
{
    if (&other == this) return *this;
    zrNameSpace* ns = GetNameSpace();
    x.CopyFrom(ns, other.x);
    y.CopyFrom(ns, other.y);
    return *this;
}

void CMDPoint::CopyFrom(zrNameSpace* ns, const CMDPoint& other)
{
    x.CopyFrom(ns, other.x);
    y.CopyFrom(ns, other.y);
}

zrClassInfo* CMDPoint::getClassInfo() const { return &cinfo_CMDPoint; }

CMDPoint::~CMDPoint() = default;

zrNameSpace* CMDPoint::GetNameSpace() { return parent ? const_cast<ZRObject*>(parent)->GetNameSpace() : nullptr; }

bool CMDPoint::EqualsTo(const ZRObject& other) const
{
    const CMDPoint& o = static_cast<const CMDPoint&>(other);
    return x == o.x && y == o.y;
}

void CMDPoint::OnPublish()
{
    ZRObject::OnPublish();
    const ZRString xHelp = ZRString("x coordinate in ") + zrMicronsString;
    const ZRString yHelp = ZRString("y coordinate in ") + zrMicronsString;
    PublishContainerParameter<double> cx(x);
    PublishObj("x", cx, xHelp.Chars(), false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishContainerParameter<double> cy(y);
    PublishObj("y", cy, yHelp.Chars(), false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- CMDPointList

CMDPointList::CMDPointList(const CMDPointList& other) : List<CMDPoint>(), parent(other.parent)
{
    // The base append is called by name because CMDPointList::append would first rebind the vertex
    // to this list's parent, whereas a copied list keeps the parents of the source's vertices.
    for (List_element<CMDPoint>* e = other.first_element(); e; e = e->next) List<CMDPoint>::append(e->value);
}

CMDPointList& CMDPointList::operator=(const CMDPointList& other)
{
    if (&other == this) return *this;
    // Element by element, each copy with its source's parent.
    unalloc();
    for (List_element<CMDPoint>* e = other.first_element(); e; e = e->next) List<CMDPoint>::append(e->value);
    parent = other.parent;
    return *this;
}

CMDPointList::~CMDPointList() = default;

void CMDPointList::insert(int idx, const CMDPoint& v)
{
    CMDPoint t(parent, v);  // rebinds v's expressions in the owner's name space
    List<CMDPoint>::insert(idx, t);
}

void CMDPointList::append(const CMDPoint& v)
{
    CMDPoint t(parent, v);
    List<CMDPoint>::append(t);
}

void CMDPointList::SetParent(const ZRObject* p)
{
    parent = p;
    for (List_element<CMDPoint>* e = first_element(); e; e = e->next) e->value.SetParent(p);
}

// ---------------------------------------------------------------- ZRPolygon

ZRPolygon::ZRPolygon() : ZRShape(ZRSHAPE_POLYGON)
{
    // The default shape is a trapezoid, two units high at x = 0 and one at x = 2. Code that fills
    // a new ZRPolygon itself, such as newCopy and CreateRotatedShape, must empty plist first, or
    // these four vertices would precede its own.
    plist.append(CMDPoint(0, -1));
    plist.append(CMDPoint(0, 1));
    plist.append(CMDPoint(2, 0.5));
    plist.append(CMDPoint(2, -0.5));
}

ZRPolygon::ZRPolygon(const ZRPolygon& other) : ZRShape(other), plist(other.plist) {}

ZRPolygon& ZRPolygon::operator=(const ZRPolygon& other)
{
    if (&other == this) return *this;
    ZRShape::operator=(other);
    plist = other.plist;
    return *this;
}

void ZRPolygon::CopyFrom(zrNameSpace* ns, const ZRPolygon& other)
{
    if (&other == this) return;
    ::SetNameSpace(this, ns);
    // The list is brought to the source's length and then overwritten in place. Going from 5
    // vertices to 3 erases number 5, then number 4.
    const int n = other.plist.size();
    while (plist.size() > n) plist.erase(plist.size());
    while (plist.size() < n) plist.List<CMDPoint>::append(CMDPoint());
    int i = 1;
    for (List_element<CMDPoint>* e = other.plist.first_element(); e; e = e->next, ++i) plist[i].CopyFrom(ns, e->value);
}

zrClassInfo* ZRPolygon::getClassInfo() const { return &cinfo_ZRPolygon; }

ZRPolygon::~ZRPolygon() = default;

void ZRPolygon::OnPublish()
{
    ZRShape::OnPublish();
    {
        PublishContainerList<CMDPoint> c(plist);
        PublishObj("plist", c, "list of vertex coords", false, nullptr, nullptr, 0, "insertpoint", "removepoint",
                   nullptr);
    }
    ZRPolygon* self = this;
    zrPublishCommand<&ZRPolygon::CmdNPoints>(self, "npoints", "number of vertices");
    zrPublishCommand<&ZRPolygon::CmdInsertPoint>(
        self, "insertpoint",
        "(idx, x, y): insert point into the polygon at place idx in point list, with offset (x,y)");
    zrPublishCommand<&ZRPolygon::CmdRemovePoint>(self, "removepoint",
                                                 "(idx): remove point from the polygon at place idx in point list");
}

void ZRPolygon::SetParent(const ZRObject* p)
{
    // Both must change together: a vertex finds its name space through its own parent pointer, not
    // through the polygon.
    parent = p;
    plist.SetParent(p);
}

// out needs room for plist.size() points. They are written in list order, which SetToWeighted and
// Expand rely on when they store results by position.
void ZRPolygon::Points(PointT<double>* out) const
{
    int i = 0;
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next) out[i++] = e->value.GetPoint();
}

bool ZRPolygon::operator==(const ZRShape& other) const
{
    if (other.getTypeInt() != ZRSHAPE_POLYGON) return false;
    const ZRPolygon& o = static_cast<const ZRPolygon&>(other);
    // With equal lengths settled, the loop reaches the end of both lists together. Vertices are
    // compared by position, so the same outline started at another vertex counts as different.
    if (o.plist.size() != plist.size()) return false;
    List_element<CMDPoint>* a = plist.first_element();
    List_element<CMDPoint>* b = o.plist.first_element();
    for (; a && b; a = a->next, b = b->next)
        if (!(a->value.x == b->value.x) || !(a->value.y == b->value.y)) return false;
    return true;
}

ZRShape* ZRPolygon::newCopy(zrNameSpace* ns) const
{
    zrNameSpace* space = CopySpace(*this, ns);
    ZRPolygon* p = new ZRPolygon;
    p->plist.unalloc();
    InitCopy(*p, space);
    p->SetParent(parent);
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next) {
        // The vertex is appended blank and filled in place, which puts its expressions straight
        // into the target space.
        p->plist.List<CMDPoint>::append(CMDPoint());
        CMDPoint& v = p->plist.last_cpt();
        v.SetParent(parent);
        v.CopyFrom(space, e->value);
    }
    return p;
}

CheckSum ZRPolygon::GetCheckSum() const
{
    CheckSum c;
    // The class name keeps shapes of different kinds with equal numbers apart. Coordinates enter
    // as evaluated values, so a changed variable behind an expression changes the sum although the
    // definition text stays the same.
    c.Append(getClassInfo()->name);
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next) {
        c.Append(e->value.x.GetValue());
        c.Append(e->value.y.GetValue());
    }
    return c;
}

ZRString ZRPolygon::getDefString() const
{
    ZRString s("POLYGON(");
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next) {
        s += e->value.x.Write();
        s += ",";
        s += e->value.y.Write();
        if (e->next) s += ",";
    }
    s += ")";
    return s;
}

ZRString ZRPolygon::getDefStringComment() const { return ZRString("point1x, point1y, point2x, point2y, ..."); }

bool ZRPolygon::ParseString(const char* args)
{
    zrNameSpace* ns = GetNameSpace();
    // The old vertices go before anything is read, so a failed or cancelled parse leaves an empty
    // list, neither a partly read one nor the former one.
    plist.unalloc();
    const char* p = args ? args : "";
    while (*p == ' ') ++p;
    while (*p) {
        if (zrerr().getErrNoRef() == ZRERR_CANCEL) {
            plist.unalloc();
            return false;
        }
        plist.append(CMDPoint(0, 0));
        CMDPoint& v = plist.last_cpt();
        bool ok = ReadValue(ns, p, v.x);
        SkipPastComma(p);
        if (ok && *p)
            ok = ReadValue(ns, p, v.y);
        else
            ok = false;
        if (!ok) {
            SyntaxErr("Invalid polygon parameters: %s\n   required format: %s\n", zrShapeMessageText(args).Chars(),
                      getDefStringComment().Chars());
            plist.unalloc();
            return false;
        }
        SkipPastComma(p);
        while (*p == ' ') ++p;
    }
    // The count is tested once the text is used up: "0,0,1,1" reads without error but makes just
    // two vertices and is refused.
    if (plist.size() >= 3) return true;
    SyntaxErr("Invalid polygon parameters: %s\n   polygons must have at least three points\n",
              zrShapeMessageText(args).Chars());
    plist.unalloc();
    return false;
}

void ZRPolygon::SetToWeighted(const ZRShape& a, const ZRShape& b, const WeightType& w)
{
    const int n = plist.size();
    // The classes are compared before the casts, and the test stops at the first mismatch, so
    // plist is not read from another kind of shape. This polygon must already have the operands'
    // vertex count; on a mismatch it stays unchanged.
    if (getClassInfo() != a.getClassInfo() || getClassInfo() != b.getClassInfo() ||
        static_cast<const ZRPolygon&>(a).plist.size() != n || static_cast<const ZRPolygon&>(b).plist.size() != n) {
        zrerr().set("Cannot create weighted shape  - incompatible geometry\n");
        return;
    }
    if (n == 0) return;
    // Both operands are read before anything is written: either may be this.
    PointBuffer pa(n), pb(n);
    static_cast<const ZRPolygon&>(a).Points(pa.data());
    static_cast<const ZRPolygon&>(b).Points(pb.data());
    int i = 0;
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next, ++i) {
        e->value.x.SetValue(weightedVal(pa[i].x, pb[i].x, w.xWeight));
        e->value.y.SetValue(weightedVal(pa[i].y, pb[i].y, w.yWeight));
    }
}

bool ZRPolygon::Contains(const PointT<double>& p) const
{
    PointBuffer v(plist.size());
    Points(v.data());
    const RectT<double> r = BoundsOf(v);
    // A cheap refusal before the exact test, with the left and lower sides in and the right and
    // upper sides out: for the default polygon (0, 0) goes on and (2, 0) does not. The box of an
    // empty polygon refuses any finite point.
    if (p.x < r.x1 || p.x >= r.x2 || p.y < r.y2 || p.y >= r.y1) return false;
    return zrpolyinside_detail::ContainsExact(v.data(), v.size(), p);
}

bool ZRPolygon::Contains(const PointT<double>& p, double tol) const
{
    // A negative tolerance selects the exact test here; the form with onEdge passes it on to
    // ContainsTol instead.
    if (tol < 0) return Contains(p);
    bool onEdge;
    return Contains(p, tol, onEdge);
}

bool ZRPolygon::Contains(const PointT<double>& p, double tol, bool& onEdge) const
{
    onEdge = false;
    PointBuffer v(plist.size());
    Points(v.data());
    const RectT<double> r = BoundsOf(v);
    // The clamped value serves the box alone, which a negative one would shrink; ContainsTol gets
    // tol as given. With tol = 0.1 the default polygon's box runs from x = -0.1 up to, but not
    // including, 2.1.
    const double t = tol < 0 ? 0 : tol;
    if (p.x < r.x1 - t || p.x >= r.x2 + t || p.y < r.y2 - t || p.y >= r.y1 + t) return false;
    bool onVertex = false, edge = false;
    const bool inside = zrpolyinside_detail::ContainsTol(v.data(), v.size(), p, tol, onVertex, edge);
    onEdge = onVertex || edge;
    return inside;
}

void ZRPolygon::getSize(double& w, double& h) const
{
    const RectT<double> r = getBoundingRect();
    w = r.x2 - r.x1;
    h = r.y1 - r.y2;
}

RectT<double> ZRPolygon::getBoundingRect() const
{
    PointBuffer v(plist.size());
    Points(v.data());
    return BoundsOf(v);
}

RectT<double> ZRPolygon::getBoundingRectWithPlacement(const ZRPlacement& pl) const
{
    const PointT<double> o = PlacementOrigin(pl);
    // Starting at the placement's origin makes the box contain that point even where no vertex
    // reaches it, unlike getBoundingRect.
    RectT<double> r(o.x, o.y, o.x, o.y);
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next)
        zrAccumulatePoint(r, pl.ToAbs(e->value.GetPoint()));
    return r;
}

// The radius is measured from the shape's own origin, not from its middle. Squares are compared
// and one root is taken at the end: the default polygon has the squared distances 1 and 4.25,
// which gives about 2.06.
double ZRPolygon::getBoundingCircle() const
{
    double m = 0;
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next) {
        const PointT<double> p = e->value.GetPoint();
        const double r2 = p.x * p.x + p.y * p.y;
        if (r2 > m) m = r2;
    }
    return std::sqrt(m);
}

double ZRPolygon::GetMinLinearDimension() const { return 0; }

void ZRPolygon::setSize(double w, double h)
{
    if (plist.size() == 0) return;
    double W, H;
    getSize(W, H);
    W = std::fabs(W);
    H = std::fabs(H);
    // An axis without extent cannot be scaled to a size: it stays as it is.
    const bool scaleX = !DoubleIsZero(W), scaleY = !DoubleIsZero(H);
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next) {
        // Scaling runs about the origin, so a polygon away from it moves as well: x from 2 to 4
        // set to width 4 becomes 4 to 8. The point is read whole before either coordinate is
        // written.
        const PointT<double> p = e->value.GetPoint();
        if (scaleX)
            e->value.x.SetValue(p.x * w / W);
        else
            e->value.x.SetValue(p.x);
        if (scaleY)
            e->value.y.SetValue(p.y * h / H);
        else
            e->value.y.SetValue(p.y);
    }
}

void ZRPolygon::Expand(double d)
{
    const int n = plist.size();
    if (n == 0) return;
    PointBuffer v(n);
    Points(v.data());
    zrpolyinside_detail::OffsetOutline(v.data(), n, d, v.data());
    int i = 0;
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next, ++i) {
        e->value.x.SetValue(v[i].x);
        e->value.y.SetValue(v[i].y);
    }
}

void ZRPolygon::Contract(double d) { Expand(-d); }

ZRShape* ZRPolygon::CreateRotatedShape(double angle) const
{
    // A full turn is a plain copy, which keeps the expressions. The shift by 180 moves the
    // comparison away from the jump between 360 and 0: an angle of 360 becomes 540 and folds to
    // 180.
    if (DoublesAreEqual(zrLimitAngle(angle + 180, 360), 180))
        return newCopy(const_cast<ZRPolygon*>(this)->GetNameSpace());
    const double th = angle * M_PI / 180, c = std::cos(th), s = std::sin(th);
    ZRPolygon* p = new ZRPolygon;
    p->plist.unalloc();
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next) {
        const PointT<double> q = e->value.GetPoint();
        // Turns counter-clockwise about the origin: 90 degrees take (1, 0) to (0, 1). The new
        // shape holds evaluated numbers and belongs to the caller.
        p->plist.append(CMDPoint(q.x * c - q.y * s, q.y * c + q.x * s));
    }
    return p;
}

bool ZRPolygon::AreAllParametersValues() const
{
    for (List_element<CMDPoint>* e = plist.first_element(); e; e = e->next)
        if (!e->value.x.IsValue() || !e->value.y.IsValue()) return false;
    return true;
}

// ---- commands

ZRCommandElt ZRPolygon::CmdNPoints(ZRCommandArgList&)
{
    ZRCommandElt r;
    r.Init(new int(plist.size()), ZRCMD_INT, true, true, 0, nullptr, nullptr, nullptr);
    return r;
}

ZRCommandElt ZRPolygon::CmdInsertPoint(ZRCommandArgList& args)
{
    if (args.nargs() < 1) return ZRCommandElt();
    const int idx = args[1];
    double x = 0, y = 0;
    if (args.nargs() >= 3) {
        x = args[2];
        y = args[3];
    }
    // The error state is tested after the arguments are converted, so a failed conversion inserts
    // nothing. With four vertices idx 5 appends and 6 is refused. x and y count as a pair: without
    // both, the vertex goes to (0, 0).
    if (zrerr() || idx < 1 || idx > plist.size() + 1) return ZRCommandElt();
    plist.insert(idx, CMDPoint(x, y));
    return ZRCommandEltRef(plist[idx]);
}

ZRCommandElt ZRPolygon::CmdRemovePoint(ZRCommandArgList& args)
{
    if (args.nargs() >= 1) {
        const int idx = args[1];
        // An index out of range is ignored without a message. No minimum is kept, so the list can
        // fall below the three vertices ParseString demands, down to none, and the other methods
        // have to cope with that.
        if (!zrerr() && idx >= 1 && idx <= plist.size()) plist.erase(idx);
    }
    return ZRCommandElt();
}
