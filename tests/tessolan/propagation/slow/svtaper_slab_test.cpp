// Tapers on the slab between metal walls, built by commands on a device:
// a taper between equal guides is a straight guide, and a real taper,
// reciprocal and lossless, conserves power and converges as its tolerance
// tightens (a small basis keeps the run short; the converged figures are
// checked in the table beside it).  Every cross-section is a film-mode-
// matching solve, so the suite stays out of the sanitizer pass; the taper
// code itself is checked there by the kernel and element suites.
#include "tessolan/propagation/svtaper_slab_fixture.h"

namespace {

using namespace tapertest;

TEST_F(TaperSlab, EqualGuidesMakeAStraightGuide)
{
    MakeTaper("narrow", "narrow", 7.0, 0.001);
    ASSERT_TRUE(Taper());
    const long long overlaps = svTaperJointOverlaps();
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Cut once; the halves' joints are identities and the pair stands.
    SVtaper* t = Taper();
    ASSERT_EQ(t->nElts(), 3);
    EXPECT_TRUE(t->Elt(1)->IsKindOf(SVTPsection::getStaticClassInfo()));
    EXPECT_TRUE(t->Elt(2)->IsKindOf(SVdummyJoint::getStaticClassInfo()));
    EXPECT_TRUE(t->Elt(3)->IsKindOf(SVTPsection::getStaticClassInfo()));
    EXPECT_EQ(t->PassesRun(), 2);
    EXPECT_EQ(t->SlicesBuilt(), 3);
    // The box holds fewer modes above the search's floor than were asked
    // for: the identity between the halves has the count found there.
    const int found = t->getLhsEVlist()->nActiveEVs();
    EXPECT_LT(found, 24);
    EXPECT_EQ(t->Elt(2)->smat.nLeft(), found);
    EXPECT_EQ(dev->smat.nLeft(), found);
    // The two halves and the root: three overlap evaluations, no more.
    EXPECT_EQ(svTaperJointOverlaps() - overlaps, 3);
    const double n0 = TsSlabTE(1.0, 0);
    const TsCx want = std::exp(TsCx(0, kTsK0 * n0 * 7.0));
    EXPECT_LT(std::abs(dev->smat.lr(1, 1) - want), 1e-8) << dev->smat.lr(1, 1);
    EXPECT_LT(std::abs(dev->smat.ll(1, 1)), 1e-8);
    // A second update finds everything up to date: no new cut.
    Update();
    EXPECT_EQ(t->PassesRun(), 2);
}

TEST_F(TaperSlab, AtTheMinimumStepThePairStandsUnseen)
{
    // However tight the tolerance, the halves are as short as allowed.
    SVtaper* t = ShortestStepTaper();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->PassesRun(), 1);
    EXPECT_EQ(t->Root()->intMethod, 2);
    EXPECT_EQ(static_cast<SVTPsection*>(t->Elt(1))->intMethod, 2);
    EXPECT_EQ(static_cast<SVTPsection*>(t->Elt(3))->intMethod, 2);
    EXPECT_NEAR(PowerOut(), 1.0, 1e-3);
}

TEST_F(TaperSlab, AGuideOfZIsTheSameTaperAsTheMixOfItsEnds)
{
    // Core 1 + 3 Z: at every fraction the same cross-section as the linear
    // mix of the 1 um and 4 um guides.
    MakeTaper("narrow", "wide", 8.0, 0.3, 4);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const wgTRmatrix mixed = dev->smat;
    const int pieces = (Taper()->nElts() + 1) / 2;
    dev->deleteSubElts({1});
    MakeTaper("zguide", "zguide", 8.0, 0.3, 4);
    DevOk(".eltlist[1].shape_type = 1");
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ((Taper()->nElts() + 1) / 2, pieces);
    EXPECT_LT(MaxTRDifference(dev->smat, mixed), 1e-9);
    double w = 0, h = 0;
    Taper()->GetWG(0.5)->GetSize(w, h);
    EXPECT_NEAR(w, 12.0, 1e-12);
}

TEST_F(TaperSlab, ATaperConservesPowerAndConvergesToReciprocity)
{
    MakeTaper("narrow", "wide", 10.0, 0.1, 6);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const wgTRmatrix& S = dev->smat;
    ASSERT_GE(S.lr.get_rows(), 3);
    EXPECT_NEAR(PowerOut(), 1.0, 1e-5);
    // The fundamental mode mostly stays itself, and a symmetric taper does
    // not excite the odd modes.
    EXPECT_GT(std::norm(S.lr(1, 1)), 0.9);
    EXPECT_LT(std::norm(S.lr(2, 1)), 1e-12);
    // The structure is reciprocal: the transmissions of the two directions
    // are each other's transpose once the pieces are fine enough; the
    // interpolated sub-joints break it by a discretisation error.
    const double coarseDefect = std::abs(S.lr(1, 1) - S.rl(1, 1));
    EXPECT_LT(coarseDefect, 2e-3);
    const int coarse = (Taper()->nElts() + 1) / 2;
    DevOk(".eltlist[1].tolerance = 0.03");
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_GT((Taper()->nElts() + 1) / 2, coarse);
    EXPECT_NEAR(PowerOut(), 1.0, 1e-5);
    EXPECT_LT(std::abs(S.lr(1, 1) - S.rl(1, 1)), coarseDefect / 3);
    EXPECT_LT(std::abs(S.lr(3, 1) - S.rl(1, 3)), 1e-3);
}

}  // namespace
