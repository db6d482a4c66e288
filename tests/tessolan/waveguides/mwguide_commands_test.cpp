// Shape waveguides as a script reaches them: a guide built from an empty
// node with the shape commands, saved and reopened; every published shape
// value set by command and read back after a reopen; and two guides whose
// shapes take their index from the guides' own profiles, weighted.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"

namespace {

using wgtest::AppInterp;
using wgtest::TestPrj;

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class ShapeCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        SFHandler::InitialiseCacheDir("");
        wgtest::InstallFakeList();
        zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        zrMetaDataTable& t = manager.getMetaDataTable();
        t.AddNode(new zrMetaData(&TestPrj::cinfo, top, nullptr, nullptr, TestPrj::Sig(), "Project", 0, "prj"));
        zrClassInfo* inProject[] = {&TestPrj::cinfo, nullptr};
        t.AddNode(new zrMetaData(zrVariablesNode::getStaticClassInfo(), inProject, nullptr, nullptr,
                                 zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
        wgRegisterWaveguideNodeTypes(t);
        char tmpl[] = "/tmp/wgshapecmd_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        manager.ProjectCloseAll();
        wgSetEVlistFactory(nullptr);
        std::system(("rm -rf " + dir).c_str());
        zrerr().reset();
    }
    // Runs one command line; a failure names the line.
    std::string Run(const std::string& line)
    {
        const std::string out = cmd.Run(line);
        EXPECT_FALSE(zrerr()) << line << ": " << zrerr().chars();
        return out;
    }
    // The value a command prints, without its line end.
    std::string Get(const std::string& path)
    {
        std::string out = Run(path);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    // The error a command leaves, reset.
    std::string Refusal(const std::string& line)
    {
        cmd.Run(line);
        const std::string e = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return e;
    }
    MWGuide* Guide(int project, int node)
    {
        if (manager.getNodes().size() < project) return nullptr;
        zrProjectNode* p = manager.getNodes()[project];
        if (p->getNodes().size() < node) return nullptr;
        auto* n = dynamic_cast<WGuideNode*>(p->getNodes()[node]);
        return n ? dynamic_cast<MWGuide*>(n->getGuide()) : nullptr;
    }
    void Reopen(const std::string& file)
    {
        ASSERT_TRUE(manager.ProjectClose(static_cast<zrProject*>(manager.getNodes()[1])));
        ASSERT_EQ(manager.getNodes().size(), 0);
        ResetSyntaxErrFlag();
        ASSERT_TRUE(manager.ProjectOpen(file.c_str(), "")) << zrerr().chars();
        EXPECT_FALSE(GetSyntaxErrFlag());
    }

    zrProjectManager manager;
    AppInterp cmd;
    std::string dir;
};

double IndexAt(WGuide& g, double x, double y)
{
    wgGetRixWorkSp ws;
    CStensor eps;
    g.GetEpsAt(eps, x, y, ws);
    g.FreeWorkSpace(ws);
    return std::sqrt(eps[1].real());
}

// The silicon wire, 0.48 x 0.22 um of silicon (3.476) in oxide (1.444),
// built shape by shape; the clone made and dropped on the way leaves no
// trace in what is saved.
TEST_F(ShapeCommands, ScriptBuildsTheSiliconWireWhichReopensIdentical)
{
    const std::string G = "app.subnodes[1].subnodes[1]";
    const std::string file = dir + "/wire.prj";
    const std::vector<std::string> script = {
        "app.addsubnode(\"tessolan_prj\",\"wire\")",
        "app.subnodes[1].addsubnode(\"mwguideNode\",\"guide\")",
        G + ".width = 4",
        G + ".height = 3",
        // The oxide fills the window from its lower left corner.
        G + ".insertshape(1,\"rectangle\")",
        G + ".shapes[1].xalign = 0",
        G + ".shapes[1].yalign = 0",
        G + ".shapes[1].width = 4",
        G + ".shapes[1].height = 3",
        G + ".shapes[1].nr11 = 1.444",
        G + ".shapes[1].nr22 = 1.444",
        G + ".shapes[1].nr33 = 1.444",
        // The silicon in front of it, centred at (2, 1.5).
        G + ".insertshape(1,\"rectangle\",2,1.5)",
        G + ".shapes[1].width = 0.48",
        G + ".shapes[1].height = 0.22",
        G + ".shapes[1].nr11 = 3.476",
        G + ".shapes[1].nr22 = 3.476",
        G + ".shapes[1].nr33 = 3.476",
        G + ".shapes[1].cfseg = 1",
    };
    for (const std::string& line : script) {
        SCOPED_TRACE(line);
        Run(line);
        ASSERT_FALSE(zrerr());
    }
    EXPECT_EQ(Get(G + ".nshapes()"), "2");
    EXPECT_EQ(Get(G + ".shapes[1].xposn"), "2");
    EXPECT_EQ(Get(G + ".shapes[1].xalign"), "1") << "a new rectangle is centred";
    const std::string built = Get(G + ".writeblock()");

    // A clone goes in front; moved to the back and deleted there, it leaves
    // the guide as it was.
    Run(G + ".cloneshape(1)");
    EXPECT_EQ(Get(G + ".nshapes()"), "3");
    EXPECT_EQ(Get(G + ".shapes[1].width"), "0.48");
    Run(G + ".shapes[1].width = 0.5");
    EXPECT_EQ(Get(G + ".shapes[2].width"), "0.48") << "the clone is a shape of its own";
    Run(G + ".ordershape(1,3)");
    EXPECT_EQ(Get(G + ".shapes[3].width"), "0.5");
    EXPECT_EQ(Get(G + ".shapes[1].width"), "0.48");
    Run(G + ".deleteshape(3)");
    EXPECT_EQ(Get(G + ".nshapes()"), "2");
    EXPECT_EQ(Get(G + ".writeblock()"), built);

    // Each refused index names its fault and changes nothing.
    const struct {
        const char* command;
        const char* message;
    } refusals[] = {
        {".insertshape(0,\"rectangle\")", "out of range"},
        {".insertshape(4,\"ellipse\",1,1)", "out of range"},
        {".insertshape(1,\"hexagon\")", "unknown shape type"},
        {".deleteshape(0)", "out of range"},
        {".deleteshape(3)", "out of range"},
        {".cloneshape(0)", "out of range"},
        {".cloneshape(3)", "out of range"},
        {".ordershape(0,1)", "idx1 out of range"},
        {".ordershape(3,1)", "idx1 out of range"},
        {".ordershape(1,0)", "idx2 out of range"},
        {".ordershape(1,3)", "idx2 out of range"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.command);
        const std::string e = Refusal(G + r.command);
        EXPECT_EQ(e.rfind(r.message, 0), 0u) << e;
        EXPECT_EQ(Get(G + ".writeblock()"), built);
    }

    Run("app.subnodes[1].savetofile(\"" + file + "\")");
    Reopen(file);
    EXPECT_EQ(Get(G + ".nshapes()"), "2");
    EXPECT_EQ(Get(G + ".writeblock()"), built);

    // The index of the reopened guide: silicon inside the 0.48 x 0.22
    // rectangle centred at (2, 1.5), oxide around it.
    MWGuide* g = Guide(1, 1);
    ASSERT_NE(g, nullptr);
    g->Prepare(1.55, nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const struct {
        const char* where;
        double x, y, n;
    } probes[] = {
        {"centre", 2, 1.5, 3.476},
        {"inside the left edge", 1.761, 1.5, 3.476},
        {"outside the left edge", 1.759, 1.5, 1.444},
        {"inside the top edge", 2.2, 1.609, 3.476},
        {"outside the top edge", 2.2, 1.611, 1.444},
        {"window corner", 0.01, 0.01, 1.444},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.where);
        EXPECT_NEAR(IndexAt(*g, p.x, p.y), p.n, 1e-12);
    }
}

// Every published value of the shape kinds and profile forms, set by
// command, survives saving and reopening: read back by command it is the
// text that was set, expressions of project variables included.
TEST_F(ShapeCommands, EveryPublishedShapeValueReadsBackAfterAReopen)
{
    const std::string file = dir + "/values.prj";
    // A radial profile file beside the project for the file-profile shape:
    // index 1.2 falling to 1 at radius 0.5, the size of the polygon it is
    // imported for (a shape takes its profile's size).
    WriteFile(dir + "/ring.rix",
              "begin <tsln-rix-profile(2.0)> \"ring\"\n"
              "  1 0 // isRadial isUniform\n"
              "  2 1 0 // nVals, interpolateFlag, cxType\n"
              "  0 1.2\n"
              "  0.5 1\n"
              "end\n");
    const std::vector<std::string> setup = {
        "app.addsubnode(\"tessolan_prj\",\"values\")",
        "app.subnodes[1].addsubnode(\"zrVariablesNode\",\"vars\")",
        "app.subnodes[1].subnodes[1].addvariable(w)",
        "app.subnodes[1].subnodes[1].setvariable(w, 0.48)",
        "app.subnodes[1].addsubnode(\"mwguideNode\",\"guide\")",
        "app.subnodes[1].subnodes[2].insertshape(1,\"rectangle\",1,1)",
        "app.subnodes[1].subnodes[2].insertshape(2,\"ellipse\",2,2)",
        "app.subnodes[1].subnodes[2].insertshape(3,\"rectangle\",3,3)",
        "app.subnodes[1].subnodes[2].insertshape(4,\"rectangle\",4,4)",
        "app.subnodes[1].subnodes[2].insertshape(5,\"rectangle\",5,5)",
        "app.subnodes[1].subnodes[2].insertshape(6,\"polygon\",6,6)",
    };
    for (const std::string& line : setup) {
        SCOPED_TRACE(line);
        Run(line);
        ASSERT_FALSE(zrerr());
    }
    EXPECT_EQ(Get("app.subnodes[1].subnodes[2].nshapes()"), "6");
    struct Row {
        int shape;
        const char* name;
        const char* value;
    };
    // In the order they are set: a profile's parameters are published once
    // its transparency mode and profile type are.
    const std::vector<Row> rows = {
        // An opaque rectangle: position, alignment, hints, rotation, size.
        {1, "xposn", "w/2"},
        {1, "yposn", "1.25"},
        {1, "xalign", "2"},
        {1, "yalign", "7"},
        {1, "nxhint", "12"},
        {1, "nyhint", "7"},
        {1, "rotationangle", "30"},
        {1, "width", "0.48"},
        {1, "height", "w/4"},
        {1, "nr11", "3.5"},
        {1, "nr22", "3.4"},
        {1, "nr33", "3.3"},
        {1, "alphaCM22", "2"},
        {1, "cfseg", "1"},
        // An incremental ellipse, rectangular graded profile.
        {2, "transparencymode", "1"},
        {2, "profiletype", "0"},
        {2, "hfunctype", "6"},
        {2, "hsigma", "0.1"},
        {2, "hseparation", "w"},
        {2, "vfunctype", "3"},
        {2, "vsigma", "0.05"},
        {2, "vseparation", "0.2"},
        {2, "xalign", "8"},
        {2, "yalign", "4"},
        // A material-parameter increment, circular profile.
        {3, "transparencymode", "2"},
        {3, "mx", "0.3"},
        {3, "profiletype", "1"},
        {3, "cfunctype", "1"},
        {3, "csigma", "0.4"},
        {3, "xalign", "5"},
        {3, "yalign", "3"},
        // An incremental rectangle, diffuse profile.
        {4, "transparencymode", "1"},
        {4, "profiletype", "2"},
        {4, "hdiffuseLen", "0.5"},
        {4, "vdiffuseLen", "0.25"},
        {4, "sourcew", "w/2"},
        {4, "nr11", "0.02"},
        {4, "nr22", "0.02"},
        {4, "nr33", "0.02"},
        // An opaque project profile, and a radial file profile.
        {5, "transparencymode", "3"},
        {5, "importFile", "::RixProfile:1"},
        {5, "fileImport", "0"},
        {5, "fileimport", "0"},
        {6, "transparencymode", "6"},
        {6, "importFile", "ring.rix"},
        {6, "fileImport", "1"},
        {6, "xalign", "0"},
        {6, "yalign", "6"},
    };
    auto path = [](const Row& r) {
        return "app.subnodes[1].subnodes[2].shapes[" + std::to_string(r.shape) + "]." + r.name;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(path(r));
        Run(path(r) + "=" + r.value);
        ASSERT_FALSE(zrerr());
        EXPECT_EQ(Get(path(r)), r.value);
    }
    const std::string before = Get("app.subnodes[1].subnodes[2].writeblock()");
    Run("app.subnodes[1].savetofile(\"" + file + "\")");
    Reopen(file);
    for (const Row& r : rows) {
        SCOPED_TRACE(path(r));
        EXPECT_EQ(Get(path(r)), r.value);
    }
    EXPECT_EQ(Get("app.subnodes[1].subnodes[2].writeblock()"), before);
    // The expressions still follow their variable.
    Run("app.subnodes[1].subnodes[1].setvariable(w, 1)");
    MWGuide* g = Guide(1, 2);
    ASSERT_NE(g, nullptr);
    EXPECT_DOUBLE_EQ(g->GetShape(1)->xposn.GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(g->GetShape(4)->gpar[2].GetValue(), 0.5);
    // The file profile was imported on reading, and sized the shape.
    ASSERT_NE(g->GetShape(6)->GetRixProfile(), nullptr);
    EXPECT_TRUE(g->GetShape(6)->GetRixProfile()->IsFileProfile());
}

// What the shape list could not write back as it was, or could not read,
// is refused when it is set, and the shape keeps its value.
TEST_F(ShapeCommands, ValuesTheShapeListCannotHoldAreRefused)
{
    Run("app.addsubnode(\"tessolan_prj\",\"p\")");
    Run("app.subnodes[1].addsubnode(\"mwguideNode\",\"g\")");
    Run("app.subnodes[1].subnodes[1].insertshape(1,\"rectangle\")");
    Run("app.subnodes[1].subnodes[1].shapes[1].transparencymode=1");
    const struct {
        const char* name;
        const char* value;
        const char* kept;
    } rows[] = {
        {"xalign", "9", "1"},      {"yalign", "-1", "1"},      {"transparencymode", "7", "1"},
        {"profiletype", "3", "0"}, {"fileimport", "2", "1"},   {"nxhint", "-1", "0"},
        {"nyhint", "100001", "0"}, {"hfunctype", "1001", "7"}, {"vfunctype", "-1001", "5"},
        {"xposn", "\"w/2\"", "0"},
    };
    for (const auto& r : rows) {
        const std::string p = std::string("app.subnodes[1].subnodes[1].shapes[1].") + r.name;
        SCOPED_TRACE(p);
        EXPECT_NE(Refusal(p + "=" + r.value), "");
        EXPECT_EQ(Get(p), r.kept);
    }
    Run("app.subnodes[1].subnodes[1].shapes[1].transparencymode=4");
    EXPECT_NE(Refusal("app.subnodes[1].subnodes[1].shapes[1].importFile=a\"b"), "");
    EXPECT_EQ(Get("app.subnodes[1].subnodes[1].shapes[1].importFile"), "");
}

// The window size goes into the guide's block between double quotes when it
// is an expression: a value holding a quote is refused by the guide with
// the shapes' message and the size keeps its value; a number is taken.  The
// quotes of the command's quoted form are no part of the value: "w/2" in
// quotes is refused as the number fields refuse it, not for a quote.
TEST_F(ShapeCommands, AWindowSizeHoldingADoubleQuoteIsRefused)
{
    Run("app.addsubnode(\"tessolan_prj\",\"p\")");
    Run("app.subnodes[1].addsubnode(\"mwguideNode\",\"g\")");
    for (const char* name : {"width", "height"}) {
        const std::string p = std::string("app.subnodes[1].subnodes[1].") + name;
        SCOPED_TRACE(p);
        const std::string before = Get(p);
        for (const char* value : {"w\"", "\"a\\\"b\""}) {
            SCOPED_TRACE(value);
            const std::string err = Refusal(p + "=" + value);
            EXPECT_EQ(err.rfind(std::string(name) + " = ", 0), 0u) << err;
            EXPECT_NE(err.find(": a value holding a double quote cannot be stored"), std::string::npos) << err;
            EXPECT_EQ(Get(p), before);
        }
        const std::string quoted = Refusal(p + "=\"w/2\"");
        EXPECT_NE(quoted.find(name), std::string::npos) << quoted;
        EXPECT_EQ(quoted.find("a value holding a double quote"), std::string::npos) << quoted;
        EXPECT_EQ(Get(p), before);
        Run(p + "=7.5");
        EXPECT_EQ(Get(p), "7.5");
    }
}

// A linear index over a profile box, written as a uniform bilinear grid of
// nx by ny points.
struct LinearProfile {
    double w, h;  // box
    double n0, dndx, dndy;
    int nx, ny;
    double At(double x, double y) const { return n0 + dndx * x + dndy * y; }
    std::string Block(const char* name) const
    {
        std::ostringstream b;
        b.precision(17);
        b << "begin <tsln-rix-profile(2.0)> \"" << name << "\"\n0 1 // isRadial isUniform\n"
          << nx << " " << ny << " " << w << " " << h << " 1 0 1 // nXvals, nYvals, width, height\n";
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) b << At(i * w / (nx - 1), j * h / (ny - 1)) << " ";
            b << "\n";
        }
        b << "end\n";
        return b.str();
    }
};

// A 6 x 4 guide of oxide with one shape in front, centred at (3, 2), that
// takes its index from the guide's profile 1 (opaque), or with the profile
// block given.
std::string ProfileGuideBlock(const std::string& profile, const char* mode = "OPQFILE")
{
    return std::string(
               "begin <mwg_wguide(1.0)>\n0 // unused\n6 4 0.2 0.2 // width height\n0 // unused\n"
               "\"\" -1000 // matfile\nMETALWALL 0\nMETALWALL 0\nMAGWALL 0\nMAGWALL 0\n"
               "begin <mwgshape_list(1.7)>\n"
               "\"3\"@OC \"2\"@OC 0 RECTANGLE(1,1) 0 0 ") +
           mode +
           "(\"::RixProfile:1\") 0\n"
           "\"0\"@OL \"0\"@OB 0 RECTANGLE(6,4) 0 0 OPQ(1.444 0) 0\n"
           "end\n" +
           profile + "end\n";
}

std::unique_ptr<MWGuide> ReadGuide(const std::string& text)
{
    std::unique_ptr<MWGuide> g(new MWGuide);
    TextBlock b;
    ZRString db;
    if (!b.LoadBlock(text.c_str()) || !g->ReadTB(b, db)) return nullptr;
    return g;
}

std::unique_ptr<MWGuide> CopyOf(const MWGuide& g)
{
    std::unique_ptr<MWGuide> c(new MWGuide);
    c->CloneFrom(g, nullptr, ZRNS_OWN, 0);
    return c;
}

// Two guides whose shapes use profiles of different sizes and grids,
// weighted a quarter of the way from the first to the second: the shape
// takes the weighted size and, at each relative position in it, the index
// mixed from what the two profiles give there.
TEST_F(ShapeCommands, GuidesWithProjectProfilesWeightIntoTheMixedProfile)
{
    const LinearProfile pa{2, 1, 1.5, 0.2, 0.3, 3, 3};
    const LinearProfile pb{3, 1.5, 2.0, -0.1, 0.2, 5, 4};
    std::unique_ptr<MWGuide> a = ReadGuide(ProfileGuideBlock(pa.Block("::RixProfile:1")));
    std::unique_ptr<MWGuide> b = ReadGuide(ProfileGuideBlock(pb.Block("::RixProfile:1")));
    ASSERT_TRUE(a && b) << zrerr().chars();
    std::unique_ptr<MWGuide> w = CopyOf(*a);
    const double f = 0.25;
    w->SetToWeighted(*a, *b, WeightType(f, f, f), false);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const double W = pa.w + (pb.w - pa.w) * f, H = pa.h + (pb.h - pa.h) * f;
    double sw = 0, sh = 0;
    w->GetShape(1)->getSize(sw, sh);
    EXPECT_NEAR(sw, W, 1e-12);
    EXPECT_NEAR(sh, H, 1e-12);
    EXPECT_EQ(a->FindRixProfile("::RixProfile:1")->width, 2) << "the first guide's profile is untouched";
    w->Prepare(1.55, nullptr);
    // The weighted guide written and read back gives the same index (its
    // profile is written to eight digits).
    TextBlock out;
    w->WriteTB(out, "");
    std::unique_ptr<MWGuide> back = ReadGuide(out.getText());
    ASSERT_TRUE(back) << out.getText();
    back->Prepare(1.55, nullptr);
    const double uv[][2] = {{0.1, 0.2}, {0.5, 0.5}, {0.93, 0.71}, {0.02, 0.97}};
    for (const auto& p : uv) {
        SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
        const double expected = (1 - f) * pa.At(p[0] * pa.w, p[1] * pa.h) + f * pb.At(p[0] * pb.w, p[1] * pb.h);
        const double x = 3 - W / 2 + p[0] * W, y = 2 - H / 2 + p[1] * H;
        EXPECT_NEAR(IndexAt(*w, x, y), expected, 1e-12);
        EXPECT_NEAR(IndexAt(*back, x, y), expected, 1e-7);
    }
    EXPECT_NEAR(IndexAt(*w, 3 - W / 2 - 0.01, 2), 1.444, 1e-12) << "oxide beside the weighted shape";

    // Incremental shapes over the same profiles weight alike; equal grids
    // mix value by value.
    const LinearProfile pc{2, 1, 0.1, 0.02, 0.01, 3, 3};
    std::unique_ptr<MWGuide> c = ReadGuide(ProfileGuideBlock(pc.Block("::RixProfile:1"), "INCRFILE"));
    std::unique_ptr<MWGuide> d = ReadGuide(ProfileGuideBlock(pa.Block("::RixProfile:1"), "INCRFILE"));
    ASSERT_TRUE(c && d) << zrerr().chars();
    std::unique_ptr<MWGuide> e = CopyOf(*c);
    e->SetToWeighted(*c, *d, WeightType(f, f, f), false);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    e->Prepare(1.55, nullptr);
    // Over the oxide behind it, which the increment adds to.
    const double x = 3 - 1 + 0.3 * 2, y = 2 - 0.5 + 0.6 * 1;
    EXPECT_NEAR(IndexAt(*e, x, y), 1.444 + (1 - f) * pc.At(0.6, 0.6) + f * pa.At(0.6, 0.6), 1e-12);
}

// Two cell grids of 8 x 8 and 16 x 16 over the same box mix onto 16 x 16
// points, read bilinearly, which is also how the mixed profile is written
// and read back.
TEST_F(ShapeCommands, CellGridsOfDifferentResolutionMixOntoTheFinerGrid)
{
    auto cells = [](int n, double value) {
        RixProfile p;
        p.SetGrid(n, n, false);
        p.isUniform = true;
        p.width = 2;
        p.height = 1;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) p.IndexAt(i, j) = {value + 0.01 * i, value + 0.01 * i, value + 0.01 * i};
        p.loaded = true;
        return p;
    };
    RixProfile a = cells(8, 1.5), b = cells(16, 2.5), m;
    m.SetToWeighted(a, b, WeightType(0.25, 0.25, 0.25));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(m.xLast - m.xFirst + 1, 16);
    EXPECT_EQ(m.yLast - m.yFirst + 1, 16);
    EXPECT_EQ(m.interpolateFlag, 1);
    // At the far corner both grids give their last cell.
    EXPECT_NEAR(m.GetRixAt(2, 1)[0], 0.75 * (1.5 + 0.08) + 0.25 * (2.5 + 0.16), 1e-12);
    TextBlock out;
    ASSERT_TRUE(m.WriteTB(out));
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(out.getText()));
    RixProfile back;
    ASSERT_TRUE(back.ReadTB(in)) << zrerr().chars();
    for (double x : {0.0, 0.31, 1.0, 1.77, 2.0})
        EXPECT_NEAR(back.GetRixAt(x, 0.4)[0], m.GetRixAt(x, 0.4)[0], 1e-7) << x;
}

// What weighting refuses, with the texts the caller sees.
TEST_F(ShapeCommands, ShapesWhoseProfilesCannotBeMixedAreRefused)
{
    const LinearProfile pa{2, 1, 1.5, 0.2, 0.3, 3, 3};
    const std::string radial = "begin <tsln-rix-profile(2.0)> \"::RixProfile:1\"\n1 0\n2 1 0\n0 1.5\n1 1\nend\n";
    std::unique_ptr<MWGuide> grid = ReadGuide(ProfileGuideBlock(pa.Block("::RixProfile:1")));
    std::unique_ptr<MWGuide> ring = ReadGuide(ProfileGuideBlock(radial));
    std::unique_ptr<MWGuide> radGrid = ReadGuide(ProfileGuideBlock(pa.Block("::RixProfile:1"), "OPQRADFILE"));
    std::unique_ptr<MWGuide> incr = ReadGuide(ProfileGuideBlock(pa.Block("::RixProfile:1"), "INCRFILE"));
    ASSERT_TRUE(grid && ring && radGrid && incr) << zrerr().chars();
    const struct {
        const char* name;
        const MWGuide* first;
        const MWGuide* last;
        bool fileImport;
        const char* message;
    } rows[] = {
        {"a grid and a radial profile", grid.get(), ring.get(), false, "Incompatible RixProfiles - cannot weight"},
        {"a file profile", grid.get(), grid.get(), true, "Cannot create weighted MWG shape with imported profiles\n"},
        {"radial imports", radGrid.get(), radGrid.get(), false,
         "Cannot create weighted MWG shape with imported profiles\n"},
        {"opaque and incremental", grid.get(), incr.get(), false,
         "Cannot create weighted MWG shape  - incompatible transparency modes\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<MWGuide> w = CopyOf(*r.first);
        if (r.fileImport) w->GetShape(1)->fileimport = 1;
        const double before = w->FindRixProfile("::RixProfile:1")->width;
        w->SetToWeighted(*r.first, *r.last, WeightType(0.5, 0.5, 0.5), false);
        EXPECT_STREQ(zrerr().chars(), r.message);
        zrerr().reset();
        EXPECT_EQ(w->FindRixProfile("::RixProfile:1")->width, before) << "the profile is not weighted";
    }
}

std::string Classes(const MWGuide& g)
{
    std::string s;
    for (int i = 1; i <= g.nShapes(); ++i)
        s += std::string(i > 1 ? " " : "") + g.GetShape(i)->GetShapeClassName().Chars();
    return s;
}

// What the editors do with the shapes of a guide, started from commands:
// the kinds inserted, their boxes, reordering, selection and the sub-shapes
// of a simple shape.
TEST_F(ShapeCommands, EditorOperationsOnTheShapesOfAGuide)
{
    const std::string G = "app.subnodes[1].subnodes[1]";
    Run("app.addsubnode(\"tessolan_prj\",\"p\")");
    Run("app.subnodes[1].addsubnode(\"mwguideNode\",\"g\")");
    Run(G + ".insertshape(1,\"holeyfibre\",5,5)");
    Run(G + ".insertshape(1,\"polygon\")");
    Run(G + ".insertshape(1,\"ellipse\",7,7)");
    Run(G + ".insertshape(1,\"rectangle\",2,3)");
    MWGuide* g = Guide(1, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Classes(*g), "ZRRectangle ZREllipse ZRPolygon wgRegion");
    EXPECT_EQ(g->GetShape(4)->GetNumSubShapes(), static_cast<MWGHoleyFibre*>(g->GetShape(4))->GetNumSubShapes());
    EXPECT_EQ(g->GetShape(1)->GetNumSubShapes(), 1);

    // A new rectangle on the 10 x 10 window is 1 x 1, centred on (2, 3).
    g->Prepare(true, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    RectT<double> box;
    g->GetShape(1)->GetBounds(box);
    EXPECT_DOUBLE_EQ(box.x1, 1.5);
    EXPECT_DOUBLE_EQ(box.x2, 2.5);
    EXPECT_DOUBLE_EQ(box.y1, 3.5) << "top";
    EXPECT_DOUBLE_EQ(box.y2, 2.5) << "bottom";
    EXPECT_EQ(g->GetShapeAt(PointT<double>(2.4, 3.4)), g->GetShape(1));
    EXPECT_EQ(g->GetShapeAt(PointT<double>(2.6, 3.4)), nullptr);

    // Its sub-shape: a copy of the rectangle at the placement point, a
    // four-vertex polygon about it once rotated, nothing for index 2.
    double x = 0, y = 0;
    CStensor eps;
    std::unique_ptr<ZRShape> sub(g->GetShape(1)->CreateSubShape(1, x, y, eps));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getTypeInt(), ZRSHAPE_RECTANGLE);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 3);
    Run(G + ".shapes[1].rotationangle=45");
    g->Prepare(true, 0);
    sub.reset(g->GetShape(1)->CreateSubShape(1, x, y, eps));
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->getTypeInt(), ZRSHAPE_POLYGON);
    EXPECT_NEAR(x, 2, 1e-12);
    EXPECT_NEAR(y, 3, 1e-12);
    const auto& poly = static_cast<const ZRPolygon&>(*sub);
    ASSERT_EQ(poly.plist.size(), 4);
    // The unit square turned by 45 degrees: its corners on the axes.
    const double r = std::sqrt(0.5);
    const double corners[4][2] = {{0, -r}, {r, 0}, {0, r}, {-r, 0}};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(poly.plist[k].x.GetValue(), corners[k - 1][0], 1e-12) << k;
        EXPECT_NEAR(poly.plist[k].y.GetValue(), corners[k - 1][1], 1e-12) << k;
    }
    EXPECT_EQ(g->GetShape(1)->CreateSubShape(2, x, y, eps), nullptr);
    EXPECT_NE(std::string(zrerr().chars()).find("MWGSimpleShape::CreateSubShape: Invalid subshape index"),
              std::string::npos);
    zrerr().reset();

    // Sub-shapes are selected on a holey fibre only.
    EXPECT_EQ(g->SelectSubShape(g->GetShape(4), 5), 100);
    EXPECT_EQ(static_cast<MWGHoleyFibre*>(g->GetShape(4))->selectedSubShape, 5);
    EXPECT_EQ(g->SelectSubShape(g->GetShape(1), 1), 0);
    EXPECT_NE(std::string(zrerr().chars()).find("MWGuide::SelectSubShape: SubShape cannot be selected."),
              std::string::npos);
    zrerr().reset();

    // The front shape moved to position 3 of four.
    Run(G + ".ordershape(1,3)");
    EXPECT_EQ(Classes(*g), "ZREllipse ZRPolygon ZRRectangle wgRegion");
    // An exclusive selection clears the others; deletesel removes the
    // marked shapes only.
    g->SelectShape(g->GetShape(4), true, false);
    g->SelectShape(g->GetShape(1), true, true);
    g->SelectShape(g->GetShape(2), true, false);
    Run(G + ".deletesel()");
    EXPECT_EQ(Classes(*g), "ZRRectangle wgRegion");
}

// Resizing the window moves the shapes placed relative to it so that they
// keep their distance to the edge the mode names; shapes aligned to other
// shapes stay.
TEST_F(ShapeCommands, ResizeKeepsTheDistanceToTheChosenEdge)
{
    const struct {
        int originMode, mode;
        double dx, dy;  // expected shift of a window-relative shape
    } rows[] = {
        {0, 0, 2, 4}, {0, 1, 0, 0}, {0, 2, 1, 2}, {1, 0, 1, 2}, {1, 1, -1, -2}, {1, 2, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("origin mode " + std::to_string(r.originMode) + ", mode " + std::to_string(r.mode));
        MWGuide g;
        g.xOriginMode = g.yOriginMode = r.originMode;
        g.InsertNewShape(1, "rectangle", 2, 3);
        g.InsertNewShape(2, "rectangle", 1, 1);
        g.GetShape(2)->xalign = 6;
        g.GetShape(2)->yalign = 8;
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        g.Resize(12, 14, r.mode, r.mode);
        EXPECT_DOUBLE_EQ(g.width.GetValue(), 12);
        EXPECT_DOUBLE_EQ(g.height.GetValue(), 14);
        EXPECT_DOUBLE_EQ(g.GetShape(1)->xposn.GetValue(), 2 + r.dx);
        EXPECT_DOUBLE_EQ(g.GetShape(1)->yposn.GetValue(), 3 + r.dy);
        EXPECT_DOUBLE_EQ(g.GetShape(2)->xposn.GetValue(), 1);
        EXPECT_DOUBLE_EQ(g.GetShape(2)->yposn.GetValue(), 1);
    }
}

// A damaged window line is reported with the line itself as a second
// message, and the guide is not read.
// A window that is no cross-section is refused where the guide is prepared
// for a solver, with its size; a sound window prepares.
// A window of no size, or a negative one, has no cross-section: it is
// refused where it is set, naming its range, and the window keeps its size;
// one that a variable turns empty afterwards is refused when prepared.
TEST_F(ShapeCommands, WindowOfNoSizeIsRefused)
{
    const std::string G = "app.subnodes[1].subnodes[2]";
    Run("app.addsubnode(\"tessolan_prj\",\"wire\")");
    Run("app.subnodes[1].addsubnode(\"zrVariablesNode\",\"vars\")");
    Run("app.subnodes[1].subnodes[1].addvariable(w)");
    Run("app.subnodes[1].subnodes[1].setvariable(w, 4)");
    Run("app.subnodes[1].addsubnode(\"mwguideNode\",\"guide\")");
    Run(G + ".insertshape(1,\"rectangle\")");
    Run(G + ".width=4");
    Run(G + ".height=3");
    const struct {
        const char* field;
        const char* value;
    } rows[] = {{"width", "-1"}, {"width", "0"}, {"height", "-0.5"}, {"height", "0"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.field) + " = " + r.value);
        const std::string e = Refusal(G + "." + r.field + "=" + r.value);
        EXPECT_NE(e.find("outside its allowed range"), std::string::npos) << e;
        MWGuide* g = Guide(1, 2);
        ASSERT_NE(g, nullptr);
        double w = 0, h = 0;
        g->GetSize(w, h);
        EXPECT_EQ(w, 4);
        EXPECT_EQ(h, 3);
        g->Prepare(1.55, nullptr);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        zrerr().reset();
    }
    // Bound to a variable that then gives no size.
    Run(G + ".width=w");
    const std::string e = Refusal("app.subnodes[1].subnodes[1].setvariable(w, -2)");
    MWGuide* g = Guide(1, 2);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(e, "");
    g->Prepare(1.55, nullptr);
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::strstr(zrerr().chars(), "width and height must be finite numbers > 0"), nullptr)
        << zrerr().chars();
    zrerr().reset();
}

TEST_F(ShapeCommands, DamagedWindowLineIsReportedWithTheLine)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::unique_ptr<MWGuide> g = ReadGuide(
        "begin <mwg_wguide(1.0)>\n0\nwide 4 // width height\n0\n\"\" -1000\nMETALWALL 0\nMETALWALL 0\n"
        "MAGWALL 0\nMAGWALL 0\nend\n");
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(g, nullptr);
    EXPECT_TRUE(GetSyntaxErrFlag());
    const size_t m = printed.find("Syntax error: expecting width height. line was:\n");
    ASSERT_NE(m, std::string::npos) << printed;
    EXPECT_NE(printed.find("wide 4", m), std::string::npos) << printed;
}

// The size line holds both snap grids or neither (an older line), and
// nothing after them: one grid alone or a third value is refused quoting
// the line, and the grid keeps what it held.
TEST_F(ShapeCommands, SizeLineWithOneSnapGridOrAFieldMoreIsRefused)
{
    const struct {
        const char* size;
        bool refused;
    } rows[] = {{"6 4", false}, {"6 4 0.5 0.25", false}, {"6 4 0.5", true}, {"6 4 0.5 0.25 7", true},
                {"6 4 0.5 // 0.25", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        ResetSyntaxErrFlag();
        testing::internal::CaptureStdout();
        std::unique_ptr<MWGuide> g = ReadGuide(std::string("begin <mwg_wguide(1.0)>\n0\n") + row.size +
                                               "\n0\n\"\" -1000\nMETALWALL 0\nMETALWALL 0\nMAGWALL 0\nMAGWALL 0\nend\n");
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(GetSyntaxErrFlag(), row.refused) << printed;
        if (!g) continue;
        const std::string line = row.size;
        if (row.refused) {
            EXPECT_NE(printed.find(line), std::string::npos) << printed;
            EXPECT_DOUBLE_EQ(g->snapX, 0.2);
        } else if (line == "6 4 0.5 0.25") {
            EXPECT_DOUBLE_EQ(g->snapX, 0.5);
            EXPECT_DOUBLE_EQ(g->snapY, 0.25);
        }
    }
    ResetSyntaxErrFlag();
}

// A holey fibre's ring count beyond what its definition text may hold is
// refused by command, plainly or as an expression, and the count stays:
// it was drawn and solved with the largest count allowed instead.
TEST_F(ShapeCommands, AHoleyFibresRingCountBeyondItsLimitIsRefused)
{
    const std::string G = "app.subnodes[1].subnodes[2]";
    for (const std::string& line :
         {std::string("app.addsubnode(\"tessolan_prj\",\"pcf\")"),
          std::string("app.subnodes[1].addsubnode(\"zrVariablesNode\",\"vars\")"),
          std::string("app.subnodes[1].subnodes[1].addvariable(R)"),
          std::string("app.subnodes[1].subnodes[1].setvariable(R, 2000)"),
          std::string("app.subnodes[1].addsubnode(\"mwguideNode\",\"guide\")"), G + ".insertshape(1,holeyfibre,1,1)",
          G + ".shapes[1].numrings = 5"})
        Run(line);
    const std::string block = Get(G + ".writeblock()");
    for (const char* text : {"1001", "-1", "R", "R/2+1"}) {
        SCOPED_TRACE(text);
        const std::string e = Refusal(G + ".shapes[1].numrings = " + text);
        EXPECT_NE(e.find("numrings"), std::string::npos) << e;
        EXPECT_NE(e.find("0 to 1000"), std::string::npos) << e;
        EXPECT_EQ(Get(G + ".shapes[1].numrings"), "5");
        EXPECT_EQ(Get(G + ".writeblock()"), block);
    }
    Run(G + ".shapes[1].numrings = 1000");
    EXPECT_EQ(Get(G + ".shapes[1].numrings"), "1000");
}

}  // namespace
