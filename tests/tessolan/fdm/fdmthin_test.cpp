/*
 * Checks how features of a guide that are small against the grid are found, marked on the cells
 * and cut out of them. CollectThinShapes turns a description of shapes or slices into a
 * ThinShapeSet of records and polygons; MarkCells notes in each touched cell a kind, the ids that
 * touch it and the polygons to clip by; ClipCellByPolygons then uses such a polygon list to cut
 * the cell into pieces. Polygon numbers count from 1 within the set, so they differ from shape
 * numbers as soon as a shape is not collected. Diagnostics and errors are global, so the tests
 * that look at them reset them.
 */
#include "tessolan/fdm/fdmthin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tessolan/fdm/fdmmesh.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstreambuf.h"

namespace {

// The corners run up the left side first, clockwise with y pointing up, and the first is not
// repeated at the end.
fdmPolygon Rect(double x0, double y0, double x1, double y1)
{
    return fdmPolygon{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

fdmShapeFeature Shape(const fdmPolygon& p, bool graded = false)
{
    fdmShapeFeature s;
    s.outlines.push_back(p);
    s.graded = graded;
    return s;
}

// The lines are counted from 1 and compared whole, so the text must include its closing line
// break.
bool HasDiagnostic(const char* text)
{
    const List<ZRString>& l = calcDiagnostics.getLines();
    for (int i = 1; i <= l.size(); ++i)
        if (std::string((const char*)l[i]) == text) return true;
    return false;
}

TEST(FdmThin, CollectsThinUniformShapes)
{
    struct Row {
        const char* name;
        double d;
        int wantOverX;
        bool diagnostic;
    };
    // The shape is 0.1 wide and 16 sub-samples are asked for. At a step of 0.1 a sub-sample is
    // 0.00625 and resolves it; at a step of 2 it is 0.125, wider than the shape, so the count in x
    // doubles to 32 and the diagnostic is written. The height of 5 spans many sub-samples in both
    // rows, so y stays at 16.
    const Row rows[] = {
        {"resolved", 0.1, 16, false},
        {"below one sub-sample", 2.0, 32, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        calcDiagnostics.reset();
        fdmGuideFeatures g;
        g.shapes.push_back(Shape(Rect(1, 0, 1.1, 5)));
        ThinShapeSet set;
        ASSERT_TRUE(CollectThinShapes(set, g, r.d, r.d, 16));
        ASSERT_EQ(set.thin.size(), 1u);
        EXPECT_NEAR(set.thin[0].area, 0.5, 1e-12);
        EXPECT_EQ(set.thin[0].overSampleX, r.wantOverX);
        EXPECT_EQ(set.thin[0].overSampleY, 16);
        EXPECT_EQ(set.polygons.size(), 1u);
        EXPECT_EQ(HasDiagnostic("SFoverSample too low to resolve small features\n"), r.diagnostic);
    }
    calcDiagnostics.reset();
}

TEST(FdmThin, SlicesAndLayers)
{
    fdmGuideFeatures g;
    g.width = 10;
    g.height = 4;
    // With steps of 0.5 the limit for a thin slice or layer is 1.5, the limit itself included. The
    // second slice is too wide to count, so its layers are examined instead, and 0.5 and 0.1 give
    // the other two records.
    g.slices = {{3.0 * 0.5, {0.2, 3.8}}, {8.5, {0.5, 0.1, 3.4}}};
    ThinShapeSet set;
    ASSERT_TRUE(CollectThinShapes(set, g, 0.5, 0.5, 16));
    // The thin slice (exactly 3 dx) is one record; its thin layer is not looked at.
    ASSERT_EQ(set.thin.size(), 3u);
    EXPECT_DOUBLE_EQ(set.thin[0].width, 1.5);
    // The count is doubled here although the slice spans 48 sub-samples of 0.5 / 16, unlike a
    // shape record, which keeps 16 when it is resolved.
    EXPECT_EQ(set.thin[0].overSampleX, 32);
    EXPECT_DOUBLE_EQ(set.thin[1].height, 0.5);
    EXPECT_DOUBLE_EQ(set.thin[2].height, 0.1);
    EXPECT_EQ(set.thin[2].overSampleY, 32);
}

TEST(FdmThin, ThinFeatureAtLooksAtEveryShapeAndOnlyNearby)
{
    ThinShapeSet set;
    ThinShape far;
    far.x = 10, far.y = 10, far.width = 0.05, far.height = 0.05, far.area = 0.0025;
    far.overSampleX = far.overSampleY = 16;
    ThinShape near = far;
    near.x = 0.5, near.y = 0.5, near.overSampleX = 32;
    // The distant record comes first, so a search that stopped at the first record would miss the
    // one at the cell.
    set.thin = {far, near};
    int nA = -1, nB = -1;
    double a = -1, xt = -1, yt = -1;
    EXPECT_TRUE(set.ThinFeatureAt(0.5, 0.5, 0.2, 0.2, nA, nB, a, xt, yt));
    EXPECT_EQ(nA, 32);
    EXPECT_DOUBLE_EQ(a, 0.0025);
    EXPECT_DOUBLE_EQ(xt, 0.5);
    nA = -1;
    EXPECT_FALSE(set.ThinFeatureAt(3, 3, 0.2, 0.2, nA, nB, a, xt, yt));
    // When nothing is near, the area is set to 0 but the counts keep what the caller put in, so
    // the return value has to be tested before they are used.
    EXPECT_EQ(nA, -1);
    EXPECT_EQ(a, 0);
    // A graded shape near the cell halves its counts.
    ThinShape gr = far;
    gr.x = 3, gr.y = 3, gr.width = 1, gr.height = 1, gr.overSampleX = 7, gr.overSampleY = 16;
    set.graded = {gr};
    EXPECT_TRUE(set.ThinFeatureAt(3, 3, 0.2, 0.2, nA, nB, a, xt, yt));
    // The halving is in whole numbers: 7 becomes 3 and 16 becomes 8.
    EXPECT_EQ(nA, 3);
    EXPECT_EQ(nB, 8);
    // ... but not one far away in y that merely shares the column.
    EXPECT_FALSE(set.ThinFeatureAt(3, 30, 0.2, 0.2, nA, nB, a, xt, yt));
}

TEST(FdmThin, MarkTransitions)
{
    struct Row {
        const char* name;
        int first, second;
        int idOffset;
        int wantKind;
        int wantCount;
    };
    // Each row marks one cell twice, first with id 5 and then with id 5 plus the offset; kind 6
    // stands for marks that conflict. Two marks of kind 5 with different ids conflict up to a
    // distance of 700, so 5 and 705 give 6 while 5 and 706 stay 5. Different kinds conflict even
    // under the same id, as in the last row.
    const Row rows[] = {
        {"5 then 5, id 701 away", 5, 5, 701, 5, 2},
        {"5 then 5, id 700 away", 5, 5, 700, 6, 2},
        {"2 then 2", 2, 2, 1, 2, 2},
        {"3 then 2 empties", 3, 2, 4, 6, 2},
        {"4 then 4 same id", 4, 4, 0, 4, 1},
        {"4 then 4 other id", 4, 4, 1, 6, 2},
        {"5 then 3", 5, 3, 0, 6, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CellMarkingArray a;
        a.Init(3, 3);
        a.Mark(r.first, 0, 1, 1, 5, 0);
        a.Mark(r.second, 0, 1, 1, 5 + r.idOffset, 0);
        EXPECT_EQ(a.Flag(1, 1).kind, r.wantKind);
        // The count is of different ids, not of marks: two marks under one id give 1. It still
        // counts an id that has been dropped from the cell's list, as in the row of 3 then 2.
        EXPECT_EQ(a.Flag(1, 1).count, r.wantCount);
        if (r.first == 3 && r.second == 2) {
            ASSERT_NE(a.Cell(1, 1), nullptr);
            // The kind-3 id is gone; only the conflicting mark is kept.
            EXPECT_EQ(a.Cell(1, 1)->ids, std::vector<int>{9});
        }
    }
    CellMarkingArray a;
    a.Init(2, 2);
    a.Mark(3, 1, 0, 0, 4, 0);
    a.Mark(3, 1, 0, 0, 4, 0);
    EXPECT_EQ(a.Flag(0, 0).count, 1);
    a.Mark(3, 1, -1, 0, 4, 0);  // outside: dropped
    a.Mark(3, 1, 2, 0, 4, 0);
    // Kind 1 is what a cell reads that no mark has reached, so the marks outside must not have
    // spilled into this neighbour.
    EXPECT_EQ(a.Flag(1, 0).kind, 1);
}

TEST(FdmThin, ClipCellByPolygons)
{
    struct Row {
        const char* name;
        fdmPolygon poly;
        double area, cx, cy;
        bool piece;
        double freeX, freeY;
    };
    // The cell is the unit square, given below by its centre and size. The strip leaves 1 x 0.2 of
    // it, and the triangle has its centroid at a third of its legs, 0.5 / 3 = 1/6. The half plane
    // covers both left corners, so the free corner moves from the top left to the top right.
    const Row rows[] = {
        {"strip crossing the cell", Rect(-10, 0.4, 10, 0.6), 0.2, 0.5, 0.5, true, 0, 1},
        {"half plane", Rect(-10, -10, 0.5, 10), 0.5, 0.25, 0.5, true, 1, 1},
        {"triangle corner", fdmPolygon{{0, 0}, {0, 0.5}, {0.5, 0}}, 0.125, 1.0 / 6, 1.0 / 6, true, 0, 1},
        {"far away", Rect(5, 5, 6, 6), 0, 0, 0, false, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ThinShapeSet set;
        set.polygons.push_back(r.poly);
        std::vector<ThinShape> pieces;
        double xf = -1, yf = -1;
        // The set holds one polygon, so number 7 in the list refers to nothing and must add no
        // piece.
        EXPECT_EQ(ClipCellByPolygons(set, pieces, 0.5, 0.5, 1, 1, xf, yf, {1, 7}), r.piece);
        if (!r.piece) {
            EXPECT_TRUE(pieces.empty());
            EXPECT_EQ(xf, 0);  // the top-left corner
            EXPECT_EQ(yf, 1);
            continue;
        }
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_NEAR(pieces[0].area, r.area, 1e-12);
        EXPECT_NEAR(pieces[0].x, r.cx, 1e-12);
        EXPECT_NEAR(pieces[0].y, r.cy, 1e-12);
        // The free corner is one the piece does not reach.
        EXPECT_EQ(xf, r.freeX);
        EXPECT_EQ(yf, r.freeY);
    }
}

// The pieces carry exactly the part of the cell that lies inside each
// polygon, whatever the polygon's shape: a polygon that encloses the cell
// gives the whole cell (the marks of a long slanted edge reach such cells),
// and a concave one gives the area of its intersection only.  The reference
// area is counted on a fine lattice by a point-in-polygon test, independent
// of any clipping.
TEST(FdmThin, PiecesHoldTheCellAreaInsideThePolygon)
{
    // Even-odd rule: each edge crossed by a ray from the point towards larger x flips the answer.
    // Comparing both ends with the same strict test counts a shared corner once and leaves out
    // horizontal edges, so the division never has a zero denominator.
    auto inside = [](const fdmPolygon& poly, double x, double y) {
        bool in = false;
        for (size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
            const fdmPoint &p = poly[a], &q = poly[b];
            if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
        }
        return in;
    };
    struct Row {
        const char* name;
        fdmPolygon poly;
    };
    // Expected areas can be worked out by hand: the L shape leaves 0.6 x 1 + 0.4 x 0.3 = 0.72 of
    // the cell, and the comb 0.7 x 0.9 - 0.3 x 0.7 = 0.42. The sliver leaves 0.01, just more than
    // the tolerance of 0.008, so losing it would still fail the comparison.
    const Row rows[] = {
        {"square enclosing the cell", Rect(-3, -3, 4, 4)},
        {"diamond enclosing the cell", fdmPolygon{{0.5, -2}, {3, 0.5}, {0.5, 3}, {-2, 0.5}}},
        {"long slanted wedge over the cell", fdmPolygon{{-5, -1}, {6, -1}, {6, 1.3}}},
        {"L shape with its notch in the cell", fdmPolygon{{-1, -1}, {2, -1}, {2, 0.3}, {0.6, 0.3}, {0.6, 2}, {-1, 2}}},
        {"comb reaching in twice",
         fdmPolygon{{0.1, -1}, {0.3, -1}, {0.3, 0.7}, {0.6, 0.7}, {0.6, -1}, {0.8, -1}, {0.8, 0.9}, {0.1, 0.9}}},
        {"thin sliver across", fdmPolygon{{-1, 0.49}, {2, 0.52}, {2, 0.53}, {-1, 0.5}}},
    };
    const int n = 1000;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int count = 0;
        // The points sit in the middle of the lattice squares, from 0.0005 to 0.9995, so none lies
        // on the border of the cell.
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) count += inside(r.poly, (a + 0.5) / n, (b + 0.5) / n);
        const double expected = double(count) / (double(n) * n);
        ThinShapeSet set;
        set.polygons.push_back(r.poly);
        std::vector<ThinShape> pieces;
        double xf = -1, yf = -1;
        const bool any = ClipCellByPolygons(set, pieces, 0.5, 0.5, 1, 1, xf, yf, {1});
        ASSERT_EQ(any, expected > 0);
        double area = 0;
        // The number of pieces is left open, since only their sum has to match the intersection.
        for (const ThinShape& s : pieces) area += s.area;
        // The lattice counts whole points along the polygon's edges: within
        // a few edge lengths of 1/n.
        EXPECT_NEAR(area, expected, 8.0 / n);
        // A polygon that encloses the cell cuts nothing off, so its area must be 1 to rounding and
        // not merely within the lattice's tolerance.
        if (expected > 0.999) {
            EXPECT_NEAR(area, 1.0, 1e-12);
        }
    }
}

// Two shapes side by side: a cell crossed only by the second shape's edge
// must never be clipped by the first shape's polygon.
TEST(FdmThin, TwoShapesKeepPolygonAndShapeIdsApart)
{
    fdmMesh m;
    m.Setup(20, 20, 2, 2, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    fdmGuideFeatures g;
    g.width = g.height = 2;
    // Shape 1 thin (collected, polygon 1), shape 2 thick (marked by its edges).
    g.shapes.push_back(Shape(Rect(0.2, 0.2, 0.31, 1.8)));
    g.shapes.push_back(Shape(Rect(1.0, 0.5, 1.8, 1.5)));
    ThinShapeSet set;
    ASSERT_TRUE(CollectThinShapes(set, g, m.dx, m.dy, 16));
    // Only shape 1 gets a polygon. Shape 2 has id 2 among the shapes but no polygon number, which
    // is what the checks below keep apart.
    ASSERT_EQ(set.polygons.size(), 1u);
    CellMarkingArray marks[3];
    for (auto& a : marks) a.Init(m.nx, m.ny);
    MarkCells(m, g, marks, set);
    // A cell on shape 2's left edge: marked by shape 2 (id 2), no polygon.
    const int i = m.XNearestIndex(1.0, 3), j = m.YNearestIndex(1.0, 3);
    // The third marking array goes with the positions computed with 3; index and array must be
    // taken from the same one.
    const CellMarking* c = marks[2].Cell(i, j);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(marks[2].Flag(i, j).kind, 5);
    EXPECT_EQ(c->ids, std::vector<int>{2});
    EXPECT_TRUE(c->polygons.empty());
    std::vector<ThinShape> pieces;
    double xf, yf;
    // An empty polygon list gives no piece, even though the set does hold shape 1's polygon.
    EXPECT_FALSE(ClipCellByPolygons(set, pieces, m.XPos(i, 3), m.YPos(j, 3), m.dx, m.dy, xf, yf, c->polygons));
    // A cell on shape 1's outline carries polygon 1.
    const int i1 = m.XNearestIndex(0.2, 3), j1 = m.YNearestIndex(1.0, 3);
    const CellMarking* c1 = marks[2].Cell(i1, j1);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(marks[2].Flag(i1, j1).kind, 3);
    EXPECT_EQ(c1->polygons, std::vector<int>{1});
}

TEST(FdmThin, SubShapesAfterTheFirstAreMarked)
{
    fdmMesh m;
    m.Setup(20, 20, 2, 2, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    fdmGuideFeatures g;
    g.width = g.height = 2;
    fdmShapeFeature holes;
    // Both outlines belong to one shape, so the edges of the second must carry the same id 2 as
    // those of the first.
    holes.outlines = {Rect(0.2, 0.2, 0.8, 0.8), Rect(1.2, 1.2, 1.8, 1.8)};
    g.shapes.push_back(Shape(Rect(0.05, 0.05, 0.15, 0.15)));  // a thin shape first
    g.shapes.push_back(holes);
    ThinShapeSet set;
    ASSERT_TRUE(CollectThinShapes(set, g, m.dx, m.dy, 16));
    CellMarkingArray marks[3];
    for (auto& a : marks) a.Init(m.nx, m.ny);
    MarkCells(m, g, marks, set);
    const int i = m.XNearestIndex(1.2, 3), j = m.YNearestIndex(1.5, 3);
    // The point (1.2, 1.5) is on the left edge of the second outline, and an edge parallel to an
    // axis gives kind 5.
    EXPECT_EQ(marks[2].Flag(i, j).kind, 5);
    ASSERT_NE(marks[2].Cell(i, j), nullptr);
    EXPECT_EQ(marks[2].Cell(i, j)->ids, std::vector<int>{2});
    // A slanted edge gives kind 4.
    fdmGuideFeatures t;
    t.shapes.push_back(Shape(fdmPolygon{{0.2, 0.2}, {1.0, 1.8}, {1.8, 0.2}}));
    CellMarkingArray tm[3];
    for (auto& a : tm) a.Init(m.nx, m.ny);
    MarkCells(m, t, tm, set);
    // The first edge rises from (0.2, 0.2) to (1.0, 1.8), so (0.6, 1.0) is its midpoint.
    const int it = m.XNearestIndex(0.6, 3), jt = m.YNearestIndex(1.0, 3);
    EXPECT_EQ(tm[2].Flag(it, jt).kind, 4);
}

TEST(FdmThin, LayerInterfacesCarryTheirOwnIds)
{
    fdmMesh m;
    m.Setup(20, 20, 2, 2, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    fdmGuideFeatures g;
    g.width = g.height = 2;
    // The layers meet at 0.5 and 0.5 + 0.7 = 1.2, which get the ids 1000 and 1001. The single
    // slice fills the whole width, so column 5 stands for any column well inside.
    g.slices = {{2.0, {0.5, 0.7, 0.8}}};
    ThinShapeSet set;
    CellMarkingArray marks[3];
    for (auto& a : marks) a.Init(m.nx, m.ny);
    MarkCells(m, g, marks, set);
    // Each of the three arrays is checked with row indices computed for its own positions, since
    // the nearest index can differ between them.
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        const int r1 = m.YNearestIndex(0.5, p), r2 = m.YNearestIndex(1.2, p);
        ASSERT_NE(marks[p - 1].Cell(5, r1), nullptr);
        ASSERT_NE(marks[p - 1].Cell(5, r2), nullptr);
        EXPECT_EQ(marks[p - 1].Cell(5, r1)->ids, std::vector<int>{1000});
        EXPECT_EQ(marks[p - 1].Cell(5, r2)->ids, std::vector<int>{1001});
    }
}

TEST(FdmThin, OversizedDescriptionsAreRefused)
{
    zrerr().reset();
    fdmGuideFeatures g;
    // One feature more than the limit is refused for its number alone, as the added shapes have no
    // outlines.
    g.shapes.resize(fdmMaxFeatures + 1);
    ThinShapeSet set;
    EXPECT_FALSE(CollectThinShapes(set, g, 0.1, 0.1, 16));
    EXPECT_NE(int(zrerr()), 0);
    // The error stays set until it is reset, so it is cleared before the next refusal and again at
    // the end, where later tests would otherwise find it.
    zrerr().reset();
    fdmGuideFeatures n;
    // A corner that is not a number makes the whole description fail, even as the only bad value
    // in it.
    n.shapes.push_back(Shape(Rect(0, 0, NAN, 1)));
    EXPECT_FALSE(CollectThinShapes(set, n, 0.1, 0.1, 16));
    zrerr().reset();
}

}  // namespace
