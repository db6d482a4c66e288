// The field records of a layout node along z: the layout is cut into
// slices that are rebuilt whenever its shapes change, and the records
// (and the structure sum that says when they are stale) go down to those
// slices, as they go down into the elements of a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../deviceproject_support.h"
#include "../ribproject_support.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/propagation/svwgsection.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

const std::string kLfPrj = "app.subnodes[1]";

class LayoutFieldData : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        svRegisterLayoutNodeType(manager.getMetaDataTable());
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        // Three stripes of 1.60 in 1.45, 20 um long: slices of 10, 9.5 and
        // 0.5 um, metal side walls, the modes with E along y.
        Do(kLfPrj + ".addsubnode(\"SVLayoutNode\",\"lay\")");
        l = kLfPrj + ".subnodes[1]";
        Do(l + ".cdev.width = 20");
        Do(l + ".cdev.height = 12");
        Do(l + ".cdev.lhsbc.type = 1");
        Do(l + ".cdev.rhsbc.type = 1");
        Do(l + ".svp.lambda = 1.55");
        Do(l + ".mlp.mintefrac = 0");
        Do(l + ".mlp.maxtefrac = 0");
        Rect(1, 10, 0, 20, 12, 1.45);
        Rect(1, 5, 0, 10, 1.0, 1.60);
        Rect(1, 14.75, 0, 9.5, 2.0, 1.60);
        Rect(1, 19.75, 0, 0.5, 1.0, 1.60);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    void Rect(int pos, double z, double x, double dz, double dx, double n)
    {
        const std::string s = l + ".cdev.shapes[" + std::to_string(pos) + "]";
        Do(l + ".cdev.insertshape(" + std::to_string(pos) + ",\"rectangle\"," + ribtest::Fmt(z) + "," +
           ribtest::Fmt(x) + ")");
        Do(s + ".width = " + ribtest::Fmt(dz));
        Do(s + ".height = " + ribtest::Fmt(dx));
        for (const char* c : {"11", "22", "33"}) Do(s + ".nr" + c + " = " + ribtest::Fmt(n));
    }
    SVLayoutNode* Node() { return dynamic_cast<SVLayoutNode*>(manager.getNodes()[1]->getNodes()[1]); }
    bool IsSub(SVlayout* lay, SVelement* e)
    {
        for (int i = 1; i <= lay->nSubElts(); ++i)
            if (lay->SubElt(i) == e) return true;
        return false;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string l;
};

// Two samples along 20 um step over the thin last slice: the records end
// with one at the right end, which is the last slice's, not the layout's.
// A wider stripe rebuilds the slices: the structure sum moves, and the
// records are those of the new slices.
TEST_F(LayoutFieldData, RecordsAndStructureSumGoDownToTheSlices)
{
    Do(l + ".update()");
    SVLayoutNode* n = Node();
    SVlayout* lay = n->Layout();
    ASSERT_TRUE(lay);
    ASSERT_EQ(lay->nSubElts(), 5);
    const CheckSum before = DeviceStructureCheckSum(lay);
    n->zFieldData.nSamples = 2;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        zrerr().reset();
        n->zFieldData.eltData.Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        SVfieldData& records = n->zFieldData;
        ASSERT_EQ(records.size(), 3);
        EXPECT_EQ(records[1].eltIndex, 1);
        EXPECT_EQ(records[2].eltIndex, 3);
        const SVfieldDataElt& last = records[3];
        EXPECT_EQ(last.eltIndex, 5);
        EXPECT_EQ(last.elt, lay->SubElt(5));
        EXPECT_DOUBLE_EQ(last.zStart, 20.0);
        for (int k = 1; k <= records.size(); ++k) EXPECT_TRUE(IsSub(lay, records[k].elt)) << k;
        if (round == 0) {
            // The middle stripe 3 um wide: new slices of the same lengths.
            Do(l + ".cdev.shapes[2].height = 3");
            Do(l + ".update()");
            ASSERT_EQ(lay->nSubElts(), 5);
            EXPECT_FALSE(DeviceStructureCheckSum(lay) == before);
        }
    }
    // An update that changes nothing keeps the slices and their sum.
    const CheckSum now = DeviceStructureCheckSum(lay);
    Do(l + ".update()");
    EXPECT_TRUE(DeviceStructureCheckSum(lay) == now);
}

}  // namespace
