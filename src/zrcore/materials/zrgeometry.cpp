/*
 * Plane geometry on points, lines, circles, ellipses, rectangles and polygons, plus small helpers
 * for integers, random numbers and debug output. Rectangles have y pointing up, so y1 is the top
 * and y2 the bottom, and polygon and rectangle lists are indexed from 1. Segment tests move the
 * other points into a frame that has its origin at the segment's start; the four-point segment
 * intersection built on this also drives the polygon crossings and the self-intersection check.
 * Results come back through reference arguments, and the returned bool or count tells which of
 * them are valid.
 */
#include "zrcore/materials/zrgeometry.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/materials/zrpolyinside.h"

namespace {

typedef PointT<double> P2;

P2 Sub(const P2& a, const P2& b) { return P2(a.x - b.x, a.y - b.y); }
P2 Add(const P2& a, const P2& b) { return P2(a.x + b.x, a.y + b.y); }
P2 Mul(const P2& a, double s) { return P2(a.x * s, a.y * s); }
double Dot(const P2& a, const P2& b) { return a.x * b.x + a.y * b.y; }
double Len(const P2& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
double Len2(const P2& a) { return a.x * a.x + a.y * a.y; }
// Gives mag the sign of s; an s of zero counts as positive, so a step built with it never
// vanishes.
double Sign(double mag, double s) { return s >= 0 ? std::fabs(mag) : -std::fabs(mag); }

// Brent's one-dimensional minimiser on a bracketing triple; the least
// value found, or 0 (with the error recorded) after 100 iterations.
template <class F>
double BrentMinimise(double ax, double bx, double cx, const F& f, double tol, double& xmin)
{
    // Throughout the loop the minimum is held between a and b, x is the best point so far, w the
    // second best and v the previous w. The caller's bx must lie between ax and cx with a lower
    // value than both. xmin is written only on convergence.
    const int itmax = 100;
    const double cgold = 0.381966, zeps = 1e-10;
    double a = ax < cx ? ax : cx, b = ax > cx ? ax : cx;
    double x = bx, w = bx, v = bx;
    double fx = f(x), fw = fx, fv = fx;
    double e = 0, d = 0;
    for (int iter = 0; iter < itmax; ++iter) {
        const double xm = 0.5 * (a + b);
        const double tol1 = tol * std::fabs(x) + zeps, tol2 = 2 * tol1;
        // True once the farther end of the bracket is within tol2 of x, so that no remaining point
        // could improve the position noticeably.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            xmin = x;
            return fx;
        }
        bool golden = true;
        // A parabola through x, w and v is tried only if the step before last was larger than the
        // tolerance; otherwise the three points are too close together to fit one.
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0) p = -p;
            q = std::fabs(q);
            const double etemp = e;
            e = d;
            // The parabolic step p/q is refused if it is at least half the step before last, which
            // forces the steps to shrink, or if it would leave the interval from a to b. A refused
            // step falls back to golden section.
            if (!(std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x))) {
                d = p / q;
                const double u = x + d;
                // A trial point too near a bracket end is replaced by a minimal step from x
                // towards the middle.
                if (u - a < tol2 || b - u < tol2) d = Sign(tol1, xm - x);
                golden = false;
            }
        }
        if (golden) {
            // Golden section steps into the larger of the two parts of the bracket.
            e = x >= xm ? a - x : b - x;
            d = cgold * e;
        }
        // The function is never sampled closer than tol1 to x, where rounding would hide any
        // difference in value.
        const double u = std::fabs(d) >= tol1 ? x + d : x + Sign(tol1, d);
        const double fu = f(u);
        // A better point takes over as x, the old x becomes a bracket end, and w and v shift down
        // by one. The shift must run from v to x, or values would be overwritten before they are
        // copied.
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            // A worse point still narrows the bracket and may replace w or v, which feed the next
            // parabola.
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    // The 0 returned here could also be a genuine minimum, so only the error record tells the two
    // apart, and xmin keeps its old value.
    zrerr().set("Too many iterations in brent");
    return 0;
}

// Position of b in the frame of segment a1 (origin) along u; a degenerate
// segment (u zero) leaves the offset unrotated.
void ToFrame(const P2& a1, const P2& u, bool degenerate, const P2& b, double& along, double& across)
{
    // u must have length 1 unless degenerate is set. across is positive to the left of u: with u =
    // (1,0), a point one unit above a1 gives across = 1.
    const P2 d = Sub(b, a1);
    if (degenerate) {
        along = d.x;
        across = d.y;
    } else {
        along = d.x * u.x + d.y * u.y;
        across = d.y * u.x - d.x * u.y;
    }
}

}  // namespace

// ---- integers, swapping, random numbers, polar form -------------------------------

int zrCompareInts(int a, int b) { return a - b; }
int zrCompareInts(int* a, int* b) { return *a - *b; }
void zrSwap(int& a, int& b)
{
    const int t = a;
    a = b;
    b = t;
}
void iswap(int& a, int& b) { zrSwap(a, b); }
void pswap(PointT<double>& a, PointT<double>& b)
{
    const P2 t = a;
    a = b;
    b = t;
}

// Stepping past hi wraps round to lo, and stepping below lo wraps to hi: with the range 1 to 5,
// incrementing 5 gives 1 and decrementing 1 gives 5.
void zrIncrementInRange(int& v, int lo, int hi) { v = zrGetIncrementInRange(v, lo, hi); }
void zrDecrementInRange(int& v, int lo, int hi) { v = zrGetDecrementInRange(v, lo, hi); }
int zrGetIncrementInRange(int v, int lo, int hi) { return v + 1 > hi ? lo : v + 1; }
int zrGetDecrementInRange(int v, int lo, int hi) { return v - 1 < lo ? hi : v - 1; }

// Polar method: draws a point uniformly inside the unit circle and turns it into two independent
// normal values of mean 0 and variance 1. The sequence comes from std::rand, so it depends on the
// program-wide seed.
void zrGaussianRandom(double& g1, double& g2)
{
    // The generator's own largest value scales the draws to [-1, 1]; a
    // fixed 32767 would leave almost every pair outside the unit circle.
    double z1, z2, s;
    do {
        z1 = 2.0 * std::rand() / RAND_MAX - 1.0;
        z2 = 2.0 * std::rand() / RAND_MAX - 1.0;
        s = z1 * z1 + z2 * z2;
    } while (!(s < 1) || DoubleIsZero(s));
    // The loop has kept s above zero and below 1, so the logarithm is negative, the root is real
    // and the division is defined.
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    g1 = f * z1;
    g2 = f * z2;
}

void zrCartesianToPolar(const PointT<double>& p, double& r, double& angle)
{
    r = Len(p);
    angle = std::atan2(p.y, p.x);
}

PointT<double> zrPolarToCartesian(double r, double angle) { return P2(r * std::cos(angle), r * std::sin(angle)); }

// ---- distances, angles, midpoints, rotations ------------------------------------------

double zrGetDistance(const PointT<double>& p, const PointT<double>& q) { return Len(Sub(q, p)); }
double zrGetVectorLen(const PointT<double>& p, const PointT<double>& q) { return zrGetDistance(p, q); }
double zrGetDistance(const PointT<int>& p, const PointT<int>& q)
{
    // The coordinates are widened to double before subtracting, so points far apart cannot
    // overflow an int.
    const double dx = static_cast<double>(q.x) - p.x, dy = static_cast<double>(q.y) - p.y;
    return std::sqrt(dx * dx + dy * dy);
}
double zrGetVectorLen(const PointT<int>& p, const PointT<int>& q) { return zrGetDistance(p, q); }
double zrGetVectorLen(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }
double zrGetDistance(const PointT<double>& p) { return Len(p); }
double zrGetAngleRadians(const PointT<double>& p) { return std::atan2(p.y, p.x); }
double zrGetAngleDegrees(const PointT<double>& p) { return std::atan2(p.y, p.x) * 180 / zrPi; }
double zrGetAngleRadians(const PointT<double>& p, const PointT<double>& q) { return zrGetAngleRadians(Sub(q, p)); }
double zrGetAngleDegrees(const PointT<double>& p, const PointT<double>& q) { return zrGetAngleDegrees(Sub(q, p)); }

// Mean direction along the shorter arc, in 0 to 360. For 350 and 20 the difference of 330 is too
// large for a plain mean, so (370 - 360) / 2 gives 5; for 350 and 4 the result -3 becomes 357.
double zrGetMeanDegrees(double a, double b)
{
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360;
    b = std::fmod(b, 360.0);
    if (b < 0) b += 360;
    const double c = a > b ? a : b, d = a > b ? b : a;
    // Directions exactly 180 apart take the second path, so 0 and 180 give 270 and not 90.
    if (c - d < 180) return (c + d) / 2;
    double m = (c + d - 360) / 2;
    if (m < 0) m += 360;
    return m;
}

double zrGetAngleDifferenceRadians(double a, double b)
{
    double d = std::fabs(zrLimitAngle(b, 2 * zrPi) - zrLimitAngle(a, 2 * zrPi));
    // The larger way round is exchanged for the smaller one, so the result is unsigned and at most
    // pi.
    if (d >= zrPi) d = 2 * zrPi - d;
    return d;
}

double zrGetAngleDifferenceDegrees(double a, double b)
{
    double d = std::fabs(zrLimitAngle(b, 360) - zrLimitAngle(a, 360));
    // A raw difference of 340 degrees, as between 350 and 10, becomes 20.
    if (d >= 180) d = 360 - d;
    return d;
}

// Goes through polar form about c; positive angles turn anticlockwise with y up. A point lying on
// c has radius zero and stays there.
void zrRotateAroundPoint(const PointT<double>& c, PointT<double>& p, double angle)
{
    const P2 d = Sub(p, c);
    const double r = Len(d), phi = std::atan2(d.y, d.x);
    p = P2(c.x + r * std::cos(phi + angle), c.y + r * std::sin(phi + angle));
}

PointT<double> zrRotateRadians(const PointT<double>& p, double angle)
{
    const double r = Len(p), phi = std::atan2(p.y, p.x);
    return P2(r * std::cos(phi + angle), r * std::sin(phi + angle));
}

PointT<double> zrRotateDegrees(const PointT<double>& p, double degrees)
{
    return zrRotateRadians(p, degrees * zrPi / 180);
}

double zrGetMidpoint(double a, double b)
{
    // Ordering the two values first makes the result the same whichever way round they are passed.
    const double lo = a < b ? a : b, hi = a < b ? b : a;
    return lo + (hi - lo) * 0.5;
}

PointT<double> zrGetMidpoint(const PointT<double>& p, const PointT<double>& q)
{
    return P2((p.x + q.x) * 0.5, (p.y + q.y) * 0.5);
}

PointT<double> zrGetVectorMidpoint(const PointT<double>& p, const PointT<double>& q)
{
    return Add(p, Mul(Sub(q, p), 0.5));
}

// Only the chosen coordinate is exchanged, and the other one stays with its point. By x, a = (3,1)
// and b = (2,5) become (2,1) and (3,5).
void zrSortPoints(PointT<double>& a, PointT<double>& b, bool byY)
{
    if (byY) {
        if (a.y > b.y) std::swap(a.y, b.y);
    } else if (a.x > b.x) {
        std::swap(a.x, b.x);
    }
}

// x must be positive; zero gives infinity and a negative value gives NaN.
double zrGetArcApproximationAngle(double x) { return std::sqrt(1 / x); }

// ---- lines and segments --------------------------------------------------------------

double zrGetDistanceFromLine(const PointT<double>& p, const PointT<double>& q, double theta)
{
    // Signed offset of p from the endless line through q at angle theta, positive to the left of
    // its direction. With q at the origin, theta 0 and p = (3,4) this is 5 sin(atan2(4,3)) = 4.
    const P2 d = Sub(p, q);
    return Len(d) * std::sin(std::atan2(d.y, d.x) - theta);
}

double zrGetDistanceAlongLine(const PointT<double>& p, const PointT<double>& q, double theta)
{
    // The companion coordinate to the offset above, negative behind q; for the same example it is
    // 3.
    const P2 d = Sub(p, q);
    return Len(d) * std::cos(std::atan2(d.y, d.x) - theta);
}

// along is how far the foot of p overshoots the nearer end of the segment, and 0 while the foot
// lies between the ends; across is the unsigned distance to the endless line. For a = (0,0), b =
// (10,0), p = (13,4), t is 1.3, along is 3 and across is 4.
void zrGetDistanceFromLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b, double& along,
                           double& across)
{
    const P2 ab = Sub(b, a);
    const double l2 = Len2(ab);
    // Coinciding ends give no direction, so the whole distance is reported as across.
    if (DoubleIsZero(l2)) {
        along = 0;
        across = Len(Sub(p, a));
        return;
    }
    const double l = std::sqrt(l2);
    const double t = Dot(Sub(p, a), ab) / l2;
    if (t < 0)
        along = -t * l;
    else if (t > 1)
        along = (t - 1) * l;
    else
        along = 0;
    across = Len(Sub(Sub(p, a), Mul(ab, t)));
}

// Combines overshoot and offset into the true distance to the segment; overshoot 3 and offset 4
// give 5.
double zrGetDistanceFromLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b)
{
    double along, across;
    zrGetDistanceFromLine(p, a, b, along, across);
    return std::sqrt(along * along + across * across);
}

// Signed position of the foot of p measured from a. It is not clamped to the segment, unlike the
// along value of the two-part version, and is 0 when a and b coincide.
double zrGetDistanceAlongLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b)
{
    const P2 ab = Sub(b, a);
    if (DoubleIsZero(Len2(ab))) return 0;
    return Dot(Sub(p, a), ab) / Len(ab);
}

// Clamps the foot to the segment, so beyond either end the end itself is returned.
PointT<double> zrGetNearestPointOnLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b)
{
    const P2 ab = Sub(b, a);
    const double l2 = Len2(ab);
    if (DoubleIsZero(l2)) return a;
    const double t = Dot(Sub(p, a), ab) / l2;
    if (t < 0) return a;
    if (t > 1) return b;
    return Add(a, Mul(ab, t));
}

bool zrLineIsNearby(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b, double tolAlong,
                    double tolAcross)
{
    // The accepted zone is a rectangle round the segment, longer by tolAlong at both ends and
    // tolAcross wide on either side.
    const P2 ab = Sub(b, a);
    const double l = Len(ab);
    double along, across;
    // A segment without length becomes a disc of radius tolAcross; tolAlong then only has to be
    // non-negative.
    if (DoubleIsZero(l)) {
        along = 0;
        across = Len(Sub(p, a));
    } else {
        ToFrame(a, Mul(ab, 1 / l), false, p, along, across);
    }
    return -tolAlong <= along && along <= l + tolAlong && std::fabs(across) <= tolAcross;
}

bool zrIsPointOnLine(const PointT<double>& p, const PointT<double>& q, double theta, double tol)
{
    // This expression is the signed perpendicular distance, written without a tangent so that
    // vertical lines need no special case.
    return DoubleIsZero(std::cos(theta) * (p.y - q.y) - std::sin(theta) * (p.x - q.x), tol);
}

bool zrIsPointOnLine(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b, double tol)
{
    // All later tests compare squared distances, which is why a negative tol must be cut to zero
    // first: squaring it would make it positive.
    const double t2 = tol < 0 ? 0 : tol * tol;
    const P2 ab = Sub(b, a);
    const double l2 = Len2(ab);
    if (DoubleIsZero(l2)) return DPointsAreEqual(p, zrGetMidpoint(a, b), tol);
    const double t = Dot(Sub(p, a), ab) / l2;
    // Beyond an end, the squared overshoot may not exceed the squared tolerance; the offset from
    // the line is tested separately below.
    if (t < 0 && t * t * l2 > t2) return false;
    if (t > 1 && (t - 1) * (t - 1) * l2 > t2) return false;
    // The comparison is strict, so with a tol of zero or less no point on a segment of real length
    // is accepted.
    return t2 > Len2(Sub(Sub(p, a), Mul(ab, t)));
}

// ---- intersections ---------------------------------------------------------------------

bool zrIntersectLines(const PointT<double>& p1, double theta1, const PointT<double>& p2, double theta2,
                      PointT<double>& x)
{
    // The angle between the two directions is folded to at most pi. Parallel and opposite lines
    // are both refused, even if they coincide, and x is left as it was.
    double d = std::fabs(zrLimitAngle(theta2, 2 * zrPi) - zrLimitAngle(theta1, 2 * zrPi));
    if (d >= zrPi) d = 2 * zrPi - d;
    if (DoubleIsZero(d) || DoublesAreEqual(d, zrPi)) return false;
    const bool v1 = DoubleIsZero(std::cos(theta1), 1e-15), v2 = DoubleIsZero(std::cos(theta2), 1e-15);
    if (v1 && v2) return false;
    if (v1) {
        x = P2(p1.x, p2.y - std::tan(theta2) * (p2.x - p1.x));
        return true;
    }
    if (v2) {
        x = P2(p2.x, p1.y + std::tan(theta1) * (p2.x - p1.x));
        return true;
    }
    const double m1 = std::tan(theta1), m2 = std::tan(theta2);
    if (DoubleIsZero(m2 - m1)) return false;
    // t is the horizontal distance from p1 to the crossing. For slope 1 through (0,0) and slope -1
    // through (4,0), t = -4 / -2 = 2 and the crossing is (2,2).
    const double t = (m2 * (p2.x - p1.x) - (p2.y - p1.y)) / (m2 - m1);
    x = P2(p1.x + t, p1.y + t * m1);
    return true;
}

int zrIntersectLines(const PointT<double>& a1, const PointT<double>& a2, const PointT<double>& b1,
                     const PointT<double>& b2, PointT<double>& x1, PointT<double>& x2, double& s1, double& s2,
                     double tol)
{
    // Returns 0 for no contact, 1 for a single crossing, and 2 when the segments lie on one line
    // and touch or overlap. s1 and s2 are distances from a1. x2 and s2 are set only for 2, and s1
    // may already have changed when 0 is returned.
    const double l = Len(Sub(a2, a1));
    // A first segment shorter than tol gives no direction; the frame then keeps the coordinate
    // axes, and distances run along x.
    const bool degenerate = DoubleIsZero(l, tol);
    const P2 u = degenerate ? P2(0, 0) : Mul(Sub(a2, a1), 1 / l);
    double along1, across1, along2, across2;
    ToFrame(a1, u, degenerate, b1, along1, across1);
    ToFrame(a1, u, degenerate, b2, along2, across2);
    int result;
    double r1, r2 = 0;
    // Equal offsets mean the segments are parallel, and they can only meet if both offsets are
    // also zero.
    if (DoubleIsZero(across2 - across1, tol)) {
        if (!DoubleIsZero(across1, tol) || !DoubleIsZero(across2, tol)) return 0;
        const double mn = along1 < along2 ? along1 : along2, mx = along1 < along2 ? along2 : along1;
        if (mn > l && !DoublesAreEqual(mn, l, tol)) return 0;
        if (mx < 0 && !DoubleIsZero(mx, tol)) return 0;
        // The overlap is the second segment's range cut to 0 to l. With l = 10 and a second
        // segment covering 6 to 14, r1 is 6 and r2 is 10. Segments that only touch end to end also
        // give 2.
        r1 = mn > 0 ? mn : 0;
        r2 = mx < l ? mx : l;
        result = 2;
    } else {
        const double lenB = Len(Sub(b2, b1));
        // Distance from b1 to the crossing, in real length so that tol has the same meaning on
        // both segments. For a perpendicular second segment of length 5 with offsets -3 and 2, t
        // is 3.
        const double t = -lenB * across1 / (across2 - across1);
        if (t < 0 && !DoubleIsZero(t, tol)) return 0;
        if (t > lenB && !DoublesAreEqual(t, lenB, tol)) return 0;
        // Interpolates the position along the first segment to the place where the second one has
        // offset zero.
        r1 = along1 - (along2 - along1) * across1 / (across2 - across1);
        s1 = r1;
        if (r1 < 0 && !DoubleIsZero(r1, tol)) return 0;
        if (r1 > l && !DoublesAreEqual(r1, l, tol)) return 0;
        result = 1;
    }
    s1 = r1;
    if (degenerate)
        x1 = P2(a1.x + r1, a1.y);
    else
        x1 = Add(a1, Mul(u, r1));
    if (result == 2) {
        s2 = r2;
        if (degenerate)
            x2 = P2(a1.x + r2, a1.y);
        else
            x2 = Add(a1, Mul(u, r2));
    }
    return result;
}

int zrIntersectLines(const PointT<double>& a1, const PointT<double>& a2, const PointT<double>& p, double theta,
                     PointT<double>& x1, PointT<double>& x2, double& s1, double& s2, double tol)
{
    // Here the second line is endless, so only the range of the segment is tested, and 2 means
    // that the whole segment lies on the line.
    const double l = Len(Sub(a2, a1));
    const bool degenerate = DoubleIsZero(l, tol);
    const P2 u = degenerate ? P2(0, 0) : Mul(Sub(a2, a1), 1 / l);
    double along, across;
    ToFrame(a1, u, degenerate, p, along, across);
    const double rel = degenerate ? theta : theta - std::atan2(u.y, u.x);
    const double m = std::tan(rel);
    // m * l is how far the line drifts away from the segment over its full length; if that is
    // below tol, they count as parallel.
    if (DoubleIsZero(m * l, tol)) {
        if (!DoubleIsZero(across, tol)) return 0;
        x1 = a1;
        x2 = a2;
        s1 = 0;
        s2 = l;
        return 2;
    }
    // Follows the line from p back to offset zero: with along = 4, across = 2 and slope 1 it meets
    // the segment at 2.
    const double r = along - across / m;
    if (r < 0 && !DoubleIsZero(r, tol)) return 0;
    if (r > l && !DoublesAreEqual(r, l, tol)) return 0;
    s1 = r;
    x1 = Add(a1, Mul(u, r));
    return 1;
}

bool zrIntersectLines(const PointT<double>& a1, const PointT<double>& a2, const PointT<double>& b1,
                      const PointT<double>& b2, PointT<double>& x, double tol)
{
    // The two products differ by the cross product of the segments, which has the dimension of an
    // area, so the tolerance is squared.
    if (DoublesAreEqual((b2.y - b1.y) * (a2.x - a1.x), (a2.y - a1.y) * (b2.x - b1.x), tol * tol)) return false;
    P2 x2;
    double s1, s2;
    // Only a single crossing counts. For an overlap the answer is false, though x has then been
    // overwritten with the start of the overlap.
    return zrIntersectLines(a1, a2, b1, b2, x, x2, s1, s2, tol) == 1;
}

int zrIntersectLineCircle(const PointT<double>& p, double theta, const PointT<double>& c, double r, PointT<double>& x1,
                          PointT<double>& x2)
{
    // The direction has length 1, so the quadratic for the distance from p has leading coefficient
    // 1. From (-5,0) at angle 0 to a circle of radius 3 about the origin, b is -10 and the
    // discriminant 36, giving distances 8 and 2.
    const double cs = std::cos(theta), sn = std::sin(theta);
    const P2 d = Sub(p, c);
    const double b = 2 * (sn * d.y + cs * d.x);
    const double disc = b * b - 4 * (Len2(d) - r * r);
    if (disc < 0) return 0;
    const P2 dir(cs, sn);
    if (DoubleIsZero(disc)) {
        x1 = Add(p, Mul(dir, -b / 2));
        return 1;
    }
    const double sq = std::sqrt(disc);
    // x1 is the point farther along theta, x2 the nearer one: (3,0) and (-3,0) in that example. A
    // tangent line sets x1 only.
    x1 = Add(p, Mul(dir, (sq - b) / 2));
    x2 = Add(p, Mul(dir, (-b - sq) / 2));
    return 2;
}

int zrIntersectLineCircle(const PointT<double>& a, const PointT<double>& b, const PointT<double>& c, double r,
                          PointT<double>& x1, PointT<double>& x2)
{
    // Solves for the endless line first, then keeps the points that lie on the segment.
    const double theta = zrGetAngleRadians(a, b);
    const double lab = Len(Sub(b, a));
    P2 y1, y2;
    const int n = zrIntersectLineCircle(a, theta, c, r, y1, y2);
    auto keep = [&](const P2& x) {
        const double lx = Len(Sub(x, a));
        const bool within = lx < lab || DoublesAreEqual(lx, lab);
        // Length alone would also accept points behind a, so the direction is checked as well. A
        // point on a itself has no direction and is accepted by its zero distance.
        const bool ahead = std::cos(zrGetAngleRadians(a, x) - theta) > 0 || DoubleIsZero(lx);
        return within && ahead;
    };
    const bool k1 = n >= 1 && keep(y1), k2 = n == 2 && keep(y2);
    if (k1 && k2) {
        x1 = y1;
        x2 = y2;
        return 2;
    }
    if (k1) {
        x1 = y1;
        return 1;
    }
    // If only the second point survives it is still handed back in x1, so a count of 1 always
    // refers to x1.
    if (k2) {
        x1 = y2;
        return 1;
    }
    return 0;
}

int zrIntersectLineEllipse(const PointT<double>& p, double theta, const PointT<double>& c, double a, double b,
                           PointT<double>& x1, PointT<double>& x2)
{
    // The ellipse has its semi-axes a along x and b along y. Its equation is multiplied by a2 *
    // b2, which avoids dividing by an axis that may be zero.
    const P2 d = Sub(p, c);
    const double cs = std::cos(theta), sn = std::sin(theta);
    const double a2 = a * a, b2 = b * b;
    const double k = sn * sn * a2 + cs * cs * b2;
    // k is the quadratic's leading coefficient and a divisor below. It vanishes for a zero-size
    // ellipse, or for a flat one when the line is perpendicular to it.
    if (DoubleIsZero(k)) return 0;
    const double m = 2 * (d.y * a2 * sn + d.x * b2 * cs);
    const double disc = m * m - 4 * k * (d.y * d.y * a2 + d.x * d.x * b2 - a2 * b2);
    if (disc < 0) return 0;
    const P2 dir(cs, sn);
    if (DoubleIsZero(disc)) {
        x1 = Add(p, Mul(dir, -m / (2 * k)));
        return 1;
    }
    const double sq = std::sqrt(disc);
    x1 = Add(p, Mul(dir, (sq - m) / (2 * k)));
    x2 = Add(p, Mul(dir, (-m - sq) / (2 * k)));
    return 2;
}

namespace {

// The crossing of the chord of f between xa and xb (with the given values)
// with line (p, theta).
bool ChordCrossing(double xa, double fa, double xb, double fb, const P2& p, double theta, P2& n)
{
    // Successive estimates may come in either x order, as only the line through the two points
    // matters.
    return zrIntersectLines(P2(xa, fa), std::atan2(fb - fa, xb - xa), p, theta, n);
}

}  // namespace

bool zrIntersectLineCurve(PointT<double>& x, const PointT<double>& p, double theta, double (*f)(double), double tol)
{
    if (std::fabs(std::tan(theta + zrPi / 2)) > 10000) return false;
    // Secant iteration on y = f(x): the curve is replaced by the chord through the last two
    // estimates, and the chord is crossed with the line. Of the incoming x only its x coordinate
    // is used, as the starting guess; the other starting abscissa is p.x.
    P2 q = p;
    P2 n;
    if (!ChordCrossing(q.x, f(q.x), x.x, f(x.x), p, theta, n)) return false;
    // From here on the caller's x is overwritten, also when the function later returns false.
    x = n;
    int growth = 0;
    for (int step = 0; step < 20; ++step) {
        const double g = f(x.x);
        if (DoublesAreEqual(g, x.y)) return true;
        const double fq = f(q.x);
        // Counts the steps on which the gap between curve and estimate grew; the count is never
        // reset, and the sixth such step ends the search.
        if (std::fabs(g - x.y) > std::fabs(fq - q.y) && ++growth > 5) return false;
        if (!ChordCrossing(q.x, fq, x.x, g, p, theta, n)) return false;
        // x keeps the previous estimate here, which is within tol of the new one in both
        // coordinates.
        if (std::fabs(n.x - x.x) < tol && std::fabs(n.y - x.y) < tol) return true;
        // The order matters: the old estimate must move to q before x is replaced, or the next
        // chord would have no length.
        q = x;
        x = n;
    }
    return false;
}

bool zrIntersectLineCurve(PointT<double>& x, const PointT<double>& a, const PointT<double>& b, double (*f)(double),
                          double tol)
{
    // Solves on the endless line through the segment's midpoint, then accepts x only if it lies
    // between a and b. x is changed even when it is rejected.
    const double theta = zrGetAngleRadians(a, b);
    if (!zrIntersectLineCurve(x, zrGetMidpoint(a, b), theta, f, tol)) return false;
    // The ends are accepted first, because rounding could otherwise put a point at a behind it or
    // a point at b just beyond it.
    if (DPointsAreEqual(x, a, tol) || DPointsAreEqual(x, b, tol)) return true;
    if (std::cos(zrGetAngleRadians(a, x) - theta) < 0) return false;
    return Len(Sub(x, a)) <= Len(Sub(b, a));
}

// ---- circles and ellipses -------------------------------------------------------------

double zrGetEllipseCircumference(double a, double b)
{
    // Ramanujan's approximation, exact for a circle: with a = b = r it is pi * (6r - 4r) = 2 pi r.
    // A negative semi-axis gives 0.
    if (a < 0 || b < 0) return 0;
    return zrPi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
}

double zrGetDistanceFromEllipsePerimeter(const PointT<double>& p, double a, double b, double tol)
{
    // The result is positive inside, negative outside. A circle has a closed formula and needs no
    // search.
    if (DoublesAreEqual(a, b, tol)) return a - Len(p);
    const bool za = DoubleIsZero(a, tol), zb = DoubleIsZero(b, tol);
    if (za && zb) return -Len(p);
    // With one semi-axis zero the ellipse collapses to a segment, which has no interior, so the
    // distance is never positive.
    if (za) return -zrGetDistanceFromLine(p, P2(0, b), P2(0, -b));
    if (zb) return -zrGetDistanceFromLine(p, P2(a, 0), P2(-a, 0));

    // The point and semi-axes travel with the function object, so that
    // concurrent calls share nothing.
    auto dist2 = [a, b, p](double t) {
        const double dx = a * std::cos(t) - p.x, dy = b * std::sin(t) - p.y;
        return dx * dx + dy * dy;
    };
    // The nearest perimeter point lies in the same quadrant as p, so the search covers just that
    // quarter of the parameter range. For p = (-1,2) it runs from pi/2 to pi.
    double lo, hi;
    if (p.x > 0 && p.y > 0) {
        lo = 0;
        hi = zrPi / 2;
    } else if (p.x <= 0 && p.y > 0) {
        lo = zrPi / 2;
        hi = zrPi;
    } else if (p.x <= 0) {
        lo = -zrPi;
        hi = -zrPi / 2;
    } else {
        lo = -zrPi / 2;
        hi = 0;
    }
    const double sgn = (p.x / a) * (p.x / a) + (p.y / b) * (p.y / b) < 1 ? 1.0 : -1.0;
    const double dLo = dist2(lo), dHi = dist2(hi);
    double trial;
    // Looks for a point closer than the nearer end of the quarter, as the minimiser needs a middle
    // value below both ends. The first trial is pi/4 from that end, and each further one is ten
    // times closer to it.
    double s = 5 * zrPi / 2;
    if (dHi > dLo) {
        for (;;) {
            s *= 0.1;
            // If nothing beats the end down to 1e-12, the end itself is the nearest point, as for
            // points outside on an axis.
            if (s < 1e-12) return sgn * std::sqrt(dLo);
            trial = lo + s;
            if (dist2(trial) < dLo) break;
        }
    } else {
        for (;;) {
            s *= 0.1;
            if (s < 1e-12) return sgn * std::sqrt(dHi);
            trial = hi - s;
            if (dist2(trial) < dHi) break;
        }
    }
    double tmin = trial;
    // The minimiser works on squared distances, so the root is taken afterwards. After an
    // iteration overrun m is 0 and so is the result, with the error recorded.
    const double m = BrentMinimise(lo, trial, hi, dist2, tol, tmin);
    if (m < 0) return 0;
    return sgn * std::sqrt(m);
}

// ---- rectangles ------------------------------------------------------------------------

void zrGrowRect(RectT<double>& r, double dx, double dy)
{
    // dx and dy are added on each side, so the width grows by 2 dx. y1 rises because it is the top
    // edge; negative amounts shrink the rectangle, with no check against turning it inside out.
    r.x1 -= dx;
    r.x2 += dx;
    r.y1 += dy;
    r.y2 -= dy;
}

void zrGrowRect(RectT<double>& r, double d) { zrGrowRect(r, d, d); }
void zrDisplaceRect(RectT<double>& r, const PointT<double>& d) { zrDisplaceRect(r, d.x, d.y); }
void zrDisplaceRect(RectT<double>& r, double dx, double dy)
{
    r.x1 += dx;
    r.x2 += dx;
    r.y1 += dy;
    r.y2 += dy;
}

RectT<double> zrGetDisplacedRect(const RectT<double>& r, const PointT<double>& d)
{
    return zrGetDisplacedRect(r, d.x, d.y);
}
RectT<double> zrGetDisplacedRect(const RectT<double>& r, double dx, double dy)
{
    RectT<double> c = r;
    zrDisplaceRect(c, dx, dy);
    return c;
}

bool zrRangesCollide(double a1, double a2, double b1, double b2)
{
    // Each range must be given smaller value first. Ranges that only touch collide, and the last
    // two tests catch the second range lying inside the first.
    return (b1 <= a1 && a1 <= b2) || (b1 <= a2 && a2 <= b2) || (a1 <= b1 && b1 <= a2) || (a1 <= b2 && b2 <= a2);
}

bool zrRectsCollide(const RectT<double>& r, const RectT<double>& s)
{
    // y2 is passed before y1 because the bottom is the smaller value.
    return zrRangesCollide(r.x1, r.x2, s.x1, s.x2) && zrRangesCollide(r.y2, r.y1, s.y2, s.y1);
}

bool zrRectIsEnclosed(const RectT<double>& r, const RectT<double>& s)
{
    // Shared edges are allowed, so a rectangle is enclosed by itself.
    return r.x1 >= s.x1 && r.x2 <= s.x2 && r.y1 <= s.y1 && r.y2 >= s.y2;
}

bool zrIsPointInRect(const RectT<double>& r, double x, double y)
{
    // Left and bottom edges belong to the rectangle, right and top edges do not, so a point on the
    // border between two adjoining rectangles falls in just one.
    return r.x1 <= x && x < r.x2 && r.y2 <= y && y < r.y1;
}

bool zrIsPointInRect(const RectT<double>& r, const PointT<double>& p) { return zrIsPointInRect(r, p.x, p.y); }

bool zrIsPointInRect(const RectT<double>& r, double x, double y, double margin)
{
    RectT<double> g = r;
    // A negative margin counts as zero and so cannot shrink the rectangle.
    zrGrowRect(g, margin < 0 ? 0 : margin);
    return zrIsPointInRect(g, x, y);
}

bool zrIsPointInRect(const RectT<double>& r, const PointT<double>& p, double margin)
{
    return zrIsPointInRect(r, p.x, p.y, margin);
}

bool zrLimitLineToRect(const RectT<double>& r, double& xa, double& ya, double& xb, double& yb)
{
    if (zrIsPointInRect(r, xa, ya) && zrIsPointInRect(r, xb, yb)) return true;
    // Vertical and horizontal segments are handled apart because the slope is infinite or zero,
    // and the general part divides by it.
    if (DoubleIsZero(xb - xa)) {
        if (!(r.x1 <= xa && xa <= r.x2)) return false;
        // lo and up refer to the caller's own variables, so clipping keeps each end in its place
        // and the segment is not reversed.
        double& lo = ya < yb ? ya : yb;
        double& up = ya < yb ? yb : ya;
        if (lo > r.y1 || up < r.y2) return false;
        if (lo < r.y2) lo = r.y2;
        if (up > r.y1) up = r.y1;
        return true;
    }
    if (DoubleIsZero(yb - ya)) {
        if (!(r.y2 <= ya && ya <= r.y1)) return false;
        double& le = xa < xb ? xa : xb;
        double& ri = xa < xb ? xb : xa;
        if (le > r.x2 || ri < r.x1) return false;
        if (le < r.x1) le = r.x1;
        if (ri > r.x2) ri = r.x2;
        return true;
    }
    // Clips against bottom and top first, then left and right. For the rectangle 0 to 10 both
    // ways, (-5,-3) to (15,17) first becomes (-2,0) to (8,10) and then (0,2) to (8,10).
    const double m = (yb - ya) / (xb - xa);
    {
        const bool aLow = ya < yb;
        double& lx = aLow ? xa : xb;
        double& ly = aLow ? ya : yb;
        double& ux = aLow ? xb : xa;
        double& uy = aLow ? yb : ya;
        if (ly > r.y1 || uy < r.y2) return false;
        if (ly < r.y2) {
            lx += (r.y2 - ly) / m;
            ly = r.y2;
        }
        if (uy > r.y1) {
            ux += (r.y1 - uy) / m;
            uy = r.y1;
        }
    }
    {
        const bool aLeft = xa < xb;
        double& lx = aLeft ? xa : xb;
        double& ly = aLeft ? ya : yb;
        double& rx = aLeft ? xb : xa;
        double& ry = aLeft ? yb : ya;
        // Rejects a segment that passes outside a corner, which shows only after the first
        // clipping. The coordinates may already be changed by then, so they are meaningless when
        // false is returned.
        if (lx > r.x2 || rx < r.x1) return false;
        if (lx < r.x1) {
            ly += (r.x1 - lx) * m;
            lx = r.x1;
        }
        if (rx > r.x2) {
            ry += (r.x2 - rx) * m;
            rx = r.x2;
        }
    }
    return true;
}

bool zrLimitLineToRect(const RectT<double>& r, PointT<double>& a, PointT<double>& b)
{
    return zrLimitLineToRect(r, a.x, a.y, b.x, b.y);
}

bool zrIsLineInRect(const RectT<double>& r, double xa, double ya, double xb, double yb)
{
    // The coordinates were passed by value, so the clipping does not reach the caller.
    return zrLimitLineToRect(r, xa, ya, xb, yb);
}

bool zrIsLineInRect(const RectT<double>& r, const PointT<double>& a, const PointT<double>& b)
{
    // Copies are clipped, because the clipping function moves its end points.
    P2 ca = a, cb = b;
    return zrLimitLineToRect(r, ca, cb);
}

bool zrIntersectRects(RectT<double>& out, const RectT<double>& r, const RectT<double>& s)
{
    // Each edge of the result is the one that lies inside the other rectangle. The strict
    // comparisons refuse rectangles that merely touch, so an overlap has real width and height.
    // out may be partly written when false is returned.
    if (s.x1 <= r.x1 && r.x1 < s.x2)
        out.x1 = r.x1;
    else if (r.x1 <= s.x1 && s.x1 < r.x2)
        out.x1 = s.x1;
    else
        return false;
    if (s.x1 < r.x2 && r.x2 <= s.x2)
        out.x2 = r.x2;
    else if (r.x1 < s.x2 && s.x2 <= r.x2)
        out.x2 = s.x2;
    else
        return false;
    if (s.y2 <= r.y2 && r.y2 < s.y1)
        out.y2 = r.y2;
    else if (r.y2 <= s.y2 && s.y2 < r.y1)
        out.y2 = s.y2;
    else
        return false;
    if (s.y2 < r.y1 && r.y1 <= s.y1)
        out.y1 = r.y1;
    else if (r.y2 < s.y1 && s.y1 <= r.y1)
        out.y1 = s.y1;
    else
        return false;
    return true;
}

void zrAccumulateRectBasic(RectT<double>& r, const RectT<double>& s)
{
    r.x1 = zrMin(r.x1, s.x1);
    r.x2 = zrMax(r.x2, s.x2);
    r.y1 = zrMax(r.y1, s.y1);
    r.y2 = zrMin(r.y2, s.y2);
}

void zrAccumulateRect(RectT<double>& r, const RectT<double>& s)
{
    // Rectangles of zero size are skipped on either side; otherwise an empty starting rectangle
    // would pull its own position into the total.
    if (DRectIsZeroSize(s)) return;
    if (DRectIsZeroSize(r)) {
        r = s;
        return;
    }
    zrAccumulateRectBasic(r, s);
}

// ---- text and debugging output ----------------------------------------------------------

ZRString dtoa(double x)
{
    ZRString s;
    // Fixed notation with six decimals, so small values such as 1e-7 come out as 0.000000.
    s.sprintf("%lf", x);
    return s;
}

// The label is always an argument of the format, never the format.
void zrDumpRect(const RectT<double>& r, const char* label)
{
    // The pairs are printed y first, unlike in zrDumpPoint.
    lprintf("DBG:: %s top-left(%lf,%lf) bottom-right(%lf,%lf)\n", label ? label : "", r.y1, r.x1, r.y2, r.x2);
}

void zrDumpPoint(const PointT<int>& p, const char* label)
{
    lprintf("DBG:: %s xy(%d,%d)\n", label ? label : "", p.x, p.y);
}

void zrDumpPoint(const PointT<double>& p, const char* label)
{
    lprintf("DBG:: %s xy(%lf,%lf)\n", label ? label : "", p.x, p.y);
}

void zrDumpMsg(const char* msg) { lprintf("DBG:: %s\n", msg ? msg : ""); }

void zrDumpAngle(double angle, const char* label)
{
    lprintf("DBG:: %s %.5lf - %.4lfdeg.\n", label ? label : "", angle, angle * 180 / zrPi);
}

// ---- rectangle subtraction ------------------------------------------------------------

void zrSubtractRect(List<RectT<double>>& rects, const RectT<double>& r, bool horizontalStrips)
{
    // Replaces each rectangle that overlaps r by the up to four pieces left around the overlap.
    // Rectangles without overlap stay in place.
    int k = 1;
    while (k <= rects.size()) {
        const RectT<double> L = rects[k];
        RectT<double> I;
        if (!zrIntersectRects(I, r, L)) {
            ++k;
            continue;
        }
        const double d = I.x1, e = I.x2, h = I.y2, l = I.y1;
        // Edges that agree within the comparison tolerance count as shared, which keeps slivers of
        // rounding width out of the list.
        const bool left = DoublesAreEqual(d, L.x1), right = DoublesAreEqual(e, L.x2);
        const bool bottom = DoublesAreEqual(h, L.y2), top = DoublesAreEqual(l, L.y1);
        const bool hasLf = !left, hasRt = !right, hasB = !bottom, hasT = !top;
        // Where an edge of I lies on L's edge, the piece takes L's own value.
        const double ed = left ? L.x1 : d, ee = right ? L.x2 : e;
        const double eh = bottom ? L.y2 : h, el = top ? L.y1 : l;
        RectT<double> T, B, Lf, Rt;
        // Decides who gets the corners: with horizontal strips T and B span the full width,
        // otherwise Lf and Rt span the full height. Cutting 4 to 6 out of a 10 by 10 square gives
        // areas 40, 40, 8 and 8, which is 100 less the hole of 4.
        if (horizontalStrips) {
            T = RectT<double>(L.x1, L.y1, L.x2, el);
            B = RectT<double>(L.x1, eh, L.x2, L.y2);
            Lf = RectT<double>(L.x1, el, ed, eh);
            Rt = RectT<double>(ee, el, L.x2, eh);
        } else {
            Lf = RectT<double>(L.x1, L.y1, ed, L.y2);
            Rt = RectT<double>(ee, L.y1, L.x2, L.y2);
            T = RectT<double>(ed, L.y1, ee, el);
            B = RectT<double>(ed, eh, ee, L.y2);
        }
        // The order of the pieces, by which exist.
        std::vector<RectT<double>> pieces;
        // One bit per existing piece: 8 left, 4 right, 2 top, 1 bottom. A hole in the lower left
        // corner leaves right and top, code 6.
        const int code = (hasLf ? 8 : 0) | (hasRt ? 4 : 0) | (hasT ? 2 : 0) | (hasB ? 1 : 0);
        const bool hs = horizontalStrips;
        switch (code) {
            case 2:
                pieces = {T};
                break;
            case 1:
                pieces = {B};
                break;
            case 3:
                pieces = {B, T};
                break;
            case 4:
                pieces = {Rt};
                break;
            case 6:
                // The piece that spans all of L goes last: T for horizontal strips, otherwise Rt.
                // Codes 5, 9, 10 and 15 follow the same rule.
                pieces = hs ? std::vector<RectT<double>>{Rt, T} : std::vector<RectT<double>>{T, Rt};
                break;
            case 5:
                pieces = hs ? std::vector<RectT<double>>{Rt, B} : std::vector<RectT<double>>{B, Rt};
                break;
            case 7:
                pieces = {T, B, Rt};
                break;
            case 12:
                pieces = {Rt, Lf};
                break;
            case 14:
                pieces = {Rt, Lf, T};
                break;
            case 13:
                pieces = {Rt, Lf, B};
                break;
            case 15:
                pieces = hs ? std::vector<RectT<double>>{Rt, Lf, T, B} : std::vector<RectT<double>>{T, B, Rt, Lf};
                break;
            case 8:
                pieces = {Lf};
                break;
            case 10:
                pieces = hs ? std::vector<RectT<double>>{Lf, T} : std::vector<RectT<double>>{T, Lf};
                break;
            case 9:
                pieces = hs ? std::vector<RectT<double>>{Lf, B} : std::vector<RectT<double>>{B, Lf};
                break;
            case 11:
                pieces = {T, B, Lf};
                break;
            // Code 0 means that r covers L completely; no pieces are made and L simply disappears.
            default:
                break;
        }
        // The pieces take L's place in the list, and k moves past them because they no longer
        // overlap r. Without pieces k stays, as the next rectangle has moved up to it.
        rects.erase(k);
        for (size_t i = 0; i < pieces.size(); ++i) rects.insert(k + static_cast<int>(i), pieces[i]);
        k += static_cast<int>(pieces.size());
    }
}

int zrIntersectLineRect(PointT<double>& x1, PointT<double>& x2, const PointT<double>& p, double theta,
                        const RectT<double>& r)
{
    const double s = std::sin(theta), c = std::cos(theta);
    std::vector<P2> pts;
    // Skips the top and bottom edges for a nearly horizontal line, where dividing by s would blow
    // up. Adding pi makes this a comparison of ordinary-sized numbers instead of one against zero.
    if (!DoublesAreEqual(s + zrPi, zrPi)) {
        const double ys[2] = {r.y2, r.y1};
        for (double y : ys) {
            const double x = (y - p.y) * c / s + p.x;
            if (r.x1 <= x && x <= r.x2) pts.push_back(P2(x, y));
        }
    }
    if (!DoublesAreEqual(c + zrPi, zrPi)) {
        const double xs[2] = {r.x1, r.x2};
        for (double x : xs) {
            const double y = (x - p.x) * s / c + p.y;
            if (r.y2 <= y && y <= r.y1) pts.push_back(P2(x, y));
        }
    }
    // A line through a corner finds it on two edges. The diagonal of a square yields four points,
    // of which two remain; i is not advanced after an erase because the next point has moved into
    // its place.
    size_t i = 0;
    while (i < pts.size()) {
        bool dup = false;
        for (size_t j = 0; j < pts.size() && !dup; ++j) dup = j != i && DPointsAreEqual_(pts[i], pts[j]);
        if (dup)
            pts.erase(pts.begin() + static_cast<long>(i));
        else
            ++i;
    }
    // Points come in the order bottom, top, left, right, not along the line. Outputs beyond the
    // returned count are left untouched.
    if (pts.size() >= 1) x1 = pts[0];
    if (pts.size() >= 2) x2 = pts[1];
    return pts.size() > 2 ? 2 : static_cast<int>(pts.size());
}

// ---- line-polygon crossings ------------------------------------------------------------

namespace {

typedef zrIntersectLinePolygon_Intersection Crossing;

// The points where segment a-b passes between inside and outside, ordered
// by distance from a; the caller deletes the records.
std::vector<Crossing> LinePolygonCrossings(const P2& a, const P2& b, const List<PointT<double>>& polygon, double tol)
{
    // Works in two passes: first all contacts with the edges are collected by distance, then only
    // those where the segment really changes sides are kept.
    std::vector<Crossing> recs;
    const int n = polygon.size();
    for (int i = 1; i <= n; ++i) {
        const int j = i < n ? i + 1 : 1;
        const P2& v1 = polygon[i];
        const P2& v2 = polygon[j];
        P2 x[2];
        double s[2];
        // An edge lying along the segment contributes two records, one for each end of the
        // overlap.
        const int m = zrIntersectLines(a, b, v1, v2, x[0], x[1], s[0], s[1], tol);
        for (int q = 0; q < m; ++q) {
            Crossing c;
            c.pt = x[q];
            c.dist = s[q];
            c.edge = 0;
            c.vertex = 0;
            // A hit on a vertex is normally reported by both edges that meet there, so it appears
            // twice; the second pass resolves such pairs.
            if (DPointsAreEqual(x[q], v1, tol))
                c.vertex = i;
            else if (DPointsAreEqual(x[q], v2, tol))
                c.vertex = j;
            else
                c.edge = i;
            size_t at = 0;
            while (at < recs.size() && !(recs[at].dist > c.dist)) ++at;
            recs.insert(recs.begin() + static_cast<long>(at), c);
        }
    }
    const double l = Len(Sub(b, a));
    if (DoubleIsZero(l) || recs.empty()) {
        recs.clear();
        return recs;
    }
    const P2 u = Mul(Sub(b, a), 1 / l);
    // If an end of the segment lies on the outline, the inside test is made this far beyond that
    // end, since the end itself is neither clearly inside nor outside. With tol 0 and length 10
    // the step is 1e-5.
    const double off = tol > 0 ? tol : l * 1e-6;
    const bool startIn = DoubleIsZero(recs.front().dist) ? zrPolygonContains(polygon, Sub(a, Mul(u, off)))
                                                         : zrPolygonContains(polygon, a);
    const bool endIn = DoublesAreEqual(recs.back().dist, l) ? zrPolygonContains(polygon, Add(b, Mul(u, off)))
                                                            : zrPolygonContains(polygon, b);
    // state tells whether the stretch before record k is inside. A record survives only if the
    // stretch after it, tested at its midpoint, differs.
    bool state = startIn;
    size_t k = 0;
    while (k < recs.size()) {
        // Two records at one point are judged together. A segment that just brushes the tip of a
        // triangle is outside before and after, so both go; if it passes through the vertex, one
        // is kept.
        if (k + 1 < recs.size() && DPointsAreEqual(recs[k].pt, recs[k + 1].pt, tol)) {
            const bool after = k + 2 >= recs.size()
                                   ? endIn
                                   : zrPolygonContains(polygon, zrGetMidpoint(recs[k + 1].pt, recs[k + 2].pt));
            if (after == state) {
                recs.erase(recs.begin() + static_cast<long>(k), recs.begin() + static_cast<long>(k + 2));
            } else {
                recs.erase(recs.begin() + static_cast<long>(k));
                state = after;
                ++k;
            }
        } else {
            const bool after =
                k + 1 >= recs.size() ? endIn : zrPolygonContains(polygon, zrGetMidpoint(recs[k].pt, recs[k + 1].pt));
            if (after != state) {
                state = after;
                ++k;
            } else {
                // A contact without a change of side is dropped, and k stays because the next
                // record has moved up.
                recs.erase(recs.begin() + static_cast<long>(k));
            }
        }
    }
    return recs;
}

}  // namespace

int zrIntersectLinePolygon(List<PointT<double>>& out, const PointT<double>& a, const PointT<double>& b,
                           const List<PointT<double>>& polygon, double tol)
{
    // out is emptied before the polygon is read, so the two must not be the same list.
    out.unalloc();
    const std::vector<Crossing> recs = LinePolygonCrossings(a, b, polygon, tol);
    for (const Crossing& c : recs) out.append(c.pt);
    return out.size();
}

int zrIntersectLinePolygon(List<double>& out, const PointT<double>& a, const PointT<double>& b,
                           const List<PointT<double>>& polygon, double tol)
{
    out.unalloc();
    const std::vector<Crossing> recs = LinePolygonCrossings(a, b, polygon, tol);
    // Distances are measured from a and come out in ascending order.
    for (const Crossing& c : recs) out.append(c.dist);
    return out.size();
}

bool zrCheckPolygonEdgesIntersect(const List<PointT<double>>& polygon)
{
    const int n = polygon.size();
    // With fewer than four edges every pair is adjacent, so there is nothing to test.
    if (n < 4) return false;
    // A tolerance relative to the polygon's size: an absolute one would
    // count every edge pair of a small polygon as parallel.
    const RectT<double> box = zrGetPolygonBoundingRect(polygon);
    const double size = zrMax(box.x2 - box.x1, box.y1 - box.y2);
    // Also turns away a polygon whose points all coincide, for which the tolerance would be zero.
    if (!(size > 0)) return false;
    const double tol = size * 1e-10;
    for (int i = 1; i <= n; ++i) {
        const P2& a1 = polygon[i];
        const P2& a2 = polygon[i < n ? i + 1 : 1];
        if (DPointsAreEqual_(a1, a2)) continue;
        const int prev = i > 1 ? i - 1 : n, next = i < n ? i + 1 : 1;
        for (int j = 1; j <= n; ++j) {
            // Neighbouring edges share a vertex and would always be reported as meeting.
            if (j == i || j == prev || j == next) continue;
            P2 x;
            // Edges that are parallel, including ones lying on top of each other, do not count as
            // crossing.
            if (zrIntersectLines(a1, a2, polygon[j], polygon[j < n ? j + 1 : 1], x, tol)) return true;
        }
    }
    return false;
}

bool zrCheckPolygonVerticesAntiClockwise(const List<PointT<double>>& polygon)
{
    const int n = polygon.size();
    if (n == 0) return false;
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
        const P2& v = polygon[i];
        const P2& pv = polygon[i > 1 ? i - 1 : n];
        const P2& nx = polygon[i < n ? i + 1 : 1];
        // Adds the angle at each vertex, turning from the next edge to the previous one. For an
        // anticlockwise outline this is the interior angle.
        sum += zrLimitAngle(zrGetAngleDegrees(v, pv) - zrGetAngleDegrees(v, nx), 360);
    }
    // The mean angle is below 180 degrees for an anticlockwise simple polygon and above it for a
    // clockwise one: a square gives 90, hence 1 < 2, or 270, hence 3.
    return sum / n / 90 < 2;
}

RectT<double> zrGetPolygonBoundingRect(const List<PointT<double>>& polygon)
{
    if (polygon.size() == 0) return RectT<double>(0, 0, 0, 0);
    const P2& f = polygon[1];
    // Seeding with the first vertex instead of zeros keeps the origin out of the box; the loop
    // therefore starts at the second element.
    RectT<double> r(f.x, f.y, f.x, f.y);
    for (const List_element<PointT<double>>* e = polygon.first_element()->next; e; e = e->next) {
        const P2& p = e->value;
        if (p.x < r.x1) r.x1 = p.x;
        if (p.x > r.x2) r.x2 = p.x;
        if (p.y > r.y1) r.y1 = p.y;
        if (p.y < r.y2) r.y2 = p.y;
    }
    return r;
}
