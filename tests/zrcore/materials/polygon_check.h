// Independent checks on polygons for the polygon tests: the shoelace area and
// an even-odd ray test, written apart from the code under test.
#ifndef TESTS_ZRCORE_MATERIALS_POLYGON_CHECK_H
#define TESTS_ZRCORE_MATERIALS_POLYGON_CHECK_H

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

namespace polygon_check {

typedef PointT<double> P2;
typedef List<PointT<double>> Poly;
typedef List<List<PointT<double>>*> PolyList;

// Signed area: positive for a counter-clockwise outline.
inline double Shoelace(const Poly& p)
{
    double s = 0;
    for (int i = 1; i <= p.size(); ++i) {
        const P2& a = p[i];
        const P2& b = p[i < p.size() ? i + 1 : 1];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

inline bool Inside(const Poly& p, double x, double y)
{
    bool in = false;
    for (int i = 1; i <= p.size(); ++i) {
        const P2& a = p[i];
        const P2& b = p[i < p.size() ? i + 1 : 1];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

// Deletes the polygons of a result list and empties it.
inline void Release(PolyList& l)
{
    for (int i = 1; i <= l.size(); ++i) delete l[i];
    l.unalloc();
}

}  // namespace polygon_check

#endif
