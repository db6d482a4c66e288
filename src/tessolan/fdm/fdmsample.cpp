/*
 * Fills a mesh with averaged permittivities, three components per node. Fill walks the nodes and
 * calls Node, which calls Average; that picks an averaging rule from the cell's marking and its
 * neighbours, and the rules take their samples through E. The lattice counts nA and nB are members
 * that live on from node to node, so the order of visits can matter. E also notes whether a sample
 * had loss, and Node uses this to decide on a second pass over the real parts alone.
 */
#include "tessolan/fdm/fdmsample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tessolan/fdm/fdmmessages.h"
#include "zrcore/base/zrerror.h"

using cplx = std::complex<double>;

fdmSampler::fdmSampler(const fdmMesh& mesh_, fdmEpsSource& src_, const CellMarkingArray marks_[3], ThinShapeSet& thin_,
                       const fdmSampleParms& parms_)
    : mesh(mesh_), src(src_), marks(marks_), thin(thin_), parms(parms_), nA(parms_.overSample), nB(parms_.overSample)
{
    // nA and nB were set from the raw value above, but Fill sets them again from the raised one
    // before it samples.
    parms.overSample = std::max(parms.overSample, 2);
    parms.subSamples = std::max(parms.subSamples, 2);
}

cplx fdmSampler::E(double x, double y, int k)
{
    // The window's edges bound every query.
    x = std::min(std::max(x, 0.0), mesh.width);
    y = std::min(std::max(y, 0.0), mesh.height);
    const cplx e = src.Eps(x, y, k);
    if (e.imag() != 0) lossySeen = anyLossSeen = true;
    return realOnly ? cplx(e.real(), 0) : e;
}

// Bisects from a towards b, keeping a on the side whose value equals the one at the start. The
// comparison is exact, so it suits piecewise constant values, and the two ends must differ for a
// crossing to exist. With overSample 16 the interval shrinks to 1/65536 of its length, and the
// midpoint of what is left is returned.
void fdmSampler::Crossing(double ax, double ay, double bx, double by, int k, double& cx, double& cy)
{
    const cplx ea = E(ax, ay, k);
    for (int it = 0; it < parms.overSample; ++it) {
        const double mx = 0.5 * (ax + bx), my = 0.5 * (ay + by);
        if (E(mx, my, k) == ea) {
            ax = mx;
            ay = my;
        } else {
            bx = mx;
            by = my;
        }
    }
    cx = 0.5 * (ax + bx);
    cy = 0.5 * (ay + by);
}

cplx fdmSampler::Strip(double px, double py, double qx, double qy, double len, double wH, double wA, int k)
{
    const cplx eP = E(px, py, k), eQ = E(qx, qy, k);
    if (eP == eQ) return eP;
    double cx, cy;
    Crossing(px, py, qx, qy, k, cx, cy);
    const double dP = std::hypot(cx - px, cy - py), dQ = len - dP;
    double d;
    cplx es, el;
    if (dQ >= dP) {
        d = dP, es = eP, el = eQ;
    } else {
        d = dQ, es = eQ, el = eP;
    }
    // Only the shorter piece d and half a length of the other material are mixed; the remaining
    // half - d counts as el alone. With len 1, d 0.25, es 4, el 1, wH 1 and wA 0, G is 0.75, Hg is
    // 0.75 / 0.5625 = 1.333, and the result is 0.75 * 1.333 + 0.25 = 1.25.
    const double half = len / 2, G = d + half;
    const cplx Ag = (d * es + half * el) / G;
    const cplx Hg = G / (d / es + half / el);
    return (G / len) * (wH * Hg + wA * Ag) + ((half - d) / len) * el;
}

// Component 3 is sampled whatever k is; both callers get here only after returning for components
// 1 and 2.
cplx fdmSampler::BoxMean(double cx0, double cy0, int nX, int nY, int k)
{
    const double sx = mesh.dx / parms.subSamples, sy = mesh.dy / parms.subSamples;
    cplx s = 0;
    for (int p = 0; p < nX; ++p)
        for (int q = 0; q < nY; ++q) s += E(cx0 + (p + 0.5) * sx, cy0 + (q + 0.5) * sy, 3);
    (void)k;
    return s / double(nX * nY);
}

cplx fdmSampler::Kind3(double x, double y, double cx0, double cy0, double w, double h, int nX, int nY,
                       const CellMarking* L, int k)
{
    const double dx = mesh.dx, dy = mesh.dy;
    double a = 0, xt = 0, yt = 0;
    if (!thin.ThinFeatureAt(x, y, dx, dy, nA, nB, a, xt, yt)) {
        if (!thin.PolygonEdgeInCell(x, y, dx, dy)) return E(x, y, k);
        // nA and nB are members, so the counts left here carry over to later nodes; this is why
        // Node puts them back before its second pass.
        nA = nB = parms.subSamples;
        a = 0;
    }
    (void)nX;
    (void)nY;
    const double cell = dx * dy;
    if (a != 0) {
        const double f = a / cell;
        return (1 - f) * E(cx0, cy0, k) + f * E(xt, yt, k);
    }
    std::vector<ThinShape> pieces;
    double xf = 0, yf = 0;
    static const std::vector<int> none;
    if (ClipCellByPolygons(thin, pieces, x, y, dx, dy, xf, yf, L ? L->polygons : none)) {
        cplx v = 0;
        double sum = 0;
        for (const ThinShape& s : pieces) {
            v += (s.area / cell) * E(s.x, s.y, k);
            sum += s.area;
        }
        // Whatever area the pieces do not cover takes the value at (xf, yf), so the weights add up
        // to 1.
        return v + ((cell - sum) / cell) * E(xf, yf, k);
    }
    // A lattice over the clipped cell needs two points per side at least.
    const int na = std::min(std::max(nA, 2), 129), nb = std::min(std::max(nB, 2), 129);
    cplx A = 0, R = 0;
    for (int p = 1; p <= na; ++p)
        for (int q = 1; q <= nb; ++q) {
            const cplx e = E(cx0 + (p - 1) * w / (na - 1), cy0 + (q - 1) * h / (nb - 1), k);
            A += e;
            R += 1.0 / e;
        }
    A /= double(na * nb);
    const cplx H = double(na * nb) / R;
    const double Tw = thin.lastWidth, Th = thin.lastHeight;
    // The harmonic mean counts only for the share (Tw / w) * (Th / h): with w = h = 1, Tw 0.2 and
    // Th 0.5 the result is 0.9 A + 0.1 H.
    if (h > Th && Tw < w) return (Th / h) * (((w - Tw) / w) * A + (Tw / w) * H) + ((h - Th) / h) * A;
    if (Tw + Th > 0) return (Th * A + Tw * H) / (Tw + Th);
    return A;
}

cplx fdmSampler::Kind4(double x, double y, double cx0, double cy0, int nX, int nY, int k)
{
    const double dx = mesh.dx, dy = mesh.dy;
    const double x0 = x - dx / 2, x1 = x + dx / 2, y0 = y - dy / 2, y1 = y + dy / 2;
    const cplx bl = E(x0, y0, k), tl = E(x0, y1, k), tr = E(x1, y1, k), br = E(x1, y0, k);
    if (bl == tl && tl == tr && tr == br) return E(x, y, k);
    // Crossings on the left, top, right and bottom edges; the first two count.
    struct Edge {
        double ax, ay, bx, by;
        bool differ;
    };
    const Edge edges[4] = {
        {x0, y0, x0, y1, bl != tl}, {x0, y1, x1, y1, tl != tr}, {x1, y0, x1, y1, br != tr}, {x0, y0, x1, y0, bl != br}};
    bool has[4] = {false, false, false, false};
    fdmPoint cross[4];
    int found = 0;
    for (int e = 0; e < 4 && found < 2; ++e) {
        if (!edges[e].differ) continue;
        Crossing(edges[e].ax, edges[e].ay, edges[e].bx, edges[e].by, k, cross[e].x, cross[e].y);
        has[e] = true;
        ++found;
    }
    fdmPoint P1, P2;
    int got = 0;
    for (int e = 0; e < 4; ++e)
        if (has[e]) (got++ == 0 ? P1 : P2) = cross[e];
    double Dx = P2.x - P1.x, Dy = P2.y - P1.y;
    double D2 = Dx * Dx + Dy * Dy, Dx2 = Dx * Dx, Dy2 = Dy * Dy;
    // Coincident crossings give no direction; the interface then counts as horizontal, which also
    // avoids dividing by zero.
    if (got < 2 || D2 == 0) {
        D2 = 1;
        Dx2 = 1;
        Dy2 = 0;
    }
    const double sx = dx / parms.subSamples, sy = dy / parms.subSamples;
    // The weights are the squared direction cosines of the line P1-P2: Dx 3 and Dy 4 make the x
    // component 0.64 harmonic and 0.36 arithmetic, and the y component the reverse. A vertical
    // interface is thus purely harmonic for x.
    if (k == 1) {
        cplx s = 0;
        for (int t = 0; t < nY; ++t) {
            const double yt = y0 + (t + 0.5) * sy;
            s += Strip(x0, yt, x1, yt, dx, Dy2 / D2, Dx2 / D2, k);
        }
        return s / double(nY);
    }
    if (k == 2) {
        cplx s = 0;
        for (int t = 0; t < nX; ++t) {
            const double xt = x0 + (t + 0.5) * sx;
            s += Strip(xt, y0, xt, y1, dy, Dx2 / D2, Dy2 / D2, k);
        }
        return s / double(nX);
    }
    // epsZ: the two parts of the cell cut along P1-P2.
    const fdmPoint walk[8] = {fdmPoint(x0, y0), cross[0], fdmPoint(x0, y1), cross[1],
                              fdmPoint(x1, y1), cross[2], fdmPoint(x1, y0), cross[3]};
    const bool isCross[8] = {false, true, false, true, false, true, false, true};
    const bool keep[8] = {true, has[0], true, has[1], true, has[2], true, has[3]};
    fdmPolygon S, R;
    int crossings = 0;
    // The walk goes clockwise, so both areas come out positive. Corners between the two crossings
    // go to R, the others to S, and crossings to both: cuts on the left and bottom edges give S
    // three points and R five.
    for (int v = 0; v < 8; ++v) {
        if (!keep[v]) continue;
        if (isCross[v]) {
            ++crossings;
            S.push_back(walk[v]);
            R.push_back(walk[v]);
            continue;
        }
        (crossings == 1 ? R : S).push_back(walk[v]);
    }
    if (got == 2) {
        double sxm, sym, rxm, rym;
        PolygonVertexMean(S, sxm, sym);
        PolygonVertexMean(R, rxm, rym);
        const double AS = PolygonArea(S), AR = PolygonArea(R);
        if (AS + AR > 0) return (AS * E(sxm, sym, k) + AR * E(rxm, rym, k)) / (AS + AR);
    }
    return BoxMean(cx0, cy0, nX, nY, k);
}

namespace {
// Hat weight (unit half-width, centre 0) of [0, t], t in [0, 1].
double HatPart(double t)
{
    t = std::min(std::max(t, 0.0), 1.0);
    return t - 0.5 * t * t;
}
}  // namespace

cplx fdmSampler::HatLine(double px, double py, double ux, double uy, double h, bool harmonic, int k)
{
    // Each half of the line [p - h u, p + h u] holds at most one crossing.
    const cplx ec = E(px, py, k);
    cplx sum = 0;
    for (int side = -1; side <= 1; side += 2) {
        const double qx = px + side * h * ux, qy = py + side * h * uy;
        const cplx eq = E(qx, qy, k);
        auto add = [&](const cplx& e, double w) { sum += harmonic ? w / e : w * e; };
        if (eq == ec) {
            add(ec, 0.5);
            continue;
        }
        double cx, cy;
        Crossing(px, py, qx, qy, k, cx, cy);
        const double t = std::hypot(cx - px, cy - py) / h;  // crossing, 0..1 from the centre
        // Weight 0.5 per half: [0, t] carries the centre's value.
        const double near = HatPart(t);
        // A crossing at t = 0.5 gives 0.375 of the half's 0.5 to the centre's value and 0.125 to
        // the far one, since the hat is highest at the centre.
        add(ec, near);
        add(eq, 0.5 - near);
    }
    return harmonic ? 1.0 / sum : sum;
}

namespace {
// Integral of the unit hat 1 - |s| over [a, b] (within [-1, 1]).
double HatIntegral(double a, double b)
{
    // Primitive from 0: s - s|s| / 2.
    auto F = [](double s) {
        s = std::min(std::max(s, -1.0), 1.0);
        return s - 0.5 * s * std::fabs(s);
    };
    return F(b) - F(a);
}
}  // namespace

cplx fdmSampler::HatMean(double x, double y, int k)
{
    const double dx = mesh.dx, dy = mesh.dy;
    const int n = std::max(parms.subSamples, 2);
    // Lines along the component's direction (across it for epsY) carry the
    // mean along them.  Across the lines the line value v(s) is followed
    // piecewise over n pieces of [-1, 1] (s in steps): where v jumps (an
    // interface parallel to the lines) the jump is located by bisection, so
    // that the mean does not depend on where the interface falls among the
    // pieces; a gradual change (a slanted interface) takes Simpson's rule.
    // A fixed set of sample lines would place a parallel interface only to
    // within 1/n of a step, an error proportional to the step that makes
    // the answers of a series of grids scatter.
    const bool alongX = k != 2;
    const double span = alongX ? dy : dx;
    auto line = [&](double s) {
        return alongX ? HatLine(x, y + s * span, 1, 0, dx, k == 1, k) : HatLine(x + s * span, y, 0, 1, dy, true, k);
    };
    cplx sum = 0;
    double a = -1;
    cplx va = line(a);
    for (int t = 1; t <= n; ++t) {
        // Computed from t and not by adding steps, so the last b is exactly 1 and the pieces cover
        // the whole hat.
        const double b = -1 + 2.0 * t / n;
        const cplx vb = line(b);
        const double w = HatIntegral(a, b);
        if (va == vb) {
            sum += w * va;
        } else {
            const cplx vm = line(0.5 * (a + b));
            // A midpoint equal to one end is taken as a jump inside the piece; a value different
            // from both is taken as gradual.
            if (vm == va || vm == vb) {
                double lo = a, hi = b;
                // A piece is no longer than one step, so forty halvings leave at most 2^-40 of a
                // step.
                for (int it = 0; it < 40; ++it) {
                    const double c = 0.5 * (lo + hi);
                    (line(c) == va ? lo : hi) = c;
                }
                const double j = 0.5 * (lo + hi);
                sum += HatIntegral(a, j) * va + HatIntegral(j, b) * vb;
            } else {
                sum += w * (va + 4.0 * vm + vb) / 6.0;
            }
        }
        a = b;
        va = vb;
    }
    return sum;  // the hat's integral over [-1, 1] is 1
}

// Looks at the 3 by 3 block around the cell, itself included, so a cell marked 4 or 5 counts as
// near. Positions outside the array are skipped.
bool fdmSampler::NearEdge(int i, int j, int k) const
{
    const CellMarkingArray& m = marks[k - 1];
    for (int a = i - 1; a <= i + 1; ++a)
        for (int b = j - 1; b <= j + 1; ++b) {
            if (a < 0 || b < 0 || a >= m.nx() || b >= m.ny()) continue;
            const int kind = m.Flag(a, b).kind;
            if (kind == 4 || kind == 5) return true;
        }
    return false;
}

cplx fdmSampler::Kind5(double x, double y, double cx0, double cy0, double w, double h, int nX, int nY, int k)
{
    const double dx = mesh.dx, dy = mesh.dy;
    const cplx a = E(cx0, cy0, k), b = E(cx0, cy0 + h, k), c = E(cx0 + w, cy0, k), d = E(cx0 + w, cy0 + h, k);
    if (a == b && b == c && c == d) return E(x, y, k);
    const double sx = dx / parms.subSamples, sy = dy / parms.subSamples;
    if (k == 1) {
        cplx s = 0;
        for (int t = 0; t < nY; ++t) {
            const double yt = cy0 + (t + 0.5) * sy;
            s += Strip(cx0, yt, cx0 + dx, yt, dx, 1, 0, k);
        }
        return s / double(nY);
    }
    if (k == 2) {
        cplx s = 0;
        for (int t = 0; t < nX; ++t) {
            const double xt = cx0 + (t + 0.5) * sx;
            s += Strip(xt, cy0, xt, cy0 + dy, dy, 1, 0, k);
        }
        return s / double(nX);
    }
    return BoxMean(cx0, cy0, nX, nY, k);
}

cplx fdmSampler::Kind6(double x, double y, const CellMarking* L, int k)
{
    const double dx = mesh.dx, dy = mesh.dy;
    const int over = parms.overSample;
    int nS;
    int a = 0, b = 0;
    double area = 0, xt = 0, yt = 0;
    // a and b are local here, so unlike Kind3 this leaves nA and nB alone.
    if (!thin.ThinFeatureAt(x, y, dx, dy, a, b, area, xt, yt)) {
        nS = over;
    } else {
        nS = std::max(a, b);
        if (a <= 0 && b <= 0)
            nS = 8;
        else if (nS < 2)
            nS = 4;
        const int c = nS / 2;
        if (c >= over) {
            nS = c;
        } else if (L && !L->ids.empty() && src.ShapeContains(L->ids.back(), x, y) >= 0) {
            // The last shape of the cell decides whether the lattice resolves it.
            const int id = L->ids.back();
            const int n = std::min(std::max(nS, 2), 129);
            bool in = false, out = false;
            for (int p = 0; p < n; ++p)
                for (int q = 0; q < n; ++q) {
                    const int r = src.ShapeContains(id, x - dx / 2 + p * dx / (n - 1), y - dy / 2 + q * dy / (n - 1));
                    (r > 0 ? in : out) = true;
                }
            const double wgt = L->weights.empty() ? 0.0 : L->weights.back();
            // A shape whose weight is below the cell's area must show points both inside and
            // outside to count as resolved; otherwise one inside point is enough.
            const bool resolved = wgt < dx * dy ? (in && out) : in;
            nS = resolved ? 2 * c : over;
        }
        if (nS < 1) nS = over;
    }
    // Only counts below overSample survive as a start: with overSample 16, a larger count of 9
    // becomes 2 * 4 = 8 if resolved and 16 if not, and anything above 16 starts at 16.
    int n = (nS >= 2 && nS < over) ? nS : over;
    cplx value = 0, old = 0;
    std::vector<cplx> e;
    // Doubles the lattice until the change, divided by the sum of both magnitudes, is within
    // rixTol. A start of 16 runs through 16, 32, 64 and 128 at most.
    for (int pass = 1;; ++pass) {
        e.assign(size_t(n) * size_t(n), cplx(0));
        cplx A = 0, R = 0;
        for (int p = 0; p < n; ++p)
            for (int q = 0; q < n; ++q) {
                const cplx v = E(x - dx / 2 + (p + 0.5) * dx / n, y - dy / 2 + (q + 0.5) * dy / n, k);
                e[size_t(p) * size_t(n) + size_t(q)] = v;
                A += v;
                R += 1.0 / v;
            }
        A /= double(n * n);
        const cplx H = double(n * n) / R;
        double Vx = 0, Vy = 0;
        for (int p = 0; p < n; ++p)
            for (int q = 0; q < n; ++q) {
                if (p > 0)
                    Vx += std::abs(e[size_t(p) * size_t(n) + size_t(q)] - e[size_t(p - 1) * size_t(n) + size_t(q)]);
                if (q > 0)
                    Vy += std::abs(e[size_t(p) * size_t(n) + size_t(q)] - e[size_t(p) * size_t(n) + size_t(q - 1)]);
            }
        // The variations along x and y stand in for the interface's direction: change along x
        // makes epsX harmonic. A uniform cell would give 0 / 0 and takes A instead.
        if (k == 3 || Vx + Vy < 1e-8)
            value = A;
        else if (k == 1)
            value = (Vx * H + Vy * A) / (Vx + Vy);
        else
            value = (Vx * A + Vy * H) / (Vx + Vy);
        if (pass >= 2) {
            const double denom = std::abs(old) + std::abs(value);
            if (denom == 0 || std::abs(value - old) / denom <= parms.rixTol) break;
        }
        if (2 * n > 128) break;
        old = value;
        n *= 2;
    }
    return value;
}

cplx fdmSampler::Node(int i, int j, int k)
{
    lossySeen = false;
    const int inA = nA, inB = nB;
    const cplx v = Average(i, j, k);
    if (!parms.realBuild || !lossySeen) return v;
    // The same rule once more over the real parts, from the same lattice
    // counts; the counts it leaves are those of the complex pass.
    const int outA = nA, outB = nB;
    nA = inA, nB = inB;
    realOnly = true;
    const cplx re = Average(i, j, k);
    realOnly = false;
    nA = outA, nB = outB;
    // A harmonic mean lets loss alter the real part: 1 and 1 + 2i in equal shares give 1.5 + 0.5i,
    // while their real parts alone give 1. The value returned is then 1 + 0.5i.
    return cplx(re.real(), v.imag());
}

cplx fdmSampler::Average(int i, int j, int k)
{
    const double dx = mesh.dx, dy = mesh.dy;
    const double x = mesh.XPos(i, k), y = mesh.YPos(j, k);
    double cx0, w, cy0, h;
    int nX, nY;
    // A node less than half a step from a wall keeps only the half cell on its inner side, with
    // overSample as its count; a periodic side keeps the full cell.
    if (x < dx / 2 && mesh.bcLeft != fdmPERIODIC) {
        cx0 = x, w = dx / 2, nX = parms.overSample;
    } else {
        cx0 = x - dx / 2, w = dx, nX = parms.subSamples;
    }
    if (y < dy / 2 && mesh.bcBottom != fdmPERIODIC) {
        cy0 = y, h = dy / 2, nY = parms.overSample;
    } else {
        cy0 = y - dy / 2, h = dy, nY = parms.subSamples;
    }
    // On a periodic side the cell's start may be negative and wraps: -0.1 in a window 10 wide
    // becomes 9.9.
    if (cx0 < 0) cx0 += mesh.width;
    if (cy0 < 0) cy0 += mesh.height;
    const CellMarkingArray& m = marks[k - 1];
    const bool inside = i >= 0 && j >= 0 && i < m.nx() && j < m.ny();
    const int kind = inside ? m.Flag(i, j).kind : 1;
    const CellMarking* L = inside ? m.Cell(i, j) : nullptr;
    // The hat reaches one full step to each side, so a plain cell next to an edge cell is averaged
    // too and not just sampled at its centre.
    if ((kind == 1 || kind == 4 || kind == 5) && NearEdge(i, j, k)) return HatMean(x, y, k);
    switch (kind) {
        case 1:
            return E(x, y, k);
        case 2: {
            const cplx c = E(x - dx / 2, y - dy / 2, k) + E(x + dx / 2, y - dy / 2, k) + E(x - dx / 2, y + dy / 2, k) +
                           E(x + dx / 2, y + dy / 2, k);
            // The centre weighs as much as two corners: corners 2, 2, 1, 1 around a centre of 1
            // give 8 / 6.
            return (c + 2.0 * E(x, y, k)) / 6.0;
        }
        case 3:
            return Kind3(x, y, cx0, cy0, w, h, nX, nY, L, k);
        case 4:
            return Kind4(x, y, cx0, cy0, nX, nY, k);
        case 5:
            return Kind5(x, y, cx0, cy0, w, h, nX, nY, k);
        case 6:
            return Kind6(x, y, L, k);
        default:
            return E(x, y, k);
    }
}

// Returns a reference, so a caller can also reset the count; each thread has its own and needs no
// lock.
int64_t& fdmThreadGridFills()
{
    thread_local int64_t fills = 0;
    return fills;
}

bool fdmSampler::Fill(fdmMesh& target, double& epsMaxRe)
{
    ++fdmThreadGridFills();
    // Nodes inherit these counts from earlier ones, so setting them here keeps a fill from
    // depending on the fill before it.
    nA = nB = parms.overSample;
    for (int i = 0; i < mesh.nx; ++i)
        for (int j = 0; j < mesh.ny; ++j) {
            fdmEpsilon& e = target.eps[i][j];
            for (int k = 1; k <= 3; ++k) {
                if (CheckAbort() != 0 || int(zrerr()) != 0) return false;
                const cplx v = Node(i, j, k);
                if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) {
                    zrerr().set("FDM: non-finite permittivity sample at node (%d, %d)\n", i, j);
                    return false;
                }
                (k == 1 ? e.epsX : k == 2 ? e.epsY : e.epsZ) = v;
                // The maximum is only ever raised here, so the caller must give it a start value.
                epsMaxRe = std::max(epsMaxRe, v.real());
            }
        }
    return true;
}
