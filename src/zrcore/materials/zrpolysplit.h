// Cutting polygons with too many vertices into smaller ones, by straight
// cuts along lines of constant y or x through one of their own vertices.
#ifndef ZRCORE_MATERIALS_ZRPOLYSPLIT_H
#define ZRCORE_MATERIALS_ZRPOLYSPLIT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

// 0: cuts along constant y only; 1: along constant x only; 2 (or any other
// value): both.
typedef int zrSplitDirection;

// Every polygon of the list (which owns them) with more than maxVertices
// vertices is replaced by pieces, cut again until each keeps to the limit.
// False when some polygon found no cut (it stays as it was; the others are
// still processed), and at once for a limit below 3, which no cut can meet.
// tol is a non-negative length.
bool zrSplitPolygons(List<List<PointT<double>>*>& polygons, int maxVertices, zrSplitDirection dir, double tol);

ZRCORE_API_END
#endif
