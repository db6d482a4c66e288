// The gaps a taper's cross-section searched in vain belong to the mode set
// they were searched in: a later fresh solve (or load) of that
// cross-section's modes empties its log, an update that finds the modes
// current keeps it.
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svtaper_slab_fixture.h"

namespace {

using namespace tapertest;

wgEVlistImpl* ModesOf(const zrRefPtr<WGuide>& g) { return g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr; }

TEST_F(TaperSlab, AFreshSolveEmptiesTheSearchLog)
{
    SVtaper* t = ShortestStepTaper();
    ASSERT_NE(t, nullptr);
    SVTPsection* left = static_cast<SVTPsection*>(t->Elt(1));
    // The left end's log, the right end's and the midpoint's.
    struct Case {
        wgEVlistImpl* list;
        SVsearchLog* log;
    } cases[] = {{ModesOf(t->Root()->lhsGuide), &t->lhsSearchLog},
                 {ModesOf(t->Root()->rhsGuide), &t->rhsSearchLog},
                 {ModesOf(left->rhsGuide), &t->Root()->searchLog}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.list);
        c.log->unalloc();
        c.log->append(PointT<double>(1.55, 1.5));
        // Current modes: the gap stands.
        c.list->generator.Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(c.log->size(), 1);
        // Solved again: it goes.
        c.list->generator.ResetTop();
        c.list->generator.Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_GT(c.list->nActiveEVs(), 0);
        EXPECT_EQ(c.log->size(), 0);
    }
    // Once the tree is dropped, the lists that outlive it tell no log.
    zrRefPtr<WGuide> kept = left->rhsGuide;
    t->ResetPieces();
    t->Root()->searchLog.unalloc();
    t->Root()->searchLog.append(PointT<double>(1.55, 1.5));
    wgEVlistImpl* l = ModesOf(kept);
    l->generator.ResetTop();
    l->generator.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(t->Root()->searchLog.size(), 1);
}

}  // namespace
