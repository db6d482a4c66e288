// Holey fibres: lattice numbering against the hexagonal geometry, outlines
// and areas against independent formulas, point sampling of bulk and holes,
// the definition text with its overrides read back, and damaged texts.
#include "tessolan/waveguides/mwgholeyfibre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "tessolan/waveguides/mwguide.h"
#include "zrcore/base/zrerror.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Area of the regular n-gon inscribed in a circle of radius r.
double InscribedArea(int n, double r) { return 0.5 * n * r * r * std::sin(2 * kPi / n); }

// The result is signed: positive for a counter-clockwise outline, negative for a clockwise one. An
// empty outline skips the loop and gives 0.
double Shoelace(const Array1d<PointT<double>>& o)
{
    double a = 0;
    // The array's first index need not be 0 or 1, so points are addressed from its lower bound.
    const int lb = o.get_lbd(), n = o.get_dim();
    for (int k = 0; k < n; ++k) {
        const auto& p = o[lb + k];
        // The modulo joins the last point back to the first, closing the polygon.
        const auto& q = o[lb + (k + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Fixture for tests that work on a bare fibre object or on one guide, without a project. The error
// object and the syntax error flag outlive a single test, so both are cleared before each one.
class HoleyFibre : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
    }
    void TearDown() override { zrerr().reset(); }
    // A fibre parsed from its definition text in the guide's name space.
    bool Parse(MWGHoleyFibre& f, const std::string& text)
    {
        // The parser reports a count through this reference. The tests need just the sign of the
        // return value, where a result of 0 or less means the text was refused.
        int count = 0;
        return f.ParseString(&space, text.c_str(), count) > 0;
    }
    zrNameSpace space;  // expressions need one; outlives every fibre
    MWGuide guide;
};

// Holes are numbered ring by ring from the innermost ring outwards, and the centre hole comes
// last. With n rings the centre is therefore hole 3n(n+1)+1, which is 7 for one ring and 1 for
// none.
TEST_F(HoleyFibre, HolesLieOnTheHexagonalLattice)
{
    struct Row {
        const char* name;
        int rings, hole;
        double x, y;  // in lattice periods
    } rows[] = {
        {"first hole of ring 1", 1, 1, 1, 0},
        {"second hole of ring 1", 1, 2, 0.5, std::sqrt(3.0) / 2},
        {"centre of one ring", 1, 7, 0, 0},
        {"first hole of ring 2", 2, 7, 2, 0},
        {"last hole of ring 2", 2, 18, 1.5, -std::sqrt(3.0) / 2},
        {"no rings: the centre only", 0, 1, 0, 0},
        {"negative rings act as none", -2, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MWGHoleyFibre f;
        f.numrings = row.rings;
        // The placement is written directly because the fibre is in no guide here. A centre that
        // ignored it would miss the checks below by (1, -2).
        f.placement.x = 1.0;
        f.placement.y = -2.0;
        PointT<double> c;
        ASSERT_TRUE(f.GetHoleCentrePosition(row.hole, c));
        // 0.3 is the default lattice period. Hole 7 of two rings, for example, is expected at x =
        // 1 + 0.3 * 2 = 1.6.
        EXPECT_NEAR(c.x, 1.0 + 0.3 * row.x, 1e-12);
        EXPECT_NEAR(c.y, -2.0 + 0.3 * row.y, 1e-12);
    }
    // Every hole of four rings sits at a distinct lattice site: all
    // neighbours exactly one period apart, ring k on the hexagon of "radius"
    // k (hexagonal distance), and the count 3n(n+1)+1.
    MWGHoleyFibre f;
    f.numrings = 4;
    ASSERT_EQ(f.NumHoles(), 61);
    // Sub-shape 1 is the bulk and hole h is sub-shape h + 1, so 61 holes make 62 sub-shapes.
    ASSERT_EQ(f.GetNumSubShapes(), 62);
    // One slot more than there are holes lets the hole number serve as the index. Slot 0 holds no
    // hole and serves as the output of the refused call at the end.
    std::vector<PointT<double>> c(62);
    for (int h = 1; h <= 61; ++h) ASSERT_TRUE(f.GetHoleCentrePosition(h, c[size_t(h)]));
    double dmin = 1e9;
    for (int i = 1; i <= 61; ++i)
        for (int j = i + 1; j <= 61; ++j)
            dmin = std::min(dmin, std::hypot(c[size_t(i)].x - c[size_t(j)].x, c[size_t(i)].y - c[size_t(j)].y));
    EXPECT_NEAR(dmin, 0.3, 1e-12);
    // Ring k holds 6k holes, numbered 3k(k-1)+1 to 3k(k+1): 1 to 6 for k = 1 and 7 to 18 for k =
    // 2. The centre, hole 61, belongs to no ring and is left out.
    for (int k = 1; k <= 4; ++k)
        for (int h = 3 * k * (k - 1) + 1; h <= 3 * k * (k + 1); ++h) {
            // lattice coordinates (a, b) with x = a + b/2, y = b*sqrt(3)/2
            const double b = c[size_t(h)].y / 0.3 / (std::sqrt(3.0) / 2), a = c[size_t(h)].x / 0.3 - b / 2;
            // Rounding gives the nearest lattice site. The two checks that follow prove the hole
            // really lies on it, so the ring test can then use exact whole numbers.
            const double ra = std::round(a), rb = std::round(b);
            EXPECT_NEAR(a, ra, 1e-9);
            EXPECT_NEAR(b, rb, 1e-9);
            // Number of lattice steps from the centre. Hole 18 at (1.5, -sqrt(3)/2) periods has b
            // = -1 and a = 2, so the largest of 2, 1 and |2 - 1| is 2, its ring.
            const double hex = std::max({std::fabs(ra), std::fabs(rb), std::fabs(ra + rb)});
            EXPECT_EQ(hex, k) << "hole " << h;
        }
    EXPECT_FALSE(f.GetHoleCentrePosition(62, c[0]));
    EXPECT_TRUE(zrerr());
    EXPECT_NE(std::strstr(zrerr().chars(), "Invalid hole index"), nullptr);
}

// The area is checked against the polygons as they are drawn, not against ideal circles, which is
// why a tolerance of 1e-12 can hold. The default three rings give 3 * 3 * 4 + 1 = 37 holes.
TEST_F(HoleyFibre, DefaultFibreAreaIsTheBulkLessItsHoles)
{
    MWGHoleyFibre f;
    // 180-gon bulk of radius 2 less 37 holes drawn as 100-gons of radius 0.1
    const double expected = InscribedArea(180, 2.0) - 37 * InscribedArea(100, 0.1);
    EXPECT_NEAR(f.GetArea(), expected, 1e-12);
    // the same from the outlines by the shoelace formula
    double shoelace = 0;
    for (int i = 1; i <= f.GetNumSubShapes(); ++i) {
        Array1d<PointT<double>> o;
        // The 120 passed here does not set the number of vertices for this fibre: the expected
        // area rests on 180 for the bulk and 100 for a hole.
        ASSERT_TRUE(f.GetSubShapeOutline(i, o, 120));
        // Bulk and holes are both traced counter-clockwise, so each shoelace area is positive and
        // the holes have to be subtracted explicitly.
        shoelace += (i == 1 ? 1 : -1) * Shoelace(o);
    }
    EXPECT_NEAR(shoelace, expected, 1e-12);
    // Rectangular bulk with every hole removed: the rectangle's area.
    MWGHoleyFibre r;
    // A cladding radius of 0 selects the rectangular bulk, whose size follows from the lattice
    // instead.
    r.claddingradius = 0.0;
    r.numrings = 1;
    for (int h = 1; h <= 7; ++h) {
        auto* o = new MWGHoleOverride;
        o->holeindex = h;
        o->holeremoved = true;
        r.holeoverrides.append(o);
    }
    double w = 0, h = 0;
    r.getSize(w, h);
    // Margin 0.5, hole radius 0.1 and one period 0.3 on either side give a width of 1.8. The top
    // row of holes lies only 0.3 * sqrt(3)/2 above the centre, so the height is smaller, about
    // 1.72. Removed holes still count towards this size.
    EXPECT_NEAR(w, 2 * (0.5 + 0.1 + 0.3), 1e-12);
    EXPECT_NEAR(h, 2 * (0.5 + 0.1 + 0.3 * std::sqrt(3.0) / 2), 1e-12);
    EXPECT_NEAR(r.GetArea(), w * h, 1e-12);
}

TEST_F(HoleyFibre, SampledFibreCoversTheAnalyticAreas)
{
    // A default fibre centred in a 5 x 5 window, sampled on 1001^2 points:
    // the bulk index 1.45 covers pi(R^2 - 37 r^2), the holes (index 1)
    // cover 37 pi r^2 of the circle, vacuum outside.
    auto* f = new MWGHoleyFibre;
    f->xposn = 2.5;
    f->yposn = 2.5;
    guide.width = 5.0;
    guide.height = 5.0;
    guide.AppendShape(f);
    // Both forms of Prepare run before the sampling, after the shape and the window size are set.
    // A change to either of those would have to come before these calls.
    guide.Prepare(true, 0);
    guide.Prepare(1.55, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    wgGetRixWorkSp ws;
    wgRegion r;
    const int n = 1001;
    long bulk = 0, hole = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The points include both window edges, so 1001 of them are 0.005 apart.
            const double x = 5.0 * i / (n - 1), y = 5.0 * j / (n - 1);
            guide.GetRegionAt(r, x, y, ws);
            // Holes and the surroundings both have index 1, so the permittivity cannot tell them
            // apart. A point that is not bulk counts as a hole just when it lies within the
            // fibre's radius of 2.
            const bool inCircle = std::hypot(x - 2.5, y - 2.5) <= 2;
            // The region holds permittivities, the squares of the indices, so bulk is recognised
            // by 1.45 * 1.45 = 2.1025.
            if (std::abs(r.eps.xx - 1.45 * 1.45) < 1e-12)
                ++bulk;
            else if (inCircle)
                ++hole;
        }
    // The workspace was passed to each GetRegionAt call, so it is released through the same guide
    // once the sampling is over.
    guide.FreeWorkSpace(ws);
    const double cells = double(n) * n, window = 25;
    // Expected shares of the window are about 0.456 for the bulk and 0.0465 for the holes. The
    // tolerance allows for sample points falling on one side or the other of the curved edges.
    EXPECT_NEAR(bulk / cells, kPi * (4 - 37 * 0.01) / window, 1e-3);
    EXPECT_NEAR(hole / cells, kPi * 37 * 0.01 / window, 1e-3);
}

TEST_F(HoleyFibre, OverridesMoveResizeAndRemoveHoles)
{
    MWGHoleyFibre f;
    f.numrings = 1;
    // Arguments left at 0 mean no change: a radius of 0 keeps the fibre's own radius, and an
    // offset of 0 keeps the lattice position.
    auto add = [&f](int h, bool removed, double r, double dx) {
        auto* o = new MWGHoleOverride;
        o->holeindex = h;
        o->holeremoved = removed;
        o->holeradius = r;
        o->holeoffsetx = dx;
        f.holeoverrides.append(o);
    };
    add(1, false, 0, 0.1);   // moved, radius kept
    add(2, true, 0, 0);      // removed
    add(1, true, 0, 0);      // a second override of hole 1 does not count
    add(4, false, 0.05, 0);  // smaller
    // FindHoleAt answers with the hole number, or 0 for bulk and for points outside the fibre.
    // Hole 1 moves from x = 0.3 to 0.4 and so covers 0.3 to 0.5, which leaves x = 0.21, inside its
    // old circle, as bulk.
    struct Row {
        const char* name;
        double x, y;
        int hole;
    } rows[] = {
        {"moved hole at its new centre", 0.4, 0, 1},
        {"moved hole's old centre is bulk", 0.21, 0, 0},
        {"removed hole is bulk", 0.15, 0.3 * std::sqrt(3.0) / 2, 0},
        {"untouched hole", -0.15, 0.3 * std::sqrt(3.0) / 2, 3},
        {"shrunk hole beyond its new radius", -0.3 + 0.07, 0, 0},
        {"shrunk hole within its new radius", -0.3 + 0.04, 0, 4},
        {"centre hole", 0.05, 0.05, 7},
        {"outside the bulk", 3, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(f.FindHoleAt(PointT<double>(row.x, row.y)), row.hole);
    }
    // A removed hole is found within an ellipse around its place.
    EXPECT_EQ(f.FindHoleAt(PointT<double>(0.16, 0.26), 0.05, 0.05), 2);
    Array1d<PointT<double>> o;
    // Sub-shape 3 is hole 2. Asking for the outline of a removed hole succeeds with no points,
    // while CreateSubShape returns null for it, so callers must handle both.
    ASSERT_TRUE(f.GetSubShapeOutline(3, o, 120));
    EXPECT_EQ(o.get_dim(), 0);
    double x = 0, y = 0;
    CStensor eps;
    EXPECT_EQ(f.CreateSubShape(3, x, y, eps), nullptr);
    // The caller owns the returned shape. Sub-shape 2 is hole 1, and its centre comes back through
    // x and y as 0.3 + 0.1 = 0.4.
    std::unique_ptr<ZRShape> moved(f.CreateSubShape(2, x, y, eps));
    ASSERT_TRUE(moved);
    EXPECT_NEAR(x, 0.4, 1e-12);
    double w = 0, h = 0;
    moved->getSize(w, h);
    EXPECT_NEAR(w, 0.2, 1e-12);
    EXPECT_NEAR(eps.xx.real(), 1.0, 1e-12);
    // holes 1, 3, 5, 6, 7 of radius 0.1, hole 4 of 0.05, hole 2 gone
    const double expected = InscribedArea(180, 2) - 5 * InscribedArea(100, 0.1) - InscribedArea(100, 0.05);
    EXPECT_NEAR(f.GetArea(), expected, 1e-12);
}

TEST_F(HoleyFibre, HollowCoreHasAWallOfBulkMaterial)
{
    MWGHoleyFibre f;
    f.hollowcorewallthickness = 0.05;
    f.holerix = 1.2;
    // The wall takes one sub-shape of its own before the core: bulk 1, ring holes 2 to 37, wall
    // 38, core 39. Without a wall the centre hole would be sub-shape 38.
    ASSERT_EQ(f.GetNumSubShapes(), 39);
    struct Row {
        const char* name;
        int sub;
        double radius, epsxx;
    } rows[] = {
        {"wall", 38, 0.15, 1.45 * 1.45},
        {"core", 39, 0.1, 1.2 * 1.2},
    };
    // Preparing comes after the hole index is changed and before the permittivities are read from
    // the sub-shapes.
    f.Prepare(1.0, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The position starts away from the expected 0, so a call that failed to write it would be
        // noticed.
        double x = 1, y = 1;
        CStensor eps;
        std::unique_ptr<ZRShape> s(f.CreateSubShape(row.sub, x, y, eps));
        ASSERT_TRUE(s);
        double w = 0, h = 0;
        s->getSize(w, h);
        // The wall is measured by its outer radius, the hole radius plus the thickness: 0.1 + 0.05
        // = 0.15. Its width is thus 0.3, against 0.2 for the core.
        EXPECT_NEAR(w, 2 * row.radius, 1e-12);
        EXPECT_NEAR(x, 0, 1e-12);
        EXPECT_NEAR(y, 0, 1e-12);
        EXPECT_NEAR(eps.xx.real(), row.epsxx, 1e-12);
    }
    // Hole numbers do not shift with the wall: the centre is still hole 37, although its sub-shape
    // index is now 39.
    EXPECT_EQ(f.FindHoleAt(PointT<double>(0.09, 0)), 37);
    EXPECT_EQ(f.FindHoleAt(PointT<double>(0.12, 0)), 0);  // in the wall
    double x = 0, y = 0;
    CStensor eps;
    // One past the last sub-shape. Unlike a removed hole, which also gives null, an index out of
    // range must leave an error.
    EXPECT_EQ(f.CreateSubShape(40, x, y, eps), nullptr);
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::strstr(zrerr().chars(), "Invalid subshape index"), nullptr);
}

TEST_F(HoleyFibre, PolygonHoles)
{
    // The polygon resolution is held between 3 and 255. A rounding resolution of 4 puts 4
    // segments, so 5 points, on each corner: 6 * 5 = 30 for the hexagon. A 100-gon would need 500
    // points that way and drops to 2 a corner.
    struct Row {
        const char* name;
        int resolution;
        bool rounding;
        int roundingResolution;
        int points;
    } rows[] = {
        {"resolution 1 gives triangles", 1, false, 5, 3},
        {"resolution 2 gives triangles", 2, false, 5, 3},
        {"hexagon", 6, false, 5, 6},
        {"resolution 1000 gives 255-gons", 1000, false, 5, 255},
        {"rounded hexagon, 5 points a corner", 6, true, 4, 30},
        {"rounded 100-gon keeps 2 points a corner", 100, true, 4, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MWGHoleyFibre f;
        // With no rings the centre hole is the sole hole, sub-shape 2, and it sits at the origin.
        // The distances of its points from (0, 0) can then be compared with the radius directly.
        f.numrings = 0;
        f.holepolygonresolution = row.resolution;
        f.cornerrounding = row.rounding;
        f.roundingresolution = row.roundingResolution;
        Array1d<PointT<double>> o;
        ASSERT_TRUE(f.GetSubShapeOutline(2, o, 120));
        ASSERT_EQ(o.get_dim(), row.points);
        double rmax = 0;
        for (int k = o.get_lbd(); k <= o.get_ubd(); ++k) rmax = std::max(rmax, std::hypot(o[k].x, o[k].y));
        // Rounding may cut corners inwards but must not push a point beyond the hole's radius.
        EXPECT_LE(rmax, 0.1 + 1e-12);
        EXPECT_GT(Shoelace(o), 0);  // counter-clockwise
        // Rounding changes both the area and the first point, so these exact checks hold for sharp
        // corners alone.
        if (!row.rounding) {
            const int p = row.points;
            EXPECT_NEAR(Shoelace(o), InscribedArea(p, 0.1), 1e-12);
            EXPECT_NEAR(o[o.get_lbd()].y, 0.1, 1e-12);  // first vertex at the top
        }
    }
    // A rounding diameter beyond 1.6 radii is limited to it.
    auto outline = [](double D) {
        MWGHoleyFibre f;
        f.numrings = 0;
        f.holepolygonresolution = 4;
        f.cornerrounding = true;
        f.roundingresolution = 4;
        f.roundingdiameter = D;
        Array1d<PointT<double>> o;
        EXPECT_TRUE(f.GetSubShapeOutline(2, o, 120));
        return o;
    };
    // The hole radius is 0.1, so the limit is 0.16. A diameter of 1.0 must give the same outline
    // as 0.16, and the 0.15 outline shows that the diameter has an effect below the limit.
    const Array1d<PointT<double>> big = outline(1.0), limit = outline(0.16), less = outline(0.15);
    // Four corners of 5 points each.
    ASSERT_EQ(big.get_dim(), 20);
    double same = 0, differs = 0;
    for (int k = big.get_lbd(); k <= big.get_ubd(); ++k) {
        same = std::max(same, std::hypot(big[k].x - limit[k].x, big[k].y - limit[k].y));
        differs = std::max(differs, std::hypot(big[k].x - less[k].x, big[k].y - less[k].y));
    }
    EXPECT_LT(same, 1e-15);
    EXPECT_GT(differs, 1e-4);
}

TEST_F(HoleyFibre, DefinitionTextReadsBack)
{
    // Expressions stand in double quotes so that their commas and brackets do not split the
    // parameter list. The last number before the HOLE entries is their count. A HOLE starts with
    // the hole number, the removed flag and the radius.
    struct Row {
        const char* name;
        std::string text;
        int overrides;
    } rows[] = {
        {"default", "HOLEYFIBRE(0,1,0,0.1,0.3,3,2,0.5,0,0,5,0.05,0,0.08,0 )", 0},
        {"expressions with commas and brackets",
         "HOLEYFIBRE(0,\"max(1.0,1.1)\",0,\"sqrt(0.01)\",0.3,2,0,0.5,6,1,4,0.05,\"min(0.1,0.2)\",0.08,2 , "
         "HOLE(1,0,\"max(0.02,0.03)\",0.05,0), HOLE(3,1,0,\"(0.1)\",0))",
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MWGHoleyFibre f;
        ASSERT_TRUE(Parse(f, row.text)) << zrerr().chars();
        ASSERT_EQ(f.holeoverrides.size(), row.overrides);
        MWGHoleyFibre g;
        // The written text is compared with a second writing, not with the input, whose spacing
        // may differ. What must hold is that writing, reading and writing again changes nothing.
        const std::string written = f.getDefString().Chars();
        ASSERT_TRUE(Parse(g, written)) << written;
        EXPECT_EQ(std::string(g.getDefString().Chars()), written);
        EXPECT_TRUE(g.GetShapeCheckSum(0) == f.GetShapeCheckSum(0));
    }
    MWGHoleyFibre f;
    ASSERT_TRUE(Parse(f, rows[1].text));
    EXPECT_DOUBLE_EQ(f.holerix.GetValue(), 1.1);
    EXPECT_DOUBLE_EQ(f.holeradius.GetValue(), 0.1);
    EXPECT_DOUBLE_EQ(f.hollowcorewallthickness.GetValue(), 0.1);
    EXPECT_TRUE(f.cornerrounding);
    // The override list counts from 1, so this is the first HOLE entry, with max(0.02, 0.03) as
    // its radius.
    EXPECT_DOUBLE_EQ(f.holeoverrides[1]->holeradius.GetValue(), 0.03);
    EXPECT_TRUE(f.holeoverrides[2]->holeremoved);
    EXPECT_EQ(f.holeoverrides[2]->holeindex, 3);
    EXPECT_FALSE(GetSyntaxErrFlag());
}

TEST_F(HoleyFibre, SixHundredOverridesSurviveAGuideRoundTrip)
{
    auto* f = new MWGHoleyFibre;
    f->numrings = 14;  // 631 holes
    // Removal, radius and offsets follow different patterns of h, so an entry that was lost,
    // repeated or swapped would show up in the values read back.
    for (int h = 1; h <= 600; ++h) {
        auto* o = new MWGHoleOverride;
        o->holeindex = h;
        o->holeremoved = h % 7 == 0;
        o->holeradius = 0.05 + 1e-4 * h;
        o->holeoffsetx = 1e-3 * (h % 11);
        o->holeoffsety = -1e-3 * (h % 5);
        f->holeoverrides.append(o);
    }
    f->xposn = 5.0;
    f->yposn = 5.0;
    guide.AppendShape(f);
    guide.Prepare(true, 0);
    TextBlock out;
    guide.WriteTB(out, "db.mat");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    MWGuide back;
    TextBlock in;
    // Reading starts from the written characters in a fresh block, so nothing of the first guide's
    // objects can help the second.
    ASSERT_TRUE(in.LoadBlock(out.getText()));
    ZRString db;
    ASSERT_TRUE(back.ReadTB(in, db)) << zrerr().chars();
    ASSERT_EQ(back.nShapes(), 1);
    auto* g = dynamic_cast<MWGHoleyFibre*>(back.GetShape(1));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->holeoverrides.size(), 600);
    // The first entry, a removed one, one from the middle and the last. Entry 299, for example,
    // must have radius 0.05 + 0.0299 = 0.0799 and y offset -0.004, as 299 % 5 is 4.
    for (int i : {1, 7, 299, 600}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g->holeoverrides[i]->holeindex, i);
        EXPECT_EQ(g->holeoverrides[i]->holeremoved, i % 7 == 0);
        EXPECT_NEAR(g->holeoverrides[i]->holeradius.GetValue(), 0.05 + 1e-4 * i, 1e-12);
        EXPECT_NEAR(g->holeoverrides[i]->holeoffsety.GetValue(), -1e-3 * (i % 5), 1e-12);
    }
    // The structure read once is saved and read again, and must come back
    // identical.
    TextBlock out2;
    back.WriteTB(out2, "db.mat");
    EXPECT_STREQ(out2.getText(), out.getText());
    MWGuide again;
    TextBlock in2;
    ASSERT_TRUE(in2.LoadBlock(out2.getText()));
    ASSERT_TRUE(again.ReadTB(in2, db)) << zrerr().chars();
    EXPECT_TRUE(again.GetCheckSum(5, nullptr) == back.GetCheckSum(5, nullptr));
    EXPECT_FALSE(GetSyntaxErrFlag());
}

TEST_F(HoleyFibre, DamagedTextsAreRefusedAndChangeNothing)
{
    // The first fourteen parameters, all readable, so a row built on it fails through its override
    // count or its HOLE entries. Its hole index of 1.2 differs from the default 1, so a fibre
    // changed before the refusal would be noticed.
    const std::string head = "HOLEYFIBRE(0,1.2,0,0.1,0.3,3,2,0.5,0,0,5,0.05,0,0.08,";
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"corrupt huge override count", head + "2000000000 , HOLE(1,0,0,0,0))"},
        {"count beyond the overrides", head + "3 , HOLE(1,0,0,0,0), HOLE(2,0,0,0,0))"},
        {"overrides beyond the count", head + "1 , HOLE(1,0,0,0,0), HOLE(2,0,0,0,0))"},
        {"override that does not read", head + "1 , HOLE(1,0,abc,0,0))"},
        {"not a HOLE", head + "1 , HOLX(1,0,0,0,0))"},
        {"short override", head + "1 , HOLE(1,0,0))"},
        {"negative count", head + "-1 )"},
        {"parameter that does not read", "HOLEYFIBRE(0,1.2,0,zz,0.3,3,2,0.5,0,0,5,0.05,0,0.08,0 )"},
        {"too few parameters", "HOLEYFIBRE(0,1.2,0,0.1)"},
        {"unbalanced brackets", head + "1 , HOLE(1,0,0,0,0)"},
        {"rings beyond the bound", "HOLEYFIBRE(0,1.2,0,0.1,0.3,5000,2,0.5,0,0,5,0.05,0,0.08,0 )"},
        {"wrong name", "HOLEYFIBER(0,1.2,0,0.1,0.3,3,2,0.5,0,0,5,0.05,0,0.08,0 )"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A refused text may leave an error behind, so each row starts without the one before it.
        zrerr().reset();
        MWGHoleyFibre f;
        const std::string before = f.getDefString().Chars();
        EXPECT_FALSE(Parse(f, row.text));
        EXPECT_EQ(std::string(f.getDefString().Chars()), before);
    }
    // A shape line with a damaged fibre stops the list there, naming it.
    ResetSyntaxErrFlag();
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock(("begin <mwgshape_list(1.7)>\n"
                             "  \"5\"@OC \"5\"@OC 0 RECTANGLE(1,1) 0 0 OPQ(3.5 0) 0\n"
                             "  \"5\"@OC \"5\"@OC 0 " +
                             rows[0].text + " 0 0 OPQ(1.45 0) 0\n" +
                             "  \"5\"@OC \"5\"@OC 0 RECTANGLE(2,2) 0 0 OPQ(3.5 0) 0\nend\n")
                                .c_str()));
    ASSERT_TRUE(b.StartRead(MWGuide::getShapeListSignature(), false));
    List<MWGShape*> list;
    MWGuide::ReadShapeList(guide.GetNameSpace(), list, b);
    // The rectangle before the damaged line is kept. The sound one after it is not read, so the
    // list ends at one shape.
    EXPECT_EQ(list.size(), 1);
    EXPECT_TRUE(GetSyntaxErrFlag());
    // The shapes were read into a plain list that belongs to no guide, so the test deletes them
    // itself.
    for (int i = 1; i <= list.size(); ++i) delete list[i];
}

TEST_F(HoleyFibre, WeightingAndCopies)
{
    // Builds a fibre in which each hole listed has an override with radius 0.2 and x offset 0.1.
    auto fibre = [](int rings, double radius, std::initializer_list<int> overridden) {
        auto f = std::make_unique<MWGHoleyFibre>();
        f->numrings = rings;
        f->holeradius = radius;
        for (int h : overridden) {
            auto* o = new MWGHoleOverride;
            o->holeindex = h;
            o->holeradius = 0.2;
            o->holeoffsetx = 0.1;
            f->holeoverrides.append(o);
        }
        return f;
    };
    {
        auto a = fibre(2, 0.1, {1}), b = fibre(2, 0.14, {2}), w = fibre(2, 0.1, {1});
        // Halfway between the two fibres, the plain radius becomes (0.1 + 0.14) / 2 = 0.12. The
        // overrides are the union of both lists: a hole overridden in just one fibre is mixed with
        // the other fibre's plain hole.
        w->SetToWeighted(*a, *b, WeightType(0.5, 0.5, 0.5));
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_DOUBLE_EQ(w->holeradius.GetValue(), 0.12);
        ASSERT_EQ(w->holeoverrides.size(), 2);
        // hole 1: from its 0.2 towards b's plain 0.14, offset towards 0
        EXPECT_DOUBLE_EQ(w->holeoverrides[1]->holeradius.GetValue(), 0.17);
        EXPECT_DOUBLE_EQ(w->holeoverrides[1]->holeoffsetx.GetValue(), 0.05);
        // hole 2: from a's plain 0.1 towards its 0.2
        EXPECT_EQ(w->holeoverrides[2]->holeindex, 2);
        EXPECT_DOUBLE_EQ(w->holeoverrides[2]->holeradius.GetValue(), 0.15);
    }
    {
        auto a = fibre(2, 0.1, {}), b = fibre(3, 0.1, {}), w = fibre(2, 0.1, {});
        w->SetToWeighted(*a, *b, WeightType(0.5, 0.5, 0.5));
        ASSERT_TRUE(zrerr());
        EXPECT_NE(std::strstr(zrerr().chars(), "incompatible number of rings"), nullptr);
        // Cleared so that the error expected from SetSize at the end cannot be this one.
        zrerr().reset();
    }
    {
        // A copy from one override into three keeps the first object.
        auto src = fibre(2, 0.1, {5}), dst = fibre(2, 0.1, {1, 2, 3});
        MWGHoleOverride* firstBefore = dst->holeoverrides[1];
        dst->CopyFrom(&space, *src);
        ASSERT_EQ(dst->holeoverrides.size(), 1);
        // Compares addresses: the existing override object is reused and given the new contents,
        // and the two surplus ones leave the list. A pointer to the first override thus stays
        // valid across a copy.
        EXPECT_EQ(dst->holeoverrides[1], firstBefore);
        EXPECT_EQ(dst->holeoverrides[1]->holeindex, 5);
        std::unique_ptr<MWGShape> c(src->newCopy(&space));
        EXPECT_TRUE(c->GetShapeCheckSum(0) == src->GetShapeCheckSum(0));
    }
    MWGHoleyFibre f;
    f.SetSize(1, 1);
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::strstr(zrerr().chars(), "Holey fibres can't be resized"), nullptr);
}

}  // namespace
