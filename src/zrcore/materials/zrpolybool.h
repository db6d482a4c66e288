// Boolean operations on simple polygons given as point lists: intersection,
// union, difference, intersection with a rectangle, and merging a polygon
// into (or cutting it out of) a list of polygons.
//
// A polygon is closed implicitly; repeated points are tolerated and dropped.
// Either orientation is accepted: the inputs are brought to a common sense
// first, and the results run in the common sense of the inputs
// (counter-clockwise when they differ); the pieces of a difference run in
// the direction of its second operand.  Every operation empties result
// first (without deleting what it held); every polygon it returns is new
// and belongs to the caller.  The int result is the number of polygons in
// result.  tol is the absolute tolerance of the preparation and of the
// cleaning of the results (repeated points, spikes, flat pieces); a
// negative tol selects the comparison predicates' defaults.
//
// The returned polygons are simple, do not overlap, and their union is the
// exact result (to about 2^-40 of the operands' extent).  A result with a
// hole comes back as pieces cut apart along horizontal lines through the
// hole's leftmost and rightmost vertices; a hole touching the outline at a
// vertex stays one polygon that passes that vertex twice.  When a result
// cannot be formed (coordinates that are not finite numbers, too many
// crossings, cancellation) the error record says so and no polygon is
// returned: the count is 0.
#ifndef ZRCORE_MATERIALS_ZRPOLYBOOL_H
#define ZRCORE_MATERIALS_ZRPOLYBOOL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

enum zrPolygonOperation { Intersect = 0, Add = 1, Subtract = 2 };

// a ∩ b
int zrIntersectPolygons(List<List<PointT<double>>*>& result, const List<PointT<double>>& a,
                        const List<PointT<double>>& b, double tol);
// a ∪ b
int zrAddPolygons(List<List<PointT<double>>*>& result, const List<PointT<double>>& a, const List<PointT<double>>& b,
                  double tol);
// b minus a
int zrSubtractPolygons(List<List<PointT<double>>*>& result, const List<PointT<double>>& a,
                       const List<PointT<double>>& b, double tol);
int zrIntersectPolygonRect(List<List<PointT<double>>*>& result, const List<PointT<double>>& poly,
                           const RectT<double>& rect, double tol);
// The union of all polygons of the list (which keeps them) in one pass:
// polygons whose boxes do not meet others come back as they are (repeated
// points dropped; counter-clockwise unless every input runs clockwise), the
// others as the pieces of their groups' union, in the order of each group's
// first polygon.  Cost about n log n in the number of
// vertices for polygons that meet only their neighbours.  0 and the error
// record set when a union cannot be formed (nothing returned then).
int zrUnitePolygons(List<List<PointT<double>>*>& result, const List<List<PointT<double>>*>& polygons, double tol);
// Every list polygon whose union with poly is one polygon is absorbed into
// it; the grown polygon is appended last.
void zrAddPolygon(List<List<PointT<double>>*>& polygons, const List<PointT<double>>& poly, double tol);
// Every list polygon is replaced by its pieces outside poly.  A polygon
// whose difference cannot be formed stays as it was (and the error record
// tells why).
void zrSubtractPolygon(List<List<PointT<double>>*>& polygons, const List<PointT<double>>& poly, double tol);

ZRCORE_API_END
#endif
