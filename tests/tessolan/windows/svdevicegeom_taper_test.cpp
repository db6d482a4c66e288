// The device drawing bounds a taper by its cross-sections along its
// length: one whose weighting overshoots in the middle is drawn wider than
// either of its end guides.
#include <gtest/gtest.h>

#include <string>

#include "tessolan/deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "tessolan/windows/devicewindow/svdevicegeom.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

// Commands build two guides of equal height and a device, a taper between the guides is added to
// it, and the rectangle the geometry object returns is compared with half-widths worked out by
// hand. The fixture creates its nodes in a fixed order, because later paths are made from their
// positions. The test measures one taper three times: with its initial weighting, with an
// overshooting formula, and from the side.
const std::string kTaperGeomPrj = "app.subnodes[1]";

class TaperGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        // The manager has to know the node types before the commands below create nodes by type
        // name.
        ribtest::InstallDeviceProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        // U: 1.5 + 1 + 1.5 wide; U6: 2.5 + 1 + 2.5; both 0.22 high.
        Guide("U", 1, 1.5);
        Guide("U6", 2, 2.5);
        Do(kTaperGeomPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        dev = kTaperGeomPrj + ".subnodes[3]";
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    // The argument at must be the position the new node takes among the project's subnodes, as the
    // slices are reached through it and not through the name.
    void Guide(const char* name, int at, double side)
    {
        Do(kTaperGeomPrj + ".addsubnode(\"rwguideNode\",\"" + name + "\")");
        const std::string g = kTaperGeomPrj + ".subnodes[" + std::to_string(at) + "]";
        const double widths[] = {side, 1.0, side};
        for (int i = 1; i <= 3; ++i) {
            Do(g + ".insertslice(" + std::to_string(i) + ")");
            Do(g + ".slices[" + std::to_string(i) + "].width = " + ribtest::Fmt(widths[i - 1]));
            Do(g + ".slices[" + std::to_string(i) + "].layers[1].size = 0.22");
        }
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    SVcomponent* Device()
    {
        auto* n = dynamic_cast<SVDeviceNode*>(manager.getNodes()[1]->getNodes()[3]);
        return n ? n->Component() : nullptr;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string dev;
};

TEST_F(TaperGeometryTest, AWiderMiddleIsInsideTheBounds)
{
    Do(dev + ".cdev.newtaper(1,\"U\",\"U6\")");
    const std::string t = dev + ".cdev.eltlist[1]";
    Do(t + ".length = 5");
    SVDeviceGeometry g(Device());
    g.orientation = 1;
    // The linear mix: the wider end bounds it.
    RectT<double> b = g.getBounds(Device()->Elt(1), 0, 0, 0);
    // The outline is centred on the axis, so each edge is half the total width: 2.5 + 1 + 2.5 = 6
    // gives 3 and -3.
    EXPECT_NEAR(b.y1, 3.0, 1e-9);
    EXPECT_NEAR(b.y2, -3.0, 1e-9);
    // Weight 1.5625 at its peak, 5/8 along: outer slices of 3.0625 um,
    // 7.125 um in all.
    Do(t + ".itpfunc.string = \"FORMULA (t) t+4*t*(1-t)\"");
    b = g.getBounds(Device()->Elt(1), 0, 0, 0);
    EXPECT_NEAR(b.y1, 3.5625, 1e-9);
    EXPECT_NEAR(b.y2, -3.5625, 1e-9);
    EXPECT_DOUBLE_EQ(b.x2 - b.x1, 5.0);
    g.orientation = 2;
    // Both guides are 0.22 high, so a blend of them stays 0.22 at any weight and the overshoot
    // does not show from the side.
    b = g.getBounds(Device()->Elt(1), 0, 0, 0);
    EXPECT_NEAR(b.y1, 0.11, 1e-12);
    EXPECT_NEAR(b.y2, -0.11, 1e-12);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
}

}  // namespace
