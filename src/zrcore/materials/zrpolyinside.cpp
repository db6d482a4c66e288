#include "zrcore/materials/zrpolyinside.h"

#include <cmath>
#include <vector>

#include "zrcore/base/zrnumutil.h"

namespace zrpolyinside_detail {

bool ContainsExact(const PointT<double>* v, int n, const PointT<double>& p)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const PointT<double>& vi = v[i];
        const PointT<double>& vj = v[i + 1 < n ? i + 1 : 0];
        const double d1x = vi.x - p.x, d1y = vi.y - p.y;
        const double r = std::sqrt(d1x * d1x + d1y * d1y);
        if (r == 0) return true;
        const double ux = d1x / r, uy = d1y / r;
        const double d2x = vj.x - p.x, d2y = vj.y - p.y;
        sum += std::atan2(uy * d2x - ux * d2y, ux * d2x + uy * d2y);
    }
    return std::fabs(sum) > M_PI;
}

bool ContainsTol(const PointT<double>* v, int n, const PointT<double>& p, double tol, bool& onVertex, bool& onEdge)
{
    onVertex = false;
    onEdge = false;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const PointT<double>& vi = v[i];
        const PointT<double>& vj = v[i + 1 < n ? i + 1 : 0];
        const double d1x = vi.x - p.x, d1y = vi.y - p.y;
        const double r = std::sqrt(d1x * d1x + d1y * d1y);
        if (r == 0 || DoubleIsZero(r, tol)) {
            onVertex = true;
            return true;
        }
        const double ux = d1x / r, uy = d1y / r;
        const double d2x = vj.x - p.x, d2y = vj.y - p.y;
        const double c = uy * d2x - ux * d2y, a = ux * d2x, b = uy * d2y;
        // Collinear, with the far vertex on the other side of p (or at p).
        if (DoubleIsZero(c, tol) && (a < 0 || DoubleIsZero(a, tol)) && (b < 0 || DoubleIsZero(b, tol))) {
            onEdge = true;
            return true;
        }
        sum += std::atan2(c, a + b);
    }
    return std::fabs(sum) > M_PI;
}

namespace {

// Edges shorter than this are taken as zero length.
constexpr double kTiny = 1e-307;
// |sin| of the angle between two edges below which they count as parallel:
// the mitre of nearly parallel edges is lost to rounding long before.
constexpr double kParallel = 1e-10;

double Dist(const PointT<double>& a, const PointT<double>& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void OffsetOutline(const PointT<double>* v, int n, double d, PointT<double>* out)
{
    if (n <= 0) return;
    // Every new vertex is computed from the unchanged outline.
    std::vector<PointT<double>> c(v, v + n);
    for (int i = 0; i < n; ++i) {
        const PointT<double> r = c[i];
        // The nearest distinct neighbours: zero-length edges are skipped.
        int iq = -1, is = -1;
        for (int k = 1; k < n; ++k) {
            const int j = (i - k + n) % n;
            if (Dist(c[j], r) >= kTiny) {
                iq = j;
                break;
            }
        }
        for (int k = 1; k < n; ++k) {
            const int j = (i + k) % n;
            if (Dist(c[j], r) >= kTiny) {
                is = j;
                break;
            }
        }
        if (iq < 0 || is < 0) {
            out[i] = r;  // all vertices coincide
            continue;
        }
        const PointT<double> q = c[iq], s = c[is];
        const double e1x = r.x - q.x, e1y = r.y - q.y, L1 = std::hypot(e1x, e1y);
        const double e2x = r.x - s.x, e2y = r.y - s.y, L2 = std::hypot(e2x, e2y);
        const double t = e2x * e1y - e2y * e1x;
        const double s1x = d * e1y / L1, s1y = -d * e1x / L1;
        if (std::fabs(t) <= kParallel * L1 * L2) {
            // e1 and the outgoing edge (-e2) point the same way: a vertex on
            // a straight run moves with it along the common normal.  At a
            // reversal the two normals are opposite and the mitre has no
            // end: the tip moves by d along the incoming edge.
            if (e1x * e2x + e1y * e2y < 0)
                out[i] = PointT<double>(r.x + s1x, r.y + s1y);
            else
                out[i] = PointT<double>(r.x + d * e1x / L1, r.y + d * e1y / L1);
            continue;
        }
        const double s2x = -d * e2y / L2, s2y = d * e2x / L2;
        const double w = ((s1x - s2x) * e1y - (s1y - s2y) * e1x) / t;
        out[i] = PointT<double>(r.x + s2x + w * e2x, r.y + s2y + w * e2y);
    }
}

}  // namespace zrpolyinside_detail

namespace {

std::vector<PointT<double>> ToVector(const List<PointT<double>>& poly)
{
    std::vector<PointT<double>> v;
    v.reserve(static_cast<size_t>(poly.size()));
    for (List_element<PointT<double>>* e = poly.first_element(); e; e = e->next) v.push_back(e->value);
    return v;
}

}  // namespace

bool zrPolygonContains(const List<PointT<double>>& poly, const PointT<double>& p)
{
    const std::vector<PointT<double>> v = ToVector(poly);
    return zrpolyinside_detail::ContainsExact(v.data(), static_cast<int>(v.size()), p);
}

bool zrPolygonContains(const List<PointT<double>>& poly, const PointT<double>& p, double tol, bool& onVertex,
                       bool& onEdge)
{
    const std::vector<PointT<double>> v = ToVector(poly);
    return zrpolyinside_detail::ContainsTol(v.data(), static_cast<int>(v.size()), p, tol, onVertex, onEdge);
}

bool zrPolygonContains(const List<PointT<double>>& poly, const PointT<double>& p, double tol)
{
    bool onVertex, onEdge;
    return zrPolygonContains(poly, p, tol, onVertex, onEdge);
}
