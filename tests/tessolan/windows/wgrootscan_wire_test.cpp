// The mode finder on the silicon wire of the examples, solved by film mode
// matching: the list the finder builds holds every mode its scan of the
// same range finds, and a build merged into the list it already holds
// files each mode once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/modefinder/wgrootscan.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

class RootScanWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        savedType = wgEvalType;
        wgEvalType = 1;
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
        const std::filesystem::path p = ribtest::Examples() / "waveguides" / "si_wire_mwg.prj";
        ASSERT_EQ(Ev(std::string("app.openproject(\"") + p.string() + "\")", false), "");
    }
    void TearDown() override
    {
        ribtest::CloseProjects(manager);
        wgEvalType = savedType;
        zrerr().reset();
    }
    // A command on the wire's mode list (or, without onList, as it is); its
    // error text, "" for none.
    std::string Ev(const std::string& rest, bool onList = true)
    {
        zrerr().reset();
        cmd.Run(onList ? "app.subnodes[1].subnodes[1].evlist" + rest : rest);
        const std::string e = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return e;
    }
    wgEVlistImpl* List()
    {
        auto* node = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1]);
        return node ? dynamic_cast<wgEVlistImpl*>(node->getGuide()->getEVlist()) : nullptr;
    }

    int savedType = 1;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

// The shipped list (finite differences, two modes), then the finder's
// solver set to film mode matching as its solver list sets it, and the
// list built: emptied first, or merged with the modes it holds.  The scan
// of the guided range from the wire's core index down to the cladding's,
// with a search at every peak, finds no mode the build left out.
TEST_F(RootScanWire, TheBuiltListHoldsEveryModeTheScanFinds)
{
    ASSERT_EQ(Ev(".update()"), "");
    wgEVlistImpl* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->NModes(), 2);
    const wgCalcEngineInfo& fmm = wgCalcEngineRegistry::Instance().Find(1);
    ASSERT_EQ(fmm.id, 1);
    struct Case {
        bool emptied;
        int maxModes;  // the builder's max. modes
        int minTE;     // and its TE-fraction window, in per cent
        int maxTE;
    };
    for (const Case& c : {Case{true, 2, 0, 100}, Case{false, 2, 0, 100}, Case{true, 3, 0, 100}, Case{false, 3, 0, 100},
                          Case{true, 2, 50, 100}, Case{true, 1, 0, 50}}) {
        const bool emptied = c.emptied;
        SCOPED_TRACE(std::string(emptied ? "emptied first" : "merged") + ", max. modes " + std::to_string(c.maxModes) +
                     ", TE fraction " + std::to_string(c.minTE) + " to " + std::to_string(c.maxTE));
        ModeFinderSettings settings;
        settings.solverParms = list->svp;
        settings.solverParms.solvid = fmm.defaultOptions | fmm.id;
        settings.solverParms.buff = "";
        settings.solverParms.MakeCompatible(list->GetWGuide(), false);
        wgModeFinderCore f(settings, *list, nullptr);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        f.zidod.maxnmodes = c.maxModes;
        f.zidod.mintefrac = c.minTE;
        f.zidod.maxtefrac = c.maxTE;
        if (emptied) f.work.Clear();
        f.BuildList(nullptr);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        // Rows of the settings in force: the finite-difference rows stay
        // behind as inconsistent, the film mode matching ones are active.
        std::vector<double> built;
        for (int i = 1; i <= f.work.NModes(); ++i)
            if (f.work.Mode(i).state == wgActiveEVtype::ACTIVE) built.push_back(f.work.Mode(i).eval.eval().real());
        EXPECT_EQ(int(built.size()), c.maxModes);

        wgModeFinderCore s(settings, *list, nullptr);
        s.work.Clear();
        settings.startRe = 3.4;
        settings.endRe = 1.45;
        settings.nSteps = 196;
        s.Scan(false);
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        s.FindRootsAtPeaks();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        std::vector<double> scanned;  // the scan's modes in the builder's window
        for (int i = 1; i <= s.work.NModes(); ++i) {
            const int te = s.work.Mode(i).eval.modedata.tefrac;
            if (te >= c.minTE && te <= c.maxTE) scanned.push_back(s.work.Mode(i).eval.eval().real());
        }
        ASSERT_GE(int(scanned.size()), c.maxModes);
        for (int i = 0; i < c.maxModes; ++i) {
            const double n = scanned[size_t(i)];
            bool there = false;
            for (double b : built) there = there || std::fabs(b - n) < 1e-6;
            EXPECT_TRUE(there) << "the scan's mode " << n << " is missing from the built list";
        }
        // The quasi-TE and quasi-TM modes between the indices of the
        // cladding and the core.
        for (double b : built) {
            EXPECT_GT(b, 1.444);
            EXPECT_LT(b, 3.476);
        }
    }
}

}  // namespace
