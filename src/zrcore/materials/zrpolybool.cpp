#include "zrcore/materials/zrpolybool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/materials/zrgeometry.h"
#include "zrcore/materials/zrpolytest.h"

namespace {

typedef PointT<double> P2;
typedef List<PointT<double>> Poly;
typedef List<List<PointT<double>>*> PolyList;

P2 Mid(const P2& a, const P2& b) { return P2((a.x + b.x) * 0.5, (a.y + b.y) * 0.5); }
double Dist(const P2& a, const P2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// ---- crossing table --------------------------------------------------------------

struct PolygonCrossing {
    P2 point;
    int edgeA, vertexA;
    double distA;
    int edgeB, vertexB;
    double distB;
};

// Lists are indexed by edge 1..n (entry 0 unused); crossing numbers are
// 1-based positions in crossings.
struct PolygonCrossingTable {
    std::vector<PolygonCrossing> crossings;
    std::vector<std::vector<int>> crossingsA, touchesA, crossingsB;
    const PolygonCrossing& rec(int r) const { return crossings[static_cast<size_t>(r - 1)]; }
};

int Next(int i, int n) { return i < n ? i + 1 : 1; }
int Prev(int i, int n) { return i > 1 ? i - 1 : n; }

void RemoveAll(std::vector<int>& l, int r) { l.erase(std::remove(l.begin(), l.end(), r), l.end()); }

// Interior entry by distance after the vertex entries and equal distances;
// vertex entries at the front.
void EnterA(PolygonCrossingTable& t, int r)
{
    const PolygonCrossing& c = t.rec(r);
    if (c.edgeA == 0) {
        std::vector<int>& l = t.crossingsA[static_cast<size_t>(c.vertexA)];
        l.insert(l.begin(), r);
        return;
    }
    std::vector<int>& l = t.crossingsA[static_cast<size_t>(c.edgeA)];
    size_t at = 0;
    while (at < l.size() && (t.rec(l[at]).edgeA == 0 || !(t.rec(l[at]).distA > c.distA))) ++at;
    l.insert(l.begin() + static_cast<long>(at), r);
}

void EnterB(PolygonCrossingTable& t, int r)
{
    const PolygonCrossing& c = t.rec(r);
    if (c.edgeB == 0) {
        std::vector<int>& l = t.crossingsB[static_cast<size_t>(c.vertexB)];
        l.insert(l.begin(), r);
        return;
    }
    std::vector<int>& l = t.crossingsB[static_cast<size_t>(c.edgeB)];
    size_t at = 0;
    while (at < l.size() && (t.rec(l[at]).edgeB == 0 || !(t.rec(l[at]).distB > c.distB))) ++at;
    l.insert(l.begin() + static_cast<long>(at), r);
}

int ListOfB(const PolygonCrossing& c) { return c.edgeB ? c.edgeB : c.vertexB; }
int ListOfA(const PolygonCrossing& c) { return c.edgeA ? c.edgeA : c.vertexA; }

void DropA(PolygonCrossingTable& t, int r, int edge)
{
    RemoveAll(t.crossingsB[static_cast<size_t>(ListOfB(t.rec(r)))], r);
    RemoveAll(t.crossingsA[static_cast<size_t>(edge)], r);
    t.touchesA[static_cast<size_t>(edge)].push_back(r);
}

void BuildCrossingTable(PolygonCrossingTable& t, const std::vector<P2>& A, const std::vector<P2>& B, double tol)
{
    const int na = static_cast<int>(A.size()) - 1, nb = static_cast<int>(B.size()) - 1;
    t.crossingsA.assign(static_cast<size_t>(na) + 1, std::vector<int>());
    t.touchesA.assign(static_cast<size_t>(na) + 1, std::vector<int>());
    t.crossingsB.assign(static_cast<size_t>(nb) + 1, std::vector<int>());
    // 1. the meeting points
    for (int h = 1; h <= na; ++h) {
        const P2& a1 = A[static_cast<size_t>(h)];
        const P2& a2 = A[static_cast<size_t>(Next(h, na))];
        for (int k = 1; k <= nb; ++k) {
            const P2& b1 = B[static_cast<size_t>(k)];
            const P2& b2 = B[static_cast<size_t>(Next(k, nb))];
            P2 x[2];
            double s[2];
            const int m = zrIntersectLines(a1, a2, b1, b2, x[0], x[1], s[0], s[1], tol);
            for (int q = 0; q < m; ++q) {
                const P2& n = x[q];
                const double bx = b2.x - b1.x, by = b2.y - b1.y, bl2 = bx * bx + by * by;
                const double proj = DoubleIsZero(bl2) ? 0 : ((n.x - b1.x) * bx + (n.y - b1.y) * by) / std::sqrt(bl2);
                PolygonCrossing c;
                c.point = n;
                c.edgeA = 0;
                c.edgeB = 0;
                if (DPointsAreEqual(n, a1, tol)) {
                    c.vertexA = h;
                    c.distA = s[q];
                } else if (DPointsAreEqual(n, a2, tol)) {
                    c.vertexA = Next(h, na);
                    c.distA = Dist(a2, n);
                } else {
                    c.edgeA = h;
                    c.vertexA = 0;
                    c.distA = s[q];
                }
                if (DPointsAreEqual(n, b1, tol)) {
                    c.vertexB = k;
                    c.distB = proj;
                } else if (DPointsAreEqual(n, b2, tol)) {
                    c.vertexB = Next(k, nb);
                    c.distB = Dist(b2, n);
                } else {
                    c.edgeB = k;
                    c.vertexB = 0;
                    c.distB = proj;
                }
                t.crossings.push_back(c);
                const int r = static_cast<int>(t.crossings.size());
                EnterA(t, r);
                EnterB(t, r);
            }
        }
    }
    // 2. classification along A
    Poly polyB;
    for (int k = 1; k <= nb; ++k) polyB.append(B[static_cast<size_t>(k)]);
    for (int i = 1; i <= na; ++i) {
        const int j = Next(i, na);
        const P2& start = A[static_cast<size_t>(i)];
        const P2& end = A[static_cast<size_t>(j)];
        std::vector<int> inner;
        for (int r : t.crossingsA[static_cast<size_t>(i)])
            if (t.rec(r).edgeA != 0) inner.push_back(r);
        bool state = false;
        for (size_t q = 0; q <= inner.size(); ++q) {
            const P2 Q = q < inner.size() ? t.rec(inner[q]).point : end;
            if (q == 0) {
                state = zrPolygonContains(polyB, Mid(start, Q), tol);
                continue;
            }
            const int pr = inner[q - 1];
            const P2 P = t.rec(pr).point;
            if (DPointsAreEqual(Q, P, tol)) {
                DropA(t, pr, i);
                continue;
            }
            const bool s = zrPolygonContains(polyB, Mid(P, Q), tol);
            if (s == state) DropA(t, pr, i);
            state = s;
        }
        std::vector<int>& lj = t.crossingsA[static_cast<size_t>(j)];
        if (!lj.empty() && t.rec(lj.front()).edgeA == 0) {
            P2 Q = A[static_cast<size_t>(Next(j, na))];
            for (int r : lj)
                if (t.rec(r).edgeA != 0) {
                    Q = t.rec(r).point;
                    break;
                }
            if (zrPolygonContains(polyB, Mid(end, Q), tol) == state) {
                while (!lj.empty() && t.rec(lj.front()).edgeA == 0) DropA(t, lj.front(), j);
            }
        }
    }
    // 3. merging duplicate vertex entries
    for (int i = 1; i <= na; ++i) {
        std::vector<int>& l = t.crossingsA[static_cast<size_t>(i)];
        while (l.size() >= 2 && t.rec(l[0]).edgeA == 0 && t.rec(l[1]).edgeA == 0) {
            const int gone = t.rec(l[1]).distA > t.rec(l[0]).distA || t.rec(l[1]).distA == t.rec(l[0]).distA ? l[1] : l[0];
            l.erase(l[1] == gone ? l.begin() + 1 : l.begin());
            RemoveAll(t.crossingsB[static_cast<size_t>(ListOfB(t.rec(gone)))], gone);
        }
    }
    for (int k = 1; k <= nb; ++k) {
        std::vector<int>& l = t.crossingsB[static_cast<size_t>(k)];
        while (l.size() >= 2 && t.rec(l[0]).edgeB == 0 && t.rec(l[1]).edgeB == 0) {
            const int gone = t.rec(l[1]).distB >= t.rec(l[0]).distB ? l[1] : l[0];
            l.erase(l[1] == gone ? l.begin() + 1 : l.begin());
            RemoveAll(t.crossingsA[static_cast<size_t>(ListOfA(t.rec(gone)))], gone);
        }
    }
}

bool AnyCrossing(const PolygonCrossingTable& t)
{
    for (const auto& l : t.crossingsA)
        if (!l.empty()) return true;
    for (const auto& l : t.crossingsB)
        if (!l.empty()) return true;
    return false;
}

// ---- contour tracing ------------------------------------------------------------------

Poly* CopyOf(const std::vector<P2>& v)
{
    Poly* p = new Poly;
    for (size_t i = 1; i < v.size(); ++i) p->append(v[i]);
    return p;
}

Poly* ReversedCopyOf(const std::vector<P2>& v)
{
    Poly* p = new Poly;
    for (size_t i = v.size() - 1; i >= 1; --i) p->append(v[i]);
    return p;
}

Poly ToList(const std::vector<P2>& v)
{
    Poly p;
    for (size_t i = 1; i < v.size(); ++i) p.append(v[i]);
    return p;
}

// A bridge from A[i] to B[j] crosses each boundary exactly once.
bool BridgeOk(const P2& a, const P2& b, const Poly& la, const Poly& lb, double tol)
{
    List<double> d;
    return zrIntersectLinePolygon(d, a, b, la, tol) == 1 && zrIntersectLinePolygon(d, a, b, lb, tol) == 1;
}

// Proper crossing of two segments that share no end point.
bool SegmentsCross(const P2& p1, const P2& p2, const P2& q1, const P2& q2, double tol)
{
    if (DPointsAreEqual(p1, q1, tol) || DPointsAreEqual(p2, q2, tol)) return true;  // a shared end is no good either
    P2 x;
    return zrIntersectLines(p1, p2, q1, q2, x, tol);
}

// Outcome of the tracing: count, or -1 when a difference with a hole could
// not be formed (no bridge pair found).
int HoleConstruction(const PolygonCrossingTable& t, PolyList& R, const std::vector<P2>& A, const std::vector<P2>& B,
                     double tol)
{
    const int na = static_cast<int>(A.size()) - 1, nb = static_cast<int>(B.size()) - 1;
    // 1. keyhole through a touching vertex
    for (int e = 1; e <= na; ++e) {
        const std::vector<int>& l = t.touchesA[static_cast<size_t>(e)];
        if (l.empty() || t.rec(l.front()).edgeA != 0) continue;
        const PolygonCrossing& c = t.rec(l.front());
        const int li = c.vertexA;
        Poly* p = new Poly;
        for (int q = 0; q <= na; ++q) p->insert(1, A[static_cast<size_t>((li - 1 + q) % na + 1)]);
        const int m = c.edgeB ? c.edgeB : c.vertexB;
        const int Q = c.edgeB ? nb : nb - 1;
        for (int q = 1; q <= Q; ++q) p->insert(1, B[static_cast<size_t>((m - 1 + q) % nb + 1)]);
        R.append(p);
        return 1;
    }
    // 2. two bridges
    const Poly la = ToList(A), lb = ToList(B);
    auto nearest = [&](int i, int skipJ) {
        int best = 0;
        double bd = 0;
        for (int j = 1; j <= nb; ++j) {
            if (j == skipJ) continue;
            const double d = Dist(A[static_cast<size_t>(i)], B[static_cast<size_t>(j)]);
            if (best && !(d < bd)) continue;
            if (BridgeOk(A[static_cast<size_t>(i)], B[static_cast<size_t>(j)], la, lb, tol)) {
                best = j;
                bd = d;
            }
        }
        return best;
    };
    int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
    for (int i = 1; i <= na && !i1; ++i) {
        const int j = nearest(i, 0);
        if (j) {
            i1 = i;
            j1 = j;
        }
    }
    if (i1) {
        for (int q = 0; q < na && !i2; ++q) {
            const int h = (na / 2 + q) % na + 1;
            if (h == i1) continue;
            const int j = nearest(h, j1);
            if (j && !SegmentsCross(A[static_cast<size_t>(i1)], B[static_cast<size_t>(j1)], A[static_cast<size_t>(h)],
                                    B[static_cast<size_t>(j)], tol)) {
                i2 = h;
                j2 = j;
            }
        }
    }
    if (!i2) {
        // The nearest-vertex choice found no pair: try every pair of
        // acceptable, non-crossing bridges before giving up.
        std::vector<std::pair<int, int>> ok;
        for (int i = 1; i <= na; ++i)
            for (int j = 1; j <= nb; ++j)
                if (BridgeOk(A[static_cast<size_t>(i)], B[static_cast<size_t>(j)], la, lb, tol)) ok.push_back({i, j});
        for (size_t u = 0; u < ok.size() && !i2; ++u)
            for (size_t v = u + 1; v < ok.size() && !i2; ++v) {
                if (ok[u].first == ok[v].first || ok[u].second == ok[v].second) continue;
                if (SegmentsCross(A[static_cast<size_t>(ok[u].first)], B[static_cast<size_t>(ok[u].second)],
                                  A[static_cast<size_t>(ok[v].first)], B[static_cast<size_t>(ok[v].second)], tol))
                    continue;
                i1 = ok[u].first;
                j1 = ok[u].second;
                i2 = ok[v].first;
                j2 = ok[v].second;
            }
    }
    if (!i2) return -1;
    auto down = [](Poly* p, const std::vector<P2>& V, int from, int to) {
        const int n = static_cast<int>(V.size()) - 1;
        for (int k = from;; k = Prev(k, n)) {
            p->append(V[static_cast<size_t>(k)]);
            if (k == to) break;
        }
    };
    Poly* p1 = new Poly;
    down(p1, A, i1, i2);
    down(p1, B, j2, j1);
    Poly* p2 = new Poly;
    down(p2, A, i2, i1);
    down(p2, B, j1, j2);
    R.append(p1);
    R.append(p2);
    return 2;
}

int TraceBooleanContours(const PolygonCrossingTable& t, PolyList& R, const std::vector<P2>& A,
                         const std::vector<P2>& B, double tol, zrPolygonOperation op)
{
    R.unalloc();
    const int na = static_cast<int>(A.size()) - 1, nb = static_cast<int>(B.size()) - 1;
    const int nc = static_cast<int>(t.crossings.size());
    std::vector<int> vvA(static_cast<size_t>(na) + 1, 1), vvB(static_cast<size_t>(nb) + 1, 1);
    for (int i = 1; i <= na; ++i)
        for (int j = 1; j <= nb; ++j)
            if (DPointsAreEqual(A[static_cast<size_t>(i)], B[static_cast<size_t>(j)], tol)) {
                ++vvA[static_cast<size_t>(i)];
                ++vvB[static_cast<size_t>(j)];
            }
    std::vector<int> cv(static_cast<size_t>(nc) + 1, 1);
    for (int r = 1; r <= nc; ++r)
        if (t.rec(r).edgeA == 0 && t.rec(r).edgeB == 0) cv[static_cast<size_t>(r)] = 2;

    const Poly la = ToList(A), lb = ToList(B);
    // 2. vertices of A against B
    int s = 0;
    bool startIn = false, allIn = true;
    for (int i = 1; i <= na; ++i) {
        bool onV, onE;
        const bool in = zrPolygonContains(lb, A[static_cast<size_t>(i)], tol, onV, onE);
        if (!in) allIn = false;
        if (!s && !onV && !onE) {
            s = i;
            startIn = in;
        }
        if (s && !allIn) break;
    }
    // The containment shortcuts look at vertices only, so they hold only
    // while no boundary crossing survives: a concave polygon may hold every
    // vertex of the other while an edge leaves it.
    const bool crossings = AnyCrossing(t);
    if (allIn && (!crossings || !s)) {
        if (op == Intersect) {
            R.append(CopyOf(A));
            return 1;
        }
        if (op == Add) {
            R.append(CopyOf(B));
            return 1;
        }
    }
    if (!crossings || !s) {
        bool bIn = true;
        for (int j = 1; j <= nb && bIn; ++j) bIn = zrPolygonContains(la, B[static_cast<size_t>(j)], tol);
        if (bIn) {
            if (op == Intersect) {
                R.append(CopyOf(B));
                return 1;
            }
            if (op == Add) {
                R.append(CopyOf(A));
                return 1;
            }
            return 0;
        }
        if (op == Subtract && allIn) return HoleConstruction(t, R, A, B, tol);
    }
    if (!s) {  // every vertex of A on B's outline and yet a crossing: no start
        if (op == Intersect) return 0;
        if (op == Add) {
            R.append(CopyOf(A));
            R.append(CopyOf(B));
            return 2;
        }
        R.append(ReversedCopyOf(B));
        return 1;
    }

    // 6. the walk
    Poly* contour = nullptr;
    bool onlyA = true, mainPass = true;
    int resumeE = 0, resumeQ = 0;
    auto addPoint = [&](const P2& p) {
        if (op == Subtract)
            contour->insert(1, p);
        else
            contour->append(p);
    };
    if ((startIn && (op == Intersect || op == Subtract)) || (!startIn && op == Add)) {
        contour = new Poly;
        contour->append(A[static_cast<size_t>(s)]);
        onlyA = true;
        --vvA[static_cast<size_t>(s)];
    }
    bool onA = true;
    int e = s, p = 0;
    bool finished = false;
    // Returns true when the walk is to finish.
    auto close = [&]() {
        if (op == Intersect || !onlyA)
            R.append(contour);
        else
            delete contour;
        contour = nullptr;
        if (mainPass) return e == s;
        onA = true;
        e = resumeE;
        p = resumeQ;
        mainPass = true;
        return false;
    };
    // A guard against a table that the rules cannot settle: every entry and
    // vertex is visited a bounded number of times.
    long guard = 8L * (na + nb + nc) + 64;
    while (!finished && guard-- > 0) {
        const std::vector<int>& list = onA ? t.crossingsA[static_cast<size_t>(e)] : t.crossingsB[static_cast<size_t>(e)];
        bool jumped = false;
        for (int q = p + 1; q <= static_cast<int>(list.size()) && !jumped && !finished; ++q) {
            const int r = list[static_cast<size_t>(q - 1)];
            const PolygonCrossing& c = t.rec(r);
            const int P = onA ? c.edgeB : c.edgeA;
            const int O = onA ? c.vertexB : c.vertexA;
            std::vector<int>& otherVV = onA ? vvB : vvA;
            int& visits = cv[static_cast<size_t>(r)];
            if (visits >= 1 && P == 0 && otherVV[static_cast<size_t>(O)] == 0) {
                --visits;
                if (op == Subtract) continue;
            }
            if (visits > 0) {
                const bool opened = contour == nullptr;
                if (opened) {
                    contour = new Poly;
                    onlyA = true;
                }
                addPoint(c.point);
                if (!onA) onlyA = false;
                --visits;
                int oe, op2;
                if (P != 0) {
                    const std::vector<int>& ol = onA ? t.crossingsB[static_cast<size_t>(P)] : t.crossingsA[static_cast<size_t>(P)];
                    oe = P;
                    op2 = 0;
                    for (size_t z = 0; z < ol.size(); ++z)
                        if (ol[z] == r) {
                            op2 = static_cast<int>(z) + 1;
                            break;
                        }
                } else {
                    oe = O;
                    op2 = 1;
                    --otherVV[static_cast<size_t>(O)];
                }
                if (opened) continue;
                if (mainPass) {
                    resumeE = e;
                    resumeQ = q;
                    mainPass = false;
                }
                onA = !onA;
                e = oe;
                p = op2;
                jumped = true;
            } else if (contour) {
                // Close, then go on after this entry, or from the resume
                // place when the walk was away from the main pass.
                p = q;
                if (close())
                    finished = true;
                else
                    jumped = true;
            }
        }
        if (jumped || finished) continue;
        // 5. end of the edge
        const int n = onA ? na : nb;
        std::vector<int>& vv = onA ? vvA : vvB;
        const std::vector<P2>& V = onA ? A : B;
        e = Next(e, n);
        p = 0;
        if (vv[static_cast<size_t>(e)] > 0) {
            if (contour) {
                addPoint(V[static_cast<size_t>(e)]);
                if (!onA) onlyA = false;
            }
            --vv[static_cast<size_t>(e)];
        } else if (contour) {
            if (close()) finished = true;
        } else if (mainPass && onA && e == s) {
            finished = true;
        }
    }
    if (contour) delete contour;
    if (R.size() > 0) return R.size();
    if (op == Intersect) return 0;
    if (op == Add) {
        R.append(CopyOf(A));
        R.append(CopyOf(B));
        return 2;
    }
    R.append(ReversedCopyOf(B));
    return 1;
}

// ---- preparation, cleaning, the common routine --------------------------------------

double SignedArea(const Poly& p)
{
    double s = 0;
    const int n = p.size();
    for (int i = 1; i <= n; ++i) {
        const P2& a = p[i];
        const P2& b = p[Next(i, n)];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

void Reverse(Poly& p) { p.reverse(); }

// Drops every point equal to the point last kept; the first is compared
// with the last.  Result 1-based (entry 0 unused).
std::vector<P2> Prepare(const Poly& in, bool backwards, double tol)
{
    std::vector<P2> src;
    for (const List_element<P2>* e = in.first_element(); e; e = e->next) src.push_back(e->value);
    if (backwards) std::reverse(src.begin(), src.end());
    std::vector<P2> out(1);
    if (src.empty()) return out;
    P2 last = src.back();
    for (const P2& q : src)
        if (!DPointsAreEqual(q, last, tol)) {
            out.push_back(q);
            last = q;
        }
    return out;
}

void CleanPolygon(Poly& poly, double tol)
{
    if (poly.size() <= 2) return;
    int k = 1;
    while (poly.size() >= 3 && k <= poly.size()) {
        const int n = poly.size();
        const int l = Next(k, n), m = Next(l, n);
        const P2 pk = poly[k], pl = poly[l], pm = poly[m];
        if (DPointsAreEqual(pk, pl, tol)) {
            poly.erase(k);
        } else if (DPointsAreEqual(pk, pm, tol)) {
            // erase L, then k (which moved down by one when L was point 1)
            poly.erase(l);
            int kk = l == 1 ? k - 1 : k;
            poly.erase(kk);
            k = kk - 1;
            if (k < 1) k = 1;
        } else if (zrIsPointOnLine(pk, pl, pm, tol) || zrIsPointOnLine(pm, pk, pl, tol)) {
            poly.erase(l);
            if (l == 1) --k;
            --k;
            if (k < 1) k = 1;
        } else {
            ++k;
        }
    }
}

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
    // The tracing follows both outlines forwards and needs one rotational
    // sense: bring both to counter-clockwise and turn the results back
    // afterwards (to b's sense for a difference, to the common sense else).
    Poly a = a0, b = b0;
    const bool aCW = SignedArea(a) < 0, bCW = SignedArea(b) < 0;
    if (aCW) Reverse(a);
    if (bCW) Reverse(b);
    const bool turnBack = op == Subtract ? bCW : (aCW && bCW);

    const std::vector<P2> A = Prepare(a, false, tol);
    const std::vector<P2> B = Prepare(b, op == Subtract, tol);
    const int na = static_cast<int>(A.size()) - 1, nb = static_cast<int>(B.size()) - 1;
    int n;
    if (na >= 3 && nb >= 3) {
        PolygonCrossingTable table;
        BuildCrossingTable(table, A, B, tol);
        n = TraceBooleanContours(table, result, A, B, tol, op);
        if (n < 0) return n;
    } else if (na >= 3) {
        if (op != Add) return 0;
        result.append(CopyOf(A));
        n = 1;
    } else if (nb >= 3) {
        if (op == Intersect) return 0;
        result.append(op == Subtract ? ReversedCopyOf(B) : CopyOf(B));
        n = 1;
    } else {
        return 0;
    }
    for (int i = 1; i <= result.size();) {
        Poly* p = result[i];
        CleanPolygon(*p, tol);
        bool drop = p->size() < 3;
        if (!drop) {
            const RectT<double> r = zrGetPolygonBoundingRect(*p);
            drop = DoubleIsZero(r.x2 - r.x1, tol) || DoubleIsZero(r.y1 - r.y2, tol);
        }
        if (drop) {
            delete p;
            result.erase(i);
            --n;
        } else {
            if (turnBack) p->reverse();
            ++i;
        }
    }
    return n;
}

void ClearOwned(PolyList& l)
{
    for (int i = 1; i <= l.size(); ++i) delete l[i];
    l.unalloc();
}

}  // namespace

int zrIntersectPolygons(PolyList& result, const Poly& a, const Poly& b, double tol)
{
    return CombinePolygons(result, a, b, tol, Intersect);
}

int zrAddPolygons(PolyList& result, const Poly& a, const Poly& b, double tol)
{
    return CombinePolygons(result, a, b, tol, Add);
}

int zrSubtractPolygons(PolyList& result, const Poly& a, const Poly& b, double tol)
{
    const int n = CombinePolygons(result, a, b, tol, Subtract);
    return n < 0 ? 0 : n;
}

int zrIntersectPolygonRect(PolyList& result, const Poly& poly, const RectT<double>& rect, double tol)
{
    Poly r;
    r.append(P2(rect.x1, rect.y2));
    r.append(P2(rect.x2, rect.y2));
    r.append(P2(rect.x2, rect.y1));
    r.append(P2(rect.x1, rect.y1));
    return CombinePolygons(result, poly, r, tol, Intersect);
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
            // The hole could not be cut into simple pieces: keep the
            // polygon rather than lose it as covered.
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
