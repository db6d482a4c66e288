// A planar section whose ridge widens from 1 to 4 um over 10 um, grown
// over the whole 0.3 um core of 1.45 with 1.60, is the taper of the taper
// tests between its two end cross-sections: the adaptive evaluation must
// give the same S matrix by either route, and with it the taper's checked
// figures (power kept, the fundamental mostly itself, no odd modes).  Every
// cross-section is a film-mode-matching solve, so the suite runs in the
// release pass only.
#include <cmath>

#include "tessolan/propagation/svplanar_fixture.h"

namespace {

using planartest::PlanarFixture;

class PlanarSlab : public PlanarFixture {};

TEST_F(PlanarSlab, ATaperRidgeIsTheTaperBetweenItsEndCrossSections)
{
    DevOk(".newtaperridge(1,\"core\")");
    DevOk(".eltlist[1].length = 10");
    DevOk(".eltlist[1].tolerance = 0.1");
    // The box modes below the cladding index complete the basis.
    DevOk(".eltlist[1].mlp.evend = 0.5");
    DevOk(".eltlist[1].mlp.maxnmodes = 6");
    DevOk(".eltlist[1].paths.list[1].widthR = 4");
    DevOk(".eltlist[1].paths.list[1].etchgrowtype = 1");
    DevOk(".eltlist[1].paths.list[1].setetchdepthfn(\"0.3\")");
    DevOk(".eltlist[1].paths.list[1].setgrowthicknessfn(\"0.3\")");
    SVPlanarSection* s = Planar();
    ASSERT_TRUE(s);
    s->paths.path(1)->growlayer.nr = zrParameter<double>(tapertest::kTsCore);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const wgTRmatrix planar = dev->smat;
    const int pieces = (s->nElts() + 1) / 2;
    EXPECT_GT(pieces, 1);
    // The end cross-sections are the narrow and the wide slab.
    zrRefPtr<WGuide> a = s->GetWG(0), b = s->GetWG(1);
    ASSERT_TRUE(a && b);
    double w = 0, h = 0;
    a->GetSize(w, h);
    EXPECT_NEAR(w, 12, 1e-12);
    RWGuide* ra = dynamic_cast<RWGuide*>(a.get());
    RWGuide* rb = dynamic_cast<RWGuide*>(b.get());
    ASSERT_TRUE(ra && rb);
    ASSERT_EQ(ra->nSlices(), 3);
    ASSERT_EQ(rb->nSlices(), 3);
    EXPECT_NEAR(ra->slice(2).width.GetValue(), 1, 1e-14);
    EXPECT_NEAR(rb->slice(2).width.GetValue(), 4, 1e-14);

    zrRefPtr<SVcomponent> other(new SVcomponent);
    other->setOwner(node);
    zrRefPtr<SVtaper> t(new SVtaper);
    t->setWG1(a.get());
    t->setWG2(b.get());
    other->insertSubElt(t.get(), 1);
    t->relink(node);
    t->length = 10.0;
    t->tolerance = 0.1;
    t->settings.mlp.evend = 0.5;
    t->settings.mlp.maxnmodes = 6;
    other->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ((t->nElts() + 1) / 2, pieces);
    EXPECT_LT(MaxTRDifference(other->smat, planar), 1e-8);
    other->setOwner(nullptr);

    double power = 0;
    for (int j = 1; j <= planar.lr.get_rows(); ++j) power += std::norm(planar.lr(j, 1));
    for (int j = 1; j <= planar.ll.get_rows(); ++j) power += std::norm(planar.ll(j, 1));
    EXPECT_NEAR(power, 1.0, 1e-5);
    EXPECT_GT(std::norm(planar.lr(1, 1)), 0.9);
    EXPECT_LT(std::norm(planar.lr(2, 1)), 1e-12);
}

}  // namespace
