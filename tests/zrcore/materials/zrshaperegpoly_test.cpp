// The regular polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrplacement.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

// Tests ZRRegularPolygon, whose text holds a vertex count, an angle, a width and a height.
// Geometry is checked against independent values: an area measured through Contains alone, boxes
// computed by hand, and points on either side of known edges. The remaining tests follow the
// parameters through rotation, commands, expressions and mixing, comparing definition texts.
// Vertex counts get special care, because they may come from a variable that changes after
// parsing. As the error object is shared, it is cleared around each test.
typedef PointT<double> P;

void Quiet(int, const char*) {}

class RegPolyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, Quiet, nullptr);
        zrerr().reset();
    }
    void TearDown() override { zrerr().reset(); }
};

// Parses a definition and hands the shape to the caller as an owning pointer. The checks are
// EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. The type
// is compared before the cast, which relies on it.
std::unique_ptr<ZRRegularPolygon> Make(const char* text)
{
    ZRShape* s = ZRShape::ParseShape(text);
    EXPECT_NE(s, nullptr) << text;
    EXPECT_EQ(s ? s->getTypeInt() : -1, ZRSHAPE_REGPOLY);
    return std::unique_ptr<ZRRegularPolygon>(static_cast<ZRRegularPolygon*>(s));
}

// Area of a convex shape from its containment test alone: chord lengths
// found by bisection from x = 0, summed over thin strips.  (0, y) must be
// inside for every y of the box, as for a shape symmetric about the y axis.
double AreaByChords(const ZRShape& s)
{
    const RectT<double> b = s.getBoundingRect();
    const int strips = 2000;
    // y1 is the upper edge and y2 the lower one, so the strip height is positive.
    const double dy = (b.y1 - b.y2) / strips;
    double area = 0;
    for (int i = 0; i < strips; ++i) {
        // Sampling mid-strip keeps clear of the extreme top and bottom, where the chord may shrink
        // to a point.
        const double y = b.y2 + (i + 0.5) * dy;
        double ends[2];
        for (int side = 0; side < 2; ++side) {
            const double dir = side ? 1 : -1;
            // The search starts between the axis, which is inside, and a point one unit beyond the
            // box, which is outside.
            double in = 0, out = dir * (std::fabs(side ? b.x2 : b.x1) + 1);
            EXPECT_TRUE(s.Contains(P(in, y))) << y;
            // Each pass halves the gap and keeps in inside and out outside. After 55 halvings a
            // gap of about 2 is near 1e-16, the limit of a double.
            for (int k = 0; k < 55; ++k) {
                const double mid = (in + out) / 2;
                (s.Contains(P(mid, y)) ? in : out) = mid;
            }
            ends[side] = in;
        }
        area += (ends[1] - ends[0]) * dy;
    }
    return area;
}

TEST_F(RegPolyTest, AreaIsHalfNTimesSinOfTheCentralAngle)
{
    for (int n : {3, 4, 5, 6, 8, 12, 40}) {
        SCOPED_TRACE(n);
        ZRRegularPolygon s(n);
        s.setSize(2, 2);  // vertices on the unit circle
        // At angle 0 a vertex lies on the positive x axis; a turn by 90 degrees puts it on the y
        // axis, as AreaByChords needs for odd counts too.
        s.setAngle(90);   // symmetric about the y axis
        // The polygon is n triangles with two sides of length 1: for n = 4 this is 0.5 * 4 *
        // sin(90 degrees) = 2.
        const double exact = 0.5 * n * std::sin(2 * M_PI / n);
        EXPECT_NEAR(AreaByChords(s), exact, 1e-4 * exact);
        // A stretched one has its area stretched by the same factors.
        s.setSize(3, 1);
        // The size goes from 2 by 2 to 3 by 1, so the factors are 1.5 and 0.5.
        EXPECT_NEAR(AreaByChords(s), exact * 1.5 * 0.5, 1e-4 * exact);
    }
}

TEST_F(RegPolyTest, VerticesLieOnTheInscribedEllipse)
{
    // The angle is applied on the circle before the stretch: for 4,45,2,1 a vertex is at
    // 0.7071,0.3536, so the radius is sqrt(0.5 + 0.125). Two vertices give a flat box, and none
    // gives an empty one at the centre.
    const struct {
        const char* text;
        RectT<double> bounds;
        double circle;
    } cases[] = {
        {"REGPOLY(4,0,2,2)", {-1, 1, 1, -1}, 1},
        {"REGPOLY(4,45,2,2)", {-M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, -M_SQRT1_2}, 1},
        {"REGPOLY(4,45,2,1)", {-M_SQRT1_2, M_SQRT1_2 / 2, M_SQRT1_2, -M_SQRT1_2 / 2}, std::sqrt(0.625)},
        {"REGPOLY(4,0,2,1)", {-1, 0.5, 1, -0.5}, 1},
        {"REGPOLY(6,30,2,2)", {-std::sqrt(0.75), 1, std::sqrt(0.75), -1}, 1},
        {"REGPOLY(2,0,2,2)", {-1, 0, 1, 0}, 1},
        {"REGPOLY(0,0,2,2)", {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<ZRRegularPolygon> s = Make(c.text);
        const RectT<double> b = s->getBoundingRect();
        EXPECT_NEAR(b.x1, c.bounds.x1, 1e-15);
        EXPECT_NEAR(b.y1, c.bounds.y1, 1e-15);
        EXPECT_NEAR(b.x2, c.bounds.x2, 1e-15);
        EXPECT_NEAR(b.y2, c.bounds.y2, 1e-15);
        EXPECT_NEAR(s->getBoundingCircle(), c.circle, 1e-15);
        // Placed, the box is the turned vertices' box about the position.
        const RectT<double> pb = s->getBoundingRectWithPlacement(ZRPlacement(3, -1, 0, 1));
        // The position belongs to a placed box, hence the fmin and fmax with its coordinates.
        EXPECT_NEAR(pb.x1, std::fmin(3.0, 3 + c.bounds.x1), 1e-15);
        EXPECT_NEAR(pb.y1, std::fmax(-1.0, -1 + c.bounds.y1), 1e-15);
    }
    std::unique_ptr<ZRRegularPolygon> hex = Make("REGPOLY(6,0,2,2)");
    // Turning by the placement must agree with building the hexagon at that angle.
    const RectT<double> turned = hex->getBoundingRectWithPlacement(ZRPlacement(0, 0, 30, 1));
    const RectT<double> same = Make("REGPOLY(6,30,2,2)")->getBoundingRect();
    EXPECT_NEAR(turned.x1, same.x1, 1e-14);
    EXPECT_NEAR(turned.y1, same.y1, 1e-14);
}

TEST_F(RegPolyTest, Containment)
{
    std::unique_ptr<ZRRegularPolygon> s = Make("REGPOLY(4,0,2,2)");
    // The shape is the diamond |x| + |y| <= 1. With tolerance -1 a point inside is not reported as
    // edge, but a vertex still is. 0.5,0.51 lies about 0.007 outside, far more than 1e-9.
    const struct {
        P p;
        double tol;
        bool inside, edge;
    } cases[] = {
        {{0.4, 0.4}, -1, true, false},
        {{0.6, 0.6}, -1, false, false},
        {{1, 0}, -1, true, true},
        {{1, 0}, 0, true, true},
        {{0, -1}, 0.5, true, true},
        {{0.5, 0.5}, 1e-9, true, true},
        {{-0.5, 0.5 - 1e-12}, 1e-9, true, true},
        {{0.5, 0.51}, 1e-9, false, false},
    };
    for (const auto& c : cases) {
        // Preset to the wrong answer, so a call that fails to write the flag is caught.
        bool edge = !c.edge;
        EXPECT_EQ(s->Contains(c.p, c.tol, edge), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(edge, c.edge) << c.p.x << "," << c.p.y;
        EXPECT_EQ(s->Contains(c.p, c.tol), c.inside);
    }
    EXPECT_TRUE(s->Contains(P(0.4, 0.4)));
    EXPECT_TRUE(s->Contains(P(1, 0)));  // a vertex
    EXPECT_FALSE(s->Contains(P(0.6, 0.6)));
    // A vertex count far beyond any use costs time only.
    std::unique_ptr<ZRRegularPolygon> many = Make("REGPOLY(2000000,0,2,2)");
    EXPECT_TRUE(many->Contains(P(0.999, 0)));
    // This point has radius about 1.0001, just outside the circle that so many vertices nearly
    // fill.
    EXPECT_FALSE(many->Contains(P(0.7072, 0.7072)));
    EXPECT_NEAR(many->getBoundingCircle(), 1.0, 1e-12);
    // Two vertices enclose no area: neither the centre nor a vertex counts as contained, even with
    // a tolerance, and the edge flag is cleared.
    std::unique_ptr<ZRRegularPolygon> two = Make("REGPOLY(2,0,2,2)");
    bool edge = true;
    EXPECT_FALSE(two->Contains(P(0, 0)));
    EXPECT_FALSE(two->Contains(P(1, 0), 0.1, edge));
    EXPECT_FALSE(edge);
}

TEST_F(RegPolyTest, TextsRotationAndTheVertexCommand)
{
    ZRRegularPolygon def;
    EXPECT_EQ(def.getDefString(), ZRString("REGPOLY(8,0,1,1)"));
    EXPECT_EQ(def.getName(), ZRString("Regular Polygon"));
    // Rotation is added to the angle parameter, so the result stays a regular polygon. It must not
    // depend on the source, a temporary that ends with this statement.
    std::unique_ptr<ZRShape> r(Make("REGPOLY(6,0,2,2)")->CreateRotatedShape(30));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getDefString(), ZRString("REGPOLY(6,30,2,2)"));

    zrNameSpace space;
    zrNamedVariable* n = new zrNamedVariable(&space);
    n->SetName("n");
    n->SetValue(std::complex<double>(5, 0));
    {
        std::unique_ptr<ZRShape> s(ZRShape::ParseShape(&space, "REGPOLY(\"n\",0,1,1)"));
        ASSERT_NE(s, nullptr);
        ZRRegularPolygon& rp = static_cast<ZRRegularPolygon&>(*s);
        EXPECT_EQ(rp.getNumVertices(), 5);
        EXPECT_FALSE(rp.AreAllParametersValues());
        const struct {
            const char* args;
            // The calls act on one shape in turn. Two arguments or none change nothing; a single
            // number replaces the expression "n", after which every parameter is a plain value.
            const char* written;
        } calls[] = {{"6,7", "REGPOLY(\"n\",0,1,1)"}, {"", "REGPOLY(\"n\",0,1,1)"}, {"7", "REGPOLY(7,0,1,1)"}};
        for (const auto& c : calls) {
            ZRCommandArgList args{ZRString(c.args)};
            rp.CmdSetNumVertices(args);
            EXPECT_EQ(rp.getDefString(), ZRString(c.written)) << c.args;
        }
        EXPECT_TRUE(rp.AreAllParametersValues());
    }
}

// A vertex count set by an expression or a command is held to the same
// bounds as one read from a definition: out of them the shape is reported
// and walks no vertex.
TEST_F(RegPolyTest, VertexCountsOutOfBoundsAreReportedNotWalked)
{
    zrNameSpace space;
    zrNamedVariable* n = new zrNamedVariable(&space);
    n->SetName("n");
    n->SetValue(std::complex<double>(-4, 0));
    std::unique_ptr<ZRShape> s(ZRShape::ParseShape(&space, "REGPOLY(\"n\",0,2,2)"));
    // Parsing succeeds although n is -4: the count is checked when the shape is used.
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->Contains(P(0, 0)));
    // chars(true) also clears the error, which is why the check for no error further down holds
    // without a reset.
    EXPECT_NE(std::string(zrerr().chars(true)).find("-4 vertices"), std::string::npos);
    n->SetValue(std::complex<double>(2e9, 0));
    EXPECT_EQ(s->getBoundingCircle(), 0.0);
    EXPECT_NE(std::string(zrerr().chars(true)).find("the count must lie between 0 and"), std::string::npos);
    // The same shape works again once the variable is back in range, so the failure leaves no
    // lasting mark.
    n->SetValue(std::complex<double>(6, 0));
    EXPECT_TRUE(s->Contains(P(0, 0)));
    EXPECT_FALSE(zrerr());

    ZRRegularPolygon& rp = static_cast<ZRRegularPolygon&>(*s);
    // One value below the range and the largest 32-bit int. Both are refused with an error that
    // names the command, and the expression stays in place.
    for (const char* bad : {"-1", "2147483647"}) {
        SCOPED_TRACE(bad);
        ZRCommandArgList args{ZRString(bad)};
        rp.CmdSetNumVertices(args);
        EXPECT_NE(std::string(zrerr().chars(true)).find("setnumvertices"), std::string::npos);
        EXPECT_EQ(rp.getDefString(), ZRString("REGPOLY(\"n\",0,2,2)"));
    }
}

TEST_F(RegPolyTest, WeightingReadsOnlyRegularPolygons)
{
    std::unique_ptr<ZRRegularPolygon> a = Make("REGPOLY(6,0,2,2)");
    std::unique_ptr<ZRRegularPolygon> b = Make("REGPOLY(4,90,4,1)");
    ZRRegularPolygon r;
    // Angle, width and height are mixed: 0 and 90 give 45, 2 and 4 give 3, 2 and 1 give 1.5. The
    // count stays the target's own 8, neither 6 nor 4.
    r.SetToWeighted(*a, *b, WeightType(0.5, 0.5, 0.5));
    EXPECT_EQ(r.getDefString(), ZRString("REGPOLY(8,45,3,1.5)"));
    // Separate weights show their roles: the first gives width 4, the second height 2, and the
    // third the angle 0.25 * 90 = 22.5.
    r.SetToWeighted(*a, *b, WeightType(1, 0, 0.25));
    EXPECT_EQ(r.getDefString(), ZRString("REGPOLY(8,22.5,4,2)"));
    EXPECT_EQ(zrerr(), 0);

    ZRRectangle rect;
    ZRPolygon poly;
    // The foreign shape stands once on each side, as both arguments have to be checked.
    const ZRShape* bad[][2] = {{a.get(), &rect}, {&poly, b.get()}};
    for (auto& pair : bad) {
        r.SetToWeighted(*pair[0], *pair[1], WeightType(0.5, 0.5, 0.5));
        EXPECT_STREQ(zrerr().chars(), "Cannot created weighted shape  - incompatible geometry\n");
        EXPECT_EQ(r.getDefString(), ZRString("REGPOLY(8,22.5,4,2)"));
        zrerr().reset();
    }
    ZRRegularPolygon c(r);
    EXPECT_TRUE(c == r);
    // The amount is added on both sides, so 4 by 2 grows by 1 each way to 5 by 3.
    c.Expand(0.5);
    EXPECT_EQ(c.getDefString(), ZRString("REGPOLY(8,22.5,5,3)"));
    EXPECT_FALSE(c == r);
    EXPECT_EQ(c.GetMinLinearDimension(), 3.0);
}

}  // namespace
