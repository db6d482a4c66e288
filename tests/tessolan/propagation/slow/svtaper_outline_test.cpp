// The outline a taper is drawn with: the union of its cross-sections along
// its length, so that a taper of expression(Z) that is wider in its middle
// than at either end is drawn whole; kept until its shape changes.
#include <string>

#include "tessolan/propagation/svtaper_slab_fixture.h"
#include "tessolan/waveguides/rwguide.h"

namespace {

using namespace tapertest;

TEST_F(TaperSlab, TheOutlineHoldsEveryCrossSection)
{
    // The guide of Z widened by 8 Z (1 - Z) in its outer slices: 12 um at
    // both ends, 14 um half way.
    WGuideNode* zn = static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[5]);
    RWGuide* zg = dynamic_cast<RWGuide*>(zn->getGuide());
    ASSERT_TRUE(zg);
    ASSERT_EQ(zg->nSlices(), 3);
    for (int s : {1, 3}) {
        zg->slice(s).width.SetExpression(zn->GetNameSpace(), "(12-(1+3*Z))/2+4*Z*(1-Z)");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
    }
    MakeTaper("zguide", "zguide", 8.0, 0.3, 4);
    DevOk(".eltlist[1].shape_type = 1");
    SVtaper* t = Taper();
    double w0 = 0, h0 = 0;
    t->getLhsSize(w0, h0);
    ASSERT_NEAR(w0, 12.0, 1e-12);
    ASSERT_GT(h0, 0);
    const RectT<double> r = t->GetExtent();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NEAR(r.x1, -7.0, 1e-9);
    EXPECT_NEAR(r.x2, 7.0, 1e-9);
    EXPECT_NEAR(r.y1, h0 / 2, 1e-12);
    EXPECT_NEAR(r.y2, -h0 / 2, 1e-12);
    // The mix of the guide with itself at Z = 0 is 12 um wide all along.
    DevOk(".eltlist[1].shape_type = 0");
    const RectT<double> m = t->GetExtent();
    EXPECT_NEAR(m.x1, -6.0, 1e-9);
    EXPECT_NEAR(m.x2, 6.0, 1e-9);
    // Without its guides the taper has no outline.
    t->setWG2(nullptr);
    const RectT<double> none = t->GetExtent();
    EXPECT_LT(none.x2, none.x1);
    EXPECT_LT(none.y1, none.y2);
    EXPECT_FALSE(zrerr());
}

}  // namespace
