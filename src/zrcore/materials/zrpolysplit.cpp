/*
 * Breaks polygons with too many vertices into smaller ones, each cut being a chord of constant y
 * or x that starts at a vertex. zrSplitPolygons walks the list, has SplitPass look for a cut in
 * each allowed direction and puts the two pieces in the polygon's place, where the walk looks
 * again. SplitPass ranks the vertices and offers them to SplitPolygonAtVertex until one yields a
 * usable chord. The pieces are new lists that pass to the polygon list; a pair that loses the
 * comparison is deleted, as is the polygon that was cut.
 */
#include "zrcore/materials/zrpolysplit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/materials/zrpolyinside.h"

namespace {

typedef PointT<double> P2;
typedef List<PointT<double>> Poly;

struct SideBest {
    bool has = false, valid = false, ambiguous = false, onVertex = false;
    double absd = 0;
    P2 x;
    int idx = 0;
};

// Cuts poly (1-based, entry 0 unused) along the line through vertex k.
bool SplitPolygonAtVertex(const std::vector<P2>& P, const Poly& poly, Poly*& out1, Poly*& out2, int k, bool cutAlongY,
                          double tol)
{
    const int n = static_cast<int>(P.size()) - 1;
    auto Cut = [cutAlongY](const P2& p) { return cutAlongY ? p.y : p.x; };
    auto O = [cutAlongY](const P2& p) { return cutAlongY ? p.x : p.y; };
    auto next = [n](int i) { return i < n ? i + 1 : 1; };
    auto prevI = [n](int i) { return i > 1 ? i - 1 : n; };
    const P2 V = P[static_cast<size_t>(k)];
    // The band for lying on the line is a millionth of tol, so a vertex that is merely close still
    // counts as off the line; the full tol decides when two meeting points coincide.
    const double t = tol * 1e-6, cv = Cut(V), ov = O(V);
    auto onLine = [&](const P2& p) { return std::fabs(Cut(p) - cv) <= t; };
    auto positive = [&](const P2& p) { return Cut(p) > cv; };

    // 1. on-line neighbours and the first vertices off the line
    bool posRun = false, negRun = false;
    // Boundary that leaves V along the line marks its side in posRun or negRun, since a chord on
    // that side would cover an edge. V itself is on the line, so a polygon with no vertex off it
    // brings the walk back to k and is refused.
    int prev = prevI(k);
    for (; onLine(P[static_cast<size_t>(prev)]); prev = prevI(prev)) {
        if (prev == k) return false;
        (O(P[static_cast<size_t>(prev)]) >= ov ? posRun : negRun) = true;
    }
    if (prev == k) return false;
    int nx = next(k);
    for (; onLine(P[static_cast<size_t>(nx)]); nx = next(nx)) {
        if (nx == k) return false;
        (O(P[static_cast<size_t>(nx)]) >= ov ? posRun : negRun) = true;
    }
    if (nx == k) return false;
    // The boundary must pass through the line at V; with both neighbours on one side it merely
    // touches, and no cut is made there.
    const bool prevPos = positive(P[static_cast<size_t>(prev)]), nextPos = positive(P[static_cast<size_t>(nx)]);
    // 2.
    if ((posRun && negRun) || prevPos == nextPos) return false;

    // 3. the places where the boundary meets the line again
    SideBest best[2];  // [0] positive dist, [1] negative
    bool lastSide = nextPos;
    // Keeps the nearest meeting point on each side of V. One that is not valid still holds its
    // place, because a chord to a farther point would run through the boundary there. At an equal
    // distance a valid point replaces it, and two valid ones make the side ambiguous.
    auto consider = [&](double dist, bool valid, const P2& x, int idx, bool onVertex) {
        if (DoubleIsZero(dist, tol)) return;
        if ((dist < 0 && negRun) || (dist > 0 && posRun)) return;
        SideBest& b = best[dist >= 0 ? 0 : 1];
        const double ad = std::fabs(dist);
        if (!b.has || (ad < b.absd && !DoublesAreEqual(ad, b.absd, tol))) {
            b.has = true;
            b.absd = ad;
            b.valid = valid;
            b.ambiguous = false;
            b.x = x;
            b.idx = idx;
            b.onVertex = onVertex;
        } else if (DoublesAreEqual(ad, b.absd, tol) && !b.ambiguous && valid) {
            if (!b.valid) {
                b.valid = true;
                b.x = x;
                b.idx = idx;
                b.onVertex = onVertex;
                b.absd = ad;
            } else {
                b.ambiguous = true;
            }
        }
    };
    for (int m = nx; m != prev; m = next(m)) {
        const P2& a = P[static_cast<size_t>(m)];
        if (!onLine(a)) {
            const P2& b = P[static_cast<size_t>(next(m))];
            const bool aPos = positive(a);
            if (!onLine(b) && aPos != positive(b)) {
                const double f = (cv - Cut(a)) / (Cut(b) - Cut(a));
                const double ox = O(a) + (O(b) - O(a)) * f;
                const P2 x = cutAlongY ? P2(ox, cv) : P2(cv, ox);
                // V takes the boundary from prev's side to nx's side, so the partner must bring it
                // back. With nx above the line y = 3, an edge from y = 5 down to y = 1 is valid;
                // one going up is not.
                const bool valid = nextPos ? aPos : !aPos;
                consider(ox - ov, valid, x, m, false);
            }
            lastSide = aPos;
        } else {
            int z = next(m);
            while (z != m && onLine(P[static_cast<size_t>(z)])) z = next(z);
            if (z == m) return false;
            const bool after = positive(P[static_cast<size_t>(z)]);
            // A vertex on the line is judged by the sides before and after its run: a mere touch
            // is accepted like a return crossing, but a crossing in the same sense as V's is not.
            const bool valid = lastSide == after || (nextPos ? (lastSide && !after) : (!lastSide && after));
            consider(O(a) - ov, valid, a, m, true);
        }
    }
    // 4.
    int order[2] = {0, 1};
    if (best[1].has && (!best[0].has || best[1].absd < best[0].absd)) std::swap(order[0], order[1]);
    for (int side : order) {
        const SideBest& b = best[side];
        if (!b.has || !b.valid || b.ambiguous) continue;
        if (!zrPolygonContains(poly, P2((V.x + b.x.x) * 0.5, (V.y + b.x.y) * 0.5))) continue;
        // 5. the pieces, both in the polygon's order of travel
        out1 = new Poly;
        // For a hexagon cut at vertex 2 with x on the edge from 4 to 5, out1 is 2, x, 5, 6, 1 and
        // out2 is x, 2, 3, 4. If x is vertex 5 itself, out1 is 2, 5, 6, 1 and out2 is 5, 2, 3, 4.
        out1->append(V);
        out1->append(b.x);
        for (int i = next(b.idx); i != k; i = next(i)) out1->append(P[static_cast<size_t>(i)]);
        out2 = new Poly;
        out2->append(b.x);
        out2->append(V);
        const int last = b.onVertex ? prevI(b.idx) : b.idx;
        for (int i = next(k);; i = next(i)) {
            out2->append(P[static_cast<size_t>(i)]);
            if (i == last) break;
        }
        return true;
    }
    return false;
}

// Tries the vertices nearest the middle of the box first.
bool SplitPass(const Poly& poly, bool cutAlongY, double tol, Poly*& o1, Poly*& o2)
{
    std::vector<P2> P(1);
    for (const List_element<P2>* e = poly.first_element(); e; e = e->next) P.push_back(e->value);
    const int n = static_cast<int>(P.size()) - 1;
    double lo = 1e300, hi = -1e300;
    for (int i = 1; i <= n; ++i) {
        const double c = cutAlongY ? P[static_cast<size_t>(i)].y : P[static_cast<size_t>(i)].x;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    const double mid = (lo + hi) / 2;
    std::vector<std::pair<double, int>> cand;
    // Filled from the last vertex down, an order the stable sort keeps among equal keys. For y
    // values 0, 4, 10, 6 the middle is 5, the keys are 5, 1, 5, 1 and the vertices are tried in
    // the order 4, 2, 3, 1.
    for (int i = n; i >= 1; --i)
        cand.push_back({std::fabs((cutAlongY ? P[static_cast<size_t>(i)].y : P[static_cast<size_t>(i)].x) - mid), i});
    // Ascending keys; among equal keys the later vertex first.
    std::stable_sort(cand.begin(), cand.end(), [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return a.first < b.first;
    });
    for (const auto& c : cand)
        if (SplitPolygonAtVertex(P, poly, o1, o2, c.second, cutAlongY, tol)) return true;
    return false;
}

}  // namespace

bool zrSplitPolygons(List<List<PointT<double>>*>& polygons, int maxVertices, zrSplitDirection dir, double tol)
{
    // Every cut leaves pieces of at least three vertices, so a smaller
    // limit could never be met and the cutting would not end.
    if (maxVertices < 3) return false;
    bool failed = false;
    int j = 1;
    while (j <= polygons.size()) {
        Poly* poly = polygons[j];
        if (poly->size() <= maxVertices) {
            ++j;
            continue;
        }
        const RectT<double> box = [&]() {
            RectT<double> r((*poly)[1].x, (*poly)[1].y, (*poly)[1].x, (*poly)[1].y);
            for (const List_element<P2>* e = poly->first_element(); e; e = e->next) {
                r.x1 = std::min(r.x1, e->value.x);
                r.x2 = std::max(r.x2, e->value.x);
                r.y1 = std::max(r.y1, e->value.y);
                r.y2 = std::min(r.y2, e->value.y);
            }
            return r;
        }();
        const bool wide = box.x2 - box.x1 > box.y1 - box.y2;
        Poly *a1 = nullptr, *a2 = nullptr, *b1 = nullptr, *b2 = nullptr;
        const bool ok1 = dir != 1 && SplitPass(*poly, true, tol, a1, a2);
        const bool ok2 = dir != 0 && SplitPass(*poly, false, tol, b1, b2);
        bool take1 = ok1;
        if (ok1 && ok2) {
            const double m1 = std::max(a1->size(), a2->size()), m2 = std::max(b1->size(), b2->size());
            // The cut across the longer side of the box is preferred, unless its larger piece has
            // over 1.414 times the vertices of the other cut's. In a wide box with m1 = 10, the
            // constant x cut is kept at m2 = 14 and loses at m2 = 15.
            take1 = wide ? m2 > std::sqrt(2.0) * m1 : !(m1 > std::sqrt(2.0) * m2);
        }
        if (!ok1 && !ok2) {
            failed = true;
            ++j;
            continue;
        }
        Poly* o1 = take1 ? a1 : b1;
        Poly* o2 = take1 ? a2 : b2;
        if (take1 && ok2) {
            delete b1;
            delete b2;
        } else if (!take1 && ok1) {
            delete a1;
            delete a2;
        }
        polygons.erase(j);
        delete poly;
        polygons.insert(j, o2);
        polygons.insert(j, o1);
    }
    return !failed;
}
