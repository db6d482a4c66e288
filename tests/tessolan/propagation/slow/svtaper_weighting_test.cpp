// The taper as a scan mixes it and as a project links it: a weighted taper
// takes the curvature of its two sources' solver parameters in force as
// well as their length; a weighting curve read from a file named without a
// folder is the one beside the project file, wherever the program was
// started; and linking the taper readies its guides' nodes (their material
// databases) even when the device's node is readied before them.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tessolan/propagation/svtaper_slab_fixture.h"
#include "tessolan/engines/wgmodescan.h"
#include "tessolan/waveguides/wguide.h"

namespace {

using namespace tapertest;

class TaperWeighting : public TaperSlab {
protected:
    WGuide* Guide(int i) { return static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[i])->getGuide(); }
    // A taper like the device's first, linked to the device node, with
    // guides of its own (as the copies a scan mixes have).
    zrRefPtr<SVtaper> OwnCopy()
    {
        zrRefPtr<SVtaper> t(new SVtaper);
        t->CopyFrom(*Taper(), nullptr, ZRNS_OWN, 0);
        t->relink(node);
        t->setWG1(wgCopyGuide(*Guide(1), ZRNS_VALUES_ONLY));
        t->setWG2(wgCopyGuide(*Guide(2), ZRNS_VALUES_ONLY));
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        return t;
    }
    // The element's own solver parameters, those of the device.
    static void OwnSolver(SVtaper& t, const wgSolverParms& p, double hcurv)
    {
        t.settings.svp.SetSolverId(p.solvid);
        t.settings.svp.buff = p.buff;
        t.settings.svp.hcurv = hcurv;
    }
};

TEST_F(TaperWeighting, TheCurvatureInForceIsMixed)
{
    MakeTaper("narrow", "wide", 6.0, 0.01);
    node->zidod.svp.hcurv = 0.04;
    zrRefPtr<SVtaper> a = OwnCopy(), b = OwnCopy(), c = OwnCopy();
    OwnSolver(*a, node->zidod.svp, 0.01);
    OwnSolver(*c, node->zidod.svp, 0.0);
    // b has no solver of its own: the device's curvature is in force there.
    ASSERT_EQ(b->settings.svp.solvid, 0);
    b->length = 10.0;
    c->SetToWeighted(a.get(), b.get(), WeightType(0.5, 0.5, 0.25));
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_DOUBLE_EQ(c->length.GetValue(), 7.0);
    EXPECT_DOUBLE_EQ(c->settings.svp.hcurv.GetValue(), 0.01 + 0.03 * 0.25);
    // Every cross-section's modes are solved for that curvature.
    zrRefPtr<WGuide> mid = c->GetWG(0.5);
    ASSERT_TRUE(mid);
    wgEVlistImpl* l = dynamic_cast<wgEVlistImpl*>(mid->getEVlist());
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->GetSolverParms().hcurv.GetValue(), 0.01 + 0.03 * 0.25);
}

TEST_F(TaperWeighting, ACurveFileBesideTheProjectIsRead)
{
    // Weight 0.9 at the middle, from the curve beside the project file.
    std::ofstream(root / "curve.txt") << "taper weight\n0 0\n0.5 0.9\n1 1\n";
    MakeTaper("narrow", "wide", 6.0, 0.01);
    DevOk(".eltlist[1].itpfunc.string = \"FILE curve.txt\"");
    // Started elsewhere: the process's folder holds no such curve.
    fs::path elsewhere;
    ASSERT_TRUE(ribtest::MakeTempDir("svtaperwd", elsewhere));
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    SVtaper* t = Taper();
    t->relink(node);
    const bool linked = !zrerr();
    const std::string why = zrerr().chars();
    zrRefPtr<WGuide> mid = t->GetWG(0.5);
    const double w = t->itpfunc.WeightVal(0.5).defaultWeight;
    const bool weighed = !zrerr();
    zrerr().reset();
    ASSERT_EQ(chdir(old), 0);
    ribtest::RemoveDir(elsewhere);
    ASSERT_TRUE(linked) << why;
    EXPECT_TRUE(weighed);
    EXPECT_TRUE(mid);
    EXPECT_NEAR(w, 0.9, 1e-12);
    // The curve's folder is part of what the weighting depends on: another
    // project folder is another curve.
    const fs::path other = root / "other";
    fs::create_directories(other);
    std::ofstream(other / "curve.txt") << "taper weight\n0 0\n0.5 0.2\n1 1\n";
    std::snprintf(t->itpfunc.baseDir, sizeof t->itpfunc.baseDir, "%s", other.c_str());
    t->itpfunc.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NEAR(t->itpfunc.WeightVal(0.5).defaultWeight, 0.2, 1e-12);
}

TEST_F(TaperWeighting, LinkingReadiesTheGuidesNodes)
{
    std::ofstream(root / "glass.mat") << "<materbase(2.21)>\n\nBEGIN glass\n  RIX_POLYL 1 1.45\nEND\n";
    WGuideNode* narrow = static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1]);
    narrow->SetMaterbase("glass.mat");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    wgEVlist* l = narrow->getGuide()->getEVlist();
    ASSERT_TRUE(l->GetMaterbase());
    MakeTaper("narrow", "wide", 6.0, 0.01);
    // As when the project reads the device before the guide: the guide's
    // node has not loaded its database yet.
    l->SetMaterbase(nullptr);
    Taper()->relink(node);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_TRUE(l->GetMaterbase());
}

}  // namespace
