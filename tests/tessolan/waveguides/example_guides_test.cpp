// The example projects of guide U (three identical slices of a symmetric
// slab, film mode matching) and fibre F (a step-index single-mode fibre):
// they read without a syntax error into the structures they describe, and
// the slice slab of guide U has the analytic TE0 mode of a symmetric slab
// between metal walls.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/walled_slab.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

class ExampleGuides : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    WGuide* Open(const char* file)
    {
        ResetSyntaxErrFlag();
        const std::filesystem::path p = ribtest::Examples() / "waveguides" / file;
        if (!manager.ProjectOpen(p.c_str(), "")) return nullptr;
        EXPECT_FALSE(GetSyntaxErrFlag()) << file;
        zrProjectNode* project = manager.getNodes()[manager.getNodes().size()];
        if (project->getNodes().size() != 1) return nullptr;
        auto* node = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
        return node ? node->getGuide() : nullptr;
    }
    zrProjectManager manager;
};

TEST_F(ExampleGuides, GuideUHoldsThreeSlicesOfTheSymmetricSlab)
{
    auto* u = dynamic_cast<RWGuide*>(Open("u_slab3.prj"));
    ASSERT_NE(u, nullptr) << zrerr().chars();
    ASSERT_EQ(u->nSlices(), 3);
    for (int s = 1; s <= 3; ++s) {
        EXPECT_DOUBLE_EQ(u->slice(s).width.GetValue(), 0.2);
        EXPECT_EQ(u->slice(s).slab.get(), u->slice(1).slab.get());
    }
    const wgSlabWG& slab = *u->slice(1).slab;
    ASSERT_EQ(slab.nLayers(), 3);
    const double sizes[] = {2, 0.22, 2}, index[] = {1.444, 3.476, 1.444};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_DOUBLE_EQ(slab.layer(k).size.GetValue(), sizes[k - 1]);
        EXPECT_DOUBLE_EQ(slab.layer(k).nr.xx.GetValue(), index[k - 1]);
    }
    EXPECT_EQ(slab.layer(2).cfseg, 1);
    for (const wgBCpars* bc : {&u->lhsbc, &u->rhsbc, &u->botbc, &u->topbc}) EXPECT_EQ(bc->type.GetValue(), WGBC_METAL);
    const wgSolverParms& p = static_cast<wgEVlistImpl*>(u->getEVlist())->GetSolverParms();
    EXPECT_EQ(p.solvid & 0x38f, 1) << "FMM, real";
    EXPECT_DOUBLE_EQ(p.lambda.GetValue(), 1.55);
    EXPECT_STREQ(p.buff.Chars(), "V2 10 0 1 300 300 15 25 0 5 5");

    // The slice's 1-D TE0 against the analytic root.
    wgSlabWG s;
    u->GetSliceSlab(1, s);
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.Prepare(1.55);
    Array1d<wgEvswg> modes;
    swg::FindSlabModes(s, modes, 1, 1, 1e50, -1e50);
    ASSERT_GE(modes.get_dim(), 1);
    const double neff = std::sqrt(modes[1].bsq.real()) * 1.55 / (2 * M_PI);
    EXPECT_NEAR(WalledSlabTE0(3.476, 1.444, 0.11, 2.0, 1.55), 2.847782243446, 1e-9);
    EXPECT_NEAR(neff, 2.847782243446, 1e-9);
}

TEST_F(ExampleGuides, FibreFIsTheStepIndexSingleModeFibre)
{
    auto* f = dynamic_cast<FWGuide*>(Open("smf_fibre.prj"));
    ASSERT_NE(f, nullptr) << zrerr().chars();
    EXPECT_EQ(f->subtype, 0) << "step index";
    ASSERT_EQ(f->nLayers(), 2);
    EXPECT_DOUBLE_EQ(f->layer(1).size.GetValue(), 4.1);
    EXPECT_DOUBLE_EQ(f->layer(1).nr.xx.GetValue(), 1.4504);
    EXPECT_DOUBLE_EQ(f->layer(1).size.GetValue() + f->layer(2).size.GetValue(), 20.0);
    EXPECT_DOUBLE_EQ(f->layer(2).nr.xx.GetValue(), 1.4447);
    EXPECT_EQ(f->layer(1).cfseg, 1);
    const wgSolverParms& p = static_cast<wgEVlistImpl*>(f->getEVlist())->GetSolverParms();
    EXPECT_EQ(p.solvid & 0x38f, 2) << "SMF";
    EXPECT_DOUBLE_EQ(p.lambda.GetValue(), 1.55);
}

}  // namespace
