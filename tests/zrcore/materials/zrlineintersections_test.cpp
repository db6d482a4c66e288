/*
 * Tests set operations on intervals along a line, and the routine that produces such intervals by
 * cutting a polygon with a line. The intervals live in one flat ascending list, where entries 1
 * and 2 bound the first, 3 and 4 the second, and so on. A set object can work on a list handed to
 * it or on its own, and assigned or copied objects share the list of their source. The tests run
 * an operation and then compare the whole list, or add up the interval lengths.
 */
#include "zrcore/materials/zrlineintersections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using V = std::vector<double>;

List<double> make(const V& v)
{
    List<double> l;
    for (double x : v) l.append(x);
    return l;
}

// List counts from 1 and the vector from 0. Copying to a vector gives exact comparison and
// readable output on failure.
V toVec(const List<double>& l)
{
    V v;
    for (int i = 1; i <= l.size(); ++i) v.push_back(l[i]);
    return v;
}

// start and expected hold interval bounds in pairs. a and b may come in either order, and several
// rows pass them reversed.
struct SetCase {
    V start;
    double a, b;
    V expected;
};

TEST(LineShapeIntersections, AddUnion)
{
    // Touching is treated differently on the two sides: adding 2 to 3 behind 1 to 2 leaves two
    // intervals, while adding 0 to 1 in front merges into 0 to 2.
    const SetCase cases[] = {
        {{1, 2}, 2, 3, {1, 2, 2, 3}},  // touching intervals stay two
        {{1, 2}, 0, 1, {0, 2}},
        {{1, 2}, 0, 5, {0, 5}},
        {{1, 2}, 1.5, 5, {1, 5}},
        {{}, 1, 2, {1, 2}},
        {{1, 2, 4, 5}, 2.5, 3, {1, 2, 2.5, 3, 4, 5}},
        {{1, 2, 4, 5}, 1.5, 4.5, {1, 5}},
        {{1, 2}, 3, 0, {0, 3}},  // reversed bounds act on [0, 3]
    };
    for (const auto& c : cases) {
        List<double> l = make(c.start);
        // The object edits l through the pointer, so the result is read from l itself.
        zrLineShapeIntersections s(&l);
        s.Add(c.a, c.b);
        // Exact equality is right here because bounds are carried over from the inputs and not
        // calculated.
        EXPECT_EQ(toVec(l), c.expected) << "Add(" << c.a << ", " << c.b << ")";
    }
}

TEST(LineShapeIntersections, RemoveSubtraction)
{
    // A cut inside an interval splits it in two, one over an end trims it, and one that spans a
    // gap trims both neighbours: 1.5 to 3.5 leaves 1 to 1.5 and 3.5 to 4.
    const SetCase cases[] = {
        {{1, 5}, 2, 3, {1, 2, 3, 5}}, {{1, 5}, 0, 3, {3, 5}}, {{1, 5}, 0, 6, {}},
        {{1, 5}, 6, 7, {1, 5}},       {{1, 5}, 3, 2, {1, 2, 3, 5}},
        {{1, 2, 3, 4}, 1.5, 3.5, {1, 1.5, 3.5, 4}},
    };
    for (const auto& c : cases) {
        List<double> l = make(c.start);
        zrLineShapeIntersections s(&l);
        s.Remove(c.a, c.b);
        EXPECT_EQ(toVec(l), c.expected) << "Remove(" << c.a << ", " << c.b << ")";
    }
}

TEST(LineShapeIntersections, IntersectAndToggle)
{
    const SetCase clip[] = {
        {{1, 2, 3, 4}, 1.5, 3.5, {1.5, 2, 3, 3.5}},
        {{1, 2, 3, 4}, 2, 3, {}},  // touching counts as outside
        {{1, 2, 3, 4}, 3.5, 1.5, {1.5, 2, 3, 3.5}},
        {{1, 2, 3, 4}, 0, 10, {1, 2, 3, 4}},
    };
    for (const auto& c : clip) {
        List<double> l = make(c.start);
        zrLineShapeIntersections s(&l);
        s.Intersect(c.a, c.b, 1e-12);
        EXPECT_EQ(toVec(l), c.expected) << "Intersect(" << c.a << ", " << c.b << ")";
    }
    // Toggling keeps what is covered by exactly one of the two: 1 to 2 against 0 to 5 leaves 0 to
    // 1 and 2 to 5. Toggling an interval with itself leaves nothing.
    const SetCase toggle[] = {
        {{1, 2}, 2, 3, {1, 3}},  // the shared boundary cancels
        {{1, 2}, 0, 5, {0, 1, 2, 5}},
        {{1, 2}, 5, 0, {0, 1, 2, 5}},
        {{}, 1, 2, {1, 2}},
        {{1, 2}, 1, 2, {}},
    };
    for (const auto& c : toggle) {
        List<double> l = make(c.start);
        zrLineShapeIntersections s(&l);
        s.Toggle(c.a, c.b, 1e-12);
        EXPECT_EQ(toVec(l), c.expected) << "Toggle(" << c.a << ", " << c.b << ")";
    }
}

TEST(LineShapeIntersections, MembershipAndSetOfSets)
{
    zrLineShapeIntersections s;
    s.Append(1, 2);
    // Both end points count as inside.
    for (double x : {1.0, 1.5, 2.0}) EXPECT_TRUE(s.DoLineShapeIntersect(x, 1e-12)) << x;
    for (double x : {0.5, 2.5}) EXPECT_FALSE(s.DoLineShapeIntersect(x, 1e-12)) << x;

    zrLineShapeIntersections other;
    other.Append(0, 0.5);
    other.Append(1.5, 3);
    other.Append(4, 5);
    // The interval 1.5 to 3 overlaps the existing 1 to 2 and extends it to 3, while the other two
    // stay separate.
    s.Add(other);
    EXPECT_EQ(toVec(s.GetBoundaries()), (V{0, 0.5, 1, 3, 4, 5}));
    zrLineShapeIntersections cut;
    cut.Append(0.25, 1.25);
    cut.Append(4.5, 6);
    // The first cut spans the gap between two intervals and shortens both. The second runs past
    // the last end, so only 4 to 4.5 remains there.
    s.Remove(cut);
    EXPECT_EQ(toVec(s.GetBoundaries()), (V{0, 0.25, 1.25, 3, 4, 4.5}));
    ASSERT_EQ(s.GetNumIntersections(), 3);
    double a = 0, b = 0;
    // Intervals are numbered from 1, so number 2 is made of list entries 3 and 4.
    s.GetIntersection(2, a, b);
    EXPECT_EQ(a, 1.25);
    EXPECT_EQ(b, 3);

    // A set combined with itself: union unchanged; subtraction leaves
    // nothing of any length (the scan's <= keeps each start as a point).
    s.Add(s);
    EXPECT_EQ(toVec(s.GetBoundaries()), (V{0, 0.25, 1.25, 3, 4, 4.5}));
    s.Remove(s);
    for (int i = 1; i <= s.GetNumIntersections(); ++i) {
        s.GetIntersection(i, a, b);
        EXPECT_EQ(a, b) << i;
    }
}

TEST(LineShapeIntersections, AssignedObjectSharesButDoesNotOwn)
{
    // Run under the sanitizers this catches a double delete.
    auto* owner = new zrLineShapeIntersections;
    owner->Append(1, 2);
    {
        zrLineShapeIntersections view;
        view.Append(7, 8);
        // From here view works on the owner's list and its own 7 to 8 is gone. What is added
        // through view or its copy therefore appears in owner.
        view = *owner;
        view.Add(3, 4);
        zrLineShapeIntersections copy(view);
        copy.Add(5, 6);
    }
    // Both sharing objects have been destroyed by now, so reading the list also shows that their
    // destructors left it in place.
    EXPECT_EQ(toVec(owner->GetBoundaries()), (V{1, 2, 3, 4, 5, 6}));
    delete owner;

    List<double> mine = make({1, 2});
    { zrLineShapeIntersections onMine(&mine); }
    EXPECT_EQ(mine.size(), 2);  // the caller's list survives the object
}

TEST(SortedDoubleLists, InsertThinMerge)
{
    List<double> l;
    // Equal values are kept, so 2 appears twice in the result.
    for (double x : {3.0, 1.0, 2.0, 2.0, 0.0}) zrAddDoubleToSortedList(l, x);
    EXPECT_EQ(toVec(l), (V{0, 1, 2, 2, 3}));

    List<double> d = make({1, 1.05, 1.1, 2});
    // Distance is measured from the last value kept, not from the neighbour: 1.05 is dropped for
    // being 0.05 from 1, but 1.1 stays because it is 0.1 from 1.
    zrRemoveDuplicatesFromSortedDoubleList(d, 0.06);
    EXPECT_EQ(toVec(d), (V{1, 1.1, 2}));
    List<double> e;
    zrRemoveDuplicatesFromSortedDoubleList(e, 0.1);
    EXPECT_EQ(e.size(), 0);

    struct {
        V result;
        std::vector<V> lists;
        V expected;
    } merges[] = {
        {{}, {{1, 4}, {2, 3}}, {1, 2, 3, 4}},
        {{}, {{5}, {1, 2}}, {1, 2, 5}},
        {{2, 6}, {{1, 2}, {}, {7}}, {1, 2, 2, 6, 7}},
        {{1}, {}, {1}},
    };
    for (const auto& m : merges) {
        List<double> r = make(m.result);
        std::vector<List<double>> store;
        // ptrs holds addresses of elements in store. Without the reserve, a later push_back could
        // move the elements and leave those pointers dangling.
        store.reserve(m.lists.size());
        List<List<double>*> ptrs;
        for (const V& v : m.lists) {
            store.push_back(make(v));
            ptrs.append(&store.back());
        }
        // Values already in r take part in the merge: 2 and 6 combined with 1, 2 and 7 give 1, 2,
        // 2, 6, 7. An empty input list contributes nothing.
        zrCombineSortedDoubleLists(r, ptrs);
        EXPECT_EQ(toVec(r), m.expected);
        for (size_t j = 0; j < store.size(); ++j) EXPECT_EQ(toVec(store[j]), m.lists[j]);  // only read
    }
}

List<PointT<double>> unitSquare()
{
    List<PointT<double>> p;
    p.append(PointT<double>(0, 0));
    p.append(PointT<double>(1, 0));
    p.append(PointT<double>(1, 1));
    p.append(PointT<double>(0, 1));
    return p;
}

TEST(LinePolygonIntersections, UnitSquare)
{
    const double pi = std::acos(-1.0), r2 = std::sqrt(2.0);
    struct {
        PointT<double> origin;
        double angle;
        // Distances from the origin to where the line enters and leaves the square. A line
        // starting at x = -1 enters after 1 and leaves after 2.
        double s, e;
    } cases[] = {
        {{-1, 0.5}, 0, 1, 2},
        {{0, 0.5}, 0, 0, 1},
        {{0.5, -1}, pi / 2, 1, 2},
        {{-1, -1}, pi / 4, r2, 2 * r2},  // through two corners, each counted once
    };
    const List<PointT<double>> sq = unitSquare();
    for (const auto& c : cases) {
        zrLineShapeIntersections r;
        zrGetLinePolygonIntersections(c.origin, c.angle, sq, 1e-9, r);
        // Checked with ASSERT because the next step reads interval 1, which has to exist.
        ASSERT_EQ(r.GetBoundaries().size(), 2) << c.origin.x << "," << c.origin.y;
        double s = 0, e = 0;
        r.GetIntersection(1, s, e);
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(e, c.e, 1e-12);
    }
    zrLineShapeIntersections miss;
    zrGetLinePolygonIntersections(PointT<double>(-1, 3), 0, sq, 1e-9, miss);
    EXPECT_EQ(miss.GetBoundaries().size(), 0);
    // A polygon without vertices gives no intervals, just like a line that passes by.
    zrGetLinePolygonIntersections(PointT<double>(0, 0), 0, List<PointT<double>>(), 1e-9, miss);
    EXPECT_EQ(miss.GetBoundaries().size(), 0);
}

// Lengths computed independently by shapely (see the generator script beside
// the fixture) for star-shaped random polygons and random lines.
TEST(LinePolygonIntersections, LengthMatchesIndependentClipper)
{
    // Each line of the fixture holds the vertex count, that many x y pairs, the line's origin and
    // angle, and the expected length inside the polygon.
    std::ifstream in(std::string(ZR_TEST_DATA_DIR) + "/materials/line_polygon_lengths.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        int n = 0;
        ss >> n;
        // Stops on a malformed count before it drives the reading loop.
        ASSERT_TRUE(n >= 3 && n <= 100);
        List<PointT<double>> poly;
        for (int i = 0; i < n; ++i) {
            double x, y;
            ss >> x >> y;
            poly.append(PointT<double>(x, y));
        }
        double ox, oy, ang, expected;
        ss >> ox >> oy >> ang >> expected;
        // A failed read leaves the stream in the failed state, so one check after the last value
        // covers the whole line.
        ASSERT_FALSE(ss.fail());
        zrLineShapeIntersections r;
        zrGetLinePolygonIntersections(PointT<double>(ox, oy), ang, poly, 1e-9, r);
        ASSERT_EQ(r.GetBoundaries().size() % 2, 0) << "case " << cases;
        // The very low start lets the first interval pass the ordering check.
        double total = 0, prevEnd = -1e300;
        for (int i = 1; i <= r.GetNumIntersections(); ++i) {
            double s = 0, e = 0;
            r.GetIntersection(i, s, e);
            // Beyond the total, the intervals must have positive length and come in order without
            // overlap, though one may start where the last ended. Otherwise errors could cancel
            // out in the sum.
            EXPECT_LT(s, e);
            EXPECT_LE(prevEnd, s);
            prevEnd = e;
            total += e - s;
        }
        EXPECT_NEAR(total, expected, 1e-9) << "case " << cases;
        ++cases;
    }
    // Guards against a shortened or empty fixture, with which the loop would pass after checking
    // little or nothing.
    EXPECT_EQ(cases, 1000);
}

}  // namespace
