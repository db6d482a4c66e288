// The mode finder on the silicon rib of the examples, solved by film mode
// matching: the mode collected at the scan's peak of highest index is the
// mode list's own first mode, and the root text shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tessolan/ribproject_support.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/wgrootscan.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

namespace fs = std::filesystem;

const char* const kRibEv = "app.subnodes[1].subnodes[1].evlist";

class RootScanRib : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        savedType = wgEvalType;
        wgEvalType = 1;
        ribtest::InstallProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("rootscanrib", root));
        SFHandler::InitialiseCacheDir((root / "cache").c_str());
        const fs::path prj = ribtest::CopyRibExample(root);
        ASSERT_TRUE(manager.ProjectOpen(prj.c_str(), "")) << zrerr().chars();
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        SFHandler::InitialiseCacheDir("");
        ribtest::RemoveDir(root);
        wgEvalType = savedType;
        zrerr().reset();
    }
    std::string Ev(const std::string& rest) { return ribtest::Do(cmd, std::string(kRibEv) + rest); }
    wgEVlistImpl* RibList()
    {
        zrProjectNode* project = manager.getNodes()[1];
        WGuideNode* node = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
        return node ? dynamic_cast<wgEVlistImpl*>(node->getGuide()->getEVlist()) : nullptr;
    }

    int savedType = 1;
    fs::path root;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

TEST_F(RootScanRib, TheCollectedFundamentalIsTheListsFirstMode)
{
    Ev(".svp.solvid = 65");
    Ev(".svp.buff=\"V2 30 0 1\"");
    Ev(".mlp.maxnmodes = 4");
    Ev(".update()");
    wgEVlistImpl* list = RibList();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->NModes(), 1);
    const wgEval& want = list->Mode(1).eval;
    const double n1 = want.eval().real();

    ModeFinderSettings settings;
    settings.solverParms = list->svp;
    wgModeFinderCore f(settings, *list, nullptr);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_EQ(f.work.NModes(), list->NModes());
    // The copy is emptied; the scan finds the fundamental again.
    f.work.Clear();
    settings.startRe = 2.0;
    settings.endRe = 3.0;
    settings.nSteps = 101;
    f.Scan(false);
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    f.FindRootsAtPeaks();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_GE(f.work.NModes(), 1);
    const wgEval& got = f.work.Mode(1).eval;
    EXPECT_NEAR(got.eval().real(), n1, 1e-9);
    EXPECT_NEAR(got.rawReal(), want.rawReal(), 1e-9 * want.rawReal());

    f.ShowRoot(got);
    char te[16], text[64];
    wgFormatOrUnknown(double(got.modedata.tefrac), te, sizeof te, "%3.0f");
    std::snprintf(text, sizeof text, "%s %3s (%.7g , %.7g)", " ", te, got.eval().real(), 0.0);
    EXPECT_STREQ(f.rootText, text);
    // The source list is untouched by the finder's work.
    EXPECT_EQ(list->NModes(), 4);
}

}  // namespace
