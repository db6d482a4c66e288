// Ridge paths of planar sections, reached as a user reaches them: the
// device's ridge commands, the section's "paths" commands and the path
// text block.  The edge rule is checked against the geometry it describes
// (bands, their mirror images about x = 0, arcs of a circle).
#include <cmath>
#include <string>

#include "tessolan/propagation/svplanar_fixture.h"

namespace {

using planartest::PlanarFixture;

class PlanarPaths : public PlanarFixture {};

struct PlEdgeCase {
    const char* command;  // device command that adds the section
    int ridge;
    double z;
    double left, right;
};

TEST_F(PlanarPaths, DefaultRidgesFollowTheEdgeRule)
{
    const PlEdgeCase cases[] = {
        {".newstraightridge(1)", 1, 0.0, -0.5, 0.5},
        {".newstraightridge(1)", 1, 0.37, -0.5, 0.5},
        {".newstraightridge(1)", 1, 1.0, -0.5, 0.5},
        {".newtaperridge(1)", 1, 0.0, -0.5, 0.5},
        {".newtaperridge(1)", 1, 0.5, -0.75, 0.75},
        {".newtaperridge(1)", 1, 1.0, -1.0, 1.0},
        // Offset 0.75 (1 - cos(pi z)): 0, 0.75, 1.5 at the ends and the middle.
        {".newsinridge(1)", 1, 0.0, -0.5, 0.5},
        {".newsinridge(1)", 1, 0.5, 0.25, 1.25},
        {".newsinridge(1)", 1, 1.0, 1.0, 2.0},
        // The twin's image is reflected about x = 0 and numbered next.
        {".newtwinridge(1)", 1, 1.0, 1.0, 2.0},
        {".newtwinridge(1)", 2, 1.0, -2.0, -1.0},
        {".newtwinridge(1)", 2, 0.5, -1.25, -0.25},
    };
    for (const PlEdgeCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " ridge " + std::to_string(c.ridge) + " z " + std::to_string(c.z));
        dev->deleteSubElts({1});
        DevOk(c.command);
        SVPlanarSection* s = Planar();
        ASSERT_TRUE(s);
        double l = 99, r = 99;
        s->GetRidgeEdges(c.ridge, c.z, l, r);
        EXPECT_NEAR(l, c.left, 1e-14);
        EXPECT_NEAR(r, c.right, 1e-14);
    }
    // The twin has two ridges; a number beyond them is no ridge and leaves
    // the outputs alone.
    SVPlanarSection* s = Planar();
    EXPECT_EQ(s->GetNumRidges(), 2);
    bool mirror = false;
    EXPECT_EQ(s->GetRidge(3, mirror), nullptr);
    double l = 7, r = 8;
    s->GetRidgeEdges(3, 0.5, l, r);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(r, 8);
}

TEST_F(PlanarPaths, FunctionPathsSeeTheFractionAndTheProjectVariables)
{
    DevOk(".newgenridge(1)");
    DevOk(".eltlist[1].paths.addpath(1)");
    DevOk(".eltlist[1].paths.list[1].widthtype = 2");
    DevOk(".eltlist[1].paths.list[1].offsettype = 2");
    DevOk(".eltlist[1].paths.list[1].setwidthfn(\"1+2*Z\")");
    DevOk(".eltlist[1].paths.list[1].setoffsetfn(\"Z*pw\")");
    SVPlanarSection* s = Planar();
    ASSERT_TRUE(s);
    const double zs[] = {0.0, 0.25, 1.0};
    for (double z : zs) {
        s->SetZ(z);
        double l = 0, r = 0;
        s->GetRidgeEdges(1, z, l, r);
        const double w = 1 + 2 * z, e = 3 * z;
        EXPECT_NEAR(l, e - w / 2, 1e-14) << z;
        EXPECT_NEAR(r, e + w / 2, 1e-14) << z;
    }
    // A negative width covers nothing: its left edge lies right of its right.
    DevOk(".eltlist[1].paths.list[1].widthtype = 0");
    DevOk(".eltlist[1].paths.list[1].widthL = -1");
    DevOk(".eltlist[1].paths.list[1].offsettype = 4");
    double l = 0, r = 0;
    s->GetRidgeEdges(1, 0.5, l, r);
    EXPECT_EQ(l, 0.5);
    EXPECT_EQ(r, -0.5);
}

struct PlArcCase {
    double X, R, z;
    bool mirror;
    double left, right;
};

TEST_F(PlanarPaths, ArcsLieOnTheirCircle)
{
    // Band 1 um wide along a circle of radius 3 about (X, z = 0.5) on a
    // section 10 um long.
    DevOk(".newgenridge(1)");
    DevOk(".eltlist[1].length = 10");
    DevOk(".eltlist[1].paths.addpath(1)");
    SVPath* p = Planar()->paths.path(1);
    ASSERT_TRUE(p);
    const double far = 5 - std::sqrt(3.5 * 3.5 - 9);  // outer edge at |dz| = 3
    const PlArcCase cases[] = {
        {5, 3, 0.5, false, 1.5, 2.5},                                    // centre right of 0: the half towards 0
        {5, 3, 0.5, true, 7.5, 8.5},                                     // the image: the half beyond X
        {-5, 3, 0.5, false, -2.5, -1.5},                                 // centre left of 0: again towards 0
        {-5, 3, 0.5, true, -8.5, -7.5},  {5, -3, 0.5, false, 1.5, 2.5},  // the radius is |widthR|
        {5, 3, 0.8, false, far, 5},                                      // past the inner radius: X to the outer edge
        {5, 3, 0.9, false, 5, 5},                                        // past the outer radius: nothing
    };
    for (const PlArcCase& c : cases) {
        SCOPED_TRACE("X " + std::to_string(c.X) + " R " + std::to_string(c.R) + " z " + std::to_string(c.z) +
                     (c.mirror ? " image" : ""));
        DevOk(".eltlist[1].paths.list[1].widthtype = 4");
        DevOk(".eltlist[1].paths.list[1].widthL = 1");
        DevOk(".eltlist[1].paths.list[1].widthR = " + ribtest::Fmt(c.R));
        DevOk(".eltlist[1].paths.list[1].offsetL = " + ribtest::Fmt(c.X));
        DevOk(".eltlist[1].paths.list[1].offsetR = 0.5");
        double l = 0, r = 0;
        p->GetEdges(c.z, c.mirror, l, r);
        EXPECT_NEAR(l, c.left, 1e-12);
        EXPECT_NEAR(r, c.right, 1e-12);
        // Both edges of a band that exists lie on the circle's two radii.
        if (l != r) {
            const double dz = (c.z - 0.5) * 10;
            const double a = std::hypot(l - c.X, dz), b = std::hypot(r - c.X, dz);
            EXPECT_NEAR(std::min(a, b), std::min(3.5, std::max(2.5, std::abs(dz))), 1e-12);
            EXPECT_NEAR(std::max(a, b), 3.5, 1e-12);
        }
    }
}

TEST_F(PlanarPaths, AddAndDeletePathCheckTheirIndex)
{
    DevOk(".newstraightridge(1)");
    SVPlanarSection* s = Planar();
    ASSERT_EQ(s->paths.count(), 1);
    EXPECT_EQ(DevErr(".eltlist[1].paths.addpath(0)"), "addpath: path index out of range");
    EXPECT_EQ(DevErr(".eltlist[1].paths.addpath(3)"), "addpath: path index out of range");
    EXPECT_EQ(s->paths.count(), 1);
    DevOk(".eltlist[1].paths.addpath(2)");
    ASSERT_EQ(s->paths.count(), 2);
    // Appended, width 1 at both ends; the first path is still the straight one.
    EXPECT_EQ(s->paths.path(2)->widthL.GetValue(), 1.0);
    EXPECT_EQ(s->paths.path(2)->widthR.GetValue(), 1.0);
    EXPECT_EQ(s->paths.path(1)->offsettype, SVPATH_LINEAR);
    EXPECT_EQ(DevOut(".eltlist[1].paths.size"), "2");
    EXPECT_EQ(DevErr(".eltlist[1].paths.deletepath(3)"), "deletepath: path index out of range");
    EXPECT_EQ(DevErr(".eltlist[1].paths.deletepath(0)"), "deletepath: path index out of range");
    DevOk(".eltlist[1].paths.deletepath(1)");
    ASSERT_EQ(s->paths.count(), 1);
    EXPECT_EQ(s->paths.path(1)->offsettype, SVPATH_CONST);
}

TEST_F(PlanarPaths, PathTextReadsEmptyFunctionsAsZeroAndRoundTrips)
{
    DevOk(".newgenridge(1)");
    SVPlanarSection* s = Planar();
    const char* text =
        "begin <SVPath(1.0)>\n"
        "  1 1 // isMirrored etchGrowType\n"
        "  2 1 \"pw\" \"\" // widthType widthL widthR \"widthFn\"\n"
        "  0 0.5 0 \"\" // offsetType offsetL offsetR \"offsetFn\"\n"
        "  \"\" // \"depth\"\n"
        "  \"0.3\" // \"growThickness\"\n"
        "  1.6 0 // material\n"
        "end\n";
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text));
    SVPath p(s);
    ASSERT_TRUE(p.ReadTB(in));
    EXPECT_TRUE(p.ismirrored);
    EXPECT_EQ(p.etchgrowtype, SVPATH_GROW);
    EXPECT_EQ(p.widthtype, SVPATH_FUNCTION);
    EXPECT_EQ(std::string(p.widthfn.GetExpression().Chars()), "0");
    EXPECT_EQ(std::string(p.offsetfn.GetExpression().Chars()), "0");
    EXPECT_EQ(std::string(p.depth.GetExpression().Chars()), "0");
    EXPECT_EQ(p.growthickness.GetValue(), 0.3);
    EXPECT_EQ(p.widthR.GetValue(), 3.0);  // the project's pw
    EXPECT_EQ(p.offsetL.GetValue(), 0.5);
    EXPECT_NEAR(p.growlayer.nr.xx.GetValue(), 1.6, 1e-15);
    TextBlock once, twice;
    p.WriteTB(once);
    SVPath q(s);
    ASSERT_TRUE(q.ReadTB(once));
    q.WriteTB(twice);
    const std::string ta = once.getText(), tb = twice.getText();
    EXPECT_EQ(ta, tb);
    EXPECT_NE(ta.find("\"pw\""), std::string::npos) << ta;
    // Only version 1.0 is a path block.
    TextBlock later;
    ASSERT_TRUE(later.LoadBlock("begin <SVPath(1.1)>\n  0 0\nend\n"));
    SVPath r(s);
    EXPECT_FALSE(r.ReadTB(later));
    zrerr().reset();
}

// Functions emptied by the path commands save as what the reader makes of
// them: the second save writes what the first did.
TEST_F(PlanarPaths, EmptiedFunctionsSaveAsTheyReadBack)
{
    DevOk(".newgenridge(1)");
    DevOk(".eltlist[1].paths.addpath(1)");
    const std::string path = ".eltlist[1].paths.list[1]";
    for (const char* c : {".setwidthfn(\"\")", ".setoffsetfn(\"\")", ".setetchdepthfn(\"\")", ".setgrowthicknessfn(\"\")"})
        DevOk(path + c);
    SVPlanarSection* s = Planar();
    ASSERT_TRUE(s);
    bool mirror = false;
    SVPath* p = s->GetRidge(1, mirror);
    ASSERT_TRUE(p);
    TextBlock once, twice;
    p->WriteTB(once);
    SVPath q(s);
    ASSERT_TRUE(q.ReadTB(once));
    q.WriteTB(twice);
    EXPECT_EQ(std::string(once.getText()), std::string(twice.getText()));
    EXPECT_EQ(std::string(once.getText()).find("\"\""), std::string::npos) << once.getText();
}

}  // namespace
