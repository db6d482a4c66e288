// Point-in-polygon tests and outline offsets, checked against a
// ray-crossing test and plane geometry written here.
#include "zrcore/materials/zrpolyinside.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

typedef PointT<double> P;
typedef std::vector<P> Outline;

// Given to InitialiseZRUtils by SetUp as the message outlet, so texts sent there are dropped.
void Quiet(int, const char*) {}

// Even-odd rule: count the edges that a ray to the right crosses.
bool RayCrossing(const Outline& v, const P& p)
{
    bool in = false;
    const size_t n = v.size();
    // j trails i by one and starts at the last vertex, so the closing edge is counted too. With no
    // vertices the loop body never runs.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        // The strict comparison at both ends puts a vertex at the height of the ray on the lower
        // side. A vertex shared by a rising pair of edges is thus counted once, and a horizontal
        // edge never reaches the division below.
        if ((v[i].y > p.y) != (v[j].y > p.y)) {
            // Where the edge meets the height of p: for an edge from (0,0) to (2,4) and p.y = 1, x
            // = 0 + 1 * 2 / 4 = 0.5, so a point with p.x = 0.2 flips the state and one with p.x =
            // 0.7 does not.
            const double x = v[j].x + (p.y - v[j].y) * (v[i].x - v[j].x) / (v[i].y - v[j].y);
            if (p.x < x) in = !in;
        }
    }
    return in;
}

// Projects p onto the line through a and b and clamps the parameter t to the segment. For p =
// (3,1), a = (0,0), b = (2,0), t is 1.5, cut to 1, and the result is hypot(1,1), about 1.414. The
// two ends must differ, because their squared distance is the divisor.
double SegmentDistance(const P& p, const P& a, const P& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double OutlineDistance(const Outline& v, const P& p)
{
    double d = 1e300;
    // The index wraps at the end, so the edge from the last vertex back to the first is measured
    // as well.
    for (size_t i = 0; i < v.size(); ++i) d = std::fmin(d, SegmentDistance(p, v[i], v[(i + 1) % v.size()]));
    return d;
}

// Signed area by the shoelace sum: positive for a counter-clockwise outline, negative for a
// clockwise one. The unit square from (0,0) gives the terms 0, 1, 1, 0, and 2 / 2 = 1.
double Area(const Outline& v)
{
    double s = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const P& a = v[i];
        const P& b = v[(i + 1) % v.size()];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

Outline PointsOf(const ZRPolygon& poly)
{
    Outline v;
    // plist counts from 1, while the outlines in these tests count from 0.
    for (int i = 1; i <= poly.plist.size(); ++i) v.push_back(poly.plist[i].GetPoint());
    return v;
}

List<P> ListOf(const Outline& v)
{
    List<P> l;
    for (const P& p : v) l.append(p);
    return l;
}

ZRPolygon Make(const Outline& v)
{
    ZRPolygon poly;
    // A new polygon already holds the default outline, which has to go before the given vertices
    // are appended.
    poly.plist.unalloc();
    for (const P& p : v) poly.plist.append(CMDPoint(p));
    return poly;
}

struct Fixture {
    std::string name;
    std::unique_ptr<ZRShape> shape;
};

// Reads lines made of a name, a blank and a definition text, and skips empty lines and those
// starting with two slashes. A file that cannot be opened gives an empty result, which the caller
// notices by its check of the count.
std::vector<Fixture> LoadFixtures()
{
    std::vector<Fixture> out;
    std::ifstream in(std::string(ZR_TEST_DATA_DIR) + "/shapes/polygons.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.compare(0, 2, "//") == 0) continue;
        const size_t sp = line.find(' ');
        Fixture f;
        f.name = line.substr(0, sp);
        f.shape.reset(ZRShape::ParseShape(line.c_str() + sp + 1));
        // A fixture owns its shape through a unique_ptr, so it can be moved into the list but not
        // copied.
        out.push_back(std::move(f));
    }
    return out;
}

class PolyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, Quiet, nullptr);
        zrerr().reset();
    }
};

TEST_F(PolyTest, RandomPointsAgreeWithRayCrossing)
{
    const std::vector<Fixture> fixtures = LoadFixtures();
    ASSERT_EQ(fixtures.size(), 5u);
    // The fixed seed gives the same sequence of raw random numbers on each run, so a failure can
    // be repeated.
    std::mt19937 gen(2026);
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        ASSERT_NE(f.shape, nullptr);
        ASSERT_EQ(f.shape->getTypeInt(), ZRSHAPE_POLYGON);
        const ZRPolygon& poly = static_cast<const ZRPolygon&>(*f.shape);
        const Outline v = PointsOf(poly);
        const List<P> list = ListOf(v);
        // The same outline listed the other way round answers the same.
        Outline rev(v.rbegin(), v.rend());
        const List<P> revList = ListOf(rev);
        const ZRPolygon reversed = Make(rev);
        // The fixture's name states its direction: "-cw" must occur in it exactly when the signed
        // area is negative. A name with "-ccw" does not match, as it does not contain "-cw".
        EXPECT_EQ(f.name.find("-cw") != std::string::npos, Area(v) < 0);

        const RectT<double> br = poly.getBoundingRect();
        // y1 is the upper side of the rectangle and y2 the lower one, hence the swapped order for
        // y. The margin of 0.5 makes sure that points outside the box are drawn too.
        std::uniform_real_distribution<double> ux(br.x1 - 0.5, br.x2 + 0.5), uy(br.y2 - 0.5, br.y1 + 0.5);
        int inside = 0, tested = 0;
        for (int k = 0; k < 4000; ++k) {
            const P p(ux(gen), uy(gen));
            // This close to an edge, rounding may decide the answer, so two correct methods could
            // differ. The gap is also far wider than the tolerance of 1e-12 used below, which is
            // why the edge flag must come back false.
            if (OutlineDistance(v, p) < 1e-9) continue;
            const bool expect = RayCrossing(v, p);
            ++tested;
            inside += expect;
            EXPECT_EQ(poly.Contains(p), expect) << p.x << "," << p.y;
            EXPECT_EQ(reversed.Contains(p), expect) << p.x << "," << p.y;
            EXPECT_EQ(zrPolygonContains(list, p), expect);
            EXPECT_EQ(zrPolygonContains(revList, p), expect);
            // Starts as true, so the check below fails if the call leaves the flag untouched.
            bool edge = true;
            EXPECT_EQ(poly.Contains(p, 1e-12, edge), expect);
            EXPECT_FALSE(edge);
            EXPECT_EQ(zrPolygonContains(list, p, 1e-12), expect);
        }
        // Guards against a run that proves nothing: more than a tenth of the tested points must be
        // inside and at least one outside.
        EXPECT_GT(inside, tested / 10);
        EXPECT_LT(inside, tested);
    }
}

TEST_F(PolyTest, PointsOnTheOutline)
{
    const Outline sq = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const ZRPolygon poly = Make(sq);
    const List<P> list = ListOf(sq);
    EXPECT_TRUE(poly.Contains(P(0.5, 0.5)));
    EXPECT_TRUE(poly.Contains(P(0, 0)));   // a vertex with the smallest x
    EXPECT_FALSE(poly.Contains(P(1, 0)));  // largest x: outside the bounding box
    EXPECT_FALSE(poly.Contains(P(0, 1)));  // largest y likewise
    EXPECT_FALSE(poly.Contains(P(0.5, 1)));
    // With a tolerance, points on or just beyond the outline count as inside and set the flag. At
    // x = 1 + 1e-10 the point is within 1e-9 of the edge, at 1 + 1e-6 it is not.
    bool edge = false;
    EXPECT_TRUE(poly.Contains(P(0.5, 0), 1e-9, edge));
    EXPECT_TRUE(edge);
    EXPECT_TRUE(poly.Contains(P(1, 0.5), 1e-9, edge));  // the tolerance widens the box
    EXPECT_TRUE(edge);
    EXPECT_TRUE(poly.Contains(P(1 + 1e-10, 0.5), 1e-9));
    EXPECT_FALSE(poly.Contains(P(1 + 1e-6, 0.5), 1e-9, edge));
    EXPECT_FALSE(edge);

    // The two flags exclude each other: a point within the tolerance of a vertex sets onVertex and
    // clears onEdge, although it is near two edges as well. A miss clears both.
    bool onVertex = true, onEdge = true;
    EXPECT_TRUE(zrPolygonContains(list, P(1e-12, -1e-12), 1e-9, onVertex, onEdge));
    EXPECT_TRUE(onVertex);
    EXPECT_FALSE(onEdge);
    EXPECT_TRUE(zrPolygonContains(list, P(0.3, 1), 1e-9, onVertex, onEdge));
    EXPECT_FALSE(onVertex);
    EXPECT_TRUE(onEdge);
    EXPECT_TRUE(zrPolygonContains(list, P(1, 1)));  // exact: a vertex is inside
    EXPECT_FALSE(zrPolygonContains(list, P(2, 0.5), 1e-9, onVertex, onEdge));
    EXPECT_FALSE(onVertex || onEdge);
}

TEST_F(PolyTest, ExpandMovesEveryEdgeByTheDistance)
{
    // A positive distance moves an edge to the right of its direction of travel. The
    // counter-clockwise square therefore grows, while in the clockwise one the first edge, running
    // up at x = 0, moves to x = 0.1 and the square shrinks.
    const struct {
        const char* name;
        Outline in;
        double d;
        Outline out;
    } cases[] = {
        {"ccw square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.1, {{-0.1, -0.1}, {1.1, -0.1}, {1.1, 1.1}, {-0.1, 1.1}}},
        {"cw square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0.1, {{0.1, 0.1}, {0.1, 0.9}, {0.9, 0.9}, {0.9, 0.1}}},
        {"ccw contracted", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, -0.1, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}},
        // A vertex on a straight run moves with its edge.
        {"collinear",
         {{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}},
         0.1,
         {{-0.1, -0.1}, {0.5, -0.1}, {1.1, -0.1}, {1.1, 1.1}, {-0.1, 1.1}}},
        // A repeated vertex moves with its twin.
        {"repeated",
         {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}},
         0.1,
         {{-0.1, -0.1}, {1.1, -0.1}, {1.1, -0.1}, {1.1, 1.1}, {-0.1, 1.1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZRPolygon poly = Make(c.in);
        poly.Expand(c.d);
        const Outline got = PointsOf(poly);
        ASSERT_EQ(got.size(), c.out.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.out[i].x, 1e-14) << i;
            EXPECT_NEAR(got[i].y, c.out[i].y, 1e-14) << i;
        }
        ZRPolygon back = Make(c.in);
        // Contracting by the negated distance must give the same result as expanding by the
        // distance.
        back.Contract(-c.d);
        const Outline same = PointsOf(back);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(same[i].x, got[i].x, 1e-15);
    }
    ZRPolygon sq = Make({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    sq.Expand(0.1);
    EXPECT_NEAR(Area(PointsOf(sq)), 1.44, 1e-14);
}

TEST_F(PolyTest, ExpandOfTurnedAndSlantedOutlines)
{
    // The default outline runs clockwise, so it shrinks: its slanted edges
    // y = 1 - x/4 and y = -1 + x/4 move inwards by 0.1 along their normals.
    ZRPolygon def;
    def.Expand(0.1);
    // The slanted lines have the slope 1/4, so a move of 0.1 along the normal is a vertical move
    // of 0.1 * sqrt(1 + 1/16), about 0.10308. At x = 0.1 the line has also dropped by 0.025: 1 -
    // 0.10308 - 0.025 = 0.87192.
    const double shift = 0.1 * std::sqrt(1 + 1.0 / 16);
    const Outline want = {
        {0.1, -(1 - shift - 0.025)}, {0.1, 1 - shift - 0.025}, {1.9, 1 - shift - 0.475}, {1.9, -(1 - shift - 0.475)}};
    const Outline got = PointsOf(def);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-14);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-14);
    }
    EXPECT_NEAR(want[1].y, 0.87192, 1e-5);

    // A square turned by 30 degrees with a vertex in the middle of one edge:
    // the offset square has side 1.2 and the same centre.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    Outline turned;
    for (const P& p : Outline{{-0.5, -0.5}, {0, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}})
        turned.push_back(P(p.x * c - p.y * s, p.x * s + p.y * c));
    ZRPolygon t = Make(turned);
    t.Expand(0.1);
    const Outline e = PointsOf(t);
    // e[1] is the moved middle vertex, left out here and checked below to lie still on the edge
    // from e[0] to e[2].
    const Outline corners = {e[0], e[2], e[3], e[4]};
    EXPECT_NEAR(Area(corners), 1.44, 1e-12);
    // The turned square is centred on the origin, so each corner of the offset square is half its
    // side times the root of two away, about 0.8485.
    for (const P& p : corners) EXPECT_NEAR(std::hypot(p.x, p.y), 0.6 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(SegmentDistance(e[1], e[0], e[2]), 0, 1e-12);
}

TEST_F(PolyTest, ExpandReplacesExpressionsByValues)
{
    zrNameSpace space;
    zrNamedVariable* w = new zrNamedVariable(&space);
    w->SetName("w");
    w->SetValue(std::complex<double>(1, 0));
    {
        // The inner block ends the life of the shape before that of the name space in which its
        // expression is resolved. With w = 1 the outline is the unit square.
        std::unique_ptr<ZRShape> s(ZRShape::ParseShape(&space, "POLYGON(0,0,\"w\",0,1,1,0,1)"));
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->AreAllParametersValues());
        s->Expand(0.1);
        EXPECT_TRUE(s->AreAllParametersValues());
        EXPECT_EQ(s->getDefString(), ZRString("POLYGON(-0.1,-0.1,1.1,-0.1,1.1,1.1,-0.1,1.1)"));
    }
}

}  // namespace
