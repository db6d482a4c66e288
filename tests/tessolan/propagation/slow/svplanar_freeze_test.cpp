// A frozen planar section, as the device node freezes it after a run:
// every cross-section in use keeps its modes (its freeze mark set), and
// what changed while frozen is refined afresh once the section is free.
#include "tessolan/propagation/svplanar_fixture.h"
#include "tessolan/propagation/svtaper_slab_fixture.h"

namespace {

using namespace planartest;

// The freeze marks of the section's cross-sections in use: 1 all set, 0
// all clear, -1 mixed.
int PlanarFreezeMarks(SVPlanarSection& s)
{
    int set = 0, clear = 0;
    auto count = [&](const zrRefPtr<WGuide>& g) {
        wgEVlistImpl* l = g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr;
        if (!l) return;
        (l->GetPolish() ? set : clear)++;
    };
    count(s.Root()->lhsGuide);
    for (SVTPsection* p = SVtaperBase::FirstPiece(s.Root()); p; p = SVtaperBase::NextPiece(p)) count(p->rhsGuide);
    EXPECT_GT(set + clear, 2);
    return clear == 0 ? 1 : set == 0 ? 0 : -1;
}

class PlanarFreeze : public PlanarFixture {};

TEST_F(PlanarFreeze, AFrozenSectionKeepsItsModesAndRefinesWhatChangedOnceFree)
{
    DevOk(".newtaperridge(1,\"core\")");
    DevOk(".eltlist[1].length = 10");
    DevOk(".eltlist[1].tolerance = 0.3");
    DevOk(".eltlist[1].mlp.evend = 0.5");
    DevOk(".eltlist[1].mlp.maxnmodes = 2");
    DevOk(".eltlist[1].paths.list[1].widthR = 4");
    SVPlanarSection* s = Planar();
    ASSERT_TRUE(s);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_TRUE(s->Root()->split);
    EXPECT_EQ(PlanarFreezeMarks(*s), 0);

    bool on = true;
    s->sendMessage("", 1003, &on, nullptr);
    EXPECT_TRUE(s->fixedSlices);
    EXPECT_EQ(PlanarFreezeMarks(*s), 1);
    // Frozen, a wider end keeps the pieces.
    DevOk(".eltlist[1].paths.list[1].widthR = 5");
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_TRUE(s->Root()->split);
    EXPECT_EQ(PlanarFreezeMarks(*s), 1);

    // Free again: the marks clear, and the width taken while frozen is
    // refined from the start.
    on = false;
    s->sendMessage("", 1003, &on, nullptr);
    EXPECT_FALSE(s->fixedSlices);
    EXPECT_FALSE(s->Root()->split);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(PlanarFreezeMarks(*s), 0);
}

}  // namespace
