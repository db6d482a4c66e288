// The shape base, the definition-text parser, the shape holder, and the two
// axis-aligned kinds (rectangle and ellipse).
#include "zrcore/materials/zrshape.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrplacement.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/materials/detail/zrshapeimpl.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

namespace {

ZRObject* NewRectangle() { return new ZRRectangle; }
ZRObject* NewEllipse() { return new ZREllipse; }

}  // namespace

// The address of such a record is the identity of its class: getClassInfo returns it and WeightBox
// compares these pointers. The name goes into the check sums.
zrClassInfo ZRShape::cinfo_ZRShape("ZRShape", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
zrClassInfo ZRRectangle::cinfo_ZRRectangle("ZRRectangle", &ZRShape::cinfo_ZRShape, nullptr, NewRectangle);
zrClassInfo ZREllipse::cinfo_ZREllipse("ZREllipse", &ZRShape::cinfo_ZRShape, nullptr, NewEllipse);

// ---------------------------------------------------------------- helpers shared by the kinds

ZRString zrShapeMessageText(const char* text)
{
    if (!text) return ZRString("");
    const size_t n = std::strlen(text);
    if (n <= static_cast<size_t>(ZRSHAPE_MSG_TEXT)) return ZRString(text);
    ZRString s(text, ZRSHAPE_MSG_TEXT);
    s += "...";
    return s;
}

namespace zrshape_detail {

// ZRNS_OWN stands for the name space of the source, which may be that of its parent; any other
// value is passed on as it is.
zrNameSpace* CopySpace(const ZRShape& source, zrNameSpace* ns)
{
    if (ns == ZRNS_OWN) ns = const_cast<ZRShape&>(source).GetNameSpace();
    return ns;
}

void InitCopy(ZRShape& copy, zrNameSpace* space) { copy.SetNameSpace(zrIsNameSpace(space) ? space : nullptr); }

// Moves p behind the next comma, or to the end of the text when there is none. It is called with p
// already past a value, so a comma inside a quoted expression such as "max(a,1)" is not found;
// other characters before the comma are skipped unread.
bool SkipPastComma(const char*& p)
{
    const char* c = std::strchr(p, ',');
    if (!c) {
        p += std::strlen(p);
        return false;
    }
    p = c + 1;
    return true;
}

namespace {

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'; }

// The extent of the value at the front of p as the parameter reader takes
// it: blanks, then a quoted expression through its closing quote, a
// bracketed value through its ")" or a run of number characters.  A value
// that is none of these keeps its first character, so that the reader
// refuses it as it would in the whole text.
const char* ValueEnd(const char* p)
{
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return p;
    if (*p == '"' || *p == '(') {
        const char* q = std::strchr(p + 1, *p == '"' ? '"' : ')');
        return q ? q + 1 : p + std::strlen(p);
    }
    const char* q = p;
    while (IsNumberChar(*q)) ++q;
    return q == p ? p + 1 : q;
}

// Cuts one value out of the text and reads it on its own; p moves past it even when the read
// fails. A plain number must be finite, while for a variable or an undefined parameter the value
// is not looked at.
template <class T>
bool ReadOne(zrNameSpace* ns, const char*& p, zrParameter<T>& out)
{
    const char* end = ValueEnd(p);
    ZRString value(p, static_cast<int>(end - p));
    p = end;
    // The shape's reader names the parameters and their form itself.
    const zrQuietFieldRead quiet;
    if (!out.Read(ns, value)) return false;
    return out.GetVariable() || out.IsUndefined() || std::isfinite(static_cast<double>(out.GetValue()));
}

}  // namespace

bool ReadValue(zrNameSpace* ns, const char*& p, zrParameter<double>& out) { return ReadOne(ns, p, out); }
bool ReadValue(zrNameSpace* ns, const char*& p, zrParameter<int>& out) { return ReadOne(ns, p, out); }

// Reads the optional integer, then the doubles; without first, nDoubles must be at least 1. Too
// few values fail: "10," ends behind the comma. Text after the last value is ignored. Each value
// goes straight into its parameter, so a failure leaves the earlier ones already changed.
bool ReadParameters(zrNameSpace* ns, const char* args, zrParameter<double>* const* doubles, int nDoubles,
                    zrParameter<int>* first)
{
    const char* p = args ? args : "";
    int k = 0;
    bool ok = first ? ReadValue(ns, p, *first) : ReadValue(ns, p, *doubles[k++]);
    while (ok && k < nDoubles) {
        if (!SkipPastComma(p) || !*p) return false;
        ok = ReadValue(ns, p, *doubles[k++]);
    }
    return ok;
}

void AppendParameter(ZRString& out, const ZRString& text, bool last)
{
    out += text;
    out += last ? ")" : ",";
}

// The shift by half a period puts exact multiples in the middle of the reduced range and not at
// its wrap, where rounding could throw them to either end. For 90 the sum 135 reduces to 45 and
// matches; 30 gives 75 and does not. IsHalfTurn works alike: 180 gives 270, reduced to 90.
bool IsQuarterTurn(double angle) { return DoublesAreEqual(zrLimitAngle(angle + 45, 90), 45); }
bool IsHalfTurn(double angle) { return DoublesAreEqual(zrLimitAngle(angle + 90, 180), 90); }

PointT<double> PlacementOrigin(const ZRPlacement& pl) { return pl.ToAbs(PointT<double>(0, 0)); }

}  // namespace zrshape_detail

using namespace zrshape_detail;

// Grows r to take in p. y1 is the upper and y2 the lower bound, and r must already hold a point,
// as the bounds only move outwards.
void zrAccumulatePoint(RectT<double>& r, const PointT<double>& p)
{
    if (p.x < r.x1) r.x1 = p.x;
    if (p.x > r.x2) r.x2 = p.x;
    if (p.y > r.y1) r.y1 = p.y;
    if (p.y < r.y2) r.y2 = p.y;
}

// ---------------------------------------------------------------- ZRShape

ZRShape::ZRShape() : type(-1), parent(nullptr) {}

ZRShape::ZRShape(int aType) : type(aType), parent(nullptr) {}

ZRShape::ZRShape(const ZRShape& other) : ZRObject(other), type(other.type), parent(other.parent) {}

// Only the type is taken over. The parent and name space of the target stay, whereas the copy
// constructor takes the parent too.
ZRShape& ZRShape::operator=(const ZRShape& other)
{
    type = other.type;
    return *this;
}

zrClassInfo* ZRShape::getClassInfo() const { return &cinfo_ZRShape; }

ZRShape::~ZRShape() = default;

// A parent's name space wins over the shape's own, so setting one on a shape with a parent does
// not change what this returns.
zrNameSpace* ZRShape::GetNameSpace()
{
    if (parent) return const_cast<ZRObject*>(parent)->GetNameSpace();
    return mNameSpace;
}

void ZRShape::OnPublish()
{
    ZRObject::OnPublish();
    PublishVar("type", type, "type of shape", true);
    zrPublishCommand<&ZRShape::CmdSetSize>(this, "setSize", "( width, height ): set size of the shape");
}

// The parent is borrowed: the shape does not delete it, and it must stay alive as long as it is
// set, since GetNameSpace calls into it.
void ZRShape::SetParent(const ZRObject* p) { parent = p; }

// The arguments count from 1. With any number other than two the sizes stay as they are and
// nothing is reported.
ZRCommandElt ZRShape::CmdSetSize(ZRCommandArgList& args)
{
    if (args.nargs() == 2) {
        const double w = args[1];
        const double h = args[2];
        setSize(w, h);
    }
    return ZRCommandElt();
}

// Makes a shape from text such as RECTANGLE(10,4). The keyword picks the class, and what stands
// between its brackets goes to ParseString. The caller owns the shape; null means that the text
// was not understood.
ZRShape* ZRShape::ParseShape(zrNameSpace* ns, const char* text)
{
    if (!text) return nullptr;
    while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
    const char* open = std::strchr(text, '(');
    if (!open) return nullptr;
    // Brackets inside a quoted expression are the expression's own: a
    // written "max(a,1)" or "a)" must not end the argument list.
    const char* p = open + 1;
    int depth = 1;
    bool quoted = false;
    for (; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            if (--depth == 0) break;
        }
    }
    // For RECTANGLE("max(a,1)",4) the quoted brackets are passed over and args is "max(a,1)",4
    // with its quotes. A list that is not closed runs to the end of the text.
    const ZRString args(open + 1, static_cast<int>(p - (open + 1)));
    if (args.Empty()) return nullptr;

    ZRShape* shape = nullptr;
    // The bracket is part of the comparison, so the keyword must be in capitals and directly
    // followed by it: "ELLIPSE (2,1)" matches nothing.
    if (std::strncmp(text, "ELLIPSE(", 8) == 0)
        shape = new ZREllipse;
    else if (std::strncmp(text, "RECTANGLE(", 10) == 0)
        shape = new ZRRectangle;
    else if (std::strncmp(text, "POLYGON(", 8) == 0)
        shape = new ZRPolygon;
    else if (std::strncmp(text, "REGPOLY(", 8) == 0)
        shape = new ZRRegularPolygon;
    if (!shape) return nullptr;
    // This has to come before ParseString, which reads the values in the shape's name space. With
    // ZRNS_OWN the shape keeps the one it was made with.
    if (ns != ZRNS_OWN) shape->SetNameSpace(zrIsNameSpace(ns) ? ns : nullptr);
    if (shape->ParseString(args.Chars())) return shape;
    delete shape;
    return nullptr;
}

// ---------------------------------------------------------------- ZRShapeContainer

ZRShapeContainer::ZRShapeContainer(const ZRShapeContainer& other) : shape(nullptr) { *this = other; }

ZRShapeContainer::~ZRShapeContainer() { delete shape; }

// The new shape is made before the old one goes, so that a source inside
// the held shape (or the holder itself) is still alive while it is copied.
void ZRShapeContainer::Hold(ZRShape* s)
{
    ZRShape* old = shape;
    shape = s;
    if (old != s) delete old;
}

void ZRShapeContainer::SetShape(const ZRShape& s, zrNameSpace* ns) { Hold(s.newCopy(ns)); }

namespace {

// The measure of parsefunc for a definition holding quoted expressions,
// whose brackets and blanks are the expression's own: the characters
// through the bracket that closes the argument list, 0 when the brackets do
// not balance or a blank stands outside them.
int QuotedDefinitionEnd(const char* text)
{
    int pos = 0;
    while (text[pos] && static_cast<signed char>(text[pos]) <= 32) ++pos;
    int depth = 0;
    bool opened = false, quoted = false;
    while (text[pos]) {
        const char c = text[pos++];
        if (c == '"') quoted = !quoted;
        if (quoted || c == '"') continue;
        if (c == ' ' && depth <= 0) return 0;
        if (c == '(') {
            opened = true;
            ++depth;
        } else if (c == ')' && --depth <= 0 && opened) {
            // pos is already behind the bracket and so is the count itself: RECTANGLE("a",2) gives
            // 16, whatever follows it.
            return pos;
        }
    }
    return depth == 0 ? pos : 0;
}

}  // namespace

int ZRShapeContainer::SetShape(zrNameSpace* ns, const char* text)
{
    const int end = !text                    ? 0
                    : std::strchr(text, '"') ? QuotedDefinitionEnd(text)
                                             : parsefunc(text, nullptr, nullptr, 0);
    // The old shape goes before the parse, so text must not belong to it, and a failure leaves the
    // holder empty.
    Hold(nullptr);
    Hold(ZRShape::ParseShape(ns, text));
    if (!shape) {
        lprintf("syntax error in line %s\n", zrShapeMessageText(text).Chars());
        return 0;
    }
    return end;
}

ZRShapeContainer& ZRShapeContainer::operator=(const ZRShapeContainer& other)
{
    if (&other == this) return *this;
    Hold(other.shape ? other.shape->newCopy(ZRNS_OWN) : nullptr);
    return *this;
}

void ZRShapeContainer::CopyFrom(zrNameSpace* ns, const ZRShapeContainer& other)
{
    Hold(other.shape ? other.shape->newCopy(ns) : nullptr);
}

// ---------------------------------------------------------------- rectangle and ellipse

namespace {

// What the rectangle and the ellipse share, over their two parameters.
struct ShapeBox {
    const zrParameter<double>& width;
    const zrParameter<double>& height;
    double a() const { return width.GetValue() / 2; }
    double b() const { return height.GetValue() / 2; }
};

bool ReadBox(ZRShape& shape, zrParameter<double>& width, zrParameter<double>& height, const char* args,
             const char* kindName)
{
    zrParameter<double>* params[2] = {&width, &height};
    if (ReadParameters(shape.GetNameSpace(), args, params, 2, nullptr)) return true;
    SyntaxErr("Invalid %s parameters: %s\n   required format: %s\n", kindName, zrShapeMessageText(args).Chars(),
              shape.getDefStringComment().Chars());
    return false;
}

// The keyword brings its own opening bracket: "RECTANGLE(" with 10 and 4 gives RECTANGLE(10,4),
// the form that ParseShape takes.
ZRString WriteBox(const char* keyword, const zrParameter<double>& width, const zrParameter<double>& height)
{
    ZRString s(keyword);
    AppendParameter(s, width.Write(), false);
    AppendParameter(s, height.Write(), true);
    return s;
}

// The class name is part of the sum, to tell an ellipse from a rectangle of equal size. The
// current values count, not the way they are written, so an expression and a number of the same
// value give the same sum.
CheckSum BoxCheckSum(const ZRShape& shape, const zrParameter<double>& width, const zrParameter<double>& height)
{
    CheckSum c;
    c.Append(shape.getClassInfo()->name);
    c.Append(width.GetValue());
    c.Append(height.GetValue());
    return c;
}

// Both operands must be of this shape's class; the sizes are read before
// anything is written, so that an operand may be the shape itself.
template <class S>
void WeightBox(S& self, const ZRShape& a, const ZRShape& b, const WeightType& w)
{
    // This check makes the casts below valid. On a mismatch the error is recorded and the shape
    // keeps its sizes.
    if (self.getClassInfo() != a.getClassInfo() || self.getClassInfo() != b.getClassInfo()) {
        zrerr().set("Cannot created weighted shape  - incompatible geometry\n");
        return;
    }
    const S& sa = static_cast<const S&>(a);
    const S& sb = static_cast<const S&>(b);
    const double wv = weightedVal(sa.width.GetValue(), sb.width.GetValue(), w.xWeight);
    const double hv = weightedVal(sa.height.GetValue(), sb.height.GetValue(), w.yWeight);
    self.width.SetValue(wv);
    self.height.SetValue(hv);
}

double MinOf(const zrParameter<double>& width, const zrParameter<double>& height)
{
    const double w = width.GetValue(), h = height.GetValue();
    return h < w ? h : w;
}

// The arguments are half sizes and the order is left, top, right, bottom: a box 4 by 2 gives -2,
// 1, 2, -1.
RectT<double> CentredRect(double a, double b) { return RectT<double>(-a, b, a, -b); }

void PublishBox(ZRObject& o, zrParameter<double>& width, zrParameter<double>& height, const char* kind)
{
    const ZRString wHelp = ZRString("width of ") + kind + " in " + zrMicronsString;
    const ZRString hHelp = ZRString("height of ") + kind + " in " + zrMicronsString;
    PublishContainerParameter<double> cw(width);
    o.PublishObj("width", cw, wHelp.Chars(), false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishContainerParameter<double> ch(height);
    o.PublishObj("height", ch, hHelp.Chars(), false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

}  // namespace

// ---- ZRRectangle

ZRRectangle::ZRRectangle() : ZRShape(ZRSHAPE_RECTANGLE), width(1.0), height(1.0) {}

ZRRectangle::ZRRectangle(const ZRRectangle& other) : ZRShape(other), width(other.width), height(other.height) {}

ZRRectangle& ZRRectangle::operator=(const ZRRectangle& other)
{
    ZRShape::operator=(other);
    width = other.width;
    height = other.height;
    return *this;
}

// The leading :: reaches the free function, which the member of the same name would hide. Type and
// parent stay as they are.
void ZRRectangle::CopyFrom(zrNameSpace* ns, const ZRRectangle& other)
{
    ::SetNameSpace(this, ns);
    width.CopyFrom(ns, other.width);
    height.CopyFrom(ns, other.height);
}

zrClassInfo* ZRRectangle::getClassInfo() const { return &cinfo_ZRRectangle; }

ZRRectangle::~ZRRectangle() = default;

void ZRRectangle::OnPublish()
{
    ZRShape::OnPublish();
    PublishBox(*this, width, height, "rectangle");
}

bool ZRRectangle::operator==(const ZRShape& other) const
{
    if (other.getTypeInt() != ZRSHAPE_RECTANGLE) return false;
    const ZRRectangle& o = static_cast<const ZRRectangle&>(other);
    return width == o.width && height == o.height;
}

// The name space is settled first, so that the parameters are copied into a real one and not into
// the marker ZRNS_OWN. The parent is carried over as well, so GetNameSpace of the copy still asks
// it. The caller owns the copy.
ZRShape* ZRRectangle::newCopy(zrNameSpace* ns) const
{
    zrNameSpace* space = CopySpace(*this, ns);
    ZRRectangle* r = new ZRRectangle;
    r->parent = parent;
    InitCopy(*r, space);
    r->width.CopyFrom(space, width);
    r->height.CopyFrom(space, height);
    return r;
}

CheckSum ZRRectangle::GetCheckSum() const { return BoxCheckSum(*this, width, height); }

ZRString ZRRectangle::getDefString() const { return WriteBox("RECTANGLE(", width, height); }

ZRString ZRRectangle::getDefStringComment() const { return ZRString("width, height"); }

bool ZRRectangle::ParseString(const char* args) { return ReadBox(*this, width, height, args, "rectangle"); }

void ZRRectangle::SetToWeighted(const ZRShape& a, const ZRShape& b, const WeightType& w) { WeightBox(*this, a, b, w); }

// Points on the edge belong to the rectangle. With a width of zero the line x = 0 is still inside;
// with a negative size nothing is.
bool ZRRectangle::Contains(const PointT<double>& p) const
{
    const ShapeBox box{width, height};
    return std::fabs(p.x) <= box.a() && std::fabs(p.y) <= box.b();
}

bool ZRRectangle::Contains(const PointT<double>& p, double tol) const
{
    const ShapeBox box{width, height};
    const double a = box.a(), b = box.b();
    const double x = std::fabs(p.x), y = std::fabs(p.y);
    return (x <= a || DoublesAreEqual(x, a, tol)) && (y <= b || DoublesAreEqual(y, b, tol));
}

bool ZRRectangle::Contains(const PointT<double>& p, double tol, bool& onEdge) const
{
    onEdge = false;
    if (!Contains(p, tol)) return false;
    const ShapeBox box{width, height};
    // This is meaningful only for points already found inside. For 4 by 2 the point (2, 5) matches
    // the half width but lies on the extension of the edge, and the test above has turned it away.
    onEdge = DoublesAreEqual(std::fabs(p.x), box.a(), tol) || DoublesAreEqual(std::fabs(p.y), box.b(), tol);
    return true;
}

void ZRRectangle::getSize(double& w, double& h) const
{
    w = width.GetValue();
    h = height.GetValue();
}

RectT<double> ZRRectangle::getBoundingRect() const
{
    const ShapeBox box{width, height};
    return CentredRect(box.a(), box.b());
}

RectT<double> ZRRectangle::getBoundingRectWithPlacement(const ZRPlacement& pl) const
{
    const ShapeBox box{width, height};
    const double a = box.a(), b = box.b();
    const PointT<double> o = PlacementOrigin(pl);
    if (DoubleIsZero(pl.angle.GetValue())) return RectT<double>(o.x - a, o.y + b, o.x + a, o.y - b);
    // The centre lies inside the turned rectangle, so starting from it does not enlarge the box.
    // The corners are enough, since a rectangle has its extremes there, and their order does not
    // matter.
    RectT<double> r(o.x, o.y, o.x, o.y);
    const PointT<double> corners[4] = {{-a, -b}, {-a, b}, {a, -b}, {a, b}};
    for (const PointT<double>& c : corners) zrAccumulatePoint(r, pl.ToAbs(c));
    return r;
}

double ZRRectangle::getBoundingCircle() const
{
    const ShapeBox box{width, height};
    const double a = box.a(), b = box.b();
    return std::sqrt(a * a + b * b);
}

double ZRRectangle::GetMinLinearDimension() const { return MinOf(width, height); }

void ZRRectangle::setSize(double w, double h)
{
    width.SetValue(w);
    height.SetValue(h);
}

// d is added on every side, so each size grows by twice that: 4 by 2 with d = 0.5 becomes 5 by 3.
void ZRRectangle::Expand(double d)
{
    const double w = width.GetValue(), h = height.GetValue();
    setSize(w + 2 * d, h + 2 * d);
}

void ZRRectangle::Contract(double d) { Expand(-d); }

// A multiple of 90 degrees gives a rectangle again, with the sizes swapped at odd multiples: 4 by
// 2 turned by 90 is 2 by 4. Any other angle needs a polygon. The new shape belongs to the caller
// and is built from the current values, not from expressions behind them.
ZRShape* ZRRectangle::CreateRotatedShape(double angle) const
{
    const double w = width.GetValue(), h = height.GetValue();
    if (IsQuarterTurn(angle)) {
        ZRRectangle* r = new ZRRectangle;
        if (IsHalfTurn(angle))
            r->setSize(w, h);
        else
            r->setSize(h, w);
        return r;
    }
    const double a = w / 2, b = h / 2;
    const double th = angle * M_PI / 180, c = std::cos(th), s = std::sin(th);
    ZRPolygon* poly = new ZRPolygon;
    // The list is emptied first, so that the outline consists of the four corners alone. They run
    // counter-clockwise, and turning them keeps that.
    poly->plist.unalloc();
    const PointT<double> corners[4] = {{-a, -b}, {a, -b}, {a, b}, {-a, b}};
    for (const PointT<double>& q : corners) poly->plist.append(CMDPoint(q.x * c - q.y * s, q.x * s + q.y * c));
    return poly;
}

bool ZRRectangle::AreAllParametersValues() const { return width.IsValue() && height.IsValue(); }

// ---- ZREllipse

ZREllipse::ZREllipse() : ZRShape(ZRSHAPE_ELLIPSE), width(1.0), height(1.0) {}

ZREllipse::ZREllipse(const ZREllipse& other) : ZRShape(other), width(other.width), height(other.height) {}

ZREllipse& ZREllipse::operator=(const ZREllipse& other)
{
    ZRShape::operator=(other);
    width = other.width;
    height = other.height;
    return *this;
}

void ZREllipse::CopyFrom(zrNameSpace* ns, const ZREllipse& other)
{
    ::SetNameSpace(this, ns);
    width.CopyFrom(ns, other.width);
    height.CopyFrom(ns, other.height);
}

zrClassInfo* ZREllipse::getClassInfo() const { return &cinfo_ZREllipse; }

ZREllipse::~ZREllipse() = default;

void ZREllipse::OnPublish()
{
    ZRShape::OnPublish();
    PublishBox(*this, width, height, "ellipse");
}

bool ZREllipse::operator==(const ZRShape& other) const
{
    if (other.getTypeInt() != ZRSHAPE_ELLIPSE) return false;
    const ZREllipse& o = static_cast<const ZREllipse&>(other);
    return width == o.width && height == o.height;
}

ZRShape* ZREllipse::newCopy(zrNameSpace* ns) const
{
    zrNameSpace* space = CopySpace(*this, ns);
    ZREllipse* e = new ZREllipse;
    e->parent = parent;
    InitCopy(*e, space);
    e->width.CopyFrom(space, width);
    e->height.CopyFrom(space, height);
    return e;
}

CheckSum ZREllipse::GetCheckSum() const { return BoxCheckSum(*this, width, height); }

ZRString ZREllipse::getDefString() const { return WriteBox("ELLIPSE(", width, height); }

ZRString ZREllipse::getDefStringComment() const { return ZRString("width, height"); }

bool ZREllipse::ParseString(const char* args) { return ReadBox(*this, width, height, args, "ellipse"); }

void ZREllipse::SetToWeighted(const ZRShape& a, const ZRShape& b, const WeightType& w) { WeightBox(*this, a, b, w); }

bool ZREllipse::Contains(const PointT<double>& p) const
{
    const double w = width.GetValue(), h = height.GetValue();
    // A flat ellipse contains nothing, not even points on its axis, and this keeps zero out of the
    // divisions. In u and v the outline is the unit circle: for 4 by 2 the point (2, 0) gives 1
    // and is inside, while (2, 1) gives 2 and is not.
    if (DoubleIsZero(w) || DoubleIsZero(h)) return false;
    const double u = 2 * p.x / w, v = 2 * p.y / h;
    return u * u + v * v <= 1;
}

bool ZREllipse::Contains(const PointT<double>& p, double tol) const
{
    if (tol < 0) return Contains(p);
    if (Contains(p)) return true;
    // A point is accepted if a step of tol along x or y takes it inside, which reaches less far
    // off the axes. For a circle of radius 1 and tol 0.1, a point 1.09 from the centre passes on
    // the x axis but not on the diagonal.
    const PointT<double> n[4] = {{p.x + tol, p.y}, {p.x - tol, p.y}, {p.x, p.y + tol}, {p.x, p.y - tol}};
    for (const PointT<double>& q : n)
        if (Contains(q)) return true;
    return false;
}

bool ZREllipse::Contains(const PointT<double>& p, double tol, bool& onEdge) const
{
    onEdge = false;
    // With a negative tol the edge is only where r is exactly 1. Contains does not hand out r, so
    // it is worked out again here.
    if (tol < 0) {
        const double w = width.GetValue(), h = height.GetValue();
        if (DoubleIsZero(w) || DoubleIsZero(h)) return false;
        const double u = 2 * p.x / w, v = 2 * p.y / h;
        const double r = u * u + v * v;
        onEdge = r == 1;
        return r <= 1;
    }
    const PointT<double> n[4] = {{p.x + tol, p.y}, {p.x - tol, p.y}, {p.x, p.y + tol}, {p.x, p.y - tol}};
    int inside = 0;
    for (const PointT<double>& q : n)
        if (Contains(q)) ++inside;
    if (Contains(p)) {
        // An inside point is on the edge when some step leaves the ellipse, an outside one when
        // some step enters it. For a circle of radius 1 and tol 0.1, (0.95, 0) has one step out at
        // 1.05, so inside is 3. With tol 0 all steps equal p and onEdge stays false.
        onEdge = inside < 4;
        return true;
    }
    if (inside > 0) {
        onEdge = true;
        return true;
    }
    return false;
}

void ZREllipse::getSize(double& w, double& h) const
{
    w = width.GetValue();
    h = height.GetValue();
}

RectT<double> ZREllipse::getBoundingRect() const
{
    const ShapeBox box{width, height};
    return CentredRect(box.a(), box.b());
}

RectT<double> ZREllipse::getBoundingRectWithPlacement(const ZRPlacement& pl) const
{
    const ShapeBox box{width, height};
    const double a = box.a(), b = box.b();
    const PointT<double> o = PlacementOrigin(pl);
    const double phi = pl.angle.GetValue();
    if (DoubleIsZero(phi)) return RectT<double>(o.x - a, o.y + b, o.x + a, o.y - b);
    // The parameters at which the turned ellipse reaches its extreme x and y.
    const double th = phi * M_PI / 180, s = std::sin(th), c = std::cos(th);
    // These are the zeros of the derivatives of x = a cos t c - b sin t s and y = a cos t s + b
    // sin t c; the opposite extremes follow by symmetry. For a = 2, b = 1 and 90 degrees, t1 is
    // -90 and t2 is 0 degrees, giving half extents 1 and 2. The angle must have the same sense as
    // in pl.ToAbs.
    const double t1 = std::atan2(-s * b, c * a), t2 = std::atan2(c * b, s * a);
    const PointT<double> e1(a * std::cos(t1), b * std::sin(t1));
    const PointT<double> e2(a * std::cos(t2), b * std::sin(t2));
    RectT<double> r(o.x, o.y, o.x, o.y);
    zrAccumulatePoint(r, pl.ToAbs(e1));
    zrAccumulatePoint(r, pl.ToAbs(PointT<double>(-e1.x, -e1.y)));
    zrAccumulatePoint(r, pl.ToAbs(e2));
    zrAccumulatePoint(r, pl.ToAbs(PointT<double>(-e2.x, -e2.y)));
    return r;
}

double ZREllipse::getBoundingCircle() const
{
    const ShapeBox box{width, height};
    const double a = box.a(), b = box.b();
    // The larger half axis is the farthest reach; there are no corners beyond it as in the
    // rectangle, where half the diagonal counts.
    return a > b ? a : b;
}

double ZREllipse::GetMinLinearDimension() const { return MinOf(width, height); }

void ZREllipse::setSize(double w, double h)
{
    width.SetValue(w);
    height.SetValue(h);
}

// The outline moves by d at the ends of the axes. In between the distance differs unless the
// ellipse is a circle, as a curve at constant distance from an ellipse is not an ellipse.
void ZREllipse::Expand(double d)
{
    const double w = width.GetValue(), h = height.GetValue();
    setSize(w + 2 * d, h + 2 * d);
}

void ZREllipse::Contract(double d) { Expand(-d); }

// A circle looks the same at every angle and keeps its sizes; another ellipse can turn only by
// multiples of 90 degrees and stay upright. For the remaining angles the result is null, which the
// caller must expect, unlike with the rectangle and its polygon.
ZRShape* ZREllipse::CreateRotatedShape(double angle) const
{
    const double w = width.GetValue(), h = height.GetValue();
    if (DoublesAreEqual(w, h) || IsQuarterTurn(angle)) {
        ZREllipse* e = new ZREllipse;
        if (DoublesAreEqual(w, h) || IsHalfTurn(angle))
            e->setSize(w, h);
        else
            e->setSize(h, w);
        return e;
    }
    return nullptr;
}

bool ZREllipse::AreAllParametersValues() const { return width.IsValue() && height.IsValue(); }
