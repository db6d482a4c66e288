// Where a straight line runs inside a plane shape: a set of disjoint
// intervals of the line parameter (signed distance along the line from its
// origin point) with clip, toggle, union, subtraction and membership, the
// set for a polygon, and three helpers that keep lists of doubles sorted.
#ifndef ZRCORE_MATERIALS_ZRLINEINTERSECTIONS_H
#define ZRCORE_MATERIALS_ZRLINEINTERSECTIONS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

// The boundaries are kept ascending: start and end of the first interval,
// then of the second, and so on (odd 1-based positions are starts).  The set
// operations keep them sorted; Append does not sort.  An interval given as
// (a, b) with a > b is taken as [b, a].
class zrLineShapeIntersections {
public:
    zrLineShapeIntersections();
    // Works on the caller's list; the caller keeps owning it.
    explicit zrLineShapeIntersections(List<double>* list);
    // A copy works on the same list as the original and never deletes it,
    // so that the list is deleted exactly once, by the object that made it.
    zrLineShapeIntersections(const zrLineShapeIntersections& other);
    zrLineShapeIntersections& operator=(const zrLineShapeIntersections& other);
    ~zrLineShapeIntersections();

    void Clear();
    int GetNumIntersections() const { return boundaries_->size() / 2; }
    // i counted from 1.
    void GetIntersection(int i, double& start, double& end) const;
    void Append(double x) { boundaries_->append(x); }
    void Append(double a, double b)
    {
        boundaries_->append(a);
        boundaries_->append(b);
    }
    const List<double>& GetBoundaries() const { return *boundaries_; }

    bool DoLineShapeIntersect(double x, double tol) const;
    void Intersect(double a, double b, double tol);
    void Toggle(double a, double b, double tol);
    void Add(double a, double b);
    void Add(const zrLineShapeIntersections& other);
    void Remove(double a, double b);
    void Remove(const zrLineShapeIntersections& other);

protected:
    // cursor: 1-based position where the scan starts; left after the last
    // boundary handled, so that ascending intervals can be merged in one pass.
    void Add(double a, double b, int& cursor);
    void Remove(double a, double b, int& cursor);

private:
    List<double>* boundaries_;
    bool owns_;
};

// Appends to result the intervals of the line through origin with direction
// angle (radians) that lie inside polygon (closed implicitly).
void zrGetLinePolygonIntersections(const PointT<double>& origin, double angle, const List<PointT<double>>& polygon,
                                   double tol, zrLineShapeIntersections& result);

// Inserts x before the first element greater than x.
void zrAddDoubleToSortedList(List<double>& list, double x);
// Removes each element within tol of the last element kept.
void zrRemoveDuplicatesFromSortedDoubleList(List<double>& list, double tol);
// Merges every sorted list of lists into the sorted result; duplicates are
// kept (result's first, then the lists' in order).
void zrCombineSortedDoubleLists(List<double>& result, List<List<double>*> lists);

ZRCORE_API_END
#endif
