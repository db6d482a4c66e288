// The field records of a layout node along z: the layout is cut into
// slices that are rebuilt whenever its shapes change, and the records
// (and the structure sum that says when they are stale) go down to those
// slices, as they go down into the elements of a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layout_fixture.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/propagation/svwgsection.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

class LayoutFieldData : public laytest::LayoutProject {
protected:
    void SetUp() override
    {
        LayoutProject::SetUp();
        // Three stripes of 1.60 in 1.45, 20 um long: slices of 10, 9.5 and
        // 0.5 um, metal side walls, the modes with E along y.
        l = StripeLayout("lay", 12, 1.55, 1.45, 1.60, {{0, 10, 1.0}, {10, 19.5, 2.0}, {19.5, 20, 1.0}});
    }
    SVLayoutNode* Node() { return dynamic_cast<SVLayoutNode*>(manager.getNodes()[1]->getNodes()[1]); }
    bool IsSub(SVlayout* lay, SVelement* e)
    {
        for (int i = 1; i <= lay->nSubElts(); ++i)
            if (lay->SubElt(i) == e) return true;
        return false;
    }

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
