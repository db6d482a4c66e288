// The layout of a device as a user reaches it: devices built by command,
// drawn into core outlines (what the layout preview shows) and exported by
// "exportgdsii", the stream read back by an independent reader (gdspy).
// Every expected position and area is worked out here from the geometry:
// strip edges from slice widths, arcs from the radius and the chord count,
// positions from the running origin and heading.
#include "tessolan/devices/layoutexport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../ribproject_support.h"
#include "gds_readback_support.h"
#include "tessolan/devices/gdsoptions.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

namespace fs = std::filesystem;
using LayPt = std::pair<double, double>;  // (z, x) in um
using LayPoly = std::vector<LayPt>;

const double kLayPi = 3.14159265358979323846;
const std::string kLayPrj = "app.subnodes[1]";

double LayArea(const LayPoly& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const LayPt& u = p[i];
        const LayPt& v = p[(i + 1) % p.size()];
        a += u.first * v.second - v.first * u.second;
    }
    return std::fabs(a) / 2;
}

struct LayBox {
    double z0, z1, x0, x1;
};
LayBox LayBounds(const LayPoly& p)
{
    LayBox b{1e300, -1e300, 1e300, -1e300};
    for (const LayPt& q : p) {
        b.z0 = std::min(b.z0, q.first);
        b.z1 = std::max(b.z1, q.first);
        b.x0 = std::min(b.x0, q.second);
        b.x1 = std::max(b.x1, q.second);
    }
    return b;
}

// Sections the renderer knows only through the element's sweep: a bend of
// a fixed angle on one guide, and a tapered piece whose single core slice
// widens linearly and shifts sideways along its length (optionally
// splitting into two cores past its middle).
class LayTestSection : public SVsection {
public:
    static ZRObject* Make() { return new LayTestSection; }
    static inline zrClassInfo cinfo{"LayTestSection", &SVsection::cinfo_SVsection, nullptr, &Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    class Eval : public Updatable {
    protected:
        void OnDeclareChildren(DepTreeEvent& event) override
        {
            if (CheckSum* c = getEvtCsum(event)) c->Append(1);
        }
    };
    bool ReadTB(TextBlock&) override { return false; }
    bool WriteTB(TextBlock&, zrProjectNode*) override { return false; }
    void GetOffsets(double& x, double& y, double& a, double& b, double z) override
    {
        x = shift * (length > 0 ? z / length : 0);
        y = a = b = 0;
    }
    double GetLength() override { return length; }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    Updatable* GetEvaluator() override { return &eval; }
    zrRefPtr<WGuide> GetWG(double f) override
    {
        if (bendGuide) return bendGuide;
        zrRefPtr<WGuide> g(new RWGuide);
        RWGuide* r = static_cast<RWGuide*>(g.get());
        const bool two = splitPastMiddle && f > 0.5;
        const double w = w1 + (w2 - w1) * f;
        for (int i = 1; i <= (two ? 3 : 1); ++i) r->InsertSlice(i, nullptr);
        if (two) {
            r->SetSliceWidth(1, zrParameter<double>(w / 3));
            r->SetSliceWidth(2, zrParameter<double>(w / 3));
            r->SetSliceWidth(3, zrParameter<double>(w / 3));
            r->SetSliceEtch(2, zrParameter<double>(1.0));
        } else {
            r->SetSliceWidth(1, zrParameter<double>(w));
        }
        return g;
    }
    int LayoutSweep() override { return bendGuide ? SV_SWEEP_BEND : SV_SWEEP_TAPERED; }
    double LayoutBendAngle() override { return angle; }
    wgEVlistImpl* getLhsEVlist() override { return nullptr; }
    wgEVlistImpl* getRhsEVlist() override { return nullptr; }
    wgZidodParms* getLhsMLP() override { return nullptr; }
    wgZidodParms* getRhsMLP() override { return nullptr; }
    const wgSolverParms* getLhsSVP() override { return nullptr; }
    const wgSolverParms* getRhsSVP() override { return nullptr; }
    RTregionList* getLhsRTregList() override { return nullptr; }
    RTregionList* getRhsRTregList() override { return nullptr; }
    void getLhsSize(double& w, double& h) override { Size(0, w, h); }
    void getRhsSize(double& w, double& h) override { Size(1, w, h); }

    double length = 1, angle = 0, w1 = 0.5, w2 = 0.5, shift = 0;
    bool splitPastMiddle = false;
    zrRefPtr<WGuide> bendGuide;  // set: a bend on this guide
    Eval eval;

private:
    void Size(double f, double& w, double& h)
    {
        zrRefPtr<WGuide> g = GetWG(f);
        w = h = 0;
        g->GetSize(w, h);
    }
};

class LayoutExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallProjectTypes(manager);
        svRegisterDeviceNodeType(manager.getMetaDataTable());
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        savedOptions = GetGdsiiOptions();
        ASSERT_TRUE(ribtest::MakeTempDir("layoutexport", dir));
    }
    void TearDown() override
    {
        SetGdsiiOptions(savedOptions);
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(dir);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string Try(const std::string& line)
    {
        zrerr().reset();
        return cmd.Run(line);
    }
    zrProjectNode* Project() { return manager.getNodes()[1]; }
    std::string Last() { return kLayPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]"; }
    // A rib guide of slices (width, etch depth) side by side.
    void Rib(const std::string& name, std::initializer_list<std::pair<double, double>> slices)
    {
        Do(kLayPrj + ".addsubnode(\"rwguideNode\",\"" + name + "\")");
        const std::string g = Last();
        int k = 0;
        for (const auto& s : slices) {
            ++k;
            Do(g + ".insertslice(" + std::to_string(k) + ")");
            Do(g + ".slices[" + std::to_string(k) + "].width = " + ribtest::Fmt(s.first));
            Do(g + ".slices[" + std::to_string(k) + "].etch = " + ribtest::Fmt(s.second));
        }
    }
    WGuide* GuideOf(const std::string& name)
    {
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (WGuideNode* n = dynamic_cast<WGuideNode*>(Project()->getNodes()[i]))
                if (std::string(n->getName().Chars()) == name) return n->getGuide();
        return nullptr;
    }
    std::string AddDevice(const std::string& name)
    {
        Do(kLayPrj + ".addsubnode(\"SVdeviceNode\",\"" + name + "\")");
        return Last();
    }
    SVDeviceNode* DeviceNode(const std::string& path)
    {
        const int i = std::stoi(path.substr(path.rfind('[') + 1));
        return dynamic_cast<SVDeviceNode*>(Project()->getNodes()[i]);
    }
    // Appends a straight section of the guide and length to the device.
    void Straight(const std::string& dev, const std::string& guide, double length)
    {
        const int pos = DeviceNode(dev)->Component()->nElts() + 1;
        Do(dev + ".cdev.newwgsect(" + std::to_string(pos) + ",\"" + guide + "\",1)");
        Do(dev + ".cdev.eltlist[" + std::to_string(pos) + "].length = " + ribtest::Fmt(length));
    }
    // Appends a simple joint; its path.
    std::string Joint(const std::string& dev)
    {
        const int pos = DeviceNode(dev)->Component()->nElts() + 1;
        Do(dev + ".cdev.newsjoint(" + std::to_string(pos) + ")");
        return dev + ".cdev.eltlist[" + std::to_string(pos) + "]";
    }
    LayTestSection* AppendTest(const std::string& dev)
    {
        SVcomponent* c = DeviceNode(dev)->Component();
        LayTestSection* s = new LayTestSection;
        c->insertSubElt(s, c->nElts() + 1);
        return s;
    }
    std::vector<LayPoly> Render(const std::string& dev, double chord = 0.1, double maxAngle = 1, double etch = 0.1)
    {
        List<List<PointT<double>>> out;
        zrerr().reset();
        DeviceNode(dev)->Component()->RenderLayout(out, chord, maxAngle, etch);
        std::vector<LayPoly> polys;
        for (int i = 1; i <= out.size(); ++i) {
            polys.emplace_back();
            for (int k = 1; k <= out[i].size(); ++k) polys.back().emplace_back(out[i][k].x, out[i][k].y);
        }
        return polys;
    }
    // Device R: S1 straight 10 um (one 0.5 um core), J, [bend of 90 degrees
    // and arc length 5 pi, J,] S2 straight 5, J with xoff 1, S3 straight 5.
    std::string DeviceR(bool withBend)
    {
        Rib("core", {{0.5, 0}});
        const std::string d = AddDevice("devR");
        Straight(d, "core", 10);
        Joint(d);
        if (withBend) {
            LayTestSection* b = AppendTest(d);
            b->bendGuide = zrRefPtr<WGuide>(GuideOf("core"));
            b->angle = 90;
            b->length = 5 * kLayPi;
            Joint(d);
        }
        Straight(d, "core", 5);
        Do(Joint(d) + ".jalign.xoff = 1");
        Straight(d, "core", 5);
        return d;
    }
    std::string Export(const std::string& dev, const std::string& file, const std::string& args)
    {
        return Try(dev + ".exportgdsii(\"" + (dir / file).string() + "\"," + args + ")");
    }
    bool Exists(const std::string& file) { return fs::exists(dir / file); }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    fs::path dir;
    GdsiiOptions savedOptions;
};

void LayExpectPoly(const LayPoly& got, const LayPoly& want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(got[k].first, want[k].first, tol) << "point " << k;
        EXPECT_NEAR(got[k].second, want[k].second, tol) << "point " << k;
    }
}

// ------------------------------------------------------------ strips

// Core strips of rib guides: which slices are cores at the etch threshold
// and how neighbouring cores join.  One straight section of length 3 draws
// the rectangle of each strip, corners in the order (0, s), (L, s), (L, e),
// (0, e).
TEST_F(LayoutExportTest, RibSlicesGiveTheirCoreStrips)
{
    const struct {
        const char* label;
        std::vector<std::pair<double, double>> slices;  // width, etch
        double threshold;
        std::vector<std::pair<double, double>> strips;
    } cases[] = {
        {"one shallow slice", {{2, 0.05}}, 0.1, {{-1, 1}}},
        // Edges -3, -1, 1, 3: the second slice starts a strip (its left
        // edge -1 is not right of the centre), the third extends it.
        {"cores join right of the centre", {{2, 0}, {2, 0}, {2, 0}}, 0.1, {{-3, -1}, {-1, 3}}},
        {"a rib between etched slices", {{2, 1}, {1, 0}, {2, 1}}, 0.5, {{-0.5, 0.5}}},
        {"threshold zero: every slice", {{2, 0.5}, {2, 0.5}, {2, 0.5}}, 0, {{-3, -1}, {-1, 1}, {1, 3}}},
        {"everything etched", {{2, 1}, {2, 1}}, 0.5, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string g = "g" + std::to_string(++n);
        Do(kLayPrj + ".addsubnode(\"rwguideNode\",\"" + g + "\")");
        const std::string gp = Last();
        for (size_t k = 0; k < c.slices.size(); ++k) {
            const std::string s = gp + ".slices[" + std::to_string(k + 1) + "]";
            Do(gp + ".insertslice(" + std::to_string(k + 1) + ")");
            Do(s + ".width = " + ribtest::Fmt(c.slices[k].first));
            Do(s + ".etch = " + ribtest::Fmt(c.slices[k].second));
        }
        const std::string d = AddDevice("d" + std::to_string(n));
        Straight(d, g, 3);
        const std::vector<LayPoly> polys = Render(d, 0.1, 1, c.threshold);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(polys.size(), c.strips.size());
        for (size_t k = 0; k < c.strips.size(); ++k) {
            const double s = c.strips[k].first, e = c.strips[k].second;
            LayExpectPoly(polys[k], {{0, s}, {3, s}, {3, e}, {0, e}}, 1e-12);
        }
    }
}

// Shape guides: a shape spanning the whole window (a substrate) is no
// core; the others are, last shape first, relative to the window's centre.
TEST(LayoutStrips, ShapeGuidesDrawShapesNarrowerThanTheWindow)
{
    zrerr().reset();
    MWGuide g;
    g.width = 10.0;
    g.height = 4.0;
    g.InsertNewShape(1, "rectangle", 5, 1);  // the substrate
    g.GetShape(1)->SetSize(10, 2);
    g.InsertNewShape(2, "rectangle", 3, 2.5);  // a core 1 um wide about x = 3
    g.GetShape(2)->SetSize(1, 0.5);
    g.InsertNewShape(3, "rectangle", 7, 2.5);
    g.GetShape(3)->SetSize(2, 0.5);
    g.Prepare(true, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    StripEdges strips;
    GetWaveguideStrips(strips, &g, 0.1);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(strips.starts.size(), 2);
    EXPECT_NEAR(strips.starts[1].y, 1, 1e-12);  // shape 3: 6..8
    EXPECT_NEAR(strips.ends[1].y, 3, 1e-12);
    EXPECT_NEAR(strips.starts[2].y, -2.5, 1e-12);  // shape 2: 2.5..3.5
    EXPECT_NEAR(strips.ends[2].y, -1.5, 1e-12);
    // Any other guide cannot be drawn.
    GetWaveguideStrips(strips, nullptr, 0.1);
    EXPECT_STREQ(zrerr().chars(), "Can only render RWG & MWG waveguides");
    EXPECT_EQ(strips.starts.size(), 0);
    zrerr().reset();
}

// ------------------------------------------------------------ placement

// A joint's tilts cut the faces of the sections beside it and turn the
// heading; a tilt of 90 degrees either way has no face and is refused.
TEST_F(LayoutExportTest, JointTiltsCutFacesAndTurnTheHeading)
{
    Rib("core", {{0.5, 0}});
    const struct {
        double t1, t2;
        const char* error;
    } cases[] = {
        {30, 0, nullptr},
        {0, -20, nullptr},
        {12, 7, nullptr},
        {-89, 0, nullptr},
        {90, 0, "some tilts in a join are >= 90 degrees\n"},
        {0, 90, "some tilts in a join are >= 90 degrees\n"},
        {-90, 0, "some tilts in a join are >= 90 degrees\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.t1) + " " + std::to_string(c.t2));
        const std::string d = AddDevice("t" + std::to_string(++n));
        Straight(d, "core", 4);
        const std::string j = Joint(d);
        Do(j + ".v_tilt1 = " + ribtest::Fmt(c.t1));
        Do(j + ".v_tilt2 = " + ribtest::Fmt(c.t2));
        Straight(d, "core", 2);
        const std::vector<LayPoly> polys = Render(d);
        if (c.error) {
            EXPECT_STREQ(zrerr().chars(), c.error);
            zrerr().reset();
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(polys.size(), 2u);
        const double k1 = std::tan(c.t1 * kLayPi / 180), k2 = std::tan(c.t2 * kLayPi / 180);
        // S1's right face is the line z = 4 - x tan t1.
        LayExpectPoly(polys[0], {{0, -0.25}, {4 + 0.25 * k1, -0.25}, {4 - 0.25 * k1, 0.25}, {0, 0.25}}, 1e-12);
        // S2 starts at (4, 0) heading t1 + t2; its left face in its own
        // frame is z = x tan t2.
        const double h = (c.t1 + c.t2) * kLayPi / 180;
        const auto abs = [&](double z, double x) {
            return LayPt(4 + z * std::cos(h) - x * std::sin(h), z * std::sin(h) + x * std::cos(h));
        };
        LayExpectPoly(polys[1], {abs(-0.25 * k2, -0.25), abs(2, -0.25), abs(2, 0.25), abs(0.25 * k2, 0.25)}, 1e-12);
    }
}

// Device R, its bend drawn through the element's sweep: the arc count from
// the chord length and chord angle, the band's area against the inscribed
// polygon formula, and the origin and heading carried past the bend and the
// offset joint.
TEST_F(LayoutExportTest, DeviceROfStraightsBendAndOffsetJoint)
{
    const std::string d = DeviceR(true);
    const std::vector<LayPoly> polys = Render(d, 0.1, 1.0, 0.1);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(polys.size(), 4u);
    const double R = 10, alpha = kLayPi / 2;
    // max(2, trunc(5 pi / 0.1 + 0.5)) = 157 against trunc(90 / 1 + 0.5) = 90.
    const int segments = 157;
    ASSERT_EQ(polys[1].size(), size_t(2 * (segments + 1)));
    const double band =
        0.5 * segments * std::sin(alpha / segments) * ((R + 0.25) * (R + 0.25) - (R - 0.25) * (R - 0.25));
    EXPECT_NEAR(band, 7.853850602, 1e-9);
    EXPECT_NEAR(LayArea(polys[1]), band, 1e-9);
    // Every bend vertex lies on one of the two arcs about (10, 10).
    for (const LayPt& p : polys[1]) {
        const double r = std::hypot(p.first - 10, p.second - 10);
        EXPECT_TRUE(std::fabs(r - 10.25) < 1e-9 || std::fabs(r - 9.75) < 1e-9) << r;
    }
    EXPECT_NEAR(LayArea(polys[0]), 5, 1e-12);
    EXPECT_NEAR(LayArea(polys[2]), 2.5, 1e-9);
    EXPECT_NEAR(LayArea(polys[3]), 2.5, 1e-9);
    // After the bend: origin (20, 10), heading 90; S2 runs to x = 15, the
    // joint moves 1 um to the right of the heading, that is to z = 19.
    const LayBox s2 = LayBounds(polys[2]), s3 = LayBounds(polys[3]);
    EXPECT_NEAR(s2.z0, 19.75, 1e-9);
    EXPECT_NEAR(s2.z1, 20.25, 1e-9);
    EXPECT_NEAR(s2.x0, 10, 1e-9);
    EXPECT_NEAR(s2.x1, 15, 1e-9);
    EXPECT_NEAR(s3.z0, 18.75, 1e-9);
    EXPECT_NEAR(s3.z1, 19.25, 1e-9);
    EXPECT_NEAR(s3.x0, 15, 1e-9);
    EXPECT_NEAR(s3.x1, 20, 1e-9);
    // Without a chord angle only the chord length counts; a coarse chord
    // still gives two segments.
    EXPECT_EQ(Render(d, 0.1, 0, 0.1)[1].size(), size_t(2 * (157 + 1)));
    EXPECT_EQ(Render(d, 100, 0, 0.1)[1].size(), size_t(2 * (2 + 1)));
    EXPECT_EQ(Render(d, 100, 0.5, 0.1)[1].size(), size_t(2 * (180 + 1)));
    // A chord angle far below the bend's scale would ask for 9e10 points:
    // refused before anything is allocated, and nothing is exported.
    EXPECT_TRUE(Render(d, 0.1, 1e-9, 0.1).empty());
    EXPECT_STREQ(zrerr().chars(), "layout has too many points for its chord length\n");
    Export(d, "fine.gds", "1,0.1,1e-9,8000,0.1,1,1");
    EXPECT_STREQ(zrerr().chars(), "layout has too many points for its chord length\n");
    EXPECT_FALSE(Exists("fine.gds"));
    zrerr().reset();
}

// The bend section made by "newbend" draws the same arc as the stand-in:
// its in-plane angle and arc length on its own guide.
TEST_F(LayoutExportTest, BendSectionDrawsAsTheStandIn)
{
    const std::string r = DeviceR(true);
    const std::string d = AddDevice("devB");
    Straight(d, "core", 10);
    Joint(d);
    Do(d + ".cdev.newbend(3,\"core\",1)");
    Do(d + ".cdev.eltlist[3].length = " + ribtest::Fmt(5 * kLayPi));
    Do(d + ".cdev.eltlist[3].v_angle = 90");
    ASSERT_TRUE(dynamic_cast<SVbend*>(DeviceNode(d)->Component()->Elt(3)));
    Joint(d);
    Straight(d, "core", 5);
    Do(Joint(d) + ".jalign.xoff = 1");
    Straight(d, "core", 5);
    const std::vector<LayPoly> want = Render(r, 0.1, 1.0, 0.1);
    const std::vector<LayPoly> got = Render(d, 0.1, 1.0, 0.1);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        LayExpectPoly(got[i], want[i], 1e-12);
    }
}

// Bends that cannot be drawn: tighter than half the guide, and a tilted
// face that misses the arcs (the face line z = x tan t meets the circle of
// radius r about (0, R) only when r >= R |sin t|).
TEST_F(LayoutExportTest, BendsThatCannotBeDrawnAreRefused)
{
    const struct {
        double angle, length, tilt;
        const char* error;
    } cases[] = {
        {90, 0.1, 0, "Bend section radius < (waveguide width/2)\n"},
        {90, 5 * kLayPi, 80, "tilted face misses the bend arc\n"},  // 9.75 < 10 sin 80
        {90, 5 * kLayPi, 75, nullptr},                              // 9.75 > 10 sin 75
        {0, 3, 0, nullptr},                                         // a straight arc
    };
    Rib("core", {{0.5, 0}});
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tilt);
        const std::string d = AddDevice("b" + std::to_string(++n));
        Straight(d, "core", 1);
        Do(Joint(d) + ".v_tilt2 = " + ribtest::Fmt(c.tilt));
        LayTestSection* b = AppendTest(d);
        b->bendGuide = zrRefPtr<WGuide>(GuideOf("core"));
        b->angle = c.angle;
        b->length = c.length;
        const std::vector<LayPoly> polys = Render(d);
        if (c.error) {
            EXPECT_STREQ(zrerr().chars(), c.error);
            zrerr().reset();
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(polys.size(), 2u);
        for (const LayPt& p : polys[1]) EXPECT_TRUE(std::isfinite(p.first) && std::isfinite(p.second));
        if (c.angle == 0) {
            // Radius L 1e9: a 3 x 0.5 strip, to within the rounding of
            // coordinates computed about a centre 3e9 um away.
            EXPECT_NEAR(LayArea(polys[1]), 1.5, 1e-5);
            EXPECT_NEAR(LayBounds(polys[1]).z1, 4, 1e-5);
        }
    }
}

// Periodic sections repeat their cell with their joint between cells;
// the sections after them continue from where the last cell ended (the
// offsets of the joints inside are not added again); a mirrored reference
// of a straight section draws the same strip.
TEST_F(LayoutExportTest, PeriodicAndReferenceSections)
{
    Rib("core", {{0.5, 0}});
    const std::string d = AddDevice("per");
    Do(d + ".cdev.newpsect(1)");
    const std::string p = d + ".cdev.eltlist[1]";
    Do(p + ".nperiod = 3");
    Do(p + ".newwgsect(\"core\",1)");
    Do(p + ".subsect.length = 0.5");
    Do(p + ".newsjoint()");
    Do(p + ".subjoint.jalign.xoff = 0.6");
    Joint(d);
    Straight(d, "core", 2);
    Do(d + ".cdev.copysubelt(3)");
    Joint(d);
    Do(d + ".cdev.insertsubeltasref(5)");
    Do(d + ".cdev.eltlist[5].flip = 1");
    const std::vector<LayPoly> polys = Render(d);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(polys.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        const LayBox b = LayBounds(polys[size_t(i)]);
        EXPECT_NEAR(b.z0, 0.5 * i, 1e-12) << i;
        EXPECT_NEAR(b.z1, 0.5 * (i + 1), 1e-12) << i;
        EXPECT_NEAR(b.x0, 0.6 * i - 0.25, 1e-12) << i;
        EXPECT_NEAR(b.x1, 0.6 * i + 0.25, 1e-12) << i;
    }
    const LayBox s = LayBounds(polys[3]), r = LayBounds(polys[4]);
    EXPECT_NEAR(s.z0, 1.5, 1e-12);
    EXPECT_NEAR(s.z1, 3.5, 1e-12);
    EXPECT_NEAR(s.x0, 0.95, 1e-12);
    EXPECT_NEAR(s.x1, 1.45, 1e-12);
    EXPECT_NEAR(r.z0, 3.5, 1e-12);
    EXPECT_NEAR(r.z1, 5.5, 1e-12);
    EXPECT_NEAR(r.x0, 0.95, 1e-12);
    EXPECT_NEAR(r.x1, 1.45, 1e-12);
    // A simple periodic section's own joint sits the cells end to end.
    const std::string q = AddDevice("sper");
    Do(q + ".cdev.newspsect(1)");
    Do(q + ".cdev.eltlist[1].nperiod = 4");
    Do(q + ".cdev.eltlist[1].newwgsect(\"core\",1)");
    Do(q + ".cdev.eltlist[1].subsect.length = 0.25");
    const std::vector<LayPoly> cells = Render(q);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_NEAR(LayBounds(cells[3]).z1, 1.0, 1e-12);
    double total = 0;
    for (const LayPoly& c : cells) total += LayArea(c);
    EXPECT_NEAR(total, 0.5, 1e-12);
}

// A mirrored reference of a whole device is met from its right end: its
// elements in reverse order, its joint's offset to the other side, its
// joint's turns in the other order.
TEST_F(LayoutExportTest, MirroredDeviceIsDrawnFromItsRightEnd)
{
    Rib("narrow", {{0.5, 0}});
    Rib("wide", {{1, 0}});
    const struct {
        double tilt;  // v_tilt1 of the inner joint
    } cases[] = {{0}, {10}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tilt);
        const std::string sub = AddDevice("sub" + std::to_string(++n));
        Straight(sub, "narrow", 2);
        const std::string j = Joint(sub);
        Do(j + ".jalign.xoff = 1");
        Do(j + ".v_tilt1 = " + ribtest::Fmt(c.tilt));
        Straight(sub, "wide", 3);
        const std::string dev = AddDevice("main" + std::to_string(n));
        Straight(dev, "narrow", 1);
        Joint(dev);
        Do(sub + ".copy()");
        Do(dev + ".cdev.insertsubeltasref(3)");
        Do(dev + ".cdev.eltlist[3].flip = 1");
        const std::vector<LayPoly> polys = Render(dev);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(polys.size(), 3u);
        // The wide section first, straight on from the first one, its
        // untilted faces square.
        LayExpectPoly(polys[1], {{1, -0.5}, {4, -0.5}, {4, 0.5}, {1, 0.5}}, 1e-12);
        // Then the offset to the left, and the narrow one turned by the
        // tilt, its face cut along the tilt in its own frame.
        const double h = c.tilt * kLayPi / 180, k = std::tan(h);
        const auto abs = [&](double z, double x) {
            return LayPt(4 + z * std::cos(h) - x * std::sin(h), -1 + z * std::sin(h) + x * std::cos(h));
        };
        LayExpectPoly(polys[2], {abs(-0.25 * k, -0.25), abs(2, -0.25), abs(2, 0.25), abs(0.25 * k, 0.25)}, 1e-12);
    }
    wgObjClipboard().Clear();
}

// A tapered piece is sampled along its length: a linear widening gives the
// trapezoid exactly, untilted faces keep it within 0 <= z <= L, its end
// offset moves the next section, a mirrored reference draws it reversed,
// and a change in the number of cores is refused.
TEST_F(LayoutExportTest, TaperedPiecesFollowTheirCrossSections)
{
    Rib("core", {{0.5, 0}});
    const std::string d = AddDevice("tap");
    LayTestSection* t = AppendTest(d);
    t->length = 4;
    t->w1 = 0.5;
    t->w2 = 1.5;
    t->shift = 0.5;
    Joint(d);
    Straight(d, "core", 1);
    std::vector<LayPoly> polys = Render(d);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(polys.size(), 2u);
    const LayBox b = LayBounds(polys[0]);
    EXPECT_EQ(b.z0, 0.0);
    EXPECT_EQ(b.z1, 4.0);
    EXPECT_NEAR(LayArea(polys[0]), 4 * (0.5 + 1.5) / 2, 1e-12);
    // The centre line runs from 0 to the end offset 0.5.
    EXPECT_NEAR(b.x0, -0.25, 1e-12);
    EXPECT_NEAR(b.x1, 0.5 + 0.75, 1e-12);
    const LayBox s = LayBounds(polys[1]);
    EXPECT_NEAR(s.z0, 4, 1e-12);
    EXPECT_NEAR(s.x0, 0.5 - 0.25, 1e-12);
    EXPECT_NEAR(s.x1, 0.5 + 0.25, 1e-12);

    // Tilted left face (joint before it at 30 degrees): the outline is cut
    // along z = x tan 30 and keeps the rest of the trapezoid.
    const std::string d2 = AddDevice("tap2");
    Straight(d2, "core", 1);
    Do(Joint(d2) + ".v_tilt2 = 30");
    LayTestSection* t2 = AppendTest(d2);
    t2->length = 4;
    t2->w1 = t2->w2 = 1;
    polys = Render(d2);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(polys.size(), 2u);
    // A 4 x 1 strip cut by the line through its centre: area unchanged,
    // the corners at z = -/+ 0.5 tan 30 on its lower and upper edge (the
    // frame turned by 30 degrees at the joint).
    EXPECT_NEAR(LayArea(polys[1]), 4, 1e-9);

    // A mirrored reference of a taper, behind it, is its mirror image: it
    // starts wide and its centre line runs back from 0.5 to the axis, where
    // the section after it continues.
    const std::string d3 = AddDevice("tap3");
    LayTestSection* t3 = AppendTest(d3);
    t3->length = 4;
    t3->w1 = 0.5;
    t3->w2 = 1.5;
    t3->shift = 0.5;
    Do(d3 + ".cdev.copysubelt(1)");
    Joint(d3);
    Do(d3 + ".cdev.insertsubeltasref(3)");
    Do(d3 + ".cdev.eltlist[3].flip = 1");
    Joint(d3);
    Straight(d3, "core", 1);
    polys = Render(d3);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(polys.size(), 3u);
    const auto edgesAt = [](const LayPoly& poly, double z) {
        double lo = 1e9, hi = -1e9;
        for (const LayPt& p : poly)
            if (std::fabs(p.first - z) < 1e-12) lo = std::min(lo, p.second), hi = std::max(hi, p.second);
        return std::make_pair(lo, hi);
    };
    const struct {
        int poly;
        double z, lo, hi;
    } edges[] = {
        {0, 0, -0.25, 0.25},
        {0, 4, 0.5 - 0.75, 0.5 + 0.75},
        {1, 4, 0.5 - 0.75, 0.5 + 0.75},
        {1, 8, -0.25, 0.25},
        {2, 8, -0.25, 0.25},
        {2, 9, -0.25, 0.25},
    };
    for (const auto& e : edges) {
        const auto got = edgesAt(polys[size_t(e.poly)], e.z);
        EXPECT_NEAR(got.first, e.lo, 1e-12) << e.poly << " at " << e.z;
        EXPECT_NEAR(got.second, e.hi, 1e-12) << e.poly << " at " << e.z;
    }
    EXPECT_NEAR(LayArea(polys[1]), 4, 1e-12);

    // One core becoming two.
    t->splitPastMiddle = true;
    Render(d);
    EXPECT_STREQ(zrerr().chars(), "strip count changes along a tapered section\n");
    zrerr().reset();
}

// Devices that cannot be drawn, and what the export does with them: the
// error stays for the caller and no file is written.
TEST_F(LayoutExportTest, DevicesThatCannotBeDrawnWriteNothing)
{
    Rib("core", {{0.5, 0}});
    const struct {
        const char* label;
        int build;
        const char* error;
    } cases[] = {
        {"empty device", 0, "device is empty!"},
        {"leading joint", 1, "device must not start with a joint"},
        {"free-space joint", 2, "This version cannot render a Free Space Joint\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string d = AddDevice("e" + std::to_string(++n));
        if (c.build == 1) {
            Joint(d);
            Straight(d, "core", 1);
        } else if (c.build == 2) {
            Straight(d, "core", 1);
            Do(d + ".cdev.newfsjoint(2)");
            Straight(d, "core", 1);
        }
        EXPECT_TRUE(Render(d).empty());
        EXPECT_STREQ(zrerr().chars(), c.error);
        const std::string file = "e" + std::to_string(n) + ".gds";
        Export(d, file, "1,0.1,1,8000,0.1,1,1");
        EXPECT_STREQ(zrerr().chars(), c.error);
        EXPECT_FALSE(Exists(file));
        zrerr().reset();
    }
}

// ------------------------------------------------------------ the stream

// Names, units, layers and points of the stream as gdspy reads them; the
// merge onto the target layer; nothing drawn gives an empty "top".
TEST_F(LayoutExportTest, StreamReadsBackWithNamesUnitsLayersAndPoints)
{
    const std::string d = DeviceR(false);
    ASSERT_STREQ(Export(d, "plain.gds", "1,0.1,1,8000,0.1,3,0").c_str(), "");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    gdsread::Stream r = gdsread::Read((dir / "plain.gds").string());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.name, "LAYOUT");
    EXPECT_NEAR(r.unit, 1e-6, 1e-21);
    EXPECT_NEAR(r.precision, 1e-9, 1e-24);
    ASSERT_EQ(r.cells.size(), 1u);
    EXPECT_EQ(r.cells[0].name, "top");
    ASSERT_EQ(r.cells[0].boundaries.size(), 3u);
    for (const auto& b : r.cells[0].boundaries) {
        EXPECT_EQ(b.layer, 3);
        EXPECT_EQ(b.datatype, 0);
    }
    // y = -x: S1's lower edge x = -0.25 comes out at y = +0.25.
    const std::vector<std::pair<double, double>> s1 = {{0, 0.25}, {10, 0.25}, {10, -0.25}, {0, -0.25}};
    EXPECT_EQ(r.cells[0].boundaries[0].pts, s1);
    EXPECT_NEAR(r.cells[0].boundaries[0].area, 5, 1e-12);
    EXPECT_NEAR(r.cells[0].boundaries[2].area, 2.5, 1e-12);
    // S3 lies 1 um to the right of the axis: at y = -1.
    const auto& s3 = r.cells[0].boundaries[2].pts;
    EXPECT_EQ(s3.front(), std::make_pair(15.0, -0.75));

    // Layer indices below 1 draw on layer 1.
    for (const char* layer : {"0", "-3"}) {
        const std::string file = std::string("layer") + layer + ".gds";
        Export(d, file, std::string("1,0.1,1,8000,0.1,") + layer + ",0");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        r = gdsread::Read((dir / file).string());
        ASSERT_EQ(r.cells.size(), 1u);
        for (const auto& b : r.cells[0].boundaries) EXPECT_EQ(b.layer, 1) << layer;
    }

    // Merged onto layer 5: S1 and S2 meet end to end and become one
    // outline of 7.5 um^2; S3 stays apart.  Nothing is left on 6 or 7.
    Export(d, "merged.gds", "1,0.1,1,8000,0.1,5,1");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    r = gdsread::Read((dir / "merged.gds").string());
    ASSERT_EQ(r.cells.size(), 1u);
    std::vector<double> areas;
    for (const auto& b : r.cells[0].boundaries) {
        EXPECT_EQ(b.layer, 5);
        areas.push_back(b.area);
    }
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NEAR(areas[0], 2.5, 1e-9);
    EXPECT_NEAR(areas[1], 7.5, 1e-9);

    // A device whose cores are all etched draws nothing: an empty "top".
    Rib("deep", {{2, 1}});
    const std::string e = AddDevice("etched");
    Straight(e, "deep", 3);
    Export(e, "empty.gds", "1,0.1,1,8000,0.1,1,1");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    r = gdsread::Read((dir / "empty.gds").string());
    EXPECT_EQ(r.name, "LAYOUT");
    ASSERT_EQ(r.cells.size(), 1u);
    EXPECT_EQ(r.cells[0].name, "top");
    EXPECT_TRUE(r.cells[0].boundaries.empty());
}

// Device R with its bend through the stream: merged, the straights and the
// bend touching end to end form one outline; with a point limit of 100 the
// bend moves, cut into pieces, into "top_split" behind one reference.
TEST_F(LayoutExportTest, StreamMergesAndSplitsTheBend)
{
    const std::string d = DeviceR(true);
    const double band = 0.5 * 157 * std::sin(kLayPi / 2 / 157) * (10.25 * 10.25 - 9.75 * 9.75);
    // The band as the stream holds it: the arc vertices about the bend
    // centre (10, 10), outer arc out and inner arc back, each rounded to the
    // 1 nm grid in stream coordinates (z, -x).
    LayPoly grid;
    for (int side = 0; side < 2; ++side) {
        const double r = side == 0 ? 10.25 : 9.75;
        for (int k = 0; k <= 157; ++k) {
            const double th = (side == 0 ? k : 157 - k) * (kLayPi / 2) / 157;
            grid.emplace_back(std::round((10 + r * std::sin(th)) * 1000) / 1000,
                              std::round(-(10 - r * std::cos(th)) * 1000) / 1000);
        }
    }
    const double gridBand = LayArea(grid);
    EXPECT_NEAR(gridBand, band, 2e-3);
    const double gridTol = 1e-9;

    Export(d, "merged.gds", "1,0.1,1,8000,0.1,5,1");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    gdsread::Stream r = gdsread::Read((dir / "merged.gds").string());
    ASSERT_EQ(r.cells.size(), 1u);
    std::vector<double> areas;
    for (const auto& b : r.cells[0].boundaries) {
        EXPECT_EQ(b.layer, 5);
        areas.push_back(b.area);
    }
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NEAR(areas[0], 2.5, 1e-9);
    EXPECT_NEAR(areas[1], 5 + gridBand + 2.5, gridTol);
    EXPECT_NEAR(areas[1], 15.353851, 1e-3);

    Export(d, "split.gds", "1,0.1,1,100,0.1,2,0");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    r = gdsread::Read((dir / "split.gds").string());
    ASSERT_EQ(r.cells.size(), 2u);
    const gdsread::Cell* top = r.Find("top");
    const gdsread::Cell* split = r.Find("top_split");
    ASSERT_TRUE(top && split);
    EXPECT_EQ(r.cells[0].name, "top_split");
    EXPECT_EQ(top->boundaries.size(), 3u);
    ASSERT_EQ(top->refs.size(), 1u);
    EXPECT_EQ(top->refs[0].cell, "top_split");
    EXPECT_EQ(top->refs[0].x, 0);
    EXPECT_EQ(top->refs[0].y, 0);
    double sum = 0;
    ASSERT_GE(split->boundaries.size(), 4u);
    for (const auto& b : split->boundaries) {
        EXPECT_LE(b.pts.size(), 100u);
        EXPECT_EQ(b.layer, 2);
        sum += b.area;
    }
    // Each cut puts new vertices on edges (at most 0.5 um long), rounded
    // to the grid: about 0.35 nm x 0.5 um per new vertex, two per piece.
    EXPECT_NEAR(sum, gridBand, 4e-4 * split->boundaries.size());
}

// Arguments the export cannot honour are refused before anything is
// written; an existing file stays as it was; every case, successful or
// not, leaves the program-wide options as they were.
TEST_F(LayoutExportTest, RefusedArgumentsWriteNothingAndOptionsComeBack)
{
    const std::string d = DeviceR(false);
    GdsiiOptions mine;
    mine.resolution_ = 5;
    mine.chordLength = 0.3;
    mine.ellipseMinPoints = 33;
    mine.boundaryMaxPoints = 777;
    mine.useReferences = false;
    mine.useArrays = false;
    mine.mergeBoundaries = false;
    SetGdsiiOptions(mine);
    const std::string missingDir = (dir / "no" / "such" / "x.gds").string();
    const struct {
        const char* args;
        const char* error;
    } cases[] = {
        {"1,0.1,1,8000,0.1,1", "exportgdsii needs 8 arguments\n"},
        {"1,0.1,1,8000,0.1,1,1,1",
         "exportgdsii takes at most 8 arguments ( pathname, resolution, chordlength, maxchordangle, boundarymaxpoints, "
         "etchthreshold, layerindex, mergeboundaries ); 9 given\n"},
        {"0,0.1,1,8000,0.1,1,1", "resolution must be > 0\n"},
        {"-1,0.1,1,8000,0.1,1,1", "resolution must be > 0\n"},
        {"1,0.1,1,7,0.1,1,1", "boundarymaxpoints must lie between 8 and 8190\n"},
        {"1,0.1,1,8191,0.1,1,1", "boundarymaxpoints must lie between 8 and 8190\n"},
        // Not a number, or no limit at all on a curve's points, named with the value.
        {"1,nan,1,8000,0.1,1,1", "chordlength = nan is not a finite number\n"},
        {"1,-0.5,1,8000,0.1,1,1", "exportgdsii: chordlength = -0.5 cannot be used\n"},
        {"1,0.1,nan,8000,0.1,1,1", "maxchordangle = nan is not a finite number\n"},
        {"1,0.1,1,8000,nan,1,1", "etchthreshold = nan is not a finite number\n"},
        {"1,0,0,8000,0.1,1,1",
         "exportgdsii: chordlength = 0 with maxchordangle = 0 sets no limit on the points of a curve; give a chord "
         "length > 0\n"},
        {"1,0.1,1,8000,0.1,256,0", "layer index out of range\n"},
        {"1,0.1,1,8000,0.1,254,1", "layer index out of range\n"},
        // 20 um in units of 1e-6 nm is 2e10, beyond the stream's int32.
        {"1e-6,0.1,1,8000,0.1,1,0", "layout too large for the database unit\n"},
        {"1,0.1,1,8000,0.1,255,0", nullptr},
        {"1,0.1,1,8000,0.1,253,1", nullptr},
        {"1,0.1,1,8,0.1,1,1", nullptr},
        {"1,0.1,1,8190,0.1,1,1", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string file = "r" + std::to_string(++n) + ".gds";
        Export(d, file, c.args);
        if (c.error) {
            EXPECT_STREQ(zrerr().chars(), c.error);
            EXPECT_FALSE(Exists(file));
        } else {
            EXPECT_FALSE(zrerr()) << zrerr().chars();
            EXPECT_TRUE(Exists(file));
        }
        const GdsiiOptions& now = GetGdsiiOptions();
        EXPECT_EQ(now.resolution_, 5);
        EXPECT_EQ(now.chordLength, 0.3);
        EXPECT_EQ(now.ellipseMinPoints, 33);
        EXPECT_EQ(now.boundaryMaxPoints, 777);
        EXPECT_FALSE(now.useReferences || now.useArrays || now.mergeBoundaries);
    }
    // A folder that does not exist.
    Try(d + ".exportgdsii(\"" + missingDir + "\",1,0.1,1,8000,0.1,1,1)");
    EXPECT_EQ(std::string(zrerr().chars()), "could not open " + missingDir + " for writing\n");
    // A refused export over an existing file leaves the file alone.
    const std::string kept = (dir / "r15.gds").string();
    const auto before = fs::file_size(kept);
    Export(d, "r15.gds", "0,0.1,1,8000,0.1,1,1");
    EXPECT_STREQ(zrerr().chars(), "resolution must be > 0\n");
    EXPECT_EQ(fs::file_size(kept), before);
    EXPECT_EQ(GetGdsiiOptions().resolution_, 5);
    zrerr().reset();
}

}  // namespace

// An exported library is the user's file: a new one gets the mode the
// umask leaves of 0666, a replaced one keeps the mode it had.
TEST_F(LayoutExportTest, ExportedStreamHasTheUsersFileMode)
{
    const std::string d = DeviceR(false);
    const mode_t saved = umask(0);
    umask(saved);
    auto modeOf = [](const fs::path& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(07777);
    };
    const struct {
        mode_t mask;
        mode_t expected;
    } cases[] = {{022, 0644}, {027, 0640}, {002, 0664}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const std::string file = "mode" + std::to_string(++n) + ".gds";
        umask(c.mask);
        const std::string out = Export(d, file, "1,0.1,1,8000,0.1,3,0");
        umask(saved);
        ASSERT_EQ(out, "");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(modeOf(dir / file), c.expected);
    }
    ASSERT_EQ(chmod((dir / "mode1.gds").c_str(), 0604), 0);
    umask(077);
    Export(d, "mode1.gds", "1,0.1,1,8000,0.1,3,0");
    umask(saved);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(modeOf(dir / "mode1.gds"), mode_t(0604));
}
