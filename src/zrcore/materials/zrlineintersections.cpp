/*
 * Builds and edits the set of stretches where a line runs inside a shape, kept as one flat list of
 * ascending boundary positions. zrGetLinePolygonIntersections fills such a set from a polygon: it
 * sorts the line's crossings with the edges, merges near-equal ones and tests the stretches
 * between them. The set operations then edit the list in place and rely on its order, with odd
 * positions as starts and even ones as ends. Copied objects share one list, so a change through
 * one shows in all of them.
 */
#include "zrcore/materials/zrlineintersections.h"

#include <cmath>
#include <utility>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/materials/zrgeometry.h"
#include "zrcore/materials/zrpolyinside.h"

zrLineShapeIntersections::zrLineShapeIntersections() : boundaries_(new List<double>), owns_(true) {}

zrLineShapeIntersections::zrLineShapeIntersections(List<double>* list) : boundaries_(list), owns_(false) {}

// The copy borrows the list, so it may be used only while the owning object lives.
zrLineShapeIntersections::zrLineShapeIntersections(const zrLineShapeIntersections& other)
    : boundaries_(other.boundaries_), owns_(false)
{
}

zrLineShapeIntersections& zrLineShapeIntersections::operator=(const zrLineShapeIntersections& other)
{
    // When both already share the list, returning here keeps owns_ as it is, so an owner neither
    // deletes the list that other still uses nor gives up its duty to delete it.
    if (this == &other || boundaries_ == other.boundaries_) return *this;
    if (owns_) delete boundaries_;
    boundaries_ = other.boundaries_;
    owns_ = false;
    return *this;
}

zrLineShapeIntersections::~zrLineShapeIntersections()
{
    if (owns_) delete boundaries_;
}

void zrLineShapeIntersections::Clear() { boundaries_->unalloc(); }

// Interval 2, for example, is read from positions 3 and 4. There is no range check here, so i must
// lie between 1 and GetNumIntersections().
void zrLineShapeIntersections::GetIntersection(int i, double& start, double& end) const
{
    const List<double>& l = *boundaries_;
    start = l[2 * i - 1];
    end = l[2 * i];
}

bool zrLineShapeIntersections::DoLineShapeIntersect(double x, double tol) const
{
    const List<double>& l = *boundaries_;
    for (int i = 1; i + 1 <= l.size(); i += 2) {
        // The boundaries ascend, so an x before this start lies in the gap after the previous
        // interval and no later interval can hold it.
        if (DoubleIsLess(x, l[i], tol)) return false;
        if (DoubleIsLessOrEqual(x, l[i + 1], tol)) return true;
    }
    return false;
}

void zrLineShapeIntersections::Intersect(double a, double b, double tol)
{
    if (a > b) std::swap(a, b);
    List<double>& l = *boundaries_;
    int i = 1;
    while (i + 1 <= l.size()) {
        const double s = l[i], e = l[i + 1];
        // An interval that merely touches the window within tol is dropped as well, so no sliver
        // stays. Clipping 0-4 and 6-9 to 3-7 leaves 3-4 and 6-7.
        if (DoubleIsLessOrEqual(e, a, tol) || DoubleIsMoreOrEqual(s, b, tol)) {
            l.erase(i);
            // The first erase moves the interval's end to position i, hence the same index again.
            l.erase(i);
            continue;
        }
        if (DoubleIsLessOrEqual(s, a, tol)) l[i] = a;
        if (DoubleIsMoreOrEqual(e, b, tol)) l[i + 1] = b;
        i += 2;
    }
}

// Swaps inside and outside between a and b. Boundaries in between stay but change roles between
// start and end: 0-10 toggled with 3-5 becomes 0-3 and 5-10.
void zrLineShapeIntersections::Toggle(double a, double b, double tol)
{
    if (a > b) std::swap(a, b);
    List<double>& l = *boundaries_;
    int p = 1;
    bool placed = false;
    while (p <= l.size()) {
        // A boundary already at a cancels out, which joins adjoining intervals: 0-4 toggled with
        // 4-6 loses the 4 and becomes 0-6.
        if (DoublesAreEqual(l[p], a, tol)) {
            l.erase(p);
            placed = true;
            break;
        }
        if (l[p] > a) {
            l.insert(p, a);
            ++p;
            placed = true;
            break;
        }
        ++p;
    }
    if (!placed) {
        Append(a, b);
        return;
    }
    for (int q = p; q <= l.size(); ++q) {
        if (DoublesAreEqual(l[q], b, tol)) {
            l.erase(q);
            return;
        }
        if (l[q] > b) {
            l.insert(q, b);
            return;
        }
    }
    l.append(b);
}

// Union in one scan. Adding 2-6 to 1-3 and 5-8 erases 3 and 5 and leaves 1-8.
void zrLineShapeIntersections::Add(double a, double b, int& cursor)
{
    if (a > b) std::swap(a, b);
    List<double>& l = *boundaries_;
    if (cursor < 1) cursor = 1;
    while (cursor <= l.size() && l[cursor] <= a) ++cursor;
    if (cursor > l.size()) {
        Append(a, b);
        cursor = l.size() + 1;
        return;
    }
    // True while the scan stands in a gap of the old set; each boundary erased below flips it.
    bool inside = false;
    if (cursor % 2 == 1) {  // a lies in a gap
        l.insert(cursor, a);
        ++cursor;
        inside = true;
    }
    while (cursor <= l.size() && l[cursor] <= b) {
        l.erase(cursor);
        inside = !inside;
    }
    if (cursor > l.size()) {
        // Every old boundary is passed, so b lies beyond the last end and must close the merged
        // interval.
        l.append(b);
        cursor = l.size() + 1;
        return;
    }
    if (inside) {  // b lies in a gap
        l.insert(cursor, b);
        ++cursor;
    }
}

// Here inside means that the old set covers the scan position, the opposite of its meaning in Add.
// Removing 3-5 from 0-10 inserts both values and gives 0-3 and 5-10.
void zrLineShapeIntersections::Remove(double a, double b, int& cursor)
{
    if (a > b) std::swap(a, b);
    List<double>& l = *boundaries_;
    if (cursor < 1) cursor = 1;
    while (cursor <= l.size() && l[cursor] <= a) ++cursor;
    if (cursor > l.size()) return;
    bool inside = false;
    if (cursor % 2 == 0) {  // a lies within the interval that ends at cursor
        l.insert(cursor, a);
        ++cursor;
        inside = true;
    }
    while (cursor <= l.size() && l[cursor] <= b) {
        l.erase(cursor);
        inside = !inside;
    }
    // No interval reaches beyond b, so nothing has to start again there.
    if (cursor > l.size()) return;
    if (inside) {
        l.insert(cursor, b);
        ++cursor;
    }
}

void zrLineShapeIntersections::Add(double a, double b)
{
    int cursor = 1;
    Add(a, b, cursor);
}

void zrLineShapeIntersections::Remove(double a, double b)
{
    int cursor = 1;
    Remove(a, b, cursor);
}

void zrLineShapeIntersections::Add(const zrLineShapeIntersections& other)
{
    // Copy first: other may work on this very list.
    const List<double> src(*other.boundaries_);
    // One cursor serves all intervals, which works because the source ascends; each scan resumes
    // where the last one ended.
    int cursor = 1;
    for (int i = 1; i + 1 <= src.size(); i += 2) Add(src[i], src[i + 1], cursor);
}

void zrLineShapeIntersections::Remove(const zrLineShapeIntersections& other)
{
    const List<double> src(*other.boundaries_);
    int cursor = 1;
    for (int i = 1; i + 1 <= src.size(); i += 2) Remove(src[i], src[i + 1], cursor);
}

void zrGetLinePolygonIntersections(const PointT<double>& origin, double angle, const List<PointT<double>>& polygon,
                                   double tol, zrLineShapeIntersections& result)
{
    const int n = polygon.size();
    // Intervals are appended behind whatever result already holds, so the order survives only if
    // its earlier boundaries are not greater.
    if (n == 0) return;
    List<double> params;
    for (int k = 1; k <= n; ++k) {
        const PointT<double>& prev = polygon[k == 1 ? n : k - 1];
        const PointT<double>& cur = polygon[k];
        PointT<double> p1, p2;
        double s1 = 0, s2 = 0;
        const int found = zrIntersectLines(prev, cur, origin, angle, p1, p2, s1, s2, tol);
        if (found >= 1) zrAddDoubleToSortedList(params, zrGetDistanceAlongLine(p1, origin, angle));
        // An edge lying along the line gives both ends of the overlap.
        if (found == 2) zrAddDoubleToSortedList(params, zrGetDistanceAlongLine(p2, origin, angle));
    }
    // A crossing at a vertex is reported by both edges that meet there.
    zrRemoveDuplicatesFromSortedDoubleList(params, tol);
    const int m = params.size();
    if (m < 2) return;
    const double c = std::cos(angle), s = std::sin(angle);
    bool inside = false;
    for (int k = 1; k <= m; ++k) {
        // Stays false for the last crossing, so an open interval is closed and boundaries are
        // appended in pairs.
        bool now = false;
        if (k < m) {
            // No edge crosses between neighbouring crossings, so the midpoint decides for the
            // whole stretch. With crossings 0, 2 and 5 and both midpoints inside, only 0 and 5 are
            // stored.
            const double mid = zrMean(params[k], params[k + 1]);
            now = zrPolygonContains(polygon, PointT<double>(origin.x + mid * c, origin.y + mid * s));
        }
        if (now != inside) {
            result.Append(params[k]);
            inside = now;
        }
    }
}

void zrAddDoubleToSortedList(List<double>& list, double x)
{
    for (int i = 1; i <= list.size(); ++i) {
        if (list[i] > x) {
            list.insert(i, x);
            return;
        }
    }
    list.append(x);
}

void zrRemoveDuplicatesFromSortedDoubleList(List<double>& list, double tol)
{
    if (list.size() == 0) return;
    // Comparing with the last kept value stops a chain of close values from collapsing: with tol
    // 1, the list 0, 0.6, 1.2 keeps 0 and 1.2.
    double ref = list[1];
    int i = 2;
    while (i <= list.size()) {
        if (DoublesAreEqual(ref, list[i], tol)) {
            list.erase(i);
        } else {
            ref = list[i];
            ++i;
        }
    }
}

void zrCombineSortedDoubleLists(List<double>& result, List<List<double>*> lists)
{
    const int nl = lists.size();
    List<int> cursors;
    for (int j = 1; j <= nl; ++j) cursors.append(1);
    int i = 1;
    for (;;) {
        bool have = false;
        double cand = 0;
        int source = 0;  // 0: result
        if (i <= result.size()) {
            cand = result[i];
            have = true;
        }
        for (int j = 1; j <= nl; ++j) {
            const List<double>* l = lists[j];
            if (!l || cursors[j] > l->size()) continue;
            const double v = (*l)[cursors[j]];
            // The strict comparison lets result, then the earlier list, win ties. Null lists are
            // skipped.
            if (!have || v < cand) {
                cand = v;
                source = j;
                have = true;
            }
        }
        if (!have) return;
        if (source == 0) {
            ++i;
        } else {
            // i stays put; the next round meets the inserted value as result[i] and steps over it.
            result.insert(i, cand);
            ++cursors[source];
        }
    }
}
