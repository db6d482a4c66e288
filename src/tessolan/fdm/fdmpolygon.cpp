/*
 * Measures outline polygons and finds where lines cut them. The direction search is a chain:
 * PolygonMainDirection compares chords, PolygonChord turns an angle into a line,
 * PolygonLineCrossings tries that line on each edge, and LineCrossing solves one pair of lines.
 * Non-finite vertices are caught at the start of a polygon function and leave an error on the
 * thread's record. No state is kept between calls.
 */
#include "tessolan/fdm/fdmpolygon.h"

#include <cmath>
#include <limits>

#include "zrcore/base/zrerror.h"

namespace {
constexpr double kTol = 1e-12;

double Dist(const fdmPoint& a, const fdmPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool Finite(const fdmPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

bool PolygonIsFinite(const fdmPolygon& poly)
{
    for (const fdmPoint& p : poly)
        if (!Finite(p)) {
            zrerr().set("non-finite polygon vertex\n");
            return false;
        }
    return true;
}

double PolygonArea(const fdmPolygon& poly)
{
    if (!PolygonIsFinite(poly)) return 0;
    const size_t n = poly.size();
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const fdmPoint& a = poly[i];
        const fdmPoint& b = poly[(i + 1) % n];
        // For the clockwise unit square (0,0), (0,1), (1,1), (1,0) both vertical edges are
        // skipped, the top adds 0.5 * 1 * 2 = 1 and the bottom adds 0.
        if (std::fabs(b.x - a.x) < kTol) continue;
        // The integral of the edge's line from a.x to b.x.
        sum += 0.5 * (b.x - a.x) * (a.y + b.y);
    }
    return sum;
}

void PolygonVertexMean(const fdmPolygon& poly, double& cx, double& cy)
{
    cx = cy = 0;
    if (poly.empty() || !PolygonIsFinite(poly)) return;
    for (const fdmPoint& p : poly) {
        cx += p.x;
        cy += p.y;
    }
    cx /= double(poly.size());
    cy /= double(poly.size());
}

void PolygonExtent(const fdmPolygon& poly, double& w, double& h)
{
    w = h = 0;
    // The size test comes first, so a list below three vertices returns zeros without an error
    // even if it holds a NaN.
    if (poly.size() < 3 || !PolygonIsFinite(poly)) return;
    double x0 = poly[0].x, x1 = x0, y0 = poly[0].y, y1 = y0;
    for (const fdmPoint& p : poly) {
        x0 = std::fmin(x0, p.x);
        x1 = std::fmax(x1, p.x);
        y0 = std::fmin(y0, p.y);
        y1 = std::fmax(y1, p.y);
    }
    w = x1 - x0;
    h = y1 - y0;
}

void RemoveCoincidentPoints(const fdmPolygon& poly, fdmPolygon& other)
{
    if (!PolygonIsFinite(poly)) return;
    for (const fdmPoint& v : poly) {
        size_t k = 0;
        while (k < other.size()) {
            // After an erase the next point moves into slot k, so k advances only when nothing was
            // removed.
            if (std::fabs(other[k].x - v.x) <= kTol && std::fabs(other[k].y - v.y) <= kTol)
                other.erase(other.begin() + long(k));
            else
                ++k;
        }
    }
}

// Where the line through p and q crosses the line through r and s; not
// finite for parallel lines.  In the cross-product form, so that vertical
// lines cross too and nothing divides by zero.
fdmPoint LineCrossing(const fdmPoint& p, const fdmPoint& q, const fdmPoint& r, const fdmPoint& s)
{
    const double d1x = q.x - p.x, d1y = q.y - p.y, d2x = s.x - r.x, d2y = s.y - r.y;
    const double den = d1x * d2y - d1y * d2x;
    if (den == 0 || !std::isfinite(den)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return fdmPoint(nan, nan);
    }
    // For the line through (0,0) and (2,0) and the one through (1,-1) and (1,1), den is 4 and t is
    // 2 / 4, giving (1,0).
    const double t = ((r.x - p.x) * d2y - (r.y - p.y) * d2x) / den;
    return fdmPoint(p.x + t * d1x, p.y + t * d1y);
}

void PolygonLineCrossings(const fdmPolygon& poly, const fdmPoint& a, const fdmPoint& b, fdmPoint& first,
                          fdmPoint& second)
{
    if (!PolygonIsFinite(poly) || !Finite(a) || !Finite(b)) {
        if (!Finite(a) || !Finite(b)) zrerr().set("non-finite polygon vertex\n");
        return;
    }
    const size_t n = poly.size();
    bool found = false;
    for (size_t i = 0; i < n; ++i) {
        const fdmPoint& vi = poly[i];
        const fdmPoint& vj = poly[(i + 1) % n];
        const fdmPoint x = LineCrossing(vi, vj, a, b);
        if (!Finite(x)) continue;
        // A point lies on the edge when its distances to both ends add up to the edge's length; a
        // crossing on the edge's extension gives a larger sum.
        if (std::fabs(Dist(vi, x) + Dist(x, vj) - Dist(vi, vj)) >= kTol) continue;
        if (!found) {
            first = x;
            found = true;
        } else {
            second = x;
        }
    }
}

double PolygonChord(const fdmPolygon& poly, const fdmPoint& p, double angle)
{
    if (!std::isfinite(angle)) {
        zrerr().set("non-finite polygon vertex\n");
        return 0;
    }
    const double t = std::tan(angle);
    const fdmPoint a(0, p.y - p.x * t);
    fdmPoint first(0, 0), second(0, 0);
    PolygonLineCrossings(poly, a, p, first, second);
    return Dist(first, second);
}

double PolygonMainDirection(const fdmPolygon& poly, const fdmPoint& p)
{
    if (!PolygonIsFinite(poly) || !Finite(p)) {
        if (!Finite(p)) zrerr().set("non-finite polygon vertex\n");
        return 0;
    }
    const double pi = M_PI;
    // The longer diagonal chord picks the quarter turn to search; a tie goes to [pi/2, pi]. As a
    // line, -pi/4 is the same as 3 pi/4.
    const double a = PolygonChord(poly, p, pi / 4), b = PolygonChord(poly, p, -pi / 4);
    double low, mid, high;
    if (a > b) {
        low = 0;
        mid = pi / 4;
        high = pi / 2;
    } else {
        low = pi / 2;
        mid = 3 * pi / 4;
        high = pi;
    }
    for (int it = 0; it < 16; ++it) {
        const double f = PolygonChord(poly, p, low), g = PolygonChord(poly, p, mid), h = PolygonChord(poly, p, high);
        // Adding g to both sides leaves a comparison of the two end chords: the half next to the
        // longer one is kept. Sixteen halvings of pi/2 leave about 2.4e-5 radians.
        if (f + g > h + g) {
            high = mid;
            mid = 0.5 * (low + mid);
        } else {
            low = mid;
            mid = 0.5 * (mid + high);
        }
    }
    return mid;
}
