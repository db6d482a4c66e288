// Small geometry on the outline polygons of a cross-section: signed area,
// vertex mean, extent, crossings with a line, chords and the direction of the
// longest chord.  A polygon is a vertex list closed implicitly (the last
// vertex joins the first).  Every function refuses non-finite input: it sets
// an error on the calling thread's record and returns zeros.
#ifndef TESSOLAN_FDM_FDMPOLYGON_H
#define TESSOLAN_FDM_FDMPOLYGON_H

#include <vector>

#include "zrcore/base/zrgeom.h"

using fdmPoint = PointT<double>;
using fdmPolygon = std::vector<fdmPoint>;

// True when every vertex is finite; otherwise sets "non-finite polygon vertex\n".
bool PolygonIsFinite(const fdmPolygon& poly);

// Signed area: positive for clockwise vertices (y up), negative otherwise.
double PolygonArea(const fdmPolygon& poly);
// The mean of the vertices (not the centroid); 0, 0 for an empty list.
void PolygonVertexMean(const fdmPolygon& poly, double& cx, double& cy);
// Bounding-box width and height; 0, 0 below three vertices.
void PolygonExtent(const fdmPolygon& poly, double& w, double& h);
// Removes from other every point within 1e-12 of a vertex of poly.
void RemoveCoincidentPoints(const fdmPolygon& poly, fdmPolygon& other);
// The crossing of line PQ with line RS (non-finite for parallel or vertical lines).
fdmPoint LineCrossing(const fdmPoint& p, const fdmPoint& q, const fdmPoint& r, const fdmPoint& s);
// Crossings of the line through a and b with the edges: the first goes to
// first, each later one to second; outputs no crossing reaches are kept.
void PolygonLineCrossings(const fdmPolygon& poly, const fdmPoint& a, const fdmPoint& b, fdmPoint& first,
                          fdmPoint& second);
// Length of the chord cut by the line through p at angle (radians).
double PolygonChord(const fdmPolygon& poly, const fdmPoint& p, double angle);
// Direction in [0, pi] of the longest chord through p.
double PolygonMainDirection(const fdmPolygon& poly, const fdmPoint& p);

#endif  // TESSOLAN_FDM_FDMPOLYGON_H
