// Polygon booleans against an independent polygon clipping library (areas)
// and an even-odd point test of the operands (membership), over named hard
// cases and thousands of random pairs in which degeneracies are frequent.
#include "zrcore/materials/zrpolybool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "zrcore/materials/polygon_check.h"
#include "zrcore/base/zrerror.h"

#ifdef ZR_HAVE_POLYCLIPPING
#include <clipper.hpp>
#endif

namespace {

using namespace polygon_check;

typedef std::vector<P2> Pts;

Poly ToPoly(const Pts& v)
{
    Poly p;
    for (const P2& q : v) p.append(q);
    return p;
}

Pts ToPts(const Poly& p)
{
    Pts v;
    for (int i = 1; i <= p.size(); ++i) v.push_back(p[i]);
    return v;
}

double Orient(const P2& o, const P2& a, const P2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Proper crossings between any two edges of the given polygons (edges
// sharing an end point or lying on one line do not count: pieces may share
// cut edges, and a keyhole meets itself at a point).
bool AnyProperCrossing(const std::vector<Pts>& polys, double eps)
{
    std::vector<std::pair<P2, P2>> e;
    for (const Pts& p : polys)
        for (size_t i = 0; i < p.size(); ++i) e.push_back({p[i], p[(i + 1) % p.size()]});
    for (size_t i = 0; i < e.size(); ++i)
        for (size_t j = i + 1; j < e.size(); ++j) {
            const double d1 = Orient(e[i].first, e[i].second, e[j].first);
            const double d2 = Orient(e[i].first, e[i].second, e[j].second);
            const double d3 = Orient(e[j].first, e[j].second, e[i].first);
            const double d4 = Orient(e[j].first, e[j].second, e[i].second);
            if (((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) &&
                ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps)))
                return true;
        }
    return false;
}

double SegDist(const P2& p, const P2& a, const P2& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double DistToOutline(const P2& p, const Pts& v)
{
    double d = 1e300;
    for (size_t i = 0; i < v.size(); ++i) d = std::min(d, SegDist(p, v[i], v[(i + 1) % v.size()]));
    return d;
}

bool TrueMember(zrPolygonOperation op, bool inA, bool inB)
{
    switch (op) {
        case Intersect:
            return inA && inB;
        case Add:
            return inA || inB;
        default:
            return inB && !inA;
    }
}

double Area(const Pts& v) { return Shoelace(ToPoly(v)); }

#ifdef ZR_HAVE_POLYCLIPPING
// The oracle's area of the result, on its own integer grid.
double OracleArea(const Pts& a, const Pts& b, zrPolygonOperation op)
{
    const double scale = std::ldexp(1.0, 36);
    auto path = [&](const Pts& v) {
        ClipperLib::Path p;
        for (const P2& q : v)
            p.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * scale)),
                                             static_cast<ClipperLib::cInt>(std::llround(q.y * scale))));
        return p;
    };
    ClipperLib::Clipper c;
    // Our difference is b minus a.
    const bool sub = op == Subtract;
    c.AddPath(path(sub ? b : a), ClipperLib::ptSubject, true);
    c.AddPath(path(sub ? a : b), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    const ClipperLib::ClipType ct = op == Intersect ? ClipperLib::ctIntersection
                                    : op == Add     ? ClipperLib::ctUnion
                                                    : ClipperLib::ctDifference;
    c.Execute(ct, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double s = 0;
    for (const auto& p : out) s += ClipperLib::Area(p);
    return std::fabs(s) / (scale * scale);
}
#endif

int Run(std::vector<Pts>& out, const Pts& a, const Pts& b, zrPolygonOperation op, double tol)
{
    PolyList r;
    const Poly pa = ToPoly(a), pb = ToPoly(b);
    int n = 0;
    switch (op) {
        case Intersect:
            n = zrIntersectPolygons(r, pa, pb, tol);
            break;
        case Add:
            n = zrAddPolygons(r, pa, pb, tol);
            break;
        default:
            n = zrSubtractPolygons(r, pa, pb, tol);
            break;
    }
    out.clear();
    for (int i = 1; i <= r.size(); ++i) out.push_back(ToPts(*r[i]));
    Release(r);
    return n;
}

// Everything that must hold for one operation; "" when it does.
double Perimeter(const Pts& v)
{
    double s = 0;
    for (size_t i = 0; i < v.size(); ++i)
        s += std::hypot(v[(i + 1) % v.size()].x - v[i].x, v[(i + 1) % v.size()].y - v[i].y);
    return s;
}

// slack: area that may be missing beyond the rounding allowance (slivers
// narrower than the tolerance vanish by design).
std::string Check(const Pts& a, const Pts& b, zrPolygonOperation op, double tol, double expectedArea, std::mt19937& rng,
                  double slack = 0)
{
    std::ostringstream why;
    zrerr().reset();
    std::vector<Pts> r;
    const int n = Run(r, a, b, op, tol);
    if (static_cast<int>(zrerr()) != 0) why << "error record: " << zrerr().chars() << "; ";
    zrerr().reset();
    if (n != static_cast<int>(r.size())) why << "count " << n << " for " << r.size() << " polygons; ";
    const double aSense = Area(a), bSense = Area(b);
    const bool wantCW = op == Subtract ? bSense < 0 : (aSense < 0 && bSense < 0);
    double area = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const double s = Area(r[i]);
        area += std::fabs(s);
        if ((s < 0) != wantCW) why << "polygon " << i + 1 << " runs the wrong way; ";
        if (r[i].size() < 3) why << "polygon " << i + 1 << " has " << r[i].size() << " points; ";
    }
    const double scale = std::fabs(aSense) + std::fabs(bSense);
    if (!(std::fabs(area - expectedArea) <= 1e-9 * scale + 1e-12 ||
          (area < expectedArea && expectedArea - area <= slack)))
        why << "area " << area << " expected " << expectedArea << "; ";
    if (AnyProperCrossing(r, 1e-12 * scale)) why << "edges cross; ";
    // Membership at random points away from every edge: exactly one piece
    // holds a point of the result, none holds any other.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const Pts* v : {&a, &b})
        for (const P2& q : *v) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
    const double margin = 1e-7 * std::max(x1 - x0, y1 - y0);
    std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1);
    const Poly pa = ToPoly(a), pb = ToPoly(b);
    std::vector<Poly> pr;
    for (const Pts& v : r) pr.push_back(ToPoly(v));
    int bad = 0;
    for (int s = 0; s < 64; ++s) {
        const P2 p(ux(rng), uy(rng));
        if (DistToOutline(p, a) < margin || DistToOutline(p, b) < margin) continue;
        bool nearResult = false;
        for (const Pts& v : r) nearResult = nearResult || DistToOutline(p, v) < margin;
        if (nearResult) continue;  // on a cut between two pieces
        int holders = 0;
        for (const Poly& q : pr) holders += Inside(q, p.x, p.y) ? 1 : 0;
        if (holders != (TrueMember(op, Inside(pa, p.x, p.y), Inside(pb, p.x, p.y)) ? 1 : 0)) ++bad;
    }
    if (bad) why << bad << " sample points misplaced; ";
    return why.str();
}

std::string Describe(const Pts& v)
{
    std::ostringstream s;
    s.precision(17);
    for (const P2& q : v) s << "(" << q.x << "," << q.y << ")";
    return s.str();
}

const char* OpName(zrPolygonOperation op) { return op == Intersect ? "intersect" : op == Add ? "union" : "difference"; }

// ---- the cases found by hand ----------------------------------------------------------

struct NamedCase {
    const char* name;
    Pts a, b;
    zrPolygonOperation op;
    double area;  // true area, to the digits given
    double tol;   // how many of them were given
};

Pts Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

const Pts kGeneralA = {{-0.2, 1.8}, {2.4, 1.5}, {2.4, 0.7}, {3.7, 1.9}};
const Pts kGeneralB = {{0.6, 2.8}, {1.1, -0.3}, {3.6, -0.3}};
const Pts kComb = {{0, 0}, {1, 0}, {1, 2}, {2, 2}, {2, 0}, {3, 0}, {3, 2}, {4, 2}, {4, 0}, {5, 0}, {5, 3}, {0, 3}};
const Pts kOnBoundaryA = {{0, 0}, {2, 0.5}, {0.5, 2}};
const Pts kL = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
const Pts kSharedVertexA = {{7, 4}, {5, 7}, {4, 9}, {7, 8}};
const Pts kSharedVertexB = {{6, 9}, {3, 5}, {5, 7}};
const Pts kEdgeShareA = {{7, 4}, {1, 6}, {3, 0}};
const Pts kEdgeShareB = {{6, 3}, {3, 1}, {4, 1}};
const Pts kInnerA = {{1, 0.5}, {-1, 1}, {1.5, 0}};
const Pts kOuterB = {{-1, 4}, {-3, -2}, {-1, -5}, {2, -3}, {4, -3}};

std::vector<NamedCase> HandCases()
{
    return {
        {"union keeps a hole in general position", kGeneralA, kGeneralB, Add, 4.9194, 5e-5},
        {"difference keeps pieces cut off by reflex vertices", kComb, Rect(0.5, 1, 4.5, 2.5), Subtract, 2, 1e-12},
        {"difference of a wide bar and a comb", kComb, Rect(-1, 1, 6, 2.5), Subtract, 5, 1e-12},
        {"vertices all on the other's outline, intersection", kOnBoundaryA, kL, Intersect, 1.75, 1e-12},
        {"vertices all on the other's outline, union", kOnBoundaryA, kL, Add, 3.125, 1e-12},
        {"a shared vertex adds no piece", kSharedVertexA, kSharedVertexB, Intersect, 0.3619, 5e-5},
        {"contained polygon sharing part of an edge", kEdgeShareA, kEdgeShareB, Subtract, 0, 1e-12},
        {"polygon strictly inside the other", kInnerA, kOuterB, Subtract, 29.125, 1e-12},
    };
}

#ifdef ZR_HAVE_POLYCLIPPING

TEST(PolyBoolOracle, HandFoundCases)
{
    std::mt19937 rng(11);
    for (const NamedCase& c : HandCases()) {
        SCOPED_TRACE(c.name);
        const double oracle = OracleArea(c.a, c.b, c.op);
        EXPECT_NEAR(c.area, oracle, c.tol) << "oracle disagrees with the stated area";
        EXPECT_EQ("", Check(c.a, c.b, c.op, 1e-9, oracle, rng));
    }
}

#endif

// The list form of the difference cuts the hole too, and never keeps the
// operand whole.
TEST(PolyBoolOracle, ListDifferenceCutsTheHole)
{
    PolyList l;
    l.append(new Poly(ToPoly(kOuterB)));
    zrSubtractPolygon(l, ToPoly(kInnerA), 1e-9);
    ASSERT_GE(l.size(), 1);
    std::vector<Pts> pieces;
    double area = 0;
    for (int i = 1; i <= l.size(); ++i) {
        pieces.push_back(ToPts(*l[i]));
        area += std::fabs(Shoelace(*l[i]));
    }
    EXPECT_NEAR(29.125, area, 1e-9 * 30);
    EXPECT_FALSE(AnyProperCrossing(pieces, 1e-12));
    for (int i = 1; i <= l.size(); ++i) EXPECT_FALSE(Inside(*l[i], 0.8, 0.45)) << "a piece covers the hole";
    Release(l);
}

// ---- random pairs -------------------------------------------------------------------------

struct Gen {
    std::mt19937 rng;
    explicit Gen(unsigned seed) : rng(seed) {}
    double u(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    int i(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Star-shaped about (cx, cy): sorted angles, radii in [rmin, r].
    Pts star(double cx, double cy, double r, double rmin, int n)
    {
        std::vector<double> ang(static_cast<size_t>(n));
        for (double& t : ang) t = u(0, 2 * M_PI);
        std::sort(ang.begin(), ang.end());
        Pts p;
        for (double t : ang) {
            const double rr = u(rmin, r);
            p.push_back(P2(cx + rr * std::cos(t), cy + rr * std::sin(t)));
        }
        return p;
    }
    Pts convex(double cx, double cy, double r, int n) { return star(cx, cy, r, r, n); }
    // A rectangle with notches cut up into it from its bottom edge, turned
    // by a quarter turn k times.
    Pts comb(double x0, double y0, double w, double h, int notches, int k)
    {
        Pts p;
        const double tw = w / (2 * notches + 1);
        p.push_back(P2(x0, y0));
        for (int t = 0; t < notches; ++t) {
            const double gx = x0 + (2 * t + 1) * tw, depth = u(0.2, 0.8) * h;
            p.push_back(P2(gx, y0));
            p.push_back(P2(gx, y0 + depth));
            p.push_back(P2(gx + tw, y0 + depth));
            p.push_back(P2(gx + tw, y0));
        }
        p.push_back(P2(x0 + w, y0));
        p.push_back(P2(x0 + w, y0 + h));
        p.push_back(P2(x0, y0 + h));
        for (P2& v : p)
            for (int r = 0; r < k; ++r) v = P2(-v.y, v.x);
        return p;
    }
};

Pts Snapped(const Pts& p, double step)
{
    Pts q;
    for (const P2& v : p) {
        const P2 s(std::round(v.x / step) * step, std::round(v.y / step) * step);
        if (q.empty() || q.back().x != s.x || q.back().y != s.y) q.push_back(s);
    }
    while (q.size() > 1 && q.front().x == q.back().x && q.front().y == q.back().y) q.pop_back();
    return q;
}

// Simple: at least three points, no repeated point, no two edges meeting
// except neighbours at their shared end, and some area.
bool IsSimple(const Pts& p)
{
    const size_t n = p.size();
    if (n < 3 || std::fabs(Area(p)) < 1e-9) return false;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (p[i].x == p[j].x && p[i].y == p[j].y) return false;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const P2 &a = p[i], &b = p[(i + 1) % n], &c = p[j], &d = p[(j + 1) % n];
            const bool adjacent = j == i + 1 || (i == 0 && j == n - 1);
            const double d1 = Orient(a, b, c), d2 = Orient(a, b, d), d3 = Orient(c, d, a), d4 = Orient(c, d, b);
            if (adjacent) {
                // neighbours must not fold back onto each other
                const P2& far = j == i + 1 ? d : c;
                const P2& mid = j == i + 1 ? c : a;
                const P2& near = j == i + 1 ? a : b;
                if (Orient(near, mid, far) == 0 &&
                    (far.x - mid.x) * (near.x - mid.x) + (far.y - mid.y) * (near.y - mid.y) > 0)
                    return false;
                continue;
            }
            auto on = [](const P2& s, const P2& t, const P2& q) {
                return Orient(s, t, q) == 0 && std::min(s.x, t.x) <= q.x && q.x <= std::max(s.x, t.x) &&
                       std::min(s.y, t.y) <= q.y && q.y <= std::max(s.y, t.y);
            };
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
            if (on(a, b, c) || on(a, b, d) || on(c, d, a) || on(c, d, b)) return false;
        }
    return true;
}

Pts Reverse(Pts p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

// One random pair of the given family.
bool MakePair(Gen& g, int family, Pts& a, Pts& b)
{
    switch (family) {
        case 0:  // convex, general position
            a = g.convex(g.u(-1, 1), g.u(-1, 1), g.u(0.5, 2), g.i(3, 10));
            b = g.convex(g.u(-1, 1), g.u(-1, 1), g.u(0.5, 2), g.i(3, 10));
            break;
        case 1:  // star-shaped
            a = g.star(g.u(-1, 1), g.u(-1, 1), g.u(1, 2), 0.3, g.i(3, 16));
            b = g.star(g.u(-1, 1), g.u(-1, 1), g.u(1, 2), 0.3, g.i(3, 16));
            break;
        case 2:  // combs against stars and combs
            a = g.comb(g.u(-2, 0), g.u(-2, 0), g.u(2, 4), g.u(1, 3), g.i(1, 5), g.i(0, 3));
            b = g.i(0, 1) ? g.comb(g.u(-2, 0), g.u(-2, 0), g.u(2, 4), g.u(1, 3), g.i(1, 5), g.i(0, 3))
                          : g.star(g.u(-1, 1), g.u(-1, 1), g.u(1, 2), 0.3, g.i(3, 12));
            break;
        case 3: {  // nested: one inside the other, either way round, sometimes touching
            const double cx = g.u(-1, 1), cy = g.u(-1, 1);
            Pts outer = g.star(cx, cy, 2, 1.2, g.i(3, 14));
            Pts inner = g.star(cx + g.u(-0.2, 0.2), cy + g.u(-0.2, 0.2), 0.9, 0.2, g.i(3, 10));
            if (g.i(0, 3) == 0) inner = Snapped(inner, 0.5), outer = Snapped(outer, 0.5);
            if (g.i(0, 1)) {
                a = inner;
                b = outer;
            } else {
                a = outer;
                b = inner;
            }
            break;
        }
        case 5: {  // nearly the same outline: moved or turned by a hair, far below any tolerance
            a = g.i(0, 1) ? g.star(g.u(-1, 1), g.u(-1, 1), g.u(1, 2), 0.3, g.i(3, 14))
                          : g.comb(g.u(-2, 0), g.u(-2, 0), g.u(2, 4), g.u(1, 3), g.i(1, 4), g.i(0, 3));
            const double d = std::pow(10.0, -g.u(9, 15)), t = g.u(0, 2 * M_PI), turn = g.i(0, 1) ? g.u(-1, 1) * d : 0;
            b = a;
            for (P2& v : b) v = P2(v.x + d * std::cos(t) - turn * v.y, v.y + d * std::sin(t) + turn * v.x);
            break;
        }
        default: {  // snapped to a coarse grid: shared vertices, edges, collinear runs
            const double step = g.i(0, 1) ? 0.5 : 0.25;
            const int kind = g.i(0, 2);
            a = kind == 0 ? g.comb(g.u(-2, 0), g.u(-2, 0), g.u(2, 4), g.u(1, 3), g.i(1, 4), g.i(0, 3))
                          : g.star(g.u(-1, 1), g.u(-1, 1), g.u(1, 2.5), 0.3, g.i(3, 12));
            b = kind == 2 ? a : g.star(g.u(-1, 1), g.u(-1, 1), g.u(1, 2.5), 0.3, g.i(3, 12));
            a = Snapped(a, step);
            b = Snapped(b, step);
            if (kind == 2) {  // the same outline moved by whole grid steps, or not at all
                const double dx = step * g.i(-2, 2), dy = step * g.i(-2, 2);
                for (P2& v : b) v = P2(v.x + dx, v.y + dy);
            }
            break;
        }
    }
    if (g.i(0, 4) == 0) a = Reverse(a);
    if (g.i(0, 4) == 0) b = Reverse(b);
    return IsSimple(a) && IsSimple(b);
}

#ifdef ZR_HAVE_POLYCLIPPING

struct Tally {
    int tried = 0, wrong = 0;
};

void RunFamily(unsigned seed, int family, int pairs, double tol, Tally& t, std::string& firstFailure)
{
    Gen g(seed);
    std::mt19937 rng(seed + 1);
    for (int k = 0; k < pairs; ++k) {
        Pts a, b;
        if (!MakePair(g, family, a, b)) continue;
        ++t.tried;
        bool wrong = false;
        // Nearly equal outlines leave slivers that the tolerance may remove.
        const double slack = family == 5 ? std::max(tol, 0.0) * (Perimeter(a) + Perimeter(b)) : 0;
        for (zrPolygonOperation op : {Intersect, Add, Subtract}) {
            const std::string why = Check(a, b, op, tol, OracleArea(a, b, op), rng, slack);
            if (why.empty()) continue;
            wrong = true;
            if (firstFailure.empty())
                firstFailure =
                    std::string(OpName(op)) + ": " + why + "\n  a = " + Describe(a) + "\n  b = " + Describe(b);
        }
        if (wrong) ++t.wrong;
    }
}

TEST(PolyBoolOracle, RandomPairsAgreeWithTheOracle)
{
    struct Family {
        const char* name;
        int family, pairs;
    };
    const Family families[] = {
        {"convex", 0, 600}, {"star", 1, 600},          {"comb", 2, 500},
        {"nested", 3, 500}, {"grid-snapped", 4, 1200}, {"near-equal", 5, 400},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        Tally t;
        std::string first;
        RunFamily(1000u + static_cast<unsigned>(f.family), f.family, f.pairs, 1e-9, t, first);
        std::printf("polygon booleans, %-12s pairs tried %d, wrong %d\n", f.name, t.tried, t.wrong);
        EXPECT_GT(t.tried, f.pairs / 2);
        EXPECT_EQ(0, t.wrong) << first;
    }
}

// The same checks under every form of the tolerance: the predicates'
// defaults, a tight one and a layout-sized one.
TEST(PolyBoolOracle, ToleranceForms)
{
    const double tols[] = {-1, 1e-9, 1e-6};
    for (double tol : tols) {
        SCOPED_TRACE(tol);
        Tally t;
        std::string first;
        for (int family = 0; family < 6; ++family)
            RunFamily(77u + static_cast<unsigned>(family), family, 120, tol, t, first);
        for (const NamedCase& c : HandCases()) {
            std::mt19937 rng(5);
            ++t.tried;
            const std::string why = Check(c.a, c.b, c.op, tol, OracleArea(c.a, c.b, c.op), rng);
            if (!why.empty()) {
                ++t.wrong;
                if (first.empty()) first = std::string(c.name) + ": " + why;
            }
        }
        std::printf("polygon booleans, tol %-6g pairs tried %d, wrong %d\n", tol, t.tried, t.wrong);
        EXPECT_EQ(0, t.wrong) << first;
    }
}

// The oracle's area of the union of a whole list (nonzero rule).
double OracleUnionArea(const std::vector<Pts>& polys)
{
    const double scale = std::ldexp(1.0, 30);
    ClipperLib::Clipper c;
    for (const Pts& v : polys) {
        ClipperLib::Path p;
        for (const P2& q : v)
            p.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * scale)),
                                             static_cast<ClipperLib::cInt>(std::llround(q.y * scale))));
        // The union counts every outline with the same sense.
        if (!ClipperLib::Orientation(p)) ClipperLib::ReversePath(p);
        c.AddPath(p, ClipperLib::ptSubject, true);
    }
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double sum = 0;
    for (const auto& p : out) sum += ClipperLib::Area(p);
    return std::fabs(sum) / (scale * scale);
}

// Checks one list union: the oracle's area, pieces that do not overlap
// (their areas add up to it), and membership at random points: a point
// inside any input lies in exactly one piece, any other point in none
// (points near an outline are skipped).
std::string CheckUnion(const std::vector<Pts>& polys, double tol, std::mt19937& rng, int* pieceCount = nullptr)
{
    PolyList in, out;
    for (const Pts& v : polys) in.append(new Poly(ToPoly(v)));
    zrerr().reset();
    const int n = zrUnitePolygons(out, in, tol);
    Release(in);
    if (zrerr()) {
        std::string why = zrerr().chars();
        zrerr().reset();
        Release(out);
        return "failed: " + why;
    }
    std::vector<Pts> pieces;
    for (int i = 1; i <= out.size(); ++i) pieces.push_back(ToPts(*out[i]));
    Release(out);
    if (static_cast<int>(pieces.size()) != n) return "count differs from the pieces returned";
    if (pieceCount) *pieceCount = n;
    double area = 0, x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const Pts& p : pieces) {
        if (Area(p) <= 0) return "a piece runs clockwise or has no area";
        area += Area(p);
    }
    for (const Pts& p : polys)
        for (const P2& q : p) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
    const double oracle = OracleUnionArea(polys);
    if (std::fabs(area - oracle) > 1e-9 * std::max(1.0, oracle)) {
        std::ostringstream m;
        m.precision(15);
        m << "area " << area << " against the oracle's " << oracle;
        return m.str();
    }
    std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1);
    const double eps = 1e-7 * std::max(x1 - x0, y1 - y0);
    for (int k = 0; k < 400; ++k) {
        const P2 q(ux(rng), uy(rng));
        bool near = false, inAny = false;
        for (const Pts& p : polys) {
            if (DistToOutline(q, p) < eps) near = true;
            inAny = inAny || Inside(ToPoly(p), q.x, q.y);
        }
        int hits = 0;
        for (const Pts& p : pieces) {
            if (DistToOutline(q, p) < eps) near = true;
            hits += Inside(ToPoly(p), q.x, q.y);
        }
        if (near) continue;
        if (hits != (inAny ? 1 : 0)) {
            std::ostringstream m;
            m << "point (" << q.x << ", " << q.y << ") in " << hits << " pieces, in an input: " << inAny;
            return m.str();
        }
    }
    return "";
}

// Random lists: scattered stars and combs of either sense, some apart, some
// overlapping in clusters, some snapped to a coarse grid (shared edges and
// vertices), and rows of rectangles that overlap or just touch.
TEST(PolyBoolOracle, ListUnionsAgreeWithTheOracle)
{
    Gen g(4242);
    std::mt19937 rng(99);
    int tried = 0;
    std::string first;
    int wrong = 0;
    for (int trial = 0; trial < 150; ++trial) {
        std::vector<Pts> polys;
        const int kind = trial % 3;
        const int count = g.i(2, 25);
        for (int k = 0; k < count; ++k) {
            const double spread = kind == 0 ? 12 : 3;
            Pts p = g.i(0, 2) ? g.star(g.u(-spread, spread), g.u(-spread, spread), g.u(0.5, 2), 0.3, g.i(3, 12))
                              : g.comb(g.u(-spread, spread), g.u(-spread, spread), g.u(1, 3), g.u(1, 2), g.i(1, 4),
                                       g.i(0, 3));
            if (kind == 2) p = Snapped(p, 0.5);
            if (g.i(0, 2) == 0) p = Reverse(p);
            if (IsSimple(p)) polys.push_back(p);
        }
        if (polys.size() < 2) continue;
        ++tried;
        const std::string why = CheckUnion(polys, 1e-9, rng);
        if (!why.empty()) {
            ++wrong;
            if (first.empty()) first = "trial " + std::to_string(trial) + ": " + why;
        }
    }
    std::printf("polygon list unions tried %d, wrong %d\n", tried, wrong);
    EXPECT_GT(tried, 100);
    EXPECT_EQ(wrong, 0) << first;

    // Rows: disjoint rectangles stay as they are; a chain where each
    // overlaps the next is one outline; touching ones join along the shared
    // edge; a ring of four bars comes back with its hole cut open.
    const struct {
        const char* name;
        double pitch;
        int pieces;
    } rows[] = {{"apart", 0.6, 200}, {"overlapping", 0.3, 1}, {"touching", 0.5, 1}};
    for (const auto& r : rows) {
        std::vector<Pts> polys;
        for (int k = 0; k < 200; ++k) polys.push_back(Rect(k * r.pitch, 0, k * r.pitch + 0.5, 0.5));
        int pieces = 0;
        EXPECT_EQ(CheckUnion(polys, 1e-9, rng, &pieces), "") << r.name;
        EXPECT_EQ(pieces, r.pieces) << r.name;
    }
    std::vector<Pts> ring = {Rect(0, 0, 4, 1), Rect(3, 0, 4, 4), Rect(0, 3, 4, 4), Rect(0, 0, 1, 4)};
    int pieces = 0;
    EXPECT_EQ(CheckUnion(ring, 1e-9, rng, &pieces), "");
    EXPECT_EQ(pieces, 2);  // the frame, cut apart through its hole
}

#else

TEST(PolyBoolOracle, OracleLibraryPresent)
{
    FAIL() << "the polygon clipping library (libpolyclipping-dev, scripts/install-deps) was not found";
}

#endif

}  // namespace
