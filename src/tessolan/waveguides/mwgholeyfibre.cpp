/*
 * Models a fibre cross-section with a hexagonal lattice of holes in bulk material, and answers
 * queries about its geometry, materials and text form. Hole numbers run ring by ring outward, and
 * the centre hole comes last. GetHoleCentrePosition gives the regular lattice place, HoleGeometry
 * applies the overrides to it, and HoleOutline turns the result into points; outlines, circles,
 * drawn shapes and point lookup build on these. Overrides are owned raw pointers in a 1-based
 * list, searched from the front, so the first one for a hole counts. ParseString reads back the
 * field order that getDefString writes.
 */
#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/wgtext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrpolyinside.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrpublish.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

ZRObject* MakeOverride() { return new MWGHoleOverride; }

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && Blank(s[b])) ++b;
    while (e > b && Blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The fields of an argument text split at the commas that stand outside
// double quotes and outside brackets, so that "max(a,b)" or a quoted
// expression with commas stays one field.
std::vector<std::string> SplitFields(const std::string& args)
{
    // A text with n separating commas gives n + 1 fields, so an empty text gives one empty field
    // and "1,,2" gives three. The quotes stay in the fields. For example, 1,max(2,3),"a,b" splits
    // into 1, then max(2,3), then "a,b".
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (char c : args) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '(' || c == '[' || c == '{') ++depth;
            // The three kinds of bracket share one depth counter. A closing bracket without an
            // opening one leaves the depth at 0; below 0, no later comma could split until the
            // count came back up.
            if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
            if (c == ',' && depth == 0) {
                out.push_back(cur);
                cur.clear();
                continue;
            }
        }
        cur += c;
    }
    out.push_back(cur);
    return out;
}

// "NAME(args)" at the front of text: the characters through the closing
// bracket, 0 when there is no such call.
size_t SplitCall(const char* text, std::string& name, std::string& args)
{
    const char* p = text;
    return wgSplitCall(p, name, args) ? size_t(p - text) : 0;
}

// One whole field as a parameter / an integer; false when anything but
// blanks is left over.
template <class T>
bool ReadWholePar(zrNameSpace* ns, const std::string& field, zrParameter<T>& out)
{
    // The text left in s after Read is what tells a whole field from a partial one. The value goes
    // through v first, so out keeps its old content when the field is empty, unreadable or
    // followed by other text.
    const std::string t = Trim(field);
    if (t.empty()) return false;
    ZRString s(t.c_str());
    zrParameter<T> v;
    if (!v.Read(ns, s)) return false;
    for (const char* r = s.Chars(); *r; ++r)
        if (!Blank(*r)) return false;
    out.CopyFrom(ns, v);
    return true;
}

// Reads a decimal integer within lo..hi, both included. Without rest, only blanks may follow the
// number; with rest, the caller receives the position behind it and judges the remainder. That
// pointer points into field, so field must outlive its use. On failure out is left untouched.
bool ReadInt(const std::string& field, long lo, long hi, int& out, const char** rest = nullptr)
{
    const char* p = field.c_str();
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // end == p means that no digits were found. strtol saturates on overflow, so a number too long
    // for a long fails the range test when the limits are narrower than the type, as with the
    // limits of one million used below.
    if (end == p || v < lo || v > hi) return false;
    if (rest) {
        *rest = end;
    } else {
        for (const char* r = end; *r; ++r)
            if (!Blank(*r)) return false;
    }
    out = int(v);
    return true;
}

// Linear blend: w = 0 gives a and w = 1 gives b. For example, a = 2, b = 4 and w = 0.25 give 2.5.
double Mix(double a, double b, double w) { return a + (b - a) * w; }

// The result holds a plain number: only the values of a and b enter it, not the expressions they
// may have been given as.
zrParameter<double> MixPar(const zrParameter<double>& a, const zrParameter<double>& b, double w)
{
    return zrParameter<double>(Mix(a.GetValue(), b.GetValue(), w));
}

}  // namespace

// ============================================================ MWGHoleOverride

zrClassInfo MWGHoleOverride::cinfo_MWGHoleOverride("MWGHoleOverride", &ZRObject::cinfo_ZRObject, nullptr, MakeOverride);

// A radius of 0 means that the hole keeps the fibre's common radius, and offsets of 0 leave it on
// its lattice place, so these start values change no geometry.
MWGHoleOverride::MWGHoleOverride() : holeradius(0.0), holeoffsetx(0.0), holeoffsety(0.0) {}

// The base is default-constructed on purpose here: only the override's own fields come from o, not
// the state of its ZRObject part. Assignment below likewise leaves the base part alone. CopyFrom
// is the variant that also sets the name space.
MWGHoleOverride::MWGHoleOverride(const MWGHoleOverride& o)
    : ZRObject(),
      holeindex(o.holeindex),
      holeremoved(o.holeremoved),
      holeradius(o.holeradius),
      holeoffsetx(o.holeoffsetx),
      holeoffsety(o.holeoffsety)
{}

MWGHoleOverride& MWGHoleOverride::operator=(const MWGHoleOverride& o)
{
    if (this != &o) {
        holeindex = o.holeindex;
        holeremoved = o.holeremoved;
        holeradius = o.holeradius;
        holeoffsetx = o.holeoffsetx;
        holeoffsety = o.holeoffsety;
    }
    return *this;
}

MWGHoleOverride::~MWGHoleOverride() = default;
zrClassInfo* MWGHoleOverride::getClassInfo() const { return &cinfo_MWGHoleOverride; }

void MWGHoleOverride::CopyFrom(zrNameSpace* ns, const MWGHoleOverride& o)
{
    SetNameSpace(ns);
    // The space is read back after it has been set, so the parameters are copied into the one this
    // object really holds. Hence SetNameSpace must come before the copies.
    zrNameSpace* space = GetNameSpace();
    holeindex = o.holeindex;
    holeremoved = o.holeremoved;
    holeradius.CopyFrom(space, o.holeradius);
    holeoffsetx.CopyFrom(space, o.holeoffsetx);
    holeoffsety.CopyFrom(space, o.holeoffsety);
}

CheckSum MWGHoleOverride::GetCheckSum() const
{
    CheckSum s;
    s.Append(holeindex);
    s.Append(holeremoved ? 1 : 0);
    // Values are summed, not parameter texts, so two different expressions with equal values leave
    // the sum unchanged.
    s.Append(holeradius.GetValue());
    s.Append(holeoffsetx.GetValue());
    s.Append(holeoffsety.GetValue());
    return s;
}

void MWGHoleOverride::OnPublish()
{
    PublishVar("holeindex", holeindex, "index of atom hole", false);
    PublishVar("holeremoved", holeremoved, "flag, set to 1 when the according hole is removed", false);
    struct P {
        const char* name;
        zrParameter<double>* p;
        const char* text;
    } pars[] = {
        {"holeradius", &holeradius, "radius of atom hole"},
        {"holeoffsetx", &holeoffsetx, "x-direction offset of atom hole to its original position"},
        {"holeoffsety", &holeoffsety, "y-direction offset of atom hole to its original position"},
    };
    for (const P& e : pars) {
        PublishContainerParameter<double> c(*e.p);
        PublishObj(e.name, c, e.text, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
}

// ============================================================ MWGHoleyFibre

MWGHoleyFibre::MWGHoleyFibre()
    : holerix(1.0),
      holealpha(0.0),
      holeradius(0.1),
      latticeperiod(0.3),
      numrings(3),
      claddingradius(2.0),
      boundarydistance(0.5),
      roundingdiameter(0.05),
      hollowcorewallthickness(0.0),
      hollowcoreroundingdiameter(0.08)
{
    xalign = yalign = 1;
    nr = zrParameter<double>(1.45);
    alphaCM = zrParameter<double>(0.0);
}

MWGHoleyFibre::~MWGHoleyFibre() { ClearOverrides(); }

void MWGHoleyFibre::ClearOverrides()
{
    // The list holds bare pointers that this fibre owns, so the objects are deleted before the
    // list lets go of them. A pointer must therefore never sit in the lists of two fibres at once;
    // ParseString hands its overrides over with that in mind.
    for (int i = 1; i <= holeoverrides.size(); ++i) delete holeoverrides[i];
    holeoverrides.unalloc();
}

int MWGHoleyFibre::NumRings() const
{
    const int n = numrings.GetValue();
    // The parameter can hold any integer, so the geometry works with this clamped count: negative
    // values act as 0, large ones as MAX_RINGS. Use this method rather than numrings wherever
    // holes are counted or indexed.
    return n < 0 ? 0 : std::min<int>(n, MAX_RINGS);
}

bool MWGHoleyFibre::CheckRings() const { return zrCheckBound(zrBoundOf(numrings, "numrings", 0, MAX_RINGS)); }

void MWGHoleyFibre::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    const zrBound rings = zrBoundOf(numrings, "numrings", 0, MAX_RINGS);
    // A value for numrings is checked against its bound before it is stored; whatever
    // zrStoreBounded does not take goes on to the base class.
    if (!zrStoreBounded(elt, value, name, &rings, 1)) MWGShape::SetParam(elt, value, name);
}

int MWGHoleyFibre::NumHoles() const
{
    // Ring k has 6k holes, so n rings have 3n(n+1), and the centre hole adds one. Three rings give
    // 6 + 12 + 18 + 1 = 37, and no rings still leave the centre hole.
    const int n = NumRings();
    return 3 * n * (n + 1) + 1;
}

bool MWGHoleyFibre::HasHollowCore() const { return hollowcorewallthickness.GetValue() > 0; }

// Subshape 1 is the bulk and hole h is subshape h + 1. With a hollow core the centre hole takes
// two subshapes instead, the wall at N - 1 and the core at N. Three rings thus give 38 subshapes,
// or 39 with a hollow core.
int MWGHoleyFibre::GetNumSubShapes() const { return NumHoles() + (HasHollowCore() ? 2 : 1); }

// Returns the first override in list order, so later ones for the same hole have no effect here.
// Null means that the hole follows the common settings. The pointer stays owned by the list.
const MWGHoleOverride* MWGHoleyFibre::FindOverride(int h) const
{
    for (int ie = 1; ie <= holeoverrides.size(); ++ie)
        if (holeoverrides[ie]->holeindex == h) return holeoverrides[ie];
    return nullptr;
}

void MWGHoleyFibre::getSize(double& w, double& h) const
{
    // A cladding radius below 1e-5 in size stands for no round cladding; the bulk is then a
    // rectangle around the outermost ring. Contains and GetSubShapeOutline use the same limit and
    // must change together with this one.
    const double R = claddingradius.GetValue();
    if (std::fabs(R) >= 1e-5) {
        w = h = 2 * R;
        return;
    }
    const double n = NumRings(), L = latticeperiod.GetValue();
    const double base = boundarydistance.GetValue() + holeradius.GetValue();
    // The ring hexagon has corners on the x axis, so the width counts n full periods and the
    // height only n * sqrt(3) / 2 of them. With 3 rings, period 0.3, hole radius 0.1 and boundary
    // distance 0.5 the size is 3.0 by about 2.76.
    w = 2 * (base + n * L);
    h = 2 * (base + n * L * std::sqrt(3.0) / 2);
}

void MWGHoleyFibre::SetSize(double, double) { ZRCODEERROR("MWGHoleyFibre::SetSize: Holey fibres can't be resized"); }

// The point is taken relative to the fibre's centre, so callers subtract the placement first, as
// FindHoleAt does. Points on the rim count as inside.
bool MWGHoleyFibre::Contains(const PointT<double>& p) const
{
    const double R = claddingradius.GetValue();
    if (std::fabs(R) >= 1e-5) return p.x * p.x + p.y * p.y <= R * R;
    double w = 0, h = 0;
    getSize(w, h);
    return p.x >= -w / 2 && p.x <= w / 2 && p.y >= -h / 2 && p.y <= h / 2;
}

// Gives the regular lattice place of hole h, placement included, without looking at overrides;
// HoleGeometry adds their offsets. On a bad index c is (0, 0) and the result is false.
bool MWGHoleyFibre::GetHoleCentrePosition(int h, PointT<double>& c) const
{
    const int H = NumHoles();
    c = PointT<double>(0, 0);
    if (h < 1 || h > H) {
        ZRCODEERROR("MWGHoleyFibre::GetHoleCentrePosition: Invalid hole index");
        return false;
    }
    const double x0 = placement.x.GetValue(), y0 = placement.y.GetValue();
    if (h == H) {
        c = PointT<double>(x0, y0);
        return true;
    }
    // Ring k holds holes 3k(k-1)+1 .. 3k(k+1).
    int k = int(std::floor((std::sqrt(12.0 * h - 3.0) - 3.0) / 6.0)) + 1;
    while (k > 1 && h <= 3 * k * (k - 1)) --k;
    while (h > 3 * k * (k + 1)) ++k;
    // f counts the hole within its ring from 1, j is the hexagon side from 1 to 6, and m is the
    // number of steps along that side from its corner. Each side has k holes, and the ring runs
    // counterclockwise from the positive x axis. For h = 8: k = 2, f = 2, j = 1, m = 1, so X = 1.5
    // and Y = 0.866 periods.
    const int f = h - 3 * k * (k - 1);
    const int j = (f + k - 1) / k;
    const double m = f - (j - 1) * k - 1;
    const double s = std::sqrt(3.0) / 2, K = k;
    double X = 0, Y = 0;
    switch (j) {
        case 1:
            X = K - m / 2, Y = s * m;
            break;
        case 2:
            X = K / 2 - m, Y = s * K;
            break;
        case 3:
            X = -K / 2 - m / 2, Y = s * K - s * m;
            break;
        case 4:
            X = -K + m / 2, Y = -s * m;
            break;
        case 5:
            X = -K / 2 + m, Y = -s * K;
            break;
        default:
            X = K / 2 + m / 2, Y = -s * K + s * m;
    }
    const double L = latticeperiod.GetValue();
    c = PointT<double>(x0 + L * X, y0 + L * Y);
    return true;
}

// Gives the outer radius d and the centre of hole subshape i, with its override applied. False
// means that there is nothing to draw, be it a removed hole or a bad index. Removing the centre
// hole of a hollow core drops the wall together with the core, as both look up the same override.
bool MWGHoleyFibre::HoleGeometry(int i, double& d, PointT<double>& c) const
{
    const int N = GetNumSubShapes();
    const bool wall = HasHollowCore() && i == N - 1;
    const bool core = HasHollowCore() && i == N;
    // Wall and core both belong to the centre hole. With 37 holes and a hollow core N is 39, so
    // wall 38 gives 38 - 1 = 37 and core 39 gives 39 - 2 = 37.
    const int hole = core ? i - 2 : i - 1;
    const double t = wall ? hollowcorewallthickness.GetValue() : 0.0;
    d = std::max(holeradius.GetValue(), 0.0) + t;
    if (!GetHoleCentrePosition(hole, c)) return false;
    if (const MWGHoleOverride* o = FindOverride(hole)) {
        if (o->holeremoved) return false;
        const double r = o->holeradius.GetValue();
        // A radius of 0 in the override keeps the common radius, so an override can shift a hole
        // without resizing it. The wall thickness is added in either case.
        if (r != 0) d = std::max(r, 0.0) + t;
        c.x += o->holeoffsetx.GetValue();
        c.y += o->holeoffsety.GetValue();
    }
    return true;
}

// Fills pts with the outline in absolute coordinates, counterclockwise. The circle form repeats
// its first point at the end, 101 points in all, while the polygon forms leave the closing edge
// implied.
void MWGHoleyFibre::HoleOutline(int i, double d, const PointT<double>& c, std::vector<PointT<double>>& pts) const
{
    pts.clear();
    if (holepolygonresolution <= 0) {
        for (int l = 0; l <= 100; ++l) {
            const double phi = l * 2 * kPi / 100;
            pts.emplace_back(c.x + d * std::cos(phi), c.y + d * std::sin(phi));
        }
        return;
    }
    // One or two vertices make no area, so they become a triangle; 255 is the upper limit.
    // GetSubShapeCircle repeats this rule for its inner radius, and the two must agree.
    const int p = holepolygonresolution <= 2 ? 3 : std::min(holepolygonresolution, 255);
    if (!cornerrounding) {
        // The first vertex is straight above the centre. For a hexagon the second one is at
        // (-0.866 d, 0.5 d).
        for (int l = 0; l < p; ++l)
            pts.emplace_back(c.x - d * std::sin(l * 2 * kPi / p), c.y + d * std::cos(l * 2 * kPi / p));
        return;
    }
    const int N = GetNumSubShapes();
    const bool wall = HasHollowCore() && i == N - 1;
    const bool core = HasHollowCore() && i == N;
    double D = roundingdiameter.GetValue();
    if (core) D = hollowcoreroundingdiameter.GetValue();
    // The added term makes the wall's arcs share their centres with the core's arcs. The outer
    // radius grows by the wall thickness t and the arc radius by t * cos(pi / p), so d - rho /
    // cos(pi / p) stays the same, as long as the limit on D below does not act on either.
    if (wall) D = hollowcoreroundingdiameter.GetValue() + 2 * hollowcorewallthickness.GetValue() * std::cos(kPi / p);
    // An even resolution is raised to the next odd number: 4 and 5 both give 5 points per corner.
    // Then the whole outline is held to 255 points, so 12 corners with 31 points each drop to 21.
    // One point per corner is a sharp corner, hence D = 0 below.
    int q = std::max(2 * (roundingresolution / 2) + 1, 1);
    if (p * q > 255) q = 255 / p;
    if (q <= 1) {
        q = 1;
        D = 0;
    }
    D = std::min(std::max(D, 0.0), 1.6 * d);
    const double rho = D / 2, half = kPi / p;
    // The arc centre lies on the line from the hole centre to the top corner, at a distance rho
    // from both adjoining sides, so that the arc meets them without a kink. With d = 1, rho = 0.1
    // and a hexagon it is 0.885 above the hole centre.
    const double acy = c.y + d - rho / std::cos(half);
    // The first corner's points relative to the centre, then each corner
    // that one turned by 2 pi / p.
    std::vector<PointT<double>> first;
    // The arc starts at its right-hand contact point and turns by 2 pi / p, the angle between two
    // neighbouring sides. For a hexagon that is from 30 degrees right of the top to 30 degrees
    // left of it.
    const double fx = rho * std::sin(half), fy = acy - c.y + rho * std::cos(half);
    for (int k = 0; k < q; ++k) {
        const double a = q > 1 ? k * (2 * half) / (q - 1) : 0.0;
        // rotate (fx, fy) about the arc centre (0, acy - c.y) by a
        const double ux = fx, uy = fy - (acy - c.y);
        first.emplace_back(ux * std::cos(a) - uy * std::sin(a), (acy - c.y) + ux * std::sin(a) + uy * std::cos(a));
    }
    for (int l = 0; l < p; ++l) {
        const double a = l * 2 * half, ca = std::cos(a), sa = std::sin(a);
        for (const auto& u : first) pts.emplace_back(c.x + u.x * ca - u.y * sa, c.y + u.x * sa + u.y * ca);
    }
}

bool MWGHoleyFibre::GetSubShapeOutline(int i, Array1d<PointT<double>>& outline, int) const
{
    outline.unalloc();
    if (i < 1 || i > GetNumSubShapes()) {
        ZRCODEERROR("MWGHoleyFibre::GetSubShapeOutline: Invalid subshape index");
        return false;
    }
    std::vector<PointT<double>> pts;
    if (i == 1) {
        double w = 0, h = 0;
        getSize(w, h);
        const double x0 = placement.x.GetValue(), y0 = placement.y.GetValue();
        if (std::fabs(claddingradius.GetValue()) < 1e-5) {
            pts = {
                {x0 - w / 2, y0 - h / 2}, {x0 + w / 2, y0 - h / 2}, {x0 + w / 2, y0 + h / 2}, {x0 - w / 2, y0 + h / 2}};
        } else {
            for (int l = 0; l <= 180; ++l) {
                const double phi = l * 2 * kPi / 180;
                pts.emplace_back(x0 + w / 2 * std::cos(phi), y0 + h / 2 * std::sin(phi));
            }
        }
    } else {
        double d = 0;
        PointT<double> c;
        if (HoleGeometry(i, d, c)) HoleOutline(i, d, c, pts);
    }
    // A removed hole is not an error: the outline stays unallocated and the result is true.
    // Callers must allow for an empty outline.
    if (pts.empty()) return true;
    outline.alloc(0, int(pts.size()) - 1);
    for (size_t k = 0; k < pts.size(); ++k) outline[int(k)] = pts[k];
    return true;
}

// Gives the two radii that spare most points the exact polygon test: r2 reaches to the sharp
// corners, r1 to the middle of the flat sides. For a hexagon r1 is 0.866 of r2; for a circle they
// are equal. A removed hole returns true with all values 0, and FindHoleIn skips it by that r2.
bool MWGHoleyFibre::GetSubShapeCircle(int i, double& r1, double& r2, double& cx, double& cy) const
{
    r1 = r2 = cx = cy = 0;
    if (i < 2 || i > GetNumSubShapes()) {
        ZRCODEERROR(i == 1 ? "MWGHoleyFibre::GetSubShapeOutline1"
                           : "MWGHoleyFibre::GetSubShapeOutline: Invalid subshape index");
        return false;
    }
    double d = 0;
    PointT<double> c;
    if (!HoleGeometry(i, d, c)) return true;
    const int p = holepolygonresolution <= 2 ? 3 : std::min(holepolygonresolution, 255);
    r1 = holepolygonresolution <= 0 ? d : d * std::cos(kPi / p);
    r2 = d;
    cx = c.x;
    cy = c.y;
    return true;
}

// Returns the number of the hole at p, or 0 for bulk, wall or outside. With a and b nonzero,
// removed holes can be found too: each is tested as an ellipse with these half axes around its
// shifted centre, and before the holes that still exist.
int MWGHoleyFibre::FindHoleAt(const PointT<double>& p, double a, double b) const
{
    const PointT<double> rel(p.x - placement.x.GetValue(), p.y - placement.y.GetValue());
    if (!Contains(rel)) return 0;
    if (a * a != 0 && b * b != 0) {
        for (int ie = 1; ie <= holeoverrides.size(); ++ie) {
            const MWGHoleOverride& o = *holeoverrides[ie];
            if (!o.holeremoved || o.holeindex < 1 || o.holeindex > NumHoles()) continue;
            PointT<double> c;
            GetHoleCentrePosition(o.holeindex, c);
            const double u = (p.x - c.x - o.holeoffsetx.GetValue()) / a;
            const double v = (p.y - c.y - o.holeoffsety.GetValue()) / b;
            if (u * u + v * v <= 1) return o.holeindex;
        }
    }
    // The table is rebuilt for this single point. It stores finished positions and outlines, so
    // one that is kept for many points goes stale as soon as a parameter or an override changes.
    HoleTable t;
    BuildHoleTable(t);
    return FindHoleIn(t, p);
}

void MWGHoleyFibre::BuildHoleTable(HoleTable& t) const
{
    const int H = NumHoles(), N = GetNumSubShapes();
    const bool hollow = HasHollowCore();
    t.holes.clear();
    t.holes.reserve(size_t(H));
    // Counting down puts the centre hole first. FindHoleIn stops at the first match, so where
    // holes overlap the higher number wins, and a hollow core with its wall goes before the rings.
    for (int h = H; h >= 1; --h) {
        HoleEntry e;
        e.number = h;
        e.wall = hollow && h == H;
        const int iHole = e.wall ? N : h + 1;
        // For a hollow core, r1, r2 and the centre describe the core, while the w values describe
        // the wall's outer edge. The w values are filled only for that entry and may be read only
        // when wall is set.
        GetSubShapeCircle(iHole, e.r1, e.r2, e.cx, e.cy);
        if (e.wall) GetSubShapeCircle(N - 1, e.w1, e.w2, e.wx, e.wy);
        if (holepolygonresolution > 0 && e.r2 > 0) {
            double d = 0;
            PointT<double> c;
            if (HoleGeometry(iHole, d, c)) HoleOutline(iHole, d, c, e.outline);
            if (e.wall && HoleGeometry(N - 1, d, c)) HoleOutline(N - 1, d, c, e.wallOutline);
        }
        t.holes.push_back(std::move(e));
    }
}

int MWGHoleyFibre::FindHoleIn(const HoleTable& t, const PointT<double>& p) const
{
    const PointT<double> rel(p.x - placement.x.GetValue(), p.y - placement.y.GetValue());
    if (!Contains(rel)) return 0;
    auto inside = [&p](const std::vector<PointT<double>>& o) {
        return o.size() > 2 && zrpolyinside_detail::ContainsExact(o.data(), int(o.size()), p);
    };
    for (const HoleEntry& e : t.holes) {
        if (e.r2 <= 0) continue;  // removed
        const double outer = e.wall ? e.w2 : e.r2;
        const double dist = e.wall ? std::hypot(p.x - e.wx, p.y - e.wy) : std::hypot(p.x - e.cx, p.y - e.cy);
        // The outer circle rejects a point cheaply and the inner circle accepts it cheaply; only
        // points between the two need the outline.
        if (dist > outer) continue;
        const double dc = std::hypot(p.x - e.cx, p.y - e.cy);
        if (dc <= e.r1) return e.number;
        if (holepolygonresolution <= 0) {
            // circles: r1 == r2, so the point lies in the wall
            if (e.wall) return 0;
            continue;
        }
        // The wall is bulk material, so a point in it ends the search with 0, even if a ring hole
        // reaches there. The first test settles points outside the core's outer circle but within
        // the wall's inner one. The core outline must be tried before the wall outline, which
        // encloses it.
        if (e.wall) {
            if (dc > e.r2 && dist <= e.w1) return 0;
            const bool inCore = inside(e.outline);
            if (inCore) return e.number;
            if (inside(e.wallOutline)) return 0;
            continue;
        }
        if (inside(e.outline)) return e.number;
    }
    return 0;
}

// Makes a new shape that passes to the caller. Null also stands for a removed hole, and x, y and
// epsOut are then left as they were. The bulk and the hollow core's wall take the fibre's own eps;
// the holes take the square of their complex index.
ZRShape* MWGHoleyFibre::CreateSubShape(int i, double& x, double& y, CStensor& epsOut) const
{
    if (i < 1 || i > GetNumSubShapes()) {
        ZRCODEERROR("MWGHoleyFibre::CreateSubShape: Invalid subshape index");
        return nullptr;
    }
    if (i == 1) {
        x = placement.x.GetValue();
        y = placement.y.GetValue();
        epsOut = this->eps;
        const double R = claddingradius.GetValue();
        double w = 0, h = 0;
        getSize(w, h);
        if (R > 0) {
            auto* e = new ZREllipse;
            e->setSize(2 * R, 2 * R);
            return e;
        }
        auto* r = new ZRRectangle;
        r->setSize(w, h);
        return r;
    }
    double d = 0;
    PointT<double> c;
    if (!HoleGeometry(i, d, c)) return nullptr;
    x = c.x;
    y = c.y;
    const bool wall = HasHollowCore() && i == GetNumSubShapes() - 1;
    if (wall) {
        epsOut = this->eps;
    } else {
        const std::complex<double> n(holerix.GetValue(), holealpha.GetValue());
        epsOut = CStensor(n * n);
    }
    if (holepolygonresolution > 0) {
        std::vector<PointT<double>> pts;
        HoleOutline(i, d, c, pts);
        auto* poly = new ZRPolygon;
        poly->plist.unalloc();
        // The polygon's points are relative to its centre, which the caller gets in x and y,
        // whereas HoleOutline works in absolute coordinates.
        for (const auto& q : pts) poly->plist.append(CMDPoint(q.x - x, q.y - y));
        return poly;
    }
    auto* e = new ZREllipse;
    e->setSize(2 * d, 2 * d);
    return e;
}

void MWGHoleyFibre::SetHoleMaterial(wgRegion& r) const
{
    r.nr = zrParameter<double>(holerix.GetValue());
    r.alphaCM = zrParameter<double>(holealpha.GetValue());
}

double MWGHoleyFibre::GetArea()
{
    // Bulk material: the bulk less every hole; with a hollow core the wall
    // is bulk material, so only the core is taken out at the centre.
    Array1d<PointT<double>> o;
    GetSubShapeOutline(1, o, 120);
    double a = GetOutlineArea(o);
    const int N = GetNumSubShapes(), H = NumHoles();
    for (int h = 1; h <= H; ++h) {
        // The wall's subshape N - 1 is passed over here; h + 1 would name it for the centre hole.
        const int i = HasHollowCore() && h == H ? N : h + 1;
        GetSubShapeOutline(i, o, 120);
        a -= GetOutlineArea(o);
    }
    area = a;
    return a;
}

// ---------------------------------------------------------------- text forms

void MWGHoleyFibre::AppendOverrideDefs(std::string& out) const
{
    for (int ie = 1; ie <= holeoverrides.size(); ++ie) {
        const MWGHoleOverride& o = *holeoverrides[ie];
        out += ", HOLE(" + std::to_string(o.holeindex) + "," + (o.holeremoved ? "1" : "0") + "," +
               o.holeradius.Write().Chars() + "," + o.holeoffsetx.Write().Chars() + "," +
               o.holeoffsety.Write().Chars() + ")";
    }
}

ZRString MWGHoleyFibre::getDefString() const
{
    // Writes 15 fields and then the overrides. ParseString reads them by position, so a change of
    // order or number must be made in both. The leading 0 is a field whose value the reader drops.
    // Parameters are written by their own Write rather than by value.
    std::string t = "HOLEYFIBRE(0,";
    for (const zrParameter<double>* p : {&holerix, &holealpha, &holeradius, &latticeperiod}) {
        t += p->Write().Chars();
        t += ",";
    }
    t += numrings.Write().Chars();
    t += ",";
    t += claddingradius.Write().Chars();
    t += ",";
    t += boundarydistance.Write().Chars();
    t += "," + std::to_string(holepolygonresolution) + "," + (cornerrounding ? "1" : "0") + "," +
         std::to_string(roundingresolution) + ",";
    for (const zrParameter<double>* p : {&roundingdiameter, &hollowcorewallthickness, &hollowcoreroundingdiameter}) {
        t += p->Write().Chars();
        t += ",";
    }
    t += std::to_string(holeoverrides.size()) + " ";
    AppendOverrideDefs(t);
    t += ")";
    return ZRString(t.c_str());
}

// Returns the number of characters read, or 0 when the text is refused. ZRNS_OWN keeps the name
// space already set. The first field has to be readable but its value is not used.
int MWGHoleyFibre::ParseString(zrNameSpace* ns, const char* text, int& count)
{
    if (ns != ZRNS_OWN) SetNameSpace(ns);
    zrNameSpace* space = GetNameSpace();
    count = 0;
    std::string name, args;
    const size_t used = SplitCall(text, name, args);
    if (!used) return 0;
    if (name != "HOLEYFIBRE") {
        lprintf("syntax error in line:\n%s\n", text);
        return 0;
    }
    const std::vector<std::string> f = SplitFields(args);
    auto bad = [&args]() {
        SyntaxErr("Invalid holey fibre parameters:\n%s\n", args.c_str());
        return 0;
    };
    // 15 is the least number, as the overrides may be absent. Each override adds one more field
    // when a comma precedes it, since the commas within its brackets do not split.
    if (f.size() < 15) return bad();
    // Read into a scratch fibre so that a faulty text changes nothing.
    MWGHoleyFibre t;
    t.SetNameSpace(space);
    zrParameter<double> scratch;
    int flag = 0, n = 0;
    const char* rest = nullptr;
    const bool ok =
        ReadWholePar(space, f[0], scratch) && ReadWholePar(space, f[1], t.holerix) &&
        ReadWholePar(space, f[2], t.holealpha) && ReadWholePar(space, f[3], t.holeradius) &&
        ReadWholePar(space, f[4], t.latticeperiod) && ReadWholePar(space, f[5], t.numrings) &&
        ReadWholePar(space, f[6], t.claddingradius) && ReadWholePar(space, f[7], t.boundarydistance) &&
        ReadInt(f[8], -1000000, 1000000, t.holepolygonresolution) && ReadInt(f[9], -1000000, 1000000, flag) &&
        ReadInt(f[10], -1000000, 1000000, t.roundingresolution) && ReadWholePar(space, f[11], t.roundingdiameter) &&
        ReadWholePar(space, f[12], t.hollowcorewallthickness) &&
        ReadWholePar(space, f[13], t.hollowcoreroundingdiameter) && ReadInt(f[14], 0, MAX_OVERRIDES, n, &rest);
    // The error state is tested as well as the results, so an error raised while a field was read
    // also refuses the text. Past this point rest has been set, because ReadInt for the count
    // succeeded.
    if (!ok || zrerr()) return bad();
    if (t.numrings.GetValue() > MAX_RINGS) {
        SyntaxErr("Invalid holey fibre parameters: more than %d rings:\n%s\n", int(MAX_RINGS), args.c_str());
        return 0;
    }
    // The override texts: what follows the count in its field, then the
    // remaining fields.
    std::string overrides = rest;
    // The separators that SplitFields took out are put back. For "2 , HOLE(..), HOLE(..)" the
    // count field leaves a blank, and the two calls follow, each after a comma. Text directly
    // behind the count, without a comma, arrives through rest.
    for (size_t k = 15; k < f.size(); ++k) overrides += "," + f[k];
    if (!t.ParseOverrides(space, n, overrides.c_str())) return 0;
    count = n;
    holerix.CopyFrom(space, t.holerix);
    holealpha.CopyFrom(space, t.holealpha);
    holeradius.CopyFrom(space, t.holeradius);
    latticeperiod.CopyFrom(space, t.latticeperiod);
    numrings.CopyFrom(space, t.numrings);
    claddingradius.CopyFrom(space, t.claddingradius);
    boundarydistance.CopyFrom(space, t.boundarydistance);
    holepolygonresolution = t.holepolygonresolution;
    cornerrounding = flag == 1;
    roundingresolution = t.roundingresolution;
    roundingdiameter.CopyFrom(space, t.roundingdiameter);
    hollowcorewallthickness.CopyFrom(space, t.hollowcorewallthickness);
    hollowcoreroundingdiameter.CopyFrom(space, t.hollowcoreroundingdiameter);
    // The old overrides are deleted first, then the pointers move over. The scratch list must be
    // emptied without deleting, otherwise the destructor of t would free objects that this fibre
    // now holds.
    ClearOverrides();
    for (int ie = 1; ie <= t.holeoverrides.size(); ++ie) holeoverrides.append(t.holeoverrides[ie]);
    t.holeoverrides.unalloc();  // now owned here
    return int(used);
}

// Appends to this object's list as it goes, so a failure can leave the overrides read so far.
// ParseString therefore calls it on the scratch fibre, which is then dropped. Blanks and commas
// between the calls are skipped in any number.
bool MWGHoleyFibre::ParseOverrides(zrNameSpace* ns, int n, const char* text)
{
    if (n < 0 || n > MAX_OVERRIDES) {
        SyntaxErr("Invalid holey fibre hole override count %d\n", n);
        return false;
    }
    const char* p = text;
    for (int k = 0; k < n; ++k) {
        if (zrerr() == ZRERR_CANCEL) return false;
        while (Blank(*p) || *p == ',') ++p;
        std::string name, args;
        const size_t used = SplitCall(p, name, args);
        if (!used || name != "HOLE") {
            SyntaxErr("Syntax error in line: %s\n   expected HOLE override %d of %d\n", p, k + 1, n);
            return false;
        }
        p += used;
        const std::vector<std::string> f = SplitFields(args);
        std::unique_ptr<MWGHoleOverride> o(new MWGHoleOverride);
        o->SetNameSpace(ns);
        int removed = 0;
        // Any index within the integer limits is accepted here, whether or not the fibre has such
        // a hole. One that matches no hole stays in the list without effect, and comes into use if
        // more rings are added.
        const bool ok = f.size() == 5 && ReadInt(f[0], -2147483647L, 2147483647L, o->holeindex) &&
                        ReadInt(f[1], -1000000, 1000000, removed) && ReadWholePar(ns, f[2], o->holeradius) &&
                        ReadWholePar(ns, f[3], o->holeoffsetx) && ReadWholePar(ns, f[4], o->holeoffsety);
        if (!ok || zrerr()) {
            SyntaxErr("Invalid holey fibre hole override parameters:\n%s\n", args.c_str());
            return false;
        }
        o->holeremoved = removed == 1;
        // Until this point the smart pointer frees the override on each failing path; from here on
        // the list owns it.
        holeoverrides.append(o.release());
    }
    // More overrides than counted would be lost: a count that disagrees
    // with the text is a fault of the text.
    while (Blank(*p) || *p == ',') ++p;
    if (*p) {
        SyntaxErr("Syntax error in line: %s\n   more hole overrides than the count %d\n", p, n);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- copies, sums, weighting

void MWGHoleyFibre::CopyFrom(zrNameSpace* ns, const MWGHoleyFibre& o)
{
    CopyShapeFrom(ns, o);
    zrNameSpace* s = GetNameSpace();
    holerix.CopyFrom(s, o.holerix);
    holealpha.CopyFrom(s, o.holealpha);
    holeradius.CopyFrom(s, o.holeradius);
    latticeperiod.CopyFrom(s, o.latticeperiod);
    numrings.CopyFrom(s, o.numrings);
    claddingradius.CopyFrom(s, o.claddingradius);
    boundarydistance.CopyFrom(s, o.boundarydistance);
    holepolygonresolution = o.holepolygonresolution;
    cornerrounding = o.cornerrounding;
    roundingresolution = o.roundingresolution;
    roundingdiameter.CopyFrom(s, o.roundingdiameter);
    hollowcorewallthickness.CopyFrom(s, o.hollowcorewallthickness);
    hollowcoreroundingdiameter.CopyFrom(s, o.hollowcoreroundingdiameter);
    // The list is first brought to the length of the source, then each entry is copied in place.
    // The fibres end up with separate override objects, and entries already here are reused rather
    // than replaced.
    while (holeoverrides.size() > o.holeoverrides.size()) {
        delete holeoverrides[holeoverrides.size()];
        holeoverrides.erase(holeoverrides.size());
    }
    while (holeoverrides.size() < o.holeoverrides.size()) holeoverrides.append(new MWGHoleOverride);
    for (int i = 1; i <= holeoverrides.size(); ++i) holeoverrides[i]->CopyFrom(s, *o.holeoverrides[i]);
}

MWGShape* MWGHoleyFibre::newCopy(zrNameSpace* ns) const
{
    auto* f = new MWGHoleyFibre;
    f->CopyFrom(ns, *this);
    f->selectedSubShape = selectedSubShape;
    return f;
}

CheckSum MWGHoleyFibre::GetShapeCheckSum(int flag) const
{
    CheckSum sum;
    // The type name goes in first, so a shape of another kind with the same numbers gets a
    // different input. A new parameter that affects the geometry must be appended here, or a
    // change of it would go unnoticed.
    sum.Append("MWGHoleyFibre");
    for (const zrParameter<double>* p : {&holerix, &holealpha, &holeradius, &latticeperiod}) sum.Append(p->GetValue());
    sum.Append(numrings.GetValue());
    sum.Append(claddingradius.GetValue());
    sum.Append(boundarydistance.GetValue());
    sum.Append(holepolygonresolution);
    sum.Append(cornerrounding ? 1 : 0);
    sum.Append(roundingresolution);
    for (const zrParameter<double>* p : {&roundingdiameter, &hollowcorewallthickness, &hollowcoreroundingdiameter})
        sum.Append(p->GetValue());
    // Overrides count in list order, which matters for the geometry too, since the first one for a
    // hole is used.
    for (int ie = 1; ie <= holeoverrides.size(); ++ie) sum.Append(holeoverrides[ie]->GetCheckSum());
    sum.Append(MWGShape::GetShapeCheckSum(flag));
    return sum;
}

// Blends two holey fibres by the default weight. Neither may be this object, as its parameters are
// overwritten and its overrides deleted before the inputs' overrides are read. Polygon resolution,
// ring count and rounding settings are not assigned in this method, so the object should already
// hold them, for instance as a copy of one input.
void MWGHoleyFibre::SetToWeighted(const MWGShape& firstShape, const MWGShape& lastShape, const WeightType& w)
{
    if (zrerr()) return;
    const auto* a = dynamic_cast<const MWGHoleyFibre*>(&firstShape);
    const auto* b = dynamic_cast<const MWGHoleyFibre*>(&lastShape);
    if (!a || !b) {
        zrerr().set("Cannot create weighted MWG shape  - incompatible shapes\n");
        return;
    }
    const double g = w.defaultWeight;
    holerix = MixPar(a->holerix, b->holerix, g);
    claddingradius = MixPar(a->claddingradius, b->claddingradius, g);
    holeradius = MixPar(a->holeradius, b->holeradius, g);
    holealpha = MixPar(a->holealpha, b->holealpha, g);
    latticeperiod = MixPar(a->latticeperiod, b->latticeperiod, g);
    boundarydistance = MixPar(a->boundarydistance, b->boundarydistance, g);
    roundingdiameter = MixPar(a->roundingdiameter, b->roundingdiameter, g);
    hollowcorewallthickness = MixPar(a->hollowcorewallthickness, b->hollowcorewallthickness, g);
    hollowcoreroundingdiameter = MixPar(a->hollowcoreroundingdiameter, b->hollowcoreroundingdiameter, g);
    if (a->holepolygonresolution != b->holepolygonresolution) {
        zrerr().set("Cannot created weighted MWG shape  - incompatible hole polygon resolution\n");
        return;
    }
    if (a->numrings.GetValue() != b->numrings.GetValue()) {
        zrerr().set("Cannot created weighted MWG shape  - incompatible number of rings\n");
        return;
    }
    // The weighted overrides replace the shape's own: kept in front, the
    // copied ones would shadow them under the first-match rule.
    ClearOverrides();
    auto add = [this](int index, bool removed, double r, double x, double y) {
        auto* o = new MWGHoleOverride;
        o->holeindex = index;
        o->holeremoved = removed;
        o->holeradius = r;
        o->holeoffsetx = x;
        o->holeoffsety = y;
        holeoverrides.append(o);
    };
    for (int ie = 1; ie <= a->holeoverrides.size(); ++ie) {
        const MWGHoleOverride& o1 = *a->holeoverrides[ie];
        // This looks in the list being built, not in that of a, so a repeated index is skipped
        // just as the first-match rule would skip it.
        if (FindOverride(o1.holeindex)) continue;  // the first of a hole counts
        // A hole is removed in the result only if both sides remove it. A side without an override
        // counts as present, unshifted and with its common radius: an offset of 0.04 against none
        // at weight 0.25 gives 0.03, and radius 0.2 against a common 0.1 at weight 0.5 gives 0.15.
        if (const MWGHoleOverride* o2 = b->FindOverride(o1.holeindex))
            add(o1.holeindex, o1.holeremoved && o2->holeremoved, Mix(o1.holeradius, o2->holeradius, g),
                Mix(o1.holeoffsetx, o2->holeoffsetx, g), Mix(o1.holeoffsety, o2->holeoffsety, g));
        else
            add(o1.holeindex, false, Mix(o1.holeradius, b->holeradius, g), Mix(o1.holeoffsetx, 0, g),
                Mix(o1.holeoffsety, 0, g));
    }
    for (int ie = 1; ie <= b->holeoverrides.size(); ++ie) {
        const MWGHoleOverride& o2 = *b->holeoverrides[ie];
        // Holes that both inputs override were added by the loop above, so only those overridden
        // in b alone remain.
        if (FindOverride(o2.holeindex)) continue;
        add(o2.holeindex, false, Mix(a->holeradius, o2.holeradius, g), Mix(0, o2.holeoffsetx, g),
            Mix(0, o2.holeoffsety, g));
    }
    MWGShape::SetToWeighted(firstShape, lastShape, w);
}

// ---------------------------------------------------------------- publishing

void MWGHoleyFibre::OnPublish()
{
    // Each row ties a published name to its member. A new parameter needs a row here and also
    // entries in CopyFrom, GetShapeCheckSum, SetToWeighted, getDefString and ParseString.
    struct P {
        const char* name;
        zrParameter<double>* p;
        const char* text;
    } pars[] = {
        {"holerix", &holerix, "refractive index of the holes"},
        {"holealpha", &holealpha, "absorption of the holes"},
        {"holeradius", &holeradius, "[um] radius of the holes"},
        {"latticeperiod", &latticeperiod, "[um] period of the photonic crystal lattice"},
    };
    for (const P& e : pars) {
        PublishContainerParameter<double> c(*e.p);
        PublishObj(e.name, c, e.text, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerParameter<int> c(numrings);
        PublishObj("numrings", c, "number of rings surrounding the centre hole", false, nullptr, nullptr, 0, nullptr,
                   nullptr, nullptr);
    }
    P more[] = {
        {"claddingradius", &claddingradius, "[um] radius of cladding"},
        {"boundarydistance", &boundarydistance,
         "distance from the outermost atom to the boundary edge (or to the absorbing jacket if defined)"},
    };
    for (const P& e : more) {
        PublishContainerParameter<double> c(*e.p);
        PublishObj(e.name, c, e.text, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    PublishVar("holepolygonresolution", holepolygonresolution,
               "number of vertices for the regular polygons describing the holes", false);
    PublishVar("cornerrounding", cornerrounding,
               "flag, set to 1 instructing the corners of the polygons describing the holes to be round", false);
    PublishVar("roundingresolution", roundingresolution, "number of extra points that describe the corner rounding",
               false);
    P last[] = {
        {"roundingdiameter", &roundingdiameter, "curvature of the rounding of the polygon vertices for the holes"},
        {"hollowcorewallthickness", &hollowcorewallthickness, "thickness of the surrounding layer of bulk material"},
        {"hollowcorerounding diameter", &hollowcoreroundingdiameter,
         "curvature of the rounding of the polygon vertices of the hollow core"},
    };
    for (const P& e : last) {
        PublishContainerParameter<double> c(*e.p);
        PublishObj(e.name, c, e.text, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    // Overrides made by SetToWeighted or added for a longer copy start without the fibre's name
    // space, so it is set on all of them before the list is published.
    for (int ie = 1; ie <= holeoverrides.size(); ++ie) holeoverrides[ie]->SetNameSpace(GetNameSpace());
    PublishContainerListRef<MWGHoleOverride> list(holeoverrides);
    PublishObj("holeoverrides", list, "list of overrides of hole parameters", false, nullptr, nullptr, 0, nullptr,
               nullptr, nullptr);
    MWGShape::OnPublish();
}
