// Point-in-polygon tests and the outline offset of closed polygons.
//
// A polygon is the list of its vertices, closed from the last back to the
// first.  The tests sum the signed angles that the edges subtend at the
// point: about ±2π inside, about 0 outside, whatever the orientation.
#ifndef ZRCORE_MATERIALS_ZRPOLYINSIDE_H
#define ZRCORE_MATERIALS_ZRPOLYINSIDE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

// Exact test; a point equal to a vertex is inside.
bool zrPolygonContains(const List<PointT<double>>& poly, const PointT<double>& p);
// With tolerance (negative: the default zero test): clears both flags, sets
// onVertex when p is within tol of a vertex and onEdge when it lies on an
// edge; both count as inside.
bool zrPolygonContains(const List<PointT<double>>& poly, const PointT<double>& p, double tol, bool& onVertex,
                       bool& onEdge);
bool zrPolygonContains(const List<PointT<double>>& poly, const PointT<double>& p, double tol);

namespace zrpolyinside_detail {

// The same tests over an array of n vertices.
bool ContainsExact(const PointT<double>* v, int n, const PointT<double>& p);
bool ContainsTol(const PointT<double>* v, int n, const PointT<double>& p, double tol, bool& onVertex, bool& onEdge);

// Moves every edge of the closed outline v[0..n-1] by d to its right-hand
// side (outwards for a counter-clockwise outline), meeting at mitre corners.
// A vertex between two collinear edges moves along their common normal; a
// vertex at a reversal (a spike) moves by d along the incoming edge; edges
// of zero length are skipped, so a repeated vertex moves with its twin.  An
// outline whose vertices all coincide stays as it is.  out may be v.
void OffsetOutline(const PointT<double>* v, int n, double d, PointT<double>* out);

}  // namespace zrpolyinside_detail

ZRCORE_API_END
#endif
