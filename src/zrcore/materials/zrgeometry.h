// Plane geometry on the core's point and rectangle values: distances,
// angles, intersections of lines, segments, circles, ellipses and curves,
// rectangle helpers, rectangle subtraction, line-polygon crossings and
// polygon checks.
//
// Conventions: x to the right, y upwards; a RectT<double> is read as
// {x1 left, y1 top, x2 right, y2 bottom}.  Angles are radians unless the
// name says Degrees, counter-clockwise from the positive x axis.  Polygons
// are closed implicitly (no repeated closing vertex); vertex and edge
// indices are 1-based.  A negative tolerance selects the defaults of
// DoublesAreEqual / DoubleIsZero.  All functions are reentrant.
#ifndef ZRCORE_MATERIALS_ZRGEOMETRY_H
#define ZRCORE_MATERIALS_ZRGEOMETRY_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"

// ---- integers, swapping, random numbers, polar form -------------------------------
int zrCompareInts(int a, int b);
int zrCompareInts(int* a, int* b);
void zrSwap(int& a, int& b);
void iswap(int& a, int& b);
void pswap(PointT<double>& a, PointT<double>& b);
void zrIncrementInRange(int& v, int lo, int hi);
void zrDecrementInRange(int& v, int lo, int hi);
int zrGetIncrementInRange(int v, int lo, int hi);
int zrGetDecrementInRange(int v, int lo, int hi);
// Two independent standard normal numbers (polar Box-Muller on rand(); the
// caller seeds the generator).
void zrGaussianRandom(double& g1, double& g2);
void zrCartesianToPolar(const PointT<double>& p, double& r, double& angle);
PointT<double> zrPolarToCartesian(double r, double angle);

// ---- distances, angles, midpoints, rotations ------------------------------------------
double zrGetDistance(const PointT<double>& p, const PointT<double>& q);
double zrGetVectorLen(const PointT<double>& p, const PointT<double>& q);
double zrGetDistance(const PointT<int>& p, const PointT<int>& q);
double zrGetVectorLen(const PointT<int>& p, const PointT<int>& q);
double zrGetVectorLen(double dx, double dy);
double zrGetDistance(const PointT<double>& p);
double zrGetAngleRadians(const PointT<double>& p);
double zrGetAngleDegrees(const PointT<double>& p);
double zrGetAngleRadians(const PointT<double>& p, const PointT<double>& q);
double zrGetAngleDegrees(const PointT<double>& p, const PointT<double>& q);
// Mean along the shorter arc, in [0, 360).
double zrGetMeanDegrees(double a, double b);
// In [0, pi] and [0, 180].
double zrGetAngleDifferenceRadians(double a, double b);
double zrGetAngleDifferenceDegrees(double a, double b);
// Turns p counter-clockwise about c, in place.
void zrRotateAroundPoint(const PointT<double>& c, PointT<double>& p, double angle);
PointT<double> zrRotateRadians(const PointT<double>& p, double angle);
PointT<double> zrRotateDegrees(const PointT<double>& p, double degrees);
double zrGetMidpoint(double a, double b);
PointT<double> zrGetMidpoint(const PointT<double>& p, const PointT<double>& q);
PointT<double> zrGetVectorMidpoint(const PointT<double>& p, const PointT<double>& q);
// byY: exchanges the y values when a.y > b.y; else the x values when a.x > b.x.
void zrSortPoints(PointT<double>& a, PointT<double>& b, bool byY);
double zrGetArcApproximationAngle(double x);

// ---- lines and segments --------------------------------------------------------------
// Line (q, theta): the infinite line through q with direction theta.
double zrGetDistanceFromLine(const PointT<double>& p, const PointT<double>& q, double theta);
double zrGetDistanceAlongLine(const PointT<double>& p, const PointT<double>& q, double theta);
// Segment a-b: along is the distance of p's foot beyond the nearer end (0
// between the ends), across the distance from the infinite line.
void zrGetDistanceFromLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b, double& along,
                           double& across);
double zrGetDistanceFromLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b);
double zrGetDistanceAlongLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b);
PointT<double> zrGetNearestPointOnLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b);
bool zrLineIsNearby(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b, double tolAlong,
                    double tolAcross);
bool zrIsPointOnLine(const PointT<double>& p, const PointT<double>& q, double theta, double tol);
bool zrIsPointOnLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b, double tol);

// ---- intersections ---------------------------------------------------------------------
bool zrIntersectLines(const PointT<double>& p1, double theta1, const PointT<double>& p2, double theta2,
                      PointT<double>& x);
// Segments a1-a2 and b1-b2: 0, 1 (x1 at distance s1 from a1) or 2 (a
// collinear overlap from x1/s1 to x2/s2).
int zrIntersectLines(const PointT<double>& a1, const PointT<double>& a2, const PointT<double>& b1,
                     const PointT<double>& b2, PointT<double>& x1, PointT<double>& x2, double& s1, double& s2,
                     double tol);
// Segment a1-a2 and line (p, theta).
int zrIntersectLines(const PointT<double>& a1, const PointT<double>& a2, const PointT<double>& p, double theta,
                     PointT<double>& x1, PointT<double>& x2, double& s1, double& s2, double tol);
// True when the segments cross in exactly one point x.
bool zrIntersectLines(const PointT<double>& a1, const PointT<double>& a2, const PointT<double>& b1,
                      const PointT<double>& b2, PointT<double>& x, double tol);
int zrIntersectLineCircle(const PointT<double>& p, double theta, const PointT<double>& c, double r, PointT<double>& x1,
                          PointT<double>& x2);
int zrIntersectLineCircle(const PointT<double>& a, const PointT<double>& b, const PointT<double>& c, double r,
                          PointT<double>& x1, PointT<double>& x2);
int zrIntersectLineEllipse(const PointT<double>& p, double theta, const PointT<double>& c, double a, double b,
                           PointT<double>& x1, PointT<double>& x2);
// x holds the starting guess on entry.
bool zrIntersectLineCurve(PointT<double>& x, const PointT<double>& p, double theta, double (*f)(double), double tol);
bool zrIntersectLineCurve(PointT<double>& x, const PointT<double>& a, const PointT<double>& b, double (*f)(double),
                          double tol);

// ---- circles and ellipses -------------------------------------------------------------
double zrGetEllipseCircumference(double a, double b);
// Positive inside, negative outside; tol > 0 is needed in the general case
// (it is also the minimiser's fractional tolerance).
double zrGetDistanceFromEllipsePerimeter(const PointT<double>& p, double a, double b, double tol);

// ---- rectangles ------------------------------------------------------------------------
void zrGrowRect(RectT<double>& r, double dx, double dy);
void zrGrowRect(RectT<double>& r, double d);
void zrDisplaceRect(RectT<double>& r, const PointT<double>& d);
void zrDisplaceRect(RectT<double>& r, double dx, double dy);
RectT<double> zrGetDisplacedRect(const RectT<double>& r, const PointT<double>& d);
RectT<double> zrGetDisplacedRect(const RectT<double>& r, double dx, double dy);
bool zrRangesCollide(double a1, double a2, double b1, double b2);
bool zrRectsCollide(const RectT<double>& r, const RectT<double>& s);
bool zrRectIsEnclosed(const RectT<double>& r, const RectT<double>& s);
// Half-open: left and bottom edges inside, right and top outside.
bool zrIsPointInRect(const RectT<double>& r, double x, double y);
bool zrIsPointInRect(const RectT<double>& r, const PointT<double>& p);
bool zrIsPointInRect(const RectT<double>& r, double x, double y, double margin);
bool zrIsPointInRect(const RectT<double>& r, const PointT<double>& p, double margin);
// Clips the segment in place; the ends may have moved when false is returned.
bool zrLimitLineToRect(const RectT<double>& r, double& xa, double& ya, double& xb, double& yb);
bool zrLimitLineToRect(const RectT<double>& r, PointT<double>& a, PointT<double>& b);
bool zrIsLineInRect(const RectT<double>& r, double xa, double ya, double xb, double yb);
bool zrIsLineInRect(const RectT<double>& r, const PointT<double>& a, const PointT<double>& b);
// Rectangles that only touch do not intersect.
bool zrIntersectRects(RectT<double>& out, const RectT<double>& r, const RectT<double>& s);
void zrAccumulateRectBasic(RectT<double>& r, const RectT<double>& s);
void zrAccumulateRect(RectT<double>& r, const RectT<double>& s);

// ---- text and debugging output ----------------------------------------------------------
ZRString dtoa(double x);
// One "DBG:: " line each through the message output (lprintf).
void zrDumpRect(const RectT<double>& r, const char* label);
void zrDumpPoint(const PointT<int>& p, const char* label);
void zrDumpPoint(const PointT<double>& p, const char* label);
void zrDumpMsg(const char* msg);
void zrDumpAngle(double angle, const char* label);

// ---- rectangle subtraction, line crossings, polygon checks ---------------------------
// Every rectangle of rects that overlaps r is replaced in place by its
// pieces outside r.
void zrSubtractRect(List<RectT<double>>& rects, const RectT<double>& r, bool horizontalStrips);
// The distinct points (0..2) where line (p, theta) meets the edges of r.
int zrIntersectLineRect(PointT<double>& x1, PointT<double>& x2, const PointT<double>& p, double theta,
                        const RectT<double>& r);

struct zrIntersectLinePolygon_Intersection {
    PointT<double> pt;
    double dist;  // from the segment's start
    int edge;     // edge whose interior holds pt, else 0
    int vertex;   // vertex equal to pt, else 0
};

// Points where segment a-b passes between inside and outside of polygon,
// ordered from a; out is cleared first; the result is their number.
int zrIntersectLinePolygon(List<PointT<double>>& out, const PointT<double>& a, const PointT<double>& b,
                           const List<PointT<double>>& polygon, double tol);
int zrIntersectLinePolygon(List<double>& out, const PointT<double>& a, const PointT<double>& b,
                           const List<PointT<double>>& polygon, double tol);
// Two non-adjacent edges cross in a single point.
bool zrCheckPolygonEdgesIntersect(const List<PointT<double>>& polygon);
bool zrCheckPolygonVerticesAntiClockwise(const List<PointT<double>>& polygon);
// All four zero for an empty list.
RectT<double> zrGetPolygonBoundingRect(const List<PointT<double>>& polygon);

ZRCORE_API_END
#endif
