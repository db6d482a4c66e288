// Definition texts, the shape holder, and the rectangle and ellipse kinds.
#include "zrcore/materials/zrshape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrplacement.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

typedef std::complex<double> Cx;
typedef PointT<double> P;

// Collects the message texts of the code under test. It is shared by the whole suite, so a check
// on its content needs a clear() just before the call it looks at.
std::string g_lines;
void Capture(int, const char* text) { g_lines += text; }

// Gives both name spaces a variable of the same name, "w", with the value 2 in space and 7 in
// space2. The value an expression yields then shows in which space it was resolved.
class ShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, Capture, nullptr);
        // Done after the initialisation, so that neither an error nor a text from before the test
        // body is counted.
        zrerr().reset();
        g_lines.clear();
        w = new zrNamedVariable(&space);
        w->SetName("w");
        w->SetValue(Cx(2, 0));
        w2 = new zrNamedVariable(&space2);
        w2->SetName("w");
        w2->SetValue(Cx(7, 0));
    }
    // Later suites of this program expect the default outlets.
    void TearDown() override
    {
        zrerr().reset();
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    zrNameSpace space, space2;
    zrNamedVariable* w = nullptr;
    zrNamedVariable* w2 = nullptr;
};

std::string Def(const ZRShape& s) { return s.getDefString().Chars(); }

TEST_F(ShapeTest, ParsesAndWritesDefinitionTexts)
{
    // The table tells two kinds of refusal apart. An unknown keyword, or a keyword without a
    // filled pair of brackets right behind it, gives null in silence. A known keyword with bad
    // parameters gives null and a message that quotes them.
    const struct {
        const char* text;
        int type;             // -1: no shape
        const char* written;  // what the shape writes
        const char* message;  // part of the syntax message; null: none expected
    } cases[] = {
        {"RECTANGLE(2,0.5)", ZRSHAPE_RECTANGLE, "RECTANGLE(2,0.5)", nullptr},
        {"  ELLIPSE(1,3)", ZRSHAPE_ELLIPSE, "ELLIPSE(1,3)", nullptr},
        {"REGPOLY(6,30,2,2)", ZRSHAPE_REGPOLY, "REGPOLY(6,30,2,2)", nullptr},
        {"POLYGON(0,0, 1,0,1, 1)", ZRSHAPE_POLYGON, "POLYGON(0,0,1,0,1,1)", nullptr},
        {"POLYGON(0,0,1,0,1,1,)", ZRSHAPE_POLYGON, "POLYGON(0,0,1,0,1,1)", nullptr},
        {"RECTANGLE(1e-3,2E2)", ZRSHAPE_RECTANGLE, "RECTANGLE(0.001,200)", nullptr},
        // A blank field is no value, and a shape's size has no other to
        // follow: refused, as an empty right side is.
        {"RECTANGLE(2, )", -1, nullptr, "Invalid rectangle parameters: 2, \n"},
        {"RECTANGLE(2,3) and words after", ZRSHAPE_RECTANGLE, "RECTANGLE(2,3)", nullptr},
        // Brackets inside a quoted expression belong to the expression
        // (which must still be one: "w)" is none).
        {"RECTANGLE(\"(w)\",1)", ZRSHAPE_RECTANGLE, "RECTANGLE(\"(w)\",1)", nullptr},
        {"RECTANGLE(\"((w)\",1)", -1, nullptr, "Invalid rectangle parameters: \"((w)\",1\n"},
        {"POLYGON(0,\"max((w),1)\",1,0,1,1)", ZRSHAPE_POLYGON, "POLYGON(0,\"max((w),1)\",1,0,1,1)", nullptr},
        {"RECTANGLE(2,3", ZRSHAPE_RECTANGLE, "RECTANGLE(2,3)", nullptr},
        {"rectangle(2,3)", -1, nullptr, nullptr},
        {"RECTANGLE (2,3)", -1, nullptr, nullptr},
        {"RECTANGLE()", -1, nullptr, nullptr},
        {"CIRCLE(1)", -1, nullptr, nullptr},
        {"RECTANGLE", -1, nullptr, nullptr},
        {"RECTANGLE(2,)", -1, nullptr, "Invalid rectangle parameters: 2,\n   required format: width, height\n"},
        {"RECTANGLE(,2)", -1, nullptr, "Invalid rectangle parameters: ,2\n"},
        {"RECTANGLE(2)", -1, nullptr, "Invalid rectangle parameters: 2\n   required format: width, height\n"},
        {"RECTANGLE(abc,2)", -1, nullptr, "Invalid rectangle parameters"},
        {"ELLIPSE((2),3)", -1, nullptr, "Invalid ellipse parameters: (2),3\n"},
        // A number beyond the range of a double would be written as "inf",
        // which no reader takes.
        {"RECTANGLE(2e308,1)", -1, nullptr, "Invalid rectangle parameters: 2e308,1\n"},
        {"ELLIPSE(1,-1e999)", -1, nullptr, "Invalid ellipse parameters: 1,-1e999\n"},
        {"REGPOLY(6,1e400,1,1)", -1, nullptr, "Invalid regular polygon parameters: 6,1e400,1,1\n"},
        {"POLYGON(0,0,1e309,0,1,1)", -1, nullptr, "Invalid polygon parameters: 0,0,1e309,0,1,1\n"},
        // Vertex counts a query could not walk in reasonable time.
        {"REGPOLY(2147483647,0,1,1)", -1, nullptr, "Invalid regular polygon parameters: 2147483647,0,1,1\n"},
        {"REGPOLY(-3,0,1,1)", -1, nullptr, "Invalid regular polygon parameters: -3,0,1,1\n"},
        {"REGPOLY(0,0,1,1)", ZRSHAPE_REGPOLY, "REGPOLY(0,0,1,1)", nullptr},
        {"REGPOLY(6,30,2)", -1, nullptr,
         "Invalid regular polygon parameters: 6,30,2\n   required format: numvertices, angle, width, height\n"},
        {"POLYGON(0,0,1,0)", -1, nullptr,
         "Invalid polygon parameters: 0,0,1,0\n   polygons must have at least three points\n"},
        {"POLYGON(0,0,1,0,1)", -1, nullptr,
         "Invalid polygon parameters: 0,0,1,0,1\n   required format: point1x, point1y, point2x, point2y, ...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        g_lines.clear();
        // The syntax error count adds up over calls, so it is reset for each case to make the
        // expected count of 1 hold.
        ResetSyntaxErrFlag();
        std::unique_ptr<ZRShape> s(ZRShape::ParseShape(&space, c.text));
        if (c.type < 0) {
            EXPECT_EQ(s, nullptr);
            if (c.message) {
                // Looks for a part of the text only, because the message may go on with the
                // required format.
                EXPECT_NE(g_lines.find(c.message), std::string::npos) << g_lines;
                EXPECT_EQ(GetSyntaxErrCount(), 1);
            } else {
                EXPECT_EQ(g_lines, "");
                EXPECT_FALSE(GetSyntaxErrFlag());
            }
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTypeInt(), c.type);
        EXPECT_EQ(Def(*s), c.written);
        EXPECT_EQ(g_lines, "");
        // What a shape writes reads back as a shape that writes the same.
        // (Equality is not asked for: the number reader is not correctly
        // rounded, so 1e-3 and 0.001 may differ in the last bit.)
        std::unique_ptr<ZRShape> again(ZRShape::ParseShape(&space, s->getDefString().Chars()));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Def(*again), c.written);
        EXPECT_EQ(again->getTypeInt(), c.type);
        ZRString out;
        ZRShape::WriteShape(*s, out);
        EXPECT_EQ(std::string(out.Chars()), c.written);
    }
}

// An expression is evaluated when the size is asked for, not when the text is parsed: after w
// changes from 2 to 5, the same shape reports the width 5.
TEST_F(ShapeTest, ExpressionsBindInTheNameSpaceOrStayUnset)
{
    std::unique_ptr<ZRShape> s(ZRShape::ParseShape(&space, "RECTANGLE(\"w\",1)"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Def(*s), "RECTANGLE(\"w\",1)");
    double wd, hd;
    s->getSize(wd, hd);
    EXPECT_EQ(wd, 2.0);
    EXPECT_FALSE(s->AreAllParametersValues());
    w->SetValue(Cx(5, 0));
    s->getSize(wd, hd);
    EXPECT_EQ(wd, 5.0);

    // Parsed without a name space, the text still gives a shape, but the expression is not kept:
    // the width is written as an empty quoted string.
    std::unique_ptr<ZRShape> none(ZRShape::ParseShape("RECTANGLE(\"w\",1)"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(Def(*none), "RECTANGLE(\"\",1)");
}

TEST_F(ShapeTest, SetShapeReturnsTheCharactersConsumed)
{
    // The result counts from the start of the text, leading blanks included, up to and including
    // the closing bracket: "RECTANGLE(2,3)" has 14 characters, with two blanks before it 16. What
    // follows the bracket is not counted. A result of 0 does not mean an empty holder, since a
    // text without its closing bracket returns 0 and yet leaves a shape.
    const struct {
        const char* text;
        int result;
        bool holds;
    } cases[] = {
        {"RECTANGLE(2,3)", 14, true},         {"  RECTANGLE(2,3)", 16, true},
        {"RECTANGLE(2,3) LAYER 4", 14, true}, {"RECTANGLE(\"(w) + 1\",3) LAYER 4", 22, true},
        {"RECTANGLE(\"(w)\",3", 0, true},      {"ELLIPSE(2,3)x", 12, true},
        {"RECTANGLE(2,3", 0, true},  // unbalanced: parsed, but not a clean line
        {"RECTANGLE(2)", 0, false},           {"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ZRShapeContainer h;
        // The holder starts with a shape, so the cases that expect an empty one prove that a
        // failed parse drops the old content.
        h.SetShape(ZRRectangle(), &space);
        g_lines.clear();
        EXPECT_EQ(h.SetShape(&space, c.text), c.result);
        EXPECT_EQ(!h.IsEmpty(), c.holds);
        if (!c.holds) {
            EXPECT_NE(g_lines.find(std::string("syntax error in line ") + c.text + "\n"), std::string::npos);
        }
    }
}

TEST_F(ShapeTest, LongTextsAreCutInMessages)
{
    // The message quotes the faulty text, so a text of over 5000 characters must be shortened. The
    // quote keeps the beginning and marks the cut with dots, while short texts pass through
    // zrShapeMessageText unchanged.
    const std::string junk(5000, 'x');
    const std::string text = "RECTANGLE(1" + junk + ")";
    ZRShapeContainer h;
    g_lines.clear();
    EXPECT_EQ(h.SetShape(&space, text.c_str()), 0);
    EXPECT_LT(g_lines.size(), 800u);
    EXPECT_NE(g_lines.find("Invalid rectangle parameters: 1xxx"), std::string::npos);
    EXPECT_NE(g_lines.find("..."), std::string::npos);
    EXPECT_EQ(std::string(zrShapeMessageText("short").Chars()), "short");
}

TEST_F(ShapeTest, HolderOwnsCopiesAndSurvivesSelfAssignment)
{
    ZRShapeContainer h;
    ASSERT_NE(h.SetShape(&space, "RECTANGLE(\"w\",3)"), 0);
    // Source and target are the same object here and in the next two calls. The copy must be made
    // before the held shape is released, or it would be read after its end.
    h = h;
    ASSERT_FALSE(h.IsEmpty());
    EXPECT_EQ(Def(h.GetShape()), "RECTANGLE(\"w\",3)");
    h.CopyFrom(&space, h);
    ASSERT_FALSE(h.IsEmpty());
    EXPECT_EQ(Def(h.GetShape()), "RECTANGLE(\"w\",3)");
    h.SetShape(h.GetShape(), &space);  // the source is the held shape itself
    EXPECT_EQ(Def(h.GetShape()), "RECTANGLE(\"w\",3)");

    // Assignment keeps the expressions in the source's name space.
    ZRShapeContainer copy(h);
    double wd, hd;
    copy.GetShape().getSize(wd, hd);
    EXPECT_EQ(wd, 2.0);
    // The copy has a shape of its own; a shared pointer would be released by both holders.
    EXPECT_NE(copy.shape, h.shape);
    // CopyFrom rebinds them where it is told.
    ZRShapeContainer other;
    // The same expression text now finds the w of space2 and yields 7.
    other.CopyFrom(&space2, h);
    other.GetShape().getSize(wd, hd);
    EXPECT_EQ(wd, 7.0);
    // With ZRNS_VALUES_ONLY the copy takes the present value of the expression, 2, and no longer
    // depends on w.
    other.CopyFrom(ZRNS_VALUES_ONLY, h);
    EXPECT_EQ(Def(other.GetShape()), "RECTANGLE(2,3)");

    ZRShapeContainer empty;
    // Copying from an empty holder empties the target; it does not keep its former shape.
    copy = empty;
    EXPECT_TRUE(copy.IsEmpty());
    other.CopyFrom(&space, empty);
    EXPECT_TRUE(other.IsEmpty());
}

TEST_F(ShapeTest, NewCopyTakesParentAndNameSpace)
{
    ZRObject owner;
    // Parent and shape get different name spaces, so the width shows which of them is in force: 2
    // for the shape's own space, 7 for the owner's.
    owner.SetNameSpace(&space2);
    ZREllipse e;
    e.SetNameSpace(&space);
    // ParseString takes the bare parameters, without the keyword and brackets that ParseShape
    // expects.
    ASSERT_TRUE(e.ParseString("\"w\", 1"));
    EXPECT_EQ(e.width.GetValue(), 2.0);
    std::unique_ptr<ZRShape> kept(e.newCopy(ZRNS_OWN));
    EXPECT_EQ(kept->GetParent(), nullptr);
    double wd, hd;
    kept->getSize(wd, hd);
    EXPECT_EQ(wd, 2.0);
    // From here on the parent's name space takes the place of the one set on the shape itself,
    // also for copies made later, which get the same parent.
    e.SetParent(&owner);  // resolves in the owner's space from now on
    EXPECT_EQ(e.GetNameSpace(), &space2);
    std::unique_ptr<ZRShape> c(e.newCopy(ZRNS_OWN));
    EXPECT_EQ(c->GetParent(), &owner);
    c->getSize(wd, hd);
    EXPECT_EQ(wd, 7.0);
    EXPECT_TRUE(*c == e);  // same expression text
    ZREllipse plain;
    plain.setSize(2, 1);
    EXPECT_FALSE(plain == e);
    EXPECT_FALSE(plain == ZRRectangle());
}

TEST_F(ShapeTest, RectangleAndEllipseContainment)
{
    // Both kinds start as 1 by 1 around the origin, so their borders cross the axes at 0.5 and
    // -0.5, and the border itself counts as inside.
    ZRRectangle r;  // 1 x 1
    ZREllipse e;
    // For the ellipse a point is inside while (x*x + y*y) / 0.25 is at most 1: (0.3,0.3) gives
    // 0.72 and is inside, (0.36,0.36) gives 1.0368 and is not, though the rectangle holds both.
    const struct {
        P p;
        bool rect, ellipse;
    } plain[] = {
        {{0.5, 0.5}, true, false},   {{0.5, 0}, true, true},         {{0, -0.5}, true, true},
        {{0.51, 0}, false, false},   {{0.3, 0.3}, true, true},       {{0.36, 0.36}, true, false},
        {{-0.5, -0.5}, true, false}, {{0, 0.5000001}, false, false},
    };
    for (const auto& c : plain) {
        EXPECT_EQ(r.Contains(c.p), c.rect) << c.p.x << "," << c.p.y;
        EXPECT_EQ(r.Contains(c.p, 0.0), c.rect);
        EXPECT_EQ(e.Contains(c.p), c.ellipse) << c.p.x << "," << c.p.y;
    }
    // A negative tolerance widens each edge by the relative default only.
    EXPECT_TRUE(r.Contains(P(0.5 + 1e-15, 0), -1));
    EXPECT_FALSE(r.Contains(P(0.5 + 1e-12, 0), -1));
    EXPECT_TRUE(r.Contains(P(0.5 + 1e-12, 0), 1e-9));

    // The edge flag is set only for points that also count as inside. A tolerance of 0 accepts a
    // point on the rectangle's border but reports no edge, while a negative one still reports the
    // ellipse's border as edge.
    const struct {
        const ZRShape* s;
        P p;
        double tol;
        bool inside, edge;
    } edges[] = {
        {&r, {0.5, 0.2}, 1e-9, true, true},  {&r, {0.2, 0.2}, 1e-9, true, false}, {&r, {0.6, 0}, 1e-9, false, false},
        {&r, {0.2, -0.5}, 0.0, true, false}, {&e, {0.45, 0}, 0.1, true, true},    {&e, {0, 0}, 0.1, true, false},
        {&e, {0.6, 0}, 0.15, true, true},    {&e, {0.6, 0}, 0.05, false, false},  {&e, {0.5, 0}, -1, true, true},
        {&e, {0.3, 0}, -1, true, false},     {&e, {0.6, 0}, -1, false, false},
    };
    for (const auto& c : edges) {
        // Starts as the opposite of the expected value, so a call that never writes the flag
        // fails.
        bool edge = !c.edge;
        EXPECT_EQ(c.s->Contains(c.p, c.tol, edge), c.inside) << c.p.x << " tol " << c.tol;
        EXPECT_EQ(edge, c.edge) << c.p.x << " tol " << c.tol;
        EXPECT_EQ(c.s->Contains(c.p, c.tol), c.inside);
    }

    // An ellipse without width holds no point, not even its centre and not with a tolerance
    // either. A rectangle without width still holds the points on its line.
    ZREllipse flat;
    flat.setSize(0, 1);
    bool edge = true;
    EXPECT_FALSE(flat.Contains(P(0, 0)));
    EXPECT_FALSE(flat.Contains(P(0, 0), 0.1, edge));
    EXPECT_FALSE(flat.Contains(P(0, 0), -1, edge));
    EXPECT_FALSE(edge);
    ZRRectangle thin;
    thin.setSize(0, 1);
    EXPECT_TRUE(thin.Contains(P(0, 0.2)));
    EXPECT_FALSE(thin.Contains(P(1e-300, 0.2)));
}

TEST_F(ShapeTest, BoundsUnderRotatedPlacements)
{
    ZRRectangle r;
    r.setSize(2, 1);
    ZREllipse e;
    e.setSize(2, 1);
    // Half the width and half the height of both shapes.
    const double a = 1, b = 0.5;
    for (double phi : {0.0, 30.0, 90.0, 135.0, -70.0}) {
        SCOPED_TRACE(phi);
        ZRPlacement pl(1, 2, phi, 1);
        const double c = std::fabs(std::cos(phi * M_PI / 180)), s = std::fabs(std::sin(phi * M_PI / 180));
        // Half extents of the turned box and of the turned ellipse.
        const double rx = a * c + b * s, ry = a * s + b * c;
        // An ellipse reaches less far than its box at slanted angles, since its extents add as
        // squares. At 30 degrees ex is sqrt(0.75 + 0.0625), about 0.901, against 1.116 for the
        // box.
        const double ex = std::sqrt(a * a * c * c + b * b * s * s), ey = std::sqrt(a * a * s * s + b * b * c * c);
        const RectT<double> br = r.getBoundingRectWithPlacement(pl);
        EXPECT_NEAR(br.x1, 1 - rx, 1e-12);
        EXPECT_NEAR(br.x2, 1 + rx, 1e-12);
        EXPECT_NEAR(br.y1, 2 + ry, 1e-12);
        EXPECT_NEAR(br.y2, 2 - ry, 1e-12);
        const RectT<double> be = e.getBoundingRectWithPlacement(pl);
        EXPECT_NEAR(be.x1, 1 - ex, 1e-12);
        EXPECT_NEAR(be.x2, 1 + ex, 1e-12);
        EXPECT_NEAR(be.y1, 2 + ey, 1e-12);
        EXPECT_NEAR(be.y2, 2 - ey, 1e-12);
    }
    const RectT<double> o = r.getBoundingRect();
    EXPECT_EQ(o.x1, -1.0);
    EXPECT_EQ(o.y1, 0.5);
    EXPECT_EQ(o.x2, 1.0);
    EXPECT_EQ(o.y2, -0.5);
    // The circle around the rectangle reaches its corners, sqrt(1 + 0.25), while the ellipse needs
    // only its longer half axis.
    EXPECT_DOUBLE_EQ(r.getBoundingCircle(), std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(e.getBoundingCircle(), 1.0);
    EXPECT_EQ(r.GetMinLinearDimension(), 1.0);
}

TEST_F(ShapeTest, RotationsOfRectanglesAndEllipses)
{
    ZRRectangle r;
    r.setSize(2, 1);
    // Multiples of 90 degrees keep the kind: odd ones exchange width and height, even ones change
    // nothing. The sign of the angle does not matter.
    const struct {
        double angle;
        const char* written;
    } turns[] = {{90, "RECTANGLE(1,2)"},  {180, "RECTANGLE(2,1)"}, {-360, "RECTANGLE(2,1)"},
                 {-90, "RECTANGLE(1,2)"}, {270, "RECTANGLE(1,2)"}, {0, "RECTANGLE(2,1)"}};
    for (const auto& t : turns) {
        std::unique_ptr<ZRShape> s(r.CreateRotatedShape(t.angle));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Def(*s), t.written) << t.angle;
    }
    // Any other angle gives the turned outline as a polygon: a point is in
    // it exactly when the point turned back is in the rectangle.
    std::unique_ptr<ZRShape> poly(r.CreateRotatedShape(30));
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(poly->getTypeInt(), ZRSHAPE_POLYGON);
    EXPECT_EQ(static_cast<ZRPolygon&>(*poly).GetNumPoints(), 4);
    EXPECT_EQ(poly->GetParent(), nullptr);
    EXPECT_TRUE(poly->AreAllParametersValues());
    // The first vertex is the corner (-1,-0.5) turned by 30 degrees, which gives x = -c + 0.5 * s
    // and y = -s - 0.5 * c.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const P first = static_cast<ZRPolygon&>(*poly).plist[1].GetPoint();
    EXPECT_NEAR(first.x, -c + 0.5 * s, 1e-14);
    EXPECT_NEAR(first.y, -s - 0.5 * c, 1e-14);
    std::mt19937 gen(12);
    std::uniform_real_distribution<double> u(-1.3, 1.3);
    int checked = 0;
    for (int k = 0; k < 3000; ++k) {
        const P p(u(gen), u(gen));
        // Turns the point by -30 degrees, into the frame of the unturned rectangle.
        const P back(p.x * c + p.y * s, -p.x * s + p.y * c);
        // Points next to the lines that carry the sides are skipped, because rounding in the two
        // turns could put them on either side.
        if (std::fabs(std::fabs(back.x) - 1) < 1e-9 || std::fabs(std::fabs(back.y) - 0.5) < 1e-9) continue;
        EXPECT_EQ(poly->Contains(p), r.Contains(back)) << p.x << "," << p.y;
        ++checked;
    }
    // Makes sure that the skipping above has left nearly all the samples to be compared.
    EXPECT_GT(checked, 2900);

    ZREllipse e;
    e.setSize(2, 1);
    // An ellipse turned by another angle cannot be written as width and height, so the result is
    // null and callers must check for it. With equal axes any angle gives the same shape, as the
    // last check shows.
    EXPECT_EQ(std::unique_ptr<ZRShape>(e.CreateRotatedShape(30)), nullptr);
    EXPECT_EQ(Def(*std::unique_ptr<ZRShape>(e.CreateRotatedShape(90))), "ELLIPSE(1,2)");
    EXPECT_EQ(Def(*std::unique_ptr<ZRShape>(e.CreateRotatedShape(-180))), "ELLIPSE(2,1)");
    e.setSize(2, 2);
    EXPECT_EQ(Def(*std::unique_ptr<ZRShape>(e.CreateRotatedShape(30))), "ELLIPSE(2,2)");
}

TEST_F(ShapeTest, WeightingNeedsTheSameKind)
{
    ZRRectangle a, b, r;
    a.setSize(1, 2);
    b.setSize(3, 6);
    // The weight is the share of the second operand, with the first component for the width and
    // the second for the height: 1 + 0.5 * (3 - 1) = 2 and 2 + 0.25 * (6 - 2) = 3. The third has
    // no effect on these results.
    r.SetToWeighted(a, b, WeightType(0.5, 0.25, 0.9));
    double wd, hd;
    r.getSize(wd, hd);
    EXPECT_DOUBLE_EQ(wd, 2.0);
    EXPECT_DOUBLE_EQ(hd, 3.0);
    r.SetToWeighted(r, b, WeightType(1, 1, 1));  // an operand may be the shape itself
    r.getSize(wd, hd);
    EXPECT_DOUBLE_EQ(wd, 3.0);
    EXPECT_EQ(zrerr(), 0);

    ZREllipse e;
    // Operands of different kinds raise one error and leave the target as it was, 3 by 6.
    r.SetToWeighted(a, e, WeightType(0.5, 0.5, 0.5));
    EXPECT_EQ(zrerr(), 1);
    EXPECT_STREQ(zrerr().chars(), "Cannot created weighted shape  - incompatible geometry\n");
    r.getSize(wd, hd);
    EXPECT_DOUBLE_EQ(wd, 3.0);
    EXPECT_DOUBLE_EQ(hd, 6.0);
    // Without this reset the count checked below would include the error just raised.
    zrerr().reset();
    e.SetToWeighted(e, a, WeightType(0.5, 0.5, 0.5));
    EXPECT_EQ(zrerr(), 1);
}

TEST_F(ShapeTest, SizesChecksumsAndTheSetSizeCommand)
{
    ZRRectangle r;
    // A contraction takes the distance off both sides of each dimension: 1 - 2 * 0.75 = -0.5.
    r.Contract(0.75);
    EXPECT_EQ(Def(r), "RECTANGLE(-0.5,-0.5)");  // nothing is clamped
    ZRRectangle x;
    x.SetNameSpace(&space);
    ASSERT_TRUE(x.ParseString("\"w\",1"));
    EXPECT_FALSE(x.AreAllParametersValues());
    ZRRectangle same;
    same.setSize(2, 1);
    EXPECT_EQ(x.GetCheckSum(), same.GetCheckSum());  // values, not texts
    ZREllipse e;
    e.setSize(2, 1);
    // The kind enters the checksum too, so an ellipse and a rectangle of the same size differ.
    EXPECT_NE(e.GetCheckSum(), same.GetCheckSum());
    // Expanding adds twice the distance to the evaluated sizes, 2 + 1 and 1 + 1, and stores plain
    // numbers in place of the expression.
    x.Expand(0.5);
    EXPECT_EQ(Def(x), "RECTANGLE(3,2)");
    EXPECT_TRUE(x.AreAllParametersValues());
    EXPECT_NE(x.GetCheckSum(), same.GetCheckSum());

    // The command takes exactly two arguments. With any other number here the size stays 3 by 4,
    // and the returned element has type 0 in either case, so the caller cannot tell from it that
    // nothing changed.
    const struct {
        const char* args;
        const char* written;
    } calls[] = {{"3, 4", "ELLIPSE(3,4)"}, {"5", "ELLIPSE(3,4)"}, {"1,2,3", "ELLIPSE(3,4)"}, {"", "ELLIPSE(3,4)"}};
    for (const auto& c : calls) {
        ZRCommandArgList args{ZRString(c.args)};
        const ZRCommandElt res = e.CmdSetSize(args);
        EXPECT_EQ(res.getType(), 0);
        EXPECT_EQ(Def(e), c.written) << c.args;
    }
}

TEST_F(ShapeTest, PublishedMembers)
{
    // The order of the names is part of what is checked. The shapes are created in the table and
    // each is handed to a unique_ptr in the loop, which deletes it.
    const struct {
        ZRShape* shape;
        const char* names;  // the members in order, the object base's first
    } kinds[] = {
        {new ZRRectangle, "objtype type setSize width height"},
        {new ZREllipse, "objtype type setSize width height"},
        {new ZRRegularPolygon, "objtype type setSize numvertices angle width height setnumvertices"},
        {new ZRPolygon, "objtype type setSize plist npoints insertpoint removepoint"},
    };
    for (const auto& k : kinds) {
        std::unique_ptr<ZRShape> s(k.shape);
        List<ZRCommandElt> members;
        s->getChildList(members, true);
        std::string names;
        for (int i = 1; i <= members.size(); ++i) names += std::string(i > 1 ? " " : "") + members[i].getName().Chars();
        EXPECT_EQ(names, k.names);
    }
    ZRRectangle r;
    ZRCommandElt width = r.getPublishedElt("width", true);
    EXPECT_EQ(width.getType(), ZRCMD_PARAM_DOUBLE);
    // The element points at the member itself and not at a copy, so the shape must outlive an
    // element that is still in use.
    EXPECT_EQ(width.getScalarPtr(), static_cast<void*>(&r.width));
    EXPECT_EQ(width.getDescription(), ZRString("width of rectangle in ") + zrMicronsString);
    ZREllipse e;
    EXPECT_EQ(e.getPublishedElt("height", true).getDescription(), ZRString("height of ellipse in ") + zrMicronsString);
    ZRRegularPolygon rp;
    ZRCommandElt n = rp.getPublishedElt("numvertices", false);
    EXPECT_EQ(n.getType(), ZRCMD_PARAM_INT);
    EXPECT_EQ(n.getScalarPtr(), static_cast<void*>(&rp.numvertices));
    // ExecuteFn takes the arguments as one text, just as they would stand between the brackets of
    // a call.
    rp.getPublishedElt("setnumvertices", false).ExecuteFn("5");
    EXPECT_EQ(rp.getNumVertices(), 5);
    r.getPublishedElt("setSize", false).ExecuteFn("3, 4");
    EXPECT_EQ(Def(r), "RECTANGLE(3,4)");
    r.getPublishedElt("setSize", false).ExecuteFn("5");
    EXPECT_EQ(Def(r), "RECTANGLE(3,4)");
}

TEST_F(ShapeTest, ClassRecordsAndFactories)
{
    const struct {
        const char* name;
        const char* written;
    } classes[] = {{"ZRRectangle", "RECTANGLE(1,1)"},
                   {"ZREllipse", "ELLIPSE(1,1)"},
                   {"ZRPolygon", "POLYGON(0,-1,0,1,2,0.5,2,-0.5)"},
                   {"ZRRegularPolygon", "REGPOLY(8,0,1,1)"}};
    // Creates each kind from its class name alone and checks the state a new object starts in. The
    // cast is valid only because IsKindOf has been asserted before it.
    for (const auto& c : classes) {
        std::unique_ptr<ZRObject> o(zrCreateDynamicObject(c.name));
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_STREQ(o->getClassName(), c.name);
        ASSERT_TRUE(o->IsKindOf(ZRShape::getStaticClassInfo()));
        EXPECT_EQ(Def(static_cast<ZRShape&>(*o)), c.written);
    }
    // ZRShape has a class record, so FindClass knows it, but no object can be created from its
    // name: the factory returns null.
    EXPECT_EQ(zrCreateDynamicObject("ZRShape"), nullptr);
    EXPECT_NE(FindClass("ZRShape"), nullptr);
}

}  // namespace
