/*
 * Runs polygon intersection, union and difference on small shapes and compares the results with
 * known counts and areas and with separate area and point-in-polygon checks. Each two-operand call
 * fills the caller's list with polygons and returns how many there are. Difference means the
 * second operand minus the first. A call empties the list without deleting what it held, so the
 * tests release results before reusing a list. Failures and cancellation travel through a shared
 * error record, which the tests that use it reset before and after.
 */
#include "zrcore/materials/zrpolybool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "polygon_check.h"
#include "zrcore/base/zrerror.h"

namespace {

using namespace polygon_check;

// The vertices keep the order of the list, so the caller also chooses the running direction, on
// which some results depend.
Poly Make(std::initializer_list<std::pair<double, double>> pts)
{
    Poly p;
    for (const auto& q : pts) p.append(P2(q.first, q.second));
    return p;
}

Poly Reversed(const Poly& p)
{
    Poly r = p;
    r.reverse();
    return r;
}

// Proper crossings of non-adjacent edges, or equal consecutive points.
bool Valid(const Poly& p)
{
    const int n = p.size();
    if (n < 3) return false;
    for (int i = 1; i <= n; ++i) {
        const P2& a = p[i];
        const P2& b = p[i < n ? i + 1 : 1];
        if (a.x == b.x && a.y == b.y) return false;
        for (int j = i + 2; j <= n; ++j) {
            // The first and last edges share point 1, so they are neighbours although their
            // indices are far apart.
            if (i == 1 && j == n) continue;
            const P2& c = p[j];
            const P2& d = p[j < n ? j + 1 : 1];
            auto cr = [](const P2& o, const P2& u, const P2& v) {
                return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x);
            };
            // Two edges cross properly when the ends of each lie strictly on opposite sides of the
            // other. The 1e-12 margin lets edges that merely touch pass. The touching hole
            // difference needs this, because its outline visits (2, 0) twice: 3 + 2 + 4 - 0 points
            // aside, it remains one polygon.
            const double d1 = cr(a, b, c), d2 = cr(a, b, d), d3 = cr(c, d, a), d4 = cr(c, d, b);
            if (((d1 > 1e-12 && d2 < -1e-12) || (d1 < -1e-12 && d2 > 1e-12)) &&
                ((d3 > 1e-12 && d4 < -1e-12) || (d3 < -1e-12 && d4 > 1e-12)))
                return false;
        }
    }
    return true;
}

// All operations share a tolerance of 1e-9. Any value other than Intersect and Add runs the
// difference, b minus a.
int RunOp(PolyList& r, const Poly& a, const Poly& b, zrPolygonOperation op)
{
    switch (op) {
        case Intersect:
            return zrIntersectPolygons(r, a, b, 1e-9);
        case Add:
            return zrAddPolygons(r, a, b, 1e-9);
        default:
            return zrSubtractPolygons(r, a, b, 1e-9);
    }
}

// One row of the table. Because Subtract removes a from b, the shape being cut belongs in b. A -1
// is used where the expected result does not fix how the outline is split or which extra points it
// carries.
struct BoolCase {
    const char* name;
    Poly a, b;
    zrPolygonOperation op;
    int count;     // polygons expected, -1 for any
    double area;   // |sum of signed areas| expected (holes count negative)
    int vertices;  // total vertex count expected, -1 for any
};

const Poly kSq02 = Make({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
const Poly kSq13 = Make({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
const Poly kUnit = Make({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
const Poly kUnitRight = Make({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
const Poly kFar = Make({{3, 3}, {4, 3}, {4, 4}, {3, 4}});
const Poly kBig = Make({{0, 0}, {3, 0}, {3, 3}, {0, 3}});
const Poly kHole = Make({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
const Poly kBig4 = Make({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
const Poly kTouchHole = Make({{2, 0}, {3, 1}, {2, 2}, {1, 1}});  // touches the bottom edge at (2, 0)
// A U shape holding every vertex of the bar while the bar crosses its notch.
const Poly kU = Make({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
// Its apex (1, 2) touches the top edge of kSq02 from outside.
const Poly kTriOnEdge = Make({{0, 3}, {1, 2}, {2, 3}});
// Its first vertex lies inside the top edge of kSq02, where it enters.
const Poly kEnterAtEdge = Make({{1, 2}, {1.5, 1.5}, {3, 1.5}, {3, 3}, {1, 3}});
const Poly kSq12 = Make({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
// Every vertex on an edge of kSq02.
const Poly kDiamond = Make({{1, 0}, {2, 1}, {1, 2}, {0, 1}});
const Poly kBar = Make({{0.5, 2}, {2.5, 2}, {2.5, 2.5}, {0.5, 2.5}});

// The areas follow by hand. For kBar and kU, the shapes cover 1 and 7 and overlap in two pieces of
// 0.25, so the intersection is 0.5, the union 7.5 and the difference 6.5. For kEnterAtEdge, of
// area 2.875, the overlap with kSq02 is a trapezoid of 0.375, which leaves 6.5 for the union and
// 2.5 for the difference.
std::vector<BoolCase> Cases()
{
    return {
        {"corner intersect", kSq02, kSq13, Intersect, 1, 1, 4},
        {"corner union", kSq02, kSq13, Add, 1, 7, 8},
        {"corner difference", kSq02, kSq13, Subtract, 1, 3, 6},
        {"disjoint intersect", kUnit, kFar, Intersect, 0, 0, 0},
        {"disjoint union", kUnit, kFar, Add, 2, 2, 8},
        {"disjoint difference", kUnit, kFar, Subtract, 1, 1, 4},
        {"shared edge intersect", kUnit, kUnitRight, Intersect, 0, 0, 0},
        {"shared edge union", kUnit, kUnitRight, Add, 1, 2, 6},
        {"shared edge difference", kUnit, kUnitRight, Subtract, 1, 1, 4},
        {"hole intersect", kHole, kBig, Intersect, 1, 1, 4},
        {"hole union", kHole, kBig, Add, 1, 9, 4},
        {"hole difference", kHole, kBig, Subtract, 2, 8, -1},
        {"outer minus itself inside", kBig, kHole, Subtract, 0, 0, 0},
        {"touching hole difference", kTouchHole, kBig4, Subtract, 1, 14, 9},
        {"mixed intersect", Reversed(kSq02), kSq13, Intersect, 1, 1, 4},
        {"mixed union", kSq02, Reversed(kSq13), Add, 1, 7, 8},
        {"mixed difference", Reversed(kSq02), kSq13, Subtract, 1, 3, 6},
        {"clockwise difference", Reversed(kSq02), Reversed(kSq13), Subtract, 1, 3, 6},
        {"clockwise hole difference", Reversed(kHole), Reversed(kBig), Subtract, 2, 8, -1},
        {"same square intersect", kSq02, kSq02, Intersect, 1, 4, 4},
        {"same square union", kSq02, kSq02, Add, 1, 4, 4},
        {"same square difference", kSq02, kSq02, Subtract, 0, 0, 0},
        {"vertex touching edge intersect", kSq02, kTriOnEdge, Intersect, 0, 0, 0},
        {"vertex touching edge union", kSq02, kTriOnEdge, Add, 2, 5, 7},
        {"vertex touching edge difference", kSq02, kTriOnEdge, Subtract, 1, 1, 3},
        {"vertex entering at edge intersect", kSq02, kEnterAtEdge, Intersect, 1, 0.375, 4},
        {"vertex entering at edge union", kSq02, kEnterAtEdge, Add, 1, 6.5, -1},
        {"vertex entering at edge difference", kSq02, kEnterAtEdge, Subtract, 1, 2.5, -1},
        {"vertex touch intersect", kUnit, kSq12, Intersect, 0, 0, 0},
        {"vertex touch difference", kUnit, kSq12, Subtract, 1, 1, 4},
        {"diamond vertices on edges intersect", kDiamond, kSq02, Intersect, 1, 2, 4},
        {"diamond vertices on edges union", kDiamond, kSq02, Add, 1, 4, 4},
        {"concave intersect", kBar, kU, Intersect, 2, 0.5, 8},
        // The union encloses the notch: two pieces, cut apart through the hole.
        {"concave union", kBar, kU, Add, 2, 7.5, -1},
        {"concave difference", kBar, kU, Subtract, -1, 6.5, -1},
    };
}

// States the set rule for a single point without using the library. The default case is b minus a,
// matching RunOp.
bool Expected(zrPolygonOperation op, bool inA, bool inB)
{
    switch (op) {
        case Intersect:
            return inA && inB;
        case Add:
            return inA || inB;
        default:
            return inB && !inA;
    }
}

TEST(PolyBool, CaseTableAgainstIndependentChecks)
{
    for (const BoolCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        PolyList r;
        const int n = RunOp(r, c.a, c.b, c.op);
        ASSERT_EQ(n, r.size());
        if (c.count >= 0) {
            EXPECT_EQ(c.count, n);
        }
        double area = 0;
        int verts = 0;
        // The signed area of b gives its running direction: positive is counter-clockwise,
        // negative clockwise.
        const double bSense = Shoelace(c.b);
        for (int i = 1; i <= r.size(); ++i) {
            const Poly& p = *r[i];
            EXPECT_TRUE(Valid(p)) << "polygon " << i;
            area += Shoelace(p);
            verts += p.size();
            // A difference runs in the direction of its second operand.
            if (c.op == Subtract) {
                // The product is positive only if both areas have the same sign. With a clockwise
                // b of area -9, each piece must have a negative area too.
                EXPECT_GT(Shoelace(p) * bSense, 0) << "polygon " << i;
            }
        }
        // Clockwise results sum to a negative area, so only the magnitude is compared.
        EXPECT_NEAR(c.area, std::fabs(area), 1e-9);
        if (c.vertices >= 0) {
            EXPECT_EQ(c.vertices, verts);
        }
        // Point sampling over a grid offset off every edge line.
        for (double x = -0.4837; x < 4.5; x += 0.1371)
            for (double y = -0.4519; y < 4.5; y += 0.1293) {
                bool got = false;
                // Inside flags are combined by parity, so a point within both an outer ring and a
                // hole ring counts as outside. Two pieces that wrongly overlap also cancel here
                // and fail where the point should be covered.
                for (int i = 1; i <= r.size(); ++i) got ^= Inside(*r[i], x, y);
                ASSERT_EQ(Expected(c.op, Inside(c.a, x, y), Inside(c.b, x, y)), got) << x << "," << y;
            }
        Release(r);
    }
}

TEST(PolyBool, FewPointsAndCopies)
{
    const Poly tri = Make({{0, 0}, {1, 0}, {0, 1}});
    const Poly two = Make({{0, 0}, {1, 1}});
    PolyList r;
    // Two points enclose no area, so such an operand acts as an empty set and all three operations
    // give nothing.
    for (int op = 0; op < 3; ++op) EXPECT_EQ(0, RunOp(r, two, two, static_cast<zrPolygonOperation>(op)));
    // A union with an empty set returns the other operand with its points in their original order:
    // the second point is still (1, 0).
    ASSERT_EQ(1, zrAddPolygons(r, tri, two, 1e-9));
    ASSERT_EQ(3, r[1]->size());
    EXPECT_EQ(1.0, (*r[1])[2].x);
    Release(r);
    EXPECT_EQ(0, zrIntersectPolygons(r, tri, two, 1e-9));
    EXPECT_EQ(0, zrSubtractPolygons(r, tri, two, 1e-9));
    // The order matters: an empty set minus the triangle is empty, while the unit square minus an
    // empty set is the whole square.
    ASSERT_EQ(1, zrSubtractPolygons(r, two, kUnit, 1e-9));
    EXPECT_EQ(4, r[1]->size());
    Release(r);
    EXPECT_EQ(0, zrIntersectPolygons(r, two, kUnit, 1e-9));

    // A repeated closing point is dropped.
    const Poly closed = Make({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
    ASSERT_EQ(1, zrIntersectPolygons(r, closed, kBig, 1e-9));
    EXPECT_EQ(4, r[1]->size());
    Release(r);

    // A result list that held polygons is emptied without deleting them.
    Poly keep = kUnit;
    // keep lives on the stack, so deleting it through the list would be an error. The list is only
    // a holder of pointers here.
    r.append(&keep);
    EXPECT_EQ(0, zrIntersectPolygons(r, kUnit, kFar, 1e-9));
    EXPECT_EQ(0, r.size());
    EXPECT_EQ(4, keep.size());
}

TEST(PolyBool, RectClipAndFlatResults)
{
    PolyList r;
    ASSERT_EQ(1, zrIntersectPolygonRect(r, kHole, RectT<double>(0, 3, 3, 0), 2e-6));
    EXPECT_NEAR(1.0, std::fabs(Shoelace(*r[1])), 1e-12);
    Release(r);
    // A clockwise triangle clipped by the (counter-clockwise) rectangle.
    const Poly tri = Reversed(Make({{-1, -1}, {3, -1}, {1, 3}}));
    ASSERT_EQ(1, zrIntersectPolygonRect(r, tri, RectT<double>(0, 2, 2, 0), 2e-6));
    // The slanted sides cut two corners off the 2 by 2 square, each a triangle with legs 1 and
    // 0.5. That leaves 4 - 2 * 0.25 = 3.5.
    EXPECT_NEAR(3.5, std::fabs(Shoelace(*r[1])), 1e-9);
    EXPECT_GT(Shoelace(*r[1]), 0);  // mixed senses give counter-clockwise
    Release(r);
}

TEST(PolyBool, AddAndSubtractPolygonLists)
{
    PolyList l;
    l.append(new Poly(Make({{0, 0}, {1, 0}, {1, 1}, {0, 1}})));
    l.append(new Poly(Make({{2, 0}, {3, 0}, {3, 1}, {2, 1}})));
    l.append(new Poly(Make({{10, 0}, {11, 0}, {11, 1}, {10, 1}})));
    // The bar joins the first two squares and misses the third. The untouched square moves to the
    // front and the merged polygon goes to the end. Its area is two unit squares plus the bridge
    // from x = 1 to 2 at height 0.5, so 2.5.
    zrAddPolygon(l, Make({{0.5, 0.25}, {2.5, 0.25}, {2.5, 0.75}, {0.5, 0.75}}), 1e-9);
    ASSERT_EQ(2, l.size());
    EXPECT_EQ(10.0, (*l[1])[1].x);
    EXPECT_NEAR(2 + 1.0 * 0.5, std::fabs(Shoelace(*l[2])), 1e-9);

    // In the list form the argument is what gets cut away, unlike the two-operand call, where the
    // second operand is what remains. The square at x = 10 is covered entirely and leaves the
    // list.
    zrSubtractPolygon(l, Make({{9, -1}, {12, -1}, {12, 2}, {9, 2}}), 1e-9);
    ASSERT_EQ(1, l.size());
    EXPECT_NEAR(2.5, std::fabs(Shoelace(*l[1])), 1e-9);
    // Cutting a hole keeps the ring (two pieces), never drops it.
    zrSubtractPolygon(l, Make({{0.2, 0.4}, {0.4, 0.4}, {0.4, 0.6}, {0.2, 0.6}}), 1e-9);
    double area = 0;
    for (int i = 1; i <= l.size(); ++i) area += std::fabs(Shoelace(*l[i]));
    EXPECT_NEAR(2.5 - 0.04, area, 1e-9);
    Release(l);
}

// What cannot be computed is reported through the error record, and no
// polygon is returned for it; the list forms keep what they could not cut.
TEST(PolyBool, FailuresAreReportedNotReturned)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        Poly a, b;
    };
    const Row rows[] = {
        {"not a number in the first operand", Make({{0, 0}, {nan, 0}, {1, 1}}), kSq02},
        {"infinite coordinate in the second operand", kSq02, Make({{0, 0}, {inf, 1}, {1, 2}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(op);
            // Resetting before each operation ensures that an error seen below comes from that
            // operation and not from an earlier one.
            zrerr().reset();
            PolyList r;
            // A return of 0 also stands for a valid empty result, so a caller can tell the two
            // apart only by looking at the error record.
            EXPECT_EQ(0, RunOp(r, row.a, row.b, static_cast<zrPolygonOperation>(op)));
            EXPECT_EQ(0, r.size());
            EXPECT_NE(0, static_cast<int>(zrerr()));
            EXPECT_NE(nullptr, std::strstr(zrerr().chars(), "polygon boolean"));
            Release(r);
        }
    }
    zrerr().reset();
    PolyList l;
    l.append(new Poly(kSq02));
    // The polygon used for cutting has the bad coordinate. The list entry must survive with its
    // full area of 4, while the error is still recorded.
    zrSubtractPolygon(l, rows[0].a, 1e-9);
    ASSERT_EQ(1, l.size());
    EXPECT_NEAR(4.0, std::fabs(Shoelace(*l[1])), 1e-12);
    EXPECT_NE(0, static_cast<int>(zrerr()));
    Release(l);
    zrerr().reset();
}

// A cancelled caller gets no result from a large operation, and the
// cancellation stays in its record.
TEST(PolyBool, CancellationStopsLargeOperations)
{
    Poly a, b;
    // The outlines need to be large, since the test expects the operation to notice a cancellation
    // by itself. b is a shifted circle with a sevenfold ripple in x.
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        a.append(P2(std::cos(t), std::sin(t)));
        b.append(P2(0.3 + std::cos(t) * (1 + 0.1 * std::sin(7 * t)), std::sin(t)));
    }
    zrerr().reset();
    // The cancel state is set once, before the loop, and not renewed. Each operation must
    // therefore leave it in place for the next one as well as return nothing.
    zrerr().set(ZRERR_CANCEL, "%s", "");
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(op);
        PolyList r;
        EXPECT_EQ(0, RunOp(r, a, b, static_cast<zrPolygonOperation>(op)));
        EXPECT_EQ(0, r.size());
        EXPECT_EQ(ZRERR_CANCEL, static_cast<int>(zrerr()));
        Release(r);
    }
    zrerr().reset();
    PolyList r;
    // The same operands give one polygon once the record is reset, which shows that the zeros
    // above came from the cancellation and not from the shapes.
    EXPECT_EQ(1, RunOp(r, a, b, Intersect));
    Release(r);
}

// A union that encloses a hole comes back as pieces whose union is the
// true set: no piece covers the hole and no two pieces overlap.
TEST(PolyBool, UnionAroundAHoleHasDisjointPieces)
{
    // Two U shapes facing each other close a square hole [1,2]x[1,2].
    const Poly lower = Make({{0, 0}, {3, 0}, {3, 1.5}, {2, 1.5}, {2, 1}, {1, 1}, {1, 1.5}, {0, 1.5}});
    const Poly upper = Make({{0, 1.5}, {1, 1.5}, {1, 2}, {2, 2}, {2, 1.5}, {3, 1.5}, {3, 3}, {0, 3}});
    PolyList r;
    const int n = zrAddPolygons(r, lower, upper, 1e-9);
    // The number of pieces is left open; only their shape, total area and coverage are fixed.
    ASSERT_GE(n, 1);
    double area = 0;
    for (int i = 1; i <= r.size(); ++i) {
        EXPECT_TRUE(Valid(*r[i])) << "polygon " << i;
        // With all pieces counter-clockwise, a separate hole ring of negative area is ruled out.
        // Each U covers 4.5 - 0.5 = 4, so the sum must be 8.
        EXPECT_GT(Shoelace(*r[i]), 0) << "polygon " << i;
        area += Shoelace(*r[i]);
    }
    EXPECT_NEAR(8.0, area, 1e-12);
    // Sampling starts at 0.05 in steps of 0.1, which keeps the points away from the input edges at
    // multiples of 0.5.
    for (double x = 0.05; x < 3; x += 0.1)
        for (double y = 0.05; y < 3; y += 0.1) {
            // Holders are counted instead of combined by parity, because three overlapping pieces
            // would look like one under parity. Each point outside the hole must have exactly one
            // holder.
            int holders = 0;
            for (int i = 1; i <= r.size(); ++i) holders += Inside(*r[i], x, y) ? 1 : 0;
            const bool inHole = x > 1 && x < 2 && y > 1 && y < 2;
            ASSERT_EQ(inHole ? 0 : 1, holders) << x << "," << y;
        }
    Release(r);
}

}  // namespace
