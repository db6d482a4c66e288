// The polygon shape: vertices, commands, rotation, resizing and mixing.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrplacement.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

// Exercises ZRPolygon through its definition text, its insert and remove commands, the same
// commands and members looked up by name, and direct calls for rotation, sizing, mixing and
// bounds. Many checks write the polygon back with Def and compare texts, which tests vertex order,
// number format and kept expressions together. The fixture puts a variable of the same name but a
// different value into two name spaces, so a computed coordinate shows where a vertex is bound.
// The error object zrerr() is shared with the library, so it is cleared around each test and again
// once a provoked error has been checked.
typedef std::complex<double> Cx;
typedef PointT<double> P;

// Message handler that drops its text, so errors provoked on purpose do not fill the test output.
void Quiet(int, const char*) {}

class PolygonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, Quiet, nullptr);
        zrerr().reset();
        // Both variables are called w, with 2 in space and 7 in space2, and the owner looks names
        // up in space. A coordinate written as w therefore reads 2 or 7 according to its binding.
        w = new zrNamedVariable(&space);
        w->SetName("w");
        w->SetValue(Cx(2, 0));
        w2 = new zrNamedVariable(&space2);
        w2->SetName("w");
        w2->SetValue(Cx(7, 0));
        owner.SetNameSpace(&space);
    }
    void TearDown() override { zrerr().reset(); }
    zrNameSpace space, space2;
    zrNamedVariable* w = nullptr;
    zrNamedVariable* w2 = nullptr;
    ZRObject owner;
};

// The std::string copies the characters before the temporary from getDefString is destroyed.
std::string Def(const ZRShape& s) { return s.getDefString().Chars(); }

// Runs a command through a member pointer, so that a table of steps can choose between inserting
// and removing. The commands take their list by non-const reference, hence the named local.
ZRCommandElt Call(ZRCommandElt (ZRPolygon::*cmd)(ZRCommandArgList&), ZRPolygon& p, const char* args)
{
    // With round brackets in place of the braces this line would declare a function.
    ZRCommandArgList list{ZRString(args)};
    return (p.*cmd)(list);
}

// A definition of many vertices, plain and quoted, reads back whole: every
// vertex in order and the same text written again.
TEST_F(PolygonTest, LongDefinitionsReadEveryVertex)
{
    const int n = 100000;
    std::string text = "POLYGON(";
    for (int i = 0; i < n; ++i) {
        text += std::to_string(i) + ",";
        // Vertices count from 1, so the pair for i lands in plist[i + 1]. One y in a thousand is a
        // quoted expression: i = 7 writes "w+7", which gives 2 + 7 in plist[8].
        text += (i % 1000 == 7 ? "\"w+" + std::to_string(i) + "\"" : std::to_string(-i)) + ",";
    }
    // The loop leaves one comma too many, which becomes the closing bracket.
    text.back() = ')';
    std::unique_ptr<ZRShape> s(ZRShape::ParseShape(&space, text.c_str()));
    ASSERT_NE(s, nullptr);
    ZRPolygon& poly = static_cast<ZRPolygon&>(*s);
    ASSERT_EQ(poly.plist.size(), n);
    EXPECT_EQ(poly.plist[1].GetPoint().y, 0.0);
    EXPECT_EQ(poly.plist[8].GetPoint().y, 2.0 + 7);  // bound to w = 2
    EXPECT_EQ(poly.plist[n].GetPoint().x, n - 1.0);
    EXPECT_EQ(poly.plist[n].GetPoint().y, 1.0 - n);
    EXPECT_EQ(Def(poly), text);
}

TEST_F(PolygonTest, InsertAndRemoveCommands)
{
    ZRPolygon p;
    ZRCommandElt n = Call(&ZRPolygon::CmdNPoints, p, "");
    ASSERT_EQ(n.getType(), ZRCMD_INT);
    EXPECT_EQ(*static_cast<int*>(n.getScalarPtr()), 4);

    // The steps share one polygon, so each expected text builds on the step before and the order
    // matters. Inserting accepts indices from 1 to one past the end: with four vertices 5 appends,
    // and with five 7 is refused. Coordinates left out become 0,0. Removing accepts existing
    // indices only.
    const struct {
        bool insert;
        const char* args;
        bool refers;  // the result is a reference to the new vertex
        const char* written;
    } steps[] = {
        {true, "5, 3, 4", true, "POLYGON(0,-1,0,1,2,0.5,2,-0.5,3,4)"},
        {true, "7, 1, 1", false, "POLYGON(0,-1,0,1,2,0.5,2,-0.5,3,4)"},
        {true, "0, 1, 1", false, "POLYGON(0,-1,0,1,2,0.5,2,-0.5,3,4)"},
        {true, "", false, "POLYGON(0,-1,0,1,2,0.5,2,-0.5,3,4)"},
        {true, "1", true, "POLYGON(0,0,0,-1,0,1,2,0.5,2,-0.5,3,4)"},
        {true, "2, 9", true, "POLYGON(0,0,0,0,0,-1,0,1,2,0.5,2,-0.5,3,4)"},  // x and y need both
        {false, "0", false, "POLYGON(0,0,0,0,0,-1,0,1,2,0.5,2,-0.5,3,4)"},
        {false, "8", false, "POLYGON(0,0,0,0,0,-1,0,1,2,0.5,2,-0.5,3,4)"},
        {false, "", false, "POLYGON(0,0,0,0,0,-1,0,1,2,0.5,2,-0.5,3,4)"},
        {false, "1", false, "POLYGON(0,0,0,-1,0,1,2,0.5,2,-0.5,3,4)"},
        {false, "6", false, "POLYGON(0,0,0,-1,0,1,2,0.5,2,-0.5)"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.args);
        const ZRCommandElt r = Call(s.insert ? &ZRPolygon::CmdInsertPoint : &ZRPolygon::CmdRemovePoint, p, s.args);
        EXPECT_EQ(r.getType(), s.refers ? ZRCMD_OBJECT : ZRCMD_NONE);
        if (s.refers) {
            // atoi stops at the comma, so "5, 3, 4" yields the index 5.
            const int idx = std::atoi(s.args);
            EXPECT_EQ(r.getScalarPtr(), static_cast<void*>(&p.plist[idx]));
        }
        EXPECT_EQ(Def(p), s.written);
        // A refused index is silent: the polygon stays as it was and no error is raised.
        EXPECT_EQ(zrerr(), 0);
    }
    // Neither command runs while an error is pending; nothing stops the
    // polygon from falling below three vertices.
    zrerr().set("pending\n");
    Call(&ZRPolygon::CmdInsertPoint, p, "1, 5, 5");
    Call(&ZRPolygon::CmdRemovePoint, p, "1");
    EXPECT_EQ(p.GetNumPoints(), 5);
    zrerr().reset();
    // Each removal moves the rest down by one, so index 1 five times empties the five vertices.
    for (int k = 0; k < 5; ++k) Call(&ZRPolygon::CmdRemovePoint, p, "1");
    EXPECT_EQ(p.GetNumPoints(), 0);
    EXPECT_EQ(Def(p), "POLYGON()");
    // With no vertex there is no expression either, so the answer is true, and the circle falls
    // back to radius 0.
    EXPECT_TRUE(p.AreAllParametersValues());
    EXPECT_EQ(p.getBoundingCircle(), 0.0);
}

// The same commands reached by name, as the command language reaches them.
TEST_F(PolygonTest, PublishedVocabulary)
{
    ZRPolygon p;
    ZRCommandElt n = p.getPublishedElt("npoints", false).ExecuteFn("");
    ASSERT_EQ(n.getType(), ZRCMD_INT);
    EXPECT_EQ(*static_cast<int*>(n.getScalarPtr()), 4);
    ZRCommandElt v = p.getPublishedElt("insertpoint", false).ExecuteFn("5, 3, 4");
    ASSERT_EQ(v.getType(), ZRCMD_OBJECT);
    EXPECT_EQ(v.getScalarPtr(), static_cast<void*>(&p.plist[5]));
    EXPECT_EQ(p.getPublishedElt("insertpoint", false).ExecuteFn("7, 1, 1").getType(), ZRCMD_NONE);
    p.getPublishedElt("removepoint", false).ExecuteFn("1");
    // The appended 3,4 is last, and the first vertex 0,-1 has gone.
    EXPECT_EQ(Def(p), "POLYGON(0,1,2,0.5,2,-0.5,3,4)");

    ZRCommandElt list = p.getPublishedElt("plist", true);
    EXPECT_EQ(list.getType(), ZRCMD_OBJECT);
    EXPECT_EQ(list.getNdims(), 1);
    EXPECT_EQ(list.getAuxText(1), ZRString("insertpoint"));
    EXPECT_EQ(list.getAuxText(2), ZRString("removepoint"));
    ZRCommandElt second = p.getPublishedElt("plist[2]", false);
    ASSERT_EQ(second.getType(), ZRCMD_OBJECT);
    EXPECT_EQ(second.getScalarPtr(), static_cast<void*>(&p.plist[2]));
    ZRCommandElt x = second.getChildElt("x", true);
    EXPECT_EQ(x.getType(), ZRCMD_PARAM_DOUBLE);
    EXPECT_EQ(x.getScalarPtr(), static_cast<void*>(&p.plist[2].x));
    EXPECT_EQ(x.getDescription(), ZRString("x coordinate in ") + zrMicronsString);
    // Only four vertices are left, so index 9 gives an unallocated element and an error, unlike
    // the silent refusal of the commands.
    EXPECT_FALSE(p.getPublishedElt("plist[9]", false).alloced());
    EXPECT_NE(zrerr(), 0);  // the index is checked
    zrerr().reset();

    ZRCommandElt t = p.getPublishedElt("type", false);
    ASSERT_EQ(t.getType(), ZRCMD_INT);
    EXPECT_EQ(*static_cast<int*>(t.getScalarPtr()), ZRSHAPE_POLYGON);
    EXPECT_TRUE(t.IsReadOnly());
    // The vertices now span 3 by 4.5, so the factors are 2 and 8 / 4.5. The second is not exact in
    // binary, hence the comparisons with a tolerance.
    p.getPublishedElt("setSize", false).ExecuteFn("6, 8");
    double wd, hd;
    p.getSize(wd, hd);
    EXPECT_DOUBLE_EQ(wd, 6.0);
    EXPECT_DOUBLE_EQ(hd, 8.0);
}

TEST_F(PolygonTest, VerticesFollowTheOwnersNameSpace)
{
    ZRPolygon p;
    p.SetParent(&owner);
    CMDPoint v;
    // Bound to the w that holds 7; the appended copy must read 2 instead.
    v.x.SetExpression(&space2, "w");
    p.plist.append(v);  // rebound in the owner's space
    EXPECT_EQ(p.plist[5].GetParent(), &owner);
    EXPECT_EQ(p.plist[5].GetPoint().x, 2.0);
    EXPECT_EQ(p.plist.GetParent(), &owner);
    EXPECT_FALSE(p.AreAllParametersValues());
    EXPECT_EQ(Def(p), "POLYGON(0,-1,0,1,2,0.5,2,-0.5,\"w\",0)");
    // Equality goes by the expression and not by its value, since the two sides read different
    // variables.
    EXPECT_TRUE(p.plist[5].EqualsTo(v));

    // Parsing binds in the same space, and writing gives the text back.
    ZRPolygon q;
    q.SetParent(&owner);
    ASSERT_TRUE(q.ParseString("0,0, \"w\",0,1,1"));
    EXPECT_EQ(Def(q), "POLYGON(0,0,\"w\",0,1,1)");
    EXPECT_EQ(q.getBoundingRect().x2, 2.0);
    // The bounds are worked out from current values, so a changed variable shows without parsing
    // again.
    w->SetValue(Cx(3, 0));
    EXPECT_EQ(q.getBoundingRect().x2, 3.0);
    // Two vertices are too few for a definition, although removal by command may leave fewer.
    EXPECT_FALSE(q.ParseString("0,0,1,1"));
    EXPECT_EQ(q.GetNumPoints(), 0);  // a failed parse leaves no vertex

    // A copy into another space rebinds; the kept space keeps.
    ASSERT_TRUE(q.ParseString("0,0,\"w\",0,1,1"));
    // The name space given here decides the binding, while the parent is still taken over from q.
    std::unique_ptr<ZRShape> other(q.newCopy(&space2));
    EXPECT_EQ(other->getBoundingRect().x2, 7.0);
    EXPECT_EQ(other->GetParent(), &owner);
    std::unique_ptr<ZRShape> kept(q.newCopy(ZRNS_OWN));
    EXPECT_EQ(kept->getBoundingRect().x2, 3.0);
    EXPECT_TRUE(*kept == q);
    ZRPolygon byCopyFrom;
    // Unlike newCopy, CopyFrom leaves the target's own parent, here null, as it is.
    byCopyFrom.CopyFrom(&space2, q);
    EXPECT_EQ(byCopyFrom.GetNumPoints(), 3);
    EXPECT_EQ(byCopyFrom.getBoundingRect().x2, 7.0);
    EXPECT_EQ(byCopyFrom.GetParent(), nullptr);
}

TEST_F(PolygonTest, RotationKeepsExpressionsOnlyForWholeTurns)
{
    ZRPolygon q;
    q.SetParent(&owner);
    ASSERT_TRUE(q.ParseString("1,0,\"w\",1,0,1"));
    // A turn by a multiple of 360 changes no coordinate, so the quoted w can stay; another angle
    // has to replace it by numbers.
    for (double turn : {360.0, -720.0, 0.0}) {
        std::unique_ptr<ZRShape> r(q.CreateRotatedShape(turn));
        EXPECT_EQ(Def(*r), "POLYGON(1,0,\"w\",1,0,1)") << turn;
    }
    std::unique_ptr<ZRShape> r(q.CreateRotatedShape(90));
    ASSERT_EQ(r->getTypeInt(), ZRSHAPE_POLYGON);
    EXPECT_TRUE(r->AreAllParametersValues());
    EXPECT_EQ(r->GetParent(), nullptr);
    const ZRPolygon& rp = static_cast<const ZRPolygon&>(*r);
    // A quarter turn maps x,y to -y,x: the middle vertex 2,1, with w = 2, becomes -1,2. The cosine
    // of 90 degrees is not exactly 0 in floating point, hence the tolerance.
    const P expect[3] = {{0, 1}, {-1, 2}, {-1, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rp.plist[i + 1].GetPoint().x, expect[i].x, 1e-15);
        EXPECT_NEAR(rp.plist[i + 1].GetPoint().y, expect[i].y, 1e-15);
    }
}

TEST_F(PolygonTest, SetSizeScalesAboutTheOriginAndKeepsFlatAxes)
{
    ZRPolygon p;  // 2 wide, 2 high
    // The factors are 4 / 2 = 2 for x and 1 / 2 for y, applied to the coordinates themselves, so x
    // = 0 stays put.
    p.setSize(4, 1);
    EXPECT_EQ(Def(p), "POLYGON(0,-0.5,0,0.5,4,0.25,4,-0.25)");
    double wd, hd;
    p.getSize(wd, hd);
    EXPECT_EQ(wd, 4.0);
    EXPECT_EQ(hd, 1.0);

    ZRPolygon flat;
    ASSERT_TRUE(flat.ParseString("0,1,1,1,3,1"));  // no height
    // The width 3 is doubled, but a height of 0 offers no factor to reach 5, so y is left alone.
    flat.setSize(6, 5);
    EXPECT_EQ(Def(flat), "POLYGON(0,1,2,1,6,1)");
    ZRPolygon dot;
    ASSERT_TRUE(dot.ParseString("1,1,1,1,1,1"));
    dot.setSize(6, 5);
    EXPECT_EQ(Def(dot), "POLYGON(1,1,1,1,1,1)");
    ZRPolygon none;
    none.plist.unalloc();
    none.setSize(1, 1);
    EXPECT_EQ(none.GetNumPoints(), 0);
}

TEST_F(PolygonTest, WeightingNeedsPolygonsOfTheSameCount)
{
    ZRPolygon a, b, r;
    ASSERT_TRUE(a.ParseString("0,0,1,0,1,1"));
    ASSERT_TRUE(b.ParseString("2,4,3,4,3,8"));
    ASSERT_TRUE(r.ParseString("9,9,9,9,9,9"));
    // x uses the first weight and y the second: the last vertex gives 1 + 0.5 * 2 = 2 and 1 + 0.25
    // * 7 = 2.75. The third weight plays no part.
    r.SetToWeighted(a, b, WeightType(0.5, 0.25, 0.9));
    EXPECT_EQ(Def(r), "POLYGON(1,1,2,1,2,2.75)");
    EXPECT_EQ(zrerr(), 0);

    ZRPolygon five;
    ASSERT_TRUE(five.ParseString("0,0,1,0,1,1,0,1,0,0.5"));
    ZRRectangle rect;
    ZRPolygon four;
    ASSERT_TRUE(four.ParseString("0,0,1,0,1,1,0,1"));
    // The first pair differs in vertex count, the second in shape type. The target starts as a
    // copy of four, so a partial write would show in its text.
    const ZRShape* bad[][2] = {{&four, &five}, {&four, &rect}};
    for (auto& pair : bad) {
        ZRPolygon target(four);
        target.SetToWeighted(*pair[0], *pair[1], WeightType(0.5, 0.5, 0.5));
        EXPECT_STREQ(zrerr().chars(), "Cannot create weighted shape  - incompatible geometry\n");
        EXPECT_EQ(Def(target), "POLYGON(0,0,1,0,1,1,0,1)");
        // Left in place, the first pair's message could satisfy the check for the second.
        zrerr().reset();
    }
}

TEST_F(PolygonTest, BoundsReachBackToThePlacement)
{
    ZRPolygon p;
    ASSERT_TRUE(p.ParseString("1,0,2,0,2,1"));
    // The placed vertices span x from 6 to 7 and y from 5 to 6; the left edge is 5 because the
    // position 5,5 is included. y1 is the top and y2 the bottom.
    const RectT<double> r = p.getBoundingRectWithPlacement(ZRPlacement(5, 5, 0, 1));
    EXPECT_EQ(r.x1, 5.0);
    EXPECT_EQ(r.y1, 6.0);
    EXPECT_EQ(r.x2, 7.0);
    EXPECT_EQ(r.y2, 5.0);
    const RectT<double> t = p.getBoundingRectWithPlacement(ZRPlacement(0, 0, 90, 1));
    EXPECT_NEAR(t.x1, -1.0, 1e-15);
    EXPECT_NEAR(t.x2, 0.0, 1e-15);
    EXPECT_NEAR(t.y1, 2.0, 1e-15);
    EXPECT_NEAR(t.y2, 0.0, 1e-15);
    ZRPolygon def;
    // The farthest default vertices are 2,0.5 and 2,-0.5, and 4 + 0.25 = 4.25.
    EXPECT_DOUBLE_EQ(def.getBoundingCircle(), std::sqrt(4.25));
    EXPECT_EQ(def.GetMinLinearDimension(), 0.0);

    // The box starts at the origin and only grows, so the origin stays inside whatever points
    // follow.
    RectT<double> acc(0, 0, 0, 0);
    zrAccumulatePoint(acc, P(-1, 2));
    zrAccumulatePoint(acc, P(3, -4));
    EXPECT_EQ(acc.x1, -1.0);
    EXPECT_EQ(acc.y1, 2.0);
    EXPECT_EQ(acc.x2, 3.0);
    EXPECT_EQ(acc.y2, -4.0);
}

}  // namespace
