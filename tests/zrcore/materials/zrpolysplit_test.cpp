/*
 * Splits polygons with zrSplitPolygons and checks the number, size, direction and area of the
 * pieces. Each list is filled with heap polygons from Make or Comb, changed in place by the call
 * and handed to Release at the end. The call returns true when the polygons end within the vertex
 * limit; a false result may still leave some of them split. In these tests direction 1 cuts on
 * lines of constant x and direction 0 on lines of constant y.
 */
#include "zrcore/materials/zrpolysplit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "polygon_check.h"

namespace {

using namespace polygon_check;

Poly* Make(std::initializer_list<std::pair<double, double>> pts)
{
    Poly* p = new Poly;
    for (const auto& q : pts) p->append(P2(q.first, q.second));
    return p;
}

// A comb of ten teeth: 40 vertices, counter-clockwise.
Poly* Comb()
{
    Poly* p = new Poly;
    const int teeth = 10, w = 2 * teeth - 1;
    p->append(P2(0, 0));
    p->append(P2(w, 0));
    // Walks back from right to left. With w = 19, x takes the ten values 19, 17, ..., 1; each
    // tooth adds two top vertices and each of the nine gaps two more, so 2 + 20 + 18 = 40.
    for (int x = w; x > 0; x -= 2) {
        p->append(P2(x, 3));
        p->append(P2(x - 1, 3));
        if (x - 1 > 0) {
            p->append(P2(x - 1, 1));
            p->append(P2(x - 2, 1));
        }
    }
    return p;
}

TEST(PolySplit, CombAtLimitEight)
{
    for (int dir : {1, 2}) {
        SCOPED_TRACE(dir);
        PolyList l;
        l.append(Comb());
        ASSERT_EQ(40, l[1]->size());
        const Poly original = *l[1];
        const double area = Shoelace(original);
        ASSERT_TRUE(zrSplitPolygons(l, 8, dir, 1e-3));
        double sum = 0;
        for (int i = 1; i <= l.size(); ++i) {
            EXPECT_LE(l[i]->size(), 8);
            EXPECT_GE(l[i]->size(), 3);
            EXPECT_GT(Shoelace(*l[i]), 0);  // the order of travel is kept
            sum += Shoelace(*l[i]);
        }
        EXPECT_NEAR(area, sum, 1e-9);
        // The pieces tile the comb: every sample lies in exactly one piece
        // when it lies in the comb.
        for (double x = -0.31; x < 19.5; x += 0.173)
            for (double y = -0.29; y < 3.4; y += 0.137) {
                // No sample has an integer coordinate, and the comb's edges lie on integer
                // coordinates, so none falls on its outline.
                int in = 0;
                for (int i = 1; i <= l.size(); ++i) in += Inside(*l[i], x, y);
                ASSERT_EQ(Inside(original, x, y) ? 1 : 0, in) << x << "," << y;
            }
        Release(l);
    }
    // Cuts along constant y cannot separate teeth: the comb stays whole.
    PolyList l;
    l.append(Comb());
    EXPECT_FALSE(zrSplitPolygons(l, 8, 0, 1e-3));
    ASSERT_EQ(1, l.size());
    EXPECT_EQ(40, l[1]->size());
    Release(l);
}

TEST(PolySplit, CutsThatCannotBeMade)
{
    // The hexagon has middle vertices at x = 1 on its lower and upper side. Joining them gives two
    // pieces of four vertices and area 2, while no pair of vertices allows a cut at constant y. No
    // polygon can meet a limit of 2, so it is left whole.
    struct Case {
        const char* name;
        int limit, dir;
        bool result;
        int count;
    } cases[] = {
        {"at the limit", 6, 2, true, 1},
        {"middle vertices, cut along x", 5, 1, true, 2},
        {"middle vertices, cut along y", 5, 0, false, 1},
        {"limit below three never ends", 2, 2, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyList l;
        l.append(Make({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}}));
        EXPECT_EQ(c.result, zrSplitPolygons(l, c.limit, c.dir, 1e-3));
        ASSERT_EQ(c.count, l.size());
        if (c.count == 2) {
            EXPECT_EQ(4, l[1]->size());
            EXPECT_EQ(4, l[2]->size());
            EXPECT_NEAR(2, Shoelace(*l[1]), 1e-12);
            EXPECT_NEAR(2, Shoelace(*l[2]), 1e-12);
        } else {
            EXPECT_EQ(6, l[1]->size());
        }
        Release(l);
    }
    // A plain rectangle cannot be cut; the polygons after it still are.
    PolyList l;
    l.append(Make({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    l.append(Make({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}}));
    EXPECT_FALSE(zrSplitPolygons(l, 3, 2, 1e-3));
    EXPECT_EQ(4, l[1]->size());
    EXPECT_GE(l.size(), 2);
    Release(l);
}

}  // namespace
