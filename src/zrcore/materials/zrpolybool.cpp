// Polygon booleans on an exact arrangement.
//
// Both outlines are snapped to an integer grid fine enough (2^-40 of the
// operands' extent) that the snapping is far below any length a layout
// cares about, and from then on every decision is exact: orientation tests
// and crossing comparisons are done in 128-bit integers.  The steps:
//  1. noding: snap rounding (every edge is led through the grid points of
//     the end points and rounded crossings whose unit squares it passes),
//     then exact splitting where an end point lies on another piece, until
//     no two pieces cross or touch except at shared end points;
//  2. coincident pieces are merged, each carrying how often each operand
//     runs along it; the faces of the resulting plane graph get their
//     winding numbers (one exact ray count per connected part, then across
//     edges), so overlapping edges, shared vertices, touching points and
//     nesting need no special rules;
//  3. the edges that separate the result from the rest, directed with the
//     result on their left, are linked into contours face by face;
//  4. a contour that is a hole is joined to its surroundings by two
//     horizontal cuts (from its leftmost vertex to the left and from its
//     rightmost vertex to the right), so that the result is a set of simple
//     polygons without holes whose union is the true set; a hole that
//     touches the outline at a vertex is already part of it (a keyhole);
//  5. the pieces are checked for crossing edges once more and turned back
//     into coordinates: input vertices come back exactly as given; a sliver
//     thinner than the grid is dropped.
// Anything that cannot be settled is reported through the error record and
// no polygon is returned.
#include "zrcore/materials/zrpolybool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/materials/zrgeometry.h"

namespace {

typedef PointT<double> P2;
typedef List<PointT<double>> Poly;
typedef List<List<PointT<double>>*> PolyList;
typedef long long i64;
typedef __int128 i128;

// ---- exact grid arithmetic ------------------------------------------------------------

struct IP {
    i64 x, y;
};
bool operator==(const IP& a, const IP& b) { return a.x == b.x && a.y == b.y; }
bool operator!=(const IP& a, const IP& b) { return !(a == b); }
bool operator<(const IP& a, const IP& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

i128 Cross(const IP& o, const IP& a, const IP& b)
{
    return static_cast<i128>(a.x - o.x) * (b.y - o.y) - static_cast<i128>(a.y - o.y) * (b.x - o.x);
}
int Sign(i128 v) { return (v > 0) - (v < 0); }

// p on the closed segment a-b.
bool OnSegment(const IP& a, const IP& b, const IP& p)
{
    return Cross(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Nearest integer to n/d (d != 0), halves away from zero.
i64 RoundDiv(i128 n, i128 d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const i128 q = n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
    return static_cast<i64>(q);
}

// Position along a-b, for ordering points on (or very near) the segment.
i128 Along(const IP& a, const IP& b, const IP& p)
{
    return static_cast<i128>(p.x - a.x) * (b.x - a.x) + static_cast<i128>(p.y - a.y) * (b.y - a.y);
}

// The grid: X = round((x - cx) / g) with g a power of two.
struct Frame {
    double cx = 0, cy = 0, g = 1;
    IP snap(const P2& p) const { return IP{std::llround((p.x - cx) / g), std::llround((p.y - cy) / g)}; }
    P2 unsnap(const IP& p) const { return P2(cx + static_cast<double>(p.x) * g, cy + static_cast<double>(p.y) * g); }
};
const int kGridBits = 40;

// Limits on what one operation may build: split points per noding round,
// noding rounds.
const size_t kMaxSplitPoints = size_t(1) << 24;
const int kMaxNodingRounds = 12;

// Polls the calling thread's record for cancellation now and then.
struct Ticker {
    unsigned n = 0;
    bool cancelled = false;
    bool poll()
    {
        if ((++n & 1023u) == 0 && static_cast<int>(zrerr()) == ZRERR_CANCEL) cancelled = true;
        return cancelled;
    }
};

// ---- segments and noding -----------------------------------------------------------

struct Seg {
    IP a, b;
    int dA, dB;  // how often operand A (B) runs from a to b
    int src;     // the input edge it comes from (ordering of the output)
};

struct Box {
    i64 x0, y0, x1, y1;
};
Box BoxOf(const IP& a, const IP& b)
{
    return Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Calls f(i, j) for every pair of segments whose closed boxes meet (a sweep
// along x).  False when cancelled.
template <class F>
bool ForEachNearPair(const std::vector<Box>& box, Ticker& tick, F&& f)
{
    std::vector<int> order(box.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int i, int j) { return box[i].x0 < box[j].x0; });
    std::vector<int> active;
    for (int i : order) {
        const Box& bi = box[i];
        size_t w = 0;
        for (size_t k = 0; k < active.size(); ++k) {
            const int j = active[k];
            const Box& bj = box[j];
            if (bj.x1 < bi.x0) continue;
            active[w++] = j;
            if (bj.y0 <= bi.y1 && bj.y1 >= bi.y0 && !f(j, i)) return false;
            if (tick.poll()) return false;
        }
        active.resize(w);
        active.push_back(i);
        if (tick.poll()) return false;
    }
    return true;
}

// An end point p of another segment that lies off u by less than a grid
// step, beside its interior, is taken into u: u is bent through p.  Without
// this, two nearly coincident outlines could keep crossing each other again
// after every rounding; with it they are zipped together through each
// other's vertices and end up sharing their pieces.
void SplitNearVertex(const Seg& u, const IP& p, int idx, std::vector<std::pair<int, IP>>& splits)
{
    if (p == u.a || p == u.b) return;
    const i128 c = Cross(u.a, u.b, p);
    if (c == 0) return;  // exactly on the line: settled exactly below
    const double dx = static_cast<double>(u.b.x - u.a.x), dy = static_cast<double>(u.b.y - u.a.y);
    const double len = std::hypot(dx, dy);
    if (!(std::fabs(static_cast<double>(c)) < 0.75 * len)) return;
    const i128 t = Along(u.a, u.b, p);
    if (t <= 0 || t >= Along(u.a, u.b, u.b)) return;
    splits.push_back({idx, p});
}

// The same, for the pairs in which at least one segment is flagged: a
// sweep that holds the flagged segments apart.
template <class F>
bool ForEachNearPairWithBent(const std::vector<Box>& box, const std::vector<char>& flag, Ticker& tick, F&& f)
{
    std::vector<int> order(box.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int i, int j) { return box[i].x0 < box[j].x0; });
    std::vector<int> all, flagged;
    auto scan = [&](std::vector<int>& active, int i) {
        const Box& bi = box[static_cast<size_t>(i)];
        size_t w = 0;
        for (size_t k = 0; k < active.size(); ++k) {
            const int j = active[k];
            const Box& bj = box[static_cast<size_t>(j)];
            if (bj.x1 < bi.x0) continue;
            active[w++] = j;
            if (bj.y0 <= bi.y1 && bj.y1 >= bi.y0 && !f(j, i)) return false;
            if (tick.poll()) return false;
        }
        active.resize(w);
        return true;
    };
    for (int i : order) {
        const bool fi = flag[static_cast<size_t>(i)] != 0;
        if (!scan(fi ? all : flagged, i)) return false;
        all.push_back(i);
        if (fi) flagged.push_back(i);
        if (tick.poll()) return false;
    }
    return true;
}

// Where s and t meet, as split points for either.
void SplitPair(const Seg& s, const Seg& t, int i, int j, std::vector<std::pair<int, IP>>& splits)
{
    if ((s.a == t.a && s.b == t.b) || (s.a == t.b && s.b == t.a)) return;
    SplitNearVertex(s, t.a, i, splits);
    SplitNearVertex(s, t.b, i, splits);
    SplitNearVertex(t, s.a, j, splits);
    SplitNearVertex(t, s.b, j, splits);
    const int d1 = Sign(Cross(s.a, s.b, t.a)), d2 = Sign(Cross(s.a, s.b, t.b));
    const int d3 = Sign(Cross(t.a, t.b, s.a)), d4 = Sign(Cross(t.a, t.b, s.b));
    if (d1 * d2 > 0 || d3 * d4 > 0) return;
    auto interior = [](const Seg& u, const IP& p) { return p != u.a && p != u.b && OnSegment(u.a, u.b, p); };
    if (d1 == 0 || d2 == 0 || d3 == 0 || d4 == 0) {
        // Touching or collinear: an end point of one lies on the other.
        if (d1 == 0 && interior(s, t.a)) splits.push_back({i, t.a});
        if (d2 == 0 && interior(s, t.b)) splits.push_back({i, t.b});
        if (d3 == 0 && interior(t, s.a)) splits.push_back({j, s.a});
        if (d4 == 0 && interior(t, s.b)) splits.push_back({j, s.b});
        return;
    }
    // A proper crossing, rounded to the grid.
    const i128 den = Cross(IP{0, 0}, IP{s.b.x - s.a.x, s.b.y - s.a.y}, IP{t.b.x - t.a.x, t.b.y - t.a.y});
    const i128 num = Cross(IP{0, 0}, IP{t.a.x - s.a.x, t.a.y - s.a.y}, IP{t.b.x - t.a.x, t.b.y - t.a.y});
    const IP x{RoundDiv(static_cast<i128>(s.a.x) * den + static_cast<i128>(s.b.x - s.a.x) * num, den),
               RoundDiv(static_cast<i128>(s.a.y) * den + static_cast<i128>(s.b.y - s.a.y) * num, den)};
    if (x != s.a && x != s.b) splits.push_back({i, x});
    if (x != t.a && x != t.b) splits.push_back({j, x});
}

enum Outcome { Done = 0, Cancelled, TooLarge, Unsettled, Inconsistent };

// Segment a-b meets the closed unit square about grid point c (in doubled
// coordinates the square's corners are 2c +- 1); c is known to lie within
// the segment's box.
bool PassesPixel(const IP& a, const IP& b, const IP& c)
{
    const IP A{2 * a.x, 2 * a.y}, B{2 * b.x, 2 * b.y};
    int pos = 0, neg = 0;
    for (int k = 0; k < 4; ++k) {
        const IP q{2 * c.x + ((k & 1) ? 1 : -1), 2 * c.y + ((k & 2) ? 1 : -1)};
        const int sg = Sign(Cross(A, B, q));
        pos += sg > 0;
        neg += sg < 0;
    }
    return pos < 4 && neg < 4;
}

// Snap rounding: the grid points of every end point and of every rounded
// crossing are hot; each segment is replaced by the path through the hot
// points whose unit squares it passes, in order along it.  The paths of two
// segments then cross nowhere (they may share points and pieces), which is
// what lets nearly coincident outlines settle in one step.
Outcome SnapRound(std::vector<Seg>& segs, std::vector<char>& rerouted, Ticker& tick)
{
    // The segments form closed chains: every end point starts a segment.
    std::vector<IP> hot;
    hot.reserve(segs.size() + segs.size() / 4 + 16);
    for (const Seg& s : segs) hot.push_back(s.a);
    std::vector<Box> box(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) box[i] = BoxOf(segs[i].a, segs[i].b);
    bool tooMany = false;
    const bool ok = ForEachNearPair(box, tick, [&](int i, int j) {
        const Seg& s = segs[static_cast<size_t>(i)];
        const Seg& t = segs[static_cast<size_t>(j)];
        const int d1 = Sign(Cross(s.a, s.b, t.a)), d2 = Sign(Cross(s.a, s.b, t.b));
        const int d3 = Sign(Cross(t.a, t.b, s.a)), d4 = Sign(Cross(t.a, t.b, s.b));
        if (d1 * d2 >= 0 || d3 * d4 >= 0) return true;  // touching points are end points, hot already
        const i128 den = Cross(IP{0, 0}, IP{s.b.x - s.a.x, s.b.y - s.a.y}, IP{t.b.x - t.a.x, t.b.y - t.a.y});
        const i128 num = Cross(IP{0, 0}, IP{t.a.x - s.a.x, t.a.y - s.a.y}, IP{t.b.x - t.a.x, t.b.y - t.a.y});
        hot.push_back(IP{RoundDiv(static_cast<i128>(s.a.x) * den + static_cast<i128>(s.b.x - s.a.x) * num, den),
                         RoundDiv(static_cast<i128>(s.a.y) * den + static_cast<i128>(s.b.y - s.a.y) * num, den)});
        tooMany = hot.size() > kMaxSplitPoints;
        return !tooMany;
    });
    if (tooMany) return TooLarge;
    if (!ok) return Cancelled;
    std::sort(hot.begin(), hot.end());
    hot.erase(std::unique(hot.begin(), hot.end()), hot.end());
    std::vector<Seg> out;
    out.reserve(segs.size() + segs.size() / 4 + 16);
    rerouted.clear();
    rerouted.reserve(out.capacity());
    std::vector<std::pair<i128, IP>> path;
    size_t visited = 0;
    for (const Seg& s : segs) {
        const Box b = BoxOf(s.a, s.b);
        path.clear();
        for (auto it = std::lower_bound(hot.begin(), hot.end(), IP{b.x0, std::numeric_limits<i64>::min()});
             it != hot.end() && it->x <= b.x1; ++it) {
            if (it->y >= b.y0 && it->y <= b.y1 && PassesPixel(s.a, s.b, *it))
                path.push_back({Along(s.a, s.b, *it), *it});
            if (++visited > (size_t(1) << 28)) return TooLarge;
            if (tick.poll()) return Cancelled;
        }
        std::sort(path.begin(), path.end(),
                  [](const std::pair<i128, IP>& u, const std::pair<i128, IP>& v) { return u.first < v.first; });
        const size_t first = out.size();
        IP from = s.a;
        for (const auto& q : path) {
            if (q.second == from || q.second == s.b) continue;
            out.push_back(Seg{from, q.second, s.dA, s.dB, s.src});
            from = q.second;
        }
        if (from != s.b) out.push_back(Seg{from, s.b, s.dA, s.dB, s.src});
        rerouted.resize(out.size(), out.size() - first > 1 ? 1 : 0);
        if (out.size() > kMaxSplitPoints + segs.size()) return TooLarge;
    }
    segs.swap(out);
    return Done;
}

// Splits the segments until no two of them cross or touch except at shared
// end points (identical segments are allowed): snap rounding first, then
// exact splitting where end points lie on other pieces.  Splitting at a point that
// lies exactly on a segment cannot create new meetings; only a segment bent
// through a rounded crossing can, so after the first round only pairs with
// such a bent segment are looked at again.
Outcome Node(std::vector<Seg>& segs, Ticker& tick)
{
    // Two pieces that snap rounding left straight met only at shared end
    // points (a crossing or a touching point would have rerouted both), so
    // from the start only pairs with a rerouted or bent piece are looked at.
    std::vector<char> bent;
    const Outcome o = SnapRound(segs, bent, tick);
    if (o != Done) return o;
    if (std::find(bent.begin(), bent.end(), 1) == bent.end()) return Done;
    for (int round = 0; round < kMaxNodingRounds; ++round) {
        std::vector<std::pair<int, IP>> splits;
        bool tooMany = false;
        auto visit = [&](int i, int j) {
            SplitPair(segs[static_cast<size_t>(i)], segs[static_cast<size_t>(j)], i, j, splits);
            if (splits.size() > kMaxSplitPoints) tooMany = true;
            return !tooMany;
        };
        // Boxes grown by a grid step, for the near vertices.
        std::vector<Box> box(segs.size());
        for (size_t i = 0; i < segs.size(); ++i) {
            const Box b = BoxOf(segs[i].a, segs[i].b);
            box[i] = Box{b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1};
        }
        std::vector<int> few;
        for (size_t i = 0; i < bent.size(); ++i)
            if (bent[i]) few.push_back(static_cast<int>(i));
        bool ok = true;
        if (few.size() <= 64) {
            // A handful of bent pieces: each against every segment.
            for (int i : few) {
                const Box& bi = box[static_cast<size_t>(i)];
                for (size_t j = 0; j < segs.size() && ok; ++j) {
                    if (static_cast<int>(j) == i || (bent[j] && static_cast<int>(j) < i)) continue;
                    const Box& bj = box[j];
                    if (bj.x1 < bi.x0 || bj.x0 > bi.x1 || bj.y1 < bi.y0 || bj.y0 > bi.y1) continue;
                    ok = visit(i, static_cast<int>(j)) && !tick.poll();
                }
                if (!ok) break;
            }
        } else {
            ok = ForEachNearPairWithBent(box, bent, tick, visit);
        }
        if (tooMany) return TooLarge;
        if (!ok) return Cancelled;
        if (splits.empty()) return Done;
        std::sort(splits.begin(), splits.end(), [&](const std::pair<int, IP>& u, const std::pair<int, IP>& v) {
            if (u.first != v.first) return u.first < v.first;
            const Seg& s = segs[static_cast<size_t>(u.first)];
            return Along(s.a, s.b, u.second) < Along(s.a, s.b, v.second);
        });
        std::vector<Seg> next;
        std::vector<char> nextBent;
        next.reserve(segs.size() + splits.size());
        nextBent.reserve(segs.size() + splits.size());
        size_t k = 0;
        for (size_t i = 0; i < segs.size(); ++i) {
            const Seg& s = segs[i];
            const size_t k0 = k;
            bool off = false;
            for (size_t q = k0; q < splits.size() && splits[q].first == static_cast<int>(i); ++q)
                off = off || Cross(s.a, s.b, splits[q].second) != 0;
            IP from = s.a;
            for (; k < splits.size() && splits[k].first == static_cast<int>(i); ++k) {
                const IP& p = splits[k].second;
                if (p == from || p == s.b) continue;
                next.push_back(Seg{from, p, s.dA, s.dB, s.src});
                nextBent.push_back(off);
                from = p;
            }
            if (from != s.b) {
                next.push_back(Seg{from, s.b, s.dA, s.dB, s.src});
                nextBent.push_back(off);
            }
        }
        segs.swap(next);
        bent.swap(nextBent);
        if (std::find(bent.begin(), bent.end(), 1) == bent.end()) return Done;
        if (tick.poll()) return Cancelled;
    }
    return Unsettled;
}

// ---- the plane graph -------------------------------------------------------------------

// Undirected edges lo < hi; half-edge 2e runs lo to hi, 2e+1 back.
struct Graph {
    std::vector<IP> pt;
    std::vector<int> org;    // origin vertex of each half-edge
    std::vector<int> first;  // out[first[v] .. first[v+1]) leave vertex v, counter-clockwise
    std::vector<int> out;
    std::vector<int> at;  // index in out of each half-edge
    int dest(int h) const { return org[static_cast<size_t>(h ^ 1)]; }
};

int HalfPlane(i64 x, i64 y) { return (y < 0 || (y == 0 && x < 0)) ? 1 : 0; }

void BuildGraph(Graph& g, const std::vector<std::pair<IP, IP>>& edges)
{
    g.pt.clear();
    g.pt.reserve(edges.size() * 2);
    for (const auto& e : edges) {
        g.pt.push_back(e.first);
        g.pt.push_back(e.second);
    }
    std::sort(g.pt.begin(), g.pt.end());
    g.pt.erase(std::unique(g.pt.begin(), g.pt.end()), g.pt.end());
    auto index = [&](const IP& p) {
        return static_cast<int>(std::lower_bound(g.pt.begin(), g.pt.end(), p) - g.pt.begin());
    };
    const size_t nh = edges.size() * 2;
    g.org.assign(nh, 0);
    for (size_t e = 0; e < edges.size(); ++e) {
        g.org[2 * e] = index(edges[e].first);
        g.org[2 * e + 1] = index(edges[e].second);
    }
    g.first.assign(g.pt.size() + 1, 0);
    for (size_t h = 0; h < nh; ++h) ++g.first[static_cast<size_t>(g.org[h]) + 1];
    for (size_t v = 0; v < g.pt.size(); ++v) g.first[v + 1] += g.first[v];
    g.out.assign(nh, 0);
    std::vector<int> fill(g.first.begin(), g.first.end() - 1);
    for (size_t h = 0; h < nh; ++h)
        g.out[static_cast<size_t>(fill[static_cast<size_t>(g.org[h])]++)] = static_cast<int>(h);
    for (size_t v = 0; v < g.pt.size(); ++v) {
        const IP o = g.pt[v];
        std::sort(g.out.begin() + g.first[v], g.out.begin() + g.first[v + 1], [&](int h1, int h2) {
            const IP& p = g.pt[static_cast<size_t>(g.dest(h1))];
            const IP& q = g.pt[static_cast<size_t>(g.dest(h2))];
            const i64 ax = p.x - o.x, ay = p.y - o.y, bx = q.x - o.x, by = q.y - o.y;
            const int s1 = HalfPlane(ax, ay), s2 = HalfPlane(bx, by);
            if (s1 != s2) return s1 < s2;
            return static_cast<i128>(ax) * by - static_cast<i128>(ay) * bx > 0;
        });
    }
    g.at.assign(nh, 0);
    for (size_t k = 0; k < nh; ++k) g.at[static_cast<size_t>(g.out[k])] = static_cast<int>(k);
}

// The half-edge that follows h around the face on h's left, among the
// half-edges that exist: the first one clockwise from h's twin at its end.
int NextOnLeft(const Graph& g, const std::vector<char>& exists, int h)
{
    const int t = h ^ 1;
    const int v = g.org[static_cast<size_t>(t)];
    const int f = g.first[static_cast<size_t>(v)], deg = g.first[static_cast<size_t>(v) + 1] - f;
    const int k0 = g.at[static_cast<size_t>(t)] - f;
    for (int d = 1; d <= deg; ++d) {
        const int h2 = g.out[static_cast<size_t>(f + ((k0 - d) % deg + deg) % deg)];
        if (exists[static_cast<size_t>(h2)]) return h2;
    }
    return -1;
}

// Labels every existing half-edge with its face cycle; cycles lists them.
bool TraceCycles(const Graph& g, const std::vector<char>& exists, std::vector<int>& cyc,
                 std::vector<std::vector<int>>& cycles, Ticker& tick)
{
    const size_t nh = g.org.size();
    cyc.assign(nh, -1);
    cycles.clear();
    for (size_t h0 = 0; h0 < nh; ++h0) {
        if (!exists[h0] || cyc[h0] >= 0) continue;
        const int id = static_cast<int>(cycles.size());
        cycles.emplace_back();
        std::vector<int>& c = cycles.back();
        int h = static_cast<int>(h0);
        do {
            if (cyc[static_cast<size_t>(h)] >= 0 || c.size() > nh) return false;
            cyc[static_cast<size_t>(h)] = id;
            c.push_back(h);
            h = NextOnLeft(g, exists, h);
            if (h < 0 || tick.poll()) return false;
        } while (h != static_cast<int>(h0));
    }
    return true;
}

// ---- winding numbers -------------------------------------------------------------------

struct UEdge {
    IP lo, hi;
    int dA, dB, src;
};

// Winding numbers of A and B just left of the (non-horizontal) edge e: a
// ray to +x from its midpoint, moved a hair to e's left, counted exactly in
// doubled coordinates.  In a noded graph no other edge passes through that
// midpoint, so every comparison is strict.
void LeftWinding(const std::vector<UEdge>& E, size_t e, int& wA, int& wB, Ticker& tick)
{
    const i64 mx = E[e].lo.x + E[e].hi.x, my = E[e].lo.y + E[e].hi.y;
    const bool up = E[e].hi.y > E[e].lo.y;
    wA = wB = 0;
    for (size_t k = 0; k < E.size(); ++k) {
        const UEdge& f = E[k];
        const i64 py = 2 * f.lo.y, qy = 2 * f.hi.y;
        if ((py <= my) == (qy <= my)) continue;
        bool right;
        if (k == e) {
            right = up;
        } else {
            const i64 px = 2 * f.lo.x, qx = 2 * f.hi.x;
            const i128 num = static_cast<i128>(px - mx) * (qy - py) + static_cast<i128>(my - py) * (qx - px);
            right = Sign(num) * Sign(static_cast<i128>(qy - py)) > 0;
        }
        if (right) {
            const int dir = qy > py ? 1 : -1;
            wA += dir * f.dA;
            wB += dir * f.dB;
        }
        if (tick.poll()) return;
    }
}

bool Member(zrPolygonOperation op, int wA, int wB)
{
    const bool a = wA != 0, b = wB != 0;
    switch (op) {
        case Intersect:
            return a && b;
        case Add:
            return a || b;
        default:
            return b && !a;
    }
}

// ---- the boolean on the grid -----------------------------------------------------------

// A result edge: lo < hi, with the directions in which it bounds the result
// on its left (one for outline edges, both for cuts).
struct KEdge {
    IP lo, hi;
    bool fwd, back;
    int src;
};

struct Cycle {
    std::vector<IP> v;
    std::vector<int> src;  // src[i]: the edge from v[i] to v[i+1]
};

i128 TwiceArea(const std::vector<IP>& v)
{
    i128 s = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const IP& a = v[i];
        const IP& b = v[(i + 1) % v.size()];
        s += static_cast<i128>(a.x) * b.y - static_cast<i128>(b.x) * a.y;
    }
    return s;
}

bool TraceResult(const std::vector<KEdge>& K, std::vector<Cycle>& out, Ticker& tick)
{
    std::vector<std::pair<IP, IP>> ends(K.size());
    std::vector<char> exists(K.size() * 2, 0);
    for (size_t e = 0; e < K.size(); ++e) {
        ends[e] = {K[e].lo, K[e].hi};
        exists[2 * e] = K[e].fwd;
        exists[2 * e + 1] = K[e].back;
    }
    Graph g;
    BuildGraph(g, ends);
    std::vector<int> cyc;
    std::vector<std::vector<int>> cycles;
    if (!TraceCycles(g, exists, cyc, cycles, tick)) return false;
    out.clear();
    for (const auto& c : cycles) {
        Cycle r;
        for (int h : c) {
            r.v.push_back(g.pt[static_cast<size_t>(g.org[static_cast<size_t>(h)])]);
            r.src.push_back(K[static_cast<size_t>(h / 2)].src);
        }
        out.push_back(std::move(r));
    }
    return true;
}

// Horizontal ray from v (dir -1: to the left, +1: to the right): the nearest
// result edge it meets.  The meeting point is x = num/den on the line y = v.y;
// vertex says it is an end point of that edge.
struct Hit {
    long edge = -1;
    i128 num = 0, den = 1;
    bool vertex = false;
};

// Offers edge e to the ray from v in direction dir.
void OfferEdge(const std::vector<KEdge>& K, size_t e, const IP& v, int dir, Hit& best)
{
    auto consider = [&](i128 num, i128 den, bool vertex) {
        if (den < 0) {
            num = -num;
            den = -den;
        }
        // beyond v in the ray's direction
        const i128 rel = num - static_cast<i128>(v.x) * den;
        if (dir < 0 ? rel >= 0 : rel <= 0) return;
        if (best.edge >= 0) {
            const i128 l = num * best.den, r = best.num * den;
            const bool nearer = dir < 0 ? l > r : l < r;
            if (!nearer && !(l == r && vertex && !best.vertex)) return;
        }
        best.edge = static_cast<long>(e);
        best.num = num;
        best.den = den;
        best.vertex = vertex;
    };
    const IP& p = K[e].lo;
    const IP& q = K[e].hi;
    if (std::min(p.y, q.y) > v.y || std::max(p.y, q.y) < v.y) return;
    if (p.y == v.y) consider(p.x, 1, true);
    if (q.y == v.y) consider(q.x, 1, true);
    if (p.y != v.y && q.y != v.y) {
        const i128 den = q.y - p.y;
        consider(static_cast<i128>(p.x) * den + static_cast<i128>(v.y - p.y) * (q.x - p.x), den, false);
    }
}

struct Ray {
    IP v;
    int dir;
    Hit hit;
};

// The nearest hit of every ray: each edge is offered to the rays whose
// height lies within its own.
bool CastRays(const std::vector<KEdge>& K, std::vector<Ray>& rays, Ticker& tick)
{
    std::sort(rays.begin(), rays.end(), [](const Ray& a, const Ray& b) { return a.v.y < b.v.y; });
    for (size_t e = 0; e < K.size(); ++e) {
        const i64 y0 = std::min(K[e].lo.y, K[e].hi.y), y1 = std::max(K[e].lo.y, K[e].hi.y);
        auto it = std::lower_bound(rays.begin(), rays.end(), y0, [](const Ray& r, i64 y) { return r.v.y < y; });
        for (; it != rays.end() && it->v.y <= y1; ++it) {
            OfferEdge(K, e, it->v, it->dir, it->hit);
            if (tick.poll()) return false;
        }
        if (tick.poll()) return false;
    }
    return true;
}

// Joins every hole to its surroundings by two horizontal cuts and traces
// the pieces again.
Outcome CutHoles(std::vector<KEdge>& K, std::vector<Cycle>& cycles, Ticker& tick)
{
    std::vector<std::pair<size_t, IP>> splits;
    std::vector<std::pair<IP, IP>> cuts;
    std::vector<Ray> rays;
    for (const Cycle& c : cycles) {
        if (TwiceArea(c.v) >= 0) continue;
        rays.push_back(Ray{*std::min_element(c.v.begin(), c.v.end()), -1, Hit()});
        rays.push_back(Ray{*std::max_element(c.v.begin(), c.v.end()), 1, Hit()});
    }
    if (rays.empty()) return Done;
    if (!CastRays(K, rays, tick)) return Cancelled;
    for (const Ray& r : rays) {
        const Hit& h = r.hit;
        if (h.edge < 0) return Inconsistent;  // a hole must lie inside something
        const IP at{RoundDiv(h.num, h.den), r.v.y};
        if (!h.vertex) splits.push_back({static_cast<size_t>(h.edge), at});
        if (at != r.v) cuts.push_back(r.v < at ? std::make_pair(r.v, at) : std::make_pair(at, r.v));
    }
    if (cuts.empty() && splits.empty()) return Done;
    std::sort(splits.begin(), splits.end(), [&](const std::pair<size_t, IP>& u, const std::pair<size_t, IP>& w) {
        if (u.first != w.first) return u.first < w.first;
        const KEdge& e = K[u.first];
        return Along(e.lo, e.hi, u.second) < Along(e.lo, e.hi, w.second);
    });
    std::vector<KEdge> next;
    // A rounded split point may pass an end point in x (a steep edge), so
    // the pieces are put back in lo < hi order with their directions.
    auto piece = [&](const KEdge& e, const IP& p, const IP& q) {
        if (p < q)
            next.push_back(KEdge{p, q, e.fwd, e.back, e.src});
        else
            next.push_back(KEdge{q, p, e.back, e.fwd, e.src});
    };
    size_t k = 0;
    for (size_t e = 0; e < K.size(); ++e) {
        IP from = K[e].lo;
        for (; k < splits.size() && splits[k].first == e; ++k) {
            const IP& p = splits[k].second;
            if (p == from || p == K[e].hi) continue;
            piece(K[e], from, p);
            from = p;
        }
        piece(K[e], from, K[e].hi);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const int cutSrc = std::numeric_limits<int>::max() / 2;
    for (size_t c = 0; c < cuts.size(); ++c)
        next.push_back(KEdge{cuts[c].first, cuts[c].second, true, true, cutSrc + static_cast<int>(c)});
    K.swap(next);
    if (!TraceResult(K, cycles, tick)) return tick.cancelled ? Cancelled : Inconsistent;
    for (const Cycle& c : cycles)
        if (TwiceArea(c.v) <= 0) return Inconsistent;
    return Done;
}

// Drops vertices that only split one input edge (a touching point of the
// other polygon, exactly on the line): both neighbouring edges come from
// the same input edge and run straight on.
void DropSplitVertices(Cycle& c)
{
    const size_t n = c.v.size();
    if (n <= 3) return;
    std::vector<char> keep(n, 1);
    size_t kept = n;
    for (size_t i = 0; i < n; ++i) {
        const size_t p = (i + n - 1) % n, q = (i + 1) % n;
        if (c.src[p] != c.src[i]) continue;
        const IP& a = c.v[p];
        const IP& b = c.v[i];
        const IP& d = c.v[q];
        if (Cross(a, b, d) != 0) continue;
        if (static_cast<i128>(b.x - a.x) * (d.x - b.x) + static_cast<i128>(b.y - a.y) * (d.y - b.y) <= 0) continue;
        keep[i] = 0;
        --kept;
    }
    if (kept < 3 || kept == n) return;
    Cycle r;
    for (size_t i = 0; i < n; ++i)
        if (keep[i]) {
            r.v.push_back(c.v[i]);
            r.src.push_back(c.src[i]);
        }
    // The edge leaving a kept vertex keeps its source: the dropped vertices
    // after it lay on the same input edge.
    c = std::move(r);
}

// No two edges of the pieces cross (they may share end points and whole
// edges: the two sides of a cut).
bool PiecesAreSimple(const std::vector<Cycle>& cycles, Ticker& tick)
{
    std::vector<std::pair<IP, IP>> segs;
    for (const Cycle& c : cycles)
        for (size_t i = 0; i < c.v.size(); ++i) segs.push_back({c.v[i], c.v[(i + 1) % c.v.size()]});
    std::vector<Box> box(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) box[i] = BoxOf(segs[i].first, segs[i].second);
    bool crossing = false;
    const bool ok = ForEachNearPair(box, tick, [&](int i, int j) {
        const IP& a = segs[static_cast<size_t>(i)].first;
        const IP& b = segs[static_cast<size_t>(i)].second;
        const IP& c = segs[static_cast<size_t>(j)].first;
        const IP& d = segs[static_cast<size_t>(j)].second;
        const int d1 = Sign(Cross(a, b, c)), d2 = Sign(Cross(a, b, d));
        const int d3 = Sign(Cross(c, d, a)), d4 = Sign(Cross(c, d, b));
        if (d1 * d2 < 0 && d3 * d4 < 0) crossing = true;
        return !crossing;
    });
    return ok && !crossing;
}

struct VertexInfo {
    IP p;
    int rank;
    P2 xy;
};

// The operation between the region of the polygons As (their winding
// numbers added) and that of Bs.
Outcome GridBoolean(const std::vector<std::vector<P2>>& As, const std::vector<std::vector<P2>>& Bs,
                    zrPolygonOperation op, std::vector<std::vector<P2>>& pieces, double& grid, Ticker& tick)
{
    pieces.clear();
    grid = 0;
    // 1. the grid
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (const std::vector<std::vector<P2>>* L : {&As, &Bs})
        for (const std::vector<P2>& P : *L)
            for (const P2& p : P) {
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
    const double extent = std::max(x1 - x0, y1 - y0);
    if (!(extent > 0)) return Done;  // every point the same: no area anywhere
    int ex;
    std::frexp(extent, &ex);
    Frame fr;
    fr.g = std::ldexp(1.0, ex - kGridBits);
    fr.cx = 0.5 * (x0 + x1);
    fr.cy = 0.5 * (y0 + y1);
    grid = fr.g;

    size_t total = 0;
    for (const std::vector<std::vector<P2>>* L : {&As, &Bs})
        for (const std::vector<P2>& P : *L) total += P.size();
    std::vector<Seg> segs;
    std::vector<VertexInfo> info;
    segs.reserve(total);
    info.reserve(total);
    auto addPolygon = [&](const std::vector<P2>& P, bool isA, int base) {
        const size_t n = P.size();
        std::vector<IP> s(n);
        for (size_t i = 0; i < n; ++i) {
            s[i] = fr.snap(P[i]);
            info.push_back(VertexInfo{s[i], base + static_cast<int>(i), P[i]});
        }
        for (size_t i = 0; i < n; ++i) {
            const IP& a = s[i];
            const IP& b = s[(i + 1) % n];
            if (a != b) segs.push_back(Seg{a, b, isA ? 1 : 0, isA ? 0 : 1, base + static_cast<int>(i)});
        }
    };
    // Vertices are ranked in input order (the order of the output).
    int base = 0;
    for (const std::vector<P2>& P : As) {
        addPolygon(P, true, base);
        base += static_cast<int>(P.size());
    }
    for (const std::vector<P2>& P : Bs) {
        addPolygon(P, false, base);
        base += static_cast<int>(P.size());
    }
    std::sort(info.begin(), info.end(),
              [](const VertexInfo& u, const VertexInfo& v) { return u.p < v.p || (u.p == v.p && u.rank < v.rank); });
    info.erase(
        std::unique(info.begin(), info.end(), [](const VertexInfo& u, const VertexInfo& v) { return u.p == v.p; }),
        info.end());
    auto lookup = [&](const IP& p) -> const VertexInfo* {
        auto it =
            std::lower_bound(info.begin(), info.end(), p, [](const VertexInfo& u, const IP& q) { return u.p < q; });
        return it != info.end() && it->p == p ? &*it : nullptr;
    };

    // 2. noding and merging
    Outcome o = Node(segs, tick);
    if (o != Done) return o;
    for (Seg& s : segs)
        if (s.b < s.a) {
            std::swap(s.a, s.b);
            s.dA = -s.dA;
            s.dB = -s.dB;
        }
    std::sort(segs.begin(), segs.end(), [](const Seg& u, const Seg& v) {
        return u.a < v.a || (u.a == v.a && (u.b < v.b || (u.b == v.b && u.src < v.src)));
    });
    std::vector<UEdge> E;
    E.reserve(segs.size());
    for (size_t i = 0; i < segs.size();) {
        UEdge u{segs[i].a, segs[i].b, 0, 0, segs[i].src};
        for (; i < segs.size() && segs[i].a == u.lo && segs[i].b == u.hi; ++i) {
            u.dA += segs[i].dA;
            u.dB += segs[i].dB;
        }
        if (u.dA != 0 || u.dB != 0) E.push_back(u);
    }
    if (E.empty()) return Done;

    // 3. faces and their winding numbers
    std::vector<std::pair<IP, IP>> ends(E.size());
    for (size_t e = 0; e < E.size(); ++e) ends[e] = {E[e].lo, E[e].hi};
    Graph g;
    BuildGraph(g, ends);
    std::vector<char> all(E.size() * 2, 1);
    std::vector<int> cyc;
    std::vector<std::vector<int>> faces;
    if (!TraceCycles(g, all, cyc, faces, tick)) return tick.cancelled ? Cancelled : Inconsistent;
    std::vector<int> parent(g.pt.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int v) {
        while (parent[static_cast<size_t>(v)] != v)
            v = parent[static_cast<size_t>(v)] = parent[static_cast<size_t>(parent[static_cast<size_t>(v)])];
        return v;
    };
    for (size_t e = 0; e < E.size(); ++e) {
        const int a = root(g.org[2 * e]), b = root(g.org[2 * e + 1]);
        if (a != b) parent[static_cast<size_t>(a)] = b;
    }
    std::vector<long> seed(g.pt.size(), -1);
    for (size_t e = 0; e < E.size(); ++e) {
        const size_t r = static_cast<size_t>(root(g.org[2 * e]));
        if (seed[r] < 0 && E[e].lo.y != E[e].hi.y) seed[r] = static_cast<long>(e);
    }
    std::vector<int> wA(faces.size(), 0), wB(faces.size(), 0);
    std::vector<char> known(faces.size(), 0);
    std::vector<int> queue;
    for (size_t r = 0; r < g.pt.size(); ++r) {
        if (static_cast<size_t>(root(static_cast<int>(r))) != r) continue;
        if (seed[r] < 0) return Inconsistent;  // a closed chain always has a slanted or vertical edge
        const size_t e = static_cast<size_t>(seed[r]);
        const int f0 = cyc[2 * e];
        LeftWinding(E, e, wA[static_cast<size_t>(f0)], wB[static_cast<size_t>(f0)], tick);
        if (tick.cancelled) return Cancelled;
        known[static_cast<size_t>(f0)] = 1;
        queue.assign(1, f0);
        while (!queue.empty()) {
            const int f = queue.back();
            queue.pop_back();
            for (int h : faces[static_cast<size_t>(f)]) {
                const UEdge& u = E[static_cast<size_t>(h / 2)];
                const int s = (h & 1) ? -1 : 1;
                const size_t f2 = static_cast<size_t>(cyc[static_cast<size_t>(h ^ 1)]);
                const int a = wA[static_cast<size_t>(f)] - s * u.dA, b = wB[static_cast<size_t>(f)] - s * u.dB;
                if (!known[f2]) {
                    known[f2] = 1;
                    wA[f2] = a;
                    wB[f2] = b;
                    queue.push_back(static_cast<int>(f2));
                } else if (wA[f2] != a || wB[f2] != b) {
                    return Inconsistent;
                }
            }
            if (tick.poll()) return Cancelled;
        }
    }

    // 4. the result's outline, its contours and the cuts through its holes
    std::vector<KEdge> K;
    K.reserve(E.size());
    for (size_t e = 0; e < E.size(); ++e) {
        const size_t fl = static_cast<size_t>(cyc[2 * e]), fr2 = static_cast<size_t>(cyc[2 * e + 1]);
        if (!known[fl] || !known[fr2]) return Inconsistent;
        const bool inL = Member(op, wA[fl], wB[fl]), inR = Member(op, wA[fr2], wB[fr2]);
        if (inL != inR) K.push_back(KEdge{E[e].lo, E[e].hi, inL, !inL, E[e].src});
    }
    if (K.empty()) return Done;
    std::vector<Cycle> cycles;
    if (!TraceResult(K, cycles, tick)) return tick.cancelled ? Cancelled : Inconsistent;
    o = CutHoles(K, cycles, tick);
    if (o != Done) return o;
    for (Cycle& c : cycles) DropSplitVertices(c);
    if (!PiecesAreSimple(cycles, tick)) return tick.cancelled ? Cancelled : Inconsistent;

    // 5. order (by the earliest input vertex or edge), start and coordinates
    struct Keyed {
        int key, src;
        size_t start, index;
    };
    std::vector<Keyed> keyed;
    for (size_t ci = 0; ci < cycles.size(); ++ci) {
        const Cycle& c = cycles[ci];
        Keyed k{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0, ci};
        size_t bySrc = 0;
        for (size_t i = 0; i < c.v.size(); ++i) {
            const VertexInfo* vi = lookup(c.v[i]);
            if (vi && vi->rank < k.key) {
                k.key = vi->rank;
                k.start = i;
            }
            if (c.src[i] < k.src) {
                k.src = c.src[i];
                bySrc = i;
            }
        }
        if (k.key == std::numeric_limits<int>::max()) k.start = bySrc;
        keyed.push_back(k);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& u, const Keyed& v) { return u.key < v.key || (u.key == v.key && u.src < v.src); });
    for (const Keyed& k : keyed) {
        const Cycle& c = cycles[k.index];
        std::vector<P2> p;
        p.reserve(c.v.size());
        for (size_t i = 0; i < c.v.size(); ++i) {
            const IP& q = c.v[(k.start + i) % c.v.size()];
            const VertexInfo* vi = lookup(q);
            p.push_back(vi ? vi->xy : fr.unsnap(q));
        }
        pieces.push_back(std::move(p));
    }
    return Done;
}

const char* Explain(Outcome o)
{
    switch (o) {
        case TooLarge:
            return "too many crossings between the outlines";
        case Unsettled:
            return "the crossings of the outlines could not be settled";
        case Inconsistent:
            return "the result failed its consistency check";
        default:
            return "cancelled";
    }
}

// ---- preparation, cleaning, the common routine --------------------------------------

double SignedArea(const std::vector<P2>& p)
{
    double s = 0;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const P2& a = p[i];
        const P2& b = p[(i + 1) % n];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

// Drops every point equal to the point last kept; the first is compared
// with the last.
std::vector<P2> Prepare(const Poly& in, double tol)
{
    std::vector<P2> src;
    for (const List_element<P2>* e = in.first_element(); e; e = e->next) src.push_back(e->value);
    std::vector<P2> out;
    if (src.empty()) return out;
    P2 last = src.back();
    for (const P2& q : src)
        if (!DPointsAreEqual(q, last, tol)) {
            out.push_back(q);
            last = q;
        }
    return out;
}

Poly* CopyOf(const std::vector<P2>& v)
{
    Poly* p = new Poly;
    for (const P2& q : v) p->append(q);
    return p;
}

// Drops repeated points, spikes (a point whose neighbours coincide) and
// points on the line through their neighbours, walking forward and
// stepping back one place after each removal.  The walk runs on a
// circular linked list of the points, so that a long outline with many
// collinear points (the union of a row of squares) costs linear time.
void CleanPolygon(Poly& poly, double tol)
{
    const int n0 = poly.size();
    if (n0 <= 2) return;
    std::vector<P2> pt;
    pt.reserve(static_cast<size_t>(n0));
    for (const List_element<P2>* e = poly.first_element(); e; e = e->next) pt.push_back(e->value);
    std::vector<int> nx(static_cast<size_t>(n0)), pv(static_cast<size_t>(n0));
    for (int i = 0; i < n0; ++i) {
        nx[static_cast<size_t>(i)] = (i + 1) % n0;
        pv[static_cast<size_t>(i)] = (i + n0 - 1) % n0;
    }
    int head = 0, size = n0;
    auto unlink = [&](int v) {
        const int a = pv[static_cast<size_t>(v)], b = nx[static_cast<size_t>(v)];
        nx[static_cast<size_t>(a)] = b;
        pv[static_cast<size_t>(b)] = a;
        if (v == head) head = b;
        --size;
    };
    // k is the 1-based position of the node cur.
    int k = 1, cur = head;
    // After a removal: cur stands at position k (or k is past the end);
    // step back one place unless at the start.
    auto stepBack = [&](int at) {
        if (at > 1) {
            k = at - 1;
            cur = pv[static_cast<size_t>(cur)];
        } else {
            k = 1;
            cur = head;
        }
    };
    bool changed = false;
    while (size >= 3 && k <= size) {
        const int l = nx[static_cast<size_t>(cur)], m = nx[static_cast<size_t>(l)];
        const bool lIsFirst = l == head;
        const P2 pk = pt[static_cast<size_t>(cur)], pl = pt[static_cast<size_t>(l)], pm = pt[static_cast<size_t>(m)];
        if (DPointsAreEqual(pk, pl, tol)) {
            // cur goes; the point after it takes its place.
            const int after = nx[static_cast<size_t>(cur)];
            unlink(cur);
            cur = after;
            changed = true;
        } else if (DPointsAreEqual(pk, pm, tol)) {
            // the spike l and cur go; when l was first, cur moved down one
            const int at = lIsFirst ? k - 1 : k;
            unlink(l);
            const int before = pv[static_cast<size_t>(cur)];
            unlink(cur);
            cur = before;
            changed = true;
            if (size == 0) break;
            // cur is now the point before the removed ones, at position at - 1
            if (at - 1 >= 1) {
                k = at - 1;
            } else {
                k = 1;
                cur = head;
            }
        } else if (zrIsPointOnLine(pk, pl, pm, tol) || zrIsPointOnLine(pm, pk, pl, tol)) {
            unlink(l);
            changed = true;
            stepBack(lIsFirst ? k - 1 : k);
        } else {
            ++k;
            cur = nx[static_cast<size_t>(cur)];
        }
    }
    if (!changed) return;
    poly.unalloc();
    if (size <= 0) return;
    int v = head;
    for (int i = 0; i < size; ++i, v = nx[static_cast<size_t>(v)]) poly.append(pt[static_cast<size_t>(v)]);
}

bool AllFinite(const Poly& p)
{
    for (const List_element<P2>* e = p.first_element(); e; e = e->next)
        if (!std::isfinite(e->value.x) || !std::isfinite(e->value.y)) return false;
    return true;
}

int AppendPieces(PolyList& result, std::vector<std::vector<P2>>& pieces, double grid, double tol, bool turnBack);

// The number of polygons in result, or -1 after a failure (reported in the
// error record; result is then empty).
int CombinePolygons(PolyList& result, const Poly& a0, const Poly& b0, double tol, zrPolygonOperation op)
{
    result.unalloc();
    const int na0 = a0.size(), nb0 = b0.size();
    if (na0 < 3 && nb0 < 3) return 0;
    if (na0 >= 3 && nb0 < 3) {
        if (op != Add) return 0;
        result.append(new Poly(a0));
        return 1;
    }
    if (na0 < 3) {
        if (op == Intersect) return 0;
        result.append(new Poly(b0));
        return 1;
    }
    if (!AllFinite(a0) || !AllFinite(b0)) {
        zrerr().set(ZRERR_GENERAL, "polygon boolean: a coordinate is not a finite number\n");
        return -1;
    }
    const std::vector<P2> A = Prepare(a0, tol);
    const std::vector<P2> B = Prepare(b0, tol);
    const size_t na = A.size(), nb = B.size();
    if (na < 3 && nb < 3) return 0;
    if (nb < 3) {
        if (op != Add) return 0;
        result.append(CopyOf(A));
        return 1;
    }
    if (na < 3) {
        if (op == Intersect) return 0;
        result.append(CopyOf(B));
        return 1;
    }
    // The pieces come out counter-clockwise; they are turned to b's sense
    // for a difference, and to the common sense of the inputs otherwise.
    const bool aCW = SignedArea(A) < 0, bCW = SignedArea(B) < 0;
    const bool turnBack = op == Subtract ? bCW : (aCW && bCW);

    std::vector<std::vector<P2>> pieces;
    Ticker tick;
    double grid = 0;
    const Outcome o = GridBoolean({A}, {B}, op, pieces, grid, tick);
    if (o != Done) {
        if (o != Cancelled) zrerr().set(ZRERR_GENERAL, "polygon boolean: %s\n", Explain(o));
        return -1;
    }
    return AppendPieces(result, pieces, grid, tol, turnBack);
}

// Appends the cleaned pieces to result (slivers below the grid dropped),
// reversed when turnBack; returns how many.
int AppendPieces(PolyList& result, std::vector<std::vector<P2>>& pieces, double grid, double tol, bool turnBack)
{
    int n = 0;
    for (std::vector<P2>& piece : pieces) {
        Poly* p = CopyOf(piece);
        CleanPolygon(*p, tol);
        bool drop = p->size() < 3;
        if (!drop) {
            const RectT<double> r = zrGetPolygonBoundingRect(*p);
            drop = DoubleIsZero(r.x2 - r.x1, tol) || DoubleIsZero(r.y1 - r.y2, tol);
        }
        if (!drop) {
            // A sliver thinner than the grid on average (the input vertices
            // come back as given, a hair off their grid points, which may
            // even turn such a sliver over) is below what the grid resolves.
            const std::vector<P2> q = [&] {
                std::vector<P2> v;
                for (const List_element<P2>* e = p->first_element(); e; e = e->next) v.push_back(e->value);
                return v;
            }();
            double perimeter = 0;
            for (size_t k = 0; k < q.size(); ++k)
                perimeter += std::hypot(q[(k + 1) % q.size()].x - q[k].x, q[(k + 1) % q.size()].y - q[k].y);
            drop = !(SignedArea(q) > 2 * grid * perimeter);
        }
        if (drop) {
            delete p;
            continue;
        }
        if (turnBack) p->reverse();
        result.append(p);
        ++n;
    }
    return n;
}

void ClearOwned(PolyList& l)
{
    for (int i = 1; i <= l.size(); ++i) delete l[i];
    l.unalloc();
}

// Groups of polygons whose bounding boxes meet, directly or through others
// (a sweep along x and a union-find): each group is the group of its
// smallest index; groups come back in the order of their first polygon.
std::vector<std::vector<int>> OverlapGroups(const std::vector<std::vector<P2>>& polys, Ticker& tick)
{
    struct DBox {
        double x0, y0, x1, y1;
    };
    const size_t n = polys.size();
    std::vector<DBox> box(n);
    for (size_t i = 0; i < n; ++i) {
        DBox b{polys[i][0].x, polys[i][0].y, polys[i][0].x, polys[i][0].y};
        for (const P2& p : polys[i]) {
            b.x0 = std::min(b.x0, p.x);
            b.x1 = std::max(b.x1, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.y1 = std::max(b.y1, p.y);
        }
        box[i] = b;
    }
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int v) {
        while (parent[static_cast<size_t>(v)] != v)
            v = parent[static_cast<size_t>(v)] = parent[static_cast<size_t>(parent[static_cast<size_t>(v)])];
        return v;
    };
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int i, int j) { return box[static_cast<size_t>(i)].x0 < box[static_cast<size_t>(j)].x0; });
    std::vector<int> active;
    for (int i : order) {
        const DBox& bi = box[static_cast<size_t>(i)];
        size_t w = 0;
        for (size_t k = 0; k < active.size(); ++k) {
            const int j = active[k];
            const DBox& bj = box[static_cast<size_t>(j)];
            if (bj.x1 < bi.x0) continue;
            active[w++] = j;
            if (bj.y0 <= bi.y1 && bj.y1 >= bi.y0) {
                const int a = root(i), b = root(j);
                if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
            }
        }
        active.resize(w);
        active.push_back(i);
        if (tick.poll()) return {};
    }
    std::vector<std::vector<int>> groups;
    std::vector<int> slot(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const size_t r = static_cast<size_t>(root(static_cast<int>(i)));
        if (slot[r] < 0) {
            slot[r] = static_cast<int>(groups.size());
            groups.emplace_back();
        }
        groups[static_cast<size_t>(slot[r])].push_back(static_cast<int>(i));
    }
    return groups;
}

}  // namespace

int zrUnitePolygons(PolyList& result, const PolyList& polygons, double tol)
{
    result.unalloc();
    std::vector<std::vector<P2>> polys;
    bool allCW = true;
    for (const List_element<Poly*>* e = polygons.first_element(); e; e = e->next) {
        if (!e->value) continue;
        if (!AllFinite(*e->value)) {
            zrerr().set(ZRERR_GENERAL, "polygon boolean: a coordinate is not a finite number\n");
            return 0;
        }
        std::vector<P2> p = Prepare(*e->value, tol);
        if (p.size() < 3) continue;
        // Every outline counter-clockwise, so that overlaps add up.
        const double a = SignedArea(p);
        if (a == 0) continue;
        if (a < 0) {
            std::reverse(p.begin(), p.end());
        } else {
            allCW = false;
        }
        polys.push_back(std::move(p));
    }
    if (polys.empty()) return 0;
    Ticker tick;
    const std::vector<std::vector<int>> groups = OverlapGroups(polys, tick);
    if (tick.cancelled) return 0;
    int n = 0;
    for (const std::vector<int>& g : groups) {
        if (g.size() == 1) {
            Poly* p = CopyOf(polys[static_cast<size_t>(g[0])]);
            if (allCW) p->reverse();
            result.append(p);
            ++n;
            continue;
        }
        std::vector<std::vector<P2>> members;
        members.reserve(g.size());
        for (int i : g) members.push_back(polys[static_cast<size_t>(i)]);
        std::vector<std::vector<P2>> pieces;
        double grid = 0;
        const Outcome o = GridBoolean(members, {}, Add, pieces, grid, tick);
        if (o != Done) {
            if (o != Cancelled) zrerr().set(ZRERR_GENERAL, "polygon boolean: %s\n", Explain(o));
            ClearOwned(result);
            return 0;
        }
        n += AppendPieces(result, pieces, grid, tol, allCW);
    }
    return n;
}

int zrIntersectPolygons(PolyList& result, const Poly& a, const Poly& b, double tol)
{
    return std::max(0, CombinePolygons(result, a, b, tol, Intersect));
}

int zrAddPolygons(PolyList& result, const Poly& a, const Poly& b, double tol)
{
    return std::max(0, CombinePolygons(result, a, b, tol, Add));
}

int zrSubtractPolygons(PolyList& result, const Poly& a, const Poly& b, double tol)
{
    return std::max(0, CombinePolygons(result, a, b, tol, Subtract));
}

int zrIntersectPolygonRect(PolyList& result, const Poly& poly, const RectT<double>& rect, double tol)
{
    Poly r;
    r.append(P2(rect.x1, rect.y2));
    r.append(P2(rect.x2, rect.y2));
    r.append(P2(rect.x2, rect.y1));
    r.append(P2(rect.x1, rect.y1));
    return std::max(0, CombinePolygons(result, poly, r, tol, Intersect));
}

void zrAddPolygon(PolyList& polygons, const Poly& poly, double tol)
{
    Poly* c = new Poly(poly);
    int i = 1;
    while (i <= polygons.size()) {
        Poly* p = polygons[i];
        PolyList temp;
        const int n = CombinePolygons(temp, *p, *c, tol, Add);
        if (n == 1) {
            polygons.erase(i);
            delete p;
            delete c;
            c = temp[1];
            temp.unalloc();
        } else {
            ClearOwned(temp);
            ++i;
        }
    }
    polygons.append(c);
}

void zrSubtractPolygon(PolyList& polygons, const Poly& poly, double tol)
{
    int i = 1;
    while (i <= polygons.size()) {
        Poly* p = polygons[i];
        PolyList temp;
        const int n = CombinePolygons(temp, poly, *p, tol, Subtract);
        if (n < 0) {
            // The difference could not be formed (reported): keep the
            // polygon rather than lose it.
            ClearOwned(temp);
            ++i;
            continue;
        }
        polygons.erase(i);
        delete p;
        for (int k = 1; k <= temp.size(); ++k) polygons.insert(i + k - 1, temp[k]);
        i += temp.size();
        temp.unalloc();
    }
}
