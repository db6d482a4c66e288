// The device window's measure of a device built by commands as a user
// builds it (a guide, sections on it, joints, periodic sections): drawn
// lengths to scale and schematic, lateral extents in plan and side view,
// element boundaries and both hit tests with their zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/deviceproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "tessolan/windows/elementedit/svdeviceedit.h"
#include "tessolan/windows/devicewindow/svdevicegeom.h"
#include "tessolan/windows/devicewindow/svdevicestatus.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrvarnode.h"

namespace {

const std::string kGeomPrj = "app.subnodes[1]";

class DeviceGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        // Guide U: three slices 1.5 + 1 + 1.5 wide, one layer 0.22 high.
        Do(kGeomPrj + ".addsubnode(\"rwguideNode\",\"U\")");
        const std::string g = kGeomPrj + ".subnodes[1]";
        const double widths[] = {1.5, 1.0, 1.5};
        for (int i = 1; i <= 3; ++i) {
            Do(g + ".insertslice(" + std::to_string(i) + ")");
            Do(g + ".slices[" + std::to_string(i) + "].width = " + ribtest::Fmt(widths[i - 1]));
            Do(g + ".slices[" + std::to_string(i) + "].layers[1].size = 0.22");
        }
        Do(kGeomPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        dev = kGeomPrj + ".subnodes[2]";
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    SVcomponent* Device()
    {
        auto* n = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[2]);
        return n ? n->Component() : nullptr;
    }
    std::string Elt(int i) { return dev + ".cdev.eltlist[" + std::to_string(i) + "]"; }
    // Section on U of length 1, a simple joint, a periodic of 3 periods
    // whose cell is a section of length la and joint a simple joint.
    void SectionJointPeriodic(double la)
    {
        Do(dev + ".cdev.newwgsect(1,\"U\",1)");
        Do(Elt(1) + ".length = 1");
        Do(dev + ".cdev.newsjoint(2)");
        Do(dev + ".cdev.newpsect(3)");
        Do(Elt(3) + ".nperiod = 3");
        Do(Elt(3) + ".newwgsect(\"U\",1)");
        Do(Elt(3) + ".subsect.length = " + ribtest::Fmt(la));
        Do(Elt(3) + ".newsjoint()");
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string dev;
};

TEST_F(DeviceGeometryTest, EmptyDevice)
{
    SVDeviceGeometry g(Device());
    ASSERT_NE(g.Device(), nullptr);
    EXPECT_EQ(g.getCoord(1), 0);
    for (const SVDeviceHit& h : {g.findElementAtZ(0.5), g.findElementAtPoint({0.5, 0})}) {
        EXPECT_EQ(h.zone, SVZONE_NONE);
        EXPECT_EQ(h.index, 0);
        EXPECT_EQ(h.element, g.Device());
    }
    const RectT<double> r = g.getSideDims(g.Device(), 0, 0);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y1, -1);
    EXPECT_EQ(r.x2, -1);
    EXPECT_EQ(r.y2, 0);
    g.UpdateLateralExtent();
    EXPECT_EQ(g.latMin, 0);
    EXPECT_EQ(g.latMax, -1);
}

TEST_F(DeviceGeometryTest, LengthsSchematicAndToScale)
{
    SectionJointPeriodic(0.75);
    SVcomponent* d = Device();
    ASSERT_EQ(d->nElts(), 3);
    SVDeviceGeometry g(d);
    g.symbolicView = true;
    EXPECT_DOUBLE_EQ(g.getLength(d->Elt(1)), 1.0);
    EXPECT_DOUBLE_EQ(g.getLength(d->Elt(2)), 0.1);
    EXPECT_DOUBLE_EQ(g.getLength(d->Elt(3)), 2.0);
    EXPECT_DOUBLE_EQ(g.getLength(d), 3.1);
    EXPECT_DOUBLE_EQ(g.getLength(nullptr), 1.0);
    EXPECT_DOUBLE_EQ(g.getCoord(3), 1.1);
    EXPECT_DOUBLE_EQ(g.getCoord(4), 3.1);
    g.symbolicView = false;
    // 1 + 0 + 3 cells of 0.75 (the simple joints have no length).
    EXPECT_DOUBLE_EQ(g.getLength(d), 1.0 + 3 * 0.75);
    EXPECT_DOUBLE_EQ(g.getLength(nullptr), 0.0);
    EXPECT_DOUBLE_EQ(g.getCoord(1), 0.0);
    EXPECT_DOUBLE_EQ(g.getCoord(3), 1.0);
    EXPECT_DOUBLE_EQ(g.getCoord(4), 3.25);
    // An index outside 1..n+1 is a code error and 0.
    zrerr().reset();
    EXPECT_EQ(g.getCoord(9), 0);
    zrerr().reset();
    // An unresolved (negative) length draws as 0: a length given by a
    // variable that later turns negative (a negative number itself is
    // refused where it is set).
    Do(kGeomPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")");
    const std::string vars = kGeomPrj + ".subnodes[" + std::to_string(manager.getNodes()[1]->getNodes().size()) + "]";
    Do(vars + ".addvariable(\"negl\")");
    Do(vars + ".setvariable(\"negl\",\"1\")");
    Do(Elt(1) + ".length = negl");
    Do(vars + ".setvariable(\"negl\",\"-2\")");
    EXPECT_DOUBLE_EQ(g.getLength(d->Elt(1)), 0.0);
}

TEST_F(DeviceGeometryTest, LateralExtentPlanAndSide)
{
    SectionJointPeriodic(0.75);
    SVDeviceGeometry g(Device());
    g.orientation = 1;
    RectT<double> b = g.getBounds(Device()->Elt(1), 0, 0, 0);
    EXPECT_DOUBLE_EQ(b.x1, 0);
    EXPECT_DOUBLE_EQ(b.x2, 1);
    EXPECT_DOUBLE_EQ(b.y1, 2.0);  // guide U is 4 wide
    EXPECT_DOUBLE_EQ(b.y2, -2.0);
    g.orientation = 2;
    b = g.getBounds(Device()->Elt(1), 0, 0, 0);
    EXPECT_NEAR(b.y1, 0.11, 1e-12);
    EXPECT_NEAR(b.y2, -0.11, 1e-12);
    // A joint has no lateral extent.
    b = g.getBounds(Device()->Elt(2), 0, 0, 1);
    EXPECT_GT(b.y2, b.y1);
    g.UpdateLateralExtent();
    EXPECT_NEAR(g.latMax, 0.11, 1e-12);
    EXPECT_NEAR(g.latMin, -0.11, 1e-12);
    g.orientation = 1;
    g.UpdateLateralExtent();
    EXPECT_DOUBLE_EQ(g.latMax, 2.0);
    EXPECT_DOUBLE_EQ(g.latMin, -2.0);
}

// An I/O section has no guide of its own: it spans the face of the guide
// it adjoins, on either side of it, so that its ports are drawn on that face.
TEST_F(DeviceGeometryTest, IoSectionSpansTheFaceItAdjoins)
{
    for (int ioAt : {1, 2}) {
        SCOPED_TRACE(ioAt == 1 ? "before the section" : "after the section");
        Do(dev + ".cdev.newwgsect(1,\"U\",1)");
        Do(Elt(1) + ".length = 1");
        Do(dev + ".cdev.newiosection(" + std::to_string(ioAt) + ")");
        zrerr().reset();
        SVcomponent* d = Device();
        ASSERT_EQ(d->nElts(), 2);
        SVDeviceGeometry g(d);
        g.orientation = 1;
        RectT<double> b = g.getBounds(d->Elt(ioAt), 0, 0, 0);
        EXPECT_DOUBLE_EQ(b.y1, 2.0);  // guide U is 4 wide
        EXPECT_DOUBLE_EQ(b.y2, -2.0);
        g.orientation = 2;
        b = g.getBounds(d->Elt(ioAt), 0, 0, 0);
        EXPECT_NEAR(b.y1, 0.11, 1e-12);
        EXPECT_NEAR(b.y2, -0.11, 1e-12);
        Do(dev + ".cdev.deletesubelt(2)");
        Do(dev + ".cdev.deletesubelt(1)");
        zrerr().reset();
        ASSERT_EQ(Device()->nElts(), 0);
    }
}

TEST_F(DeviceGeometryTest, ZonesAlongZ)
{
    // Two sections of length 10 side by side: edges [0, 1) and (9, 10); the
    // common z 10 is the left edge of the right-hand one.
    Do(dev + ".cdev.newwgsect(1,\"U\",1)");
    Do(Elt(1) + ".length = 10");
    Do(dev + ".cdev.newwgsect(2,\"U\",1)");
    Do(Elt(2) + ".length = 10");
    zrerr().reset();
    SVcomponent* d = Device();
    ASSERT_EQ(d->nElts(), 2);
    SVDeviceGeometry g(d);
    g.UpdateLateralExtent();
    struct Case {
        double z;
        int index, zone;
    };
    const Case cases[] = {
        {-0.5, 1, SVZONE_LEFT}, {0.0, 1, SVZONE_LEFT},    {0.999, 1, SVZONE_LEFT}, {1.0, 1, SVZONE_BODY},
        {9.0, 1, SVZONE_BODY},  {9.001, 1, SVZONE_RIGHT}, {10.0, 2, SVZONE_LEFT},  {15.0, 2, SVZONE_BODY},
        {19.5, 2, SVZONE_RIGHT}, {20.0, 3, SVZONE_RIGHT}, {25.0, 3, SVZONE_RIGHT},
    };
    for (const Case& c : cases) {
        const SVDeviceHit h = g.findElementAtZ(c.z);
        EXPECT_EQ(h.index, c.index) << "z = " << c.z;
        EXPECT_EQ(h.zone, c.zone) << "z = " << c.z;
        // Before the device and past it the device itself is the element.
        EXPECT_EQ(h.element, (c.z >= 0 && c.index <= 2) ? d->Elt(c.index) : static_cast<SVelement*>(d)) << "z = " << c.z;
    }
    // The point test includes the edges of each rectangle and takes the
    // first element that holds the point: 10 is the right edge of the first.
    struct PointCase {
        double z, lat;
        int index, zone;
    };
    const PointCase points[] = {
        {-0.5, 0, 1, SVZONE_LEFT}, {0.5, 1.9, 1, SVZONE_LEFT}, {1.0, 0, 1, SVZONE_BODY},
        {9.5, -1.9, 1, SVZONE_RIGHT}, {10.0, 0, 1, SVZONE_RIGHT}, {10.5, 0, 2, SVZONE_LEFT},
        {15.0, 2.0, 2, SVZONE_BODY}, {20.0, 0, 2, SVZONE_RIGHT}, {20.5, 0, 3, SVZONE_RIGHT},
        {5.0, 2.5, 3, SVZONE_RIGHT},  // beside the guide: past the device
    };
    for (const PointCase& c : points) {
        const SVDeviceHit h = g.findElementAtPoint({c.z, c.lat});
        EXPECT_EQ(h.index, c.index) << "point " << c.z << ", " << c.lat;
        EXPECT_EQ(h.zone, c.zone) << "point " << c.z << ", " << c.lat;
    }
    // A zero-length joint between them is hit on its z.
    Do(dev + ".cdev.newsjoint(2)");
    const SVDeviceHit j = g.findElementAtZ(10.0);
    EXPECT_EQ(j.index, 2);
    EXPECT_EQ(j.element, d->Elt(2));
}

TEST_F(DeviceGeometryTest, JointIsHitAcrossTheFullLateralRange)
{
    // A free-space joint has length but no lateral extent.
    Do(dev + ".cdev.newwgsect(1,\"U\",1)");
    Do(Elt(1) + ".length = 1");
    Do(dev + ".cdev.newfsjoint(2)");
    Do(dev + ".cdev.newwgsect(3,\"U\",1)");
    Do(Elt(3) + ".length = 1");
    SVDeviceGeometry g(Device());
    g.symbolicView = true;  // the joint draws 1.0 long
    g.UpdateLateralExtent();
    for (double lat : {-1.99, 0.0, 1.99}) {
        const SVDeviceHit h = g.findElementAtPoint({1.5, lat});
        EXPECT_EQ(h.index, 2) << lat;
        EXPECT_EQ(h.zone, SVZONE_BODY) << lat;
    }
    EXPECT_EQ(g.findElementAtPoint({1.5, 2.5}).index, 4);
}

TEST_F(DeviceGeometryTest, PeriodicPiecesMarchOrStack)
{
    // Cell: a section on U; joint: a simple joint shifted laterally.  The
    // periodic of 3 periods has five pieces; the simple periodic stacks them.
    for (const char* kind : {"newpsect", "newspsect"}) {
        Do(dev + ".cdev." + kind + "(1)");
        Do(Elt(1) + ".nperiod = 3");
        Do(Elt(1) + ".newwgsect(\"U\",1)");
        Do(Elt(1) + ".subsect.length = 1");
        if (std::string(kind) == "newpsect") {
            Do(Elt(1) + ".newsjoint()");
            Do(Elt(1) + ".subjoint.jalign.xoff = 0.5");
        }
    }
    SVcomponent* d = Device();
    ASSERT_EQ(d->nElts(), 2);
    auto* stacked = dynamic_cast<SVperiodic*>(d->Elt(1));
    auto* marching = dynamic_cast<SVperiodic*>(d->Elt(2));
    ASSERT_TRUE(stacked && marching && marching->Joint() && stacked->Cell());
    double dx = 0, dy = 0, a3 = 0, a4 = 0;
    marching->Joint()->GetOffsets(dx, dy, a3, a4, 1e50);
    ASSERT_GT(std::abs(dx), 0.1) << "the joint must shift laterally";
    SVDeviceGeometry g(d);
    // Three cells at 0, dx, 2 dx around guide U (-2 .. 2).
    RectT<double> r = g.getSideDims(marching, 0, 0);
    EXPECT_NEAR(r.x1, -2 + std::min(0.0, 2 * dx), 1e-9);
    EXPECT_NEAR(r.x2, 2 + std::max(0.0, 2 * dx), 1e-9);
    r = g.getSideDims(stacked, 0, 0);
    EXPECT_NEAR(r.x1, -2, 1e-9);
    EXPECT_NEAR(r.x2, 2, 1e-9);
    // Schematic: the cell alone.
    g.symbolicView = true;
    r = g.getSideDims(marching, 0, 0);
    EXPECT_NEAR(r.x1, -2, 1e-9);
    EXPECT_NEAR(r.x2, 2, 1e-9);
    EXPECT_DOUBLE_EQ(g.getLength(d), 4.0);
    g.symbolicView = false;
    EXPECT_DOUBLE_EQ(g.getLength(d), 6.0);
}

// The point test as a plain walk over every element, each measured afresh:
// the reference the device window's fast lookup must agree with.
SVDeviceHit LinearPointScan(const SVDeviceGeometry& g, const PointT<double>& pt)
{
    SVcomponent* d = g.Device();
    const int n = d ? d->nElts() : 0;
    if (n == 0) return SVDeviceHit{d, 0, SVZONE_NONE};
    if (pt.x < 0) return SVDeviceHit{d, 1, SVZONE_LEFT};
    double x = 0, y = 0, z0 = 0;
    for (int i = 1; i <= n; ++i) {
        SVelement* e = d->Elt(i);
        RectT<double> r = g.getBounds(e, x, y, z0);
        if (r.y2 > r.y1) {
            r.y1 = g.latMax;
            r.y2 = g.latMin;
        }
        const double c = (r.x2 - r.x1) * SVDeviceGeometry::edgeFraction;
        if (pt.y >= r.y2 && pt.y <= r.y1) {
            if (pt.x >= r.x1 + c && pt.x <= r.x2 - c) return SVDeviceHit{e, i, SVZONE_BODY};
            if (pt.x >= r.x1 && pt.x <= r.x1 + c) return SVDeviceHit{e, i, SVZONE_LEFT};
            if (pt.x >= r.x2 - c && pt.x <= r.x2) return SVDeviceHit{e, i, SVZONE_RIGHT};
        }
        z0 += g.getLength(e);
        double dx = 0, dy = 0, a3 = 0, a4 = 0;
        e->GetOffsets(dx, dy, a3, a4, 1e50);
        x += dx;
        y += dy;
    }
    return SVDeviceHit{d, n + 1, SVZONE_RIGHT};
}

// Points on and beside every element's rectangle: its z edges and zone
// borders, its lateral borders, each also a hair outside; the device's
// lateral extent; points before, past and far beside the device.
std::vector<PointT<double>> PointsAround(const SVDeviceGeometry& g)
{
    SVcomponent* d = g.Device();
    std::vector<double> zs = {-1.0, -0.0, 0.0, 1e300, std::nan("")};
    std::vector<double> lats = {g.latMin, g.latMax, -50.0, 50.0, std::nan("")};
    double x = 0, y = 0, z0 = 0;
    for (int i = 1; i <= d->nElts(); ++i) {
        SVelement* e = d->Elt(i);
        const RectT<double> r = g.getBounds(e, x, y, z0);
        const double c = (r.x2 - r.x1) * SVDeviceGeometry::edgeFraction;
        for (double z : {r.x1, r.x1 + c, (r.x1 + r.x2) / 2, r.x2 - c, r.x2}) {
            zs.push_back(z);
            zs.push_back(std::nextafter(z, -1e300));
            zs.push_back(std::nextafter(z, 1e300));
        }
        if (r.y1 >= r.y2)
            for (double l : {r.y1, r.y2, (r.y1 + r.y2) / 2}) {
                lats.push_back(l);
                lats.push_back(std::nextafter(l, -1e300));
                lats.push_back(std::nextafter(l, 1e300));
            }
        z0 += g.getLength(e);
        double dx = 0, dy = 0, a3 = 0, a4 = 0;
        e->GetOffsets(dx, dy, a3, a4, 1e50);
        x += dx;
        y += dy;
    }
    zs.push_back(z0 + 1);
    std::vector<PointT<double>> pts;
    for (double z : zs)
        for (double l : lats) pts.emplace_back(z, l);
    return pts;
}

// Compares every point; returns the number of points that hit each zone
// (1 body, 2 left, 3 right of an element; 0 past or beside the device) and
// the set of element indices hit.
std::vector<int> CompareWithLinearScan(const SVDeviceGeometry& g, std::vector<int>* hitIndices, const char* what)
{
    std::vector<int> zones(4, 0);
    int mismatches = 0;
    for (const PointT<double>& p : PointsAround(g)) {
        const SVDeviceHit want = LinearPointScan(g, p);
        const SVDeviceHit got = g.findElementAtPoint(p);
        if (got.element != want.element || got.index != want.index || got.zone != want.zone) {
            if (++mismatches <= 5)
                ADD_FAILURE() << what << ": point (" << p.x << ", " << p.y << ") gives element " << got.index
                              << " zone " << got.zone << ", the linear scan " << want.index << " zone " << want.zone
                              << (got.element != want.element ? " (another element object)" : "");
            continue;
        }
        const bool element = want.element != g.Device();
        ++zones[element ? size_t(want.zone) : 0];
        if (element && hitIndices) hitIndices->push_back(want.index);
    }
    EXPECT_EQ(mismatches, 0) << what;
    return zones;
}

TEST_F(DeviceGeometryTest, FastPointLookupAgreesWithALinearScan)
{
    // A second, narrower and thicker guide N.
    Do(kGeomPrj + ".addsubnode(\"rwguideNode\",\"N\")");
    const std::string n = kGeomPrj + ".subnodes[3]";
    for (int i = 1; i <= 3; ++i) {
        Do(n + ".insertslice(" + std::to_string(i) + ")");
        Do(n + ".slices[" + std::to_string(i) + "].width = " + (i == 2 ? "0.8" : "0.5"));
        Do(n + ".slices[" + std::to_string(i) + "].layers[1].size = 0.4");
    }
    // Sections on both guides, a bend, joints shifting the guide sideways
    // and up, a free-space joint, a marching and a stacked periodic, a
    // section of no length and references to two sections.
    Do(dev + ".cdev.newwgsect(1,\"U\",1)");
    Do(Elt(1) + ".length = 2");
    Do(dev + ".cdev.newsjoint(2)");
    Do(Elt(2) + ".jalign.xoff = 0.5");
    Do(Elt(2) + ".jalign.yoff = 0.05");
    Do(dev + ".cdev.newbend(3,\"U\",1)");
    Do(Elt(3) + ".length = 3");
    Do(Elt(3) + ".h_angle = 10");
    Do(dev + ".cdev.newfsjoint(4)");
    Do(Elt(4) + ".length = 0.7");
    Do(Elt(4) + ".jalign.xoff = -1.5");
    Do(dev + ".cdev.newwgsect(5,\"N\",1)");
    Do(Elt(5) + ".length = 1.5");
    Do(dev + ".cdev.newsjoint(6)");
    Do(Elt(6) + ".jalign.xoff = -0.7");
    Do(dev + ".cdev.newpsect(7)");
    Do(Elt(7) + ".nperiod = 3");
    Do(Elt(7) + ".newwgsect(\"N\",1)");
    Do(Elt(7) + ".subsect.length = 0.5");
    Do(Elt(7) + ".newsjoint()");
    Do(Elt(7) + ".subjoint.jalign.xoff = 0.3");
    Do(dev + ".cdev.newsjoint(8)");
    Do(dev + ".cdev.newspsect(9)");
    Do(Elt(9) + ".nperiod = 2");
    Do(Elt(9) + ".newwgsect(\"U\",1)");
    Do(Elt(9) + ".subsect.length = 0.4");
    Do(dev + ".cdev.newsjoint(10)");
    Do(dev + ".cdev.copysubelt(1)");
    Do(dev + ".cdev.insertsubeltasref(11)");
    Do(dev + ".cdev.newwgsect(12,\"U\",1)");
    Do(Elt(12) + ".length = 0");
    Do(dev + ".cdev.copysubelt(5)");
    Do(dev + ".cdev.insertsubeltasref(13)");
    SVcomponent* d = Device();
    ASSERT_EQ(d->nElts(), 13);
    SVDeviceGeometry g(d);
    for (int orientation : {1, 2})
        for (bool symbolic : {false, true}) {
            g.orientation = orientation;
            g.symbolicView = symbolic;
            g.UpdateLateralExtent();
            const std::string what =
                std::string(orientation == 1 ? "plan" : "side") + (symbolic ? ", schematic" : ", to scale");
            std::vector<int> hit;
            const std::vector<int> zones = CompareWithLinearScan(g, &hit, what.c_str());
            // Not a comparison of misses: all zones are hit, and so is
            // every kind of element.
            for (int z = 0; z <= 3; ++z) EXPECT_GT(zones[size_t(z)], 0) << what << ", zone " << z;
            for (int i : {1, 2, 3, 4, 5, 7, 9, 11, 13})
                EXPECT_NE(std::find(hit.begin(), hit.end(), i), hit.end()) << what << ", element " << i;
        }
    // The device changes without a new measure: an element inserted, one
    // replaced (same count), the view switched.  The lookup must follow,
    // never hand out an element that is gone.
    g.orientation = 1;
    g.symbolicView = false;
    g.UpdateLateralExtent();
    Do(dev + ".cdev.newwgsect(3,\"N\",1)");
    Do(Elt(3) + ".length = 4");
    ASSERT_EQ(d->nElts(), 14);
    CompareWithLinearScan(g, nullptr, "after an insertion");
    Do(dev + ".cdev.deletesubelt(1)");
    Do(dev + ".cdev.newbend(1,\"N\",1)");
    Do(Elt(1) + ".length = 2.5");
    ASSERT_EQ(d->nElts(), 14);
    CompareWithLinearScan(g, nullptr, "after a replacement");
    g.orientation = 2;
    CompareWithLinearScan(g, nullptr, "side view, not measured again");
    g.symbolicView = true;
    CompareWithLinearScan(g, nullptr, "schematic, not measured again");
    // A changed length is taken with the next measure.
    Do(Elt(5) + ".length = 0.25");
    g.UpdateLateralExtent();
    CompareWithLinearScan(g, nullptr, "a length changed");
    g.symbolicView = false;
    g.UpdateLateralExtent();
    CompareWithLinearScan(g, nullptr, "a length changed, to scale");
    ASSERT_FALSE(bool(zrerr())) << zrerr().chars();
}

TEST_F(DeviceGeometryTest, StatusLineDescribesTheElementUnderTheMouse)
{
    SectionJointPeriodic(0.75);
    Do(dev + ".lambda = 1.55");
    Do(Elt(2) + ".method = 1");
    auto* node = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[2]);
    ASSERT_NE(node, nullptr);
    SVDeviceGeometry g(Device());
    const std::string path = std::string(getAbsolutePathName(manager.getNodes()[1]->getNodes()[1]).Chars());
    ASSERT_NE(path.find("U"), std::string::npos);
    struct Case {
        double z;
        std::string text;
        double zAt;
    };
    const Case cases[] = {
        {0.5, "wavelength = 1.55um ; elt 1 ; WG Section ; 1um ; " + path, 0.5},
        {-3, "wavelength = 1.55um ; elt 1 ; WG Section ; 1um ; " + path, 0},
        {1.0, "wavelength = 1.55um ; elt 2 ; Simple Joint ; 0um ; method: normal Fresnel", 1.0},
        {2.0, "wavelength = 1.55um ; elt 3 ; Periodic Section ; 2.25um ; Nperiods=3", 2.0},
        {99, "wavelength = 1.55um ; elt 3 ; Periodic Section ; 2.25um ; Nperiods=3", 3.25 - 1e-10},
    };
    for (const Case& c : cases) {
        double zAt = -1;
        const ZRString t = SVDeviceStatusAt(g, node->GetLambda(), c.z, &zAt);
        EXPECT_EQ(std::string(t.Chars()), c.text) << "z = " << c.z;
        EXPECT_NEAR(zAt, c.zAt, 1e-12) << "z = " << c.z;
    }
    EXPECT_EQ(std::string(SVDescribeElement(nullptr).Chars()), "");
}

TEST_F(DeviceGeometryTest, StatusLineOfAnEmptyDevice)
{
    SVDeviceGeometry g(Device());
    EXPECT_EQ(std::string(SVDeviceStatusAt(g, 1.3, 0.5).Chars()), "wavelength = 1.3um ; ");
}

// The element edits as the window sends them: each line is run through the
// command object and recorded; the device is read back afterwards.
class DeviceEditTest : public DeviceGeometryTest {
protected:
    void SetUp() override
    {
        DeviceGeometryTest::SetUp();
        for (int i = 1; i <= 5; ++i) {
            Do(dev + ".cdev.newwgsect(" + std::to_string(i) + ",\"U\",1)");
            Do(Elt(i) + ".length = " + std::to_string(i));
        }
    }
    SVDeviceEditor Editor(bool answer = true)
    {
        return SVDeviceEditor(
            dev,
            [this](const std::string& line) {
                lines.push_back(line);
                cmd.Run(line);
            },
            [this, answer](const char* q) {
                questions.push_back(q);
                return answer;
            });
    }
    std::vector<double> Lengths()
    {
        std::vector<double> l;
        for (int i = 1; i <= Device()->nElts(); ++i) l.push_back(Device()->Elt(i)->GetLength());
        return l;
    }
    std::vector<std::string> lines, questions;
};

TEST_F(DeviceEditTest, CopyCutAndDelete)
{
    int pos = -7;
    SVDeviceEditor e = Editor();
    EXPECT_TRUE(e.Copy({1, 3}));
    EXPECT_EQ(lines.back(), dev + ".cdev.copysubelt(1,3)");
    EXPECT_EQ(SVDeviceEditor::ElementsOnClipboard(), 2);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(e.Delete({1, 3}, pos));
    EXPECT_EQ(lines.back(), dev + ".cdev.deletesubelt(1,3)");
    EXPECT_EQ(questions, std::vector<std::string>{"delete selected items?"});
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(Lengths(), (std::vector<double>{2, 4, 5}));
    EXPECT_TRUE(e.Cut({2}, pos));
    EXPECT_EQ(lines.back(), dev + ".cdev.cutsubelt(2)");
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(Lengths(), (std::vector<double>{2, 5}));
    EXPECT_EQ(SVDeviceEditor::ElementsOnClipboard(), 1);
    // Refused: nothing is sent and the cursor stays.
    const size_t sent = lines.size();
    SVDeviceEditor no = Editor(false);
    EXPECT_FALSE(no.Delete({1}, pos));
    EXPECT_EQ(lines.size(), sent);
    EXPECT_EQ(pos, 1);
    // Nothing selected: nothing to copy, cut or delete, and no question.
    questions.clear();
    EXPECT_FALSE(e.Copy({}));
    EXPECT_FALSE(e.Cut({}, pos));
    EXPECT_FALSE(e.Delete({}, pos));
    EXPECT_EQ(lines.size(), sent);
    EXPECT_TRUE(questions.empty());
}

TEST_F(DeviceEditTest, PastedElementsReplaceTheSelection)
{
    int pos = -7;
    SVDeviceEditor e = Editor();
    ASSERT_TRUE(e.Copy({1, 2}));
    const int k = SVDeviceEditor::ElementsOnClipboard();
    ASSERT_EQ(k, 2);
    // The insert cursor behind the device: the first selected element decides.
    EXPECT_TRUE(e.Paste({3, 5}, 5, k, false, pos));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], dev + ".cdev.insertsubelt(3)");
    EXPECT_EQ(lines.back(), dev + ".cdev.deletesubelt(5,7)");
    EXPECT_EQ(pos, 4);
    std::vector<double> l = Lengths();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], 1);
    EXPECT_EQ(l[1], 2);
    EXPECT_EQ(l[2] + l[3], 3);  // the two copies
    EXPECT_EQ(l[4], 4);
    // As reference, nothing selected: at the cursor + 1.
    EXPECT_TRUE(e.Paste({}, 5, k, true, pos));
    EXPECT_EQ(lines.back(), dev + ".cdev.insertsubeltasref(6)");
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(Device()->nElts(), 7);
    // An empty clipboard pastes nothing.
    const size_t sent = lines.size();
    EXPECT_FALSE(e.Paste({1}, 0, 0, false, pos));
    EXPECT_EQ(lines.size(), sent);
}

TEST_F(DeviceEditTest, NewElementReplacesTheSelection)
{
    int pos = -7;
    SVDeviceEditor e = Editor();
    EXPECT_TRUE(e.NewElement({2}, 4, ".newsjoint(", ")", pos));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], dev + ".cdev.newsjoint(2)");
    EXPECT_EQ(lines.back(), dev + ".cdev.deletesubelt(3)");
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(Lengths(), (std::vector<double>{1, 0, 3, 4, 5}));
    // Nothing selected: after the cursor, no deletion.
    EXPECT_TRUE(e.NewElement({}, 5, ".newwgsect(", ",\"U\",1)", pos));
    EXPECT_EQ(lines.back(), dev + ".cdev.newwgsect(6,\"U\",1)");
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(Device()->nElts(), 6);
}

TEST_F(DeviceEditTest, AFailedCommandLeavesTheCursor)
{
    int pos = 3;
    SVDeviceEditor bad(
        kGeomPrj + ".nosuchnode", [this](const std::string& line) { cmd.Run(line); }, nullptr);
    zrerr().reset();
    EXPECT_FALSE(bad.Delete({1}, pos));
    EXPECT_TRUE(bool(zrerr()));
    EXPECT_EQ(pos, 3);
    zrerr().reset();
    EXPECT_EQ(Device()->nElts(), 5);
}

TEST(DeviceGeometryUnion, EmptyPiecesNeverWiden)
{
    RectT<double> acc = SVDeviceGeometry::EmptyRect();
    SVDeviceGeometry::UnionSide(acc, SVDeviceGeometry::EmptyRect());
    EXPECT_FALSE(acc.x2 > acc.x1);
    // A piece wholly below -1 replaces the empty accumulator in full.
    SVDeviceGeometry::UnionSide(acc, RectT<double>(-5, -2, -3, -4));
    EXPECT_EQ(acc.x1, -5);
    EXPECT_EQ(acc.x2, -3);
    EXPECT_EQ(acc.y1, -2);
    EXPECT_EQ(acc.y2, -4);
    SVDeviceGeometry::UnionSide(acc, RectT<double>(1, 7, 2, 6));
    EXPECT_EQ(acc.x1, -5);
    EXPECT_EQ(acc.x2, 2);
    EXPECT_EQ(acc.y1, 7);
    EXPECT_EQ(acc.y2, -4);
}

}  // namespace
